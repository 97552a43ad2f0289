// Small controls of the main window: an edit box with a browse button (folder or file), and a
// progress bar with a part count.
#pragma once

#include <QLineEdit>
#include <QProgressBar>
#include <QString>
#include <QWidget>

class QToolButton;

namespace dorsan {

// An edit box with a browse button. Folder kind: the button picks a folder; file kind: an
// open-file dialog with a title, an initial folder and a filter ("Yedek Dosyaları|*.zip").
class TEditButton : public QWidget {
public:
    enum class Kind { Folder, File };
    TEditButton(Kind kind, QWidget* parent);

    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }
    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return edit_->isReadOnly(); }

    QString DialogTitle;
    QString InitialDir;
    QString Filter;  // "Description|*.ext" as the window gives it

    // Opens the browse dialog and puts the choice into the box (nothing when cancelled).
    void Browse();
    // The filter in Qt's form: "Yedek Dosyaları (*.zip)".
    static QString QtFilter(const QString& filter);

private:
    Kind kind_;
    QLineEdit* edit_;
    QToolButton* button_;
};

// A progress bar 0..100 with a part count; changing the part count puts the bar back to 0 %.
class TProgBar : public QProgressBar {
public:
    explicit TProgBar(QWidget* parent);
    int Parts() const { return parts_; }
    void SetParts(int parts);

private:
    int parts_ = 0;
};

}  // namespace dorsan
