// Organisation set-up benchmark, against the in-process fake backend, for each record count (1,000,
// 10,000 and 50,000 by default), the median over the runs of
//   - a site's catalogue of that many services (a fifth of them shared) shown: from the
//     catalogue's reply leaving the backend to the first page of cards painted;
//   - one keystroke in the search box: the listing filtered, sorted and its page redrawn;
//   - a picklist set of that many items shown in the configuration builder: from the items' reply
//     leaving the backend to the items painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_orgsetup [runs] [count ...]
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/orgsetup/config_builder_screen.h"
#include "screens/orgsetup/services_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace listbench;

namespace {

json::array catalogue(int count)
{
    static const char *categories[] = {"Consultation", "Lab Test", "Radiology", "Procedure", "Pharmacy", "Dental", "Physiotherapy"};
    json::array list;
    for (int i = 0; i < count; ++i) {
        json::object item{{"id", "SVC" + std::to_string(i)},
                          {"name", "Service " + std::to_string((i * 7919) % count)},
                          {"category", categories[i % 7]},
                          {"price", 1000 + (i * 37) % 200000},
                          {"isActive", i % 9 != 0},
                          {"isBookable", i % 5 == 0}};
        item["siteId"] = i < count / 5 ? json::value(nullptr) : json::value("S1");
        list.push_back(std::move(item));
    }
    return list;
}

json::array picklistItems(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "I" + std::to_string(i)}, {"value", "V" + std::to_string(i)},
                                    {"label", "Choice " + std::to_string(i)}, {"sort_order", i}, {"is_active", i % 10 != 0}});
    return list;
}

// From the reply of a set's items leaving the backend to the items painted, in ms; negative when
// they never show.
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
    QElapsedTimer clock;
    startOnAnswer(backend, QStringLiteral("/api/admin/config/picklists/BIG/items"), clock);
    spawn(&page, page.selectSet(page.sets().front()));
    if (!until([&] { return clock.isValid() && page.items().size() == items.size() && !page.reloading(); }))
        return -1;
    page.repaint();
    return ms(clock);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        const json::array list = catalogue(count);
        std::vector<double> shown, keystroke;
        for (int run = 0; run < a.runs; ++run) {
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
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/service-catalog"), clock);
            picker->setCurrentIndex(1);
            if (!until([&] { return clock.isValid() && page.items().size() == size_t(count) && page.list()->recordsModel()->rowCount() > 0; }))
                return 1;
            page.repaint();
            shown.push_back(ms(clock));

            QElapsedTimer key;
            key.start();
            page.setSearch(QStringLiteral("Service 1"));
            QCoreApplication::processEvents();
            keystroke.push_back(ms(key));
        }
        report(count, "service catalogue shown after its reply", shown);
        report(count, "one search keystroke, filtered, sorted and redrawn", keystroke);
        const json::array items = picklistItems(count);
        std::vector<double> picklist;
        for (int run = 0; run < a.runs; ++run) {
            const double took = picklistShown(items);
            if (took < 0)
                return 1;
            picklist.push_back(took);
        }
        report(count, "picklist set shown after its items' reply", picklist);
    }
    return 0;
}
