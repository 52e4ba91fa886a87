// Fuzz target: the scanner alone, every token of the fuzzer's bytes, compared
// with a plain reference scanner written here from the language's rules. The
// real scanner keeps look-ahead caches and a keyword index to stay linear on
// any input; the reference does everything the slow, obvious way, so any
// difference in a token's code, its text, the line reached, the stray-character
// reports or the token-limit stop is a fault of one of them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "translation/translate.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"
#include "testing.hpp"

namespace {

using brelt::testing::memstream;

using namespace brelt;

// The text compared is the translated one, not the source lexeme, so a scanner that reads the
// right characters but rewrites them wrongly still shows up as a difference.
struct scanned {
  int32_t code;
  std::string text;
  int32_t line;  // the line reached once the token is taken
  bool operator==(const scanned&) const = default;
};

struct scanresult {
  std::vector<scanned> tokens;
  std::string strays;  // the stray-character reports
  int status = 0;      // 2 when a token was too long
  bool operator==(const scanresult&) const = default;
};

// ---- the reference scanner -----------------------------------------------

namespace reference {

// Vertical tab and form feed are not in the set, so they end up as stray characters.
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct keyword {
  const char* word;
  int32_t code;
};
// The match is exact in case: "Int" is a type, while "INT" is found nowhere here and becomes an
// identifier.
const keyword keywords[] = {
    {"bool", VARTYPE},   {"Bool", VARTYPE},    {"boolean", VARTYPE}, {"Boolean", VARTYPE},
    {"char", VARTYPE},   {"Char", VARTYPE},    {"string", VARTYPE},  {"String", VARTYPE},
    {"byte", VARTYPE},   {"Byte", VARTYPE},    {"short", VARTYPE},   {"Short", VARTYPE},
    {"int", VARTYPE},    {"Int", VARTYPE},     {"integer", VARTYPE}, {"Integer", VARTYPE},
    {"word", VARTYPE},   {"Word", VARTYPE},    {"long", VARTYPE},    {"Long", VARTYPE},
    {"longint", VARTYPE}, {"longInt", VARTYPE}, {"Longint", VARTYPE}, {"LongInt", VARTYPE},
    {"void", VARTYPE},   {"Void", VARTYPE},    {"elseif", ELSEIF},   {"else", ELSE},
    {"if", IF},          {"for", FOR},         {"while", WHILE},     {"do", DO},
    {"return", RETURN},
};

struct scanner {
  std::string_view in;
  std::size_t pos = 0;
  scanresult result;

  std::size_t counted = 0;  // the newlines before this point are in lines
  int32_t lines = 1;

  bool at(std::size_t i, char c) const { return i < in.size() && in[i] == c; }
  // The line reached at upto; every caller asks for a point no earlier than the last.
  int32_t line(std::size_t upto) {
    lines += static_cast<int32_t>(std::count(in.begin() + counted, in.begin() + upto, '\n'));
    counted = upto;
    return lines;
  }
  std::size_t skipspace(std::size_t i) const {
    while (i < in.size() && space(in[i])) ++i;
    return i;
  }
  // Takes in[pos, end) as a token; false when the lexeme is over the limit.
  bool take(int32_t code, std::size_t end, std::string text) {
    // The limit applies to the lexeme in the source, not to the translated text: 8191 characters
    // pass and 8192 stop the scan. The tokens and stray reports gathered so far stay in the
    // result.
    if (end - pos >= 8192) {
      result.status = 2;
      return false;
    }
    pos = end;
    // The line is asked for at the token's end, so newlines inside the lexeme, as in "a", newline,
    // "++", already count for it.
    result.tokens.push_back({code, std::move(text), line(end)});
    return true;
  }
  bool same(int32_t code, std::size_t end) { return take(code, end, std::string(in.substr(pos, end - pos))); }
  void stray() {
    const char c = in[pos];
    char report[80];
    // The cast to signed char makes bytes from 128 up print as negative numbers whatever the
    // platform's char is: 0xFF gives -1. A NUL byte prints as empty brackets. The longest report
    // stays well under 80 characters, so the returned length is what was written.
    const int length = std::snprintf(report, sizeof report, "!!! line [%d]: string:[%s] index 0:[%d]\n",
                                     line(pos), c == '\0' ? "" : std::string(1, c).c_str(),
                                     static_cast<int>(static_cast<signed char>(c)));
    result.strays.append(report, static_cast<std::size_t>(length));
    ++pos;
  }
  void toendofline() {
    const std::size_t newline = in.find('\n', pos);
    // The skipped newline is not counted here; the next call of line() finds it, since counted
    // stays behind pos.
    pos = newline == std::string_view::npos ? in.size() : newline + 1;
  }

