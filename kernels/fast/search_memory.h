// The next searches of the latest call, kept for the parts of the picture
// that stand still. A search's results follow from its src lines, its window
// in next and its radius alone. Where the call before measured the same
// luma (its src and next are this call's prev and src, and those agree here
// with this call's src and next), a block line takes the results it had then
// instead of searching again. Luma is compared byte for byte, so results
// never differ from a search's.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "kernels/fast/luma_planes.h"
#include "kernels/filter_state.h"

namespace brisen {

// What else a search's results depend on; results kept under other settings
// are not taken.
struct SearchSettings {
  int32_t kernel = 0;  // which fast kernel
  int32_t lane_bytes = 0;
  bool byte_measures = false;
  int32_t motion_depth = 0;
  friend bool operator==(const SearchSettings&, const SearchSettings&) = default;
};

class SearchMemory {
 public:
  static constexpr int block = 16;  // samples a block line keeps, at most

  explicit SearchMemory(const FilterState& state);  // throws std::bad_alloc

  // Start of a fast call, once its planes hold their luma: `lines` frame
  // lines of `stride` plane samples. Whether the results of the call before
  // may serve, and if so where this call's src differs from its prev and from
  // its next.
  void begin_call(const LumaPlanes& planes, int64_t lines, int64_t stride, const SearchSettings& settings);
  // End of a fast call that kept the results of all its next searches.
  void end_call(const LumaPlanes& planes);
  bool usable() const { return usable_; }

  // The results of `count` samples from plane column `col` of frame line
  // `line`, searched with `radius`, into best / index / value, if the call
  // before kept them and nothing they depend on changed.
  template <typename T>
  bool recall(int64_t line, int64_t col, int count, int32_t radius, T* best, T* index, T* value) const {
    const int64_t slot = slot_of(line, col);
    if (!usable_ || slot < 0 || radius < 0 || kept_before_[slot] != tag(count, radius)) return false;
    // The src lines of the samples' neighbourhoods, and their window in next.
    if (!unchanged(src_changes_.get(), line - 1, line + 1, col - 1, col + count)) return false;
    if (!unchanged(next_changes_.get(), line - 1 - radius, line + 1 + radius, col - 1 - radius,
                   col + count + radius)) {
      return false;
    }
    const size_t n = static_cast<size_t>(count) * sizeof(T);
    std::memcpy(best, kept<T>(slot, 0), n);
    std::memcpy(index, kept<T>(slot, 1), n);
    std::memcpy(value, kept<T>(slot, 2), n);
    return true;
  }

  // Keeps the results of `count` samples for the next call.
  template <typename T>
  void keep(int64_t line, int64_t col, int count, int32_t radius, const T* best, const T* index, const T* value) {
    const int64_t slot = slot_of(line, col);
    if (slot < 0) return;
    kept_now_[slot] = tag(count, radius);
    const size_t n = static_cast<size_t>(count) * sizeof(T);
    std::memcpy(kept<T>(slot, 0), best, n);
    std::memcpy(kept<T>(slot, 1), index, n);
    std::memcpy(kept<T>(slot, 2), value, n);
  }

 private:
  // What a slot kept: 0 for nothing, else its count of samples and radius.
  static uint16_t tag(int count, int32_t radius) {
    return radius < 0 || radius > 254 ? 0 : static_cast<uint16_t>(count << 8 | (radius + 1));
  }
  // A slot per block column of each frame line (-1: none); the samples a
  // block line keeps start at its column.
  int64_t slot_of(int64_t line, int64_t col) const {
    if (line < 0 || line >= lines_ || col < 0 || col >= stride_) return -1;
    return line * chunks_ + col / block;
  }
  // Whether lines l0 .. l1, plane columns c0 .. c1, are the same in both
  // planes whose changes were counted, all inside the frame's lines.
  bool unchanged(const uint32_t* changes, int64_t l0, int64_t l1, int64_t c0, int64_t c1) const {
    if (l0 < 0 || l1 >= lines_ || c0 < 0 || c1 >= stride_) return false;
    const int64_t w = chunks_ + 1;
    const int64_t a = c0 / block;
    const int64_t b = c1 / block + 1;
    return changes[(l1 + 1) * w + b] - changes[(l1 + 1) * w + a] - changes[l0 * w + b] + changes[l0 * w + a] == 0;
  }
  template <typename T>
  T* kept(int64_t slot, int which) const {
    return reinterpret_cast<T*>(results_.get()) + (slot * 3 + which) * block;
  }

  int64_t cells_;                        // of each count of changes
  std::unique_ptr<uint16_t[]> results_;  // best, index and value by slot
  // The tags of the slots, as the call before kept them and as this call
  // does.
  std::unique_ptr<uint16_t[]> kept_before_;
  std::unique_ptr<uint16_t[]> kept_now_;
  // Changed chunks (`block` samples of a line, from its start) above and left
  // of each chunk corner: src against prev, and src against next.
  std::unique_ptr<uint32_t[]> src_changes_;
  std::unique_ptr<uint32_t[]> next_changes_;
  int64_t lines_ = 0;
  int64_t stride_ = 0;
  int64_t chunks_ = 0;  // per line
  bool usable_ = false;
  // The call before, if it ended keeping its results.
  bool kept_all_ = false;
  SearchSettings settings_{};
  uint64_t src_contents_ = 0;
  uint64_t next_contents_ = 0;
};

}  // namespace brisen
