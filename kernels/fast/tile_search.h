// The searches of the cleaning rules for a whole tile of samples at once,
// written once over a set of lane operations `V` that each instruction set
// supplies (see portable_lanes.h, kernels/x86/): the temporal search of the
// tile's lines (window_walks.h) and their spatial searches.
//
// Everything here is a template over V, so each instruction set's build stays
// in its own translation unit and the linker never mixes them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/fast/block_staging.h"
#include "kernels/fast/full_window_search.h"
#include "kernels/fast/search_jobs.h"
#include "kernels/fast/window_walks.h"

namespace brisen::fast {

// V provides: T, vec, mask, lanes, max_value, load(const uint8_t*) (lanes
// bytes, widened to T), load_t / store_t (lanes of T), set1, absdiff, adds
// (saturating), min, bor, bxor, and the comparisons eq and gt giving a mask for
// select(mask, if_set, if_clear), and all_zero(vec). Where V holds several
// groups of 16 lanes it may give load_groups and set_groups (load_halves and
// set_halves for two groups of 32), and first_minimum for the full-window
// searches (full_window_search.h).

// Best spatial matches on the lines above and below every cleaned line:
// candidates k = -depth .. depth, left to right; keeps the matched sample.
template <class V, typename A>
inline void search_spatial(const uint8_t* s, int64_t stride, int lines, uint32_t skip, int line_step, int depth,
                           A (*best)[max_tile_lanes], A (*value)[max_tile_lanes], int64_t side) {
  using vec = typename V::vec;
  const vec top = V::set1(V::max_value);
  for (int k = 0; k < lines; ++k) {
    if ((skip >> k & 1) != 0) continue;
    const uint8_t* row = s + int64_t{k} * line_step * stride;
    const vec left = V::load(row - 1);
    const vec right = V::load(row + 1);
    const uint8_t* other = row + side;
    vec lowest = top;
    vec matched = V::set1(0);
    for (int d = -depth; d <= depth; ++d) {
      const uint8_t* q = other + d;
      const vec measure = V::adds(V::absdiff(left, V::load(q - 1)), V::absdiff(right, V::load(q + 1)));
      const vec next_lowest = V::min(lowest, measure);
      matched = V::select(V::eq(next_lowest, lowest), matched, V::load(q));
      lowest = next_lowest;
    }
    HeldLanes<V, A>::store(best[k], lowest);
    HeldLanes<V, A>::store(value[k], matched);
  }
}

// The temporal search of a tile over its window, in the frame job.searched
// names, on the lines job.skip_lines leaves; then its spatial searches (none
// when job.spat_depth < 0).
template <class V, class Bytes = void>
void search_tile(const TileJob& job, TileMatches<typename V::T>& out) {
  using T = typename V::T;
  if (job.searched != SearchedFrame::none) {
    const bool prev = job.searched == SearchedFrame::prev;
    T(*const best)[max_tile_lanes] = prev ? out.prev_measure : out.next_measure;
    T(*const value)[max_tile_lanes] = prev ? out.prev_value : out.next_value;
    // A lane no candidate improves on keeps displacement 0 (start_lines),
    // which stays inside the frame for the look-up that follows. Lines left
    // out keep what they hold.
    const uint32_t wanted = ~job.skip_lines & ((uint32_t{1} << job.lines) - 1);
    const auto search = [&]<int Step, int64_t side>() {
      // 16-bit lanes measuring in bytes where they may, on the byte lanes
      // `Bytes` with 16-bit codes.
      if constexpr (!std::is_void_v<Bytes>) {
        if (job.byte_measures) {
          if (prev) {
            search_window<Bytes, Step, side, false, T>(job, wanted, best, nullptr, value);
          } else {
            search_window<Bytes, Step, side, true, T>(job, wanted, best, out.next_index, value);
          }
          return;
        }
      }
      if (prev) {
        search_window<V, Step, side, false, T>(job, wanted, best, nullptr, value);
      } else {
        search_window<V, Step, side, true, T>(job, wanted, best, out.next_index, value);
      }
    };
    const auto by_side = [&]<int Step>() {
      if (job.side == 1) {
        search.template operator()<Step, 1>();
      } else {
        search.template operator()<Step, BlockStaging::side>();
      }
    };
    if (job.line_step == 1) {
      by_side.template operator()<1>();
    } else {
      by_side.template operator()<2>();
    }
  }
  if (job.spat_depth >= 0) {
    const auto spatial = [&]<class S>() {
      search_spatial<S, T>(job.src, job.stride, job.lines, job.skip_spatial_lines, job.line_step, job.spat_depth,
                           out.above_measure, out.above_value, -job.stride);
      search_spatial<S, T>(job.src, job.stride, job.lines, job.skip_spatial_lines, job.line_step, job.spat_depth,
                           out.below_measure, out.below_value, job.stride);
    };
    if constexpr (!std::is_void_v<Bytes>) {
      if (job.byte_spatial) {
        spatial.template operator()<Bytes>();
        return;
      }
    }
    spatial.template operator()<V>();
  }
}

// Lanes of V twice over: the 16-bit searches keep the tile width of the
// 8-bit ones.
template <class H>
struct LanePair {
  using T = typename H::T;
  struct vec {
    typename H::vec lo, hi;
  };
  struct mask {
    typename H::mask lo, hi;
  };
  static constexpr int lanes = 2 * H::lanes;
  static constexpr T max_value = H::max_value;
  static vec load(const uint8_t* p) { return {H::load(p), H::load(p + H::lanes)}; }
  static vec load_t(const T* p) { return {H::load_t(p), H::load_t(p + H::lanes)}; }
  static void store_t(T* p, vec v) {
    H::store_t(p, v.lo);
    H::store_t(p + H::lanes, v.hi);
  }
  static vec set1(int v) { return {H::set1(v), H::set1(v)}; }
  static vec absdiff(vec a, vec b) { return {H::absdiff(a.lo, b.lo), H::absdiff(a.hi, b.hi)}; }
  static vec adds(vec a, vec b) { return {H::adds(a.lo, b.lo), H::adds(a.hi, b.hi)}; }
  static vec min(vec a, vec b) { return {H::min(a.lo, b.lo), H::min(a.hi, b.hi)}; }
  static mask eq(vec a, vec b) { return {H::eq(a.lo, b.lo), H::eq(a.hi, b.hi)}; }
  static mask gt(vec a, vec b) { return {H::gt(a.lo, b.lo), H::gt(a.hi, b.hi)}; }
  static vec select(mask m, vec a, vec b) { return {H::select(m.lo, a.lo, b.lo), H::select(m.hi, a.hi, b.hi)}; }
  static vec bor(vec a, vec b) { return {H::bor(a.lo, b.lo), H::bor(a.hi, b.hi)}; }
  static vec bxor(vec a, vec b) { return {H::bxor(a.lo, b.lo), H::bxor(a.hi, b.hi)}; }
  static mask below(vec a, vec b) { return {H::below(a.lo, b.lo), H::below(a.hi, b.hi)}; }
  static mask mand(mask a, mask b) { return {H::mand(a.lo, b.lo), H::mand(a.hi, b.hi)}; }
  static mask mor(mask a, mask b) { return {H::mor(a.lo, b.lo), H::mor(a.hi, b.hi)}; }
  static mask mandn(mask a, mask b) { return {H::mandn(a.lo, b.lo), H::mandn(a.hi, b.hi)}; }
  static vec avg_down(vec a, vec b) { return {H::avg_down(a.lo, b.lo), H::avg_down(a.hi, b.hi)}; }
  static vec middle(vec left, vec right)
    requires requires { H::middle(left.lo, right.lo); }
  {
    return {H::middle(left.lo, right.lo), H::middle(left.hi, right.hi)};
  }
  static vec halve(vec a) { return {H::halve(a.lo), H::halve(a.hi)}; }
  static bool all_zero(vec a) { return H::all_zero(a.lo) && H::all_zero(a.hi); }
  static vec load_groups(const uint8_t* const* p)
    requires(H::lanes % 16 == 0)
  {
    return {fast::load_groups<H>(p), fast::load_groups<H>(p + H::lanes / 16)};
  }
  static vec load_halves(const uint8_t* const* p)
    requires(H::lanes == 32)
  {
    return {H::load(p[0]), H::load(p[1])};
  }
  static vec set_halves(const uint8_t* values)
    requires(H::lanes == 32)
  {
    return {H::set1(values[0]), H::set1(values[1])};
  }
  static vec set_groups(const uint8_t* values)
    requires(H::lanes % 16 == 0)
  {
    return {fast::set_groups<H>(values), fast::set_groups<H>(values + H::lanes / 16)};
  }
  static auto inside(vec reach, vec lane_radius)
    requires requires { H::inside(reach.lo, lane_radius.lo); }
  {
    struct Pair {
      decltype(H::inside(reach.lo, lane_radius.lo)) lo, hi;
    };
    return Pair{H::inside(reach.lo, lane_radius.lo), H::inside(reach.hi, lane_radius.hi)};
  }
  template <class Pair>
  static void keep_lower(T* best, T* index, T* value, vec measure, Pair inside, vec order, vec centre)
    requires requires { H::keep_lower(best, index, value, measure.lo, inside.lo, order.lo, centre.lo); }
  {
    H::keep_lower(best, index, value, measure.lo, inside.lo, order.lo, centre.lo);
    H::keep_lower(best + H::lanes, index == nullptr ? nullptr : index + H::lanes, value + H::lanes, measure.hi,
                  inside.hi, order.hi, centre.hi);
  }
};

// Even bytes of a frame, plainly; instruction sets may do better.
template <class Unused>
void extract_luma_plain(const uint8_t* frame, int64_t bytes, uint8_t* plane) {
  for (int64_t i = 0; i < bytes / 2; ++i) plane[i] = frame[2 * i];
}

}  // namespace brisen::fast
