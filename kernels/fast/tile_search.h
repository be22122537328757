// The searches of the cleaning rules for a whole tile of samples at once,
// displacement by displacement, written once over a set of lane operations `V`
// that each instruction set supplies (see portable_lanes.h, kernels/x86/).
//
// Everything here is a template over V, so each instruction set's build stays
// in its own translation unit and the linker never mixes them.
//
// Exactness: each search keeps, per sample, the first strictly lowest measure
// in the rules' visiting order (min, then "unchanged" keeps the old index).
// With V::T = uint8_t, sums saturate at 255; a saturated measure compares as
// "not below" every precision of at most 255, and every unsaturated measure is
// exact, so the first minimum among measures below the precision is exact.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels/fast/block_staging.h"
#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

// V provides: T, vec, mask, lanes, max_value, load(const uint8_t*) (lanes
// bytes, widened to T), load_t / store_t (lanes of T), set1, absdiff, adds
// (saturating), min, bor, bxor, and the comparisons eq and gt giving a mask for
// select(mask, if_set, if_clear), and all_zero(vec). Where V holds several
// groups of 16 lanes it may give load_groups and set_groups, and
// first_minimum for the full-window searches (see below).

// Lanes whose own window leaves out a displacement of reach `reach`: a mask
// where V has masked stores (inside / keep_lower), else a vector of max_value
// that no measure or'ed with it can beat.
template <class V>
[[gnu::always_inline]] inline auto outside_lanes(typename V::vec reach, typename V::vec lane_radius) {
  if constexpr (requires { V::inside(reach, lane_radius); }) {
    return V::inside(reach, lane_radius);
  } else {
    return V::select(V::gt(reach, lane_radius), V::set1(V::max_value), V::set1(0));
  }
}

// The best measure, the centre value of its candidate and (unless `index` is
// null) its displacement code, where `measure` is strictly lower.
template <class V, class Outside>
[[gnu::always_inline]] inline void keep_lower(typename V::T* best, typename V::T* index, typename V::T* value,
                                              typename V::vec measure, Outside outside, typename V::vec order,
                                              typename V::vec centre) {
  if constexpr (requires { V::keep_lower(best, index, value, measure, outside, order, centre); }) {
    V::keep_lower(best, index, value, measure, outside, order, centre);
  } else {
    const typename V::vec old = V::load_t(best);
    const typename V::vec lowest = V::min(old, V::bor(measure, outside));
    V::store_t(best, lowest);
    const auto kept = V::eq(lowest, old);
    if (index != nullptr) V::store_t(index, V::select(kept, V::load_t(index), order));
    V::store_t(value, V::select(kept, V::load_t(value), centre));
  }
}

// How a search measures a candidate, row by row: per row the sides
// (left + right) and the full row (left + centre + right) of src row `sr`
// against candidate row `fr`, and `add` to sum rows down. Sums gives the
// rules' measure. Zeros gives 0 exactly where that measure is 0 and something
// else elsewhere, with or instead of saturating add and xor instead of
// absolute difference: the cheaper test a search for the first zero measure
// needs.
template <class V, class Ops>
struct RowMeasure {
  using vec = typename V::vec;
  static vec add(vec a, vec b) { return Ops::add(a, b); }
  template <int64_t side>
  static vec sides(const uint8_t* sr, const uint8_t* fr) {
    return Ops::add(Ops::differ(V::load(sr - side), V::load(fr - side)),
                    Ops::differ(V::load(sr + side), V::load(fr + side)));
  }
  template <int64_t side>
  static void row(const uint8_t* sr, const uint8_t* fr, vec& sides, vec& full) {
    const vec left = Ops::differ(V::load(sr - side), V::load(fr - side));
    const vec right = Ops::differ(V::load(sr + side), V::load(fr + side));
    sides = Ops::add(left, right);
    // Every 16 lanes are 16 neighbouring samples, in a plane or staged.
    if constexpr (requires { V::middle(left, right); }) {
      full = Ops::add(sides, V::middle(left, right));
    } else {
      full = Ops::add(sides, Ops::differ(V::load(sr), V::load(fr)));
    }
  }
};
template <class V>
struct SumOps {
  static typename V::vec differ(typename V::vec a, typename V::vec b) { return V::absdiff(a, b); }
  static typename V::vec add(typename V::vec a, typename V::vec b) { return V::adds(a, b); }
};
template <class V>
struct ZeroOps {
  static typename V::vec differ(typename V::vec a, typename V::vec b) { return V::bxor(a, b); }
  static typename V::vec add(typename V::vec a, typename V::vec b) { return V::bor(a, b); }
};
template <class V>
using Sums = RowMeasure<V, SumOps<V>>;
template <class V>
using Zeros = RowMeasure<V, ZeroOps<V>>;

