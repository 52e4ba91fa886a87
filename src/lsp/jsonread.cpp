#include "lsp/jsonread.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brelt::lsp {

namespace {

using json = nlohmann::json;

// What a string may hold as it is, without a second look: any byte but a
// quote, a backslash, a control character (which JSON wants escaped) and
// the bytes of a character beyond ASCII (which must be well-formed UTF-8).
bool special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

// The next special byte from at on, or end.
const char* nextspecial(const char* at, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Compared as signed bytes, those from 0x80 on are below a space too.
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                       _mm_cmplt_epi8(bytes, space));
    const int mask = _mm_movemask_epi8(found);
    if (mask != 0) return at + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (at < end && !special(static_cast<unsigned char>(*at))) ++at;
  return at;
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The four hex digits at at, or -1.
int32_t codeunit(const char* at, const char* end) {
  if (end - at < 4) return -1;
  int32_t unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexdigit(at[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

int32_t utf8length(int32_t codepoint) { return codepoint < 0x80 ? 1 : codepoint <= 0x7FF ? 2 : codepoint <= 0xFFFF ? 3 : 4; }

// The bytes of a well-formed UTF-8 character at at (whose first byte is from
// 0x80 on), or 0: the second byte's range depends on the first, so that no
// character is written longer than it needs, none is a surrogate and none
// lies beyond U+10FFFF.
std::size_t utf8at(const char* at, const char* end) {
  const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at[i]); };
  const unsigned char first = byte(0);
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - at) < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(static_cast<std::ptrdiff_t>(i)) < 0x80 || byte(static_cast<std::ptrdiff_t>(i)) > 0xBF) return 0;
  return length;
}

// One escape's code point (a surrogate pair's whole), from at (just after
// its backslash); after says where it ends. -1 where JSON has no such
// escape.
int32_t escaped(const char* at, const char* end, const char*& after) {
  if (at == end) return -1;
  after = at + 1;
  switch (*at) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': break;
    default: return -1;
  }
  const int32_t first = codeunit(at + 1, end);
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return -1;
  after = at + 5;
  if (first < 0xD800 || first > 0xDBFF) return first;
  // A high surrogate is followed by the escape of a low one.
  if (end - after < 2 || after[0] != '\\' || after[1] != 'u') return -1;
  const int32_t second = codeunit(after + 2, end);
  if (second < 0xDC00 || second > 0xDFFF) return -1;
  after += 6;
  return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

void appendutf8(std::string& out, int32_t codepoint) {
  const auto unit = [](int32_t bits) { return static_cast<char>(bits); };
  if (codepoint < 0x80) {
    out += unit(codepoint);
  } else if (codepoint <= 0x7FF) {
    out += unit(0xC0 | (codepoint >> 6));
    out += unit(0x80 | (codepoint & 0x3F));
  } else if (codepoint <= 0xFFFF) {
    out += unit(0xE0 | (codepoint >> 12));
    out += unit(0x80 | ((codepoint >> 6) & 0x3F));
    out += unit(0x80 | (codepoint & 0x3F));
  } else {
    out += unit(0xF0 | (codepoint >> 18));
    out += unit(0x80 | ((codepoint >> 12) & 0x3F));
    out += unit(0x80 | ((codepoint >> 6) & 0x3F));
    out += unit(0x80 | (codepoint & 0x3F));
  }
}

// A string as written from its opening quote at at: where its closing quote
// is and how many bytes it decodes to, or null for a string JSON refuses
// (a control character, an unknown escape, a lone surrogate, broken UTF-8,
// no closing quote).
const char* stringend(const char* at, const char* end, std::size_t& decoded) {
  decoded = 0;
  for (const char* run = at + 1;;) {
    const char* stop = nextspecial(run, end);
    decoded += static_cast<std::size_t>(stop - run);
    if (stop == end) return nullptr;
    const auto c = static_cast<unsigned char>(*stop);
    if (c == '"') return stop;
    if (c == '\\') {
      const int32_t codepoint = escaped(stop + 1, end, run);
      if (codepoint < 0) return nullptr;
      decoded += static_cast<std::size_t>(utf8length(codepoint));
    } else if (c >= 0x80) {
      const std::size_t length = utf8at(stop, end);
      if (length == 0) return nullptr;
      decoded += length;
      run = stop + length;
    } else {
      return nullptr;  // a control character
    }
  }
}

