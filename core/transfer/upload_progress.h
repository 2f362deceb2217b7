// Where the transfer window's bar stands during an upload: from 5 to 95 percent as the bytes of
// the upload complete, exact for any file and upload size.
#pragma once

#include <cstdint>

namespace brisken::transfer {

// The bar for percent p of the transfer under way: position = bytes_done + current × p ÷ 100 and
// bar = position × 90 ÷ total + 5, each rounded to a whole number, a half to the even one, with no
// overflow for any sizes; kept within 0..100.
int16_t UploadBarPercent(int64_t bytes_done, int64_t current, int16_t p, int64_t total);

}  // namespace brisken::transfer
