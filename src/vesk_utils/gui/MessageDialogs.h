// Message dialogs and flow helpers of the utility object (TVeskUtil).
//
// Every message method builds a fresh modal task dialog: owner `own` (or the active window), title
// the application's title, the content trimmed of blanks and control characters at both ends,
// custom buttons whose results are 100, 101, 102 in order; the first one is the default.
//
//   ErrorMesaj_    "Dikkat!"  error icon   "Kapat"                 (plays the default sound first)
//   NormalMesaj_   "Dikkat!"  shield       "Kapat"
//   Mesaj_         "Dikkat!"  shield       "Tamam", "Vazgeç"
//   MesajEHI_      "Dikkat!"  shield       "Evet", "Hayır", "İptal"
//   MesajVerify_   "Dikkat!"  shield       "Tamam", "Vazgeç" + check box; ticked: result - 1
//   mesajTimeOut_  (none)     error icon   "Kapat" + marquee; closes by itself after `sure` ms
//
// A dialog closed without a button (close box, Esc, the automatic close) returns
// TTaskDialog::kCancelled (2).
//
// Headless form: when there is no display (Qt's offscreen or minimal platform, or no GUI
// application object), no window is shown. The dialog writes one line to standard error,
//   <title> | <instruction> | <content>        (without the instruction part when there is none)
// with each line break of the content written as a blank, and returns the first button's result
// (100) at once, so unattended runs never hang.
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vesk {

class TTaskDialog;

// True when dialogs take their headless form.
bool IsHeadless();
// Overrides the display check: nullopt (the default) decides by the platform; true or false
// forces the form (tests drive real dialogs on the offscreen platform this way).
void SetHeadlessOverride(std::optional<bool> headless);

// Receives the headless dialog lines; the default (an empty function) writes them to standard
// error. A host may send them elsewhere, e.g. to a log or to a test.
using DialogLineSink = std::function<void(const QString& line)>;
void SetDialogLineSink(DialogLineSink sink);
// Writes one headless line through the sink.
void WriteDialogLine(const QString& line);

// Content as the dialogs show it: leading and trailing blanks and control characters removed.
QString TrimContent(const QString& text);
// The one-line form of a headless dialog (see the header comment).
QString HeadlessLine(const QString& title, const QString& instruction, const QString& content);

// The application's standard error box: the exception's text under the application's title.
// Headless: the line "<title> | <text>".
void ShowStandardErrorBox(const QString& text);

class MessageDialogs {
public:
    MessageDialogs();
    ~MessageDialogs();
    MessageDialogs(const MessageDialogs&) = delete;
    MessageDialogs& operator=(const MessageDialogs&) = delete;

    std::int32_t ErrorMesaj_(QWidget* own, const QString& Bilgi);
    std::int32_t NormalMesaj_(QWidget* own, const QString& Bilgi);
    std::int32_t Mesaj_(QWidget* own, const QString& Bilgi);
    std::int32_t MesajEHI_(QWidget* own, const QString& Bilgi);
    std::int32_t MesajVerify_(QWidget* own, const QString& Bilgi, const QString& Verify);
    std::int32_t mesajTimeOut_(QWidget* own, const QString& Bilgi, std::int32_t sure);

    // Ends the program: asks the application to quit with `exitCode` and processes the waiting
    // events. True when a running event loop took the request (it returns once control gets back
    // to it). False when no event loop is there to take it: the program then ends the process
    // itself, at once, with that code (the library never ends the process).
    [[nodiscard]] bool nos(int exitCode = 1);
    // Processes waiting events over and over until `sure` milliseconds have passed (unsigned
    // 32-bit tick counts; ends on the first check where now > start + sure). Always true.
    bool Wait(std::int32_t sure);
    void Bekle(std::uint32_t Zaman);

    // A task dialog for the host's own use: owner the main window when there is one, title the
    // application's title, no default button chosen. The message methods above do not use it.
    // An owner window releases it (the pointer then reads null); one without an owner goes with
    // this object. Null only when there is no widget application to make it in.
    QPointer<TTaskDialog> dlg;
};

}  // namespace vesk
