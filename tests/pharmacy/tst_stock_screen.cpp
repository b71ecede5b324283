// The simple stock page against the fake backend: low stock, expiry notes, a new item and a receipt.
#include "kit/card_list.h"
#include "kit/icons.h"
#include "screens/pharmacy/stock_screen.h"
#include "support/fake_backend.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the stock page through its load, its two dialogs and its messages, against a scripted
// backend. Page holds the backend, the client and the shown screen; the tests wait for the loaded
// items or the expected requests before they act. Form tests fill inputs by caption, press Save,
// then compare either the exact body posted or the message the page shows. Some steps call the
// page's own coroutines through spawn instead of pressing a button.
json::value parse(const char *text) { return json::parse(text); }

// Goes from the caption to its input through the label's buddy, so the caption must match exactly.
// Null when no label has that text or its buddy is not a line edit.
QLineEdit *inputFor(QWidget *dialog, const QString &caption)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text() == caption)
            return qobject_cast<QLineEdit *>(label->buddy());
    return nullptr;
}

// Presses the first button with exactly this text. The result tells only whether such a button was
// found, not whether the press had an effect.
bool click(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}

// An expiry `days` whole days (and a little) from now, or a little ago when negative.
std::string expiryIn(double days)
{
    // The fraction is a margin for the time the test takes: 10.1 days leaves 2 h 24 min before the
    // count of whole days drops from 10 to 9, and 90.01 leaves about 14 minutes.
    return QDateTime::currentDateTimeUtc().addSecs(qint64(days * 24 * 3600)).toString(Qt::ISODate).toStdString();
}

struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    // Declared last so that it is destroyed first, while the client and backend it uses still
    // exist.
    std::unique_ptr<StockScreen> page;
    Page(const json::value &items, const json::value &batches)
    {
        // The replies must be in place before the page is shown, as it loads without being asked.
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        backend.reply("GET", "/api/items", 200, items);
        backend.reply("GET", "/api/inventory", 200, batches);
        api = backend.makeApi();
        page = std::make_unique<StockScreen>(api.get());
        page->resize(900, 700);
        page->show();
    }
};

} // namespace

class StockScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void onHandLowAndExpiry();
    void newItemBodyAndErrors_data();
    void newItemBodyAndErrors();
    void receiveValidatesAndSends();
};

