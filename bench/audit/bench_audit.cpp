// Audit area benchmark, against the in-process fake backend, for each count n (1,000 by default),
// the median over the runs of
//   - a staff member's report of 5n actions (one in five sensitive): from the report's reply
//     leaving the backend to the report shown;
//   - one keystroke in the audit trail's search;
//   - the review list of n held records: from the list's reply to the cards painted; and one of
//     them opened: from the detail's reply to the detail shown;
//   - the incidents register of three sites with 1.5n incidents in all: from the last site's reply
//     to the rows painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_audit [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/audit/audit_screen.h"
#include "screens/audit/incidents_screen.h"
#include "screens/audit/review_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

using namespace listbench;

namespace {

// Picked by i % 5, so each action makes up a fifth of the report. Adding or dropping an entry
// means changing that divisor, and the "1 in 5 sensitive" wording of the printed label with it.
const char *kActions[] = {"UPDATED", "CREATED", "LOGIN", "VOID_ITEM", "STATUS_CHANGED"};
// Picked by i % 8, so record 4 gets CONFLICT, the status heldDetail gives for h-4. Keep the two in
// step when reordering.
const char *kHeld[] = {"AWAITING_REVIEW", "READY", "MISSING_DEPENDENCY", "DUPLICATE_SUSPECTED", "CONFLICT", "DEFERRED", "APPLIED", "REJECTED"};
const char *kSeverities[] = {"LOW", "MEDIUM", "HIGH", "CRITICAL"};
const char *kIncidentStatuses[] = {"OPEN", "INVESTIGATING", "RESOLVED", "CLOSED"};

// The rows are built as one reply object that main makes once per count and scripts again in each
// run. Multiplying i by 7919 spreads the entity ids out: rows 0, 1 and 2 give inv-0, inv-7919 and
// inv-15838.
json::object staffReport(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "a-" + std::to_string(i)}, {"action", kActions[i % 5]}, {"entity", "invoice"},
                                    {"entityId", "inv-" + std::to_string(i * 7919)}, {"createdAt", "2026-12-01T08:30:00.000Z"},
                                    {"ip", "10.0.0.7"}, {"before", json::object{{"quantity", 2}}}, {"after", json::object{{"quantity", 1}}}});
    return json::object{{"rows", std::move(rows)}, {"staff", json::object{{"fullName", "Demo Cashier"}, {"role", "CASHIER"}}}};
}

json::object heldRecords(int count)
{
    json::array records;
    for (int i = 0; i < count; ++i)
        records.push_back(json::object{{"id", "h-" + std::to_string(i)}, {"entity", "patients"}, {"status", kHeld[i % 8]},
                                       {"author", "Demo Nurse"}, {"siteName", "Main Hospital"},
                                       {"originalCreatedAt", "2026-12-01T08:00:00.000Z"}, {"submittedAt", "2026-12-01T09:00:00.000Z"},
                                       {"attempts", i % 3}, {"reason", "Changed online and here since the last sync"}, {"version", 1}});
    return json::object{{"records", std::move(records)}};
}

// The detail has a fixed size, 12 changes and 6 history entries, whatever the record count. Its id
// has to stay h-4, since main scripts, times and opens that path.
json::object heldDetail()
{
    json::array changes;
    for (int i = 0; i < 12; ++i)
        changes.push_back(json::object{{"field", "field" + std::to_string(i)}, {"from", "before"}, {"to", "after"}});
    json::array history;
    for (int i = 0; i < 6; ++i)
        history.push_back(json::object{{"at", "2026-12-01T09:00:00.000Z"}, {"action", "DESKTOP_SYNC_DEFER"}, {"by", "Demo Org Admin"},
                                       {"reason", "Waiting for the clinic"}});
    return json::object{{"id", "h-4"}, {"entity", "patients"}, {"status", "CONFLICT"}, {"author", "Demo Nurse"},
                        {"submittedAt", "2026-12-01T09:00:00.000Z"}, {"version", 1}, {"canApply", false},
                        {"changes", std::move(changes)}, {"history", std::move(history)}};
}

// The site number goes into the id so that the three replies never share one: row 0 is i-1-0 for
// the first site and i-2-0 for the second. Severity and status both follow i % 4, so they move in
// pairs, LOW with OPEN up to CRITICAL with CLOSED.
json::object incidents(int count, int site)
{
    json::array data;
    for (int i = 0; i < count; ++i)
        data.push_back(json::object{{"id", "i-" + std::to_string(site) + "-" + std::to_string(i)}, {"category", "Needle Stick"},
                                    {"severity", kSeverities[i % 4]}, {"status", kIncidentStatuses[i % 4]},
                                    {"description", "Needle stick while recapping in the lab."}, {"createdAt", "2026-12-01T08:30:00.000Z"}});
    return json::object{{"data", std::move(data)}};
}

} // namespace

