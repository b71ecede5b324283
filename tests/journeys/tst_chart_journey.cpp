// An admission's chart against the real program and stand-in with the demo data, a client per role,
// each write read back where the other role works: the doctor orders a catalogue lab test and a
// chest X-ray and prescribes for five days; the laboratory's queue, the imaging inbox and the
// pharmacy's pending prescriptions have them; the nurse adds a consumable and finalises the
// invoice, which the cashier finds with its lines and takes part of, and the nurse's bill, which
// showed the seeded part payment before, shows the new payment too; the nurse writes a handover that
// the doctor finds under today.
#include "core/api/desktop_api.h"
#include "kit/list_row.h"
#include "screens/inpatient/handover_screen.h"
#include "screens/inpatient/inpatient_screen.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

json::object getObject(DesktopApi *api, const QString &path)
{
    auto got = runCall(api->getList(path), 10000);
    return got.ok() ? *got.value : json::object();
}

Records getRows(DesktopApi *api, const QString &path)
{
    auto got = runCall(api->getList(path), 10000);
    return got.ok() ? rows(*got.value) : Records();
}

// Picks the first entry the dialog's catalogue search offers for `typed`: the search box's offers
// in the orders dialogs, the picker's rows in the charge dialog.
void pickFrom(QDialog *dialog, const char *search, const QString &typed)
{
    QWidget *field = shown(dialog, QString::fromLatin1(search));
    typeAsUser(field, typed);
    if (auto *box = qobject_cast<SearchBox *>(field)) {
        chooseOffer(box, QString());
    } else {
        ListRow *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = [dialog] {
            for (ListRow *r : dialog->findChildren<ListRow *>())
                if (r->isVisible())
                    return r;
            return static_cast<ListRow *>(nullptr);
        }()), 10000);
        clickAsUser(row);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(dialog, QStringLiteral("pickedName")), 10000);
}

void settleDown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    QTest::qWait(300);
}

} // namespace

