// The welcome and sign-in screens, driven through their real widgets against the fake backend
// (and, for the clinic choice, the fake agent as a real process).
#include "core/agent/agent_client.h"
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "screens/signin/login_screen.h"
#include "kit/web_kit.h"
#include "screens/signin/welcome_screen.h"
#include "support/agent_fixture.h"
#include "support/fake_backend.h"
#include "support/user_input.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Parses a literal that must hold a JSON object. The parser throws on malformed text and as_object
// throws on an array or a scalar, so a slip in a test's literal stops that test instead of sending
// an odd reply.
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Builds the error body the fake backend sends with a refusal. The HTTP status is not part of it:
// each test gives the status to reply() or then() beside this body, and the two have to be kept in
// step by hand.
json::object failure(const char *code, const char *message)
{
    json::object body;
    body["message"] = message;
    body["code"] = code;
    return body;
}

// Encodes with the URL alphabet and without the trailing "=", which is the form the segments of a
// JWT take.
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Joins a header, a payload and a fixed third segment with dots, so the text has the three-part
// shape of a JWT. Nothing here computes a signature. The payload names user u1 at site S1, and it
// stays that way even where a test gives sessionReply another site, so the expected site has to
// come from the reply and not from the token.
const QString accessToken = b64(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.')
                            + b64(R"({"sub":"u1","userId":"u1","role":"NURSE","name":"Grace Nakato","siteId":"S1"})")
                            + QStringLiteral(".c2lnbmF0dXJl");

// Two entries are enough to make the sign-in screen stop at its clinic step; with one entry, or
// none, the tests expect it to finish without asking.
const char *twoSites = R"([{"id":"S1","name":"Main Hospital","code":"MAIN"},{"id":"S2","name":"Town Clinic","code":"CLN1"}])";

// A session reply as the backend gives it.
json::object sessionReply(const QString &via, bool mustChange = false, const char *sites = R"([{"id":"S1","name":"Main Hospital","code":"MAIN"}])",
                          const QString &userSite = QStringLiteral("S1"))
{
    json::object reply;
    // The same token in every reply lets a test compare both api->accessToken() and the
    // Authorization header with the one constant.
    reply["accessToken"] = json::value_from(accessToken);
    reply["expiresAt"] = "2030-01-01T12:00:00.000Z";
    reply["via"] = json::value_from(via);
    // Any via other than "online" gets the offline sentence. The screen shows this text on its
    // later steps and passes it on in the session, so the tests compare it word for word.
    reply["message"] = via == QLatin1String("online") ? "Signed in online."
                                                      : "Signed in offline with the password saved on this computer.";
    // When true, the screen goes to "changeStep" after the sign-in and holds back signedIn until
    // the password has been changed.
    reply["mustChangePassword"] = mustChange;
    json::object user;
    user["id"] = "u1";
    user["fullName"] = "Grace Nakato";
    user["email"] = "grace@kfc.ug";
    user["role"] = "NURSE";
    // The user's own site decides two things in these tests: the session's site when the list of
    // sites is empty, and the radio button checked first when there are several.
    user["siteId"] = json::value_from(userSite);
    reply["user"] = std::move(user);
    // The list arrives as text so that a data row can carry it. "[]" becomes an empty array, which
    // is not the same as leaving the key out.
    reply["sites"] = json::parse(sites);
    return reply;
}

// Carries a ticket and no accessToken, so the api must still be without a token while the code
// step is open. "ticket-1" has to come back unchanged in each request to /api/auth/mfa.
json::object mfaReply()
{
    return obj(R"({"mfaRequired":true,"mfaTicket":"ticket-1","message":"Enter the 6-digit code from your authenticator app."})");
}

// Both flags in the literal are overwritten from the arguments, so the text below only supplies
// the remaining keys. A clinicSiteId of null means that the status itself names no clinic.
json::object configuredStatus(bool configured = true, bool online = true)
{
    json::object status = obj(R"({"configured":true,"online":true,"organizationName":"Kampala Family Clinic","clinicSiteId":null,
        "sync":{"linked":false,"pending":0,"failed":0,"conflictsOpen":0,"lastSyncAt":null},"version":"0.1.0"})");
    status["configured"] = configured;
    status["online"] = online;
    return status;
}

// Picks out the requests whose path matches exactly, in the order the backend holds them; the HTTP
// method is not compared. Tests count with this rather than with backend.requests(), because the
// sign-in screen also asks for /api/desktop/status and that request would spoil the count.
QList<FakeBackend::Request> requestsTo(const FakeBackend &backend, const QString &path)
{
    QList<FakeBackend::Request> found;
    for (const auto &request : backend.requests()) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

// Every log line the program writes during a test, to prove a password never reaches one.
QStringList *capturedLog = nullptr;
// Qt takes a plain function as message handler, which cannot capture anything, so the list is
// reached through capturedLog. While the pointer is null a message is dropped, and nothing is
// passed on to the handler that was installed before.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLog)
        capturedLog->append(message);
}

// The sign-in screen on a fake backend, shown offscreen.
struct Login
{
    // The order of these members matters. They are destroyed from the bottom up, so the screen
    // goes before the api it holds a raw pointer to, and the api goes before the backend that made
    // it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<LoginScreen> screen;
    // Empty until signedIn is emitted. Tests dereference it only after they have seen
    // signedInCount reach 1.
    std::optional<SignedInSession> session;
    // Counts emissions instead of noting a yes or no, so a sign-in that is reported twice fails
    // the comparison with 1.
    int signedInCount = 0;

    // Without an agent the screen gets a null pointer, which the tests use for the case that the
    // service is not running. An agent passed in must outlive this object, so tests declare it
    // first.
    explicit Login(AgentClient *agent = nullptr, const json::object &status = configuredStatus(),
                   const QString &email = {}, const QString &notice = {})
    {
        // The status answer is registered before the screen is built, because the screen asks for
        // it without any action by the test.
        backend.reply("GET", "/api/desktop/status", 200, status);
        api = backend.makeApi();
        screen = std::make_unique<LoginScreen>(api.get(), agent, email, notice);
        // With the screen as context object the connection ends when the screen does. The lambda
        // keeps a pointer to this Login, so the object has to stay where it was constructed.
        QObject::connect(screen.get(), &LoginScreen::signedIn, screen.get(), [this](const SignedInSession &s) {
            session = s;
            ++signedInCount;
        });
        // A fixed size gives the same layout on each run, which the click at a fixed point on a
        // clinic row and the saved pictures depend on.
        screen->resize(1280, 800);
        screen->show();
        (void)QTest::qWaitForWindowExposed(screen.get());
    }

