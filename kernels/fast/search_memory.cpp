#include "kernels/fast/search_memory.h"

#include <algorithm>

#include "kernels/fast/fast_path.h"

namespace brisen {
namespace {

constexpr int64_t block = SearchMemory::block;
static_assert(block == fast::change_chunk);
using fast::chunks_of;

// Slots of the results of frames of `lines` lines of `stride` samples: the
// lines of each block row together.
int64_t slots_of(int64_t lines, int64_t stride) { return (lines + 15) / 16 * 16 * chunks_of(stride); }

// The share of chunks (of every `step`th line) in which planes a and b agree.
double agreeing_share(const uint8_t* a, const uint8_t* b, int64_t lines, int64_t stride, int64_t step) {
  const int64_t chunks = chunks_of(stride);
  int64_t agree = 0, total = 0;
  for (int64_t y = 0; y < lines; y += step) {
    for (int64_t c = 0; c < chunks; ++c) {
      const int64_t at = y * stride + c * block;
      agree += !fast::chunk_differs(a + at, b + at, std::min(block, stride - c * block));
    }
    total += chunks;
  }
  return total > 0 ? static_cast<double>(agree) / static_cast<double>(total) : 0.0;
}

// Keeping and checking results costs about a tenth of a call; where less than
// half the picture repeats, too few searches are saved to pay for it.
constexpr double least_share_worth_keeping = 0.5;

}  // namespace

// Results are kept in the lanes the filter's settings call for (bytes
// mostly), so that a byte-lane filter needs half the room.
SearchMemory::SearchMemory(const FilterState& state)
    : cells_((int64_t{state.frame_height} + 1) * (chunks_of(state.frame_pitch / 2) + 1)),
      slots_(slots_of(std::max(0, state.frame_height), std::max(0, state.frame_pitch / 2))),
      lane_bytes_(fast::byte_lanes_suffice(state) ? 1 : 2),
      results_(new uint8_t[static_cast<size_t>(slots_ * (arrays[0] + arrays[1]) * block * lane_bytes_)]) {
  for (auto& by_kind : tags_) {
    for (auto& tags : by_kind) tags = std::make_unique<uint16_t[]>(static_cast<size_t>(slots_));
  }
  for (auto& by_kind : group_tags_) {
    for (auto& tags : by_kind) tags = std::make_unique<uint32_t[]>(static_cast<size_t>(slots_ >> group_shift) + 1);
  }
  for (Changes& c : changes_) {
    c.src = std::make_unique<uint32_t[]>(static_cast<size_t>(cells_));
    c.next = std::make_unique<uint32_t[]>(static_cast<size_t>(cells_));
    c.apart = std::make_unique<uint32_t[]>(static_cast<size_t>(cells_));
  }
}

void SearchMemory::begin_call(const LumaPlanes& planes, int64_t lines, int64_t stride, const SearchSettings& settings,
                              fast::ChangeCounter count_changes) {
  const bool fits = lines > 0 && stride > 0 && (lines + 1) * (chunks_of(stride) + 1) <= cells_ &&
                    slots_of(lines, stride) <= slots_ && settings.lane_bytes <= lane_bytes_;
  const bool continues = fits && kept_all_ && settings == settings_ && lines == lines_ && stride == stride_ &&
                         planes.contents(LumaPlanes::prev_role) == src_contents_ &&
                         planes.contents(LumaPlanes::src_role) == next_contents_;
  kept_all_ = false;
  settings_ = settings;
  lines_ = fits ? lines : 0;
  stride_ = fits ? stride : 0;
  chunks_ = fits ? chunks_of(stride) : 0;
  together_shift_ = settings.lines_together == 16 ? 4 : 0;
  two_apart_ = settings.every_other_call;
  current_ = (current_ + 1) % kept_changes;
  // How much of src repeats prev (or, every other call, the src two calls
  // before): counted in full where the results of the call before may serve,
  // else from every eighth line.
  const uint8_t* src = planes.plane(LumaPlanes::src_role);
  const uint8_t* prev = planes.plane(LumaPlanes::prev_role);
  const uint8_t* next = planes.plane(LumaPlanes::next_role);
  const auto unchanged_share = [&](const uint32_t* changes) {
    return 1.0 - static_cast<double>(changes[(lines + 1) * (chunks_ + 1) - 1]) / static_cast<double>(lines * chunks_);
  };
  double share = 0.0;
  if (continues && two_apart_ && usable_) {
    share = unchanged_share(changes_of(1).apart.get());
  } else if (continues && !two_apart_) {
    uint32_t* changes = changes_[current_].src.get();
    // The call before compared this call's prev with this call's src, as its
    // src with its next.
    if (usable_) {
      std::copy_n(changes_of(1).next.get(), (lines + 1) * (chunks_ + 1), changes);
    } else {
      count_changes(src, prev, lines, stride, changes);
    }
    share = unchanged_share(changes);
  } else if (fits) {
    share = agreeing_share(src, prev, lines, stride, 8);
  }
  keeping_ = fits && share >= least_share_worth_keeping;
  // The tags of a call that keeps nothing are never read: the next call
  // cannot take its results, and the one after needs the next call's too.
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<uint16_t[]> oldest = std::move(tags_[2][kind]);
    tags_[2][kind] = std::move(tags_[1][kind]);
    tags_[1][kind] = std::move(tags_[0][kind]);
    tags_[0][kind] = std::move(oldest);
    if (keeping_) std::fill_n(tags_[0][kind].get(), slots_of(lines_, stride_), uint16_t{0});
    std::unique_ptr<uint32_t[]> oldest_groups = std::move(group_tags_[2][kind]);
    group_tags_[2][kind] = std::move(group_tags_[1][kind]);
    group_tags_[1][kind] = std::move(group_tags_[0][kind]);
    group_tags_[0][kind] = std::move(oldest_groups);
    if (keeping_) std::fill_n(group_tags_[0][kind].get(), slots_of(lines_, stride_) >> group_shift, 0u);
  }
  // Two calls back, the changes of the call before are needed too.
  usable_twice_ = continues && keeping_ && usable_;
  usable_ = continues && keeping_;
  chain_ = usable_ ? chain_ + 1 : 0;
  if (usable_ && two_apart_) {
    count_changes(next, prev, lines, stride, changes_[current_].apart.get());
  } else if (usable_) {
    count_changes(src, next, lines, stride, changes_[current_].next.get());
  }
}

void SearchMemory::end_call(const LumaPlanes& planes) {
  kept_all_ = keeping_;
  src_contents_ = planes.contents(LumaPlanes::src_role);
  next_contents_ = planes.contents(LumaPlanes::next_role);
}

}  // namespace brisen
