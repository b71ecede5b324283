// The hand-over of a visit's medicines when the network or the backend fails as real ones do: what
// the backend received and under which request keys, what the pharmacist is told, and what stays
// typed. A hand-over whose answer did not arrive is checked by reloading the dispense queue.
#include "kit/kit_style.h"
#include "screens/pharmacy/pharmacy_screen.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

const char *kQueue = R"({"data": [
  {"id": "V2", "visitCode": "OP-2", "status": "CLOSED", "isIPD": false,
   "patient": {"firstName": "Grace", "lastName": "Namubiru"}, "invoice": {"invoiceNumber": "INV-2", "totalAmount": "4000"},
   "billedPrescriptions": [{"drugName": "Paracetamol", "quantity": 20, "unitPrice": 200, "inventoryItemId": "I-P"},
                           {"description": "Syringe", "quantity": "2", "lineTotal": 600}]}]})";
const char *kEmptyQueue = R"({"data": []})";
const QString kHandOver = QStringLiteral("/api/visits/V2/dispensations");

struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PharmacyScreen> screen;
    Fixture()
    {
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1", "name": "Main"}])"));
        backend.reply("GET", "/api/pharmacy/verify-queue", 200, parse(R"({"data": []})"));
        backend.reply("GET", "/api/pharmacy/dispense-queue", 200, parse(kQueue));
        backend.reply("GET", "/api/items", 200, parse("[]"));
        backend.reply("GET", "/api/inventory", 200, parse("[]"));
        backend.reply("GET", "/api/prescription-items", 200, parse("[]"));
        api = backend.makeApi();
        api->setHeadTimeouts(kShortLimit, kShortLimit);
        api->setReplyTimeouts(kShortLimit, kShortLimit);
        screen = std::make_unique<PharmacyScreen>(api.get(), QStringLiteral("PHARMACIST"));
        screen->resize(1100, 900);
        screen->show();
        screen->selectTab(1);
    }
    QPushButton *dispenseAll()
    {
        // The shown card: a redraw leaves the one it replaced behind for a moment.
        for (auto *card : screen->findChildren<QFrame *>(QStringLiteral("entry:V2")))
            if (auto *button = card->findChild<QPushButton *>(QStringLiteral("dispenseAll")); button && button->isVisible())
                return button;
        return nullptr;
    }
    // Opens the hand-over and types the syringes' quantity.
    QDialog *startHandOver()
    {
        QPushButton *button = nullptr;
        if (!QTest::qWaitFor([&] { return (button = dispenseAll()) && button->isEnabled(); }))
            return nullptr;
        clickAsUser(button);
        QDialog *dialog = waitForDialog(QStringLiteral("Dispense All"));
        if (!dialog)
            return nullptr;
        replaceAsUser(dialog->findChildren<TextField *>().at(1), QStringLiteral("3"));
        return dialog;
    }
};


QString toldAfter(WriteFault fault, bool savedOnReload)
{
    return toldAfterWrite(fault, savedOnReload, QStringLiteral("Drugs dispensed. Stock has been reduced."),
                          QStringLiteral("the hand-over"), QStringLiteral("no stock was drawn"));
}

} // namespace

class PharmacyWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void handOver_data() { addWriteFaultRows(); }
    void handOver()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        scriptWriteFault(f.backend, "POST", kHandOver, fault, parse(R"({"id": "D1"})"));
        QDialog *dialog = f.startHandOver();
        QVERIFY(dialog);
        if (savedOnReload)
            f.backend.reply("GET", "/api/pharmacy/dispense-queue", 200, parse(kEmptyQueue));
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()), toldAfter(fault, savedOnReload), 5000);
        const auto sent = f.backend.requestsTo("POST", kHandOver);
        QCOMPARE(sent.size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
        QCOMPARE(distinctKeys(sent), 1);
        QCOMPARE(J(*sent.first().jsonBody)["items"].at(1)["qty"].num(), 3.0);
        if (fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload)) {
            QTest::qWait(100);
            QVERIFY(!dialogTitled(QStringLiteral("Dispense All")));
            return;
        }
        // Opens again with the quantity typed; the retry is the same hand-over after an unclear
        // answer, so stock cannot be drawn twice.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChildren<TextField *>().at(1)->text(), QStringLiteral("3"));
        f.backend.reply("POST", kHandOver, 201, parse(R"({"id": "D1"})"));
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE(f.backend.requestsTo("POST", kHandOver).size(), 2);
        const auto both = f.backend.requestsTo("POST", kHandOver);
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Drugs dispensed. Stock has been reduced."));
    }

    // Two presses of "Confirm dispensing" before the dialog goes make one hand-over.
    void doublePressHandsOverOnce()
    {
        Fixture f;
        f.backend.reply("POST", kHandOver, 201, parse("{}")).delay(300);
        QDialog *dialog = f.startHandOver();
        QVERIFY(dialog);
        actionOf(dialog)->click();
        actionOf(dialog)->click();
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Drugs dispensed. Stock has been reduced."));
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo("POST", kHandOver).size(), 1);
    }

    // A hand-over whose screen is closed on the way still reaches the pharmacist.
    void anOutcomeAfterTheScreenClosedIsReported()
    {
        FailureLog failures;
        Fixture f;
        f.backend.reply("POST", kHandOver, 500, json::object{{"message", kServerErrorMessage}}).delay(300);
        QDialog *dialog = f.startHandOver();
        QVERIFY(dialog);
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE(f.backend.requestsTo("POST", kHandOver).size(), 1);
        f.screen.reset();
        QTRY_VERIFY(failures.lines().contains(QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage)));
    }
};

QTEST_MAIN(PharmacyWriteFaults)
#include "tst_pharmacy_write_faults.moc"
