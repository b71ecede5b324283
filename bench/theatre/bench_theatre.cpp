// Theatre area benchmark, for each record count (1,000, 10,000 and 50,000 by default), the median
// over the runs of
//   - the theatre's booking list with that many bookings (and a fifth as many procedures): from
//     the later of the two replies leaving the backend to the page painted;
//   - the procedure catalogue shown, and one keystroke of its search;
//   - the mortuary register with that many bodies, the physiotherapy queue with that many
//     referrals and a physiotherapy report of that many sessions, each from its last reply to the
//     page painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_theatre [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/web_kit.h"
#include "screens/theatre/mortuary_screen.h"
#include "screens/theatre/physio_screen.h"
#include "screens/theatre/theatre_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace listbench;

namespace {

// Builds the whole reply body: `count` rows made in index order, moved under "data". Replies that
// need another key have to rename it afterwards, as the physiotherapy report does.
json::object listOf(int count, const std::function<json::object(int)> &make)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(make(i));
    return json::object{{"data", std::move(rows)}};
}

// Runs until `done`, then paints `screen`; the time on `clock`, started as the last of the
// watched replies left the backend.
double shown(QWidget *screen, const QElapsedTimer &clock, const std::function<bool()> &done)
{
    // The clock test covers the reply and `done` covers the screen. A size test alone could hold
    // before any reply when the expected number is zero.
    until([&] { return clock.isValid() && done(); });
    // Paints synchronously, so the time read on the next line includes the drawing.
    screen->repaint();
    return ms(clock);
}

} // namespace

