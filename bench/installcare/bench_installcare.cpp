// Installation care benchmark, against the in-process fake backend: the median over the runs of
//   - the synchronisation page with n open conflicts holding records and 3n/5 booking requests
//     (500 and 300 by default), from the last of its four replies leaving the backend to the page
//     painted;
//   - `summarise` of a status with every counter set, and building the strip from it.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_installcare [runs] [conflicts ...]
#include "screens/installcare/sync_screen.h"
#include "screens/installcare/sync_status_bar.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <string>
#include <vector>

using namespace listbench;

namespace {

std::string n(int i) { return std::to_string(i); }

// The two sides of a conflict differ in the phone alone: conflict 0 has +256700010000 locally and
// +256772010000 remotely. Adding 10000 keeps the last part at five digits for the first 90,000
// rows.
json::object conflicts(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i) {
        json::object local{{"firstName", "Patient"}, {"lastName", "Number " + n(i)}, {"phone", "+2567000" + n(10000 + i)},
                           {"sex", "FEMALE"}, {"dateOfBirth", "1990-03-15"}};
        // A copy of the local record, so every field not overwritten below matches.
        json::object remote = local;
        remote["phone"] = "+2567720" + n(10000 + i);
        rows.push_back(json::object{{"id", "c" + n(i)}, {"entity", "patients"}, {"entityId", "p" + n(i)}, {"local", local},
                                    {"remote", remote}, {"status", "OPEN"}});
    }
    return json::object{{"conflicts", std::move(rows)}};
}

json::object bookings(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"cloudAppointmentId", "b" + n(i)}, {"status", "NEW"},
                                    {"payload", json::object{{"patientName", "Patient " + n(i)}, {"scheduledFor", "2026-12-20 09:30"},
                                                             {"reason", "Follow-up visit"}}}});
    return json::object{{"bookings", std::move(rows)}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Args a = args(argc, argv);
    // With the program name alone, or with just a number of runs, `argc` is at most 2 and no count
    // was given. The shared defaults are then replaced by the single size of 500.
    if (argc <= 2)
        a.counts = {500};
    json::array log;
    for (int i = 0; i < 25; ++i)
        log.push_back(json::object{{"direction", i % 2 ? "PUSH" : "PULL"}, {"outcome", "OK"}, {"at", "2026-12-17T09:00:00Z"}});

    for (const int count : a.counts) {
        // Multiplying first keeps the integer division exact for multiples of 5: 500 gives 1500 /
        // 5 = 300. Other counts round down, so 7 gives 4.
        const int requests = count * 3 / 5;
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/sync/status"), 200,
                      json::object{{"online", true}, {"linked", true}, {"email", "admin@clinic.test"}, {"pending", 12}, {"failed", 3},
                                   {"conflictsOpen", count},
                                   {"settings", json::array{json::object{{"entity", "patients"}, {"enabled", true}, {"includeSensitive", false}}}}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/sync/conflicts"), 200, conflicts(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/sync/bookings"), 200, bookings(requests));
        // `log` is copied rather than moved, because the next count needs it again.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/sync/queue"), 200, json::object{{"log", log}});
        auto api = backend.makeApi();
        // The exact text the page's label must reach, "300 new" for the default count. It is built
        // from the same `requests` as the reply, so the two cannot drift apart.
        const QString shownCount = QStringLiteral("%1 new").arg(requests);
        std::vector<double> page;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            // The watch is set before the screen exists, so the reply cannot leave unnoticed. The
            // clock is new in each run and stays invalid until then.
            startOnAnswer(backend, QStringLiteral("/api/desktop/sync/queue"), clock);
            SyncScreen screen(api.get());
            screen.resize(1280, 800);
            screen.show();
            until([&] {
                // Looked up afresh on each pass, as the label may not exist yet. A valid clock is
                // not enough: it shows that the reply has left, not that the page has taken it in.
                const auto *label = screen.findChild<QLabel *>(QStringLiteral("bookingCount"));
                return clock.isValid() && label && label->text() == shownCount;
            });
            screen.repaint();
            page.push_back(ms(clock));
        }
        const std::string what = "sync page: conflicts and " + std::to_string(requests) + " booking requests, shown";
        report(count, what.c_str(), page);
    }

    // This part needs no backend. Each run times the summary and the strip on separate clocks,
    // from one status object built before either starts.
    std::vector<double> sums, strips;
    for (int r = 0; r < a.runs; ++r) {
        const json::object sync{{"linked", true}, {"lastSyncAt", "2026-12-17T09:00:00Z"}, {"pending", 4}, {"failed", 2},
                                {"conflictsOpen", 1}, {"syncing", true}};
        QElapsedTimer sum;
        sum.start();
        const SyncSummary s = SyncStatusBar::summarise(sync, true);
        sums.push_back(ms(sum));
        QElapsedTimer strip;
        strip.start();
        // The strip is built, sized, shown and painted on the clock, so the sample covers its
        // whole way to the screen. The callback does nothing.
        SyncStatusBar bar(sync, false, [] {});
        bar.resize(1280, 36);
        bar.show();
        bar.repaint();
        strips.push_back(ms(strip));
        (void)s;
    }
    // These two do not depend on a record count, so they are reported under 1.
    report(1, "summarise", sums);
    report(1, "strip built and painted", strips);
    return 0;
}
