// The visit's Billing tab against the fake backend: the invoice card's buttons by status, visit,
// role and accounts; a line voided under a supervisor's token; the invoice workspace and the
// reload after it; charging group accounts; a ward stay priced by days and rate.
#include "kit/kit_style.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/visits/invoice_card.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "visits/visit_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Returned by value, so the object outlives the parsed document it is taken from. The text must
// hold a JSON object at its top level, not an array.
json::object object(const char *text) { return json::parse(text).as_object(); }

// Found by object name, so it works whatever the button's text is. The result is null when the
// dialog has no such button, and callers use it unchecked.
QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// Finds the button by its text, since no object name is used for it here. It returns without
// waiting for the dialog to go, which is why callers follow it with a QTRY_VERIFY on the title.
void cancel(QDialog *d)
{
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Cancel"))
            b->click();
}

// Written out by Boost, whose doubles read as the backend logs them (jsonText() writes them otherwise).
QString body(const FakeBackend::Request &r) { return r.jsonBody ? QString::fromStdString(json::serialize(*r.jsonBody)) : QString(); }

// Collects labels at any depth, shown or hidden. Tests ask the list with contains(), which
// compares whole label texts, so "UGX 1" is not found inside "UGX 1,500".
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

// Adds the replies that the billing tests need on top of the shared visit fixture. They are set in
// the constructor so that they are in place before open() starts the requests.
struct Fixture : VisitFixture
{
    explicit Fixture(const json::object &visit, const char *accounts = "[]") : VisitFixture(visit)
    {
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::parse(accounts));
        // The workspace holds the critical alerts banner, which loads this path. An empty list
        // keeps the banner out of the way.
        backend.reply("GET", "/api/critical-alerts/by-visit/V1", 200, json::array{});
    }
    // Waits until the accounts request has been sent, not until its answer has been used. A test
    // that needs the accounts must still wait for what depends on them, such as hasGroupAccount()
    // or the "payFromAccount" button.
    void open(const QString &role)
    {
        VisitFixture::open(role);
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/group-accounts/by-patient/P1").isEmpty());
        // The tab is looked up by its label, so the test does not depend on how many tabs stand
        // before it for the given role.
        ws->selectTab(int(ws->tabLabels().indexOf(QStringLiteral("Billing"))));
    }
    // Searches again on each call and gives null while there is no such card. Tests go through it
    // each time instead of keeping a card pointer across a reload.
    QWidget *card(const QString &id) const { return ws->findChild<QWidget *>(QStringLiteral("invoice:") + id); }
    // Counts the visit requests made so far. A test takes the number before an action and compares
    // it afterwards to prove a reload.
    qsizetype visitLoads() const { return backend.requestsTo("GET", "/api/visits/V1").size(); }
};

// One unpaid line whose figures agree: 2 × 1500 = 3000, the same as the total and the balance. The
// line has no total of its own, so a dialog that shows 3,000 for it must have worked it out.
const char *kOneLine = R"({"invoices": [{"id": "I1", "invoiceNumber": "INV-1", "status": "ISSUED", "totalAmount": 3000,
    "paidAmount": 0, "balance": 3000, "items": [{"id": "L1", "description": "Suturing", "quantity": 2, "unitPrice": 1500}]}]})";

} // namespace

