// The table of count_changes_plain, for the instruction sets' own counters:
// filled a line at a time, each line's sums over the line above.
#pragma once

#include <cstdint>

#include "kernels/fast/change_counts.h"

namespace brisen::fast {

// Included by the AVX2 and AVX-512 units, each built with its own target
// flags: internal linkage keeps their copies apart.
namespace {

class ChangeTable {
 public:
  // Line y of planes a and b: its samples and its row of the table.
  struct Line {
    const uint8_t* a;
    const uint8_t* b;
    uint32_t* row;  // row[0] is set; row[c + 1] = above[c + 1] + changes among chunks 0 .. c
    const uint32_t* above;
  };

  ChangeTable(uint32_t* changes, int64_t stride)
      : changes_(changes), stride_(stride), chunks_((stride + change_chunk - 1) / change_chunk) {
    for (int64_t c = 0; c <= chunks_; ++c) changes_[c] = 0;
  }
  int64_t chunks() const { return chunks_; }
  Line line(const uint8_t* a, const uint8_t* b, int64_t y) const {
    uint32_t* row = changes_ + (y + 1) * (chunks_ + 1);
    row[0] = 0;
    return {a + y * stride_, b + y * stride_, row, row - (chunks_ + 1)};
  }

 private:
  uint32_t* changes_;
  int64_t stride_;
  int64_t chunks_;
};

}  // namespace
}  // namespace brisen::fast
