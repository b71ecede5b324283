// The insurance screen against scripted replies: the insurer load by site, the status switch of
// an insurer without a flag, a delete only after "OK", the new insurer's body; the account status
// switch, and an edit that sends its status, a cleared limit as "0" and cleared contacts as null.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/insurance/insurance_screen.h"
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

// Only the first site names an organization; "org-1" is the id that the screen reports and puts in
// a new insurer's body.
const char *kSites = R"({"data":[{"id":"site-a","name":"Main Hospital","organizationId":"org-1"},{"id":"site-b","name":"Town Clinic"}]})";

// Clicks the control drawn inside a cell, which is no widget of its own, so its place comes from
// the table and the click goes to the viewport. An empty rectangle means that the cell has no
// control. QVERIFY then leaves this helper only, and the calling test runs on, already marked as
// failed.
void pressCell(RecordsTable *table, int row, int column)
{
    const QRect r = table->controlRect(table->model()->index(row, column));
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
}

// Returns the first visible button with exactly this text, or null when there is none. Hidden
// buttons are passed over because findChildren lists them as well.
QPushButton *buttonIn(QWidget *in, const QString &text)
{
    for (auto *b : in->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class InsuranceScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void textsAndMoves()
    {
        // Only a count of 1 takes the singular, so 0 reads "0 providers". The site's name replaces
        // "across all sites" once a site is chosen.
        QCOMPARE(insurance::providerCount(1, QStringLiteral("all"), QString()), QStringLiteral("1 provider across all sites"));
        QCOMPARE(insurance::providerCount(0, QStringLiteral("site-b"), QStringLiteral("Town Clinic")), QStringLiteral("0 providers at Town Clinic"));
        // An account without a status counts as active, so its next step is SUSPENDED. Every other
        // status tried here, CLOSED and OVERDUE included, moves to ACTIVE.
        const QList<QPair<const char *, const char *>> moves = {
            {"{}", "SUSPENDED"}, {R"({"status":"ACTIVE"})", "SUSPENDED"}, {R"({"status":"SUSPENDED"})", "ACTIVE"},
            {R"({"status":"CLOSED"})", "ACTIVE"}, {R"({"status":"OVERDUE"})", "ACTIVE"}};
        for (const auto &[record, next] : moves)
            QCOMPARE(insurance::nextAccountStatus(parse(record).as_object()), QString::fromLatin1(next));
        const Records accounts = {parse(R"({"name":"Riverside","ownerName":"HR"})").as_object(), parse(R"({"name":"Kato"})").as_object()};
        // The search ignores case and looks at the owner as well: "hr" matches "HR" on Riverside,
        // while Kato has no owner name and is left out.
        QCOMPARE(insurance::searchedAccounts(accounts, QStringLiteral("hr")).size(), size_t(1));
        QCOMPARE(insurance::searchedAccounts(accounts, QStringLiteral("zzz")).size(), size_t(0));
    }

    void insurersBySiteSwitchedAndDeletedAfterOk()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse("[]"));
        // The first insurer has no isActive flag and no site; the second is switched off and
        // belongs to a site that the site list does not contain.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/insurers"), 200,
                      parse(R"([{"id":"i1","name":"Unity Mutual","siteId":null,"contactEmail":"c@u.example"},
                                {"id":"i2","name":"Far Cover","siteId":"site-x","isActive":false}])"));
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/insurers/i1"), 200, parse("{}"));
        backend.reply(QStringLiteral("DELETE"), QStringLiteral("/api/insurers/i2"), 200, parse("{}"));
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/insurers"), 201, parse("{}"));
        auto api = backend.makeApi();
        InsuranceScreen screen(api.get());
        screen.resize(1280, 800);
        screen.show();
        QTRY_VERIFY(waitShown<RecordsTable>(&screen, QStringLiteral("insurersTable")));
        QCOMPARE(screen.organizationId(), QStringLiteral("org-1"));
        // While the filter stands at all sites the request has no query, so insurers without a
        // site are not cut off by a filter.
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/insurers")).last().rawQuery, QString());
        auto *table = shown<RecordsTable>(&screen, QStringLiteral("insurersTable"));
        // A missing flag reads as active. The switch pressed below has to start from the same
        // reading, or it would send true.
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("Active"));
        // The site is unknown, so the cell falls back to its id instead of staying blank.
        QCOMPARE(table->model()->index(1, 1).data().toString(), QStringLiteral("site-x"));
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("providerCount"))->text(), QStringLiteral("2 providers across all sites"));
        shoot(&screen, "insurance-insurers");

        // Column 4 holds the status switch. The first insurer counts as active, so one press must
        // send isActive false and no other key.
        pressCell(table, 0, 4);
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/insurers/i1")).size(), 1);
        QCOMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/insurers/i1")).first().jsonText(), QStringLiteral(R"({"isActive":false})"));

        // Delete: "Cancel" sends nothing, "OK" deletes.
        table = waitShown<RecordsTable>(&screen, QStringLiteral("insurersTable"));
        // Column 6 holds the delete control. The table was looked up again first, since the list
        // may have been redrawn after the status change.
        pressCell(table, 1, 6);
        // The dialog is picked up straight after the click, so the question has to open without
        // holding up the click until it is answered.
        QDialog *ask = openDialog();
        QVERIFY(ask);
        QCOMPARE(shownIn<QLabel>(ask, QStringLiteral("question"))->text(), QStringLiteral("Delete insurer \"Far Cover\"?"));
        clickAsUser(buttonIn(ask, QStringLiteral("Cancel")));
        // Gives a wrongly sent DELETE time to show; checking at once would prove little, as
        // requests may follow the click with a delay.
        QTest::qWait(200);
        QVERIFY(backend.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/insurers/i2")).isEmpty());
        // The same row is pressed a second time, which also shows that "Cancel" left the list in
        // place and the delete control usable.
        table = waitShown<RecordsTable>(&screen, QStringLiteral("insurersTable"));
        pressCell(table, 1, 6);
        ask = openDialog();
        QVERIFY(ask);
        clickAsUser(buttonIn(ask, QStringLiteral("OK")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/insurers/i2")).size(), 1);

        // A new insurer for every site, with no contacts.
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("addInsurer")));
        QDialog *d = waitForDialog(QStringLiteral("Add Insurance Provider"));
        QVERIFY(d);
        // The spaces around the name are kept in the body below, so the form does not trim it.
        typeAsUser(shownIn<TextField>(d, QStringLiteral("insurerName")), QStringLiteral(" Harbour "));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/insurers")).size(), 1);
        // Contacts left empty go out as null and not as empty text, and null for siteId stands for
        // every site. The organization is the one taken from the site list.
        QCOMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/insurers")).first().jsonText(),
                 QStringLiteral(R"({"organizationId":"org-1","siteId":null,"name":" Harbour ","contactEmail":null,"contactPhone":null,"isActive":true})"));

        // A site chosen: the load asks for it.
        screen.setInsurerFilter(QStringLiteral("site-b"));
        // The wait looks at the latest request, because the changes made above may have led to
        // reads of their own without a site.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/insurers")).last().rawQuery, QStringLiteral("siteId=site-b"));
    }

    void accountsSwitchedAndEdited()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/insurers"), 200, parse("[]"));
        // The two replies differ only in the second account, CLOSED at first and ACTIVE
        // afterwards, so the new status in the table can come only from a second read. The first
        // account has no status and a negative balance.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200,
                      parse(R"([{"id":"g1","name":"Riverside Staff","type":"OTHER","ownerName":"HR","ownerPhone":"0772","ownerEmail":"hr@x.example",
                                 "balance":-2500,"creditLimit":1000,"notes":"n","siteId":"site-a"},
                                {"id":"g2","name":"Kato","ownerName":"K","status":"CLOSED","balance":0}])"))
            .then(200, parse(R"([{"id":"g1","name":"Riverside Staff","type":"OTHER","ownerName":"HR","ownerPhone":"0772","ownerEmail":"hr@x.example",
                                  "balance":-2500,"creditLimit":1000,"notes":"n","siteId":"site-a"},
                                 {"id":"g2","name":"Kato","ownerName":"K","status":"ACTIVE","balance":0}])"));
        // One pattern answers the PATCH of either account; the checks below still name the full
        // path, so a change sent to the wrong account is noticed.
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/*"), 200, parse("{}"));
        auto api = backend.makeApi();
        InsuranceScreen screen(api.get());
        screen.resize(1280, 800);
        screen.show();
        QTRY_COMPARE(screen.accounts().size(), size_t(2));
        screen.selectTab(1);
        QTRY_VERIFY(waitShown<RecordsTable>(&screen, QStringLiteral("accountsTable")));
        auto *table = shown<RecordsTable>(&screen, QStringLiteral("accountsTable"));
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("-2,500"));
        // No status was sent for this account, and the cell shows ACTIVE, in line with
        // nextAccountStatus treating a missing status as active.
        QCOMPARE(table->model()->index(0, 6).data().toString(), QStringLiteral("ACTIVE"));
        // The record holds only "site-a"; the name is looked up in the site list.
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("Main Hospital"));
        shoot(&screen, "insurance-accounts");
        // The second account is CLOSED, so the switch moves it to ACTIVE instead of suspending it,
        // and the body carries the status alone.
        pressCell(table, 1, 6);
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/g2")).size(), 1);
        QCOMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/g2")).first().jsonText(), QStringLiteral(R"({"status":"ACTIVE"})"));
        QTRY_COMPARE(toastOf(&screen), QStringLiteral("Account active"));
        // The list read again shows the account active; only then does the user search it.
        QTRY_COMPARE(waitShown<RecordsTable>(&screen, QStringLiteral("accountsTable"))->model()->index(1, 6).data().toString(),
                     QStringLiteral("ACTIVE"));

        // A search that hides every account keeps the table's header.
        typeAsUser(waitShown<TextField>(&screen, QStringLiteral("accountSearch")), QStringLiteral("zzz"));
        // The wait needs a visible table as well as zero rows, so a tab that swapped the table for
        // an empty notice would fail here.
        QTRY_COMPARE(waitShown<RecordsTable>(&screen, QStringLiteral("accountsTable"))->model()->rowCount(), 0);
        replaceAsUser(shown<TextField>(&screen, QStringLiteral("accountSearch")), QString());
        // Clearing the search brings both accounts back, which the edit below needs, as it presses
        // row 0.
        QTRY_COMPARE(waitShown<RecordsTable>(&screen, QStringLiteral("accountsTable"))->model()->rowCount(), 2);

        table = shown<RecordsTable>(&screen, QStringLiteral("accountsTable"));
        pressCell(table, 0, 7);
        QDialog *d = waitForDialog(QStringLiteral("Edit Account — Riverside Staff"));
        QVERIFY(d);
        // The type OTHER is not among the choices, so nothing is selected. The saved body must
        // still carry "OTHER", which shows that opening and saving does not change a type the form
        // cannot show.
        QCOMPARE(shownIn<QComboBox>(d, QStringLiteral("gaType"))->currentIndex(), -1);
        // The four optional fields are emptied together to set them apart: phone, email and notes
        // go out as null, but the limit goes out as "0".
        for (const char *name : {"gaPhone", "gaEmail", "gaLimit", "gaNotes"})
            replaceAsUser(shownIn<TextField>(d, QString::fromLatin1(name)), QString());
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/g1")).size(), 1);
        // The status is sent as ACTIVE although the record had none. The site and the balance are
        // not part of the body, so an edit leaves them out.
        QCOMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/g1")).first().jsonText(),
                 QStringLiteral(R"({"name":"Riverside Staff","type":"OTHER","ownerName":"HR","ownerPhone":null,"ownerEmail":null,)"
                                R"("creditLimit":"0","notes":null,"status":"ACTIVE"})"));
    }

    // An account list that lands while the user types a search redraws the tab around the field:
    // the keys that follow still go to the search, not to the site drop-down drawn beside it.
    void aLateAccountListKeepsTheSearchBeingTyped()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/insurers"), QStringLiteral("insurance-insurers"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), QStringLiteral("insurance-group-accounts"));
        // Reads the same recording that the backend serves, so the expected numbers follow the
        // data if it is recorded again.
        const Records accounts = recorded::list("insurance-group-accounts");
        int nakatos = 0;
        // Repeats the screen's search by hand over name and owner, ignoring case, to learn how
        // many rows "nakato" should leave.
        for (const json::object &a : accounts)
            nakatos += (J(a)["name"].str() + J(a)["ownerName"].str()).contains(QStringLiteral("nakato"), Qt::CaseInsensitive) ? 1 : 0;
        // Some accounts must match and some must not. With none or all matching, the row count at
        // the end could not tell a working search from a broken one.
        QVERIFY(nakatos > 0 && nakatos < int(accounts.size()));
        auto api = backend.makeApi();
        InsuranceScreen screen(api.get());
        screen.resize(1280, 800);
        screen.show();
        QTRY_COMPARE(screen.accounts().size(), accounts.size());
        screen.selectTab(1);
        auto *search = waitShown<TextField>(&screen, QStringLiteral("accountSearch"));
        typeAsUser(search, QStringLiteral("n"));
        // The list is loaded to its end with only "n" typed, so the tab is redrawn in the middle
        // of the word.
        QVERIFY(settle(screen._loadGa()).finished);
        // Typed into whatever has the focus, so the letters reach the search only if the redraw
        // left the focus there.
        user_input_detail::typeIntoFocus(QStringLiteral("akato"));
        QCOMPARE(search->text(), QStringLiteral("nakato"));
        // A focused drop-down picks entries by typed letters, so stray keys could have changed the
        // site.
        QCOMPARE(shown<QComboBox>(&screen, QStringLiteral("accountSiteFilter"))->currentIndex(), 0); // still all sites
        QTRY_COMPARE(waitShown<RecordsTable>(&screen, QStringLiteral("accountsTable"))->model()->rowCount(), nakatos);
        // No read of the accounts may carry a site, which would betray a filter changed for a
        // moment and then set back.
        for (const auto &read : backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/group-accounts")))
            QVERIFY(!read.queryValue(QStringLiteral("site_id")));
    }
};

QTEST_MAIN(InsuranceScreenTest)
#include "tst_insurance_screen.moc"
