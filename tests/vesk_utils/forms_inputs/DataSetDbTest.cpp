// The MySQL data set and the record helpers against a real table on the sandbox server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include "QtTestApp.h"
#include "common/TestDb.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/gui/FormControls.h"
#include "vesk_utils/gui/FormHelpers.h"

namespace {

// Registered during static initialisation, so its setup runs before the first test; gtest takes
// ownership of the object. Some tests below create widgets, which Qt allows only once an
// application object exists.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new qttest::QtEnvironment);

using platform::Variant;
using vesk::TMySQLDataSet;

// Gives each test its own connection and scratch database, so a test may change rows freely. Tests
// act through a data set from Query() and then check the stored result with Scalar(), which asks
// the server and does not see unposted edits.
class DataSetDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are process-wide and decide how field texts are read and written: "99,75"
        // and "29.02.2024" below depend on them.
        vesk::ApplyTurkishFormatSettings();
        con = testdb::RootConnection();
        // The character set options are given before Connect(), and the Turkish rows below need
        // them to arrive intact.
        con->Charset = "utf8mb4";
        con->UseUnicode = true;
        con->IsUtf8 = true;
        con->Connect();
        scratch = std::make_unique<testdb::ScratchDatabase>(*con);
        // Table names below carry no database name, so the scratch database must be current before
        // any statement runs.
        con->SetCurrentDatabase(scratch->name());
        // The columns cover the field kinds under test. The automatic id and the defaults of ad
        // and aktif let an insert leave those columns out.
        con->ExecSQL(std::string(
            "CREATE TABLE cari (id INT AUTO_INCREMENT PRIMARY KEY, ad VARCHAR(40) NOT NULL DEFAULT '', "
            "aktif TINYINT NOT NULL DEFAULT 0, bakiye DECIMAL(12,2), tarih DATE, zaman DATETIME, saat TIME, "
            "resim BLOB, notlar TEXT)"));
        // Row 1 fills every column and row 2 is null wherever the table allows it, so both sides
        // of each conversion can be read.
        con->ExecSQL(std::u16string(
            u"INSERT INTO cari VALUES (1, 'Çağrı Öztürk', 1, 1234.50, '2024-01-05', '2024-01-05 10:20:30', '12:34:56', "
            u"X'00FF10', 'ilk not'), (2, 'İkinci', 0, NULL, NULL, NULL, NULL, NULL, NULL)"));
        // Here id has neither a default nor automatic numbering; the last test needs an insert
        // without it to fail.
        con->ExecSQL(std::string("CREATE TABLE arsiv (id INT PRIMARY KEY, ad VARCHAR(40), aktif TINYINT)"));
    }

    // Returns an open data set standing on its first record. It works on the fixture's connection,
    // so it must be gone before the fixture is; the tests hold it in locals.
    std::unique_ptr<TMySQLDataSet> Query(const char16_t* sql) {
        auto ds = std::make_unique<TMySQLDataSet>(*con);
        ds->SetSQL(sql);
        ds->Open();
        return ds;
    }

    // One value from the server, as text ("NULL" for null).
    std::string Scalar(const std::string& sql) {
        db::TMySQLQuery q(*con);
        q.SetSQL(sql);
        q.Open(true);
        // A missing row gets its own text, so a failed check shows whether the row was absent or
        // its value null.
        if (q.Eof()) return "<no row>";
        return q.IsNull(0) ? "NULL" : q.AsString(0);
    }

    // Members are destroyed in reverse order, so the scratch database goes while the connection it
    // was given still exists. Swapping these two would break that.
    std::unique_ptr<db::TMySQLConnection> con;
    std::unique_ptr<testdb::ScratchDatabase> scratch;
    vesk::DataFormHelpers util;
};

