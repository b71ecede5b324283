// Theatre area benchmark: the median over several runs of
//   - the theatre's booking list with 5,000 bookings: after the bookings reply arrived until shown;
//   - the procedure catalogue with 1,000 procedures shown, and one keystroke of its search;
//   - the mortuary register with 2,000 bodies, the physiotherapy queue with 3,000 referrals and a
//     physiotherapy report of 20,000 sessions, each after its last reply.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_theatre [runs]
#include "core/api/desktop_api.h"
#include "kit/web_kit.h"
#include "screens/theatre/mortuary_screen.h"
#include "screens/theatre/physio_screen.h"
#include "screens/theatre/theatre_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

json::object listOf(int count, const std::function<json::object(int)> &make)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(make(i));
    return json::object{{"data", std::move(rows)}};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Waits for `done`: the time from the screen's start, requests and replies on loopback included
// (an upper bound of the time after the reply).
template<typename Done>
double afterRequests(FakeBackend &, qsizetype, Done done)
{
    QElapsedTimer since;
    since.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms(since);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const char *statuses[] = {"BOOKED", "IN_PROGRESS", "COMPLETED", "CANCELLED"};

    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
    backend.reply("GET", "/api/theatre/theatres", 200, listOf(6, [](int i) {
        return json::object{{"id", "T" + std::to_string(i)}, {"name", "Theatre " + std::to_string(i)}, {"is_active", true}};
    }));
    backend.reply("GET", "/api/theatre/procedures", 200, listOf(1000, [](int i) {
        return json::object{{"id", "P" + std::to_string(i)}, {"name", "Procedure " + std::to_string(i)}, {"code", "PR" + std::to_string(i)},
                            {"price", 50000 + i * 100}, {"site_id", i % 3 ? json::value("S1") : json::value(nullptr)}, {"is_active", i % 7 != 0},
                            {"standard_duration_minutes", 30 + i % 90}};
    }));
    backend.reply("GET", "/api/theatre/bookings", 200, listOf(5000, [&](int i) {
        return json::object{{"id", "B" + std::to_string(i)}, {"status", statuses[i % 4]}, {"scheduled_for", "2026-03-0" + std::to_string(1 + i % 9) + "T06:30:00Z"},
                            {"patient_name", "Patient " + std::to_string(i)}, {"patient_code", "PT-" + std::to_string(10000 + i)},
                            {"procedure_name", "Procedure " + std::to_string(i % 1000)}, {"theatre_name", "Main Theatre"}, {"surgeon_name", "Dr Demo"}};
    }));
    backend.reply("GET", "/api/theatre/safety/settings", 200, json::object{{"approved", true}});
    backend.reply("GET", "/api/mortuary/admissions", 200, listOf(2000, [](int i) {
        return json::object{{"id", "M" + std::to_string(i)}, {"reference_no", "MORT-2026-" + std::to_string(i)}, {"status", i % 2 ? "ADMITTED" : "RELEASED"},
                            {"patient_name", "Deceased " + std::to_string(i)}, {"gender", "MALE"}, {"age", 40 + i % 50},
                            {"created_at", "2026-02-0" + std::to_string(1 + i % 9) + "T07:00:00Z"}, {"longStayAlert", i % 40 == 0}, {"daysInMortuary", i % 30}};
    }));
    backend.reply("GET", "/api/mortuary/alerts", 200, listOf(50, [](int i) {
        return json::object{{"reference_no", "MORT-2026-" + std::to_string(i * 40)}, {"patient_name", "Deceased"}, {"days_in_mortuary", 20}};
    }));
    backend.reply("GET", "/api/physio/referrals", 200, listOf(3000, [](int i) {
        return json::object{{"id", "R" + std::to_string(i)}, {"status", i % 3 ? "ACTIVE" : "PENDING"}, {"createdAt", "2026-02-10T08:00:00Z"},
                            {"diagnosis", "Low back pain " + std::to_string(i)}, {"treatmentGoal", "Walk unaided"}, {"sessionCount", i % 12}};
    }));
    json::object report = listOf(20000, [](int i) {
        return json::object{{"session_date", "2026-02-1" + std::to_string(i % 9) + "T10:00:00Z"}, {"therapist_name", "Physio"}, {"diagnosis", "Knee"},
                            {"duration_mins", 45}, {"pain_score", i % 11}};
    });
    report["sessions"] = report["data"];
    report.erase("data");
    report["referrals"] = listOf(3000, [](int i) { return json::object{{"status", i % 2 ? "ACTIVE" : "DISCHARGED"}}; })["data"];
    backend.reply("GET", "/api/physio/reports", 200, report);
    auto api = backend.makeApi();

    std::vector<double> bookings, procedures, keystroke, bodies, referrals, reports;
    for (int run = 0; run < runs; ++run) {
        backend.clear();
        auto *theatre = new TheatreScreen(api.get(), QStringLiteral("NURSE"));
        theatre->resize(1400, 900);
        theatre->show();
                bookings.push_back(afterRequests(backend, 4, [&] { return theatre->bookings().size() == 5000 && theatre->procedures().size() == 1000; }));
        theatre->repaint();
        QElapsedTimer t;
        t.start();
        theatre->setTab(2);
        theatre->repaint();
        procedures.push_back(ms(t));
        QLineEdit *search = theatre->findChild<TextField *>(QStringLiteral("procedureSearch"))->lineEdit();
        search->setFocus();
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        QCoreApplication::sendEvent(search, &press);
        theatre->repaint();
        keystroke.push_back(ms(t));
        delete theatre;

        backend.clear();
        auto *mortuary = new MortuaryScreen(api.get());
        mortuary->resize(1400, 900);
        mortuary->show();
        bodies.push_back(afterRequests(backend, 2, [&] { return mortuary->rows().size() == 2000; }));
        mortuary->repaint();
        delete mortuary;

        backend.clear();
        auto *physio = new PhysioScreen(api.get());
        physio->resize(1400, 900);
        physio->show();
        referrals.push_back(afterRequests(backend, 2, [&] { return physio->referrals().size() == 3000; }));
        physio->repaint();
        physio->setTab(1);
        backend.clear();
        spawn(physio, physio->_loadReport());
        reports.push_back(afterRequests(backend, 1, [&] { return physio->report().has_value(); }));
        physio->repaint();
        delete physio;
    }
    std::printf("theatre bookings, 5,000 (and 1,000 procedures): start to shown, replies included, %.1f ms median\n", median(bookings));
    std::printf("theatre procedures, 1,000: the tab shown %.1f ms median; one search keystroke %.1f ms median\n", median(procedures), median(keystroke));
    std::printf("mortuary register, 2,000 bodies: start to shown, replies included, %.1f ms median\n", median(bodies));
    std::printf("physiotherapy queue, 3,000 referrals: start to shown, replies included, %.1f ms median\n", median(referrals));
    std::printf("physiotherapy report, 20,000 sessions: asked to shown, reply included, %.1f ms median\n", median(reports));
    return 0;
}
