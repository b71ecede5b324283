// The billing desk against the fake backend: the waiting visits, the chips and filters, client
// paging, creating and voiding, and loads that overlap.
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/billing/billing_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

namespace {

// Lets the tests write scripted replies as raw JSON literals, so a reply reads in the test as it
// goes over the wire.
json::value parse(const char *text) { return json::parse(text); }

// Every identifier derives from i: invoice(2) is I2, INV-1002, for visit V2 and patient P2. The
// tests rely on this when they name a path or an expected body. The balance equals the total for
// any status, PAID included, so a test that needs another balance sets it afterwards.
json::object invoice(int i, const char *status = "ISSUED", const char *type = "OPD", int total = 10000)
{
    json::object o{{"id", "I" + std::to_string(i)},
                   {"invoiceNumber", "INV-" + std::to_string(1000 + i)},
                   {"status", status},
                   {"visitId", "V" + std::to_string(i)},
                   {"patient", json::object{{"id", "P" + std::to_string(i)}, {"firstName", "Grace"}, {"lastName", "N" + std::to_string(i)}}},
                   {"createdAt", "2025-03-07T08:00:00Z"},
                   {"totalAmount", total},
                   {"totalPaid", 0},
                   {"balance", total}};
    // A null type leaves the key out altogether, which is how a test gets an invoice with no visit
    // type.
    if (type)
        o["visitType"] = type;
    return o;
}

// Numbered from 1 without gaps, so the position in the list gives the number: the 101st invoice is
// INV-1101.
json::array invoices(int n)
{
    json::array list;
    for (int i = 1; i <= n; ++i)
        list.push_back(invoice(i));
    return list;
}

// The desk's reads as most tests answer them: one site, `list` as the invoices, no visits waiting
// and `accounts` for every patient. A test answers one of them otherwise after this (a reply
// scripted again replaces the one before).
void answerDesk(FakeBackend &backend, const json::value &list, const json::value &accounts = json::array())
{
    backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
    backend.reply("GET", "/api/invoices", 200, list);
    backend.reply("GET", "/api/visits", 200, json::array());
    // The trailing * stands for any patient. A test may still script the path of one patient, such
    // as P1, after this call and get that answer for P1 alone.
    backend.reply("GET", "/api/group-accounts/by-patient/*", 200, accounts);
}

// Shown at the size the desk's tests look at it.
void showDesk(BillingScreen &desk)
{
    desk.resize(1100, 900);
    desk.show();
}

// Hidden labels are left out, so comparing the result with a list of one text also checks that
// exactly one such label shows. Visibility is judged relative to root, not to the screen.
QStringList texts(const QWidget *root, const QString &name)
{
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>(name))
        if (label->isVisibleTo(root))
            out << label->text();
    return out;
}

// Null when the list is missing or hidden, so callers treat both as no cards shown.
CardList *invoiceList(const QWidget *root)
{
    auto *list = root->findChild<CardList *>(QStringLiteral("invoiceList"));
    return list && list->isVisibleTo(root) ? list : nullptr;
}

// The invoice numbers of the cards shown, in order.
QStringList cardNames(const QWidget *root)
{
    QStringList out;
    // The names come from the list's model, as the cards are painted and have no labels to search
    // for. With no visible list the result is empty, which lets a test poll this while the desk is
    // still loading.
    if (CardList *list = invoiceList(root))
        for (const json::object &invoice : list->recordsModel()->records())
            out << J(invoice)["invoiceNumber"].str();
    return out;
}

// The card shown for an invoice number: its row and record.
struct Card
{
    // The defaults mean "not found": no list and row -1, which makes the card false. lines(),
    // initials() and press() use the list without a check and so need a card that was found.
    CardList *list = nullptr;
    int row = -1;
    // A copy taken when the card was looked up. A later reload does not change it, so tests call
    // card() again for each poll instead of keeping one.
    json::object record;

    explicit operator bool() const { return row >= 0; }
    QStringList lines() const { return list->spec().lines(record); }
    QString initials() const { return list->spec().avatar(record).letters; }
    // Tolerates a card that was not found, so a test can poll for a button before the invoice has
    // loaded. The answer tells whether the button is offered; whether it can be pressed is its
    // separate enabled field.
    std::optional<CardButton> button(const QString &text) const
    {
        if (!list)
            return std::nullopt;
        for (const CardButton &b : list->buttonsOf(record))
            if (b.text == text)
                return b;
        return std::nullopt;
    }
    // Presses the card's button as a user does, on its painted place.
    void press(const QString &text) const
    {
        // Buttons and rectangles are matched by index: the k-th rectangle belongs to the k-th
        // button. A text that no button has results in no click.
        const QList<CardButton> buttons = list->buttonsOf(record);
        // The list lays its cards out on the next turn of the event loop.
        (void)QTest::qWaitFor([this] { return !list->visualRect(list->model()->index(row, 0)).isEmpty(); }, 3000);
        // Asked for only after the wait above, since a row that is not laid out yet has no place
        // to click.
        const QList<QRect> places = list->buttonRects(list->model()->index(row, 0));
        for (qsizetype k = 0; k < buttons.size(); ++k)
            if (buttons.at(k).text == text)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, places.at(k).center());
    }
};

