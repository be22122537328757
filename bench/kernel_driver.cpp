/*
 * Wraps one filter kernel for the benchmark. The constructor takes the kernel for the chosen
 * instruction set from the kernel table and fills a FilterState from the settings and the kernel
 * case. It then sets the frame geometry, gives the state two motion maps and builds a workspace
 * from it. prepare(n) and clean(n) then work on that same state. clean cleans frame n of the clip
 * from frames n - 1, n and n + 1 into the caller's buffer.
 */
#include "bench/kernel_driver.h"

#include <cstring>
#include <stdexcept>

#include "kernels/kernel_workspace.h"
#include "kernels/frame_sequence.h"

namespace brisen_bench {
namespace {

// The frame server's BitBlt.
class RowCopy final : public brisen::BlockCopy {
 public:
  void operator()(std::uint8_t* dst, std::int32_t dst_pitch, const std::uint8_t* src, std::int32_t src_pitch,
                  std::int32_t row_size, std::int32_t height) const override {
    for (std::int32_t y = 0; y < height; ++y) {
      // Each row pointer moves by its own pitch; the product is widened to ptrdiff_t so tall
      // frames with large pitches cannot overflow int.
      std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dst_pitch, src + static_cast<std::ptrdiff_t>(y) * src_pitch,
                  static_cast<std::size_t>(row_size));
    }
  }
};

}  // namespace

KernelDriver::KernelDriver(const Yuy2Clip& clip, const KernelCase& kernel, const Settings& settings,
                           brisen::InstructionSet isa)
    : clip_(clip), kernel_(brisen::kernel_table(isa).*kernel.slot) {
  brisen::FilterState& s = state_;
  s.temp_precision = settings.temp_precision;
  s.motion_depth = settings.motion_depth;
  s.method = kernel.method;
  s.spat_precision = settings.spat_precision;
  s.spat_depth = settings.spat_depth;
  s.threshold = settings.threshold;
  s.use_isse = kernel.use_isse;
  s.field_offset = 0;
  // A geometry the filter cannot take throws, so no driver exists with an unset geometry.
  if (!brisen::set_frame_geometry(s, clip.pitch, clip.row_size(), clip.height)) {
    throw std::runtime_error("frames too large to clean");
  }

  const auto entries = static_cast<std::size_t>(brisen::allocated_map_entries(s));
  // Both maps are sized from the state's geometry and start filled with -1. Writes go to map_a and
  // reads come from map_b first.
  map_a_.assign(entries, -1);
  map_b_.assign(entries, -1);
  s.map_a = map_a_.data();
  s.map_b = map_b_.data();
  s.map_write = s.map_a;
  s.map_read = s.map_b;
  // The workspace is made last, from a state whose geometry and maps are already set.
  workspace_ = brisen::make_workspace(s);
}

KernelDriver::~KernelDriver() = default;

void KernelDriver::prepare(int n) {
  brisen::prepare_sequence(state_, n);
}

void KernelDriver::clean(int n, std::uint8_t* dst, int dst_pitch) {
  // Frames n - 1 and n + 1 are read, so n must lie between 1 and the clip's frame count minus 2.
  const brisen::FrameSet frames{clip_.frames[n].get(), clip_.frames[n - 1].get(), clip_.frames[n + 1].get(),
                                clip_.pitch, dst, dst_pitch, clip_.row_size(), clip_.height};
  // The clip's frames stay in memory, unchanged, as the filter holds those of
  // its latest call: the fast forms may take their luma again, as in use.
  workspace_->frame_keys = {frames.src, frames.prev, frames.next};
  kernel_(state_, frames, RowCopy(), *workspace_);
}

}  // namespace brisen_bench
