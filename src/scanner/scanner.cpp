#include "scanner/scanner.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "base/types.hpp"
#include "base/warnings.hpp"
#include "scanner/checks.hpp"
#include "scanner/rewrite.hpp"
#include "scanner/runs.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

std::string_view yytext;
std::size_t yyleng = 0;
int32_t data = 0;

namespace {

// ---- character classes -------------------------------------------------

enum : uint8_t { SPACE = 1, LETTER = 2, DIGIT = 4, STRINGSTOP = 8, AFTERNAME = 16 };

constexpr auto classes = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\n'}) table[c] |= SPACE;
  for (int c = 'a'; c <= 'z'; ++c) table[c] |= LETTER;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] |= LETTER;
  table['_'] |= LETTER;
  for (int c = '0'; c <= '9'; ++c) table[c] |= DIGIT;
  // The characters that end a plain run inside a string literal.
  for (unsigned char c : {'"', '\\', '\n'}) table[c] |= STRINGSTOP;
  // What may stand after a name that an increment follows.
  for (unsigned char c : {' ', '\t', '\r', '\n', '+', '-'}) table[c] |= AFTERNAME;
  return table;
}();

bool is(char c, uint8_t kind) { return (classes[static_cast<unsigned char>(c)] & kind) != 0; }

// ---- keywords ------------------------------------------------------------

struct keyword {
  std::string_view word;
  int32_t code;
  int32_t type;  // the type code a VARTYPE sets in data
};

// Every accepted spelling is listed, so the table reads like the language: a
// type keyword may start with a capital, the I of longint may be either
// case, and control keywords are lower case only. "else", whitespace and
// "if" is not a plain word and is handled in elseword().
constexpr keyword keywords[] = {
    {"bool", VARTYPE, BOOLEANCODE},    {"Bool", VARTYPE, BOOLEANCODE},
    {"boolean", VARTYPE, BOOLEANCODE}, {"Boolean", VARTYPE, BOOLEANCODE},
    {"char", VARTYPE, CHARCODE},       {"Char", VARTYPE, CHARCODE},
    {"string", VARTYPE, STRINGCODE},   {"String", VARTYPE, STRINGCODE},
    {"byte", VARTYPE, BYTECODE},       {"Byte", VARTYPE, BYTECODE},
    {"short", VARTYPE, INTEGERCODE},   {"Short", VARTYPE, INTEGERCODE},
    {"int", VARTYPE, INTEGERCODE},     {"Int", VARTYPE, INTEGERCODE},
    {"integer", VARTYPE, INTEGERCODE}, {"Integer", VARTYPE, INTEGERCODE},
    {"word", VARTYPE, WORDCODE},       {"Word", VARTYPE, WORDCODE},
    {"long", VARTYPE, LONGINTCODE},    {"Long", VARTYPE, LONGINTCODE},
    {"longint", VARTYPE, LONGINTCODE}, {"longInt", VARTYPE, LONGINTCODE},
    {"Longint", VARTYPE, LONGINTCODE}, {"LongInt", VARTYPE, LONGINTCODE},
    {"void", VARTYPE, VOIDCODE},       {"Void", VARTYPE, VOIDCODE},
    {"elseif", ELSEIF, 0},             {"else", ELSE, 0},
    {"if", IF, 0},                     {"for", FOR, 0},
    {"while", WHILE, 0},               {"do", DO, 0},
    {"return", RETURN, 0},
};

constexpr std::size_t longestkeyword = 7;

// A word of up to eight bytes as one number, byte i where a load from
// memory puts it, so that a name is compared with a keyword in one compare
// (1-4 % fewer instructions than a compare character by character: see
// bench/DEVICES.md).
constexpr uint64_t byteat(unsigned char c, std::size_t i) {
  return static_cast<uint64_t>(c) << (std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i);
}
constexpr uint64_t packed(std::string_view word) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < word.size(); ++i) value |= byteat(static_cast<unsigned char>(word[i]), i);
  return value;
}
// The first n bytes of a loaded word, for every n up to eight.
constexpr auto firstbytes = [] {
  std::array<uint64_t, 9> masks{};
  for (std::size_t n = 1; n <= 8; ++n) masks[n] = masks[n - 1] | byteat(0xff, n - 1);
  return masks;
}();

