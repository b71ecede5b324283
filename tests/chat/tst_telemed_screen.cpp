// The telemedicine screen: the patient cell, the payment gate by status and role, join links, the
// end re-read failing back to "Create Session", "Finalize" saving unsaved edits first, and the
// previous appointment's late reply dropped.
#include "core/api/desktop_api.h"
#include "kit/web_kit.h"
#include "screens/chat/telemed_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

namespace {

// The one-argument parse throws on malformed text, so a slip in a fixture shows up at once and not
// as an odd reply from the backend.
json::value j(const char *text) { return json::parse(text); }

const char *kSites = R"([{"id": "S1", "name": "Main"}])";

// The appointments made here differ in nothing but the id, so two of them, as in the late-reply
// test, can be told apart by the id in the request path alone.
json::object appointment(const char *id)
{
    json::object a = j(R"({"appointmentType": "VIDEO", "scheduledFor": "2026-03-02T09:30:00Z", "status": "PENDING", "paymentStatus": "REQUIRED"})").as_object();
    a["id"] = id;
    return a;
}

// Holds the answers that do not depend on the chosen appointment. The tests hand their own object
// to `_select` instead of clicking a row, and add the session, note and payment answers for its id
// themselves.
void script(FakeBackend &backend)
{
    backend.reply("GET", "/api/sites", 200, j(kSites));
    backend.replyRecorded("GET", "/api/telemed/appointments", QStringLiteral("telemed-appointments"));
}

} // namespace

