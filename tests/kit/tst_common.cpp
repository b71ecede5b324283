// The JSON readers and formatters every screen shows records through.
#include "core/agent/agent_failure.h"
#include "core/api/api_exception.h"
#include "core/common.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <time.h>

// Checks the functions that read values out of parsed JSON and turn them into display text. Most
// checks are data driven: a slot ending in `_data` fills a table and the slot of the same name
// runs once per row. Inputs are JSON text that goes through parsed(), so the reader sees a value
// as the parser builds it, and record lists are compared as compact JSON made by records(). The
// time zone is fixed during static initialisation, so the date expectations can be written as
// literal local times. The metatype declaration lets an exception pointer travel through a test
// column.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Local time is East Africa Time (UTC+3, no daylight saving) for the whole run, set before
// anything reads the local zone.
const bool kZoneSet = [] {
    // Runs as a static initialiser, before main(). The order matters: tzset() loads the zone from
    // TZ, so the variable has to be set first.
    qputenv("TZ", "Africa/Kampala");
    tzset();
    return true;
}();

// Returns the parsed value by copy. The argument is a plain C string, so the QByteArray
// temporaries that callers pass only need to live until the call ends.
json::value parsed(const char *text)
{
    auto value = jsonio::parse(text);
    // qFatal() ends the program, so the dereference below is reached only with a value. A broken
    // literal is a mistake in the test itself, not a failed check.
    if (!value)
        qFatal("bad JSON in a test: %s", text);
    return *value;
}

// Joins the records into one JSON string, so a single QCOMPARE covers the number of records, their
// order and the order of keys inside each, and a failure prints both sides.
QString records(const Records &list)
{
    json::array array;
    for (const json::object &record : list)
        array.push_back(record);
    return QString::fromUtf8(jsonio::serialize(array));
}

// Takes the exception by value under its own type E, so the pointer holds exactly that class.
// Through a base class reference the derived part would be cut off and failureText() could not
// tell the classes apart.
template<typename E>
std::exception_ptr thrown(E e)
{
    return std::make_exception_ptr(std::move(e));
}

} // namespace

