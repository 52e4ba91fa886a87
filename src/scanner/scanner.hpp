#pragma once
// The scanner: turns the source text (held in memory) into numbered tokens
// whose text is already rewritten into target syntax, and keeps the line count.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/linecount.hpp"
#include "base/messages.hpp"

namespace brelt {

/// Text of the token produced last, after rewriting. Empty after end of
/// input. It points into the source, to a fixed rewrite ("and", ":=", ...),
/// or into one of the scanner's two rewrite buffers, which it uses in turn:
/// a rewritten text (an increment, a string, a negation) stays as it is
/// until two more texts have been rewritten, so a view of it outlives the
/// next token, rewritten or not; every other text stays for as long as the
/// source does. The token stream relies on this: between two tokens taken,
/// it scans at most one more (the one it looks ahead to), so the views it
/// keeps of the token taken last and of the tokens pushed back stay valid.
extern std::string_view yytext;
/// Length of the last lexeme as matched, before any rewriting.
extern std::size_t yyleng;
/// Type code of the type keyword scanned last (starts at 0).
extern int32_t data;

/// Longest lexeme (as matched) of a returned token; one more ends the run.
inline constexpr std::size_t YYLMAX = 8192;

/// The scan calls this, when set, each time it has passed another
/// scanstep bytes of the source, with the place it has reached: the scanner
/// itself reads nothing before reached - YYLMAX again. The token stream may
/// still hold views of texts anywhere before (a name before a long
/// comment), so only pages that come back as they were when read again
/// (those of a mapped file) may be given back.
extern void (*sourcepassed)(const char* reached);
inline constexpr std::size_t scanstep = std::size_t{1} << 20;

/// Points the scanner at a source text, which must outlive the scan, and
/// resets yytext, yyleng, linecount and data to their start values.
void scanbegin(std::string_view source);
/// The next token code, 0 at end of input (and again on every later call).
/// Fatal conditions print their message on errout and end the run with status 2.
int32_t yylex();
/// Called at end of input; 1 means no further input follows.
int yywrap();
/// Adds the number of newline characters in text to linecount.
void slashencount(std::string_view text);

/// The column of p in the source being scanned, counted in bytes from 1.
/// Finding the start of a line reads the source back from p only once per
/// line: a message costs no more than its line's length, however many
/// messages a line has.
int32_t columnat(const char* p);
/// The place of the text [from, to) that lies on the given line; the end
/// is known only when the text holds no line break.
sourceplace placeat(const char* from, const char* to, int32_t line);
/// The source being scanned, from its first byte (for the porting checks).
std::string_view scannedsource();
/// The token code of a word the scanner reads as a keyword, in any spelling
/// it accepts (VARTYPE for a type word, IF, WHILE, ... for the others), or 0
/// for any other word.
int32_t keywordcode(std::string_view word);

}  // namespace brelt
