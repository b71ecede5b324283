// Reports benchmark, against the in-process fake backend, for each row count (1,000, 10,000 and
// 50,000 by default), the median over the runs of
//   - "Finance / Billing" with that many invoices, from the reply leaving the backend to its tiles
//     and tables painted, and the first and next key typed into its search;
//   - "Stock Movements" with that many movements, the same;
//   - "OPD" with 500 services in "Top Services" (once per count, to compare);
// and, once, the import parser on an 80 MiB file of 400,000 rows and on the same file with an
// unclosed quote on its second line (which must parse no slower); and the data import's preview
// card of 2,000 rows, from the reply to the card painted, and a filter switch redrawing it; and a
// key typed into a field of the import's window while the import screen parses that 80 MiB file
// for its preview, to the field repainted (the median and the slowest key of the parse).
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_reports [runs] [count ...]
#include "core/platform/platform_services.h"
#include "kit/web_kit.h"
#include "screens/reports/data_import_screen.h"
#include "screens/reports/import_parser.h"
#include "screens/reports/reports_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace listbench;

namespace {

std::string n(int i) { return std::to_string(i); }

// A moment of March 2026 for record i: records spread over the month, as a month's report holds them.
std::string moment(int i)
{
    const int minutes = (i * 37) % (30 * 24 * 60);
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-%02dT%02d:%02d:00Z", 1 + minutes / (24 * 60), (minutes / 60) % 24, minutes % 60);
    return text;
}

json::object billing(int count)
{
    json::array rows;
    const char *payers[] = {"PRIVATE_CASH", "INSURANCE", "CORPORATE"};
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"invoiceNumber", "INV-" + n(100000 + i)}, {"invoiceDate", moment(i)},
                                    {"patientName", "Patient " + n(i)}, {"patientCode", "P" + n(i)}, {"payerType", payers[i % 3]},
                                    {"totalAmount", 1000 + (i * 37) % 90000}, {"amountPaid", 500}, {"amountDue", (i * 37) % 90000 + 500},
                                    {"status", "PARTIALLY_PAID"}, {"paymentMethods", "CASH"}});
    return json::object{{"summary", json::object{{"totalBilled", 1}, {"invoiceCount", count}}},
                        {"paymentMethods", json::array{json::object{{"method", "CASH"}, {"amount", 1000}}}},
                        {"rows", std::move(rows)}};
}

json::object stock(int count)
{
    json::array rows;
    const char *types[] = {"STOCK_IN", "DISPENSE", "ADJUSTMENT"};
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"created_at", moment(i)}, {"type", types[i % 3]}, {"item_name", "Item " + n(i)},
                                    {"sku", "SKU-" + n(i)}, {"qty", i % 40}, {"unit", "tab"}, {"reason", "Round " + n(i % 9)},
                                    {"performed_by", "Pharmacist " + n(i % 5)}});
    return json::object{{"byType", json::array{json::object{{"type", "STOCK_IN"}, {"count", count}}}}, {"movements", std::move(rows)}};
}

json::object opd()
{
    json::array services;
    for (int i = 0; i < 500; ++i)
        services.push_back(json::object{{"name", "Service " + n(i)}, {"count", 500 - i}});
    return json::object{{"totalVisits", 5000}, {"topServices", std::move(services)},
                        {"statusBreakdown", json::object{{"WAITING", 3}, {"CLOSED", 4997}}}};
}

// Loads `key` and answers the time from the reply leaving the backend to the report painted.
double loaded(FakeBackend &backend, ReportsScreen &screen, const QString &key, const QString &path)
{
    QElapsedTimer clock;
    startOnAnswer(backend, path, clock);
    screen._selectTab(key);
    spawn(&screen, screen._load());
    until([&] { return clock.isValid() && screen._data().has_value() && !screen._loading(); });
    screen.repaint();
    return ms(clock);
}

QLineEdit *searchOf(ReportsScreen &screen)
{
    auto *field = screen.findChild<TextField *>(QStringLiteral("reportSearch"));
    return field ? field->lineEdit() : nullptr;
}

// An import file of `rows` patients of about 210 bytes each (80 MiB at 400,000), its second line
// opening a quote that never closes when `unclosed`.
QString importFile(int rows, bool unclosed)
{
    QString text = QStringLiteral("Patient Code,First Name,Last Name,Gender,Date of Birth,Phone,Email,Address,Next of Kin,Notes\n");
    text.reserve(qsizetype(rows) * 212);
    for (int i = 0; i < rows; ++i) {
        const QString no = QString::number(i).rightJustified(6, QLatin1Char('0'));
        text += QStringLiteral("PT-") + no + QStringLiteral(",Grace,Okello ") + no + QStringLiteral(",F,1990-04-02,+256772") + no
                + QStringLiteral(",patient") + no + QStringLiteral("@mail.example,\"Plot 14, Kampala Road, Nakawa Division\",Joseph Okello")
                + (i == 0 && unclosed ? QStringLiteral(",\"Referred from ") : QStringLiteral(",Referred from the morning clinic"))
                + QStringLiteral(" for review of blood pressure and sugar\n");
    }
    return text;
}