  // The test for ++ and -- comes before the keyword search, so "if++" is an assignment to a name
  // and not an IF. White space, even newlines, may stand before the operator and is kept in the
  // target: "a ++" becomes "a  := a  + 1".
  bool name() {
    std::size_t end = pos + 1;
    while (end < in.size() && (letter(in[end]) || digit(in[end]))) ++end;
    const std::size_t after = skipspace(end);
    if ((at(after, '+') && at(after + 1, '+')) || (at(after, '-') && at(after + 1, '-'))) {
      const std::string target(in.substr(pos, after - pos));
      return take(IDENTIFIER, after + 2, target + " := " + target + (in[after] == '+' ? " + 1" : " - 1"));
    }
    const std::string_view word = in.substr(pos, end - pos);
    // At least one white space is needed between the words, and what follows the f is not looked
    // at: "else iffy" gives ELSEIF and then the identifier "fy".
    if (word == "else" && after > end && at(after, 'i') && at(after + 1, 'f')) return same(ELSEIF, after + 2);
    for (const keyword& k : keywords)
      if (word == k.word) return same(k.code, end);
    return same(IDENTIFIER, end);
  }
  // The outer loop looks for the closing quote, stepping over backslash pairs so that an escaped
  // quote does not end the string. Only then is the text converted, from the start: "a\tb" becomes
  // 'a'+chr(9)+'b'.
  bool literal() {
    std::size_t i = pos + 1;
    while (i < in.size() && in[i] != '\n') {
      if (in[i] == '"') {
        std::string text = "'";
        for (std::size_t j = pos + 1; j < i; ++j) {
          if (in[j] != '\\') {
            text += in[j];
            continue;
          }
          // The backslash's partner; the closing quote stands in as an apostrophe.
          const char next = j + 1 < i ? in[j + 1] : '\'';
          if (next == '\'') text += "''";
          else if (next == '"') text += '"';
          else if (next == 't') text += "'+chr(9)+'";
          else if (next == 'n') text += "'+chr(13)+chr(10)+'";
          else if (next == '\\') text += "\\\\";
          else {
            // An unknown escape keeps its backslash, and the loop then takes the next character as
            // an ordinary one, so \q stays \q.
            text += '\\';
            continue;
          }
          if (j + 1 == i) return take(STRING, i + 1, text);  // the closing apostrophe went into the pair
          ++j;
        }
        return take(STRING, i + 1, text + "'");
      }
      if (in[i] == '\\') {
        // A backslash can't pair with a newline or the end of input, so the string counts as
        // unclosed.
        if (i + 1 >= in.size() || in[i + 1] == '\n') break;
        ++i;
      }
      ++i;
    }
    // Without a closing quote on the line, only the opening quote is taken and the characters
    // after it are scanned afresh as ordinary source.
    return same(QUOTE, pos + 1);
  }
  bool slash() {
    if (at(pos + 1, '/')) {
      toendofline();
      return true;
    }
    if (at(pos + 1, '*')) {
      const std::size_t close = in.find("*/", pos + 2);
      if (close != std::string_view::npos) {
        pos = close + 2;
        return true;
      }
    }
    return same(DIVIDE, pos + 1);
  }
  // An empty pair of parentheses and the semicolon after it make one SEMICOLON with the whole
  // lexeme as text, so "f();" is two tokens. If either part is missing, only the opening
  // parenthesis is taken.
  bool paren() {
    const std::size_t close = skipspace(pos + 1);
    if (at(close, ')')) {
      const std::size_t semicolon = skipspace(close + 1);
      if (at(semicolon, ';')) return same(SEMICOLON, semicolon + 1);
    }
    return same(OPAREN, pos + 1);
  }
  bool two(char second, int32_t twocode, const char* twotext, int32_t onecode, const char* onetext) {
    if (at(pos + 1, second)) return take(twocode, pos + 2, twotext);
    // A null onetext marks a character that means nothing alone, such as a single &. It is
    // reported and scanning goes on, hence true.
    if (onetext == nullptr) {
      stray();
      return true;
    }
    return take(onecode, pos + 1, onetext);
  }
  bool bang() {
    if (at(pos + 1, '=')) return take(NOTEQUAL, pos + 2, "<>");
    // The name must follow directly: "!x" gives NOT with the text "x = 0", while "! x" and "!1"
    // leave the mark as a stray.
    if (pos + 1 < in.size() && letter(in[pos + 1])) {
      std::size_t end = pos + 2;
      while (end < in.size() && (letter(in[end]) || digit(in[end]))) ++end;
      return take(NOT, end, std::string(in.substr(pos + 1, end - pos - 1)) + " = 0");  // no symbols known
    }
    stray();
    return true;
  }
  bool number() {
    std::size_t end = pos + 1;
    // A leading zero is a number by itself, so "012" gives "0" and then "12".
    if (in[pos] != '0')
      while (end < in.size() && digit(in[end])) ++end;
    return same(NUMBER, end);
  }
  bool minus() {
    // The sign joins a number that starts with 1 to 9 whatever came before it: "a-5" is an
    // identifier and the number "-5", with no MINUS between. "-0" is a MINUS and a "0".
    if (pos + 1 < in.size() && in[pos + 1] >= '1' && in[pos + 1] <= '9') {
      std::size_t end = pos + 2;
      while (end < in.size() && digit(in[end])) ++end;
      return same(NUMBER, end);
    }
    return same(MINUS, pos + 1);
  }