// Measures three screens one after another in every run: theatre, mortuary and physiotherapy. Each
// reply timing follows the same order: clear the backend, invalidate the clock, set the watch, and
// only then start the load. A watch set later could miss the reply.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    const char *statuses[] = {"BOOKED", "IN_PROGRESS", "COMPLETED", "CANCELLED"};
    for (const int count : a.counts) {
        // A fifth of the bookings, but at least one: 1,000 bookings give 200 procedures, while 3
        // give 3 / 5 = 0, raised to 1. The lower bound also keeps `i % procedureCount` below from
        // dividing by zero.
        const int procedureCount = std::max(1, count / 5);

        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
        backend.reply("GET", "/api/theatre/theatres", 200, listOf(6, [](int i) {
            return json::object{{"id", "T" + std::to_string(i)}, {"name", "Theatre " + std::to_string(i)}, {"is_active", true}};
        }));
        // Every third procedure has no site and every seventh is inactive, so number 21 is both.
        // Both branches of `site_id` are spelled as json::value because the conditional operator
        // needs one common type.
        backend.reply("GET", "/api/theatre/procedures", 200, listOf(procedureCount, [](int i) {
            return json::object{{"id", "P" + std::to_string(i)}, {"name", "Procedure " + std::to_string(i)}, {"code", "PR" + std::to_string(i)},
                                {"price", 50000 + i * 100}, {"site_id", i % 3 ? json::value("S1") : json::value(nullptr)}, {"is_active", i % 7 != 0},
                                {"standard_duration_minutes", 30 + i % 90}};
        }));
        // The day is 1 + i % 9, which stays between 1 and 9 and so fits after the fixed "0":
        // booking 8 falls on 2026-03-09 and booking 9 on 2026-03-01 again.
        backend.reply("GET", "/api/theatre/bookings", 200, listOf(count, [&](int i) {
            return json::object{{"id", "B" + std::to_string(i)}, {"status", statuses[i % 4]}, {"scheduled_for", "2026-03-0" + std::to_string(1 + i % 9) + "T06:30:00Z"},
                                {"patient_name", "Patient " + std::to_string(i)}, {"patient_code", "PT-" + std::to_string(10000 + i)},
                                {"procedure_name", "Procedure " + std::to_string(i % procedureCount)}, {"theatre_name", "Main Theatre"}, {"surgeon_name", "Dr Demo"}};
        }));
        backend.reply("GET", "/api/theatre/safety/settings", 200, json::object{{"approved", true}});
        backend.reply("GET", "/api/mortuary/admissions", 200, listOf(count, [](int i) {
            return json::object{{"id", "M" + std::to_string(i)}, {"reference_no", "MORT-2026-" + std::to_string(i)}, {"status", i % 2 ? "ADMITTED" : "RELEASED"},
                                {"patient_name", "Deceased " + std::to_string(i)}, {"gender", "MALE"}, {"age", 40 + i % 50},
                                {"created_at", "2026-02-0" + std::to_string(1 + i % 9) + "T07:00:00Z"}, {"longStayAlert", i % 40 == 0}, {"daysInMortuary", i % 30}};
        }));
        // The references step by 40, like the register's `longStayAlert` flag above: alert 3 names
        // MORT-2026-120, a record the register flags as well when it is that long.
        backend.reply("GET", "/api/mortuary/alerts", 200, listOf(50, [](int i) {
            return json::object{{"reference_no", "MORT-2026-" + std::to_string(i * 40)}, {"patient_name", "Deceased"}, {"days_in_mortuary", 20}};
        }));
        backend.reply("GET", "/api/physio/referrals", 200, listOf(count, [](int i) {
            return json::object{{"id", "R" + std::to_string(i)}, {"status", i % 3 ? "ACTIVE" : "PENDING"}, {"createdAt", "2026-02-10T08:00:00Z"},
                                {"diagnosis", "Low back pain " + std::to_string(i)}, {"treatmentGoal", "Walk unaided"}, {"sessionCount", i % 12}};
        }));
        // The fixed "1" followed by i % 9 gives days 10 to 18, so every session date is valid.
        json::object reportReply = listOf(count, [](int i) {
            return json::object{{"session_date", "2026-02-1" + std::to_string(i % 9) + "T10:00:00Z"}, {"therapist_name", "Physio"}, {"diagnosis", "Knee"},
                                {"duration_mins", 45}, {"pain_score", i % 11}};
        });
        // listOf() puts the rows under "data", but this reply carries them as "sessions". They are
        // copied to the new key and the old one is erased, so that the body does not hold the same
        // rows twice.
        reportReply["sessions"] = reportReply["data"];
        reportReply.erase("data");
        // Only the array is taken out of the listOf() wrapper, as the referrals sit beside the
        // sessions in one object.
        reportReply["referrals"] = listOf(count, [](int i) { return json::object{{"status", i % 2 ? "ACTIVE" : "DISCHARGED"}}; })["data"];
        backend.reply("GET", "/api/physio/reports", 200, reportReply);
        auto api = backend.makeApi();

        QElapsedTimer clock;
        std::vector<double> bookings, procedures, keystroke, bodies, referrals, reports;
        for (int run = 0; run < a.runs; ++run) {
            backend.clear();
            clock.invalidate();
            // With two paths the clock starts at the later of the two replies, so the time does
            // not include waiting for the other one.
            startOnAnswers(backend, {QStringLiteral("/api/theatre/bookings"), QStringLiteral("/api/theatre/procedures")}, clock);
            auto *theatre = new TheatreScreen(api.get(), QStringLiteral("NURSE"));
            theatre->resize(1400, 900);
            theatre->show();
            // Bookings and procedures arrive in separate replies, so both lists have to be
            // complete before the page is painted.
            bookings.push_back(shown(theatre, clock, [&] {
                return theatre->bookings().size() == size_t(count) && theatre->procedures().size() == size_t(procedureCount);
            }));
            QElapsedTimer t;
            t.start();
            // From here to the keystroke no event loop runs in between: the times cover the work
            // done directly in the call and the repaint.
            theatre->setTab(2);
            theatre->repaint();
            procedures.push_back(ms(t));
            // The search field and its focus are prepared before the timer restarts, which leaves
            // the key press and the repaint as the timed work.
            QLineEdit *search = theatre->findChild<TextField *>(QStringLiteral("procedureSearch"))->lineEdit();
            search->setFocus();
            t.start();
            // A "7" occurs in many of the numbered names and codes, such as Procedure 7, 17 and
            // 70, so the filter has matches as well as rows to drop.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
            QCoreApplication::sendEvent(search, &press);
            theatre->repaint();
            keystroke.push_back(ms(t));
            delete theatre;

            backend.clear();
            clock.invalidate();
            startOnAnswers(backend, {QStringLiteral("/api/mortuary/admissions"), QStringLiteral("/api/mortuary/alerts")}, clock);
            auto *mortuary = new MortuaryScreen(api.get());
            mortuary->resize(1400, 900);
            mortuary->show();
            // Only the register's rows are counted here. That the alerts reply has left the
            // backend as well is assured by the clock, which starts at the later of the two.
            bodies.push_back(shown(mortuary, clock, [&] { return mortuary->rows().size() == size_t(count); }));
            delete mortuary;

            backend.clear();
            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/physio/referrals"), clock);
            auto *physio = new PhysioScreen(api.get());
            physio->resize(1400, 900);
            physio->show();
            referrals.push_back(shown(physio, clock, [&] { return physio->referrals().size() == size_t(count); }));
            // The tab is switched before the clock is reset, so that step is not timed. The report
            // is then asked for directly with _loadReport().
            physio->setTab(1);
            backend.clear();
            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/physio/reports"), clock);
            spawn(physio, physio->_loadReport());
            // The condition asks only whether a report is held, not how long it is. It therefore
            // depends on the screen being new in this run, with no report from an earlier one.
            reports.push_back(shown(physio, clock, [&] { return physio->report().has_value(); }));
            delete physio;
            // `clock` is declared after `backend` and is destroyed before it. Dropping the watch
            // leaves the backend with nothing that refers to the clock.
            backend.onAnswer = nullptr;
        }
        report(count, "theatre bookings (a fifth as many procedures) shown", bookings);
        report(count, "theatre procedures tab shown", procedures);
        report(count, "theatre procedures, one search keystroke", keystroke);
        report(count, "mortuary register shown after its replies", bodies);
        report(count, "physiotherapy queue shown after its reply", referrals);
        report(count, "physiotherapy report of that many sessions shown", reports);
    }
    return 0;
}
