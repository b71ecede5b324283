// The tasks screen and the approvals inbox: the task query's order and omissions, the buttons by
// status, the local status after a step while the reload drops the task, the comments of a task
// no longer selected dropped, the time shown at UTC+3; the approvals' filters as one table, the
// empty texts per status, the one notes buffer, one decision for a double press.
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/workflows/approvals_screen.h"
#include "screens/workflows/tasks_screen.h"
#include "screens/workflows/workflows_rules.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QtTest>

namespace {

// json::parse throws on malformed text, so a slip in a fixture stops the test there instead of
// passing as an empty value.
json::value j(const char *text) { return json::parse(text); }
QString mdOf(const char *text)
{
    // The parsed value is a named local, so it lives until md() has returned whether J copies it
    // or only refers to it.
    const json::value v = j(text);
    return workflowrules::md(J(v));
}

// S1 comes first, and the screens take it as their site unasked: the queries below carry siteId=S1
// though no test chooses a site.
const char *kSites = R"([{"id": "S1", "name": "Main"}, {"id": "S2", "name": "Clinic"}])";
const char *kTasks = R"({"data": [
  {"id": "T1", "title": "Repeat vitals", "priority": "HIGH", "status": "TODO", "due_at": "2026-03-05T22:30:00Z",
   "entity_type": "VISIT", "entity_id": "V-7", "assigned_to_email": null, "assigned_role": "NURSE"},
  {"id": "T2", "title": "Restock", "priority": "LOW", "status": "IN_PROGRESS", "due_at": null, "assigned_to_email": null, "assigned_role": null},
  {"id": "T3", "title": "Hand over", "priority": "MEDIUM", "status": "DONE", "due_at": "soon"}]})";

// The index counts the task requests from 0 in the order they were sent. at() asserts on an index
// out of range, so callers first wait for the request count to reach index + 1.
QString queryOf(FakeBackend &backend, int index) { return backend.requestsTo("GET", "/api/tasks").at(index).rawQuery; }

// The painted approval cards: a card is its place in the list, laid out and scrolled to.
CardList *approvalList(const QWidget *screen)
{
    // A list that exists but is hidden counts as none. The result is null then, which the tests
    // use both to wait for the first cards and to accept an inbox with nothing to list.
    auto *list = screen->findChild<CardList *>(QStringLiteral("approvals"));
    return list && list->isVisibleTo(screen) ? list : nullptr;
}

QModelIndex approvalCard(const QWidget *screen, const QString &id) { return cardOf(approvalList(screen), id); }

json::object approvalRecord(const QWidget *screen, const QString &id)
{
    // Needs the list on show, as the pointer is used unchecked: call it once approvalCard() has
    // given a valid index. The record is returned as a copy, so it stays usable after a reload
    // replaces the model's records.
    for (const json::object &a : approvalList(screen)->recordsModel()->records())
        if (J(a)["id"].str() == id)
            return a;
    // An unknown id gives an empty object, whose fields then fail the caller's comparison.
    return {};
}

// Clicks a card's painted button as a user does.
void pressApproval(const QWidget *screen, const QString &id, const QString &text)
{
    // Waits up to 3 seconds, because a reload may still be filling the list. A failed QVERIFY
    // leaves only this helper: the failure is recorded, but the calling test goes on with its next
    // line.
    QVERIFY(QTest::qWaitFor([&] { return approvalCard(screen, id).isValid(); }, 3000));
    pressCardButton(approvalList(screen), id, text);
}

