// Pharmacy benchmark: the median over several runs of
//   - for each record count (1,000, 10,000 and 50,000 by default), from the list's reply leaving
//     the in-process fake backend to the list painted (the reply read and applied): the dispensed
//     history with that many items, and the stock page with that many items (3 batches each);
//   - from asking to having it on screen (the reply included, the window repainted): the
//     prescription queue at "All time" (500 items in 200 visits) and the stock tab (2,000 items
//     and 6,000 batches), and the longest time the window is blocked by one keystroke in the stock
//     tab's search.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_pharmacy [runs] [count ...]
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "screens/pharmacy/stock_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Row i belongs to visit i % visits, so the rows of one visit are spread over the list instead of
// standing together: with 500 rows and 200 visits, V0 takes rows 0, 200 and 400, V0 to V99 hold
// three items each and V100 to V199 two. `visits` must be above zero, as it is the divisor.
json::value prescriptions(int count, int visits, const char *status)
{
    json::array rows;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back(json::object{
            {"id", "P" + n}, {"status", status}, {"visitId", "V" + std::to_string(i % visits)},
            {"drugName", "Drug " + std::to_string(i % 300)}, {"dosage", "1 tab"}, {"frequency", "TID"}, {"duration", "5 days"},
            {"quantity", 10}, {"unitPrice", 1500}, {"prescriberName", "Dr. Okot"}, {"createdAt", "2025-03-07T08:00:00Z"},
            {"dispensedAt", "2025-03-07T09:00:00Z"}, {"cancellationReason", i % 7 ? "" : "Out of stock"},
            {"patient", json::object{{"firstName", "Patient"}, {"lastName", n}}},
            {"visit", json::object{{"visitCode", "V-" + n}, {"visitType", "OUTPATIENT"}, {"createdAt", "2025-03-07T08:00:00Z"}}}});
    }
    return rows;
}

// The ids run from I0 to I(count - 1); batches() builds its itemId in the same form, so the two
// must change together or the batches no longer match an item.
json::value items(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "I" + std::to_string(i)}, {"name", "Drug " + std::to_string(i)},
                                    {"sku", "SKU-" + std::to_string(i)}, {"unit", "tab"}, {"itemType", "DRUG"},
                                    {"sellingPrice", 1500}, {"reorderLevel", 10}});
    return rows;
}

// Batch i goes to item i % itemCount, so 6,000 batches over 2,000 items give item 0 the batches 0,
// 2000 and 4000. As 2,000 is a multiple of 40, those three hold the same quantity (0 for item 0, 1
// for item 1); as it is not a multiple of 3, just one of them has the 2025 expiry date.
// `itemCount` must be above zero once there are batches to make.
json::value batches(int count, int itemCount)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "B" + std::to_string(i)}, {"itemId", "I" + std::to_string(i % itemCount)},
                                    {"batchNo", "BN-" + std::to_string(i)}, {"qtyOnHand", i % 40},
                                    {"expiryDate", i % 3 ? "2027-01-31" : "2025-01-31"}});
    return rows;
}

