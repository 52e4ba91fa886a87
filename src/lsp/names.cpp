#include "lsp/names.hpp"

#include "translation/words.hpp"

#include <algorithm>
#include <climits>
#include <map>
#include <unordered_map>

namespace brelt::lsp {

namespace {

// A token as far as names need one: a word (a name or a keyword), a number,
// or one character of punctuation. Strings and comments are passed over.
struct token {
  char kind;  // 'w' a word, '0' a number, else the punctuation character
  std::size_t begin;
  std::size_t end;
};

bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isdigit(char c) { return c >= '0' && c <= '9'; }

std::vector<token> tokensof(std::string_view text) {
  std::vector<token> tokens;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '#' || (c == '/' && i + 1 < n && text[i + 1] == '/')) {
      const std::size_t newline = text.find('\n', i);
      i = newline == std::string_view::npos ? n : newline + 1;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*' && text.find("*/", i + 2) != std::string_view::npos) {
      i = text.find("*/", i + 2) + 2;
    } else if (c == '"') {
      // To the first quote that is not escaped, on the same line; a lone
      // quote is a quote alone.
      std::size_t j = i + 1;
      while (j < n && text[j] != '"' && text[j] != '\n') j += text[j] == '\\' && j + 1 < n && text[j + 1] != '\n' ? 2 : 1;
      i = j < n && text[j] == '"' ? j + 1 : i + 1;
    } else if (isletter(c)) {
      std::size_t j = i + 1;
      while (j < n && (isletter(text[j]) || isdigit(text[j]))) ++j;
      tokens.push_back({'w', i, j});
      i = j;
    } else if (isdigit(c) || (c == '-' && i + 1 < n && isdigit(text[i + 1]))) {  // "-1" is one number
      std::size_t j = i + 1;
      while (j < n && isdigit(text[j])) ++j;
      tokens.push_back({'0', i, j});
      i = j;
    } else {
      tokens.push_back({c, i, i + 1});
      ++i;
    }
  }
  return tokens;
}

// Reads the declarations and uses in the order of the tokens.
class reader {
 public:
  reader(std::string_view text, nameindex& names) : text_(text), names_(names), tokens_(tokensof(text)) {}

  void read() {
    while (i_ < tokens_.size()) {
      if (function_ < 0) {
        global();
      } else {
        body();
      }
    }
  }

 private:
  std::string_view word(std::size_t at) const {
    return text_.substr(tokens_[at].begin, tokens_[at].end - tokens_[at].begin);
  }
  bool is(std::size_t at, char kind) const { return at < tokens_.size() && tokens_[at].kind == kind; }
  bool isname(std::size_t at) const { return is(at, 'w') && !iskeyword(word(at)); }
  bool istypeat(std::size_t at) const { return is(at, 'w') && istypeword(word(at)); }

  int32_t declare(declaration::kind what, std::size_t type, std::size_t name, int32_t owner) {
    const auto index = static_cast<int32_t>(names_.declarations.size());
    names_.declarations.push_back({what, std::string(word(name)), tokens_[name].begin, tokens_[name].end,
                                   tokens_[type].begin, tokens_[name].end, std::string(word(type)), 0, owner});
    names_.occurrences.push_back({tokens_[name].begin, tokens_[name].end, index});
    return index;
  }

  void use(std::size_t at) { names_.occurrences.push_back({tokens_[at].begin, tokens_[at].end, pending(function_)}); }
  // The size as the translator takes it: clamped to 32 bits.
  static int32_t clampedsize(std::string_view digits) {
    const bool negative = digits.front() == '-';
    int64_t value = 0;
    for (const char d : digits.substr(negative ? 1 : 0)) value = std::min<int64_t>(value * 10 + (d - '0'), int64_t{1} << 33);
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  }

  // A use not yet bound: the function it is in, coded below -1.
  static int32_t pending(int32_t function) { return -2 - (function + 1); }

  // type name ["[" size "]"] {"," name ["[" size "]"]}: each a variable of
  // owner (a global for -1).
  void declarators(std::size_t type, int32_t owner) {
    const auto what = owner < 0 ? declaration::kind::global : declaration::kind::local;
    for (;;) {
      const std::size_t name = i_++;
      int32_t size = 0;
      bool sized = false;
      if (is(i_, '[') && is(i_ + 1, '0') && is(i_ + 2, ']')) {
        sized = true;
        size = clampedsize(word(i_ + 1));
        i_ += 3;
      }
      if (!sized || size != 0) {  // a size of 0 declares nothing
        const int32_t index = declare(what, type, name, owner);
        names_.declarations[static_cast<std::size_t>(index)].arraysize = size;
      }
      if (!(is(i_, ',') && isname(i_ + 1))) return;
      ++i_;
    }
  }

