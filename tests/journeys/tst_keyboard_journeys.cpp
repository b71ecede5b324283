// Staff working from the keyboard against the real stand-in: nothing below clicks. Keys go to
// whatever has the focus, so a screen that drops the focus, a Tab order that skips a field or an
// Enter that presses nothing stops the journey where it happens.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/leave_guard.h"
#include "kit/records_table.h"
#include "kit/search_box.h"
#include "kit/web_ui.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/finance/finance_screen.h"
#include "screens/inpatient/inpatient_screen.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/theatre/theatre_screen.h"
#include "screens/patients/patients_screen.h"
#include "screens/signin/login_screen.h"
#include "screens/visits/visit_workspace.h"
#include "screens/visits/visits_screen.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/settle.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTimeEdit>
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

// A GET as `api`; empty when it fails.
json::object getJson(DesktopApi *api, const QString &path, Query query = {})
{
    auto catching = [](DesktopApi *a, QString p, Query q) -> QCoro::Task<json::object> {
        try {
            co_return co_await a->sendJson(QStringLiteral("GET"), ApiPath(p), true, std::nullopt, std::move(q));
        } catch (...) {
            co_return json::object();
        }
    };
    auto got = settle(catching(api, path, std::move(query)), 20000);
    return got.value.value_or(json::object());
}

// The widget named `name` under `in`, shown, once there is one.
template<typename T = QWidget>
T *awaitShown(QWidget *in, const QString &name)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (T *w : in->findChildren<T *>(name))
            if (w->isVisible())
                found = w;
        return found != nullptr;
    }, 20000);
    return found;
}

