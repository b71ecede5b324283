// The decision-support area's rules without a screen: the knowledge base's upload body byte for
// byte, the file name it carries, the title a file proposes and a document's chunk count.
#include "screens/cds/cds_rules.h"

#include <QtTest>

using namespace cdsrules;

// Each test calls plain functions on values from its rows, with no backend, screen or signals, so
// a failure here points at the rule itself. The screen tests rely on the same rules through what
// the page shows or sends.
class TestCdsRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theUploadBodyByteForByte_data()
    {
        QTest::addColumn<QString>("department");
        QTest::addColumn<QByteArray>("expected");
        // Each delimiter line is two dashes and then the boundary, which itself begins with four,
        // hence six. The accented letter is spelled as its two UTF-8 bytes, so the expected bytes
        // do not depend on a conversion.
        const QByteArray title = "------veltorakb7d3f\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMalaria \xC3\xA9 guide\r\n";
        const QByteArray file = QByteArray("------veltorakb7d3f\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dosing.guide.pdf\"\r\n"
                                           "Content-Type: application/octet-stream\r\n\r\n")
                                + QByteArray("%PDF\x00\r\n\x01", 8) + QByteArray("\r\n------veltorakb7d3f--\r\n");
        // A null department leaves its part out altogether; it is not sent as an empty value.
        QTest::newRow("no department: two parts") << QString() << title + file;
        // The department goes between the title and the file, so the file stays the last part.
        QTest::newRow("with a department") << QStringLiteral("dept-7")
                                           << title + "------veltorakb7d3f\r\nContent-Disposition: form-data; name=\"departmentId\"\r\n\r\ndept-7\r\n" + file;
    }
    void theUploadBodyByteForByte()
    {
        QFETCH(QString, department);
        QFETCH(QByteArray, expected);
        // The length is given because the data holds a zero byte: four characters of text, the
        // zero, CR, LF and one more byte make 8. Without it the array would end after "%PDF" and
        // the test would miss content cut at a zero.
        const QByteArray bytes("%PDF\x00\r\n\x01", 8);
        QCOMPARE(kbUploadBody(QStringLiteral("Malaria é guide"), department, QStringLiteral("dosing.guide.pdf"), bytes), expected);
        // The header names the boundary with its own four dashes only; the two extra ones belong
        // to the delimiter lines in the body.
        QCOMPARE(kbContentType(), QStringLiteral("multipart/form-data; boundary=----veltorakb7d3f"));
    }

    void theFileNameParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ordinary") << "Hypertension 2024 (v2).pdf" << "Hypertension 2024 (v2).pdf";
        QTest::newRow("quotes dropped") << "the \"new\" protocol.txt" << "the new protocol.txt";
        // A line break left in the name would end the header line and turn the rest into a header
        // of its own. Only the break goes; the text after it stays as part of the name.
        QTest::newRow("CR and LF dropped") << "a\r\nContent-Type: text/html.md" << "aContent-Type: text/html.md";
        // Dropped characters leave no space behind, so x, y and z close up.
        QTest::newRow("tab and other controls dropped") << QStringLiteral("x\ty\u0001z.csv") << "xyz.csv";
        QTest::newRow("letters beyond ASCII kept") << "Lignes directrices é.md" << "Lignes directrices é.md";
    }
    void theFileNameParameter()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        QCOMPARE(kbFileNameParam(name), sent);
        // The body must use the cleaned name as well. The closing quote and the line end are part
        // of the search, so nothing may follow the name.
        QVERIFY(kbUploadBody(QStringLiteral("t"), QString(), name, "x").contains("filename=\"" + sent.toUtf8() + "\"\r\n"));
    }

    void theTitleAFileProposes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // Only the part after the last dot is cut, so a dot inside the name stays.
        QTest::newRow("last extension only") << "dosing.guide.pdf" << "dosing.guide";
        QTest::newRow("no dot") << "README" << "README";
        // With nothing after the dot there is no extension to cut, and the name is kept whole.
        QTest::newRow("a dot at the end") << "notes." << "notes.";
        QTest::newRow("one extension") << "protocol.md" << "protocol";
    }
    void theTitleAFileProposes()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(titleFromFileName(name), title);
    }

    void theChunkCount_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("shown");
        // A given count wins over the list: 7 is shown although one chunk is listed.
        QTest::newRow("count given") << R"({"chunkCount":7,"chunks":[{}]})" << "7";
        QTest::newRow("count as text") << R"({"chunkCount":"12"})" << "12";
        QTest::newRow("chunks listed") << R"({"chunks":[{},{},{}]})" << "3";
        // An object is not counted by its members; it gives 0, as if there were no chunks.
        QTest::newRow("chunks not a list") << R"({"chunks":{"n":2}})" << "0";
        QTest::newRow("neither") << R"({})" << "0";
    }
    void theChunkCount()
    {
        QFETCH(QString, document);
        QFETCH(QString, shown);
        QCOMPARE(chunkCountText(json::parse(document.toStdString()).as_object()), shown);
    }

    void theDashboardQuery_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("sent");
        QTest::newRow("neither: no query") << "" << "" << "";
        QTest::newRow("from only") << "2026-03-01" << "" << "dateFrom=2026-03-01";
        QTest::newRow("to only") << "" << "2026-03-31" << "dateTo=2026-03-31";
        // The dates are sent as given, neither swapped nor refused when the first is the later
        // one.
        QTest::newRow("a range in any order") << "2026-03-31" << "2026-03-01" << "dateFrom=2026-03-31&dateTo=2026-03-01";
    }
    void theDashboardQuery()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, sent);
        QCOMPARE(QString::fromUtf8(dashboardQuery(from, to).encoded()), sent);
    }

    void theDistributionWeights_data()
    {
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<QList<int>>("weights"); // empty: no distribution
        QTest::newRow("quarters") << R"({"total":4,"helpful":3,"partiallyHelpful":1})" << QList<int>{750, 250, 0, 0};
        // 1000 / 3 is 333.33, so each weight is 333 and they add up to 999. The remainder is not
        // handed out, so callers must not expect a sum of 1000.
        QTest::newRow("thirds round down") << R"({"total":3,"helpful":1,"partiallyHelpful":1,"notHelpful":1})" << QList<int>{333, 333, 333, 0};
        // 15 of 16 is 937.5 and 1 of 16 is 62.5; both round up, to 938 and 63, and the sum is
        // 1001.
        QTest::newRow("a half rounds up") << R"({"total":16,"harmful":1,"helpful":15})" << QList<int>{938, 0, 0, 63};
        QTest::newRow("counts as text") << R"({"total":"2","notHelpful":"2"})" << QList<int>{0, 0, 1000, 0};
        // Without a total above zero there is nothing to divide by, so no weights are returned
        // whatever the counts say.
        QTest::newRow("total 0 hides it") << R"({"total":0,"helpful":5})" << QList<int>{};
        QTest::newRow("no total") << R"({"helpful":5})" << QList<int>{};
    }
    void theDistributionWeights()
    {
        QFETCH(QString, dashboard);
        QFETCH(QList<int>, weights);
        const auto got = distributionWeights(json::parse(dashboard.toStdString()).as_object());
        // An empty list in the row stands for no result at all, which is different from four
        // weights of 0.
        QCOMPARE(got.has_value(), !weights.isEmpty());
        if (got)
            QCOMPARE((QList<int>{(*got)[0], (*got)[1], (*got)[2], (*got)[3]}), weights);
    }

    void theGapRulesHeading()
    {
        auto rules = [](const char *text) {
            std::vector<json::object> out;
            // Held in a named value, because the loop walks a reference into it; calling
            // as_array() on the temporary would leave the loop with a destroyed array.
            const json::value parsed = json::parse(text);
            for (const json::value &v : parsed.as_array())
                out.push_back(v.as_object());
            return out;
        };
        // The inactive part is left out when there is nothing to count in it.
        QCOMPARE(gapRulesHeading(rules(R"([{"isActive":true},{"isActive":true}])")), QStringLiteral("Gap Rules (2 active)"));
        // Missing or not a boolean counts as inactive.
        QCOMPARE(gapRulesHeading(rules(R"([{"isActive":true},{"isActive":true},{},{"isActive":"true"}])")),
                 QStringLiteral("Gap Rules (2 active, 2 inactive)"));
        // The active part stays even at 0, so an empty list still has a full heading.
        QCOMPARE(gapRulesHeading({}), QStringLiteral("Gap Rules (0 active)"));
    }
};

QTEST_MAIN(TestCdsRules)
#include "tst_cds_rules.moc"
