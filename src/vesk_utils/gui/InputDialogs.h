// Two small modal input boxes of the utility object (TVeskUtil), built at run time: a drop-down
// choice and a one-line text. Measures are dialog units of the box's font: cx = width of the 52
// letters A-Z a-z / 52, cy = their height; n horizontal units = MulDiv(n, cx, 4) pixels, n vertical
// units = MulDiv(n, cy, 8) pixels.
//
//   QString deger;
//   if (util.InputCombo("Şube", "Şubeyi seçin:", deger, {"Merkez", "Depo"}) == vesk::mrOk) ...
//
// Results: mrOk (1) for "Tamam", mrCancel (2) for "Vazgeç", Esc or closing the box. A cancelled box
// sets `deger` to an empty text; a confirmed one to the choice (empty when nothing was chosen) or
// to the typed text. The box starts empty: `deger` is only an output.
//
// The buttons' places follow the box's own formulas; a button that would fall outside the box
// (short prompts give negative places, long ones places past the right edge) is moved, with its
// partner, to the right edge of the box instead.
#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// MulDiv(n, numerator, denominator): n * numerator / denominator rounded half away from zero.
int MulDiv(int n, int numerator, int denominator);

class InputDialogs {
public:
    int InputCombo(const QString& ACaption, const QString& APrompt, QString& deger, const QStringList& AList);
    int InputEdit(const QString& ACaption, const QString& APrompt, QString& deger);
};

}  // namespace vesk
