// The laboratory inventory against the fake backend: expiry states, the quantities a receipt or
// adjustment may send, item bodies, and the receive and adjust dialogs.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/kit_style.h"
#include "screens/lab/lab_inventory_screen.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// A closed dialog can remain a child of the screen for a while, so only a visible one counts. It
// returns null when none is open, which lets callers poll it.
QDialog *openDialog(QWidget *screen)
{
    for (QDialog *d : screen->findChildren<QDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestLabInventoryScreen : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit on both sides of each change of state. Stock that expires today already counts
    // as expired, and the change from Soon to Ok falls between 29 and 31 days. The enum travels as
    // int because the columns are declared as int.
    void expiryStates_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("expected");
        QTest::newRow("yesterday") << -1 << int(LabInventoryScreen::Expiry::Expired);
        QTest::newRow("today") << 0 << int(LabInventoryScreen::Expiry::Expired);
        QTest::newRow("in 29 days") << 29 << int(LabInventoryScreen::Expiry::Soon);
        QTest::newRow("in 31 days") << 31 << int(LabInventoryScreen::Expiry::Ok);
    }
    // Runs once for each row of the data function.
    void expiryStates()
    {
        QFETCH(int, days);
        QFETCH(int, expected);
        // A fixed date keeps the result the same whatever day the test runs. From 5 March 2025, 29
        // days on is 3 April, which is Soon, and 31 days on is 5 April, which is Ok.
        const QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
        const json::object stock = jobject({{"expiryDate", now.date().addDays(days).toString(Qt::ISODate)}});
        QCOMPARE(int(LabInventoryScreen::expiryOf(stock, now)), expected);
        // Stock without an expiryDate is a state of its own, not Ok.
        QCOMPARE(LabInventoryScreen::expiryOf(json::object(), now), LabInventoryScreen::Expiry::None);
    }

    // A refused quantity comes back as an empty optional, so callers can tell it from a number.
    // Fractions, zero, negatives, blanks and words are all refused.
    void onlyWholeQuantitiesAboveZero()
    {
        for (const char *bad : {"2.5", "0", "-3", "", "ten"})
            QVERIFY2(!LabInventoryScreen::quantity(QString::fromUtf8(bad)), bad);
        // Spaces around the number are dropped before it is read.
        QCOMPARE(LabInventoryScreen::quantity(QStringLiteral(" 12 ")), std::optional<qint64>(12));
    }

    // Builds item bodies without a screen or backend, first for a new item and then for an
    // existing one.
    void itemBodies()
    {
        QHash<QString, QString> fields{{"name", " Slides "}, {"sku", "  "}, {"unit", "Box"}, {"reorderLevel", "2.5"},
                                       {"costPrice", ""}, {"category", "Lab Supply"}};
        // The name is trimmed, and the blank sku and cost are left out altogether. A reorder level
        // of 2.5 is not a whole number, so the default of 10 is sent in its place.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(LabInventoryScreen::itemBody(std::nullopt, fields, "S1"))),
                 QStringLiteral(R"({"name":"Slides","baseUnit":"Box","reorderLevel":10,"itemType":"LAB_SUPPLY","categoryName":"Lab Supply","siteId":"S1"})"));
        // An existing item keeps its own type. An item shared with the pharmacy stays DRUG when it
        // is edited here, where a new one would become LAB_SUPPLY.
        const json::object pharmacyItem = jobject({{"id", "I9"}, {"itemType", "DRUG"}});
        fields["reorderLevel"] = QStringLiteral("4");
        fields["costPrice"] = QStringLiteral("1500.50");
        const json::object body = LabInventoryScreen::itemBody(pharmacyItem, fields, "S1");
        QCOMPARE(J(body)["itemType"].str(), QStringLiteral("DRUG"));
        QCOMPARE(J(body)["reorderLevel"].num(), 4.0);
        // The cost goes out as the text that was typed, so 1500.50 keeps its last zero.
        QCOMPARE(J(body)["costPrice"].str(), QStringLiteral("1500.50"));
    }

    // Takes the add dialog from its starting values to the saved item, and checks when its button
    // can be pressed.
    void aNewItemStartsFromTheDefaults()
    {
        FakeBackend backend;
        // The id S1 from this answer is the siteId expected in the POST body further down.
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", "/api/items", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/inventory", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/inventory/reorder-alerts", 200, parse(R"({"data":[]})"));
        backend.reply("POST", "/api/items", 201, json::object());
        auto api = backend.makeApi();
        LabInventoryScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/inventory/reorder-alerts").size(), 1);
        // Passing no item asks for a new one, which sets the title and the button text checked
        // below.
        screen.editItem(std::nullopt);
        QDialog *dialog = nullptr;
        // Waits for a field inside the dialog as well, since the lambda below uses what it finds
        // without a null check.
        QTRY_VERIFY((dialog = openDialog(&screen)) && dialog->findChild<TextField *>(QStringLiteral("item:name")));
        const auto field = [dialog](const char *key) { return dialog->findChild<TextField *>(QStringLiteral("item:") + QLatin1String(key)); };
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add Lab Item"));
        QCOMPARE(field("unit")->text(), QStringLiteral("Unit"));
        QCOMPARE(field("reorderLevel")->text(), QStringLiteral("10"));
        QCOMPARE(field("category")->text(), QStringLiteral("Lab Supply"));
        QCOMPARE(field("sku")->text(), QString());
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QCOMPARE(action->text(), QStringLiteral("Add Item"));
        QVERIFY(!action->isEnabled());
        // A name made only of spaces counts as empty, so the button must stay off.
        field("name")->setText(QStringLiteral("  "));
        QTRY_VERIFY(!action->isEnabled());
        field("name")->setText(QStringLiteral("Cover slips"));
        QTRY_VERIFY(action->isEnabled());
        action->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/items").size(), 1);
        // The sku was left blank and is not sent, and the reorder level shown as the text 10 goes
        // out as a number.
        QCOMPARE(backend.requestsTo("POST", "/api/items").first().jsonText(),
                 QStringLiteral(R"({"name":"Cover slips","baseUnit":"Unit","reorderLevel":10,"itemType":"LAB_SUPPLY","categoryName":"Lab Supply","siteId":"S1"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Item created"));
    }

    // The stores as the seeded stand-in answers them: a row a batch, named by its item.
    void theRecordedStockNamesEachBatch()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.replyRecorded("GET", "/api/items", "lab-items");
        backend.replyRecorded("GET", "/api/inventory", "lab-inventory");
        backend.replyRecorded("GET", "/api/inventory/reorder-alerts", "lab-reorder-alerts");
        auto api = backend.makeApi();
        LabInventoryScreen screen(api.get());
        screen.show();
        const Records batches = recorded::list("lab-inventory");
        // Waits for the whole recorded stock, since the table is read below without further
        // polling.
        QTRY_COMPARE(screen.stock().size(), batches.size());
        // Batches carry only an itemId, so the expected names come from joining them to the
        // recorded items, as the screen has to do.
        QHash<QString, QString> names;
        for (const json::object &item : recorded::list("lab-items"))
            names.insert(J(item)["id"].str(), J(item)["name"].str());
        QStringList expected;
        // A batch whose item is not in the item list is still expected as a row, under the
        // fallback name.
        for (const json::object &batch : batches)
            expected << names.value(J(batch)["itemId"].str(), QStringLiteral("Unknown Item"));
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("stockTable"));
        QStringList shown;
        // Column 0 holds the item's name. Comparing the full lists also checks that rows keep the
        // order of the recorded answer.
        for (int row = 0; row < table->recordsModel()->rowCount(); ++row)
            shown << table->recordsModel()->data(table->recordsModel()->index(row, 0)).toString();
        QCOMPARE(shown, expected);
    }

    // Follows one screen through a search, a receipt and an adjustment, with the body of each
    // write compared as exact text.
    void receiveAndAdjust()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", "/api/items", 200, parse(R"({"data":[{"id":"I1","name":"Slides","sku":"LAB-1"}]})"));
        // The first batch belongs to a known item, and the second points to an item the list does
        // not have.
        backend.reply("GET", "/api/inventory", 200,
                      parse(R"({"data":[{"itemId":"I1","batchNo":"B1","qtyOnHand":4,"expiryDate":"2020-01-31"},
                                        {"itemId":"GONE","qtyOnHand":1}]})"));
        // The reorder alerts fail on purpose: the stock must load and both dialogs must work
        // without them.
        backend.reply("GET", "/api/inventory/reorder-alerts", 500, json::object());
        backend.reply("POST", "/api/inventory", 201, json::object());
        backend.reply("POST", "/api/stock-movements", 201, json::object());
        auto api = backend.makeApi();
        LabInventoryScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.stock().size(), size_t(2));
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            screen.resize(1100, 600);
            QTest::qWait(200);
            screen.grab().save(dir + QStringLiteral("/lab-inventory.png"));
        }
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("stockTable"));
        QCOMPARE(table->recordsModel()->data(table->recordsModel()->index(1, 0)).toString(), QStringLiteral("Unknown Item"));
        // The search matches the name as shown, fallback included, and ignores case. It narrows
        // the table but not stock(), so the adjustment further down can still take the first
        // batch.
        screen.findChild<TextField *>(QStringLiteral("inventorySearch"))->setText(QStringLiteral("unknown"));
        QCOMPARE(table->recordsModel()->rowCount(), 1);

        screen.receive();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(&screen)));
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled()); // no item chosen
        auto *item = dialog->findChild<QComboBox *>(QStringLiteral("receiveItem"));
        // Entry 0 stands for no choice, so entry 1 is the first real item, I1.
        item->setCurrentIndex(1);
        // Choosing the item is enough to turn the button on, before the test has typed a quantity.
        QTRY_VERIFY(action->isEnabled());
        // The dialog refuses the same kinds of quantity as quantity() does, by turning its button
        // off.
        for (const char *bad : {"2.5", "0", "-3"}) {
            dialog->findChild<TextField *>(QStringLiteral("receiveQty"))->setText(QString::fromUtf8(bad));
            QTRY_VERIFY2(!action->isEnabled(), bad);
        }
        dialog->findChild<TextField *>(QStringLiteral("receiveQty"))->setText(QStringLiteral("12"));
        dialog->findChild<TextField *>(QStringLiteral("receiveExpiry"))->setText(QStringLiteral("2026-01-31"));
        QTRY_VERIFY(action->isEnabled());
        // Cleared just before the press, so the single GET counted below is the reload that
        // follows the receipt.
        backend.clear();
        action->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/inventory").size(), 1);
        // The quantity is sent as a number, and the batch number is absent because none was typed.
        QCOMPARE(backend.requestsTo("POST", "/api/inventory").first().jsonText(),
                 QStringLiteral(R"({"itemId":"I1","expiryDate":"2026-01-31","qtyOnHand":12,"siteId":"S1"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Stock received"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/inventory").size(), 1);

        screen.adjust(screen.stock().front());
        // The receipt dialog may still be visible for a moment, so the wait is for a widget that
        // belongs to the adjustment.
        QTRY_VERIFY((dialog = openDialog(&screen)) && dialog->findChild<QComboBox *>(QStringLiteral("adjustType")));
        auto *type = dialog->findChild<QComboBox *>(QStringLiteral("adjustType"));
        // Entry 1 is the decrease, sent as ADJUSTMENT_MINUS.
        type->setCurrentIndex(1);
        dialog->findChild<TextField *>(QStringLiteral("adjustQty"))->setText(QStringLiteral("3"));
        backend.clear();
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/stock-movements").size(), 1);
        // The direction lies in the type, so the quantity stays a positive 3. The test types no
        // reason, and the body carries the default one.
        QCOMPARE(backend.requestsTo("POST", "/api/stock-movements").first().jsonText(),
                 QStringLiteral(R"({"itemId":"I1","type":"ADJUSTMENT_MINUS","qty":3,"reason":"Manual adjustment","siteId":"S1"})"));
    }
};

QTEST_MAIN(TestLabInventoryScreen)
#include "tst_lab_inventory_screen.moc"
