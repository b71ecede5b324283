// Laboratory benchmark: the median over several runs of
//   - the laboratory queue, for each record count (1,000, 10,000 and 50,000 orders by default):
//     from the orders reply leaving the backend to the table painted (the reply read, filtered,
//     counted and shown);
//   - one keystroke in the queue's search: the refiltered table repainted, once with every row
//     still shown and once narrowing the rows;
//   - the laboratory inventory, for each record count, with that many stock batches of 300 items:
//     from the stock reply leaving the backend to the stock table painted; and one keystroke in
//     its search;
//   - the imaging inbox, for each record count: from the inbox reply leaving the backend to the
//     table painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_lab [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "screens/lab/lab_inventory_screen.h"
#include "screens/lab/lab_screen.h"
#include "screens/lab/radiology_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace listbench;

namespace {

// Builds the queue's reply as a "data" array of orders. Statuses cycle in fives and visits in
// threes, so orders 0, 1 and 2 belong to visit V0.
json::object ordersReply(int count)
{
    json::array rows;
    const char *statuses[] = {"ORDERED", "SAMPLE_COLLECTED", "PROCESSING", "COMPLETED", "CANCELLED"};
    for (int i = 0; i < count; ++i) {
        json::object o;
        o["id"] = "O" + std::to_string(i);
        o["status"] = statuses[i % 5];
        // 1 + i % 9 stays between 1 and 9, so the written 0 in front keeps the day at two digits:
        // order 9 is back at 2025-03-01.
        o["createdAt"] = "2025-03-0" + std::to_string(1 + i % 9) + "T08:00:00Z";
        o["visitId"] = "V" + std::to_string(i / 3);
        // Every phone starts with 0772, so the 7 that main() types first occurs in all of the
        // orders.
        o["patient"] = json::object{{"firstName", "Patient" + std::to_string(i)}, {"lastName", "Namusoke"},
                                    {"patientCode", "PT-" + std::to_string(10000 + i)}, {"phone", "0772" + std::to_string(i)}};
        o["testsJson"] = json::array{json::object{{"name", "Full Blood Count"}}, json::object{{"name", "Malaria RDT"}},
                                     json::object{{"name", "Glucose"}}};
        o["visit"] = json::object{{"visitType", i % 4 ? "OPD" : "LAB_ONLY"}};
        o["invoicePaid"] = i % 2 == 0;
        // Index 3 in the status list is COMPLETED, so orders 3, 8, 13 and so on are the ones with
        // a result. Changing the order of the statuses would break that match.
        if (i % 5 == 3)
            o["results"] = json::array{json::object{{"resultJson", json::array{json::object{{"testName", "Hb"}, {"result", "13"}}}}}};
        rows.push_back(std::move(o));
    }
    return json::object{{"data", std::move(rows)}};
}

// Item ids repeat after 300, the number of items that itemsReply() makes, so a batch refers to an
// item that exists. With 1,000 batches, items 0 to 99 get four batches and the rest three.
json::object stockReply(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"itemId", "I" + std::to_string(i % 300)}, {"batchNo", "B" + std::to_string(i)},
                                    {"qtyOnHand", i % 50}, {"expiryDate", "2026-0" + std::to_string(1 + i % 9) + "-15"}});
    return json::object{{"data", std::move(rows)}};
}

// i % 4 picks the status and also decides where scheduled_for is null, so the requests without a
// time are the ones still REQUESTED.
json::object imagingReply(int count)
{
    const char *statuses[] = {"REQUESTED", "SCHEDULED", "DONE", "REPORTED"};
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "R" + std::to_string(i)}, {"type", i % 3 ? "XRAY" : "ULTRASOUND"}, {"body_part", "Chest"},
                                    {"patient_name", "Patient " + std::to_string(i)}, {"patient_code", "PT-" + std::to_string(10000 + i)},
                                    {"priority", i % 7 ? "ROUTINE" : "URGENT"}, {"status", statuses[i % 4]},
                                    {"created_at", "2025-03-0" + std::to_string(1 + i % 9) + "T08:00:00Z"},
                                    {"scheduled_for", i % 4 ? json::value("2025-03-10T09:30:00Z") : json::value(nullptr)}});
    return json::object{{"data", std::move(rows)}};
}

