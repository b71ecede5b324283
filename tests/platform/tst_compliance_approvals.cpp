// The version editor's approvals section, built on its own from what the editor hands it: the
// blocks a governance reply gives, each block's decisions and buttons, a decision recorded with
// its body and withdrawn with its reason, and the editor's reload only after a write was taken.
#include "platform_ops_fixture.h"

#include "support/fixed_time_zone.h"

#include "screens/platform/compliance_review_rules.h"
#include "kit/kit_style.h"
#include "support/kit_screen.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QCoroTimer>

using namespace platformtest;
using namespace review_rules;
using View = PlatformMore::VersionSectionsView;

namespace {

QCoro::Task<void> counted(std::shared_ptr<int> started, std::shared_ptr<int> ended)
{
    ++*started;
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    ++*ended;
}

struct Reloads
{
    std::shared_ptr<int> started = std::make_shared<int>(0);
    std::shared_ptr<int> ended = std::make_shared<int>(0);
    std::function<QCoro::Task<void>()> fn() const
    {
        return [s = started, e = ended] { return counted(s, e); };
    }
};

View viewOf(const QString &status, std::optional<json::object> governance, const Reloads &reloads)
{
    return View{.versionId = QStringLiteral("v1"), .status = status, .governance = std::move(governance), .reviews = {}, .reload = reloads.fn()};
}

QWidget *showSection(Fixture &f, const View &view)
{
    // Under the wording of a version editor 820 wide, as tall as it needs.
    auto *holder = new QWidget(f.page.get());
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 16, 16, 16);
    QWidget *section = f.more->approvalsSection(view);
    layout->addWidget(section);
    layout->addStretch(1);
    holder->setGeometry(0, 0, 852, 800);
    holder->show();
    return section;
}

QList<QWidget *> blocksOf(QWidget *section)
{
    return section->findChildren<QWidget *>(QStringLiteral("approvalBlock"));
}

// Each block as its lines, a decision's button in brackets after it, and "Record decision…"
// last.
QStringList blockTexts(QWidget *section)
{
    QStringList out;
    for (QWidget *block : blocksOf(section)) {
        QStringList parts;
        for (QLabel *label : block->findChildren<QLabel *>()) {
            parts << label->text();
            if (label->objectName() == QLatin1String("decisionLine"))
                for (QPushButton *b : label->parentWidget()->findChildren<QPushButton *>())
                    parts << QLatin1Char('[') + b->text() + QLatin1Char(']');
        }
        for (QPushButton *b : block->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Record decision…"))
                parts << QLatin1Char('[') + b->text() + QLatin1Char(']');
        out << parts.join(QStringLiteral(" | "));
    }
    return out;
}

json::object governanceOf(const char *text)
{
    return j(text).as_object();
}

json::object recordedGovernance(const char *name)
{
    return FakeBackend::recorded(QString::fromLatin1(name)).as_object();
}

const char *kDecisions = R"({"owner":{"state":"APPROVED"},"clinical":{"state":"CHANGES_REQUESTED","required":true},"contentHash":"h1",
    "ownerRecords":[
      {"id":"d1","approvalType":"OWNER","decision":"APPROVED","approverName":"Ruth Akello","decidedAt":"2026-03-02T09:05:00Z","comments":"Clear"},
      {"id":"d2","approvalType":"CLINICAL_GOVERNANCE","decision":"CHANGES_REQUESTED","approverName":"Dr Okello","decidedAt":"not a date",
       "comments":"Name the dosing table"},
      {"id":"d3","approvalType":"OWNER","decision":"COMMENT","approverName":"Ruth Akello","decidedAt":"2026-03-02T10:00:00Z","comments":"Typo in 2"},
      {"id":"d4","approvalType":"OWNER","decision":"CHANGES_REQUESTED","approverName":"Ian Mugisha","decidedAt":"2026-03-01T07:30:00Z",
       "comments":"","withdrawnAt":"2026-03-01T08:00:00Z"},
      "not a record"]})";

// One write of the section met by every fault on its way: the button pressed in the owner block,
// the dialog filled, and the governance read back with the write done and not done.
struct FaultPath
{
    const char *name;
    QString button;
    QString title;
    const char *path;
    const char *done;
    const char *notDone;
    QString what;
    QString success;
    std::function<void(QDialog *)> fill;
};

const char *kStanding = R"({"owner":{"state":"APPROVED"},"contentHash":"h1",
    "ownerRecords":[{"id":"d0","approvalType":"OWNER","decision":"APPROVED","approverName":"Ruth Akello"}]})";

