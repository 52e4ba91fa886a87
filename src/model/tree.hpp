#pragma once
// The program model: one scope record for the global scope and one per
// function, each with its variables, parameters and a flat command list whose
// block structure is carried by pairs of opening and closing node types.
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "model/table.hpp"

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

/// A node's text: a handle on a text of the model's text pool, or no text,
/// which is not the same as an empty text. Valid until killtree.
class nodetext {
 public:
  constexpr nodetext() = default;                      ///< no text
  constexpr nodetext(std::nullopt_t) noexcept {}       ///< no text
  bool present() const { return chunk_ != none; }
  explicit operator bool() const { return present(); }
  /// The text; empty for no text.
  std::string_view view() const;

 private:
  friend nodetext storetext(std::string_view text);
  static constexpr uint32_t none = UINT32_MAX;
  constexpr nodetext(uint32_t chunk, uint32_t offset) : chunk_(chunk), offset_(offset) {}
  uint32_t chunk_ = none;  // where the text lies in the pool
  uint32_t offset_ = 0;
};

/// Copies text into the text pool; throws std::bad_alloc.
nodetext storetext(std::string_view text);

/// A name the model keeps for the whole run, a scope's or a declaration's:
/// eight bytes whatever its length, the bytes in the model's name pool. Or
/// no name, which is not the same as an empty name. Valid until killtree.
class storedname {
 public:
  constexpr storedname() = default;                 ///< no name
  constexpr storedname(std::nullopt_t) noexcept {}  ///< no name
  /// Copies name into the pool; throws std::bad_alloc.
  storedname(std::string_view name);
  storedname(const std::string& name) : storedname(std::string_view(name)) {}
  storedname(const char* name) : storedname(std::string_view(name)) {}

  bool has_value() const { return chunk_ != none; }
  explicit operator bool() const { return has_value(); }
  void reset() { *this = storedname(); }
  /// The name; empty for no name.
  std::string_view view() const;
  operator std::string_view() const { return view(); }
  std::string_view operator*() const { return view(); }
  bool empty() const { return view().empty(); }
  std::string_view value_or(std::string_view other) const { return has_value() ? view() : other; }
  /// False for no name, as for a std::optional<std::string>.
  friend bool operator==(const storedname& name, std::string_view text) {
    return name.has_value() && name.view() == text;
  }

 private:
  static constexpr uint32_t none = UINT32_MAX;
  uint32_t chunk_ = none;  // where the name lies in the pool
  uint32_t offset_ = 0;
};

/// One entry of a command list. Kept small: a large source has millions.
struct commandnode {
  nodetext text;   ///< statement or condition, already in target syntax
  int32_t type;    ///< a nodetype
  int32_t line;    ///< the line its statement begins on; a closing node's: linecount when added
};

/// One declared variable or parameter. Kept small: a large source has
/// millions.
struct symbolentry {
  int32_t type;       ///< type code
  int32_t arraysize;  ///< 0 for a scalar, else the declared element count
  storedname name;    ///< the stored name (renamed on a clash with another scope)
};

/// A command list, in recording order.
using commandlist = table<commandnode>;
/// The variables or the parameters of a scope, in declaration order.
using symboltable = table<symbolentry>;

/// One scope: the global scope (no name) or a function. Kept small: a
/// large source has millions. Its three tables lie in a block of their own,
/// made when a table is first asked for to be filled; a complete function's
/// block keeps only the tables that are not empty, so a function without
/// variables, parameters or kept commands (a one-line function whose
/// commands were written out) costs only this record.
struct treenode {
  storedname name;         ///< none for the global scope
  int32_t returntype = 0;  ///< type code of the result; 0 for void and the global scope

  treenode() = default;
  treenode(const treenode&) = delete;
  treenode& operator=(const treenode&) = delete;
  ~treenode();

  /// Variables, in declaration order.
  const symboltable& symbols() const { return held<symboltable>(hassymbols, nosymbols); }
  /// Parameters, in order.
  const symboltable& arguments() const { return held<symboltable>(hasarguments, nosymbols); }
  /// Command list, in recording order.
  const commandlist& commands() const { return held<commandlist>(hascommands, nocommands); }
  /// The same tables to fill or trim. A complete function's block is made
  /// whole again for that (only a hand-built model fills one).
  symboltable& editsymbols() { return whole().symbols; }
  symboltable& editarguments() { return whole().arguments; }
  commandlist& editcommands() { return whole().commands; }

  /// Called when the scope is complete (the next function begins): its
  /// arrays give back the room they grew into, and its block the room of the
  /// tables left empty. dropcommands empties its command list first (the
  /// function is written out).
  void finish(bool dropcommands) noexcept;

  // Scopes come from the model's memory, like the arrays they hold; their
  // memory goes back with killtree.
  static void* operator new(std::size_t size);
  static void operator delete(void* scope, std::size_t size) noexcept;

 private:
  // The tables a block holds, one bit each; the block holds them in this
  // order, one after another, those not held left out.
  enum : uint8_t { hassymbols = 1, hasarguments = 2, hascommands = 4, all = 7 };
  struct tableblock {
    symboltable symbols;
    symboltable arguments;
    commandlist commands;
  };
  static const symboltable nosymbols;
  static const commandlist nocommands;

  template <class T>
  const T& held(uint8_t table, const T& none) const {
    if ((tables_ & table) == 0) return none;
    int before = 0;  // the tables held before it
    if (table != hassymbols && (tables_ & hassymbols)) ++before;
    if (table == hascommands && (tables_ & hasarguments)) ++before;
    return *std::launder(reinterpret_cast<const T*>(block_ + before * sizeof(symboltable)));
  }
  tableblock& whole() {
    return tables_ == all ? *std::launder(reinterpret_cast<tableblock*>(block_)) : makewhole();
  }
  tableblock& makewhole();
  void destroytables() noexcept;  // those the block holds

  uint8_t tables_ = 0;       // the tables the block holds
  char* block_ = nullptr;    // the block, null when it holds none
};

extern template class table<commandnode>;
extern template class table<symbolentry>;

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
void namefunction(std::string_view name);
/// Forgets the names given (killtree does this).
void clearfunctionindex();

/// Creates root with only the (empty) global scope.
void setupparsetree();
/// Appends a new empty scope as the last slot of root and raises nooffuncs.
/// The function in the slot before is complete then (see functionfinished).
void addnewtreenode();
/// Set by a caller that writes each function out as soon as it is complete;
/// null otherwise. Called with the function's slot when the next function
/// begins; then the function's commands and every text of the text pool are
/// dropped (so are the global scope's commands, which are never written, and
/// which were the pool's only other texts): the function keeps its name,
/// result type and tables.
extern void (*functionfinished)(int32_t slot);
/// Appends a command node to scope with the current linecount.
void addcommand(treenode& scope, int32_t type, nodetext text);
/// The same with the line a statement began on, read before its end.
void addcommand(treenode& scope, int32_t type, nodetext text, int32_t line);
/// Releases the whole model, texts included; root becomes empty. (The token
/// stream resets its own stackbuffer, see resetstream.)
void killtree();

}  // namespace brelt
