// One patient from the front desk to the pharmacy's hand-over, through each role's own screens on
// the seeded stand-in, every write read back where the next role looks for it:
//   the receptionist registers the patient and opens a visit; the nurse types the vital signs; the
//   doctor writes a note, finds a diagnosis by typing, orders two priced lab tests, a chest X-ray
//   and amoxicillin; the pharmacist receives a batch that expires before the one on the shelf and
//   bills the drug; the laboratory collects and enters the results, one high and one critical; the
//   radiologist reports the X-ray; the doctor sees the results, the critical alert and the report;
//   the hand-over is refused while the invoice is unpaid; the cashier sees the consultation, the
//   tests, the X-ray and the drug with their total, takes the payment in cash and mobile money and
//   prints the receipt; the pharmacist hands the drug over and the new, first-expiring batch drops;
//   the cashier's shift summary shows the payments by method.
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/page_printer.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/frontdesk/shift_summary_screen.h"
#include "screens/lab/lab_screen.h"
#include "screens/lab/radiology_screen.h"
#include "screens/patients/patients_screen.h"
#include "screens/pharmacy/pharmacy_screen.h"
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "screens/visits/visit_critical_alerts.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/recording_printing.h"
#include "journeys/journey_steps.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QUrl>

using namespace journey;

namespace {

// The journey finds its patient again by this name: the nurse's queue and the X-ray inbox by both
// parts, the laboratory by the last name alone. The last name must match no other lab order of the
// seeded data, since the search there has to leave exactly one row.
const QString kFirst = QStringLiteral("Zawadi");
const QString kLast = QStringLiteral("Journeyone");

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// The pharmacy's batches of an item, as its stock tab lists them: batch number -> on hand.
QMap<QString, qint64> batchesOf(PharmacyStock *stock, const QString &itemId)
{
    // Keyed by batch number, so the order in which the tab lists its batches doesn't matter to the
    // comparisons. Two rows of the item with the same number would count as one, the later
    // replacing the earlier. An item without batches gives an empty map.
    QMap<QString, qint64> out;
    for (const json::object &b : stock->batches())
        if (J(b)["itemId"].str() == itemId)
            out.insert(J(b)["batchNo"].str(), qint64(J(b)["qtyOnHand"].num()));
    return out;
}

// The invoice lines' descriptions and amounts as the workspace's line table shows them.
QStringList lineTexts(InvoiceWorkspaceDialog *workspace)
{
    // Until the invoice has loaded the list is empty, so a waiting caller simply asks again and an
    // empty optional is never dereferenced.
    QStringList out;
    if (!workspace->invoice())
        return out;
    for (const json::object &item : J(*workspace->invoice())["items"].objects())
        out << J(item)["description"].str();
    return out;
}

// Part of a description is enough and case counts: "Amoxicillin" finds a line that goes on with a
// strength or a quantity, "amoxicillin" does not. With no invoice loaded the answer is false.
bool hasLine(InvoiceWorkspaceDialog *workspace, const QString &part)
{
    const QStringList lines = lineTexts(workspace);
    return std::any_of(lines.begin(), lines.end(), [&](const QString &d) { return d.contains(part); });
}

} // namespace

