/*
 * Works out a screen point for a balloon hint from the kind of control or from a table cell, and
 * has the helper form show the text there. Both entry points take the same path: fetch the helper
 * form, look at whether a hint is showing, put a fresh controller into the form's HintCtl, style
 * it, then call ShowHintAt. They share that one form, so one hint can hold back or end another.
 */
#include "vesk_utils/gui/HintHelpers.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCursor>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolBox>
#include <QToolButton>

#include "vesk_utils/gui/FormControls.h"
#include "vesk_utils/gui/VeskUtilsForm.h"

namespace vesk {

namespace {

// Rectangle's bottom as the platform counts it: top + height.
int Bottom(const QRect& r) { return r.top() + r.height(); }

// The middle of the current cell of a table view, column `gridCol` made current first.
QPoint GridCellPoint(QTableView* grid, int gridCol) {
    QModelIndex current = grid->currentIndex();
    // A column outside the model, such as -1, leaves the user's current column alone. The index is
    // read again after the change because the view has the last word on what is current.
    if (current.isValid() && grid->model() && gridCol >= 0 && gridCol < grid->model()->columnCount(current.parent())) {
        grid->setCurrentIndex(grid->model()->index(current.row(), gridCol, current.parent()));
        current = grid->currentIndex();
    }
    QRect cell(-1, -1, 0, 0);  // empty, at -1: no current cell, or not visible
    if (current.isValid()) {
        const QRect r = grid->visualRect(current);
        if (r.isValid() && grid->viewport()->rect().intersects(r)) cell = r;
    }
    const QPoint origin = grid->viewport()->mapToGlobal(QPoint(0, 0));
    // The halves are integer divisions, so odd heights round downwards on screen: top 40 and
    // height 25 give 65 - 12 = 53. The empty rectangle gives one pixel left of and above the
    // viewport's origin.
    return QPoint(origin.x() + cell.left() + cell.width() / 2, origin.y() + Bottom(cell) - cell.height() / 2);
}

bool IsEditor(const QObject* o) {
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QTextEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o);
}

}  // namespace

TfVeskUtils& HintHelpers::HelperForm(QWidget* owner) {
    // The pointer turns null when the form is destroyed, for instance along with its owner window,
    // and the next hint then makes a new form.
    if (!fVeskUtils) fVeskUtils = new TfVeskUtils(owner ? owner->window() : nullptr);
    return *fVeskUtils;
}

void HintHelpers::SetHintStyle(TVeskHintController& c) const {
    c.HideHintPause = HintHidePause < 0 ? 0 : HintHidePause;
    c.Standard = false;
    c.CallOutPosition = cpTopLeft;
    c.Caption.clear();
    c.MaxWidth = 0;
}

void HintHelpers::VeskHint(QObject* obje, int gridCol, const QString& mesaj) {
    auto* w = qobject_cast<QWidget*>(obje);
    if (!w) return;
    TfVeskUtils* form = &HelperForm(w);
    // This test comes before any change, so a call during a running hint also leaves the grid's
    // current cell as it was.
    if (form->HintShowing()) return;
    form->HintCtl = std::make_unique<TVeskHintController>();
    SetHintStyle(*form->HintCtl);
    bool shown = false;
    auto show = [&](QPoint at) {
        form->ShowHintAt(at, mesaj);
        shown = true;
    };
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const QRect bounds = w->geometry();
    if (auto* grid = qobject_cast<TDBGridView*>(w)) show(GridCellPoint(grid, gridCol));
    // A TDBGridView is also a QTableView and passes both tests; the second pass finds the column
    // already current.
    if (auto* grid = qobject_cast<QTableView*>(w)) show(GridCellPoint(grid, gridCol));
    if (IsEditor(w)) show(QPoint(origin.x() + bounds.left() + 95, origin.y() + Bottom(bounds) - bounds.height() / 2));
    if (qobject_cast<QPushButton*>(w)) show(QPoint(origin.x() + bounds.left(), origin.y() + Bottom(bounds) - bounds.height() / 2));
    if (qobject_cast<QToolButton*>(w)) {
        const QRect client = w->rect();
        show(QPoint(origin.x() + client.left() + 10, origin.y() + Bottom(client) - client.height() / 2));
    }
    // A command link button is a QPushButton too, so this later point replaces the one shown
    // above.
    if (qobject_cast<QCommandLinkButton*>(w)) {
        QWidget* parent = w->parentWidget();
        if (parent && qobject_cast<QFrame*>(parent)) {
            // The geometry is relative to the parent, so the parent must do the mapping. A 120 by
            // 41 button gets its corner plus (60, 21).
            const QPoint at = parent->mapToGlobal(bounds.topLeft());
            show(QPoint(at.x() + bounds.width() / 2, at.y() + bounds.height() - bounds.height() / 2));
        } else {
            show(QPoint(origin.x() + bounds.left(), origin.y() + Bottom(bounds) - bounds.height() / 2));
        }
    }
    if (qobject_cast<QToolBox*>(w)) show(QCursor::pos());
    // Nothing to point at: no hint, and the state stays idle.
    if (!shown) form->HintCtl.reset();
}

void HintHelpers::VeskHintVGrid(QTableView* obje, int gridRow, int grCol, int rCol, const QString& mesaj) {
    if (!obje) return;
    TfVeskUtils* form = &HelperForm(obje);
    if (form->HintShowing()) {
        form->HintTimerTimer();
        // A hint that survives the timer event keeps its place and the new one is dropped.
        if (form->HintShowing()) return;
    }
    form->HintCtl = std::make_unique<TVeskHintController>();
    SetHintStyle(*form->HintCtl);
    QModelIndex cell;
    if (obje->model()) cell = (rCol == -1 || rCol == -2) ? obje->model()->index(gridRow, 0) : obje->model()->index(grCol, rCol);
    if (cell.isValid()) {
        obje->setCurrentIndex(cell);
        obje->scrollTo(cell);
    }
    // Read after scrolling, since the rectangle follows the scroll position. An invalid cell gives
    // (0, 0), so the hint lands at (10, 8) in the viewport.
    const QRect r = cell.isValid() ? obje->visualRect(cell) : QRect();
    form->ShowHintAt(obje->viewport()->mapToGlobal(r.topLeft() + QPoint(10, 8)), mesaj);
}

}  // namespace vesk
