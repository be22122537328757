// The first minimum of a group of 16 candidates in visiting order, with the
// SSE4.1 horizontal minimum, for the instruction sets that have it.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

// Included by the AVX2 and AVX-512 units, each built with its own target
// flags: internal linkage keeps their copies apart.
namespace {

// Candidates i = 0 .. 2r of a group (2r + 1 <= 16): their best measures
// (below 256) and the window lines (0 .. 2r) they were found on. The first
// minimum in visiting order is the least (measure, line, i); measure and line
// make a 16-bit key, and the horizontal minimum takes the lowest i among
// equal keys.
inline PresearchMatch first_minimum16(const uint8_t* measures, const uint8_t* lines, int r) {
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(measures));
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines));
  const __m128i last = _mm_set1_epi16(static_cast<int16_t>(2 * r));
  const auto keys = [&](__m128i measure8, __m128i line8, __m128i lane) {
    const __m128i key = _mm_or_si128(_mm_slli_epi16(_mm_cvtepu8_epi16(measure8), 4), _mm_cvtepu8_epi16(line8));
    return _mm_or_si128(key, _mm_cmpgt_epi16(lane, last));  // lanes past the window: 0xFFFF
  };
  const __m128i low = _mm_minpos_epu16(keys(m, l, _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m128i high = _mm_minpos_epu16(
      keys(_mm_srli_si128(m, 8), _mm_srli_si128(l, 8), _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15)));
  const auto low_bits = static_cast<uint32_t>(_mm_cvtsi128_si32(low));
  const auto high_bits = static_cast<uint32_t>(_mm_cvtsi128_si32(high));
  const bool from_high = (high_bits & 0xFFFF) < (low_bits & 0xFFFF);
  const uint32_t key = (from_high ? high_bits : low_bits) & 0xFFFF;
  const int i = static_cast<int>((from_high ? high_bits : low_bits) >> 16 & 7) + (from_high ? 8 : 0);
  return {static_cast<int32_t>(key >> 4), static_cast<int32_t>(key & 15) - r, i - r};
}

}  // namespace
}  // namespace brisen::fast
