// Admitting and prescribing from the visit workspace against the fake backend: the proposed
// admitting diagnosis, wards and their beds, the admission sent; the stock shown beside the item
// search, the chosen item and what an edit does to it, the prescription sent; late search replies
// and the one-at-a-time guard on both writes.
#include "core/money.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"
#include "support/recorded.h"
#include "visits/visit_fixture.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QStringList itemsOf(QComboBox *box)
{
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QList<ListRow *> matchesOf(QWidget *dialog)
{
    QList<ListRow *> out;
    for (ListRow *row : dialog->findChildren<ListRow *>(QStringLiteral("rxMatch")))
        if (row->isVisibleTo(dialog))
            out << row;
    return out;
}

QStringList matchLines(QWidget *dialog)
{
    QStringList out;
    for (ListRow *row : matchesOf(dialog))
        out << row->titleLabel()->text() + QStringLiteral(" | ") + row->subtitleLabel()->text()
                   + (row->subtitleLabel()->property("alert").toBool() ? QStringLiteral(" | red") : QString());
    return out;
}

QPushButton *action(QWidget *dialog) { return dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

struct Fixture : VisitFixture
{
    using VisitFixture::VisitFixture;
    QDialog *press(const char *button)
    {
        QPushButton *b = nullptr;
        if (!QTest::qWaitFor([&] { return (b = ws->findChild<QPushButton *>(QString::fromLatin1(button))) && b->isEnabled(); }, 15000))
            return nullptr;
        QTest::mouseClick(b, Qt::LeftButton);
        return openDialog();
    }
};

const char *kWards = R"([{"id": "W1", "name": "Medical Ward", "wardType": "GENERAL", "dailyRate": 50000},
    {"id": "W2", "name": "Surgical Ward"}, {"id": 3, "name": "Private Wing", "wardType": "PRIVATE", "dailyRate": "150000"}])";
const char *kBeds = R"([{"id": "B1", "bedNumber": "M-01", "wardId": "W1", "status": "AVAILABLE"},
    {"id": "B2", "bedNumber": "M-02", "wardId": "W1", "status": "OCCUPIED"},
    {"id": "B3", "bedNumber": 4, "wardId": "W2", "status": "AVAILABLE"},
    {"id": "B4", "bedNumber": "PV-01", "wardId": 3, "status": "OCCUPIED"}])";

} // namespace

