// The finance screens against a scripted backend, for what the demo data cannot show: which shift
// is the user's, replies arriving out of order, a payout pressed again while it runs, buttons by
// role, the reject confirmation, exports before and after a load, and a settlements reply for a
// site no longer chosen.
#include "core/api/desktop_api.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/finance/finance_screen.h"
#include "screens/finance/settlements_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Decodes a JSON literal for a scripted reply. The text is read up to its terminating zero, so it
// must hold no zero byte.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// A token whose payload names the user "me".
QString tokenFor(const char *userId)
{
    // The payload is base64url without padding, as in a JWT. The user id is pasted in unescaped,
    // so it must hold no quote or backslash. The "h" and "s" around it merely fill the places of
    // header and signature.
    const QByteArray payload = QByteArray(R"({"userId":")") + userId + R"("})";
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + QStringLiteral(".s");
}

// One id is a text and the other a number on purpose: tests choose the second site as the text
// "2", and a reply may name it by the number 2.
const char *kSites = R"({"data":[{"id":"site-1","name":"Main Hospital"},{"id":2,"name":"Town Clinic"}]})";

// Finds the records table inside a visible frame of the given name. Several frames may bear the
// name, so hidden ones are passed over. Null means there is none yet, which lets callers retry
// inside QTRY_VERIFY.
RecordsTable *tableIn(QWidget *screen, const QString &frameName)
{
    for (QWidget *frame : screen->findChildren<QWidget *>(frameName))
        if (frame->isVisible())
            if (auto *table = frame->findChild<RecordsTable *>())
                return table;
    return nullptr;
}

// The text of a shown button; the refunds head is drawn anew with each load, so it may not show yet.
QString shownText(QWidget *screen, const QString &name)
{
    // A button that is not shown gives an empty text instead of a null dereference, so
    // QTRY_COMPARE can keep polling until it appears.
    QPushButton *b = shown<QPushButton>(screen, name);
    return b ? b->text() : QString();
}

// Gives the place of the control drawn in a cell, in the coordinates the tests click on the
// table's viewport. These buttons are not widgets that findChild could reach. An empty rectangle
// stands for "no button here", and a null table gives the same.
QRect cellButton(RecordsTable *table, int row, int column)
{
    return table ? table->controlRect(table->model()->index(row, column)) : QRect();
}

// The dialogs used here keep their confirming button under this one name, whatever its label. The
// dialog must not be null, so callers check it with QVERIFY first.
QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Each test builds its own backend, then the api, then the screen, and
// replies are scripted before the screen is shown. The order of declaration matters: locals are
// destroyed in reverse, so the screen goes before the api it was given as a bare pointer. Results
// are polled with QTRY macros because replies arrive through the event loop.
class FinanceScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the list answered for today and the id of the shift that must count as open.
    // An empty id means that no shift may be taken.
    void openShiftIsMineOfTodayOnly_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("shown");
        // The status alone would fit, so this row fails if the owner is not compared with the user
        // in the token.
        QTest::newRow("another user's open shift") << R"([{"id":"s1","openedByUserId":"other","status":"OPEN"}])" << "";
        QTest::newRow("mine, closed") << R"([{"id":"s1","openedByUserId":"me","status":"CLOSED"}])" << "";
        // The ids run against the order of the list, s2 before s1, so picking the lowest id
        // instead of the first entry would fail.
        QTest::newRow("two of mine: the first") << R"([{"id":"s2","openedByUserId":"me","status":"OPEN"},
                                                      {"id":"s1","openedByUserId":"me","status":"OPEN"}])" << "s2";
        // Mine of yesterday is in the full list only: no active shift today.
        QTest::newRow("mine of yesterday") << "[]" << "";
    }
    void openShiftIsMineOfTodayOnly()
    {
        QFETCH(QString, today);
        // This local hides the shown() lookup helper for the rest of the test, so widgets cannot
        // be looked up by that name here.
        QFETCH(QString, shown);
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200,
                      parse(R"({"data":[{"id":"old","openedByUserId":"me","status":"OPEN","openingFloatAmount":"1000"}]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts/*"), 200,
                      parse(R"({"data":[{"type":"EXPENDITURE","amount":-500,"givenTo":"Ann"}]})"));
        auto api = backend.makeApi();
        // The token is set before the screen exists, so the first load can already tell whose
        // shifts are the user's.
        api->setAccessToken(tokenFor("me"));
        // The dated list answers today's shifts: scripted by the query the screen sends.
        const QByteArray todayList = "{\"data\":" + today.toUtf8() + "}";
        // Replies are handed out in the order of the requests: today's list first, then the full
        // list holding the old shift. The test therefore relies on the screen sending its dated
        // request first, which is checked below.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, parse(todayList.constData()))
            .then(200, parse(R"({"data":[{"id":"old","openedByUserId":"me","status":"OPEN","openingFloatAmount":"1000"}]})"));
        FinanceScreen screen(api.get(), QStringLiteral("CASHIER"));
        screen.show();
        QTRY_VERIFY(!screen.shiftLoading());
        const auto dated = backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"));
        // At least two requests must have gone out, the dated one and the one for the full list.
        QVERIFY(dated.size() >= 2);
        QCOMPARE(dated.first().queryValue(QStringLiteral("date")), std::optional<QString>(todayUtc3()));
        // No open shift is turned into an empty text, so one comparison serves both the rows with
        // an id and those without.
        QCOMPARE(screen.openShift() ? J(*screen.openShift())["id"].str() : QString(), shown);
        // The full list holds one shift, "old", in every row. It must appear among the recent
        // shifts even when there is no open shift, and today's entries must not be added to it.
        QCOMPARE(screen.recentShifts().size(), size_t(1));
        if (shown.isEmpty()) {
            QTRY_VERIFY(showsText(&screen, QStringLiteral("No active shift. Open one to start recording transactions.")));
            QVERIFY(screen.shiftTransactions().empty());
        } else {
            // With two open shifts of the user's, transactions are fetched for the chosen one, and
            // just once.
            QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts/s2/transactions")).size(), 1);
        }
    }

    // Fills the dialog in, switches the type halfway and compares the whole body sent. The seven
    // texts are type, method, amount, category, description, reference and givenTo; those left
    // blank go as empty texts and are not dropped.
    void recordTransactionSendsItsSevenTexts()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        // The blank in the id "s 1" is there to show the encoding: the request path must carry it
        // as "s%201".
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200,
                      parse(R"({"data":[{"id":"s 1","openedByUserId":"me","status":"OPEN","openingFloatAmount":50000}]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts/*"), 200, parse(R"({"data":[]})"));
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/finance/other-income"), 201, parse("{}"));
        auto api = backend.makeApi();
        api->setAccessToken(tokenFor("me"));
        FinanceScreen screen(api.get(), QStringLiteral("CASHIER"));
        screen.resize(1200, 800);
        screen.show();
        QTRY_VERIFY(screen.openShift().has_value());
        // The shift's id travels as one encoded segment.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts/s%201/transactions")).size(), 1);
        QPushButton *record = nullptr;
        // QTRY_VERIFY evaluates its expression again on each try, so the assignment keeps the
        // pointer fresh until the button shows. The inner parentheses mark the assignment as
        // intended.
        QTRY_VERIFY((record = shown<QPushButton>(&screen, QStringLiteral("recordTransaction"))));
        clickAsUser(record);
        QDialog *d = waitForDialog(QStringLiteral("Record Transaction"));
        QVERIFY(d);
        // An untouched form cannot be sent. The button becomes usable below once the recipient and
        // the amount both hold text.
        QVERIFY(!action(d)->isEnabled());
        typeAsUser(d->findChild<TextField *>(QStringLiteral("txGivenTo"))->lineEdit(), QStringLiteral("Okello"));
        // The amount is a single blank, which the expected body repeats as " ": the text travels
        // as typed, neither trimmed nor turned into a number.
        typeAsUser(d->findChild<TextField *>(QStringLiteral("txAmount"))->lineEdit(), QStringLiteral(" "));
        QTRY_VERIFY(action(d)->isEnabled());
        // Other income hides "Given To"; what was typed there still goes.
        auto *type = d->findChild<QComboBox *>(QStringLiteral("txType"));
        // The entry is found by its stored value, not its label, so a change of wording does not
        // break the test.
        type->setCurrentIndex(type->findData(QStringLiteral("OTHER_INCOME")));
        // Either way of hiding the field is accepted, removed from the dialog or kept but
        // invisible. It is looked up anew on each try because an earlier pointer could be stale.
        QTRY_VERIFY(!d->findChild<TextField *>(QStringLiteral("txGivenTo")) || !d->findChild<TextField *>(QStringLiteral("txGivenTo"))->isVisible());
        QTRY_VERIFY(action(d)->isEnabled());
        clickAsUser(action(d));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/finance/other-income")).size(), 1);
        // The body is compared as one text, so the order of the keys counts as well as their
        // values.
        QCOMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/finance/other-income")).first().jsonText(),
                 QStringLiteral(R"({"type":"OTHER_INCOME","method":"CASH","amount":" ","category":"","description":"","reference":"","givenTo":"Okello"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Transaction saved"));
    }

    // Plays back recorded replies and works out the expected figures from the same recordings, so
    // no amounts are written into the test. It goes from the unfiltered cashbook to one staff
    // member, then to a search without matches, the export and the refund requests.
    void theRecordedDayAddsUpAndFilters()
    {
        FakeBackend backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/sites"), QStringLiteral("sites"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), QStringLiteral("finance-shifts"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/finance/daily-cashbook"), QStringLiteral("finance-cashbook"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/finance/refunds"), QStringLiteral("finance-refunds"));
        auto api = backend.makeApi();
        FinanceScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.resize(1400, 900);
        screen.show();
        screen.selectTab(FinanceScreen::CashbookTab);
        QTRY_VERIFY(screen.cashbookReply().has_value());
        const json::value recorded = FakeBackend::recorded(QStringLiteral("finance-cashbook"));
        const J reply(recorded.as_object());
        // Unfiltered: the backend's totals; Net Cash worked out here, exactly.
        const Finance::CashbookFigures all = screen.cashbookFigures();
        QCOMPARE(all.payments, reply["totalPayments"].money());
        // Net is payments plus other income, less refunds and expenditures. With 100, 20, 30 and
        // 40 it would be 50. The sum is done in Money, so it can be compared for equality.
        QCOMPARE(all.net(), reply["totalPayments"].money() + reply["totalOtherIncome"].money() - reply["totalRefunds"].money()
                                - reply["totalExpenditures"].money());
        QVERIFY(!screen.cashbookFiltered());
        // One staff member chosen: the tiles are the sums of that member's movements, marked.
        auto *staff = screen.findChild<QComboBox *>(QStringLiteral("cbStaff"));
        // The list must hold more than "All Staff" before entry 1 can be read, so this waits for
        // the names to be filled in.
        QTRY_VERIFY(staff->count() > 1);
        QCOMPARE(staff->itemText(0), QStringLiteral("All Staff"));
        const QString who = staff->itemData(1).toString();
        staff->setCurrentIndex(1);
        // There is no wait here: changing the choice must filter at once, within the signal.
        QVERIFY(screen.cashbookFiltered());
        // The expected sum is built by hand from the recorded movements, counting only payments
        // made by the chosen member.
        Money mine;
        for (const json::object &t : reply["transactions"].objects())
            if (Finance::byOf(t) == who && J(t)["type"].str() == QLatin1String("PAYMENT"))
                mine += J(t)["amount"].money();
        QCOMPARE(screen.cashbookFigures().payments, mine);
        // The kept table shows that member's movements, read in place.
        RecordsTable *movements = tableIn(&screen, QStringLiteral("cbTable"));
        QVERIFY(movements);
        // The table and the screen's own list must agree in length before the owner of each row is
        // checked.
        QCOMPARE(size_t(movements->model()->rowCount()), screen.cashbookShown().size());
        for (int row = 0; row < movements->model()->rowCount(); ++row)
            QCOMPARE(Finance::byOf(movements->recordsModel()->record(row)), who);
        QTRY_VERIFY(shown(&screen, QStringLiteral("kpi-Payments")));
        QVERIFY(showsText(&screen, QStringLiteral("Payments (filtered)")));
        // A search matching nothing: zero tiles, Net Cash not below zero, the table's own text.
        typeAsUser(screen.findChild<TextField *>(QStringLiteral("cbSearch"))->lineEdit(), QStringLiteral("no such thing"));
        QTRY_VERIFY(screen.cashbookShown().empty());
        QVERIFY(screen.cashbookFigures().net().isZero());
        QTRY_VERIFY(showsText(&screen, QStringLiteral("No transactions match the current filters")));
        // The export holds every movement whatever the filters.
        const Rows rows = screen.exportRows();
        QCOMPARE(rows.value(0), QStringList{QStringLiteral("Daily Cashbook")});
        // Five fixed rows surround the movements, so ten movements would give 15 rows. The staff
        // choice and the search are still set here, so a filtered export would come out shorter.
        QCOMPARE(rows.size(), 1 + 2 + 1 + 1 + qsizetype(reply["transactions"].size()));

        screen.selectTab(FinanceScreen::RefundsTab);
        QTRY_VERIFY(!screen.requests().empty());
        QTRY_COMPARE(shownText(&screen, QStringLiteral("viewRequests")),
                     QStringLiteral("Refund Requests  (%1)").arg(Finance::openRequestCount(screen.requests())));
        QTRY_VERIFY(shown<QPushButton>(&screen, QStringLiteral("chip-PAID")));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("chip-PAID")));
        const Records paid = screen.shownRequests();
        // Without this check an empty list would pass the all_of below. Together with the later
        // size comparison it requires the recording to hold at least one paid request and one that
        // is not.
        QVERIFY(!paid.empty());
        QVERIFY(std::all_of(paid.begin(), paid.end(), [](const json::object &r) { return J(r)["status"].str() == QLatin1String("PAID"); }));
        QVERIFY(paid.size() < screen.requests().size());
        // The table keeps its place and shows the chosen rows; a search narrows them as typed.
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = tableIn(&screen, QStringLiteral("requestsTable"))) && size_t(table->model()->rowCount()) == paid.size());
        const QString reason = J(paid.front())["reason"].str();
        // The first twelve characters of a real reason are typed in capitals, so the search must
        // ignore case to find them.
        typeAsUser(screen.findChild<TextField *>(QStringLiteral("reqSearch"))->lineEdit(), reason.left(12).toUpper());
        QTRY_VERIFY(!screen.shownRequests().empty() && screen.shownRequests().size() <= paid.size());
        // The same pointer must come back: typing updates the rows of the existing table and does
        // not build a new one.
        QCOMPARE(tableIn(&screen, QStringLiteral("requestsTable")), table);
        QCOMPARE(size_t(table->model()->rowCount()), screen.shownRequests().size());
        QCOMPARE(J(table->recordsModel()->record(0))["reason"].str(), J(screen.shownRequests().front())["reason"].str());
    }

    void anOlderCashbookReplyArrivingLastChangesNothing()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, parse(R"({"data":[]})"));
        // The first request is answered with 111 after 600 ms and the second with 222 at once, so
        // the replies arrive in the reverse order of their requests.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/daily-cashbook"), 200,
                      parse(R"({"totalPayments":111,"transactions":[]})"))
            .delay(600)
            .then(200, parse(R"({"totalPayments":222,"transactions":[{"type":"PAYMENT","amount":222}]})"));
        auto api = backend.makeApi();
        FinanceScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.resize(1300, 800);
        screen.show();
        // Before any load the export holds nothing but the file's mark.
        screen.selectTab(FinanceScreen::CashbookTab);
        QVERIFY(screen.exportRows().isEmpty());
        // The first request must be out before the preset is pressed, otherwise the preset's
        // request would receive the delayed 111.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/daily-cashbook")).size(), 1);
        const auto first = backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/daily-cashbook")).first();
        QCOMPARE(first.queryValue(QStringLiteral("from")), std::optional<QString>(todayUtc3() + QStringLiteral("T00:00:00")));
        QCOMPARE(first.queryValue(QStringLiteral("to")), std::optional<QString>(todayUtc3() + QStringLiteral("T23:59:59")));
        // The raw query is checked as well as the decoded values, since the colons of the time
        // must travel percent-encoded.
        QVERIFY(first.rawQuery.contains(QLatin1String("T00%3A00%3A00")));
        // A preset pressed while the first load runs: its reply comes first and stays.
        QPushButton *day = nullptr;
        QTRY_VERIFY((day = shown<QPushButton>(&screen, QStringLiteral("preset-day"))));
        clickAsUser(day);
        QTRY_VERIFY(screen.cashbookReply().has_value());
        QCOMPARE(J(*screen.cashbookReply())["totalPayments"].money(), Money::shillings(222));
        // Waiting 900 ms outlasts the 600 ms delay, so the older reply has had time to arrive and
        // be dropped before the figures are compared again.
        QTest::qWait(900);
        QCOMPARE(J(*screen.cashbookReply())["totalPayments"].money(), Money::shillings(222));
        QCOMPARE(screen.cashbookFigures().payments, Money::shillings(222));
        // Export: the title row, the totals (none here: one empty record), an empty row, the movements.
        const Rows rows = screen.exportRows();
        QCOMPARE(rows.value(0), QStringList{QStringLiteral("Daily Cashbook")});
        QVERIFY(rows.contains(QStringList()));
        // The single movement has a type and an amount, so the last row joins to "PAYMENT,222".
        QCOMPARE(rows.last().join(QLatin1Char(',')), QStringLiteral("PAYMENT,222"));
    }

    void refundButtonsFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("disburse");
        QTest::newRow("cashier") << "CASHIER" << false << true;
        QTest::newRow("accountant") << "ACCOUNTANT" << true << true;
        // This name begins with a known role but gets neither right, so a role must match as a
        // whole and not by its beginning.
        QTest::newRow("cashier extra") << "CASHIER_EXTRA" << false << false;
    }
    void refundButtonsFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, approve);
        QFETCH(bool, disburse);
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, parse(R"({"data":[]})"));
        // There is one request for each state. The two not yet paid make the "(2)" on the button.
        // The first has only a long invoice id, shown as its first eight characters in capitals,
        // and the payer's name has blanks around it that must be trimmed.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/refunds"), 200, parse(R"({"data":[
            {"id":"r1","status":"REQUESTED","amount":5000,"invoiceId":"abcdefghij","createdAt":"2026-03-02T09:00:00Z"},
            {"id":"r2","status":"APPROVED","amount":6000,"invoiceRef":"WALK-IN","createdAt":"2026-03-02T09:00:00Z"},
            {"id":"r3","status":"PAID","amount":7000,"paidByName":" Demo Cashier ","createdAt":"2026-03-01T09:00:00Z"}]})"));
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/finance/refunds/*"), 200, parse("{}"));
        auto api = backend.makeApi();
        FinanceScreen screen(api.get(), role);
        screen.resize(1400, 800);
        screen.show();
        screen.selectTab(FinanceScreen::RefundsTab);
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = tableIn(&screen, QStringLiteral("requestsTable"))));
        QTRY_COMPARE(shownText(&screen, QStringLiteral("viewRequests")), QStringLiteral("Refund Requests  (2)"));
        // The paid row has a button in column 4 for every role. Waiting for it proves that the
        // table is laid out, so an empty rectangle below means "not offered" and not "not drawn
        // yet".
        QTRY_VERIFY(!cellButton(table, 2, 4).isEmpty());
        // Column 7 of a requested row holds the approval and column 8 the rejection; on an
        // approved row, column 7 holds the payout.
        QCOMPARE(!cellButton(table, 0, 7).isEmpty(), approve);
        QCOMPARE(!cellButton(table, 0, 8).isEmpty(), approve);
        QCOMPARE(!cellButton(table, 1, 7).isEmpty(), disburse);
        QCOMPARE(table->recordsModel()->data(table->model()->index(2, 7)).toString(), QStringLiteral("Paid by Demo Cashier"));
        QCOMPARE(table->recordsModel()->data(table->model()->index(0, 1)).toString(), QStringLiteral("ABCDEFGH"));
        // Roles without approval have no reject button, so there is nothing to click in the rest
        // of the test.
        if (!approve)
            return;
        // Reject asks first; Cancel sends nothing.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellButton(table, 0, 8).center());
        QDialog *d = waitForDialog(QStringLiteral("Reject this refund request?"));
        QVERIFY(d);
        QVERIFY(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/finance/refunds/r1/reject")).isEmpty());
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Reject this refund request?")));
        // A short wait gives a request sent late, after the dialog has closed, time to show up.
        QTest::qWait(100);
        QVERIFY(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/finance/refunds/r1/reject")).isEmpty());
    }

    // The refund request's summary: the balance still owed in red and the amount to refund in
    // blue, each with its label; the ledger shows a patient's number on a grey line under the name.
    void refundSummaryColoursAndLedgerPatient()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, parse(R"({"data":[]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/refunds"), 200, parse(R"({"data":[]})"));
        // The figures differ on purpose: 5000 was paid, as two units at 2500, and 2500 is still
        // owed.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/invoices/lookup"), 200, parse(R"({"id":"i1","invoiceNumber":"INV-1",
            "totalPaid":5000,"balance":2500,"items":[{"id":"l1","description":"Gauze","quantity":2,"unitPrice":2500,"lineTotal":5000}]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/payments/refunds"), 200, parse(R"({"data":[
            {"date":"2026-03-02T09:00:00Z","patientName":"Ann Nakato","patientCode":"MAIN-000123","amount":500,"refType":"Refund"},
            {"date":"2026-03-02T10:00:00Z","patientName":"Walk-in","amount":700,"refType":"Refund"}]})"));
        auto api = backend.makeApi();
        FinanceScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.resize(1400, 800);
        screen.show();
        screen.selectTab(FinanceScreen::RefundsTab);
        QPushButton *ask = nullptr;
        QTRY_VERIFY((ask = buttonWithText(&screen, QStringLiteral("Request Refund"))));
        clickAsUser(ask);
        QDialog *d = waitForDialog(QStringLiteral("Request Refund"));
        QVERIFY(d);
        typeAsUser(d->findChild<TextField *>(QStringLiteral("refundNumber"))->lineEdit(), QStringLiteral("INV-1"));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("lookupInvoice")));
        // The summary appears only once the lookup has been answered, so its last coloured label
        // is awaited before any colour is read.
        QTRY_VERIFY(shown<QLabel>(d, QStringLiteral("kv-To-Refund Amount")));
        // Reads the text colour from the label's palette. A missing label gives an invalid colour,
        // which equals neither the red nor the blue expected below.
        const auto ink = [d](const QString &name) {
            QLabel *label = shown<QLabel>(d, name);
            return label ? label->palette().color(QPalette::WindowText) : QColor();
        };
        QCOMPARE(ink(QStringLiteral("kv-Outstanding Balance")), KitColors::red);
        QCOMPARE(ink(QStringLiteral("kvLabel-Outstanding Balance")), KitColors::red);
        QCOMPARE(ink(QStringLiteral("kv-To-Refund Amount")), KitColors::blue);
        QCOMPARE(ink(QStringLiteral("kvLabel-To-Refund Amount")), KitColors::blue);
        QVERIFY(ink(QStringLiteral("kv-Amount Paid")) != KitColors::red && ink(QStringLiteral("kv-Amount Paid")) != KitColors::blue);
        // The dialog is closed without a request, and its disappearance is awaited before the
        // screen beneath is clicked.
        d->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Request Refund")));

        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("viewLedger")));
        RecordsTable *ledger = nullptr;
        QTRY_VERIFY((ledger = tableIn(&screen, QStringLiteral("ledgerTable"))) && ledger->model()->rowCount() == 2);
        QCOMPARE(cellLines(ledger, 0, 1), (QStringList{"Ann Nakato", "MAIN-000123"}));
        // The second entry has no patient code, so its cell must have one line, without an empty
        // second one.
        QCOMPARE(cellLines(ledger, 1, 1), (QStringList{"Walk-in"}));
    }

    void aPayoutGoesOnceWhilePressedAgain()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, parse(R"({"data":[]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/refunds"), 200,
                      parse(R"({"data":[{"id":"r/2","status":"APPROVED","amount":6000}]})"));
        // The slow reply leaves 700 ms in which the payout is still running and the row can be
        // examined.
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/finance/refunds/*"), 200, parse("{}")).delay(700);
        auto api = backend.makeApi();
        FinanceScreen screen(api.get(), QStringLiteral("CASHIER"));
        screen.resize(1400, 800);
        screen.show();
        screen.selectTab(FinanceScreen::RefundsTab);
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = tableIn(&screen, QStringLiteral("requestsTable"))) && !cellButton(table, 0, 7).isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellButton(table, 0, 7).center());
        QDialog *d = waitForDialog(QStringLiteral("Disburse Refund"));
        QVERIFY(d);
        clickAsUser(action(d));
        // While it runs the row offers no second payout.
        QTRY_VERIFY((table = tableIn(&screen, QStringLiteral("requestsTable"))) && cellButton(table, 0, 7).isEmpty());
        // This outlasts the 700 ms reply, so a second request sent after the first had finished
        // would be counted too.
        QTest::qWait(1200);
        // The id "r/2" must stay one path segment, with its slash sent as "%2F".
        const auto sent = backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/finance/refunds/r%2F2/pay"));
        QCOMPARE(sent.size(), 1);
        // Nothing is chosen in the dialog, so CASH is the method it starts with.
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"method":"CASH"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Refund disbursed"));
    }

    void aSettlementsReplyForAnotherSiteIsIgnored()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        // The reply for the first site chosen comes after 600 ms and the one for the second at
        // once. Their entries have the ids a1 and b1, which shows whose reply was kept.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/settlements"), 200,
                      parse(R"({"incoming":[{"id":"a1","fromSiteId":2,"amount":100,"status":"PENDING"}],"outgoing":[]})"))
            .delay(600)
            .then(200, parse(R"({"incoming":[{"id":"b1","fromSiteId":"site-1","amount":"95000.5","status":"ACKNOWLEDGED",
                                              "acknowledgedAt":"2026-03-01T09:00:00Z","settledAt":"2026-03-02T09:00:00Z"}],"outgoing":[]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/settlement-summary"), 200, parse(R"({"netBalance":-5})"));
        auto api = backend.makeApi();
        SettlementsScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.resize(1200, 800);
        screen.show();
        // Nothing may be asked for until a site has been chosen.
        QVERIFY(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/settlements")).isEmpty());
        // Two sites and one further entry make three. The choices below need the sites loaded.
        QTRY_COMPARE(screen.findChild<QComboBox *>(QStringLiteral("siteChoice"))->count(), 3);
        // Both choices follow directly on each other, so the first request is still unanswered
        // when the site changes.
        screen.chooseSite(QStringLiteral("site-1"));
        screen.chooseSite(QStringLiteral("2"));
        QTRY_VERIFY(screen.summary().has_value());
        // By now the late reply for site-1 has arrived as well; a1 in the list would mean it had
        // replaced the newer one.
        QTest::qWait(900);
        QCOMPARE(screen.chosenSite(), QStringLiteral("2"));
        QCOMPARE(screen.incoming().size(), size_t(1));
        QCOMPARE(J(screen.incoming().front())["id"].str(), QStringLiteral("b1"));
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = screen.findChild<RecordsTable *>(QStringLiteral("incomingTable"))));
        // A number and a text of one id meet; acknowledged before settled.
        QCOMPARE(table->recordsModel()->data(table->model()->index(0, 0)).toString(), QStringLiteral("Main Hospital"));
        // The entry carries both dates, and the acknowledgement must come first in the cell.
        QVERIFY(table->recordsModel()->data(table->model()->index(0, 4)).toString().startsWith(QLatin1String("Ack: ")));
        // The status decides the action offered, not the dates: the entry has a settledAt but is
        // still ACKNOWLEDGED, so it can be marked settled.
        QCOMPARE(table->recordsModel()->data(table->model()->index(0, 5)).toString(), QStringLiteral("Mark Settled"));
    }
};

// Supplies main(), which creates the application object and runs the slots above. The moc include
// has to follow because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(FinanceScreenTest)
#include "tst_finance_screen.moc"
