#include "driver/jsonstring.hpp"

namespace brelt {

namespace {

// The length of the UTF-8 sequence a byte begins, with the range its second
// byte must lie in; length 0 for a byte that begins none.
struct utf8lead {
  std::size_t length;
  int low, high;
};

utf8lead leadof(unsigned char first) {
  if (first >= 0xc2 && first <= 0xdf) return {2, 0x80, 0xbf};
  if (first >= 0xe0 && first <= 0xef) return {3, first == 0xe0 ? 0xa0 : 0x80, first == 0xed ? 0x9f : 0xbf};
  if (first >= 0xf0 && first <= 0xf4) return {4, first == 0xf0 ? 0x90 : 0x80, first == 0xf4 ? 0x8f : 0xbf};
  return {0, 0, 0};
}

}  // namespace

// Written by hand, byte for byte what the JSON library writes with its
// replacing error handler (a test holds the two together): the library's
// tree per message cost the json format 7 times a default run on a source of
// many warnings.
void appendjsonstring(std::string& out, std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // the start of the run copied as it is
  std::size_t i = 0;
  const auto flush = [&] { out.append(text.substr(plain, i - plain)); };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const utf8lead lead = leadof(c);
      std::size_t k = 1;  // the bytes of the sequence that fit
      while (k < lead.length && i + k < text.size()) {
        const int next = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? next < lead.low || next > lead.high : next < 0x80 || next > 0xbf) break;
        ++k;
      }
      if (k == lead.length) {
        i += k;
        continue;
      }
      flush();
      out.append("\xef\xbf\xbd");
      i += k;
      plain = i;
      continue;
    }
    flush();
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.append(escape, sizeof escape);
      }
    }
    plain = ++i;
  }
  flush();
  out.push_back('"');
}

std::string jsonstring(std::string_view text) {
  std::string out;
  appendjsonstring(out, text);
  return out;
}

}  // namespace brelt
