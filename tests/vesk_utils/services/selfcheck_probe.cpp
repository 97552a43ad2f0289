// Test helper: a GUI program that calls SelfCheckRun with the guard named by its first argument,
// prints "running" once it goes on, and ends when its standard input closes.
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "vesk_utils/gui/SystemGuiHelpers.h"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Probe"));
    vesk::SystemGuiHelpers helpers;
    if (!helpers.SelfCheckRun(QString::fromLocal8Bit(argv[1]).toStdU16String())) {
        std::fflush(nullptr);
        std::_Exit(vesk::SystemGuiHelpers::kAlreadyRunningExitCode);
    }
    std::printf("running\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
