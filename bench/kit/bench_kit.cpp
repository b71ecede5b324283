// Kit benchmark: the median over several runs of
//   - building a 10,000-row, 8-column records table through WebKit::table and showing it, both
//     scrolling by itself and grown to its rows inside a scrolling page;
//   - exporting the same rows to CSV: building the export rows from the records, WebKit::csvText
//     and writing the file.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_kit [runs]
#include "kit/records_table.h"
#include "kit/web_kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class Screen : public QWidget, public WebKit
{
public:
    Screen() : QWidget(nullptr), WebKit(this, nullptr) {}
};

constexpr int kRows = 10000;
constexpr int kColumns = 8;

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
        r["status"] = i % 5 ? "PAID" : "PARTIAL, \"late\"";
        r["notes"] = "Line one\nline two";
        rows.push_back(std::move(r));
    }
    return rows;
}

QList<Column> columns()
{
    static const char *keys[kColumns] = {"invoiceNumber", "patient",   "visitType", "createdAt",
                                         "amount",        "paid",      "status",    "notes"};
    QList<Column> list;
    for (int c = 0; c < kColumns; ++c) {
        Column column;
        column.header = QString::fromLatin1(keys[c]);
        column.flex = c == 1 ? 3 : 1;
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
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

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
        page->setWidget(table);
        window = page.get();
    } else {
        table->setFitToRows(false);
    }
    PaintSeen painted;
    table->viewport()->installEventFilter(&painted);
    window->resize(1280, 800);
    window->show();
    QElapsedTimer limit;
    limit.start();
    while (!painted.seen && limit.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double ms = painted.seen ? timer.nsecsElapsed() / 1e6 : -1;
    table->viewport()->removeEventFilter(&painted);
    if (!inPage)
        delete table;
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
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
            for (const Column &c : cols)
                cells << c.text(r);
            exportRows << cells;
        }
        rowsBuilt.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const QString text = WebKit::csvText(exportRows);
        csvOnly.push_back(timer.nsecsElapsed() / 1e6);
        QFile file(dir.filePath(QStringLiteral("bench-%1.csv").arg(run)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("\xEF\xBB\xBF");
        file.write(text.toUtf8());
        file.close();
        csvFile.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("kit tables and export: %d rows x %d columns, median of %d runs\n", kRows, kColumns, runs);
    std::printf("  table, scrolling by itself: build + show  %8.1f ms\n", median(scrolling));
    std::printf("  table grown to its rows in a page: build + show  %8.1f ms\n", median(inPage));
    std::printf("  export rows built from the records (cell texts, dates, money)  %8.1f ms\n", median(rowsBuilt));
    std::printf("  CSV: csvText of those rows  %8.1f ms\n", median(csvOnly));
    std::printf("  CSV: csvText + file written (BOM, UTF-8)  %8.1f ms\n", median(csvFile));
    return 0;
}