// Clicks a card's notes box: the one notes editor comes over it.
TextField *openNotes(const QWidget *screen, const QString &id)
{
    if (!QTest::qWaitFor([&] { return approvalCard(screen, id).isValid(); }, 3000))
        return nullptr;
    CardList *list = approvalList(screen);
    // The box is in the viewport's coordinates: the click is sent to the viewport at its centre,
    // and the editor's geometry is later compared with the same rectangle.
    const QRect box = list->fieldRect(approvalCard(screen, id));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    auto *editor = list->viewport()->findChild<TextField *>(QStringLiteral("notes"));
    // Being visible is not enough, since the one editor may still lie over the card edited before.
    // Only when its geometry equals this card's box will the typing go to this card. Null means
    // that it did not arrive within 3 seconds.
    return editor && QTest::qWaitFor([&] { return editor->isVisible() && editor->geometry() == box; }, 3000) ? editor : nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// approvalFilters once per row of approvalFilters_data. Each test that needs a screen builds its
// own backend and screen, so requests counted in one test do not carry over to the next.
class WorkflowStaffScreensTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Set on the application before any screen is built, so every widget is laid out with the
        // kit's style. The tests click at real positions, which depend on that layout.
        qApp->setStyleSheet(KitStyle::styleSheet());
        startRecordingKitToasts();
    }

    void timesAtUtcPlusThree()
    {
        // 22:30 UTC plus three hours is 01:30 on the next day, so both the day and the hour must
        // move. This holds only while the process runs in the fixed UTC+3 zone.
        QCOMPARE(mdOf(R"("2026-03-05T22:30:00Z")"), QStringLiteral("Mar 6, 01:30"));
        // Without a zone suffix the text is taken as local time already: 09:07 stays 09:07 and
        // does not become 12:07.
        QCOMPARE(mdOf(R"("2026-03-05T09:07:00")"), QStringLiteral("Mar 5, 09:07"));
        // Text that is no date and a JSON null both give an empty string. A caller that wants
        // other words for a null, such as the "Not set" of a task's due date, has to supply them
        // itself.
        QCOMPARE(mdOf(R"("not a date")"), QString());
        QCOMPARE(mdOf("null"), QString());
    }

    void taskQueryOrderAndOmissions()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.replyRecorded("GET", "/api/tasks", QStringLiteral("workflows-tasks-mine"));
        auto api = backend.makeApi();
        TasksScreen screen(api.get());
        screen.resize(1200, 800);
        screen.show();
        // Exactly one request, and it already names the site: the first task load waits for the
        // site list instead of running once without a site and again with it.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/tasks").size(), 1);
        QCOMPARE(queryOf(backend, 0), QStringLiteral("assignedToMe=1&siteId=S1"));
        // A sent request is not yet a handled reply. Waiting for the tasks themselves lets the
        // first load finish before the filters are touched.
        QTRY_COMPARE(int(screen.tasks().size()), int(recorded::list(QStringLiteral("workflows-tasks-mine")).size()));
        clickAsUser(waitShown(&screen, QStringLiteral("mine")));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/tasks").size(), 2);
        QTRY_COMPARE(shown<QPushButton>(&screen, QStringLiteral("mine"))->text(), QStringLiteral("No"));
        // Each box that changes sends its own request, so two changes take the count from 2 to 4.
        // The query at index 3 is the later one and carries both choices.
        shown<QComboBox>(&screen, QStringLiteral("status"))->setCurrentIndex(2);
        shown<QComboBox>(&screen, QStringLiteral("priority"))->setCurrentIndex(1);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/tasks").size(), 4);
        QCOMPARE(queryOf(backend, 3), QStringLiteral("assignedToMe=0&siteId=S1&status=IN_PROGRESS&priority=HIGH"));
        // Index 0 is the choice without a filter. Its key leaves the query altogether instead of
        // going out with an empty value, so the last query is back to two keys.
        shown<QComboBox>(&screen, QStringLiteral("status"))->setCurrentIndex(0);
        shown<QComboBox>(&screen, QStringLiteral("priority"))->setCurrentIndex(0);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/tasks").size(), 6);
        QCOMPARE(queryOf(backend, 5), QStringLiteral("assignedToMe=0&siteId=S1"));

        // A failed site list: no siteId at all.
        FakeBackend other;
        other.reply("GET", "/api/sites", 500, j(R"({"message": "down"})"));
        other.reply("GET", "/api/tasks", 200, j(R"({"data": []})"));
        auto otherApi = other.makeApi();
        TasksScreen alone(otherApi.get());
        alone.show();
        QTRY_COMPARE(other.requestsTo("GET", "/api/tasks").size(), 1);
        QCOMPARE(other.requestsTo("GET", "/api/tasks").first().rawQuery, QStringLiteral("assignedToMe=1"));
        // The task list still loads and shows its empty state, so a failed site list does not
        // block the screen.
        QTRY_VERIFY(shown(&alone, QStringLiteral("noTasks")));
    }

    void stepsDetailAndComments()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        // The first load gets the three tasks and the one after it an empty list. That second
        // reply plays a server whose filter no longer matches the task once its status has
        // changed.
        backend.reply("GET", "/api/tasks", 200, j(kTasks)).then(200, j(R"({"data": []})"));
        backend.reply("GET", "/api/tasks/T1/comments", 200, j(R"({"data": [{"author_first_name": "Nora", "author_last_name": null,
                                                                             "created_at": "2026-03-05T22:30:00Z", "body": "On it"}]})"))
            .delay(400);
        backend.reply("GET", "/api/tasks/T2/comments", 200, j(R"({"data": []})"));
        backend.reply("PATCH", "/api/tasks/T1", 200, json::object());
        backend.reply("GET", "/api/tasks/T3/comments", 200, j(R"({"data": []})"));
        auto api = backend.makeApi();
        TasksScreen screen(api.get());
        screen.resize(1200, 900);
        screen.show();
        QTRY_COMPARE(int(screen.tasks().size()), 3);
        // The label is looked up at each call, so a QTRY_COMPARE around it keeps reading the
        // detail as it is redrawn.
        auto detailText = [&screen](const char *name) { return shownTextIn(&screen, QString::fromLatin1(name)); };

        // The comments of T1 arrive after T2 was chosen: not shown under T2.
        screen.selectTask(screen.tasks()[0]);
        // Chosen directly after T1, with no wait in between, so T1's comments, held back 400 ms,
        // can only land while T2 is selected.
        screen.selectTask(screen.tasks()[1]);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/tasks/T1/comments").size(), 1);
        // That something does not appear cannot be polled for. The 600 ms outlast the 400 ms delay
        // of T1's comments, so the late reply has come in before the checks that follow.
        QTest::qWait(600);
        QVERIFY(!shown(&screen, QStringLiteral("commentBox")));
        // T2 has neither an e-mail nor a role. With a role alone the role is shown, as T1 does
        // below with "NURSE".
        QCOMPARE(detailText("assignedTo"), QStringLiteral("Unassigned"));
        QCOMPARE(detailText("dueDate"), QStringLiteral("Not set"));
        QVERIFY(!shown(&screen, QStringLiteral("startTask")));
        QVERIFY(shown(&screen, QStringLiteral("markDone")));
        screen.selectTask(screen.tasks()[2]);
        // The title is polled first, since it shows that the detail now belongs to T3. Only then
        // do the plain checks after it read the right task.
        QTRY_COMPARE(detailText("taskTitle"), QStringLiteral("Hand over"));
        QVERIFY(!shown(&screen, QStringLiteral("startTask")) && !shown(&screen, QStringLiteral("markDone")));
        QCOMPARE(detailText("dueDate"), QString()); // a due time that is no date
        QCOMPARE(detailText("description"), QStringLiteral("No description provided."));

        screen.selectTask(screen.tasks()[0]);
        // The first name and a blank are joined with a null last name, so the blank stays at the
        // end. This text also proves that T1's comments show once T1 is selected again.
        QTRY_COMPARE(detailText("author"), QStringLiteral("Nora "));
        QCOMPARE(detailText("commentTime"), QStringLiteral("Mar 6, 01:30"));
        QCOMPARE(detailText("assignedTo"), QStringLiteral("NURSE"));
        QCOMPARE(detailText("dueDate"), QStringLiteral("Mar 6, 01:30"));
        QVERIFY(shown(&screen, QStringLiteral("startTask")) && shown(&screen, QStringLiteral("markDone")));
        // Started: the detail shows it at once; the reload no longer holds the task.
        clickAsUser(waitShown(&screen, QStringLiteral("startTask")));
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/tasks/T1").size(), 1);
        QCOMPARE(backend.requestsTo("PATCH", "/api/tasks/T1").first().jsonText(), QStringLiteral(R"({"status":"IN_PROGRESS"})"));
        // The list empties with the reload while the detail stays open. The detail must therefore
        // hold the task and its new status itself and not look it up in the list.
        QTRY_VERIFY(screen.tasks().empty());
        QTRY_COMPARE(detailText("detailStatus"), QStringLiteral("IN PROGRESS"));
        QVERIFY(!shown(&screen, QStringLiteral("startTask")));
        QVERIFY(shown(&screen, QStringLiteral("markDone")));
        QVERIFY(!showsText(&screen, QStringLiteral("Task updated"))); // gone with the reload

        // A comment of blanks cannot be posted; one with blanks around words goes as typed.
        backend.reply("POST", "/api/tasks/T1/comments", 201, json::object());
        typeAsUser(waitShown(&screen, QStringLiteral("comment")), QStringLiteral("   "));
        QVERIFY(!shown<QPushButton>(&screen, QStringLiteral("postComment"))->isEnabled());
        // Typing adds to what the field holds: the three blanks from before plus "done " give the
        // body "   done ", sent with the blanks at both ends.
        typeAsUser(waitShown(&screen, QStringLiteral("comment")), QStringLiteral("done "));
        clickAsUser(waitShown(&screen, QStringLiteral("postComment")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/tasks/T1/comments").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/tasks/T1/comments").first().jsonText(), QStringLiteral(R"({"body":"   done "})"));
    }

    // The comments that land while a comment is typed redraw the detail around the field: the
    // keys that follow still go to the comment.
    void aLateReplyKeepsTheCommentBeingTyped()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.replyRecorded("GET", "/api/tasks", QStringLiteral("workflows-tasks-mine"));
        // The task ids come from the recording, so the path has a wildcard and answers for
        // whichever task is first.
        backend.replyRecorded("GET", "/api/tasks/*/comments", QStringLiteral("workflows-task-comments"));
        auto api = backend.makeApi();
        TasksScreen screen(api.get());
        screen.resize(1200, 900);
        screen.show();
        QTRY_VERIFY(!screen.tasks().empty());
        const json::object task = screen.tasks().front();
        screen.selectTask(task);
        QTRY_COMPARE(backend.requestsTo("GET", QStringLiteral("/api/tasks/%1/comments").arg(J(task)["id"].str())).size(), 1);
        auto *comment = waitShown<TextField>(&screen, QStringLiteral("comment"));
        QVERIFY(comment);
        typeAsUser(comment, QStringLiteral("d"));
        // Runs a second load of the comments to its end between two keystrokes, so the redraw
        // falls in the middle of the word.
        QVERIFY(settle(screen.loadComments(J(task)["id"].str())).finished);
        // Names no field: the keys go wherever the focus is. If the redraw took the focus from the
        // comment, the text would stay at "d" and not reach "done".
        user_input_detail::typeIntoFocus(QStringLiteral("one"));
        QCOMPARE(comment->text(), QStringLiteral("done"));
        QVERIFY(shown<QPushButton>(&screen, QStringLiteral("postComment"))->isEnabled());
    }

    // The search filters the inbox at each key, and a reload lands meanwhile: the keys that follow
    // still go to the search.
    void theInboxKeepsTheSearchBeingTyped()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.replyRecorded("GET", "/api/approvals", QStringLiteral("workflows-approvals-pending"));
        auto api = backend.makeApi();
        ApprovalsScreen screen(api.get());
        screen.resize(1200, 900);
        screen.show();
        QTRY_VERIFY(approvalList(&screen));
        auto *search = waitShown<TextField>(&screen, QStringLiteral("search"));
        QVERIFY(search);
        typeAsUser(search, QStringLiteral("zq"));
        QVERIFY(settle(screen.load()).finished);
        user_input_detail::typeIntoFocus(QStringLiteral("x"));
        QCOMPARE(search->text(), QStringLiteral("zqx"));
        // With no match the list may be hidden or still there without records; either one counts
        // as empty.
        QTRY_VERIFY(!approvalList(&screen) || approvalList(&screen)->recordsModel()->records().empty()); // nothing matches
    }

    void approvalFilters_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("none") << "" << "" << "" << QStringList{"A", "B", "C", "D"};
        // A was created at 23:30 UTC on May 1, which is already May 2 at UTC+3. Keeping it shows
        // that the filter compares the day as written in the record, not the local day. Both
        // bounds are inclusive.
        QTest::newRow("one day, both ends") << "2024-05-01" << "2024-05-01" << "" << QStringList{"A"};
        QTest::newRow("to only keeps the undated") << "" << "2024-05-01" << "" << QStringList{"A", "C", "D"};
        // B gives its time as createdAt and is still kept, so both spellings of the key are read.
        // C has no time and drops out as soon as a from date is set.
        QTest::newRow("from hides the undated") << "2024-05-01" << "" << "" << QStringList{"A", "B"};
        QTest::newRow("from after to") << "2024-06-01" << "2024-05-01" << "" << QStringList{};
        // The search ignores case and runs over the type, a blank and the id: "visit 12" is found
        // in "VISIT 12".
        QTest::newRow("type and id joined") << "" << "" << "visit 12" << QStringList{"A"};
        QTest::newRow("requester by name, not e-mail") << "" << "" << "okello" << QStringList{"B"};
        QTest::newRow("e-mail not searched") << "" << "" << "nurse@" << QStringList{};
        // Trimmed to "2" this would match "VISIT 12" and keep A. With the blank it matches
        // nothing, because no id starts with 2.
        QTest::newRow("untrimmed: the blank counts") << "" << "" << " 2" << QStringList{};
    }
    void approvalFilters()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, search);
        QFETCH(QStringList, kept);
        Records all;
        for (const char *r : {R"({"id":"A","entity_type":"VISIT","entity_id":"12","created_at":"2024-05-01T23:30:00Z","requested_by_email":"nurse@x"})",
                              R"({"id":"B","entity_type":"VISIT","entity_id":"7","createdAt":"2024-05-20T08:00:00Z","requested_by_name":"Okello"})",
                              R"({"id":"C","entity_type":"VISIT","entity_id":"9"})",
                              R"({"id":"D","entity_type":"REFUND","entity_id":"4","notes":"x","created_at":"2023-01-01"})"})
            all.push_back(j(r).as_object());
        QStringList ids;
        for (const json::object &a : ApprovalsScreen::filtered(all, from, to, search))
            ids << J(a)["id"].str();
        QCOMPARE(ids, kept);
    }

    void approvalCounts()
    {
        // The arguments are the number shown, then the total. Equal numbers give the short form,
        // with the singular for 1; unequal ones give "x of y", also when nothing is shown.
        QCOMPARE(ApprovalsScreen::countText(1, 1), QStringLiteral("1 approval"));
        QCOMPARE(ApprovalsScreen::countText(3, 10), QStringLiteral("3 of 10 approvals"));
        QCOMPARE(ApprovalsScreen::countText(0, 4), QStringLiteral("0 of 4 approvals"));
        QCOMPARE(ApprovalsScreen::countText(2, 2), QStringLiteral("2 approvals"));
    }

    void inboxTabsNotesAndDecisions()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        const char *pending = R"({"data": [{"id": "A", "entity_type": "VISIT", "entity_id": "12", "status": "PENDING", "requested_by_email": "nurse@x"},
                                            {"id": "B", "entity_type": "VISIT", "entity_id": "13", "status": "PENDING"}]})";
        backend.reply("GET", "/api/approvals", 200, j(pending));
        // The delay keeps the first decision under way while the second press arrives. An
        // immediate reply could unlock the card between the two.
        backend.reply("POST", "/api/approvals/A/approve", 200, json::object()).delay(300);
        backend.reply("POST", "/api/approvals/B/reject", 200, json::object());
        auto api = backend.makeApi();
        ApprovalsScreen screen(api.get());
        screen.resize(1200, 900);
        screen.show();
        QTRY_VERIFY(approvalCard(&screen, QStringLiteral("B")).isValid());
        // The inbox opens on the pending tab. Here the status comes before the site, the other way
        // round from the task query.
        QCOMPARE(backend.requestsTo("GET", "/api/approvals").first().rawQuery, QStringLiteral("status=PENDING&siteId=S1"));
        QTRY_COMPARE(shownTextIn(&screen, QStringLiteral("count")), QStringLiteral("2 approvals"));
        // The reference belongs to the list on show now, so it is used only up to the first
        // decision. After the reloads the list is fetched anew.
        const CardSpec &spec = approvalList(&screen)->spec();
        QCOMPARE(spec.title(approvalRecord(&screen, QStringLiteral("A"))), QStringLiteral("Request for 12"));
        QCOMPARE(spec.lines(approvalRecord(&screen, QStringLiteral("A"))).first(), QStringLiteral("From: nurse@x"));

        // Notes typed on A, then a letter on B: B holds the one buffer, A's box is empty, and
        // the editor back on A shows it empty.
        typeAsUser(openNotes(&screen, QStringLiteral("A")), QStringLiteral("fine"));
        QTRY_COMPARE(screen.notesOwner(), QStringLiteral("A"));
        QCOMPARE(spec.field(approvalRecord(&screen, QStringLiteral("A")))->text, QStringLiteral("fine"));
        typeAsUser(openNotes(&screen, QStringLiteral("B")), QStringLiteral("x"));
        QTRY_COMPARE(screen.notesOwner(), QStringLiteral("B"));
        QCOMPARE(spec.field(approvalRecord(&screen, QStringLiteral("A")))->text, QString());
        QCOMPARE(openNotes(&screen, QStringLiteral("A"))->text(), QString());
        shoot(&screen, "approvals-pending");
        // A double press on A posts once, with empty notes; its buttons are greyed meanwhile.
        pressApproval(&screen, QStringLiteral("A"), QStringLiteral("Approve"));
        pressApproval(&screen, QStringLiteral("A"), QStringLiteral("Approve"));
        QVERIFY(!approvalList(&screen)->buttonsOf(approvalRecord(&screen, QStringLiteral("A"))).first().enabled);
        // Only the card being decided is locked; the others stay open for a decision.
        QVERIFY(approvalList(&screen)->buttonsOf(approvalRecord(&screen, QStringLiteral("B"))).first().enabled);
        QTRY_COMPARE(backend.requestsTo("POST", "/api/approvals/A/approve").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/approvals/A/approve").first().jsonText(), QStringLiteral(R"({"decisionNotes":""})"));
        // The reload after the decision must be out and B's card back before the next press, or
        // the click could land on a card about to be replaced.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/approvals").size(), 2);
        QTRY_VERIFY(approvalCard(&screen, QStringLiteral("B")).isValid());
        pressApproval(&screen, QStringLiteral("B"), QStringLiteral("Reject"));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/approvals/B/reject").size(), 1);
        // The buffer went with the first decision.
        QCOMPARE(backend.requestsTo("POST", "/api/approvals/B/reject").first().jsonText(), QStringLiteral(R"({"decisionNotes":""})"));

        // The decided tabs: the decider and the notes in quotes; an empty tab names its status.
        backend.replyRecorded("GET", "/api/approvals", QStringLiteral("workflows-approvals-approved"));
        clickAsUser(waitShown(&screen, QStringLiteral("tab:APPROVED")));
        const json::object decided = recorded::first(QStringLiteral("workflows-approvals-approved"),
                                                     [](const J &a) { return !a["decision_notes"].str().isEmpty(); });
        const QString id = J(decided)["id"].str();
        QTRY_VERIFY(approvalCard(&screen, id).isValid());
        const json::object card = approvalRecord(&screen, id);
        const QStringList lines = approvalList(&screen)->spec().lines(card);
        // The first two lines are skipped; what follows must be exactly the decider and the quoted
        // notes, with nothing after them. The expected text comes from the recording, so a new
        // recording needs no change here.
        QCOMPARE(lines.mid(2), (QStringList{QStringLiteral("by ") + J(decided)["approved_by_email"].str(),
                                            QLatin1Char('"') + J(decided)["decision_notes"].str() + QLatin1Char('"')}));
        // A decided card offers neither buttons nor a notes box, so it cannot be decided again
        // from here.
        QVERIFY(approvalList(&screen)->buttonsOf(card).isEmpty());
        QVERIFY(approvalList(&screen)->fieldRect(approvalCard(&screen, id)).isEmpty());
        shoot(&screen, "approvals-approved");
        backend.reply("GET", "/api/approvals", 200, j(R"({"data": []})"));
        clickAsUser(waitShown(&screen, QStringLiteral("tab:REJECTED")));
        QTRY_COMPARE(shownTextIn(&screen, QStringLiteral("empty")), QStringLiteral("No rejected approvals found"));
    }
};

// The class with Q_OBJECT stands in a source file, so its generated moc code is included below;
// without it the test would not link.
QTEST_MAIN(WorkflowStaffScreensTest)
#include "tst_workflow_staff_screens.moc"