// The keywords of one length and first character: at most two (longint and
// longInt share one, so do Longint and LongInt).
struct bucket {
  uint64_t words[2] = {};
  int8_t which[2] = {-1, -1};
};

// A name's first character is a letter or an underscore, all of which
// differ in their low six bits: the index is 64 by 8 bytes, the buckets
// few, and an identifier is compared with at most two keywords, most with
// none.
struct keywordtable {
  uint8_t index[64][longestkeyword + 1] = {};  // 0: no keyword, else a bucket's number
  bucket buckets[std::size(keywords) + 1];
};
constexpr auto keywordindex = [] {
  keywordtable table{};
  uint8_t used = 0;
  for (std::size_t i = 0; i < std::size(keywords); ++i) {
    const std::string_view word = keywords[i].word;
    uint8_t& slot = table.index[static_cast<unsigned char>(word[0]) & 63][word.size()];
    if (slot == 0) slot = ++used;
    bucket& b = table.buckets[slot];
    const int half = b.which[0] < 0 ? 0 : 1;
    b.words[half] = packed(word);
    b.which[half] = static_cast<int8_t>(i);
  }
  return table;
}();

// The name's bytes as one number: a load where eight bytes may be read,
// else byte by byte.
uint64_t loadword(std::string_view id, bool eightreadable) {
  if (!eightreadable) return packed(id);
  uint64_t value;
  std::memcpy(&value, id.data(), sizeof value);
  return value & firstbytes[id.size()];
}

[[gnu::always_inline]] inline const keyword* findkeyword(std::string_view id, bool eightreadable = false) {
  if (id.size() > longestkeyword) return nullptr;
  const uint8_t slot = keywordindex.index[static_cast<unsigned char>(id[0]) & 63][id.size()];
  if (slot == 0) return nullptr;
  const bucket& b = keywordindex.buckets[slot];
  const uint64_t word = loadword(id, eightreadable);
  if (word == b.words[0]) return &keywords[b.which[0]];
  if (word == b.words[1] && b.which[1] >= 0) return &keywords[b.which[1]];
  return nullptr;
}

// ---- scanner state -----------------------------------------------------

constexpr int32_t discarded = -1;  // text was consumed but gives no token

struct scanstate {
  const char* pos = nullptr;
  const char* end = nullptr;
  // No "*/" exists at or after this point (found out by a failed search),
  // so later unclosed "/*" are known at once and scanning stays linear.
  const char* nocommentend = nullptr;
  // Every double quote before this point opens no literal (see quote()).
  const char* nostringbefore = nullptr;
  // Where the whitespace that ends the source begins (end when the last
  // character is no whitespace): from anywhere before it, the whitespace
  // ahead ends at a character that begins a token.
  const char* spacetail = nullptr;
  // Where yylex next stops to tell sourcepassed: the next step of the source,
  // or spacetail, where the input ends, whichever comes first. One compare
  // per token serves both.
  const char* checkpoint = nullptr;
  // Rewritten token texts, in the two buffers in turn, reused so that no
  // token allocates: a text rewritten stays as it is while the next one is
  // written (see yylex in scanner.hpp).
  std::string rewrites[2];
  int next = 0;  // the buffer the next rewrite goes into
  std::string quoted;   // a literal with its double quotes turned into apostrophes
  const char* begin = nullptr;
  // The porting checks watch every token (base/warnings.hpp).
  bool checking = false;
};
scanstate in;

// The start of a line, found when a message first needed a column on it: no
// line break lies in [linestart, knownto).
struct linecache {
  const char* linestart = nullptr;
  const char* knownto = nullptr;
};
linecache lines;

