// Billing desk benchmark, against the in-process fake backend: the median over several runs of
//   - the desk shown with 5,000 invoices of 1,500 patients: from the invoice list's reply to the
//     first page of cards on screen;
//   - one keystroke in the search box: the filter over 5,000 invoices and the page redrawn;
//   - how long after the list was shown the group-account probe (one question per patient with
//     something due, each answered after 1 ms) ended: the list never waits for it.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_billing [runs]
#include "kit/card_list.h"
#include "kit/web_kit.h"
#include "screens/billing/billing_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

json::array invoices()
{
    json::array list;
    for (int i = 0; i < 5000; ++i) {
        const int patient = i % 1500;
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
                                    {"balance", paid ? 0 : total}});
    }
    return list;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool cardsShown(const BillingScreen *desk)
{
    const CardList *list = desk->invoiceList();
    return list && list->isVisible() && list->model()->rowCount() > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const json::array list = invoices();
    std::vector<double> shown, keystroke, probe;
    for (int run = 0; run < runs; ++run) {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1"}])"));
        backend.reply("GET", "/api/invoices", 200, list);
        backend.reply("GET", "/api/visits", 200, json::array());
        backend.reply("GET", "/api/group-accounts/by-patient/*", 200, json::array()).delay(1);
        auto api = backend.makeApi();
        BillingScreen desk(api.get(), QStringLiteral("CASHIER"));
        desk.resize(1200, 900);
        desk.show();
        // The clock starts when the invoice list's request has been answered.
        QElapsedTimer clock;
        while (!std::any_of(backend.requests().begin(), backend.requests().end(),
                            [](const auto &r) { return r.path == QLatin1String("/api/invoices"); }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        clock.start();
        while (!cardsShown(&desk))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        desk.repaint(); // the cards painted, as the widget cards were shown
        shown.push_back(clock.nsecsElapsed() / 1e6);
        // The probe ends with the last patient's question.
        QElapsedTimer probeClock;
        probeClock.start();
        const auto probeDone = [&] {
            qsizetype n = 0;
            for (const auto &r : backend.requests())
                n += r.path.startsWith(QLatin1String("/api/group-accounts/"));
            return n >= 1000; // patients with an unpaid invoice
        };
        while (!probeDone() && probeClock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe.push_back(probeClock.nsecsElapsed() / 1e6);

        auto *search = desk.findChild<TextField *>(QStringLiteral("billingSearch"));
        const QString typed = QStringLiteral("family1");
        for (int k = 1; k <= typed.size(); ++k) {
            QElapsedTimer key;
            key.start();
            search->setText(typed.left(k));
            desk.repaint();
            keystroke.push_back(key.nsecsElapsed() / 1e6);
        }
    }
    std::printf("desk shown after the invoice list's reply (5,000 invoices): median %.1f ms\n", median(shown));
    std::printf("one keystroke in the search box (filter and redraw):       median %.1f ms\n", median(keystroke));
    std::printf("group-account probe ended after the list showed:           median %.0f ms (the list did not wait)\n", median(probe));
    return 0;
}
