// GUI-side system helpers on Qt's offscreen platform: windows and MDI children of this process,
// the screenshot, the input queue flush, the busy cursor and the single-instance guard's message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ChildProcess.h"
#include "platform/Errors.h"
#include "vesk_utils/core/BusyCursor.h"
#include "vesk_utils/gui/SystemGuiHelpers.h"

namespace fs = std::filesystem;

namespace {

// Builds the one QApplication on the first call and hands back the same object later. Qt wants an
// application object before any widget exists, so the tests that use widgets or the override
// cursor call this first. It is allocated with new and left alive until the process ends, which
// keeps Qt's teardown out of static destruction.
QApplication& App() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these have to be
    // static rather than locals of this call.
    static int argc = 1;
    static char name[] = "vesk_gui_system_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Has to come after setenv, because Qt chooses its platform plugin while the application
        // object is being constructed.
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Counts the key and mouse presses that are really delivered. An event removed from the queue
// before dispatch reaches neither handler, so its counter stays as it was.
class KeyCounter : public QWidget {
public:
    int keys = 0;
    int mouse = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++mouse; }
};

// Q_OBJECT gives the class a meta-object of its own; without it className() would report "QDialog"
// and a search for "TfYedek" would have nothing to match. As the class is declared in a .cpp, the
// moc output included at the end of the file is needed for linking.
class TfYedek : public QDialog {
    Q_OBJECT
};

TEST(GuiSystemTest, WindowsOfThisProcess) {
    App();
    const vesk::SystemGuiHelpers h;
    EXPECT_FALSE(h.WindowExists(u"TfYedek"));
    auto dialog = std::make_unique<TfYedek>();
    dialog->setWindowTitle(QStringLiteral("Yedek Alma Penceresi"));
    EXPECT_TRUE(h.WindowExists(u"TfYedek"));  // shown or not
    QWidget other;
    // Created after the dialog, so creation order alone would put the dialog first in a search
    // that fits both titles.
    other.setWindowTitle(QStringLiteral("Başka Pencere"));
    other.show();
    // "alma" stands in the middle of "Yedek Alma Penceresi" and differs in case, so this needs a
    // substring match that ignores case.
    EXPECT_EQ(h.FindWindowExtd(u"alma"), dialog.get());
    EXPECT_EQ(h.FindWindowExtd(u"YEDEK ALMA"), dialog.get());
    EXPECT_EQ(h.FindWindowExtd(u"pencere"), &other);  // shown (has a window) before the hidden one
    EXPECT_EQ(h.FindWindowExtd(u"yok"), nullptr);
    EXPECT_EQ(h.FindWindowExtd(u""), nullptr);
    // Only the first 255 characters of a title are searched.
    QWidget longTitle;
    // The 255 x's fill indexes 0 to 254, so "SONEK" begins at index 255, the first one left out of
    // the search.
    longTitle.setWindowTitle(QString(255, u'x') + QStringLiteral("SONEK"));
    EXPECT_EQ(h.FindWindowExtd(u"SONEK"), nullptr);
    // Destroying the dialog has to end the match, so the lookup cannot rest on a remembered
    // result.
    dialog.reset();
    EXPECT_FALSE(h.WindowExists(u"TfYedek"));
}

TEST(GuiSystemTest, MdiChildren) {
    App();
    const vesk::SystemGuiHelpers h;
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.show();
    // Adds a child and puts its "tag" property either on the QMdiSubWindow or on the widget inside
    // it, since the lookup has to honour both places. It returns the sub-window, which is what the
    // lookup should yield in either case.
    auto add = [&](const QString& title, int tag, bool onWidget) {
        auto* w = new QWidget;
        w->setWindowTitle(title);
        QMdiSubWindow* sub = area->addSubWindow(w);
        (onWidget ? static_cast<QObject*>(w) : static_cast<QObject*>(sub))->setProperty("tag", tag);
        sub->show();
        return sub;
    };
    // The first two children share a caption, so only the tag can tell them apart.
    QMdiSubWindow* a = add(QStringLiteral("Cari"), 1, false);
    QMdiSubWindow* b = add(QStringLiteral("Cari"), 2, true);
    QMdiSubWindow* c = add(QStringLiteral("Stok"), 0, false);
    // Minimized up front to show the difference between the two helpers: one just looks the child
    // up, the other also restores and activates it.
    c->showMinimized();
    EXPECT_EQ(h.mdiChildHandle(&main, u"Cari", 1), a);
    // Passes the area itself instead of the main window, and the tag sits on the inner widget; the
    // result is still the sub-window.
    EXPECT_EQ(h.mdiChildHandle(area, u"Cari", 2), b);
    EXPECT_EQ(h.mdiChildHandle(&main, u"cari", 1), nullptr);  // captions are case-sensitive
    EXPECT_EQ(h.mdiChildHandle(&main, u"Cari", 3), nullptr);
    EXPECT_TRUE(c->isMinimized());  // the handle leaves it as it is
    EXPECT_TRUE(h.mdiChildFind(&main, u"Stok", 0));
    EXPECT_FALSE(c->isMinimized());
    EXPECT_EQ(area->activeSubWindow(), c);
    EXPECT_TRUE(h.mdiChildFind(&main, u"Cari", 1));
    EXPECT_EQ(area->activeSubWindow(), a);
    EXPECT_FALSE(h.mdiChildFind(&main, u"Yok", 0));
    QWidget noArea;
    // A parent without an MDI area and a null parent both answer false instead of failing.
    EXPECT_FALSE(h.mdiChildFind(&noArea, u"Cari", 1));
    EXPECT_FALSE(h.mdiChildFind(nullptr, u"Cari", 1));
}

