// Staff working from the keyboard against the real stand-in: nothing below clicks. Keys go to
// whatever has the focus, so a screen that drops the focus, a Tab order that skips a field or an
// Enter that presses nothing stops the journey where it happens.
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/leave_guard.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/patients/patients_screen.h"
#include "screens/signin/login_screen.h"
#include "screens/visits/visit_workspace.h"
#include "screens/visits/visits_screen.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Types into whatever has the focus, key by key.
void typeKeys(const QString &text)
{
    for (QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY2(target, "no widget has the focus while typing");
        user_input_detail::sendCharacter(target, c);
        user_input_detail::settleBetweenKeys();
    }
}

// The object name of the focused control (a kit field's holder for its inner editor).
QString focused()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("nothing");
    if (w->objectName().isEmpty() && w->parentWidget() && !w->parentWidget()->objectName().isEmpty())
        return w->parentWidget()->objectName();
    return w->objectName();
}

// Presses Tab until the control named `name` has the focus; false after `most` presses.
bool tabTo(const QString &name, int most = 80)
{
    for (int i = 0; i < most && focused() != name; ++i)
        pressKeyAsUser(Qt::Key_Tab);
    return focused() == name;
}

QDialog *awaitDialog(QWidget *under)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QDialog *d : under->findChildren<QDialog *>())
            if (d->isVisible())
                found = d;
        return found != nullptr;
    }, 10000);
    return found;
}

} // namespace

