/*
 * Computes SHA-256 of bytes that arrive in pieces of any size, and of a whole open file. add()
 * hashes full 64-byte blocks straight from the caller's memory and keeps the rest in pending_ for
 * the next call; hex() pads what is left and writes out the state. blocks() chooses the
 * processor's SHA instructions or the plain rounds, which read and leave state_ in the same order.
 * An object gives one digest: hex() sends the padding through add(), so it is called once, after
 * the last add().
 */
#include "driver/digest.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace brelt {

namespace {

constexpr uint32_t rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(__x86_64__) && defined(__GNUC__)
// The blocks by the processor's SHA instructions, where it has them: the
// digest of a script took half the instructions of a run with a line map
// (tiny 10 MB: 733 million in the plain rounds; bench/DEVICES.md).
bool shainstructions() {
  unsigned a, b, c, d;
  // shablocks() also shuffles bytes (SSSE3) and blends (SSE4.1), so the SHA bit alone is not
  // enough.
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_SSE4_1) == 0 || (c & bit_SSSE3) == 0) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
}

// The target attribute allows these instructions in this function alone; call it only where
// shainstructions() is true.
__attribute__((target("sha,sse4.1,ssse3"))) void shablocks(uint32_t* state, const unsigned char* data,
                                                          std::size_t count) {
  // Reverses the bytes of each 32-bit word, as the message is big-endian: bytes 01 02 03 04 give
  // 0x01020304.
  const __m128i bigendian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The state as the instructions hold it: ABEF and CDGH.
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xb1);
  // Still EFGH here; it becomes CDGH only in the blend, after abef has taken E and F from it.
  __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, cdab, 0xf0);
  for (; count > 0; --count, data += 64) {
    const __m128i abefbefore = abef, cdghbefore = cdgh;
    __m128i words[4];  // the message words of the next four groups of four rounds
    for (int i = 0; i < 4; ++i)
      words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), bigendian);
    // Unrolled, so that the words stay in registers.
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      const __m128i current = words[group & 3];
      __m128i sum = _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rounds + 4 * group)));
      // Does two rounds and returns the new ABEF, while the old ABEF becomes the new CDGH. So the
      // two variables trade roles here, and the second call, with the upper two sums moved down,
      // trades them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
      sum = _mm_shuffle_epi32(sum, 0x0e);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, sum);
      if (group < 12) {  // the words four groups on, from the four groups now at hand
        const __m128i next = words[(group + 1) & 3], third = words[(group + 2) & 3], last = words[(group + 3) & 3];
        const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(current, next), _mm_alignr_epi8(last, third, 4));
        // words is a ring: group 0 is done with words[0], which now takes message words 16 to 19
        // for group 4.
        words[group & 3] = _mm_sha256msg2_epu32(partial, last);
      }
    }
    abef = _mm_add_epi32(abef, abefbefore);
    cdgh = _mm_add_epi32(cdgh, cdghbefore);
  }
  // Back to the order a to h in which block() and hex() read state_.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

sha256::sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void sha256::blocks(const unsigned char* data, std::size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The processor is asked once; portable_ keeps an object on the plain rounds regardless.
  static const bool instructions = shainstructions();
  if (instructions && !portable_) {
    shablocks(state_.data(), data, count);
    return;
  }
#endif
  for (; count > 0; --count, data += 64) block(data);
}

void sha256::block(const unsigned char* data) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{data[4 * i]} << 24 | uint32_t{data[4 * i + 1]} << 16 | uint32_t{data[4 * i + 2]} << 8 |
           uint32_t{data[4 * i + 3]};
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + rounds[i] + w[i];
    const uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void sha256::add(std::string_view bytes) {
  length_ += bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  // A block begun earlier is filled first, to keep the bytes in order: with 60 pending and 100
  // new, 4 complete it, 64 are hashed directly and 32 wait.
  if (pendingsize_ > 0) {
    const std::size_t take = std::min(size, sizeof pending_ - pendingsize_);
    std::memcpy(pending_ + pendingsize_, data, take);
    pendingsize_ += take;
    data += take;
    size -= take;
    if (pendingsize_ < sizeof pending_) return;
    blocks(pending_, 1);
    pendingsize_ = 0;
  }
  blocks(data, size / 64);
  data += size / 64 * 64;
  size %= 64;
  std::memcpy(pending_, data, size);
  pendingsize_ = size;
}

std::string sha256::hex() {
  // Taken before add() counts the padding into length_ as well.
  const uint64_t bits = length_ * 8;
  unsigned char tail[72] = {0x80};
  // Fills up to 8 bytes short of a block's end, where the bit count goes: 3 pending bytes get 53,
  // while 60 get 60 and run into a second block. The least is 1, for the 0x80; the most is 64, at
  // 56 pending, which with the count fills tail exactly.
  const std::size_t padding = (pendingsize_ < 56 ? 56 : 120) - pendingsize_;
  for (int i = 0; i < 8; ++i) tail[padding + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  add(std::string_view(reinterpret_cast<const char*>(tail), padding + 8));
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const uint32_t word : state_)
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[(word >> shift) & 15];
  return text;
}

// Works at explicit offsets, so the descriptor's own position neither matters nor moves. size is
// both the count of bytes digested and the next offset; on failure digest is left alone, but size
// may have changed.
bool digestfile(int fd, uint64_t& size, std::string& digest) {
  // The script was just written: its pages are in memory, so it is mapped a
  // window at a time rather than read, which would copy every byte once
  // more before the digest reads it (--line-map on nested 10 MB: CPU
  // 1.82 -> 1.47 x the default run; bench/DEVICES.md). The windows bound
  // the pages mapped at once; what cannot be mapped is read.
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  constexpr std::size_t window = std::size_t{1} << 20;
  const uint64_t total = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  sha256 sum;
  size = 0;
  while (size < total) {
    const std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(window, total - size));
    // The offset must be a multiple of the page size; it is, as each window before the last is a
    // full 1 MiB.
    void* const mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(size));
    if (mapped == MAP_FAILED) break;
    sum.add(std::string_view(static_cast<const char*>(mapped), length));
    munmap(mapped, length);
    size += length;
  }
  constexpr std::size_t chunk = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer;
  // Goes on from where mapping stopped; after a complete mapping it reads only what the file has
  // gained since fstat(), and ends at a read of 0 bytes.
  for (;;) {
    if (!buffer) buffer.reset(new char[chunk]);
    const ssize_t got = pread(fd, buffer.get(), chunk, static_cast<off_t>(size));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    sum.add(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    size += static_cast<uint64_t>(got);
  }
  digest = sum.hex();
  return true;
}

}  // namespace brelt
