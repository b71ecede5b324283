// The service catalogue page: the listing's filters, order and pages, the counts' words, the form's
// body and its laboratory and duration sections, prices as shown, the status switch, and a reply
// for a site that is no longer chosen.
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/orgsetup/services_screen.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QtTest>

namespace {

// Builds one catalogue record with a fixed price of 1000. A shared item carries an explicit null
// siteId, any other belongs to "site-a". Passing std::nullopt for active leaves isActive out
// altogether, a third state that the status filter and the switch are tested with; the default
// writes true.
json::object item(const QString &id, const QString &name, const QString &category, bool shared, std::optional<bool> active = true)
{
    json::object o = jobject({{"id", id}, {"name", name}, {"category", category}, {"price", 1000}});
    o["siteId"] = shared ? json::value(nullptr) : json::value("site-a");
    if (active)
        o["isActive"] = *active;
    return o;
}

// The first `shared` of the n items are shared and the rest belong to site-a, so manyItems(101, 3)
// holds 3 shared and 98 site-specific ones. The numbers in the names are padded to four digits,
// which makes text order equal number order: "Service 0009" sorts before "Service 0010".
json::array manyItems(int n, int shared = 0)
{
    json::array out;
    for (int i = 0; i < n; ++i)
        out.push_back(item(QStringLiteral("i%1").arg(i), QStringLiteral("Service %1").arg(i, 4, 10, QLatin1Char('0')),
                           QStringLiteral("General"), i < shared));
    return out;
}

// Two sites make three entries in the page's drop-down, since index 0 stands for no choice.
// Page::choose waits for that count of 3, so adding a site here means changing the number there.
const char *kSites = R"([{"id": "site-a", "name": "Main Hospital"}, {"id": "site-b", "name": "Town Clinic"}])";

// Joins the names in row order, so a single comparison checks both which rows were kept and how
// they were sorted. No rows give an empty string.
QString names(const Records &rows)
{
    QStringList out;
    for (const json::object &r : rows)
        out << J(r)["name"].str();
    return out.join(QLatin1Char(','));
}

// The "<hidden>" marker keeps a label that is not shown apart from one that is shown with empty
// text.
QString textOf(QWidget *page, const QString &name)
{
    QLabel *l = shown<QLabel>(page, name);
    return l ? l->text() : QStringLiteral("<hidden>");
}

// A running services page with its own backend. The screen works through a raw pointer to the api,
// so the member order matters: destruction runs backwards and removes the screen first, then the
// api, then the backend.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ServicesScreen> screen;

    explicit Page(const json::value &items)
    {
        // Both replies are in place before the screen is made, so its first requests already find
        // their answers.
        backend.reply("GET", "/api/sites", 200, json::parse(kSites));
        backend.reply("GET", "/api/service-catalog", 200, items);
        api = backend.makeApi();
        screen = std::make_unique<ServicesScreen>(api.get());
        screen->resize(1100, 900);
        screen->show();
    }
    // Chooses the site through its drop-down and waits for the catalogue.
    bool choose(const QString &siteId)
    {
        auto *picker = shown<QComboBox>(screen.get(), QStringLiteral("site"));
        // The sites arrive asynchronously. Before they are in the drop-down findData() would
        // return -1 and setCurrentIndex() would clear the choice, so the two sites and the
        // no-choice entry are awaited first.
        if (!picker || !QTest::qWaitFor([picker] { return picker->count() == 3; }))
            return false;
        // Counted before the index changes, so that the wait below needs a request caused by this
        // choice and is not met by an earlier one.
        const qsizetype before = backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/service-catalog")).size();
        picker->setCurrentIndex(picker->findData(siteId));
        // A new request alone is not enough, as its reply may still be on the way; the items must
        // be there too. An empty catalogue therefore never satisfies this wait, and choose()
        // returns false when it times out.
        return QTest::qWaitFor([&] {
            return backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/service-catalog")).size() > before
                   && !screen->items().empty();
        });
    }
};

} // namespace

