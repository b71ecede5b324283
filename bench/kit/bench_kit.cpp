// Kit benchmark: the median over several runs of
//   - building a 10,000-row, 8-column records table through WebKit::table and showing it, both
//     scrolling by itself and grown to its rows inside a scrolling page;
//   - the same table with painted badge, chip and button columns;
//   - building a card list of 2,000 cards and showing it;
//   - typing into a search box whose offers are open: each keystroke with the search it starts,
//     the reply applied and the window repainted;
//   - exporting the same rows to CSV: building the export rows from the records, WebKit::csvText
//     and writing the file.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_kit [runs]
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/search_box.h"
#include "kit/web_kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A bare widget that is its own WebKit host, so table() can be called without a real screen.
// QWidget comes first among the bases, so the widget exists when WebKit receives this. The null
// goes where bench_network passes its api pointer; nothing here reads from a backend.
class Screen : public QWidget, public WebKit
{
public:
    Screen() : QWidget(nullptr), WebKit(this, nullptr) {}
};

constexpr int kRows = 10000;
// Several places address columns by position: 1, 3, 4 and 5 in columns(), and 6 in
// paintedColumns(). Reordering the keys means changing those too.
constexpr int kColumns = 8;

// The values depend on i alone, so repeated runs measure identical work.
Records records()
{
    Records rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        json::object r;
        r["invoiceNumber"] = "INV-" + std::to_string(100000 + i);
        r["patient"] = "Patient " + std::to_string(i) + ", Kampala";
        r["visitType"] = i % 3 ? "OUTPATIENT" : "INPATIENT";
        r["createdAt"] = "2025-03-05T09:12:00";
        r["amount"] = 1500.0 * (i % 97);
        r["paid"] = 500.0 * (i % 13);
        // Rows 0, 5, 10 and so on carry a comma and double quotes, and the notes hold a line
        // break, so csvText has to deal with the characters that make CSV fields need quoting.
        r["status"] = i % 5 ? "PAID" : "PARTIAL, \"late\"";
        r["notes"] = "Line one\nline two";
        rows.push_back(std::move(r));
    }
    return rows;
}

// Both the tables and the export use these columns, so the export measures the same cell texts
// that the table shows.
QList<Column> columns()
{
    static const char *keys[kColumns] = {"invoiceNumber", "patient",   "visitType", "createdAt",
                                         "amount",        "paid",      "status",    "notes"};
    QList<Column> list;
    for (int c = 0; c < kColumns; ++c) {
        Column column;
        column.header = QString::fromLatin1(keys[c]);
        column.flex = c == 1 ? 3 : 1;
        // The lambdas copy this pointer rather than refer to c, which is gone once the loop ends.
        // The literals it points to live as long as the program, so the columns stay usable after
        // the return.
        const char *key = keys[c];
        if (c == 4 || c == 5) {
            column.align = Qt::AlignRight | Qt::AlignVCenter;
            column.text = [key](const json::object &r) { return ugx(jmoney(jf(r, key))); };
        } else if (c == 3) {
            column.text = [key](const json::object &r) { return jd(jf(r, key), true); };
        } else {
            column.text = [key](const json::object &r) { return jtext(jf(r, key)); };
        }
        list << column;
    }
    return list;
}

