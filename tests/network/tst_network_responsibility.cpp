// The care responsibility and AI advisory tabs against a scripted backend: the list query with its
// bucket, type and encoded search, the selected tile clearing, the pager at 25 and 26, the
// handover with the holder never offered, a reassignment that opens the new record, the three
// actions meeting each write fault, and the AI report's texts.
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "screens/network/network_responsibility_ai_tabs.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The literal is measured up to its terminating NUL, so a fixture passed here cannot contain an
// embedded one.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// A total of 26 with only two rows shows that the pager goes by the total: 26 is one more than the
// page size of 25. Row c2 has a string where c1 has a holder object, and no reference or due date,
// so it covers the fallback texts.
const char *kRows = R"({"total":26,"rows":[
    {"id":"c1","typeLabel":"Follow up","patientName":"Nakato Sarah","holder":{"name":"Dr Okello","location":"Lakeside"},"reference":"FU-1",
     "dueAt":"2025-03-01T09:30:00.000Z","status":"ACTIVE","statusLabel":"Active"},
    {"id":"c2","typeLabel":"Result review","patientName":"Mugisha John","holder":"nobody","status":"UNASSIGNED","statusLabel":"Unassigned"}]})";

// The base record that tests copy and alter. Its holder d1 also stands in the doctors list, which
// lets a test show that the holder is left out. The dialog title is built from typeLabel and
// patientName, and openFirst waits for exactly that title, so copies must keep both.
const char *kFollowUp = R"({"id":"c1","type":"FOLLOW_UP","typeLabel":"Follow up","patientName":"Nakato Sarah","status":"ACTIVE","statusLabel":"Active",
    "holder":{"id":"d1","name":"Dr Okello"},"events":[{"at":"2025-03-01T08:00:00Z","label":"Assigned","holder":"Dr Okello","reason":"Clinic"}]})";

// Member order matters: members are destroyed in reverse, so the tab goes first, then the api it
// points to, then the backend that answers the api.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ResponsibilityTab> tab;

    // Scripts the replies but sends nothing, since the tab is not created until open(). A test can
    // therefore script another reply for the same path between the two calls, and the tab's first
    // reads get that one.
    Tab()
    {
        // UNASSIGNED has no count here, so its tile must show a dash, and the 2 stale handovers
        // become the number in the warning line.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/summary"), 200,
                      parse(R"({"counts":{"ACTIVE":3,"OVERDUE":1},"staleHandovers":2,"actionRequired":0})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility"), 200, parse(kRows));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/c1"), 200, parse(kFollowUp));
        // The body is a bare array. d1 is the holder in kFollowUp, so d2 is the one doctor left to
        // offer, shown with the specialty after the name.
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity/doctors"), 200,
                           R"([{"id":"d1","name":"Dr Okello"},{"id":"d2","name":"Dr Amina","specialty":"Paediatrics"}])", "application/json");
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Returns once the total is drawn and the doctors request has reached the backend. A failing
    // QTRY macro returns from this helper only, so the calling test records the failure and runs
    // on.
    void open()
    {
        tab = std::make_unique<ResponsibilityTab>(api.get());
        tab->resize(1280, 800);
        tab->show();
        QTRY_VERIFY(shown(tab.get(), QStringLiteral("total")));
        // The count must be exactly one, so a second read of the doctors while opening fails here.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity/doctors")).size(), 1);
    }
    // The path is given without a query, while each target returned carries its own. Tests can
    // thus check page, bucket, type and search as text, in the order the backend recorded them.
    QStringList loads() const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility")))
            out << r.target;
        return out;
    }
    // Closes the dialog and waits for the list read that follows, so no read is left in flight.
    void closeDialog(QDialog *dialog)
    {
        // Counted before the press, so a read that starts at once is not missed. The wait below
        // asks for more than this count, not for one more, because an action's own reload may add
        // a read.
        const qsizetype before = loads().size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_VERIFY(loads().size() > before);
        QTest::qWait(300); // the list's reply lands

    }
    // Gives nullptr when no visible card has the id c1, which callers check with QVERIFY. The
    // title is fixed, so this works for a record whose typeLabel and patientName are those of
    // kFollowUp, even if its type differs.
    QDialog *openFirst()
    {
        QPushButton *open = nullptr;
        // findChildren also returns hidden widgets, so visibility is checked before the id; a card
        // no longer on screen cannot be the one pressed.
        for (QWidget *card : tab->findChildren<QWidget *>(QStringLiteral("responsibilityRow")))
            if (card->isVisible() && card->property("rowId").toString() == QLatin1String("c1"))
                open = shown<QPushButton>(card, QStringLiteral("openRecord"));
        if (!open)
            return nullptr;
        clickAsUser(open);
        return waitForDialog(QStringLiteral("Follow up — Nakato Sarah"));
    }
};

