// Platform console benchmark, against the in-process fake backend: the median over the runs of
//   - "Hospitals" with its action bars (the super admin's six buttons on hospitals that hold data),
//     from the reply to the table shown and painted;
//   - a generic tab (independent practices) of as many records, from the reply to the table shown
//     and painted, and one keystroke in its filter.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_platform [runs] [count ...]
// Hospitals: 2,000 whatever the counts; the generic tab: 10,000 and 50,000 by default.
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

using namespace listbench;

namespace {

std::string n(int i) { return std::to_string(i); }

json::array hospitals(int count)
{
    json::array out;
    for (int i = 0; i < count; ++i)
        out.push_back(json::object{{"id", "h" + n(i)}, {"name", "Hospital number " + n(i)}, {"status", i % 5 ? "ACTIVE" : "PENDING"},
                                   {"patients", i * 7 % 900}, {"sites", 1 + i % 4}, {"users", 3 + i % 40}, {"isTest", i % 50 == 0},
                                   {"createdAt", "2026-03-02T09:00:00Z"}});
    return out;
}

json::array practices(int count)
{
    json::array out;
    for (int i = 0; i < count; ++i)
        out.push_back(json::object{{"id", "p" + n(i)}, {"name", "Practice number " + n(i)}, {"ownerName", "Dr Owner " + n(i % 997)},
                                   {"district", i % 3 ? "Kampala" : "Wakiso"}, {"status", i % 7 ? "ACTIVE" : "SUSPENDED"},
                                   {"phone", "+256 700 " + n(100000 + i)}, {"createdAt", "2026-03-02T09:00:00Z"}, {"note", nullptr}});
    return out;
}

RecordsTable *recordsOf(PlatformScreen &screen) { return screen.findChild<RecordsTable *>(QStringLiteral("records")); }

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Args a = args(argc, argv);
    const bool countsGiven = argc > 2;
    if (!countsGiven)
        a.counts = {10000, 50000};

    // ---- Hospitals with their action bars ---------------------------------------------------------
    {
        const int count = 2000;
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/platform/hospitals"), 200, json::object{{"data", hospitals(count)}});
        auto api = backend.makeApi();
        std::vector<double> shown;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/platform/hospitals"), clock);
            PlatformScreen screen(api.get(), 101, QStringLiteral("PLATFORM_SUPER_ADMIN"));
            screen.resize(1280, 800);
            screen.show();
            until([&] {
                RecordsTable *table = recordsOf(screen);
                return clock.isValid() && table && table->recordsModel()->rowCount() == count;
            });
            screen.repaint();
            shown.push_back(ms(clock));
        }
        report(count, "hospitals with their action bars, shown", shown);
    }

    // ---- A generic tab and its filter -----------------------------------------------------------
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/platform/practices"), 200, json::object{{"data", practices(count)}});
        auto api = backend.makeApi();
        std::vector<double> shown, keys;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/platform/practices"), clock);
            PlatformScreen screen(api.get(), 105, QStringLiteral("PLATFORM_SUPER_ADMIN"));
            screen.resize(1280, 800);
            screen.show();
            until([&] {
                RecordsTable *table = recordsOf(screen);
                return clock.isValid() && table && table->recordsModel()->rowCount() == count;
            });
            screen.repaint();
            shown.push_back(ms(clock));
            auto *filter = screen.findChild<TextField *>(QStringLiteral("filter"));
            filter->lineEdit()->setFocus();
            keys.push_back(keystroke(filter->lineEdit(), Qt::Key_W));
            keys.push_back(keystroke(filter->lineEdit(), Qt::Key_A));
        }
        report(count, "independent practices, shown", shown);
        report(count, "a filter keystroke", keys);
    }
    return 0;
}