void StockScreenTest::onHandLowAndExpiry()
{
    // A adds up to 4 + 6 + 0 = 10, which equals its reorder level and so counts as low; its note
    // takes the nearest expiry among batches with stock, 10 days. B's 11.7 is shown as 11. C and D
    // sit on either side of the 90-day limit for a note. F has no batch at all, so it has 0 on
    // hand.
    json::array batches = {
        json::object{{"itemId", "A"}, {"qtyOnHand", 4}, {"expiryDate", expiryIn(30.1)}},
        json::object{{"itemId", "A"}, {"qtyOnHand", 6}, {"expiryDate", expiryIn(10.1)}},
        json::object{{"itemId", "A"}, {"qtyOnHand", 0}, {"expiryDate", expiryIn(-3)}}, // empty: no note
        json::object{{"itemId", "B"}, {"qtyOnHand", 11.7}},
        json::object{{"itemId", "C"}, {"qtyOnHand", 2}, {"expiryDate", expiryIn(90.01)}},
        json::object{{"itemId", "D"}, {"qtyOnHand", 2}, {"expiryDate", expiryIn(91.01)}},
        json::object{{"itemId", "E"}, {"qtyOnHand", 2}, {"expiryDate", expiryIn(-0.1)}},
    };
    // The batches come wrapped in "data" here and as a bare array in the reload below; the page
    // has to read both.
    Page p(parse(R"([{"id": "A", "name": "Amox", "sku": "AMX", "unit": "cap", "reorderLevel": 10},
                     {"id": "B", "name": "Bisacodyl", "sku": "BIS", "unit": "tab", "reorderLevel": 10},
                     {"id": "C", "name": "C", "unit": "tab"}, {"id": "D", "name": "D", "unit": "tab"},
                     {"id": "E", "name": "E", "unit": "tab"}, {"id": "F", "name": "Fresh", "unit": "vial"}])"),
           json::value(json::object{{"data", batches}}));
    QTRY_COMPARE(p.page->items().size(), size_t(6));
    const QDateTime now = QDateTime::currentDateTime();
    // Reads the page on each call, so after the reload the same lambda gives the new figures.
    auto sub = [&](int i) { return p.page->subtitle(p.page->items().at(size_t(i)), now); };
    QCOMPARE(sub(0), QStringLiteral("On hand: 10 cap  -  LOW (reorder at 10)  -  expires in 10 days"));
    QCOMPARE(sub(1), QStringLiteral("On hand: 11 tab"));
    QCOMPARE(sub(2), QStringLiteral("On hand: 2 tab  -  expires in 90 days"));
    QCOMPARE(sub(3), QStringLiteral("On hand: 2 tab"));
    // Less than a day past is expired too.
    QCOMPARE(sub(4), QStringLiteral("On hand: 2 tab  -  EXPIRED batch"));
    QCOMPARE(sub(5), QStringLiteral("On hand: 0 vial  -  LOW (reorder at 0)"));
    QCOMPARE(p.page->list()->model()->rowCount(), 6);
    // A low item carries the deep-orange warning, any other the stock box.
    const CardSpec &spec = p.page->list()->spec();
    // The extra parentheses keep the comma inside the template arguments from splitting the
    // macro's arguments.
    QCOMPARE(spec.icon(p.page->items().at(0)), (QPair<Icon, QColor>(Icon::Alert, QColor(0xE6, 0x4A, 0x19))));
    QCOMPARE(spec.icon(p.page->items().at(1)).first, Icon::Box);
    QCOMPARE(p.backend.requests().at(1).rawQuery, QStringLiteral("site_id=S1"));

    // A reload with other batches reads those, not the previous reply's.
    p.backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId": "F", "qtyOnHand": 40}, {"itemId": "A", "qtyOnHand": 1}])"));
    spawn(p.page.get(), p.page->_load());
    // Waits on the batches, since the item count is 6 both before and after the reload. A's new
    // batch has no expiry date, so its note goes too.
    QTRY_COMPARE(p.page->batches().size(), size_t(2));
    QCOMPARE(sub(0), QStringLiteral("On hand: 1 cap  -  LOW (reorder at 10)"));
    QCOMPARE(sub(1), QStringLiteral("On hand: 0 tab  -  LOW (reorder at 10)"));
    QCOMPARE(sub(5), QStringLiteral("On hand: 40 vial"));
}

void StockScreenTest::newItemBodyAndErrors_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("reorder");
    QTest::addColumn<QString>("body");   // empty: nothing sent
    QTest::addColumn<QString>("message");
    // The price is sent as text and the reorder level as a number.
    QTest::newRow("12.5") << "12.5" << "20"
                          << R"({"name":"Amox","sku":"AMX","unit":"tab","itemType":"DRUG","sellingPrice":"12.5","reorderLevel":20})" << "";
    // A whole price gains a decimal, "12" becoming "12.0", and an empty reorder level leaves its
    // key out of the body.
    QTest::newRow("whole") << "12" << ""
                           << R"({"name":"Amox","sku":"AMX","unit":"tab","itemType":"DRUG","sellingPrice":"12.0"})" << "";
    QTest::newRow("none") << "" << "" << R"({"name":"Amox","sku":"AMX","unit":"tab","itemType":"DRUG"})" << "";
    QTest::newRow("letters") << "12a" << "" << "" << "Price and reorder level must be numbers.";
    QTest::newRow("reorder") << "" << "ten" << "" << "Price and reorder level must be numbers.";
}

void StockScreenTest::newItemBodyAndErrors()
{
    QFETCH(QString, price);
    QFETCH(QString, reorder);
    QFETCH(QString, body);
    QFETCH(QString, message);
    Page p(parse("[]"), parse("[]"));
    p.backend.reply("POST", "/api/items", 201, parse("{}"));
    // Lets the opening requests go out before the dialog is opened.
    QTRY_VERIFY(p.backend.requests().size() >= 3);
    QTest::mouseClick(p.page->findChild<QPushButton *>(QStringLiteral("newItem")), Qt::LeftButton);
    QDialog *dialog = childDialog(p.page.get());
    QVERIFY(dialog);
    // The spaces around the name must be gone from the body that is sent.
    inputFor(dialog, QStringLiteral("Name"))->setText(QStringLiteral(" Amox "));
    inputFor(dialog, QStringLiteral("Code (unique)"))->setText(QStringLiteral("AMX"));
    inputFor(dialog, QStringLiteral("Unit (e.g. tablet)"))->setText(QStringLiteral("tab"));
    inputFor(dialog, QStringLiteral("Selling price"))->setText(price);
    inputFor(dialog, QStringLiteral("Reorder level"))->setText(reorder);
    QVERIFY(click(dialog, QStringLiteral("Save")));
    if (body.isEmpty()) {
        QTRY_COMPARE(p.page->message().value_or(QString()), message);
        // Checked only after the message has appeared, when the input has already been refused.
        QVERIFY(p.backend.requestsTo("POST", "/api/items").isEmpty());
    } else {
        QTRY_COMPARE(p.backend.requestsTo("POST", "/api/items").size(), 1);
        // Compared as text, so the order of the keys and the form of the numbers count too.
        QCOMPARE(p.backend.requestsTo("POST", "/api/items")[0].bodyText(), body);
    }
}

