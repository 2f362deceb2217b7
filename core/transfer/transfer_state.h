// Process-wide state of server transfers.
#pragma once

namespace brisken::transfer {

struct TransferState {};

}  // namespace brisken::transfer
