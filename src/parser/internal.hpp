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

/// A statement beginning with the name just taken, up to its semicolon.
void simplestatement();
/// return, with or without a value.
void returnstatement();
/// while (cond) body.
void whilestatement();
/// for (init; cond; step) body; failmessage reports a failed body.
void forstatement(message<int32_t> failmessage);
/// do body while (cond);
void dostatement();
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

/// The scope being parsed.
inline treenode& currentscope() { return *root[varscope]; }

}  // namespace brelt::parsing
