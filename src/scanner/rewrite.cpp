#include "scanner/rewrite.hpp"

#include <cstring>

#include "base/types.hpp"
#include "model/lookup.hpp"

namespace brelt {

void fixident(std::string_view lexeme, std::string& out) {
  // A name holds neither sign, so the first one is the operator; whatever
  // whitespace stood before it goes into both copies of the name.
  const std::string_view target = lexeme.substr(0, lexeme.find_first_of("+-"));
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
