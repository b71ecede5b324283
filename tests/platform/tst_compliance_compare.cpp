// The assignment of a document's published version and the comparison of two wordings: their
// rules as tables, the assignment by role and by person (the choice reset, a person required, the
// due date as typed, the list that cannot be read, the refusal, every fault of its write), and the
// comparison on the recorded replies (the wordings offered and chosen at the start, the request's
// encoding, both views, the changed clauses only, a refusal, and only the latest comparison shown).
#include "platform_ops_fixture.h"

#include "kit/kit_style.h"
#include "screens/platform/compliance_rules.h"
#include "support/recorded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace platformtest;
using namespace compliance;

namespace {

// The paths carry the id demo-cdoc-dpa, the same one openAssign and openCompare hand to the
// dialogs. Change one without the others and the scripted replies no longer meet the requests.
const QString kUsers = QStringLiteral("/api/users");
const QString kAssign = QStringLiteral("/api/compliance/documents/demo-cdoc-dpa/assignments");
const QString kReviews = QStringLiteral("/api/compliance/documents/demo-cdoc-dpa/reviews");
// The path without its query. Requests are looked up by it whatever pair they name, and a test
// reads the pair from the request's target or queryValue.
const QString kCompare = QStringLiteral("/api/compliance/compare");

// The placeholder is an item like the others, so expected lists begin with "Choose…" where the box
// has one.
QStringList itemsOf(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The versions come straight from the recorded document, newest first (3, 2, 1), and not through a
// fixture's backend. The comparison therefore has them even in the test where the reviews cannot
// be read.
Records dpaVersions()
{
    return versionsOf(FakeBackend::recorded(QStringLiteral("compliance-document-dpa")).as_object());
}

// The texts of the shown labels named `name` inside `in`, in order.
QStringList shown(QWidget *in, const char *name)
{
    QStringList out;
    // findChildren also returns hidden labels. With the visibility test, an empty list means that
    // nothing of that name is on screen, which is how the tests check that a summary or an error
    // has gone.
    for (QLabel *l : in->findChildren<QLabel *>(QString::fromLatin1(name)))
        if (l->isVisible())
            out << l->text();
    return out;
}

// The shown clause boxes and, for each, the texts of its labels in order.
QList<QStringList> clauses(QDialog *d)
{
    QList<QStringList> out;
    for (QFrame *box : d->findChildren<QFrame *>(QStringLiteral("clause")))
        if (box->isVisible()) {
            QStringList texts;
            // The labels inside a shown box are not filtered again. The first text is the clause's
            // heading line, then come its paragraphs, in the side by side view with "Earlier" and
            // "Later" between them.
            for (QLabel *l : box->findChildren<QLabel *>())
                texts << l->text();
            out << texts;
        }
    return out;
}

// Matches the whole text and gives the first shown label, or null. Callers use the result at once,
// so they first check through clauses() that the text is on screen.
QLabel *labelReading(QWidget *in, const QString &text)
{
    for (QLabel *l : in->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == text)
            return l;
    return nullptr;
}

// Returns while the dialog is still open, found by its title. The reply for the reviews has to be
// scripted before this call, because the offered wordings depend on it; callers check the result
// for null.
QDialog *openCompare(Fixture &f)
{
    spawn(f.page.get(), f.more->compareDialog(QStringLiteral("demo-cdoc-dpa"), dpaVersions()));
    return waitForDialog(QStringLiteral("Compare wordings"));
}

// Unlike openCompare it passes no list: the people come from the backend, so each test scripts
// kUsers before calling it.
QDialog *openAssign(Fixture &f)
{
    spawn(f.page.get(), f.more->assignDocument(QStringLiteral("demo-cdoc-dpa")));
    return waitForDialog(QStringLiteral("Assign the current published version"));
}

} // namespace

// The first two tests call the rules directly with small JSON values, the others drive the dialogs
// through a fake backend. Each dialog test builds its own Fixture, so request counts and page
// loads start from zero and the tests do not depend on their order.
class TestComplianceCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The program's look, so the marks of a change (struck through, tinted) are as drawn.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The people offered and the body sent.
    void assignmentRules()
    {
        // "users" wins over "data", so the id "no" is not offered. The numeric id 7 becomes the
        // text "7", full_name goes before name, and a missing email leaves empty brackets.
        const Records users = usersOf(j(R"({"users":[{"id":7,"full_name":"Okello","name":"x","email":"o@h.ug"},{"id":"u2","name":"Amina"}],
                                            "data":[{"id":"no"}]})"));
        QCOMPARE(userOptions(users), (Options{{"", "Choose…"}, {"7", "Okello (o@h.ug)"}, {"u2", "Amina ()"}}));
        // A null "users" counts as absent, and the list under "data" is taken instead.
        QCOMPARE(usersOf(j(R"({"users":null,"data":[{"id":"d"}]})")).size(), std::size_t(1));
        // An empty fullName is still taken and does not fall through to full_name, so the label is
        // " ()" and not "B ()". Index 1 is the first person, after "Choose…".
        QCOMPARE(userOptions(usersOf(j(R"({"data":[{"id":"a","fullName":"","full_name":"B"}]})"))).at(1).second, QStringLiteral(" ()"));
        // A due date of blanks leaves the dueAt key out altogether instead of sending an empty
        // text.
        QCOMPARE(jsonio::serialize(json::value(assignmentBody("ROLE", "NURSE", "  "))), QByteArray(R"({"targets":[{"type":"ROLE","id":"NURSE"}]})"));
        // The due date is trimmed but not read as a date: " soon " goes out as "soon".
        QCOMPARE(jsonio::serialize(json::value(assignmentBody("USER", "u2", " soon "))),
                 QByteArray(R"({"targets":[{"type":"USER","id":"u2"}],"dueAt":"soon"})"));
        QCOMPARE(assignedText(j(R"({"created":12,"alreadyAssigned":3})").as_object()), QStringLiteral("12 assigned, 3 already assigned."));
        QCOMPARE(roleOptions().size(), 12);
        // Checking the fifth entry by index pins the order of the roles as well as the wording.
        QCOMPARE(roleOptions().at(4).second, QStringLiteral("Lab technician"));
    }