// Searches only the records the list holds now, so an invoice that is filtered out or on another
// page gives a false card. The index found doubles as the model row that press() clicks.
Card card(const QWidget *root, const QString &number)
{
    CardList *list = invoiceList(root);
    if (!list)
        return {};
    const Records &shown = list->recordsModel()->records();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (J(shown[i])["invoiceNumber"].str() == number)
            return Card{list, int(i), shown[i]};
    return {};
}

// Several widgets may share a name; the first one visible under root is returned. A null result
// means absent or hidden, and a null root is allowed, so the negative checks can use it directly.
template<typename T = QWidget>
T *visible(const QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (T *w : root->findChildren<T *>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

// Looks through the application's top-level windows, since a dialog is a window of its own. The
// visibility test skips dialogs that are closed but not yet deleted.
QDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The body of the first request with that method and path, as compact JSON.
std::string bodyOf(const FakeBackend &backend, const QString &method, const QString &path)
{
    // Only the first match counts, so tests that send the same request twice clear the log in
    // between. The two marker texts are not valid JSON and cannot be mistaken for a real body.
    for (const auto &r : backend.requests())
        if (r.method == method && r.path == path)
            return r.jsonBody ? json::serialize(*r.jsonBody) : std::string("<no JSON>");
    return "<not sent>";
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each test declares the backend, then the
// api, then the desk, so that they are destroyed in reverse and the desk never outlives the api
// pointer it was given.
class BillingDesk : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so every desk is laid out with the kit's
    // style, which sizes and positions depend on.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void waitingVisitsAndCreate()
    {
        FakeBackend backend;
        // The space in the id shows that the site reaches the query unharmed; the check below
        // expects "S 1" back.
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S 1", "name": "Main"}])"));
        json::array list;
        list.push_back(invoice(1));
        backend.reply("GET", "/api/invoices", 200, list);
        // Four visits, of which two should remain. V1 already has an invoice, as invoice(1)
        // carries visitId V1, and V10 is not waiting. V8 has every detail, while 9 has a numeric
        // id and neither patient nor code.
        backend.reply("GET", "/api/visits", 200, parse(R"([
            {"id": "V1", "status": "WAITING_BILLING", "visitCode": "VC-1"},
            {"id": "V8", "status": "WAITING_BILLING", "visitCode": "VC-8", "visitType": "IPD_ADMISSION",
             "ipdBed": "4", "patient": {"firstName": "Ruth", "lastName": "Atim", "patientCode": "PT-8"}},
            {"id": 9, "status": "WAITING_BILLING"},
            {"id": "V10", "status": "BILLED"}])"));
        backend.reply("GET", "/api/group-accounts/by-patient/*", 200, json::array());
        backend.reply("POST", "/api/invoices", 201, json::object());
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
        showDesk(desk);
        QTRY_COMPARE(texts(&desk, QStringLiteral("waitingHead")), QStringList{"2 visits waiting for billing with no invoice"});
        // The log is read by position: the sites come first, then the invoices, then the visits.
        // This reference and the pointer below lead into the log, so they are used before clear()
        // empties it.
        const auto &first = backend.requests().at(1);
        QCOMPARE(first.queryValue(QStringLiteral("site_id")), QStringLiteral("S 1"));
        // The parameter is sent even when no date is set. An empty value is expected here, which
        // is not the same as a missing one.
        QCOMPARE(first.queryValue(QStringLiteral("dateFrom")), QString(""));
        // A request without a status becomes a null pointer, so the test stops at the check below
        // instead of reading a value that is not there.
        const auto *visits = backend.requests().at(2).queryValue(QStringLiteral("status")) ? &backend.requests().at(2) : nullptr;
        QVERIFY(visits);
        QCOMPARE(visits->queryValue(QStringLiteral("status")), QStringLiteral("WAITING_BILLING"));
        const QStringList shown = [&] {
            QStringList all;
            for (QWidget *row : desk.findChildren<QWidget *>(QStringLiteral("waitingVisit")))
                for (QLabel *l : row->findChildren<QLabel *>())
                    if (row->isVisibleTo(&desk))
                    all << l->text();
            return all;
        }();
        QVERIFY(shown.contains("Ruth Atim · PT-8"));
        // The type is shown with its underscore turned into a space. Further down, the visit
        // without a patient shows a fallback name, and the one without a code shows its id.
        QVERIFY(shown.contains("VC-8 · IPD ADMISSION"));
        QVERIFY(shown.contains("Bed 4"));
        QVERIFY(shown.contains("Unknown Patient"));
        QVERIFY(shown.contains("9"));

        // Empties the request log, so the counts below cover only what the click sets off.
        backend.clear();
        QPushButton *create = nullptr;
        // There is no break, so the last visible button wins. It belongs to visit 9, as the body
        // sent below confirms.
        for (QPushButton *b : desk.findChildren<QPushButton *>(QStringLiteral("createInvoice")))
            if (b->isVisibleTo(&desk))
                create = b;
        create->click();
        QTRY_VERIFY(backend.requestsTo("POST", "/api/invoices").size() == 1);
        // The id stays the JSON number it arrived as; a string "9" would fail here.
        QCOMPARE(bodyOf(backend, "POST", "/api/invoices"), std::string(R"({"visitId":9})"));
        QTRY_COMPARE(lastToast(&desk), QStringLiteral("Invoice created"));
        // Creating an invoice makes the desk read the invoices again, without a press on refresh.
        QTRY_VERIFY(backend.requestsTo("GET", "/api/invoices").size() == 1);
        QCOMPARE(backend.requestsTo("GET", "/api/sites").size(), 0); // the site is kept
    }

    void theRecordedDayShowsItsInvoicesAndWaitingVisits()
    {
        // The desk's two reads as the seeded stand-in answers them.
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1", "name": "Main"}])"));
        backend.replyRecorded("GET", "/api/invoices", "billing-invoices");
        backend.replyRecorded("GET", "/api/visits", "billing-waiting-visits");
        backend.reply("GET", "/api/group-accounts/by-patient/*", 200, json::array());
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
        showDesk(desk);

        const Records invoices = recorded::list("billing-invoices");
        // The visits that already have an invoice. The expected rows are worked out from the
        // recording by the desk's own rule, so no counts or names are written into the test.
        QSet<QString> invoiced;
        for (const json::object &i : invoices)
            invoiced.insert(J(i)["visitId"].str());
        QStringList waitingPeople;
        for (const json::object &v : recorded::list("billing-waiting-visits"))
            if (J(v)["status"].str() == "WAITING_BILLING" && !invoiced.contains(J(v)["id"].str()))
                waitingPeople << J(v)["patient"]["firstName"].str() + QLatin1Char(' ') + J(v)["patient"]["lastName"].str() + QStringLiteral(" · ")
                                     + J(v)["patient"]["patientCode"].str();
        // Guards the checks below: with nobody waiting, the loop over the people would pass
        // without testing anything.
        QVERIFY(!waitingPeople.isEmpty());
        QTRY_COMPARE(texts(&desk, QStringLiteral("waitingHead")),
                     QStringList{QStringLiteral("%1 visits waiting for billing with no invoice").arg(waitingPeople.size())});
        QStringList shown;
        for (QWidget *row : desk.findChildren<QWidget *>(QStringLiteral("waitingVisit")))
            if (row->isVisibleTo(&desk))
                for (QLabel *l : row->findChildren<QLabel *>())
                    shown << l->text();
        for (const QString &who : waitingPeople)
            QVERIFY2(shown.contains(who), qPrintable(who));

        // Every status chip counts the recorded invoices of its status.
        QTRY_VERIFY(!cardNames(&desk).isEmpty());
        QCOMPARE(visible<QPushButton>(&desk, QStringLiteral("chip:ALL"))->text(), QStringLiteral("ALL (%1)").arg(invoices.size()));
        for (const char *status : {"DRAFT", "ISSUED", "PART_PAID", "PAID", "VOID"}) {
            const int n = recorded::count("billing-invoices", [status](const J &i) { return i["status"].str() == status; });
            QCOMPARE(visible<QPushButton>(&desk, QStringLiteral("chip:") + status)->text(),
                     QStringLiteral("%1 (%2)").arg(QString::fromLatin1(status).replace(QLatin1Char('_'), QLatin1Char(' '))).arg(n));
        }
        // A search by an invoice number finds that invoice's card.
        const QString number = J(invoices.back())["invoiceNumber"].str();
        desk.findChild<TextField *>(QStringLiteral("billingSearch"))->setText(number);
        QTRY_COMPARE(cardNames(&desk), QStringList{number});
    }

    void chipsFiltersAndSearch()
    {
        FakeBackend backend;
        json::array list;
        // One invoice for each case: a total that differs from the others, a missing type, two
        // PART_PAID, a VOID one with a balance, and below a DRAFT without a patient.
        list.push_back(invoice(1, "PAID", "OPD", 12500));
        list.push_back(invoice(2, "PART_PAID", nullptr, 1500));
        list.push_back(invoice(3, "PART_PAID", "IPD", 7000));
        list.push_back(invoice(4, "VOID", "EMERGENCY_CARE", 1500));
        json::object noPatient = invoice(5, "DRAFT", "OPD", 99);
        noPatient.erase("patient");
        noPatient["invoiceNumber"] = "HIS-77";
        list.push_back(noPatient);
        answerDesk(backend, list);
        // Replaces the empty visits list from answerDesk with a failure. The invoices must still
        // load.
        backend.reply("GET", "/api/visits", 500, json::object{{"message", "down"}});
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QString());
        showDesk(desk);
        QTRY_COMPARE(cardNames(&desk).size(), 5);
        QVERIFY(!visible(&desk, QStringLiteral("waitingPanel"))); // a failed waiting list is no error
        QTRY_VERIFY(!visible(&desk, QStringLiteral("loading")));
        // ALL comes first and the types follow in alphabetical order. INV-1002 has no type and
        // adds no entry of its own.
        QCOMPARE(desk.typeOptions(), (QStringList{"ALL", "EMERGENCY_CARE", "IPD", "OPD"}));
        QCOMPARE(visible<QPushButton>(&desk, QStringLiteral("chip:PART_PAID"))->text(), QStringLiteral("PART PAID (2)"));

        visible<QPushButton>(&desk, QStringLiteral("chip:PART_PAID"))->click();
        QCOMPARE(cardNames(&desk), (QStringList{"INV-1002", "INV-1003"}));
        QVERIFY(!visible(&desk, QStringLiteral("clearFilters"))); // a status chip alone is no filter

        // The type filter: a missing type counts as OPD; the chip counts stay.
        auto *type = visible<QComboBox>(&desk, QStringLiteral("typeFilter"));
        // The option is looked up by its data and, failing that, by its text, so the test does not
        // depend on which of the two holds the type.
        type->setCurrentIndex(type->findData(QStringLiteral("OPD")) >= 0 ? type->findData(QStringLiteral("OPD"))
                                                                          : type->findText(QStringLiteral("OPD")));
        QTRY_COMPARE(cardNames(&desk), QStringList{"INV-1002"});
        QCOMPARE(visible<QPushButton>(&desk, QStringLiteral("chip:PART_PAID"))->text(), QStringLiteral("PART PAID (2)"));
        // INV-1002 is the one PART_PAID invoice left, so the singular "result" is checked too.
        QCOMPARE(texts(&desk, QStringLiteral("resultCount")), QStringList{"— 1 result"});

        visible<QPushButton>(&desk, QStringLiteral("clearFilters"))->click();
        // ALL is pressed as well because the PART_PAID chip was chosen separately, so all five
        // return however clearing the filters treats the chip.
        visible<QPushButton>(&desk, QStringLiteral("chip:ALL"))->click();
        QTRY_COMPARE(cardNames(&desk).size(), 5);

        auto *search = desk.findChild<TextField *>(QStringLiteral("billingSearch"));
        // Spaces alone count as no search: all cards stay and there is nothing to clear.
        search->setText(QStringLiteral("   "));
        QCOMPARE(cardNames(&desk).size(), 5);
        QVERIFY(!visible(&desk, QStringLiteral("clearFilters")));
        // An amount is matched as plain digits. "1,500" below finds nothing although two invoices
        // total 1500, and the message quotes the search as it was typed.
        search->setText(QStringLiteral("12500"));
        QCOMPARE(cardNames(&desk), QStringList{"INV-1001"});
        search->setText(QStringLiteral("1,500"));
        QCOMPARE(cardNames(&desk), QStringList{});
        QCOMPARE(texts(&desk, QStringLiteral("emptyText")), QStringList{"No invoices match \"1,500\""});
        // The word finds HIS-77 although none of that invoice's fields contains it. The invoice
        // has no patient, so its avatar falls back to "#".
        search->setText(QStringLiteral("historical"));
        QCOMPARE(cardNames(&desk), QStringList{"HIS-77"});
        QCOMPARE(card(&desk, QStringLiteral("HIS-77")).initials(), QStringLiteral("#"));

        // The buttons and money each status shows.
        search->setText(QString());
        // With the search emptied all cards are back, which the lookups below need. The void
        // invoice has a balance of 1500 in its record, yet its card must not show one.
        const Card voided = card(&desk, QStringLiteral("INV-1004"));
        QVERIFY(voided);
        QVERIFY(!voided.lines().join('\n').contains(QStringLiteral("Bal:")));
        QVERIFY(!voided.button(QStringLiteral("Void")));
        QVERIFY(card(&desk, QStringLiteral("INV-1002")).lines().join('\n').contains(QStringLiteral("Bal: UGX 1,500")));
        // Void is offered for the DRAFT invoice but not for PART_PAID or VOID ones.
        QVERIFY(!card(&desk, QStringLiteral("INV-1002")).button(QStringLiteral("Void")));
        QVERIFY(card(&desk, QStringLiteral("HIS-77")).button(QStringLiteral("Void")));
        // The card's second line holds fields separated by four spaces; the second field is the
        // total.
        QCOMPARE(card(&desk, QStringLiteral("INV-1001")).lines().value(1).split(QStringLiteral("    ")).value(1),
                 QStringLiteral("UGX 12,500"));
    }

    void paging()
    {
        FakeBackend backend;
        // With 50 to a page, 120 invoices make pages of 50, 50 and 20. The last page therefore
        // starts at the 101st invoice, INV-1101.
        answerDesk(backend, invoices(120));
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QString());
        showDesk(desk);
        QTRY_COMPARE(cardNames(&desk).size(), 50);
        QCOMPARE(texts(&desk, QStringLiteral("pagerText")), QStringList{"Showing 1–50 of 120"});
        QVERIFY(!visible<QPushButton>(&desk, QStringLiteral("prevPage"))->isEnabled());
        visible<QPushButton>(&desk, QStringLiteral("lastPage"))->click();
        QCOMPARE(texts(&desk, QStringLiteral("pagerText")), QStringList{"Showing 101–120 of 120"});
        QCOMPARE(cardNames(&desk).size(), 20);
        QCOMPARE(cardNames(&desk).first(), QStringLiteral("INV-1101"));
        QVERIFY(!visible<QPushButton>(&desk, QStringLiteral("nextPage"))->isEnabled());
        QVERIFY(!visible<QPushButton>(&desk, QStringLiteral("lastPage"))->isEnabled());

        // A reload with fewer invoices shows the last page there is.
        backend.reply("GET", "/api/invoices", 200, invoices(60));
        visible<QPushButton>(&desk, QStringLiteral("refresh"))->click();
        QTRY_COMPARE(texts(&desk, QStringLiteral("pagerText")), QStringList{"Showing 51–60 of 60"});

        // Exactly one full page. The pager goes away, and the desk must leave page 2 or it would
        // show no cards.
        backend.reply("GET", "/api/invoices", 200, invoices(50));
        visible<QPushButton>(&desk, QStringLiteral("refresh"))->click();
        QTRY_VERIFY(!visible(&desk, QStringLiteral("pager")));
        QCOMPARE(cardNames(&desk).size(), 50);
    }

    void voidNeedsAReason()
    {
        FakeBackend backend;
        answerDesk(backend, invoices(1));
        backend.reply("POST", "/api/invoices/I1/void", 200, json::object());
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QString());
        showDesk(desk);
        QTRY_COMPARE(cardNames(&desk).size(), 1);
        // The blank reason comes first because it leaves the invoice as it was, so the same card
        // can be used for the real one. The second has spaces around it that must not be sent.
        for (const QString &reason : {QStringLiteral("   "), QStringLiteral("  Duplicate bill ")}) {
            backend.clear();
            QTRY_VERIFY(card(&desk, QStringLiteral("INV-1001")).button(QStringLiteral("Void"))->enabled);
            card(&desk, QStringLiteral("INV-1001")).press(QStringLiteral("Void"));
            QDialog *dialog = nullptr;
            // The assignment is part of the polled condition, so the dialog is looked for again
            // until it opens and is then kept.
            QTRY_VERIFY((dialog = openDialog()));
            dialog->findChild<TextField *>(QStringLiteral("voidReason"))->setText(reason);
            dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
            if (reason.trimmed().isEmpty()) {
                QTRY_COMPARE(lastToast(&desk), QStringLiteral("Give a reason to void an invoice."));
                // That nothing is sent cannot be polled for, so a wrong request gets a moment to
                // show up before the count.
                QTest::qWait(50);
                QCOMPARE(backend.requestsTo("POST", "/api/invoices/I1/void").size(), 0);
            } else {
                QTRY_COMPARE(backend.requestsTo("POST", "/api/invoices/I1/void").size(), 1);
                QCOMPARE(bodyOf(backend, "POST", "/api/invoices/I1/void"), std::string(R"({"reason":"Duplicate bill"})"));
                QTRY_COMPARE(lastToast(&desk), QStringLiteral("Invoice voided"));
            }
        }
    }

    void olderLoadArrivingLastChangesNothing()
    {
        FakeBackend backend;
        answerDesk(backend, invoices(3));
        // The first load gets its three invoices only after 400 ms, which leaves time for a second
        // load to overtake it.
        backend.reply("GET", "/api/invoices", 200, invoices(3)).delay(400);
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QString());
        showDesk(desk);
        // The slow request must be out before the reply is scripted anew, or the first load would
        // get the seven invoices as well.
        QTRY_VERIFY(backend.requestsTo("GET", "/api/invoices").size() == 1);
        backend.reply("GET", "/api/invoices", 200, invoices(7));
        spawn(&desk, desk.load());
        QTRY_COMPARE(cardNames(&desk).size(), 7);
        // Longer than the 400 ms delay, so the older answer has come in by now. The three invoices
        // it brings must not replace the seven.
        QTest::qWait(600);
        QCOMPARE(cardNames(&desk).size(), 7);
    }

    // The probe asks several patients at once; whichever order the answers come back in, the
    // same patients get "Pay": those with an account that is not an antenatal package.
    void probeSetIsTheSameWhateverOrderRepliesArrive()
    {
        // Delays in milliseconds for P1, P2 and P3. Across the three rounds each of them answers
        // once first, once second and once last: {90, 0, 45} brings P2, then P3, then P1.
        const QList<QList<int>> delays = {{90, 0, 45}, {0, 45, 90}, {45, 90, 0}};
        for (const QList<int> &delay : delays) {
            FakeBackend backend;
            answerDesk(backend, invoices(4));
            backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, parse(R"([{"id": "A1", "name": "Family"}])"))
                .delay(delay[0]);
            backend.reply("GET", "/api/group-accounts/by-patient/P2", 200,
                          parse(R"([{"id": "A2", "name": "ANC", "ancPackageName": "Standard"}])"))
                .delay(delay[1]);
            // The accounts come wrapped in a "data" object here, where P1 and P2 get a bare array.
            // Both forms must be understood.
            backend.reply("GET", "/api/group-accounts/by-patient/P3", 200, parse(R"({"data": [{"id": "A3", "name": "Staff"}]})"))
                .delay(delay[2]);
            // A question that fails counts as no account: INV-1004 gets no "Pay", and the other
            // patients are not affected.
            backend.reply("GET", "/api/group-accounts/by-patient/P4", 500, parse(R"({"message": "down"})"));
            auto api = backend.makeApi();
            BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
            showDesk(desk);
            QTRY_COMPARE(backend.requestsTo("GET", "/api/group-accounts/by-patient/P4").size(), 1);
            QTRY_VERIFY(!visible(&desk, QStringLiteral("loading")));
            QStringList paying;
            for (const char *number : {"INV-1001", "INV-1002", "INV-1003", "INV-1004"})
                if (card(&desk, QString::fromLatin1(number)).button(QStringLiteral("Pay")))
                    paying << QString::fromLatin1(number);
            QCOMPARE(paying, (QStringList{QStringLiteral("INV-1001"), QStringLiteral("INV-1003")}));
        }
    }

    // A list whose rows say whether their patient has a group account needs no question per
    // patient: only the patients whose rows do not say are asked about.
    void listRowsSayWhoHasAGroupAccount()
    {
        FakeBackend backend;
        json::array list = invoices(5);
        // INV-1001 says yes, INV-1002 says no and INV-1003 says nothing. INV-1004 and INV-1005 say
        // yes too, but one is paid and the other has nothing due, so neither may offer "Pay".
        list[0].as_object()["patientHasGroupAccount"] = true;
        list[1].as_object()["patientHasGroupAccount"] = false;
        list[3].as_object()["patientHasGroupAccount"] = true;
        list[3].as_object()["status"] = "PAID";
        list[4].as_object()["patientHasGroupAccount"] = true;
        list[4].as_object()["balance"] = 0;
        // Any patient asked about would turn out to have an account. INV-1002 without "Pay" thus
        // shows that its row was believed.
        answerDesk(backend, list, parse(R"([{"id": "A1", "name": "Family"}])"));
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
        showDesk(desk);
        QTRY_VERIFY(!visible(&desk, QStringLiteral("loading")));
        QStringList paying;
        for (const QString &number : cardNames(&desk))
            if (card(&desk, number).button(QStringLiteral("Pay")))
                paying << number;
        QCOMPARE(paying, (QStringList{QStringLiteral("INV-1001"), QStringLiteral("INV-1003")}));
        QStringList asked;
        for (const auto &r : backend.requests())
            if (r.path.startsWith(QStringLiteral("/api/group-accounts/")))
                asked << r.path;
        QCOMPARE(asked, QStringList{QStringLiteral("/api/group-accounts/by-patient/P3")});
    }

    // The desk closed while the probe's questions are out: the late answers touch nothing.
    void closedWhileTheProbeAsks()
    {
        FakeBackend backend;
        answerDesk(backend, invoices(20));
        // Answers slow enough that the first round is still out when the desk closes, however
        // loaded the machine; they arrive after it.
        backend.reply("GET", "/api/group-accounts/by-patient/*", 200, parse(R"([{"id": "A1", "name": "Family"}])")).delay(1500);
        auto api = backend.makeApi();
        // Held by pointer so that the test can destroy the desk midway while the api and the
        // backend live on.
        auto desk = std::make_unique<BillingScreen>(api.get(), QStringLiteral("CASHIER"));
        desk->show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/group-accounts/by-patient/P1").size(), 1);
        desk.reset();
        // Longer than the 1500 ms delay, so the late answers arrive while the test still runs and
        // would reach a desk that is gone.
        QTest::qWait(2000);
        // The first round was out; nobody was left to ask about the rest.
        for (int i = 9; i <= 20; ++i)
            QCOMPARE(backend.requestsTo("GET", QStringLiteral("/api/group-accounts/by-patient/P%1").arg(i)).size(), 0);
    }

    void payFromGroupAccounts()
    {
        FakeBackend backend;
        json::array list;
        list.push_back(invoice(1, "ISSUED", "OPD", 10000));
        json::object odd = invoice(2, "PART_PAID", "OPD", 100);
        // The balance arrives as a string with a fraction; the dialog must read it as 100.6.
        odd["balance"] = "100.6";
        list.push_back(odd);
        list.push_back(invoice(3, "PAID", "OPD", 10000));
        // What an account can give is its balance plus its credit limit: 3000 + 1000 = 4000 for A1
        // and 50000 for A2. A3 is an antenatal package and must not be offered.
        answerDesk(backend, list, parse(R"([
            {"id": "A1", "name": "Okello Family", "type": "FAMILY", "balance": 3000, "creditLimit": 1000},
            {"id": "A2", "name": "Staff", "type": "CORPORATE", "balance": 50000, "creditLimit": 0},
            {"id": "A3", "name": "ANC", "type": "ANC", "balance": 50000, "ancPackageName": "Standard"}])"));
        backend.reply("POST", "/api/group-accounts/charge-split", 201, json::object());
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
        showDesk(desk);
        const auto payOn = [&](const char *number) { return card(&desk, QString::fromLatin1(number)).button(QStringLiteral("Pay")); };
        QTRY_VERIFY(payOn("INV-1001"));
        QVERIFY(!payOn("INV-1003")); // paid

        // QTRY_VERIFY returns without a value when it fails, which a lambda that returns a dialog
        // cannot do. Each check therefore sits in a small void lambda of its own.
        auto openSplit = [&](const char *number) {
            [&] { QTRY_VERIFY(payOn(number) && payOn(number)->enabled); }();
            card(&desk, QString::fromLatin1(number)).press(QStringLiteral("Pay"));
            QDialog *d = nullptr;
            [&] { QTRY_VERIFY((d = openDialog())); }();
            return d;
        };
        QDialog *d = openSplit("INV-1001");
        QVERIFY(!d->findChild<TextField *>(QStringLiteral("allocation:A3")));
        d->findChild<TextField *>(QStringLiteral("allocation:A1"))->setText(QStringLiteral("4000"));
        QVERIFY(!visible(d, QStringLiteral("problem:A1"))); // exactly what is available
        // 500 more than the 4000 that A1 can give, which is the amount the message names.
        d->findChild<TextField *>(QStringLiteral("allocation:A1"))->setText(QStringLiteral("4500"));
        QCOMPARE(visible<QLabel>(d, QStringLiteral("problem:A1"))->text(), QStringLiteral("Exceeds available balance by UGX 500"));
        d->findChild<TextField *>(QStringLiteral("allocation:A1"))->setText(QStringLiteral("4000"));
        // Fills in what the other accounts leave open: 10000 - 4000 = 6000.
        d->findChild<QPushButton *>(QStringLiteral("fill:A2"))->click();
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("allocation:A2"))->text(), QStringLiteral("6000"));
        QCOMPARE(visible<QLabel>(d, QStringLiteral("allocated"))->text(), QStringLiteral("Total allocated: UGX 10,000"));
        QVERIFY(!visible<QLabel>(d, QStringLiteral("allocated"))->property("over").toBool()); // on the light indigo panel
        QVERIFY(!visible(d, QStringLiteral("remaining")));
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(bodyOf(backend, "POST", "/api/group-accounts/charge-split"),
                     std::string(R"({"invoiceId":"I1","patientId":"P1","allocations":[{"accountId":"A1","amount":4000},{"accountId":"A2","amount":6000}]})"));
        QTRY_COMPARE(lastToast(&desk), QStringLiteral("Payment posted"));
        // The backend still answers with the same unpaid invoice, so "Pay" returns once the desk
        // has settled after the payment.
        QTRY_VERIFY(payOn("INV-1001") && payOn("INV-1001")->enabled);

        // 100.6 due: "Fill remaining" writes 101, which counts as over; -500 shows but is not sent.
        backend.clear();
        d = openSplit("INV-1002");
        d->findChild<QPushButton *>(QStringLiteral("fill:A1"))->click();
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("allocation:A1"))->text(), QStringLiteral("101"));
        // 101 is 0.4 over the due of 100.6, and the message rounds that to UGX 0.
        QCOMPARE(visible<QLabel>(d, QStringLiteral("over"))->text(), QStringLiteral("Total exceeds balance due by UGX 0"));
        QVERIFY(visible<QLabel>(d, QStringLiteral("allocated"))->property("over").toBool()); // on the light red panel
        d->findChild<TextField *>(QStringLiteral("allocation:A2"))->setText(QStringLiteral("-500"));
        QCOMPARE(visible<QLabel>(d, QStringLiteral("problem:A2"))->text(), QStringLiteral("Amount cannot be negative"));
        // The total shown includes the negative amount: 101 - 500 = -399. The charge is still
        // refused for being over the due, as the toast below says.
        QCOMPARE(visible<QLabel>(d, QStringLiteral("allocated"))->text(), QStringLiteral("Total allocated: UGX -399"));
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(lastToast(&desk), QStringLiteral("Total exceeds balance due"));
        QCOMPARE(bodyOf(backend, "POST", "/api/group-accounts/charge-split"), std::string("<not sent>"));

        // Within 0.01 of the due is accepted; "1,000" is no amount.
        QTRY_VERIFY(payOn("INV-1002") && payOn("INV-1002")->enabled);
        d = openSplit("INV-1002");
        // 0.01 above the 100.6 due, which is the most the dialog lets pass.
        d->findChild<TextField *>(QStringLiteral("allocation:A1"))->setText(QStringLiteral("100.61"));
        d->findChild<TextField *>(QStringLiteral("allocation:A2"))->setText(QStringLiteral("1,000"));
        QVERIFY(!visible(d, QStringLiteral("over")));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("fill:A2"))->isEnabled()); // the others cover the due
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        // The amount is a JSON number (the serializer writes it as 1.0061E2).
        QTRY_VERIFY(bodyOf(backend, "POST", "/api/group-accounts/charge-split") != "<not sent>");
        // Both sides are parsed so that the values are compared and not how the number is written.
        // A2 is missing from the allocations because its text is no amount.
        QCOMPARE(json::parse(bodyOf(backend, "POST", "/api/group-accounts/charge-split")),
                 json::parse(R"({"invoiceId":"I2","patientId":"P2","allocations":[{"accountId":"A1","amount":100.61}]})"));
    }

    // Nothing to charge: the action is disabled and Enter in an amount leaves the dialog open,
    // saying and sending nothing. "Fill remaining" takes the remainder's line away without moving
    // the buttons from under the pointer.
    void chargeAccountsNeedsAnAmount()
    {
        FakeBackend backend;
        json::array list;
        list.push_back(invoice(1, "ISSUED", "OPD", 10000));
        answerDesk(backend, list, parse(R"([
            {"id": "A1", "name": "Okello Family", "type": "FAMILY", "balance": 3000, "creditLimit": 1000},
            {"id": "A2", "name": "Staff", "type": "CORPORATE", "balance": 50000, "creditLimit": 0}])"));
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
        showDesk(desk);
        QTRY_VERIFY(card(&desk, QStringLiteral("INV-1001")).button(QStringLiteral("Pay"))
                    && card(&desk, QStringLiteral("INV-1001")).button(QStringLiteral("Pay"))->enabled);
        card(&desk, QStringLiteral("INV-1001")).press(QStringLiteral("Pay"));
        QDialog *d = nullptr;
        QTRY_VERIFY((d = openDialog()));
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        // A zero typed into the field is still nothing to charge, so the action stays disabled.
        typeAsUser(d->findChild<TextField *>(QStringLiteral("allocation:A1")), QStringLiteral("0"));
        QVERIFY(!action->isEnabled());
        pressKeyAsUser(Qt::Key_Return);
        // Gives a wrong toast, a wrong request or a closing dialog time to happen before the
        // checks that none did.
        QTest::qWait(200);
        QVERIFY(d->isVisible());
        QVERIFY(lastToast(&desk).isEmpty());
        // All that A1 can give, which leaves 6000 of the 10000 due, so the line for the remainder
        // shows.
        replaceAsUser(d->findChild<TextField *>(QStringLiteral("allocation:A1")), QStringLiteral("4000"));
        QVERIFY(action->isEnabled());
        QVERIFY(visible(d, QStringLiteral("remaining")));
        // A layout change still pending would move the button later, so the layouts are settled
        // before each of the two positions is read.
        user_input_detail::settleLayouts();
        const QPoint before = action->mapToGlobal(QPoint(0, 0));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("fill:A2")));
        QVERIFY(!visible(d, QStringLiteral("remaining")));
        user_input_detail::settleLayouts();
        // Compared in screen coordinates, so a dialog that moved or resized would be noticed as
        // well as a button shifted inside it.
        QCOMPARE(action->mapToGlobal(QPoint(0, 0)), before);
        QVERIFY(action->isEnabled());
        QCOMPARE(bodyOf(backend, "POST", "/api/group-accounts/charge-split"), std::string("<not sent>"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(BillingDesk)
#include "tst_billing_desk.moc"
