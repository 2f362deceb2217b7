// The transfer window over real uploads to the reference server: what it shows while the upload
// runs, Cancel and the close box during a post the server stalls, and its closing at the end.
#include "platform/win32/windows_api.h"  // first: see there

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string_view>

#include "core/automation/io.h"
#include "core/automation/window_requests.h"
#include "core/media/file_attach.h"
#include "core/transfer/off_thread_poster.h"
#include "core/transfer/transfer_engine.h"
#include "core/window_names.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "tests/windows/ui/window_fit.h"
#include "tests/windows/ui/window_picture.h"
#include "windows/ui/control_ids.h"

namespace brisken::testing {
namespace {

using automation::Variant;
using transfer::TransferEngine;

constexpr char kSecondStep[] = "Uploading Step 2 of 3";

class Probe : public ModelObserver {
 public:
  std::function<void(std::string_view)> on_change;
  int close_refusals = 0;
  void ValueChanged(std::string_view name) override {
    if (name == TransferEngine::kCloseRefusedValue) ++close_refusals;
    if (on_change) on_change(name);
  }
};

class TransferWindowTest : public ::testing::Test {
 protected:
  // Attaches one file of 200 kB (several chunks) and starts the upload of the seeded assignment
  // "{A}" as a page would; the window is then open and not yet activated.
  void StartUpload() {
    const char* server = std::getenv("BRISKEN_DATAUP_SERVER");
    ASSERT_NE(server, nullptr);
    automation::IO& io = sandbox_.io();
    const std::string file =
        sandbox_.dir().WriteFile("estimate notes.txt", std::string(200000, 'n'));
    ASSERT_TRUE(media::AttachFileByName(automation::MediaDepsOf(sandbox_.state()), file, 200000));
    io.on_io_status = [this](const std::string& status, const std::string& message) {
      events_.push_back(status + "/" + message);
    };
    ASSERT_TRUE(io.MoveFilesToServer(Variant::Text("{A}"), Variant::Text("{W}"), Variant::Text("7"),
                                     Variant::Text(server)));
    window_ = sandbox_.windows().Window(kTransferWindow);
    ASSERT_NE(window_, nullptr);
    engine_ = sandbox_.state().transfer.window;
    ASSERT_NE(engine_, nullptr);
    engine_->notifier().AddObserver(&probe_);
  }
  // A failed step asks whether to resume: the test says no, and shows what failed.
  void SetUp() override {
    WhenShown("Failure occurred uploading data", [this](HWND box) {
      for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        failure_ += TextOf(child) + "\n";
      Click(box, IDNO);
    });
  }
  void TearDown() override {
    if (engine_) engine_->notifier().RemoveObserver(&probe_);
  }
  bool WaitForTheEnd() {
    return PumpUntil([this] { return !sandbox_.windows().IsWindowLoaded(kTransferWindow); });
  }