// Adds the measures of one frame at one displacement into the bests of the
// wanted lines; `f` is its plane already moved by the displacement. A measure
// is the 3 x 3 sum of absolute differences without the centre: per line the
// sums (left + right) and (left + centre + right), added down over three
// lines. Only `indexed` searches keep displacements (prev matches are used by
// value). `side` is known to the compiler, and so is the stride of staged
// blocks (see BlockStaging), which keeps the loop's addresses in few
// registers.
template <class V, class M, int Step, int64_t side, bool indexed, class Outside>
[[gnu::always_inline]] inline void search_displacement(const uint8_t* s, const uint8_t* f, int64_t stride,
                                                       uint32_t wanted, Outside outside, typename V::vec order,
                                                       typename V::T (*best)[max_tile_lanes],
                                                       typename V::T (*index)[max_tile_lanes],
                                                       typename V::T (*value)[max_tile_lanes]) {
  using vec = typename V::vec;
  const auto sums = [&](int64_t r, vec& sides, vec& full) {
    M::template row<side>(s + r * stride, f + r * stride, sides, full);
  };
  // A line of a field takes only the sides of its own line, between two
  // full lines of the other field.
  const auto sides_only = [&](int64_t r) { return M::template sides<side>(s + r * stride, f + r * stride); };
  // The centre of line r's candidate is read again where it is kept: a load
  // is cheaper than carrying it down from line to line.
  const auto keep = [&](int k, int64_t r, vec measure) {
    keep_lower<V>(best[k], indexed ? index[k] : nullptr, value[k], measure, outside, order, V::load(f + r * stride));
  };
  // Runs of wanted lines, each sliding down with two vectors: the full sum of
  // the line and `partial`, the line above's full sum plus the line's sides.
  while (wanted != 0) {
    const int first = std::countr_zero(wanted);
    const int run = std::countr_one(wanted >> first);
    wanted = run + first >= 32 ? 0 : wanted & ~((uint32_t{1} << (first + run)) - 1);
    vec above_full, full, sides, partial;
    if constexpr (Step == 1) {
      sums(first - 1, sides, above_full);
      sums(first, sides, full);
      partial = M::add(above_full, sides);
      // Two lines a turn, so that the full sums trade places without moves.
      const int end = first + run;
      int y = first;
      for (; y + 1 < end; y += 2) {
        vec below_full;
        sums(y + 1, sides, below_full);
        keep(y, y, M::add(partial, below_full));
        partial = M::add(full, sides);
        sums(y + 2, sides, full);
        keep(y + 1, y + 1, M::add(partial, full));
        partial = M::add(below_full, sides);
      }
      if (y < end) {
        sums(y + 1, sides, above_full);
        keep(y, y, M::add(partial, above_full));
      }
    } else {
      sums(first * Step - 1, sides, above_full);
      partial = M::add(above_full, sides_only(first * Step));
      for (int k = first; k < first + run; ++k) {
        vec below_full;
        sums(k * Step + 1, sides, below_full);
        keep(k, int64_t{k} * Step, M::add(partial, below_full));
        if (k + 1 < first + run) partial = M::add(below_full, sides_only((k + 1) * Step));
      }
    }
  }
}

