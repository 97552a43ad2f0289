// Components that put data sets on a Qt form: a data source, a query component and a grid view
// bound to a data set. The form helpers (FormHelpers.h) find them among a form's children.
//
// Tag: every component's tag is the dynamic property "tag" (an integer; a component without it has
// tag 0), as on the form's edit controls:
//   grid->setProperty("tag", 5);   // RefreshDataSet leaves this grid alone
#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QTableView>

#include <memory>

#include "vesk_utils/core/DataSet.h"

namespace vesk {

// The tag of a component or control (dynamic property "tag"; 0 when it has none).
int ComponentTag(const QObject* component);

// Data source: links a data set (owned elsewhere) to the form.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr, TDataSet* dataSet = nullptr)
        : QObject(parent), DataSet(dataSet) {}
    TDataSet* DataSet = nullptr;
};

// A query placed on a form: owns its MySQL data set.
class TFormQuery : public QObject {
    Q_OBJECT
public:
    TFormQuery(db::TMySQLConnection& connection, QObject* parent = nullptr)
        : QObject(parent), FDataSet(connection) {}
    TMySQLDataSet& DataSet() { return FDataSet; }

private:
    TMySQLDataSet FDataSet;
};

// Table model over the records of a data set: one row per record, one column per visible field,
// the field's text as display text and its display label (or name) as header. It shows what the
// data set held at the last Reload().
class TDataSetModel : public QAbstractTableModel {
public:
    explicit TDataSetModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    // Takes the records and fields of the data set again.
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TDataSet* FDataSet = nullptr;
    std::vector<std::size_t> FColumns;  // field index of each column
    std::size_t FRows = 0;
};

// Grid table view bound to a data set; its data controller is the model.
class TDBGridView : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridView(QWidget* parent = nullptr);
    TDataSetModel* DataController() const { return FController; }

private:
    TDataSetModel* FController;
};

}  // namespace vesk
