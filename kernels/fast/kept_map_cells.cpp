/*
 * Plans which cells of map_write's map keep their entries across a call, then answers two queries
 * from that plan. plan must run first for each geometry. It marks the cells, builds a summed-area
 * table over them and lists each band's runs of cells that are not kept. reached and reset_others
 * only read what plan built. If plan stops early, any_ stays false, so reached answers false and
 * reset_others clears the whole range.
 */
#include "kernels/fast/kept_map_cells.h"

#include <algorithm>

namespace brisen {

// Room for the cells of frames of the filter's geometry, made here so that no
// call allocates; a call on larger frames keeps nothing.
KeptMapCells::KeptMapCells(const FilterState& state) {
  const int64_t bands = std::max(0, state.frame_height) / fast::CellGrid::size + 4;
  const int64_t cols = std::max(0, state.frame_pitch) / 2 / fast::CellGrid::size + 4;
  cells_.reserve(static_cast<size_t>(bands * cols));
  kept_sums_.reserve(static_cast<size_t>((bands + 1) * (cols + 1)));
  reset_runs_.reserve(static_cast<size_t>(bands * cols));
  band_runs_.reserve(static_cast<size_t>(bands + 1));
}

void KeptMapCells::plan(const DecisionMemory& decisions, int32_t block_rows, int32_t block_cols, int64_t lines,
                        int64_t stride) {
  // Cleared first so that every early return below leaves no cell kept.
  any_ = false;
  if (!decisions.map_write_as_left() || block_rows < 1 || block_cols < 1) return;
  // Two cells to a block each way, and one beyond the blocks at either edge.
  constexpr int per_block = 16 / fast::CellGrid::size;
  bands_ = per_block * (int64_t{block_rows} + 1) + 1;
  cols_ = per_block * (int64_t{block_cols} + 1) + 1;
  grid_ = {static_cast<int32_t>(bands_), static_cast<int32_t>(cols_)};
  lines_ = lines;
  stride_ = stride;
  // If the reserved room is too small for this geometry, nothing is kept and nothing allocates.
  if (static_cast<size_t>(bands_ * cols_) > cells_.capacity() ||
      static_cast<size_t>(bands_ * cols_) > reset_runs_.capacity() ||
      static_cast<size_t>((bands_ + 1) * (cols_ + 1)) > kept_sums_.capacity() ||
      static_cast<size_t>(bands_ + 1) > band_runs_.capacity()) {
    return;
  }
  // Cells within reach of a block that does not record as two calls before
  // (one line above and one sample left of its samples) are not kept.
  cells_.assign(static_cast<size_t>(bands_ * cols_), 1);
  // Every cell starts as kept, and each block that records differently clears its reach. Block
  // rows start at 1 and block b sits at samples 16 * (b + 1), one block in from the left edge.
  for (int32_t i = 1; i <= block_rows; ++i) {
    for (int32_t b = 0; b < block_cols; ++b) {
      if (decisions.records_as_two_calls_before(i, b)) continue;
      const int64_t reach = decisions.record_reach(i, b);
      const int64_t top = 16 * int64_t{i} - 1;
      const int64_t left = 16 * int64_t{b + 1} - 1;
      const int64_t c0 = grid_.col_of(left - reach);
      const int64_t c1 = grid_.col_of(left + 15 + reach);
      for (int64_t band = grid_.band_of(top - reach); band <= grid_.band_of(top + 15 + reach); ++band) {
        std::fill(cells_.begin() + band * cols_ + c0, cells_.begin() + band * cols_ + c1 + 1, 0u);
      }
    }
  }
  any_ = std::find(cells_.begin(), cells_.end(), 1u) != cells_.end();
  // The table has a zero first row and column. Entry (b + 1, c + 1) counts the kept cells in bands
  // 0..b and columns 0..c.
  const int64_t w = cols_ + 1;
  kept_sums_.assign(static_cast<size_t>((bands_ + 1) * w), 0u);
  for (int64_t b = 0; b < bands_; ++b) {
    uint32_t on_band = 0;
    for (int64_t c = 0; c < cols_; ++c) {
      on_band += cells_[static_cast<size_t>(b * cols_ + c)];
      kept_sums_[static_cast<size_t>((b + 1) * w + c + 1)] = kept_sums_[static_cast<size_t>(b * w + c + 1)] + on_band;
    }
  }
  // Each band's runs of cells that are not kept, as columns of a map line.
  reset_runs_.clear();
  // These are offsets: band b's runs are reset_runs_ from band_runs_[b] up to band_runs_[b + 1].
  band_runs_.assign(1, 0);
  for (int64_t b = 0; b < bands_; ++b) {
    for (int64_t c = 0; c < cols_;) {
      if (kept(b, c)) {
        ++c;
        continue;
      }
      const int64_t first = col_first(c);
      while (c < cols_ && !kept(b, c)) ++c;
      reset_runs_.push_back({first, col_last(c - 1) + 1});
    }
    band_runs_.push_back(static_cast<int64_t>(reset_runs_.size()));
  }
}

bool KeptMapCells::reached(int32_t row, int32_t first_block, int32_t count, int32_t radius, bool all) const {
  if (!any_ || radius < 0) return false;
  const int64_t top = 16 * int64_t{row};
  const int64_t left = 16 * int64_t{first_block + 1};
  const int64_t b0 = band_of(std::max<int64_t>(0, top - 1 - radius));
  const int64_t b1 = band_of(std::min(lines_ - 1, top + 14 + radius));
  const int64_t c0 = col_of(std::max<int64_t>(0, left - 1 - radius));
  const int64_t c1 = col_of(std::min(stride_ - 1, left + 16 * int64_t{count} - 2 + radius));
  // A window emptied by clamping has no cells, so all holds vacuously and any finds none.
  if (b1 < b0 || c1 < c0) return all;
  const auto sum = [&](int64_t b, int64_t c) { return kept_sums_[static_cast<size_t>(b * (cols_ + 1) + c)]; };
  // Inclusion–exclusion over the table counts the kept cells of the window in constant time. all
  // needs every cell kept, otherwise one kept cell is enough.
  const uint32_t kept_cells = sum(b1 + 1, c1 + 1) - sum(b1 + 1, c0) - sum(b0, c1 + 1) + sum(b0, c0);
  return all ? kept_cells == static_cast<uint32_t>((b1 - b0 + 1) * (c1 - c0 + 1)) : kept_cells != 0;
}

void KeptMapCells::reset_others(int32_t* map, int64_t from, int64_t to) const {
  if (!any_) {
    // std::max turns a range with to below from into an empty fill.
    std::fill(map + from, map + std::max(from, to), -1);
    return;
  }
  // Walks one map line at a time. On each line, -1 goes only over its band's runs that are not
  // kept, clipped to [e, end).
  for (int64_t e = from; e < to;) {
    const int64_t line = e / stride_;
    const int64_t start = line * stride_;
    const int64_t end = std::min(to, start + stride_);
    const auto b = static_cast<size_t>(band_of(line));
    for (int64_t r = band_runs_[b]; r < band_runs_[b + 1]; ++r) {
      const Run& run = reset_runs_[static_cast<size_t>(r)];
      const int64_t first = std::max(e, start + run.first);
      const int64_t last = std::min(end, start + run.end);
      if (first < last) std::fill(map + first, map + last, -1);
    }
    e = end;
  }
}

}  // namespace brisen