// Checks the mapping from server column types to field types, then the values of the full row and
// of the null row.
TEST_F(DataSetDbTest, OpenGivesTheColumnsAsFieldsAndTheRowsAsRecords) {
    auto ds = Query(u"SELECT * FROM cari ORDER BY id");
    // A fatal check, because the loop below reads nine fields by index.
    ASSERT_EQ(ds->FieldCount(), 9u);
    struct Expect {
        const char16_t* name;
        vesk::TFieldType type;
    };
    const Expect expected[] = {{u"id", vesk::ftInteger}, {u"ad", vesk::ftString}, {u"aktif", vesk::ftSmallint},
                               {u"bakiye", vesk::ftFloat}, {u"tarih", vesk::ftDate}, {u"zaman", vesk::ftDateTime},
                               {u"saat", vesk::ftTime}, {u"resim", vesk::ftBlob}, {u"notlar", vesk::ftMemo}};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(ds->Fields(i).FieldName(), expected[i].name);
        EXPECT_EQ(ds->Fields(i).DataType(), expected[i].type) << i;
    }
    // The column is named ad, so this also shows that lookup ignores case. The size counts
    // characters: 40, not the up to 160 bytes utf8mb4 may need.
    EXPECT_EQ(ds->FieldByName(u"AD").Size(), 40);
    EXPECT_TRUE(ds->FieldByName(u"id").IsKey);
    EXPECT_EQ(ds->RecordCount(), 2u);
    EXPECT_EQ(ds->State(), vesk::dsBrowse);
    EXPECT_EQ(ds->RecNo(), 1u);

    EXPECT_EQ(ds->FieldByName(u"id").Value(), Variant(std::int64_t{1}));
    EXPECT_EQ(ds->FieldByName(u"ad").AsString(), u"Çağrı Öztürk");
    EXPECT_EQ(ds->FieldByName(u"aktif").AsInteger(), 1);
    // DECIMAL is held as a double, so 1234.50 loses its last zero; the text form then shows
    // "1234,5" with the Turkish comma.
    EXPECT_EQ(ds->FieldByName(u"bakiye").Value(), Variant(1234.5));
    EXPECT_EQ(ds->FieldByName(u"bakiye").AsString(), u"1234,5");
    EXPECT_EQ(ds->FieldByName(u"tarih").AsString(), u"05.01.2024");
    EXPECT_EQ(ds->FieldByName(u"zaman").AsString(), u"05.01.2024 10:20:30");
    EXPECT_EQ(ds->FieldByName(u"saat").AsString(), u"12:34:56");
    // The length is given because the value starts with a zero byte, which would end a plain
    // literal at once.
    EXPECT_EQ(ds->FieldByName(u"resim").AsBytes(), std::string("\x00\xFF\x10", 3));
    EXPECT_EQ(ds->FieldByName(u"notlar").AsString(), u"ilk not");

    ds->Next();
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->FieldByName(u"ad").AsString(), u"İkinci");
    for (const char16_t* name : {u"bakiye", u"tarih", u"zaman", u"saat", u"resim", u"notlar"})
        EXPECT_TRUE(ds->FieldByName(name).IsNull()) << QString::fromStdU16String(name).toStdString();
    // Eof turns true only when Next() is called on the last record, not on arriving there, so a
    // loop until Eof handles the last row too.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
}

TEST_F(DataSetDbTest, EditAndPostUpdateTheRowByItsKey) {
    auto ds = Query(u"SELECT * FROM cari ORDER BY id");
    ds->Edit();
    // The quotes and the backslash would break or change an UPDATE statement if they were not
    // escaped.
    ds->FieldByName(u"ad").SetAsString(u"Değişti 'tırnak' \\ ters");
    ds->FieldByName(u"bakiye").SetAsString(u"99,75");
    ds->FieldByName(u"tarih").SetAsString(u"29.02.2024");
    // These bytes include a zero, a quote (27) and a backslash (5C). The check reads them back as
    // hex, so none can be lost unseen in text.
    ds->FieldByName(u"resim").SetAsBytes(std::string("\x01\x00\x27\x5C", 4));
    ds->Post();
    EXPECT_EQ(ds->State(), vesk::dsBrowse);
    EXPECT_EQ(Scalar("SELECT ad FROM cari WHERE id = 1"), "Değişti 'tırnak' \\ ters");
    EXPECT_EQ(Scalar("SELECT bakiye FROM cari WHERE id = 1"), "99.75");
    EXPECT_EQ(Scalar("SELECT tarih FROM cari WHERE id = 1"), "2024-02-29");
    EXPECT_EQ(Scalar("SELECT HEX(resim) FROM cari WHERE id = 1"), "0100275C");
    // The second row is unchanged, so the update was limited to the key of the current record.
    EXPECT_EQ(Scalar("SELECT ad FROM cari WHERE id = 2"), "İkinci");

    // A cancelled edit changes nothing.
    ds->Edit();
    ds->FieldByName(u"ad").SetAsString(u"vazgeçildi");
    ds->Cancel();
    // Cancel() returns to the last posted value, not to the one read when the data set was opened.
    EXPECT_EQ(ds->FieldByName(u"ad").AsString(), u"Değişti 'tırnak' \\ ters");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM cari WHERE ad = 'vazgeçildi'"), "0");
}

