/*
 * Draws balloon hints and takes them down again after a pause. TfVeskUtils starts the timer and
 * passes the text to its TVeskHintController, which owns at most one TVeskBalloon at a time. When
 * the timer fires, the balloon and the controller are both released, so HintCtl has to be set
 * again before ShowHintAt can show another hint.
 */
#include "vesk_utils/gui/VeskUtilsForm.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <climits>

namespace vesk {

namespace {

constexpr int kPointerHeight = 10;
constexpr int kPadding = 8;

}  // namespace

// ---- balloon ----------------------------------------------------------------------------------

TVeskBalloon::TVeskBalloon(const QString& text, int maxWidth)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FText(text) {
    setObjectName(QStringLiteral("veskBalloonHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    const QFontMetrics fm(font());
    // Stands for "no limit" while leaving room for the font metrics to add to it without
    // overflowing an int.
    const int wrap = maxWidth > 0 ? maxWidth : INT_MAX / 4;
    const QRect r = fm.boundingRect(QRect(0, 0, wrap, INT_MAX / 4), Qt::TextWordWrap, text);
    // The text starts below the pointer strip, at (8, 18). Text measuring 100 x 16 gets a
    // rectangle 101 wide, whose right() is 108 and bottom() 33, so the widget becomes 117 x 42.
    // The extra 1 in resize makes up for QRect's inclusive edges.
    FTextRect = QRect(kPadding, kPointerHeight + kPadding, r.width() + 1, r.height());
    resize(FTextRect.right() + kPadding + 1, FTextRect.bottom() + kPadding + 1);
}

void TVeskBalloon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets put the one-pixel outline on pixel centres, which keeps it sharp and
    // inside the widget.
    const QRectF body(0.5, kPointerHeight + 0.5, width() - 1.0, height() - kPointerHeight - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    // The call-out at the top-left corner, its tip at TipOffset().
    QPainterPath pointer;
    const QPointF tip = TipOffset();
    pointer.moveTo(tip);
    // The base reaches just below the body's top edge, so the two shapes overlap and united()
    // leaves one outline with no line between them.
    pointer.lineTo(tip.x() + 6, kPointerHeight + 1.0);
    pointer.lineTo(tip.x() + 18, kPointerHeight + 1.0);
    pointer.closeSubpath();
    path = path.united(pointer);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(path);
    // Uses the wrap flag and rectangle measured in the constructor, so the lines break as they
    // were sized.
    p.drawText(FTextRect, Qt::TextWordWrap, FText);
}

// ---- controller -------------------------------------------------------------------------------

TVeskHintController::TVeskHintController() = default;

TVeskHintController::~TVeskHintController() = default;

// Replaces any balloon still showing, and places the new one so that its tip, not its corner,
// lands on `at`.
void TVeskHintController::ShowHint(QPoint at, const QString& text) {
    FBalloon = std::make_unique<TVeskBalloon>(text, MaxWidth);
    FBalloon->move(at - TVeskBalloon::TipOffset());
    FBalloon->show();
    FPoint = at;
    FText = text;
    ++FShowCount;
}

void TVeskHintController::HideHint() {
    if (FBalloon) FBalloon->hide();
    FBalloon.reset();
}

// ---- helper form ------------------------------------------------------------------------------

TfVeskUtils::TfVeskUtils(QWidget* parent) : QWidget(parent, Qt::Window), HintTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("fVeskUtils"));
    setWindowTitle(QStringLiteral("VeskUtils"));
    resize(446, 201);
    setFont(QFont(QStringLiteral("Tahoma")));
    setAttribute(Qt::WA_QuitOnClose, false);
    HintTimer->setObjectName(QStringLiteral("HintTimer"));
    // Holds only until ShowHintAt sets the controller's own pause.
    HintTimer->setInterval(1800);
    connect(HintTimer, &QTimer::timeout, this, &TfVeskUtils::HintTimerTimer);
}

TfVeskUtils::~TfVeskUtils() {
    HintTimer->stop();
    if (HintCtl) HintCtl->HideHint();
}

void TfVeskUtils::ShowHintAt(QPoint at, const QString& mesaj) {
    if (!HintCtl) return;
    HintCtl->Global = true;
    FGlobalHintController = HintCtl.get();
    HintTimer->setInterval(HintCtl->HideHintPause);
    // Starting a running timer restarts it, so a second hint gets its full pause.
    HintTimer->start();
    HintCtl->ShowHint(at, mesaj);
    // The global mark and pointer hold only during the ShowHint call. The pointer does not own the
    // controller and must be cleared before the timer releases it.
    HintCtl->Global = false;
    FGlobalHintController = nullptr;
}

void TfVeskUtils::HintTimerTimer() {
    // QTimer repeats by default; stopping it makes each hint time out once.
    HintTimer->stop();
    if (HintCtl) HintCtl->HideHint();
    HintCtl.reset();
    // Lets the windows beneath repaint at once. Handlers may run here, so the controller is
    // released beforehand.
    QCoreApplication::processEvents();
}

}  // namespace vesk
