// A refresh of a records table updates it in place: the user's scroll position, selection and
// current row stay; the model reports only what changed.
#include "kit/eliding_headers.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/list_height.h"
#include "kit/palette.h"
#include "kit/records_table.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include <limits>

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

    // An icon button sits inside its cell, is named by its tooltip over the button alone, and
    // presses once per click; a row whose record is not pressable shows nothing there.
    void iconButtonCells()
    {
        QStringList pressed;
        QList<Column> columns = nameColumn();
        columns << Column{.header = QString(), .flex = 1,
                          .text = [](const json::object &r) { return jtext(jf(r, "id")) == QLatin1String("r1") ? QString() : QStringLiteral("Print results"); },
                          .kind = CellKind::IconButton,
                          .onPress = [&pressed](int, const json::object &r) { pressed << jtext(jf(r, "id")); },
                          .pressable = [](const json::object &r) { return jtext(jf(r, "id")) != QLatin1String("r2"); },
                          .icon = Icon::Printer};
        RecordsTable table(columns, numbered(3, 0, QStringLiteral("row")));
        table.resize(500, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QModelIndex first = table.model()->index(0, 1);
        QCOMPARE(table.recordsModel()->kind(first), CellKind::IconButton);
        const QRect button = table.controlRect(first);
        QCOMPARE(button.size(), QSize(KitPaint::iconButtonSide, KitPaint::iconButtonSide));
        QVERIFY(table.visualRect(first).contains(button));
        QVERIFY(table.controlRect(table.model()->index(1, 1)).isEmpty()); // no tooltip text: no button
        QCOMPARE(table.recordsModel()->kind(table.model()->index(2, 1)), CellKind::Text);

        QHelpEvent over(QEvent::ToolTip, button.center(), table.viewport()->mapToGlobal(button.center()));
        QCoreApplication::sendEvent(table.viewport(), &over);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(QStringLiteral("Print results")), qPrintable(QToolTip::text()));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint beside(table.visualRect(first).left() + 2, table.visualRect(first).center().y());
        if (!button.contains(beside)) {
            QHelpEvent off(QEvent::ToolTip, beside, table.viewport()->mapToGlobal(beside));
            QCoreApplication::sendEvent(table.viewport(), &off);
            QTest::qWait(50);
            QVERIFY(!QToolTip::isVisible()); // beside the button, the cell names nothing
        }

        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, button.center());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(2, 1)).center());
        QCOMPARE(pressed, QStringList{QStringLiteral("r0")});
    }

    // Section rows span the whole table and follow the records through a refresh.
    void sectionRowsSpanTheTable()
    {
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Other"), .text = [](const json::object &) { return QStringLiteral("x"); }};
        RecordsTable table(columns, numbered(4, 0, QStringLiteral("row")));
        QAbstractItemModelTester tester(table.recordsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto heading = [](const json::object &r) -> std::optional<SectionRow> {
            if (!jtext(jf(r, "name")).endsWith(QLatin1Char('0')) && !jtext(jf(r, "name")).endsWith(QLatin1Char('3')))
                return std::nullopt;
            return SectionRow{{Pill{QStringLiteral("Paid"), {}, {}, false, {}}}, jtext(jf(r, "name"))};
        };
        table.setSections(heading);
        QCOMPARE(table.columnSpan(0, 0), 2);
        QCOMPARE(table.columnSpan(1, 0), 1);
        QCOMPARE(table.columnSpan(3, 0), 2);
        QCOMPARE(table.sectionOf(3)->note, QStringLiteral("row 3"));
        QVERIFY(!table.sectionOf(1));
        table.setRecords(numbered(3, 1, QStringLiteral("new"))); // new 1, new 2, new 3
        QCOMPARE(table.columnSpan(0, 0), 1);
        QCOMPARE(table.columnSpan(2, 0), 2);
        QCOMPARE(table.sectionOf(2)->pills.value(0).text, QStringLiteral("Paid"));
    }

    // Many buttons beside long texts: the buttons and badges keep their whole labels while the
    // text columns keep at least their headers and cut their content.
    void manyControlsStayWholeBesideCutTexts()
    {
        QList<Column> columns;
        for (const char *head : {"Patient", "Referral", "Details"})
            columns << Column{.header = QString::fromLatin1(head), .flex = 3,
                              .text = [](const json::object &) { return QStringLiteral("A long text that does not fit its column at all"); }};
        columns << Column{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &) { return QStringLiteral("CANCELLED"); },
                          .kind = CellKind::Badge};
        for (const char *label : {"Mark Arrived", "Record Outcome", "Close", "Cancel", "Pay"})
            columns << Column{.header = QString(), .flex = 3, .text = [label](const json::object &) { return QString::fromLatin1(label); },
                              .kind = CellKind::Button, .onPress = [](int, const json::object &) {}};
        RecordsTable table(columns, numbered(3, 0, QStringLiteral("row")));
        table.resize(960, 240);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        for (int c = 3; c < int(columns.size()); ++c) {
            const QModelIndex index = table.model()->index(0, c);
            const QString text = index.data().toString();
            const int whole = c == 3 ? KitPaint::pillWidth(text, 10000) : KitPaint::buttonWidth(text, 10000);
            QVERIFY2(table.controlRect(index).width() >= whole, qPrintable(text));
            QVERIFY(table.visualRect(index).contains(table.controlRect(index)));
        }
        QFont bold = table.horizontalHeader()->font();
        bold.setBold(true);
        for (int c = 0; c < 3; ++c)
            QVERIFY(table.columnWidth(c) >= QFontMetrics(bold).horizontalAdvance(columns[c].header));
    }

    // A button column that offers nothing on any row keeps its header's width; the text takes the rest.
    void aButtonColumnWithoutButtonsTakesItsHeader()
    {
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Actions"), .flex = 3, .text = [](const json::object &) { return QString(); },
                          .kind = CellKind::Button, .onPress = [](int, const json::object &) {}};
        RecordsTable table(columns, numbered(3, 0, QStringLiteral("row")));
        table.resize(600, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QFont bold = table.horizontalHeader()->font();
        bold.setBold(true);
        QCOMPARE(table.columnWidth(1), QFontMetrics(bold).horizontalAdvance(QStringLiteral("Actions")) + 2 * KitPaint::cellInset);
        QCOMPARE(table.columnWidth(0) + table.columnWidth(1), table.viewport()->width());
    }
    // A table too narrow for its headers: the column that lets its header elide goes under it and
    // shows "…" with the whole header as its tooltip; a column that does not keeps its header
    // whole, and a date stays whole under an eliding header.
    void aHeaderLetToElideGivesWay()
    {
        const auto textOf = [](const char *key) {
            return [key](const json::object &r) { return jtext(jf(r, key)); };
        };
        const QList<Column> columns{{.header = QStringLiteral("Outstanding actions to take"), .text = textOf("name")},
                                    {.header = QStringLiteral("Licence expiry date"), .text = textOf("due")},
                                    {.header = QStringLiteral("Required credentials"), .text = textOf("name")}};
        Records rows = numbered(3, 0, QStringLiteral("a long text that does not fit"));
        for (json::object &row : rows)
            row["due"] = json::value_from(QStringLiteral("2027-10-14"));
        RecordsTable table(columns, {});
        letHeaderElide(&table, 0);
        letHeaderElide(&table, 1);
        table.setRecords(rows);
        table.resize(380, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QFont bold = table.horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics head(bold);
        const auto whole = [&](int c) { return head.horizontalAdvance(columns[c].header) + 2 * KitPaint::cellInset; };
        QAbstractItemModel *model = table.model();
        QTRY_VERIFY(table.columnWidth(0) < whole(0));
        QVERIFY(model->headerData(0, Qt::Horizontal).toString().endsWith(QChar(0x2026)));
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), columns[0].header);
        QVERIFY(table.columnWidth(1) >= QFontMetrics(table.font()).horizontalAdvance(QStringLiteral("2027-10-14")) + 2 * KitPaint::cellInset);
        QCOMPARE(table.columnWidth(2), whole(2));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), columns[2].header);
        QVERIFY(!model->headerData(2, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(table.columnWidth(0) + table.columnWidth(1) + table.columnWidth(2) <= table.viewport()->width());
    }
    // A button not offered on a row shows a note ("Paid by …"): with room the note is whole; in a
    // table too narrow for it beside the rest it gives way, and the column keeps its button's
    // width, rather than push the columns after it off the table's edge.
    void aNoteInAButtonColumnGivesWayWhereRoomIsShort_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("noteWhole");
        QTest::newRow("room for the note") << 900 << true;
        QTest::newRow("no room for it") << 420 << false;
    }
    void aNoteInAButtonColumnGivesWayWhereRoomIsShort()
    {
        QFETCH(int, width);
        QFETCH(bool, noteWhole);
        const QString note = QStringLiteral("Paid by Namukasa Annet Birungi of the Finance Office");
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Actions"), .flex = 3,
                          .text = [note](const json::object &r) { return J(r)["id"].str() == QLatin1String("r0") ? note : QStringLiteral("Approve"); },
                          .kind = CellKind::Button, .onPress = [](int, const json::object &) {},
                          .pressable = [](const json::object &r) { return J(r)["id"].str() != QLatin1String("r0"); }};
        columns << Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Reject"); },
                          .kind = CellKind::Button, .onPress = [](int, const json::object &) {}};
        RecordsTable table(columns, numbered(3, 0, QStringLiteral("row")));
        table.resize(width, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const int noteNeeds = QFontMetrics(table.font()).horizontalAdvance(note) + 2 * KitPaint::cellInset;
        QTRY_COMPARE(table.columnWidth(1) >= noteNeeds, noteWhole);
        QVERIFY(table.columnWidth(1) >= KitPaint::buttonWidth(QStringLiteral("Approve"), 10000) + 2 * KitPaint::cellInset);
        QVERIFY(table.columnWidth(2) >= KitPaint::buttonWidth(QStringLiteral("Reject"), 10000) + 2 * KitPaint::cellInset);
        QVERIFY(table.columnViewportPosition(2) + table.columnWidth(2) <= table.viewport()->width());
    }

    // A column that names the few labels it shows is sized to the widest of them without reading
    // its rows; a label it did not name is still never cut, on the first rows shown or on a row
    // scrolled to later, as a badge, a button or a button's label shown plainly.
    void aLabelNotNamedIsNotCut_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("offered");
        QTest::newRow("badge on the first rows") << int(CellKind::Badge) << 2 << true;
        QTest::newRow("badge far down") << int(CellKind::Badge) << 480 << true;
        QTest::newRow("button far down") << int(CellKind::Button) << 480 << true;
        QTest::newRow("button not offered, shown plainly") << int(CellKind::Button) << 480 << false;
    }
    void aLabelNotNamedIsNotCut()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(bool, offered);
        const QString rare = QStringLiteral("AWAITING INSURER AUTHORISATION OF THE CLAIM");
        const QString named = QStringLiteral("PENDING AUTHORISATION");
        Records rows;
        for (int i = 0; i < 600; ++i)
            rows.push_back(json::object{{"id", "r" + std::to_string(i)}, {"status", i == row ? rare.toStdString() : i % 2 ? "OK" : "DUE"}});
        QList<Column> columns = nameColumn();
        Column status{.header = QStringLiteral("Status"), .flex = 1, .text = [](const json::object &r) { return jtext(jf(r, "status")); },
                      .kind = CellKind(kind), .labels = {QStringLiteral("OK"), QStringLiteral("DUE"), named}};
        if (status.kind == CellKind::Button) {
            status.onPress = [](int, const json::object &) {};
            status.pressable = [offered](const json::object &r) { return offered || jtext(jf(r, "status")).size() < 4; };
        }
        columns << status;
        columns << Column{.header = QStringLiteral("Notes"), .flex = 40, .text = [](const json::object &) { return QStringLiteral("x"); }};
        RecordsTable table(columns, rows);
        table.setFitToRows(false);
        table.resize(1100, 400);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        constexpr int whole = std::numeric_limits<int>::max();
        const auto control = [&](const QString &text) {
            return status.kind == CellKind::Badge ? KitPaint::pillWidth(text, whole) : KitPaint::buttonWidth(text, whole);
        };
        // Sized to the widest label it named, though no row shows it.
        QVERIFY(table.columnWidth(1) >= control(named) + 2 * KitPaint::cellInset);

        const QModelIndex index = table.model()->index(row, 1);
        table.scrollTo(index);
        if (offered) {
            QTRY_COMPARE(table.controlRect(index).width(), control(rare));
        } else {
            QCOMPARE(table.recordsModel()->kind(index), CellKind::Text);
            QTRY_VERIFY(table.columnWidth(1) >= QFontMetrics(table.font()).horizontalAdvance(rare) + 2 * KitPaint::cellInset);
        }
        // Still whole when the rows are given again.
        table.setRecords(rows);
        QCoreApplication::processEvents();
        if (offered)
            QCOMPARE(table.controlRect(index).width(), control(rare));
        else
            QVERIFY(table.columnWidth(1) >= QFontMetrics(table.font()).horizontalAdvance(rare) + 2 * KitPaint::cellInset);
    }

    // A named-labels column that no row fills keeps only its header's width, as any control column.
    void aNamedLabelsColumnWithNothingShownTakesItsHeader()
    {
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Actions"), .flex = 3, .text = [](const json::object &) { return QString(); },
                          .kind = CellKind::Button, .onPress = [](int, const json::object &) {},
                          .labels = {QStringLiteral("Collect Sample"), QStringLiteral("Enter Results")}};
        RecordsTable table(columns, numbered(3, 0, QStringLiteral("row")));
        table.resize(600, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QFont bold = table.horizontalHeader()->font();
        bold.setBold(true);
        QCOMPARE(table.columnWidth(1), QFontMetrics(bold).horizontalAdvance(QStringLiteral("Actions")) + 2 * KitPaint::cellInset);
    }

    // Widths measured once are read back while the text and the fonts stay: a text that changes
    // at the same place, a bigger font or text zoom (the badges' font), and a place not measured
    // before (a rare status) are each measured again.
    // A narrow table cuts no money figure, date or button label: their columns take their
    // content's width, and the text columns give way, yet none below a date standing alone in
    // one of its cells.
    void figuresAndButtonsAreNeverCut()
    {
        const Records records = {
            json::parse(R"({"name":"Namirembe Community Health Insurance Scheme","limit":"UGX 1,500,000","on":"12/03/2026","note":"12 Mar 2026, 09:15 · Referred from the morning clinic"})").as_object(),
            json::parse(R"({"name":"AAR","limit":"UGX 25,000","on":"02/11/2025","note":"12 Mar 2026, 09:15"})").as_object(),
        };
        const auto field = [](const char *key) { return [key](const json::object &r) { return jtext(jf(r, key)); }; };
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("Name"), .flex = 4, .text = field("name")};
        columns << Column{.header = QStringLiteral("Limit"), .flex = 1, .text = field("limit")};
        columns << Column{.header = QStringLiteral("Date"), .flex = 1, .text = field("on")};
        columns << Column{.header = QStringLiteral("Note"), .flex = 1, .text = field("note")};
        columns << Column{.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Disable"); },
                          .kind = CellKind::Button, .onPress = [](int, const json::object &) {}};
        RecordsTable table(columns, records);
        table.resize(620, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QFontMetrics metrics(table.font());
        const auto whole = [&](const QString &text) { return metrics.horizontalAdvance(text) + 2 * KitPaint::cellInset; };
        QTRY_VERIFY(table.columnWidth(1) >= whole(QStringLiteral("UGX 1,500,000")));
        QVERIFY(table.columnWidth(2) >= whole(QStringLiteral("12/03/2026")));
        QVERIFY(table.columnWidth(4) >= KitPaint::buttonWidth(QStringLiteral("Disable"), 10000) + 2 * KitPaint::cellInset);
        QVERIFY(table.columnWidth(3) >= whole(QStringLiteral("12 Mar 2026, 09:15")));
        // The words give way.
        QVERIFY(table.columnWidth(0) < whole(QStringLiteral("Namirembe Community Health Insurance Scheme")));
        QVERIFY(table.columnWidth(3) < whole(QStringLiteral("12 Mar 2026, 09:15 · Referred from the morning clinic")));
        int sum = 0;
        for (int c = 0; c < 5; ++c)
            sum += table.columnWidth(c);
        QCOMPARE(sum, table.viewport()->width());
    }

    void measuredWidthsFollowTextsAndFonts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new text at the same place") << QStringLiteral("text");
        QTest::newRow("a bigger table font") << QStringLiteral("font");
        QTest::newRow("a bigger text zoom") << QStringLiteral("zoom");
        QTest::newRow("a place not shown before") << QStringLiteral("place");
    }
    void measuredWidthsFollowTextsAndFonts()
    {
        QFETCH(QString, change);
        QString suffix; // the screen's state the texts read, as a row's step reads its order
        const auto shared = std::make_shared<const Records>(numbered(6, 0, QStringLiteral("Patient")));
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("N"), .flex = 1,
                          .text = [&suffix](const json::object &r) { return jtext(jf(r, "name")) + suffix; }};
        columns << Column{.header = QStringLiteral("S"), .flex = 1,
                          .text = [](const json::object &r) { return jtext(jf(r, "id")) == QLatin1String("r5") ? QStringLiteral("AWAITING AUTHORISATION") : QStringLiteral("DUE"); },
                          .kind = CellKind::Badge};
        columns << Column{.header = QStringLiteral("X"), .flex = 40, .text = [](const json::object &) { return QStringLiteral("x"); }};
        RecordsTable table(columns, {});
        table.resize(900, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // A narrow text column takes its widest text; a badge column its widest badge.
        const auto expected = [&](const std::vector<int> &places) {
            int text = 0, badge = 0;
            for (int place : places) {
                const json::object &r = (*shared)[size_t(place)];
                text = std::max(text, QFontMetrics(table.font()).horizontalAdvance(columns[0].text(r)));
                badge = std::max(badge, KitPaint::pillWidth(columns[1].text(r), 10000));
            }
            return std::pair{text + 2 * KitPaint::cellInset, badge + 2 * KitPaint::cellInset};
        };
        const auto widths = [&] { return std::pair{table.columnWidth(0), table.columnWidth(1)}; };
        std::vector<int> places{0, 1, 2};
        table.setRows(shared, places);
        QCOMPARE(widths(), expected(places));
        const double scale = KitStyle::textScale();
        const auto restore = qScopeGuard([&] { KitStyle::setTextScale(scale); });
        const auto before = widths();
        if (change == QLatin1String("text")) {
            suffix = QStringLiteral(" (awaiting authorisation)");
        } else if (change == QLatin1String("font")) {
            QFont bigger = table.font();
            bigger.setPointSizeF(bigger.pointSizeF() * 1.6);
            table.setFont(bigger);
        } else if (change == QLatin1String("zoom")) {
            KitStyle::setTextScale(scale * 1.5); // the badges' font; the table's own stays
        } else {
            places = {1, 5};
        }
        table.setRows(shared, places);
        QCOMPARE(widths(), expected(places));
        if (change == QLatin1String("zoom") || change == QLatin1String("place"))
            QVERIFY(widths().second > before.second);
        if (change == QLatin1String("text") || change == QLatin1String("font"))
            QVERIFY(widths().first > before.first);
        // Back as it was: the widths measured first come back.
        suffix.clear();
        table.setRows(shared, {0, 1, 2});
        QCOMPARE(widths(), expected({0, 1, 2}));
    }
    // A column of several lines makes each row as tall as its most lines: rows of one line keep
    // the usual height, a refresh that shortens a row's lines gives it back, and a table fitted to
    // its rows, or grown up to a cap, counts the tall rows' height.
    // A cell of several painted buttons: one line while the cell has room, wrapped onto more
    // (the row grows, no button cut) when narrow; a press reaches its own button only, not the
    // row; a disabled button ignores presses; Space presses the row's first enabled button.
    void buttonCellsWrapAndPress()
    {
        QStringList pressed;
        int tapped = 0;
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Actions"), .flex = 2};
        RecordsTable table(columns, numbered(3, 0, QStringLiteral("row")));
        table.setOnTap([&tapped](int) { ++tapped; });
        table.setButtonCells(1, [&pressed](const json::object &r) {
            const QString id = jtext(jf(r, "id"));
            const auto press = [&pressed, id](const QString &what) { return [&pressed, id, what] { pressed << what + QLatin1Char(' ') + id; }; };
            CellButtons buttons{{.text = QStringLiteral("Manage"), .look = CellButton::Look::Primary, .onPress = press(QStringLiteral("Manage"))},
                                {.text = QStringLiteral("Rename"), .onPress = press(QStringLiteral("Rename"))},
                                {.text = QStringLiteral("Delete"), .color = KitColors::red, .onPress = press(QStringLiteral("Delete"))}};
            if (id == QLatin1String("r1"))
                buttons[0].enabled = false;
            if (id == QLatin1String("r2"))
                buttons.clear();
            return buttons;
        });
        table.resize(900, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const int usual = table.rowHeightFor(1);
        const QModelIndex first = table.model()->index(0, 1);
        QList<QRect> rects = table.cellButtonRects(first);
        QCOMPARE(rects.size(), 3);
        QCOMPARE(table.rowHeight(0), usual);
        QCOMPARE(rects[0].top(), rects[2].top());
        QVERIFY(rects[0].right() < rects[1].left() && rects[1].right() < rects[2].left());
        QVERIFY(table.cellButtonRects(table.model()->index(2, 1)).isEmpty());
        QVERIFY(table.cellButtonRects(table.model()->index(0, 0)).isEmpty());

        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rects[1].center());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.cellButtonRects(table.model()->index(1, 1))[0].center());
        QCOMPARE(pressed, QStringList{QStringLiteral("Rename r0")});
        QCOMPARE(tapped, 0);

        // Narrow: the buttons wrap, the row grows to hold them, each stays whole in its cell.
        const int wholeWidth = rects[1].width();
        table.resize(260, 300);
        QTRY_VERIFY(table.rowHeight(0) > usual);
        rects = table.cellButtonRects(first);
        QVERIFY(rects[2].top() > rects[0].top());
        QCOMPARE(rects[1].width(), wholeWidth);
        for (const QRect &r : rects)
            QVERIFY2(table.visualRect(first).contains(r), qPrintable(QStringLiteral("%1,%2").arg(r.top()).arg(r.bottom())));
        QCOMPARE(table.rowHeight(2), usual); // a row without buttons keeps the usual height
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rects[2].center());
        QCOMPARE(pressed.last(), QStringLiteral("Delete r0"));
        // Rows sharing a bar share its lines: wide again, every row is back on one line.
        table.resize(900, 300);
        QTRY_COMPARE(table.rowHeight(0), usual);
        QCOMPARE(table.rowHeight(1), usual);
        QCOMPARE(table.rowsHeight(), 3 * usual);
        table.resize(260, 300);
        QTRY_VERIFY(table.rowHeight(1) > usual);

        // The keyboard: the focused row's first button that may be pressed.
        table.setFocus();
        table.selectionModel()->setCurrentIndex(table.model()->index(1, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(&table, Qt::Key_Space);
        QCOMPARE(pressed.last(), QStringLiteral("Rename r1"));
    }

    // A search narrowing the same list builds no row's bar again (each place keeps its own), yet
    // the column still follows the bars the rows show: only short bars left, it narrows; all rows
    // again, it is as wide as before. A new list builds its bars afresh.
    void barsAreKeptByPlaceWhileTheListStays()
    {
        int built = 0;
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Do"), .flex = 1};
        RecordsTable table(columns, Records());
        table.setButtonCells(1, [&built](const json::object &r) {
            ++built;
            const bool wide = jtext(jf(r, "id")).endsWith(QLatin1Char('0'));
            return CellButtons{{.text = wide ? QStringLiteral("A rather long label for a button") : QStringLiteral("Go")}};
        });
        table.resize(200, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Counted across each change alone (a paint builds the bars it draws, later).
        const SharedRecords all = std::make_shared<const Records>(numbered(30, 0, QStringLiteral("row")));
        int before = built;
        table.setRows(all);
        QCOMPARE(built - before, 30);
        const int wide = table.columnWidth(1);
        std::vector<int> shortOnes;
        for (int i = 0; i < 30; ++i)
            if (i % 10 != 0)
                shortOnes.push_back(i);
        before = built;
        table.setRows(all, shortOnes);
        QCOMPARE(built - before, 0);
        QVERIFY2(table.columnWidth(1) < wide, qPrintable(QStringLiteral("%1 / %2").arg(table.columnWidth(1)).arg(wide)));
        before = built;
        table.setRows(all);
        QCOMPARE(built - before, 0);
        QCOMPARE(table.columnWidth(1), wide);
        before = built;
        table.setRows(std::make_shared<const Records>(numbered(30, 0, QStringLiteral("row"))));
        QCOMPARE(built - before, 30);
    }

    // The first click into a table scrolled down, on a row's painted button: the focus comes
    // with the press, and the table must stay put so that the press takes the button under the
    // pointer (not that of a row scrolled in from the top). Tabbing in then makes the first row
    // in sight the focused one, again without a scroll.
    void aFirstClickFarDownPressesItsOwnRow()
    {
        QStringList pressed;
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("Actions"), .flex = 1};
        // A page with a search field (which has the focus) over the table.
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *search = new QLineEdit;
        layout->addWidget(search);
        auto *held = new RecordsTable(columns, numbered(80, 0, QStringLiteral("row")));
        RecordsTable &table = *held;
        layout->addWidget(held);
        table.setButtonCells(1, [&pressed](const json::object &r) {
            const QString id = jtext(jf(r, "id"));
            return CellButtons{{.text = QStringLiteral("Edit"), .onPress = [&pressed, id] { pressed << QStringLiteral("Edit ") + id; }},
                               {.text = QStringLiteral("Suspend"), .onPress = [&pressed, id] { pressed << QStringLiteral("Suspend ") + id; }}};
        });
        // Narrow: each row's two buttons on two lines, so the rows are tall.
        page.resize(260, 340);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        search->setFocus();
        QVERIFY(table.rowHeight(60) > table.rowHeightFor(1));
        QVERIFY(!table.hasFocus());
        QVERIFY(!table.currentIndex().isValid());
        const QModelIndex far = table.model()->index(60, 1);
        table.scrollTo(far);
        const int scrolled = table.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        const QList<QRect> rects = table.cellButtonRects(far);
        QCOMPARE(rects.size(), 2);
        QVERIFY(table.viewport()->rect().contains(rects[1].center()));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rects[1].center());
        QCOMPARE(pressed, QStringList{QStringLiteral("Suspend r60")});
        QVERIFY(table.hasFocus());
        QCOMPARE(table.verticalScrollBar()->value(), scrolled);

        search->setFocus();
        table.selectionModel()->clearCurrentIndex();
        table.verticalScrollBar()->setValue(table.rowViewportPosition(40) + table.verticalScrollBar()->value() + 5);
        const int before = table.verticalScrollBar()->value();
        table.setFocus(Qt::TabFocusReason);
        QVERIFY(table.hasFocus());
        QCOMPARE(table.currentIndex().row(), 41); // row 40 is partly above the top
        QCOMPARE(table.verticalScrollBar()->value(), before);
        QTest::keyClick(&table, Qt::Key_Space);
        QCOMPARE(pressed.last(), QStringLiteral("Edit r41"));
    }

    void rowsAsTallAsTheirLines()
    {
        const auto lines = [](int n) {
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << QStringLiteral("• step %1").arg(i + 1);
            return out.join(QLatin1Char('\n'));
        };
        const auto withLines = [&](const QList<int> &counts) {
            Records rows;
            for (int i = 0; i < counts.size(); ++i) {
                json::object row;
                row["id"] = json::value_from(QStringLiteral("r%1").arg(i));
                row["todo"] = json::value_from(lines(counts[i]));
                rows.push_back(row);
            }
            return rows;
        };
        QList<Column> columns = nameColumn();
        columns << Column{.header = QStringLiteral("To do"), .text = [](const json::object &r) { return jtext(jf(r, "todo")); }, .multiline = true};
        RecordsTable table(columns, withLines({1, 3, 0}));
        QAbstractItemModelTester tester(table.recordsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setFitToRows(true);
        const int usual = table.rowHeightFor(1);
        QCOMPARE(table.rowHeight(0), usual);
        QCOMPARE(table.rowHeight(1), table.rowHeightFor(3));
        QVERIFY(table.rowHeightFor(3) >= 3 * table.fontMetrics().lineSpacing());
        QCOMPARE(table.rowHeight(2), usual);
        QCOMPARE(table.rowsHeight(), 2 * usual + table.rowHeightFor(3));
        QCOMPARE(table.height(), table.horizontalHeader()->height() + table.rowsHeight() + 2 * table.frameWidth());
        // Every line is drawn: the last third of the tall cell holds ink, as its first does.
        table.resize(420, table.height());
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage picture = table.viewport()->grab().toImage();
        const QRect cell = table.visualRect(table.model()->index(1, 1));
        const auto inked = [&](int top, int bottom) {
            const QColor ground = picture.pixelColor(cell.right() - 2, cell.top() + 2);
            for (int y = top; y < bottom; ++y)
                for (int x = cell.left(); x < cell.right(); ++x)
                    if (qGray(picture.pixel(x, y)) < qGray(ground.rgb()) - 80)
                        return true;
            return false;
        };
        QVERIFY(inked(cell.top(), cell.top() + cell.height() / 3));
        QVERIFY(inked(cell.bottom() - cell.height() / 3, cell.bottom()));
        // The same rows in place, the tall one now of one line and the last of two.
        table.setRecords(withLines({1, 1, 2}));
        QCOMPARE(table.rowHeight(1), usual);
        QCOMPARE(table.rowHeight(2), table.rowHeightFor(2));
        QCOMPARE(table.height(), table.horizontalHeader()->height() + 2 * usual + table.rowHeightFor(2) + 2 * table.frameWidth());
        // A list grown up to a cap follows the rows' heights.
        RecordsTable grown(columns, withLines({1}));
        growUpTo(&grown, 1000);
        const int one = grown.height();
        grown.setRecords(withLines({4}));
        QCOMPARE(grown.height(), one - usual + grown.rowHeightFor(4));
    }
};

QTEST_MAIN(TestRecordsTable)
#include "tst_records_table.moc"
