// Finance office benchmark, against the in-process fake backend, for each record count (1,000,
// 10,000 and 50,000 by default), the median over the runs of
//   - a cashbook day of that many movements, from its reply leaving the backend to its table
//     painted, and one search keystroke (the filter and the five tiles summed again);
//   - that many refund requests, and that many ledger entries, from the reply to the table
//     painted, and one search keystroke in each;
//   - that many expenditures, from the reply to the table painted, and one search keystroke;
//   - one keystroke in the sales report's search over 500 rows.
// A search's keys are the first typed into it (the list becomes filtered) and the next one.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_finance [runs] [count ...]
#include "kit/web_kit.h"
#include "screens/finance/expenditures_screen.h"
#include "screens/finance/finance_screen.h"
#include "support/list_bench.h"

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

using namespace listbench;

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

// Until `done`, then the screen painted; the time on `clock`, started as the reply left.
double shown(QWidget *screen, const QElapsedTimer &clock, const std::function<bool()> &done)
{
    until([&] { return clock.isValid() && done(); });
    screen->repaint();
    return ms(clock);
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
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, json::object{{"data", json::array{json::object{{"id", "s1"}, {"name", "Main"}}}}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/shifts"), 200, json::object{{"data", json::array()}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/daily-cashbook"), 200, cashbook(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/finance/refunds"), 200, requests(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/payments/refunds"), 200, ledger(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/expenditures"), 200, expenditures(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/sales-report"), 200, sales());
        auto api = backend.makeApi();

        QElapsedTimer clock;
        std::vector<double> cb, req, led, exp;
        Keys cbKey, reqKey, ledKey, expKey, srKey;
        for (int r = 0; r < a.runs; ++r) {
            FinanceScreen screen(api.get(), QStringLiteral("ACCOUNTANT"));
            screen.resize(1400, 900);
            screen.show();
            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/finance/daily-cashbook"), clock);
            screen.selectTab(FinanceScreen::CashbookTab);
            cb.push_back(shown(&screen, clock, [&] { return screen.cashbookReply().has_value(); }));
            cbKey.type(screen.findChild<TextField *>(QStringLiteral("cbSearch"))->lineEdit());

            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/finance/refunds"), clock);
            screen.selectTab(FinanceScreen::RefundsTab);
            req.push_back(shown(&screen, clock, [&] { return !screen.requests().empty() && !screen.requestsLoading(); }));
            reqKey.type(screen.findChild<TextField *>(QStringLiteral("reqSearch"))->lineEdit());

            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/payments/refunds"), clock);
            screen.findChild<QPushButton *>(QStringLiteral("viewLedger"))->click();
            led.push_back(shown(&screen, clock, [&] { return !screen.ledger().empty() && !screen.ledgerLoading(); }));
            ledKey.type(screen.findChild<TextField *>(QStringLiteral("ledSearch"))->lineEdit());

            screen.selectTab(FinanceScreen::SalesTab);
            screen._srPreset(QStringLiteral("today"));
            until([&] { return screen.salesReport().has_value(); });
            srKey.type(screen.findChild<TextField *>(QStringLiteral("srSearch"))->lineEdit());

            clock.invalidate();
            startOnAnswer(backend, QStringLiteral("/api/expenditures"), clock);
            ExpendituresScreen spent(api.get());
            spent.resize(1400, 900);
            spent.show();
            exp.push_back(shown(&spent, clock, [&] { return spent.loaded().size() == size_t(count); }));
            expKey.type(spent.findChild<TextField *>(QStringLiteral("expenditureSearch"))->lineEdit());
            backend.clear(); // the requests the fake backend keeps are not the screens'
        }
        report(count, "cashbook day shown", cb);
        report(count, "cashbook search, first key", cbKey.first);
        report(count, "cashbook search, next key", cbKey.next);
        report(count, "refund requests shown", req);
        report(count, "refund requests search, first key", reqKey.first);
        report(count, "refund requests search, next key", reqKey.next);
        report(count, "refund ledger shown", led);
        report(count, "refund ledger search, first key", ledKey.first);
        report(count, "refund ledger search, next key", ledKey.next);
        report(count, "expenditures shown", exp);
        report(count, "expenditures search, first key", expKey.first);
        report(count, "expenditures search, next key", expKey.next);
        report(count, "sales search over 500 rows, first key", srKey.first);
        report(count, "sales search over 500 rows, next key", srKey.next);
    }
    return 0;
}
