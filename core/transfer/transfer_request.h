// What a transfer window is asked to do and what it works with: the command with its parameters,
// read once when the window is made, and the parts of the process it uses for its run.
#pragma once

#include <memory>
#include <string>

#include "core/config/settings.h"
#include "core/ems/ems_state.h"
#include "core/item_lists.h"
#include "core/transfer/transfer_state.h"
#include "platform/env.h"
#include "platform/ui_port.h"

namespace brisken::transfer {

struct TransferRequest {
  TransferCommand command = TransferCommand::kNone;
  std::string assignment_guid;
  std::string estimate_guid;  // of a MIE delivery
  std::string worker_guid;
  std::string worker_type_id;
  std::string server;  // host, or host:port
  bool secure = false;
  bool chunk_files = true;
};

struct TransferDeps {
  platform::Env* env = nullptr;
  platform::UiPort* ui = nullptr;
  config::Settings* settings = nullptr;  // the delivery locations
  // What an upload sends, as the lists held it when the window was made: the page that asked for
  // it may go, and its lists with it, while the upload runs.
  automation::ItemLists lists;
  ems::EmsState* ems = nullptr;       // reads an estimate's header again at its step
  TransferState* transfer = nullptr;  // the poster factory, the format chooser, the open window
  // The session folder of the run, and the lock that keeps it this process's until the run ends,
  // whatever a later Init does.
  std::string session_folder;
  std::shared_ptr<platform::ExclusiveFile> session_lock;
};

}  // namespace brisken::transfer
