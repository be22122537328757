// Counts the luma samples that differ between two YUY2 frames of one size.
#pragma once

#include <cstdint>

#include "host/interface/video_frame.h"

namespace brisen_cli {

std::uint64_t count_changed_luma(const avs::VideoFrame& before, const avs::VideoFrame& after);

// The same over rows of `row_size` bytes, each frame with its own pitch.
std::uint64_t count_changed_luma(const avs::BYTE* before, int before_pitch, const avs::BYTE* after, int after_pitch,
                                 int row_size, int height);

}  // namespace brisen_cli
