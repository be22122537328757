/*
 * Runs a reading thread that converts each YUV4MPEG2 frame to YUY2 and passes it through a bounded
 * queue of kDepth items. The thread starts lazily on next() and is stopped for a seek. An error
 * stays with the item that carries it, so it is thrown by the call that asks for that frame.
 * abandon() is the only member meant for other threads.
 */
#include "cli/y4m_read_ahead.h"

#include <utility>

#include "cli/planar_frame.h"
#include "cli/worker_thread.h"
#include "cli/yuy2_convert.h"

namespace brisen_cli {

Y4mReadAhead::Y4mReadAhead(Y4mReader& reader)
    : reader_(reader),
      width_(reader.header().width),
      height_(reader.header().height),
      next_frame_(reader.next_frame()) {
  // Watching the interrupt lets stop() break a read that is blocked on the stream.
  reader_.stream().watch(&interrupt_);
}

Y4mReadAhead::~Y4mReadAhead() {
  stop();
  reader_.stream().watch(nullptr);
}

void Y4mReadAhead::start() {
  {
    // Under the lock, so an abandon() cannot slip in between and be undone.
    std::lock_guard lock(abandon_mutex_);
    if (abandoned_for_) std::rethrow_exception(abandoned_for_);
    // A seek stops the thread, so the queue and interrupt are reset before reading starts again.
    queue_.reopen();
    interrupt_.clear();
  }
  thread_ = start_worker([this] { read_frames(); });
}

void Y4mReadAhead::stop() {
  if (!thread_.joinable()) return;
  // Cancelling makes a pending push fail, and raising the interrupt makes a blocked read throw
  // ReadInterrupted. Both are needed before the join can return.
  queue_.cancel();
  interrupt_.raise();
  thread_.join();
}

void Y4mReadAhead::read_frames() {
  PlanarFrame planar;
  try {
    while (reader_.read_frame(planar)) {
      frameserver::FrameBytes yuy2(2 * planar.width, planar.height);
      planar_to_yuy2(planar, yuy2.data(), yuy2.pitch());
      // A failed push means the queue was cancelled, so the thread ends without closing it.
      if (!queue_.push(Item{std::move(yuy2), nullptr})) return;
    }
  } catch (const ReadInterrupted&) {
    return;
  } catch (...) {
    // The error is queued after the frames read before it, then the queue is closed.
    queue_.push(Item{{}, std::current_exception()});
  }
  queue_.close();
}

std::optional<frameserver::FrameBytes> Y4mReadAhead::next() {
  // A stream error, once thrown, is thrown again by every later call until a seek clears it.
  if (failure_) std::rethrow_exception(failure_);
  if (!thread_.joinable()) start();
  std::optional<Item> item = queue_.pop();
  if (!item) {
    std::lock_guard lock(abandon_mutex_);
    // An empty pop follows either a clean end or a cancellation. The reason given to abandon()
    // takes precedence over the end of the stream.
    if (abandoned_for_) std::rethrow_exception(abandoned_for_);
    return std::nullopt;
  }
  if (item->error) {
    failure_ = item->error;
    std::rethrow_exception(failure_);
  }
  ++next_frame_;
  return std::move(item->yuy2);
}

void Y4mReadAhead::seek_to_frame(int n, std::int64_t offset) {
  stop();
  reader_.seek_to_frame(n, offset);
  next_frame_ = n;
  failure_ = nullptr;
}

void Y4mReadAhead::abandon(std::exception_ptr reason) {
  std::lock_guard lock(abandon_mutex_);
  abandoned_for_ = std::move(reason);
  queue_.cancel();
  interrupt_.raise();
}

}  // namespace brisen_cli
