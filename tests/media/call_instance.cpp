// One colleague's program in the two-instance call check (scripts/two-instance-call): the real
// program (its start-up, agent and stand-in, sign-in, home screen, staff panel, call dialog and
// incoming-call watcher) with the platform services the host program registers, so the call's
// audio runs through the GStreamer stack. Two of these run side by side over one data folder, each
// with its own agent and backend on that one store, as two programs on one computer do.
//
//     call_instance --data <folder> --password <pw> --wrap-key <64 hex> --as <e-mail> --call "<name>"
//     call_instance --data <folder> --password <pw> --wrap-key <64 hex> --as <e-mail> --answer
//
// The caller presses "Call" on the colleague in the staff directory, and once "Connected" talks
// (its microphone a test tone with VELTORA_MEDIA_CAPTURE=tone), mutes, speaks again and hangs up.
// The callee waits on its home screen for "Incoming call", answers, and with
// VELTORA_MEDIA_OUTPUT=level reports the level it receives each second from the program's log.
// Each prints what it sees, one line each, and exits 0 when its part went as a user expects:
// the caller once its call connected and ended; the callee once it heard the tone, heard the
// silence while the caller was muted, heard the tone again and read "Call ended".
#include "qt_platform_services.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/chat/staff_calls.h"
#include "screens/chat/staff_comms.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

// The level the callee's program logs once a second: "media: received audio level -6.1 dB".
const QRegularExpression kLevelLine(QStringLiteral("^media: received audio level (-?[0-9.]+|-inf) dB$"));

// A level above this is the tone (about -6 dB after the codec); below the other, silence.
constexpr double kHeard = -40;
constexpr double kSilent = -70;

QString g_who;
QtMessageHandler g_previous = nullptr;
std::optional<double> g_lastLevel;
QElapsedTimer g_clock;

void say(const QString &line)
{
    std::fprintf(stdout, "[%s %5.1f s] %s\n", qPrintable(g_who), double(g_clock.elapsed()) / 1000.0, qPrintable(line));
    std::fflush(stdout);
}

// Says why the part failed; the exit code.
int fail(const QString &why)
{
    say(why);
    return 1;
}

// The program's log lines pass through; its level lines are also taken as the level received.
void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QRegularExpressionMatch level = kLevelLine.match(message);
    if (level.hasMatch()) {
        const QString value = level.captured(1);
        g_lastLevel = value == QLatin1String("-inf") ? -200.0 : value.toDouble();
        say(QStringLiteral("level received: %1 dB").arg(value));
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

// Waits, with the event loop running, until `done` or `seconds` have passed.
bool waitFor(const std::function<bool()> &done, int seconds) { return QTest::qWaitFor(done, seconds * 1000); }

QDialog *shownDialog(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == title)
            return d;
    return nullptr;
}

void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

// Follows the call panel's status until `until` holds or `seconds` pass, saying each change.
bool follow(const QPointer<CallPanel> &panel, QString &last, const std::function<bool(const QString &)> &until, int seconds)
{
    return waitFor([&] {
        const QString now = panel ? panel->statusText() : QStringLiteral("(call window closed)");
        if (now != last) {
            last = now;
            say(QStringLiteral("call: ") + now);
        }
        return until(now);
    }, seconds);
}

bool isOver(const QString &status)
{
    return status == QLatin1String("Call ended") || status == QLatin1String("Call declined") || status == QLatin1String("No answer")
           || status.startsWith(QLatin1String("Could not")) || status == QLatin1String("(call window closed)");
}

// Waits for the call window and its "Connected"; why not, else empty.
QString connected(QDialog *&dialog, QPointer<CallPanel> &callPanel, QString &status)
{
    if (!waitFor([&] { return (dialog = shownDialog(QStringLiteral("Call"))) != nullptr; }, 20))
        return QStringLiteral("no call window opened");
    callPanel = dialog->findChild<CallPanel *>();
    if (!follow(callPanel, status, [](const QString &s) { return s == QLatin1String("Connected") || isOver(s); }, 90)
        || status != QLatin1String("Connected"))
        return QStringLiteral("the call did not connect");
    return QString();
}

