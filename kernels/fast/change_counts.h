// Where two luma planes differ, counted by chunks of a line into a table of
// sums, so that whether anything changed in an area takes one look.
#pragma once

#include <cstdint>
#include <cstring>

namespace brisen::fast {

// Samples of a line compared together.
constexpr int64_t change_chunk = 16;

constexpr int64_t chunks_of(int64_t stride) { return (stride + change_chunk - 1) / change_chunk; }

// Whether n <= change_chunk samples differ.
inline bool chunk_differs(const uint8_t* a, const uint8_t* b, int64_t n) {
  if (n < change_chunk) return std::memcmp(a, b, static_cast<size_t>(n)) != 0;
  uint64_t x[2], y[2];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) != 0;
}

// changes[y * (chunks + 1) + c]: the chunks that differ between planes a and
// b (`lines` lines of `stride` samples) on lines before y, among the first c
// chunks of each line; the last chunk of a line may be short. Each
// instruction set has its own form (SearchPrimitives::count_changes).
void count_changes_plain(const uint8_t* a, const uint8_t* b, int64_t lines, int64_t stride, uint32_t* changes);

using ChangeCounter = void (*)(const uint8_t* a, const uint8_t* b, int64_t lines, int64_t stride, uint32_t* changes);

}  // namespace brisen::fast