class TestVisitAdmitPrescribe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The admitting diagnosis proposed: the provisional diagnosis typed and not saved, else the last
    // saved note's assessment (even an empty one), else the visit's notes.
    void proposedDiagnosis_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("visitExtra");
        QTest::addColumn<QString>("proposed");
        const QString notes = QStringLiteral(R"({"notes": "Walk-in, fever", "doctorNotes": [{"assessment": "Typhoid"}, {"assessment": "Malaria"}]})");
        QTest::newRow("typed wins") << "Severe malaria" << notes << "Severe malaria";
        QTest::newRow("blank typing ignored") << "   " << notes << "Malaria";
        QTest::newRow("last note") << "" << notes << "Malaria";
        QTest::newRow("last note without assessment") << "" << R"({"notes": "Walk-in", "doctorNotes": [{"assessment": "Typhoid"}, {}]})" << "";
        QTest::newRow("visit notes") << "" << R"({"notes": "Walk-in, fever", "doctorNotes": []})" << "Walk-in, fever";
        QTest::newRow("nothing") << "" << "{}" << "";
    }
    void proposedDiagnosis()
    {
        QFETCH(QString, typed);
        QFETCH(QString, visitExtra);
        QFETCH(QString, proposed);
        Fixture f(visitWith(visitExtra.toUtf8().constData()));
        f.backend.reply("GET", "/api/wards", 200, json::array{});
        f.backend.reply("GET", "/api/beds", 200, json::array{});
        f.open();
        f.ws->noteField(QStringLiteral("assessment"))->setText(typed);
        QDialog *dialog = f.press("admit");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("admitDiagnosis"))->text(), proposed);
        dialog->reject();
    }

    // Wards and their available beds: a ward choice clears the bed and takes the ward's rate; a ward
    // without free beds says so; a blank diagnosis keeps the action off; the body is sent in order,
    // the diagnosis as typed; the visit is not reloaded.
    void admitToAWardBed()
    {
        Fixture f(visitWith(R"({"doctorNotes": [{"assessment": "Pneumonia"}]})"));
        f.backend.reply("GET", "/api/wards", 200, parse(kWards));
        f.backend.reply("GET", "/api/beds", 200, parse(kBeds));
        f.backend.reply("POST", "/api/admissions", 201, parse(R"({"id": "A1", "status": "ADMITTED"})"));
        f.open();
        QDialog *dialog = f.press("admit");
        QVERIFY(dialog);
        QCOMPARE(f.backend.requestsTo("GET", "/api/wards").at(0).rawQuery, QStringLiteral("site_id=S1"));
        QCOMPARE(f.backend.requestsTo("GET", "/api/beds").at(0).rawQuery, QStringLiteral("site_id=S1"));
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitWard")),
                 (QStringList{"Select ward...", "Medical Ward (GENERAL)", "Surgical Ward", "Private Wing (PRIVATE)"}));
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitBed")), (QStringList{"Select available bed...", "M-01", "4"}));
        QVERIFY(!action(dialog)->isEnabled());

        auto *rate = dialog->findChild<TextField *>(QStringLiteral("admitRate"));
        shownIn<QComboBox>(dialog, "admitWard")->setCurrentIndex(1);
        QCOMPARE(rate->text(), QStringLiteral("50000"));
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitBed")), (QStringList{"Select available bed...", "M-01"}));
        shownIn<QComboBox>(dialog, "admitBed")->setCurrentIndex(1);
        QVERIFY(action(dialog)->isEnabled());

        // Another ward: the bed goes, the action waits for a bed of that ward; no rate, none shown.
        shownIn<QComboBox>(dialog, "admitWard")->setCurrentIndex(2);
        QCOMPARE(shownIn<QComboBox>(dialog, "admitBed")->currentIndex(), 0);
        QCOMPARE(rate->text(), QString());
        QVERIFY(!action(dialog)->isEnabled());
        shownIn<QComboBox>(dialog, "admitWard")->setCurrentIndex(3);
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitBed")), QStringList{"No available beds"});
        QCOMPARE(rate->text(), QStringLiteral("150000"));

        shownIn<QComboBox>(dialog, "admitWard")->setCurrentIndex(1);
        shownIn<QComboBox>(dialog, "admitBed")->setCurrentIndex(1);
        rate->setText(QStringLiteral("45000"));
        auto *diagnosis = dialog->findChild<TextField *>(QStringLiteral("admitDiagnosis"));
        diagnosis->setText(QStringLiteral("   "));
        QVERIFY(!action(dialog)->isEnabled());
        diagnosis->setText(QStringLiteral(" Lobar pneumonia "));
        QVERIFY(action(dialog)->isEnabled());
        const auto loadsBefore = f.backend.requestsTo("GET", "/api/visits/V1").size();
        QTest::mouseClick(action(dialog), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Patient admitted"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/admissions").at(0).jsonText(),
                 QStringLiteral(R"({"patientId":"P1","visitId":"V1","siteId":"S1","wardId":"W1","bedId":"B1","diagnosis":" Lobar pneumonia ","dailyRate":"45000","status":"ADMITTED"})"));
        QCOMPARE(f.backend.requestsTo("GET", "/api/visits/V1").size(), loadsBefore);
        // Still offered: the backend refuses a second admission.
        QVERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("admit")));
    }

    // The site's wards and beds as the seeded stand-in answers them: every ward offered (with its
    // type), the available beds only, and a ward's choice narrowing the beds to its own.
    void admitOffersTheRecordedWardsAndFreeBeds()
    {
        Fixture f(visitWith(R"({"doctorNotes": [{"assessment": "Pneumonia"}]})"));
        f.backend.replyRecorded("GET", "/api/wards", "visits-wards");
        f.backend.replyRecorded("GET", "/api/beds", "visits-beds");
        f.open();
        QDialog *dialog = f.press("admit");
        QVERIFY(dialog);
        const Records wards = recorded::list("visits-wards");
        const Records beds = recorded::list("visits-beds");
        QStringList wardItems{"Select ward..."};
        for (const json::object &w : wards)
            wardItems << J(w)["name"].str() + (J(w)["wardType"].has() ? QStringLiteral(" (%1)").arg(J(w)["wardType"].str()) : QString());
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitWard")), wardItems);
        const auto freeBeds = [&beds](const QString &ward) {
            QStringList out;
            for (const json::object &b : beds)
                if (J(b)["status"].str() == "AVAILABLE" && (ward.isEmpty() || J(b)["wardId"].str() == ward))
                    out << J(b)["bedNumber"].str();
            return out;
        };
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitBed")), QStringList{"Select available bed..."} + freeBeds(QString()));
        for (int i = 0; i < int(wards.size()); ++i) {
            shownIn<QComboBox>(dialog, "admitWard")->setCurrentIndex(i + 1);
            const QStringList free = freeBeds(J(wards[std::size_t(i)])["id"].str());
            QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitBed")),
                     free.isEmpty() ? QStringList{"No available beds"} : QStringList{"Select available bed..."} + free);
        }
        dialog->reject();
    }

    // A bed chosen without a ward sends an empty ward and no rate. While the admission is on its
    // way "Admit Patient" is off; the backend's refusal is the failure toast.
    void admitBedOnlyRefusedAndGuarded()
    {
        Fixture f(visitWith(R"({"siteId": null, "notes": "Collapsed at home"})"));
        f.backend.reply("GET", "/api/wards", 200, parse(kWards));
        f.backend.reply("GET", "/api/beds", 200, parse(kBeds));
        f.backend.reply("POST", "/api/admissions", 409, parse(R"({"message": "Bed M-01 is no longer available."})")).delay(400);
        f.open();
        QDialog *dialog = f.press("admit");
        QVERIFY(dialog);
        // No site: the reads go without a query.
        QCOMPARE(f.backend.requestsTo("GET", "/api/wards").at(0).rawQuery, QString());
        shownIn<QComboBox>(dialog, "admitBed")->setCurrentIndex(1);
        QTest::mouseClick(action(dialog), Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/admissions").size(), 1);
        auto *admit = f.ws->findChild<QPushButton *>(QStringLiteral("admit"));
        QVERIFY(!admit->isEnabled());
        QTest::mouseClick(admit, Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Error: Bed M-01 is no longer available."));
        // The refused admission opens again as it was chosen; "Admit Patient" comes back once it is
        // given up.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(shownIn<QComboBox>(dialog, "admitBed")->currentIndex(), 1);
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("admit"))->isEnabled());
        dialog->reject();
        QTRY_VERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("admit"))->isEnabled());
        QCOMPARE(f.backend.requestsTo("GET", "/api/wards").size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/admissions").at(0).jsonText(),
                 QStringLiteral(R"({"patientId":"P1","visitId":"V1","siteId":null,"wardId":"","bedId":"B1","diagnosis":"Collapsed at home","status":"ADMITTED"})"));
    }

    // Wards and beds that cannot be read leave only the first options and the action off.
    void admitWithoutWardsOrBeds()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.reply("GET", "/api/wards", 500, parse(R"({"message": "down"})"));
        f.backend.reply("GET", "/api/beds", 500, parse(R"({"message": "down"})"));
        f.open();
        QDialog *dialog = f.press("admit");
        QVERIFY(dialog);
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitWard")), QStringList{"Select ward..."});
        QCOMPARE(itemsOf(shownIn<QComboBox>(dialog, "admitBed")), QStringList{"No available beds"});
        dialog->findChild<TextField *>(QStringLiteral("admitDiagnosis"))->setText(QStringLiteral("Dehydration"));
        QVERIFY(!action(dialog)->isEnabled());
        dialog->reject();
    }

    // The stock of each item adds up its rows (3 and "4.5" make 7.5; no number counts 0); one
    // character searches nothing, two search the site's items; an item out of stock reads so in
    // red and can still be chosen; the chosen item fills name and price and goes as
    // inventoryItemId; success reloads the lists, not the visit.
    void prescribeFromStock()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId": "I1", "qtyOnHand": 3}, {"itemId": "I1", "qtyOnHand": " 4.5 "},
            {"itemId": "I1", "qtyOnHand": "lots"}, {"itemId": "I2", "qtyOnHand": 0}, {"itemId": 7, "qtyOnHand": "-2"}])"));
        f.backend.reply("GET", "/api/items", 200, parse(R"([{"id": "I1", "name": "Amoxicillin 500mg", "sellingPrice": 1500},
            {"id": "I2", "itemName": "Amoxyclav", "unitPrice": "2500.50", "sellingPrice": 9}, {"id": 7, "name": "Amoxil syrup"},
            {"id": "I9", "name": "Amoxi drops", "unitPrice": 800}])"));
        f.backend.reply("POST", "/api/prescription-items", 201, json::object{});
        f.open();
        QDialog *dialog = f.press("quickPrescribe");
        QVERIFY(dialog);
        QCOMPARE(f.backend.requestsTo("GET", "/api/inventory").at(0).rawQuery, QStringLiteral("site_id=S1"));
        auto *name = dialog->findChild<TextField *>(QStringLiteral("rxDrug"));
        QVERIFY(!action(dialog)->isEnabled());
        typeAsUser(name->lineEdit(), QStringLiteral("A"));
        QVERIFY(action(dialog)->isEnabled());
        typeAsUser(name->lineEdit(), QStringLiteral("m"));
        QTRY_COMPARE(matchLines(dialog), (QStringList{"Amoxicillin 500mg | UGX 1500 · In stock: 7.5", "Amoxyclav | UGX 2500.50 · Out of stock | red",
                                                      "Amoxil syrup | UGX  · Out of stock | red", "Amoxi drops | UGX 800 · Out of stock | red"}));
        const auto searches = f.backend.requestsTo("GET", "/api/items");
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches.at(0).rawQuery, QStringLiteral("q=Am&site_id=S1&limit=8"));

        QTest::mouseClick(matchesOf(dialog).at(0), Qt::LeftButton);
        QTRY_VERIFY(matchesOf(dialog).isEmpty());
        QCOMPARE(name->text(), QStringLiteral("Amoxicillin 500mg"));
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("rxPrice"))->text(), QStringLiteral("1500"));
        QCOMPARE(f.backend.requestsTo("GET", "/api/items").size(), 1);
        dialog->findChild<TextField *>(QStringLiteral("rxDose"))->setText(QStringLiteral("500"));
        const auto listsBefore = f.backend.requestsTo("GET", "/api/prescription-items").size();
        const auto loadsBefore = f.backend.requestsTo("GET", "/api/visits/V1").size();
        QTest::mouseClick(action(dialog), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Prescription sent to pharmacy"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/prescription-items").at(0).jsonText(),
                 QStringLiteral(R"x({"visitId":"V1","patientId":"P1","siteId":"S1","drugName":"Amoxicillin 500mg","dosage":"500 mg","frequency":"1×3 (TID)","duration":"5 days","quantity":15,"unitPrice":"1500","inventoryItemId":"I1"})x"));
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/prescription-items").size(), listsBefore + 1);
        QCOMPARE(f.backend.requestsTo("GET", "/api/visits/V1").size(), loadsBefore);
    }

    // A chosen item whose name is then edited goes as a free drug name; an empty dose sends an
    // empty dosage; a quantity that is not whole sends 1; empty price and notes are left out.
    void editedChoiceIsAFreeDrug()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.reply("GET", "/api/inventory", 500, parse(R"({"message": "down"})"));
        f.backend.reply("GET", "/api/items", 200, parse(R"([{"id": "I1", "name": "Amoxicillin 500mg", "unitPrice": 1500}])"));
        f.backend.reply("POST", "/api/prescription-items", 201, json::object{});
        f.open();
        f.ws->selectTab(5);
        QDialog *dialog = f.press("prescribe");
        QVERIFY(dialog);
        auto *name = dialog->findChild<TextField *>(QStringLiteral("rxDrug"));
        typeAsUser(name->lineEdit(), QStringLiteral("amox"));
        // Stock that could not be read: every match is out of stock, and can be chosen.
        QTRY_COMPARE(matchLines(dialog), QStringList{"Amoxicillin 500mg | UGX 1500 · Out of stock | red"});
        QTest::mouseClick(matchesOf(dialog).at(0), Qt::LeftButton);
        QTRY_VERIFY(matchesOf(dialog).isEmpty());
        typeAsUser(name->lineEdit(), QStringLiteral(" forte"));
        QTRY_COMPARE(matchLines(dialog), QStringList{"Amoxicillin 500mg | UGX 1500 · Out of stock | red"});
        dialog->findChild<TextField *>(QStringLiteral("rxPrice"))->setText(QString());
        dialog->findChild<TextField *>(QStringLiteral("rxQuantity"))->setText(QStringLiteral("2.5"));
        shownIn<QComboBox>(dialog, "rxUnit")->setCurrentIndex(1);
        QTest::mouseClick(action(dialog), Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/prescription-items").size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/prescription-items").at(0).jsonText(),
                 QStringLiteral(R"x({"visitId":"V1","patientId":"P1","siteId":"S1","drugName":"Amoxicillin 500mg forte","dosage":"","frequency":"1×3 (TID)","duration":"5 days","quantity":1})x"));
    }

    // The reply to an older search that arrives after a newer one's changes nothing; going back
    // under two characters drops what was found.
    void olderSearchReplyIsDropped()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.reply("GET", "/api/inventory", 200, json::array{});
        f.backend.reply("GET", "/api/items", 200, parse(R"([{"id": "OLD", "name": "Paracetamol"}])"))
            .delay(600)
            .then(200, parse(R"([{"id": "NEW", "name": "Panadol"}])"));
        f.open();
        QDialog *dialog = f.press("quickPrescribe");
        QVERIFY(dialog);
        auto *name = dialog->findChild<TextField *>(QStringLiteral("rxDrug"));
        typeAsUser(name->lineEdit(), QStringLiteral("Pa"));
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/items").size(), 1);
        typeAsUser(name->lineEdit(), QStringLiteral("n"));
        QTRY_COMPARE(matchLines(dialog), QStringList{"Panadol | UGX  · Out of stock | red"});
        QTest::qWait(900);
        QCOMPARE(matchLines(dialog), QStringList{"Panadol | UGX  · Out of stock | red"});
        name->setText(QStringLiteral("P"));
        QTRY_VERIFY(matchesOf(dialog).isEmpty());
        QCOMPARE(f.backend.requestsTo("GET", "/api/items").size(), 2);
        dialog->reject();
    }

    // While a prescription is on its way both "Prescribe Drug" buttons are off; a refusal is the
    // failure toast and reloads nothing.
    void prescribeGuardedAndRefused()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.reply("GET", "/api/inventory", 200, json::array{});
        f.backend.reply("POST", "/api/prescription-items", 400, parse(R"({"message": "drugName is required."})")).delay(400);
        f.open();
        f.ws->selectTab(5);
        QDialog *dialog = f.press("quickPrescribe");
        QVERIFY(dialog);
        dialog->findChild<TextField *>(QStringLiteral("rxDrug"))->setText(QStringLiteral("Herbal tea"));
        QTRY_VERIFY(action(dialog)->isEnabled());
        const auto listsBefore = f.backend.requestsTo("GET", "/api/prescription-items").size();
        QTest::mouseClick(action(dialog), Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/prescription-items").size(), 1);
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("quickPrescribe"))->isEnabled());
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("prescribe"))->isEnabled());
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("prescribe")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Error: drugName is required."));
        // The refused prescription opens again with what was typed.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("rxDrug"))->text(), QStringLiteral("Herbal tea"));
        dialog->reject();
        QTRY_VERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("prescribe"))->isEnabled());
        QCOMPARE(f.backend.requestsTo("GET", "/api/inventory").size(), 1);
        QCOMPARE(f.backend.requestsTo("GET", "/api/prescription-items").size(), listsBefore);
    }
};

QTEST_MAIN(TestVisitAdmitPrescribe)
#include "tst_visit_admit_prescribe.moc"
