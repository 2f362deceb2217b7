/*
 * Fills a modal dialog with one estimate's company, claim number, date, amount and vehicle and
 * reports whether it was accepted. AskAutoAttach hands a Shown record to the dialog through its
 * init parameter. The procedure publishes the dialog's handle before it fills the labels, and
 * later ends the dialog with the id of the button pressed.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/auto_attach_window.h"

#include "windows/ui/picker_ids.h"
#include "windows/ui/wide_text.h"

namespace brisken::windows {
namespace {

struct Shown {
  const ems::AutoAttachOffer* offer;
  HWND* shown;
};

INT_PTR CALLBACK AutoAttachProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* s = reinterpret_cast<const Shown*>(lparam);
      *s->shown = dialog;
      const ems::AutoAttachOffer& offer = *s->offer;
      ::SetDlgItemTextW(dialog, IDC_lblInsCo, WideTableText(offer.company).c_str());
      ::SetDlgItemTextW(dialog, IDC_lblClaimNumber, WideTableText(offer.claim_number).c_str());
      ::SetDlgItemTextW(dialog, IDC_lblEstDate, WideText(offer.estimate_date).c_str());
      ::SetDlgItemTextW(dialog, IDC_lblAmount, WideText(offer.amount).c_str());
      ::SetDlgItemTextW(dialog, IDC_lblVehicle, WideTableText(offer.vehicle).c_str());
      return TRUE;  // the focus goes to OK, the default button
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool AskAutoAttach(HWND owner, const ems::AutoAttachOffer& offer, HWND* shown) {
  // May live on the stack: DialogBoxParamW returns only after the dialog has ended.
  Shown s{&offer, shown};
  const INT_PTR result =
      ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_frmAutoAtt), owner,
                        AutoAttachProc, reinterpret_cast<LPARAM>(&s));
  *shown = nullptr;
  // DialogBoxParamW gives 0 or -1 when no dialog could be made, so that counts as declined too.
  return result == IDOK;
}

}  // namespace brisken::windows
