// The audit trail screen against a scripted backend: the recorded trail of supervised voids, an
// entry of the recorded trail opened, paging and its late replies, a failed load, the server export taking the bar
// as shown, the staff report's request and summary, and the supervisor check's dialog.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/audit/audit_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The id carries a slash and a blank on purpose, so that a request built from it shows whether
// both are escaped.
const char *kUsers = R"({"data":[{"id":"u/1 a","fullName":"Amina Cashier","role":"CASHIER","email":"a@x","siteIds":[],"isActive":true}]})";
const char *kSites = R"({"data":[{"id":"s1","name":"Main Hospital"}]})";

// A page of `count` entries with `total` matches.
json::object page(int count, std::optional<int> total, const QString &prefix = QStringLiteral("e"))
{
    // Ids are the prefix plus a running number from 0, so a test can tell by the first id which
    // reply the screen holds.
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(jobject({{"id", prefix + QString::number(i)}, {"action", "LOGIN"}, {"entity", "users"},
                                {"createdAt", "2026-03-01T08:00:00.000Z"}}));
    json::object out{{"rows", rows}};
    // Without a total the key is left out altogether, not sent as null. The total is independent
    // of the number of rows, so 50 rows can claim 120 matches.
    if (total)
        out["total"] = *total;
    return out;
}

// Members are destroyed in reverse order, so the screen goes before the api it points to, and the
// api before the backend that made it. Keep that order when adding a member.
struct Fixture
{
    QTemporaryDir home;
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AuditScreen> screen;
    QStringList opened;