// The caller's part: "Call" on the colleague in the directory, then talk, mute, talk, hang up.
int call(DesktopApi *api, const QString &colleague, int talkSeconds, int muteSeconds)
{
    StaffCommsPanel panel(api, [] {});
    panel.resize(460, 620);
    panel.show();
    if (!waitFor([&] { return !panel.isLoading(); }, 30))
        return fail(QStringLiteral("the staff panel did not load"));
    press(panel.findChild<QPushButton *>(QStringLiteral("chatTabCalls")));
    press(panel.findChild<QPushButton *>(QStringLiteral("chatDirectory")));
    auto *directory = panel.findChild<CardList *>(QStringLiteral("chatDirectoryList"));
    int row = -1;
    const bool listed = waitFor([&] {
        const Records &staff = directory->recordsModel()->records();
        for (std::size_t i = 0; i < staff.size(); ++i)
            if (J(staff[i])["full_name"].str() == colleague)
                row = int(i);
        return row >= 0;
    }, 30);
    if (!listed)
        return fail(colleague + QStringLiteral(" is not in the staff directory"));
    const QModelIndex index = directory->model()->index(row, 0);
    directory->scrollTo(index);
    QTest::qWait(100);
    const QList<QRect> buttons = directory->buttonRects(index);
    if (buttons.isEmpty())
        return fail(QStringLiteral("no Call button on ") + colleague);
    say(QStringLiteral("pressing Call on ") + colleague);
    user_input_detail::pressAndRelease(directory->viewport(), buttons.first().center());

    QDialog *dialog = nullptr;
    QPointer<CallPanel> callPanel;
    QString status;
    if (const QString why = connected(dialog, callPanel, status); !why.isEmpty())
        return fail(why);

    QTest::qWait(talkSeconds * 1000);
    auto *mute = dialog->findChild<QPushButton *>(QStringLiteral("callMute"));
    press(mute);
    say(callPanel && callPanel->isMuted() ? QStringLiteral("muted") : QStringLiteral("mute did not take"));
    QTest::qWait(muteSeconds * 1000);
    press(mute);
    say(callPanel && !callPanel->isMuted() ? QStringLiteral("unmuted") : QStringLiteral("unmute did not take"));
    QTest::qWait(talkSeconds * 1000);
    const QString callId = callPanel ? callPanel->callId().value_or(QString()) : QString();
    say(QStringLiteral("hanging up"));
    press(dialog->findChild<QPushButton *>(QStringLiteral("callHangUp")));
    follow(callPanel, status, isOver, 10);
    if (status != QLatin1String("Call ended") && status != QLatin1String("(call window closed)"))
        return 1;
    // The hang-up is sent on its own: the program stays until its history lists the call ended,
    // so its backend has stored it before it stops.
    press(panel.findChild<QPushButton *>(QStringLiteral("chatHistory")));
    const bool stored = waitFor([&] {
        for (const json::object &c : panel.history())
            if (J(c)["id"].str() == callId && J(c)["status"].str() == QLatin1String("ended"))
                return true;
        press(panel.findChild<QPushButton *>(QStringLiteral("chatHistory")));
        QTest::qWait(500);
        return false;
    }, 20);
    if (!stored)
        return fail(QStringLiteral("the call is not listed as ended in the history"));
    say(QStringLiteral("the history lists the call, ended"));
    return 0;
}

