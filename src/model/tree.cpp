#include "model/tree.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "base/counters.hpp"
#include "model/symbols.hpp"

namespace brelt {

const char* const texttypes[14] = {
    "ASSIGNMENTTYPE", "RETURNTYPE",      "IFTYPE",          "ELSETYPE",
    "ELSEIFTYPE",     "CLOSEIFTYPE",     "CLOSEELSETYPE",   "CLOSEELSEIFTYPE",
    "FORTYPE",        "CLOSEFORTYPE",    "WHILETYPE",       "CLOSEWHILETYPE",
    "DOTYPE",         "CLOSEDOTYPE",
};

// A large source has millions of nodes; keep them at a pointer and two words.
static_assert(sizeof(void*) != 8 || sizeof(commandnode) == 16, "commandnode must stay 16 bytes");

std::vector<std::unique_ptr<treenode>> root;
int32_t nooffuncs = 1;
int32_t varscope = 0;

namespace {

// The pool hands out views into chunks that never move or shrink, so every
// view stays valid until clear(). Only the text being built sits at the end
// of the newest chunk; when it outgrows that chunk it moves on its own. Each
// text is preceded by its length (see nodetext), written when it is finished.
struct chunkpool {
  // Chunks double from the first size up to the last, so that a small run
  // stays small and a large one needs only a few dozen chunks.
  static constexpr std::size_t firstchunk = std::size_t{64} << 10;
  static constexpr std::size_t lastchunk = std::size_t{16} << 20;

  static constexpr std::size_t lengthsize = sizeof(uint32_t);

  struct chunk {
    char* bytes;
    std::size_t size;
  };
  std::vector<chunk> chunks;
  // Chunk start address -> its index in chunks, for owns(); ordered so one
  // lookup finds the only chunk that can hold a given address.
  std::map<const char*, std::size_t, std::less<const char*>> extents;
  char* base = nullptr;    // newest chunk
  char* limit = nullptr;   // its end
  char* start = nullptr;   // where the text being built begins
  bool building = false;

  ~chunkpool() { clear(); }

  // The write position is textpool::detail::room_begin; while a text is
  // being built, room_end is the chunk's end.
  static char*& next() { return textpool::detail::room_begin; }

  void newchunk(std::size_t atleast) {
    const std::size_t usual = chunks.empty() ? firstchunk : std::min(2 * chunks.back().size, lastchunk);
    const std::size_t size = std::max(atleast, usual);
    chunks.reserve(chunks.size() + 1);
    char* bytes = static_cast<char*>(blocks::allocate(size));
    chunks.push_back({bytes, size});
    extents.emplace(bytes, chunks.size() - 1);
    base = bytes;
    limit = base + size;
    next() = base;
  }

  void openroom() { textpool::detail::room_end = building ? limit : next(); }

  // Makes room for more bytes of the text being built, moving what it has so
  // far to a fresh chunk of at least twice the grown size when needed.
  void reserve(std::size_t more) {
    if (base != nullptr && static_cast<std::size_t>(limit - next()) >= more) return;
    const std::size_t sofar = static_cast<std::size_t>(next() - start);  // the length in front included
    const char* old = start;
    newchunk(2 * (sofar + more));
    if (sofar > 0) std::memcpy(base, old, sofar);
    start = base;
    next() = base + sofar;
  }

  void begin() {
    building = false;
    start = next();
    reserve(lengthsize);
    next() += lengthsize;
    building = true;
    openroom();
  }

  void append(std::string_view piece) {
    if (!building) begin();
    if (piece.empty()) return;
    // The old chunk is kept, so a piece lying in the pool stays readable
    // while the text moves.
    reserve(piece.size());
    std::memcpy(next(), piece.data(), piece.size());
    next() += piece.size();
    openroom();
  }

  std::string_view finish() {
    if (!building) begin();
    building = false;
    openroom();
    const std::size_t size = static_cast<std::size_t>(next() - start) - lengthsize;
    if (size > UINT32_MAX) throw std::bad_alloc();  // a text of four gigabytes
    const auto length = static_cast<uint32_t>(size);
    std::memcpy(start, &length, lengthsize);
    return std::string_view(start + lengthsize, size);
  }

