// The memory of next searches hands back kept results only where every
// sample they depend on is unchanged: the cases below change one sample just
// inside what a block line reads, or change a setting, and expect a search.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "kernels/fast/search_memory.h"

namespace brisen {
namespace {

constexpr int64_t lines = 48;
constexpr int64_t stride = 80;  // plane samples per line; frames of 160 bytes
constexpr int64_t line = 20;
constexpr int count = 16;
constexpr int32_t radius = 3;
constexpr SearchSettings settings{1, 1, true, 3, true, 3};
constexpr SearchSettings field_settings{2, 1, true, 3, true, 3, 16, true};

// Frames are compared in chunks of samples: each edge is tried with its
// block line placed so that the edge is a chunk's first or last sample.
struct Change {
  const char* what;
  SearchMemory::Kind kind;
  int64_t col;  // of the block line's first sample
  int from, to;  // the frames changed: 2 on changes this call's src, 3 its next
  int64_t dy, dx;  // from the block line's first sample
  bool recalled;
  bool odd_frames_only = false;  // the sample flickers from frame to frame
};

class Calls {
 public:
  explicit Calls(int64_t col = 24) : col_(col), state_(make_state()), planes_(state_), memory_(state_) {}

  // Luma of frame n: a pattern, with `change` applied to its frames; a busy
  // picture changes from frame to frame but near the block line.
  void fill(uint8_t* plane, int n, const std::optional<Change>& change) {
    for (int64_t i = 0; i < lines * stride; ++i) {
      const bool moves = busy && (i / stride < line - 8 || i / stride > line + 8);
      plane[i] = static_cast<uint8_t>(i * 7 % 251 + (moves ? n : 0));
    }
    if (change && change->from <= n && n <= change->to && (!change->odd_frames_only || n % 2 == 1)) {
      plane[(line + change->dy) * stride + col_ + change->dx] ^= 0x40;
    }
  }

  // A call on frames n - 1, n, n + 1 that keeps results of the block line
  // (unless kept_radius < 0), and returns whether the memory gave them back
  // first (the last array in `recalled`). `checked`: recall as a kernel
  // does inside an area still() holds for.
  bool call(int n, const std::optional<Change>& change, int32_t r, int c, const SearchSettings& s,
            std::array<uint8_t, count>* recalled, SearchMemory::Kind kind = SearchMemory::next_search,
            int32_t kept_radius = radius, bool checked = false) {
    planes_.begin_call({&keys_[n], &keys_[n - 1], &keys_[n + 1]});
    if (!planes_.holds(LumaPlanes::src_role)) fill(planes_.src(), n, change);
    if (!planes_.holds(LumaPlanes::prev_role)) fill(planes_.prev(), n - 1, change);
    if (!planes_.holds(LumaPlanes::next_role)) fill(planes_.next(), n + 1, change);
    planes_.extracted();
    memory_.begin_call(planes_, lines, stride, s, fast::count_changes_plain);
    std::array<std::array<uint8_t, count>, 4> out{};
    std::array<std::array<uint8_t, count>, 4> kept{};
    for (size_t a = 0; a < kept.size(); ++a) {
      for (int i = 0; i < count; ++i) kept[a][static_cast<size_t>(i)] = static_cast<uint8_t>(n * 16 + i + 64 * a);
    }
    bool hit = false;
    const bool still = checked && memory_.still(kind, line, line, col_, c, r);
    if (kind == SearchMemory::next_search) {
      hit = memory_.recall(kind, line, col_, c, r, std::array{out[0].data(), out[1].data(), out[2].data()}, still);
      if (kept_radius >= 0) {
        memory_.keep(kind, line, col_, count, kept_radius, std::array{kept[0].data(), kept[1].data(), kept[2].data()});
      }
    } else {
      hit = memory_.recall(kind, line, col_, c, r,
                           std::array{out[0].data(), out[1].data(), out[2].data(), out[3].data()}, still);
      if (kept_radius >= 0) {
        memory_.keep(kind, line, col_, count, kept_radius,
                     std::array{kept[0].data(), kept[1].data(), kept[2].data(), kept[3].data()});
      }
    }
    if (hit && recalled != nullptr) *recalled = out[kind == SearchMemory::next_search ? 2 : 3];
    memory_.end_call(planes_);
    return hit;
  }