// The next place yylex stops at, from p on.
const char* checkpointafter(const char* p) {
  if (sourcepassed == nullptr || static_cast<std::size_t>(in.spacetail - p) <= scanstep) return in.spacetail;
  return p + scanstep;
}

// The buffer for the text about to be rewritten.
std::string& rewrite() { return in.rewrites[in.next]; }

// The text just rewritten; the next rewrite goes into the other buffer.
std::string_view rewrote() {
  const std::string_view text = in.rewrites[in.next];
  in.next ^= 1;
  return text;
}

[[noreturn]] void toolarge(const char* start) {
  in.pos = start;  // the message points to where the token begins
  yyleng = 0;
  say(msg::tokentoolarge);
  endrun(2);
}

// Takes [start, stop) as the lexeme of a token about to be returned: only
// returned tokens are bound by the length limit, skipped text is not.
std::string_view accept(const char* start, const char* stop) {
  const auto length = static_cast<std::size_t>(stop - start);
  if (length >= YYLMAX) toolarge(start);
  yyleng = length;
  in.pos = stop;
  return {start, length};
}

int32_t token(const char* start, const char* stop, int32_t code) {
  yytext = accept(start, stop);
  return code;
}

// A token whose text is a fixed rewrite of its lexeme ("&&" -> "and", ...).
int32_t rewritten(const char* start, std::size_t length, int32_t code, std::string_view text) {
  accept(start, start + length);
  yytext = text;
  return code;
}

int32_t skip(const char* stop) {
  in.pos = stop;
  return discarded;
}

const char* tailrun(const char* begin, const char* end, uint8_t kind) {
  while (end > begin && is(end[-1], kind)) --end;
  return end;
}

// Whitespace inside a lexeme, whose newlines the lexeme's rule counts.
const char* skipspace(const char* p) {
  int32_t newlines = 0;
  return runs::blank(p, in.end, newlines);
}

const char* skipname(const char* p) { return runs::name(p, in.end); }

const char* skipdigits(const char* p) {
  while (p < in.end && is(*p, DIGIT)) ++p;
  return p;
}

bool startswith(const char* p, char first, char second) {
  return in.end - p >= 2 && p[0] == first && p[1] == second;
}

// ---- one helper per family of tokens ------------------------------------

// The helpers of rare tokens are kept out of yylex, so that its frame stays
// small for the common ones: a name, a number, an operator.

// A name, whitespace and "++" or "--" become an assignment.
[[gnu::noinline]] int32_t increment(const char* p, const char* nameend, const char* stop) {
  const std::string_view lexeme = accept(p, stop);
  slashencount({nameend, static_cast<std::size_t>(stop - nameend)});  // a name holds no line break
  fixident(lexeme, rewrite());
  yytext = rewrote();
  return IDENTIFIER;
}

// "else", or "else", whitespace and "if" as one ELSEIF.
[[gnu::noinline]] int32_t elseword(const char* p, const char* nameend) {
  const char* after = skipspace(nameend);
  if (after > nameend && startswith(after, 'i', 'f')) {
    yytext = accept(p, after + 2);
    slashencount(yytext);
    return ELSEIF;
  }
  return token(p, nameend, ELSE);
}

// A name, maybe a keyword, maybe followed by whitespace and "++" or "--"
// (the longer match wins over any keyword).
[[gnu::always_inline]] inline int32_t word(const char* p) {
  const char* nameend = skipname(p + 1);
  // Only whitespace or a sign after the name can begin an increment, and
  // after one blank most often another token begins.
  if (nameend < in.end && is(*nameend, AFTERNAME)) {
    const char* after = nameend;
    if (is(*after, SPACE) && ++after < in.end && is(*after, SPACE)) after = skipspace(after);
    if (in.end - after >= 2 && (*after == '+' || *after == '-') && after[1] == *after)
      return increment(p, nameend, after + 2);
  }
  const keyword* k = findkeyword(std::string_view(p, static_cast<std::size_t>(nameend - p)), in.end - p >= 8);
  if (k == nullptr) return token(p, nameend, IDENTIFIER);
  if (k->code == ELSE) return elseword(p, nameend);
  if (k->code == VARTYPE) data = k->type;
  return token(p, nameend, k->code);
}

