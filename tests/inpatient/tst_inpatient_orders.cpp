// The chart's orders and prescribing against the fake backend: the visit's tabs without a visit,
// replies of a chart no longer open (orders, prescriptions, charges and bill), the lab and imaging order bodies from the catalogues, the
// prescription body with the worked-out quantity and the stock note, a quantity that cannot go,
// only the newest drug search shown, and the adverse-reaction report.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/search_box.h"
#include "kit/web_kit.h"
#include "inpatient/chart_fixture.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/row_contrast.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QtTest>

using namespace chartfixture;

namespace {

// Null when the button is not on view; the tests below rely on that to check that something is not
// offered.
QPushButton *button(QWidget *in, const QString &name) { return shown<QPushButton>(in, name); }

// Carries a visit, V1, under which the lab, imaging and prescription paths of these tests lie.
const char *kAnn = R"({"id":"A1","status":"ADMITTED","visitId":"V1","patientId":"P1","patientName":"Ann",
                       "admissionDate":"2025-03-06T10:00:00"})";
// Has no visitId, so there is no path from which its orders could be read.
const char *kNoVisit = R"({"id":"A9","status":"ADMITTED","patientId":"P9","patientName":"Ben"})";

// A doctor's chart; the admission's visit reads as an empty record.
struct DoctorChart : Chart
{
    // Fixes the role; tests that vary it build Chart directly.
    DoctorChart() : Chart(QStringLiteral("DOCTOR"))
    {
        // The pattern answers any visit path, so a test need only name those it cares about. The
        // replies it then sets for exact paths have to win over this one.
        backend.reply("GET", "/api/visits/*", 200, parse("{}"));
    }
};

// Null when no such label is on view, so a label can be checked for absence, as with a missing
// price or stock note.
QLabel *labelNamed(QWidget *in, const QString &name) { return shown<QLabel>(in, name); }

// Picks an entry by its exact text. The checks here return from this function only, so after a
// failure the calling test goes on, already marked as failed.
void choose(QComboBox *box, const QString &label)
{
    QVERIFY(box);
    // findText gives -1 when nothing matches, and setting that index would clear the box, hence
    // the check before it is used.
    const int at = box->findText(label);
    QVERIFY2(at >= 0, qPrintable(label));
    box->setCurrentIndex(at);
    QTest::qWait(20); // the redrawn dialog lays out before the next click
}

} // namespace

