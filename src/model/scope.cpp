#include "model/scope.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "model/arenas.hpp"

namespace brelt {

// A large source has millions of nodes and declarations; neither holds a
// pointer, so a node is four words and a declaration three on every target.
static_assert(sizeof(commandnode) == 16, "commandnode must stay 16 bytes");
static_assert(sizeof(symbolentry) == 12, "symbolentry must stay 12 bytes");
// A one-line function costs its scope record, its name and its slot in the
// function index; the record is three words of four bytes.
static_assert(sizeof(treenode) == 12, "treenode must stay 12 bytes");

namespace {

// The arena that holds the arrays of T.
template <class T>
memory::arena& arenaof();
template <>
memory::arena& arenaof<commandnode>() {
  return arenas::commands;
}
template <>
memory::arena& arenaof<symbolentry>() {
  return arenas::entries;
}

// From this size on an array grows by more than doubling (see grow).
constexpr std::size_t largearray = std::size_t{1} << 20;

}  // namespace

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

void* treenode::operator new(std::size_t size) { return arenas::scopes.allocate(size, alignof(treenode)); }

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

namespace {

// A block's place as block_ holds it (without the tables), and back.
constexpr uint32_t offsetbits = 24;
constexpr uint32_t tablebits = 7;
// A block's alignment, which leaves the tables' bits of its offset clear.
constexpr std::size_t blockalignment = 8;
static_assert(blockalignment > tablebits);

uint32_t encodeplace(memory::arena::place place) {
  // Chunks of the arena hold at most 16 MB (but one taken by a single
  // piece, which a block never is), so 256 of them make 4 GB of blocks: a
  // source of hundreds of millions of functions.
  if (place.chunk >= (uint32_t{1} << (32 - offsetbits)) || place.offset >= (uint32_t{1} << offsetbits))
    throw std::bad_alloc();
  return place.chunk << offsetbits | place.offset;
}

}  // namespace

char* treenode::blockbytes() const {
  return arenas::tableblocks.at({block_ >> offsetbits, block_ & ((uint32_t{1} << offsetbits) - 1) & ~tablebits});
}

treenode::tableblock& treenode::makewhole() {
  static_assert(alignof(tableblock) <= blockalignment);
  const memory::arena::place place = arenas::tableblocks.take(sizeof(tableblock), blockalignment);
  uint32_t encoded;
  try {
    encoded = encodeplace(place);
  } catch (const std::bad_alloc&) {
    arenas::tableblocks.abandon(arenas::tableblocks.at(place), sizeof(tableblock));
    throw;
  }
  char* const bytes = arenas::tableblocks.at(place);
  auto& whole = *::new (bytes) tableblock();
  if (const uint8_t tables = block_ & all; tables != 0) {
    // A finished function filled again (only a hand-built model does that):
    // what it holds moves to a whole block.
    char* const old = blockbytes();
    int at = 0;
    if (tables & hassymbols) whole.symbols.swap(tableat<symboltable>(old, at++));
    if (tables & hasarguments) whole.arguments.swap(tableat<symboltable>(old, at++));
    if (tables & hascommands) whole.commands.swap(tableat<commandlist>(old, at++));
    destroytables();  // empty now
    arenas::tableblocks.abandon(old, at * sizeof(symboltable));
  }
  block_ = encoded | all;
  return whole;
}

void treenode::finish(bool dropcommands) noexcept {
  if ((block_ & all) != all) return;  // none, or finished already
  char* const bytes = blockbytes();
  auto& block = *std::launder(reinterpret_cast<tableblock*>(bytes));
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
  if (kept & hasarguments) moveto<symboltable>(bytes, 1, at++);
  if (kept & hascommands) moveto<commandlist>(bytes, 2, at++);
  if (at == 0) {
    arenas::tableblocks.abandon(bytes, sizeof(tableblock));
    block_ = 0;
  } else {
    arenas::tableblocks.trim(bytes, sizeof(tableblock), at * sizeof(symboltable));
    block_ = (block_ & ~uint32_t{all}) | kept;
  }
}

treenode::~treenode() { destroytables(); }

void treenode::destroytables() noexcept {
  const uint8_t tables = block_ & all;
  if (tables == 0) return;
  char* const bytes = blockbytes();
  int at = 0;
  if (tables & hassymbols) tableat<symboltable>(bytes, at++).~symboltable();
  if (tables & hasarguments) tableat<symboltable>(bytes, at++).~symboltable();
  if (tables & hascommands) tableat<commandlist>(bytes, at++).~commandlist();
}

template class table<commandnode>;
template class table<symbolentry>;

}  // namespace brelt
