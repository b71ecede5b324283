// Workflows benchmark, against the in-process fake backend, the median over the runs of
//   - the tasks screen with 2,000 tasks: from the list's reply leaving the backend to its cards painted;
//   - the approvals inbox with 3,000 pending approvals: from the reply to the cards painted, and one
//     keystroke in its search, filtered and redrawn;
//   - the builder's live instances, 5,000 of them: from the reply to the table painted;
//   - a workflow of 40 stages and 80 transitions: from the list's reply to the list painted, and
//     its editor drawn once it is chosen.
// Given counts replace the tasks', approvals' and instances' sizes (the workflow keeps its 40 and 80).
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_workflows [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/workflows/approvals_screen.h"
#include "screens/workflows/tasks_screen.h"
#include "screens/workflows/workflows_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

using namespace listbench;

namespace {

// The sites reply is a bare array, unlike the lists built below, which are wrapped in an object
// under "data".
const json::value kSites = json::array{json::object{{"id", "site-1"}, {"name", "Main Clinic"}}};

std::string n(int i) { return std::to_string(i); }

// The cycles of three statuses and four priorities have no common factor, so twelve tasks in a row
// show every combination once: task 5, for example, is DONE and NORMAL.
json::object tasks(int count)
{
    static const char *statuses[] = {"OPEN", "IN_PROGRESS", "DONE"};
    static const char *priorities[] = {"LOW", "NORMAL", "HIGH", "URGENT"};
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "task-" + n(i)}, {"title", "Review visit VIS-" + n(100000 + i)},
                                    {"description", "Raised by a breached waiting-time rule"}, {"status", statuses[i % 3]},
                                    {"priority", priorities[i % 4]}, {"entity_type", "VISIT"}, {"entity_id", "visit-" + n(i)},
                                    {"assigned_role", "NURSE"}, {"due_at", "2026-12-18T09:30:00Z"}, {"created_at", "2026-12-17T07:00:00Z"}});
    return json::object{{"data", std::move(list)}};
}

// All approvals are pending, raised by 40 requesters in turn. The day is i % 28 + 1, padded by
// hand below ten: i = 8 gives "09", i = 9 gives "10", and i = 28 starts again at "01".
json::object approvals(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "appr-" + n(i)}, {"entity_type", "VISIT"}, {"entity_id", "visit-" + n(i)},
                                    {"title", "Move to Billing: visit " + n(i)}, {"status", "PENDING"},
                                    {"requested_by_email", "nurse@demo.veltora.test"}, {"requested_by_name", "Nurse " + n(i % 40)},
                                    {"approver_roles_json", json::array{"MEDICAL_DIRECTOR"}},
                                    {"created_at", "2026-12-" + std::string(i % 28 < 9 ? "0" : "") + n(i % 28 + 1) + "T08:00:00Z"}});
    return json::object{{"data", std::move(list)}};
}

// Every fifth instance is COMPLETED and the stage alternates, so number 10 is completed in Billing
// and number 11 is active in Doctor Review.
json::object instances(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "inst-" + n(i)}, {"workflow_name", "Visit Approval Flow"}, {"entity_type", "VISIT"},
                                    {"entity_id", "visit-" + n(i)}, {"current_stage_name", i % 2 ? "Doctor Review" : "Billing"},
                                    {"status", i % 5 ? "ACTIVE" : "COMPLETED"}, {"created_at", "2026-12-17T08:00:00Z"}});
    return json::object{{"data", std::move(list)}};
}

// Makes a single workflow whose size does not depend on the counts given on the command line.
json::object bigWorkflow()
{
    json::array stages, transitions;
    // `sort_order` runs against the array: s-0 has 40 and s-39 has 1. Code that orders the stages
    // by it has to reverse the whole list, not merely keep it.
    for (int i = 0; i < 40; ++i)
        stages.push_back(json::object{{"id", "s-" + n(i)}, {"stage_name", "Stage " + n(i)}, {"stage_key", "stage_" + n(i)},
                                      {"sort_order", 40 - i}, {"allowed_roles_json", json::array{"NURSE", "DOCTOR", "SITE_ADMIN"}}});
    // The transitions form a ring that is walked twice: t-0 and t-40 both lead from s-0 to s-1,
    // and t-39 closes the ring from s-39 to s-0. Every third one needs approval, 27 of the 80.
    for (int i = 0; i < 80; ++i)
        transitions.push_back(json::object{{"id", "t-" + n(i)}, {"transition_name", "Step " + n(i)}, {"from_stage_id", "s-" + n(i % 40)},
                                           {"to_stage_id", "s-" + n((i + 1) % 40)}, {"requires_approval", i % 3 == 0},
                                           {"approver_roles_json", json::array{"MEDICAL_DIRECTOR"}}});
    json::array list{json::object{{"id", "wf-big"}, {"name", "Large flow"}, {"entity_type", "VISIT"}, {"scope", "ORG"}, {"is_active", true},
                                  {"stages", std::move(stages)}, {"transitions", std::move(transitions)}}};
    return json::object{{"data", std::move(list)}};
}

} // namespace

