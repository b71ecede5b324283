// The network page and its command centre against a scripted backend: the status and the switch,
// where a navigation key leads, the end of a tab before the next one starts (its timer, the
// organisation scope), and the command centre's loader, clearings, filters, lists and pager.
#include "core/api/desktop_api.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_command_tab.h"
#include "screens/network/network_labels.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Lets a scripted body be written as a raw string literal and handed to FakeBackend as a
// json::value.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The recorded summary's time, as the header shows it.
const QString kUpdated = QStringLiteral("Updated 2026-03-02 12:00 UTC  ");

// Returns the logged GET targets in the order requestsTo gives them. The path is matched without
// its query and without longer paths, while each target keeps its query: `/api/network/command`
// yields `/api/network/command?preset=LAST_7_DAYS` but not the options request. Tests can
// therefore check the number of requests and the exact address from one list.
QStringList targets(const FakeBackend &backend, const QString &path)
{
    QStringList out;
    for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
        out << r.target;
    return out;
}

// findChildren also returns hidden buttons at any depth, so visibility is checked one by one. A
// null name matches buttons whatever their object name, which loaderAsksOncePerAddress uses to
// read the navigation labels.
QStringList shownButtons(QWidget *in, const QString &name)
{
    QStringList out;
    for (QPushButton *b : in->findChildren<QPushButton *>(name))
        if (b->isVisible())
            out << b->text();
    return out;
}

// One page with its own backend and request log. The member order matters: the screen holds a raw
// pointer to the API, and members are destroyed in reverse, so the screen goes first, then the
// API, then the backend.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ZezazocareNetworkScreen> screen;

    // Scripts what an enabled page and its command centre read at the start, before any widget
    // exists. A test may script the same path again before open(); its later reply then replaces
    // the one given here, as statusDecidesThePage does with the status.
    explicit Page(const char *status = R"({"enabled":true})")
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/status"), 200, parse(status));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command/options"), QStringLiteral("network-command-options"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command"), QStringLiteral("network-command"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Call this after the replies are scripted, since showing the screen leads to the status read.
    // It returns once statusRead has been emitted, so callers can check the header and the tabs
    // without waiting again.
    void open()
    {
        screen = std::make_unique<ZezazocareNetworkScreen>(api.get());
        screen->resize(1280, 800);
        screen->show();
        // The spy is attached before the event loop runs again, so a status reply delivered
        // through the loop is not missed.
        QSignalSpy read(screen.get(), &ZezazocareNetworkScreen::statusRead);
        QVERIFY(read.wait(5000));
    }
    // Looks the button up again on each try, because the navigation appears only after an enabled
    // status. The assignment is part of the retried condition, so b is the button found by the
    // last try.
    void pressTab(const QString &label)
    {
        QPushButton *b = nullptr;
        QTRY_VERIFY((b = buttonWithText(screen.get(), label)));
        clickAsUser(b);
    }
    // Null while another tab is the current view, so call it after pressTab. The pointer belongs
    // to that one view and should not be used after a further tab change.
    CommandCentreTab *command() { return qobject_cast<CommandCentreTab *>(screen->currentView()); }
};

} // namespace

