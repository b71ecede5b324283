// The licensing and contracts tabs against a scripted backend: days, the filter query, the policy
// line, "Notify" held while a check runs, "Reassign" per appointment, the contract steps by
// status, the termination reason and a new contract with only what was chosen.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/network/network_licensing_tabs.h"
#include "kit/kit_style.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The rows carry the day counts the table is checked for: -3 reads as overdue and 12.9 is cut to
// 12. The cards leave out expiring30, whose tile must then show 0, and one specialty holds a
// comma, spaces and an ampersand to try the query encoding.
const char *kSummary = R"({"cards":{"eligible":4,"expired":2},"specialties":["Paediatrics","Ear, Nose & Throat"],"rows":[
    {"practitionerId":"pr-1","practitionerName":"Dr Auma","specialty":"Paediatrics","credentialType":"ANNUAL_PRACTISING_LICENCE",
     "renewalPending":true,"expiryDate":"2026-12-14","daysRemaining":-3,"eligibilityStatus":"INELIGIBLE"},
    {"practitionerId":"pr-2","practitionerName":"Dr Okot","credentialType":"PROFESSIONAL_REGISTRATION","expiryDate":"2027-02-01",
     "daysRemaining":12.9,"eligibilityStatus":"ELIGIBLE"}]})";
// Used for the subtitle test alone; the tab itself is given the recorded policy. The three
// requirements are one needed for booking, one inactive, and one active but not needed for
// booking.
const char *kPolicy = R"({"contractRequired":false,"requirements":[
    {"credentialType":"PROFESSIONAL_REGISTRATION","active":true,"requiredForBooking":true},
    {"credentialType":"DEGREE","active":false,"requiredForBooking":false},
    {"credentialType":"ANNUAL_PRACTISING_LICENCE","active":true,"requiredForBooking":false}]})";
// ap-1 has no patient name and ap-2 has one, so the card titles can be checked for the fallback
// word "Patient".
const char *kAppointments = R"([{"id":"ap-1","practitionerName":"Dr Auma","scheduledFor":"2026-12-20T09:30:00Z","appointmentType":"FOLLOW_UP"},
    {"id":"ap-2","patientName":"Grace Nansubuga","practitionerName":"Dr Auma","scheduledFor":"2026-12-21T10:00:00Z","appointmentType":"CONSULTATION"}])";

// Holds the scripted backend and a signed-in api. A tab is given the raw api pointer, so a test
// declares its Backend before the tab and the tab is destroyed first.
struct Backend
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    Backend()
    {
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // The tab's reads: its tiles, the policy, the affected appointments and who may take them.
    void answerTheTab()
    {
        // The same reply serves the filtered reads as well: the query is not part of the scripted
        // path, and the tests look it up in the request's target.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/licensing/summary"), 200, parse(kSummary));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/policy"), QStringLiteral("network-policy"));
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/affected-appointments"), 200, kAppointments, "application/json");
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/reassign-options"), QStringLiteral("network-reassign-options"));
    }
    QList<FakeBackend::Request> to(const char *method, const char *path) const
    {
        return backend.requestsTo(QString::fromLatin1(method), QString::fromLatin1(path));
    }
};

} // namespace

