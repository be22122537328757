// Frame memory of the frame server: filled on one thread, made a frame on
// another, and reused once released, without one frame's bytes showing
// through in the next.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "frameserver/errors.h"
#include "frameserver/frames.h"

namespace {

constexpr int kRowSize = 100;  // pitch 128: 28 bytes past every row
constexpr int kHeight = 7;

// A frame of the test size whose every byte, padding included, is `value`,
// released at once so that its memory is free for the next frame.
void release_dirty_frame(avs::BYTE value) {
  avs::PVideoFrame dirty = frameserver::allocate_frame(kRowSize, kHeight);
  std::memset(dirty->GetWritePtr(), value, static_cast<size_t>(dirty->GetPitch()) * kHeight);
}

TEST(FrameMemory, NewFramesStartAtZeroAfterOthersWereReleased) {
  release_dirty_frame(0xAB);
  const avs::PVideoFrame frame = frameserver::allocate_frame(kRowSize, kHeight);
  ASSERT_EQ(frame->GetPitch(), 128);
  for (int i = 0; i < frame->GetPitch() * kHeight; ++i) ASSERT_EQ(frame->GetReadPtr()[i], 0) << i;
}

TEST(FrameMemory, FilledBytesBecomeAFrameOfTheirLayoutWithZeroPadding) {
  release_dirty_frame(0xCD);
  frameserver::FrameBytes bytes(kRowSize, kHeight);
  ASSERT_EQ(bytes.pitch(), 128);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = kRowSize; x < bytes.pitch(); ++x) ASSERT_EQ(bytes.data()[y * bytes.pitch() + x], 0) << y << "," << x;
    std::memset(bytes.data() + y * bytes.pitch(), y + 1, kRowSize);
  }
  const avs::PVideoFrame frame = frameserver::adopt_frame(std::move(bytes));
  EXPECT_EQ(frame->GetRowSize(), kRowSize);
  EXPECT_EQ(frame->GetHeight(), kHeight);
  EXPECT_EQ(frame->GetPitch(), 128);
  for (int y = 0; y < kHeight; ++y) {
    EXPECT_EQ(frame->GetReadPtr()[y * 128], y + 1);
    EXPECT_EQ(frame->GetReadPtr()[y * 128 + kRowSize - 1], y + 1);
    EXPECT_EQ(frame->GetReadPtr()[y * 128 + kRowSize], 0);
  }
}

TEST(FrameMemory, BytesAlreadyHandedOverMakeNoSecondFrame) {
  frameserver::FrameBytes bytes(kRowSize, kHeight);
  const avs::PVideoFrame frame = frameserver::adopt_frame(std::move(bytes));
  EXPECT_THROW(frameserver::adopt_frame(std::move(bytes)), frameserver::HostError);  // NOLINT: use after move is the case
  EXPECT_THROW(frameserver::FrameBytes(0, kHeight), frameserver::HostError);
}

TEST(FrameMemory, NothingOutlivesItsFrames) {
  const long before = frameserver::live_counts().buffers;
  {
    frameserver::FrameBytes unused(kRowSize, kHeight);
    const avs::PVideoFrame frame = frameserver::adopt_frame(frameserver::FrameBytes(kRowSize, kHeight));
    EXPECT_EQ(frameserver::live_counts().buffers, before + 1);
  }
  EXPECT_EQ(frameserver::live_counts().buffers, before);
}

}  // namespace
