// The journeys' click on a table cell when the page builds its table anew just before the click,
// as a reply still on its way does: the old table is never touched (a clear failure instead), and
// the form that looks the table up again clicks the row of the record in the new one.
#include "journeys/journey_steps.h"

#include <QTimer>
#include <QVBoxLayout>

using namespace journey;

namespace {

json::object record(const char *id) { return json::object{{"id", id}}; }

// A page with one table and an "Open" button on each row, which it deletes and builds again
// with other rows when told to, at the next turn of the event loop.
class Page : public QWidget
{
public:
    Page()
    {
        m_layout = new QVBoxLayout(this);
        build({record("A"), record("B")});
    }

    void rebuildSoon(Records records)
    {
        QTimer::singleShot(0, this, [this, records] {
            delete table;
            build(records);
        });
    }

    RecordsTable *table = nullptr;
    QStringList opened;

private:
    void build(Records records)
    {
        QList<Column> columns{
            {.header = QStringLiteral("Id"), .flex = 2, .text = [](const json::object &r) { return J(r)["id"].str(); }},
            {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Open"); },
             .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { opened << J(r)["id"].str(); }},
        };
        table = new RecordsTable(columns, std::move(records));
        m_layout->addWidget(table);
        table->show();
    }

    QVBoxLayout *m_layout;
};

bool isA(const json::object &r) { return J(r)["id"].str() == QLatin1String("A"); }

} // namespace

class JourneySteps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cellOfATableBuiltAnewBeforeTheClick()
    {
        Page page;
        page.resize(500, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Held across the settling: the step says the table went, and nothing is pressed.
        RecordsTable *held = page.table;
        page.rebuildSoon({record("B"), record("A")});
        const QString why = tryClickCell(held, rowOf(held, isA), 1);
        QVERIFY2(why.contains(QLatin1String("was deleted while the page settled")), qPrintable(why));
        QVERIFY(page.table != held);
        QVERIFY(page.opened.isEmpty());

        // Looked up after the settling: the record's row in the new table, wherever it now lies.
        page.rebuildSoon({record("C"), record("B"), record("A")});
        QCOMPARE(tryClickCell([&] { return page.table; }, isA, 1), QString());
        QCOMPARE(page.opened, QStringList{QStringLiteral("A")});

        // A record the page no longer lists is said so, and nothing is pressed.
        page.rebuildSoon({record("C")});
        QVERIFY(tryClickCell([&] { return page.table; }, isA, 1).contains(QLatin1String("lists no such record")));
        QCOMPARE(page.opened.size(), 1);
    }
};

QTEST_MAIN(JourneySteps)
#include "tst_journey_steps.moc"
