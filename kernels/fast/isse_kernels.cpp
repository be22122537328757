#include "kernels/fast/isse_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "kernels/cleaning_rules.h"
#include "kernels/fast/block_groups.h"
#include "kernels/fast/block_staging.h"
#include "kernels/fast/fast_path.h"
#include "kernels/fast/fetch_ahead.h"
#include "kernels/fast/kept_map_cells.h"
#include "kernels/fast/sample_decision.h"
#include "kernels/fast/search_primitives.h"
#include "kernels/field_selection.h"
#include "kernels/frame_copies.h"
#include "kernels/isse_blocks.h"
#include "kernels/kernel_workspace.h"
#include "kernels/match_maps.h"
#include "kernels/reference_kernels.h"
#include "kernels/window_narrowing.h"

namespace brisen::fast {
namespace {

// Blocks side by side share one tile: as many as the vector lanes hold.
constexpr int block_samples = 16;

struct IsseCall {
  const FrameSet& frames;
  const SearchPrimitives& simd;
  LumaPlanes& planes;
  SearchMemory& memory;
  DecisionMemory& decisions;
  const KeptMapCells& kept_cells;
  DecisionContext cx;
  int32_t motion_depth;
  int32_t field;      // 0, or 1 for the field one line lower
  int32_t lines;      // cleaned lines per block
  int32_t line_step;  // between them
  KernelCallReport& report;
};

// Block row i of the line `top`.
int32_t top_row(const IsseCall& call, int64_t top) { return static_cast<int32_t>((top - call.field) / 16); }

// Whether nothing block b (j - 1) of block row i looks at changed since its
// lines were last cleaned (see plan_block_row).
bool quiet(const IsseScratch& scratch, int32_t i, int32_t b) {
  const auto row = static_cast<size_t>(i - 1) * static_cast<size_t>(scratch.block_cols);
  return scratch.quiet[row + static_cast<size_t>(b)] != 0;
}
// The same, for a check that looks as far back as still() does.
bool quiet_still(const IsseCall& call, const IsseScratch& scratch, int32_t i, int32_t b) {
  return call.memory.still_age() == call.decisions.age() && quiet(scratch, i, b);
}

// The pre-searches of the blocks of a row and the window narrowing: the
// radius of every block, by j - 1. A block whose pre-search would read the
// same luma as when these lines were last cleaned takes its radius from then.
template <typename T>
void block_radii(const IsseCall& call, IsseScratch& scratch, int64_t top, int32_t block_cols) {
  const int64_t pitch = call.frames.src_pitch;
  const int32_t row = top_row(call, top);
  const int64_t y = top + 8;
  const int32_t md = call.motion_depth;
  const int age = call.decisions.age();
  const int32_t* radii_then = call.decisions.radii_then(row);
  std::vector<int32_t>& radius = scratch.radius;
  radius.resize(static_cast<size_t>(block_cols));
  for (int32_t b = 0; b < block_cols; ++b) {
    const int64_t x = 16 * int64_t{b + 1} + 8;
    const int32_t then = radii_then != nullptr ? radii_then[b] : -1;
    const bool still =
        then >= 0 && (quiet(scratch, row, b) ||
                      (call.memory.still_since(age, SearchMemory::next_search, y, y, x, 1, md) &&
                       call.memory.prev_still_since(age, y - 1 - md, y + 1 + md, x - 1 - md, x + 1 + md)));
    radius[static_cast<size_t>(b)] = still ? then : -1;
  }
  const int32_t precision = call.cx.pass.temp_precision;
  PresearchMatches* found = scratch.presearched.get();
  for (int32_t b0 = 0; b0 < block_cols;) {
    if (radius[static_cast<size_t>(b0)] >= 0) {
      ++b0;
      continue;
    }
    int32_t b1 = b0 + 1;
    while (b1 < block_cols && radius[static_cast<size_t>(b1)] < 0) ++b1;
    const int64_t i = (y * pitch + 32 * int64_t{b0 + 1} + 16) / 2;
    const PresearchJob job{call.planes.src() + i, call.planes.prev() + i, call.planes.next() + i, pitch / 2, md,
                           b1 - b0};
    if (sizeof(T) == 1 || measures_fit_bytes(precision)) {
      call.simd.presearch8(job, found);
    } else {
      call.simd.presearch16(job, found);
    }
    for (int32_t b = b0; b < b1; ++b) {
      const PresearchMatches& m = found[b - b0];
      radius[static_cast<size_t>(b)] =
          m.prev.measure >= precision || m.next.measure >= precision
              ? md
              : narrowed_radius(static_cast<int32_t>(m.prev.dy * pitch + 2 * m.prev.dx),
                                static_cast<int32_t>(m.next.dy * pitch + 2 * m.next.dx), static_cast<int32_t>(pitch));
    }
    b0 = b1;
  }
}

// Position of the first sample of block j (1-based) of the row whose first
// cleaned line is `top`.
int64_t block_first(const IsseCall& call, int64_t top, int32_t j) {
  return top * call.frames.src_pitch + 32 * int64_t{j};
}

// Whether the tile of blocks j0 .. j0 + count - 1 can be searched by lanes:
// the spatial candidates stay inside the frame buffer (they always do unless
// spat_depth is beyond any frame).
bool spatial_inside(const IsseCall& call, int64_t top, int32_t j0, int32_t count) {
  const CleaningPass& pass = call.cx.pass;
  const int64_t p = call.frames.src_pitch;
  const int64_t first = block_first(call, top, j0);
  const int64_t last = (top + int64_t{call.lines - 1} * call.line_step) * p + 32 * int64_t{j0 + count} - 2;
  const int64_t reach = p + 2 * int64_t{pass.spat_depth} + 2;
  return !call.cx.spatial || (first - reach >= 0 && last + reach <= pass.frame_end - 1);
}

// Tile of block b (j - 1) and its first lane there.
struct TileSlot {
  int32_t tile;
  int32_t lane;
};

TileSlot tile_slot(const IsseCall& call, int32_t b) {
  const int32_t per_tile = call.simd.lanes / block_samples;
  return {b / per_tile, (b % per_tile) * block_samples};
}

// One block's lanes of the given lines, from lane `from_lane` of `from` to
// lane `to_lane` of `to`.
template <typename T>
void copy_block_lines(const T (*from)[max_tile_lanes], int from_lane, T (*to)[max_tile_lanes], int to_lane,
                      uint32_t lines) {
  for (; lines != 0; lines &= lines - 1) {
    const int k = std::countr_zero(lines);
    std::copy_n(from[k] + from_lane, block_samples, to[k] + to_lane);
  }
}

// The lines of a group of blocks whose prev search the group's tile makes.
// On the others, the few samples that need one are left to the row's
// samples searched one by one.
template <typename T>
uint32_t prev_lines_by_tile(const IsseCall& call, IsseScratch& scratch, int64_t top, const BlockGroup& group) {
  const int32_t* blocks = scratch.order.data() + group.first;
  IsseLanes<T>& lanes = scratch.lanes<T>();
  uint32_t wanted = 0;
  int32_t radius = 0;
  TileMatches<T>* tiles[max_tile_lanes / block_samples];
  TileSlot slots[max_tile_lanes / block_samples];
  for (int g = 0; g < group.count; ++g) {
    wanted |= scratch.prev_lines[static_cast<size_t>(blocks[g])];
    radius = std::max(radius, scratch.radius[static_cast<size_t>(blocks[g])]);
    slots[g] = tile_slot(call, blocks[g]);
    tiles[g] = &lanes.tiles[static_cast<size_t>(slots[g].tile)];
  }
  const int64_t stride = call.frames.src_pitch / 2;
  for (uint32_t rest = wanted; rest != 0; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    int count = 0;
    for (int g = 0; g < group.count; ++g) count += set_lanes(tiles[g]->prev_wanted[k] + slots[g].lane, block_samples);
    if (!search_one_by_one(count, radius)) continue;
    for (int g = 0; g < group.count; ++g) {
      const int64_t first = block_first(call, top, blocks[g] + 1) / 2 + int64_t{k} * call.line_step * stride;
      lanes.prev_samples.add_line(*tiles[g], k, slots[g].lane, block_samples, first,
                                  scratch.radius[static_cast<size_t>(blocks[g])]);
    }
    wanted &= ~(uint32_t{1} << k);
  }
  return wanted;
}

// The blocks of a group as the memory knows them: the tile and first lane of
// each, its first sample's plane column and its radius.
template <typename T>
struct MemoryBlocks {
  MemoryBlocks(const IsseCall& call, IsseScratch& scratch, const BlockGroup& group) : count(group.count) {
    const int32_t* blocks = scratch.order.data() + group.first;
    for (int g = 0; g < count; ++g) {
      const TileSlot slot = tile_slot(call, blocks[g]);
      tile[g] = &scratch.lanes<T>().tiles[static_cast<size_t>(slot.tile)];
      lane[g] = slot.lane;
      col[g] = block_samples * int64_t{blocks[g] + 1};
      radius[g] = scratch.radius[static_cast<size_t>(blocks[g])];
    }
  }
  auto results(int g, int k) const { return tile_results<SearchMemory::next_search>(*tile[g], k, lane[g]); }

