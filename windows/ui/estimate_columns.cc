/*
 * Holds the fixed table of list columns and turns a picker cell into the text to show. A column
 * index is a position in this table, so the window that inserts the columns and EstimateCellText
 * agree on it. The cell's kind picks the formatting; for integers the column decides as well.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "windows/ui/estimate_columns.h"

#include <array>
#include <cstdio>

#include "core/ems/estimate_candidates.h"
#include "windows/ui/wide_text.h"

namespace brisken::windows {
namespace {

using ems::PickerColumn;

// The check column has to stay first: the picker window gives index 0 the width of a check box and
// takes clicks there as toggles.
constexpr std::array<EstimateColumn, 11> kColumns = {{
    {PickerColumn::kCheck, L"", 3, false},
    {PickerColumn::kDate, L"Date", 16, false},
    {PickerColumn::kSystem, L"System", 7, false},
    {PickerColumn::kInsuranceCompany, L"Insurance Company", 18, false},
    {PickerColumn::kClaimNumber, L"Claim #", 13, false},
    {PickerColumn::kAmount, L"Amount", 10, true},
    {PickerColumn::kVehicle, L"Vehicle", 20, false},
    {PickerColumn::kSupplement, L"Supplement", 10, false},
    {PickerColumn::kInsured, L"Insured", 14, false},
    {PickerColumn::kOwner, L"Owner", 14, false},
    {PickerColumn::kClaimant, L"Claimant", 14, false},
}};

// The user's short date and time without seconds, as the system shows them elsewhere.
std::wstring DateText(std::time_t time) {
  std::tm local{};
  // A time that cannot be converted leaves the cell blank.
  if (localtime_s(&local, &time) != 0) return {};
  SYSTEMTIME st{};
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  st.wYear = static_cast<WORD>(local.tm_year + 1900);
  st.wMonth = static_cast<WORD>(local.tm_mon + 1);
  st.wDay = static_cast<WORD>(local.tm_mday);
  st.wHour = static_cast<WORD>(local.tm_hour);
  st.wMinute = static_cast<WORD>(local.tm_min);
  wchar_t date[64] = L"", clock[64] = L"";
  ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
  ::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, clock, 64);
  return std::wstring(date) + L" " + clock;
}

}  // namespace

int EstimateColumnCount() { return static_cast<int>(kColumns.size()); }

// An index outside the table throws std::out_of_range.
const EstimateColumn& EstimateColumnAt(int index) { return kColumns.at(index); }

std::wstring EstimateCellText(const ems::EstimatePicker& picker, int row, int index) {
  const PickerColumn column = kColumns.at(index).grid_column;
  // Drawn as a state image, so it has no text and the picker is not asked.
  if (column == PickerColumn::kCheck) return {};
  const ems::PickerCell cell = picker.Cell(row, column);
  using Kind = ems::PickerCell::Kind;
  switch (cell.kind) {
    case Kind::kEmpty:
    case Kind::kCheck:
      return {};
    case Kind::kDateTime:
      return DateText(cell.time);
    case Kind::kAmount: {
      wchar_t amount[40];
      // Two decimals without grouping: 1234.5 shows as 1234.50.
      std::swprintf(amount, 40, L"%.2f", cell.amount);
      return amount;
    }
    case Kind::kText:
      return WideTableText(cell.text);
    case Kind::kInteger:
      if (column == PickerColumn::kSystem)
        return WideText(ems::SystemLetterOf(static_cast<int16_t>(cell.integer)));
      // Only 1 shows Yes; any other number leaves the cell blank.
      if (column == PickerColumn::kSupplement) return cell.integer == 1 ? L"Yes" : L"";
      return std::to_wstring(cell.integer);
  }
  return {};
}

}  // namespace brisken::windows
