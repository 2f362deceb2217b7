/*
 * Puts a modeless window around a picker model that holds the rows and the choices. Open creates
 * the window and posts a message to it; handling that message opens the model, and if an automatic
 * offer is then pending, a timer leads to the confirmation. The list asks Notify for text and
 * check states as it paints, while clicks, Space and the buttons go to the model. The model
 * reports back through the observer calls, which refresh the rows or the captions.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/estimate_picker_window.h"

#include <commctrl.h>

#include <algorithm>

#include "windows/ui/auto_attach_window.h"
#include "windows/ui/check_images.h"
#include "windows/ui/estimate_columns.h"
#include "windows/ui/picker_ids.h"
#include "windows/ui/wide_text.h"
#include "windows/ui/window_scale.h"

namespace brisken::windows {
namespace {

// Posted once the window is on screen: the listing runs from the message loop.
constexpr UINT kOpenModel = WM_APP + 1;
constexpr UINT kAutoAttachDelayMs = 500;
constexpr int kVisibleRows = 16;

void Place(HWND dialog, int id, int x, int y, int width, int height) {
  ::SetWindowPos(::GetDlgItem(dialog, id), nullptr, x, y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The request is kept because the model is opened later, from the message loop.
EstimatePickerWindow::EstimatePickerWindow(ems::EstimatePickerDeps deps,
                                           ems::EstimatePickRequest request)
    : picker_(deps), request_(std::move(request)) {}

// Members are destroyed after this body, so picker_ can still be asked for its notifier here.
EstimatePickerWindow::~EstimatePickerWindow() { picker_.notifier().RemoveObserver(this); }

EstimatePickerWindow* EstimatePickerWindow::Open(ems::EstimatePickerDeps deps,
                                                 ems::EstimatePickRequest request) {
  auto* window = new EstimatePickerWindow(deps, std::move(request));
  HWND hwnd = window->CreateModeless(IDD_frmEMSSelect, nullptr);
  // CreateModeless has already deleted the object when it fails, so window must not be touched
  // here.
  if (hwnd == nullptr) return nullptr;
  ::PostMessageW(hwnd, kOpenModel, 0, 0);
  return window;
}

void EstimatePickerWindow::OnInit() {
  list_ = Control(IDC_grdQuotes);
  // The list's notifications in UTF-16, as the rest of this window speaks.
  ::SendMessageW(list_, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd()), NF_REQUERY);
  ListView_SetExtendedListViewStyle(
      list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  // The check boxes are the model's: the list asks for each row's state as it paints it. The list
  // destroys its image list with itself.
  ListView_SetImageList(list_, MakeCheckImages(list_), LVSIL_STATE);
  // With this mask the list stores no state image of its own and asks for it through
  // LVN_GETDISPINFOW.
  ListView_SetCallbackMask(list_, LVIS_STATEIMAGEMASK);

  // The widths are measured in the list's own font, which has to be selected first, as a fresh
  // device context carries the system font.
  HDC dc = ::GetDC(list_);
  HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(list_, dc);
  const int padding = 2 * metrics.tmAveCharWidth;
  int total = 0;
  for (int i = 0; i < EstimateColumnCount(); ++i) {
    const EstimateColumn& c = EstimateColumnAt(i);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = c.right_aligned ? LVCFMT_RIGHT : LVCFMT_LEFT;
    // With an average character width of 6 the padding is 12, and the 16-character Date column
    // gets 16 * 6 + 12 = 108 pixels.
    column.cx = i == 0 ? Scaled(hwnd(), 16) + padding : c.chars * metrics.tmAveCharWidth + padding;
    column.pszText = const_cast<wchar_t*>(c.caption);
    column.iSubItem = i;
    ::SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    total += column.cx;
  }

  // Every column and about sixteen rows, as far as the work area allows.
  const RECT margin = DialogRect(7, 7, 0, 30);
  // This is the client area wanted; AdjustWindowRectEx adds the frame and caption, since
  // SetWindowPos takes the outer size.
  RECT client{
      0, 0,
      total + ::GetSystemMetrics(SM_CXVSCROLL) + 4 * ::GetSystemMetrics(SM_CXEDGE) +
          2 * margin.left,
      (kVisibleRows + 2) * (metrics.tmHeight + Scaled(hwnd(), 4)) + margin.top + margin.bottom};
  ::AdjustWindowRectEx(&client, static_cast<DWORD>(::GetWindowLongPtrW(hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)));
  ::SetWindowPos(hwnd(), nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  // A resize brings WM_SIZE and so Layout, but none is sent when the size stays the same; this
  // call covers that case.
  Layout();

  // Comes after list_ is set and has its columns, because the observer calls draw on it.
  picker_.notifier().AddObserver(this);
  ShowMode();
  ::SetFocus(list_);
}

bool EstimatePickerWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
  switch (message) {
    case kOpenModel:
      OpenPicker();
      return true;
    case WM_TIMER:
      // A timer repeats until it is killed, and the confirmation runs a message loop that would
      // deliver it again, so it stops before the offer is made.
      if (wparam == IDT_tmrAutoAttach) {
        ::KillTimer(hwnd(), IDT_tmrAutoAttach);
        OfferAutoAttach();
      }
      return true;
    case WM_SIZE:
      Layout();
      return true;
    case WM_GETMINMAXINFO: {
      const RECT least = DialogRect(0, 0, 260, 120);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {least.right, least.bottom};
      return true;
    }
    // The list asks its parent which notifications to send. The dialog is created through the ANSI
    // call, so without this answer LVN_GETDISPINFOW would not be what arrives.
    case WM_NOTIFYFORMAT:
      *result = NFR_UNICODE;
      return true;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom != IDC_grdQuotes) return false;
      *result = Notify(*header);
      return true;
    }
    // Reported as handled, so the dialog's default does not turn the close box into a second
    // cancel command.
    case WM_CLOSE:
      Cancel();
      return true;
    case WM_DESTROY:
      ::KillTimer(hwnd(), IDT_tmrAutoAttach);
      // Left unhandled so that the default processing still takes place.
      return false;
    default:
      return false;
  }
}

void EstimatePickerWindow::OnCommand(int id, int code) {
  (void)code;
  switch (id) {
    case IDC_cmdAttach:
      picker_.Attach();
      return;
    case IDC_cmdRefresh:
      picker_.Refresh();
      return;
    case IDC_cmdCancel:  // also Escape
      Cancel();
      return;
    default:
      return;
  }
}

void EstimatePickerWindow::OpenPicker() {
  picker_.Open(request_);
  // The model may have closed, or the window begun closing, while Open ran; no timer is started
  // then.
  if (!closing() && !picker_.closed() && picker_.auto_attach_pending())
    ::SetTimer(hwnd(), IDT_tmrAutoAttach, kAutoAttachDelayMs, nullptr);
}

void EstimatePickerWindow::OfferAutoAttach() {
  std::optional<ems::AutoAttachOffer> offer = picker_.OnAutoAttachTimer();
  if (!offer || closing() || picker_.closed()) return;
  // The confirmation pumps messages, so this window may even be destroyed before it returns. The
  // base class keeps the object until the running handler is done, which is why closing() and
  // picker_ can still be read afterwards.
  const bool ok = AskAutoAttach(hwnd(), *offer, &confirmation_);
  // Closed meanwhile (by the page): the answer comes too late.
  if (!closing() && !picker_.closed()) picker_.AnswerAutoAttach(ok);
}

void EstimatePickerWindow::Cancel() {
  // The button, Escape and the close box all lead here; once the model is closed or the window is
  // closing, another request does nothing.
  if (picker_.closed() || closing()) return;
  picker_.Cancel();
}

// The confirmation, owned by this window, goes with it.
void EstimatePickerWindow::OnClosing() { ::KillTimer(hwnd(), IDT_tmrAutoAttach); }

LRESULT EstimatePickerWindow::Notify(const NMHDR& header) {
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      // The answer is written into the notification's own structure, hence the cast.
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header))->item;
      // The list counts rows from 0, the model from 1.
      const int row = item.iItem + 1;
      // A row beyond the model's current count is left unanswered.
      if (row < 1 || row > picker_.RowCount()) return 0;
      if ((item.mask & LVIF_STATE) != 0) {
        item.state = INDEXTOSTATEIMAGEMASK(picker_.IsSelected(row) ? 2 : 1);
        item.stateMask = LVIS_STATEIMAGEMASK;
      }
      // cchTextMax includes the terminator: with 10, at most 9 characters are copied and longer
      // text is cut.
      if ((item.mask & LVIF_TEXT) != 0 && item.cchTextMax > 0) {
        // The first cell the list asks for reads the row's details.
        cell_ = EstimateCellText(picker_, row, item.iSubItem);
        ::lstrcpynW(item.pszText, cell_.c_str(), item.cchTextMax);
      }
      return 0;
    }
    case NM_CLICK: {
      const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(header);
      LVHITTESTINFO hit{};
      hit.pt = click.ptAction;
      ListView_SubItemHitTest(list_, &hit);
      // Only a hit on the check box itself toggles; a click elsewhere in the row does not, and one
      // below the rows gives item -1.
      if (hit.iItem >= 0 && hit.iSubItem == 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0) {
        const int row = hit.iItem + 1;
        picker_.ClickCell(row, ems::PickerColumn::kCheck);
      }
      return 0;
    }
    case LVN_KEYDOWN: {
      // Space toggles the focused row's check box, as a click on it does.
      if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey != VK_SPACE) return 0;
      const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
      // No focused row gives -1, and Space then does nothing.
      if (focused >= 0) {
        const int row = focused + 1;
        picker_.ClickCell(row, ems::PickerColumn::kCheck);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Places the buttons from the right edge leftwards and gives the list and the mode label what
// remains. With a client width of 600, margin 10, gap 6 and button widths 80 and 100, Cancel
// starts at 510, Refresh at 424 and Attach at 318, leaving the label 302. The std::max calls keep
// sizes from going negative in a small window.
void EstimatePickerWindow::Layout() {
  RECT client;
  ::GetClientRect(hwnd(), &client);
  // Not a real rectangle: four separate measures converted from dialog units in one call, left and
  // right horizontally, top and bottom vertically.
  const RECT margin = DialogRect(7, 7, 4, 16);   // margin, gap, button height
  const RECT widths = DialogRect(70, 0, 55, 0);  // attach, other buttons
  const int gap = margin.right;
  const int button_height = margin.bottom;
  const int buttons_top = client.bottom - margin.top - button_height;
  ::SetWindowPos(list_, nullptr, margin.left, margin.top,
                 std::max<int>(0, client.right - 2 * margin.left),
                 std::max<int>(0, buttons_top - gap - margin.top), SWP_NOZORDER | SWP_NOACTIVATE);
  int x = client.right - margin.left - widths.right;
  Place(hwnd(), IDC_cmdCancel, x, buttons_top, widths.right, button_height);
  x -= gap + widths.right;
  Place(hwnd(), IDC_cmdRefresh, x, buttons_top, widths.right, button_height);
  x -= gap + widths.left;
  Place(hwnd(), IDC_cmdAttach, x, buttons_top, widths.left, button_height);
  const RECT label = DialogRect(0, 0, 0, 8);
  Place(hwnd(), IDC_lblMode, margin.left, buttons_top + (button_height - label.bottom) / 2,
        std::max<int>(0, x - gap - margin.left), label.bottom);
  ::InvalidateRect(hwnd(), nullptr, TRUE);
}

void EstimatePickerWindow::ShowMode() {
  ::SetDlgItemTextW(hwnd(), IDC_cmdAttach, WideText(picker_.attach_caption()).c_str());
  ::SetDlgItemTextW(hwnd(), IDC_lblMode, WideText(picker_.mode_text()).c_str());
}

void EstimatePickerWindow::ShowRows() {
  // The list is told only the number of rows; their contents are asked for again when it repaints.
  ListView_SetItemCountEx(list_, picker_.RowCount(), 0);
  ::InvalidateRect(list_, nullptr, TRUE);
}

void EstimatePickerWindow::RowsChanged(int first, int last) {
  // Both ends are inclusive and 1-based here, 0-based in the list: rows 1 to 3 redraw items 0 to
  // 2.
  ListView_RedrawItems(list_, first - 1, last - 1);
}

void EstimatePickerWindow::ValueChanged(std::string_view name) {
  // Changes to other values are ignored.
  if (name == ems::EstimatePicker::kModeValue) ShowMode();
}

}  // namespace brisken::windows
