// The estimate picker's rows as a Qt table model. It reads the picker only for the cells a view
// asks for, so a row's details are loaded when the row is first painted, and turns the picker's
// notices into Qt's model signals. A check in the first column is reported as checkClicked, for
// the window to pass to the picker; the change shows once the picker reports it.
// The grid's unused column carries no value and is left out; the picker must outlive this model.
#pragma once

#include <QAbstractTableModel>

#include "core/ems/estimate_picker.h"
#include "core/model_observer.h"

namespace brisken::desktop {

class EstimateTableModel : public QAbstractTableModel, private ModelObserver {
  Q_OBJECT

 public:
  explicit EstimateTableModel(ems::EstimatePicker& picker, QObject* parent = nullptr);
  ~EstimateTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // The picker's grid column shown in a Qt column.
  static ems::PickerColumn GridColumnOf(int column);
  // A value as wide as the column's usual ones, for sizing it without reading any row.
  static QString SampleText(int column);

 signals:
  // The user clicked the check box of row (1-based) to change it.
  void checkClicked(int row);
  // A value outside the rows changed (ems::EstimatePicker::kModeValue, kClosedValue).
  void valueChanged(const QString& name);

 private:
  void BeginReset() override { beginResetModel(); }
  void EndReset() override { endResetModel(); }
  void RowsChanged(int first, int last) override;
  void ValueChanged(std::string_view name) override;

  QVariant DisplayOf(ems::PickerColumn grid_column, const ems::PickerCell& cell) const;

  ems::EstimatePicker& picker_;
};

}  // namespace brisken::desktop
