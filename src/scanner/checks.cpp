// The porting checks on the token stream. They see every token in source
// order (the parser's push-backs do not show here), with a little structure
// of their own: the depth of braces and parentheses, the statement being
// read and the control header it may be in, the loops that count from 0.
// Nothing here changes a token or what the parser does.
#include "scanner/checks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/messages.hpp"
#include "base/options.hpp"
#include "base/warnings.hpp"
#include "model/lookup.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

namespace {

// A stray character stands among the tokens as the negative of its value.
constexpr int32_t straycode(char c) { return -static_cast<int32_t>(static_cast<unsigned char>(c)) - 1; }

struct seen {
  int32_t code = ENDOFINPUT;
  const char* start = nullptr;
  const char* stop = nullptr;
  int32_t line = 0;
  std::string_view text() const { return {start, static_cast<std::size_t>(stop - start)}; }
};

// What a statement is, by its first token.
enum class statementkind { none, expression, declaration, other };

// A control header: the parentheses after if, while or for.
struct header {
  int32_t keyword;
  int32_t depth;   // the parenthesis depth outside it
  int clause = 0;  // for: 0 the start, 1 the condition, 2 the step
  const char* innerparen = nullptr;  // the first parenthesis opened inside it
};

// An assignment or increment whose fix waits for the end of its statement.
struct pending {
  bool active = false;
  seen op;                 // the operator (or the increment's lexeme)
  std::string_view left;   // compound: the target
  int32_t line = 0;
};

// A for loop whose counter starts at 0, and where its body ends.
struct zeroloop {
  std::string name;
  int32_t line;
  int32_t bracedepth;        // outside the body
  bool bodystarted = false;  // its header is closed
  bool braced = false;
  bool warned = false;
};

struct checkstate {
  // The last tokens in a ring, the newest at ring[newest]: recent(0) is
  // the token just produced, recent(1) the one before.
  std::array<seen, 8> ring{};
  std::size_t newest = 0;
  int32_t braces = 0;
  int32_t parens = 0;
  int32_t brackets = 0;
  int32_t headerwanted = 0;  // the keyword whose header comes next
  std::vector<header> headers;
  bool atstart = true;       // the next token begins a statement
  statementkind kind = statementkind::none;
  const char* statementstart = nullptr;
  int32_t basedepth = 0;     // parentheses and brackets around the statement
  int assignments = 0;       // at the statement's own depth
  int increments = 0;
  pending compound;
  pending increment;
  std::vector<zeroloop> loops;
  std::unordered_map<std::string, std::string> defines;  // name: its value when a single word
  // A name can be a defined one only when its first character and its
  // length are those of one: most names are ruled out by two loads.
  std::array<bool, 256> definedfirst{};
  uint64_t definedlengths = 0;
  // The library functions (by their index in library) that the source
  // defines itself.
  uint64_t ownfunctions = 0;
  std::string_view lastfunction;                         // the one whose header was read last
  const char* closingapostrophe = nullptr;  // of a character literal already reported
  std::string fixtext;
  std::string scratch;
  const char* begin = nullptr;  // the source being scanned
  const char* end = nullptr;
  int32_t lastline = 0;         // the line of the token before
  uint32_t renamesbefore = 0;   // renamecount when the function's header began
  bool noted = false;  // the first error of the run has had its note
};
// Made by the first run that checks, so that a default run has nothing of
// it to set up when the program starts.
checkstate* check = nullptr;

constexpr std::size_t remembered = 8;
seen& recent(std::size_t back) { return check->ring[(check->newest - back) % remembered]; }

// ---- small helpers ---------------------------------------------------------

bool isname(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isdigit(char c) { return c >= '0' && c <= '9'; }

const char* sourceend() { return check->end; }

// The next character from p on that is not a blank or tab (0 at the end).
char nextsolid(const char* p) {
  const char* end = sourceend();
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  return p < end ? *p : '\0';
}

std::string_view trimmed(const char* from, const char* to) {
  while (from < to && (*from == ' ' || *from == '\t' || *from == '\r' || *from == '\n')) ++from;
  while (to > from && (to[-1] == ' ' || to[-1] == '\t' || to[-1] == '\r' || to[-1] == '\n')) --to;
  return {from, static_cast<std::size_t>(to - from)};
}

sourceplace placeof(const seen& t) { return placeat(t.start, t.stop, t.line); }

// to becomes the parts one after the other.
void join(std::string& to, std::initializer_list<std::string_view> parts) {
  to.clear();
  for (const std::string_view part : parts) to.append(part.data(), part.size());
}

// A fix replacing [from, to), both on line, with text.
sourcefix fixon(int32_t line, const char* from, const char* to, std::string_view text) {
  const int32_t column = columnat(from);
  return {{line, column, line, column + static_cast<int32_t>(to - from)}, text};
}

int32_t prevcode() { return recent(1).code; }

// A token after which an operand has ended.
bool endsoperand(int32_t code) {
  return code == IDENTIFIER || code == NUMBER || code == STRING || code == CBRACKET || code == CPAREN ||
         code == NOT;
}

bool inheader() { return !check->headers.empty() && check->parens > check->headers.back().depth; }

// An if, else if or while condition, or a for loop's middle clause.
bool incondition() {
  if (!inheader()) return false;
  const header& h = check->headers.back();
  return h.keyword != FOR || h.clause == 1;
}

// Inside the statement's own parentheses or brackets.
bool nested() { return check->parens + check->brackets > check->basedepth; }

// ---- the checks said at once -------------------------------------------------

// A check's warning: its format's arguments are checked when compiled.
template <class... Args>
void warn(message<int32_t, int32_t, std::type_identity_t<Args>...> m, const sourceplace& place, const sourcefix* fix,
          const Args&... args) {
  sayat<Args...>(place, fix, m, args...);
}

// The C words a function body may hold that the language does not have.
struct cword {
  std::string_view word;
  msg code;
  std::string_view advice;
};
constexpr cword cwords[] = {
    {"break", msg::breakstatement, "end the loop by its condition (a flag)"},
    {"continue", msg::continuestatement, "put the rest of the loop body in an if"},
    {"goto", msg::gotostatement, "use a loop or an if"},
    {"switch", msg::switchstatement, "write if / else if"},
    {"sizeof", msg::sizeofoperator, "write the size as a number"},
    {"struct", msg::structtype, "the language has no structures: use one array per field"},
    {"union", msg::structtype, "the language has no unions: use a variable per member"},
    {"enum", msg::structtype, "the language has no enums: use numbers"},
    {"typedef", msg::typedefname, "write the type itself"},
    {"const", msg::qualifier, "leave it out"},
    {"static", msg::qualifier, "leave it out (a variable that keeps its value is a global)"},
    {"extern", msg::qualifier, "leave it out"},
    {"volatile", msg::qualifier, "leave it out"},
    {"register", msg::qualifier, "leave it out"},
    {"auto", msg::qualifier, "leave it out"},
    {"inline", msg::qualifier, "leave it out"},
    {"unsigned", msg::unsignedtype, "write byte or word (unsigned 8 or 16 bits), or longint"},
    {"signed", msg::unsignedtype, "leave it out"},
    {"float", msg::floatingtype, "the language has integers only"},
    {"double", msg::floatingtype, "the language has integers only"},
};

// Called for the few names whose first character and length are a word's
// (wordkind below).
const cword* findcword(std::string_view name) {
  for (const cword& w : cwords)
    if (w.word == name) return &w;
  return nullptr;
}

// The functions of the C library a small program calls, with their header.
struct libraryname {
  std::string_view name;
  std::string_view header;
};
constexpr libraryname library[] = {
    {"printf", "stdio.h"},   {"scanf", "stdio.h"},    {"puts", "stdio.h"},     {"putchar", "stdio.h"},
    {"getchar", "stdio.h"},  {"gets", "stdio.h"},     {"fgets", "stdio.h"},    {"fprintf", "stdio.h"},
    {"sprintf", "stdio.h"},  {"fopen", "stdio.h"},    {"fclose", "stdio.h"},   {"malloc", "stdlib.h"},
    {"calloc", "stdlib.h"},  {"realloc", "stdlib.h"}, {"free", "stdlib.h"},    {"exit", "stdlib.h"},
    {"atoi", "stdlib.h"},    {"rand", "stdlib.h"},    {"srand", "stdlib.h"},   {"abs", "stdlib.h"},
    {"qsort", "stdlib.h"},   {"strlen", "string.h"},  {"strcpy", "string.h"},  {"strcmp", "string.h"},
    {"strcat", "string.h"},  {"memset", "string.h"},  {"memcpy", "string.h"},  {"sqrt", "math.h"},
    {"pow", "math.h"},       {"fabs", "math.h"},      {"time", "time.h"},      {"isdigit", "ctype.h"},
    {"isalpha", "ctype.h"},  {"toupper", "ctype.h"},  {"tolower", "ctype.h"},  {"assert", "assert.h"},
};

static_assert(std::size(library) <= 64);

// The library's names by first character and length (at most five share
// one), so that a name is compared with its few namesakes only.
constexpr std::size_t longestlibraryname = 7;
constexpr auto librarybuckets = [] {
  std::array<std::array<std::array<int8_t, 5>, longestlibraryname + 1>, 256> buckets{};
  for (auto& byfirst : buckets)
    for (auto& bucket : byfirst) bucket.fill(-1);
  for (std::size_t i = 0; i < std::size(library); ++i) {
    auto& bucket = buckets[static_cast<unsigned char>(library[i].name[0])][library[i].name.size()];
    std::size_t free = 0;
    while (bucket[free] >= 0) ++free;  // a sixth namesake fails the compilation here
    bucket[free] = static_cast<int8_t>(i);
  }
  return buckets;
}();

// The index in library of name, or -1.
int libraryindex(std::string_view name) {
  if (name.size() > longestlibraryname) return -1;
  for (const int8_t i : librarybuckets[static_cast<unsigned char>(name[0])][name.size()]) {
    if (i < 0) break;
    if (std::memcmp(library[i].name.data() + 1, name.data() + 1, name.size() - 1) == 0) return i;
  }
  return -1;
}

// Which names may be a library function or a C word, by first character,
// length and second character: per first character and length, a bit for
// each second character (by its low five bits) that a library name has, and
// 32 bits above for the C words. One load and a shift rule out nearly every
// name (a generated f0_p0 shares first character and length with fopen).
constexpr std::size_t longestword = 8;
constexpr int cwordbits = 32;
constexpr auto wordfilter = [] {
  std::array<std::array<uint64_t, longestword + 1>, 128> filter{};
  const auto mark = [&](std::string_view word, int shift) {
    filter[static_cast<unsigned char>(word[0])][word.size()] |= uint64_t{1} << (shift + (word[1] & 31));
  };
  for (const libraryname& l : library) mark(l.name, 0);
  for (const cword& w : cwords) mark(w.word, cwordbits);
  return filter;
}();

enum : uint8_t { MAYBELIBRARY = 1, MAYBECWORD = 2 };

// MAYBELIBRARY and MAYBECWORD as the filter says: no word has one character.
uint8_t wordkind(std::string_view name) {
  if (name.size() > longestword) return 0;
  const uint64_t filter = wordfilter[static_cast<unsigned char>(name[0]) & 127][name.size()];
  if (filter == 0) return 0;
  const uint64_t bits = filter >> (name[1] & 31);
  return static_cast<uint8_t>((bits & 1) | (bits >> (cwordbits - 1) & 2));
}

[[gnu::noinline]] void checkcall(const seen& t) {
  const std::string_view name = t.text();
  if (check->braces == 0) {
    if (prevcode() != VARTYPE || nextsolid(t.stop) != '(') return;
    check->lastfunction = name;
    check->renamesbefore = renamecount;
    // A function defined here is no library function.
    if ((wordkind(name) & MAYBELIBRARY) == 0) return;
    if (const int own = libraryindex(name); own >= 0) check->ownfunctions |= uint64_t{1} << own;
    return;
  }
  if ((wordkind(name) & MAYBELIBRARY) == 0 || nextsolid(t.stop) != '(') return;
  const int index = libraryindex(name);
  if (index < 0 || (check->ownfunctions >> index & 1) != 0) return;
  if (!checkon(msg::libraryfunction)) return;
  const libraryname& l = library[static_cast<std::size_t>(index)];
  join(check->scratch, {"<", l.header, ">"});
  warn(msg::libraryfunction, placeof(t), nullptr, name, check->scratch);
}

// A C word said as one; false when the name is none.
[[gnu::noinline]] bool checkcword(const seen& t) {
  const cword* w = findcword(t.text());
  if (w == nullptr) return false;
  // Every word's row takes the word and the advice.
  const sourceplace place = placeof(t);
  if (checkon(w->code)) printat(place, nullptr, w->code, {place.line, place.column, w->word, w->advice});
  return true;
}

[[gnu::noinline]] void checkdefined(const seen& t) {
  const std::string_view name = t.text();
  if ((check->definedlengths >> std::min<std::size_t>(name.size(), 63) & 1) != 0) {
    const auto defined = check->defines.find(std::string(name));
    if (defined != check->defines.end() && checkon(msg::definedname)) {
      if (defined->second.empty()) {
        warn(msg::definedname, placeof(t), nullptr, name, "write what it stands for");
      } else {
        check->scratch = "write its value ";
        check->scratch += defined->second;
        const sourcefix fix = fixon(t.line, t.start, t.stop, defined->second);
        warn(msg::definedname, placeof(t), &fix, name, check->scratch);
      }
    }
  }
}

// A name: a function's header, a library function called, a C word, a
// #define'd name. Most names are none of these, which their first two
// characters and the length tell.
void checkword(const seen& t) {
  const std::string_view name = t.text();
  if (check->braces == 0) {
    if (prevcode() == VARTYPE) checkcall(t);
  } else if (const uint8_t kind = wordkind(name); kind != 0) {
    if ((kind & MAYBELIBRARY) != 0) checkcall(t);
    if ((kind & MAYBECWORD) != 0 && checkcword(t)) return;
  }
  if (check->definedfirst[static_cast<unsigned char>(name[0])]) checkdefined(t);
}

// An increment ("x++", as one lexeme) at statement level is in the
// language; anywhere else its value is used.
[[gnu::noinline]] void checkincrement(const seen& t) {
  ++check->increments;
  const char after = nextsolid(t.stop);
  const bool alone = recent(1).code == ENDOFINPUT || check->statementstart == t.start;
  if (alone && !nested() && (after == ';' || (inheader() && !incondition() && (after == ')' || after == ','))))
    return;
  if (!checkon(msg::incrementvalue)) return;
  if (check->kind == statementkind::expression && !inheader() && !check->increment.active) {
    check->increment = {true, t, {}, t.line};
    return;  // the fix needs the end of the statement
  }
  warn(msg::incrementvalue, placeof(t), nullptr, trimmed(t.start, t.stop), "make it a statement of its own");
}

[[gnu::noinline]] void numberliteral(const seen& t) {
  const char* p = t.start;
  if (p > check->begin && (isname(p[-1]) || p[-1] == '.')) return;  // the rest of a literal before
  const char* end = sourceend();
  const char* stop = t.stop;
  if (*p == '-') ++p;
  if (*p == '0' && stop < end && (*stop == 'x' || *stop == 'X') && checkon(msg::hexliteral)) {
    const char* last = stop + 1;
    uint64_t value = 0;
    bool fits = last < end;
    while (last < end && isname(*last)) {
      const char c = *last++;
      const int digit = isdigit(c) ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
      if (digit < 0 || value > (uint64_t{1} << 31)) fits = false;
      value = value * 16 + static_cast<uint64_t>(digit < 0 ? 0 : digit);
    }
    const seen literal{t.code, t.start, last, t.line};
    if (fits && value <= 2147483647u) {
      join(check->fixtext, {t.start[0] == '-' ? "-" : "", std::to_string(value)});
      const sourcefix fix = fixon(t.line, t.start, last, check->fixtext);
      warn(msg::hexliteral, placeof(literal), &fix, literal.text(), check->fixtext);
    } else {
      warn(msg::hexliteral, placeof(literal), nullptr, literal.text(), "its decimal value");
    }
    return;
  }
  if (*p == '0' && stop < end && isdigit(*stop) && checkon(msg::octalliteral)) {
    const char* last = stop;
    uint64_t value = 0;
    bool octal = true;
    while (last < end && isdigit(*last)) {
      octal = octal && *last < '8' && value < (uint64_t{1} << 31);
      value = value * 8 + static_cast<uint64_t>(*last++ - '0');
    }
    const seen literal{t.code, t.start, last, t.line};
    if (octal && value <= 2147483647u) {
      join(check->fixtext, {t.start[0] == '-' ? "-" : "", std::to_string(value)});
      const sourcefix fix = fixon(t.line, t.start, last, check->fixtext);
      warn(msg::octalliteral, placeof(literal), &fix, literal.text(), check->fixtext);
    } else {
      warn(msg::octalliteral, placeof(literal), nullptr, literal.text(), "its decimal value");
    }
    return;
  }
  if (stop < end && ((*stop == '.' && stop + 1 < end && isdigit(stop[1])) ||
                     ((*stop == 'e' || *stop == 'E') && stop + 1 < end &&
                      (isdigit(stop[1]) || stop[1] == '-' || stop[1] == '+')))) {
    if (!checkon(msg::floatliteral)) return;
    const char* last = stop + 1;
    while (last < end && (isname(*last) || *last == '.' || ((*last == '-' || *last == '+') && (last[-1] | 0x20) == 'e')))
      ++last;
    const seen literal{t.code, t.start, last, t.line};
    warn(msg::floatliteral, placeof(literal), nullptr, literal.text());
    return;
  }
  const auto suffix = [](char c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; };
  if (stop < end && suffix(*stop) && checkon(msg::literalsuffix)) {
    const char* last = stop;
    while (last < end && suffix(*last)) ++last;
    if (last < end && isname(*last)) return;
    const seen literal{t.code, t.start, last, t.line};
    const sourcefix fix = fixon(t.line, stop, last, "");
    check->fixtext.assign(t.start, stop);
    warn(msg::literalsuffix, placeof(literal), &fix, literal.text(), check->fixtext);
    return;
  }
  // t[0]: the script's arrays start at 1.
  if (t.text() == "0" && prevcode() == OBRACKET && nextsolid(t.stop) == ']' && check->kind != statementkind::declaration &&
      endsoperand(recent(2).code) && checkon(msg::indexzero)) {
    warn(msg::indexzero, placeof(t), nullptr, trimmed(recent(2).start, recent(2).stop));
  }
}

// The characters after a number that may make it a literal of C's (0x1F,
// 017, 1.5, 1e3, 10u): after any other, only an index 0 is left to check.
constexpr auto continuesnumber = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("xX.eEuUlL")) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  return table;
}();

