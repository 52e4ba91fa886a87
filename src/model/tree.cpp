#include "model/tree.hpp"

#include <cstring>
#include <new>

#include "base/counters.hpp"
#include "model/memory.hpp"
#include "model/symbols.hpp"

namespace brelt {

const char* const texttypes[14] = {
    "ASSIGNMENTTYPE", "RETURNTYPE",      "IFTYPE",          "ELSETYPE",
    "ELSEIFTYPE",     "CLOSEIFTYPE",     "CLOSEELSETYPE",   "CLOSEELSEIFTYPE",
    "FORTYPE",        "CLOSEFORTYPE",    "WHILETYPE",       "CLOSEWHILETYPE",
    "DOTYPE",         "CLOSEDOTYPE",
};

// A large source has millions of nodes; a node holds no pointer, so it is
// four words on every target.
static_assert(sizeof(commandnode) == 16, "commandnode must stay 16 bytes");

namespace {

// The model's memory: one arena for the texts, one for the command lists, one
// for the symbol tables and one for the scopes. The lists and tables a
// function fills grow side by side, but each is the newest piece of its own
// arena, so it grows where it is; and the scopes lie together, for the scans
// over all of them. The arenas are defined before root, so that at the end of
// the process root's arrays are destroyed before the memory under them.
memory::arena texts;
memory::arena commands;
memory::arena entries;
memory::arena scopes;

template <class T>
memory::arena& home();
template <>
memory::arena& home<commandnode>() {
  return commands;
}
template <>
memory::arena& home<symbolentry>() {
  return entries;
}

// From this size on an array grows by more than doubling (see grow).
constexpr std::size_t largearray = std::size_t{1} << 20;

// A text is its length in four bytes, then its bytes.
constexpr std::size_t lengthsize = sizeof(uint32_t);

}  // namespace

std::vector<std::unique_ptr<treenode>> root;
int32_t nooffuncs = 1;
int32_t varscope = 0;

template <class T>
void table<T>::grow() {
  memory::arena& arena = home<T>();
  std::size_t wanted = capacity_ == 0 ? 4 : 2 * capacity_;
  if (wanted > SIZE_MAX / 8 / sizeof(T)) throw std::bad_alloc();
  char* const bytes = reinterpret_cast<char*>(data_);
  if (arena.extend(bytes, capacity_ * sizeof(T), wanted * sizeof(T))) {
    capacity_ = wanted;
    return;
  }
  // A long array that has to move takes room for eight times its length: the
  // room is mapped but costs no memory until it is written, while every move
  // leaves the old piece behind until killtree.
  if (capacity_ * sizeof(T) >= largearray) wanted *= 4;
  T* const moved = reinterpret_cast<T*>(arena.allocate(wanted * sizeof(T), alignof(T)));
  std::uninitialized_move_n(data_, size_, moved);
  std::destroy_n(data_, size_);
  arena.abandon(bytes, capacity_ * sizeof(T));
  data_ = moved;
  capacity_ = wanted;
}

template <class T>
void table<T>::shrink_to_fit() noexcept {
  if (home<T>().trim(reinterpret_cast<char*>(data_), capacity_ * sizeof(T), size_ * sizeof(T)))
    capacity_ = size_;
}

void* treenode::operator new(std::size_t size) { return scopes.allocate(size, alignof(treenode)); }

void treenode::operator delete(void* scope, std::size_t size) noexcept { memory::hide(scope, size); }

template class table<commandnode>;
template class table<symbolentry>;

std::string_view nodetext::view() const {
  if (!present()) return {};
  const char* at = texts.at({chunk_, offset_});
  uint32_t length;
  std::memcpy(&length, at, lengthsize);
  return std::string_view(at + lengthsize, length);
}

nodetext storetext(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::bad_alloc();  // a text of four gigabytes
  const memory::arena::place place = texts.take(lengthsize + text.size(), 1);
  char* at = texts.at(place);
  const auto length = static_cast<uint32_t>(text.size());
  std::memcpy(at, &length, lengthsize);
  if (!text.empty()) std::memcpy(at + lengthsize, text.data(), text.size());
  return nodetext(place.chunk, place.offset);
}

void setupparsetree() {
  killtree();  // anything left belongs to a previous tree
  root.push_back(std::make_unique<treenode>());
}

void (*functionfinished)(int32_t slot) = nullptr;

void addnewtreenode() {
  auto scope = std::make_unique<treenode>();
  // Commands and declarations only ever go to the global scope or the last
  // one, so the last function is complete now: its arrays give back the
  // room they grew into, or its commands go once it is written out.
  if (root.size() > 1 && root.back()) {
    treenode& finished = *root.back();
    if (functionfinished != nullptr) {
      functionfinished(static_cast<int32_t>(root.size()) - 1);
      finished.commands.drop();
      root[0]->commands.drop();
      commands.rewind();
      texts.rewind();
    } else {
      finished.commands.shrink_to_fit();
    }
    finished.symbols.shrink_to_fit();
    finished.arguments.shrink_to_fit();
  }
  root.push_back(std::move(scope));
  nooffuncs = static_cast<int32_t>(root.size());
}

void addcommand(treenode& scope, int32_t type, nodetext text) {
  scope.commands.push_back(commandnode{text, type, linecount});
}

void killtree() {
  std::vector<std::unique_ptr<treenode>>().swap(root);
  nooffuncs = 1;
  varscope = 0;
  clearsymbolindex();
  clearfunctionindex();
  texts.clear();
  commands.clear();
  entries.clear();
  scopes.clear();
}

}  // namespace brelt
