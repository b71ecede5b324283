// The faults a write meets on its way, scripted on one route of the fake backend, for the fault
// tables of the write paths: each row presses a screen's write once and checks what the backend
// received (and under which request keys), what the user is told and what stays typed.
//
//     scriptWriteFault(backend, "POST", "/api/visits", WriteFault::CutBody, created);
//     api->setHeadTimeouts(kShortLimit, kShortLimit); // for WriteFault::NoReply
#pragma once

#include "core/api/desktop_api.h"
#include "support/fake_backend.h"
#include "support/failure_log.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QPushButton>

#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

enum class WriteFault
{
    ServerError,    // 500 with a message: a definite failure
    DropThenAnswer, // the connection closes after the read; Qt's resend is answered
    CutBody,        // a 2xx whose body stops short of its announced length
    NoReply,        // read and never answered: the client's time limit ends it
    NotJson,        // a 2xx whose body is not JSON
};
Q_DECLARE_METATYPE(WriteFault)

// Short enough for a test, long enough for a loaded machine (sanitizers, tests side by side) to
// answer the reads and the retry that follow.
inline constexpr std::chrono::milliseconds kShortLimit{1500};

inline const char *kServerErrorMessage = "Database is locked";

// A signed-in client of the fake backend whose requests give up after kShortLimit.
inline std::unique_ptr<DesktopApi> shortLimitApi(const FakeBackend &backend)
{
    std::unique_ptr<DesktopApi> api = backend.makeApi();
    api->setAccessToken(QStringLiteral("token"));
    api->setHeadTimeouts(kShortLimit, kShortLimit);
    api->setReplyTimeouts(kShortLimit, kShortLimit);
    return api;
}

inline void scriptWriteFault(FakeBackend &backend, const QString &method, const QString &path, WriteFault fault,
                             const json::value &saved)
{
    switch (fault) {
    case WriteFault::ServerError:
        backend.reply(method, path, 500, json::object{{"message", kServerErrorMessage}});
        break;
    case WriteFault::DropThenAnswer:
        backend.dropThenAnswer(method, path, 201, saved);
        break;
    case WriteFault::CutBody:
        backend.reply(method, path, 201, saved).cutAfter(1);
        break;
    case WriteFault::NoReply:
        backend.silent(method, path);
        break;
    case WriteFault::NotJson:
        backend.replyBytes(method, path, 201, "<html>Saved</html>", "text/html");
        break;
    }
}

// The request keys of the requests received, in order.
inline QStringList keysOf(const QList<FakeBackend::Request> &requests)
{
    QStringList keys;
    for (const auto &r : requests)
        keys << r.header(QStringLiteral("Idempotency-Key"));
    return keys;
}

// How many different keys the requests carried.
inline qsizetype distinctKeys(const QList<FakeBackend::Request> &requests)
{
    const QStringList keys = keysOf(requests);
    return QSet<QString>(keys.begin(), keys.end()).size();
}

// Whether the client cannot know the outcome of this fault without reading back.
inline bool uncertain(WriteFault fault)
{
    return fault == WriteFault::CutBody || fault == WriteFault::NoReply || fault == WriteFault::NotJson;
}

// Whether the first press got the write done: Qt's resend was answered, or the check after an
// unclear answer found it saved.
inline bool doneAtFirst(WriteFault fault, bool savedOnReload)
{
    return fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload);
}

// The first press's requests: one write (two when Qt sent it again), under one request key.
inline void checkSentOnce(FakeBackend &backend, const QString &method, const QString &path, WriteFault fault)
{
    QTRY_COMPARE(backend.requestsTo(method, path).size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
    QCOMPARE(distinctKeys(backend.requestsTo(method, path)), 1);
}

// What a write-fault test drives: the fake backend, a short-limit client of it, and the screen it
// opens once the test has scripted the replies the screen reads first.
template<typename Screen>
struct WriteFaultFixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<Screen> screen;

    // The screen, made with the client and `args`, shown at `width` by 800.
    template<typename... Args>
    void open(int width, Args &&...args)
    {
        api = shortLimitApi(backend);
        screen = std::make_unique<Screen>(api.get(), std::forward<Args>(args)...);
        screen->resize(width, 800);
        screen->show();
    }
};

// After the first press: a write done at once has closed its dialog (none titled `title` shows);
// one not done has brought `dialog` back for a second try.
inline void checkDialogAfterFirstPress(bool done, QDialog *dialog, const QString &title)
{
    if (done) {
        QTest::qWait(100);
        QVERIFY(!dialogTitled(title));
        return;
    }
    QTRY_VERIFY(dialog->isVisible());
}

// The rows every write path is driven through: the fault, and whether the reload after an
// uncertain outcome shows the write as saved.
inline void addWriteFaultRows()
{
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<bool>("savedOnReload");
    QTest::newRow("500") << WriteFault::ServerError << false;
    QTest::newRow("close after read, resend accepted") << WriteFault::DropThenAnswer << true;
    QTest::newRow("cut body, saved") << WriteFault::CutBody << true;
    QTest::newRow("no reply in time, not saved") << WriteFault::NoReply << false;
    QTest::newRow("2xx not JSON, saved") << WriteFault::NotJson << true;
}