    // The widget of that name (inside `within` when given: the steps repeat some names).
    template<typename T = QWidget>
    T *find(const QString &name, QWidget *within = nullptr) const
    {
        // Searches all descendants, hidden steps included, and returns the first match. "subtitle"
        // and "signedInNote" are therefore looked up inside stepWidget(). A null `within` widens
        // the search to the whole screen, which is also what happens if stepWidget() finds no
        // visible step.
        T *widget = (within ? within : static_cast<QWidget *>(screen.get()))->findChild<T *>(name);
        // qFatal ends the whole test program, not just the running test. In return the callers may
        // use the result without checking it for null.
        if (!widget)
            qFatal("no widget named %s", qPrintable(name));
        return widget;
    }
    // Password fields and text fields are different widgets that each wrap a line edit, so both
    // kinds are tried under one name. The input for the 6-digit code is a bare QLineEdit and is
    // fetched with find<QLineEdit> instead.
    QLineEdit *line(const QString &name) const
    {
        if (auto *password = screen->findChild<PasswordField *>(name))
            return password->lineEdit();
        return find<TextField>(name)->lineEdit();
    }
    QPushButton *button(const QString &name) const { return find<QPushButton>(name); }
    QString message(const QString &name) const { return find<MessageBar>(name)->text(); }
    // The step the card shows; the others are hidden.
    QWidget *stepWidget() const
    {
        // Only direct children of "steps" count, since the widgets nested inside a step would
        // match as well. isVisibleTo asks whether a step would show if the screen did, so the
        // answer does not depend on the window really being exposed.
        for (auto *step : find(QStringLiteral("steps"))->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (step->isVisibleTo(screen.get()))
                return step;
        }
        return nullptr;
    }
    // The empty string for "no step" lets QTRY_COMPARE go on polling, where reading the name
    // through a null pointer would crash.
    QString step() const { return stepWidget() ? stepWidget()->objectName() : QString(); }

    // setText replaces what a field holds in one go and sends no key events, so it does not submit
    // the form.
    void typeCredentials(const QString &email, const QString &password)
    {
        line(QStringLiteral("email"))->setText(email);
        line(QStringLiteral("password"))->setText(password);
    }
    // Returns right after the click, with the request still unanswered, so callers wait for the
    // outcome with the QTRY macros. The default password matters: the "same as temporary" row of
    // temporaryPasswordChecks has to repeat it exactly.
    void signIn(const QString &email = QStringLiteral("grace@kfc.ug"),
                const QString &password = QStringLiteral("temporary-pass-1"))
    {
        typeCredentials(email, password);
        button(QStringLiteral("signIn"))->click();
    }
    // Needs six digits in the argument, because "verify" stays disabled below that and click() on
    // a disabled button does nothing.
    void enterCode(const QString &code)
    {
        find<QLineEdit>(QStringLiteral("code"))->setText(code);
        button(QStringLiteral("verify"))->click();
    }
    QRadioButton *site(const QString &id) const { return find<QRadioButton>(QStringLiteral("site-") + id); }
    // Looks over all radio buttons of the screen and returns the id kept in the checked one's
    // "siteId" property, or an empty string while none is checked. An empty result keeps a
    // QTRY_COMPARE waiting.
    QString checkedSite() const
    {
        for (auto *radio : screen->findChildren<QRadioButton *>()) {
            if (radio->isChecked())
                return radio->property("siteId").toString();
        }
        return {};
    }
};

// The welcome screen on a fake backend, shown offscreen.
struct Welcome
{
    // Same order as in Login, for the same reason: the screen must be destroyed before the api and
    // the api before the backend.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<WelcomeScreen> screen;
    // Each emission appends its e-mail address, so one comparison with a one-element list proves
    // both that the signal came once and which address it carried.
    QStringList setUpDone;
    int signInRequested = 0;

    Welcome()
    {
        // No status reply is registered here. The screen receives the status through its
        // constructor, and welcomeLeadsToSignIn checks that it sends no request of its own.
        api = backend.makeApi();
        screen = std::make_unique<WelcomeScreen>(api.get(), configuredStatus(false));
        QObject::connect(screen.get(), &WelcomeScreen::setUpDone, screen.get(),
                         [this](const QString &email) { setUpDone.append(email); });
        QObject::connect(screen.get(), &WelcomeScreen::signInRequested, screen.get(), [this] { ++signInRequested; });
        screen->resize(1280, 800);
        screen->show();
    }
    QLineEdit *line(const QString &name) const
    {
        if (auto *password = screen->findChild<PasswordField *>(name))
            return password->lineEdit();
        return screen->findChild<TextField *>(name)->lineEdit();
    }
    // Sets all five fields in the order used by the rows of setUpChecksBeforeSending_data, so a
    // row's list can be handed over index by index.
    void fill(const QString &org, const QString &name, const QString &email, const QString &password,
              const QString &confirm)
    {
        line(QStringLiteral("organisation"))->setText(org);
        line(QStringLiteral("fullName"))->setText(name);
        line(QStringLiteral("email"))->setText(email);
        line(QStringLiteral("password"))->setText(password);
        line(QStringLiteral("confirmPassword"))->setText(confirm);
    }
    QPushButton *setUp() const { return screen->findChild<QPushButton *>(QStringLiteral("setUp")); }
    QString message() const { return screen->findChild<MessageBar *>(QStringLiteral("setupMessage"))->text(); }
};

// The commands a fake agent received (FAKE_AGENT_RECORD), each as "<cmd> <siteId>".
QStringList agentCommands(const QString &record)
{
    QFile file(record);
    // The agent may not have written its record yet. An empty list in that case lets QTRY_COMPARE
    // poll until the file appears.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList commands;
    // The text after the last newline comes out as an empty piece, and a line caught half written
    // is not valid JSON. Both fail to parse and are skipped; the next poll reads the file afresh.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const std::optional<json::value> sent = jsonio::parse(line);
        if (!sent || !sent->is_object())
            continue;
        // A command without a site still gets the separating blank, which is why the tests expect
        // "clinicStatus " with a blank at its end but "selectClinic S1" without one.
        commands << (jsonio::str(sent->as_object().if_contains("cmd")) + QLatin1Char(' ')
                     + jsonio::str(sent->as_object().if_contains("siteId")));
    }
    return commands;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in "_data" supplies the rows for the
