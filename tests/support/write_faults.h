// The faults a write meets on its way, scripted on one route of the fake backend, for the fault
// tables of the write paths: each row presses a screen's write once and checks what the backend
// received (and under which request keys), what the user is told and what stays typed.
//
//     scriptWriteFault(backend, "POST", "/api/visits", WriteFault::CutBody, created);
//     api->setHeadTimeouts(kShortLimit, kShortLimit); // for WriteFault::NoReply
#pragma once

#include "support/fake_backend.h"
#include "support/failure_log.h"
#include "support/user_input.h"

#include <QDialog>
#include <QPushButton>

#include <QtTest>

#include <chrono>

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

// Whether the client cannot know the outcome of this fault without reading back.
inline bool uncertain(WriteFault fault)
{
    return fault == WriteFault::CutBody || fault == WriteFault::NoReply || fault == WriteFault::NotJson;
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
