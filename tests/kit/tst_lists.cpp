// The kit's big lists as the user meets them: a records table of 10,000 rows with painted badges,
// chips and buttons, a card list of thousands of cards, refreshes that keep the user's place, the
// compact row, the wrapping row and the search box with offers from a backend that answers late
// and out of order.
#include "support/kit_screen.h"
#include "kit/card_list.h"
#include "kit/kit_paint.h"
#include "kit/flow_row.h"
#include "kit/kit_style.h"
#include "kit/list_height.h"
#include "kit/list_row.h"
#include "kit/records_table.h"
#include "kit/search_box.h"
#include "kit/web_kit.h"

#include "core/api/api_exception.h"
#include "core/pending.h"
#include "support/user_input.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Compares red, green and blue one by one and ignores alpha. The tolerance is inclusive: at the
// default of 6, reds of 244 and 250 match, while 243 and 250 do not.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Visits: ids "V<i>", a status, and every seventh without a result to look at.
Records visits(int n, int firstId = 0)
{
    // The status follows the id and not the position in the list, so a record keeps its status
    // wherever it is placed. V0 is ACTIVE, V1 OVERDUE, V2 SUSPENDED, V3 DRAFT, and V4 is ACTIVE
    // again; several tests count on V1 being OVERDUE.
    static const char *statuses[] = {"ACTIVE", "OVERDUE", "SUSPENDED", "DRAFT"};
    Records rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        json::object r;
        r["id"] = "V" + std::to_string(firstId + i);
        r["name"] = "Patient " + std::to_string(firstId + i);
        r["status"] = statuses[(firstId + i) % 4];
        // False for ids divisible by 7. The table test uses V0 and V9996 (7 × 1428) as records
        // without a result, and V5 as one that has a result.
        r["ready"] = (firstId + i) % 7 != 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

QString idOf(const json::object &r) { return jtext(jf(r, "id")); }

// Name, a status badge, a "Result" chip (only on records with a result) and a "Pay" button.
struct PaintedColumns
{
    // Both lists grow in the order of the clicks, so a test can compare the whole list to prove
    // that no extra click was reported.
    QList<QPair<int, QString>> chips;   // row and record id of every chip click
    QList<QPair<int, QString>> buttons; // the same for buttons

    // The tests address cells by this order: 0 name, 1 status, 2 chip, 3 button. The two onPress
    // callbacks hold `this`, so the object has to outlive any press on a table made from these
    // columns.
    QList<Column> columns()
    {
        Column name;
        name.header = QStringLiteral("Patient");
        name.flex = 3;
        name.text = [](const json::object &r) { return jtext(jf(r, "name")); };
        Column status;
        status.header = QStringLiteral("Status");
        status.flex = 2;
        status.kind = CellKind::Badge;
        status.text = [](const json::object &r) { return jtext(jf(r, "status")); };
        status.badgeColors = [](const json::object &r) { return WebKit::statusColors(jtext(jf(r, "status"))); };
        Column chip;
        chip.header = QStringLiteral("Result");
        chip.flex = 2;
        chip.kind = CellKind::Chip;
        chip.text = [](const json::object &r) {
            // A record whose "ready" is missing or is not a boolean reads "Pending", the same as
            // one where it is false.
            return jf(r, "ready") && jf(r, "ready")->is_bool() && jf(r, "ready")->get_bool() ? QStringLiteral("See result")
                                                                                       : QStringLiteral("Pending");
        };
        // This decides more than whether a click counts: where it is false the model reports the
        // cell as plain text, and the table gives it no control rectangle.
        chip.pressable = [](const json::object &r) { return jf(r, "ready") && jf(r, "ready")->get_bool(); };
        chip.onPress = [this](int row, const json::object &r) { chips.append({row, idOf(r)}); };
        Column pay;
        pay.header = QStringLiteral("Action");
        pay.flex = 1;
        pay.kind = CellKind::Button;
        pay.align = Qt::AlignRight | Qt::AlignVCenter;
        pay.text = [](const json::object &) { return QStringLiteral("Pay"); };
        pay.onPress = [this](int row, const json::object &r) { buttons.append({row, idOf(r)}); };
        return {name, status, chip, pay};
    }
};

// A search whose replies the test gives, in any order.
struct FakeSearch
{
    // Each call of the search adds one entry here and one to `replies`, so `replies[n]` is the
    // answer to `asked[n]`, whatever the order in which the test settles them.
    QStringList asked;
    QList<Pending<Records>> replies;

    // Takes the reply by value so that it lives in the coroutine's own frame after the calling
    // lambda has returned. The test settles the copy kept in `replies`, so this relies on copies
    // of a Pending sharing one outcome.
    static QCoro::Task<Records> wait(Pending<Records> reply) { co_return co_await reply; }

    SearchBox::Search function()
    {
        // An ordinary lambda, not a coroutine: the text and the reply are recorded during the call
        // itself, before anything is awaited. It holds `this`, so the FakeSearch must outlive the
        // search box; the tests declare it before the window that owns the box.
        return [this](QString text) {
            asked << text;
            Pending<Records> reply;
            replies << reply;
            return wait(reply);
        };
    }
};

Records people(std::initializer_list<const char *> names)
{
    Records rows;
    int i = 0;
    for (const char *n : names) {
        json::object r;
        // The id takes `i` before the increment and the phone takes it after, so the first record
        // is P0 with a phone number ending in 1.
        r["id"] = "P" + std::to_string(i++);
        r["name"] = n;
        r["phone"] = "0772 00000" + std::to_string(i);
        rows.push_back(std::move(r));
    }
    return rows;
}

// A window holding a search box; Escape keys that reach the window are counted.
class SearchWindow : public QWidget
{
public:
    explicit SearchWindow(SearchBox *box)
    {
        // Adding the box to the layout makes the window its parent, so the window deletes it; the
        // tests create the box with `new` and never delete it. The stretch below keeps the box at
        // the top.
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(box);
        layout->addStretch();
        resize(480, 360);
    }
    int escapes = 0;

protected:
    // Qt passes a key that the focused child ignores on to its parent. An Escape counted here is
    // therefore one that the search box did not use itself.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
};

} // namespace

