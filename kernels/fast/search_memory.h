// The next and spatial searches of the latest calls, kept for the parts of
// the picture that stand still. A next search's results follow from its src
// lines, its window in next and its radius alone; a spatial search's from its
// src lines. Where the call before measured the same luma (its src and next
// are this call's prev and src, and those agree here with this call's src and
// next), a block line takes the results it had then instead of searching
// again. Luma is compared byte for byte, so results never differ from a
// search's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "kernels/fast/change_counts.h"
#include "kernels/fast/luma_planes.h"
#include "kernels/fast/search_jobs.h"
#include "kernels/filter_state.h"

namespace brisen {

// What else a search's results depend on; results kept under other settings
// are not taken.
struct SearchSettings {
  int32_t kernel = 0;  // which fast kernel
  int32_t lane_bytes = 0;
  bool byte_measures = false;
  int32_t motion_depth = 0;
  bool byte_spatial = false;
  int32_t spat_depth = 0;
  // Lines of a block column whose slots lie together: 16 where the kernel
  // takes a block's lines at once, else 1.
  int32_t lines_together = 1;
  // Whether the kernel cleans each line every other call (the field
  // kernels): its results serve two calls later, and luma is compared
  // between frames two apart.
  bool every_other_call = false;
  friend bool operator==(const SearchSettings&, const SearchSettings&) = default;
};

class SearchMemory {
 public:
  static constexpr int block = 16;  // samples a block line keeps, at most

  explicit SearchMemory(const FilterState& state);  // throws std::bad_alloc

  // Start of a fast call, once its planes hold their luma: `lines` frame
  // lines of `stride` plane samples. Whether the results of the call before
  // may serve, and if so where this call's src differs from its prev and from
  // its next, counted with `count_changes`.
  void begin_call(const LumaPlanes& planes, int64_t lines, int64_t stride, const SearchSettings& settings,
                  fast::ChangeCounter count_changes);
  // End of a fast call that kept the results of all its searches (where
  // keeping()).
  void end_call(const LumaPlanes& planes);
  bool usable() const { return usable_; }
  // Whether this call keeps its results: only where enough of the picture
  // repeats the frame before.
  bool keeping() const { return keeping_; }

  // The kinds of search kept, and the arrays of results each gives.
  enum Kind { next_search, spatial_search };
  static constexpr int arrays[2] = {3, 4};  // best, index, value; above and below best, value

  // The results of `count` samples from plane column `col` of frame line
  // `line` (each array holding a whole block), searched with `reach` (the
  // window's radius, or spat_depth), into `out`, if one of the two calls
  // before kept them and nothing they depend on changed since: for a next
  // search the src lines of the samples' neighbourhoods and their window in
  // next; for a spatial search the src lines alone. (The field kernels clean
  // a field every other call.)
  // `checked`: still() holds for an area that takes in these samples.
  template <typename T, size_t N>
  bool recall(Kind kind, int64_t line, int64_t col, int count, int32_t reach, const std::array<T*, N>& out,
              bool checked = false) const {
    static_assert(N == arrays[0] || N == arrays[1]);
    if (!recallable(kind, line, col, count, reach, checked)) return false;
    // Whole blocks move, a size the compiler knows: lanes past `count` are
    // lanes of the tile no decision reads.
    const int64_t slot = slot_of(line, col);
    for (size_t i = 0; i < N; ++i) std::memcpy(out[i], kept<T>(kind, slot, i), block * sizeof(T));
    return true;
  }
  // Whether recall() would give the results back, for a caller that needs
  // them kept but not now.
  bool recallable(Kind kind, int64_t line, int64_t col, int count, int32_t reach, bool checked = false) const {
    const int64_t slot = slot_of(line, col);
    if (!usable_ || slot < 0 || reach < 0) return false;
    const uint16_t wanted = tag(count, reach);
    // Every other call, only results kept two calls back are compared with
    // their frames: a still() area then says nothing of the call before.
    int age = 1;
    if (two_apart_ || !claims(1, kind, slot, wanted)) {
      if (!usable_twice_ || !claims(2, kind, slot, wanted)) return false;
      age = 2;
    }
    return checked || unchanged_since(age, kind, line, line, col, count, reach);
  }

