// The temporal search of a tile's lines over their window: the candidates
// visited displacement by displacement in the rules' order, each measured on
// whole lines of lanes at once. A template over the lane operations V (see
// tile_search.h), so each instruction set's build stays in its own
// translation unit and the linker never mixes them.
//
// Exactness: each search keeps, per sample, the first strictly lowest measure
// in the rules' visiting order (min, then "unchanged" keeps the old index).
// With V::T = uint8_t, sums saturate at 255; a saturated measure compares as
// "not below" every precision of at most 255, and every unsaturated measure is
// exact, so the first minimum among measures below the precision is exact.
// Byte lanes also walk 16-bit tile arrays where only the displacement codes of
// a wide window need 16 bits (HeldLanes).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kernels/fast/block_staging.h"
#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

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

// How lanes of V read and write tile arrays of element type A: the lane type
// of V itself, or (Wide) 16-bit arrays for byte lanes whose displacement codes
// need 16 bits, measures and values narrowed on the way in and widened on the
// way out (see measures_fit_bytes).
template <class V, typename A>
struct HeldLanes {
  using vec = typename V::vec;
  static vec load(const A* p) { return V::load_t(p); }
  static void store(A* p, vec v) { V::store_t(p, v); }
};
// Generic vectors of N lanes of bytes and of 16 bits.
template <int N>
struct LaneVectors {
  using bytes [[gnu::vector_size(N)]] = uint8_t;
  using signed_bytes [[gnu::vector_size(N)]] = int8_t;
  using words [[gnu::vector_size(2 * N)]] = uint16_t;
  using signed_words [[gnu::vector_size(2 * N)]] = int16_t;
};

// The Wide operations on the compiler's generic vectors, for byte lanes
// whose instruction set gives none of its own.
template <class V>
struct GenericWide {
  using bytes = typename LaneVectors<V::lanes>::bytes;
  using signed_bytes = typename LaneVectors<V::lanes>::signed_bytes;
  using words = typename LaneVectors<V::lanes>::words;
  using signed_words = typename LaneVectors<V::lanes>::signed_words;
  struct vec {
    words w;
  };
  static typename V::vec narrow(const uint16_t* p) {
    words w;
    std::memcpy(&w, p, sizeof w);
    const bytes b = __builtin_convertvector(w < 0xFF ? w : 0xFF, bytes);
    typename V::vec r;
    std::memcpy(&r, &b, sizeof r);
    return r;
  }
  static void widen(uint16_t* p, typename V::vec v) {
    bytes b;
    std::memcpy(&b, &v, sizeof b);
    const words w = __builtin_convertvector(b, words);
    std::memcpy(p, &w, sizeof w);
  }
  static vec load(const uint16_t* p) {
    vec v;
    std::memcpy(&v.w, p, sizeof v.w);
    return v;
  }
  static void store(uint16_t* p, vec v) { std::memcpy(p, &v.w, sizeof v.w); }
  static vec set1(int v) { return {words{} + static_cast<uint16_t>(v)}; }
  template <bool indexed, class Outside>
  static void keep_held(typename V::vec& best, typename V::vec& value, vec& index, typename V::vec measure,
                        Outside outside, vec order, typename V::vec centre) {
    const typename V::vec lowest = V::min(best, V::bor(measure, outside));
    const auto kept = V::eq(lowest, best);
    best = lowest;
    value = V::select(kept, value, centre);
    if constexpr (indexed) {
      signed_bytes k;
      std::memcpy(&k, &kept, sizeof k);
      const auto k16 = reinterpret_cast<words>(__builtin_convertvector(k, signed_words));
      index.w = (k16 & index.w) | (~k16 & order.w);
    }
  }
};
template <class V>
struct WideOf {
  using type = GenericWide<V>;
};
template <class V>
  requires requires { typename V::Wide; }
struct WideOf<V> {
  using type = typename V::Wide;
};

template <class V>
  requires(!std::is_same_v<typename V::T, uint16_t>)
