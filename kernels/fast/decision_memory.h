// The decisions of the integer-SSE kernels' tiles, kept for the parts of the
// picture that stand still. A sample's luma and whether it records its next
// match follow from src, prev and next about it, from its block's radius
// and from the map entry it reads. Where all of these are as they were when
// the same lines were last cleaned, a tile takes its decisions from then
// instead of looking up, searching prev and deciding again.
//
// The map entries are mostly not compared one by one. An entry holds the
// last of the records the call before made there, and those come from
// samples at most motion_depth + 1 away. So where the tile and its
// neighbours recorded the same in the call before as in the call before
// that, the tile reads the same entries now as then. Where a neighbour
// recorded otherwise, the entries the tile reads are compared with those its
// kept decisions read, which are kept with them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernels/filter_state.h"

namespace brisen {

// What a tile's decisions depend on besides the luma, the radii and the maps.
struct DecisionSettings {
  int32_t lanes = 0;  // tile width
  bool field = false;
  int32_t block_rows = 0;
  int32_t block_cols = 0;
  int32_t temp_precision = 0;
  int32_t spat_precision = 0;
  int32_t spat_depth = 0;
  int32_t threshold = 0;
  int32_t motion_depth = 0;
  // Frame geometry: a map entry names a position counted with the pitch.
  int32_t pitch = 0;
  int32_t height = 0;
  friend bool operator==(const DecisionSettings&, const DecisionSettings&) = default;
};

class DecisionMemory {
 public:
  explicit DecisionMemory(const FilterState& state);  // throws std::bad_alloc

  // Every call of an integer-SSE kernel starts here, fast or not.
  void new_call() { ++call_; }
  // Start of a fast call that cleans blocks, once the maps are swapped. `age`
  // is how many calls back the same lines were cleaned (1, or 2 for the field
  // kernel); `field` the field this call cleans. Kept decisions serve only
  // where map_read is what the fast calls before left.
  void begin_call(const DecisionSettings& settings, int field, int age, const int32_t* map_read,
                  const int32_t* map_write, int64_t map_entries);
  // End of that call, once every entry of map_write holds its final value.
  void end_call(const int32_t* map_write, int64_t entries, int64_t first_recorded);

  int age() const { return age_; }

  // Each block row, before any tile of it is checked: the radius of every
  // block, by j - 1.
  void set_radii(int32_t row, const int32_t* radius);
  // The radii the blocks of the row had when these lines were last cleaned,
  // by j - 1, or null if unknown.
  const int32_t* radii_then(int32_t row) const;

  // Whether block `block` (j - 1) of the row records the same as when these
  // lines were last cleaned; set for every block of every row.
  void set_records_as_before(int32_t row, int32_t block, bool same);
  // Whether the decisions of tile `tile`, blocks first_block .. first_block +
  // count - 1 (j - 1), made when these lines were last cleaned serve, as far
  // as this memory can tell: they were kept, and the map entries the tile
  // reads are those it read then. The tile must record as before itself.
  bool kept(int32_t row, int32_t first_block, int32_t count, int32_t tile) const;

  // The radii of block row `row` set for this call, by j - 1.
  const int32_t* radii(int32_t row) const;
  // How far from its samples' neighbourhoods block `block` (j - 1) of the
  // row can record: its wider radius of this call and of two calls before
  // (whose records map_write holds), or the widest any block can have where
  // either is unknown.
  int32_t record_reach(int32_t row, int32_t block) const;

  // Whether map_write holds what the fast call two before left in it (the
  // maps swap every call), on frames of the same geometry and with the same
  // settings as this call and the one between.
  bool map_write_as_left() const { return write_as_left_; }
  // Whether block `block` (j - 1) of the row records now as it did two calls
  // before.
  bool records_as_two_calls_before(int32_t row, int32_t block) const;

  // The kept luma and record flags (nonzero or 0) of plane index i.
  uint8_t* luma(int64_t i) { return luma_.get() + i; }
  uint8_t* records(int64_t i) { return records_.get() + i; }
  // The tile's decisions are now in luma() and records(): taken from when
  // its lines were last cleaned (keep), or made now (keep_decided, which
  // keeps the map entries they read too).
  void keep(int32_t row, int32_t tile);
  void keep_decided(int32_t row, int32_t first_block, int32_t count, int32_t tile);

 private:
  static constexpr int ring = 3;  // calls whose radii and flags are known
  struct CallFacts {
    int64_t call = -1;
    int field = 0;
    std::vector<int32_t> radius;   // by row and block
    std::vector<uint8_t> records;  // by row and block: recorded as before
  };
  CallFacts& facts(int64_t call) { return facts_[call % ring]; }
  const CallFacts* known(int64_t call) const;
  int32_t tiles_per_row() const { return (settings_.block_cols + settings_.lanes / 16 - 1) / (settings_.lanes / 16); }
  // The map entries the samples of a tile read, line by line: `lanes`
  // entries from `first`, a line every `step`; the same plane index less
  // `to_entry` is where the decision of each sample is kept.
  struct TileEntries {
    int64_t first;
    int64_t step;
    int lines;
    int lanes;
    int64_t to_entry;
  };
  TileEntries tile_entries(int32_t row, int32_t first_block, int32_t count) const;
  bool entries_as_kept(int32_t row, int32_t first_block, int32_t count) const;
  // Whether the entries lie in the map, and their samples in the memory.
  bool inside(const TileEntries& e) const;

  int64_t samples_;
  std::unique_ptr<uint8_t[]> luma_;
  std::unique_ptr<uint8_t[]> records_;
  std::unique_ptr<int32_t[]> entries_;  // read by the kept decisions, by plane index
  const int32_t* map_read_ = nullptr;
  int64_t map_entries_ = 0;
  std::vector<int64_t> kept_call_[2];  // by field, row and tile
  CallFacts facts_[ring];
  DecisionSettings settings_{};
  int64_t call_ = 0;
  int field_ = 0;
  int age_ = 1;
  bool in_use_ = false;
  // How many fast calls in a row, up to this one, found map_read as the call
  // before left it.
  int maps_chained_ = 0;
  int64_t last_fast_call_ = -1;
  // An entry each of the last two fast calls recorded, to tell that its
  // map_write is untouched when it comes back as map_read, and as map_write.
  struct LeftEntry {
    int64_t call = -1;
    const int32_t* map = nullptr;
    int64_t index = -1;
    int32_t value = -1;
    bool holds(int64_t in_call, const int32_t* in_map) const {
      return call == in_call && map == in_map && index >= 0 && in_map[index] == value;
    }
  };
  LeftEntry left_[2];
  bool write_as_left_ = false;
};

}  // namespace brisen
