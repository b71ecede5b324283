// The laboratory's pure rules: result flags, the entries an order's tests become and what the
// saved results put back, the queue's lock and date filter, and the printed page.
#include "kit/kit_style.h"
#include "screens/lab/lab_rules.h"
#include "support/fixed_time_zone.h"

#include <QtTest>

#include <cmath>

using namespace LabRules;

namespace {

// Parses literal test text into an object. as_object() needs the text's top level to be an object,
// so arrays and bare strings in these tests go through json::parse or jl instead.
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Reads one field as text. The tests below rely on a field that is absent reading as an empty
// string, so an empty result here does not prove that the key exists.
QString s(const json::object &o, const char *key) { return J(o)[key].str(); }

} // namespace

// Each private slot is one test, run by Qt Test. A slot whose name ends in _data fills a table,
// and the slot with the same name without that ending then runs once per row, so the two names
// must change together.
class TestLabRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit on both sides of each limit, because what matters is which side the limit
    // itself falls on. An empty expected text means that the range cannot be judged, which differs
    // from NORMAL.
    void flags_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected"); // "" for none

        // The range is read as UTF-8 because some rows hold the signs ≤ and ≥, which take several
        // bytes. The row's name carries range and value, so a failure shows its input.
        const auto add = [](const char *range, double value, const char *expected) {
            QTest::addRow("%s @ %g", range, value) << QString::fromUtf8(range) << value << QString::fromUtf8(expected);
        };
        // With an upper limit, a value at the limit is already HIGH, and three times the limit is
        // CRITICAL: for "<5" that is 5 × 3 = 15, so 14.9 is still HIGH.
        add("<5", 15, "CRITICAL");
        add("<5", 14.9, "HIGH");
        add("<5", 5, "HIGH");
        add("<5", 4.9, "NORMAL");
        // With a lower limit, a value at the limit is LOW, and a third of it or less is CRITICAL:
        // for ">60" that is 60 / 3 = 20, so 20.1 is only LOW.
        add(">60", 20, "CRITICAL");
        add(">60", 20.1, "LOW");
        add(">60", 60, "LOW");
        add(">60", 60.5, "NORMAL");
        // A third of zero is zero, so the rule for critical values would catch 0 here as well. The
        // expected LOW keeps a zero limit out of that rule.
        add(">0", 0, "LOW");
        add(">0", 0.1, "NORMAL");
        // The signs ≤ and ≥ act like < and >: 5 against "≤5" is HIGH, not NORMAL. The
        // two-character form "<=5" gives no flag at all, even for 100.
        add("≤5", 5, "HIGH");
        add("≥60", 20, "CRITICAL");
        add("<=5", 100, "");
        // Both ends of a span are NORMAL. CRITICAL starts more than three widths outside: 12-16 is
        // 4 wide, so the outer bounds are 16 + 12 = 28 and 12 - 12 = 0. Those bounds themselves
        // still read HIGH and LOW.
        add("12-16", 11.9, "LOW");
        add("12-16", 12, "NORMAL");
        add("12-16", 16, "NORMAL");
        add("12-16", 16.1, "HIGH");
        add("12-16", 28, "HIGH");
        add("12-16", 28.1, "CRITICAL");
        add("12-16", 0, "LOW");
        add("12-16", -0.1, "CRITICAL");
        // A span written backwards gives the same answers as 12-16, so the order of its two
        // numbers must not matter.
        add("16-12", 11.9, "LOW");
        add("16-12", 28.1, "CRITICAL");
        // Commas group thousands and do not split numbers. If "1,000" were read as 1 and 0, then
        // 999 would not come out as LOW.
        add("1,000-5,000", 5001, "HIGH");
        add("1,000-5,000", 999, "LOW");
        // Read as 1-2, the span is 1 wide and its upper critical bound is 2 + 3 = 5, which 55
        // passes, although 55 lies inside the second span.
        add("1-2 or 50-60", 55, "CRITICAL"); // only the first two numbers count
        // A span of no width has critical bounds equal to its ends, so the smallest step off 5 is
        // CRITICAL at once and neither HIGH nor LOW can occur.
        add("5-5", 5, "NORMAL");
        add("5-5", 5.01, "CRITICAL");
        add("5-5", 4.99, "CRITICAL");
        add("NA", 3, "");
        add("N/A", 3, "");
        add("", 3, "");
        add("Negative", 3, "");
        // A space after the sign is accepted. A lone number without a sign, as in "up to 7", gives
        // no flag, and neither does a sign with no digits after it.
        add("< 7", 3, "NORMAL");
        add("up to 7", 3, "");
        add("<,", 3, "");
    }
    void flags()
    {
        QFETCH(QString, range);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // A missing flag is turned into an empty string to match the table's "". QString compares
        // null and empty as equal, so the two forms cannot make a row fail.
        QCOMPARE(flag(range, value).value_or(QString()), expected);
    }

    void notANumber()
    {
        // "NaN" reads as a number, and every comparison with it is false.
        const std::optional<double> nan = readNumber(QStringLiteral("NaN"));
        // The check needs isnan, since NaN is not equal even to itself and QCOMPARE with a NaN
        // literal would not say what is meant.
        QVERIFY(nan && std::isnan(*nan));
        for (const char *range : {"<5", ">60", "12-16"})
            QCOMPARE(flag(QString::fromUtf8(range), *nan), std::optional<QString>(QStringLiteral("NORMAL")));
        QVERIFY(!readNumber(QStringLiteral("positive")));
        // Blanks around the text are ignored and exponents are read: " -1.5e1 " is -1.5 × 10 =
        // -15.
        QCOMPARE(readNumber(QStringLiteral(" -1.5e1 ")), std::optional<double>(-15));
    }

    void qualitative()
    {
        // Chosen words map to flags without any range. An empty choice counts as NORMAL, so a
        // caller that wants no flag for an unanswered test must check for that first.
        QCOMPARE(qualitativeFlag(QStringLiteral("POSITIVE")), QStringLiteral("HIGH"));
        QCOMPARE(qualitativeFlag(QStringLiteral("BORDERLINE")), QStringLiteral("LOW"));
        QCOMPARE(qualitativeFlag(QStringLiteral("NEGATIVE")), QStringLiteral("NORMAL"));
        QCOMPARE(qualitativeFlag(QString()), QStringLiteral("NORMAL"));
    }

    void unitsNamesAndChips()
    {
        // A unit of "n/a" or "NA", in either case and with blanks around it, counts as no unit. A
        // real unit is trimmed but keeps its case, since mg/dL must print as written.
        QCOMPARE(unit(QStringLiteral(" n/a ")), std::nullopt);
        QCOMPARE(unit(QStringLiteral("NA")), std::nullopt);
        QCOMPARE(unit(QStringLiteral(" mg/dL ")), std::optional<QString>(QStringLiteral("mg/dL")));
        // Tabs and runs of blanks become one space, the ends are trimmed and the case is lowered.
        // Matching by name depends on this form.
        QCOMPARE(norm(QStringLiteral("  Full\t Blood   COUNT ")), QStringLiteral("full blood count"));
        // The quick choices depend on the wording of the reference range. "No parasites seen"
        // gives none while "Not seen" gives two, so the word "seen" alone must not select a set.
        QCOMPARE(chips(QStringLiteral("Nil")), QStringList({"NIL", "TRACE", "1+", "2+", "3+"}));
        QCOMPARE(chips(QStringLiteral("0-5 /HPF")), QStringList({"NOT SEEN", "RARE", "FEW"}));
        QCOMPARE(chips(QStringLiteral("No parasites seen")), QStringList());
        QCOMPARE(chips(QStringLiteral("Not seen")), QStringList({"NOT SEEN", "SEEN"}));
        QCOMPARE(chips(QStringLiteral("Pale yellow")).size(), 4);
    }

    // Each row names only the keys it cares about, so an entry may gain further keys without
    // breaking the table. The test column is JSON as well, because a requested test may be an
    // object or a bare string.
    void buildEntries_data()
    {
        QTest::addColumn<QString>("test");      // one requested test
        QTest::addColumn<QString>("catalogue"); // catalogue items
        QTest::addColumn<QString>("expected");  // keys the entry must have, as JSON
        // The row matches by code alone, as the catalogue's name is "x". The number data type
        // would otherwise make it numeric, so the rule for malaria has to come first.
        QTest::newRow("malaria is qualitative whatever its data type")
            << R"({"testName":"Malaria RDT","code":"M1"})"
            << R"([{"serviceCode":"M1","name":"x","resultDataType":"number"}])"
            << R"({"resultType":"QUALITATIVE","referenceRange":"N/A","unit":"N/A","rangeFromCatalog":false})";
        // The catalogue's name has blanks and another case, so this row also checks that names are
        // compared in their normalised form.
        QTest::newRow("a string range saying negative is qualitative")
            << R"({"name":"Widal"})" << R"([{"name":" widal ","resultDataType":"String","normalRange":"Negative"}])"
            << R"({"resultType":"QUALITATIVE","referenceRange":"Negative","rangeFromCatalog":true})";
        // Both sides give a unit here: the catalogue's mmol/L must win over the order's mg/dL, as
        // the range 3.9-5.6 belongs to the catalogue's unit.
        QTest::newRow("decimal is numeric, with the catalogue's unit and range")
            << R"({"name":"Glucose","unit":"mg/dL"})"
            << R"([{"name":"Glucose","resultDataType":"Decimal","normalRange":"3.9-5.6","unitMeasure":"mmol/L"}])"
            << R"({"resultType":"NUMERIC","unit":"mmol/L","referenceRange":"3.9-5.6","unitFromCatalog":true,"specimenType":"BLOOD"})";
        QTest::newRow("integer gives text")
            << R"({"name":"Count"})" << R"([{"name":"Count","resultDataType":"integer"}])" << R"({"resultType":"TEXT"})";
        // unitFromCatalog and rangeFromCatalog tell where each value came from. An unusable
        // catalogue unit must leave its mark false even though the catalogue item itself was
        // matched.
        QTest::newRow("a catalogue unit n/a falls back to the test's")
            << R"({"name":"Hb","unit":"g/dL","referenceRange":"12-16"})"
            << R"([{"name":"Hb","unitMeasure":"n/a","resultDataType":"number"}])"
            << R"({"unit":"g/dL","unitFromCatalog":false,"referenceRange":"12-16","rangeFromCatalog":false})";
        // The two defaults differ: a missing unit becomes "N/A" while a missing range stays empty.
        QTest::newRow("no catalogue: text, unit N/A, range empty")
            << R"("Hb")" << "[]" << R"({"testName":"Hb","resultType":"TEXT","unit":"N/A","referenceRange":"","isPanel":false})";
        QTest::newRow("specimen na is blood") << R"({"name":"X","specimenType":"na"})" << "[]" << R"({"specimenType":"BLOOD"})";
        QTest::newRow("specimen upper-cased") << R"({"name":"X","specimenType":"urine"})" << "[]" << R"({"specimenType":"URINE"})";
        QTest::newRow("the catalogue's specimen first")
            << R"({"name":"X","specimenType":"urine"})" << R"([{"name":"x","specimenType":"serum"}])" << R"({"specimenType":"SERUM"})";
        // The names Sugar and Glucose differ, so only the shared code G can bring the unit across.
        QTest::newRow("matched by code before name")
            << R"({"name":"Sugar","serviceCode":"G"})" << R"([{"serviceCode":"G","name":"Glucose","unitMeasure":"mmol/L"}])"
            << R"({"unit":"mmol/L"})";
    }
    void buildEntries()
    {
        QFETCH(QString, test);
        QFETCH(QString, catalogue);
        QFETCH(QString, expected);
        // Wraps the single requested test in an order with no saved results. The panel list passed
        // below is empty, so no row here can turn into a panel by its definition.
        const json::object order{{"testsJson", json::array{json::parse(test.toStdString())}}};
        const Records items = jl(json::parse(catalogue.toStdString()));
        // The namespace has to be written out: inside this class the slot of the same name hides
        // the function that the using directive brings in.
        const Records entries = LabRules::buildEntries(order, items, {});
        QCOMPARE(entries.size(), size_t(1));
        const json::value wanted = json::parse(expected.toStdString());
        // The comparison is by JSON value, so false and "false" differ. The key is a view without
        // a promised end mark, hence the std::string copy before c_str().
        for (const auto &[key, value] : wanted.as_object()) {
            const json::value *got = jf(entries[0], std::string(key).c_str());
            QVERIFY2(got && *got == value, qPrintable(QStringLiteral("%1: %2").arg(QString::fromStdString(std::string(key)),
                                                                                   got ? jtext(got) : QStringLiteral("<none>"))));
        }
    }

    void panelsAndAntibodyPairs()
    {
        // The definition's name differs from the order's in case and by a double space, so the
        // match must go through the normalised name.
        const Records panels = {
            obj(R"({"testName":"full blood  count","specimenType":"Whole blood","parameters":[
                {"name":"Hb","unit":"g/dL","referenceRange":"12-16"},{"name":"Film","resultType":"TEXT"}]})"),
            obj(R"({"testName":"Empty","parameters":[]})"),
        };
        // The two antibody names give their pair in opposite order. Each stays a single entry
        // holding two parameters, so four requested tests still make four entries.
        const json::object order = obj(R"({"testsJson":["Full Blood Count","Hepatitis B core IgG/IgM","Dengue IgM/IgG","Empty"]})");
        const Records entries = LabRules::buildEntries(order, {}, panels);
        QCOMPARE(entries.size(), size_t(4));

        QVERIFY(J(entries[0])["isPanel"].flag());
        QCOMPARE(s(entries[0], "resultType"), QStringLiteral("PANEL"));
        QCOMPARE(s(entries[0], "specimenType"), QStringLiteral("Whole blood")); // as it stands
        const Records fbc = jl(jf(entries[0], "parameters"));
        // Hb has a unit and a range but no result type in its definition, and becomes NUMERIC.
        // Film states TEXT, and that is kept.
        QCOMPARE(s(fbc[0], "resultType"), QStringLiteral("NUMERIC"));
        QCOMPARE(s(fbc[1], "resultType"), QStringLiteral("TEXT"));
        QCOMPARE(s(fbc[1], "referenceRange"), QString());

        const Records hep = jl(jf(entries[1], "parameters"));
        QCOMPARE(hep.size(), size_t(2));
        QCOMPARE(s(hep[0], "name"), QStringLiteral("Hepatitis B core IgG"));
        QCOMPARE(s(hep[1], "name"), QStringLiteral("Hepatitis B core IgM"));
        QCOMPARE(s(hep[0], "resultType"), QStringLiteral("QUALITATIVE"));
        QCOMPARE(s(hep[0], "referenceRange"), QStringLiteral("NEGATIVE"));
        // The request says IgM/IgG, yet IgG comes first: the order of the parameters is fixed and
        // not taken from the text.
        const Records dengue = jl(jf(entries[2], "parameters"));
        QCOMPARE(s(dengue[0], "name"), QStringLiteral("Dengue IgG"));
        QCOMPARE(s(dengue[1], "name"), QStringLiteral("Dengue IgM"));
        // A panel definition without parameters does not make a panel.
        QVERIFY(!J(entries[3])["isPanel"].flag());
    }

    void restoringByNameThenPosition()
    {
        // The saved list is out of step with the requested tests on purpose. Hb sits at position 1
        // but is requested at position 0, so matching by position alone would give it the old
        // entry's 7.
        const json::object order = obj(R"({"testsJson":["Hb","Renamed","Full Blood Count"],
            "results":[{"resultJson":[
                {"testName":"Old name","result":"7","unit":"","flag":"LOW"},
                {"testName":"Hb","result":"13","unit":"g/L","flag":"HIGH"},
                {"testName":"Full Blood Count","parameters":[{"name":"WBC","result":"5"}]}]}]})");
        const Records panels = {obj(R"({"testName":"Full Blood Count","parameters":[{"name":"WBC"},{"name":"Hb"}]})")};
        Records entries = LabRules::buildEntries(order, {}, panels);
        // Fills the built entries in place from the order's saved results, so the entries must be
        // built from the same order first.
        restoreEntries(entries, order);
        QCOMPARE(s(entries[0], "result"), QStringLiteral("13"));
        QCOMPARE(s(entries[0], "unit"), QStringLiteral("g/L"));
        QCOMPARE(s(entries[0], "flag"), QStringLiteral("HIGH"));
        // "Renamed" matches no saved name, so it falls back to its own position. A saved entry
        // already used by name is not withheld, which is why 13 appears twice.
        QCOMPARE(s(entries[1], "result"), QStringLiteral("13")); // position 1 holds Hb's saved entry
        QCOMPARE(s(entries[1], "unit"), QStringLiteral("g/L"));
        // By name: the saved panel's parameters replace the built ones.
        QCOMPARE(J(entries[2])["parameters"].size(), size_t(1));
        // The saved panel holds only WBC, which has a result. Had the built Hb parameter been kept
        // as well, its blank would make the entry count as empty.
        QVERIFY(entryEmpty(entries[2]) == false);
    }

    void emptyEntries()
    {
        // The two questions are not opposites. A half-filled panel is empty because one parameter
        // is blank, and has a result because another holds 4. Text made only of blanks counts as
        // blank.
        const json::object panel = obj(R"({"isPanel":true,"parameters":[{"result":" "},{"result":"4"}]})");
        QVERIFY(entryEmpty(panel));
        QVERIFY(entryHasResult(panel));
        QVERIFY(entryEmpty(obj(R"({"result":"  "})")));
        QVERIFY(!entryHasResult(obj(R"({"isPanel":true,"parameters":[{"result":""}]})")));
    }

    void walkInLock_data()
    {
        // The lock needs three things at once: a LAB_ONLY visit, a status of SAMPLE_COLLECTED or
        // PROCESSING, and an invoicePaid that is not the JSON value true. Each unlocked row breaks
        // one of them.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("paid"); // "true", "false", "missing", "\"true\""
        QTest::addColumn<QString>("visitType");
        QTest::addColumn<bool>("locked");
        QTest::newRow("collected walk-in unpaid") << "SAMPLE_COLLECTED" << "false" << "LAB_ONLY" << true;
        QTest::newRow("processing walk-in unpaid") << "PROCESSING" << "missing" << "LAB_ONLY" << true;
        QTest::newRow("only the value true counts") << "SAMPLE_COLLECTED" << "\"true\"" << "LAB_ONLY" << true;
        QTest::newRow("collected walk-in paid") << "SAMPLE_COLLECTED" << "true" << "LAB_ONLY" << false;
        QTest::newRow("ordered walk-in unpaid") << "ORDERED" << "false" << "LAB_ONLY" << false;
        QTest::newRow("collected clinic visit unpaid") << "SAMPLE_COLLECTED" << "false" << "OPD" << false;
        QTest::newRow("no visit") << "SAMPLE_COLLECTED" << "false" << "" << false;
        QTest::newRow("completed walk-in unpaid") << "COMPLETED" << "false" << "LAB_ONLY" << false;
    }
    void walkInLock()
    {
        QFETCH(QString, status);
        QFETCH(QString, paid);
        QFETCH(QString, visitType);
        QFETCH(bool, locked);
        json::object order{{"status", status.toStdString()}};
        // The paid column is parsed as JSON, which keeps the value true apart from the text
        // "true". The word "missing" leaves the key out, and an empty visit type leaves out the
        // whole visit.
        if (paid != QLatin1String("missing"))
            order["invoicePaid"] = json::parse(paid.toStdString());
        if (!visitType.isEmpty())
            order["visit"] = json::object{{"visitType", visitType.toStdString()}};
        // The qualifier is needed because the fetched local variable named locked hides the
        // function.
        QCOMPARE(LabRules::locked(order), locked);
    }

    void stepsAndStatuses()
    {
        QCOMPARE(nextStep(QStringLiteral("ORDERED"))->label, QStringLiteral("Collect Sample"));
        QCOMPARE(nextStep(QStringLiteral("PROCESSING"))->target, QStringLiteral("COMPLETED"));
        // A status outside the known course gives no step, so callers must test the result before
        // reading its label or target.
        QVERIFY(!nextStep(QStringLiteral("ON_HOLD")));
        QCOMPARE(statusText(QStringLiteral("SAMPLE_COLLECTED")), QStringLiteral("SAMPLE COLLECTED"));
    }

    void dateFilterUsesTheLocalDay()
    {
        // 23:30 UTC on 1 March is 2 March in Kampala (UTC+3).
        const json::object late = obj(R"({"createdAt":"2025-03-01T23:30:00Z"})");
        // Local time is 23:30 + 3 hours = 02:30 on the next day. Filtering by the date part of the
        // UTC text would put this order on 1 March.
        QCOMPARE(localDay(late).value_or(QString()), QStringLiteral("2025-03-02"));
        QVERIFY(dateOk(late, QStringLiteral("2025-03-02"), QStringLiteral("2025-03-02")));
        QVERIFY(!dateOk(late, QString(), QStringLiteral("2025-03-01")));
        // A to date before the from date leaves only orders without a readable date.
        QVERIFY(!dateOk(late, QStringLiteral("2025-03-05"), QStringLiteral("2025-03-01")));
        // An order whose date cannot be read passes every span, even an impossible one, so that it
        // does not vanish from the queue.
        QVERIFY(dateOk(obj(R"({"createdAt":"soon"})"), QStringLiteral("2025-03-05"), QStringLiteral("2025-03-01")));
    }

    void searchJoinsNamesCodeAndPhone()
    {
        // The term is sought as one piece in the joined text, not word by word. "pt-9 0772" is
        // found only because code and phone stand next to each other with a single space between
        // them.
        const json::object order = obj(R"({"patient":{"firstName":"Grace","lastName":"Nakato","patientCode":"PT-9","phone":"0772"}})");
        for (const char *term : {"grace nakato", "pt-9 0772", "kato", ""})
            QVERIFY2(searchOk(order, QString::fromUtf8(term)), term);
        QVERIFY(!searchOk(order, QStringLiteral("moses")));
        QVERIFY(!searchOk(obj(R"({"patient":null})"), QStringLiteral("grace")));
    }

    void visitSetAndPrintedPage()
    {
        // Orders 1 and 4 are the printable ones of visit V. Order 2 has no results, 3 is not
        // completed, and 5 has no visit to share. Order 1 saves its result as a bare object
        // instead of a list, which must be read too.
        const Records orders = {
            obj(R"({"id":"1","visitId":"V","status":"COMPLETED","results":[{"resultJson":{"testName":"Hb","result":"13"}}],
                   "patient":{"firstName":"<script>x</script>","lastName":"B","patientCode":"P1"}})"),
            obj(R"({"id":"2","visitId":"V","status":"COMPLETED","results":[]})"),
            obj(R"({"id":"3","visitId":"V","status":"ORDERED","results":[{"resultJson":[]}]})"),
            obj(R"({"id":"4","visitId":"V","status":"COMPLETED","results":[{"resultJson":[{"testName":"Chol","result":"250",
                   "referenceRange":"<200","flag":"HIGH"}],"additionalNotes":"fast & repeat"}]})"),
            obj(R"({"id":"5","status":"COMPLETED","results":[{"resultJson":[]}]})"),
        };
        const Records set = visitSet(orders[3], orders);
        // The set keeps the order of the list and not the order asked for: it is asked for order 4
        // but begins with 1. An order without a visit id gives a set of itself alone.
        QCOMPARE(set.size(), size_t(2));
        QCOMPARE(s(set[0], "id"), QStringLiteral("1"));
        QCOMPARE(visitSet(orders[4], orders).size(), size_t(1));

        const QString page = html(set);
        QVERIFY(page.startsWith(QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts() + QStringLiteral("\"><h2>Laboratory Results</h2>")));
        // Patient names and ranges are free text put into HTML, so they must be escaped.
        // Unescaped, the range "<200" could be swallowed as the start of a tag.
        QVERIFY(!page.contains(QStringLiteral("<script>")));
        QVERIFY(page.contains(QStringLiteral("&lt;script&gt;x&lt;/script&gt; B · P1")));
        QVERIFY(page.contains(QStringLiteral("<td>Hb</td><td>13</td><td nowrap></td><td nowrap></td><td nowrap></td>"))); // a single record
        QVERIFY(page.contains(QStringLiteral("<td nowrap>&lt;200</td><td nowrap>HIGH</td>")));
        QVERIFY(page.contains(QStringLiteral("<tr><td colspan=\"5\">Notes: fast &amp; repeat</td></tr>")));
        QCOMPARE(page.count(QStringLiteral("<table")), 2);
    }

    void selectivePrint()
    {
        // One order with two result records. Their tests are joined into one list of three
        // entries, FBC, Glucose and CRP, and the selection uses positions in that list.
        const json::object order = obj(R"({"id":"1","status":"COMPLETED","patient":{"firstName":"A","lastName":"B","patientCode":"P"},
            "results":[
              {"resultJson":[{"testName":"FBC","isPanel":true,"parameters":[{"name":"p0"},{"name":"p1"},{"name":"p2"},{"name":"p3"},{"name":"p4"}]},
                             {"testName":"Glucose","result":"9"}],"additionalNotes":"first notes"},
              {"resultJson":[{"testName":"CRP","result":"3"}],"additionalNotes":"second notes"}]})");
        const Records entries = resultList(order);
        QCOMPARE(entries.size(), size_t(3));
        Selection selection = selectAll(entries);
        // A panel counts once for each parameter and a plain test once: 5 + 1 + 1 = 7.
        QCOMPARE(selectedCount(selection), 7);
        // The positions are given in reverse to show that the order of ticking does not reach the
        // page. Clearing the set at position 1 drops Glucose, while CRP stays chosen.
        selection[0] = {3, 1};
        selection[1].clear();
        // The reduced order goes through the same html() as a whole one, so a selection gets the
        // same page layout. The entries must be the list the selection was made from, since the
        // sets hold positions in it.
        const json::object reduced = reducedOrder(order, entries, selection);
        const QString page = html({reduced});
        QVERIFY(page.contains(QStringLiteral("<td>FBC — p1</td>")));
        QVERIFY(page.contains(QStringLiteral("<td>FBC — p3</td>")));
        QVERIFY(page.indexOf(QStringLiteral("p1")) < page.indexOf(QStringLiteral("p3"))); // stored order
        QCOMPARE(page.count(QStringLiteral("FBC — ")), 2);
        QVERIFY(!page.contains(QStringLiteral("Glucose")));
        QVERIFY(page.contains(QStringLiteral("CRP")));
        QVERIFY(page.contains(QStringLiteral("Notes: first notes")));
        QVERIFY(!page.contains(QStringLiteral("second notes"))); // only the first record's notes
        // The whole order still prints both notes, so dropping the second belongs to the reduction
        // and not to the page.
        QVERIFY(html({order}).contains(QStringLiteral("second notes")));
        // A panel with nothing chosen prints nothing.
        selection[0].clear();
        QVERIFY(!html({reducedOrder(order, entries, selection)}).contains(QStringLiteral("FBC")));
    }
};

// Runs the tests with a core application and no GUI, which is enough as no widget is made here.
// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestLabRules)
#include "tst_lab_rules.moc"
