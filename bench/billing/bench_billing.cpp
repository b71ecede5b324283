// Billing desk benchmark, against the in-process fake backend, for each record count (1,000,
// 10,000 and 50,000 invoices of a third as many patients by default), the median over the runs of
//   - the desk shown: from the invoice list's reply leaving the backend to the first page of
//     cards painted (the reply read, the waiting visits asked for and the desk drawn);
//   - one keystroke in the search box: the filter over every invoice and the page repainted;
//   - the desk fully loaded: from the same reply to the loading bar gone, the list's rows saying
//     whether their patient has a group account as the stand-in's do (every fifth patient), so
//     no patient is asked about;
// and, at 10,000 invoices, the program's resident memory after the desk was opened and closed
// twenty times, as the shell closes pages (memory handed back once the page is deleted).
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_billing [runs] [count ...]
#include "kit/card_list.h"
#include "kit/memory_return.h"
#include "kit/web_kit.h"
#include "screens/billing/billing_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QProgressBar>

#include <cstdio>

using namespace listbench;

namespace {

json::array invoices(int count)
{
    json::array list;
    const int patients = std::max(1, count / 3);
    for (int i = 0; i < count; ++i) {
        const int patient = i % patients;
        const int total = 10000 + (i * 7919) % 300000;
        const bool paid = i % 3 == 0;
        list.push_back(json::object{{"id", "I" + std::to_string(i)},
                                    {"invoiceNumber", "INV-" + std::to_string(300000 + i)},
                                    {"status", paid ? "PAID" : "ISSUED"},
                                    {"visitId", "V" + std::to_string(i)},
                                    {"visitCode", "V-" + std::to_string(50000 + i)},
                                    {"visitType", i % 4 ? "OPD" : "IPD"},
                                    {"patient", json::object{{"id", "P" + std::to_string(patient)},
                                                             {"firstName", "Name" + std::to_string(patient)},
                                                             {"lastName", "Family" + std::to_string(patient % 97)},
                                                             {"patientCode", "PT-" + std::to_string(patient)}}},
                                    {"createdAt", "2025-03-07T09:00:00"},
                                    {"totalAmount", total},
                                    {"totalPaid", paid ? total : 0},
                                    {"balance", paid ? 0 : total},
                                    {"patientHasGroupAccount", patient % 5 == 0}});
    }
    return list;
}

bool cardsShown(const BillingScreen *desk)
{
    const CardList *list = desk->invoiceList();
    return list && list->isVisible() && list->model()->rowCount() > 0;
}

bool loading(const BillingScreen *desk)
{
    for (const QProgressBar *bar : desk->findChildren<QProgressBar *>(QStringLiteral("loading")))
        if (bar->isVisible())
            return true;
    return false;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1"}])"));
        backend.reply("GET", "/api/invoices", 200, invoices(count));
        backend.reply("GET", "/api/visits", 200, json::array());
        backend.reply("GET", "/api/group-accounts/by-patient/*", 200, json::array()).delay(1);
        auto api = backend.makeApi();
        QElapsedTimer clock;
        startOnAnswer(backend, QStringLiteral("/api/invoices"), clock);
        std::vector<double> shown, keystroke, loaded;
        for (int run = 0; run < a.runs; ++run) {
            auto desk = std::make_unique<BillingScreen>(api.get(), QStringLiteral("CASHIER"));
            desk->resize(1200, 900);
            desk->show();
            until([&] { return clock.isValid() && cardsShown(desk.get()); });
            desk->repaint();
            shown.push_back(ms(clock));
            until([&] { return !loading(desk.get()); });
            loaded.push_back(ms(clock));

            auto *search = desk->findChild<TextField *>(QStringLiteral("billingSearch"));
            const QString typed = QStringLiteral("family1");
            for (int k = 1; k <= typed.size(); ++k) {
                QElapsedTimer key;
                key.start();
                search->setText(typed.left(k));
                desk->repaint();
                keystroke.push_back(ms(key));
            }
            desk.reset();
            settle();
            clock.invalidate();
        }
        std::printf("%6d invoices: desk shown after the list's reply %7.1f ms; keystroke %5.1f ms; "
                    "fully loaded (no probe needed) %7.1f ms\n",
                    count, median(shown), median(keystroke), median(loaded));
        std::fflush(stdout);

        if (count == 10000) {
            backend.clear();
            settle();
            const double before = residentMiB();
            for (int i = 0; i < 20; ++i) {
                auto *desk = new BillingScreen(api.get(), QStringLiteral("CASHIER"));
                desk->resize(1200, 900);
                desk->show();
                until([&] { return !loading(desk) && cardsShown(desk); });
                desk->hide();
                returnMemoryAfter(desk);
                desk->deleteLater();
                settle();
                backend.clear(); // the requests the fake backend keeps are not the program's
            }
            settle();
            std::printf("%6d invoices: resident memory %.0f MiB before, %.0f MiB after the desk was opened and "
                        "closed 20 times\n", count, before, residentMiB());
        }
    }
    return 0;
}
