#include "model/tree.hpp"

#include <cstddef>
#include <cstring>
#include <utility>
#include <new>

#include "base/linecount.hpp"
#include "model/lines.hpp"
#include "model/memory.hpp"
#include "model/symbols.hpp"

namespace brelt {

const char* const texttypes[14] = {
    "ASSIGNMENTTYPE", "RETURNTYPE",      "IFTYPE",          "ELSETYPE",
    "ELSEIFTYPE",     "CLOSEIFTYPE",     "CLOSEELSETYPE",   "CLOSEELSEIFTYPE",
    "FORTYPE",        "CLOSEFORTYPE",    "WHILETYPE",       "CLOSEWHILETYPE",
    "DOTYPE",         "CLOSEDOTYPE",
};

// A large source has millions of nodes and declarations; neither holds a
// pointer, so each is four words on every target.
static_assert(sizeof(commandnode) == 16, "commandnode must stay 16 bytes");
static_assert(sizeof(symbolentry) == 16, "symbolentry must stay 16 bytes");
// A one-line function costs its scope record, its name and its slot in the
// function index; the record is three words on a 64-bit target.
static_assert(sizeof(void*) != 8 || sizeof(treenode) == 24, "treenode must stay 24 bytes");

namespace {

// The model's memory: one arena for the texts of commands, one for the
// names, one for the command lists, one for the symbol tables, one for the
// scopes and one for the blocks of their tables. The lists and tables a function fills grow side by side, but
// each is the newest piece of its own arena, so it grows where it is (the
// parameters are done when the first variable comes); and the scopes lie
// together, for the scans over all of them. A function's block of tables is
// the newest piece of its arena while the function is read, so the tables it
// leaves empty give their room back when it is complete. The texts go with a function
// written out early, the names stay for the dump. The arenas are defined
// before root, so that at the end of the process root's arrays are
// destroyed before the memory under them.
memory::arena texts;
memory::arena names;
memory::arena commands;
memory::arena entries;
memory::arena scopes;
memory::arena tableblocks;

// The arena that holds the arrays of T.
template <class T>
memory::arena& arenaof();
template <>
memory::arena& arenaof<commandnode>() {
  return commands;
}
template <>
memory::arena& arenaof<symbolentry>() {
  return entries;
}

// From this size on an array grows by more than doubling (see grow).
constexpr std::size_t largearray = std::size_t{1} << 20;

// A text is its length in four bytes, then its bytes.
constexpr std::size_t lengthsize = sizeof(uint32_t);

// A name is its length in one byte, then its bytes; one of 255 bytes or
// more has the byte 255 and its length in four bytes first.
constexpr std::size_t longname = 255;

}  // namespace

std::vector<std::unique_ptr<treenode>> root;
int32_t nooffuncs = 1;
int32_t varscope = 0;

template <class T>
void table<T>::grow() {
  memory::arena& arena = arenaof<T>();
  std::size_t wanted = capacity_ == 0 ? 4 : 2 * std::size_t{capacity_};
  if (wanted > UINT32_MAX / 8 || wanted > SIZE_MAX / 8 / sizeof(T)) throw std::bad_alloc();
  char* const bytes = reinterpret_cast<char*>(data_);
  if (arena.extend(bytes, capacity_ * sizeof(T), wanted * sizeof(T))) {
    capacity_ = static_cast<uint32_t>(wanted);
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
  capacity_ = static_cast<uint32_t>(wanted);
}

template <class T>
void table<T>::shrink_to_fit() noexcept {
  if (arenaof<T>().trim(reinterpret_cast<char*>(data_), capacity_ * sizeof(T), size_ * sizeof(T)))
    capacity_ = size_;
}

void* treenode::operator new(std::size_t size) { return scopes.allocate(size, alignof(treenode)); }

void treenode::operator delete(void* scope, std::size_t size) noexcept { memory::hide(scope, size); }

static_assert(sizeof(symboltable) == sizeof(commandlist) && alignof(symboltable) == alignof(commandlist),
              "a block's tables lie one after another, whatever their kind");

const symboltable treenode::nosymbols{};
const commandlist treenode::nocommands{};

namespace {

// The table of a block at position i.
template <class T>
T& tableat(char* block, int i) {
  return *std::launder(reinterpret_cast<T*>(block + i * sizeof(symboltable)));
}

// Moves the table at position from to position to, where no table is.
template <class T>
void moveto(char* block, int from, int to) {
  if (from == to) return;
  ::new (block + to * sizeof(symboltable)) T();
  tableat<T>(block, to).swap(tableat<T>(block, from));
  tableat<T>(block, from).~T();
}

}  // namespace

treenode::tableblock& treenode::makewhole() {
  char* const bytes = tableblocks.allocate(sizeof(tableblock), alignof(tableblock));
  auto& whole = *::new (bytes) tableblock();
  if (block_ != nullptr) {
    // A finished function filled again (only a hand-built model does that):
    // what it holds moves to a whole block.
    int at = 0;
    if (tables_ & hassymbols) whole.symbols.swap(tableat<symboltable>(block_, at++));
    if (tables_ & hasarguments) whole.arguments.swap(tableat<symboltable>(block_, at++));
    if (tables_ & hascommands) whole.commands.swap(tableat<commandlist>(block_, at++));
    destroytables();  // empty now
    tableblocks.abandon(block_, at * sizeof(symboltable));
  }
  block_ = bytes;
  tables_ = all;
  return whole;
}

void treenode::finish(bool dropcommands) noexcept {
  if (tables_ != all) return;  // none, or finished already
  auto& block = *std::launder(reinterpret_cast<tableblock*>(block_));
  if (dropcommands) block.commands.drop();
  // The tables left empty go; those kept give back the room they grew into
  // and move up to close the gaps. (The tables of both kinds are alike:
  // three words each.)
  uint8_t kept = 0;
  if (!block.symbols.empty()) {
    kept |= hassymbols;
    block.symbols.shrink_to_fit();
  }
  if (!block.arguments.empty()) {
    kept |= hasarguments;
    block.arguments.shrink_to_fit();
  }
  if (!block.commands.empty()) {
    kept |= hascommands;
    block.commands.shrink_to_fit();
  }
  if (kept == all) return;
  if (!(kept & hassymbols)) block.symbols.~symboltable();
  if (!(kept & hasarguments)) block.arguments.~symboltable();
  if (!(kept & hascommands)) block.commands.~commandlist();
  int at = 0;
  if (kept & hassymbols) ++at;  // where it is
  if (kept & hasarguments) moveto<symboltable>(block_, 1, at++);
  if (kept & hascommands) moveto<commandlist>(block_, 2, at++);
  if (at == 0) {
    tableblocks.abandon(block_, sizeof(tableblock));
    block_ = nullptr;
  } else {
    tableblocks.trim(block_, sizeof(tableblock), at * sizeof(symboltable));
  }
  tables_ = kept;
}

treenode::~treenode() { destroytables(); }

void treenode::destroytables() noexcept {
  int at = 0;
  if (tables_ & hassymbols) tableat<symboltable>(block_, at++).~symboltable();
  if (tables_ & hasarguments) tableat<symboltable>(block_, at++).~symboltable();
  if (tables_ & hascommands) tableat<commandlist>(block_, at++).~commandlist();
}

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

storedname::storedname(std::string_view name) {
  const std::size_t head = name.size() < longname ? 1 : 1 + lengthsize;
  if (name.size() > UINT32_MAX - head) throw std::bad_alloc();
  const memory::arena::place place = names.take(head + name.size(), 1);
  auto* at = reinterpret_cast<unsigned char*>(names.at(place));
  if (head == 1) {
    at[0] = static_cast<unsigned char>(name.size());
  } else {
    const auto length = static_cast<uint32_t>(name.size());
    at[0] = longname;
    std::memcpy(at + 1, &length, lengthsize);
  }
  if (!name.empty()) std::memcpy(at + head, name.data(), name.size());
  chunk_ = place.chunk;
  offset_ = place.offset;
}

std::string_view storedname::view() const {
  if (!has_value()) return {};
  const auto* at = reinterpret_cast<const unsigned char*>(names.at({chunk_, offset_}));
  if (at[0] < longname) return {reinterpret_cast<const char*>(at + 1), at[0]};
  uint32_t length;
  std::memcpy(&length, at + 1, lengthsize);
  return {reinterpret_cast<const char*>(at + 1 + lengthsize), length};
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
    const bool written = functionfinished != nullptr;
    if (written) {
      functionfinished(static_cast<int32_t>(root.size()) - 1);
      if (!root[0]->commands().empty()) root[0]->editcommands().drop();
    }
    finished.finish(written);
    if (written) {
      commands.rewind();
      texts.rewind();
    }
  }
  root.push_back(std::move(scope));
  nooffuncs = static_cast<int32_t>(root.size());
}

void addcommand(treenode& scope, int32_t type, nodetext text) {
  scope.editcommands().push_back(commandnode{text, type, linecount});
}

void addcommand(treenode& scope, int32_t type, nodetext text, int32_t line) {
  scope.editcommands().push_back(commandnode{text, type, line});
}

void killtree() {
  std::vector<std::unique_ptr<treenode>>().swap(root);
  nooffuncs = 1;
  varscope = 0;
  clearsymbolindex();
  clearsourcelines();
  clearfunctionindex();
  texts.clear();
  names.clear();
  commands.clear();
  entries.clear();
  scopes.clear();
  tableblocks.clear();
}

}  // namespace brelt
