// The console's own operations driven through their dialogs against the fake backend: the step-up
// (codes, header, validity, reuse, refusals), the hospitals' actions (buttons by role, listing,
// rename, move data behind the step-up, delete with its body, new hospital), the role editor (view
// only, the permission rule, 36 records, the reset asked only once the save has ended), new
// platform administrators, and the reason prompt.
#include "platform_ops_fixture.h"

#include "core/session.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "support/failure_log.h"

#include <QComboBox>
#include <QLabel>

using namespace platformtest;

namespace {

// The same record as the first entry of kHospitals. Its counts return word for word in the move
// dialog's text ("2 sites, 5 users, 40 patients"), so a change here must be made there too.
const char *kHospital = R"({"id":"h-1","name":"Mengo Hospital","sites":2,"users":5,"patients":40})";
// Three hospitals picked for the move test: h-1 is the source, h-2 carries `isTest`, and h-3 is
// the one left to choose. Another plain entry would change the number of targets expected there.
const char *kHospitals = R"([{"id":"h-1","name":"Mengo Hospital","sites":2,"users":5,"patients":40},
    {"id":"h-2","name":"Trial Clinic","isTest":true},{"id":"h-3","name":"Lubaga Hospital"}])";

// Parsed anew on each call and returned by value, so one test cannot change the data another one
// works on.
json::object hospital() { return j(kHospital).as_object(); }
Records hospitals() { return jl(j(kHospitals)); }

