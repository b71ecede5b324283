// The console's decisions on single records: which buttons a medicine, an image submission, an
// exception, a case and an assignment rule get (a table of rows), what each sends where, the
// prompts before them (a review note of 4 characters sends nothing), the medicine's history, and
// the two header actions (the disconnect after asking, renewals at once with their count).
#include "platform_ops_fixture.h"

#include "support/failure_log.h"

#include <QLabel>

using namespace platformtest;

namespace {

QStringList labels(const std::optional<CellButtons> &buttons)
{
    if (!buttons)
        return {QStringLiteral("<none>")};
    QStringList out;
    // The suffix tells that a colour is set on the button, not which colour it is. "Recall" with a
    // colour therefore reads "Recall (red)", and "Suspend" without one stays as it is.
    for (const CellButton &b : *buttons)
        out << b.text + (b.color ? QStringLiteral(" (red)") : QString());
    return out;
}

// Answers the reason prompt with `text` (as typed) and confirms it.
void answerPrompt(const QString &title, const QString &text)
{
    // The dialog is found by its title, so an action that opens a prompt with other wording fails
    // here and not later at the request.
    QDialog *d = waitForDialog(title);
    QVERIFY(d);
    // The text goes in exactly as given, outer spaces included, so callers can check what the
    // action itself trims before it sends.
    typeAsUser(d->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(), text);
    clickAsUser(actionOf(d));
}

} // namespace

