// The review of held records against a scripted backend: the session (already open, password then
// code, ended mid-decision and opened again, offline, unreachable, closed), the label tables, which
// decisions a record offers, the confirmation dialog and what a decision sends, and an older list
// reply arriving last.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/audit/review_labels.h"
#include "screens/audit/review_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace ReviewLabels;

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The list is read at this path; a single record and its decisions lie below it, as in "/h1" and
// "/h1/merge".
const QString kRecords = QStringLiteral("/api/desktop/review/records");
const QString kConflict = QStringLiteral("/api/desktop/review/records/demo-held-6");

// A shown screen on a backend that knows the session state, the recorded list and one recorded
// conflict. The screen is declared last and so destroyed first, before the api and backend it
// works with.
struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ReviewScreen> screen;

    explicit Fixture(bool open, const json::value &stateReply = {})
    {
        // The replies are registered before the screen exists, so its start-up requests find them.
        // A null stateReply gives the plain {"unlocked": open}; another value replaces that whole
        // body.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/review/state"), 200,
                      stateReply.is_null() ? json::value(json::object{{"unlocked", open}}) : stateReply);
        backend.replyRecorded(QStringLiteral("GET"), kRecords, QStringLiteral("audit-review-records"));
        backend.replyRecorded(QStringLiteral("GET"), kConflict, QStringLiteral("audit-review-conflict"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<ReviewScreen>(api.get());
        screen->resize(1100, 760);
        screen->show();
    }
    QList<FakeBackend::Request> to(const QString &method, const QString &path) const { return backend.requestsTo(method, path); }
    QPushButton *button(const QString &name) const { return screen->findChild<QPushButton *>(name); }
    // The unlock button stands for the whole lock form. shown() looks for a visible widget, while
    // findChild() also finds hidden ones, which is why the tests use the first to ask what the
    // user sees and the second to read a field of a hidden step.
    bool lockFormShown() const { return shown<QPushButton>(screen.get(), QStringLiteral("review-unlock")) != nullptr; }
    QString message() const { return shownTextIn(screen.get(), QStringLiteral("review-message")); }
    // Opens the recorded conflict from the list, as a tap on its card does.
    void openConflict()
    {
        // The list has to be there first, or its late arrival would overlap with opening the
        // record.
        QTRY_VERIFY(screen->_records()->size() > 0);
        spawn(screen.get(), screen->_open(QStringLiteral("demo-held-6")));
        QTRY_VERIFY(screen->_detail().has_value());
        // The detail being set is not enough, as the tests click a decision button right after
        // this; the screen must have finished its work too.
        QTRY_VERIFY(!screen->_busy());
    }
};

// The detail reply the screen shows, with the fields a test changes.
json::value detail(const char *status, std::optional<json::value> version, bool canApply)
{
    json::object d{{"id", "h1"}, {"entity", "patients"}, {"status", status}, {"author", "Demo Nurse"},
                   {"submittedAt", "2026-03-01T06:00:00.000Z"}, {"canApply", canApply}, {"history", json::array()}};
    if (version)
        d["version"] = *version;
    return d;
}

} // namespace

class TestReviewScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Deciding is refused for APPLIED and REJECTED, the two finished statuses, and applying is
    // allowed for READY alone. An unknown status borrows the label "Awaiting review" but has
    // severity 2, where the real AWAITING_REVIEW has 1.
    void labels_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("severity");
        QTest::addColumn<bool>("decide");
        QTest::addColumn<bool>("apply");
        QTest::newRow("ready") << QVariant(QStringLiteral("READY")) << "Ready to apply" << 0 << true << true;
        QTest::newRow("awaiting") << QVariant(QStringLiteral("AWAITING_REVIEW")) << "Awaiting review" << 1 << true << false;
        QTest::newRow("missing") << QVariant(QStringLiteral("MISSING_DEPENDENCY")) << "Missing dependency" << 1 << true << false;
        QTest::newRow("duplicate") << QVariant(QStringLiteral("DUPLICATE_SUSPECTED")) << "Duplicate suspected" << 2 << true << false;
        QTest::newRow("conflict") << QVariant(QStringLiteral("CONFLICT")) << "Conflict" << 2 << true << false;
        QTest::newRow("deferred") << QVariant(QStringLiteral("DEFERRED")) << "Deferred" << 1 << true << false;
        QTest::newRow("applied") << QVariant(QStringLiteral("APPLIED")) << "Applied" << 0 << false << false;
        QTest::newRow("rejected") << QVariant(QStringLiteral("REJECTED")) << "Rejected" << 1 << false << false;
        QTest::newRow("unknown") << QVariant(QStringLiteral("ON_HOLD")) << "Awaiting review" << 2 << true << false;
        // Codes are matched with their case: "ready" is not READY and may not be applied.
        QTest::newRow("lower case is unknown") << QVariant(QStringLiteral("ready")) << "Awaiting review" << 2 << true << false;
        QTest::newRow("none") << QVariant() << "Awaiting review" << 2 << true << false;
    }
    void labels()
    {
        QFETCH(QVariant, status);
        // The invalid QVariant of the "none" row becomes nullopt, a record without any status; an
        // empty text would be a different input.
        const std::optional<QString> code = status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt;
        QTEST(statusLabel(code), "label");
        QTEST(statusSeverity(code), "severity");
        QTEST(canDecideStatus(code), "decide");
        QTEST(canApplyStatus(code), "apply");
    }

    // An unknown code such as "wards" is shown as it is, and so is an empty one. The word "Record"
    // stands in when there is no code at all.
    void recordTypesAndHistoryWords()
    {
        const QList<QPair<QString, QString>> types{
            {QStringLiteral("patients"), QStringLiteral("Patient")},         {QStringLiteral("doctor_notes"), QStringLiteral("Clinical note")},
            {QStringLiteral("prescription_items"), QStringLiteral("Prescription")}, {QStringLiteral("lab_orders"), QStringLiteral("Lab request")},
            {QStringLiteral("care_releases"), QStringLiteral("Care released before payment")},
            {QStringLiteral("stock_movements"), QStringLiteral("Stock movement")}, {QStringLiteral("wards"), QStringLiteral("wards")},
            {QString(), QString()}};
        for (const auto &[code, label] : types)
            QCOMPARE(entityLabel(code), label);
        QCOMPARE(entityLabel(std::nullopt), QStringLiteral("Record"));
        QCOMPARE(historyWords(QStringLiteral("DESKTOP_SYNC_DEFER")), QStringLiteral("Deferred"));
        // The history word follows the button the user pressed: Apply is posted to "/merge", and
        // its history entry reads "Applied".
        QCOMPARE(historyWords(QStringLiteral("DESKTOP_SYNC_MERGE")), QStringLiteral("Applied"));
        QCOMPARE(historyWords(QStringLiteral("IMPORTED")), QStringLiteral("IMPORTED"));
        // The picked day is written as it is (the tests run at UTC+3): no time zone moves it.
        QCOMPARE(ReviewScreen::_d(QDate(2026, 3, 1)), QStringLiteral("2026-03-01"));
    }

    void anOpenSessionGoesStraightToTheList()
    {
        Fixture f(true);
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 1);
        // With no filter set the query is empty, not a row of empty parameters.
        QCOMPARE(f.to(QStringLiteral("GET"), kRecords).first().rawQuery, QString());
        QTRY_VERIFY(!f.screen->_busy());
        // An open session is taken over from the state reply, without an unlock request.
        QVERIFY(f.to(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/unlock")).isEmpty());
        QVERIFY(!f.lockFormShown());
        // Every held record, in the backend's order.
        const json::value recorded = FakeBackend::recorded(QStringLiteral("audit-review-records"));
        QStringList sent, shownIds;
        for (const json::value &r : recorded.at("records").as_array())
            sent << QString::fromUtf8(std::string(r.at("id").as_string()).c_str());
        auto *list = shown<CardList>(f.screen.get(), QStringLiteral("review-rows"));
        QVERIFY(list);
        // The ids are read from the list's own model, so this checks what the cards are built from
        // and not just what the screen stored.
        for (const json::object &r : list->recordsModel()->records())
            shownIds << J(r)["id"].str();
        QCOMPARE(shownIds, sent);
        // A card's title joins the record type's label and the status label. Index 5 is the sixth
        // record of the recorded reply.
        QCOMPARE(list->spec().title(list->recordsModel()->records().at(5)), QStringLiteral("Patient · Conflict"));
        shoot(f.screen.get(), "review-list");
    }

    void passwordThenCodeOpensTheSession()
    {
        Fixture f(false);
        QPushButton *open = nullptr;
        // The lookup is repeated inside the wait, because the form may not be visible yet, or its
        // button not yet enabled, while the start-up check is running.
        QTRY_VERIFY((open = shown<QPushButton>(f.screen.get(), QStringLiteral("review-unlock"))) && open->isEnabled());
        shoot(f.screen.get(), "review-lock-form");
        // Two replies in a row for the same path: the first unlock request is asked for a code and
        // gets a ticket, the second opens the session.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/unlock"), 200,
                        parse(R"({"mfaRequired":true,"mfaTicket":"t-1"})"))
            .then(200, parse(R"({"unlocked":true,"message":"The review session is open for 20 minutes."})"));
        // The password goes as typed, blanks and all.
        typeAsUser(f.screen->findChild<QWidget *>(QStringLiteral("review-password"))->findChild<QLineEdit *>(), QStringLiteral(" pass word "));
        clickAsUser(open);
        // The ticket from the first reply is what moves the form from the password to the code
        // step.
        QTRY_VERIFY(f.screen->_ticket().has_value());
        QCOMPARE(f.to(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/unlock")).first().jsonText(),
                 QStringLiteral(R"({"password":" pass word "})"));
        // The code step, with an empty message line, and the password gone from its field.
        QTRY_VERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("review-code")));
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("review-password")));
        QVERIFY(!f.screen->_message());
        QCOMPARE(f.screen->findChild<PasswordField *>(QStringLiteral("review-password"))->text(), QString());
        shoot(f.screen.get(), "review-code-step");
        // Unlike the password, the code is trimmed: " 123456 " is sent as "123456".
        typeAsUser(f.screen->findChild<TextField *>(QStringLiteral("review-code"))->lineEdit(), QStringLiteral(" 123456 "));
        clickAsUser(open);
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 1);
        // The second request proves itself with the ticket and the code; the password is not sent
        // again.
        QCOMPARE(f.to(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/unlock")).at(1).jsonText(),
                 QStringLiteral(R"({"mfaTicket":"t-1","mfaCode":"123456"})"));
        QTRY_VERIFY(!f.lockFormShown());
        // Ticket and code belong to one unlocking and are both cleared once the session is open.
        QVERIFY(!f.screen->_ticket());
        QCOMPARE(f.screen->findChild<TextField *>(QStringLiteral("review-code"))->text(), QString());
    }

    void aFailedUnlockKeepsWhatWasTyped()
    {
        Fixture f(false);
        QPushButton *open = nullptr;
        QTRY_VERIFY((open = shown<QPushButton>(f.screen.get(), QStringLiteral("review-unlock"))) && open->isEnabled());
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/unlock"), 401,
                        parse(R"({"code":"INVALID_CREDENTIALS","message":"The online password or code is not correct."})"));
        typeAsUser(f.screen->findChild<PasswordField *>(QStringLiteral("review-password"))->lineEdit(), QStringLiteral("wrong"));
        clickAsUser(open);
        QTRY_COMPARE(f.message(), QStringLiteral("The online password or code is not correct."));
        // After a refusal the password stays in its field for correcting, whereas
        // passwordThenCodeOpensTheSession() finds it cleared once the backend has accepted it.
        QCOMPARE(f.screen->findChild<PasswordField *>(QStringLiteral("review-password"))->text(), QStringLiteral("wrong"));
        QVERIFY(open->isEnabled());
    }

    // Failures of the start-up check: the backend's refusal as it says, offline with its prefix,
    // and an unreachable backend in the message line too; the page is usable again afterwards.
    void failuresEndInTheMessageLine_data()
    {
        // Status 0 stands for a connection that is dropped without a reply. An empty "shown" means
        // that some message must appear, whatever its words.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("offline") << 503 << QByteArray(R"({"code":"NEEDS_INTERNET","message":"The online service cannot be reached."})")
                                 << "Offline. The online service cannot be reached.";
        QTest::newRow("refused") << 403 << QByteArray(R"({"code":"FORBIDDEN","message":"Managers only."})") << "Managers only.";
        QTest::newRow("dropped") << 0 << QByteArray() << QString();
    }
    void failuresEndInTheMessageLine()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        // Built by hand, as the Fixture registers a 200 reply for the state. The order of backend,
        // api and screen is kept, so that they are destroyed in reverse.
        FakeBackend backend;
        // The drop is scripted three times, so a request that is repeated up to twice still meets
        // the same failure.
        if (status)
            backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/review/state"), status, jsonDecodeBytes(body));
        else
            backend.drop(QStringLiteral("GET"), QStringLiteral("/api/desktop/review/state")).thenDrop().thenDrop();
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        ReviewScreen screen(api.get());
        screen.show();
        // Ten seconds instead of the default five, to leave room for repeated attempts before the
        // message appears.
        QTRY_VERIFY_WITH_TIMEOUT(screen._message().has_value(), 10000);
        QVERIFY(!screen._busy());
        // A failed check counts as locked: the session is not assumed to be open when the backend
        // did not say so.
        QVERIFY(!screen._unlocked());
        if (!shown.isEmpty())
            QCOMPARE(*screen._message(), shown);
        else
            QVERIFY(!screen._message()->isEmpty());
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("review-unlock"))->isEnabled());
    }

    void anEndedSessionShowsTheLockFormAndTheSameRecordAfterUnlocking()
    {
        Fixture f(true);
        f.openConflict();
        QVERIFY(showsText(f.screen.get(), QStringLiteral("What would change")));
        // A field that would be cleared is spelled out as "(empty)", so the change does not end in
        // a bare arrow.
        QVERIFY(showsText(f.screen.get(), QStringLiteral("• village: Namakwekwe → (empty)")));
        shoot(f.screen.get(), "review-detail");
        // A decision answered with REVIEW_LOCKED brings back the lock form. Compare the
        // REASON_REQUIRED refusal in theDialogAsksForAReasonAndADecisionSendsIt(), which leaves
        // the session open.
        f.backend.reply(QStringLiteral("POST"), kConflict + QStringLiteral("/defer"), 403,
                        parse(R"({"code":"REVIEW_LOCKED","message":"The online review session has ended."})"));
        clickAsUser(f.button(QStringLiteral("review-defer")));
        // The dialog's title names the decision and the record type by its label, "Patient", not
        // by its code.
        QDialog *dialog = waitForDialog(QStringLiteral("Defer this Patient?"));
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<CountedField *>(QStringLiteral("review-reason"))->field()->lineEdit(), QStringLiteral("  Ask the clinic  "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Defer")));
        QTRY_VERIFY(f.lockFormShown());
        QCOMPARE(f.message(), QStringLiteral("The online review session has ended."));
        // The version comes from the detail on screen and tells the backend which state of the
        // record was judged. The reason "  Ask the clinic  " is sent trimmed.
        QCOMPARE(f.to(QStringLiteral("POST"), kConflict + QStringLiteral("/defer")).first().jsonText(),
                 QStringLiteral(R"({"expectedVersion":1,"reason":"Ask the clinic"})"));
        // Unlocking brings the same record back and reloads the list.
        f.backend.clear();
        // The backend's request log has just been cleared, so the single list request expected
        // below is the reload after unlocking and not the one from the start.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/unlock"), 200, parse(R"({"unlocked":true})"));
        // No password is typed here; the scripted reply alone opens the session, as this test is
        // about what follows.
        clickAsUser(f.button(QStringLiteral("review-unlock")));
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 1);
        QTRY_VERIFY(shown<QPushButton>(f.screen.get(), QStringLiteral("review-defer")));
        QCOMPARE(J(*f.screen->_detail())["id"].str(), QStringLiteral("demo-held-6"));
    }

    // "others" covers Defer and Reject, which go together, and "note" is the text saying that the
    // record cannot be applied. In these rows the note follows the status: it shows for one that
    // is still to be decided but not READY, whatever the version. READY with canApply false
    // disables Apply without the note.
    void decisionsFollowStatusApplyRightsAndVersion_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("version"); // -1: none, -2: a text
        QTest::addColumn<bool>("canApply");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<bool>("others");
        QTest::addColumn<bool>("note");
        QTest::newRow("ready") << QByteArray("READY") << 3 << true << true << true << false;
        QTest::newRow("ready, backend says no") << QByteArray("READY") << 3 << false << false << true << false;
        QTest::newRow("conflict") << QByteArray("CONFLICT") << 1 << false << false << true << true;
        QTest::newRow("unknown status") << QByteArray("ON_HOLD") << 1 << true << false << true << true;
        QTest::newRow("applied") << QByteArray("APPLIED") << 2 << false << false << false << false;
        QTest::newRow("rejected") << QByteArray("REJECTED") << 2 << false << false << false << false;
        // Without a version no decision is offered, not even on a READY record, since each
        // decision sends the version it was based on.
        QTest::newRow("no version") << QByteArray("READY") << -1 << true << false << false << false;
        // The text "1" is not taken for the number 1, so it disables the decisions just as a
        // missing version does.
        QTest::newRow("version as text") << QByteArray("CONFLICT") << -2 << false << false << false << true;
    }
    void decisionsFollowStatusApplyRightsAndVersion()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, version);
        QFETCH(bool, canApply);
        Fixture f(true);
        // The start-up list load has to finish first, or the wait for an idle screen below could
        // mix it up with opening the record.
        QTRY_VERIFY(!f.screen->_busy());
        // Stays empty for -1, which makes detail() leave the key out; -2 gives the text "1".
        std::optional<json::value> v;
        if (version >= 0)
            v = json::value(version);
        else if (version == -2)
            v = json::value("1");
        f.backend.reply(QStringLiteral("GET"), kRecords + QStringLiteral("/h1"), 200, detail(status.constData(), v, canApply));
        spawn(f.screen.get(), f.screen->_open(QStringLiteral("h1")));
        QTRY_VERIFY(f.screen->_detail() && !f.screen->_busy());
        QTEST(f.button(QStringLiteral("review-apply"))->isEnabled(), "apply");
        QTEST(f.button(QStringLiteral("review-defer"))->isEnabled(), "others");
        QTEST(f.button(QStringLiteral("review-reject"))->isEnabled(), "others");
        QTEST(shown<QLabel>(f.screen.get(), QStringLiteral("review-cannot-apply")) != nullptr, "note");
        // The made-up detail names no sent fields, so the sentence has nothing between its colon
        // and full stop. The page must cope with such a sparse reply.
        QVERIFY(showsText(f.screen.get(), QStringLiteral("Details sent: . The content is not shown here.")));
        QVERIFY(showsText(f.screen.get(), QStringLiteral("No earlier actions.")));
    }

    void theDialogAsksForAReasonAndADecisionSendsIt()
    {
        Fixture f(true);
        f.openConflict();
        // A blank reason keeps the dialog open; Cancel sends nothing.
        clickAsUser(f.button(QStringLiteral("review-reject")));
        QDialog *dialog = waitForDialog(QStringLiteral("Reject this Patient?"));
        QVERIFY(dialog);
        auto *reason = dialog->findChild<CountedField *>(QStringLiteral("review-reason"));
        // Blanks alone count as no reason, so the button must not close the dialog.
        typeAsUser(reason->field()->lineEdit(), QStringLiteral("   "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Reject")));
        // Nothing happens that could be waited for, so a short fixed wait gives a dialog that
        // wrongly closes the time to do so.
        QTest::qWait(100);
        QVERIFY(dialog->isVisible());
        // The field stops at 500 characters.
        reason->field()->lineEdit()->setText(QString(600, QLatin1Char('x')));
        QCOMPARE(reason->text().size(), 500);
        clickAsUser(dialogButton(dialog, QStringLiteral("Cancel")));
        QTRY_VERIFY(!dialog->isVisible());
        // Covers both attempts: neither the blank reason nor Cancel has reached the backend.
        QVERIFY(f.to(QStringLiteral("POST"), kConflict + QStringLiteral("/reject")).isEmpty());

        // "-" alone is no reason: the backend's refusal shows and the detail stays open.
        f.backend.reply(QStringLiteral("POST"), kConflict + QStringLiteral("/reject"), 400,
                        parse(R"({"code":"REASON_REQUIRED","message":"Say why: a reason is kept with the record history."})"));
        clickAsUser(f.button(QStringLiteral("review-reject")));
        dialog = waitForDialog(QStringLiteral("Reject this Patient?"));
        // The dialog accepts " - " because it is not blank.
        typeAsUser(dialog->findChild<CountedField *>(QStringLiteral("review-reason"))->field()->lineEdit(), QStringLiteral(" - "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Reject")));
        QTRY_COMPARE(f.message(), QStringLiteral("Say why: a reason is kept with the record history."));
        // The dash is left out of the request instead of being sent as a reason, so the backend
        // sees a rejection without one and can refuse it.
        QCOMPARE(f.to(QStringLiteral("POST"), kConflict + QStringLiteral("/reject")).first().jsonText(), QStringLiteral(R"({"expectedVersion":1})"));
        QVERIFY(f.screen->_detail().has_value());
        QVERIFY(f.screen->_unlocked());

        // A decision that goes through: back to the reloaded list with its message.
        f.backend.clear();
        f.backend.reply(QStringLiteral("POST"), kConflict + QStringLiteral("/defer"), 200, parse(R"({"ok":true,"status":"DEFERRED","version":2})"));
        clickAsUser(f.button(QStringLiteral("review-defer")));
        dialog = waitForDialog(QStringLiteral("Defer this Patient?"));
        typeAsUser(dialog->findChild<CountedField *>(QStringLiteral("review-reason"))->field()->lineEdit(), QStringLiteral("Ask the clinic"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Defer")));
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 1);
        QTRY_VERIFY(!f.screen->_detail());
        // The message is still there after the reload, which must not wipe it.
        QTRY_COMPARE(f.message(), QStringLiteral("Deferred."));
    }

    void applySendsNoReason()
    {
        Fixture f(true);
        QTRY_VERIFY(!f.screen->_busy());
        f.backend.reply(QStringLiteral("GET"), kRecords + QStringLiteral("/h1"), 200, detail("READY", json::value(4), true));
        // The Apply decision is posted to "/merge"; the path does not follow the button's name as
        // it does for Defer and Reject.
        f.backend.reply(QStringLiteral("POST"), kRecords + QStringLiteral("/h1/merge"), 200, parse(R"({"ok":true})"));
        spawn(f.screen.get(), f.screen->_open(QStringLiteral("h1")));
        // Waits for the button as well as the detail, since a click on a disabled button would do
        // nothing and the dialog would not appear.
        QTRY_VERIFY(f.screen->_detail() && f.button(QStringLiteral("review-apply"))->isEnabled());
        clickAsUser(f.button(QStringLiteral("review-apply")));
        QDialog *dialog = waitForDialog(QStringLiteral("Apply this Patient?"));
        QVERIFY(dialog);
        // Applying asks for confirmation but has no reason field.
        QVERIFY(!dialog->findChild<CountedField *>());
        clickAsUser(dialogButton(dialog, QStringLiteral("Apply")));
        QTRY_COMPARE(f.to(QStringLiteral("POST"), kRecords + QStringLiteral("/h1/merge")).size(), 1);
        // The version 4 of the opened detail comes back as expectedVersion, with no reason key at
        // all.
        QCOMPARE(f.to(QStringLiteral("POST"), kRecords + QStringLiteral("/h1/merge")).first().jsonText(), QStringLiteral(R"({"expectedVersion":4})"));
        QTRY_COMPARE(f.message(), QStringLiteral("Applied."));
    }

    void filtersAndAnOlderReplyArrivingLast()
    {
        Fixture f(true);
        QTRY_VERIFY(!f.screen->_busy());
        f.backend.clear();
        // The first reload is held back; the second, asked for meanwhile, applies and stays.
        f.backend.reply(QStringLiteral("GET"), kRecords, 200, parse(R"({"records":[{"id":"old","status":"READY"}]})")).delay(600);
        // The request log was cleared above, so the positions used below count from here: 0 for
        // the status filter, 1 for the type, 2 for the dates and 3 after clearing them.
        auto *status = shown<QComboBox>(f.screen.get(), QStringLiteral("filter-status"));
        QVERIFY(status);
        QCOMPARE(status->placeholderText(), QStringLiteral("Status"));
        status->setCurrentIndex(status->findText(QStringLiteral("Conflict")));
        // The first request must have arrived before the next reply is registered, or it could be
        // answered with "new" and the test would lose its late reply.
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 1);
        f.backend.reply(QStringLiteral("GET"), kRecords, 200, parse(R"({"records":[{"id":"new","status":"CONFLICT","entity":"patients"}]})"));
        auto *type = shown<QComboBox>(f.screen.get(), QStringLiteral("filter-entity"));
        type->setCurrentIndex(type->findText(QStringLiteral("Patient")));
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 2);
        // The filters add up, and each sends its code and not the label picked in the box.
        QCOMPARE(f.to(QStringLiteral("GET"), kRecords).at(1).rawQuery, QStringLiteral("status=CONFLICT&entity=patients"));
        QTRY_COMPARE(f.screen->_records()->size(), size_t(1));
        // Longer than the 600 ms delay, so the older reply has arrived by the check below. Without
        // this wait the check would pass before "old" had its chance to replace "new".
        QTest::qWait(800);
        QCOMPARE(J(f.screen->_records()->front())["id"].str(), QStringLiteral("new"));

        // Dates: both sent as picked; cleared, the button reads "Any date" and neither is sent.
        f.screen->_setDates(DayRange{QDate(2026, 2, 1), QDate(2026, 2, 28)});
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 3);
        QCOMPARE(f.to(QStringLiteral("GET"), kRecords).at(2).rawQuery,
                 QStringLiteral("status=CONFLICT&entity=patients&from=2026-02-01&to=2026-02-28"));
        QTRY_VERIFY(buttonWithText(f.screen.get(), QStringLiteral("2026-02-01 to 2026-02-28")));
        QPushButton *clear = nullptr;
        // The clear button is there while a date range is set; the last check of this test sees it
        // hidden again.
        QTRY_VERIFY((clear = shown<QPushButton>(f.screen.get(), QStringLiteral("filter-clear-dates"))));
        clickAsUser(clear);
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 4);
        QCOMPARE(f.to(QStringLiteral("GET"), kRecords).at(3).rawQuery, QStringLiteral("status=CONFLICT&entity=patients"));
        QTRY_VERIFY(buttonWithText(f.screen.get(), QStringLiteral("Any date")));
        QTRY_VERIFY(!shown<QPushButton>(f.screen.get(), QStringLiteral("filter-clear-dates")));
    }

    // The date button: a first day, then a last day no earlier than it; both sent as picked.
    void theDateButtonPicksARangeOfDays()
    {
        Fixture f(true);
        QTRY_VERIFY(!f.screen->_busy());
        // Returns the calendar of the dialog in front, or nullptr while there is none, so it can
        // be called again and again inside a wait.
        auto calendar = [] {
            QWidget *modal = QApplication::activeModalWidget();
            return modal ? modal->findChild<QCalendarWidget *>(QStringLiteral("datePicker")) : nullptr;
        };
        clickAsUser(buttonWithText(f.screen.get(), QStringLiteral("Any date")));
        QCalendarWidget *first = nullptr;
        QTRY_VERIFY((first = calendar()));
        // The earliest day that can be picked for the start of the range.
        QCOMPARE(first->minimumDate(), QDate(2024, 1, 1));
        first->setSelectedDate(QDate(2026, 2, 10));
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        QCalendarWidget *last = nullptr;
        // The second dialog follows the first. Comparing the pointers keeps the first calendar, if
        // it is still in front, from being taken for the second.
        QTRY_VERIFY((last = calendar()) && last != first);
        // The first day picked is the lower limit for the last day, so the range cannot run
        // backwards; picking the same day twice remains possible.
        QCOMPARE(last->minimumDate(), QDate(2026, 2, 10));
        last->setSelectedDate(QDate(2026, 2, 12));
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        // One request from the start and one for the range. The second already carries both days,
        // so picking the first day alone did not reload the list.
        QTRY_COMPARE(f.to(QStringLiteral("GET"), kRecords).size(), 2);
        QCOMPARE(f.to(QStringLiteral("GET"), kRecords).at(1).rawQuery, QStringLiteral("from=2026-02-10&to=2026-02-12"));
        QTRY_VERIFY(buttonWithText(f.screen.get(), QStringLiteral("2026-02-10 to 2026-02-12")));
    }

    void closingTheReviewReturnsToAnEmptyPasswordStep()
    {
        Fixture f(true);
        // Waits for a filled list, as finding it empty at the end would otherwise prove nothing.
        QTRY_VERIFY(!f.screen->_busy() && f.screen->_records()->size() > 0);
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/lock"), 200, parse(R"({"unlocked":false})"));
        clickAsUser(shown<QPushButton>(f.screen.get(), QStringLiteral("review-close")));
        QTRY_VERIFY(f.lockFormShown());
        // Closing sends an empty object as its body, not an empty request.
        QCOMPARE(f.to(QStringLiteral("POST"), QStringLiteral("/api/desktop/review/lock")).first().jsonText(), QStringLiteral("{}"));
        QVERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("review-password")));
        QCOMPARE(f.screen->findChild<PasswordField *>(QStringLiteral("review-password"))->text(), QString());
        // Closing drops the records and the detail from memory too, not just from view, so nothing
        // of the review stays behind the lock form.
        QVERIFY(f.screen->_records()->empty());
        QVERIFY(!f.screen->_detail());
    }
};

QTEST_MAIN(TestReviewScreen)
#include "tst_review_screen.moc"
