// The partner providers tab against a scripted backend: the table's cells, the filter query in
// the order keys were first set, the empty texts, the organisation scope on every read after a
// choice (and none after "(my organisation)"), a reply asked before a choice never shown after
// it, the awaiting-decision panel for verifiers only, the focus and the detail's way back, the
// failures; and the listing readiness panel.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "screens/network/network_listing_readiness.h"
#include "screens/network/network_providers_tab.h"
#include "screens/network/network_rules.h"
#include "screens/network/provider_detail.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace Network;

namespace {

// Fixture text goes through jsonDecodeBytes, the same decoder that cells() and readiness() use for
// their rows, so test JSON reads alike everywhere here.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
json::object object(const char *text) { return parse(text).as_object(); }

// The two rows are opposites. p1 has a trading name over its legal name, a primary location, two
// actions and a status under review; p2 has one name, no primary location in spite of a count of
// 2, and no actions. Row heights, the "None" cell and the single awaiting card in later tests
// depend on these differences, so change a field here only together with them.
const char *kRows = R"([
    {"id":"p1","legalEntityName":"Kampala Road Pharmacy Ltd","tradingName":"Road Pharmacy","providerType":"PHARMACY",
     "networkStatus":"UNDER_REVIEW","primaryLocation":{"locationName":"Main","cityOrDistrict":"Kampala"},"locationCount":3,
     "eligibilityStatus":null,"requiredCredentials":{"valid":0,"total":1},"licenceExpiry":{"expiryDate":"2025-03-01T00:00:00Z"},
     "outstandingActions":["Upload pharmacy licence","Add a location"]},
    {"id":"p2","legalEntityName":"Lakeside Clinic","providerType":"CLINIC","networkStatus":"ACTIVE","primaryLocation":null,
     "locationCount":2,"eligibilityStatus":"ELIGIBLE","requiredCredentials":{"valid":1,"total":1},"licenceExpiry":null,
     "outstandingActions":[]}])";

// Three counts are given on purpose: the page draws nine tiles, and the six without a count here
// must read 0.
const char *kSummary = R"({"total":2,"active":1,"awaitingReview":1})";

// org-1 stands both as the viewer's own organisation and in the list. The picker must fold the two
// into one entry, which is why tests expect two choices and not three.
const char *kVerifier = R"({"canChooseOrganisation":true,"canVerify":true,"organization":{"id":"org-1","name":"Demo Hospital"},
    "organisations":[{"id":"org-1","name":"Demo Hospital"},{"id":"org-2","name":"Second Org"}]})";
const char *kAdministrator = R"({"canChooseOrganisation":false,"canVerify":false,"organization":{"id":"org-1","name":"Demo Hospital"}})";

// Member order matters. Members are destroyed in reverse, so the tab goes before the api whose raw
// pointer it was given, and the api goes before the backend that made it.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ProvidersTab> tab;

    // Scripts a good reply for each endpoint the page reads but makes no tab yet. A test can
    // therefore replace a reply, or add a delay, between this constructor and open(), and the
    // tab's first reads already meet the replacement.
    explicit Tab(const char *context = kAdministrator, const char *rows = kRows)
    {
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, rows, "application/json");
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/summary"), 200, parse(kSummary));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context"), 200, parse(context));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/listing-readiness"), 200,
                      parse(R"({"listedPublicly":1,"total":2,"providers":[]})"));
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"), 200, "[]", "application/json");
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // The tab is built here and not in the constructor, because its reads start with it. The
    // focus, when given, is a provider id whose detail is to be shown first.
    void open(std::optional<QString> focus = std::nullopt)
    {
        tab = std::make_unique<ProvidersTab>(api.get(), focus);
        tab->resize(1280, 800);
        tab->show();
    }
    // Waits for the page with its table and the context's effect.
    void waitForPage()
    {
        QTRY_VERIFY(tab->rows().has_value());
        // This shows that the context was asked for, not that its reply has been applied. A test
        // that needs the picker or the awaiting panel waits for that widget itself.
        QTRY_VERIFY(!backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context")).isEmpty());
    }
    // Requests are looked up by bare path, yet each target returned still has its query. That lets
    // a test count the reads of one endpoint and also compare the exact filters and scope sent.
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
            out << r.target;
        return out;
    }
    // Covers the list endpoint alone; the summary, context and readiness reads have paths of their
    // own. Checks such as "before + 1" depend on that, since one reload also reads the summary.
    QStringList lists() const { return targets(QStringLiteral("/api/network/providers")); }
    // Looked up afresh at each call instead of being kept, so a test does not hold a pointer
    // across a rebuild of the page.
    QLineEdit *search() { return shown<TextField>(tab.get(), QStringLiteral("providerSearch"))->lineEdit(); }
    QPushButton *clear() { return tab->clearButton(); }
    void choose(QComboBox *box, const QString &value)
    {
        // Matches the item's data, not its visible text: "30" finds "Expires within 30 days", and
        // an empty string finds the viewer's own organisation. findData gives -1 for an unknown
        // value, and QVERIFY then marks the test failed and returns from this helper, not from its
        // caller.
        const int at = box->findData(value);
        QVERIFY(at >= 0);
        box->setCurrentIndex(at);
    }
};

} // namespace

