// The ward office's pure rules: readers and formatters, stay lengths, the picker's match, bed
// names and previews, occupancy, and the imported history's filters and the days they read.
#include "screens/inpatient/inpatient_rules.h"
#include "support/fixed_time_zone.h"

#include <QtTest>

using namespace InpatientRules;

namespace {

// Returns the object by value, so it outlives the temporary parse result. The text's top level
// must be an object; lists and bare values go through val.
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Takes JSON of any kind, so a text value needs its own quotes inside the raw literal: R"("soon")"
// is the string soon, while a bare soon would not parse.
json::value val(const char *text) { return json::parse(text); }

} // namespace

// Qt runs each private slot as a test of its own, and a slot ending in _data fills the rows for
// the slot of the same name, which then runs once per row. The functions under test get their
// clock, dashboard and filters as arguments, so no test depends on another having run first.
class TestInpatientRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives one JSON value, the whole number read from it and the text shown for it as
    // money. Halves round away from zero in both: 7.5 gives 8 and -2.5 gives -3, where rounding
    // halves upward would give -2. Null and letters count as 0.
    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<QString>("money");
        QTest::newRow("null") << "null" << qint64(0) << "0";
        QTest::newRow("text 7") << R"("7")" << qint64(7) << "7";
        QTest::newRow("text 7.5") << R"("7.5")" << qint64(8) << "8";
        QTest::newRow("text -2.5") << R"("-2.5")" << qint64(-3) << "-3";
        QTest::newRow("letters") << R"("x")" << qint64(0) << "0";
        QTest::newRow("2.6") << "2.6" << qint64(3) << "3";
        QTest::newRow("999.5") << "999.5" << qint64(1000) << "1,000";
        // Rounds to zero from below, and the shown text must then carry no minus sign.
        QTest::newRow("-0.4") << "-0.4" << qint64(0) << "0";
        QTest::newRow("1234567.5") << "1234567.5" << qint64(1234568) << "1,234,568";
        QTest::newRow("-1234567") << "-1234567" << qint64(-1234567) << "-1,234,567";
    }
    void readers()
    {
        QFETCH(QString, json);
        QFETCH(qint64, whole);
        QFETCH(QString, money);
        const json::value v = json::parse(json.toStdString());
        QCOMPARE(_i(v), whole);
        const double d = v.is_string() ? QString::fromStdString(std::string(v.as_string())).toDouble() : (v.is_null() ? 0.0 : v.to_number<double>());
        QCOMPARE(_fmt(d), money);
    }

    void moneyFormNeverShowsMinusZero()
    {
        // The same rounding for amounts held in hundredths: -40 is -0.40 and shows as plain 0,
        // while -150 is -1.50 and goes away from zero to -2.
        QCOMPARE(_fmt(Money::fromHundredths(-40)), QStringLiteral("0"));
        QCOMPARE(_fmt(Money::fromHundredths(-150)), QStringLiteral("-2"));
        QCOMPARE(_fmt(Money::shillings(150000) ), QStringLiteral("150,000"));
    }

    void dates()
    {
        // A time without a zone is taken as local and stays 09:05, while 06:05 with a Z moves
        // three hours on to the same 09:05. The expected texts hold only under the fixed time zone
        // included above.
        QCOMPARE(_dt(val(R"("2025-03-07T09:05:00")")), QStringLiteral("3/7/2025, 09:05"));
        QCOMPARE(_dt(val(R"("2025-03-07T06:05:00Z")")), QStringLiteral("3/7/2025, 09:05")); // turned to local time
        QCOMPARE(_dt(val(R"("soon")")), QStringLiteral("—"));
        QCOMPARE(_dt(nullptr), QStringLiteral("—"));
        // 22:30 UTC is 01:30 the next morning in local time, so the day is the 8th. An unreadable
        // date gives an empty string here, not the dash of the shown form; filters and comparisons
        // can then test for emptiness.
        QCOMPARE(_ld(val(R"("2025-03-07T22:30:00Z")")), QStringLiteral("2025-03-08"));
        QCOMPARE(_ld(val(R"("not a date")")), QString());
        QCOMPARE(numericDate(val(R"("2025-03-07T09:05:00")")), QStringLiteral("3/7/2025"));
    }

    // A stay counts 1 plus its full 24-hour spans, not the calendar days it touches. From 10:00
    // yesterday to 09:59 today is 23 h 59 min and counts 1; one minute later a full span is
    // reached and it counts 2.
    void stayLengths_data()
    {
        QTest::addColumn<QString>("admission");
        QTest::addColumn<QString>("now");
        QTest::addColumn<qint64>("days");
        const char *yesterday = R"({"admissionDate":"2025-03-06T10:00:00","status":"ADMITTED"})";
        QTest::newRow("yesterday 10:00 at 09:59") << yesterday << "2025-03-07T09:59:00" << qint64(1);
        QTest::newRow("yesterday 10:00 at 10:00") << yesterday << "2025-03-07T10:00:00" << qint64(2);
        // Without a readable start there is no span to measure, and the count falls back to the
        // minimum of 1.
        QTest::newRow("unparsable admission") << R"({"admissionDate":"?"})" << "2025-03-07T10:00:00" << qint64(1);
        // The span is minus five days; the result is held at 1, so a charge worked out from it
        // cannot turn negative.
        QTest::newRow("discharged before admitted")
            << R"({"admissionDate":"2025-03-06T10:00:00","dischargeDate":"2025-03-01T10:00:00","status":"DISCHARGED"})"
            << "2025-03-09T10:00:00" << qint64(1);
        // From the 1st at 10:00 to the 3rd at 11:00 is 49 hours, two full spans plus 1. Counting
        // to the given now, the 20th, would give 20.
        QTest::newRow("discharged counts to its date")
            << R"({"admissionDate":"2025-03-01T10:00:00","dischargeDate":"2025-03-03T11:00:00","status":"DISCHARGED"})"
            << "2025-03-20T10:00:00" << qint64(3);
        // The status decides which end is used. Until the patient is DISCHARGED a discharge date
        // is ignored: 72 hours to now make 4, where the date on the record would make 1.
        QTest::newRow("admitted with a discharge date counts to now")
            << R"({"admissionDate":"2025-03-01T10:00:00","dischargeDate":"2025-03-01T11:00:00","status":"ADMITTED"})"
            << "2025-03-04T10:00:00" << qint64(4);
        QTest::newRow("discharged without a readable date counts to now")
            << R"({"admissionDate":"2025-03-01T10:00:00","dischargeDate":"x","status":"DISCHARGED"})"
            << "2025-03-02T10:00:00" << qint64(2);
    }
    void stayLengths()
    {
        QFETCH(QString, admission);
        QFETCH(QString, now);
        QFETCH(qint64, days);
        // The current time is passed in, so the rows don't depend on the day the tests run. Both
        // times lack a zone and are read as local.
        QCOMPARE(_days(obj(admission.toUtf8().constData()), QDateTime::fromString(now, Qt::ISODate)), days);
    }

    void pastStays()
    {
        // The stay is 23 hours and counts as 1, and a discharge before the admission is held at 1
        // too. With no discharge date there is no past stay to measure, so the answer is empty and
        // not a count up to now.
        QCOMPARE(pastStay(obj(R"({"admissionDate":"2025-03-01T10:00:00Z","dischargeDate":"2025-03-02T09:00:00Z"})")), std::optional<qint64>(1));
        QCOMPARE(pastStay(obj(R"({"admissionDate":"2025-03-05T10:00:00Z","dischargeDate":"2025-03-02T09:00:00Z"})")), std::optional<qint64>(1));
        QCOMPARE(pastStay(obj(R"({"admissionDate":"2025-03-05T10:00:00Z"})")), std::nullopt);
    }

    void picker()
    {
        Records catalogue;
        // Sixty equal records are more than the picker returns, so its limit shows. Each carries
        // PARA in its code, which would make all of them match if codes were searched.
        for (int i = 0; i < 60; ++i)
            catalogue.push_back(obj(R"({"name":"Saline 0.9%","code":"PARA-1"})"));
        // Goes in at the front, so it has index 0 and the saline records have 1 to 60. The picker
        // answers with these positions, not with copies of the records.
        catalogue.insert(catalogue.begin(), obj(R"({"name":"Paracetamol 500mg","code":"X"})"));
        // A search of nothing but spaces offers nothing, where a plain substring test on the
        // trimmed text would match the whole catalogue.
        QCOMPARE(pickerMatches(catalogue, QStringLiteral("   ")).size(), size_t(0));
        QCOMPARE(pickerMatches(catalogue, QStringLiteral(" PARA ")), std::vector<int>{0}); // the name only, not the code
        QCOMPARE(pickerMatches(catalogue, QStringLiteral("X")).size(), size_t(0));
        const std::vector<int> many = pickerMatches(catalogue, QStringLiteral("saline"));
        // Sixty names match and the first fifty are returned in catalogue order, starting at index
        // 1.
        QCOMPARE(many.size(), size_t(50));
        QCOMPARE(many.front(), 1);
    }

    void bedNamesAndPreviews()
    {
        // The count for a new ward is held between 0 and 50, and text that is no number reads as
        // 0, which means no beds are created with the ward.
        QCOMPARE(newWardBedCount(QStringLiteral("51")), 50);
        QCOMPARE(newWardBedCount(QStringLiteral("-3")), 0);
        QCOMPARE(newWardBedCount(QStringLiteral("x")), 0);
        // Adding beds to an existing ward has other limits, 1 to 20. Empty text and 0 both give 1,
        // so the action adds at least one bed.
        QCOMPARE(addBedCount(QString()), 1);
        QCOMPARE(addBedCount(QStringLiteral("0")), 1);
        QCOMPARE(addBedCount(QStringLiteral("25")), 20);
        // A starting number below 1 or not in digits falls back to 1, so the first generated name
        // does not end in 0 or a negative number.
        for (const char *odd : {"0", "-3", "two", ""})
            QCOMPARE(startFrom(QString::fromLatin1(odd)), qint64(1));
        // The arguments are prefix, first number and count. The prefix is trimmed before the
        // number is joined on, and an empty prefix leaves bare numbers: 5 with a count of 2 gives
        // 5 and 6.
        QCOMPARE(bedNames(QStringLiteral("  W "), 1, 2), (QStringList{QStringLiteral("W1"), QStringLiteral("W2")}));
        QCOMPARE(bedNames(QString(), 5, 2), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
        QCOMPARE(newWardPreview({}), QStringLiteral("Set a number above to auto-create beds when ward is saved"));
        QCOMPARE(newWardPreview(bedNames(QStringLiteral("B"), 1, 1)), QStringLiteral("Will create 1 bed: B1"));
        QCOMPARE(newWardPreview(bedNames(QStringLiteral("B"), 1, 6)), QStringLiteral("Will create 6 beds: B1, B2, B3, B4, B5, B6"));
        // Up to six names are listed in full. From seven on the text gives the first six, an
        // ellipsis and the last name, even when that last name directly follows the sixth.
        QCOMPARE(newWardPreview(bedNames(QStringLiteral("B"), 1, 7)), QStringLiteral("Will create 7 beds: B1, B2, B3, B4, B5, B6 … B7"));
        QCOMPARE(newWardPreview(bedNames(QStringLiteral("B"), 1, newWardBedCount(QStringLiteral("51")))),
                 QStringLiteral("Will create 50 beds: B1, B2, B3, B4, B5, B6 … B50"));
        // The first argument is the present number of beds and the second the text typed as the
        // new total. Unreadable text counts as 0, so x against 4 beds announces the removal of all
        // four.
        QCOMPARE(resizeMessage(4, QStringLiteral("4")), QStringLiteral("Currently 4 beds — no change"));
        QCOMPARE(resizeMessage(1, QStringLiteral("1")), QStringLiteral("Currently 1 bed — no change"));
        QCOMPARE(resizeMessage(4, QStringLiteral("5")), QStringLiteral("+1 bed will be added"));
        QCOMPARE(resizeMessage(4, QStringLiteral("x")), QStringLiteral("4 available beds will be removed"));
    }

    // The colour follows the percentage: base up to 50, amber from 51 to 80, red from 81. The rows
    // sit on both sides of each limit. The tone is stored as an int, which a test column takes
    // without registering the enum.
    void occupancy_data()
    {
        QTest::addColumn<int>("occupied");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("tone");
        // A ward with no beds gives 0 percent, with no division by zero.
        QTest::newRow("no beds") << 0 << 0 << 0 << int(BarTone::Base);
        QTest::newRow("5 of 10") << 5 << 10 << 50 << int(BarTone::Base);
        QTest::newRow("51 of 100") << 51 << 100 << 51 << int(BarTone::Amber);
        QTest::newRow("6 of 10") << 6 << 10 << 60 << int(BarTone::Amber);
        QTest::newRow("80 of 100") << 80 << 100 << 80 << int(BarTone::Amber);
        QTest::newRow("81 of 100") << 81 << 100 << 81 << int(BarTone::Red);
        QTest::newRow("9 of 10") << 9 << 10 << 90 << int(BarTone::Red);
        // Twelve in ten beds would be 120 percent; the figure stops at 100 so the bar cannot run
        // past its end.
        QTest::newRow("more than there are") << 12 << 10 << 100 << int(BarTone::Red);
    }
    void occupancy()
    {
        QFETCH(int, occupied);
        QFETCH(int, total);
        QFETCH(int, percent);
        QFETCH(int, tone);
        QCOMPARE(occupancyPercent(occupied, total), percent);
        // By this point the computed percentage equals the expected one, since a failed comparison
        // above leaves the test.
        QCOMPARE(int(barTone(percent)), tone);
    }

    void wardCardOccupancyReadsTheDashboard()
    {
        // The dashboard's bed count goes before the ward's own: with totalBeds 10 the first ward
        // would show 30 percent, not 100. Counts may arrive as text or as fractions. A ward the
        // dashboard lacks, or no dashboard at all, gives 0.
        const json::object dash = obj(R"({"wards":[{"id":"W1","occupied_beds":"3","actual_beds":2.6}]})");
        QCOMPARE(wardOccupancy(obj(R"({"id":"W1","totalBeds":10})"), &dash), 100);
        QCOMPARE(wardOccupancy(obj(R"({"id":"W2","totalBeds":0})"), &dash), 0);
        QCOMPARE(wardOccupancy(obj(R"({"id":"W2","totalBeds":10})"), nullptr), 0);
    }

    // The round is the third piece of the notes, so this item's round is 12. The filter text is
    // trimmed and looked for inside it: " 2 " passes and 3 does not. An item whose notes have no
    // such piece fails as soon as a round is typed.
    void historyFilters_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("round");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<bool>("passes");
        const char *item = R"({"notes":"IMP:PRESCRIPTION:12","created_at":"2025-03-07T10:00:00","legacy_admission_no":"A-1234"})";
        const char *undated = R"({"notes":"IMP:CONSUMABLE:2","created_at":"someday"})";
        QTest::newRow("no filter") << item << "" << "" << "" << "" << true;
        QTest::newRow("round substring") << item << " 2 " << "" << "" << "" << true;
        QTest::newRow("other round") << item << "3" << "" << "" << "" << false;
        QTest::newRow("round without pieces") << R"({"notes":null})" << "1" << "" << "" << "" << false;
        // Both ends of the range are inclusive and compared by day, so an item from 10:00 on the
        // 7th passes with the 7th as either end.
        QTest::newRow("from same day") << item << "" << "2025-03-07" << "" << "" << true;
        QTest::newRow("to same day") << item << "" << "" << "2025-03-07" << "" << true;
        QTest::newRow("from the next day") << item << "" << "2025-03-08" << "" << "" << false;
        QTest::newRow("from after to") << item << "" << "2025-03-08" << "2025-03-01" << "" << false;
        QTest::newRow("legacy in any case") << item << "" << "" << "" << "a-12" << true;
        QTest::newRow("legacy missing") << undated << "" << "" << "" << "a" << false;
        // An item with no readable date fails once a From day is set but passes when only a To day
        // is. That is also how an empty day compares as text: it sorts before 2025-01-01.
        QTest::newRow("undated with From") << undated << "" << "2025-01-01" << "" << "" << false;
        QTest::newRow("undated with only To") << undated << "" << "" << "2025-01-01" << "" << true;
    }
    void historyFilters()
    {
        QFETCH(QString, item);
        QFETCH(QString, round);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, legacy);
        QFETCH(bool, passes);
        // The filters are filled by position, in the order round, from, to, legacy. All four are
        // texts, so a swapped pair would still compile.
        QCOMPARE(itemPasses(obj(item.toUtf8().constData()), HistoryFilters{round, from, to, legacy}), passes);
    }

    // A list's days read once a quarter hour are the days each record reads alone, across the
    // local midnight (21:00 UTC here), whatever text came first in its quarter; shown as numbers
    // they are what the core's date reader shows.
    void daysReadOnceAQuarterHour()
    {
        // One reader serves the whole list on purpose: what it keeps from one text is what could
        // give a later text the wrong day. A new reader for each text would test nothing of that.
        DayReader days;
        for (const char *text : {R"("2025-03-07T20:50:00Z")", R"("2025-03-07T20:59:59.999Z")", R"("2025-03-07T21:00:00Z")",
                                 R"("2025-03-07T21:14Z")", R"("2025-03-07T10:07:99Z")", R"("2025-03-07T10:08:00Z")",
                                 R"("2025-03-07T10:09:00Z")", R"("2025-03-07T10:6x:00Z")", R"("2025-03-07T10:60:00Z")",
                                 R"("2025-02-30T10:00:00Z")", R"("2025-03-07T23:30:00")", R"("2025-03-07T23:30:00+01:00")",
                                 R"("someday")", "20250307", "null"}) {
            // The value is named because both readers take its address. The expected day comes
            // from the single-record reader, not from a written list. Among the texts are minutes
            // and seconds out of range, a 30 February, a +01:00 zone and a bare number.
            const json::value v = val(text);
            QCOMPARE(days(&v), _ld(&v));
            QCOMPARE(numericDay(days(&v)), numericDate(&v));
        }
        // The filter keys of an item use the same reader: 21:00 UTC is local midnight, so the day
        // is already the 8th.
        QCOMPARE(itemKeys(obj(R"({"created_at":"2025-03-07T21:00:00Z"})"), days).day, QStringLiteral("2025-03-08"));
    }

    void bookingsIgnoreTheRound()
    {
        const json::object booking = obj(R"({"scheduled_for":"2025-03-07T10:00:00"})");
        // A booking has no round, so round 99 alone must not hide it, and a filter with only a
        // round does not count as one on dates or legacy number. A From day of the 8th does hide
        // this booking of the 7th.
        QVERIFY(bookingPasses(booking, HistoryFilters{QStringLiteral("99"), {}, {}, {}}));
        QVERIFY(!HistoryFilters({QStringLiteral("99"), {}, {}, {}}).datesOrLegacy());
        QVERIFY(!bookingPasses(booking, HistoryFilters{{}, QStringLiteral("2025-03-08"), {}, {}}));
        QCOMPARE(historyTypeLabel(QStringLiteral("CONSUMABLE")), QStringLiteral("Consumable"));
        // A type without a label of its own is shown by its code. Missing notes give one empty
        // piece, as splitting an empty string does, and not an empty list.
        QCOMPARE(historyTypeLabel(QStringLiteral("OTHER")), QStringLiteral("OTHER"));
        QCOMPARE(_noteParts(obj("{}")), QStringList{QString()});
    }

    // The quantity is doses per day times days, rounded up, and at least 1. For ml with a dose it
    // becomes the volume, and with a bottle size the number of bottles that hold it.
    void quantity_data()
    {
        QTest::addColumn<QString>("dosage");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<double>("bottle");
        QTest::addColumn<qint64>("qty");
        const QString tid = QStringLiteral("1×3 (TID)");
        QTest::newRow("starting values") << "" << "mg" << tid << "5 days" << 0.0 << qint64(15);
        // Every 4 hours is 24 / 4 = 6 a day, and three days make 18.
        QTest::newRow("every 4 hours, 3 days") << "" << "mg" << "Every 4 hours" << "3 days" << 0.0 << qint64(18);
        QTest::newRow("PRN") << "" << "mg" << "PRN (as needed)" << "5 days" << 0.0 << qint64(5);
        QTest::newRow("2 weeks") << "" << "tabs" << "1×1 (OD)" << "2 weeks" << 0.0 << qint64(14);
        // A week is 7 days, so this is 10.5 doses and rounds up to 11. A month counts as 30 days,
        // and a bare number is taken as days.
        QTest::newRow("1.5 weeks") << "" << "tabs" << "1×1 (OD)" << "1.5 weeks" << 0.0 << qint64(11);
        QTest::newRow("1 month") << "" << "tabs" << "1×1 (OD)" << "1 month" << 0.0 << qint64(30);
        QTest::newRow("2.5 days") << "" << "tabs" << "1×1 (OD)" << "2.5" << 0.0 << qint64(3);
        // With no digits the duration is 0 days, and the result rises to the minimum of 1.
        QTest::newRow("a week, no digits") << "" << "tabs" << tid << "a week" << 0.0 << qint64(1);
        QTest::newRow("empty duration") << "5" << "ml" << tid << "" << 100.0 << qint64(1);
        QTest::newRow("1x3") << "" << "mg" << "1x3" << "1" << 0.0 << qint64(3);
        QTest::newRow("1 X 3") << "" << "mg" << "1 X 3" << "1" << 0.0 << qint64(3);
        QTest::newRow("1×3 (tid)") << "" << "mg" << "1×3 (tid)" << "1" << 0.0 << qint64(3);
        QTest::newRow("3 times daily") << "" << "mg" << "3 times daily" << "1" << 0.0 << qint64(3);
        QTest::newRow("bd") << "" << "mg" << "bd" << "1" << 0.0 << qint64(2);
        // This form is matched by its exact letters: in lower case it counts as one a day,
        // although bd and (tid) are accepted in lower case.
        QTest::newRow("every 6 hours lower case") << "" << "mg" << "every 6 hours" << "1" << 0.0 << qint64(1);
        QTest::newRow("Weekly") << "" << "mg" << "Weekly" << "7 days" << 0.0 << qint64(7);
        // 0.5 times 1 times 5 is 2.5, rounded up to 3. The rounding comes after the
        // multiplication; rounding each day's half dose up first would give 5.
        QTest::newRow("0.5 x 1 over 5 days") << "" << "mg" << "0.5 x 1" << "5 days" << 0.0 << qint64(3);
        QTest::newRow("2x daily") << "" << "mg" << "2x daily" << "4 days" << 0.0 << qint64(4);
        // 5 ml three times a day for five days is 75 ml. With no bottle size that volume is the
        // quantity; with a 100 ml bottle it is 1, and in the row after, 140 ml from 60 ml bottles
        // needs 3.
        QTest::newRow("ml total") << "5" << "ml" << tid << "5 days" << 0.0 << qint64(75);
        QTest::newRow("one bottle") << "5" << "ml" << tid << "5 days" << 100.0 << qint64(1);
        QTest::newRow("three bottles") << "10" << "ml" << "1×2 (BD)" << "7 days" << 60.0 << qint64(3);
        QTest::newRow("ml without a dose counts doses") << "" << "ml" << tid << "5 days" << 0.0 << qint64(15);
        // Six a day for 200000 days is 1.2 million, held at the upper bound of one million.
        QTest::newRow("above a million") << "" << "mg" << "Every 4 hours" << "200000 days" << 0.0 << qint64(1000000);
        // Numbers typed beyond any real quantity: never a crash, the bound.
        const QString huge = QString(400, QLatin1Char('9'));
        QTest::newRow("endless frequency") << "" << "mg" << huge + "x2" << "3 days" << 0.0 << qint64(1000000);
        QTest::newRow("endless duration") << "" << "mg" << tid << huge << 0.0 << qint64(1000000);
        // A dose of 400 nines is more than a double can hold, and the result is the 15 doses a
        // missing dose would give. In the next row zero days decide before the endless frequency
        // does: infinity times zero is not a number and could not be rounded to a quantity.
        QTest::newRow("endless dose") << huge << "ml" << tid << "5 days" << 10.0 << qint64(15);
        QTest::newRow("endless frequency, no days") << "5" << "ml" << huge + "x2" << "0" << 10.0 << qint64(1);
    }
    void quantity()
    {
        QFETCH(QString, dosage);
        QFETCH(QString, unit);
        QFETCH(QString, frequency);
        QFETCH(QString, duration);
        QFETCH(double, bottle);
        QFETCH(qint64, qty);
        QCOMPARE(_autoQty(dosage, unit, frequency, duration, bottle), qty);
    }

    void frequenciesAndDays()
    {
        QCOMPARE(frequencySuggestions().size(), 15);
        QCOMPARE(frequencySuggestions().first(), QStringLiteral("1×1 (OD)"));
        QCOMPARE(frequencySuggestions().last(), QStringLiteral("Monthly"));
        // Frequencies rarer than daily read as one a day, so the suggested quantity for them
        // equals the number of days.
        for (const QString &f : {QStringLiteral("Twice weekly"), QStringLiteral("Monthly")})
            QCOMPARE(_freqPerDay(f), 1.0);
        QCOMPARE(_freqPerDay(QStringLiteral("Every 6 hours")), 4.0);
        QCOMPARE(_freqPerDay(QStringLiteral("tds")), 3.0);
        QCOMPARE(_freqPerDay(QStringLiteral("qid")), 4.0);
        QCOMPARE(_durDays(QStringLiteral("  10 Days ")), qint64(10));
        QCOMPARE(_durDays(QString()), qint64(0));
        // Only a whole number of at least 1 may be prescribed.
        QCOMPARE(prescribedQty(QStringLiteral("15")), std::optional<qint64>(15));
        // What is prescribed is not rounded or corrected as the suggestion is: 2.5 is refused
        // here, while a duration of 2.5 days is accepted there and gives 3.
        for (const char *bad : {"abc", "2.5", "0", "-3", ""})
            QCOMPARE(prescribedQty(QString::fromLatin1(bad)), std::nullopt);
    }

    // Net is intake minus output and carries its sign even at zero. It is out of range beyond 1000
    // either way: exactly 1000 is still within, 1001 is not.
    void fluidBalance_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<qint64>("intake");
        QTest::addColumn<qint64>("output");
        QTest::addColumn<QString>("net");
        QTest::addColumn<bool>("outOfRange");
        QTest::newRow("500 in, 200 out") << R"([{"entryType":"INTAKE","volumeMl":500},{"entryType":"OUTPUT","volumeMl":"200"}])"
                                         << qint64(500) << qint64(200) << "+300 mL" << false;
        QTest::newRow("none") << "[]" << qint64(0) << qint64(0) << "+0 mL" << false;
        QTest::newRow("+1000") << R"([{"entryType":"INTAKE","volumeMl":1000}])" << qint64(1000) << qint64(0) << "+1000 mL" << false;
        QTest::newRow("-1000") << R"([{"entryType":"OUTPUT","volumeMl":1000}])" << qint64(0) << qint64(1000) << "-1000 mL" << false;
        QTest::newRow("+1001") << R"([{"entryType":"INTAKE","volumeMl":1001}])" << qint64(1001) << qint64(0) << "+1001 mL" << true;
        QTest::newRow("-1001") << R"([{"entryType":"OUTPUT","volumeMl":1001}])" << qint64(0) << qint64(1001) << "-1001 mL" << true;
        // The entry type is matched exactly, so intake in lower case is added to the output side.
        QTest::newRow("lower-case intake is output") << R"([{"entryType":"intake","volumeMl":50}])" << qint64(0) << qint64(50) << "-50 mL" << false;
        // Volumes given as text are read too: 250.6 adds a whole 251, and a text without a number
        // adds 0 and leaves the rest of the total standing.
        QTest::newRow("250.6 adds 251, letters 0") << R"([{"entryType":"INTAKE","volumeMl":"250.6"},{"entryType":"INTAKE","volumeMl":"lots"}])"
                                                   << qint64(251) << qint64(0) << "+251 mL" << false;
    }
    void fluidBalance()
    {
        QFETCH(QString, entries);
        QFETCH(qint64, intake);
        QFETCH(qint64, output);
        QFETCH(QString, net);
        QFETCH(bool, outOfRange);
        const FluidTotals t = fluidTotals(jl(json::parse(entries.toStdString())));
        QCOMPARE(t.intake, intake);
        QCOMPARE(t.output, output);
        QCOMPARE(netText(t.net()), net);
        QCOMPARE(netOutOfRange(t.net()), outOfRange);
    }

    void recordableVolumes()
    {
        QCOMPARE(recordableVolume(QStringLiteral("250")), std::optional<qint64>(250));
        // Entering a volume is stricter than adding up stored ones: a fraction, a unit after the
        // number, zero and a negative are all refused, so nothing is rounded without the user
        // seeing it.
        for (const char *bad : {"250.5", "-500", "0", "250 ml", ""})
            QCOMPARE(recordableVolume(QString::fromLatin1(bad)), std::nullopt);
    }

    void holdHours()
    {
        QCOMPARE(strictWhole(QStringLiteral("12")), std::optional<qint64>(12));
        QCOMPARE(strictWhole(QStringLiteral("12.5")), std::nullopt);
        QCOMPARE(strictWhole(QString()), std::nullopt);
        // No chosen site becomes the word null, not an empty string.
        QCOMPARE(siteText(std::nullopt), QStringLiteral("null"));
    }
};

// Runs with a core application and no display, which is enough because no test here makes a
// widget.
QTEST_GUILESS_MAIN(TestInpatientRules)
#include "tst_inpatient_rules.moc"
