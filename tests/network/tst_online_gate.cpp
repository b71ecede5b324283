// The frame of the online pages against a scripted backend: what the session state opens, the
// password and code steps and what each sends, a refused code, the relock from the body and a
// fresh body after the next unlock, Enter while a send is on its way, the password kept out of
// the log; and the pages' text helpers.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/web_kit.h"
#include "screens/network/online_gate.h"
#include "support/fake_backend.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

const QString kState = QStringLiteral("/api/desktop/review/state");
const QString kUnlock = QStringLiteral("/api/desktop/review/unlock");

struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<_OnlineGate> gate;
    int bodiesBuilt = 0;
    _OnlineGate::Relock relock;

    // The gate over a body that is a label; `state` answers the session state.
    explicit Fixture(const json::value &state, int stateStatus = 200)
    {
        backend.reply(QStringLiteral("GET"), kState, stateStatus, state);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        gate = std::make_unique<_OnlineGate>(api.get(), QStringLiteral("My Agreements"), [this](_OnlineGate::Relock r) {
            ++bodiesBuilt;
            relock = std::move(r);
            auto *body = new QLabel(QStringLiteral("the page body"));
            body->setObjectName(QStringLiteral("test-body"));
            return body;
        });
        gate->resize(900, 700);
        gate->show();
        QTRY_VERIFY(gate->_unlocked().has_value());
    }
    QList<FakeBackend::Request> unlocks() const { return backend.requestsTo(QStringLiteral("POST"), kUnlock); }
    bool formShown() const { return shown<QPushButton>(gate.get(), QStringLiteral("online-open")) != nullptr; }
    bool bodyShown() const { return shown<QLabel>(gate.get(), QStringLiteral("test-body")) != nullptr; }
    QLineEdit *password() const { return gate->passwordField()->lineEdit(); }
    QLineEdit *code() const { return gate->codeField()->lineEdit(); }
    QString message() const { return shownTextIn(gate.get(), QStringLiteral("online-message")); }
    // Types into the field and presses Enter, as a person opening the session does.
    void submit(QLineEdit *field, const QString &text)
    {
        typeAsUser(field, text);
        pressKeyAsUser(Qt::Key_Return);
    }
    void waitSettled() { QTRY_VERIFY(!gate->_busy()); }
};

} // namespace

