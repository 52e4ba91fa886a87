#include "model/tree.hpp"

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
  static constexpr std::size_t chunksize = std::size_t{1} << 20;

  std::vector<std::unique_ptr<char[]>> chunks;
  // Chunk start address -> capacity, for owns(); ordered so one lookup finds
  // the only chunk that can hold a given address.
  std::map<const char*, std::size_t, std::less<const char*>> extents;
  char* base = nullptr;    // newest chunk
  std::size_t cap = 0;     // its capacity
  std::size_t used = 0;    // bytes taken in it, the text being built included
  std::size_t start = 0;   // where the text being built begins
  bool building = false;

  void newchunk(std::size_t atleast) {
    const std::size_t size = atleast > chunksize ? atleast : chunksize;
    auto chunk = std::make_unique<char[]>(size);
    extents.emplace(chunk.get(), size);
    chunks.push_back(std::move(chunk));
    base = chunks.back().get();
    cap = size;
    used = 0;
  }

  // Makes room for more bytes of the text being built, moving what it has so
  // far to a fresh chunk of at least twice the grown size when needed.
  void reserve(std::size_t more) {
    const std::size_t sofar = used - start;
    if (base != nullptr && cap - used >= more) return;
    const char* old = base + start;
    newchunk(2 * (sofar + more));
    if (sofar > 0) std::memcpy(base, old, sofar);
    used = sofar;
    start = 0;
  }

  void begin() {
    if (base == nullptr) newchunk(chunksize);
    start = used;
    building = true;
  }

  void append(std::string_view piece) {
    if (!building) begin();
    if (piece.empty()) return;
    // The old chunk is kept, so a piece lying in the pool stays readable
    // while the text moves.
    reserve(piece.size());
    std::memcpy(base + used, piece.data(), piece.size());
    used += piece.size();
  }

  std::string_view finish() {
    if (!building) begin();
    building = false;
    return std::string_view(base + start, used - start);
  }

  bool owns(std::string_view text) const {
    if (text.data() == nullptr || extents.empty()) return false;
    auto after = extents.upper_bound(text.data());
    if (after == extents.begin()) return false;
    const auto& [chunk, size] = *std::prev(after);
    const std::less_equal<const char*> le;
    return le(text.data() + text.size(), chunk + size);
  }

  void clear() {
    extents.clear();
    chunks.clear();
    chunks.shrink_to_fit();
    base = nullptr;
    cap = used = start = 0;
    building = false;
  }
};

chunkpool pool;

}  // namespace

namespace textpool {
void begin() { pool.begin(); }
void append(std::string_view piece) { pool.append(piece); }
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