// Gives the texts in combo order, the placeholder at index 0 included, so one comparison covers
// content, order and any extra entry.
QStringList items(QComboBox *choice)
{
    QStringList out;
    for (int i = 0; i < choice->count(); ++i)
        out << choice->itemText(i);
    return out;
}

} // namespace

// Each test slot builds its own backend, so scripted replies and request counts do not carry over
// between tests. Where a slot has a partner ending in _data, Qt Test runs it once for each row
// that partner adds.
class TestNetworkResponsibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Tiles show "–" without a count; a tile selects its bucket and a second tap clears it, each
    // from page 1; the type and an encoded search join the query; "Next" follows the total.
    void listQueryAndPaging()
    {
        Tab t;
        t.open();
        // Bucket, type and q are absent from the first query; the steps below add them one at a
        // time and check the whole target after each.
        QCOMPARE(t.loads().first(), QStringLiteral("/api/network/responsibility?page=1&limit=25"));
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("staleWarning")), QStringLiteral("2 handover(s) waiting a long time. "));
        QStringList lines;
        for (QLabel *l : t.tab->findChildren<QLabel *>(QStringLiteral("rowLine")))
            lines << l->text();
        // The first line joins holder, location, reference and due time, with 09:30 as in the UTC
        // dueAt. For c2 the string holder gives an empty name, location and reference drop out,
        // and the absent date becomes a dash.
        QCOMPARE(lines, (QStringList{"Dr Okello · Lakeside · FU-1 · due 2025-03-01 09:30", " · due —"}));
        QVERIFY(showsText(shown(t.tab.get(), QStringLiteral("bucket-UNASSIGNED")), QStringLiteral("–")));
        QVERIFY(shown<QPushButton>(t.tab.get(), QStringLiteral("next"))->isEnabled()); // 26 > 25
        QVERIFY(!shown<QPushButton>(t.tab.get(), QStringLiteral("previous"))->isEnabled());
        // Moving to page 2 first gives the next step its point: the bucket tap must bring the
        // query back to page=1, which could not be told apart from page 1.
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("next")));
        QTRY_COMPARE(t.loads().last(), QStringLiteral("/api/network/responsibility?page=2&limit=25"));

        clickAsUser(shown(t.tab.get(), QStringLiteral("bucket-OVERDUE")));
        QTRY_COMPARE(t.loads().last(), QStringLiteral("/api/network/responsibility?page=1&limit=25&bucket=OVERDUE"));
        // The request reaches the backend before its reply is drawn, so the selected state is
        // waited for rather than compared at once.
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("bucket-OVERDUE"))->property("selected").toBool());
        auto *type = shown<QComboBox>(t.tab.get(), QStringLiteral("responsibilityType"));
        // The exact number of entries is fixed here, so adding or removing a type needs a change
        // to this line too.
        QCOMPARE(type->count(), 14);
        // findData gives -1 for an unknown code, and setCurrentIndex(-1) would clear the choice;
        // the query would then lack FOLLOW_UP and the wait below would fail.
        type->setCurrentIndex(type->findData(QStringLiteral("FOLLOW_UP")));
        QTRY_COMPARE(t.loads().last(), QStringLiteral("/api/network/responsibility?page=1&limit=25&bucket=OVERDUE&type=FOLLOW_UP"));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("responsibilitySearch"))->lineEdit(), QStringLiteral("a b"));
        // Each key reads again, on parallel connections that may reach the backend out of order: the
        // newest read is looked for among those that came.
        QTRY_VERIFY(t.loads().contains(QStringLiteral("/api/network/responsibility?page=1&limit=25&bucket=OVERDUE&type=FOLLOW_UP&q=a+b")));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("bucket-OVERDUE")));
        // Tapping the tile already selected drops the bucket from the query, while the type and
        // the search stay in it.
        clickAsUser(shown(t.tab.get(), QStringLiteral("bucket-OVERDUE")));
        QTRY_COMPARE(t.loads().last(), QStringLiteral("/api/network/responsibility?page=1&limit=25&type=FOLLOW_UP&q=a+b"));

        // The rows are empty on purpose: with a total of 25, page 1 already covers everything, so
        // "Next" must be disabled by the total alone.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility"), 200, parse(R"({"total":25,"rows":[]})"));
        // No filter changes here, so the tab's load is called directly to fetch the reply just
        // scripted.
        spawn(t.tab.get(), t.tab->_load());
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("nothingMatches")));
        QVERIFY(!shown<QPushButton>(t.tab.get(), QStringLiteral("next"))->isEnabled()); // 25 fits one page
    }

    // The handover never offers the holder; its body carries the reason as typed; a failure
    // shows in the dialog and keeps the choices.
    void handoverRequest()
    {
        Tab t;
        // The first press meets this refusal. The 200 scripted further down takes its place for
        // the second press.
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/responsibility/c1/handover"), 409, parse(R"({"message":"Doctor unavailable"})"));
        t.open();
        QDialog *dialog = t.openFirst();
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("holderLine")), QStringLiteral("Held by Dr Okello."));
        // Built from the single event in kFollowUp: time, label, holder in brackets, then the
        // reason after a colon.
        QCOMPARE(shownTextIn(dialog, QStringLiteral("historyLine")), QStringLiteral("2025-03-01 08:00 — Assigned (Dr Okello): Clinic"));
        auto *doctor = shown<QComboBox>(dialog, QStringLiteral("handoverDoctor"));
        // d1 is missing because it is the record's holder, so index 1 is d2, the id expected in
        // the request body below.
        QCOMPARE(items(doctor), (QStringList{"Choose a doctor", "Dr Amina — Paediatrics"}));
        QVERIFY(!shown<QPushButton>(dialog, QStringLiteral("requestHandover"))->isEnabled());
        doctor->setCurrentIndex(1);
        // The combo is looked up again instead of through the earlier pointer, so the check holds
        // even if the dialog has replaced the widget after the choice.
        QTRY_VERIFY(shown<QComboBox>(dialog, QStringLiteral("handoverDoctor")) && shown<QComboBox>(dialog, QStringLiteral("handoverDoctor"))->currentIndex() == 1);
        // The blanks on both sides are deliberate: the body and the kept field must both show
        // them, which would fail if the reason were trimmed.
        typeAsUser(shown<TextField>(dialog, QStringLiteral("handoverReason"))->textEdit(), QStringLiteral(" away "));
        QTRY_VERIFY(shown<QPushButton>(dialog, QStringLiteral("requestHandover"))->isEnabled());
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("requestHandover")));
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("dialogError")), QStringLiteral("Doctor unavailable"));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/responsibility/c1/handover")).first().jsonText(),
                 QStringLiteral(R"({"toPractitionerId":"d2","reason":" away "})"));
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("handoverDoctor"))->currentIndex(), 1);
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("handoverReason"))->text(), QStringLiteral(" away "));

        // A pending handover offers its cancellation and no new handover.
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/responsibility/c1/handover"), 200);
        // Scripted before the second press, so that reading the record after the write finds it
        // pending. The status and handoverTo together give the "moving to" text and the cancel
        // button.
        json::object pending = parse(kFollowUp).as_object();
        pending["status"] = "TRANSFER_PENDING";
        pending["handoverTo"] = parse(R"({"name":"Dr Amina"})");
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/c1"), 200, pending);
        // Nothing is chosen or typed again: this press relies on the doctor and reason that
        // survived the refusal.
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("requestHandover")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Handover requested"));
        QTRY_VERIFY(shown(dialog, QStringLiteral("cancelHandover")));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("holderLine")), QStringLiteral("Held by Dr Okello, moving to Dr Amina."));
        QVERIFY(!shown(dialog, QStringLiteral("handoverDoctor")));
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/responsibility/c1/cancel-handover"), 200);
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("cancelHandover")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Handover cancelled"));
        // Cancelling has nothing to say, yet the body must be an empty JSON object, not an empty
        // body.
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/responsibility/c1/cancel-handover")).first().jsonText(),
                 QStringLiteral("{}"));
        t.closeDialog(dialog);
    }

    // A reassignment whose reply names a new record opens that record in a fresh dialog.
    void reassignmentOpensTheNewRecord()
    {
        Tab t;
        // Only type, canReassign and referredBy change. typeLabel stays "Follow up", so openFirst
        // still finds the dialog by its usual title.
        json::object referral = parse(kFollowUp).as_object();
        referral["type"] = "REFERRAL_COORDINATION";
        referral["canReassign"] = true;
        referral["referredBy"] = parse(R"({"name":"Dr Wasswa"})");
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/c1"), 200, referral);
        // The choices come from this endpoint and not from the doctors list. The sole candidate is
        // d1, the current holder, to show that the holder is not filtered out here.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/c1/coordination-candidates"), 200,
                        parse(R"({"items":[{"id":"d1","name":"Dr Okello"}]})"));
        // The id in the reply differs from c1, and that is what makes the tab open another record.
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/responsibility/c1/reassign-coordination"), 200, parse(R"({"id":"c9"})"));
        // This record has its own typeLabel, so its dialog has a different title and waiting for
        // it cannot match the first dialog.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/c9"), 200,
                        parse(R"({"id":"c9","type":"REFERRAL_COORDINATION","typeLabel":"Referral coordination","patientName":"Nakato Sarah",
                                  "status":"ACTIVE","statusLabel":"Active","holder":{"id":"d1","name":"Dr Okello"},"events":[]})"));
        t.open();
        QDialog *dialog = t.openFirst();
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("holderLine")), QStringLiteral("Referred by Dr Wasswa. Current coordinator: Dr Okello."));
        auto *candidates = shown<QComboBox>(dialog, QStringLiteral("coordinationDoctor"));
        QCOMPARE(items(candidates), (QStringList{"Choose an eligible doctor", "Dr Okello"})); // every candidate, the holder too
        candidates->setCurrentIndex(1);
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("handoverReason")));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("handoverReason"))->textEdit(), QStringLiteral("cover"));
        QTRY_VERIFY(shown<QPushButton>(dialog, QStringLiteral("reassignCoordination"))->isEnabled());
        // A QPointer turns null when its object is deleted, so the check further down can ask
        // about the first dialog without touching freed memory.
        const QPointer<QDialog> first = dialog;
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("reassignCoordination")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Coordination reassigned"));
        QDialog *next = waitForDialog(QStringLiteral("Referral coordination — Nakato Sarah"));
        QVERIFY(next);
        // Passes whether the first dialog has been deleted or merely hidden; either way it no
        // longer covers the new one.
        QTRY_VERIFY(!first || !first->isVisible());
        QCOMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/c9")).size(), 1);
        t.closeDialog(next);
    }

    // Each of the three actions meeting each fault: one request under one key; the user told what
    // happened, or what reading the record again found; a write not done keeps the dialog's
    // choices and shows why, and the next press repeats the key only after an unclear answer.
    void actionFaults_data()
    {
        // Gives 15 rows, three actions times five faults, named like "handover: 500".
        // savedOnReload says whether the record, when read again, shows the write as done, which
        // matters where the answer itself does not tell.
        QTest::addColumn<QString>("action");
        QTest::addColumn<WriteFault>("fault");
        QTest::addColumn<bool>("savedOnReload");
        const QList<std::tuple<const char *, WriteFault, bool>> faults{{"500", WriteFault::ServerError, false},
                                                                       {"close after read, resend accepted", WriteFault::DropThenAnswer, true},
                                                                       {"cut body, saved", WriteFault::CutBody, true},
                                                                       {"no reply in time, not saved", WriteFault::NoReply, false},
                                                                       {"2xx not JSON, saved", WriteFault::NotJson, true}};
        for (const char *action : {"handover", "cancel-handover", "reassign-coordination"})
            for (const auto &[name, fault, saved] : faults)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(action), QString::fromLatin1(name))))
                    << QString::fromLatin1(action) << fault << saved;
    }
    // Opens the record in its earlier state, fills in what the action needs, then swaps the record
    // and scripts the fault just before pressing. After the toast and the request check it splits:
    // a done write must show the new state, any other must keep the choices and succeed on a
    // second press.
    void actionFaults()
    {
        QFETCH(QString, action);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const bool handover = action == QLatin1String("handover");
        const bool reassign = action == QLatin1String("reassign-coordination");
        const QString path = QStringLiteral("/api/network/responsibility/c1/") + action;
        const QString record = QStringLiteral("/api/network/responsibility/c1");
        Tab t;
        json::object before = parse(kFollowUp).as_object();
        // Copied before any change, so for cancel-handover, where only the earlier state is
        // altered below, the later state is the plain ACTIVE record with no handoverTo.
        json::object after = before;
        if (handover) {
            after["status"] = "TRANSFER_PENDING";
            after["handoverTo"] = parse(R"({"id":"d2","name":"Dr Amina"})");
        } else if (reassign) {
            before["type"] = "REFERRAL_COORDINATION";
            before["canReassign"] = true;
            before["referredBy"] = parse(R"({"name":"Dr Wasswa"})");
            // Copied again after the edits, so the later state keeps the coordination type and the
            // referrer. canReassign is then set to false, and the done branch expects the button
            // gone.
            after = before;
            after["status"] = "REASSIGNED";
            after["canReassign"] = false;
            // The candidate is d2, not the holder, so the same lookup by "d2" below serves both
            // the handover and the reassignment.
            t.backend.reply(QStringLiteral("GET"), record + QStringLiteral("/coordination-candidates"), 200,
                            parse(R"({"items":[{"id":"d2","name":"Dr Amina"}]})"));
        } else {
            before["status"] = "TRANSFER_PENDING";
            before["handoverTo"] = parse(R"({"id":"d2","name":"Dr Amina"})");
        }
        // Must come before openFirst, because the dialog shows whatever the record reads as when
        // it opens.
        t.backend.reply(QStringLiteral("GET"), record, 200, before);
        t.open();
        // Shortened after open(), so the tab's first reads keep the normal limits, while a reply
        // that never comes is given up quickly.
        t.api->setHeadTimeouts(kShortLimit, kShortLimit);
        t.api->setReplyTimeouts(kShortLimit, kShortLimit);
        QDialog *dialog = t.openFirst();
        QVERIFY(dialog);
        const char *button = handover ? "requestHandover" : reassign ? "reassignCoordination" : "cancelHandover";
        // Cancelling a handover takes no doctor and no reason, so its button can be pressed as it
        // is.
        if (handover || reassign) {
            auto *doctor = shown<QComboBox>(dialog, QString::fromLatin1(handover ? "handoverDoctor" : "coordinationDoctor"));
            doctor->setCurrentIndex(doctor->findData(QStringLiteral("d2")));
            QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("handoverReason")));
            typeAsUser(shown<TextField>(dialog, QStringLiteral("handoverReason"))->textEdit(), QStringLiteral("away"));
            QTRY_VERIFY(shown<QPushButton>(dialog, QString::fromLatin1(button))->isEnabled());
        }
        // Decides two things that must agree: the record the backend serves from here on, and the
        // branch of checks taken after the press.
        const bool done = doneAtFirst(fault, savedOnReload);
        // What reading the record again finds: the action done, or the record as it was.
        t.backend.reply(QStringLiteral("GET"), record, 200, done ? after : before);
        const json::object ok{{"ok", true}};
        scriptWriteFault(t.backend, QStringLiteral("POST"), path, fault, json::value(ok));
        clickAsUser(shown<QPushButton>(dialog, QString::fromLatin1(button)));
        const QString success = handover ? QStringLiteral("Handover requested") : reassign ? QStringLiteral("Coordination reassigned") : QStringLiteral("Handover cancelled");
        const QString what = handover ? QStringLiteral("the handover request") : reassign ? QStringLiteral("the reassignment")
                                                                                     : QStringLiteral("the cancellation of the handover");
        // Given 8 seconds instead of the default 5, since an unclear answer may first have to run
        // into a time limit and then be settled by another read of the record.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(t.tab.get()), toldAfterWrite(fault, savedOnReload, success, what), 8000);
        // Checked before the second press, while the requests recorded for this path still belong
        // to the first one.
        checkSentOnce(t.backend, QStringLiteral("POST"), path, fault);
        QTest::qWait(100);
        // Each action leaves a different trace: a handover now offers its cancellation, a
        // reassignment loses its button, and a cancelled handover offers the doctor choice again.
        if (done) {
            // The dialog shows the record as it now stands, with no error.
            QTRY_VERIFY(handover ? shown(dialog, QStringLiteral("cancelHandover")) != nullptr
                        : reassign ? !shown(dialog, QStringLiteral("reassignCoordination"))
                                   : shown(dialog, QStringLiteral("handoverDoctor")) != nullptr);
            QVERIFY(!shown(dialog, QStringLiteral("dialogError")));
            t.closeDialog(dialog);
            // A done write offers no repeat of the same action, so the second press below is for
            // the other rows alone.
            return;
        }
        QTRY_VERIFY(shown(dialog, QStringLiteral("dialogError")));
        // The exact text is compared for the plain 500 only; for the other faults it is enough
        // here that an error shows.
        if (fault == WriteFault::ServerError)
            QCOMPARE(shownTextIn(dialog, QStringLiteral("dialogError")), QString::fromLatin1(kServerErrorMessage));
        if (handover || reassign) {
            QCOMPARE(shown<QComboBox>(dialog, QString::fromLatin1(handover ? "handoverDoctor" : "coordinationDoctor"))->currentData().toString(),
                     QStringLiteral("d2"));
            QCOMPARE(shown<TextField>(dialog, QStringLiteral("handoverReason"))->text(), QStringLiteral("away"));
        }
        // Looked up anew inside the wait, because the button pressed before may have been replaced
        // or may still be disabled while the dialog settles.
        QPushButton *again = nullptr;
        QTRY_VERIFY((again = shown<QPushButton>(dialog, QString::fromLatin1(button))) && again->isEnabled());
        // The fault is passed on because it decides what the second request's key must be:
        // repeated after an unclear answer, new after a refusal.
        checkPressedAgain(t.backend, QStringLiteral("POST"), path, again, fault, json::value(ok));
        QTRY_COMPARE(lastToast(t.tab.get()), success);
        t.closeDialog(dialog);
    }

    // The tab closed, its dialog with it, while a handover is on its way: what the backend then
    // answers is still told, on the log and the window in front.
    void handoverAfterClosing_data() { addScreenClosedRows(); }
    // Runs once with the handover saved and once without, by the saved column. The answer is
    // scripted to come late, so the tab is gone before it arrives.
    void handoverAfterClosing()
    {
        QFETCH(bool, saved);
        const QString path = QStringLiteral("/api/network/responsibility/c1/handover");
        Tab t;
        t.open();
        QDialog *dialog = t.openFirst();
        QVERIFY(dialog);
        auto *doctor = shown<QComboBox>(dialog, QStringLiteral("handoverDoctor"));
        doctor->setCurrentIndex(doctor->findData(QStringLiteral("d2")));
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("handoverReason")));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("handoverReason"))->textEdit(), QStringLiteral("away"));
        QPushButton *request = nullptr;
        QTRY_VERIFY((request = shown<QPushButton>(dialog, QStringLiteral("requestHandover"))) && request->isEnabled());
        scriptLateAnswer(t.backend, QStringLiteral("POST"), path, saved, json::object{{"ok", true}});
        // Resetting t.tab destroys the tab while t.api and t.backend live on, so the request can
        // still be answered. From here t.tab is null and the dialog and button pointers must not
        // be used.
        pressThenClose(t.backend, QStringLiteral("POST"), path, request, [&t] { t.tab.reset(); },
                       toldAfterClosing(saved, QStringLiteral("Handover requested")));
    }

    // The dialog closed while its handover is on its way: the answer arriving afterwards is told
    // and reloads the list, touching nothing of the closed dialog.
    void handoverAnsweredAfterTheDialogCloses()
    {
        const QString path = QStringLiteral("/api/network/responsibility/c1/handover");
        Tab t;
        t.open();
        QDialog *dialog = t.openFirst();
        QVERIFY(dialog);
        auto *doctor = shown<QComboBox>(dialog, QStringLiteral("handoverDoctor"));
        doctor->setCurrentIndex(doctor->findData(QStringLiteral("d2")));
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("handoverReason")));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("handoverReason"))->textEdit(), QStringLiteral("away"));
        QPushButton *request = nullptr;
        QTRY_VERIFY((request = shown<QPushButton>(dialog, QStringLiteral("requestHandover"))) && request->isEnabled());
        // The delay has to outlast closeDialog, which waits 300 ms after the list read. An answer
        // arriving sooner could start its reload before the count below is taken, and the last
        // wait would then see no increase.
        t.backend.reply(QStringLiteral("POST"), path, 200, json::object{{"ok", true}}).delay(600);
        clickAsUser(request);
        // Closing waits until the request has reached the backend, so the write is truly under way
        // when the dialog goes.
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), path).size(), 1);
        t.closeDialog(dialog);
        // Taken after the read that closing causes, so a higher count later comes from the
        // handover's answer.
        const qsizetype loads = t.loads().size();
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Handover requested"));
        QTRY_VERIFY(t.loads().size() > loads);
        QTest::qWait(300); // the list's reply lands
    }

    // The AI report: only the value true reads "configured"; a rate of 0 is "0%", an absent one
    // "—"; codes in lower case with blanks; a failure offers "Retry".
    void aiReport()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/ai/operations"), 500, parse(R"({"message":"Report unavailable"})"));
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        // Declared after the api and the backend, so it is destroyed before either of them.
        AiAdvisoryTab tab(api.get());
        tab.resize(1280, 800);
        tab.show();
        QTRY_VERIFY(shown(&tab, QStringLiteral("retry")));
        QVERIFY(showsText(&tab, QStringLiteral("Report unavailable")));
        // "configured" is the string "true", not the boolean, so it must read as not configured.
        // byProvider is a string where a breakdown would be a list or object, and must add no
        // labels. Apart from requests and successRate, the figures are left out to bring up
        // dashes.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/ai/operations"), 200, parse(R"({
            "configured":"true","promptVersion":"v3","requests":12,"successRate":0,
            "byPurpose":[{"purpose":"DIFFERENTIAL_DIAGNOSIS","requests":4},{"purpose":"SUMMARY","requests":1}],
            "feedback":{"NOT_HELPFUL":2},"byProvider":"none"})"));
        clickAsUser(shown<QPushButton>(&tab, QStringLiteral("retry")));
        QTRY_VERIFY(shown(&tab, QStringLiteral("aiStatus")));
        QCOMPARE(shownTextIn(&tab, QStringLiteral("aiStatus")),
                 QStringLiteral("AI provider: not configured. Prompt version v3. Aggregate counts only; no clinical content is shown here."));
        QStringList values;
        for (QWidget *tile : tab.findChildren<QWidget *>(QStringLiteral("aiTile")))
            values << tile->property("value").toString();
        // Requests give "12" in the first tile and the zero rate gives "0%" in the fifth. The zero
        // must not be taken for an absent value, which shows as a dash in the other six.
        QCOMPARE(values, (QStringList{"12", "—", "—", "—", "0%", "—", "—", "—"}));
        QStringList labels;
        for (QLabel *l : tab.findChildren<QLabel *>(QStringLiteral("aiLabel")))
            labels << l->text();
        // DIFFERENTIAL_DIAGNOSIS becomes "differential diagnosis": lower case, underscore to
        // blank. The purposes come before the feedback, and nothing comes from byProvider.
        QCOMPARE(labels, (QStringList{"differential diagnosis", "summary", "not helpful"}));
    }

    // The stand-in's own replies: a card per row, the total, and the AI report's tiles.
    void recordedReplies()
    {
        Tab t;
        // These two replace the constructor's replies and so must come before open(); the doctors
        // list stays the one scripted there.
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility/summary"), QStringLiteral("network-responsibility-summary"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility"), QStringLiteral("network-responsibility"));
        t.open();
        const json::object page = FakeBackend::recorded(QStringLiteral("network-responsibility")).as_object();
        // The expected number is read from the recording itself, so a recording with more or fewer
        // rows needs no change here.
        QTRY_COMPARE(t.tab->findChildren<QWidget *>(QStringLiteral("responsibilityRow")).size(), qsizetype(page.at("rows").as_array().size()));
        QVERIFY(shownTextIn(t.tab.get(), QStringLiteral("total")).endsWith(QStringLiteral(" total")));

        // The AI tab gets a backend and api of its own, apart from those in t.
        FakeBackend backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/ai/operations"), QStringLiteral("network-ai-operations"));
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        AiAdvisoryTab tab(api.get());
        tab.show();
        QTRY_VERIFY(shown(&tab, QStringLiteral("aiStatus")));
        QVERIFY(shownTextIn(&tab, QStringLiteral("aiStatus")).startsWith(QStringLiteral("AI provider: configured.")));
        QCOMPARE(tab.findChildren<QWidget *>(QStringLiteral("aiTile")).size(), 8);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNetworkResponsibility)
#include "tst_network_responsibility.moc"
