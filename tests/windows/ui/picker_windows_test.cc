// The estimate picker, its confirmation and the photo picker as Win32 windows: opened through IO's
// members as a page opens them, driven by messages to their named controls, and checked against
// their models and against what IO answers afterwards.
#include "platform/win32/windows_api.h"  // first: see there

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/automation/io.h"
#include "core/automation/window_requests.h"
#include "core/window_names.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/core/media/jpeg_maker.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/ui/window_fit.h"
#include "tests/windows/ui/window_picture.h"
#include "windows/ui/estimate_picker_window.h"
#include "windows/ui/photo_picker_window.h"
#include "windows/ui/picker_ids.h"
#include "windows/ui/window_scale.h"

namespace brisken::windows {
namespace {

using automation::IO;
using testing::EmsSetWriter;
using testing::EmsTable;
using testing::SavePicture;

void PumpMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Runs the message loop until done() holds; false after a generous while, so that a window that
// never gets there fails the test instead of hanging it.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 4000; ++i) {
    PumpMessages();
    if (done()) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return done();
}

// The models pump the real message queue, as the program's environment does.
class PumpingEnv : public testing::FakeEnv {
 public:
  using FakeEnv::FakeEnv;
  void ProcessPendingEvents() override {
    FakeEnv::ProcessPendingEvents();
    PumpMessages();
  }
};

// Message boxes answered from a script; the picker windows real.
class PickerPort : public testing::ScriptedUi {
 public:
  ProcessState* state = nullptr;
  EstimatePickerWindow* estimates = nullptr;
  PhotoPickerWindow* photos = nullptr;
  std::string next_folder;  // what the folder picker answers

  void OpenWindow(const std::string& name) override {
    ScriptedUi::OpenWindow(name);
    if (name == kEstimatePicker && estimates == nullptr) {
      estimates = EstimatePickerWindow::Open(automation::EstimatePickerDepsOf(*state),
                                             automation::EstimatePickRequestOf(*state));
      if (estimates != nullptr) ::ShowWindow(estimates->hwnd(), SW_SHOW);
    } else if (name == kImagePicker && photos == nullptr) {
      photos = PhotoPickerWindow::Open(automation::PhotoPickerDepsOf(*state),
                                       automation::PhotoPickRequestOf(*state),
                                       [this](HWND, const std::string&) { return next_folder; });
      if (photos != nullptr) ::ShowWindow(photos->hwnd(), SW_SHOW);
    }
  }
  void CloseWindow(const std::string& name) override {
    ScriptedUi::CloseWindow(name);
    if (name == kEstimatePicker && estimates != nullptr) {
      std::exchange(estimates, nullptr)->DestroyLater();
    } else if (name == kImagePicker && photos != nullptr) {
      std::exchange(photos, nullptr)->DestroyLater();
    }
  }
};

class PickerWindowsTest : public ::testing::Test {
 protected:
  PickerWindowsTest() {
    // As the program's manifest asks: sharp at 200 %.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    port_.state = &state_;
    std::filesystem::create_directories(dir_.Sub("session"));
    state_.session_folder = dir_.Sub("session");
  }

  void Configure(const std::string& key, const std::string& value) {
    state_.settings.SetValue(key, value);
    state_.settings.SaveSettings();
  }

  void Click(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

  testing::TempDir dir_;
  PumpingEnv env_{dir_.path()};
  PickerPort port_;
  ProcessState state_{&env_, &port_, dir_.Sub("windows/ZamtLocal.ini")};
  IO io_{state_};
};

// ---- the estimate picker ----

std::wstring CellText(HWND list, int item, int column) {
  wchar_t text[256] = L"";
  LVITEMW lv{};
  lv.iSubItem = column;
  lv.pszText = text;
  lv.cchTextMax = 256;
  ::SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lv));
  return text;
}

int LoadedRows(const ems::EstimatePicker& picker) {
  const auto& rows = picker.candidates();
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [](const auto& c) { return c.details_loaded; }));
}

