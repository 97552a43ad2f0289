/*
 * Shows messages as modal task dialogs, or as single text lines when there is no display. The
 * message methods describe their box in a DialogKind and hand it to ShowMessage, which asks
 * IsHeadless and then either runs a fresh TTaskDialog or passes a HeadlessLine to WriteDialogLine.
 * The headless override and the line sink are shared by the whole process, not kept per object.
 * The dlg member takes no part in that path; the constructor and destructor only manage its
 * lifetime. The remaining helpers work on Qt's event loop, asking it to quit or processing events
 * until a tick limit has passed.
 */
#include "vesk_utils/gui/MessageDialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <cstdio>

#include "platform/Text.h"
#include "vesk_utils/core/VeskState.h"
#include "vesk_utils/gui/TaskDialog.h"

namespace vesk {
namespace {

// Function-local, so it is built on first use and can already be set while other statics are being
// initialised. An empty function means standard error.
DialogLineSink& Sink() {
    static DialogLineSink sink;
    return sink;
}

// The callers fill this by position in braces, so reordering the fields would change what their
// values mean.
struct DialogKind {
    QString instruction;
    TTaskDialog::Icon icon;
    QStringList buttons;
    QString verification;
    int autoCloseMs = 0;
    bool sound = false;
};

const QString kDikkat = QStringLiteral("Dikkat!");

// Common path of the message methods. `verified` may be null; otherwise it is set to false before
// the headless return, so the caller gets a defined value on both paths.
int ShowMessage(QWidget* own, const QString& text, const DialogKind& kind, bool* verified) {
    const QString content = TrimContent(text);
    if (verified) *verified = false;
    if (IsHeadless()) {
        WriteDialogLine(HeadlessLine(QGuiApplication::applicationDisplayName(), kind.instruction, content));
        return TTaskDialog::kFirstButton;
    }
    QWidget* owner = own ? own : QApplication::activeWindow();
    TTaskDialog dialog(owner);
    dialog.Instruction = kind.instruction;
    dialog.Content = content;
    dialog.MainIcon = kind.icon;
    dialog.Buttons = kind.buttons;
    dialog.VerificationText = kind.verification;
    // The moving bar goes with the automatic close: a box without a time-out has none.
    dialog.Marquee = kind.autoCloseMs > 0;
    dialog.AutoCloseMs = kind.autoCloseMs;
    if (kind.sound) QApplication::beep();
    const int result = dialog.Execute();
    // Read only after Execute, which clears the flag at its start and takes the check box state
    // once the dialog has closed.
    if (verified) *verified = dialog.VerificationChecked();
    return result;
}

}  // namespace

static std::optional<bool>& HeadlessOverride() {
    static std::optional<bool> value;
    return value;
}

void SetHeadlessOverride(std::optional<bool> headless) { HeadlessOverride() = headless; }

// The override wins over the platform. Without a GUI application object the answer is true before
// the platform name is asked for.
bool IsHeadless() {
    if (HeadlessOverride()) return *HeadlessOverride();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void SetDialogLineSink(DialogLineSink sink) { Sink() = std::move(sink); }

// A sink gets the line without a line end; the newline is added only for standard error, where the
// text goes out as UTF-8.
void WriteDialogLine(const QString& line) {
    if (Sink()) {
        Sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString TrimContent(const QString& text) {
    const std::u16string all = text.toStdU16String();
    return QString::fromStdU16String(std::u16string(platform::TrimBlanks(all)));
}

// A run of CR and LF characters becomes one blank, however many breaks it holds. Title "T",
// instruction "Dikkat!" and content "a\r\n\r\nb" give "T | Dikkat! | a b".
QString HeadlessLine(const QString& title, const QString& instruction, const QString& content) {
    QString oneLine;
    oneLine.reserve(content.size());
    bool lastWasBreak = false;
    for (QChar c : content) {
        const bool isBreak = c == u'\r' || c == u'\n';
        if (isBreak) {
            if (!lastWasBreak) oneLine += u' ';
        } else {
            oneLine += c;
        }
        lastWasBreak = isBreak;
    }
    QString line = title;
    if (!instruction.isEmpty()) line += QStringLiteral(" | ") + instruction;
    line += QStringLiteral(" | ") + oneLine;
    return line;
}

// Unlike ShowMessage, this leaves the text untrimmed, has no instruction line and drops the button
// result.
void ShowStandardErrorBox(const QString& text) {
    const QString title = QGuiApplication::applicationDisplayName();
    if (IsHeadless()) {
        WriteDialogLine(HeadlessLine(title, QString(), text));
        return;
    }
    TTaskDialog dialog(QApplication::activeWindow());
    dialog.Content = text;
    dialog.MainIcon = TTaskDialog::Icon::Error;
    dialog.Buttons = {QStringLiteral("OK")};
    QApplication::beep();
    dialog.Execute();
}

MessageDialogs::MessageDialogs() {
    // Owner: the main window when there is one (none yet while the main window is being made).
    QWidget* owner = nullptr;
    // Takes the first visible top-level window without a parent. With none, the dialog is made
    // without an owner and the destructor has to free it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : app->topLevelWidgets()) {
            if (w->isWindow() && !w->parentWidget() && w->isVisible()) {
                owner = w;
                break;
            }
        }
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dlg = new TTaskDialog(owner);
        dlg->setWindowTitle(QGuiApplication::applicationDisplayName());
    }
}

// The QPointer reads null once an owner window has deleted the dialog, so the first test prevents
// a second delete.
MessageDialogs::~MessageDialogs() {
    // A dialog with an owner window belongs to that window.
    if (dlg && !dlg->parent()) delete dlg.data();
}

// Once the box is closed, keyboard focus is put on the window that is active by then. The headless
// form opened no window and skips this.
std::int32_t MessageDialogs::ErrorMesaj_(QWidget* own, const QString& Bilgi) {
    const int result = ShowMessage(own, Bilgi, {kDikkat, TTaskDialog::Icon::Error, {QStringLiteral("Kapat")}, {}, 0, true}, nullptr);
    if (!IsHeadless()) {
        if (QWidget* active = QApplication::activeWindow()) active->setFocus();
    }
    return result;
}

std::int32_t MessageDialogs::NormalMesaj_(QWidget* own, const QString& Bilgi) {
    return ShowMessage(own, Bilgi, {kDikkat, TTaskDialog::Icon::Shield, {QStringLiteral("Kapat")}, {}, 0, false}, nullptr);
}

std::int32_t MessageDialogs::Mesaj_(QWidget* own, const QString& Bilgi) {
    return ShowMessage(own, Bilgi,
                       {kDikkat, TTaskDialog::Icon::Shield, {QStringLiteral("Tamam"), QStringLiteral("Vazgeç")}, {}, 0, false},
                       nullptr);
}

std::int32_t MessageDialogs::MesajEHI_(QWidget* own, const QString& Bilgi) {
    return ShowMessage(own, Bilgi,
                       {kDikkat,
                        TTaskDialog::Icon::Shield,
                        {QStringLiteral("Evet"), QStringLiteral("Hayır"), QStringLiteral("İptal")},
                        {},
                        0,
                        false},
                       nullptr);
}

// A ticked box lowers the result by one: "Tamam" gives 99 instead of 100, "Vazgeç" 100 instead of
// 101, and closing without a button 1 instead of 2. An empty `Verify` makes no check box, so
// nothing is subtracted; the same holds for the headless form.
std::int32_t MessageDialogs::MesajVerify_(QWidget* own, const QString& Bilgi, const QString& Verify) {
    bool ticked = false;
    int result = ShowMessage(own, Bilgi,
                             {kDikkat, TTaskDialog::Icon::Shield, {QStringLiteral("Tamam"), QStringLiteral("Vazgeç")}, Verify, 0, false},
                             &ticked);
    if (ticked) --result;
    return result;
}

std::int32_t MessageDialogs::mesajTimeOut_(QWidget* own, const QString& Bilgi, std::int32_t sure) {
    // A non-positive time-out closes the dialog at the first check.
    const int closeAfter = sure > 0 ? sure : 1;
    // TTaskDialog looks at the clock every 200 ms, so the close comes at the first check at or
    // after the limit: 500 closes at about 600 ms.
    return ShowMessage(own, Bilgi, {QString(), TTaskDialog::Icon::Error, {QStringLiteral("Kapat")}, {}, closeAfter, false}, nullptr);
}

bool MessageDialogs::nos(int exitCode) {
    QCoreApplication* app = QCoreApplication::instance();
    // A loop level of 0 means that no event loop runs in this thread, and exit() would have
    // nothing to stop.
    const bool loopRunning = app && QThread::currentThread()->loopLevel() > 0;
    if (!loopRunning) return false;
    QCoreApplication::exit(exitCode);
    QCoreApplication::processEvents();
    return true;
}

bool MessageDialogs::Wait(std::int32_t sure) {
    const std::uint32_t start = TickCount();
    const std::uint32_t limit = start + static_cast<std::uint32_t>(sure);
    // The test comes after the body, so waiting events are handled at least once, even for a wait
    // of 0. With a start of 1000 and a wait of 50, the loop ends at the first check that reads
    // 1051 or more.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (!(TickCount() > limit));
    return true;
}

// Event handlers run inside this call, as in Wait, so the caller's state may have changed by the
// time it returns.
void MessageDialogs::Bekle(std::uint32_t Zaman) {
    const std::uint32_t limit = TickCount() + Zaman;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (!(TickCount() > limit));
}

}  // namespace vesk