// "0" alone (so 007 is three numbers), or [1-9][0-9]*.
int32_t number(const char* p) {
  return token(p, *p == '0' ? p + 1 : skipdigits(p + 1), NUMBER);
}

// A minus sign directly before [1-9] belongs to the number.
int32_t minus(const char* p) {
  if (in.end - p >= 2 && p[1] >= '1' && p[1] <= '9') return token(p, skipdigits(p + 2), NUMBER);
  return token(p, p + 1, MINUS);
}

// "(", ")" and ";" with only whitespace between are one SEMICOLON (so "f();"
// loses its empty parentheses); otherwise "(" alone.
int32_t paren(const char* p) {
  const char* close = skipspace(p + 1);
  if (close < in.end && *close == ')') {
    const char* semicolon = skipspace(close + 1);
    if (semicolon < in.end && *semicolon == ';') {
      yytext = accept(p, semicolon + 1);
      slashencount(yytext);
      return SEMICOLON;
    }
  }
  return token(p, p + 1, OPAREN);
}

// A line comment or a "#" line: to the end of the line, the newline
// included, or to the end of the input.
[[gnu::noinline]] int32_t linecomment(const char* p) {
  const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(in.end - p));
  if (newline == nullptr) return skip(in.end);
  ++linecount;
  return skip(static_cast<const char*>(newline) + 1);
}

const char* findcommentend(const char* from) {
  if (from >= in.nocommentend) return nullptr;
  for (const char* p = from; p < in.end;) {
    const void* star = std::memchr(p, '*', static_cast<std::size_t>(in.end - p));
    if (star == nullptr) break;
    p = static_cast<const char*>(star) + 1;
    if (p < in.end && *p == '/') return p - 1;
  }
  in.nocommentend = from;
  return nullptr;
}

// "/" alone, a line comment, or "/*" to the first "*/" (across lines); a "/*"
// with no "*/" after it is a "/" and then a "*".
[[gnu::noinline]] int32_t slash(const char* p) {
  if (in.end - p >= 2) {
    if (p[1] == '/') return linecomment(p);
    if (p[1] == '*') {
      if (const char* close = findcommentend(p + 2)) {
        slashencount({p, static_cast<std::size_t>(close + 2 - p)});
        return skip(close + 2);
      }
    }
  }
  return token(p, p + 1, DIVIDE);
}

// A string literal: a double quote, plain characters or backslash pairs (the
// second character not a newline), a double quote; else a lone QUOTE.
[[gnu::noinline]] int32_t quote(const char* p) {
  // A literal that failed at e passed every double quote before e as the
  // second half of a backslash pair, and a literal opened at such a quote
  // would walk the same path to the same failure.
  if (p < in.nostringbefore) return token(p, p + 1, QUOTE);
  const char* e = p + 1;
  for (;;) {
    while (e < in.end && !is(*e, STRINGSTOP)) ++e;
    if (e == in.end || *e == '\n') break;
    if (*e == '"') {
      const std::string_view lexeme = accept(p, e + 1);
      in.quoted.assign(lexeme);
      in.quoted.front() = in.quoted.back() = '\'';
      fixstring(in.quoted, rewrite());
      yytext = rewrote();
      return STRING;
    }
    if (e + 1 == in.end || e[1] == '\n') break;
    e += 2;
  }
  in.nostringbefore = e;
  return token(p, p + 1, QUOTE);
}

// Every character stands for its kind: whitespace for ' ', letters for 'a',
// digits for '0', the rest for itself, so that one switch on the table picks
// the helper with one jump.
constexpr auto leads = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto kind = classes[static_cast<unsigned char>(c)];
    table[c] = static_cast<char>(kind & SPACE ? ' ' : kind & LETTER ? 'a' : kind & DIGIT ? '0' : c);
  }
  return table;
}();

char lead(char c) { return leads[static_cast<unsigned char>(c)]; }