  // recallable() on `lines` lines from `first`, `step` apart, all of one
  // block row: whether each would give its results back. `checked`: still()
  // holds for an area that takes in these samples.
  bool recallable_lines(Kind kind, int64_t first, int lines, int step, int64_t col, int count, int32_t reach,
                        bool checked) const {
    const int64_t last = first + int64_t{lines - 1} * step;
    const int64_t slot = slot_of(first, col);
    if (!checked || !usable_ || slot < 0 || reach < 0 || slot_of(last, col) != slot + (last - first)) return false;
    const uint16_t wanted = tag(count, reach);
    if ((!two_apart_ && group_claims(1, kind, slot, lines, step, wanted)) ||
        (usable_twice_ && group_claims(2, kind, slot, lines, step, wanted))) {
      return true;
    }
    bool all = true;
    for (int k = 0; k < lines * step; k += step) {
      all &= (!two_apart_ && claims(1, kind, slot + k, wanted)) || (usable_twice_ && claims(2, kind, slot + k, wanted));
    }
    return all;
  }
  // Whether the call `age` calls before (1, or 2 every other call) kept the
  // results of `lines` lines from `first`, `step` apart, all of one block
  // row: for a caller that knows nothing their searches read changed since.
  bool kept_lines_since(int age, Kind kind, int64_t first, int lines, int step, int64_t col, int count,
                        int32_t reach) const {
    const int64_t last = first + int64_t{lines - 1} * step;
    const int64_t slot = slot_of(first, col);
    const bool kept = age == 1 ? !two_apart_ : age == 2 && usable_twice_;
    if (!kept || !usable_ || slot < 0 || reach < 0 || slot_of(last, col) != slot + (last - first)) return false;
    const uint16_t wanted = tag(count, reach);
    if (group_claims(age, kind, slot, lines, step, wanted)) return true;
    bool all = true;
    for (int k = 0; k < lines * step; k += step) all &= claims(age, kind, slot + k, wanted);
    return all;
  }
  // The lines of one block row, `lines` lines from `first`, `step` apart, as
  // a group of lines kept together holds them: the group of plane column 0
  // and the lines' mask (0 where they lie in no one group). For the checks
  // and renewals of many blocks of the row, each then one look at its group.
  struct RowGroups {
    int64_t first = 0;
    uint32_t lines = 0;
  };
  RowGroups row_groups(int64_t first, int lines, int step) const {
    const int64_t slot = slot_of(first, 0);
    if (slot < 0 || first + int64_t{lines - 1} * step >= lines_ || !in_one_group(slot, lines, step)) return {};
    return {slot >> group_shift, group_lines(slot, lines, step)};
  }
  // kept_lines_since() of those lines at plane column `col`, where their
  // group holds them all; false where it cannot tell.
  bool group_kept_since(int age, Kind kind, const RowGroups& row, int64_t col, int count, int32_t reach) const {
    const bool kept = age == 1 ? !two_apart_ : age == 2 && usable_twice_;
    if (!kept || !usable_ || row.lines == 0 || col < 0 || col >= stride_ || reach < 0) return false;
    const uint32_t group = group_tags_[age][kind][row.first + col / block];
    return (group & 0xFFFF) == tag(count, reach) && (group >> 16 & row.lines) == row.lines;
  }
  // renew_lines() of those lines at plane column `col` with one store;
  // false where that cannot be, and the caller renews them line by line.
  bool renew_group(Kind kind, const RowGroups& row, int64_t col, int count, int32_t reach) {
    if (!keeping_) return true;
    if (row.lines == 0 || col < 0 || col >= stride_) return false;
    const uint16_t kept_now = tag(count, reach);
    uint32_t& group = group_tags_[0][kind][row.first + col / block];
    if (group != 0 && (group & 0xFFFF) != kept_now) return false;
    group |= row.lines << 16 | kept_now;
    return true;
  }

