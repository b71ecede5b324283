// A partner service's money from invoice to collected against the real program and the seeded
// stand-in, each write read back where the next role sees it: the organisation's administrator
// opens the UGX echocardiogram waiting for its invoice on the network page's "Finance" tab and
// creates the invoice; the cashier finds that invoice on "Billing" and takes its payment there;
// the administrator opens the record again, allocates the payment, and the record shows it collected.
// With VELTORA_SCREENSHOT_DIR set to a folder, the record is written there as a picture.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/money.h"
#include "journeys/journey_steps.h"
#include "journeys/network_steps.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_finance_tab.h"
#include "shell/navigation.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using journey::kWait;

namespace {

const QString kRecord = QStringLiteral("demo-nfr-1"); // UGX 250,000, all the patient's, not invoiced yet
const QString kTitle = QStringLiteral("Echocardiogram · Mbale Regional Imaging Centre");

RecordsTable *recordsOf(FinanceTab *tab)
{
    auto *table = tab->findChild<RecordsTable *>(QStringLiteral("financeRecords"));
    return table && table->isVisible() ? table : nullptr;
}

// The record's dialog opened from its row in the records table, as the administrator clicks it.
QDialog *openRecord(FinanceTab *tab)
{
    const journey::RecordMatch echo = [](const json::object &r) { return J(r)["id"].str() == kRecord; };
    // Clicked once the search's answer is drawn, not on a list about to be replaced under the pointer.
    const auto narrowed = [tab] {
        RecordsTable *table = recordsOf(tab);
        if (!table || table->recordsModel()->records().empty())
            return false;
        for (const json::object &r : table->recordsModel()->records())
            if (J(r)["serviceName"].str() != QLatin1String("Echocardiogram"))
                return false;
        return true;
    };
    if (!QTest::qWaitFor([&] { return narrowed() && journey::rowOf(recordsOf(tab), echo) >= 0; }, kWait))
        return nullptr;
    journey::clickCell([tab] { return recordsOf(tab); }, echo, 1);
    return journey::dialog(kTitle);
}

QString labelText(QWidget *in, const QString &name)
{
    auto *label = shown<QLabel>(in, name);
    return label ? label->text() : QString();
}

// The names of the record dialog's "Allocate" buttons, one per payment that can be allocated.
QStringList allocateButtons(QDialog *record)
{
    QStringList out;
    for (QPushButton *b : record->findChildren<QPushButton *>())
        if (b->isVisible() && b->objectName().startsWith(QStringLiteral("allocate-")))
            out << b->objectName();
    return out;
}

} // namespace

class NetworkFinanceJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void invoicedPaidAndCollected()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("org.admin@demo.veltora.test")), qPrintable(session.failure()));
        std::unique_ptr<DesktopApi> cashierApi = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(cashierApi, qPrintable(session.failure()));
        auto *network = session.open<ZezazocareNetworkScreen>(QStringLiteral("network"));
        QVERIFY(network);
        FinanceTab *tab = journey::openNetworkTab<FinanceTab>(network, QStringLiteral("Finance"), kWait);
        QVERIFY2(tab, qPrintable(labelsIn(network).join(QStringLiteral(" | "))));

        // The administrator narrows the records to the echocardiogram and opens it: no invoice yet.
        TextField *search = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((search = shown<TextField>(tab, QStringLiteral("financeSearch"))), kWait);
        journey::typeIn(search->lineEdit(), QStringLiteral("Echocardiogram"));
        QDialog *record = openRecord(tab);
        QVERIFY2(record, qPrintable(labelsIn(tab).join(QStringLiteral(" | "))));
        QCOMPARE(labelText(record, QStringLiteral("amount-Patient amount")), QStringLiteral("UGX 250,000"));
        QCOMPARE(labelText(record, QStringLiteral("amount-Collected")), QStringLiteral("UGX 0"));
        const QStringList allocatableBefore = allocateButtons(record);

        QPushButton *create = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((create = journey::pressable(record, QStringLiteral("createInvoice"))), kWait);
        journey::press(create);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(tab), QStringLiteral("Invoice linked"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(labelText(record, QStringLiteral("invoiceLine")).startsWith(QStringLiteral("Invoice ")), kWait);
        const QString invoiceNumber = labelText(record, QStringLiteral("invoiceLine")).mid(8);
        QVERIFY(!invoiceNumber.isEmpty());
        QVERIFY(!journey::pressable(record, QStringLiteral("createInvoice")));
        record->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWait);

        // The cashier finds that invoice on "Billing", at the record's patient share, and takes it.
        auto desk = journey::window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
        InvoiceWorkspaceDialog *workspace = journey::openOnlyInvoice(desk.get(), invoiceNumber);
        QVERIFY2(workspace, qPrintable(invoiceNumber));
        QCOMPARE(J(*workspace->invoice())["invoiceNumber"].str(), invoiceNumber);
        QCOMPARE(J(*workspace->invoice())["totalAmount"].money(), Money::parse(QStringLiteral("250000")).value());
        QPushButton *collect = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((collect = journey::pressable(workspace, QStringLiteral("collectPayment"))), kWait);
        journey::press(collect);
        QDialog *pay = journey::dialog(QStringLiteral("Collect Payment"));
        QVERIFY(pay);
        journey::retype(pay->findChild<TextField *>(QStringLiteral("amount"))->lineEdit(), QStringLiteral("250000"));
        QTRY_VERIFY_WITH_TIMEOUT(journey::action(pay)->isEnabled(), kWait);
        journey::press(journey::action(pay));
        QTRY_COMPARE_WITH_TIMEOUT(labelText(workspace, QStringLiteral("statusBadge")), QStringLiteral("PAID"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving(), kWait);
        journey::press(journey::pressable(workspace, QStringLiteral("close")));

        // The administrator opens the record again: the cashier's payment waits to be allocated.
        record = openRecord(tab);
        QVERIFY(record);
        QString allocateName;
        const auto newPayment = [&] {
            for (const QString &name : allocateButtons(record))
                if (!allocatableBefore.contains(name))
                    allocateName = name;
            return !allocateName.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(newPayment(), "the cashier's payment is not offered for allocation", kWait);
        QVERIFY(journey::showsPart(record, QStringLiteral("UGX 250,000 · not allocated here")));
        journey::press(journey::pressable(record, allocateName));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(tab), QStringLiteral("Payment allocated"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(record, QStringLiteral("amount-Collected")), QStringLiteral("UGX 250,000"), kWait);
        QCOMPARE(labelText(record, QStringLiteral("amount-Outstanding")), QStringLiteral("UGX 0"));
        QVERIFY(!journey::pressable(record, allocateName));
        QVERIFY(journey::showsPart(record, QStringLiteral("allocated UGX 250,000")));
        journey::picture(record, QStringLiteral("journey-network-finance-record.png"));
        record->reject();

        // The records list shows it paid once the tab has reloaded.
        const journey::RecordMatch paid = [](const json::object &r) {
            return J(r)["id"].str() == kRecord && J(r)["paymentStatus"].str() == QLatin1String("PAID");
        };
        QTRY_VERIFY_WITH_TIMEOUT(journey::rowOf(recordsOf(tab), paid) >= 0, kWait);
        QTest::qWait(500);
        QVERIFY2(session.stop(), qPrintable(session.failure()));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(NetworkFinanceJourney)
#include "tst_network_finance_journey.moc"