class EstimatePickerWindowTest : public PickerWindowsTest {
 protected:
  // Three estimates, the newest ("C-3") first in the list.
  void WriteEstimates() {
    const char* claims[] = {"C-1", "C-2", "C-3"};
    for (int i = 0; i < 3; ++i) {
      EmsSetWriter(dir_.Sub("ems"), "E" + std::to_string(i + 1))
          .Set(EmsTable::kAdmin1, "CLM_NO", claims[i])
          .Set(EmsTable::kAdmin1, "INS_CO_NM", "ACME INSURANCE")
          .Set(EmsTable::kVehicle, "V_VIN", "VIN" + std::to_string(i + 1))
          .Write(1700000000 + i * 60);
    }
    Configure("EMSExportPath1", dir_.Sub("ems"));
  }

  EstimatePickerWindow* OpenedPicker() {
    EstimatePickerWindow* w = port_.estimates;
    if (w == nullptr) return nullptr;
    EXPECT_TRUE(PumpUntil([w] { return w->picker().RowCount() > 0; }));
    return w;
  }

  HWND List(EstimatePickerWindow* w) { return ::GetDlgItem(w->hwnd(), IDC_grdQuotes); }

  void PressSpaceOn(EstimatePickerWindow* w, int item) {
    HWND list = List(w);
    ::SetFocus(list);
    LVITEMW state{};
    state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    state.state = LVIS_FOCUSED | LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
  }

  // A click on the check box of a row, where the list itself says the box is.
  void ClickCheckBox(EstimatePickerWindow* w, int item) {
    HWND list = List(w);
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    ::SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds));
    const int y = (bounds.top + bounds.bottom) / 2;
    for (int x = bounds.left; x < bounds.left + 60; ++x) {
      LVHITTESTINFO hit{};
      hit.pt = {x, y};
      ::SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.iItem == item && (hit.flags & LVHT_ONITEMSTATEICON) != 0) {
        ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        PumpMessages();
        return;
      }
    }
    ADD_FAILURE() << "no check box in row " << item;
  }
};

TEST_F(EstimatePickerWindowTest, ChecksByKeyAndMouseAndAttachesTheCheckedRow) {
  WriteEstimates();
  EXPECT_FALSE(io_.SelectEstimate());
  EstimatePickerWindow* w = OpenedPicker();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(io_.GetFormStatus("ESTIMATEPICKER"), "LOADED");
  HWND list = List(w);
  wchar_t caption[64];
  ::GetWindowTextW(w->hwnd(), caption, 64);
  EXPECT_STREQ(caption, L"EMS Estimates");
  ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  // Column 4 is the claim number, column 3 the company; the newest estimate comes first.
  EXPECT_EQ(CellText(list, 0, 4), L"C-3");
  EXPECT_EQ(CellText(list, 2, 4), L"C-1");
  EXPECT_EQ(CellText(list, 0, 3), L"ACME INSURANCE");
  testing::ExpectFitsScreen(w->hwnd());

  // Nothing checked: the picker says so and stays open.
  Click(w->hwnd(), IDC_cmdAttach);
  ASSERT_EQ(port_.boxes.size(), 1u);
  EXPECT_EQ(port_.boxes[0].text, "You must select an estimate.");
  EXPECT_EQ(port_.estimates, w);

  PressSpaceOn(w, 1);
  EXPECT_EQ(w->picker().FindSelectedRow(), 2);
  PressSpaceOn(w, 1);  // again: no row is checked
  EXPECT_EQ(w->picker().FindSelectedRow(), -1);
  ClickCheckBox(w, 1);
  ClickCheckBox(w, 2);  // checks row 3 and unchecks row 2
  EXPECT_EQ(w->picker().FindSelectedRow(), 3);
  SavePicture(w->hwnd(), "estimate-picker");
  EXPECT_FALSE(w->picker().IsSelected(2));

  HWND hwnd = w->hwnd();
  Click(hwnd, IDC_cmdAttach);
  EXPECT_EQ(port_.boxes.back().text, "Estimate was attached!");
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(io_.GetFormStatus("ESTIMATEPICKER"), "UNLOADED");
  ASSERT_EQ(state_.lists.Count(ListKind::kEstimates), 1);
  EXPECT_EQ(state_.lists.Estimate(1).claim_number, "C-1");
}

