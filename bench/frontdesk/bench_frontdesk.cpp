// Front desk benchmark, against the in-process fake backend: the median over several runs of
//   - each list shown, from the moment its request was answered to the rows on screen and painted:
//     400 of today's appointments on the check-in board, 10,000 in the appointments queue, 2,000
//     referrals, 5,000 visitor passes, 1,000 pieces of equipment, 300 live service-level trackers;
//   - one keystroke in the check-in board's and the equipment register's search (both filter on
//     the client): the filter and the redraw.
// Replies are written once before the runs, so the backend's own JSON writing is not counted. The
// list's reply is held back kHoldMs after its request arrives: the clock starts at the arrival,
// and the hold is taken off again, so what is left runs from the reply to the rows painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_frontdesk [runs] [one case's number, from 0, for profiling]
#include "kit/records_table.h"
#include "kit/table_card.h"
#include "kit/web_kit.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "screens/frontdesk/checkin_screen.h"
#include "screens/frontdesk/referrals_screen.h"
#include "screens/frontdesk/sla_live_screen.h"
#include "screens/frontdesk/staff_extra_screens.h"
#include "screens/frontdesk/visitors_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::string s(int n) { return std::to_string(n); }

std::string todayAt(int minutes)
{
    return QDateTime(QDate::currentDate(), QTime(7, 0).addSecs(minutes * 60)).toUTC().toString(Qt::ISODate).toStdString();
}

json::object patient(int i)
{
    return json::object{{"id", "P" + s(i)}, {"firstName", "Name" + s(i)}, {"lastName", "Family" + s(i % 97)}, {"patientCode", "PT-" + s(100000 + i)}};
}

const char *const kStatuses[] = {"PENDING", "CONFIRMED", "ARRIVED", "COMPLETED", "CANCELLED", "NO_SHOW", "REQUESTED"};

QByteArray bytes(const json::value &v) { return QByteArray::fromStdString(json::serialize(v)); }

QByteArray today(int n)
{
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "A" + s(i)}, {"status", kStatuses[i % 6]}, {"scheduledFor", todayAt(i % 600)},
                                    {"patient", patient(i)}, {"providerName", "Dr Provider " + s(i % 12)}, {"bookingType", "BOOKED"},
                                    {"appointmentType", i % 3 ? "IN_PERSON" : "VIDEO"}});
    return bytes(list);
}

QByteArray queue(int n)
{
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "Q" + s(i)}, {"status", kStatuses[i % 7]}, {"scheduledFor", todayAt(i % 600)},
                                    {"patient", patient(i)}, {"provider", json::object{{"displayName", "Dr Provider " + s(i % 12)}}},
                                    {"department", json::object{{"name", "Outpatients"}}}, {"site", json::object{{"name", "Main Hospital"}}},
                                    {"service", json::object{{"name", "Consultation"}}}, {"appointmentType", "IN_PERSON"},
                                    {"reason", "Review of results"}});
    return bytes(list);
}

QByteArray referrals(int n)
{
    const char *statuses[] = {"SENT", "RECEIVED", "SCHEDULED", "ARRIVED", "CLOSED", "CANCELLED"};
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "R" + s(i)}, {"status", statuses[i % 6]}, {"patientId", "P" + s(i)},
                                    {"patientName", "Name" + s(i) + " Family" + s(i % 97)}, {"bookingType", "SPECIALIST"},
                                    {"bookingNotes", "Referred from the morning clinic"}, {"createdAt", todayAt(i % 600)},
                                    {"createdAtSiteId", "S1"}, {"referredToSiteId", "S1"}, {"departmentId", "D1"}});
    return bytes(list);
}

QByteArray passes(int n)
{
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "V" + s(i)}, {"status", i % 3 ? "COMPLETED" : "ACTIVE"}, {"visitorName", "Visitor " + s(i)},
                                    {"visitorPhone", "0772" + s(100000 + i)}, {"relationship", "Friend"}, {"purpose", "Visit Patient"},
                                    {"validFrom", todayAt(0)}, {"validUntil", todayAt(660)}, {"patient", patient(i)},
                                    {"issuer", json::object{{"fullName", "Rose Reception"}, {"role", "RECEPTION"}}}});
    return bytes(list);
}

QByteArray equipment(int n)
{
    const char *statuses[] = {"OPERATIONAL", "UNDER_MAINTENANCE", "OUT_OF_SERVICE"};
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "E" + s(i)}, {"name", "Unit " + s(i)}, {"model", "Model " + s(i % 40)},
                                    {"serialNumber", "SN-" + s(500000 + i)}, {"department", "Department " + s(i % 9)},
                                    {"location", "Room " + s(i % 60)}, {"status", statuses[i % 3]}});
    return bytes(list);
}