// The lines among `lines` whose lanes all hold a best measure of 0. No
// measure is lower and a later candidate must be strictly lower to win, so
// the search of these lines is over.
template <class V>
uint32_t settled_lines(const typename V::T (*best)[max_tile_lanes], uint32_t lines) {
  uint32_t settled = 0;
  for (uint32_t rest = lines; rest != 0; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    if (V::all_zero(V::load_t(best[k]))) settled |= uint32_t{1} << k;
  }
  return settled;
}

// Best spatial matches on the lines above and below every cleaned line:
// candidates k = -depth .. depth, left to right; keeps the matched sample.
template <class V>
inline void search_spatial(const uint8_t* s, int64_t stride, int lines, int line_step, int depth,
                           typename V::T (*best)[max_tile_lanes], typename V::T (*value)[max_tile_lanes],
                           int64_t side) {
  using vec = typename V::vec;
  const vec top = V::set1(V::max_value);
  for (int k = 0; k < lines; ++k) {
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
    V::store_t(best[k], lowest);
    V::store_t(value[k], matched);
  }
}

// Visits the window's displacements in the rules' order, through
// displacement `last` (counted from 0), on the `wanted` lines. Lines are
// looked at after the first displacement and at the end of every window line,
// and those settled (best 0 on every lane) are searched no further.
template <class V, class M, int Step, int64_t side, bool indexed>
void walk_window(const TileJob& job, int last, uint32_t wanted, typename V::T (*best)[max_tile_lanes],
                 typename V::T (*index)[max_tile_lanes], typename V::T (*value)[max_tile_lanes]) {
  using vec = typename V::vec;
  using Code = DisplacementCode<typename V::T>;
  const int r = job.radius;
  const int64_t stride = side == 1 ? job.stride : BlockStaging::row;
  const vec lane_radius = V::load(job.lane_radius);
  int visited = 0;
  for (int dy = -r; dy <= r && wanted != 0; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const int reach = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx) ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
      const auto outside = outside_lanes<V>(V::set1(reach), lane_radius);
      const vec ord = V::set1(Code::of(dy, dx));
      const uint8_t* f = job.frame + dy * stride + dx * side;
      search_displacement<V, M, Step, side, indexed>(job.src, f, stride, wanted, outside, ord, best, index, value);
      if (visited++ == last) return;
      if (dx == r || (dy == -r && dx == -r)) {
        wanted &= ~settled_lines<V>(best, wanted);
        if (wanted == 0) break;
      }
    }
  }
}

// keep_lower for a best, value and displacement held in registers.
template <class V, bool indexed, class Outside>
[[gnu::always_inline]] inline void keep_held(typename V::vec& best, typename V::vec& value, typename V::vec& index,
                                             typename V::vec measure, Outside outside, typename V::vec order,
                                             typename V::vec centre) {
  if constexpr (requires { V::template keep_held<indexed>(best, value, index, measure, outside, order, centre); }) {
    V::template keep_held<indexed>(best, value, index, measure, outside, order, centre);
  } else {
    const typename V::vec lowest = V::min(best, V::bor(measure, outside));
    const auto kept = V::eq(lowest, best);
    best = lowest;
    value = V::select(kept, value, centre);
    if constexpr (indexed) index = V::select(kept, index, order);
  }
}

