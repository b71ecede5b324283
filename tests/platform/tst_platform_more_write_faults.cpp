// The console's record decisions and the medicine's save, each against every fault a write meets
// on its way: sent once under one request key, an unclear answer checked by reading the tab's list
// back, the user told what was found, the tab reloaded only when the write was done, and a form
// back as typed when it was not.
#include "platform_ops_fixture.h"

#include "support/write_faults.h"

#include <QComboBox>

using namespace platformtest;

namespace {

// One write path: how to start it (its dialog or prompt filled, not pressed), where it goes, what
// the list read back holds when it was done and when it was not, and what a success says.
struct WritePath
{
    const char *name;
    const char *method;
    const char *path;
    // The address read back after an unclear answer; it can differ from the write's own, as with
    // the pattern review, which is posted under pattern-reviews but checked in the cases list.
    const char *list;
    // Must differ from listNotDone in the very thing the write changes, such as active true
    // against false, or the check could not tell a saved write from a lost one.
    const char *listDone;
    const char *listNotDone;
    // An empty title also ends writes() early, without the second press. The exception approval
    // leaves it empty although it opens a prompt, because its start presses that prompt itself.
    QString title; // the dialog pressed; empty: the button sends at once
    QString what;
    QString success;
    std::function<void(Fixture &)> start;
};

// Called once for the rows and again in each run, where a row holds only a place in this list, so
// the order must be the same at every call.
QList<WritePath> paths()
{
    return {
        {"new medicine", "POST", "/api/network/pharmacy/medicines", "/api/network/pharmacy/medicines",
         R"({"data":[{"id":"m9","medicineCode":"AMX500","genericName":"Amoxicillin","strength":"","formulation":"","packSize":"",
             "classification":"OTC"}]})",
         R"({"data":[]})", QStringLiteral("New medicine"), QStringLiteral("the medicine"), QStringLiteral("Medicine saved."),
         [](Fixture &f) {
             // Started without waiting for its end: the dialog has to stay open while the next
             // lines fill it.
             spawn(f.page.get(), f.more->medicineDialog());
             QDialog *d = waitForDialog(QStringLiteral("New medicine"));
             typeAsUser(lineIn(d, QStringLiteral("field:medicineCode")), QStringLiteral("AMX500"));
             typeAsUser(lineIn(d, QStringLiteral("field:genericName")), QStringLiteral("Amoxicillin"));
             // Chosen by its place in the box, so this line and the OTC in listDone both depend on
             // the order of the choices.
             d->findChild<QComboBox *>(QStringLiteral("field:classification"))->setCurrentIndex(1);
         }},
        {"edit medicine", "PATCH", "/api/network/pharmacy/medicines/m1", "/api/network/pharmacy/medicines",
         R"({"data":[{"id":"m1","medicineCode":"PCM","genericName":"Paracetamol BP","strength":"","formulation":"","packSize":"",
             "classification":"OTC"}]})",
         R"({"data":[{"id":"m1","medicineCode":"PCM","genericName":"Paracetamol","classification":"OTC"}]})", QStringLiteral("Edit medicine"),
         QStringLiteral("the medicine"), QStringLiteral("Medicine saved."),
         [](Fixture &f) {
             spawn(f.page.get(), f.more->medicineDialog(j(R"({"id":"m1","medicineCode":"PCM","genericName":"Paracetamol","classification":"OTC"})")
                                                            .as_object()));
             QDialog *d = waitForDialog(QStringLiteral("Edit medicine"));
             // The field opens filled, so the old name is replaced, not added to; the new one is
             // what listDone holds for an edit that was saved.
             replaceAsUser(lineIn(d, QStringLiteral("field:genericName")), QStringLiteral("Paracetamol BP"));
         }},
        {"governance approval", "POST", "/api/network-documentation/config/LAB/approve", "/api/network-documentation/config",
         R"({"policies":[{"serviceType":"LAB","governanceApproved":true}]})", R"({"policies":[{"serviceType":"LAB","governanceApproved":false}]})",
         QStringLiteral("Clinical governance approval reference"), QStringLiteral("the approval"), QStringLiteral("Approval recorded"),
         [](Fixture &f) {
             // The service type ends up in the address as config/LAB/approve. This press only
             // opens the prompt; writes() presses it once the reference is typed.
             press(f.more->netDocMoreActions(QStringLiteral("Policy"), j(R"({"serviceType":"LAB"})").as_object()),
                   QStringLiteral("Record governance approval"));
             typeAsUser(lineIn(waitForDialog(QStringLiteral("Clinical governance approval reference")), QStringLiteral("field:reference")),
                        QStringLiteral("CGC-1"));
         }},
        {"mark reviewed", "POST", "/api/network-documentation/pattern-reviews/p1/review", "/api/network-documentation/cases",
         R"({"patternReviews":[{"id":"p1","status":"REVIEWED"}]})", R"({"patternReviews":[{"id":"p1","status":"OPEN"}]})", QString(),
         QStringLiteral("the review"), QStringLiteral("Pattern review recorded"),
         [](Fixture &f) {
             press(f.more->netDocMoreActions(QStringLiteral("Pattern reviews"), j(R"({"id":"p1","status":"OPEN"})").as_object()),
                   QStringLiteral("Mark reviewed"));
         }},
        {"reinstate medicine", "PATCH", "/api/network/pharmacy/medicines/m1", "/api/network/pharmacy/medicines",
         R"({"data":[{"id":"m1","active":true}]})", R"({"data":[{"id":"m1","active":false}]})", QString(), QStringLiteral("the reinstatement"),
         QStringLiteral("Medicine reinstated."),
         [](Fixture &f) {
             // Same method and address as the medicine's edit; only the active flag in the list
             // tells whether this write was done.
             press(f.actions->marketplaceRowActions(QStringLiteral("Medicines"), j(R"({"id":"m1","active":false})").as_object()),
                   QStringLiteral("Reinstate"));
         }},
        {"approve image", "POST", "/api/network/pharmacy/image-submissions/i1/decision", "/api/network/pharmacy/image-submissions",
         R"({"data":[{"id":"i1","status":"APPROVED"}]})", R"({"data":[{"id":"i1","status":"PENDING"}]})", QString(),
         QStringLiteral("the decision"), QStringLiteral("Image approved."),
         [](Fixture &f) {
             press(f.actions->marketplaceRowActions(QStringLiteral("Image submissions"), j(R"({"id":"i1","status":"PENDING"})").as_object()),
                   QStringLiteral("Approve"));
         }},
        {"approve exception", "POST", "/api/network-documentation/exceptions/e1/review", "/api/network-documentation/exceptions",
         R"({"exceptions":[{"id":"e1","status":"APPROVED"}]})", R"({"exceptions":[{"id":"e1","status":"PENDING"}]})", QString(),
         QStringLiteral("the decision"), QStringLiteral("Exception approved"),
         [](Fixture &f) {
             press(f.actions->netDocRowActions(QStringLiteral("Exceptions"), j(R"({"id":"e1","status":"PENDING"})").as_object()),
                   QStringLiteral("Approve"));
             // Filled and pressed here, so the write is already on its way when start returns. The
             // note has 18 characters, well over the 5 the prompt asks for.
             QDialog *d = waitForDialog(QStringLiteral("Review note (at least 5 characters)"));
             typeAsUser(d->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(), QStringLiteral("Transfer confirmed"));
             clickAsUser(actionOf(d));
         }},
        {"activate rule", "POST", "/api/compliance/assignment-rules/r1/activate", "/api/compliance/assignment-rules",
         R"({"data":[{"id":"r1","activation":"ACTIVE"}]})", R"({"data":[{"id":"r1","activation":"INACTIVE"}]})", QString(),
         QStringLiteral("the activation"), QStringLiteral("Rule activated for new registrations only."),
         [](Fixture &f) {
             press(f.actions->complianceRowActions(QStringLiteral("Assignment rules"), j(R"({"id":"r1"})").as_object()), QStringLiteral("Activate"));
         }},
        {"delete rule", "DELETE", "/api/compliance/assignment-rules/r1", "/api/compliance/assignment-rules", R"({"data":[]})",
         R"({"data":[{"id":"r1"}]})", QString(), QStringLiteral("the deletion"), QStringLiteral("Rule deleted."),
         [](Fixture &f) {
             // Here done means absent: the empty list confirms the deletion, and finding r1 again
             // means it did not happen.
             press(f.actions->complianceRowActions(QStringLiteral("Assignment rules"), j(R"({"id":"r1"})").as_object()), QStringLiteral("Delete"));
         }},
    };
}

} // namespace

class TestPlatformMoreWriteFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writes_data() { addWriteFaultRowsByPlace(paths()); }
    void writes()
    {
        QFETCH(int, path);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        // Copied, since paths() returns a temporary list and a reference into it would dangle
        // after this line.
        const WritePath w = paths().at(path);
        Fixture f;
        // Short limits let a withheld answer run out quickly, well inside the wait for the toast
        // below.
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        const QString method = QString::fromLatin1(w.method);
        const QString target = QString::fromLatin1(w.path);
        const json::value saved = j(R"({"ok":true})");
        // Both replies are scripted before start, because a path without a title sends its write
        // inside start.
        scriptWriteFault(f.backend, method, target, fault, saved);
        f.backend.reply("GET", QString::fromLatin1(w.list), 200, j(savedOnReload ? w.listDone : w.listNotDone));

        w.start(f);
        QDialog *d = nullptr;
        if (!w.title.isEmpty()) {
            d = waitForDialog(w.title);
            QVERIFY(d);
            // A disabled button would swallow the click, and the failure would show up later as a
            // request that never came.
            QVERIFY(actionOf(d)->isEnabled());
            clickAsUser(actionOf(d));
        }
        checkSentOnce(f.backend, method, target, fault);
        const bool done = doneAtFirst(fault, savedOnReload);
        // Twice the usual five seconds, since an unclear answer may be told only after a time
        // limit has passed and the list has been read.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.page.get()), toldAfterWrite(fault, savedOnReload, w.success, w.what), 10000);
        // The toast has come by now, so the check is over: exactly one read, with no repeats.
        if (uncertain(fault))
            QCOMPARE(f.backend.requestsTo("GET", QString::fromLatin1(w.list)).size(), 1);
        QTRY_COMPARE(f.page->loads, done ? 1 : 0);
        // Paths that send straight from a button have no form to bring back or press again.
        if (!d)
            return;
        checkDialogAfterFirstPress(done, d, w.title);
        if (!done) {
            // Back as typed: pressed again, the same write goes out, under the first key after an
            // unclear answer.
            checkPressedAgain(f.backend, method, target, actionOf(d), fault, saved);
            // The count covers the whole run: 0 after the failed first press, 1 after the second.
            QTRY_COMPARE(f.page->loads, 1);
        }
    }
};

QTEST_MAIN(TestPlatformMoreWriteFaults)
#include "tst_platform_more_write_faults.moc"
