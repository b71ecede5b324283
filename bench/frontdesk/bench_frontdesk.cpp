// Front desk benchmark, against the in-process fake backend: the median over several runs of
//   - each list shown, for each record count (1,000, 10,000 and 50,000 by default), from its reply
//     leaving the backend to the rows on screen and painted (the reply read and applied): today's
//     appointments on the check-in board, the appointments queue, referrals, visitor passes and the
//     equipment register; and the live service-level monitor with 300 trackers (a widget each);
//   - one keystroke in the check-in board's and the equipment register's search (both filter on
//     the client): the filter and the redraw.
// Replies are written once before the runs, so the backend's own JSON writing is not counted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_frontdesk [runs] [count ...]
#include "kit/records_table.h"
#include "kit/table_card.h"
#include "kit/web_kit.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "screens/frontdesk/checkin_screen.h"
#include "screens/frontdesk/referrals_screen.h"
#include "screens/frontdesk/sla_live_screen.h"
#include "screens/frontdesk/equipment_screen.h"
#include "screens/frontdesk/self_request_screen.h"
#include "screens/frontdesk/visitors_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::string s(int n) { return std::to_string(n); }

// Builds a time on the local calendar day, starting at 07:00, and writes it in UTC as ISO text.
// The callers pass at most 660, which is 18:00 local. QTime::addSecs wraps at midnight, so from
// 1,020 minutes on the result would fall in the early hours of the same date instead of the next
// day.
std::string todayAt(int minutes)
{
    return QDateTime(QDate::currentDate(), QTime(7, 0).addSecs(minutes * 60)).toUTC().toString(Qt::ISODate).toStdString();
}

// The nested patient object used by the appointments and the visitor passes. Last names repeat
// every 97 records, so typing "family1" matches 11 of the 97 by text (Family1 and Family10 to
// Family19), and the list narrows without emptying.
json::object patient(int i)
{
    return json::object{{"id", "P" + s(i)}, {"firstName", "Name" + s(i)}, {"lastName", "Family" + s(i % 97)}, {"patientCode", "PT-" + s(100000 + i)}};
}

// The order matters: today() takes the index modulo 6 and so leaves out REQUESTED, while queue()
// takes it modulo 7 and uses the whole list. A status added in the middle would change both mixes.
const char *const kStatuses[] = {"PENDING", "CONFIRMED", "ARRIVED", "COMPLETED", "CANCELLED", "NO_SHOW", "REQUESTED"};

QByteArray bytes(const json::value &v) { return QByteArray::fromStdString(json::serialize(v)); }

// Times run from 07:00 to 16:59 local and start again after 600 records, so larger lists hold many
// appointments at the same minute.
QByteArray today(int n)
{
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "A" + s(i)}, {"status", kStatuses[i % 6]}, {"scheduledFor", todayAt(i % 600)},
                                    {"patient", patient(i)}, {"providerName", "Dr Provider " + s(i % 12)}, {"bookingType", "BOOKED"},
                                    {"appointmentType", i % 3 ? "IN_PERSON" : "VIDEO"}});
    return bytes(list);
}

// Unlike today(), the provider, department, site and service are nested objects here, so the two
// replies are not interchangeable.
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

// The site and department ids, S1 and D1, are the ones that common() serves.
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

// Every third pass, starting with the first, is ACTIVE: of 1,000 passes, 334. All are valid from
// 07:00 to 18:00 local on the current day.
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

// Rooms repeat every 60 units. The text "room 1", case aside, occurs in 11 of the 60 locations
// (Room 1 and Room 10 to Room 19), so the timed search still has rows left to draw.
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
        // Targets cycle through 30, 60, 90 and 120 minutes, and elapsed stays within 0 to 179,
        // which gives a mix of states. For i = 4, target 30 and elapsed 28 give WARNED, since 280
        // > 240. For i = 8, target 30 and elapsed 56 give BREACHED with -26 remaining. For i = 5,
        // target 60 and elapsed 35 give ACTIVE. Both comparisons are strict: exactly on target is
        // still WARNED, and exactly 80% is still ACTIVE.
        const int target = 30 + (i % 4) * 30, elapsed = (i * 7) % 180;
        json::object t{{"id", "T" + s(i)}, {"entity_type", i % 2 ? "VISIT" : "LAB_ORDER"}, {"entity_id", "E-" + s(i)},
                       {"department_id", "Department " + s(i % 6)}, {"rule_name", "Seen within " + s(target) + " minutes"},
                       {"target_minutes", target}, {"elapsed_minutes", elapsed}, {"remaining_minutes", target - elapsed},
                       {"status", elapsed > target ? "BREACHED" : elapsed * 10 > target * 8 ? "WARNED" : "ACTIVE"}};
        list.push_back(std::move(t));
    }
    return bytes(list);
}

