// Walk-in requests against the fake backend: the quantity rule, the batch an item brings, what
// each role may raise, readiness and the body by kind and patient, one submit per press, the
// recent list and the patient search.
#include "frontdesk_fixture.h"
#include "screens/frontdesk/self_request_screen.h"
#include "kit/web_ui.h"
#include "support/kit_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

using namespace fd;

namespace {

// Sets the replies a screen asks for on opening. They are only defaults: a later reply() for the
// same path takes over, which Opened and several tests use to swap one list.
void lists(FakeBackend &backend)
{
    siteS1(backend);
    backend.reply("GET", "/api/self-request/recent", 200, j(R"({"data":[]})"));
    // The three items give their price in three ways: a number in sellingPrice, text in unitPrice,
    // and no price at all. Gloves is the one that is not a drug, which the drug rows must leave
    // out.
    backend.reply("GET", "/api/items", 200, j(R"({"data":[
        {"id":"I1","name":"Paracetamol 500mg","itemType":"DRUG","sellingPrice":200},
        {"id":"I2","name":"Gloves","itemType":"CONSUMABLE","unitPrice":"50"},
        {"id":"I3","name":"ORS sachet","itemType":"DRUG"}]})"));
    // Stock comes as text, padded text or a number. B0 is listed first for I1 but holds "0", so I1
    // must get B1 with " 12 "; I3 has only an empty batch and so gets none.
    backend.reply("GET", "/api/inventory", 200, j(R"({"data":[
        {"id":"B0","itemId":"I1","qtyOnHand":"0"},{"id":"B1","itemId":"I1","qtyOnHand":" 12 "},{"id":"B3","itemId":"I3","qtyOnHand":0}]})"));
    // This reply is a bare array, while items and inventory wrap theirs in "data". Only the
    // Malaria test carries a serviceCode.
    backend.reply("GET", "/api/service-catalog", 200, j(R"([
        {"name":"Malaria RDT","category":"Laboratory","price":5000,"serviceCode":"MRDT"},
        {"name":"Chest X-ray","category":"Radiology","price":35000},
        {"name":"Consultation","category":"Consultation","price":20000}])"));
}

