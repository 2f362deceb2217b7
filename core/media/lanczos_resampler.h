// Reduces a picture that arrives row by row with a separable Lanczos-3 filter: only the few source
// rows the next target row draws on are kept; they are filtered down into one row, which is then
// filtered across. Filtering down first does the long per-pixel work on whole rows at once, and
// across only once per target row. Memory is a handful of source rows whatever the picture's
// height.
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
  void FilterAcross(const float* row, float* out) const;

  int source_width_, target_width_, target_height_, components_;
  Taps across_, down_;
  // Source rows by row number modulo the ring size.
  std::vector<uint8_t> ring_;
  std::vector<float> down_sum_;    // the source rows filtered down, source width
  std::vector<float> across_sum_;  // ... and across, target width
  int ring_rows_;
  int added_ = 0;
  int taken_ = 0;
};

}  // namespace brisken::media
