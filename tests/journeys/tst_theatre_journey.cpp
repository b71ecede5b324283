// Theatre, physiotherapy and mortuary against the seeded stand-in, a client per role: the doctor
// refers a visit's patient from the Physio tab, the therapist finds it Pending, records a session
// and discharges it, and the cashier finds the session's line on the visit's invoice on the
// billing desk; the nurse's
// C-section, booked on the theatre screen, is refused its start until Sign In and Time Out are
// completed, its consumables are invoiced and the cashier opens that invoice on the billing desk,
// where sutures used afterwards appear once the invoice is generated again; another booked C-section,
// invoiced and then cancelled, leaves the invoice without the operation or its gauze; a
// discharge home under the threshold and a release while a post-mortem is pending are refused.
#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/money.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/theatre/body_detail.h"
#include "screens/theatre/mortuary_screen.h"
#include "screens/theatre/physio_screen.h"
#include "screens/theatre/referral_detail.h"
#include "screens/theatre/safety_panel.h"
#include "screens/theatre/theatre_screen.h"
#include "screens/visits/visit_physio_tab.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/user_input.h"
#include "journeys/journey_steps.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTimeEdit>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

using journey::finish;
using journey::get;

// The status of a write the test makes itself (not a step the journey is about).
QCoro::Task<int> sendTask(DesktopApi *api, QString method, QString path, json::object body, QString *message)
{
    try {
        co_await api->sendJson(method, ApiPath(path), true, json::value(body));
        co_return 200;
    } catch (const ApiException &e) {
        if (message)
            *message = e.message;
        co_return e.status;
    }
}

int send(DesktopApi *api, const QString &method, const QString &path, const json::object &body, QString *message = nullptr)
{
    return finish(sendTask(api, method, path, body, message));
}

QPushButton *shownButton(QWidget *root, const QString &name)
{
    for (QPushButton *b : root->findChildren<QPushButton *>(name))
        if (b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Scrolls the page to the widget, as a user would before pressing it.
QWidget *reveal(QWidget *widget)
{
    for (QWidget *p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(widget, 20, 60);
            QCoreApplication::processEvents();
        }
    return widget;
}

// What the cashier sees of one invoice on the billing desk: she types `search`, opens the card
// `which` picks, and reads the workspace's line table (each row's record and description) and its
// total card.
struct DeskInvoice
{
    Records lines;
    QStringList descriptions;
    QStringList total;
};

void readOnDesk(DesktopApi *cashier, const QString &search, const std::function<bool(const json::object &)> &which, DeskInvoice &out)
{
    auto desk = journey::window<BillingScreen>(QSize(1360, 900), cashier, QStringLiteral("CASHIER"));
    TextField *field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && field->isVisible(), journey::kWait);
    journey::typeIn(field->lineEdit(), search);
    // The search has narrowed the list to the one invoice.
    QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                 && desk->invoiceList()->recordsModel()->records().size() == 1, journey::kWait);
    QVERIFY(journey::clickCard(desk->invoiceList(), which));
    InvoiceWorkspaceDialog *workspace = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((workspace = qobject_cast<InvoiceWorkspaceDialog *>(QApplication::activeModalWidget()))
                                 && workspace->invoice().has_value(), journey::kWait);
    RecordsTable *lines = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((lines = journey::pressable<RecordsTable>(workspace, QStringLiteral("lineTable"))), journey::kWait);
    out.lines = lines->recordsModel()->records();
    for (int r = 0; r < lines->model()->rowCount(); ++r)
        out.descriptions << journey::cellText(lines, r, 0);
    for (QWidget *w : workspace->findChildren<QWidget *>(QStringLiteral("card:total")))
        if (w->isVisible())
            out.total = journey::shownTexts(w);
    journey::press(journey::pressable(workspace, QStringLiteral("close")));
}

QString shownMessage(QWidget *root)
{
    for (QLabel *l : root->findChildren<QLabel *>(QStringLiteral("message")))
        if (l->isVisibleTo(root))
            return l->text();
    return {};
}

