/*
 * Shows a page of photos as two rows of four owner-drawn cells over red borders, and passes
 * clicks, keys and scrolling to the PhotoPicker model. Open posts the load; the model then reports
 * changes through EndReset, RowsChanged and ValueChanged, which update the controls. Thumbnails
 * are decoded by workers, return as a posted message and repaint the cells showing that path. Cell
 * sizes must be measured before the thumbnail cache is made. A call that can run messages may
 * close the window, hence the closing() checks after several of them.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/photo_picker_window.h"

#include <commctrl.h>

#include <algorithm>

#include "core/window_names.h"
#include "windows/ui/picker_ids.h"
#include "windows/ui/wide_text.h"
#include "windows/ui/window_scale.h"
#include "windows/ui/work_area.h"

namespace brisken::windows {
namespace {

using media::PhotoPicker;

// Posted once the window is on screen: the listing runs from the message loop.
constexpr UINT kLoadModel = WM_APP + 1;
// A worker's thumbnail (LPARAM) for the cache.
constexpr UINT kThumbnailReady = WM_APP + 2;
// From a cell: the arrow keys' step (LPARAM) from the cell's slot (WPARAM).
constexpr UINT kMoveFocus = WM_APP + 3;
// Delay between the end of the load and the model's one-shot action, when it has one pending.
constexpr UINT kOneShotMs = 500;
// The Up and Down steps and the cells' places both follow from this; the layout assumes two rows.
constexpr int kColumns = 4;

// Cells and borders need consecutive ids, as slots are turned into ids and back by adding and
// subtracting.
int ImgId(int slot) { return IDC_img0 + slot; }
int BorderId(int slot) { return IDC_RedBorder0 + slot; }

// Height of one line of the dialog's font, and a width, in the dialog's own units.
int DialogY(HWND dialog, int units) {
  RECT r{0, 0, 0, units};
  ::MapDialogRect(dialog, &r);
  return r.bottom;
}
int DialogX(HWND dialog, int units) {
  RECT r{0, 0, units, 0};
  ::MapDialogRect(dialog, &r);
  return r.right;
}

void Place(HWND dialog, int id, int x, int y, int width, int height) {
  ::SetWindowPos(::GetDlgItem(dialog, id), nullptr, x, y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The scroll bar's width at dpi; the system measures it at its own DPI.
int ScrollBarWidth(int dpi) {
  // A bar of 17 pixels measured at 96 DPI becomes 17 * 192 / 96 = 34 on a window at 192 DPI.
  HDC screen = ::GetDC(nullptr);
  const int system_dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return ::MulDiv(::GetSystemMetrics(SM_CXVSCROLL), dpi, system_dpi);
}

// A cell takes the arrows for itself and hands them to its window, which moves the focus
// between the cells.
LRESULT CALLBACK CellProc(HWND cell, UINT message, WPARAM w, LPARAM l, UINT_PTR slot, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE:
      // Without this flag the dialog manager would use the arrows to move between controls itself.
      // The default codes are kept so that the cell still counts as a button.
      return ::DefSubclassProc(cell, message, w, l) | DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const int step = w == VK_LEFT    ? -1
                       : w == VK_RIGHT ? 1
                       : w == VK_UP    ? -kColumns
                       : w == VK_DOWN  ? kColumns
                                       : 0;
      // Other keys, Space among them, go on to the button's own handling.
      if (step == 0) break;
      ::SendMessageW(::GetParent(cell), kMoveFocus, slot, step);
      return 0;
    }
    // A subclass has to be removed before its window is gone; the message then still goes down the
    // chain.
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(cell, CellProc, slot);
      break;
  }
  return ::DefSubclassProc(cell, message, w, l);
}

}  // namespace

// Members are initialised in the order they are declared, so ui_ has to stay ahead of model_,
// which takes deps by move.
PhotoPickerWindow::PhotoPickerWindow(media::PhotoPickerDeps deps, media::PhotoPickRequest request,
                                     FolderChooser choose_folder, int decode_threads)
    : ui_(deps.ui),
      model_(std::move(deps), std::move(request)),
      choose_folder_(std::move(choose_folder)),
      decode_threads_(decode_threads) {}

PhotoPickerWindow::~PhotoPickerWindow() { model_.notifier().RemoveObserver(this); }

PhotoPickerWindow* PhotoPickerWindow::Open(media::PhotoPickerDeps deps,
                                           media::PhotoPickRequest request,
                                           FolderChooser choose_folder, int decode_threads) {
  auto* window = new PhotoPickerWindow(std::move(deps), std::move(request),
                                       std::move(choose_folder), decode_threads);
  HWND hwnd = window->CreateModeless(IDD_frmImagePicker, nullptr);
  if (hwnd == nullptr) return nullptr;
  ::PostMessageW(hwnd, kLoadModel, 0, 0);
  return window;
}

void PhotoPickerWindow::OnInit() {
  // The order matters: the layout uses dpi_, and the cache is made for the cell size that Measure
  // works out.
  dpi_ = DpiOf(hwnd());
  Measure();
  thumbnails_ = MakeThumbnails();

  tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               hwnd(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    // The tool is the cell window itself, and its text is asked for when the tip is about to show.
    // Scrolling therefore needs no update here, although the photo behind a cell changes.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(hwnd(), ImgId(i)));
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SetWindowSubclass(::GetDlgItem(hwnd(), ImgId(i)), CellProc, UINT_PTR(i), 0);
  }
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Px(400));

  ::CheckRadioButton(hwnd(), IDC_Option1_0, IDC_Option1_1, IDC_Option1_0);
  // Observing starts once the controls are set up; the calls below then show the state the model
  // already has.
  model_.notifier().AddObserver(this);
  ShowValues();
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) ShowSlot(i);
  ::SetFocus(::GetDlgItem(hwnd(), IDC_Command1));
}

// The old cache is stopped before its replacement is made, and the cells are placed again because
// Measure moves only their computed corners.
void PhotoPickerWindow::OnDpiChanged(int dpi) {
  dpi_ = dpi;
  Measure();
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Px(400));
  // Thumbnails decoded for the old cells would be blurred or wasted: they are decoded afresh.
  thumbnails_->Stop();
  thumbnails_ = MakeThumbnails();
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) ShowSlot(i);
  // The new cache holds no pictures yet, so the current paths are requested again.
  AskForThumbnails();
}

// The callback holds a bare pointer to this window, so the cache must be stopped before the window
// goes, as WM_DESTROY does.
std::unique_ptr<ThumbnailCache> PhotoPickerWindow::MakeThumbnails() {
  // Decoded for the screen's pixels, so that the thumbnails stay sharp at 200 %.
  return std::make_unique<ThumbnailCache>(
      hwnd(), kThumbnailReady, cell_width_, cell_height_,
      [this](const std::string& path) { OnThumbnailReady(path); }, decode_threads_);
}

// Lays the window out at full size first, because what surrounds the grid can be measured only
// then, and a second time if the cells had to shrink.
void PhotoPickerWindow::Measure() {
  cell_width_ = Px(PhotoPicker::kCellWidth);
  cell_height_ = Px(PhotoPicker::kCellHeight);
  frame_ = Px(3);
  Layout();
  // On a screen too small for the grid at this scale, the cells shrink until the window fits.
  RECT window;
  ::GetWindowRect(hwnd(), &window);
  const RECT area = ui::WorkAreaOf(hwnd());
  const int grid_width = kColumns * cell_width_;
  const int grid_height = 2 * cell_height_;
  // The part of the window outside the cells keeps its size; the cells must fit in what remains.
  // With cells 200 wide the four take 800; in a window of 900 on a work area of 700 that leaves
  // (700 - 100) / 800 = 0.75, so a cell becomes 150 wide.
  const double room_x =
      static_cast<double>((area.right - area.left) - (window.right - window.left - grid_width)) /
      grid_width;
  const double room_y =
      static_cast<double>((area.bottom - area.top) - (window.bottom - window.top - grid_height)) /
      grid_height;
  // The tighter direction decides, and 1.0 keeps the cells from growing on a large screen.
  const double shrink = std::min({1.0, room_x, room_y});
  if (shrink < 1.0) {
    cell_width_ = std::max(1, static_cast<int>(cell_width_ * shrink));
    // The height follows from the reduced width, which keeps the cell's proportions. The lower
    // bound of 1 guards against a zero or negative size when there is hardly any room.
    cell_height_ = std::max(1, cell_width_ * PhotoPicker::kCellHeight / PhotoPicker::kCellWidth);
    Layout();
  }
}

// Places the controls from top to bottom and sizes the window around them. The cells are not moved
// here: their corners go into corners_, and ShowSlot has to be called afterwards to apply them.
void PhotoPickerWindow::Layout() {
  const int margin = Px(8);
  const int gap = Px(8);
  const int line = DialogY(hwnd(), 8);
  const int x0 = margin;
  Place(hwnd(), IDC_lblInstruct, x0, margin, DialogX(hwnd(), 200), line);

  const int top = margin + line + Px(4);
  // Four columns have five gaps, counting both edges; two rows have three.
  const int grid_width = kColumns * cell_width_ + (kColumns + 1) * gap;
  const int grid_height = 2 * cell_height_ + 3 * gap;
  Place(hwnd(), IDC_picContainer, x0, top, grid_width, grid_height);
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    // Slot 5 is in column 5 % 4 = 1 and row 5 / 4 = 1, one cell and one gap to the right of the
    // first corner and below it.
    corners_[i] = {x0 + gap + (i % kColumns) * (cell_width_ + gap),
                   top + gap + (i / kColumns) * (cell_height_ + gap)};
  }
  const int scroll_x = x0 + grid_width + Px(2);
  const int scroll_width = ScrollBarWidth(dpi_);
  Place(hwnd(), IDC_VScroll1, scroll_x, top, scroll_width, grid_height);
  const int right = scroll_x + scroll_width;

  int y = top + grid_height + Px(6);
  Place(hwnd(), IDC_lblStatus, x0, y, grid_width, line);
  y += line + Px(8);
  const int radio = DialogY(hwnd(), 10);
  const int sort_width = DialogX(hwnd(), 40);
  // The label is a line high and the radio buttons are taller, so it is centred on them.
  Place(hwnd(), IDC_lblSort, x0, y + (radio - line) / 2, sort_width, line);
  Place(hwnd(), IDC_Option1_0, x0 + sort_width, y, DialogX(hwnd(), 40), radio);
  Place(hwnd(), IDC_Option1_1, x0 + sort_width + DialogX(hwnd(), 44), y, DialogX(hwnd(), 80),
        radio);
  y += radio + Px(10);
  const int button_width = DialogX(hwnd(), 75);
  const int button_height = DialogY(hwnd(), 16);
  Place(hwnd(), IDC_Command1, right - button_width, y, button_width, button_height);
  Place(hwnd(), IDC_cmdChange, right - 2 * button_width - DialogX(hwnd(), 4), y, button_width,
        button_height);

  // SetWindowPos takes the outer size, so the wanted client area is first enlarged by the caption
  // and frame.
  RECT client{0, 0, right + margin, y + button_height + margin};
  ::AdjustWindowRectEx(&client, static_cast<DWORD>(::GetWindowLongPtrW(hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)));
  ::SetWindowPos(hwnd(), nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

bool PhotoPickerWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
  switch (message) {
    case kLoadModel:
      Load();
      return true;
    case kThumbnailReady:
      ThumbnailCache::Run(lparam);
      return true;
    case kMoveFocus:
      MoveFocus(static_cast<int>(wparam), static_cast<int>(lparam));
      return true;
    case WM_TIMER:
      // A window timer repeats until it is killed. It is stopped before the model is called, so a
      // long call does not bring a second tick.
      if (wparam == IDT_tmrOneShot) {
        ::KillTimer(hwnd(), IDT_tmrOneShot);
        model_.OnOneShotTimer();
      }
      return true;
    // The tooltip asks here which form of notification to send; the Unicode answer is what makes
    // TTN_GETDISPINFOW arrive below.
    case WM_NOTIFYFORMAT:
      *result = NFR_UNICODE;
      return true;
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lparam) == ::GetDlgItem(hwnd(), IDC_VScroll1))
        OnScroll(LOWORD(wparam));
      return true;
    case WM_DRAWITEM:
      Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return true;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->code != TTN_GETDISPINFOW) return false;
      auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lparam);
      // With TTF_IDISHWND idFrom is the cell's window handle, not a number; its control id leads
      // to the slot.
      const int slot = ::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)) - IDC_img0;
      if (slot < 0 || slot >= PhotoPicker::kSlotCount) return false;
      const media::PhotoSlot& s = model_.page_slots()[slot];
      const ThumbnailCache::Picture* picture = thumbnails_->Find(s.path);
      tip_ = WideText(s.tooltip);
      // The model's error goes before the decoder's, the same choice DrawCell makes, so the tip
      // and the cell agree.
      const std::string& error = !s.error.empty() ? s.error : picture ? picture->error : s.error;
      if (!error.empty()) tip_ += L"\n" + WideText(error);
      // The tooltip reads the text after this handler has returned, so it must live in a member.
      tip->lpszText = tip_.data();
      return true;
    }
    case WM_CLOSE:
      // Closed without "Attach Photos": nothing is attached.
      ui_->CloseWindow(kImagePicker);
      return true;
    case WM_DESTROY:
      ::KillTimer(hwnd(), IDT_tmrOneShot);
      // The workers are stopped while the window they report to still exists; returning false
      // leaves the message to the usual handling as well.
      thumbnails_->Stop();
      return false;
    default:
      return false;
  }
}

void PhotoPickerWindow::Load() {
  model_.Load();
  // The window or the model may have been closed during the load, and then no timer may be
  // started.
  if (!closing() && !model_.closed() && model_.one_shot_pending())
    ::SetTimer(hwnd(), IDT_tmrOneShot, kOneShotMs, nullptr);
}

void PhotoPickerWindow::OnCommand(int id, int code) {
  if (id >= IDC_img0 && id < IDC_img0 + PhotoPicker::kSlotCount) {
    // The focused cell holds the grid's Tab stop.
    if (code == BN_SETFOCUS) TakeTabStop(id - IDC_img0);
    // A quick second click arrives as a double click: it changes the photo back, as it would.
    if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
      const int slot = id - IDC_img0;
      model_.ClickSlot(slot);
    }
    return;
  }
  switch (id) {
    case IDC_Option1_0:
    case IDC_Option1_1:
      // A radio button can also send a click when it merely receives the focus, so its state is
      // checked.
      if (code == BN_CLICKED && ::IsDlgButtonChecked(hwnd(), id) == BST_CHECKED) {
        const int index = id - IDC_Option1_0;
        // The model's sort modes count from 1 and the buttons from 0: the second button, index 1,
        // stands for mode 2. Choosing the current mode again does nothing.
        if (static_cast<int>(model_.sort_mode()) != index + 1) model_.ChooseSort(index);
      }
      return;
    case IDC_Command1:
      model_.Attach();
      return;
    case IDC_cmdChange: {
      if (!choose_folder_) return;
      const std::string folder = choose_folder_(hwnd(), model_.photo_folder());
      // The folder chooser runs while this window stays open to messages, so the window may be
      // closing by the time it returns.
      if (!closing()) model_.ChangePhotoFolder(folder);
      return;
    }
    case IDCANCEL:
      // Escape closes the window as its close box does.
      ui_->CloseWindow(kImagePicker);
      return;
    default:
      return;
  }
}

// Works out the new position from the bar's own state and tells the model only when it differs.
void PhotoPickerWindow::OnScroll(int request) {
  HWND bar = ::GetDlgItem(hwnd(), IDC_VScroll1);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(bar, SB_CTL, &info);
  int value = info.nPos;
  switch (request) {
    case SB_LINEUP:
      --value;
      break;
    case SB_LINEDOWN:
      ++value;
      break;
    case SB_PAGEUP:
      value -= 2;  // the two rows on show
      break;
    case SB_PAGEDOWN:
      value += 2;
      break;
    case SB_TOP:
      value = info.nMin;
      break;
    case SB_BOTTOM:
      value = info.nMax;
      break;
    case SB_THUMBPOSITION:
      // The tracking position has 32 bits, while the one carried in the scroll message has 16.
      value = info.nTrackPos;
      break;
    default:
      return;  // the page changes when the thumb is let go
  }
  // A page down from 6 with a maximum of 7 asks for 8 and gets 7. At either end the value stays as
  // it was, and the model is not called.
  value = std::clamp(value, info.nMin, info.nMax);
  if (value == info.nPos) return;
  ::SetScrollPos(bar, SB_CTL, value, TRUE);
  model_.Scroll(value);
}

// Moves the focus by step, scrolling a row when it would leave the grid. With eight slots, Down
// from slot 6 gives 10: the photos move one row and 10 - 4 = 6 keeps the focus in the same cell,
// now over the next row's photo. Left from slot 0 gives -1, then 3, the end of the row that came
// into view.
void PhotoPickerWindow::MoveFocus(int slot, int step) {
  int target = slot + step;
  // Past the grid's first or last row the photos move by a row, as the scroll bar moves them.
  const int row_step = target < 0 ? -1 : target >= PhotoPicker::kSlotCount ? 1 : 0;
  if (row_step != 0) {
    const int value = model_.scroll_value() + row_step;
    // At the first or last row, or with scrolling disabled, the focus stays where it is.
    if (!model_.scroll_enabled() || value < model_.scroll_min() || value > model_.scroll_max())
      return;
    ::SetScrollPos(::GetDlgItem(hwnd(), IDC_VScroll1), SB_CTL, value, TRUE);
    model_.Scroll(value);
    // Scrolling can end with the window being closed, and its cells must then be left alone.
    if (closing()) return;
    target -= row_step * kColumns;
  }
  // The last row may be short: the last photo on show then takes the focus.
  while (target > 0 && !model_.page_slots()[target].visible) --target;
  // The dialog manager moves the focus here, rather than SetFocus, so that it keeps its own record
  // of the default button right. With no photo on show the focus does not move.
  if (model_.page_slots()[target].visible)
    ::SendMessageW(hwnd(), WM_NEXTDLGCTL,
                   reinterpret_cast<WPARAM>(::GetDlgItem(hwnd(), ImgId(target))), TRUE);
}

// Gives one cell the tab stop and takes it from the others, so Tab enters and leaves the grid in
// one step. The slot is remembered for EndReset, which must move the stop if that cell disappears.
void PhotoPickerWindow::TakeTabStop(int slot) {
  tab_cell_ = slot;
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    HWND cell = ::GetDlgItem(hwnd(), ImgId(i));
    const LONG_PTR style = ::GetWindowLongPtrW(cell, GWL_STYLE);
    ::SetWindowLongPtrW(cell, GWL_STYLE, i == slot ? style | WS_TABSTOP : style & ~WS_TABSTOP);
  }
}

void PhotoPickerWindow::Draw(const DRAWITEMSTRUCT& item) {
  const int id = static_cast<int>(item.CtlID);
  if (id >= IDC_RedBorder0 && id < IDC_RedBorder0 + PhotoPicker::kSlotCount) {
    // Filled completely: the border control is larger than its cell by frame_ on each side, and
    // that rim is the red frame.
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(item.hDC, &item.rcItem, red);
    ::DeleteObject(red);
  } else if (id >= IDC_img0 && id < IDC_img0 + PhotoPicker::kSlotCount) {
    DrawCell(id - IDC_img0, item);
  }
}

// Paints an error text, the thumbnail or a grey placeholder, in that order of preference. The
// first two set painted_, while the placeholder leaves it false, so PagePainted keeps waiting for
// the picture.
void PhotoPickerWindow::DrawCell(int index, const DRAWITEMSTRUCT& item) {
  const media::PhotoSlot& slot = model_.page_slots()[index];
  const ThumbnailCache::Picture* picture = slot.visible ? thumbnails_->Find(slot.path) : nullptr;
  const std::string& error = !slot.error.empty() ? slot.error
                             : picture           ? picture->error
                                                 : slot.error;
  RECT r = item.rcItem;
  if (!error.empty()) {
    ::FillRect(item.hDC, &r, ::GetSysColorBrush(COLOR_WINDOW));
    ::FrameRect(item.hDC, &r, ::GetSysColorBrush(COLOR_WINDOWTEXT));
    RECT text = r;
    ::InflateRect(&text, -Px(3), -Px(3));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(COLOR_WINDOWTEXT));
    const std::wstring why = WideText(error);
    ::DrawTextW(item.hDC, why.c_str(), static_cast<int>(why.size()), &text,
                DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS);
    painted_[index] = true;
  } else if (picture != nullptr && picture->handle() != nullptr) {
    // The cached bitmap is drawn through a memory context. It must be selected out again before
    // that context is deleted, as the cache goes on using it.
    HDC source = ::CreateCompatibleDC(item.hDC);
    HGDIOBJ old = ::SelectObject(source, picture->handle());
    ::SetStretchBltMode(item.hDC, HALFTONE);
    ::StretchBlt(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0,
                 picture->width, picture->height, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
    painted_[index] = true;
  } else {
    // Still being decoded.
    ::FillRect(item.hDC, &r, ::GetSysColorBrush(COLOR_BTNSHADOW));
  }
  // Drawn last and slightly inset, so that neither the picture nor the error text covers it.
  if ((item.itemState & ODS_FOCUS) != 0) {
    ::InflateRect(&r, -Px(2), -Px(2));
    ::DrawFocusRect(item.hDC, &r);
  }
}

void PhotoPickerWindow::ShowSlot(int index) {
  const media::PhotoSlot& slot = model_.page_slots()[index];
  HWND img = ::GetDlgItem(hwnd(), ImgId(index));
  HWND border = ::GetDlgItem(hwnd(), BorderId(index));
  // Whatever was painted belongs to the slot's former content, so the cell counts as unpainted
  // until DrawCell has run again.
  painted_[index] = false;
  if (!slot.visible) {
    ::ShowWindow(border, SW_HIDE);
    ::ShowWindow(img, SW_HIDE);
    return;
  }
  // The picture keeps the cell's top-left corner; one the model could not read fills the cell.
  const int width =
      slot.width > 0 ? ::MulDiv(slot.width, cell_width_, PhotoPicker::kCellWidth) : cell_width_;
  // The model gives sizes for its own cell size: in a cell shown at twice that height, a slot
  // height of 90 becomes 180.
  const int height = slot.height > 0 ? ::MulDiv(slot.height, cell_height_, PhotoPicker::kCellHeight)
                                     : cell_height_;
  const POINT at = corners_[index];
  ::SetWindowPos(img, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(border, nullptr, at.x - frame_, at.y - frame_, width + 2 * frame_,
                 height + 2 * frame_, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(border, slot.selected ? SW_SHOWNA : SW_HIDE);
  ::ShowWindow(img, SW_SHOWNA);
  ::InvalidateRect(img, nullptr, FALSE);
  ::InvalidateRect(border, nullptr, FALSE);
}

void PhotoPickerWindow::ShowScroll() {
  HWND bar = ::GetDlgItem(hwnd(), IDC_VScroll1);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  info.nMin = model_.scroll_min();
  info.nMax = model_.scroll_max();
  info.nPos = model_.scroll_value();
  // With a page size of zero the thumb can reach nMax itself; a larger page would hold the last
  // positions back and put the bar out of step with the model.
  info.nPage = 0;
  ::SetScrollInfo(bar, SB_CTL, &info, TRUE);
  // Paging disables the bar for a moment; the keyboard's place on it is kept.
  const bool enabled = model_.scroll_enabled();
  // Asked before the bar is disabled, since it can lose the focus by that.
  if (!enabled && ::GetFocus() == bar) refocus_scroll_ = true;
  ::EnableWindow(bar, enabled ? TRUE : FALSE);
  if (enabled && refocus_scroll_) {
    refocus_scroll_ = false;
    ::SetFocus(bar);
  }
}

void PhotoPickerWindow::ShowValues() {
  ::SetWindowTextW(hwnd(), WideText(model_.caption()).c_str());
  ::SetDlgItemTextW(hwnd(), IDC_lblStatus, WideText(model_.status_text()).c_str());
  ::ShowWindow(::GetDlgItem(hwnd(), IDC_cmdChange),
               model_.path_button_visible() ? SW_SHOW : SW_HIDE);
  ::EnableWindow(::GetDlgItem(hwnd(), IDC_Command1), model_.attach_enabled() ? TRUE : FALSE);
  ::CheckRadioButton(hwnd(), IDC_Option1_0, IDC_Option1_1,
                     model_.sort_mode() == PhotoPicker::kByName ? IDC_Option1_1 : IDC_Option1_0);
  ShowScroll();
}

// Refreshes the whole page after the model has replaced it: the cells first, then the tab stop,
// which must not rest on a hidden cell, then the remaining controls.
void PhotoPickerWindow::EndReset() {
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) ShowSlot(i);
  // A short last page may hide the cell that held the grid's Tab stop.
  if (!model_.page_slots()[tab_cell_].visible) TakeTabStop(0);
  ShowValues();
}

void PhotoPickerWindow::RowsChanged(int first, int last) {
  // The model counts rows from 1 and slots from 0, so row 3 is slot 2.
  for (int row = first; row <= last; ++row) ShowSlot(row - 1);
  // Thumbnails are requested for a change of a single visible row; a range of several rows only
  // updates the cells.
  if (first == last && model_.page_slots()[first - 1].visible) AskForThumbnails();
}

void PhotoPickerWindow::ValueChanged(std::string_view name) {
  if (name == PhotoPicker::kScrollValue) {
    ShowScroll();
  } else {
    ShowValues();
  }
}

void PhotoPickerWindow::AskForThumbnails() {
  std::vector<std::string> now, ahead;
  model_.ThumbnailPaths(&now, &ahead);
  thumbnails_->Want(now, ahead);
}

// The photo may have scrolled away while it was being decoded, in which case no slot matches and
// nothing is repainted. The comparison goes by path, not by the slot that asked, so it also holds
// after a scroll.
void PhotoPickerWindow::OnThumbnailReady(const std::string& path) {
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    const media::PhotoSlot& slot = model_.page_slots()[i];
    if (slot.visible && slot.path == path) {
      painted_[i] = false;
      ::InvalidateRect(::GetDlgItem(hwnd(), ImgId(i)), nullptr, FALSE);
    }
  }
}

// Hidden cells do not count, so a short page can be complete. A visible cell still showing the
// grey placeholder makes the answer false.
bool PhotoPickerWindow::PagePainted() const {
  for (int i = 0; i < PhotoPicker::kSlotCount; ++i) {
    if (::IsWindowVisible(::GetDlgItem(hwnd(), ImgId(i))) && !painted_[i]) return false;
  }
  return true;
}

// A closing window must not start the model's one-shot action any more.
void PhotoPickerWindow::OnClosing() { ::KillTimer(hwnd(), IDT_tmrOneShot); }

}  // namespace brisken::windows