// Whether a number may be a literal of C's or an index 0.
bool numberofnote(const seen& t) {
  if (t.stop < sourceend() && continuesnumber[static_cast<unsigned char>(*t.stop)]) return true;
  return t.stop - t.start == 1 && *t.start == '0' && prevcode() == OBRACKET;
}

void checknumber(const seen& t) {
  if (numberofnote(t)) numberliteral(t);
}

// A string literal as the scanner took it, double quotes included.
[[gnu::noinline]] void checkstring(const seen& t) {
  const char* p = t.start + 1;
  const char* last = t.stop - 1;
  if (prevcode() == STRING && checkon(msg::adjacentstrings)) {
    const seen& before = recent(1);
    const sourcefix fix{{before.line, columnat(before.stop - 1), t.line, columnat(t.start + 1)}, ""};
    warn(msg::adjacentstrings, placeof(t), &fix);
  }
  for (; p < last; ++p) {
    if (*p == '\\') {
      const char e = p[1];
      if (e != '\'' && e != '"' && e != 't' && e != 'n' && checkon(msg::stringescape)) {
        const seen escape{STRING, p, p + 2, t.line};
        warn(msg::stringescape, placeof(escape), nullptr, escape.text(),
             e == '\\' ? "both backslashes" : "the backslash and the character after it");
      }
      ++p;
    } else if (*p == '\'') {
      if (!checkon(msg::stringquote)) continue;
      const seen quote{STRING, p, p + 1, t.line};
      const sourcefix fix = fixon(t.line, p, p + 1, "\\'");
      warn(msg::stringquote, placeof(quote), &fix);
    }
  }
}

