// The insurance, schemes and custom-fees screens as they open, against the recorded replies: a
// refused site list still shows every main list, the opening requests carry no filter keys, and a
// tab the schemes screen comes back to starts anew.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "screens/insurance/custom_fees_screen.h"
#include "screens/insurance/insurance_screen.h"
#include "screens/insurance/scheme_claims_tab.h"
#include "screens/insurance/scheme_registry_tab.h"
#include "screens/insurance/schemes_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QtTest>

namespace {

// Answers the site list with a 403 and a message body, so each screen below meets a refusal, not
// merely an empty list.
void refuseSites(FakeBackend &backend)
{
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 403, jsonDecodeBytes(R"({"message":"Not for your role"})"));
}

} // namespace

class AccountsPanelOpeningsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The style sheet belongs to the application, so setting it once before the first test covers
    // every screen built afterwards.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void insuranceOpensWithoutSites()
    {
        FakeBackend backend;
        refuseSites(backend);
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/insurers"), QStringLiteral("insurance-insurers"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), QStringLiteral("insurance-group-accounts"));
        auto api = backend.makeApi();
        InsuranceScreen screen(api.get());
        screen.show();
        // The two lists arrive as separate replies; waiting for both means the checks below look
        // at a screen that has finished filling.
        QTRY_VERIFY(!screen.insurers().empty() && !screen.accounts().empty());
        // The organization id is read from the site list, so a refused list leaves it empty and
        // must not raise a message on the screen either.
        QVERIFY(screen.organizationId().isEmpty());
        QVERIFY(!screen.message());
        // A null QString equals an empty one, so this demands a request with no query at all. The
        // wait above has shown that a first request exists.
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/insurers")).first().rawQuery, QString());
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/group-accounts")).first().rawQuery, QString());
    }

    void schemesOpenWithoutSitesAndTabsStartAnew()
    {
        FakeBackend backend;
        refuseSites(backend);
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/schemes"), QStringLiteral("insurance-schemes"));
        auto api = backend.makeApi();
        SchemesScreen screen(api.get());
        screen.show();
        auto *schemes = qobject_cast<SchemesTab *>(screen.currentTab());
        QVERIFY(schemes);
        QTRY_VERIFY(!schemes->loading() && !schemes->loaded().empty());
        QVERIFY(screen.sites().empty());
        screen.selectTab(2);
        auto *claims = qobject_cast<ClaimsTab *>(screen.currentTab());
        QTRY_VERIFY(!claims->schemeList().empty());
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Select a scheme to view claims.")));
        // The baseline is taken once the claims tab holds its schemes, so the reads made so far
        // are not mistaken for those of the two tab changes that follow.
        const qsizetype asked = backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/schemes")).size();
        screen.selectTab(1);
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Select a scheme to view its memberships.")));
        screen.selectTab(2);
        // The current tab is asked for again, because the earlier pointer belongs to the claims
        // tab shown before the visit to tab 1.
        claims = qobject_cast<ClaimsTab *>(screen.currentTab());
        QVERIFY(claims->schemeId().isEmpty());
        // The two tab changes must add two reads between them; a claims tab kept from before would
        // not ask again and the count would stop short.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/schemes")).size(), asked + 2);
    }

    void customFeesOpenWithoutSitesOrFilterKeys()
    {
        FakeBackend backend;
        refuseSites(backend);
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), QStringLiteral("insurance-custom-fees"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), QStringLiteral("insurance-fee-accounts"));
        auto api = backend.makeApi();
        CustomFeesScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.show();
        QTRY_VERIFY(!screen.fees().empty());
        // Search, page and limit go out even when nothing is chosen, with the search empty. Site,
        // category and account keys must be left out, not sent as "all".
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/custom-fees")).first().rawQuery,
                 QStringLiteral("search=&page=1&limit=200"));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts")).size(), 1);
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts")).first().rawQuery, QString());
        // An accountant may work with rates, yet with no site to choose there is nothing to read a
        // rate for, so opening the screen must not ask.
        QVERIFY(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/usd-rate")).isEmpty());
    }
};

// The test class carries Q_OBJECT inside a .cpp, so its moc output has to be included after the
// class for the slots to be found and the program to link.
QTEST_MAIN(AccountsPanelOpeningsTest)
#include "tst_accounts_panel_openings.moc"