// slot it is named after. The tests share no state: each builds its own Login or Welcome with its
// own backend. Data columns are fetched by name and type, so a change to addColumn needs the same
// change in the matching QFETCH.
class TestSignIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The screens as users see them: the application's one style sheet.
        qApp->setStyleSheet(KitStyle::styleSheet());
    }

    // ---- welcome ------------------------------------------------------------------------------

    void setUpChecksBeforeSending_data()
    {
        QTest::addColumn<QStringList>("fields"); // organisation, name, e-mail, password, confirmation
        QTest::addColumn<QString>("message");
        // Thirteen characters, clear of the minimum of ten, so a row that uses it can only fail on
        // the field it means to test.
        const QString good = QStringLiteral("kampala-2024!");
        auto row = [](const char *name, QStringList fields, const char *message) {
            QTest::newRow(name) << fields << QString::fromUtf8(message);
        };
        // Every field is wrong here, yet one message is expected. This row and the ones after it
        // fix the order of the checks: organisation, name, e-mail, password, confirmation.
        row("all empty", {"", "", "", "", ""}, "The organisation name is missing.");
        row("organisation blank", {"   ", "Grace Nakato", "grace@kfc.ug", good, good}, "The organisation name is missing.");
        row("name missing", {"KFC", " ", "grace@kfc.ug", good, good}, "The full name is missing.");
        row("e-mail missing", {"KFC", "Grace", "", good, good}, "The e-mail address is missing.");
        row("e-mail without domain dot", {"KFC", "Grace", "grace@kfc", good, good}, "The e-mail address is not valid.");
        row("e-mail with blank", {"KFC", "Grace", "grace n@kfc.ug", good, good}, "The e-mail address is not valid.");
        row("e-mail two @", {"KFC", "Grace", "a@b@kfc.ug", good, good}, "The e-mail address is not valid.");
        // A password made only of blanks counts as missing, whatever its length. Blanks around
        // other characters are kept, as setUpSendsOnceAndContinues shows.
        row("password blanks only", {"KFC", "Grace", "grace@kfc.ug", "           ", "           "},
            "The password is missing.");
        // One character below the limit, so the row would catch a minimum lowered to nine.
        row("password 9 characters", {"KFC", "Grace", "grace@kfc.ug", "123456789", "123456789"},
            "The password needs at least 10 characters.");
        // Five accented letters written decomposed: ten code units, five characters.
        const QString decomposed = QString::fromUtf8("e\xCC\x81").repeated(5);
        // Each letter is an "e" followed by a combining accent, two UTF-16 units. QString::size()
        // gives 10 for the five of them, so a check on size() would accept this password; counting
        // characters gives 5 and refuses it.
        QTest::newRow("decomposed accents count once") << QStringList{"KFC", "Grace", "grace@kfc.ug", decomposed, decomposed}
                                                       << QStringLiteral("The password needs at least 10 characters.");
        // An empty confirmation gets its own message, so this check has to come before the
        // comparison of the two passwords.
        row("confirmation empty", {"KFC", "Grace", "grace@kfc.ug", good, ""}, "Type the password again to confirm it.");
        row("confirmation differs", {"KFC", "Grace", "grace@kfc.ug", good, good + "x"}, "The two passwords do not match.");
    }

    void setUpChecksBeforeSending()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        Welcome welcome;
        welcome.fill(fields[0], fields[1], fields[2], fields[3], fields[4]);
        welcome.setUp()->click();
        // Compared without waiting: the form's own checks must answer during the click, before any
        // network traffic.
        QCOMPARE(welcome.message(), message);
        // Runs the event loop for a moment so that a request sent by mistake could reach the fake
        // backend. Without the wait the list would be empty in either case and the next check
        // would prove nothing.
        QTest::qWait(50);
        QVERIFY(requestsTo(welcome.backend, "/api/desktop/setup").isEmpty());
        QVERIFY(welcome.setUpDone.isEmpty());
    }

    void setUpSendsOnceAndContinues()
    {
        Welcome welcome;
        // The delay of 300 ms keeps the request open while the test looks at the disabled button
        // and tries to submit again.
        welcome.backend.reply("POST", "/api/desktop/setup", 201,
                              obj(R"({"user":{"id":"u1","fullName":"Grace Nakato","email":"grace@kfc.ug","role":"ORG_ADMIN"}})"))
            .delay(300);
        // Names and e-mail are trimmed; the password goes as typed, its blanks included.
        welcome.fill(QStringLiteral("  Kampala Family Clinic "), QStringLiteral(" Grace Nakato"),
                     QStringLiteral(" grace@kfc.ug "), QStringLiteral(" kampala 2024 "), QStringLiteral(" kampala 2024 "));
        welcome.setUp()->click();
        QVERIFY(!welcome.setUp()->isEnabled());
        QCOMPARE(welcome.setUp()->text(), QStringLiteral("Setting up…"));
        // Tries both ways of submitting during the open request. click() does nothing on a
        // disabled button, but Return in the last field does not pass through the button, so the
        // screen has to refuse it separately.
        welcome.setUp()->click();
        QTest::keyClick(welcome.line(QStringLiteral("confirmPassword")), Qt::Key_Return);
        QTRY_COMPARE(welcome.setUpDone, QStringList{QStringLiteral("grace@kfc.ug")});
        const auto sent = requestsTo(welcome.backend, "/api/desktop/setup");
        QCOMPARE(sent.size(), 1);
        // The body is compared as text, which fixes the order of the keys too. Adding or
        // reordering a field in the request means changing this literal.
        QCOMPARE(sent[0].bodyText(),
                 QStringLiteral(R"({"organizationName":"Kampala Family Clinic","fullName":"Grace Nakato",)"
                                R"("email":"grace@kfc.ug","password":" kampala 2024 "})"));
        // There is no session before the set-up, so no token may be sent.
        QVERIFY(!sent[0].hasHeader("authorization"));
        QCOMPARE(welcome.message(), QString());
    }

    void setUpShowsTheBackendsRefusal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("message");
        // In each row the message does double duty: it is the text the backend sends and the text
        // the screen must show, unchanged.
        QTest::newRow("e-mail taken") << 409 << QByteArray("EMAIL_TAKEN")
                                      << QStringLiteral("An account with this e-mail address already exists.");
        QTest::newRow("already configured") << 409 << QByteArray("ALREADY_CONFIGURED")
                                            << QStringLiteral("This computer is already set up.");
        QTest::newRow("weak password") << 400 << QByteArray("WEAK_PASSWORD")
                                       << QStringLiteral("The password needs at least 10 characters.");
        QTest::newRow("bad e-mail") << 400 << QByteArray("BAD_EMAIL") << QStringLiteral("The e-mail address is not valid.");
        QTest::newRow("missing field") << 400 << QByteArray("MISSING_FIELD")
                                       << QStringLiteral("The organisation name is missing.");
    }

    // The typed values pass the form's own checks, so even a message that the form could produce
    // itself, such as the one for a weak password, must have come from the backend's reply.
    void setUpShowsTheBackendsRefusal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        QFETCH(QString, message);
        Welcome welcome;
        // The temporary from toUtf8() lives until the end of this statement, and the JSON string
        // made in failure() has its own copy by then.
        welcome.backend.reply("POST", "/api/desktop/setup", status, failure(code.constData(), message.toUtf8().constData()));
        welcome.fill(QStringLiteral("KFC"), QStringLiteral("Grace"), QStringLiteral("grace@kfc.ug"),
                     QStringLiteral("kampala-2024"), QStringLiteral("kampala-2024"));
        welcome.setUp()->click();
        QTRY_COMPARE(welcome.message(), message);
        // After a refusal the button and its caption must return to their first state, or the user
        // could not correct a field and try again.
        QVERIFY(welcome.setUp()->isEnabled());
        QCOMPARE(welcome.setUp()->text(), QStringLiteral("Set up this computer"));
        QVERIFY(welcome.setUpDone.isEmpty());
        // Nothing typed is lost.
        QCOMPARE(welcome.line(QStringLiteral("password"))->text(), QStringLiteral("kampala-2024"));
        QCOMPARE(welcome.line(QStringLiteral("email"))->text(), QStringLiteral("grace@kfc.ug"));
    }

    void welcomeLeadsToSignIn()
    {
        Welcome welcome;
        welcome.screen->findChild<QPushButton *>(QStringLiteral("signInInstead"))->click();
        QCOMPARE(welcome.signInRequested, 1);
        // The screen only signals that sign-in is wanted; it does not contact the backend for it.
        QVERIFY(welcome.backend.requests().isEmpty());
    }

    // ---- e-mail and password ----------------------------------------------------------------

    void signInOnlineAndOffline_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("sites");
        QTest::addColumn<QString>("siteId");
        QTest::newRow("online, one site") << "online" << R"([{"id":"S1","name":"Main Hospital","code":"MAIN"}])" << "S1";
        QTest::newRow("offline, one site") << "offline" << R"([{"id":"S2","name":"Town Clinic","code":"CLN1"}])"
                                           << "S2";
        // With an empty list the site comes from user.siteId, which sessionReply sets to S1 by
        // default. The other two rows take it from the single listed site, and S2 in the offline
        // row shows that the listed site wins over the user's own S1.
        QTest::newRow("no sites listed: the user's own") << "online" << "[]" << "S1";
    }

    void signInOnlineAndOffline()
    {
        QFETCH(QString, via);
        QFETCH(QString, sites);
        QFETCH(QString, siteId);
        QStringList log;
        capturedLog = &log;
        // Installed before the screen is created and put back after the inner block has destroyed
        // it, so messages written while it is built or torn down are searched as well.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        {
            Login login;
            // The delay leaves time to see that the api holds no token before the answer arrives.
            // An immediate reply would make that check depend on timing.
            login.backend.reply("POST", "/api/auth/login", 200,
                                sessionReply(via, false, sites.toUtf8().constData())).delay(200);
            login.signIn(QStringLiteral("  grace@kfc.ug "), QStringLiteral("correct-horse-7"));
            // While the request is out nobody is signed in yet.
            QVERIFY(!login.api->accessToken());
            QTRY_COMPARE(login.signedInCount, 1);
            // The token must already be in the api when signedIn has been emitted, because whoever
            // receives the signal may send requests at once.
            QCOMPARE(*login.api->accessToken(), accessToken);
            const SignedInSession &s = *login.session;
            QCOMPARE(s.accessToken, accessToken);
            QCOMPARE(s.via, via);
            QCOMPARE(s.message, via == QLatin1String("online")
                                    ? QStringLiteral("Signed in online.")
                                    : QStringLiteral("Signed in offline with the password saved on this computer."));
            QCOMPARE(s.siteId, std::optional<QString>(siteId));
            QCOMPARE(jsonio::str(s.user.if_contains("fullName")), QStringLiteral("Grace Nakato"));
            // The session passes the site list on as it came, so the empty list gives 0 here
            // although a site was found for the user.
            QCOMPARE(int(s.sites.size()), int(json::parse(sites.toStdString()).as_array().size()));

            const auto sent = requestsTo(login.backend, "/api/auth/login");
            QCOMPARE(sent.size(), 1);
            // The blanks typed around the e-mail address are gone, while the password is sent as
            // typed.
            QCOMPARE(sent[0].bodyText(), QStringLiteral(R"({"email":"grace@kfc.ug","password":"correct-horse-7"})"));
            QVERIFY(!sent[0].hasHeader("authorization"));
        }
        qInstallMessageHandler(previous);
        capturedLog = nullptr;
        for (const QString &line : std::as_const(log))
            QVERIFY2(!line.contains(QLatin1String("correct-horse-7")), qPrintable(line));
    }

    void signInRefused_data()
    {
        // The backend's text and the text shown have separate columns because the screen changes
        // one of them: with the code NEEDS_INTERNET it puts "This needs an internet connection: "
        // in front. The other rows expect the same text in both columns.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("backendMessage");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password") << 401 << QByteArray("INVALID_CREDENTIALS")
                                        << "The e-mail or password is not correct."
                                        << "The e-mail or password is not correct.";
        const QString locked = QStringLiteral(
            "This account is locked after too many failed attempts. Try again in 15 minutes or ask an administrator.");
        QTest::newRow("locked") << 423 << QByteArray("ACCOUNT_LOCKED") << locked << locked;
        QTest::newRow("first sign-in offline") << 503 << QByteArray("NEEDS_INTERNET")
                                               << "The first sign-in on this computer needs the online service."
                                               << "This needs an internet connection: The first sign-in on this "
                                                  "computer needs the online service.";
        QTest::newRow("disabled") << 403 << QByteArray("ACCOUNT_DISABLED")
                                  << "This account is disabled. Ask an administrator."
                                  << "This account is disabled. Ask an administrator.";
        QTest::newRow("no site") << 403 << QByteArray("NO_SITE")
                                 << "This account may not work at any site yet. Ask an administrator."
                                 << "This account may not work at any site yet. Ask an administrator.";
    }

    void signInRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        QFETCH(QString, backendMessage);
        QFETCH(QString, shown);
        Login login;
        login.backend.reply("POST", "/api/auth/login", status, failure(code.constData(), backendMessage.toUtf8().constData()));
        login.signIn(QStringLiteral("grace@kfc.ug"), QStringLiteral("wrong-password"));
        QTRY_COMPARE(login.message(QStringLiteral("loginMessage")), shown);
        // A refusal leaves the user on the same step with both fields filled and the button
        // enabled, so a typing slip can be corrected without starting over.
        QCOMPARE(login.step(), QStringLiteral("passwordStep"));
        QCOMPARE(login.line(QStringLiteral("email"))->text(), QStringLiteral("grace@kfc.ug"));
        QCOMPARE(login.line(QStringLiteral("password"))->text(), QStringLiteral("wrong-password"));
        QVERIFY(login.button(QStringLiteral("signIn"))->isEnabled());
        QVERIFY(!login.api->accessToken());
        QCOMPARE(login.signedInCount, 0);
    }

    void signInChecksBeforeSending_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The e-mail address is blank but the password is filled in, so the message can only be
        // about the address.
        QTest::newRow("no e-mail") << "  " << "something-long" << "The e-mail address is missing.";
        QTest::newRow("no password") << "grace@kfc.ug" << "" << "The password is missing.";
        QTest::newRow("blank password") << "grace@kfc.ug" << "    " << "The password is missing.";
    }

    void signInChecksBeforeSending()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Login login;
        login.signIn(email, password);
        // As on the welcome screen, the message is there as soon as the click returns; the pause
        // after it gives a wrongly sent request time to show up.
        QCOMPARE(login.message(QStringLiteral("loginMessage")), message);
        QTest::qWait(50);
        QVERIFY(requestsTo(login.backend, "/api/auth/login").isEmpty());
    }

    void doubleSubmitSendsOneRequest()
    {
        Login login;
        // A refusal is used on purpose: the screen stays on the password step, so the button can
        // be watched going from enabled to disabled and back. The 300 ms are the time in which the
        // second submit is tried.
        login.backend.reply("POST", "/api/auth/login", 401,
                            failure("INVALID_CREDENTIALS", "The e-mail or password is not correct."))
            .delay(300);
        login.typeCredentials(QStringLiteral("grace@kfc.ug"), QStringLiteral("wrong-password"));
        QPushButton *signIn = login.button(QStringLiteral("signIn"));
        // A real mouse event instead of click(), so the press travels through the widget as it
        // does for a user.
        QTest::mouseClick(signIn, Qt::LeftButton);
        QVERIFY(!signIn->isEnabled());
        QCOMPARE(signIn->text(), QStringLiteral("Signing in…"));
        // Double click and Return are two different routes to a second request, one through the
        // disabled button and one through the password field.
        QTest::mouseDClick(signIn, Qt::LeftButton);
        QTest::keyClick(login.line(QStringLiteral("password")), Qt::Key_Return);
        // The button is enabled again only once the first answer has been handled, so the count
        // below is taken after both extra attempts had their chance.
        QTRY_VERIFY(signIn->isEnabled());
        QCOMPARE(signIn->text(), QStringLiteral("Sign in"));
        QCOMPARE(requestsTo(login.backend, "/api/auth/login").size(), 1);

        // Enter submits once the first answer is in.
        QTest::keyClick(login.line(QStringLiteral("password")), Qt::Key_Return);
        // Shows that the block on submitting ends with the answer and does not stay on for the
        // rest of the screen's life.
        QTRY_COMPARE(requestsTo(login.backend, "/api/auth/login").size(), 2);
    }

    void statusShapesTheForm()
    {
        {
            // Not configured and offline, with an address and a notice given from outside: this
            // block expects all optional parts of the form to be visible, and the next block
            // expects them all to be hidden.
            Login login(nullptr, configuredStatus(false, false), QStringLiteral("grace@kfc.ug"),
                        QStringLiteral("Your session has ended. Sign in again."));
            int setUpRequested = 0;
            QObject::connect(login.screen.get(), &LoginScreen::setUpRequested, [&] { ++setUpRequested; });
            QCOMPARE(login.line(QStringLiteral("email"))->text(), QStringLiteral("grace@kfc.ug"));
            QCOMPARE(login.find<QLabel>(QStringLiteral("notice"))->text(),
                     QStringLiteral("Your session has ended. Sign in again."));
            // Waits, because the card depends on the status answer. isVisible() is also false for
            // a widget in a window that is not shown, so the fixture has to have called show() by
            // now.
            QTRY_VERIFY(login.find(QStringLiteral("setUpCard"))->isVisible());
            QVERIFY(login.find(QStringLiteral("offlineNote"))->isVisible());
            // The organisation's name comes from the status reply. The lookup goes through the
            // current step because other steps have a "subtitle" too.
            QTRY_COMPARE(login.find<QLabel>(QStringLiteral("subtitle"), login.stepWidget())->text(),
                         QStringLiteral("Sign in to work at Kampala Family Clinic."));
            login.button(QStringLiteral("setUp"))->click();
            QCOMPARE(setUpRequested, 1);
        }
        {
            Login login;
            // The parts checked below are also hidden before the status arrives. Waiting for the
            // request, and then a little longer for its answer, is what makes their absence mean
            // something.
            QTRY_COMPARE(login.backend.requests().size(), 1);
            QTest::qWait(50);
            QVERIFY(!login.find(QStringLiteral("setUpCard"))->isVisible());
            QVERIFY(!login.find(QStringLiteral("offlineNote"))->isVisible());
            QVERIFY(!login.find(QStringLiteral("notice"))->isVisible());
        }
    }

    // ---- the 6-digit code ---------------------------------------------------------------------

    void codeStepFiltersAndVerifies()
    {
        Login login;
        login.backend.reply("POST", "/api/auth/login", 200, mfaReply());
        // The replies are given in order: the first code meets the 401 and the second the 200, so
        // one test covers the failed try and the good one.
        login.backend.reply("POST", "/api/auth/mfa", 401, failure("INVALID_CODE", "The code is not correct."))
            .then(200, sessionReply(QStringLiteral("online")));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("codeStep"));
        QCOMPARE(login.find<QLabel>(QStringLiteral("subtitle"), login.stepWidget())->text(),
                 QStringLiteral("Enter the 6-digit code from your authenticator app."));
        QVERIFY(!login.api->accessToken());

        auto *code = login.find<QLineEdit>(QStringLiteral("code"));
        QPushButton *verify = login.button(QStringLiteral("verify"));
        // Sent as typing, key by key. The letter and the blank are dropped, which leaves four
        // digits and keeps the button disabled.
        typeAsUser(code, QStringLiteral("12a 34"));
        QCOMPARE(code->text(), QStringLiteral("1234"));
        QVERIFY(!verify->isEnabled());
        // The blank has to be removed before the length is cut. "123 4567" becomes 1234567 and
        // then 123456; cutting to six characters first would leave "123 45", only five digits.
        code->setText(QStringLiteral("123 4567")); // pasted with a blank, one digit too many
        QCOMPARE(code->text(), QStringLiteral("123456"));
        QVERIFY(verify->isEnabled());

        // A wrong code keeps the step, and the code, for the next try.
        verify->click();
        QTRY_COMPARE(login.message(QStringLiteral("codeMessage")), QStringLiteral("The code is not correct."));
        QCOMPARE(login.step(), QStringLiteral("codeStep"));
        QVERIFY(!login.api->accessToken());
        QCOMPARE(login.signedInCount, 0);

        // Replacing the text is enough to try again; the screen needs no reset after a wrong code.
        code->setText(QStringLiteral("654321"));
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_COMPARE(login.signedInCount, 1);
        const auto sent = requestsTo(login.backend, "/api/auth/mfa");
        QCOMPARE(sent.size(), 2);
        // Both tries carry the same ticket, so a wrong code must not make the screen drop it. The
        // bodies also show that each try sends the digits that were in the field at that time.
        QCOMPARE(sent[0].bodyText(), QStringLiteral(R"({"mfaTicket":"ticket-1","code":"123456"})"));
        QCOMPARE(sent[1].bodyText(), QStringLiteral(R"({"mfaTicket":"ticket-1","code":"654321"})"));
        QCOMPARE(*login.api->accessToken(), accessToken);
        QCOMPARE(login.session->message, QStringLiteral("Signed in online."));
    }

    void expiredCodeAndBackReturnToThePassword()
    {
        Login login;
        login.backend.reply("POST", "/api/auth/login", 200, mfaReply());
        // Unlike INVALID_CODE, which keeps the code step open, CODE_EXPIRED ends it: the screen
        // goes back and shows the message in the bar of the password step.
        login.backend.reply("POST", "/api/auth/mfa", 410, failure("CODE_EXPIRED", "This sign-in has expired. Sign in again."));
        login.signIn(QStringLiteral("grace@kfc.ug"), QStringLiteral("correct-horse-7"));
        QTRY_COMPARE(login.step(), QStringLiteral("codeStep"));
        login.enterCode(QStringLiteral("123456"));
        QTRY_COMPARE(login.step(), QStringLiteral("passwordStep"));
        QCOMPARE(login.message(QStringLiteral("loginMessage")), QStringLiteral("This sign-in has expired. Sign in again."));
        QCOMPARE(login.line(QStringLiteral("email"))->text(), QStringLiteral("grace@kfc.ug"));
        // The password is still in its field, so the click further down can sign in again without
        // typing.
        QCOMPARE(login.line(QStringLiteral("password"))->text(), QStringLiteral("correct-horse-7"));
        QVERIFY(!login.api->accessToken());

        // Signing in again gives a new code step with an empty code; "Back" leaves it.
        login.button(QStringLiteral("signIn"))->click();
        QTRY_COMPARE(login.step(), QStringLiteral("codeStep"));
        QCOMPARE(login.find<QLineEdit>(QStringLiteral("code"))->text(), QString());
        login.button(QStringLiteral("back"))->click();
        // Compared at once, since going back is a local change of step and waits for no reply.
        QCOMPARE(login.step(), QStringLiteral("passwordStep"));
        QCOMPARE(login.line(QStringLiteral("password"))->text(), QStringLiteral("correct-horse-7"));
        // One request for each press of "Sign in"; leaving the code step sends none.
        QCOMPARE(requestsTo(login.backend, "/api/auth/login").size(), 2);
        QCOMPARE(login.signedInCount, 0);
    }

    // ---- temporary password -------------------------------------------------------------------

    void temporaryPasswordChecks_data()
    {
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "" << "" << "The new password is missing.";
        // Eight characters typed the same way twice, so only the length can be the reason.
        QTest::newRow("too short") << "short-pw" << "short-pw" << "The password needs at least 10 characters.";
        QTest::newRow("not confirmed") << "my-own-password" << "" << "Type the new password again to confirm it.";
        // The two entries differ in the last letter only, so a comparison of length or of a prefix
        // would miss it.
        QTest::newRow("mismatch") << "my-own-password" << "my-own-passwort" << "The two passwords do not match.";
        // Must equal the default password of Login::signIn(). At 16 characters, and confirmed
        // correctly, it passes the other checks, so only the comparison with the current password
        // can refuse it.
        QTest::newRow("same as temporary") << "temporary-pass-1" << "temporary-pass-1"
                                           << "The new password must differ from the current one.";
    }

    void temporaryPasswordChecks()
    {
        QFETCH(QString, newPassword);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        Login login;
        // The true in the reply is what leads to "changeStep"; the sign-in itself has succeeded by
        // then.
        login.backend.reply("POST", "/api/auth/login", 200, sessionReply(QStringLiteral("online"), true));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("changeStep"));
        login.line(QStringLiteral("newPassword"))->setText(newPassword);
        login.line(QStringLiteral("confirmPassword"))->setText(confirm);
        login.button(QStringLiteral("changePassword"))->click();
        QCOMPARE(login.message(QStringLiteral("changeMessage")), message);
        QTest::qWait(50);
        QVERIFY(requestsTo(login.backend, "/api/auth/change-password").isEmpty());
        QCOMPARE(login.signedInCount, 0);
    }

    void temporaryPasswordMustChangeFirst()
    {
        Login login;
        login.backend.reply("POST", "/api/auth/login", 200, sessionReply(QStringLiteral("online"), true));
        // Four answers in a row for four submits: three refusals taken by the loop below, then the
        // success for the last try by keyboard.
        login.backend.reply("POST", "/api/auth/change-password", 400,
                            failure("WRONG_PASSWORD", "The current password is not correct."))
            .then(503, failure("NEEDS_INTERNET", "Changing the password needs the online service."))
            .then(400, failure("SAME_PASSWORD", "The new password must differ from the current one."))
            .then(200, obj(R"({"ok":true})"));
        login.signIn(QStringLiteral("grace@kfc.ug"), QStringLiteral("temporary-pass-1"));
        QTRY_COMPARE(login.step(), QStringLiteral("changeStep"));
        // Signed in, so the change can be sent, but nothing goes further until it is done.
        QCOMPARE(*login.api->accessToken(), accessToken);
        QCOMPARE(login.find<QLabel>(QStringLiteral("signedInNote"), login.stepWidget())->text(),
                 QStringLiteral("Signed in online."));
        QCOMPARE(login.signedInCount, 0);

        // Holds blanks between the words, which have to reach the backend unchanged.
        login.line(QStringLiteral("newPassword"))->setText(QStringLiteral("my own password"));
        login.line(QStringLiteral("confirmPassword"))->setText(QStringLiteral("my own password"));
        const QStringList shown = {
            QStringLiteral("The current password is not correct."),
            QStringLiteral("This needs an internet connection: Changing the password needs the online service."),
            QStringLiteral("The new password must differ from the current one."),
        };
        // Round i meets the i-th refusal. The three texts differ, so the wait for shown[i] cannot
        // be met by the message left over from the round before. For i = 1 the prefix about the
        // internet connection is expected, as on the password step.
        for (int i = 0; i < shown.size(); ++i) {
            login.button(QStringLiteral("changePassword"))->click();
            QTRY_COMPARE(login.message(QStringLiteral("changeMessage")), shown[i]);
            QCOMPARE(login.step(), QStringLiteral("changeStep"));
            QCOMPARE(login.signedInCount, 0);
            QVERIFY(login.button(QStringLiteral("changePassword"))->isEnabled());
        }
        QTest::keyClick(login.line(QStringLiteral("confirmPassword")), Qt::Key_Return);
        QTRY_COMPARE(login.signedInCount, 1);
        const auto sent = requestsTo(login.backend, "/api/auth/change-password");
        QCOMPARE(sent.size(), 4);
        // The current password is the one typed at sign-in. The change step never asks for it, so
        // the screen has to keep it until the change is done.
        QCOMPARE(sent.last().bodyText(),
                 QStringLiteral(R"({"currentPassword":"temporary-pass-1","newPassword":"my own password"})"));
        // The change is made as the signed-in user, so the token from the login reply must already
        // be in use although signedIn has not been emitted.
        QCOMPARE(sent.last().header("authorization"), QStringLiteral("Bearer ") + accessToken);
        QCOMPARE(login.session->siteId, std::optional<QString>(QStringLiteral("S1")));
    }

    void signingOutOfTheChangeForgetsTheSession()
    {
        Login login;
        login.backend.reply("POST", "/api/auth/login", 200, sessionReply(QStringLiteral("online"), true));
        login.backend.reply("POST", "/api/auth/logout", 200, obj(R"({"ok":true})"));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("changeStep"));
        login.button(QStringLiteral("changeSignOut"))->click();
        // Step, token and fields are checked without waiting: signing out must not depend on the
        // backend's answer, or it would hang when there is no connection.
        QCOMPARE(login.step(), QStringLiteral("passwordStep"));
        QVERIFY(!login.api->accessToken());
        // Signing out clears the password and keeps the address, while "Back" from the code step
        // keeps both.
        QCOMPARE(login.line(QStringLiteral("password"))->text(), QString());
        QCOMPARE(login.line(QStringLiteral("email"))->text(), QStringLiteral("grace@kfc.ug"));
        QCOMPARE(login.find<QLabel>(QStringLiteral("notice"))->text(), QStringLiteral("You have signed out."));
        // The token went to the backend to be ended, before this computer forgot it.
        QTRY_COMPARE(requestsTo(login.backend, "/api/auth/logout").size(), 1);
        QCOMPARE(requestsTo(login.backend, "/api/auth/logout")[0].header("authorization"),
                 QStringLiteral("Bearer ") + accessToken);
        QCOMPARE(login.signedInCount, 0);
    }

    // ---- clinic choice ------------------------------------------------------------------------

    void clinicChoiceThroughTheAgent()
    {
        QTemporaryDir records;
        const QString record = records.filePath(QStringLiteral("agent-lines"));
        // The environment has to be set before the launch, because a process receives its
        // environment when it starts. ScopedEnv and the client are local, so the next test begins
        // with its own values.
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        ScopedEnv recording("FAKE_AGENT_RECORD", record.toUtf8());
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        QVERIFY(runCall(agent.launch()).ok());

        Login login(&agent);
        // The user's own site S2 is the second in the list, so a screen that simply checks the
        // first entry would fail.
        login.backend.reply("POST", "/api/auth/login", 200,
                            sessionReply(QStringLiteral("offline"), false, twoSites, QStringLiteral("S2")));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("clinicStep"));
        QCOMPARE(login.find<QLabel>(QStringLiteral("signedInNote"), login.stepWidget())->text(),
                 QStringLiteral("Signed in offline with the password saved on this computer."));
        // The agent remembers nothing here (it only echoes): the session's own site is chosen.
        QTRY_COMPARE(agentCommands(record), QStringList{QStringLiteral("clinicStatus ")});
        // Gives the agent's reply time to arrive and be handled; only then does the checked site
        // show that the reply left the choice alone.
        QTest::qWait(50);
        QCOMPARE(login.checkedSite(), QStringLiteral("S2"));
        QCOMPARE(login.signedInCount, 0);

        // A click anywhere on the row chooses it.
        QTest::mouseClick(login.site(QStringLiteral("S1"))->parentWidget(), Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(login.checkedSite(), QStringLiteral("S1"));
        login.button(QStringLiteral("continue"))->click();
        QTRY_COMPARE(login.signedInCount, 1);
        QCOMPARE(login.session->siteId, std::optional<QString>(QStringLiteral("S1")));
        QCOMPARE(login.session->accessToken, accessToken);
        QCOMPARE(*login.api->accessToken(), accessToken);
        // The complete list in order: moving the choice to S1 sent nothing, and the switch went
        // out only with "Continue".
        QCOMPARE(agentCommands(record), (QStringList{QStringLiteral("clinicStatus "), QStringLiteral("selectClinic S1")}));
        // The agent is a real process, so the test waits for it to be disposed of and fails if
        // that does not finish in time.
        QVERIFY(runCall(agent.dispose(), 10000).finished);
    }

    // A clinic's name is shown as the characters it holds, markup included.
    void clinicNamesShowAsTheirCharacters()
    {
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        QVERIFY(runCall(agent.launch()).ok());

        Login login(&agent);
        // The markup sits in the name of the first site. The line break inside the raw string is
        // plain white space between two array elements, which JSON allows.
        login.backend.reply("POST", "/api/auth/login", 200,
                            sessionReply(QStringLiteral("offline"), false,
                                         R"([{"id":"S1","name":"<b><font color='red'>Main</font></b>","code":"MAIN"},
                                             {"id":"S2","name":"Town Clinic","code":"CLN1"}])"));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("clinicStep"));
        const auto names = login.stepWidget()->findChildren<QLabel *>(QStringLiteral("siteName"));
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.first()->text(), QStringLiteral("<b><font color='red'>Main</font></b>"));
        // text() returns the stored string in any format, so the comparison above would pass even
        // if the label drew bold red text. The default format of a QLabel detects markup by
        // itself; only PlainText rules that out.
        for (QLabel *name : names)
            QCOMPARE(name->textFormat(), Qt::PlainText);
        QVERIFY(runCall(agent.dispose(), 10000).finished);
    }

    void rememberedClinicAndAgentRefusal()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("agent-lines"));
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        ScopedEnv recording("FAKE_AGENT_RECORD", record.toUtf8());
        // Both variables hold a JSON object keyed by command: clinicStatus answers with the site
        // S2, and selectClinic fails with the given text.
        ScopedEnv remembers("FAKE_AGENT_REPLIES", "{\"clinicStatus\":{\"siteId\":\"S2\"}}");
        ScopedEnv refuses("FAKE_AGENT_FAILS", "{\"selectClinic\":\"This clinic is not one of the organisation's sites.\"}");
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        QVERIFY(runCall(agent.launch()).ok());

        // Three sites keep the roles apart: S1 is the session's own, S2 the remembered one and S3
        // the one the agent refuses.
        const char *threeSites = R"([{"id":"S1","name":"Main Hospital","code":"MAIN"},
            {"id":"S2","name":"Town Clinic","code":"CLN1"},{"id":"S3","name":"Old Ward","code":"OLD"}])";
        Login login(&agent);
        login.backend.reply("POST", "/api/auth/login", 200,
                            sessionReply(QStringLiteral("online"), false, threeSites, QStringLiteral("S1")));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("clinicStep"));
        // The remembered clinic replaces the session's site as the choice, and says so.
        QTRY_COMPARE(login.checkedSite(), QStringLiteral("S2"));
        QVERIFY(login.site(QStringLiteral("S2"))->parentWidget()->findChild<QLabel *>(QStringLiteral("siteRemembered"))->isVisible());

        // The agent's refusal is shown and the user may choose again.
        login.site(QStringLiteral("S3"))->click();
        login.button(QStringLiteral("continue"))->click();
        QTRY_COMPARE(login.message(QStringLiteral("clinicMessage")),
                     QStringLiteral("This clinic is not one of the organisation's sites."));
        QCOMPARE(login.signedInCount, 0);
        QVERIFY(login.button(QStringLiteral("continue"))->isEnabled());

        // The remembered clinic needs no switch: the backend already works for it.
        login.site(QStringLiteral("S2"))->click();
        login.button(QStringLiteral("continue"))->click();
        // No waiting here: with no command to send to the agent, the sign-in must be complete when
        // the click returns.
        QCOMPARE(login.signedInCount, 1);
        QCOMPARE(login.session->siteId, std::optional<QString>(QStringLiteral("S2")));
        // One selectClinic only, the refused one for S3, which proves that continuing with S2 sent
        // no command.
        QCOMPARE(agentCommands(record), (QStringList{QStringLiteral("clinicStatus "), QStringLiteral("selectClinic S3")}));
        QVERIFY(runCall(agent.dispose(), 10000).finished);
    }

    // The clinic choice left unfinished by the agent: past the command's limit the step frees
    // itself with a message, nothing is opened against a records service that stopped, and
    // "Sign out" works.
    void clinicChoiceLeftUnfinished_data()
    {
        QTest::addColumn<QByteArray>("mode");
        // Names the command the agent receives but does not answer. It is empty in the second row,
        // where the answer comes and the readiness that should follow it does not.
        QTest::addColumn<QByteArray>("silent");
        QTest::addColumn<QString>("message");
        // It takes the command and hangs restarting the records service.
        QTest::newRow("never answers") << QByteArray("ready") << QByteArray("selectClinic")
                                       << QStringLiteral("The Veltora Darire service did not answer within 1 second. "
                                                         "Try again; if it keeps happening, restart the program.");
        // It answers, but the restarted records service never announces itself.
        QTest::newRow("restarted service never ready")
            << QByteArray("ready,no-clinic-ready") << QByteArray()
            << QStringLiteral("The Veltora Darire service did not become ready within 1 second. Try again; if it "
                              "keeps happening, restart the program.");
    }

    void clinicChoiceLeftUnfinished()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, silent);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("agent-lines"));
        ScopedEnv agentMode("FAKE_AGENT_MODE", mode);
        ScopedEnv recording("FAKE_AGENT_RECORD", record.toUtf8());
        ScopedEnv unanswered("FAKE_AGENT_SILENT", silent);
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        // Shortens the limit for this one command so that the test runs into it quickly. It has to
        // be set before "Continue" sends the command.
        agent.setCommandLimit(QStringLiteral("selectClinic"), std::chrono::milliseconds(400));
        QVERIFY(runCall(agent.launch()).ok());

        Login login(&agent);
        login.backend.reply("POST", "/api/auth/login", 200,
                            sessionReply(QStringLiteral("online"), false, twoSites, QStringLiteral("S2")));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("clinicStep"));
        login.site(QStringLiteral("S1"))->click();
        login.button(QStringLiteral("continue"))->click();
        // Waits until the agent has recorded the command, so the checks on the buttons are made
        // while the switch is under way.
        QTRY_COMPARE(agentCommands(record), (QStringList{QStringLiteral("clinicStatus "), QStringLiteral("selectClinic S1")}));
        // Both ways out of the step are closed during the switch, so the user can neither send a
        // second command nor sign out halfway through.
        QVERIFY(!login.button(QStringLiteral("continue"))->isEnabled());
        QVERIFY(!login.button(QStringLiteral("clinicSignOut"))->isEnabled());

        QTRY_COMPARE(login.message(QStringLiteral("clinicMessage")), message);
        QCOMPARE(login.signedInCount, 0);
        QVERIFY(login.button(QStringLiteral("continue"))->isEnabled());
        // Running into the limit gives up the command, not the agent: the process keeps running,
        // and "Continue" is open for another try.
        QVERIFY(agent.isRunning());

        login.button(QStringLiteral("clinicSignOut"))->click();
        QCOMPARE(login.step(), QStringLiteral("passwordStep"));
        QVERIFY(!login.api->accessToken());
        QVERIFY(runCall(agent.dispose(), 10000).finished);
    }

    void clinicChoiceAfterTheChangeWithoutAgent()
    {
        Login login(nullptr);
        // Both conditions hold at once, a password to change and a choice of two sites. The change
        // has to come first, and the clinic step follows it without a second sign-in.
        login.backend.reply("POST", "/api/auth/login", 200,
                            sessionReply(QStringLiteral("online"), true, twoSites, QStringLiteral("S1")));
        login.backend.reply("POST", "/api/auth/change-password", 200, obj(R"({"ok":true})"));
        login.signIn();
        QTRY_COMPARE(login.step(), QStringLiteral("changeStep"));
        login.line(QStringLiteral("newPassword"))->setText(QStringLiteral("my-own-password"));
        login.line(QStringLiteral("confirmPassword"))->setText(QStringLiteral("my-own-password"));
        login.button(QStringLiteral("changePassword"))->click();
        QTRY_COMPARE(login.step(), QStringLiteral("clinicStep"));
        // The note joins the message of the login reply with a sentence about the change, so the
        // reply's text has to be kept across the change step.
        QCOMPARE(login.find<QLabel>(QStringLiteral("signedInNote"), login.stepWidget())->text(),
                 QStringLiteral("Signed in online. Your new password is saved."));
        // With no agent to ask for a remembered clinic, the user's own site is checked from the
        // start.
        QCOMPARE(login.checkedSite(), QStringLiteral("S1"));
        login.site(QStringLiteral("S2"))->click();
        // The second round shows that the failure leaves the step usable: the button can be
        // pressed again and gives the same message. The text is compared without waiting, as there
        // is no process to wait for.
        for (int attemptNo = 0; attemptNo < 2; ++attemptNo) {
            login.button(QStringLiteral("continue"))->click();
            QCOMPARE(login.message(QStringLiteral("clinicMessage")),
                     QStringLiteral("The Veltora Darire service is not running."));
            QVERIFY(login.button(QStringLiteral("continue"))->isEnabled());
        }
        QCOMPARE(login.signedInCount, 0);
        QCOMPARE(login.step(), QStringLiteral("clinicStep"));
    }

    // ---- pictures for the documentation ------------------------------------------------------

    void screenshots()
    {
        // The pictures are written only on request. Without the variable the test is reported as
        // skipped and creates no folder.
        const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set VELTORA_SCREENSHOT_DIR to a folder to write the sign-in screenshots");
        QDir().mkpath(dir);
        // QVERIFY returns from the function it stands in, here the lambda. A picture that cannot
        // be saved marks the test as failed, and the blocks after it still run.
        auto save = [&](QWidget *widget, const char *name) {
            // Lets pending layout and paint work finish before the widget is drawn into a picture.
            QTest::qWait(100);
            QVERIFY(widget->grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
        };
        {
            Welcome welcome;
            welcome.fill(QStringLiteral("Kampala Family Clinic"), QStringLiteral("Grace Nakato"),
                         QStringLiteral("grace@kfc.ug"), QStringLiteral("kampala-2024"), QString());
            // Taken with the confirmation still empty and nothing submitted, so no message is in
            // the picture.
            save(welcome.screen.get(), "signin-welcome.png");
        }
        {
            Login login(nullptr, configuredStatus(), QStringLiteral("grace@kfc.ug"),
                        QStringLiteral("Your session has ended. Sign in again."));
            // The organisation's name arrives with the status reply; without this wait the picture
            // could show the form before it.
            QTRY_VERIFY(login.find<QLabel>(QStringLiteral("subtitle"), login.stepWidget())->text().contains(QLatin1String("Kampala")));
            save(login.screen.get(), "signin-login.png");
        }
        {
            // Configured but offline, so the picture holds the offline note together with the
            // refusal that a first sign-in gets without a connection.
            Login login(nullptr, configuredStatus(true, false));
            QTRY_VERIFY(login.find(QStringLiteral("offlineNote"))->isVisible());
            login.backend.reply("POST", "/api/auth/login", 503,
                                failure("NEEDS_INTERNET", "The first sign-in on this computer needs the online service."));
            login.signIn(QStringLiteral("peter@kfc.ug"), QStringLiteral("first-time-here"));
            QTRY_VERIFY(!login.message(QStringLiteral("loginMessage")).isEmpty());
            save(login.screen.get(), "signin-login-offline.png");
        }
        {
            Login login;
            login.backend.reply("POST", "/api/auth/login", 200, mfaReply());
            login.signIn();
            QTRY_COMPARE(login.step(), QStringLiteral("codeStep"));
            // Four of six digits, so the picture shows the step partly filled in with "verify"
            // still disabled.
            login.find<QLineEdit>(QStringLiteral("code"))->setText(QStringLiteral("4821"));
            save(login.screen.get(), "signin-mfa.png");
        }
        {
            Login login;
            login.backend.reply("POST", "/api/auth/login", 200, sessionReply(QStringLiteral("online"), true));
            login.signIn();
            QTRY_COMPARE(login.step(), QStringLiteral("changeStep"));
            login.line(QStringLiteral("newPassword"))->setText(QStringLiteral("my-own-password"));
            save(login.screen.get(), "signin-change-password.png");
        }
        {
            const char *sites = R"([{"id":"S1","name":"Main Hospital","code":"MAIN"},
                {"id":"S2","name":"Town Clinic","code":"CLN1"},{"id":"S3","name":"Mukono Outreach Clinic","code":"MUK"}])";
            Login login;
            // No agent is needed for this picture: the list comes from the reply, and S2 is
            // checked as the user's own site.
            login.backend.reply("POST", "/api/auth/login", 200,
                                sessionReply(QStringLiteral("offline"), false, sites, QStringLiteral("S2")));
            login.signIn();
            QTRY_COMPARE(login.step(), QStringLiteral("clinicStep"));
            save(login.screen.get(), "signin-clinic.png");
        }
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
// The class is declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(TestSignIn)
#include "tst_sign_in.moc"