  int count;
  TileMatches<T>* tile[max_tile_lanes / block_samples];
  int lane[max_tile_lanes / block_samples];
  int64_t col[max_tile_lanes / block_samples];
  int32_t radius[max_tile_lanes / block_samples];
};

// The temporal search of one group of blocks of the row in one frame, on the
// `wanted` lines. The results go to the blocks' tiles.
template <typename T>
void search_lines(const IsseCall& call, IsseScratch& scratch, int64_t top, const BlockGroup& group,
                  SearchedFrame which, uint32_t wanted) {
  const int64_t stride = call.frames.src_pitch / 2;
  const int32_t* blocks = scratch.order.data() + group.first;
  TileJob job{};
  job.byte_measures = measures_fit_bytes(call.cx.pass.temp_precision);
  job.searched = which;
  job.skip_lines = ~wanted;
  job.lines = call.lines;
  job.line_step = call.line_step;
  job.spat_depth = -1;
  job.radius = 0;
  for (int g = 0; g < group.count; ++g) {
    const int32_t r = scratch.radius[static_cast<size_t>(blocks[g])];
    job.radius = std::max(job.radius, r);
    std::fill_n(job.lane_radius + g * block_samples, block_samples, static_cast<uint8_t>(r));
  }
  const uint8_t* plane = which == SearchedFrame::prev ? call.planes.prev() : call.planes.next();
  if (group.neighbours) {
    const int64_t at = block_first(call, top, blocks[0] + 1) / 2;
    job.src = call.planes.src() + at;
    job.frame = plane + at;
    job.stride = stride;
    job.side = 1;
  } else {
    int64_t first[max_tile_lanes / block_samples];
    for (int g = 0; g < group.count; ++g) first[g] = 16 * int64_t{blocks[g] + 1};
    BlockStaging& staging = *scratch.staging;
    const int from = std::countr_zero(wanted) * call.line_step;
    const int to = (31 - std::countl_zero(wanted)) * call.line_step;
    call.simd.stage_blocks(staging, call.planes.src() + top * stride, plane + top * stride, stride, first,
                           group.count, job.radius, from, to);
    job.src = staging.src + BlockStaging::origin(0);
    job.frame = staging.frame + BlockStaging::origin(job.radius);
    job.stride = BlockStaging::row;
    job.side = BlockStaging::side;
  }
  // A whole tile of neighbours is searched in its place; other groups are
  // searched aside and their blocks' lines copied to their tiles.
  const TileSlot first_slot = tile_slot(call, blocks[0]);
  if (group.neighbours && first_slot.lane == 0 && group.count * block_samples == call.simd.lanes) {
    search_with(call.simd, job, scratch.lanes<T>().tiles[static_cast<size_t>(first_slot.tile)]);
    return;
  }
  TileMatches<T>& found = scratch.lanes<T>().searched;
  search_with(call.simd, job, found);
  for (int g = 0; g < group.count; ++g) {
    const TileSlot slot = tile_slot(call, blocks[g]);
    TileMatches<T>& tile = scratch.lanes<T>().tiles[static_cast<size_t>(slot.tile)];
    const int from_lane = g * block_samples;
    if (which == SearchedFrame::prev) {
      copy_block_lines<T>(found.prev_measure, from_lane, tile.prev_measure, slot.lane, wanted);
      copy_block_lines<T>(found.prev_value, from_lane, tile.prev_value, slot.lane, wanted);
    } else {
      copy_block_lines<T>(found.next_measure, from_lane, tile.next_measure, slot.lane, wanted);
      copy_block_lines<T>(found.next_index, from_lane, tile.next_index, slot.lane, wanted);
      copy_block_lines<T>(found.next_value, from_lane, tile.next_value, slot.lane, wanted);
    }
  }
}

// The next search of the lines `need[g]` of each block g of a group, each
// block line staged beside others of other blocks and lines, as many as the
// lanes hold. The results go to the blocks' tiles.
template <typename T>
void search_block_lines(const IsseCall& call, IsseScratch& scratch, int64_t top, const BlockGroup& group,
                        const uint32_t* need) {
  constexpr int most = max_tile_lanes / block_samples;
  const int32_t* blocks = scratch.order.data() + group.first;
  const int per_search = call.simd.lanes / block_samples;
  const int64_t stride = call.frames.src_pitch / 2;
  int pair_block[most * max_tile_lines];
  int pair_line[most * max_tile_lines];
  int pairs = 0;
  for (int g = 0; g < group.count; ++g) {
    for (uint32_t rest = need[g]; rest != 0; rest &= rest - 1) {
      pair_block[pairs] = g;
      pair_line[pairs++] = std::countr_zero(rest);
    }
  }
  TileMatches<T>& found = scratch.lanes<T>().searched;
  BlockStaging& staging = *scratch.staging;
  for (int p0 = 0; p0 < pairs; p0 += per_search) {
    const int count = std::min(per_search, pairs - p0);
    // Staged on the line of the first: the others are placed as if theirs
    // were that line.
    const int k0 = pair_line[p0];
    TileJob job{};
    job.byte_measures = measures_fit_bytes(call.cx.pass.temp_precision);
    job.searched = SearchedFrame::next;
    job.skip_lines = ~(uint32_t{1} << k0);
    job.lines = call.lines;
    job.line_step = call.line_step;
    job.spat_depth = -1;
    job.radius = 0;
    int64_t first[most];
    for (int i = 0; i < count; ++i) {
      const int32_t b = blocks[pair_block[p0 + i]];
      const int32_t r = scratch.radius[static_cast<size_t>(b)];
      job.radius = std::max(job.radius, r);
      std::fill_n(job.lane_radius + i * block_samples, block_samples, static_cast<uint8_t>(r));
      first[i] = 16 * int64_t{b + 1} + int64_t{pair_line[p0 + i] - k0} * call.line_step * stride;
    }
    const int at = k0 * call.line_step;
    call.simd.stage_blocks(staging, call.planes.src() + top * stride, call.planes.next() + top * stride, stride, first,
                           count, job.radius, at, at);
    job.src = staging.src + BlockStaging::origin(0);
    job.frame = staging.frame + BlockStaging::origin(job.radius);
    job.stride = BlockStaging::row;
    job.side = BlockStaging::side;
    search_with(call.simd, job, found);
    for (int i = 0; i < count; ++i) {
      const TileSlot slot = tile_slot(call, blocks[pair_block[p0 + i]]);
      TileMatches<T>& tile = scratch.lanes<T>().tiles[static_cast<size_t>(slot.tile)];
      const int k = pair_line[p0 + i];
      const int from = i * block_samples;
      std::copy_n(found.next_measure[k0] + from, block_samples, tile.next_measure[k] + slot.lane);
      std::copy_n(found.next_index[k0] + from, block_samples, tile.next_index[k] + slot.lane);
      std::copy_n(found.next_value[k0] + from, block_samples, tile.next_value[k] + slot.lane);
    }
  }
}

// The temporal search of one group of blocks of the row: next on every line
// (but those the memory holds), prev on the lines of these blocks that need
// it.
template <typename T>
void search_group(const IsseCall& call, IsseScratch& scratch, int64_t top, const BlockGroup& group,
                  SearchedFrame which) {
  if (which == SearchedFrame::prev) {
    const uint32_t wanted = prev_lines_by_tile<T>(call, scratch, top, group);
    if (wanted != 0) search_lines<T>(call, scratch, top, group, which, wanted);
    return;
  }
  SearchMemory& memory = call.memory;
  constexpr SearchMemory::Kind next = SearchMemory::next_search;
  const MemoryBlocks<T> kept(call, scratch, group);
  const auto line = [&](int k) { return top + int64_t{k} * call.line_step; };
  // The lines of each block whose results the memory does not hold.
  uint32_t need[max_tile_lanes / block_samples];
  std::fill_n(need, kept.count, (uint32_t{1} << call.lines) - 1);
  if (memory.usable()) {
    // Blocks all of whose lines read unchanged luma skip the checks line by
    // line; blocks whose decisions and records are kept need no results.
    bool still[max_tile_lanes / block_samples];
    bool unused[max_tile_lanes / block_samples];
    const int32_t* blocks = scratch.order.data() + group.first;
    for (int g = 0; g < kept.count; ++g) {
      const auto tile = static_cast<size_t>(tile_slot(call, blocks[g]).tile);
      still[g] = quiet_still(call, scratch, top_row(call, top), blocks[g]) ||
                 memory.still(next, top, line(call.lines - 1), kept.col[g], block_samples, kept.radius[g]);
      unused[g] = scratch.still_tiles[tile] != 0 && scratch.tile_records[tile] == TileRecords::none;
    }
    // Blocks whose lines' results are all held take them at once.
    bool whole[max_tile_lanes / block_samples];
    for (int g = 0; g < kept.count; ++g) {
      whole[g] = unused[g] ? memory.recallable_lines(next, top, call.lines, call.line_step, kept.col[g],
                                                      block_samples, kept.radius[g], still[g])
                           : memory.recall_lines(next, top, call.lines, call.line_step, kept.col[g], block_samples,
                                                 kept.radius[g], still[g], [&](int k) { return kept.results(g, k); });
    }
    for (int g = 0; g < kept.count; ++g) {
      if (whole[g]) {
        need[g] = 0;
        continue;
      }
      for (int k = 0; k < call.lines; ++k) {
        const bool held = unused[g] ? memory.recallable(next, line(k), kept.col[g], block_samples, kept.radius[g],
                                                        still[g])
                                    : memory.recall(next, line(k), kept.col[g], block_samples, kept.radius[g],
                                                    kept.results(g, k), still[g]);
        if (held) need[g] &= ~(uint32_t{1} << k);
      }
    }
  }
  uint32_t wanted = 0;
  bool alike = true;
  for (int g = 0; g < kept.count; ++g) wanted |= need[g];
  for (int g = 0; g < kept.count; ++g) alike &= need[g] == wanted;
  if (wanted == 0) {
    for (int g = 0; g < kept.count; ++g) {
      memory.renew_lines(next, top, call.lines, call.line_step, kept.col[g], block_samples, kept.radius[g]);
    }
    return;
  }
  // Where the blocks need different lines, each block line needed is
  // searched, as many together as the lanes hold, not every block on every
  // line one of them needs.
  if (alike) {
    search_lines<T>(call, scratch, top, group, which, wanted);
  } else {
    search_block_lines<T>(call, scratch, top, group, need);
  }
  for (int k = 0; k < call.lines && memory.keeping(); ++k) {
    for (int g = 0; g < kept.count; ++g) {
      if ((need[g] >> k & 1) != 0) {
        memory.keep(next, line(k), kept.col[g], block_samples, kept.radius[g], kept.results(g, k));
      } else {
        memory.renew(next, line(k), kept.col[g], block_samples, kept.radius[g]);
      }
    }
  }
}

// The tile of blocks j0 .. j0 + count - 1, cleaned by lanes (radius >= 0) or
// by the rules.
bool by_lanes(const IsseScratch& scratch, int32_t j0) { return scratch.radius[static_cast<size_t>(j0 - 1)] >= 0; }

template <typename T>
LookupJob tile_lookup(const IsseCall& call, int64_t top, int32_t j0, int32_t count) {
  return lookup_job<T>(call.cx, call.planes.prev(), call.planes.next(), block_first(call, top, j0),
                       int64_t{call.line_step} * call.frames.src_pitch, call.lines, block_samples * count);
}

DecisionJob tile_decision(const IsseCall& call, int64_t top, int32_t j0, int32_t count) {
  const FrameSet& f = call.frames;
  const int64_t p = f.src_pitch;
  const int64_t first = block_first(call, top, j0);
  const LumaOutput out{f.src + first, call.line_step * p, f.dst + top * f.dst_pitch + 32 * int64_t{j0},
                       call.line_step * f.dst_pitch, block_samples * count};
  return decision_job(call.cx, call.planes.src() + first / 2, p / 2, call.lines, call.line_step, out);
}

// The src lines of the same blocks one block row down, fetched while this
// row is decided: decisions take src's chroma from memory line by line, too
// many lines at once for the processor to fetch them ahead by itself.
[[gnu::always_inline]] inline void prefetch_src_below(const IsseCall& call, int64_t top, int32_t j0,
                                                      int32_t count) {
  const FrameSet& f = call.frames;
  for (int k = 0; k < call.lines; ++k) {
    const int64_t y = top + 16 + int64_t{k} * call.line_step;
    if (y >= f.height) return;
    fetch_bytes<2>(f.src + y * f.src_pitch + 32 * int64_t{j0}, 32 * int64_t{count});
  }
}

// A line of kept luma, each sample with src's chroma byte beside it: a pair
// of bytes as one word, and restrict parameters (which a function not
// inlined keeps), so that the loop vectorizes.
[[gnu::noinline]] void write_kept_luma(const uint8_t* __restrict src, uint8_t* __restrict dst,
                                       const uint8_t* __restrict luma, int lanes) {
  constexpr int luma_shift = std::endian::native == std::endian::little ? 0 : 8;
  constexpr auto chroma = static_cast<uint16_t>(0xFF00 >> luma_shift);
  for (int l = 0; l < lanes; ++l) {
    uint16_t pair;
    std::memcpy(&pair, src + 2 * l, 2);
    pair = static_cast<uint16_t>((pair & chroma) | (luma[l] << luma_shift));
    std::memcpy(dst + 2 * l, &pair, 2);
  }
}

// Blocks j0 .. j0 + count - 1 of the row, whose next searches are done: their
// spatial searches and map look-ups, and then which of their lines need a
// prev search.
template <typename T>
void prepare_blocks(const IsseCall& call, IsseScratch& scratch, int64_t top, int32_t j0, int32_t count) {
  if (!by_lanes(scratch, j0)) return;
  const int64_t p = call.frames.src_pitch;
  const int32_t tile_index = tile_slot(call, j0 - 1).tile;
  TileMatches<T>& tile = scratch.lanes<T>().tiles[static_cast<size_t>(tile_index)];
  const bool decided = scratch.still_tiles[static_cast<size_t>(tile_index)] != 0;
  if (decided && call.cx.spatial && call.memory.keeping()) {
    // The spatial searches stand as they were: kept for the calls to come.
    const SearchMemory::RowGroups row = call.memory.row_groups(top, call.lines, call.line_step);
    for (int g = 0; g < count; ++g) {
      const int64_t col = block_samples * int64_t{j0 + g};
      if (!call.memory.renew_group(SearchMemory::spatial_search, row, col, block_samples, call.cx.pass.spat_depth)) {
        call.memory.renew_lines(SearchMemory::spatial_search, top, call.lines, call.line_step, col, block_samples,
                                call.cx.pass.spat_depth);
      }
    }
  }
  if (decided) return;
  if (call.cx.spatial) {
    TileJob job{};
    job.src = call.planes.src() + block_first(call, top, j0) / 2;
    job.searched = SearchedFrame::none;
    job.stride = p / 2;
    job.side = 1;
    job.lines = call.lines;
    job.line_step = call.line_step;
    job.spat_depth = call.cx.pass.spat_depth;
    job.byte_spatial = measures_fit_bytes(call.cx.pass.spat_precision);
    // Lines whose blocks the memory holds all are not searched again.
    const auto each_block = [&](int k, auto&& each) {
      bool all = true;
      for (int g = 0; g < count && all; ++g) {
        all = each(top + int64_t{k} * call.line_step, block_samples * int64_t{j0 + g},
                   tile_results<SearchMemory::spatial_search>(tile, k, g * block_samples));
      }
      return all;
    };
    constexpr SearchMemory::Kind spatial = SearchMemory::spatial_search;
    SearchMemory& memory = call.memory;
    bool all_quiet = true;
    for (int g = 0; g < count; ++g) all_quiet = all_quiet && quiet_still(call, scratch, top_row(call, top), j0 - 1 + g);
    const bool still = all_quiet || memory.still(spatial, top, top + int64_t{call.lines - 1} * call.line_step,
                                                 block_samples * int64_t{j0}, block_samples * count, job.spat_depth);
    bool whole = memory.usable();
    for (int g = 0; g < count && whole; ++g) {
      whole = memory.recall_lines(spatial, top, call.lines, call.line_step, block_samples * int64_t{j0 + g},
                                  block_samples, job.spat_depth, still, [&](int k) {
                                    return tile_results<SearchMemory::spatial_search>(tile, k, g * block_samples);
                                  });
    }
    if (whole) job.skip_spatial_lines = (uint32_t{1} << call.lines) - 1;
    for (int k = 0; k < call.lines && memory.usable() && !whole; ++k) {
      const bool recalled = each_block(k, [&](int64_t line, int64_t col, const auto& results) {
        return memory.recall(spatial, line, col, block_samples, job.spat_depth, results, still);
      });
      if (recalled) job.skip_spatial_lines |= uint32_t{1} << k;
    }
    search_with(call.simd, job, tile);
    for (int g = 0; g < count && whole; ++g) {
      memory.renew_lines(spatial, top, call.lines, call.line_step, block_samples * int64_t{j0 + g}, block_samples,
                         job.spat_depth);
    }
    for (int k = 0; k < call.lines && memory.keeping() && !whole; ++k) {
      const bool searched = (job.skip_spatial_lines >> k & 1) == 0;
      each_block(k, [&](int64_t line, int64_t col, const auto& results) {
        if (searched) {
          memory.keep(spatial, line, col, block_samples, job.spat_depth, results);
        } else {
          memory.renew(spatial, line, col, block_samples, job.spat_depth);
        }
        return true;
      });
    }
  }
  look_up_with(call.simd, tile_lookup<T>(call, top, j0, count), tile);
  want_prev_with(call.simd, tile_decision(call, top, j0, count), tile);
  for (int g = 0; g < count; ++g) {
    scratch.prev_lines[static_cast<size_t>(j0 - 1 + g)] =
        prev_wanted_lines(tile, call.lines, g * block_samples, block_samples);
  }
}

// Blocks j0 .. j0 + count - 1 of the row, all searched: the samples decided
// and recorded block by block, line by line, left to right, as the rules
// visit them.
template <typename T>
void decide_blocks(const IsseCall& call, IsseScratch& scratch, int64_t top, int32_t j0, int32_t count) {
  const FrameSet& f = call.frames;
  const CleaningPass& pass = call.cx.pass;
  const int64_t p = f.src_pitch;
  const int64_t d = f.dst_pitch;
  if (!by_lanes(scratch, j0)) {
    const int64_t first = block_first(call, top, j0);
    for (int k = 0; k < call.lines; ++k) {
      const int64_t y = top + int64_t{k} * call.line_step;
      std::memcpy(f.dst + y * d + 32 * j0, f.src + y * p + 32 * j0, 32 * static_cast<size_t>(count));
    }
    for (int g = 0; g < count; ++g) {
      const int32_t r = -1 - scratch.radius[static_cast<size_t>(j0 - 1 + g)];
      for (int k = 0; k < call.lines; ++k) {
        const int64_t y = top + int64_t{k} * call.line_step;
        for (int l = g * block_samples; l < (g + 1) * block_samples; ++l) {
          const int64_t c = first + int64_t{k} * call.line_step * p + 2 * l;
          clean_sample(pass, c, f.dst + y * d + 32 * int64_t{j0} + 2 * l, r);
          ++call.report.samples_by_rules;
        }
      }
    }
    return;
  }
  const int32_t tile_index = tile_slot(call, j0 - 1).tile;
  TileMatches<T>& tile = scratch.lanes<T>().tiles[static_cast<size_t>(tile_index)];
  DecisionMemory& kept = call.decisions;
  const int64_t first = block_first(call, top, j0) / 2;
  const int64_t kept_line = int64_t{call.line_step} * p / 2;
  const int lanes = block_samples * count;
  const TileRecords records = scratch.tile_records[static_cast<size_t>(tile_index)];
  prefetch_src_below(call, top, j0, count);
  if (scratch.still_tiles[static_cast<size_t>(tile_index)] != 0) {
    for (int k = 0; k < call.lines; ++k) {
      const int64_t y = top + int64_t{k} * call.line_step;
      write_kept_luma(f.src + y * p + 32 * j0, f.dst + y * d + 32 * j0, kept.luma(first + k * kept_line), lanes);
      if (records != TileRecords::none) std::copy_n(kept.records(first + k * kept_line), lanes, tile.record[k]);
    }
    kept.keep(top_row(call, top), tile_index);
  } else {
    decide_with(call.simd, tile_decision(call, top, j0, count), tile);
    if (call.memory.keeping()) {
      for (int k = 0; k < call.lines; ++k) {
        std::copy_n(tile.value[k], lanes, kept.luma(first + k * kept_line));
        std::copy_n(tile.record[k], lanes, kept.records(first + k * kept_line));
      }
      kept.keep_decided(top_row(call, top), j0 - 1, count, tile_index);
    }
  }
  if (records == TileRecords::none) return;
  LookupJob lookup = tile_lookup<T>(call, top, j0, count);
  if (records == TileRecords::outside_kept_cells) call.kept_cells.name_in(lookup);
  if constexpr (sizeof(T) == 1) {
    call.simd.record8(lookup, tile);
  } else {
    call.simd.record16(lookup, tile);
  }
}

// Tiles whose windows or spatial candidates would leave the frame buffer are
// left to the rules: their blocks carry -1 - radius.
void mark_rules_tiles(const IsseCall& call, std::vector<int32_t>& radius, int64_t top, int32_t block_cols) {
  const int32_t per_tile = call.simd.lanes / block_samples;
  // The first tile reaches furthest back, the last furthest on.
  const bool row_inside = spatial_inside(call, top, 1, block_cols);
  for (int32_t j = 1; j <= block_cols; j += per_tile) {
    const auto at = radius.begin() + (j - 1);
    const auto end = at + std::min(per_tile, block_cols - j + 1);
    const bool windows_inside = std::all_of(at, end, [&](int32_t r) { return r <= call.motion_depth + 1; });
    if (windows_inside && (row_inside || spatial_inside(call, top, j, static_cast<int32_t>(end - at)))) continue;
    std::transform(at, end, at, [](int32_t r) { return -1 - r; });
  }
}

// Block row i before any row is cleaned (which parts of map_write keep their
// entries depends on the rows about them): the radius of every block, and
// whether it records as when its lines were last cleaned (the same radius,
// and nothing its spatial and next searches read changed). Blocks left to
// the rules are taken to record otherwise.
template <typename T>
void plan_block_row(const IsseCall& call, IsseScratch& scratch, int32_t i, int32_t block_cols) {
  const int64_t top = 16 * int64_t{i} + call.field;
  const int64_t last = top + int64_t{call.lines - 1} * call.line_step;
  const SearchMemory& memory = call.memory;
  const int age = call.decisions.age();
  // Blocks of a picture that stands still take one look at each count of
  // changes instead of a check for each search: the widest reach of any is
  // a window's radius, at most motion_depth + 1, and a line beyond.
  // A row all of whose blocks' areas together stand still takes one look
  // for all of them.
  const int32_t src_reach = call.cx.spatial ? call.cx.pass.spat_depth : 0;
  const int32_t reach = call.motion_depth + 2;
  const bool row_quiet =
      memory.quiet_since(age, top, last, block_samples, block_samples * block_cols, src_reach, reach);
  for (int32_t b = 0; b < block_cols; ++b) {
    scratch.quiet[static_cast<size_t>(i - 1) * static_cast<size_t>(block_cols) + static_cast<size_t>(b)] =
        row_quiet ||
        memory.quiet_since(age, top, last, block_samples * int64_t{b + 1}, block_samples, src_reach, reach);
  }
  block_radii<T>(call, scratch, top, block_cols);
  call.decisions.set_radii(i, scratch.radius.data());
  const int32_t* planned = call.decisions.radii(i);
  const int32_t* radii_then = call.decisions.radii_then(i);
  mark_rules_tiles(call, scratch.radius, top, block_cols);
  std::copy(scratch.radius.begin(), scratch.radius.end(),
            scratch.marked_radii.begin() + static_cast<ptrdiff_t>(i - 1) * block_cols);
  for (int32_t b = 0; b < block_cols; ++b) {
    const int32_t radius = scratch.radius[static_cast<size_t>(b)];
    const int64_t col = block_samples * int64_t{b + 1};
    call.decisions.set_records_as_before(
        i, b,
        radius >= 0 && radii_then != nullptr && radii_then[b] == planned[b] &&
            (quiet(scratch, i, b) ||
             (memory.still_since(age, SearchMemory::next_search, top, last, col, block_samples, radius) &&
              (!call.cx.spatial || memory.still_since(age, SearchMemory::spatial_search, top, last, col,
                                                      block_samples, call.cx.pass.spat_depth)))));
  }
}

// Which tiles of block row i take their decisions from the memory: those
// that record as when their lines were last cleaned, whose decisions then
// serve now (see DecisionMemory::kept), and about which prev did not change
// where their prev matches may lie. And which of each tile's records go to
// map_write.
void still_tiles(const IsseCall& call, IsseScratch& scratch, int32_t i, int32_t block_cols) {
  const int32_t per_tile = call.simd.lanes / block_samples;
  const int64_t top = 16 * int64_t{i} + call.field;
  const int64_t last = top + int64_t{call.lines - 1} * call.line_step;
  const int64_t margin = call.motion_depth + 2;
  const auto tiles = static_cast<size_t>((block_cols + per_tile - 1) / per_tile);
  scratch.still_tiles.assign(tiles, 0);
  scratch.tile_records.assign(tiles, TileRecords::all);
  for (int32_t j = 1, tile = 0; j <= block_cols; j += per_tile, ++tile) {
    if (scratch.radius[static_cast<size_t>(j - 1)] < 0) continue;
    const int32_t count = std::min(per_tile, block_cols - j + 1);
    const int64_t col = block_samples * int64_t{j};
    bool all_quiet = true;
    for (int32_t b = j - 1; b < j - 1 + count; ++b) all_quiet = all_quiet && quiet(scratch, i, b);
    scratch.still_tiles[static_cast<size_t>(tile)] =
        call.decisions.kept(i, j - 1, count, tile) &&
        (all_quiet || call.memory.prev_still_since(call.decisions.age(), top - margin, last + margin, col - margin,
                                                   col + block_samples * count - 1 + margin));
    const auto first = scratch.radius.begin() + (j - 1);
    const int32_t radius = *std::max_element(first, first + count);
    scratch.tile_records[static_cast<size_t>(tile)] =
        call.kept_cells.only_kept_reached(i, j - 1, count, radius)   ? TileRecords::none
        : call.kept_cells.some_kept_reached(i, j - 1, count, radius) ? TileRecords::outside_kept_cells
                                                                     : TileRecords::all;
  }
}

// Tiles of block row i that stand still: each takes its decisions from the
// memory and records nothing, its blocks are quiet and the memory holds all
// their lines' next results. Those results are kept again as they stand, and
// the tiles' blocks are left out of the row's searches: `searched` holds
// their radius as -1, other blocks' as planned. Whether every tile did.
bool renew_standing_tiles(const IsseCall& call, IsseScratch& scratch, int64_t top, int32_t i, int32_t block_cols) {
  SearchMemory& memory = call.memory;
  constexpr SearchMemory::Kind next = SearchMemory::next_search;
  const auto col = [](int32_t b) { return block_samples * int64_t{b + 1}; };
  const auto radius = [&](int32_t b) { return scratch.radius[static_cast<size_t>(b)]; };
  const int32_t per_tile = call.simd.lanes / block_samples;
  const int age = call.decisions.age();
  const SearchMemory::RowGroups row = memory.row_groups(top, call.lines, call.line_step);
  scratch.searched.assign(scratch.radius.begin(), scratch.radius.end());
  bool all = true;
  for (int32_t j = 1, tile = 0; j <= block_cols; j += per_tile, ++tile) {
    const int32_t end = std::min(j - 1 + per_tile, block_cols);
    bool standing = scratch.still_tiles[static_cast<size_t>(tile)] != 0 &&
                    scratch.tile_records[static_cast<size_t>(tile)] == TileRecords::none;
    for (int32_t b = j - 1; b < end && standing; ++b) {
      const int32_t r = radius(b);
      standing = quiet(scratch, i, b) &&
                 (memory.group_kept_since(age, next, row, col(b), block_samples, r) ||
                  memory.kept_lines_since(age, next, top, call.lines, call.line_step, col(b), block_samples, r));
    }
    all = all && standing;
    if (!standing) continue;
    for (int32_t b = j - 1; b < end; ++b) {
      if (!memory.renew_group(next, row, col(b), block_samples, radius(b))) {
        memory.renew_lines(next, top, call.lines, call.line_step, col(b), block_samples, radius(b));
      }
      scratch.searched[static_cast<size_t>(b)] = -1;
    }
  }
  return all;
}

// Block row i, planned: the next searches of the blocks grouped by radius;
// tile by tile (as many blocks as the lanes hold) the spatial searches and
// look-ups, which tell where prev is needed; the prev searches there; then
// tile by tile the decisions in the rules' visiting order. Tiles that cannot
// be searched by lanes are decided sample by sample by the rules.
template <typename T>
void clean_block_row(const IsseCall& call, IsseScratch& scratch, MapReset& map_reset, int32_t i, int32_t block_cols) {
  const int64_t top = 16 * int64_t{i} + call.field;
  const int32_t per_tile = call.simd.lanes / block_samples;
  std::vector<int32_t>& radius = scratch.radius;  // by block, j - 1
  const int32_t* planned = call.decisions.radii(i);
  // A next match lies at most `reach` lines below its sample's top-left,
  // which is one line above the sample.
  const int32_t reach = std::max(0, *std::max_element(planned, planned + block_cols));
  const int64_t last_line = top + int64_t{call.lines - 1} * call.line_step;
  map_reset.through((last_line + reach + 2) * call.frames.src_pitch / 2 + 1);
  const auto marked = scratch.marked_radii.begin() + static_cast<ptrdiff_t>(i - 1) * block_cols;
  radius.assign(marked, marked + block_cols);
  scratch.prev_lines.assign(static_cast<size_t>(block_cols), 0);
  still_tiles(call, scratch, i, block_cols);
  if (renew_standing_tiles(call, scratch, top, i, block_cols)) ++call.report.rows_taken_whole;
  group_blocks(scratch.searched.data(), block_cols, per_tile, scratch.order, scratch.groups);
  for (const BlockGroup& group : scratch.groups) search_group<T>(call, scratch, top, group, SearchedFrame::next);
  for (int32_t j = 1; j <= block_cols; j += per_tile) {
    prepare_blocks<T>(call, scratch, top, j, std::min(per_tile, block_cols - j + 1));
  }
  for (const BlockGroup& group : scratch.groups) search_group<T>(call, scratch, top, group, SearchedFrame::prev);
  PrevSamples<T>& one_by_one = scratch.lanes<T>().prev_samples;
  if (!one_by_one.empty()) {
    one_by_one.search(call.simd, call.planes.src(), call.planes.prev(), call.frames.src_pitch / 2,
                      measures_fit_bytes(call.cx.pass.temp_precision));
  }
  for (int32_t j = 1; j <= block_cols; j += per_tile) {
    decide_blocks<T>(call, scratch, top, j, std::min(per_tile, block_cols - j + 1));
  }
}

template <typename T>
void clean_blocks(const IsseCall& call, KernelWorkspace& workspace, MapReset& map_reset, const IsseGrid& grid) {
  workspace.isse.quiet.assign(static_cast<size_t>(grid.block_rows) * static_cast<size_t>(grid.block_cols), 0);
  workspace.isse.marked_radii.resize(workspace.isse.quiet.size());
  for (int32_t i = 1; i <= grid.block_rows; ++i) plan_block_row<T>(call, workspace.isse, i, grid.block_cols);
  if (call.frames.src_pitch % 2 == 0) {
    workspace.kept_cells.plan(workspace.decisions, grid.block_rows, grid.block_cols, call.frames.height,
                              call.frames.src_pitch / 2);
  }
  if (workspace.kept_cells.any()) map_reset.leave(&workspace.kept_cells);
  for (int32_t i = 1; i <= grid.block_rows; ++i) {
    clean_block_row<T>(call, workspace.isse, map_reset, i, grid.block_cols);
  }
}

// The lines of the field not cleaned, between the side columns, as src has
// them; each a few lines ahead of its copy.
void copy_other_field(const FrameSet& frames, const IsseGrid& grid, int32_t field) {
  const int32_t end_byte = grid.blocks_end_byte();
  for (int32_t y = 16 + 1 - field; y < grid.bottom_line; y += 2) {
    if (y + 4 < grid.bottom_line) fetch_bytes(frames.src + int64_t{y + 4} * frames.src_pitch + 32, end_byte - 32);
    copy_src_area(frames, 32, end_byte, y, y + 1);
  }
}

void clean_isse(FilterState& state, const FrameSet& frames, const BlockCopy& block_copy, KernelWorkspace& workspace,
                const SearchPrimitives& simd, bool field) {
  workspace.last_call = {};
  workspace.decisions.new_call();
  workspace.kept_cells.clear();
  workspace.planes.begin_call(workspace.frame_keys);
  if (!fast_path_applies(state, frames, workspace)) {
    (field ? reference::clean_field_isse : reference::clean_frame_isse)(state, frames, block_copy);
    return;
  }
  workspace.last_call.fast = true;
  swap_maps(state);
  MapReset map_reset(state);
  const int32_t f = field ? select_field(state, frames) : 0;
  if (!isse_border_fits(frames)) {
    copy_whole_frame(frames, block_copy);
    return;
  }
  const IsseGrid grid = isse_grid(frames.row_size, frames.height);
  copy_isse_top_and_sides(frames, block_copy);
  if (grid.has_blocks()) {
    extract_planes(simd, frames, workspace.planes);
    const CleaningPass pass = make_cleaning_pass(state, frames, TemporalMean::halved_sum);
    fill_displacements(workspace.isse.displacements, frames.src_pitch);
    const bool bytes = byte_lanes_suffice(state);
    workspace.memory.begin_call(workspace.planes, frames.height, frames.src_pitch / 2,
                                search_settings(state, true, field), simd.count_changes);
    const DecisionSettings decided{simd.lanes,          field,         grid.block_rows,
                                   grid.block_cols,     state.temp_precision, state.spat_precision,
                                   state.spat_depth,    state.threshold,      state.motion_depth,
                                   frames.src_pitch,    frames.height};
    workspace.decisions.begin_call(decided, f, field ? 2 : 1, state.map_read, state.map_write, state.map_entries());
    const IsseCall call{frames,
                        simd,
                        workspace.planes,
                        workspace.memory,
                        workspace.decisions,
                        workspace.kept_cells,
                        {pass, state.spat_precision > 0 && state.spat_depth >= 0, &workspace.isse.displacements},
                        state.motion_depth,
                        f,
                        field ? 8 : 16,
                        field ? 2 : 1,
                        workspace.last_call};
    if (bytes) {
      clean_blocks<uint8_t>(call, workspace, map_reset, grid);
    } else {
      clean_blocks<uint16_t>(call, workspace, map_reset, grid);
    }
    workspace.memory.end_call(workspace.planes);
    map_reset.through(state.map_entries());
    workspace.decisions.end_call(state.map_write, state.map_entries(), (16 - 1) * int64_t{frames.src_pitch} / 2);
  }
  copy_isse_bottom(frames, block_copy, grid);
  copy_isse_uncovered(frames, grid);
  if (field) copy_other_field(frames, grid, f);
}

template <InstructionSet isa>
void frame_kernel(FilterState& state, const FrameSet& frames, const BlockCopy& block_copy, KernelWorkspace& workspace) {
  clean_isse(state, frames, block_copy, workspace, search_primitives(isa), false);
}

template <InstructionSet isa>
void field_kernel(FilterState& state, const FrameSet& frames, const BlockCopy& block_copy, KernelWorkspace& workspace) {
  clean_isse(state, frames, block_copy, workspace, search_primitives(isa), true);
}

}  // namespace

Kernel isse_frame_kernel(InstructionSet isa) {
  switch (isa) {
    case InstructionSet::sse2: return &frame_kernel<InstructionSet::sse2>;
    case InstructionSet::avx2: return &frame_kernel<InstructionSet::avx2>;
    case InstructionSet::avx512: return &frame_kernel<InstructionSet::avx512>;
    default: return &frame_kernel<InstructionSet::portable>;
  }
}

Kernel isse_field_kernel(InstructionSet isa) {
  switch (isa) {
    case InstructionSet::sse2: return &field_kernel<InstructionSet::sse2>;
    case InstructionSet::avx2: return &field_kernel<InstructionSet::avx2>;
    case InstructionSet::avx512: return &field_kernel<InstructionSet::avx512>;
    default: return &field_kernel<InstructionSet::portable>;
  }
}

}  // namespace brisen::fast