// Only ad is set. After Post() the field id holds 3, the number the server gave, without a
// refresh. The column aktif refuses null, so its stored 0 shows that the insert left the untouched
// field to the table's default.
TEST_F(DataSetDbTest, InsertTakesTheAutomaticKeyAndLeavesDefaultsToTheTable) {
    auto ds = Query(u"SELECT * FROM cari ORDER BY id");
    ds->Append();
    ds->FieldByName(u"ad").SetAsString(u"Yeni");
    ds->Post();
    EXPECT_EQ(ds->FieldByName(u"id").AsInteger(), 3);
    EXPECT_EQ(ds->RecordCount(), 3u);
    EXPECT_EQ(Scalar("SELECT CONCAT(ad, '/', aktif) FROM cari WHERE id = 3"), "Yeni/0");
}

TEST_F(DataSetDbTest, DuplicateCurrentRecordCopiesEveryValueIntoANewRecord) {
    auto ds = Query(u"SELECT * FROM cari ORDER BY id");
    // Taken first, because duplicating moves the data set onto the new record.
    const auto before = util.CopyOneRecord(*ds);
    util.DuplicateCurrentRecord(*ds);
    EXPECT_EQ(ds->State(), vesk::dsInsert);
    for (std::size_t i = 0; i < ds->FieldCount(); ++i) EXPECT_EQ(ds->Fields(i).Value(), before[i]) << i;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM cari"), "2");  // not posted
    // The copy still carries key 1, which the primary key would refuse, so the key must change
    // before Post().
    ds->FieldByName(u"id").SetAsInteger(10);               // the caller changes the key
    ds->Post();
    // CONCAT_WS skips nulls, so a value lost in copying would shorten this text. The amount reads
    // 1234.50 again because the column stores two decimals.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ad, aktif, bakiye, tarih, zaman, saat, HEX(resim), notlar) FROM cari WHERE id = 10"),
              "Çağrı Öztürk|1|1234.50|2024-01-05|2024-01-05 10:20:30|12:34:56|00FF10|ilk not");
}

// The order is that of the SELECT list, not of the table. A null stays null in the copy and does
// not turn into zero or empty text.
TEST_F(DataSetDbTest, CopyOneRecordGivesTheCurrentValuesInFieldOrder) {
    auto ds = Query(u"SELECT id, ad, bakiye FROM cari ORDER BY id");
    ds->Next();
    const auto values = util.CopyOneRecord(*ds);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], Variant(std::int64_t{2}));
    EXPECT_EQ(values[1], Variant(u"İkinci"));
    EXPECT_TRUE(values[2].IsNull());
}

TEST_F(DataSetDbTest, CopyRecord2DataSetCopiesByPosition) {
    auto source = Query(u"SELECT id, ad, aktif, notlar FROM cari ORDER BY id");
    auto target = Query(u"SELECT * FROM arsiv");
    util.CopyRecord2DataSet(*source, *target);  // the target has fewer fields: the leading values
    EXPECT_EQ(target->State(), vesk::dsInsert);
    // The copy only fills a new record in the target; nothing reaches the table until the caller
    // posts it.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM arsiv"), "0");
    target->Post();
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', id, ad, aktif) FROM arsiv"), "1|Çağrı Öztürk|1");

    // Matched by position, not by name.
    auto swapped = Query(u"SELECT aktif, ad, id FROM cari WHERE id = 2");
    // The aliases give the target the source's field names in swapped places. Row 2 has aktif 0
    // and id 2, so field 0, named id, receives 0; matching by name would have put 2 there.
    auto target2 = Query(u"SELECT aktif AS id, ad, id AS aktif FROM arsiv");
    util.CopyRecord2DataSet(*swapped, *target2);
    EXPECT_EQ(target2->Fields(0).AsInteger(), 0);
    EXPECT_EQ(target2->Fields(2).AsInteger(), 2);
    target2->Cancel();

    // A target with more fields than the source: the variant array's index error, nothing inserted.
    auto narrow = Query(u"SELECT id FROM cari");
    // The source gives one value and the target wants three. The target is back in browse state
    // after the error, so the caller has no half-filled record to cancel.
    EXPECT_THROW(util.CopyRecord2DataSet(*narrow, *target), vesk::EVariantBoundsError);
    EXPECT_EQ(target->State(), vesk::dsBrowse);
}

