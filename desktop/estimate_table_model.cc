#include "desktop/estimate_table_model.h"

#include <QDateTime>
#include <QLocale>
#include <array>
#include <ctime>

#include "core/ems/estimate_candidates.h"
#include "desktop/qt_text.h"

namespace brisken::desktop {

namespace {

struct Column {
  int grid_column;
  const char* caption;
  int sample_chars;  // typical width of a text value
};

// The grid's columns in the order shown; 8 carries no value.
constexpr std::array<Column, 11> kColumns = {{
    {1, "", 0},
    {2, "Date", 0},
    {3, "System", 1},
    {4, "Insurance Company", 22},
    {5, "Claim #", 14},
    {6, "Amount", 0},
    {7, "Vehicle", 24},
    {9, "Supplement", 3},
    {10, "Insured", 18},
    {11, "Owner", 18},
    {12, "Claimant", 18},
}};

constexpr int kCheckColumn = 1;
constexpr int kDateColumn = 2;
constexpr int kSystemColumn = 3;
constexpr int kAmountColumn = 6;
constexpr int kSupplementColumn = 9;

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

int EstimateTableModel::GridColumnOf(int column) {
  return column >= 0 && column < static_cast<int>(kColumns.size()) ? kColumns[column].grid_column
                                                                   : 0;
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
  const int grid_column = GridColumnOf(index.column());
  if (role == Qt::TextAlignmentRole && grid_column == kAmountColumn)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::CheckStateRole && grid_column == kCheckColumn)
    return picker_.IsSelected(index.row() + 1) ? Qt::Checked : Qt::Unchecked;
  if (role != Qt::DisplayRole || grid_column == kCheckColumn) return {};
  // The first cell a view asks for reads the row's details.
  return DisplayOf(grid_column, picker_.Cell(index.row() + 1, grid_column));
}

QVariant EstimateTableModel::DisplayOf(int grid_column, const ems::PickerCell& cell) const {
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
      if (grid_column == kSystemColumn)
        return ShowText(ems::SystemLetterOf(static_cast<int16_t>(cell.integer)));
      if (grid_column == kSupplementColumn)
        return cell.integer == 1 ? QStringLiteral("Yes") : QString();
      return QLocale().toString(static_cast<qlonglong>(cell.integer));
  }
  return {};
}

bool EstimateTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
      GridColumnOf(index.column()) != kCheckColumn)
    return false;
  const int row = index.row() + 1;
  const bool want = value.toInt() == Qt::Checked;
  if (want != picker_.IsSelected(row)) emit checkClicked(row);
  return true;
}

Qt::ItemFlags EstimateTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  if (GridColumnOf(index.column()) == kCheckColumn) f |= Qt::ItemIsUserCheckable;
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
    case 0:
    case kCheckColumn:
      return {};
    case kDateColumn:
      return DateText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)).toSecsSinceEpoch());
    case kAmountColumn:
      return AmountText(-999999.99);
    default:
      return QString(kColumns[column].sample_chars, QLatin1Char('N'));
  }
}

void EstimateTableModel::RowsChanged(int first, int last) {
  if (first < 1 || last > rowCount() || first > last) return;
  emit dataChanged(index(first - 1, 0), index(last - 1, columnCount() - 1));
}

void EstimateTableModel::ValueChanged(std::string_view name) {
  emit valueChanged(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace brisken::desktop