TEST(GuiSystemTest, CaptureScreenToFileWritesAJpegOfTheScreen) {
    App();
    const vesk::SystemGuiHelpers h;
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vesk_capture_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const fs::path file = dir / "ekran.jpg";
    // Text is placed there first, so finding a readable JPEG afterwards proves that the old
    // content was replaced and not appended to.
    std::ofstream(file) << "older content";
    h.CaptureScreenToFile(u"Hata: bağlantı koptu", file.u16string());
    QImageReader reader(QString::fromStdString(file.string()));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QGuiApplication::primaryScreen()->size());
    // The caption is drawn near the bottom left: the band holds light (background) pixels.
    bool light = false;
    // Samples x from 10 to 59 and y from height - 100 to height - 86. One pixel with a grey value
    // above 200 is enough, as JPEG is lossy and exact colours cannot be relied on.
    for (int x = 10; x < 60 && !light; ++x)
        for (int y = image.height() - 100; y < image.height() - 85; ++y)
            if (qGray(image.pixel(x, y)) > 200) light = true;
    EXPECT_TRUE(light);
    // A target folder that does not exist has to surface as an exception, not as a silently absent
    // picture.
    EXPECT_THROW(h.CaptureScreenToFile(u"x", (dir / "missing" / "a.jpg").u16string()), platform::EFileError);
    fs::remove_all(dir);
}

TEST(GuiSystemTest, EmptyKeyAndMouseQueues) {
    App();
    const vesk::SystemGuiHelpers h;
    KeyCounter w;
    // postEvent takes ownership of the event, hence new without delete. The event stays queued
    // until processEvents runs, which gives the flush calls below something to remove.
    auto postKey = [&] { QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a")); };
    auto postMouse = [&] {
        QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    };
    postKey();
    postKey();
    postMouse();
    h.EmptyKeyQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.keys, 0);
    EXPECT_EQ(w.mouse, 1);  // the key flush leaves mouse input alone
    // The counters carry over from the first half: keys goes from 0 to 1, while mouse stays at 1
    // because the second press is flushed before delivery.
    postKey();
    postMouse();
    h.EmptyMouseQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.keys, 1);
    EXPECT_EQ(w.mouse, 1);
}

TEST(GuiSystemTest, BusyCursorHookUsesTheOverrideCursor) {
    App();
    const vesk::SystemGuiHelpers h;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        // The cursor is set when the scope object is built and taken off at the closing brace, so
        // a null override cursor afterwards shows that nothing is left on Qt's cursor stack.
        vesk::BusyCursorScope busy;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GuiSystemTest, SelfCheckRunEndsTheSecondCopy) {
    // The process id keeps the name apart from that of another test run on the same machine, which
    // would otherwise count as the first copy.
    const std::string name = "vesk_selfcheck_" + std::to_string(::getpid());
    testing_support::ChildProcess first({SELFCHECK_PROBE, name});
    // Waiting for this line makes sure the first copy is past the guard before the second starts;
    // without it the two could race and either might win.
    ASSERT_EQ(first.ReadLine(), "running");
    testing_support::ChildProcess second({SELFCHECK_PROBE, name}, true);
    const std::string out = second.ReadAll();
    EXPECT_EQ(second.Wait(), vesk::SystemGuiHelpers::kAlreadyRunningExitCode);
    EXPECT_NE(out.find("Bu program çalışıyor! Tekrar çalıştırılamaz."), std::string::npos) << out;
    // The second copy has to be stopped by the guard before it gets as far as printing its own
    // line.
    EXPECT_EQ(out.find("running"), std::string::npos);
    // The first copy is untouched and goes on.
    EXPECT_TRUE(testing_support::Alive(first.Pid()));
    // Closing its input is what lets the probe finish normally, here with exit code 0.
    first.CloseInput();
    EXPECT_EQ(first.Wait(), 0);
    // Once it has ended, a new copy runs.
    testing_support::ChildProcess third({SELFCHECK_PROBE, name});
    // Uses the same name again, so it also proves that the guard is released when its holder ends.
    EXPECT_EQ(third.ReadLine(), "running");
    third.CloseInput();
    EXPECT_EQ(third.Wait(), 0);
}

}  // namespace

#include "GuiSystemTest.moc"
