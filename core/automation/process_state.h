// Everything that belongs to the process rather than to one IO object: the settings record, the
// item lists, the hand-off values through which commands start windows, the session folder and the
// values the page sets. One instance is owned by the process; a test makes a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/config/settings.h"
#include "core/ems/ems_state.h"
#include "core/item_lists.h"
#include "core/media/media_state.h"
#include "core/transfer/transfer_state.h"
#include "platform/env.h"
#include "platform/ui_port.h"

namespace brisken {

// Values a command writes and the window it opens reads.
struct HandOff {
  media::PickMode photo_pick_mode = media::PickMode::kAll;
  std::string vin_match;
  bool auto_select = false;
  std::string auto_select_claim;
  std::string auto_select_vin;
};

struct ProcessState {
  ProcessState(platform::Env* env, platform::UiPort* ui, std::string ini_path)
      : env(env), ui(ui), settings(env, std::move(ini_path)) {}
  ProcessState(platform::Env* env, platform::UiPort* ui)
      : ProcessState(env, ui, config::Settings::DefaultIniPath(env)) {}

  platform::Env* env;
  platform::UiPort* ui;

  config::Settings settings;
  ItemLists lists;
  HandOff handoff;

  int live_io_objects = 0;  // IO objects alive in the process
  bool initialised = false;
  std::string command_status;
  std::string session_folder;  // "" until OpenSession has chosen it
  // Held while this process owns the session folder; a running transfer shares it to its end.
  std::shared_ptr<platform::ExclusiveFile> session_lock;

  // Values the page sets on IO.
  int32_t scale_factor = 52000;
  int32_t temp_file_location = -1;
  int32_t max_k_per_pdf = 500;
  bool secure = false;
  bool chunk_files = true;
  bool enable_mie = false;
  bool enable_workfile = false;
  std::string pdf_printer_name;
  std::string current_policy_claim;
  int16_t pdf_driver_code = 0;

  ems::EmsState ems;
  media::MediaState media;
  transfer::TransferState transfer;
};

}  // namespace brisken