// Whitespace between tokens, counting the newlines; from before the
// source's trailing whitespace, it ends at a character that begins a token,
// whose kind is handed on for the dispatch. Most tokens follow the last one
// directly or after one blank; a longer run (a line break and its
// indentation) is found sixteen bytes at a time (scanner/runs.hpp).
const char* whitespace(const char* p, char& kind) {
  kind = lead(*p);
  if (kind != ' ') return p;
  if (*p == ' ') {
    kind = lead(*++p);
    if (kind != ' ') return p;
  }
  int32_t newlines = 0;
  p = runs::blank(p, in.end, newlines);
  linecount += newlines;
  kind = lead(*p);
  return p;
}

// The whitespace that ends the source, which leaves no token.
const char* trailingspace(const char* p) {
  linecount += static_cast<int32_t>(std::count(p, in.end, '\n'));
  return in.end;
}

// A character no token can use: report it and drop it.
[[gnu::noinline]] int32_t stray(const char* p) {
  const int value = static_cast<signed char>(*p);
  const char text[2] = {value == 0 ? '\0' : *p, '\0'};
  // The message names the character's own place, not the last token's.
  const message<int32_t, const char*, int> stray = msg::straycharacter;
  printat(placeat(p, p + 1, linecount), nullptr, stray.id(), {linecount, text, value});
  if (in.checking) checkstray(p);
  return skip(p + 1);
}

// "!" directly followed by a name becomes a test of the name; "!=" is "<>".
[[gnu::noinline]] int32_t bang(const char* p) {
  if (in.end - p >= 2) {
    if (p[1] == '=') return rewritten(p, 2, NOTEQUAL, "<>");
    if (is(p[1], LETTER)) {
      nottest(accept(p, skipname(p + 2)), rewrite());
      yytext = rewrote();
      return NOT;
    }
  }
  return stray(p);
}

// An operator that may take a second character ("<" and "<=", ...).
int32_t pair(const char* p, char second, int32_t twocode, int32_t onecode) {
  if (in.end - p >= 2 && p[1] == second) return token(p, p + 2, twocode);
  return token(p, p + 1, onecode);
}

int32_t doubled(const char* p, int32_t code, std::string_view text) {
  if (in.end - p >= 2 && p[1] == p[0]) return rewritten(p, 2, code, text);
  return stray(p);
}

int32_t equals(const char* p) {
  if (in.end - p >= 2 && p[1] == '=') return rewritten(p, 2, EQUALS, "=");
  return rewritten(p, 1, ASSIGN, ":=");
}

// Every token but a name. The kind is never whitespace or a letter: yylex
// has taken those first (a name there saves 2-5 % of the instructions: see
// bench/DEVICES.md).
[[gnu::noinline]] int32_t scanone(const char* p, char kind) {
  switch (kind) {
    case '0': return number(p);
    case '[': return rewritten(p, 1, OBRACKET, "(");
    case ']': return rewritten(p, 1, CBRACKET, ")");
    case '+': return token(p, p + 1, PLUS);
    case '-': return minus(p);
    case '*': return token(p, p + 1, MULTIPLY);
    case '/': return slash(p);
    case '(': return paren(p);
    case ')': return token(p, p + 1, CPAREN);
    case ';': return token(p, p + 1, SEMICOLON);
    case '{': return token(p, p + 1, OBRACE);
    case '}': return token(p, p + 1, CBRACE);
    case ',': return token(p, p + 1, COMMA);
    case '<': return pair(p, '=', LESSEQUAL, LESSTHAN);
    case '>': return pair(p, '=', GREATEREQUAL, GREATERTHAN);
    case '&': return doubled(p, AND, "and");
    case '|': return doubled(p, OR, "or");
    case '!': return bang(p);
    case '=': return equals(p);
    case '"': return quote(p);
    case '#':
      if (in.checking) checkdirective(p, in.end);
      return linecomment(p);
    default: return stray(p);
  }
}

[[gnu::noinline]] int32_t endofinput() {
  yywrap();
  yytext = {};
  yyleng = 0;
  return ENDOFINPUT;
}

}  // namespace