// The modal dialog in front once it is another than `besides` and holds the keys.
QDialog *dialogWithKeys(QWidget *besides = nullptr)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        found = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (found && (!found->isVisible() || found == besides || !QApplication::focusWidget()
                      || !found->isAncestorOf(QApplication::focusWidget())))
            found = nullptr;
        return found != nullptr;
    }, 20000);
    return found;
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

    // A nurse admits a patient to a free bed: the offers by Down and Enter, the ward and bed by
    // the arrows, Enter to admit. The keys never leave the ward's page.
    void nurseAdmitsFromTheKeyboard()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("nurse@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *api = session.state()->api();
        // A patient of the main site who is not in a bed.
        json::object patient;
        for (const json::object &p : rows(getJson(api, QStringLiteral("/api/patients"), Query().add(QStringLiteral("limit"), 50)),
                                          {QStringLiteral("patients"), QStringLiteral("data"), QStringLiteral("items")})) {
            const json::object held = getJson(api, QStringLiteral("/api/patients/") + J(p)["id"].str() + QStringLiteral("/active-admission"));
            if (!J(held)["id"].has() && !J(p)["firstName"].str().isEmpty()) {
                patient = p;
                break;
            }
        }
        QVERIFY2(!patient.empty(), "no patient out of bed");
        auto *ward = session.open<InpatientScreen>(QStringLiteral("inpatient"));
        QVERIFY(ward);
        QPushButton *admit = awaitShown<QPushButton>(ward, QStringLiteral("admitPatient"));
        QVERIFY(admit);
        session.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(session.window()));
        admit->setFocus(Qt::TabFocusReason); // where a Tab would bring the nurse
        pressKeyAsUser(Qt::Key_Return);
        QDialog *dialog = dialogWithKeys();
        QVERIFY(dialog);
        QCOMPARE(focused(), QStringLiteral("admitSearch"));
        typeKeys(J(patient)["patientCode"].str());
        auto *picker = dialog->findChild<SearchBox *>(QStringLiteral("admitPicker"));
        QTRY_VERIFY_WITH_TIMEOUT(picker->offersShown() && picker->offersModel()->rowCount() > 0, 20000);
        int row = -1;
        for (int r = 0; r < picker->offersModel()->rowCount() && row < 0; ++r)
            if (picker->offersModel()->index(r, 0).data().toString().endsWith(J(patient)["patientCode"].str()))
                row = r;
        QVERIFY(row >= 0);
        for (int i = 0; i <= row; ++i)
            pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QTRY_COMPARE(focused(), QStringLiteral("admitWard"));
        pressKeyAsUser(Qt::Key_Down); // the first ward
        QComboBox *bed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bed = awaitShown<QComboBox>(dialog, QStringLiteral("admitBed"))) && bed->count() > 1, 20000);
        QCOMPARE(focused(), QStringLiteral("admitWard"));
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("admitBed"));
        pressKeyAsUser(Qt::Key_Down); // its first free bed
        shoot(dialog, "keyboard-admit-dialog");
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ward), QStringLiteral("Patient admitted"), 20000);
        const json::object admitted = getJson(api, QStringLiteral("/api/patients/") + J(patient)["id"].str() + QStringLiteral("/active-admission"));
        QVERIFY(J(admitted)["id"].has());
        // The keys stay on the page the nurse works on, not the header's.
        QTRY_VERIFY(QApplication::focusWidget() && ward->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(session.stop());
    }

    // A cashier enrols a mother on an antenatal account: the search opened by Enter, its offer
    // picked by Down and Enter, the form back with the keys on its next field, Enter to enrol.
    void cashierEnrolsAnAntenatalAccountFromTheKeyboard()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *api = session.state()->api();
        json::object mother;
        const Records enrolled = rows(getJson(api, QStringLiteral("/api/anc-accounts")));
        for (const json::object &p : rows(getJson(api, QStringLiteral("/api/patients"), Query().add(QStringLiteral("limit"), 50)),
                                          {QStringLiteral("patients"), QStringLiteral("data"), QStringLiteral("items")})) {
            bool has = false;
            for (const json::object &a : enrolled)
                has = has || J(a)["patient"]["id"].str() == J(p)["id"].str() || J(a)["linkedPatientId"].str() == J(p)["id"].str();
            if (!has && J(p)["sex"].str() == QLatin1String("F") && J(p)["patientCode"].has()) {
                mother = p;
                break;
            }
        }
        QVERIFY2(!mother.empty(), "no mother without an antenatal account");
        auto *finance = session.open<FinanceScreen>(QStringLiteral("finance"));
        QVERIFY(finance);
        finance->selectTab(FinanceScreen::AccountsTab);
        auto *panel = awaitShown<AccountsPanel>(finance, QStringLiteral("accountsPanel"));
        QVERIFY(panel);
        panel->selectTab(1);
        QPushButton *enrol = awaitShown<QPushButton>(panel, QStringLiteral("enrollButton"));
        QVERIFY(enrol);
        session.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(session.window()));
        enrol->setFocus(Qt::TabFocusReason);
        pressKeyAsUser(Qt::Key_Return);
        QDialog *form = dialogWithKeys();
        QVERIFY(form);
        QCOMPARE(focused(), QStringLiteral("choosePatient"));
        pressKeyAsUser(Qt::Key_Space); // in a dialog Enter is its main button's
        QDialog *search = dialogWithKeys(form);
        QVERIFY(search);
        QCOMPARE(focused(), QStringLiteral("patientSearch"));
        typeKeys(J(mother)["patientCode"].str());
        auto *picker = search->findChild<SearchBox *>(QStringLiteral("patientPicker"));
        QTRY_VERIFY_WITH_TIMEOUT(picker->offersShown() && picker->offersModel()->rowCount() > 0, 20000);
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        // The form is in front again, with the keys on its next field.
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 20000);
        QTRY_COMPARE(focused(), QStringLiteral("packageChoice"));
        QVERIFY(awaitShown<QLabel>(form, QStringLiteral("chosenName")));
        pressKeyAsUser(Qt::Key_Down); // "ANC Package 1"
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("packageAmount"));
        typeKeys(QStringLiteral("300000"));
        QVERIFY2(tabTo(QStringLiteral("openingDeposit")), qPrintable(focused()));
        typeKeys(QStringLiteral("50000"));
        shoot(form, "keyboard-anc-enrolment");
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(dialogTitled(QStringLiteral("ANC Account Created")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (const json::object &a : rows(getJson(api, QStringLiteral("/api/anc-accounts"))))
                if (J(a)["patient"]["id"].str() == J(mother)["id"].str() || J(a)["linkedPatientId"].str() == J(mother)["id"].str())
                    return true;
            return false;
        }(), 20000);
        QVERIFY(session.stop());
    }

    // A nurse books an operation: the patient by Down and Enter, the procedure by the arrows,
    // the day by Enter on the calendar and the time typed into the picker that follows, then Enter
    // to book.
    void nurseBooksAnOperationFromTheKeyboard()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("nurse@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *api = session.state()->api();
        const json::object patient = getJson(api, QStringLiteral("/api/patients/demo-pat-3"));
        QVERIFY(J(patient)["id"].has());
        auto *theatre = session.open<TheatreScreen>(QStringLiteral("theatre"));
        QVERIFY(theatre);
        QTRY_VERIFY_WITH_TIMEOUT(!theatre->bookings().empty(), 20000);
        QSet<QString> before;
        for (const json::object &b : theatre->bookings())
            before << J(b)["id"].str();
        QPushButton *book = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((book = awaitShown<QPushButton>(theatre, QStringLiteral("newBooking"))) && book->isEnabled(), 20000);
        session.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(session.window()));
        book->setFocus(Qt::TabFocusReason);
        pressKeyAsUser(Qt::Key_Return);
        QDialog *dialog = dialogWithKeys();
        QVERIFY(dialog);
        QCOMPARE(focused(), QStringLiteral("searchField"));
        typeKeys(J(patient)["firstName"].str() + QLatin1Char(' ') + J(patient)["lastName"].str());
        auto *picker = dialog->findChild<SearchBox *>(QStringLiteral("patientSearch"));
        QTRY_VERIFY_WITH_TIMEOUT(picker->offersShown() && picker->offersModel()->rowCount() > 0, 20000);
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE(focused(), QStringLiteral("bookingProcedure"));
        auto *procedure = qobject_cast<QComboBox *>(QApplication::focusWidget());
        while (procedure && !procedure->currentText().startsWith(QStringLiteral("Caesarean Section (")) && procedure->currentIndex() < procedure->count() - 1) {
            pressKeyAsUser(Qt::Key_Down);
            procedure = qobject_cast<QComboBox *>(QApplication::focusWidget());
        }
        QVERIFY(procedure && procedure->currentText().startsWith(QStringLiteral("Caesarean Section (")));
        QVERIFY2(tabTo(QStringLiteral("bookingWhen")), qPrintable(focused()));
        pressKeyAsUser(Qt::Key_Space);
        QDialog *day = dialogWithKeys(dialog);
        QVERIFY(day);
        QVERIFY(day->findChild<QCalendarWidget *>(QStringLiteral("datePicker")));
        pressKeyAsUser(Qt::Key_Right); // tomorrow
        pressKeyAsUser(Qt::Key_Return);
        QDialog *time = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((time = dialogWithKeys(dialog)) && time->findChild<QTimeEdit *>(QStringLiteral("timePicker")), 20000);
        typeKeys(QStringLiteral("1130"));
        pressKeyAsUser(Qt::Key_Return);
        // Back in the booking, on the button that opened the pickers.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isActiveWindow(), 20000);
        QTRY_COMPARE(focused(), QStringLiteral("bookingWhen"));
        shoot(dialog, "keyboard-theatre-booking");
        QVERIFY2(tabTo(QStringLiteral("dialogAction")), qPrintable(focused())); // "Book Surgery"
        const QPointer<QDialog> booking = dialog;
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!booking || !booking->isVisible(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(theatre, QStringLiteral("Booking created")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (const json::object &b : theatre->bookings())
                if (!before.contains(J(b)["id"].str()))
                    return true;
            return false;
        }(), 20000);
        json::object booked;
        for (const json::object &b : theatre->bookings())
            if (!before.contains(J(b)["id"].str()))
                booked = b;
        QCOMPARE(J(booked)["patient_id"].str(), J(patient)["id"].str());
        QCOMPARE(parseDate(J(booked)["scheduled_for"].str()).value_or(QDateTime()),
                 QDateTime(QDate::currentDate().addDays(1), QTime(11, 30)));
        // Saved, and the list drawn again: the keys are on the theatre's page, not the header's.
        QTRY_VERIFY2(QApplication::focusWidget() && theatre->isAncestorOf(QApplication::focusWidget()), qPrintable(focused()));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(KeyboardJourneys)
#include "tst_keyboard_journeys.moc"