struct HeldLanes<V, uint16_t> {
  using vec = typename V::vec;
  using W = typename WideOf<V>::type;
  using index_vec = typename W::vec;
  using Code = DisplacementCode<uint16_t>;
  static vec load(const uint16_t* p) { return W::narrow(p); }
  static void store(uint16_t* p, vec v) { W::widen(p, v); }
  static index_vec load_index(const uint16_t* p) { return W::load(p); }
  static void store_index(uint16_t* p, index_vec v) { W::store(p, v); }
  static index_vec order(int dy, int dx) { return W::set1(Code::of(dy, dx)); }
  template <bool indexed, class Outside>
  [[gnu::always_inline]] static void keep(vec& best, vec& value, index_vec& index, vec measure, Outside outside,
                                          index_vec order, vec centre) {
    W::template keep_held<indexed>(best, value, index, measure, outside, order, centre);
  }
};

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
    // acc | (a ^ b) in one operation where V has it: the centre straight
    // from the planes then costs less than from the sides.
    if constexpr (requires(vec a) { Ops::or_xor(a, a, a); }) {
      sides = Ops::or_xor(V::bxor(V::load(sr - side), V::load(fr - side)), V::load(sr + side), V::load(fr + side));
      full = Ops::or_xor(sides, V::load(sr), V::load(fr));
      return;
    }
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
  static typename V::vec or_xor(typename V::vec acc, typename V::vec a, typename V::vec b)
    requires requires { V::or_xor(acc, a, b); }
  {
    return V::or_xor(acc, a, b);
  }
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
template <class V, typename A = typename V::T>
uint32_t settled_lines(const A (*best)[max_tile_lanes], uint32_t lines) {
  uint32_t settled = 0;
  for (uint32_t rest = lines; rest != 0; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    if (V::all_zero(HeldLanes<V, A>::load(best[k]))) settled |= uint32_t{1} << k;
  }
  return settled;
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

// walk_window for the `lines` consecutive lines from line `first`, with
// their bests, values and displacement codes held in registers from one
// displacement to the next. In memory, each line's best goes out under a mask
// at one displacement and comes back at the next, and the line waits for its
// own store: a quarter to a third of the search's time with 64 lanes. Rows of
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

// walk_lines for byte lanes over 16-bit tile arrays (HeldLanes). Kept apart
// from walk_lines on purpose: written once for both, the byte walk compiled
// with worse register use and the plain kernels lost a tenth of their speed.
template <class V, class M, int Step, int64_t side, bool indexed, int lines, typename A>
void walk_wide_lines(const TileJob& job, int first, int last, A (*best)[max_tile_lanes],
                     A (*index)[max_tile_lanes], A (*value)[max_tile_lanes]) {
  using vec = typename V::vec;
  using H = HeldLanes<V, A>;
  using Lines = std::make_integer_sequence<int, lines>;
  const int r = job.radius;
  const int64_t stride = side == 1 ? job.stride : BlockStaging::row;
  const vec lane_radius = V::load(job.lane_radius);
  vec held[lines];
  vec held_value[lines];
  typename H::index_vec held_index[lines];
  [&]<int... g>(std::integer_sequence<int, g...>) {
    ((held[g] = H::load(best[first + g]), held_value[g] = H::load(value[first + g]),
      held_index[g] = indexed ? H::load_index(index[first + g]) : typename H::index_vec{}),
     ...);
  }(Lines{});
  const uint8_t* s = job.src + int64_t{first} * Step * stride;
  int visited = 0;
  bool settled = false;
  for (int dy = -r; dy <= r && !settled; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const int reach = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx) ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
      const auto outside = outside_lanes<V>(V::set1(reach), lane_radius);
      const auto order = H::order(dy, dx);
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
              H::template keep<indexed>(held[g], held_value[g], held_index[g], M::add(partial, below_full),
                                        outside, order, V::load(f + y * stride));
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
    ((H::store(best[first + g], held[g]), H::store(value[first + g], held_value[g]),
      indexed ? H::store_index(index[first + g], held_index[g]) : void()),
     ...);
  }(Lines{});
}