// The copy replaces the target's fields and closes it, and takes along display settings as well as
// names, types and sizes. The target may be a plain data set or a query.
TEST_F(DataSetDbTest, CopyFieldStructureGivesTheTargetTheSourceFields) {
    auto source = Query(u"SELECT id, ad, bakiye, tarih, resim FROM cari ORDER BY id");
    source->FieldByName(u"ad").DisplayLabel = u"Adı";
    source->FieldByName(u"ad").DisplayWidth = 25;
    source->FieldByName(u"ad").EditMask = u">LLL";
    source->FieldByName(u"resim").Visible = false;
    // Set away from the usual kind so that the comparison below can show that FieldKind is copied
    // too.
    source->FieldByName(u"bakiye").FieldKind = vesk::fkCalculated;

    vesk::TDataSet target;
    // A field of the target's own, which must be gone afterwards: five fields are expected, not
    // six.
    target.AddField(u"eski", vesk::ftString, 5);
    target.Open();
    util.CopyFieldStructure(*source, target);
    EXPECT_FALSE(target.Active());
    ASSERT_EQ(target.FieldCount(), 5u);
    ASSERT_EQ(target.FieldDefs().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const vesk::TField& s = source->Fields(i);
        const vesk::TField& t = target.Fields(i);
        EXPECT_EQ(t.FieldName(), s.FieldName());
        EXPECT_EQ(t.DataType(), s.DataType());
        EXPECT_EQ(t.Size(), s.Size());
        EXPECT_EQ(t.Visible, s.Visible);
        EXPECT_EQ(t.DisplayLabel, s.DisplayLabel);
        EXPECT_EQ(t.DisplayWidth, s.DisplayWidth);
        EXPECT_EQ(t.EditMask, s.EditMask);
        EXPECT_EQ(t.FieldKind, s.FieldKind);
        EXPECT_EQ(target.FieldDefs()[i].Name, s.FieldName());
    }
    // The copied structure holds a copied record.
    target.Open();
    // The plain data set has no server behind it, so posting keeps the record in memory, bytes and
    // Turkish text included.
    util.CopyRecord2DataSet(*source, target);
    target.Post();
    EXPECT_EQ(target.FieldByName(u"ad").AsString(), u"Çağrı Öztürk");
    EXPECT_EQ(target.FieldByName(u"resim").AsBytes(), std::string("\x00\xFF\x10", 3));

    // A query given a copied structure binds it to its columns by name and keeps the field settings.
    TMySQLDataSet again(*con);
    util.CopyFieldStructure(*source, again);
    // The copied field is still marked as calculated; it is made a data field again before opening
    // so that it takes its value from the column.
    again.FieldByName(u"bakiye").FieldKind = vesk::fkData;
    // The columns are listed in reverse order on purpose. The fields keep their copied order, so
    // field 1 is still ad; binding by position would give it tarih.
    again.SetSQL(u"SELECT resim, tarih, bakiye, ad, id FROM cari ORDER BY id");
    again.Open();
    EXPECT_EQ(again.Fields(1).FieldName(), u"ad");
    EXPECT_EQ(again.Fields(1).DisplayLabel, u"Adı");
    EXPECT_EQ(again.Fields(1).AsString(), u"Çağrı Öztürk");
    EXPECT_EQ(again.Fields(2).AsString(), u"1234,5");
}

