#pragma once
// The token stream between the scanner and the parsers: a push-back stack, one
// token of look-ahead, and stackbuffer, the text of the token taken last. On
// top of it, the two clause collectors that join token texts with one space.
// A token's text is passed on as a view of where it lies: the source, a
// fixed rewrite, or the scanner's rewrite buffers, which keep a text for as
// long as the stream may read it (scanner/scanner.hpp); only a text a caller
// pushes is copied.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lasttoken.hpp"
#include "base/linecount.hpp"
#include "model/tree.hpp"

namespace brelt {

/// One pushed-back token.
struct stacknode {
  int32_t token;          ///< token code; 0 (end of input) can be pushed back too
  int32_t line = 0;       ///< the line the token begins on
  std::string_view text;  ///< where the text lies
  bool copied = false;    ///< the text is the stream's copy of a text pushed
  std::string_view view() const { return text; }
};

/// The push-back stack; the back is the top.
extern std::vector<stacknode> stack;

/// Puts a token back on top of the stack with a copy of text (stackbuffer is
/// not touched), on the line of the token taken last.
void push(int32_t token, std::string_view text);
/// Puts the token taken last back on top of the stack under the code token,
/// with the text in stackbuffer and the line in stackline (neither touched).
void pushlast(int32_t token);
/// Takes the next token (pushed-back ones first) and sets stackbuffer to its
/// text and stackline to its line; end of input from the scanner leaves both
/// as they were.
int32_t pop();
/// The next token, left for the next pop; stackbuffer stays as it was.
int32_t peek();
/// Sets stackbuffer to a copy of text. (Part of the stream's interface; the
/// parsers do not need it.)
void replacetext(std::string_view text);

/// Joins the texts of the tokens up to the next SEMICOLON (or end of input)
/// with single spaces, into the model's text pool. No text when the stop
/// token comes first. The stop token is consumed.
nodetext getrighthandside();
/// The same, up to the first CPAREN (parentheses are not counted).
nodetext getcompstatement();
/// What pushing back the token just taken (with the text in stackbuffer)
/// and then calling getrighthandside gives, without the round trip.
nodetext getstatementfromlast();

/// Empties the stack and sets stackbuffer back to no text.
void resetstream();

}  // namespace brelt
