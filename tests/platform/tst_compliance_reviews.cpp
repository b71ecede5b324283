// The version editor's legal review section, built on its own from what the editor hands it: the
// records and their buttons, the request, counsel's result with its gate, the verification and the
// withdrawal, each sent with its body and followed by the editor's reload only when it was taken.
#include "platform_ops_fixture.h"

#include "core/json_view.h"
#include "kit/network_kit.h"
#include "screens/platform/compliance_review_rules.h"
#include "kit/kit_style.h"
#include "support/kit_screen.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QCoroTimer>

using namespace platformtest;
using namespace review_rules;
using View = PlatformMore::VersionSectionsView;

namespace {

// The editor's reload as the sections see it: counted when it starts and when it has ended, a
// moment later, so a test can tell that the caller waited for its end.
struct Reloads
{
    // Held by shared pointer so that the test, the callback handed to the section and a reload
    // still asleep all count in the same integers. Plain members would leave a late reload writing
    // into a Reloads that had gone out of scope.
    std::shared_ptr<int> started = std::make_shared<int>(0);
    std::shared_ptr<int> ended = std::make_shared<int>(0);

    // Static, with the counters taken by value: a coroutine copies its parameters into its own
    // frame, so both integers stay alive over the wait whatever happens to the function object
    // that started it.
    static QCoro::Task<void> run(std::shared_ptr<int> started, std::shared_ptr<int> ended)
    {
        ++*started;
        // The pause leaves a gap in which started is 1 and ended is still 0. A caller that starts
        // the reload without awaiting it would finish inside that gap, and the tests that compare
        // ended would see 0.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        ++*ended;
    }
    std::function<QCoro::Task<void>()> fn() const
    {
        // The lambda is no coroutine itself; it hands its captures on to run. A coroutine lambda
        // would read its captures through the closure, which may be gone by the time the wait is
        // over.
        return [s = started, e = ended] { return run(s, e); };
    }
};

// Builds the view with no governance, so the section depends on the version's id, its status, the
// records and the reload alone. The records are taken by value and moved in.
View viewOf(const QString &versionId, const QString &status, Records reviews, const Reloads &reloads)
{
    return View{.versionId = versionId, .status = status, .governance = std::nullopt, .reviews = std::move(reviews), .reload = reloads.fn()};
}

// The section shown on the page, as the editor shows it.
QWidget *showSection(Fixture &f, const View &view)
{
    // Under the wording of a version editor 820 wide, as tall as it needs.
    auto *holder = new QWidget(f.page.get());
    // The holder is a child of the page and the layout makes the section a child of the holder, so
    // the section goes when the fixture's page does and the caller must not delete it.
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 16, 16, 16);
    QWidget *section = f.more->legalReviewSection(view);
    layout->addWidget(section);
    // The stretch takes up the height that is left over, so the section keeps the height it asks
    // for and is not pulled out to fill the holder.
    layout->addStretch(1);
    // The width is the editor's 820 plus the layout's margin of 16 on each side: 820 + 16 + 16 =
    // 852. Changing the margins means changing this number too.
    holder->setGeometry(0, 0, 852, 800);
    holder->show();
    return section;
}

// Visibility is asked relative to the given widget, so a button hidden on purpose is left out
// while one in a window not yet on screen still counts.
QStringList buttonsIn(QWidget *in)
{
    QStringList out;
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->isVisibleTo(in))
            out << b->text();
    return out;
}

// Gives one entry per record box, its buttons joined by a plus sign, as in "Verify
// evidence…+Withdraw". A box without buttons gives an empty string and not a gap, so the length of
// the list is also the number of boxes.
QStringList boxButtons(QWidget *section)
{
    QStringList out;
    for (QWidget *box : section->findChildren<QWidget *>(QStringLiteral("reviewRecord")))
        out << buttonsIn(box).join(QLatin1Char('+'));
    return out;
}

// Fields are found by object name, "field:" followed by the key that the request body uses, so
// "note" looks for "field:note". The result is null when the dialog has no such field.
TextField *fieldIn(QDialog *d, const char *name)
{
    return d->findChild<TextField *>(QStringLiteral("field:") + QLatin1String(name));
}

// Where a field takes keys: its line or its text box.
QWidget *inputOf(TextField *field)
{
    // Both arms are cast to QWidget because a conditional expression needs one common type, and
    // the line edit and the text edit are different classes.
    return field->lines() == 1 ? static_cast<QWidget *>(field->lineEdit()) : static_cast<QWidget *>(field->textEdit());
}

