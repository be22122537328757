// The two match maps and their roles.
#pragma once

#include "kernels/filter_state.h"

namespace brisen {

// Start of every cleaning pass: the map the previous pass filled becomes
// map_read, the other one becomes map_write and loses its match entries.
// Entry 0 of either map, the frame tag, is left alone.
void swap_and_reset_maps(FilterState& state);

// The swap alone, for a pass that resets map_write with MapReset.
void swap_maps(FilterState& state);

// Parts of map_write a pass knows to hold their final entries already: they
// are neither reset nor recorded into.
class KeptEntries {
 public:
  // Resets entries from .. to - 1 of `map` but the kept ones.
  virtual void reset_others(int32_t* map, int64_t from, int64_t to) const = 0;

 protected:
  ~KeptEntries() = default;
};

// Resets the match entries of map_write piece by piece, each piece just
// before the records that can reach it, while it is still in cache for them;
// what is left is reset when it goes out of scope, so that after the pass
// map_write holds what swap_and_reset_maps and the same records give.
class MapReset {
 public:
  explicit MapReset(const FilterState& state) : map_(state.map_write), entries_(state.map_entries()) {}
  MapReset(const MapReset&) = delete;
  MapReset& operator=(const MapReset&) = delete;
  ~MapReset() { through(entries_); }

  // Entries up to `end` (exclusive) are reset.
  void through(int64_t end);
  // From here on, entries `kept` names are left as they are.
  void leave(const KeptEntries* kept) { kept_ = kept; }

 private:
  int32_t* map_;
  const KeptEntries* kept_ = nullptr;
  int64_t entries_;
  int64_t done_ = 1;  // entry 0 is the frame tag
};

// Empties a whole map, frame tag included.
void clear_map(int32_t* map, int32_t entries);

}  // namespace brisen
