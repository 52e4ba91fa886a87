#include "scanner/rewrite.hpp"

#include <algorithm>
#include <cstring>

#include "base/types.hpp"
#include "model/lookup.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

namespace {

bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isnamechar(char c) { return isletter(c) || (c >= '0' && c <= '9'); }

// The length of the name text begins with; 0 when it begins with none.
std::size_t namelength(std::string_view text) {
  if (text.empty() || !isletter(text[0])) return 0;
  std::size_t size = 1;
  while (size < text.size() && isnamechar(text[size])) ++size;
  return size;
}

bool isname(std::string_view text) { return !text.empty() && namelength(text) == text.size(); }

constexpr std::string_view negated = "not ";
constexpr std::string_view zerotest = " = 0";

// An increment as fixident wrote it: the name and the whitespace after it,
// " := ", the same again, " + 1" or " - 1". The length of that first copy,
// or 0 when text is no such increment.
std::size_t incrementcopy(std::string_view text) {
  const std::size_t name = namelength(text);
  const std::size_t copy = text.find(" := ");
  if (name == 0 || copy == std::string_view::npos || copy < name) return 0;
  const std::string_view target = text.substr(0, copy);
  if (target.find_first_not_of(" \t\r\n", name) != std::string_view::npos) return 0;
  const std::string_view rest = text.substr(copy + 4);
  if (rest.size() != copy + 4 || !rest.starts_with(target)) return 0;
  const std::string_view step = rest.substr(copy);
  return step == " + 1" || step == " - 1" ? copy : 0;
}

// Where the first c of text is; its size when there is none. (A name can
// be long: memchr looks at many bytes at once.)
std::size_t signat(std::string_view text, char c) {
  const void* at = text.empty() ? nullptr : std::memchr(text.data(), c, text.size());
  return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : text.size();
}

}  // namespace

std::string_view usedname(int32_t token, std::string_view text) {
  if (token == IDENTIFIER) {
    if (isname(text)) return text;
    return incrementcopy(text) > 0 ? text.substr(0, namelength(text)) : std::string_view();
  }
  if (token != NOT) return {};
  // "not = 0" is the test of a name "not"; "not x" never ends so.
  if (text.ends_with(zerotest) && isname(text.substr(0, text.size() - zerotest.size())))
    return text.substr(0, text.size() - zerotest.size());
  if (text.starts_with(negated) && isname(text.substr(negated.size()))) return text.substr(negated.size());
  return {};
}

void withname(int32_t token, std::string_view text, std::string_view name, bool boolean, std::string& out) {
  out.clear();
  if (token == NOT) {
    if (boolean) {
      out.append(negated).append(name);
    } else {
      out.append(name).append(zerotest);
    }
    return;
  }
  const std::size_t copy = incrementcopy(text);
  if (copy == 0) {
    out.append(name);
    return;
  }
  const std::string_view space = text.substr(namelength(text), copy - namelength(text));
  out.append(name).append(space).append(" := ").append(name).append(space).append(text.substr(2 * copy + 4));
}

void fixident(std::string_view lexeme, std::string& out) {
  // A name holds neither sign, so the first one is the operator; whatever
  // whitespace stood before it goes into both copies of the name.
  const std::size_t plus = signat(lexeme, '+');
  const std::string_view target = lexeme.substr(0, std::min(plus, signat(lexeme.substr(0, plus), '-')));
  const bool increment = target.size() < lexeme.size() && lexeme[target.size()] == '+';
  out.clear();
  out.append(target).append(" := ").append(target).append(increment ? " + 1" : " - 1");
}

void nottest(std::string_view lexeme, std::string& out) {
  const std::string_view name = lexeme.substr(lexeme.empty() ? 0 : 1);
  out.clear();
  if (checksymboltable(name) == BOOLEANCODE) {
    out.append("not ").append(name);
  } else {
    out.append(name).append(" = 0");
  }
}

namespace {

// What a backslash and the character after it become; a pair not listed
// leaves the backslash alone and the next character is looked at afresh.
struct escape {
  char after;
  std::string_view text;
};
constexpr escape escapes[] = {
    {'\'', "''"},
    {'"', "\""},
    {'t', "'+chr(9)+'"},
    {'n', "'+chr(13)+chr(10)+'"},
    {'\\', "\\\\"},  // paired, so that "\\n" is a backslash and an n
};

// Appends the replacement of the escape at text[0] (a backslash) and returns
// how many characters it used.
std::size_t appendescape(std::string_view text, std::string& out) {
  if (text.size() > 1) {
    for (const escape& e : escapes) {
      if (text[1] == e.after) {
        out.append(e.text);
        return 2;
      }
    }
  }
  out.push_back('\\');
  return 1;
}

}  // namespace

void fixstring(std::string_view lexeme, std::string& out) {
  out.clear();
  while (!lexeme.empty()) {
    // Plain runs are copied whole; only backslashes need a look.
    const void* hit = std::memchr(lexeme.data(), '\\', lexeme.size());
    const std::size_t plain =
        hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - lexeme.data()) : lexeme.size();
    out.append(lexeme.substr(0, plain));
    lexeme.remove_prefix(plain);
    if (!lexeme.empty()) lexeme.remove_prefix(appendescape(lexeme, out));
  }
}

}  // namespace brelt
