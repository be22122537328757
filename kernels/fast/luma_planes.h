// The luma of src, prev and next, one byte per sample: sample c of a frame
// (a position, counted with an even pitch) lands at index c / 2, so the
// rules' plain offsets, line wraps and the padding between row size and pitch
// all carry over halved. Sized once from the filter's frame geometry.
#pragma once

#include <cstdint>
#include <memory>

#include "kernels/filter_state.h"

namespace brisen {

// Who the frames of a kernel call are, from a caller that keeps every frame of
// its latest call alive and unchanged until the next call (the frame driver
// holds them): the luma of a frame already extracted is then taken again.
// Null where unknown.
struct FrameKeys {
  const void* src = nullptr;
  const void* prev = nullptr;
  const void* next = nullptr;
};

class LumaPlanes {
 public:
  // Guards take the reads of tile lanes past the last cleaned sample.
  static constexpr int64_t guard_before = 64;
  static constexpr int64_t guard_after = 512;
  enum Role { src_role, prev_role, next_role };

  explicit LumaPlanes(const FilterState& state);  // throws std::bad_alloc

  int64_t capacity() const { return capacity_; }  // samples per plane
  uint8_t* src() { return plane(slot_[src_role]); }
  uint8_t* prev() { return plane(slot_[prev_role]); }
  uint8_t* next() { return plane(slot_[next_role]); }
  const uint8_t* plane(Role role) const { return storage_.get() + offset(slot_[role]); }

  // Start of every call of a fast kernel, before anything else: the planes
  // that hold a frame of this call take its role; the others forget theirs,
  // whose frames the caller may have let go.
  void begin_call(const FrameKeys& keys);
  // Whether the plane of `role` already holds its frame's luma.
  bool holds(Role role) const { return held_[slot_[role]] != nullptr && held_[slot_[role]] == wanted_[role]; }
  // The planes of every role now hold their frames' luma.
  void extracted();
  // Which luma the plane of `role` holds: the same number from one call to
  // another exactly when the plane was not written in between.
  uint64_t contents(Role role) const { return contents_[slot_[role]]; }

 private:
  int64_t offset(int i) const { return i * (guard_before + capacity_ + guard_after) + guard_before; }
  uint8_t* plane(int i) { return storage_.get() + offset(i); }

  int64_t capacity_;
  std::unique_ptr<uint8_t[]> storage_;
  int slot_[3] = {0, 1, 2};                            // by role
  const void* wanted_[3] = {nullptr, nullptr, nullptr};  // by role
  const void* held_[3] = {nullptr, nullptr, nullptr};    // by plane
  uint64_t contents_[3] = {0, 0, 0};                     // by plane
  uint64_t extractions_ = 0;
};

}  // namespace brisen
