// Data-set and form helpers of the utility object (TVeskUtil): fields <-> the controls of a form,
// record and structure copies between data sets, refreshing a form's data sets, the WHERE
// condition of a query text, and a modal form shown over a dimmed parent.
//
// Field <-> control binding. A field and a control belong together when a child widget of the form
// has the field's name as object name (ASCII letters compared without case). Fields without such a
// control are skipped. The control's kind is decided by its exact class, in this order (the tag is
// the dynamic property "tag", 0 when absent):
//
//   control (exact class)       tag    record -> form                     form -> record
//   QLabel (image box)          any    picture cleared; a non-null field  the shown picture's bytes (the
//                                      is read as a JPEG image            loaded bytes when unchanged,
//                                                                         else JPEG); Null without one
//   QComboBox, editable         any    edit text := field text            field := edit text
//   (lookup combo box)
//   QListWidget                 != 0   item whose id (Qt::UserRole data)  field := id of the selected item
//                                      equals the field is selected
//   QListWidget                 0      item whose text equals the field   field := text of the selected item
//   QCheckBox, QRadioButton     any    checked := field as Boolean        field := "-1" / "0"
//   any other class             != 0   taken as a QComboBox: current      field := id (Qt::UserRole data)
//                                      index := field as integer          of the current item
//   any other class             0      taken as a QLineEdit: text :=      field := text
//                                      field text
//
// A control of another class in the last two rows raises EInvalidCast and stops the transfer at
// that field (earlier fields keep their new values). Saving a list or a tagged combo box with
// nothing selected raises EItemListError. An image field holding no JPEG raises EInvalidGraphic.
#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

#include "platform/Variant.h"
#include "vesk_utils/core/DataSet.h"

class QDialog;
class QWidget;

namespace vesk {

// A control is not of the kind its binding needs.
class EInvalidCast : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index outside an item list ("List index out of bounds (-1)").
class EItemListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// An index outside a variant array ("Variant or safe array index out of bounds").
class EVariantBoundsError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Picture data that cannot be read as the expected image format.
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The WHERE condition of a SELECT text, read by the generic SQL lexer: the text after the WHERE
// keyword at parenthesis depth 0 (and the blank after it) up to the first GROUP, HAVING, UNION,
// MINUS or ORDER at depth 0 or the end. Empty when the text is no query (its first word, after
// blanks and comments, is neither SELECT nor a WITH followed by a SELECT at depth 0) or has no
// top-level WHERE. Strings, comments and quoted names ("..." and `...`) never count as keywords.
//   GetWhereCondition(u"SELECT * FROM t WHERE a = 1 ORDER BY a") == u"a = 1 "
std::u16string GetWhereCondition(std::u16string_view sql);

class DataFormHelpers {
public:
    // Every field of the current record of `mQ` to the control of the same name on `aForm`.
    void AlanlardanEkrana(QWidget* aForm, TDataSet& mQ, const QString& lockVal = QString());
    // Every control bound to a field of `mQ` (in edit or insert state) back to the field. Neither
    // posts nor cancels.
    void EkrandanAlanlara(QWidget* aForm, TDataSet& mQ, const QString& lockVal = QString());

    // The values of the current record, element i = field i.
    std::vector<platform::Variant> CopyOneRecord(TDataSet& DataSet);
    // Inserts a copy of the current record (not posted).
    void DuplicateCurrentRecord(TDataSet& aDataSet);
    // Inserts into `dsTarget` a record whose field i gets field i of the current record of
    // `dsSource` (by position); not posted. A target with more fields than the source raises
    // EVariantBoundsError before anything is inserted.
    void CopyRecord2DataSet(TDataSet& dsSource, TDataSet& dsTarget);
    // Closes `Target` and gives it the fields of `Source`: name, type, size, visibility, display
    // label and width, edit mask, calculated kind.
    void CopyFieldStructure(TDataSet& Source, TDataSet& Target);
    // Refreshes the data sets of the form's children in child order: data sources (TDataSource),
    // query components (TFormQuery) and bound grids (TDBGridView, whose model reloads) of exactly
    // these classes, with tag 0 and whose data set is in browse state.
    void RefreshDataSet(QWidget* target);
    QString GetWhere(const QString& SQL);
    // Shows `AForm` modally over a black, half-transparent borderless window that covers the
    // client area of `AParent` (the application's main window when none) and returns its result.
    int ShowObviousModal(QDialog* AForm, QWidget* AParent = nullptr);
};

}  // namespace vesk
