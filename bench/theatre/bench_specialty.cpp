// Specialty clinics and home-visit requests benchmark, for each record count (1,000, 10,000 and
// 50,000 by default), the median over the runs of
//   - the home-visit requests page with that many requests, from their reply leaving the backend
//     to the page painted;
//   - the specialty page's Home care tab with that many visits, and the charge queue with that many
//     charges, each from its reply to the page painted;
//   - one keystroke in a request's reason input, and one in a settings price input with 400 areas
//     and 40 services.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_specialty [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/theatre/home_visit_detail.h"
#include "screens/theatre/home_visit_settings.h"
#include "screens/theatre/home_visits_screen.h"
#include "screens/theatre/specialty_charge_queue.h"
#include "screens/theatre/specialty_home_care.h"
#include "screens/theatre/specialty_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace listbench;

namespace {

// Calls `make` once for each index from 0 to count - 1 and returns the bare array. The caller
// wraps it under the key its route's reply uses, such as "requests", "localities" or "data".
json::array listOf(int count, const std::function<json::object(int)> &make)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(make(i));
    return rows;
}

// Runs until `done`, then paints `screen`; the time on `clock`, started as the watched reply left
// the backend.
double shown(QWidget *screen, const QElapsedTimer &clock, const std::function<bool()> &done)
{
    // Callers invalidate the clock before they set a watch, so it turns valid only when the new
    // reply leaves the backend. Without that test, a condition that already holds would end the
    // wait early, and an unstarted clock gives no meaningful time.
    until([&] { return clock.isValid() && done(); });
    // repaint() paints at once instead of queueing an update, so the painting falls inside the
    // measured time.
    screen->repaint();
    return ms(clock);
}

// Sends one key press straight to the widget and times it up to the repainted window. The focus is
// set before the timer starts, so handling the focus change is not counted.
double keystroke(QWidget *target)
{
    target->setFocus();
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(target, &press);
    // Runs whatever the key press left in the event queue before the window is painted, so
    // deferred work counts as part of the keystroke.
    QCoreApplication::processEvents();
    target->window()->repaint();
    return ms(t);
}

} // namespace