void (*sourcepassed)(const char* reached) = nullptr;

// The place of the token produced last, for a message said without one: on
// the line the scanner has reached, with its columns when the token lies on
// that line.
sourceplace lasttokenplace() {
  if (in.pos == nullptr || in.begin == nullptr) return {linecount, 0, 0};
  const char* start = in.pos - yyleng;
  if (std::memchr(start, '\n', yyleng) != nullptr) return {linecount, 0, 0};
  return placeat(start, in.pos, linecount);
}

void scanbegin(std::string_view source) {
  in.begin = source.data();
  lines = {in.begin, in.begin};
  in.checking = warnings.checking() && source.data() != nullptr;
  placenow = lasttokenplace;
  in.pos = source.data();
  in.end = source.data() + source.size();
  in.nocommentend = in.end;
  in.nostringbefore = in.pos;
  in.spacetail = tailrun(in.pos, in.end, SPACE);
  in.checkpoint = checkpointafter(in.pos);
  yytext = {};
  yyleng = 0;
  linecount = 1;
  tokenline = 1;
  data = 0;
  if (in.checking) checkbegin();  // once the source is in place
  noteerror = in.checking ? noteonerror : nullptr;
}

namespace {

// One lexeme from the place reached: its token, or discarded.
[[gnu::always_inline]] inline int32_t scannext() {
  if (in.pos >= in.checkpoint) {
    if (in.pos >= in.spacetail) {
      in.pos = trailingspace(in.pos);
      return endofinput();
    }
    sourcepassed(in.pos);
    in.checkpoint = checkpointafter(in.pos);
  }
  char kind;
  const char* p = whitespace(in.pos, kind);
  tokenline = linecount;
  // A name is the commonest token: it is scanned here, the rest a call away.
  const int32_t code = kind == 'a' ? word(p) : scanone(p, kind);
  if (code != discarded && in.checking) checktoken(code, in.pos - yyleng, in.pos);
  return code;
}

// Past text that gives no token (a comment, a stray character), lexeme
// after lexeme. Apart from yylex, which holds no loop: the constants of the
// runs' loops are loaded where a run is, not on every call (1-3 % of the
// instructions: see bench/DEVICES.md).
[[gnu::noinline]] int32_t scanpastdiscarded() {
  for (;;) {
    const int32_t code = scannext();
    if (code != discarded) return code;
  }
}

}  // namespace

int32_t yylex() {
  const int32_t code = scannext();
  return code != discarded ? code : scanpastdiscarded();
}

int yywrap() { return 1; }

int32_t columnat(const char* p) {
  if (p >= lines.knownto) {
    const std::string_view passed(lines.knownto, static_cast<std::size_t>(p - lines.knownto));
    if (const auto newline = passed.rfind('\n'); newline != std::string_view::npos) {
      lines.linestart = lines.knownto + newline + 1;
    }
    lines.knownto = p;
  } else if (p < lines.linestart) {
    const std::string_view before(in.begin, static_cast<std::size_t>(p - in.begin));
    const auto newline = before.rfind('\n');
    lines.linestart = newline == std::string_view::npos ? in.begin : in.begin + newline + 1;
    lines.knownto = p;
  }
  return static_cast<int32_t>(p - lines.linestart + 1);
}

sourceplace placeat(const char* from, const char* to, int32_t line) {
  const int32_t column = columnat(from);
  const bool oneline = std::memchr(from, '\n', static_cast<std::size_t>(to - from)) == nullptr;
  return {line, column, oneline && to > from ? column + static_cast<int32_t>(to - from) : 0};
}

std::string_view scannedsource() { return {in.begin, static_cast<std::size_t>(in.end - in.begin)}; }

void slashencount(std::string_view text) {
  linecount += static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
}

int32_t keywordcode(std::string_view word) {
  const keyword* found = word.empty() ? nullptr : findkeyword(word);
  return found != nullptr ? found->code : 0;
}

}  // namespace brelt
