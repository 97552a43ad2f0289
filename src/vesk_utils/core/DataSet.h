// A small record/data-set model for the form helpers: an ordered list of fields, records held in
// memory, a current record and the browse / edit / insert states. TMySQLDataSet fills it from a
// query of the connection layer and writes posted records back to the query's table.
//
//   TMySQLDataSet q(con);
//   q.SetSQL(u"SELECT id, ad, aktif FROM cari");
//   q.Open();                           // browse state, first record current
//   q.Edit();
//   q.FieldByName(u"ad").SetAsString(u"Yeni ad");
//   q.Post();                           // UPDATE ... WHERE id = <old id>
//
// Values are platform::Variant, one kind per field type:
//   ftSmallint, ftInteger, ftLargeint   Integer
//   ftBoolean                           Boolean
//   ftFloat                             Double (DECIMAL columns included)
//   ftDate, ftTime, ftDateTime          DateTime (days since 30.12.1899; a time is the fraction)
//   ftString, ftMemo                    Text
//   ftBytes, ftBlob                     Text holding one byte per code unit (0..255): the exact bytes
// and Null for a field without a value. Field values given in another kind are converted to the
// field's kind (text is read with the process format settings); a value that cannot be converted
// raises EFieldConvertError.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"

namespace db {
class TMySQLConnection;
}

namespace vesk {

// A data-set operation that the state or the structure does not allow ("Dataset not in edit or
// insert mode", "Field 'x' not found").
class EDataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text or value that cannot be converted to the field's kind.
class EFieldConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftLargeint, ftBoolean, ftFloat, ftDate, ftTime,
    ftDateTime, ftBytes, ftMemo, ftBlob
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TFieldKind { fkData, fkCalculated };

struct TFieldDef {
    std::u16string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

class TDataSet;

class TField {
public:
    TField(TDataSet& owner, std::u16string name, TFieldType dataType, int size);

    const std::u16string& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int Index() const;
    TDataSet& DataSet() const { return *FDataSet; }

    // Display properties, kept and copied; the model does not use them otherwise.
    bool Visible = true;
    std::u16string DisplayLabel;
    int DisplayWidth = 0;
    std::u16string EditMask;
    TFieldKind FieldKind = fkData;

    // Where the value comes from and goes to when posted (empty for fields of no table column).
    std::string OriginTable;     // table name as the server reports it
    std::string OriginDatabase;
    std::string OriginName;      // column name in the table
    bool IsKey = false;          // part of the table's primary key
    bool AutoIncrement = false;
    // Made by the data set from its query's columns (dropped and made again at the next Open);
    // then FieldNo is the 1-based column number.
    bool AutoCreated = false;
    int FieldNo = 0;

    // The value in the current record (the record being edited or inserted in those states).
    const platform::Variant& Value() const;
    // Sets the value (converted to the field's kind); the data set must be in edit or insert state.
    void SetValue(const platform::Variant& value);
    void Clear() { SetValue(platform::Variant::Null()); }
    bool IsNull() const;

    // Text of the value: numbers and dates in the process format settings, "" for Null; for
    // ftBytes/ftBlob the bytes as code units.
    std::u16string AsString() const;
    void SetAsString(const std::u16string& text);
    // 0 for Null; a Double is rounded; a text must be a whole number.
    std::int64_t AsInteger() const;
    void SetAsInteger(std::int64_t value);
    // False for Null; a number is true when not 0; a text is true for "True", "T", "Y", "Yes" (any
    // case) and for a number that is not 0 ("-1", "1").
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    // The exact bytes of a byte field (the UTF-8 form of a text field); "" for Null.
    std::string AsBytes() const;
    void SetAsBytes(std::string_view bytes);

    // Text of `value` as this field shows it (see AsString).
    std::u16string TextOf(const platform::Variant& value) const;

    // The value converted to the field's kind (no state check); raises EFieldConvertError.
    platform::Variant Convert(const platform::Variant& value) const;

private:
    TDataSet* FDataSet;
    std::u16string FFieldName;
    TFieldType FDataType;
    int FSize;
};

// The in-memory data set. Opening it without a source gives an empty data set with the fields as
// defined; records are inserted, edited and posted in memory.
class TDataSet {
public:
    TDataSet() = default;
    virtual ~TDataSet() = default;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // ---- structure ----
    std::vector<TFieldDef>& FieldDefs() { return FFieldDefs; }
    const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
    std::size_t FieldCount() const { return FFields.size(); }
    TField& Fields(std::size_t i) { return *FFields.at(i); }
    const TField& Fields(std::size_t i) const { return *FFields.at(i); }
    // Case-insensitive on ASCII letters; nullptr when there is none.
    TField* FindField(std::u16string_view name);
    // Raises EDataSetError "Field 'name' not found" when there is none.
    TField& FieldByName(std::u16string_view name);
    // Adds a field object (the data set owns it). The data set must be closed.
    TField& AddField(std::u16string name, TFieldType dataType, int size);
    // Creates the field object of a definition. The data set must be closed.
    TField& CreateField(const TFieldDef& def);
    // Removes every field object. The data set must be closed.
    void ClearFields();