const QByteArray kJson = "application/json";

// Supporting replies registered for every case, whichever screen is under test. They are kept tiny
// or empty so that the measured list is the only large body.
void common(FakeBackend &backend)
{
    backend.replyBytes("GET", "/api/sites", 200, R"([{"id":"S1","name":"Main Hospital","organizationId":"O1"}])", kJson);
    backend.replyBytes("GET", "/api/departments", 200, R"([{"id":"D1","name":"Outpatients"}])", kJson);
    backend.replyBytes("GET", "/api/equipment-maintenance", 200, "[]", kJson);
    backend.replyBytes("GET", "/api/shift-reports", 200, "[]", kJson);
    backend.replyBytes("GET", "/api/equipment-requests", 200, "[]", kJson);
}

// One measurement: showOnce() serves `reply` at `path`, builds the screen with `make`, then polls
// `shown` until it answers true.
struct Case
{
    const char *name;
    QString path;
    QByteArray reply;
    // Returns a new widget with no parent; showOnce() hands it to a unique_ptr, which then owns
    // it.
    std::function<QWidget *(DesktopApi *)> make;
    std::function<bool(QWidget *)> shown;
};

// Looks for a TableCard of that name first, then for a bare RecordsTable, because the screens use
// either. The count comes from the model.
int rowsOf(QWidget *screen, const QString &name)
{
    if (auto *card = screen->findChild<TableCard *>(name))
        return card->table()->model()->rowCount();
    if (auto *table = screen->findChild<RecordsTable *>(name))
        return table->model()->rowCount();
    // -1 cannot equal a requested count, so a table that is not there yet reads as "keep waiting",
    // even when zero rows are expected.
    return -1;
}

// From the list's reply leaving the backend to its rows painted; the screen is handed back for
// the keystrokes.
double showOnce(const Case &c, FakeBackend &backend, std::unique_ptr<DesktopApi> &api, std::unique_ptr<QWidget> &screen)
{
    // The replies have to be in place before the screen is built, since it may send its requests
    // as soon as it exists.
    common(backend);
    backend.replyBytes("GET", c.path, 200, c.reply, kJson);
    QElapsedTimer clock;
    // Armed before the screen is made, so the reply cannot leave unnoticed. Building the screen
    // and sending the request stay outside the measured time.
    listbench::startOnAnswer(backend, c.path, clock);
    api = backend.makeApi();
    screen.reset(c.make(api.get()));
    screen->resize(1300, 900);
    screen->show();
    // Both conditions are needed: the clock has no start time until the reply has left, and the
    // rows appear only once it has been applied.
    listbench::until([&] { return clock.isValid() && c.shown(screen.get()); });
    // repaint() paints at once, where update() would only queue the work, so the painting is
    // inside the time read next.
    screen->repaint();
    return listbench::ms(clock);
}

