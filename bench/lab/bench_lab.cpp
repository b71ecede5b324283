// Laboratory benchmark: the median over several runs of
//   - the laboratory queue with 5,000 orders: from the screen's start to the table shown, and the
//     part of it spent after the orders reply arrived (filtering, counting, the table, a paint);
//   - one keystroke in the queue's search: the refiltered table repainted, once with every row
//     still shown and once narrowing the rows;
//   - the laboratory inventory with 3,000 stock batches: from its start to the stock table shown,
//     and the part after the last reply.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_lab [runs]
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "screens/lab/lab_inventory_screen.h"
#include "screens/lab/lab_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

json::object ordersReply(int count)
{
    json::array rows;
    const char *statuses[] = {"ORDERED", "SAMPLE_COLLECTED", "PROCESSING", "COMPLETED", "CANCELLED"};
    for (int i = 0; i < count; ++i) {
        json::object o;
        o["id"] = "O" + std::to_string(i);
        o["status"] = statuses[i % 5];
        o["createdAt"] = "2025-03-0" + std::to_string(1 + i % 9) + "T08:00:00Z";
        o["visitId"] = "V" + std::to_string(i / 3);
        o["patient"] = json::object{{"firstName", "Patient" + std::to_string(i)}, {"lastName", "Namusoke"},
                                    {"patientCode", "PT-" + std::to_string(10000 + i)}, {"phone", "0772" + std::to_string(i)}};
        o["testsJson"] = json::array{json::object{{"name", "Full Blood Count"}}, json::object{{"name", "Malaria RDT"}},
                                     json::object{{"name", "Glucose"}}};
        o["visit"] = json::object{{"visitType", i % 4 ? "OPD" : "LAB_ONLY"}};
        o["invoicePaid"] = i % 2 == 0;
        if (i % 5 == 3)
            o["results"] = json::array{json::object{{"resultJson", json::array{json::object{{"testName", "Hb"}, {"result", "13"}}}}}};
        rows.push_back(std::move(o));
    }
    return json::object{{"data", std::move(rows)}};
}

json::object stockReply(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"itemId", "I" + std::to_string(i % 300)}, {"batchNo", "B" + std::to_string(i)},
                                    {"qtyOnHand", i % 50}, {"expiryDate", "2026-0" + std::to_string(1 + i % 9) + "-15"}});
    return json::object{{"data", std::move(rows)}};
}

json::object itemsReply()
{
    json::array rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(json::object{{"id", "I" + std::to_string(i)}, {"name", "Reagent " + std::to_string(i)}, {"sku", "LAB-" + std::to_string(i)}});
    return json::object{{"data", std::move(rows)}};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Waits for `done`, noting when the last request arrived at the backend.
template<typename Done>
void waitFor(FakeBackend &backend, qsizetype requests, Done done, QElapsedTimer &sinceRequests)
{
    bool seen = false;
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!seen && backend.requests().size() >= requests) {
            seen = true;
            sinceRequests.start();
        }
    }
    if (!seen)
        sinceRequests.start();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::object{{"data", json::array{json::object{{"id", "S1"}}}}});
    backend.reply("GET", "/api/service-catalog", 200, json::object{{"data", json::array()}});
    backend.reply("GET", "/api/lab-panels", 200, json::object{{"data", json::array()}});
    backend.reply("GET", "/api/lab-orders", 200, ordersReply(5000));
    backend.reply("GET", "/api/items", 200, itemsReply());
    backend.reply("GET", "/api/inventory", 200, stockReply(3000));
    backend.reply("GET", "/api/inventory/reorder-alerts", 200, json::object{{"data", json::array()}});
    auto api = backend.makeApi();

    std::vector<double> queueTotal, queueAfter, keystroke, narrowing, stockTotal, stockAfter;
    for (int run = 0; run < runs; ++run) {
        backend.clear();
        QElapsedTimer total;
        total.start();
        auto *queue = new LabScreen(api.get());
        queue->resize(1400, 900);
        queue->show();
        QElapsedTimer after;
        // The orders request is the fourth (sites, catalogue, panels, orders).
        waitFor(backend, 4, [&] { return queue->orders().size() == 5000; }, after);
        queue->repaint();
        queueTotal.push_back(ms(total));
        queueAfter.push_back(ms(after));

        QLineEdit *search = queue->findChild<TextField *>(QStringLiteral("labSearch"))->lineEdit();
        search->setFocus();
        QElapsedTimer key;
        key.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        QCoreApplication::sendEvent(search, &press);
        queue->repaint();
        keystroke.push_back(ms(key));

        // A keystroke that changes which rows show: "patient1" (1,111 rows) to "patient12" (111).
        search->setText(QStringLiteral("patient1"));
        QCoreApplication::processEvents();
        key.start();
        QKeyEvent narrow(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
        QCoreApplication::sendEvent(search, &narrow);
        queue->repaint();
        narrowing.push_back(ms(key));
        delete queue;

        backend.clear();
        total.start();
        auto *stock = new LabInventoryScreen(api.get());
        stock->resize(1400, 900);
        stock->show();
        waitFor(backend, 4, [&] { return stock->stock().size() == 3000; }, after);
        stock->repaint();
        stockTotal.push_back(ms(total));
        stockAfter.push_back(ms(after));
        delete stock;
    }
    std::printf("lab queue, 5,000 orders: start to shown %.1f ms median; after the last request %.1f ms\n",
                median(queueTotal), median(queueAfter));
    std::printf("lab queue search, one keystroke refiltering 5,000 orders, every row still shown: %.1f ms median\n", median(keystroke));
    std::printf("lab queue search, one keystroke narrowing 1,111 shown rows to 111: %.1f ms median\n", median(narrowing));
    std::printf("lab inventory, 3,000 batches: start to shown %.1f ms median; after the last request %.1f ms\n",
                median(stockTotal), median(stockAfter));
    return 0;
}
