#pragma once
// The scanner's runs of name characters and of whitespace, which most of the
// source is made of. Where the processor has SSE2 (every x86-64), sixteen
// bytes are classified at once and the run's end is the first byte of
// another kind among them; elsewhere, and for the last fifteen bytes of the
// source, byte by byte. Both ways read nothing at or past end, and give the
// same answer for every byte (NUL and bytes of 0x80 and above are of no run).
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brelt::runs {

// A byte's kinds, one bit each: a table, as a load costs less than the
// compares that would tell them.
enum : uint8_t { NAMECHAR = 1, BLANK = 2 };
inline constexpr auto kinds = [] {
  struct table {
    uint8_t of[256];
  } t{};
  for (int c = 'a'; c <= 'z'; ++c) t.of[c] = NAMECHAR;
  for (int c = 'A'; c <= 'Z'; ++c) t.of[c] = NAMECHAR;
  for (int c = '0'; c <= '9'; ++c) t.of[c] = NAMECHAR;
  t.of[static_cast<unsigned char>('_')] = NAMECHAR;
  for (unsigned char c : {' ', '\t', '\r', '\n'}) t.of[c] = BLANK;
  return t;
}();

inline bool isnamechar(char c) { return (kinds.of[static_cast<unsigned char>(c)] & NAMECHAR) != 0; }
inline bool isblank(char c) { return (kinds.of[static_cast<unsigned char>(c)] & BLANK) != 0; }

/// The end of the run of name characters (letters, digits, underscores)
/// from p, byte by byte; at most end.
inline const char* namebytes(const char* p, const char* end) {
  while (p < end && isnamechar(*p)) ++p;
  return p;
}

/// The end of the run of whitespace from p, byte by byte; at most end. The
/// newlines in it are added to newlines.
inline const char* blankbytes(const char* p, const char* end, int32_t& newlines) {
  for (; p < end && isblank(*p); ++p) newlines += *p == '\n' ? 1 : 0;
  return p;
}

#if defined(__SSE2__)

/// Whitespace and newlines among sixteen bytes, one bit per byte (bit i
/// for the i-th byte).
struct blockbits {
  unsigned blanks;
  unsigned lines;
};

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The bytes of v within [low, low + count): the range moved to the bottom of
// the signed bytes, so that one signed compare tests both of its ends.
inline __m128i inrange(__m128i v, char low, int count) {
  const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-0x80 + count)));
}

/// The name characters among sixteen bytes, one bit per byte.
inline unsigned namebits(const char* p) {
  const __m128i v = load16(p);
  const __m128i letter = inrange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
  const __m128i digit = inrange(v, '0', 10);
  const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
}

inline blockbits blankbits(const char* p) {
  const __m128i v = load16(p);
  const __m128i newline = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
  const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(newline, others))),
          static_cast<unsigned>(_mm_movemask_epi8(newline))};
}

inline int32_t countbits(unsigned bits) {
  int32_t count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;  // few newlines in a block
  return count;
}

inline const char* name(const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    const unsigned others = ~namebits(p) & 0xffff;
    if (others != 0) return p + __builtin_ctz(others);
  }
  return namebytes(p, end);
}

inline const char* blank(const char* p, const char* end, int32_t& newlines) {
  for (; end - p >= 16; p += 16) {
    const blockbits bits = blankbits(p);
    const unsigned others = ~bits.blanks & 0xffff;
    if (others != 0) {
      const int run = __builtin_ctz(others);
      newlines += countbits(bits.lines & ((1u << run) - 1));
      return p + run;
    }
    newlines += countbits(bits.lines);
  }
  return blankbytes(p, end, newlines);
}

#else

inline const char* name(const char* p, const char* end) { return namebytes(p, end); }

inline const char* blank(const char* p, const char* end, int32_t& newlines) {
  return blankbytes(p, end, newlines);
}

#endif

}  // namespace brelt::runs
