/*
 * Runs a writing thread fed through a bounded queue of kDepth frame pointers. For each frame it
 * converts the cleaned rows to planar, adds the changed luma against the source, advances
 * written() and writes the planar frame. finish() closes the queue, joins the thread and rethrows
 * its error.
 */
#include "cli/y4m_write_behind.h"

#include <stdexcept>
#include <utility>

#include "cli/luma_changes.h"
#include "cli/worker_thread.h"
#include "cli/yuy2_convert.h"

namespace brisen_cli {

Y4mWriteBehind::Y4mWriteBehind(OutputStream& out, const Y4mHeader& header,
                               std::function<void(std::exception_ptr)> on_failure)
    : writer_(out, header), planar_(header.width, header.height), on_failure_(std::move(on_failure)) {
  thread_ = start_worker([this] { write_frames(); });
}

Y4mWriteBehind::~Y4mWriteBehind() {
  if (!thread_.joinable()) return;
  // Cancelling rather than closing drops the frames still queued.
  queue_.cancel();
  thread_.join();
}

void Y4mWriteBehind::write_frames() {
  try {
    while (std::optional<Frame> frame = queue_.pop()) {
      yuy2_to_planar(frame->cleaned, frame->cleaned_pitch, planar_);
      changed_luma_ += count_changed_luma(frame->source, frame->source_pitch, frame->cleaned, frame->cleaned_pitch,
                                          2 * planar_.width, planar_.height);
      // Both frames have been fully read into planar_ and counted by this point, so the caller may
      // release them before the slow write.
      written_.fetch_add(1, std::memory_order_release);
      writer_.write_frame(planar_);
    }
  } catch (...) {
    failure_ = std::current_exception();
    queue_.cancel();
    // The callback runs on this thread, right after the queue is cancelled.
    if (on_failure_) on_failure_(failure_);
  }
}

void Y4mWriteBehind::write(Frame frame) {
  if (queue_.push(frame)) return;
  // A push fails only once the queue is closed or cancelled. Finishing first rethrows the writer's
  // error ahead of the logic error.
  finish();
  throw std::logic_error("a frame was written after the output was finished");
}

void Y4mWriteBehind::finish() {
  if (thread_.joinable()) {
    queue_.close();
    // Closing lets the thread write everything still queued before the join returns.
    thread_.join();
  }
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace brisen_cli
