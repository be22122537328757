// The per-sample decision of the cleaning rules, taken from the results of the
// tile searches instead of searching sample by sample. Include only from
// translation units built for the baseline instruction set.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/cleaning_rules.h"
#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

struct DecisionContext {
  CleaningPass pass;
  bool spatial;  // spatial rule possible at all: spat_precision > 0 and spat_depth >= 0
  const DisplacementTable* displacements;
};

// Whether a search held to `precision` may measure in bytes, saturating at
// 255: with a precision of at most 255 a saturated measure fails it as the
// exact one would, every measure below it is exact, and the match of a failed
// search is never used. Only the displacement codes of windows wider than 7
// then need 16-bit lanes.
inline bool measures_fit_bytes(int32_t precision) { return precision <= 255; }

// Offsets of every displacement code for frames of `pitch`.
template <typename T>
void fill_codes(int32_t* offsets, int64_t pitch) {
  using Code = DisplacementCode<T>;
  for (int code = 0; code < Code::count; ++code) {
    offsets[code] = static_cast<int32_t>(Code::dy(code) * pitch + 2 * Code::dx(code));
  }
}

inline void fill_displacements(DisplacementTable& table, int64_t pitch) {
  fill_codes<uint8_t>(table.byte_codes, pitch);
  fill_codes<uint16_t>(table.word_codes, pitch);
}

template <typename T>
LookupJob lookup_job(const DecisionContext& cx, const uint8_t* prev_plane, const uint8_t* next_plane, int64_t first,
                     int64_t line_distance, int lines, int lanes) {
  const CleaningPass& p = cx.pass;
  return LookupJob{p.map_read,
                   p.map_entries,
                   p.pitch,
                   p.frame_end,
                   p.prev,
                   prev_plane,
                   next_plane,
                   cx.displacements->offsets<T>(),
                   DisplacementCode<T>::shift,
                   DisplacementCode<T>::bias,
                   first,
                   line_distance,
                   lines,
                   lanes,
                   p.map_write,
                   nullptr,
                   {}};
}

// The entry points of one lane type: 8-bit lanes, or 16-bit ones.
template <typename T>
void search_with(const SearchPrimitives& simd, const TileJob& job, TileMatches<T>& out) {
  if constexpr (sizeof(T) == 1) {
    simd.search_tile8(job, out);
  } else {
    simd.search_tile16(job, out);
  }
}

// The map's prev matches of a tile's samples, looked up.
template <typename T>
void look_up_with(const SearchPrimitives& simd, const LookupJob& lookup, TileMatches<T>& m) {
  if constexpr (sizeof(T) == 1) {
    simd.look_up8(lookup, m);
  } else {
    simd.look_up16(lookup, m);
  }
}

// Which samples of a looked-up tile need a prev search (prev_wanted).
template <typename T>
void want_prev_with(const SearchPrimitives& simd, const DecisionJob& decision, TileMatches<T>& m) {
  if constexpr (sizeof(T) == 1) {
    simd.want_prev8(decision, m);
  } else {
    simd.want_prev16(decision, m);
  }
}

// The lines holding any such sample among lanes [from, from + count): bit k
// for line k.
template <typename T>
uint32_t prev_wanted_lines(const TileMatches<T>& m, int lines, int from, int count) {
  uint32_t wanted = 0;
  for (int k = 0; k < lines; ++k) {
    // Eight bytes at a time: the lanes are nonzero or 0.
    const auto* bytes = reinterpret_cast<const unsigned char*>(m.prev_wanted[k] + from);
    const size_t size = sizeof(T) * static_cast<size_t>(count);
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      any |= word;
    }
    for (; i < size; ++i) any |= bytes[i];
    wanted |= static_cast<uint32_t>(any != 0) << k;
  }
  return wanted;
}

// A searched and looked-up tile's samples decided.
template <typename T>
void decide_with(const SearchPrimitives& simd, const DecisionJob& decision, TileMatches<T>& m) {
  if constexpr (sizeof(T) == 1) {
    simd.decide_tile8(decision, m);
  } else {
    simd.decide_tile16(decision, m);
  }
}

inline DecisionJob decision_job(const DecisionContext& cx, const uint8_t* src, int64_t stride, int lines,
                                int line_step, const LumaOutput& out) {
  const CleaningPass& p = cx.pass;
  return DecisionJob{src,
                     stride,
                     lines,
                     line_step,
                     cx.spatial ? p.spat_precision : 0,
                     p.temp_precision,
                     p.threshold,
                     p.temporal_mean == TemporalMean::summed_halves,
                     out};
}

}  // namespace brisen::fast
