// The console's widget-free rules: which tabs a role sees, which list of a reply gives the rows,
// which fields become columns, how values and keys read, which tables get actions, and what the
// filter keeps.
#include "screens/platform/platform_rules.h"

#include "support/fixed_time_zone.h"

#include <QtTest>

using namespace Platform;

namespace {
// The text must be valid JSON with an object at the top, because the parse result is dereferenced
// at once. It suits literals written in the tests.
json::object obj(const char *text) { return jsonio::parse(QByteArray(text))->as_object(); }
// Keeps the tabs' order, so comparing titles also checks the order in which the tabs appear.
QStringList titles(const QList<PTab> &tabs)
{
    QStringList out;
    for (const PTab &t : tabs)
        out << t.title;
    return out;
}
} // namespace

// These tests call the rules directly with literal JSON, without a page, a widget or a backend.
// The `_data` slots hold the cases, and the slot of the same name runs once for each.
class TestPlatformRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The network documentation's "Overview" is the platform's own; everything else is shown to all.
    void tabsByRole_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("112, org admin") << 112 << "ORG_ADMIN"
                                        << QStringList{"Cases", "Exceptions", "Obligations", "Pattern reviews", "Policy"};
        // An empty role is handled like an organisation's administrator: it gets the shared tabs
        // and not "Overview".
        QTest::newRow("112, no role") << 112 << ""
                                      << QStringList{"Cases", "Exceptions", "Obligations", "Pattern reviews", "Policy"};
        QTest::newRow("112, platform") << 112 << "PLATFORM_SUPPORT_ADMIN"
                                       << QStringList{"Overview", "Cases", "Exceptions", "Obligations", "Pattern reviews", "Policy"};
        QTest::newRow("102, org admin") << 102 << "ORG_ADMIN" << QStringList{"Document reviews", "Requests to hospitals"};
        QTest::newRow("111") << 111 << "PLATFORM_SUPER_ADMIN"
                             << QStringList{"Dashboard", "Assignments", "Consents", "Audit", "Documents", "Assignment rules"};
        // A number that is no section yields an empty list, even for the highest role, instead of
        // another section's tabs.
        QTest::newRow("not a section") << 106 << "PLATFORM_SUPER_ADMIN" << QStringList{};
    }
    void tabsByRole()
    {
        QFETCH(int, section);
        QFETCH(QString, role);
        QFETCH(QStringList, expected);
        // "Policy" closes the list for each role tested with section 112, which is what lets the
        // check after this one take the last tab's path.
        QCOMPARE(titles(_tabs(section, role)), expected);
        // "Cases" and "Pattern reviews" read one path.
        if (section == 112)
            QCOMPARE(_tabs(section, role).last().path, QStringLiteral("/api/network-documentation/config"));
    }

    // "Pattern reviews" and "Policy" show one list of the reply under "data"; a reply without it an
    // empty one; other tabs take the reply as it came.
    void remappedTabs()
    {
        const json::object cases = obj(R"({"cases":[{"id":1}],"patternReviews":[{"id":"p"}],"config":{"policies":[{"a":1}]}})");
        // The chosen list moves to "data" and the rest of the reply is dropped, so the row search
        // afterwards cannot pick up "cases" by mistake.
        QCOMPARE(jsonio::serialize(shapedReply(112, "Pattern reviews", cases)), QByteArray(R"({"data":[{"id":"p"}]})"));
        QCOMPARE(jsonio::serialize(shapedReply(112, "Policy", obj(R"({"policies":[{"a":1}],"x":2})"))), QByteArray(R"({"data":[{"a":1}]})"));
        // The empty list matters: "data" still holds a list, so the reply counts as a table
        // without rows and not as a reply without a list.
        QCOMPARE(jsonio::serialize(shapedReply(112, "Policy", obj(R"({"x":2})"))), QByteArray(R"({"data":[]})"));
        QCOMPARE(shapedReply(112, "Cases", cases), cases);
        // The title alone does not trigger the reshaping. "Policy" under section 111 leaves the
        // reply untouched.
        QCOMPARE(shapedReply(111, "Policy", cases), cases);
    }

    // The first listed key holding a list gives the rows, even an empty one; only objects are rows.
    void listPrecedence_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty data beats filled items") << R"({"data":[],"items":[{"a":1}]})" << "data" << 0;
        QTest::newRow("rows") << R"({"rows":[{"a":1},{"a":2}],"total":2})" << "rows" << 2;
        // "rows" comes first in the text, yet "items" wins. The precedence belongs to the rules
        // and does not depend on the order of the reply's fields.
        QTest::newRow("items before rows") << R"({"rows":[{"a":1}],"items":[{"b":1}]})" << "items" << 1;
        // An object under "data" does not end the search. It is passed over, and the next listed
        // key that holds a list is taken.
        QTest::newRow("data not a list") << R"({"data":{"x":1},"obligations":[{"a":1}]})" << "obligations" << 1;
        // The list has three elements, but the numbers 1 and 2 are dropped and one row remains.
        QTest::newRow("list of numbers") << R"({"data":[1,2,{"a":1}]})" << "data" << 1;
        // "hospitals" is not among the listed keys. The empty key in this table stands for "no key
        // found", as value_or() turns the unset result into an empty text.
        QTest::newRow("no listed key") << R"({"hospitals":[{"a":1}]})" << "" << 0;
    }
    void listPrecedence()
    {
        QFETCH(QString, reply);
        QFETCH(QString, key);
        QFETCH(int, rows);
        const json::object r = obj(reply.toUtf8().constData());
        QCOMPARE(listKey(r).value_or(QString()), key);
        QCOMPARE(int(_list(r).size()), rows);
        QCOMPARE(int(_list(std::nullopt).size()), 0);
    }

    // At most six plain fields of the first row, ids and nested values left out; the document
    // reviews also leave out the review's own fields.
    void columns()
    {
        // Traced in order: `id` is skipped, `a` to `d` are taken, the owner's id, the object and
        // the list are skipped, and `e` and `f` fill the six places. `g` and `h` no longer fit.
        // Null and true count as plain values.
        const json::object eight = obj(R"({"id":"x","a":1,"b":"t","c":null,"d":true,"ownerOrganizationId":"o","nested":{"k":1},
                                            "list":[1],"e":2.5,"f":"u","g":"v","h":"w"})");
        QCOMPARE(columnKeys(101, "Hospitals", eight), (QStringList{"a", "b", "c", "d", "e", "f"}));
        QCOMPARE(columnKeys(101, "Hospitals", obj(R"({"id":1,"orgId":2,"meta":{}})")), QStringList{});
        // Of the eight fields, the id and five about the review or upload are left out, so two
        // columns remain.
        const json::object review = obj(R"({"id":"c1","credentialType":"LICENSE","verificationNotes":"n","verifiedAt":null,
                                             "uploadedBy":"u","uploadedOnBehalf":true,"replaced":false,"providerName":"P"})");
        QCOMPARE(columnKeys(102, "Document reviews", review), (QStringList{"credentialType", "providerName"}));
        // The same record under the other tab has seven fields besides the id and is cut to six.
        // The extra exclusions thus belong to "Document reviews" and not to section 102 as a
        // whole.
        QCOMPARE(columnKeys(102, "Requests to hospitals", review).size(), 6);
    }

    // Cell texts and labels.
    void showAndLabel_data()
    {
        // `value` is JSON text, so a string case carries its own quotation marks inside the
        // literal.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("null") << "null" << "—";
        QTest::newRow("true") << "true" << "Yes";
        QTest::newRow("false") << "false" << "No";
        // Whole numbers are shown without a thousands separator and without a decimal part.
        QTest::newRow("whole number") << "1234567" << "1234567";
        QTest::newRow("fraction") << "12.5" << "12.5";
        QTest::newRow("date-time") << R"("2024-03-05T08:07:00Z")" << "05 Mar 2024, 11:07"; // Kampala, UTC+3
        // Without a time of day there is nothing to convert, so the text passes through and cannot
        // shift to a neighbouring day.
        QTest::newRow("a date alone is text") << R"("2024-03-05")" << "2024-03-05";
        QTest::newRow("60 characters whole") << QStringLiteral("\"%1\"").arg(QString(60, QLatin1Char('a'))) << QString(60, QLatin1Char('a'));
        // Sixty characters is the longest text shown whole. At 61 the first 57 are kept and one
        // ellipsis is added, so the result is 58 characters long.
        QTest::newRow("61 characters cut") << QStringLiteral("\"%1\"").arg(QString(61, QLatin1Char('b')))
                                           << QString(57, QLatin1Char('b')) + QStringLiteral("…");
    }
    void showAndLabel()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(_show(*jsonio::parse(value.toUtf8())), shown);
        // A missing value reads like a JSON null. This check and the labels below do not depend on
        // the fetched row.
        QCOMPARE(_show(nullptr), QStringLiteral("—"));
        QCOMPARE(_label("verificationStatus"), QStringLiteral("Verification Status"));
        // An underscore becomes a space but the word after it keeps its small letter, unlike the
        // capital in "Verification Status".
        QCOMPARE(_label("created_at"), QStringLiteral("Created at"));
        QCOMPARE(_label("isTest"), QStringLiteral("Is Test"));
        // No space goes in between two capitals, so a run of them stays joined to the word that
        // follows.
        QCOMPARE(_label("HTTPStatus"), QStringLiteral("HTTPStatus"));
        QCOMPARE(_label("_"), QStringLiteral(" "));
        QCOMPARE(_label(""), QString());
    }

    // The filter looks in plain values only, null read as "null", never across two values.
    void filterKeeps_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("kept");
        // Null takes part in the search as the text "null", so the part "nul" is enough to find
        // it.
        QTest::newRow("nul keeps a null") << R"({"a":"x","b":null})" << "nul" << true;
        QTest::newRow("nul without null") << R"({"a":"x"})" << "nul" << false;
        QTest::newRow("case folded") << R"({"name":"Mengo HOSPITAL"})" << "hospital" << true;
        QTest::newRow("number") << R"({"n":12.5})" << "2.5" << true;
        QTest::newRow("boolean") << R"({"t":true})" << "true" << true;
        QTest::newRow("inside an object never") << R"({"o":{"name":"Mengo"}})" << "mengo" << false;
        // Joined without a separator, "ab" and "cd" would read "abcd" and contain "bc". The values
        // have to stay apart in the searched text.
        QTest::newRow("not across two values") << R"({"a":"ab","b":"cd"})" << "bc" << false;
        QTest::newRow("empty keeps all") << R"({"a":"x"})" << "" << true;
    }
    void filterKeeps()
    {
        QFETCH(QString, row);
        QFETCH(QString, query);
        QFETCH(bool, kept);
        // Row and query are prepared by separate functions. They must fold case the same way, or
        // "hospital" would no longer find "Mengo HOSPITAL".
        QCOMPARE(keeps(filterText(obj(row.toUtf8().constData())), searchFold(query)), kept);
    }

    // Which tables get an "Actions" column.
    void actionsColumn_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("actions");
        QTest::newRow("reviews, canReview true") << 102 << "Document reviews" << R"({"data":[],"canReview":true})" << false << true;
        QTest::newRow("reviews, canReview missing") << 102 << "Document reviews" << R"({"data":[]})" << false << false;
        // The right has to be the boolean true. The text "true" does not give the column.
        QTest::newRow("reviews, canReview \"true\"") << 102 << "Document reviews" << R"({"canReview":"true"})" << false << false;
        QTest::newRow("requests") << 102 << "Requests to hospitals" << R"({"canReview":true})" << false << false;
        QTest::newRow("hospitals") << 101 << "Hospitals" << "{}" << false << true;
        QTest::newRow("users") << 103 << "Platform users" << "{}" << false << true;
        QTest::newRow("enquiries") << 107 << "Website enquiries" << "{}" << false << true;
        QTest::newRow("practices") << 105 << "Independent practices" << "{}" << false << false;
        QTest::newRow("assignment rules") << 111 << "Assignment rules" << "{}" << false << true;
        QTest::newRow("assignments") << 111 << "Assignments" << "{}" << false << false;
        // With `more` set, a tab gets the column on the caller's word, here for "Documents".
        QTest::newRow("documents, by the extra hook") << 111 << "Documents" << "{}" << true << true;
        QTest::newRow("cases") << 112 << "Cases" << "{}" << false << true;
        QTest::newRow("obligations") << 112 << "Obligations" << "{}" << false << false;
        QTest::newRow("medicines") << 110 << "Medicines" << "{}" << false << true;
        QTest::newRow("partners") << 110 << "Partners" << "{}" << false << false;
    }
    void actionsColumn()
    {
        QFETCH(int, section);
        QFETCH(QString, tab);
        QFETCH(QString, reply);
        QFETCH(bool, more);
        QFETCH(bool, actions);
        QCOMPARE(hasActions(section, tab, obj(reply.toUtf8().constData()), more), actions);
    }

    // The enquiry drop-down's value and the decisions' scope.
    void enquiryStatusAndScope()
    {
        QCOMPARE(enquiryStatus(obj(R"({"status":"IN_PROGRESS"})")), QStringLiteral("IN_PROGRESS"));
        // A status outside the known codes falls back to NEW, as a missing one does, so the
        // drop-down has a valid choice to show.
        QCOMPARE(enquiryStatus(obj(R"({"status":"ARCHIVED"})")), QStringLiteral("NEW"));
        QCOMPARE(enquiryStatus(obj(R"({})")), QStringLiteral("NEW"));
        // The space and the "&" must be encoded. A bare "&" would end the value at "org a" and
        // begin a second parameter.
        QCOMPARE(decisionQuery(obj(R"({"ownerOrganizationId":"org a&b"})")).encoded(), QByteArray("organizationId=org%20a%26b"));
        QCOMPARE(decisionQuery(obj(R"({"ownerOrganizationId":42})")).encoded(), QByteArray("organizationId=42"));
        // A null owner adds no parameter at all, neither an empty one nor the text "null".
        QVERIFY(decisionQuery(obj(R"({"ownerOrganizationId":null})")).isEmpty());
        QVERIFY(decisionQuery(obj(R"({})")).isEmpty());
    }
};

QTEST_MAIN(TestPlatformRules)
#include "tst_platform_rules.moc"
