#include "core/transfer/upload_progress.h"

#include <algorithm>

namespace brisken::transfer {
namespace {

// base + r ÷ d rounded half to even, for 0 ≤ r < d.
uint64_t RoundHalfEven(uint64_t base, uint64_t r, uint64_t d) {
  const uint64_t rest = d - r;
  return r > rest || (r == rest && (base & 1) != 0) ? base + 1 : base;
}

// a × m ÷ d as quotient and remainder, through the 128-bit product; false when the quotient does
// not fit 64 bits.
bool MulDiv(uint64_t a, uint32_t m, uint64_t d, uint64_t* q, uint64_t* r) {
  const uint64_t low_part = (a & 0xFFFFFFFFu) * m;
  const uint64_t high_part = (a >> 32) * m;
  const uint64_t lo = low_part + (high_part << 32);
  const uint64_t hi = (high_part >> 32) + (lo < low_part ? 1 : 0);
  if (hi >= d) return false;
  *q = 0;
  *r = hi;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (*r >> 63) != 0;
    *r = (*r << 1) | ((lo >> bit) & 1);
    *q <<= 1;
    if (carry || *r >= d) {
      *r -= d;
      *q |= 1;
    }
  }
  return true;
}

}  // namespace

int16_t UploadBarPercent(int64_t bytes_done, int64_t current, int16_t p, int64_t total) {
  if (total <= 0) return 0;
  const uint64_t done = static_cast<uint64_t>(std::max<int64_t>(bytes_done, 0));
  const uint64_t now = static_cast<uint64_t>(std::max<int64_t>(current, 0));
  const uint64_t percent = static_cast<uint64_t>(std::clamp<int16_t>(p, 0, 100));
  // current × p ÷ 100 split so that no product overflows.
  const uint64_t fraction = now % 100 * percent;
  const uint64_t position =
      RoundHalfEven(done + now / 100 * percent + fraction / 100, fraction % 100, 100);
  uint64_t q = 0, r = 0;
  if (!MulDiv(position, 90, static_cast<uint64_t>(total), &q, &r)) return 100;
  const uint64_t bar = RoundHalfEven(std::min<uint64_t>(q, 1000) + 5, q > 1000 ? 0 : r,
                                     static_cast<uint64_t>(total));
  return static_cast<int16_t>(std::min<uint64_t>(bar, 100));
}

}  // namespace brisken::transfer
