// The utility object's message dialogs: results of the custom buttons, the check box, the
// automatic close, the trimmed content, and the headless form; Wait and the format settings.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/gui/TaskDialog.h"
#include "vesk_utils/gui/VeskUtil.h"

namespace {

// Clicks, once the next modal dialog shows, the button with `text` (after ticking the check box
// when asked), and records the dialog's texts.
struct Clicker {
    // Act fills these from the dialog. The button list is only appended to and hadCheckBox is
    // never reset, so each dialog needs a fresh Clicker.
    QString instruction, content, title;
    QStringList buttons;
    bool hadCheckBox = false;

    // Call it before the dialog opens, since the opening call blocks. The timer holds this
    // object's address, so the Clicker must outlive the dialog.
    void Arm(const QString& text, bool tick = false) {
        QTimer::singleShot(0, [this, text, tick] { Act(text, tick); });
    }
    // Works in a fixed order: read the texts, list the buttons, tick the box, click. The click
    // comes last because it ends the dialog.
    void Act(const QString& text, bool tick) {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            // No dialog is open yet, so it tries again in 10 ms, for as long as that takes.
            QTimer::singleShot(10, [this, text, tick] { Act(text, tick); });
            return;
        }
        title = dialog->windowTitle();
        const auto labels = dialog->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* l : labels)
            if (!l->text().isEmpty()) texts << l->text();
        // Labels without text were left out, so positions count visible texts only. Two texts are
        // instruction and content; a single one is the content, and instruction stays empty.
        if (texts.size() >= 2) {
            instruction = texts[0];
            content = texts[1];
        } else if (texts.size() == 1) {
            content = texts[0];
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text();
        if (auto* check = dialog->findChild<QCheckBox*>()) {
            // Recorded whether or not the box gets ticked, so a test can also check that a dialog
            // has none.
            hadCheckBox = true;
            if (tick) check->setChecked(true);
        }
        // A second pass, so that every caption is on record before the click. The caption must
        // match exactly; otherwise nothing is pressed and the dialog stays open.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
    }
};

}  // namespace