  // The chunk holding text, or none.
  const chunk* holder(std::string_view text) const {
    if (text.data() == nullptr || chunks.empty()) return nullptr;
    const std::less_equal<const char*> le;
    const auto inside = [&](const char* bytes, std::size_t size) {
      return le(bytes, text.data()) && le(text.data() + text.size(), bytes + size);
    };
    // Nearly always the text just finished, in the newest chunk.
    if (inside(chunks.back().bytes, chunks.back().size)) return &chunks.back();
    auto after = extents.upper_bound(text.data());
    if (after == extents.begin()) return nullptr;
    const auto& [bytes, index] = *std::prev(after);
    return inside(bytes, chunks[index].size) ? &chunks[index] : nullptr;
  }

  bool whole(std::string_view text) const {
    const chunk* c = holder(text);
    if (c == nullptr || static_cast<std::size_t>(text.data() - c->bytes) < lengthsize) return false;
    uint32_t length;
    std::memcpy(&length, text.data() - lengthsize, lengthsize);
    return length == text.size();
  }

  bool owns(std::string_view text) const { return holder(text) != nullptr; }

  void clear() {
    extents.clear();
    for (const chunk& c : chunks) blocks::release(c.bytes, c.size);
    std::vector<chunk>().swap(chunks);
    base = limit = start = nullptr;
    next() = nullptr;
    building = false;
    openroom();
  }
};

chunkpool pool;

}  // namespace

namespace textpool {
namespace detail {
char* room_begin = nullptr;
char* room_end = nullptr;
void appendslow(std::string_view piece) { pool.append(piece); }
}  // namespace detail
void begin() { pool.begin(); }
std::string_view finish() { return pool.finish(); }
std::string_view copy(std::string_view text) {
  pool.begin();
  pool.append(text);
  return pool.finish();
}
bool owns(std::string_view text) { return pool.owns(text); }
bool whole(std::string_view text) { return pool.whole(text); }
void clear() { pool.clear(); }
}  // namespace textpool

void setupparsetree() {
  // Any index entries belong to a previous tree.
  clearsymbolindex();
  root.clear();
  root.push_back(std::make_unique<treenode>());
  nooffuncs = 1;
  varscope = 0;
}

void addnewtreenode() {
  auto scope = std::make_unique<treenode>();
  // Commands only ever go to the global scope or the last one, so the last
  // function is complete now: its arrays give back the room they grew into.
  // (A mapped command list is left as it is: the room it never wrote to
  // costs no memory, and a copy would.)
  if (root.size() > 1 && root.back()) {
    commandlist& commands = root.back()->commands;
    if (commands.capacity() * sizeof(commandnode) < blocks::mapfrom) commands.shrink_to_fit();
    root.back()->symbols.shrink_to_fit();
  }
  root.push_back(std::move(scope));
  nooffuncs = static_cast<int32_t>(root.size());
}

void addcommand(treenode& scope, int32_t type, std::optional<std::string_view> text) {
  nodetext stored;
  if (text) stored = nodetext::of(textpool::whole(*text) ? *text : textpool::copy(*text));
  commandlist& commands = scope.commands;
  // A long list grows eightfold instead of doubling: its block is mapped,
  // the room not yet written costs no memory, and every growth copies the
  // whole list into memory touched for the first time.
  if (commands.size() == commands.capacity() && commands.size() * sizeof(commandnode) >= blocks::mapfrom)
    commands.reserve(8 * commands.size());
  commands.push_back(commandnode{stored, type, linecount});
}

void killtree() {
  std::vector<std::unique_ptr<treenode>>().swap(root);
  nooffuncs = 1;
  varscope = 0;
  textpool::clear();
  clearsymbolindex();
  clearfunctionindex();
}

void resetmodel() { killtree(); }

}  // namespace brelt
