// The command centre's analysis views against a scripted backend: the funnel's bars and shares, the
// performance tables with their search, pages and detail panel, the compliance presets against a
// stored choice, the finance filters reaching every view, and the activity list's own paging.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "screens/network/network_command_tab.h"
#include "screens/network/network_labels.h"
#include "support/fake_backend.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Answers the tab's main address, which Centre::open() waits for before it changes view.
const char *kSummary = R"({"generatedAt":"2025-03-01T08:05:09Z","sections":{"operations":true,"compliance":true,"finance":true},
    "window":{"label":"Last 7 days","description":"24 Feb – 1 Mar"},"counts":{}})";

// One call of the callback the tab uses to lead elsewhere. The id stays optional so that a link
// without an id can be told from one with an empty id.
struct Opened
{
    QString key;
    std::optional<QString> id;
};

// Holds one command centre with its own backend, so pages, choices and recorded requests do not
// carry over between tests. The tab is given a raw pointer to the api, so it is declared after the
// api and destroyed before it.
struct Centre
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<CommandCentreTab> tab;
    QList<Opened> opened;

    // Scripts the two replies that the tests share. A view's own replies must be added by the test
    // before it opens that view. The options hold one scheme, which the finance test expects as
    // the second entry of its drop-down.
    Centre()
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command"), 200, parse(kSummary));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/options"), 200,
                      parse(R"({"providers":[],"locations":[],"practitioners":[],"schemes":[{"id":"s-1","name":"Jubilee"}]})"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Builds and shows the tab, waits for the main request to end and then switches to the view,
    // so the first summary load is over before the view is checked. The callback appends to this
    // object's opened list, where tests read what was asked for.
    void open(const QString &view)
    {
        tab = std::make_unique<CommandCentreTab>(api.get(), [this](const QString &key, const std::optional<QString> &id) { opened.append({key, id}); });
        tab->resize(1280, 800);
        tab->show();
        QTRY_VERIFY(!tab->isInFlight(tab->mainUrl()));
        tab->_open(view);
    }
    // Takes the address without its query and returns the full targets, query included, oldest
    // first. For example, the flow address gives "/api/network/command/flow?preset=LAST_7_DAYS".
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
            out << r.target;
        return out;
    }
    // The last address asked for, "" before any.
    QString lastTarget(const QString &path) const
    {
        const QStringList all = targets(path);
        return all.isEmpty() ? QString() : all.last();
    }
    // Reads the display text from the model, top row first, so rows scrolled out of sight are
    // included. Columns count from 0.
    QStringList columnText(RecordsTable *table, int column) const
    {
        QStringList out;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            out << table->model()->index(row, column).data().toString();
        return out;
    }
    // Clicks the middle of the control drawn in a cell. The click goes to the viewport because
    // that is the widget whose coordinates the rectangle is used in.
    void press(RecordsTable *table, int row, int column)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(row, column)).center());
    }
};

} // namespace