// Types `typed` one prefix at a time and adds one sample per character: "family1" gives seven,
// from "f" to the full word. `field` must name a TextField inside `screen`.
void keystrokes(QWidget *screen, const QString &field, const QString &typed, std::vector<double> &out)
{
    auto *search = screen->findChild<TextField *>(field);
    for (int k = 1; k <= typed.size(); ++k) {
        QElapsedTimer key;
        key.start();
        // Sets the whole prefix rather than sending a key event. The event loop is not run before
        // the clock is read, so a sample holds what setText() does directly plus the paint.
        search->setText(typed.left(k));
        screen->repaint();
        out.push_back(key.nsecsElapsed() / 1e6);
    }
    // Emptying the search brings the full list back; this is done after the last sample and is not
    // timed.
    search->setText(QString());
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the arguments are read, because QApplication removes the options meant for Qt
    // from argc and argv.
    QApplication app(argc, argv);
    const listbench::Args a = listbench::args(argc, argv);
    // Makes the `shown` test for a list case. The lambda keeps only the pointer to the name, which
    // is fine for the string literals passed below.
    const auto rowsAre = [](const char *name, int n) {
        return [name, n](QWidget *w) { return rowsOf(w, QString::fromLatin1(name)) == n; };
    };
    for (const int n : a.counts) {
        const std::string count = QLocale(QLocale::English).toString(n).toStdString();
        // The positions matter: the run loop picks the keystroke tests by index, 0 for the
        // check-in board and 4 for the equipment register. Inserting or reordering cases means
        // changing those indexes too.
        const std::vector<Case> cases{
            {"check-in board, today's appointments", QStringLiteral("/api/appointments/today"), today(n),
             [](DesktopApi *api) -> QWidget * { return new CheckInScreen(api); }, rowsAre("arrivals", n)},
            {"appointments queue", QStringLiteral("/api/appointments"), queue(n),
             [](DesktopApi *api) -> QWidget * { return new AppointmentsQueueScreen(api); }, rowsAre("queue", n)},
            {"referrals", QStringLiteral("/api/referrals-bookings"), referrals(n),
             [](DesktopApi *api) -> QWidget * { return new ReferralsScreen(api, QStringLiteral("RECEPTION")); }, rowsAre("referrals", n)},
            {"visitor passes", QStringLiteral("/api/visitor-passes"), passes(n),
             [](DesktopApi *api) -> QWidget * { return new VisitorsScreen(api); }, rowsAre("history", n)},
            {"equipment register", QStringLiteral("/api/equipment"), equipment(n),
             [](DesktopApi *api) -> QWidget * { return new EquipmentScreen(api, QStringLiteral("SITE_ADMIN")); }, rowsAre("register", n)},
        };
        // Parallel to `cases`: shown[i] gathers one time per run for cases[i].
        std::vector<std::vector<double>> shown(cases.size());
        std::vector<double> checkInKeys, equipmentKeys;
        // Each run goes through all the cases before the next begins, so a passing slowdown of the
        // machine is spread over the lists instead of falling on one.
        for (int run = 0; run < a.runs; ++run) {
            for (size_t i = 0; i < cases.size(); ++i) {
                // A new backend for each sample, so no replies or requests carry over. The
                // declaration order also counts: locals are destroyed in reverse, so the screen
                // goes before the api it was given, and the api before the backend.
                FakeBackend backend;
                std::unique_ptr<DesktopApi> api;
                std::unique_ptr<QWidget> screen;
                shown[i].push_back(showOnce(cases[i], backend, api, screen));
                if (i == 0)
                    keystrokes(screen.get(), QStringLiteral("search"), QStringLiteral("family1"), checkInKeys);
                if (i == 4)
                    keystrokes(screen.get(), QStringLiteral("search"), QStringLiteral("room 1"), equipmentKeys);
                screen.reset();
                // Objects released with deleteLater() wait for the event loop. Delivering those
                // deletions here, while the api and backend still exist, keeps the cleanup out of
                // the next sample.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        for (size_t i = 0; i < cases.size(); ++i)
            std::printf("%6s %-40s reply leaving the backend to painted %7.1f ms (median)\n", count.c_str(), cases[i].name,
                        listbench::median(shown[i]));
        // The empty check covers a run count of zero, where max_element would return end(), which
        // must not be dereferenced.
        auto slowest = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
        // The samples of all prefixes and runs are pooled: three runs of "family1" make 21. The
        // slowest is shown as well because a median hides a single costly key.
        std::printf("%6s %-40s %.1f ms (median), slowest %.1f ms\n", count.c_str(), "one keystroke in the check-in search",
                    listbench::median(checkInKeys), slowest(checkInKeys));
        std::printf("%6s %-40s %.1f ms (median), slowest %.1f ms\n", count.c_str(), "one keystroke in the equipment search",
                    listbench::median(equipmentKeys), slowest(equipmentKeys));
        // Shows the finished results before the next, possibly much longer, count begins, even
        // when the output goes to a pipe or a file.
        std::fflush(stdout);
    }

    // The live monitor draws a widget per tracker: 300 of them, as a busy site has.
    const Case sla{"live SLA monitor, 300 trackers", QStringLiteral("/api/app/sla/live"), trackers(300),
                   [](DesktopApi *api) -> QWidget * { return new SlaLiveScreen(api); },
                   [](QWidget *w) { return w->findChildren<QWidget *>(QStringLiteral("tracker")).size() == 300; }};
    std::vector<double> slaShown;
    // Outside the loop over counts, as the number of trackers is fixed; it is measured once per
    // run with the same teardown order as the lists.
    for (int run = 0; run < a.runs; ++run) {
        FakeBackend backend;
        std::unique_ptr<DesktopApi> api;
        std::unique_ptr<QWidget> screen;
        slaShown.push_back(showOnce(sla, backend, api, screen));
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The width 47 is the 6 of the count, a space and the 40 of the name used above, so the times
    // line up in one column.
    std::printf("%-47s reply leaving the backend to painted %7.1f ms (median)\n", sla.name, listbench::median(slaShown));
    return 0;
}
