// The parts of map_write the integer-SSE kernels leave as they are. The maps
// swap every call, so map_write comes back holding what the call two before
// left in it. An entry ends a call as the last record written into it, and
// records come only from samples within the widest window's radius. So where
// every block that can record into a part of the map records as it did two
// calls before, the part already holds its final entries: it is neither reset
// nor recorded into, and blocks whose records all land in such parts need not
// know their next matches.
//
// Parts are cells of fast::CellGrid: halves of a block row's lines by halves
// of a block column's columns (each entry on the line and column of its
// neighbourhood's top-left, one up and left of its sample); the lines and
// columns beyond the blocks belong to the cells at the edges. A block reaches
// as far as its own radius, now and two calls before.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/fast/decision_memory.h"
#include "kernels/fast/search_jobs.h"
#include "kernels/filter_state.h"
#include "kernels/match_maps.h"

namespace brisen {

class KeptMapCells final : public KeptEntries {
 public:
  explicit KeptMapCells(const FilterState& state);  // throws std::bad_alloc

  // Start of a call of an integer-SSE kernel, once the radii of every block
  // and whether it records as two calls before are set in `decisions`: the
  // map has `lines` lines of `stride` entries.
  void plan(const DecisionMemory& decisions, int32_t block_rows, int32_t block_cols, int64_t lines, int64_t stride);
  // Keeps nothing this call.
  void clear() { any_ = false; }
  bool any() const { return any_; }

  // Whether the records of blocks first_block .. first_block + count - 1
  // (j - 1) of block row `row`, the widest of whose radii is `radius`, can
  // land in kept cells only, or in some.
  bool only_kept_reached(int32_t row, int32_t first_block, int32_t count, int32_t radius) const {
    return reached(row, first_block, count, radius, true);
  }
  bool some_kept_reached(int32_t row, int32_t first_block, int32_t count, int32_t radius) const {
    return reached(row, first_block, count, radius, false);
  }

  void reset_others(int32_t* map, int64_t from, int64_t to) const override;

  // Names the kept cells in a tile's job, whose records land both in kept
  // cells and in others, so that it records into the others only.
  void name_in(fast::LookupJob& job) const {
    job.kept_cells = cells_.data();
    job.cells = grid_;
  }

 private:
  bool kept(int64_t band, int64_t col) const { return cells_[static_cast<size_t>(band * cols_ + col)] != 0; }
  int64_t band_of(int64_t line) const { return grid_.band_of(line); }
  int64_t col_of(int64_t x) const { return grid_.col_of(x); }
  // First and last column of a cell column.
  int64_t col_first(int64_t c) const { return c == 0 ? 0 : fast::CellGrid::size * c - 1; }
  int64_t col_last(int64_t c) const { return c == cols_ - 1 ? stride_ - 1 : fast::CellGrid::size * (c + 1) - 2; }
  bool reached(int32_t row, int32_t first_block, int32_t count, int32_t radius, bool all) const;

  fast::CellGrid grid_;
  std::vector<uint32_t> cells_;  // by band and cell column: kept
  // Kept cells above and left of each cell corner, by band and column (one
  // more of each): a tile's reach is looked at once, not cell by cell.
  std::vector<uint32_t> kept_sums_;
  struct Run {
    int64_t first, end;  // columns of a map line
  };
  std::vector<Run> reset_runs_;      // by band, of the cells not kept
  std::vector<int64_t> band_runs_;  // each band's first run, and the end
  bool any_ = false;
  int64_t bands_ = 0;
  int64_t cols_ = 0;
  int64_t lines_ = 0;
  int64_t stride_ = 0;
};

}  // namespace brisen
