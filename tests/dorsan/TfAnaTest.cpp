// The main window on Qt's offscreen platform: start-up states, parameter messages, the restore
// file box's change handler, the progress display and the window's closing.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "Fakes.h"
#include "codec/CredentialCodec.h"
#include "dorsan/Naming.h"
#include "dorsan/TfAna.h"
#include "dorsan/Texts.h"
#include "archive/ZipFiles.h"
#include "vesk_utils/gui/MessageDialogs.h"
#include "vesk_utils/gui/TaskDialog.h"
#include "vesk_utils/gui/VeskUtil.h"

using namespace dorsan;
namespace fs = std::filesystem;

namespace {

// Gives 15 January 2026, 09:30:05.042 local time: tm_mon counts from 0 and tm_year from 1900, so 0
// and 126 mean January 2026. The stamp "15012026_093005_042" in the expected file names comes from
// here, so a change to this moment must be carried into those names.
Clock::time_point Fixed() {
    std::tm tm{};
    tm.tm_mday = 15;
    tm.tm_mon = 0;
    tm.tm_year = 126;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    tm.tm_sec = 5;
    // A negative value lets mktime find out whether summer time applies, so the hour stays 9
    // whatever the machine's time zone.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(42);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A window in a fresh application folder, with a fake database side; dialog lines and the
// program's end are recorded instead of acted on.
struct Harness {
    // Declared before the window and so destroyed after it. The window may still delete a file in
    // this folder while it goes, and the callbacks it holds use the members below.
    QTemporaryDir dir;
    fs::path root;
    // Each engine the factory makes is given this one log, so a test can count connections and
    // database lists after the run without reaching the engine itself.
    testing::FakeEngine::Log log;
    // Copied into an engine when the factory makes it; names added later do not reach an engine
    // that already exists.
    std::vector<std::string> schemaNames;
    // Exit codes passed to the terminate callback, in order. An empty list means the window did
    // not ask for the program's end.
    std::vector<int> ended;
    QStringList lines;
    std::unique_ptr<TfAna> window;

    // With make set to false the folders exist but no window does, so a test can place files first
    // and then call Make itself. atOnce goes on to the option that starts an interactive job
    // without waiting for the button.
    explicit Harness(const QStringList& args, bool atOnce = false, bool make = true) {
        root = fs::path(dir.path().toStdString());
        fs::create_directories(root / "Yedekler");
        fs::create_directories(root / "Logs");
        // Set before the window is made, so lines written during its creation are caught too. The
        // sink is shared by the whole program: with several harnesses alive, the one made last
        // receives the lines.
        vesk::SetDialogLineSink([this](const QString& line) { lines << line; });
        if (make) Make(args, atOnce);
    }
    // The window goes first, while its folder, log and line sink still work. The sink is cleared
    // afterwards because its lambda points at this object and would dangle in the next test.
    ~Harness() {
        window.reset();
        vesk::SetDialogLineSink({});
    }
    // No file named "dorsan" is created: the path just tells the window where its application
    // folder is, which is how it finds Yedekler and Logs under the temporary root.
    void Make(const QStringList& args, bool atOnce) {
        TfAnaOptions o;
        o.args = args;
        o.programFile = Q((root / "dorsan").string());
        o.engineFactory = [this] {
            auto e = std::make_unique<testing::FakeEngine>(log);
            e->schemaNames = schemaNames;
            return std::unique_ptr<DatabaseEngine>(std::move(e));
        };
        o.settings.host = "127.0.0.1";
        o.settings.port = 3314;
        o.settings.user = "tervana_net";
        o.settings.password = codec::Encode("pw");
        o.clock = Fixed;
        // Recording the code instead of ending the process lets the test go on and check the state
        // the window was left in.
        o.terminate = [this](int code) { ended.push_back(code); };
        o.startInteractiveAtOnce = atOnce;
        window = std::make_unique<TfAna>(o);
    }
    QString Backups() const { return Q((root / "Yedekler").string()); }
};

QColor TextColor(QWidget* w) { return w->palette().color(QPalette::WindowText); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Most of them build their own Harness and call Timer1Timer directly, which
// does the start-up at once instead of waiting for the timer.
class TfAnaTest : public QObject {
    Q_OBJECT

private slots:
    void createdStateAndLayout() {
        Harness h({"-H", "-B", "-Dx", "-Lx"});
        TfAna& w = *h.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Dorsan v3"));
        QCOMPARE(w.size(), QSize(646, 341));
        // Equal minimum and maximum sizes mean that the user cannot resize the window, so the
        // fixed geometries below stay valid.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.lYedek->text(), QStringLiteral("YEDEKLE"));
        QCOMPARE(w.lGeriYukle->text(), QStringLiteral("GERİ YÜKLE"));
        QCOMPARE(w.P_Backup->title(), QStringLiteral("VERİLERİ YEDEKLE"));
        QCOMPARE(w.P_Restore->title(), QStringLiteral("VERİLERİ GERİ YÜKLE"));
        QCOMPARE(w.BitBtn1->text(), QStringLiteral("BAŞLAT"));
        QCOMPARE(w.BitBtn2->text(), QStringLiteral("KAPAT"));
        QCOMPARE(w.P_Backup->geometry(), QRect(240, 18, 393, 118));
        QCOMPARE(w.P_Restore->geometry(), QRect(240, 142, 393, 85));
        QCOMPARE(w.B_Yol->geometry(), QRect(16, 38, 368, 26));
        QCOMPARE(w.B_Dosya->geometry(), QRect(16, 82, 368, 26));
        QCOMPARE(w.R_Dosya->geometry(), QRect(16, 44, 368, 26));
        QCOMPARE(w.proglabel->geometry(), QRect(244, 230, 384, 25));
        QCOMPARE(w.progBar->geometry(), QRect(240, 254, 393, 30));
        QCOMPARE(w.BitBtn1->geometry(), QRect(480, 293, 75, 40));
        QCOMPARE(w.BitBtn2->geometry(), QRect(560, 293, 75, 40));
        QCOMPARE(w.Image1->geometry(), QRect(0, 0, 646, 341));
        QVERIFY(!w.Image1->pixmap().isNull());
        QCOMPARE(TextColor(w.proglabel), QColor(158, 186, 198));
        QVERIFY(w.proglabel->alignment() & Qt::AlignRight);
        // Before the start-up: both groups and both buttons enabled; the backup boxes read-only
        // and disabled, the restore box editable.
        QVERIFY(w.P_Backup->isEnabled());
        QVERIFY(w.P_Restore->isEnabled());
        QVERIFY(w.BitBtn1->isEnabled());
        QVERIFY(w.BitBtn2->isEnabled());
        QVERIFY(!w.B_Yol->isEnabled() && w.B_Yol->ReadOnly());
        QVERIFY(!w.B_Dosya->isEnabled() && w.B_Dosya->isReadOnly());
        QVERIFY(w.R_Dosya->isEnabled() && !w.R_Dosya->ReadOnly());
        QCOMPARE(w.Timer1->interval(), 100);
        // No event loop has run since the window was made, so the timer is started but cannot have
        // fired. That is why the state above is the one before start-up.
        QVERIFY(w.Timer1->isActive());
        QVERIFY(w.Util() != nullptr);
    }

    void utilityObjectCarriesItsTaskDialog() {
        // Made by the window's creation handler, before the window shows: no owner yet, the
        // application's title, no default button chosen; also where dialogs take their one-line
        // form.
        Harness h({"-H", "-B", "-Dx", "-Lx"});
        vesk::TVeskUtil* util = h.window->Util();
        QVERIFY(util != nullptr);
        QVERIFY(util->dlg);
        QVERIFY(util->dlg->parentWidget() == nullptr);
        QCOMPARE(util->dlg->windowTitle(), QStringLiteral("Dorsan"));
        QCOMPARE(util->dlg->DefaultButton, -1);
    }

    void taskDialogGoesWithItsOwnerWindow() {
        // A utility object made once a window shows gives that window its task dialog; the
        // window releases the dialog, and the object then no longer holds it.
        auto* owner = new QWidget;
        // The owner has to be visible before the utility object is made, since the dialog's parent
        // is chosen at that moment.
        owner->show();
        auto util = std::make_unique<vesk::TVeskUtil>(Q("/x/dorsan"));
        QVERIFY(util->dlg);
        QVERIFY(util->dlg->parentWidget() == owner);
        delete owner;
        QVERIFY(!util->dlg);
        // Covers the order in which the dialog is already gone when its utility object is
        // destroyed; a second deletion would crash here.
        util.reset();
    }

    void taskDialogCanBeShownAgain() {
        // The host's own task dialog is set up and shown as often as the host likes; each showing
        // carries only the buttons and texts set for it.
        Harness h({"-H", "-B", "-Dx", "-Lx"});
        vesk::TTaskDialog* dlg = h.window->Util()->dlg;
        QVERIFY(dlg != nullptr);
        struct Showing {
            QStringList buttons;
            QString instruction;
            QString press;
            int result;
        };
        // The result is 100 plus the position of the pressed button: "Tamam" is first and gives
        // 100, "Hayır" comes second after "Evet" and gives 101. The second showing has no
        // instruction, which proves that "Birinci" from the first does not linger.
        const Showing showings[] = {
            {{QStringLiteral("Tamam")}, QStringLiteral("Birinci"), QStringLiteral("Tamam"), 100},
            {{QStringLiteral("Evet"), QStringLiteral("Hayır")}, QString(), QStringLiteral("Hayır"), 101},
        };
        for (const Showing& s : showings) {
            dlg->Buttons = s.buttons;
            dlg->Instruction = s.instruction;
            dlg->Content = QStringLiteral("içerik");
            QStringList seenButtons, seenTexts;
            // Execute blocks until the dialog closes, so this must be queued beforehand and run
            // inside the dialog's own event loop. If no modal window is up yet, it tries again 10
            // ms later. It captures locals by reference, which works because Execute returns
            // before they go out of scope.
            std::function<void()> act = [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) {
                    QTimer::singleShot(10, act);
                    return;
                }
                for (QLabel* l : modal->findChildren<QLabel*>())
                    if (!l->text().isEmpty()) seenTexts << l->text();
                QPushButton* target = nullptr;
                for (QPushButton* b : modal->findChildren<QPushButton*>()) {
                    seenButtons << b->text();
                    if (b->text() == s.press) target = b;
                }
                // The click waits until the loop is done, so the texts of the buttons after the
                // target are recorded as well.
                if (target) target->click();
            };
            QTimer::singleShot(0, act);
            QCOMPARE(dlg->Execute(), s.result);
            QCOMPARE(seenButtons, s.buttons);
            QStringList texts;
            if (!s.instruction.isEmpty()) texts << s.instruction;
            texts << QStringLiteral("içerik");
            QCOMPARE(seenTexts, texts);
        }
    }

    void messageLineBreaksShowAsLineBreaks_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A lone carriage return breaks the line as a line feed or both together do.
        QTest::newRow("not a zip") << QString::fromUtf8(texts::kNotZip)
                                   << QStringLiteral("Hata - seçilen dosya '.zip' uzantılı değil.\nLütfen yedekleme yaptığınız "
                                                     "dosyalarından birini seçin");
        QTest::newRow("parameter 4") << QString::fromUtf8(texts::kParam4)
                                     << QStringLiteral("4. parametere Lokasyon: -L[okal]DosyaAdı/-C[loud]HizmetAdı olabilir.\n\n"
                                                       "Hizmet Adı: DropBox/GoogleDrive");
        // The pair must turn into one break, not two, and the space in front of it stays.
        QTest::newRow("backup failed") << QStringLiteral("Malesef yedekleme işlemi gerçekleştirilemedi. \r\n19:Read-only")
                                       << QStringLiteral("Malesef yedekleme işlemi gerçekleştirilemedi. \n19:Read-only");
    }
    void messageLineBreaksShowAsLineBreaks() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The offscreen platform would otherwise be a place for one-line dialogs; this forces the
        // real dialog, whose labels can be read.
        vesk::SetHeadlessOverride(false);
        Harness h({"-H", "-B", "-Dx", "-Lx"});
        QString content;
        std::function<void()> act = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                QTimer::singleShot(10, act);
                return;
            }
            // The heading "Dikkat!" and labels without text are passed over, which leaves the
            // message body in content.
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (l->text() != QStringLiteral("Dikkat!") && !l->text().isEmpty()) content = l->text();
            for (QPushButton* b : modal->findChildren<QPushButton*>()) b->click();
        };
        QTimer::singleShot(0, act);
        const int result = h.window->Util()->ErrorMesaj_(nullptr, message);
        // Put back before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the override on for later tests.
        vesk::SetHeadlessOverride(std::nullopt);
        QCOMPARE(result, 100);
        QCOMPARE(content, shown);
    }

    void timerRunsTheStartUpOnce() {
        Harness h({"-H", "-B", "-Dlumora_db", "-Lx"});
        // This waits in a running event loop, so here the real timer starts the job rather than a
        // direct call. 5 seconds leave ample room for its 100 ms interval.
        QTRY_VERIFY_WITH_TIMEOUT(h.window->Started(), 5000);
        QVERIFY(!h.window->Timer1->isActive());
    }

    // Apart from the empty list, each row spoils one position and keeps the others valid, so the
    // message shows which check fired. "-e" fails because case matters, "-Tx" because -T takes
    // nothing after it, and "Lx" because its dash is missing.
    void parameterMessages_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QStringList{} << QString::fromUtf8(texts::kParam1);
        QTest::newRow("-e lower case") << QStringList{"-e", "-B", "-Dx", "-Lx"} << QString::fromUtf8(texts::kParam1);
        QTest::newRow("task") << QStringList{"-E", "-X", "-Dx", "-Lx"} << QString::fromUtf8(texts::kParam2);
        QTest::newRow("-Tx") << QStringList{"-E", "-B", "-Tx", "-Lx"} << QString::fromUtf8(texts::kParam3);
        QTest::newRow("location") << QStringList{"-E", "-B", "-T", "Lx"} << QString::fromUtf8(texts::kParam4);
    }
    void parameterMessages() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Harness h(args);
        // A refused parameter gives one dialog line and one request to end with kExitParameter,
        // and the start-up goes no further: the checks below find no job, no connection and an
        // empty folder box.
        h.window->Timer1Timer();
        QCOMPARE(h.lines.size(), 1);
        QCOMPARE(h.lines[0], vesk::HeadlessLine(QStringLiteral("Dorsan"), QStringLiteral("Dikkat!"), message));
        QCOMPARE(h.ended, std::vector<int>{kExitParameter});
        QCOMPARE(h.window->ExitCode(), int(kExitParameter));
        // No job record, no task.
        QVERIFY(h.window->Param().GorevParam.empty());
        QVERIFY(h.log.connects.empty());
        QVERIFY(h.window->B_Yol->text().isEmpty());
    }

    void backupStartUpInteractive() {
        Harness h({"-H", "-B", "-Dlumora_db", "-Lx"});
        TfAna& w = *h.window;
        w.Timer1Timer();
        QCOMPARE(w.B_Yol->text(), h.Backups());
        // The name is the database name, an underscore, the stamp of the fixed clock and ".sql".
        QCOMPARE(w.B_Dosya->text(), QStringLiteral("lumora_db_15012026_093005_042.sql"));
        QCOMPARE(w.B_Dosya->cursorPosition(), int(w.B_Dosya->text().size()));
        QCOMPARE(w.P_Backup->title(), QStringLiteral(" [LUMORA_DB] veri tabanından bilgileri yedekle "));
        QVERIFY(!w.P_Restore->isEnabled());
        QVERIFY(w.P_Backup->isEnabled());
        QCOMPARE(TextColor(w.lGeriYukle), QColor(128, 128, 128));
        QVERIFY(TextColor(w.lYedek) != QColor(128, 128, 128));
        QVERIFY(w.BitBtn1->isEnabled());
        QVERIFY(w.BitBtn2->isEnabled());
        QCOMPARE(w.progBar->value(), 0);
        QVERIFY(w.proglabel->text().isEmpty());
        QVERIFY(h.log.connects.empty());  // waits for "BAŞLAT"
        // Until a job has run, the exit code says so; closing the window now would not count as
        // success.
        QCOMPARE(w.ExitCode(), int(kExitNotRun));
    }

    void backupStartUpAutomaticRunsAtOnce() {
        Harness h({"-E", "-B", "-Dlumora_db", "-Lx"});
        TfAna& w = *h.window;
        // Shown first so that the later check for an invisible window means something; a window
        // never shown would pass it anyway.
        w.show();
        w.Timer1Timer();
        QCOMPARE(h.log.connects.size(), size_t(1));
        QVERIFY(fs::is_regular_file(h.root / "Yedekler" / "lumora_db_15012026_093005_042.zip"));
        // The script is an intermediate step: once it is packed into the zip of the same name, it
        // has to be gone.
        QVERIFY(!fs::exists(h.root / "Yedekler" / "lumora_db_15012026_093005_042.sql"));
        QVERIFY(!w.BitBtn1->isEnabled());
        QVERIFY(!w.BitBtn2->isEnabled());
        QVERIFY(!w.isVisible());  // the run closed the window
        QVERIFY(h.lines.isEmpty());
        QCOMPARE(w.ExitCode(), int(kExitOk));
    }

    void backupAllDatabasesStartUp() {
        Harness h({"-E", "-B", "-T", "-Lx"});
        h.window->Timer1Timer();
        // With -T there is no database name, so the file name begins with the underscore before
        // the stamp and the brackets in the title stay empty. The engine is asked for the database
        // list once.
        QCOMPARE(h.window->B_Dosya->text(), QStringLiteral("_15012026_093005_042.sql"));
        QCOMPARE(h.window->P_Backup->title(), QStringLiteral(" [] veri tabanından bilgileri yedekle "));
        QCOMPARE(h.log.databaseLists, 1);
    }

    // No such archive exists on disk, so the name after -L is taken in lower case and joined to
    // the backup folder. The database name is what precedes the stamp:
    // "lumora_db_15012026_093005_042.zip" gives "lumora_db", shown in capitals in the title.
    void restoreStartUpFromLocation() {
        Harness h({"-H", "-R", "-T", "-LLumora_DB_15012026_093005_042.zip"});
        TfAna& w = *h.window;
        w.Timer1Timer();
        QCOMPARE(w.R_Dosya->text(), h.Backups() + QStringLiteral("/lumora_db_15012026_093005_042.zip"));
        QCOMPARE(Q(w.Param().DbAd), QStringLiteral("lumora_db"));
        QCOMPARE(w.P_Restore->title(), QStringLiteral(" [LUMORA_DB] veri tabanına bilgileri geri yükle "));
        QVERIFY(!w.P_Backup->isEnabled());
        QVERIFY(w.P_Restore->isEnabled());
        QCOMPARE(TextColor(w.lYedek), QColor(128, 128, 128));
        QCOMPARE(w.R_Dosya->InitialDir, h.Backups());
        QCOMPARE(w.R_Dosya->Filter, QStringLiteral("Yedek Dosyaları|*.zip"));
        // The filter is stored as label and pattern parted by a bar, while Qt's file dialog wants
        // the pattern in brackets after the label.
        QCOMPARE(TEditButton::QtFilter(w.R_Dosya->Filter), QStringLiteral("Yedek Dosyaları (*.zip)"));
        QCOMPARE(w.R_Dosya->Edit()->cursorPosition(), int(w.R_Dosya->text().size()));
        QVERIFY(w.BitBtn1->isEnabled());
        QVERIFY(h.log.connects.empty());
    }

    void restoreStartUpTakesTheArchiveWhoseNameDiffersInCase() {
        Harness h({}, false, false);
        // The archive has to be on disk before the start-up looks for it. When a file matches
        // apart from case, its own spelling wins: the argument in capitals ends up as
        // "Lumora_DB_15012026_093005_042.zip".
        std::ofstream(h.root / "Yedekler" / "Lumora_DB_15012026_093005_042.zip") << "x";
        h.Make({"-H", "-R", "-T", "-LLUMORA_DB_15012026_093005_042.ZIP"}, false);
        h.window->Timer1Timer();
        QCOMPARE(h.window->R_Dosya->text(), h.Backups() + QStringLiteral("/Lumora_DB_15012026_093005_042.zip"));
    }

    void restoreStartUpCloudName() {
        Harness h({"-H", "-R", "-T", "-CDropBox"});
        h.window->Timer1Timer();
        // A service name is lowered and joined to the backup folder just as a file name is. It has
        // no stamp to cut off, so no database name results and the title's brackets are empty.
        QCOMPARE(h.window->R_Dosya->text(), h.Backups() + QStringLiteral("/dropbox"));
        QCOMPARE(Q(h.window->Param().LokasyonAd), QStringLiteral("dropbox"));
        QCOMPARE(h.window->P_Restore->title(), QStringLiteral(" [] veri tabanına bilgileri geri yükle "));
    }

    void restoreFileBoxChanges() {
        Harness h({"-H", "-R", "-T", "-Lx"});
        TfAna& w = *h.window;
        // "-Lx" sets the box to ".../x": no "_" in the name, nothing changes.
        w.Timer1Timer();
        QVERIFY(w.Param().DbAd.empty());
        w.R_Dosya->setText(QStringLiteral("/somewhere/archive.zip"));
        QVERIFY(w.Param().DbAd.empty());
        QCOMPARE(w.P_Restore->title(), QStringLiteral(" [] veri tabanına bilgileri geri yükle "));
        // This name has no underscore either, yet it must give "lumora_db", and the title then
        // reads "Lumora" instead of the name in capitals.
        w.R_Dosya->setText(QStringLiteral("/somewhere/DB.ZIP"));
        QCOMPARE(Q(w.Param().DbAd), QStringLiteral("lumora_db"));
        QCOMPARE(w.P_Restore->title(), QStringLiteral(" [Lumora] veri tabanına bilgileri geri yükle "));
        // The first name that gave a database fixes it.
        w.R_Dosya->setText(QStringLiteral("/somewhere/xlumora_b_01012026_000000_000.zip"));
        QCOMPARE(Q(w.Param().DbAd), QStringLiteral("lumora_db"));
        QCOMPARE(w.P_Restore->title(), QStringLiteral(" [Lumora] veri tabanına bilgileri geri yükle "));
    }

    void restoreWithEmptyBoxKeepsTheWindowOpen() {
        // A bare "-L" leaves the file box empty, so the run has nothing to restore and stops at
        // the selection message. Unlike a finished run it does not close the window, and the
        // controls stay locked.
        Harness h({"-H", "-R", "-T", "-L"});
        TfAna& w = *h.window;
        w.show();
        w.Timer1Timer();
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        QCOMPARE(h.lines.size(), 1);
        QVERIFY(h.lines[0].endsWith(QString::fromUtf8(texts::kNoSelection)));
        QVERIFY(w.isVisible());
        QVERIFY(!w.BitBtn1->isEnabled());
        QVERIFY(!w.BitBtn2->isEnabled());
        QVERIFY(w.R_Dosya->ReadOnly());
        QVERIFY(!w.P_Backup->isEnabled());
        QVERIFY(h.ended.empty());
        QCOMPARE(w.ExitCode(), int(kExitRunFailed));
        std::ifstream log(h.root / "Logs" / "Restore.Log");
        std::string line;
        std::getline(log, line);
        // getline strips just the line feed, so a log line ending in a bar, a carriage return and
        // a line feed arrives here with the first two still on it.
        QCOMPARE(line.back(), '\r');
        QCOMPARE(line[line.size() - 2], '|');
        // The close box still ends the program.
        w.close();
        QVERIFY(!w.isVisible());
        // Closing releases the utility object, although the harness still owns the window itself.
        QVERIFY(w.Util() == nullptr);
    }

    // The same job as in the test before, but with the at-once option: the timer handler starts
    // the run without a click, and the failure is passed to terminate instead of leaving a window
    // open.
    void interactiveJobStartsAtOnceWithoutADisplay() {
        Harness h({"-H", "-R", "-T", "-L"}, true);
        h.window->Timer1Timer();
        QCOMPARE(h.lines.size(), 1);
        QVERIFY(h.lines[0].endsWith(QString::fromUtf8(texts::kNoSelection)));
        // Nobody can close the window: the program ends with the run's code.
        QCOMPARE(h.ended, std::vector<int>{kExitRunFailed});
    }

    void interactiveRestoreCompletes() {
        Harness h({"-H", "-R", "-T", "-Llumora_db_15012026_093005_042.zip"});
        {
            // The stream is a temporary that closes at the end of this statement, so the script is
            // fully written before AddFile reads it.
            std::ofstream(h.root / "Yedekler" / "lumora_db_15012026_093005_042.sql") << "USE mysql;\r\nSELECT 1;";
            QVERIFY(archive::AddFile(h.root / "Yedekler" / "lumora_db_15012026_093005_042.zip",
                                 h.root / "Yedekler" / "lumora_db_15012026_093005_042.sql")
                        .ok());
            // With the loose script gone, the restore has to take it out of the archive.
            fs::remove(h.root / "Yedekler" / "lumora_db_15012026_093005_042.sql");
        }
        TfAna& w = *h.window;
        // As in the automatic backup, showing the window first gives the later visibility check
        // its meaning.
        w.show();
        w.Timer1Timer();
        w.BitBtn1Click();
        QCOMPARE(h.lines.size(), 1);
        QVERIFY(h.lines[0].endsWith(QStringLiteral("| lumora_db veri tabanı geri yükleme işlemi tamamlanmıştır.")));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.ExitCode(), int(kExitOk));
        QCOMPARE(w.progBar->value(), 100);
    }

    void progressDisplay() {
        Harness h({"-H", "-B", "-Dx", "-Lx"});
        TfAna& w = *h.window;
        w.Timer1Timer();
        // Only the ASCII letters are raised: "ü" and "ş" stay small and "i" becomes a plain "I".
        // The bar takes the last argument, 37, and not a share worked out from 2 and 5.
        w.Runner().SQLDump1BackupProgress("`müşteri_tablo`", 2, 5, 37);
        QCOMPARE(w.proglabel->text(), QStringLiteral("Tablo Adı: `MüşTERI_TABLO`"));
        QCOMPARE(w.progBar->value(), 37);
        w.Runner().SQLDump1RestoreProgress(64);
        QCOMPARE(w.progBar->value(), 64);
        // The zip progress sets the archive name and percent, then the part count; a changed part
        // count puts the bar back to 0.
        w.Runner().Zip1Progress("/x/Yedekler/a_1.zip", 40, 1);
        QCOMPARE(w.proglabel->text(), QStringLiteral("/x/Yedekler/a_1.zip"));
        QCOMPARE(w.progBar->value(), 0);
        QCOMPARE(w.progBar->Parts(), 1);
        // The part count is still 1, so nothing resets the bar and the percentage stays.
        w.Runner().Zip1Progress("/x/Yedekler/a_1.zip", 80, 1);
        QCOMPARE(w.progBar->value(), 80);
    }

    void statementErrorMakesClosingPossible() {
        Harness h({"-H", "-R", "-T", "-Lx"});
        TfAna& w = *h.window;
        w.Timer1Timer();
        // These three calls put the window into the locked state of a running job. The statement
        // error must then free the close button and the boxes but leave the start button off, so
        // that the job cannot be started again.
        w.SetStartEnabled(false);
        w.SetCloseEnabled(false);
        w.SetRestoreFileReadOnly(true);
        w.Runner().SQLDump1Error(std::runtime_error("x"), "SELECT");
        QVERIFY(w.BitBtn2->isEnabled());
        QVERIFY(!w.BitBtn1->isEnabled());
        QVERIFY(!w.R_Dosya->ReadOnly());
        // The folder box has been read-only since creation, not through the calls above, so this
        // shows that the error unlocks it too.
        QVERIFY(!w.B_Yol->ReadOnly());
    }

    void destroyDeletesOnlyALooseScriptInTheBackupFolder() {
        Harness h({"-H", "-B", "-Dlumora_db", "-Lx"});
        h.window->Timer1Timer();
        const fs::path loose = h.root / "Yedekler" / "lumora_db_15012026_093005_042.sql";
        std::ofstream(loose) << "partial";
        // Destroying the window is what triggers the deletion; the path is put together from the
        // folder box and the file box.
        h.window.reset();
        QVERIFY(!fs::exists(loose));

        // A name that leads outside, or a box pointing elsewhere, deletes nothing.
        Harness h2({"-H", "-B", "-Dlumora_db", "-Lx"});
        h2.window->Timer1Timer();
        const fs::path outside = h2.root / "keep.sql";
        std::ofstream(outside) << "keep";
        // Joined to the backup folder, this name would lead to keep.sql one level up, which must
        // survive.
        h2.window->B_Dosya->setText(QStringLiteral("../keep.sql"));
        h2.window.reset();
        QVERIFY(fs::exists(outside));

        Harness h3({"-H", "-B", "-Dlumora_db", "-Lx"});
        h3.window->Timer1Timer();
        // The file name is the expected one here, but the folder is the root and not Yedekler, so
        // the script stays.
        h3.window->B_Yol->setText(Q(h3.root.string()));
        std::ofstream(h3.root / "lumora_db_15012026_093005_042.sql") << "keep";
        h3.window.reset();
        QVERIFY(fs::exists(h3.root / "lumora_db_15012026_093005_042.sql"));

        // Restore jobs leave the boxes empty: nothing happens.
        Harness h4({"-H", "-R", "-T", "-Lx"});
        h4.window->Timer1Timer();
        h4.window.reset();
        // Empty boxes give no file name, and the backup folder itself must not be taken for the
        // thing to delete.
        QVERIFY(fs::exists(h4.root / "Yedekler"));
    }
};

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so the variable has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Dialog titles and the expected one-line messages carry this name, so it is set before the
    // first test runs.
    QApplication::setApplicationName(QStringLiteral("Dorsan"));
    TfAnaTest test;
    // qExec returns 0 when the tests pass and a nonzero value otherwise, which becomes the
    // program's exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "TfAnaTest.moc"
