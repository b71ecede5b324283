// The online pages' acceptances through every fault a write meets: what reached the backend and
// under which request key, and what the page then says: done (the resend answered, or the read
// back finding it accepted), or not, with the ticks and the open document kept for another try.
#include "core/json_view.h"
#include "kit/small_controls.h"
#include "screens/network/my_agreements.h"
#include "screens/network/my_network_profile.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/write_faults.h"

#include <QtTest>

namespace {

// The literal is copied up to its terminating zero, so the text handed in must be complete JSON in
// one string.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Both the profile's own address, read with GET and saved with PATCH, and the stem of the contract
// addresses, such as kMe + "/contracts/k1/accept".
const QString kMe = QStringLiteral("/api/desktop/online/any/network/me");
const QString kAssignments = QStringLiteral("/api/desktop/online/any/compliance/my-assignments");

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot without that ending, which then runs once per row with a new backend and page, so
// nothing carries over from one fault to the next.
class TestOnlinePagesWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contractAcceptance_data() { addWriteFaultRows(); }
    // Each row pairs a fault with what a later read finds. The page is opened on a viewed
    // contract, its boxes are ticked, the fault is scripted and the button pressed once, and then
    // the requests and the page's words are checked.
    void contractAcceptance()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<PractitionerBody> f;
        // The answers for the opening reads are set before f.open, because the page asks for them
        // as it opens.
        f.backend.reply(QStringLiteral("GET"), kMe, 200, parse(R"({"legalName":"Dr A"})"));
        const char *viewed = R"({"data":[{"id":"k1","contractReference":"NC-1","status":"VIEWED"}]})";
        const char *accepted = R"({"data":[{"id":"k1","contractReference":"NC-1","status":"ACCEPTED"}]})";
        f.backend.reply(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), 200, parse(viewed));
        f.open(1200, [] {});
        QTRY_VERIFY(f.screen->_profile().has_value());
        QWidget *contract = shown<QWidget>(f.screen.get(), QStringLiteral("contract-k1"));
        // Every box inside this one card is ticked, however many the card has, so the test does
        // not depend on their number or wording.
        for (TickBox *tick : contract->findChildren<TickBox *>())
            clickAsUser(tick);

        // The same path serves the scripted fault and the later count of requests; if the two
        // differed, the count would look at an address the fault was never set on.
        const QString path = kMe + QStringLiteral("/contracts/k1/accept");
        scriptWriteFault(f.backend, QStringLiteral("POST"), path, fault, parse(R"({"id":"k1","status":"ACCEPTED"})"));
        // What the read back after an unclear answer finds.
        f.backend.reply(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), 200, parse(savedOnReload ? accepted : viewed));
        // Created just before the press, so signals from the page's opening are not in its count
        // and the wait below is for the acceptance itself.
        QSignalSpy settled(f.screen.get(), &PractitionerBody::settled);
        clickAsUser(buttonWithText(contract, QStringLiteral("Accept agreement")));
        // At least one signal is enough, since the count may have passed one by the time it is
        // looked at. Ten seconds leave room for the faults that take a resend or a read back.
        QTRY_VERIFY_WITH_TIMEOUT(settled.count() >= 1, 10000);
        checkSentOnce(f.backend, QStringLiteral("POST"), path, fault);
        QVERIFY(!f.screen->_busy());

        // A row that counts as done ends here; everything after the return describes a write that
        // was not done.
        if (doneAtFirst(fault, savedOnReload)) {
            QCOMPARE(lastToast(f.screen.get()), QStringLiteral("Agreement accepted. An administrator will activate it."));
            return;
        }
        // A server error has a message of its own. The other faults that end undone share the
        // sentence about having checked, because their answer was unclear and a read settled it.
        const QString said = fault == WriteFault::ServerError ? QString::fromUtf8(kServerErrorMessage)
                                                              : QStringLiteral("The answer did not arrive, so we checked: it was not saved.");
        // An absent error becomes an empty string, so a page that says nothing fails as a readable
        // comparison.
        QCOMPARE(f.screen->_error().value_or(QString()), said);
        // Still offered, still ticked: the next press is another try.
        QPushButton *again = buttonWithText(shown<QWidget>(f.screen.get(), QStringLiteral("contract-k1")), QStringLiteral("Accept agreement"));
        // The button was found again by name, not through the earlier contract pointer, because
        // the read back may have rebuilt the card. The null check comes first so that a missing
        // button fails the test and does not crash it.
        QVERIFY(again && again->isEnabled());
    }

    // The profile saved: found saved when the profile read back holds what was sent; not found,
    // what was typed stays in the form (the read back does not overwrite it).
    void profileSave_data() { addWriteFaultRows(); }
    void profileSave()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<PractitionerBody> f;
        // The stored phone "0772 000" differs from the "0701 999" typed later, so the field's text
        // tells whether the form or the record won.
        f.backend.reply(QStringLiteral("GET"), kMe, 200, parse(R"({"legalName":"Dr A","phone":"0772 000","languages":["English"]})"));
        f.backend.reply(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), 200, parse(R"({"data":[]})"));
        f.open(1200, [] {});
        QTRY_VERIFY(f.screen->_profile().has_value());
        replaceAsUser(f.screen->field(QStringLiteral("phone"))->lineEdit(), QStringLiteral("0701 999"));

        // The save goes to the address the profile is read from, so only the method keeps the
        // scripted fault apart from the reads.
        scriptWriteFault(f.backend, QStringLiteral("PATCH"), kMe, fault, parse(R"({"id":"p"})"));
        // Scripted after the page has opened, so it answers only later reads: with "0701 999" the
        // save is found to have been made, with "0772 000" it is not.
        f.backend.reply(QStringLiteral("GET"), kMe, 200,
                        parse(savedOnReload ? R"({"legalName":"Dr A","phone":"0701 999","languages":["English"]})"
                                            : R"({"legalName":"Dr A","phone":"0772 000","languages":["English"]})"));
        QSignalSpy settled(f.screen.get(), &PractitionerBody::settled);
        clickAsUser(buttonWithText(f.screen.get(), QStringLiteral("Save profile")));
        QTRY_VERIFY_WITH_TIMEOUT(settled.count() >= 1, 10000);
        checkSentOnce(f.backend, QStringLiteral("PATCH"), kMe, fault);
        QVERIFY(!f.screen->_busy());
        // Checked ahead of the branch because it holds for both outcomes: a saved profile has this
        // number, and an unsaved one keeps what was typed even though the read back says "0772
        // 000".
        QCOMPARE(f.screen->field(QStringLiteral("phone"))->text(), QStringLiteral("0701 999"));
        if (doneAtFirst(fault, savedOnReload)) {
            QCOMPARE(lastToast(f.screen.get()), QStringLiteral("Profile saved"));
            return;
        }
        const QString said = fault == WriteFault::ServerError ? QString::fromUtf8(kServerErrorMessage)
                                                              : QStringLiteral("The answer did not arrive, so we checked: it was not saved.");
        QCOMPARE(f.screen->_error().value_or(QString()), said);
    }

    void assignmentAcceptance_data() { addWriteFaultRows(); }
    // The same faults on a page that works in two steps: the document has to be opened, which is
    // itself a POST, before it can be ticked and accepted.
    void assignmentAcceptance()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<AgreementsBody> f;
        const char *open = R"({"data":[{"id":"a1","title":"Terms","versionLabel":"1","status":"VIEWED","canAct":true}]})";
        const char *done = R"({"data":[{"id":"a1","title":"Terms","versionLabel":"1","status":"COMPLETED","canAct":true}]})";
        f.backend.reply(QStringLiteral("GET"), kAssignments, 200, parse(open));
        // Opening the document is answered normally in every row, so the fault falls on the
        // acceptance alone.
        f.backend.reply(QStringLiteral("POST"), kAssignments + QStringLiteral("/a1/view"), 200,
                        parse(R"({"acceptanceRoute":"ACCEPTANCE","sections":[{"heading":"1","paragraphs":["x"]}]})"));
        f.open(1100, [] {});
        QTRY_VERIFY(f.screen->_assignments().has_value());
        QSignalSpy settled(f.screen.get(), &AgreementsBody::settled);
        clickAsUser(buttonWithText(f.screen.get(), QStringLiteral("Open and read")));
        QTRY_VERIFY(f.screen->_document().has_value());
        clickAsUser(f.screen->findChild<TickBox *>());

        const QString path = kAssignments + QStringLiteral("/a1/accept");
        scriptWriteFault(f.backend, QStringLiteral("POST"), path, fault, parse(R"({"id":"a1","status":"COMPLETED"})"));
        f.backend.reply(QStringLiteral("GET"), kAssignments, 200, parse(savedOnReload ? done : open));
        // The spy has been listening since before the document was opened. Without clearing it, a
        // signal from that step would satisfy the wait below before the acceptance had ended.
        settled.clear();
        clickAsUser(buttonWithText(f.screen.get(), QStringLiteral("Accept")));
        QTRY_VERIFY_WITH_TIMEOUT(settled.count() >= 1, 10000);
        checkSentOnce(f.backend, QStringLiteral("POST"), path, fault);
        QVERIFY(!f.screen->_busy());

        if (doneAtFirst(fault, savedOnReload)) {
            // This page reports success and failure through the same message, so the text is what
            // tells them apart; the document being closed or still open is the second sign.
            QCOMPARE(f.screen->_message().value_or(QString()), QStringLiteral("Acceptance recorded."));
            QVERIFY(!f.screen->_openId());
            return;
        }
        const QString said = fault == WriteFault::ServerError ? QString::fromUtf8(kServerErrorMessage)
                                                              : QStringLiteral("The answer did not arrive, so we checked: it was not saved.");
        QCOMPARE(f.screen->_message().value_or(QString()), said);
        // Compared as an optional, so a closed document and a different open document both fail.
        QCOMPARE(f.screen->_openId(), std::optional<QString>(QStringLiteral("a1")));
        QVERIFY(buttonWithText(f.screen.get(), QStringLiteral("Accept"))->isEnabled());
    }
};

// The test class is declared in this source file, so the moc output has to be included after it
// for its slots to be found.
QTEST_MAIN(TestOnlinePagesWriteFaults)
#include "tst_online_pages_write_faults.moc"