// Qt Test runs each private slot as a test, except the ones it knows by name: initTestCase() runs
// once at the start, init() before every test and every data row, and a slot ending in _data
// supplies the rows for the slot it is named after.
class TestNetworkProviders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    // The scope is shared by the whole process, so a choice made in one test would otherwise carry
    // over into the next. readiness() needs this as well, since it makes its panel without a tab.
    void init() { NetScope::scopeOrgId.reset(); }

    // The table's cells, from one row each.
    void cells_data()
    {
        QTest::addColumn<QString>("row");
        // Names the formatter that cells() will call on the row. A new word here needs a branch
        // there, because an unmatched word falls through to the name check.
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        // The suffix counts the locations besides the primary one: 3 - 1 gives "+2". In the next
        // row 1 - 1 is 0 and the suffix is dropped.
        QTest::newRow("three locations") << R"({"primaryLocation":{"locationName":"Main","cityOrDistrict":"Gulu"},"locationCount":3})"
                                         << "location" << "Main, Gulu +2";
        QTest::newRow("one location") << R"({"primaryLocation":{"locationName":"Main","cityOrDistrict":"Gulu"},"locationCount":1})"
                                      << "location" << "Main, Gulu";
        // A count sent as text still counts: "2" is read as 2, giving "+1". Text that is no
        // number, as in the next row, leaves the location without a suffix.
        QTest::newRow("count as text") << R"({"primaryLocation":{"locationName":"A","cityOrDistrict":"B"},"locationCount":"2"})"
                                       << "location" << "A, B +1";
        QTest::newRow("count not a number") << R"({"primaryLocation":{"locationName":"A","cityOrDistrict":"B"},"locationCount":"many"})"
                                            << "location" << "A, B";
        // A missing primary location decides the cell before the count is considered, so 4
        // locations still read "None" and not "None +3".
        QTest::newRow("no primary, any count") << R"({"primaryLocation":null,"locationCount":4})" << "location" << "None";
        QTest::newRow("eligibility null") << R"({"eligibilityStatus":null})" << "eligibility" << "Not active yet";
        QTest::newRow("eligibility absent") << R"({})" << "eligibility" << "Not active yet";
        QTest::newRow("eligibility en dash") << R"({"eligibilityStatus":"EXPIRING"})" << "eligibility" << "Eligible – renewal due";
        // A status without a label of its own is shown as it came, so a new server value stays
        // visible instead of turning blank.
        QTest::newRow("eligibility unknown") << R"({"eligibilityStatus":"ON_PROBATION"})" << "eligibility" << "ON_PROBATION";
        // The date is the first ten characters of the text, not a parsed and reformatted date. The
        // next row shows the difference: "2025-3-1" has eight characters and comes through whole,
        // without added zeros.
        QTest::newRow("licence cut") << R"({"licenceExpiry":{"expiryDate":"2025-03-01T00:00:00Z"}})" << "licence" << "2025-03-01";
        QTest::newRow("licence short") << R"({"licenceExpiry":{"expiryDate":"2025-3-1"}})" << "licence" << "2025-3-1";
        QTest::newRow("licence none") << R"({"licenceExpiry":{"expiryDate":null}})" << "licence" << "—";
        QTest::newRow("actions") << R"({"outstandingActions":["Upload licence","Add location"]})" << "actions"
                                 << "• Upload licence\n• Add location";
        QTest::newRow("no actions") << R"({"outstandingActions":null})" << "actions" << "None";
        // An object in place of the list is treated like null: the cell reads "None" and the row
        // is still drawn.
        QTest::newRow("actions not a list") << R"({"outstandingActions":{"a":1}})" << "actions" << "None";
        QTest::newRow("credentials") << R"({"requiredCredentials":{"valid":1,"total":2}})" << "credentials" << "1/2 valid";
        // For names the expected text joins two results with a bar, the main name and the legal
        // name under it. Without a trading name the legal name moves up and the second part is
        // empty, so it is not shown twice.
        QTest::newRow("name by trading name") << R"({"tradingName":"Road","legalEntityName":"Road Ltd"})" << "name" << "Road|Road Ltd";
        QTest::newRow("name by legal name") << R"({"tradingName":null,"legalEntityName":"Road Ltd"})" << "name" << "Road Ltd|";
        QTest::newRow("ambulance") << R"({"providerType":"AMBULANCE_SERVICE"})" << "type"
                                   << "Ambulance service (no dispatch or arrival times)";
        // A type without special wording is made from its code: underscores become blanks and only
        // the first letter stays a capital. The ambulance row above has a label of its own that
        // this rule could not produce.
        QTest::newRow("type in words") << R"({"providerType":"EYE_CARE_CENTRE"})" << "type" << "Eye care centre";
    }
    void cells()
    {
        QFETCH(QString, row);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        const json::object r = jsonDecodeBytes(row.toUtf8()).as_object();
        QString got;
        // Each branch calls the formatter directly, with no tab or backend, so a failure here
        // points at the text rule and not at the table's wiring.
        if (cell == QLatin1String("location"))
            got = primaryLocationText(r);
        else if (cell == QLatin1String("eligibility"))
            got = eligibilityLabel(J(r)["eligibilityStatus"].value());
        else if (cell == QLatin1String("licence"))
            got = licenceExpiryText(r);
        else if (cell == QLatin1String("actions"))
            got = outstandingActionsText(r);
        else if (cell == QLatin1String("credentials"))
            got = requiredCredentialsText(r);
        else if (cell == QLatin1String("type"))
            got = providerTypeLabel(J(r)["providerType"].str());
        else
            got = providerName(r) + QLatin1Char('|') + providerLegalUnder(r);
        QCOMPARE(got, expected);
    }

    // The query keeps the order in which keys were first set, leaves out empty values, sends a
    // blank as "+"; the heading counts; the picker needs exactly true and a list.
    void queryHeadingAndPicker()
    {
        // Pairs is an ordered list with one entry per key. Setting a key again changes its value
        // in place: status stays first when it turns from ACTIVE to DRAFT, and q keeps its second
        // place when emptied but is left out of the query. What remains is status, then location.
        Pairs filters;
        setPair(filters, QStringLiteral("status"), QStringLiteral("ACTIVE"));
        setPair(filters, QStringLiteral("q"), QStringLiteral("a"));
        setPair(filters, QStringLiteral("location"), QStringLiteral("Kampala Road"));
        setPair(filters, QStringLiteral("q"), QString());
        setPair(filters, QStringLiteral("status"), QStringLiteral("DRAFT"));
        QCOMPARE(providerQuery(filters), QStringLiteral("?status=DRAFT&location=Kampala+Road"));
        QVERIFY(anyFilterSet(filters));
        // With nothing but empty values the result is an empty string, without a lone "?", so the
        // path can be used as it is.
        QCOMPARE(providerQuery({{QStringLiteral("q"), QString()}}), QString());
        QVERIFY(!anyFilterSet({{QStringLiteral("q"), QString()}}));

        QCOMPARE(awaitingHeading(1), QStringLiteral("1 application waiting for your decision"));
        QCOMPARE(awaitingHeading(2), QStringLiteral("2 applications waiting for your decision"));

        const json::object verifier = object(kVerifier);
        // The viewer's own organisation comes first under an empty id, which later means "send no
        // scope". Its second mention in the list, org-1, is dropped, and org-2 follows under its
        // real id.
        const auto choices = organisationChoices(&verifier);
        QVERIFY(choices);
        QCOMPARE(*choices, (QList<QPair<QString, QString>>{{QString(), QStringLiteral("Demo Hospital (my organisation)")},
                                                           {QStringLiteral("org-2"), QStringLiteral("Second Org")}}));
        // The text "true" is not the boolean true, so no picker is offered even though a list is
        // present. The two checks after it cover a missing list and a missing context.
        const json::object asText = object(R"({"canChooseOrganisation":"true","organization":{},"organisations":[]})");
        QVERIFY(!organisationChoices(&asText));
        const json::object noList = object(R"({"canChooseOrganisation":true,"organization":{"id":"o"}})");
        QVERIFY(!organisationChoices(&noList));
        QVERIFY(!organisationChoices(nullptr));
    }

    // The stand-in's own replies: every listed provider is a row, the tiles carry the summary's
    // counts, and the readiness panel tells how many appear in public Find care.
    void recordedPage()
    {
        Tab t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), QStringLiteral("network-providers"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/summary"), QStringLiteral("network-providers-summary"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context"), QStringLiteral("network-provider-context"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/listing-readiness"),
                                QStringLiteral("network-listing-readiness"));
        t.open();
        t.waitForPage();
        const json::value list = FakeBackend::recorded(QStringLiteral("network-providers"));
        const json::value summary = FakeBackend::recorded(QStringLiteral("network-providers-summary"));
        const json::value readiness = FakeBackend::recorded(QStringLiteral("network-listing-readiness"));
        // Keeps the rest honest: with an empty recording the row count would match trivially, and
        // front() below needs an element.
        QVERIFY(list.as_array().size() > 0);
        QCOMPARE(std::size_t(t.tab->providersTable()->model()->rowCount()), list.as_array().size());
        const json::object first = list.as_array().front().as_object();
        // Columns 6 and 7 hold the licence expiry and the outstanding actions. The expected text
        // comes from the same formatters the cells test pins down, so this checks that the right
        // text lands in the right column.
        QCOMPARE(t.tab->providersTable()->model()->index(0, 6).data().toString(), licenceExpiryText(first));
        QCOMPARE(t.tab->providersTable()->model()->index(0, 7).data().toString(), outstandingActionsText(first));
        // value(0) gives null when no tile is found, so the check below fails cleanly instead of
        // reading past the end of the list.
        QWidget *total = t.tab->findChildren<QWidget *>(QStringLiteral("providerTile")).value(0);
        QVERIFY(total);
        QCOMPARE(total->findChild<QLabel *>(QStringLiteral("countValue"))->text(), J(summary)["total"].str());
        // The administrator of one organisation chooses none.
        QVERIFY(!shown(t.tab.get(), QStringLiteral("institution")));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("readinessSentence")));
        QVERIFY(shownTextIn(t.tab.get(), QStringLiteral("readinessSentence"))
                    .startsWith(J(readiness)["listedPublicly"].str() + QStringLiteral(" of ") + J(readiness)["total"].str() + QStringLiteral(" providers appear")));
    }

    // The page: tiles (a missing count is 0), the rows with their cells as drawn, the outstanding
    // actions on lines of their own in a taller row. Typing a letter and deleting it keeps `q`
    // empty and unsent and hides "Clear filters" again; a blank goes as "+"; "Clear filters"
    // empties the boxes and reads the whole list.
    void pageAndFilters()
    {
        Tab t;
        t.open();
        t.waitForPage();
        QStringList tiles;
        for (QWidget *tile : t.tab->findChildren<QWidget *>(QStringLiteral("providerTile")))
            tiles << tile->findChild<QLabel *>(QStringLiteral("countValue"))->text() + QLatin1Char(' ')
                         + tile->findChild<QLabel *>(QStringLiteral("countLabel"))->text();
        // The order is the order on screen. Total, awaiting review and active come from kSummary;
        // the other six are absent there and fall back to 0.
        QCOMPARE(tiles, (QStringList{"2 Total", "0 Draft", "1 Awaiting review", "0 Verified", "1 Active", "0 Suspended", "0 Expired",
                                     "0 Missing required credential", "0 Renewal pending"}));
        RecordsTable *table = t.tab->providersTable();
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(cellLines(table, 0, 0), (QStringList{"Road Pharmacy", "Kampala Road Pharmacy Ltd"}));
        QCOMPARE(cellLines(table, 1, 0), QStringList{"Lakeside Clinic"});
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("Under review"));
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("Not active yet"));
        QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("None"));
        QCOMPARE(table->model()->index(0, 7).data().toString(), QStringLiteral("• Upload pharmacy licence\n• Add a location"));
        // p1 has two lines of names and two of actions, while p2 has one line throughout. Equal
        // heights would mean the rows are not sized to their content.
        QVERIFY(table->rowHeight(0) > table->rowHeight(1));
        QVERIFY(!t.clear()->isVisible());

        typeAsUser(t.search(), QStringLiteral("a"));
        // The typed letter is sent by a reload without any button, so the test waits for the
        // target itself to appear as the newest list read.
        QTRY_COMPARE(t.lists().last(), QStringLiteral("/api/network/providers?q=a"));
        QTRY_VERIFY(t.clear()->isVisible());
        // The key goes to whatever widget has the focus at this moment, not to the search field by
        // name. If the reload had taken the focus away, the letter would stay and the next wait
        // would fail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTRY_COMPARE(t.lists().last(), QStringLiteral("/api/network/providers"));
        // The emptied key stays in the filters and keeps its place, although it is no longer sent
        // and no longer counts as a set filter.
        QCOMPARE(t.tab->filters(), (Pairs{{QStringLiteral("q"), QString()}}));
        QVERIFY(!t.clear()->isVisible());
        QVERIFY(t.search()->hasFocus());

        // Every key reads again. The reads go out on parallel connections and may reach the
        // backend in any order (under load "q=b+c" came before "q=b+"): the newest is looked for
        // among the three, once all have come. The field keeps the focus and every key.
        const qsizetype typedFrom = t.lists().size();
        typeAsUser(t.search(), QStringLiteral("b c"));
        QCOMPARE(t.search()->text(), QStringLiteral("b c"));
        QVERIFY(t.search()->hasFocus());
        // Three keys make three reads: "b", "b " and "b c". Waiting for the full count first also
        // keeps a late one from being taken for the newest read in the checks that follow.
        QTRY_COMPARE(t.lists().size(), typedFrom + 3);
        QVERIFY(t.lists().contains(QStringLiteral("/api/network/providers?q=b+c")));
        QCOMPARE(t.tab->filters(), (Pairs{{QStringLiteral("q"), QStringLiteral("b c")}}));
        // q was set first, so expiryDays goes behind it in the query although its box was used
        // last.
        t.choose(shown<QComboBox>(t.tab.get(), QStringLiteral("filter-expiryDays")), QStringLiteral("30"));
        QTRY_COMPARE(t.lists().last(), QStringLiteral("/api/network/providers?q=b+c&expiryDays=30"));
        QCOMPARE(shown<QComboBox>(t.tab.get(), QStringLiteral("filter-expiryDays"))->currentText(), QStringLiteral("Expires within 30 days"));

        // Nothing matches: the filtered empty text; then "Clear filters".
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, "[]", "application/json");
        typeAsUser(t.search(), QStringLiteral("z"));
        QTRY_COMPARE(shownTextIn(t.tab.get(), QStringLiteral("noProviders")), QStringLiteral("No providers match these filters."));
        // Counted before the click so that "Clear filters" can be held to exactly one read, though
        // it resets both the search text and the expiry box.
        const qsizetype before = t.lists().size();
        clickAsUser(t.clear());
        QTRY_COMPARE(t.lists().size(), before + 1);
        QCOMPARE(t.lists().last(), QStringLiteral("/api/network/providers"));
        // The backend still answers with an empty list; only the filters have changed. The text
        // must therefore depend on whether a filter is set, not on the list alone.
        QTRY_COMPARE(shownTextIn(t.tab.get(), QStringLiteral("noProviders")),
                     QStringLiteral("No partner providers yet. Add the first facility to begin onboarding."));
        QCOMPARE(t.search()->text(), QString());
        QCOMPARE(shown<QComboBox>(t.tab.get(), QStringLiteral("filter-expiryDays"))->currentText(), QStringLiteral("Any expiry"));
        QVERIFY(!t.clear()->isVisible());
        // An unwanted extra read can't be waited for, so the test gives it time to arrive and then
        // compares the count again.
        QTest::qWait(100);
        QCOMPARE(t.lists().size(), before + 1); // emptying the boxes sent nothing more
    }

    // Verification staff choose another organisation: the list (after "&" behind the filters, else
    // "?"), the summary, the context and the readiness carry its id; a list asked before the
    // choice and answered after it is dropped; "(my organisation)" sends none again. The tab
    // starts with no scope, whatever was set before.
    void scopeFollowsThePicker()
    {
        // Set after init() has cleared it, to imitate a scope left by an earlier page. open()
        // makes the tab, and the scope must be gone as soon as that returns.
        NetScope::scopeOrgId = QStringLiteral("left-over");
        Tab t(kVerifier);
        t.open();
        QVERIFY(!NetScope::scopeOrgId);
        t.waitForPage();
        QComboBox *picker = waitShown<QComboBox>(t.tab.get(), QStringLiteral("institution"));
        QVERIFY(picker);
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(0), QStringLiteral("Demo Hospital (my organisation)"));
        QCOMPARE(t.lists().first(), QStringLiteral("/api/network/providers"));

        // The own organisation's list, asked now, answers late with a row the other has not.
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200,
                             R"([{"id":"own","legalEntityName":"Own Unit","networkStatus":"DRAFT"}])", "application/json")
            .delay(600);
        // Starts the slow read. The wait below it is needed before the reply is replaced: the
        // request must already have reached the backend and taken the delayed answer, otherwise it
        // would get the new one and nothing would arrive late.
        t.choose(shown<QComboBox>(t.tab.get(), QStringLiteral("filter-status")), QStringLiteral("ACTIVE"));
        QTRY_COMPARE(t.lists().last(), QStringLiteral("/api/network/providers?status=ACTIVE"));
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200,
                             R"([{"id":"far","legalEntityName":"Far Clinic","networkStatus":"APPLICATION_SUBMITTED"}])", "application/json");
        const qsizetype contexts = t.targets(QStringLiteral("/api/network/provider-context")).size();
        t.choose(picker, QStringLiteral("org-2"));
        // Checked without waiting: the scope has to be set by the time the choice returns, because
        // the reads that the choice starts take it from there.
        QCOMPARE(NetScope::scopeOrgId, std::optional<QString>(QStringLiteral("org-2")));
        QTRY_COMPARE(t.lists().last(), QStringLiteral("/api/network/providers?status=ACTIVE&organizationId=org-2"));
        QTRY_COMPARE(t.targets(QStringLiteral("/api/network/providers/summary")).last(),
                     QStringLiteral("/api/network/providers/summary?organizationId=org-2"));
        QTRY_COMPARE(t.targets(QStringLiteral("/api/network/provider-context")).size(), contexts + 1);
        QCOMPARE(t.targets(QStringLiteral("/api/network/provider-context")).last(),
                 QStringLiteral("/api/network/provider-context?organizationId=org-2"));
        QTRY_VERIFY(t.tab->rows() && (*t.tab->rows())->size() == 1);
        // Both scripted lists hold one row, so the size alone could not tell them apart; the id
        // shows that the list of the chosen organisation is on screen.
        QCOMPARE(J((*t.tab->rows())->front())["id"].str(), QStringLiteral("far"));
        QTRY_VERIFY(!t.targets(QStringLiteral("/api/network/providers/listing-readiness")).filter(QStringLiteral("organizationId=org-2")).isEmpty());
        // 700 ms is longer than the 600 ms delay, counted from a moment after the slow request was
        // sent, so its reply has come by the time the row is checked again.
        QTest::qWait(700); // the held reply arrives now, and is not shown
        QCOMPARE(J((*t.tab->rows())->front())["id"].str(), QStringLiteral("far"));

        // With no filter value the scope follows the path after "?".
        clickAsUser(t.clear());
        QTRY_COMPARE(t.lists().last(), QStringLiteral("/api/network/providers?organizationId=org-2"));

        // The picker is looked up again instead of reusing the earlier pointer, since the page has
        // been loaded anew in between. The empty value is the own organisation's entry.
        t.choose(waitShown<QComboBox>(t.tab.get(), QStringLiteral("institution")), QString());
        QVERIFY(!NetScope::scopeOrgId);
        QTRY_COMPARE(t.targets(QStringLiteral("/api/network/providers/summary")).last(), QStringLiteral("/api/network/providers/summary"));
        QCOMPARE(t.lists().last(), QStringLiteral("/api/network/providers"));
    }

    // The awaiting panel is the verifiers' alone: one row under review gives the heading without
    // "s"; "Review and decide" opens the provider, whose way back reads the list again. A context
    // whose canVerify is anything but true shows no panel.
    void awaitingDecision()
    {
        {
            // The text "true" must not pass for the boolean. The inner block ends this tab's life
            // before the verifier's tab is made, so the two do not run side by side.
            Tab t(R"({"canVerify":"true","organization":{"id":"org-1","name":"Demo"}})");
            t.open();
            t.waitForPage();
            // Absence can't be waited for: the pause gives the context's reply time to be applied,
            // so that a wrongly shown panel would be there to see.
            QTest::qWait(100);
            QVERIFY(!shown(t.tab.get(), QStringLiteral("awaitingDecision")));
        }
        Tab t(kVerifier);
        t.open();
        t.waitForPage();
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("awaitingDecision")));
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("awaitingHeading")), QStringLiteral("1 application waiting for your decision"));
        CardList *waiting = shown<CardList>(t.tab.get(), QStringLiteral("awaitingRows"));
        QVERIFY(waiting);
        // kRows has two providers but only p1 is under review; the active p2 must not get a card.
        QCOMPARE(waiting->recordsModel()->rowCount(), 1);
        QCOMPARE(waiting->spec().title(waiting->recordsModel()->record(0)), QStringLiteral("Road Pharmacy - Under review, ready to verify"));

        pressCardButton(waiting, QStringLiteral("p1"), QStringLiteral("Review and decide"));
        QTRY_VERIFY(t.tab->findChild<ProviderDetail *>());
        ProviderDetail *detail = t.tab->findChild<ProviderDetail *>();
        QCOMPARE(detail->providerId(), QStringLiteral("p1"));
        QVERIFY(!shown(t.tab.get(), QStringLiteral("providers")));
        const qsizetype before = t.lists().size();
        // The signal is emitted directly, so this tests the tab's answer to it and not the
        // detail's own button. The list is then read once more, which lets a decision made in the
        // detail show up in the table.
        Q_EMIT detail->back();
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("providers")));
        QTRY_COMPARE(t.lists().size(), before + 1);
    }

    // Made with a focus, the tab shows that provider first, made again once a late context says
    // the viewer verifies; a row's tap opens its own.
    void focusAndTap()
    {
        Tab t;
        // The delay makes the detail come up while the tab does not yet know that the viewer
        // verifies. Without it the context might arrive first and the remaking would go untested.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context"), 200, parse(kVerifier)).delay(400);
        t.open(QStringLiteral("p2"));
        QTRY_VERIFY(t.tab->findChild<ProviderDetail *>());
        // A QPointer turns null when its object is deleted. The tab may delete this detail while
        // the test waits, and a plain pointer would then dangle in the check below.
        QPointer<ProviderDetail> first = t.tab->findChild<ProviderDetail *>();
        QCOMPARE(first->providerId(), QStringLiteral("p2"));
        QTRY_VERIFY(t.tab->_canVerify());
        QTRY_VERIFY(!first || !first->isVisible());
        QList<ProviderDetail *> details;
        // A replaced detail can still be a child of the tab for a while, so only visible ones are
        // counted; exactly one must remain, for the same provider.
        for (ProviderDetail *d : t.tab->findChildren<ProviderDetail *>())
            if (d->isVisible())
                details << d;
        QCOMPARE(details.size(), 1);
        QCOMPARE(details.front()->providerId(), QStringLiteral("p2"));
        Q_EMIT details.front()->back();
        RecordsTable *table = waitShown<RecordsTable>(t.tab.get(), QStringLiteral("providers"));
        QVERIFY(table);
        QTRY_COMPARE(table->model()->rowCount(), 2);
        // Emitting the view's signal stands in for a tap on the first row. Column 1 is used to
        // show that a cell other than the name opens the provider too.
        Q_EMIT table->clicked(table->model()->index(0, 1));
        QTRY_VERIFY(t.tab->findChild<ProviderDetail *>() && t.tab->findChild<ProviderDetail *>()->isVisible());
        QCOMPARE(t.tab->findChild<ProviderDetail *>()->providerId(), QStringLiteral("p1"));
    }

    // A failed list shows its message in place of the page until a later load succeeds; a failed
    // context shows nothing and changes nothing.
    void failures()
    {
        Tab t;
        // The list itself still answers well here. The summary's failure alone is enough to
        // replace the whole page with its message, so the two replies count as one load.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/summary"), 500, parse(R"({"message":"Summary down"})"));
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context"), 500, parse(R"({"message":"No context"})"));
        t.open();
        QTRY_COMPARE(t.tab->error(), std::optional<QString>(QStringLiteral("Summary down")));
        QVERIFY(showsText(t.tab.get(), QStringLiteral("Summary down")));
        QVERIFY(!showsText(t.tab.get(), QStringLiteral("No context")));
        QVERIFY(!shown(t.tab.get(), QStringLiteral("providers")));
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/summary"), 200, parse(kSummary));
        // Changing a filter is what starts the next load; the repaired reply has no effect until
        // the tab reads again. The context still fails, so the picker stays absent afterwards.
        t.tab->_setF(QStringLiteral("type"), QStringLiteral("CLINIC"));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("providers")));
        QVERIFY(!showsText(t.tab.get(), QStringLiteral("Summary down")));
        QVERIFY(!shown(t.tab.get(), QStringLiteral("institution")));
    }

    // The readiness panel: nothing while it reads; the sentence, the no-provider line (a total of
    // 0, missing or not a number), each provider's state and blockers; a failure in grey alone.
    void readiness_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        // Each entry stands for one visible part, written as readiness() collects them: error,
        // sentence, the no-provider line, then one entry per provider.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << R"({"listedPublicly":0,"total":0,"providers":[]})" << 200
                              << QStringList{"sentence:0 of 0 providers appear", "none"};
        // The two blanks after "of" are meant: a missing total is written as nothing, while for
        // the no-provider line it counts as 0.
        QTest::newRow("total missing") << R"({"listedPublicly":0})" << 200 << QStringList{"sentence:0 of  providers appear", "none"};
        QTest::newRow("total not a number") << R"({"listedPublicly":0,"total":"some"})" << 200
                                            << QStringList{"sentence:0 of some providers appear", "none"};
        // Blockers are shown even for a provider that is already listed. "Lake" has the text
        // "true" and "Hill" has no value at all, and neither counts as listed.
        QTest::newRow("listed with blockers")
            << R"({"listedPublicly":1,"total":2,"providers":[{"name":"Road","listedPublicly":true,"blockers":["Agreement expires soon"]},
                  {"name":"Lake","listedPublicly":"true","blockers":[]},{"name":"Hill"}]})"
            << 200 << QStringList{"sentence:1 of 2 providers appear", "Road|Listed publicly|• Agreement expires soon", "Lake|Not listed yet",
                                  "Hill|Not listed yet"};
        QTest::newRow("failure") << R"({"message":"Readiness unavailable"})" << 503 << QStringList{"error:Readiness unavailable"};
    }
    void readiness()
    {
        QFETCH(QString, reply);
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        FakeBackend backend;
        // The delay holds the reply back until the check for the still hidden panel has run.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/listing-readiness"), status, jsonDecodeBytes(reply.toUtf8()))
            .delay(200);
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        // Declared after the api so that it is destroyed first, taking the panel with it while the
        // api the panel was given still exists.
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *panel = new ListingReadinessPanel(api.get());
        layout->addWidget(panel);
        host.show();
        QVERIFY(!panel->isVisible()); // still reading: nothing, no room taken
        // Either outcome ends the wait, so the same steps serve the failure row as well as the
        // good replies.
        QTRY_VERIFY(panel->readiness() || panel->error());
        QVERIFY(panel->isVisible());
        QStringList got;
        if (QLabel *error = panel->findChild<QLabel *>(QStringLiteral("readinessError")))
            got << QStringLiteral("error:") + error->text();
        // Keeps the part before " in public", so the expected strings need not repeat the rest of
        // the sentence.
        if (QLabel *sentence = panel->findChild<QLabel *>(QStringLiteral("readinessSentence")))
            got << QStringLiteral("sentence:") + sentence->text().section(QStringLiteral(" in public"), 0, 0);
        if (panel->findChild<QLabel *>(QStringLiteral("readinessNone")))
            got << QStringLiteral("none");
        if (CardList *list = panel->findChild<CardList *>(QStringLiteral("readinessProviders"))) {
            const CardSpec &spec = list->spec();
            for (int row = 0; row < list->recordsModel()->rowCount(); ++row) {
                const json::object &r = list->recordsModel()->record(row);
                // Title, first pill and any further lines are joined with bars. A provider without
                // blockers adds no lines, giving "Lake|Not listed yet" with no bar at the end.
                got << (QStringList{spec.title(r), spec.pills(r).value(0).text} + spec.lines(r)).join(QLatin1Char('|'));
            }
        }
        QCOMPARE(got, expected);
    }

    // The tab makes a new readiness panel, which reads again, only when the number of providers
    // changes.
    void readinessFollowsTheCount()
    {
        Tab t;
        t.open();
        t.waitForPage();
        const QString readiness = QStringLiteral("/api/network/providers/listing-readiness");
        QTRY_COMPARE(t.targets(readiness).size(), 1);
        // The backend does not filter, so the same two rows come back and the count stays 2. Once
        // the second list read is seen, the pause below leaves time for a readiness read that
        // should not happen.
        t.tab->_setF(QStringLiteral("type"), QStringLiteral("PHARMACY")); // the same two rows
        QTRY_COMPARE(t.lists().size(), 2);
        QTest::qWait(200);
        QCOMPARE(t.targets(readiness).size(), 1);
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, "[]", "application/json");
        // Now the list goes from two providers to none, and that change must bring the second
        // readiness read.
        t.tab->_setF(QStringLiteral("type"), QStringLiteral("CLINIC"));
        QTRY_COMPARE(t.targets(readiness).size(), 2);
    }
};

// Supplies main() with an application object that can show widgets. The generated moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNetworkProviders)
#include "tst_network_providers.moc"
