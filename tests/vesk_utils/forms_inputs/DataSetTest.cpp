// The in-memory data set: value conversions, states and navigation; the modal form over a dimmed
// parent (Qt offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include <cmath>

#include "QtTestApp.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/gui/FormHelpers.h"

namespace {

// Exercises the in-memory data set first, then the modal form shown over a dimmed parent. The
// fixture opens a set with one field for each kind under test and leaves a freshly appended record
// pending, so a test can write values at once and then post, cancel or navigate. The expected
// texts rest on the Turkish format settings that the fixture applies. The modal tests register a
// callback before the blocking call; it inspects the overlay while the dialog runs, then closes
// the dialog so that the call returns.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new qttest::QtEnvironment);

using platform::Variant;
using vesk::TDataSet;

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings hold for the whole process and must be in place before any conversion: the
        // expected texts use a decimal comma and day.month.year dates.
        vesk::ApplyTurkishFormatSettings();
        ds.AddField(u"metin", vesk::ftString, 20);
        ds.AddField(u"sayi", vesk::ftInteger, 0);
        ds.AddField(u"tutar", vesk::ftFloat, 0);
        ds.AddField(u"gun", vesk::ftDate, 0);
        ds.AddField(u"an", vesk::ftDateTime, 0);
        ds.AddField(u"saat", vesk::ftTime, 0);
        ds.AddField(u"evet", vesk::ftBoolean, 0);
        ds.AddField(u"veri", vesk::ftBlob, 0);
        // All fields are added before this call, because AddField raises on an open set.
        ds.Open();
        // Leaves the set in an inserting state. In the browsing state every SetAsString below
        // would raise EDataSetError.
        ds.Append();
    }
    TDataSet ds;
};

struct TextCase {
    const char16_t* field;
    const char16_t* input;
    const char16_t* shown;  // AsString afterwards; nullptr: the input raises
};

TEST_F(DataSetTest, TextIsConvertedToTheFieldsKindAndShownInTheProcessFormats) {
    const TextCase cases[] = {
        {u"metin", u" Şeker ", u" Şeker "},
        {u"sayi", u"-42", u"-42"},
        {u"sayi", u" 7 ", u"7"},
        {u"sayi", u"", u""},
        {u"sayi", u"1,5", nullptr},
        {u"sayi", u"12x", nullptr},
        {u"sayi", u"99999999999999999999", nullptr},
        {u"tutar", u"1234,5", u"1234,5"},
        {u"tutar", u"-0,25", u"-0,25"},
        {u"tutar", u"abc", nullptr},
        {u"tutar", u"1E15", u"1E15"},  // large and small numbers as the library's FloatToStr writes them
        {u"tutar", u"0,00001", u"1E-5"},
        {u"gun", u"05.01.2024", u"05.01.2024"},
        {u"gun", u"2024-01-05", u"05.01.2024"},
        {u"gun", u"31.02.2024", nullptr},
        {u"gun", u"0000-00-00", u""},  // the server's zero date has no date-time
        {u"an", u"05.01.2024 09:05:07", u"05.01.2024 09:05:07"},
        {u"an", u"2024-01-05 23:59:59.5", u"05.01.2024 23:59:59"},  // milliseconds are not shown
        {u"an", u"05.01.2024", u"05.01.2024"},
        {u"an", u"05.01.2024 24:00", nullptr},
        {u"saat", u"12:34:56", u"12:34:56"},
        {u"saat", u"08:05", u"08:05:00"},
        {u"saat", u"12:60", nullptr},
        {u"evet", u"True", u"True"},
        {u"evet", u"-1", u"True"},
        {u"evet", u"0", u"False"},
        {u"evet", u"belki", nullptr},
        {u"veri", u"\u00FF\u00E7A", u"\u00FF\u00E7A"},
    };
    // All rows share the one pending record, so a row overwrites whatever an earlier row left in
    // the same field.
    for (const auto& c : cases) {
        vesk::TField& f = ds.FieldByName(c.field);
        const std::u16string input = c.input;
        // The label is converted to UTF-8 so that a failing row is named readably in the test
        // output.
        const std::string label = QString::fromStdU16String(std::u16string(c.field) + u" <- " + c.input).toStdString();
        if (!c.shown) {
            // Only the exception is checked; what the field holds after a refused text is left
            // open.
            EXPECT_THROW(f.SetAsString(input), vesk::EFieldConvertError) << label;
            continue;
        }
        f.SetAsString(input);
        EXPECT_EQ(f.AsString(), std::u16string(c.shown)) << label;
    }
}

