/*
 * Presents a data set as a flat Qt table and reads the tag property of components. Reload takes a
 * snapshot of the visible field indexes and the record count; the model's other methods map rows
 * and columns through it, while cell texts are read from the data set on request. The data set is
 * held by plain pointer, so it must outlive the model's use of it.
 */
#include "vesk_utils/gui/FormControls.h"

namespace vesk {

int ComponentTag(const QObject* component) {
    // A null component, a missing property and a value that is not a number all give 0.
    const QVariant v = component ? component->property("tag") : QVariant();
    return v.isValid() ? v.toInt() : 0;
}

void TDataSetModel::SetDataSet(TDataSet* dataSet) {
    FDataSet = dataSet;
    Reload();
}

void TDataSetModel::Reload() {
    beginResetModel();
    FColumns.clear();
    FRows = 0;
    if (FDataSet && FDataSet->Active()) {
        // With fields 0 and 2 visible and 1 hidden, FColumns is {0, 2}, so column 1 shows field 2.
        for (std::size_t i = 0; i < FDataSet->FieldCount(); ++i)
            if (FDataSet->Fields(i).Visible) FColumns.push_back(i);
        FRows = FDataSet->RecordCount();
    }
    endResetModel();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !FDataSet || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto col = static_cast<std::size_t>(index.column());
    // The data set may have changed since the last reload.
    if (row >= FRows || col >= FColumns.size() || row >= FDataSet->RecordCount() || FColumns[col] >= FDataSet->FieldCount())
        return {};
    const TField& f = FDataSet->Fields(FColumns[col]);
    return QString::fromStdU16String(f.TextOf(FDataSet->RecordValue(row, FColumns[col])));
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !FDataSet) return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || static_cast<std::size_t>(section) >= FColumns.size() || FColumns[static_cast<std::size_t>(section)] >= FDataSet->FieldCount()) return {};
    const TField& f = FDataSet->Fields(FColumns[static_cast<std::size_t>(section)]);
    return QString::fromStdU16String(f.DisplayLabel.empty() ? f.FieldName() : f.DisplayLabel);
}

// The model is a child of the view, so Qt deletes it together with the view.
TDBGridView::TDBGridView(QWidget* parent) : QTableView(parent), FController(new TDataSetModel(this)) {
    setModel(FController);
}

}  // namespace vesk
