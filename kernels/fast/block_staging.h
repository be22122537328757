// Blocks of one block row that are not neighbours but share a tile search:
// each block's lines copied side by side, 16 samples a block, once for every
// horizontal shift the search makes, so that a shift is a step from one copy
// to the next (TileJob::side) and a line a step of `row` within a copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

struct BlockStaging {
  static constexpr int block_samples = 16;
  static constexpr int max_radius = DisplacementTable::max_radius;
  static constexpr int64_t row = max_tile_lanes;
  // Lines from max_radius + 1 above the first cleaned line to as far below
  // the last one (16 lines, or 8 of a field two apart).
  static constexpr int64_t rows = (max_tile_lines - 1) + 2 * (max_radius + 1) + 1;
  static constexpr int64_t side = rows * row;
  static constexpr int shifts = 2 * (max_radius + 1) + 1;

  uint8_t src[3 * side];
  uint8_t frame[shifts * side];  // the searched one

  // Origins for a window of `radius`: line 0, shift 0.
  static constexpr int64_t origin(int radius) { return (max_radius + 1) * row + int64_t{radius + 1} * side; }
};

// The shifts -reach .. reach of one line of every block into `out` (shift
// 0), shift s at out + s * side, where V can shift bytes within each 16
// lanes: each shift is then one operation on three loads of the line, the 16
// samples before the block, its own 16 and the 16 after it.
template <class V>
[[gnu::always_inline]] inline void store_shifts(const uint8_t* const* blocks, int reach, uint8_t* out) {
  using vec = typename V::vec;
  constexpr int w = BlockStaging::block_samples;
  constexpr int groups = V::lanes / w;
  const uint8_t* at[groups];
  for (int g = 0; g < groups; ++g) at[g] = blocks[g] - w;
  const vec before = V::load_groups(at);
  for (int g = 0; g < groups; ++g) at[g] = blocks[g];
  const vec block = V::load_groups(at);
  for (int g = 0; g < groups; ++g) at[g] = blocks[g] + w;
  const vec after = V::load_groups(at);
  constexpr int most = BlockStaging::max_radius + 1;
  static_assert(most < w);
  [&]<int... i>(std::integer_sequence<int, i...>) {
    ((i - most >= -reach && i - most <= reach
          ? V::store_t(out + (i - most) * BlockStaging::side, V::template shifted<i - most>(before, block, after))
          : void()),
     ...);
  }(std::make_integer_sequence<int, 2 * most + 1>{});
}

// Copies `count` blocks whose first samples lie at plane indices first[g]
// (planes of `stride` samples a line, each line reaching at least 16 samples
// either side of a block), for a tile search of `radius` in `frame` over
// lines `from` .. `to` (0: the first cleaned line), into the staging; the
// lanes of V past `count` blocks repeat block 0.
template <class V>
void stage_blocks(BlockStaging& staging, const uint8_t* src, const uint8_t* frame, int64_t stride,
                  const int64_t* first, int count, int radius, int from, int to) {
  constexpr int64_t row = BlockStaging::row;
  constexpr int64_t side = BlockStaging::side;
  constexpr int w = BlockStaging::block_samples;
  constexpr int groups = V::lanes / w;
  // Each source line once, copied to every shift from there.
  const auto copy_lines = [&](uint8_t* origin, const uint8_t* plane, int reach, int first_line, int last_line) {
    const uint8_t* blocks[groups];
    for (int g = 0; g < groups; ++g) blocks[g] = plane + first[g < count ? g : 0] + first_line * stride;
    for (int r = first_line; r <= last_line; ++r) {
      uint8_t* out = origin + r * row;
      if constexpr (requires(typename V::vec v) { V::template shifted<0>(v, v, v); }) {
        store_shifts<V>(blocks, reach, out);
      } else {
        for (int g = 0; g < groups; ++g) {
          for (int shift = -reach; shift <= reach; ++shift) {
            std::memcpy(out + g * w + shift * side, blocks[g] + shift, w);
          }
        }
      }
      for (int g = 0; g < groups; ++g) blocks[g] += stride;
    }
  };
  const int reach = radius + 1;
  copy_lines(staging.src + BlockStaging::origin(0), src, 1, from - 1, to + 1);
  copy_lines(staging.frame + BlockStaging::origin(radius), frame, reach, from - reach, to + reach);
}

}  // namespace brisen::fast
