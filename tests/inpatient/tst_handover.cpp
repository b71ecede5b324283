// Shift handovers: the report's body (summaries only where written, trimmed; blank notes none;
// the chosen day), the nurses offered (the signed-in nurse left out), no site asking for no list,
// a failed submit keeping what was typed, the detail, and the printed page escaped and filled.
#include "kit/kit_style.h"
#include "core/api/desktop_api.h"
#include "kit/list_row.h"
#include "kit/web_kit.h"
#include "screens/inpatient/handover_page.h"
#include "screens/inpatient/handover_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recording_printing.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// The id goes into the JSON unescaped, so it must hold no quote or backslash. tokenFor("me")
// carries {"userId":"me"} as the middle of three dot-separated parts.
QString tokenFor(const char *userId)
{
    const QByteArray payload = QByteArray(R"({"userId":")") + userId + R"("})";
    // The middle part uses the URL-safe Base64 alphabet with its padding dropped, which is how a
    // JSON Web Token encodes its payload.
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".s");
}

// Scripts the lookups the screen and its dialog draw on. It has to run before the screen is shown,
// because the first reads go out then.
void scriptSite(FakeBackend &backend)
{
    backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1","name":"Main"}]})"));
    backend.reply("GET", "/api/wards", 200, parse(R"([{"id":"W1","name":"Ward A"},{"id":"W2","name":"ICU"}])"));
    // P2 has no name on purpose: the dialog has to fall back to the id and show "Patient: P2".
    backend.reply("GET", "/api/admissions", 200, parse(R"([{"patientId":"P1","patientName":"Grace"},{"patientId":"P2"},{"patientId":"P3","patientName":"Ben"}])"));
    // The signed-in nurse, a second nurse and a doctor: after leaving out oneself and the
    // non-nurses, Nora alone remains to be offered.
    backend.reply("GET", "/api/users", 200, parse(R"({"data":[{"id":"me","fullName":"Me","role":"NURSE"},{"id":"n2","fullName":"Nora","role":"NURSE"},
                                                          {"id":"d1","fullName":"Dr D","role":"DOCTOR"}]})"));
}

// The dialog repeats the same object names for each patient, so a field is reached by position in
// the admissions' order: 0 is P1, 1 is P2, 2 is P3.
QList<TextField *> fields(QWidget *in, const QString &name) { return in->findChildren<TextField *>(name); }

} // namespace