// The filter, category and laboratory rules are tested as static functions without a window. The
// other tests each build their own Page, so requests and replies do not carry over from one test
// to the next.
class ServicesScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Each row runs against the five items built in filterAndOrder(). The word "all" switches the
    // category or the status filter off, and an empty search matches every name.
    void filterAndOrder_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        // Categories are compared without case: Lab and lab form one group (alpha, Beta), then
        // Xray and xray (Delta, gamma), then zeta. A case-sensitive sort would give
        // alpha,gamma,Beta,Delta,epsilon instead.
        QTest::newRow("all, by category then name, without case") << "" << "all" << "all" << "alpha,Beta,Delta,gamma,epsilon";
        // epsilon has no "a" in its name but its category, zeta, does. Its absence shows that the
        // category text is not searched.
        QTest::newRow("search without case, untrimmed") << "A" << "all" << "all" << "alpha,Beta,Delta,gamma";
        // No name holds a blank before an "a". If the search were trimmed, the four names of the
        // row above would come back.
        QTest::newRow("search keeps its blanks") << " a" << "all" << "all" << "";
        QTest::newRow("category compared without case") << "" << "LAB" << "all" << "alpha,Beta";
        QTest::newRow("active only: true alone") << "" << "all" << "active" << "alpha,gamma,epsilon";
        // Beta is stored as false and Delta has no isActive at all; both count as inactive, so a
        // missing state is never listed as active.
        QTest::newRow("inactive: false and missing") << "" << "all" << "inactive" << "Beta,Delta";
    }

    void filterAndOrder()
    {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        // The input order differs from the expected one in the first row, so an unsorted result
        // cannot pass there.
        const Records items = {item("1", "gamma", "Xray", false), item("2", "Beta", "lab", false, false),
                               item("3", "epsilon", "zeta", true), item("4", "alpha", "Lab", false),
                               item("5", "Delta", "xray", true, std::nullopt)};
        QCOMPARE(names(ServicesScreen::filtered(items, search, category, status)), expected);
    }

    // The category list drops empty names and exact repeats but keeps spellings that differ in
    // case, capitals first: b, B, "", b becomes B, b. The laboratory rule is strict about case as
    // well, unlike the category filter: "Lab Test" and "LAB_TEST" pass, "lab test" does not.
    void categoriesAndLabRule()
    {
        const Records items = {item("1", "a", "b", false), item("2", "b", "B", false), item("3", "c", "", false), item("4", "d", "b", false)};
        QCOMPARE(ServicesScreen::categories(items), (QStringList{QStringLiteral("B"), QStringLiteral("b")}));
        QVERIFY(ServicesScreen::isLabCategory(QStringLiteral("Lab Test")));
        QVERIFY(ServicesScreen::isLabCategory(QStringLiteral("LAB_TEST")));
        QVERIFY(!ServicesScreen::isLabCategory(QStringLiteral("lab test")));
        QVERIFY(!ServicesScreen::isLabCategory(QStringLiteral("Laboratory")));
    }

    // The rows sit on the edges: one item for the singular word, 100 for a full single page, 101
    // for the first item of a second page. An empty pager text means that the label must be
    // hidden.
    void countsAndPages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shared");
        QTest::addColumn<QString>("showing");
        QTest::addColumn<QString>("pager");
        QTest::newRow("one, singular") << 1 << 0 << "Showing 1 service for Main Hospital" << "";
        QTest::newRow("100: one page") << 100 << 0 << "Showing 100 services for Main Hospital" << "";
        // The bracket appears once there are shared items and splits the total: 101 - 3 = 98
        // site-specific. The two rows without shared items expect no bracket.
        QTest::newRow("101: two pages, shared bracket") << 101 << 3
                                                        << "Showing 101 services for Main Hospital (98 site-specific · 3 shared templates)"
                                                        << "Page 1 of 2 · 101 services total";
    }

    void countsAndPages()
    {
        QFETCH(int, count);
        QFETCH(int, shared);
        QFETCH(QString, showing);
        QFETCH(QString, pager);
        Page p(manyItems(count, shared));
        QVERIFY(p.choose(QStringLiteral("site-a")));
        QCOMPARE(textOf(p.screen.get(), QStringLiteral("showing")), showing);
        QCOMPARE(textOf(p.screen.get(), QStringLiteral("available")),
                 ServicesScreen::servicesWord(count) + QStringLiteral(" available at this site."));
        // With a single page the label has to be absent, not just blank, hence the translation of
        // an empty expectation into the marker of textOf().
        QCOMPARE(textOf(p.screen.get(), QStringLiteral("pageText")), pager.isEmpty() ? QStringLiteral("<hidden>") : pager);
        QVERIFY(p.screen->list()->recordsModel()->rowCount() <= ServicesScreen::kPageSize);
    }

    void typingReturnsToPageOneAndAReloadClampsThePage()
    {
        // 250 items at 100 a page make three pages, so two clicks on Next reach the last one,
        // where the button must be disabled.
        Page p(manyItems(250));
        QVERIFY(p.choose(QStringLiteral("site-a")));
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Next →")));
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Next →")));
        QCOMPARE(p.screen->page(), 3);
        QVERIFY(!buttonWithText(p.screen.get(), QStringLiteral("Next →"))->isEnabled());
        // Every name contains "Service", so the search still leaves 250 rows and three pages. The
        // return to page 1 can then come from the typing alone and not from a shorter list.
        typeAsUser(shown(p.screen.get(), QStringLiteral("search")), QStringLiteral("Service"));
        QCOMPARE(p.screen->page(), 1);
        QCOMPARE(shown<TextField>(p.screen.get(), QStringLiteral("search"))->text(), QStringLiteral("Service")); // kept its focus
        // Goes back to page 3, so that the reload below starts from a page that will no longer
        // exist.
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Next →")));
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Next →")));
        QCOMPARE(p.screen->page(), 3);
        // A reload that leaves two pages shows the last of them, not an empty third.
        p.backend.reply("GET", "/api/service-catalog", 200, manyItems(150));
        spawn(p.screen.get(), p.screen->_load());
        // The list still holds the old 250 items until the reply is handled, so the new size is
        // awaited before the page number is read.
        QTRY_COMPARE(p.screen->items().size(), std::size_t(150));
        QCOMPARE(p.screen->page(), 2);
        QCOMPARE(textOf(p.screen.get(), QStringLiteral("pageText")), QStringLiteral("Page 2 of 2 · 150 services total"));
        // Page 2 of 150 items holds the remaining 150 - 100 = 50 rows.
        QCOMPARE(p.screen->list()->recordsModel()->rowCount(), 50);
    }

    void noSiteTextAndAddFollowTheSiteChoice()
    {
        Page p(manyItems(3));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("Select a site above to view and manage its services.\n"
                                                         "Services include site-specific entries and shared organisation templates.")));
        QVERIFY(!shown<QPushButton>(p.screen.get(), QStringLiteral("addService"))->isEnabled());
        QVERIFY(p.choose(QStringLiteral("site-a")));
        QVERIFY(shown<QPushButton>(p.screen.get(), QStringLiteral("addService"))->isEnabled());
        // Index 0 is the no-choice entry. Going back to it must disable Add and bring the hint
        // back, even though a catalogue has been loaded meanwhile.
        shown<QComboBox>(p.screen.get(), QStringLiteral("site"))->setCurrentIndex(0);
        QVERIFY(!shown<QPushButton>(p.screen.get(), QStringLiteral("addService"))->isEnabled());
        QVERIFY(shown(p.screen.get(), QStringLiteral("noSite")));
    }

    void recordedCatalogueShowsSharedAndPrices()
    {
        Page p(FakeBackend::recorded(QStringLiteral("orgsetup-service-catalog")));
        QVERIFY(p.choose(QStringLiteral("site-a")));
        const Records shownRows = p.screen->shownRows();
        QVERIFY(!shownRows.empty());
        // This needs at least one shared item in the recording, because the bracket with the
        // shared count is left out otherwise.
        QVERIFY(textOf(p.screen.get(), QStringLiteral("showing")).contains(QStringLiteral("shared templates)")));
        shoot(p.screen.get(), "service-catalog");
        // Pills: "Shared" for an item without a site; the price as a grouped whole.
        const CardSpec &spec = p.screen->list()->spec();
        // This record is handed straight to the card's pill and line functions and is never part
        // of the list, so odd values can be tried without another reply.
        json::object odd = item("x", "Odd", "General", true);
        // Half a shilling rounds up and the thousands are grouped: 15000.5 is shown as 15,001. A
        // price that is not a number falls back to 0, as the next value shows.
        odd["price"] = 15000.5;
        QCOMPARE(spec.pills(odd).first().text, QStringLiteral("Shared"));
        QCOMPARE(spec.pills(odd).last().text, QStringLiteral("UGX 15,001"));
        odd["price"] = "n/a";
        QCOMPARE(spec.pills(odd).last().text, QStringLiteral("UGX 0"));
        odd["isBookable"] = true;
        odd["durationMinutes"] = 30;
        QCOMPARE(spec.lines(odd).first(), QStringLiteral("General • Bookable • 30min"));
    }

    // The duration key has three outcomes: left out when the service is not bookable or the field
    // is empty, a number for "30", and null for text that is not a number. The categories vary
    // along with it to test when the laboratory section appears.
    void formBody_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("bookable");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("labShown");
        QTest::addColumn<QString>("tail"); // the body from "siteId" on
        QTest::newRow("not bookable: no duration key") << "Lab Test" << false << "" << true
                                                       << R"("siteId":"site-a","isBookable":false})";
        QTest::newRow("bookable, empty duration: no key") << "LAB_TEST" << true << "" << true << R"("siteId":"site-a","isBookable":true})";
        QTest::newRow("bookable, 30") << "lab test" << true << "30" << false << R"("siteId":"site-a","isBookable":true,"durationMinutes":30})";
        QTest::newRow("bookable, abc: null") << "Consult" << true << "abc" << false
                                             << R"("siteId":"site-a","isBookable":true,"durationMinutes":null})";
    }

    void formBody()
    {
        QFETCH(QString, category);
        QFETCH(bool, bookable);
        QFETCH(QString, duration);
        QFETCH(bool, labShown);
        QFETCH(QString, tail);
        Page p(manyItems(2));
        p.backend.reply("POST", "/api/service-catalog", 201, json::object());
        QVERIFY(p.choose(QStringLiteral("site-a")));
        clickAsUser(shown<QPushButton>(p.screen.get(), QStringLiteral("addService")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Service"));
        QVERIFY(dialog);
        QPushButton *add = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Add Service"))
                add = b;
        // Add stays disabled until both the name and the category are filled; the check between
        // the two typings shows that the name alone does not suffice.
        QVERIFY(add && !add->isEnabled());
        typeAsUser(shown(dialog, QStringLiteral("serviceName")), QStringLiteral("Malaria RDT"));
        QVERIFY(!add->isEnabled());
        typeAsUser(shown(dialog, QStringLiteral("category")), category);
        QVERIFY(add->isEnabled()); // the site starts as the chosen one
        // The laboratory section follows the typed category by the same strict spelling as
        // isLabCategory(), so "lab test" leaves it out.
        QCOMPARE(bool(shown(dialog, QStringLiteral("specimenType"))), labShown);
        if (labShown)
            typeAsUser(shown(dialog, QStringLiteral("specimenType")), QStringLiteral("Blood"));
        if (bookable)
            clickAsUser(shown(dialog, QStringLiteral("bookable")));
        // Looked up after the bookable click; each row that has a duration is also a bookable one.
        if (!duration.isEmpty())
            typeAsUser(shown(dialog, QStringLiteral("duration")), duration);
        clickAsUser(add);
        QTRY_COMPARE(p.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/service-catalog")).size(), 1);
        const QString sent = p.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/service-catalog"))[0].jsonText();
        // The whole body is compared as text, so the order of the keys counts too. An untouched
        // price goes out as the string "0", empty optional fields as null, and so does
        // specimenType when its section is not shown.
        const QString head = QStringLiteral(R"({"name":"Malaria RDT","category":")") + category
                             + QStringLiteral(R"(","price":"0","serviceCode":null,"costPrice":null,"vatPercentage":null,"specimenType":)")
                             + (labShown ? QStringLiteral(R"("Blood")") : QStringLiteral("null"))
                             + QStringLiteral(R"(,"labDepartment":null,"normalRange":null,"resultDataType":null,)");
        QCOMPARE(sent, head + tail);
    }

    // A shared item has no site of its own, so the edit dialog starts on its empty entry and Save
    // waits for a choice. The site chosen on the page is not filled in, unlike when a service is
    // added.
    void editingASharedItemNeedsASite()
    {
        json::array items = manyItems(1);
        items.push_back(item("shared-1", "Shared consult", "CONSULTATION", true, std::nullopt));
        Page p(items);
        p.backend.reply("PATCH", "/api/service-catalog/shared-1", 200, json::object());
        QVERIFY(p.choose(QStringLiteral("site-a")));
        json::object shared;
        for (const json::object &r : p.screen->items())
            if (J(r)["id"].str() == QLatin1String("shared-1"))
                shared = r;
        spawn(p.screen.get(), p.screen->_form(shared));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Service"));
        QVERIFY(dialog);
        QPushButton *save = buttonWithText(dialog, QStringLiteral("Save Changes"));
        QVERIFY(!save->isEnabled());
        auto *site = shown<QComboBox>(dialog, QStringLiteral("serviceSite"));
        QCOMPARE(site->currentIndex(), 0);
        // site-b differs from the page's site-a, so the body sent proves that the dialog's own
        // choice is used.
        site->setCurrentIndex(site->findData(QStringLiteral("site-b")));
        QTRY_VERIFY(save->isEnabled());
        clickAsUser(save);
        QTRY_COMPARE(p.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/service-catalog/shared-1")).size(), 1);
        const QString sent = p.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/service-catalog/shared-1"))[0].jsonText();
        QVERIFY2(sent.contains(QStringLiteral(R"("siteId":"site-b")")), qPrintable(sent));
        // The price was loaded as the number 1000 and goes back as text.
        QVERIFY2(sent.contains(QStringLiteral(R"("price":"1000")")), qPrintable(sent));
    }

    // A missing isActive counts as inactive here, as in the status filter, so the switch turns the
    // service on. The sites page treats the same gap the other way round.
    void toggleOfAMissingStateSendsTrue()
    {
        json::array items;
        items.push_back(item("t1", "Tester", "General", false, std::nullopt));
        Page p(items);
        p.backend.reply("PATCH", "/api/service-catalog/t1", 200, json::object());
        QVERIFY(p.choose(QStringLiteral("site-a")));
        spawn(p.screen.get(), p.screen->toggle(p.screen->items().front()));
        QTRY_COMPARE(p.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/service-catalog/t1")).size(), 1);
        QCOMPARE(p.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/service-catalog/t1"))[0].jsonText(),
                 QStringLiteral(R"({"isActive":true})"));
    }

    // The three replies have different sizes, 3, 7 and 4, so the number of items tells which reply
    // the page is showing.
    void aStaleSitesReplyIsDropped()
    {
        Page p(manyItems(3));
        QVERIFY(p.choose(QStringLiteral("site-a")));
        // Site B's answer is slow; the user goes back to A, whose answer comes first.
        p.backend.reply("GET", "/api/service-catalog", 200, manyItems(7)).delay(600);
        auto *picker = shown<QComboBox>(p.screen.get(), QStringLiteral("site"));
        picker->setCurrentIndex(picker->findData(QStringLiteral("site-b")));
        // Gives the request for site B time to reach the backend and take the slow reply before
        // that reply is replaced by the one for site A.
        QTest::qWait(50);
        p.backend.reply("GET", "/api/service-catalog", 200, manyItems(4));
        picker->setCurrentIndex(picker->findData(QStringLiteral("site-a")));
        QTRY_COMPARE(p.screen->items().size(), std::size_t(4));
        // Longer than the 600 ms delay, so B's seven items have had time to arrive; the list must
        // still hold A's four.
        QTest::qWait(900);
        QCOMPARE(p.screen->items().size(), std::size_t(4));
        QCOMPARE(p.screen->siteId(), QStringLiteral("site-a"));
    }
};

// The test class is declared in this .cpp, so its moc output has to be included here for Q_OBJECT
// to link.
QTEST_MAIN(ServicesScreenTest)
#include "tst_services_screen.moc"