// The new row AAA sorts first, so the record with id 2 moves from place 2 to place 3. The data set
// follows the key; staying at place 2 would land on Çağrı Öztürk.
TEST_F(DataSetDbTest, RefreshKeepsTheCurrentRecordByItsKey) {
    auto ds = Query(u"SELECT id, ad FROM cari ORDER BY ad");
    ds->Next();
    ASSERT_EQ(ds->FieldByName(u"id").AsInteger(), 2);  // "İkinci" sorts after "Çağrı"
    con->ExecSQL(std::string("INSERT INTO cari (id, ad) VALUES (5, 'AAA')"));
    ds->Refresh();
    EXPECT_EQ(ds->RecordCount(), 3u);
    EXPECT_EQ(ds->FieldByName(u"id").AsInteger(), 2);
    EXPECT_EQ(ds->RecNo(), 3u);
}

// Each component on the form stands for one rule: plain ones are refreshed, while tagged ones, one
// being edited and one of a derived class are left alone.
TEST_F(DataSetDbTest, RefreshDataSetRefreshesOnlyUntaggedBrowsingComponentsOfExactClasses) {
    QWidget form;
    auto viaSource = Query(u"SELECT id, ad FROM cari");
    auto tagged = Query(u"SELECT id, ad FROM cari");
    auto editing = Query(u"SELECT id, ad FROM cari");
    auto* source = new vesk::TDataSource(&form, viaSource.get());
    auto* taggedSource = new vesk::TDataSource(&form, tagged.get());
    taggedSource->setProperty("tag", 5);
    new vesk::TDataSource(&form, editing.get());
    // Starting an edit takes this data set out of the refresh; it must keep both its two rows and
    // its edit state.
    editing->Edit();
    auto* query = new vesk::TFormQuery(*con, &form);
    query->DataSet().SetSQL(u"SELECT id FROM cari");
    query->DataSet().Open();
    auto* grid = new vesk::TDBGridView(&form);
    grid->DataController()->SetDataSet(viaSource.get());
    auto* taggedGrid = new vesk::TDBGridView(&form);
    taggedGrid->setProperty("tag", 1);
    // Both grids show the same data set. After the refresh the tagged grid still shows two rows
    // while the data set has three, so a grid keeps its own rows until it is refreshed itself.
    taggedGrid->DataController()->SetDataSet(viaSource.get());
    (void)source;
    // Descendants of the component classes are not matched.
    struct TOwnSource : vesk::TDataSource {
        using vesk::TDataSource::TDataSource;
    };
    auto derived = Query(u"SELECT id FROM cari");
    new TOwnSource(&form, derived.get());

    // Inserted after everything is open, so a count of 3 means refreshed and 2 means left alone.
    con->ExecSQL(std::string("INSERT INTO cari (id, ad) VALUES (7, 'Yedi')"));
    util.RefreshDataSet(&form);

    EXPECT_EQ(viaSource->RecordCount(), 3u);
    EXPECT_EQ(tagged->RecordCount(), 2u);
    EXPECT_EQ(derived->RecordCount(), 2u);
    EXPECT_EQ(editing->RecordCount(), 2u);
    EXPECT_EQ(editing->State(), vesk::dsEdit);
    EXPECT_EQ(query->DataSet().RecordCount(), 3u);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(taggedGrid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->data(grid->model()->index(2, 1)).toString(), QStringLiteral("Yedi"));
}

// Widgets and fields are matched by object name, so the line edit ad and the check box aktif take
// the fields of those names.
TEST_F(DataSetDbTest, FormValuesGoToTheTableThroughEditAndPost) {
    auto ds = Query(u"SELECT id, ad, aktif FROM cari ORDER BY id");
    QWidget form;
    auto* ad = new QLineEdit(&form);
    ad->setObjectName(QStringLiteral("ad"));
    auto* aktif = new QCheckBox(&form);
    aktif->setObjectName(QStringLiteral("aktif"));
    util.AlanlardanEkrana(&form, *ds, QString());
    EXPECT_EQ(ad->text(), QStringLiteral("Çağrı Öztürk"));
    EXPECT_TRUE(aktif->isChecked());

    ad->setText(QStringLiteral("Ekrandan"));
    aktif->setChecked(false);
    // The values go into the fields of the current record, so the data set is put into edit state
    // first and posted afterwards.
    ds->Edit();
    util.EkrandanAlanlara(&form, *ds, QString());
    ds->Post();
    EXPECT_EQ(Scalar("SELECT CONCAT(ad, '/', aktif) FROM cari WHERE id = 1"), "Ekrandan/0");

    aktif->setChecked(true);
    ds->Edit();
    util.EkrandanAlanlara(&form, *ds, QString());
    ds->Post();
    // A checked box is stored as -1, although the 1 first read from the table also showed as
    // checked. A query testing for aktif = 1 would miss rows saved from a form.
    EXPECT_EQ(Scalar("SELECT aktif FROM cari WHERE id = 1"), "-1");
}

