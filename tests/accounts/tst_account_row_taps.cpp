// A tap on a row of each accounts tab opens the record shown on that row, also when a search has
// narrowed the list so the row's place is not the record's place in the reply; the way back shows
// the list again.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/accounts/accounts_panel.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// An item view takes its mouse events on the viewport, and visualRect gives the cell in viewport
// coordinates, so the click lands in the middle of the row's first cell.
void tapRow(RecordsTable *table, int row)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
}

} // namespace

// One test body serves all three tabs; the data rows name the widgets to look up and the record to
// expect.
class AccountRowTapsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void tapOpensTheRowShown_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("read"); // shown once the detail's own reads have been answered
        QTest::newRow("group") << 0 << "groupAccountsTable" << "accountSearch" << "groupDetail" << "Riverside Traders" << "groupDetail";
        QTest::newRow("antenatal") << 1 << "ancTable" << "ancSearch" << "ancDetail" << "Joan Auma" << "ancDetail";
        // The wallet's transactions are a read of their own, so this row waits for the empty-list
        // widget. The other two rows repeat the detail's name, which makes their second wait
        // trivial.
        QTest::newRow("wallet") << 2 << "walletsTable" << "walletSearch" << "walletDetail" << "Esther Opio" << "noTransactions";
    }
    void tapOpensTheRowShown()
    {
        QFETCH(int, tab);
        QFETCH(QString, table);
        QFETCH(QString, search);
        QFETCH(QString, detail);
        QFETCH(QString, name);
        QFETCH(QString, read);
        FakeBackend backend;
        // In all three lists the wanted record is the second. Once the search leaves it alone at
        // row 0, opening by row number would bring up the first record, and the name check would
        // fail.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse(R"([
          {"id":"g1","name":"Okello Family","ownerName":"Moses Okello","balance":0,"status":"ACTIVE"},
          {"id":"g2","name":"Riverside Traders","ownerName":"HR Office","balance":0,"status":"ACTIVE"}])"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/g2"), 200,
                      parse(R"({"id":"g2","name":"Riverside Traders","ownerName":"HR Office","balance":0,"creditLimit":0,"status":"ACTIVE"})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts"), 200, parse(R"([
          {"id":"a1","status":"ACTIVE","patient":{"id":"m1","firstName":"Grace","lastName":"Nakato"},"balance":0},
          {"id":"a2","status":"ACTIVE","patient":{"id":"m2","firstName":"Joan","lastName":"Auma"},"balance":0}])"));
        // The antenatal detail is read by the patient's id m2, not by the account's id a2.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts/patient/m2"), 200, parse(R"({"id":"a2","balance":0})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 200, parse(R"([
          {"patientId":"p1","balance":0,"patient":{"firstName":"Paul","lastName":"Kato"}},
          {"patientId":"p2","balance":0,"patient":{"firstName":"Esther","lastName":"Opio"}}])"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/patients/p2/wallet/transactions"), 200, parse("[]"));
        std::unique_ptr<DesktopApi> api = backend.makeApi();
        // DOCTOR cannot manage accounts, so this also shows that opening a record needs no
        // managing role.
        AccountsPanel panel(api.get(), QStringLiteral("DOCTOR"), std::nullopt);
        panel.resize(1280, 900);
        panel.show();
        panel.selectTab(tab);

        auto *list = waitShown<RecordsTable>(&panel, table);
        QVERIFY(list);
        // Both records must be listed before the search, or the later count of 1 could come from
        // something other than the filter.
        QTRY_COMPARE(list->model()->rowCount(), 2);
        // The first four letters, such as "Rive" for Riverside Traders, match the second record
        // only.
        replaceAsUser(shown<TextField>(&panel, search), name.left(4));
        // The same pointer is used after the search, so this relies on filtering to keep the table
        // widget and change only its rows.
        QTRY_COMPARE(list->model()->rowCount(), 1);
        tapRow(list, 0);
        QVERIFY(waitShown<QWidget>(&panel, detail));
        QVERIFY(waitShown<QWidget>(&panel, read));
        QTRY_VERIFY(shown<QLabel>(&panel, QStringLiteral("detailName")));
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("detailName"))->text(), name);
        // The detail replaces the list, so the table is no longer shown.
        QVERIFY(!shown<RecordsTable>(&panel, table));

        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("backToList")));
        QVERIFY(waitShown<RecordsTable>(&panel, table));
        // The detail may still be there for a moment when the list reappears, hence the retry.
        QTRY_VERIFY(!shown<QWidget>(&panel, detail));
    }
};

QTEST_MAIN(AccountRowTapsTest)
#include "tst_account_row_taps.moc"
