// A small task dialog in the manner of the platform's task dialogs: an instruction line, a content
// text, an icon, custom buttons (results 100, 101, 102 in order), an optional check box, an
// optional moving (marquee) progress bar and an optional automatic close.
//
// The message methods of the utility object build one per call; headless programs never show one
// (see MessageDialogs.h).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QTimer;

namespace vesk {

class TTaskDialog : public QDialog {
public:
    enum class Icon { None, Error, Shield };

    // Result of a dialog closed without pressing a button (close box, Esc, automatic close).
    static constexpr int kCancelled = 2;
    // Result of the first custom button; the others follow.
    static constexpr int kFirstButton = 100;

    explicit TTaskDialog(QWidget* owner = nullptr);

    QString Instruction;       // empty: no instruction line
    QString Content;           // a CR, an LF or CR LF breaks the line
    Icon MainIcon = Icon::None;
    QStringList Buttons;       // custom buttons, in order
    int DefaultButton = -1;    // -1: the first custom button
    QString VerificationText;  // non-empty: a check box with this text, unticked at the start
    bool Marquee = false;      // a moving progress bar
    int AutoCloseMs = 0;       // > 0: closes by itself once this many milliseconds have passed

    // Builds the dialog from the settings above, shows it modally and returns the pressed
    // button's result (kFirstButton + index) or kCancelled.
    int Execute();
    bool VerificationChecked() const { return verified_; }

private:
    bool verified_ = false;
};

}  // namespace vesk
