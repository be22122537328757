// map_write comes back every second call; where every block that can record
// into a part of it records as two calls before, the part keeps its entries.
// The cases below drive the decision memory through three calls of a frame
// kernel in which one block records otherwise, and look at which entries a
// reset leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernels/fast/decision_memory.h"
#include "kernels/fast/kept_map_cells.h"

namespace brisen {
namespace {

constexpr int32_t block_rows = 4;
constexpr int32_t block_cols = 6;
constexpr int64_t lines = 16 * (block_rows + 2);
constexpr int64_t stride = 16 * (block_cols + 2);  // entries per map line
constexpr int64_t entries = lines * stride;
constexpr int32_t odd_row = 2;    // the block that records otherwise
constexpr int32_t odd_block = 2;  // j - 1: samples 48 .. 63 of lines 32 .. 47
constexpr int64_t sentinel = 5;   // an entry every call records
constexpr int32_t untouched = 7;

FilterState make_state() {
  FilterState state;
  state.frame_pitch = static_cast<int32_t>(2 * stride);
  state.frame_height = static_cast<int32_t>(lines);
  state.frame_row_size = state.frame_pitch;
  state.frame_bytes = static_cast<int32_t>(2 * entries);
  return state;
}

class ThreeCalls : public ::testing::Test {
 protected:
  ThreeCalls() : state_(make_state()), decisions_(state_), cells_(state_) {}

  // A call in which every block has `radius` but the odd one `odd_radius`,
  // and records as the call before but the odd one, when `odd_differs`.
  void call(int32_t radius, int32_t odd_radius, bool odd_differs) {
    int32_t* write = calls_ % 2 == 0 ? map_a_.data() : map_b_.data();
    const int32_t* read = calls_ % 2 == 0 ? map_b_.data() : map_a_.data();
    ++calls_;
    decisions_.new_call();
    const DecisionSettings settings{64, false, block_rows, block_cols, 20, 3, 5, 255, 5, pitch_, lines};
    decisions_.begin_call(settings, 0, 1, read, write, entries);
    for (int32_t i = 1; i <= block_rows; ++i) {
      std::vector<int32_t> radii(block_cols, radius);
      if (i == odd_row) radii[odd_block] = odd_radius;
      decisions_.set_radii(i, radii.data());
      for (int32_t b = 0; b < block_cols; ++b) {
        decisions_.set_records_as_before(i, b, !(odd_differs && i == odd_row && b == odd_block));
      }
    }
    cells_.plan(decisions_, block_rows, block_cols, lines, stride);
    if (calls_ < 3) {
      write[sentinel] = 0;
      decisions_.end_call(write, entries, 0);
    }
  }

  // The third call's reset of its map_write, filled with `untouched`.
  std::vector<int32_t>& reset() {
    std::fill(map_a_.begin() + 1, map_a_.end(), untouched);
    map_a_[sentinel] = 0;
    cells_.reset_others(map_a_.data(), 1, entries);
    return map_a_;
  }

  static int32_t at(const std::vector<int32_t>& map, int64_t line, int64_t col) {
    return map[static_cast<size_t>(line * stride + col)];
  }

  FilterState state_;
  DecisionMemory decisions_;
  KeptMapCells cells_;
  std::vector<int32_t> map_a_ = std::vector<int32_t>(entries, -1);
  std::vector<int32_t> map_b_ = std::vector<int32_t>(entries, -1);
  int calls_ = 0;
  int32_t pitch_ = 2 * stride;
};

TEST_F(ThreeCalls, ResetOnlyWhereTheBlockThatRecordsOtherwiseReaches) {
  call(3, 3, false);
  call(3, 3, true);
  call(3, 3, true);
  ASSERT_TRUE(cells_.any());
  const std::vector<int32_t>& map = reset();
  EXPECT_EQ(at(map, 40, 56), -1);  // the block's own top-lefts
  EXPECT_EQ(at(map, 46 + 3, 62 + 3), -1);  // as far as its window reaches
  EXPECT_EQ(at(map, 90, 120), untouched);
  EXPECT_EQ(at(map, 8, 8), untouched);
}

TEST_F(ThreeCalls, ResetWhereAWiderWindowTwoCallsBeforeReached) {
  // Two calls before, the odd block's records could land 20 samples away.
  call(3, 20, false);
  call(3, 3, true);
  call(3, 3, true);
  const std::vector<int32_t>& map = reset();
  EXPECT_EQ(at(map, 40, 62 + 20), -1);
  EXPECT_EQ(at(map, 46 + 20, 56), -1);
}

TEST_F(ThreeCalls, ResetOnlyAsFarAsTheBlockReachesThoughOthersReachFarther) {
  call(10, 1, false);
  call(10, 1, true);
  call(10, 1, true);
  const std::vector<int32_t>& map = reset();
  EXPECT_EQ(at(map, 40, 63), -1);  // a sample beyond its top-lefts
  EXPECT_EQ(at(map, 23, 56), -1);
  EXPECT_EQ(at(map, 40, 71), untouched);  // beyond its reach, and its cell
  EXPECT_EQ(at(map, 22, 56), untouched);
}

TEST_F(ThreeCalls, KeepNothingOnceTheMapWasEmptiedBetweenCalls) {
  call(3, 3, false);
  call(3, 3, false);
  map_a_[sentinel] = -1;  // as the driver empties a map on a jump
  call(3, 3, false);
  EXPECT_FALSE(cells_.any());
}

TEST_F(ThreeCalls, KeepNothingOnFramesOfAnotherPitch) {
  call(3, 3, false);
  call(3, 3, false);
  pitch_ += 64;  // the same blocks, but map positions mean other samples
  call(3, 3, false);
  EXPECT_FALSE(cells_.any());
}

TEST_F(ThreeCalls, KeepEverythingWhereEveryBlockRecordsAsBefore) {
  call(3, 3, false);
  call(3, 3, false);
  call(3, 3, false);
  const std::vector<int32_t>& map = reset();
  EXPECT_EQ(std::count(map.begin() + 1, map.end(), -1), 0);
  EXPECT_TRUE(cells_.only_kept_reached(odd_row, 0, block_cols, 3));
}

}  // namespace
}  // namespace brisen
