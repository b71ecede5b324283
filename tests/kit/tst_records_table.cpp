// A refresh of a records table updates it in place: the user's scroll position, selection and
// current row stay; the model reports only what changed.
#include "kit/records_table.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QtTest>

namespace {

Records numbered(int count, int firstId, const QString &label)
{
    Records rows;
    for (int i = 0; i < count; ++i) {
        json::object row;
        row["id"] = json::value_from(QStringLiteral("r%1").arg(firstId + i));
        row["name"] = json::value_from(QStringLiteral("%1 %2").arg(label).arg(firstId + i));
        rows.push_back(row);
    }
    return rows;
}

QList<Column> nameColumn()
{
    Column column;
    column.header = QStringLiteral("Name");
    column.text = [](const json::object &r) { return jtext(jf(r, "name")); };
    return {column};
}

QString idAt(const RecordsTable &table, int row) { return jtext(jf(table.recordsModel()->record(row), "id")); }

} // namespace

class TestRecordsTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshKeepsScrollAndSelection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstId");
        QTest::addColumn<int>("selectedRow"); // where the selected record is after the refresh
        QTest::newRow("same records, new texts") << 200 << 0 << 120;
        QTest::newRow("a record added on top") << 201 << -1 << 121;
        QTest::newRow("records added at the end") << 260 << 0 << 120;
        QTest::newRow("records gone from the top") << 190 << 10 << 110;
    }
    void refreshKeepsScrollAndSelection()
    {
        QFETCH(int, count);
        QFETCH(int, firstId);
        QFETCH(int, selectedRow);

        RecordsTable table(nameColumn(), numbered(200, 0, QStringLiteral("old")));
        QAbstractItemModelTester tester(table.recordsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setSelectionMode(QAbstractItemView::SingleSelection);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.resize(400, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.selectRow(120);
        table.verticalScrollBar()->setValue(3000);
        const int scrolled = table.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QPointer<QItemSelectionModel> selection = table.selectionModel();

        table.setRecords(numbered(count, firstId, QStringLiteral("new")));

        QCOMPARE(table.recordsModel()->rowCount(), count);
        QCOMPARE(table.recordsModel()->index(0, 0).data().toString(), QStringLiteral("new %1").arg(firstId));
        QCOMPARE(table.selectionModel(), selection.data());
        QCOMPARE(table.verticalScrollBar()->value(), scrolled);
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().row(), selectedRow);
        QCOMPARE(idAt(table, rows.first().row()), QStringLiteral("r120"));
        QCOMPARE(table.currentIndex().row(), selectedRow);
    }

    // Records without ids keep their selection by row.
    void withoutIdsTheRowKeepsItsSelection()
    {
        Records rows;
        for (int i = 0; i < 5; ++i) {
            json::object row;
            row["name"] = json::value_from(QStringLiteral("n%1").arg(i));
            rows.push_back(row);
        }
        RecordsTable table(nameColumn(), rows);
        table.setSelectionMode(QAbstractItemView::SingleSelection);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.selectRow(3);
        rows[3]["name"] = json::value_from(QStringLiteral("changed"));
        table.setRecords(rows);
        QCOMPARE(table.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table.selectionModel()->selectedRows().first().row(), 3);
        QCOMPARE(table.recordsModel()->index(3, 0).data().toString(), QStringLiteral("changed"));
    }
};

QTEST_MAIN(TestRecordsTable)
#include "tst_records_table.moc"
