// Ward office benchmark, for each record count (1,000, 10,000 and 50,000 by default), the median
// over the runs of
//   - the dashboard with 40 wards and <count> current patients, from its reply leaving the
//     backend to the page painted (the <count> current admissions read at the same start included);
//   - Current Admissions with <count> admissions: from the tab's press to its cards painted;
//   - Past Admissions with <count> stays, from the reply to the cards painted;
//   - a chart's imported history of <count> items and 200 theatre bookings, from the reply to
//     the card painted;
//   - one keystroke in the history's Round filter and one in its Legacy filter: re-filtered and
//     repainted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_inpatient [runs] [count ...]
#include "core/api/desktop_api.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <vector>

using namespace listbench;

namespace {

// Builds `count` rows with unique ids A0, A1 and so on, all carrying the one `status` passed in.
// Wards cycle through W0 to W39 and beds through B0 to B29, so row 41 lands in W1, bed B11. Both
// admission lists come from here: `main` asks for ADMITTED rows first and for DISCHARGED rows
// later in the same run.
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

// Occupied and available beds add up to the ward's 30: ward 10 has 10 taken and 20 free, ward 30
// is full, and ward 31 wraps round to 0 taken. `count` sets the number of current rows and both
// figures in `stats`, so the totals agree with the list.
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

// Rounds repeat every 20 items and legacy numbers every 500, which leaves both filters rows to
// keep and rows to drop. With 1,000 items each round holds 50 of them and each legacy number 2. Of
// the 500 legacy numbers, 111 begin with L-1: 1, 10 to 19 and 100 to 199. The 200 bookings do not
// grow with `count`.
json::object history(int count)
{
    json::array items, bookings;
    for (int i = 0; i < count; ++i)
        items.push_back(json::object{{"notes", "IMP:PRESCRIPTION:" + std::to_string(i % 20)}, {"drug_name", "Drug " + std::to_string(i)},
                                     {"dosage", "1 tab"}, {"quantity", 2}, {"unit_price", 500}, {"status", "DISPENSED"},
                                     {"created_at", "2025-03-01T10:00:00Z"}, {"legacy_admission_no", "L-" + std::to_string(i % 500)}});
    for (int i = 0; i < 200; ++i)
        bookings.push_back(json::object{{"procedure_name", "Procedure " + std::to_string(i)}, {"scheduled_for", "2025-03-02T10:00:00Z"},
                                        {"status", "COMPLETED"}});
    return json::object{{"items", std::move(items)}, {"theatreBookings", std::move(bookings)}};
}

// Returns the first widget of that name that is really on show. `isVisible` is false while an
// ancestor is hidden, so a match on a tab that is not open is passed over. Null means not there
// yet, and the waits in `main` go on waiting while they get it.
QWidget *shownChild(QWidget *in, const char *name)
{
    for (QWidget *w : in->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// One key typed into the field, then the screen repainted; the time both take.
double keystroke(QWidget *screen, QLineEdit *edit, Qt::Key key, const QString &text)
{
    // Focus moves before the clock starts, so handling it is not counted as part of the key.
    edit->setFocus();
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // `sendEvent` delivers the key before it returns, so the work done directly in response falls
    // inside the measured time.
    QCoreApplication::sendEvent(edit, &press);
    // `repaint` paints at once. `update` would only queue the paint, and the clock would be read
    // before it happened.
    screen->repaint();
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication takes the options Qt itself understands out of `argc` and `argv`, so it has to
    // be built before `args` reads what is left.
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", "/api/wards", 200, json::array());
        backend.reply("GET", "/api/inpatients/dashboard", 200, dashboard(count));
        backend.reply("GET", "/api/nursing-notes", 200, json::array());
        backend.reply("GET", "/api/inpatients/*", 200, history(count));
        auto api = backend.makeApi();
        // Each clock starts as its reply leaves the backend.
        QElapsedTimer dashClock, pastClock, historyClock;
        // `start` on a running clock restarts it, so each clock counts from the latest matching
        // reply. The current and the past admissions share one path, which means `pastClock` also
        // starts when the current list is answered. The history path is matched by its ending,
        // whatever comes before it.
        backend.onAnswer = [&](const QString &path) {
            if (path == QLatin1String("/api/inpatients/dashboard"))
                dashClock.start();
            else if (path == QLatin1String("/api/admissions"))
                pastClock.start();
            else if (path.endsWith(QLatin1String("/ipd-history")))
                historyClock.start();
        };

        std::vector<double> dash, current, past, hist, roundKey, legacyKey;
        for (int r = 0; r < a.runs; ++r) {
            // Set again in each run, because the previous run left the DISCHARGED rows on this
            // path.
            backend.reply("GET", "/api/admissions", 200, admissions(count, "ADMITTED"));
            // The clock is still valid from the previous run; clearing it makes `isValid` mean
            // that this run's reply has left.
            dashClock.invalidate();
            auto *screen = new InpatientScreen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
            screen->resize(1280, 860);
            screen->show();
            // Two replies must be in: the dashboard's, which shows the current patients, and the
            // admissions, whose number appears in the tab's text. The text is looked up last, only
            // once the first two conditions hold.
            until([&] {
                return dashClock.isValid() && shownChild(screen, "currentPatients")
                       && screen->findChild<QPushButton *>(QStringLiteral("tab:admissions"))->text().contains(QString::number(count));
            });
            screen->repaint();
            dash.push_back(ms(dashClock));

            // No reply is waited for here, so a local clock runs from the press itself. `click`
            // calls the handlers before it returns, and the repaint completes the measurement.
            QElapsedTimer t;
            t.start();
            screen->findChild<QPushButton *>(QStringLiteral("tab:admissions"))->click();
            screen->repaint();
            current.push_back(ms(t));

            // The reply is swapped before the tab is pressed, so that its request is answered with
            // discharged stays.
            backend.reply("GET", "/api/admissions", 200, admissions(count, "DISCHARGED"));
            // Needed even in the first run, since loading the current admissions has already
            // started this clock.
            pastClock.invalidate();
            screen->findChild<QPushButton *>(QStringLiteral("tab:past-admissions"))->click();
            until([&] { return pastClock.isValid() && shownChild(screen, "pastCount"); });
            screen->repaint();
            past.push_back(ms(pastClock));

            screen->_open(json::object{{"id", "A1"}, {"status", "ADMITTED"}});
            // Handles the events that opening the chart has queued, before its history tab is
            // looked up and pressed.
            QCoreApplication::processEvents();
            historyClock.invalidate();
            qobject_cast<QPushButton *>(shownChild(screen, "chartTab:ipd-history"))->click();
            until([&] { return historyClock.isValid() && shownChild(screen, "historyItems"); });
            screen->repaint();
            hist.push_back(ms(historyClock));

            QWidget *round = shownChild(screen, "historyRound");
            QWidget *legacy = shownChild(screen, "historyLegacy");
            QLineEdit *roundEdit = round ? round->findChild<QLineEdit *>() : nullptr;
            QLineEdit *legacyEdit = legacy ? legacy->findChild<QLineEdit *>() : nullptr;
            // Both fields are required before either is timed, so the two lists of samples stay
            // the same length.
            if (roundEdit && legacyEdit) {
                // "1" keeps the rounds 1 and 10 to 19; "L-1" then a tenth of what is left.
                roundKey.push_back(keystroke(screen, roundEdit, Qt::Key_1, QStringLiteral("1")));
                // The prefix is put in outside the measurement, so the timed key turns "L-" into
                // "L-1".
                legacyEdit->setText(QStringLiteral("L-"));
                // Lets work queued by the prefix finish now, so that it does not fall into the
                // next sample.
                QCoreApplication::processEvents();
                legacyKey.push_back(keystroke(screen, legacyEdit, Qt::Key_1, QStringLiteral("1")));
            }
            delete screen;
            // No event loop is started with `exec`, and `processEvents` alone leaves objects given
            // to `deleteLater` waiting. Sending their events here frees them before the next run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        report(count, "dashboard, 40 wards, from the reply to the page painted", dash);
        report(count, "current admissions, from the tab's press to the cards painted", current);
        report(count, "past admissions, from the reply to the cards painted", past);
        report(count, "IPD history with 200 bookings, from the reply to the card", hist);
        // The samples are missing when the filter fields were not found, and then neither line is
        // printed.
        if (!roundKey.empty()) {
            report(count, "a keystroke in the Round filter, re-filtered, repainted", roundKey);
            report(count, "a keystroke in the Legacy filter, re-filtered, repainted", legacyKey);
        }
    }
    return 0;
}
