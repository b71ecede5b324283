// A cashier's invoice from start to finish against the real program and stand-in with the demo
// data: sign in, open Billing, invoice a visit waiting for one, add a catalogue service, void the
// consultation line on an accountant's e-mail and password, collect the rest in cash and see the
// invoice PAID on the desk.
#include "core/agent/startup_log.h"
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "core/platform/platform_services.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/signin/login_screen.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"
#include "support/memory_secure_storage.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

QString labelText(QWidget *in, const QString &name)
{
    auto *label = shown<QLabel>(in, name);
    return label ? label->text() : QString();
}

QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// The desk's one card shown, once the search has narrowed the list to it: its record.
std::optional<json::object> onlyCard(BillingScreen *desk)
{
    CardList *list = desk->invoiceList();
    if (!list || !list->isVisible() || list->recordsModel()->records().size() != 1)
        return std::nullopt;
    return list->recordsModel()->records().front();
}

// The card's money line as shown: the date, the total, then what was paid and what is due.
QStringList moneyLine(BillingScreen *desk, const json::object &invoice)
{
    return desk->invoiceList()->spec().lines(invoice).value(1).split(QStringLiteral("    "));
}

// The waiting visit whose second line reads `codeAndType`.
QWidget *waitingRow(BillingScreen *desk, const QString &codeAndType)
{
    for (QWidget *row : desk->findChildren<QWidget *>(QStringLiteral("waitingVisit")))
        if (row->isVisible())
            for (QLabel *label : row->findChildren<QLabel *>())
                if (label->text() == codeAndType)
                    return row;
    return nullptr;
}

int waitingCount(BillingScreen *desk)
{
    int n = 0;
    for (QWidget *row : desk->findChildren<QWidget *>(QStringLiteral("waitingVisit")))
        n += row->isVisible() ? 1 : 0;
    return n;
}

QString lineId(const InvoiceWorkspaceDialog &workspace, const QString &description)
{
    for (const json::object &item : J(*workspace.invoice())["items"].objects())
        if (J(item)["description"].str() == description)
            return J(item)["id"].str();
    return {};
}

} // namespace

class BillingEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cashierInvoicesVoidsALineAndCollects()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        // The cashier works at both sites and chooses the main one.
        QVERIFY2(session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital")),
                 qPrintable(session.failure()));
        auto *desk = session.open<BillingScreen>(QStringLiteral("billing"));
        QVERIFY(desk);

        // The billing demo's visits waiting for an invoice (other areas' demo data may add more);
        // the outpatient one is invoiced.
        QWidget *waiting = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((waiting = waitingRow(desk, QStringLiteral("V-02601 · OPD"))), 20000);
        QVERIFY(waitingRow(desk, QStringLiteral("V-02602 · IPD")));
        const int before = waitingCount(desk);
        QVERIFY(before >= 2);
        QCOMPARE(labelText(desk, QStringLiteral("waitingHead")),
                 QStringLiteral("%1 visits waiting for billing with no invoice").arg(before));
        shown<QPushButton>(waiting, QStringLiteral("createInvoice"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!waitingRow(desk, QStringLiteral("V-02601 · OPD")), 20000);
        QCOMPARE(waitingCount(desk), before - 1);
        QCOMPARE(lastToast(desk), QStringLiteral("Invoice created"));

        // The new invoice, found by its visit code, opened from its card.
        typeAsUser(desk->findChild<TextField *>(QStringLiteral("billingSearch"))->lineEdit(), QStringLiteral("V-02601"));
        std::optional<json::object> card;
        QTRY_VERIFY((card = onlyCard(desk)));
        QCOMPARE(moneyLine(desk, *card).value(1), QStringLiteral("UGX 20,000"));
        {
            CardList *list = desk->invoiceList();
            QTRY_VERIFY(!list->visualRect(list->model()->index(0, 0)).isEmpty());
            const QRect first = list->visualRect(list->model()->index(0, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(80, 20));
        }
        InvoiceWorkspaceDialog *workspace = nullptr;
        QTRY_VERIFY((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(workspace, QStringLiteral("addItem")), 10000);

        // A catalogue service added: two lines.
        shown<QPushButton>(workspace, QStringLiteral("addItem"))->click();
        QDialog *d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = dialogTitled(QStringLiteral("Add Invoice Item"))), 10000);
        auto *service = d->findChild<QComboBox *>(QStringLiteral("itemService"));
        // Each laboratory test once in the pick list, whichever area's demo orders or bills it.
        for (const char *test : {"Full Blood Count", "Malaria RDT", "Urinalysis"}) {
            int offered = 0;
            for (int i = 0; i < service->count(); ++i)
                offered += service->itemText(i).startsWith(QString::fromUtf8(test) + QStringLiteral(" — ")) ? 1 : 0;
            QVERIFY2(offered == 1, test);
        }
        const int potassium = service->findText(QStringLiteral("Potassium — UGX 15,000"));
        QVERIFY(potassium > 0);
        service->setCurrentIndex(potassium);
        action(d)->click();
        QTRY_COMPARE_WITH_TIMEOUT(J(*workspace->invoice())["items"].size(), size_t(2), 10000);
        QTRY_VERIFY(!workspace->isMoving());
        QCOMPARE(J(*workspace->invoice())["totalAmount"].money(), Money::of(35000));

        // The consultation voided on the accountant's approval.
        const QString consultation = lineId(*workspace, QStringLiteral("Consultation (General OPD)"));
        QVERIFY(!consultation.isEmpty());
        QToolButton *bin = nullptr;
        QTRY_VERIFY((bin = shown<QToolButton>(workspace, QStringLiteral("voidLine:") + consultation)) && bin->isEnabled());
        bin->click();
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Void Line Item"))));
        d->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("Seen free of charge"));
        QTRY_VERIFY(action(d)->isEnabled());
        action(d)->click();
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Supervisor approval required"))));
        d->findChild<TextField *>(QStringLiteral("supervisorEmail"))->setText(QStringLiteral("accountant@demo.veltora.test"));
        d->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->setText(DemoSession::password);
        d->findChild<QPushButton *>(QStringLiteral("verifySupervisor"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(labelText(d, QStringLiteral("supervisorVerified")), QStringLiteral("Verified: Demo Accountant"), 10000);
        QVERIFY(action(d)->isEnabled());
        action(d)->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Item updated"), 10000);
        QTRY_VERIFY(!workspace->isMoving());
        QTRY_COMPARE(J(*workspace->invoice())["totalAmount"].money(), Money::of(15000));
        QVERIFY(lineId(*workspace, QStringLiteral("Consultation (General OPD)")).isEmpty());

        // The rest in cash: the amount offered is what is left.
        QPushButton *collect = nullptr;
        QTRY_VERIFY((collect = shown<QPushButton>(workspace, QStringLiteral("collectPayment"))) && collect->isEnabled());
        collect->click();
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Collect Payment"))));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("amount"))->text(), QStringLiteral("15000"));
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("method"))->currentText(), QStringLiteral("Cash (UGX)"));
        action(d)->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Payment collected"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(workspace, QStringLiteral("statusBadge")), QStringLiteral("PAID"), 10000);
        QVERIFY(shown(workspace, QStringLiteral("fullyPaid")));
        QCOMPARE(labelText(workspace, QStringLiteral("paidBand")),
                 QStringLiteral("Payment received — the doctor can now complete the consultation and close the visit."));
        QVERIFY(!shown<QPushButton>(workspace, QStringLiteral("collectPayment"))->isEnabled());

        // Back on the desk, the invoice is PAID and owes nothing. Close comes back once the
        // payment and its reload have ended.
        QTRY_VERIFY(!workspace->isMoving());
        QTRY_VERIFY(shown<QPushButton>(workspace, QStringLiteral("close"))->isEnabled());
        shown<QPushButton>(workspace, QStringLiteral("close"))->click();
        QTRY_VERIFY_WITH_TIMEOUT((card = onlyCard(desk)) && J(*card)["status"].str() == QLatin1String("PAID"), 20000);
        QCOMPARE(desk->invoiceList()->spec().pills(*card).value(0).text, QStringLiteral("PAID"));
        QCOMPARE(moneyLine(desk, *card).mid(1), (QStringList{"UGX 15,000", "Paid: UGX 15,000"}));

        // The supervisor's password went into no log line.
        for (const QString &line : failures.lines())
            QVERIFY(!line.contains(DemoSession::password));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(BillingEndToEnd)
#include "tst_billing_end_to_end.moc"