// ---- statements ---------------------------------------------------------------

// The compound assignment or increment that waited for the end of its
// statement, which is at stop (a semicolon, a header's parenthesis), or
// unknown when stop is null.
[[gnu::noinline]] void finishstatement(const char* stop) {
  if (check->compound.active) {
    pending& c = check->compound;
    const std::string_view op(c.op.start, static_cast<std::size_t>(c.op.stop - c.op.start - 1));
    check->scratch.assign(c.left).append(" = ").append(c.left).append(" ").append(op).append(" ");
    if (stop != nullptr) {
      const std::string_view right = trimmed(c.op.stop, stop);
      const bool plain = std::all_of(right.begin(), right.end(), isname) && !right.empty();
      if (!plain) check->scratch += '(';
      check->scratch += right;
      if (!plain) check->scratch += ')';
      check->fixtext = check->scratch.substr(c.left.size() + 1);
      const char* rightend = right.data() + right.size();
      const sourcefix fix = fixon(c.line, c.op.start, rightend, check->fixtext);
      if (std::memchr(c.op.start, '\n', static_cast<std::size_t>(rightend - c.op.start)) == nullptr) {
        warn(msg::compoundassignment, placeof(c.op), &fix, c.op.text(), check->scratch);
      } else {
        warn(msg::compoundassignment, placeof(c.op), nullptr, c.op.text(), check->scratch);
      }
    } else {
      check->scratch += "...";
      warn(msg::compoundassignment, placeof(c.op), nullptr, c.op.text(), check->scratch);
    }
    c.active = false;
  }
  if (check->increment.active) {
    pending& i = check->increment;
    const std::string_view lexeme = i.op.text();
    std::string_view name(lexeme.data(), lexeme.size() - 2);
    name = trimmed(name.data(), name.data() + name.size());
    const sourcefix* offered = nullptr;
    sourcefix fix;
    if (stop != nullptr && *stop == ';' && check->increments == 1) {
      // Only when the name stands nowhere else in the statement.
      const std::string_view whole(check->statementstart, static_cast<std::size_t>(stop - check->statementstart));
      int uses = 0;
      for (std::size_t at = whole.find(name); at != std::string_view::npos; at = whole.find(name, at + 1)) {
        const bool before = at > 0 && isname(whole[at - 1]);
        const bool after = at + name.size() < whole.size() && isname(whole[at + name.size()]);
        if (!before && !after) ++uses;
      }
      if (uses == 1 && std::memchr(i.op.start, '\n', static_cast<std::size_t>(stop - i.op.start)) == nullptr) {
        check->fixtext.assign(name).append(i.op.stop, stop).append("; ").append(name);
        check->fixtext.append(lexeme.substr(lexeme.size() - 2)).append(";");
        fix = fixon(i.line, i.op.start, stop + 1, check->fixtext);
        offered = &fix;
      }
    }
    warn(msg::incrementvalue, placeof(i.op), offered, trimmed(i.op.start, i.op.stop),
         "make it a statement of its own");
    i.active = false;
  }
}