// The 300 must stay equal to the modulus in stockReply(); fewer items would leave batches with no
// item.
json::object itemsReply()
{
    json::array rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(json::object{{"id", "I" + std::to_string(i)}, {"name", "Reagent " + std::to_string(i)}, {"sku", "LAB-" + std::to_string(i)}});
    return json::object{{"data", std::move(rows)}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        // One backend and api serve the runs of a count; the screen is new each run, so it reads
        // its lists again.
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
        backend.reply("GET", "/api/service-catalog", 200, json::object{{"data", json::array()}});
        backend.reply("GET", "/api/lab-panels", 200, json::object{{"data", json::array()}});
        backend.reply("GET", "/api/lab-orders", 200, ordersReply(count));
        auto api = backend.makeApi();
        QElapsedTimer clock;
        // Arms the clock to start as this path's reply leaves the backend, so the time the screen
        // takes to ask is left out.
        startOnAnswer(backend, QStringLiteral("/api/lab-orders"), clock);

        std::vector<double> shown, keystroke, narrowing;
        for (int run = 0; run < a.runs; ++run) {
            // Without this the clock would still be valid from the previous run and would count as
            // started before this run's reply.
            clock.invalidate();
            auto *queue = new LabScreen(api.get());
            queue->resize(1400, 900);
            queue->show();
            // Waits for both the clock and the full number of orders, since a started clock only
            // shows that the reply has left.
            until([&] { return clock.isValid() && queue->orders().size() == std::size_t(count); });
            // repaint() paints before it returns, so the paint is inside the time read next;
            // update() would merely schedule it.
            queue->repaint();
            shown.push_back(ms(clock));

            QLineEdit *search = queue->findChild<TextField *>(QStringLiteral("labSearch"))->lineEdit();
            search->setFocus();
            QElapsedTimer key;
            key.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
            QCoreApplication::sendEvent(search, &press);
            queue->repaint();
            keystroke.push_back(ms(key));

            // A keystroke that changes which rows show: "patient1" to "patient12" (a tenth of them).
            search->setText(QStringLiteral("patient1"));
            // Lets the work caused by setText() finish outside the timing, so the next figure
            // holds the one narrowing key.
            QCoreApplication::processEvents();
            key.start();
            QKeyEvent narrow(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
            QCoreApplication::sendEvent(search, &narrow);
            queue->repaint();
            narrowing.push_back(ms(key));
            delete queue;
            // No exec() loop is running and processEvents() leaves deferred deletions waiting, so
            // they are sent by hand here; otherwise objects released with deleteLater() would pile
            // up from run to run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("%6d lab orders: reply leaving the backend to the queue painted %7.1f ms; keystroke, every row "
                    "still shown %6.1f ms; keystroke narrowing the rows %6.1f ms\n",
                    count, median(shown), median(keystroke), median(narrowing));
        // Shows this count's line at once even when the output goes to a file or pipe, since
        // larger counts take longer.
        std::fflush(stdout);
    }

    // The inventory: stock batches of 300 items, and the imaging inbox.
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply("GET", "/api/items", 200, itemsReply());
        backend.reply("GET", "/api/inventory", 200, stockReply(count));
        backend.reply("GET", "/api/inventory/reorder-alerts", 200, json::object{{"data", json::array()}});
        backend.reply("GET", "/api/imaging/inbox", 200, imagingReply(count));
        backend.reply("GET", "/api/*", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
        auto api = backend.makeApi();
        QElapsedTimer clock;
        std::vector<double> stockShown, stockKey, inboxShown;
        for (int run = 0; run < a.runs; ++run) {
            // Armed again in each run because the same clock is moved to the inbox path further
            // down. The invalidate() after it clears the time left by the previous inbox.
            startOnAnswer(backend, QStringLiteral("/api/inventory"), clock);
            clock.invalidate();
            auto *stock = new LabInventoryScreen(api.get());
            stock->resize(1400, 900);
            stock->show();
            until([&] { return clock.isValid() && stock->stock().size() == std::size_t(count); });
            stock->repaint();
            stockShown.push_back(ms(clock));
            // Looked up by type, without a name, so this takes the first TextField that the search
            // through the children meets.
            QLineEdit *search = stock->findChild<TextField *>()->lineEdit();
            search->setFocus();
            QElapsedTimer key;
            key.start();
            // Batch numbers begin with B, so the typed letter occurs in each batch.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
            QCoreApplication::sendEvent(search, &press);
            stock->repaint();
            stockKey.push_back(ms(key));
            // The stock screen goes before the inbox is built, so its work does not add to the
            // inbox figure.
            delete stock;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            startOnAnswer(backend, QStringLiteral("/api/imaging/inbox"), clock);
            clock.invalidate();
            auto *inbox = new RadiologyScreen(api.get());
            inbox->resize(1400, 900);
            inbox->show();
            until([&] { return clock.isValid() && inbox->requests().size() == std::size_t(count); });
            inbox->repaint();
            inboxShown.push_back(ms(clock));
            delete inbox;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("%6d lab stock batches: reply leaving the backend to the table painted %7.1f ms; keystroke %6.1f ms\n", count,
                    median(stockShown), median(stockKey));
        std::printf("%6d imaging requests: reply leaving the backend to the inbox painted %7.1f ms\n", count, median(inboxShown));
        std::fflush(stdout);
    }
    return 0;
}
