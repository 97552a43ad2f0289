// The main window of Dorsan (646 x 341, caption "Dorsan v3"): the backup group, the restore group,
// the status line, the progress bar and the two buttons. The window only shows and forwards: the
// start-up checks and the runs are in Param.h, Naming.h and Runs.h.
#pragma once

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "dorsan/Controls.h"
#include "dorsan/Engine.h"
#include "dorsan/Param.h"
#include "dorsan/Runs.h"

namespace vesk {
class TVeskUtil;
}

namespace dorsan {

struct TfAnaOptions {
    QStringList args;             // the command-line parameters (without the program)
    QString programFile;          // full path of the program file
    EngineFactory engineFactory;  // the database side of the runs
    ConnectionSettings settings;  // server, port, user, password (stored form)
    std::function<Clock::time_point()> clock = Clock::now;
    // Ends the program with a code; by default the utility object's nos.
    std::function<void(int)> terminate;
    // Start an interactive job at once (there is nobody to press "BAŞLAT" without a display).
    bool startInteractiveAtOnce = false;
    // Back up the databases a restore replaces before it starts (DORSAN_RESTORE_SAFETY_COPY).
    bool safetyCopy = true;
};

class TfAna : public QWidget, public RunView {
public:
    explicit TfAna(TfAnaOptions options, QWidget* parent = nullptr);
    ~TfAna() override;

    // Controls (names as the window's designer gave them).
    QLabel* Image1;
    QLabel* lYedek;
    QLabel* lGeriYukle;
    QGroupBox* P_Backup;
    TEditButton* B_Yol;
    QLineEdit* B_Dosya;
    QGroupBox* P_Restore;
    TEditButton* R_Dosya;
    QLabel* proglabel;
    TProgBar* progBar;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QTimer* Timer1;

    TParam& Param() { return param_; }
    TJobRunner& Runner() { return *runner_; }
    vesk::TVeskUtil* Util() const { return util_.get(); }

    // Events.
    void FormCreate();
    void Timer1Timer();
    void BitBtn1Click();
    void BitBtn2Click();
    void FormClose();
    void FormDestroy();
    void R_DosyaChange();

    // The program's exit code: the code the program was ended with, else the last run's.
    int ExitCode() const;
    bool Started() const { return started_; }

    // RunView.
    void SetStartEnabled(bool enabled) override;
    void SetCloseEnabled(bool enabled) override;
    void SetBackupFolderReadOnly(bool readOnly) override;
    void SetRestoreFileReadOnly(bool readOnly) override;
    std::string BackupFolder() const override;
    std::string BackupFile() const override;
    void SetBackupFile(const std::string& name) override;
    std::string RestoreFile() const override;
    void SetStatus(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetProgressParts(int parts) override;
    void ProcessMessages() override;
    void SetBusyCursor(bool busy) override;
    void ErrorMessage(const std::string& text) override;
    void NormalMessage(const std::string& text) override;
    void ShowException(const std::string& text) override;
    void EndProgram(int exitCode) override;
    void CloseWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    template <class Body>
    void Handler(Body body);
    void BuildControls();

    TfAnaOptions options_;
    TParam param_;
    std::unique_ptr<vesk::TVeskUtil> util_;
    std::unique_ptr<TJobRunner> runner_;
    bool started_ = false;      // the start-up has run
    bool runActive_ = false;
    bool closingByRun_ = false;
    bool busyCursor_ = false;
    int endCode_ = -1;          // set when the program was ended with a code
    QElapsedTimer pumpClock_;   // last time the event queue was processed
};

}  // namespace dorsan