TEST_F(EstimatePickerWindowTest, SelectModeRenamesTheButtonAndEscapeCancels) {
  WriteEstimates();
  state_.current_policy_claim = "SELECT";
  io_.SelectEstimate();
  EstimatePickerWindow* w = OpenedPicker();
  ASSERT_NE(w, nullptr);
  wchar_t text[64];
  ::GetDlgItemTextW(w->hwnd(), IDC_cmdAttach, text, 64);
  EXPECT_STREQ(text, L"Select Estimate");
  HWND hwnd = w->hwnd();
  ::SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(io_.GetFormStatus("ESTIMATEPICKER"), "UNLOADED");
  EXPECT_EQ(state_.lists.Count(ListKind::kEstimates), 0);
}

HWND FindConfirmation() { return ::FindWindowW(nullptr, L"Attach This Estimate?"); }

// The confirmation is modal: the test acts on it from a timer that its own message loop runs.
std::function<bool()> step;  // true when done
void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (step && step()) {
    ::KillTimer(nullptr, id);
    step = nullptr;
  }
}
void EveryFewMs(std::function<bool()> work) {
  step = std::move(work);
  ::SetTimer(nullptr, 0, 10, StepTimer);
}

TEST_F(EstimatePickerWindowTest, TheConfirmationShowsTheFoundEstimateAndOkAttachesIt) {
  WriteEstimates();
  io_.AutoSelectEstimate(automation::Variant::Text("C-2"), automation::Variant::Text("VIN2"));
  EstimatePickerWindow* w = OpenedPicker();
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->hwnd();
  std::wstring claim, company;
  HWND seen = nullptr;
  EveryFewMs([&] {
    HWND confirmation = FindConfirmation();
    if (confirmation == nullptr || !::IsWindowVisible(confirmation)) return false;
    seen = w->confirmation();
    testing::ExpectFitsScreen(confirmation);
    SavePicture(confirmation, "attach-this-estimate");
    wchar_t text[128];
    ::GetDlgItemTextW(confirmation, IDC_lblClaimNumber, text, 128);
    claim = text;
    ::GetDlgItemTextW(confirmation, IDC_lblInsCo, text, 128);
    company = text;
    ::SendMessageW(::GetDlgItem(confirmation, IDC_cmdOK), BM_CLICK, 0, 0);
    return true;
  });
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(claim, L"C-2");
  EXPECT_EQ(company, L"ACME INSURANCE");
  ASSERT_EQ(state_.lists.Count(ListKind::kEstimates), 1);
  EXPECT_EQ(state_.lists.Estimate(1).claim_number, "C-2");
}

TEST_F(EstimatePickerWindowTest, CancelingTheConfirmationKeepsThePickerOpen) {
  WriteEstimates();
  io_.AutoSelectEstimate(automation::Variant::Text("C-2"), automation::Variant::Text("VIN2"));
  EstimatePickerWindow* w = OpenedPicker();
  ASSERT_NE(w, nullptr);
  bool answered = false;
  EveryFewMs([&] {
    HWND confirmation = FindConfirmation();
    if (confirmation == nullptr) return false;
    ::SendMessageW(::GetDlgItem(confirmation, IDC_cmdCancel), BM_CLICK, 0, 0);
    return answered = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return answered && w->confirmation() == nullptr; }));
  EXPECT_EQ(io_.GetFormStatus("ESTIMATEPICKER"), "LOADED");
  EXPECT_EQ(state_.lists.Count(ListKind::kEstimates), 0);
  EXPECT_TRUE(::IsWindowEnabled(w->hwnd()));
}