// Presses a button of the super admin's action bar for the hospital.
void press(Fixture &f, const QString &label)
{
    // Matches the button by its exact text. With no match nothing is pressed and nothing fails
    // here; the caller notices when the dialog or toast it waits for does not come.
    for (const CellButton &b : f.actions->hospitalActions(hospital(), true, hospitals()))
        if (b.text == label)
            b.onPress();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` supplies the rows for the
// one named before it. A test builds its own Fixture, sets the backend's replies, starts an
// action, works the dialogs as a user would, and then compares the recorded requests, the last
// toast and the page's count of loads. The step-up header and the acting hospital are static state
// outside the Fixture, so what one test leaves there matters to the next.
class TestPlatformActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A good code: the body carries the trimmed code alone, the header holds the token, and the
    // step-up counts until 585 s later (no `expiresInSeconds`); within it a second protected
    // action asks nothing; after it, the dialog comes again.
    void stepUpIsAskedOnceWhileItCounts()
    {
        Fixture f;
        // Set before the action starts, so that the answer is ready whenever the request goes out.
        f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok-1"})"));
        auto first = started(f.actions->ensureStepUp());
        // The blanks around the six digits are there on purpose: the body compared below must hold
        // "123456" without them.
        confirmStepUp(QStringLiteral(" 123456 "));
        // The action goes on in the event loop, so the test polls for its end. Only then may the
        // result be read: the first star reaches the optional, the second its value, and reading
        // an empty optional is undefined.
        QTRY_VERIFY(first->has_value());
        QVERIFY(**first);
        QCOMPARE(f.backend.requestsTo("POST", "/api/auth/mfa/step-up").at(0).jsonText(), QStringLiteral(R"({"token":"123456"})"));
        QCOMPARE(ApiExtras::headers.value(QStringLiteral("x-mfa-step-up")), QStringLiteral("tok-1"));
        // The comparison can be exact because f.now is a clock that the test alone moves. 585 s
        // fits a life of 600 s less the 15 s that the next test shows to count for nothing.
        QCOMPARE(*f.actions->stepUpUntil(), f.now.addSecs(585));

        // One second before the end: 585 - 584 = 1 s is left, so the step-up still counts.
        f.now = f.now.addSecs(584);
        auto again = started(f.actions->ensureStepUp());
        QTRY_VERIFY(again->has_value());
        QVERIFY(**again);
        // The count covers the whole test, so 1 is the first step-up's own request and the second
        // call sent none.
        QCOMPARE(f.backend.requestsTo("POST", "/api/auth/mfa/step-up").size(), 1);

        // 584 + 1 = 585 s, exactly the moment held by stepUpUntil. The end is therefore exclusive:
        // at that instant the step-up no longer counts.
        f.now = f.now.addSecs(1);
        auto expired = started(f.actions->ensureStepUp());
        QDialog *d = waitForDialog(QStringLiteral("Confirm it is you"));
        QVERIFY(d);
        // Cancelling must end the action with false, not leave it waiting, or whatever awaits the
        // step-up would hang.
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QTRY_VERIFY(expired->has_value());
        QVERIFY(!**expired);
        // The header of the earlier step-up stays.
        QCOMPARE(ApiExtras::headers.value(QStringLiteral("x-mfa-step-up")), QStringLiteral("tok-1"));
    }

    // A step-up of 15 s or less counts for nothing; a missing header asks again too.
    void shortOrMissingStepUpAsksAgain()
    {
        Fixture f;
        // The edge of the rule: with 15 s taken off, 15 - 15 = 0 s remain, so the step-up is over
        // the moment it is given. The clock is not moved before the second call.
        f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok-2","expiresInSeconds":15})"));
        auto first = started(f.actions->ensureStepUp());
        confirmStepUp(QStringLiteral("654321"));
        // The first action still has to end, although its step-up is of no use to a later one.
        QTRY_VERIFY(first->has_value());
        auto second = started(f.actions->ensureStepUp());
        QVERIFY(waitForDialog(QStringLiteral("Confirm it is you")));
        clickAsUser(buttonWithText(dialogTitled(QStringLiteral("Confirm it is you")), QStringLiteral("Cancel")));
        QTRY_VERIFY(second->has_value());

        // From here the route answers without `expiresInSeconds`, so this step-up would count for
        // 585 s and time cannot be why the fourth call asks again.
        f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok-3"})"));
        auto third = started(f.actions->ensureStepUp());
        confirmStepUp(QStringLiteral("111111"));
        QTRY_VERIFY(third->has_value());
        // Takes away the header alone and leaves the validity standing. A step-up needs both:
        // without the header a protected request would go out with no token.
        ApiExtras::headers.remove(QStringLiteral("x-mfa-step-up"));
        auto fourth = started(f.actions->ensureStepUp());
        QVERIFY(waitForDialog(QStringLiteral("Confirm it is you")));
        clickAsUser(buttonWithText(dialogTitled(QStringLiteral("Confirm it is you")), QStringLiteral("Cancel")));
        QTRY_VERIFY(fourth->has_value());
        QVERIFY(!**fourth);
    }

    // Switching modes empties the field each time and changes the caption and the rule; the
    // recovery code goes out under its own key.
    void recoveryCodeMode()
    {
        Fixture f;
        f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok-r"})"));
        auto result = started(f.actions->ensureStepUp());
        QDialog *d = waitForDialog(QStringLiteral("Confirm it is you"));
        QVERIFY(d);
        // This pointer is used only until the first switch. After each switch the field is looked
        // up again by name, so the test does not depend on the same widget living on; the mode
        // button is expected to stay.
        QLineEdit *code = lineIn(d, QStringLiteral("field:code"));
        auto *mode = d->findChild<QPushButton *>(QStringLiteral("switchMode"));
        // Five digits, one short of the six the authenticator code needs.
        typeAsUser(code, QStringLiteral("12345"));
        shoot(d, "platform-step-up");
        QVERIFY(!actionOf(d)->isEnabled());
        clickAsUser(mode);
        QCOMPARE(lineIn(d, QStringLiteral("field:code"))->text(), QString());
        QVERIFY(showsText(d, QStringLiteral("Recovery code (each works once)")));
        QCOMPARE(mode->text(), QStringLiteral("Use authenticator code"));
        // Five characters are too few for a recovery code as well; the six of "abcdef" below are
        // enough. Letters are accepted in this mode.
        typeAsUser(lineIn(d, QStringLiteral("field:code")), QStringLiteral("abcde"));
        QVERIFY(!actionOf(d)->isEnabled());
        clickAsUser(mode);
        QCOMPARE(lineIn(d, QStringLiteral("field:code"))->text(), QString());
        QVERIFY(showsText(d, QStringLiteral("6-digit authenticator code")));
        // Back to the recovery code, so the request that follows must be built from the mode in
        // force when the button is clicked, not from the first one.
        clickAsUser(mode);
        typeAsUser(lineIn(d, QStringLiteral("field:code")), QStringLiteral("abcdef"));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_VERIFY(result->has_value());
        QVERIFY(**result);
        QCOMPARE(f.backend.requestsTo("POST", "/api/auth/mfa/step-up").at(0).jsonText(), QStringLiteral(R"({"recoveryCode":"abcdef"})"));
    }

    // Each refusal: one toast, false, and the header and validity as they were.
    void refusedStepUps_data()
    {
        // `reply` is the raw JSON, parsed in the test itself, and `toast` is the whole text
        // expected, not a part of it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        // The code at the start of the message picks a fixed text; the server's words after the
        // colon are not shown. The LOCKED row works the same way.
        QTest::newRow("no authenticator") << 403 << R"({"message":"MFA_ENROLMENT_REQUIRED: set one up"})"
                                          << "Set up an authenticator on the website first (Users page).";
        QTest::newRow("locked") << 429 << R"({"message":"LOCKED: too many attempts"})" << "Too many wrong codes. Wait 15 minutes.";
        // A message without a known code is added, as it stands, to the general sentence.
        QTest::newRow("wrong code") << 401 << R"({"message":"Invalid code"})" << "That code was not accepted. Invalid code";
        // Status 200 is not enough: without a token there is nothing to put in the header, so an
        // empty one is a refusal even with a validity of 600 s. The next row does the same with
        // the key absent.
        QTest::newRow("no token") << 200 << R"({"stepUpToken":"","expiresInSeconds":600})"
                                  << "That code was not accepted. No step-up token returned.";
        QTest::newRow("token absent") << 200 << R"({})" << "That code was not accepted. No step-up token returned.";
    }
    void refusedStepUps()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        Fixture f;
        // The byte array is a temporary that lives to the end of this statement, so the text must
        // be parsed within it.
        f.backend.reply("POST", "/api/auth/mfa/step-up", status, j(reply.toUtf8().constData()));
        auto result = started(f.actions->ensureStepUp());
        confirmStepUp(QStringLiteral("123456"));
        QTRY_VERIFY(result->has_value());
        QVERIFY(!**result);
        QTRY_COMPARE(lastToast(f.page.get()), toast);
        // Holds only if the header was absent at the start, though tests before this one set it in
        // the shared ApiExtras::headers.
        QVERIFY(!ApiExtras::headers.contains(QStringLiteral("x-mfa-step-up")));
        QVERIFY(!f.actions->stepUpUntil());
        // That something does not happen cannot be polled for, so the loop runs for a moment to
        // let a wrongly reopened dialog appear before the check.
        QTest::qWait(50);
        QVERIFY(!dialogTitled(QStringLiteral("Confirm it is you"))); // not opened again
    }

    // The action bar by role; "Manage" acts for the hospital without a request.
    void hospitalBarByRole()
    {
        // The role given here and the `false` passed below must agree: both stand for someone who
        // is not a super admin. "Documents", which press() finds with `true`, is missing from this
        // bar.
        Fixture support(QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
        QStringList texts;
        for (const CellButton &b : support.actions->hospitalActions(hospital(), false, hospitals()))
            texts << b.text;
        QCOMPARE(texts, (QStringList{"Manage", "Rename", "Listing"}));
        // The JSON arguments are temporaries, gone once this statement ends, while onPress runs
        // after it. The buttons must therefore keep their own copy of what they need from the
        // hospital.
        const CellButtons bar = support.actions->hospitalActions(hospital(), false, hospitals());
        QCOMPARE(bar.at(0).look, CellButton::Look::Primary);
        // Index 0 is "Manage", as the order compared above makes sure.
        bar.at(0).onPress();
        // Checked first because the two lines below read through it.
        QVERIFY(ActAs::current());
        QCOMPARE(ActAs::current()->id, QStringLiteral("h-1"));
        QCOMPARE(ActAs::current()->name, QStringLiteral("Mengo Hospital"));
        // The acting hospital outlives the Fixture, so it is given up here; otherwise later tests
        // would run while acting for h-1.
        ActAs::exit();
        QVERIFY(support.backend.requests().isEmpty());
    }

    // Documents: the hospital's verification page in a dialog of its own, every request of the
    // page naming the hospital; the cross closes it.
    void documentsShowTheHospitalsVerification()
    {
        Fixture f;
        f.backend.reply("GET", "/api/desktop/review/state", 200, j(R"({"unlocked":true})"));
        f.backend.replyRecorded("GET", "/api/desktop/online/any/network/hospital-verification", "network-hospital-verification");
        press(f, QStringLiteral("Documents"));
        QDialog *d = waitForDialog(QStringLiteral("Documents: Mengo Hospital"));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("Documents: Mengo Hospital")));
        shoot(d, "platform-hospital-documents");
        // The dialog may be up before its page has sent anything, hence the polling. Waiting for
        // exactly one request also makes the at(0) below valid.
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/desktop/online/any/network/hospital-verification").size(), 1);
        QCOMPARE(f.backend.requestsTo("GET", "/api/desktop/online/any/network/hospital-verification").at(0).queryValue("organizationId"),
                 std::optional<QString>(QStringLiteral("h-1")));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("closeDocuments")));
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Documents: Mengo Hospital")));
    }

    // Listing: the reply as indented text under the hospital's name; a refusal is its message alone.
    void listingShowsTheReplyAsText()
    {
        Fixture f;
        // The reply covers the cases of the text form: a plain value, a null, and a list holding
        // an object.
        f.backend.reply("GET", "/api/platform/hospitals/h-1/listing-status", 200,
                        j(R"({"listingStatus":"LISTED","reason":null,"sites":[{"name":"Main"}]})"));
        press(f, QStringLiteral("Listing"));
        QDialog *d = waitForDialog(QStringLiteral("Public listing: Mengo Hospital"));
        QVERIFY(d);
        // Null becomes a dash. Each level adds two blanks: `sites` stands at none, its item's "-"
        // at two, and the fields of that item at four.
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("listingText"))->text(),
                 QStringLiteral("listingStatus: LISTED\nreason: —\nsites:\n  -\n    name: Main"));
        clickAsUser(buttonWithText(d, QStringLiteral("Close")));
        // The first dialog has to be closed before this second press, or the check at the end
        // could find the old one under the same title.
        f.backend.reply("GET", "/api/platform/hospitals/h-1/listing-status", 404, j(R"({"message":"Hospital not found"})"));
        press(f, QStringLiteral("Listing"));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Hospital not found"));
        // Looked at only after the toast, when the refusal has already been dealt with; earlier, a
        // missing dialog would prove nothing.
        QVERIFY(!dialogTitled(QStringLiteral("Public listing: Mengo Hospital")));
    }

    // Rename: Save only for two characters or more; the trimmed name goes out, then a reload.
    void renameSendsTheTrimmedName()
    {
        Fixture f;
        f.backend.reply("PATCH", "/api/platform/hospitals/h-1", 200, j(R"({"id":"h-1"})"));
        press(f, QStringLiteral("Rename"));
        QDialog *d = waitForDialog(QStringLiteral("Rename hospital"));
        QVERIFY(d);
        QLineEdit *name = lineIn(d, QStringLiteral("field:name"));
        QCOMPARE(name->text(), QStringLiteral("Mengo Hospital"));
        // Three characters as typed but one after trimming, so the minimum of two is measured on
        // the trimmed name.
        replaceAsUser(name, QStringLiteral(" M "));
        QVERIFY(!actionOf(d)->isEnabled());
        replaceAsUser(name, QStringLiteral("  Mengo Referral  "));
        clickAsUser(actionOf(d));
        // Waiting for the reload also makes sure that the PATCH has been recorded, so at(0) below
        // has something to read.
        QTRY_COMPARE(f.page->loads, 1);
        QCOMPARE(f.backend.requestsTo("PATCH", "/api/platform/hospitals/h-1").at(0).jsonText(), QStringLiteral(R"({"name":"Mengo Referral"})"));
        // Read without polling, so the toast must already be up when the reload is seen.
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Hospital renamed"));
        QCOMPARE(f.page->loads, 1);
    }

    // Move data: the step-up first; the targets leave out the hospital and the test one; enabled
    // once a target is chosen and the name typed in any case with blanks, which goes out trimmed
    // as typed; a refused step-up ends it before its dialog.
    void moveDataAfterStepUp()
    {
        Fixture f;
        // First run: the backend rejects the code, and the action has to end there although
        // nothing was cancelled.
        f.backend.reply("POST", "/api/auth/mfa/step-up", 401, j(R"({"message":"Invalid code"})"));
        auto refused = started(f.actions->_moveData(hospital(), hospitals()));
        confirmStepUp(QStringLiteral("000000"));
        QTRY_VERIFY(refused->has_value());
        QTest::qWait(50);
        QVERIFY(!dialogTitled(QStringLiteral("Move data from Mengo Hospital")));

        f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok-m"})"));
        f.backend.reply("POST", "/api/platform/hospitals/h-1/move-data", 200, j(R"({"movedSites":2})"));
        // Second run on the same fixture. The refusal left no valid step-up behind, so the code is
        // asked for again.
        auto done = started(f.actions->_moveData(hospital(), hospitals()));
        confirmStepUp(QStringLiteral("123456"));
        QDialog *d = waitForDialog(QStringLiteral("Move data from Mengo Hospital"));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("Moves all sites, staff, patients, visits, invoices and other records (2 sites, 5 users, 40 patients) "
                                            "into the hospital you choose. All or nothing. Audit history stays with the old hospital.")));
        QVERIFY(showsText(d, QStringLiteral("Type \"Mengo Hospital\" to confirm")));
        auto *target = d->findChild<QComboBox *>(QStringLiteral("field:target"));
        // Two entries: the placeholder and h-3. Of the three hospitals h-1 is the source and h-2
        // is marked `isTest`.
        QCOMPARE(target->count(), 2);
        QCOMPARE(target->itemText(0), QStringLiteral("Choose…"));
        QCOMPARE(target->itemText(1), QStringLiteral("Lubaga Hospital"));
        // The name is right but the placeholder is still chosen, so the button stays off. This
        // shows that both conditions are needed, not only the last one met.
        typeAsUser(lineIn(d, QStringLiteral("field:confirm")), QStringLiteral("  mengo HOSPITAL "));
        QVERIFY(!actionOf(d)->isEnabled());
        // setCurrentIndex emits currentIndexChanged but not activated, which is kept for the
        // user's own choice. A form listening to activated alone would leave the button disabled
        // here.
        target->setCurrentIndex(1);
        QTRY_VERIFY(actionOf(d)->isEnabled());
        shoot(d, "platform-move-data");
        clickAsUser(actionOf(d));
        QTRY_VERIFY(done->has_value());
        // The loose match serves only to enable the button. What goes out is the user's own "mengo
        // HOSPITAL", not the stored "Mengo Hospital", and the target goes as its id.
        QCOMPARE(f.backend.requestsTo("POST", "/api/platform/hospitals/h-1/move-data").at(0).jsonText(),
                 QStringLiteral(R"({"targetId":"h-3","confirmName":"mengo HOSPITAL"})"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/platform/hospitals/h-1/move-data").at(0).header("x-mfa-step-up"), QStringLiteral("tok-m"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Data moved. The list now shows the new counts."));
        // One reload for both runs together: the refused one caused none.
        QCOMPARE(f.page->loads, 1);
    }

    // Delete asks no step-up and sends the typed name in the DELETE's JSON body; the backend's
    // refusal is shown in its own words and nothing is reloaded.
    void deleteCarriesItsBody()
    {
        Fixture f;
        f.backend.reply("DELETE", "/api/platform/hospitals/h-1", 409, j(R"({"message":"Hospital still has 40 patients"})"));
        auto done = started(f.actions->_deleteHospital(hospital()));
        QDialog *d = waitForDialog(QStringLiteral("Delete Mengo Hospital"));
        QVERIFY(d);
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Delete hospital"));
        // The first word alone must not do; the whole name is needed.
        typeAsUser(lineIn(d, QStringLiteral("field:confirm")), QStringLiteral("Mengo"));
        QVERIFY(!actionOf(d)->isEnabled());
        // The typing is added to what is there: "Mengo" and " hospital " make "Mengo hospital ",
        // which matches once trimmed and without regard to case. The blank between the words comes
        // from this second piece.
        typeAsUser(lineIn(d, QStringLiteral("field:confirm")), QStringLiteral(" hospital "));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_COMPARE(f.backend.requestsTo("DELETE", "/api/platform/hospitals/h-1").size(), 1);
        const auto sent = f.backend.requestsTo("DELETE", "/api/platform/hospitals/h-1").at(0);
        QCOMPARE(sent.jsonText(), QStringLiteral(R"({"confirmName":"Mengo hospital"})"));
        // A DELETE often has no body at all, so the header that marks this one as JSON is checked
        // along with it.
        QCOMPARE(sent.header("content-type"), QStringLiteral("application/json"));
        // Polled because the request is recorded before its reply has been handled. This action
        // puts "Error: " before the message; the listing and the new hospital show the message
        // bare.
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: Hospital still has 40 patients"));
        QCOMPARE(f.page->loads, 0);
        // Back as typed, for another try or Cancel.
        QTRY_VERIFY(dialogTitled(QStringLiteral("Delete Mengo Hospital")));
        // After a refusal the same action waits on the reopened dialog, so it ends only when that
        // is cancelled.
        clickAsUser(buttonWithText(dialogTitled(QStringLiteral("Delete Mengo Hospital")), QStringLiteral("Cancel")));
        QTRY_VERIFY(done->has_value());
        QVERIFY(f.backend.requestsTo("POST", "/api/auth/mfa/step-up").isEmpty());
    }

    // New hospital: its rule, the trimmed body, the toast by `emailStatus`, and a refusal shown as
    // the backend's message alone.
    void newHospital_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("loads");
        QTest::newRow("sent") << 201 << R"({"emailStatus":"SENT"})" << "Hospital created" << 1;
        // The hospital exists even though its e-mail failed, so this counts as a success: the page
        // reloads once and the dialog does not return.
        QTest::newRow("e-mail failed") << 201 << R"({"emailStatus":"FAILED"})"
                                       << "Hospital created, but the welcome email could not be sent. Resend it from the hospital's staff page." << 1;
        QTest::newRow("refused") << 409 << R"({"message":"That email is already in use"})" << "That email is already in use" << 0;
    }
    void newHospital()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        QFETCH(int, loads);
        // A support administrator is enough here, and no step-up is confirmed on the way to the
        // dialog.
        Fixture f(QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
        f.backend.reply("POST", "/api/platform/organisations", status, j(reply.toUtf8().constData()));
        auto done = started(f.actions->newHospital());
        QDialog *d = waitForDialog(QStringLiteral("New hospital"));
        QVERIFY(d);
        typeAsUser(lineIn(d, QStringLiteral("field:organisationName")), QStringLiteral(" Mengo "));
        typeAsUser(lineIn(d, QStringLiteral("field:adminFirstName")), QStringLiteral("Ann"));
        typeAsUser(lineIn(d, QStringLiteral("field:adminLastName")), QStringLiteral("Okot"));
        // The other fields are filled, so the button is held back by the address alone:
        // "ann@mengo" has no dot after the @.
        typeAsUser(lineIn(d, QStringLiteral("field:adminEmail")), QStringLiteral("ann@mengo"));
        QVERIFY(!actionOf(d)->isEnabled());
        typeAsUser(lineIn(d, QStringLiteral("field:adminEmail")), QStringLiteral(".ug "));
        QVERIFY(actionOf(d)->isEnabled());
        shoot(d, "platform-new-hospital");
        clickAsUser(actionOf(d));
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/platform/organisations").size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/platform/organisations").at(0).jsonText(),
                 QStringLiteral(R"({"organisationName":"Mengo","adminFirstName":"Ann","adminLastName":"Okot","adminEmail":"ann@mengo.ug"})"));
        QTRY_COMPARE(lastToast(f.page.get()), toast);
        // A refusal brings the form back and the action goes on waiting, so it has to be
        // cancelled. After a success there is no dialog left to close.
        if (status >= 400) {
            QTRY_VERIFY(dialogTitled(QStringLiteral("New hospital")));
            clickAsUser(buttonWithText(dialogTitled(QStringLiteral("New hospital")), QStringLiteral("Cancel")));
        }
        QTRY_VERIFY(done->has_value());
        QCOMPARE(f.page->loads, loads);
    }

    // A view-only role (the recorded super admin's own): "View", the note, disabled boxes, "Close",
    // nothing sent and no reset offered.
    void viewOnlyRole()
    {
        Fixture f;
        const json::value recorded = FakeBackend::recorded(QStringLiteral("platform-roles"));
        // The view has no parent here, so the unique_ptr owns it and deletes it when the test
        // ends.
        std::unique_ptr<QWidget> view(f.actions->rolesView(recorded.as_object()));
        auto *table = view->findChild<RecordsTable *>(QStringLiteral("roles"));
        QVERIFY(table);
        view->resize(1100, 700);
        view->show();
        shoot(view.get(), "platform-roles-view");
        // Column 4 holds the button's text. The rows follow the recorded reply, where the first
        // role is view only and the second can be edited; a new recording with another order would
        // break these two lines.
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("View"));
        QCOMPARE(table->model()->index(1, 4).data().toString(), QStringLiteral("Edit"));
        json::object role;
        // Takes a role from the recording by its `editable` flag instead of by name. With several
        // matches the last one is kept, and the check below stops the test if there is none.
        for (const json::object &r : J(recorded)["roles"].objects())
            if (!J(r)["editable"].flag())
                role = r;
        QVERIFY(!role.empty());
        auto done = started(f.actions->_editRole(role));
        QDialog *d = waitForDialog(J(role)["label"].str() + QStringLiteral(" (") + J(role)["tier"].str() + QLatin1Char(')'));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("This role is at or above your level, so it can only be viewed.")));
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Close"));
        const auto boxes = d->findChildren<TickBox *>();
        // 36 features with four boxes each: 36 × 4 = 144. The same 36 is the number of records the
        // editor sends when it saves.
        QCOMPARE(boxes.size(), 144);
        for (TickBox *b : boxes)
            QVERIFY(!b->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_VERIFY(done->has_value());
        // Time for a reset question to appear if one were wrongly offered after the editor.
        QTest::qWait(50);
        QVERIFY(!openDialog(nullptr, 100));
        QCOMPARE(f.backend.requests().size(), 0);
    }

    // An editable, customised role: the rule on the boxes, 36 records saved, and the reset
    // question only once the save has answered; confirming it resets.
    void editAndResetACustomisedRole()
    {
        Fixture f;
        // Only `patients` has a record. Features without one, such as `billing`, start with no box
        // ticked, yet the save has to send them too.
        const json::object role = j(R"({"role":"RECEPTION","label":"Receptionist","tier":"Front desk","editable":true,"customised":true,
            "perms":[{"feature":"patients","canView":true,"canCreate":true,"canEdit":true,"canDelete":true}]})").as_object();
        // The delay must stay well above the 200 ms waited below, or the save would already be
        // answered when the test checks that no question is open.
        f.backend.reply("PUT", "/api/platform/roles/RECEPTION/permissions", 200, j(R"({"role":"RECEPTION"})")).delay(600);
        f.backend.reply("POST", "/api/platform/roles/RECEPTION/reset", 200, j(R"({"role":"RECEPTION"})"));
        auto done = started(f.actions->_editRole(role));
        QDialog *d = waitForDialog(QStringLiteral("Receptionist (Front desk)"));
        QVERIFY(d);
        // The boxes are named by feature and action. The one for creating is called "add" here,
        // while its key in the body is `canCreate`.
        auto box = [d](const char *name) { return d->findChild<TickBox *>(QString::fromLatin1(name)); };
        QVERIFY(box("perm:patients:delete")->isChecked());
        // Nothing may be done with what cannot be seen, so clearing "view" clears the other three
        // as well.
        clickAsUser(box("perm:patients:view"));
        for (const char *n : {"perm:patients:view", "perm:patients:add", "perm:patients:edit", "perm:patients:delete"})
            QVERIFY2(!box(n)->isChecked(), n);
        // The rule the other way round: ticking "delete" brings "view" with it but leaves "add"
        // and "edit" alone.
        clickAsUser(box("perm:billing:delete"));
        shoot(d, "platform-role-editor");
        QVERIFY(box("perm:billing:view")->isChecked());
        QVERIFY(box("perm:billing:delete")->isChecked());
        clickAsUser(actionOf(d));
        QTRY_COMPARE(f.backend.requestsTo("PUT", "/api/platform/roles/RECEPTION/permissions").size(), 1);
        // The save is still on its way: no question yet.
        QTest::qWait(200);
        // About 200 of the 600 ms have passed, so a question at this point would mean that the
        // editor did not wait for the reply.
        QVERIFY(!dialogTitled(QStringLiteral("Reset Receptionist?")));
        // This wait has to outlast the rest of the delay, some 400 ms.
        QDialog *reset = waitForDialog(QStringLiteral("Reset Receptionist?"));
        QVERIFY(reset);
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Receptionist saved."));
        // Kept as a copy of its own because `perms` below is a reference into it and must not
        // outlive the value it points to.
        const json::value sent = *f.backend.requestsTo("PUT", "/api/platform/roles/RECEPTION/permissions").at(0).jsonBody;
        const json::array &perms = sent.as_object().at("permissions").as_array();
        QCOMPARE(perms.size(), std::size_t(36));
        for (const json::value &p : perms) {
            const J r(p);
            // The flags are joined in the order view, create, edit, delete, so
            // "truefalsefalsetrue" is the billing row as the click on "delete" left it.
            if (r["feature"].str() == QLatin1String("billing"))
                QCOMPARE(QStringLiteral("%1%2%3%4").arg(r["canView"].str(), r["canCreate"].str(), r["canEdit"].str(), r["canDelete"].str()),
                         QStringLiteral("truefalsefalsetrue"));
            if (r["feature"].str() == QLatin1String("patients"))
                QVERIFY(!r["canView"].flag() && !r["canDelete"].flag());
        }
        QCOMPARE(actionOf(reset)->text(), QStringLiteral("Reset to built-in"));
        clickAsUser(actionOf(reset));
        QTRY_VERIFY(done->has_value());
        QCOMPARE(f.backend.requestsTo("POST", "/api/platform/roles/RECEPTION/reset").size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/platform/roles/RECEPTION/reset").at(0).jsonText(), QStringLiteral("{}"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Receptionist reset to the built-in default."));
        // One reload after the save and a second after the reset.
        QCOMPARE(f.page->loads, 2);
    }

    // Cancelling the editor of a customised role still asks; cancelling that sends nothing.
    void cancelledEditorStillOffersReset()
    {
        Fixture f;
        // There is no `perms` at all, so the editor must also open for a role whose reply lacks
        // the list.
        const json::object role = j(R"({"role":"RECEPTION","label":"Receptionist","tier":"Front desk","editable":true,"customised":true})").as_object();
        auto done = started(f.actions->_editRole(role));
        QDialog *d = waitForDialog(QStringLiteral("Receptionist (Front desk)"));
        QVERIFY(d);
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QDialog *reset = waitForDialog(QStringLiteral("Reset Receptionist?"));
        QVERIFY(reset);
        clickAsUser(buttonWithText(reset, QStringLiteral("Cancel")));
        QTRY_VERIFY(done->has_value());
        QVERIFY(f.backend.requests().isEmpty());
    }

    // Create administrator: the step-up first, "Generate" fills a valid password, the body as the
    // form holds it, and the toasts of success (by `fullName`, else the e-mail as typed) and of
    // refusal.
    void createAdministrator_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        // Only the start of a success toast can stand in a row, since the password after it is
        // generated during the test. For the refusal this is the whole text.
        QTest::addColumn<QString>("toastStart");
        QTest::newRow("created") << 201 << R"({"fullName":"Jo Akello"})" << "Administrator created: Jo Akello. Temporary password: ";
        QTest::newRow("created, no name") << 201 << R"({})" << "Administrator created:  jo@plat.ug . Temporary password: ";
        QTest::newRow("creator on a temporary password") << 403 << R"({"message":"PASSWORD_CHANGE_REQUIRED"})"
                                                         << "Change your own temporary password first, then try again.";
    }
    void createAdministrator()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, toastStart);
        Fixture f;
        f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok-a"})"));
        f.backend.reply("POST", "/api/platform/users", status, j(reply.toUtf8().constData()));
        auto done = started(f.actions->createPlatformAdmin());
        confirmStepUp(QStringLiteral("123456"));
        QDialog *d = waitForDialog(QStringLiteral("Create a platform administrator"));
        QVERIFY(d);
        typeAsUser(lineIn(d, QStringLiteral("field:firstName")), QStringLiteral("Jo"));
        typeAsUser(lineIn(d, QStringLiteral("field:lastName")), QStringLiteral("Akello"));
        typeAsUser(lineIn(d, QStringLiteral("field:email")), QStringLiteral(" jo@plat.ug "));
        auto *role = d->findChild<QComboBox *>(QStringLiteral("field:role"));
        QCOMPARE(role->currentData().toString(), QStringLiteral("PLATFORM_SUPER_ADMIN"));
        // Moves off the default so that the body shows the chosen role, not the one the form began
        // with.
        role->setCurrentIndex(1);
        // Everything but the password is filled in, so that alone keeps the button off.
        QVERIFY(!actionOf(d)->isEnabled());
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("generate")));
        // Read before the form is sent, while the dialog still holds it; both the body and the
        // toast are compared with it below.
        const QString password = lineIn(d, QStringLiteral("field:password"))->text();
        QCOMPARE(password.size(), 17);
        QVERIFY(actionOf(d)->isEnabled());
        shoot(d, "platform-create-administrator");
        clickAsUser(actionOf(d));
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/platform/users").size(), 1);
        const auto sent = f.backend.requestsTo("POST", "/api/platform/users").at(0);
        // The password is put in for %1 without escaping, so the comparison relies on it having no
        // character that JSON would escape, such as a quote or a backslash.
        QCOMPARE(sent.jsonText(), QStringLiteral(R"({"firstName":"Jo","lastName":"Akello","email":"jo@plat.ug","role":"PLATFORM_SUPPORT_ADMIN",)"
                                                 R"("password":"%1","authorisation":{}})").arg(password));
        QCOMPARE(sent.header("x-mfa-step-up"), QStringLiteral("tok-a"));
        // The password is shown only when the account was created; a refusal must not repeat it.
        const QString told = status < 400 ? toastStart + password : toastStart;
        QTRY_COMPARE(lastToast(f.page.get()), told);
        if (status >= 400) {
            QTRY_VERIFY(dialogTitled(QStringLiteral("Create a platform administrator")));
            clickAsUser(buttonWithText(dialogTitled(QStringLiteral("Create a platform administrator")), QStringLiteral("Cancel")));
        }
        QTRY_VERIFY(done->has_value());
        QCOMPARE(f.page->loads, status < 400 ? 1 : 0);
    }

    // The step-up code and token and the temporary password reach no log: not Qt's messages, not
    // the failure reporter, also when the page closes while the creation is on its way (the
    // late outcome is told without the password).
    void secretsReachNoLog()
    {
        // Qt takes the message handler as a plain function pointer, which a lambda with captures
        // cannot become. A static list can be used without capturing, but it lives on between runs
        // and so is cleared first.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
        // Stands outside the block below so that its lines can still be read once the Fixture is
        // gone.
        FailureLog failures;
        {
            // The inner block ends the Fixture while the handler is still in place, so messages
            // written during its teardown are collected too.
            Fixture f;
            f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"secret-token-77"})"));
            // Late enough for the page to be closed before the answer comes.
            f.backend.reply("POST", "/api/platform/users", 201, j(R"({"fullName":"Jo Akello"})")).delay(400);
            (void)started(f.actions->createPlatformAdmin());
            confirmStepUp(QStringLiteral("864209"));
            QDialog *d = waitForDialog(QStringLiteral("Create a platform administrator"));
            QVERIFY(d);
            typeAsUser(lineIn(d, QStringLiteral("field:firstName")), QStringLiteral("Jo"));
            typeAsUser(lineIn(d, QStringLiteral("field:lastName")), QStringLiteral("Akello"));
            typeAsUser(lineIn(d, QStringLiteral("field:email")), QStringLiteral("jo@plat.ug"));
            // Typed, not generated, so that the exact text is known and can be searched for at the
            // end.
            typeAsUser(lineIn(d, QStringLiteral("field:password")), QStringLiteral("Sup3r-secret-pass"));
            clickAsUser(actionOf(d));
            // The request has to reach the backend before the page goes; closing earlier would
            // test a creation that was never sent.
            QTRY_COMPARE(f.backend.requestsTo("POST", "/api/platform/users").size(), 1);
            // With the actions and the page both gone there is no place left for a toast, so the
            // outcome has to be told through the failure reporter.
            f.actions.reset();
            f.page.reset();
            // The backend must still be alive here, as its delayed answer is what brings this
            // line.
            QTRY_COMPARE(failures.lines().size(), 1);
        }
        // Put back before the final checks, so that what they print goes through the earlier
        // handler and is not collected in the list.
        qInstallMessageHandler(previous);
        QCOMPARE(failures.lines().at(0), QStringLiteral("The new administrator was saved."));
        // Each collected line of either kind is searched for the token, the code and the password,
        // and a line that holds one is named in the failure.
        for (const QString &line : failures.lines() + messages)
            for (const char *secret : {"secret-token-77", "864209", "Sup3r-secret-pass"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }

    // Blanks alone are no reason, so they leave the button off. The second piece is added after
    // them, and the answer comes back trimmed at both ends.
    void askReason()
    {
        Fixture f;
        auto answer = started(f.actions->askReason(QStringLiteral("Why suspend?")));
        QDialog *d = waitForDialog(QStringLiteral("Why suspend?"));
        QVERIFY(d);
        QPlainTextEdit *text = d->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit();
        typeAsUser(text, QStringLiteral("   "));
        QVERIFY(!actionOf(d)->isEnabled());
        typeAsUser(text, QStringLiteral(" recall notice "));
        clickAsUser(actionOf(d));
        QTRY_VERIFY(answer->has_value());
        // Two optionals lie one inside the other: the outer one tells that the prompt has ended,
        // the inner one holds the reason given.
        QCOMPARE(**answer, std::optional<QString>(QStringLiteral("recall notice")));
    }
};

// Supplies main() with the application object that the dialogs need. The class is declared in a
// .cpp file with Q_OBJECT, so the generated .moc has to be included below it.
QTEST_MAIN(TestPlatformActions)
#include "tst_platform_actions.moc"
