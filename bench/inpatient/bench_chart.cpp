// Admission chart benchmark: the median over several runs, from the reply to the card shown, of
//   - a bill whose invoice has <count> lines, with <count> pending charges (one tab, two replies);
//   - a medication administration record of <count> doses;
//   - the charge dialog over <count> consumables, and the first keystroke in its catalogue search
//     once the dialog is painted;
//   - the handover dialog for 120 admitted patients.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_chart [count] [runs]
#include "core/api/desktop_api.h"
#include "screens/inpatient/handover_screen.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

json::object bill(int count)
{
    json::array items;
    for (int i = 0; i < count; ++i)
        items.push_back(json::object{{"description", "Line " + std::to_string(i)}, {"quantity", 2}, {"unit_price", "1500.5"}, {"line_total", "3001"}});
    json::array invoices;
    invoices.push_back(json::object{{"invoiceNumber", "INV-1"}, {"status", "PART_PAID"}, {"createdAt", "2025-03-01T10:00:00Z"},
                                    {"items", std::move(items)}, {"totalAmount", "3001"}, {"totalPaid", "1000"}, {"balance", "2001"},
                                    {"payments", json::array{json::object{{"method", "CASH"}, {"amount", "1000"}}}}});
    return json::object{{"wardCharges", json::object{{"dailyRate", 50000}, {"daysAdmitted", 3}, {"total", 150000}}},
                        {"invoices", std::move(invoices)}, {"invoicedTotal", "3001"}, {"totalPaid", "1000"}, {"totalBalance", "2001"}};
}

json::array doses(int count)
{
    json::array rows;
    const char *statuses[] = {"SCHEDULED", "GIVEN", "HELD", "MISSED"};
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "M" + std::to_string(i)}, {"medicationName", "Drug " + std::to_string(i)}, {"dosage", "1 g"},
                                    {"route", "IV"}, {"scheduledTime", "2025-03-01T10:00:00Z"}, {"status", statuses[i % 4]},
                                    {"administeredAt", "2025-03-01T10:05:00Z"}});
    return rows;
}

json::array charges(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "C" + std::to_string(i)}, {"chargeType", i % 2 ? "CONSUMABLE" : "PROCEDURE"},
                                    {"description", "Charge " + std::to_string(i)}, {"qty", "2"}, {"unitPrice", "1500.5"},
                                    {"createdAt", "2025-03-01T10:00:00Z"}});
    return rows;
}

json::array consumables(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "I" + std::to_string(i)}, {"name", "Consumable " + std::to_string(i)}, {"sellingPrice", 500 + i % 100}});
    return rows;
}

json::array admitted(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "A" + std::to_string(i)}, {"patientId", "P" + std::to_string(i)},
                                    {"patientName", "Patient " + std::to_string(i)}, {"status", "ADMITTED"}});
    return rows;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

QWidget *shownChild(QWidget *in, const char *name)
{
    for (QWidget *w : in->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Runs until `done` answers true; the time since the backend took request number `requests`.
double timeUntil(FakeBackend &backend, qsizetype requests, const std::function<bool()> &done)
{
    QElapsedTimer since;
    bool seen = false;
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!seen && backend.requests().size() >= requests) {
            seen = true;
            since.start();
        }
    }
    return seen ? double(since.nsecsElapsed()) / 1e6 : 0.0;
}

QDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Runs the event loop for a while, so what an opening left to do (its first paint) is done.
void settle(int forMs = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < forMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void press(QWidget *in, const char *name)
{
    if (auto *b = qobject_cast<QPushButton *>(shownChild(in, name)))
        b->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    FakeBackend backend;
    backend.reply("GET", "/api/sites", 200, json::parse(R"({"data":[{"id":"S1"}]})"));
    backend.reply("GET", "/api/wards", 200, json::array());
    backend.reply("GET", "/api/admissions", 200, admitted(120));
    backend.reply("GET", "/api/inpatients/dashboard", 200, json::object());
    backend.reply("GET", "/api/nursing-notes", 200, json::array());
    backend.reply("GET", "/api/inpatients/A1/bill", 200, bill(count));
    backend.reply("GET", "/api/inpatients/A1/charges", 200, charges(count));
    backend.reply("GET", "/api/medication-administrations", 200, doses(count));
    backend.reply("GET", "/api/items", 200, consumables(count));
    backend.reply("GET", "/api/procedures-catalog", 200, consumables(10));
    backend.reply("GET", "/api/extra-charges-catalog", 200, consumables(10));
    backend.reply("GET", "/api/users", 200, json::array());
    backend.reply("GET", "/api/clinical-handovers", 200, json::array());
    auto api = backend.makeApi();

    std::vector<double> billShown, marShown, dialogShown, key, handover;
    for (int r = 0; r < runs; ++r) {
        auto *screen = new InpatientScreen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen->resize(1280, 860);
        screen->show();
        screen->_open(json::object{{"id", "A1"}, {"status", "ADMITTED"}, {"patientId", "P1"}});
        QCoreApplication::processEvents();

        // The bill and the pending charges come on one press; each is timed from its own reply.
        qsizetype before = backend.requests().size();
        press(screen, "chartTab:charges");
        // Both replies answer at once: the time from the second to both cards shown.
        billShown.push_back(timeUntil(backend, before + 2, [&] {
            return shownChild(screen, "pendingCharges") != nullptr && shownChild(screen, "billLines") != nullptr;
        }));

        before = backend.requests().size();
        press(screen, "chartTab:mar");
        marShown.push_back(timeUntil(backend, before + 1, [&] { return shownChild(screen, "marEntries") != nullptr; }));

        // The charge dialog: its catalogues load first (timed from the last of the three replies).
        before = backend.requests().size();
        press(screen, "action:Add Consumable");
        dialogShown.push_back(timeUntil(backend, before + 3, [&] { return openDialog() != nullptr; }));
        if (QDialog *dialog = openDialog()) {
            QWidget *search = shownChild(dialog, "chargeSearch");
            QLineEdit *edit = search ? search->findChild<QLineEdit *>() : nullptr;
            if (edit) {
                edit->setFocus();
                // The key alone: the dialog's and the screen's first paint are not its work.
                settle();
                QElapsedTimer t;
                t.start();
                QKeyEvent keyPress(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
                QCoreApplication::sendEvent(edit, &keyPress);
                QCoreApplication::processEvents();
                key.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            dialog->reject();
            QCoreApplication::processEvents();
        }
        delete screen;

        auto *handovers = new HandoverScreen(api.get());
        handovers->show();
        before = backend.requests().size();
        (void)timeUntil(backend, before + 5, [&] { return backend.requests().size() >= before + 5; });
        QElapsedTimer t;
        t.start();
        press(handovers, "newHandover");
        while (!openDialog())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        handover.push_back(double(t.nsecsElapsed()) / 1e6);
        openDialog()->reject();
        QCoreApplication::processEvents();
        delete handovers;
    }
    std::printf("records: %d, runs: %d (medians, ms)\n", count, runs);
    std::printf("a bill of %d lines and %d pending charges, from the second reply: %.1f\n", count, count, median(billShown));
    std::printf("a MAR of %d doses, from the reply: %.1f\n", count, median(marShown));
    std::printf("the charge dialog over %d consumables, from the last catalogue: %.1f\n", count, median(dialogShown));
    std::printf("a keystroke in its catalogue search: %.1f\n", median(key));
    std::printf("the handover dialog for 120 admitted patients: %.1f\n", median(handover));
    return 0;
}