  void global() {
    if (istypeat(i_) && isname(i_ + 1)) {
      const std::size_t type = i_;
      if (is(i_ + 2, '(')) {
        function(type);
      } else {
        ++i_;
        declarators(type, -1);
      }
      return;
    }
    if (isname(i_)) use(i_);
    if (is(i_, '{')) ++depth_;
    if (is(i_, '}') && depth_ > 0) --depth_;
    ++i_;
  }

  // type name "(" {type name [","]} ")" ["{" body "}"]
  void function(std::size_t type) {
    const int32_t defined = declare(declaration::kind::function, type, type + 1, -1);
    i_ = type + 3;
    while (i_ < tokens_.size() && !is(i_, ')') && !is(i_, '{') && !is(i_, ';')) {
      if (istypeat(i_) && isname(i_ + 1)) {
        declare(declaration::kind::parameter, i_, i_ + 1, defined);
        i_ += 2;
      } else {
        if (isname(i_)) use(i_);
        ++i_;
      }
    }
    if (is(i_, ')')) ++i_;
    if (is(i_, ';') && is(type + 3, ')')) {
      // "void f();" declares a variable f.
      names_.declarations[static_cast<std::size_t>(defined)].what = declaration::kind::global;
      return;
    }
    if (is(i_, '{')) {
      ++i_;
      function_ = defined;
      depth_ = 1;
    }
  }

  // The names up to the stop token (taken too), all of them uses: the
  // translator takes a clause's tokens as text, declarations or not.
  void clause(char stop) {
    for (; i_ < tokens_.size() && !is(i_, stop); ++i_)
      if (isname(i_)) use(i_);
    if (i_ < tokens_.size()) ++i_;
  }

  // A statement of a body. Only one that begins with a type keyword
  // declares; a name begins an assignment or a call, up to its semicolon.
  void body() {
    if (istypeat(i_) && isname(i_ + 1)) {
      const std::size_t type = i_++;
      declarators(type, function_);
      return;
    }
    if (isname(i_)) {
      clause(';');
      return;
    }
    if (is(i_, 'w')) {
      const std::string_view keyword = word(i_);
      if (keyword == "return") {
        ++i_;
        clause(';');
        return;
      }
      if ((keyword == "if" || keyword == "elseif" || keyword == "while") && is(i_ + 1, '(')) {
        i_ += 2;
        clause(')');
        return;
      }
      if (keyword == "for" && is(i_ + 1, '(')) {
        i_ += 2;
        clause(';');
        clause(';');
        clause(')');
        return;
      }
    }
    if (is(i_, '{')) ++depth_;
    if (is(i_, '}') && --depth_ == 0) {
      names_.declarations[static_cast<std::size_t>(function_)].finish = tokens_[i_].end;
      function_ = -1;
    }
    ++i_;
  }

  std::string_view text_;
  nameindex& names_;
  std::vector<token> tokens_;
  std::size_t i_ = 0;
  int32_t function_ = -1;  // the function whose body is being read
  int depth_ = 0;
};

}  // namespace

bool iskeyword(std::string_view word) { return iskeywordword(word); }

const occurrence* nameindex::at(std::size_t offset) const {
  auto after = std::upper_bound(occurrences.begin(), occurrences.end(), offset,
                                [](std::size_t o, const occurrence& e) { return o < e.begin; });
  if (after == occurrences.begin()) return nullptr;
  const occurrence& before = *std::prev(after);
  return offset <= before.end ? &before : nullptr;
}

