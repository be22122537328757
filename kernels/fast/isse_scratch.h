// Scratch memory of the fast integer-SSE kernels.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "kernels/fast/block_groups.h"
#include "kernels/fast/block_staging.h"
#include "kernels/fast/prev_samples.h"
#include "kernels/fast/search_jobs.h"
#include "kernels/filter_state.h"

namespace brisen {

// Which of a tile's records go to map_write: all, none (they all land where
// map_write keeps its entries), or those that land elsewhere.
enum class TileRecords : uint8_t { all, none, outside_kept_cells };

// What the kernels keep per lane type (bytes, or 16-bit lanes).
template <typename T>
struct IsseLanes {
  explicit IsseLanes(int32_t block_cols)
      : tiles(new fast::TileMatches<T>[static_cast<size_t>(block_cols) + 1]()),
        prev_samples((static_cast<size_t>(block_cols) + 1) * fast::max_tile_lines * 16) {}
  fast::TileMatches<T> searched{};  // one group's temporal search
  // The tiles of a block row, as many blocks to a tile as the lanes hold,
  // from the searches to the decisions. Value-initialized: a line no prev
  // search visits keeps earlier results, on which no decision depends.
  std::unique_ptr<fast::TileMatches<T>[]> tiles;
  // The samples of the block row searched one by one in prev.
  fast::PrevSamples<T> prev_samples;
};

struct IsseScratch {
  // Throws std::bad_alloc.
  explicit IsseScratch(const FilterState& state)
      : block_cols(state.frame_row_size >= 96 ? (state.frame_row_size >> 5) - 2 : 0),
        bytes(block_cols),
        words(block_cols),
        staging(new fast::BlockStaging()),
        presearched(new fast::PresearchMatches[static_cast<size_t>(block_cols) + 1]) {
    radius.reserve(static_cast<size_t>(block_cols) + 1);
    searched.reserve(static_cast<size_t>(block_cols) + 1);
    order.reserve(static_cast<size_t>(block_cols) + 1);
    groups.reserve(static_cast<size_t>(block_cols) + 1);
    prev_lines.reserve(static_cast<size_t>(block_cols) + 1);
    still_tiles.reserve(static_cast<size_t>(block_cols) + 1);
    tile_records.reserve(static_cast<size_t>(block_cols) + 1);
    // A call's frames hold at most frame_bytes, blocks of 16 lines by 32 bytes.
    quiet.reserve(static_cast<size_t>(std::max(0, state.frame_bytes) / 512 + 1));
    marked_radii.reserve(quiet.capacity());
  }

  template <typename T>
  IsseLanes<T>& lanes() {
    if constexpr (sizeof(T) == 1) {
      return bytes;
    } else {
      return words;
    }
  }

  int32_t block_cols;
  IsseLanes<uint8_t> bytes;
  IsseLanes<uint16_t> words;
  fast::DisplacementTable displacements;
  std::unique_ptr<fast::BlockStaging> staging;
  std::unique_ptr<fast::PresearchMatches[]> presearched;  // by block, j - 1
  // Per block row: radius by block (< 0: decided by the rules), the lines of
  // each block that need a prev search (bit k: line k), the blocks in search
  // order and their groups.
  std::vector<int32_t> radius;
  std::vector<uint32_t> prev_lines;
  std::vector<uint8_t> still_tiles;  // by tile: decisions taken from the memory
  std::vector<TileRecords> tile_records;  // by tile
  // By block row and block: nothing any check of the block looks at changed
  // (SearchMemory::quiet_since).
  std::vector<uint8_t> quiet;
  // By block row and block: the radius planned, -1 - radius where the tile
  // is left to the rules (see mark_rules_tiles).
  std::vector<int32_t> marked_radii;
  std::vector<int32_t> searched;  // radius by block; -1: not searched (see renew_standing_tiles)
  std::vector<int32_t> order;
  std::vector<fast::BlockGroup> groups;
};

}  // namespace brisen