    // The wordings offered and chosen at the start, the request's encoding and the texts of a
    // result.
    void comparisonRules()
    {
        // The second version has no versionLabel, which leaves two spaces in "Version
        // (Superseded)".
        const Records versions{j(R"({"id":"v3","versionLabel":"3","status":"PUBLISHED"})").as_object(), j(R"({"id":"v2","status":"SUPERSEDED"})").as_object()};
        // Of the three reviews the one with status REQUESTED is not offered. The completed one has
        // no label, so its text ends in a bare "v".
        const Records reviews{j(R"({"id":"r1","status":"REQUESTED","versionLabel":"3"})").as_object(),
                              j(R"({"id":"r2","status":"REVIEW_REQUESTED","versionLabel":"3"})").as_object(),
                              j(R"({"id":"r3","status":"REVIEW_COMPLETED"})").as_object()};
        QCOMPARE(wordingOptions(versions, reviews),
                 (Options{{"version:v3", "Version 3 (Published)"}, {"version:v2", "Version  (Superseded)"},
                          {"review:r2", "Wording put to counsel: v3"}, {"review:r3", "Wording put to counsel: v"}}));
        // The list is newest first, so the second entry becomes the earlier wording and the first
        // the later one. With one version the earlier side stays empty, and with none both do; an
        // empty value is no choice.
        QCOMPARE(startingPair(versions), (QPair<QString, QString>("version:v2", "version:v3")));
        QCOMPARE(startingPair(Records(versions.begin(), versions.begin() + 1)), (QPair<QString, QString>("", "version:v3")));
        QCOMPARE(startingPair({}), (QPair<QString, QString>("", "")));
        // A blank becomes "+", so a real plus must go as %2B or it would be read back as a blank.
        // The colon and slash are escaped too, and é goes as its two UTF-8 bytes, %C3%A9.
        QCOMPARE(comparePath("version:a b", "review:x+y/é"), QStringLiteral("/api/compliance/compare?a=version%3Aa+b&b=review%3Ax%2By%2F%C3%A9"));

        const json::object identical = j(R"({"identical":true,"summary":{"modified":0,"topics":[]},"rows":[{"kind":"UNCHANGED"}]})").as_object();
        // The identical flag decides the sentence, and the counts are not spelled out. An empty
        // topics list gives no line at all, not an empty one.
        QCOMPARE(summaryLine(identical), QStringLiteral("The two wordings are identical."));
        QVERIFY(!topicsLine(identical));
        // The second argument asks for changed clauses only: the single UNCHANGED row is dropped
        // with true and kept with false.
        QVERIFY(shownClauses(identical, true).empty());
        QCOMPARE(shownClauses(identical, false).size(), std::size_t(1));
        const json::object result = j(R"({"identical":false,"summary":{"modified":2,"added":1,"removed":0,"unchanged":4,"topics":["privacy","consent"]}})").as_object();
        QCOMPARE(summaryLine(result), QStringLiteral("2 modified, 1 added, 0 removed, 4 unchanged clauses."));
        // value_or turns a missing line into an empty text, so the comparison fails with both
        // values printed.
        QCOMPARE(topicsLine(result).value_or(QString()), QStringLiteral("Changes touch: privacy, consent (detected from wording; read the clauses to confirm)."));
        QCOMPARE(clauseLine(j(R"({"heading":"3. Fees","kind":"ADDED","topics":["payment"]})").as_object()), QStringLiteral("3. Fees · Added · payment"));
        // A missing heading leaves the separator in front, and topics given as text instead of a
        // list are ignored.
        QCOMPARE(clauseLine(j(R"({"kind":"REMOVED","topics":"payment"})").as_object()), QStringLiteral(" · Removed"));
        // The mark is the minus sign U+2212, not the hyphen from the keyboard; the dialog's texts
        // below are compared with the same character.
        QCOMPARE(changeLine(j(R"({"kind":"REMOVED","text":"Old"})").as_object()).value_or(QString()), QStringLiteral("\u2212 Old"));
        QCOMPARE(changeLine(j(R"({"kind":"ADDED","text":"New"})").as_object()).value_or(QString()), QStringLiteral("+ New"));
        // A paragraph of kind SAME has no change line, which is why an unchanged clause shows its
        // heading alone in the change summary.
        QVERIFY(!changeLine(j(R"({"kind":"SAME","text":"Kept"})").as_object()));
    }