void endstatement(const char* stop) {
  if (check->compound.active || check->increment.active) finishstatement(stop);
}

void beginstatement(const seen& t) {
  check->atstart = false;
  check->statementstart = t.start;
  check->basedepth = check->parens + check->brackets;
  check->assignments = 0;
  check->increments = 0;
  switch (t.code) {
    case IDENTIFIER: check->kind = statementkind::expression; break;
    case VARTYPE: check->kind = statementkind::declaration; break;
    default: check->kind = statementkind::other; break;
  }
}

// A statement ended at stop, its semicolon (not one inside a for header).
[[gnu::noinline]] void semicolon(const seen& t) {
  endstatement(t.start + (t.stop - t.start) - 1);
  check->atstart = true;
  check->kind = statementkind::none;
  // An unbraced loop body ends with its first statement.
  while (!check->loops.empty() && check->loops.back().bodystarted && !check->loops.back().braced &&
         check->loops.back().bracedepth == check->braces) {
    check->loops.pop_back();
  }
}

// A statement that runs into the next line without its semicolon: an
// operand ends one line and the next begins with a statement's first word.
[[gnu::noinline]] void joined(const seen& t) {
  const seen& before = recent(1);
  if (before.line == 0 || inheader() || nested()) return;
  if (nextsolid(before.stop) == ':') return;  // a label
  if (!endsoperand(before.code) || check->kind == statementkind::none) return;
  if (before.code == CPAREN && check->kind == statementkind::other) return;
  switch (t.code) {
    case IDENTIFIER: case VARTYPE: case RETURN: case IF: case WHILE: case FOR: case DO: case ELSE: case ELSEIF:
      break;
    default:
      return;
  }
  if (!checkon(msg::missingsemicolon)) return;
  const int32_t column = columnat(before.stop);
  const sourcefix fix{{before.line, column, before.line, column}, ";"};
  warn(msg::missingsemicolon, placeof(before), &fix, trimmed(before.start, before.stop));
  // What follows is a statement of its own.
  endstatement(nullptr);
  beginstatement(t);
}