  // One step: a token, a skipped lexeme or a stray; false on a fatal stop.
  bool step() {
    // The caller must ensure pos is inside the input. Each path that returns true has moved pos
    // forward, which is what ends the loop in scan().
    const char c = in[pos];
    if (space(c)) {
      pos = skipspace(pos);
      return true;
    }
    if (letter(c)) return name();
    if (digit(c)) return number();
    switch (c) {
      case '[': return take(OBRACKET, pos + 1, "(");
      case ']': return take(CBRACKET, pos + 1, ")");
      case '+': return same(PLUS, pos + 1);
      case '-': return minus();
      case '*': return same(MULTIPLY, pos + 1);
      case '/': return slash();
      case '(': return paren();
      case ')': return same(CPAREN, pos + 1);
      case ';': return same(SEMICOLON, pos + 1);
      case '{': return same(OBRACE, pos + 1);
      case '}': return same(CBRACE, pos + 1);
      case ',': return same(COMMA, pos + 1);
      case '<': return two('=', LESSEQUAL, "<=", LESSTHAN, "<");
      case '>': return two('=', GREATEREQUAL, ">=", GREATERTHAN, ">");
      case '&': return two('&', AND, "and", 0, nullptr);
      case '|': return two('|', OR, "or", 0, nullptr);
      case '=': return two('=', EQUALS, "=", ASSIGN, ":=");
      case '!': return bang();
      case '"': return literal();
      case '#': toendofline(); return true;
      default: stray(); return true;
    }
  }
};

scanresult scan(std::string_view source) {
  scanner s;
  s.in = source;
  while (s.pos < source.size() && s.step()) {
  }
  return s.result;
}

}  // namespace reference

// ---- the real scanner ----------------------------------------------------

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Both message streams go into one buffer, which must outlive their use: they are set back to
// stdout and stderr before reports is destroyed on return.
scanresult scanreal(std::string_view source) {
  memstream reports;
  msgout = reports.get();
  errout = reports.get();
  resetstate();
  maxwarnings = 0;  // the reference says every warning: no bound on them
  scanbegin(source);
  scanresult result;
  try {
    for (int32_t code; (code = yylex()) != ENDOFINPUT;) {
      check(yyleng >= 1 && yyleng < YYLMAX, "a token's lexeme has 1 to 8191 characters");
      result.tokens.push_back({code, std::string(yytext), linecount});
    }
    check(yytext.empty(), "no text after end of input");
    check(yylex() == ENDOFINPUT && yylex() == ENDOFINPUT, "end of input, again and again");
    // The token comparison says nothing about newlines after the last token; this covers them,
    // along with those in skipped comments and white space.
    check(linecount == 1 + std::count(source.begin(), source.end(), '\n'), "every newline counted once");
  } catch (const fatalexit& exit) {
    check(exit.status == 2, "the scanner's fatal exits end with status 2");
    // The tokens taken before the stop remain in result, as they do in the reference, so the two
    // are still compared up to that point.
    result.status = 2;
  }
  result.strays = reports.text();
  msgout = stdout;
  errout = stderr;
  if (result.status == 2) {
    const std::string limit = "token too large, exceeds YYLMAX\n";
    check(result.strays.ends_with(limit), "the token limit says so");
    // The reference records the limit only as a status, so the message is cut off before the stray
    // reports are compared. The check above ensures there is enough text to cut.
    result.strays.resize(result.strays.size() - limit.size());
  }
  return result;
}

// Only the first differing token is printed, since one wrong token usually shifts those after it.
// When one list is merely longer, the counts in the first line are what shows it.
void report(const scanresult& real, const scanresult& ref) {
  std::fprintf(stderr, "status %d, reference %d; %zu tokens, reference %zu\n", real.status, ref.status,
               real.tokens.size(), ref.tokens.size());
  const std::size_t n = std::min(real.tokens.size(), ref.tokens.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (real.tokens[i] == ref.tokens[i]) continue;
    const scanned& a = real.tokens[i];
    const scanned& b = ref.tokens[i];
    std::fprintf(stderr, "token %zu: %s [%.80s] line %d, reference %s [%.80s] line %d\n", i,
                 tokenname(a.code), a.text.c_str(), a.line, tokenname(b.code), b.text.c_str(), b.line);
    return;
  }
  if (real.strays != ref.strays)
    std::fprintf(stderr, "stray reports differ:\n%.500s\nreference:\n%.500s\n", real.strays.c_str(),
                 ref.strays.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(bytes), size);
  const scanresult real = scanreal(source);
  const scanresult ref = reference::scan(source);
  // The details must be printed first, because the failing check aborts the process.
  if (!(real == ref)) report(real, ref);
  check(real == ref, "the scanner agrees with the reference scanner");
  return 0;
}