// QtTest runs the private slots in the order of declaration. A test that needs a workspace builds
// its own Fixture, so replies and request counts do not leak from one test to the next.
class TestVisitBilling : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Set on the application, the style sheet also reaches the
    // dialogs and cards that are created later.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Every status, open or closed visit, role and group-account flag: which of the card's
    // controls show. A patient whose only account is an antenatal package has no account to pay from.
    void cardControls()
    {
        // The null string stands for an invoice without a "status" key; the loop below leaves the
        // key out for it.
        const QStringList statuses{QStringLiteral("PAID"), QStringLiteral("VOID"), QStringLiteral("ISSUED"), QString()};
        const char *family = R"([{"id": "A1", "name": "Okello Family", "type": "FAMILY"}])";
        // The three roles tell the two role rules apart: CASHIER may pay but not add a ward stay,
        // DOCTOR the other way round, and SITE_ADMIN may do both.
        for (const char *role : {"CASHIER", "DOCTOR", "SITE_ADMIN"}) {
            for (const bool withAccount : {false, true}) {
                // The visit itself has no invoices, so the card under test is the one built by
                // hand below. The case without an account still gets a list of one entry, so a
                // check on the list's length alone would fail here.
                Fixture f(visitWith(R"({"invoices": []})"), withAccount ? family : R"([{"id": "A9", "ancPackageName": "ANC"}])");
                f.open(QString::fromLatin1(role));
                // The cards below are checked at once, without retries, so the workspace must know
                // about the accounts before they are built.
                QTRY_COMPARE(f.ws->hasGroupAccount(), withAccount);
                for (const QString &status : statuses) {
                    // With 3 roles, 2 account settings, 4 statuses and 2 visit states, the checks
                    // below run for 48 cards.
                    for (const bool closed : {false, true}) {
                        json::object invoice = object(R"({"id": "I1", "items": [{"id": "L1", "description": "X", "quantity": 1, "unitPrice": 5}]})");
                        if (!status.isEmpty())
                            invoice["status"] = status.toStdString();
                        // Built directly and kept on the stack, so it is destroyed before the next
                        // combination and before the workspace it was given.
                        InvoiceCard card(f.ws.get(), invoice, closed);
                        const auto has = [&card](const char *name) { return card.findChild<QPushButton *>(QString::fromLatin1(name)) != nullptr; };
                        // A missing status makes both comparisons false, so such an invoice counts
                        // as not settled and keeps its controls.
                        const bool settled = status == QLatin1String("PAID") || status == QLatin1String("VOID");
                        // Both role flags are worked out by exclusion, which holds just for the
                        // three roles in the loop. Adding another role there means writing these
                        // two conditions anew.
                        const bool clinician = QLatin1String(role) != QLatin1String("CASHIER");
                        const bool payer = QLatin1String(role) != QLatin1String("DOCTOR");
                        // Names the combination in the failure message, since the line number
                        // alone would not tell which of the cards failed.
                        const QString at = QStringLiteral("%1 %2 closed=%3 account=%4").arg(QLatin1String(role), status).arg(closed).arg(withAccount);
                        QVERIFY2(has("openInvoice"), qPrintable(at));
                        QVERIFY2(has("wardStay") == (!closed && !settled && clinician), qPrintable(at));
                        QVERIFY2(has("payFromAccount") == (!closed && !settled && payer && withAccount), qPrintable(at));
                        // Depends on the status alone: a closed visit and any of the three roles
                        // keep the correction as long as the invoice is neither PAID nor VOID.
                        QVERIFY2(has("correct:billing") == !settled, qPrintable(at));
                        // This rule tests for PAID instead of using settled, so on an open visit a
                        // VOID invoice still shows the control. The role plays no part in it.
                        QVERIFY2(has("removeLine") == (!closed && status != QLatin1String("PAID")), qPrintable(at));
                    }
                }
            }
        }
    }

    // The figures and lines as the backend gives them; a line without a total is quantity × price;
    // no lines, the note; a missing status shows "—".
    void cardFigures()
    {
        // The first invoice uses the other key names (invoiceNo, total, amountPaid, balanceDue)
        // and mixes numbers with texts. Its lines cover the order of choice: L1 has no total and
        // gives 2 × 1500 = 3,000, L2 takes lineTotal 999 before total 5 and before 1 × 900, and
        // the last one takes total 1 because its quantity is no number.
        Fixture f(visitWith(R"({"invoices": [
            {"id": "I1", "invoiceNo": "INV-7", "status": "ISSUED", "total": "5999.5", "amountPaid": 1000, "balanceDue": "4999.5",
             "items": [{"id": "L1", "description": "Suturing", "quantity": 2, "unitPrice": 1500},
                       {"id": "L2", "description": "Dressing", "quantity": 1, "unitPrice": 900, "lineTotal": 999, "total": 5},
                       {"description": "Gauze", "quantity": "x", "unitPrice": 100, "total": 1}]},
            {"id": "I2", "items": []}]})"));
        f.open(QStringLiteral("CASHIER"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));
        // The amounts are shown in whole shillings, so 5999.5 is expected as 6,000 and 4999.5 as
        // 5,000.
        const QStringList first = labelTexts(f.card(QStringLiteral("I1")));
        for (const char *shown : {"Invoice INV-7", "ISSUED", "UGX 6,000", "UGX 1,000", "UGX 5,000", "2 × UGX 1,500", "UGX 3,000", "UGX 999", "UGX 1"})
            QVERIFY2(first.contains(QString::fromUtf8(shown)), shown);
        // A line without an id cannot be corrected.
        QCOMPARE(f.card(QStringLiteral("I1"))->findChildren<QPushButton *>(QStringLiteral("correct:billing")).size(), 2);
        const QStringList second = labelTexts(f.card(QStringLiteral("I2")));
        QVERIFY(second.contains(QStringLiteral("No items yet — use Quick Actions to add charges.")));
        // The trailing space is part of the expected text: without a number the title is just the
        // word and the space, with no placeholder after it.
        QVERIFY(second.contains(QStringLiteral("Invoice ")));
        QVERIFY(second.contains(QStringLiteral("—")));
    }

    // A visit's invoice as the seeded stand-in answers it (inside the visit's record): its number,
    // status, figures and lines, each line open to correction.
    void theRecordedInvoiceCard()
    {
        const json::value visit = FakeBackend::recorded("visits-billed-visit");
        // The recorded invoices are moved into the fixture's own visit, so that its ids still
        // match the paths the fixture has replies for.
        json::object v = visitWith("{}");
        // A recording without invoices becomes an empty array here, and the isObject() check below
        // then stops the test. The explicit json::value gives both branches of the conditional the
        // same type.
        v["invoices"] = J(visit)["invoices"].value() ? *J(visit)["invoices"].value() : json::value(json::array{});
        const J invoice = J(visit)["invoices"].at(0);
        QVERIFY(invoice.isObject());
        Fixture f(v);
        f.open(QStringLiteral("CASHIER"));
        QTRY_VERIFY(f.card(invoice["id"].str()));
        const QStringList shown = labelTexts(f.card(invoice["id"].str()));
        // The expected texts are built from the recording with the same Money formatting, so a new
        // recording with other figures needs no change here.
        QStringList expected{QStringLiteral("Invoice ") + invoice["invoiceNumber"].str(), invoice["status"].str(),
                             Money::of(invoice["totalAmount"].value()).ugx(), Money::of(invoice["paidAmount"].value()).ugx(),
                             Money::of(invoice["balance"].value()).ugx()};
        for (const json::object &line : invoice["items"].objects())
            expected << J(line)["description"].str() << Money::of(J(line)["lineTotal"].value()).ugx();
        for (const QString &text : expected)
            QVERIFY2(shown.contains(text), qPrintable(text + " not in " + shown.join(" | ")));
        // Equal counts also mean that each recorded line has an id, as a line without one gets no
        // such button.
        QCOMPARE(f.card(invoice["id"].str())->findChildren<QPushButton *>(QStringLiteral("correct:billing")).size(),
                 qsizetype(invoice["items"].size()));
    }

    // "Correct" opens the correction of the line as a billing record with its four fields.
    void correctALine()
    {
        Fixture f(visitWith(kOneLine));
        f.backend.reply("GET", "/api/record-corrections", 200, json::array{});
        f.open(QStringLiteral("DOCTOR"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("correct:billing"))->click();
        QDialog *d = nullptr;
        // QTRY_VERIFY repeats the whole expression, so d is assigned anew on each try. It stays
        // null until a modal dialog is up, and the inner parentheses mark the assignment as
        // intended.
        QTRY_VERIFY((d = qobject_cast<QDialog *>(QApplication::activeModalWidget())));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("field:description"))->text(), QStringLiteral("Suturing"));
        // The fields hold plain digits without grouping or currency, unlike the labels on the
        // card.
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("field:quantity"))->text(), QStringLiteral("2"));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("field:unitPrice"))->text(), QStringLiteral("1500"));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("field:notes"))->text(), QString());
        // The dialog is closed here so that it is not still open when the fixture goes out of
        // scope.
        d->reject();
    }

    // The remove icon runs the supervised void: a reason, a supervisor's token, then the DELETE
    // with both, "Item removed" and a reload. Cancelling either step sends nothing.
    void removeALine()
    {
        // The three runs below share one fixture, so the DELETE count at the end also covers the
        // two cancelled runs: it must be 1 in total.
        Fixture f(visitWith(kOneLine));
        f.backend.reply("DELETE", "/api/invoice-items/L1", 200, json::object{});
        // The token given here is the one the DELETE body must carry at the end.
        f.backend.reply("POST", "/api/audit/verify-supervisor", 200,
                        object(R"({"verified": true, "verificationToken": "T1", "supervisorName": "Ruth Atim"})"));
        f.open(QStringLiteral("DOCTOR"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));

        // Cancelled at the reason.
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("removeLine"))->click();
        QDialog *step = waitForDialog(QStringLiteral("Void Line Item"));
        QVERIFY(step);
        QVERIFY(!action(step)->isEnabled());
        cancel(step);
        // The dialog must be gone before the next run, or waitForDialog() could find this one
        // again under the same title.
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Void Line Item")));

        // Cancelled at the supervisor, after a verification.
        QTRY_VERIFY(f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("removeLine"))->isEnabled());
        // click() does nothing on a disabled button, hence the wait for it to be enabled just
        // before. That also shows that cancelling gave the control back.
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("removeLine"))->click();
        QVERIFY((step = waitForDialog(QStringLiteral("Void Line Item"))));
        QCOMPARE(step->findChild<QLabel *>(QStringLiteral("currentLine"))->text(), QStringLiteral("Current: Qty 2 × UGX 1,500 = UGX 3,000"));
        // A reason made only of spaces counts as empty and leaves the action disabled.
        step->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("   "));
        QVERIFY(!action(step)->isEnabled());
        step->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("  Charged twice "));
        QTRY_VERIFY(action(step)->isEnabled());
        action(step)->click();
        QDialog *sup = waitForDialog(QStringLiteral("Supervisor approval required"));
        QVERIFY(sup);
        // Nothing has to be typed, as the fake backend answers the verification by its path. The
        // dialog's action becomes available only after that answer, so the test waits for it.
        sup->findChild<QPushButton *>(QStringLiteral("verifySupervisor"))->click();
        QTRY_VERIFY(action(sup)->isEnabled());
        cancel(sup);
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Supervisor approval required")));
        // The absence of a request cannot be waited for, so a DELETE sent late gets 50 ms to show
        // up before the check.
        QTest::qWait(50);
        QVERIFY(f.backend.requestsTo("DELETE", "/api/invoice-items/L1").isEmpty());

        // Carried through.
        const qsizetype loads = f.visitLoads();
        QTRY_VERIFY(f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("removeLine"))->isEnabled());
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("removeLine"))->click();
        QVERIFY((step = waitForDialog(QStringLiteral("Void Line Item"))));
        step->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("  Charged twice "));
        QTRY_VERIFY(action(step)->isEnabled());
        action(step)->click();
        QVERIFY((sup = waitForDialog(QStringLiteral("Supervisor approval required"))));
        sup->findChild<QPushButton *>(QStringLiteral("verifySupervisor"))->click();
        QTRY_VERIFY(action(sup)->isEnabled());
        action(sup)->click();
        QTRY_COMPARE(f.backend.requestsTo("DELETE", "/api/invoice-items/L1").size(), 1);
        // Compared as text, so the order of the keys counts too. The reason typed with spaces
        // around it is sent trimmed.
        QCOMPARE(body(f.backend.requestsTo("DELETE", "/api/invoice-items/L1").at(0)), QString::fromUtf8(R"({"supervisorToken":"T1","reason":"Charged twice"})"));
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Item removed"));
        QTRY_VERIFY(f.visitLoads() > loads);
    }

    // "Open invoice / Collect Payment" opens the invoice workspace on the invoice; closing it,
    // changed or not, reloads the visit once.
    void openInvoiceReloadsOnClose()
    {
        Fixture f(visitWith(kOneLine));
        f.open(QStringLiteral("CASHIER"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("openInvoice"))->click();
        InvoiceWorkspaceDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.ws->findChild<InvoiceWorkspaceDialog *>()) && dialog->isVisible());
        QTRY_VERIFY(!f.backend.requestsTo("GET", "/api/invoices/I1").isEmpty());
        // Lets requests still on their way finish before the count is taken; otherwise the exact
        // comparison with loads + 1 could pick up an earlier one.
        QTest::qWait(100);
        const qsizetype loads = f.visitLoads();
        dialog->reject();
        QTRY_COMPARE(f.visitLoads(), loads + 1);
        // The first match of loads + 1 does not rule out a second reload, so the count is read
        // again after a pause.
        QTest::qWait(300);
        QCOMPARE(f.visitLoads(), loads + 1);
    }

    // Two accounts (and an antenatal package, left out) for a balance of 100,000: "Fill remaining"
    // completes 60000 with 40000; over the balance warns and disables; a typed "60,000" counts 0;
    // only the amounts above 0 are sent, with the note only when one is typed.
    void groupCharge()
    {
        Fixture f(visitWith(R"({"invoices": [{"id": "I1", "invoiceNumber": "INV-9", "status": "ISSUED", "balance": 100000, "items": []}]})"),
                  R"([{"id": "A1", "name": "Okello Family", "type": "FAMILY", "balance": 300000},
                      {"id": "A2", "name": "Nakato Household", "type": "FAMILY", "balance": "120000"},
                      {"id": "A3", "name": "ANC", "ancPackageName": "Antenatal Standard"}])");
        f.backend.reply("POST", "/api/group-accounts/charge-split", 201, json::object{});
        f.open(QStringLiteral("CASHIER"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")) && f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("payFromAccount")));
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("payFromAccount"))->click();
        QDialog *d = waitForDialog(QStringLiteral("Pay from Group Account"));
        QVERIFY(d);
        QVERIFY(!d->findChild<TextField *>(QStringLiteral("amount:A3")));
        QVERIFY(labelTexts(d).contains(QStringLiteral("Charge payment to linked group accounts for invoice INV-9")));
        QVERIFY(labelTexts(d).contains(QStringLiteral("FAMILY · Balance: UGX 120,000")));
        TextField *first = d->findChild<TextField *>(QStringLiteral("amount:A1"));
        TextField *second = d->findChild<TextField *>(QStringLiteral("amount:A2"));
        const auto total = [d] { return d->findChild<QLabel *>(QStringLiteral("allocated"))->text(); };
        // With nothing entered the total is 0, and there is nothing to charge.
        QVERIFY(!action(d)->isEnabled());

        first->setText(QStringLiteral("60000"));
        // The button fills in what the other account leaves open: 100000 − 60000 = 40000.
        d->findChild<QPushButton *>(QStringLiteral("fill:A2"))->click();
        QCOMPARE(second->text(), QStringLiteral("40000"));
        QTRY_COMPARE(total(), QStringLiteral("Total allocated: UGX 100,000"));
        QVERIFY(action(d)->isEnabled());
        // The others already cover the balance: nothing changes.
        d->findChild<QPushButton *>(QStringLiteral("fill:A1"))->click();
        // The balance less the 40000 on A2 is 60000, which A1 holds already, so the text is the
        // same before and after the click.
        QCOMPARE(first->text(), QStringLiteral("60000"));

        struct Case
        {
            const char *a1, *a2, *shown;
            bool enabled;
        };
        // The limit allows 0.01 over the balance: 100000.01 passes and 100000.02 does not, though
        // both show as 100,000. -50000 and 150000 add up to exactly the balance but still count as
        // over, because the 150000 that would be sent is over it. -5 is not over, yet there is
        // nothing to charge.
        for (const Case &c : {Case{"120000", "", "Total allocated: UGX 120,000  — exceeds balance due", false},
                              Case{"-50000", "150000", "Total allocated: UGX 100,000  — exceeds balance due", false},
                              Case{"100000.01", "", "Total allocated: UGX 100,000", true},
                              Case{"100000.02", "", "Total allocated: UGX 100,000  — exceeds balance due", false},
                              Case{"-5", "", "Total allocated: UGX -5", false},
                              Case{"60,000", "40000", "Total allocated: UGX 40,000", true}}) {
            first->setText(QString::fromLatin1(c.a1));
            second->setText(QString::fromLatin1(c.a2));
            QTRY_COMPARE(total(), QString::fromUtf8(c.shown));
            QCOMPARE(action(d)->isEnabled(), c.enabled);
            // The property and the warning in the text must agree in each case.
            QCOMPARE(d->findChild<QLabel *>(QStringLiteral("allocated"))->property("over").toBool(),
                     QString::fromUtf8(c.shown).contains(QStringLiteral("exceeds")));
        }
        const qsizetype loads = f.visitLoads();
        // Posts what the last case left in the fields, so that case must stay last: "60,000"
        // counts as 0 and is left out, and 40000 remains for A2.
        action(d)->click();
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/group-accounts/charge-split").size(), 1);
        QCOMPARE(body(f.backend.requestsTo("POST", "/api/group-accounts/charge-split").at(0)),
                 QString::fromUtf8(R"({"invoiceId":"I1","patientId":"P1","allocations":[{"accountId":"A2","amount":40000}]})"));
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Payment posted"));
        QTRY_VERIFY(f.visitLoads() > loads);

        // With a note, on every allocation.
        QTRY_VERIFY(f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("payFromAccount"))->isEnabled());
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("payFromAccount"))->click();
        QVERIFY((d = waitForDialog(QStringLiteral("Pay from Group Account"))));
        d->findChild<TextField *>(QStringLiteral("amount:A1"))->setText(QStringLiteral("60000.5"));
        // 60000.5 + 1 is well below the balance of 100000, so this run also shows that a part
        // payment is accepted.
        d->findChild<TextField *>(QStringLiteral("amount:A2"))->setText(QStringLiteral("1"));
        d->findChild<TextField *>(QStringLiteral("chargeNote"))->setText(QStringLiteral("March visit"));
        QTRY_VERIFY(action(d)->isEnabled());
        action(d)->click();
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/group-accounts/charge-split").size(), 2);
        // The amount as a JSON number of the exact value (its text form is the serialiser's).
        const FakeBackend::Request noted = f.backend.requestsTo("POST", "/api/group-accounts/charge-split").at(1);
        QVERIFY2(*noted.jsonBody == json::parse(R"({"invoiceId":"I1","patientId":"P1","allocations":[
                     {"accountId":"A1","amount":60000.5,"notes":"March visit"},{"accountId":"A2","amount":1,"notes":"March visit"}]})"),
                 qPrintable(body(noted)));
    }

    // A due of 1,000.50: "Fill remaining" writes 1001. Only an antenatal package: the toast, no dialog.
    void groupChargeEdges()
    {
        Fixture f(visitWith(R"({"invoices": [{"id": "I1", "status": "ISSUED", "balanceDue": "1000.50"}]})"),
                  R"([{"id": "A1", "name": "Okello Family"}])");
        f.open(QStringLiteral("ACCOUNTANT"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));
        // Starts the action directly with an invoice of the test's own. spawn() returns while the
        // dialog is still open, which lets the test work it from here.
        spawn(f.ws.get(), f.ws->_groupCharge(object(R"({"id": "I1", "balanceDue": "1000.50"})")));
        QDialog *d = waitForDialog(QStringLiteral("Pay from Group Account"));
        QVERIFY(d);
        d->findChild<QPushButton *>(QStringLiteral("fill:A1"))->click();
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("amount:A1"))->text(), QStringLiteral("1001"));
        cancel(d);
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Pay from Group Account")));
        // The next action waits for this one to have ended.
        QTRY_VERIFY(f.card(QStringLiteral("I1")) && f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("payFromAccount"))
                    && f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("payFromAccount"))->isEnabled());

        // Replaces the reply after the workspace has already loaded a usable account. The toast
        // below can appear only if the action asks for the accounts again.
        f.backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::parse(R"([{"id": "A9", "ancPackageName": "ANC"}])"));
        spawn(f.ws.get(), f.ws->_groupCharge(object(R"({"id": "I1", "balance": 5000})")));
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("This patient has no linked group accounts."));
        QVERIFY(!dialogTitled(QStringLiteral("Pay from Group Account")));
    }

    // Days since admission: every started day counts, at least one.
    void stayDays_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("days");
        // A new day starts with the hour after a full one: 24 gives 1 and 25 gives 2, 48 gives 2
        // and 49 gives 3. The -5 row is an admission in the future, which still counts as one day.
        for (const auto &[hours, days] : std::initializer_list<std::pair<int, int>>{{-5, 1}, {0, 1}, {20, 1}, {24, 1}, {25, 2}, {30, 2}, {48, 2}, {49, 3}})
            QTest::addRow("%dh", hours) << hours << days;
    }
    void stayDays()
    {
        QFETCH(int, hours);
        QFETCH(int, days);
        // A fixed time keeps the result independent of the clock on the machine.
        const QDateTime now(QDate(2025, 3, 7), QTime(10, 0));
        // The admission lies 59 seconds further back than the row says. The 24 row is thus
        // 24:00:59 and must still give 1, so a few seconds past a full day do not start another.
        QCOMPARE(InvoiceCard::stayDays(now.addSecs(-qint64(hours) * 3600 - 59), now), days);
    }

    // Admitted 30 hours ago to a ward at 50000 a day: the dialog starts on that ward with 2 days
    // and posts the line in decimal texts; 20 hours is one "day"; a custom rate wins.
    void wardStay()
    {
        Fixture f(visitWith(kOneLine));
        // The wards cover a rate given as a number, a rate given as text under a numeric id, and
        // no rate at all.
        f.backend.reply("GET", "/api/wards", 200, json::parse(R"([{"id": "W1", "name": "General Ward", "dailyRate": 50000},
            {"id": 2, "name": "Private Ward", "dailyRate": "120000"}, {"id": "W3", "name": "Paeds"}])"));
        // Taken from the real clock because the dialog counts up to the current time. 30 hours
        // lies far from both 24 and 48, so a slow run cannot change the 2 days.
        const QString at = QDateTime::currentDateTime().addSecs(-30 * 3600).toString(Qt::ISODate);
        f.backend.reply("GET", "/api/patients/P1/active-admission", 200,
                        json::object{{"admissionDate", at.toStdString()}, {"wardId", "W1"}});
        f.backend.reply("POST", "/api/invoices/I1/items", 201, json::object{});
        f.open(QStringLiteral("DOCTOR"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("wardStay"))->click();
        QDialog *d = waitForDialog(QStringLiteral("Add Ward Stay Charge"));
        QVERIFY(d);
        QCOMPARE(f.backend.requestsTo("GET", "/api/wards").at(0).queryValue(QStringLiteral("site_id")), std::optional<QString>(QStringLiteral("S1")));
        auto *ward = d->findChild<QComboBox *>(QStringLiteral("stayWard"));
        QCOMPARE(ward->currentText(), QStringLiteral("General Ward · UGX 50000/day"));
        // Index 2 is the third ward, so the list has no placeholder entry before the wards. A ward
        // without a rate is offered at 0.
        QCOMPARE(ward->itemText(2), QStringLiteral("Paeds · UGX 0/day"));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("stayDays"))->text(), QStringLiteral("2"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("stayTotal"))->text(), QStringLiteral("Total: UGX 100,000"));
        QVERIFY(action(d)->isEnabled());
        const qsizetype loads = f.visitLoads();
        action(d)->click();
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 1);
        // The quantity is sent as a number but the amounts as texts with a decimal. The raw string
        // needs the delimiter j because the description ends in a bracket and a quote, which would
        // close a plain one.
        QCOMPARE(body(f.backend.requestsTo("POST", "/api/invoices/I1/items").at(0)),
                 QString::fromUtf8(R"j({"description":"Ward Stay — General Ward (2 days × UGX 50,000/day)","quantity":2,)j"
                             R"("unitPrice":"50000.0","lineTotal":"100000.0"})"));
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Ward stay charge added"));
        QTRY_VERIFY(f.visitLoads() > loads);

        // 20 hours: one day, no plural. A custom rate with 3 days on a ward given by a number id.
        const QString recent = QDateTime::currentDateTime().addSecs(-20 * 3600).toString(Qt::ISODate);
        // The dialog must fetch the admission each time it opens, or it would still show the first
        // ward and 2 days. The numeric wardId 2 has to match the ward whose id is the number 2.
        f.backend.reply("GET", "/api/patients/P1/active-admission", 200,
                        json::object{{"admissionDate", recent.toStdString()}, {"wardId", 2}});
        QTRY_VERIFY(f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("wardStay"))->isEnabled());
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("wardStay"))->click();
        QVERIFY((d = waitForDialog(QStringLiteral("Add Ward Stay Charge"))));
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("stayWard"))->currentText(), QStringLiteral("Private Ward · UGX 120000/day"));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("stayDays"))->text(), QStringLiteral("1"));
        action(d)->click();
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 2);
        QCOMPARE(body(f.backend.requestsTo("POST", "/api/invoices/I1/items").at(1)),
                 QString::fromUtf8(R"j({"description":"Ward Stay — Private Ward (1 day × UGX 120,000/day)","quantity":1,)j"
                             R"("unitPrice":"120000.0","lineTotal":"120000.0"})"));

        QTRY_VERIFY(f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("wardStay"))->isEnabled());
        f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("wardStay"))->click();
        QVERIFY((d = waitForDialog(QStringLiteral("Add Ward Stay Charge"))));
        d->findChild<TextField *>(QStringLiteral("stayDays"))->setText(QStringLiteral("3"));
        // The typed rate replaces the ward's 120000: 3 × 30,000 = 90,000. The typed 3 likewise
        // replaces the single day worked out from the admission.
        d->findChild<TextField *>(QStringLiteral("stayRate"))->setText(QStringLiteral("30000"));
        QTRY_COMPARE(d->findChild<QLabel *>(QStringLiteral("stayTotal"))->text(), QStringLiteral("Total: UGX 90,000"));
        action(d)->click();
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 3);
        QCOMPARE(body(f.backend.requestsTo("POST", "/api/invoices/I1/items").at(2)),
                 QString::fromUtf8(R"j({"description":"Ward Stay — Private Ward (3 days × UGX 30,000/day)","quantity":3,)j"
                             R"("unitPrice":"30000.0","lineTotal":"90000.0"})"));
    }

    // No admission: no ward, one day, the action waits for a ward. Days 0, empty or text and a
    // rate below 0 disable it. A ward the site does not list posts as "Ward" at 0.
    void wardStayEdges()
    {
        Fixture f(visitWith(kOneLine));
        f.backend.reply("GET", "/api/wards", 200, json::parse(R"([{"id": "W1", "name": "General Ward", "dailyRate": 45000}])"));
        // An empty object is how this reply says that the patient is not admitted.
        f.backend.reply("GET", "/api/patients/P1/active-admission", 200, json::object{});
        f.backend.reply("POST", "/api/invoices/I1/items", 201, json::object{});
        f.open(QStringLiteral("SITE_ADMIN"));
        QTRY_VERIFY(f.card(QStringLiteral("I1")));
        spawn(f.ws.get(), f.ws->_wardStay(object(R"({"id": "I1"})")));
        QDialog *d = waitForDialog(QStringLiteral("Add Ward Stay Charge"));
        QVERIFY(d);
        auto *ward = d->findChild<QComboBox *>(QStringLiteral("stayWard"));
        QCOMPARE(ward->currentIndex(), -1);
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("stayDays"))->text(), QStringLiteral("1"));
        QVERIFY(!action(d)->isEnabled());
        ward->setCurrentIndex(0);
        QTRY_VERIFY(action(d)->isEnabled());
        // Days must be a whole number of at least 1, so "1.5" is refused as well. The ward is
        // already chosen, so the days alone are what disables the action.
        for (const char *days : {"0", "", "two", "1.5"}) {
            d->findChild<TextField *>(QStringLiteral("stayDays"))->setText(QString::fromLatin1(days));
            QTRY_VERIFY2(!action(d)->isEnabled(), days);
        }
        d->findChild<TextField *>(QStringLiteral("stayDays"))->setText(QStringLiteral("2"));
        QTRY_VERIFY(action(d)->isEnabled());
        d->findChild<TextField *>(QStringLiteral("stayRate"))->setText(QStringLiteral("-100"));
        QTRY_VERIFY(!action(d)->isEnabled());
        // A rate that is no number falls back to the ward's.
        d->findChild<TextField *>(QStringLiteral("stayRate"))->setText(QStringLiteral("abc"));
        QTRY_VERIFY(action(d)->isEnabled());
        // The 2 days typed above times the ward's 45,000; the unreadable rate adds nothing.
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("stayTotal"))->text(), QStringLiteral("Total: UGX 90,000"));
        cancel(d);
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Add Ward Stay Charge")));
        QVERIFY(f.backend.requestsTo("POST", "/api/invoices/I1/items").isEmpty());
        QTRY_VERIFY(f.card(QStringLiteral("I1"))->findChild<QPushButton *>(QStringLiteral("wardStay"))->isEnabled());

        // A date that cannot be read counts as one day. W7 is not among the listed wards, so
        // nothing is selected in the list.
        f.backend.reply("GET", "/api/patients/P1/active-admission", 200,
                        json::object{{"admissionDate", "not a date"}, {"wardId", "W7"}});
        spawn(f.ws.get(), f.ws->_wardStay(object(R"({"id": "I1"})")));
        QVERIFY((d = waitForDialog(QStringLiteral("Add Ward Stay Charge"))));
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("stayWard"))->currentIndex(), -1);
        // Unlike the case without an admission, the action is available at once although no entry
        // is selected: the admission has supplied a ward id.
        QVERIFY(action(d)->isEnabled());
        action(d)->click();
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 1);
        QCOMPARE(body(f.backend.requestsTo("POST", "/api/invoices/I1/items").at(0)),
                 QString::fromUtf8(R"j({"description":"Ward Stay — Ward (1 day × UGX 0/day)","quantity":1,"unitPrice":"0.0","lineTotal":"0.0"})j"));
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestVisitBilling)
#include "tst_visit_billing.moc"