nameindex indexnames(std::string_view text) {
  nameindex names;
  reader(text, names).read();
  // The declarations by their owner (-1: the globals and the functions)
  // and name, each list in the order of the text.
  struct key {
    int32_t owner;
    std::string_view name;
    bool operator==(const key&) const = default;
  };
  struct hash {
    std::size_t operator()(const key& k) const {
      return std::hash<std::string_view>()(k.name) ^ (static_cast<std::size_t>(k.owner) * 0x9e3779b97f4a7c15u);
    }
  };
  std::unordered_map<key, std::vector<int32_t>, hash> declared;
  for (std::size_t d = 0; d < names.declarations.size(); ++d) {
    const declaration& decl = names.declarations[d];
    declared[{decl.owner, decl.name}].push_back(static_cast<int32_t>(d));
  }
  for (occurrence& o : names.occurrences) {
    if (o.declared >= -1) continue;
    const int32_t function = -2 - o.declared - 1;
    o.declared = -1;
    const std::string_view name = text.substr(o.begin, o.end - o.begin);
    if (function >= 0) {
      if (const auto own = declared.find({function, name}); own != declared.end()) {
        for (const int32_t d : own->second) {
          const declaration& candidate = names.declarations[static_cast<std::size_t>(d)];
          if (candidate.what == declaration::kind::parameter) {
            o.declared = d;
            break;
          }
          if (candidate.begin < o.begin) o.declared = d;  // the last one before the use
        }
      }
    }
    if (o.declared >= 0) continue;
    if (const auto global = declared.find({-1, name}); global != declared.end()) o.declared = global->second.front();
  }
  return names;
}

std::vector<std::string> scriptnames(const nameindex& names, std::string_view script,
                                     const std::vector<int32_t>& lines, std::string_view text) {
  // The script's variable lines and function headers by the source line
  // they came from.
  std::map<int32_t, std::vector<std::string>> variables;
  std::map<std::pair<int32_t, std::string>, std::vector<std::string>> parameters;  // by line and function
  std::size_t start = 0;
  for (const int32_t from : lines) {
    const std::size_t end = std::min(script.find('\n', start), script.size());
    std::string_view line = script.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const auto firstword = [](std::string_view s) { return std::string(s.substr(0, s.find_first_of(" ():,"))); };
    if (line.substr(0, 4) == "var ") {
      variables[from].push_back(firstword(line.substr(4)));
    } else if (line.substr(0, 9) == "function " || line.substr(0, 10) == "procedure ") {
      const std::size_t open = line.find('(');
      std::vector<std::string>& list = parameters[{from, firstword(line.substr(line.find(' ') + 1))}];
      if (open == std::string_view::npos) continue;
      const std::size_t close = line.find(')', open);
      std::string_view inside = line.substr(open + 1, close - open - 1);
      while (!inside.empty()) {
        while (!inside.empty() && (inside.front() == ' ' || inside.front() == ',')) inside.remove_prefix(1);
        list.push_back(firstword(inside));
        const std::size_t comma = inside.find(',');
        inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma);
      }
    }
  }
  std::vector<std::string> found(names.declarations.size());
  // A declaration's script name is its own followed by underscores only.
  const auto matches = [](const std::string& script, const std::string& source) {
    return script.size() >= source.size() && script.compare(0, source.size(), source) == 0 &&
           std::all_of(script.begin() + static_cast<std::ptrdiff_t>(source.size()), script.end(),
                       [](char c) { return c == '_'; });
  };
  // The translator's line of each declaration, in one pass.
  std::vector<int32_t> lineof(names.declarations.size());
  int64_t line = 1;
  std::size_t counted = 0;
  for (std::size_t d = 0; d < names.declarations.size(); ++d) {
    const std::size_t begin = names.declarations[d].begin;
    line += std::count(text.begin() + static_cast<std::ptrdiff_t>(counted), text.begin() + static_cast<std::ptrdiff_t>(begin), '\n');
    counted = begin;
    lineof[d] = static_cast<int32_t>(line);
  }
  std::map<int32_t, std::size_t> parameterat;  // the next parameter of a function
  for (std::size_t d = 0; d < names.declarations.size(); ++d) {
    const declaration& decl = names.declarations[d];
    if (decl.what == declaration::kind::function) {
      if (decl.name != "main") found[d] = decl.name;
      continue;
    }
    if (decl.what == declaration::kind::parameter) {
      const auto owner = static_cast<std::size_t>(decl.owner);
      const auto list = parameters.find({lineof[owner], names.declarations[owner].name});
      std::size_t& next = parameterat[decl.owner];
      if (list != parameters.end() && next < list->second.size() && matches(list->second[next], decl.name))
        found[d] = list->second[next];
      ++next;
      continue;
    }
    const auto bucket = variables.find(lineof[d]);
    if (bucket == variables.end()) continue;
    auto match = std::find_if(bucket->second.begin(), bucket->second.end(),
                              [&](const std::string& s) { return matches(s, decl.name); });
    if (match == bucket->second.end()) continue;
    found[d] = std::move(*match);
    bucket->second.erase(match);
  }
  return found;
}

}  // namespace brelt::lsp
