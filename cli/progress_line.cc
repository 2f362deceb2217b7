/*
 * Builds the progress line from the latest counts and what earlier calls left behind. Each call
 * raises the stored percentage and byte count or keeps them, so one object serves one transfer.
 * The rate is an average since bytes first moved, and the line stops early while the total or the
 * rate is unknown.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace brisken::cli {
namespace {

// Bytes in MB, or in KB when the whole transfer is under a megabyte.
std::string Size(double bytes, bool small) {
  char text[32];
  std::snprintf(text, sizeof text, small ? "%.1f KB" : "%.1f MB", bytes / (small ? 1e3 : 1e6));
  return text;
}

}  // namespace

std::string ProgressLine::Text(int percent, int64_t done, int64_t total, double seconds) {
  constexpr int kWidth = 30;
  percent_ = std::clamp(percent, percent_, 100);
  const int filled = percent_ * kWidth / 100;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kWidth - filled), ' ') + "] ";
  char text[64];
  std::snprintf(text, sizeof text, "%3d%%", percent_);
  line += text;
  if (total <= 0) return line;

  // The upper bound is at least done_, because std::clamp needs ordered bounds even if a later
  // total is smaller.
  done_ = std::clamp(done, done_, std::max(done_, total));
  const bool small = total < 1000000;
  line += "  " + Size(static_cast<double>(done_), small) + " / " +
          Size(static_cast<double>(total), small);
  if (!rate_start_ && done_ > 0) {
    rate_start_ = seconds;
    rate_start_done_ = done_;
  }
  if (!rate_start_ || seconds - *rate_start_ < kSettleSeconds) return line;
  const double rate = static_cast<double>(done_ - rate_start_done_) / (seconds - *rate_start_);
  if (rate <= 0) return line;
  // Rounded to the nearest second: 9 MB left at 2 MB/s is 4.5 s, shown as 0:05.
  const long left = static_cast<long>(static_cast<double>(total - done_) / rate + 0.5);
  line += "  " + Size(rate, small) + "/s";
  std::snprintf(text, sizeof text, "  %ld:%02ld left", left / 60, left % 60);
  return line + text;
}

}  // namespace brisken::cli
