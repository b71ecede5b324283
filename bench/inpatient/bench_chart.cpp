// Admission chart benchmark, for each record count (1,000, 10,000 and 50,000 by default), the
// median over the runs, from the last of its replies leaving the backend to the card shown, of
//   - a bill whose invoice has <count> lines, with <count> pending charges (one tab, two replies);
//   - a medication administration record of <count> doses;
//   - the charge dialog over <count> consumables, and the first keystroke in its catalogue search
//     once the dialog is painted;
//   - the handover dialog for 120 admitted patients.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_chart [runs] [count ...]
#include "core/api/desktop_api.h"
#include "screens/inpatient/handover_screen.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/list_bench.h"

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

using namespace listbench;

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

QWidget *shownChild(QWidget *in, const char *name)
{
    for (QWidget *w : in->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Starts `act` and runs until `done` answers true; the time on `clock`, started as the last of
// the watched replies left the backend.
double shownAfter(QElapsedTimer &clock, const std::function<void()> &act, const std::function<bool()> &done)
{
    clock.invalidate();
    act();
    until([&] { return clock.isValid() && done(); });
    return ms(clock);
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
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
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

        QElapsedTimer clock;
        std::vector<double> billShown, marShown, dialogShown, key, handover;
        for (int r = 0; r < a.runs; ++r) {
            auto *screen = new InpatientScreen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
            screen->resize(1280, 860);
            screen->show();
            screen->_open(json::object{{"id", "A1"}, {"status", "ADMITTED"}, {"patientId", "P1"}});
            QCoreApplication::processEvents();

            // The bill and the pending charges come on one press: timed from the later reply.
            startOnAnswers(backend, {QStringLiteral("/api/inpatients/A1/bill"), QStringLiteral("/api/inpatients/A1/charges")}, clock);
            billShown.push_back(shownAfter(clock, [&] { press(screen, "chartTab:charges"); }, [&] {
                return shownChild(screen, "pendingCharges") != nullptr && shownChild(screen, "billLines") != nullptr;
            }));

            startOnAnswer(backend, QStringLiteral("/api/medication-administrations"), clock);
            marShown.push_back(shownAfter(clock, [&] { press(screen, "chartTab:mar"); },
                                          [&] { return shownChild(screen, "marEntries") != nullptr; }));

            // The charge dialog: its catalogues load first (timed from the last of the three replies).
            startOnAnswers(backend, {QStringLiteral("/api/items"), QStringLiteral("/api/procedures-catalog"),
                                     QStringLiteral("/api/extra-charges-catalog")}, clock);
            dialogShown.push_back(shownAfter(clock, [&] { press(screen, "action:Add Consumable"); },
                                             [&] { return openDialog() != nullptr; }));
            backend.onAnswer = nullptr;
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
                    key.push_back(ms(t));
                }
                dialog->reject();
                QCoreApplication::processEvents();
            }
            delete screen;

            auto *handovers = new HandoverScreen(api.get());
            handovers->show();
            const qsizetype before = backend.requests().size();
            until([&] { return backend.requests().size() >= before + 5; });
            QElapsedTimer t;
            t.start();
            press(handovers, "newHandover");
            until([] { return openDialog() != nullptr; });
            handover.push_back(ms(t));
            openDialog()->reject();
            QCoreApplication::processEvents();
            delete handovers;
            backend.clear(); // the requests the fake backend keeps are not the screens'
        }
        report(count, "a bill and as many pending charges, from the later reply", billShown);
        report(count, "a MAR of that many doses, from the reply", marShown);
        report(count, "the charge dialog over that many consumables", dialogShown);
        report(count, "a keystroke in its catalogue search", key);
        report(count, "the handover dialog for 120 admitted patients", handover);
    }
    return 0;
}
