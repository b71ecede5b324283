// The audit trail's rules as tables: the query a filter bar sends, the page count and total, the
// two id cuts, the changed fields of an entry, the staff report's breakdown and sensitive line, and
// the supervisor check's toast.
#include "screens/audit/audit_rules.h"

#include <QtTest>

using namespace AuditRules;

namespace {

// Every text handed in must hold an object at its root, because as_object() is called without
// first checking the kind of the value.
json::object obj(const char *text) { return jsonDecodeBytes(QByteArray(text)).as_object(); }

} // namespace

// Qt Test pairs a slot with the slot of the same name plus _data, which runs first and fills the
// table; the test slot then runs once for each row. Renaming one of the two without the other
// breaks the pair.
class TestAuditRules : public QObject
{
    Q_OBJECT
private slots:
    void query_data()
    {
        // Values are streamed into a row in the order of these columns and fetched by column name,
        // so a new column has to be added here, in every row and in a QFETCH.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("sent");
        const QString all = QStringLiteral("all");
        // The value "all" for user and action, like an empty date or search, puts no pair in the
        // query; only the page window is left, with offset (1 - 1) * 50 = 0.
        QTest::newRow("no filter") << all << all << QString() << QString() << 1 << QByteArray("limit=50&offset=0");
        // Pages count from 1, so page 3 starts at (3 - 1) * 50 = 100.
        QTest::newRow("page 3") << all << all << QString() << QString() << 3 << QByteArray("limit=50&offset=100");
        // The action is expected before the user and the date, whatever order the filter's fields
        // are set in. The blank inside the user id becomes %20, not a plus sign.
        QTest::newRow("pairs in order") << QStringLiteral("u 1") << QStringLiteral("VOID_ITEM") << QStringLiteral("2026-03-01") << QString() << 1
                                        << QByteArray("limit=50&offset=0&action=VOID_ITEM&user_id=u%201&date_from=2026-03-01");
        // Only the outer blanks go; the ampersand inside the text becomes %26, since a bare one
        // would end the search value and start another pair.
        QTest::newRow("ampersand and blank encoded, search trimmed")
            << all << all << QString() << QStringLiteral("  Dr. Seyra & co ") << 1 << QByteArray("limit=50&offset=0&search=Dr.%20Seyra%20%26%20co");
        // Trimming happens before the check for empty, so three blanks leave no search pair at all
        // rather than an empty one.
        QTest::newRow("a blank search left out") << all << all << QString() << QStringLiteral("   ") << 2 << QByteArray("limit=50&offset=50");
    }
    void query()
    {
        QFETCH(QString, user);
        QFETCH(QString, action);
        QFETCH(QString, from);
        QFETCH(QString, search);
        QFETCH(int, page);
        QFETCH(QByteArray, sent);
        Filters f;
        f.userId = user;
        f.action = action;
        f.dateFrom = from;
        f.search = search;
        // The comparison is on the encoded bytes, so it pins the order of the pairs and their
        // escaping as well as their values.
        QCOMPARE(pageQuery(f, page).encoded(), sent);
    }

    void totalsAndPages()
    {
        // The second argument is the fallback: a numeric total wins over it, so 120 comes back and
        // not 50.
        QCOMPARE(totalOf(obj(R"({"total":120})"), 50), 120);
        // A fractional total is cut down, not rounded: 51.9 gives 51.
        QCOMPARE(totalOf(obj(R"({"total":51.9})"), 50), 51);
        // Digits inside a text are not parsed as a number; the fallback is used as if the total
        // were missing.
        QCOMPARE(totalOf(obj(R"({"total":"120"})"), 50), 50);
        QCOMPARE(totalOf(obj(R"({})"), 7), 7);
        // A page holds 50 entries, so 50 still fit on one page and the 51st opens a second.
        QCOMPARE(pageCount(50), 1);
        QCOMPARE(pageCount(51), 2);
        // An empty trail still counts as one page, so a page number of 1 stays in range.
        QCOMPARE(pageCount(0), 1);
    }

