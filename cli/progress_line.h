// The text of the terminal's progress line, kept apart from the terminal so it can be checked:
// the bar and the byte count never go back (a file sent again after a retry), small transfers are
// counted in KB, and the time left is shown only once a few seconds of rate have been seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brisken::cli {

class ProgressLine {
 public:
  // Seconds of measured rate before a time left is shown: the first chunks of a transfer (and a
  // connection being opened) say little about the rest.
  static constexpr double kSettleSeconds = 3;

  // The line for percent and done of total bytes, seconds after the transfer began.
  std::string Text(int percent, int64_t done, int64_t total, double seconds);

 private:
  int percent_ = 0;
  int64_t done_ = 0;
  std::optional<double> rate_start_;  // when bytes first moved
  int64_t rate_start_done_ = 0;
};

}  // namespace brisken::cli