// The five faults of the rows above with their names and whether the write is saved under each.
inline const QList<std::tuple<const char *, WriteFault, bool>> &writeFaultKinds()
{
    static const QList<std::tuple<const char *, WriteFault, bool>> kinds{{"500", WriteFault::ServerError, false},
                                                                         {"close after read, resend accepted", WriteFault::DropThenAnswer, true},
                                                                         {"cut body, saved", WriteFault::CutBody, true},
                                                                         {"no reply in time, not saved", WriteFault::NoReply, false},
                                                                         {"2xx not JSON, saved", WriteFault::NotJson, true}};
    return kinds;
}

// The rows above for each of a screen's named writes, with a first column "write" holding its
// name ("approve: 500", "approve: cut body, saved", …).
inline void addWriteFaultRowsFor(std::initializer_list<const char *> writes)
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<bool>("savedOnReload");
    const auto &faults = writeFaultKinds();
    for (const char *write : writes)
        for (const auto &[label, fault, saved] : faults)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(write), QLatin1String(label)))) << QString::fromLatin1(write) << fault
                                                                                                               << saved;
}

// The rows above for each of a list of writes (anything with a `name`), with a first column "path"
// holding the write's place in the list ("hide, 500", "hide, cut body, saved", …).
template<typename Writes>
void addWriteFaultRowsByPlace(const Writes &writes)
{
    QTest::addColumn<int>("path");
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<bool>("savedOnReload");
    const auto &faults = writeFaultKinds();
    for (int i = 0; i < int(writes.size()); ++i)
        for (const auto &[label, fault, saved] : faults)
            QTest::addRow("%s, %s", writes[i].name, label) << i << fault << saved;
}

// The rows above and a time limit reached after the write was saved: the check after it finds the
// write, so the user is told it was saved and the next press is a new action.
inline void addWriteFaultRowsWithSavedTimeout()
{
    addWriteFaultRows();
    QTest::newRow("no reply in time, saved") << WriteFault::NoReply << true;
}

// A screen closed while its write was on its way: what the backend answered late (saved, or a
// 500) is still told, on the log and the window then in front.
inline void addScreenClosedRows()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("screen closed, the write saved") << true;
    QTest::newRow("screen closed after a 500") << false;
}

// Answers the write late, saved or with a 500, so its screen can be closed meanwhile.
inline void scriptLateAnswer(FakeBackend &backend, const QString &method, const QString &path, bool saved,
                             const json::value &reply)
{
    if (saved)
        backend.reply(method, path, 201, reply).delay(400);
    else
        backend.reply(method, path, 500, json::object{{"message", kServerErrorMessage}}).delay(400);
}

// What the log says after a write whose screen closed met `saved`: `success`, or the refusal.
inline QString toldAfterClosing(bool saved, const QString &success)
{
    return saved ? success : QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage);
}

// Presses `action` (a write answered late, see scriptLateAnswer), closes its screen through
// `close` once the write has reached the backend, and checks that the log and the window then in
// front are told `told`.
inline void pressThenClose(FakeBackend &backend, const QString &method, const QString &path, QWidget *action,
                           const std::function<void()> &close, const QString &told)
{
    FailureLog failures;
    QWidget window;
    window.resize(800, 600);
    window.show();
    clickAsUser(action);
    QTRY_COMPARE(backend.requestsTo(method, path).size(), 1);
    close();
    QApplication::setActiveWindow(&window);
    QTRY_COMPARE(failures.lines(), QStringList{told});
}

// A kit dialog's action button.
inline QPushButton *actionOf(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// What the user is told after a write path met `fault`: the server's refusal, the path's own
// `success` text, or what the reload after an uncertain outcome found: `what` was saved, or it
// was not (with the path's `note`, when it has one, after a semicolon).
inline QString toldAfterWrite(WriteFault fault, bool savedOnReload, const QString &success, const QString &what,
                              const QString &note = {})
{
    if (fault == WriteFault::ServerError)
        return QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage);
    if (!uncertain(fault))
        return success;
    if (savedOnReload)
        return QStringLiteral("The answer did not arrive, so we checked: ") + what + QStringLiteral(" was saved.");
    return note.isEmpty() ? QStringLiteral("The answer did not arrive, so we checked: it was not saved.")
                          : QStringLiteral("The answer did not arrive, so we checked: it was not saved; ") + note + QLatin1Char('.');
}

// Presses `action` again after its write met `fault` and the form stayed, answered `saved` this
// time: a second request, under the first one's key after an unclear answer and under a new one
// after a refusal; with `sameBody`, the very same body.
inline void checkPressedAgain(FakeBackend &backend, const QString &method, const QString &path, QWidget *action, WriteFault fault,
                              const json::value &saved, bool sameBody = true)
{
    backend.reply(method, path, 201, saved);
    clickAsUser(action);
    QTRY_COMPARE(backend.requestsTo(method, path).size(), 2);
    const auto both = backend.requestsTo(method, path);
    if (sameBody)
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
    QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
}

// Presses `action` twice at once, its write answered `saved` a little late: the user is told
// `success` (as `told` reads it) and one request was sent.
inline void checkDoublePressSendsOnce(FakeBackend &backend, const QString &method, const QString &path, QPushButton *action,
                                      const json::value &saved, const std::function<QString()> &told, const QString &success)
{
    backend.reply(method, path, 201, saved).delay(300);
    action->click();
    action->click();
    QTRY_COMPARE(told(), success);
    QTest::qWait(100);
    QCOMPARE(backend.requestsTo(method, path).size(), 1);
}
