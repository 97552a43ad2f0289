/*
 * Two small widgets. The edit box keeps its text and read-only state in the inner QLineEdit, and
 * both the button and direct callers go through Browse() to change that text by dialog.
 */
#include "dorsan/Controls.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QToolButton>

namespace dorsan {

TEditButton::TEditButton(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    edit_ = new QLineEdit(this);
    button_ = new QToolButton(this);
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
}

void TEditButton::SetReadOnly(bool readOnly) {
    edit_->setReadOnly(readOnly);
    button_->setEnabled(!readOnly);
}

// Takes description and pattern in pairs: "A|*.zip;*.7z|B|*.sql" becomes "A (*.zip *.7z);;B
// (*.sql)". A last part without a partner is dropped.
QString TEditButton::QtFilter(const QString& filter) {
    const auto parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return out.join(QStringLiteral(";;"));
}

void TEditButton::Browse() {
    // Browse() is public, so disabling the button alone wouldn't protect a read-only box.
    if (edit_->isReadOnly()) return;
    QString chosen;
    if (kind_ == Kind::Folder) {
        chosen = QFileDialog::getExistingDirectory(this, DialogTitle, edit_->text());
    } else {
        chosen = QFileDialog::getOpenFileName(this, DialogTitle, InitialDir, QtFilter(Filter));
    }
    // A cancelled dialog returns an empty string, which must not wipe the present text.
    if (!chosen.isEmpty()) edit_->setText(chosen);
}

TProgBar::TProgBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
}

void TProgBar::SetParts(int parts) {
    // Setting the same count again keeps the progress reached so far.
    if (parts == parts_) return;
    parts_ = parts;
    setValue(0);
}

}  // namespace dorsan
