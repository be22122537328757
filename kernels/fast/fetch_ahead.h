// Frames reach the kernels from far caches or main memory, and the
// processor's own prefetching keeps too few of a long sweep's lines in
// flight: sweeps over a frame fetch ahead of themselves.
#pragma once

#include <cstdint>

namespace brisen::fast {

// How far ahead of its reads a sweep fetches (512 and 2048 bytes did no
// better).
constexpr int64_t fetch_distance = 1024;

// Kept inline, as every function here: a function that only prefetches
// counts as free of effects, and its calls are dropped.
[[gnu::always_inline]] inline void fetch_ahead(const uint8_t* p) { __builtin_prefetch(p + fetch_distance); }

// The cache lines of bytes p .. p + n - 1, for reads to come. `locality` as
// for __builtin_prefetch.
template <int locality = 3>
[[gnu::always_inline]] inline void fetch_bytes(const uint8_t* p, int64_t n) {
  for (int64_t b = 0; b < n + 64; b += 64) __builtin_prefetch(p + b, 0, locality);
}

}  // namespace brisen::fast