// Qt Test runs these slots in the order they are declared, with init before and cleanup after each
// test function and data row. The order matters for the last test, which ends the event loop.
class MessageDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Forces real dialogs, because Clicker needs a modal widget to find.
    void init() { vesk::SetHeadlessOverride(false); }
    // Runs after a failed check too. The empty sink replaces the one from the headless test, which
    // refers to a local list that no longer exists.
    void cleanup() {
        vesk::SetHeadlessOverride(std::nullopt);
        vesk::SetDialogLineSink({});
    }

    void constructionFixesTheProcessFormats() {
        vesk::TVeskUtil util(QStringLiteral("/opt/tervana/dorsan"));
        // The values are read from the process-wide settings, not from util: constructing the
        // object is what sets them.
        QCOMPARE(vesk::ProcessFormatSettings().DecimalSeparator, u',');
        QCOMPARE(vesk::ProcessFormatSettings().ThousandSeparator, u'.');
        QCOMPARE(vesk::ProcessFormatSettings().DateSeparator, u'.');
        // The last part of the program path is cut off and the slash before it stays.
        QCOMPARE(QString::fromStdString(util.fPath()), QStringLiteral("/opt/tervana/"));
    }

    void errorMessageTrimsAndReturns100() {
        vesk::TVeskUtil util(QStringLiteral("/x/dorsan"));
        Clicker c;
        c.Arm(QStringLiteral("Kapat"));
        // 100 is the first button's result. Blanks and line ends are removed on both sides, and
        // the inner blank stays.
        QCOMPARE(util.ErrorMesaj_(nullptr, QStringLiteral("  Bağlantı yok \r\n ")), 100);
        QCOMPARE(c.instruction, QStringLiteral("Dikkat!"));
        QCOMPARE(c.content, QStringLiteral("Bağlantı yok"));
        QCOMPARE(c.buttons, QStringList{QStringLiteral("Kapat")});
        QCOMPARE(c.title, QCoreApplication::applicationName());
    }

    void buttonsAndResults_data() {
        // The number picks the call in the switch of buttonsAndResults; only 3 has a check box.
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("buttons");
        const QStringList ok{QStringLiteral("Tamam"), QStringLiteral("Vazgeç")};
        const QStringList ehi{QStringLiteral("Evet"), QStringLiteral("Hayır"), QStringLiteral("İptal")};
        // Qt Test turns plain literals into QString as UTF-8, which captions such as İptal depend
        // on.
        QTest::newRow("Normal Kapat") << 0 << "Kapat" << false << 100 << QStringList{QStringLiteral("Kapat")};
        QTest::newRow("Mesaj Tamam") << 1 << "Tamam" << false << 100 << ok;
        QTest::newRow("Mesaj Vazgeç") << 1 << "Vazgeç" << false << 101 << ok;
        QTest::newRow("EHI Evet") << 2 << "Evet" << false << 100 << ehi;
        QTest::newRow("EHI Hayır") << 2 << "Hayır" << false << 101 << ehi;
        QTest::newRow("EHI İptal") << 2 << "İptal" << false << 102 << ehi;
        QTest::newRow("Verify Tamam") << 3 << "Tamam" << false << 100 << ok;
        // A ticked box lowers the result by one: Tamam goes from 100 to 99 and Vazgeç from 101 to
        // 100. So 100 stands for a plain Tamam as well as a ticked Vazgeç.
        QTest::newRow("Verify Tamam ticked") << 3 << "Tamam" << true << 99 << ok;
        QTest::newRow("Verify Vazgeç ticked") << 3 << "Vazgeç" << true << 100 << ok;
        QTest::newRow("Verify Vazgeç") << 3 << "Vazgeç" << false << 101 << ok;
    }
    void buttonsAndResults() {
        QFETCH(int, method);
        QFETCH(QString, press);
        QFETCH(bool, tick);
        QFETCH(int, result);
        QFETCH(QStringList, buttons);
        vesk::TVeskUtil util(QStringLiteral("/x/dorsan"));
        Clicker c;
        c.Arm(press, tick);
        // No button gives 0, so a row with an unknown method number fails at the comparison.
        int r = 0;
        switch (method) {
            case 0: r = util.NormalMesaj_(nullptr, QStringLiteral("m")); break;
            case 1: r = util.Mesaj_(nullptr, QStringLiteral("m")); break;
            case 2: r = util.MesajEHI_(nullptr, QStringLiteral("m")); break;
            case 3: r = util.MesajVerify_(nullptr, QStringLiteral("m"), QStringLiteral("Bir daha sorma")); break;
        }
        QCOMPARE(r, result);
        QCOMPARE(c.buttons, buttons);
        QCOMPARE(c.hadCheckBox, method == 3);
        QCOMPARE(c.instruction, QStringLiteral("Dikkat!"));
    }

    void timeOutClosesByItself() {
        vesk::TVeskUtil util(QStringLiteral("/x/dorsan"));
        // No Clicker is armed, so only the 300 ms limit can end this dialog, and the result is
        // kCancelled.
        QCOMPARE(util.mesajTimeOut_(nullptr, QStringLiteral("Bekleyiniz"), 300), vesk::TTaskDialog::kCancelled);
        Clicker c;
        c.Arm(QStringLiteral("Kapat"));
        // The limit is far longer than the click needs, so this result comes from the button.
        QCOMPARE(util.mesajTimeOut_(nullptr, QStringLiteral("Bekleyiniz"), 60000), 100);
        QCOMPARE(c.content, QStringLiteral("Bekleyiniz"));  // no instruction line
    }

    void headlessFormWritesOneLineAndTakesTheFirstButton() {
        // Overrides what init set. No Clicker is armed from here on, because no dialog opens.
        vesk::SetHeadlessOverride(true);
        QStringList lines;
        vesk::SetDialogLineSink([&](const QString& l) { lines << l; });
        vesk::TVeskUtil util(QStringLiteral("/x/dorsan"));
        QCOMPARE(util.ErrorMesaj_(nullptr, QStringLiteral("  Bağlantı yok  ")), 100);
        // The run of three line-break characters becomes one blank, which keeps the output to a
        // single line.
        QCOMPARE(util.MesajEHI_(nullptr, QStringLiteral("a\r\r\nb")), 100);
        // The check box counts as unticked, so the result is 100 and not 99.
        QCOMPARE(util.MesajVerify_(nullptr, QStringLiteral("v"), QStringLiteral("x")), 100);
        QCOMPARE(util.mesajTimeOut_(nullptr, QStringLiteral("t"), 100000), 100);
        vesk::ShowStandardErrorBox(QStringLiteral("IOError: 3"));
        const QString app = QCoreApplication::applicationName();
        // Parts are joined by bars as application, instruction, content. The time-out message and
        // the error box have no instruction, so their lines have two parts.
        QCOMPARE(lines, (QStringList{app + " | Dikkat! | Bağlantı yok", app + " | Dikkat! | a b", app + " | Dikkat! | v",
                                     app + " | t", app + " | IOError: 3"}));
    }

    void trimContent() {
        // The control character \x01 is trimmed like a blank, while the blank between x and y
        // stays.
        QCOMPARE(vesk::TrimContent(QStringLiteral("\t \r\nx y\x01 ")), QStringLiteral("x y"));
        QCOMPARE(vesk::TrimContent(QStringLiteral("   ")), QString());
    }

    void waitProcessesEvents() {
        vesk::TVeskUtil util(QStringLiteral("/x/dorsan"));
        bool fired = false;
        // A zero timer fires only when events are processed, so fired shows that Wait does this
        // even for a length of 0.
        QTimer::singleShot(0, [&] { fired = true; });
        QVERIFY(util.Wait(0));
        QVERIFY(fired);
        fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        util.Bekle(0);
        QVERIFY(fired);
    }

    // Kept last: it runs and ends the application's own event loop.
    void nosAsksTheEventLoopToEndAndNeverEndsTheProcess() {
        vesk::TVeskUtil util(QStringLiteral("/x/dorsan"));
        // No event loop runs: the request is refused and the process goes on (the program ends it).
        QVERIFY(!util.nos(4));
        // In the running event loop: the loop ends with the code.
        bool taken = false;
        // Queued before exec starts, so nos is called from inside the running loop.
        QTimer::singleShot(0, [&] { taken = util.nos(3); });
        QCOMPARE(QCoreApplication::exec(), 3);
        QVERIFY(taken);
    }
};

int main(int argc, char** argv) {
    // Must come before the QApplication, which chooses its platform while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The name shows up as the dialog title and at the start of each headless line.
    QApplication::setApplicationName(QStringLiteral("Dorsan"));
    MessageDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MessageDialogsTest.moc"
