/*
 * Builds the fixed-size main window, checks the program's parameters and starts the backup or
 * restore they ask for. The window is also the RunView of its TJobRunner: clicks and the timer
 * call into the runner, and the runner calls back for status, progress, messages and closing. The
 * first timer tick reads the parameters into param_ and starts an automatic run itself. runActive_
 * and closingByRun_ together decide in closeEvent whether the window may close, and EndProgram
 * records a code that ExitCode then prefers to the runner's outcome.
 */
#include "dorsan/TfAna.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "dorsan/Background.h"
#include "dorsan/Naming.h"
#include "dorsan/Texts.h"
#include "platform/Text.h"
#include "vesk_utils/gui/VeskUtil.h"

namespace dorsan {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QFont TahomaPixels(int pixels, bool bold) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void SetTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

const QColor kLabelColor(255, 255, 255);
const QColor kGreyed(128, 128, 128);

}  // namespace

// The controls come first: FormCreate hands this object to the runner as its view, and view calls
// reach straight into the widgets.
TfAna::TfAna(TfAnaOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    BuildControls();
    FormCreate();
}

// Runs in the destructor's body, while the text boxes that RemoveLeftoverScript reads through the
// view still exist.
TfAna::~TfAna() { FormDestroy(); }

void TfAna::BuildControls() {
    setWindowTitle(Q(texts::kWindowCaption));
    // CustomizeWindowHint drops the default decorations, so only the ones listed here are asked
    // for, without minimise or maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(646, 341);
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);

    // Created first, because Qt stacks later siblings on top and the picture must stay beneath the
    // other controls.
    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, 646, 341);
    Image1->setPixmap(MakeBackground(QSize(646, 341)));

    lYedek = new QLabel(Q(texts::kYedekle), this);
    lYedek->setGeometry(90, 101, 52, 14);
    lYedek->setFont(TahomaPixels(12, true));
    SetTextColor(lYedek, kLabelColor);
    lGeriYukle = new QLabel(Q(texts::kGeriYukle), this);
    lGeriYukle->setGeometry(90, 118, 70, 14);
    lGeriYukle->setFont(TahomaPixels(12, true));
    SetTextColor(lGeriYukle, kLabelColor);
    // Where Tahoma is missing the substitute font is wider: the labels keep their place and grow
    // to their text instead of cutting it.
    for (QLabel* l : {lYedek, lGeriYukle}) l->resize(std::max(l->width(), l->sizeHint().width()), l->height());

    P_Backup = new QGroupBox(Q(texts::kBackupGroup), this);
    P_Backup->setGeometry(240, 18, 393, 118);
    P_Backup->setFont(TahomaPixels(12, true));
    SetTextColor(P_Backup, kLabelColor);
    auto* lYol = new QLabel(Q(texts::kDosyaYolu), P_Backup);
    lYol->setGeometry(16, 24, 200, 14);
    lYol->setFont(base);
    B_Yol = new TEditButton(TEditButton::Kind::Folder, P_Backup);
    B_Yol->setGeometry(16, 38, 368, 26);
    B_Yol->setFont(base);
    B_Yol->DialogTitle = Q(texts::kBrowseFolder);
    B_Yol->SetReadOnly(true);
    B_Yol->setEnabled(false);
    auto* lDosya = new QLabel(Q(texts::kDosyaAdi), P_Backup);
    lDosya->setGeometry(16, 68, 200, 14);
    lDosya->setFont(base);
    B_Dosya = new QLineEdit(P_Backup);
    B_Dosya->setGeometry(16, 82, 368, 26);
    B_Dosya->setFont(base);
    B_Dosya->setReadOnly(true);
    B_Dosya->setEnabled(false);
    B_Dosya->setCompleter(nullptr);

    P_Restore = new QGroupBox(Q(texts::kRestoreGroup), this);
    P_Restore->setGeometry(240, 142, 393, 85);
    P_Restore->setFont(TahomaPixels(12, true));
    SetTextColor(P_Restore, kLabelColor);
    auto* lRDosya = new QLabel(Q(texts::kDosyaAdi), P_Restore);
    lRDosya->setGeometry(16, 30, 200, 14);
    lRDosya->setFont(base);
    R_Dosya = new TEditButton(TEditButton::Kind::File, P_Restore);
    R_Dosya->setGeometry(16, 44, 368, 26);
    R_Dosya->setFont(base);
    R_Dosya->DialogTitle = Q(texts::kBrowseRestore);
    // textChanged also fires when code sets the text, so an archive named by the parameters passes
    // through R_DosyaChange too.
    connect(R_Dosya->Edit(), &QLineEdit::textChanged, this, [this] { Handler([this] { R_DosyaChange(); }); });

    proglabel = new QLabel(this);
    proglabel->setGeometry(244, 230, 384, 25);
    proglabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont status(QStringLiteral("Arial Narrow"));
    status.setStretch(QFont::Condensed);
    status.setPixelSize(13);
    proglabel->setFont(status);
    SetTextColor(proglabel, QColor(158, 186, 198));

    progBar = new TProgBar(this);
    progBar->setGeometry(240, 254, 393, 30);

    BitBtn1 = new QPushButton(Q(texts::kBaslat), this);
    BitBtn1->setGeometry(480, 293, 75, 40);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Handler([this] { BitBtn1Click(); }); });
    BitBtn2 = new QPushButton(Q(texts::kKapat), this);
    BitBtn2->setGeometry(560, 293, 75, 40);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Handler([this] { BitBtn2Click(); }); });

    Timer1 = new QTimer(this);
    // Puts the start-up work 100 ms into the event loop instead of the constructor; the handler
    // stops the timer at its first tick.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Handler([this] { Timer1Timer(); }); });
    Timer1->start();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

