// Balloon hints of the utility object (TVeskUtil) that point at a table cell, an editor, a button
// or the mouse position and vanish by themselves after the hide pause (2500 ms). They use the
// timer of the helper form in fVeskUtils (VeskUtilsForm.h).
//
// VeskHint(obje, gridCol, mesaj) does nothing while a hint is showing. Otherwise the point depends
// on what `obje` is; the tests are made one after the other, each on the class and its
// descendants, and every passing test shows the hint (the last one stays):
//   1. TDBGridView, 2. QTableView: column `gridCol` (when not -1) becomes the current column of the
//      current row; the point is the middle of that cell in the viewport (x = origin + left +
//      width/2, y = origin + bottom - height/2); without a current cell, or when the cell is not
//      visible, the cell rectangle is the empty one at -1.
//   3. (banded grid views have no stand-in here)
//   4. editors (QLineEdit, QAbstractSpinBox, QComboBox, QTextEdit, QPlainTextEdit): x = screen
//      origin x + geometry left + 95, y = screen origin y + geometry bottom - height/2.
//   5. QPushButton: x = screen origin x + geometry left, y as in 4.
//   6. QToolButton: its own rectangle: x = screen origin x + 10, y = screen origin y + height -
//      height/2.
//   7. QCommandLinkButton (the glyph button): inside a QFrame, from the frame's screen origin
//      moved to the button's place, x at the middle of its width and y as in 4; otherwise as 5.
//   8. QToolBox (the navigation bar): the mouse pointer's position.
// An object that passes none of them shows nothing and the state stays idle.
//
// VeskHintVGrid(obje, gridRow, grCol, rCol, mesaj): a hint that is showing is hidden first (the
// timer event runs at once), then: for rCol -1 or -2 row `gridRow`, cell 0 becomes current;
// otherwise row `grCol`, cell `rCol`. The current cell is scrolled into view and the hint points
// at its top-left corner plus (10, 8). The grid's rows are the vertical grid's rows, its columns
// the cells of a row.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include "vesk_utils/gui/VeskUtilsForm.h"

class QObject;
class QTableView;

namespace vesk {

class HintHelpers {
public:
    // The helper form of the hints: the one the host made at start-up and put here, or, when there
    // is none, the one the first hint makes (a hidden window owned by the hinted control's window).
    // Null again once that form is gone.
    //   vesk::TfVeskUtils helperForm;  util.fVeskUtils = &helperForm;
    QPointer<TfVeskUtils> fVeskUtils;
    // The hide pause of the hints shown from now on (ms); hosts and tests may shorten it.
    int HintHidePause = 2500;

    void VeskHint(QObject* obje, int gridCol, const QString& mesaj);
    void VeskHintVGrid(QTableView* obje, int gridRow, int grCol, int rCol, const QString& mesaj);

private:
    // fVeskUtils, made first when there is none; the style of a new controller.
    TfVeskUtils& HelperForm(QWidget* owner);
    void SetHintStyle(TVeskHintController& c) const;
};

}  // namespace vesk
