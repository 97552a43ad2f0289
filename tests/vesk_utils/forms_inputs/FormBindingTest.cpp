// Fields <-> the controls of a form, over an in-memory data set (Qt offscreen).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include "QtTestApp.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/gui/VeskUtil.h"

namespace {

// Checks the copying of values between a record and the controls of a form, in both directions. A
// control belongs to the field whose name matches its object name, and its class together with its
// "tag" property decides how the value is converted. Tests usually post a record with FillRecord,
// load it with AlanlardanEkrana, change controls, call Edit and save with EkrandanAlanlara. A save
// walks the fields in order, so the lists and the tagged combo box need a chosen item even in
// tests about other controls.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new qttest::QtEnvironment);

using platform::Variant;
using vesk::TDataSet;

template <class W>
W* Add(QWidget& form, const char* name, int tag = 0) {
    // The form becomes the Qt parent and so owns the control; a test may still delete one early,
    // which also removes it from the form.
    auto* w = new W(&form);
    w->setObjectName(QString::fromLatin1(name));
    // An untagged control gets no such property at all, so the code under test also meets the case
    // where it is absent.
    if (tag) w->setProperty("tag", tag);
    return w;
}

QByteArray JpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before encoding.
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return data;
}

// The byte text (one code unit per byte) a byte field holds.
std::u16string ByteText(const QByteArray& bytes) {
    std::u16string text;
    // The step through unsigned char prevents sign extension: where char is signed, the byte 0xFF
    // would otherwise become the code unit 0xFFFF instead of 0x00FF.
    for (char b : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(b));
    return text;
}

class FormBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        vesk::ApplyTurkishFormatSettings();
        ds.AddField(u"ad", vesk::ftString, 40);
        ds.AddField(u"aktif", vesk::ftInteger, 0);
        ds.AddField(u"onayli", vesk::ftString, 2);
        ds.AddField(u"secili", vesk::ftInteger, 0);
        ds.AddField(u"sube", vesk::ftInteger, 0);
        ds.AddField(u"sehir", vesk::ftString, 20);
        ds.AddField(u"kod", vesk::ftString, 10);
        ds.AddField(u"tur", vesk::ftInteger, 0);
        ds.AddField(u"tutar", vesk::ftFloat, 0);
        ds.AddField(u"tarih", vesk::ftDate, 0);
        ds.AddField(u"resim", vesk::ftBlob, 0);
        // No control carries this name, so the field shows what happens to fields the form does
        // not cover.
        ds.AddField(u"eksik", vesk::ftString, 10);
        ds.Open();

        ad = Add<QLineEdit>(form, "ad");
        aktif = Add<QCheckBox>(form, "AKTIF");  // names match without regard to case
        onayli = Add<QCheckBox>(form, "onayli");
        secili = Add<QRadioButton>(form, "secili");
        // The tag makes this list work on the ids stored in its items; the untagged list below
        // works on the item texts.
        sube = Add<QListWidget>(form, "sube", 1);
        for (int id : {10, 20, 30}) {
            auto* item = new QListWidgetItem(QStringLiteral("Şube %1").arg(id), sube);
            // The ids 10, 20 and 30 differ from the rows 0, 1 and 2, so a mix-up of id and row
            // would be noticed.
            item->setData(Qt::UserRole, id);
        }
        sehir = Add<QListWidget>(form, "sehir");
        sehir->addItems({QStringLiteral("Ankara"), QStringLiteral("İzmir"), QStringLiteral("Muğla")});
        kod = Add<QComboBox>(form, "kod");
        // Being editable lets the box show a text that is not among its items.
        kod->setEditable(true);
        kod->addItems({QStringLiteral("A1"), QStringLiteral("B2")});
        tur = Add<QComboBox>(form, "tur", 1);
        // Item i carries the id 100 + i. Loading uses the position and saving the id, and the
        // offset keeps the two apart in the expectations.
        for (int i = 0; i < 3; ++i) tur->addItem(QStringLiteral("Tür %1").arg(i), 100 + i);
        tutar = Add<QLineEdit>(form, "tutar");
        tarih = Add<QLineEdit>(form, "tarih");
        resim = Add<QLabel>(form, "resim");
    }

    // Appends a record: the lists and the tagged combo box get values their items hold unless `values` says otherwise.
    void FillRecord(std::initializer_list<std::pair<const char16_t*, Variant>> values) {
        ds.Append();
        // Without values that match an item, loading would leave a list without a selection and a
        // later save would raise EItemListError.
        ds.FieldByName(u"sube").SetValue(Variant(10));
        ds.FieldByName(u"sehir").SetValue(Variant(u"Ankara"));
        ds.FieldByName(u"tur").SetValue(Variant(0));
        // Runs after the defaults, so a value passed by the test replaces the default for the same
        // field.
        for (const auto& [name, value] : values) ds.FieldByName(name).SetValue(value);
        // Posting leaves the set browsing on this record; a test that saves the form must call
        // Edit first.
        ds.Post();
    }

    TDataSet ds;
    QWidget form;
    vesk::DataFormHelpers util;
    // Assigned in SetUp and owned by the form, so the fixture never deletes them itself.
    QLineEdit *ad, *tutar, *tarih;
    QCheckBox *aktif, *onayli;
    QRadioButton* secili;
    QListWidget *sube, *sehir;
    QComboBox *kod, *tur;
    QLabel* resim;
};

