// The network area's rules without a screen: words for codes, times, where a navigation key
// leads, the command centre's query text, pager and list routing, and the label files.
#include "core/common.h"
#include "screens/network/network_labels.h"
#include "screens/network/network_rules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Network;

namespace {
// The text travels as JSON, so a string case needs its own quotes inside the raw literal.
// QByteArray copies up to the first zero byte, so the caller's buffer only has to live until the
// call ends.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
// Fit only for text whose top level is an object, since as_object is applied without a check. The
// result is returned by value so that it outlives the temporary it is taken from; the view button
// test then takes its address.
json::object object(const char *text) { return parse(text).as_object(); }
} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data fills a table, and the slot of the same name without that ending
// runs once per row, so both must be renamed together. QFETCH looks a column up by the variable's
// name and type, which must match addColumn exactly. The label folder is state that outlives a
// single slot; the tests that change it set it again before they end.
class TestNetworkRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The json column holds JSON source, not the plain value. That keeps an empty string, null and
    // a number apart, which a QString value could not do.
    void words_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("pretty");
        QTest::newRow("code") << R"("UNDER_REVIEW")" << "Under review" << "Under review";
        QTest::newRow("one word") << R"("ACTIVE")" << "Active" << "Active";
        QTest::newRow("licence") << R"("ANNUAL_PRACTISING_LICENCE")" << "Annual practising licence" << "Annual practising licence";
        // The two functions part ways only when there is nothing to show: enumLabel gives an empty
        // text, pretty gives a dash.
        QTest::newRow("empty") << R"("")" << "" << "—";
        QTest::newRow("null") << "null" << "" << "—";
        QTest::newRow("number") << "12" << "12" << "12";
    }
    void words()
    {
        QFETCH(QString, json);
        QFETCH(QString, label);
        QFETCH(QString, pretty);
        const json::value v = jsonDecodeBytes(json.toUtf8());
        QCOMPARE(enumLabel(&v), label);
        // The namespace has to be written out because the fetched column named pretty hides the
        // function of that name.
        QCOMPARE(Network::pretty(&v), pretty);
        // A field that is absent arrives as a null pointer and must read the same as a JSON null.
        // This does not depend on the row.
        QCOMPARE(Network::pretty(nullptr), QStringLiteral("—"));
    }

    void whenInUtc_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");
        // 08:05:09 at three hours ahead of UTC is 05:05:09 UTC, and the seconds are left out.
        QTest::newRow("offset") << R"("2025-03-01T08:05:09+03:00")" << "2025-03-01 05:05 UTC";
        // Seconds are cut, not rounded: rounding 23:59:59.999 would move the text into the next
        // minute, and here into the next year.
        QTest::newRow("utc with ms") << R"("2025-12-31T23:59:59.999Z")" << "2025-12-31 23:59 UTC";
        QTest::newRow("not a time") << R"("soon")" << "—";
        // A bare number is not read as an epoch time; it gets the same dash as text that holds no
        // time.
        QTest::newRow("a number") << "1700000000" << "—";
        QTest::newRow("null") << "null" << "—";
    }
    void whenInUtc()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        const json::value v = jsonDecodeBytes(json.toUtf8());
        QCOMPARE(when(&v), shown);
        QCOMPARE(when(nullptr), QStringLiteral("—"));
    }

    // An id can have one of three effects besides choosing the tab: focus a provider, focus a
    // referral, or open a practitioner. Each has its own column, so an id that lands in the wrong
    // place fails the row.
    void goByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id"); // "" for none
        QTest::addColumn<int>("tab");    // -1: nothing changes
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("referral");
        QTest::addColumn<QString>("opened");
        QTest::newRow("unknown key") << "nowhere" << "x" << -1 << "" << "" << "";
        QTest::newRow("empty key") << "" << "x" << -1 << "" << "" << "";
        QTest::newRow("command centre has no key") << "command" << "" << -1 << "" << "" << "";
        QTest::newRow("providers with id") << "providers" << "p-9" << 5 << "p-9" << "" << "";
        QTest::newRow("referrals with id") << "referrals" << "r-2" << 11 << "" << "r-2" << "";
        // The practitioner id comes back in openPractitioner, beside the state and not as a focus
        // inside it.
        QTest::newRow("practitioner opens the detail") << "practitioners" << "pr-1" << 1 << "" << "" << "pr-1";
        QTest::newRow("practitioners without id") << "practitioners" << "" << 1 << "" << "" << "";
        // The tab still changes when an id is given that it has no use for; the id is dropped
        // without turning the whole result down.
        QTest::newRow("credentials ignore the id") << "credentials" << "c-1" << 2 << "" << "" << "";
        QTest::newRow("last tab") << "ai" << "" << 14 << "" << "" << "";
    }
    void goByKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, id);
        QFETCH(int, tab);
        QFETCH(QString, provider);
        QFETCH(QString, referral);
        QFETCH(QString, opened);
        // The second branch is spelled as an optional because nullopt and a plain QString have no
        // common type for the conditional.
        const std::optional<GoResult> to = go(key, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        // Leaving here keeps the lines below from reading through an empty optional.
        if (tab < 0) {
            QVERIFY(!to);
            return;
        }
        QVERIFY(to);
        QCOMPARE(to->state.tab, tab);
        // An unset focus and an empty one compare equal here, since value_or turns the unset one
        // into an empty string.
        QCOMPARE(to->state.providerFocus.value_or(QString()), provider);
        QCOMPARE(to->state.referralFocus.value_or(QString()), referral);
        QCOMPARE(to->openPractitioner.value_or(QString()), opened);
        // Ties the list of tab labels to the constant, so a tab added in only one of the two
        // places fails here. It is the same for every row.
        QCOMPARE(tabLabels().size(), kTabCount);
    }

    // Filters and extra are ordered pairs, and the expected text fixes that order as well as the
    // escaping.
    void queryText_data()
    {
        QTest::addColumn<Pairs>("filters");
        QTest::addColumn<Pairs>("extra");
        QTest::addColumn<bool>("withFilters");
        QTest::addColumn<QString>("query");
        const Pairs preset{{"preset", "LAST_7_DAYS"}};
        QTest::newRow("default") << preset << Pairs{} << true << "?preset=LAST_7_DAYS";
        // Filters come first, then the extra pairs in their own order. The space in "p 1" becomes
        // a plus sign, as in form encoding.
        QTest::newRow("page after provider")
            << Pairs{{"preset", "LAST_7_DAYS"}, {"providerId", "p 1"}} << Pairs{{"page", "2"}, {"limit", "25"}} << true
            << "?preset=LAST_7_DAYS&providerId=p+1&page=2&limit=25";
        // A key found in both takes the extra value but keeps the filter's position: preset stays
        // ahead of status and appears once.
        QTest::newRow("extra replaces in place")
            << Pairs{{"preset", "LAST_7_DAYS"}, {"status", "PENDING"}} << Pairs{{"preset", "TODAY"}} << true
            << "?preset=TODAY&status=PENDING";
        // Empty values are dropped from both sources, so neither locationId nor q leaves a bare
        // "key=" behind.
        QTest::newRow("empties dropped") << Pairs{{"preset", "LAST_7_DAYS"}, {"locationId", ""}} << Pairs{{"q", ""}} << true
                                         << "?preset=LAST_7_DAYS";
        // With withFilters false the preset is left out. A literal plus must become %2B, because
        // an unescaped one would be read back as a space, and a raw ampersand would start a new
        // pair.
        QTest::newRow("plus and ampersand are data") << preset << Pairs{{"q", "a+b & c"}} << false << "?q=a%2Bb+%26+c";
        // The question mark goes too when no pair is left.
        QTest::newRow("nothing left") << preset << Pairs{} << false << "";
    }
    void queryText()
    {
        QFETCH(Pairs, filters);
        QFETCH(Pairs, extra);
        QFETCH(bool, withFilters);
        QFETCH(QString, query);
        // Qualified because inside this slot the bare name would find the slot itself.
        QCOMPARE(Network::queryText(filters, extra, withFilters), query);
    }

    // The number of pages is the total divided by the limit, rounded up, and at least 1. The limit
    // is first held between 1 and 1000.
    void pager_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << R"({"total":0,"limit":25})" << 1 << "0 total · page 1 of 1";
        // 51 rows by 25 fill two pages and leave one row over, hence three.
        QTest::newRow("51 by 25") << R"({"total":51,"limit":25})" << 2 << "51 total · page 2 of 3";
        // Raising the limit to 1 avoids a division by zero: 3 rows by 1 make 3 pages.
        QTest::newRow("limit 0 counts as 1") << R"({"total":3,"limit":0})" << 1 << "3 total · page 1 of 3";
        // 2500 by 1000 gives 3 pages; by the 5000 in the reply it would be 1.
        QTest::newRow("limit 5000 counts as 1000") << R"({"total":2500,"limit":5000})" << 1 << "2500 total · page 1 of 3";
        QTest::newRow("unreadable total") << R"({"total":"lots","limit":25})" << 1 << "0 total · page 1 of 1";
        // Both numbers lose their fraction first, so 26 by 25 gives 2 pages and the text shows 26.
        QTest::newRow("fractions cut") << R"({"total":26.9,"limit":25.7})" << 1 << "26 total · page 1 of 2";
    }
    void pager()
    {
        QFETCH(QString, reply);
        QFETCH(int, page);
        QFETCH(QString, text);
        QCOMPARE(pagerText(pagerOf(jsonDecodeBytes(reply.toUtf8()).as_object(), page)), text);
    }

    // The kind decides both the key to open and which field of the row supplies the id. The rows
    // carry different values in id, providerId and referralId so that a mix-up shows.
    void listRowTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key"); // "" for nowhere
        QTest::addColumn<QString>("id");
        QTest::newRow("responsibility") << "resp" << R"({"id":"h-1"})" << "responsibility" << "h-1";
        // A location leads to its provider: p-1 is taken and the row's own l-1 is passed over.
        QTest::newRow("location with provider") << "location" << R"({"id":"l-1","providerId":"p-1"})" << "providers" << "p-1";
        // Without a providerId the row's own id is used instead.
        QTest::newRow("provider without providerId") << "provider" << R"({"id":"p-2"})" << "providers" << "p-2";
        // A numeric id is turned into text and not treated as missing.
        QTest::newRow("practitioner") << "practitioner" << R"({"id":7})" << "practitioners" << "7";
        // The row has an id, yet the target carries none; only the key is passed on.
        QTest::newRow("transfer") << "transfer" << R"({"id":"t-1"})" << "continuity" << "";
        QTest::newRow("referral row") << "referral" << R"({"id":"x","referralId":"r-1"})" << "referrals" << "r-1";
        // Unlike the provider row above, there is no falling back to id here, so the row leads
        // nowhere.
        QTest::newRow("referral row without referralId") << "referral" << R"({"id":"x"})" << "" << "";
    }
    void listRowTargets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(QString, id);
        const std::optional<OpenTarget> target = listRowTarget(kind, jsonDecodeBytes(row.toUtf8()).as_object());
        if (key.isEmpty()) {
            QVERIFY(!target);
            return;
        }
        QVERIFY(target);
        QCOMPARE(target->key, key);
        QCOMPARE(target->id.value_or(QString()), id);
    }

    void viewButtonsFollowTheSummary()
    {
        // Collects the keys in the order viewButtons gives them, so the comparisons below check
        // the order of the buttons as well as which ones show.
        auto shown = [](const json::object *summary) {
            QStringList out;
            for (const auto &[key, text] : viewButtons())
                if (viewShows(key, summary))
                    out << key;
            return out;
        };
        // With no summary at all only the two views that do not depend on it remain. A summary
        // whose attention is null gives the same pair.
        QCOMPARE(shown(nullptr), (QStringList{"home", "activity"}));
        const json::object none = object(R"({"attention":null})");
        QCOMPARE(shown(&none), (QStringList{"home", "activity"}));
        // An empty attention object is enough to show that view: it is the presence of an object
        // that counts, not its content. A section set to false adds nothing.
        const json::object all = object(R"({"attention":{},"sections":{"operations":true,"compliance":true,"finance":false}})");
        QCOMPARE(shown(&all), (QStringList{"home", "attention", "flow", "providers", "practitioners", "services", "metrics",
                                           "compliance", "activity"}));
        // The split is at the first colon only, so an id may hold colons of its own.
        QCOMPARE(splitView("exception:ex:1"), (QPair<QString, QString>{"exception", "ex:1"}));
    }

    // A missing file or one that is no JSON object leaves codes as they are and is read again at
    // the next call; once read, a file is kept for the run.
    void labelFilesReadOnceAndRetried()
    {
        QTemporaryDir dir;
        setLabelFolderForTests(dir.path());
        const QString path = dir.path() + QStringLiteral("/network_command_labels.json");
        QVERIFY(!loadCommandLabels());
        // The file object is local to the lambda, so it is flushed and closed on return, before
        // the next load reads the path. Truncate clears what an earlier call wrote.
        auto write = [&path](const QByteArray &text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        // Valid JSON, but an array at the top level, which must be turned down just like a missing
        // file and must not be kept.
        write(R"(["LAST_7_DAYS"])");
        QVERIFY(!loadCommandLabels());
        write(R"({"presetLabels":{"TODAY":"Today"}})");
        const std::optional<json::object> read = loadCommandLabels();
        QVERIFY(read);
        QCOMPARE(labelOf(*read, "presetLabels", "TODAY"), QStringLiteral("Today"));
        // A code without a label comes back unchanged, both when its section lacks it and, on the
        // next line, when the whole section is absent.
        QCOMPARE(labelOf(*read, "presetLabels", "LAST_90_DAYS"), QStringLiteral("LAST_90_DAYS"));
        QCOMPARE(labelOf(*read, "statusLabels", "PENDING"), QStringLiteral("PENDING"));
        // With the file gone, a successful load can only come from what was kept in memory.
        QFile::remove(path);
        QVERIFY(loadCommandLabels()); // kept for the run
        QVERIFY(!loadNetLabels());    // the other file is its own
        setLabelFolderForTests(QString());
    }

    // The shipped files hold every key the network screens read, of the right kind.
    void shippedLabelFilesHaveEveryKey()
    {
        // The slot before this one loaded a command file with a single section in the same
        // process, so changing the folder must also drop what was kept; otherwise the checks below
        // would see that small file.
        setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets"));
        const std::optional<json::object> net = loadNetLabels();
        const std::optional<json::object> command = loadCommandLabels();
        // The folder is put back before any check, because a failing QVERIFY leaves the function
        // at once. The two results are held by value and are not affected.
        setLabelFolderForTests(QString());
        QVERIFY(net && command);
        // The key is passed as the message too, so a failure names the list that is missing or
        // empty.
        for (const char *list : {"consentTypes", "serviceTypes", "serviceCategories", "availability", "turnaround", "providerServiceStatuses"})
            QVERIFY2(!codesOf(*net, list).isEmpty(), list);
        for (const char *words : {"consentType", "purpose", "scope", "event"})
            QVERIFY2(net->at(words).is_object(), words);
        for (const char *list : {"datePresets", "referralStatuses", "urgencies", "exceptionTypes", "priorities", "payorTypes", "priorityRules",
                                 "metricDefinitions"})
            QVERIFY2(command->at(list).is_array() && !command->at(list).as_array().empty(), list);
        const QList<QPair<const char *, const char *>> wordsFor{{"datePresets", "presetLabels"}, {"referralStatuses", "statusLabels"},
                                                                {"urgencies", "urgencyLabels"}, {"exceptionTypes", "exceptionLabels"}};
        // labelOf hands back the code itself when it finds no label, so a result equal to the code
        // counts as a missing label. A label spelled exactly like its code would therefore fail
        // here.
        for (const auto &[list, words] : wordsFor)
            for (const QString &code : codesOf(*command, list))
                QVERIFY2(labelOf(*command, words, code) != code, qPrintable(code));
        // Asked for by name because a list that is merely not empty could still lack these two
        // codes.
        QVERIFY(codesOf(*command, "datePresets").contains(QStringLiteral("LAST_7_DAYS")));
        QVERIFY(codesOf(*command, "datePresets").contains(QStringLiteral("CUSTOM")));
        QVERIFY(command->at("countTimestamps").is_string());
        for (const char *words : {"actionLabels", "eventLabels"})
            QVERIFY2(command->at(words).is_object(), words);
    }

    // Durations by their unit's bounds, medians without a sample or a median, rates of any number.
    void analysisTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0 s") << "dur" << "0" << "0 s";
        QTest::newRow("59.4 s") << "dur" << "59.4" << "59 s";
        // 90 seconds are 1.5 minutes, shown rounded to a whole 2; hours and days keep one decimal.
        QTest::newRow("90 s") << "dur" << "90" << "2 min";
        // The bounds belong to the larger unit: exactly 3600 is already hours, and exactly 86400
        // already days.
        QTest::newRow("3600 s") << "dur" << "3600" << "1.0 h";
        QTest::newRow("5400 s") << "dur" << "5400" << "1.5 h";
        QTest::newRow("86400 s") << "dur" << "86400" << "1.0 d";
        QTest::newRow("negative") << "dur" << "-1" << "N/A";
        // Digits inside a string are not taken as a number here.
        QTest::newRow("text") << "dur" << R"("45")" << "N/A";
        // The median is written the way a duration is, followed by the size of the sample.
        QTest::newRow("median") << "stat" << R"({"median":45,"n":3})" << "45 s (n=3)";
        // A median with no sample behind it is ignored even though the value is there.
        QTest::newRow("n 0") << "stat" << R"({"median":45,"n":0})" << "N/A";
        QTest::newRow("no median") << "stat" << R"({"n":3})" << "N/A";
        QTest::newRow("not a record") << "stat" << "45" << "N/A";
        QTest::newRow("half") << "pct" << "0.5" << "50%";
        QTest::newRow("whole") << "pct" << "1" << "100%";
        QTest::newRow("missing") << "pct" << "null" << "N/A";
    }
    void analysisTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, shown);
        const json::value v = jsonDecodeBytes(json.toUtf8());
        // Any kind other than dur and stat falls through to percent, so a misspelt kind in the
        // table would be tested as a rate.
        const QString got = kind == QLatin1String("dur") ? duration(&v) : kind == QLatin1String("stat") ? medianText(&v) : percent(&v);
        QCOMPARE(got, shown);
    }

    void activityTargets_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        QTest::newRow("referral") << R"({"linkType":"referral","linkId":"r1"})" << "referrals" << "r1";
        QTest::newRow("responsibility") << R"({"linkType":"responsibility","linkId":"c1"})" << "responsibility" << "c1";
        QTest::newRow("provider") << R"({"linkType":"provider","linkId":"p1"})" << "providers" << "p1";
        // Finance opens without an id although the row carries one.
        QTest::newRow("finance") << R"({"linkType":"finance","linkId":"f1"})" << "finance" << "";
        QTest::newRow("other") << R"({"linkType":"ward","linkId":"w1"})" << "" << "";
    }
    void activityTargets()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(QString, id);
        const std::optional<OpenTarget> target = activityTarget(jsonDecodeBytes(row.toUtf8()).as_object());
        // An empty key in the table stands for no target, so this one comparison covers both
        // outcomes; the details are read only when there is a target.
        QCOMPARE(target.has_value(), !key.isEmpty());
        if (target) {
            QCOMPARE(target->key, key);
            QCOMPARE(target->id.value_or(QString()), id);
        }
    }

    // The referrals list query: its parts in order, blanks-only search left out.
    void referralQueries_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("urgency");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<QString>("query");
        QTest::newRow("none") << "" << "" << "" << false << "";
        // The attention flag adds actionRequired=true when set and adds nothing when it is false.
        QTest::newRow("sent, attention") << "SENT" << "" << "" << true << "status=SENT&actionRequired=true";
        // The search is trimmed before it is encoded. Spaces become %20 here, not the plus sign
        // that the command centre's query uses.
        QTest::newRow("all") << "ACCEPTED" << "URGENT" << " Nak & co " << true << "status=ACCEPTED&urgency=URGENT&q=Nak%20%26%20co&actionRequired=true";
        QTest::newRow("blanks") << "" << "" << "   " << false << "";
    }
    void referralQueries()
    {
        QFETCH(QString, status);
        QFETCH(QString, urgency);
        QFETCH(QString, search);
        QFETCH(bool, attention);
        QFETCH(QString, query);
        QCOMPARE(QString::fromLatin1(referralQuery(status, urgency, search, attention).encoded()), query);
    }

    void referralTileSums()
    {
        const auto tiles = referralTiles(object(R"({"counts":{"SENT":2,"RECEIVED":1,"ACCEPTED":"4"}})"));
        // The size comes first because the lines below index up to 7, and a failed QCOMPARE
        // returns before they run.
        QCOMPARE(tiles.size(), 8);
        // One tile adds two counts: 2 sent and 1 received make 3.
        QCOMPARE(tiles[1], (QPair<QString, QString>{"Sent / received", "3"}));
        // A count sent as the string "4" is still read as a number.
        QCOMPARE(tiles[2].second, QStringLiteral("4"));
        QCOMPARE(tiles[0].second, QStringLiteral("0"));
        QCOMPARE(tiles[7], (QPair<QString, QString>{"Needs attention", "0"}));
        // The attention tile takes its number from actionRequired beside counts, not from inside
        // it, and works when counts is absent.
        QCOMPARE(referralTiles(object(R"({"actionRequired":5})"))[7].second, QStringLiteral("5"));
    }

    // The appointment goes out in UTC by the zone's own rules for that date.
    void scheduledAtByZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("utc");
        // Kampala is three hours ahead of UTC, so 09:00 goes out as 06:00.
        QTest::newRow("Kampala") << "Africa/Kampala" << "2025-03-04" << "09:00" << "2025-03-04T06:00:00.000Z";
        QTest::newRow("no time: 09:00") << "Africa/Kampala" << "2025-03-04" << "" << "2025-03-04T06:00:00.000Z";
        QTest::newRow("London winter") << "Europe/London" << "2025-01-15" << "10:30" << "2025-01-15T10:30:00.000Z";
        // The same clock time as the winter row, but summer time is one hour ahead of UTC, so
        // 10:30 becomes 09:30. A fixed offset per zone would fail one of the two rows.
        QTest::newRow("London summer") << "Europe/London" << "2025-07-15" << "10:30" << "2025-07-15T09:30:00.000Z";
        QTest::newRow("not a date") << "Africa/Kampala" << "soon" << "10:30" << "";
    }
    void scheduledAtByZone()
    {
        QFETCH(QString, zone);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, utc);
        const QTimeZone tz(zone.toLatin1());
        // Zone rules come from the machine's own data; where they are absent the row is skipped,
        // as nothing about the rule itself could be learned.
        if (!tz.isValid())
            QSKIP("time zone data missing");
        QCOMPARE(scheduledAt(date, time, tz), utc);
    }

    // A date first gives 09:00; a time first gives today; a later pick keeps the other part.
    void appointmentPicks()
    {
        QCOMPARE(appointmentWithDate(QString(), QStringLiteral("2025-03-04")), QStringLiteral("2025-03-04 09:00"));
        QCOMPARE(appointmentWithDate(QStringLiteral("2025-03-01 14:15"), QStringLiteral("2025-03-04")), QStringLiteral("2025-03-04 14:15"));
        // Today is passed in as a date, which keeps the result independent of the clock. In the
        // next line a date is already picked, so that argument has no effect, and 7:05 is padded
        // to 07:05.
        QCOMPARE(appointmentWithTime(QString(), QTime(10, 30), QStringLiteral("2025-02-28")), QStringLiteral("2025-02-28 10:30"));
        QCOMPARE(appointmentWithTime(QStringLiteral("2025-03-04 09:00"), QTime(7, 5), QStringLiteral("2025-02-28")), QStringLiteral("2025-03-04 07:05"));
    }

    void referralActionsByStatus()
    {
        // The status is passed as the message, so a failure names the one that went wrong.
        for (const char *status : {"RESULT_PENDING", "SERVICE_COMPLETED", "CANCELLED", "CLOSED"})
            QVERIFY2(!referralCancellable(QString::fromLatin1(status)), status);
        for (const char *status : {"SENT", "ACCEPTED", "DECLINED", "PATIENT_CONSENT_REQUIRED"})
            QVERIFY2(referralCancellable(QString::fromLatin1(status)), status);
        QVERIFY(referralSchedulable(QStringLiteral("ACCEPTED")));
        QVERIFY(!referralSchedulable(QStringLiteral("APPOINTMENT_SCHEDULED")));
    }

    // The responsibility list: page, bucket, type and a form-encoded search; times as sent.
    void responsibilityTexts()
    {
        // Page and limit are written even when nothing is filtered, while empty filters and a
        // search of blanks only are left out.
        QCOMPARE(responsibilityQuery(1, QString(), QString(), QStringLiteral("  ")), QStringLiteral("page=1&limit=25"));
        QCOMPARE(responsibilityQuery(2, QStringLiteral("OVERDUE"), QStringLiteral("FOLLOW_UP"), QStringLiteral(" a&b c ")),
                 QStringLiteral("page=2&limit=25&bucket=OVERDUE&type=FOLLOW_UP&q=a%26b+c"));
        const json::value full = parse(R"("2025-03-01T09:30:00.000Z")");
        const json::value day = parse(R"("2025-03-01")");
        // The text is cut down to the minute with no conversion between zones, and a value holding
        // only a date gains no made-up time.
        QCOMPARE(timeAsSent(&full), QStringLiteral("2025-03-01 09:30"));
        QCOMPARE(timeAsSent(&day), QStringLiteral("2025-03-01"));
        QCOMPARE(timeAsSent(nullptr), QStringLiteral("—"));
    }

    // The offer depends on the type, the status and whether handoverTo is filled. Each refused row
    // differs from the first in just one of these, so a failure points at the condition concerned.
    void handoverOffers_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("offered");
        QTest::newRow("follow-up active") << R"({"type":"FOLLOW_UP","status":"ACTIVE"})" << true;
        QTest::newRow("review needing reassignment") << R"({"type":"RESULT_REVIEW","status":"REASSIGNMENT_REQUIRED"})" << true;
        QTest::newRow("consultation") << R"({"type":"CONSULTATION","status":"ACTIVE"})" << false;
        QTest::newRow("handover under way") << R"({"type":"FOLLOW_UP","status":"ACTIVE","handoverTo":{"name":"Dr A"}})" << false;
        QTest::newRow("pending transfer") << R"({"type":"FOLLOW_UP","status":"TRANSFER_PENDING"})" << false;
    }
    void handoverOffers()
    {
        QFETCH(QString, record);
        QFETCH(bool, offered);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while parse copies it.
        QCOMPARE(handoverOffered(parse(record.toUtf8().constData()).as_object()), offered);
    }
};

// Runs with a core application and no GUI, so the rules tested here must not need widgets. The moc
// file is included below because a class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestNetworkRules)
#include "tst_network_rules.moc"
