// Visit queue benchmark: the median over several runs of
//   - a queue of 2,000 visits (300 closed, 100 inpatient) loaded from a local backend: from the
//     request's start until the lists are filled and the window repainted;
//   - one search keystroke: the held visits filtered and both lists redrawn and repainted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_visits [runs]
#include "screens/visits/visits_screen.h"
#include "kit/card_list.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

json::array queue()
{
    const char *statuses[] = {"REGISTERED", "WAITING_NURSE", "IN_TRIAGE", "WAITING_DOCTOR", "IN_CONSULT", "LAB_REQUESTED", "WAITING_BILLING"};
    const char *first[] = {"Grace", "John", "Aisha", "Moses", "Esther", "David", "Ruth", "Samuel"};
    const char *last[] = {"Nakato", "Mugisha", "Nambi", "Kato", "Achieng", "Opio", "Nalubega", "Byaruhanga"};
    json::array rows;
    for (int i = 0; i < 2000; ++i) {
        json::object v{{"id", "V" + std::to_string(i)}, {"visitCode", "VIS-20250307-" + std::to_string(1000 + i)},
                       {"visitType", "OPD"}, {"createdAt", "2025-03-07T08:00:00Z"}, {"toSeeDoctorName", "Dr. Atim"},
                       {"hasTriage", i % 4 != 0}};
        v["status"] = i < 300 ? "CLOSED" : statuses[i % 7];
        v["isIPD"] = i >= 300 && i < 400;
        v["patient"] = json::object{{"id", "P" + std::to_string(i)}, {"firstName", first[i % 8]}, {"lastName", last[(i / 8) % 8]},
                                    {"patientCode", "PAT-" + std::to_string(i)}, {"phone", "+2567000" + std::to_string(i)}};
        rows.push_back(std::move(v));
    }
    return rows;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::array{});
    backend.reply("GET", "/api/departments", 200, json::array{});
    backend.reply("GET", "/api/visits", 200, queue());
    auto api = backend.makeApi();
    api->setAccessToken(QStringLiteral("token"));

    std::vector<double> loads, keys;
    for (int r = 0; r < runs; ++r) {
        VisitsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1200, 800);
        screen.show();
        while (screen.visits().empty())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        QElapsedTimer timer;
        timer.start();
        spawn(&screen, screen._load());
        const auto loadsBefore = backend.requests().size();
        while (backend.requests().size() == loadsBefore || !screen.openList()->isVisible())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        // Until the reply is applied: the loading bar goes once the newest load has ended.
        while (screen.findChild<QWidget *>(QStringLiteral("emptyText"))->isVisible() || screen.visits().size() != 2000)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        screen.repaint();
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);

        const char *typed[] = {"n", "na", "nak", "naka", "nakat", "nakato"};
        for (const char *t : typed) {
            timer.restart();
            screen.setSearch(QString::fromLatin1(t));
            screen.repaint();
            keys.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("queue of 2,000 visits (300 closed, 100 inpatient), request to repainted: median %.1f ms\n", median(loads));
    std::printf("search keystroke filtered and repainted: median %.2f ms\n", median(keys));
    return 0;
}
