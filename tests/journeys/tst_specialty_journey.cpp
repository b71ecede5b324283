// Specialty clinics and home-visit requests against the seeded stand-in, a client per role: the
// dentist requests the charge of Ruth's completed filling on today's visit; the cashier presses
// "Post to invoice" twice and her Billing desk shows the line once on that visit's invoice; the
// midwife books Esther's next antenatal contact and the receptionist finds it in the front desk's
// Appointments Queue; the receptionist accepts Harriet's home-visit request with a day and time
// from the pickers and the nurse, sees her phone and address, and the nurse's Home care tab shows
// the visit scheduled.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/table_card.h"
#include "kit/web_ui.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "screens/theatre/home_visit_detail.h"
#include "screens/theatre/home_visits_screen.h"
#include "screens/theatre/specialty_anc.h"
#include "screens/theatre/specialty_dental.h"
#include "screens/theatre/specialty_home_care.h"
#include "screens/theatre/specialty_screen.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "journeys/journey_steps.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTimeEdit>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr int kWait = 20000;

using journey::finish;
using journey::get;

template<typename T = QPushButton>
QList<T *> onScreen(QWidget *in, const QString &name)
{
    QList<T *> out;
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisibleTo(in->window()))
            out << w;
    return out;
}

QString labelText(QWidget *in, const QString &name)
{
    const QList<QLabel *> labels = onScreen<QLabel>(in, name);
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// Whether a person could click it now (scrolled into view, laid out, on top).
bool clickable(QWidget *w)
{
    if (!w || !w->isVisible())
        return false;
    user_input_detail::scrollIntoView(w);
    return user_input_detail::whyNotClickable(w).isEmpty();
}

// The page as a user of `role` sees it, for `patient`, on the tab of `service`.
std::unique_ptr<SpecialtyScreen> pageFor(DesktopApi *api, const QString &role, const QString &patientId, const QString &service)
{
    auto page = std::make_unique<SpecialtyScreen>(api, role);
    page->resize(1200, 850);
    page->show();
    if (!QTest::qWaitFor([&] { return page->status().has_value(); }, kWait))
        return page;
    page->choose(get(api, QStringLiteral("/api/patients/") + patientId));
    const int index = int(page->visibleServices().indexOf(service));
    if (index >= 0) {
        auto *tabs = onScreen<WebTabs>(page.get(), QStringLiteral("serviceTabs")).value(0);
        if (tabs && index > 0)
            clickAsUser(tabs->tabs().at(index));
    }
    return page;
}

} // namespace

class SpecialtyJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void chargesContactsAndHomeVisits()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("reception@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));

        // ---- The dentist requests the charge on today's visit ------------------------------------
        std::unique_ptr<DesktopApi> dentistApi = session.client(QStringLiteral("dentist@demo.veltora.test"));
        QVERIFY2(dentistApi, qPrintable(session.failure()));
        auto dentist = pageFor(dentistApi.get(), QStringLiteral("DENTIST"), QStringLiteral("demo-pat-7"), QStringLiteral("DENTAL"));
        SpecialtyDental *dental = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dental = qobject_cast<SpecialtyDental *>(dentist->serviceTab())) && !onScreen(dental, "requestCharge").isEmpty(), kWait);
        // The visit the tab offers, "VIS-… - STATUS": its code is what the cashier looks for.
        const QComboBox *visitChoice = onScreen<QComboBox>(dental, "visit").value(0);
        QVERIFY(visitChoice);
        const QString visitCode = visitChoice->currentText().section(QStringLiteral(" - "), 0, 0);
        QVERIFY2(visitCode.startsWith(QLatin1String("VIS-")), qPrintable(visitChoice->currentText()));
        clickAsUser(onScreen(dental, "requestCharge").value(0));
        shoot(dentist.get(), "specialty-dental");
        QTRY_COMPARE_WITH_TIMEOUT(dentist->message().value_or(QString()), QStringLiteral("Charge requested; a cashier will post it"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(onScreen<QLabel>(dental, "chargeState").size() == 1
                                     && onScreen<QLabel>(dental, "chargeState").value(0)->text() == QLatin1String("Charge requested"),
                                 kWait);

        // ---- The cashier presses twice; one line on the visit's invoice --------------------------
        std::unique_ptr<DesktopApi> cashierApi = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(cashierApi, qPrintable(session.failure()));
        SpecialtyScreen cashier(cashierApi.get(), QStringLiteral("CASHIER"));
        cashier.resize(1200, 850);
        cashier.show();
        CardList *queue = nullptr;
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            queue = onScreen<CardList>(&cashier, "charges").value(0);
            for (int i = 0; queue && i < queue->recordsModel()->rowCount(); ++i)
                if (queue->spec().title(queue->recordsModel()->record(i))
                    == QLatin1String("Ruth Nalubega: Dental filling (composite) (tooth 16) - 60,000"))
                    row = i;
            return row >= 0;
        }(), kWait);
        shoot(&cashier, "specialty-charge-queue");
        const QPoint post = queue->buttonRects(queue->model()->index(row, 0)).value(0).center();
        QTest::mouseClick(queue->viewport(), Qt::LeftButton, {}, post);
        QTest::mouseClick(queue->viewport(), Qt::LeftButton, {}, post); // the second press of a double click
        QTRY_COMPARE_WITH_TIMEOUT(cashier.message().value_or(QString()), QStringLiteral("Posted to the visit invoice"), kWait);
        {
            // Her Billing desk: the visit's one invoice, and on it the dental line once.
            auto desk = journey::window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            TextField *search = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((search = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && search->isVisible(), kWait);
            journey::typeIn(search->lineEdit(), visitCode);
            QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                         && desk->invoiceList()->recordsModel()->records().size() == 1, kWait);
            QVERIFY(journey::clickCard(desk->invoiceList(), [](const json::object &) { return true; }));
            InvoiceWorkspaceDialog *workspace = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), kWait);
            QVERIFY2(labelText(workspace, "workspaceTitle").endsWith(QStringLiteral("Visit ") + visitCode), qPrintable(labelText(workspace, "workspaceTitle")));
            QStringList dental;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                dental.clear();
                RecordsTable *lines = shown<RecordsTable>(workspace, QStringLiteral("lineTable"));
                for (int r = 0; lines && r < lines->model()->rowCount(); ++r)
                    if (journey::cellText(lines, r, 0).startsWith(QLatin1String("Dental filling")))
                        dental << journey::cellText(lines, r, 0) + QLatin1Char('|') + journey::cellText(lines, r, 3);
                return !dental.isEmpty();
            }(), kWait);
            QCOMPARE(dental, QStringList{QStringLiteral("Dental filling (composite) (tooth 16)|60,000")});
            shoot(workspace, "specialty-dental-invoice");
            journey::press(journey::pressable(workspace, QStringLiteral("close")));
        }

        // ---- The midwife books a contact; the receptionist finds the appointment ----------------
        std::unique_ptr<DesktopApi> midwifeApi = session.client(QStringLiteral("midwife@demo.veltora.test"));
        QVERIFY2(midwifeApi, qPrintable(session.failure()));
        auto midwife = pageFor(midwifeApi.get(), QStringLiteral("MIDWIFE"), QStringLiteral("demo-pat-5"), QStringLiteral("ANC"));
        SpecialtyAnc *anc = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((anc = qobject_cast<SpecialtyAnc *>(midwife->serviceTab())) && !onScreen(anc, "book").isEmpty(), kWait);
        QVERIFY(labelText(anc, "edd").startsWith(QLatin1String("Active pregnancy. Expected delivery ")));
        QTRY_VERIFY_WITH_TIMEOUT(clickable(onScreen(anc, "book").value(0)), kWait);
        // The line beside the first "Book appointment": "Antenatal contact 3 - yyyy-MM-dd".
        QString contact;
        for (QLabel *line : onScreen<QLabel>(anc, "contact"))
            if (contact.isEmpty() && line->parentWidget()->findChild<QPushButton *>(QStringLiteral("book")))
                contact = line->text();
        QVERIFY2(contact.startsWith(QLatin1String("Antenatal contact 3 - ")), qPrintable(contact));
        const QDate contactDay = QDate::fromString(contact.section(QStringLiteral(" - "), 1), Qt::ISODate);
        QVERIFY(contactDay.isValid());
        clickAsUser(onScreen(anc, "book").value(0));
        QTRY_COMPARE_WITH_TIMEOUT(midwife->message().value_or(QString()), QStringLiteral("Appointment booked with reminder"), kWait);
        shoot(midwife.get(), "specialty-antenatal");
        if (!qEnvironmentVariable("VELTORA_SCREENSHOT_DIR").isEmpty()) {
            // The midwife's other tabs, for the pictures: an assessment and a child's doses.
            auto nutrition = pageFor(midwifeApi.get(), QStringLiteral("MIDWIFE"), QStringLiteral("demo-pat-3"), QStringLiteral("NUTRITION"));
            QTest::qWait(1500);
            shoot(nutrition.get(), "specialty-assessment");
            auto doses = pageFor(midwifeApi.get(), QStringLiteral("MIDWIFE"), QStringLiteral("demo-pat-3"), QStringLiteral("VACCINATION"));
            QTest::qWait(1500);
            shoot(doses.get(), "specialty-vaccination");
        }
        {
            // The front desk's Appointments Queue lists the site's appointments of every day: the
            // contact shows under Esther's name on its day, and opens to its details.
            auto *appointments = session.open<AppointmentsQueueScreen>(QStringLiteral("queue"));
            QVERIFY2(appointments, qPrintable(session.failure()));
            const QString day = QLocale::c().toString(contactDay, QStringLiteral("dd MMM yyyy"));
            const auto queue = [&]() -> RecordsTable * {
                auto *card = shown<TableCard>(appointments, QStringLiteral("queue"));
                return card ? card->table() : nullptr;
            };
            const auto esthers = [&](const json::object &a) {
                return J(a)["patient"]["firstName"].str() == QLatin1String("Esther") && J(a)["scheduledFor"].str().startsWith(contactDay.toString(Qt::ISODate));
            };
            QTRY_VERIFY_WITH_TIMEOUT(journey::rowOf(queue(), esthers) >= 0, kWait);
            const int row = journey::rowOf(queue(), esthers);
            QVERIFY2(journey::cellText(queue(), row, 0).startsWith(QLatin1String("Esther ")), qPrintable(journey::cellText(queue(), row, 0)));
            QVERIFY2(journey::cellText(queue(), row, 3).startsWith(day), qPrintable(journey::cellText(queue(), row, 3) + QStringLiteral(" for ") + day));
            shoot(appointments, "specialty-antenatal-appointment");
            // The page may still be settling under a busy machine (a toast, the list laid out anew):
            // the person waits until the row is in front of them, then clicks once.
            QString why = journey::tryClickCell(queue, esthers, 0);
            for (QDeadlineTimer until(kWait); !why.isEmpty() && !until.hasExpired(); why = journey::tryClickCell(queue, esthers, 0))
                QTest::qWait(50);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QTRY_VERIFY_WITH_TIMEOUT(labelText(appointments, "patientName").startsWith(QLatin1String("Esther ")), kWait);
        }

        // ---- The receptionist accepts a request with a time and the nurse -----------------------
        auto *requests = session.open<HomeVisitsScreen>(QStringLiteral("home-visits"));
        QVERIFY(requests);
        QTRY_VERIFY_WITH_TIMEOUT(!requests->requests().empty(), kWait);
        HomeVisitDetail *detail = nullptr;
        // The detail in front: a press repeated while the page was redrawn may have opened a second.
        const auto detailShown = [&] {
            if (QWidget *front = QApplication::activeModalWidget())
                detail = front->findChild<HomeVisitDetail *>();
            return detail != nullptr;
        };
        // "Open" on Harriet's card, pressed again while the page is still being redrawn by a reply.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            if (detailShown())
                return true;
            CardList *list = onScreen<CardList>(requests, "requests").value(0);
            if (!list || !list->isVisible())
                return false;
            const Records &listed = list->recordsModel()->records();
            for (std::size_t i = 0; i < listed.size(); ++i)
                if (J(listed[i])["id"].str() == QLatin1String("demo-hvr-1")) {
                    const QModelIndex index = list->model()->index(int(i), 0);
                    list->scrollTo(index);
                    const QRect open = list->actionRect(index);
                    if (!open.isEmpty() && user_input_detail::whyNotClickable(list).isEmpty())
                        user_input_detail::pressAndRelease(list->viewport(), open.center());
                    user_input_detail::settleBetweenKeys();
                    break;
                }
            return detailShown();
        }(), kWait);
        QVERIFY(labelText(detail, "detailsHeld").startsWith(QLatin1String("Address, phone and surname")));
        shoot(requests, "home-visits-page");
        shoot(detail, "home-visits-detail");
        clickAsUser(onScreen(detail, "mode:accept").value(0));
        QTRY_VERIFY_WITH_TIMEOUT(!detail->clinicians().empty(), kWait);
        // The day two after today from the calendar's arrows, then 10:00 from the clock.
        const QDateTime visitAt(QDate::currentDate().addDays(2), QTime(10, 0));
        {
            const QDate day = visitAt.date();
            clickAsUser(onScreen(detail, "chooseTime").value(0));
            QCalendarWidget *calendar = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget()
                                         && (calendar = QApplication::activeModalWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker"))),
                                     kWait);
            QCOMPARE(calendar->selectedDate(), QDate::currentDate()); // the first day it may take is yesterday
            pressKeyAsUser(Qt::Key_Right);
            pressKeyAsUser(Qt::Key_Right);
            QCOMPARE(calendar->selectedDate(), day);
            journey::press(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
            QTimeEdit *clock = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget()
                                         && (clock = QApplication::activeModalWidget()->findChild<QTimeEdit *>(QStringLiteral("timePicker"))),
                                     kWait);
            QCOMPARE(clock->time(), QTime(9, 0));
            pressKeyAsUser(Qt::Key_Up); // the hours
            QCOMPARE(clock->time(), QTime(10, 0));
            journey::press(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
            const QString chosen = QStringLiteral("📅 ") + QLocale::c().toString(day, QStringLiteral("MMM d, yyyy")) + QStringLiteral(", 10:00 AM");
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(detail, "chooseTime").value(0) ? onScreen(detail, "chooseTime").value(0)->text() : QString(), chosen, kWait);
        }
        QComboBox *who = onScreen<QComboBox>(detail, "clinician").value(0);
        QVERIFY(who);
        int at = -1;
        for (int i = 0; i < who->count() && at < 0; ++i)
            if (who->itemText(i).endsWith(QLatin1String("(nurse)")))
                at = i;
        QVERIFY(at >= 0);
        journey::choose(who, who->itemText(at));
        QTRY_VERIFY(onScreen(detail, "confirm").value(0) && onScreen(detail, "confirm").value(0)->isEnabled());
        clickAsUser(onScreen(detail, "confirm").value(0));
        QTRY_VERIFY_WITH_TIMEOUT(!labelText(detail, "phone").isEmpty(), kWait);
        QVERIFY(!labelText(detail, "phone").endsWith(QLatin1String("—")));
        QVERIFY(labelText(detail, "address").contains(QLatin1String("Nakawa")));
        shoot(detail, "home-visits-accepted");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->accept();

        // ---- The nurse finds the visit on her Home care tab --------------------------------------
        std::unique_ptr<DesktopApi> nurseApi = session.client(QStringLiteral("nurse@demo.veltora.test"));
        QVERIFY2(nurseApi, qPrintable(session.failure()));
        auto nurse = pageFor(nurseApi.get(), QStringLiteral("NURSE"), QStringLiteral("demo-pat-1"), QStringLiteral("HOME_CARE"));
        SpecialtyHomeCare *care = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            care = qobject_cast<SpecialtyHomeCare *>(nurse->serviceTab());
            if (!care)
                return false;
            for (const json::object &v : care->visits())
                if (J(v)["patientName"].str() == QLatin1String("Harriet Namusoke") && J(v)["status"].str() == QLatin1String("SCHEDULED")
                    && QDateTime::fromString(J(v)["scheduledFor"].str(), Qt::ISODateWithMs) == visitAt)
                    return true;
            return false;
        }(), kWait);
        shoot(nurse.get(), "specialty-home-care");
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(SpecialtyJourney)
#include "tst_specialty_journey.moc"
