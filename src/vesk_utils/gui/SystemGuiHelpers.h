// System helpers of the utility object that need the GUI: the single-instance guard with its
// message, a screenshot with a caption, our own process's windows and MDI children (the stand-ins
// for the system's window list), and flushing pending keyboard and mouse input.
//
// "Windows" are this process's top-level Qt widgets; a window's class name is its widget's class
// name (with or without namespace); MDI children are the sub-windows of a QMdiArea; an MDI child's
// tag is the integer property "tag" of the sub-window or of its widget (0 when neither has one).
#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QMdiSubWindow;
class QWidget;

namespace vesk {

class SystemGuiHelpers {
public:
    // Exit code of a second copy that SelfCheckRun turns away.
    static constexpr int kAlreadyRunningExitCode = 75;
    // The message a second copy shows.
    static const QString& AlreadyRunningMessage();

    // Installs the busy-cursor hook of the core helpers (Qt's override cursor).
    SystemGuiHelpers();

    // Takes the single-instance guard `fName` (platform/InstanceGuard.h) for the rest of the
    // program's life and returns true. When another running program holds it, shows "Bu program
    // çalışıyor! Tekrar çalıştırılamaz." in a plain message box in the middle of the screen
    // (headless: one line "<title> | <message>" on standard error) and, once it is dismissed,
    // returns false: the program then ends at once, without the usual shutdown, with
    // kAlreadyRunningExitCode. A guard that cannot be made is ignored (true).
    //   if (!helpers.SelfCheckRun(u"Dorsan")) std::_Exit(vesk::SystemGuiHelpers::kAlreadyRunningExitCode);
    [[nodiscard]] bool SelfCheckRun(const std::u16string& fName) const;

    // True when a top-level window whose class name is `AppWindowName` exists (shown or not).
    bool WindowExists(const std::u16string& AppWindowName) const;
    // The first top-level window (the active one first, then in the order their windows were made)
    // whose title (its first 255 characters) contains `partialTitle`, ignoring case; nullptr when
    // none does. An empty `partialTitle` matches nothing.
    QWidget* FindWindowExtd(const std::u16string& partialTitle) const;
    // Over the MDI children of `mForm` (a QMdiArea, or a form holding one), topmost first: the first
    // whose caption equals `fcaption` (case-sensitive) and whose tag equals `ftag` is restored to its
    // normal state and brought to the front; true when one was found.
    bool mdiChildFind(QWidget* mForm, const std::u16string& fcaption, std::int64_t ftag) const;
    // The same child, unchanged, or nullptr.
    QMdiSubWindow* mdiChildHandle(QWidget* mForm, const std::u16string& fcaption, std::int64_t ftag) const;

    // Grabs the primary screen (24-bit), writes `hata` with the default font at x = 10,
    // y = height - 100 (top of the text) and saves it as JPEG of quality 70 at `AFilename`, replacing
    // an existing file. Where the screen cannot be grabbed (no display) the picture is black.
    // Throws platform::EFileError when there is no screen or the file cannot be written.
    void CaptureScreenToFile(const std::u16string& hata, const std::u16string& AFilename) const;

    // Remove the key (key press/release, shortcut, input method) or mouse (button, double-click,
    // move, wheel) events waiting in the application's event queue, without handling them.
    void EmptyKeyQueue() const;
    void EmptyMouseQueue() const;
};

}  // namespace vesk