class TestOnlineGate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Only the JSON value true opens the body; anything else, and a failed question, is the form.
    void stateOpensOnlyForTrue_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("message");
        QTest::newRow("true") << QByteArray(R"({"unlocked":true})") << 200 << true << QString();
        QTest::newRow("false") << QByteArray(R"({"unlocked":false})") << 200 << false << QString();
        QTest::newRow("the text true") << QByteArray(R"({"unlocked":"true"})") << 200 << false << QString();
        QTest::newRow("one") << QByteArray(R"({"unlocked":1})") << 200 << false << QString();
        QTest::newRow("missing") << QByteArray(R"({"expiresAt":null})") << 200 << false << QString();
        QTest::newRow("refused") << QByteArray(R"({"message":"Online sign-in is not set up."})") << 403 << false
                                 << QStringLiteral("Online sign-in is not set up.");
    }
    void stateOpensOnlyForTrue()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, open);
        QFETCH(QString, message);
        Fixture f(jsonDecodeBytes(reply), status);
        QCOMPARE(*f.gate->_unlocked(), open);
        QCOMPARE(f.bodyShown(), open);
        QCOMPARE(f.bodiesBuilt, open ? 1 : 0);
        QCOMPARE(f.formShown(), !open);
        if (!open) {
            QCOMPARE(f.message(), message);
            QVERIFY(showsText(f.gate.get(), QStringLiteral("My Agreements")));
            QVERIFY(shown<QWidget>(f.gate.get(), QStringLiteral("online-password")));
            QVERIFY(!shown<QWidget>(f.gate.get(), QStringLiteral("online-code")));
        }
        QVERIFY(f.unlocks().isEmpty());
    }

    // The password goes as typed, the code trimmed; a refused code keeps the step and what was
    // typed; a second code request replaces the ticket and the message; the answer without one
    // opens the body and empties the fields.
    void passwordThenCode()
    {
        Fixture f(parse(R"({"unlocked":false})"));
        f.backend.reply(QStringLiteral("POST"), kUnlock, 200,
                        parse(R"({"mfaRequired":true,"mfaTicket":"tk-1","message":"Enter the code from your app."})"))
            .then(401, parse(R"({"message":"That code is not right."})"))
            .then(200, parse(R"({"mfaRequired":true,"mfaTicket":"tk-2","message":"The code has changed."})"))
            .then(200, parse(R"({"unlocked":true,"expiresAt":"2026-03-01T10:20:00Z","message":"Open."})"));

        f.submit(f.password(), QStringLiteral("  secret pw "));
        QTRY_COMPARE(f.unlocks().size(), 1);
        f.waitSettled();
        QCOMPARE(f.unlocks().at(0).jsonText(), QStringLiteral(R"({"password":"  secret pw "})"));
        QCOMPARE(f.gate->_mfaTicket(), std::optional<QString>(QStringLiteral("tk-1")));
        QCOMPARE(f.message(), QStringLiteral("Enter the code from your app."));
        QVERIFY(!shown<QWidget>(f.gate.get(), QStringLiteral("online-password")));
        QVERIFY(shown<QWidget>(f.gate.get(), QStringLiteral("online-code")));
        QCOMPARE(f.password()->text(), QString());
        QCOMPARE(QApplication::focusWidget(), f.code());

        // Refused: the code stays as typed, the step and ticket too, the refusal in the red line.
        f.submit(f.code(), QStringLiteral(" 123456 "));
        QTRY_COMPARE(f.unlocks().size(), 2);
        f.waitSettled();
        QCOMPARE(f.unlocks().at(1).jsonText(), QStringLiteral(R"({"mfaTicket":"tk-1","mfaCode":"123456"})"));
        QCOMPARE(f.message(), QStringLiteral("That code is not right."));
        shoot(f.gate.get(), "online-gate-code");
        QCOMPARE(f.code()->text(), QStringLiteral(" 123456 "));
        QCOMPARE(f.gate->_mfaTicket(), std::optional<QString>(QStringLiteral("tk-1")));
        QVERIFY(f.formShown());

        // Another code asked for: the new ticket and message replace the old ones.
        clickAsUser(shown<QPushButton>(f.gate.get(), QStringLiteral("online-open")));
        QTRY_COMPARE(f.unlocks().size(), 3);
        f.waitSettled();
        QCOMPARE(f.gate->_mfaTicket(), std::optional<QString>(QStringLiteral("tk-2")));
        QCOMPARE(f.message(), QStringLiteral("The code has changed."));
        QCOMPARE(f.code()->text(), QString());

        f.submit(f.code(), QStringLiteral("654321"));
        QTRY_VERIFY(f.bodyShown());
        QCOMPARE(f.unlocks().at(3).jsonText(), QStringLiteral(R"({"mfaTicket":"tk-2","mfaCode":"654321"})"));
        QCOMPARE(f.bodiesBuilt, 1);
        QVERIFY(!f.formShown());
        QVERIFY(!f.gate->_mfaTicket());
        QCOMPARE(f.code()->text(), QString());
    }

    // A refused password keeps the password step and what was typed.
    void refusedPasswordKeepsTheStep()
    {
        Fixture f(parse(R"({"unlocked":false})"));
        f.backend.reply(QStringLiteral("POST"), kUnlock, 401, parse(R"({"message":"Wrong password."})"));
        f.submit(f.password(), QStringLiteral("nope"));
        QTRY_COMPARE(f.message(), QStringLiteral("Wrong password."));
        f.waitSettled();
        QCOMPARE(f.password()->text(), QStringLiteral("nope"));
        QVERIFY(!f.gate->_mfaTicket());
        QVERIFY(shown<QWidget>(f.gate.get(), QStringLiteral("online-password")));
        QCOMPARE(f.bodiesBuilt, 0);
    }

    // The body's relock drops it and brings back the password form, empty and without a message;
    // a second relock from the same body changes nothing typed since; the next unlock builds a
    // fresh body.
    void relockAndOpenAgain()
    {
        Fixture f(parse(R"({"unlocked":true})"));
        QPointer<QWidget> first = f.gate->_body();
        QVERIFY(first);
        f.relock();
        QVERIFY(f.formShown());
        QVERIFY(!f.bodyShown());
        QVERIFY(!f.gate->_body());
        QTRY_VERIFY(!first); // deleted once the request that relocked has unwound
        QCOMPARE(f.message(), QString());
        QCOMPARE(f.password()->text(), QString());
        QVERIFY(shown<QWidget>(f.gate.get(), QStringLiteral("online-password")));

        typeAsUser(f.password(), QStringLiteral("half"));
        f.relock();
        QCOMPARE(f.password()->text(), QStringLiteral("half"));

        f.backend.reply(QStringLiteral("POST"), kUnlock, 200, parse(R"({"unlocked":true})"));
        typeAsUser(f.password(), QStringLiteral("-typed"));
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY(f.bodyShown());
        QCOMPARE(f.unlocks().at(0).jsonText(), QStringLiteral(R"({"password":"half-typed"})"));
        QCOMPARE(f.bodiesBuilt, 2);
    }

    // While a send is on its way, Enter sends nothing more (the button is disabled too): a second
    // send spending the same ticket would be refused and put its error over the success.
    void enterWhileBusySendsNothing()
    {
        Fixture f(parse(R"({"unlocked":false})"));
        f.backend.reply(QStringLiteral("POST"), kUnlock, 200, parse(R"({"mfaRequired":true,"mfaTicket":"tk-1"})"));
        f.submit(f.password(), QStringLiteral("pw"));
        f.waitSettled();
        f.backend.reply(QStringLiteral("POST"), kUnlock, 200, parse(R"({"unlocked":true})")).delay(400);
        f.backend.clear();
        f.submit(f.code(), QStringLiteral("111222"));
        QTRY_VERIFY(f.gate->_busy());
        QVERIFY(!shown<QPushButton>(f.gate.get(), QStringLiteral("online-open"))->isEnabled());
        pressKeyAsUser(Qt::Key_Return);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY(f.bodyShown());
        QTest::qWait(100);
        QCOMPARE(f.unlocks().size(), 1);
        QCOMPARE(f.message(), QString());
        QCOMPARE(f.bodiesBuilt, 1);
    }

    // Neither the password nor the code reaches the log, refused or accepted.
    void secretsStayOutOfTheLog()
    {
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            logged << text;
        });
        {
            Fixture f(parse(R"({"unlocked":false})"));
            f.backend.reply(QStringLiteral("POST"), kUnlock, 401, parse(R"({"message":"Wrong password."})"))
                .then(200, parse(R"({"unlocked":true})"));
            f.submit(f.password(), QStringLiteral("Sesame-77"));
            QTRY_COMPARE(f.message(), QStringLiteral("Wrong password."));
            replaceAsUser(f.password(), QStringLiteral("Sesame-78"));
            pressKeyAsUser(Qt::Key_Return);
            QTRY_VERIFY(f.bodyShown());
        }
        qInstallMessageHandler(previous);
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(QLatin1String("Sesame")), qPrintable(line));
    }

    void textHelpers()
    {
        using namespace Online;
        QCOMPARE(_day(QStringLiteral("2025-03-01T10:00:00Z")), QStringLiteral("2025-03-01"));
        QCOMPARE(_day(QStringLiteral("2025-03-01")), QStringLiteral("2025-03-01"));
        QCOMPARE(_day(QStringLiteral("2025-3-1")), QStringLiteral("2025-3-1"));
        QCOMPARE(_day(QString()), QStringLiteral("-"));
        QCOMPARE(_day(std::nullopt), QStringLiteral("-"));
        const json::object reply = parse(R"({"at":"2025-03-01T10:00:00Z","none":null,"n":20250301123})").as_object();
        QCOMPARE(_day(J(reply)["at"]), QStringLiteral("2025-03-01"));
        QCOMPARE(_day(J(reply)["none"]), QStringLiteral("-"));
        QCOMPARE(_day(J(reply)["absent"]), QStringLiteral("-"));
        QCOMPARE(_day(J(reply)["n"]), QStringLiteral("2025030112"));

        QCOMPARE(_cap(QStringLiteral("pending review")), QStringLiteral("Pending review"));
        QCOMPARE(_cap(QStringLiteral("x")), QStringLiteral("X"));
        QCOMPARE(_cap(QString()), QString());

        QCOMPARE(_err(QStringLiteral("Exception: Not allowed")), QStringLiteral("Not allowed"));
        QCOMPARE(_err(QStringLiteral("Exception: Exception: twice")), QStringLiteral("Exception: twice"));
        QCOMPARE(_err(QStringLiteral("Plain")), QStringLiteral("Plain"));
        QCOMPARE(_err(std::make_exception_ptr(std::runtime_error("Exception: Not allowed"))), QStringLiteral("Not allowed"));
    }
};

QTEST_MAIN(TestOnlineGate)
#include "tst_online_gate.moc"
