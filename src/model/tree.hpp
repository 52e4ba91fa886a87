#pragma once
// The program model: one scope record for the global scope and one per
// function, each with its variables, parameters and a flat command list whose
// block structure is carried by pairs of opening and closing node types.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "model/blocks.hpp"

namespace brelt {

/// Command node types; the values are fixed.
enum nodetype : int32_t {
  ASSIGNMENTTYPE = 0, RETURNTYPE = 1, IFTYPE = 2, ELSETYPE = 3, ELSEIFTYPE = 4,
  CLOSEIFTYPE = 5, CLOSEELSETYPE = 6, CLOSEELSEIFTYPE = 7, FORTYPE = 8,
  CLOSEFORTYPE = 9, WHILETYPE = 10, CLOSEWHILETYPE = 11, DOTYPE = 12,
  CLOSEDOTYPE = 13,
};
/// The 14 node type names, indexed by node type.
extern const char* const texttypes[14];

/// A node's text: a text of the model's text pool, or none. The distinction
/// between no text and an empty text is kept (data() is null for none). The
/// pool keeps each text's length in the four bytes before it, so a node
/// needs only the pointer (a large source has millions of nodes).
class nodetext {
 public:
  nodetext() = default;
  /// pooled must be a whole text of the pool (see textpool::whole).
  static nodetext of(std::string_view pooled) { return nodetext(pooled.data()); }
  bool present() const { return text_ != nullptr; }
  std::string_view view() const {
    if (text_ == nullptr) return {};
    uint32_t length;
    std::memcpy(&length, text_ - sizeof length, sizeof length);
    return std::string_view(text_, length);
  }
  explicit operator bool() const { return present(); }

 private:
  explicit nodetext(const char* text) : text_(text) {}
  const char* text_ = nullptr;
};

/// One entry of a command list. Kept small: a large source has millions.
struct commandnode {
  nodetext text;   ///< statement or condition, already in target syntax
  int32_t type;    ///< a nodetype
  int32_t line;    ///< linecount when the node was added
};

/// One declared variable or parameter.
struct symbolentry {
  int32_t type;       ///< type code
  int32_t arraysize;  ///< 0 for a scalar, else the declared element count
  std::string name;   ///< the stored name (renamed on a clash with another scope)
};

/// A command list; its memory comes in large blocks (see blocks.hpp).
using commandlist = std::vector<commandnode, blockallocator<commandnode>>;
/// The variables or the parameters of a scope, in declaration order; from
/// blocks too, since a large source has hundreds of thousands of them.
using symboltable = std::vector<symbolentry, blockallocator<symbolentry>>;

/// One scope: the global scope (no name) or a function.
struct treenode {
  int32_t returntype = 0;           ///< type code of the result; 0 for void and the global scope
  std::optional<std::string> name;  ///< none for the global scope
  symboltable symbols;    ///< variables, in declaration order
  symboltable arguments;  ///< parameters, in order
  commandlist commands;                ///< command list, in recording order

  // Scopes come from the model's blocks, like the arrays they hold.
  static void* operator new(std::size_t size) { return blocks::allocate(size); }
  static void operator delete(void* scope, std::size_t size) noexcept { blocks::release(scope, size); }
};

/// Slot 0 is the global scope, slot i the i-th function in definition order.
extern std::vector<std::unique_ptr<treenode>> root;
/// Number of slots in root, the global scope included (1 before anything runs).
extern int32_t nooffuncs;
/// Index in root of the scope being parsed.
extern int32_t varscope;

/// The slots of root that exist and that nooffuncs counts (a dump may run on
/// a model that a fatal exit interrupted half-way).
int32_t scopecount();
/// The slot of the first function named exactly name, or -1.
int32_t findfunction(std::string_view name);
/// True when a function named exactly name was named with namefunction.
bool functiondefined(std::string_view name);
/// Gives the function in the last slot its name (the parser checks
/// functiondefined first).
void namefunction(std::string name);
/// Forgets the names given (killtree does this).
void clearfunctionindex();

/// Creates root with only the (empty) global scope.
void setupparsetree();
/// Appends a new empty scope as the last slot of root and raises nooffuncs.
void addnewtreenode();
/// Appends a command node to scope with the current linecount. The text is
/// copied into the model's text pool unless it already lies there.
void addcommand(treenode& scope, int32_t type, std::optional<std::string_view> text);
/// Releases the whole model; root becomes empty. (The token stream resets
/// its own stackbuffer, see resetstream.)
void killtree();

/// The model's text pool: command texts live here, in large chunks, so that a
/// node costs no allocation of its own. A text is built by beginning it,
/// appending pieces and finishing it; the view stays valid until killtree.
namespace textpool {
namespace detail {
// The free room of the newest chunk behind the text being built. Outside a
// text, room_end equals room_begin, so the first append takes the slow path.
extern char* room_begin;
extern char* room_end;
void appendslow(std::string_view piece);
}  // namespace detail

void begin();
/// Appends to the text being built (begins one if none is).
inline void append(std::string_view piece) {
  // The collectors append two pieces per token: this stays inline.
  if (!piece.empty() && piece.size() <= static_cast<std::size_t>(detail::room_end - detail::room_begin)) {
    blocks::copy(detail::room_begin, piece.data(), piece.size());
    detail::room_begin += piece.size();
  } else {
    detail::appendslow(piece);
  }
}
inline void append(char c) {
  if (detail::room_begin != detail::room_end) {
    *detail::room_begin++ = c;
  } else {
    detail::appendslow(std::string_view(&c, 1));
  }
}
/// The text built since begin().
std::string_view finish();
/// Copies a finished text into the pool in one go.
std::string_view copy(std::string_view text);
/// True when text points into the pool (so it need not be copied again).
bool owns(std::string_view text);
/// True when text is in the pool with its length in front, as every
/// finished text is, so that a node can take it as it is.
bool whole(std::string_view text);
/// Drops every chunk (killtree does this).
void clear();
}  // namespace textpool

/// Resets root, nooffuncs and varscope to their start values (for a new run in the same process).
void resetmodel();

}  // namespace brelt