// The cashier's shift summary on the shift now running, once its figures have loaded; nullptr
// when they do not.
static std::unique_ptr<ShiftSummaryScreen> openShiftSummary(DesktopApi *api)
{
    auto summary = window<ShiftSummaryScreen>(QSize(1300, 900), api, QStringLiteral("Main Hospital"), QStringLiteral("Demo"));
    // The start hour belongs to the shift and the end hour to the next: 13:59 is still morning,
    // 14:00 is afternoon, 21:00 and 06:59 are both night. The texts have to equal the entries of
    // the shift box, because they are compared with its current text and used to choose from it.
    const int hour = QTime::currentTime().hour();
    const QString shift = hour >= 7 && hour < 14 ? QStringLiteral("Morning (7AM-2PM)")
                          : hour >= 14 && hour < 21 ? QStringLiteral("Afternoon (2PM-9PM)")
                                                    : QStringLiteral("Night (9PM-7AM)");
    QComboBox *shiftBox = nullptr;
    if (!QTest::qWaitFor([&] { return (shiftBox = shown<QComboBox>(summary.get(), QStringLiteral("shift"))) != nullptr; }, kWait))
        return nullptr;
    // The first load is of the morning shift; another choice loads again.
    if (!QTest::qWaitFor([&] { return summary->data().has_value(); }, kWait))
        return nullptr;
    // The figures are kept as text before the choice is made, so that the reload can be recognised
    // by their changing. Taken after the choice, the copy might already hold the new figures and
    // the wait would look for a change that had passed.
    const QByteArray first = jsonio::serialize(json::value(*summary->data()));
    // This too is read before choosing, which changes the box's text. When the running shift is
    // already chosen there is no reload to wait for, and the three seconds are saved.
    const bool reloads = shiftBox->currentText() != shift;
    choose(shiftBox, shift);
    // Two shifts can hold the same figures: then the wait ends at its limit and they are read as they are.
    if (reloads)
        (void)QTest::qWaitFor([&] { return jsonio::serialize(json::value(*summary->data())) != first; }, 3000);
    // After midnight the night shift under way began on yesterday's date: pick it on the calendar.
    if (hour < 7) {
        // A second copy for a second reload: the first one was of the shift shown at the start and
        // says nothing about whether the date's figures have come.
        const QByteArray night = jsonio::serialize(json::value(*summary->data()));
        QPushButton *date = shown<QPushButton>(summary.get(), QStringLiteral("date"));
        if (!date)
            return nullptr;
        press(date);
        // The calendar is looked for in whichever modal window is active at each turn, since the
        // date window may not be up yet when the press returns. No modal window, or one without a
        // calendar, just keeps the wait going.
        QCalendarWidget *calendar = nullptr;
        if (!QTest::qWaitFor([&] {
                QWidget *modal = QApplication::activeModalWidget();
                return (calendar = modal ? modal->findChild<QCalendarWidget *>(QStringLiteral("datePicker")) : nullptr) != nullptr;
            }, kWait))
            return nullptr;
        // At 03:00 the running night shift began at 21:00 the day before, hence one day back.
        // Between 21:00 and midnight this branch is not entered, as the shift then began on
        // today's date.
        calendar->setSelectedDate(QDate::currentDate().addDays(-1));
        press(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        (void)QTest::qWaitFor([&] { return jsonio::serialize(json::value(*summary->data())) != night; }, 3000);
    }
    // The waits for changed figures do not decide the result: nullptr comes only from a missing
    // control or from a first load that never arrived. The caller owns the window and reads its
    // figures from data().
    return summary;
}

// The takings by method as the summary's last load gave them, exactly.
static QMap<QString, Money> takings(const ShiftSummaryScreen &summary)
{
    // Amounts stay unrounded here, while the screen shows whole shillings, so callers can compare
    // to the cent. A method with no row is absent from the map, and a summary without data gives
    // an empty one.
    QMap<QString, Money> out;
    if (!summary.data())
        return out;
    for (const json::object &row : J(*summary.data())["breakdowns"]["paymentsByMethod"].objects())
        out[J(row)["method"].str()] = J(row)["amount"].money();
    return out;
}

// The whole journey is one test function because each role works on what the one before left on
// the server. A step can't be moved or run alone: the cashier's total, for one, needs the doctor's
// orders and the pharmacist's billing.
class JourneyVisitToHandover : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the journey, when QTEST_MAIN has already made the application
    // object that the style sheet is set on.
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries(); // the areas' screens register their links, as at start-up
    }

    // A failed check returns from the function, so the first failure ends the journey there. Each
    // role's windows mostly live in a block of their own and close with it; what later steps need
    // stands outside: visitId, the pharmacy window, the doctor's queue with its workspace ws, and
    // the sums total, cash and before.
    void fromRegistrationToHandover()
    {
        // Put in place before any screen exists. The receipt is read back from this object's list
        // of printed pages near the end.
        RecordingPrinting *printing = RecordingPrinting::install();
        QList<QUrl> opened;
        // Addresses handed to a browser are collected instead, and the receipt step checks that
        // there were none. The lambda refers to a local list, so it must not outlive this
        // function; an empty opener replaces it at the end.
        WebKit::setOpenerForTests([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        // The doctor works in the program's own window (signing in with a code); every other role
        // on a client of its own beside it.
        QVERIFY2(session.signIn(email("doctor")), qPrintable(session.failure()));
        DesktopApi *doctorApi = session.state()->api();
        // These clients are declared before the windows that use them, so on leaving the function
        // the windows go first and never hold a client that is gone. The doctor's is a plain
        // pointer, fetched from the session's state.
        auto receptionApi = session.client(email("reception"));
        auto nurseApi = session.client(email("nurse"));
        auto labApi = session.client(email("lab.technician"));
        auto radiologyApi = session.client(email("radiologist"));
        auto cashierApi = session.client(email("cashier"));
        auto pharmacyApi = session.client(email("pharmacist"));
        // Of the six clients only the receptionist's has its password changed here, before her
        // first screen opens. The null test stands first so that a sign-in that failed ends as a
        // failed check and not as a crash.
        QVERIFY(receptionApi && choosePassword(receptionApi.get(), DemoSession::password, DemoSession::newPassword));
        QVERIFY2(receptionApi && nurseApi && labApi && radiologyApi && cashierApi && pharmacyApi, qPrintable(session.failure()));

        // ---- Reception: register the patient, open a visit ----------------------------------------
        QString visitId;
        {
            auto reg = window<PatientsScreen>(QSize(1300, 900), receptionApi.get(), QStringLiteral("RECEPTION"));
            QPushButton *add = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((add = pressable(reg.get(), QStringLiteral("registerPatient"))), kWait);
            press(add);
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(reg.get())), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("field:firstName"))->lineEdit(), kFirst);
            typeIn(d->findChild<TextField *>(QStringLiteral("field:lastName"))->lineEdit(), kLast);
            // Chosen by the stored value "F" and not by the label, which may be worded
            // differently. If no entry held that value, findData would give -1 and the box would
            // be left without a choice.
            QComboBox *sex = d->findChild<QComboBox *>(QStringLiteral("field:sex"));
            sex->setCurrentIndex(sex->findData(QStringLiteral("F")));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(reg.get()), QStringLiteral("Patient registered"), kWait);
            QPushButton *newVisit = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((newVisit = pressable(reg.get(), QStringLiteral("newVisit"))), kWait);
            press(newVisit);
            // Testing for the department box tells the new-visit dialog from the registration
            // dialog, which may still be closing. Nothing is filled in afterwards: the visit is
            // created with what the dialog offers by itself.
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(reg.get())) && d->findChild<QComboBox *>(QStringLiteral("department")), kWait);
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(reg.get()), QStringLiteral("Visit created"), kWait);
        }

        // ---- Nurse: the visit in her queue; the vital signs typed ----------------------------------
        {
            auto queue = window<VisitsScreen>(QSize(1360, 900), nurseApi.get(), QStringLiteral("NURSE"));
            // The nurse's client knows nothing of the visit but the patient's name, so it is found
            // by "Zawadi Journeyone". From here on its id is kept in visitId, and the later steps
            // use that wherever the records carry it.
            const auto ours = [](const json::object &v) { return VisitsScreen::_name(v) == kFirst + QLatin1Char(' ') + kLast; };
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(queue->visits().begin(), queue->visits().end(), ours), kWait);
            visitId = J(*std::find_if(queue->visits().begin(), queue->visits().end(), ours))["id"].str();
            VisitWorkspace *ws = openFromQueue(queue.get(), visitId);
            QVERIFY(ws);
            // The status is moved one step at a time: waiting for the nurse, in triage, then
            // waiting for the doctor once the vital signs are saved. The doctor's part takes it on
            // to the consultation.
            stepTo(ws, QStringLiteral("WAITING_NURSE"));
            stepTo(ws, QStringLiteral("IN_TRIAGE"));
            openTab(ws, QStringLiteral("Triage"));
            const QList<QPair<QString, QString>> vitals{{"temperature", "37.8"}, {"bloodPressure", "128/84"}, {"pulse", "96"},
                                                        {"weight", "70"}, {"height", "165"}};
            for (const auto &[key, value] : vitals) {
                TextField *field = nullptr;
                // The field is asked for by key at each turn until it is visible, and again after
                // typing, so the comparison reads the field the form holds now and not merely the
                // one typed into.
                QTRY_VERIFY_WITH_TIMEOUT((field = ws->vitalField(key)) && field->isVisible(), kWait);
                typeIn(field->lineEdit(), value);
                QCOMPARE(ws->vitalField(key)->text(), value);
            }
            // Only the presence of the line is checked, not its figure. It depends on both weight
            // and height: 70 kg at 1.65 m makes 70 / 2.7225, about 25.7.
            QTRY_VERIFY(shown<QLabel>(ws, QStringLiteral("bmiLine")));
            press(pressable(ws, QStringLiteral("saveTriage")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Triage saved"), kWait);
            // Read back: the saved triage shows the weight as typed.
            QTRY_VERIFY_WITH_TIMEOUT(showsPart(ws, QStringLiteral("70")) && shown(ws, QStringLiteral("correctTriage")), kWait);
            stepTo(ws, QStringLiteral("WAITING_DOCTOR"));
        }

        // ---- Pharmacist: a new batch of amoxicillin that expires first ----------------------------
        auto pharmacy = window<PharmacyScreen>(QSize(1360, 900), pharmacyApi.get(), QStringLiteral("PHARMACIST"));
        // The stock lists are filtered by this id, while the item box further down is chosen by
        // its label; both have to mean the same seeded item.
        const QString amoxicillin = QStringLiteral("demo-item-amox");
        // Counted from today, so the batch is unexpired whenever the test runs. It must also lie
        // before the expiry of AMX-2401, because the last stock check expects the ten handed over
        // to come from this batch.
        const QDate soon = QDate::currentDate().addDays(120);
        {
            // The tabs are waited for before "Stock" is looked up by its label: indexOf gives -1
            // for a label that isn't there yet. Using the label keeps the step independent of the
            // tab's position.
            QTRY_VERIFY_WITH_TIMEOUT(pharmacy->tabLabels().size() > 6, kWait);
            pharmacy->selectTab(int(pharmacy->tabLabels().indexOf(QStringLiteral("Stock"))));
            PharmacyStock *stock = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((stock = qobject_cast<PharmacyStock *>(pharmacy->tabContent())) && !stock->items().empty(), kWait);
            // The whole map is compared, so an unexpected extra batch fails here and not later.
            // The sums further on build on these 12: 12 + 30 = 42 offered to the doctor, and 12
            // still there after the hand-over.
            QCOMPARE(batchesOf(stock, amoxicillin), (QMap<QString, qint64>{{"AMX-2401", 12}}));
            press(pressable(stock, QStringLiteral("receiveStock")));
            QDialog *d = dialog(QStringLiteral("Receive Stock"));
            QVERIFY(d);
            choose(d->findChild<QComboBox *>(QStringLiteral("item")), QStringLiteral("Amoxicillin 500mg (AMX-500)"));
            typeIn(d->findChild<TextField *>(QStringLiteral("batchNo"))->lineEdit(), QStringLiteral("AMX-J1"));
            // The expiry is a button that opens a date window above this dialog. After OK the step
            // waits until the button itself shows the date in ISO form, so the form isn't sent
            // before it has taken the date.
            press(shown<QPushButton>(d, QStringLiteral("expiry")));
            QCalendarWidget *calendar = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((calendar = QApplication::activeModalWidget()
                                                     ? QApplication::activeModalWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker"))
                                                     : nullptr),
                                     kWait);
            calendar->setSelectedDate(soon);
            press(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
            QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(d, QStringLiteral("expiry"))
                                         && shown<QPushButton>(d, QStringLiteral("expiry"))->text() == soon.toString(Qt::ISODate), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("quantity"))->lineEdit(), QStringLiteral("30"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Stock received"), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(batchesOf(stock, amoxicillin), (QMap<QString, qint64>{{"AMX-2401", 12}, {"AMX-J1", 30}}), kWait);
        }

        // ---- Doctor: note, diagnosis, lab tests, X-ray, drug ----------------------------------------
        auto doctorQueue = window<VisitsScreen>(QSize(1360, 900), doctorApi, QStringLiteral("DOCTOR"));
        // ws belongs to this queue window's view of the visit and is used until the doctor's
        // window is replaced after the report; it is then fetched again.
        VisitWorkspace *ws = openFromQueue(doctorQueue.get(), visitId);
        QVERIFY(ws);
        // The nurse's vitals reached the doctor.
        openTab(ws, QStringLiteral("Triage"));
        QTRY_VERIFY_WITH_TIMEOUT(showsPart(ws, QStringLiteral("128/84")), kWait);
        stepTo(ws, QStringLiteral("IN_CONSULT"));
        openTab(ws, QStringLiteral("Doctor"));
        QTRY_VERIFY_WITH_TIMEOUT(pressable(ws, QStringLiteral("saveNote")), kWait);
        typeIn(ws->noteField(QStringLiteral("complaints"))->textEdit(), QStringLiteral("Fever and palpitations for two days"));
        typeIn(ws->noteField(QStringLiteral("assessment"))->textEdit(), QStringLiteral("Malaria; check potassium"));
        QCOMPARE(ws->noteField(QStringLiteral("complaints"))->text(), QStringLiteral("Fever and palpitations for two days"));
        press(pressable(ws, QStringLiteral("saveNote")));
        // The visit is new and had no note, so exactly one card means that the note was stored,
        // and stored once.
        QTRY_COMPARE_WITH_TIMEOUT(ws->findChildren<QWidget *>(QStringLiteral("noteCard")).size(), qsizetype(1), kWait);

        openTab(ws, QStringLiteral("Dx"));
        QTRY_VERIFY_WITH_TIMEOUT(ws->dxSearchField() && ws->dxSearchField()->isVisible(), kWait);
        typeIn(ws->dxSearchField()->lineEdit(), QStringLiteral("malaria"));
        QCOMPARE(ws->dxSearchField()->text(), QStringLiteral("malaria"));
        // The first hit shown is taken, whichever it is. That it was the intended one is checked
        // only after adding, by the name "Malaria, unspecified" in the workspace.
        ListRow *hit = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hit = shown<ListRow>(ws, QStringLiteral("dxHit"))), kWait);
        press(hit);
        {
            QDialog *d = dialog(QStringLiteral("Add Diagnosis"));
            QVERIFY(d);
            typeIn(d->findChild<TextField *>(QStringLiteral("dxNotes"))->textEdit(), QStringLiteral("RDT positive"));
            press(action(d));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Diagnosis added"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ws->diagnoses().size(), size_t(1), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(showsPart(ws, QStringLiteral("Malaria, unspecified")), kWait);

        openTab(ws, QStringLiteral("Lab"));
        press(pressable(ws, QStringLiteral("orderLab")));
        {
            QDialog *d = dialog(QStringLiteral("New Lab Order"));
            QVERIFY(d);
            // The dialog opens with one empty row, so only the second test needs a row added. The
            // order matters later: potassium is result 0 and glucose result 1 when the laboratory
            // enters the values.
            for (int i = 0; i < 2; ++i) {
                const QString test = i == 0 ? QStringLiteral("Potassium") : QStringLiteral("Fasting Blood Glucose");
                if (i == 1)
                    press(shown<QPushButton>(d, QStringLiteral("addLabRow")));
                SearchBox *search = nullptr;
                // value(i) gives a null pointer while the list is still too short, so the wait
                // goes on until the added row exists.
                QTRY_VERIFY((search = d->findChildren<SearchBox *>(QStringLiteral("labSearch")).value(i)) && search->isVisible());
                typeIn(search->lineEdit(), test);
                chooseOffer(search, test);
            }
            QTRY_VERIFY(showsPart(d, QStringLiteral("UGX 15000")) && showsPart(d, QStringLiteral("UGX 8000")));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
        }
        // Sending the order changes the visit's status by itself; no stepTo is needed, and the
        // next check reads the new status on the screen.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Lab order submitted — visit set to Lab Requested"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusShown(ws), QStringLiteral("LAB REQUESTED"), kWait);

        openTab(ws, QStringLiteral("Radiology"));
        press(pressable(ws, QStringLiteral("newRadOrder")));
        {
            QDialog *d = dialog(QStringLiteral("New Radiology Order"));
            QVERIFY(d);
            // The entry's text includes the price, so another price in the catalogue already fails
            // here. The 40,000 is part of the total the cashier checks.
            choose(shown<QComboBox>(d, QStringLiteral("radCatalogue")), QStringLiteral("Chest X-ray (PA) · UGX 40000"));
            typeIn(shown<TextField>(d, QStringLiteral("radIndication"))->textEdit(), QStringLiteral("Fever, rule out pneumonia"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Radiology order placed"), kWait);
        QPushButton *toInvoice = nullptr;
        // The X-ray reaches the invoice through this button, the drug through the pharmacist's
        // "Bill". The lab tests need no such press in this journey: the cashier finds their lines
        // on the invoice all the same.
        QTRY_VERIFY_WITH_TIMEOUT((toInvoice = pressable(ws, QStringLiteral("radToInvoice"))), kWait);
        press(toInvoice);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Added to invoice"), kWait);

        press(pressable(ws, QStringLiteral("quickPrescribe")));
        {
            QDialog *d = openDialog();
            QVERIFY(d);
            auto *drug = shownIn<TextField>(d, QStringLiteral("rxDrug"));
            typeIn(drug->lineEdit(), QStringLiteral("Amox"));
            ListRow *match = nullptr;
            // Rows for the letters typed so far may show first, so the wait is for the title
            // itself and not just for some row.
            QTRY_VERIFY_WITH_TIMEOUT((match = shownIn<ListRow>(d, QStringLiteral("rxMatch")))
                                         && match->titleLabel()->text() == QLatin1String("Amoxicillin 500mg"), kWait);
            // Both batches count: 12 on the shelf and the 30 just received.
            QCOMPARE(match->subtitleLabel()->text(), QStringLiteral("UGX 1500 · In stock: 42"));
            press(match);
            typeIn(shownIn<TextField>(d, QStringLiteral("rxDose"))->lineEdit(), QStringLiteral("500"));
            // The quantity feeds two later checks: 10 × 1,500 = 15,000 on the invoice, and 30 - 10
            // = 20 left in the new batch.
            retype(shownIn<TextField>(d, QStringLiteral("rxQuantity"))->lineEdit(), QStringLiteral("10"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Prescription sent to pharmacy"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(ws->tabLabels().contains(QStringLiteral("Rx (1)")), kWait);

        // ---- Pharmacist: the prescription reaches the queue and is billed ---------------------------
        {
            pharmacy->selectTab(0);
            // Looked up at each use, because a reply may build the table anew. clickCell is given
            // the lookup and the test for the record, not a table and a row number, so it presses
            // the record's row in the table that stands at that moment.
            const auto pending = [&] { return shown<RecordsTable>(pharmacy.get(), QStringLiteral("pending")); };
            // Both the visit and the drug must match, as the queue also lists other patients'
            // prescriptions and a visit may have more than one.
            const auto ours = [&](const json::object &r) {
                return J(r)["visitId"].str() == visitId && J(r)["drugName"].str() == QLatin1String("Amoxicillin 500mg");
            };
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(pending(), ours) >= 0, kWait);
            QCOMPARE(cellText(pending(), rowOf(pending(), ours), 5), QStringLiteral("Bill"));
            clickCell(pending, ours, 5);
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Prescription billed. Drug added to patient invoice."), kWait);
        }

        // ---- Laboratory: collect, then the results: glucose high, potassium critical ------------------
        {
            auto lab = window<LabScreen>(QSize(1360, 900), labApi.get());
            const auto ours = [&](const json::object &o) { return J(o)["visitId"].str() == visitId; };
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(lab->orders().begin(), lab->orders().end(), ours), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!lab->catalogue().empty(), kWait);
            typeIn(lab->findChild<TextField *>(QStringLiteral("labSearch"))->lineEdit(), kLast);
            // With a single order left, row 0 can stand for it in the clicks that follow. Without
            // the filter, row 0 might be another patient's order.
            QTRY_COMPARE(lab->shown().size(), size_t(1));
            auto *table = lab->findChild<RecordsTable *>(QStringLiteral("labTable"));
            QCOMPARE(cellText(table, 0, 1).contains(QLatin1String("Potassium")), true);
            // The same cell does two jobs: the first press records the sample, the second opens
            // the result entry. The new status and a cell with text again are waited for in
            // between, or the second press could come too early.
            clickCell(table, 0, 5);
            QTRY_COMPARE_WITH_TIMEOUT(J(lab->shown().front())["status"].str(), QStringLiteral("SAMPLE_COLLECTED"), kWait);
            QTRY_VERIFY(!cellText(table, 0, 5).isEmpty());
            clickCell(table, 0, 5);
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(lab.get())) && d->findChild<QWidget *>(QStringLiteral("resultEntry")), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("field:result:0"))->lineEdit(), QStringLiteral("7.2"));
            typeIn(d->findChild<TextField *>(QStringLiteral("field:result:1"))->lineEdit(), QStringLiteral("7.9"));
            // Nobody chooses this flag: the form sets it from the 7.9 typed. For potassium the
            // check asks only that 7.2 isn't called normal; that it is critical shows later, in
            // the doctor's alert.
            QTRY_COMPARE(d->findChild<QComboBox *>(QStringLiteral("flag:1"))->currentText(), QStringLiteral("HIGH"));
            QVERIFY(d->findChild<QComboBox *>(QStringLiteral("flag:0"))->currentText() != QLatin1String("NORMAL"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            // Read from all the orders and not from the filtered list, and found by the visit, so
            // it doesn't depend on what the search still shows.
            QTRY_COMPARE_WITH_TIMEOUT(J(*std::find_if(lab->orders().begin(), lab->orders().end(), ours))["status"].str(),
                                      QStringLiteral("COMPLETED"), kWait);
        }

        // ---- Radiologist: the X-ray reported -----------------------------------------------------
        const QString report = QStringLiteral("Patchy right lower zone consolidation. Impression: early pneumonia.");
        {
            auto inbox = window<RadiologyScreen>(QSize(1300, 860), radiologyApi.get());
            // Found by the patient's full name, which in these records is under patient_name. Only
            // the request's own id is then passed to openRequest.
            const auto ours = [&](const json::object &r) { return J(r)["patient_name"].str() == kFirst + QLatin1Char(' ') + kLast; };
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(inbox->requests().begin(), inbox->requests().end(), ours), kWait);
            inbox->openRequest(J(*std::find_if(inbox->requests().begin(), inbox->requests().end(), ours))["id"].str());
            QPushButton *write = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((write = pressable(inbox.get(), QStringLiteral("writeReport"))), kWait);
            press(write);
            QDialog *d = dialog(QStringLiteral("Write Imaging Report"));
            QVERIFY(d);
            typeIn(d->findChild<TextField *>(QStringLiteral("reportText"))->textEdit(), report);
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_VERIFY2_WITH_TIMEOUT(showsPart(inbox.get(), QStringLiteral("Report submitted")),
                                      qPrintable(shownTexts(inbox.get()).join(" | ")), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(inbox->selected() && J(*inbox->selected())["status"].str() == QLatin1String("REPORTED"), kWait);
        }

        // ---- Doctor: results, the critical alert and the report in the workspace -------------------
        doctorQueue.reset();
        // The old window is gone before this one opens, so the results and the report must come
        // from a fresh load. ws pointed into the old one and has to be fetched again. The new
        // window stays open because the cashier's step reads the visit code through ws.
        doctorQueue = window<VisitsScreen>(QSize(1360, 900), doctorApi, QStringLiteral("DOCTOR"));
        ws = openFromQueue(doctorQueue.get(), visitId);
        QVERIFY(ws);
        openTab(ws, QStringLiteral("Lab"));
        // Only the number was typed in the laboratory; the test's name and unit are joined to it
        // on the doctor's screen.
        QTRY_VERIFY_WITH_TIMEOUT(showsPart(ws, QStringLiteral("Potassium: 7.2 mmol/L")), kWait);
        QVERIFY2(showsPart(ws, QStringLiteral("Fasting Blood Glucose: 7.9 mmol/L")), qPrintable(shownTexts(ws).join(" | ")));
        QVERIFY(showsPart(ws, QStringLiteral("[HIGH]")));
        QVERIFY2(!showsText(ws, QStringLiteral("Lab Test")), "a lab row without its test's name");
        VisitCriticalAlerts *banner = nullptr;
        // Exactly one alert: potassium at 7.2 raises it, while glucose, merely high, must not add
        // a second.
        QTRY_VERIFY_WITH_TIMEOUT((banner = ws->findChild<VisitCriticalAlerts *>()) && banner->alerts().size() == 1, kWait);
        QCOMPARE(J(banner->alerts().front())["status"].str(), QStringLiteral("OPEN"));
        QVERIFY(J(banner->alerts().front())["detail"].str().contains(QLatin1String("Potassium")));
        openTab(ws, QStringLiteral("Radiology"));
        QTRY_VERIFY_WITH_TIMEOUT(showsPart(ws, QStringLiteral("early pneumonia")), kWait);

        // ---- Pharmacist: the hand-over waits for the payment -----------------------------------------
        pharmacy->selectTab(1);
        QWidget *dispenseView = pharmacy->findChild<QWidget *>(QStringLiteral("dispenseQueue"));
        QVERIFY(dispenseView);
        press(onTop(dispenseView, QStringLiteral("refresh")));
        QFrame *entry = nullptr;
        // The entry must be visible and the loading over before the next check. That one asks for
        // the absence of a usable button, and it would pass for the wrong reason on a list still
        // being filled.
        QTRY_VERIFY_WITH_TIMEOUT((entry = pharmacy->findChild<QFrame *>(QStringLiteral("entry:") + visitId)) && entry->isVisible()
                                     && !pharmacy->isLoading(), kWait);
        QVERIFY2(!pressable(entry, QStringLiteral("dispenseAll")), "the drug can be handed over before it is paid");

        // ---- Cashier: every line and the total; paid in two methods; the receipt ---------------------
        Money total, cash;
        // What the cashier took earlier in this shift, as her summary shows it.
        QMap<QString, Money> before;
        {
            // Read before any payment is made, since the shift may already hold takings. The last
            // step adds this journey's two payments to these figures instead of expecting fixed
            // sums.
            auto summary = openShiftSummary(cashierApi.get());
            QVERIFY(summary);
            QTRY_VERIFY_WITH_TIMEOUT(summary->data().has_value(), kWait);
            before = takings(*summary);
        }
        {
            auto desk = window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            TextField *search = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((search = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && search->isVisible(), kWait);
            // The visit code narrows the desk's list to one invoice, which is why the click below
            // can accept any card. An empty code would filter nothing, so it is ruled out first.
            const QString code = J(ws->visit())["visitCode"].str();
            QVERIFY(!code.isEmpty());
            typeIn(search->lineEdit(), code);
            QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                         && desk->invoiceList()->recordsModel()->records().size() == 1, kWait);
            QVERIFY(clickCard(desk->invoiceList(), [](const json::object &) { return true; }));
            InvoiceWorkspaceDialog *workspace = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), kWait);
            // A new visit's invoice starts without a consultation line (the new-visit dialog sets no
            // service fee): the cashier adds it from the catalogue.
            addConsultation(workspace);
            // A failed check inside a helper returns only from the helper. Without asking here,
            // the journey would go on with an invoice that lacks its consultation and fail later
            // with a misleading message.
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(hasLine(workspace, QStringLiteral("Consultation")) && !workspace->isMoving(), kWait);
            // Five lines: the consultation, two lab tests, the X-ray and the drug. The exact count
            // also catches a line billed twice, which looking for each name would not.
            QTRY_VERIFY2_WITH_TIMEOUT(J(*workspace->invoice())["items"].size() == 5, qPrintable(lineTexts(workspace).join(", ")), kWait);
            for (const char *part : {"Consultation", "Potassium", "Fasting Blood Glucose", "Chest X-ray", "Amoxicillin"})
                QVERIFY2(hasLine(workspace, QString::fromLatin1(part)), qPrintable(lineTexts(workspace).join(", ")));
            // 20,000 + 15,000 + 8,000 + 40,000 + 10 × 1,500.
            total = Money::of(98000);
            QCOMPARE(J(*workspace->invoice())["totalAmount"].money(), total);
            // The half shilling is deliberate input for the checks to the cent: it leaves 98,000 -
            // 60,000.50 = 37,999.50 for the second payment.
            cash = *Money::parse(QStringLiteral("60000.50"));

            // Part in cash, the rest by mobile money.
            QPushButton *collect = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((collect = pressable(workspace, QStringLiteral("collectPayment"))), kWait);
            press(collect);
            QDialog *d = dialog(QStringLiteral("Collect Payment"));
            QVERIFY(d);
            // The dialog offers the whole amount due, so the text has to be replaced, not added
            // to, for a part payment.
            QCOMPARE(Money::parse(d->findChild<TextField *>(QStringLiteral("amount"))->text()), std::optional<Money>(total));
            retype(d->findChild<TextField *>(QStringLiteral("amount"))->lineEdit(), QStringLiteral("60000.50"));
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Payment collected"), kWait);
            // The button is fetched again once the first payment is done, as the workspace may
            // have rebuilt it. It must still be there, because the invoice is only partly paid.
            QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving() && (collect = pressable(workspace, QStringLiteral("collectPayment"))), kWait);
            // Read back as stored: to the cent.
            QCOMPARE(J(*workspace->invoice())["payments"].size(), size_t(1));
            QVERIFY2(J(*workspace->invoice())["payments"].at(0)["amount"].money() == cash,
                     qPrintable(J(*workspace->invoice())["payments"].at(0)["amount"].str()));
            press(collect);
            QTRY_VERIFY_WITH_TIMEOUT((d = dialog(QStringLiteral("Collect Payment"))), kWait);
            // What is left, to the cent.
            QVERIFY2(Money::parse(d->findChild<TextField *>(QStringLiteral("amount"))->text()) == std::optional<Money>(total - cash),
                     qPrintable(d->findChild<TextField *>(QStringLiteral("amount"))->text() + QStringLiteral(" offered, ") + (total - cash).ugx() + QStringLiteral(" left")));
            // The label chosen here comes back as MOMO_MANUAL in the shift summary, where the last
            // step looks for it.
            choose(d->findChild<QComboBox *>(QStringLiteral("method")), QStringLiteral("Mobile Money (MTN / Airtel)"));
            typeIn(d->findChild<TextField *>(QStringLiteral("reference"))->lineEdit(), QStringLiteral("MM-778812"));
            press(action(d));
            // While the workspace is being redrawn there may be no badge; the empty text then
            // keeps the wait going instead of reading through a null pointer.
            QTRY_COMPARE_WITH_TIMEOUT(shown<QLabel>(workspace, QStringLiteral("statusBadge"))
                                          ? shown<QLabel>(workspace, QStringLiteral("statusBadge"))->text() : QString(),
                                      QStringLiteral("PAID"), kWait);
            QTRY_VERIFY(!workspace->isMoving());
            QCOMPARE(J(*workspace->invoice())["payments"].size(), size_t(2));

            QPushButton *receipt = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((receipt = pressable(workspace, QStringLiteral("printReceipt"))), kWait);
            press(receipt);
            // The print dialog on the receipt, on its 80 mm roll; nothing handed to a browser.
            QTRY_COMPARE_WITH_TIMEOUT(printing->printed.size(), qsizetype(1), kWait);
            const QString html = printing->printed.first().html;
            QVERIFY2(html.contains(total.grouped()), qPrintable(html));
            // The receipt names whom it is for.
            QVERIFY2(html.contains(kFirst + QLatin1Char(' ') + kLast), qPrintable(html));
            QVERIFY(html.contains(code));
            // The width is that of the whole sheet, margins included. Half a millimetre either way
            // is allowed, so 79.5 to 80.5 is the range that passes.
            QVERIFY(std::abs(PagePrinter::suggestedLayout(html).fullRect(QPageLayout::Millimeter).width() - 80) < 0.5);
            QVERIFY(opened.isEmpty());
            press(pressable(workspace, QStringLiteral("close")));
        }

        // ---- Pharmacist: handed over; the first-expiring batch drops -----------------------------------
        {
            // The payment was made on the cashier's client, so the pharmacist's list is loaded
            // again before the button is expected. The entry is looked up anew too, since a reload
            // may replace its frame.
            press(onTop(dispenseView, QStringLiteral("refresh")));
            QPushButton *handOver = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((entry = pharmacy->findChild<QFrame *>(QStringLiteral("entry:") + visitId))
                                         && (handOver = pressable(entry, QStringLiteral("dispenseAll"))), kWait);
            press(handOver);
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(pharmacy.get())), kWait);
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Drugs dispensed. Stock has been reduced."), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!pharmacy->isLoading(), kWait);
            pharmacy->selectTab(int(pharmacy->tabLabels().indexOf(QStringLiteral("Stock"))));
            PharmacyStock *stock = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((stock = qobject_cast<PharmacyStock *>(pharmacy->tabContent())) && !stock->items().empty(), kWait);
            // Ten leave AMX-J1, 30 to 20, although the 12 of AMX-2401 would have been enough. This
            // shows that the batch is picked by expiry and not by which came in first.
            QTRY_COMPARE_WITH_TIMEOUT(batchesOf(stock, amoxicillin), (QMap<QString, qint64>{{"AMX-2401", 12}, {"AMX-J1", 20}}), kWait);
        }

        // ---- The cashier's shift: the two payments by method, on top of what she took before ----------
        {
            auto summary = openShiftSummary(cashierApi.get());
            QVERIFY(summary);
            QFrame *payments = nullptr;
            // A method without earlier takings isn't in the map, and the lookup then gives a
            // default Money to add to. For mobile money the addition is 98,000 - 60,000.50 =
            // 37,999.50.
            const Money cashNow = before[QStringLiteral("CASH")] + cash;
            const Money mobileNow = before[QStringLiteral("MOMO_MANUAL")] + (total - cash);
            QTRY_VERIFY_WITH_TIMEOUT((payments = shown<QFrame>(summary.get(), QStringLiteral("paymentsBreakdown")))
                                         && showsText(payments, mobileNow.rounded().grouped()), kWait);
            // Whole shillings on the summary: 60,000.50 shows as 60,001, the rest as its rounded figure.
            QVERIFY2(showsText(payments, QStringLiteral("CASH")) && showsText(payments, cashNow.rounded().grouped())
                         && showsText(payments, mobileNow.rounded().grouped()),
                     qPrintable(shownTexts(payments).join(" | ")));
            // The rounded figures on the screen can't prove the sums: with nothing taken before,
            // 60,001 and 38,000 would make 98,001. The loaded amounts are therefore compared
            // unrounded.
            const QMap<QString, Money> after = takings(*summary);
            QCOMPARE(after.value(QStringLiteral("CASH")), cashNow);
            QCOMPARE(after.value(QStringLiteral("MOMO_MANUAL")), mobileNow);
        }

        // Takes out the lambda that refers to this function's list before that list goes away.
        // Stopping the session is itself checked, so a failure there fails the test.
        WebKit::setOpenerForTests({});
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(JourneyVisitToHandover)
#include "tst_journey_visit_to_handover.moc"