TEST_F(FormBindingTest, RecordToFormForEachKind) {
    const QByteArray jpeg = JpegBytes(8, 6);
    FillRecord({{u"ad", Variant(u"Çağrı Öztürk")}, {u"aktif", Variant(1)}, {u"onayli", Variant(u"-1")},
                {u"secili", Variant(0)}, {u"sube", Variant(20)}, {u"sehir", Variant(u"İzmir")},
                {u"kod", Variant(u"ZZ9")}, {u"tur", Variant(2)}, {u"tutar", Variant(1234.5)},
                {u"tarih", Variant(u"05.01.2024")},
                {u"resim", Variant(ByteText(jpeg))}});
    // Starts out checked so that the zero in the field has to clear it; otherwise the later check
    // would pass even if nothing were written.
    secili->setChecked(true);
    util.AlanlardanEkrana(&form, ds, QString());

    EXPECT_EQ(ad->text(), QStringLiteral("Çağrı Öztürk"));
    EXPECT_TRUE(aktif->isChecked());
    EXPECT_TRUE(onayli->isChecked());
    EXPECT_FALSE(secili->isChecked());
    ASSERT_EQ(sube->selectedItems().size(), 1);
    EXPECT_EQ(sube->selectedItems().first()->data(Qt::UserRole).toInt(), 20);
    ASSERT_EQ(sehir->selectedItems().size(), 1);
    EXPECT_EQ(sehir->selectedItems().first()->text(), QStringLiteral("İzmir"));
    EXPECT_EQ(kod->currentText(), QStringLiteral("ZZ9"));  // a lookup box takes any text
    EXPECT_EQ(tur->currentIndex(), 2);                     // the number is the item position
    EXPECT_EQ(tutar->text(), QStringLiteral("1234,5"));
    EXPECT_EQ(tarih->text(), QStringLiteral("05.01.2024"));
    ASSERT_FALSE(resim->pixmap().isNull());
    // Only the size is compared, since JPEG is lossy and does not promise exact pixels.
    EXPECT_EQ(resim->pixmap().size(), QSize(8, 6));
}

