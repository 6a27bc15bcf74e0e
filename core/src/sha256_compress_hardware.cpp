// SHA-256 compression with the x86-64 SHA extensions. The instructions keep
// the state as two vectors, ABEF and CDGH; each sha256rnds2 performs two
// rounds and sha256msg1/msg2 extend the message schedule four words at a time.

#include "sha256_compress.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kesto::core::detail {

#if defined(__x86_64__)

bool sha256_hardware_available() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  // This call overwrites all four registers, so the leaf 1 flags have to be extracted before it.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool sha = (ebx & bit_SHA) != 0;
  return ssse3 && sse41 && sha;
}

// The target attribute lets this one function use the instructions without building everything for
// them. On a CPU that lacks them it stops with an illegal instruction.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256_compress_hardware(Sha256State& state,
                                                                           const std::uint8_t* blocks,
                                                                           std::size_t block_count) {
  // Byte order of each 32-bit message word: big-endian in memory.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));  // ABCD
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));  // EFGH
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                                           // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);                                     // HGFE
  // Named from the top lane down: A and B come from the low half of tmp, E and F from the high
  // half of state1. This has to precede the blend, which overwrites state1.
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                             // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                  // CDGH

  for (std::size_t b = 0; b < block_count; ++b, blocks += sha256_block_size) {
    const __m128i abef_saved = state0;
    const __m128i cdgh_saved = state1;
    __m128i m[4];

#pragma GCC unroll 16
    // Each pass does four rounds. m is a ring of the last four schedule vectors, so group g lives
    // in m[g % 4].
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byte_swap);
      }
      __m128i msg = _mm_add_epi32(m[g % 4],
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sha256_round_constants[4 * g])));
      // The result is the new ABEF, while the old ABEF serves as the new CDGH. The two variables
      // thus swap roles here and swap back at the second call, with no move needed.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      if (g >= 3 && g <= 14) {
        // Words 4(g+1)..4(g+1)+3 of the schedule.
        const __m128i shifted = _mm_alignr_epi8(m[g % 4], m[(g + 3) % 4], 4);
        // For g = 3 this makes words 16 to 19: m[0] already holds the msg1 part, shifted supplies
        // words 9 to 12, and msg2 adds the terms from two words back.
        m[(g + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(g + 1) % 4], shifted), m[g % 4]);
      }
      // sha256rnds2 reads only the low two lanes, so the upper two words move down for the second
      // pair of rounds.
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      // Starts the vector for group g + 3. It must follow the msg2 step, which still reads the
      // unmodified m[(g + 3) % 4].
      if (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
    }

    state0 = _mm_add_epi32(state0, abef_saved);
    state1 = _mm_add_epi32(state1, cdgh_saved);
  }

  // Undoes the lane layout, so that state again holds A to D and then E to H in ascending order.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

#else

bool sha256_hardware_available() { return false; }

void sha256_compress_hardware(Sha256State& state, const std::uint8_t* blocks, std::size_t block_count) {
  sha256_compress_portable(state, blocks, block_count);
}

#endif

}  // namespace kesto::core::detail
