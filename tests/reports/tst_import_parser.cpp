// The import file parser over the edge cases of real files: the byte-order mark, CR LF, the
// delimiter's choice, quoted delimiters, doubled quotes, line breaks and blank lines inside quotes,
// a stray quote running to the end, single-column rows, short and long rows, repeated column
// names, and texts of fewer than two lines.
#include "screens/reports/import_parser.h"

#include <QtTest>

using ImportParser::Record;

namespace {

// The records as "name=value|name=value" lines, one a record.
QStringList shown(const QList<Record> &records)
{
    QStringList out;
    for (const Record &r : records) {
        QStringList cells;
        for (const auto &[name, value] : r)
            cells << name + QLatin1Char('=') + value;
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class ImportParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        const QStringList none;
        QTest::newRow("header only") << "Name,Phone" << none;
        QTest::newRow("one data line, no end") << "Grace,0772" << none;
        QTest::newRow("header and a line end") << "Name,Phone\n" << none;
        QTest::newRow("header and blank lines") << "Name,Phone\n \n\t\r\n" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("row without a line end") << "Name,Phone\nGrace,0772" << QStringList{"Name=Grace|Phone=0772"};
        QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) + "Name,Phone\nGrace,0772\n" << QStringList{"Name=Grace|Phone=0772"};
        QTest::newRow("CR LF as LF") << "Name,Phone\r\nGrace,0772\r\nAmina,0701\r\n"
                                     << QStringList{"Name=Grace|Phone=0772", "Name=Amina|Phone=0701"};
        QTest::newRow("3 tabs and 3 commas: comma") << "A\tB,C\tD,E\tF,G\nx\ty,z,1,2\n"
                                                    << QStringList{"A\tB=x\ty|C\tD=z|E\tF=1|G=2"};
        QTest::newRow("4 tabs and 3 commas: tab") << "A,1\tB,2\tC,3\tD\tE\nv\tw\tx\ty\tz\n"
                                                  << QStringList{"A,1=v|B,2=w|C,3=x|D=y|E=z"};
        QTest::newRow("quoted delimiter and doubled quote") << "Name,Note\n\"Okello, Jr\",\"said \"\"hi\"\"\"\n"
                                                            << QStringList{"Name=Okello, Jr|Note=said \"hi\""};
        QTest::newRow("spaces inside quotes trimmed") << "A,B\n\"  A  \",x\n" << QStringList{"A=A|B=x"};
        QTest::newRow("quote inside an unquoted cell") << "A,B\nab\"c,d\"e,f\n" << QStringList{"A=abc,de|B=f"};
        QTest::newRow("line break in a quoted cell") << "A,B\r\n\"one\r\ntwo\",x\r\n" << QStringList{"A=one\ntwo|B=x"};
        QTest::newRow("CR inside a line stays") << "A,B\n1\r2,x\r\n" << QStringList{"A=1\r2|B=x"};
        QTest::newRow("blank line in a quoted cell") << "A,B\n\"one\n\ntwo\",x\n" << QStringList{"A=one\n\ntwo|B=x"};
        QTest::newRow("blank line between records") << "A,B\n1,2\n\n3,4\n" << QStringList{"A=1|B=2", "A=3|B=4"};
        QTest::newRow("stray quote to the end") << "A,B\n1,\"2\n3,4\n5,6" << QStringList{"A=1|B=2\n3,4\n5,6"};
        QTest::newRow("single-column rows") << "Name\nGrace\nAmina\n" << none;
        QTest::newRow("short and long rows") << "A,B,C\n1\n1,2\n1,2,3,4\n" << QStringList{"A=1|B=2|C=", "A=1|B=2|C=3"};
        QTest::newRow("trailing delimiter") << "A,B\n1,\n" << QStringList{"A=1|B="};
        QTest::newRow("repeated column name") << "A,B,A\n1,2,3\n" << QStringList{"A=3|B=2"};
        QTest::newRow("header names trimmed") << " A ,\tB\u00A0\n1,2\n" << QStringList{"A=1|B=2"};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(shown(ImportParser::parse(text)), records);
    }

    // Only the first byte-order mark goes, wherever it stands; a later one is trimmed as a blank.
    void onlyTheFirstMarkGoes()
    {
        const QString mark(QChar(0xFEFF));
        QCOMPARE(shown(ImportParser::parse("A,B\n" + mark + "x" + mark + ",y\n")), QStringList{"A=x|B=y"});
        QCOMPARE(shown(ImportParser::parse("A,B\nx" + mark + "z,y\n")), QStringList{"A=xz|B=y"});
    }

    // An unclosed quote on the second line of a long file is one record to the end, read in one
    // pass (a count of the quotes at every join would take minutes here).
    void unclosedQuoteOnALongFile()
    {
        QString text = QStringLiteral("A,B\n1,\"open\n");
        for (int i = 0; i < 200000; ++i)
            text += QStringLiteral("x,y\n");
        const QList<Record> records = ImportParser::parse(text);
        QCOMPARE(records.size(), 1);
        QVERIFY(records.front()[1].second.startsWith(QStringLiteral("open\nx,y\nx,y")));
    }
};

QTEST_MAIN(ImportParserTest)
#include "tst_import_parser.moc"