void StockScreenTest::receiveValidatesAndSends()
{
    Page p(parse(R"([{"id": "A", "name": "Amox", "sku": "AMX", "unit": "cap"}])"), parse("[]"));
    p.backend.reply("POST", "/api/inventory", 201, parse("{}"));
    QTRY_COMPARE(p.page->items().size(), size_t(1));
    struct Case
    {
        QString batch, qty, expiry;
        QString body; // empty: refused
    };
    // A quantity of zero and a missing batch number are each refused. An empty expiry is accepted
    // and leaves its key out; a given date is sent as typed.
    const QList<Case> cases = {
        {QStringLiteral("B1"), QStringLiteral("0"), QString(), QString()},
        {QString(), QStringLiteral("5"), QString(), QString()},
        {QStringLiteral("B1"), QStringLiteral("5"), QString(), QStringLiteral(R"({"itemId":"A","batchNo":"B1","qtyOnHand":5})")},
        {QStringLiteral("B2"), QStringLiteral("7"), QStringLiteral("2027-04-09"),
         QStringLiteral(R"({"itemId":"A","batchNo":"B2","qtyOnHand":7,"expiryDate":"2027-04-09"})")},
    };
    // The backend keeps the requests of earlier cases, so the expected count grows with each
    // accepted one.
    int sent = 0;
    for (const Case &c : cases) {
        spawn(p.page.get(), p.page->_receive(p.page->items().front()));
        QDialog *dialog = childDialog(p.page.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Receive stock: Amox"));
        inputFor(dialog, QStringLiteral("Batch number"))->setText(c.batch);
        inputFor(dialog, QStringLiteral("Quantity received"))->setText(c.qty);
        inputFor(dialog, QStringLiteral("Expiry date"))->setText(c.expiry);
        QVERIFY(click(dialog, QStringLiteral("Save")));
        // The dialog closes on a refusal as well; the message then appears on the page. It may be
        // gone or merely hidden, and either will do.
        QTRY_VERIFY(!p.page->findChild<QDialog *>() || !p.page->findChild<QDialog *>()->isVisible());
        if (c.body.isEmpty()) {
            QTRY_COMPARE(p.page->message().value_or(QString()),
                         QStringLiteral("Enter a batch number, a quantity above zero and a valid expiry date."));
        } else {
            ++sent;
            QTRY_COMPARE(p.backend.requestsTo("POST", "/api/inventory").size(), sent);
            QCOMPARE(p.backend.requestsTo("POST", "/api/inventory").last().bodyText(), c.body);
            // The refused cases before left a message on the page, so this also shows that a
            // successful save clears it.
            QTRY_VERIFY(!p.page->isSaving() && !p.page->message());
        }
        // Gives the event loop time for leftover work, such as a deferred deletion of the dialog,
        // before the next one is looked up.
        QTest::qWait(50);
    }
    // A refusal that names the SKU reads as the code being taken.
    p.backend.reply("POST", "/api/items", 409, parse(R"({"message": "An item with this SKU already exists.", "code": "ALREADY_EXISTS"})"));
    spawn(p.page.get(), p.page->_addItem());
    QDialog *dialog = childDialog(p.page.get());
    inputFor(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Amox"));
    inputFor(dialog, QStringLiteral("Code (unique)"))->setText(QStringLiteral("AMX"));
    inputFor(dialog, QStringLiteral("Unit (e.g. tablet)"))->setText(QStringLiteral("tab"));
    QVERIFY(click(dialog, QStringLiteral("Save")));
    // The page shows its own wording, not the server's message. No message was left from the loop,
    // so this one can only come from the 409.
    QTRY_COMPARE(p.page->message().value_or(QString()), QStringLiteral("That code is already used by another item."));
}

QTEST_MAIN(StockScreenTest)
#include "tst_stock_screen.moc"
