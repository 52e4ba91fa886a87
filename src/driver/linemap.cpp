#include "driver/linemap.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "driver/jsonstring.hpp"

namespace brelt {

namespace {

// The text of one entry of the array, a comma and the digits of a number,
// as the sixteen bytes stored for it, held in two words and made there: a
// byte written to memory and then loaded in a wider load stalls the
// processor each time (the array took 3.9 ms of tiny 10 MB so, 2.2 ms in
// words; perf record, 10 runs).
class arraypiece {
 public:
  /// The comma and the digits of number.
  void spell(int32_t number) {
    if (std::endian::native == std::endian::little && number >= 0 && number < 10000000) {
      // Up to seven digits: made in the first word itself, each pair of
      // digits of each half at once.
      const uint64_t value = static_cast<uint32_t>(number);
      const uint64_t halves = value / 10000 | (value % 10000) << 32;  // the four digits each
      const uint64_t high = (halves * 10486 >> 20) & 0x0000007F0000007FULL;  // each half / 100
      const uint64_t pairs = high | (halves - 100 * high) << 16;
      const uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;  // each pair / 10
      const uint64_t digits = tens | (pairs - 10 * tens) << 8;  // one a byte, the first lowest
      const int zeros = number == 0 ? 7 : std::countr_zero(digits) / 8;  // leading ones
      low_ = ',' | (digits >> 8 * zeros | 0x3030303030303030ULL >> 8 * zeros) << 8;
      high_ = 0;
      size_ = static_cast<std::size_t>(9 - zeros);
      return;
    }
    char text[16] = {','};
    size_ = 1 + static_cast<std::size_t>(std::to_chars(text + 1, text + sizeof text, number).ptr - (text + 1));
    std::memcpy(&low_, text, 8);
    std::memcpy(&high_, text + 8, 8);
  }
  /// The number one more, when its last digit is no 9; false otherwise.
  bool countup() {
    const std::size_t last = size_ - 1;
    uint64_t& word = last < 8 ? low_ : high_;
    const unsigned shift = 8 * (last % 8);
    if (((word >> shift) & 0xff) == '9') return false;
    word += uint64_t{1} << shift;
    return true;
  }
  /// Stores the sixteen bytes at at; the piece is the first size() of them.
  void store(char* at) const {
    std::memcpy(at, &low_, 8);
    std::memcpy(at + 8, &high_, 8);
  }
  std::size_t size() const { return size_; }

 private:
  uint64_t low_ = 0, high_ = 0;  // the first eight bytes and the next
  std::size_t size_ = 0;
};

}  // namespace

void writelinearray(scriptwriter& out, const std::vector<int32_t>& lines) {
  // Made a block at a time, not a put per number; and most numbers are the
  // one before or one more, so the text of the last (a comma and its
  // digits) is kept and counted up in place where no carry is needed, and
  // stored whole as one 16-byte piece, however long it is (the array's
  // instructions on tiny 10 MB: 55.7 million with a put per number, 45.0
  // in blocks, 31.4 counted up, 21.8 stored whole; bench/DEVICES.md).
  constexpr std::size_t piecesize = 16;
  char block[1 << 14];
  char* const last = block + sizeof block - piecesize;  // a piece stored from here on fits
  char* at = block;
  *at++ = '[';
  arraypiece piece;
  int32_t previous = 0;
  if (!lines.empty()) {  // the first without its comma
    previous = lines[0];
    piece.spell(previous);
    char first[piecesize];
    piece.store(first);
    std::memcpy(at, first + 1, piecesize - 1);
    at += piece.size() - 1;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int32_t number = lines[i];
    if (number != previous) {
      if (!(number > 0 && number - 1 == previous && piece.countup())) piece.spell(number);
      previous = number;
    }
    if (at > last) {
      out.put(std::string_view(block, static_cast<std::size_t>(at - block)));
      at = block;
    }
    piece.store(at);
    at += piece.size();
  }
  *at++ = ']';
  out.put(std::string_view(block, static_cast<std::size_t>(at - block)));
}

void writelinemap(scriptwriter& out, std::string_view source, std::string_view script,
                  const scriptidentity& described, const std::vector<int32_t>& lines) {
  out.put("{\"version\":1,\"source\":");
  out.put(jsonstring(source));
  out.put(",\"script\":");
  out.put(jsonstring(script));
  out.put(",\"scriptsize\":");
  out.put(std::to_string(described.size));
  out.put(",\"scriptsha256\":\"");
  out.put(described.sha256);
  out.put("\",\"lines\":");
  writelinearray(out, lines);
  out.put("}\n");
}

}  // namespace brelt