// Notes the first paint of the rows.
class PaintSeen : public QObject
{
public:
    bool seen = false;

protected:
    // Returning false lets the event carry on to the watched widget; true would swallow the paint
    // that is being timed. A filter runs before its widget's own handler, but the waiting loops
    // look at seen after processEvents returns, when the paint is done.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

// Takes a copy, so the caller's order survives the sort. For an even count it gives the upper of
// the two middle values: 4 values give index 2, the third smallest. An empty vector has no element
// to return, so callers must pass at least one time.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds the table, shows it and waits until it has been painted once.
double buildAndShow(const Records &rows, bool inPage)
{
    Screen screen;
    QElapsedTimer timer;
    timer.start();
    RecordsTable *table = screen.table(columns(), rows);
    QWidget *window = table;
    std::unique_ptr<QScrollArea> page;
    if (inPage) {
        page = std::make_unique<QScrollArea>();
        page->setWidgetResizable(true);
        // The scroll area takes ownership of the table here, so on this path page deletes it; on
        // the other path the function deletes it itself.
        page->setWidget(table);
        window = page.get();
    } else {
        table->setFitToRows(false);
    }
    PaintSeen painted;
    // A scroll area draws its contents on the viewport, so the rows' paint events arrive there and
    // not at the table itself.
    table->viewport()->installEventFilter(&painted);
    window->resize(1280, 800);
    window->show();
    QElapsedTimer limit;
    limit.start();
    // show() only asks for a paint; it is delivered as events are processed. After ten seconds
    // without one the loop gives up and the result is -1, not a time.
    while (!painted.seen && limit.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double ms = painted.seen ? timer.nsecsElapsed() / 1e6 : -1;
    table->viewport()->removeEventFilter(&painted);
    if (!inPage)
        delete table;
    return ms;
}

// The 8 columns with the status as a painted badge, and a chip and a button column added.
QList<Column> paintedColumns()
{
    QList<Column> list = columns();
    // This reference must be finished with before the append below, which may move the list's
    // elements.
    Column &status = list[6];
    status.kind = CellKind::Badge;
    status.badgeColors = [](const json::object &r) { return WebKit::statusColors(jtext(jf(r, "status"))); };
    Column chip;
    chip.header = QStringLiteral("Result");
    chip.kind = CellKind::Chip;
    chip.text = [](const json::object &) { return QStringLiteral("See report"); };
    chip.onPress = [](int, const json::object &) {};
    Column button;
    button.header = QStringLiteral("Action");
    button.kind = CellKind::Button;
    button.text = [](const json::object &) { return QStringLiteral("Receive"); };
    button.onPress = [](int, const json::object &) {};
    list << chip << button;
    return list;
}

// Runs events until the widget has been painted once; the time since the timer started.
double untilPainted(QWidget *painted, const QElapsedTimer &timer)
{
    // The caller must have shown the widget already and started the timer before building it, so
    // the result covers build and first paint together.
    PaintSeen seen;
    painted->installEventFilter(&seen);
    QElapsedTimer limit;
    limit.start();
    while (!seen.seen && limit.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    painted->removeEventFilter(&seen);
    return seen.seen ? timer.nsecsElapsed() / 1e6 : -1;
}

double paintedTable(const Records &rows)
{
    Screen screen;
    QElapsedTimer timer;
    timer.start();
    // Declared after screen, so the table is destroyed before the object that built it.
    std::unique_ptr<RecordsTable> table(screen.table(paintedColumns(), rows));
    table->setFitToRows(false);
    table->resize(1280, 800);
    table->show();
    return untilPainted(table->viewport(), timer);
}

Records queue(int n)
{
    Records rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        json::object r;
        r["id"] = "v" + std::to_string(i);
        r["patient"] = "Patient " + std::to_string(i) + " Nakato";
        r["visitNumber"] = "VN-2025-" + std::to_string(100000 + i);
        r["department"] = i % 2 ? "General OPD" : "Maternity";
        r["status"] = i % 3 ? "WAITING" : "IN_PROGRESS";
        // Visits 1, 6, 11 and so on have an insurer; the others hold an empty text, which cardList
        // turns into one pill instead of two.
        r["insurer"] = i % 5 == 1 ? "AAR" : "";
        r["emergency"] = i % 23 == 4;
        rows.push_back(std::move(r));
    }
    return rows;
}

double cardList(const Records &rows)
{
    QElapsedTimer timer;
    timer.start();
    CardSpec spec;
    spec.title = [](const json::object &r) { return jtext(jf(r, "patient")); };
    spec.lineCount = 2;
    spec.lines = [](const json::object &r) {
        return QStringList{jtext(jf(r, "visitNumber")) + QStringLiteral(" · ") + jtext(jf(r, "department")),
                           QStringLiteral("Waiting")};
    };
    spec.pills = [](const json::object &r) {
        QList<Pill> pills{Pill::network(jtext(jf(r, "status")))};
        if (const QString insurer = jtext(jf(r, "insurer")); !insurer.isEmpty())
            pills << Pill::chip(insurer);
        return pills;
    };
    spec.highlight = [](const json::object &r) {
        // The pointer is tested before the type and the type before the value, so a record without
        // the flag is simply not highlighted.
        const json::value *v = jf(r, "emergency");
        return v && v->is_bool() && v->get_bool();
    };
    spec.action = [](const json::object &) { return QStringLiteral("Call in"); };
    spec.onAction = [](int, const json::object &) {};
    spec.onTap = [](int, const json::object &) {};
    CardList list(spec, rows);
    list.resize(1000, 800);
    list.show();
    return untilPainted(list.viewport(), timer);
}

// The fake backend answers at once: every keystroke then pays for its search, the reply and the
// repaint of the offers, the most one keystroke can cost.
QCoro::Task<Records> answerAtOnce(const Records *all, QString text)
{
    // The text arrives by value so that the coroutine's frame owns it. The records come as a
    // pointer and must outlive the task; typing() holds them by reference for its whole length.
    Records found;
    for (const json::object &r : *all) {
        if (jtext(jf(r, "patient")).contains(text, Qt::CaseInsensitive)) {
            found.push_back(r);
            // Caps the reply at 50 offers. For "patient 1" those are patient 1, 10 to 19 and 100
            // to 138, so the scan stops at row 138 of the 2,000.
            if (found.size() == 50)
                break;
        }
    }
    co_return found;
}

struct Keystrokes
{
    double median;
    double worst;
};

Keystrokes typing(const Records &all)
{
    SearchBox::Options options;
    options.debounceMs = 0;
    options.title = [](const json::object &r) { return jtext(jf(r, "patient")); };
    options.subtitle = [](const json::object &r) { return jtext(jf(r, "visitNumber")); };
    // Gets no parent here; adding it to the window's layout makes the window its owner.
    auto *box = new SearchBox([&all](QString text) { return answerAtOnce(&all, std::move(text)); }, options);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addStretch();
    window.resize(600, 500);
    window.show();
    window.activateWindow();
    box->lineEdit()->setFocus();
    QApplication::processEvents();

    std::vector<double> times;
    const QString text = QStringLiteral("patient 1");
    // Six rounds of nine characters give 54 times per call.
    for (int round = 0; round < 6; ++round) {
        for (const QChar c : text) {
            QElapsedTimer timer;
            timer.start();
            // The key code is 0: a line edit inserts the event's text, not its code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box->lineEdit(), &press);
            QApplication::sendEvent(box->lineEdit(), &release);
            // The search, its reply and the repaints all run before the next key.
            QApplication::processEvents();
            // The second pass runs what the first one posted, such as a repaint asked for by the
            // reply.
            QApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        // An arrow among the offers, then the text cleared for the next round.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(box->lineEdit(), &down);
        // Without this the next round would type on after the old text and find nothing.
        box->setText(QString());
        QApplication::processEvents();
    }
    return {median(times), *std::max_element(times.begin(), times.end())};
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // value set by the user is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and the clamp turns that into one run, so
    // median() has a value to return.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const Records rows = records();
    QTemporaryDir dir;

    std::vector<double> scrolling, inPage, rowsBuilt, csvOnly, csvFile;
    for (int run = 0; run < runs; ++run) {
        scrolling.push_back(buildAndShow(rows, false));
        inPage.push_back(buildAndShow(rows, true));

        // The export builds its rows from the records as a screen's rowBuilder would.
        QElapsedTimer timer;
        timer.start();
        Rows exportRows;
        exportRows.reserve(kRows + 1);
        const QList<Column> cols = columns();
        QStringList header;
        for (const Column &c : cols)
            header << c.header;
        exportRows << header;
        for (const json::object &r : rows) {
            QStringList cells;
            // 10,000 rows by 8 columns make 80,000 formatted texts per run.
            for (const Column &c : cols)
                cells << c.text(r);
            exportRows << cells;
        }
        rowsBuilt.push_back(timer.nsecsElapsed() / 1e6);
        // Both CSV figures are read from this one restart, so the file figure includes the csvText
        // time as well.
        timer.restart();
        const QString text = WebKit::csvText(exportRows);
        csvOnly.push_back(timer.nsecsElapsed() / 1e6);
        QFile file(dir.filePath(QStringLiteral("bench-%1.csv").arg(run)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("\xEF\xBB\xBF");
        file.write(text.toUtf8());
        // Closing flushes QFile's buffer, so the write is finished before the clock is read.
        file.close();
        csvFile.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::vector<double> painted, cards, keyMedians, keyWorst;
    const Records visits = queue(2000);
    for (int run = 0; run < runs; ++run) {
        painted.push_back(paintedTable(rows));
        cards.push_back(cardList(visits));
        const Keystrokes keys = typing(visits);
        keyMedians.push_back(keys.median);
        keyWorst.push_back(keys.worst);
    }

    std::printf("kit tables and export: %d rows x %d columns, median of %d runs\n", kRows, kColumns, runs);
    std::printf("  table, scrolling by itself: build + show  %8.1f ms\n", median(scrolling));
    std::printf("  table grown to its rows in a page: build + show  %8.1f ms\n", median(inPage));
    std::printf("  export rows built from the records (cell texts, dates, money)  %8.1f ms\n", median(rowsBuilt));
    std::printf("  CSV: csvText of those rows  %8.1f ms\n", median(csvOnly));
    std::printf("  CSV: csvText + file written (BOM, UTF-8)  %8.1f ms\n", median(csvFile));
    std::printf("lists, median of %d runs\n", runs);
    std::printf("  table with painted badge, chip and button columns (%d rows x %d columns): build + show  %8.1f ms\n",
                kRows, kColumns + 2, median(painted));
    std::printf("  card list of %d cards (title, 2 lines, pills, highlight, action): build + show  %8.1f ms\n",
                int(visits.size()), median(cards));
    std::printf("  search box with offers open, per keystroke (search, reply of up to 50 offers, repaint):\n");
    std::printf("    median keystroke  %8.2f ms\n", median(keyMedians));
    // Each run gives its slowest key, and the median of those keeps one odd run from setting the
    // figure.
    std::printf("    slowest keystroke (median over runs)  %8.2f ms\n", median(keyWorst));
    return 0;
}
