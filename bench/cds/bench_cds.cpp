// Decision support benchmark, against the in-process fake backend: the median over several runs of
//   - each list shown, for each record count (1,000, 10,000 and 50,000 by default), from its reply
//     leaving the backend to the rows on screen and painted (the reply read and applied): a site's
//     visits on the decision-support screen and the feedback dashboard's ratings (its rules read
//     last); and a catalogue page of 50 over 20,000 entries;
//   - one rating-filter change on the dashboard (filtered on the client) and one keystroke in the
//     catalogue search (its request leaves; the redraw is timed).
// Replies are written once before the runs, so the backend's own JSON writing is not counted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_cds [runs] [count ...]
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/cds/cds_feedback_screen.h"
#include "screens/cds/cds_screen.h"
#include "screens/cds/disease_catalog_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::string s(int n) { return std::to_string(n); }

QByteArray bytes(const json::value &v) { return QByteArray::fromStdString(json::serialize(v)); }

const QByteArray kJson = QByteArrayLiteral("application/json");

// The minutes are 10 + i % 50, which keeps them at two digits and below 60: visit 0 gets 08:10,
// visit 49 gets 08:59 and visit 50 starts again at 08:10.
QByteArray visits(int n)
{
    // The wait in main expects n rows, so the screen has to list visits of all seven statuses,
    // CLOSED included.
    const char *statuses[] = {"REGISTERED", "WAITING_NURSE", "IN_TRIAGE", "WAITING_DOCTOR", "IN_CONSULT", "WAITING_BILLING", "CLOSED"};
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "V" + s(i)}, {"status", statuses[i % 7]}, {"visitType", "OPD"},
                                    {"patient", json::object{{"firstName", "Name" + s(i)}, {"lastName", "Family" + s(i % 97)}}},
                                    {"createdAt", "2026-03-04T08:" + s(10 + i % 50) + ":00Z"}});
    return bytes(list);
}

// Ratings go round by i % 4, so each filter option that picks one rating matches about a quarter
// of the items.
QByteArray dashboard(int n)
{
    const char *ratings[] = {"HELPFUL", "PARTIALLY_HELPFUL", "NOT_HELPFUL", "HARMFUL"};
    json::array items;
    for (int i = 0; i < n; ++i)
        items.push_back(json::object{{"id", "F" + s(i)}, {"rating", ratings[i % 4]}, {"clinicianNotes", "Note " + s(i)},
                                     {"createdAt", "2026-03-04T08:00:00Z"}});
    // The last figure takes what the divisions leave, so the four always add up to the total: for
    // n = 1,002 they are 250, 250, 250 and 252.
    return bytes(json::object{{"total", n}, {"helpful", n / 4}, {"partiallyHelpful", n / 4}, {"notHelpful", n / 4}, {"harmful", n - 3 * (n / 4)},
                              {"helpfulRate", 25}, {"feedbackItems", items}});
}

// Only the figures follow the total; the rows are one page of 50, as the server would send it. For
// 20,000 entries the stats report 2,000 hidden, while rows 0, 10, 20, 30 and 40 of the page are
// marked so.
QByteArray cataloguePage(int total)
{
    json::array rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(json::object{{"id", "dx-" + s(i)}, {"diseaseName", "Disease " + s(i)}, {"diseaseCode", "DC-" + s(i)},
                                    {"icdCode", "A" + s(i)}, {"category", "Infectious"}, {"isHidden", i % 10 == 0}});
    json::array categories;
    for (int c = 0; c < 22; ++c)
        categories.push_back(json::string("Category " + s(c)));
    return bytes(json::object{{"rows", rows}, {"total", total}, {"stats", json::object{{"total", total}, {"hidden", total / 10}, {"categories", categories}}}});
}

// Returns -1 for a table that is missing or not visible, which no expected count can equal. A
// table already filled but still hidden therefore does not count as shown.
int rowsOf(QWidget *w, const char *name)
{
    auto *t = w->findChild<RecordsTable *>(QString::fromLatin1(name));
    return t && t->isVisible() ? t->model()->rowCount() : -1;
}

// Filled in by position, so the order of the fields matters. The path has to name the last reply
// the screen needs, or the time would include waiting for later ones.
struct Case
{
    const char *name;
    QString path;      // the reply the clock starts at
    std::function<void(FakeBackend &)> script;
    // Returns a new widget without a parent; showOnce hands it to a unique_ptr, which then owns
    // it.
    std::function<QWidget *(DesktopApi *)> make;
    std::function<bool(QWidget *)> shown;
};

