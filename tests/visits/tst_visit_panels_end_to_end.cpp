// The visit's billing panel and alert banner against the real stand-in with the demo seed: a
// cashier charges an invoice's balance of 100,000 to the patient's two family accounts and sees
// the card paid; a nurse acknowledges a critical potassium alert and sees its card turn grey.
// Real widgets, driven as a user would. With VELTORA_SCREENSHOT_DIR set, pictures of the Billing
// tab, its dialogs and the banner are saved there.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/web_ui.h"
#include "screens/patients/visit_links.h"
#include "screens/visits/visit_critical_alerts.h"
#include "screens/visits/visit_workspace.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/widget_lookup.h"
#include "support/user_input.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

QString shownValue(QWidget *card, const QString &label)
{
    auto *value = card->findChild<QLabel *>(QStringLiteral("kv:") + label);
    return value ? value->text() : QString();
}

// The visit as the patient profile opens it: a page over the whole window.
VisitWorkspace *openVisit(DemoSession &session, const QString &visitId, const QString &role)
{
    openVisitPage(session.home(), session.state()->api(), visitId, role);
    VisitWorkspace *ws = nullptr;
    (void)QTest::qWaitFor([&] {
        ws = session.window()->findChild<VisitWorkspace *>();
        return ws && !ws->visit().empty();
    }, 20000);
    return ws;
}

} // namespace

class VisitPanelsEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // As the program starts.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The cashier pays the balance of 100,000 from two family accounts: 60000 typed, "Fill
    // remaining" gives 40000; after the reload the card shows it paid.
    void cashierChargesTwoAccounts()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("cashier@demo.veltora.test")), qPrintable(session.failure()));
        VisitWorkspace *ws = openVisit(session, QStringLiteral("bill-ward-v1"), QStringLiteral("CASHIER"));
        QVERIFY(ws);
        auto *tabs = ws->findChild<WebTabs *>(QStringLiteral("visitTabs"));
        QTest::mouseClick(tabs->tabs().at(int(ws->tabLabels().indexOf(QStringLiteral("Billing")))), Qt::LeftButton);
        QWidget *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = ws->findChild<QWidget *>(QStringLiteral("invoice:bill-ward-inv")))
                                     && card->findChild<QPushButton *>(QStringLiteral("payFromAccount")), 20000);
        QCOMPARE(shownValue(card, QStringLiteral("Balance")), QStringLiteral("UGX 100,000"));
        // No ward stay for a cashier.
        QVERIFY(!card->findChild<QPushButton *>(QStringLiteral("wardStay")));
        shoot(ws, "visit-billing-tab");

        if (!qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR")) {
            // The ward stay dialog as a clinician sees it: the admission's ward and two days.
            spawn(ws, ws->_wardStay(jm(J(ws->visit())["invoices"].at(0).value())));
            QDialog *stay = waitForDialog(QStringLiteral("Add Ward Stay Charge"), 20000);
            QVERIFY(stay);
            QTRY_COMPARE(stay->findChild<QLabel *>(QStringLiteral("stayTotal"))->text(), QStringLiteral("Total: UGX 90,000"));
            shoot(stay, "visit-billing-ward-stay");
            stay->reject();
            QTRY_VERIFY(card = ws->findChild<QWidget *>(QStringLiteral("invoice:bill-ward-inv")));
            QTRY_VERIFY(card->findChild<QPushButton *>(QStringLiteral("removeLine"))->isEnabled());
            // A line's void asks for a reason first, then a supervisor.
            QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("removeLine")), Qt::LeftButton);
            QDialog *step = waitForDialog(QStringLiteral("Void Line Item"), 20000);
            QVERIFY(step);
            typeAsUser(step->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("Consultation charged twice"));
            shoot(step, "visit-billing-void-line");
            step->reject();
            QTRY_VERIFY(card = ws->findChild<QWidget *>(QStringLiteral("invoice:bill-ward-inv")));
            QTRY_VERIFY(card->findChild<QPushButton *>(QStringLiteral("payFromAccount"))->isEnabled());
        }

        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("payFromAccount")), Qt::LeftButton);
        QDialog *charge = waitForDialog(QStringLiteral("Pay from Group Account"), 20000);
        QVERIFY(charge);
        auto *first = charge->findChild<TextField *>(QStringLiteral("amount:bill-ga-family1"));
        auto *second = charge->findChild<TextField *>(QStringLiteral("amount:bill-ga-family2"));
        QVERIFY(first && second);
        typeAsUser(first->lineEdit(), QStringLiteral("60000"));
        QTest::mouseClick(charge->findChild<QPushButton *>(QStringLiteral("fill:bill-ga-family2")), Qt::LeftButton);
        QCOMPARE(second->text(), QStringLiteral("40000"));
        QTRY_COMPARE(charge->findChild<QLabel *>(QStringLiteral("allocated"))->text(), QStringLiteral("Total allocated: UGX 100,000"));
        shoot(charge, "visit-billing-group-charge");
        QTest::mouseClick(charge->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT((card = ws->findChild<QWidget *>(QStringLiteral("invoice:bill-ward-inv")))
                                     && shownValue(card, QStringLiteral("Balance")) == QStringLiteral("UGX 0"), 20000);
        QCOMPARE(shownValue(card, QStringLiteral("Paid")), QStringLiteral("UGX 100,000"));
        QCOMPARE(shownValue(card, QStringLiteral("Status")), QStringLiteral("PAID"));
        // Paid: nothing more to charge, no line to remove.
        QVERIFY(!card->findChild<QPushButton *>(QStringLiteral("payFromAccount")));
        QVERIFY(!card->findChild<QPushButton *>(QStringLiteral("removeLine")));
        shoot(ws, "visit-billing-paid");
        QVERIFY(session.stop());
    }

    // The nurse sees the red potassium alert under the header, types what was done and
    // acknowledges it; the card turns grey, the other alert stays red.
    void nurseAcknowledgesAnAlert()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("nurse@demo.veltora.test")), qPrintable(session.failure()));
        VisitWorkspace *ws = openVisit(session, QStringLiteral("demo-lab-v-3"), QStringLiteral("NURSE"));
        QVERIFY(ws);
        VisitCriticalAlerts *banner = nullptr;
        QFrame *potassium = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((banner = ws->findChild<VisitCriticalAlerts *>())
                                     && (potassium = banner->findChild<QFrame *>(QStringLiteral("alert:demo-alert-k"))), 20000);
        QCOMPARE(potassium->property("tone").toString(), QStringLiteral("alert"));
        QTRY_VERIFY(banner->noteField(QStringLiteral("demo-alert-k"))->isVisible());
        typeAsUser(banner->noteField(QStringLiteral("demo-alert-k"))->lineEdit(), QStringLiteral("Repeat K+ sent, doctor informed"));
        shoot(ws, "visit-critical-alerts");
        QTest::mouseClick(potassium->findChild<QPushButton *>(QStringLiteral("acknowledge")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((potassium = banner->findChild<QFrame *>(QStringLiteral("alert:demo-alert-k")))
                                     && potassium->property("tone").toString() == QStringLiteral("settled"), 20000);
        QVERIFY(potassium->findChild<QLabel *>(QStringLiteral("acknowledgedMark")));
        QCOMPARE(banner->findChild<QFrame *>(QStringLiteral("alert:demo-alert-na"))->property("tone").toString(), QStringLiteral("alert"));
        shoot(ws, "visit-critical-alerts-acknowledged");
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(VisitPanelsEndToEnd)
#include "tst_visit_panels_end_to_end.moc"
