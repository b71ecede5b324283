// The chat's and telemedicine's writes when the network or the backend fails as real ones do: what
// the backend received and under which request keys, what the user is told, what the screen then
// holds (a message still typed, a session or note as the backend has it), and the second press:
// the same request after an unclear answer, a new one after a refusal.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "screens/chat/message_list.h"
#include "screens/chat/staff_comms.h"
#include "screens/chat/telemed_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <tuple>

namespace {

json::value j(const char *text) { return json::parse(text); }

// The fault rows every write is driven through, named after the write: `name, fault`.
void addRowsFor(const char *write)
{
    // The last value says whether the backend kept the write, which decides what later reads
    // return. The 500 and the missing reply both leave nothing saved, but the first is a plain
    // refusal while the second leaves the client unsure, so they lead to different second presses.
    const QList<std::tuple<const char *, WriteFault, bool>> faults{
        {"500", WriteFault::ServerError, false},
        {"close after read, resend accepted", WriteFault::DropThenAnswer, true},
        {"cut body, saved", WriteFault::CutBody, true},
        {"no reply in time, not saved", WriteFault::NoReply, false},
        {"2xx not JSON, saved", WriteFault::NotJson, true},
    };
    // The row name joins both parts, for example "finalize, cut body, saved", and the values must
    // be streamed in the order in which addColumns declares them.
    for (const auto &[name, fault, saved] : faults)
        QTest::addRow("%s, %s", write, name) << QString::fromLatin1(write) << fault << saved;
}

// Must run before the first row is added, with names and types matching the QFETCH calls in the
// tests.
void addColumns()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<bool>("savedOnReload");
}

// ---- Telemedicine ----------------------------------------------------------------------------

const json::object kAppointment = j(R"({"id": "A1", "appointmentType": "VIDEO", "scheduledFor": "2026-03-02T09:30:00Z",
                                        "status": "CONFIRMED", "patientName": "Ruth Akello"})").as_object();

// One telemedicine write: its request, what the screen reads before it and what the read after an
// unclear answer finds, done or not, and what the user is told when it succeeds.
struct TelemedWrite
{
    QString role = QStringLiteral("DOCTOR");
    QString button;
    QString path;
    // Paid by default, so that the ordinary doctor's writes are on offer; the override case
    // replaces it with an unpaid one.
    json::value payment = j(R"({"status": "PAID", "requiredAmount": 30000, "currency": "UGX"})");
    json::value session;        // null: none (404)
    json::value sessionAfter;   // when done
    json::value summary;        // null: none (404)
    json::value summaryAfter;   // when done
    json::value answer;         // the write's reply
    QString success;
    // Names the thing written, for the message the user gets when the answer to the write was
    // unclear.
    QString what;
    // Polled until it gives the expected result, so it has to look at the screen without changing
    // it.
    std::function<bool(TelemedScreen &)> shownDone; // the screen shows the write done
};

// A null value, which scriptRead turns into a 404.
const json::value kNone;

