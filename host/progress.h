// The progress line of the commands that read a large input: on a terminal only, once the
// work has taken a second, redrawn in place on standard error and cleared at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hostkit/stream.h"

class ProgressLine {
 public:
  using Clock = std::function<double()>;  // seconds
  using Writer = std::function<void(std::string_view)>;
  static constexpr double kQuietSeconds = 1.0;
  static constexpr double kRedrawSeconds = 0.1;

  // Whether a command shows the line: standard error is a terminal and --quiet was not given.
  static bool wanted(bool quiet);
  // The line on standard error, timed by the steady clock. KITHOST_PROGRESS_DELAY_MS, when
  // set, replaces the quiet second (tests set 0 to see the line on any input).
  explicit ProgressLine(uint64_t total);
  ProgressLine(uint64_t total, Writer write, Clock now, double quietSeconds = kQuietSeconds);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void advance(uint64_t bytes);
  // Work found on the way (inspect's pictures, once the import has read its input).
  void addToTotal(uint64_t bytes) { total_ += bytes; }
  // Clears the line when it was drawn; nothing is drawn after it.
  void finish();
  bool shown() const { return shown_; }

  // "12.0 of 64.0 MB, 24.0 MB/s, 0:02 left"; a total of 0 is not known (a pipe).
  static std::string text(uint64_t done, uint64_t total, double seconds);

 private:
  uint64_t total_, done_ = 0;
  Writer write_;
  Clock now_;
  double start_, quietSeconds_, lastDrawn_ = -1;
  bool shown_ = false, finished_ = false;
};

// Reads another stream through its own buffer and tells a progress line what it took.
class ProgressStream : public RandomAccessStream {
 public:
  ProgressStream(RandomAccessStream& inner, ProgressLine& line);

 protected:
  bool refill() override;
  size_t readLarge(uint8_t* into, size_t count) override;
  void seekTo(int64_t position) override;

 private:
  size_t readInner(uint8_t* into, size_t count);

  RandomAccessStream& inner_;
  ProgressLine& line_;
  static constexpr size_t kBufferSize = 64 * 1024;
  uint8_t buffer_[kBufferSize];
};

// What a command reads its input through: the input itself, or, when a progress line is
// wanted, the input counted by one; the line is cleared when this goes.
class ProgressInput {
 public:
  ProgressInput(RandomAccessStream& input, bool quiet);
  RandomAccessStream& stream() { return counted_ ? *counted_ : input_; }
  // The line, or null when none is shown.
  ProgressLine* line() { return line_ ? &*line_ : nullptr; }

 private:
  RandomAccessStream& input_;
  std::optional<ProgressLine> line_;
  std::optional<ProgressStream> counted_;
};