// The file dialog answering one path at once.
class OnePath final : public FilePicker
{
public:
    explicit OnePath(QString path) : m_path(std::move(path)) {}
    Pending<QString> openFile(QWidget *, const QString &, const QStringList &) override { return now(); }
    Pending<QString> saveFile(QWidget *, const QString &, const QString &) override { return now(); }
    Pending<QString> chooseDirectory(QWidget *, const QString &) override { return now(); }

private:
    Pending<QString> now()
    {
        Pending<QString> p;
        p.resolve(m_path);
        return p;
    }
    QString m_path;
};

// A preview reply of 2,000 patient rows, half new, a quarter existing, a quarter invalid.
json::object preview2000()
{
    json::array rows;
    const char *statuses[] = {"NEW", "NEW", "EXISTS", "INVALID"};
    for (int i = 0; i < 2000; ++i)
        rows.push_back(json::object{{"rowNumber", i + 1}, {"status", statuses[i % 4]}, {"displayName", "Patient " + n(i)},
                                    {"reason", i % 4 == 3 ? "First Name is missing." : "A new patient at the site."},
                                    {"data", json::object{{"Patient Code", "P" + n(i)}, {"First Name", "Grace"}, {"Last Name", "Okello " + n(i)}}}});
    return json::object{{"rows", std::move(rows)},
                        {"counts", json::object{{"total", 2000}, {"new", 1000}, {"updates", 0}, {"exists", 500}, {"invalid", 500}}}};
}

// The import screen's backend: one site, and the preview of 2,000 rows.
void answerImport(FakeBackend &backend)
{
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200,
                  json::object{{"data", json::array{json::object{{"id", "s1"}, {"name", "Main"}, {"code", "MH"}}}}});
    backend.reply(QStringLiteral("POST"), QStringLiteral("/api/admin/data-import/preview"), 200, preview2000());
}

// The import screen's preview card: reply to card painted, and the "All" filter redrawn.
void previewBench(int runs)
{
    FakeBackend backend;
    answerImport(backend);
    auto api = backend.makeApi();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("patients.csv"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(importFile(2000, false).toUtf8());
    }
    PlatformServices::setFilePicker(std::make_unique<OnePath>(file));
    std::vector<double> shown, filtered;
    for (int r = 0; r < runs; ++r) {
        DataImportScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        screen.resize(1400, 900);
        screen.show();
        until([&] { return !backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).isEmpty(); });
        QTest::qWait(50);
        screen._chooseSite(QStringLiteral("s1"));
        spawn(&screen, screen._pick());
        until([&] { return screen._fileName().has_value(); });
        QElapsedTimer clock;
        startOnAnswer(backend, QStringLiteral("/api/admin/data-import/preview"), clock);
        spawn(&screen, screen._doPreview());
        until([&] { return clock.isValid() && screen._previewRows().has_value() && !screen._analysing(); });
        screen.repaint();
        shown.push_back(ms(clock));
        clock.restart();
        screen._setFilter(QStringLiteral("ALL"));
        screen.repaint();
        filtered.push_back(ms(clock));
        backend.clear();
    }
    report(2000, "Import preview card shown", shown);
    report(2000, "Import preview filter switch", filtered);
}