// A missing field marks the test as failed and leaves this helper, but the calling test runs on,
// because QVERIFY2 returns only from the function it stands in.
void typeInto(QDialog *d, const char *name, const QString &text)
{
    TextField *field = fieldIn(d, name);
    QVERIFY2(field, name);
    typeAsUser(inputOf(field), text);
}

// Reads a recorded reply by name and reduces it to its rows, the same way the tests turn their own
// JSON into records, so both kinds can be handed to viewOf.
Records recordedReviews(const char *name)
{
    return platform_more::rowsOf(FakeBackend::recorded(QString::fromLatin1(name)));
}

// One write of the section met by every fault on its way: the section it starts from, the
// dialog filled, and the version's reviews read back with the write done and not done.
struct FaultPath
{
    // Labels the case in the table. The pointers in this struct refer to string literals, which
    // live as long as the program, so entries can be copied and returned freely.
    const char *name;
    // The version's status when the section is built. It must be one in which the button below is
    // offered: "DRAFT" for the request, for example, since a published version takes none.
    const char *status;
    // The records the section starts from, as a JSON list. Their status and evidence class decide
    // which buttons the record box shows, so they have to fit the button pressed.
    const char *reviews;
    QString button;
    QString title;
    // Where the write is posted. For the three writes on a record it contains the id r1, which
    // must match the id in the records above.
    const char *path;
    // The reply to reading the reviews back when the write did reach the backend though its answer
    // was unclear; the section must then treat the write as done.
    const char *done;
    // The same reply when the write did not get through. It differs from the done one in just what
    // the write changes, such as evidenceVerifiedAt being null and not a time.
    const char *notDone;
    // How the write is named in the message about an unclear answer; it is passed to
    // toldAfterWrite together with the success text.
    QString what;
    QString success;
    // Fills the open dialog until its action can be pressed. The request needs nothing typed, so
    // its function is empty, but it must still be there because the test calls it without asking.
    std::function<void(QDialog *)> fill;
};

// The table rows refer to these entries by their place in the list, and writeFaults builds the
// list again to look its entry up, so the order must be the same on each call.
QList<FaultPath> faultPaths()
{
    // A review still waiting for counsel, which is the state in which the box offers "Record
    // counsel's result…".
    const char *requested = R"([{"id":"r1","versionId":"v1","status":"REVIEW_REQUESTED"}])";
    // A completed external opinion with no verification time: such a box offers both "Verify
    // evidence…" and "Withdraw", so the last two entries can share it.
    const char *completed = R"([{"id":"r1","versionId":"v1","status":"REVIEW_COMPLETED","evidenceClass":"EXTERNAL_OPINION"}])";
    return {
        {"request", "DRAFT", R"([{"id":"r0","status":"WITHDRAWN"}])", QStringLiteral("Request legal review of this wording…"),
         QStringLiteral("Request legal review"), "/api/compliance/versions/v1/reviews",
         R"({"data":[{"id":"r0","status":"WITHDRAWN"},{"id":"r9","status":"REVIEW_REQUESTED"}]})", R"({"data":[{"id":"r0","status":"WITHDRAWN"}]})",
         QStringLiteral("the review request"), QStringLiteral("Review requested for the current wording."), [](QDialog *) {}},
        {"result", "APPROVED", requested, QStringLiteral("Record counsel's result…"), QStringLiteral("Record counsel's result"),
         "/api/compliance/reviews/r1/result", R"({"data":[{"id":"r1","status":"REVIEW_COMPLETED"}]})",
         R"({"data":[{"id":"r1","status":"REVIEW_REQUESTED"}]})", QStringLiteral("counsel's result"),
         QStringLiteral("Counsel's result recorded as an administrator-recorded representation."),
         [](QDialog *d) {
             // Four texts are enough here because the dialog opens with the date and the
             // jurisdiction already filled in.
             for (const char *name : {"reviewerName", "reviewerDesignation", "reviewerOrganisation", "comments"})
                 typeInto(d, name, QStringLiteral("Given"));
             // The second choice is internal counsel, which needs neither a qualification nor an
             // evidence reference; the first, an external opinion, would keep the save button off
             // with what is typed above.
             d->findChild<QComboBox *>(QStringLiteral("field:evidenceBasis"))->setCurrentIndex(1);
         }},
        {"verify", "APPROVED", completed, QStringLiteral("Verify evidence…"), QStringLiteral("Verify the supporting evidence"),
         "/api/compliance/reviews/r1/verify-evidence", R"({"data":[{"id":"r1","evidenceVerifiedAt":"2026-03-02T10:00:00Z"}]})",
         R"({"data":[{"id":"r1","evidenceVerifiedAt":null}]})", QStringLiteral("the verification"), QStringLiteral("Evidence verified."),
         [](QDialog *d) { typeInto(d, "note", QStringLiteral("Signed letter on file")); }},
        {"withdraw", "APPROVED", completed, QStringLiteral("Withdraw"), QStringLiteral("Withdraw review record"), "/api/compliance/reviews/r1/withdraw",
         R"({"data":[{"id":"r1","status":"WITHDRAWN"}]})", R"({"data":[{"id":"r1","status":"REVIEW_COMPLETED"}]})", QStringLiteral("the withdrawal"),
         QStringLiteral("Review withdrawn."), [](QDialog *d) { typeInto(d, "reason", QStringLiteral("Recorded on the wrong version")); }},
    };
}

} // namespace

