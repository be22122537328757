// Writes the cleaned frames of a YUV4MPEG2 stream on a thread of its own, so
// converting and writing (and counting what the cleaning changed) overlap the
// cleaning of the frames after them. Frames are read where they lie: the
// caller keeps them, unchanged, until written() has passed them. The output
// stream is the writing thread's from construction until finish().
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include "cli/bounded_queue.h"
#include "cli/output_stream.h"
#include "cli/planar_frame.h"
#include "cli/y4m_header.h"
#include "cli/y4m_writer.h"

namespace brisen_cli {

class Y4mWriteBehind {
 public:
  static constexpr std::size_t kDepth = 3;

  // Writes the stream header. `on_failure` is called on the writing thread
  // with the error that stopped it, at once, so the caller can stop feeding it.
  Y4mWriteBehind(OutputStream& out, const Y4mHeader& header,
                 std::function<void(std::exception_ptr)> on_failure);
  Y4mWriteBehind(const Y4mWriteBehind&) = delete;
  Y4mWriteBehind& operator=(const Y4mWriteBehind&) = delete;
  // Frames not written yet are dropped.
  ~Y4mWriteBehind();

  // A cleaned frame's YUY2 rows (2 * width bytes, `pitch` apart) and the rows
  // of the frame it was cleaned from, to count its changed luma samples.
  struct Frame {
    const std::uint8_t* cleaned;
    int cleaned_pitch;
    const std::uint8_t* source;
    int source_pitch;
  };

  // Queues a frame; throws the error that stopped writing, if any did.
  void write(Frame frame);
  // Frames done with, from the first: their memory may go. Any thread.
  std::int64_t written() const { return written_.load(std::memory_order_acquire); }
  // Waits until every queued frame is written (the stream is not flushed);
  // throws the error that stopped writing, if any did.
  void finish();
  // Luma samples the cleaning changed, over the frames written; after finish().
  std::uint64_t changed_luma() const { return changed_luma_; }

 private:
  void write_frames();

  Y4mWriter writer_;
  PlanarFrame planar_;
  std::function<void(std::exception_ptr)> on_failure_;
  BoundedQueue<Frame> queue_{kDepth};
  std::atomic<std::int64_t> written_{0};
  std::uint64_t changed_luma_ = 0;  // the writing thread's until it is joined
  std::exception_ptr failure_;  // set by the writing thread before it closes the queue
  std::thread thread_;
};

}  // namespace brisen_cli
