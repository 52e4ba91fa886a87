#include "model/tree.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "model/symbols.hpp"
#include "scanner/scanner.hpp"

namespace brelt {

const char* const typenames[8] = {
    "void", "boolean", "char", "string", "byte", "integer", "word", "longint",
};

const char* typename_of(int32_t code) {
  return code >= 0 && code < 8 ? typenames[code] : "?";
}

const char* const texttypes[14] = {
    "ASSIGNMENTTYPE", "RETURNTYPE",      "IFTYPE",          "ELSETYPE",
    "ELSEIFTYPE",     "CLOSEIFTYPE",     "CLOSEELSETYPE",   "CLOSEELSEIFTYPE",
    "FORTYPE",        "CLOSEFORTYPE",    "WHILETYPE",       "CLOSEWHILETYPE",
    "DOTYPE",         "CLOSEDOTYPE",
};

// A large source has millions of nodes; keep them at two words and a view.
static_assert(sizeof(commandnode) == 24, "commandnode must stay 24 bytes");

std::vector<std::unique_ptr<treenode>> root;
int32_t nooffuncs = 1;
int32_t varscope = 0;

namespace {

// The pool hands out views into chunks that never move or shrink, so every
// view stays valid until clear(). Only the text being built sits at the end
// of the newest chunk; when it outgrows that chunk it moves on its own.
struct chunkpool {
  // Chunks double from the first size up to the last, so that a small run
  // stays small and a large one needs only a few dozen chunks.
  static constexpr std::size_t firstchunk = std::size_t{64} << 10;
  static constexpr std::size_t lastchunk = std::size_t{16} << 20;

  struct chunk {
    char* bytes;
    std::size_t size;
  };
  std::vector<chunk> chunks;
  // Chunk start address -> capacity, for owns(); ordered so one lookup finds
  // the only chunk that can hold a given address.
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
    extents.emplace(bytes, size);
    base = bytes;
    limit = base + size;
    next() = base;
  }

  void openroom() { textpool::detail::room_end = building ? limit : next(); }

  // Makes room for more bytes of the text being built, moving what it has so
  // far to a fresh chunk of at least twice the grown size when needed.
  void reserve(std::size_t more) {
    if (base != nullptr && static_cast<std::size_t>(limit - next()) >= more) return;
    const std::size_t sofar = static_cast<std::size_t>(next() - start);
    const char* old = start;
    newchunk(2 * (sofar + more));
    if (sofar > 0) std::memcpy(base, old, sofar);
    start = base;
    next() = base + sofar;
  }

  void begin() {
    if (base == nullptr) newchunk(0);
    start = next();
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
    return std::string_view(start, static_cast<std::size_t>(next() - start));
  }

  bool owns(std::string_view text) const {
    if (text.data() == nullptr || extents.empty()) return false;
    const std::less_equal<const char*> le;
    // Nearly always the text just finished, in the newest chunk.
    if (le(base, text.data()) && le(text.data() + text.size(), limit)) return true;
    auto after = extents.upper_bound(text.data());
    if (after == extents.begin()) return false;
    const auto& [chunk, size] = *std::prev(after);
    return le(text.data() + text.size(), chunk + size);
  }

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
  root.push_back(std::move(scope));
  nooffuncs = static_cast<int32_t>(root.size());
}

void addcommand(treenode& scope, int32_t type, std::optional<std::string_view> text) {
  nodetext stored;
  if (text) stored = nodetext::of(textpool::owns(*text) ? *text : textpool::copy(*text));
  scope.commands.push_back(commandnode{stored, type, linecount});
}

void killtree() {
  std::vector<std::unique_ptr<treenode>>().swap(root);
  nooffuncs = 1;
  varscope = 0;
  textpool::clear();
  clearsymbolindex();
}

void resetmodel() { killtree(); }

}  // namespace brelt