// Each screen is measured in a block of its own, with its own backend. At the end of the block the
// page goes first, then the API object and the backend, so a page never outlives what it was built
// on and no watch reaches into the next block.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    // The first argument is the number of runs, so counts are present only from the second on. "5"
    // alone keeps 2,000, 3,000 and 5,000, while "5 800" uses 800 for all three lists.
    const bool given = argc > 2;
    // Without given counts the defaults in `a.counts` are passed over and one round is made. Its 0
    // only fills the place and is not used as a size.
    const std::vector<int> rounds = given ? a.counts : std::vector<int>{0};
    const json::object workflow = bigWorkflow();
    for (const int count : rounds) {
        const int taskCount = given ? count : 2000, approvalCount = given ? count : 3000, instanceCount = given ? count : 5000;
        // The replies are built once per round and reused by all its runs, outside every timing.
        const json::object taskList = tasks(taskCount), inbox = approvals(approvalCount), live = instances(instanceCount);
        std::vector<double> taskTimes, inboxTimes, keys, liveTimes, listTimes, editorTimes;
        for (int run = 0; run < a.runs; ++run) {
            {
                FakeBackend backend;
                backend.reply("GET", "/api/sites", 200, kSites);
                backend.reply("GET", "/api/tasks", 200, taskList);
                auto api = backend.makeApi();
                QElapsedTimer clock;
                // The watch is in place before the page is built, so the reply cannot leave
                // unnoticed.
                startOnAnswer(backend, QStringLiteral("/api/tasks"), clock);
                TasksScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                // until() returns false when the condition was not met. The program then ends with
                // 1 and does not report a time for a page that never filled.
                if (!until([&] { return clock.isValid() && int(page.tasks().size()) == taskCount; }))
                    return 1;
                page.repaint();
                taskTimes.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/sites", 200, kSites);
                backend.reply("GET", "/api/approvals", 200, inbox);
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/approvals"), clock);
                ApprovalsScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                bool ended = false;
                // The signal is waited for along with the size. With a count of 0 the size would
                // match from the start, and only `ended` would show that the load is over.
                QObject::connect(&page, &ApprovalsScreen::loaded, &page, [&ended] { ended = true; });
                if (!until([&] { return clock.isValid() && ended && int(page.approvals().size()) == approvalCount; }))
                    return 1;
                page.repaint();
                inboxTimes.push_back(ms(clock));
                // The search is looked up and focused outside the timing; keystroke() is then
                // given the field and the key.
                auto *search = page.findChild<TextField *>(QStringLiteral("search"))->lineEdit();
                search->setFocus();
                keys.push_back(keystroke(search, Qt::Key_7));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/admin/workflows", 200, workflow);
                backend.reply("GET", "/api/workflows/instances", 200, live);
                auto api = backend.makeApi();
                WorkflowsScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                QElapsedTimer listClock;
                startOnAnswer(backend, QStringLiteral("/api/admin/workflows"), listClock);
                // The list holds just one workflow, so no rows are counted: the `loaded` signal
                // marks the end of the load.
                bool listed = false;
                QObject::connect(&page, &WorkflowsScreen::loaded, &page, [&listed] { listed = true; });
                if (!until([&] { return listClock.isValid() && listed; }))
                    return 1;
                page.repaint();
                listTimes.push_back(ms(listClock));
                // No event loop runs between select() and the time read below, so this covers what
                // choosing the workflow does directly, plus the painting.
                QElapsedTimer editor;
                editor.start();
                page.select(QStringLiteral("wf-big"));
                page.repaint();
                editorTimes.push_back(ms(editor));

                // A new clock starts out invalid, so the workflow list's earlier reply cannot
                // satisfy the wait below.
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/workflows/instances"), clock);
                // The second tab holds the live instances. It is clicked after the watch is set,
                // so a request sent by the click is covered.
                page.findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[1]->click();
                if (!until([&] {
                        // The table is looked up anew on every pass because it may not exist until
                        // its tab is built. The null test has to come before the calls on it.
                        auto *table = page.findChild<RecordsTable *>(QStringLiteral("instances"));
                        return clock.isValid() && table && table->isVisible() && table->model()->rowCount() == instanceCount;
                    }))
                    return 1;
                page.repaint();
                liveTimes.push_back(ms(clock));
            }
        }
        report(taskCount, "tasks shown after their reply", taskTimes);
        report(approvalCount, "approvals inbox shown after its reply", inboxTimes);
        // Uses the approvals' count, as the keystroke filters that same inbox.
        report(approvalCount, "one approvals search keystroke", keys);
        report(instanceCount, "live instances shown after their reply", liveTimes);
        // The first figure is the number of workflows, which stays 1 whatever counts were given;
        // the stages and transitions are named in the text.
        report(1, "workflow list shown (40 stages, 80 transitions)", listTimes);
        report(1, "its editor drawn once chosen", editorTimes);
    }
    return 0;
}