template <class Body>
void TfAna::Handler(Body body) {
    // An exception that leaves an event handler is shown in the standard error box.
    try {
        // Qt does not support exceptions passing through its event dispatch, so the slots
        // connected in BuildControls run their bodies here.
        body();
    } catch (const std::exception& e) {
        ShowException(e.what());
    }
}

void TfAna::FormCreate() {
    util_ = std::make_unique<vesk::TVeskUtil>(options_.programFile);
    std::unique_ptr<DatabaseEngine> engine = options_.engineFactory();
    // The runner keeps references to param_ and to this view. param_ has not been filled yet;
    // Timer1Timer assigns into the same object, so the runner sees the values without being told.
    runner_ = std::make_unique<TJobRunner>(param_, *this, std::move(engine), options_.settings,
                                           std::filesystem::path(S(options_.programFile)).parent_path(), options_.clock);
    runner_->SetSafetyCopy(options_.safetyCopy);
}

void TfAna::Timer1Timer() {
    // A run pumps events from inside this handler, so a timer left running could fire again in the
    // middle of it; started_ guards against the same case.
    Timer1->stop();
    if (started_) return;
    started_ = true;
    std::vector<std::string> args;
    for (qsizetype i = 0; i < options_.args.size() && i < 4; ++i) args.push_back(S(options_.args[i]));
    if (const auto problem = CheckParameters(args)) {
        ErrorMessage(problem->message);
        EndProgram(kExitParameter);
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(S(options_.programFile)).parent_path();
    param_ = MakeParam(args, folder);
    runner_->SetEndOnStop(options_.startInteractiveAtOnce);

    if (param_.Backup()) {
        SetTextColor(lGeriYukle, kGreyed);
        B_Yol->setText(Q(param_.ydkYol));
        SetBackupFile(ScriptName(param_.DbAd, options_.clock()));
        P_Backup->setTitle(Q(BackupCaption(param_.DbAd)));
        P_Restore->setEnabled(false);
    } else {
        SetTextColor(lYedek, kGreyed);
        if (!platform::TrimBlanks(param_.LokasyonAd).empty()) {
            // The name is lower-cased; file names are case-sensitive here, so an archive whose
            // name differs only in case is taken when it is the only one.
            R_Dosya->setText(Q(ResolveInFolder(param_.ydkYol, param_.LokasyonAd).string()));
        }
        // Read after the file box is filled: when DbAd was empty, R_DosyaChange may just have
        // taken it from the archive's name.
        P_Restore->setTitle(Q(RestoreCaption(param_.DbAd)));
        R_Dosya->InitialDir = Q(param_.ydkYol);
        R_Dosya->Filter = Q(texts::kRestoreFilter);
        R_Dosya->Edit()->setCursorPosition(static_cast<int>(R_Dosya->text().size()));
        P_Backup->setEnabled(false);
    }
    progBar->setValue(0);
    proglabel->clear();

    if (param_.Automatic()) {
        BitBtn1->setEnabled(false);
        BitBtn2->setEnabled(false);
        if (param_.Backup()) {
            // While this is true closeEvent refuses every close but the run's own, because the
            // runner is still on the call stack beneath any event it pumps.
            runActive_ = true;
            runner_->RunBackup();
            runActive_ = false;
        } else if (param_.Restore()) {
            runActive_ = true;
            runner_->RunRestore();
            runActive_ = false;
        }
    } else if (options_.startInteractiveAtOnce) {
        BitBtn1Click();
    }
}

void TfAna::BitBtn1Click() {
    runActive_ = true;
    if (param_.Backup()) {
        P_Restore->setEnabled(false);
        runner_->RunBackup();
    }
    if (param_.Restore()) {
        P_Backup->setEnabled(false);
        runner_->RunRestore();
    }
    runActive_ = false;
}

void TfAna::BitBtn2Click() { close(); }

// From here on util_ is null, so later messages fall back to the standard box, and EndProgram,
// when no terminate function is set, to QCoreApplication::exit.
void TfAna::FormClose() { util_.reset(); }

void TfAna::FormDestroy() {
    // A loose script left by an interrupted backup.
    if (runner_) runner_->RemoveLeftoverScript();
}

void TfAna::R_DosyaChange() {
    // A DbAd that is already set wins over the name found in the archive's file name.
    if (!param_.DbAd.empty() || R_Dosya->text().isEmpty()) return;
    if (const auto named = NameFromArchive(S(R_Dosya->text()))) {
        P_Restore->setTitle(Q(named->caption));
        param_.DbAd = named->dbAd;
    }
}

int TfAna::ExitCode() const {
    // A negative endCode_ means EndProgram has not been called; otherwise its code wins, for
    // example kExitParameter when no run ever started.
    if (endCode_ >= 0) return endCode_;
    return runner_ ? runner_->ExitCode() : kExitNotRun;
}

void TfAna::closeEvent(QCloseEvent* event) {
    // While a run is under way only the run itself closes the window; the program ends once the
    // run has returned.
    if (runActive_ && !closingByRun_) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfAna::SetStartEnabled(bool enabled) { BitBtn1->setEnabled(enabled); }
void TfAna::SetCloseEnabled(bool enabled) { BitBtn2->setEnabled(enabled); }
void TfAna::SetBackupFolderReadOnly(bool readOnly) { B_Yol->SetReadOnly(readOnly); }
void TfAna::SetRestoreFileReadOnly(bool readOnly) { R_Dosya->SetReadOnly(readOnly); }
std::string TfAna::BackupFolder() const { return S(B_Yol->text()); }
std::string TfAna::BackupFile() const { return S(B_Dosya->text()); }

void TfAna::SetBackupFile(const std::string& name) {
    B_Dosya->setText(Q(name));
    B_Dosya->setCursorPosition(static_cast<int>(B_Dosya->text().size()));
}

std::string TfAna::RestoreFile() const { return S(R_Dosya->text()); }
void TfAna::SetStatus(const std::string& text) {
    const QString q = Q(text);
    if (proglabel->text() != q) proglabel->setText(q);
}

void TfAna::SetProgress(int percent) {
    // Progress comes after every row; only a changed value is painted.
    if (progBar->value() == percent) return;
    progBar->setValue(percent);
    // Painted at once, since events are pumped at most every 25 ms and a queued update would wait
    // for that.
    progBar->repaint();
}

void TfAna::SetProgressParts(int parts) { progBar->SetParts(parts); }
void TfAna::ProcessMessages() {
    // Called after every row of a run: the queue is looked at often enough for the window to stay
    // alive (every 25 ms), not so often that it slows the run down.
    if (pumpClock_.isValid() && pumpClock_.elapsed() < 25) return;
    QCoreApplication::processEvents();
    // Restarted after the events are handled, so time spent in handlers does not count toward the
    // 25 ms. Until the first start the clock is invalid, which lets the first call through.
    pumpClock_.start();
}

void TfAna::SetBusyCursor(bool busy) {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag keeps
    // the pair balanced when EndProgram, CloseWindow and the run each switch the cursor off.
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TfAna::ErrorMessage(const std::string& text) {
    if (util_) {
        util_->ErrorMesaj_(nullptr, Q(text));
    } else {
        vesk::ShowStandardErrorBox(Q(text));
    }
}

void TfAna::NormalMessage(const std::string& text) {
    if (util_) {
        util_->NormalMesaj_(nullptr, Q(text));
    } else {
        vesk::ShowStandardErrorBox(Q(text));
    }
}

void TfAna::ShowException(const std::string& text) { vesk::ShowStandardErrorBox(Q(text)); }

void TfAna::EndProgram(int exitCode) {
    // Stored before anything else, so ExitCode already answers with it if ending the program calls
    // back into the window.
    endCode_ = exitCode;
    SetBusyCursor(false);
    if (options_.terminate) {
        options_.terminate(exitCode);
    } else if (util_) {
        if (!util_->nos(exitCode)) {
            // No event loop takes the request: the program ends here, at once.
            std::fflush(nullptr);
            // _Exit runs no destructors or exit handlers and need not flush streams, hence the
            // flush before it.
            std::_Exit(exitCode);
        }
    } else {
        QCoreApplication::exit(exitCode);
    }
}

void TfAna::CloseWindow() {
    SetBusyCursor(false);
    // close() delivers its event before returning, so the flag is needed only around the call; it
    // lets closeEvent accept although runActive_ is still true.
    closingByRun_ = true;
    close();
    closingByRun_ = false;
}

}  // namespace dorsan
