/*
 * Holds the src, prev and next luma planes in one zeroed allocation, each plane inside its guards,
 * and maps roles to planes afresh each call. begin_call gives each role the plane already holding
 * its frame, else a free one, and forgets other keys. extracted then stamps each rewritten plane
 * with a new contents number.
 */
#include "kernels/fast/luma_planes.h"

#include <algorithm>
#include <iterator>

namespace brisen {

LumaPlanes::LumaPlanes(const FilterState& state)
    : capacity_(state.frame_bytes > 0 ? state.frame_bytes / 2 : 0),
      storage_(new uint8_t[3 * (guard_before + capacity_ + guard_after)]()) {}

void LumaPlanes::begin_call(const FrameKeys& keys) {
  const void* wanted[3] = {keys.src, keys.prev, keys.next};
  int slot[3] = {-1, -1, -1};
  bool taken[3] = {false, false, false};
  for (int role = 0; role < 3; ++role) {
    for (int p = 0; p < 3 && wanted[role] != nullptr; ++p) {
      if (!taken[p] && held_[p] == wanted[role]) {
        slot[role] = p;
        taken[p] = true;
        break;
      }
    }
  }
  for (int role = 0; role < 3; ++role) {
    for (int p = 0; p < 3 && slot[role] < 0; ++p) {
      if (!taken[p]) {
        slot[role] = p;
        taken[p] = true;
      }
    }
  }
  const void* held[3] = {nullptr, nullptr, nullptr};
  for (int role = 0; role < 3; ++role) {
    slot_[role] = slot[role];
    wanted_[role] = wanted[role];
    // A plane keeps its key only when its new role wants that same frame; every other plane
    // forgets its key.
    if (held_[slot[role]] == wanted[role]) held[slot[role]] = wanted[role];
  }
  std::copy(std::begin(held), std::end(held), held_);
}

void LumaPlanes::extracted() {
  for (int role = 0; role < 3; ++role) {
    if (!holds(static_cast<Role>(role))) contents_[slot_[role]] = ++extractions_;
    held_[slot_[role]] = wanted_[role];
  }
}

}  // namespace brisen
