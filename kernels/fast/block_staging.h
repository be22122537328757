// Blocks of one block row that are not neighbours but share a tile search:
// each block's lines copied side by side, 16 samples a block, once for every
// horizontal shift the search makes, so that a shift is a step from one copy
// to the next (TileJob::side) and a line a step of `row` within a copy.
#pragma once

#include <cstdint>
#include <cstring>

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

// Copies `count` blocks whose first samples lie at plane indices first[g]
// (planes of `stride` samples a line), for a tile search of `radius` in
// `frame` over lines `from` .. `to` (0: the first cleaned line), into the
// staging; lanes past `count` repeat block 0.
inline void stage_blocks(BlockStaging& staging, const uint8_t* src, const uint8_t* frame, int64_t stride,
                         const int64_t* first, int count, int lanes, int radius, int from, int to) {
  constexpr int64_t row = BlockStaging::row;
  constexpr int64_t side = BlockStaging::side;
  constexpr int w = BlockStaging::block_samples;
  // Each source line once, copied to every shift from there.
  const auto copy_lines = [&](uint8_t* origin, const uint8_t* plane, int reach, int first_line, int last_line) {
    for (int g = 0; g < lanes / w; ++g) {
      const uint8_t* block = plane + first[g < count ? g : 0];
      for (int r = first_line; r <= last_line; ++r) {
        const uint8_t* line = block + r * stride;
        uint8_t* out = origin + r * row + g * w;
        for (int shift = -reach; shift <= reach; ++shift) std::memcpy(out + shift * side, line + shift, w);
      }
    }
  };
  const int reach = radius + 1;
  copy_lines(staging.src + BlockStaging::origin(0), src, 1, from - 1, to + 1);
  copy_lines(staging.frame + BlockStaging::origin(radius), frame, reach, from - reach, to + reach);
}

}  // namespace brisen::fast