TEST_F(FormBindingTest, FormToRecordForEachKind) {
    FillRecord({{u"ad", Variant(u"eski")}});
    ad->setText(QStringLiteral("Yeni Şirket"));
    aktif->setChecked(true);
    onayli->setChecked(false);
    secili->setChecked(true);
    // The third item carries the id 30, which is the value the save writes.
    sube->item(2)->setSelected(true);
    // Setting the current row also selects the item, which the save needs.
    sehir->setCurrentRow(0);
    kod->setEditText(QStringLiteral("Q7"));
    tur->setCurrentIndex(1);
    tutar->setText(QStringLiteral("1,25"));
    tarih->setText(QStringLiteral("29.02.2024"));
    ds.Edit();
    util.EkrandanAlanlara(&form, ds, QString());

    EXPECT_EQ(ds.State(), vesk::dsEdit);  // neither posted nor cancelled
    EXPECT_EQ(ds.FieldByName(u"ad").AsString(), u"Yeni Şirket");
    // A checked box writes -1, not 1. The text field below gets the same kind of value as text,
    // here "0" for unchecked.
    EXPECT_EQ(ds.FieldByName(u"aktif").Value(), Variant(std::int64_t{-1}));
    EXPECT_EQ(ds.FieldByName(u"onayli").Value(), Variant(u"0"));
    EXPECT_EQ(ds.FieldByName(u"secili").Value(), Variant(std::int64_t{-1}));
    EXPECT_EQ(ds.FieldByName(u"sube").Value(), Variant(std::int64_t{30}));
    EXPECT_EQ(ds.FieldByName(u"sehir").Value(), Variant(u"Ankara"));
    EXPECT_EQ(ds.FieldByName(u"kod").Value(), Variant(u"Q7"));
    EXPECT_EQ(ds.FieldByName(u"tur").Value(), Variant(std::int64_t{101}));  // the id of the item
    EXPECT_EQ(ds.FieldByName(u"tutar").Value(), Variant(1.25));
    EXPECT_EQ(ds.FieldByName(u"tarih").AsString(), u"29.02.2024");
    EXPECT_TRUE(ds.FieldByName(u"resim").IsNull());  // a label without a picture
    EXPECT_TRUE(ds.FieldByName(u"eksik").IsNull());  // no control: untouched
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"sube").AsInteger(), 30);
}

struct CheckCase {
    Variant field;
    bool checked;
};

TEST_F(FormBindingTest, CheckBoxAndRadioButtonFollowTheFieldAndWriteMinusOneOrZero) {
    // Any number other than zero counts as checked, including 7 and -1; null counts as unchecked.
    const CheckCase cases[] = {{Variant(0), false}, {Variant(1), true}, {Variant(-1), true}, {Variant(7), true},
                               {Variant::Null(), false}};
    for (const auto& c : cases) {
        FillRecord({{u"aktif", c.field}, {u"secili", c.field}});
        // Both controls start in the opposite state, so the expectation holds only if loading
        // really changes them.
        aktif->setChecked(!c.checked);
        secili->setChecked(!c.checked);
        util.AlanlardanEkrana(&form, ds, QString());
        EXPECT_EQ(aktif->isChecked(), c.checked);
        EXPECT_EQ(secili->isChecked(), c.checked);
        ds.Edit();
        util.EkrandanAlanlara(&form, ds, QString());
        // The original number is not kept: a field holding 1 or 7 comes back as -1 after a load
        // and a save.
        EXPECT_EQ(ds.FieldByName(u"aktif").AsInteger(), c.checked ? -1 : 0);
        EXPECT_EQ(ds.FieldByName(u"secili").AsInteger(), c.checked ? -1 : 0);
        ds.Post();
    }
    // A text field gets the texts '-1' and '0', and reads them back the same way.
    for (bool checked : {true, false}) {
        onayli->setChecked(checked);
        // The load at the end of the previous pass took the stored 100 as a position and found no
        // such item. Without a new choice here the next save would raise EItemListError.
        tur->setCurrentIndex(0);  // the stored id 100 is no item position
        ds.Edit();
        util.EkrandanAlanlara(&form, ds, QString());
        EXPECT_EQ(ds.FieldByName(u"onayli").AsString(), checked ? u"-1" : u"0");
        ds.Post();
        onayli->setChecked(!checked);
        util.AlanlardanEkrana(&form, ds, QString());
        EXPECT_EQ(onayli->isChecked(), checked);
    }
}

TEST_F(FormBindingTest, ExclusiveRadioButtonIsUncheckedByAZeroField) {
    auto* other = Add<QRadioButton>(form, "baska");
    QButtonGroup group;
    // Qt ignores setChecked(false) on the checked button of an exclusive group, so loading a zero
    // needs more than that plain call to clear the button.
    group.addButton(secili);
    group.addButton(other);
    secili->setChecked(true);
    FillRecord({{u"secili", Variant(0)}});
    util.AlanlardanEkrana(&form, ds, QString());
    EXPECT_FALSE(secili->isChecked());
}

