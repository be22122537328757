// Prev searches sample by sample. Where the map holds most prev matches, the
// samples that still need a search are few and far apart: a tile line
// searched for one of them measures all its lanes at every displacement,
// while a single sample's window costs about one line of it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kernels/fast/search_jobs.h"

namespace brisen::fast {

// Whether `count` samples of one tile line, searched one by one over windows
// of `radius`, cost less than the tile line searched whole.
inline bool search_one_by_one(int count, int radius) { return count <= 2 * radius + 1; }

// How many of `count` lanes from `lanes` on are set (all ones or 0): eight
// bytes at a time, the low bit of each lane summed by one multiplication.
template <typename T>
int set_lanes(const T* lanes, int count) {
  constexpr int per_word = 8 / sizeof(T);
  constexpr uint64_t low_bits = sizeof(T) == 1 ? 0x0101010101010101u : 0x0001000100010001u;
  constexpr int top = 64 - 8 * static_cast<int>(sizeof(T));
  int set = 0;
  int l = 0;
  for (; l + per_word <= count; l += per_word) {
    uint64_t word;
    std::memcpy(&word, lanes + l, 8);
    set += static_cast<int>(((word & low_bits) * low_bits) >> top);
  }
  for (; l < count; ++l) set += lanes[l] != 0;
  return set;
}

// The samples of a block row or strip waiting for their prev search, with
// where their results go in a tile. Sized once; nothing is allocated later.
template <typename T>
class PrevSamples {
 public:
  explicit PrevSamples(size_t capacity)
      : capacity_(capacity),
        requests_(new Request[capacity]),
        order_(new size_t[capacity]),
        at_(new int64_t[capacity]),
        found_(new PresearchMatch[capacity]) {}

  bool empty() const { return size_ == 0; }

  // Lanes [from, from + count) of line k of `m` that want prev, whose first
  // lies at index `first` of the planes. The capacity holds every lane that
  // one search() can be asked for.
  void add_line(TileMatches<T>& m, int k, int from, int count, int64_t first, int radius) {
    for (int l = from; l < from + count; ++l) {
      if (m.prev_wanted[k][l] == 0) continue;
      assert(size_ < capacity_ && radius >= 0 && radius < radii);
      requests_[size_++] = {first + (l - from), radius, &m.prev_measure[k][l], &m.prev_value[k][l]};
    }
  }

  // Searches every sample added, in batches of one window radius, and
  // empties. `byte_measures`: the temporal precision is at most 255, so that
  // measures saturating at 255 decide alike (see measures_fit_bytes).
  void search(const SearchPrimitives& simd, const uint8_t* src, const uint8_t* prev, int64_t stride,
              bool byte_measures) {
    // Requests ordered by radius: counted, then placed.
    size_t start[radii + 1] = {};
    for (size_t i = 0; i < size_; ++i) ++start[requests_[i].radius + 1];
    for (int r = 0; r < radii; ++r) start[r + 1] += start[r];
    size_t next[radii];
    std::copy(start, start + radii, next);
    for (size_t i = 0; i < size_; ++i) order_[next[requests_[i].radius]++] = i;
    for (int r = 0; r < radii; ++r) {
      const size_t count = start[r + 1] - start[r];
      if (count == 0) continue;
      const size_t* batch = order_.get() + start[r];
      for (size_t j = 0; j < count; ++j) at_[j] = requests_[batch[j]].at;
      const SampleSearchJob job{src, prev, stride, r, at_.get(), static_cast<int32_t>(count)};
      if (sizeof(T) == 1 || byte_measures) {
        simd.search_samples8(job, found_.get());
      } else {
        simd.search_samples16(job, found_.get());
      }
      for (size_t j = 0; j < count; ++j) {
        const PresearchMatch& f = found_[j];
        const Request& q = requests_[batch[j]];
        *q.measure = static_cast<T>(std::min<int32_t>(f.measure, static_cast<T>(~T{0})));
        *q.value = prev[q.at + f.dy * stride + f.dx];
      }
    }
    size_ = 0;
  }

 private:
  static constexpr int radii = DisplacementTable::max_radius + 1;
  struct Request {
    int64_t at;
    int32_t radius;  // 0 .. max_radius
    T* measure;
    T* value;
  };
  size_t capacity_;
  size_t size_ = 0;
  std::unique_ptr<Request[]> requests_;
  std::unique_ptr<size_t[]> order_;
  std::unique_ptr<int64_t[]> at_;
  std::unique_ptr<PresearchMatch[]> found_;
};

}  // namespace brisen::fast
