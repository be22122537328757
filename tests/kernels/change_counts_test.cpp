// Each instruction set's count of changed chunks against the plain count, on
// random planes of every width class: lines shorter than a chunk, lines that
// end inside a chunk or inside a vector group, and differences of one byte
// at the first and last sample of a chunk as well as whole noisy areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernels/fast/change_counts.h"
#include "kernels/fast/search_primitives.h"
#include "kernels/kernel_table.h"
#include "tests/kernels/random_clips.h"

namespace brisen::test {
namespace {

enum class Differences { none, one_byte_each_line, chunk_edges, noise };

TEST(ChangeCounts, EveryInstructionSetCountsAsThePlainForm) {
  Random random(20261213);
  for (int n = 0; n < 400; ++n) {
    const int64_t lines = random.between(1, 24);
    const int64_t stride = random.pick<int32_t>(
        {random.between(1, 15), random.between(16, 80), random.between(240, 272), random.between(500, 1100)});
    const auto differences = random.pick({Differences::none, Differences::one_byte_each_line,
                                          Differences::chunk_edges, Differences::noise});
    std::vector<uint8_t> a(static_cast<size_t>(lines * stride));
    for (uint8_t& v : a) v = static_cast<uint8_t>(random.between(0, 255));
    std::vector<uint8_t> b = a;
    const auto change = [&](int64_t y, int64_t x) {
      uint8_t& v = b[static_cast<size_t>(y * stride + x)];
      v = static_cast<uint8_t>(v ^ random.between(1, 255));
    };
    for (int64_t y = 0; y < lines; ++y) {
      switch (differences) {
        case Differences::none: break;
        case Differences::one_byte_each_line: change(y, random.between(0, static_cast<int32_t>(stride) - 1)); break;
        case Differences::chunk_edges:
          for (int64_t x = 0; x < stride; x += fast::change_chunk) {
            if (random.chance(20)) change(y, x);
            const int64_t last = std::min(x + fast::change_chunk, stride) - 1;
            if (random.chance(20)) change(y, last);
          }
          break;
        case Differences::noise:
          for (int64_t x = 0; x < stride; ++x) {
            if (random.chance(5)) change(y, x);
          }
          break;
      }
    }
    const auto table_size = static_cast<size_t>((lines + 1) * (fast::chunks_of(stride) + 1));
    std::vector<uint32_t> expected(table_size);
    fast::count_changes_plain(a.data(), b.data(), lines, stride, expected.data());
    for (InstructionSet isa : supported_instruction_sets()) {
      std::vector<uint32_t> counted(table_size, 0xDEADBEEF);
      fast::search_primitives(isa).count_changes(a.data(), b.data(), lines, stride, counted.data());
      ASSERT_EQ(counted, expected) << name_of(isa) << ": case " << n << ", " << lines << " lines of " << stride;
    }
  }
}

}  // namespace
}  // namespace brisen::test