// walk_window by groups of lines held in registers (walk_lines): four, two,
// then one line a group with 64 lanes, two and one with 32, as many as the
// registers hold. Narrower lanes, and lane pairs that keep their masks in
// pairs, walk through memory (walk_window): they gained nothing held.
template <class V, class M, int Step, int64_t side, bool indexed, typename A>
void walk(const TileJob& job, int last, uint32_t wanted, A (*best)[max_tile_lanes], A (*index)[max_tile_lanes],
          A (*value)[max_tile_lanes]) {
  using vec = typename V::vec;
  constexpr bool held_keep = requires(vec held) {
    V::template keep_held<indexed>(held, held, held, held, outside_lanes<V>(held, held), held, held);
  };
  constexpr bool masked = requires(vec held) { V::inside(held, held); };
  constexpr bool wide = !std::is_same_v<A, typename V::T>;
  if constexpr (wide || held_keep || (!masked && V::lanes >= 32)) {
    const auto groups = [&]<int group>() {
      for (int first = 0; first + group <= job.lines; first += group) {
        const uint32_t lines = ((uint32_t{1} << group) - 1) << first;
        if ((wanted & lines) != lines) continue;
        if constexpr (wide) {
          walk_wide_lines<V, M, Step, side, indexed, group>(job, first, last, best, index, value);
        } else {
          walk_lines<V, M, Step, side, indexed, group>(job, first, last, best, index, value);
        }
        wanted &= ~lines;
      }
    };
    if constexpr (V::lanes == 64) groups.template operator()<4>();
    groups.template operator()<2>();
    groups.template operator()<1>();
  }
  if constexpr (!wide) {
    if (wanted != 0) walk_window<V, M, Step, side, indexed>(job, last, wanted, best, index, value);
  }
}

// Lines whose bests are set to `measure`, with displacement 0 and value 0.
template <class V, typename A>
void start_lines(uint32_t lines, A measure, A (*best)[max_tile_lanes], A (*index)[max_tile_lanes],
                 A (*value)[max_tile_lanes]) {
  using Code = DisplacementCode<A>;
  for (uint32_t rest = lines; rest != 0; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    if constexpr (std::is_same_v<A, typename V::T>) {
      V::store_t(best[k], V::set1(measure));
      V::store_t(value[k], V::set1(0));
      if (index != nullptr) V::store_t(index[k], V::set1(Code::of(0, 0)));
    } else {
      std::fill_n(best[k], V::lanes, measure);
      std::fill_n(value[k], V::lanes, A{0});
      if (index != nullptr) std::fill_n(index[k], V::lanes, static_cast<A>(Code::of(0, 0)));
    }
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
template <class V, int Step, int64_t side, bool indexed, typename A = typename V::T>
void search_window(const TileJob& job, uint32_t wanted, A (*best)[max_tile_lanes], A (*index)[max_tile_lanes],
                   A (*value)[max_tile_lanes]) {
  const int r = job.radius;
  uint32_t still = 0;
  if (r > 0) {
    // Displacement 0 alone, from a best that only a zero beats.
    TileJob origin = job;
    origin.radius = 0;
    start_lines<V>(wanted, A{1}, best, index, value);
    if constexpr (std::is_same_v<A, typename V::T>) {
      walk_window<V, Zeros<V>, Step, side, false>(origin, 0, wanted, best, index, value);
    } else {
      walk<V, Zeros<V>, Step, side, false>(origin, 0, wanted, best, index, value);
    }
    still = settled_lines<V>(best, wanted);
    if (still != 0) {
      start_lines<V>(still, A{1}, best, index, value);
      walk<V, Zeros<V>, Step, side, indexed>(job, 2 * r * (r + 1), still, best, index, value);
    }
  }
  start_lines<V>(wanted & ~still, static_cast<A>(V::max_value), best, index, value);
  walk<V, Sums<V>, Step, side, indexed>(job, -1, wanted & ~still, best, index, value);
}

}  // namespace brisen::fast
