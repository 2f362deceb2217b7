// Process-wide state of server transfers.
#pragma once

namespace brisken::transfer {

class AsyncCtlFactory;

struct TransferState {
  // Where request posters get AsyncCtl from; nullptr means the class registered for the user.
  AsyncCtlFactory* poster_factory = nullptr;
};

}  // namespace brisken::transfer
