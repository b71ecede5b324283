// Specialty clinics and home-visit requests benchmark: the median over several runs of
//   - the home-visit requests page with 2,000 requests, start to shown (replies included);
//   - the specialty page's Home care tab with 3,000 visits, and the charge queue with 300 charges;
//   - one keystroke in a request's reason input, and one in a settings price input with 400 areas
//     and 40 services.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_specialty [runs]
#include "core/api/desktop_api.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/theatre/home_visits_screen.h"
#include "screens/theatre/specialty_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

json::array listOf(int count, const std::function<json::object(int)> &make)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(make(i));
    return rows;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

template<typename Done>
double until(Done done)
{
    QElapsedTimer since;
    since.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms(since);
}

double keystroke(QWidget *target)
{
    target->setFocus();
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::processEvents();
    target->window()->repaint();
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const char *statuses[] = {"REQUESTED", "ACCEPTED", "COMPLETED", "DECLINED", "CANCELLED", "EXPIRED", "MISSED"};
    const char *visitStates[] = {"SCHEDULED", "EN_ROUTE", "ARRIVED", "COMPLETED", "CANCELLED"};

    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
    backend.reply("GET", "/api/home-visit-requests", 200, json::object{{"requests", listOf(2000, [&](int i) {
        return json::object{{"id", "R" + std::to_string(i)}, {"reference", "HV-" + std::to_string(10000 + i)}, {"status", statuses[i % 7]},
                            {"serviceLabel", "Wound dressing"}, {"locality", "Nakawa"}, {"preferredDate", "2026-03-05"}, {"preferredWindow", "MORNING"},
                            {"scheduledFor", "2026-03-06T07:00:00Z"}, {"patient", json::object{{"firstName", "Patient " + std::to_string(i)}}}};
    })}});
    json::object services;
    json::object fees;
    json::array chosen;
    for (int i = 0; i < 40; ++i) {
        services["SVC" + std::to_string(i)] = "Service " + std::to_string(i);
        fees["SVC" + std::to_string(i)] = 10000 + i * 500;
        if (i % 2)
            chosen.emplace_back("SVC" + std::to_string(i));
    }
    const json::object settingsReply{{"settings", json::object{{"accepting", true}, {"services", chosen}, {"fees", fees}, {"localities", json::array{"a1"}}}},
                                     {"readiness", json::object{{"reasons", json::array()}}}, {"canEdit", true}, {"services", services}};
    backend.reply("GET", "/api/home-visit-requests/settings", 200, settingsReply);
    backend.reply("GET", "/api/public/home-visits/localities", 200, json::object{{"localities", listOf(400, [](int i) {
        return json::object{{"slug", "a" + std::to_string(i)}, {"name", "Area " + std::to_string(i)}, {"kind", i % 20 ? "DIVISION" : "CITY"}};
    })}});
    backend.reply("GET", "/api/specialty/status", 200,
                  json::parse(R"({"enabled":{"HOME_CARE":{"enabled":true}},"allowed":{"HOME_CARE":{"read":true,"write":true}},"canManage":false})"));
    backend.reply("GET", "/api/specialty/home-visits", 200, json::object{{"data", listOf(3000, [&](int i) {
        return json::object{{"id", "H" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)}, {"scheduledFor", "2026-03-06T07:00:00Z"},
                            {"address", "Plot " + std::to_string(i) + ", Ntinda"}, {"assignedName", "Nurse Demo"}, {"status", visitStates[i % 5]}};
    })}});
    backend.reply("GET", "/api/specialty/dental/charges", 200, json::object{{"data", listOf(300, [](int i) {
        return json::object{{"id", "E" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)}, {"serviceName", "Dental filling"},
                            {"tooth", "16"}, {"price", 60000 + i}};
    })}});
    backend.reply("GET", "/api/patients/P1/reminder-consent", 200, json::object());
    auto api = backend.makeApi();
    const json::object patient{{"id", "P1"}, {"firstName", "Ruth"}, {"lastName", "N"}, {"patientCode", "PAT-1"}};

    std::vector<double> requests, homeCare, charges, reasonKey, feeKey;
    for (int run = 0; run < runs; ++run) {
        auto *page = new HomeVisitsScreen(api.get());
        page->resize(1400, 900);
        page->show();
        requests.push_back(until([&] { return page->requests().size() == 2000 && !page->loading(); }));
        page->repaint();

        auto *detail = new HomeVisitDetail(page, json::object{{"id", "R1"}, {"status", "REQUESTED"}, {"history", listOf(40, [](int) {
                                                                   return json::object{{"at", "2026-03-01T07:00:00Z"}, {"type", "NOTE_ADDED"}};
                                                               })}});
        detail->resize(440, 700);
        detail->show();
        detail->openMode(QStringLiteral("decline"));
        reasonKey.push_back(keystroke(detail->reasonInput()->textEdit()));
        delete detail;

        auto *settings = new HomeVisitSettings(page, settingsReply);
        settings->resize(640, 800);
        settings->show();
        until([&] { return settings->findChild<QWidget *>(QStringLiteral("area:a399")) != nullptr; });
        feeKey.push_back(keystroke(settings->feeInput(QStringLiteral("SVC1"))->lineEdit()));
        delete settings;
        delete page;

        auto *specialty = new SpecialtyScreen(api.get(), QStringLiteral("NURSE"));
        specialty->resize(1400, 900);
        specialty->show();
        until([&] { return specialty->status().has_value(); });
        specialty->choose(patient);
        homeCare.push_back(until([&] {
            auto *tab = qobject_cast<SpecialtyHomeCare *>(specialty->serviceTab());
            return tab && tab->visits().size() == 3000;
        }));
        specialty->repaint();
        delete specialty;

        auto *cashier = new SpecialtyScreen(api.get(), QStringLiteral("CASHIER"));
        cashier->resize(1400, 900);
        cashier->show();
        charges.push_back(until([&] {
            auto *queue = qobject_cast<SpecialtyChargeQueue *>(cashier->chargeQueue());
            return queue && queue->charges().size() == 300;
        }));
        cashier->repaint();
        delete cashier;
    }
    std::printf("home-visit requests, 2,000: start to shown, replies included, %.1f ms median\n", median(requests));
    std::printf("home care tab, 3,000 visits: patient chosen to shown, replies included, %.1f ms median\n", median(homeCare));
    std::printf("dental charge queue, 300 charges: start to shown, replies included, %.1f ms median\n", median(charges));
    std::printf("request reason, one keystroke: %.2f ms median\n", median(reasonKey));
    std::printf("settings price (400 areas, 40 services), one keystroke: %.2f ms median\n", median(feeKey));
    return 0;
}
