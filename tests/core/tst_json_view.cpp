// The JSON view every screen reads replies through: lookups that never fail, the readers' rules for
// absent, null and wrong kinds, list iteration without copies, and QString in and out of values.
#include "core/common.h"
#include "core/json_view.h"
#include "core/money.h"

#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <time.h>

namespace {

// Checks how parsed JSON is read, searched, dated and written back as text. The process is put on
// Kampala time while statics are initialised, before main() runs, and the expected local times
// rest on that zone. The reader tests look through J at one parsed reply that lives as long as the
// process, so they can compare addresses to show that nothing was copied. The folding and date
// tests build small values of their own and hold the quick paths against toLower() and jd(). The
// zone belongs to the whole process, so a test that changes it must put it back.
const bool kZoneSet = [] {
    qputenv("TZ", "Africa/Kampala"); // UTC+3 all year
    tzset();
    return true;
}();

// Stops the whole program on text that does not parse, printing that text, so the tests can use
// the value without checking it.
json::value parsed(const char *text)
{
    auto value = jsonio::parse(text);
    if (!value)
        qFatal("bad JSON in a test: %s", text);
    return *value;
}

// One reply with a value of every kind, nested.
const json::value &reply()
{
    // Parsed at the first call and kept from then on. Every caller gets the same object, which the
    // address comparisons below depend on.
    static const json::value value = parsed(R"({
        "settings": {"featureFlags": {"radiologyEnabled": true, "labEnabled": "true", "pharmacy": 1,
                                      "billing": false, "inpatients": null}},
        "whole": 12, "real": 12.0, "half": 0.5, "big": 18446744073709551615, "text": " 1500.5 ",
        "grouped": "1,234", "flagText": "true", "none": null, "list": [{"a": 1}, 2, "x", null, [3], {"a": 2}],
        "object": {"k": [1, 2.5, "s"]}, "date": "2025-03-07T11:05:00Z", "dateOnly": "2025-03-07",
        "notDate": "07/03/2025"})");
    return value;
}

} // namespace