  // After a call: whether the block line's area read the same luma in it as
  // in every call whose results might serve.
  bool still(SearchMemory::Kind kind = SearchMemory::next_search) const {
    return memory_.still(kind, line, line, col_, count, radius);
  }
  bool keeping() const { return memory_.keeping(); }
  // After a call: whether prev is the same on the block line's lines and
  // columns as the prev of `age` calls before.
  bool prev_still(int age) const { return memory_.prev_still_since(age, line, line, col_, col_ + count - 1); }
  // After a call: whether nothing about the block line changed since the
  // call before, src `src_reach` samples aside, next and prev `reach` about.
  bool quiet(int32_t src_reach, int32_t reach) const {
    return memory_.quiet_since(1, line, line, col_, count, src_reach, reach);
  }

  bool busy = false;

 private:
  static FilterState make_state() {
    FilterState s;
    s.frame_pitch = static_cast<int32_t>(2 * stride);
    s.frame_row_size = s.frame_pitch;
    s.frame_height = static_cast<int32_t>(lines);
    s.frame_bytes = s.frame_pitch * s.frame_height;
    return s;
  }
  int64_t col_;
  FilterState state_;
  LumaPlanes planes_;
  SearchMemory memory_;
  std::array<int, 10> keys_{};
};

TEST(SearchMemory, GivesBackWhatTheCallBeforeKeptWhereNothingChanged) {
  Calls calls;
  EXPECT_FALSE(calls.call(1, std::nullopt, radius, count, settings, nullptr));
  std::array<uint8_t, count> recalled{};
  ASSERT_TRUE(calls.call(2, std::nullopt, radius, count, settings, &recalled));
  for (int i = 0; i < count; ++i) EXPECT_EQ(recalled[static_cast<size_t>(i)], 16 + i + 128);
  ASSERT_TRUE(calls.call(3, std::nullopt, radius, count, settings, &recalled, SearchMemory::spatial_search) ==
              false);  // nothing spatial kept yet
  ASSERT_TRUE(calls.call(4, std::nullopt, radius, count, settings, &recalled, SearchMemory::spatial_search));
  for (int i = 0; i < count; ++i) EXPECT_EQ(recalled[static_cast<size_t>(i)], 48 + i + 192);
}

TEST(SearchMemory, SearchesAgainWhereASampleItReadsChanged) {
  constexpr SearchMemory::Kind next = SearchMemory::next_search;
  constexpr SearchMemory::Kind spatial = SearchMemory::spatial_search;
  const Change cases[] = {
      {"src, line above, left of the first neighbourhood", next, 32, 2, 99, -1, -1, false},
      {"src, line below, right of the last neighbourhood", next, 32, 2, 99, 1, count, false},
      {"src, centre of the block", next, 24, 2, 99, 0, 7, false},
      {"next, window's top left corner", next, 35, 3, 3, -1 - radius, -1 - radius, false},
      {"next, window's bottom right corner", next, 29, 3, 3, 1 + radius, count + radius, false},
      {"next, window's bottom line", next, 24, 3, 3, 1 + radius, 5, false},
      {"src, far below", next, 24, 2, 99, 12, 0, true},
      {"next, far above", next, 24, 3, 3, -12, 0, true},
      {"spatial: src, line above, leftmost candidate", spatial, 35, 2, 99, -1, -1 - radius, false},
      {"spatial: src, line below, rightmost candidate", spatial, 29, 2, 99, 1, count + radius, false},
      {"spatial: src, two lines below", spatial, 24, 2, 99, 2, 0, true},
      {"spatial: next, on the block", spatial, 24, 3, 3, 0, 0, true},
  };
  for (const Change& change : cases) {
    Calls calls(change.col);
    calls.call(1, change, radius, count, settings, nullptr, change.kind);
    EXPECT_EQ(calls.call(2, change, radius, count, settings, nullptr, change.kind), change.recalled) << change.what;
  }
}

// A field kernel cleans each field every other call: what the call before
// the last kept serves where nothing changed in either call since.
TEST(SearchMemory, GivesBackWhatWasKeptTwoCallsBack) {
  struct Case {
    const char* what;
    std::optional<Change> change;
    int second_frame;       // 2 continues the first call
    int32_t second_radius;  // that the second call keeps its results with; < 0: keeps none
    bool recalled;
  };
  const Case cases[] = {
      {"nothing changed", std::nullopt, 2, -1, true},
      {"src changed in the call before", Change{"", SearchMemory::next_search, 24, 2, 99, 0, 3, false}, 2, -1, false},
      {"window changed in this call's next", Change{"", SearchMemory::next_search, 24, 4, 99, 2, 3, false}, 2, -1,
       false},
      {"the call before kept other results here", std::nullopt, 2, radius + 1, false},
      {"the call before did not continue the first", std::nullopt, 5, -1, false},
  };
  for (const Case& c : cases) {
    Calls calls;
    calls.call(1, c.change, radius, count, settings, nullptr);
    calls.call(c.second_frame, c.change, radius, count, settings, nullptr, SearchMemory::next_search,
               c.second_radius);
    std::array<uint8_t, count> recalled{};
    EXPECT_EQ(calls.call(c.second_frame + 1, c.change, radius, count, settings, &recalled), c.recalled) << c.what;
    EXPECT_EQ(calls.still(), !c.change.has_value()) << c.what;
    if (c.recalled) {
      EXPECT_EQ(recalled[0], 16 + 128) << c.what;
    }
  }
}

// A field kernel's results serve two calls later, so it compares frames two
// apart: a sample that flickers and is back to its value of then changes
// nothing there, though it changed in each call between. Results the call
// just before kept (the same field cleaned twice, after a reset) are never
// taken on the strength of that comparison.
TEST(SearchMemory, FieldKernelsCompareFramesTwoApart) {
  constexpr SearchMemory::Kind next = SearchMemory::next_search;
  constexpr SearchMemory::Kind spatial = SearchMemory::spatial_search;
  const Change flickers{"", next, 24, 0, 99, 0, 3, false, true};
  const Change between{"", spatial, 24, 2, 2, 0, 3, false};
  struct Case {
    const char* what;
    SearchSettings settings;
    SearchMemory::Kind kind;
    Change change;
    int32_t second_radius;  // that the second call keeps its results with; < 0: keeps none
    bool recalled;
  };
  const Case cases[] = {
      {"field kernel, a src sample flickers", field_settings, next, flickers, -1, true},
      {"field kernel, spatial, a src sample flickers", field_settings, spatial, flickers, -1, true},
      {"frame kernel, a src sample flickers", settings, next, flickers, -1, false},
      {"field kernel cleans a field twice: src of the second call differs", field_settings, spatial, between, radius,
       false},
  };
  for (const Case& c : cases) {
    Calls calls;
    calls.call(1, c.change, radius, count, c.settings, nullptr, c.kind);
    calls.call(2, c.change, radius, count, c.settings, nullptr, c.kind, c.second_radius);
    EXPECT_EQ(calls.call(3, c.change, radius, count, c.settings, nullptr, c.kind, radius, true), c.recalled) << c.what;
  }
  // Frames 1, 3 and 5 differ from the others in one sample of the block
  // line: prev is back to its value of two calls before.
  Calls calls;
  for (int n = 1; n <= 4; ++n) calls.call(n, flickers, radius, count, field_settings, nullptr);
  EXPECT_TRUE(calls.prev_still(2));
  EXPECT_FALSE(calls.prev_still(1));
}

// One look at each count of changes for a block that stands still: src a
// line above and below and src_reach aside, next and prev reach about. The
// third call, on frames 2, 3 and 4, is asked; frame `from` and those after
// it (or it alone) differ in one sample. The block line is placed so that
// src's edge is a chunk's first sample.
TEST(SearchMemory, QuietWhereNothingAnyCheckLooksAtChanged) {
  constexpr SearchMemory::Kind next = SearchMemory::next_search;
  constexpr int32_t src_reach = 2;
  constexpr int32_t reach = 4;
  const struct {
    const char* what;
    std::optional<Change> change;
    bool quiet;
  } cases[] = {
      {"nothing changed", std::nullopt, true},
      {"src, a line above, as far aside as src_reach", Change{"", next, 0, 3, 99, -1, -1 - src_reach, false}, false},
      {"src, a sample beyond", Change{"", next, 0, 3, 99, -1, -2 - src_reach, false}, true},
      {"next, reach lines below", Change{"", next, 0, 4, 99, reach, 0, false}, false},
      {"next, a line beyond", Change{"", next, 0, 4, 99, reach + 1, 0, false}, true},
      {"prev, reach lines below and aside", Change{"", next, 0, 2, 2, reach, count - 1 + reach, false}, false},
  };
  for (const auto& c : cases) {
    Calls calls(32 + 1 + src_reach);
    for (int n = 1; n <= 3; ++n) calls.call(n, c.change, radius, count, settings, nullptr);
    EXPECT_EQ(calls.quiet(src_reach, reach), c.quiet) << c.what;
  }
}

// Where most of the picture moves, keeping results costs more than it saves.
TEST(SearchMemory, KeepsNothingWhereLittleOfThePictureRepeats) {
  Calls calls;
  calls.busy = true;
  calls.call(1, std::nullopt, radius, count, settings, nullptr);
  EXPECT_FALSE(calls.keeping());
  EXPECT_FALSE(calls.call(2, std::nullopt, radius, count, settings, nullptr));
}

TEST(SearchMemory, TakesNothingKeptUnderOtherTerms) {
  struct Case {
    const char* what;
    int32_t radius;
    int count;
    SearchSettings settings;
    int second_frame;  // 2 continues the call before
  };
  const Case cases[] = {
      {"another radius", radius + 1, count, settings, 2},
      {"more samples than kept", radius, count + 1, settings, 2},
      {"other settings", radius, count, {1, 2, true, 3, true, 3}, 2},
      {"not the next frame", radius, count, settings, 3},
  };
  for (const Case& c : cases) {
    Calls calls;
    calls.call(1, std::nullopt, radius, count, settings, nullptr);
    EXPECT_FALSE(calls.call(c.second_frame, std::nullopt, c.radius, c.count, c.settings, nullptr)) << c.what;
  }
}

// Frame 3 differs from frames 2 and 4 in one sample of the block line: the
// prev of the calls on frames 4 and 5 differs from the prev before it, and
// two calls back the change is seen from the call on frame 4 to that on
// frame 6. A call that continues too few calls before knows nothing.
TEST(SearchMemory, TellsWherePrevChangedSinceOneOrTwoCallsBefore) {
  struct Expected {
    int n;
    bool one_back, two_back;
  };
  const Expected cases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {4, false, false},
                            {5, false, false}, {6, true, false},  {7, true, true}};
  Calls calls;
  const Change change{"frame 3", SearchMemory::next_search, 24, 3, 3, 0, 5, false};
  for (const Expected& e : cases) {
    calls.call(e.n, change, radius, count, settings, nullptr);
    EXPECT_EQ(calls.prev_still(1), e.one_back) << "call on frame " << e.n;
    EXPECT_EQ(calls.prev_still(2), e.two_back) << "call on frame " << e.n;
  }
}

// The lines of a block renewed at once, as a field kernel renews those of a
// block that stands still, answer for themselves alone: not for the other
// field's lines of the block, nor under another radius, nor once a line of
// them is kept anew with another radius.
TEST(SearchMemory, LinesRenewedAtOnceAnswerForThemselvesAlone) {
  constexpr SearchMemory::Kind next = SearchMemory::next_search;
  constexpr int64_t top = 16;  // block row 1 of field 0: lines 16, 18 .. 30
  constexpr int64_t col = 32;
  FilterState state;
  state.frame_pitch = static_cast<int32_t>(2 * stride);
  state.frame_row_size = state.frame_pitch;
  state.frame_height = static_cast<int32_t>(lines);
  state.frame_bytes = state.frame_pitch * state.frame_height;
  LumaPlanes planes(state);
  SearchMemory memory(state);
  std::array<int, 8> keys{};
  std::array<std::array<uint8_t, count>, 3> results{};
  const auto kept = std::array{results[0].data(), results[1].data(), results[2].data()};
  // Frames that do not change: whatever was kept may serve.
  const auto begin = [&](int n) {
    planes.begin_call({&keys[n], &keys[n - 1], &keys[n + 1]});
    if (!planes.holds(LumaPlanes::src_role)) std::memset(planes.src(), 0, lines * stride);
    if (!planes.holds(LumaPlanes::prev_role)) std::memset(planes.prev(), 0, lines * stride);
    if (!planes.holds(LumaPlanes::next_role)) std::memset(planes.next(), 0, lines * stride);
    planes.extracted();
    memory.begin_call(planes, lines, stride, field_settings, fast::count_changes_plain);
  };
  const auto field_lines_held = [&](int64_t first, int32_t r) {
    return memory.kept_lines_since(2, next, first, 8, 2, col, count, r) &&
           memory.recallable_lines(next, first, 8, 2, col, count, r, true);
  };

  begin(1);
  for (int k = 0; k < 8; ++k) memory.keep(next, top + 2 * k, col, count, radius, kept);
  memory.end_call(planes);
  begin(2);  // the other field
  memory.end_call(planes);
  begin(3);
  ASSERT_TRUE(field_lines_held(top, radius));
  memory.renew_lines(next, top, 8, 2, col, count, radius);
  memory.end_call(planes);
  begin(4);
  memory.end_call(planes);

  begin(5);
  const SearchMemory::RowGroups field = memory.row_groups(top, 8, 2);
  const SearchMemory::RowGroups other_field = memory.row_groups(top + 1, 8, 2);
  EXPECT_TRUE(field_lines_held(top, radius));
  EXPECT_TRUE(memory.group_kept_since(2, next, field, col, count, radius));
  EXPECT_FALSE(field_lines_held(top + 1, radius));
  EXPECT_FALSE(memory.group_kept_since(2, next, other_field, col, count, radius));
  EXPECT_FALSE(memory.recallable(next, top + 1, col, count, radius, true));
  EXPECT_FALSE(field_lines_held(top, radius + 1));
  EXPECT_FALSE(memory.group_kept_since(2, next, field, col, count, radius + 1));
  EXPECT_TRUE(memory.renew_group(next, field, col, count, radius));
  memory.keep(next, top + 4, col, count, radius + 1, kept);
  memory.end_call(planes);
  begin(6);
  memory.end_call(planes);

  begin(7);
  EXPECT_FALSE(field_lines_held(top, radius));
  EXPECT_FALSE(memory.recallable(next, top + 4, col, count, radius, true));
  EXPECT_TRUE(memory.recallable(next, top + 4, col, count, radius + 1, true));
  EXPECT_TRUE(memory.recallable(next, top + 2, col, count, radius, true));
}

}  // namespace
}  // namespace brisen
