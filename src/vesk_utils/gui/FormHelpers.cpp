/*
 * Moves data between data sets and Qt forms, and extracts the WHERE condition of a query. Fields
 * and controls are paired by name; the control's exact class, and then its tag, decide how a value
 * is shown or stored. Records are copied by field position, into a newly inserted record. Other
 * helpers copy a field structure, refresh the data components of a form and run a dialog over a
 * dimmed parent window.
 */
#include "vesk_utils/gui/FormHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QRadioButton>

#include <memory>
#include <typeinfo>

#include "platform/Text.h"
#include "script/Parser.h"
#include "vesk_utils/gui/FormControls.h"

namespace vesk {

namespace {

// ---- WHERE condition --------------------------------------------------------------------------

// Keyword codes of the generic SQL table.
constexpr int kSelect = 147, kWith = 156, kWhere = 155;
// Met at depth 0 after WITH, these mean that the main statement is not a query, and the result is
// empty.
constexpr int kUpdate = 153, kDelete = 108, kInsert = 121;
constexpr int kClauseEnds[] = {118 /*GROUP*/, 119 /*HAVING*/, 152 /*UNION*/, 129 /*MINUS*/, 135 /*ORDER*/};

// The generic SQL lexer, with backquoted names read as quoted identifiers as well, so that a
// column named `order` or `where` never ends or starts the condition.
class TWhereParser : public script::TSQLParser {
public:
    // InitParser runs here, when this class is already in effect: a virtual call made from a base
    // constructor would not reach the overrides below.
    explicit TWhereParser(std::u16string text) : TSQLParser(std::move(text)) { TWhereParser::InitParser(); }

protected:
    void InitParser() override { TSQLParser::InitParser(); }
    bool IsIdentQuoteChar(char16_t ch) const override { return ch == u'"' || ch == u'`'; }
};

bool IsClauseEnd(int code) {
    for (int c : kClauseEnds)
        if (c == code) return true;
    return false;
}

// The next token that is neither blank nor comment.
int NextWord(script::TParser& p) {
    int t;
    do t = p.GetNextToken();
    while (t == script::TokenBlank || t == script::TokenComment);
    return t;
}

// ---- controls ---------------------------------------------------------------------------------

QWidget* FindControl(QWidget* form, const std::u16string& name) {
    // An empty name must not match, since controls without an object name are common. The search
    // covers children at every depth but not the form itself, ignores the case of ASCII letters,
    // and the first match wins.
    if (!form || name.empty()) return nullptr;
    const auto children = form->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (!w->objectName().isEmpty() && platform::SameTextAscii(w->objectName().toStdU16String(), name)) return w;
    return nullptr;
}

// The object's class is exactly T: descendants do not count, also those without a meta-object of
// their own.
template <class T>
bool IsExactly(const QObject* o) {
    // typeid looks at the object's dynamic type through the pointer, so o must not be null
    // (std::bad_typeid otherwise).
    return typeid(*o) == typeid(T);
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

[[noreturn]] void InvalidCast(const QWidget* control, const char* wanted) {
    throw EInvalidCast(std::string("Invalid class typecast: control '") + control->objectName().toStdString() + "' (" +
                       control->metaObject()->className() + ") is not " + wanted);
}

// Records which bytes a label shows, so that saving an unchanged picture gives them back.
const char* const kImageBytes = "veskImageBytes";
// Cache key of the pixmap that was made from the stored bytes; a different key on the label means
// the picture was replaced since.
const char* const kImageKey = "veskImageKey";

void LoadImage(QLabel* label, const TField& f) {
    // Picture and both properties are cleared first, so a null field or undecodable data leaves
    // neither an old picture nor a stale key behind.
    label->clear();
    label->setProperty(kImageBytes, QVariant());
    label->setProperty(kImageKey, QVariant());
    if (f.IsNull()) return;
    const std::string bytes = f.AsBytes();
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QImage image;
    if (!image.loadFromData(data, "JPEG"))
        throw EInvalidGraphic("JPEG error: the data of field '" + platform::Utf16ToUtf8(f.FieldName()) + "' is not a JPEG image");
    const QPixmap pixmap = QPixmap::fromImage(image);
    label->setPixmap(pixmap);
    label->setProperty(kImageBytes, data);
    // The key is taken from the label's own pixmap after setPixmap, because that is the one
    // SaveImage compares with.
    label->setProperty(kImageKey, label->pixmap().cacheKey());
}

void SaveImage(QLabel* label, TField& f) {
    const QPixmap pixmap = label->pixmap();
    // A label without a picture stores null, the counterpart of LoadImage clearing the label for a
    // null field.
    if (pixmap.isNull()) {
        f.Clear();
        return;
    }
    QByteArray data;
    const QVariant key = label->property(kImageKey);
    // Same picture as loaded: the original bytes go back, since encoding to JPEG again would lose
    // quality and change the field's data. The validity test matters because a missing key would
    // convert to 0.
    if (key.isValid() && key.toLongLong() == pixmap.cacheKey()) {
        data = label->property(kImageBytes).toByteArray();
    } else {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!pixmap.save(&buffer, "JPEG"))
            throw EInvalidGraphic("JPEG error: the picture of '" + label->objectName().toStdString() + "' cannot be saved");
    }
    f.SetAsBytes(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}

void SetChecked(QAbstractButton* button, bool checked) {
    // An exclusive radio button (by itself or through its group) refuses to be unchecked; the
    // field decides here.
    QButtonGroup* group = button->group();
    // Both kinds of exclusivity are remembered, switched off around setChecked and then restored,
    // so the button behaves for the user as before. Without this, setChecked(false) on the checked
    // button of an exclusive set would have no effect.
    const bool groupExclusive = group && group->exclusive();
    const bool exclusive = button->autoExclusive();
    if (groupExclusive) group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
    if (groupExclusive) group->setExclusive(true);
}

QListWidgetItem* SelectedItem(QListWidget* list) {
    const auto selected = list->selectedItems();
    // Also keeps first() from being called on an empty list, which Qt does not allow.
    if (selected.isEmpty()) throw EItemListError("List index out of bounds (-1): nothing is selected in '" + list->objectName().toStdString() + "'");
    return selected.first();
}

// The order of the tests matters: labels, editable combo boxes, lists and check or radio buttons
// are recognised by exact class before the tag is looked at. What remains must be a combo box when
// the tag is not 0 and a line edit when it is 0; so a combo box that is not editable, with tag 0,
// raises EInvalidCast. The last two casts accept descendants, the earlier tests do not.
void FieldToControl(QWidget* c, const TField& f) {
    const int tag = ComponentTag(c);
    if (IsExactly<QLabel>(c)) {
        LoadImage(static_cast<QLabel*>(c), f);
    } else if (IsExactly<QComboBox>(c) && static_cast<QComboBox*>(c)->isEditable()) {
        static_cast<QComboBox*>(c)->setEditText(Q(f.AsString()));
    } else if (IsExactly<QListWidget>(c)) {
        auto* list = static_cast<QListWidget*>(c);
        list->clearSelection();
        int found = -1;
        // A nonzero tag means that the field holds the id kept in the items' UserRole data; tag 0
        // means that it holds the item's text.
        if (tag != 0) {
            const std::int64_t id = f.AsInteger();
            // Items without UserRole data are skipped, since their invalid variant would convert
            // to 0 and wrongly match id 0. The loop stops at the first match.
            for (int i = 0; i < list->count() && found < 0; ++i)
                if (list->item(i)->data(Qt::UserRole).isValid() && list->item(i)->data(Qt::UserRole).toLongLong() == id) found = i;
        } else {
            const QString text = Q(f.AsString());
            for (int i = 0; i < list->count() && found < 0; ++i)
                if (list->item(i)->text() == text) found = i;
        }
        // With no match found is -1, which leaves the list without a current row. The current row
        // is not selected in every selection mode, hence the explicit setSelected.
        list->setCurrentRow(found);
        if (found >= 0) list->item(found)->setSelected(true);
    } else if (IsExactly<QCheckBox>(c) || IsExactly<QRadioButton>(c)) {
        SetChecked(static_cast<QAbstractButton*>(c), f.AsBoolean());
    } else if (tag != 0) {
        auto* combo = qobject_cast<QComboBox*>(c);
        if (!combo) InvalidCast(c, "a combo box");
        combo->setCurrentIndex(static_cast<int>(f.AsInteger()));
    } else {
        auto* edit = qobject_cast<QLineEdit*>(c);
        if (!edit) InvalidCast(c, "an edit control");
        edit->setText(Q(f.AsString()));
    }
}

// The way back from control to field, with the same order of class and tag tests as
// FieldToControl. A list without a selection raises instead of storing an empty value.
void ControlToField(QWidget* c, TField& f) {
    const int tag = ComponentTag(c);
    if (IsExactly<QLabel>(c)) {
        SaveImage(static_cast<QLabel*>(c), f);
    } else if (IsExactly<QComboBox>(c) && static_cast<QComboBox*>(c)->isEditable()) {
        f.SetAsString(U(static_cast<QComboBox*>(c)->currentText()));
    } else if (IsExactly<QListWidget>(c)) {
        QListWidgetItem* item = SelectedItem(static_cast<QListWidget*>(c));
        if (tag != 0) f.SetAsInteger(item->data(Qt::UserRole).toLongLong());
        else f.SetAsString(U(item->text()));
    } else if (IsExactly<QCheckBox>(c) || IsExactly<QRadioButton>(c)) {
        f.SetAsString(static_cast<QAbstractButton*>(c)->isChecked() ? u"-1" : u"0");
    } else if (tag != 0) {
        auto* combo = qobject_cast<QComboBox*>(c);
        if (!combo) InvalidCast(c, "a combo box");
        const int index = combo->currentIndex();
        // An index of -1 means that no entry is chosen; raising here keeps a default 0 from being
        // stored as if it were an id.
        if (index < 0) throw EItemListError("List index out of bounds (-1): nothing is selected in '" + combo->objectName().toStdString() + "'");
        f.SetAsInteger(combo->itemData(index, Qt::UserRole).toLongLong());
    } else {
        auto* edit = qobject_cast<QLineEdit*>(c);
        if (!edit) InvalidCast(c, "an edit control");
        f.SetAsString(U(edit->text()));
    }
}

// The first main window among the top-level widgets; without one the active window, which may be
// null.
QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w;
    return QApplication::activeWindow();
}

}  // namespace

// Scans the tokens once, counting parentheses so that only words of the main query count. For
// "select a from t where x=1" the condition starts at index 22 and ends at the text's length 25,
// giving "x=1". The text is cut out of the original sql, so its case, spacing and comments stay as
// written. Anything that is not a query, or has no WHERE at depth 0, gives an empty text.
std::u16string GetWhereCondition(std::u16string_view sql) {
    TWhereParser p{std::u16string(sql)};
    // Blanks must arrive as tokens, because the step after WHERE tests for one; NextWord skips
    // blanks and comments where they are not wanted.
    p.SetOmitBlank(false);
    p.SetOmitComment(false);
    p.SetQuotedString(true);

    // 1. A query: SELECT first, or WITH and then the SELECT of the main query at depth 0.
    int t = NextWord(p);
    // In "with c as (select 1) select a from c" the first SELECT is at depth 1 and is passed over;
    // the second, at depth 0, ends this loop.
    if (t == kWith) {
        int depth = 0;
        for (;;) {
            t = p.GetNextToken();
            if (t == script::TokenEnd) return {};
            if (t == script::CodeOpenParen) ++depth;
            else if (t == script::CodeCloseParen) --depth;
            else if (depth == 0 && (t == kUpdate || t == kDelete || t == kInsert)) return {};
            else if (depth == 0 && t == kSelect) break;
        }
    } else if (t != kSelect) {
        return {};
    }

    // 2./3. The WHERE at depth 0 starts the condition; a clause word at depth 0 or the end ends it.
    std::int64_t start = -1;
    std::int64_t end = static_cast<std::int64_t>(sql.size());
    int depth = 0;
    for (;;) {
        t = p.GetNextToken();
        if (t == script::TokenEnd) break;
        if (t == script::CodeOpenParen) {
            ++depth;
        } else if (t == script::CodeCloseParen) {
            --depth;
        } else if (depth == 0 && t == kWhere && start < 0) {
            // The condition begins after the word WHERE and after a blank token that follows it.
            // Any other token, such as the parenthesis in "where(a=1)", is handed back so that the
            // main loop still counts its depth.
            start = p.CurrPos();
            if (p.GetNextToken() == script::TokenBlank) start = p.CurrPos();
            else p.Back();
        } else if (depth == 0 && IsClauseEnd(t)) {
            // This ends the scan even when no WHERE was met: in "select a from t union select b
            // from u where c=1" the WHERE belongs to the second query, and the result is empty.
            end = p.PrevPos();
            break;
        }
    }
    if (start < 0 || end < start) return {};
    return std::u16string(sql.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

QString DataFormHelpers::GetWhere(const QString& SQL) {
    return QString::fromStdU16String(GetWhereCondition(SQL.toStdU16String()));
}

void DataFormHelpers::AlanlardanEkrana(QWidget* aForm, TDataSet& mQ, const QString& lockVal) {
    (void)lockVal;
    // Fields without a control of their name are skipped, so a form may show just some of the
    // fields.
    for (std::size_t i = 0; i < mQ.FieldCount(); ++i) {
        const TField& f = mQ.Fields(i);
        if (QWidget* c = FindControl(aForm, f.FieldName())) FieldToControl(c, f);
    }
}

void DataFormHelpers::EkrandanAlanlara(QWidget* aForm, TDataSet& mQ, const QString& lockVal) {
    (void)lockVal;
    // Fields are written one after another; when a control raises, the fields before it already
    // hold their new values.
    for (std::size_t i = 0; i < mQ.FieldCount(); ++i) {
        TField& f = mQ.Fields(i);
        if (QWidget* c = FindControl(aForm, f.FieldName())) ControlToField(c, f);
    }
}

// Values come in field order, so the position in the result is the field index that both copying
// methods below rely on.
std::vector<platform::Variant> DataFormHelpers::CopyOneRecord(TDataSet& DataSet) {
    std::vector<platform::Variant> values;
    values.reserve(DataSet.FieldCount());
    for (std::size_t i = 0; i < DataSet.FieldCount(); ++i) values.push_back(DataSet.Fields(i).Value());
    return values;
}

void DataFormHelpers::DuplicateCurrentRecord(TDataSet& aDataSet) {
    // Read before Insert, because afterwards the fields belong to the new record. The new record
    // is not posted here; that is left to the caller.
    const auto values = CopyOneRecord(aDataSet);
    aDataSet.Insert();
    for (std::size_t i = 0; i < values.size() && i < aDataSet.FieldCount(); ++i) aDataSet.Fields(i).SetValue(values[i]);
}

void DataFormHelpers::CopyRecord2DataSet(TDataSet& dsSource, TDataSet& dsTarget) {
    const auto values = CopyOneRecord(dsSource);
    // Fields are matched by position, not by name. A target with more fields than the source is
    // refused before Insert, so it stays untouched; with 3 source and 2 target fields the third
    // value is ignored.
    if (dsTarget.FieldCount() > values.size()) throw EVariantBoundsError("Variant or safe array index out of bounds");
    dsTarget.Insert();
    for (std::size_t i = 0; i < dsTarget.FieldCount(); ++i) dsTarget.Fields(i).SetValue(values[i]);
}

// Source and Target must be different data sets, since the target's fields are cleared before the
// source's are read. Each definition goes both into FieldDefs and into a created field, which then
// takes over the display settings. Target is left closed.
void DataFormHelpers::CopyFieldStructure(TDataSet& Source, TDataSet& Target) {
    Target.Close();
    Target.ClearFields();
    Target.FieldDefs().clear();
    for (std::size_t i = 0; i < Source.FieldCount(); ++i) {
        const TField& s = Source.Fields(i);
        const TFieldDef def{s.FieldName(), s.DataType(), s.Size()};
        Target.FieldDefs().push_back(def);
        TField& t = Target.CreateField(def);
        t.Visible = s.Visible;
        t.DisplayLabel = s.DisplayLabel;
        t.DisplayWidth = s.DisplayWidth;
        t.EditMask = s.EditMask;
        // Only the calculated kind is carried over; for other kinds the field keeps what
        // CreateField gave it.
        if (s.FieldKind == fkCalculated) t.FieldKind = fkCalculated;
    }
}

// Works on the children of target at every depth, not on target itself. A nonzero tag exempts a
// component, and data sets outside the browse state are left alone, so that a record being edited
// or inserted is not disturbed.
void DataFormHelpers::RefreshDataSet(QWidget* target) {
    if (!target) return;
    const auto components = target->findChildren<QObject*>();
    for (QObject* c : components) {
        if (ComponentTag(c) != 0) continue;
        if (IsExactly<TDataSource>(c)) {
            TDataSet* ds = static_cast<TDataSource*>(c)->DataSet;
            if (ds && ds->State() == dsBrowse) ds->Refresh();
        } else if (IsExactly<TFormQuery>(c)) {
            TDataSet& ds = static_cast<TFormQuery*>(c)->DataSet();
            if (ds.State() == dsBrowse) ds.Refresh();
        } else if (IsExactly<TDBGridView>(c)) {
            TDataSetModel* controller = static_cast<TDBGridView*>(c)->DataController();
            // The grid only takes over what its data set holds now; it does not refresh the data
            // set itself.
            if (controller->DataSet() && controller->DataSet()->State() == dsBrowse) controller->Reload();
        }
    }
}

// Covers the parent with a half-transparent black window while the dialog runs, and returns the
// dialog's result code. Without a parent the main or active window is used; if there is none
// either, the dialog runs without an overlay.
int DataFormHelpers::ShowObviousModal(QDialog* AForm, QWidget* AParent) {
    if (!AParent) AParent = MainWindow();
    std::unique_ptr<QWidget> overlay;
    if (AParent) {
        // The overlay must not take the focus, which belongs to the dialog opened after it.
        overlay = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        overlay->setObjectName(QStringLiteral("veskObviousOverlay"));
        overlay->setAttribute(Qt::WA_ShowWithoutActivating);
        overlay->setAttribute(Qt::WA_StyledBackground);
        overlay->setStyleSheet(QStringLiteral("background-color: black;"));
        overlay->setWindowOpacity(128.0 / 255.0);
        // The overlay is a window without a parent, so it needs screen coordinates: the parent's
        // top left corner is mapped to global ones. The geometry is set once and does not follow
        // the parent if that moves.
        overlay->setGeometry(QRect(AParent->mapToGlobal(QPoint(0, 0)), AParent->size()));
        overlay->show();
    }
    // The overlay goes when this returns, also when the modal form raises.
    return AForm->exec();
}

}  // namespace vesk