TEST_F(DataSetDbTest, ValuesBeyondTheFieldKindsAndTablesWithoutAKey) {
    con->ExecSQL(std::string("CREATE TABLE ek (u BIGINT UNSIGNED, s TIME, f DOUBLE, ad VARCHAR(10))"));
    // The first number is the largest unsigned 64-bit value and does not fit a signed one. The
    // TIME values are negative or beyond 24 hours, so they are durations that no time of day can
    // hold.
    con->ExecSQL(std::string("INSERT INTO ek VALUES (18446744073709551615, '-01:30:00', 0.1, 'a'), (1, '100:00:05', 0.2, 'b')"));
    auto ds = Query(u"SELECT * FROM ek ORDER BY ad");
    EXPECT_EQ(ds->FieldByName(u"u").AsString(), u"18446744073709551615");  // kept as the server's text
    EXPECT_EQ(ds->FieldByName(u"s").AsString(), u"-01:30:00");
    // No key: the row is found by its old values (the floating-point one left out).
    ds->Edit();
    ds->FieldByName(u"ad").SetAsString(u"a2");
    ds->Post();
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', u, s, ad) FROM ek WHERE ad = 'a2'"), "18446744073709551615|-01:30:00|a2");
    // Still two rows, so the post changed the row it found and did not add another.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ek"), "2");
    ds->Next();
    EXPECT_EQ(ds->FieldByName(u"s").AsString(), u"100:00:05");
    ds->Edit();
    // The lowest value a MySQL TIME column takes, so the text must reach the server with its sign
    // and three-digit hours.
    ds->FieldByName(u"s").SetAsString(u"-838:59:59");
    ds->Post();
    EXPECT_EQ(Scalar("SELECT s FROM ek WHERE ad = 'b'"), "-838:59:59");
}

// The join draws fields from two tables, so there is no single table to update. The failed post
// leaves the edit open, and the caller has to cancel it to get back to browsing.
TEST_F(DataSetDbTest, ARecordOfSeveralTablesCannotBePosted) {
    auto ds = Query(u"SELECT c.id, c.ad, a.ad AS arsiv_ad FROM cari c LEFT JOIN arsiv a ON a.id = c.id");
    ds->Edit();
    ds->FieldByName(u"ad").SetAsString(u"x");
    EXPECT_THROW(ds->Post(), vesk::EDataSetError);
    EXPECT_EQ(ds->State(), vesk::dsEdit);
    ds->Cancel();
    EXPECT_EQ(Scalar("SELECT ad FROM cari WHERE id = 1"), "Çağrı Öztürk");
}

TEST_F(DataSetDbTest, ServerErrorsOfAPostComeThroughAndKeepTheEdit) {
    auto ds = Query(u"SELECT * FROM arsiv");
    ds->Append();
    ds->FieldByName(u"ad").SetAsString(u"anahtarsız");  // id has no default
    // In strict mode the server refuses a row without a value for id; otherwise it could fill in 0
    // and accept it. The setting lasts for this session, and each test has its own connection.
    con->ExecSQL(std::string("SET SESSION sql_mode = 'STRICT_ALL_TABLES'"));
    // The server's refusal arrives as the database error type, not as EDataSetError, which the
    // join case above raises. The new record stays in insert state and is not counted, so the
    // caller can correct it or cancel.
    EXPECT_THROW(ds->Post(), db::EDatabaseError);
    EXPECT_EQ(ds->State(), vesk::dsInsert);
    EXPECT_EQ(ds->RecordCount(), 0u);
}

}  // namespace
