// A refund request when the network or the backend fails as real ones do: what the backend
// received and under which request keys, what the user is told, what stays typed in the dialog for
// a second try, and the outcome told after the finance office was closed.
#include "kit/kit_style.h"
#include "screens/finance/finance_screen.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

const QString kPath = QStringLiteral("/api/finance/refunds");
const char *kEarlier = R"({"data":[{"id":"RR-OLD","amount":15000,"reason":"Overcharged at triage","status":"REQUESTED","invoiceId":null}]})";
const char *kSaved = R"({"data":[{"id":"RR-OLD","amount":15000,"reason":"Overcharged at triage","status":"REQUESTED","invoiceId":null},
                                 {"id":"RR-NEW","amount":15000,"reason":"Overcharged at triage","status":"REQUESTED","invoiceId":null}]})";

struct Fixture : WriteFaultFixture<FinanceScreen>
{
    Fixture()
    {
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1","name":"Main"}]})"));
        backend.reply("GET", "/api/finance/shifts", 200, parse(R"({"data":[]})"));
        // An earlier request just like this one: the check after an unclear answer must not
        // take it for the new one.
        backend.reply("GET", kPath, 200, parse(kEarlier));
        open(1200, QStringLiteral("CASHIER"));
        screen->selectTab(FinanceScreen::RefundsTab);
    }

    // Opens "Request Refund" and types a general request: an amount and the reason.
    QDialog *fill()
    {
        QPushButton *ask = waitShown<QPushButton>(screen.get(), QStringLiteral("requestRefund"));
        if (!ask || !QTest::qWaitFor([&] { return screen->requests().size() == 1; }))
            return nullptr;
        clickAsUser(ask);
        QDialog *dialog = waitForDialog(QStringLiteral("Request Refund"));
        if (!dialog)
            return nullptr;
        typeAsUser(shown<TextField>(dialog, QStringLiteral("refundAmount"))->lineEdit(), QStringLiteral("15000"));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("refundReason"))->textEdit(), QStringLiteral("Overcharged at triage"));
        if (!QTest::qWaitFor([&] { return actionOf(dialog)->isEnabled(); }))
            return nullptr;
        return dialog;
    }
};

} // namespace

class FinanceWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void refundRequest_data() { addWriteFaultRowsWithSavedTimeout(); }
    void refundRequest()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptWriteFault(f.backend, "POST", kPath, fault, parse(R"({"id":"RR-NEW"})"));
        if (savedOnReload)
            f.backend.reply("GET", kPath, 200, parse(kSaved));
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()),
                                  toldAfterWrite(fault, savedOnReload, QStringLiteral("Refund request submitted"),
                                                 QStringLiteral("the refund request")),
                                  5000);
        checkSentOnce(f.backend, "POST", kPath, fault);
        checkDialogAfterFirstPress(doneAtFirst(fault, savedOnReload), dialog, QStringLiteral("Request Refund"));
        if (doneAtFirst(fault, savedOnReload) || QTest::currentTestFailed())
            return;
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("refundAmount"))->text(), QStringLiteral("15000"));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("refundReason"))->text(), QStringLiteral("Overcharged at triage"));
        checkPressedAgain(f.backend, "POST", kPath, actionOf(dialog), fault, parse(R"({"id":"RR-NEW"})"));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Refund request submitted"));
    }

    // A double press of "Submit Request" sends one request.
    void doublePressRequestsOnce()
    {
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        checkDoublePressSendsOnce(f.backend, "POST", kPath, actionOf(dialog), parse(R"({"id":"RR-NEW"})"),
                                  [&f] { return lastToast(f.screen.get()); }, QStringLiteral("Refund request submitted"));
    }

    void afterTheOfficeClosed_data() { addScreenClosedRows(); }
    void afterTheOfficeClosed()
    {
        QFETCH(bool, saved);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptLateAnswer(f.backend, "POST", kPath, saved, parse(R"({"id":"RR-NEW"})"));
        pressThenClose(f.backend, "POST", kPath, actionOf(dialog), [&f] { f.screen.reset(); },
                       toldAfterClosing(saved, QStringLiteral("Refund request submitted")));
    }
};

QTEST_MAIN(FinanceWriteFaults)
#include "tst_finance_write_faults.moc"
