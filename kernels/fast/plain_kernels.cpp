/*
 * Cleans a frame, or one field of it, by the plain fast path. clean_plain falls back to the
 * reference kernels where the fast path does not apply. Otherwise it swaps the maps, copies the
 * border lines, extracts luma and cleans the inner lines in strips through clean_strip, between
 * SearchMemory's begin_call and end_call. clean_strip searches, decides and records tile by tile,
 * then resets map_write and replays the records line by line.
 */
#include "kernels/fast/plain_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kernels/cleaning_rules.h"
#include "kernels/fast/fast_path.h"
#include "kernels/fast/sample_decision.h"
#include "kernels/fast/search_primitives.h"
#include "kernels/field_selection.h"
#include "kernels/frame_copies.h"
#include "kernels/kernel_workspace.h"
#include "kernels/match_maps.h"
#include "kernels/plain_lines.h"
#include "kernels/reference_kernels.h"

namespace brisen::fast {
namespace {

// Shared by every strip of one call; line k of a strip is y0 + k * line_step, with line_step 2 on
// fields.
struct PlainCall {
  const FrameSet& frames;
  const SearchPrimitives& simd;
  LumaPlanes& planes;
  PlainScratch& scratch;
  SearchMemory& memory;
  DecisionContext cx;
  PlainGeometry geometry;
  int32_t motion_depth;
  int32_t line_step;
};

// The lines of the tile at sample x0 of lines y0 on whose searches of this
// kind (of reach `reach`) the call before made on the same luma: their
// results, from the memory, and the bit of each such line.
template <SearchMemory::Kind kind, typename T>
uint32_t recall_lines(const PlainCall& call, TileMatches<T>& m, int32_t y0, int32_t x0, int lines, int valid,
                      int32_t reach) {
  // Without usable memory no line is recalled, so every line is searched anew.
  if (!call.memory.usable()) return 0;
  // A tile all of whose lines read unchanged luma skips the checks line by
  // line.
  const bool still = call.memory.still(kind, y0, y0 + int64_t{lines - 1} * call.line_step, x0, valid, reach);
  // Bit k is set only when every block of line k recalls; the block loop stops at the first that
  // fails.
  uint32_t recalled = 0;
  for (int k = 0; k < lines; ++k) {
    const int64_t y = y0 + int64_t{k} * call.line_step;
    bool all = true;
    for (int l = 0; l < valid && all; l += SearchMemory::block) {
      all = call.memory.recall(kind, y, x0 + l, std::min(SearchMemory::block, valid - l), reach,
                               tile_results<kind>(m, k, l), still);
    }
    if (all) recalled |= uint32_t{1} << k;
  }
  return recalled;
}

// Keeps the results of the tile's lines: those searched anew, and those
// `recalled` again.
template <SearchMemory::Kind kind, typename T>
void keep_lines(const PlainCall& call, TileMatches<T>& m, int32_t y0, int32_t x0, int lines, int valid,
                int32_t reach, uint32_t recalled) {
  // Runs after the tile's searches, so lines not recalled hold fresh results to keep, while
  // recalled ones are only renewed.
  for (int k = 0; k < lines && call.memory.keeping(); ++k) {
    const int64_t y = y0 + int64_t{k} * call.line_step;
    for (int l = 0; l < valid; l += SearchMemory::block) {
      const int count = std::min(SearchMemory::block, valid - l);
      if ((recalled >> k & 1) != 0) {
        call.memory.renew(kind, y, x0 + l, count, reach);
      } else {
        call.memory.keep(kind, y, x0 + l, count, reach, tile_results<kind>(m, k, l));
      }
    }
  }
}

// Up to 16 cleaned lines from line y0 on: searched tile by tile across the
// lines, decided, and then their match entries recorded line by line, left
// to right, as the rules visit the samples.
template <typename T>
void clean_strip(const PlainCall& call, TileMatches<T>& matches, MapReset& map_reset, int32_t y0, int32_t lines) {
  const FrameSet& f = call.frames;
  const int64_t p = f.src_pitch;
  const int64_t d = f.dst_pitch;
  const int32_t w = call.geometry.samples;
  const int32_t margin = call.geometry.margin;
  const int64_t records_stride = int64_t{call.scratch.samples_per_line} + 1;
  int32_t* const records = call.scratch.records.get();

  // Each line of the strip starts in dst as a copy of src; the decisions then write through the
  // LumaOutput.
  for (int k = 0; k < lines; ++k) {
    const int64_t y = y0 + int64_t{k} * call.line_step;
    std::memcpy(f.dst + y * d, f.src + y * p, static_cast<size_t>(f.row_size));
  }

  TileJob job{};
  job.byte_measures = measures_fit_bytes(call.cx.pass.temp_precision);
  job.byte_spatial = measures_fit_bytes(call.cx.pass.spat_precision);
  // Planes hold one byte per sample at index c / 2, so a frame pitch of p bytes is p / 2 plane
  // entries.
  job.stride = p / 2;
  job.side = 1;
  job.lines = lines;
  job.line_step = call.line_step;
  job.radius = call.motion_depth;
  std::fill(std::begin(job.lane_radius), std::end(job.lane_radius), static_cast<uint8_t>(call.motion_depth));

  // Next and spatial searches first: they tell which samples need a prev
  // search at all.
  for (int32_t x0 = margin; x0 < w - margin; x0 += call.simd.lanes) {
    // Byte offset of sample x0 on line y0, two bytes per sample; halved, it indexes the planes.
    const int64_t first = y0 * p + 2 * int64_t{x0};
    job.src = call.planes.src() + first / 2;
    job.frame = call.planes.next() + first / 2;
    job.searched = SearchedFrame::next;
    const int valid = std::min(call.simd.lanes, w - margin - x0);
    const int32_t md = call.motion_depth;
    // Recalled lines skip the next search; a spat_depth of -1 leaves spatial search out of the
    // job.
    job.skip_lines = recall_lines<SearchMemory::next_search>(call, matches, y0, x0, lines, valid, md);
    job.spat_depth = call.cx.spatial ? call.cx.pass.spat_depth : -1;
    if (job.spat_depth >= 0) {
      job.skip_spatial_lines =
          recall_lines<SearchMemory::spatial_search>(call, matches, y0, x0, lines, valid, job.spat_depth);
    }
    search_with(call.simd, job, matches);
    keep_lines<SearchMemory::next_search>(call, matches, y0, x0, lines, valid, md, job.skip_lines);
    if (job.spat_depth >= 0) {
      keep_lines<SearchMemory::spatial_search>(call, matches, y0, x0, lines, valid, job.spat_depth,
                                               job.skip_spatial_lines);
    }
    const LookupJob lookup = lookup_job<T>(call.cx, call.planes.prev(), call.planes.next(), first,
                                           int64_t{call.line_step} * p, lines, valid);
    const LumaOutput out{f.src + first, call.line_step * p, f.dst + y0 * d + 2 * int64_t{x0}, call.line_step * d,
                         valid};
    const DecisionJob decision = decision_job(call.cx, job.src, job.stride, lines, call.line_step, out);
    look_up_with(call.simd, lookup, matches);
    want_prev_with(call.simd, decision, matches);
    uint32_t wanted = prev_wanted_lines(matches, lines, 0, valid);
    // Lines with few such samples search them one by one.
    PrevSamples<T>& one_by_one = call.scratch.prev_samples<T>();
    // rest &= rest - 1 clears the lowest bit; a line with at most 2 * motion_depth + 1 wanted
    // lanes (9 at depth 4) is queued sample by sample and dropped from the tile search.
    for (uint32_t rest = wanted; rest != 0; rest &= rest - 1) {
      const int k = std::countr_zero(rest);
      if (!search_one_by_one(set_lanes(matches.prev_wanted[k], valid), call.motion_depth)) continue;
      one_by_one.add_line(matches, k, 0, valid, first / 2 + int64_t{k} * call.line_step * job.stride,
                          call.motion_depth);
      wanted &= ~(uint32_t{1} << k);
    }
    // Searched and emptied here, so its results are in matches before the decisions.
    if (!one_by_one.empty()) one_by_one.search(call.simd, call.planes.src(), call.planes.prev(), job.stride,
                                                 measures_fit_bytes(call.cx.pass.temp_precision));
    // The remaining lines search prev whole: skip_lines ~wanted skips every other line, and
    // spatial search, already done, is off.
    if (wanted != 0) {
      job.frame = call.planes.prev() + first / 2;
      job.searched = SearchedFrame::prev;
      job.skip_lines = ~wanted;
      job.spat_depth = -1;
      search_with(call.simd, job, matches);
    }
    // Decisions run only once every prev result of the tile is in place.
    decide_with(call.simd, decision, matches);
    if constexpr (sizeof(T) == 1) {
      call.simd.match_entries8(lookup, matches, records + x0, records_stride);
    } else {
      call.simd.match_entries16(lookup, matches, records + x0, records_stride);
    }
  }

  // A next match lies at most motion_depth lines below its sample's top-left,
  // which is one line above the sample.
  const int64_t last_line = y0 + int64_t{lines - 1} * call.line_step;
  map_reset.through((last_line + call.motion_depth + 2) * p / 2 + 1);
  for (int k = 0; k < lines; ++k) {
    const int64_t line = (y0 + int64_t{k} * call.line_step) * p;
    // Top-left of the first sample's neighbourhood, one line and one sample up-left: y 10, margin
    // 3, p 1920 gives 17284.
    const int64_t t0 = line + 2 * int64_t{margin} - (p + 2);
    call.simd.replay_entries(records + k * records_stride + margin, w - 2 * margin, t0, call.cx.pass.map_write);
  }
}

void clean_plain(FilterState& state, const FrameSet& frames, const BlockCopy& block_copy, KernelWorkspace& workspace,
                 const SearchPrimitives& simd, bool field) {
  workspace.last_call = {};
  // Runs before the fast-path check, so the planes forget released frames even when the reference
  // kernels clean this call.
  workspace.planes.begin_call(workspace.frame_keys);
  if (!fast_path_applies(state, frames, workspace)) {
    (field ? reference::clean_field_plain : reference::clean_frame_plain)(state, frames, block_copy);
    return;
  }
  workspace.last_call.fast = true;
  // The maps swap on every fast call, before MapReset is built over the state.
  swap_maps(state);
  MapReset map_reset(state);
  const int32_t f = field ? select_field(state, frames) : 0;
  const PlainGeometry geometry = plain_geometry(state, frames);
  // Geometry that does not fit copies the whole frame; no luma is extracted.
  if (!geometry.fits) {
    copy_whole_frame(frames, block_copy);
    return;
  }
  const int32_t md = state.motion_depth;
  const int32_t h = frames.height;
  const int32_t step = field ? 2 : 1;
  const int32_t lines = field ? (h - 2 * md - 2) / 2 : h - 2 * md - 2;
  const int32_t first_line = md + 1 + f;
  const int32_t bottom = field ? md + 1 + 2 * lines : h - md - 1;

  copy_plain_stripe(frames, block_copy, 0, md + 1);
  if (lines > 0) {
    extract_planes(simd, frames, workspace.planes);
    const CleaningPass pass = make_cleaning_pass(state, frames, TemporalMean::summed_halves);
    fill_displacements(workspace.plain.displacements, frames.src_pitch);
    // Spatial searches run only with a positive spatial precision and a non-negative spatial
    // depth.
    const DecisionContext cx{pass, state.spat_precision > 0 && state.spat_depth >= 0, &workspace.plain.displacements};
    const bool bytes = byte_lanes_suffice(state);
    workspace.memory.begin_call(workspace.planes, h, frames.src_pitch / 2, search_settings(state, false, field),
                                simd.count_changes);
    const PlainCall call{frames, simd, workspace.planes, workspace.plain, workspace.memory, cx, geometry, md, step};
    for (int32_t s = 0; s < lines; s += max_tile_lines) {
      const int32_t count = std::min(max_tile_lines, lines - s);
      if (bytes) {
        clean_strip(call, workspace.plain.matches8, map_reset, first_line + s * step, count);
      } else {
        clean_strip(call, workspace.plain.matches16, map_reset, first_line + s * step, count);
      }
    }
    workspace.memory.end_call(workspace.planes);
  }
  copy_plain_stripe(frames, block_copy, bottom, md + 1);

  if (!field) {
    // Frames: the bytes right of the cleaned samples come from src on every inner line.
    copy_src_area(frames, 2 * geometry.samples, frames.row_size, md + 1, h - md - 1);
    return;
  }
  // Fields: each cleaned line's right part, and the whole other-field line beside it (y + 1 when f
  // is 0, y - 1 when f is 1), come from src.
  for (int32_t j = 0; j < lines; ++j) {
    const int32_t y = md + 1 + f + 2 * j;
    copy_src_area(frames, 2 * geometry.samples, frames.row_size, y, y + 1);
    copy_src_area(frames, 0, frames.row_size, y + 1 - 2 * f, y + 2 - 2 * f);
  }
  copy_src_area(frames, 0, frames.row_size, bottom + md + 1, h);
}

template <InstructionSet isa>
void frame_kernel(FilterState& state, const FrameSet& frames, const BlockCopy& block_copy, KernelWorkspace& workspace) {
  clean_plain(state, frames, block_copy, workspace, search_primitives(isa), false);
}

template <InstructionSet isa>
void field_kernel(FilterState& state, const FrameSet& frames, const BlockCopy& block_copy, KernelWorkspace& workspace) {
  clean_plain(state, frames, block_copy, workspace, search_primitives(isa), true);
}

}  // namespace

Kernel plain_frame_kernel(InstructionSet isa) {
  switch (isa) {
    case InstructionSet::sse2: return &frame_kernel<InstructionSet::sse2>;
    case InstructionSet::avx2: return &frame_kernel<InstructionSet::avx2>;
    case InstructionSet::avx512: return &frame_kernel<InstructionSet::avx512>;
    default: return &frame_kernel<InstructionSet::portable>;
  }
}

Kernel plain_field_kernel(InstructionSet isa) {
  switch (isa) {
    case InstructionSet::sse2: return &field_kernel<InstructionSet::sse2>;
    case InstructionSet::avx2: return &field_kernel<InstructionSet::avx2>;
    case InstructionSet::avx512: return &field_kernel<InstructionSet::avx512>;
    default: return &field_kernel<InstructionSet::portable>;
  }
}

}  // namespace brisen::fast