  // recall() on `lines` lines from `first`, `step` apart, all of one block
  // row, line k into out(k): only where every line's results are held.
  template <typename Out>
  bool recall_lines(Kind kind, int64_t first, int lines, int step, int64_t col, int count, int32_t reach,
                    bool checked, const Out& out) const {
    if (!recallable_lines(kind, first, lines, step, col, count, reach, checked)) return false;
    const int64_t slot = slot_of(first, col);
    for (int k = 0; k < lines; ++k) {
      const auto to = out(k);
      using T = std::remove_pointer_t<typename decltype(to)::value_type>;
      for (size_t i = 0; i < to.size(); ++i) std::memcpy(to[i], kept<T>(kind, slot + k * step, i), block * sizeof(T));
    }
    return true;
  }
  // renew() on `lines` lines from `first`, `step` apart, all of one block
  // row.
  void renew_lines(Kind kind, int64_t first, int lines, int step, int64_t col, int count, int32_t reach) {
    const int64_t last = first + int64_t{lines - 1} * step;
    const int64_t slot = slot_of(first, col);
    if (slot < 0 || !keeping_) return;
    if (slot_of(last, col) != slot + (last - first)) {
      for (int k = 0; k < lines; ++k) renew(kind, first + int64_t{k} * step, col, count, reach);
      return;
    }
    const uint16_t kept_now = tag(count, reach);
    // Lines of one group take one tag for all. (What the call before kept
    // there stands: the results did not change.)
    if (in_one_group(slot, lines, step)) {
      uint32_t& group = group_tags_[0][kind][slot >> group_shift];
      if (group == 0 || (group & 0xFFFF) == kept_now) {
        group |= group_lines(slot, lines, step) << 16 | kept_now;
        return;
      }
    }
    uint16_t* now = tags_[0][kind].get() + slot;
    uint16_t* once = tags_[1][kind].get() + slot;
    for (int k = 0; k < lines * step; k += step) {
      now[k] = kept_now;
      once[k] = 0;
    }
  }

  // Whether nothing changed that the searches of this kind read for `count`
  // samples from plane column `col` on lines first .. last, since either call
  // whose results may serve.
  bool still(Kind kind, int64_t first, int64_t last, int64_t col, int count, int32_t reach) const {
    return usable_ && reach >= 0 && unchanged_since(usable_twice_ ? 2 : 1, kind, first, last, col, count, reach);
  }

  // As still(), against the call `age` (1 or 2) calls before only.
  bool still_since(int age, Kind kind, int64_t first, int64_t last, int64_t col, int count, int32_t reach) const {
    return age >= 1 && age <= 2 && chain_ >= age && reach >= 0 &&
           unchanged_since(age, kind, first, last, col, count, reach);
  }
  // Whether nothing changed since the call `age` calls before (1, or 2 every
  // other call) that is read about `count` samples from plane column `col`
  // on lines first .. last by their searches, pre-search and decisions: src
  // a line above and below and `src_reach` samples aside, next and prev
  // `reach` lines and samples about. One look at each table instead of
  // the checks one by one, for the blocks of a picture that stands still.
  bool quiet_since(int age, int64_t first, int64_t last, int64_t col, int count, int32_t src_reach,
                   int32_t reach) const {
    if (chain_ < age + 1 || src_reach < 0 || reach < 0 || age != (two_apart_ ? 2 : 1)) return false;
    const uint32_t* src = two_apart_ ? changes_of(1).apart.get() : changes_of(0).src.get();
    const uint32_t* next = two_apart_ ? changes_of(0).apart.get() : changes_of(0).next.get();
    const uint32_t* prev = two_apart_ ? changes_of(2).apart.get() : changes_of(1).src.get();
    return unchanged(src, first - 1, last + 1, col - 1 - src_reach, col + count + src_reach) &&
           unchanged(next, first - reach, last + reach, col - reach, col + count - 1 + reach) &&
           unchanged(prev, first - reach, last + reach, col - reach, col + count - 1 + reach);
  }
  // The age still() looks back to.
  int still_age() const { return usable_twice_ ? 2 : 1; }

  // Whether prev, on lines l0 .. l1 and plane columns c0 .. c1, is the same
  // as the prev of the call `age` (1 or 2) calls before.
  bool prev_still_since(int age, int64_t l0, int64_t l1, int64_t c0, int64_t c1) const {
    if (age < 1 || age > 2 || chain_ < age + 1) return false;
    if (two_apart_) {
      // Counted two calls before, as its next against its prev.
      return age == 2 && unchanged(changes_of(2).apart.get(), l0, l1, c0, c1);
    }
    for (int a = 1; a <= age; ++a) {
      if (!unchanged(changes_of(a).src.get(), l0, l1, c0, c1)) return false;
    }
    return true;
  }