// Several slots share their name with the function they test. Inside the class the slot hides the
// function, which is why the calls are written with a leading `::`.
class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before the other slots. The initialiser returns true and static storage
    // starts as false, so the check shows that the zone code has run.
    void initTestCase() { QVERIFY(kZoneSet); }

    void rows_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("expected");

        // The same keys in the same order as the rows below assume: a list under "data" is
        // preferred to one under "items", and that to one under "patients".
        const QStringList byDefault{"data", "items", "patients"};
        QTest::newRow("data first") << R"({"items":[{"i":1}],"data":[{"d":1}]})" << byDefault << R"([{"d":1}])";
        // The search looks for the first key holding a list, not the first key present: "data" is
        // an object and "items" a string, so "patients" supplies the records.
        QTest::newRow("a key that is no list is passed over")
            << R"({"data":{"d":1},"items":"x","patients":[{"p":1}]})" << byDefault << R"([{"p":1}])";
        // The inner list [{"b":1}] is dropped as a whole. Its object is not lifted out into the
        // result.
        QTest::newRow("non-object elements dropped, order kept")
            << R"({"items":[{"a":1},2,"x",null,[{"b":1}],{"a":2}]})" << byDefault << R"([{"a":1},{"a":2}])";
        // An empty list ends the search. Falling through to "items" would show records from
        // another key when the right answer is that there are none.
        QTest::newRow("an empty list still wins") << R"({"data":[],"items":[{"i":1}]})" << byDefault << "[]";
        QTest::newRow("no list at all") << R"({"total":3})" << byDefault << "[]";
        // The order of the keys argument decides, not the order in the reply: "sites" comes
        // earlier in the text, but "rows" is asked for first. "data" is not asked for, so it is
        // ignored.
        QTest::newRow("own keys, in their order")
            << R"({"data":[{"d":1}],"sites":[{"s":1}],"rows":[{"r":1}]})" << QStringList{"rows", "sites"}
            << R"([{"r":1}])";
        QTest::newRow("record keys keep their order")
            << R"({"data":[{"z":1,"a":2,"m":3}]})" << byDefault << R"([{"z":1,"a":2,"m":3}])";
    }
    void rows()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, keys);
        QFETCH(QString, expected);
        QCOMPARE(records(::rows(parsed(reply.toUtf8()).as_object(), keys)), expected);
        // Taken out of a reply instead of copied: the same records.
        json::object taken = parsed(reply.toUtf8()).as_object();
        // Parsed a second time because the move may empty the object. The result must not depend
        // on which way the reply is handed over.
        QCOMPARE(records(::rows(std::move(taken), keys)), expected);
    }

    // Leaves the keys argument out. The reply holds its list under "patients" alone, so the
    // default keys must include that one.
    void defaultRowsKeys()
    {
        const json::value reply = parsed(R"({"patients":[{"p":1}]})");
        QCOMPARE(records(::rows(reply.as_object())), R"([{"p":1}])");
    }

    void listsAndMapsOfWrongTypes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("asList");
        QTest::addColumn<QString>("asMap");

        QTest::newRow("list") << R"([{"a":1},3,{"b":2}])" << R"([{"a":1},{"b":2}])" << "{}";
        QTest::newRow("object") << R"({"a":[{"x":1}]})" << "[]" << R"({"a":[{"x":1}]})";
        // A string that happens to contain JSON is still a string: it is not parsed again, so both
        // readers give an empty result.
        QTest::newRow("text") << "\"[{\\\"a\\\":1}]\"" << "[]" << "{}"; // the JSON text "[{\"a\":1}]"
        QTest::newRow("number") << "5" << "[]" << "{}";
        QTest::newRow("null") << "null" << "[]" << "{}";
    }
    void listsAndMapsOfWrongTypes()
    {
        QFETCH(QString, value);
        QFETCH(QString, asList);
        QFETCH(QString, asMap);
        const json::value v = parsed(value.toUtf8());
        // Neither reader fails on a wrong type. A list read as a map, or a map read as a list,
        // comes back empty, and jl() also drops elements that are not objects, such as the 3 in
        // the first row.
        QCOMPARE(records(jl(v)), asList);
        QCOMPARE(QString::fromUtf8(jsonio::serialize(jm(v))), asMap);
    }

    // jf() keeps a missing key apart from a key holding null: the first gives a null pointer, the
    // second a pointer to a null value. The readers accept the null pointer and return their empty
    // result, so callers can nest the calls without a check.
    void absentValues()
    {
        const json::object record = parsed(R"({"a":null})").as_object();
        QVERIFY(jf(record, "missing") == nullptr);
        QVERIFY(jf(record, "a") && jf(record, "a")->is_null());
        QVERIFY(jl(jf(record, "missing")).empty());
        QVERIFY(jm(jf(record, "missing")).empty());
        QCOMPARE(::jn(jf(record, "missing")), 0.0);
        QCOMPARE(::jtext(jf(record, "missing")), QString());
        QCOMPARE(::jd(jf(record, "missing")), "—");
    }

    void jn_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("expected");

        QTest::newRow("whole number") << "12" << 12.0;
        QTest::newRow("real number") << "-12.75" << -12.75;
        // This is 2^64 - 1, above the signed 64-bit range, so a reader that went through a signed
        // integer would get it wrong.
        QTest::newRow("large unsigned") << "18446744073709551615" << 18446744073709551615.0;
        QTest::newRow("text") << R"("1500.5")" << 1500.5;
        QTest::newRow("text with a sign") << R"("+7")" << 7.0;
        QTest::newRow("negative text") << R"("-0.25")" << -0.25;
        QTest::newRow("leading point") << R"(".5")" << 0.5;
        QTest::newRow("trailing point") << R"("5.")" << 5.0;
        QTest::newRow("exponent") << R"("1e3")" << 1000.0;
        // Blanks are accepted at the ends only. The rows below show that a blank or a comma
        // between digits makes the whole text count as 0, not as the digits before it.
        QTest::newRow("blanks around are allowed") << R"(" 12 ")" << 12.0;
        QTest::newRow("thousands separator") << R"("1,234")" << 0.0;
        QTest::newRow("blank inside") << R"("1 234")" << 0.0;
        QTest::newRow("currency") << R"("UGX 100")" << 0.0;
        QTest::newRow("empty text") << R"("")" << 0.0;
        // Text that would give a value that is not finite reads as 0. One NaN in a sum would turn
        // the whole sum into NaN.
        QTest::newRow("NaN text") << R"("NaN")" << 0.0;
        QTest::newRow("Infinity text") << R"("Infinity")" << 0.0;
        QTest::newRow("too large text") << R"("1e999")" << 0.0;
        QTest::newRow("hexadecimal") << R"("0x10")" << 0.0;
        QTest::newRow("non-ASCII digits") << R"("١٢")" << 0.0;
        // Booleans are not counted as 1 and 0; true reads as 0 as well.
        QTest::newRow("true") << "true" << 0.0;
        QTest::newRow("false") << "false" << 0.0;
        QTest::newRow("null") << "null" << 0.0;
        QTest::newRow("list") << "[1]" << 0.0;
        QTest::newRow("object") << R"({"a":1})" << 0.0;
    }
    void jn()
    {
        QFETCH(QString, value);
        QFETCH(double, expected);
        // QCOMPARE on doubles allows a tiny relative difference, but against an expected 0.0
        // nothing except zero passes, so the rejected inputs are checked exactly.
        QCOMPARE(::jn(parsed(value.toUtf8())), expected);
    }

    void jtext_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("text") << R"("Nakato")" << "Nakato";
        QTest::newRow("text with escapes") << "\"a\\\"b\\u00e9\"" << "a\"bé";
        QTest::newRow("whole number") << "12" << "12";
        QTest::newRow("negative whole") << "-12" << "-12";
        // The parser keeps 12 and 12.0 apart as integer and double, and the text shows it: a
        // double with a whole value keeps its ".0".
        QTest::newRow("written with .0") << "12.0" << "12.0";
        QTest::newRow("real") << "1.5" << "1.5";
        QTest::newRow("money without exponent") << "1500000.0" << "1500000.0";
        QTest::newRow("big money") << "123456789012.5" << "123456789012.5";
        QTest::newRow("shortest digits") << "0.1" << "0.1";
        // The notation follows the value, not the way it was written: 1.5e3 becomes 1500.0, while
        // 1e-7 and 1e21 are shown with an exponent.
        QTest::newRow("exponent written, plain value") << "1.5e3" << "1500.0";
        QTest::newRow("tiny") << "1e-7" << "1e-7";
        QTest::newRow("huge") << "1e21" << "1e+21";
        QTest::newRow("negative zero") << "-0.0" << "-0.0";
        QTest::newRow("large unsigned") << "18446744073709551615" << "18446744073709551615";
        QTest::newRow("true") << "true" << "true";
        QTest::newRow("false") << "false" << "false";
        QTest::newRow("null") << "null" << "";
        // Lists and objects become compact JSON. Blanks between tokens go, while escapes inside
        // strings, the ".0" and the key order stay.
        QTest::newRow("list") << R"([1, "a\n" ,{"b":null},12.0,[]])" << R"([1,"a\n",{"b":null},12.0,[]])";
        QTest::newRow("object, keys in order") << R"({ "z":1.5, "a\tb":{} })" << R"({"z":1.5,"a\tb":{}})";
    }
    void jtext()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(::jtext(parsed(value.toUtf8())), expected);
    }

    // JSON has no literal for these values, so they cannot come through parsed() and are built
    // directly.
    void jtextOfNonFiniteDoubles()
    {
        QCOMPARE(::jtext(json::value(std::numeric_limits<double>::quiet_NaN())), "NaN");
        QCOMPARE(::jtext(json::value(-std::numeric_limits<double>::infinity())), "-Infinity");
    }

    void jd_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("year");
        QTest::addColumn<QString>("expected");

        QTest::newRow("date only, local midnight") << R"("2025-03-07")" << false << true << "07 Mar 2025";
        // Shows that a date alone means local midnight. Read as midnight UTC it would appear here
        // as 03:00.
        QTest::newRow("date only, with time") << R"("2025-03-07")" << true << true << "07 Mar 2025, 00:00";
        QTest::newRow("without year") << R"("2025-03-07")" << false << false << "07 Mar";
        QTest::newRow("without year, with time") << R"("2025-12-01T10:00:00")" << true << false << "01 Dec, 10:00";
        QTest::newRow("UTC moves to local +3 h") << R"("2025-03-07T09:05:00Z")" << true << true << "07 Mar 2025, 12:05";
        QTest::newRow("UTC late evening is the next local day")
            << R"("2025-03-07T22:30:00Z")" << true << true << "08 Mar 2025, 01:30";
        QTest::newRow("UTC new year's eve") << R"("2025-12-31T21:00:00.000Z")" << true << true << "01 Jan 2026, 00:00";
        QTest::newRow("no zone is local already") << R"("2025-03-07T09:05:00")" << true << true << "07 Mar 2025, 09:05";
        QTest::newRow("blank as separator") << R"("2025-03-07 09:05")" << true << true << "07 Mar 2025, 09:05";
        // 09:05 at +05:30 is 03:35 UTC, and three hours more give 06:35 local. In the next row
        // 09:05 at -01:00 is 10:05 UTC, so 13:05 local.
        QTest::newRow("offset +05:30") << R"("2025-03-07T09:05:00+05:30")" << true << true << "07 Mar 2025, 06:35";
        QTest::newRow("offset -0100") << R"("2025-03-07T09:05:00-0100")" << true << true << "07 Mar 2025, 13:05";
        QTest::newRow("offset +03") << R"("2025-03-07T09:05:00+03")" << true << true << "07 Mar 2025, 09:05";
        // Seconds are cut, not rounded: 09:05:59.999999 stays in minute 05.
        QTest::newRow("fraction of seconds") << R"("2025-03-07T09:05:59.999999Z")" << true << true << "07 Mar 2025, 12:05";
        QTest::newRow("lower-case t and z") << R"("2025-03-07t09:05:00z")" << true << true << "07 Mar 2025, 12:05";
        QTest::newRow("not a day") << R"("2025-02-30")" << false << true << "—";
        QTest::newRow("not an hour") << R"("2025-03-07T25:00:00Z")" << true << true << "—";
        QTest::newRow("zone out of range") << R"("2025-03-07T09:00:00+24:00")" << true << true << "—";
        QTest::newRow("words") << R"("yesterday")" << false << true << "—";
        QTest::newRow("slashes") << R"("07/03/2025")" << false << true << "—";
        // The whole text must be a date. A valid beginning followed by something else is refused.
        QTest::newRow("trailing text") << R"("2025-03-07x")" << false << true << "—";
        QTest::newRow("empty") << R"("")" << false << true << "—";
        QTest::newRow("null") << "null" << false << true << "—";
        QTest::newRow("true") << "true" << false << true << "—";
    }
    void jd()
    {
        QFETCH(QString, value);
        QFETCH(bool, time);
        QFETCH(bool, year);
        QFETCH(QString, expected);
        QCOMPARE(::jd(parsed(value.toUtf8()), time, year), expected);
    }

    void allMonthAbbreviations()
    {
        QStringList months;
        // Each text has the form "15 Jan 2025", so the three characters from position 3 are the
        // month. The month number is padded to two digits to make a valid ISO date.
        for (int m = 1; m <= 12; ++m)
            months << ::jd(json::value(QStringLiteral("2025-%1-15").arg(m, 2, 10, QLatin1Char('0')).toStdString()))
                          .mid(3, 3);
        QCOMPARE(months.join(' '), "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec");
    }

    void parseDateKeepsMilliseconds()
    {
        const auto at = parseDate("2025-03-07T09:05:07.25Z");
        QVERIFY(at);
        // ".25" is a fraction of a second, so it means 250 ms and not 25. The result carries local
        // time, hence the conversion before comparing with a UTC value.
        QCOMPARE(at->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(9, 5, 7, 250), Qt::UTC));
        QCOMPARE(at->timeSpec(), Qt::LocalTime);
        QCOMPARE(parseDate("2025-03-07")->time(), QTime(0, 0));
    }

    void jfmt_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("expected");

        QTest::newRow("zero") << 0.0 << "0";
        // The sign is decided before rounding by whether the number is below 0. Negative zero is
        // not, so it shows "0", while -0.4 is and shows "-0".
        QTest::newRow("negative zero is not below 0") << -0.0 << "0";
        QTest::newRow("0.4 down") << 0.4 << "0";
        QTest::newRow("0.5 up") << 0.5 << "1";
        QTest::newRow("-0.4 keeps its sign") << -0.4 << "-0";
        QTest::newRow("-0.5 away from zero") << -0.5 << "-1";
        // Halves go away from zero. Rounding halves to the even number would give 2 here.
        QTest::newRow("2.5 away from zero") << 2.5 << "3";
        QTest::newRow("three digits") << 999.0 << "999";
        // Grouping has to follow rounding: 999.5 becomes 1000 first and only then gets its comma.
        QTest::newRow("rounds into a new group") << 999.5 << "1,000";
        QTest::newRow("1234567.5") << 1234567.5 << "1,234,568";
        QTest::newRow("-1234.5") << -1234.5 << "-1,235";
        QTest::newRow("-999") << -999.0 << "-999";
        // 1e20 does not fit a 64-bit integer, so the digits cannot be produced by a cast to one.
        QTest::newRow("beyond 64-bit integers") << 1e20 << "100,000,000,000,000,000,000";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "—";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "—";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "—";
    }
    void jfmt()
    {
        QFETCH(double, number);
        QFETCH(QString, expected);
        QCOMPARE(::jfmt(number), expected);
    }

    // Money goes in, not a double. The sign stands after the currency, and .49 rounds toward zero
    // here because it is less than a half.
    void ugxIsJfmtWithPrefix() { QCOMPARE(ugx(*Money::parse(u"-1234567.49")), "UGX -1,234,567"); }

    void shortAndLongDate_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("longText");

        QTest::newRow("UTC to local") << R"("2025-03-07T21:05:00Z")" << "2025-03-08 00:05" << "8 March 2025";
        QTest::newRow("date only") << R"("2025-03-07")" << "2025-03-07 00:00" << "7 March 2025";
        QTest::newRow("two-digit day") << R"("2024-11-23T08:00:00")" << "2024-11-23 08:00" << "23 November 2024";
        // The two formats differ for a value that is no date: the short one is empty, the long one
        // shows a dash. A bare number such as 45 is no date either, so it is not taken as a
        // timestamp.
        QTest::newRow("not a date") << R"("soon")" << "" << "—";
        QTest::newRow("null") << "null" << "" << "—";
        QTest::newRow("number") << "45" << "" << "—";
    }
    void shortAndLongDate()
    {
        QFETCH(QString, value);
        QFETCH(QString, shortText);
        QFETCH(QString, longText);
        const json::value v = parsed(value.toUtf8());
        QCOMPARE(shortDate(v), shortText);
        QCOMPARE(longDate(v), longText);
    }

    void pname_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");

        QTest::newRow("both") << R"({"firstName":"Sarah","lastName":"Nakato"})" << "Sarah Nakato";
        QTest::newRow("first only") << R"({"firstName":"Sarah"})" << "Sarah";
        QTest::newRow("last only") << R"({"lastName":"Nakato"})" << "Nakato";
        QTest::newRow("null parts") << R"({"firstName":null,"lastName":"Nakato"})" << "Nakato";
        // Trimming applies to the joined name, not to each part: one trailing blank, the separator
        // and one leading blank leave three blanks in the middle.
        QTest::newRow("blanks trimmed") << R"({"firstName":"  Sarah ","lastName":" Nakato  "})" << "Sarah   Nakato";
        QTest::newRow("neither") << R"({"id":"p1"})" << "";
    }
    void pname()
    {
        QFETCH(QString, record);
        QFETCH(QString, expected);
        QCOMPARE(::pname(parsed(record.toUtf8()).as_object()), expected);
    }

    void methodLabel_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");

        QTest::newRow("cash") << "CASH" << "Cash";
        QTest::newRow("mobile money") << "MOMO_MANUAL" << "Mobile Money";
        QTest::newRow("bank") << "BANK" << "Bank Transfer";
        QTest::newRow("cheque") << "CHEQUE" << "Cheque";
        // An unknown code is returned as it came, so a new payment method still shows something.
        // The match is exact, so "cash" counts as unknown.
        QTest::newRow("other code as itself") << "CARD" << "CARD";
        QTest::newRow("case matters") << "cash" << "cash";
        QTest::newRow("empty") << "" << "";
    }
    void methodLabel()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(::methodLabel(code), expected);
    }

    void jsonDecodeBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("result"); // compact JSON, or the beginning of the failure's text

        QTest::newRow("object") << QByteArray(R"({"a":"é","b":[1,true]})") << R"({"a":"é","b":[1,true]})";
        QTest::newRow("list") << QByteArray("[1]") << "[1]";
        // 0xC3 announces a two-byte character, but 0x28 is not a continuation byte. In the next
        // row a three-byte character is cut off after two bytes by the closing quote.
        QTest::newRow("invalid byte in a text") << QByteArray("{\"a\":\"\xC3\x28\"}") << "The text is not valid UTF-8";
        QTest::newRow("cut multi-byte character") << QByteArray("\"ab\xE2\x82\"") << "The text is not valid UTF-8";
        QTest::newRow("overlong encoding") << QByteArray("\"\xC0\xAF\"") << "The text is not valid UTF-8";
        QTest::newRow("Latin-1 text") << QByteArray("\"caf\xE9\"") << "The text is not valid UTF-8";
        QTest::newRow("bad JSON") << QByteArray("{\"a\":}") << "The text is not valid JSON: ";
        QTest::newRow("trailing text") << QByteArray("{} x") << "The text is not valid JSON: ";
        // No bytes at all are valid UTF-8, so the failure comes from the JSON step.
        QTest::newRow("empty") << QByteArray() << "The text is not valid JSON: ";
    }
    void jsonDecodeBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, result);
        // One column serves both outcomes. If decoding succeeds where a failure is expected, the
        // serialised value is compared with the message and the row fails. For failures only the
        // beginning is compared, because the parser's own detail may follow.
        try {
            const json::value value = ::jsonDecodeBytes(bytes);
            QCOMPARE(QString::fromUtf8(jsonio::serialize(value)), result);
        } catch (const std::runtime_error &e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.startsWith(result), qPrintable(text));
            // A screen shows it through the failure text unchanged.
            QCOMPARE(::failureText(std::current_exception()), text);
        }
    }

    void failureText_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("expected");

        QTest::newRow("backend refusal") << thrown(ApiException("Insufficient balance", QString("CONFLICT")))
                                         << "Insufficient balance";
        // Messages of ApiException and AgentFailure are shown word for word. From the other
        // exceptions, the transport error included, the first "Exception: " is removed.
        QTest::newRow("backend message is never cut")
            << thrown(ApiException("Exception: kept as sent")) << "Exception: kept as sent";
        QTest::newRow("agent failure") << thrown(AgentFailure("Exception: backup folder missing"))
                                       << "Exception: backup folder missing";
        QTest::newRow("transport error")
            << thrown(ApiTransportError(ApiTransportError::Kind::Timeout, "Exception: The request timed out"))
            << "The request timed out";
        QTest::newRow("only the first occurrence")
            << thrown(std::runtime_error("Exception: a Exception: b")) << "a Exception: b";
        // The prefix is removed wherever it first occurs, not just at the start, so
        // "FormatException: bad" loses its middle and becomes "Formatbad".
        QTest::newRow("inside a word too") << thrown(std::runtime_error("FormatException: bad"))
                                           << "Formatbad";
        QTest::newRow("no prefix") << thrown(std::runtime_error("Disk full")) << "Disk full";
        QTest::newRow("UTF-8 text") << thrown(std::runtime_error("Fichier réservé")) << "Fichier réservé";
        QTest::newRow("not an exception class") << std::make_exception_ptr(42) << "Unknown error";
        // Rethrowing a null exception pointer is undefined, so failureText() has to deal with this
        // case before any rethrow.
        QTest::newRow("nothing") << std::exception_ptr() << "Unknown error";
    }
    void failureText()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, expected);
        QCOMPARE(::failureText(failure), expected);
    }
};

// Nothing here needs a widget or a display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