// Scripts one fake backend per record count, then builds and deletes the screens afresh in every
// run, while the backend and the API object are shared by all runs of that count. One `clock`
// serves the three reply timings in turn, so it has to be invalidated and given a new watch before
// each.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    const char *statuses[] = {"REQUESTED", "ACCEPTED", "COMPLETED", "DECLINED", "CANCELLED", "EXPIRED", "MISSED"};
    const char *visitStates[] = {"SCHEDULED", "EN_ROUTE", "ARRIVED", "COMPLETED", "CANCELLED"};

    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
        // The statuses repeat every seven requests: number 6 is MISSED and number 7 is REQUESTED
        // again, so every status has about a seventh of the list.
        backend.reply("GET", "/api/home-visit-requests", 200, json::object{{"requests", listOf(count, [&](int i) {
            return json::object{{"id", "R" + std::to_string(i)}, {"reference", "HV-" + std::to_string(10000 + i)}, {"status", statuses[i % 7]},
                                {"serviceLabel", "Wound dressing"}, {"locality", "Nakawa"}, {"preferredDate", "2026-03-05"}, {"preferredWindow", "MORNING"},
                                {"scheduledFor", "2026-03-06T07:00:00Z"}, {"patient", json::object{{"firstName", "Patient " + std::to_string(i)}}}};
        })}});
        json::object services;
        json::object fees;
        json::array chosen;
        // Builds 40 services with fees from 10000 (SVC0) to 29500 (SVC39). Only the odd ones are
        // chosen, 20 in all; SVC1, whose price input is timed below, is one of them.
        for (int i = 0; i < 40; ++i) {
            services["SVC" + std::to_string(i)] = "Service " + std::to_string(i);
            fees["SVC" + std::to_string(i)] = 10000 + i * 500;
            if (i % 2)
                chosen.emplace_back("SVC" + std::to_string(i));
        }
        // Kept in a variable because it is used twice: as the backend's reply to the settings
        // route and as the record handed straight to HomeVisitSettings.
        const json::object settingsReply{{"settings", json::object{{"accepting", true}, {"services", chosen}, {"fees", fees}, {"localities", json::array{"a1"}}}},
                                         {"readiness", json::object{{"reasons", json::array()}}}, {"canEdit", true}, {"services", services}};
        backend.reply("GET", "/api/home-visit-requests/settings", 200, settingsReply);
        // Areas a0 to a399. Every twentieth is a CITY, which makes 20 cities and 380 divisions.
        backend.reply("GET", "/api/public/home-visits/localities", 200, json::object{{"localities", listOf(400, [](int i) {
            return json::object{{"slug", "a" + std::to_string(i)}, {"name", "Area " + std::to_string(i)}, {"kind", i % 20 ? "DIVISION" : "CITY"}};
        })}});
        backend.reply("GET", "/api/specialty/status", 200,
                      json::parse(R"({"enabled":{"HOME_CARE":{"enabled":true}},"allowed":{"HOME_CARE":{"read":true,"write":true}},"canManage":false})"));
        backend.reply("GET", "/api/specialty/home-visits", 200, json::object{{"data", listOf(count, [&](int i) {
            return json::object{{"id", "H" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)}, {"scheduledFor", "2026-03-06T07:00:00Z"},
                                {"address", "Plot " + std::to_string(i) + ", Ntinda"}, {"assignedName", "Nurse Demo"}, {"status", visitStates[i % 5]}};
        })}});
        backend.reply("GET", "/api/specialty/dental/charges", 200, json::object{{"data", listOf(count, [](int i) {
            return json::object{{"id", "E" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)}, {"serviceName", "Dental filling"},
                                {"tooth", "16"}, {"price", 60000 + i}};
        })}});
        backend.reply("GET", "/api/patients/P1/reminder-consent", 200, json::object());
        auto api = backend.makeApi();
        const json::object patient{{"id", "P1"}, {"firstName", "Ruth"}, {"lastName", "N"}, {"patientCode", "PAT-1"}};

        QElapsedTimer clock;
        std::vector<double> requests, homeCare, charges, reasonKey, feeKey;
        for (int run = 0; run < a.runs; ++run) {
            // The clock is still valid from the previous run's last timing. Left so, it would let
            // shown() finish before this run's reply had been sent.
            clock.invalidate();
            // The watch is set before the page exists, so the reply is caught however early the
            // page asks for it.
            startOnAnswer(backend, QStringLiteral("/api/home-visit-requests"), clock);
            auto *page = new HomeVisitsScreen(api.get());
            page->resize(1400, 900);
            page->show();
            // Both tests are needed: the full number of requests must be held and the page must
            // have left its loading state, so that what is painted is the finished list.
            requests.push_back(shown(page, clock, [&] { return page->requests().size() == size_t(count) && !page->loading(); }));
            // Takes the watch off, so that answers sent while the detail and settings widgets are
            // measured do not touch the clock.
            backend.onAnswer = nullptr;

            // The record is given in full here, with 40 history entries, so the keystroke is timed
            // in a detail that has a long history to show.
            auto *detail = new HomeVisitDetail(page, json::object{{"id", "R1"}, {"status", "REQUESTED"}, {"history", listOf(40, [](int) {
                                                                       return json::object{{"at", "2026-03-01T07:00:00Z"}, {"type", "NOTE_ADDED"}};
                                                                   })}});
            detail->resize(440, 700);
            detail->show();
            // The reason input typed into next belongs to declining a request, so that mode is
            // opened first.
            detail->openMode(QStringLiteral("decline"));
            reasonKey.push_back(keystroke(detail->reasonInput()->textEdit()));
            // The detail and the settings widget are both built on `page`, so they are deleted
            // before it.
            delete detail;

            auto *settings = new HomeVisitSettings(page, settingsReply);
            settings->resize(640, 800);
            settings->show();
            // a399 is the last area of the scripted reply. Waiting for its widget means the
            // keystroke is timed with the whole area list in the window, not with a half-filled
            // one.
            until([&] { return settings->findChild<QWidget *>(QStringLiteral("area:a399")) != nullptr; });
            feeKey.push_back(keystroke(settings->feeInput(QStringLiteral("SVC1"))->lineEdit()));
            delete settings;
            delete page;

            auto *specialty = new SpecialtyScreen(api.get(), QStringLiteral("NURSE"));
            specialty->resize(1400, 900);
            specialty->show();
            // The specialty status has to be in before a patient is chosen. It is waited for ahead
            // of the watch, so its loading is not part of the home care time.
            until([&] { return specialty->status().has_value(); });
            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/specialty/home-visits"), clock);
            // Choosing the patient comes after the watch is set, as this is the step that leads to
            // the visits being asked for.
            specialty->choose(patient);
            homeCare.push_back(shown(specialty, clock, [&] {
                // qobject_cast gives null as long as the current tab is missing or of another
                // type, so the wait goes on until the home care tab is there and holds all the
                // visits.
                auto *tab = qobject_cast<SpecialtyHomeCare *>(specialty->serviceTab());
                return tab && tab->visits().size() == size_t(count);
            }));
            delete specialty;

            clock.invalidate();
            // Here the watch comes before the screen, unlike the nurse's case above: the charge
            // queue is waited for without choosing a patient first.
            startOnAnswer(backend, QStringLiteral("/api/specialty/dental/charges"), clock);
            auto *cashier = new SpecialtyScreen(api.get(), QStringLiteral("CASHIER"));
            cashier->resize(1400, 900);
            cashier->show();
            charges.push_back(shown(cashier, clock, [&] {
                auto *queue = qobject_cast<SpecialtyChargeQueue *>(cashier->chargeQueue());
                return queue && queue->charges().size() == size_t(count);
            }));
            delete cashier;
            backend.onAnswer = nullptr;
            backend.clear(); // the requests the fake backend keeps are not the screens'
        }
        report(count, "home-visit requests shown after their reply", requests);
        report(count, "home care tab's visits shown after their reply", homeCare);
        report(count, "dental charge queue shown after its reply", charges);
        report(count, "request reason, one keystroke", reasonKey);
        report(count, "settings price (400 areas, 40 services), one keystroke", feeKey);
    }
    return 0;
}
