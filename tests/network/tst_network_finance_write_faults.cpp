// The finance tab's named writes through the faults a write meets: a record's invoice,
// allocation, split and void from its dialog, and the policy switch. Each is sent once under one
// request key, the user is told what happened (the record or policy read back after an unclear
// answer), and a second press after an unclear answer reuses the first one's key.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/network/network_finance_tab.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

namespace {

// These constants are initialised from top to bottom and kRecord is built from kRecords, so
// kRecords has to stay first.
const QString kRecords = QStringLiteral("/api/network/finance/transactions");
const QString kRecord = kRecords + QStringLiteral("/demo-nfr-1");
const QString kPolicy = QStringLiteral("/api/network/finance/policy");

// Filled by position in writeNamed. The five fields share one type, so a swapped pair would still
// compile and show up only as a failed comparison.
struct Write
{
    QString method;
    QString path;
    QString button; // in the record's dialog; empty: the policy switch
    // Goes with `what` to toldAfterWrite, which gives the toast the test waits for.
    QString success;
    QString what;
};

// Maps a row name of faults_data to its request, button and wording. A name that matches none of
// the four falls through to the policy write, so a misspelt row would test the policy instead of
// failing here.
Write writeNamed(const QString &name)
{
    if (name == QLatin1String("invoice"))
        return {"POST", kRecord + "/invoice", "Create invoice", "Invoice linked", "the invoice"};
    if (name == QLatin1String("allocate"))
        return {"POST", kRecord + "/payments", "Allocate", "Payment allocated", "the allocation"};
    if (name == QLatin1String("split"))
        return {"POST", kRecord + "/payor", "Save split", "Payor saved", "the split"};
    if (name == QLatin1String("void"))
        return {"POST", kRecord + "/void", "Void record", "Record voided", "the void"};
    return {"PUT", kPolicy, {}, "Policy saved", "the policy"};
}

// What the backend holds once the write is done.
json::value savedRead(const QString &name)
{
    // The policy reads back as this one field, switched on, which is the state the press asks for.
    if (name == QLatin1String("policy"))
        return json::object{{"separationOfDuties", true}};
    json::value record = FakeBackend::recorded(QStringLiteral("network-finance-record"));
    json::object &r = record.as_object();
    // r refers into record, so the edits below land in the value returned. The version goes up by
    // one for the four record writes; for the split it is the sole change.
    r["version"] = J(record)["version"].num() + 1;
    if (name == QLatin1String("invoice"))
        r["invoiceNumber"] = "INV-009001";
    else if (name == QLatin1String("allocate"))
        r["payments"].as_array()[0].as_object()["allocatedHere"] = 18000;
    else if (name == QLatin1String("void"))
        r["status"] = "VOIDED";
    return record;
}

} // namespace

class TestNetworkFinanceWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with faults() by name and runs faults() once per row. The strings must be
    // those writeNamed compares against.
    void faults_data() { addWriteFaultRowsFor({"invoice", "allocate", "split", "void", "policy"}); }
    void faults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const Write w = writeNamed(write);
        WriteFaultFixture<FinanceTab> t;
        t.backend.replyRecorded("GET", "/api/network/finance/summary", "network-finance-summary");
        t.backend.replyRecorded("GET", kRecords, "network-finance-records");
        t.backend.replyRecorded("GET", "/api/network/providers", "network-providers");
        t.backend.replyRecorded("GET", kPolicy, "network-finance-policy");
        t.backend.replyRecorded("GET", kRecord, "network-finance-record");
        t.open(1280);
        FinanceTab *tab = t.screen.get();
        QTRY_VERIFY(shown<RecordsTable>(tab, QStringLiteral("financeRecords")));

        // dialog stays null for the policy row, and the later branches use that to tell the two
        // kinds of write apart.
        QWidget *press = nullptr;
        QDialog *dialog = nullptr;
        if (w.button.isEmpty()) {
            clickAsUser(shown<QPushButton>(tab, QStringLiteral("financeView-policy")));
            QTRY_VERIFY((press = shown<Switch>(tab, QStringLiteral("separationOfDuties"))));
        } else {
            auto *table = shown<RecordsTable>(tab, QStringLiteral("financeRecords"));
            // The row is looked up by id in the same recording the table is filled from, so
            // reordering the recording does not matter. If the id is missing, row stays -1, the
            // index is invalid and no dialog is expected to open.
            const Records rows = recorded::list(QStringLiteral("network-finance-records"), "rows");
            int row = -1;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (J(rows[i])["id"].str() == QLatin1String("demo-nfr-1"))
                    row = int(i);
            table->setFocus();
            table->setCurrentIndex(table->model()->index(row, 0));
            QTest::keyClick(table, Qt::Key_Return);
            QVERIFY((dialog = waitForDialog(QStringLiteral("Echocardiogram · Mbale Regional Imaging Centre"))));
            if (write == QLatin1String("void"))
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("voidReason"))->lineEdit(), QStringLiteral("Entered twice"));
            // The button is searched for again on each try, so the wait covers both its appearance
            // and its becoming enabled.
            QTRY_VERIFY((press = buttonWithText(dialog, w.button)) && press->isEnabled());
        }

        const bool saved = doneAtFirst(fault, savedOnReload);
        // Replaced after the tab and dialog have loaded, so the first reads show the old state and
        // a read after the press shows the finished write.
        if (saved)
            t.backend.reply("GET", w.button.isEmpty() ? kPolicy : kRecord, 200, savedRead(write));
        const json::value answer = json::object{{"ok", true}};
        scriptWriteFault(t.backend, w.method, w.path, fault, answer);
        clickAsUser(press);
        // Eight seconds in place of the macro's usual five, as some faults take longer to be
        // reported.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(tab), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        checkSentOnce(t.backend, w.method, w.path, fault);
        // The policy row ends here even when the write was not done, because the second press
        // below needs a dialog.
        if (saved || !dialog) {
            QTest::qWait(200);
            if (dialog)
                clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
            return;
        }
        // Not done: the dialog and what was typed stay, and the press again is the same write.
        QVERIFY(dialog->isVisible());
        if (write == QLatin1String("void"))
            QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("voidReason"))->text(), QStringLiteral("Entered twice"));
        // Found anew instead of through press, so a button the dialog has rebuilt is still the one
        // pressed.
        QTRY_VERIFY(buttonWithText(dialog, w.button) && buttonWithText(dialog, w.button)->isEnabled());
        checkPressedAgain(t.backend, w.method, w.path, buttonWithText(dialog, w.button), fault, answer);
        QTest::qWait(200);
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
    }
};

QTEST_MAIN(TestNetworkFinanceWriteFaults)
#include "tst_network_finance_write_faults.moc"
