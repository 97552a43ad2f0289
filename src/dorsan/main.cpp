// Dorsan: backs up databases of the local server into zipped SQL scripts, or restores such an
// archive, driven by four parameters:
//   dorsan -E|-H -B|-R -D<database>|-T -L<archive>|-C<service>
// Without a display the program runs on Qt's offscreen platform: every message becomes one line
// on standard error and an interactive job starts at once. Exit codes: see Param.h (README).
#include <QApplication>
#include <QStringList>

#include <cstdlib>
#include <exception>

#include "dorsan/MySQLEngine.h"
#include "dorsan/TfAna.h"
#include "dorsan/Texts.h"
#include "platform/Config.h"
#include "platform/ExceptionHandler.h"
#include "platform/Paths.h"
#include "vesk_utils/gui/MessageDialogs.h"
#include "vesk_utils/gui/VeskUtil.h"
#include "vesk_utils/gui/VeskUtilsForm.h"

namespace {

// The message loop: an exception that leaves an event handler goes to the application's exception
// handler (installed in main: the standard error box).
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (const auto& handler = platform::ApplicationExceptionHandler()) handler(e);
        }
        return false;
    }
};

// Without a display the only lines on standard error should be the program's messages; Qt's note
// about a missing runtime folder is dropped, every other note passes to Qt's own handler.
QtMessageHandler g_defaultHandler = nullptr;
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (g_defaultHandler) g_defaultHandler(type, context, message);
}

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if ((!platformName || !*platformName) && !HasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    g_defaultHandler = qInstallMessageHandler(FilterQtMessages);
    TApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(dorsan::texts::kAppTitle));
    platform::SetApplicationExceptionHandler(
        [](const std::exception& e) { vesk::ShowStandardErrorBox(QString::fromUtf8(e.what())); });

    dorsan::TfAnaOptions options;
    for (int i = 1; i < argc; ++i) options.args << QString::fromLocal8Bit(argv[i]);
    options.programFile = QString::fromStdString(platform::ProgramFile().string());
    options.engineFactory = dorsan::MakeMySQLEngine;
    options.startInteractiveAtOnce = vesk::IsHeadless();
    try {
        const platform::DbSettings db = platform::DorsanDbSettings();
        options.settings.host = db.host;
        options.settings.port = db.port;
        options.settings.user = db.user;
        options.settings.password = db.storedPassword;
        options.safetyCopy = platform::DorsanRestoreSafetyCopy();
    } catch (const std::exception& e) {
        vesk::ShowStandardErrorBox(QString::fromUtf8(e.what()));
        return dorsan::kExitRunFailed;
    }

    // The main window first (so it is the main window), then the utility library's hidden helper
    // form, which is never shown; the window's utility object keeps it for its hints.
    dorsan::TfAna window(options);
    vesk::TfVeskUtils helperForm;
    window.Util()->fVeskUtils = &helperForm;
    window.show();
    app.exec();
    return window.ExitCode();
}