// The backend, api and screen belong to the caller, which goes on using the screen after the first
// paint. The replies are scripted and the clock armed before the screen is made, so its first
// request is already covered.
double showOnce(const Case &c, FakeBackend &backend, std::unique_ptr<DesktopApi> &api, std::unique_ptr<QWidget> &screen)
{
    c.script(backend);
    QElapsedTimer clock;
    listbench::startOnAnswer(backend, c.path, clock);
    api = backend.makeApi();
    screen.reset(c.make(api.get()));
    screen->resize(1300, 900);
    screen->show();
    // The clock is tested first, so the screen is not looked at before the reply has left.
    listbench::until([&] { return clock.isValid() && c.shown(screen.get()); });
    // Draws synchronously, so the returned time includes the painting.
    screen->repaint();
    return listbench::ms(clock);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const listbench::Args a = listbench::args(argc, argv);
    const QByteArray sites = bytes(json::parse(R"([{"id":"S1","name":"Main Hospital"}])"));
    const QByteArray rules = bytes(json::parse(R"({"data":[{"id":"R1","name":"Missing vitals","ruleType":"MISSING_FIELD","isActive":true}]})"));
    for (const int n : a.counts) {
        // Written with thousands separators, as in 50,000, which just fills the six-character
        // column of the printed lines.
        const std::string count = QLocale(QLocale::English).toString(n).toStdString();
        const QByteArray visitReply = visits(n);
        const QByteArray dashboardReply = dashboard(n);
        // The dashboard lists at most kListed ratings, so beyond that limit a wait for n rows
        // would never be met.
        const int listed = std::min(n, CdsFeedbackScreen::kListed);
        // The scripts capture the reply bytes by reference, so those must be declared earlier and
        // outlive the cases. The order counts too: the rating filter is timed for index 1.
        const std::vector<Case> cases{
            {"a site's visits", QStringLiteral("/api/visits"),
             [&](FakeBackend &b) {
                 b.replyBytes("GET", QStringLiteral("/api/sites"), 200, sites, kJson);
                 b.replyBytes("GET", QStringLiteral("/api/visits"), 200, visitReply, kJson);
             },
             [](DesktopApi *api) -> QWidget * { return new CdsScreen(api); }, [n](QWidget *w) { return rowsOf(w, "visits") == n; }},
            {"the feedback dashboard's ratings", QStringLiteral("/api/cds/gap-rules"),
             [&](FakeBackend &b) {
                 b.replyBytes("GET", QStringLiteral("/api/cds/feedback/dashboard"), 200, dashboardReply, kJson);
                 b.replyBytes("GET", QStringLiteral("/api/cds/gap-rules"), 200, rules, kJson);
             },
             [](DesktopApi *api) -> QWidget * { return new CdsFeedbackScreen(api); },
             [listed](QWidget *w) { return rowsOf(w, "feedback") == listed; }},
        };
        // Runs parallel to cases: shown[i] collects one time per run for cases[i].
        std::vector<std::vector<double>> shown(cases.size());
        std::vector<double> filterChanges;
        for (int run = 0; run < a.runs; ++run) {
            // Each case gets a new backend, api and screen, so no screen starts with data or
            // scripted replies left from the one before.
            for (size_t i = 0; i < cases.size(); ++i) {
                FakeBackend backend;
                std::unique_ptr<DesktopApi> api;
                std::unique_ptr<QWidget> screen;
                shown[i].push_back(showOnce(cases[i], backend, api, screen));
                // Index 1 is the dashboard, the case whose screen is searched for the rating
                // filter.
                if (i == 1) {
                    auto *filter = screen->findChild<QComboBox *>(QStringLiteral("ratingFilter"));
                    // Starts at 1 because choosing the index already current emits no change, and
                    // a new filter is taken to stand at 0. Each run adds count() - 1 samples.
                    for (int option = 1; option < filter->count(); ++option) {
                        QElapsedTimer change;
                        change.start();
                        filter->setCurrentIndex(option);
                        screen->repaint();
                        // Nanoseconds divided by 1e6 keep the fraction, so 2,500,000 ns is 2.5 ms;
                        // elapsed() would give whole milliseconds only.
                        filterChanges.push_back(change.nsecsElapsed() / 1e6);
                    }
                }
                // The screen goes first, while the api it was given still exists. The next line
                // then carries out deletions queued by deleteLater, which would otherwise wait for
                // an event loop that main never enters.
                screen.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        for (size_t i = 0; i < cases.size(); ++i)
            std::printf("%6s %-40s reply leaving the backend to painted %7.1f ms (median)\n", count.c_str(), cases[i].name,
                        listbench::median(shown[i]));
        std::printf("%6s %-40s %.1f ms (median)\n", count.c_str(), "one rating-filter change", listbench::median(filterChanges));
        // Shows the figures of each count as soon as they are ready, even when the output goes to
        // a pipe or a file.
        std::fflush(stdout);
    }

    // A catalogue page of 50 over 20,000 entries, and a keystroke in its search.
    const QByteArray page = cataloguePage(20000);
    // The wait expects the 50 rows that cataloguePage always builds. The page has a fixed size, so
    // this case stands outside the loop over the counts.
    const Case catalogue{"a catalogue page over 20,000 entries", QStringLiteral("/api/admin/disease-catalog"),
                         [&](FakeBackend &b) { b.replyBytes("GET", QStringLiteral("/api/admin/disease-catalog"), 200, page, kJson); },
                         [](DesktopApi *api) -> QWidget * { return new DiseaseCatalogScreen(api, QStringLiteral("PLATFORM_SUPER_ADMIN")); },
                         [](QWidget *w) { return rowsOf(w, "diseases") == 50; }};
    std::vector<double> pageShown, keys;
    for (int run = 0; run < a.runs; ++run) {
        FakeBackend backend;
        std::unique_ptr<DesktopApi> api;
        std::unique_ptr<QWidget> screen;
        pageShown.push_back(showOnce(catalogue, backend, api, screen));
        auto *search = screen->findChild<TextField *>(QStringLiteral("search"));
        const QString typed = QStringLiteral("malaria");
        // Types the word letter by letter, "m", "ma" and so on to "malaria", for seven samples a
        // run.
        for (int k = 1; k <= typed.size(); ++k) {
            QElapsedTimer key;
            key.start();
            // No events are processed between letters, so replies to the searches are not read
            // here and stay out of the figure.
            search->setText(typed.left(k));
            screen->repaint();
            keys.push_back(key.nsecsElapsed() / 1e6);
        }
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The width of 47 is the 6 + 1 + 40 characters of the lines above, which have a count in
    // front, so the figures line up.
    std::printf("%-47s reply leaving the backend to painted %7.1f ms (median)\n", catalogue.name, listbench::median(pageShown));
    std::printf("%-47s %.1f ms (median)\n", "one keystroke in the catalogue search", listbench::median(keys));
    return 0;
}
