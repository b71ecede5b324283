// The console page's marketplace, network documentation, compliance and search sections on replies
// recorded from the seeded stand-in: the header buttons each tab shows, the painted buttons of each
// row (300 medicines, image submissions, the pending exception, pattern reviews, policies), and a
// press in the table reaching its dialog and its request, with the tab read again after it.
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/platform/platform_screen.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QtTest>

#include <memory>

namespace {

struct Page
{
    Page(int section, const QString &role = QStringLiteral("PLATFORM_SUPER_ADMIN"))
    {
        backend.replyRecorded("GET", "/api/network/pharmacy/medicines", "platform-medicines");
        backend.replyRecorded("GET", "/api/network/pharmacy/image-submissions", "platform-image-submissions");
        backend.replyRecorded("GET", "/api/network-documentation/exceptions", "platform-netdoc-exceptions");
        backend.replyRecorded("GET", "/api/network-documentation/cases", "platform-netdoc-reviews");
        backend.replyRecorded("GET", "/api/network-documentation/config", "platform-netdoc-policy");
        backend.replyRecorded("GET", "/api/compliance/assignment-rules", "platform-assignment-rules");
        backend.reply("GET", "/api/*", 200, json::object{{"data", json::array{json::object{{"id", "x1"}, {"name", "Row"}}}}});
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<PlatformScreen>(api.get(), section, role);
        screen->resize(1280, 800);
        screen->show();
    }
    bool loaded() const
    {
        return QTest::qWaitFor([this] { return !screen->isLoading(); }, 5000);
    }
    bool open(const QString &title)
    {
        for (auto *c : screen->findChildren<Chip *>())
            if (c->text() == title && c->isVisible()) {
                clickAsUser(c);
                return loaded();
            }
        return false;
    }
    RecordsTable *table() const { return screen->findChild<RecordsTable *>(QStringLiteral("records")); }
    int actions() const { return table()->model()->columnCount() - 1; }
    int rowOf(const QString &id) const
    {
        for (int r = 0; r < table()->recordsModel()->rowCount(); ++r)
            if (jtext(jf(table()->recordsModel()->record(r), "id")) == id)
                return r;
        return -1;
    }
    QStringList buttonsOf(const QString &id) const { return cellButtonLabels(table(), rowOf(id), actions()); }
    // The header's buttons left of "Refresh".
    QStringList header() const
    {
        QStringList out;
        auto *bar = screen->findChild<QWidget *>(QStringLiteral("platformHeader"));
        for (auto *b : bar->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<Chip *>(b) && b->objectName() != QLatin1String("refresh"))
                out << b->text();
        return out;
    }

    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PlatformScreen> screen;
};

} // namespace

class TestPlatformConsoleActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "Medicines": the two header buttons, every medicine's four buttons as its state has them;
    // "Edit" opens the medicine with its values. "Image submissions": pending ones decide, others
    // show nothing; no header buttons there.
    void marketplace()
    {
        Page page(110);
        QVERIFY(page.loaded());
        QVERIFY(page.header().isEmpty());
        QVERIFY(page.open(QStringLiteral("Medicines")));
        QCOMPARE(page.header(), (QStringList{"New medicine", "Import catalogue"}));
        QCOMPARE(page.table()->recordsModel()->rowCount(), 300);
        QCOMPARE(page.table()->model()->headerData(page.actions(), Qt::Horizontal).toString(), QStringLiteral("Actions"));
        QCOMPARE(page.buttonsOf(QStringLiteral("demo-med-13")), (QStringList{"Edit", "Suspend", "Recall", "History"}));
        QCOMPARE(page.buttonsOf(QStringLiteral("demo-med-3")), (QStringList{"Edit", "Reinstate", "Clear recall", "History"}));
        QCOMPARE(page.buttonsOf(QStringLiteral("demo-med-47")), (QStringList{"Edit", "Reinstate", "Recall", "History"}));
        shoot(page.screen.get(), "platform-medicines");
        QVERIFY(pressCellButton(page.table(), page.rowOf(QStringLiteral("demo-med-13")), page.actions(), QStringLiteral("Edit")));
        QDialog *d = waitForDialog(QStringLiteral("Edit medicine"));
        QVERIFY(d);
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("field:medicineCode"))->text(), QStringLiteral("ALB-013"));
        shoot(d, "platform-medicine-edit");
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));

        QVERIFY(page.open(QStringLiteral("Image submissions")));
        QVERIFY(page.header().isEmpty());
        QCOMPARE(page.buttonsOf(QStringLiteral("demo-img-1")), (QStringList{"Approve", "Reject"}));
        QCOMPARE(page.buttonsOf(QStringLiteral("demo-img-3")), QStringList());
    }

    // The pending exception of the network visit: approved with a note from the table, the tab
    // read again; the pattern reviews and policies offer their decisions by state and role.
    void networkDocumentation()
    {
        Page page(112);
        QVERIFY(page.loaded());
        QVERIFY(page.open(QStringLiteral("Exceptions")));
        QCOMPARE(page.buttonsOf(QStringLiteral("demo-nwo-5")), (QStringList{"Approve", "Reject"}));
        page.backend.reply("POST", "/api/network-documentation/exceptions/demo-nwo-5/review", 200, json::object{{"ok", true}});
        QVERIFY(pressCellButton(page.table(), page.rowOf(QStringLiteral("demo-nwo-5")), page.actions(), QStringLiteral("Approve")));
        QDialog *d = waitForDialog(QStringLiteral("Review note (at least 5 characters)"));
        QVERIFY(d);
        typeAsUser(d->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(), QStringLiteral("Transfer confirmed by the ward."));
        clickAsUser(actionOf(d));
        QTRY_COMPARE(page.backend.requestsTo("GET", "/api/network-documentation/exceptions").size(), 2);
        QCOMPARE(page.backend.requestsTo("POST", "/api/network-documentation/exceptions/demo-nwo-5/review").at(0).jsonText(),
                 QStringLiteral(R"({"decision":"APPROVE","note":"Transfer confirmed by the ward."})"));
        QCOMPARE(lastToast(page.screen.get()), QStringLiteral("Exception approved"));

        QVERIFY(page.open(QStringLiteral("Pattern reviews")));
        QCOMPARE(page.buttonsOf(QStringLiteral("pattern-inpatient")), QStringList{"Mark reviewed"});
        QCOMPARE(page.buttonsOf(QStringLiteral("pattern-pharmacy")), QStringList());
        QVERIFY(page.open(QStringLiteral("Policy")));
        QCOMPARE(page.buttonsOf(QStringLiteral("policy-doctor_consultation")), QStringList{"Record governance approval"});
        QCOMPARE(page.buttonsOf(QStringLiteral("policy-laboratory")), QStringList());

        Page support(112, QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
        QVERIFY(support.loaded());
        QVERIFY(support.open(QStringLiteral("Policy")));
        QCOMPARE(support.buttonsOf(QStringLiteral("policy-doctor_consultation")), QStringList());
    }

    // "Process renewals" only while "Assignment rules" is shown, its active rule offering
    // "Deactivate" and the others "Activate" and "Delete"; "New document" on "Documents";
    // "Disconnect Search Console" on the search section.
    void sectionHeaderButtons()
    {
        Page compliance(111);
        QVERIFY(compliance.loaded());
        QVERIFY(compliance.header().isEmpty());
        QVERIFY(compliance.open(QStringLiteral("Assignment rules")));
        QCOMPARE(compliance.header(), QStringList{"Process renewals"});
        QCOMPARE(compliance.buttonsOf(QStringLiteral("demo-rule-1")), QStringList{"Deactivate"});
        QCOMPARE(compliance.buttonsOf(QStringLiteral("demo-rule-2")), (QStringList{"Activate", "Delete"}));
        QVERIFY(compliance.open(QStringLiteral("Documents")));
        QCOMPARE(compliance.header(), QStringList{"New document"});

        Page seo(108);
        QVERIFY(seo.loaded());
        QCOMPARE(seo.header(), QStringList{"Disconnect Search Console"});
        clickAsUser(buttonWithText(seo.screen.get(), QStringLiteral("Disconnect Search Console")));
        QDialog *d = waitForDialog(QStringLiteral("Disconnect Google Search Console?"));
        QVERIFY(d);
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
    }
};

QTEST_MAIN(TestPlatformConsoleActions)
#include "tst_platform_console_actions.moc"
