// The main window's background picture, drawn in code: a calm blue-grey gradient with a soft
// light band and a small database drum beside the task labels.
#pragma once

#include <QPixmap>
#include <QSize>

namespace dorsan {

QPixmap MakeBackground(const QSize& size);

}  // namespace dorsan
