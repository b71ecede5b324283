// Visit queue benchmark, for each record count (1,000, 10,000 and 50,000 visits by default; one in
// seven closed, one in twenty inpatient), the median over the runs of
//   - a reload: from the visits reply leaving the backend until the reply is applied (the held
//     visits replaced), the lists filled and the window repainted;
//   - one search keystroke: the held visits filtered and both lists redrawn and repainted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_visits [runs] [count ...]
#include "kit/card_list.h"
#include "screens/visits/visits_screen.h"
#include "support/list_bench.h"

#include <QApplication>

#include <cstdio>

using namespace listbench;

namespace {

json::array queue(int count, int generation)
{
    const char *statuses[] = {"REGISTERED", "WAITING_NURSE", "IN_TRIAGE", "WAITING_DOCTOR", "IN_CONSULT", "LAB_REQUESTED", "WAITING_BILLING"};
    const char *first[] = {"Grace", "John", "Aisha", "Moses", "Esther", "David", "Ruth", "Samuel"};
    const char *last[] = {"Nakato", "Mugisha", "Nambi", "Kato", "Achieng", "Opio", "Nalubega", "Byaruhanga"};
    json::array rows;
    for (int i = 0; i < count; ++i) {
        json::object v{{"id", "V" + std::to_string(i)}, {"visitCode", "VIS-20250307-" + std::to_string(1000 + i)},
                       {"visitType", "OPD"}, {"createdAt", "2025-03-07T08:00:00Z"}, {"toSeeDoctorName", "Dr. Atim"},
                       {"hasTriage", i % 4 != 0}, {"generation", generation}};
        v["status"] = i % 7 == 0 ? "CLOSED" : statuses[i % 7];
        v["isIPD"] = i % 20 == 1;
        v["patient"] = json::object{{"id", "P" + std::to_string(i)}, {"firstName", first[i % 8]}, {"lastName", last[(i / 8) % 8]},
                                    {"patientCode", "PAT-" + std::to_string(i)}, {"phone", "+2567000" + std::to_string(i)}};
        rows.push_back(std::move(v));
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::array{});
        backend.reply("GET", "/api/departments", 200, json::array{});
        // Each reload answers a list that differs from the one held (its records' generation), as
        // a queue that moved on would.
        const json::array lists[2] = {queue(count, 0), queue(count, 1)};
        FakeBackend::Script script = backend.reply("GET", "/api/visits", 200, lists[0]);
        for (int r = 1; r <= a.runs; ++r)
            script.then(200, lists[r % 2]);
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        QElapsedTimer clock;
        startOnAnswer(backend, QStringLiteral("/api/visits"), clock);

        std::vector<double> loads, keys;
        VisitsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1200, 800);
        screen.show();
        until([&] { return screen.visits().size() == std::size_t(count); });
        for (int r = 0; r < a.runs; ++r) {
            const auto generation = [&] { return screen.visits().empty() ? -1 : int(screen.visits().front().at("generation").as_int64()); };
            const int before = generation();
            clock.invalidate();
            spawn(&screen, screen._load());
            until([&] { return clock.isValid() && generation() != before && screen.openList()->isVisible(); });
            screen.repaint();
            loads.push_back(ms(clock));

            const char *typed[] = {"n", "na", "nak", "naka", "nakat", "nakato"};
            for (const char *t : typed) {
                QElapsedTimer key;
                key.start();
                screen.setSearch(QString::fromLatin1(t));
                screen.repaint();
                keys.push_back(ms(key));
            }
            screen.setSearch(QString());
        }
        std::printf("%6d visits: reply leaving the backend to applied and repainted %7.1f ms; search keystroke %6.2f ms\n",
                    count, median(loads), median(keys));
        std::fflush(stdout);
    }
    return 0;
}