TEST_F(DataSetTest, ValuesOfOtherKindsAreConverted) {
    ds.FieldByName(u"sayi").SetValue(Variant(2.5));  // rounded half to even
    EXPECT_EQ(ds.FieldByName(u"sayi").Value(), Variant(std::int64_t{2}));
    // True becomes -1 in an integer field, not 1.
    ds.FieldByName(u"sayi").SetValue(Variant(true));
    EXPECT_EQ(ds.FieldByName(u"sayi").AsInteger(), -1);
    // The integer 3 is stored as the floating-point value 3.0; the comparison is on the stored
    // value, not on its text.
    ds.FieldByName(u"tutar").SetValue(Variant(3));
    EXPECT_EQ(ds.FieldByName(u"tutar").Value(), Variant(3.0));
    ds.FieldByName(u"metin").SetValue(Variant(1.5));
    EXPECT_EQ(ds.FieldByName(u"metin").AsString(), u"1,5");
    // 45296.75 is 05.01.2024 at 18:00; a date field keeps only the whole day, 45296.
    ds.FieldByName(u"gun").SetValue(Variant(platform::DateTime{45296.75}));  // the time goes
    EXPECT_EQ(ds.FieldByName(u"gun").Value(), Variant(platform::DateTime{45296.0}));
    // Before 30.12.1899 the fraction still counts forward from the day's midnight; a time that
    // rounds to the next midnight shows the next day.
    ds.FieldByName(u"an").SetValue(Variant(platform::DateTime{-1.25}));
    // -1.25 splits into day -1, which is 29.12.1899, and a quarter of a day counted forward, which
    // gives 06:00.
    EXPECT_EQ(ds.FieldByName(u"an").AsString(), u"29.12.1899 06:00:00");
    ds.FieldByName(u"an").SetValue(Variant(platform::DateTime{-1.9999999999}));
    // The fraction 0.9999999999 lies about nine microseconds before midnight, so it rounds up to
    // day 0. A midnight time is not shown, which leaves the date alone.
    EXPECT_EQ(ds.FieldByName(u"an").AsString(), u"30.12.1899");
    ds.FieldByName(u"evet").SetValue(Variant(0));
    EXPECT_FALSE(ds.FieldByName(u"evet").AsBoolean());
    ds.FieldByName(u"metin").SetValue(Variant::Null());
    EXPECT_TRUE(ds.FieldByName(u"metin").IsNull());
    // A null text field still reads as an empty string, so only IsNull tells the two apart.
    EXPECT_EQ(ds.FieldByName(u"metin").AsString(), u"");
    // A text with characters beyond one byte goes into a byte field as its UTF-8 form.
    ds.FieldByName(u"veri").SetAsString(u"ş");
    EXPECT_EQ(ds.FieldByName(u"veri").AsBytes(), "\xC5\x9F");
}

TEST_F(DataSetTest, BooleanReadingOfTexts) {
    const std::pair<const char16_t*, bool> cases[] = {{u"-1", true}, {u"0", false}, {u"1", true}, {u"T", true},
                                                      {u"true", true}, {u"Y", true}, {u"F", false}, {u"", false},
                                                      {u"hayır", false}, {u"0,0", false}, {u"2,5", true}};
    // Numeric texts are true when not zero, with the decimal comma understood. A word that is
    // neither a number nor a true word reads as false without raising, whereas writing such a word
    // into a boolean field raises.
    for (const auto& [text, value] : cases) {
        ds.FieldByName(u"metin").SetAsString(text);
        EXPECT_EQ(ds.FieldByName(u"metin").AsBoolean(), value) << QString::fromStdU16String(text).toStdString();
    }
}

TEST_F(DataSetTest, StatesAndNavigation) {
    // Fills the record that SetUp appended, which becomes the first of the three.
    ds.FieldByName(u"sayi").SetAsInteger(1);
    ds.Post();
    ds.Append();
    ds.FieldByName(u"sayi").SetAsInteger(3);
    ds.Post();
    // First and Next land on the record holding 3, so the insert goes between 1 and 3.
    ds.First();
    ds.Next();
    ds.Insert();  // before the current record
    ds.FieldByName(u"sayi").SetAsInteger(2);
    ds.Post();
    // RecNo counts from 1, unlike the record index of RecordValue below.
    EXPECT_EQ(ds.RecNo(), 2u);
    std::vector<std::int64_t> order;
    for (ds.First(); !ds.Eof(); ds.Next()) order.push_back(ds.FieldByName(u"sayi").AsInteger());
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3}));
    ds.Last();
    EXPECT_EQ(ds.FieldByName(u"sayi").AsInteger(), 3);
    // Two steps back from the third record reach the first; the further one cannot move, so Bof
    // holds and the first record stays current.
    ds.Prior();
    ds.Prior();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName(u"sayi").AsInteger(), 1);

    // Browsing: values cannot be set; moving posts a pending edit.
    EXPECT_THROW(ds.FieldByName(u"sayi").SetAsInteger(9), vesk::EDataSetError);
    ds.Edit();
    ds.FieldByName(u"sayi").SetAsInteger(10);
    ds.Next();
    EXPECT_EQ(ds.State(), vesk::dsBrowse);
    // Record 0 and field 1, both counted from zero: "sayi" is the second field added.
    EXPECT_EQ(ds.RecordValue(0, 1), Variant(std::int64_t{10}));

    // The structure changes only while closed.
    EXPECT_THROW(ds.AddField(u"yeni", vesk::ftString, 1), vesk::EDataSetError);
    EXPECT_THROW(ds.FieldByName(u"yok"), vesk::EDataSetError);
    ds.Close();
    // Closing drops the records but keeps the fields, which can still be looked up and read as
    // null.
    EXPECT_EQ(ds.RecordCount(), 0u);
    EXPECT_TRUE(ds.FieldByName(u"sayi").IsNull());
    EXPECT_THROW(ds.Edit(), vesk::EDataSetError);
}