// Qt Test runs every private slot as a test of its own, and a slot ending in `_data` supplies the
// rows for the test it is named after. Each test builds its own widgets and records; what they
// share is the application and its style sheet.
class TestLists : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so all widgets below are measured and painted under the
    // kit's style sheet.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // ---- records table with painted cells -------------------------------------------------

    void tableOfTenThousandPaintsItsControls()
    {
        Screen screen;
        PaintedColumns painted;
        QList<int> taps;
        WebKit::TableOptions options;
        options.onTap = [&](int row) { taps << row; };
        // Locals are destroyed in reverse order, so the table goes before `taps`, `painted` and
        // `screen`, which its callbacks may refer to. Keep it declared after them.
        std::unique_ptr<RecordsTable> table(screen.table(painted.columns(), visits(10000), options));
        // The tester listens to the model's signals and checks the model's consistency at every
        // change, reporting a breach as a test failure. It is declared after the table so that it
        // is gone before the model.
        QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // With fitting to the rows switched off, the 600 px height stands and most of the 10,000
        // rows lie outside the view, which is what the clicks near the end are meant to exercise.
        table->setFitToRows(false);
        table->resize(900, 600);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));

        // Nothing is built per row: no cell widgets at all.
        QVERIFY(table->viewport()->findChildren<QWidget *>().isEmpty());
        // A widget set for a cell would be found by its index even if it were not among the
        // viewport's children, so both ways are checked.
        QVERIFY(!table->indexWidget(table->model()->index(0, 1)));

        auto *model = table->recordsModel();
        // Row 1 holds V1, which is OVERDUE and has a result, so it shows a badge and a pressable
        // chip. Row 0 holds V0, which has no result.
        QCOMPARE(model->kind(model->index(1, 1)), CellKind::Badge);
        QCOMPARE(model->kind(model->index(1, 2)), CellKind::Chip);
        QCOMPARE(model->kind(model->index(0, 2)), CellKind::Text); // no result yet: plain "Pending"
        QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("Pending"));
        QCOMPARE(model->data(model->index(1, 1), RecordsModel::BadgeBackgroundRole).value<QColor>(),
                 WebKit::statusColors(QStringLiteral("OVERDUE")).first);

        // The badge is painted in its colours where the table says it is.
        const QImage image = table->viewport()->grab().toImage();
        const QRect badge = table->controlRect(model->index(1, 1));
        QVERIFY(!badge.isEmpty());
        // The viewport alone was grabbed, without the header, so rectangles given by the table can
        // be used directly on the image. The point 5 px in from the left is meant to hit the
        // badge's fill and not its letters.
        const QColor inside = image.pixelColor(badge.left() + 5, badge.center().y());
        QVERIFY2(near(inside, WebKit::statusColors(QStringLiteral("OVERDUE")).first), qPrintable(inside.name()));
        const QRect button = table->controlRect(model->index(1, 3));
        // Measures the margin at the cell's right edge: the button has to end at least 10 px
        // before it. In a cell whose right edge is at 880, the button may reach 870 at most.
        QVERIFY2(button.right() <= table->visualRect(model->index(1, 3)).right() - 10, "the button keeps to the right");

        // Clicks on a painted control reach that row's callback, not the row's tap.
        auto click = [&](int row, int column) {
            const QModelIndex index = model->index(row, column);
            // Scrolling has to come before `controlRect` is asked, because the rectangle is in
            // viewport coordinates. For row 9998 the click would otherwise fall outside the
            // visible area.
            table->scrollTo(index);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(index).center());
        };
        click(3, 3);
        // V5 has a result (5 is not divisible by 7), so its cell is a chip that can be pressed.
        click(5, 2);
        QCOMPARE(painted.buttons, (QList<QPair<int, QString>>{{3, QStringLiteral("V3")}}));
        QCOMPARE(painted.chips, (QList<QPair<int, QString>>{{5, QStringLiteral("V5")}}));
        // Neither click above may also count as a tap on its row, so the list must still be empty
        // here.
        QCOMPARE(taps, QList<int>{});
        click(9998, 3);
        QCOMPARE(painted.buttons.last(), (QPair<int, QString>{9998, QStringLiteral("V9998")}));
        // Beside the button, on the same row, is a tap on the row.
        const QModelIndex far = model->index(9998, 0);
        // No scrolling is needed: the click on the button of row 9998 has already brought this row
        // into view.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(far).center());
        QCOMPARE(taps, QList<int>{9998});
        // A record without a result shows text where the chip would be: clicking it is a row tap.
        const QModelIndex plain = model->index(9996, 2);
        table->scrollTo(plain);
        // An empty rectangle is how the table says that a cell has no control. The click below
        // therefore aims at the middle of the whole cell.
        QVERIFY(table->controlRect(plain).isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(plain).center());
        QCOMPARE(painted.chips.size(), 1);
        // The size of `chips` is unchanged and one tap was added, so the click went to the row and
        // to nothing else.
        QCOMPARE(taps, (QList<int>{9998, 9996}));
    }

    void controlCallbackMayReplaceTheRecords()
    {
        Screen screen;
        Column pay;
        pay.header = QStringLiteral("Action");
        pay.kind = CellKind::Button;
        pay.text = [](const json::object &) { return QStringLiteral("Remove"); };
        QString removed;
        // Starts as null because the column, callback included, must exist before the table can be
        // built from it. The callback captures the variable itself and so sees the table assigned
        // further down.
        RecordsTable *table = nullptr;
        pay.onPress = [&](int, const json::object &r) {
            // Empties the model while the table is still handling the click that led here. Neither
            // the table nor the record passed in may depend on the old rows after this call.
            table->setRecords({});
            // The record handed over is a copy: still readable after the records are gone.
            removed = idOf(r);
        };
        table = screen.table({pay}, visits(3));
        // Takes over the deletion only; the raw pointer stays in use because the callback refers
        // to it.
        std::unique_ptr<RecordsTable> owner(table);
        // Only the width is changed. The height is the one the table already has for its three
        // rows.
        table->resize(400, table->height());
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
        // Row 2 is the last row, so its index is out of range as soon as the callback has cleared
        // the records.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(2, 0)).center());
        QCOMPARE(removed, QStringLiteral("V2"));
        QCOMPARE(table->model()->rowCount(), 0);
    }

    void columnWidgetsStillWork()
    {
        Screen screen;
        Column status;
        status.header = QStringLiteral("Status");
        status.text = [](const json::object &r) { return jtext(jf(r, "status")); };
        // A column with `widget` set gets a real widget in every cell, where the painted kinds
        // have none. The return type is spelled out so that the lambda yields a plain QWidget
        // pointer whatever type the badge has.
        status.widget = [&screen](const json::object &r) -> QWidget * { return screen.statusBadge(jtext(jf(r, "status"))); };
        std::unique_ptr<RecordsTable> table(screen.table({status}, visits(3)));
        // The table is never shown in this test, so the cell's widget has to exist as soon as the
        // table has been built.
        auto *cell = table->indexWidget(table->model()->index(1, 0));
        QVERIFY(cell);
        // `findChild` looks only below the cell widget and never returns the widget itself, so the
        // label has to be a child of it. Row 1 is V1, hence OVERDUE.
        QCOMPARE(cell->findChild<QLabel *>()->text(), QStringLiteral("OVERDUE"));
        // The widget does not alter what the model reports: the kind remains Text, so there is no
        // painted control in this cell to press.
        QCOMPARE(table->recordsModel()->kind(table->model()->index(1, 0)), CellKind::Text);
    }

    void resultColumnPaintsTheReportChip()
    {
        Screen screen;
        auto *layout = new QVBoxLayout(&screen);
        // The three cases of a result: a value with spaces around it, which are trimmed to "9.8";
        // an empty one, shown as a dash; and "see REPORT", which is recognised whatever its
        // capitals and becomes the chip "See report".
        const Records rows = {json::value_to<json::object>(json::parse(R"({"testName":"Haemoglobin","result":" 9.8 "})")),
                              json::value_to<json::object>(json::parse(R"({"testName":"Malaria RDT","result":""})")),
                              json::value_to<json::object>(json::parse(R"({"testName":"Blood film","result":"see REPORT"})"))};
        RecordsTable *table = screen.table({screen.resultColumn(QStringLiteral("Result"), 1, QStringLiteral("<p>Target cells</p>"))}, rows);
        // The layout makes the screen the table's parent, so no unique_ptr is used here; a second
        // owner would delete the table twice.
        layout->addWidget(table);
        screen.resize(500, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *model = table->recordsModel();
        const QStringList texts{model->data(model->index(0, 0)).toString(), model->data(model->index(1, 0)).toString(),
                                model->data(model->index(2, 0)).toString()};
        QCOMPARE(texts, (QStringList{QStringLiteral("9.8"), QStringLiteral("—"), QStringLiteral("See report")}));
        QCOMPARE(model->kind(model->index(0, 0)), CellKind::Text);
        QCOMPARE(model->kind(model->index(2, 0)), CellKind::Chip);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(model->index(2, 0)).center());
        QDialog *dialog = nullptr;
        // The assignment sits inside the condition because QTRY_VERIFY evaluates it again and
        // again while events run. Each pass looks the dialog up anew, and the pointer found last
        // is used below.
        QTRY_VERIFY((dialog = screen.findChild<QDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Blood film"));
        // The report was given as a paragraph in markup, and the label's own text has to be
        // without the tags.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("reportText"))->text(), QStringLiteral("Target cells"));
        dialog->reject();
    }

    // ---- refreshing in place ----------------------------------------------------------------

    void setRecordsKeepsScrollAndSelection_data()
    {
        // The one value per row is how many records the second call of `setRecords` brings; the
        // table always starts with 10,000.
        QTest::addColumn<int>("after");
        QTest::newRow("same count, new texts") << 10000;
        QTest::newRow("rows added at the end") << 10400;
        // 9,000 rows still include row 5003, and the place scrolled to is still inside the list,
        // so neither the selection nor the scroll position has a reason to change.
        QTest::newRow("rows gone from the end") << 9000;
    }

    // Scrolls to the middle, selects a row, replaces all the records and checks the place at once.
    // No events run between `setRecords` and the checks, so the place must be kept within that
    // call and not restored later.
    void setRecordsKeepsScrollAndSelection()
    {
        QFETCH(int, after);
        Screen screen;
        PaintedColumns painted;
        std::unique_ptr<RecordsTable> table(screen.table(painted.columns(), visits(10000)));
        QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        table->setFitToRows(false);
        table->resize(900, 600);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        table->verticalScrollBar()->setValue(38 * 5000);
        // A scroll bar clamps what it is given to its range, so the value is read back and the
        // later comparison uses what was really set.
        const int scrolled = table->verticalScrollBar()->value();
        // The whole row is selected, since `isRowSelected` is true only if every selectable cell
        // of the row is in the selection.
        table->selectionModel()->select(table->model()->index(5003, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        Records next = visits(after);
        // The new name shows that the table really took the new records. Without it, a call that
        // ignored them would pass the case with the same count.
        next[5003]["name"] = "Patient 5003 (renamed)";
        table->setRecords(std::move(next));

        QCOMPARE(table->model()->rowCount(), after);
        QCOMPARE(table->verticalScrollBar()->value(), scrolled);
        QVERIFY(table->selectionModel()->isRowSelected(5003, {}));
        QCOMPARE(table->model()->data(table->model()->index(5003, 0)).toString(), QStringLiteral("Patient 5003 (renamed)"));
    }

    // ---- card list ----------------------------------------------------------------------------

    void cardListOfTwoThousand()
    {
        QList<QPair<int, QString>> taps, actions;
        CardSpec spec;
        spec.title = [](const json::object &r) { return jtext(jf(r, "name")); };
        spec.lines = [](const json::object &r) { return QStringList{idOf(r), jtext(jf(r, "status"))}; };
        // Without `fitLines` all cards share one height, so `cardHeight()` below holds for each of
        // them.
        spec.lineCount = 2;
        spec.pills = [](const json::object &r) { return QList<Pill>{Pill::status(jtext(jf(r, "status")))}; };
        spec.highlight = [](const json::object &r) { return idOf(r) == QLatin1String("V0"); };
        // An empty label means a card without a button. V2 is that card, and its `actionRect` is
        // checked to be empty further down.
        spec.action = [](const json::object &r) { return idOf(r) == QLatin1String("V2") ? QString() : QStringLiteral("Call in"); };
        spec.onAction = [&](int row, const json::object &r) { actions.append({row, idOf(r)}); };
        spec.onTap = [&](int row, const json::object &r) { taps.append({row, idOf(r)}); };
        CardList list(spec, visits(2000));
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.resize(700, 520);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QCOMPARE(list.model()->rowCount(), 2000);
        QVERIFY(list.viewport()->findChildren<QWidget *>().isEmpty());
        const QModelIndex first = list.model()->index(0, 0), second = list.model()->index(1, 0);
        QCOMPARE(list.visualRect(first).height(), list.cardHeight());
        // `QRect::bottom()` is the last row of pixels inside the rectangle, so the + 1 says that
        // the cards touch: a card from 0 to 99 is followed by one that starts at 100.
        QCOMPARE(list.visualRect(second).top(), list.visualRect(first).bottom() + 1);
        // The whole width, and the highlighted card tinted.
        QVERIFY(list.visualRect(first).width() >= list.viewport()->width() - 2);
        const QImage image = list.viewport()->grab().toImage();
        // Both samples are taken 12 px below the middle of their card, so the tint is the
        // difference between them.
        const QPoint inFirst = list.visualRect(first).center() + QPoint(0, 12);
        const QPoint inSecond = list.visualRect(second).center() + QPoint(0, 12);
        // The tolerance is 2 and not the default 6, to keep a pale tint from passing as white.
        QVERIFY2(near(image.pixelColor(inFirst), KitColors::highlightBg, 2), qPrintable(image.pixelColor(inFirst).name()));
        QVERIFY2(near(image.pixelColor(inSecond), Qt::white, 2), qPrintable(image.pixelColor(inSecond).name()));

        // A click on the card taps it; on its button, the action and no tap; the card without a
        // button is all card.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(second).topLeft() + QPoint(30, 20));
        // V3 has a button. The comparisons below expect one entry in each list, which shows that
        // the press on the button did not also tap the card.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.actionRect(list.model()->index(3, 0)).center());
        QVERIFY(list.actionRect(list.model()->index(2, 0)).isEmpty());
        QCOMPARE(taps, (QList<QPair<int, QString>>{{1, QStringLiteral("V1")}}));
        QCOMPARE(actions, (QList<QPair<int, QString>>{{3, QStringLiteral("V3")}}));

        // The keyboard: Down moves, End goes to the last card and shows it, Enter taps.
        list.setFocus();
        list.setCurrentIndex(first);
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 2);
        // V2 has no button, and Enter taps it all the same: the key acts on the card and not on
        // its action.
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(taps.last(), (QPair<int, QString>{2, QStringLiteral("V2")}));
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentIndex().row(), 1999);
        // The card's whole rectangle has to lie within the viewport, so a last card only partly
        // scrolled into view fails.
        QVERIFY(list.viewport()->rect().contains(list.visualRect(list.currentIndex())));
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(taps.last(), (QPair<int, QString>{1999, QStringLiteral("V1999")}));
    }

    void cardListRefreshKeepsThePlace()
    {
        CardSpec spec;
        spec.title = [](const json::object &r) { return jtext(jf(r, "name")); };
        CardList list(spec, visits(2000));
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Far from both ends, so that adding two cards or dropping some at the end does not push
        // the position against a limit.
        list.verticalScrollBar()->setValue(list.cardHeight() * 800);
        list.setCurrentIndex(list.model()->index(805, 0));
        // Read only after the current card is set, because `setCurrentIndex` may itself scroll to
        // bring that card into view.
        const int scrolled = list.verticalScrollBar()->value();

        // Two new visits arrive on top: the current card is still V805, now two rows down, and the
        // list has not jumped.
        Records refreshed = visits(2, 5000);
        // The temporary list lives until the loop ends, so its records can be moved out one by one
        // instead of copied.
        for (json::object &r : visits(2000))
            refreshed.push_back(std::move(r));
        list.setRecords(std::move(refreshed));
        QCOMPARE(list.model()->rowCount(), 2002);
        // The current card is followed by its record and not by its row: V5000 and V5001 now come
        // first, which moves V805 from row 805 to 807.
        QCOMPARE(list.currentIndex().row(), 807);
        QCOMPARE(idOf(list.recordsModel()->record(list.currentIndex().row())), QStringLiteral("V805"));
        // What is kept is the scroll bar's value, not the card at the top of the view. The content
        // moves down by two cards beneath it.
        QCOMPARE(list.verticalScrollBar()->value(), scrolled);

        // The current visit is gone: no card is current, so Enter opens nothing.
        Records without = visits(805);
        // The first part ends with V804 and this one starts with V806, so V805 is missing. The
        // 1,805 cards left still reach well past the scrolled place.
        for (json::object &r : visits(1000, 806))
            without.push_back(std::move(r));
        list.setRecords(std::move(without));
        QVERIFY(!list.currentIndex().isValid());
        QCOMPARE(list.verticalScrollBar()->value(), scrolled);
    }

    void cardListEmptyText()
    {
        CardSpec spec;
        spec.title = [](const json::object &r) { return jtext(jf(r, "name")); };
        CardList list(spec);
        list.setEmptyText(QStringLiteral("No patients waiting."));
        list.resize(400, 200);
        // The list is never shown; `grab` lays out and paints a hidden widget as well.
        const QImage image = list.grab().toImage();
        // Grey text somewhere in the middle line.
        bool grey = false;
        // Reads the middle row of pixels from left to right and stops at the first hit. The wide
        // tolerance of 40 accepts the blended edges of thin letters, and pure white is excluded so
        // that the background cannot count.
        for (int x = 0; x < image.width() && !grey; ++x)
            grey = near(image.pixelColor(x, image.height() / 2), KitColors::grey, 40)
                   && image.pixelColor(x, image.height() / 2) != QColor(Qt::white);
        QVERIFY(grey);
    }

    // A list in a scrolling page grows with its rows up to the cap and scrolls its own rows
    // beyond; it follows every change of its rows, up and down.
    void listsGrowUpToTheCap()
    {
        CardSpec spec;
        spec.title = [](const json::object &r) { return jtext(jf(r, "name")); };
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *cards = new CardList(spec, visits(2));
        // The cap is set on the list before it joins the layout. From then on no test code touches
        // the height: each `setRecords` below has to adjust it.
        growUpTo(cards, 300);
        layout->addWidget(cards);
        auto *table = new RecordsTable(PaintedColumns().columns(), visits(3));
        growUpTo(table, 300);
        layout->addWidget(table);
        page.resize(700, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The height of the table apart from its rows: the header and the frame above and below.
        // Adding a number of row heights gives the height expected below the cap.
        const int tableRows = table->horizontalHeader()->height() + 2 * table->frameWidth();
        const int rowHeight = table->verticalHeader()->defaultSectionSize();
        QCOMPARE(cards->height(), 2 * cards->cardHeight() + 2 * cards->frameWidth());
        QCOMPARE(table->height(), tableRows + 3 * rowHeight);

        cards->setRecords(visits(2000));
        table->setRecords(visits(500));
        QCOMPARE(cards->height(), 300);
        QCOMPARE(table->height(), 300);
        // The heights have to be right at once, but the scroll bars get their ranges from a layout
        // that may come later, so this check waits for them.
        QTRY_VERIFY(cards->verticalScrollBar()->maximum() > 0 && table->verticalScrollBar()->maximum() > 0);

        // Shrinking matters as much as growing: a list that only ever grew would stay at 300 px
        // here.
        cards->setRecords(visits(1));
        table->setRecords(visits(1));
        QCOMPARE(cards->height(), cards->cardHeight() + 2 * cards->frameWidth());
        QCOMPARE(table->height(), tableRows + rowHeight);
    }

    // Several buttons per card, each pressed on its own place; a disabled one does nothing (and is
    // no tap on the card); cards as tall as their own lines.
    void cardListButtonsAndFittedHeights()
    {
        QList<QPair<QString, int>> pressed;
        QStringList taps;
        CardSpec spec;
        spec.title = [](const json::object &r) { return idOf(r); };
        spec.lines = [](const json::object &r) {
            QStringList lines;
            // The number after the "V" modulo 4 gives the lines: V0 none, V1 one, V2 two, V3
            // three, and V4 none again.
            for (int i = 0; i < jtext(jf(r, "id")).mid(1).toInt() % 4; ++i)
                lines << QStringLiteral("line %1").arg(i);
            return lines;
        };
        spec.lineCount = 2;
        // With this set, a card is as tall as the lines it has, and `lineCount` becomes the upper
        // limit instead of the height for all.
        spec.fitLines = true;
        spec.buttons = [](const json::object &r) {
            // The second value is whether the button can be pressed. It is false only for "Void"
            // on V1, the card used for the click that must do nothing.
            return QList<CardButton>{{QStringLiteral("Void"), idOf(r) != QLatin1String("V1"), true}, {QStringLiteral("Pay")}};
        };
        // `which` is the button's position in the list returned above: 0 for "Void" and 1 for
        // "Pay".
        spec.onButton = [&](int, const json::object &r, int which) { pressed.append({idOf(r), which}); };
        spec.onTap = [&](int, const json::object &r) { taps << idOf(r); };
        spec.avatar = [](const json::object &r) { return CardAvatar{idOf(r).left(1), KitColors::Tones::blue}; };
        CardList list(spec, visits(8));
        list.resize(700, 900);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // Heights: no line, one, two, and three cut to two.
        const auto height = [&](int row) { return list.visualRect(list.model()->index(row, 0)).height(); };
        QVERIFY(height(0) < height(1));
        QVERIFY(height(1) < height(2));
        QCOMPARE(height(3), height(2));
        // `cardHeight()` without a record is the height of a card with the full `lineCount`, which
        // V2 reaches with its two lines.
        QCOMPARE(height(2), list.cardHeight());
        int total = 0;
        for (int row = 0; row < 8; ++row)
            total += height(row);
        // The total is checked against the rectangles really laid out, so a card measured
        // differently from how it is placed would show.
        QCOMPARE(list.cardsHeight(), total);

        const auto places = [&](int row) { return list.buttonRects(list.model()->index(row, 0)); };
        QCOMPARE(places(0).size(), 2);
        QVERIFY(places(0)[0].right() < places(0)[1].left());
        // With several buttons, `actionRect` gives the place of the last one, here "Pay".
        QCOMPARE(list.actionRect(list.model()->index(0, 0)), places(0)[1]);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, places(0)[1].center());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, places(2)[0].center());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, places(1)[0].center()); // disabled
        // Pressed on one button, released on the other: nothing.
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, places(4)[0].center());
        // The press and the release are sent separately, because `mouseClick` would do both at one
        // point. The button has to be chosen by both together.
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, places(4)[1].center());
        QCOMPARE(pressed, (QList<QPair<QString, int>>{{QStringLiteral("V0"), 1}, {QStringLiteral("V2"), 0}}));
        // A press on a disabled button, or one that ends on another button, must not fall through
        // to the card as a tap.
        QVERIFY(taps.isEmpty());
    }

    // Cards of their own heights are measured once per change of their records, by counting their
    // lines without building them: showing, laying out again and growing the page ask no card
    // twice. A record changed in place, cards added or dropped, or `remeasure` for what lies
    // outside the records: the heights, the list's total and the page it grows in follow.
    void cardHeightsFollowTheirRecords()
    {
        int built = 0, counted = 0, extra = 0;
        // Holds `extra` by reference, so raising it later changes the lines of every card while
        // the records stay equal. That is the case `remeasure` exists for.
        const auto lineCount = [&extra](const json::object &r) { return int(jtext(jf(r, "lines")).toInt()) + extra; };
        CardSpec spec;
        spec.title = [](const json::object &r) { return idOf(r); };
        // The records carry two lines at most, but raising `extra` gives V2 a third. The limit
        // leaves room for it, so the card grows instead of being cut.
        spec.lineCount = 3;
        spec.fitLines = true;
        spec.lines = [&](const json::object &r) {
            ++built;
            return QStringList(lineCount(r), QStringLiteral("line"));
        };
        spec.countLines = [&](const json::object &r) {
            ++counted;
            return lineCount(r);
        };
        // The id comes from the position, so two lists with different line counts still describe
        // the same cards, and the list can tell which of them changed.
        const auto cardsWith = [](const std::vector<int> &lines) {
            Records rows;
            for (size_t i = 0; i < lines.size(); ++i)
                rows.push_back(json::object{{"id", "V" + std::to_string(i)}, {"lines", lines[i]}});
            return rows;
        };
        std::vector<int> many(2000);
        for (size_t i = 0; i < many.size(); ++i)
            many[i] = int(i % 3);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *cards = new CardList(spec, cardsWith(many));
        growUpTo(cards, 400);
        layout->addWidget(cards);
        page.resize(700, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Forces a second layout, and the resize below a third with a new width. Neither changes a
        // record, so neither may count any lines again.
        cards->doItemsLayout();
        page.resize(900, 700);
        // One count for each of the 2,000 cards, through building, showing, growing to the cap,
        // laying out again and resizing.
        QCOMPARE(counted, 2000);
        QVERIFY2(built < 200, qPrintable(QString::number(built))); // the painted cards' lines only
        const auto height = [&](int row) { return cards->visualRect(cards->model()->index(row, 0)).height(); };
        // Adds up the heights worked out from the records one by one, as a check on the total the
        // list keeps by itself.
        const auto sum = [&] {
            int total = 0;
            for (int row = 0; row < cards->recordsModel()->rowCount(); ++row)
                total += cards->cardHeight(cards->recordsModel()->record(row));
            return total;
        };
        QVERIFY(height(0) < height(1) && height(1) < height(2));
        QCOMPARE(cards->cardsHeight(), sum());

        many[0] = 2; // in place: the first card grows, the others stay measured
        // Taken after the `sum()` above and compared before the next one, so that any counting
        // done by `sum()` cannot get into the difference.
        const int counts = counted;
        cards->setRecords(cardsWith(many));
        // The view may lay its cards out only once events run, so the new height is waited for.
        QTRY_COMPARE(height(0), height(2));
        QCOMPARE(counted - counts, 1);
        // The cards start at the top of the viewport, so the second one begins where the first,
        // now two lines tall, ends.
        QCOMPARE(cards->visualRect(cards->model()->index(1, 0)).top(), height(2));
        QCOMPARE(cards->cardsHeight(), sum());

        cards->setRecords(cardsWith({0, 1}));
        // The page's layout must leave the list exactly the height of its two cards and the frame,
        // well down from the cap it had reached with 2,000.
        QCOMPARE(cards->height(), cards->cardHeight(cardsWith({0})[0]) + cards->cardHeight(cardsWith({1})[0]) + 2 * cards->frameWidth());
        cards->setRecords(cardsWith({0, 1, 2}));
        QCOMPARE(cards->cardsHeight(), sum());
        QCOMPARE(cards->height(), sum() + 2 * cards->frameWidth());

        extra = 1; // every card one line more, the records as they were
        const int before = cards->height();
        // Nothing in the records tells the list that `extra` has changed, so without this call it
        // would go on using the heights it measured before.
        cards->remeasure();
        QCOMPARE(cards->cardsHeight(), sum());
        QCOMPARE(cards->height(), sum() + 2 * cards->frameWidth());
        QVERIFY(cards->height() > before);
        // The empty record is measured now, with `extra` at 1, so the expected height is that of a
        // card with one line.
        QTRY_COMPARE(height(0), cards->cardHeight(cardsWith({0})[0]));
    }

    // A card's buttons each take what their label needs while all fit in half the card, so a long
    // label beside short ones is not cut; past that they share the room alike.
    void cardButtonsKeepTheirLabels()
    {
        CardSpec spec;
        spec.title = [](const json::object &r) { return idOf(r); };
        spec.buttons = [](const json::object &r) {
            // V0 has five labels that fit together; every other card has one label far too long
            // beside a short one, so that the room must be shared.
            if (idOf(r) == QLatin1String("V0"))
                return QList<CardButton>{{QStringLiteral("Approve changes")}, {QStringLiteral("Reject")}, {QStringLiteral("Deactivate")},
                                         {QStringLiteral("Edit")}, {QStringLiteral("Hide")}};
            return QList<CardButton>{{QStringLiteral("A much longer label than any card has room for ").repeated(4)}, {QStringLiteral("B")}};
        };
        CardList list(spec, visits(2));
        list.resize(1200, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QList<QRect> fit = list.buttonRects(list.model()->index(0, 0));
        // Equal to the width worked out for the label alone, so nothing was taken from it for the
        // sake of its four neighbours.
        QCOMPARE(fit[0].width(), KitPaint::buttonWidth(QStringLiteral("Approve changes"), 10000));
        // The short "Edit" is narrower than "Approve changes", which rules out five equal shares.
        QVERIFY(fit[3].width() < fit[0].width());
        const QList<QRect> shared = list.buttonRects(list.model()->index(1, 0));
        // Two buttons share half the card, so each gets a quarter at most: of a card 1,200 px
        // wide, 600 px are for the buttons and 300 px for each.
        QVERIFY(shared[0].width() <= list.viewport()->width() / 4);
        QVERIFY(shared[0].right() < shared[1].left());
    }

    // Cards of a fixed width wrap into rows; a text box on each, its click apart from a tap; the
    // buttons along the foot under it; one live editor that follows its card through reloads and
    // hides when the card goes.
    void cardListWrapsWithBoxesAndOneEditor()
    {
        QStringList fields, taps;
        CardSpec spec;
        spec.title = [](const json::object &r) { return idOf(r); };
        // Three cards of 200 px take 600 of the 700 px and a fourth would need 800, so the rows
        // are V0 to V2, V3 to V5, and V6 with V7.
        spec.cardWidth = 200;
        spec.buttonsBelow = true;
        spec.buttons = [](const json::object &) { return QList<CardButton>{{QStringLiteral("Yes")}, {QStringLiteral("No")}}; };
        // The return type is spelled out because the two returns have different types. No value
        // means no box on the card, as for V5.
        spec.field = [](const json::object &r) -> std::optional<CardField> {
            if (idOf(r) == QLatin1String("V5"))
                return std::nullopt;
            return CardField{QString(), QStringLiteral("Notes"), 2};
        };
        spec.onField = [&](int, const json::object &r) { fields << idOf(r); };
        spec.onTap = [&](int, const json::object &r) { taps << idOf(r); };
        CardList list(spec, visits(8));
        list.resize(700, 900);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        const auto card = [&](int row) { return list.visualRect(list.model()->index(row, 0)); };
        QCOMPARE(card(1).top(), card(0).top());
        QVERIFY(card(1).left() >= card(0).right());
        QVERIFY(card(3).top() > card(0).bottom()); // three to a row at 700 wide
        // V4 and V5 stand in the same row, so this also shows that a card is not stretched to the
        // height of its neighbour.
        QVERIFY(card(5).height() < card(4).height()); // no box
        const QRect box = list.fieldRect(list.model()->index(4, 0));
        const QList<QRect> foot = list.buttonRects(list.model()->index(4, 0));
        QVERIFY(card(4).contains(box));
        QCOMPARE(foot.size(), 2);
        QCOMPARE(foot[0].top(), foot[1].top());
        QVERIFY(foot[0].top() > box.bottom());
        QVERIFY(list.fieldRect(list.model()->index(5, 0)).isEmpty());

        // The first click lands in the box and the second near the corner of the same card. Each
        // of the two lists must end up with one entry, so neither click counts twice.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, card(4).topLeft() + QPoint(20, 10));
        QCOMPARE(fields, QStringList{QStringLiteral("V4")});
        QCOMPARE(taps, QStringList{QStringLiteral("V4")});

        auto *editor = new QLineEdit;
        // The editor is tied to the card by its record's id and not by its row, which lets it
        // follow the card when the order changes.
        list.setEditor(editor, QStringLiteral("V4"));
        // The viewport becomes the editor's parent, so the list's destruction deletes it and the
        // test must not.
        QCOMPARE(editor->parentWidget(), list.viewport());
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->geometry(), box);
        // V4 first after a reload: the editor goes with it.
        Records moved = visits(8);
        // Rotating by four gives V4, V5, V6, V7, V0, V1, V2, V3, which brings the edited card from
        // row 4 to row 0.
        std::rotate(moved.begin(), moved.begin() + 4, moved.end());
        list.setRecords(std::move(moved));
        QTRY_COMPARE(editor->geometry(), list.fieldRect(list.model()->index(0, 0)));
        QVERIFY(editor->isVisible());
        // V0 to V3 remain, so the editor's card is gone. The editor has to be hidden but not
        // deleted, since it is still asked whether it is visible.
        list.setRecords(visits(4));
        QTRY_VERIFY(!editor->isVisible());
    }

    // ---- compact row and wrapping row ------------------------------------------------------

    void listRowTapsAndShowsPlainText()
    {
        int taps = 0;
        // The title contains tags on purpose: text from a record must appear as typed, so the
        // label's format is checked to be plain text below.
        std::unique_ptr<ListRow> row(listRow(QStringLiteral("<b>Grace</b> Atim"), QStringLiteral("Ward 3 · Bed 12"),
                                             [&] { ++taps; }));
        auto *pay = new QPushButton(QStringLiteral("Pay"));
        int paid = 0;
        QObject::connect(pay, &QPushButton::clicked, [&] { ++paid; });
        row->addTrailing(pay);
        row->resize(420, row->sizeHint().height());
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.get()));
        QCOMPARE(row->titleLabel()->textFormat(), Qt::PlainText);
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(pay, Qt::LeftButton);
        // Two clicks were made and only the one on the row counts as a tap; the button inside the
        // row keeps its own.
        QCOMPARE(taps, 1);
        QCOMPARE(paid, 1);
        row->setFocus();
        QTest::keyClick(row.get(), Qt::Key_Return);
        QCOMPARE(taps, 2);
        row->setSubtitle(QString());
        // `isHidden` is true when the label itself was hidden, whatever the state of the window
        // around it. An empty subtitle thus leaves no blank line.
        QVERIFY(row->subtitleLabel()->isHidden());
        // Clears the callback. The same click at the same place must then change nothing, so
        // `taps` stays at 2.
        row->setOnTap({});
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(taps, 2);
    }

    void flowRowWraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        // Six 100 px buttons with 8 px between them.
        QTest::newRow("all on one line") << 700 << 1;
        // Three buttons need 3 × 100 + 2 × 8 = 316 px and a fourth would make it 424, so 330 px
        // give two lines of three.
        QTest::newRow("three a line") << 330 << 2;
        // No button fits, yet each still gets a line of its own, which makes six.
        QTest::newRow("narrower than one button") << 60 << 6;
    }

    void flowRowWraps()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        QList<QWidget *> buttons;
        for (int i = 0; i < 6; ++i) {
            auto *b = new QPushButton(QString::number(i));
            // A fixed size takes the style and the font out of the sum, so that the expected
            // heights are exact.
            b->setFixedSize(100, 30);
            buttons << b;
        }
        std::unique_ptr<QWidget> row(flowRow(buttons, 8, 8));
        QVERIFY(row->layout()->hasHeightForWidth());
        // Each line is 30 px high with 8 px between lines: 30 for one, 68 for two and 220 for six.
        QCOMPARE(row->layout()->heightForWidth(width), lines * 30 + (lines - 1) * 8);
        row->resize(width, row->layout()->heightForWidth(width));
        // The row is never shown, so the layout has to be carried out by hand before the positions
        // are read.
        row->layout()->activate();
        // Buttons on one line share their top edge, so the number of different tops is the number
        // of lines.
        QSet<int> tops;
        for (QWidget *b : buttons) {
            tops.insert(b->y());
            QVERIFY(b->x() >= 0);
            // Every button has to end within the row. At 60 px a button of 100 cannot, so there
            // only its left edge is checked, against 100.
            QVERIFY(b->x() + (width >= 100 ? b->width() : 0) <= std::max(width, 100));
        }
        QCOMPARE(tops.size(), lines);
    }

    // ---- search box -------------------------------------------------------------------------

    void olderReplyArrivingLastIsIgnored()
    {
        FakeSearch backend;
        SearchBox::Options options;
        // Even with no delay the search starts from the event loop and not inside the key press,
        // which is why the tests wait for `asked` to grow.
        options.debounceMs = 0;
        auto *box = new SearchBox(backend.function(), options);
        SearchWindow window(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->lineEdit()->setFocus();

        // Both keys in one go, before the event loop runs: one search for "ak".
        QTest::keyClicks(box->lineEdit(), QStringLiteral("ak"));
        QTRY_COMPARE(backend.asked.size(), 1);
        QCOMPARE(backend.asked.last(), QStringLiteral("ak"));
        QTest::keyClick(box->lineEdit(), Qt::Key_E);
        QTRY_COMPARE(backend.asked.size(), 2);
        QCOMPARE(backend.asked.last(), QStringLiteral("ake"));

        // The newer search is answered first, while the one for "ak" is still open.
        backend.replies[1].resolve(people({"Akello Grace"}));
        QTRY_VERIFY(box->offersShown());
        backend.replies[0].resolve(people({"Akampa Joseph", "Akiiki Brian"}));
        // The expected outcome is that nothing changes, so there is nothing to wait for. The short
        // pause gives a wrongly accepted reply time to show itself.
        QTest::qWait(20);
        // One offer means "Akello Grace" is still there; the late reply would have made it two.
        QCOMPARE(box->offersModel()->rowCount(), 1);
        QCOMPARE(box->offersModel()->data(box->offersModel()->index(0, 0)).toString(), QStringLiteral("Akello Grace"));

        // A reply to a text edited since, even while it is still shown, is dropped too; so is a
        // failure of it.
        QTest::keyClick(box->lineEdit(), Qt::Key_L);
        QTRY_COMPARE(backend.asked.size(), 3);
        QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        // The text is "ake" again, as in the second search, and is still asked anew. Replies
        // therefore have to be told apart by their search and not by their text alone.
        QTRY_COMPARE(backend.asked.size(), 4);
        backend.replies[2].reject(ApiException(QStringLiteral("Search failed late")));
        backend.replies[3].resolve(people({"Akello Grace", "Akena Paul"}));
        QTRY_COMPARE(box->offersModel()->rowCount(), 2);
        // The late failure of the search for "akel" must not have put its message over the offers
        // of the newest one.
        QVERIFY(!box->popup()->findChild<QLabel *>(QStringLiteral("searchStatus"))->isVisible());

        // The newest search failing shows why, in place of the offers.
        QTest::keyClick(box->lineEdit(), Qt::Key_X);
        QTRY_COMPARE(backend.asked.size(), 5);
        backend.replies[4].reject(ApiException(QStringLiteral("Not allowed")));
        auto *status = box->popup()->findChild<QLabel *>(QStringLiteral("searchStatus"));
        QTRY_VERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Not allowed"));
        // The earlier offers are cleared as well, so none of them can be chosen under the error
        // message.
        QCOMPARE(box->offersModel()->rowCount(), 0);
    }

    void typingIsDebouncedAndShortTextsSearchNothing()
    {
        FakeSearch backend;
        SearchBox::Options options;
        options.debounceMs = 80;
        options.minChars = 2;
        auto *box = new SearchBox(backend.function(), options);
        SearchWindow window(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->lineEdit()->setFocus();
        QTest::keyClick(box->lineEdit(), Qt::Key_A);
        // Longer than the delay of 80 ms, so a search for the single letter would have been sent
        // by now if two characters were not required.
        QTest::qWait(150);
        QVERIFY(backend.asked.isEmpty());
        typeAsUser(box->lineEdit(), QStringLiteral("kello"));
        // Compares the whole list and not just its last entry. A search for a part of the word,
        // such as "ake", would stay in the list, and the comparison would never succeed.
        QTRY_COMPARE(backend.asked, QStringList{QStringLiteral("akello")});
        // Waits past the delay once more to catch a second search for the same text.
        QTest::qWait(150);
        QCOMPARE(backend.asked.size(), 1);
    }

    void offersFollowTheKeyboard()
    {
        FakeSearch backend;
        SearchBox::Options options;
        options.debounceMs = 0;
        options.title = [](const json::object &r) { return jtext(jf(r, "name")); };
        options.subtitle = [](const json::object &r) { return jtext(jf(r, "phone")); };
        auto *box = new SearchBox(backend.function(), options);
        QList<QString> chosen, submitted;
        box->setOnChosen([&](const json::object &r) { chosen << jtext(jf(r, "name")); });
        box->setOnSubmit([&](const QString &text) { submitted << text; });
        SearchWindow window(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Qt reports a focus widget only while its window is active, so the window is activated
        // first and the focus then waited for.
        window.activateWindow();
        box->lineEdit()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box->lineEdit());

        // Both keys in one go, before the event loop runs: one search for "ak".
        QTest::keyClicks(box->lineEdit(), QStringLiteral("ak"));
        QTRY_COMPARE(backend.asked.size(), 1);
        backend.replies[0].resolve(people({"Akello Grace", "Akena Paul", "Akiiki Brian"}));
        QTRY_VERIFY(box->offersShown());
        // Under the field, as wide as it, and the typing stays in the field.
        QCOMPARE(box->popup()->width(), box->lineEdit()->width());
        // The popup is a window of its own with its position in screen coordinates, so the field's
        // lower edge has to be converted before the two can be compared.
        QVERIFY(box->popup()->geometry().top() >= box->lineEdit()->mapToGlobal(QPoint(0, box->lineEdit()->height())).y());
        // Without this flag the window system could give the popup the focus when it opens, and
        // the next letter would no longer reach the field.
        QVERIFY(box->popup()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QCOMPARE(QApplication::focusWidget(), box->lineEdit());
        // -1 means that no offer is highlighted, and it decides what Enter does: submit the text
        // at -1, take the offer from 0 upwards.
        QCOMPARE(box->highlighted(), -1);

        // Enter with nothing highlighted submits the text.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, QList<QString>{QStringLiteral("ak")});
        QVERIFY(chosen.isEmpty());

        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        // Submitting has left the offers open: this Down highlights the first one at once, whereas
        // on closed offers it only opens them.
        QCOMPARE(box->highlighted(), 0);
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        QTest::keyClick(box->lineEdit(), Qt::Key_Down); // stays on the last
        // There are three offers, so the four presses give 0, 1, 2 and 2. The highlight does not
        // wrap round to the first.
        QCOMPARE(box->highlighted(), 2);
        QTest::keyClick(box->lineEdit(), Qt::Key_Up);
        QCOMPARE(box->highlighted(), 1);
        QCOMPARE(box->lineEdit()->text(), QStringLiteral("ak")); // arrows never edit the text

        // The first Escape closes the offers and stays in the box; the next reaches the window.
        QTest::keyClick(box->lineEdit(), Qt::Key_Escape);
        QVERIFY(!box->offersShown());
        // The window must not see this Escape, or a dialog around the box could close together
        // with the offers.
        QCOMPARE(window.escapes, 0);
        QTest::keyClick(box->lineEdit(), Qt::Key_Escape);
        QCOMPARE(window.escapes, 1);

        // Down opens them again; Enter takes the highlighted offer and closes them.
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        QVERIFY(box->offersShown());
        // Opening again starts without a highlight and forgets the 1 from before. The two presses
        // that follow therefore end on row 1, "Akena Paul".
        QCOMPARE(box->highlighted(), -1);
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        // This is the Enter key of the number pad; the earlier check used Return. Both have to
        // work.
        QTest::keyClick(box->lineEdit(), Qt::Key_Enter);
        QCOMPARE(chosen, QList<QString>{QStringLiteral("Akena Paul")});
        QVERIFY(!box->offersShown());
        // Taking an offer is not a submission as well, so the count stays at the one from before.
        QCOMPARE(submitted.size(), 1);

        // A click on an offer takes it.
        QTest::keyClick(box->lineEdit(), Qt::Key_I);
        QTRY_COMPARE(backend.asked.size(), 2);
        backend.replies[1].resolve(people({"Akiiki Brian"}));
        QTRY_VERIFY(box->offersShown());
        QListView *offers = box->offersView();
        // The click goes to the list's viewport, since `visualRect` gives positions in the
        // viewport's coordinates.
        QTest::mouseClick(offers->viewport(), Qt::LeftButton, {}, offers->visualRect(offers->model()->index(0, 0)).center());
        QCOMPARE(chosen.last(), QStringLiteral("Akiiki Brian"));
    }
};

// Supplies `main` with an application object and runs the class above. The generated moc file is
// included after it because a class with Q_OBJECT defined in a source file needs its meta-object
// code compiled in the same place.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