// Each run times the three screens in blocks of their own. A wait that returns false ends the
// program with exit code 1, before any figure for that count is printed.
int main(int argc, char **argv)
{
    // Built before the arguments are read because QApplication takes the options it knows, such as
    // -platform, out of argc and argv. The argc test below then sees only the benchmark's own
    // arguments.
    QApplication app(argc, argv);
    Args a = args(argc, argv);
    // Two or fewer entries mean the program name and at most the run count, so no record count was
    // given and the shared default is replaced.
    if (argc <= 2)
        a.counts = {1000};
    // The incidents block scripts one reply per site, so adding a site here needs another reply
    // there and a new expected total.
    const json::value sites = json::object{{"data", json::array{json::object{{"id", "s1"}, {"name", "Main Hospital"}},
                                                                json::object{{"id", "s2"}, {"name", "Satellite Clinic"}},
                                                                json::object{{"id", "s3"}, {"name", "Outreach"}}}}};
    for (const int count : a.counts) {
        // The trailing underscore is needed because register is a reserved word in C++.
        std::vector<double> reportTimes, keys, review, opened, register_;
        const json::object actions = staffReport(count * 5);
        const json::object held = heldRecords(count);
        const json::object oneHeld = heldDetail();
        // Rounds down, and the third site's reply makes up the difference. For n = 5 the sites get
        // 2, 2 and 5 + 2 - 4 = 3 incidents, 7 in all, which is the count + count / 2 awaited
        // below.
        const int perSite = count / 2;
        for (int run = 0; run < a.runs; ++run) {
            {
                // Declared before the api and the page, so it is destroyed after both: locals go
                // in reverse order, and the page must not outlive the api it was given.
                FakeBackend backend;
                backend.reply("GET", "/api/users", 200,
                              json::object{{"data", json::array{json::object{{"id", "u1"}, {"fullName", "Demo Cashier"}, {"role", "CASHIER"}}}}});
                backend.reply("GET", "/api/sites", 200, sites);
                // The trail is scripted with no rows, whatever the count, so the search keystroke
                // timed further down does not include drawing trail rows.
                backend.reply("GET", "/api/audit-logs", 200, json::object{{"rows", json::array()}, {"total", 0}});
                backend.reply("GET", "/api/audit/staff-report", 200, actions);
                auto api = backend.makeApi();
                AuditScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                QComboBox *who = nullptr;
                // The user list arrives by a reply of its own. Waiting for two entries makes sure
                // index 1 exists before it is chosen below.
                if (!until([&] { return (who = page.findChild<QComboBox *>(QStringLiteral("staffReportUser"))) && who->count() == 2; }))
                    return 1;
                page._selectTab(1);
                who->setCurrentIndex(1);
                QElapsedTimer clock;
                // Armed only now, after the tab and the user are chosen, so the clock belongs to
                // the report requested just below.
                startOnAnswer(backend, QStringLiteral("/api/audit/staff-report"), clock);
                // Connected before the report is started, since a spy records only signals emitted
                // after its creation.
                QSignalSpy loaded(&page, &AuditScreen::loaded);
                spawn(&page, page._runStaffReport());
                // The valid clock shows that the reply has left, the signal that the page has
                // finished loading, and the row count that the whole report was taken in.
                if (!until([&] { return clock.isValid() && !loaded.isEmpty() && int(page._srRows().size()) == count * 5; }))
                    return 1;
                // repaint draws at once, where update would only queue the drawing, so the
                // painting falls inside the time read on the next line.
                page.repaint();
                reportTimes.push_back(ms(clock));
                page._selectTab(0);
                // The tab's own redraw settles first: only the keystroke is timed.
                QElapsedTimer settle;
                settle.start();
                (void)until([&] { return settle.elapsed() > 200; });
                // Gives one sample per run, so the reported median is over runs and not over
                // several typed letters.
                keys.push_back(keystroke(page.findChild<TextField *>(QStringLiteral("auditSearch"))->lineEdit(), Qt::Key_A));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/desktop/review/state", 200, json::object{{"unlocked", true}});
                backend.reply("GET", "/api/desktop/review/records", 200, held);
                backend.reply("GET", "/api/desktop/review/records/h-4", 200, oneHeld);
                auto api = backend.makeApi();
                QElapsedTimer clock;
                // Armed before the screen exists, because nothing in this block asks for the list:
                // the screen requests it by itself.
                startOnAnswer(backend, QStringLiteral("/api/desktop/review/records"), clock);
                ReviewScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                // The count alone is not enough, as the screen may still be busy once the records
                // are in. Painting waits for both.
                if (!until([&] { return clock.isValid() && int(page._records()->size()) == count && !page._busy(); }))
                    return 1;
                page.repaint();
                review.push_back(ms(clock));
                QElapsedTimer openClock;
                // A second clock on the longer path, so opening the record is timed apart from the
                // list. The list holds h-4 from a count of 5 upwards.
                startOnAnswer(backend, QStringLiteral("/api/desktop/review/records/h-4"), openClock);
                spawn(&page, page._open(QStringLiteral("h-4")));
                if (!until([&] { return openClock.isValid() && page._detail().has_value() && !page._busy(); }))
                    return 1;
                page.repaint();
                opened.push_back(ms(openClock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/sites", 200, sites);
                // The replies are handed out in this order, one per request, so the site number in
                // the ids follows the order of the requests. With n = 1,000 each reply carries 500
                // incidents.
                backend.reply("GET", "/api/incidents", 200, incidents(perSite, 1))
                    .then(200, incidents(perSite, 2))
                    .then(200, incidents(count + count / 2 - 2 * perSite, 3));
                auto api = backend.makeApi();
                QElapsedTimer clock; // restarted by each site's reply: timed from the last
                startOnAnswer(backend, QStringLiteral("/api/incidents"), clock);
                IncidentsAdminScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                // Only all three replies together reach this total, so the wait cannot end on the
                // first or second one and the clock has had its last restart.
                if (!until([&] { return clock.isValid() && int(page._incidents()->size()) == count + count / 2; }))
                    return 1;
                page.repaint();
                register_.push_back(ms(clock));
            }
        }
        // The number passed is the size of the list measured, not always n: for n = 1,000 the
        // report is labelled 5,000 and the incidents 1,500.
        report(count * 5, "staff report shown after its reply (1 in 5 sensitive)", reportTimes);
        report(count, "one audit trail search keystroke", keys);
        report(count, "review list shown after its reply", review);
        report(count, "one held record opened after its reply", opened);
        report(count + count / 2, "incidents of three sites shown after the last reply", register_);
    }
    return 0;
}
