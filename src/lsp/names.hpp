#pragma once
// The names of a source as the language server shows them: every
// declaration (globals, functions, their parameters and locals) and every
// use, bound to the declaration it refers to. A use inside a function binds
// to the function's parameter, or to its local declared before the use,
// of that name (letter case counts, as in C); else to the global variable
// or function of that name. Read from the text alone, so that a source
// that does not translate still has its names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brelt::lsp {

struct declaration {
  enum class kind { global, function, parameter, local };
  kind what;
  std::string name;
  std::size_t begin;      ///< the name's bytes in the text
  std::size_t end;
  std::size_t start;      ///< where the declaration begins (its type keyword)
  std::size_t finish;     ///< where it ends: a function's closing brace, else the name's end
  std::string type;       ///< the type keyword as written
  int32_t arraysize = 0;  ///< 0 for a scalar
  int32_t owner = -1;     ///< the function (a declaration's index) of a parameter or local
};

/// One appearance of a name: a declaration's own or a use.
struct occurrence {
  std::size_t begin;
  std::size_t end;
  int32_t declared;  ///< the declaration's index; -1 for a name bound to none
};

struct nameindex {
  std::vector<declaration> declarations;  ///< in the order of the text
  std::vector<occurrence> occurrences;    ///< in the order of the text
  /// The occurrence whose bytes hold offset (or end at it), or null.
  const occurrence* at(std::size_t offset) const;
};

/// Reads the names of text.
nameindex indexnames(std::string_view text);

/// True for a type keyword in any of its accepted spellings ("int", "Int",
/// "LongInt") and for the control keywords: words that are no names.
bool iskeyword(std::string_view word);

/// The name each declaration has in the script (a name another scope uses
/// already gets underscores), from the script and its line map: empty where
/// the script has none. text is the source the script was made from.
std::vector<std::string> scriptnames(const nameindex& names, std::string_view script,
                                     const std::vector<int32_t>& lines, std::string_view text);

}  // namespace brelt::lsp
