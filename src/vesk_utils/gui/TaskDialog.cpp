#include "vesk_utils/gui/TaskDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The text as the dialog lays it out: a carriage return, a line feed, or both together each
// break the line (a label breaks only at a line feed).
QString ShownText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

}  // namespace

TTaskDialog::TTaskDialog(QWidget* owner) : QDialog(owner) {}

int TTaskDialog::Execute() {
    // What an earlier showing built goes first: every showing is made from the settings as they
    // are now.
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    verified_ = false;

    setWindowTitle(QGuiApplication::applicationDisplayName());
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);

    QIcon icon;
    if (MainIcon == Icon::Error) {
        icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    } else if (MainIcon == Icon::Shield) {
        icon = style()->standardIcon(QStyle::SP_VistaShield);
        if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    }
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon.pixmap(32, 32));
        iconLabel->setAlignment(Qt::AlignTop);
        top->addWidget(iconLabel);
    }
    auto* texts = new QVBoxLayout;
    top->addLayout(texts, 1);
    if (!Instruction.isEmpty()) {
        auto* instruction = new QLabel(Instruction, this);
        QFont f = instruction->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        instruction->setFont(f);
        instruction->setStyleSheet(QStringLiteral("color: rgb(0, 51, 153);"));
        texts->addWidget(instruction);
    }
    auto* content = new QLabel(ShownText(Content), this);
    content->setWordWrap(true);
    content->setTextFormat(Qt::PlainText);
    content->setMinimumWidth(320);
    texts->addWidget(content);

    if (Marquee) {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // no range: the bar moves without a value
        bar->setTextVisible(false);
        outer->addWidget(bar);
    }

    QCheckBox* check = nullptr;
    auto* bottom = new QHBoxLayout;
    outer->addLayout(bottom);
    if (!VerificationText.isEmpty()) {
        check = new QCheckBox(VerificationText, this);
        check->setChecked(false);
        bottom->addWidget(check);
    }
    bottom->addStretch(1);
    const int defaultIndex = DefaultButton >= kFirstButton ? DefaultButton - kFirstButton : 0;
    for (int i = 0; i < Buttons.size(); ++i) {
        auto* b = new QPushButton(Buttons[i], this);
        b->setAutoDefault(false);
        if (i == defaultIndex) {
            b->setDefault(true);
            b->setFocus();
        }
        connect(b, &QPushButton::clicked, this, [this, i] { done(kFirstButton + i); });
        bottom->addWidget(b);
    }

    QTimer closer;
    QElapsedTimer elapsed;
    if (AutoCloseMs > 0) {
        // Checked every 200 ms, as the platform's task dialog does with its timer callback.
        elapsed.start();
        closer.setInterval(200);
        connect(&closer, &QTimer::timeout, this, [this, &elapsed] {
            if (elapsed.elapsed() >= AutoCloseMs) done(kCancelled);
        });
        closer.start();
    }

    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->window()->frameGeometry().center() - rect().center());
    }
    const int result = exec();
    closer.stop();
    verified_ = check && check->isChecked();
    // exec() gives 0 (Rejected) for Esc and the close box.
    return result >= kFirstButton ? result : kCancelled;
}

}  // namespace vesk