// Qt Test runs the private slots one by one and calls a test once per row of the `_data` slot with
// the same name. Each test function builds its own Fixture, so requests, toasts and the reload
// count start afresh for each row and each test.
class TestPlatformRowActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttons_data()
    {
        // The column names and types have to match the QFETCH calls in buttons(). `builder` picks
        // the function asked for the buttons, and `row` is the record as JSON text.
        QTest::addColumn<QString>("builder");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expected");
        // Shared by the rows where the medicine counts as active and not recalled: `active` true,
        // `active` absent, and `recalledAt` null. A missing flag thus means active.
        const QStringList suspendable{"Edit", "Suspend", "Recall (red)", "History"};
        QTest::newRow("medicine active") << "market" << "Medicines" << R"({"id":"m1","active":true})" << suspendable;
        QTest::newRow("medicine active absent") << "market" << "Medicines" << R"({"id":"m1"})" << suspendable;
        QTest::newRow("medicine active false") << "market" << "Medicines" << R"({"id":"m1","active":false})"
                                               << QStringList{"Edit", "Reinstate", "Recall (red)", "History"};
        // The text "false" has to count as inactive just like the boolean. Reading a non-empty
        // text as true would offer "Suspend" here instead of "Reinstate".
        QTest::newRow("medicine active the text false") << "market" << "Medicines" << R"({"id":"m1","active":"false"})"
                                                        << QStringList{"Edit", "Reinstate", "Recall (red)", "History"};
        // Recall and suspension are separate states. This record has no `active` field, so it
        // still offers "Suspend", while the date in `recalledAt` turns the red "Recall" into a
        // plain "Clear recall".
        QTest::newRow("medicine recalled") << "market" << "Medicines" << R"({"id":"m1","recalledAt":"2026-03-01T10:00:00Z"})"
                                           << QStringList{"Edit", "Suspend", "Clear recall", "History"};
        // A key that is present but null means not recalled, so the test has to be on the value
        // and not on the key being there.
        QTest::newRow("medicine recalledAt null") << "market" << "Medicines" << R"({"id":"m1","recalledAt":null})" << suspendable;
        QTest::newRow("image pending") << "market" << "Image submissions" << R"({"id":"i1","status":"PENDING"})"
                                       << QStringList{"Approve", "Reject (red)"};
        // An image's status is compared without regard to case. An exception's status is not: the
        // same lower-case "pending" gives no buttons further down.
        QTest::newRow("image pending in lower case") << "market" << "Image submissions" << R"({"id":"i1","status":"pending"})"
                                                     << QStringList{"Approve", "Reject (red)"};
        // A decided image gives a set but empty list, unlike a closed case, for which the result
        // is unset.
        QTest::newRow("image approved") << "market" << "Image submissions" << R"({"id":"i1","status":"APPROVED"})" << QStringList();
        QTest::newRow("market other tab") << "market" << "Partners" << R"({"id":"p"})" << QStringList{"<none>"};
        QTest::newRow("exception pending") << "netdoc" << "Exceptions" << R"({"id":"e1","status":"PENDING"})"
                                           << QStringList{"Approve", "Reject (red)"};
        // The exception's status must match "PENDING" letter for letter, and a miss yields an
        // unset result, not an empty list.
        QTest::newRow("exception pending in lower case") << "netdoc" << "Exceptions" << R"({"id":"e1","status":"pending"})"
                                                         << QStringList{"<none>"};
        QTest::newRow("case open") << "netdoc" << "Cases" << R"({"id":"c1","status":"OPEN"})" << QStringList{"Under review", "Close"};
        // A case already under review keeps both buttons, so "Under review" can be chosen again.
        QTest::newRow("case under review") << "netdoc" << "Cases" << R"({"id":"c1","status":"UNDER_REVIEW"})"
                                           << QStringList{"Under review", "Close"};
        QTest::newRow("case closed") << "netdoc" << "Cases" << R"({"id":"c1","status":"CLOSED_REVIEWED"})" << QStringList{"<none>"};
        QTest::newRow("rule active") << "compliance" << "Assignment rules" << R"({"id":"r1","activation":"ACTIVE"})"
                                     << QStringList{"Deactivate"};
        // A rule without `activation` counts as inactive. Delete is offered for the inactive rules
        // of this table, while an active one shows "Deactivate" alone.
        QTest::newRow("rule activation absent") << "compliance" << "Assignment rules" << R"({"id":"r1"})"
                                                << QStringList{"Activate", "Delete (red)"};
        // The comparison with "ACTIVE" is exact, so a lower-case "active" is handled as an
        // inactive rule and gets "Activate" and "Delete".
        QTest::newRow("rule active in lower case") << "compliance" << "Assignment rules" << R"({"id":"r1","activation":"active"})"
                                                   << QStringList{"Activate", "Delete (red)"};
        QTest::newRow("compliance other tab") << "compliance" << "Documents" << R"({"id":"d1"})" << QStringList{"<none>"};
    }
    void buttons()
    {
        QFETCH(QString, builder);
        QFETCH(QString, tab);
        QFETCH(QString, row);
        QFETCH(QStringList, expected);
        Fixture f;
        const json::object r = j(row.toUtf8().constData()).as_object();
        // Any builder name other than "market" or "netdoc" falls through to the compliance
        // actions, so a misspelt name in the table would ask the wrong function without a word.
        const std::optional<CellButtons> got = builder == QLatin1String("market")   ? f.actions->marketplaceRowActions(tab, r)
                                               : builder == QLatin1String("netdoc") ? f.actions->netDocRowActions(tab, r)
                                                                                    : f.actions->complianceRowActions(tab, r);
        // Both sides are lists, so the order of the buttons is checked along with their texts and
        // colours.
        QCOMPARE(labels(got), expected);
    }

    // What each button sends where (ids as one path segment), after its prompt where it has one;
    // each success says its text and reloads the tab.
    void requests_data()
    {
        // An empty `prompt` means the button acts without asking for a text. `told` is the exact
        // toast expected after success.
        QTest::addColumn<QString>("builder");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("told");
        // The id holds a space on purpose. "m 1" has to appear as "m%201" in the path, which shows
        // that the id is percent-encoded before it is put into the address.
        const QString med = QStringLiteral(R"({"id":"m 1","active":true})");
        // This medicine is both suspended and recalled, so one record serves the "Reinstate" row
        // and the "Clear recall" row.
        const QString off = QStringLiteral(R"({"id":"m 1","active":false,"recalledAt":"2026-03-01"})");
        QTest::newRow("suspend") << "market" << "Medicines" << med << "Suspend" << "Reason for suspending this medicine (shown in its history)"
                                 << "PATCH" << "/api/network/pharmacy/medicines/m%201" << R"({"active":false,"statusReason":"Batch quality"})"
                                 << "Medicine suspended.";
        // Reinstating sends the flag alone: there is no prompt and no `statusReason` in the body,
        // in contrast to suspending.
        QTest::newRow("reinstate") << "market" << "Medicines" << off << "Reinstate" << "" << "PATCH" << "/api/network/pharmacy/medicines/m%201"
                                   << R"({"active":true})" << "Medicine reinstated.";
        QTest::newRow("recall") << "market" << "Medicines" << med << "Recall" << "Recall reason" << "POST"
                                << "/api/network/pharmacy/medicines/m%201/recall" << R"({"reason":"Batch quality"})" << "Medicine recalled.";
        // Clearing posts to the same path as recalling. The body alone tells the two apart:
        // `recalled` false here, a `reason` there.
        QTest::newRow("clear recall") << "market" << "Medicines" << off << "Clear recall" << "" << "POST"
                                      << "/api/network/pharmacy/medicines/m%201/recall" << R"({"recalled":false})" << "Recall cleared.";
        QTest::newRow("approve image") << "market" << "Image submissions" << R"({"id":"i1","status":"PENDING"})" << "Approve" << "" << "POST"
                                       << "/api/network/pharmacy/image-submissions/i1/decision" << R"({"approve":true})" << "Image approved.";
        // The mixed-case "Pending" must lead to the same button and request as "PENDING". The
        // refusal carries its reason, which the approval above does not have.
        QTest::newRow("reject image") << "market" << "Image submissions" << R"({"id":"i1","status":"Pending"})" << "Reject"
                                      << "Reason for rejecting the image" << "POST" << "/api/network/pharmacy/image-submissions/i1/decision"
                                      << R"({"approve":false,"reason":"Batch quality"})" << "Image rejected.";
        // The title names the minimum length and is shared by the exception and case rows, so a
        // change of that limit or its wording shows up in each of them.
        const QString note = QStringLiteral("Review note (at least 5 characters)");
        QTest::newRow("approve exception") << "netdoc" << "Exceptions" << R"({"id":"e1","status":"PENDING"})" << "Approve" << note << "POST"
                                           << "/api/network-documentation/exceptions/e1/review"
                                           << R"({"decision":"APPROVE","note":"Batch quality"})" << "Exception approved";
        QTest::newRow("reject exception") << "netdoc" << "Exceptions" << R"({"id":"e1","status":"PENDING"})" << "Reject" << note << "POST"
                                          << "/api/network-documentation/exceptions/e1/review"
                                          << R"({"decision":"REJECT","note":"Batch quality"})" << "Exception rejected";
        QTest::newRow("case under review") << "netdoc" << "Cases" << R"({"id":"c1","status":"OPEN"})" << "Under review" << note << "POST"
                                           << "/api/network-documentation/cases/c1/review"
                                           << R"({"status":"UNDER_REVIEW","note":"Batch quality"})" << "Case marked under review";
        // The button says "Close" but the code sent is CLOSED_REVIEWED, the same status that
        // leaves a case without buttons in the table of buttons().
        QTest::newRow("close case") << "netdoc" << "Cases" << R"({"id":"c1","status":"UNDER_REVIEW"})" << "Close" << note << "POST"
                                    << "/api/network-documentation/cases/c1/review"
                                    << R"({"status":"CLOSED_REVIEWED","note":"Batch quality"})" << "Case closed";
        // Activating and deactivating post an empty JSON object, "{}". Deleting below sends no
        // body at all, which is compared as an empty text.
        QTest::newRow("activate rule") << "compliance" << "Assignment rules" << R"({"id":"r1"})" << "Activate" << "" << "POST"
                                       << "/api/compliance/assignment-rules/r1/activate" << "{}" << "Rule activated for new registrations only.";
        QTest::newRow("deactivate rule") << "compliance" << "Assignment rules" << R"({"id":"r1","activation":"ACTIVE"})" << "Deactivate" << ""
                                         << "POST" << "/api/compliance/assignment-rules/r1/deactivate" << "{}" << "Rule deactivated.";
        QTest::newRow("delete rule") << "compliance" << "Assignment rules" << R"({"id":"r1"})" << "Delete" << "" << "DELETE"
                                     << "/api/compliance/assignment-rules/r1" << "" << "Rule deleted.";
    }
    void requests()
    {
        QFETCH(QString, builder);
        QFETCH(QString, tab);
        QFETCH(QString, row);
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, told);
        Fixture f;
        // The reply is set up for the expected method and path, and the request is looked up by
        // the same pair, so an action that calls elsewhere is not counted.
        f.backend.reply(method, path, 200, j(R"({"ok":true})"));
        const json::object r = j(row.toUtf8().constData()).as_object();
        // The button is named by its plain text. The " (red)" suffix exists in the output of
        // labels() and must not be used in this table.
        press(builder == QLatin1String("market")   ? f.actions->marketplaceRowActions(tab, r)
              : builder == QLatin1String("netdoc") ? f.actions->netDocRowActions(tab, r)
                                                   : f.actions->complianceRowActions(tab, r),
              button);
        // The spaces around the text must be gone in the body: " Batch quality " is sent as "Batch
        // quality". Its 13 characters also satisfy the minimum of 5 that the review notes ask for.
        if (!prompt.isEmpty())
            answerPrompt(prompt, QStringLiteral(" Batch quality "));
        // The reload is waited for first because it follows a successful reply. Once it has
        // happened, the request is on record and can be read without further waiting.
        QTRY_COMPARE(f.page->loads, 1);
        const QList<FakeBackend::Request> sent = f.backend.requestsTo(method, path);
        // Exactly one request, so a press that sends its change twice fails as well.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).jsonText(), body);
        QCOMPARE(lastToast(f.page.get()), told);
    }

    // A review note of 4 characters ends the action without a request or a word; 5 send it. A
    // cancelled suspension sends nothing.
    void shortNoteOrCancelSendsNothing()
    {
        Fixture f;
        const QString path = QStringLiteral("/api/network-documentation/cases/c1/review");
        f.backend.reply("POST", path, 200, j(R"({"ok":true})"));
        const json::object open = j(R"({"id":"c1","status":"OPEN"})").as_object();
        press(f.actions->netDocRowActions(QStringLiteral("Cases"), open), QStringLiteral("Close"));
        // Seven characters are typed but four remain after trimming. Measured before trimming, the
        // note would pass the limit of 5, so this shows that the trimmed length counts.
        answerPrompt(QStringLiteral("Review note (at least 5 characters)"), QStringLiteral("  done "));
        // Nothing signals that a request was not sent, so the test gives a wrong one 200 ms to
        // arrive before it counts.
        QTest::qWait(200);
        QCOMPARE(f.backend.requestsTo("POST", path).size(), 0);
        QCOMPARE(lastToast(f.page.get()), QString());
        press(f.actions->netDocRowActions(QStringLiteral("Cases"), open), QStringLiteral("Close"));
        // Five characters after trimming is the smallest note that passes, so this pins the limit
        // from the other side.
        answerPrompt(QStringLiteral("Review note (at least 5 characters)"), QStringLiteral("done."));
        // The count covers the whole test. One request here means that the first, too short note
        // added none.
        QTRY_COMPARE(f.backend.requestsTo("POST", path).size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", path).at(0).jsonText(), QStringLiteral(R"({"status":"CLOSED_REVIEWED","note":"done."})"));

        // The record has no `active` field and still offers "Suspend", which is why the button can
        // be pressed on this bare row.
        press(f.actions->marketplaceRowActions(QStringLiteral("Medicines"), j(R"({"id":"m1"})").as_object()), QStringLiteral("Suspend"));
        QDialog *d = waitForDialog(QStringLiteral("Reason for suspending this medicine (shown in its history)"));
        QVERIFY(d);
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QTest::qWait(200);
        QCOMPARE(f.backend.requestsTo("PATCH", "/api/network/pharmacy/medicines/m1").size(), 0);
    }

    // "Edit" hands the medicine as the tab's reply holds it to the medicine dialog's opener.
    void editOpensTheMedicine()
    {
        Fixture f;
        std::optional<json::object> opened;
        // Replacing the opener catches the object handed over. Being optional, `opened` also tells
        // a call that never came from a call with an empty medicine.
        f.actions->editMedicine = [&opened](const json::object &m) { opened = m; };
        // The wanted medicine stands second in the reply, so taking the first record instead of
        // searching by id would fail.
        f.page->m_reply = j(R"({"data":[{"id":"m0"},{"id":"m1","genericName":"Amoxicillin"}]})").as_object();
        // The row pressed holds nothing but the id. The generic name found afterwards can
        // therefore have come only from the page's reply.
        press(f.actions->marketplaceRowActions(QStringLiteral("Medicines"), j(R"({"id":"m1"})").as_object()), QStringLiteral("Edit"));
        QVERIFY(opened);
        QCOMPARE(J(*opened)["genericName"].str(), QStringLiteral("Amoxicillin"));
    }

    // The history as plain text in its dialog; a refused read says the message alone.
    void history()
    {
        Fixture f;
        f.backend.reply("GET", "/api/network/pharmacy/medicines/m1/history", 200,
                        j(R"({"data":[{"action":"SUSPENDED","reason":"Batch <b>quality</b>"}]})"));
        // The row is kept because the button is pressed twice, once for the reply with entries and
        // once for the refusal.
        const json::object row = j(R"({"id":"m1"})").as_object();
        press(f.actions->marketplaceRowActions(QStringLiteral("Medicines"), row), QStringLiteral("History"));
        QDialog *d = waitForDialog(QStringLiteral("History"));
        QVERIFY(d);
        auto *text = d->findChild<QLabel *>(QStringLiteral("historyText"));
        QVERIFY(text->text().contains(QStringLiteral("Batch <b>quality</b>")));
        // The text alone proves little, since a QLabel returns its text with the tags whichever
        // way it draws them. The format decides: with Qt's default, AutoText, the <b> in a reason
        // could be drawn as bold type.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        clickAsUser(buttonWithText(d, QStringLiteral("Close")));

        // The same path now answers with a refusal, which applies to the press that follows.
        f.backend.reply("GET", "/api/network/pharmacy/medicines/m1/history", 404, j(R"({"message":"Medicine not found"})"));
        press(f.actions->marketplaceRowActions(QStringLiteral("Medicines"), row), QStringLiteral("History"));
        // The comparison is with the whole toast, so a prefix or a status code added to the
        // server's message would fail.
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Medicine not found"));
    }

    // The disconnect asks first ("Cancel" sends nothing); renewals go at once and count the
    // reminders (0 when the reply names none); a refused renewal says its message alone.
    void headerActions()
    {
        Fixture f;
        const QString gsc = QStringLiteral("/api/platform/seo/gsc/connection");
        f.backend.reply("DELETE", gsc, 200, j(R"({"ok":true})"));
        // The action stays open while its dialog waits for an answer, so it is started without
        // blocking. The holder returned has a value once the action has ended.
        auto cancelled = started(f.actions->disconnectSearchConsole());
        QDialog *d = waitForDialog(QStringLiteral("Disconnect Google Search Console?"));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("Connecting again has to be done on the website (Google sends you back to the website).")));
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        // Waiting for the action to end makes the count of zero below meaningful, because nothing
        // is left running that could still send the request.
        QTRY_VERIFY(cancelled->has_value());
        QCOMPARE(f.backend.requestsTo("DELETE", gsc).size(), 0);
        auto confirmed = started(f.actions->disconnectSearchConsole());
        d = waitForDialog(QStringLiteral("Disconnect Google Search Console?"));
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Disconnect"));
        clickAsUser(actionOf(d));
        QTRY_VERIFY(confirmed->has_value());
        QCOMPARE(f.backend.requestsTo("DELETE", gsc).size(), 1);
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Disconnected"));
        // One reload for two runs: the confirmed disconnect reloads the page and the cancelled one
        // does not.
        QCOMPARE(f.page->loads, 1);

        const QString renewals = QStringLiteral("/api/compliance/assignment-renewals/process");
        // Three replies in turn for three calls: a success without a count, a success with
        // `reminded` 4, then a refusal. The order of the calls below has to follow this order.
        f.backend.reply("POST", renewals, 200, j(R"({"ok":true})")).then(200, j(R"({"reminded":4})"))
            .then(403, j(R"({"message":"Not allowed"})"));
        auto first = started(f.actions->processRenewals());
        QTRY_VERIFY(first->has_value());
        QCOMPARE(f.backend.requestsTo("POST", renewals).at(0).jsonText(), QStringLiteral("{}"));
        // The first reply has no `reminded` field, and the toast has to show 0 for it instead of
        // an empty or missing number.
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Reminders sent: 0"));
        auto second = started(f.actions->processRenewals());
        QTRY_VERIFY(second->has_value());
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Reminders sent: 4"));
        // The count runs through the whole test: one reload from the disconnect and one from each
        // of the two successful renewals make three.
        QCOMPARE(f.page->loads, 3);
        auto refused = started(f.actions->processRenewals());
        QTRY_VERIFY(refused->has_value());
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Not allowed"));
        // Still three, so the refused call reported its message without reloading the page.
        QCOMPARE(f.page->loads, 3);
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after
// it. Through that meta-object Qt Test finds the slots.
QTEST_MAIN(TestPlatformRowActions)
#include "tst_platform_row_actions.moc"
