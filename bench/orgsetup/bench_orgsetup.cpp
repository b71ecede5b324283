// Organisation set-up benchmark, against the in-process fake backend: the median over several runs of
//   - a site's catalogue of 5,000 services (1,000 of them shared) shown: from the catalogue's reply
//     to the first page of cards on screen;
//   - one keystroke in the search box: the listing filtered, sorted and its page redrawn;
//   - a picklist set of 2,000 items shown in the configuration builder: from the items' reply to
//     the items on screen.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_orgsetup [runs]
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/orgsetup/config_builder_screen.h"
#include "screens/orgsetup/services_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

json::array catalogue()
{
    static const char *categories[] = {"Consultation", "Lab Test", "Radiology", "Procedure", "Pharmacy", "Dental", "Physiotherapy"};
    json::array list;
    for (int i = 0; i < 5000; ++i) {
        json::object item{{"id", "SVC" + std::to_string(i)},
                          {"name", "Service " + std::to_string((i * 7919) % 5000)},
                          {"category", categories[i % 7]},
                          {"price", 1000 + (i * 37) % 200000},
                          {"isActive", i % 9 != 0},
                          {"isBookable", i % 5 == 0}};
        item["siteId"] = i < 1000 ? json::value(nullptr) : json::value("S1");
        list.push_back(std::move(item));
    }
    return list;
}

json::array picklistItems()
{
    json::array list;
    for (int i = 0; i < 2000; ++i)
        list.push_back(json::object{{"id", "I" + std::to_string(i)}, {"value", "V" + std::to_string(i)},
                                    {"label", "Choice " + std::to_string(i)}, {"sort_order", i}, {"is_active", i % 10 != 0}});
    return list;
}

// From the reply of a 2,000-item set to its items on screen, in ms; negative when it never shows.
double picklistShown(const json::array &items)
{
    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "code": "MAIN", "name": "Main Hospital"}])"));
    backend.reply("GET", "/api/admin/config/picklists", 200,
                  json::parse(R"([{"id": "BIG", "key": "BIG", "name": "Big set", "scope": "ORG", "site_id": null, "is_active": true}])"));
    backend.reply("GET", "/api/admin/config/picklists/BIG/items", 200, items);
    auto api = backend.makeApi();
    ConfigBuilderScreen page(api.get(), 0);
    page.resize(1200, 900);
    page.show();
    if (!QTest::qWaitFor([&] { return page.sets().size() == 1 && !page.reloading(); }, 5000))
        return -1;
    spawn(&page, page.selectSet(page.sets().front()));
    if (!QTest::qWaitFor([&] { return !backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/config/picklists/BIG/items")).isEmpty(); }, 5000))
        return -1;
    QElapsedTimer clock;
    clock.start();
    while (page.items().size() != 2000 || page.reloading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const json::array list = catalogue();
    std::vector<double> shown, keystroke;
    for (int run = 0; run < runs; ++run) {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
        backend.reply("GET", "/api/service-catalog", 200, list);
        auto api = backend.makeApi();
        ServicesScreen page(api.get());
        page.resize(1200, 900);
        page.show();
        auto *picker = page.findChild<QComboBox *>(QStringLiteral("site"));
        if (!QTest::qWaitFor([picker] { return picker->count() == 2; }, 5000))
            return 1;
        picker->setCurrentIndex(1);
        // The clock starts when the catalogue's request has been answered.
        QElapsedTimer clock;
        if (!QTest::qWaitFor([&] { return !backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/service-catalog")).isEmpty(); }, 5000))
            return 1;
        clock.start();
        while (page.items().size() != 5000 || page.list()->recordsModel()->rowCount() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
        shown.push_back(double(clock.nsecsElapsed()) / 1e6);

        QElapsedTimer key;
        key.start();
        page.setSearch(QStringLiteral("Service 1"));
        QCoreApplication::processEvents();
        keystroke.push_back(double(key.nsecsElapsed()) / 1e6);
    }
    std::printf("catalogue of 5,000 services (1,000 shared) shown after its reply: %.1f ms (median of %d)\n", median(shown), runs);
    std::printf("one search keystroke, filtered, sorted and redrawn:               %.1f ms\n", median(keystroke));
    const json::array items = picklistItems();
    std::vector<double> picklist;
    for (int run = 0; run < runs; ++run) {
        const double ms = picklistShown(items);
        if (ms < 0)
            return 1;
        picklist.push_back(ms);
    }
    std::printf("picklist set of 2,000 items shown after its reply:                %.1f ms\n", median(picklist));
    return 0;
}