TEST_F(DataSetTest, EditOfAnEmptyDataSetInsertsAndRefreshKeepsMemoryRecords) {
    // Discards the record SetUp appended, which leaves an open set with no records.
    ds.Cancel();
    EXPECT_TRUE(ds.IsEmpty());
    ds.Edit();
    EXPECT_EQ(ds.State(), vesk::dsInsert);
    ds.FieldByName(u"metin").SetAsString(u"tek");
    ds.Post();
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), 1u);
    EXPECT_EQ(ds.FieldByName(u"metin").AsString(), u"tek");
}

TEST_F(DataSetTest, RecordCopiesBetweenMemoryDataSets) {
    ds.FieldByName(u"metin").SetAsString(u"kaynak");
    ds.FieldByName(u"sayi").SetAsInteger(5);
    ds.Post();
    vesk::DataFormHelpers util;
    TDataSet small;
    small.AddField(u"ad", vesk::ftString, 20);
    small.AddField(u"no", vesk::ftString, 5);
    small.Open();
    util.CopyRecord2DataSet(ds, small);  // by position; the integer becomes text
    EXPECT_EQ(small.FieldByName(u"ad").AsString(), u"kaynak");
    EXPECT_EQ(small.FieldByName(u"no").AsString(), u"5");
    small.Post();
    // More target fields than source values.
    EXPECT_THROW(util.CopyRecord2DataSet(small, ds), vesk::EVariantBoundsError);
    // The failed copy leaves no half-filled record behind in the target.
    EXPECT_EQ(ds.State(), vesk::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1u);
    // A data set without fields copies nothing and binds nothing.
    TDataSet none;
    EXPECT_TRUE(util.CopyOneRecord(none).empty());
}

// ---- ShowObviousModal -----------------------------------------------------------------------------

QWidget* Overlay() {
    // The search also covers hidden top-level windows, so a null result means the overlay was
    // destroyed and not merely hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("veskObviousOverlay")) return w;
    return nullptr;
}

TEST(ShowObviousModalTest, DimsTheParentWhileTheFormRunsAndReturnsItsResult) {
    QWidget parent;
    parent.setGeometry(120, 80, 500, 300);
    parent.show();
    QDialog dialog;
    QRect overlayRect;
    double opacity = 0;
    bool visible = false;
    // Must be registered before ShowObviousModal, which blocks until the dialog ends. The overlay
    // exists only during that time, so its properties are copied out here and compared afterwards.
    qttest::WhenModal([&](QDialog* d) {
        if (QWidget* o = Overlay()) {
            overlayRect = o->geometry();
            opacity = o->windowOpacity();
            visible = o->isVisible();
        }
        d->done(7);
    });
    vesk::DataFormHelpers util;
    EXPECT_EQ(util.ShowObviousModal(&dialog, &parent), 7);
    // The overlay covers the parent's client area in screen coordinates, without the window frame.
    EXPECT_EQ(overlayRect, QRect(parent.mapToGlobal(QPoint(0, 0)), parent.size()));
    // 128/255 is about 0.502; the tolerance absorbs rounding in how the opacity is stored.
    EXPECT_NEAR(opacity, 128.0 / 255.0, 0.01);
    EXPECT_TRUE(visible);
    EXPECT_EQ(Overlay(), nullptr);  // freed afterwards
}

TEST(ShowObviousModalTest, WithoutAParentTheMainWindowIsDimmed) {
    QMainWindow main;
    main.setGeometry(10, 20, 640, 480);
    main.show();
    QDialog dialog;
    QRect overlayRect;
    qttest::WhenModal([&](QDialog* d) {
        if (QWidget* o = Overlay()) overlayRect = o->geometry();
        d->reject();
    });
    vesk::DataFormHelpers util;
    EXPECT_EQ(util.ShowObviousModal(&dialog, nullptr), QDialog::Rejected);
    // If no overlay had been found, the rectangle would still be empty and this comparison would
    // fail.
    EXPECT_EQ(overlayRect, QRect(main.mapToGlobal(QPoint(0, 0)), main.size()));
    EXPECT_EQ(Overlay(), nullptr);
}

}  // namespace