    void idCuts()
    {
        // The log's cut adds the ellipsis even when nothing was removed: three characters stay
        // whole and still get it.
        QCOMPARE(logIdCut(QStringLiteral("abc")), QStringLiteral("abc…"));
        QCOMPARE(logIdCut(QStringLiteral("0123456789abcdef")), QStringLiteral("0123456789ab…"));
        QCOMPARE(logIdCut(QStringLiteral("0123456789ab")), QStringLiteral("0123456789ab…"));
        // The report's cut differs from the log's: exactly 12 characters pass unchanged, and the
        // ellipsis appears only from the 13th on.
        QCOMPARE(reportIdCut(QStringLiteral("0123456789ab")), QStringLiteral("0123456789ab"));
        QCOMPARE(reportIdCut(QStringLiteral("0123456789abc")), QStringLiteral("0123456789ab…"));
    }

    void changes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("rows");
        // Each expected row reads key|before|after. The unchanged note must not appear, so one row
        // is left of two keys.
        QTest::newRow("one of two keys changed")
            << R"({"beforeValue":{"qty":2,"note":"x"},"afterValue":{"qty":3,"note":"x"}})" << QStringList{QStringLiteral("qty|2|3")};
        // Nested values are compared by content: the two separate but equal objects under "a"
        // count as unchanged.
        QTest::newRow("equal nested objects are not listed")
            << R"({"beforeValue":{"a":{"b":[1,2]},"c":1},"afterValue":{"a":{"b":[1,2]},"c":2}})" << QStringList{QStringLiteral("c|1|2")};
        // The order follows the before object as written, z then a, without sorting; n exists only
        // in the after object and so comes last.
        QTest::newRow("before's keys, then after's new ones; a missing side is none")
            << R"({"beforeValue":{"z":1,"a":1},"afterValue":{"a":2,"n":"new"}})"
            << QStringList{QStringLiteral("z|1|—"), QStringLiteral("a|1|2"), QStringLiteral("n|—|new")};
        QTest::newRow("null and missing read alike") << R"({"beforeValue":{"k":null},"afterValue":{}})" << QStringList{};
        // A before value that is not an object supplies no keys, so each key of the after object
        // is listed as new.
        QTest::newRow("a text before value has no fields") << R"({"beforeValue":"was this","afterValue":{"a":1}})"
                                                           << QStringList{QStringLiteral("a|—|1")};
        // 130 characters go in and exactly 120 come out, with no ellipsis added to mark the cut.
        QTest::newRow("values cut to 120") << QStringLiteral(R"({"beforeValue":{"t":"%1"},"afterValue":{"t":"y"}})").arg(QString(130, QLatin1Char('x')))
                                           << QStringList{QStringLiteral("t|%1|y").arg(QString(120, QLatin1Char('x')))};
    }
    void changes()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, rows);
        QStringList got;
        // An absent side is an empty optional; writing it as a dash keeps it apart from an empty
        // text when the three parts are joined.
        for (const Change &c : changedFields(obj(entry.toUtf8().constData())))
            got << QStringList{c.key, c.before.value_or(QStringLiteral("—")), c.after.value_or(QStringLiteral("—"))}.join(QLatin1Char('|'));
        QCOMPARE(got, rows);
    }

    void detailTexts()
    {
        QCOMPARE(changesLine(1), QStringLiteral("Changes (1 field)"));
        QCOMPARE(changesLine(2), QStringLiteral("Changes (2 fields)"));
        // The four context keys cover plain text, null, a text of 210 characters and a nested
        // object, and are checked below by position.
        const auto context = contextLines(obj(QStringLiteral(R"({"metaJson":{"reason":"typo","gone":null,"long":"%1","n":{"a":1}}})")
                                                  .arg(QString(210, QLatin1Char('y'))).toUtf8().constData()));
        QVERIFY(context);
        // The null entry keeps its line, shown as a dash, so all four keys are counted.
        QCOMPARE(context->size(), 4);
        QCOMPARE(context->at(1).second, QStringLiteral("—"));
        // Context values are cut at 200 characters, a longer limit than the 120 of the changed
        // fields.
        QCOMPARE(context->at(2).second.size(), 200);
        QCOMPARE(context->at(3).second, QStringLiteral(R"({"a":1})"));
        QVERIFY(!contextLines(obj(R"({"metaJson":"text"})")));
        // A before value of plain text is enough for a diff, although such a text yields no fields
        // of its own; context alone is not a diff.
        QVERIFY(hasDiff(obj(R"({"beforeValue":"text"})")));
        QVERIFY(!hasDiff(obj(R"({"metaJson":{}})")));
    }

    void staffReport()
    {
        Records rows;
        for (const char *a : {"LOGIN", "VOID", "VOID", "DELETE_VISIT", "VOID", "LOGIN", "VOID", "VOID"})
            rows.push_back(jobject({{"action", QString::fromLatin1(a)}}));
        // Counts run from high to low: VOID 5, LOGIN 2, DELETE_VISIT 1, although LOGIN was seen
        // first.
        const QList<QPair<QString, int>> expected{{QStringLiteral("VOID"), 5}, {QStringLiteral("LOGIN"), 2}, {QStringLiteral("DELETE_VISIT"), 1}};
        QCOMPARE(breakdown(rows), expected);
        // Five VOID and one DELETE_VISIT make 6; the two LOGIN rows are not counted.
        QCOMPARE(sensitiveCount(rows), 6);
        QCOMPARE(sensitiveLine(6), QStringLiteral("6 sensitive actions performed in this period"));
        QCOMPARE(sensitiveLine(1), QStringLiteral("1 sensitive action performed in this period"));
        // With nothing sensitive the line is empty instead of reporting a zero.
        QCOMPARE(sensitiveLine(0), QString());
        // Ties keep the order first seen.
        Records tie{jobject({{"action", "B"}}), jobject({{"action", "A"}}), jobject({{"action", "A"}}), jobject({{"action", "B"}})};
        QCOMPARE(breakdown(tie).first().first, QStringLiteral("B"));
        // High risk and sensitive are separate rules: VOID_ITEM fails the first here and passes
        // the second on the next line.
        QVERIFY(isHighRisk(QStringLiteral("REFUND_PROCESSED")) && !isHighRisk(QStringLiteral("VOID_ITEM")));
        QVERIFY(isSensitive(QStringLiteral("VOID_ITEM")) && isSensitive(QStringLiteral("DELETE_VISIT")) && !isSensitive(QStringLiteral("LOGIN")));
    }

    void supervisorToasts_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        // The seconds are shown as minutes with one decimal: 300 / 60 = 5.0.
        QTest::newRow("300 s") << R"({"verified":true,"supervisorName":"Joel","supervisorRole":"ACCOUNTANT","expiresInSeconds":300})"
                               << QStringLiteral("✓ Verified: Joel (ACCOUNTANT) — Token valid for 5.0 min");
        QTest::newRow("no expiry counts 300") << R"({"verified":true,"supervisorName":"Joel","supervisorRole":"ACCOUNTANT"})"
                                              << QStringLiteral("✓ Verified: Joel (ACCOUNTANT) — Token valid for 5.0 min");
        QTest::newRow("90 s") << R"({"verified":true,"supervisorName":"A","supervisorRole":"B","expiresInSeconds":90})"
                              << QStringLiteral("✓ Verified: A (B) — Token valid for 1.5 min");
        QTest::newRow("refused with a message") << R"({"verified":false,"message":"Could not verify."})" << QStringLiteral("Could not verify.");
        QTest::newRow("refused without one") << R"({"verified":false})" << QStringLiteral("Verification failed");
        // Only a JSON boolean counts as verified; the text "true" leads to the refusal, and
        // without a message the default wording is used.
        QTest::newRow("verified as text is not verified") << R"({"verified":"true"})" << QStringLiteral("Verification failed");
    }
    void supervisorToasts()
    {
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        QCOMPARE(supervisorToast(obj(reply.toUtf8().constData())), toast);
    }
};

// The rules need no widgets, so the runner without a GUI application is enough. The generated moc
// code is included after it because the Q_OBJECT class lives in a source file.
QTEST_GUILESS_MAIN(TestAuditRules)
#include "tst_audit_rules.moc"
