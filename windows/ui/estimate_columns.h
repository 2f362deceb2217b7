// The estimate list's columns as the Windows picker shows them, and the text of one cell. The
// picker's unused column is left out; the first column holds only the check box.
#pragma once

#include <string>

#include "core/ems/estimate_picker.h"

namespace brisken::windows {

struct EstimateColumn {
  ems::PickerColumn grid_column;
  const wchar_t* caption;
  int chars;  // width in average characters of the list's font
  bool right_aligned;
};

int EstimateColumnCount();
const EstimateColumn& EstimateColumnAt(int index);

// The text of a cell (row 1-based, column index as shown). Reading it loads the row's details.
std::wstring EstimateCellText(const ems::EstimatePicker& picker, int row, int index);

}  // namespace brisken::windows
