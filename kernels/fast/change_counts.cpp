/*
 * Fills a summed table with a zero first row and column: each entry adds the chunks that differ so
 * far on its line to the entry above it.
 */
#include "kernels/fast/change_counts.h"

#include <algorithm>

namespace brisen::fast {

void count_changes_plain(const uint8_t* a, const uint8_t* b, int64_t lines, int64_t stride, uint32_t* changes) {
  const int64_t chunks = chunks_of(stride);
  const int64_t w = chunks + 1;
  std::fill_n(changes, w, 0u);
  for (int64_t y = 0; y < lines; ++y) {
    uint32_t* row = changes + (y + 1) * w;
    const uint32_t* above = row - w;
    row[0] = 0;
    uint32_t on_line = 0;
    for (int64_t c = 0; c < chunks; ++c) {
      const int64_t at = y * stride + c * change_chunk;
      // A stride of 40 gives three chunks, the last of only 8 samples.
      on_line += chunk_differs(a + at, b + at, std::min(change_chunk, stride - c * change_chunk));
      row[c + 1] = above[c + 1] + on_line;
    }
  }
}

}  // namespace brisen::fast
