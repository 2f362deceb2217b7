// The browser door inside Brisken.exe, so that pages in modern browsers reach the same IO as COM
// clients. It keeps the Linux hosts' settings (section "Bridge" of "ZamtLocal.ini": the port and
// the allowed origins), asks the user about pages from other origins, and serves every page on the
// UI thread.
#pragma once

#include <memory>

#include "bridge/bridge.h"

namespace brisken::windows {

// Listening and started, or nullptr when the port cannot be had (the reason is written to
// stderr); COM clients are served either way. prompt asks about origins not on the allow-list and
// must outlive the bridge. Destroy it on the UI thread, after its loop.
std::unique_ptr<bridge::Bridge> OpenBridge(ProcessState& state, bridge::UiThread& ui,
                                           bridge::OriginPrompt* prompt);

}  // namespace brisken::windows
