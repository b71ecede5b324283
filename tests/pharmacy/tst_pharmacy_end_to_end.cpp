// The pharmacist's day against the real program and stand-in, on the demo data: today's
// prescription with its stock is billed to the invoice, the paid visit is handed over from the
// dispense queue, and the stock page shows the batch reduced. Real widgets, driven as a user would.
#include "core/agent/startup_log.h"
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/pharmacy/pharmacy_screen.h"
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "screens/pharmacy/stock_screen.h"
#include "screens/signin/login_screen.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/widget_lookup.h"
#include "support/memory_secure_storage.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr int kPharmacyItem = 215;
constexpr int kStockItem = 216;

QString toastText(QWidget *window)
{
    const auto toasts = window->findChildren<QLabel *>(QStringLiteral("toast"));
    return toasts.isEmpty() ? QString() : toasts.last()->text();
}

} // namespace

class PharmacyEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prescriptionToHandOver()
    {
        // The demo organisation, signed in offline from the copies the seed makes.
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("pharmacist@demo.veltora.test")), qPrintable(session.failure()));
        HomeScreen *home = session.home();
        MainWindow &window = *session.window();

        // The prescription queue: today's amoxicillin with its stock.
        // The item opens once the role's permissions are in.
        QTRY_VERIFY_WITH_TIMEOUT((home->open(kPharmacyItem), qobject_cast<PharmacyScreen *>(home->currentPage())), 20000);
        auto *pharmacy = qobject_cast<PharmacyScreen *>(home->currentPage());
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(1500);
            window.grab().save(dir + QStringLiteral("/pharmacy-prescription-queue.png"));
        }
        // The pending list is one painted table: a row per item under its visit's heading.
        auto pendingTable = [pharmacy]() -> RecordsTable * {
            for (RecordsTable *t : pharmacy->findChildren<RecordsTable *>(QStringLiteral("pending")))
                if (t->isVisibleTo(pharmacy))
                    return t;
            return nullptr;
        };
        auto amoxicillin = [&pendingTable]() -> QModelIndex {
            RecordsTable *t = pendingTable();
            if (!t)
                return {};
            const Records &records = t->recordsModel()->records();
            for (size_t i = 0; i < records.size(); ++i)
                if (J(records[i])["id"].str() == QLatin1String("demo-rx-pending-1"))
                    return t->model()->index(int(i), 0);
            return {};
        };
        auto cell = [&pendingTable, &amoxicillin](int column) {
            return pendingTable()->model()->index(amoxicillin().row(), column).data().toString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(amoxicillin().isValid(), 10000);
        QTRY_COMPARE(cell(1), QStringLiteral("12 in stock"));
        const QModelIndex dispense = pendingTable()->model()->index(amoxicillin().row(), 4);
        QCOMPARE(dispense.data().toString(), QStringLiteral("Dispense"));
        pendingTable()->scrollTo(dispense);
        QTest::mouseClick(pendingTable()->viewport(), Qt::LeftButton, {}, pendingTable()->controlRect(dispense).center());
        QTRY_COMPARE_WITH_TIMEOUT(toastText(&window), QStringLiteral("Prescription dispensed. Medication added to the patient's invoice."), 10000);
        // Billed: the row now offers "Un-bill" only.
        QTRY_VERIFY_WITH_TIMEOUT(amoxicillin().isValid() && cell(5) == QLatin1String("Un-bill") && cell(4).isEmpty(), 10000);

        // The dispense queue: the unpaid visit waits for the cashier; the paid one is handed over.
        // The queue was read when the page opened: refresh it to see the new bill.
        pharmacy->selectTab(1);
        QWidget *queueView = pharmacy->findChild<QWidget *>(QStringLiteral("dispenseQueue"));
        QTest::mouseClick(queueView->findChild<QPushButton *>(QStringLiteral("refresh")), Qt::LeftButton);
        QFrame *unpaid = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((unpaid = pharmacy->findChild<QFrame *>(QStringLiteral("entry:demo-visit-rx"))), 10000);
        QVERIFY(!unpaid->findChild<QPushButton *>(QStringLiteral("dispenseAll")));
        QFrame *paid = pharmacy->findChild<QFrame *>(QStringLiteral("entry:demo-visit-paid"));
        QVERIFY(paid);
        bool paidBadge = false;
        for (QLabel *l : paid->findChildren<QLabel *>())
            paidBadge |= l->text() == QLatin1String("PAID");
        QVERIFY(paidBadge);
        QTest::mouseClick(paid->findChild<QPushButton *>(QStringLiteral("dispenseAll")), Qt::LeftButton);
        QDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownDialog(&window)), 10000);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(toastText(&window), QStringLiteral("Drugs dispensed. Stock has been reduced."), 10000);
        // Handed over: the visit leaves the queue; the unpaid one still waits.
        const auto listed = [pharmacy](const QString &name) {
            for (QFrame *f : pharmacy->findChildren<QFrame *>(name))
                if (f->isVisible())
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!pharmacy->isLoading() && !listed(QStringLiteral("entry:demo-visit-paid"))
                                     && listed(QStringLiteral("entry:demo-visit-rx")),
                                 10000);

        // The stock tab: 240 paracetamol less the 20 handed over.
        pharmacy->selectTab(6);
        PharmacyStock *stockTab = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((stockTab = qobject_cast<PharmacyStock *>(pharmacy->tabContent())) && !stockTab->items().empty(), 10000);
        QCOMPARE(stockTab->onHand(QStringLiteral("demo-item-para")), 220);

        // The stock page says the same.
        QTRY_VERIFY_WITH_TIMEOUT((home->open(kStockItem), qobject_cast<StockScreen *>(home->currentPage())), 10000);
        auto *stock = qobject_cast<StockScreen *>(home->currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(!stock->items().empty(), 10000);
        QString paracetamol;
        for (const json::object &item : stock->items())
            if (J(item)["id"].str() == QLatin1String("demo-item-para"))
                paracetamol = stock->subtitle(item, QDateTime::currentDateTime());
        QVERIFY2(paracetamol.startsWith(QLatin1String("On hand: 220 tablet")), qPrintable(paracetamol));

        QVERIFY(session.stop());
    }
};

QTEST_MAIN(PharmacyEndToEnd)
#include "tst_pharmacy_end_to_end.moc"
