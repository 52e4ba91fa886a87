#pragma once
// A scope of the model and how it lies in memory: its record, its three
// tables (variables, parameters, commands) in a block of their own, and the
// small entries the tables hold.
#include <cstdint>
#include <new>

#include "model/pools.hpp"
#include "model/table.hpp"

namespace brelt {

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
    const uint8_t tables = block_ & all;
    if ((tables & table) == 0) return none;
    int before = 0;  // the tables held before it
    if (table != hassymbols && (tables & hassymbols)) ++before;
    if (table == hascommands && (tables & hasarguments)) ++before;
    return *std::launder(reinterpret_cast<const T*>(blockbytes() + before * sizeof(symboltable)));
  }
  tableblock& whole() {
    return (block_ & all) == all ? *std::launder(reinterpret_cast<tableblock*>(blockbytes())) : makewhole();
  }
  tableblock& makewhole();
  void destroytables() noexcept;  // those the block holds
  // Where the block lies (see block_).
  char* blockbytes() const;

  // The block, as its chunk of the arena (the top eight bits) and its offset
  // in it (the low 24, an offset of eight bytes' alignment), and in the
  // three lowest bits the tables it holds; 0 when it holds none (then there
  // is no block). A pointer would make the record a third larger, and a
  // large source has millions of them.
  uint32_t block_ = 0;
};

extern template class table<commandnode>;
extern template class table<symbolentry>;

}  // namespace brelt