class TestNetworkLicensing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void days_data()
    {
        // The input is JSON text, parsed in days(), so that a JSON null, a string and a number can
        // share one column.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("overdue") << "-3" << "3d overdue";
        QTest::newRow("today") << "0" << "0d";
        // Cut, not rounded: 12.9 gives 12 days, where rounding would give 13.
        QTest::newRow("fraction cut") << "12.9" << "12d";
        QTest::newRow("null") << "null" << "—";
        // A value that is present but not a number counts as 0, unlike null, which gives the dash.
        QTest::newRow("not a number") << R"("soon")" << "0d";
    }
    void days()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        const json::value v = jsonDecodeBytes(json.toUtf8());
        QCOMPARE(LicensingTab::daysText(&v), text);
        // A missing field arrives as a null pointer, a different case from the JSON null of the
        // "null" row, and must read the same.
        QCOMPARE(LicensingTab::daysText(nullptr), QStringLiteral("—"));
    }

    // Also checks the policy line. Both are static functions of the tab, so neither a backend nor
    // a window is needed.
    void filterQueryOrderAndEncoding()
    {
        // The ampersand inside the specialty has to become %26; left as it is, it would end the
        // value and start another parameter. The order of the four parameters is fixed by this
        // comparison too.
        QCOMPARE(QString::fromLatin1(LicensingTab::filterQuery("Ear, Nose & Throat", "DEGREE", "EXPIRED", "30").encoded()),
                 QStringLiteral("specialty=Ear%2C%20Nose%20%26%20Throat&credentialType=DEGREE&status=EXPIRED&expiryWindow=30"));
        // An empty filter is left out altogether, not sent as a name without a value.
        QCOMPARE(QString::fromLatin1(LicensingTab::filterQuery("", "", "", "14").encoded()), QStringLiteral("expiryWindow=14"));
        QVERIFY(LicensingTab::filterQuery("", "", "", "").isEmpty());
        // The inactive degree is skipped, the others keep the policy's order, and "(booking)"
        // follows the one required for booking.
        QCOMPARE(LicensingTab::policySubtitle(parse(kPolicy).as_object()),
                 QStringLiteral("Required credentials: Professional registration (booking), Annual practising licence."));
        // With no active requirement the list is empty, and the sentence keeps its colon and full
        // stop with nothing between them.
        QCOMPARE(LicensingTab::policySubtitle(parse(R"({"requirements":[{"credentialType":"DEGREE","active":false}]})").as_object()),
                 QStringLiteral("Required credentials: ."));
    }

    // The tab as a manager works it: tiles, rows, a filter, a check that holds every reminder,
    // and an appointment reassigned to the provider chosen for it alone.
    void licensingTab()
    {
        Backend b;
        b.answerTheTab();
        // The 600 ms delay keeps the tab busy long enough to try a reminder while the check is
        // still running.
        b.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/licensing/run-check"), 200, parse("{}")).delay(600);
        b.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/affected-appointments/ap-2/resolve"), 200, parse("{}"));
        // The tab's callback holds a reference to this list, so it is declared before the tab and
        // outlives it.
        QStringList opened;
        LicensingTab tab(b.api.get(), [&opened](const QString &id) { opened << id; });
        tab.resize(1280, 800);
        tab.show();
        QSignalSpy extra(&tab, &LicensingTab::extraLoaded);
        QTRY_VERIFY(shown<RecordsTable>(&tab, QStringLiteral("credentials")));
        // The wait for the table runs the event loop, so the signal may already have come. The
        // count is looked at first because wait() would then sit out five seconds for another one.
        QVERIFY(extra.count() > 0 || extra.wait(5000));
        RecordsTable *table = shown<RecordsTable>(&tab, QStringLiteral("credentials"));
        // Column 3 shows the days, in the order of the summary's rows: -3 and then 12.9.
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("3d overdue"));
        QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("12d"));
        QTRY_VERIFY(shown(&tab, QStringLiteral("policy")));
        // This text comes from the recorded policy, which is why it differs from the line made
        // from kPolicy.
        QVERIFY(showsText(&tab, QStringLiteral("Required credentials: Professional registration (booking), Annual practising licence (booking), Professional indemnity.")));
        QCOMPARE(shownIn<QFrame>(&tab, QStringLiteral("tile-expiring30"))->findChild<QLabel *>(QStringLiteral("countValue"))->text(), QStringLiteral("0"));
        QCOMPARE(shownIn<QFrame>(&tab, QStringLiteral("tile-expired"))->findChild<QLabel *>(QStringLiteral("countValue"))->text(), QStringLiteral("2"));

        // The button is painted inside a cell and is no widget of its own, so the click goes to
        // the viewport at the rectangle the table gives for it. Column 5 of the second row has to
        // open pr-2.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(1, 5)).center());
        QCOMPARE(opened, QStringList{"pr-2"});

        auto *specialty = shown<QComboBox>(&tab, QStringLiteral("specialty"));
        specialty->setCurrentIndex(specialty->findData(QStringLiteral("Ear, Nose & Throat")));
        // The last request is the one the filter caused. The filters left alone add nothing to the
        // query.
        QTRY_COMPARE(b.to("GET", "/api/network/licensing/summary").last().target,
                     QStringLiteral("/api/network/licensing/summary?specialty=Ear%2C%20Nose%20%26%20Throat"));

        // While the check runs, no reminder can be sent.
        clickAsUser(shown<QPushButton>(&tab, QStringLiteral("runCheck")));
        QTRY_VERIFY(tab.isBusy());
        // Looked up again, since the filter has reloaded the rows in the meantime.
        table = shown<RecordsTable>(&tab, QStringLiteral("credentials"));
        // Column 6 of the first row holds the reminder. The click is made just as before and must
        // have no effect while the tab is busy.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(0, 6)).center());
        // Long enough for a request to go out, yet well inside the 600 ms of the check, so the tab
        // is still busy at the next checks.
        QTest::qWait(50);
        QVERIFY(b.to("POST", "/api/network/practitioners/pr-1/notify-licensing").isEmpty());
        QVERIFY(!shown<QPushButton>(&tab, QStringLiteral("runCheck"))->isEnabled());
        QTRY_VERIFY(!tab.isBusy());
        QCOMPARE(lastToast(&tab), QStringLiteral("Licence check completed"));

        // Appointments: the patient named or "Patient"; Reassign waits for a choice of its own.
        CardList *appointments = tab.appointmentList();
        // Both cards must be found before they are used by id below.
        QVERIFY(appointments && cardOf(appointments, QStringLiteral("ap-1")).isValid() && cardOf(appointments, QStringLiteral("ap-2")).isValid());
        QVERIFY(appointments->spec().title(cardRecord(appointments, QStringLiteral("ap-1"))).startsWith(QStringLiteral("Patient with Dr Auma · ")));
        // No provider has been chosen for this appointment yet, so there is nothing to send.
        QVERIFY(!cardButtonEnabled(appointments, QStringLiteral("ap-1"), QStringLiteral("Reassign")));
        // One choice serves every card: opened over the second, chosen for it alone.
        clickCardField(appointments, QStringLiteral("ap-2"));
        QComboBox *to = tab.reassignChoice();
        // The one combo box is moved over the card that was clicked. Its rectangle must equal that
        // card's field, or the choice would appear to belong to another appointment.
        QTRY_VERIFY(to->isVisible() && to->geometry() == appointments->fieldRect(cardOf(appointments, QStringLiteral("ap-2"))));
        // Found by the provider's id, which is also what the request below has to carry.
        to->setCurrentIndex(to->findData(QStringLiteral("demo-prov-main-achieng")));
        to->hidePopup();
        QVERIFY(cardButtonEnabled(appointments, QStringLiteral("ap-2"), QStringLiteral("Reassign")));
        // The choice is kept per appointment: ap-2 having one must not enable the button of ap-1,
        // though both use the same box.
        QVERIFY(!cardButtonEnabled(appointments, QStringLiteral("ap-1"), QStringLiteral("Reassign")));
        // The card draws the chosen name itself, so it still has to show once the box has moved
        // elsewhere.
        QCOMPARE(appointments->spec().field(cardRecord(appointments, QStringLiteral("ap-2")))->text, to->currentText());
        // Takes a picture when a directory is given. The style sheet is set for the whole
        // application, so it is removed again before the test goes on.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(300);
            QVERIFY(tab.grab().save(dir + QStringLiteral("/network-licensing-appointments.png")));
            qApp->setStyleSheet(QString());
        }
        pressCardButton(appointments, QStringLiteral("ap-2"), QStringLiteral("Reassign"));
        QTRY_COMPARE(b.to("POST", "/api/network/affected-appointments/ap-2/resolve").size(), 1);
        // The whole body is compared, so an added field or another order of the keys would fail.
        QCOMPARE(b.to("POST", "/api/network/affected-appointments/ap-2/resolve").first().jsonText(),
                 QStringLiteral(R"({"action":"REASSIGN","newProviderId":"demo-prov-main-achieng"})"));
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Appointment updated"));
        QTRY_COMPARE(b.to("GET", "/api/network/policy").size(), 2); // read again after the decision
    }

    // A decision on one appointment reloads the list while the next one's choice is in use: the
    // choice keeps the focus, and the next key still picks a provider for that appointment.
    void aReloadKeepsTheChoiceInUse()
    {
        Backend b;
        b.answerTheTab();
        // The 300 ms delay leaves time to open the second card's choice before the answer comes
        // and the list is loaded again.
        b.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/affected-appointments/ap-1/resolve"), 200, parse("{}")).delay(300);
        LicensingTab tab(b.api.get(), [](const QString &) {});
        tab.resize(1280, 800);
        tab.show();
        // Keyboard focus is reported only within an active window, and the checks below depend on
        // it.
        tab.activateWindow();
        QSignalSpy extra(&tab, &LicensingTab::extraLoaded);
        QVERIFY(extra.count() > 0 || extra.wait(5000));
        CardList *appointments = tab.appointmentList();
        QVERIFY(appointments);
        pressCardButton(appointments, QStringLiteral("ap-1"), QStringLiteral("Leave pending"));
        clickCardField(appointments, QStringLiteral("ap-2"));
        QComboBox *to = tab.reassignChoice();
        QTRY_VERIFY(to->isVisible());
        to->hidePopup();
        tab.activateWindow(); // the closed list gives the window its keys back
        QTRY_COMPARE(QApplication::focusWidget(), to);
        // Counted once the choice has the focus, so the next signal marks the reload caused by the
        // decision on ap-1.
        const qsizetype loads = extra.count();
        QTRY_VERIFY(extra.count() > loads);
        // Read straight after the reload; if rebuilding the cards had hidden or replaced the box,
        // the focus would be elsewhere by now.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus == to, qPrintable(user_input_detail::describe(focus)));
        QCOMPARE(b.to("POST", "/api/network/affected-appointments/ap-1/resolve").size(), 1);
        // The reload must not choose a provider by itself. The list is asked for again in case it
        // was replaced.
        QVERIFY(!cardButtonEnabled(tab.appointmentList(), QStringLiteral("ap-2"), QStringLiteral("Reassign")));
        // On a closed combo box the down key moves to the next entry, so this works only if the
        // box still has the focus and still belongs to ap-2.
        pressKeyAsUser(Qt::Key_Down);
        QVERIFY(cardButtonEnabled(tab.appointmentList(), QStringLiteral("ap-2"), QStringLiteral("Reassign")));
    }

    // Each row gives a contract and the buttons its card should offer, compared with their order.
    void contractSteps_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QStringList>("steps");
        // "Document" depends on hasDocument and not on the status: it is here and on the
        // terminated row, and missing from the sent one.
        QTest::newRow("draft with document") << R"({"status":"DRAFT","hasDocument":true})"
                                             << QStringList{"Document", "Send", "Upload signed copy", "Cancel"};
        QTest::newRow("sent") << R"({"status":"SENT"})" << QStringList{"Upload signed copy", "Cancel"};
        QTest::newRow("signed") << R"({"status":"SIGNED"})" << QStringList{"Activate", "Cancel"};
        // The steps follow status. A contract shown as expiring is still active underneath and can
        // be terminated.
        QTest::newRow("expiring shows as active") << R"({"status":"ACTIVE","displayStatus":"EXPIRING"})" << QStringList{"Terminate"};
        QTest::newRow("terminated") << R"({"status":"TERMINATED","hasDocument":true})" << QStringList{"Document"};
        // The reverse case: shown as active but expired underneath, so no step is offered. Reading
        // displayStatus here would wrongly give "Terminate".
        QTest::newRow("display status alone") << R"({"status":"EXPIRED","displayStatus":"ACTIVE"})" << QStringList{};
    }
    void contractSteps()
    {
        QFETCH(QString, contract);
        QFETCH(QStringList, steps);
        QCOMPARE(ContractsTab::steps(jsonDecodeBytes(contract.toUtf8()).as_object()), steps);
    }

    // The all view: cards with their lines, a reply that is no list, and "Terminate" enabled only
    // by a reason of three characters, sent as typed.
    void contractsTab()
    {
        Backend b;
        // An active contract with a document, so its card has two buttons. It has no expiry date,
        // as has the record used for the lines below.
        b.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/contracts"), 200, R"([
            {"id":"ct-1","contractReference":"PC-0001","status":"ACTIVE","displayStatus":"EXPIRING","practitionerName":"Dr Auma",
             "contractType":"CONSULTANT_AGREEMENT","remunerationModel":"PER_CONSULTATION","effectiveDate":"2026-01-01",
             "acceptedAt":"2026-01-02T08:00:00Z","terminationReason":"Moved abroad","hasDocument":true}])", "application/json");
        b.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/contracts/ct-1/terminate"), 200, parse("{}"));
        ContractsTab tab(b.api.get());
        tab.resize(1100, 700);
        tab.show();
        CardList *cards = nullptr;
        QTRY_VERIFY((cards = shown<CardList>(&tab, QStringLiteral("contracts"))));
        // The card's lines are made by a function of the record, so they can be checked with a
        // record written here and need not be read from the screen.
        const json::object card = parse(R"({"contractReference":"PC-0001","status":"ACTIVE","practitionerName":"Dr Auma","contractType":"CONSULTANT_AGREEMENT",
            "remunerationModel":"PER_CONSULTATION","effectiveDate":"2026-01-01","terminationReason":"Moved abroad"})").as_object();
        // Without an expiry date the line says "no end date", and the termination reason is added
        // at its end.
        QCOMPARE(cards->spec().lines(card), (QStringList{"Dr Auma · Consultant agreement · Per consultation",
                                                         "Effective 2026-01-01 · expires no end date · Moved abroad"}));
        // The pill shows displayStatus, while the steps are chosen by status.
        QCOMPARE(cards->spec().pills(parse(R"({"status":"ACTIVE","displayStatus":"EXPIRING"})").as_object()).first().text, QStringLiteral("Expiring"));

        // Terminate: the reason decides the button; what is sent is what was typed.
        const QModelIndex first = cards->model()->index(0, 0);
        const QList<QRect> rects = cards->buttonRects(first);
        // Checked before rects[1] is used, which needs two entries.
        QCOMPARE(rects.size(), 2); // "Document" and "Terminate"
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, rects[1].center());
        QDialog *dialog = waitForDialog(QStringLiteral("Terminate contract"));
        QVERIFY(dialog);
        QPushButton *terminate = dialogButton(dialog, QStringLiteral("Terminate"));
        QPlainTextEdit *reason = dialog->findChild<TextField *>(QStringLiteral("reason"))->textEdit();
        typeAsUser(reason, QStringLiteral("ab"));
        QVERIFY(!terminate->isEnabled());
        // Six characters as typed but two without the outer spaces, so the button must stay
        // disabled: the spaces do not count.
        replaceAsUser(reason, QStringLiteral("  ab  "));
        QVERIFY(!terminate->isEnabled());
        // Three characters once the space is taken off, just enough. The space in front is there
        // to see whether it is sent.
        replaceAsUser(reason, QStringLiteral(" abc"));
        QTRY_VERIFY(terminate->isEnabled());
        clickAsUser(terminate);
        QTRY_COMPARE(b.to("POST", "/api/network/contracts/ct-1/terminate").size(), 1);
        // The trimmed text decides the button alone; the request keeps the leading space.
        QVERIFY(b.to("POST", "/api/network/contracts/ct-1/terminate").first().jsonText().endsWith(QStringLiteral(R"("reason":" abc"})")));
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Contract terminated"));

        // A reply that is an object, not a list, shows no contracts.
        b.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/contracts"), 200, R"({"data":[]})", "application/json");
        auto *status = shown<QComboBox>(&tab, QStringLiteral("contractStatus"));
        // The reply was swapped first, because changing the filter is what makes the tab read the
        // list again.
        status->setCurrentIndex(status->findData(QStringLiteral("DRAFT")));
        QTRY_VERIFY(shown<QLabel>(&tab, QStringLiteral("noContracts")));
        QCOMPARE(b.to("GET", "/api/network/contracts").last().target, QStringLiteral("/api/network/contracts?status=DRAFT"));
    }

    // A new contract without expiry or file sends neither.
    void newContractSendsOnlyWhatWasChosen()
    {
        Backend b;
        b.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners/pr-1/contracts"), 200, "[]", "application/json");
        b.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/contracts"), 201, parse(R"({"id":"ct-9"})"));
        // Given a practitioner, the tab reads and writes under that practitioner's path and has no
        // status filter.
        ContractsTab tab(b.api.get(), QStringLiteral("pr-1"));
        tab.resize(900, 600);
        tab.show();
        QTRY_VERIFY(shown<QLabel>(&tab, QStringLiteral("noContracts")));
        QVERIFY(!shown(&tab, QStringLiteral("contractStatus")));
        clickAsUser(shown<QPushButton>(&tab, QStringLiteral("newContract")));
        QDialog *dialog = waitForDialog(QStringLiteral("New practitioner contract"));
        QVERIFY(dialog);
        // This text shows that no expiry date is set, which is what must keep the field out of the
        // request.
        QCOMPARE(shownIn<QPushButton>(dialog, QStringLiteral("expiryDate"))->text(), QStringLiteral("No end date"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("remunerationDetails"))->textEdit(), QStringLiteral("UGX 40,000 a visit"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Create draft")));
        QTRY_COMPARE(b.to("POST", "/api/network/practitioners/pr-1/contracts").size(), 1);
        // The draft is sent as a multipart form, so the raw bytes are searched. In that format an
        // empty line, \r\n\r\n, separates a field's header from its value.
        const QByteArray sent = b.to("POST", "/api/network/practitioners/pr-1/contracts").first().body;
        // The type and the remuneration model were not touched, so these are the dialog's preset
        // choices.
        QVERIFY(sent.contains("name=\"contractType\"\r\n\r\nINDEPENDENT_PRACTITIONER_AGREEMENT"));
        QVERIFY(sent.contains("name=\"remunerationModel\"\r\n\r\nPER_CONSULTATION"));
        QVERIFY(sent.contains("name=\"remunerationDetails\"\r\n\r\nUGX 40,000 a visit"));
        // The name alone is checked, as the test did not choose a date and so does not fix one.
        QVERIFY(sent.contains("name=\"effectiveDate\""));
        // A field without a value must be absent, not sent empty. A file part would carry a
        // filename, so its absence shows that no file was attached.
        QVERIFY(!sent.contains("expiryDate"));
        QVERIFY(!sent.contains("filename="));
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Contract draft created"));
    }
};

QTEST_MAIN(TestNetworkLicensing)
#include "tst_network_licensing.moc"
