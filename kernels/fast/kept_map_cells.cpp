#include "kernels/fast/kept_map_cells.h"

#include <algorithm>

namespace brisen {
namespace {

int64_t floor_div16(int64_t v) { return v >= 0 ? v / 16 : -((15 - v) / 16); }

}  // namespace

// Room for the cells and blocks of frames of the filter's geometry, made
// here so that no call allocates; a call on larger frames keeps nothing.
KeptMapCells::KeptMapCells(const FilterState& state) {
  const int64_t rows = std::max(0, state.frame_height) / 16 + 3;
  const int64_t cols = std::max(0, state.frame_pitch) / 32 + 3;  // 16 samples of 2 bytes each
  cells_.reserve(static_cast<size_t>(rows * cols));
  band_any_.reserve(static_cast<size_t>(rows));
  reset_runs_.reserve(static_cast<size_t>(rows * cols));
  band_runs_.reserve(static_cast<size_t>(rows + 1));
  changed_blocks_.reserve(static_cast<size_t>(rows * cols));
}

void KeptMapCells::plan(const DecisionMemory& decisions, int32_t block_rows, int32_t block_cols, int64_t lines,
                        int64_t stride) {
  any_ = false;
  reach_ = decisions.widest_radius();
  if (!decisions.map_write_as_left() || reach_ < 0 || block_rows < 1 || block_cols < 1) return;
  bands_ = block_rows + 2;
  cols_ = block_cols + 2;
  grid_ = {static_cast<int32_t>(bands_), static_cast<int32_t>(cols_)};
  lines_ = lines;
  stride_ = stride;
  const auto blocks = static_cast<size_t>(block_rows + 1) * static_cast<size_t>(block_cols + 1);
  if (static_cast<size_t>(bands_ * cols_) > cells_.capacity() || blocks > changed_blocks_.capacity() ||
      static_cast<size_t>(bands_) > band_any_.capacity() || static_cast<size_t>(bands_ * cols_) > reset_runs_.capacity() ||
      static_cast<size_t>(bands_ + 1) > band_runs_.capacity()) {
    return;
  }
  // changed[i * w + j]: blocks of rows below i and columns below j (both
  // 1-based) that do not record as two calls before.
  const int64_t w = block_cols + 1;
  changed_blocks_.assign(blocks, 0);
  for (int32_t i = 1; i <= block_rows; ++i) {
    uint32_t on_row = 0;
    for (int32_t j = 1; j <= block_cols; ++j) {
      on_row += decisions.records_as_two_calls_before(i, j - 1) ? 0 : 1;
      changed_blocks_[static_cast<size_t>(i * w + j)] = changed_blocks_[static_cast<size_t>((i - 1) * w + j)] + on_row;
    }
  }
  cells_.assign(static_cast<size_t>(bands_ * cols_), 0);
  band_any_.assign(static_cast<size_t>(bands_), 0);
  for (int64_t b = 0; b < bands_; ++b) {
    // The blocks whose samples lie within reach of the band's entries, each
    // one line below and one sample right of its entry.
    const int64_t i0 = std::max<int64_t>(1, floor_div16(band_first(b) + 1 - reach_));
    const int64_t i1 = std::min<int64_t>(block_rows, floor_div16(band_last(b) + 1 + reach_));
    for (int64_t c = 0; c < cols_; ++c) {
      const int64_t j0 = std::max<int64_t>(1, floor_div16(col_first(c) + 1 - reach_));
      const int64_t j1 = std::min<int64_t>(block_cols, floor_div16(col_last(c) + 1 + reach_));
      bool same = true;
      if (i0 <= i1 && j0 <= j1) {
        const auto at = [&](int64_t i, int64_t j) { return changed_blocks_[static_cast<size_t>(i * w + j)]; };
        same = at(i1, j1) - at(i0 - 1, j1) - at(i1, j0 - 1) + at(i0 - 1, j0 - 1) == 0;
      }
      cells_[static_cast<size_t>(b * cols_ + c)] = same;
      band_any_[static_cast<size_t>(b)] |= same;
      any_ |= same;
    }
  }
  // Each band's runs of cells that are not kept, as columns of a map line.
  reset_runs_.clear();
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

bool KeptMapCells::reached(int32_t row, int32_t first_block, int32_t count, bool all) const {
  if (!any_) return false;
  const int64_t top = 16 * int64_t{row};
  const int64_t left = 16 * int64_t{first_block + 1};
  const int64_t b0 = band_of(std::max<int64_t>(0, top - 1 - reach_));
  const int64_t b1 = band_of(std::min(lines_ - 1, top + 14 + reach_));
  const int64_t c0 = col_of(std::max<int64_t>(0, left - 1 - reach_));
  const int64_t c1 = col_of(std::min(stride_ - 1, left + 16 * int64_t{count} - 2 + reach_));
  for (int64_t b = b0; b <= b1; ++b) {
    for (int64_t c = c0; c <= c1; ++c) {
      if (kept(b, c) != all) return !all;
    }
  }
  return all;
}

void KeptMapCells::reset_others(int32_t* map, int64_t from, int64_t to) const {
  if (!any_) {
    std::fill(map + from, map + std::max(from, to), -1);
    return;
  }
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
