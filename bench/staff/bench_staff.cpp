// Staff, roles and shifts benchmark, against the in-process fake backend: the median over the runs of
//   - the staff directory with its accounts over 6 sites, from the last of its three replies to the
//     list shown and painted;
//   - the live board with as many presence and attendance records, from its reply to both lists
//     shown, and a roster of 600 shifts from the last of its replies to the table shown;
//   - a keystroke in the role filter (every built-in role and 100 custom ones), and in the handover
//     note of My Shift, and one tick of its clock.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_staff [runs] [accounts ...]
// Accounts default to 2,000; the board holds 800 of each record whatever the count.
#include "core/json_view.h"
#include "core/role_catalogue.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/staff/my_shift_screen.h"
#include "screens/staff/role_permissions_screen.h"
#include "screens/staff/shifts_admin_screen.h"
#include "screens/staff/staff_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <string>
#include <vector>

using namespace listbench;

namespace {

// Returns a std::string so that `"u" + n(i)` joins text; adding a bare int to a literal would move
// its pointer instead.
std::string n(int i) { return std::to_string(i); }

// Indexed with `i % 7` by the accounts, the board and the roster, so the modulus there must change
// with the length of this list. Index 1, DOCTOR, is also the one accounts() gives a
// specialization.
const char *const kRoles[] = {"NURSE", "DOCTOR", "RECEPTION", "CASHIER", "LAB_TECHNICIAN", "PHARMACIST", "SITE_ADMIN"};

// Ids run from s0 to s5, the range that `"s" + n(i % 6)` refers to in the other builders. The
// array is bare: `/api/sites` is answered with it as it stands, `/api/admin/sites` with it wrapped
// in "data".
json::array sites()
{
    json::array out;
    for (int i = 0; i < 6; ++i)
        out.push_back(json::object{{"id", "s" + n(i)}, {"name", "Site number " + n(i)}, {"code", "S" + n(i)}});
    return out;
}

// Each field cycles by its own modulus, so the same `count` gives the same mixed list on every
// run. Account 8, for example, is a DOCTOR at s2 with "Paediatrics", active and no supervisor,
// while account 0 is an inactive supervisor.
json::array accounts(int count)
{
    json::array out;
    for (int i = 0; i < count; ++i)
        out.push_back(json::object{{"id", "u" + n(i)}, {"fullName", "Staff Member " + n(i)}, {"email", "staff" + n(i) + "@clinic.test"},
                                   {"role", kRoles[i % 7]}, {"siteId", "s" + n(i % 6)}, {"isActive", i % 13 != 0},
                                   {"isSupervisor", i % 17 == 0}, {"specialization", i % 7 == 1 ? "Paediatrics" : ""}});
    return out;
}

// Builds one presence and one attendance record per person, so both lists end up exactly `count`
// long, which is the length main waits for.
json::object board(int count)
{
    json::array presence, attendance;
    for (int i = 0; i < count; ++i) {
        // The same user object goes into both records, so a person's id, name and role agree
        // between the two lists.
        const json::object user{{"id", "u" + n(i)}, {"fullName", "Staff Member " + n(i)}, {"role", kRoles[i % 7]}};
        presence.push_back(json::object{{"userId", "u" + n(i)}, {"user", user}, {"siteId", "s" + n(i % 6)}, {"isOnline", i % 3 != 0},
                                        {"currentModule", "VISIT_WORKSPACE"}, {"lastSeenAt", "2026-12-17T08:21:00Z"}});
        // Every fourth person has a null clock-in and is EXPECTED. Both arms of the clock-in are
        // json::value because a bare `nullptr` beside the text would turn the expression into a
        // null `const char *`, not a JSON null.
        attendance.push_back(json::object{{"shiftId", "sh" + n(i)}, {"userId", "u" + n(i)}, {"user", user},
                                          {"shiftType", json::object{{"name", i % 2 ? "Night" : "Day"}}},
                                          {"clockInAt", i % 4 ? json::value("2026-12-17T05:20:00Z") : json::value(nullptr)},
                                          {"attendanceStatus", i % 4 ? "ON_TIME" : "EXPECTED"}});
    }
    // The clocked-in and online figures follow the moduli above: of 800 people, 600 have a
    // clock-in and 533 are online. The late and absent figures are fixed and are not counted from
    // the records.
    return json::object{{"stats", json::object{{"scheduled", count}, {"clockedIn", count * 3 / 4}, {"late", 12}, {"absent", 4}, {"online", count * 2 / 3}}},
                        {"presence", std::move(presence)}, {"attendance", std::move(attendance)}};
}

// Every ninth shift from the first is CANCELLED, which makes 67 of 600; Day and Night alternate.
json::array roster(int count)
{
    json::array out;
    for (int i = 0; i < count; ++i)
        out.push_back(json::object{{"id", "sh" + n(i)}, {"staff_name", "Staff Member " + n(i)}, {"user", json::object{{"role", kRoles[i % 7]}}},
                                   {"shift_type_name", i % 2 ? "Night" : "Day"}, {"site", json::object{{"name", "Site number " + n(i % 6)}}},
                                   {"expected_start_at", "2026-12-17T05:00:00Z"}, {"expected_end_at", "2026-12-17T14:00:00Z"},
                                   {"status", i % 9 ? "SCHEDULED" : "CANCELLED"}});
    return out;
}

// Gives every role, built in or custom, the same full list of modules, so the size of the reply
// grows with roles times modules.
json::object permissions()
{
    json::object byRole;
    json::array entries;
    for (const roles::PermissionModule &m : roles::permissionModules())
        entries.push_back(json::object{{"feature", m.key.toStdString()}, {"canView", true}, {"canCreate", false}, {"canEdit", false},
                                       {"canDelete", false}, {"fromDb", false}});
    // Built-in codes come from the application's own catalogue, so the reply follows it when roles
    // are added. A code listed in two groups would simply be assigned twice.
    for (const roles::RoleGroup &g : roles::roleGroups())
        for (const QString &code : g.codes)
            byRole[code.toStdString()] = entries;
    json::array custom;
    // The names end at CR_ROLE_99, which main looks for in the last row to tell that the role list
    // has loaded; changing the 100 means changing that check too.
    for (int i = 0; i < 100; ++i) {
        byRole["CR_ROLE_" + n(i)] = entries;
        custom.push_back(json::object{{"id", "cr" + n(i)}, {"roleName", "CR_ROLE_" + n(i)}, {"displayName", "Custom role " + n(i)},
                                      {"siteId", "s" + n(i % 6)}, {"baseRole", "NURSE"}});
    }
    return json::object{{"permissions", std::move(byRole)}, {"customRoles", std::move(custom)}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Args a = args(argc, argv);
    // With the program name and at most a run count given, whatever args() put in `counts` is
    // replaced. `bench_staff 5` therefore measures 2,000 accounts, while `bench_staff 5 100 4000`
    // keeps its two counts.
    if (argc <= 2)
        a.counts = {2000};

    // ---- The staff directory -------------------------------------------------------------------
    for (int count : a.counts) {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/users"), 200, json::object{{"data", accounts(count)}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, sites());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/visiting-doctors"), 200, json::array{});
        auto api = backend.makeApi();
        std::vector<double> shown;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer clock;
            // Armed before the screen is built, so that the replies to its first requests are
            // already being watched for.
            startOnAnswers(backend, {QStringLiteral("/api/admin/users"), QStringLiteral("/api/sites"), QStringLiteral("/api/visiting-doctors")}, clock);
            StaffScreen screen(api.get());
            screen.resize(1280, 800);
            screen.show();
            // Must match the label exactly: `arg(count)` writes no digit grouping, so 2,000
            // accounts are awaited as "2000 staff members".
            const QString expected = QStringLiteral("%1 staff members").arg(count);
            // The label is looked up afresh on each check because it may not exist yet, and the
            // clock must have started before its reading means anything.
            until([&] {
                const auto *label = screen.findChild<QLabel *>(QStringLiteral("staffCount"));
                return clock.isValid() && label && label->text() == expected;
            });
            // repaint() paints before it returns, which puts the painting inside the measured
            // time; update() would only schedule it.
            screen.repaint();
            shown.push_back(ms(clock));
        }
        report(count, "staff directory over 6 sites, shown", shown);
    }

    // ---- The live board and the roster ----------------------------------------------------------
    {
        // Used both to build the reply and to recognise the filled lists, so the two can't drift
        // apart.
        const int people = 800;
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, sites());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/shifts/live"), 200, board(people));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/shifts"), 200, roster(600));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/shifts/types"), 200,
                      json::array{json::object{{"id", "t1"}, {"name", "Day"}, {"defaultStartTime", "08:00"}, {"defaultEndTime", "17:00"}},
                                  json::object{{"id", "t2"}, {"name", "Night"}, {"defaultStartTime", "17:00"}, {"defaultEndTime", "08:00"}}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/users"), 200, json::object{{"data", accounts(2000)}});
        auto api = backend.makeApi();
        std::vector<double> live, rosterShown;
        for (int r = 0; r < a.runs; ++r) {
            QElapsedTimer liveClock, rosterClock;
            // start() on a running clock restarts it, so after the three roster replies, in
            // whatever order, rosterClock counts from the last one. The callback holds this run's
            // clocks by reference, hence it is set again in each run, before the screens are
            // built.
            backend.onAnswer = [&](const QString &path) {
                if (path == QLatin1String("/api/shifts/live"))
                    liveClock.start();
                else if (path == QLatin1String("/api/shifts") || path == QLatin1String("/api/shifts/types") || path == QLatin1String("/api/admin/users"))
                    rosterClock.start();
            };
            ShiftsAdminScreen screen(api.get(), QStringLiteral("sh-admin"));
            screen.resize(1280, 800);
            screen.show();
            // Both lists must hold all 800 records; waiting for one alone could stop the clock
            // with the other still empty.
            until([&] {
                const auto *presence = screen.findChild<CardList *>(QStringLiteral("presence"));
                const auto *attendance = screen.findChild<CardList *>(QStringLiteral("attendance"));
                return liveClock.isValid() && presence && attendance && int(presence->recordsModel()->records().size()) == people
                       && int(attendance->recordsModel()->records().size()) == people;
            });
            screen.repaint();
            live.push_back(ms(liveClock));

            // The roster on a page opened at its tab, so its replies are the last the page waits for.
            rosterClock.invalidate();
            // The first screen is still alive and shares the backend, and its own requests may
            // already have started rosterClock. Invalidating it above keeps the wait below from
            // passing on a time taken before this page existed.
            ShiftsAdminScreen rosterPage(api.get(), QStringLiteral("sh-admin"));
            rosterPage.resize(1280, 800);
            rosterPage.show();
            rosterPage.selectTab(1);
            // Rows alone are not enough, since a table on a hidden tab can be filled without being
            // painted; it must be visible too. The 600 matches the roster given to the backend.
            until([&] {
                const auto *table = rosterPage.findChild<RecordsTable *>(QStringLiteral("roster"));
                return rosterClock.isValid() && table && table->isVisible() && table->model()->rowCount() == 600;
            });
            rosterPage.repaint();
            rosterShown.push_back(ms(rosterClock));
        }
        report(people, "live board: presence and attendance, shown", live);
        report(600, "roster shown, from its last reply", rosterShown);
    }

    // ---- Keystrokes: the role filter, the handover note, the clock's tick -----------------------------
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/role-permissions"), 200, permissions());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/sites"), 200, json::object{{"data", sites()}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, sites());
        // The shift comes with a clock-in at 05:20 and no clock-out, so My Shift opens on a shift
        // already begun.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/shifts/me/today"), 200,
                      json::object{{"shift", json::object{{"id", "sh1"}, {"user_id", "u1"}, {"site_id", "s0"}, {"department_id", "d1"},
                                                          {"shift_type_id", "t1"}, {"shift_date", "2026-12-17"}, {"shift_type_name", "Day"},
                                                          {"expected_start_at", "2026-12-17T05:00:00Z"}, {"expected_end_at", "2026-12-17T14:00:00Z"}}},
                                   {"attendance", json::object{{"clockInAt", "2026-12-17T05:20:00Z"}, {"attendanceStatus", "ON_TIME"}}}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/shifts/handover"), 200, json::array{});
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/presence/heartbeat"), 200, json::object{});
        auto api = backend.makeApi();

        RolePermissionsScreen roles(api.get());
        roles.resize(1280, 800);
        roles.show();
        // Loaded once the list holds the last custom role.
        until([&] {
            const auto *list = roles.findChild<RecordsTable *>(QStringLiteral("roleList"));
            const int rows = list ? list->model()->rowCount() : 0;
            // `rows` is 0 while the list is missing or empty, so testing it first guards both the
            // null pointer and a record index of -1.
            return rows > 0 && J(list->recordsModel()->record(rows - 1))["role"].str() == QLatin1String("CR_ROLE_99");
        });
        auto *filter = roles.findChild<TextField *>(QStringLiteral("roleFilter"));
        std::vector<double> roleKeys;
        if (filter) {
            filter->lineEdit()->setFocus();
            // Typing N and deleting it in turn keeps the filter at one letter or none, so each
            // pair of keys narrows the list and then restores it. Five runs give 20 keys, ten of
            // each.
            for (int r = 0; r < a.runs * 4; ++r) {
                roleKeys.push_back(keystroke(filter->lineEdit(), r % 2 ? Qt::Key_Backspace : Qt::Key_N));
            }
        }
        report(132, "keystroke in the role filter", roleKeys);

        MyShiftScreen shift(api.get());
        shift.resize(1280, 800);
        shift.show();
        // The note field may only be created once the replies are in, so the lookup that follows
        // has to come after this wait.
        until([&] { return shift.findChild<TextField *>(QStringLiteral("handoverNote")) != nullptr; });
        auto *note = shift.findChild<TextField *>(QStringLiteral("handoverNote"));
        QTimer *tick = nullptr;
        // The timer is recognised by its interval alone. If several children shared that interval
        // the last would be taken, and if none has it `tick` stays null and no ticks are measured.
        for (QTimer *t : shift.findChildren<QTimer *>())
            if (t->interval() == MyShiftScreen::kTickMs)
                tick = t;
        std::vector<double> noteKeys, ticks;
        if (note) {
            note->textEdit()->setFocus();
            // Steps through the alphabet and starts again, so key 27 is B. Nothing is deleted
            // here: the note grows by a letter with each key, unlike the role filter.
            for (int r = 0; r < a.runs * 4; ++r)
                noteKeys.push_back(keystroke(note->textEdit(), Qt::Key_A + r % 26));
        }
        if (tick)
            for (int r = 0; r < a.runs * 4; ++r) {
                QElapsedTimer clock;
                clock.start();
                // Emits the timer's signal by name, so the connected slots run at once, inside
                // this call, instead of after a real interval.
                QMetaObject::invokeMethod(tick, "timeout", Qt::DirectConnection);
                // Handles the repaints and other events the tick posted, so that they count in its
                // time.
                QCoreApplication::processEvents();
                ticks.push_back(ms(clock));
            }
        report(1, "keystroke in the handover note", noteKeys);
        report(1, "clock tick on My Shift", ticks);
    }
    return 0;
}