// Each test builds its own Page, so requests and replies do not carry over. What outlives a test
// is global: the label folder, the organisation scope and the hosted tab factories. The scope is
// reset in cleanup(), while a test that registers a factory withdraws it on its last line.
class TestNetworkScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the labels are already found in the source tree's assets
    // when the first page is built.
    void initTestCase() { Network::setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets")); }
    // Qt Test calls this after each test function and each data row, also when one fails, so a
    // scope set by a hosted tab cannot change the requests of the next test.
    void cleanup() { NetScope::scopeOrgId.reset(); }

    // Only the JSON value true turns the page on; a failed read shows its message alone.
    void statusDecidesThePage_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("code");
        // An empty word marks the row where the status read itself fails and no state is shown at
        // all; the test takes a separate path for it.
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("tabs");
        QTest::newRow("on") << R"({"enabled":true})" << 200 << "Enabled" << 15;
        QTest::newRow("text true") << R"({"enabled":"true"})" << 200 << "Disabled" << 0;
        QTest::newRow("absent") << R"({})" << 200 << "Disabled" << 0;
        QTest::newRow("refused") << R"({"message":"Network is not available"})" << 403 << "" << 0;
    }
    void statusDecidesThePage()
    {
        QFETCH(QString, status);
        QFETCH(int, code);
        QFETCH(QString, word);
        QFETCH(int, tabs);
        Page page;
        // Replaces the enabled status that Page's constructor scripted, so it has to come before
        // open().
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/status"), code, jsonDecodeBytes(status.toUtf8()));
        page.open();
        QCOMPARE(shownButtons(page.screen.get(), QStringLiteral("networkTab")).size(), tabs);
        if (word.isEmpty()) {
            QVERIFY(showsText(page.screen.get(), QStringLiteral("Network is not available")));
            QVERIFY(!shown(page.screen.get(), QStringLiteral("networkSwitch")));
            return;
        }
        QCOMPARE(shownTextIn(page.screen.get(), QStringLiteral("networkState")), word);
        QCOMPARE(shown<Switch>(page.screen.get(), QStringLiteral("networkSwitch"))->isChecked(), word == QLatin1String("Enabled"));
        if (tabs) {
            // Opens on "Practitioners", not on the first button.
            QPushButton *current = nullptr;
            // The current tab is recognised by its button's "variant" property being "primary".
            // Hidden buttons are skipped, as in the count above.
            for (QPushButton *b : page.screen->findChildren<QPushButton *>(QStringLiteral("networkTab")))
                if (b->isVisible() && b->property("variant").toString() == QLatin1String("primary"))
                    current = b;
            QCOMPARE(page.screen->tab(), 1);
            QVERIFY(current);
            QCOMPARE(current->text(), QStringLiteral("Practitioners"));
        }
    }

    // The switch sends the new value; the reply decides what shows, and a failure springs back.
    void switchFollowsTheReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("on");
        QTest::newRow("turned on") << R"({"enabled":true})" << 200 << "Zezazocare Network enabled" << true;
        // The request asked for true and got status 200, yet the page ends up off: "yes" is a
        // string, not the JSON value true. The toast follows the reply too, and not the value that
        // was sent.
        QTest::newRow("reply without true") << R"({"enabled":"yes"})" << 200 << "Zezazocare Network disabled" << false;
        QTest::newRow("refused") << R"({"message":"Only administrators may change this"})" << 403
                                 << "Could not change setting: Only administrators may change this" << false;
    }
    void switchFollowsTheReply()
    {
        QFETCH(QString, reply);
        QFETCH(int, code);
        QFETCH(QString, toast);
        QFETCH(bool, on);
        Page page;
        page.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/status"), QStringLiteral("network-status")); // off
        page.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/flag"), code, jsonDecodeBytes(reply.toUtf8()));
        page.open();
        // The same pointer is read again after the reply, so the screen has to update this switch
        // in place and not build a new one.
        auto *toggle = shown<Switch>(page.screen.get(), QStringLiteral("networkSwitch"));
        QVERIFY(toggle);
        QSignalSpy done(page.screen.get(), &ZezazocareNetworkScreen::toggled);
        clickAsUser(toggle);
        QVERIFY(!toggle->isEnabled()); // no second change while the first is on its way
        QVERIFY(done.wait(5000));
        const auto puts = page.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/flag"));
        QCOMPARE(puts.size(), 1);
        // The page started off, so one click must ask for true in all three rows, including those
        // where the page stays off afterwards.
        QCOMPARE(puts[0].jsonText(), QStringLiteral(R"({"enabled":true})"));
        QCOMPARE(lastToast(page.screen.get()), toast);
        QCOMPARE(toggle->isChecked(), on);
        QVERIFY(toggle->isEnabled());
        QCOMPARE(shownTextIn(page.screen.get(), QStringLiteral("networkState")), on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        // The navigation follows the reply together with the switch: it appears without a second
        // status read being scripted, and stays away when the change was refused.
        QCOMPARE(shownButtons(page.screen.get(), QStringLiteral("networkTab")).size(), on ? 15 : 0);
    }

    // A tab change ends the old tab before the next starts: a tab that scoped the network's
    // requests to another organisation leaves no scope to the next tab's first requests, and the
    // command centre's timer stops with it.
    void tabChangeEndsTheOldTabFirst()
    {
        // The factory runs when tab 5 is opened. It sets the global scope itself, so the test can
        // tell whether leaving the tab clears it, and it writes the focus into its text so that
        // the id it received can be read back.
        Network::setHostedTab(5, [](DesktopApi *, const std::optional<QString> &focus) -> QWidget * {
            NetScope::scopeOrgId = QStringLiteral("org-other");
            auto *w = new QLabel(QStringLiteral("Partner tab focused on ") + focus.value_or(QStringLiteral("none")));
            w->setObjectName(QStringLiteral("partnerTab"));
            return w;
        });
        Page page;
        page.open();
        page.screen->_go(QStringLiteral("providers"), QStringLiteral("p-9"));
        // The key "providers" leads to tab 5, and the id is kept as the provider focus. The
        // referral focus is separate and must stay empty.
        QCOMPARE(page.screen->tab(), 5);
        QCOMPARE(page.screen->providerFocus().value_or(QString()), QStringLiteral("p-9"));
        QVERIFY(!page.screen->referralFocus());
        QTRY_COMPARE(shownTextIn(page.screen.get(), QStringLiteral("partnerTab")), QStringLiteral("Partner tab focused on p-9"));
        QCOMPARE(NetScope::scopeOrgId.value_or(QString()), QStringLiteral("org-other"));
        // Pressing the current tab's button keeps its view and its focus.
        QWidget *partner = page.screen->currentView();
        page.pressTab(QStringLiteral("Partner Providers"));
        // Comparing the pointers shows that the view was not rebuilt, which equal text alone would
        // not prove.
        QCOMPARE(page.screen->currentView(), partner);
        QCOMPARE(page.screen->providerFocus().value_or(QString()), QStringLiteral("p-9"));

        // Empties the request log, so the check for organizationId below sees only what was sent
        // after leaving the partner tab.
        page.backend.clear();
        page.pressTab(QStringLiteral("Command Centre"));
        // Checked without a retry: the scope must already be gone when the click returns, before
        // the new tab's requests are looked at.
        QVERIFY(!NetScope::scopeOrgId);
        QTRY_VERIFY(!targets(page.backend, QStringLiteral("/api/network/command")).isEmpty());
        for (const auto &r : page.backend.requests())
            QVERIFY2(!r.target.contains(QStringLiteral("organizationId")), qPrintable(r.target));
        CommandCentreTab *command = page.command();
        QVERIFY(command);
        // A QPointer, because the timer may be deleted together with its tab. It then turns null,
        // so the check after the next tab change accepts a timer that is gone as well as one that
        // has stopped.
        QPointer<QTimer> timer = command->refreshTimer();
        QVERIFY(timer->isActive());
        page.pressTab(QStringLiteral("Licensing"));
        QVERIFY(!timer || !timer->isActive());
        // Keys outside the table change nothing.
        for (const QString &key : {QStringLiteral("command"), QString(), QStringLiteral("elsewhere")}) {
            page.screen->_go(key, QStringLiteral("x"));
            // Tab 3 is "Licensing", pressed just above. A key that is not known must leave the
            // page there and not fall back to a first tab.
            QCOMPARE(page.screen->tab(), 3);
        }
        // An empty factory withdraws the registration, which is global and would otherwise still
        // be in force for the tests that follow.
        Network::setHostedTab(5, {});
    }

    // A new command centre asks for the summary and the options once each however often it redraws;
    // a failed address is not asked again before a clearing; "Refresh" while the summary is on its
    // way sends no second request, and the late reply is shown.
    void loaderAsksOncePerAddress()
    {
        Page page;
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/lists/overdue"), 500,
                           parse(R"({"message":"List failed"})"));
        page.open();
        page.pressTab(QStringLiteral("Command Centre"));
        CommandCentreTab *command = page.command();
        QVERIFY(command);
        QTRY_VERIFY(shown(command, QStringLiteral("view-attention")));
        for (int i = 0; i < 5; ++i)
            command->_open(QStringLiteral("home"));
        // Comparing the whole list catches a repeated request as well as one with a different
        // query.
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command")), QStringList{"/api/network/command?preset=LAST_7_DAYS"});
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/options")).size(), 1);
        QCOMPARE(shownTextIn(command, QStringLiteral("updated")), kUpdated);
        // The pattern only picks out the six navigation labels; the order under test is that of
        // the buttons themselves, with Compliance before Finance.
        QCOMPARE(shownButtons(command, QString()).filter(QRegularExpression("^(Home|Attention|Flow|Finance|Compliance|Activity)$")),
                 (QStringList{"Home", "Attention", "Flow", "Compliance", "Finance", "Activity"}));

        command->_open(QStringLiteral("list:overdue"));
        QTRY_VERIFY(showsText(command, QStringLiteral("List failed")));
        for (int i = 0; i < 3; ++i)
            command->_open(QStringLiteral("list:overdue"));
        // Four openings, one request: the failed reply is kept like a good one, so a redraw does
        // not keep asking a failing server.
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/lists/overdue")).size(), 1);

        // The summary held back: "Refresh" meanwhile asks for it no second time.
        page.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/command"), QStringLiteral("network-command")).delay(600);
        // Clears the logged requests but leaves the scripted replies in place, so each count below
        // starts from zero and the delayed summary is still served.
        page.backend.clear();
        command->_refresh();
        QTRY_VERIFY(command->isInFlight(command->mainUrl()));
        command->_refresh();
        QTRY_VERIFY(!command->isInFlight(command->mainUrl()));
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command")).size(), 1);
        // The overdue list is still the open view, so the first _refresh() asks for it along with
        // the summary and the options.
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/lists/overdue")).size(), 1); // asked again after the clearing
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/options")).size(), 1);
        QTRY_COMPARE(shownTextIn(command, QStringLiteral("updated")), kUpdated);
    }

    // A provider choice empties the location and narrows its choices; "Clear filters" goes back to
    // the preset alone; the queries follow.
    void filtersSetTheQuery()
    {
        Page page;
        page.open();
        page.pressTab(QStringLiteral("Command Centre"));
        CommandCentreTab *command = page.command();
        // The choices are the recorded options': every provider, and a provider's own locations.
        const json::object options = FakeBackend::recorded(QStringLiteral("network-command-options")).as_object();
        const auto providers = options.at("providers").as_array();
        const QString first = QString::fromStdString(std::string(providers.at(0).at("id").as_string()));
        QStringList itsLocations;
        for (const auto &l : options.at("locations").as_array())
            if (QString::fromStdString(std::string(l.at("providerId").as_string())) == first)
                itsLocations << QString::fromStdString(std::string(l.at("name").as_string()));
        // Guards the checks below: without a location for this provider, the narrowed box would
        // have nothing to compare and first() would be called on an empty list.
        QVERIFY(!itsLocations.isEmpty());
        // The box holds one entry more than there are providers. That extra entry comes first,
        // which is why the first location is later read at index 1.
        QTRY_VERIFY(shown<QComboBox>(command, QStringLiteral("providerId")) &&
                    shown<QComboBox>(command, QStringLiteral("providerId"))->count() == int(providers.size()) + 1);
        // Gives the location a value first, so that the provider choice has something to empty.
        // The value need not be among the choices.
        command->_setF(QStringLiteral("locationId"), QStringLiteral("somewhere"));
        // The change dropped the replies: the choices come back with the options' next reply.
        QTRY_VERIFY(shown<QComboBox>(command, QStringLiteral("providerId")) &&
                    shown<QComboBox>(command, QStringLiteral("providerId"))->count() == int(providers.size()) + 1);
        // Looked up again after the replies came back, because the redraw may have replaced the
        // box found earlier.
        auto *provider = shown<QComboBox>(command, QStringLiteral("providerId"));
        provider->setCurrentIndex(provider->findData(first));
        // The emptied location keeps its place in the list with an empty value, and the provider
        // is added behind it. The address leaves empty values out: preset, empty location and
        // provider p give `?preset=LAST_7_DAYS&providerId=p`.
        QCOMPARE(command->filters(), (Network::Pairs{{"preset", "LAST_7_DAYS"}, {"locationId", ""}, {"providerId", first}}));
        QTRY_VERIFY(shown<QComboBox>(command, QStringLiteral("locationId")) &&
                    shown<QComboBox>(command, QStringLiteral("locationId"))->count() == itsLocations.size() + 1);
        QCOMPARE(shown<QComboBox>(command, QStringLiteral("locationId"))->itemText(1), itsLocations.first());
        QTRY_VERIFY(targets(page.backend, QStringLiteral("/api/network/command"))
                        .contains(QStringLiteral("/api/network/command?preset=LAST_7_DAYS&providerId=") + first));

        auto *preset = shown<QComboBox>(command, QStringLiteral("preset"));
        preset->setCurrentIndex(preset->findData(QStringLiteral("CUSTOM")));
        QTRY_VERIFY(shown<QPushButton>(command, QStringLiteral("dateFrom")));
        QCOMPARE(shown<QPushButton>(command, QStringLiteral("dateFrom"))->text(), QStringLiteral("Pick date"));
        // Page numbers are stored per view key, and the view need not be open. The value 3 differs
        // from the first page, so a reset by "Clear filters" would show.
        command->setPage(QStringLiteral("list:x"), 3);
        clickAsUser(shown<QPushButton>(command, QStringLiteral("clearFilters")));
        QCOMPARE(command->filters(), (Network::Pairs{{"preset", "LAST_7_DAYS"}}));
        QCOMPARE(command->_pg(QStringLiteral("list:x")), 3); // page numbers are kept
        QVERIFY(!shown(command, QStringLiteral("dateFrom")));
    }

    // The list view: its rows, the pager and where "Open" leads.
    void listRowsOpenTheirTab()
    {
        Page page;
        // The first row has the fields that the columns need, the second little more than a
        // reference, so both a filled cell and the dash for an absent value can be checked. The
        // reply names no page, so the pager must count that itself.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/lists/*"), 200, parse(R"({
            "kind":"location","label":"Locations needing attention","total":51,"limit":25,"atLabel":"Flagged at",
            "rows":[{"id":"l1","providerId":"p1","reference":"LOC-1","statusLabel":"Suspended","urgency":"ROUTINE",
                     "providerName":"Lakeside Clinic","at":"2025-03-01T08:05:09Z"},
                    {"id":"l2","reference":"LOC-2"}]})"));
        page.open();
        page.pressTab(QStringLiteral("Command Centre"));
        CommandCentreTab *command = page.command();
        // The slash and the space must be percent-encoded, or the key would split into two path
        // segments and reach another address.
        command->_open(QStringLiteral("list:locations/odd key"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(command, QStringLiteral("listTable"))));
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/lists/locations%2Fodd%20key")),
                 QStringList{"/api/network/command/lists/locations%2Fodd%20key?preset=LAST_7_DAYS&page=1&limit=25"});
        QCOMPARE(shownTextIn(command, QStringLiteral("listTitle")), QStringLiteral("Locations needing attention"));
        // The page count is rounded up: 51 rows at 25 a page fill two pages and leave one row for
        // a third.
        QCOMPARE(shownTextIn(command, QStringLiteral("pagerText")), QStringLiteral("51 total · page 1 of 3"));
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("Routine"));
        // The time is cut to the minute, so 08:05:09 shows as 08:05.
        QCOMPARE(table->model()->index(0, 6).data().toString(), QStringLiteral("2025-03-01 08:05 UTC"));
        QCOMPARE(table->model()->index(1, 4).data().toString(), QStringLiteral("—"));
        QCOMPARE(table->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Flagged at"));
        QVERIFY(!shown<QPushButton>(command, QStringLiteral("previous"))->isEnabled());
        clickAsUser(shown<QPushButton>(command, QStringLiteral("next")));
        QTRY_VERIFY(targets(page.backend, QStringLiteral("/api/network/command/lists/locations%2Fodd%20key"))
                        .contains(QStringLiteral("/api/network/command/lists/locations%2Fodd%20key?preset=LAST_7_DAYS&page=2&limit=25")));
        // The same reply is served for both pages, so "page 2" can only come from the view's own
        // page number.
        QTRY_COMPARE(shownTextIn(command, QStringLiteral("pagerText")), QStringLiteral("51 total · page 2 of 3"));

        Network::setHostedTab(5, [](DesktopApi *, const std::optional<QString> &focus) -> QWidget * {
            auto *w = new QLabel(focus.value_or(QString()));
            w->setObjectName(QStringLiteral("partnerTab"));
            return w;
        });
        // Looked up again, as loading the second page may have replaced the table.
        table = shown<RecordsTable>(command, QStringLiteral("listTable"));
        // "Open" is clicked by position: controlRect gives the control's place inside the cell of
        // column 7, and the click goes to the viewport, where the table receives its mouse events.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(0, 7)).center());
        QTRY_COMPARE(page.screen->tab(), 5);
        // A location opens its provider's tab, so the focus is the row's providerId "p1" and not
        // its own id "l1".
        QTRY_COMPARE(shownTextIn(page.screen.get(), QStringLiteral("partnerTab")), QStringLiteral("p1"));
        Network::setHostedTab(5, {});
    }

    // The timer's tick clears the cache as "Refresh" does.
    void timerTickAsksAgain()
    {
        Page page;
        page.open();
        page.pressTab(QStringLiteral("Command Centre"));
        CommandCentreTab *command = page.command();
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command")).size(), 1);
        // The summary must have landed before the tick. While it is on its way, a clearing sends
        // no second request, and the count would stay at 1.
        QTRY_VERIFY(!command->isInFlight(command->mainUrl()));
        QCOMPARE(command->refreshTimer()->interval(), 60000);
        // QTimer::timeout is a private signal and cannot be emitted from here directly, so it is
        // invoked by name. This also spares the test a wait of 60000 ms.
        QVERIFY(QMetaObject::invokeMethod(command->refreshTimer(), "timeout")); // one tick, as the timer gives it
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command")).size(), 2);
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command/options")).size(), 2);
    }
    // The home view: tiles only for the counts the reply has, sections by `sections`, a
    // reconciliation that is current says nothing, and a tile opens what it counts.
    void homeFollowsTheReply()
    {
        Page page;
        // Takes the place of the recorded summary. It leaves openReferrals out of the counts,
        // turns operations off while giving a stalledPatient count, and has zeros beside non-zero
        // values, so each rule for showing or marking a tile has a case.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command"), 200, parse(R"({
            "generatedAt":"2025-03-01T08:05:09Z","reviewTargetHours":24,"canManage":true,
            "sections":{"operations":false,"clinical":true},"reconciliation":{"state":"CURRENT","message":"All caught up"},
            "window":{"label":"Last 7 days","description":"24 Feb – 1 Mar"},
            "counts":{"referralsToday":3,"referralsInPeriod":12,"resultsOverdue":0,"stalledPatient":4},
            "labels":{"referralsToday":"Referrals today","referralsInPeriod":"Made in period"},
            "attention":{"counts":{"total":2,"escalated":0,"unacknowledged":1,"byPriority":{"CRITICAL":1}},
                         "top":[{"key":"ex-1","priority":"CRITICAL","escalation":"ESCALATED","title":"Referral unanswered","reference":"NR-7"}]}})"));
        page.open();
        page.pressTab(QStringLiteral("Command Centre"));
        CommandCentreTab *command = page.command();
        QWidget *home = nullptr;
        QTRY_VERIFY((home = shown(command, QStringLiteral("home"))));
        QVERIFY(shown(home, QStringLiteral("tile-referralsToday")));
        QVERIFY(!shown(home, QStringLiteral("tile-openReferrals")));
        QVERIFY(!shown(home, QStringLiteral("tile-stalledPatient"))); // the flow section needs operations
        QVERIFY(!shown(home, QStringLiteral("reconciliation")));
        // The tile's own wording wins here over the reply's label "Made in period".
        QCOMPARE(shown(home, QStringLiteral("tile-referralsInPeriod"))->findChild<QLabel *>(QStringLiteral("countLabel"))->text(),
                 QStringLiteral("Referrals created in the period"));
        auto bad = [home](const char *tile) { return shown(home, QString::fromLatin1(tile))->property("bad").toBool(); };
        QVERIFY(bad("tile-openExceptions"));
        QVERIFY(!bad("tile-escalated")); // 0 looks the same with or without the mark
        QVERIFY(!bad("tile-resultsOverdue"));
        QCOMPARE(shownTextIn(home, QStringLiteral("footer")), QStringLiteral("Generated 2025-03-01 08:05 UTC. Review target 24 hours."));
        QVERIFY(showsText(home, QStringLiteral("Referral unanswered")));

        // Scripted before the click, because opening the tile's view sends this request.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/exceptions"), 200,
                           parse(R"({"rows":[],"total":0,"limit":25})"));
        clickAsUser(shown(home, QStringLiteral("tile-critical")));
        // The tile's filter travels in the view key. The part after "attention:" becomes
        // `priority=CRITICAL` in the address, while the status stays at UNRESOLVED because none
        // has been chosen yet.
        QCOMPARE(command->view(), QStringLiteral("attention:priority:CRITICAL"));
        QTRY_VERIFY(!targets(page.backend, QStringLiteral("/api/network/command/exceptions")).isEmpty());
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/exceptions")).last(),
                 QStringLiteral("/api/network/command/exceptions?status=UNRESOLVED&page=1&limit=25&priority=CRITICAL"));
        QTRY_VERIFY(showsText(command, QStringLiteral("No exceptions match these filters.")));
        // A status chosen once wins over the preset.
        auto *status = shown<QComboBox>(command, QStringLiteral("aStatus"));
        status->setCurrentIndex(status->findData(QStringLiteral("ALL")));
        // Without the earlier choice this key would ask for OPEN; the address keeps ALL. The
        // priority from the previous key is gone, since it belonged to that view only.
        command->_open(QStringLiteral("attention:OPEN"));
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command/exceptions")).last(),
                     QStringLiteral("/api/network/command/exceptions?status=ALL&page=1&limit=25"));
        command->_open(QStringLiteral("attention:escalated"));
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command/exceptions")).last(),
                     QStringLiteral("/api/network/command/exceptions?status=ALL&page=1&limit=25&escalated=1"));
    }

    // One exception: its facts and history, a dismissal reason of three characters after
    // trimming, and the replies read again after an action.
    void exceptionActions()
    {
        Page page;
        // The key contains a space, so the view is opened with "ex 1" while the requests go to
        // `ex%201`.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/exceptions/ex%201"), 200, parse(R"({
            "key":"ex 1","title":"Referral unanswered","priority":"HIGH","managementStatus":"OPEN","active":true,"reference":"NR-7",
            "since":"2025-03-01T08:05:09Z","link":{"tab":"referrals","id":"nr-7"},
            "history":[{"at":"2025-03-01T09:00:00Z","event":"ACKNOWLEDGED"},{"at":"2025-03-01T10:00:00Z","event":"ASSIGNED","actor":"Amina","detail":"to Okello"}]})"));
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/command/managers"), 200,
                           parse(R"({"rows":[{"id":"u-1","name":"Okello"}]})"));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/command/exceptions/ex%201/dismiss"), 200, parse("{}"));
        page.open();
        page.pressTab(QStringLiteral("Command Centre"));
        CommandCentreTab *command = page.command();
        // Asks for both conditions, because "not in flight" is also true before the first request
        // is sent. With the summary settled, the count taken further down is a steady base.
        QTRY_VERIFY(!command->isInFlight(command->mainUrl()) && !targets(page.backend, QStringLiteral("/api/network/command")).isEmpty());
        command->_open(QStringLiteral("exception:ex 1"));
        QWidget *view = nullptr;
        // Waits for the "assign" button as well as the view, so the checks below do not run before
        // the exception's controls are drawn.
        QTRY_VERIFY((view = shown(command, QStringLiteral("exception"))) && shown(view, QStringLiteral("assign")));
        QCOMPARE(targets(page.backend, QStringLiteral("/api/network/command/exceptions/ex%201")).size(), 1);
        QCOMPARE(shownTextIn(view, QStringLiteral("fact-source")), QStringLiteral("Still unresolved at the source"));
        QCOMPARE(shownTextIn(view, QStringLiteral("fact-detail")), QStringLiteral("—"));
        QStringList history;
        for (QLabel *l : view->findChildren<QLabel *>(QStringLiteral("historyLine")))
            history << l->text();
        // Parts that an entry lacks are left out with their separators: the first has no actor or
        // detail and ends after the event, the second shows both.
        QCOMPARE(history, (QStringList{"2025-03-01 09:00 UTC · Acknowledged", "2025-03-01 10:00 UTC · Assigned by Amina · to Okello"}));
        // An exception has no navigation button of its own, so "Attention" stays marked as the
        // current one.
        QVERIFY(shown(command, QStringLiteral("view-attention"))->property("variant").toString() == QLatin1String("primary"));
        // No manager has been picked at this point, so there is nobody to assign to.
        QVERIFY(!shown<QPushButton>(view, QStringLiteral("assign"))->isEnabled());

        TextField *reason = shown<TextField>(view, QStringLiteral("dismiss"));
        // Six characters are typed but only two remain after trimming, so a length check on the
        // raw text would let this through.
        typeAsUser(reason->lineEdit(), QStringLiteral("  ab  "));
        clickAsUser(shown<QPushButton>(command, QStringLiteral("dismissButton")));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Enter a reason (at least 3 characters)"));
        QVERIFY(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/command/exceptions/ex%201/dismiss")).isEmpty());
        // The field is looked up from the command centre again, as a redraw may have replaced the
        // earlier one.
        replaceAsUser(shown<TextField>(command, QStringLiteral("dismiss"))->lineEdit(), QStringLiteral("abc"));
        // Taken before the dismissal is sent, so the later `summaries + 1` counts only the read
        // that the action causes.
        const qsizetype summaries = targets(page.backend, QStringLiteral("/api/network/command")).size();
        clickAsUser(shown<QPushButton>(command, QStringLiteral("dismissButton")));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/command/exceptions/ex%201/dismiss")).size(), 1);
        QCOMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/command/exceptions/ex%201/dismiss")).first().jsonText(),
                 QStringLiteral(R"({"reason":"abc"})"));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Dismissed"));
        // The cache was emptied: the summary and the exception are read again.
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command")).size(), summaries + 1);
        // One read from opening the exception and one after the dismissal make two.
        QTRY_COMPARE(targets(page.backend, QStringLiteral("/api/network/command/exceptions/ex%201")).size(), 2);
    }
};

// Supplies main() with the application object that the widgets need. The .moc file included after
// it is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNetworkScreen)
#include "tst_network_screen.moc"