class TestJsonView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(kZoneSet); }

    // What every reader answers for each kind of value, and for a lookup that fell through.
    void readers_data()
    {
        QTest::addColumn<QString>("path"); // keys joined by "."
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("str");
        QTest::addColumn<double>("num");
        // Money is compared in whole hundredths, so 0.5 is 50 and 12 is 1200, with no rounding in
        // the comparison.
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<bool>("flag");

        // A flag has a text but no number: num() gives 0 for true, not 1.
        QTest::newRow("nested true") << "settings.featureFlags.radiologyEnabled" << true << "true" << 0.0 << qint64(0) << true;
        QTest::newRow("the text true is no flag") << "settings.featureFlags.labEnabled" << true << "true" << 0.0 << qint64(0) << false;
        QTest::newRow("1 is no flag") << "settings.featureFlags.pharmacy" << true << "1" << 1.0 << qint64(100) << false;
        QTest::newRow("false") << "settings.featureFlags.billing" << true << "false" << 0.0 << qint64(0) << false;
        // null counts as not there: has() is false and the text is empty, just as for the absent
        // key in the next row.
        QTest::newRow("null") << "settings.featureFlags.inpatients" << false << "" << 0.0 << qint64(0) << false;
        QTest::newRow("absent key") << "settings.featureFlags.missing" << false << "" << 0.0 << qint64(0) << false;
        // whole is the number 12, so "x" already finds nothing, and "y" is then looked up in that
        // empty result. Neither step may fail.
        QTest::newRow("key of a non-object") << "whole.x.y" << false << "" << 0.0 << qint64(0) << false;
        QTest::newRow("key of a list") << "list.a" << false << "" << 0.0 << qint64(0) << false;
        QTest::newRow("key of null") << "none.a" << false << "" << 0.0 << qint64(0) << false;
        QTest::newRow("integer as written") << "whole" << true << "12" << 12.0 << qint64(1200) << false;
        QTest::newRow("real keeps its .0") << "real" << true << "12.0" << 12.0 << qint64(1200) << false;
        QTest::newRow("half") << "half" << true << "0.5" << 0.5 << qint64(50) << false;
        // The value is 2 to the power 64 less 1, beyond what a qint64 holds even before it is
        // multiplied by 100. num() still answers, with the nearest double.
        QTest::newRow("largest unsigned: money out of range reads 0")
            << "big" << true << "18446744073709551615" << 18446744073709551615.0 << qint64(0) << false;
        // str() keeps the blanks, while the number readers look past them: 1500.5 gives 150050
        // hundredths.
        QTest::newRow("text with blanks around a number")
            << "text" << true << " 1500.5 " << 1500.5 << qint64(150050) << false;
        // The whole text has to be a number. Reading up to the comma would give 1, and dropping
        // the comma 1234; both are wrong here.
        QTest::newRow("thousands separator is no number") << "grouped" << true << "1,234" << 0.0 << qint64(0) << false;
        QTest::newRow("list as compact JSON") << "object.k" << true << "[1,2.5,\"s\"]" << 0.0 << qint64(0) << false;
        QTest::newRow("object as compact JSON") << "object" << true << "{\"k\":[1,2.5,\"s\"]}" << 0.0 << qint64(0) << false;
    }
    void readers()
    {
        QFETCH(QString, path);
        QFETCH(bool, has);
        QFETCH(QString, str);
        QFETCH(double, num);
        QFETCH(qint64, hundredths);
        QFETCH(bool, flag);
        J view(reply());
        // Each step replaces the view with the one found under the key. A lookup that falls
        // through gives an empty view, so the remaining keys can still be applied.
        for (const QString &key : path.split(QLatin1Char('.')))
            view = view[key];
        QCOMPARE(view.has(), has);
        QCOMPARE(view.str(), str);
        QCOMPARE(view.num(), num);
        QCOMPARE(view.money().hundredths(), hundredths);
        QCOMPARE(view.flag(), flag);
        // The short forms read exactly as the view does.
        QCOMPARE(jtext(view.value()), str);
        QCOMPARE(jn(view.value()), num);
    }

    void readsAnObjectInPlace()
    {
        // This has to be a reference: a copy would have another address and the comparisons below
        // would fail.
        const json::object &record = reply().as_object();
        const J view(record);
        QVERIFY(view.isObject());
        QCOMPARE(&view.object(), &record); // the record itself, not a copy
        // The J made here is gone at the end of the statement, but the reference it gave points
        // into the reply and not into the view.
        QCOMPARE(&J(record)["object"].object(), &record.at("object").as_object());
        QCOMPARE(&jm(record.at("object")), &record.at("object").as_object());
        // Not an object: one shared empty object.
        QVERIFY(J(record)["list"].object().empty());
        QVERIFY(J()["x"].object().empty());
        // The free functions follow the same rule: jf finds nothing under the missing key, and jm
        // turns that into an empty object.
        QVERIFY(jm(jf(record, "missing")).empty());
    }

    // The list holds six elements, with objects at positions 0 and 5. The addresses show that
    // iteration hands out those very objects and skips the rest.
    void objectsOfAListWithoutCopying()
    {
        const json::value &list = reply().as_object().at("list");
        QList<const json::object *> seen;
        // The J temporaries in this expression may be gone before the loop body first runs, so the
        // range from objects() must not depend on them, only on the reply.
        for (const json::object &element : J(reply())["list"].objects())
            seen << &element;
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0), &list.as_array().at(0).as_object());
        QCOMPARE(seen.at(1), &list.as_array().at(5).as_object());
        // count() covers the objects alone and gives 2, while size() covers every element and
        // gives 6.
        QCOMPARE(J(reply())["list"].objects().count(), std::size_t(2));
        QCOMPARE(J(reply())["list"].size(), std::size_t(6));
        // at() counts every element too, so position 1 is the number 2 and not the second object.
        QCOMPARE(J(reply())["list"].at(1).num(), 2.0);
        // Position 6 is one past the end and gives an empty view.
        QVERIFY(!J(reply())["list"].at(6).has());
        // Not a list, absent, a list without objects: nothing to iterate.
        QVERIFY(J(reply())["object"].objects().empty());
        QVERIFY(J(reply())["missing"].objects().empty());
        QVERIFY(J(reply())["object"]["k"].objects().empty());
        QCOMPARE(jl(reply().as_object().at("list")).size(), std::size_t(2));
    }

    void rowsOfAReplyTakenOrCopied()
    {
        // A reply kept by the caller is copied; one handed over gives the same rows, moved out.
        const json::object reply = parsed(R"({"items": [{"id": 1}, 2, {"id": 3}], "data": {"not": "a list"},
                                              "patients": [{"id": 9}]})").as_object();
        // With no key named, the rows come from "items". The number 2 in that list is dropped,
        // which leaves two rows, so position 1 is the object with id 3.
        const Records copied = rows(reply);
        QCOMPARE(copied.size(), std::size_t(2));
        QCOMPARE(json::serialize(copied.at(1)), std::string(R"({"id":3})"));
        // A fresh copy for each move, so that reply stays whole for the cases after it.
        json::object handed = reply;
        QVERIFY(rows(std::move(handed)) == copied);
        json::object other = reply;
        // A named key decides where the rows come from: "patients" has one, although "items" is
        // there as well.
        QCOMPARE(rows(std::move(other), {QStringLiteral("patients")}).size(), std::size_t(1));
        // A key that holds something other than a list gives no rows.
        QVERIFY(rows(json::object{{"data", 1}}).empty());
    }

    // The search texts worked out per reply fold case exactly as the typed text does.
    void searchFoldIsToLower_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("Nakato SARAH PT-00042");
        QTest::newRow("dash and digits") << QStringLiteral("ANC — Mother 12");
        QTest::newRow("accents") << QStringLiteral("ÉLODIE Müller");
        // In Unicode's full mapping İ lowers to i and a combining dot, so the folded text can be
        // longer than the typed one.
        QTest::newRow("dotted capital I") << QStringLiteral("İSTANBUL");
        QTest::newRow("greek") << QStringLiteral("ΣΟΦΙΑ");
        QTest::newRow("sharp s") << QStringLiteral("Straße ẞ");
        // These characters take two UTF-16 units each. 𐐀 has a lower-case form, so folding one
        // unit at a time would miss it.
        QTest::newRow("beyond the basic plane") << QStringLiteral("Ama 𐐀 😀");
        // Ⓐ and Ⅻ are not classed as letters in Unicode but still have lower-case forms, so a test
        // for letters would skip them.
        QTest::newRow("circled letters and numerals") << QStringLiteral("Ⓐ Ⅻ ward");
        QTest::newRow("empty") << QString();
    }
    void searchFoldIsToLower()
    {
        QFETCH(QString, text);
        QCOMPARE(searchFold(text), text.toLower());
    }

    // A search's folded text is what lowering the joined texts gives, by whichever path: plain
    // ASCII, other scripts, numbers, flags and absent parts.
    void foldedJoinAsLowering_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << R"({"a": "Grace", "b": "OKELLO", "c": "MAIN-0042"})" << "grace|okello|main-0042";
        QTest::newRow("accented") << R"({"a": "Élodie", "b": "NAKATO", "c": "x"})" << "élodie|nakato|x";
        QTest::newRow("greek capital") << R"({"a": "ΣΟΦΙΑ", "b": "Ab", "c": "C"})" << "σοφια|ab|c";
        QTest::newRow("number") << R"({"a": "Tel", "b": 772000111, "c": "X"})" << "tel|772000111|x";
        // The null gives an empty part, but its separator stays, so the later parts keep their
        // places.
        QTest::newRow("flag and null") << R"({"a": true, "b": null, "c": "Q"})" << "true||q";
        QTest::newRow("absent") << R"({"c": "Z"})" << "||z";
    }
    void foldedJoinAsLowering()
    {
        QFETCH(QString, record);
        QFETCH(QString, expected);
        const json::object r = parsed(record.toUtf8().constData()).as_object();
        const QString folded = foldedJoin({J(r)["a"], J(r)["b"], J(r)["c"]}, '|');
        QCOMPARE(folded, expected);
        // The slow way to the same text: join first, then lower everything. Both must agree
        // whichever path foldedJoin takes.
        QCOMPARE(folded, QStringList({J(r)["a"].str(), J(r)["b"].str(), J(r)["c"].str()}).join(QLatin1Char('|')).toLower());
        // No parts give an empty text without a separator.
        QCOMPARE(foldedJoin({}, '|'), QString());
    }

    // A quarter hour's day is made once for its plain UTC times; any other text each time it comes,
    // and a day that reads empty is made again rather than kept.
    void quarterHourDaysMadeOncePerQuarter()
    {
        QuarterHourDays days;
        int made = 0;
        // Parses the text, asks for its day and counts each time the day has to be made. The value
        // is a new local on each call, so a day can only be found again by its content, not by its
        // address.
        const auto day = [&](const char *text, const QString &answer = QStringLiteral("D")) {
            const json::value v = parsed(text);
            return days(&v, [&](const json::value *) { ++made; return answer; });
        };
        // All three lie between 20:45 and 21:00, with seconds, with a fraction and without
        // seconds, so only the first makes a day.
        for (const char *text : {R"("2025-03-07T20:45:00Z")", R"("2025-03-07T20:59:59.999Z")", R"("2025-03-07T20:50Z")"})
            QCOMPARE(day(text), QStringLiteral("D"));
        QCOMPARE(made, 1);
        // Seven texts, seven more days made, 1 + 7 = 8. Only the first is a plain UTC time whose
        // day is kept; an offset, minute 60, second 99, other text, a number and null are not.
        for (const char *text : {R"("2025-03-07T21:00:00Z")", R"("2025-03-07T21:00:00+03:00")", R"("2025-03-07T10:60:00Z")",
                                 R"("2025-03-07T10:07:99Z")", R"("someday")", "20250307", "null"})
            day(text);
        QCOMPARE(made, 8);
        day(R"("2025-03-07T21:00:05Z")"); // the quarter hour seen above
        QCOMPARE(made, 8);
        // Both times lie in one quarter hour, but the empty answer is not kept, so the second
        // makes it again: 8 + 2 = 10.
        day(R"("2025-03-07T22:00:00Z")", QString());
        day(R"("2025-03-07T22:01:00Z")", QString());
        QCOMPARE(made, 10);
        // After clear() even the first quarter hour has to be made anew, which brings the count to
        // 11.
        days.clear();
        day(R"("2025-03-07T20:45:00Z")");
        QCOMPARE(made, 11);
    }

    // Local times read from plain UTC texts through the day's offset agree with the full conversion
    // in every zone kind: none, whole-hour and half-hour daylight saving changes, a 45-minute offset;
    // any other text is left to the caller.
    void localWallClockAgreesWithTheSystemZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::newRow("no change") << QByteArray("Africa/Kampala") << QDate(2026, 3, 8);
        QTest::newRow("spring forward") << QByteArray("America/New_York") << QDate(2026, 3, 8);
        QTest::newRow("fall back") << QByteArray("America/New_York") << QDate(2026, 11, 1);
        // The clocks go back half an hour early on 5 April local time, which is still 4 April in
        // UTC.
        QTest::newRow("half-hour change") << QByteArray("Australia/Lord_Howe") << QDate(2026, 4, 4);
        QTest::newRow("quarter-hour offset") << QByteArray("Asia/Kathmandu") << QDate(2026, 6, 1);
    }
    void localWallClockAgreesWithTheSystemZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        qputenv("TZ", zone);
        tzset();
        // Runs on every way out, including the early return of a failed check, so later tests find
        // Kampala time again.
        const auto restore = qScopeGuard([] { qputenv("TZ", "Africa/Kampala"); tzset(); });
        // Made after the zone is set and new for each row, so no offset from another zone can be
        // carried over.
        LocalWallClock clock;
        // Walks from the day before to the end of the day after in steps of five minutes, 3 x 288
        // = 864 times, so the change is covered on whichever side of midnight UTC it falls.
        for (QDateTime at(day.addDays(-1), QTime(0, 0), Qt::UTC); at < QDateTime(day.addDays(2), QTime(0, 0), Qt::UTC); at = at.addSecs(300)) {
            const json::value v(at.toString(Qt::ISODate).toStdString());
            const std::optional<QDateTime> wall = clock(&v);
            QVERIFY(wall);
            QCOMPARE(dateText(*wall, true), jd(&v, true));
        }
        // Each of these must be refused and not guessed at: a day that does not exist, hour 24, an
        // offset, second 99, other text, a number and null.
        for (const char *text : {R"("2026-02-30T10:00Z")", R"("2026-03-07T24:00Z")", R"("2026-03-07T21:00:00+03:00")",
                                 R"("2026-03-07T10:07:99Z")", R"("someday")", "20260307", "null"}) {
            const json::value v = parsed(text);
            QVERIFY(!clock(&v));
        }
    }

    void dates()
    {
        const J view(reply());
        // 11:05 UTC is 14:05 in Kampala, three hours ahead.
        QCOMPARE(view["date"].date(), QDateTime(QDate(2025, 3, 7), QTime(14, 5)));
        // A date alone is midnight local time. Read as UTC it would come out as 03:00.
        QCOMPARE(view["dateOnly"].date(), QDateTime(QDate(2025, 3, 7), QTime(0, 0)));
        QVERIFY(!view["notDate"].date());
        QVERIFY(!view["none"].date());
        QVERIFY(!view["missing"].date());
        QVERIFY(!view["object"].date());
        QCOMPARE(jd(view["date"].value(), true), "07 Mar 2025, 14:05");
    }

    // Bodies are written from Qt strings directly; none goes out as null.
    void qStringsInAndOut()
    {
        const QString email = QStringLiteral("grace@example.ug");
        const QString name = QStringLiteral("Nakato \"Grace\" Ünal");
        // Only note gets a value; siteId is an empty optional, and the expected body has it as
        // null with its key kept.
        const std::optional<QString> siteId, note = QStringLiteral("é");
        const json::object body = jobject({{"email", email}, {"name", name}, {"siteId", siteId}, {"note", note}});
        const QString expected = QString::fromUtf8(
            "{\"email\":\"grace@example.ug\",\"name\":\"Nakato \\\"Grace\\\" Ünal\",\"siteId\":null,\"note\":\"é\"}");
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body)), expected);
        QCOMPARE(json::value_to<QString>(body.at("name")), name);
        // A number is not turned into text here: the conversion throws instead of giving "12".
        QVERIFY_THROWS_EXCEPTION(std::exception, json::value_to<QString>(json::value(12)));
        // Money goes out as its exact number.
        const json::object payment = jobject({{"amount", *Money::parse(u"1000.5")},
                                              {"total", Money::shillings(60000)},
                                              {"method", "CASH"},
                                              {"lines", jarray({QStringLiteral("a"), 2, true, nullptr})}});
        // The whole amount goes out as 60000 with no decimal part, whereas a double of that size
        // would be written as 60000.0.
        QCOMPARE(jsonio::serialize(payment),
                 QByteArray(R"({"amount":1000.5,"total":60000,"method":"CASH","lines":["a",2,true,null]})"));
    }

    // Doubles are written as their decimal text, as the backend writes them.
    void doublesAreWrittenAsDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("whole") << 12.0 << QByteArray("12.0");
        QTest::newRow("half") << 1000.5 << QByteArray("1000.5");
        QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
        QTest::newRow("negative") << -150000.0 << QByteArray("-150000.0");
        QTest::newRow("tiny takes an exponent") << 1e-7 << QByteArray("1e-7");
        // A NaN becomes null, so it cannot be read back; the check for finite values in the test
        // leaves it out.
        QTest::newRow("NaN has no JSON") << std::nan("") << QByteArray("null");
    }
    void doublesAreWrittenAsDecimals()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        // The .0 on whole numbers matters for the way back: as_double() wants a value stored as a
        // double, and a plain 12 would be parsed as an integer.
        QCOMPARE(jsonio::serialize(json::value(value)), text);
        // And they read back as the same number.
        if (std::isfinite(value))
            QCOMPARE(jsonio::parse(text)->as_double(), value);
    }
};

// A QCoreApplication without a display is enough, since the tests use only values, texts and
// dates.
QTEST_GUILESS_MAIN(TestJsonView)
#include "tst_json_view.moc"
