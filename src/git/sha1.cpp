/*
 * Computes SHA-1 over one memory buffer in a single pass. sha1 feeds whole 64-byte blocks to
 * blocks(), which chooses once per process between the SHA-instruction path and the portable
 * unrolled block(), then pads the last partial block in a local buffer. The five-word chaining
 * state h is the only state passed between these steps. Both block paths update h in place and
 * must agree exactly. The windowed overload hashes runs of window/64 blocks and reports each run
 * before padding.
 */
#include "git/sha1.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// Only x86-64 builds with a GCC-compatible compiler get the hardware path; every other target uses
// block() alone.
#define QUOR_SHA1_X86 1
#endif

namespace quor::git {
namespace {

// Callers pass n of 1, 5 or 30, so neither shift is ever by 32.
inline std::uint32_t rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// SHA-1 reads message words big-endian whatever the host order.
inline std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// One 64-byte block, rounds unrolled with the message schedule kept in a 16-word ring: about
// three times the speed of the textbook loop, which matters for an index of many megabytes.
#define QUOR_SHA1_W(i) (w[(i)&15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// One round adds into e and rotates b. QUOR_FIVE renames the registers between rounds, so no
// values are shuffled.
#define QUOR_SHA1_R(a, b, c, d, e, f, k, wi) \
  do {                                       \
    (e) += rol(a, 5) + (f) + (k) + (wi);     \
    (b) = rol(b, 30);                        \
  } while (0)
// Takes c's bit where b is set and d's where it is not.
#define QUOR_SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define QUOR_SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
// Bitwise majority of b, c and d.
#define QUOR_SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

void block(std::uint32_t h[5], const std::uint8_t* p) {
  std::uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
// Each use runs five rounds with the letters rotated one place per round, so after five rounds the
// names a to e line up again for the next use.
#define QUOR_FIVE(F, K, W0, W1, W2, W3, W4)      \
  QUOR_SHA1_R(a, b, c, d, e, F(b, c, d), K, W0); \
  QUOR_SHA1_R(e, a, b, c, d, F(a, b, c), K, W1); \
  QUOR_SHA1_R(d, e, a, b, c, F(e, a, b), K, W2); \
  QUOR_SHA1_R(c, d, e, a, b, F(d, e, a), K, W3); \
  QUOR_SHA1_R(b, c, d, e, a, F(c, d, e), K, W4)
  QUOR_FIVE(QUOR_SHA1_F1, 0x5A827999u, w[0], w[1], w[2], w[3], w[4]);
  QUOR_FIVE(QUOR_SHA1_F1, 0x5A827999u, w[5], w[6], w[7], w[8], w[9]);
  QUOR_FIVE(QUOR_SHA1_F1, 0x5A827999u, w[10], w[11], w[12], w[13], w[14]);
  // From round 16 on, QUOR_SHA1_W computes word i into slot i&15, overwriting word i-16, which no
  // later round reads.
  QUOR_FIVE(QUOR_SHA1_F1, 0x5A827999u, w[15], QUOR_SHA1_W(16), QUOR_SHA1_W(17), QUOR_SHA1_W(18), QUOR_SHA1_W(19));
  QUOR_FIVE(QUOR_SHA1_F2, 0x6ED9EBA1u, QUOR_SHA1_W(20), QUOR_SHA1_W(21), QUOR_SHA1_W(22), QUOR_SHA1_W(23),
            QUOR_SHA1_W(24));
  QUOR_FIVE(QUOR_SHA1_F2, 0x6ED9EBA1u, QUOR_SHA1_W(25), QUOR_SHA1_W(26), QUOR_SHA1_W(27), QUOR_SHA1_W(28),
            QUOR_SHA1_W(29));
  QUOR_FIVE(QUOR_SHA1_F2, 0x6ED9EBA1u, QUOR_SHA1_W(30), QUOR_SHA1_W(31), QUOR_SHA1_W(32), QUOR_SHA1_W(33),
            QUOR_SHA1_W(34));
  QUOR_FIVE(QUOR_SHA1_F2, 0x6ED9EBA1u, QUOR_SHA1_W(35), QUOR_SHA1_W(36), QUOR_SHA1_W(37), QUOR_SHA1_W(38),
            QUOR_SHA1_W(39));
  QUOR_FIVE(QUOR_SHA1_F3, 0x8F1BBCDCu, QUOR_SHA1_W(40), QUOR_SHA1_W(41), QUOR_SHA1_W(42), QUOR_SHA1_W(43),
            QUOR_SHA1_W(44));
  QUOR_FIVE(QUOR_SHA1_F3, 0x8F1BBCDCu, QUOR_SHA1_W(45), QUOR_SHA1_W(46), QUOR_SHA1_W(47), QUOR_SHA1_W(48),
            QUOR_SHA1_W(49));
  QUOR_FIVE(QUOR_SHA1_F3, 0x8F1BBCDCu, QUOR_SHA1_W(50), QUOR_SHA1_W(51), QUOR_SHA1_W(52), QUOR_SHA1_W(53),
            QUOR_SHA1_W(54));
  QUOR_FIVE(QUOR_SHA1_F3, 0x8F1BBCDCu, QUOR_SHA1_W(55), QUOR_SHA1_W(56), QUOR_SHA1_W(57), QUOR_SHA1_W(58),
            QUOR_SHA1_W(59));
  QUOR_FIVE(QUOR_SHA1_F2, 0xCA62C1D6u, QUOR_SHA1_W(60), QUOR_SHA1_W(61), QUOR_SHA1_W(62), QUOR_SHA1_W(63),
            QUOR_SHA1_W(64));
  QUOR_FIVE(QUOR_SHA1_F2, 0xCA62C1D6u, QUOR_SHA1_W(65), QUOR_SHA1_W(66), QUOR_SHA1_W(67), QUOR_SHA1_W(68),
            QUOR_SHA1_W(69));
  QUOR_FIVE(QUOR_SHA1_F2, 0xCA62C1D6u, QUOR_SHA1_W(70), QUOR_SHA1_W(71), QUOR_SHA1_W(72), QUOR_SHA1_W(73),
            QUOR_SHA1_W(74));
  QUOR_FIVE(QUOR_SHA1_F2, 0xCA62C1D6u, QUOR_SHA1_W(75), QUOR_SHA1_W(76), QUOR_SHA1_W(77), QUOR_SHA1_W(78),
            QUOR_SHA1_W(79));
#undef QUOR_FIVE
  // Adds this block's result to the chaining state, so h holds the hash of everything up to and
  // including this block.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

#undef QUOR_SHA1_W
#undef QUOR_SHA1_R
#undef QUOR_SHA1_F1
#undef QUOR_SHA1_F2
#undef QUOR_SHA1_F3

#ifdef QUOR_SHA1_X86
// The same blocks with the processor's SHA instructions (four rounds per instruction), when it
// has them: several times faster again. The schedule: group k of four rounds uses message
// register k % 4, which msg1 (at k - 3), a xor (at k - 2) and msg2 (at k - 1) prepared.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_sha_ni(std::uint32_t h[5], const std::uint8_t* p,
                                                               std::size_t count) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // Reverses the four lanes so that h[0] sits in the top lane, where the SHA instructions expect
  // a.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  // e lives alone in the top lane; the other lanes stay zero.
  __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (std::size_t b = 0; b < count; ++b, p += 64) {
    // Kept for the feed-forward at the end of the block.
    const __m128i abcd_save = abcd, e0_save = e0;
    __m128i m[4], e1;
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), mask);
    }