  UiSandbox sandbox_;
  HWND window_ = nullptr;
  std::shared_ptr<transfer::TransferEngine> engine_;
  Probe probe_;
  std::vector<std::string> events_;
  std::string failure_;
};

TEST_F(TransferWindowTest, AnUploadShowsItsProgressEndsCompleteAndClosesTheWindow) {
  StartUpload();
  EXPECT_EQ(TextOf(window_), "Database I/O");
  EXPECT_FALSE(Visible(window_, IDC_cmdCancel));

  // The bar follows the engine's extent.
  bool mid_bar_checked = false, full_bar_checked = false;
  std::string title, claim, policy, company;
  probe_.on_change = [&](std::string_view name) {
    if (name != TransferEngine::kPercentValue || !Visible(window_, IDC_picStatus)) return;
    const int extent = engine_->bar_extent();
    const LRESULT shown = ::SendDlgItemMessageA(window_, IDC_picStatus, PBM_GETPOS, 0, 0);
    if (!mid_bar_checked && extent > 10 && extent < 90) {
      mid_bar_checked = true;
      EXPECT_EQ(shown, extent);
      title = TextOf(window_);
      claim = ControlText(window_, IDC_lblClaimNumber);
      policy = ControlText(window_, IDC_lblPolicyNumber);
      company = ControlText(window_, IDC_lblInsCo);
      EXPECT_TRUE(Visible(window_, IDC_cmdCancel));
      EXPECT_TRUE(Visible(window_, IDC_lblClaimNumber));
      ExpectFitsScreen(window_);
      SavePicture(window_, "transfer");
    }
    if (extent == 100) {
      full_bar_checked = true;
      EXPECT_EQ(shown, 100);
    }
  };
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_EQ(failure_, "");
  EXPECT_TRUE(mid_bar_checked);
  EXPECT_TRUE(full_bar_checked);
  EXPECT_EQ(title, "Save Collected Information");
  EXPECT_EQ(claim, "Claim #: CLM-7");
  EXPECT_EQ(policy, "Policy #: POL-9");
  EXPECT_EQ(company, "Insurance Co: Acme Mutual");
  EXPECT_EQ(events_,
            (std::vector<std::string>{"BUSY/Save Collected Information", "COMPLETE/No Errors"}));
}

// The server stalls the file's first post (the fault the run's server was started with).
TEST_F(TransferWindowTest, StalledPostKeepsTheWindowAnsweringAndCancelIsAskedAfterTheStep) {
  StartUpload();
  auto* poster =
      dynamic_cast<transfer::OffThreadPosterFactory*>(sandbox_.state().transfer.poster_factory);
  ASSERT_NE(poster, nullptr);

  // While the post is in flight: timers fire, a repaint is done, Escape asks for Cancel at once,
  // and the close box is refused.
  int ticks_in_flight = 0;
  bool acted = false, repainted = false, cancel_label_at_once = false;
  bool cancel_label_hidden_before = false;
  auto in_flight = [&] {
    return poster->post_in_flight() && sandbox_.windows().IsWindowLoaded(kTransferWindow) &&
           engine_->message() == kSecondStep;
  };
  std::string question_title, question;
  WhenShown("Cancel Upload", [&](HWND box) {
    question_title = TextOf(box);
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (TextOf(child) == "Are you sure?") question = TextOf(child);
    Click(box, IDYES);
  });
  Ticker ticker([&] {
    if (!in_flight()) return;
    ++ticks_in_flight;
    if (!acted) {
      acted = true;
      cancel_label_hidden_before = !Visible(window_, IDC_lblCancel);
      ::InvalidateRect(window_, nullptr, TRUE);
      SavePicture(window_, "transfer-stalled");
      HWND cancel = ::GetDlgItem(window_, IDC_cmdCancel);
      ::SetFocus(cancel);
      PressKey(cancel, VK_ESCAPE);  // Escape is Cancel while Cancel shows
      ::PostMessageA(window_, WM_CLOSE, 0, 0);
    } else if (!repainted) {
      RECT dirty;
      repainted = !::GetUpdateRect(window_, &dirty, FALSE);
      cancel_label_at_once = Visible(window_, IDC_lblCancel);
    }
  });
  ASSERT_TRUE(WaitForTheEnd());

  EXPECT_TRUE(acted);
  EXPECT_GE(ticks_in_flight, 2);
  EXPECT_TRUE(repainted);
  EXPECT_TRUE(cancel_label_hidden_before);
  EXPECT_TRUE(cancel_label_at_once);
  EXPECT_EQ(probe_.close_refusals, 1);
  EXPECT_EQ(question_title, "Cancel Upload");
  EXPECT_EQ(question, "Are you sure?");
  EXPECT_EQ(events_,
            (std::vector<std::string>{"BUSY/Save Collected Information", "ERROR/Error Occurred"}));
}

}  // namespace
}  // namespace brisken::testing