// A shown and loaded screen with its own backend. Member order matters: members are destroyed in
// reverse, so the screen goes before the api it points to, and the api before the backend.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<SelfRequestScreen> screen;

    // Returns after the first load is done, so a test can work on filled lists at once. A reply
    // that has to differ in that first load must be set before the screen is shown, as
    // withCatalogue does; one set after construction counts from the next request on.
    explicit Opened(const QString &role, bool withCatalogue = true)
    {
        lists(backend);
        if (!withCatalogue)
            backend.reply("GET", "/api/service-catalog", 200, j("[]"));
        api = backend.makeApi();
        screen = std::make_unique<SelfRequestScreen>(api.get(), role);
        screen->resize(1200, 900);
        // The spy is connected before show(), so the signal of the load that follows cannot be
        // missed.
        QSignalSpy loaded(screen.get(), &SelfRequestScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }

    // Looked up anew on each call, so no test holds on to a button across a redraw.
    QPushButton *submit() const { return screen->findChild<QPushButton *>(QStringLiteral("submit")); }
    // Only clicks. The new row is waited for in row(), which polls.
    void addLine() const { screen->findChild<QPushButton *>(QStringLiteral("addLine"))->click(); }
    // The n-th row of the lines card (the drugs card's rows come after it).
    QWidget *row(int n) const
    {
        QWidget *found = nullptr;
        (void)QTest::qWaitFor([&] {
            // The count starts again on every poll, and hidden rows are not counted. With line0
            // and line1 visible, n = 1 gives line1. When there is no such row the poll runs its
            // full 3 seconds and null comes back, so a check that a row is gone takes at least
            // that long.
            int seen = 0;
            for (QWidget *w : screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^line\\d+$"))))
                if (w->isVisible() && seen++ == n)
                    found = w;
            return found != nullptr;
        }, 3000);
        return found;
    }
    // Picks by the shown text, so tests do not depend on the order of the list. A label that is
    // not offered fails with its name in the message.
    void choose(QWidget *row, const char *combo, const QString &label) const
    {
        auto *box = row->findChild<QComboBox *>(QString::fromLatin1(combo));
        QVERIFY(box);
        const int at = box->findText(label);
        QVERIFY2(at >= 0, qPrintable(label));
        box->setCurrentIndex(at);
    }
};

// The request must have carried a JSON object as its body; as_object() does not convert other
// kinds.
json::object bodyOf(const FakeBackend::Request &r) { return r.jsonBody->as_object(); }

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data feeds its rows to the slot
// of the same name. Tests that need a screen build their own, with a backend of its own, so
// replies and recorded requests do not pass from one test to the next.
class TestSelfRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rule is two numbers joined by x, X or *, multiplied by the days: "2 * 2" for 7 days is 2
    // × 2 × 7 = 28. Whatever does not read as exactly two numbers counts as 0.
    void quantityRule_data()
    {
        QTest::addColumn<QString>("dosage");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("qty");
        QTest::newRow("1x3 for 5 days") << "1x3" << 5 << 15;
        QTest::newRow("2 * 2 for 7 days") << "2 * 2" << 7 << 28;
        QTest::newRow("upper X, blanks around") << "  2X3 " << 5 << 30;
        // Here 0 days gives 0. An emptied days field is a different case: the form takes it as a
        // duration of 1.
        QTest::newRow("0 days") << "1x3" << 0 << 0;
        QTest::newRow("words") << "one tab at night" << 5 << 0;
        QTest::newRow("one number") << "x3" << 2 << 0;
        QTest::newRow("three numbers") << "1x2x3" << 1 << 0;
        // The first number is beyond a 32-bit int, so the result must be 0 and not a
        // wrapped-around quantity.
        QTest::newRow("too large to count") << "99999999999x99999" << 9 << 0;
    }
    void quantityRule()
    {
        QFETCH(QString, dosage);
        QFETCH(int, days);
        QFETCH(int, qty);
        QCOMPARE(SelfRequestScreen::quantity(dosage, days), qty);
    }

    // Follows one line from its defaults through edits to the submitted body. When quantity()
    // yields 0 the form keeps the last quantity that counted instead of showing 0.
    void dosageAndDaysMoveTheQuantityOnlyWhenItCounts()
    {
        Opened o(QStringLiteral("PHARMACIST"));
        o.addLine();
        QWidget *row = o.row(0);
        QVERIFY(row);
        auto *qty = row->findChild<QLabel *>(QStringLiteral("qty"));
        // A new line starts with dosage 1x3 and duration 1, so 1 × 3 × 1 = 3.
        QCOMPARE(qty->text(), QStringLiteral("Qty 3"));
        row->findChild<TextField *>(QStringLiteral("dosage"))->setText(QStringLiteral("2x3"));
        row->findChild<TextField *>(QStringLiteral("days"))->setText(QStringLiteral("5"));
        // 2 × 3 × 5 = 30. The label follows the edit at once, with no wait.
        QCOMPARE(qty->text(), QStringLiteral("Qty 30"));
        row->findChild<TextField *>(QStringLiteral("days"))->setText(QString()); // duration 1
        QCOMPARE(qty->text(), QStringLiteral("Qty 6"));
        row->findChild<TextField *>(QStringLiteral("dosage"))->setText(QStringLiteral("as needed"));
        // "as needed" has no numbers to multiply, so the 6 from 2 × 3 × 1 stays.
        QCOMPARE(qty->text(), QStringLiteral("Qty 6"));
        o.choose(row, "item", QStringLiteral("Paracetamol 500mg"));
        o.submit()->click();
        QVERIFY(o.backend.waitForRequests(o.backend.requests().size() + 1));
        QTRY_COMPARE(o.backend.requestsTo("POST", "/api/self-request").size(), 1);
        // The line sent must match what the form showed. as_int64() also holds duration and qty to
        // JSON integers, where the unit price goes out as text.
        const json::object line = bodyOf(o.backend.requestsTo("POST", "/api/self-request").first())["items"].as_array()[0].as_object();
        QCOMPARE(line.at("duration").as_int64(), 1);
        QCOMPARE(line.at("qty").as_int64(), 6);
        // The dosage goes out as typed even though it gave no quantity.
        QCOMPARE(QString::fromStdString(std::string(line.at("dosage").as_string())), QStringLiteral("as needed"));
    }

    // Works on the static newLine() and pickItem() alone, with no screen or backend. The same line
    // is given three items in turn, so each pick must also replace what the one before it left.
    void anItemBringsItsPriceAndFirstStockedBatch()
    {
        const Records items{json::parse(R"({"id":"I1","name":"Paracetamol","sellingPrice":200})").as_object(),
                            json::parse(R"({"id":"I2","name":"Gloves","unitPrice":"50"})").as_object(),
                            json::parse(R"({"id":"I3","name":"Unpriced"})").as_object()};
        // B0 comes first but is empty, so taking the first batch of the item without looking at
        // its stock would fail here.
        const Records stock{json::parse(R"({"id":"B0","itemId":"I1","qtyOnHand":0})").as_object(),
                            json::parse(R"({"id":"B1","itemId":"I1","qtyOnHand":"12"})").as_object(),
                            json::parse(R"({"id":"B2","itemId":"I2","qtyOnHand":"2.5"})").as_object()};
        json::object line = SelfRequestScreen::newLine(SelfRequestScreen::Kind::Pharmacy);
        SelfRequestScreen::pickItem(line, QStringLiteral("I1"), items, stock);
        QCOMPARE(jtext(jf(line, "batchId")), QStringLiteral("B1"));
        // jtext() reads a number and a text alike, so this pins the value of the price and not its
        // JSON type.
        QCOMPARE(jtext(jf(line, "unitPrice")), QStringLiteral("200"));
        QCOMPARE(jtext(jf(line, "itemName")), QStringLiteral("Paracetamol"));
        SelfRequestScreen::pickItem(line, QStringLiteral("I2"), items, stock);
        QCOMPARE(jtext(jf(line, "batchId")), QStringLiteral("B2")); // a decimal stock counts
        QCOMPARE(jtext(jf(line, "unitPrice")), QStringLiteral("50"));
        SelfRequestScreen::pickItem(line, QStringLiteral("I3"), items, stock);
        QCOMPARE(jtext(jf(line, "batchId")), QString()); // no batch outlives its item
        // An item without a price sets 0; the 50 of the item before must not stay.
        QCOMPARE(jtext(jf(line, "unitPrice")), QStringLiteral("0"));
    }

    // An empty tabs list stands for no tab row at all. The tick column is the new patient
    // checkbox, drugs the card for extra drugs beside a test or scan.
    void kindsByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("linesHeading");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("drugs");
        // Roles tied to one kind get no tabs and open straight on that kind.
        QTest::newRow("lab technician") << "LAB_TECHNICIAN" << QStringList() << "Tests" << true << true;
        QTest::newRow("pharmacist") << "PHARMACIST" << QStringList() << "Medications" << false << false;
        QTest::newRow("pharmacy admin") << "PHARMACY_ADMIN" << QStringList() << "Medications" << false << false;
        QTest::newRow("radiographer") << "RADIOGRAPHER" << QStringList() << "Scans" << true << true;
        // An empty role gets the same three kinds as a doctor and opens on the first, Pharmacy,
        // hence the Medications heading and no tick.
        QTest::newRow("no role") << "" << QStringList{"Pharmacy", "Laboratory", "Radiology"} << "Medications" << false << false;
        QTest::newRow("doctor") << "DOCTOR" << QStringList{"Pharmacy", "Laboratory", "Radiology"} << "Medications" << false << false;
    }
    void kindsByRole()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, tabs);
        QFETCH(QString, linesHeading);
        QFETCH(bool, tick);
        QFETCH(bool, drugs);
        Opened o(role);
        auto *tabRow = o.screen->findChild<WebTabs *>(QStringLiteral("kinds"));
        QStringList shown;
        // With one kind there is no tab widget, so shown stays empty and compares equal to the
        // empty list of the row.
        if (tabRow)
            for (QPushButton *b : tabRow->tabs())
                shown << b->text();
        QCOMPARE(shown, tabs);
        if (tabRow)
            QCOMPARE(tabRow->selected(), 0);
        // Compares the whole text and skips hidden labels, so the heading of a kind not on show
        // does not count.
        auto shows = [&](const QString &text) {
            for (QLabel *l : o.screen->findChildren<QLabel *>())
                if (l->isVisible() && l->text() == text)
                    return true;
            return false;
        };
        QTRY_VERIFY(shows(linesHeading));
        // The checkbox is tested for being there at all, while the drugs card below is there for
        // each role and only its visibility differs.
        QTRY_COMPARE(o.screen->findChild<QCheckBox *>(QStringLiteral("newPatient")) != nullptr, tick);
        QCOMPARE(o.screen->findChild<QWidget *>(QStringLiteral("drugsCard"))->isVisible(), drugs);
        bool optional = false;
        for (QLabel *l : o.screen->findChildren<QLabel *>())
            optional |= l->text() == QLatin1String("Patient (optional for walk-in customers)");
        // The label marking the patient as optional belongs to the pharmacy kind; lab and
        // radiology requests need a patient.
        QCOMPARE(optional, linesHeading == QLatin1String("Medications"));
    }

    // Walks submit from disabled to enabled for a sale with no patient, then pins the body that
    // would be sent. requestBody() is read directly, so nothing is posted.
    void anAnonymousSaleSendsOnlyTheTypeAndItsLines()
    {
        Opened o(QStringLiteral("PHARMACIST"));
        QVERIFY(!o.submit()->isEnabled()); // no lines
        o.addLine();
        QVERIFY(!o.submit()->isEnabled()); // a line without an item
        o.choose(o.row(0), "item", QStringLiteral("Paracetamol 500mg"));
        QVERIFY(o.submit()->isEnabled());
        QCOMPARE(o.row(0)->findChild<QLabel *>(QStringLiteral("price"))->text(), QStringLiteral("UGX 200"));
        const json::object body = o.screen->requestBody();
        QStringList keys;
        // A JSON object keeps its keys in the order they were added, so this list pins the order
        // too. With no patient, patientId and newPatient must be absent, not null.
        for (const auto &kv : body)
            keys << QString::fromStdString(std::string(kv.key()));
        QCOMPARE(keys, (QStringList{"requestType", "items"}));
        // Comparing serialized text fixes field order and types as well as values. The batch is B1
        // because B0 is empty, the quantity is 1 × 3 × 1 = 3, and the price is text although the
        // item list gave a number.
        QCOMPARE(QByteArray::fromStdString(json::serialize(body.at("items"))),
                 QByteArray(R"([{"itemId":"I1","itemName":"Paracetamol 500mg","batchId":"B1","dosage":"1x3","duration":1,"qty":3,"unitPrice":"200"}])"));
        QVERIFY(o.screen->findChild<QComboBox *>(QStringLiteral("item"))->findText(QStringLiteral("Gloves")) >= 0); // every item here
    }

    // Both ways to name the patient in one run: first typed in as new, then picked from the search
    // while the typed one is still filled in.
    void aLabRequestNeedsItsPatient()
    {
        Opened o(QStringLiteral("LAB_TECHNICIAN"));
        o.addLine();
        o.choose(o.row(0), "service", QStringLiteral("Malaria RDT"));
        QCOMPARE(o.row(0)->findChild<QLabel *>(QStringLiteral("price"))->text(), QStringLiteral("UGX 5000"));
        QVERIFY(!o.submit()->isEnabled()); // no patient
        QTRY_VERIFY(o.screen->findChild<QCheckBox *>(QStringLiteral("newPatient")));
        o.screen->findChild<QCheckBox *>(QStringLiteral("newPatient"))->setChecked(true);
        QTRY_VERIFY(o.screen->findChild<TextField *>(QStringLiteral("firstName"))->isVisible());
        // The blanks around the name are there to show up in the body if it were not trimmed.
        o.screen->findChild<TextField *>(QStringLiteral("firstName"))->setText(QStringLiteral(" Amina "));
        QVERIFY(!o.submit()->isEnabled()); // the last name is empty
        o.screen->findChild<TextField *>(QStringLiteral("lastName"))->setText(QStringLiteral("Walkin"));
        QVERIFY(o.submit()->isEnabled());
        json::object body = o.screen->requestBody();
        // Only the two names were filled in, so sex falls back to UNKNOWN and the empty phone
        // becomes null instead of an empty text.
        QCOMPARE(QByteArray::fromStdString(json::serialize(body.at("newPatient"))),
                 QByteArray(R"({"firstName":"Amina","lastName":"Walkin","sex":"UNKNOWN","phone":null})"));
        // The test code is the serviceCode of the chosen catalogue entry, and its price of 5000
        // goes out as text.
        QCOMPARE(QByteArray::fromStdString(json::serialize(body.at("items"))),
                 QByteArray(R"([{"testName":"Malaria RDT","testCode":"MRDT","notes":"","unitPrice":"5000"}])"));

        // A patient chosen from the search wins over the tick.
        o.backend.reply("GET", "/api/patients", 200, j(R"({"patients":[{"id":"P7","firstName":"Grace","lastName":"Namubiru","phone":"0772"}]})"));
        o.screen->findChild<TextField *>(QStringLiteral("patientSearch"))->setText(QStringLiteral("  grace "));
        button(o.screen.get(), QStringLiteral("Search"))->click();
        QTRY_VERIFY(o.screen->findChild<QWidget *>(QStringLiteral("result0")));
        // The search text is trimmed and the site added to the query.
        QCOMPARE(o.backend.requestsTo("GET", "/api/patients").first().query, (Query{{"q", "grace"}, {"site_id", "S1"}}));
        // The result is a plain widget with no click() to call, so a real mouse click is sent to
        // it.
        QTest::mouseClick(o.screen->findChild<QWidget *>(QStringLiteral("result0")), Qt::LeftButton);
        QTRY_COMPARE(labelText(o.screen.get(), QStringLiteral("chosenPatient")), QStringLiteral("Grace Namubiru"));
        body = o.screen->requestBody();
        QCOMPARE(QByteArray::fromStdString(json::serialize(body.at("patientId"))), QByteArray("\"P7\""));
        // The tick and the typed names were not cleared by the test, so the body must drop them
        // itself; otherwise it would name two patients.
        QVERIFY(!body.contains("newPatient"));
    }

    // With an empty catalogue a lab row has a text field in place of the service list. There is
    // then no entry to take a price from, so the line goes out with 0.
    void aCatalogueWithoutLabServicesTakesATypedName()
    {
        Opened o(QStringLiteral("LAB_TECHNICIAN"), false);
        o.addLine();
        QWidget *row = o.row(0);
        QVERIFY(!row->findChild<QComboBox *>(QStringLiteral("service")));
        row->findChild<TextField *>(QStringLiteral("name"))->setText(QStringLiteral("Widal"));
        QCOMPARE(jtext(jf(o.screen->requestBody().at("items").as_array()[0].as_object(), "unitPrice")), QStringLiteral("0"));
        QCOMPARE(jtext(jf(o.screen->requestBody().at("items").as_array()[0].as_object(), "testName")), QStringLiteral("Widal"));
    }

    // Rows are counted across both cards here: row 0 is the scan, rows 1 and 2 are drug rows. A
    // drug row without an item is dropped from the body and does not stand in the way of the rest.
    void extraDrugsWithoutAnItemAreLeftOut()
    {
        Opened o(QStringLiteral("RADIOGRAPHER"));
        o.addLine();
        o.choose(o.row(0), "service", QStringLiteral("Chest X-ray"));
        o.row(0)->findChild<TextField *>(QStringLiteral("bodyPart"))->setText(QStringLiteral("Chest"));
        button(o.screen.get(), QStringLiteral("Add Drugs"))->click();
        // Opening the drugs card brings a first, still empty row with it.
        QTRY_VERIFY(o.row(1));
        QVERIFY(!o.screen->requestBody().contains("drugItems")); // no row with an item
        // Drug rows offer drugs only.
        auto *box = o.row(1)->findChild<QComboBox *>(QStringLiteral("item"));
        QCOMPARE(box->findText(QStringLiteral("Gloves")), -1);
        // ORS sachet has neither a price nor a batch in stock, so its line below shows both
        // fallbacks: an empty batchId and a unitPrice of "0".
        o.choose(o.row(1), "item", QStringLiteral("ORS sachet"));
        shownButton(o.screen.get(), QStringLiteral("Add another drug"))->click();
        // This second drug row stays without an item, so the body must hold one drug line although
        // two rows are on screen.
        QTRY_VERIFY(o.row(2));
        const json::object body = o.screen->requestBody();
        QCOMPARE(QByteArray::fromStdString(json::serialize(body.at("drugItems"))),
                 QByteArray(R"([{"itemId":"I3","itemName":"ORS sachet","batchId":"","dosage":"1x3","duration":1,"qty":3,"unitPrice":"0"}])"));
        // The drugs travel in drugItems and must not turn up among the scans. The test set only
        // the service and the body part; the other values are those the form supplies.
        QCOMPARE(QByteArray::fromStdString(json::serialize(body.at("items"))),
                 QByteArray(R"([{"examName":"Chest X-ray","bodyPart":"Chest","clinicalIndication":"","examType":"XRAY","urgency":"ROUTINE","unitPrice":"35000"}])"));
        button(o.screen.get(), QStringLiteral("Remove"))->click();
        QTRY_COMPARE(button(o.screen.get(), QStringLiteral("Add Drugs")) != nullptr, true);
        // The removed card held a row with an item, so drugItems being gone shows its lines were
        // dropped and not just hidden.
        QVERIFY(!o.screen->requestBody().contains("drugItems"));
    }

    void switchingKindClearsLinesAndPatient()
    {
        // The braces are needed: with round brackets, Opened o(QString()) would declare a function
        // and not an object.
        Opened o{QString()};
        auto *tabs = o.screen->findChild<WebTabs *>(QStringLiteral("kinds"));
        // The tabs run Pharmacy, Laboratory, Radiology, so index 1 is the lab and index 2 further
        // down is radiology.
        tabs->tabs()[1]->click();
        o.addLine();
        o.addLine();
        QTRY_VERIFY(o.row(1));
        o.screen->findChild<TextField *>(QStringLiteral("patientSearch"))->setText(QStringLiteral("gr"));
        tabs->tabs()[2]->click();
        // Lab lines have other fields than scans, so none may be carried over to the new kind.
        QTRY_VERIFY(!o.row(0));
        QCOMPARE(o.screen->requestBody().at("requestType").as_string(), "RADIOLOGY_ONLY");
        QCOMPARE(o.screen->findChild<TextField *>(QStringLiteral("patientSearch"))->text(), QStringLiteral("gr")); // the search text stays
    }

    // Two screens, each with its own backend: the first leaves the request running to try a second
    // press, the second gets its answer and goes on to the cleared form.
    void oneSubmitPerPressThenTheFormClearsAndReloads()
    {
        Opened o(QStringLiteral("PHARMACIST"));
        o.addLine();
        o.choose(o.row(0), "item", QStringLiteral("Paracetamol 500mg"));
        // No answer comes for the POST, so the screen stays in the middle of sending for the
        // checks below.
        o.backend.silent("POST", "/api/self-request");
        o.submit()->click();
        QTRY_COMPARE(o.backend.requestsTo("POST", "/api/self-request").size(), 1);
        QVERIFY(!o.submit()->isEnabled());
        // submit() is called directly because a disabled button ignores click(); the guard against
        // a second send has to be in submit() itself.
        spawn(o.screen.get(), o.screen->submit()); // Enter, or a press that slipped through
        // Leaves a second request time to arrive, as the count alone would pass too early.
        QTest::qWait(50);
        QCOMPARE(o.backend.requestsTo("POST", "/api/self-request").size(), 1);
        o.screen.reset(); // closing while the request runs changes nothing and breaks nothing

        Opened again(QStringLiteral("PHARMACIST"));
        again.backend.reply("POST", "/api/self-request", 201, j(R"({"id":"R2"})"));
        again.backend.reply("GET", "/api/self-request/recent", 200, j(R"({"data":[]})"));
        again.addLine();
        again.choose(again.row(0), "item", QStringLiteral("Paracetamol 500mg"));
        again.submit()->click();
        QTRY_COMPARE(lastToast(again.screen.get()), QStringLiteral("Pharmacy request created: sent to the cashier for payment"));
        // One request from opening the screen and one more after the submit went through.
        QTRY_COMPARE(again.backend.requestsTo("GET", "/api/self-request/recent").size(), 2);
        QTRY_VERIFY(!again.row(0));
        // The button is off because the form has no lines again, not because a request is still
        // running.
        QVERIFY(!again.submit()->isEnabled());
    }

    // A refused request must leave the lines as they were, so the user can correct them and send
    // again.
    void aFailedSubmitKeepsTheForm()
    {
        Opened o(QStringLiteral("PHARMACIST"));
        o.backend.reply("POST", "/api/self-request", 400, j(R"({"message":"Choose a medicine for every line."})"));
        o.addLine();
        o.choose(o.row(0), "item", QStringLiteral("Paracetamol 500mg"));
        o.submit()->click();
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Error: Choose a medicine for every line."));
        QVERIFY(o.row(0));
        // Waited for, since the button may come back slightly after the message is shown.
        QTRY_VERIFY(o.submit()->isEnabled());
        // Still just the load from opening: a failed submit does not reload the list.
        QCOMPARE(o.backend.requestsTo("GET", "/api/self-request/recent").size(), 1);
    }

    // Built without Opened, because the recent list must be in place before the first load and
    // Opened has already loaded when its constructor returns.
    void recentRequestsShowTheFirstThirtyWithTheirFallbacks()
    {
        FakeBackend backend;
        lists(backend);
        json::array recent;
        // The first two entries carry the same facts under different names: startedAt or
        // createdAt, visitType or type, a patient object or a plain patientName.
        recent.push_back(json::parse(R"({"startedAt":"2026-03-05T09:05:00","visitType":"LAB_ONLY","patient":{"firstName":"Grace","lastName":"N"},"status":"PAID"})"));
        recent.push_back(json::parse(R"({"createdAt":"2026-03-05T10:00:00","type":"X","patientName":"Walk-in customer"})"));
        // 2 + 43 = 45 entries, well past the 30 rows the table may show.
        for (int i = 0; i < 43; ++i)
            recent.push_back(json::object{{"requestType", "PHARMACY_ONLY"}});
        backend.reply("GET", "/api/self-request/recent", 200, json::object{{"data", recent}});
        auto api = backend.makeApi();
        SelfRequestScreen screen(api.get(), QStringLiteral("PHARMACIST"));
        screen.show();
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("recent"));
        QTRY_COMPARE(table->model()->rowCount(), 30);
        QCOMPARE(cell(table, 0, 0), QStringLiteral("05 Mar 2026, 09:05"));
        QCOMPARE(cell(table, 0, 1), QStringLiteral("LAB_ONLY"));
        QCOMPARE(cell(table, 0, 2), QStringLiteral("Grace N"));
        QCOMPARE(cell(table, 0, 3), QStringLiteral("PAID"));
        QCOMPARE(cell(table, 1, 1), QStringLiteral("X"));
        QCOMPARE(cell(table, 1, 2), QStringLiteral("Walk-in customer"));
        // The third row has only a requestType, so its missing time shows as a dash.
        QCOMPARE(cell(table, 2, 0), QStringLiteral("—"));
        QVERIFY(!screen.findChild<QLabel *>(QStringLiteral("noRecent"))->isVisible());
    }

    // The patients found land while the search is typed on: the card is drawn again around the
    // search, and the keys that follow still go to it.
    void foundPatientsKeepTheSearchBeingTyped()
    {
        Opened o(QStringLiteral("LAB_TECHNICIAN"));
        // Typed keys reach a field only through the focus, and that needs an active window.
        o.screen->activateWindow();
        // The delay keeps the patients back until the "a" below is typed, so the redraw falls in
        // the middle of the typing.
        o.backend.reply("GET", "/api/patients", 200, j(R"({"patients":[{"id":"P7","firstName":"Grace","lastName":"Namubiru"}]})")).delay(200);
        auto *search = o.screen->findChild<TextField *>(QStringLiteral("patientSearch"));
        typeAsUser(search, QStringLiteral("gr"));
        clickAsUser(button(o.screen.get(), QStringLiteral("Search")));
        typeAsUser(search, QStringLiteral("a"));
        QTRY_VERIFY(o.screen->findChild<QWidget *>(QStringLiteral("result0")));
        // Types into whatever has the focus, not into the search by name, so a focus lost in the
        // redraw would show. The field was also fetched before the redraw, so it has to be the
        // same widget still: "gr", "a" and "ce" make "grace".
        user_input_detail::typeIntoFocus(QStringLiteral("ce"));
        QCOMPARE(search->text(), QStringLiteral("grace"));
    }

    // Three ways a request can come to nothing, each reported differently: blanks are ignored, a
    // failed search gives a toast, and a failed site lookup fills the message bar.
    void searchesAndTheSiteFailure()
    {
        Opened o(QStringLiteral("LAB_TECHNICIAN"));
        const qsizetype before = o.backend.requests().size();
        o.screen->findChild<TextField *>(QStringLiteral("patientSearch"))->setText(QStringLiteral("   "));
        button(o.screen.get(), QStringLiteral("Search"))->click();
        QTest::qWait(50);
        QCOMPARE(o.backend.requests().size(), before); // blanks send nothing
        o.backend.reply("GET", "/api/patients", 500, j(R"({"message":"Search is down"})"));
        o.screen->findChild<TextField *>(QStringLiteral("patientSearch"))->setText(QStringLiteral("gr"));
        button(o.screen.get(), QStringLiteral("Search"))->click();
        // The message of the backend is shown as it is, without the "Error: " that a failed submit
        // puts before it.
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Search is down"));

        o.backend.reply("GET", "/api/sites", 503, j(R"({"message":"Sites are unavailable"})"));
        // Refresh asks for the sites again, so the 503 set after opening takes effect now.
        button(o.screen.get(), QStringLiteral("Refresh"))->click();
        QTRY_COMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Sites are unavailable"));
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestSelfRequest)
#include "tst_self_request.moc"