    explicit Fixture(const json::value &firstPage = FakeBackend::recorded(QStringLiteral("audit-logs-voids")))
    {
        // The variable holds for the whole process, so the fixture built last decides the home
        // directory. Files written below it disappear with the temporary directory.
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("USERPROFILE");
        // Opening a file is replaced by noting its local path, so no outside program starts during
        // a test; returning true reports the opening as successful.
        WebKit::setOpenerForTests([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        // The replies are in place before the screen exists, so that its first requests already
        // find an answer.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/users"), 200, parse(kUsers));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/audit-logs"), 200, firstPage);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<AuditScreen>(api.get());
        screen->resize(1180, 760);
        screen->show();
        // Both conditions are needed: the screen is also not loading before it has asked for
        // anything, and a request alone does not mean that its answer has been taken in.
        QTRY_VERIFY(!screen->_loading() && !backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit-logs")).isEmpty());
    }
    // The opener captures this fixture, so it is removed here, before the members it writes to are
    // destroyed.
    ~Fixture() { WebKit::setOpenerForTests({}); }
    QList<FakeBackend::Request> logRequests() const { return backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit-logs")); }
    void press(const QString &name)
    {
        QPushButton *b = nullptr;
        // The button is looked up afresh on each try, so a press waits until it is both shown and
        // enabled and never uses a pointer from before a redraw.
        QTRY_VERIFY((b = shown<QPushButton>(screen.get(), name)) && b->isEnabled());
        clickAsUser(b);
    }
};

} // namespace

class TestAuditScreen : public QObject
{
    Q_OBJECT
private slots:
    // The style sheet is set once on the application, before the first screen is built, so every
    // screen in this class is laid out with it.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void recordedVoidsShowTheirApproval()
    {
        Fixture f;
        QCOMPARE(f.logRequests().first().rawQuery, QStringLiteral("limit=50&offset=0"));
        const json::object reply = FakeBackend::recorded(QStringLiteral("audit-logs-voids")).as_object();
        const int total = int(reply.at("total").as_int64());
        // The first number comes from the reply's total and the second from the entries held, so
        // the two differ as soon as the trail has more than one page.
        QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("auditCount")),
                     QStringLiteral("%1 total • showing %2").arg(total).arg(f.screen->_logs().size()));
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("✓ Supervisor approved")));
        // The lookup gives null when the page line is not shown, so this ties its presence to a
        // total above 50 whatever the recording holds.
        QCOMPARE(bool(shown<QWidget>(f.screen.get(), QStringLiteral("auditPageLine"))), total > 50);
        for (const json::object &e : f.screen->_logs())
            QCOMPARE(AuditRules::field(e, "action"), QStringLiteral("VOID_ITEM"));
    }

    void anEntryOpensWithItsChangedFieldsAndContext()
    {
        Fixture f(FakeBackend::recorded(QStringLiteral("audit-logs")));
        // The first recorded change with a field that moved, and a sign-in (context only).
        const json::object *changed = nullptr;
        // The test on the pointer keeps the first match; later entries with changes do not replace
        // it.
        for (const json::object &e : f.screen->_logs())
            if (!changed && !AuditRules::changedFields(e).isEmpty())
                changed = &e;
        QVERIFY(changed);
        // The id and the number of changes are read before the click, so nothing after it depends
        // on the pointer into the entries.
        const QString id = AuditRules::field(*changed, "id");
        const int n = int(AuditRules::changedFields(*changed).size());
        QWidget *row = nullptr;
        QTRY_VERIFY((row = shown<QWidget>(f.screen.get(), QStringLiteral("auditEntry-") + id)));
        clickAsUser(row);
        QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("changesLine")), AuditRules::changesLine(n));
        QVERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("changesTable")));
        QVERIFY(showsText(f.screen.get(), QStringLiteral("Context")));
        QCOMPARE(f.screen->_expanded(), std::optional<QString>(id));
        shoot(f.screen.get(), "audit-trail-open-entry");
        // The row is looked up again by name, since opening the entry may have rebuilt it and left
        // the earlier pointer dangling. A second click on the same row closes the entry.
        clickAsUser(shown<QWidget>(f.screen.get(), QStringLiteral("auditEntry-") + id));
        QTRY_VERIFY(!f.screen->_expanded());
        QTRY_VERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("changesTable")));
    }

    void pagerAtFiftyAndFiftyOne()
    {
        // With 50 matches everything fits on one page, so no page line is drawn.
        Fixture fifty(json::value(page(50, 50)));
        QVERIFY(!shown<QWidget>(fifty.screen.get(), QStringLiteral("auditPageLine")));
        // When the reply has no total, the number of rows received stands in for it: 3 rows read
        // as "3 total".
        Fixture noTotal(json::value(page(3, std::nullopt)));
        QTRY_COMPARE(shownTextIn(noTotal.screen.get(), QStringLiteral("auditCount")), QStringLiteral("3 total • showing 3"));
        // One match more than a page makes two pages, which brings up the page line; on page 1
        // there is nothing before it, so the previous button is disabled.
        Fixture more(json::value(page(50, 51)));
        QTRY_COMPARE(shownTextIn(more.screen.get(), QStringLiteral("auditPageLine")), QStringLiteral("Page 1 of 2"));
        QVERIFY(!shown<QPushButton>(more.screen.get(), QStringLiteral("auditPrevious"))->isEnabled());
        more.press(QStringLiteral("auditNext"));
        QTRY_COMPARE(more.logRequests().size(), 2);
        // The second page starts after the first 50 entries: (2 - 1) * 50.
        QCOMPARE(more.logRequests().last().rawQuery, QStringLiteral("limit=50&offset=50"));
    }

    void anOlderPageArrivingLastChangesNothing()
    {
        Fixture f(json::value(page(50, 120)));
        // "Apply Filters" is held back; "Next" is answered at once; the filter's page comes last.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/audit-logs"), 200, json::value(page(2, 2, QStringLiteral("old")))).delay(600);
        f.press(QStringLiteral("applyFilters"));
        // The filter's request has to reach the backend before the next reply is set; otherwise it
        // could be given the quick answer instead of the delayed one.
        QTRY_COMPARE(f.logRequests().size(), 2);
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/audit-logs"), 200, json::value(page(20, 120, QStringLiteral("next"))));
        f.press(QStringLiteral("auditNext"));
        QTRY_VERIFY(!f.screen->_loading());
        QCOMPARE(f.screen->_page(), 2);
        // The wait is longer than the 600 ms delay, so the old reply has arrived by the time the
        // entries are checked. Without it the test would pass before the case had occurred.
        QTest::qWait(800);
        // Had the late reply been accepted, the first id would be "old0" and the total 2.
        QCOMPARE(AuditRules::field(f.screen->_logs().front(), "id"), QStringLiteral("next0"));
        QCOMPARE(f.screen->_total(), 120);
    }

    void aFailedLoadKeepsTheEntriesAndSaysWhy()
    {
        Fixture f(json::value(page(50, 120)));
        // The failing reply is set only after the fixture has loaded, so there are 50 entries on
        // screen that the failure could wipe out.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/audit-logs"), 500, parse(R"({"message":"Database busy"})"));
        f.press(QStringLiteral("auditNext"));
        // The error shown is the message from the reply's body, not the bare status code.
        QTRY_VERIFY(f.screen->_error() == std::optional<QString>(QStringLiteral("Database busy")));
        QCOMPARE(f.screen->_logs().size(), size_t(50));
        // The page number already shows the page asked for.
        QCOMPARE(f.screen->_page(), 2);
        // A failed load must end the loading state too, or the screen would stay busy.
        QTRY_VERIFY(!f.screen->_loading());
    }

    void theServerExportTakesTheBarAsShown()
    {
        Fixture f(json::value(page(2, 2)));
        // The body is sent as raw bytes and starts with a UTF-8 byte order mark. The last hex
        // escape ends at the T; a letter from A to F there would be read as part of it.
        f.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/audit-logs/export"), 200, "\xEF\xBB\xBFTime\r\n", "text/csv");
        f.press(QStringLiteral("serverCsv"));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit-logs/export")).size(), 1);
        // With an untouched bar the export has no query at all: unlike the log's request it
        // carries no limit or offset.
        QCOMPARE(f.backend.lastRequest().rawQuery, QString());
        // Typed but not applied: the export sends it, the log has not.
        typeAsUser(shown<QWidget>(f.screen.get(), QStringLiteral("auditSearch")), QStringLiteral("a&b c"));
        f.press(QStringLiteral("serverCsv"));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit-logs/export")).size(), 2);
        QCOMPARE(f.backend.lastRequest().rawQuery, QStringLiteral("search=a%26b%20c"));
        // Only the fixture's own request is counted: neither typing nor exporting has reloaded the
        // log.
        QCOMPARE(f.logRequests().size(), 1);
        QTRY_VERIFY(toastOf(f.screen.get()).startsWith(QStringLiteral("Saved to ")));
        QVERIFY(!f.opened.isEmpty() && f.opened.last().contains(QStringLiteral("audit-export-")));
    }

    // The staff and site lists land while the user types a search, and the filter bar is drawn
    // again with them: the keys that follow still go to the search.
    void theListsLandingKeepTheSearchBeingTyped()
    {
        // The shared fixture waits until the first load is done, which is past the moment tested
        // here, so this test builds its own backend and screen.
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/users"), 200, parse(kUsers)).delay(1000);
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/audit-logs"), QStringLiteral("audit-logs"));
        auto api = backend.makeApi();
        AuditScreen screen(api.get());
        screen.resize(1180, 760);
        screen.show();
        // The same pointer is read again at the end, so the field itself has to survive the
        // redraw; a new field with the old text would not do.
        auto *search = shown<TextField>(&screen, QStringLiteral("auditSearch"));
        typeAsUser(search, QStringLiteral("v"));
        QVERIFY(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit-logs")).isEmpty()); // the lists still on their way
        // The log is asked for only once the lists are in, so its first request marks the moment
        // after which the remaining keys are typed.
        QTRY_VERIFY(!backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit-logs")).isEmpty());
        // These keys go to whatever holds the focus, without naming the field. If the redraw had
        // taken the focus away, the search would still read "v".
        user_input_detail::typeIntoFocus(QStringLiteral("oid"));
        QCOMPARE(search->text(), QStringLiteral("void"));
        QCOMPARE(shown<QComboBox>(&screen, QStringLiteral("filterStaff"))->count(), 2); // drawn again with the staff
    }

    void theStaffReportAsksForOneMemberAndSumsUp()
    {
        Fixture f(json::value(page(1, 1)));
        f.screen->_selectTab(1);
        // No staff member is chosen yet, so the report cannot be run.
        QVERIFY(!shown<QPushButton>(f.screen.get(), QStringLiteral("runStaffReport"))->isEnabled());
        // The rows hold the edge cases: ids of 13 and 12 characters around the cut, one approval,
        // one row with context and one with neither an id nor any detail.
        const char *report = R"({"rows":[
            {"id":"a1","action":"VOID","entity":"invoice","entityId":"0123456789abc","createdAt":"2026-03-01T08:00:00Z","approvedByUserId":"s"},
            {"id":"a2","action":"LOGIN","entity":"users","createdAt":"2026-03-01T07:00:00Z"},
            {"id":"a3","action":"VOID","entity":"invoice","entityId":"0123456789ab","createdAt":"2026-03-01T06:00:00Z","metaJson":{"reason":"typo"}}],
            "staff":{"fullName":"Amina Cashier","role":"CASHIER"}})";
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/audit/staff-report"), 200, parse(report));
        QComboBox *who = nullptr;
        // The box is filled when the staff list lands; two entries are the one user of kUsers at
        // index 1 and one entry before it.
        QTRY_VERIFY((who = shown<QComboBox>(f.screen.get(), QStringLiteral("staffReportUser"))) && who->count() == 2);
        who->setCurrentIndex(1);
        f.press(QStringLiteral("runStaffReport"));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/audit/staff-report")).size(), 1);
        // The slash and the blank of the id arrive as %2F and %20, and untouched dates add no
        // pairs.
        QCOMPARE(f.backend.lastRequest().rawQuery, QStringLiteral("user_id=u%2F1%20a"));
        QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("staffReportLine")), QStringLiteral("CASHIER • 3 total actions in period"));
        // The two VOID rows count as sensitive, the LOGIN does not.
        QCOMPARE(shownTextIn(f.screen.get(), QStringLiteral("sensitiveLine")), QStringLiteral("2 sensitive actions performed in this period"));
        QVERIFY(showsText(f.screen.get(), QStringLiteral("2× VOID")) && showsText(f.screen.get(), QStringLiteral("1× LOGIN")));
        // The actions are painted rows in the order received; an id over 12 characters is cut.
        RecordsTable *actions = shown<RecordsTable>(f.screen.get(), QStringLiteral("staffActions"));
        QVERIFY(actions);
        QCOMPARE(actions->model()->rowCount(), 3);
        const auto cell = [actions](int row, int column) { return actions->model()->index(row, column).data().toString(); };
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments. A row without an entity id gives an empty cell.
        QCOMPARE((QStringList{cell(0, 1), cell(0, 3), cell(0, 4), cell(1, 1), cell(1, 3), cell(2, 3)}),
                 (QStringList{"VOID", "0123456789ab…", "✓ Supervisor", "LOGIN", "", "0123456789ab"}));
        // A row without detail cannot be opened; one with context opens as "key: value", and
        // again closes it.
        const int arrow = actions->model()->columnCount() - 1;
        // An empty control rectangle means that no arrow is drawn, which is how a row without
        // detail shows that it cannot be opened.
        QVERIFY(actions->controlRect(actions->model()->index(1, arrow)).isEmpty());
        // Cells are painted and are not widgets, so a click is aimed by position: at the centre of
        // the control if the cell has one, otherwise at the centre of the cell.
        const auto click = [actions](int row, int column) {
            const QModelIndex index = actions->model()->index(row, column);
            const QRect control = actions->controlRect(index);
            QTest::mouseClick(actions->viewport(), Qt::LeftButton, {}, control.isEmpty() ? actions->visualRect(index).center() : control.center());
        };
        click(1, 0);
        QVERIFY(!f.screen->_srExpanded());
        click(2, arrow);
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("reason: typo")));
        QCOMPARE(f.screen->_srExpanded().value_or(QString()), QStringLiteral("a3"));
        QVERIFY(!showsText(f.screen.get(), QStringLiteral("No additional detail recorded for this entry.")));
        shoot(f.screen.get(), "audit-staff-report");
        // A click in the first column closes the open row, so closing does not depend on hitting
        // the arrow.
        click(2, 0);
        QTRY_VERIFY(!showsText(f.screen.get(), QStringLiteral("reason: typo")));
    }

    void theSupervisorCheckSendsTheTrimmedAddressAndThePasswordAsTyped()
    {
        Fixture f(json::value(page(1, 1)));
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/audit/verify-supervisor"), 200,
                        parse(R"({"verified":true,"supervisorName":"Joel","supervisorRole":"ACCOUNTANT","expiresInSeconds":90})"));
        f.press(QStringLiteral("verifySupervisor"));
        QDialog *dialog = waitForDialog(QStringLiteral("Supervisor PIN Verification"));
        QVERIFY(dialog);
        QPushButton *verify = dialogButton(dialog, QStringLiteral("Verify"));
        // The address holds only blanks while the password is filled in, so it is the address that
        // keeps the Verify button disabled.
        typeAsUser(dialog->findChild<QWidget *>(QStringLiteral("supervisorEmail")), QStringLiteral("   "));
        typeAsUser(dialog->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->lineEdit(), QStringLiteral(" pw "));
        QTRY_VERIFY(!verify->isEnabled());
        typeAsUser(dialog->findChild<QWidget *>(QStringLiteral("supervisorEmail")), QStringLiteral("joel@x.org "));
        QTRY_VERIFY(verify->isEnabled());
        clickAsUser(verify);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/audit/verify-supervisor")).size(), 1);
        // The blanks around the address are gone, but those around the password are sent, since
        // they may belong to it.
        QCOMPARE(f.backend.lastRequest().jsonText(), QStringLiteral(R"({"supervisorEmail":"joel@x.org","password":" pw "})"));
        QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("✓ Verified: Joel (ACCOUNTANT) — Token valid for 1.5 min"));
    }
};

// Screens are built from widgets, so this runner creates a full application, which initTestCase
// needs for its style sheet.
QTEST_MAIN(TestAuditScreen)
#include "tst_audit_screen.moc"
