/*
 * Answers a view's questions straight from the picker and keeps no copy of the rows. A Qt column
 * is looked up in a fixed list to find the picker's column, and the cell's kind then decides how
 * its value becomes text. Qt counts rows from 0 and the picker from 1, so row numbers shift by one
 * in each direction. A check travels out as a signal, and the picker's notices come back as Qt's
 * change signals.
 */
#include "desktop/estimate_table_model.h"

#include <QDateTime>
#include <QLocale>
#include <array>
#include <ctime>

#include "core/ems/estimate_candidates.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {

namespace {

using ems::PickerColumn;

// An entry's position in kColumns is its Qt column number, so caption, cell text and sample width
// move together. The check column must stay first, because the picker window sizes column 0 as a
// check box.
struct Column {
  PickerColumn grid_column;
  const char* caption;
  int sample_chars;  // typical width of a text value
};

// The grid's columns in the order shown; kUnused is left out.
constexpr std::array<Column, 11> kColumns = {{
    {PickerColumn::kCheck, "", 0},
    {PickerColumn::kDate, "Date", 0},
    {PickerColumn::kSystem, "System", 1},
    {PickerColumn::kInsuranceCompany, "Insurance Company", 22},
    {PickerColumn::kClaimNumber, "Claim #", 14},
    {PickerColumn::kAmount, "Amount", 0},
    {PickerColumn::kVehicle, "Vehicle", 24},
    {PickerColumn::kSupplement, "Supplement", 3},
    {PickerColumn::kInsured, "Insured", 18},
    {PickerColumn::kOwner, "Owner", 18},
    {PickerColumn::kClaimant, "Claimant", 18},
}};

QString DateText(std::time_t time) {
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(time), QLocale::ShortFormat);
}

QString AmountText(double amount) { return QLocale().toString(amount, 'f', 2); }

}  // namespace

EstimateTableModel::EstimateTableModel(ems::EstimatePicker& picker, QObject* parent)
    : QAbstractTableModel(parent), picker_(picker) {
  picker_.notifier().AddObserver(this);
}

EstimateTableModel::~EstimateTableModel() { picker_.notifier().RemoveObserver(this); }

// A column outside the list gives kUnused, which no entry holds: 4 gives kClaimNumber, 11 gives
// kUnused.
ems::PickerColumn EstimateTableModel::GridColumnOf(int column) {
  return column >= 0 && column < static_cast<int>(kColumns.size()) ? kColumns[column].grid_column
                                                                   : PickerColumn::kUnused;
}

int EstimateTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : picker_.RowCount();
}

int EstimateTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant EstimateTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const PickerColumn grid_column = GridColumnOf(index.column());
  if (role == Qt::TextAlignmentRole && grid_column == PickerColumn::kAmount)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::CheckStateRole && grid_column == PickerColumn::kCheck)
    return picker_.IsSelected(index.row() + 1) ? Qt::Checked : Qt::Unchecked;
  // Other roles end here, before Cell is called, so asking for a colour or a font doesn't load a
  // row's details.
  if (role != Qt::DisplayRole || grid_column == PickerColumn::kCheck) return {};
  // The first cell a view asks for reads the row's details.
  return DisplayOf(grid_column, picker_.Cell(index.row() + 1, grid_column));
}

QVariant EstimateTableModel::DisplayOf(PickerColumn grid_column,
                                       const ems::PickerCell& cell) const {
  using Kind = ems::PickerCell::Kind;
  switch (cell.kind) {
    case Kind::kEmpty:
    case Kind::kCheck:
      return {};
    case Kind::kDateTime:
      return DateText(cell.time);
    case Kind::kAmount:
      return AmountText(cell.amount);
    case Kind::kText:
      return ShowTableText(cell.text);
    case Kind::kInteger:
      if (grid_column == PickerColumn::kSystem)
        return ShowText(ems::SystemLetterOf(static_cast<int16_t>(cell.integer)));
      // Only 1 shows as "Yes"; any other number leaves the cell blank.
      if (grid_column == PickerColumn::kSupplement)
        return cell.integer == 1 ? QStringLiteral("Yes") : QString();
      return QLocale().toString(static_cast<qlonglong>(cell.integer));
  }
  return {};
}

bool EstimateTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
      GridColumnOf(index.column()) != PickerColumn::kCheck)
    return false;
  const int row = index.row() + 1;
  const bool want = value.toInt() == Qt::Checked;
  // The signal carries the row but not the wanted state, so a request for the state the row
  // already has must send nothing.
  if (want != picker_.IsSelected(row)) emit checkClicked(row);
  return true;
}

Qt::ItemFlags EstimateTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  if (GridColumnOf(index.column()) == PickerColumn::kCheck) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant EstimateTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(kColumns.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromLatin1(kColumns[section].caption);
}

QString EstimateTableModel::SampleText(int column) {
  switch (GridColumnOf(column)) {
    case PickerColumn::kUnused:
    case PickerColumn::kCheck:
      return {};
    case PickerColumn::kDate:
      // Day, month, hour and minute all have two digits here, which makes the text about as wide
      // as dates get.
      return DateText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)).toSecsSinceEpoch());
    case PickerColumn::kAmount:
      return AmountText(-999999.99);
    default:
      // The index is in range, since a column outside the list became kUnused and returned above.
      // Claim # gives fourteen N's.
      return QString(kColumns[column].sample_chars, QLatin1Char('N'));
  }
}

void EstimateTableModel::RowsChanged(int first, int last) {
  // Drops ranges that don't fit the current rows, so an empty table signals nothing. With ten
  // rows, 3 to 5 becomes Qt rows 2 to 4, across all columns.
  if (first < 1 || last > rowCount() || first > last) return;
  emit dataChanged(index(first - 1, 0), index(last - 1, columnCount() - 1));
}

void EstimateTableModel::ValueChanged(std::string_view name) {
  // The size is passed along because a string_view need not end in a null character.
  emit valueChanged(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace brisken::desktop
