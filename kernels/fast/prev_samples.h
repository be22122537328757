// Prev searches sample by sample. Where the map holds most prev matches, the
// samples that still need a search are few and far apart: a tile line
// searched for one of them measures all its lanes at every displacement,
// while a single sample's window costs about one line of it.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

// Whether `count` samples of one tile line, searched one by one over windows
// of `radius`, cost less than the tile line searched whole.
inline bool search_one_by_one(int count, int radius) { return count <= 2 * radius + 1; }

// How many of `count` lanes from `lanes` on are set (nonzero or 0).
template <typename T>
int set_lanes(const T* lanes, int count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(lanes);
  const size_t size = sizeof(T) * static_cast<size_t>(count);
  int bits = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    bits += std::popcount(word);
  }
  for (; i < size; ++i) bits += std::popcount(static_cast<unsigned>(bytes[i]));
  return bits / (8 * static_cast<int>(sizeof(T)));
}

// The samples of a block row or strip waiting for their prev search, with
// where their results go in a tile. Sized once; nothing is allocated later.
template <typename T>
class PrevSamples {
 public:
  explicit PrevSamples(size_t capacity)
      : capacity_(capacity),
        requests_(new Request[capacity]),
        at_(new int64_t[capacity]),
        found_(new PresearchMatch[capacity]) {}

  bool empty() const { return size_ == 0; }

  // Lanes [from, from + count) of line k of `m` that want prev, whose first
  // lies at index `first` of the planes. The capacity holds every lane that
  // one search() can be asked for.
  void add_line(TileMatches<T>& m, int k, int from, int count, int64_t first, int radius) {
    for (int l = from; l < from + count; ++l) {
      if (m.prev_wanted[k][l] == 0) continue;
      assert(size_ < capacity_);
      requests_[size_++] = {first + (l - from), radius, &m.prev_measure[k][l], &m.prev_value[k][l]};
    }
  }

  // Searches every sample added, window by window radius, and empties.
  void search(const SearchPrimitives& simd, const uint8_t* src, const uint8_t* prev, int64_t stride) {
    std::sort(requests_.get(), requests_.get() + size_,
              [](const Request& a, const Request& b) { return a.radius < b.radius; });
    for (size_t i = 0; i < size_;) {
      size_t end = i;
      while (end < size_ && requests_[end].radius == requests_[i].radius) ++end;
      for (size_t j = i; j < end; ++j) at_[j - i] = requests_[j].at;
      const SampleSearchJob job{src, prev, stride, requests_[i].radius, at_.get(), static_cast<int32_t>(end - i)};
      if constexpr (sizeof(T) == 1) {
        simd.search_samples8(job, found_.get());
      } else {
        simd.search_samples16(job, found_.get());
      }
      for (size_t j = i; j < end; ++j) {
        const PresearchMatch& f = found_[j - i];
        const Request& r = requests_[j];
        *r.measure = static_cast<T>(std::min<int32_t>(f.measure, static_cast<T>(~T{0})));
        *r.value = prev[r.at + f.dy * stride + f.dx];
      }
      i = end;
    }
    size_ = 0;
  }

 private:
  struct Request {
    int64_t at;
    int32_t radius;
    T* measure;
    T* value;
  };
  size_t capacity_;
  size_t size_ = 0;
  std::unique_ptr<Request[]> requests_;
  std::unique_ptr<int64_t[]> at_;
  std::unique_ptr<PresearchMatch[]> found_;
};

}  // namespace brisen::fast
