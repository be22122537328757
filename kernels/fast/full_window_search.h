// Full-window searches of single samples: the pre-search of every block and
// the prev searches of the few samples a tile search leaves to them. A
// template over the lane operations V (see tile_search.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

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

// `group` bytes from each of `ptr`, in the groups of `group` lanes of V in
// turn (16, or 32 where V has load_halves or is 32 lanes wide).
template <class V, int group = 16>
[[gnu::always_inline]] inline typename V::vec load_groups(const uint8_t* const* ptr) {
  if constexpr (V::lanes == group) {
    return V::load(ptr[0]);
  } else if constexpr (group == 16 && requires { V::load_groups(ptr); }) {
    return V::load_groups(ptr);
  } else if constexpr (group == 32 && requires { V::load_halves(ptr); }) {
    return V::load_halves(ptr);
  } else {
    uint8_t bytes[V::lanes];
    for (int g = 0; g < V::lanes / group; ++g) std::memcpy(bytes + group * g, ptr[g], group);
    return V::load(bytes);
  }
}

// values[g] in every lane of the g-th group of `group` lanes of V.
template <class V, int group = 16>
[[gnu::always_inline]] inline typename V::vec set_groups(const uint8_t* values) {
  if constexpr (V::lanes == group) {
    return V::set1(values[0]);
  } else if constexpr (group == 16 && requires { V::set_groups(values); }) {
    return V::set_groups(values);
  } else if constexpr (group == 32 && requires { V::set_halves(values); }) {
    return V::set_halves(values);
  } else {
    uint8_t bytes[V::lanes];
    for (int g = 0; g < V::lanes / group; ++g) std::memset(bytes + group * g, values[g], group);
    return V::load(bytes);
  }
}

// Whether V searches windows of up to 32 samples in groups of 32 lanes.
template <class V>
inline constexpr bool wide_groups = V::lanes == 32 || requires(const uint8_t* const* p) { V::load_halves(p); };

// Full-window searches about several samples at once, each in a group of
// `group` lanes of V that holds its candidates dx = -r .. r (2r + 1 <=
// group): sample g at index at[g] of the src plane, its window in `f`.
// `contiguous` says the samples lie `group` apart on one line, so that one
// load serves every group.
template <class V, bool contiguous, int group = 16>
void search_groups(const uint8_t* s, const uint8_t* f, int64_t stride, int r, const int64_t* at, int samples,
                   PresearchMatch* found) {
  using T = typename V::T;
  using vec = typename V::vec;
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
      centre_values[o] = set_groups<V, group>(values);
    }
    const auto candidates = [&](int64_t offset) {
      if constexpr (contiguous) {
        return V::load(f + where[0] - r + offset);
      } else {
        const uint8_t* ptr[groups];
        for (int g = 0; g < groups; ++g) ptr[g] = f + where[g] - r + offset;
        return load_groups<V, group>(ptr);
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
      if constexpr (group == 16 && requires { V::first_minimum(measures, lines, r); }) {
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
// as groups of `group` lanes fit in V.
template <class V, int group>
void presearch_frame_groups(const uint8_t* s, const uint8_t* f, int64_t stride, int r, int samples,
                            PresearchMatches* found, PresearchMatch PresearchMatches::*frame) {
  constexpr int groups = V::lanes / group;
  for (int b0 = 0; b0 < samples; b0 += groups) {
    const int n = samples - b0 < groups ? samples - b0 : groups;
    int64_t at[groups];
    for (int g = 0; g < n; ++g) at[g] = 16 * int64_t{b0 + g};
    PresearchMatch matches[groups];
    search_groups<V, group == 16, group>(s, f, stride, r, at, n, matches);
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
  if constexpr (wide_groups<V>) {
    if (2 * job.radius + 1 <= 32) {
      search_groups<V, false, 32>(job.src, job.frame, job.stride, job.radius, job.at, job.count, found);
      return;
    }
  }
  for (int i = 0; i < job.count; ++i) {
    found[i] = presearch_frame<V>(job.src + job.at[i], job.frame + job.at[i], job.stride, job.radius);
  }
}

template <class V>
void presearch(const PresearchJob& job, PresearchMatches* found) {
  const auto in_groups = [&]<int group>() {
    presearch_frame_groups<V, group>(job.src, job.prev, job.stride, job.radius, job.blocks, found,
                                     &PresearchMatches::prev);
    presearch_frame_groups<V, group>(job.src, job.next, job.stride, job.radius, job.blocks, found,
                                     &PresearchMatches::next);
  };
  if (2 * job.radius + 1 <= 16) {
    in_groups.template operator()<16>();
    return;
  }
  if constexpr (wide_groups<V>) {
    if (2 * job.radius + 1 <= 32) {
      in_groups.template operator()<32>();
      return;
    }
  }
  for (int b = 0; b < job.blocks; ++b) {
    found[b] = {presearch_frame<V>(job.src + 16 * b, job.prev + 16 * b, job.stride, job.radius),
                presearch_frame<V>(job.src + 16 * b, job.next + 16 * b, job.stride, job.radius)};
  }
}

}  // namespace brisen::fast