// e0 and e1 alternate: one feeds this group's four rounds while the other saves abcd for the next
// group. Group 0 adds the first message words to e directly, because no earlier group exists to
// rotate it.
#define QUOR_GROUP(k, f)                                                                            \
  do {                                                                                              \
    __m128i& ea = ((k) % 2 == 0) ? e0 : e1;                                                         \
    __m128i& eb = ((k) % 2 == 0) ? e1 : e0;                                                         \
    ea = (k) == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(ea, m[(k) % 4]);                  \
    eb = abcd;                                                                                      \
    if ((k) >= 3 && (k) <= 18) m[((k) + 1) % 4] = _mm_sha1msg2_epu32(m[((k) + 1) % 4], m[(k) % 4]); \
    abcd = _mm_sha1rnds4_epu32(abcd, ea, f);                                                        \
    if ((k) >= 1 && (k) <= 16) m[((k) + 3) % 4] = _mm_sha1msg1_epu32(m[((k) + 3) % 4], m[(k) % 4]); \
    if ((k) >= 2 && (k) <= 17) m[((k) + 2) % 4] = _mm_xor_si128(m[((k) + 2) % 4], m[(k) % 4]);      \
  } while (0)
    QUOR_GROUP(0, 0);
    QUOR_GROUP(1, 0);
    QUOR_GROUP(2, 0);
    QUOR_GROUP(3, 0);
    QUOR_GROUP(4, 0);
    QUOR_GROUP(5, 1);
    QUOR_GROUP(6, 1);
    QUOR_GROUP(7, 1);
    QUOR_GROUP(8, 1);
    QUOR_GROUP(9, 1);
    QUOR_GROUP(10, 2);
    QUOR_GROUP(11, 2);
    QUOR_GROUP(12, 2);
    QUOR_GROUP(13, 2);
    QUOR_GROUP(14, 2);
    QUOR_GROUP(15, 3);
    QUOR_GROUP(16, 3);
    QUOR_GROUP(17, 3);
    QUOR_GROUP(18, 3);
    QUOR_GROUP(19, 3);