// A page call arrives while the confirmation is up: CleanUp closes the picker by name, and the
// confirmation with it; the answer that never came attaches nothing.
TEST_F(EstimatePickerWindowTest, CleanUpDuringTheConfirmationClosesBoth) {
  WriteEstimates();
  io_.AutoSelectEstimate(automation::Variant::Text("C-2"), automation::Variant::Text("VIN2"));
  EstimatePickerWindow* w = OpenedPicker();
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->hwnd();
  bool cleaned = false;
  EveryFewMs([&] {
    if (FindConfirmation() == nullptr) return false;
    return cleaned = io_.CleanUp();
  });
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  EXPECT_TRUE(cleaned);
  EXPECT_EQ(FindConfirmation(), nullptr);
  EXPECT_EQ(io_.GetFormStatus("ESTIMATEPICKER"), "UNLOADED");
  EXPECT_EQ(state_.lists.Count(ListKind::kEstimates), 0);
}

// 5,000 estimate sets: listing opens only the envelopes of the newest 120, and a row's other
// tables are read when the list paints the row.
TEST_F(EstimatePickerWindowTest, ManySetsOpenAndScrollReadingOnlyThePaintedRows) {
  constexpr int kMaxShown = 120;
  constexpr int kSets = 5000;
  // The sets past the newest 120 are never opened: their envelopes are enough to be listed. The
  // newest have every table, with a later time than the rest.
  const std::string envelope =
      testing::ReadFileBytes(EmsSetWriter(dir_.Sub("template"), "T").Write());
  for (int i = kMaxShown; i < kSets; ++i) {
    dir_.WriteFile("ems/OLD" + std::to_string(i) + ".env", envelope);
  }
  for (int i = 0; i < kMaxShown; ++i) {
    EmsSetWriter(dir_.Sub("ems"), "NEW" + std::to_string(i))
        .omit(EmsTable::kAdmin2)
        .omit(EmsTable::kTaxTier)
        .omit(EmsTable::kDetail)
        .Write(2000000000 + i);
  }
  Configure("EMSExportPath1", dir_.Sub("ems"));
  io_.SelectEstimate();
  EstimatePickerWindow* w = OpenedPicker();
  ASSERT_NE(w, nullptr);
  HWND list = List(w);
  ::UpdateWindow(list);
  ASSERT_EQ(w->picker().RowCount(), kMaxShown);
  const int visible = static_cast<int>(::SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_GT(LoadedRows(w->picker()), 0);
  EXPECT_LE(LoadedRows(w->picker()), visible + 1);

  ::SendMessageW(list, WM_KEYDOWN, VK_END, 0);  // the last row, by keyboard
  ::SendMessageW(list, WM_KEYUP, VK_END, 0);
  ::UpdateWindow(list);
  PumpMessages();
  EXPECT_TRUE(w->picker().candidates().back().details_loaded);
  EXPECT_FALSE(w->picker().candidates()[60].details_loaded);
  EXPECT_LE(LoadedRows(w->picker()), 2 * (visible + 1));
}

// ---- the photo picker ----

class PhotoPickerWindowTest : public PickerWindowsTest {
 protected:
  void WritePhotos(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
      testing::JpegPlan plan;
      plan.width = i % 2 == 0 ? 640 : 300;
      plan.height = i % 2 == 0 ? 480 : 400;
      const std::string name = folder + "/p" + std::to_string(i) + ".jpg";
      std::filesystem::create_directories(folder);
      testing::MakeJpeg(name, plan);
    }
  }

  PhotoPickerWindow* Painted() {
    PhotoPickerWindow* w = port_.photos;
    if (w == nullptr) return nullptr;
    EXPECT_TRUE(PumpUntil([w] { return w->model().ready() && w->PagePainted(); }));
    return w;
  }

  std::wstring Status(PhotoPickerWindow* w) {
    wchar_t text[128] = L"";
    ::GetDlgItemTextW(w->hwnd(), IDC_lblStatus, text, 128);
    return text;
  }

  bool BorderShown(PhotoPickerWindow* w, int slot) {
    return ::IsWindowVisible(::GetDlgItem(w->hwnd(), IDC_RedBorder0 + slot)) != FALSE;
  }
};