// walk_window for the `lines` consecutive lines from line `first`, with
// their bests, values and displacement codes held in registers from one
// displacement to the next. Kept in memory, every line's best went out under
// a mask and came back at the next displacement, and the lines waited for
// their own stores: the searches ran a quarter to a third slower. Rows of
// sums are shared only within a group. The lines are unrolled by index
// sequence, so that the held vectors are plain variables.
template <class V, class M, int Step, int64_t side, bool indexed, int lines>
void walk_lines(const TileJob& job, int first, int last, typename V::T (*best)[max_tile_lanes],
                typename V::T (*index)[max_tile_lanes], typename V::T (*value)[max_tile_lanes]) {
  using vec = typename V::vec;
  using Code = DisplacementCode<typename V::T>;
  using Lines = std::make_integer_sequence<int, lines>;
  const int r = job.radius;
  const int64_t stride = side == 1 ? job.stride : BlockStaging::row;
  const vec lane_radius = V::load(job.lane_radius);
  vec held[lines];
  vec held_value[lines];
  vec held_index[lines];
  [&]<int... g>(std::integer_sequence<int, g...>) {
    ((held[g] = V::load_t(best[first + g]), held_value[g] = V::load_t(value[first + g]),
      held_index[g] = indexed ? V::load_t(index[first + g]) : held[g]),
     ...);
  }(Lines{});
  const uint8_t* s = job.src + int64_t{first} * Step * stride;
  int visited = 0;
  bool settled = false;
  for (int dy = -r; dy <= r && !settled; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const int reach = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx) ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
      const auto outside = outside_lanes<V>(V::set1(reach), lane_radius);
      const vec order = V::set1(Code::of(dy, dx));
      const uint8_t* f = job.frame + dy * stride + dx * side + int64_t{first} * Step * stride;
      const auto row = [&](int64_t y, vec& sides, vec& full) {
        M::template row<side>(s + y * stride, f + y * stride, sides, full);
      };
      vec above_full, full, sides, partial;
      row(-1, sides, above_full);
      if constexpr (Step == 1) {
        row(0, sides, full);
        partial = M::add(above_full, sides);
      } else {
        partial = M::add(above_full, M::template sides<side>(s, f));
      }
      [&]<int... g>(std::integer_sequence<int, g...>) {
        (
            [&] {
              constexpr int64_t y = int64_t{g} * Step;
              vec below_full;
              row(y + 1, sides, below_full);
              keep_held<V, indexed>(held[g], held_value[g], held_index[g], M::add(partial, below_full), outside,
                                    order, V::load(f + y * stride));
              if constexpr (Step == 1) {
                partial = M::add(full, sides);
                full = below_full;
              } else if constexpr (g + 1 < lines) {
                partial = M::add(below_full,
                                 M::template sides<side>(s + (y + Step) * stride, f + (y + Step) * stride));
              }
            }(),
            ...);
      }(Lines{});
      if (visited++ == last) {
        settled = true;
        break;
      }
      if (dx == r || (dy == -r && dx == -r)) {
        settled = [&]<int... g>(std::integer_sequence<int, g...>) {
          return (V::all_zero(held[g]) && ...);
        }(Lines{});
        if (settled) break;
      }
    }
  }
  [&]<int... g>(std::integer_sequence<int, g...>) {
    ((V::store_t(best[first + g], held[g]), V::store_t(value[first + g], held_value[g]),
      indexed ? V::store_t(index[first + g], held_index[g]) : void()),
     ...);
  }(Lines{});
}

// walk_window by groups of lines held in registers (walk_lines): four, two,
// then one line a group with 64 lanes, two and one with 32, as many as the
// registers hold. Narrower lanes, and lane pairs that keep their masks in
// pairs, walk as before.
template <class V, class M, int Step, int64_t side, bool indexed>
void walk(const TileJob& job, int last, uint32_t wanted, typename V::T (*best)[max_tile_lanes],
          typename V::T (*index)[max_tile_lanes], typename V::T (*value)[max_tile_lanes]) {
  using vec = typename V::vec;
  constexpr bool held_keep = requires(vec held) {
    V::template keep_held<indexed>(held, held, held, held, outside_lanes<V>(held, held), held, held);
  };
  constexpr bool masked = requires(vec held) { V::inside(held, held); };
  if constexpr (held_keep || (!masked && V::lanes >= 32)) {
    const auto groups = [&]<int group>() {
      for (int first = 0; first + group <= job.lines; first += group) {
        const uint32_t lines = ((uint32_t{1} << group) - 1) << first;
        if ((wanted & lines) != lines) continue;
        walk_lines<V, M, Step, side, indexed, group>(job, first, last, best, index, value);
        wanted &= ~lines;
      }
    };
    if constexpr (V::lanes == 64) groups.template operator()<4>();
    groups.template operator()<2>();
    groups.template operator()<1>();
  }
  if (wanted != 0) walk_window<V, M, Step, side, indexed>(job, last, wanted, best, index, value);
}

