// Network finance and bookings rules without a screen: money and date texts, the overview's
// query and pager, and which actions a record or a claim offers and what each sends.
#include "core/common.h"
#include "screens/network/network_finance_rules.h"
#include "support/fixed_time_zone.h"

#include <QtTest>

using namespace NetFinance;

namespace {
// Takes a QString because the test tables carry their JSON as text. An absent value has no JSON
// form, so the tests that need one pass a null pointer instead of calling this.
json::value parse(const QString &text) { return jsonDecodeBytes(text.toUtf8()); }
json::object object(const char *text) { return jsonDecodeBytes(QByteArray(text)).as_object(); }
// Bodies are compared as serialized text, so the order of the members counts, and so does a number
// against a text: 5000 and "5000" are different bodies.
QByteArray bytes(const json::object &body) { return QByteArray::fromStdString(json::serialize(body)); }
} // namespace

// Qt Test runs each function that has a matching _data() function once for every row of its table.
// The tests share no state: the rules get all their input as arguments, even the current time in
// handover().
class TestNetworkFinanceRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The amount as JSON (a number, a text, null or absent) with its currency.
    void money_data()
    {
        // The cell is JSON source, so 1.005 and "1.005" in quotes are a number and a text. A bare
        // empty cell can stand for absent because an empty JSON text still has its two quotes.
        QTest::addColumn<QString>("amount"); // JSON; "" for absent
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ugx grouped") << "1234567" << "UGX" << "UGX 1,234,567";
        QTest::newRow("usd two decimals, code upper-cased") << "1234.5" << "usd" << "USD 1,234.50";
        // The sign goes before the code here, while cur() puts it after the code, right before the
        // digits.
        QTest::newRow("negative sign before the code") << "-50" << "UGX" << "-UGX 50";
        QTest::newRow("rounds up to the next unit") << "12.999" << "USD" << "USD 13.00";
        // Without a code there are two decimals and no leading space, in line with zeroDecimal()
        // being false for an empty code.
        QTest::newRow("no currency") << "1000" << "" << "1,000.00";
        // The code's case must not matter for the number of decimals either: 12.5 becomes 13 whole
        // shillings, not 12.50.
        QTest::newRow("lower-case zero-decimal code") << "12.5" << "ugx" << "UGX 13";
        // Rounding half to even would give 0.00 here.
        QTest::newRow("a half cent away from zero") << "0.005" << "USD" << "USD 0.01";
        QTest::newRow("eur carries into the thousands") << "999.999" << "EUR" << "EUR 1,000.00";
        // A double would hold 1.00499… and show 1.00; the text is read exactly.
        QTest::newRow("1.005 exact as a number") << "1.005" << "USD" << "USD 1.01";
        QTest::newRow("1.005 exact as a text") << R"("1.005")" << "USD" << "USD 1.01";
        // Rounded once, to whole units: not 12.50 first and then 13.
        QTest::newRow("12.495 ugx rounded once") << "12.495" << "UGX" << "UGX 12";
        // Spaces around a numeric text are ignored, and the cents stay because KES is not a
        // zero-decimal code.
        QTest::newRow("numeric text") << R"(" 2500000.75 ")" << "KES" << "KES 2,500,000.75";
        // Halves move away from zero on the negative side too: -0.5 becomes -1, where rounding
        // towards plus infinity would give 0.
        QTest::newRow("negative half") << "-0.5" << "RWF" << "-RWF 1";
        // An amount that can't be read shows a dash, so it is never mistaken for a real zero.
        // cur() differs: it shows 0 for the same input.
        QTest::newRow("letters") << R"("abc")" << "UGX" << "—";
        QTest::newRow("empty text") << R"("")" << "UGX" << "—";
        QTest::newRow("null") << "null" << "UGX" << "—";
        QTest::newRow("absent") << "" << "UGX" << "—";
        // Grouping commas are accepted only on the way out. A text that already has them is
        // refused, not read as 1 or 1000.
        QTest::newRow("grouped text is no number") << R"("1,000")" << "UGX" << "—";
        // The .125 ends on an exact half cent and goes up to .13; half to even would give .12.
        QTest::newRow("beyond a double's exact digits") << R"("98765432109876.125")" << "USD" << "USD 98,765,432,109,876.13";
    }
    void money()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(QString, shown);
        // An empty cell is no JSON, so the absent case goes in as a null pointer. The JSON null
        // row takes the other way, as a pointer to a null value, and both must show the dash.
        if (amount.isEmpty()) {
            QCOMPARE(fmtMoney(nullptr, currency), shown);
            return;
        }
        const json::value v = parse(amount);
        QCOMPARE(fmtMoney(&v, currency), shown);
    }

    void zeroDecimalCodes()
    {
        // These codes show whole units only; one dropped from the rule would gain two decimals on
        // screen. The code is passed as the failure message because the loop alone would not tell
        // which one failed.
        for (const char *code : {"UGX", "RWF", "JPY", "KRW", "XOF", "XAF", "BIF", "CLP", "DJF", "GNF", "ISK", "KMF", "PYG", "VND", "VUV"})
            QVERIFY2(zeroDecimal(QString::fromLatin1(code)), code);
        QVERIFY(zeroDecimal(QStringLiteral("jpy")));
        QVERIFY(!zeroDecimal(QStringLiteral("USD")));
        QVERIFY(!zeroDecimal(QString()));
    }

    void dates()
    {
        // Only the date part is kept. 10:00 UTC is 13:00 local, the same day in both zones, so
        // this value does not show which zone the day is taken from.
        const json::value full = parse(QStringLiteral(R"("2024-05-01T10:00:00Z")"));
        // A text shorter than a full date comes back whole, neither padded nor refused.
        const json::value shortText = parse(QStringLiteral(R"("2024-5")"));
        const json::value nul = parse(QStringLiteral("null"));
        QCOMPARE(day(&full), QStringLiteral("2024-05-01"));
        QCOMPARE(day(&shortText), QStringLiteral("2024-5"));
        QCOMPARE(day(&nul), QStringLiteral("—"));
        QCOMPARE(day(nullptr), QStringLiteral("—"));
    }

    void requestMoney_data()
    {
        // Both input cells are JSON here, so a currency carries its own quotes, and an empty cell
        // means a null pointer. Unlike fmtMoney(), cur() shows whole units for every currency in
        // the table, falls back to UGX and reads a bad amount as 0.
        QTest::addColumn<QString>("amount"); // JSON; "" for absent
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half up, ugx when none") << "1234567.5" << "" << "UGX 1,234,568";
        QTest::newRow("absent is zero") << "" << "" << "UGX 0";
        QTest::newRow("letters are zero") << R"("abc")" << R"("KES")" << "KES 0";
        // USD loses its cents here: 1500.49 becomes 1,500, where fmtMoney() would keep two
        // decimals.
        QTest::newRow("own currency") << R"("1500.49")" << R"("USD")" << "USD 1,500";
        // The half goes away from zero, from -2500.5 to -2,501.
        QTest::newRow("minus stays in front of the digits") << "-2500.5" << "" << "UGX -2,501";
        // The sign must go once the rounded value is zero, or the text would read "-0".
        QTest::newRow("a small negative rounds to 0") << "-0.4" << "" << "UGX 0";
    }
    void requestMoney()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(QString, shown);
        // The default value is only a placeholder: when a cell is empty the call below passes a
        // null pointer and never looks at it.
        const json::value a = amount.isEmpty() ? json::value() : parse(amount);
        const json::value c = currency.isEmpty() ? json::value() : parse(currency);
        QCOMPARE(cur(amount.isEmpty() ? nullptr : &a, currency.isEmpty() ? nullptr : &c), shown);
    }

    // Local time is East Africa Time (UTC+3) for this program.
    void bookingTimes()
    {
        const json::value utc = parse(QStringLiteral(R"("2025-03-05T06:30:00Z")"));
        // Three hours later is 00:05 the next day, so this one value checks that day, month and
        // year all roll over and that midnight reads as 12 AM.
        const json::value evening = parse(QStringLiteral(R"("2025-12-31T21:05:00Z")"));
        // 09:00 UTC is local noon, which must read 12:00 PM and not 0:00 PM.
        const json::value noon = parse(QStringLiteral(R"("2025-03-05T09:00:00Z")"));
        // A text that is no time is shown as it came, so the user still sees what was sent.
        const json::value word = parse(QStringLiteral(R"("tomorrow")"));
        QCOMPARE(fmt(&utc), QStringLiteral("Mar 5, 2025, 9:30 AM"));
        QCOMPARE(fmt(&evening), QStringLiteral("Jan 1, 2026, 12:05 AM"));
        QCOMPARE(fmt(&noon), QStringLiteral("Mar 5, 2025, 12:00 PM"));
        QCOMPARE(fmt(&word), QStringLiteral("tomorrow"));
    }

    void handover_data()
    {
        QTest::addColumn<QString>("booking");
        QTest::addColumn<QString>("warning"); // "" for none
        const QString late = QStringLiteral("Appointment time has passed and the patient was not checked in.");
        // now is 2025-03-05 12:00:00Z
        QTest::newRow("checked in without visit") << R"({"bookingStatus":"CHECKED_IN"})"
                                                  << "Checked in but no visit is linked. Contact support with the reference.";
        QTest::newRow("checked in with visit") << R"({"bookingStatus":"CHECKED_IN","visitId":"v1"})" << "";
        // The two-hour limit itself gives no warning; only a time strictly before it does, as the
        // next row shows with one second more.
        QTest::newRow("accepted exactly 2 h ago") << R"({"bookingStatus":"ACCEPTED","scheduledFor":"2025-03-05T10:00:00Z"})" << "";
        QTest::newRow("accepted 2 h and 1 s ago") << R"({"bookingStatus":"ACCEPTED","scheduledFor":"2025-03-05T09:59:59Z"})" << late;
        // A time that can't be read can't be said to have passed, so there is no warning.
        QTest::newRow("accepted, time unreadable") << R"({"bookingStatus":"ACCEPTED","scheduledFor":"soon"})" << "";
        // Four days late, yet no warning: the lateness rule looks at accepted bookings, not at
        // requested ones.
        QTest::newRow("requested long ago") << R"({"bookingStatus":"REQUESTED","scheduledFor":"2025-03-01T10:00:00Z"})" << "";
    }
    void handover()
    {
        QFETCH(QString, booking);
        QFETCH(QString, warning);
        // The clock is an argument, so the rows one second apart at the limit give the same result
        // on every run. It is in UTC, like the times in the table.
        const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::utc());
        const std::optional<QString> got = incomplete(parse(booking).as_object(), now);
        // No warning and an empty warning compare as equal here, which lets the table use "" for
        // none.
        QCOMPARE(got.value_or(QString()), warning);
    }

    void filterQueryAndPages()
    {
        Network::Pairs filters;
        QCOMPARE(filterQuery(filters), QString());
        // The page part is appended with its own "&" even when the filters give no text, so the
        // query then starts with "&".
        QCOMPARE(recordsQuery(filters, 1), QStringLiteral("&page=1&limit=25"));
        Network::setPair(filters, QStringLiteral("currency"), QStringLiteral("UGX"));
        Network::setPair(filters, QStringLiteral("q"), QStringLiteral("a b"));
        // Pairs come out in the order they were first set, and a space is sent as "+".
        QCOMPARE(filterQuery(filters), QStringLiteral("currency=UGX&q=a+b"));
        // "All" is kept as an empty value and left out; the key keeps its place.
        Network::setPair(filters, QStringLiteral("currency"), QString());
        Network::setPair(filters, QStringLiteral("providerId"), QStringLiteral("p&1"));
        // The "&" inside the value is escaped as %26; left as it is, it would end providerId early
        // and start another parameter.
        QCOMPARE(filterQuery(filters), QStringLiteral("q=a+b&providerId=p%261"));
        QCOMPARE(recordsQuery(filters, 3), QStringLiteral("q=a+b&providerId=p%261&page=3&limit=25"));

        // Zero records still make one page, so the pager always has a page to stand on. Otherwise
        // the count rounds up at 25 a page: 25 fit on one, 26 need two.
        QCOMPARE(pageCount(0), 1);
        QCOMPARE(pageCount(25), 1);
        QCOMPARE(pageCount(26), 2);
        // Ten million records would be 400,000 pages, but the count stops at 100,000. The limit is
        // reached at 2,500,000 records.
        QCOMPARE(pageCount(10'000'000), 100'000);
        QCOMPARE(pageCount(1'000'000'000), 100'000);
        // The total may come as a text, and its fraction is cut off, not rounded: 26.9 gives 26.
        QCOMPARE(totalOf(object(R"({"total":"26.9"})")), 26);
        QCOMPARE(totalOf(object(R"({})")), 0);
    }

    void providersReply()
    {
        // The reply may be a bare array or an object holding the list under "rows" or "providers".
        // "rows" wins when both are there, even over an empty "providers"; any other shape gives
        // an empty list.
        QCOMPARE(providersOf(parse(QStringLiteral(R"([{"id":"a"}])"))).size(), 1u);
        QCOMPARE(providersOf(parse(QStringLiteral(R"({"rows":[{"id":"a"},{"id":"b"}],"providers":[]})"))).size(), 2u);
        QCOMPARE(providersOf(parse(QStringLiteral(R"({"providers":[{"id":"a"}]})"))).size(), 1u);
        QCOMPARE(providersOf(parse(QStringLiteral(R"({"rows":"x"})"))).size(), 0u);
        QCOMPARE(providersOf(parse(QStringLiteral("12"))).size(), 0u);
        QCOMPARE(providerLabel(object(R"({"tradingName":"Kampala Imaging","legalEntityName":"KI Ltd"})")), QStringLiteral("Kampala Imaging"));
        QCOMPARE(providerLabel(object(R"({"legalEntityName":"KI Ltd"})")), QStringLiteral("KI Ltd"));
        QCOMPARE(syncToast(object(R"({"created":3})")), QStringLiteral("Checked completed services: 3 new financial record(s)"));
        QCOMPARE(syncToast(object(R"({})")), QStringLiteral("Checked completed services: 0 new financial record(s)"));
    }

    void recordActionsByRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("claim");
        QTest::addColumn<bool>("voidIt");
        // The four flags follow the member order of RecordActions: invoice, split, claim, void.
        QTest::newRow("fresh with insurer share") << R"({"status":"ACTIVE","insurerAmount":"500"})" << true << true << true << true;
        QTest::newRow("voided shows nothing") << R"({"status":"VOIDED","insurerAmount":"500"})" << false << false << false << false;
        // Once invoiced, a record can't be invoiced again or split, but it can still be claimed or
        // voided. It has no status, and a missing status does not count as voided.
        QTest::newRow("invoiced: no invoice, no split") << R"({"invoiceNumber":"INV-1","insurerAmount":500})" << false << false << true << true;
        // A claim already made takes away only the claim action.
        QTest::newRow("claim made") << R"({"insurerAmount":500,"claim":{"number":"C-1"}})" << true << true << false << true;
        // A claim needs a readable insurer amount above zero. This row and the next two each miss
        // that in their own way, and the last row shows that one cent is enough.
        QTest::newRow("insurer amount 0") << R"({"insurerAmount":0})" << true << true << false << true;
        QTest::newRow("insurer amount letters") << R"({"insurerAmount":"abc"})" << true << true << false << true;
        QTest::newRow("insurer amount absent") << R"({})" << true << true << false << true;
        QTest::newRow("insurer amount a cent") << R"({"insurerAmount":"0.01"})" << true << true << true << true;
    }
    void recordActionsByRecord()
    {
        QFETCH(QString, record);
        QFETCH(bool, invoice);
        QFETCH(bool, split);
        QFETCH(bool, claim);
        QFETCH(bool, voidIt);
        const RecordActions got = recordActions(parse(record).as_object());
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(got, (RecordActions{invoice, split, claim, voidIt}));
    }

    void payments()
    {
        // A payment can be allocated when the record is not voided, nothing of the payment is
        // allocated to it yet, and some of it is still unallocated. Each refusal below breaks one
        // of these.
        const json::object open = object(R"({"status":"ACTIVE","currency":"UGX"})");
        const json::object gone = object(R"({"status":"VOIDED","currency":"UGX"})");
        const json::object unallocated = object(R"({"id":"p1","allocatedHere":0,"unallocated":500})");
        // 800 is still free, but 200 is already allocated to this record, so it can't be allocated
        // here a second time.
        const json::object here = object(R"({"id":"p2","allocatedHere":"200","unallocated":800})");
        const json::object none = object(R"({"id":"p3","unallocated":"0"})");
        QVERIFY(canAllocate(open, unallocated));
        QVERIFY(!canAllocate(gone, unallocated));
        QVERIFY(!canAllocate(open, here));
        QVERIFY(!canAllocate(open, none));
        QCOMPARE(allocationText(unallocated, QStringLiteral("UGX")), QStringLiteral("not allocated here"));
        QCOMPARE(allocationText(here, QStringLiteral("UGX")), QStringLiteral("allocated UGX 200"));
    }

    void corporateAndOther()
    {
        // With both amounts absent the sum is zero, still written with the decimals of the
        // record's currency.
        QCOMPARE(corporateOther(object(R"({"currency":"UGX"})")), QStringLiteral("UGX 0"));
        QCOMPARE(corporateOther(object(R"({"currency":"USD"})")), QStringLiteral("USD 0.00"));
        // Exact: 0.1 + 0.2 is 0.3, and the sum is rounded once.
        QCOMPARE(corporateOther(object(R"({"currency":"USD","corporateAmount":0.1,"otherAmount":"0.2"})")), QStringLiteral("USD 0.30"));
        // 12.25 + 0.245 = 12.495, which rounds to 12. Rounding to cents first would give 12.50 and
        // then 13.
        QCOMPARE(corporateOther(object(R"({"currency":"UGX","corporateAmount":"12.25","otherAmount":"0.245"})")), QStringLiteral("UGX 12"));
        // An amount that can't be read counts as zero, so the other one is still shown.
        QCOMPARE(corporateOther(object(R"({"currency":"UGX","corporateAmount":"abc","otherAmount":1500})")), QStringLiteral("UGX 1,500"));
    }

    void exceptionWords()
    {
        QCOMPARE(exceptionText(QStringLiteral("PAYABLE_MISSING")),
                 QStringLiteral("Provider payable could not be calculated (agreement or terms missing)"));
        // A code without its own sentence is made readable from its letters: underscores become
        // spaces and only the first letter stays a capital.
        QCOMPARE(exceptionText(QStringLiteral("SOMETHING_NEW")), QStringLiteral("Something new"));
    }

    void recordBodies()
    {
        // The record's version goes back as expectedVersion in the split and void bodies, naming
        // the version the change was based on.
        const json::object record = object(R"({"id":"r1","version":7})");
        // Without a site the key is left out altogether, not sent empty.
        QCOMPARE(bytes(invoiceBody(QString())), QByteArray("{}"));
        QCOMPARE(bytes(invoiceBody(QStringLiteral("site-2"))), QByteArray(R"({"siteId":"site-2"})"));
        // An empty patient amount is sent as "0", while an empty scheme amount and scheme id are
        // left out.
        QCOMPARE(bytes(splitBody({}, {}, {}, record)), QByteArray(R"({"patientAmount":"0","expectedVersion":7})"));
        // The amounts stay texts exactly as typed, leading space included. claimBody() differs: it
        // trims.
        QCOMPARE(bytes(splitBody(QStringLiteral(" 1500.50"), QStringLiteral("2000"), QStringLiteral("sch-1"), record)),
                 QByteArray(R"({"patientAmount":" 1500.50","schemeAmount":"2000","schemeId":"sch-1","expectedVersion":7})"));
        QCOMPARE(bytes(voidBody(QStringLiteral("Entered twice"), record)), QByteArray(R"({"reason":"Entered twice","expectedVersion":7})"));
    }

    void claimActionTable_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("labels");
        // The labels are compared as a list, so their order counts as well as their presence.
        QTest::newRow("draft") << "DRAFT" << QStringList{"Submit"};
        QTest::newRow("submitted") << "SUBMITTED" << QStringList{"Mark queried", "Approve", "Reject"};
        // A queried claim has no Approve; it must be resubmitted first.
        QTest::newRow("queried") << "QUERIED" << QStringList{"Resubmit", "Reject"};
        QTest::newRow("approved") << "APPROVED" << QStringList{"Record payment"};
        QTest::newRow("paid") << "PAID" << QStringList{};
        QTest::newRow("rejected") << "REJECTED" << QStringList{"Resubmit"};
        // A status the rules don't know offers no action.
        QTest::newRow("unknown") << "LOST" << QStringList{};
    }
    void claimActionTable()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, labels);
        QStringList got;
        for (const ClaimAction &a : claimActions(status))
            got << a.label;
        QCOMPARE(got, labels);
    }

    void claimBodies_data()
    {
        QTest::addColumn<QString>("claim");
        QTest::addColumn<QString>("code");
        // One typed field serves every action: an amount for APPROVE, a reason for REJECT and
        // QUERY, a reference for MARK_PAID, and unused for SUBMIT.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        // The claim's own status goes out as expectedStatus, so the body names the state the
        // action was chosen in.
        const QString submitted = QStringLiteral(R"({"id":"c1","status":"SUBMITTED","claimedAmount":5000})");
        const QString approved = QStringLiteral(R"({"id":"c1","status":"APPROVED","claimedAmount":5000,"approvedAmount":"4500.50"})");
        // Spaces alone count as empty. The claimed amount is then copied as it stands, a JSON
        // number here, while a typed amount is trimmed and sent as a text.
        QTest::newRow("approve with empty field sends the claimed amount")
            << submitted << "APPROVE" << "  " << QByteArray(R"({"action":"APPROVE","expectedStatus":"SUBMITTED","amount":5000})");
        QTest::newRow("approve with a typed amount")
            << submitted << "APPROVE" << " 4500 " << QByteArray(R"({"action":"APPROVE","expectedStatus":"SUBMITTED","amount":"4500"})");
        // The reason key is sent even when it is empty, unlike the optional keys of the invoice
        // and split bodies.
        QTest::newRow("reject with nothing typed")
            << submitted << "REJECT" << "" << QByteArray(R"({"action":"REJECT","expectedStatus":"SUBMITTED","reason":""})");
        QTest::newRow("query with a reason")
            << submitted << "QUERY" << " need notes " << QByteArray(R"({"action":"QUERY","expectedStatus":"SUBMITTED","reason":"need notes"})");
        // The approved amount comes before the claimed one and keeps its text form, so "4500.50"
        // does not lose its last zero. The typed text is the reference, never the amount.
        QTest::newRow("record payment: approved amount and reference")
            << approved << "MARK_PAID" << "EFT-77"
            << QByteArray(R"({"action":"MARK_PAID","expectedStatus":"APPROVED","amount":"4500.50","reference":"EFT-77"})");
        // Without an approved amount the claimed 5000 is sent, and the empty reference stays in
        // the body.
        QTest::newRow("record payment without an approved amount")
            << QStringLiteral(R"({"status":"APPROVED","claimedAmount":5000})") << "MARK_PAID" << ""
            << QByteArray(R"({"action":"MARK_PAID","expectedStatus":"APPROVED","amount":5000,"reference":""})");
        QTest::newRow("submit sends nothing more")
            << QStringLiteral(R"({"status":"DRAFT"})") << "SUBMIT" << "typed" << QByteArray(R"({"action":"SUBMIT","expectedStatus":"DRAFT"})");
    }
    void claimBodies()
    {
        QFETCH(QString, claim);
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        QCOMPARE(bytes(claimBody(parse(claim).as_object(), code, typed)), body);
    }
};

// Runs on a core application without a GUI, so the rules tested here must not come to need
// widgets.
QTEST_GUILESS_MAIN(TestNetworkFinanceRules)
#include "tst_network_finance_rules.moc"