QList<FaultPath> faultPaths()
{
    return {
        {"record", QStringLiteral("Record decision…"), QStringLiteral("1. Owner review"), "/api/compliance/versions/v1/approvals",
         R"({"ownerRecords":[{"id":"d0","approvalType":"OWNER"},{"id":"d9","approvalType":"OWNER"}]})",
         R"({"ownerRecords":[{"id":"d0","approvalType":"OWNER"},{"id":"d8","approvalType":"CLINICAL_GOVERNANCE"}]})", QStringLiteral("the decision"),
         QStringLiteral("Decision recorded."), [](QDialog *) {}},
        {"withdraw", QStringLiteral("Withdraw"), QStringLiteral("Withdraw decision"), "/api/compliance/approvals/d0/withdraw",
         R"({"ownerRecords":[{"id":"d0","withdrawnAt":"2026-03-02T10:00:00Z"}]})", R"({"ownerRecords":[{"id":"d0","withdrawnAt":null}]})",
         QStringLiteral("the withdrawal"), QStringLiteral("Decision withdrawn. History is kept."),
         [](QDialog *d) { typeAsUser(d->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(), QStringLiteral("Signed in error")); }},
    };
}

} // namespace

class TestComplianceApprovals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // From the recorded replies: the owner block alone where no clinical approval is required,
    // both where it is; without a governance reply, the note alone.
    void recordedBlocks()
    {
        Fixture f;
        Reloads reloads;
        QWidget *draft = showSection(f, viewOf(QStringLiteral("DRAFT"), recordedGovernance("compliance-version-draft-governance"), reloads));
        QCOMPARE(blockTexts(draft), QStringList{"1. Owner review — Pending | No decision recorded. | [Record decision…]"});
        QVERIFY(showsText(draft, QStringLiteral("Approvals")));

        QWidget *inReview =
            showSection(f, viewOf(QStringLiteral("IN_REVIEW"), recordedGovernance("compliance-version-in-review-governance"), reloads));
        QCOMPARE(blockTexts(inReview), (QStringList{"1. Owner review — Pending | No decision recorded. | [Record decision…]",
                                                    "Clinical governance approval — Pending | No decision recorded. | [Record decision…]"}));

        QWidget *refused = showSection(f, viewOf(QStringLiteral("APPROVED"), std::nullopt, reloads));
        QVERIFY(blocksOf(refused).isEmpty());
        QCOMPARE(labelsIn(refused), (QStringList{"Approvals", "Not available to your role."}));
        QVERIFY(refused->findChildren<QPushButton *>().isEmpty());
    }

    // Only the JSON value true brings the clinical block; decisions without a list show none.
    void clinicalBlockAndMissingRecords_data()
    {
        QTest::addColumn<QString>("governance");
        QTest::addColumn<int>("blocks");
        QTest::newRow("required false") << R"({"owner":{"state":"PENDING"},"clinical":{"required":false},"ownerRecords":[]})" << 1;
        QTest::newRow("required missing") << R"({"owner":{"state":"PENDING"},"clinical":{}})" << 1;
        QTest::newRow("required as text") << R"({"owner":{"state":"PENDING"},"clinical":{"required":"true"},"ownerRecords":{}})" << 1;
        QTest::newRow("required as 1") << R"({"owner":{},"clinical":{"required":1},"ownerRecords":"none"})" << 1;
        QTest::newRow("no clinical at all") << R"({})" << 1;
        QTest::newRow("required true, no list") << R"({"owner":{"state":"PENDING"},"clinical":{"required":true},"ownerRecords":7})" << 2;
    }
    void clinicalBlockAndMissingRecords()
    {
        QFETCH(QString, governance);
        QFETCH(int, blocks);
        Fixture f;
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("DRAFT"), governanceOf(qPrintable(governance)), reloads));
        QCOMPARE(blocksOf(section).size(), blocks);
        for (QWidget *block : blocksOf(section))
            QVERIFY(labelsIn(block).contains(QStringLiteral("No decision recorded.")));
    }

    // Each decision in its own block, in the reply's order, with its words, date and marks;
    // "Withdraw" only beside a standing decision that is not a comment, also on a published
    // version, which offers no new decision.
    void decisionsAndTheirButtons_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("records");
        QTest::newRow("in review") << "IN_REVIEW" << true;
        QTest::newRow("approved") << "APPROVED" << true;
        QTest::newRow("published") << "PUBLISHED" << false;
        QTest::newRow("superseded") << "SUPERSEDED" << false;
        QTest::newRow("unknown status") << "ARCHIVED" << false;
    }
    void decisionsAndTheirButtons()
    {
        QFETCH(QString, status);
        QFETCH(bool, records);
        Fixture f;
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(status, governanceOf(kDecisions), reloads));
        if (records)
            shoot(section, "approvals-section");
        const QString record = records ? QStringLiteral(" | [Record decision…]") : QString();
        QCOMPARE(blockTexts(section),
                 (QStringList{QStringLiteral("1. Owner review — Approved | Approved by Ruth Akello · 02 Mar 2026, 12:05 · Clear | [Withdraw] | "
                                             "Comment by Ruth Akello · 02 Mar 2026, 13:00 · Typo in 2 | "
                                             "Changes requested by Ian Mugisha · 01 Mar 2026, 10:30 · WITHDRAWN")
                                  + record,
                              QStringLiteral("Clinical governance approval — Changes requested | "
                                             "Changes requested by Dr Okello · — · Name the dosing table | [Withdraw]")
                                  + record}));
    }

    // "Record": an approval without comments; changes or a comment only with comments that are
    // more than blanks; the caption says when they are optional.
    void recordGate_data()
    {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<bool>("records");
        QTest::newRow("approve, none") << "APPROVED" << "" << true;
        QTest::newRow("changes, none") << "CHANGES_REQUESTED" << "" << false;
        QTest::newRow("changes, blanks") << "CHANGES_REQUESTED" << "  \n " << false;
        QTest::newRow("changes, given") << "CHANGES_REQUESTED" << "Clause 2" << true;
        QTest::newRow("comment, blanks") << "COMMENT" << "   " << false;
        QTest::newRow("comment, given") << "COMMENT" << "x" << true;
    }
    void recordGate()
    {
        QFETCH(QString, decision);
        QFETCH(QString, comments);
        QFETCH(bool, records);
        QCOMPARE(recordsDecision(decision, comments), records);
        QCOMPARE(commentsLabel(decision), decision == QLatin1String("APPROVED") ? QStringLiteral("Comments (optional)") : QStringLiteral("Comments"));
    }

    // The hash comes from the governance reply; without one (or without a reply) null goes.
    void decisionBodyHash()
    {
        const auto body = [](std::optional<json::object> governance) {
            return QString::fromUtf8(jsonio::serialize(json::value(
                decisionBody(QStringLiteral("OWNER"), QStringLiteral("APPROVED"), governance, QStringLiteral(" ok "), QStringLiteral("")))));
        };
        QCOMPARE(body(governanceOf(R"({"contentHash":"abc"})")),
                 QStringLiteral(R"({"approvalType":"OWNER","decision":"APPROVED","contentHash":"abc","comments":"ok","evidenceReference":""})"));
        QCOMPARE(body(governanceOf(R"({"contentHash":null})")),
                 QStringLiteral(R"({"approvalType":"OWNER","decision":"APPROVED","contentHash":null,"comments":"ok","evidenceReference":""})"));
        QCOMPARE(body(std::nullopt),
                 QStringLiteral(R"({"approvalType":"OWNER","decision":"APPROVED","contentHash":null,"comments":"ok","evidenceReference":""})"));
    }

    // The clinical block's dialog of the recorded version in review: titled as the block, the
    // caption following the choice, the body bound to the recorded hash; the editor reloads.
    void decisionRecorded()
    {
        Fixture f;
        Reloads reloads;
        const json::object governance = recordedGovernance("compliance-version-in-review-governance");
        QWidget *section = showSection(f, viewOf(QStringLiteral("IN_REVIEW"), governance, reloads));
        QWidget *clinical = blocksOf(section).at(1);
        clickAsUser(buttonWithText(clinical, QStringLiteral("Record decision…")));
        QDialog *d = waitForDialog(QStringLiteral("Clinical governance approval"));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("Every decision is bound to the exact current wording.")));
        QVERIFY(showsText(d, QStringLiteral("Comments (optional)")));
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Record"));
        QVERIFY(actionOf(d)->isEnabled());
        auto *decision = d->findChild<QComboBox *>(QStringLiteral("field:decision"));
        QCOMPARE(decision->currentText(), QStringLiteral("Approve this exact wording"));
        decision->setCurrentIndex(1);
        QTRY_VERIFY(showsText(d, QStringLiteral("Comments")));
        QVERIFY(!actionOf(d)->isEnabled());
        typeAsUser(d->findChild<TextField *>(QStringLiteral("field:comments"))->textEdit(), QStringLiteral(" Name the dosing table. "));
        QVERIFY(actionOf(d)->isEnabled());
        typeAsUser(lineIn(d, QStringLiteral("field:evidenceReference")), QStringLiteral("CGC minutes 4 "));

        f.backend.reply("POST", "/api/compliance/versions/v1/approvals", 201, j(R"({"id":"d9"})"));
        clickAsUser(actionOf(d));
        QTRY_COMPARE(*reloads.ended, 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/compliance/versions/v1/approvals").at(0).jsonText(),
                 QStringLiteral(R"({"approvalType":"CLINICAL_GOVERNANCE","decision":"CHANGES_REQUESTED","contentHash":")")
                     + jtext(jf(governance, "contentHash"))
                     + QStringLiteral(R"(","comments":"Name the dosing table.","evidenceReference":"CGC minutes 4"})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Decision recorded."));
    }

    // A withdrawal: 10 characters after trimming, an action that is not red, the reason sent
    // trimmed to the decision's path; a refusal says why and reloads nothing.
    void decisionWithdrawn()
    {
        Fixture f;
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("PUBLISHED"), governanceOf(kDecisions), reloads));
        const QString path = QStringLiteral("/api/compliance/approvals/d1/withdraw");
        f.backend.reply("POST", path, 409, j(R"({"message":"This decision has already been withdrawn."})"));
        clickAsUser(buttonWithText(blocksOf(section).at(0), QStringLiteral("Withdraw")));
        QDialog *d = waitForDialog(QStringLiteral("Withdraw decision"));
        QVERIFY(d);
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Withdraw"));
        QCOMPARE(actionOf(d)->property("variant").toString(), QStringLiteral("primary"));
        QWidget *reason = d->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit();
        typeAsUser(reason, QStringLiteral(" 123456789 \n"));
        QVERIFY(!actionOf(d)->isEnabled());
        replaceAsUser(reason, QStringLiteral(" Signed in error "));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: This decision has already been withdrawn."));
        QTRY_VERIFY(d->isVisible());
        QCOMPARE(*reloads.started, 0);

        f.backend.reply("POST", path, 200, j(R"({"ok":true})"));
        clickAsUser(actionOf(d));
        QTRY_COMPARE(*reloads.ended, 1);
        QCOMPARE(f.backend.requestsTo("POST", path).at(1).jsonText(), QStringLiteral(R"({"reason":"Signed in error"})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Decision withdrawn. History is kept."));
    }
    // Each write against every fault: sent once under one key, an unclear answer checked by
    // reading the governance back (a decision of another block does not count), the editor
    // reloaded only when the write was done, and the dialog back as typed when it was not.
    void writeFaults_data() { addWriteFaultRowsByPlace(faultPaths()); }
    void writeFaults()
    {
        QFETCH(int, path);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const FaultPath w = faultPaths().at(path);
        Fixture f;
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        const QString target = QString::fromLatin1(w.path);
        const QString read = QStringLiteral("/api/compliance/versions/v1/governance");
        scriptWriteFault(f.backend, QStringLiteral("POST"), target, fault, j(R"({"ok":true})"));
        f.backend.reply("GET", read, 200, j(savedOnReload ? w.done : w.notDone));
        Reloads reloads;
        QWidget *section = showSection(f, viewOf(QStringLiteral("APPROVED"), governanceOf(kStanding), reloads));
        clickAsUser(buttonWithText(section, w.button));
        QDialog *d = waitForDialog(w.title);
        QVERIFY(d);
        w.fill(d);
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        checkSentOnce(f.backend, QStringLiteral("POST"), target, fault);
        const bool done = doneAtFirst(fault, savedOnReload);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.page.get()), toldAfterWrite(fault, savedOnReload, w.success, w.what), 10000);
        QCOMPARE(f.backend.requestsTo("GET", read).size(), uncertain(fault) ? 1 : 0);
        checkDialogAfterFirstPress(done, d, w.title);
        if (done) {
            QTRY_COMPARE(*reloads.ended, 1);
            return;
        }
        QCOMPARE(*reloads.started, 0);
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
    }
};

QTEST_MAIN(TestComplianceApprovals)
#include "tst_compliance_approvals.moc"