class TestChartJourney : public QObject
{
    Q_OBJECT

private slots:
    void ordersBillAndHandover()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        auto nurseApi = session.client(QStringLiteral("nurse@demo.veltora.test"));
        auto labApi = session.client(QStringLiteral("lab.technician@demo.veltora.test"));
        auto radApi = session.client(QStringLiteral("radiologist@demo.veltora.test"));
        auto pharmacyApi = session.client(QStringLiteral("pharmacist@demo.veltora.test"));
        auto cashierApi = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(nurseApi && labApi && radApi && pharmacyApi && cashierApi, qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("doctor@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *doctorApi = session.state()->api();

        const json::object stay = getObject(doctorApi, QStringLiteral("/api/admissions/demo-adm-ipd"));
        QCOMPARE(J(stay)["status"].str(), QStringLiteral("ADMITTED"));
        const QString visitId = J(stay)["visitId"].str();
        const QString siteId = J(stay)["siteId"].str();

        {
            InpatientScreen doctor(doctorApi, std::nullopt, QStringLiteral("DOCTOR"));
            doctor.resize(1300, 900);
            doctor.show();
            QTRY_VERIFY_WITH_TIMEOUT(doctor.site(), 15000);
            doctor._open(stay);

            // A lab test from the catalogue, with its price.
            clickAsUser(shown(&doctor, QStringLiteral("action:Lab Order")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(&doctor, QStringLiteral("newLabOrder")), 10000);
            clickAsUser(shown(&doctor, QStringLiteral("newLabOrder")));
            QDialog *lab = waitForDialog(QStringLiteral("New Lab Order"));
            QVERIFY(lab);
            pickFrom(lab, "testSearch", QStringLiteral("Malaria"));
            QVERIFY(shown<QLabel>(lab, QStringLiteral("pickedPrice")));
            const QString test = shown<QLabel>(lab, QStringLiteral("pickedName"))->text();
            clickAsUser(buttonWithText(lab, QStringLiteral("Place Order")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(&doctor), QStringLiteral("Lab order placed"), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(&doctor, test), 10000);

            // A chest X-ray.
            clickAsUser(shown(&doctor, QStringLiteral("action:Radiology")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(&doctor, QStringLiteral("newRadOrder")), 10000);
            clickAsUser(shown(&doctor, QStringLiteral("newRadOrder")));
            QDialog *rad = waitForDialog(QStringLiteral("New Radiology Order"));
            QVERIFY(rad);
            pickFrom(rad, "examSearch", QStringLiteral("Chest"));
            clickAsUser(buttonWithText(rad, QStringLiteral("Place Order")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(&doctor), QStringLiteral("Radiology order placed"), 15000);

            // A drug for five days, three times a day: 15.
            clickAsUser(shown(&doctor, QStringLiteral("action:Prescribe Drug")));
            QDialog *rx = waitForDialog(QStringLiteral("Prescribe Medication"), 15000);
            QVERIFY(rx);
            typeAsUser(shown(rx, QStringLiteral("rxDrug")), QStringLiteral("Amoxicillin syrup"));
            QCOMPARE(shown<TextField>(rx, QStringLiteral("rxFrequency"))->text(), QStringLiteral("1×3 (TID)"));
            QCOMPARE(shown<TextField>(rx, QStringLiteral("rxDuration"))->text(), QStringLiteral("5 days"));
            QCOMPARE(shown<TextField>(rx, QStringLiteral("rxQty"))->text(), QStringLiteral("15"));
            clickAsUser(buttonWithText(rx, QStringLiteral("Prescribe")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(&doctor), QStringLiteral("Prescription added"), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(&doctor, QStringLiteral("Amoxicillin syrup")), 10000);
            settleDown();

            // The laboratory, the imaging inbox and the pharmacy have them.
            bool inQueue = false;
            for (const json::object &o : getRows(labApi.get(), QStringLiteral("/api/lab-orders?site_id=") + siteId))
                inQueue = inQueue || (J(o)["visitId"].str() == visitId && J(o)["testName"].str() == test);
            QVERIFY2(inQueue, qPrintable(test));
            bool inInbox = false;
            for (const json::object &r : getRows(radApi.get(), QStringLiteral("/api/imaging/inbox?siteId=") + siteId))
                inInbox = inInbox || (J(r)["type"].str().startsWith(QStringLiteral("Chest X-ray")) && J(r)["status"].str() == QLatin1String("REQUESTED"));
            QVERIFY(inInbox);
            bool pending = false;
            for (const json::object &p : getRows(pharmacyApi.get(), QStringLiteral("/api/prescription-items?status=PENDING&site_id=") + siteId))
                pending = pending || (J(p)["drugName"].str() == QLatin1String("Amoxicillin syrup") && J(p)["quantity"].str() == QLatin1String("15"));
            QVERIFY(pending);
        }

        // The nurse adds a consumable and finalises the invoice.
        InpatientScreen nurse(nurseApi.get(), std::nullopt, QStringLiteral("NURSE"));
        nurse.resize(1300, 1000);
        nurse.show();
        QTRY_VERIFY_WITH_TIMEOUT(nurse.site(), 15000);
        nurse._open(getObject(nurseApi.get(), QStringLiteral("/api/admissions/demo-adm-ipd")));

        // The stay's bill as seeded: the visit's invoice, part-paid by mobile money on the first day.
        clickAsUser(shown(&nurse, QStringLiteral("chartTab:charges")));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(&nurse, QStringLiteral("MOMO_MANUAL — MoMo Ref: MP240417")), 10000);
        QVERIFY(showsText(&nurse, QStringLiteral("INV-2003")));
        QCOMPARE(shown<QLabel>(&nurse, QStringLiteral("kv:Paid"))->text(), QStringLiteral("UGX 1,000"));
        // The doctor's orders above were charged to the same invoice, so what is due is its total less the 1,000.
        const json::object seededBill = getObject(nurseApi.get(), QStringLiteral("/api/inpatients/demo-adm-ipd/bill"));
        QCOMPARE(J(seededBill)["totalPaid"].money(), Money::shillings(1000));
        QCOMPARE(shown<QLabel>(&nurse, QStringLiteral("kv:Balance Due"))->text(),
                 QStringLiteral("UGX ") + J(seededBill)["totalBalance"].money().grouped());
        shoot(&nurse, "journey-chart-seeded-bill");

        clickAsUser(shown(&nurse, QStringLiteral("action:Add Consumable")));
        QDialog *charge = waitForDialog(QStringLiteral("Add Inpatient Charge"), 15000);
        QVERIFY(charge);
        pickFrom(charge, "chargeSearch", QStringLiteral("gloves"));
        replaceAsUser(shown(charge, QStringLiteral("chargeQty")), QStringLiteral("2"));
        clickAsUser(buttonWithText(charge, QStringLiteral("Add Charge")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&nurse), QStringLiteral("Charge added"), 15000);
        clickAsUser(shown(&nurse, QStringLiteral("chartTab:charges")));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(&nurse, QStringLiteral("finalizeInvoice")) &&
                                     shown<QPushButton>(&nurse, QStringLiteral("finalizeInvoice"))->isEnabled(), 10000);
        clickAsUser(shown(&nurse, QStringLiteral("finalizeInvoice")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&nurse), QStringLiteral("Done"), 15000);
        QString announced;
        for (const auto &t : kit_screen_detail::toastRecorder()->shown)
            if (t.text.startsWith(QStringLiteral("Invoice created: ")))
                announced = t.text;
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Invoice created: (\\S+) — UGX ([0-9,]+)$")).match(announced);
        QVERIFY2(m.hasMatch(), qPrintable(announced));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(&nurse, QStringLiteral("No pending charges")), 10000);

        // The cashier finds it with the consumable and the ward days, and takes part of it.
        json::object invoice;
        for (const json::object &i : getRows(cashierApi.get(), QStringLiteral("/api/invoices")))
            if (J(i)["invoiceNumber"].str() == m.captured(1))
                invoice = i;
        QVERIFY2(!invoice.empty(), qPrintable(m.captured(1)));
        const json::object full = getObject(cashierApi.get(), QStringLiteral("/api/invoices/") + J(invoice)["id"].str());
        bool gloves = false, wardDays = false;
        for (const json::object &line : J(full)["items"].objects()) {
            gloves = gloves || J(line)["description"].str() == QLatin1String("Examination gloves (pair)");
            wardDays = wardDays || J(line)["description"].str().startsWith(QStringLiteral("Ward Stay — "));
        }
        QVERIFY(gloves && wardDays);
        auto paid = runCall(cashierApi->postJson(QStringLiteral("/api/invoices/") + J(invoice)["id"].str() + QStringLiteral("/payments"),
                                                 json::object{{"amount", "10000"}, {"method", "CASH"}}),
                            10000);
        QVERIFY(paid.ok());

        // The nurse's bill shows the payment and what is left.
        clickAsUser(shown(&nurse, QStringLiteral("billRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(&nurse, m.captured(1)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(&nurse, QStringLiteral("CASH")), 10000);
        const json::object bill = getObject(nurseApi.get(), QStringLiteral("/api/inpatients/demo-adm-ipd/bill"));
        QTRY_COMPARE_WITH_TIMEOUT(shown<QLabel>(&nurse, QStringLiteral("kv:Outstanding Balance")) ? shown<QLabel>(&nurse, QStringLiteral("kv:Outstanding Balance"))->text() : QString(),
                                  QStringLiteral("UGX ") + J(bill)["totalBalance"].money().grouped(), 10000);
        settleDown();

        // A handover by the nurse, found by the doctor under today.
        HandoverScreen handover(nurseApi.get());
        handover.resize(1200, 800);
        handover.show();
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(&handover, QStringLiteral("newHandover")), 10000);
        QTest::qWait(500); // the wards, admissions and nurses read first
        clickAsUser(shown(&handover, QStringLiteral("newHandover")));
        QDialog *write = waitForDialog(QStringLiteral("Create Shift Handover"));
        QVERIFY(write);
        QTRY_VERIFY_WITH_TIMEOUT(!write->findChildren<TextField *>(QStringLiteral("entryIssues")).isEmpty(), 10000);
        typeAsUser(write->findChildren<TextField *>(QStringLiteral("entryIssues")).first(), QStringLiteral("Gloves charged; awaiting X-ray"));
        clickAsUser(buttonWithText(write, QStringLiteral("Submit Handover")));
        QTRY_COMPARE_WITH_TIMEOUT(handover.message(), std::optional<QString>(QStringLiteral("Handover report created")), 15000);
        HandoverScreen doctorHandover(doctorApi);
        doctorHandover.resize(1200, 800);
        doctorHandover.show();
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (const json::object &h : doctorHandover.handovers())
                for (const json::object &s : J(h)["patientSummaries"].objects())
                    if (J(s)["keyIssues"].str() == QLatin1String("Gloves charged; awaiting X-ray"))
                        return true;
            return false;
        }()), 15000);
        settleDown();
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(TestChartJourney)
#include "tst_chart_journey.moc"