// The characters of C's compound assignments before their "=".
bool compoundsign(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '&' || c == '|' || c == '^';
}

[[gnu::noinline]] void checkassign(const seen& t) {
  const char* p = t.start;
  const char before = p > check->begin ? p[-1] : '\0';
  if (compoundsign(before)) {
    if (!checkon(msg::compoundassignment)) return;
    const seen op{ASSIGN, p - 1, t.stop, t.line};
    if (check->kind == statementkind::expression && !nested() && !check->compound.active && !incondition()) {
      check->compound = {true, op, trimmed(check->statementstart, p - 1), t.line};
      return;
    }
    warn(msg::compoundassignment, placeof(op), nullptr, op.text(), "the assignment in full");
    return;
  }
  if (incondition()) {
    if (checkon(msg::assignmentvalue)) warn(msg::assignmentvalue, placeof(t), nullptr, "write == to compare");
    return;
  }
  if (check->kind != statementkind::expression) return;
  if (nested()) {
    if (checkon(msg::assignmentvalue)) warn(msg::assignmentvalue, placeof(t), nullptr, "make it a statement of its own");
    return;
  }
  if (++check->assignments > 1 && checkon(msg::chainedassignment)) {
    warn(msg::chainedassignment, placeof(t), nullptr);
  }
}

[[gnu::noinline]] void operatorpair(const seen& t) {
  const char* p = t.start;
  const char* begin = check->begin;
  const char* end = sourceend();
  const char next = p + 1 < end ? p[1] : '\0';
  const char before = p > begin ? p[-1] : '\0';
  switch (t.code) {
    case LESSTHAN:
    case GREATERTHAN:
      if (next == *p && before != *p && checkon(msg::shiftoperator)) {
        const bool assigns = p + 2 < end && p[2] == '=';
        const seen op{t.code, p, p + (assigns ? 3 : 2), t.line};
        warn(msg::shiftoperator, placeof(op), nullptr, op.text(),
             *p == '<' ? "multiply by a power of 2 (x * 2)" : "divide by a power of 2 (x / 2)");
      }
      return;
    case MINUS:
      if (next == '>' && checkon(msg::memberaccess)) {
        warn(msg::memberaccess, placeof({t.code, p, p + 2, t.line}), nullptr, "->");
        return;
      }
      [[fallthrough]];
    case PLUS:
      if (next == *p && before != *p) {
        const seen op{t.code, p, p + 2, t.line};
        const std::string_view twice = op.text();
        if (endsoperand(prevcode()) && prevcode() != IDENTIFIER) {
          // a[i]++: the scanner joins an increment to a name only.
          if (!checkon(msg::elementincrement)) return;
          const std::string_view target = trimmed(check->statementstart, p);
          if (check->kind == statementkind::expression && check->statementstart != nullptr && !nested() &&
              nextsolid(p + 2) == ';') {
            check->fixtext.assign(target).append(" = ").append(target).append(twice[0] == '+' ? " + 1" : " - 1");
            const sourcefix fix = fixon(t.line, target.data(), p + 2, check->fixtext);
            warn(msg::elementincrement, placeof(op), &fix, twice, check->fixtext);
          } else {
            warn(msg::elementincrement, placeof(op), nullptr, twice, "write the assignment in full");
          }
        } else if (!endsoperand(prevcode()) && checkon(msg::prefixincrement)) {
          // ++x: the language has x++ as a statement.
          const char* name = p + 2;
          while (name < end && (*name == ' ' || *name == '\t')) ++name;
          const char* nameend = name;
          while (nameend < end && isname(*nameend)) ++nameend;
          const bool step = inheader() && !incondition() && nextsolid(nameend) == ')';
          if (nameend > name && check->statementstart == p && ((!inheader() && nextsolid(nameend) == ';') || step)) {
            check->fixtext.assign(name, nameend).append(twice);
            const sourcefix fix = fixon(t.line, p, nameend, check->fixtext);
            warn(msg::prefixincrement, placeof(op), &fix, twice, check->fixtext);
          } else {
            warn(msg::prefixincrement, placeof(op), nullptr, twice, "x++ as a statement of its own");
          }
        }
      }
      return;
    case DIVIDE:
      if (next == '*' && checkon(msg::unclosedcomment)) warn(msg::unclosedcomment, placeof({t.code, p, p + 2, t.line}), nullptr);
      return;
    case MULTIPLY:
      if (!endsoperand(prevcode()) && check->braces > 0 && prevcode() != VARTYPE && prevcode() != DIVIDE &&
          checkon(msg::pointer)) {
        warn(msg::pointer, placeof(t), nullptr);
      }
      return;
    default:
      return;
  }
}

// An operator: a shift, an increment of C's, "->", "/*" left open, a
// pointer. A single operator between operands is none of these.
void checkoperator(const seen& t) {
  const char* p = t.start;
  const char next = p + 1 < sourceend() ? p[1] : '\0';
  switch (t.code) {
    case LESSTHAN:
    case GREATERTHAN:
    case PLUS:
      if (next == *p) operatorpair(t);
      return;
    case MINUS:
      if (next == '-' || next == '>') operatorpair(t);
      return;
    case DIVIDE:
      if (next == '*') operatorpair(t);
      return;
    case MULTIPLY:
      if (!endsoperand(prevcode())) operatorpair(t);
      return;
    default:
      return;
  }
}

// The header of if, else if, while or for opens and closes; loops that
// count from 0 begin their body.
[[gnu::noinline]] void openheader() {
  check->headers.push_back({check->headerwanted, check->parens, 0, nullptr});
  check->headerwanted = 0;
  ++check->parens;
  // A condition, or a for loop's first clause, begins with the next token.
  check->atstart = true;
  check->kind = statementkind::none;
}

void openparen(const seen& t) {
  if (inheader() && check->headers.back().innerparen == nullptr) check->headers.back().innerparen = t.start;
  if (check->headerwanted != 0) {
    openheader();
    return;
  }
  ++check->parens;
}