// The decoded text of a string that stringend took, between its quotes.
std::string decode(const char* at, const char* close, std::size_t size) {
  std::string text;
  text.reserve(size);
  for (const char* run = at + 1; run < close;) {
    const void* found = std::memchr(run, '\\', static_cast<std::size_t>(close - run));
    const char* stop = found != nullptr ? static_cast<const char*>(found) : close;
    text.append(run, static_cast<std::size_t>(stop - run));
    if (stop == close) break;
    appendutf8(text, escaped(stop + 1, close, run));
  }
  return text;
}

// The message without its long strings (each left as ""), and those strings
// decoded, each with the number of strings (keys too) before it.
struct split {
  std::string rest;
  std::vector<std::pair<std::size_t, std::string>> taken;
};

split splitlong(std::string_view body, std::size_t longfrom) {
  split parts;
  const char* const end = body.data() + body.size();
  const char* copied = body.data();  // what is not in parts.rest yet begins here
  std::size_t strings = 0;
  for (const char* at = body.data(); at < end; ++strings) {
    const void* found = std::memchr(at, '"', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    const char* open = static_cast<const char*>(found);
    std::size_t size = 0;
    const char* close = stringend(open, end, size);
    // A string JSON refuses makes the whole message refused: the library
    // finds it in what is left as it is.
    if (close == nullptr) break;
    at = close + 1;
    if (static_cast<std::size_t>(at - open) < longfrom) continue;
    parts.rest.append(copied, static_cast<std::size_t>(open - copied));
    parts.rest.append("\"\"");
    copied = at;
    parts.taken.emplace_back(strings, decode(open, close, size));
  }
  if (parts.taken.empty()) return parts;  // rest unused: body is parsed as it is
  parts.rest.append(copied, static_cast<std::size_t>(end - copied));
  return parts;
}

// The library's events built into a value as its own parser builds one
// (a repeated key's last value stands), with each string taken out put
// back where it was. Strings and keys are counted as they come, which is
// the order the split counted them in.
class builder {
 public:
  builder(json& root, std::vector<std::pair<std::size_t, std::string>>& taken) : root_(root), taken_(taken) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(json::number_integer_t value) { return place(value); }
  bool number_unsigned(json::number_unsigned_t value) { return place(value); }
  bool number_float(json::number_float_t value, const std::string&) { return place(value); }
  bool string(std::string& value) {
    std::string* kept = restored();
    return kept != nullptr ? place(std::move(*kept)) : place(value);
  }
  bool binary(json::binary_t& value) { return place(std::move(value)); }
  bool start_object(std::size_t) {
    open_.push_back(put(json::value_t::object));
    return true;
  }
  bool key(std::string& name) {
    std::string* kept = restored();
    element_ = &(*open_.back())[kept != nullptr ? std::move(*kept) : name];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(put(json::value_t::array));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }

 private:
  // The string taken out where the string or key that comes now stood,
  // else null (the library's own text stands).
  std::string* restored() {
    std::string* kept = next_ < taken_.size() && taken_[next_].first == strings_ ? &taken_[next_++].second : nullptr;
    ++strings_;
    return kept;
  }
  template <class T>
  bool place(T&& value) {
    put(std::forward<T>(value));
    return true;
  }
  template <class T>
  json* put(T&& value) {
    if (open_.empty()) {
      root_ = json(std::forward<T>(value));
      return &root_;
    }
    if (open_.back()->is_array()) {
      open_.back()->emplace_back(std::forward<T>(value));
      return &open_.back()->back();
    }
    *element_ = json(std::forward<T>(value));
    return element_;
  }

  json& root_;
  std::vector<std::pair<std::size_t, std::string>>& taken_;
  std::vector<json*> open_;  // the objects and arrays not closed yet
  json* element_ = nullptr;  // the member whose key came last
  std::size_t strings_ = 0;
  std::size_t next_ = 0;  // in taken_
  bool failed_ = false;
};

}  // namespace

json readjson(std::string_view body, std::size_t longfrom) {
  split parts = splitlong(body, longfrom);
  if (parts.taken.empty()) return json::parse(body, nullptr, false);
  json value;
  builder build(value, parts.taken);
  json::sax_parse(parts.rest, &build);
  if (build.failed()) return json(json::value_t::discarded);
  return value;
}

}  // namespace brelt::lsp
