/*
 * Gives the utility object its view of the running program's windows, screen, input queue and
 * instance guard. The MDI methods share one search, FindChild, so looking a child up and
 * activating it agree on which child is meant. The window searches walk Qt's top-level widgets and
 * find nothing without a widget application. The constructor installs a process-wide cursor hook,
 * while the methods keep no state in the object. Headless behaviour is decided here by NoDisplay.
 */
#include "vesk_utils/gui/SystemGuiHelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "platform/Errors.h"
#include "platform/InstanceGuard.h"
#include "platform/Text.h"
#include "vesk_utils/core/BusyCursor.h"

namespace vesk {
namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Asks for a widget application, since the message box below is a widget; a plain QGuiApplication
// counts as no display. The override set by SetHeadlessOverride is not consulted here.
bool NoDisplay() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Qt reports the nearest class that has its own meta-object, so a widget class declared without
// Q_OBJECT appears under its base class's name.
QString ClassNameOf(const QWidget* w) { return QString::fromLatin1(w->metaObject()->className()); }

// The form may itself be the area; otherwise its children are searched at every depth and the
// first area found is used.
QMdiArea* AreaOf(QWidget* form) {
    if (!form) return nullptr;
    if (auto* area = qobject_cast<QMdiArea*>(form)) return area;
    return form->findChild<QMdiArea*>();
}

// The sub-window's own property wins, even when it is 0; the inner widget is asked only when the
// sub-window has none. A value that does not convert to an integer counts as 0.
std::int64_t TagOf(const QMdiSubWindow* sub) {
    QVariant tag = sub->property("tag");
    if (!tag.isValid() && sub->widget()) tag = sub->widget()->property("tag");
    return tag.isValid() ? tag.toLongLong() : 0;
}

// Caption and tag must both match. When several children share them, the topmost one is returned.
QMdiSubWindow* FindChild(QWidget* form, const std::u16string& caption, std::int64_t tag) {
    QMdiArea* area = AreaOf(form);
    if (!area) return nullptr;
    auto list = area->subWindowList(QMdiArea::StackingOrder);
    std::reverse(list.begin(), list.end());  // topmost first
    const QString title = Q(caption);
    for (QMdiSubWindow* sub : list)
        if (sub->windowTitle() == title && TagOf(sub) == tag) return sub;
    return nullptr;
}

// A null receiver makes Qt drop the events of the given type for all objects, not just for one
// window.
void RemovePosted(std::initializer_list<QEvent::Type> types) {
    if (!QCoreApplication::instance()) return;
    for (QEvent::Type t : types) QCoreApplication::removePostedEvents(nullptr, t);
}

}  // namespace

const QString& SystemGuiHelpers::AlreadyRunningMessage() {
    static const QString message = QStringLiteral("Bu program çalışıyor! Tekrar çalıştırılamaz.");
    return message;
}