    // ---- state ----
    TDataSetState State() const { return FState; }
    bool Active() const { return FState != dsInactive; }
    void Open();
    void Close();
    // Reads the records from the source again (browse state only); keeps the current record when
    // it is still there.
    void Refresh();

    // ---- navigation (a pending edit or insert is posted first) ----
    std::size_t RecordCount() const { return FRecords.size(); }
    bool IsEmpty() const { return FRecords.empty(); }
    // 1-based number of the current record, 0 for none.
    std::size_t RecNo() const { return FCurrent < 0 ? 0 : static_cast<std::size_t>(FCurrent) + 1; }
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    // Value of field `field` in record `record` (0-based), without moving; the stored record.
    const platform::Variant& RecordValue(std::size_t record, std::size_t field) const;

    // ---- editing ----
    // A new, empty record before the current one (at the end of an empty data set).
    void Insert();
    void Append();
    // The current record; an empty data set goes to insert state instead.
    void Edit();
    void Post();
    void Cancel();

protected:
    // Hooks of a data set with a source. DoOpen fills fields (when there are none) and records;
    // DoRefresh reads the records again (an in-memory data set keeps its own); DoPost stores `record` (the new values) in the source, given the stored values before the
    // edit (empty for an insert), and may complete `record` (an automatic key).
    virtual void DoOpen() {}
    virtual void DoRefresh() {}
    virtual void DoPost(TDataSetState state, std::vector<platform::Variant>& record,
                        const std::vector<platform::Variant>* oldRecord) {
        (void)state, (void)record, (void)oldRecord;
    }
    // Key of a record, used by Refresh to find the current record again; empty for none.
    virtual std::u16string RecordKey(const std::vector<platform::Variant>& record) const {
        (void)record;
        return {};
    }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckBrowseMode();  // posts a pending edit or insert

    std::vector<std::vector<platform::Variant>> FRecords;

private:
    friend class TField;
    const platform::Variant& CurrentValue(std::size_t field) const;
    void SetCurrentValue(std::size_t field, platform::Variant value);

    std::vector<TFieldDef> FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    TDataSetState FState = dsInactive;
    long long FCurrent = -1;         // index of the current record, -1 for none
    bool FEof = true, FBof = true;
    std::vector<platform::Variant> FBuffer;  // the record being edited or inserted
    long long FInsertAt = -1;
};

// A data set whose records are the rows of a query on a MySQL connection. The query is run buffered
// at Open and Refresh. Text columns are decoded by the connection's text flags (UTF-8 in Unicode
// mode, otherwise byte for byte); binary columns keep their bytes.
//
// Post writes the record to the one table the query's columns come from: an insert sends
// INSERT INTO `db`.`table` with the fields that are not Null (so the table's defaults apply) and
// takes an automatic key back; an edit sends UPDATE ... SET the changed columns WHERE the primary
// key has its old values (all old values of the record when the table has no primary key),
// LIMIT 1. Calculated fields and fields of no table column are not written. A record whose
// columns come from several tables, or from none, cannot be posted (EDataSetError).
//
// With fields already defined (CopyFieldStructure, AddField) Open binds them to the columns of the
// same name; a field without a column raises EDataSetError, a calculated field stays Null.
class TMySQLDataSet : public TDataSet {
public:
    explicit TMySQLDataSet(db::TMySQLConnection& connection);
    ~TMySQLDataSet() override;

    db::TMySQLConnection& Connection() { return *FConnection; }
    void SetSQL(std::u16string sql) { FSQL = std::move(sql); }
    const std::u16string& SQL() const { return FSQL; }

protected:
    void DoOpen() override;
    void DoRefresh() override;
    void DoPost(TDataSetState state, std::vector<platform::Variant>& record,
                const std::vector<platform::Variant>* oldRecord) override;
    std::u16string RecordKey(const std::vector<platform::Variant>& record) const override;

private:
    void ReadRecords(bool bindFields);
    std::u16string SqlLiteral(const TField& field, const platform::Variant& value);
    std::u16string QuotedName(const std::string& name) const;
    std::u16string DecodeText(std::string_view bytes) const;

    db::TMySQLConnection* FConnection;
    std::u16string FSQL;
};

// Field type of a MySQL column (type code, flags, character set number and length as sent).
TFieldType FieldTypeOfColumn(int typeCode, unsigned flags, unsigned charsetNr);

}  // namespace vesk
