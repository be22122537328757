// Frame buffers of the frame server, and the counts that show nothing leaks.
#pragma once

#include "host/interface/video_frame.h"

namespace frameserver {

// A new frame nothing else holds. Its pitch is the row size rounded up to 64
// bytes, its buffer is 64-byte aligned and every byte of it starts at zero, so
// no output can depend on memory that was never written.
avs::PVideoFrame allocate_frame(int row_size, int height);

// Pixel memory of a frame yet to be made, laid out as allocate_frame lays
// it out: memory another thread may fill before adopt_frame makes the frame
// on the thread that uses it. The bytes past each row start at zero; the rows
// are the filler's to write, every byte of them.
class FrameBytes {
 public:
  FrameBytes() = default;  // no memory: for adopt_frame, a HostError
  // Throws HostError for an empty size and std::bad_alloc.
  FrameBytes(int row_size, int height);
  FrameBytes(FrameBytes&& other) noexcept;
  FrameBytes& operator=(FrameBytes&& other) noexcept;
  FrameBytes(const FrameBytes&) = delete;
  FrameBytes& operator=(const FrameBytes&) = delete;
  ~FrameBytes();

  avs::BYTE* data() { return data_; }
  int pitch() const { return pitch_; }
  int row_size() const { return row_size_; }
  int height() const { return height_; }

 private:
  friend avs::PVideoFrame adopt_frame(FrameBytes bytes);
  avs::BYTE* data_ = nullptr;
  int pitch_ = 0;
  int row_size_ = 0;
  int height_ = 0;
};

// A new frame nothing else holds, over `bytes`.
avs::PVideoFrame adopt_frame(FrameBytes bytes);

// Copies `height` rows of `row_size` bytes between two pitched buffers.
void copy_rows(avs::BYTE* dst, int dst_pitch, const avs::BYTE* src, int src_pitch, int row_size,
               int height);

// Live objects of the whole process, for tests that prove every reference is
// released.
struct LiveCounts {
  long frames;
  long buffers;
  long clips;
};
LiveCounts live_counts();

// Source clips report their creation and destruction here.
void note_clip_created();
void note_clip_destroyed();

}  // namespace frameserver
