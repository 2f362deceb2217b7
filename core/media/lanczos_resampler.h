// Reduces a picture that arrives row by row with a separable Lanczos-3 filter: each incoming row
// is filtered across to the target width at once, and only the few reduced rows the vertical
// filter still needs are kept. Memory is a handful of target-width rows whatever the source size.
#pragma once

#include <cstdint>
#include <vector>

namespace brisken::media {

class LanczosResampler {
 public:
  // Pixels of `components` 8-bit samples; every size at least 1.
  LanczosResampler(int source_width, int source_height, int target_width, int target_height,
                   int components);

  // Feeds the next source row (source_width pixels). Call source_height times, and take every
  // ready row before adding the next.
  void AddRow(const uint8_t* row);
  // True when the next target row can be had (every source row it draws on has been added).
  bool RowReady() const;
  // Writes the next target row (target_width pixels) to out; only when RowReady().
  void TakeRow(uint8_t* out);
  int rows_taken() const { return taken_; }

 private:
  // For each target position: the first source position, the number of taps and their weights
  // (contiguous, summing to 1).
  struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;  // into weights
    std::vector<float> weights;
    int max_count = 0;
  };
  static Taps MakeTaps(int source_size, int target_size);
  void FilterAcross(const uint8_t* row, float* out) const;

  int target_width_, target_height_, components_;
  Taps across_, down_;
  // Reduced rows by source row number modulo ring size.
  std::vector<float> ring_;
  std::vector<float> sum_;  // the target row being built
  int ring_rows_;
  int added_ = 0;
  int taken_ = 0;
};

}  // namespace brisken::media