TEST_F(FormBindingTest, ListBoxWithIdsSelectsByIdAndWritesTheChosenId) {
    FillRecord({{u"sube", Variant(20)}});
    util.AlanlardanEkrana(&form, ds, QString());
    ASSERT_EQ(sube->selectedItems().size(), 1);
    // The id 20 belongs to the second item, row 1.
    EXPECT_EQ(sube->row(sube->selectedItems().first()), 1);

    sube->clearSelection();
    sube->item(2)->setSelected(true);
    ds.Edit();
    util.EkrandanAlanlara(&form, ds, QString());
    EXPECT_EQ(ds.FieldByName(u"sube").AsInteger(), 30);
    ds.Post();

    // An id no item carries: nothing is selected; saving then raises the list's index error.
    ds.Edit();
    ds.FieldByName(u"sube").SetAsInteger(40);
    ds.Post();
    util.AlanlardanEkrana(&form, ds, QString());
    EXPECT_TRUE(sube->selectedItems().isEmpty());
    ds.Edit();
    // With nothing selected there is no id to write; the save raises instead of storing null or
    // keeping 40.
    EXPECT_THROW(util.EkrandanAlanlara(&form, ds, QString()), vesk::EItemListError);
}

TEST_F(FormBindingTest, ListBoxWithoutTagWorksOnTexts) {
    FillRecord({{u"sehir", Variant(u"Muğla")}});
    util.AlanlardanEkrana(&form, ds, QString());
    ASSERT_EQ(sehir->selectedItems().size(), 1);
    EXPECT_EQ(sehir->row(sehir->selectedItems().first()), 2);
    sehir->clearSelection();
    sehir->item(1)->setSelected(true);
    ds.Edit();
    // The save also visits "sube", so that list needs a selection although this test is about
    // "sehir".
    sube->item(0)->setSelected(true);
    util.EkrandanAlanlara(&form, ds, QString());
    EXPECT_EQ(ds.FieldByName(u"sehir").AsString(), u"İzmir");
}

TEST_F(FormBindingTest, TaggedComboBoxUsesThePositionOneWayAndTheIdTheOther) {
    FillRecord({{u"tur", Variant(1)}, {u"sube", Variant(10)}});
    util.AlanlardanEkrana(&form, ds, QString());
    // The field value 1 is taken as the position, while the id of that item is 101.
    EXPECT_EQ(tur->currentIndex(), 1);
    ds.Edit();
    util.EkrandanAlanlara(&form, ds, QString());
    // The save writes 100 + 1. Loading this record again would look for position 101, so a load
    // after a save does not restore the choice.
    EXPECT_EQ(ds.FieldByName(u"tur").AsInteger(), 101);
    // Index -1 means no current item, so there is no id to save.
    tur->setCurrentIndex(-1);
    EXPECT_THROW(util.EkrandanAlanlara(&form, ds, QString()), vesk::EItemListError);
}

TEST_F(FormBindingTest, MissingControlsAreSkipped) {
    QWidget empty;
    FillRecord({{u"ad", Variant(u"x")}, {u"eksik", Variant(u"kalır")}});
    // None of the fields finds a control here, and neither direction treats that as an error.
    EXPECT_NO_THROW(util.AlanlardanEkrana(&empty, ds, QString()));
    ds.Edit();
    EXPECT_NO_THROW(util.EkrandanAlanlara(&empty, ds, QString()));
    EXPECT_EQ(ds.FieldByName(u"ad").AsString(), u"x");
    EXPECT_EQ(ds.FieldByName(u"eksik").AsString(), u"kalır");
}

TEST_F(FormBindingTest, AnUnknownControlKindRaisesInvalidCastAndStopsAtThatField) {
    // Field order: ad, aktif, ... ; a spin box named "aktif" stands between "ad" and the rest.
    delete aktif;
    // Takes the name of the deleted check box, so the second field now meets a control class that
    // the binding does not support.
    auto* spin = Add<QSpinBox>(form, "aktif");
    FillRecord({{u"ad", Variant(u"yeni")}, {u"aktif", Variant(1)}, {u"kod", Variant(u"K1")}});
    // "ad" comes before "aktif" and "kod" after it; giving both a known content shows how far the
    // load got before it raised.
    ad->clear();
    kod->setEditText(QStringLiteral("önce"));
    EXPECT_THROW(util.AlanlardanEkrana(&form, ds, QString()), vesk::EInvalidCast);
    EXPECT_EQ(ad->text(), QStringLiteral("yeni"));      // earlier fields keep their new values
    EXPECT_EQ(kod->currentText(), QStringLiteral("önce"));  // later ones are not reached
    ds.Edit();
    EXPECT_THROW(util.EkrandanAlanlara(&form, ds, QString()), vesk::EInvalidCast);
    // The failed save left the edit pending; cancelling drops it, so the next load works on the
    // posted record.
    ds.Cancel();
    // With a tag the control must be a combo box: a spin box is no more welcome.
    spin->setProperty("tag", 3);
    try {
        util.AlanlardanEkrana(&form, ds, QString());
        FAIL() << "no error";
    } catch (const vesk::EInvalidCast& e) {
        // The message must contain the name "aktif", so that the offending control can be found.
        EXPECT_NE(std::string(e.what()).find("aktif"), std::string::npos) << e.what();
    }
}