  // Keeps the results of `count` samples for the next two calls.
  template <typename T, size_t N>
  void keep(Kind kind, int64_t line, int64_t col, int count, int32_t reach, const std::array<T*, N>& in) {
    static_assert(N == arrays[0] || N == arrays[1]);
    const int64_t slot = slot_of(line, col);
    if (slot < 0 || !keeping_) return;
    tags_[0][kind][slot] = tag(count, reach);
    tags_[1][kind][slot] = 0;  // what the call before kept here is gone
    if (together_shift_ == group_shift) {
      const uint32_t line = uint32_t{1} << (16 + (slot & group_mask));
      group_tags_[0][kind][slot >> group_shift] &= ~line;
      group_tags_[1][kind][slot >> group_shift] &= ~line;
    }
    for (size_t i = 0; i < N; ++i) std::memcpy(kept<T>(kind, slot, i), in[i], block * sizeof(T));
  }

  // Keeps again what recall() gave back, as keep() would.
  void renew(Kind kind, int64_t line, int64_t col, int count, int32_t reach) {
    const int64_t slot = slot_of(line, col);
    if (slot < 0 || !keeping_) return;
    tags_[0][kind][slot] = tag(count, reach);
    tags_[1][kind][slot] = 0;
  }

 private:
  // Changed chunks (`block` samples of a line, from its start) above and left
  // of each chunk corner, in one call: src against prev and src against next
  // where lines are cleaned every call; next against prev, two frames apart,
  // where they are cleaned every other call.
  struct Changes {
    std::unique_ptr<uint32_t[]> src;
    std::unique_ptr<uint32_t[]> next;
    std::unique_ptr<uint32_t[]> apart;
  };

  // What a slot kept: 0 for nothing, else its count of samples and reach.
  static uint16_t tag(int count, int32_t reach) {
    return reach < 0 || reach > 254 ? 0 : static_cast<uint16_t>(count << 8 | (reach + 1));
  }
  // Whether the call `age` calls before (0: this one) kept the slot's results
  // with tag `wanted`, on its own or with its group.
  bool claims(int age, Kind kind, int64_t slot, uint16_t wanted) const {
    if (tags_[age][kind][slot] == wanted) return true;
    if (together_shift_ != group_shift) return false;
    const uint32_t group = group_tags_[age][kind][slot >> group_shift];
    return (group & 0xFFFF) == wanted && (group >> (16 + (slot & group_mask)) & 1) != 0;
  }
  // Whether lines `step` apart from `slot`, all in its group, lie in one
  // group of lines kept together.
  bool in_one_group(int64_t slot, int lines, int step) const {
    return together_shift_ == group_shift && (slot & group_mask) + int64_t{lines - 1} * step <= group_mask;
  }
  // Those lines as a mask of the group's lines.
  static uint32_t group_lines(int64_t slot, int lines, int step) {
    const auto first = static_cast<int>(slot & group_mask);
    if (step == 1) return ((uint32_t{1} << lines) - 1) << first;
    if (step == 2) return (0x55555555u & ((uint32_t{1} << (2 * lines - 1)) - 1)) << first;
    uint32_t mask = 0;
    for (int k = 0; k < lines; ++k) mask |= uint32_t{1} << (first + k * step);
    return mask;
  }
  // Whether the call `age` calls before kept them all with `wanted`, with
  // their group.
  bool group_claims(int age, Kind kind, int64_t slot, int lines, int step, uint16_t wanted) const {
    if (!in_one_group(slot, lines, step)) return false;
    const uint32_t group = group_tags_[age][kind][slot >> group_shift];
    const uint32_t mask = group_lines(slot, lines, step);
    return (group & 0xFFFF) == wanted && (group >> 16 & mask) == mask;
  }

