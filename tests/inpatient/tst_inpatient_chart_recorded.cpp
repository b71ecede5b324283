// The admission chart's cards over the replies recorded off the seeded stand-in: every card shows
// the records its read brought, with pictures of each card on request.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/inpatient/handover_screen.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QtTest>

namespace {

// Wraps json::parse under a short name, so that a reply can be written inline as a raw string
// beside the path it answers.
json::value parse(const char *text) { return json::parse(text); }

// Goes through shown, so the tests can take a null result as "no such button on view yet" and wait
// on it with QTRY_VERIFY.
QPushButton *button(QWidget *in, const QString &name) { return shown<QPushButton>(in, name); }

} // namespace

// Qt Test runs the private slots as separate tests. The two tests build their own backend, api and
// screen, so the application's style sheet is the one thing that carries over from initTestCase.
class TestInpatientChartRecorded : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so a style sheet set here covers both
    // screens. With the variable unset or empty this code sets none.
    void initTestCase()
    {
        // Pictures on request show the pages as the program styles them.
        if (!qEnvironmentVariable("VELTORA_SCREENSHOT_DIR").isEmpty())
            qApp->setStyleSheet(KitStyle::styleSheet());
    }

    void cardsAsRecorded()
    {
        // Replies are set before the screen exists, because showing it already starts requests.
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", "sites");
        backend.replyRecorded("GET", "/api/wards", "inpatient-wards");
        backend.replyRecorded("GET", "/api/admissions", "inpatient-current");
        backend.replyRecorded("GET", "/api/inpatients/dashboard", "inpatient-dashboard");
        // This list and the visit record below are written by hand; the visit carries nothing but
        // its id, which is enough to open the chart.
        backend.reply("GET", "/api/nursing-notes", 200, parse("[]"));
        backend.reply("GET", "/api/visits/demo-visit-ipd", 200, parse(R"({"id":"demo-visit-ipd"})"));
        backend.replyRecorded("GET", "/api/visits/demo-visit-ipd/lab-orders", "inpatient-chart-lab");
        backend.replyRecorded("GET", "/api/visits/demo-visit-ipd/radiology-orders", "inpatient-chart-radiology");
        backend.replyRecorded("GET", "/api/visits/demo-visit-ipd/prescriptions", "inpatient-chart-prescriptions");
        backend.replyRecorded("GET", "/api/fluid-balance", "inpatient-fluid");
        backend.replyRecorded("GET", "/api/nursing-care-plans", "inpatient-care-plans");
        backend.replyRecorded("GET", "/api/medication-administrations", "inpatient-mar");
        backend.replyRecorded("GET", "/api/inpatients/demo-adm-ipd/charges", "inpatient-charges");
        backend.replyRecorded("GET", "/api/inpatients/demo-adm-ipd/bill", "inpatient-bill");
        backend.replyRecorded("GET", "/api/inpatients/demo-adm-ipd/preauthorisations", "inpatient-preauths");
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), std::nullopt, QStringLiteral("DOCTOR"));
        screen.resize(1280, 900);
        screen.show();
        // Picked by id and not by position: the paths above name demo-adm-ipd and demo-visit-ipd,
        // so another admission would ask for paths that have no reply here.
        const json::object admission = recorded::first("inpatient-current", [](const J &a) { return a["id"].str() == QLatin1String("demo-adm-ipd"); });
        // Keeps the event loop running until the screen has started its own loading, and only then
        // opens the chart over it.
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/wards").isEmpty());
        screen._open(admission);

        // One row of the table below: how to reach a card, which recording feeds it, and the
        // heading it must show.
        struct Card
        {
            // tab completes the button name "chartTab:" and the picture's name, reply names the
            // recording, and heading takes the record count at %1.
            const char *tab, *reply, *heading;
        };
        for (const Card &card : {Card{"lab", "inpatient-chart-lab", "Lab Orders (%1)"},
                                 Card{"radiology", "inpatient-chart-radiology", "Radiology Orders (%1)"},
                                 Card{"prescriptions", "inpatient-chart-prescriptions", "Pharmacy Prescriptions (%1)"},
                                 Card{"mar", "inpatient-mar", "Medication Administration Record (%1)"},
                                 Card{"care-plans", "inpatient-care-plans", "Nursing Care Plans (%1)"},
                                 Card{"charges", "inpatient-charges", "Pending IPD Charges (%1)"}}) {
            clickAsUser(button(&screen, QStringLiteral("chartTab:") + QLatin1String(card.tab)));
            // The count is read from the recording, so a new recording needs no change here. With
            // three lab orders recorded, the heading must read "Lab Orders (3)".
            const qsizetype n = qsizetype(recorded::list(QString::fromLatin1(card.reply)).size());
            // An empty recording would let "(0)" pass without one record having been drawn.
            QVERIFY2(n > 0, card.reply);
            QTRY_VERIFY2(showsText(&screen, QString::fromLatin1(card.heading).arg(n)), card.tab);
            // The joined QByteArray is a temporary that lives until the end of this statement, so
            // its constData pointer holds for the whole call.
            shoot(&screen, (QByteArray("inpatient-chart-") + card.tab).constData());
        }
        // The bill shows each recorded payment with its method and reference (the seeded part payment).
        clickAsUser(button(&screen, QStringLiteral("chartTab:charges")));
        // Builds the lines as the bill must print them: method CASH with reference R1 gives "CASH
        // — R1".
        QStringList paid;
        const json::value bill = FakeBackend::recorded(QStringLiteral("inpatient-bill"));
        for (const json::object &invoice : J(bill)["invoices"].objects())
            for (const json::object &p : J(invoice)["payments"].objects())
                paid << J(p)["method"].str() + QStringLiteral(" — ") + J(p)["reference"].str();
        // Without a payment in the recording, the count and text checks below would pass on an
        // empty bill.
        QVERIFY(!paid.isEmpty());
        // Counts the rows as well as reading them, since a payment drawn twice would still satisfy
        // the text check.
        QTRY_COMPARE(qsizetype(screen.findChildren<QWidget *>(QStringLiteral("billPayment")).size()), paid.size());
        for (const QString &line : paid)
            QVERIFY2(showsText(&screen, line), qPrintable(line));

        // The dispensed drug offers its reaction report.
        clickAsUser(button(&screen, QStringLiteral("chartTab:prescriptions")));
        QTRY_VERIFY(button(&screen, QStringLiteral("adr")));
        clickAsUser(button(&screen, QStringLiteral("chartTab:fluid")));
        QTRY_VERIFY(shown<QLabel>(&screen, QStringLiteral("netBalance")));
        // Either the entries or the empty-day text passes, so this step does not depend on which
        // date the recorded entries belong to.
        QTRY_VERIFY(shown<QWidget>(&screen, QStringLiteral("fluidEntries")) || showsText(&screen, QStringLiteral("No fluid entries for this date")));
        shoot(&screen, "inpatient-chart-fluid");
        clickAsUser(button(&screen, QStringLiteral("chartTab:preauth")));
        // Retried until the cards match the recorded count, as the reply arrives after the tab is
        // opened.
        QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("preauth")).size(), qsizetype(recorded::list("inpatient-preauths").size()));
        shoot(&screen, "inpatient-chart-preauth");
    }

    // Walks the handover screen from list to detail, back again, and into the create dialog, with
    // the recorded list as the measure at each stage.
    void handoversAsRecorded()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", "sites");
        backend.replyRecorded("GET", "/api/wards", "inpatient-wards");
        backend.replyRecorded("GET", "/api/admissions", "inpatient-current");
        backend.replyRecorded("GET", "/api/users", "orgsetup-users");
        backend.replyRecorded("GET", "/api/clinical-handovers", "handover-list");
        auto api = backend.makeApi();
        HandoverScreen screen(api.get());
        screen.resize(1280, 800);
        screen.show();
        const int n = int(recorded::list("handover-list").size());
        // Also guards the first() and front() calls below, which need a list that is not empty.
        QVERIFY(n > 0);
        QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("handoverCard")).size(), n);
        shoot(&screen, "handover-list");
        // The first card found is taken to be the recording's first handover, so the cards have to
        // keep the order of the reply.
        clickAsUser(screen.findChildren<QWidget *>(QStringLiteral("handoverCard")).first());
        QTRY_VERIFY(shown<QWidget>(&screen, QStringLiteral("handoverDetail")));
        // The nurse by name, as the stand-in names her; her id nowhere.
        const json::object first = recorded::list("handover-list").front();
        // section keeps what stands before the first " | ", so "By: Ann | Ward 1" is compared as
        // "By: Ann".
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("handoverWho"))->text().section(QStringLiteral(" | "), 0, 0),
                 QStringLiteral("By: ") + J(first)["handoverByName"].str());
        // An empty id would fail here, since any string contains the empty one; the recording's
        // first handover therefore has to carry a user id.
        QVERIFY(!shown<QLabel>(&screen, QStringLiteral("handoverWho"))->text().contains(J(first)["handoverByUserId"].str()));
        shoot(&screen, "handover-detail");
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("handoverBack")));
        // Looked up straight after the Back click with no retry, so the list must be on view again
        // by the time that click returns.
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("newHandover")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create Shift Handover"));
        QVERIFY(dialog);
        // The dialog starts with one entry for each admission in the current list, without the
        // user adding any.
        QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("handoverEntry")).size(), qsizetype(recorded::list("inpatient-current").size()));
        shoot(dialog, "handover-create");
        // Leaves the dialog without saving, as no reply to a POST is set, and closes it before the
        // screen goes out of scope.
        clickAsUser(buttonWithText(dialog, QStringLiteral("Cancel")));
    }
};

// Supplies main with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestInpatientChartRecorded)
#include "tst_inpatient_chart_recorded.moc"
