// The kernels allocate nothing once the filter is built: every fast form,
// on every instruction set, over a sequence of calls that continues (so that
// the memories of searches and decisions fill and serve), breaks off and
// starts again, and changes its settings' lane width. Counted by replacing
// the global allocation functions in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "kernels/kernel_table.h"
#include "kernels/kernel_workspace.h"
#include "kernels/match_maps.h"
#include "tests/kernels/kernel_harness.h"
#include "tests/kernels/recording_block_copy.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// None inlined: where the compiler sees malloc's pointer reach operator
// delete, or operator new's reach free(), it takes the pair for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brisen::test {
namespace {

struct Form {
  const char* name;
  Kernel KernelTable::*form;
};

const Form forms[] = {{"frame_isse", &KernelTable::clean_frame_isse},
                      {"field_isse", &KernelTable::clean_field_isse},
                      {"frame_plain", &KernelTable::clean_frame_plain},
                      {"field_plain", &KernelTable::clean_field_plain}};

// A still picture with a moving patch, so that most of it repeats from frame
// to frame and some of it does not.
void fill_frame(FrameBuffer& frame, int n) {
  frame.fill([&](int32_t x, int32_t y) {
    const bool patch = x / 2 >= 40 + 3 * n && x / 2 < 60 + 3 * n && y >= 40 && y < 60;
    return x % 2 == 0 ? static_cast<uint8_t>(patch ? 200 - n : 60 + hashed_byte(7, x / 2, y) % 4) : uint8_t{128};
  });
}

TEST(KernelAllocations, NoneInAnyCallOnceTheFilterIsBuilt) {
  constexpr int32_t row = 640, height = 192, frames = 10;
  const Settings byte_lanes{};
  Settings word_lanes{};
  word_lanes.motion_depth = 9;
  for (const Settings& settings : {byte_lanes, word_lanes}) {
    for (InstructionSet isa : supported_instruction_sets()) {
      for (const Form& f : forms) {
        TestFilter filter(row, height, row, settings);
        std::unique_ptr<KernelWorkspace> workspace = make_workspace(filter.state);
        std::vector<std::unique_ptr<KernelFrames>> clip;
        for (int n = 0; n < frames; ++n) {
          clip.push_back(std::make_unique<KernelFrames>(row, height, row));
          fill_frame(clip.back()->src, n);
        }
        RecordingBlockCopy copies;
        copies.calls.reserve(64);
        const Kernel kernel = kernel_table(isa).*f.form;
        const long before = allocations.load();
        // Frames 1 to 7 in order, then a jump back to frame 2 and on.
        for (int n : {1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5}) {
          if (n == 2) clear_map(filter.state.map_write, static_cast<int32_t>(filter.map_a.size()));
          KernelFrames& out = *clip[static_cast<size_t>(n)];
          const FrameSet set{clip[static_cast<size_t>(n)]->src.data(), clip[static_cast<size_t>(n - 1)]->src.data(),
                             clip[static_cast<size_t>(n + 1)]->src.data(), row, out.dst.data(), row, row, height};
          workspace->frame_keys = {set.src, set.prev, set.next};
          copies.calls.clear();
          kernel(filter.state, set, copies, *workspace);
          filter.state.map_write[0] = n;
        }
        EXPECT_EQ(allocations.load() - before, 0) << f.name << " isa " << name_of(isa) << " md "
                                                  << settings.motion_depth;
      }
    }
  }
}

}  // namespace
}  // namespace brisen::test