SystemGuiHelpers::SystemGuiHelpers() {
    // The hook captures nothing, so it stays usable after this object is gone. It looks for the
    // application at each call because it can be called before one exists.
    SetBusyCursorHook([](bool busy) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        // Qt keeps override cursors on a stack, so each call with true needs one with false before
        // the former cursor returns.
        if (busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

bool SystemGuiHelpers::SelfCheckRun(const std::u16string& fName) const {
    // Only Held stops the program; every other result, a failure to make the guard included, lets
    // it go on.
    if (platform::AcquireInstanceGuard(platform::Utf16ToUtf8(fName)) != platform::GuardResult::Held) return true;
    const QString title = QGuiApplication::applicationDisplayName();
    if (NoDisplay()) {
        const QByteArray line = (title + QStringLiteral(" | ") + AlreadyRunningMessage() + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
    } else {
        QMessageBox box(QMessageBox::NoIcon, title, AlreadyRunningMessage(), QMessageBox::Ok);
        // The size must be settled before the move, because the centring below uses the box's
        // rectangle.
        box.adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
        box.exec();
    }
    return false;
}

bool SystemGuiHelpers::WindowExists(const std::u16string& AppWindowName) const {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString name = Q(AppWindowName);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString cls = ClassNameOf(w);
        // Compares the full name and also the part after the last "::". For "app::MainForm" the
        // separator is at 3, so mid(5) gives "MainForm" and either spelling matches.
        const qsizetype sep = cls.lastIndexOf(QStringLiteral("::"));
        if (cls == name || (sep >= 0 && cls.mid(sep + 2) == name)) return true;
    }
    return false;
}

QWidget* SystemGuiHelpers::FindWindowExtd(const std::u16string& partialTitle) const {
    if (partialTitle.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    // The active window first, then the others in the order their platform windows were made; widgets
    // that have no platform window yet come last.
    QList<QWidget*> widgets = QApplication::topLevelWidgets();
    const QList<QWindow*> order = QGuiApplication::topLevelWindows();
    // Lower ranks come first. With three platform windows, the active widget gets -1, the others
    // their index from 0 to 2, and a widget without a platform window gets 3.
    auto rank = [&](QWidget* w) -> qsizetype {
        if (w == QApplication::activeWindow()) return -1;
        const qsizetype i = w->windowHandle() ? order.indexOf(w->windowHandle()) : -1;
        return i < 0 ? order.size() : i;
    };
    // A stable sort keeps widgets of equal rank, such as those without a platform window, in the
    // order Qt listed them.
    std::stable_sort(widgets.begin(), widgets.end(), [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
    const QString needle = Q(partialTitle).toUpper();
    for (QWidget* w : widgets)
        if (w->windowTitle().left(255).toUpper().contains(needle)) return w;
    return nullptr;
}

bool SystemGuiHelpers::mdiChildFind(QWidget* mForm, const std::u16string& fcaption, std::int64_t ftag) const {
    QMdiSubWindow* sub = FindChild(mForm, fcaption, ftag);
    if (!sub) return false;
    // Restored first, so that a minimised or maximised child has its normal size when it is
    // activated and raised.
    sub->showNormal();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    sub->raise();
    return true;
}

QMdiSubWindow* SystemGuiHelpers::mdiChildHandle(QWidget* mForm, const std::u16string& fcaption, std::int64_t ftag) const {
    return FindChild(mForm, fcaption, ftag);
}

void SystemGuiHelpers::CaptureScreenToFile(const std::u16string& hata, const std::u16string& AFilename) const {
    QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) throw platform::EFileError("No screen to capture");
    const QSize size = screen->size();
    QImage image = screen->grabWindow(0).toImage();
    // Whatever the grab returned, the picture ends up exactly as large as the screen: a null grab
    // leaves the canvas black, and one of another size is drawn on it from the top-left corner.
    // The caption position below relies on this size.
    if (image.isNull() || image.size() != size) {
        QImage black(size, QImage::Format_RGB888);
        black.fill(Qt::black);
        if (!image.isNull()) {
            QPainter p(&black);
            p.drawImage(0, 0, image);
        }
        image = black;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    {
        // The enclosing block ends this painter before the image is saved.
        QPainter p(&image);
        p.setPen(Qt::black);
        p.setBackground(Qt::white);
        p.setBackgroundMode(Qt::OpaqueMode);  // the caption stays readable on any picture
        // On a 1920 x 1080 screen the caption box starts at (10, 980) and is 1910 wide and 100
        // high. The max keeps the width positive on a very narrow screen.
        p.drawText(QRect(10, size.height() - 100, std::max(1, size.width() - 10), 100), Qt::AlignLeft | Qt::AlignTop,
                   Q(hata));
    }
    if (!image.save(Q(AFilename), "JPEG", 70))
        throw platform::EFileError("Cannot write file \"" + platform::Utf16ToUtf8(AFilename) + "\"");
}

void SystemGuiHelpers::EmptyKeyQueue() const {
    RemovePosted({QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride, QEvent::Shortcut, QEvent::InputMethod});
}

void SystemGuiHelpers::EmptyMouseQueue() const {
    RemovePosted({QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                  QEvent::Wheel});
}

}  // namespace vesk
