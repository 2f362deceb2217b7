// Process-wide state of server transfers.
#pragma once

namespace brisken::transfer {

class AsyncCtlFactory;

// What the transfer window is asked to do; kError replaces the command of a run that failed.
enum class TransferCommand { kNone, kRead, kWrite, kReadMie, kError };

// "READ", "WRITE", "READMIE", "ERROR"; "" for kNone.
inline const char* TransferCommandText(TransferCommand command) {
  switch (command) {
    case TransferCommand::kRead:
      return "READ";
    case TransferCommand::kWrite:
      return "WRITE";
    case TransferCommand::kReadMie:
      return "READMIE";
    case TransferCommand::kError:
      return "ERROR";
    case TransferCommand::kNone:
      break;
  }
  return "";
}

struct TransferState {
  // Where request posters get AsyncCtl from; nullptr means the class registered for the user.
  AsyncCtlFactory* poster_factory = nullptr;
};

}  // namespace brisken::transfer
