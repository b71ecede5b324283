// The finance office's rules without widgets, under a machine zone far from the office's (UTC-5):
// the office's day, method labels, the cashbook's filter, figures and presets, the refund dialog's
// arithmetic, the other-income conversion, the ledger's reasons and the sales presets.
#include "screens/finance/finance_rules.h"

#include <QtTest>

#include <time.h>

namespace {
// The machine runs in New York: the office's day must not follow it.
const bool kZone = [] {
    // This initializer runs before main, so the zone is set before any test handles a local time.
    // tzset makes the C library take up the new TZ value.
    qputenv("TZ", "America/New_York");
    tzset();
    return true;
}();

// The text must hold a JSON object at the top level, as every caller here passes.
json::object parse(const char *text) { return jsonDecodeBytes(QByteArray(text)).as_object(); }

// The text needs its trailing Z: without it Qt::ISODate would read the time as local, which here
// means New York.
QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }
} // namespace

using namespace Finance;

// Qt Test runs each function that has a _data partner once per row of that partner, fetching the
// columns by name. Column names and types must therefore match between the two.
class FinanceRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void officeDayIsUtcPlusThree_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("day");
        // 21:30 plus three hours is 00:30 on the 3rd, while 20:59 gives 23:59, still on the 2nd.
        // The last row lands exactly on midnight, which already belongs to the new day and here
        // also to the new year.
        QTest::newRow("21:30 UTC is the next day") << "2026-03-02T21:30:00Z" << "2026-03-03";
        QTest::newRow("20:59 UTC is the same day") << "2026-03-02T20:59:00Z" << "2026-03-02";
        QTest::newRow("a year's last evening") << "2025-12-31T21:00:00Z" << "2026-01-01";
    }
    void officeDayIsUtcPlusThree()
    {
        QFETCH(QString, moment);
        QFETCH(QString, day);
        // Holds once the initializer above has run, so the comparisons below do take place under
        // the New York zone.
        QVERIFY(kZone);
        const QDateTime at = QDateTime::fromString(moment, Qt::ISODate);
        QCOMPARE(todayUtc3(at), day);
        // The same moment given in the machine's own zone answers the same day.
        QCOMPARE(todayUtc3(at.toLocalTime()), day);
    }

    void methodLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << "—";
        QTest::newRow("manual mobile money") << "MOMO_MANUAL" << "Mobile Money";
        QTest::newRow("mobile money") << "MOBILE_MONEY" << "Mobile Money";
        QTest::newRow("group account") << "ACCOUNT" << "Group Account";
        QTest::newRow("bank") << "BANK" << "Bank Transfer";
        // A code without a label of its own is shown as sent, with underscores turned into spaces.
        // MOMO_MANUAL above does not reach this fallback, because it has a label.
        QTest::newRow("unknown with underscores") << "CARD_MANUAL" << "CARD MANUAL";
        QTest::newRow("unknown") << "CARD" << "CARD";
    }
    void methodLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(methodText(code), label);
    }

    void shiftDescription()
    {
        // The recipient is followed by a space even when no description comes after it, hence the
        // trailing blank in the expected text.
        QCOMPARE(shiftTxDescription(parse(R"({"givenTo":"Okello"})")), QStringLiteral("→ Okello "));
        QCOMPARE(shiftTxDescription(parse(R"({"givenTo":"Okello","description":"Fuel"})")), QStringLiteral("→ Okello Fuel"));
        QCOMPARE(shiftTxDescription(parse(R"({"description":"Fuel"})")), QStringLiteral("Fuel"));
        // With neither recipient nor description the result is a plain hyphen, not the long dash
        // that methodText gives for an empty code.
        QCOMPARE(shiftTxDescription(parse(R"({})")), QStringLiteral("-"));
    }

    void cashbookSearchAndStaff()
    {
        // Amounts come both as JSON numbers and as strings, and the person sits under received_by,
        // issued_by or recorded_by. The last record names nobody. The expected lists below are
        // positions in this one.
        const Records all = {
            parse(R"({"type":"PAYMENT","amount":1500,"received_by":"Demo Cashier","method":"CASH"})"),
            parse(R"({"type":"PAYMENT","amount":"5000","received_by":"demo cashier"})"),
            parse(R"({"type":"REFUND","amount":-500,"issued_by":"Demo Cashier"})"),
            parse(R"({"type":"EXPENDITURE","amount":250,"recorded_by":"Ann"})"),
            parse(R"({"type":"OTHER_INCOME","amount":"12.5","description":"Canteen 500"})"),
        };
        // Returns the positions of the records that pass. An empty query or an empty staff name
        // sets no limit, so each filter can be tried alone.
        auto matches = [&all](const QString &query, const QString &staff) {
            QList<int> out;
            for (int i = 0; i < int(all.size()); ++i)
                if (cashbookPasses(all[size_t(i)], query, staff))
                    out << i;
            return out;
        };
        // "500" finds 1500, 5000 (searched as 5000.0) and -500, and a description holding it.
        QCOMPARE(matches(QStringLiteral("500"), QString()), (QList<int>{0, 1, 2, 4}));
        // 1500 is searched as 1500.0, which does not contain 5000.0, so only the record at
        // position 1 remains.
        QCOMPARE(matches(QStringLiteral("5000.0"), QString()), (QList<int>{1}));
        QCOMPARE(matches(QStringLiteral("12.5"), QString()), (QList<int>{4}));
        // The staff filter is exact: case counts.
        QCOMPARE(matches(QString(), QStringLiteral("Demo Cashier")), (QList<int>{0, 2}));
        QCOMPARE(byOf(all[3]), QStringLiteral("Ann"));
        // A movement that names no person gives an empty string, not a placeholder.
        QCOMPARE(byOf(all[4]), QString());
    }

    // The search text ends with the amount as Money writes it, without its sign.
    void cashbookSearchHoldsTheAmount_data()
    {
        QTest::addColumn<QString>("amount");
        // Each entry is pasted into the JSON as it stands, so the one with inner quotes arrives as
        // a string and the others as numbers.
        for (const char *amount : {"0", "0.05", "0.5", "12.25", "-500", "1000000", "\"123456789012.34\"", "-0.1"})
            QTest::newRow(amount) << QString::fromLatin1(amount);
    }
    void cashbookSearchHoldsTheAmount()
    {
        QFETCH(QString, amount);
        const json::object movement = parse(QStringLiteral(R"({"type":"PAYMENT","patient_name":"Ann","amount":%1})").arg(amount).toUtf8().constData());
        const std::string haystack = cashbookHaystack(movement);
        // The expected ending comes from Money itself, so this test ties the search text to
        // Money's format instead of to literals of its own.
        const std::string figure = J(movement)["amount"].money().abs().decimalText().toStdString();
        // Three checks in order. The strict size comparison guarantees a character before the
        // figure, so the last index cannot wrap below zero. The suffix must equal the figure. The
        // character before it must be a newline: a text ending in a signed amount would pass the
        // suffix check alone, but has a minus sign in that place.
        QVERIFY2(haystack.size() > figure.size() && haystack.compare(haystack.size() - figure.size(), figure.size(), figure) == 0
                     && haystack[haystack.size() - figure.size() - 1] == '\n',
                 haystack.c_str());
    }

    void cashbookFiguresAreExact()
    {
        const Records all = {
            parse(R"({"type":"PAYMENT","amount":"0.1"})"),   parse(R"({"type":"PAYMENT","amount":"0.2"})"),
            parse(R"({"type":"OTHER_INCOME","amount":100})"), parse(R"({"type":"REFUND","amount":30})"),
            parse(R"({"type":"EXPENDITURE","amount":"20.05"})"),
        };
        // Payments are 0.1 + 0.2 = 0.3, which sums of binary doubles would miss. Net is 0.3 + 100
        // - 30 - 20.05 = 50.25. The second argument lists the positions of the records to count.
        const CashbookFigures f = shownFigures(all, {0, 1, 2, 3, 4});
        QCOMPARE(f.payments, Money::parse(u"0.3").value());
        QCOMPARE(f.net(), Money::parse(u"50.25").value());
        // None shown: zero tiles, Net Cash 0 (not below).
        QVERIFY(shownFigures(all, {}).net().isZero());
        // The reply has no expenditure total, and the gap counts as zero: 1000 + 200 - 50 = 1150.
        // Totals are accepted as strings or as numbers.
        const CashbookFigures r = replyFigures(parse(R"({"totalPayments":"1000","totalOtherIncome":200,"totalRefunds":50})"));
        QCOMPARE(r.net(), Money::shillings(1150));
    }

    void cashbookPeriodAndPresets()
    {
        const CashbookPeriod p = cashbookPeriod(QStringLiteral("2025-03-07"), QStringLiteral("06:00"), QStringLiteral("2025-03-07"),
                                                QStringLiteral("18:00"));
        QCOMPARE(p.from, QStringLiteral("2025-03-07T06:00:00"));
        // The end gets 59 seconds where the start gets 00, so movements made during the minute
        // 18:00 still fall inside the period.
        QCOMPARE(p.to, QStringLiteral("2025-03-07T18:00:59"));
        // On the wire the colons travel encoded.
        QCOMPARE(Query().add(QStringLiteral("from"), p.from).encoded(), QByteArray("from=2025-03-07T06%3A00%3A00"));
        // A typed "&" adds no parameter.
        QCOMPARE(Query().add(QStringLiteral("localDate"), QStringLiteral("2025&x=1")).encoded(), QByteArray("localDate=2025%26x%3D1"));

        // 02:00 in UTC+3 is 23:00 UTC the day before: the night asked for is the coming one.
        const PresetTexts night = cashbookPreset(QStringLiteral("night"), utc("2026-03-02T23:00:00Z"));
        QCOMPARE(night.fromDate, QStringLiteral("2026-03-03"));
        QCOMPARE(night.fromTime, QStringLiteral("18:00"));
        // The night runs past midnight, so its end carries the date after its start: 18:00 on the
        // 3rd to 08:00 on the 4th.
        QCOMPARE(night.toDate, QStringLiteral("2026-03-04"));
        QCOMPARE(night.toTime, QStringLiteral("08:00"));
        // 12:00 UTC is 15:00 in UTC+3, still the 2nd. The day preset starts and ends on that same
        // date.
        const PresetTexts day = cashbookPreset(QStringLiteral("day"), utc("2026-03-02T12:00:00Z"));
        QCOMPARE(QStringList({day.fromDate, day.fromTime, day.toDate, day.toTime}),
                 QStringList({"2026-03-02", "06:00", "2026-03-02", "18:00"}));
    }

    void requestFilters()
    {
        const json::object r = parse(R"({"invoiceId":"abcdef123456","reason":"Drug returned","requestedByName":"Demo Cashier",
                                          "status":"REQUESTED","createdAt":"2026-03-02T23:50:00Z"})");
        // An invoice id is cut to its first eight characters and upper-cased, and a shorter one is
        // used whole. Without an id, invoiceRef is taken, and without either a dash is shown.
        QCOMPARE(requestRef(r), QStringLiteral("ABCDEF12"));
        QCOMPARE(requestRef(parse(R"({"invoiceId":"ab12"})")), QStringLiteral("AB12"));
        QCOMPARE(requestRef(parse(R"({"invoiceRef":"WALK-IN"})")), QStringLiteral("WALK-IN"));
        QCOMPARE(requestRef(parse(R"({})")), QStringLiteral("—"));
        const QString all = QStringLiteral("ALL");
        // The day part of createdAt as sent, both bounds inclusive.
        QVERIFY(requestPasses(r, all, QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"), QString()));
        // 23:50 UTC on the 2nd is already the 3rd in UTC+3, yet a From of the 3rd hides the
        // request. The filter compares the date as written and does not shift it to the office's
        // day.
        QVERIFY(!requestPasses(r, all, QStringLiteral("2026-03-03"), QString(), QString()));
        QVERIFY(!requestPasses(r, all, QString(), QStringLiteral("2026-03-01"), QString()));
        // Without createdAt: hidden by a From, kept by a To alone.
        QVERIFY(!requestPasses(parse(R"({"status":"PAID"})"), all, QStringLiteral("2026-01-01"), QString(), QString()));
        QVERIFY(requestPasses(parse(R"({"status":"PAID"})"), all, QString(), QStringLiteral("2026-01-01"), QString()));
        // The search: lower-cased reference, reason, requester; one blank matches all.
        QVERIFY(requestPasses(r, all, QString(), QString(), QStringLiteral("abcdef")));
        QVERIFY(requestPasses(r, all, QString(), QString(), QStringLiteral(" ")));
        // Any status other than ALL has to match the request's own, so a REQUESTED one is hidden
        // under PAID.
        QVERIFY(!requestPasses(r, QStringLiteral("PAID"), QString(), QString(), QString()));
        const Records list = {parse(R"({"status":"REQUESTED"})"), parse(R"({"status":"REQUESTED"})"), parse(R"({"status":"APPROVED"})"),
                              parse(R"({"status":"PAID"})"), parse(R"({"status":"PAID"})")};
        // Two REQUESTED and one APPROVED make 3. The PAID ones are closed and do not count.
        QCOMPARE(openRequestCount(list), 3);
    }

    // The search finds a request by its reference as the table shows it (an invoice id cut to
    // eight characters), in any case, whatever characters the id holds.
    void requestSearchReference_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("id, any case") << R"({"invoiceId":"AbCdEf12-9876"})" << "ABCDEF12" << true;
        // The id is searched as AbCdEf12, so text from its ninth character on finds nothing, even
        // though the full id contains it.
        QTest::newRow("id cut at eight") << R"({"invoiceId":"AbCdEf12-9876"})" << "-98" << false;
        QTest::newRow("short id") << R"({"invoiceId":"ab"})" << "AB" << true;
        // The cut counts characters, not bytes. "Écolé-12" is eight characters but ten bytes in
        // UTF-8, so cutting at eight bytes would lose the "12" typed here.
        QTest::newRow("id with accents") << R"({"invoiceId":"Écolé-12345"})" << "écolé-12" << true;
        QTest::newRow("accented id cut at eight") << R"({"invoiceId":"Écolé-12345"})" << "123" << false;
        QTest::newRow("reference kept whole") << R"({"invoiceRef":"REF-2026-0001"})" << "ref-2026-0001" << true;
        // The dash stands for a missing reference on screen only. It is not part of the searched
        // text, so typing it does not list the requests without one.
        QTest::newRow("no reference") << R"({"reason":"Overcharged"})" << "—" << false;
        // Matching "ÉLODIE" against "élodie" needs lower-casing that covers accented letters. An
        // ASCII-only conversion would leave the É unchanged and miss it.
        QTest::newRow("reason beyond ASCII, any case") << R"({"reason":"Remboursé à ÉLODIE","requestedByName":"Okello"})" << "é à élodie" << true;
        // The typed text spans two fields, which fixes how they are joined: the reason first, then
        // a single space, then the requester.
        QTest::newRow("requester after the reason") << R"({"reason":"Remboursé à ÉLODIE","requestedByName":"Okello"})" << "élodie okello" << true;
    }
    void requestSearchReference()
    {
        QFETCH(QString, request);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QCOMPARE(requestPasses(parse(request.toUtf8().constData()), QStringLiteral("ALL"), QString(), QString(), typed), found);
    }

    void rolesOfRefunds_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("pay");
        // Approving and paying are separate rights: a cashier may pay a refund but not approve it.
        QTest::newRow("cashier") << "CASHIER" << false << true;
        QTest::newRow("accountant") << "ACCOUNTANT" << true << true;
        // Sharing the CASHIER prefix grants nothing, because the role has to match as a whole.
        QTest::newRow("cashier extra") << "CASHIER_EXTRA" << false << false;
        QTest::newRow("site admin") << "SITE_ADMIN" << true << true;
        QTest::newRow("case counts") << "accountant" << false << false;
    }
    void rolesOfRefunds()
    {
        QFETCH(QString, role);
        QFETCH(bool, approve);
        QFETCH(bool, pay);
        QCOMPARE(canApprove(role), approve);
        QCOMPARE(canPay(role), pay);
    }

    void refundLineValues_data()
    {
        QTest::addColumn<bool>("byQuantity");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        // The line most rows use: 3 units at 10500 make 31500, which is also the most that can be
        // refunded on it.
        const QString three = QStringLiteral(R"({"id":1,"quantity":3,"unitPrice":10500,"lineTotal":31500})");
        QTest::newRow("one unit by default") << true << "1" << three << "10500";
        QTest::newRow("two units") << true << "2" << three << "21000";
        QTest::newRow("empty counts 1") << true << "" << three << "10500";
        QTest::newRow("unreadable counts 1") << true << "x" << three << "10500";
        QTest::newRow("0 counts 1") << true << "0" << three << "10500";
        // 5 is brought down to the 3 units on the line, so the value is 3 × 10500 = 31500.
        QTest::newRow("above the quantity counts it") << true << "5" << three << "31500";
        // Half a unit holds no whole one, so the upper bound is 0. That bound wins over the
        // minimum of 1 that applies to the other lines.
        QTest::newRow("no whole unit counts 0") << true << "1" << R"({"quantity":0.5,"unitPrice":100,"lineTotal":50})" << "0";
        QTest::newRow("whole amount") << false << "31500" << three << "31500";
        QTest::newRow("amount above the line") << false << "40000" << three << "31500";
        QTest::newRow("negative amount counts 0") << false << "-5" << three << "0";
        QTest::newRow("unreadable amount counts 0") << false << "abc" << three << "0";
        // The cap would be the line total of -10, so the floor of zero has to win over the cap.
        // Otherwise the refund would be negative.
        QTest::newRow("a negative line counts 0") << false << "10" << R"({"quantity":1,"unitPrice":-10,"lineTotal":-10})" << "0";
        QTest::newRow("hundredths kept") << false << "0.1" << three << "0.1";
    }
    void refundLineValues()
    {
        QFETCH(bool, byQuantity);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(QString, value);
        const json::object l = parse(line.toUtf8().constData());
        // The typed text is passed both as the quantity and as the amount, and the mode decides
        // which of the two is read. One column can therefore serve both kinds of row.
        const Money got = refundLineValue(byQuantity ? RefundMode::Quantity : RefundMode::Price, typed, typed, l);
        QCOMPARE(got, Money::parse(value).value());
    }

    void refundTotalAndReason()
    {
        // The first id is a number and the others are strings. Choices are keyed by the id's text,
        // so the numeric 1 is found under "1".
        const json::object invoice = parse(R"({"id":"inv1","items":[
            {"id":1,"description":"Amoxicillin","quantity":3,"unitPrice":10500,"lineTotal":31500},
            {"id":"b","description":"Dressing","quantity":1,"unitPrice":"0.2","lineTotal":"0.2"},
            {"id":"c","description":"Consultation","quantity":1,"unitPrice":20000,"lineTotal":20000}]})");
        QHash<QString, LineChoice> choices;
        choices.insert(QStringLiteral("1"), {.included = true, .reason = QStringLiteral("returned unopened"), .qty = QStringLiteral("2"),
                                             .amount = QStringLiteral("0.1")});
        choices.insert(QStringLiteral("b"), {.included = true, .qty = QStringLiteral("1"), .amount = QStringLiteral("0.2")});
        choices.insert(QStringLiteral("c"), {.included = false, .amount = QStringLiteral("20000")});
        QCOMPARE(refundTotal(invoice, RefundMode::Quantity, choices), Money::parse(u"21000.2").value());
        // A mode switch keeps each line's values: 0.1 + 0.2 posted as 0.30.
        QCOMPARE(refundTotal(invoice, RefundMode::Price, choices).fixedText(), QStringLiteral("0.30"));
        // Included lines are joined with "; ". A line without a reason of its own drops the dash
        // part. The amounts here are in whole shillings, so 0.2 reads as UGX 0, although
        // refundTotal still counts it.
        QCOMPARE(refundReason(invoice, RefundMode::Quantity, choices),
                 QStringLiteral("Amoxicillin — returned unopened: UGX 21,000; Dressing: UGX 0"));
        // Unticking takes the line out at once.
        choices[QStringLiteral("1")].included = false;
        QCOMPARE(refundTotal(invoice, RefundMode::Quantity, choices), Money::parse(u"0.2").value());
        // Stored texts are the bounded values.
        QCOMPARE(boundedQtyText(QStringLiteral("5"), J(invoice)["items"].at(0).object()), QStringLiteral("3"));
        // The bounded amount comes back with a decimal part, "31500.0", so code that compares it
        // as text must expect that form.
        QCOMPARE(boundedAmountText(QStringLiteral("99999"), J(invoice)["items"].at(0).object()), QStringLiteral("31500.0"));
    }

    void ledgerReasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        // A leading "REFUND: " is removed, while a leading "AUTO_REFUND: Item voided - " is
        // replaced by "Voided: ".
        QTest::newRow("request refund") << "REFUND: Drug returned" << "Drug returned";
        QTest::newRow("item void") << "AUTO_REFUND: Item voided - Malaria RDT" << "Voided: Malaria RDT";
        // The outer prefix goes first, which brings the inner one to the start where it can be
        // replaced. The opposite order would leave "AUTO_REFUND" in the shown text.
        QTest::newRow("both, once each") << "REFUND: AUTO_REFUND: Item voided - X" << "Voided: X";
        QTest::newRow("not at the start") << "Paid. REFUND: x" << "Paid. REFUND: x";
        QTest::newRow("case counts") << "refund: x" << "refund: x";
    }
    void ledgerReasons()
    {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        QCOMPARE(cleanReason(reason), shown);
    }

    void ledgerSearchUsesCodesAsSent()
    {
        const json::object e = parse(R"({"method":"MOMO_MANUAL","reason":"AUTO_REFUND: Item voided - RDT","patientName":"Grace"})");
        // The label for this code is "Mobile Money", but the search looks at MOMO_MANUAL itself,
        // so "mobile" finds nothing. In the same way "auto_refund" below matches the reason as
        // sent, although cleanReason hides that prefix.
        QVERIFY(!ledgerPasses(e, QStringLiteral("mobile")));
        QVERIFY(ledgerPasses(e, QStringLiteral("momo")));
        QVERIFY(ledgerPasses(e, QStringLiteral("auto_refund")));
    }

    void recalcTable_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("tendered");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("rateAfter");
        // For a foreign currency the amount is tendered times rate, written with two decimals: 20
        // × 2.5 = 50.00. The rate text comes back as typed.
        QTest::newRow("USD 20 × 2.5") << "USD" << "20" << "2.5" << "50.00" << "2.5";
        QTest::newRow("empty rate counts 1") << "USD" << "20" << "" << "20.00" << "";
        QTest::newRow("unreadable rate counts 1") << "USD" << "20" << "x" << "20.00" << "x";
        // Zero or nothing tendered clears the amount instead of showing 0.00, and the typed rate
        // is kept.
        QTest::newRow("EUR 0 empties") << "EUR" << "0" << "4000" << "" << "4000";
        QTest::newRow("EUR empty empties") << "EUR" << "" << "4000" << "" << "4000";
        // In UGX there is nothing to convert: the amount is the tendered text itself, "100" and
        // not "100.00", and the rate left from the other currency goes back to 1.
        QTest::newRow("back to UGX as typed") << "UGX" << "100" << "3650" << "100" << "1";
        QTest::newRow("UGX empty") << "UGX" << "" << "1" << "" << "1";
        // 0.01 × 0.5 is 0.005, exactly half a hundredth, and goes up to 0.01.
        QTest::newRow("rounded once, halves up") << "USD" << "0.01" << "0.5" << "0.01" << "0.5";
        // The exact product is 121671.165, another half, so it must give 121671.17. A binary
        // double near that value could fall just below the half and round down.
        QTest::newRow("exact product") << "USD" << "33.33" << "3650.5" << "121671.17" << "3650.5";
    }
    void recalcTable()
    {
        QFETCH(QString, currency);
        QFETCH(QString, tendered);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        QFETCH(QString, rateAfter);
        const Converted c = recalc(currency, tendered, rate);
        QCOMPARE(c.amount, amount);
        QCOMPARE(c.rate, rateAfter);
    }

    void salesPresets()
    {
        // Sunday 8 March 2026, 12:00 in the machine's zone: the week began on Monday the 2nd.
        const QDateTime sunday(QDate(2026, 3, 8), QTime(12, 0));
        // Noon in New York on this date is 16:00 UTC and 19:00 in UTC+3, so the range ends on
        // Sunday the 8th. Sunday closes the week here, it does not open one.
        QCOMPARE(salesPreset(QStringLiteral("week"), sunday), qMakePair(QStringLiteral("2026-03-02"), todayUtc3(sunday)));
        const QDateTime monday(QDate(2026, 3, 9), QTime(12, 0));
        const auto week = salesPreset(QStringLiteral("week"), monday);
        // On a Monday the week has just begun, so its first and last day are the same.
        QCOMPARE(week.first, week.second);
        QCOMPARE(salesPreset(QStringLiteral("yesterday"), monday).first, QStringLiteral("2026-03-08"));
        QCOMPARE(salesPreset(QStringLiteral("month"), monday).first, QStringLiteral("2026-03-01"));
    }

    void salesNetCashAndPages()
    {
        // A netCash that is present is used even when it is 0. Taking zero for missing would fall
        // back to the total collected and give 500.
        QCOMPARE(salesNetCash(parse(R"({"summary":{"netCash":0,"totalCollected":500}})")), Money());
        // Without netCash the figure is worked out as 100.1 + 0.2 - 300 = -199.7, so it can be
        // negative.
        QCOMPARE(salesNetCash(parse(R"({"summary":{"totalCollected":"100.1"},"otherIncome":{"total":"0.2"},
                                        "expenditures":{"total":300}})")),
                 Money::parse(u"-199.7").value());
        // No rows still make one page. With 100 rows to a page, 100 fit on the first and the 101st
        // opens a second.
        QCOMPARE(pageCount(0), 1);
        QCOMPARE(pageCount(100), 1);
        QCOMPARE(pageCount(101), 2);
        QVERIFY(salesRowPasses(parse(R"({"services":"Malaria RDT"})"), QStringLiteral("rdt")));
        // The billed amount is not part of the searched text, unlike the amount in the cashbook
        // search.
        QVERIFY(!salesRowPasses(parse(R"({"billed":500})"), QStringLiteral("500")));
    }

    void searchQueryHasPresentCriteriaOnly()
    {
        // Text made only of blanks counts as absent, so no criterion is left and the query is
        // empty.
        QVERIFY(searchQuery(QStringLiteral("   "), QString(), QString()).isEmpty());
        QCOMPARE(searchQuery(QString(), QStringLiteral("2026-03-01"), QString()).encoded(), QByteArray("dateFrom=2026-03-01"));
        // The text is trimmed before encoding. The inner space travels as %20 and the slash as
        // %2F, and the absent start date leaves no empty parameter behind.
        QCOMPARE(searchQuery(QStringLiteral(" INV 1/2 "), QString(), QStringLiteral("2026-03-02")).encoded(),
                 QByteArray("q=INV%201%2F2&dateTo=2026-03-02"));
    }

    void expenditureFilters()
    {
        const json::object r = parse(R"({"expenditureDate":"2026-03-02","category":"Pharmacy-001","description":"Gloves",
                                          "givenTo":"MedSupply","amount":"1,000"})");
        QVERIFY(expenditurePasses(r, QStringLiteral("2026-03-02"), QStringLiteral("2026-03-02"), QStringLiteral("ALL"), QString()));
        QVERIFY(!expenditurePasses(r, QStringLiteral("2026-03-03"), QString(), QStringLiteral("ALL"), QString()));
        // Without an expenditureDate, createdAt stands in. 23:00 UTC is already the 3rd in UTC+3,
        // yet a To of the 2nd keeps the record, so the date is taken as written.
        QVERIFY(expenditurePasses(parse(R"({"createdAt":"2026-03-02T23:00:00Z"})"), QString(), QStringLiteral("2026-03-02"),
                                  QStringLiteral("ALL"), QString()));
        // A record without any date is hidden by a From and kept by a To alone, the same rule as
        // for refund requests.
        QVERIFY(!expenditurePasses(parse(R"({})"), QStringLiteral("2026-01-01"), QString(), QStringLiteral("ALL"), QString()));
        QVERIFY(expenditurePasses(parse(R"({})"), QString(), QStringLiteral("2026-01-01"), QStringLiteral("ALL"), QString()));
        QVERIFY(expenditurePasses(r, QString(), QString(), QStringLiteral("ALL"), QStringLiteral("MEDSUPPLY")));
        QVERIFY(expenditurePasses(r, QString(), QString(), QStringLiteral("ALL"), QStringLiteral(" ")));
        // Any category other than ALL must be the record's own, and this one is Pharmacy-001.
        QVERIFY(!expenditurePasses(r, QString(), QString(), QStringLiteral("Laundry-011"), QString()));
        // "1,000" is no amount: it adds 0.
        QVERIFY(J(r)["amount"].money().isZero());
        QCOMPARE(costCentres().size(), 32);
        // Pins the order as well as the count: adding or removing a centre ahead of index 5 would
        // shift this entry.
        QVERIFY(costCentres().at(5).endsWith(QLatin1String("-020")));
    }
};

QTEST_GUILESS_MAIN(FinanceRules)
#include "tst_finance_rules.moc"