[[gnu::noinline]] void closeheader(const seen& t) {
  const header h = check->headers.back();
  check->headers.pop_back();
  if (h.keyword == FOR) endstatement(t.start);
  for (zeroloop& loop : check->loops) {
    if (!loop.bodystarted && h.keyword == FOR) {
      loop.bodystarted = true;
      loop.braced = nextsolid(t.stop) == '{';
    }
  }
  check->atstart = true;
  check->kind = statementkind::none;
}

void closeparen(const seen& t) {
  if (check->parens > 0) --check->parens;
  if (!check->headers.empty() && check->parens == check->headers.back().depth) closeheader(t);
}

[[gnu::noinline]] void headersemicolon(const seen& t) {
  header& h = check->headers.back();
  if (h.clause == 0) endstatement(t.start);
  ++h.clause;
  check->kind = h.clause == 2 ? statementkind::expression : statementkind::other;
  check->statementstart = nullptr;
  check->atstart = true;
  check->basedepth = check->parens + check->brackets;
  check->assignments = 0;
  check->increments = 0;
}

// for (i = 0; ...): remember i for the body.
void forclause(const seen& t) {
  if (check->headers.empty() || check->headers.back().keyword != FOR || check->headers.back().clause != 0) return;
  if (t.code == NUMBER && t.text() == "0" && prevcode() == ASSIGN && recent(2).code == IDENTIFIER &&
      check->statementstart == recent(2).start) {
    check->loops.push_back({std::string(recent(2).text()), t.line, check->braces, false, false, false});
  }
}

[[gnu::noinline]] void loopindex(const seen& t) {
  if (nextsolid(t.stop) != ']') return;
  const std::string_view name = t.text();
  for (zeroloop& loop : check->loops) {
    if (!loop.bodystarted || loop.warned || loop.name != name) continue;
    loop.warned = true;
    if (checkon(msg::loopfromzero)) {
      warn(msg::loopfromzero, placeof(t), nullptr, trimmed(recent(2).start, recent(2).stop), name,
           name, loop.line);
    }
  }
}

void checkindex(const seen& t) {
  if (!check->loops.empty() && prevcode() == OBRACKET) loopindex(t);
}

[[gnu::noinline]] void closebrace() {
  endstatement(nullptr);
  if (check->braces > 0) --check->braces;
  while (!check->loops.empty() && check->loops.back().bodystarted && check->loops.back().bracedepth >= check->braces &&
         (check->loops.back().braced ? check->loops.back().bracedepth == check->braces : true)) {
    check->loops.pop_back();
  }
  check->atstart = true;
  check->kind = statementkind::none;
}

// A name of this function's that its declaration renamed, used as written:
// the statement means another scope's variable (unless -frename-uses renames
// the uses too).
[[gnu::noinline]] void checkrenamed(const seen& t, std::string_view name) {
  if (check->braces == 0 || prevcode() == VARTYPE || renameuses) return;
  const std::string_view stored = renamedinfunction(name);
  if (stored.empty() || !checkon(msg::renameduse)) return;
  warn(msg::renameduse, placeat(t.start, t.start + name.size(), t.line), nullptr, name, stored, name);
}

// "name:" at a statement's start ("::" is none).
[[gnu::noinline]] void checklabel(const seen& t) {
  if (nextsolid(t.stop) != ':' || !checkon(msg::label)) return;
  const char* colon = t.stop;
  while (*colon != ':') ++colon;
  if (colon + 1 >= sourceend() || colon[1] != ':') warn(msg::label, placeof(t), nullptr, t.text());
}

// A name and its "++" or "--", as one lexeme.
[[gnu::noinline]] void checkincremented(const seen& t) {
  const char* nameend = t.start;
  while (nameend < t.stop && isname(*nameend)) ++nameend;
  if (renamecount != check->renamesbefore) checkrenamed(t, {t.start, static_cast<std::size_t>(nameend - t.start)});
  checkincrement(t);
}

// A name at a statement's start followed by blanks, then a colon or the
// line's end, may be a label.
bool maybelabel(const seen& t) {
  if (check->statementstart != t.start) return false;
  const char* p = t.stop;
  const char* end = sourceend();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p < end && (*p == ':' || *p == '\n' || *p == '\r');
}

[[gnu::noinline]] void checkname(const seen& t) {
  if (t.stop[-1] == '+' || t.stop[-1] == '-') {
    checkincremented(t);
    return;
  }
  checkword(t);
  if (renamecount != check->renamesbefore) checkrenamed(t, t.text());
  checkindex(t);
  if (maybelabel(t)) checklabel(t);
}

// Whether a name is of note to any check: most names are not, which the
// same tests checkname makes tell without a call.
bool nameofnote(const seen& t) {
  if (t.stop[-1] == '+' || t.stop[-1] == '-') return true;
  if (check->braces == 0 ? prevcode() == VARTYPE : wordkind(t.text()) != 0) return true;
  if (check->definedfirst[static_cast<unsigned char>(*t.start)]) return true;
  if (renamecount != check->renamesbefore) return true;
  if (!check->loops.empty() && prevcode() == OBRACKET) return true;
  return maybelabel(t);
}

[[gnu::noinline]] void checknumbertoken(const seen& t) {
  forclause(t);
  checknumber(t);
}

// A type word right after "(": a declaration in a for loop's first clause,
// or a cast.
[[gnu::noinline]] void checktypeword(const seen& t) {
  const int32_t code = t.code;
  const char* stop = t.stop;
  if (inheader() && check->headers.back().keyword == FOR && check->headers.back().clause == 0 &&
      checkon(msg::fordeclaration)) {
    const char* name = stop;
    while (name < sourceend() && !isname(*name)) ++name;
    const char* nameend = name;
    while (nameend < sourceend() && isname(*nameend)) ++nameend;
    warn(msg::fordeclaration, placeof(t), nullptr, std::string_view(name, static_cast<std::size_t>(nameend - name)));
    check->kind = statementkind::expression;
  } else if (check->braces > 0 && recent(2).code != IDENTIFIER && (nextsolid(stop) == ')' || nextsolid(stop) == '*') &&
             checkon(msg::cast)) {
    const char* close = stop;
    while (*close != ')' && close < sourceend()) ++close;
    warn(msg::cast, placeof({code, recent(1).start, close + 1, t.line}), nullptr,
         std::string_view(recent(1).start, static_cast<std::size_t>(close + 1 - recent(1).start)));
  }
}