// Lines whose bests are set to `measure`, with displacement 0 and value 0.
template <class V>
void start_lines(uint32_t lines, typename V::T measure, typename V::T (*best)[max_tile_lanes],
                 typename V::T (*index)[max_tile_lanes], typename V::T (*value)[max_tile_lanes]) {
  using Code = DisplacementCode<typename V::T>;
  const typename V::vec top = V::set1(measure);
  const typename V::vec still = V::set1(Code::of(0, 0));
  const typename V::vec zero = V::set1(0);
  for (uint32_t rest = lines; rest != 0; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    V::store_t(best[k], top);
    V::store_t(value[k], zero);
    if (index != nullptr) V::store_t(index[k], still);
  }
}

// The temporal search of a tile over its window, in the frame job.searched
// names, on the `wanted` lines of best / index / value.
//
// Where the picture stands still, every lane of a line often measures 0 at
// displacement 0, half-way through the window. Such a line's matches are then
// the first candidates that measure 0, and finding those takes only the
// cheaper Zeros test on the candidates up to displacement 0; a lane none of
// them matches keeps displacement 0 itself. A line that lacks a zero on any
// lane there is searched in full.
template <class V, int Step, int64_t side, bool indexed>
void search_window(const TileJob& job, uint32_t wanted, typename V::T (*best)[max_tile_lanes],
                   typename V::T (*index)[max_tile_lanes], typename V::T (*value)[max_tile_lanes]) {
  const int r = job.radius;
  uint32_t still = 0;
  if (r > 0) {
    // Displacement 0 alone, from a best that only a zero beats.
    TileJob origin = job;
    origin.radius = 0;
    start_lines<V>(wanted, 1, best, index, value);
    walk_window<V, Zeros<V>, Step, side, false>(origin, 0, wanted, best, index, value);
    still = settled_lines<V>(best, wanted);
    if (still != 0) {
      start_lines<V>(still, 1, best, index, value);
      walk<V, Zeros<V>, Step, side, indexed>(job, 2 * r * (r + 1), still, best, index, value);
    }
  }
  start_lines<V>(wanted & ~still, V::max_value, best, index, value);
  walk<V, Sums<V>, Step, side, indexed>(job, -1, wanted & ~still, best, index, value);
}

// The temporal search of a tile over its window, in the frame job.searched
// names, on the lines job.skip_lines leaves; then its spatial searches (none
// when job.spat_depth < 0).
template <class V>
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
      if (prev) {
        search_window<V, Step, side, false>(job, wanted, best, nullptr, value);
      } else {
        search_window<V, Step, side, true>(job, wanted, best, out.next_index, value);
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
    search_spatial<V>(job.src, job.stride, job.lines, job.line_step, job.spat_depth, out.above_measure,
                      out.above_value, -job.stride);
    search_spatial<V>(job.src, job.stride, job.lines, job.line_step, job.spat_depth, out.below_measure,
                      out.below_value, job.stride);
  }
}