// Keys typed into a field beside the import screen, in the same window, while the screen parses
// an 80 MiB file for its preview: each from the key to the field repainted. The parse runs off the
// window's thread, so every key must be answered within a frame however long the parse takes.
void parseKeystrokeBench(int runs)
{
    FakeBackend backend;
    answerImport(backend);
    auto api = backend.makeApi();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("patients.csv"));
    int rows = 0;
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        // As much of the 400,000 rows as the screen takes: whole lines up to 80 MiB.
        QByteArray bytes = importFile(400000, false).toUtf8();
        if (bytes.size() > DataImportScreen::kMaxFileBytes)
            bytes.truncate(bytes.lastIndexOf('\n', DataImportScreen::kMaxFileBytes - 1) + 1);
        rows = int(bytes.count('\n')) - 1;
        out.write(bytes);
    }
    PlatformServices::setFilePicker(std::make_unique<OnePath>(file));
    std::vector<double> keys, slowest, parses;
    for (int r = 0; r < runs; ++r) {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        column->addWidget(field);
        auto *screen = new DataImportScreen(api.get(), QStringLiteral("ORG_ADMIN"));
        column->addWidget(screen, 1);
        window.resize(1400, 900);
        window.show();
        field->setFocus();
        until([&] { return !backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).isEmpty(); });
        QTest::qWait(50);
        screen->_chooseSite(QStringLiteral("s1"));
        spawn(screen, screen->_pick());
        if (!until([&] { return screen->_fileName().has_value(); })) {
            std::fprintf(stderr, "the import screen did not take the file\n");
            return;
        }
        const auto sent = [&] { return !backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/admin/data-import/preview")).isEmpty(); };
        QElapsedTimer parse;
        parse.start();
        spawn(screen, screen->_doPreview());
        std::vector<double> typed;
        int late = 0;
        double worstAt = 0;
        // Until the parsed rows leave for the preview: the parse and the body built from them.
        while (screen->_analysing() && !sent()) {
            if (field->text().size() > 40)
                field->clear();
            const double at = ms(parse);
            typed.push_back(keystroke(field, Qt::Key_A));
            late += typed.back() > 16 ? 1 : 0;
            if (typed.back() >= *std::max_element(typed.begin(), typed.end()))
                worstAt = at;
        }
        parses.push_back(ms(parse));
        std::printf("        run %d: %d keys over 16 ms of %d; the slowest began %.0f ms into the parse of %.0f ms\n", r + 1, late,
                    int(typed.size()), worstAt, parses.back());
        until([&] { return !screen->_analysing(); });
        if (typed.empty())
            continue;
        keys.push_back(median(typed));
        slowest.push_back(*std::max_element(typed.begin(), typed.end()));
        backend.clear();
    }
    report(rows, "Import preview's parse of 80 MiB, until the rows are sent", parses);
    report(rows, "Keystroke beside it while it parses (median key)", keys);
    report(rows, "Keystroke beside it while it parses (slowest key)", slowest);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200,
                      json::object{{"data", json::array{json::object{{"id", "s1"}, {"name", "Main"}, {"code", "MH"}}}}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-list"), 200, json::object{{"data", json::array()}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/billing-detail"), 200, billing(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/stock-movement-log"), 200, stock(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"), 200, opd());
        auto api = backend.makeApi();

        std::vector<double> fin, finFirst, finNext, stk, stkFirst, stkNext, opdShown;
        for (int r = 0; r < a.runs; ++r) {
            ReportsScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
            screen.resize(1400, 900);
            screen.show();
            until([&] { return !screen._site().isEmpty(); });

            fin.push_back(loaded(backend, screen, QStringLiteral("finance"), QStringLiteral("/api/reports/billing-detail")));
            finFirst.push_back(keystroke(searchOf(screen), Qt::Key_5));
            finNext.push_back(keystroke(searchOf(screen), Qt::Key_0));

            stk.push_back(loaded(backend, screen, QStringLiteral("stock"), QStringLiteral("/api/reports/stock-movement-log")));
            stkFirst.push_back(keystroke(searchOf(screen), Qt::Key_5));
            stkNext.push_back(keystroke(searchOf(screen), Qt::Key_0));

            opdShown.push_back(loaded(backend, screen, QStringLiteral("opd"), QStringLiteral("/api/reports/opd-summary")));
            backend.clear();
        }
        report(count, "Finance / Billing shown", fin);
        report(count, "Finance / Billing search, first key", finFirst);
        report(count, "Finance / Billing search, next key", finNext);
        report(count, "Stock Movements shown", stk);
        report(count, "Stock Movements search, first key", stkFirst);
        report(count, "Stock Movements search, next key", stkNext);
        report(count, "OPD with 500 services shown", opdShown);
    }
    {
        const int rows = 400000;
        const QString plain = importFile(rows, false);
        const QString open = importFile(rows, true);
        std::vector<double> plainMs, openMs;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            clock.start();
            const auto records = ImportParser::parse(plain);
            plainMs.push_back(ms(clock));
            clock.restart();
            const auto joined = ImportParser::parse(open);
            openMs.push_back(ms(clock));
            if (records.size() != rows || joined.size() != 1)
                std::fprintf(stderr, "import parser: %lld and %lld records\n", (long long)records.size(), (long long)joined.size());
        }
        report(rows, "Import parser, 80 MiB file", plainMs);
        report(rows, "Import parser, the same with an unclosed quote on line 2", openMs);
    }
    previewBench(a.runs);
    parseKeystrokeBench(a.runs);
    return 0;
}
