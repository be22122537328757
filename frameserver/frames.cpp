/*
 * Makes the frame server's frames from 64-byte aligned heap memory. A small shared pool keeps up
 * to 8 just-released blocks for reuse by size. FrameBytes owns rows of a frame still being filled;
 * adopt_frame turns them into a reference-counted frame whose buffer gives the memory back to the
 * pool. Global counters track the live frames, buffers and clips for live_counts().
 */
#include "frameserver/frames.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "frameserver/errors.h"

namespace frameserver {
namespace {

long g_frames = 0;
long g_buffers = 0;
long g_clips = 0;

// Pitches are rounded up to this value, so each row starts on a 64-byte boundary.
constexpr int kAlignment = 64;

// Memory of frames just released, for the next frames of the same size: a
// clip's frames come and go one after another, often made on one thread and
// released on another, and taking fresh memory from the system for each
// costs a page fault every 4 KiB. Shared by all threads.
class RecycledMemory {
 public:
  static RecycledMemory& instance() {
    // Never destroyed: frames may be released during static destruction.
    static RecycledMemory* memory = new RecycledMemory();
    return *memory;
  }

  void* take(size_t size) {
    {
      std::lock_guard lock(mutex_);
      for (size_t i = 0; i < count_; ++i) {
        if (blocks_[i].size == size) {
          void* data = blocks_[i].data;
          // The last block fills the freed slot, so blocks keep no order.
          blocks_[i] = blocks_[--count_];
          return data;
        }
      }
    }
    // Every size passed here is pitch times height with the pitch a multiple of 64, which
    // aligned_alloc requires.
    return std::aligned_alloc(kAlignment, size);
  }

  void give_back(void* data, size_t size) {
    {
      std::lock_guard lock(mutex_);
      // At most kBlocks blocks wait in the pool; any further block goes back to the system.
      if (count_ < kBlocks) {
        blocks_[count_++] = {data, size};
        return;
      }
    }
    std::free(data);
  }

 private:
  static constexpr size_t kBlocks = 8;
  struct Block {
    void* data;
    size_t size;
  };
  std::mutex mutex_;
  Block blocks_[kBlocks]{};
  size_t count_ = 0;
};

// Owns memory from RecycledMemory.
class HeapBuffer final : public avs::VideoFrameBuffer {
 public:
  HeapBuffer(avs::BYTE* data, int size) : VideoFrameBuffer(data, size) { ++g_buffers; }

 private:
  ~HeapBuffer() override {
    // The buffer's data size is the same pitch times height the memory was taken with, so the
    // block matches later takes of that size.
    RecycledMemory::instance().give_back(GetWritePtr(), static_cast<size_t>(GetDataSize()));
    --g_buffers;
  }
};

class HeapFrame final : public avs::VideoFrame {
 public:
  HeapFrame(avs::VideoFrameBuffer* vfb, int pitch, int row_size, int height)
      : VideoFrame(vfb, 0, pitch, row_size, height) {
    ++g_frames;
  }

 private:
  ~HeapFrame() override { --g_frames; }
};

}  // namespace

FrameBytes::FrameBytes(int row_size, int height) : row_size_(row_size), height_(height) {
  if (row_size <= 0 || height <= 0) throw HostError("cannot make a frame of " + std::to_string(row_size) + " bytes by " + std::to_string(height) + " lines");
  // A row of 1440 bytes gives a pitch of 1472, the next multiple of 64.
  const long long pitch = (static_cast<long long>(row_size) + kAlignment - 1) / kAlignment * kAlignment;
  const long long size = pitch * height;
  // Buffers carry their size as an int, so larger frames are refused.
  if (size > 0x7fffffffLL) throw std::bad_alloc();
  pitch_ = static_cast<int>(pitch);
  data_ = static_cast<avs::BYTE*>(RecycledMemory::instance().take(static_cast<size_t>(size)));
  if (!data_) throw std::bad_alloc();
  // The padding past each row is zeroed, since recycled memory may hold an older frame's bytes.
  if (pitch_ > row_size_) {
    for (int y = 0; y < height_; ++y) {
      std::memset(data_ + static_cast<ptrdiff_t>(y) * pitch_ + row_size_, 0, static_cast<size_t>(pitch_ - row_size_));
    }
  }
}

FrameBytes::FrameBytes(FrameBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      pitch_(other.pitch_),
      row_size_(other.row_size_),
      height_(other.height_) {}

FrameBytes& FrameBytes::operator=(FrameBytes&& other) noexcept {
  if (this != &other) {
    // Memory already held is returned to the pool before the other object's memory is taken over.
    if (data_) RecycledMemory::instance().give_back(data_, static_cast<size_t>(pitch_) * static_cast<size_t>(height_));
    data_ = std::exchange(other.data_, nullptr);
    pitch_ = other.pitch_;
    row_size_ = other.row_size_;
    height_ = other.height_;
  }
  return *this;
}

FrameBytes::~FrameBytes() {
  if (data_) RecycledMemory::instance().give_back(data_, static_cast<size_t>(pitch_) * static_cast<size_t>(height_));
}

avs::PVideoFrame adopt_frame(FrameBytes bytes) {
  if (!bytes.data_) throw HostError("a frame was made of memory it no longer has");
  // The buffer's first reference is taken by the frame, so a failure between
  // the two allocations must free the buffer by hand.
  HeapBuffer* buffer = new HeapBuffer(bytes.data_, bytes.pitch_ * bytes.height_);
  // Clearing the pointer keeps FrameBytes' destructor from giving back memory the buffer now owns.
  bytes.data_ = nullptr;
  buffer->AddRef();
  avs::PVideoFrame frame;
  try {
    frame = new HeapFrame(buffer, bytes.pitch_, bytes.row_size_, bytes.height_);
  } catch (...) {
    buffer->Release();
    throw;
  }
  buffer->Release();
  return frame;
}

avs::PVideoFrame allocate_frame(int row_size, int height) {
  FrameBytes bytes(row_size, height);
  // Unlike adopt_frame's input, the whole buffer is zeroed here, padding included.
  std::memset(bytes.data(), 0, static_cast<size_t>(bytes.pitch()) * static_cast<size_t>(bytes.height()));
  return adopt_frame(std::move(bytes));
}

void copy_rows(avs::BYTE* dst, int dst_pitch, const avs::BYTE* src, int src_pitch, int row_size,
               int height) {
  // A row size of zero or less copies nothing whatever the height.
  if (row_size <= 0) return;
  for (int y = 0; y < height; ++y) {
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * dst_pitch, src + static_cast<ptrdiff_t>(y) * src_pitch,
                static_cast<size_t>(row_size));
  }
}

LiveCounts live_counts() { return {g_frames, g_buffers, g_clips}; }
void note_clip_created() { ++g_clips; }
void note_clip_destroyed() { --g_clips; }

}  // namespace frameserver