QByteArray trackers(int n)
{
    json::array list;
    for (int i = 0; i < n; ++i) {
        const int target = 30 + (i % 4) * 30, elapsed = (i * 7) % 180;
        json::object t{{"id", "T" + s(i)}, {"entity_type", i % 2 ? "VISIT" : "LAB_ORDER"}, {"entity_id", "E-" + s(i)},
                       {"department_id", "Department " + s(i % 6)}, {"rule_name", "Seen within " + s(target) + " minutes"},
                       {"target_minutes", target}, {"elapsed_minutes", elapsed}, {"remaining_minutes", target - elapsed},
                       {"status", elapsed > target ? "BREACHED" : elapsed * 10 > target * 8 ? "WARNED" : "ACTIVE"}};
        list.push_back(std::move(t));
    }
    return bytes(list);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const QByteArray kJson = "application/json";
constexpr int kHoldMs = 50;

void common(FakeBackend &backend)
{
    backend.replyBytes("GET", "/api/sites", 200, R"([{"id":"S1","name":"Main Hospital","organizationId":"O1"}])", kJson);
    backend.replyBytes("GET", "/api/departments", 200, R"([{"id":"D1","name":"Outpatients"}])", kJson);
    backend.replyBytes("GET", "/api/equipment-maintenance", 200, "[]", kJson);
    backend.replyBytes("GET", "/api/shift-reports", 200, "[]", kJson);
    backend.replyBytes("GET", "/api/equipment-requests", 200, "[]", kJson);
}

struct Case
{
    const char *name;
    QString path;
    QByteArray reply;
    std::function<QWidget *(DesktopApi *)> make;
    std::function<bool(QWidget *)> shown;
};

int rowsOf(QWidget *screen, const QString &name)
{
    if (auto *card = screen->findChild<TableCard *>(name))
        return card->table()->model()->rowCount();
    if (auto *table = screen->findChild<RecordsTable *>(name))
        return table->model()->rowCount();
    return -1;
}

bool answered(const FakeBackend &backend, const QString &path)
{
    return std::any_of(backend.requests().begin(), backend.requests().end(), [&](const auto &r) { return r.path == path; });
}

// From the list's reply to its rows painted; the screen is handed back for the keystrokes.
double showOnce(const Case &c, FakeBackend &backend, std::unique_ptr<DesktopApi> &api, std::unique_ptr<QWidget> &screen)
{
    common(backend);
    backend.replyBytes("GET", c.path, 200, c.reply, kJson).delay(kHoldMs);
    api = backend.makeApi();
    screen.reset(c.make(api.get()));
    screen->resize(1300, 900);
    screen->show();
    while (!answered(backend, c.path))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QElapsedTimer clock;
    clock.start();
    while (!c.shown(screen.get()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    screen->repaint();
    return clock.nsecsElapsed() / 1e6 - kHoldMs;
}

void keystrokes(QWidget *screen, const QString &field, const QString &typed, std::vector<double> &out)
{
    auto *search = screen->findChild<TextField *>(field);
    for (int k = 1; k <= typed.size(); ++k) {
        QElapsedTimer key;
        key.start();
        search->setText(typed.left(k));
        screen->repaint();
        out.push_back(key.nsecsElapsed() / 1e6);
    }
    search->setText(QString());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int only = argc > 2 ? atoi(argv[2]) : -1;
    const std::vector<Case> cases{
        {"check-in board, 400 of today's appointments", QStringLiteral("/api/appointments/today"), today(400),
         [](DesktopApi *api) -> QWidget * { return new CheckInScreen(api); },
         [](QWidget *w) { return rowsOf(w, QStringLiteral("arrivals")) == 400; }},
        {"appointments queue, 10,000 appointments", QStringLiteral("/api/appointments"), queue(10000),
         [](DesktopApi *api) -> QWidget * { return new AppointmentsQueueScreen(api); },
         [](QWidget *w) { return rowsOf(w, QStringLiteral("queue")) == 10000; }},
        {"referrals, 2,000", QStringLiteral("/api/referrals-bookings"), referrals(2000),
         [](DesktopApi *api) -> QWidget * { return new ReferralsScreen(api, QStringLiteral("RECEPTION")); },
         [](QWidget *w) { return rowsOf(w, QStringLiteral("referrals")) == 2000; }},
        {"visitor passes, 5,000", QStringLiteral("/api/visitor-passes"), passes(5000),
         [](DesktopApi *api) -> QWidget * { return new VisitorsScreen(api); },
         [](QWidget *w) { return rowsOf(w, QStringLiteral("history")) == 5000; }},
        {"equipment register, 1,000", QStringLiteral("/api/equipment"), equipment(1000),
         [](DesktopApi *api) -> QWidget * { return new EquipmentScreen(api, QStringLiteral("SITE_ADMIN")); },
         [](QWidget *w) { return rowsOf(w, QStringLiteral("register")) == 1000; }},
        {"live SLA monitor, 300 trackers", QStringLiteral("/api/app/sla/live"), trackers(300),
         [](DesktopApi *api) -> QWidget * { return new SlaLiveScreen(api); },
         [](QWidget *w) { return w->findChildren<QWidget *>(QStringLiteral("tracker")).size() == 300; }},
    };
    std::vector<std::vector<double>> shown(cases.size());
    std::vector<double> checkInKeys, equipmentKeys;
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (only >= 0 && size_t(only) != i)
                continue;
            FakeBackend backend;
            std::unique_ptr<DesktopApi> api;
            std::unique_ptr<QWidget> screen;
            shown[i].push_back(showOnce(cases[i], backend, api, screen));
            if (i == 0)
                keystrokes(screen.get(), QStringLiteral("search"), QStringLiteral("family1"), checkInKeys);
            if (i == 4)
                keystrokes(screen.get(), QStringLiteral("search"), QStringLiteral("room 1"), equipmentKeys);
            screen.reset();
        }
    }
    for (size_t i = 0; i < cases.size(); ++i)
        std::printf("%-48s shown %.1f ms after its reply (median)\n", cases[i].name, median(shown[i]));
    auto slowest = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    std::printf("%-48s %.1f ms (median), slowest %.1f ms\n", "one keystroke in the check-in search", median(checkInKeys), slowest(checkInKeys));
    std::printf("%-48s %.1f ms (median), slowest %.1f ms\n", "one keystroke in the equipment search", median(equipmentKeys),
                slowest(equipmentKeys));
    return 0;
}
