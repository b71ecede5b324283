// Ward office benchmark: the median over several runs, from the reply to the view shown, of
//   - the dashboard with 40 wards and <count> current patients;
//   - Current Admissions and Past Admissions with <count> admissions each;
//   - a chart's imported history of <count> items and 200 theatre bookings;
//   - one keystroke in the history's Round filter: re-filtered and redrawn.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_inpatient [count] [runs]
#include "core/api/desktop_api.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

json::array admissions(int count, const char *status)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "A" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)},
                                    {"patientCode", "MAIN-" + std::to_string(100000 + i)}, {"gender", i % 2 ? "MALE" : "FEMALE"},
                                    {"wardId", "W" + std::to_string(i % 40)}, {"wardName", "Ward " + std::to_string(i % 40)},
                                    {"bedNumber", "B" + std::to_string(i % 30)}, {"doctorName", "Dr. Kato"},
                                    {"diagnosis", "Severe malaria"}, {"dailyRate", 50000}, {"status", status},
                                    {"admissionDate", "2025-03-01T10:00:00Z"}, {"dischargeDate", "2025-03-04T10:00:00Z"}});
    return rows;
}

json::object dashboard(int count)
{
    json::array wards, current;
    for (int w = 0; w < 40; ++w)
        wards.push_back(json::object{{"id", "W" + std::to_string(w)}, {"name", "Ward " + std::to_string(w)}, {"ward_type", "GENERAL"},
                                     {"actual_beds", 30}, {"occupied_beds", w % 31}, {"available_beds", 30 - w % 31}, {"maintenance_beds", w % 3}});
    for (int i = 0; i < count; ++i)
        current.push_back(json::object{{"id", "A" + std::to_string(i)}, {"patient_name", "Patient " + std::to_string(i)},
                                       {"patient_code", "MAIN-" + std::to_string(i)}, {"ward_name", "Ward 1"}, {"bed_number", "B1"},
                                       {"doctor_name", "Dr. Kato"}, {"admission_date", "2025-03-01T10:00:00Z"}, {"diagnosis", "Malaria"}});
    return json::object{{"stats", json::object{{"currently_admitted", count}, {"total_discharged", count}}},
                        {"wards", std::move(wards)}, {"currentAdmissions", std::move(current)}};
}

json::object history(int count)
{
    json::array items, bookings;
    for (int i = 0; i < count; ++i)
        items.push_back(json::object{{"notes", "IMP:PRESCRIPTION:" + std::to_string(i % 20)}, {"drug_name", "Drug " + std::to_string(i)},
                                     {"dosage", "1 tab"}, {"quantity", 2}, {"unit_price", 500}, {"status", "DISPENSED"},
                                     {"created_at", "2025-03-01T10:00:00Z"}});
    for (int i = 0; i < 200; ++i)
        bookings.push_back(json::object{{"procedure_name", "Procedure " + std::to_string(i)}, {"scheduled_for", "2025-03-02T10:00:00Z"},
                                        {"status", "COMPLETED"}});
    return json::object{{"items", std::move(items)}, {"theatreBookings", std::move(bookings)}};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs until `done` answers true; the time since the backend took the last request.
double timeUntil(FakeBackend &backend, qsizetype requests, const std::function<bool()> &done)
{
    QElapsedTimer since;
    bool seen = false;
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!seen && backend.requests().size() >= requests) {
            seen = true;
            since.start();
        }
    }
    return seen ? double(since.nsecsElapsed()) / 1e6 : 0.0;
}

QWidget *shownChild(QWidget *in, const char *name)
{
    for (QWidget *w : in->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::parse(R"({"data":[{"id":"S1"}]})"));
    backend.reply("GET", "/api/wards", 200, json::array());
    backend.reply("GET", "/api/inpatients/dashboard", 200, dashboard(count));
    backend.reply("GET", "/api/nursing-notes", 200, json::array());
    backend.reply("GET", "/api/inpatients/*", 200, history(count));
    auto api = backend.makeApi();

    std::vector<double> dash, current, past, hist, key;
    for (int r = 0; r < runs; ++r) {
        backend.reply("GET", "/api/admissions", 200, admissions(count, "ADMITTED"));
        backend.clear();
        auto *screen = new InpatientScreen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen->resize(1280, 860);
        screen->show();
        dash.push_back(timeUntil(backend, 4, [&] { return shownChild(screen, "currentPatients") != nullptr; }));
        QElapsedTimer t;
        t.start();
        screen->_tabTo(QStringLiteral("admissions"));
        QCoreApplication::processEvents();
        current.push_back(double(t.nsecsElapsed()) / 1e6);
        backend.reply("GET", "/api/admissions", 200, admissions(count, "DISCHARGED"));
        const qsizetype before = backend.requests().size();
        screen->_tabTo(QStringLiteral("past-admissions"));
        past.push_back(timeUntil(backend, before + 1, [&] { return shownChild(screen, "pastCount") != nullptr; }));
        screen->_open(json::object{{"id", "A1"}, {"status", "ADMITTED"}});
        QCoreApplication::processEvents();
        const qsizetype beforeHistory = backend.requests().size();
        qobject_cast<QPushButton *>(shownChild(screen, "chartTab:ipd-history"))->click();
        hist.push_back(timeUntil(backend, beforeHistory + 1, [&] { return shownChild(screen, "historyItems") != nullptr; }));
        QWidget *round = shownChild(screen, "historyRound");
        QLineEdit *edit = round ? round->findChild<QLineEdit *>() : nullptr;
        if (edit) {
            edit->setFocus();
            t.restart();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
            QCoreApplication::sendEvent(edit, &press);
            QCoreApplication::processEvents();
            key.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        delete screen;
    }
    std::printf("records: %d, runs: %d (medians, ms)\n", count, runs);
    std::printf("dashboard, 40 wards, from the reply: %.1f\n", median(dash));
    std::printf("current admissions shown: %.1f\n", median(current));
    std::printf("past admissions, from the reply: %.1f\n", median(past));
    std::printf("IPD history with 200 bookings, from the reply: %.1f\n", median(hist));
    if (!key.empty())
        std::printf("a keystroke in the Round filter: %.1f\n", median(key));
    return 0;
}