// Builds the case from its name. Fields a branch leaves alone keep their defaults, so a null
// session or summary means that the backend has none. A name that matches no branch comes back
// without a button or path, so a new write needs a branch here as well as a name in
// telemedicine_data.
TelemedWrite telemedWrite(const QString &name)
{
    TelemedWrite w;
    const json::value waiting = j(R"({"id": "T1", "appointmentId": "A1", "status": "WAITING", "provider": "Simulated"})");
    const json::value live = j(R"({"id": "T1", "appointmentId": "A1", "status": "LIVE", "provider": "Simulated"})");
    const json::value ended = j(R"({"id": "T1", "appointmentId": "A1", "status": "ENDED", "provider": "Simulated", "endedAt": "2026-03-02T10:00:00Z"})");
    const json::value draft = j(R"({"id": "N1", "appointmentId": "A1", "finalized": false, "chiefComplaint": null, "plan": "Rest"})");
    const auto hasSession = [](TelemedScreen &s) { return s.session().has_value(); };
    if (name == QLatin1String("create session")) {
        w.button = QStringLiteral("Create Session");
        w.path = QStringLiteral("/api/telemed/sessions");
        w.sessionAfter = waiting;
        w.answer = waiting;
        w.success = QStringLiteral("Telemed session created");
        w.what = QStringLiteral("the session");
        w.shownDone = hasSession;
    } else if (name == QLatin1String("override")) {
        // As "Create Session", by an administrator for an unpaid appointment.
        w = telemedWrite(QStringLiteral("create session"));
        // Only the role, button, path, payment and success text differ. The reply, the session
        // found afterwards and the test for being done are kept from the copied case.
        w.role = QStringLiteral("ORG_ADMIN");
        w.button = QStringLiteral("Admin Override — Start Without Payment");
        w.path = QStringLiteral("/api/telemed/A1/override-start");
        w.payment = j(R"({"status": "REQUIRED", "requiredAmount": 30000, "currency": "UGX"})");
        w.success = QStringLiteral("Session created (admin override) – payment verification was bypassed");
    } else if (name == QLatin1String("end session")) {
        w.button = QStringLiteral("End Session");
        w.path = QStringLiteral("/api/telemed/sessions/T1/end");
        // The session has to be live from the start for its end to be offered; the write then
        // moves T1 from LIVE to ENDED.
        w.session = live;
        w.sessionAfter = ended;
        w.answer = ended;
        w.success = QStringLiteral("Session ended");
        w.what = QStringLiteral("the session's end");
        w.shownDone = [](TelemedScreen &s) { return shown<QLabel>(&s, QStringLiteral("telemedEnded")) != nullptr; };
    } else if (name == QLatin1String("save draft")) {
        w.button = QStringLiteral("Save Draft");
        w.path = QStringLiteral("/api/telemed/encounter-summary");
        w.summary = draft;
        // The plan is the draft's "Rest" plus the " and fluids" the test types, so changing either
        // text means changing this one too.
        w.summaryAfter = j(R"({"id": "N1", "appointmentId": "A1", "finalized": false, "chiefComplaint": null, "plan": "Rest and fluids"})");
        w.answer = w.summaryAfter;
        w.success = QStringLiteral("Encounter notes saved");
        w.what = QStringLiteral("the note");
        // Looks at the note the screen holds, not at the text field: the field shows the new words
        // as soon as they are typed, before anything is saved.
        w.shownDone = [](TelemedScreen &s) {
            const std::optional<json::object> summary = s.summary();
            return summary && J(*summary)["plan"].str() == QStringLiteral("Rest and fluids");
        };
    } else if (name == QLatin1String("finalize")) {
        w.button = QStringLiteral("Finalize");
        // N1 is the id of the draft, so the path is right only if the screen takes it from the
        // note it has read.
        w.path = QStringLiteral("/api/telemed/encounter-summary/N1/finalize");
        w.summary = draft;
        w.summaryAfter = j(R"({"id": "N1", "appointmentId": "A1", "finalized": true, "chiefComplaint": null, "plan": "Rest"})");
        w.answer = w.summaryAfter;
        w.success = QStringLiteral("Encounter finalized – the patient can now view the visit summary");
        w.what = QStringLiteral("the finalized note");
        w.shownDone = [](TelemedScreen &s) { return showsText(&s, QStringLiteral("Encounter Finalized")); };
    }
    return w;
}

// A read answered `before` first and `after` from then on (404 for a null one).
void scriptRead(FakeBackend &backend, const QString &path, const json::value &before, const json::value &after)
{
    const json::value none = j(R"({"message": "Not found"})");
    // The first read takes this reply and the later ones take the one added below. For a created
    // session that was saved, that is a 404 followed by a 200 with the waiting session; passing
    // the same value twice keeps the answer constant.
    FakeBackend::Script read = before.is_null() ? backend.reply("GET", path, 404, none) : backend.reply("GET", path, 200, before);
    if (after.is_null())
        read.then(404, none);
    else
        read.then(200, after);
}

// ---- Chat ------------------------------------------------------------------------------------

QString tokenWith(const QByteArray &payload)
{
    // Three parts joined by dots, as in a JSON Web Token. Only the middle one carries data, in the
    // URL form of Base64 without padding; the "h" and "s" are fillers.
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + QStringLiteral(".s");
}

// The signed-in user is U1, so m2 at row 1 is the user's own message and the one the delete case
// removes, while m1 belongs to someone else.
const char *kChannel = R"([{"id": "m1", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Hi", "created_at": "2026-03-05T09:07:00Z"},
                           {"id": "m2", "from_user_id": "U1", "from_user_name": "Paul", "from_user_role": "DOCTOR", "content": "Hello", "created_at": "2026-03-05T09:08:00Z"}])";