// A comma in a statement or a header: the comma operator, unless it
// separates arguments.
[[gnu::noinline]] void checkcomma(const seen& t) {
  if (((check->kind == statementkind::expression && !nested()) ||
       (inheader() && !incondition() && check->parens == check->headers.back().depth + 1)) &&
      checkon(msg::commaoperator)) {
    warn(msg::commaoperator, placeof(t), nullptr);
  }
  if (check->kind == statementkind::expression && !nested()) check->assignments = 0;
}

}  // namespace

void checkbegin() {
  static checkstate made;
  check = &made;
  check->begin = scannedsource().data();
  check->end = check->begin + scannedsource().size();
  check->lastline = 0;
  check->renamesbefore = renamecount;
  check->braces = check->parens = check->brackets = 0;
  check->ring.fill({});
  check->headerwanted = 0;
  check->headers.clear();
  check->atstart = true;
  check->kind = statementkind::none;
  check->statementstart = nullptr;
  check->basedepth = check->assignments = check->increments = 0;
  check->compound = {};
  check->increment = {};
  check->loops.clear();
  check->defines.clear();
  check->definedfirst.fill(false);
  check->definedlengths = 0;
  check->ownfunctions = 0;
  check->lastfunction = {};
  check->closingapostrophe = nullptr;
  check->noted = false;
}

namespace {

// What a token does to the structure, and the checks of its kind. Every
// path either only counts or ends in a call of a check of its own, so that
// the common tokens cost a few loads and stores.
void dispatch(seen& t) {
  const int32_t code = t.code;
  if (check->atstart && code != SEMICOLON && code != OBRACE && code != CBRACE) beginstatement(t);
  switch (code) {
    case IDENTIFIER:
      if (nameofnote(t)) return checkname(t);
      return;
    case NUMBER:
      // Outside a header only the number itself can be of note.
      if (!check->headers.empty() || numberofnote(t)) return checknumbertoken(t);
      return;
    case STRING:
      return checkstring(t);
    case ASSIGN:
      // A statement's first assignment, or one in a declaration, is of no
      // note.
      if (!compoundsign(t.start > check->begin ? t.start[-1] : '\0') && !incondition()) {
        if (check->kind != statementkind::expression) return;
        if (!nested() && check->assignments == 0) {
          check->assignments = 1;
          return;
        }
      }
      return checkassign(t);
    case VARTYPE:
      if (prevcode() == OPAREN) checktypeword(t);
      return;
    case IF: case WHILE: case FOR: case ELSEIF:
      check->headerwanted = code;
      return;
    case ELSE: case DO:
      check->atstart = true;
      check->kind = statementkind::none;
      return;
    case OPAREN:
      return openparen(t);
    case CPAREN:
      return closeparen(t);
    case OBRACKET:
      ++check->brackets;
      return;
    case CBRACKET:
      if (check->brackets > 0) --check->brackets;
      return;
    case OBRACE:
      ++check->braces;
      check->atstart = true;
      check->kind = statementkind::none;
      return endstatement(nullptr);
    case CBRACE:
      return closebrace();
    case COMMA:
      if ((check->kind == statementkind::expression && !nested()) || inheader()) checkcomma(t);
      return;
    case SEMICOLON:
      if (inheader()) return headersemicolon(t);
      // "f();" is one token: its parentheses opened and closed.
      if (check->compound.active || check->increment.active || !check->loops.empty()) return semicolon(t);
      check->atstart = true;
      check->kind = statementkind::none;
      return;
    default:
      return checkoperator(t);
  }
}

// The first token of a line that a statement runs on to.
[[gnu::noinline]] void continuedline(seen& t) {
  joined(t);
  dispatch(t);
}

}  // namespace

void checktoken(int32_t code, const char* start, const char* stop) {
  check->newest = (check->newest + 1) % remembered;
  // A token's line is where it begins (an increment, an "else if" and a
  // "();" can hold a line break).
  seen& t = recent(0);
  t = {code, start, stop, tokenline};
  if (t.line != check->lastline) {
    check->lastline = t.line;
    // Only a statement already begun can run into the next line.
    if (!check->atstart) return continuedline(t);
  }
  dispatch(t);
}

void checkstray(const char* p) {
  const char* begin = check->begin;
  const char* end = sourceend();
  const char next = p + 1 < end ? p[1] : '\0';
  const seen one{straycode(*p), p, p + 1, linecount};
  const int32_t before = recent(0).code;
  switch (*p) {
    case '\'': {
      if (p == check->closingapostrophe) return;
      if (!checkon(msg::charliteral)) return;
      const char* close = next == '\\' ? p + 3 : p + 2;
      if (close >= end || *close != '\'' || next == '\n') return;
      check->closingapostrophe = close;
      const seen literal{straycode(*p), p, close + 1, linecount};
      if (next != '\\' && next != '"') {
        join(check->fixtext, {"\"", std::string_view(p + 1, 1), "\""});
        const sourcefix fix = fixon(linecount, p, close + 1, check->fixtext);
        warn(msg::charliteral, placeof(literal), &fix, literal.text(), check->fixtext);
      } else {
        const char e = p[2];
        const int value = next == '"' ? '"' : e == 'n' ? 10 : e == 't' ? 9 : e == 'r' ? 13 : e == '0' ? 0 : e;
        check->fixtext = std::to_string(value);
        const sourcefix fix = fixon(linecount, p, close + 1, check->fixtext);
        warn(msg::charliteral, placeof(literal), &fix, literal.text(), check->fixtext);
      }
      return;
    }
    case '%':
      if (next != '=' && checkon(msg::remainderoperator)) warn(msg::remainderoperator, placeof(one), nullptr, "%");
      return;
    case '?':
      if (checkon(msg::conditionaloperator)) warn(msg::conditionaloperator, placeof(one), nullptr);
      return;
    case '.':
      if (isdigit(next) && (p == begin || !isdigit(p[-1]))) {
        if (checkon(msg::floatliteral)) {
          const char* last = p + 1;
          while (last < end && isname(*last)) ++last;
          warn(msg::floatliteral, placeof({one.code, p, last, linecount}), nullptr,
               std::string_view(p, static_cast<std::size_t>(last - p)));
        }
      } else if (endsoperand(before) && before != NUMBER && checkon(msg::memberaccess)) {
        warn(msg::memberaccess, placeof(one), nullptr, ".");
      }
      return;
    case '&':
    case '|':
    case '^':
    case '~':
      if (next == '=') return;  // a compound assignment, said at its "="
      if (*p == '&' && !endsoperand(before)) {
        if (checkon(msg::addressof)) warn(msg::addressof, placeof(one), nullptr);
      } else if (checkon(msg::bitwiseoperator)) {
        warn(msg::bitwiseoperator, placeof(one), nullptr, one.text());
      }
      return;
    case '!':
      if (checkon(msg::lostnegation)) warn(msg::lostnegation, placeof(one), nullptr);
      return;
    default:
      return;
  }
}