// Runs `start`, then the event loop until `done` holds; answers the milliseconds it took.
double timeUntil(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    // Called with the clock already running, so work that `start` does before it returns is
    // counted too.
    start();
    // The 5 is an upper limit in milliseconds, not a wait: the call returns once no events are
    // left, and `done` is tested again. There is no time limit, so a condition that never holds
    // keeps the benchmark here.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more turn, so that updates queued by the change that made `done` true are counted as
    // well.
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The untimed counterpart of timeUntil(), for bringing a screen to rest before a measurement; it
// too waits without a limit.
void settle(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    using listbench::median;
    // Comes before args() because QApplication takes argc by reference and removes the options Qt
    // itself understands, leaving the runs and counts.
    QApplication app(argc, argv);
    const listbench::Args a = listbench::args(argc, argv);
    for (const int n : a.counts) {
        std::vector<double> history, stockPage;
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1"}])"));
        backend.reply("GET", "/api/items", 200, items(n));
        backend.reply("GET", "/api/inventory", 200, batches(3 * n, n));
        backend.reply("GET", "/api/inventory/alerts", 200, json::parse(R"({"lowStock": [], "expiring": []})"));
        // The max keeps the visit count at one or more: n / 3 is 0 for a count below 3, and
        // prescriptions() divides by it.
        backend.reply("GET", "/api/prescription-items", 200, prescriptions(n, std::max(1, n / 3), "DISPENSED"));
        auto api = backend.makeApi();
        QElapsedTimer clock;
        for (int run = 0; run < a.runs; ++run) {
            {
                PharmacyRxQueue tab(api.get(), QStringLiteral("PHARMACIST"));
                tab.resize(1180, 860);
                tab.show();
                // The tab's opening load has to end first, so that its work stays out of the
                // history's figure.
                settle([&] { return tab.isBooted() && !tab.isLoading(); });
                // The clock still runs from the run before; unless it is invalidated, the
                // isValid() test below would hold before this run's reply has left.
                clock.invalidate();
                listbench::startOnAnswer(backend, QStringLiteral("/api/prescription-items"), clock);
                tab.showHistory(true);
                listbench::until([&] { return clock.isValid() && !tab.isLoading() && tab.historyList().size() == std::size_t(n); });
                // repaint() paints before it returns, whereas update() would only queue the
                // painting and leave it out of the time read next.
                tab.repaint();
                history.push_back(listbench::ms(clock));
            }
            // processEvents() leaves deleteLater() objects alone when no event loop is running, so
            // they are deleted here, outside the timed stretch, and do not pile up over the runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            {
                clock.invalidate();
                // Armed before the page exists, since the page asks for its data by itself on
                // opening, with no later call to trigger it.
                listbench::startOnAnswer(backend, QStringLiteral("/api/inventory"), clock);
                StockScreen page(api.get());
                page.resize(1180, 860);
                page.show();
                listbench::until([&] { return clock.isValid() && page.items().size() == std::size_t(n); });
                page.repaint();
                stockPage.push_back(listbench::ms(clock));
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The clock is declared after the backend and so destroyed before it; with the hook
        // emptied, no late answer can reach it.
        backend.onAnswer = nullptr;
        std::printf("%6d dispensed history items: reply leaving the backend to painted %7.1f ms\n", n, median(history));
        std::printf("%6d stock page items:        reply leaving the backend to painted %7.1f ms\n", n, median(stockPage));
        // Shows each count's figures as soon as they are ready, even when the output goes to a
        // pipe or a file and is buffered.
        std::fflush(stdout);
    }

    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1"}])"));
    backend.reply("GET", "/api/items", 200, items(2000));
    backend.reply("GET", "/api/inventory", 200, batches(6000, 2000));
    backend.reply("GET", "/api/inventory/alerts", 200, json::parse(R"({"lowStock": [], "expiring": []})"));
    auto api = backend.makeApi();
    std::vector<double> pending, stockTab, keystroke;
    for (int run = 0; run < a.runs; ++run) {
        {
            backend.reply("GET", "/api/prescription-items", 200, prescriptions(500, 200, "PENDING"));
            PharmacyRxQueue tab(api.get(), QStringLiteral("PHARMACIST"));
            tab.resize(1180, 860);
            tab.show();
            settle([&] { return tab.isBooted() && !tab.isLoading() && tab.pendingList().size() == 500; });
            // The condition is tested as soon as setDayWindow() returns, so the reload is measured
            // only if the loading flag is already up by then.
            pending.push_back(timeUntil([&] { tab.setDayWindow(std::nullopt); }, [&] { return !tab.isLoading(); }));
        }
        {
            PharmacyStock tab(api.get());
            tab.resize(1180, 860);
            tab.show();
            settle([&] { return tab.items().size() == 2000; });
            bool loaded = false;
            stockTab.push_back(timeUntil([&] {
                // The tab and the flag are passed as parameters, not captured: the coroutine's
                // frame keeps its own copies of the pointers, while captures would die with the
                // temporary lambda once _load() suspends.
                spawn(&tab, [](PharmacyStock *t, bool *flag) -> QCoro::Task<void> {
                    co_await t->_load();
                    *flag = true;
                }(&tab, &loaded));
            }, [&] { return loaded; }));
            QElapsedTimer clock;
            clock.start();
            double worst = 0;
            for (const QChar c : QStringLiteral("drug 1")) {
                clock.restart();
                tab.setSearch(QString(c));
                QCoreApplication::processEvents();
                // Keeps the slowest of the run's six keystrokes, so the figure printed at the end
                // is the median of each run's worst, not of all keystrokes.
                worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
            }
            keystroke.push_back(worst);
        }
    }
    std::printf("prescription queue, All time (500 items, 200 visits): %.1f ms\n", median(pending));
    std::printf("stock tab (2,000 items, 6,000 batches):             %.1f ms\n", median(stockTab));
    std::printf("stock tab search, worst keystroke:                  %.1f ms\n", median(keystroke));
    return 0;
}
