/*
 * Swaps which of the two match maps is written and which is read, then resets map_write's match
 * entries to -1, either all at once or in pieces through MapReset.
 */
#include "kernels/match_maps.h"

#include <algorithm>

namespace brisen {

void swap_and_reset_maps(FilterState& state) {
  swap_maps(state);
  if (state.map_entries() > 1) std::fill(state.map_write + 1, state.map_write + state.map_entries(), -1);
}

void swap_maps(FilterState& state) {
  if (state.map_write == state.map_a) {
    state.map_write = state.map_b;
    state.map_read = state.map_a;
  } else {
    state.map_write = state.map_a;
    state.map_read = state.map_b;
  }
}

void MapReset::through(int64_t end) {
  end = std::min(end, entries_);
  // Repeated or lower ends do nothing, so done_ only grows.
  if (end <= done_) return;
  if (kept_ != nullptr) {
    kept_->reset_others(map_, done_, end);
  } else {
    std::fill(map_ + done_, map_ + end, -1);
  }
  done_ = end;
}

void clear_map(int32_t* map, int32_t entries) { std::fill(map, map + entries, -1); }

}  // namespace brisen