TEST_F(PhotoPickerWindowTest, ThumbnailsComeFromWorkerThreadsAndClicksPagingAndSortDriveTheModel) {
  WritePhotos(dir_.Sub("photos"), 10);
  // A damaged photo is shown with the reason in its cell; the others are unharmed.
  dir_.WriteFile("photos/broken.jpg", std::string(600, 'x'));
  Configure("ImageDirectory", dir_.Sub("photos"));
  EXPECT_EQ(io_.SelectPhotos(), "");
  PhotoPickerWindow* w = Painted();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(io_.GetFormStatus("IMAGEPICKER"), "LOADED");
  EXPECT_EQ(Status(w), L"Displaying: 1-8 of 11 images");

  int pictures = 0;
  int failures = 0;
  for (const media::PhotoSlot& slot : w->model().page_slots()) {
    const ThumbnailCache::Picture* picture = w->thumbnails().Find(slot.path);
    ASSERT_NE(picture, nullptr) << slot.path;
    EXPECT_NE(picture->decoded_by, ::GetCurrentThreadId());
    if (picture->handle() != nullptr) ++pictures;
    if (!picture->error.empty() || !slot.error.empty()) ++failures;
  }
  EXPECT_EQ(pictures + failures, 8);

  // The first photo that reads (the damaged one would not attach).
  int slot = 0;
  while (!w->model().page_slots()[slot].error.empty()) ++slot;
  // Its cell takes the size the model fitted the picture to, at the window's scale, and the
  // window stays inside the screen's work area.
  const media::PhotoSlot& shown = w->model().page_slots()[slot];
  RECT cell;
  ::GetClientRect(::GetDlgItem(w->hwnd(), IDC_img0 + slot), &cell);
  EXPECT_EQ(cell.right, ::MulDiv(shown.width, w->cell_width(), media::PhotoPicker::kCellWidth));
  EXPECT_EQ(cell.bottom, ::MulDiv(shown.height, w->cell_height(), media::PhotoPicker::kCellHeight));
  testing::ExpectFitsScreen(w->hwnd());

  Click(w->hwnd(), IDC_img0 + slot);
  const int chosen = w->model().page_slots()[slot].entry;
  EXPECT_TRUE(w->model().entries()[chosen - 1].selected);
  EXPECT_TRUE(BorderShown(w, slot));
  EXPECT_FALSE(BorderShown(w, slot + 1));
  SavePicture(w->hwnd(), "photo-picker");

  HWND bar = ::GetDlgItem(w->hwnd(), IDC_VScroll1);
  ::SendMessageW(w->hwnd(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(Status(w), L"Displaying: 5-11 of 11 images");
  EXPECT_EQ(w->model().scroll_value(), 2);
  for (int i = 0; i < media::PhotoPicker::kSlotCount; ++i) {
    EXPECT_EQ(BorderShown(w, i), w->model().page_slots()[i].entry == chosen) << i;
  }

  // Sorting by name keeps the choice and goes back to the first row.
  Click(w->hwnd(), IDC_Option1_1);
  EXPECT_EQ(w->model().sort_mode(), media::PhotoPicker::kByName);
  EXPECT_EQ(Status(w), L"Displaying: 1-8 of 11 images");
  EXPECT_TRUE(w->model().entries()[chosen - 1].selected);
  EXPECT_TRUE(PumpUntil([w] { return w->PagePainted(); }));

  HWND hwnd = w->hwnd();
  Click(hwnd, IDC_Command1);
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(io_.GetFormStatus("IMAGEPICKER"), "UNLOADED");
  EXPECT_TRUE(port_.boxes.empty());
  EXPECT_EQ(state_.lists.Count(ListKind::kPhotos), 1);
}

// Moved to a screen of another scale while open: the cells are measured for the new DPI, the
// photos on show are placed in them and decoded again at their size, and the window still fits.
TEST_F(PhotoPickerWindowTest, ADpiChangeMeasuresTheCellsAgain) {
  WritePhotos(dir_.Sub("photos"), 5);
  Configure("ImageDirectory", dir_.Sub("photos"));
  io_.SelectPhotos();
  PhotoPickerWindow* w = Painted();
  ASSERT_NE(w, nullptr);
  const int dpi = DpiOf(w->hwnd());
  ASSERT_EQ(w->cell_width(), ::MulDiv(media::PhotoPicker::kCellWidth, dpi, 96));
  // p0.jpg is 640 x 480: its thumbnail fills the cell's width.
  const media::PhotoSlot* landscape = nullptr;
  int slot = 0;
  for (; slot < media::PhotoPicker::kSlotCount; ++slot) {
    if (w->model().page_slots()[slot].path.ends_with("p0.jpg")) {
      landscape = &w->model().page_slots()[slot];
      break;
    }
  }
  ASSERT_NE(landscape, nullptr);

  for (const int new_dpi : {2 * dpi, dpi}) {
    SCOPED_TRACE(new_dpi);
    RECT r;
    ::GetWindowRect(w->hwnd(), &r);
    RECT suggested{r.left, r.top, r.left + ::MulDiv(r.right - r.left, new_dpi, dpi),
                   r.top + ::MulDiv(r.bottom - r.top, new_dpi, dpi)};
    ::SendMessageW(w->hwnd(), WM_DPICHANGED, MAKEWPARAM(new_dpi, new_dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(w->cell_width(), ::MulDiv(media::PhotoPicker::kCellWidth, new_dpi, 96));
    EXPECT_EQ(w->cell_height(), ::MulDiv(media::PhotoPicker::kCellHeight, new_dpi, 96));
    RECT cell;
    ::GetClientRect(::GetDlgItem(w->hwnd(), IDC_img0 + slot), &cell);
    EXPECT_EQ(cell.right, w->cell_width());
    testing::ExpectFitsScreen(w->hwnd());
    ASSERT_TRUE(PumpUntil([&] {
      const ThumbnailCache::Picture* picture = w->thumbnails().Find(landscape->path);
      return picture != nullptr && w->PagePainted();
    }));
    EXPECT_EQ(w->thumbnails().Find(landscape->path)->width, w->cell_width());
  }
}

TEST_F(PhotoPickerWindowTest, VinModeHidesTheFolderButtonAndOffersEveryPhoto) {
  WritePhotos(dir_.Sub("photos/Claim ABC123"), 3);
  Configure("ImageDirectory", dir_.Sub("photos"));
  port_.QueueAnswer(platform::MsgAnswer::kYes);
  io_.SelectPhotoByVIN(" abc123 ");
  PhotoPickerWindow* w = port_.photos;
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->hwnd();
  ASSERT_TRUE(PumpUntil([&] { return w->model().ready(); }));
  wchar_t caption[128];
  ::GetWindowTextW(hwnd, caption, 128);
  EXPECT_STREQ(caption, L"Digital Photos by VIN (ABC123)");
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_cmdChange)));
  // The prompt comes from the half-second timer; Yes attaches all three and closes.
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  ASSERT_FALSE(port_.boxes.empty());
  EXPECT_EQ(port_.boxes[0].title, "Attach Photos");
  EXPECT_EQ(state_.lists.Count(ListKind::kPhotos), 3);
}

TEST_F(PhotoPickerWindowTest, TheCloseBoxAttachesNothingAndANewFolderIsListed) {
  WritePhotos(dir_.Sub("photos"), 2);
  WritePhotos(dir_.Sub("other"), 5);
  Configure("ImageDirectory", dir_.Sub("photos"));
  io_.SelectPhotos();
  PhotoPickerWindow* w = Painted();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Status(w), L"Displaying: 1-2 of 2 images");
  port_.next_folder = dir_.Sub("other");
  Click(w->hwnd(), IDC_cmdChange);
  EXPECT_EQ(Status(w), L"Displaying: 1-5 of 5 images");
  EXPECT_EQ(state_.settings.record().image_directory, dir_.Sub("other"));

  HWND hwnd = w->hwnd();
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(io_.GetFormStatus("IMAGEPICKER"), "UNLOADED");
  EXPECT_EQ(state_.lists.Count(ListKind::kPhotos), 0);
}

}  // namespace
}  // namespace brisken::windows