// The callee's part: answer the ringing call on the home screen and listen until it ends.
int answer(int waitSeconds)
{
    QDialog *ringing = nullptr;
    if (!waitFor([&] { return (ringing = shownDialog(QStringLiteral("Incoming call"))) != nullptr; }, waitSeconds))
        return fail(QStringLiteral("no call came"));
    if (auto *text = ringing->findChild<QLabel *>(QStringLiteral("incomingCallText")))
        say(QStringLiteral("ringing: ") + text->text());
    press(buttonWithText(ringing, QStringLiteral("Answer")));

    QDialog *dialog = nullptr;
    QPointer<CallPanel> callPanel;
    QString status;
    if (const QString why = connected(dialog, callPanel, status); !why.isEmpty())
        return fail(why);

    // The tone, then the silence of the caller's mute, then the tone again.
    enum class Heard { Nothing, Tone, Silence, ToneAgain } heard = Heard::Nothing;
    std::optional<double> loudest;
    follow(callPanel, status, [&](const QString &s) {
        if (g_lastLevel) {
            const double level = *std::exchange(g_lastLevel, std::nullopt);
            loudest = std::max(loudest.value_or(level), level);
            if (heard == Heard::Nothing && level > kHeard)
                heard = Heard::Tone;
            else if (heard == Heard::Tone && level < kSilent)
                heard = Heard::Silence;
            else if (heard == Heard::Silence && level > kHeard)
                heard = Heard::ToneAgain;
        }
        return isOver(s);
    }, 120);
    say(loudest ? QStringLiteral("loudest level received: %1 dB").arg(*loudest, 0, 'f', 1) : QStringLiteral("no level received"));
    say(heard >= Heard::Silence ? QStringLiteral("the caller's mute was heard as silence") : QStringLiteral("no silence was heard"));
    const bool ok = heard == Heard::ToneAgain && (status == QLatin1String("Call ended") || status == QLatin1String("(call window closed)"));
    say(ok ? QStringLiteral("heard the tone, the mute and the tone again; the call ended") : QStringLiteral("the call was not heard as it should be"));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeltoraZezazo"));
    g_clock.start();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One colleague's program in the two-instance call check"));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The seeded data folder both programs share."), QStringLiteral("folder"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The demo accounts' password."), QStringLiteral("password"));
    const QCommandLineOption wrapKey(QStringLiteral("wrap-key"), QStringLiteral("The keychain's key both programs use (64 hex digits)."), QStringLiteral("key"));
    const QCommandLineOption as(QStringLiteral("as"), QStringLiteral("The account that signs in."), QStringLiteral("e-mail"));
    const QCommandLineOption site(QStringLiteral("site"), QStringLiteral("The clinic to choose, when asked."), QStringLiteral("name"), QStringLiteral("Main Hospital"));
    const QCommandLineOption callOption(QStringLiteral("call"), QStringLiteral("Call this colleague (full name)."), QStringLiteral("name"));
    const QCommandLineOption answerOption(QStringLiteral("answer"), QStringLiteral("Answer the call that comes."));
    const QCommandLineOption talk(QStringLiteral("talk"), QStringLiteral("Seconds of talk before and after the mute."), QStringLiteral("s"), QStringLiteral("6"));
    const QCommandLineOption mute(QStringLiteral("mute"), QStringLiteral("Seconds muted."), QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("Seconds the callee waits for the call."), QStringLiteral("s"), QStringLiteral("120"));
    parser.addOptions({data, password, wrapKey, as, site, callOption, answerOption, talk, mute, wait});
    parser.process(app);
    if (!parser.isSet(data) || !parser.isSet(password) || !parser.isSet(wrapKey) || !parser.isSet(as)
        || parser.isSet(callOption) == parser.isSet(answerOption)) {
        std::fprintf(stderr, "call_instance: --data, --password, --wrap-key, --as and one of --call or --answer are needed\n");
        return 2;
    }
    g_who = parser.value(as).section(QLatin1Char('@'), 0, 0);

    app.setStyleSheet(KitStyle::styleSheet());
    // The services the host program registers, its GStreamer media stack among them.
    registerQtPlatformServices();
    g_previous = qInstallMessageHandler(onMessage);

    DemoSession session;
    if (!session.startIn(parser.value(data), parser.value(password), parser.value(wrapKey), QSize(1280, 800)))
        return fail(QStringLiteral("could not start: ") + session.failure());
    say(QStringLiteral("program started on its own stand-in"));
    if (!session.signIn(parser.value(as), parser.value(site)))
        return fail(QStringLiteral("could not sign in: ") + session.failure());
    say(QStringLiteral("signed in"));

    const int result = parser.isSet(callOption)
                           ? call(session.state()->api(), parser.value(callOption), parser.value(talk).toInt(), parser.value(mute).toInt())
                           : answer(parser.value(wait).toInt());
    // Sign-out and stop as the program does at quit: its agent takes its stand-in down.
    (void)runCall(session.state()->stop(), 30000);
    say(result == 0 ? QStringLiteral("done") : QStringLiteral("failed"));
    return result;
}
