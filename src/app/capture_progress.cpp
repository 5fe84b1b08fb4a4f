/*
 * Draws a progress line that overwrites itself. The constructor notes the starting wall time;
 * Update draws on its first call and then at least 100 ms after the last drawing, while Finish
 * draws regardless and ends the line.
 */
#include "app/capture_progress.h"

#include <algorithm>

namespace quelm {

std::string ProgressLine(std::int64_t done, std::optional<std::int64_t> total, double times_real_time) {
  char speed[32];
  std::snprintf(speed, sizeof speed, "%.1fx real time", times_real_time);
  if (!total || *total <= 0) return std::to_string(done) + " ticks  " + speed;
  constexpr int kWidth = 20;
  // Keeps the filled part within the 20 cells even if done runs past the total; the count printed
  // below is still the real one.
  const std::int64_t shown = std::clamp<std::int64_t>(done, 0, *total);
  // Rounds down: 1799 of 3600 ticks fill 9 cells, 1800 fill 10.
  const auto filled = static_cast<int>(shown * kWidth / *total);
  std::string line(kWidth + 3, '.');
  line.front() = '[';
  line.replace(1, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
  line[kWidth + 1] = ']';
  line[kWidth + 2] = ' ';
  char counts[64];
  std::snprintf(counts, sizeof counts, "%lld/%lld ticks  %3d%%  ", static_cast<long long>(done),
                static_cast<long long>(*total), static_cast<int>(shown * 100 / *total));
  return line + counts + speed;
}

CaptureProgress::CaptureProgress(std::FILE* out, platform::Clock& wall, int hz, std::optional<std::int64_t> total)
    : out_(out),
      wall_(wall),
      hz_(hz),
      total_(total),
      start_micros_(wall.NowMicros()),
      last_draw_micros_(start_micros_) {}

void CaptureProgress::Update(std::int64_t done) {
  if (!out_) return;
  if (wall_.NowMicros() - last_draw_micros_ < 100'000 && drawn_) return;
  Draw(done);
}

void CaptureProgress::Finish(std::int64_t done) {
  if (!out_) return;
  Draw(done);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void CaptureProgress::Draw(std::int64_t done) {
  const std::int64_t now = wall_.NowMicros();
  last_draw_micros_ = now;
  drawn_ = true;
  // At least one microsecond, so the speed is never divided by zero. For example, 120 ticks at 60
  // Hz in half a second of wall time give 4.0x.
  const double elapsed = static_cast<double>(std::max<std::int64_t>(now - start_micros_, 1)) / 1e6;
  const double captured = static_cast<double>(done) / hz_;
  // \r and a clear to the end of the line: the bar stays on one line.
  std::fprintf(out_, "\r%s\x1b[K", ProgressLine(done, total_, captured / elapsed).c_str());
  std::fflush(out_);
}

}  // namespace quelm
