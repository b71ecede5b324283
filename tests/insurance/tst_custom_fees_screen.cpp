// The custom fees screen and its rate card: the list request's query, pages and roles, only the
// newest reply in the table, one import for a double press, the form's type switch, and a rate
// card that never offers one site's rate for another.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/insurance/custom_fees_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Two sites wrapped in "data". The rate card test counts the entries of its site drop-down against
// this list, so adding a site here changes that number.
const char *kSites = R"({"data":[{"id":"site-a","name":"Main Hospital"},{"id":"site-b","name":"Town Clinic"}]})";

// Joins the pairs in the order the query holds them and without percent-encoding. The expected
// texts therefore fix the order of the keys too, and "Extra Charge" and "s/1" appear in them as
// written.
QString queryText(const Query &q)
{
    QStringList parts;
    for (const auto &[k, v] : q.pairs())
        parts << k + QLatin1Char('=') + v;
    return parts.join(QLatin1Char('&'));
}

} // namespace

class CustomFeesScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void listQuery_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing chosen") << "all" << "all" << "all" << "search=&page=2&limit=200";
        // The chosen name alone does not say which keys to send; its source_type in the account
        // list does. "Lakeside" is an ACCOUNT and gives accountName, while "Unity" is an INSURANCE
        // and gives insuranceName.
        QTest::newRow("an account") << "all" << "Lakeside" << "all" << "search=&page=2&limit=200&sourceType=ACCOUNT&accountName=Lakeside";
        QTest::newRow("an insurer") << "all" << "Unity" << "all" << "search=&page=2&limit=200&sourceType=INSURANCE&insuranceName=Unity";
        // "Gone" is not in the account list, so its type is unknown and neither sourceType nor a
        // name is sent: the query equals that of "all".
        QTest::newRow("a name no longer listed") << "all" << "Gone" << "all" << "search=&page=2&limit=200";
        // The category comes before the site in the query, whatever order they were chosen in.
        QTest::newRow("category and site") << "s/1" << "all" << "Extra Charge" << "search=&page=2&limit=200&itemCategory=Extra Charge&siteId=s/1";
    }
    void listQuery()
    {
        QFETCH(QString, site);
        QFETCH(QString, account);
        QFETCH(QString, category);
        QFETCH(QString, expected);
        // The account list spells its key source_type, while the query and the fee records use
        // sourceType; the lookup depends on the first spelling.
        const Records accounts = {jsonDecodeBytes(R"({"name":"Lakeside","source_type":"ACCOUNT"})").as_object(),
                                  jsonDecodeBytes(R"({"name":"Unity","source_type":"INSURANCE"})").as_object()};
        QCOMPARE(queryText(customFees::listQuery(QString(), 2, site, account, category, accounts)), expected);
    }

    void pagesAndRoles()
    {
        // An empty list starts at 0, not at 1, so the text never claims a first record that is not
        // there.
        QCOMPARE(customFees::showing(1, 0, false), QStringLiteral("Showing 0–0 of 0 records"));
        // The page count is at least 1 even with no records, which keeps "Page 1 of 1" valid for
        // an empty list.
        QCOMPARE(customFees::pageCount(0), 1);
        // A page holds 200 records. 400 fill exactly two pages and must not open a third, while
        // record 401 does.
        QCOMPARE(customFees::pageCount(400), 2);
        QCOMPARE(customFees::pageCount(401), 3);
        // Page 3 starts at 2 × 200 + 1 = 401, and its end is held to the total of 401 instead of
        // running on to 600.
        QCOMPARE(customFees::showing(3, 401, true), QStringLiteral("Showing 401–401 of 401 records"));
        const QStringList editors = {"ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "PLATFORM_SUPPORT_ADMIN"};
        // Whoever may edit fees may also set rates; the accountant and the site admin may only do
        // the latter.
        const QStringList raters = editors + QStringList{"ACCOUNTANT", "SITE_ADMIN"};
        // Each role is checked against both lists, so CASHIER, DOCTOR and the empty role prove the
        // refusals as well as the grants.
        for (const QString &role : raters + QStringList{"CASHIER", "DOCTOR", ""}) {
            QCOMPARE(customFees::canEdit(role), editors.contains(role));
            QCOMPARE(customFees::canRate(role), raters.contains(role));
        }
        // A user with no role at all is refused both, the same as one whose role is an empty text.
        QVERIFY(!customFees::canEdit(std::nullopt));
        QVERIFY(!customFees::canRate(std::nullopt));
    }

    void recordedPageAndTheNewestSearch()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), QStringLiteral("insurance-fee-accounts"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), QStringLiteral("insurance-custom-fees"));
        auto api = backend.makeApi();
        CustomFeesScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        screen.resize(1280, 800);
        screen.show();
        QTRY_VERIFY(waitShown<RecordsTable>(&screen, QStringLiteral("feesTable")));
        // The recorded reply holds one page of a total of 1000, so the range ends at 200 and the
        // count is 1000 / 200 = 5 pages.
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("showing"))->text(), QStringLiteral("Showing 1–200 of 1000 records"));
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("pageOf"))->text(), QStringLiteral("Page 1 of 5"));
        // An ORG_ADMIN may edit fees but is not offered the import; the test below finds the
        // button as PLATFORM_SUPPORT_ADMIN.
        QVERIFY(!shown<QPushButton>(&screen, QStringLiteral("importFees")));
        shoot(&screen, "custom-fees");
        // The account's number and the item's code on a second, grey line under the names.
        RecordsTable *fees = shown<RecordsTable>(&screen, QStringLiteral("feesTable"));
        // Both lines come from one cell, so the helper reads the name and the grey text under it
        // as a list of two.
        QCOMPARE(cellLines(fees, 0, 0), (QStringList{"Lakeside Traders Staff", "Acct: A15-002"}));
        QCOMPARE(cellLines(fees, 0, 1), (QStringList{"Amoxicillin 500mg (107)", "T0207"}));

        // "Gr" answers late; "Gra" answers first: the table keeps "Gra"'s answer.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), 200,
                      parse(R"({"customFees":[{"id":"old","itemName":"Old answer","sourceType":"ACCOUNT","accountName":"X"}],"total":1})"))
            .delay(700)
            .then(200, parse(R"({"customFees":[{"id":"new","itemName":"Newest answer","sourceType":"ACCOUNT","accountName":"X"}],"total":1})"));
        typeAsUser(shown<TextField>(&screen, QStringLiteral("feeSearch")), QStringLiteral("Gr"));
        // The pause gives the first search time to go out and take the delayed reply; without it
        // both edits could end in a single request and nothing would be overtaken.
        QTest::qWait(50);
        typeAsUser(shown<TextField>(&screen, QStringLiteral("feeSearch")), QStringLiteral("a"));
        // One row and no loading means that the quick answer is in. The recorded page had many
        // rows, so the size tells the two apart.
        QTRY_VERIFY(screen.fees().size() == 1 && !screen.loading());
        // The wait outlasts the 700 ms delay, so the overtaken reply has landed by the time the
        // row is checked. Checking at once would pass even if the old answer replaced the new one
        // later.
        QTest::qWait(1000);
        QCOMPARE(J(screen.fees().front())["id"].str(), QStringLiteral("new"));
        // The late reply must leave the loading state alone as well as the rows.
        QVERIFY(!screen.loading());
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/custom-fees")).last().queryValue(QStringLiteral("search")),
                 QStringLiteral("Gra"));
    }

    void oneImportForADoublePress()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), 200, parse("[]"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), 200, parse(R"({"customFees":[],"total":0})"));
        // The 500 ms delay keeps the first import unanswered while the second press arrives.
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/admin/import-custom-fees"), 200, parse("{}")).delay(500);
        auto api = backend.makeApi();
        CustomFeesScreen screen(api.get(), QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
        screen.resize(1280, 800);
        screen.show();
        QPushButton *import = waitShown<QPushButton>(&screen, QStringLiteral("importFees"));
        QVERIFY(import);
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("showing"))->text(), QStringLiteral("Showing 0–0 of 0 records"));
        // With no records there is one page, which is both the first and the last, so neither
        // direction is open.
        QVERIFY(!shown<QPushButton>(&screen, QStringLiteral("previousPage"))->isEnabled());
        QVERIFY(!shown<QPushButton>(&screen, QStringLiteral("nextPage"))->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
        // This click reaches the same button while the first POST is still under way; the screen
        // has to ignore it.
        QTest::mouseClick(import, Qt::LeftButton);
        // 900 ms outlasts the delayed answer, so a second import held back until the first had
        // finished would be counted too.
        QTest::qWait(900);
        QCOMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/admin/import-custom-fees")).size(), 1);
    }

    void formTypeSwitchEmptiesTheNames()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), 200, parse("[]"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), 200, parse(R"({"customFees":[],"total":0})"));
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/custom-fees"), 201, parse("{}"));
        auto api = backend.makeApi();
        CustomFeesScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        screen.resize(1280, 800);
        screen.show();
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("addFee")));
        QDialog *d = waitForDialog(QStringLiteral("Add Custom Fee"));
        QVERIFY(d);
        // The action button is fetched once and read through both type switches, whereas the name
        // fields are looked up again after each one because the form shows a different field per
        // type.
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("feeAccountName")), QStringLiteral("Kato Traders"));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("feeItemCode")), QStringLiteral("T1"));
        // The trailing space here and the "12x" below are deliberate: the form passes on the text
        // as typed, and the request body at the end shows both unchanged.
        typeAsUser(shownIn<TextField>(d, QStringLiteral("feeItemName")), QStringLiteral("Item "));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("feeAmount")), QStringLiteral("12x"));
        QTRY_VERIFY(action->isEnabled());
        shoot(d, "custom-fees-form");
        auto *type = shownIn<QComboBox>(d, QStringLiteral("feeType"));
        // The entry is found by its stored value, not its label, so a change of wording does not
        // affect the test. A value that is not in the list would give -1 and clear the choice.
        type->setCurrentIndex(type->findData(QStringLiteral("INSURANCE")));
        QTRY_VERIFY(shownIn<TextField>(d, QStringLiteral("feeInsuranceName")));
        // Code, item name and amount are still filled, so it is the empty insurer name alone that
        // switches the action off.
        QVERIFY(!action->isEnabled());
        typeAsUser(shownIn<TextField>(d, QStringLiteral("feeInsuranceName")), QStringLiteral("Unity"));
        QTRY_VERIFY(action->isEnabled());
        // Back to an account: the name typed before is gone.
        type = shownIn<QComboBox>(d, QStringLiteral("feeType"));
        // Setting the index redraws the form for the other type, which is why the next line waits
        // for the account field before reading it.
        type->setCurrentIndex(type->findData(QStringLiteral("ACCOUNT")));
        QTRY_VERIFY(shownIn<TextField>(d, QStringLiteral("feeAccountName")));
        // "Kato Traders" must not come back with the field. The action is off again for the same
        // reason, until a new name is typed.
        QCOMPARE(shownIn<TextField>(d, QStringLiteral("feeAccountName"))->text(), QString());
        QVERIFY(!action->isEnabled());
        typeAsUser(shownIn<TextField>(d, QStringLiteral("feeAccountName")), QStringLiteral("Kato"));
        QTRY_VERIFY(action->isEnabled());
        clickAsUser(action);
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/custom-fees")).size(), 1);
        // The body is compared as text, so the order of the keys counts. "Unity" is gone from
        // insuranceName, and the category, currency and requiresPayment are the form's own
        // starting values, which the test never touches.
        QCOMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/custom-fees")).first().jsonText(),
                 QStringLiteral(R"({"siteId":null,"sourceType":"ACCOUNT","accountName":"Kato","accountNo":"","insuranceName":"","insuranceNo":"",)"
                                R"("itemCode":"T1","itemCategory":"Service","itemName":"Item ","customFee":"12x","currency":"Uganda Shs.","requiresPayment":true})"));
    }

    void rateCardKeepsToItsSite()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), 200, parse("[]"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), 200, parse(R"({"customFees":[],"total":0})"));
        // Site A's rate answers late; site B has none.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/usd-rate"), 200,
                      parse(R"({"siteId":"site-a","rate":3650,"source":"official","setByName":"Ann","setAt":"2026-03-01T09:00:00Z"})"))
            .delay(700)
            .then(200, parse(R"({"siteId":"site-b","rate":null})"));
        // The live rate has its own path, so fetching it takes nothing from the two scripted
        // answers of the saved rate.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/usd-rate/live"), 200, parse(R"({"rate":3725.5,"source":"live"})"));
        backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/finance/usd-rate"), 200,
                      parse(R"({"siteId":"site-b","rate":3725.5,"source":"official","setByName":"Ben","setAt":"2026-03-02T10:00:00Z"})"));
        auto api = backend.makeApi();
        {
            // The cashier's screen shares the backend and is gone before the next one opens. If it
            // read a rate it would use up the delayed answer meant for site A and upset the order
            // below.
            CustomFeesScreen cashier(api.get(), QStringLiteral("CASHIER"));
            cashier.show();
            // An absent widget cannot be waited for, so the screen gets a fixed time in which the
            // card would have appeared.
            QTest::qWait(200);
            QVERIFY(!shown<QWidget>(&cashier, QStringLiteral("rateCard")));
        }
        CustomFeesScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.resize(1280, 800);
        screen.show();
        QTRY_VERIFY(waitShown<QWidget>(&screen, QStringLiteral("rateCard")));
        // The card is drawn before any site is chosen, but the field for the rate is not, since a
        // rate belongs to one site.
        QVERIFY(!shown<QWidget>(&screen, QStringLiteral("rateField")));
        // The drop-down holds the two sites and one entry more. Its count is part of the wait
        // because the sites arrive in their own reply.
        QTRY_VERIFY(waitShown<QComboBox>(&screen, QStringLiteral("rateSite")) && shown<QComboBox>(&screen, QStringLiteral("rateSite"))->count() == 3);
        screen.chooseRateSite(QStringLiteral("site-a"));
        // Lets site A's request leave and take the 700 ms answer, so that site B's request gets
        // the quick one with a null rate.
        QTest::qWait(50);
        screen.chooseRateSite(QStringLiteral("site-b"));
        // Site B has no rate, so the field starts from the screen's own 3700; 3650 here would be
        // site A's.
        QTRY_COMPARE(screen.rateField()->text(), QStringLiteral("3700"));
        // Site A's answer has landed by now. The field must still show 3700, and no record or note
        // may have come from it.
        QTest::qWait(900);
        QCOMPARE(screen.rateField()->text(), QStringLiteral("3700"));
        QVERIFY(!screen.rateRecord());
        QVERIFY(!shown<QLabel>(&screen, QStringLiteral("rateNote")));

        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("liveRate")));
        QTRY_COMPARE(screen.rateField()->text(), QStringLiteral("3725.5"));
        // A fetched live rate fills the field only; there is no record until the rate is set as
        // official.
        QVERIFY(!screen.rateRecord());
        // The message rounds 3725.5 to 3,726, while the field keeps the exact figure and that is
        // what is sent.
        QTRY_COMPARE(toastOf(&screen), QStringLiteral("Live rate fetched: $1 USD = UGX 3,726 (market rate)"));
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("setOfficial")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/finance/usd-rate")).size(), 1);
        // The rate goes out as the field's text, not as a number, and for the site now chosen.
        QCOMPARE(backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/finance/usd-rate")).first().jsonText(),
                 QStringLiteral(R"({"siteId":"site-b","rate":"3725.5"})"));
        QTRY_VERIFY(waitShown<QLabel>(&screen, QStringLiteral("rateNote")));
        // Ben occurs only in the PUT reply, so the note must be drawn from that answer. The text
        // is compared up to "at ", which leaves the time shown after it out of the check.
        QVERIFY(shown<QLabel>(&screen, QStringLiteral("rateNote"))->text().startsWith(QStringLiteral("Current official: $1 = UGX 3,726 — set by Ben at ")));
        shoot(&screen, "custom-fees-rate");
        // An empty field offers nothing to set, so the button has to switch off although the site
        // already has an official rate.
        replaceAsUser(screen.rateField(), QString());
        QTRY_VERIFY(!shown<QPushButton>(&screen, QStringLiteral("setOfficial"))->isEnabled());
    }

    // A reply that lands while the user types redraws the page around the field being typed in:
    // the search's own reload, and a list that lands while the rate is typed. The keys that
    // follow still go to that field.
    void aLateReplyKeepsTheFieldBeingTyped()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), QStringLiteral("insurance-fee-accounts"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), QStringLiteral("insurance-custom-fees"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/usd-rate"), 200, parse(R"({"siteId":"site-a","rate":null})"));
        auto api = backend.makeApi();
        CustomFeesScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        screen.resize(1280, 800);
        screen.show();
        QTRY_VERIFY(waitShown<RecordsTable>(&screen, QStringLiteral("feesTable")) && !screen.loading());
        // Asks the backend afresh on each call, so the counts below include requests made since
        // the last look.
        auto reads = [&backend] { return backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/custom-fees")); };

        TextField *search = shown<TextField>(&screen, QStringLiteral("feeSearch"));
        // Opening the screen has already read the list, so the search is measured from here and
        // not from zero.
        const qsizetype before = reads().size();
        typeAsUser(search, QStringLiteral("G"));
        // One letter causes one read. Once it has landed, the page has been redrawn around the
        // search field, which is the moment the test is after.
        QTRY_VERIFY(reads().size() == before + 1 && !screen.loading());
        // These keys go to whichever widget has the focus, with no field named. If the redraw had
        // moved the focus, "ra" would end up elsewhere and the search would stay at "G".
        user_input_detail::typeIntoFocus(QStringLiteral("ra"));
        // The pointer is the one taken before the redraw, so the field itself has to survive it
        // and not just its text.
        QCOMPARE(search->text(), QStringLiteral("Gra"));
        QTRY_VERIFY(!screen.loading());
        QCOMPARE(reads().last().queryValue(QStringLiteral("search")), QStringLiteral("Gra"));

        screen.chooseRateSite(QStringLiteral("site-a"));
        QTRY_COMPARE(screen.rateField()->text(), QStringLiteral("3700"));
        replaceAsUser(screen.rateField(), QStringLiteral("37"));
        // Runs a list load to its end while the rate is half typed, so the redraw falls between
        // "37" and "20" every time and not by chance.
        QVERIFY(settle(screen._load()).finished);
        user_input_detail::typeIntoFocus(QStringLiteral("20"));
        // "37" followed by "20" gives 3720 only if the field kept its text, its cursor and the
        // focus. The next two checks show that the keys did not reach the search or the site
        // drop-down.
        QCOMPARE(screen.rateField()->text(), QStringLiteral("3720"));
        QCOMPARE(search->text(), QStringLiteral("Gra"));
        QCOMPARE(shown<QComboBox>(&screen, QStringLiteral("rateSite"))->currentData().toString(), QStringLiteral("site-a"));
    }
};

QTEST_MAIN(CustomFeesScreenTest)
#include "tst_custom_fees_screen.moc"