  // A slot per block column of each frame line (-1: none); the samples a
  // block line keeps start at its column. The slots of the lines a kernel
  // takes together (see SearchSettings) lie together.
  int64_t slot_of(int64_t line, int64_t col) const {
    if (line < 0 || line >= lines_ || col < 0 || col >= stride_) return -1;
    return (((line >> together_shift_) * chunks_ + col / block) << together_shift_) +
           (line & ((int64_t{1} << together_shift_) - 1));
  }
  // Whether the samples the searches of this kind read for lines first ..
  // last are the same in this call's planes as in those of `age` calls
  // before.
  bool unchanged_since(int age, Kind kind, int64_t first, int64_t last, int64_t col, int count,
                       int32_t reach) const {
    if (two_apart_) {
      // Compared with the frames two calls before directly: a sample that
      // flickers back to its value of then reads the same, which a chain of
      // the two calls' changes would not tell. This call's src against that
      // src was counted by the call before, as its next against its prev.
      if (age != 2) return false;
      const uint32_t* src = changes_of(1).apart.get();
      if (kind == spatial_search) return unchanged(src, first - 1, last + 1, col - 1 - reach, col + count + reach);
      return unchanged(src, first - 1, last + 1, col - 1, col + count) &&
             unchanged(changes_of(0).apart.get(), first - 1 - reach, last + 1 + reach, col - 1 - reach,
                       col + count + reach);
    }
    for (int a = 0; a < age; ++a) {
      const Changes& c = changes_of(a);
      if (kind == next_search) {
        if (!unchanged(c.src.get(), first - 1, last + 1, col - 1, col + count)) return false;
        if (!unchanged(c.next.get(), first - 1 - reach, last + 1 + reach, col - 1 - reach, col + count + reach)) {
          return false;
        }
      } else if (!unchanged(c.src.get(), first - 1, last + 1, col - 1 - reach, col + count + reach)) {
        return false;
      }
    }
    return true;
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
  // The changes counted `age` calls before this one.
  const Changes& changes_of(int age) const { return changes_[(current_ + kept_changes - age) % kept_changes]; }
  // A slot's results of one kind: a slot holds those of its next search,
  // then those of its spatial one. (Each kind in a region of its own slowed
  // the portable kernels, which take both kinds line by line.)
  template <typename T>
  T* kept(Kind kind, int64_t slot, size_t which) const {
    const int64_t first = kind == next_search ? 0 : arrays[0];
    return reinterpret_cast<T*>(results_.get()) + (slot * (arrays[0] + arrays[1]) + first + int64_t(which)) * block;
  }

  int64_t cells_;  // of each count of changes
  int64_t slots_;
  int64_t lane_bytes_;
  std::unique_ptr<uint8_t[]> results_;  // by slot
  // The tags of the slots by age (kept in this call, the call before, the
  // one before that) and kind.
  std::unique_ptr<uint16_t[]> tags_[3][2];
  // The same for whole groups of lines kept together (where the kernel takes
  // 16 lines at once), by age, kind and group: the lines renewed at once (a
  // mask, high half) and their tag (low half). A block's lines renewed
  // together take one store instead of one for each line.
  static constexpr int group_shift = 4;
  static constexpr int64_t group_mask = (int64_t{1} << group_shift) - 1;
  std::unique_ptr<uint32_t[]> group_tags_[3][2];
  static constexpr int kept_changes = 3;
  Changes changes_[kept_changes];  // this call's, and those of the two before
  int current_ = 0;
  // This call and the calls just before it whose results may serve, one
  // after another: how many of their changes were counted.
  int chain_ = 0;
  int64_t lines_ = 0;
  int64_t stride_ = 0;
  int64_t chunks_ = 0;  // per line
  int together_shift_ = 0;  // 4 for 16 SearchSettings::lines_together, else 0
  bool two_apart_ = false;  // SearchSettings::every_other_call
  // Whether results of the call before may serve, and those of the one before
  // that.
  bool usable_ = false;
  bool usable_twice_ = false;
  bool keeping_ = false;
  // The call before, if it ended keeping its results.
  bool kept_all_ = false;
  SearchSettings settings_{};
  uint64_t src_contents_ = 0;
  uint64_t next_contents_ = 0;
};

// Line k of a tile's results of one kind, from lane l, as the memory keeps
// them.
template <SearchMemory::Kind kind, typename T>
auto tile_results(fast::TileMatches<T>& m, int k, int l) {
  if constexpr (kind == SearchMemory::next_search) {
    return std::array<T*, 3>{m.next_measure[k] + l, m.next_index[k] + l, m.next_value[k] + l};
  } else {
    return std::array<T*, 4>{m.above_measure[k] + l, m.above_value[k] + l, m.below_measure[k] + l,
                             m.below_value[k] + l};
  }
}

}  // namespace brisen