// Full-window search about one sample, lanes over dx, lines over dy; the
// first minimum in visiting order (dy, then dx) wins.
template <class V>
PresearchMatch presearch_frame(const uint8_t* s, const uint8_t* f, int64_t stride, int r) {
  using T = typename V::T;
  using vec = typename V::vec;
  const int64_t offsets[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
  vec centre_values[8];
  for (int o = 0; o < 8; ++o) centre_values[o] = V::set1(s[offsets[o]]);
  PresearchMatch best{1 << 30, 0, 0};
  T measures[max_tile_lanes];
  T lines[max_tile_lanes];
  for (int dx0 = -r; dx0 <= r; dx0 += V::lanes) {
    vec lowest = V::set1(V::max_value);
    vec line = V::set1(0);
    for (int dy = -r; dy <= r; ++dy) {
      const uint8_t* base = f + dy * stride + dx0;
      vec measure = V::absdiff(centre_values[0], V::load(base + offsets[0]));
      for (int o = 1; o < 8; ++o) measure = V::adds(measure, V::absdiff(centre_values[o], V::load(base + offsets[o])));
      const vec next_lowest = V::min(lowest, measure);
      line = V::select(V::eq(next_lowest, lowest), line, V::set1(dy + r));
      lowest = next_lowest;
    }
    V::store_t(measures, lowest);
    V::store_t(lines, line);
    for (int i = 0; i < V::lanes && dx0 + i <= r; ++i) {
      const int m = measures[i];
      const int dy = lines[i] - r;
      if (m < best.measure || (m == best.measure && dy < best.dy)) best = {m, dy, dx0 + i};
    }
  }
  return best;
}

// 16 bytes from each of `ptr`, in the groups of 16 lanes of V in turn.
template <class V>
[[gnu::always_inline]] inline typename V::vec load_groups(const uint8_t* const* ptr) {
  if constexpr (V::lanes == 16) {
    return V::load(ptr[0]);
  } else if constexpr (requires { V::load_groups(ptr); }) {
    return V::load_groups(ptr);
  } else {
    uint8_t bytes[V::lanes];
    for (int g = 0; g < V::lanes / 16; ++g) std::memcpy(bytes + 16 * g, ptr[g], 16);
    return V::load(bytes);
  }
}

// values[g] in every lane of the g-th group of 16 lanes of V.
template <class V>
[[gnu::always_inline]] inline typename V::vec set_groups(const uint8_t* values) {
  if constexpr (V::lanes == 16) {
    return V::set1(values[0]);
  } else if constexpr (requires { V::set_groups(values); }) {
    return V::set_groups(values);
  } else {
    uint8_t bytes[V::lanes];
    for (int g = 0; g < V::lanes / 16; ++g) std::memset(bytes + 16 * g, values[g], 16);
    return V::load(bytes);
  }
}

// Full-window searches about several samples at once, each in a group of 16
// lanes of V that holds its candidates dx = -r .. r (2r + 1 <= 16): sample g
// at index at[g] of the src plane, its window in `f`. `contiguous` says the
// samples lie 16 apart on one line, so that one load serves every group.
template <class V, bool contiguous>
void search_groups(const uint8_t* s, const uint8_t* f, int64_t stride, int r, const int64_t* at, int samples,
                   PresearchMatch* found) {
  using T = typename V::T;
  using vec = typename V::vec;
  constexpr int group = 16;
  constexpr int groups = V::lanes / group;
  static_assert(groups * group == V::lanes);
  const int64_t offsets[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
  for (int b0 = 0; b0 < samples; b0 += groups) {
    const int n = samples - b0 < groups ? samples - b0 : groups;
    // Groups past the last sample repeat it.
    int64_t where[groups];
    for (int g = 0; g < groups; ++g) where[g] = at[b0 + (g < n ? g : n - 1)];
    vec centre_values[8];
    for (int o = 0; o < 8; ++o) {
      uint8_t values[groups];
      for (int g = 0; g < groups; ++g) values[g] = s[where[g] + offsets[o]];
      centre_values[o] = set_groups<V>(values);
    }
    const auto candidates = [&](int64_t offset) {
      if constexpr (contiguous) {
        return V::load(f + where[0] - r + offset);
      } else {
        const uint8_t* ptr[groups];
        for (int g = 0; g < groups; ++g) ptr[g] = f + where[g] - r + offset;
        return load_groups<V>(ptr);
      }
    };
    vec lowest = V::set1(V::max_value);
    vec line = V::set1(0);
    for (int dy = -r; dy <= r; ++dy) {
      const int64_t row = dy * stride;
      vec measure = V::absdiff(centre_values[0], candidates(row + offsets[0]));
      for (int o = 1; o < 8; ++o) {
        measure = V::adds(measure, V::absdiff(centre_values[o], candidates(row + offsets[o])));
      }
      const vec next_lowest = V::min(lowest, measure);
      line = V::select(V::eq(next_lowest, lowest), line, V::set1(dy + r));
      lowest = next_lowest;
    }
    T measures[V::lanes];
    T lines[V::lanes];
    V::store_t(measures, lowest);
    V::store_t(lines, line);
    for (int g = 0; g < n; ++g) {
      if constexpr (requires { V::first_minimum(measures, lines, r); }) {
        found[b0 + g] = V::first_minimum(measures + g * group, lines + g * group, r);
        continue;
      }
      // The first minimum in visiting order is the least (measure, line,
      // sample) key; taken without branches, which would not predict.
      uint64_t least = UINT64_MAX;
      for (int i = 0; i <= 2 * r; ++i) {
        const uint64_t key = uint64_t{measures[g * group + i]} << 16 | uint64_t{lines[g * group + i]} << 8 |
                             static_cast<uint64_t>(i);
        least = key < least ? key : least;
      }
      found[b0 + g] = {static_cast<int32_t>(least >> 16), static_cast<int32_t>((least >> 8) & 0xFF) - r,
                       static_cast<int32_t>(least & 0xFF) - r};
    }
  }
}

// Full-window searches about samples 16 apart on one line, as many at once
// as groups of 16 lanes fit in V. Windows wider than 16 samples go one sample
// at a time.
template <class V>
void presearch_frame_groups(const uint8_t* s, const uint8_t* f, int64_t stride, int r, int samples,
                            PresearchMatches* found, PresearchMatch PresearchMatches::*frame) {
  constexpr int groups = V::lanes / 16;
  for (int b0 = 0; b0 < samples; b0 += groups) {
    const int n = samples - b0 < groups ? samples - b0 : groups;
    int64_t at[groups];
    for (int g = 0; g < n; ++g) at[g] = 16 * int64_t{b0 + g};
    PresearchMatch matches[groups];
    search_groups<V, true>(s, f, stride, r, at, n, matches);
    for (int g = 0; g < n; ++g) found[b0 + g].*frame = matches[g];
  }
}

// The searches of single samples anywhere in the frame, for the few samples
// of a tile that need a search the tile does not make for them.
template <class V>
void search_samples(const SampleSearchJob& job, PresearchMatch* found) {
  if (2 * job.radius + 1 <= 16) {
    search_groups<V, false>(job.src, job.frame, job.stride, job.radius, job.at, job.count, found);
    return;
  }
  for (int i = 0; i < job.count; ++i) {
    found[i] = presearch_frame<V>(job.src + job.at[i], job.frame + job.at[i], job.stride, job.radius);
  }
}

template <class V>
void presearch(const PresearchJob& job, PresearchMatches* found) {
  if (2 * job.radius + 1 <= 16) {
    presearch_frame_groups<V>(job.src, job.prev, job.stride, job.radius, job.blocks, found, &PresearchMatches::prev);
    presearch_frame_groups<V>(job.src, job.next, job.stride, job.radius, job.blocks, found, &PresearchMatches::next);
    return;
  }
  for (int b = 0; b < job.blocks; ++b) {
    found[b] = {presearch_frame<V>(job.src + 16 * b, job.prev + 16 * b, job.stride, job.radius),
                presearch_frame<V>(job.src + 16 * b, job.next + 16 * b, job.stride, job.radius)};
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