    // By role: DOCTOR at the start and "Assign current version" at once; the blank due date left
    // out; the counts said and the console loaded again.
    void assignByRole()
    {
        Fixture f;
        f.backend.replyRecorded("GET", kUsers, "platform-accounts");
        f.backend.reply("POST", kAssign, 200, j(R"({"created":12,"alreadyAssigned":3,"versionLabel":"3"})"));
        QDialog *d = openAssign(f);
        QVERIFY(d);
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("field:role"))->currentText(), QStringLiteral("Doctor"));
        QVERIFY(showsText(d, QStringLiteral("Role")));
        QVERIFY(actionOf(d)->isEnabled());
        auto *role = d->findChild<QComboBox *>(QStringLiteral("field:role"));
        // The role is found by its code, so the test does not depend on its position. An unknown
        // code would give -1 and clear the choice.
        role->setCurrentIndex(role->findData(QStringLiteral("MEDICAL_DIRECTOR")));
        typeAsUser(lineIn(d, QStringLiteral("field:dueAt")), QStringLiteral("   "));
        shoot(d, "compliance-assign");
        clickAsUser(actionOf(d));
        // The reload is the step waited for; by then the request and its toast are there and can
        // be read without waiting.
        QTRY_COMPARE(f.page->loads, 1);
        QCOMPARE(f.backend.requestsTo("POST", kAssign).at(0).jsonText(), QStringLiteral(R"({"targets":[{"type":"ROLE","id":"MEDICAL_DIRECTOR"}]})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("12 assigned, 3 already assigned."));
    }

    // By person: no one chosen keeps the action off; a chosen person and the due date as typed
    // go out; back to a role selects DOCTOR again.
    void assignToAPerson()
    {
        Fixture f;
        f.backend.replyRecorded("GET", kUsers, "platform-accounts");
        f.backend.reply("POST", kAssign, 200, j(R"({"created":1,"alreadyAssigned":0})"));
        QDialog *d = openAssign(f);
        QVERIFY(d);
        auto *type = d->findChild<QComboBox *>(QStringLiteral("field:targetType"));
        auto *role = d->findChild<QComboBox *>(QStringLiteral("field:role"));
        auto *person = d->findChild<QComboBox *>(QStringLiteral("field:person"));
        QCOMPARE(itemsOf(type), (QStringList{"A role", "A person"}));
        // A role other than the starting one is picked first. Without it, finding "Doctor" after
        // the switch back would not show that the choice had been reset.
        role->setCurrentIndex(role->findData(QStringLiteral("NURSE")));
        type->setCurrentIndex(1);
        QTRY_VERIFY(!actionOf(d)->isEnabled());
        QVERIFY(showsText(d, QStringLiteral("Person")));
        // Both boxes exist all the time and just their visibility changes, so the pointers taken
        // above stay usable through every switch.
        QVERIFY(person->isVisible() && !role->isVisible());
        const json::object first = recorded::list(QStringLiteral("platform-accounts")).at(0);
        QCOMPARE(person->itemText(0), QStringLiteral("Choose…"));
        // The expected label is built from the first recorded account, which stands at index 1
        // behind the placeholder.
        QCOMPARE(person->itemText(1), J(first)["fullName"].str() + QStringLiteral(" (") + J(first)["email"].str() + QLatin1Char(')'));
        person->setCurrentIndex(1);
        QTRY_VERIFY(actionOf(d)->isEnabled());
        person->setCurrentIndex(0);
        QTRY_VERIFY(!actionOf(d)->isEnabled());
        type->setCurrentIndex(0);
        QTRY_VERIFY(actionOf(d)->isEnabled());
        QCOMPARE(role->currentText(), QStringLiteral("Doctor"));
        // The person is chosen again after the detour through the role, so the body below comes
        // from this last choice.
        type->setCurrentIndex(1);
        person->setCurrentIndex(1);
        typeAsUser(lineIn(d, QStringLiteral("field:dueAt")), QStringLiteral(" end of March "));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_COMPARE(f.backend.requestsTo("POST", kAssign).size(), 1);
        // The target holds the person alone, though a role was selected before, and the due date
        // goes out trimmed but otherwise as typed.
        QCOMPARE(f.backend.requestsTo("POST", kAssign).at(0).jsonText(),
                 QStringLiteral(R"({"targets":[{"type":"USER","id":"%1"}],"dueAt":"end of March"})").arg(J(first)["id"].str()));
    }

    // No user list: a person cannot be chosen, a role still can; a refused assignment says the
    // backend's message alone and loads nothing.
    void assignWithoutUsersAndRefused()
    {
        Fixture f;
        f.backend.reply("GET", kUsers, 403, j(R"({"message":"Forbidden"})"));
        f.backend.reply("POST", kAssign, 409, j(R"({"message":"Publish a version before assigning the document."})"));
        QDialog *d = openAssign(f);
        QVERIFY(d);
        auto *type = d->findChild<QComboBox *>(QStringLiteral("field:targetType"));
        type->setCurrentIndex(1);
        // The refused list does not keep the dialog from opening; it leaves the placeholder as the
        // sole entry, so the action cannot become enabled for a person.
        QCOMPARE(itemsOf(d->findChild<QComboBox *>(QStringLiteral("field:person"))), QStringList{"Choose…"});
        QTRY_VERIFY(!actionOf(d)->isEnabled());
        type->setCurrentIndex(0);
        QTRY_VERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Publish a version before assigning the document."));
        // Read after the refusal's toast has appeared; checked earlier, a count of zero would
        // prove nothing.
        QCOMPARE(f.page->loads, 0);
    }

    // The assignment against every fault of its write: one key, the refusal in the backend's
    // words, the counts when the resend was answered, and otherwise the dialog back as it was.
    void assignFaults_data() { addWriteFaultRows(); }
    void assignFaults()
    {
        QFETCH(WriteFault, fault);
        Fixture f;
        // With short limits, a fault that brings no answer is given up well within the ten seconds
        // allowed for the toast below.
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        const json::value saved = j(R"({"created":2,"alreadyAssigned":0})");
        f.backend.replyRecorded("GET", kUsers, "platform-accounts");
        scriptWriteFault(f.backend, "POST", kAssign, fault, saved);
        QDialog *d = openAssign(f);
        QVERIFY(d);
        auto *role = d->findChild<QComboBox *>(QStringLiteral("field:role"));
        // Nurse is not the starting role, so finding it again after a failure shows that the
        // dialog kept the choice and was not built anew.
        role->setCurrentIndex(role->findData(QStringLiteral("NURSE")));
        clickAsUser(actionOf(d));
        checkSentOnce(f.backend, "POST", kAssign, fault);
        // DropThenAnswer is the one fault that ends with the counts after the first press. In the
        // other cases the dialog must come back and the page must not load.
        const bool done = fault == WriteFault::DropThenAnswer;
        // Three endings: the server's own message, the counts from the resend, or the notice that
        // no answer arrived. For the last one just the opening words are compared, with a longer
        // wait because the time limits must run out first.
        if (fault == WriteFault::ServerError)
            QTRY_COMPARE(lastToast(f.page.get()), QString::fromLatin1(kServerErrorMessage));
        else if (done)
            QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("2 assigned, 0 already assigned."));
        else
            QTRY_VERIFY_WITH_TIMEOUT(lastToast(f.page.get()).startsWith(QStringLiteral("The answer did not arrive")), 10000);
        // Zero loads would pass at once, so this has to follow the toast, which marks the end of
        // the first attempt.
        QTRY_COMPARE(f.page->loads, done ? 1 : 0);
        checkDialogAfterFirstPress(done, d, QStringLiteral("Assign the current published version"));
        if (done)
            return;
        QCOMPARE(role->currentText(), QStringLiteral("Nurse"));
        // The second press is answered with the same saved counts. The load count then goes from 0
        // to 1, so the failed attempt has not loaded anything.
        checkPressedAgain(f.backend, "POST", kAssign, actionOf(d), fault, saved);
        QTRY_COMPARE(f.page->loads, 1);
    }

    // The recorded document's three versions and its reviews: the wordings offered, the second
    // and first versions chosen, the request encoded, the change summary and side by side, the
    // unchanged clauses on request, "Choose…" turning "Compare" off.
    void compareWordings()
    {
        Fixture f;
        // Review r1 is still REQUESTED and must not appear in either box; r2 follows the three
        // versions as the last entry.
        f.backend.reply("GET", kReviews, 200,
                        j(R"({"data":[{"id":"r1","status":"REQUESTED","versionLabel":"3"},{"id":"r2","status":"REVIEW_COMPLETED","versionLabel":"2"}]})"));
        f.backend.replyRecorded("GET", kCompare, "compliance-compare-dpa");
        QDialog *d = openCompare(f);
        QVERIFY(d);
        auto *earlier = d->findChild<QComboBox *>(QStringLiteral("earlier"));
        auto *later = d->findChild<QComboBox *>(QStringLiteral("later"));
        const QStringList offered{"Choose…", "Version 3 (Published)", "Version 2 (Superseded)", "Version 1 (Retired)", "Wording put to counsel: v2"};
        QCOMPARE(itemsOf(earlier), offered);
        QCOMPARE(itemsOf(later), offered);
        QCOMPARE(earlier->currentText(), QStringLiteral("Version 2 (Superseded)"));
        QCOMPARE(later->currentText(), QStringLiteral("Version 3 (Published)"));
        QVERIFY(showsText(d, QStringLiteral("Earlier / baseline")));
        QVERIFY(showsText(d, QStringLiteral("Later / proposed")));
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        QTRY_VERIFY(d->findChild<QLabel *>(QStringLiteral("compareSummary")));
        // The parameter a is the earlier wording and b the later one. Swapped, additions would
        // read as removals.
        QCOMPARE(f.backend.requestsTo("GET", kCompare).at(0).target,
                 QStringLiteral("/api/compliance/compare?a=version%3Ademo-cdoc-dpa-v2&b=version%3Ademo-cdoc-dpa-v3"));
        QCOMPARE(shown(d, "compareSummary"), QStringList{"1 modified, 0 added, 0 removed, 1 unchanged clauses."});
        QCOMPARE(shown(d, "compareTopics"), QStringList{"Changes touch: records, data sharing (detected from wording; read the clauses to confirm)."});
        // The summary counts one modified and one unchanged clause, yet one box is shown, because
        // the dialog starts with the changed clauses only.
        QCOMPARE(clauses(d), (QList<QStringList>{{"2. Obligations · Modified · records, data sharing", "\u2212 Records are kept accurately.",
                                                  "+ Records are kept accurately and shared only as the law allows.",
                                                  "+ Breaches are reported within 72 hours."}}));
        // Within one clause the removed paragraph is struck through and the added ones are not, so
        // the mark belongs to the paragraph and not to the box.
        QTRY_VERIFY(labelReading(d, QStringLiteral("\u2212 Records are kept accurately."))->font().strikeOut());
        QVERIFY(!labelReading(d, QStringLiteral("+ Breaches are reported within 72 hours."))->font().strikeOut());
        shoot(d, "compliance-compare-summary");

        clickAsUser(d->findChild<QCheckBox *>(QStringLiteral("changedOnly")));
        // The unchanged clause comes back at its place in the reply, so it is now first and the
        // modified one second.
        QTRY_COMPARE(clauses(d).size(), 2);
        QCOMPARE(clauses(d).at(0), QStringList{"1. Purpose · Unchanged"});
        clickAsUser(buttonWithText(d, QStringLiteral("Side by side")));
        // The button's text names the view it leads to, so its change tells that the side by side
        // view has been drawn.
        QTRY_VERIFY(buttonWithText(d, QStringLiteral("Change summary")));
        QCOMPARE(clauses(d).at(0), (QStringList{"1. Purpose · Unchanged", "Earlier", "This data processing agreement sets out what each party undertakes.",
                                                "Later", "This data processing agreement sets out what each party undertakes."}));
        // The removed paragraph stands under "Earlier" alone and the two added ones under "Later"
        // alone, without the plus and minus marks of the summary.
        QCOMPARE(clauses(d).at(1), (QStringList{"2. Obligations · Modified · records, data sharing", "Earlier", "Records are kept accurately.", "Later",
                                                "Records are kept accurately and shared only as the law allows.",
                                                "Breaches are reported within 72 hours."}));
        QCOMPARE(labelReading(d, QStringLiteral("Records are kept accurately."))->property("kind").toString(), QStringLiteral("removed"));
        QCOMPARE(labelReading(d, QStringLiteral("Breaches are reported within 72 hours."))->property("kind").toString(), QStringLiteral("added"));
        // An unchanged paragraph stands on both sides, and this checks the first. Its kind is
        // unset, which reads as an empty text.
        QCOMPARE(labelReading(d, QStringLiteral("This data processing agreement sets out what each party undertakes."))->property("kind").toString(), QString());
        shoot(d, "compliance-compare-side-by-side");

        // A choice does not clear the result; "Choose…" turns "Compare" off.
        later = d->findChild<QComboBox *>(QStringLiteral("later"));
        // The box has been looked up again because a refresh builds the dialog's content anew, and
        // the pointer taken at the start may no longer be valid. Index 0 is "Choose…".
        later->setCurrentIndex(0);
        QTRY_VERIFY(!buttonWithText(d, QStringLiteral("Compare"))->isEnabled());
        QVERIFY(d->findChild<QLabel *>(QStringLiteral("compareSummary")));
        // Still one request: the check box, the change of view and the new choice all worked on
        // the result already held.
        QCOMPARE(f.backend.requestsTo("GET", kCompare).size(), 1);
    }

    // Identical wordings with only the changed clauses: the sentence and "Nothing to show.";
    // a refusal replaces the result with its message until the next comparison succeeds; the
    // reviews that cannot be read leave the versions alone.
    void identicalRefusedAndNoReviews()
    {
        Fixture f;
        f.backend.reply("GET", kReviews, 500, j(R"({"message":"Database is locked"})"));
        // The answers are used in order, one for each press of "Compare": identical, refused, then
        // identical again with an empty summary.
        f.backend.reply("GET", kCompare, 200, j(R"({"identical":true,"summary":{"modified":0,"added":0,"removed":0,"unchanged":1,"topics":[]},
            "rows":[{"kind":"UNCHANGED","heading":"1. Purpose","topics":[],"paragraphs":[{"kind":"SAME","text":"Kept."}]}]})"))
            .then(404, j(R"({"message":"The wording version:x is not on record."})"))
            .then(200, j(R"({"identical":true,"summary":{},"rows":[]})"));
        QDialog *d = openCompare(f);
        QVERIFY(d);
        // "Choose…" and the three versions; the failed read of the reviews adds nothing and does
        // not stop the dialog.
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("earlier"))->count(), 4);
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        QTRY_COMPARE(shown(d, "compareSummary"), QStringList{"The two wordings are identical."});
        // The reply does hold a clause, but it is unchanged and so hidden while only changes are
        // shown.
        QVERIFY(showsText(d, QStringLiteral("Nothing to show.")));
        QVERIFY(shown(d, "compareTopics").isEmpty());
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        QTRY_COMPARE(shown(d, "compareError"), QStringList{"The wording version:x is not on record."});
        // The old result must go with the refusal, or the message would stand beside a comparison
        // it does not belong to.
        QVERIFY(shown(d, "compareSummary").isEmpty());
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        QTRY_COMPARE(shown(d, "compareSummary"), QStringList{"The two wordings are identical."});
        QVERIFY(shown(d, "compareError").isEmpty());
    }

    // A refresh builds the dialog's box afresh: it opens where the reader was, not at the top.
    void refreshKeepsTheReadersPlace()
    {
        Fixture f;
        // Odd rows are MODIFIED and even ones UNCHANGED, so 20 of the 40 show at first and all 40
        // once the check box is cleared.
        json::array rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back(json::object{{"kind", i % 2 ? "MODIFIED" : "UNCHANGED"}, {"heading", "Clause " + std::to_string(i)},
                                        {"paragraphs", json::array{json::object{{"kind", "ADDED"}, {"text", "A paragraph"}}}}});
        f.backend.reply("GET", kReviews, 200, j(R"({"data":[]})"));
        f.backend.reply("GET", kCompare, 200, json::object{{"identical", false}, {"summary", json::object()}, {"rows", rows}});
        QDialog *d = openCompare(f);
        QVERIFY(d);
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        QTRY_COMPARE(clauses(d).size(), 20);
        // Looked up at each use, because the refresh replaces the scroll area and a kept pointer
        // would belong to the old one.
        const auto bar = [d] { return d->findChild<QScrollArea *>(QStringLiteral("workbenchBox"))->verticalScrollBar(); };
        // A scroll bar cuts a value down to its maximum, so the content must be laid out taller
        // than 400 before 400 can be set.
        QTRY_VERIFY(bar()->maximum() > 400);
        bar()->setValue(400);
        // click() needs no mouse position, so it works even where the check box has been scrolled
        // out of sight.
        d->findChild<QCheckBox *>(QStringLiteral("changedOnly"))->click();
        QTRY_COMPARE(clauses(d).size(), 40);
        QTRY_COMPARE(bar()->value(), 400);
    }

    // Two comparisons on their way: the earlier pair's answer, arriving last, is not shown.
    void onlyTheLatestComparisonShows()
    {
        Fixture f;
        f.backend.reply("GET", kReviews, 200, j(R"({"data":[]})"));
        // The first answer is held back for 600 ms and says 9 modified, the second comes at once
        // and says 1, so the number on screen tells which one is shown.
        f.backend.reply("GET", kCompare, 200, j(R"({"identical":false,"summary":{"modified":9,"added":0,"removed":0,"unchanged":0},"rows":[]})"))
            .delay(600)
            .then(200, j(R"({"identical":false,"summary":{"modified":1,"added":0,"removed":0,"unchanged":0},"rows":[]})"));
        QDialog *d = openCompare(f);
        QVERIFY(d);
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        // The first request must have arrived before the second press, so that it is the one to
        // take the delayed answer.
        QTRY_COMPARE(f.backend.requestsTo("GET", kCompare).size(), 1);
        auto *earlier = d->findChild<QComboBox *>(QStringLiteral("earlier"));
        // Index 3 is version 1, after "Choose…", 3 and 2; the request's parameter a is checked
        // against it below.
        earlier->setCurrentIndex(3);
        QTRY_VERIFY(buttonWithText(d, QStringLiteral("Compare")));
        clickAsUser(buttonWithText(d, QStringLiteral("Compare")));
        QTRY_COMPARE(shown(d, "compareSummary"), QStringList{"1 modified, 0 added, 0 removed, 0 unchanged clauses."});
        QCOMPARE(f.backend.requestsTo("GET", kCompare).at(1).queryValue(QStringLiteral("a")), std::optional<QString>(QStringLiteral("version:demo-cdoc-dpa-v1")));
        // 900 ms outlast the 600 ms delay, so the late answer has come in before the last check.
        // Without the wait that check would pass before there was anything to ignore.
        QTest::qWait(900);
        QCOMPARE(shown(d, "compareSummary"), QStringList{"1 modified, 0 added, 0 removed, 0 unchanged clauses."});
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// after it; QTest finds the test slots and their _data partners through that code.
QTEST_MAIN(TestComplianceCompare)
#include "tst_compliance_compare.moc"