// The gate and the offer of a request are tested as plain functions over tables; the rest drives
// the section and its dialogs against the scripted backend. Each of those tests builds its own
// Fixture, so replies and counted requests do not carry over from one to the next.
class TestComplianceReviews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the sections and dialogs are laid out, and
    // the screenshots taken, in the program's own style.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // "Save result": the five texts and a date of exactly 10 characters; the amendments while
    // changes are required; an external opinion's qualification, and its evidence when complete.
    void resultGate_data()
    {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("blank"); // the field left blank (or set to `value`)
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("saves");
        const QString done = QStringLiteral("REVIEW_COMPLETED"), changes = QStringLiteral("CHANGES_REQUIRED");
        const QString external = QStringLiteral("EXTERNAL_OPINION"), internal = QStringLiteral("INTERNAL_COUNSEL");
        // The starting point of the table: with nothing blanked the form saves. The other rows
        // change one thing from a full form, or two in the internal counsel row, so the changed
        // field explains the outcome.
        QTest::newRow("external, completed, all given") << done << external << QString() << QString() << true;
        QTest::newRow("external, completed, no evidence") << done << external << "evidence" << "" << false;
        QTest::newRow("external, completed, blank qualification") << done << external << "qualification" << "   " << false;
        // Both fields are cleared in one row, joined by a plus sign, to show that internal counsel
        // needs neither of them.
        QTest::newRow("internal, completed, neither") << done << internal << "qualification+evidence" << "" << true;
        QTest::newRow("external, changes, no evidence") << changes << external << "evidence" << "" << true;
        QTest::newRow("external, changes, no qualification") << changes << external << "qualification" << "" << false;
        // The value holds blanks and a line break but no text, so amendments have to be judged
        // after trimming and not by their raw length.
        QTest::newRow("external, changes, blank amendments") << changes << external << "amendments" << " \n " << false;
        QTest::newRow("internal, changes, no amendments") << changes << internal << "amendments" << "" << false;
        QTest::newRow("completed needs no amendments") << done << external << "amendments" << "" << true;
        QTest::newRow("blank name") << done << external << "name" << "  " << false;
        QTest::newRow("no designation") << done << external << "designation" << "" << false;
        QTest::newRow("no organisation") << done << external << "organisation" << "" << false;
        QTest::newRow("no jurisdiction") << done << external << "jurisdiction" << "" << false;
        QTest::newRow("no comments") << done << internal << "comments" << "" << false;
        QTest::newRow("licence is optional") << done << external << "licence" << "" << true;
        // This and the next row stand on either side of the limit: "2026-03-0" has 9 characters
        // and "2026-03-021" has 11, and neither saves.
        QTest::newRow("date of 9") << done << external << "date" << "2026-03-0" << false;
        QTest::newRow("date of 11") << done << external << "date" << "2026-03-021" << false;
        // The gate counts characters and does not read a date: "next month" is 4 + 1 + 5 = 10 long
        // and passes.
        QTest::newRow("any 10 characters") << done << external << "date" << "next month" << true;
        // With its blanks the text is 12 characters long, and 10 once trimmed, so the length is
        // taken after trimming.
        QTest::newRow("10 within blanks") << done << external << "date" << " 2026-03-02 " << true;
    }
    void resultGate()
    {
        QFETCH(QString, decision);
        QFETCH(QString, basis);
        QFETCH(QString, blank);
        QFETCH(QString, value);
        QFETCH(bool, saves);
        // Every text is filled in, even those a given decision or basis does not need, so that a
        // refusal can come only from what the row blanks below.
        ResultForm form{.decision = decision,
                        .reviewedOn = QStringLiteral("2026-03-02"),
                        .reviewerName = QStringLiteral("Agnes Namara"),
                        .reviewerDesignation = QStringLiteral("Advocate"),
                        .reviewerQualification = QStringLiteral("LLB"),
                        .reviewerLicenceReference = QStringLiteral("R-1"),
                        .evidenceBasis = basis,
                        .reviewerOrganisation = QStringLiteral("Namara & Co."),
                        .jurisdiction = QStringLiteral("Uganda"),
                        .comments = QStringLiteral("Fine"),
                        .requiredAmendments = QStringLiteral("Clause 4"),
                        .evidenceReference = QStringLiteral("Letter 12")};
        // Maps the short names of the table to members of the form above, so writing through a
        // pointer changes the form under test. A field named in a new row needs an entry here,
        // because value() gives a null pointer for an unknown key.
        const QHash<QString, QString *> fields{{QStringLiteral("evidence"), &form.evidenceReference},
                                               {QStringLiteral("qualification"), &form.reviewerQualification},
                                               {QStringLiteral("amendments"), &form.requiredAmendments},
                                               {QStringLiteral("name"), &form.reviewerName},
                                               {QStringLiteral("designation"), &form.reviewerDesignation},
                                               {QStringLiteral("organisation"), &form.reviewerOrganisation},
                                               {QStringLiteral("jurisdiction"), &form.jurisdiction},
                                               {QStringLiteral("comments"), &form.comments},
                                               {QStringLiteral("licence"), &form.reviewerLicenceReference},
                                               {QStringLiteral("date"), &form.reviewedOn}};
        // Empty parts are skipped, so a row with no name leaves the form untouched, while
        // "qualification+evidence" runs the loop twice and sets both to the row's value.
        for (const QString &name : blank.split(QLatin1Char('+'), Qt::SkipEmptyParts))
            *fields.value(name) = value;
        QCOMPARE(savesResult(form), saves);
    }

    // Each record's lines and buttons, and the request offered only while the version takes one
    // and none is open.
    void recordsAndTheirButtons()
    {
        Fixture f;
        Reloads reloads;
        // Six records that each differ in what decides the buttons (verified, invalidated,
        // internal, changes required, withdrawn), and a loose string at the end that must not get
        // a box.
        const Records reviews = platform_more::rowsOf(j(R"([
            {"id":"r1","status":"REVIEW_COMPLETED","evidenceClass":"EXTERNAL_OPINION","reviewerName":"Agnes Namara",
             "reviewerDesignation":"Advocate","reviewerOrganisation":"Namara & Co.","jurisdiction":"Uganda","reviewedOn":"2026-03-01",
             "comments":"Clear wording","evidenceLabel":"External legal opinion; evidence: Letter 12","evidenceVerifiedAt":null},
            {"id":"r2","status":"REVIEW_COMPLETED","evidenceClass":"EXTERNAL_OPINION","evidenceVerifiedAt":"2026-03-02T10:00:00Z"},
            {"id":"r3","status":"REVIEW_COMPLETED","evidenceClass":"EXTERNAL_OPINION","invalidatedAt":"2026-03-03T10:00:00Z"},
            {"id":"r4","status":"REVIEW_COMPLETED","evidenceClass":"INTERNAL_COUNSEL"},
            {"id":"r5","status":"CHANGES_REQUIRED","evidenceClass":"EXTERNAL_OPINION"},
            {"id":"r6","status":"WITHDRAWN","evidenceClass":"EXTERNAL_OPINION"},
            "not a record"])"));
        QWidget *section = showSection(f, viewOf(QStringLiteral("v1"), QStringLiteral("IN_REVIEW"), reviews, reloads));
        // Only r1 can be verified: r2 already is, r3 has been invalidated, r4 is internal
        // counsel's and r5 still requires changes. Those five can be withdrawn; r6 already is and
        // has no button. Six entries also show that the loose string was dropped.
        QCOMPARE(boxButtons(section), (QStringList{"Verify evidence…+Withdraw", "Withdraw", "Withdraw", "Withdraw", "Withdraw", ""}));
        const QStringList first = labelsIn(section->findChildren<QWidget *>(QStringLiteral("reviewRecord")).at(0));
        // The name, designation and organisation are joined by commas, the jurisdiction follows in
        // brackets and the date after a dot. The evidence line is the record's own evidenceLabel.
        QCOMPARE(first, (QStringList{"Review completed", "Agnes Namara, Advocate, Namara & Co. (Uganda) · reviewed 2026-03-01",
                                     "Comments: Clear wording", "External legal opinion; evidence: Letter 12"}));
        const QStringList bare = labelsIn(section->findChildren<QWidget *>(QStringLiteral("reviewRecord")).at(5));
        // The withdrawn record carries no reviewer, comments or evidence label, so its status must
        // be the single line, with no empty lines or stray punctuation in place of the rest.
        QCOMPARE(bare, QStringList{"Withdrawn"});
        // No open request: a version in review may ask for one.
        QVERIFY(buttonWithText(section, QStringLiteral("Request legal review of this wording…")));
        // The note about missing reviews belongs to an empty list; records that are all closed do
        // not bring it back.
        QVERIFY(!showsText(section, QStringLiteral("No legal review has been requested or recorded for this version.")));
        shoot(section, "legal-review-section");
    }

    void requestOffered_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("open"); // the status of the one record, none when empty
        QTest::addColumn<bool>("offered");
        // Three statuses take a request, each tried with no record, a withdrawn one and an open
        // one, which makes nine rows. A withdrawn review does not stand in the way of a new
        // request; a requested one does.
        for (const char *status : {"DRAFT", "IN_REVIEW", "APPROVED"}) {
            QTest::addRow("%s, none", status) << status << "" << true;
            QTest::addRow("%s, one withdrawn", status) << status << "WITHDRAWN" << true;
            QTest::addRow("%s, one requested", status) << status << "REVIEW_REQUESTED" << false;
        }
        // Once published or later a version takes no request even without any record, and an empty
        // status is treated the same way.
        for (const char *status : {"PUBLISHED", "SUPERSEDED", "RETIRED", ""})
            QTest::addRow("%s, none", status) << status << "" << false;
    }
    void requestOffered()
    {
        QFETCH(QString, status);
        QFETCH(QString, open);
        QFETCH(bool, offered);
        Records reviews;
        if (!open.isEmpty())
            reviews.push_back(jobject({{"id", "r1"}, {"status", open}}));
        QCOMPARE(offersReviewRequest(status, reviews), offered);
    }

    // The recorded approved version with its requested review: the result may be recorded and
    // the record withdrawn, but no second request is offered.
    void recordedRequestedReview()
    {
        Fixture f;
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("demo-cdoc-privacy-v1"), QStringLiteral("APPROVED"),
                                                 recordedReviews("compliance-version-approved-reviews"), reloads));
        // A single box with both buttons: a requested review can take its result or be withdrawn,
        // but has no evidence to verify yet.
        QCOMPARE(boxButtons(section), QStringList{"Record counsel's result…+Withdraw"});
        QVERIFY(showsText(section, QStringLiteral("Review requested")));
        QVERIFY(!buttonWithText(section, QStringLiteral("Request legal review of this wording…")));
        QVERIFY(showsText(section, QStringLiteral("2. Legal counsel review")));
    }

    // The recorded draft without reviews: the note, and a request that may be sent empty; what was
    // typed goes out trimmed, and the editor reloads.
    void requestSent()
    {
        Fixture f;
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("demo-cdoc-tos-v3"), QStringLiteral("DRAFT"),
                                                 recordedReviews("compliance-version-draft-reviews"), reloads));
        QVERIFY(showsText(section, QStringLiteral("No legal review has been requested or recorded for this version.")));
        f.backend.reply("POST", "/api/compliance/versions/demo-cdoc-tos-v3/reviews", 201, j(R"({"id":"r9","status":"REVIEW_REQUESTED"})"));
        clickAsUser(buttonWithText(section, QStringLiteral("Request legal review of this wording…")));
        QDialog *d = waitForDialog(QStringLiteral("Request legal review"));
        QVERIFY(d);
        // The action is on before anything is typed, since both the reviewer and the note are
        // optional.
        QVERIFY(actionOf(d)->isEnabled());
        typeInto(d, "assignedReviewerName", QStringLiteral("  Counsel Agnes Namara "));
        typeInto(d, "requestNote", QStringLiteral(" Before publication.  "));
        clickAsUser(actionOf(d));
        // Waits for the end of the reload, which comes after the write was taken, so the request
        // and the message can be compared below without further waiting.
        QTRY_COMPARE(*reloads.ended, 1);
        // The blanks around both texts are gone, and the organisation, never typed in, is still
        // sent as an empty string and not left out.
        QCOMPARE(f.backend.requestsTo("POST", "/api/compliance/versions/demo-cdoc-tos-v3/reviews").at(0).jsonText(),
                 QStringLiteral(R"({"assignedReviewerName":"Counsel Agnes Namara","assignedReviewerOrganisation":"","requestNote":"Before publication."})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Review requested for the current wording."));
    }

    // A new result: today and "Uganda" filled in, "Save result" held until the external opinion
    // is complete; the amendments shown only while changes are required, and sent as typed even
    // once hidden again; the dialog's task ends only after the editor's reload has.
    void resultRecorded()
    {
        Fixture f;
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("demo-cdoc-privacy-v1"), QStringLiteral("APPROVED"),
                                                 recordedReviews("compliance-version-approved-reviews"), reloads));
        // The day is read before and after the dialog opens, and the field may match either, so
        // the test still passes when midnight falls in between.
        const QString before = NetKit::today();
        clickAsUser(buttonWithText(section, QStringLiteral("Record counsel's result…")));
        QDialog *d = waitForDialog(QStringLiteral("Record counsel's result"));
        QVERIFY(d);
        const QString after = NetKit::today();
        const QString date = fieldIn(d, "reviewedOn")->text();
        QVERIFY2(date == before || date == after, qPrintable(date));
        QCOMPARE(fieldIn(d, "jurisdiction")->text(), QStringLiteral("Uganda"));
        auto *result = d->findChild<QComboBox *>(QStringLiteral("field:decision"));
        auto *basis = d->findChild<QComboBox *>(QStringLiteral("field:evidenceBasis"));
        QCOMPARE(result->currentText(), QStringLiteral("Review completed (no outstanding amendments)"));
        // The visible text is for the reader; the item's data holds the code that is sent, so the
        // code is what is compared here.
        QCOMPARE(basis->currentData().toString(), QStringLiteral("EXTERNAL_OPINION"));
        QVERIFY(!fieldIn(d, "requiredAmendments")->isVisible());
        QVERIFY(showsText(d, QStringLiteral("By saving, you record what the external reviewer told you. It is not independent proof.")));

        QPushButton *save = actionOf(d);
        QCOMPARE(save->text(), QStringLiteral("Save result"));
        typeInto(d, "reviewerName", QStringLiteral("Agnes Namara"));
        typeInto(d, "reviewerDesignation", QStringLiteral("Advocate"));
        typeInto(d, "reviewerOrganisation", QStringLiteral("Namara & Co. Advocates"));
        typeInto(d, "comments", QStringLiteral("The wording is sound."));
        QVERIFY(!save->isEnabled()); // an external opinion: qualification and evidence too
        typeInto(d, "reviewerQualification", QStringLiteral("LLB, Dip. LP"));
        // A qualification alone does not open the gate for a completed external opinion; the
        // evidence reference is still missing.
        QVERIFY(!save->isEnabled());
        typeInto(d, "evidenceReference", QStringLiteral(" Opinion letter 12 "));
        QVERIFY(save->isEnabled());

        result->setCurrentIndex(1); // changes required
        QTRY_VERIFY(fieldIn(d, "requiredAmendments")->isVisible());
        // The form was complete a moment ago, so it is the amendments, now required and still
        // empty, that turn the button off again.
        QVERIFY(!save->isEnabled());
        typeInto(d, "requiredAmendments", QStringLiteral("Clause 4 to name the processor."));
        QVERIFY(save->isEnabled());
        shoot(d, "legal-review-result-dialog");
        // Going back to "completed" hides the amendments but must not clear them: the body
        // compared at the end still contains the clause.
        result->setCurrentIndex(0);
        QTRY_VERIFY(!fieldIn(d, "requiredAmendments")->isVisible());
        basis->setCurrentIndex(1); // internal counsel: neither qualification nor evidence needed
        // Clearing the reference would have closed the gate for an external opinion; under
        // internal counsel the button stays on.
        replaceAsUser(inputOf(fieldIn(d, "evidenceReference")), QString());
        QVERIFY(save->isEnabled());
        // Nine characters, one short of a full date, must turn the button off although all else is
        // complete; the full date then turns it on again.
        replaceAsUser(inputOf(fieldIn(d, "reviewedOn")), QStringLiteral("2026-03-0"));
        QVERIFY(!save->isEnabled());
        replaceAsUser(inputOf(fieldIn(d, "reviewedOn")), QStringLiteral("2026-03-01"));
        QVERIFY(save->isEnabled());

        // The id in the path is that of the recorded review, so the test also fails if the result
        // is posted for another record.
        const QString path = QStringLiteral("/api/compliance/reviews/demo-creview-privacy-1/result");
        f.backend.reply("POST", path, 200, j(R"({"id":"demo-creview-privacy-1","status":"REVIEW_COMPLETED"})"));
        clickAsUser(save);
        QTRY_COMPARE(*reloads.ended, 1);
        // Compared as text, so the order of the keys counts. The qualification goes out although
        // internal counsel does not need it, and the licence and the cleared evidence go out as
        // empty strings.
        QCOMPARE(f.backend.requestsTo("POST", path).at(0).jsonText(),
                 QStringLiteral(R"({"decision":"REVIEW_COMPLETED","reviewerName":"Agnes Namara","reviewerDesignation":"Advocate",)"
                                R"("reviewerQualification":"LLB, Dip. LP","reviewerLicenceReference":"","evidenceBasis":"INTERNAL_COUNSEL",)"
                                R"("reviewerOrganisation":"Namara & Co. Advocates","jurisdiction":"Uganda","reviewedOn":"2026-03-01",)"
                                R"("comments":"The wording is sound.","requiredAmendments":"Clause 4 to name the processor.","evidenceReference":""})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Counsel's result recorded as an administrator-recorded representation."));
    }

    // _recordReview completes once the callback it was given has ended, and only calls it after
    // a save the backend took.
    void resultAwaitsTheCallback()
    {
        Fixture f;
        // Copied out of the temporary list and kept for the whole test, so the same record is
        // there for both calls below.
        const json::object review = recordedReviews("compliance-version-approved-reviews").at(0);
        const QString path = QStringLiteral("/api/compliance/reviews/demo-creview-privacy-1/result");
        const auto fill = [](QDialog *d) {
            for (const char *name : {"reviewerName", "reviewerDesignation", "reviewerOrganisation", "comments"})
                typeInto(d, name, QStringLiteral("Given"));
            d->findChild<QComboBox *>(QStringLiteral("field:evidenceBasis"))->setCurrentIndex(1);
        };

        Reloads refused;
        f.backend.reply("POST", path, 409, j(R"({"message":"A result is recorded only on a requested review."})"));
        // Called directly and not through the button, so that the test holds the handle that gets
        // its value when the task completes.
        auto first = started(f.more->_recordReview(review, refused.fn()));
        QDialog *d = waitForDialog(QStringLiteral("Record counsel's result"));
        fill(d);
        clickAsUser(actionOf(d));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: A result is recorded only on a requested review."));
        // The kit brings the dialog back as typed; closing it ends the task without a reload.
        QTRY_VERIFY(d->isVisible());
        QCOMPARE(fieldIn(d, "reviewerName")->text(), QStringLiteral("Given"));
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QTRY_VERIFY(first->has_value());
        // Counts starts and not ends: a reload begun by mistake after the refusal would show here
        // even if it were still in its pause.
        QCOMPARE(*refused.started, 0);

        // A second set of counters, so that this call's reload cannot be confused with the refused
        // one's.
        Reloads taken;
        f.backend.reply("POST", path, 200, j(R"({"ok":true})"));
        auto second = started(f.more->_recordReview(review, taken.fn()));
        d = waitForDialog(QStringLiteral("Record counsel's result"));
        fill(d);
        clickAsUser(actionOf(d));
        QTRY_VERIFY(second->has_value());
        // Compared at once, without waiting. Since the reload takes 50 ms to end, the count can be
        // 1 at the moment the task has completed only if the task waited for the callback.
        QCOMPARE(*taken.ended, 1);
    }

    // Verify and withdraw: 10 characters after trimming, sent trimmed to the record's path; the
    // withdrawal's action is red; a refusal reloads nothing.
    void reasonDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("success");
        QTest::addColumn<bool>("red");
        QTest::newRow("verify") << "Verify evidence…" << "Verify the supporting evidence" << "note"
                                << "/api/compliance/reviews/r1/verify-evidence" << "note" << "Evidence verified." << false;
        QTest::newRow("withdraw") << "Withdraw" << "Withdraw review record" << "reason" << "/api/compliance/reviews/r1/withdraw" << "reason"
                                  << "Review withdrawn." << true;
    }
    void reasonDialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, field);
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(QString, success);
        QFETCH(bool, red);
        Fixture f;
        Reloads reloads;
        // A completed external opinion that is not yet verified offers both buttons, so one record
        // serves both rows.
        const Records reviews = platform_more::rowsOf(j(R"([{"id":"r1","status":"REVIEW_COMPLETED","evidenceClass":"EXTERNAL_OPINION"}])"));
        QWidget *section = showSection(f, viewOf(QStringLiteral("v1"), QStringLiteral("APPROVED"), reviews, reloads));

        f.backend.reply("POST", path, 409, j(R"({"message":"You recorded this result: another administrator verifies its evidence."})"));
        clickAsUser(buttonWithText(section, button));
        QDialog *d = waitForDialog(title);
        QVERIFY(d);
        QCOMPARE(actionOf(d)->property("variant").toString(), red ? QStringLiteral("danger") : QStringLiteral("primary"));
        // The sentence about who may verify belongs to the verification alone. The red flag marks
        // the withdrawal, so its opposite says where the sentence is expected.
        QCOMPARE(showsText(d, QStringLiteral("You cannot be the person who recorded it.")), !red);
        TextField *reason = fieldIn(d, qPrintable(field));
        QVERIFY(reason);
        // Thirteen characters are typed but nine are left after trimming, so the action must stay
        // off; the next text has ten between its blanks and turns it on.
        typeAsUser(inputOf(reason), QStringLiteral("  123456789  "));
        QVERIFY(!actionOf(d)->isEnabled());
        replaceAsUser(inputOf(reason), QStringLiteral("  1234567890  "));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: You recorded this result: another administrator verifies its evidence."));
        QTRY_VERIFY(d->isVisible());
        f.backend.reply("POST", path, 200, j(R"({"ok":true})"));
        // Pressed again without typing anything, so the second request also proves that the
        // refused dialog came back with its text.
        clickAsUser(actionOf(d));
        QTRY_COMPARE(*reloads.ended, 1);
        const auto sent = f.backend.requestsTo("POST", path);
        QCOMPARE(sent.size(), 2);
        // The key is put into the expected body: for the withdrawal it reads
        // {"reason":"1234567890"}. The second request is the one compared, the first having been
        // refused.
        QCOMPARE(sent.at(1).jsonText(), QStringLiteral(R"({"%1":"1234567890"})").arg(key));
        QCOMPARE(lastToast(f.page.get()), success);
    }
    // Each write against every fault: sent once under one key, an unclear answer checked by
    // reading the version's reviews back, the editor reloaded only when the write was done, and
    // the dialog back as typed when it was not.
    void writeFaults_data() { addWriteFaultRowsByPlace(faultPaths()); }
    void writeFaults()
    {
        QFETCH(int, path);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const FaultPath w = faultPaths().at(path);
        Fixture f;
        // Short limits let the faults in which no answer arrives run out within the test and not
        // after the program's normal waiting time.
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        const QString target = QString::fromLatin1(w.path);
        const QString list = QStringLiteral("/api/compliance/versions/v1/reviews");
        scriptWriteFault(f.backend, QStringLiteral("POST"), target, fault, j(R"({"ok":true})"));
        // Scripted for every fault, even those with a clear answer, so that a needless read would
        // be answered and then caught by the count of reads below.
        f.backend.reply("GET", list, 200, j(savedOnReload ? w.done : w.notDone));
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("v1"), QString::fromLatin1(w.status), platform_more::rowsOf(j(w.reviews)), reloads));
        clickAsUser(buttonWithText(section, w.button));
        QDialog *d = waitForDialog(w.title);
        QVERIFY(d);
        w.fill(d);
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        checkSentOnce(f.backend, QStringLiteral("POST"), target, fault);
        // Whether the write should count as done after the first press. It follows from the fault
        // and, for an unclear answer, from what the reviews read back say.
        const bool done = doneAtFirst(fault, savedOnReload);
        // Given ten seconds because an unclear answer takes two steps, the first request running
        // out and the reviews being read back, before the message appears.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.page.get()), toldAfterWrite(fault, savedOnReload, w.success, w.what), 10000);
        // One read back after an unclear answer and none after a clear one; a definite refusal or
        // success leaves nothing to check.
        QCOMPARE(f.backend.requestsTo("GET", list).size(), uncertain(fault) ? 1 : 0);
        checkDialogAfterFirstPress(done, d, w.title);
        if (done) {
            QTRY_COMPARE(*reloads.ended, 1);
            return;
        }
        // A write that was not done must not even begin a reload. The dialog is still open at this
        // point and is closed with "Cancel" so that the test does not leave it behind.
        QCOMPARE(*reloads.started, 0);
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
    }
};

QTEST_MAIN(TestComplianceReviews)
#include "tst_compliance_reviews.moc"