// Each test sets its replies, opens an admission, works the card or dialog as a user would, and
// then reads what the backend was asked. Requests are counted as well as compared, since one too
// many is as wrong as a bad body.
class TestInpatientOrders : public QObject
{
    Q_OBJECT

private slots:
    // Without a visit the three cards still open and say why they are empty, and prescribing stops
    // at a message instead of a dialog.
    void withoutAVisitNothingIsAsked()
    {
        DoctorChart c;
        c.backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId":"I1","qtyOnHand":4}])"));
        c.open(kNoVisit);
        for (const char *tab : {"lab", "radiology", "prescriptions"}) {
            clickAsUser(button(c.w(), QStringLiteral("chartTab:") + QLatin1String(tab)));
            // The tab must really change; the same text on the card left behind would not be
            // enough.
            QCOMPARE(c.screen->chartTab(), QLatin1String(tab));
            QVERIFY(showsText(c.w(), QStringLiteral("No visit linked to this admission.")));
        }
        // The card does not offer the button, yet the chart's own action can still be pressed, so
        // that one has to explain itself.
        QVERIFY(!button(c.w(), QStringLiteral("prescribeDrug")));
        clickAsUser(button(c.w(), QStringLiteral("action:Prescribe Drug")));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("This admission has no linked OPD visit. Ask reception to create or link a visit first."));
        // The stock was read first, and no visit list at all.
        QCOMPARE(c.backend.requestsTo("GET", "/api/inventory").size(), 1);
        // Looks through all the requests made, so a list asked for under any visit id, even an
        // empty one, would be found.
        for (const auto &r : c.backend.requests())
            QVERIFY2(!r.path.contains(QLatin1String("/lab-orders")) && !r.path.contains(QLatin1String("/radiology-orders")) &&
                         !r.path.contains(QLatin1String("/prescriptions")),
                     qPrintable(r.path));
    }

    // A reply of the chart that was open before never fills the chart open now.
    void lateReplies_data()
    {
        // tab completes the name "chartTab:", path is the one answered late, reply is the old
        // chart's answer, and stale is a text that could only come from it.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("stale");
        QTest::newRow("lab") << "lab" << "/api/visits/V1/lab-orders" << R"([{"testName":"Old FBC","status":"ORDERED"}])" << "Old FBC";
        QTest::newRow("radiology") << "radiology" << "/api/visits/V1/radiology-orders" << R"([{"studyType":"Old CXR","status":"REQUESTED"}])"
                                   << "Old CXR";
        QTest::newRow("pharmacy") << "prescriptions" << "/api/visits/V1/prescriptions" << R"([{"drugName":"Old drug","status":"PENDING"}])"
                                  << "Old drug";
        // The charge is recognised by the count line it would produce and not by its description.
        QTest::newRow("charges") << "charges" << "/api/inpatients/A1/charges" << R"([{"id":"C1","description":"Gloves","qty":1,"unitPrice":5}])"
                                 << "1 pending charge";
        QTest::newRow("bill") << "charges" << "/api/inpatients/A1/bill" << R"({"invoices":[{"invoiceNumber":"INV-OLD"}]})" << "INV-OLD";
    }
    // Runs once for each row above. The names and types given to QFETCH have to match the columns.
    void lateReplies()
    {
        QFETCH(QString, tab);
        QFETCH(QString, path);
        QFETCH(QString, reply);
        QFETCH(QString, stale);
        DoctorChart c;
        // The second chart gets empty lists at once, so nothing of its own could hide or replace
        // the stale text.
        c.backend.reply("GET", "/api/visits/V2/*", 200, parse("[]"));
        c.backend.reply("GET", "/api/inpatients/*", 200, parse("{}"));
        // Set after the patterns, for the first admission's exact path; the delay keeps this one
        // reply open while the chart is changed.
        c.backend.reply("GET", path, 200, json::parse(reply.toStdString())).delay(400);
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:") + tab));
        // The request must have gone out before the change of chart, or there would be no late
        // reply to test.
        QTRY_COMPARE(c.backend.requestsTo("GET", path).size(), 1);
        // Opens another patient's chart on the same screen while the first reply is still due.
        c.screen->_open(parse(R"({"id":"A2","status":"ADMITTED","visitId":"V2","patientName":"Cate"})").as_object());
        clickAsUser(button(c.w(), QStringLiteral("chartTab:") + tab));
        // The reply comes 400 ms after its request, so this wait outlasts it and leaves time for a
        // wrong redraw.
        QTest::qWait(700);
        QVERIFY(!showsText(c.w(), stale));
        // A late reply is dropped quietly; it may not raise a message on the new chart either.
        QVERIFY(!c.screen->message());
    }

    // Takes a lab order from search to body, for a test whose code and price are both null, then
    // opens the dialog again to see that the catalogue is kept.
    void labOrderBody()
    {
        DoctorChart c;
        // The list comes inside "data" here and bare in other tests; both forms have to be read.
        c.backend.reply("GET", "/api/lab-tests", 200, parse(R"({"data":[{"name":"Full Blood Count","code":"FBC","price":15000},
                                                                        {"name":"Malaria RDT","code":null,"price":null}]})"));
        // One order with two tests must show as a single line, their names joined as "Malaria RDT,
        // Hb".
        c.backend.reply("GET", "/api/visits/V1/lab-orders", 200, parse(R"([{"testsJson":[{"testName":"Malaria RDT"},{"testName":"Hb"}],
                                                                            "priority":"URGENT","status":"ORDERED","createdAt":"2025-03-07T09:00:00"}])"));
        c.backend.reply("POST", "/api/visits/V1/lab-orders", 201, parse("{}"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("action:Lab Order")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("newLabOrder")));
        QTRY_VERIFY(showsText(c.w(), QStringLiteral("Malaria RDT, Hb")));
        QVERIFY(showsText(c.w(), QStringLiteral("URGENT")));
        // The catalogue is asked for with the chart's site and no other parameter, and before the
        // dialog is opened.
        QCOMPARE(c.backend.requestsTo("GET", "/api/lab-tests").first().rawQuery, QStringLiteral("site_id=S1"));
        clickAsUser(button(c.w(), QStringLiteral("newLabOrder")));
        QDialog *dialog = waitForDialog(QStringLiteral("New Lab Order"));
        QVERIFY(dialog);
        QPushButton *place = shown<QPushButton>(dialog, QStringLiteral("dialogAction"));
        // Nothing is picked yet, so there is nothing to order.
        QVERIFY(!place->isEnabled());
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("testSearch")), QStringLiteral("mal"));
        // With a null code the offer is the bare name; a test with a code reads "Malaria RDT
        // (MRDT)", as offersWorkedByKeys shows.
        chooseOffer(shown<SearchBox>(dialog, QStringLiteral("testSearch")), QStringLiteral("Malaria RDT"));
        QTRY_VERIFY(labelNamed(dialog, QStringLiteral("pickedName")));
        QCOMPARE(labelNamed(dialog, QStringLiteral("pickedName"))->text(), QStringLiteral("Malaria RDT"));
        // A null price draws no label at all, where a zero would read as free of charge.
        QVERIFY(!labelNamed(dialog, QStringLiteral("pickedPrice")));
        QVERIFY(place->isEnabled());
        clickAsUser(place);
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/visits/V1/lab-orders").size(), 1);
        // The code goes as null and is not left out, an untouched urgency is ROUTINE, and an empty
        // indication is null.
        QCOMPARE(c.backend.requestsTo("POST", "/api/visits/V1/lab-orders").first().jsonText(),
                 QStringLiteral(R"({"testsJson":[{"testName":"Malaria RDT","testCode":null}],"urgency":"ROUTINE","clinicalIndication":null})"));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Lab order placed"));
        // One read for the card and one after placing the order, which must already have been sent
        // when the toast is seen.
        QCOMPARE(c.backend.requestsTo("GET", "/api/visits/V1/lab-orders").size(), 2);
        // A catalogue that holds entries is not asked for again.
        const qsizetype asked = c.backend.requestsTo("GET", "/api/lab-tests").size();
        // The order placed, the dialog is opened once more; the count taken just before must not
        // have grown after it.
        clickAsUser(button(c.w(), QStringLiteral("newLabOrder")));
        QVERIFY(waitForDialog(QStringLiteral("New Lab Order")));
        clickAsUser(buttonWithText(dialogTitled(QStringLiteral("New Lab Order")), QStringLiteral("Cancel")));
        QCOMPARE(c.backend.requestsTo("GET", "/api/lab-tests").size(), asked);
    }

    // A catalogue that failed to load and one that came back empty end alike: the dialog opens,
    // but neither search nor order can be used.
    void anEmptyCatalogueBlocksOrdering()
    {
        DoctorChart c;
        // then sets what the next request gets: the first fails with 500, the second succeeds with
        // an empty list.
        c.backend.reply("GET", "/api/lab-tests", 500, parse(R"({"message":"down"})")).then(200, parse("[]"));
        c.backend.reply("GET", "/api/visits/V1/lab-orders", 200, parse("[]"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:lab")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("newLabOrder")));
        // Both rounds must look the same, so neither the failure nor the empty reply may enable
        // the search.
        for (int round = 0; round < 2; ++round) {
            clickAsUser(button(c.w(), QStringLiteral("newLabOrder")));
            QDialog *dialog = waitForDialog(QStringLiteral("New Lab Order"));
            QVERIFY(dialog);
            SearchBox *search = shown<SearchBox>(dialog, QStringLiteral("testSearch"));
            QVERIFY(!search->isEnabled());
            QCOMPARE(search->lineEdit()->placeholderText(), QStringLiteral("Loading catalog…"));
            QVERIFY(!shown<QPushButton>(dialog, QStringLiteral("dialogAction"))->isEnabled());
            clickAsUser(buttonWithText(dialog, QStringLiteral("Cancel")));
            // Waits until the dialog is gone; otherwise the next round's waitForDialog could find
            // the old one by its title.
            QTRY_VERIFY(!dialogTitled(QStringLiteral("New Lab Order")));
        }
        // A catalogue that stayed empty is asked for at each opening; no failure is shown.
        QCOMPARE(c.backend.requestsTo("GET", "/api/lab-tests").size(), 2);
        QVERIFY(!c.screen->message());
    }

    // A nurse charts, orders lab tests and prescribes, but imaging is the doctors' to order: "New
    // Radiology Order" shows disabled, saying why, before any form is filled.
    void ordersFollowTheRoles_data()
    {
        // The radiology column is the reason shown on the disabled button; empty means that the
        // role may order imaging.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("radiology");
        QTest::newRow("nurse") << "NURSE" << "Only doctors and administrators order imaging.";
        QTest::newRow("doctor") << "DOCTOR" << "";
    }
    void ordersFollowTheRoles()
    {
        QFETCH(QString, role);
        QFETCH(QString, radiology);
        // Built from Chart and not DoctorChart, because here the role comes from the row.
        Chart c(role);
        c.backend.reply("GET", "/api/radiology-catalog", 200, parse("[]"));
        c.backend.reply("GET", "/api/lab-tests", 200, parse("[]"));
        c.backend.reply("GET", "/api/visits/V1/radiology-orders", 200, parse("[]"));
        c.backend.reply("GET", "/api/visits/V1/lab-orders", 200, parse("[]"));
        c.open(kAnn, true);
        clickAsUser(button(c.w(), QStringLiteral("action:Radiology")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("newRadOrder")));
        // One column drives both checks: an empty reason means enabled without a tooltip, any
        // other means disabled with exactly that tooltip.
        QCOMPARE(button(c.w(), QStringLiteral("newRadOrder"))->isEnabled(), radiology.isEmpty());
        QCOMPARE(button(c.w(), QStringLiteral("newRadOrder"))->toolTip(), radiology);
        clickAsUser(button(c.w(), QStringLiteral("action:Lab Order")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("newLabOrder")));
        // Lab orders are open to both roles, so this has no column of its own.
        QVERIFY(button(c.w(), QStringLiteral("newLabOrder"))->isEnabled());
    }

    // Shows who owns the body part: a pick without one leaves what was typed, clearing the pick
    // empties the field, and a pick that has one fills it.
    void radiologyBodyPartKeptOrCleared()
    {
        DoctorChart c;
        // The raw string needs the delimiter x, since the text holds a bracket followed by a quote
        // after "PA", which would end a plain one. "CT head" has no body part.
        c.backend.reply("GET", "/api/radiology-catalog", 200, parse(R"x([{"name":"Chest X-ray (PA)","bodyPart":"Chest"},
                                                                         {"name":"CT head"}])x"));
        c.backend.reply("GET", "/api/visits/V1/radiology-orders", 200, parse("[]"));
        c.backend.reply("POST", "/api/visits/V1/radiology-orders", 201, parse("{}"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("action:Radiology")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("newRadOrder")));
        clickAsUser(button(c.w(), QStringLiteral("newRadOrder")));
        QDialog *dialog = waitForDialog(QStringLiteral("New Radiology Order"));
        QVERIFY(dialog);
        // Types a search and takes an offer without naming it; the two searches used here each fit
        // one entry of the catalogue.
        const auto pick = [dialog](const QString &text) {
            typeAsUser(shown<QWidget>(dialog, QStringLiteral("examSearch")), text);
            chooseOffer(shown<SearchBox>(dialog, QStringLiteral("examSearch")), QString());
        };
        // Typed before any exam is picked, so that the pick has something it could wrongly
        // overwrite.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("bodyPart")), QStringLiteral("Skull"));
        pick(QStringLiteral("ct"));
        QTRY_VERIFY(shown<QLabel>(dialog, QStringLiteral("pickedName")));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("bodyPart"))->text(), QStringLiteral("Skull"));
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("clearPicked")));
        // Clearing the exam empties the body part too, even though "Skull" was typed by hand.
        QTRY_COMPARE(shown<TextField>(dialog, QStringLiteral("bodyPart"))->text(), QString());
        pick(QStringLiteral("chest"));
        QTRY_COMPARE(shown<TextField>(dialog, QStringLiteral("bodyPart"))->text(), QStringLiteral("Chest"));
        choose(shown<QComboBox>(dialog, QStringLiteral("radPriority")), QStringLiteral("STAT"));
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("dialogAction")));
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/visits/V1/radiology-orders").size(), 1);
        // The body part comes from the catalogue and the priority from the box; the untouched
        // clinical info goes as null.
        QCOMPARE(c.backend.requestsTo("POST", "/api/visits/V1/radiology-orders").first().jsonText(),
                 QStringLiteral(R"x({"studyType":"Chest X-ray (PA)","bodyPart":"Chest","priority":"STAT","clinicalInfo":null})x"));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Radiology order placed"));
    }

    // Carries stock through to the offers and the note, and frequency and duration through to the
    // quantity and the body sent.
    void prescriptionBodyAndStock()
    {
        DoctorChart c;
        // I1 lies in two batches, "6" and 4, which add up to 10. I2 has its amount under
        // "quantity", I3 has none left, and the 99 without an item must count for nothing.
        c.backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId":"I1","qtyOnHand":"6"},{"itemId":"I1","qtyOnHand":4},
                                                                {"itemId":"I2","quantity":"10.5"},{"itemId":"I3","qtyOnHand":0},
                                                                {"itemId":null,"qtyOnHand":99}])"));
        // I4 has no inventory record at all, which is not the same as I3's zero: it gets no stock
        // text, where I3 reads "Out of stock".
        c.backend.reply("GET", "/api/items", 200, parse(R"([{"id":"I1","name":"Amoxicillin 500mg","sellingPrice":"1500.5"},
                                                            {"id":"I2","name":"Amoxil syrup","sellingPrice":null},
                                                            {"id":"I3","name":"Amoxiclav"},{"id":"I4","name":"Amox new"}])"));
        c.backend.reply("GET", "/api/visits/V1/prescriptions", 200, parse(R"([{"id":"R1","drugName":"Amoxicillin","qty":2,"unitPrice":"1500.5",
                                                                               "status":"PENDING"}])"));
        c.backend.reply("POST", "/api/visits/V1/prescriptions", 201, parse("{}"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("action:Prescribe Drug")));
        QDialog *dialog = waitForDialog(QStringLiteral("Prescribe Medication"));
        QVERIFY(dialog);
        // 2 × 1500.5 is exactly 3,001.
        QTRY_COMPARE(labelNamed(c.w(), QStringLiteral("rxTotal"))->text(), QStringLiteral("UGX 3,001"));
        // The starting quantity is three doses a day for five days, 3 × 5 = 15.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("rxQty"))->text(), QStringLiteral("15"));
        QPushButton *go = shown<QPushButton>(dialog, QStringLiteral("dialogAction"));
        // A quantity alone is not enough; no drug has been named yet.
        QVERIFY(!go->isEnabled());

        // One character searches nothing.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDrug")), QStringLiteral("a"));
        QTest::qWait(100);
        QVERIFY(c.backend.requestsTo("GET", "/api/items").isEmpty());
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDrug")), QStringLiteral("m"));
        QTRY_COMPARE(c.backend.requestsTo("GET", "/api/items").size(), 1);
        // Typing went on after the first letter, so the query is "am"; it is limited to drugs of
        // the chart's site and to ten results.
        QCOMPARE(c.backend.requestsTo("GET", "/api/items").first().rawQuery, QStringLiteral("q=am&item_type=DRUG&site_id=S1&limit=10"));
        auto *drugs = shown<SearchBox>(dialog, QStringLiteral("rxDrug"));
        QTRY_COMPARE(drugs->offersModel()->rowCount(), 4);
        // Collects only the stock texts that are not empty, in offer order, so four offers give
        // three entries.
        QStringList stock;
        for (int r = 0; r < drugs->offersModel()->rowCount(); ++r)
            if (const QString held = drugs->offersModel()->index(r, 2).data().toString(); !held.isEmpty())
                stock << held;
        // The 10.5 is shown rounded up as 11. The brackets around the list keep its commas from
        // splitting the macro's arguments.
        QCOMPARE(stock, (QStringList{"10 in stock", "11 in stock", "Out of stock"}));

        // Batches adding up to 10: low; 10.5: in stock, shown as 11; none: no note.
        chooseOffer(drugs, QStringLiteral("Amoxicillin 500mg"));
        QTRY_VERIFY(labelNamed(dialog, QStringLiteral("stockNote")));
        // Ten units still count as low. In anEditedNameDropsThePick 10.5 counts as in stock, so
        // the amount is judged before it is rounded.
        QCOMPARE(labelNamed(dialog, QStringLiteral("stockNote"))->text(), QStringLiteral("Low stock — only 10 unit(s)"));
        QCOMPARE(drugs->text(), QStringLiteral("Amoxicillin 500mg"));

        // A bad quantity stops the button; the worked-out one starts it again.
        for (const char *bad : {"abc", "2.5", "0"}) {
            replaceAsUser(shown<QWidget>(dialog, QStringLiteral("rxQty")), QString::fromLatin1(bad));
            QVERIFY2(!go->isEnabled(), bad);
        }
        // Changing the dosage works the quantity out again and replaces the bad "0". In mg the
        // strength does not enter into it: 3 × 5 stays 15, not 7,500.
        replaceAsUser(shown<QWidget>(dialog, QStringLiteral("rxDosage")), QStringLiteral("500"));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("rxQty"))->text(), QStringLiteral("15"));
        QVERIFY(go->isEnabled());
        // The new duration is read from its text: 3 × 7 = 21.
        replaceAsUser(shown<QWidget>(dialog, QStringLiteral("rxDuration")), QStringLiteral("7 days"));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("rxQty"))->text(), QStringLiteral("21"));
        clickAsUser(go);
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/visits/V1/prescriptions").size(), 1);
        // Dosage and unit are joined as "500 mg", the quantity is a number, and the price goes
        // back as the string it came as, "1500.5", so no digit is lost on the way.
        QCOMPARE(c.backend.requestsTo("POST", "/api/visits/V1/prescriptions").first().jsonText(),
                 QStringLiteral(R"x({"drugName":"Amoxicillin 500mg","dosage":"500 mg","frequency":"1×3 (TID)","duration":"7 days",)x"
                                R"("qty":21,"notes":null,"inventoryItemId":"I1","unitPrice":"1500.5"})"));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Prescription added"));
    }

    // A picked drug is tied to its stock item only while its name stands unchanged. The second
    // half follows the quantity through ml, bottles and back to mg.
    void anEditedNameDropsThePick()
    {
        DoctorChart c;
        c.backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId":"I2","qtyOnHand":"10.5"}])"));
        c.backend.reply("GET", "/api/items", 200, parse(R"([{"id":"I2","name":"Amoxil syrup","sellingPrice":900}])"));
        c.backend.reply("GET", "/api/visits/V1/prescriptions", 200, parse("[]"));
        c.backend.reply("POST", "/api/visits/V1/prescriptions", 201, parse("{}"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:prescriptions")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("prescribeDrug")));
        clickAsUser(button(c.w(), QStringLiteral("prescribeDrug")));
        QDialog *dialog = waitForDialog(QStringLiteral("Prescribe Medication"));
        QVERIFY(dialog);
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDrug")), QStringLiteral("am"));
        chooseOffer(shown<SearchBox>(dialog, QStringLiteral("rxDrug")), QStringLiteral("Amoxil syrup"));
        QTRY_VERIFY(labelNamed(dialog, QStringLiteral("stockNote")));
        // The amount is 10.5, above the low mark, and is shown rounded up.
        QCOMPARE(labelNamed(dialog, QStringLiteral("stockNote"))->text(), QStringLiteral("In stock — 11 unit(s)"));
        // Typed on to the picked name, giving "Amoxil syrup 5ml", which is no longer the item in
        // stock, so the note has to go.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDrug")), QStringLiteral(" 5ml"));
        QTRY_VERIFY(!labelNamed(dialog, QStringLiteral("stockNote")));
        choose(shown<QComboBox>(dialog, QStringLiteral("rxUnit")), QStringLiteral("ml"));
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDosage")), QStringLiteral("5"));
        // In ml the dose does count: 5 ml × 3 a day × 5 days = 75 ml.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("rxQty"))->text(), QStringLiteral("75"));
        QVERIFY(shown<QLabel>(dialog, QStringLiteral("rxQtyLabel"))->text().startsWith(QStringLiteral("Quantity (ml total)")));
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxBottle")), QStringLiteral("100"));
        // With a bottle size the quantity is in whole bottles, rounded up: 75 ml out of 100 ml
        // bottles is 1.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("rxQty"))->text(), QStringLiteral("1"));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("rxQtyLabel"))->text(), QStringLiteral("Quantity (bottles)  — auto-calc, editable"));
        // Back in mg the bottle field is gone, and the 100 typed into it may no longer count: the
        // quantity is 3 × 5 = 15 again.
        choose(shown<QComboBox>(dialog, QStringLiteral("rxUnit")), QStringLiteral("mg"));
        QVERIFY(!shown<QWidget>(dialog, QStringLiteral("rxBottle")));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("rxQty"))->text(), QStringLiteral("15"));
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("dialogAction")));
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/visits/V1/prescriptions").size(), 1);
        // With the pick dropped, inventoryItemId and unitPrice are left out altogether, while the
        // empty notes still go as null.
        QCOMPARE(c.backend.requestsTo("POST", "/api/visits/V1/prescriptions").first().jsonText(),
                 QStringLiteral(R"x({"drugName":"Amoxil syrup 5ml","dosage":"5 mg","frequency":"1×3 (TID)","duration":"5 days","qty":15,"notes":null})x"));
    }

    // The catalogue and drug searches worked from the keys: Down and Up through the offers, the
    // highlighted one readable, Escape closing the offers and not the dialog, Enter picking, and
    // the focus on the next field after the pick.
    void offersWorkedByKeys()
    {
        // One chart serves both dialogs in turn, so the lab dialog has to be gone before the
        // prescription is begun.
        DoctorChart c;
        c.backend.reply("GET", "/api/lab-tests", 200, parse(R"([{"name":"Full Blood Count","code":"FBC","price":15000},
                                                               {"name":"Malaria RDT","code":"MRDT","price":5000},
                                                               {"name":"Malaria smear"}])"));
        c.backend.reply("GET", "/api/visits/V1/lab-orders", 200, parse("[]"));
        c.backend.reply("POST", "/api/visits/V1/lab-orders", 201, parse("{}"));
        c.backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId":"I1","qtyOnHand":3}])"));
        c.backend.reply("GET", "/api/items", 200, parse(R"([{"id":"I1","name":"Amoxicillin 500mg","sellingPrice":"1500"},
                                                            {"id":"I2","name":"Amoxil syrup"}])"));
        c.backend.reply("GET", "/api/visits/V1/prescriptions", 200, parse("[]"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("action:Lab Order")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("newLabOrder")));
        clickAsUser(button(c.w(), QStringLiteral("newLabOrder")));
        // QPointer turns null when the dialog is deleted, so the later checks on it hold even if
        // closing destroys it.
        QPointer<QDialog> dialog = waitForDialog(QStringLiteral("New Lab Order"));
        QVERIFY(dialog);
        auto *tests = shown<SearchBox>(dialog, QStringLiteral("testSearch"));
        typeAsUser(tests, QStringLiteral("mal"));
        // "mal" fits two of the three tests; waiting for the row count as well avoids reading a
        // list that is still filling.
        QTRY_VERIFY(tests->offersShown() && tests->offersModel()->rowCount() == 2);
        QCOMPARE(tests->offersModel()->index(0, 0).data().toString(), QStringLiteral("Malaria RDT (MRDT)"));
        QCOMPARE(tests->offersModel()->index(0, 2).data().toString(), QStringLiteral("UGX 5,000"));
        // Nothing is highlighted at first, so two presses of Down lead to row 1 and not row 2.
        QCOMPARE(tests->highlighted(), -1);
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Down);
        QCOMPARE(tests->highlighted(), 1);
        // The highlighted row's contrast must be at least 3. It is worked out a second time so
        // that a failure prints the value found.
        QVERIFY2(rowContrast(tests->offersView(), 1) >= 3, qPrintable(QString::number(rowContrast(tests->offersView(), 1))));
        pressKeyAsUser(Qt::Key_Up);
        QCOMPARE(tests->highlighted(), 0);
        // Escape closes the offers only; Down brings them back.
        pressKeyAsUser(Qt::Key_Escape);
        QVERIFY(!tests->offersShown());
        QVERIFY(dialog && dialog->isVisible());
        // After Escape the first Down only opens the list again and the second highlights row 0.
        // Had the old highlight been kept, Enter would pick "Malaria smear".
        pressKeyAsUser(Qt::Key_Down);
        QVERIFY(tests->offersShown());
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY(labelNamed(dialog, QStringLiteral("pickedName")));
        QCOMPARE(labelNamed(dialog, QStringLiteral("pickedName"))->text(), QStringLiteral("Malaria RDT"));
        QCOMPARE(labelNamed(dialog, QStringLiteral("pickedPrice"))->text().trimmed(), QStringLiteral("UGX 5,000"));
        // Enter took the offer and must not also have placed the order or closed the dialog.
        QVERIFY(dialog->isVisible());
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("labPriority"));
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("dialogAction")));
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/visits/V1/lab-orders").size(), 1);
        // This test has a code, so testCode is sent as "MRDT", where labOrderBody sends null.
        QCOMPARE(c.backend.requestsTo("POST", "/api/visits/V1/lab-orders").first().jsonText(),
                 QStringLiteral(R"({"testsJson":[{"testName":"Malaria RDT","testCode":"MRDT"}],"urgency":"ROUTINE","clinicalIndication":null})"));
        // Accepts a dialog that was deleted as well as one that is only hidden.
        QTRY_VERIFY(!dialog || !dialog->isVisible());

        clickAsUser(button(c.w(), QStringLiteral("action:Prescribe Drug")));
        QPointer<QDialog> rx = waitForDialog(QStringLiteral("Prescribe Medication"));
        QVERIFY(rx);
        auto *drugs = shown<SearchBox>(rx, QStringLiteral("rxDrug"));
        // Both drugs contain "amox", so two offers are expected and row 0 is Amoxicillin, the one
        // with stock.
        typeAsUser(drugs, QStringLiteral("amox"));
        QTRY_VERIFY(drugs->offersShown() && drugs->offersModel()->rowCount() == 2);
        QCOMPARE(drugs->offersModel()->index(0, 2).data().toString(), QStringLiteral("3 in stock"));
        pressKeyAsUser(Qt::Key_Down);
        QCOMPARE(drugs->highlighted(), 0);
        QVERIFY2(rowContrast(drugs->offersView(), 0) >= 3, qPrintable(QString::number(rowContrast(drugs->offersView(), 0))));
        pressKeyAsUser(Qt::Key_Escape);
        QVERIFY(!drugs->offersShown());
        QVERIFY(rx && rx->isVisible());
        // As in the lab dialog: one Down to open the offers again, one to reach the first row,
        // then Enter to take it.
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QCOMPARE(drugs->text(), QStringLiteral("Amoxicillin 500mg"));
        QTRY_VERIFY(labelNamed(rx, QStringLiteral("stockNote")));
        QCOMPARE(labelNamed(rx, QStringLiteral("stockNote"))->text(), QStringLiteral("Low stock — only 3 unit(s)"));
        QVERIFY(!drugs->offersShown());
        QVERIFY(QApplication::focusWidget());
        // The focus may rest on the field or on the editor inside it, so the check is for lying
        // within the dosage field and not for its name.
        QVERIFY2(user_input_detail::within(QApplication::focusWidget(), shown<QWidget>(rx, QStringLiteral("rxDosage"))),
                 qPrintable(QApplication::focusWidget()->objectName()));
        // This half ends at the pick; no prescription is sent, and no reply to one is set.
        clickAsUser(buttonWithText(rx, QStringLiteral("Cancel")));
    }

    // Makes two searches overtake each other: the answer to the older one arrives last and must
    // not replace the newer one's offers.
    void onlyTheNewestSearchShows()
    {
        DoctorChart c;
        c.backend.reply("GET", "/api/inventory", 200, parse("[]"));
        // The first request is answered after 500 ms and the second at once, so the replies come
        // in the reverse of the order asked.
        c.backend.reply("GET", "/api/items", 200, parse(R"([{"id":"I1","name":"Old answer"}])")).delay(500)
            .then(200, parse(R"([{"id":"I2","name":"New answer"}])"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("action:Prescribe Drug")));
        QDialog *dialog = waitForDialog(QStringLiteral("Prescribe Medication"));
        QVERIFY(dialog);
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDrug")), QStringLiteral("ab"));
        // The first search must be on its way before the next letter is typed; otherwise one
        // search for "abc" might be all there is.
        QTRY_COMPARE(c.backend.requestsTo("GET", "/api/items").size(), 1);
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("rxDrug")), QStringLiteral("c"));
        auto *drugs = shown<SearchBox>(dialog, QStringLiteral("rxDrug"));
        // Reads the offers as the user sees them: a closed list counts as empty, whatever its
        // model still holds.
        const auto offered = [drugs] {
            QStringList titles;
            for (int r = 0; drugs->offersShown() && r < drugs->offersModel()->rowCount(); ++r)
                titles << drugs->offersModel()->index(r, 0).data().toString();
            return titles;
        };
        QTRY_COMPARE(offered(), QStringList{QStringLiteral("New answer")});
        // Waits past the 500 ms of the first reply, so the repeated check runs after the old
        // answer has arrived.
        QTest::qWait(700);
        QCOMPARE(offered(), QStringList{QStringLiteral("New answer")});
    }

    // Reports a reaction to a dispensed drug, and checks how text left blank and text padded with
    // spaces are sent.
    void adverseReaction()
    {
        DoctorChart c;
        // The dispensed line has its name under drug_name and the pending one under drugName; the
        // id is a number and must stay one in the report.
        c.backend.reply("GET", "/api/visits/V1/prescriptions", 200, parse(R"([{"id":7,"drug_name":"Ceftriaxone","status":"DISPENSED"},
                                                                               {"id":8,"drugName":"Paracetamol","status":"PENDING"}])"));
        c.backend.reply("POST", "/api/adverse-drug-reactions", 201, parse("{}"));
        c.open(kAnn);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:prescriptions")));
        // Two prescriptions but one button: a drug still PENDING offers no report.
        QTRY_COMPARE(c.w()->findChildren<QPushButton *>(QStringLiteral("adr")).size(), 1);
        clickAsUser(button(c.w(), QStringLiteral("adr")));
        QDialog *dialog = waitForDialog(QStringLiteral("Report Adverse Drug Reaction"));
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("Drug: Ceftriaxone")));
        QPushButton *submit = shown<QPushButton>(dialog, QStringLiteral("dialogAction"));
        // Spaces alone do not describe a reaction, so the report stays blocked.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("adrDescription")), QStringLiteral("   "));
        QVERIFY(!submit->isEnabled());
        // Follows the three spaces already there, so the field holds "   Rash "; the body must
        // carry it trimmed to "Rash".
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("adrDescription")), QStringLiteral("Rash "));
        // For this optional field blank text is allowed, and it goes as null, not as spaces.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("adrAction")), QStringLiteral("  "));
        choose(shown<QComboBox>(dialog, QStringLiteral("adrSeverity")), QStringLiteral("Severe"));
        // The one click turns the flag off, as the false in the body shows, so the box starts
        // ticked.
        clickAsUser(shown<QCheckBox>(dialog, QStringLiteral("adrFlag")));
        clickAsUser(submit);
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/adverse-drug-reactions").size(), 1);
        // The box's label "Severe" is sent as the code SEVERE, and the 7 without quotes, as it was
        // received.
        QCOMPARE(c.backend.requestsTo("POST", "/api/adverse-drug-reactions").first().jsonText(),
                 QStringLiteral(R"({"prescriptionItemId":7,"patientId":"P1","drugName":"Ceftriaxone","reactionDescription":"Rash",)"
                                R"("severity":"SEVERE","actionTaken":null,"flagOnPatient":false})"));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("ADR recorded"));
    }
};

QTEST_MAIN(TestInpatientOrders)
#include "tst_inpatient_orders.moc"
