/*
 * Builds a small modal box, runs it and hands back the button result together with the chosen or
 * typed text. Both entry points create an InputBox, add their editor as a child of its form, and
 * then call PlaceEditor, PlaceButtons and Run. That order matters, because each part is placed
 * from the bottom edge of the one above it and the box's height comes from the buttons.
 */
#include "vesk_utils/gui/InputDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vesk {

// The product is formed in double, so it cannot overflow int before the division. MulDiv(5, 7, 4)
// is 8.75 and gives 9, MulDiv(-5, 2, 4) is -2.5 and gives -3; a zero denominator gives -1.
int MulDiv(int n, int numerator, int denominator) {
    if (denominator == 0) return -1;
    return static_cast<int>(std::llround(static_cast<double>(n) * numerator / denominator));
}

namespace {

// Converts dialog units to pixels: with cx 6 and cy 16, H(240) is 360 and V(14) is 28.
struct DialogUnits {
    int cx = 1, cy = 1;
    int H(int n) const { return MulDiv(n, cx, 4); }
    int V(int n) const { return MulDiv(n, cy, 8); }
};

DialogUnits MeasureUnits(const QWidget& form) {
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics fm(form.font());
    DialogUnits u;
    // Integer division drops the fraction, so a text 338 pixels wide gives 6. The lower limit of 1
    // below keeps sizes from collapsing to zero.
    u.cx = fm.horizontalAdvance(kLetters) / 52;
    u.cy = fm.height();
    if (u.cx < 1) u.cx = 1;
    if (u.cy < 1) u.cy = 1;
    return u;
}

QWidget* MainForm() {
    // The first visible main window wins; without one the active window is used, which may be
    // null, and the box is then not moved.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return QApplication::activeWindow();
}

int Bottom(const QWidget* w) { return w->y() + w->height(); }

// The box, its prompt and its two buttons; `editor` is the list or the edit box.
class InputBox {
public:
    InputBox(const QString& caption, const QString& prompt) {
        form.setWindowTitle(caption);
        form.setObjectName(QStringLiteral("veskInputBox"));
        units = MeasureUnits(form);
        clientWidth = units.H(240);
        label = new QLabel(prompt, &form);
        label->setObjectName(QStringLiteral("Prompt"));
        label->setWordWrap(true);
        // The label takes the size of its text, wrapped at 224 units at most.
        const int maxWidth = units.H(224);
        label->setMaximumWidth(maxWidth);
        // The huge height lets the text wrap onto as many lines as it needs, while the divisor
        // keeps the rectangle's arithmetic clear of int overflow.
        const QRect text = QFontMetrics(label->font()).boundingRect(QRect(0, 0, maxWidth, INT_MAX / 4), Qt::TextWordWrap, prompt);
        // An empty prompt still takes one pixel of width and one line of height, so the editor
        // stays below a real line.
        label->setGeometry(units.H(8), units.V(8), std::max(1, text.width()), std::max(text.height(), QFontMetrics(label->font()).height()));
        ok = new QPushButton(QStringLiteral("Tamam"), &form);
        ok->setObjectName(QStringLiteral("Tamam"));
        ok->setDefault(true);
        cancel = new QPushButton(QStringLiteral("Vazgeç"), &form);
        cancel->setObjectName(QStringLiteral("Vazgec"));
        QObject::connect(ok, &QPushButton::clicked, &form, [this] { form.done(mrOk); });
        QObject::connect(cancel, &QPushButton::clicked, &form, [this] { form.done(mrCancel); });
    }

    // Places the editor below the prompt.
    void PlaceEditor(QWidget* editor) {
        editor->setGeometry(label->x(), Bottom(label) + 5, units.H(224), editor->sizeHint().height());
    }

    // Places the buttons at the computed lefts, keeps them inside the box, sets the box's size.
    void PlaceButtons(const QWidget* editor, int okLeft, int cancelLeft, int width) {
        const int top = Bottom(editor) + 15;
        const int height = units.V(14);
        // One misfit moves both buttons, which keeps their order and gap. With cx 6 and width 75,
        // the box is 360 wide, cancel goes to 360 - 12 - 75 = 273 and ok to 273 - 6 - 75 = 192.
        if (okLeft < 0 || cancelLeft < 0 || okLeft + width > clientWidth || cancelLeft + width > clientWidth) {
            cancelLeft = clientWidth - units.H(8) - width;
            okLeft = cancelLeft - units.H(4) - width;
        }
        ok->setGeometry(okLeft, top, width, height);
        cancel->setGeometry(cancelLeft, top, width, height);
        // The size must be fixed before centring, which reads the form's width and height.
        form.setFixedSize(clientWidth, Bottom(cancel) + 13);
        if (QWidget* main = MainForm()) {
            const QPoint centre = main->mapToGlobal(QPoint(main->width() / 2, main->height() / 2));
            form.move(centre.x() - form.width() / 2, centre.y() - form.height() / 2);
        }
    }

    // Shows the box; any way of closing it other than "Tamam" counts as "Vazgeç".
    int Run() { return form.exec() == mrOk ? mrOk : mrCancel; }

    // Held by value and parent of the label, buttons and editor, so they all go when the box
    // leaves scope.
    QDialog form;
    DialogUnits units;
    int clientWidth = 0;
    QLabel* label = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

}  // namespace

int InputDialogs::InputCombo(const QString& ACaption, const QString& APrompt, QString& deger, const QStringList& AList) {
    InputBox box(ACaption, APrompt);
    auto* list = new QComboBox(&box.form);
    list->setObjectName(QStringLiteral("Liste"));
    list->setEditable(false);
    list->addItems(AList);
    // Adding items to an empty combo box selects the first one; clearing that makes an untouched
    // list return an empty text.
    list->setCurrentIndex(-1);
    box.PlaceEditor(list);
    const int labelWidth = box.label->width();
    // With cx 6, a label 200 wide gives lefts 135 and 218, which fit; one 100 wide gives -15 for
    // ok, so both buttons move to the right edge.
    box.PlaceButtons(list, MulDiv(labelWidth - 110, box.units.cx, 4), MulDiv(labelWidth - 55, box.units.cx, 4), box.units.H(50));
    const int result = box.Run();
    deger = result == mrCancel ? QString() : list->currentText();
    return result;
}

int InputDialogs::InputEdit(const QString& ACaption, const QString& APrompt, QString& deger) {
    InputBox box(ACaption, APrompt);
    auto* edit = new QLineEdit(&box.form);
    edit->setObjectName(QStringLiteral("Metin"));
    box.PlaceEditor(edit);
    const int buttonWidth = box.ok->sizeHint().width();
    const int editWidth = edit->width();
    // The editor's width was set by PlaceEditor. With cx 6 it is 336, giving lefts 172 and 261; a
    // button wider than 99 would then cross the 360 edge and trigger the move.
    box.PlaceButtons(edit, editWidth - 2 * box.units.H(50) - 14, editWidth - box.units.H(50), buttonWidth);
    const int result = box.Run();
    deger = result == mrCancel ? QString() : edit->text();
    return result;
}

}  // namespace vesk
