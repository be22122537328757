/*
 * Runs the clean command. It loads the filter plug-in into a frame server session, opens the
 * YUV4MPEG2 input and checks the frame range and snapshot against the frame count when that count
 * is known. It then applies the filter with the input as its clip. Frames are read ahead on one
 * thread and reach the filter on this thread through Y4mFrameSource. Each cleaned frame, paired
 * with its source frame, is queued to a write-behind thread that converts it, counts changed luma
 * and writes it. The outputs are committed only after every frame is written and the stream is
 * flushed.
 */
#include "cli/clean_command.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "cli/atomic_output.h"
#include "cli/cli_errors.h"
#include "cli/input_stream.h"
#include "cli/output_stream.h"
#include "cli/plugin_path.h"
#include "cli/progress.h"
#include "cli/snapshot_png.h"
#include "cli/y4m_frame_source.h"
#include "cli/y4m_read_ahead.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_write_behind.h"
#include "cli/yuy2_convert.h"
#include "frameserver/errors.h"
#include "frameserver/session.h"

namespace brisen_cli {

namespace {

std::string count_text(int count) {
  // For 3 frames this gives "the input has 3 frames (0 to 2)". For 0 frames the range in brackets
  // is left out.
  return "the input has " + std::to_string(count) + (count == 1 ? " frame" : " frames") +
         (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : "");
}

std::string frames_text(const FrameRange& range) {
  // An open range prints with nothing after the colon, as "--frames 5:".
  return "--frames " + std::to_string(range.first) + ":" + (range.last ? std::to_string(*range.last) : "");
}

// The frame rate as the filter's clip describes it; it does not change the cleaning.
void frame_rate_of(const Y4mHeader& header, unsigned& num, unsigned& den) {
  // 25/1 stands whenever the header has no rate, or its rate does not parse as two positive
  // numbers that each fit in an unsigned.
  num = 25;
  den = 1;
  if (!header.frame_rate) return;
  unsigned long n = 0;
  unsigned long d = 0;
  if (std::sscanf(header.frame_rate->c_str(), "%lu:%lu", &n, &d) == 2 && n > 0 && d > 0 && n <= UINT_MAX &&
      d <= UINT_MAX) {
    num = static_cast<unsigned>(n);
    den = static_cast<unsigned>(d);
  }
}

// Checks what can be checked before any frame is cleaned.
void check_request(const Options& options, const FrameRange& range, std::optional<int> count) {
  // These checks run only when the count is known. On a pipe, a range past the end is found by the
  // cleaning loop instead.
  if (count && (range.first >= *count || (range.last && *range.last >= *count)))
    throw UsageError(frames_text(range) + ": " + count_text(*count));
  if (options.snapshot) {
    const int n = options.snapshot->frame;
    if (count && n >= *count) throw UsageError("--snapshot " + std::to_string(n) + ": " + count_text(*count));
    // A snapshot frame outside the written range could never be taken, so it is refused before any
    // cleaning.
    if (n < range.first || (range.last && n > *range.last))
      throw UsageError("--snapshot " + std::to_string(n) + ": that frame is not among those written (" +
                       frames_text(range) + ")");
  }
}

std::unique_ptr<frameserver::Session> load_session(const Options& options) {
  const std::string path = options.plugin ? *options.plugin : default_plugin_path();
  try {
    return frameserver::Session::load_plugin(path, options.cpu);
  } catch (const frameserver::HostError& e) {
    // Failing to load the plug-in is reported as an input/output error, not a host error.
    throw IoError(e.what());
  }
}

void write_snapshot(OutputStream& png, const avs::VideoFrame& in, const avs::VideoFrame& out, int width,
                    int height) {
  PlanarFrame before(width, height);
  PlanarFrame after(width, height);
  yuy2_to_planar(in.GetReadPtr(), in.GetPitch(), before);
  yuy2_to_planar(out.GetReadPtr(), out.GetPitch(), after);
  // Both frames are converted from YUY2 to planar before they are composed into one comparison
  // image and encoded as PNG.
  const std::vector<std::uint8_t> bytes = encode_png(compose_comparison(before, after));
  png.write(bytes.data(), bytes.size());
  png.flush();
}

}  // namespace

void run_clean(const Options& options) {
  const FrameRange range = options.frames.value_or(FrameRange{});
  // Refusal happens before the plug-in is loaded or the input opened.
  if (options.output == "-" && ::isatty(STDOUT_FILENO))
    throw UsageError("refusing to write video to a terminal; give an OUTPUT file or redirect standard output");

  std::unique_ptr<frameserver::Session> session = load_session(options);

  InputStream in = InputStream::open(options.input);
  Y4mReader reader(in);
  const Y4mHeader& header = reader.header();
  std::optional<std::vector<std::int64_t>> index;
  // Only a seekable input is indexed. The index gives the frame count up front and lets the source
  // seek instead of reading skipped frames.
  if (in.seekable()) index = reader.index_frames();
  // Reading, converting and writing run beside the filter; the filter, its
  // clips and frames stay on this thread.
  Y4mReadAhead frames_in(reader);
  auto source = std::make_shared<Y4mFrameSource>(frames_in, std::move(index));
  if (!source->has_frame(0)) throw IoError(in.name() + ": the stream has no frames");
  check_request(options, range, source->frame_count());

  frameserver::ClipFormat format;
  format.width = header.width;
  format.height = header.height;
  frame_rate_of(header, format.fps_numerator, format.fps_denominator);
  // Of a stream of unknown length the filter is told it never ends; the real
  // last frame is then passed through here, as the filter would have done.
  format.num_frames = source->frame_count().value_or(INT_MAX);
  format.pixel = frameserver::PixelFormat::YUY2;
  try {
    session->apply("Brisen", source, format, options.filter_args);
  } catch (const frameserver::ScriptError& e) {
    const std::string message = e.what();
    // A script error about memory allocation is reported as an input/output failure. Any other
    // script error means the filter refused its arguments.
    if (message.find("Could not allocate memory") != std::string::npos) throw IoError(message);
    throw FilterRefusal(message);
  }

  AtomicOutput output(options.output);
  OutputStream out(output.fd(), output.name());
  std::optional<AtomicOutput> png_output;
  std::optional<OutputStream> png;
  if (options.snapshot) {
    png_output.emplace(options.snapshot->path);
    png.emplace(png_output->fd(), png_output->name());
  }
  // The frames the writing thread still reads, by number of frames written
  // before them; declared first, so that they outlast that thread.
  std::deque<std::pair<std::int64_t, std::array<avs::PVideoFrame, 2>>> being_written;
  // A writing failure abandons the read-ahead, so the reading thread stops and the next frame
  // request throws the writer's error.
  Y4mWriteBehind frames_out(out, header, [&frames_in](std::exception_ptr e) { frames_in.abandon(e); });

  std::optional<std::int64_t> total;
  // For --frames 10:19, total is 10. An open range over a stream of unknown length leaves total
  // empty.
  if (range.last) total = *range.last - range.first + 1;
  else if (source->frame_count()) total = *source->frame_count() - range.first;
  Progress progress(!options.quiet && ::isatty(STDERR_FILENO), stderr);
  std::int64_t written = 0;
  bool snapshot_taken = false;

  try {
    for (int n = range.first; !range.last || n <= *range.last; ++n) {
      if (!source->has_frame(n)) {
        // A missing first frame, or a missing frame inside a closed range, is an error. For an
        // open range, the end of the input simply ends the loop.
        if (n == range.first || range.last)
          throw UsageError(frames_text(range) + ": " + count_text(*source->frame_count()));
        break;
      }
      // The last frame has no next neighbour and goes out unchanged. Its own frame stands as both
      // source and output.
      const bool last = !source->has_frame(n + 1);
      // Everything the filter will read is read here first, so stream errors
      // surface outside the plug-in.
      if (!last) source->frame(n + 1);
      const avs::PVideoFrame in_frame = source->frame(n);
      const avs::PVideoFrame out_frame = last ? in_frame : session->output_frame(n);
      // A YUY2 row holds 2 bytes per pixel, so the row size must be twice the width.
      if (out_frame->GetRowSize() != 2 * header.width || out_frame->GetHeight() != header.height)
        throw frameserver::HostError("the filter returned a frame of another size");
      frames_out.write({out_frame->GetReadPtr(), out_frame->GetPitch(), in_frame->GetReadPtr(), in_frame->GetPitch()});
      // Each pair is tagged with the count of frames queued before it. Once written() passes that
      // count, the writer no longer reads the pair. For example, the fifth frame queued is tagged
      // 4 and is dropped when written() reaches 5.
      being_written.push_back({written, {in_frame, out_frame}});
      while (!being_written.empty() && being_written.front().first < frames_out.written()) being_written.pop_front();
      if (options.snapshot && n == options.snapshot->frame) {
        // The snapshot is written on this thread from the frames still held here.
        write_snapshot(*png, *in_frame.get(), *out_frame.get(), header.width, header.height);
        snapshot_taken = true;
      }
      ++written;
      progress.update(written, total);
    }
  } catch (...) {
    // Frames queued before this failure were written before it when one
    // thread did everything; so they are now, and a failure among them wins.
    frames_out.finish();
    throw;
  }
  // Joining the writer first makes changed_luma() final and lets the held frames go.
  frames_out.finish();
  being_written.clear();
  const std::uint64_t changed = frames_out.changed_luma();
  progress.finish();
  if (options.snapshot && !snapshot_taken)
    throw UsageError("--snapshot " + std::to_string(options.snapshot->frame) + ": " +
                     count_text(source->frame_count().value_or(0)));

  // The video is flushed before either output is committed. The snapshot is committed before the
  // video.
  out.flush();
  if (png_output) png_output->commit();
  output.commit();
  session->release_output();

  if (!options.quiet) {
    // The frame count is widened to 64 bits before the multiply, so long runs of large frames do
    // not overflow.
    const std::uint64_t samples = static_cast<std::uint64_t>(written) * header.width * header.height;
    std::fprintf(stderr, "brisen: %s\n",
                 format_summary(written, progress.elapsed_seconds(), changed, samples).c_str());
  }
}

}  // namespace brisen_cli