class KeyboardJourneys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Signs in (a new password on the first sign-in), registers a patient and opens a visit for
    // her, with keys only.
    void receptionistRegistersAndOpensAVisit()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        auto *login = qobject_cast<LoginScreen *>(session.window()->decidedPage());
        QVERIFY(login);
        session.window()->activateWindow(); // as a window manager does with a new window
        QVERIFY(QTest::qWaitForWindowActive(session.window()));
        QTRY_COMPARE(focused(), QStringLiteral("email"));
        typeKeys(QStringLiteral("reception@demo.veltora.test"));
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("password"));
        typeKeys(DemoSession::password);
        pressKeyAsUser(Qt::Key_Return);
        // The first sign-in asks for a password of the user's own.
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QStringLiteral("newPassword"), 30000);
        typeKeys(DemoSession::newPassword);
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("confirmPassword"));
        typeKeys(DemoSession::newPassword);
        pressKeyAsUser(Qt::Key_Return);
        // A clinic to choose, when the account works at several: Enter continues.
        QTRY_VERIFY_WITH_TIMEOUT(session.home() || focused() == QLatin1String("continue"), 30000);
        if (!session.home())
            pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(session.home(), 30000);

        auto *patients = session.open<PatientsScreen>(QStringLiteral("patients"));
        QVERIFY(patients);
        QTRY_VERIFY_WITH_TIMEOUT(!patients->patients().empty(), 20000);
        pressKeyAsUser(Qt::Key_F, Qt::ControlModifier); // the page's search
        QCOMPARE(focused(), QStringLiteral("patientSearch"));
        pressKeyAsUser(Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("registerPatient"));
        pressKeyAsUser(Qt::Key_Return);
        QDialog *dialog = awaitDialog(patients);
        QVERIFY(dialog);
        QTRY_COMPARE(focused(), QStringLiteral("field:firstName"));
        typeKeys(QStringLiteral("Keyboard"));
        pressKeyAsUser(Qt::Key_Tab);
        typeKeys(QStringLiteral("Nakimuli"));
        pressKeyAsUser(Qt::Key_Tab);
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("field:sex"));
        pressKeyAsUser(Qt::Key_F);
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("field:sex"))->currentData().toString(), QStringLiteral("F"));
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("field:dob"));
        typeKeys(QStringLiteral("15/03/1990"));
        shoot(dialog, "keyboard-register-dialog");
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(patients->selected()
                                     && jtext(jf(*patients->selected(), "lastName")) == QLatin1String("Nakimuli"), 20000);
        QCOMPARE(jtext(jf(*patients->selected(), "dob")).left(10), QStringLiteral("1990-03-15"));

        // The focus came back to the button that opened the dialog; on to "New visit".
        QTRY_COMPARE(focused(), QStringLiteral("registerPatient"));
        QVERIFY2(tabTo(QStringLiteral("newVisit")), qPrintable(focused()));
        pressKeyAsUser(Qt::Key_Return);
        dialog = awaitDialog(patients);
        QVERIFY(dialog);
        QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(patients), QStringLiteral("Visit created"), 20000);
        QVERIFY(session.stop());
    }

    // Opens a visit waiting in triage from the queue with the arrows and Enter, moves to the
    // Triage tab with Ctrl+Tab, types the vitals with Tab between them and saves with Enter.
    void nurseTypesVitalsAndSavesWithEnter()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("nurse@demo.veltora.test")), qPrintable(session.failure()));
        auto *queue = session.open<VisitsScreen>(QStringLiteral("visits"));
        QVERIFY(queue);
        QTRY_VERIFY_WITH_TIMEOUT(!queue->visits().empty(), 20000);
        CardList *list = queue->openList();
        const Records &cards = list->recordsModel()->records();
        int target = -1;
        for (std::size_t i = 0; i < cards.size() && target < 0; ++i)
            if (J(cards[i])["status"].str() == QLatin1String("IN_TRIAGE"))
                target = int(i);
        QVERIFY(target >= 0);
        list->setFocus(Qt::TabFocusReason); // where a Tab would bring the nurse
        pressKeyAsUser(Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            pressKeyAsUser(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), target);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(queue->workspace() && !queue->workspace()->visit().empty(), 20000);
        VisitWorkspace *ws = queue->workspace();
        QTRY_VERIFY(ws->findChild<WebTabs *>(QStringLiteral("visitTabs")));
        while (ws->selectedTab() != 1) {
            pressKeyAsUser(Qt::Key_Tab, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(ws->vitalField(QStringLiteral("temperature"))->isVisible());
        // The tab keeps the focus, and Tab goes on into the form.
        QVERIFY2(tabTo(QStringLiteral("vital:temperature")), qPrintable(focused()));
        typeKeys(QStringLiteral("37.2"));
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("vital:bloodPressure"));
        typeKeys(QStringLiteral("120/80"));
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("vital:pulse"));
        typeKeys(QStringLiteral("76"));
        shoot(session.window(), "keyboard-triage");

        // Closing the window (Ctrl+Q, as Alt+F4) with the triage unsaved asks; Esc stays.
        pressKeyAsUser(Qt::Key_Q, Qt::ControlModifier);
        QDialog *ask = awaitDialog(session.home());
        QVERIFY(ask);
        QVERIFY(ask->findChild<QLabel *>(QStringLiteral("leaveNote"))->text().contains(QStringLiteral("Triage")));
        QVERIFY(session.window()->isVisible());
        pressKeyAsUser(Qt::Key_Escape);
        QTRY_COMPARE(focused(), QStringLiteral("vital:pulse")); // back where the nurse was typing
        QVERIFY(session.window()->isVisible());
        QCOMPARE(ws->vitalField(QStringLiteral("pulse"))->text(), QStringLiteral("76"));

        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Triage saved"), 20000);
        // Saved: closing asks nothing.
        QTRY_VERIFY(LeaveGuard::unsavedUnder(session.home()).isEmpty() && LeaveGuard::writesInFlight() == 0);
        session.window()->close();
        QVERIFY(!session.window()->isVisible());
        QVERIFY(session.stop());
    }

    // Opens an issued invoice from the desk's list with the arrows and Enter, and takes a part
    // payment typed into the amount the payment dialog opens in.
    void cashierTakesAPaymentTypedIntoTheAmount()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital")),
                 qPrintable(session.failure()));
        auto *desk = session.open<BillingScreen>(QStringLiteral("billing"));
        QVERIFY(desk);
        CardList *list = desk->invoiceList();
        int target = -1;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const Records &cards = list->recordsModel()->records();
            for (std::size_t i = 0; i < cards.size() && target < 0; ++i)
                if (J(cards[i])["status"].str() == QLatin1String("ISSUED"))
                    target = int(i);
            return target >= 0;
        }(), 20000);
        const QString invoiceId = J(list->recordsModel()->records()[std::size_t(target)])["id"].str();
        list->setFocus(Qt::TabFocusReason); // where a Tab would bring the cashier
        pressKeyAsUser(Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        InvoiceWorkspaceDialog *workspace = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), 20000);
        QCOMPARE(J(*workspace->invoice())["id"].str(), invoiceId);
        QTRY_VERIFY_WITH_TIMEOUT(workspace->findChild<QPushButton *>(QStringLiteral("collectPayment"))
                                     && workspace->findChild<QPushButton *>(QStringLiteral("collectPayment"))->isEnabled(), 20000);
        QTRY_VERIFY(QApplication::focusWidget() && workspace->isAncestorOf(QApplication::focusWidget()));
        QVERIFY2(tabTo(QStringLiteral("collectPayment")), qPrintable(focused()));
        pressKeyAsUser(Qt::Key_Space);
        QDialog *pay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QDialog *d : workspace->findChildren<QDialog *>())
                if (d->isVisible() && d->findChild<TextField *>(QStringLiteral("amount")))
                    pay = d;
            return pay != nullptr;
        }(), 10000);
        QTRY_COMPARE(focused(), QStringLiteral("amount"));
        pressKeyAsUser(Qt::Key_A, Qt::ControlModifier);
        typeKeys(QStringLiteral("5000"));
        QCOMPARE(pay->findChild<TextField *>(QStringLiteral("amount"))->text(), QStringLiteral("5000"));
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Payment collected"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(J(*workspace->invoice())["status"].str(), QStringLiteral("PART_PAID"), 20000);
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(KeyboardJourneys)
#include "tst_keyboard_journeys.moc"