// The content equals what the send case types, and the id m3 is how the test recognises the sent
// message in the conversation.
const char *kMine = R"({"id": "m3", "from_user_id": "U1", "from_user_name": "Paul", "from_user_role": "DOCTOR", "content": "Theatre list is ready", "created_at": "2026-03-05T09:09:00Z"})";
const char *kHistory = R"([{"id": "c1", "caller_id": "U1", "callee_id": "U2", "caller_name": "Paul", "callee_name": "Grace", "status": "ended", "created_at": "2026-03-05T08:00:00Z"}])";

// Presses the card's first button where a person would.
void pressCardButton(CardList *list, int row)
{
    QVERIFY(list);
    const QModelIndex index = list->model()->index(row, 0);
    // Scroll first and ask for the rectangles afterwards: they are used as positions in the
    // viewport, and scrolling would move the card away from positions read earlier.
    list->scrollTo(index);
    const QList<QRect> rects = list->buttonRects(index);
    QVERIFY(!rects.isEmpty());
    user_input_detail::pressAndRelease(list->viewport(), rects.first().center());
    user_input_detail::settleBetweenKeys();
}

bool holds(const Records &records, const char *id)
{
    return std::any_of(records.begin(), records.end(), [id](const json::object &r) { return J(r)["id"].str() == QLatin1String(id); });
}

} // namespace

class ChatWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startRecordingKitToasts(); }

    // Five writes with five faults each give 25 rows.
    void telemedicine_data()
    {
        addColumns();
        for (const char *write : {"create session", "override", "end session", "save draft", "finalize"})
            addRowsFor(write);
    }

    void telemedicine()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const TelemedWrite w = telemedWrite(write);
        WriteFaultFixture<TelemedScreen> f;
        f.backend.reply("GET", "/api/sites", 200, j(R"([{"id": "S1", "name": "Main"}])"));
        f.backend.reply("GET", "/api/telemed/appointments", 200, json::array{kAppointment});
        f.backend.reply("GET", "/api/telemed/appointment-payment/A1", 200, w.payment);
        // Read first when the appointment opens, then by the check after an unclear answer (or,
        // for the end, by the screen after it): as the write left it.
        const bool changes = fault != WriteFault::ServerError && savedOnReload;
        // The second value matters only if the write was kept and touches the session. Ending a
        // session with a cut reply reads LIVE, then ENDED; the same write after a 500 reads LIVE
        // both times; saving a draft never changes the session, so it stays a 404.
        scriptRead(f.backend, QStringLiteral("/api/telemed/sessions/A1"), w.session,
                   changes && !w.sessionAfter.is_null() ? w.sessionAfter : w.session);
        // The same rule for the note: a draft that was saved reads "Rest" first and "Rest and
        // fluids" afterwards.
        scriptRead(f.backend, QStringLiteral("/api/telemed/encounter-summary/A1"), w.summary,
                   changes && !w.summaryAfter.is_null() ? w.summaryAfter : w.summary);
        f.open(1200, w.role);
        // The selection is started here and not waited for, so the test watches for its results:
        // the payment is known, the button is enabled and the payment was read once.
        spawn(f.screen.get(), f.screen->_select(kAppointment));
        QPushButton *button = nullptr;
        // The opening's reads applied first: their redraw replaces the buttons under a press.
        QTRY_VERIFY(f.screen->payment().has_value() && (button = buttonWithText(f.screen.get(), w.button)) && button->isEnabled()
                    && f.backend.requestsTo("GET", "/api/telemed/appointment-payment/A1").size() == 1);
        // Leaves time for a last redraw before typing, so that the words don't go into a field
        // about to be replaced.
        QTest::qWait(50);
        if (write == QLatin1String("save draft"))
            typeAsUser(shown<TextField>(f.screen.get(), QStringLiteral("plan"))->textEdit(), QStringLiteral(" and fluids"));

        // The fault is set up only now, when the opening is over, so that it meets the press and
        // nothing before it.
        scriptWriteFault(f.backend, "POST", w.path, fault, w.answer);
        // The button is looked up again because a redraw may have replaced it since the last
        // search, leaving the old pointer dangling.
        QTRY_VERIFY((button = buttonWithText(f.screen.get(), w.button)) && button->isEnabled());
        clickAsUser(button);
        // Eight seconds instead of Qt Test's usual five, since a row without a reply has to run
        // into the request's time limit before the user is told anything.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        checkSentOnce(f.backend, "POST", w.path, fault);
        // Splits the rows: where the first press is enough the test ends after the check below,
        // and the others go on to a second press.
        const bool done = doneAtFirst(fault, savedOnReload);
        QTRY_COMPARE(w.shownDone(*f.screen), done);
        if (done)
            return;
        // Not done: the screen is as it was, typed words kept, and a second press is offered.
        if (write == QLatin1String("save draft"))
            QCOMPARE(shown<TextField>(f.screen.get(), QStringLiteral("plan"))->text(), QStringLiteral("Rest and fluids"));
        QTRY_VERIFY((button = buttonWithText(f.screen.get(), w.button)) && button->isEnabled());
        // Both values are the same, so whatever reads come after the second press find the
        // finished session. Writes that don't touch the session keep the one they began with.
        scriptRead(f.backend, QStringLiteral("/api/telemed/sessions/A1"), w.sessionAfter.is_null() ? w.session : w.sessionAfter,
                   w.sessionAfter.is_null() ? w.session : w.sessionAfter);
        // The helper does the pressing itself, which is why there is no click here; the button
        // pointer it gets was refreshed just above.
        checkPressedAgain(f.backend, "POST", w.path, button, fault, w.answer);
        QTRY_VERIFY(w.shownDone(*f.screen));
    }

    void telemedicineDoublePressSendsOnce()
    {
        WriteFaultFixture<TelemedScreen> f;
        const TelemedWrite w = telemedWrite(QStringLiteral("create session"));
        f.backend.reply("GET", "/api/sites", 200, j(R"([{"id": "S1", "name": "Main"}])"));
        f.backend.reply("GET", "/api/telemed/appointments", 200, json::array{kAppointment});
        f.backend.reply("GET", "/api/telemed/appointment-payment/A1", 200, w.payment);
        // The reads stay at 404 throughout, so no read can bring in a session that would hide the
        // effect of the two presses.
        scriptRead(f.backend, QStringLiteral("/api/telemed/sessions/A1"), kNone, kNone);
        scriptRead(f.backend, QStringLiteral("/api/telemed/encounter-summary/A1"), kNone, kNone);
        f.open(1200, w.role);
        spawn(f.screen.get(), f.screen->_select(kAppointment));
        QPushButton *button = nullptr;
        QTRY_VERIFY(f.screen->payment().has_value() && (button = buttonWithText(f.screen.get(), w.button)) && button->isEnabled());
        // The toast is passed as a function because it has to be read after the presses, not while
        // the arguments are put together.
        checkDoublePressSendsOnce(f.backend, "POST", w.path, button, w.answer, [&f] { return lastToast(f.screen.get()); }, w.success);
    }

    // Sending a message, deleting one's own message and deleting a call from one's history.
    void chat_data()
    {
        addColumns();
        for (const char *write : {"send", "delete message", "delete call"})
            addRowsFor(write);
    }

    void chat()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        // When neither flag is set, the write is the deletion of a message.
        const bool send = write == QLatin1String("send"), call = write == QLatin1String("delete call");
        FakeBackend backend;
        const json::value channel = j(kChannel);
        // Copies of the channel as the backend would hold it after a write: m1, m2 and m3 once the
        // message is sent, m1 alone once the user's own is deleted.
        json::array grown = channel.as_array();
        grown.push_back(j(kMine));
        json::array shrunk = channel.as_array();
        shrunk.pop_back(); // m2, my own, gone
        backend.reply("GET", "/api/site-chat/messages", 200, channel);
        backend.reply("GET", "/api/site-chat/calls/history", 200, j(kHistory));
        backend.reply("GET", "/api/site-chat/staff", 200, j("[]"));
        std::unique_ptr<DesktopApi> api = shortLimitApi(backend);
        // U1 matches the sender of m2, which makes that message the user's own.
        api->setAccessToken(tokenWith(R"({"userId":"U1","siteId":"S1"})"));
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        // Both messages must be in before the test goes on: the delete case presses row 1, and an
        // empty conversation would already look as if m2 had been deleted.
        QTRY_COMPARE(int(panel.conversation().size()), 2);

        // These start values suit the two deletions; the send branch replaces all but the empty
        // function objects, which it fills in.
        QString method = QStringLiteral("DELETE"), path, success, refused = QStringLiteral("Could not delete: "), what = QStringLiteral("the deletion");
        json::value answer = j("{}");
        // Set for sending alone, and pressWrite calls it in that case alone; calling it for a
        // deletion would throw, as an empty std::function does.
        std::function<QWidget *()> press;
        std::function<bool()> shownDone;
        auto *input = shown<QLineEdit>(&panel, QStringLiteral("chatInput"));
        if (send) {
            method = QStringLiteral("POST");
            path = QStringLiteral("/api/site-chat/messages");
            refused = QStringLiteral("Message not sent: ");
            what = QStringLiteral("the message");
            answer = j(kMine);
            typeAsUser(input, QStringLiteral("Theatre list is ready"));
            press = [&panel] { return shown<QPushButton>(&panel, QStringLiteral("chatSend")); };
            // Sending counts as done only when both hold: m3 is in the conversation and the input
            // is empty. A message listed while its text is still in the box could be sent twice.
            shownDone = [&panel, input] { return holds(panel.conversation(), "m3") && input->text().isEmpty(); };
        } else if (call) {
            path = QStringLiteral("/api/site-chat/calls/c1");
            // The history is two presses away: the calls tab first, then the history button on it.
            clickAsUser(shown<QPushButton>(&panel, QStringLiteral("chatTabCalls")));
            clickAsUser(shown<QPushButton>(&panel, QStringLiteral("chatHistory")));
            // The call must be listed before the press, since an empty history is what this case
            // takes as the sign of a finished deletion.
            QTRY_COMPARE(int(panel.history().size()), 1);
            QTest::qWait(100); // the history's reads settled
            shownDone = [&panel] { return panel.history().empty(); };
        } else {
            path = QStringLiteral("/api/site-chat/messages/m2");
            shownDone = [&panel] { return !holds(panel.conversation(), "m2"); };
        }
        // The press: the send button, or the delete button on the message or the history card.
        const auto pressWrite = [&] {
            // Looks its target up anew at each call, so the second press doesn't use a widget or
            // card position from before a redraw.
            if (send)
                clickAsUser(press());
            else if (call)
                pressCardButton(shown<CardList>(&panel, QStringLiteral("chatHistoryList")), 0);
            else
                shown<MessageList>(&panel, QStringLiteral("messageList"))->pressDelete(1);
        };

        // From the press on, the reads (the check after an unclear answer, the refreshes) find what
        // the write left.
        if (fault != WriteFault::ServerError && savedOnReload) {
            // A kept write changes what one route returns: three messages after sending, an empty
            // history after deleting the call, one message after deleting m2. In the other rows
            // the first scripts stay in force, and reads find nothing changed.
            if (send)
                backend.reply("GET", "/api/site-chat/messages", 200, grown);
            else if (call)
                backend.reply("GET", "/api/site-chat/calls/history", 200, j("[]"));
            else
                backend.reply("GET", "/api/site-chat/messages", 200, shrunk);
        }
        // Scripts are told apart by method as well as path, so the fault on the POST leaves the
        // GET of the same messages path working for the check.
        scriptWriteFault(backend, method, path, fault, answer);
        pressWrite();
        // A refusal shows the write's own prefix and the server's message, for example "Message
        // not sent: " with the text of the 500. The success text is empty because these writes
        // raise no toast when they go well.
        const QString told = fault == WriteFault::ServerError ? refused + QString::fromLatin1(kServerErrorMessage)
                                                               : toldAfterWrite(fault, savedOnReload, QString(), what);
        // An empty expectation means there is no toast to wait for, so the comparison is skipped.
        if (!told.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(&panel), told, 8000);
        checkSentOnce(backend, method, path, fault);
        const bool done = doneAtFirst(fault, savedOnReload);
        QTRY_COMPARE(shownDone(), done);
        if (done)
            return;
        // Not done: the message is still typed (or still listed), and a second press sends the
        // same request after an unclear answer, a new one after a refusal.
        if (send)
            QCOMPARE(input->text(), QStringLiteral("Theatre list is ready"));
        // From here on the write is accepted, so the second press can succeed.
        backend.reply(method, path, 201, answer);
        pressWrite();
        // One request from the first press and one from the second; a third would mean that a
        // single press was sent twice.
        QTRY_COMPARE(backend.requestsTo(method, path).size(), 2);
        const auto both = backend.requestsTo(method, path);
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
        // The keys must match exactly when the first outcome was unclear. With no reply the second
        // request repeats the key, so that the backend can recognise a write it already has; after
        // a 500 a new key marks a new attempt.
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_VERIFY(shownDone());
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(ChatWriteFaults)
#include "tst_chat_write_faults.moc"
