#pragma once
// Pieces shared by the block parser and the single-statement parser.
#include <cstdint>

#include "base/messages.hpp"
#include "model/tree.hpp"

namespace brelt::parsing {

/// Prints the message (its one number is the line) and ends the run on the
/// token taken last.
[[noreturn]] void fail(message<int32_t> m);

/// Counts one more level of parser recursion for as long as it lives; more
/// than the deepest nesting allowed ends the run instead of the stack.
class nesting {
 public:
  nesting();
  ~nesting();
  nesting(const nesting&) = delete;
  nesting& operator=(const nesting&) = delete;
};
void resetnesting();

/// The messages of an if statement, each said before the run ends: no "("
/// after the if, and a body that did not parse.
struct ifmessages {
  void (*noparenthesis)();
  void (*failed)();
};

/// What the two parsers do differently with the statements both take.
struct statementrules {
  /// A name or a return at global level ends the run (the block parser's
  /// rule; the single-statement parser takes them anywhere).
  bool functionsonly;
  ifmessages ifs;                ///< an if without else
  message<int32_t> forfailed;    ///< a for whose body did not parse
};

/// The statements both parsers take, after their first token: a name, ";",
/// return, if, while, for or do. False, with nothing more taken, for any
/// other token.
bool statement(int32_t token, const statementrules& rules);
/// if (cond) body, after the if (or else if) taken; the nodes are
/// opentype and closetype.
void ifstatement(int32_t opentype, int32_t closetype, const ifmessages& messages);
/// A braced body after its OBRACE: yyparse gives 1 and the CBRACE follows.
bool bracedbody();

/// How a statement body went.
enum class body {
  parsed,
  failed,    ///< the block or the statement did not parse
  unclosed,  ///< a block that parsed but is not followed by its closing brace
};
/// The body that begins with the token just taken: a braced block when that
/// token is OBRACE (its closing brace is taken too), else one statement that
/// begins with it.
body statementbody(int32_t token);
/// The same for a body whose first token is not taken yet.
body nextbody();

/// The porting check of a function just parsed: a type other than void and
/// an end that can be reached without a return (base/warnings.hpp).
void checkreturn(const treenode& function);

/// The scope being parsed.
inline treenode& currentscope() { return *root[varscope]; }

}  // namespace brelt::parsing
