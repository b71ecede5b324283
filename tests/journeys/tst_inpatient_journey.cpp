// A stay on the wards against the real program and stand-in with the demo data, a client per role:
// the site administrator sets up "Ward A"; the nurse admits a patient with an open visit into its
// bed B1, which the doctor's patient profile and the administrator's ward card show; the doctor
// reads the nurse's note on the chart; the nurse discharges with the invoice, which the cashier
// finds on the billing desk with its ward-stay line and total; and B1 is free again. The patient
// comes back on the same visit and the second stay's day is added to that invoice; a referred
// patient arrives on the bed held for her, is charted and is invoiced at discharge.
#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/money.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/inpatient/inpatient_screen.h"
#include "screens/inpatient/wards_screen.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/patients/patients_screen.h"
#include "support/agent_fixture.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"
#include "journeys/journey_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

namespace {

using journey::clickCard;
using journey::press;
using journey::typeIn;
using journey::kWait;

// Selects an entry by its visible label, matched exactly and with case, so labels must be given as
// the box shows them. Like the other void helpers here, it reports through QVERIFY, which by
// default ends the helper alone: the calling function carries on with its next line after a
// failure.
void choose(QComboBox *box, const QString &label)
{
    QVERIFY(box);
    const int at = box->findText(label);
    QVERIFY2(at >= 0, qPrintable(label));
    // Setting the index from code emits currentIndexChanged but not activated, so what the screen
    // does on a choice must hang on the former to run here.
    box->setCurrentIndex(at);
}

// Opens the chart of the admission from the office's Current Admissions, as staff do.
void openFromCurrent(InpatientScreen *office, const QString &admissionId)
{
    // The list is looked up among shown widgets, so its tab has to be in front before the search
    // for the card begins.
    press(shown<QPushButton>(office, QStringLiteral("tab:admissions")));
    const auto isIt = [&](const json::object &a) { return J(a)["id"].str() == admissionId; };
    // The click is itself the condition waited for: the list is looked up afresh on each try and
    // the trying ends with the first click that lands, so no pointer to a list is kept while the
    // screen reloads.
    if (!QTest::qWaitFor([&] { return clickCard(shown<CardList>(office, QStringLiteral("currentAdmissions")), isIt); }, kWait)) {
        QStringList listed;
        // On failure the message lists the records of hidden lists too, which tells a stay that is
        // absent from one that sits in a list not on show.
        for (CardList *list : office->findChildren<CardList *>(QStringLiteral("currentAdmissions")))
            for (const json::object &a : list->recordsModel()->records())
                listed << J(a)["id"].str() + (list->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
        QFAIL(qPrintable(QStringLiteral("no card of ") + admissionId + QStringLiteral(" among: ") + listed.join(QStringLiteral(", "))
                         + QStringLiteral(" on tab ") + office->tab()));
    }
    // The chart loads after the click. Comparing the id matters as well as having a chart, because
    // the same office opens several stays in turn and could still hold the previous one.
    QTRY_VERIFY_WITH_TIMEOUT(office->openAdmission() && J(*office->openAdmission())["id"].str() == admissionId, kWait);
}

// Reads one record straight from the API, waiting at most ten seconds. A failed call gives an
// empty object rather than a test failure, so a caller sees it as empty fields.
json::object getObject(DesktopApi *api, const QString &path)
{
    auto got = runCall(api->getList(path), 10000);
    return got.ok() ? *got.value : json::object();
}

// A nursing note on the open chart, as the nurse writes it.
void addNote(InpatientScreen *office, const QString &text)
{
    // The action buttons belong to the opened chart, so the wait covers the time between opening
    // it and its being drawn.
    QTRY_VERIFY_WITH_TIMEOUT(shown(office, QStringLiteral("action:Nursing Note")), 10000);
    clickAsUser(shown(office, QStringLiteral("action:Nursing Note")));
    QDialog *note = waitForDialog(QStringLiteral("Add Nursing Note"));
    QVERIFY(note);
    typeAsUser(shown(note, QStringLiteral("nursingNote")), text);
    clickAsUser(buttonWithText(note, QStringLiteral("Save Note")));
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(office), QStringLiteral("Note added"), 10000);
}

// The id of the patient's stay among the office's Current Admissions, empty when none.
QString currentStayOf(InpatientScreen *office, const QString &patientId)
{
    // Looks the stay up by patient because the admission's id is made by the program and the
    // dialogs do not hand it back. The result of the wait is dropped on purpose: a timeout leaves
    // the id empty, which says the same.
    press(shown<QPushButton>(office, QStringLiteral("tab:admissions")));
    QString id;
    (void)QTest::qWaitFor([&] {
        // The list can be missing while the tab changes, and its records can arrive later than the
        // list, so both are looked at again on each try.
        if (CardList *current = shown<CardList>(office, QStringLiteral("currentAdmissions")))
            for (const json::object &a : current->recordsModel()->records())
                if (J(a)["patientId"].str() == patientId)
                    id = J(a)["id"].str();
        return !id.isEmpty();
    }, kWait);
    return id;
}

// Discharges the open chart's patient with the invoice ticked; the toast it ends with.
QString dischargeOpen(InpatientScreen *office)
{
    // Needs a chart already open in the office. It answers with text instead of using QVERIFY,
    // since that macro's bare return does not compile in a function with a result; a step that
    // fails returns its own message, which cannot match the discharge toast the callers expect.
    clickAsUser(shown(office, QStringLiteral("action:Discharge")));
    QDialog *discharge = waitForDialog(QStringLiteral("Discharge Patient"));
    if (!discharge)
        return QStringLiteral("no discharge dialog");
    QCheckBox *tick = shown<QCheckBox>(discharge, QStringLiteral("finalizeInvoice"));
    // The box must come ticked by the dialog itself. The helper does not tick it, so a changed
    // default shows up as "no invoice offered".
    if (!tick || !tick->isChecked())
        return QStringLiteral("no invoice offered");
    clickAsUser(buttonWithText(discharge, QStringLiteral("Confirm Discharge")));
    // The toast is stored on each try, so after a timeout the caller gets the last one seen and
    // can print it. Waiting on the prefix alone lets the caller judge the invoice number and
    // amount.
    QString toast;
    (void)QTest::qWaitFor([&] { return (toast = lastToast(office)).startsWith(QStringLiteral("Patient discharged.")); }, 15000);
    return toast;
}

// Admits the patient (found by first name) into the ward and bed offered with those labels, opens
// the stay's chart and discharges it with the invoice: the toast the discharge ends with.
QString stayAndDischarge(InpatientScreen *office, const QString &patientId, const QString &first, const QString &offer, const QString &ward,
                         const QString &bed)
{
    // Follows the dialog in the order it fills itself: patient, then the linked visit, then ward,
    // then that ward's beds. Each wait guards the next choice, and each early return names the
    // step that did not come about.
    clickAsUser(shown<QPushButton>(office, QStringLiteral("admitPatient")));
    QDialog *admit = waitForDialog(QStringLiteral("Admit Patient"));
    if (!admit)
        return QStringLiteral("no admit dialog");
    typeAsUser(shown(admit, QStringLiteral("admitSearch")), first);
    if (!pickOffer(admit->findChild<SearchBox *>(QStringLiteral("admitPicker")), offer))
        return QStringLiteral("the patient is not found");
    if (!QTest::qWaitFor([&] { return shown(admit, QStringLiteral("activeVisit")) != nullptr; }, 10000))
        return QStringLiteral("no active visit linked");
    choose(shown<QComboBox>(admit, QStringLiteral("admitWard")), ward);
    // The beds are fetched for the chosen ward, so the box is looked up again on each try until it
    // offers the wanted label; choosing at once could find it absent or still without that bed.
    if (!QTest::qWaitFor([&] {
            auto *beds = shown<QComboBox>(admit, QStringLiteral("admitBed"));
            return beds && beds->findText(bed) >= 0;
        }, 10000))
        return QStringLiteral("the bed is not offered");
    choose(shown<QComboBox>(admit, QStringLiteral("admitBed")), bed);
    clickAsUser(buttonWithText(admit, QStringLiteral("Admit Patient")));
    // The office's previous toast was of a discharge, so this text can only come from the new
    // admission. If it does not come, the last toast is added to the message to show why.
    if (!QTest::qWaitFor([&] { return lastToast(office) == QLatin1String("Patient admitted"); }, 15000))
        return QStringLiteral("not admitted: ") + lastToast(office);
    // The stay is new, so its id has to be read from the list; an id kept from an earlier stay of
    // the same patient would open the wrong chart.
    const QString id = currentStayOf(office, patientId);
    openFromCurrent(office, id);
    return dischargeOpen(office);
}

// Gives the status text of a bed tile, or an empty string while the tile is not shown. That lets
// callers poll it right after clicking a ward, before its beds are drawn.
QString bedStatus(QWidget *office, const QString &bed)
{
    QWidget *tile = shown(office, QStringLiteral("bed:") + bed);
    if (!tile)
        return {};
    auto *label = tile->findChild<QLabel *>(QStringLiteral("bedStatus"));
    return label ? label->text() : QString();
}

} // namespace