void checkdirective(const char* p, const char* end) {
  const char* word = p + 1;
  while (word < end && (*word == ' ' || *word == '\t')) ++word;
  const char* wordend = word;
  while (wordend < end && isname(*wordend)) ++wordend;
  const std::string_view directive(word, static_cast<std::size_t>(wordend - word));
  const char* lineend = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (lineend == nullptr) lineend = end;
  if (directive == "define") {
    const char* name = wordend;
    while (name < lineend && (*name == ' ' || *name == '\t')) ++name;
    const char* nameend = name;
    while (nameend < lineend && isname(*nameend)) ++nameend;
    if (nameend == name) return;
    std::string_view value = trimmed(nameend, lineend);
    const bool plain = !value.empty() && (*nameend == ' ' || *nameend == '\t') &&
                       std::all_of(value.begin(), value.end(), [](char c) { return isname(c) || c == '-'; });
    check->defines[std::string(name, nameend)] = plain ? std::string(value) : std::string();
    check->definedfirst[static_cast<unsigned char>(*name)] = true;
    check->definedlengths |= uint64_t{1} << std::min<std::ptrdiff_t>(nameend - name, 63);
  }
}

namespace {

// The name that follows p, past blanks and stars (empty when none does).
std::string_view nameafter(const char* p) {
  const char* end = sourceend();
  while (p < end && (*p == ' ' || *p == '\t' || *p == '*' || *p == '&')) ++p;
  const char* name = p;
  while (p < end && isname(*p)) ++p;
  return {name, static_cast<std::size_t>(p - name)};
}

// The name before the bracket of the declaration just read.
std::string_view arrayname() {
  for (std::size_t i = 1; i + 1 < remembered; ++i) {
    if (recent(i).code == OBRACKET && recent(i + 1).code == IDENTIFIER) return recent(i + 1).text();
  }
  return {};
}

template <class... Args>
void note(message<int32_t, int32_t, std::type_identity_t<Args>...> m, const seen& at, const Args&... args) {
  if (checkon(m.id())) sayat<Args...>(placeof(at), nullptr, m, args...);
}

// A C word (const, struct, ...) that stopped the parse.
bool wordnote(const seen& t) {
  if (t.code != IDENTIFIER) return false;
  const cword* w = findcword(t.text());
  if (w == nullptr) return false;
  const sourceplace place = placeof(t);
  if (checkon(msg::cword)) printat(place, nullptr, msg::cword, {place.line, place.column, w->word, w->advice});
  return true;
}

}  // namespace

void noteonerror(msg error) {
  if (check->noted) return;
  check->noted = true;
  const seen& last = recent(0);
  const seen& before = recent(1);
  switch (error) {
    case msg::mainnotvoid:
      note(msg::intmain, before.code == IDENTIFIER ? before : last);
      return;
    case msg::mainwitharguments:
      note(msg::mainparameters, last);
      return;
    case msg::arrayparameter:
      note(msg::arrayparameternote, last, before.text());
      return;
    case msg::parameterexpected:
      if (last.code == MULTIPLY) {
        const std::string_view name = nameafter(last.stop);
        if (before.code == VARTYPE && (before.text() == "char" || before.text() == "Char")) {
          note(msg::pointerparameter, last, name, "a text is a string parameter");
        } else {
          note(msg::pointerparameter, last, name, "make the array global and pass its length");
        }
      } else if (before.code == VARTYPE && last.code == CPAREN && (before.text() == "void" || before.text() == "Void")) {
        note(msg::voidparameters, before);
      } else if (before.code == VARTYPE && (last.code == CPAREN || last.code == COMMA)) {
        note(msg::prototype, before, check->lastfunction);
      } else if (!wordnote(last) && last.code == VARTYPE && before.code == VARTYPE) {
        note(msg::typewords, before, std::string_view(before.start, static_cast<std::size_t>(last.stop - before.start)));
      }
      return;
    case msg::parseerror:
    case msg::expectedsemicolon:
      if (last.code == ASSIGN) {
        note(msg::initializer, last, before.code == CBRACKET ? arrayname() : before.text());
      } else if (last.code == MULTIPLY) {
        note(msg::pointervariable, last, nameafter(last.stop));
      } else if (last.code == VARTYPE && before.code == VARTYPE) {
        note(msg::typewords, before, std::string_view(before.start, static_cast<std::size_t>(last.stop - before.start)));
      } else if (last.code == OBRACKET && before.code == CBRACKET) {
        note(msg::twodimensional, last);
      } else {
        wordnote(last);
      }
      return;
    case msg::arraysizenotnumber:
      if (last.code == CBRACKET) note(msg::arraywithoutsize, last);
      return;
    case msg::assignmentatglobal:
      if (!wordnote(last)) note(msg::statementoutside, last);
      return;
    case msg::returnvaluefromvoid:
      note(msg::returnvalue, last);
      return;
    case msg::failureparsing:
      if (last.code == SEMICOLON && before.code == CPAREN && check->braces == 0) {
        note(msg::prototype, last, check->lastfunction);
      } else if (check->braces > 0) {
        note(msg::missingbrace, last);
      }
      return;
    default:
      break;
  }
  // Any other error: a condition with parentheses inside, or the token it
  // stopped at.
  if (!check->headers.empty() && check->headers.back().innerparen != nullptr && check->headers.back().keyword != FOR) {
    const char* paren = check->headers.back().innerparen;
    note(msg::conditionparentheses, seen{OPAREN, paren, paren + 1, last.line});
  } else if (last.code == MULTIPLY && !endsoperand(before.code)) {
    note(msg::pointerstatement, last);
  } else if (last.code == OBRACE && (before.code == SEMICOLON || before.code == OBRACE || before.code == CBRACE)) {
    note(msg::barebraces, last);
  } else {
    wordnote(last);
  }
}

}  // namespace brelt
