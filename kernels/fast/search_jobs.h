// What the vector searches of one tile take and give. A tile is a run of
// `lanes` neighbouring luma samples on each of up to 16 lines; the searches work
// on luma planes (one byte per sample, sample c of a frame at index c / 2), so
// that every plain position offset of the rules carries over as offset / 2.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kernels/fast/change_counts.h"

namespace brisen::fast {

inline constexpr int max_tile_lanes = 64;
inline constexpr int max_tile_lines = 16;

// Search results of a tile, [line][lane]. Lane type T is uint8_t when every
// precision is at most 255 and every window has at most 255 displacements
// (measures then saturate at 255, which changes no comparison with a
// precision), otherwise uint16_t. Indices are displacement codes (see
// DisplacementCode): the same displacement has the same index in every window.
template <typename T>
struct TileMatches {
  T prev_measure[max_tile_lines][max_tile_lanes];
  T next_measure[max_tile_lines][max_tile_lanes];
  T next_index[max_tile_lines][max_tile_lanes];
  T above_measure[max_tile_lines][max_tile_lanes];
  T above_value[max_tile_lines][max_tile_lanes];
  T below_measure[max_tile_lines][max_tile_lanes];
  T below_value[max_tile_lines][max_tile_lanes];
  // The matched centres the searches found, and where the previous frame's
  // map gives the prev match (known), its centre.
  T prev_value[max_tile_lines][max_tile_lanes];
  T next_value[max_tile_lines][max_tile_lanes];
  T known[max_tile_lines][max_tile_lanes];  // nonzero or 0
  T known_value[max_tile_lines][max_tile_lanes];
  // Samples whose decision turns on their prev match (nonzero or 0), set
  // once the spatial and next searches are done and the map is read. Any
  // other sample is decided alike whatever prev holds, so prev is searched
  // only where this is set.
  T prev_wanted[max_tile_lines][max_tile_lanes];
  // The decision: luma of every sample, and whether its next match is to be
  // recorded (nonzero or 0).
  T value[max_tile_lines][max_tile_lanes];
  T record[max_tile_lines][max_tile_lanes];
};

// The frame a tile's temporal search measures.
enum class SearchedFrame : uint8_t { none, prev, next };

struct TileJob {
  const uint8_t* src;    // planes at the tile's first sample
  const uint8_t* frame;  // the searched one
  SearchedFrame searched;
  uint32_t skip_lines;  // bit k set: line k is neither searched nor written
  int64_t stride;  // plane samples per frame line
  // From a sample to its right-hand neighbour in the temporal searches: 1 in
  // a plane; blocks gathered from apart keep one copy of their lines per
  // horizontal shift (see BlockStaging), `side` apart.
  int64_t side;
  int32_t lines;
  int32_t line_step;  // 1, or 2 for a field
  int32_t radius;     // window of the tile
  // Lanes search only displacements within their own radius (blocks with a
  // narrower window sharing a tile).
  uint8_t lane_radius[max_tile_lanes];
  int32_t spat_depth;  // < 0: no spatial search (which needs side 1)
  uint32_t skip_spatial_lines;  // bit k set: line k's spatial search is neither made nor written
  // The temporal and the spatial search of 16-bit lanes may measure in
  // bytes: their precisions allow it (measures_fit_bytes), and the lanes are
  // 16-bit only for the displacement codes or for the other search.
  bool byte_measures;
  bool byte_spatial;
};

// Where a tile's decided luma goes: `lanes` samples of each cleaned line,
// each beside the chroma byte that follows it in src.
struct LumaOutput {
  const uint8_t* src;  // src frame at the tile's first sample
  int64_t src_line;    // bytes from one cleaned line to the next
  uint8_t* dst;
  int64_t dst_line;
  int32_t lanes;
};

struct DecisionJob {
  const uint8_t* src;  // src plane at the tile's first sample
  int64_t stride;
  int32_t lines;
  int32_t line_step;
  int32_t spat_precision;  // 0 when the spatial rule cannot apply (and was not searched)
  int32_t temp_precision;
  int32_t threshold;
  bool summed_halves;  // temporal mean a / 2 + b / 2, else (a + b) / 2
  LumaOutput out;
};

// Cells of a match map: an entry on map line y, column x lies in band
// (y + 1) >> shift and column (x + 1) >> shift, each clamped to the grid. So
// a block row's neighbourhood top-lefts, one line above and one sample left
// of its samples, by a block column's make two by two cells; the rest of the
// map lies in the cells at the edges. (Cells as large as blocks made most
// blocks about one that records otherwise record again too.)
struct CellGrid {
  static constexpr int shift = 3;
  static constexpr int size = 1 << shift;
  int32_t bands = 0;
  int32_t cols = 0;
  int64_t band_of(int64_t y) const { return std::clamp<int64_t>((y + 1) >> shift, 0, bands - 1); }
  int64_t col_of(int64_t x) const { return std::clamp<int64_t>((x + 1) >> shift, 0, cols - 1); }
};

// The matched centres of a tile's samples (see look_up_matches).
struct LookupJob {
  const int32_t* map_read;
  int64_t map_entries;
  int64_t pitch;
  int64_t frame_end;
  const uint8_t* prev_frame;
  const uint8_t* prev_plane;  // luma planes at index 0
  const uint8_t* next_plane;
  const int32_t* offsets;  // byte offsets of the displacements, by code
  int32_t code_shift;      // DisplacementCode<T> of the tile's lanes
  int32_t code_bias;
  int64_t first;           // position of lane 0 on the first line
  int64_t line_distance;   // positions from one tile line to the next
  int32_t lines;
  int32_t lanes;
  int32_t* map_write;  // where record_matches writes
  // By cell of map_write (map lines of pitch / 2 entries), nonzero where the
  // records leave entries as they are; or none.
  const uint32_t* kept_cells = nullptr;
  CellGrid cells;
};


// A displacement of dy lines and dx samples as a search index of lane type T:
// (dy + bias) << shift | (dx + bias). Byte lanes hold windows up to radius 7
// (they serve motion_depth up to 6), 16-bit lanes up to radius 15.
template <typename T>
struct DisplacementCode {
  static constexpr int shift = sizeof(T) == 1 ? 4 : 5;
  static constexpr int bias = (1 << (shift - 1)) - 1;
  static constexpr int count = 1 << (2 * shift);
  static constexpr int of(int dy, int dx) { return ((dy + bias) << shift) + dx + bias; }
  static constexpr int dy(int code) { return (code >> shift) - bias; }
  static constexpr int dx(int code) { return (code & ((1 << shift) - 1)) - bias; }
};

// Byte offsets dy * pitch + 2 * dx of every displacement code, for each lane type.
struct DisplacementTable {
  static constexpr int max_radius = 11;
  int32_t byte_codes[DisplacementCode<uint8_t>::count];
  int32_t word_codes[DisplacementCode<uint16_t>::count];
  template <typename T>
  const int32_t* offsets() const {
    if constexpr (sizeof(T) == 1) {
      return byte_codes;
    } else {
      return word_codes;
    }
  }
};

// Best match of one frame in a full window about one sample.
struct PresearchMatch {
  int32_t measure;
  int32_t dy;
  int32_t dx;
};

// Pre-searches of `blocks` samples on one line, 16 samples apart.
struct PresearchJob {
  const uint8_t* src;  // planes at the first sample
  const uint8_t* prev;
  const uint8_t* next;
  int64_t stride;
  int32_t radius;
  int32_t blocks;
};

struct PresearchMatches {
  PresearchMatch prev;
  PresearchMatch next;
};

// Full-window searches of `count` single samples, at indices at[i] of the
// planes, all with one radius.
struct SampleSearchJob {
  const uint8_t* src;    // planes at index 0
  const uint8_t* frame;  // the searched one
  int64_t stride;
  int32_t radius;
  const int64_t* at;
  int32_t count;
};

// The vector parts of the fast kernels, one set per instruction set.
struct BlockStaging;

struct SearchPrimitives {
  int lanes;  // tile width
  // Luma bytes (even bytes) of `bytes` bytes of a frame into a plane.
  void (*extract_luma)(const uint8_t* frame, int64_t bytes, uint8_t* plane);
  ChangeCounter count_changes;  // count_changes_plain's table
  void (*search_tile8)(const TileJob& job, TileMatches<uint8_t>& out);
  void (*search_tile16)(const TileJob& job, TileMatches<uint16_t>& out);
  void (*presearch8)(const PresearchJob& job, PresearchMatches* found);  // one per block
  void (*presearch16)(const PresearchJob& job, PresearchMatches* found);
  // Measures saturate as in the tile searches of each lane type.
  void (*search_samples8)(const SampleSearchJob& job, PresearchMatch* found);
  void (*search_samples16)(const SampleSearchJob& job, PresearchMatch* found);
  void (*look_up8)(const LookupJob& job, TileMatches<uint8_t>& m);
  void (*look_up16)(const LookupJob& job, TileMatches<uint16_t>& m);
  void (*record8)(const LookupJob& job, const TileMatches<uint8_t>& m);
  void (*record16)(const LookupJob& job, const TileMatches<uint16_t>& m);
  // Map index of each decided sample's next match, or -1 where nothing is
  // recorded: rows of `entries` for the tile's lines, `stride` apart.
  void (*match_entries8)(const LookupJob& job, const TileMatches<uint8_t>& m, int32_t* entries, int64_t stride);
  void (*match_entries16)(const LookupJob& job, const TileMatches<uint16_t>& m, int32_t* entries, int64_t stride);
  // Records `count` samples of one line, in order: sample k with top-left
  // t0 + 2k at its entry, unless that is -1.
  void (*replay_entries)(const int32_t* entries, int32_t count, int64_t t0, int32_t* map_write);
  // Sets prev_wanted of a tile looked up and searched, all but prev.
  void (*want_prev8)(const DecisionJob& job, TileMatches<uint8_t>& m);
  void (*want_prev16)(const DecisionJob& job, TileMatches<uint16_t>& m);
  void (*decide_tile8)(const DecisionJob& job, TileMatches<uint8_t>& m);
  void (*decide_tile16)(const DecisionJob& job, TileMatches<uint16_t>& m);
  // Blocks of a row copied side by side for one tile search (block_staging.h).
  void (*stage_blocks)(BlockStaging& staging, const uint8_t* src, const uint8_t* frame, int64_t stride,
                       const int64_t* first, int count, int radius, int from, int to);
};

}  // namespace brisen::fast