class TestHandover : public QObject
{
    Q_OBJECT

private slots:
    // Builds the body straight from a Report, with no screen or backend. P1 and P3 each have one
    // written field and stay, trimmed; P2 has nothing but blanks and drops out; notes of three
    // spaces become null.
    void reportBody()
    {
        using namespace HandoverPage;
        Report r{QStringLiteral("S1"), std::nullopt, QStringLiteral("2025-03-06"), QStringLiteral("NIGHT"), QStringLiteral("me"), std::nullopt,
                 {Entry{"P1", "Grace", " Fever ", "", ""}, Entry{"P2", "P2", "  ", " ", ""}, Entry{"P3", "Ben", "", "", "Fall risk "}}, "   "};
        // The serialized text is compared, so the order of the keys is pinned along with their
        // values. An unwritten field of a kept patient goes out as an empty string, while an unset
        // ward or receiver goes out as null.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(json::value(body(r)))),
                 QStringLiteral(R"({"siteId":"S1","wardId":null,"shiftDate":"2025-03-06","shiftType":"NIGHT","handoverByUserId":"me",)"
                                R"("handoverToUserId":null,"patientSummaries":[{"patientId":"P1","patientName":"Grace","keyIssues":"Fever",)"
                                R"("pendingActions":"","alerts":""},{"patientId":"P3","patientName":"Ben","keyIssues":"","pendingActions":"",)"
                                R"("alerts":"Fall risk"}],"generalNotes":null})"));
        // A shift code with no label of its own comes back unchanged.
        QCOMPARE(shiftLabel(QStringLiteral("LATE")), QStringLiteral("LATE"));
        // A patientSummaries value that is not an array counts as zero.
        QCOMPARE(summaryCount(parse(R"({"patientSummaries":"x"})").as_object()), 0);
    }

    void printedPage()
    {
        using namespace HandoverPage;
        // One input covers the fallbacks: no patient name, so the id P9 is printed; an empty text
        // and a null, which both print as a dash; no receiver, also a dash; and markup characters
        // in the user id, the issues and the notes, which must come out escaped.
        const QString html = printHtml(parse(R"({"shiftDate":"2025-03-06","shiftType":"NIGHT","handoverByUserId":"u<1>",
            "patientSummaries":[{"patientId":"P9","keyIssues":"BP < 90 & falling","pendingActions":"","alerts":null}],"generalNotes":"Oxygen & suction"})").as_object());
        const QString cell = QStringLiteral("<td style=\"border:1px solid #ccc;padding:6px\">");
        QVERIFY(html.startsWith(QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts() + QStringLiteral(";font-size:12px;padding:20px\"><h1 style=\"font-size:16px\">"
                                               "Clinical Shift Handover Report</h1><p style=\"color:#666\">Date: 2025-03-06 | Shift: Night (7pm-7am)</p>")));
        QVERIFY(html.contains(QStringLiteral("Handed over by: u&lt;1&gt; | To: —</p>")));
        // Matching on through the end of the table proves that P9's row is the last one and that
        // its cells come in this order: patient, issues, actions, alerts.
        QVERIFY(html.contains(QStringLiteral("<tr>") + cell + QStringLiteral("P9</td>") + cell + QStringLiteral("BP &lt; 90 &amp; falling</td>") + cell +
                              QStringLiteral("—</td>") + cell + QStringLiteral("—</td></tr></table>")));
        QVERIFY(html.endsWith(QStringLiteral("<h2 style=\"font-size:14px\">General Notes</h2><p>Oxygen &amp; suction</p></body></html>")));
        // With no summaries and no notes, both sections vanish, headings included: the page ends
        // right after the line naming the receiver.
        const QString bare = printHtml(parse(R"({"shiftType":"MORNING","handoverToUserId":"n2"})").as_object());
        QVERIFY(!bare.contains(QStringLiteral("<table")));
        QVERIFY(bare.contains(QStringLiteral(" | To: n2</p></body></html>")));
    }

    // One long walk through the screen, where each stage relies on the one before: a submit that
    // fails, a second that succeeds from the kept draft, an empty third dialog, then the detail
    // and its print.
    void createKeepsWhatFailedAndListsTheDay()
    {
        FakeBackend backend;
        scriptSite(backend);
        backend.reply("GET", "/api/clinical-handovers", 200, parse("[]"));
        // The first POST fails and the next succeeds, which gives the two submits below their
        // different outcomes.
        backend.reply("POST", "/api/clinical-handovers", 503, parse(R"({"message":"Backend down"})")).then(201, parse("{}"));
        auto api = backend.makeApi();
        // Set before the screen is built: this id is the one left out of the offered nurses and
        // sent as handoverByUserId.
        api->setAccessToken(tokenFor("me"));
        HandoverScreen screen(api.get());
        screen.resize(1100, 800);
        screen.show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/clinical-handovers").size(), 1);
        // The list is asked for by site and day with no ward in the query, although the submitted
        // report does carry one.
        QCOMPARE(backend.requestsTo("GET", "/api/clinical-handovers").first().rawQuery,
                 QStringLiteral("site_id=S1&date=") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(showsText(&screen, QStringLiteral("No handover reports for ") + screen.chosenDate() + QStringLiteral(". Create one to document your shift.")));

        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("newHandover")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create Shift Handover"));
        QVERIFY(dialog);
        QComboBox *to = shown<QComboBox>(dialog, QStringLiteral("handoverTo"));
        QStringList offered;
        for (int i = 0; i < to->count(); ++i)
            offered << to->itemText(i);
        // Entry 0 is the prompt, so index 1 below picks Nora.
        QCOMPARE(offered, (QStringList{"Select nurse", "Nora"}));
        QVERIFY(showsText(dialog, QStringLiteral("Patient: P2")));
        to->setCurrentIndex(1);
        // The spaces around the text matter: the draft must keep them, while the submitted body
        // must not.
        typeAsUser(fields(dialog, QStringLiteral("entryIssues")).at(0), QStringLiteral(" Fever "));
        typeAsUser(fields(dialog, QStringLiteral("entryAlerts")).at(2), QStringLiteral("Fall risk"));
        typeAsUser(fields(dialog, QStringLiteral("handoverNotes")).at(0), QStringLiteral("  "));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Submit Handover")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/clinical-handovers").size(), 1);
        // The request is recorded before its answer has been handled, so the message needs a wait
        // of its own.
        QTRY_VERIFY(screen.message().has_value());
        QVERIFY(screen.message()->contains(QStringLiteral("Backend down")));

        // The next dialog offers what was typed; this time it goes.
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("newHandover")));
        dialog = waitForDialog(QStringLiteral("Create Shift Handover"));
        QVERIFY(dialog);
        // The draft holds the raw text, spaces included; trimming happens when the body is made.
        QCOMPARE(fields(dialog, QStringLiteral("entryIssues")).at(0)->text(), QStringLiteral(" Fever "));
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("handoverTo"))->currentText(), QStringLiteral("Nora"));
        // Scripted before the second submit, so that the reload following its success finds this
        // report instead of the empty list.
        backend.reply("GET", "/api/clinical-handovers", 200, parse(R"([{"shiftType":"MORNING","handoverByUserId":"me","handoverToUserId":"n2",
            "createdAt":"2025-03-07T13:05:00","patientSummaries":[{"patientId":"P1","patientName":"Grace","keyIssues":"Fever","pendingActions":"","alerts":"Fall risk"}]}])"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Submit Handover")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/clinical-handovers").size(), 2);
        const QString sent = backend.requestsTo("POST", "/api/clinical-handovers").last().jsonText();
        // Ward W1 and the MORNING shift were never chosen in the test: they are what the screen
        // starts with, W1 being the first ward scripted. P2 is left out because nothing was typed
        // for it.
        QCOMPARE(sent, QStringLiteral(R"({"siteId":"S1","wardId":"W1","shiftDate":"%1","shiftType":"MORNING","handoverByUserId":"me",)"
                                      R"("handoverToUserId":"n2","patientSummaries":[{"patientId":"P1","patientName":"Grace","keyIssues":"Fever",)"
                                      R"("pendingActions":"","alerts":""},{"patientId":"P3","patientName":"Ben","keyIssues":"","pendingActions":"",)"
                                      R"("alerts":"Fall risk"}],"generalNotes":null})")
                           .arg(screen.chosenDate()));
        QTRY_COMPARE(screen.message(), std::optional<QString>(QStringLiteral("Handover report created")));
        QTRY_VERIFY(shown<ListRow>(&screen, QStringLiteral("handoverCard")));
        // Two summaries were sent but the scripted list holds one, so a count of 1 shows that the
        // card comes from the reloaded list and not from the draft.
        QCOMPARE(shown<ListRow>(&screen, QStringLiteral("handoverCard"))->subtitleLabel()->text(), QStringLiteral("1 patient(s) documented"));

        // A fresh dialog after a success starts empty.
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("newHandover")));
        dialog = waitForDialog(QStringLiteral("Create Shift Handover"));
        QVERIFY(dialog);
        QCOMPARE(fields(dialog, QStringLiteral("entryIssues")).at(0)->text(), QString());
        // Closes the dialog before the card on the screen behind it is clicked.
        clickAsUser(buttonWithText(dialog, QStringLiteral("Cancel")));

        // The detail and its printed page.
        RecordingPrinting *printing = RecordingPrinting::install();
        clickAsUser(shown<ListRow>(&screen, QStringLiteral("handoverCard")));
        QTRY_VERIFY(shown<QWidget>(&screen, QStringLiteral("handoverDetail")));
        // The date is expected through the same shortDate helper, so this checks which value is
        // shown and not how dates are formatted.
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("handoverWho"))->text(), QStringLiteral("By: me | To: n2 | Created: ") +
                                                                                   shortDate(json::value("2025-03-07T13:05:00")));
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("handoverAlerts"))->text(), QStringLiteral("Alerts: Fall risk"));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("handoverPrint")));
        QTRY_COMPARE(printing->printed.size(), 1);
        QVERIFY(printing->printed.first().html.contains(QStringLiteral("Handed over by: me | To: n2")));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("handoverBack")));
        QTRY_VERIFY(shown<QWidget>(&screen, QStringLiteral("handoverList")));
    }

    // With an empty site list the screen must not ask for anything that depends on a site, yet a
    // report can still be submitted with a null site and ward.
    void noSiteAsksForNoList()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[]})"));
        backend.reply("POST", "/api/clinical-handovers", 201, parse("{}"));
        auto api = backend.makeApi();
        HandoverScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/sites").size(), 1);
        // The absence of a request cannot be waited for, so this pause gives any unwanted one time
        // to be recorded before the loop at the end looks.
        QTest::qWait(100);
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("newHandover")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create Shift Handover"));
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("No admitted patients to report on")));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Submit Handover")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/clinical-handovers").size(), 1);
        // Just the opening of the body is compared; the day and the other fields are left to the
        // tests above.
        QVERIFY(backend.requestsTo("POST", "/api/clinical-handovers").first().jsonText().startsWith(QStringLiteral(R"({"siteId":null,"wardId":null,)")));
        // Any GET other than the one for sites fails the test, and the failure message names its
        // path. The POST is let through.
        for (const auto &r : backend.requests())
            QVERIFY2(r.method != QLatin1String("GET") || r.path == QLatin1String("/api/sites"), qPrintable(r.path));
    }
};

// Supplies main() with an application object. The moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHandover)
#include "tst_handover.moc"