#undef QUOR_GROUP
    // Rotates the last group's e and adds the saved e, giving the new fifth state word; abcd is
    // summed plainly.
    e0 = _mm_sha1nexte_epu32(e0, e0_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  // Reads e back from the top lane.
  h[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

bool has_sha_ni() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 7 reports the SHA extensions in EBX bit 29. A leaf the processor lacks makes the call
  // fail, which counts as no support.
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b >> 29) & 1;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return sha && ((c >> 19) & 1) && ((c >> 9) & 1);  // SSE4.1, SSSE3
}
#endif

void blocks(std::uint32_t h[5], const std::uint8_t* p, std::size_t count) {
#ifdef QUOR_SHA1_X86
  // A static local, so detection runs once, on first use, under C++'s thread-safe initialisation.
  static const bool sha_ni = has_sha_ni();
  if (sha_ni) {
    blocks_sha_ni(h, p, count);
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) block(h, p + 64 * i);
}

}  // namespace

Sha1Digest sha1(const void* data, std::size_t size) { return sha1(data, size, 0, nullptr); }

// Example: window 4096 and size 10000 give per_window 64 and full 156. The loop hashes and reports
// blocks 0-63 and 64-127, then leaves 28 whole blocks and 16 trailing bytes for the plain path.
Sha1Digest sha1(const void* data, std::size_t size, std::size_t window, void (*done)(const void*, std::size_t)) {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
  std::size_t full = size / 64;
  const std::size_t per_window = window / 64;
  // A window under 64 bytes, or no callback, skips windowing entirely.
  if (done && per_window > 0) {
    for (std::size_t at = 0; at + per_window <= full; at += per_window) {
      blocks(h, p + 64 * at, per_window);
      done(p + 64 * at, 64 * per_window);
    }
    const std::size_t windows = full / per_window;
    p += 64 * per_window * windows;
    size -= 64 * per_window * windows;
    full -= per_window * windows;
  }
  blocks(h, p, full);
  // The tail needs two blocks when fewer than 8 bytes remain after the marker. For example, rest
  // 36 fits in 64 bytes, but rest 56 needs 128.
  std::uint8_t tail[128] = {};
  std::size_t rest = size % 64;
  if (rest) std::memcpy(tail, p + 64 * full, rest);
  // The padding marker follows the data at once; the zero-filled array supplies the rest of the
  // padding.
  tail[rest] = 0x80;
  std::size_t tail_len = rest < 56 ? 64 : 128;
  // Writes the message length in bits, big-endian, into the last 8 bytes. Size 100 gives 800, so
  // tail[62] is 0x03 and tail[63] is 0x20.
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  blocks(h, tail, tail_len / 64);
  Sha1Digest out{};
  // Serialises the state big-endian, h[0] first.
  for (int i = 0; i < 5; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(h[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(h[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(h[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(h[i]);
  }
  return out;
}

}  // namespace quor::git