// A descendant of a listed class is no longer that kind: without a tag it must be a line edit.
TEST_F(FormBindingTest, ControlKindsAreDecidedByTheExactClass) {
    // Without Q_OBJECT the class still reports the meta-object of QCheckBox, so a test by Qt class
    // name would accept it. The exact C++ type has to be compared.
    struct TOwnCheckBox : QCheckBox {
        using QCheckBox::QCheckBox;
    };
    delete aktif;
    Add<TOwnCheckBox>(form, "aktif");
    FillRecord({{u"aktif", Variant(1)}});
    EXPECT_THROW(util.AlanlardanEkrana(&form, ds, QString()), vesk::EInvalidCast);
}

TEST_F(FormBindingTest, ImageFieldsAreReadAsJpegAndWrittenBack) {
    const QByteArray jpeg = JpegBytes(5, 4);
    FillRecord({{u"resim", Variant(ByteText(jpeg))}});
    util.AlanlardanEkrana(&form, ds, QString());
    ASSERT_FALSE(resim->pixmap().isNull());

    // Unchanged picture: the same bytes go back.
    ds.Edit();
    util.EkrandanAlanlara(&form, ds, QString());
    // Encoding a JPEG again need not reproduce its bytes, so a save of an untouched picture must
    // hand back the loaded data itself.
    EXPECT_EQ(ds.FieldByName(u"resim").AsBytes(), jpeg.toStdString());
    ds.Post();

    // A new picture is stored as JPEG.
    QPixmap drawn(3, 3);
    drawn.fill(Qt::red);
    // Replacing the pixmap on the label is all a caller does; the save has to notice that the
    // picture is no longer the loaded one.
    resim->setPixmap(drawn);
    ds.Edit();
    util.EkrandanAlanlara(&form, ds, QString());
    const std::string stored = ds.FieldByName(u"resim").AsBytes();
    // Stops the test here if fewer than two bytes were stored, since the next lines index them.
    ASSERT_GE(stored.size(), 2u);
    // A JPEG stream starts with the bytes FF D8.
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0xD8);
    ds.Post();

    // A null field clears the picture; data that is no JPEG raises.
    ds.Edit();
    ds.FieldByName(u"resim").Clear();
    ds.Post();
    util.AlanlardanEkrana(&form, ds, QString());
    EXPECT_TRUE(resim->pixmap().isNull());
    ds.Edit();
    // Bytes that are present but cannot be read as JPEG raise, unlike a null field, which just
    // clears the label.
    ds.FieldByName(u"resim").SetAsBytes("GIF89a not a jpeg");
    ds.Post();
    EXPECT_THROW(util.AlanlardanEkrana(&form, ds, QString()), vesk::EInvalidGraphic);
}

TEST_F(FormBindingTest, SavingIntoABrowsingDataSetRaises) {
    FillRecord({{u"ad", Variant(u"x")}});
    // FillRecord has posted, so the set is browsing. The save does not call Edit itself; the
    // caller must do so beforehand.
    EXPECT_THROW(util.EkrandanAlanlara(&form, ds, QString()), vesk::EDataSetError);
}

TEST_F(FormBindingTest, TheUtilityObjectOffersTheHelpers) {
    vesk::TVeskUtil object(u"/opt/app/prog");
    FillRecord({{u"ad", Variant(u"nesne")}});
    // The same load as through DataFormHelpers, here called on the utility object.
    object.AlanlardanEkrana(&form, ds, QString());
    EXPECT_EQ(ad->text(), QStringLiteral("nesne"));
    // GetWhere returns the condition alone, without the WHERE keyword.
    EXPECT_EQ(object.GetWhere(QStringLiteral("SELECT * FROM t WHERE a = 1")), QStringLiteral("a = 1"));
}

}  // namespace
