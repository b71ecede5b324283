// The patient register's figures against the in-process fake backend: the register opened with
// 50 of 50,000 patients; a typed search from its keystroke to the 50 rows of its reply painted,
// and the part of that after the reply left the backend; a profile of 500 visits, 150 lab orders with results and 300 invoices
// drawn; a ledger of 5,000 transactions drawn and filtered; a keystroke in the search box.
// Prints medians in milliseconds; asserts nothing.
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/patients/patients_screen.h"
#include "core/json_view.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

json::array many(int n, const std::function<json::object(int)> &make)
{
    json::array a;
    for (int i = 0; i < n; ++i)
        a.push_back(make(i));
    return a;
}

// Turns the event loop until the profile shows its painted list (or table) of that name with
// `count` rows.
template<typename View = CardList>
void shownWithin(const QWidget &profile, const char *name, int count)
{
    QElapsedTimer limit;
    limit.start();
    const auto shown = [&] {
        // The lists of earlier redraws wait, hidden, for their deletion.
        for (const View *list : profile.findChildren<View *>(QString::fromLatin1(name)))
            if (list->isVisible() && list->model()->rowCount() >= count)
                return true;
        return false;
    };
    while (!shown() && limit.elapsed() < 10000)
        QCoreApplication::processEvents();
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeBackend backend;
    // Each search answers 50 of 50,000 patients; every answer differs from the one before (the
    // first name carries the answer's number), so the screen's change shows when it is applied.
    const auto searchReply = [](int n) {
        json::object search;
        search["patients"] = many(50, [n](int i) {
            return jobject({{"id", QStringLiteral("P%1").arg(i)}, {"firstName", QStringLiteral("Grace%1").arg(n)},
                            {"lastName", QStringLiteral("Okello %1").arg(i)},
                            {"patientCode", QStringLiteral("MAIN-%1").arg(i, 6, 10, QLatin1Char('0'))}, {"sex", "F"},
                            {"phone", "0772000111"}});
        });
        search["total"] = 50000;
        return search;
    };
    FakeBackend::Script searches = backend.reply("GET", "/api/patients", 200, searchReply(0));
    for (int n = 1; n <= 9 * 4; ++n)
        searches.then(200, searchReply(n));
    QElapsedTimer answered;
    backend.onAnswer = [&answered](const QString &path) {
        if (path == QLatin1String("/api/patients"))
            answered.start();
    };
    backend.reply("GET", "/api/patients/P1/visits", 200, many(500, [](int i) {
        return jobject({{"id", QStringLiteral("V%1").arg(i)}, {"visitCode", QStringLiteral("V-%1").arg(i)}, {"status", "CLOSED"},
                        {"visitType", "OUTPATIENT"}, {"createdAt", "2025-03-07T10:00:00Z"}, {"seenByDoctorName", "Mukasa"},
                        {"clinicalPreview", "Fever for three days"}});
    }));
    backend.reply("GET", "/api/patients/P1/lab-orders", 200, many(150, [](int i) {
        json::object o = jobject({{"id", QStringLiteral("L%1").arg(i)}, {"status", "COMPLETED"}, {"createdAt", "2025-03-07T10:00:00Z"}});
        o["testsJson"] = json::parse(R"([{"testName":"FBC"},{"testName":"RBS"}])");
        o["results"] = json::parse(R"([{"resultJson":[{"testName":"Hb","result":"12","unit":"g/dL"},{"testName":"RBS","result":"6.1"}]}])");
        return o;
    }));
    backend.reply("GET", "/api/patients/P1/invoices", 200, many(300, [](int i) {
        return jobject({{"id", QStringLiteral("I%1").arg(i)}, {"invoiceNumber", QStringLiteral("INV-%1").arg(i)}, {"status", "ISSUED"},
                        {"totalAmount", 10000}, {"balance", 5000}, {"createdAt", "2025-03-07T10:00:00Z"}});
    }));
    backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::parse(R"([{"id":"G1","name":"Family","balance":1000}])"));
    backend.reply("GET", "/api/group-accounts/G1/transactions", 200, many(5000, [](int i) {
        return jobject({{"type", i % 3 ? "CHARGE" : "DEPOSIT"}, {"amount", 1000 + i}, {"balanceAfter", i},
                        {"createdAt", QStringLiteral("2025-%1-10T10:00:00Z").arg(1 + i % 12, 2, 10, QLatin1Char('0'))},
                        {"invoiceNumber", QStringLiteral("INV-%1").arg(i)}, {"patientName", "Grace Okello"}});
    }));
    backend.reply("GET", "/api/patients/*", 200, json::array());
    backend.reply("GET", "/api/*", 200, json::array());
    auto api = backend.makeApi();

    QList<double> searchShown, typedSearch, afterPause, keystroke, visitsDrawn, labsDrawn, invoicesDrawn, ledgerDrawn, ledgerFilter;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer t;
        t.start();
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1200, 900);
        screen.show();
        (void)QTest::qWaitFor([&] { return screen.patients().size() == 50; }, 5000);
        settle();
        searchShown << t.nsecsElapsed() / 1e6;
        auto *field = screen.findChild<QLineEdit *>();
        field->setFocus();
        const auto firstName = [&] { return screen.patients().empty() ? QString() : J(screen.patients().front())["firstName"].str(); };
        for (const QString &text : {QStringLiteral("g"), QStringLiteral("gr"), QStringLiteral("gra")}) {
            t.restart();
            field->setText(text);
            keystroke << t.nsecsElapsed() / 1e6;
        }
        // A typed search: from the last keystroke, through the typing pause and the request, to
        // the new 50 rows painted.
        const QString before = firstName();
        answered.invalidate();
        t.restart();
        QTest::keyClick(field, Qt::Key_C);
        (void)QTest::qWaitFor([&] { return answered.isValid() && firstName() != before; }, 5000);
        screen.repaint();
        typedSearch << t.nsecsElapsed() / 1e6;
        afterPause << answered.nsecsElapsed() / 1e6;

        // In a scrolling page, as the register holds it.
        QScrollArea page;
        page.setWidgetResizable(true);
        auto *held = new PatientProfileTabs(api.get(), jobject({{"id", "P1"}}), QStringLiteral("CASHIER"));
        page.setWidget(held);
        PatientProfileTabs &profile = *held;
        page.resize(1200, 900);
        page.show();
        (void)QTest::qWaitFor([&] { return profile.state()._booted; }, 5000);
        t.restart();
        profile._ensure(0); // a redraw of the visit history
        settle();
        visitsDrawn << t.nsecsElapsed() / 1e6;
        profile._ensure(1);
        (void)QTest::qWaitFor([&] { return profile.state()._labsLoaded; }, 5000);
        // From the tab drawn with its records to its cards painted on screen.
        t.restart();
        profile._ensure(1);
        shownWithin<RecordsTable>(profile, "labTable", 150);
        page.repaint();
        labsDrawn << t.nsecsElapsed() / 1e6;
        settle();
        profile._ensure(2);
        (void)QTest::qWaitFor([&] { return profile.state()._billingLoaded; }, 5000);
        t.restart();
        profile._ensure(2);
        shownWithin(profile, "invoiceList", 300);
        page.repaint();
        invoicesDrawn << t.nsecsElapsed() / 1e6;
        settle();
        profile._ensure(3);
        profile._ledgerLoad(QStringLiteral("G1"));
        (void)QTest::qWaitFor([&] { return !profile.state().ledgerLoading; }, 5000);
        t.restart();
        profile._ensure(3);
        settle();
        ledgerDrawn << t.nsecsElapsed() / 1e6;
        t.restart();
        profile.setLedgerFilters(QStringLiteral("2025-03-01"), QStringLiteral("2025-06-30"), QStringLiteral("CHARGE"));
        settle();
        ledgerFilter << t.nsecsElapsed() / 1e6;
    }
    std::printf("register opened, 50 (of 50,000) shown:        %.1f ms\n", median(searchShown));
    std::printf("typed search, keystroke to 50 rows painted:   %.1f ms (the typing pause included)\n", median(typedSearch));
    std::printf("  of which reply leaving the backend to shown: %.1f ms\n", median(afterPause));
    std::printf("keystroke in the search box (no request yet): %.2f ms\n", median(keystroke));
    std::printf("visit history of 500 drawn:                   %.1f ms\n", median(visitsDrawn));
    std::printf("lab results of 150 orders shown:              %.1f ms\n", median(labsDrawn));
    std::printf("billing of 300 invoices shown:                %.1f ms\n", median(invoicesDrawn));
    std::printf("ledger of 5,000 transactions drawn:           %.1f ms\n", median(ledgerDrawn));
    std::printf("ledger filter change redrawn:                 %.1f ms\n", median(ledgerFilter));
    return 0;
}