// Tests follow one pattern: script replies, open a view, wait for its table, then compare cell
// texts and the exact addresses requested. Comparing whole query strings also catches a parameter
// that is added, lost or moved.
class TestNetworkCommandViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests, as the label texts they expect depend on this folder. The macro
    // must expand to a string literal, since it is joined to "/assets" at compile time.
    void initTestCase() { Network::setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets")); }

    // Bars are the count's share of the largest (of 120), shares are of the first stage; a stage
    // opens its list, as an operations tile does.
    void funnelDrawsBarsAndShares_data()
    {
        // The column names and types must match the QFETCH calls in the test.
        QTest::addColumn<QString>("funnel");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("shares");
        // The largest count is 10, so 5 draws 120 * 5 / 10 = 60 wide and has a share of 5 / 10 =
        // 50%.
        QTest::newRow("10 5 0") << R"([{"label":"Created","count":10,"listKey":"created"},{"label":"Accepted","count":5},{"label":"Done","count":0}])"
                                << QList<int>{120, 60, 0} << QStringList{"100%", "50%", "0%"};
        // The second count is the text "3", which is not taken as a number. Were it read as 3 it
        // would be the largest and fill the whole 120; instead its bar is 0. The shares are N/A
        // because a first stage of 0 cannot be divided by.
        QTest::newRow("first stage 0") << R"([{"label":"Created","count":0,"listKey":"created"},{"label":"Accepted","count":"3"}])"
                                       << QList<int>{0, 0} << QStringList{"N/A", "N/A"};
        // With a largest count of 0 there is nothing to scale by, so the bars are 0 wide and the
        // shares are N/A.
        QTest::newRow("all 0") << R"([{"label":"Created","count":0,"listKey":"created"},{"label":"Accepted","count":0}])" << QList<int>{0, 0}
                               << QStringList{"N/A", "N/A"};
    }
    void funnelDrawsBarsAndShares()
    {
        QFETCH(QString, funnel);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, shares);
        Centre c;
        // The funnel is spliced in as JSON text so that a row can send a count of the wrong type,
        // as the "3" above.
        const QByteArray reply = R"({"window":{"label":"Last 7 days","description":"24 Feb – 1 Mar"},"funnel":)" + funnel.toUtf8()
                                 + R"(,"operations":[{"label":"Awaiting response","count":4,"listKey":"awaiting"}]})";
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/flow"), 200, jsonDecodeBytes(reply));
        c.open(QStringLiteral("flow"));
        RecordsTable *table = nullptr;
        // The assignment sits inside the wait, so each retry looks the table up again and the
        // pointer found last stays in the variable. The other tests use the same form.
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("funnel"))));
        // Comparing the whole list also proves that opening the view asked for it just once.
        QCOMPARE(c.targets(QStringLiteral("/api/network/command/flow")), QStringList{"/api/network/command/flow?preset=LAST_7_DAYS"});
        QCOMPARE(shownTextIn(c.tab.get(), QStringLiteral("flowWindow")), QStringLiteral("Last 7 days (24 Feb – 1 Mar). "));
        QList<int> drawn;
        // These are laid-out widths in pixels, collected in child order, which has to follow the
        // order of the stages.
        for (QProgressBar *bar : table->findChildren<QProgressBar *>(QStringLiteral("funnelBar")))
            drawn << bar->width();
        QCOMPARE(drawn, widths);
        QCOMPARE(c.columnText(table, 2), shares);

        // The stage's listKey "created" becomes the view "list:created". It is compared without a
        // wait, so the switch has to happen within the click.
        c.press(table, 0, 0);
        QCOMPARE(c.tab->view(), QStringLiteral("list:created"));
        c.tab->_open(QStringLiteral("flow"));
        // The tile is looked up after returning to the flow view, because the press above had left
        // it.
        QWidget *tile = nullptr;
        QTRY_VERIFY((tile = shown(c.tab.get(), QStringLiteral("operation"))));
        clickAsUser(tile);
        QCOMPARE(c.tab->view(), QStringLiteral("list:awaiting"));
    }

    // Providers: the rate with its n from the counts; typing goes back to page 1 and sends q; a
    // row's details load beside the table, "Close" ends them and the record button leaves the tab.
    void providersSearchPageAndDetail()
    {
        Centre c;
        // The two rows differ on purpose: p1 has counts but no rate, p2 has a rate, a fractional
        // count and no declined count. A total of 60 at 25 a page leaves room for the step to page
        // 2.
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/providers"), 200, parse(R"({
            "window":{"description":"24 Feb – 1 Mar"},"total":60,"limit":25,
            "rows":[{"id":"p1","name":"Lakeside Clinic","referralsReceived":5,"accepted":3,"declined":1,
                     "response":{"median":5400,"n":4},"service":{"median":45,"n":0},"eligibility":"ELIGIBLE"},
                    {"id":"p2","name":"Hill Labs","accepted":2.7,"acceptanceRate":0.5}]})"));
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/providers/p1"), 200, parse(R"({
            "name":"Lakeside Clinic","declineReasons":[{"reason":"No capacity","n":2}],"services":[],
            "compliance":[{"severity":"ACTION_NOW","detail":"Licence lapsed"}]})"));
        c.open(QStringLiteral("providers"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("perfTable"))));
        // n is accepted plus declined, so p1 shows 3 + 1 = 4, yet its missing rate stays N/A and
        // is not worked out from the counts. For p2, 2.7 is cut to 2 and the missing declined
        // count adds nothing, while 0.5 becomes 50%.
        QCOMPARE(c.columnText(table, 4), (QStringList{"N/A (n=4)", "50% (n=2)"}));
        // Medians are in seconds: 5400 / 3600 = 1.5 h. The second row has no response block.
        QCOMPARE(c.columnText(table, 5), (QStringList{"1.5 h (n=4)", "N/A"}));
        // The first row does have a service median of 45, but n is 0, so it counts as no
        // measurement.
        QCOMPARE(c.columnText(table, 6), (QStringList{"N/A", "N/A"}));
        QCOMPARE(c.columnText(table, 9), (QStringList{"Eligible", "—"}));

        clickAsUser(shown<QPushButton>(c.tab.get(), QStringLiteral("next")));
        // Looks for the address anywhere in the list, because the request for page 1 is there as
        // well.
        QTRY_VERIFY(c.targets(QStringLiteral("/api/network/command/providers")).contains("/api/network/command/providers?preset=LAST_7_DAYS&page=2&limit=25"));
        // Typing starts from page 2, so the page=1 in the next address shows that the search reset
        // it.
        typeAsUser(shown<TextField>(c.tab.get(), QStringLiteral("qproviders"))->lineEdit(), QStringLiteral("La"));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/providers")),
                     QStringLiteral("/api/network/command/providers?preset=LAST_7_DAYS&page=1&limit=25&q=La"));
        QCOMPARE(c.tab->_pg(QStringLiteral("perf:providers")), 1);
        // The field is looked up again to show that the typed text outlives the reload.
        QCOMPARE(shown<TextField>(c.tab.get(), QStringLiteral("qproviders"))->text(), QStringLiteral("La"));

        // The table is fetched again because the search reload may have replaced the one found
        // earlier.
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("perfTable"))));
        c.press(table, 0, 10);
        QTRY_COMPARE(shownTextIn(c.tab.get(), QStringLiteral("detailName")), QStringLiteral("Lakeside Clinic"));
        QCOMPARE(c.targets(QStringLiteral("/api/network/command/providers/p1")), QStringList{"/api/network/command/providers/p1?preset=LAST_7_DAYS"});
        QStringList lines;
        // findChildren() returns hidden labels too, so those not visible are left out before the
        // texts are compared.
        for (QLabel *l : c.tab->findChildren<QLabel *>(QStringLiteral("detailLine")))
            if (l->isVisible())
                lines << l->text();
        QCOMPARE(lines, (QStringList{"• No capacity: 2", "• Action now · Licence lapsed"}));
        // The reply holds an empty services list, so its heading must not appear.
        QVERIFY(!showsText(c.tab.get(), QStringLiteral("Services")));
        clickAsUser(shown<QPushButton>(c.tab.get(), QStringLiteral("openRecord")));
        // The button reports to the callback and leaves the panel in place, which is why the same
        // button can still be read and the panel closed afterwards.
        QCOMPARE(c.opened.size(), 1);
        QCOMPARE(c.opened.first().key, QStringLiteral("providers"));
        QCOMPARE(c.opened.first().id, std::optional<QString>(QStringLiteral("p1")));
        QCOMPARE(shown<QPushButton>(c.tab.get(), QStringLiteral("openRecord"))->text(), QStringLiteral("Open provider record"));
        clickAsUser(shown<QPushButton>(c.tab.get(), QStringLiteral("closeDetail")));
        QTRY_VERIFY(!shown(c.tab.get(), QStringLiteral("detailName")));
    }

    // Practitioners show the licence date cut to ten characters; services have no search, no
    // details and no panel even with a stored selection; an empty page has no pager.
    void practitionersAndServices()
    {
        Centre c;
        // The second row leaves out the expiry date and the turnaround, to show how each cell
        // reads without them.
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/practitioners"), 200, parse(R"({
            "window":{"description":"this week"},"total":1,"limit":25,
            "rows":[{"id":"d1","name":"Dr Okello","licenceStatus":"EXPIRING_SOON","licenceExpiry":"2025-04-30T00:00:00Z",
                     "reviewTurnaround":{"median":86400,"n":2}},{"id":"d2","name":"Dr Amina","licenceStatus":"ACTIVE"}]})"));
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/services"), 200,
                        parse(R"({"window":{"description":"this week"},"rows":[],"total":0,"limit":25,"capacityNote":"Capacity is not recorded"})"));
        c.open(QStringLiteral("practitioners"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("perfTable"))));
        // A licence without an expiry date shows its status alone, with no empty brackets.
        QCOMPARE(c.columnText(table, 2), (QStringList{"Expiring soon (2025-04-30)", "Active"}));
        // 86400 seconds make exactly one day, shown with one decimal as "1.0 d".
        QCOMPARE(c.columnText(table, 9), (QStringList{"1.0 d (n=2)", "N/A"}));

        // Stores a selection for the services view before it opens. If the view used it, a request
        // for services/d1 would follow, which the last check rules out.
        c.tab->setChoice(QStringLiteral("selservices"), QStringLiteral("d1"));
        c.tab->_open(QStringLiteral("services"));
        // Waiting for this text first shows that the empty page has been drawn; without it the
        // checks for absent widgets could pass just because nothing was there yet.
        QTRY_VERIFY(showsText(c.tab.get(), QStringLiteral("Nothing to show for this period.")));
        QCOMPARE(c.targets(QStringLiteral("/api/network/command/services")), QStringList{"/api/network/command/services?preset=LAST_7_DAYS&page=1&limit=25"});
        QVERIFY(!shown(c.tab.get(), QStringLiteral("qservices")));
        QVERIFY(!shown(c.tab.get(), QStringLiteral("pager")));
        QVERIFY(!shown(c.tab.get(), QStringLiteral("detailPanel")));
        QVERIFY(c.targets(QStringLiteral("/api/network/command/services/d1")).isEmpty());
    }

    // A preset sets the severity or subject until a drop-down is used once, even for "all"; the
    // compliance list carries no global filter; a date shows as its day and a link without id
    // opens the tab alone.
    void compliancePresetsAndChoices()
    {
        Centre c;
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/compliance"), 200, parse(R"({
            "counts":{"actionNow":1,"expiringSoon":0,"warning":2,"information":0},"total":1,"limit":25,
            "rows":[{"severity":"ACTION_NOW","name":"Dr Okello","kind":"LICENCE","detail":"Expired","date":"2025-03-01T08:00:00Z",
                     "link":{"tab":"licensing"}},{"severity":"WARNING","name":"Lakeside","link":{"tab":"providers","id":"p1"}}]})"));
        // The part after the colon is the preset. ACTION_NOW fills the severity parameter here,
        // while PROVIDER further down fills subjectType.
        c.open(QStringLiteral("compliance:ACTION_NOW"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("complianceTable"))));
        QCOMPARE(shownTextIn(c.tab.get(), QStringLiteral("complianceCounts")), QStringLiteral("Action now 1 · Expiring soon 0 · Warning 2 · Information 0"));
        QCOMPARE(c.lastTarget(QStringLiteral("/api/network/command/compliance")),
                 QStringLiteral("/api/network/command/compliance?severity=ACTION_NOW&page=1&limit=25"));
        // The second row has no date and shows a dash.
        QCOMPARE(c.columnText(table, 4), (QStringList{"2025-03-01", "—"}));
        // Column 5 holds the link control. The first row links to a tab without an id, the second
        // to provider p1.
        c.press(table, 0, 5);
        c.press(table, 1, 5);
        QCOMPARE(c.opened.size(), 2);
        QCOMPARE(c.opened[0].key, QStringLiteral("licensing"));
        QCOMPARE(c.opened[0].id, std::nullopt);
        QCOMPARE(c.opened[1].id, std::optional<QString>(QStringLiteral("p1")));

        // Opening with another preset drops the earlier severity, as no drop-down has been used so
        // far.
        c.tab->_open(QStringLiteral("compliance:PROVIDER"));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/compliance")),
                     QStringLiteral("/api/network/command/compliance?subjectType=PROVIDER&page=1&limit=25"));
        auto *severity = shown<QComboBox>(c.tab.get(), QStringLiteral("cSev"));
        // The entry is found by its data, so the test does not depend on the order of the list.
        // The address then joins the chosen severity with the subject that still comes from the
        // preset.
        severity->setCurrentIndex(severity->findData(QStringLiteral("WARNING")));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/compliance")),
                     QStringLiteral("/api/network/command/compliance?severity=WARNING&subjectType=PROVIDER&page=1&limit=25"));
        // Fetched again, since the reload after the first choice may have rebuilt the drop-down.
        severity = shown<QComboBox>(c.tab.get(), QStringLiteral("cSev"));
        severity->setCurrentIndex(0); // "All severities", chosen
        c.tab->_open(QStringLiteral("compliance:ACTION_NOW"));
        // No severity is sent although the preset names one, because "all" was chosen by hand. The
        // subject is gone too: it came from the PROVIDER preset, which is no longer the one open.
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/compliance")),
                     QStringLiteral("/api/network/command/compliance?page=1&limit=25"));
    }

    // A finance filter travels with every view that carries the global filters and sends every
    // pager back to page 1; the compliance list keeps to its own query.
    void financeFilterReachesOtherViews()
    {
        Centre c;
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/finance"), 200, parse(R"({
            "timestampNote":"By service date","totals":[{"currency":"UGX","services":3,"gross":"150000.00"}],
            "openDisputes":1,"settlementsAwaitingApproval":0,"unattributedCompleted":2})"));
        // A total of 30 at 25 a page makes two pages, so the pager can move on before the filter
        // is set. The row leaves out the value shown in column 1, which must read as a dash.
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/finance/exceptions"), 200,
                        parse(R"({"rows":[{"reference":"NR-1","label":"No invoice"}],"total":30,"limit":25})"));
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/activity"), 200, parse(R"({"rows":[],"hasMore":true})"));
        c.open(QStringLiteral("finance"));
        RecordsTable *exceptions = nullptr;
        QTRY_VERIFY((exceptions = shown<RecordsTable>(c.tab.get(), QStringLiteral("financeExceptions"))));
        QCOMPARE(c.columnText(exceptions, 1), QStringList{"—"});
        QCOMPARE(shownTextIn(c.tab.get(), QStringLiteral("financeCounts")),
                 QStringLiteral("Open disputes 1 · Settlements awaiting approval 0 · Completed without financial record 2"));
        QComboBox *scheme = nullptr;
        // The options come from a request of their own, so the drop-down may exist before its
        // entries do. Two entries are the leading one plus the single scheme; the pointer is
        // tested first, so count() is not called on null.
        QTRY_VERIFY((scheme = shown<QComboBox>(c.tab.get(), QStringLiteral("schemeId"))) && scheme->count() == 2);
        QCOMPARE(scheme->itemText(1), QStringLiteral("Jubilee"));
        // Puts the activity pager on page 3 before that view has been opened. The page=1 in the
        // last address of this test then shows that the filter reset a view which was not on
        // screen.
        c.tab->setPage(QStringLiteral("act"), 3);
        clickAsUser(shown<QPushButton>(c.tab.get(), QStringLiteral("next")));
        QTRY_VERIFY(c.targets(QStringLiteral("/api/network/command/finance/exceptions")).contains(
            "/api/network/command/finance/exceptions?preset=LAST_7_DAYS&page=2&limit=25"));

        auto *payor = shown<QComboBox>(c.tab.get(), QStringLiteral("payorType"));
        QCOMPARE(payor->itemText(payor->findData(QStringLiteral("SELF_PAY"))), QStringLiteral("Self pay"));
        // One change has to reload three addresses: the exceptions from page 1, the totals and the
        // summary, the last two without page parameters. Each gets its own wait, as the replies
        // may come in any order.
        payor->setCurrentIndex(payor->findData(QStringLiteral("INSURANCE")));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/finance/exceptions")),
                     QStringLiteral("/api/network/command/finance/exceptions?preset=LAST_7_DAYS&payorType=INSURANCE&page=1&limit=25"));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/finance")),
                     QStringLiteral("/api/network/command/finance?preset=LAST_7_DAYS&payorType=INSURANCE"));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command")), QStringLiteral("/api/network/command?preset=LAST_7_DAYS&payorType=INSURANCE"));
        clickAsUser(shown<QPushButton>(c.tab.get(), QStringLiteral("openFinance")));
        QCOMPARE(c.opened.size(), 1);
        QCOMPARE(c.opened.first().key, QStringLiteral("finance"));
        c.tab->_open(QStringLiteral("activity"));
        // The activity view has no payor field of its own in this test, so payorType here can only
        // come from the filter set in the finance view.
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/activity")),
                     QStringLiteral("/api/network/command/activity?preset=LAST_7_DAYS&payorType=INSURANCE&page=1&limit=25"));
    }

    // The activity list pages by hasMore alone; an area choice resets its page and no other;
    // "Open" shows only where the row links somewhere and leads by the link's type.
    void activityPagesByHasMore()
    {
        Centre c;
        // The three rows cover a link of a known type, no link at all and a link of an unknown
        // type. hasMore is sent as text to show that a real boolean is needed.
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/activity"), 200, parse(R"({"hasMore":"true","rows":[
            {"at":"2025-03-01T08:05:09Z","label":"Referral scheduled","reference":"NR-7","linkType":"referral","linkId":"nr-7"},
            {"at":"2025-03-01T09:00:00Z","label":"Note added"},
            {"at":"2025-03-01T10:00:00Z","label":"Odd","linkType":"elsewhere","linkId":"x"}]})"));
        c.open(QStringLiteral("activity"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("activityTable"))));
        // The time is cut to the minute, dropping the 9 seconds, and is marked as UTC.
        QCOMPARE(c.columnText(table, 0).first(), QStringLiteral("2025-03-01 08:05 UTC"));
        QCOMPARE(c.columnText(table, 2), (QStringList{"NR-7", "—", "—"}));
        QVERIFY(!shown<QPushButton>(c.tab.get(), QStringLiteral("previous"))->isEnabled());
        QVERIFY(!shown<QPushButton>(c.tab.get(), QStringLiteral("next"))->isEnabled()); // "true" as text is not true
        QVERIFY(table->controlRect(table->model()->index(1, 4)).isEmpty());
        // The type "elsewhere" leads nowhere, so pressing there must not reach the callback.
        c.press(table, 2, 4);
        QVERIFY(c.opened.isEmpty());
        c.press(table, 0, 4);
        QCOMPARE(c.opened.size(), 1);
        // The link type "referral" is mapped to the tab key "referrals"; the id is passed on as it
        // came.
        QCOMPARE(c.opened.first().key, QStringLiteral("referrals"));
        QCOMPARE(c.opened.first().id, std::optional<QString>(QStringLiteral("nr-7")));

        // Replaces the reply for the same address, and the refresh is what fetches it. The page is
        // empty yet hasMore is true, so an enabled "next" proves that the rows are not consulted.
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/activity"), 200, parse(R"({"hasMore":true,"rows":[]})"));
        c.tab->_refresh();
        // The button is tested for null before use, because it can be missing while the view is
        // being redrawn.
        QTRY_VERIFY(shown<QPushButton>(c.tab.get(), QStringLiteral("next")) && shown<QPushButton>(c.tab.get(), QStringLiteral("next"))->isEnabled());
        QVERIFY(showsText(c.tab.get(), QStringLiteral("No activity in this period.")));
        // Sets the compliance pager to 4 as a marker. The check at the end finds it unchanged,
        // while the activity page goes from 2 back to 1.
        c.tab->setPage(QStringLiteral("comp"), 4);
        clickAsUser(shown<QPushButton>(c.tab.get(), QStringLiteral("next")));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/activity")),
                     QStringLiteral("/api/network/command/activity?preset=LAST_7_DAYS&page=2&limit=25"));
        auto *area = shown<QComboBox>(c.tab.get(), QStringLiteral("area"));
        area->setCurrentIndex(area->findData(QStringLiteral("RESPONSIBILITY")));
        QTRY_COMPARE(c.lastTarget(QStringLiteral("/api/network/command/activity")),
                     QStringLiteral("/api/network/command/activity?preset=LAST_7_DAYS&area=RESPONSIBILITY&page=1&limit=25"));
        QCOMPARE(c.tab->_pg(QStringLiteral("comp")), 4);
    }

    // The metrics view: every median through the same text, the rate with both counts, the empty
    // decline reasons, the two windows and the definitions from the label file.
    void metricsView()
    {
        Centre c;
        // Of the medians, the reply gives just the response time, and both decision counts are 0.
        c.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/metrics"), 200, parse(R"({
            "window":{"description":"this week"},
            "overall":{"response":{"median":90,"n":3},"accepted":0,"declined":0},"declineReasons":[],
            "trend":{"note":"Against the week before","current":{"from":"2025-02-24","to":"2025-03-01","created":4,"completed":2,
                     "response":{"median":30,"n":1}},"previous":{"from":"2025-02-17","to":"2025-02-23","created":1,"completed":0},
                     "daily":[{"day":"2025-02-24","n":2}]}})"));
        c.open(QStringLiteral("metrics"));
        RecordsTable *measures = nullptr;
        QTRY_VERIFY((measures = shown<RecordsTable>(c.tab.get(), QStringLiteral("measures"))));
        // 90 seconds are 1.5 minutes and round to "2 min". The four medians left out read N/A, and
        // the rate is N/A as well because 0 + 0 decisions leave nothing to divide by, though both
        // counts are still shown.
        QCOMPARE(c.columnText(measures, 1), (QStringList{"2 min (n=3)", "N/A", "N/A", "N/A", "N/A", "N/A (accepted 0, declined 0)"}));
        QVERIFY(showsText(c.tab.get(), QStringLiteral("No declines in the period.")));
        QCOMPARE(c.columnText(shown<RecordsTable>(c.tab.get(), QStringLiteral("trend")), 0),
                 (QStringList{"Current (2025-02-24 to 2025-03-01)", "Previous (2025-02-17 to 2025-02-23)"}));
        // A median of 30 seconds is under a minute and stays in seconds; the previous window has
        // no response block.
        QCOMPARE(c.columnText(shown<RecordsTable>(c.tab.get(), QStringLiteral("trend")), 3), (QStringList{"30 s (n=1)", "N/A"}));
        // Only the presence of definitions is checked, so their wording can change without
        // breaking the test.
        QVERIFY(!c.tab->findChildren<QLabel *>(QStringLiteral("definition")).isEmpty());
    }

    // The stand-in's own replies: every funnel stage and practitioner row drawn, activity paged.
    void recordedReplies()
    {
        Centre c;
        // Replaces the summary scripted in the constructor, so this has to come before open()
        // starts the first request.
        c.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command"), QStringLiteral("network-command"));
        c.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command/flow"), QStringLiteral("network-command-flow"));
        c.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command/practitioners"), QStringLiteral("network-command-practitioners"));
        c.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command/activity"), QStringLiteral("network-command-activity"));
        c.open(QStringLiteral("flow"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("funnel"))));
        // The expected counts are read from the same recording the backend replies with, so a new
        // recording needs no new numbers here.
        const json::object flow = FakeBackend::recorded(QStringLiteral("network-command-flow")).as_object();
        QCOMPARE(table->model()->rowCount(), int(flow.at("funnel").as_array().size()));
        // Guards the comparison above, which would also hold for an empty recording with 0 rows on
        // both sides.
        QVERIFY(table->model()->rowCount() > 0);
        // The first stage is compared with itself, so this needs a recording whose first count is
        // not 0.
        QCOMPARE(c.columnText(table, 2).first(), QStringLiteral("100%"));
        QCOMPARE(c.tab->findChildren<QWidget *>(QStringLiteral("operation")).size(), qsizetype(flow.at("operations").as_array().size()));
        c.tab->_open(QStringLiteral("practitioners"));
        // The wait assigns the variable anew before it is used, so the funnel table left behind is
        // not touched after the view changes.
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("perfTable"))));
        QCOMPARE(table->model()->rowCount(),
                 int(FakeBackend::recorded(QStringLiteral("network-command-practitioners")).as_object().at("rows").as_array().size()));
        c.tab->_open(QStringLiteral("activity"));
        QTRY_VERIFY((table = shown<RecordsTable>(c.tab.get(), QStringLiteral("activityTable"))));
        QVERIFY(table->model()->rowCount() > 0);
    }
};

QTEST_MAIN(TestNetworkCommandViews)
#include "tst_network_command_views.moc"
