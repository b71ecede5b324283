// Finance office benchmark, against the in-process fake backend, with a record count (10,000 when
// none is given): the median over several runs of
//   - a cashbook day of that many movements, from the request to its table painted, and one
//     search keystroke (the filter and the five tiles summed again);
//   - that many refund requests, and that many ledger entries, from the request to the table
//     painted, and one search keystroke in each;
//   - that many expenditures, from the screen's start to the table painted, and one search
//     keystroke;
//   - one keystroke in the sales report's search over 500 rows.
// A search's keys are the first typed into it (the list becomes filtered) and the next one.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_finance [records] [runs]
#include "kit/web_kit.h"
#include "screens/finance/expenditures_screen.h"
#include "screens/finance/finance_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::string n(int i) { return std::to_string(i); }

json::object cashbook(int count)
{
    json::array list;
    const char *types[] = {"PAYMENT", "PAYMENT", "REFUND", "EXPENDITURE", "OTHER_INCOME"};
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"type", types[i % 5]}, {"amount", 1000 + (i * 37) % 90000}, {"createdAt", "2026-03-02T09:00:00Z"},
                                    {"patient_name", "Patient " + n(i)}, {"invoice_number", "INV-" + n(100000 + i)},
                                    {"method", i % 2 ? "CASH" : "MOMO_MANUAL"}, {"received_by", "Cashier " + n(i % 7)}});
    return json::object{{"totalPayments", 1}, {"transactions", std::move(list)}};
}

json::object requests(int count)
{
    json::array list;
    const char *states[] = {"REQUESTED", "APPROVED", "PAID", "REJECTED"};
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "r" + n(i)}, {"status", states[i % 4]}, {"amount", 500 + i}, {"invoiceId", "inv-" + n(i) + "-abcdef"},
                                    {"reason", "Returned " + n(i)}, {"requestedByName", "Cashier"}, {"createdAt", "2026-03-02T09:00:00Z"}});
    return json::object{{"data", std::move(list)}};
}

json::object ledger(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"date", "2026-03-02T09:00:00Z"}, {"patientName", "Patient " + n(i)}, {"invoiceNumber", "INV-" + n(i)},
                                    {"refType", i % 3 ? "Refund" : "Item Void"}, {"amount", 100 + i}, {"method", "CASH"},
                                    {"reason", "REFUND: returned"}, {"processedBy", "Cashier"}});
    return json::object{{"data", std::move(list)}};
}

json::object expenditures(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"expenditureDate", "2026-03-02"}, {"category", "Pharmacy-001"}, {"description", "Item " + n(i)},
                                    {"givenTo", "Supplier " + n(i % 50)}, {"amount", 1000 + i}, {"reference", "PV-" + n(i)}});
    return json::object{{"data", std::move(list)}};
}

json::object sales()
{
    json::array rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back(json::object{{"invoiceNo", "INV-" + n(i)}, {"patientName", "Patient " + n(i)}, {"billed", 1000 + i},
                                    {"totalPaid", 1000 + i}, {"cashier", "Cashier"}, {"services", "Consultation"}});
    return json::object{{"summary", json::object{{"totalBilled", 1}}}, {"rows", std::move(rows)}, {"totalRows", 1234}};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Until `done`, then the paint that follows it.
double timed(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// One key typed into the search, its redraw and paint included.
double keystroke(QLineEdit *edit, int key = Qt::Key_5)
{
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(edit, Qt::Key(key));
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The first key typed into an empty search (the list becomes filtered) and the next one.
struct Keys
{
    std::vector<double> first, next;
    void type(QLineEdit *edit)
    {
        first.push_back(keystroke(edit, Qt::Key_5));
        next.push_back(keystroke(edit, Qt::Key_0));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    FakeBackend backend;
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, json::object{{"data", json::array{json::object{{"id", "s1"}, {"name", "Main"}}}}});
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, json::object{{"data", json::array()}});
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/daily-cashbook"), 200, cashbook(count));
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/refunds"), 200, requests(count));
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/payments/refunds"), 200, ledger(count));
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/expenditures"), 200, expenditures(count));
    backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/sales-report"), 200, sales());
    auto api = backend.makeApi();

    std::vector<double> cb, req, led, exp;
    Keys cbKey, reqKey, ledKey, expKey, srKey;
    for (int r = 0; r < runs; ++r) {
        FinanceScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
        screen.resize(1400, 900);
        screen.show();
        cb.push_back(timed([&] { screen.selectTab(FinanceScreen::CashbookTab); },
                           [&] { return screen.cashbookReply().has_value(); }));
        cbKey.type(screen.findChild<TextField *>(QStringLiteral("cbSearch"))->lineEdit());
        req.push_back(timed([&] { screen.selectTab(FinanceScreen::RefundsTab); },
                            [&] { return !screen.requests().empty() && !screen.requestsLoading(); }));
        reqKey.type(screen.findChild<TextField *>(QStringLiteral("reqSearch"))->lineEdit());
        led.push_back(timed([&] { screen.findChild<QPushButton *>(QStringLiteral("viewLedger"))->click(); },
                            [&] { return !screen.ledger().empty() && !screen.ledgerLoading(); }));
        ledKey.type(screen.findChild<TextField *>(QStringLiteral("ledSearch"))->lineEdit());
        screen.selectTab(FinanceScreen::SalesTab);
        screen._srPreset(QStringLiteral("today"));
        while (!screen.salesReport())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        srKey.type(screen.findChild<TextField *>(QStringLiteral("srSearch"))->lineEdit());

        std::unique_ptr<ExpendituresScreen> spent;
        exp.push_back(timed(
            [&] {
                spent = std::make_unique<ExpendituresScreen>(api.get());
                spent->resize(1400, 900);
                spent->show();
            },
            [&] { return spent->loaded().size() == size_t(count); }));
        expKey.type(spent->findChild<TextField *>(QStringLiteral("expenditureSearch"))->lineEdit());
    }
    std::printf("finance office, %d records, median of %d runs (ms)\n", count, runs);
    std::printf("  cashbook day shown                 %8.1f\n", median(cb));
    std::printf("  cashbook search keys (first / next) %8.1f /%6.1f\n", median(cbKey.first), median(cbKey.next));
    std::printf("  refund requests shown              %8.1f\n", median(req));
    std::printf("  refund requests keys (first / next) %8.1f /%6.1f\n", median(reqKey.first), median(reqKey.next));
    std::printf("  refund ledger shown                %8.1f\n", median(led));
    std::printf("  refund ledger keys (first / next) %8.1f /%6.1f\n", median(ledKey.first), median(ledKey.next));
    std::printf("  expenditures shown                 %8.1f\n", median(exp));
    std::printf("  expenditures keys (first / next) %8.1f /%6.1f\n", median(expKey.first), median(expKey.next));
    std::printf("  sales search keys (first / next) %8.1f /%6.1f\n", median(srKey.first), median(srKey.next));
    return 0;
}