// The tests script a FakeBackend, build the API from it, show the screen and spawn `_select` as a
// running task. Replies arrive through the event loop, so results are polled with the QTRY macros
// before plain checks follow. The backend is declared before the API and the API before the
// screen; they are destroyed in reverse, so the screen goes while what it uses still exists. The
// link opener and the toast recorder are shared by the whole process.
class TelemedScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startRecordingKitToasts(); }
    // Runs after each data row, also after one that failed and returned early. The opener set by
    // the join test refers to a list on that test's stack, so it must not stay installed.
    void cleanup() { WebKit::setOpenerForTests({}); }

    void thePatientCellIsTheNameElseTheIdPaddedOrCutToEight()
    {
        QCOMPARE(TelemedScreen::patientCell(j(R"({"patientName": "Ruth Akello", "patientId": "P1"})").as_object()), QStringLiteral("Ruth Akello"));
        // A null name counts as no name. The ten-letter id then loses its last two letters.
        QCOMPARE(TelemedScreen::patientCell(j(R"({"patientName": null, "patientId": "ABCDEFGHIJ"})").as_object()), QStringLiteral("ABCDEFGH"));
        // An id sent as a number is turned into text first: "42" and six blanks make eight.
        QCOMPARE(TelemedScreen::patientCell(j(R"({"patientId": 42})").as_object()), QStringLiteral("42      "));
        QCOMPARE(TelemedScreen::patientCell(j(R"({})").as_object()), QStringLiteral("        "));
    }

    // Three payment answers times three roles give nine rows. A payment that was read and is not
    // settled closes the gate for everyone, and only ORG_ADMIN gets the override; SITE_ADMIN is
    // expected to fare like DOCTOR. A failed read leaves the gate open, so no override is offered
    // there.
    void thePaymentGateByStatusAndRole_data()
    {
        QTest::addColumn<QString>("payment"); // the payment reply; empty: the read fails
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("create");     // "Create Session" offered and enabled
        QTest::addColumn<bool>("override");
        const QString required = QStringLiteral("recorded"); // the payment the seeded stand-in answers for an unpaid one
        const char *other = R"({"status": "PENDING_REVIEW", "requiredAmount": 30000, "currency": "UGX"})";
        for (const char *role : {"ORG_ADMIN", "SITE_ADMIN", "DOCTOR"}) {
            // Wrapped in QByteArray to compare the characters; two plain `const char *` would
            // compare addresses.
            const bool admin = QByteArray(role) == "ORG_ADMIN";
            QTest::addRow("required, %s", role) << required << role << false << admin;
            QTest::addRow("other status, %s", role) << other << role << false << admin;
            QTest::addRow("read failed, %s", role) << QString() << role << true << false;
        }
    }

    void thePaymentGateByStatusAndRole()
    {
        QFETCH(QString, payment);
        QFETCH(QString, role);
        QFETCH(bool, create);
        QFETCH(bool, override);
        // The seeded unpaid appointment, its session and note not yet there.
        const json::object unpaid = recorded::first(QStringLiteral("telemed-appointments"), [](const J &a) { return a["paymentStatus"].str() == QStringLiteral("REQUIRED"); });
        const QString id = J(unpaid)["id"].str();
        // With an empty id the paths scripted below would belong to no appointment, and the waits
        // further down would only time out.
        QVERIFY(!id.isEmpty());
        FakeBackend backend;
        script(backend);
        backend.reply("GET", "/api/telemed/sessions/" + id, 404, j(R"({"message": "none"})"));
        backend.reply("GET", "/api/telemed/encounter-summary/" + id, 404, j(R"({"message": "none"})"));
        if (payment.isEmpty())
            backend.reply("GET", "/api/telemed/appointment-payment/" + id, 500, j(R"({"message": "down"})"));
        else if (payment == QLatin1String("recorded"))
            backend.replyRecorded("GET", "/api/telemed/appointment-payment/" + id, QStringLiteral("telemed-payment-required"));
        else
            backend.reply("GET", "/api/telemed/appointment-payment/" + id, 200, json::parse(payment.toStdString()));
        auto api = backend.makeApi();
        TelemedScreen screen(api.get(), role);
        screen.resize(1200, 800);
        screen.show();
        spawn(&screen, screen._select(unpaid));
        // The payment read applied (or, when it fails, given time to be).
        if (payment.isEmpty()) {
            // A failed read leaves `payment()` as empty as it was before, so there is no value to
            // wait for. The test waits for the request and then gives the reply time to arrive.
            QTRY_VERIFY(backend.requestsTo("GET", "/api/telemed/appointment-payment/" + id).size() == 1);
            QTest::qWait(200);
        } else {
            QTRY_VERIFY(screen.payment().has_value());
        }
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Session Controls")));
        QPushButton *open = buttonWithText(&screen, QStringLiteral("Create Session"));
        QPushButton *gated = buttonWithText(&screen, QStringLiteral("Create Session (Payment Required)"));
        // The open button may be missing or merely disabled when creation is barred. The gated one
        // is stricter: for "required, DOCTOR" it must exist and be disabled, while for "read
        // failed, DOCTOR" it must not exist at all.
        QCOMPARE(open != nullptr && open->isEnabled(), create);
        QCOMPARE(gated != nullptr, !create);
        if (gated)
            QVERIFY(!gated->isEnabled());
        QCOMPARE(buttonWithText(&screen, QStringLiteral("Admin Override — Start Without Payment")) != nullptr, override);
        QCOMPARE(showsText(&screen, QStringLiteral("Payment Status")), !payment.isEmpty());
    }

    void joinLinksOpenOnlyAbsoluteWebAddresses_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("toast");
        QTest::newRow("https") << "https://meet.example.test/r/1" << true << "Opening the call in your browser";
        QTest::newRow("http") << "http://meet.example.test/r/1" << true << "Opening the call in your browser";
        // Begins with "http" yet has another scheme, so a bare prefix test would wrongly open it.
        // The link is shown to the user as text instead.
        QTest::newRow("httpx") << "httpx:rm -rf" << false << "Open this link in your browser: httpx:rm -rf";
        QTest::newRow("empty") << "" << false << "Simulated session is active";
    }

    void joinLinksOpenOnlyAbsoluteWebAddresses()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QFETCH(QString, toast);
        QList<QUrl> urls;
        // Takes the place of the real browser and reports success, so each opened address lands in
        // `urls`.
        WebKit::setOpenerForTests([&urls](const QUrl &url) {
            urls << url;
            return true;
        });
        FakeBackend backend;
        script(backend);
        backend.reply("GET", "/api/telemed/sessions/A1", 200, j(R"({"id": "T1", "status": "WAITING", "provider": "Simulated"})"));
        backend.reply("GET", "/api/telemed/encounter-summary/A1", 404, j(R"({"message": "none"})"));
        backend.reply("GET", "/api/telemed/appointment-payment/A1", 404, j(R"({"message": "none"})"));
        json::object joined = j(R"({"session": {"id": "T1", "status": "LIVE", "provider": "Simulated"}})").as_object();
        // The "empty" row sends `joinUrl` as an empty string; the key is not left out.
        joined["joinUrl"] = link.toStdString();
        backend.reply("GET", "/api/telemed/sessions/A1/join", 200, joined);
        auto api = backend.makeApi();
        TelemedScreen screen(api.get(), QStringLiteral("DOCTOR"));
        screen.resize(1200, 800);
        screen.show();
        spawn(&screen, screen._select(appointment("A1")));
        QTRY_VERIFY(buttonWithText(&screen, QStringLiteral("Join Call")));
        clickAsUser(buttonWithText(&screen, QStringLiteral("Join Call")));
        // Gives an empty text while no session is held, so that the comparison below can poll it
        // from the start.
        const auto sessionStatus = [&screen] {
            const std::optional<json::object> session = screen.session();
            return session ? J(*session)["status"].str() : QString();
        };
        // The session read says WAITING, so LIVE can only come from the join reply. Counting the
        // opened addresses any earlier could miss one.
        QTRY_COMPARE(sessionStatus(), QStringLiteral("LIVE"));
        QCOMPARE(urls.size(), opened ? 1 : 0);
        const auto toasted = [&toast] {
            for (const auto &shown : kit_screen_detail::toastRecorder()->shown)
                if (shown.text == toast)
                    return true;
            return false;
        };
        QTRY_VERIFY(toasted());
    }

    void endReReadsBySessionThenAppointmentAndFinalizeSavesEditsFirst()
    {
        FakeBackend backend;
        script(backend);
        // The first read yields the live session and the read after the end fails. The screen must
        // then drop the session instead of keeping the old LIVE one.
        backend.reply("GET", "/api/telemed/sessions/A1", 200, j(R"({"id": "T1", "status": "LIVE", "provider": "Simulated"})"))
            .then(500, j(R"({"message": "down"})"));
        backend.reply("GET", "/api/telemed/encounter-summary/A1", 200, j(R"({"id": "N1", "finalized": false, "plan": "Rest", "chiefComplaint": null})"));
        backend.reply("GET", "/api/telemed/appointment-payment/A1", 200, j(R"({"status": "PAID", "requiredAmount": 30000, "currency": "UGX"})"));
        backend.reply("POST", "/api/telemed/sessions/T1/end", 200, j(R"({"id": "T1", "status": "ENDED"})"));
        backend.reply("POST", "/api/telemed/encounter-summary", 200, j(R"({"id": "N1", "finalized": false, "plan": "Rest and fluids"})"));
        backend.reply("POST", "/api/telemed/encounter-summary/N1/finalize", 200, j(R"({"id": "N1", "finalized": true, "plan": "Rest and fluids"})"));
        auto api = backend.makeApi();
        TelemedScreen screen(api.get(), QStringLiteral("DOCTOR"));
        screen.resize(1200, 900);
        screen.show();
        spawn(&screen, screen._select(appointment("A1")));
        QTRY_VERIFY(buttonWithText(&screen, QStringLiteral("End Session")));
        clickAsUser(buttonWithText(&screen, QStringLiteral("End Session")));
        QTRY_VERIFY(buttonWithText(&screen, QStringLiteral("Create Session")));
        // Ending posts to the session's id, T1, but the state is read again by the appointment's
        // id, A1: once on selection and once after the end.
        QCOMPARE(backend.requestsTo("GET", "/api/telemed/sessions/A1").size(), 2);

        auto *plan = shown<TextField>(&screen, QStringLiteral("plan"));
        QCOMPARE(plan->text(), QStringLiteral("Rest"));
        typeAsUser(plan->textEdit(), QStringLiteral(" and fluids"));
        clickAsUser(buttonWithText(&screen, QStringLiteral("Finalize")));
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Encounter Finalized")));
        // The one save must carry the text as edited: "Rest" from the loaded note plus the typed "
        // and fluids". Finalizing alone would have lost the typed part, as its request follows
        // separately under the note's id, N1.
        const auto saved = backend.requestsTo("POST", "/api/telemed/encounter-summary");
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.at(0).jsonText().contains(QStringLiteral(R"("plan":"Rest and fluids")")));
        QCOMPARE(backend.requestsTo("POST", "/api/telemed/encounter-summary/N1/finalize").size(), 1);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/telemed/appointments").size(), 2); // reloaded
    }

    void thePreviousAppointmentsLateReplyIsDropped()
    {
        FakeBackend backend;
        script(backend);
        // The answers are handed out in the order of the requests: the first, slow one is meant
        // for A1 and the 404 for A2. A1 must therefore be selected first.
        backend.reply("GET", "/api/telemed/sessions/*", 200, j(R"({"id": "T-old", "status": "LIVE", "provider": "Simulated"})")).delay(500)
            .then(404, j(R"({"message": "none"})"));
        backend.reply("GET", "/api/telemed/encounter-summary/*", 404, j(R"({"message": "none"})"));
        backend.reply("GET", "/api/telemed/appointment-payment/*", 404, j(R"({"message": "none"})"));
        auto api = backend.makeApi();
        TelemedScreen screen(api.get(), QStringLiteral("DOCTOR"));
        screen.show();
        spawn(&screen, screen._select(appointment("A1")));
        spawn(&screen, screen._select(appointment("A2")));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/telemed/appointment-payment/A1").size(), 1);
        QTest::qWait(200);
        // Holding T-old here would mean that A1's answer had overwritten the state of A2, whose
        // own read found no session.
        QVERIFY(!screen.session());
        QVERIFY(buttonWithText(&screen, QStringLiteral("Create Session")));
    }
};

// Supplies the application object that widgets need. The moc include below must stay, since the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TelemedScreenTest)
#include "tst_telemed_screen.moc"