// Adds a consumable to the booking shown, through the page's "Add" dialog, and waits until the
// page has it back with "Generate Invoice".
void addConsumable(QWidget *theatre, const QString &description, const QString &qty, const QString &unitCost)
{
    QTRY_VERIFY(shownButton(theatre, QStringLiteral("addConsumable")));
    clickAsUser(reveal(shownButton(theatre, QStringLiteral("addConsumable"))));
    QDialog *add = openDialog();
    QVERIFY(add);
    typeAsUser(add->findChild<TextField *>(QStringLiteral("form_description"))->lineEdit(), description);
    typeAsUser(add->findChild<TextField *>(QStringLiteral("form_qty"))->lineEdit(), qty);
    typeAsUser(add->findChild<TextField *>(QStringLiteral("form_unitCost"))->lineEdit(), unitCost);
    clickAsUser(add->findChild<QPushButton *>(QStringLiteral("dialogAction")));
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(theatre), QStringLiteral("Consumable added"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(shownButton(theatre, QStringLiteral("generateInvoice")), 15000);
    QTest::qWait(500);
}

// A shown amount ("UGX 160,002") grown by whole shillings, in the same form.
QString plusShillings(const QString &shown, qint64 more)
{
    const Money was = Money::parse(QString(shown).remove(QStringLiteral("UGX ")).remove(QLatin1Char(','))).value_or(Money());
    return QStringLiteral("UGX ") + jfmt(was + Money::shillings(more));
}

} // namespace

class TheatreJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void physioReferralToTheInvoice()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("doctor@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *doctor = session.state()->api();
        const json::object visit = get(doctor, QStringLiteral("/api/visits/demo-visit-1"));
        const QString patientId = J(visit)["patientId"].str();
        QVERIFY(!patientId.isEmpty());

        // The doctor refers from the visit's Physio tab.
        VisitPhysioTab tab(doctor, QStringLiteral("demo-visit-1"), patientId, J(visit)["siteId"].str());
        tab.show();
        clickAsUser(tab.findChild<QPushButton *>(QStringLiteral("physioRefer")));
        QDialog *refer = openDialog();
        QVERIFY(refer);
        typeAsUser(refer->findChild<TextField *>(QStringLiteral("physioDiagnosis"))->textEdit(), QStringLiteral("Journey ankle sprain"));
        clickAsUser(refer->findChild<QPushButton *>(QStringLiteral("dialogAction")));

        // The therapist finds it Pending, records a session and discharges.
        std::unique_ptr<DesktopApi> therapist = session.client(QStringLiteral("therapist@demo.veltora.test"));
        QVERIFY2(therapist, qPrintable(session.failure()));
        PhysioScreen physio(therapist.get());
        physio.resize(1100, 800);
        physio.show();
        std::optional<json::object> mine;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            physio.setFilter(QStringLiteral("PENDING"));
            QTest::qWait(300);
            for (const json::object &r : physio.referrals())
                if (J(r)["diagnosis"].str() == QLatin1String("Journey ankle sprain") && J(r)["status"].str() == QLatin1String("PENDING"))
                    mine = r;
            return mine.has_value();
        }(), 20000);
        physio.select(*mine);
        auto *detail = physio.findChild<ReferralDetail *>();
        QVERIFY(detail);
        QTRY_VERIFY(shownButton(detail, QStringLiteral("addSession")));
        clickAsUser(shownButton(detail, QStringLiteral("addSession")));
        QDialog *session1 = openDialog();
        QVERIFY(session1);
        typeAsUser(session1->findChild<TextField *>(QStringLiteral("duration"))->lineEdit(), QStringLiteral("45"));
        clickAsUser(session1->findChild<QPushButton *>(QStringLiteral("modality_TENS")));
        clickAsUser(session1->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE_WITH_TIMEOUT(detail->success().value_or(QString()), QStringLiteral("Session recorded"), 15000);
        QTRY_COMPARE(J(detail->shown())["status"].str(), QStringLiteral("ACTIVE"));
        // The buttons come back once the session's reloads are done.
        QTRY_VERIFY_WITH_TIMEOUT(shownButton(detail, QStringLiteral("discharge")) && shownButton(detail, QStringLiteral("discharge"))->isEnabled(), 15000);
        clickAsUser(shownButton(detail, QStringLiteral("discharge")));
        QDialog *discharge = openDialog();
        QVERIFY(discharge);
        clickAsUser(discharge->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE_WITH_TIMEOUT(detail->success().value_or(QString()), QStringLiteral("Patient discharged from physio"), 15000);
        QTRY_COMPARE(J(detail->shown())["status"].str(), QStringLiteral("DISCHARGED"));
        const Records sessions = jl(jf(detail->shown(), "sessions"));
        QCOMPARE(sessions.size(), size_t(1));
        const QString lineId = J(sessions.front())["billingInvoiceItemId"].str();
        QVERIFY(!lineId.isEmpty());

        // The cashier finds the session's line on the visit's invoice, on the billing desk.
        std::unique_ptr<DesktopApi> cashier = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(cashier, qPrintable(session.failure()));
        DeskInvoice invoice;
        readOnDesk(cashier.get(), J(visit)["visitCode"].str(),
                   [](const json::object &i) { return J(i)["visitId"].str() == QLatin1String("demo-visit-1"); }, invoice);
        QVERIFY2(std::any_of(invoice.lines.begin(), invoice.lines.end(), [&](const json::object &l) {
                     return J(l)["id"].str() == lineId && J(l)["sourceRef"].str().startsWith(QLatin1String("physio-session:"));
                 }),
                 qPrintable(invoice.descriptions.join(QStringLiteral(", "))));
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }

    void cSectionUnderTheChecklistToItsInvoice()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("doctor@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *doctor = session.state()->api();
        std::unique_ptr<DesktopApi> nurse = session.client(QStringLiteral("nurse@demo.veltora.test"));
        QVERIFY2(nurse, qPrintable(session.failure()));
        const json::object visit = get(nurse.get(), QStringLiteral("/api/visits/demo-visit-1"));

        // The nurse books a C-section for tomorrow 09:30 on the theatre screen.
        const json::object patient = get(nurse.get(), QStringLiteral("/api/patients/") + J(visit)["patientId"].str());
        const QString who = J(patient)["firstName"].str() + QLatin1Char(' ') + J(patient)["lastName"].str();
        QVERIFY(!J(patient)["firstName"].str().isEmpty());
        const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(9, 30));
        TheatreScreen theatre(nurse.get(), QStringLiteral("NURSE"));
        theatre.resize(1300, 900);
        theatre.show();
        QTRY_VERIFY_WITH_TIMEOUT(!theatre.bookings().empty(), 15000);
        QSet<QString> before;
        for (const json::object &b : theatre.bookings())
            before << J(b)["id"].str();
        QTRY_VERIFY_WITH_TIMEOUT(shownButton(&theatre, QStringLiteral("newBooking")) && shownButton(&theatre, QStringLiteral("newBooking"))->isEnabled(), 15000);
        clickAsUser(shownButton(&theatre, QStringLiteral("newBooking")));
        QDialog *book = journey::dialog(QStringLiteral("New Theatre Booking"));
        QVERIFY(book);
        auto *search = book->findChild<SearchBox *>(QStringLiteral("patientSearch"));
        QVERIFY(search);
        journey::typeIn(search->lineEdit(), who);
        journey::chooseOffer(search, who + QStringLiteral(" ("));
        QTRY_VERIFY(journey::showsPart(book, QStringLiteral("Patient selected")));
        QComboBox *procedure = nullptr;
        QTRY_VERIFY((procedure = journey::pressable<QComboBox>(book, QStringLiteral("bookingProcedure"))));
        QString cSection;
        for (int i = 0; i < procedure->count(); ++i)
            if (procedure->itemText(i).startsWith(QStringLiteral("Caesarean Section (")))
                cSection = procedure->itemText(i);
        journey::choose(procedure, cSection);
        QPushButton *when = nullptr;
        QTRY_VERIFY((when = journey::pressable(book, QStringLiteral("bookingWhen"))));
        journey::press(when);
        QCalendarWidget *calendar = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((calendar = QApplication::activeModalWidget()
                                                 ? QApplication::activeModalWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker"))
                                                 : nullptr),
                                 journey::kWait);
        calendar->setSelectedDate(tomorrow.date());
        journey::press(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        QTimeEdit *time = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((time = QApplication::activeModalWidget()
                                             ? QApplication::activeModalWidget()->findChild<QTimeEdit *>(QStringLiteral("timePicker"))
                                             : nullptr),
                                 journey::kWait);
        time->setTime(tomorrow.time());
        journey::press(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        QTRY_VERIFY_WITH_TIMEOUT(journey::action(book) && journey::action(book)->isEnabled(), journey::kWait);
        journey::press(journey::action(book));
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(&theatre), QStringLiteral("Booking created"), 15000);
        // The new booking in the list: the nurse's patient, the C-section, tomorrow at 09:30.
        RecordsTable *list = nullptr;
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT((list = theatre.findChild<RecordsTable *>(QStringLiteral("bookings"))) && list->isVisible()
                                     && (row = journey::rowOf(list, [&](const json::object &b) { return !before.contains(J(b)["id"].str()); })) >= 0,
                                 15000);
        const json::object booked = list->recordsModel()->record(row);
        QCOMPARE(J(booked)["procedure_name"].str(), QStringLiteral("Caesarean Section"));
        QCOMPARE(J(booked)["patient_id"].str(), J(visit)["patientId"].str());
        QCOMPARE(parseDate(J(booked)["scheduled_for"].str()).value_or(QDateTime()), tomorrow);
        const QString id = J(booked)["id"].str();
        journey::clickCell(list, row, 1);
        QTRY_VERIFY_WITH_TIMEOUT(shownButton(&theatre, QStringLiteral("start")), 15000);
        QCOMPARE(J(*theatre.selected())["id"].str(), id);
        auto *panel = theatre.findChild<SafetyPanel *>();
        QVERIFY(panel);
        QTRY_VERIFY(panel->record());
        QCOMPARE(SafetyPanel::gateBadgeText(jf(*panel->record(), "gate")), QStringLiteral("Checklist required to start"));
        QCOMPARE(SafetyPanel::cannotStartText(jf(*panel->record(), "gate")).value_or(QString()),
                 QStringLiteral("Cannot start yet: Sign In and Time Out not completed."));
        clickAsUser(shownButton(&theatre, QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(&theatre).contains(QStringLiteral("Sign In and Time Out not completed")), 15000);
        QTest::qWait(300);

        // Both phases ticked and completed with a named team.
        for (const char *phase : {"SIGN_IN", "TIME_OUT"}) {
            panel = theatre.findChild<SafetyPanel *>();
            const QString code = QString::fromUtf8(phase);
            QTRY_VERIFY(shownButton(panel, QStringLiteral("complete_") + code));
            // Each tick redraws the panel: look the next open box up afresh every time.
            for (int guard = 0; guard < 20; ++guard) {
                QCheckBox *open = nullptr;
                for (QCheckBox *tick : panel->findChildren<QCheckBox *>())
                    if (tick->objectName().startsWith(QStringLiteral("tick_") + code + QLatin1Char('_')) && tick->isVisibleTo(panel) && !tick->isChecked())
                        open = tick;
                if (!open)
                    break;
                clickAsUser(open);
                QTest::qWait(20);
            }
            typeAsUser(reveal(panel->findChild<TextField *>(QStringLiteral("team_") + code)->lineEdit()), QStringLiteral("Dr Demo (Surgeon), Sr Auma (Scrub nurse)"));
            clickAsUser(reveal(shownButton(panel, QStringLiteral("complete_") + code)));
            QTRY_VERIFY_WITH_TIMEOUT(panel->note().value_or(QString()).endsWith(QStringLiteral(" completed")), 15000);
            // The panel and the booking reload after the phase: wait until both show it done.
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                for (QLabel *l : panel->findChildren<QLabel *>(QStringLiteral("phaseState_") + code))
                    if (l->isVisibleTo(&theatre) && l->text().startsWith(QStringLiteral("Completed ")))
                        return shownButton(&theatre, QStringLiteral("start")) != nullptr;
                return false;
            }(), 15000);
            QTest::qWait(300);
        }
        QTRY_VERIFY(shownButton(&theatre, QStringLiteral("start")));
        clickAsUser(reveal(shownButton(&theatre, QStringLiteral("start"))));
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(&theatre), QStringLiteral("Status updated to In Progress"), 15000);
        QTRY_COMPARE(J(*theatre.selected())["status"].str(), QStringLiteral("IN_PROGRESS"));

        // A consumable, then the invoice.
        // The page reloads the booking and its list after the start: wait until it has settled.
        QTRY_VERIFY_WITH_TIMEOUT(shownButton(&theatre, QStringLiteral("complete")), 15000);
        QTest::qWait(500);
        QTRY_VERIFY(shownButton(&theatre, QStringLiteral("addConsumable")));
        addConsumable(&theatre, QStringLiteral("Surgical gloves"), QStringLiteral("4"), QStringLiteral("2500.50"));
        clickAsUser(shownButton(&theatre, QStringLiteral("generateInvoice")));
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(&theatre).startsWith(QStringLiteral("Invoice created: ")), 15000);
        const QString number = shownMessage(&theatre).section(QStringLiteral(": "), 1).section(QStringLiteral(" — "), 0, 0);
        QVERIFY(!number.isEmpty());

        const QString total = shownMessage(&theatre).section(QStringLiteral(" — "), 1);

        // The cashier opens that invoice on the billing desk: the gloves and the total.
        std::unique_ptr<DesktopApi> cashier = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(cashier, qPrintable(session.failure()));
        DeskInvoice invoice;
        readOnDesk(cashier.get(), number, [&](const json::object &i) { return J(i)["invoiceNumber"].str() == number; }, invoice);
        QVERIFY2(invoice.descriptions.contains(QStringLiteral("Surgical gloves")), qPrintable(invoice.descriptions.join(QStringLiteral(", "))));
        QVERIFY2(std::any_of(invoice.total.begin(), invoice.total.end(), [&](const QString &t) { return t.contains(total); }),
                 qPrintable(total + QStringLiteral(" | ") + invoice.total.join(QStringLiteral(" | "))));

        // Sutures used after the invoice: pressing "Generate Invoice" again shows them billed on
        // the same invoice, and the cashier's total has grown by them.
        addConsumable(&theatre, QStringLiteral("Sutures"), QStringLiteral("1"), QStringLiteral("3000"));
        clickAsUser(shownButton(&theatre, QStringLiteral("generateInvoice")));
        const QString grown = QStringLiteral("Invoice created: ") + number + QStringLiteral(" — ") + plusShillings(total, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(&theatre), grown, 15000);
        DeskInvoice late;
        readOnDesk(cashier.get(), number, [&](const json::object &i) { return J(i)["invoiceNumber"].str() == number; }, late);
        QVERIFY2(late.descriptions.contains(QStringLiteral("Sutures")), qPrintable(late.descriptions.join(QStringLiteral(", "))));

        // Tomorrow's booked C-section (demo-booking-1) is invoiced with its gauze, then cancelled: the
        // invoice keeps neither that operation nor the gauze.
        clickAsUser(shownButton(&theatre, QStringLiteral("back")));
        RecordsTable *bookings = nullptr;
        int booked1 = -1;
        QTRY_VERIFY_WITH_TIMEOUT((bookings = theatre.findChild<RecordsTable *>(QStringLiteral("bookings"))) && bookings->isVisible()
                                     && (booked1 = journey::rowOf(bookings, [](const json::object &b) {
                                             return J(b)["id"].str() == QLatin1String("demo-booking-1");
                                         })) >= 0,
                                 15000);
        journey::clickCell(bookings, booked1, 1);
        QTRY_VERIFY_WITH_TIMEOUT(shownButton(&theatre, QStringLiteral("cancel")) && theatre.selected()
                                     && J(*theatre.selected())["id"].str() == QLatin1String("demo-booking-1"),
                                 15000);
        addConsumable(&theatre, QStringLiteral("Gauze swabs"), QStringLiteral("2"), QStringLiteral("1000"));
        clickAsUser(shownButton(&theatre, QStringLiteral("generateInvoice")));
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(&theatre).startsWith(QStringLiteral("Invoice created: ")), 15000);
        const QString cancelledNumber = shownMessage(&theatre).section(QStringLiteral(": "), 1).section(QStringLiteral(" — "), 0, 0);
        DeskInvoice billed;
        readOnDesk(cashier.get(), cancelledNumber, [&](const json::object &i) { return J(i)["invoiceNumber"].str() == cancelledNumber; }, billed);
        QVERIFY2(billed.descriptions.contains(QStringLiteral("Gauze swabs")), qPrintable(billed.descriptions.join(QStringLiteral(", "))));
        QTest::qWait(300);
        clickAsUser(shownButton(&theatre, QStringLiteral("cancel")));
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(&theatre), QStringLiteral("Status updated to Cancelled"), 15000);
        DeskInvoice left;
        readOnDesk(cashier.get(), cancelledNumber, [&](const json::object &i) { return J(i)["invoiceNumber"].str() == cancelledNumber; }, left);
        // The same patient's first operation may share the invoice: one C-section line fewer.
        QVERIFY2(!left.descriptions.contains(QStringLiteral("Gauze swabs"))
                     && left.descriptions.count(QStringLiteral("Theatre: Caesarean Section"))
                            == billed.descriptions.count(QStringLiteral("Theatre: Caesarean Section")) - 1,
                 qPrintable(billed.descriptions.join(QStringLiteral(", ")) + QStringLiteral(" → ") + left.descriptions.join(QStringLiteral(", "))));

        // The doctor's discharge home under the threshold, and a release while a post-mortem waits.
        QString why;
        QCOMPARE(send(doctor, QStringLiteral("POST"), QStringLiteral("/api/theatre/bookings/demo-booking-2/recovery-discharge"),
                      jobject({{"destination", "HOME"}}), &why), 409);
        QVERIFY2(why.contains(QStringLiteral("needs at least 9")), qPrintable(why));
        QCOMPARE(send(nurse.get(), QStringLiteral("POST"), QStringLiteral("/api/mortuary/releases"),
                      jobject({{"admissionId", "demo-body-3"}, {"releasedToName", "Jane"}, {"releasedToRelationship", ""}, {"idNumber", ""}, {"burialPermitNo", ""}}),
                      &why), 409);
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(TheatreJourney)
#include "tst_theatre_journey.moc"