// The journey is one slot because each part feeds the next: the ward made first is admitted into,
// the stay is charted and discharged, and the first invoice's number and total are what the second
// stay is measured against.
class TestInpatientJourney : public QObject
{
    Q_OBJECT

private slots:
    void aStayOnTheWards()
    {
        // Declared first so that it is destroyed last, after the clients and offices below,
        // including when a failed check leaves the function early.
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        auto adminApi = session.client(QStringLiteral("site.admin@demo.veltora.test"));
        auto nurseApi = session.client(QStringLiteral("nurse@demo.veltora.test"));
        auto cashierApi = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(adminApi && nurseApi && cashierApi, qPrintable(session.failure()));
        // The doctor signs in at the window (with the authenticator code the account asks for).
        QVERIFY2(session.signIn(QStringLiteral("doctor@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        // A plain pointer borrowed from the session's state, unlike the three clients above, which
        // this function holds itself.
        DesktopApi *doctorApi = session.state()->api();

        // The administrator adds "Ward A" with beds B1 and B2 at the main site.
        WardsScreen wards(adminApi.get(), QStringLiteral("SITE_ADMIN"));
        wards.resize(1300, 900);
        wards.show();
        auto *chooser = shown<QComboBox>(&wards, QStringLiteral("siteChooser"));
        // The sites arrive after the window is shown, so the wait for a second entry keeps the
        // choice from running on a box that is not yet filled.
        QTRY_VERIFY_WITH_TIMEOUT(chooser->count() > 1, 10000);
        choose(chooser, QStringLiteral("Main Hospital"));
        // Choosing a site is what brings up the office, and its site is set later still; both are
        // needed before its tabs are used.
        QTRY_VERIFY_WITH_TIMEOUT(wards.office() && wards.office()->site(), 10000);
        InpatientScreen *adminOffice = wards.office();
        press(shown<QPushButton>(adminOffice, QStringLiteral("tab:wards")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(adminOffice, QStringLiteral("addWard")), 10000);
        clickAsUser(shown(adminOffice, QStringLiteral("addWard")));
        QDialog *form = waitForDialog(QStringLiteral("Add New Ward"));
        QVERIFY(form);
        typeAsUser(shown(form, QStringLiteral("wardName")), QStringLiteral("Ward A"));
        typeAsUser(shown(form, QStringLiteral("wardRate")), QStringLiteral("50000"));
        // Replaces the content instead of typing after it, so the count ends as 2 whatever the
        // field held.
        replaceAsUser(shown(form, QStringLiteral("bedCount")), QStringLiteral("2"));
        typeAsUser(shown(form, QStringLiteral("bedPrefix")), QStringLiteral("B"));
        // Two beds with the prefix B must come out as B1 and B2. The bed labels and tile names
        // used further down rest on this numbering.
        QCOMPARE(shown<QLabel>(form, QStringLiteral("bedPreview"))->text(), QStringLiteral("Will create 2 beds: B1, B2"));
        clickAsUser(buttonWithText(form, QStringLiteral("Create Ward")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(adminOffice), QStringLiteral("Ward created"), 15000);
        QString wardId;
        // The ward's id is known only from its card's object name, "ward:" and then the id, so
        // mid(5) drops those five characters: "ward:x1" would give "x1". The card is recognised by
        // a label reading exactly "Ward A", as other wards may be listed.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (QWidget *w : adminOffice->findChildren<QWidget *>())
                if (w->isVisible() && w->objectName().startsWith(QStringLiteral("ward:")))
                    for (QLabel *l : w->findChildren<QLabel *>())
                        if (l->text() == QLatin1String("Ward A"))
                            wardId = w->objectName().mid(5);
            return !wardId.isEmpty();
        }()), 10000);

        // The nurse admits a patient of today's queue whose visit is open.
        const json::object patient = getObject(nurseApi.get(), QStringLiteral("/api/patients/demo-pat-7"));
        const QString first = J(patient)["firstName"].str();
        // A failed read above gives an empty object, and this is where it is noticed, before an
        // empty name is typed into the search.
        QVERIFY(!first.isEmpty());
        InpatientScreen nurse(nurseApi.get(), std::nullopt, QStringLiteral("NURSE"));
        nurse.resize(1300, 900);
        nurse.show();
        QTRY_VERIFY_WITH_TIMEOUT(shown(&nurse, QStringLiteral("statAdmitted")), 15000);
        // The figure depends on the demo data, so it is remembered here and later only has to
        // differ, not to reach a fixed number.
        const QString admittedBefore = shown(&nurse, QStringLiteral("statAdmitted"))->findChildren<QLabel *>().first()->text();
        clickAsUser(shown<QPushButton>(&nurse, QStringLiteral("admitPatient")));
        QDialog *admit = waitForDialog(QStringLiteral("Admit Patient"));
        QVERIFY(admit);
        typeAsUser(shown(admit, QStringLiteral("admitSearch")), first);
        // The offer is matched by its full text, name and patient code, so another patient with
        // the same first name is not taken.
        chooseOffer(admit->findChild<SearchBox *>(QStringLiteral("admitPicker")),
                    first + QLatin1Char(' ') + J(patient)["lastName"].str() + QStringLiteral(" — ") + J(patient)["patientCode"].str());
        QTRY_VERIFY_WITH_TIMEOUT(shown(admit, QStringLiteral("activeVisit")), 10000);
        QVERIFY(shown<QLabel>(admit, QStringLiteral("activeVisit"))->text().startsWith(QStringLiteral("Active visit detected: ")));
        // The label is built from the ward's name, kind and daily rate, so it also proves that the
        // 50000 typed by the administrator reached the nurse.
        choose(shown<QComboBox>(admit, QStringLiteral("admitWard")), QStringLiteral("Ward A (GENERAL) — 50,000 UGX/day"));
        // Three entries are the two beds and one entry that is not a bed. The box is looked up
        // twice so that the count is not read from a null pointer.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QComboBox>(admit, QStringLiteral("admitBed")) && shown<QComboBox>(admit, QStringLiteral("admitBed"))->count() == 3, 10000);
        choose(shown<QComboBox>(admit, QStringLiteral("admitBed")), QStringLiteral("Bed B1"));
        typeAsUser(shown(admit, QStringLiteral("admitDiagnosis")), QStringLiteral("Malaria"));
        clickAsUser(buttonWithText(admit, QStringLiteral("Admit Patient")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&nurse), QStringLiteral("Patient admitted"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(&nurse, QStringLiteral("statAdmitted"))->findChildren<QLabel *>().first()->text() != admittedBefore, 10000);
        press(shown<QPushButton>(&nurse, QStringLiteral("tab:admissions")));
        json::object stay;
        CardList *current = nullptr;
        // The record is copied out of the model, so it stays valid for the checks below even if
        // the list reloads.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            current = shown<CardList>(&nurse, QStringLiteral("currentAdmissions"));
            if (current)
                for (const json::object &a : current->recordsModel()->records())
                    if (J(a)["patientId"].str() == QLatin1String("demo-pat-7"))
                        stay = a;
            return !stay.empty();
        }()), 10000);
        // A stay begun today already counts as one day: 1 × 50,000 = UGX 50,000.
        QCOMPARE(current->spec().pills(stay).value(1).text, QStringLiteral("1 day · UGX 50,000  @ 50,000/day"));
        const QString admissionId = J(stay)["id"].str();

        // The doctor reads where the patient lies on the patient's profile; the administrator sees
        // B1 taken.
        {
            // The window lives only in this block and is gone before the journey returns to the
            // administrator's office.
            auto reg = journey::window<PatientsScreen>(QSize(1360, 1000), doctorApi, QStringLiteral("DOCTOR"));
            TextField *search = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((search = shown<TextField>(reg.get(), QStringLiteral("patientSearch"))), kWait);
            typeIn(search->lineEdit(), first);
            RecordsTable *list = nullptr;
            int row = -1;
            // The row is searched by id because the typed first name may match several patients.
            // The && keeps rowOf from being called before the list is there.
            QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(reg.get(), QStringLiteral("patientList")))
                                         && (row = journey::rowOf(list, [](const json::object &p) {
                                                 return J(p)["id"].str() == QLatin1String("demo-pat-7");
                                             })) >= 0,
                                     kWait);
            journey::clickCell(list, row, 1);
            PatientProfileTabs *profile = nullptr;
            // The profile object exists before its data has loaded, so the wait covers both.
            QTRY_VERIFY_WITH_TIMEOUT((profile = reg->profile()) && profile->state()._booted, kWait);
            QLabel *banner = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((banner = shown<QLabel>(profile, QStringLiteral("admissionBanner"))), kWait);
            QVERIFY2(banner->text().startsWith(QStringLiteral("Currently admitted — Ward A · Bed B1")), qPrintable(banner->text()));
        }
        // The bed tiles are reached by clicking the ward's card, whose name is rebuilt from the id
        // found above.
        QTest::mouseClick(shown(adminOffice, QStringLiteral("ward:") + wardId), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(bedStatus(adminOffice, QStringLiteral("B1")), QStringLiteral("OCCUPIED"), 10000);

        // A nursing note, read by the doctor on the chart.
        openFromCurrent(&nurse, admissionId);
        addNote(&nurse, QStringLiteral("Febrile on arrival; paracetamol given."));
        // This office is opened after the note's toast, so the chart it loads is read from what
        // was saved, through the doctor's own client and not the nurse's window.
        InpatientScreen doctor(doctorApi, std::nullopt, QStringLiteral("DOCTOR"));
        doctor.resize(1300, 900);
        doctor.show();
        openFromCurrent(&doctor, admissionId);
        QTRY_VERIFY_WITH_TIMEOUT(shown(&doctor, QStringLiteral("noteContent")), 10000);
        QCOMPARE(shown<QLabel>(&doctor, QStringLiteral("noteContent"))->text(), QStringLiteral("Febrile on arrival; paracetamol given."));

        // The nurse discharges with the invoice; the cashier finds it with its ward-stay line.
        clickAsUser(shown(&nurse, QStringLiteral("action:Discharge")));
        QDialog *discharge = waitForDialog(QStringLiteral("Discharge Patient"));
        QVERIFY(discharge);
        QVERIFY(shown<QCheckBox>(discharge, QStringLiteral("finalizeInvoice"))->isChecked());
        clickAsUser(buttonWithText(discharge, QStringLiteral("Confirm Discharge")));
        QString toast;
        QTRY_VERIFY_WITH_TIMEOUT((toast = lastToast(&nurse)).startsWith(QStringLiteral("Patient discharged.")), 15000);
        // Captures the invoice number and the amount with its commas. Both are used again: to
        // search the billing desk, to compare the total, and to work out the toast of the second
        // stay; the last discharge is checked against the same pattern.
        const QRegularExpression said(QStringLiteral("^Patient discharged\\. Invoice (\\S+) created — UGX ([0-9,]+)$"));
        const QRegularExpressionMatch m = said.match(toast);
        QVERIFY2(m.hasMatch(), qPrintable(toast));
        {
            auto desk = journey::window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            TextField *search = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((search = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && search->isVisible(), kWait);
            typeIn(search->lineEdit(), m.captured(1));
            // Waiting for exactly one record shows that the search has taken effect. Only then is
            // the card predicate below, which accepts anything, sure to open the right invoice.
            QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                         && desk->invoiceList()->recordsModel()->records().size() == 1, kWait);
            QVERIFY(clickCard(desk->invoiceList(), [](const json::object &) { return true; }));
            InvoiceWorkspaceDialog *workspace = nullptr;
            // The dialog appears before its invoice has been fetched, so the lines and total are
            // read only once it holds one.
            QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), kWait);
            RecordsTable *lines = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((lines = shown<RecordsTable>(workspace, QStringLiteral("lineTable"))), kWait);
            QStringList described;
            for (int r = 0; r < lines->model()->rowCount(); ++r)
                described << journey::cellText(lines, r, 0);
            // Other charges of the visit may stand on the invoice too, so one line with this
            // beginning is enough, and the rest of its text is left open.
            QVERIFY2(std::any_of(described.begin(), described.end(), [](const QString &d) { return d.startsWith(QStringLiteral("Ward Stay — Ward A")); }),
                     qPrintable(described.join(QStringLiteral(", "))));
            QWidget *total = shown(workspace, QStringLiteral("card:total"));
            QVERIFY(total);
            QVERIFY2(journey::showsPart(total, QStringLiteral("UGX ") + m.captured(2)), qPrintable(journey::shownTexts(total).join(QStringLiteral(" | "))));
            press(journey::pressable(workspace, QStringLiteral("close")));
        }

        // The ward is opened again after the discharge so that its tiles show the present state.
        // B1 must be free before the next step, which admits into the same bed.
        press(shown<QPushButton>(adminOffice, QStringLiteral("tab:wards")));
        QTest::mouseClick(shown(adminOffice, QStringLiteral("ward:") + wardId), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(bedStatus(adminOffice, QStringLiteral("B1")), QStringLiteral("AVAILABLE"), 10000);

        // The patient comes back on the same visit: the second stay's day goes on the same invoice,
        // not taken for one the first stay billed.
        const QString again = stayAndDischarge(&nurse, QStringLiteral("demo-pat-7"), first,
                                               first + QLatin1Char(' ') + J(patient)["lastName"].str() + QStringLiteral(" — ")
                                                   + J(patient)["patientCode"].str(),
                                               QStringLiteral("Ward A (GENERAL) — 50,000 UGX/day"), QStringLiteral("Bed B1"));
        // The commas are taken out before parsing, so "50,000" is read as 50000.
        const Money firstTotal = Money::parse(QString(m.captured(2)).remove(QLatin1Char(','))).value_or(Money());
        // The same invoice number must come back with one more day on it. If the first toast said
        // UGX 80,000, this expects UGX 130,000. A failed step inside the helper shows here too, as
        // its message differs from the expected toast.
        QCOMPARE(again, QStringLiteral("Patient discharged. Invoice ") + m.captured(1) + QStringLiteral(" created — UGX ")
                            + jfmt(firstTotal + Money::shillings(50000)));

        // A referred patient arrives on the maternity bed held for her network referral: admitted
        // into that bed on a visit, her chart takes a note, and her stay is invoiced at discharge.
        const json::object referred = getObject(nurseApi.get(), QStringLiteral("/api/patients/demo-pat-9"));
        press(shown<QPushButton>(&nurse, QStringLiteral("tab:transfers")));
        QWidget *hold = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hold = shown(&nurse, QStringLiteral("hold:demo-hold-1"))), kWait);
        // The button is looked up inside this hold's own card, since other holds may have a button
        // of the same name.
        clickAsUser(shown<QPushButton>(hold, QStringLiteral("arrived")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(&nurse, QStringLiteral("arriveSearch")), kWait);
        typeAsUser(shown(&nurse, QStringLiteral("arriveSearch")), J(referred)["firstName"].str());
        QPushButton *her = nullptr;
        // Each patient found has a button with the same object name, so hers is told apart by the
        // patient code that ends its text; the first name typed may fit more than one.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (QPushButton *b : nurse.findChildren<QPushButton *>(QStringLiteral("arrivePatient")))
                if (b->isVisible() && b->text().endsWith(QStringLiteral(" — ") + J(referred)["patientCode"].str()))
                    her = b;
            return her != nullptr;
        }()), kWait);
        clickAsUser(her);
        // The last toast before this was of the second discharge, so this one belongs to the
        // arrival.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&nurse), QStringLiteral("Patient admitted"), 15000);
        const QString arrival = currentStayOf(&nurse, QStringLiteral("demo-pat-9"));
        QVERIFY(!arrival.isEmpty());
        // Read from the API because the check is on the stored admission: it must carry a visit,
        // although no visit was picked on the way in.
        const json::object arrived = getObject(nurseApi.get(), QStringLiteral("/api/admissions/") + arrival);
        QVERIFY2(!J(arrived)["visitId"].str().isEmpty(), "the arrival has a visit");
        openFromCurrent(&nurse, arrival);
        addNote(&nurse, QStringLiteral("Arrived by ambulance from the referring facility."));
        const QString out = dischargeOpen(&nurse);
        // Only the form of the toast is checked, as the amount depends on the rate of a ward from
        // the demo data. The helper's failure messages do not fit the pattern and are printed.
        QVERIFY2(said.match(out).hasMatch(), qPrintable(out));
        // Stopped explicitly, not left to the destructor, so that a failure while stopping fails
        // the test with its reason.
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(TestInpatientJourney)
#include "tst_inpatient_journey.moc"
