// The host program: opens the window, registers the platform services and quits through the
// library's exit hook after the last window closes.
#include "shell/startup.h"
#include "qt_platform_services.h"
#include "kit/kit_style.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT close the window, so they take the same quit path as the user does.
void closeOnTerminationSignals(MainWindow *window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[1], &byte, 1);
        window->closeWithoutAsking(); // the system ends the program: no question can stop it
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setStyleSheet(KitStyle::startSheet());
    QApplication::setApplicationName(QStringLiteral("VeltoraZezazo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Veltora Zezazo"));
    QApplication::setApplicationVersion(QStringLiteral(VELTORA_APP_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Veltora Zezazo desktop client"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption installDir(QStringLiteral("install-dir"),
                                        QStringLiteral("Folder holding data/resources (default: beside the program)."),
                                        QStringLiteral("dir"));
    parser.addOption(installDir);
    parser.process(app);

    registerQtPlatformServices();

    StartupState::Options options = StartupState::defaultOptions();
    if (parser.isSet(installDir))
        options.installDir = parser.value(installDir);

    AppEntry entry(options);
    QApplication::setQuitOnLastWindowClosed(false);
    bool quitting = false;
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&] {
        if (std::exchange(quitting, true))
            return;
        QCoro::connect(entry.exitHook(), &app, [] { QCoreApplication::quit(); });
    });

    closeOnTerminationSignals(entry.window());
    // The whole sheet once the splash is on screen; the splash looks the same under both.
    QObject::connect(entry.window(), &MainWindow::firstPainted, &app,
                     [&app] { app.setStyleSheet(KitStyle::styleSheet()); }, Qt::QueuedConnection);
    entry.window()->show();
    entry.start();
    return app.exec();
}
