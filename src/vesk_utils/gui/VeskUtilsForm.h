// The utility library's hidden helper form TfVeskUtils and the balloon hint it times.
//
// The host creates the helper form at start-up right after its main window (and never shows it)
// and hands it to its utility object, which holds it in fVeskUtils (HintHelpers.h); the hint methods
// make one themselves when there is none, as a hidden window owned by the hinted control's window.
// The library keeps no form, controller or setting of its own between calls: each is held by an
// object of the host.
//
// Hint states: idle (HintTimer stopped, no HintCtl) and showing (HintCtl holds the controller of
// the hint on screen, HintTimer running). A hint method moves to showing; HintTimerTimer, when the
// hide pause (2500 ms) has passed, hides the hint, frees the controller and stops the timer.
#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace vesk {

// Where the balloon's pointer sits.
enum TCallOutPosition { cpTopLeft, cpTopRight, cpBottomLeft, cpBottomRight };

// The balloon window of a hint: a rounded box with its pointer at the top-left corner, whose tip is
// the hinted point.
class TVeskBalloon : public QWidget {
    Q_OBJECT
public:
    explicit TVeskBalloon(const QString& text, int maxWidth);
    QString Text() const { return FText; }
    // The pointer's tip in the balloon's own coordinates.
    static QPoint TipOffset() { return QPoint(4, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    QRect FTextRect;
};

// Hint style controller: how a hint looks and how long it stays.
class TVeskHintController {
public:
    TVeskHintController();
    ~TVeskHintController();
    TVeskHintController(const TVeskHintController&) = delete;
    TVeskHintController& operator=(const TVeskHintController&) = delete;

    int HideHintPause = 2500;        // ms
    bool Standard = false;           // false: balloon look
    TCallOutPosition CallOutPosition = cpTopLeft;
    QString Caption;                 // none
    int MaxWidth = 0;                // 0: no maximum
    bool Global = false;             // the application's hint controller while a hint is shown

    // Shows `text` at the screen point `at` (a shown hint of this controller is replaced).
    void ShowHint(QPoint at, const QString& text);
    void HideHint();

    bool Showing() const { return FBalloon != nullptr; }
    QPoint HintPoint() const { return FPoint; }
    QString HintText() const { return FText; }
    const TVeskBalloon* Balloon() const { return FBalloon.get(); }
    // How many times ShowHint ran.
    int ShowCount() const { return FShowCount; }

private:
    std::unique_ptr<TVeskBalloon> FBalloon;
    QPoint FPoint;
    QString FText;
    int FShowCount = 0;
};

class TfVeskUtils : public QWidget {
    Q_OBJECT
public:
    // Caption "VeskUtils", client size 446 x 201, font Tahoma.
    explicit TfVeskUtils(QWidget* parent = nullptr);
    ~TfVeskUtils() override;

    QTimer* HintTimer;  // disabled, interval 1800 ms until a hint sets the hide pause
    std::unique_ptr<TVeskHintController> HintCtl;

    bool HintShowing() const { return HintTimer->isActive(); }
    // The controller that is the application's global hint controller now: HintCtl while its hint
    // is being put on screen, nullptr otherwise.
    TVeskHintController* GlobalHintController() const { return FGlobalHintController; }
    // Shows HintCtl's hint `mesaj` at `at` and starts the timer (the common last step of the hint
    // methods).
    void ShowHintAt(QPoint at, const QString& mesaj);

public slots:
    // Stops the timer, hides the hint, frees the controller, processes pending events.
    void HintTimerTimer();

private:
    TVeskHintController* FGlobalHintController = nullptr;
};

}  // namespace vesk
