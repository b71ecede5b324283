// The specialty page against the fake backend: which services show and in which order, the
// reviewer's two questions and the body they send, the one message line, the patient search, the
// dental form's bodies and the charge request, the charge queue posted once, the antenatal
// contacts, the assessment data, the vaccination bodies, the consent box and the home-care steps.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/specialty_anc.h"
#include "screens/theatre/specialty_assess.h"
#include "screens/theatre/specialty_charge_queue.h"
#include "screens/theatre/specialty_consent.h"
#include "screens/theatre/specialty_dental.h"
#include "screens/theatre/specialty_home_care.h"
#include "screens/theatre/specialty_screen.h"
#include "screens/theatre/specialty_vacc.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Inline JSON in the tests goes through here as plain C strings. obj() below is for callers that
// need an object rather than any value, so its text must have braces at the outermost level.
json::value parse(const char *text) { return json::parse(text); }
json::object obj(const char *text) { return json::parse(text).as_object(); }
// Bodies are compared as serialized text, so a check also pins the key order and the difference
// between a null field and one left out.
QString body(const json::object &o) { return QString::fromUtf8(jsonio::serialize(o)); }
QString sent(const FakeBackend::Request &r) { return r.jsonText(); }

// Finds named widgets at any depth and keeps those whose own state and parents up to the window
// leave them showing. Without the filter, a widget that is hidden but not deleted would still be
// counted. T defaults to a push button, so a label with the same name is not returned unless asked
// for.
template<typename T = QPushButton>
QList<T *> visible(QWidget *in, const QString &name)
{
    QList<T *> out;
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisibleTo(in->window()))
            out << w;
    return out;
}

// Collects labels first and buttons after them, so when one name is used for both kinds the list
// follows that order and not the order on screen.
QStringList texts(QWidget *in, const QString &name)
{
    QStringList out;
    for (QLabel *l : visible<QLabel>(in, name))
        out << l->text();
    for (QPushButton *b : visible<QPushButton>(in, name))
        out << b->text();
    return out;
}

// Answers the page's one-field question with `answer` (none: Cancel).
void answer(const QString &prompt, const std::optional<QString> &typed)
{
    // The check that follows returns from this helper only. If the dialog never appears the test
    // is marked failed, but the calling test function carries on with its next line.
    QDialog *d = waitForDialog(prompt);
    QVERIFY2(d, qPrintable(prompt));
    // No value and an empty string are different answers: std::nullopt presses Cancel, while an
    // empty QString presses the confirming button with nothing typed.
    if (!typed) {
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        return;
    }
    auto *field = d->findChild<TextField *>(QStringLiteral("askField"));
    QVERIFY(field);
    if (!typed->isEmpty())
        typeAsUser(field->lineEdit(), *typed);
    clickAsUser(d->findChild<QPushButton *>(QStringLiteral("dialogAction")));
}

// One case for each reason a service may be missing. DENTAL, VACCINATION and HOME_CARE are on and
// readable, so they get tabs 0, 1 and 2. EYE is on but not readable, and ANC is readable but off,
// so neither gets a tab. VACCINATION has read without write. Tests that call setTab() count on
// these positions.
const char *kStatus = R"({"enabled":{"DENTAL":{"enabled":true,"reviewer":"Dr. S"},"EYE":{"enabled":true},"ANC":{"enabled":false},
  "VACCINATION":{"enabled":true},"HOME_CARE":{"enabled":true}},
  "allowed":{"DENTAL":{"read":true,"write":true},"EYE":{"read":false,"write":false},"ANC":{"read":true,"write":true},
  "VACCINATION":{"read":true,"write":false},"HOME_CARE":{"read":true,"write":true}},"canManage":true})";

// The id has to stay P1, because the patient replies registered by Page are for paths that contain
// it.
const char *kPatient = R"({"id":"P1","firstName":"Ruth","lastName":"Nalubega","patientCode":"PAT-1007"})";

// A backend, an API and a shown screen for one test. Members are destroyed in reverse order, so
// the screen goes first, then the API it was given, then the backend that made the API. Keep that
// order when adding members.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<SpecialtyScreen> screen;

    // The defaults suit the dental tests: the full status, a dentist, and no session site, in
    // which case the page takes its site from the sites reply (S1).
    explicit Page(const char *status = kStatus, const QString &role = QStringLiteral("DENTIST"),
                  std::optional<QString> sessionSite = std::nullopt)
    {
        // The replies are registered before the screen exists, since the page starts loading by
        // itself. A test that needs other data calls reply() again for the same method and path,
        // and does so before the action that triggers the request.
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", "/api/specialty/status", 200, parse(status));
        backend.reply("GET", "/api/patients/P1/reminder-consent", 200, parse(R"({"email":{"consent":false,"hasAddress":false}})"));
        backend.reply("GET", "/api/specialty/dental/patients/P1", 200, parse(R"({"chart":{},"plan":[],"history":[]})"));
        backend.reply("GET", "/api/specialty/patients/P1/visits", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/service-catalog", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/specialty/dental/charges", 200, parse(R"({"data":[]})"));
        api = backend.makeApi();
        screen = std::make_unique<SpecialtyScreen>(api.get(), role, std::move(sessionSite));
        screen->resize(1100, 800);
        screen->show();
        // Waits for the first status load, so a test can look at services and tabs straight away.
        // Other loads, such as the site list, may still be running when the constructor returns,
        // which is why tests poll for those.
        QTRY_VERIFY(screen->status().has_value());
    }
    // Hands the patient straight to the page without going through the search, which has tests of
    // its own.
    void choosePatient() { screen->choose(obj(kPatient)); }
};

} // namespace

// Qt Test runs each private slot as a separate test. The tests that need a page build their own,
// so replies, request counts and the message line start fresh and do not carry over from one test
// to the next.
class TestSpecialtyScreen : public QObject
{
    Q_OBJECT

private slots:
    void visibleServicesAreOnAndReadableInTableOrder()
    {
        Page page;
        // From kStatus, EYE drops out for lack of read access and ANC because it is off, which
        // leaves three of the five services named there.
        QCOMPARE(page.screen->visibleServices(), (QStringList{"DENTAL", "VACCINATION", "HOME_CARE"}));
        QCOMPARE(texts(page.screen.get(), "reviewer"), QStringList{"Reviewer: Dr. S"});
        // Being on is shown whether or not the role may read the service: DENTAL, EYE, VACCINATION
        // and HOME_CARE make four, although only three of them have tabs.
        QCOMPARE(texts(page.screen.get(), "serviceState").count("Enabled"), 4);
        // kStatus names five services and eight switches are drawn, so a service the status does
        // not mention still gets a switch for someone who can manage.
        QCOMPARE(visible(page.screen.get(), "toggle").size(), 8);
        page.choosePatient();
        // The index counts visible services, not rows, so 2 is HOME_CARE here.
        page.screen->setTab(2);
        QTRY_VERIFY(qobject_cast<SpecialtyHomeCare *>(page.screen->serviceTab()));

        // The same page for a role that reads nothing: the rows, no buttons, the one line, no search.
        Page none(R"({"enabled":{"DENTAL":{"enabled":true}},"allowed":{"EYE":{"read":true}},"canManage":false})", QStringLiteral("CASHIER"));
        // DENTAL is enabled but has no entry under allowed, and EYE is readable but has no entry
        // under enabled. A missing entry counts as no, so neither service shows.
        QCOMPARE(texts(none.screen.get(), "noService"), QStringList{"No clinical service is enabled for your role yet."});
        QVERIFY(visible(none.screen.get(), "toggle").isEmpty());
        QVERIFY(visible<QWidget>(none.screen.get(), "patientBlock").isEmpty());
        QVERIFY(none.screen->chargeQueue()); // the cashier's queue shows whatever the services
    }

    // The stand-in's own replies for the demo dentist and Ruth Nalubega.
    void recordedDentalChart()
    {
        Page page;
        page.backend.replyRecorded("GET", "/api/specialty/status", "theatre-specialty-status");
        page.backend.replyRecorded("GET", "/api/specialty/dental/patients/demo-pat-7", "theatre-dental-record");
        page.backend.replyRecorded("GET", "/api/specialty/patients/demo-pat-7/visits", "theatre-dental-visits");
        page.backend.replyRecorded("GET", "/api/patients/demo-pat-7/reminder-consent", "theatre-reminder-consent");
        // Page has already loaded kStatus by now, so the status must be loaded again for the
        // recorded reply to take effect.
        QVERIFY(settle(page.screen->_loadStatus()).finished);
        QCOMPARE(page.screen->visibleServices().value(0), QStringLiteral("DENTAL"));
        // The id must match the recorded paths registered above; with P1 the page would get the
        // plain replies from Page instead.
        page.screen->choose(obj(R"({"id":"demo-pat-7","firstName":"Ruth","lastName":"Nalubega","patientCode":"PAT-1007"})"));
        SpecialtyDental *dental = nullptr;
        // The tab and its record arrive at different times. The cast is repeated on each poll and
        // guards the call to record() while there is no dental tab yet.
        QTRY_VERIFY((dental = qobject_cast<SpecialtyDental *>(page.screen->serviceTab())) && dental->record());
        QTRY_COMPARE(texts(dental, "completedRow"), QStringList{"Completed: tooth 16 Composite filling"});
        QCOMPARE(texts(dental, "planRow"), QStringList{"Tooth 26: Composite filling (PLANNED)"});
        QCOMPARE(visible(dental, "requestCharge").size(), 1); // the entry names its visit
        QTRY_COMPARE(dental->visitId(), QStringLiteral("demo-visit-7")); // Ruth's only visit
    }

    void toggleAsksTwiceAndSendsTheOpposite()
    {
        Page page;
        // Cancelling either question, or an empty answer, sends nothing.
        clickAsUser(visible(visible<QWidget>(page.screen.get(), "service:DENTAL").value(0), "toggle").value(0));
        answer(QStringLiteral("Name of the clinical reviewer approving Dentistry:"), std::nullopt);
        clickAsUser(visible(visible<QWidget>(page.screen.get(), "service:DENTAL").value(0), "toggle").value(0));
        answer(QStringLiteral("Name of the clinical reviewer approving Dentistry:"), QStringLiteral("Dr A"));
        answer(QStringLiteral("Approval reference or reason:"), QString());
        // A request that should not happen cannot be polled for, so the test gives a stray one
        // time to arrive before checking that there is none.
        QTest::qWait(100);
        QVERIFY(page.backend.requestsTo("POST", "/api/specialty/enable").isEmpty());

        // Registered only now, after the cancelled rounds, together with the status that the page
        // will read back once the switch has been accepted.
        page.backend.reply("POST", "/api/specialty/enable", 200);
        page.backend.reply("GET", "/api/specialty/status", 200,
                           parse(R"({"enabled":{"VACCINATION":{"enabled":true}},"allowed":{"VACCINATION":{"read":true}},"canManage":true})"));
        // Index 1 is VACCINATION while three services show. Once the reload leaves one service, 1
        // is past the end, which sets up the fallback checked at the end of the test.
        page.screen->setTab(1);
        clickAsUser(visible(visible<QWidget>(page.screen.get(), "service:DENTAL").value(0), "toggle").value(0));
        answer(QStringLiteral("Name of the clinical reviewer approving Dentistry:"), QStringLiteral("Dr A"));
        answer(QStringLiteral("Approval reference or reason:"), QStringLiteral("Minute 7"));
        QTRY_COMPARE(page.backend.requestsTo("POST", "/api/specialty/enable").size(), 1);
        // DENTAL is on in kStatus, so pressing its switch sends enabled as false. The two answers
        // travel as reviewerName and reason.
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/specialty/enable").at(0)),
                 QStringLiteral(R"({"specialty":"DENTAL","enabled":false,"reviewerName":"Dr A","reason":"Minute 7"})"));
        QTRY_COMPARE(page.screen->message(), std::optional<QString>("Updated"));
        // One service left: the tab index falls back to the first.
        QTRY_COMPARE(page.screen->visibleServices(), QStringList{"VACCINATION"});
        // Checked without polling: the index must already be valid at the moment the shorter list
        // of services becomes visible.
        QCOMPARE(page.screen->tab(), 0);
    }

    void messageLineKeepsTheLastOutcomeAndAFailureStopsTheReload()
    {
        Page page;
        page.backend.reply("POST", "/api/specialty/enable", 200);
        // An action that does nothing still counts as a success: _run gives true and puts the text
        // it was handed on the message line. That leaves a known message for the failing run that
        // follows.
        QVERIFY(settle(page.screen->_run([]() -> QCoro::Task<void> { co_return; }, QStringLiteral("Updated"))).value.value_or(false));
        // The delay keeps the refused request in flight long enough to look at the page while it
        // is busy.
        page.backend.reply("POST", "/api/specialty/enable", 409, parse(R"({"message":"Name the reviewer."})")).delay(300);
        // Counted before the failing run, so the later comparison does not depend on how many
        // loads the page made while opening.
        const int statusLoads = int(page.backend.requestsTo("GET", "/api/specialty/status").size());
        SpecialtyScreen *screen = page.screen.get();
        // With 0 as its last argument, settle comes back while the delayed call is still pending.
        // The busy check just after this relies on that.
        auto running = settle(screen->_run(
                                  [screen]() -> QCoro::Task<void> {
                                      // The 409 ends the action at this point, so the
                                      // _loadStatus() after it is not reached. The unchanged
                                      // request count at the end of the test proves it.
                                      co_await screen->_call(QStringLiteral("POST"), "/api/specialty/enable", json::value(json::object()));
                                      co_await screen->_loadStatus();
                                  },
                                  QStringLiteral("Updated")),
                              0);
        QVERIFY(screen->busy());
        QCOMPARE(screen->message(), std::optional<QString>("Updated")); // not cleared at the start
        QTRY_VERIFY(!screen->busy());
        // The server's own message follows the fixed prefix, and it replaces the earlier success
        // text only when the run has ended.
        QCOMPARE(screen->message(), std::optional<QString>("Not saved: Name the reviewer."));
        QVERIFY(screen->messageIsError());
        QCOMPARE(int(page.backend.requestsTo("GET", "/api/specialty/status").size()), statusLoads);
    }

    // A clinic's staff search the clinic's patients: the session's site, not the first listed.
    void searchesTheSessionSite()
    {
        // The sites reply still lists only S1, so finding S2 in the query proves that the
        // session's site wins over the list.
        Page page(kStatus, QStringLiteral("NURSE"), QStringLiteral("S2"));
        QTRY_COMPARE(page.screen->siteId(), std::optional<QString>("S2"));
        page.backend.reply("GET", "/api/patients", 200, parse(R"({"data":[]})"));
        typeAsUser(page.screen->findChild<TextField *>("patientSearch")->lineEdit(), QStringLiteral("Ruth"));
        clickAsUser(visible(page.screen.get(), "search").value(0));
        QTRY_COMPARE(page.backend.requestsTo("GET", "/api/patients").size(), 1);
        QCOMPARE(page.backend.requestsTo("GET", "/api/patients").at(0).queryValue("siteId"), std::optional<QString>("S2"));
    }

    void searchNeedsTwoCharactersAndShowsEight()
    {
        Page page;
        // The search sends the site id, so the test waits for the site list before it types
        // anything.
        QTRY_COMPARE(page.screen->siteId(), std::optional<QString>("S1"));
        QString many = QStringLiteral("[");
        // The first arg() fills %1 with the comma, which is left out for the first entry, and the
        // second puts the number in each %2. For i = 2 this adds a comma and patient P2, named A
        // B2, with code C2.
        for (int i = 0; i < 10; ++i)
            many += QStringLiteral(R"(%1{"id":"P%2","firstName":"A","lastName":"B%2","patientCode":"C%2"})").arg(i ? "," : "").arg(i);
        // The closing bracket is added here. Ten patients come back whatever was typed, so the
        // limit of eight seen later is applied by the page.
        page.backend.reply("GET", "/api/patients", 200, json::object{{"data", json::parse(many.toStdString() + "]")}});
        auto *field = page.screen->findChild<TextField *>("patientSearch");
        // Three characters as typed but only one once trimmed, so the two-character minimum has to
        // be tested on the trimmed text.
        typeAsUser(field->lineEdit(), QStringLiteral(" a "));
        pressKeyAsUser(Qt::Key_Return); // Enter does nothing
        clickAsUser(visible(page.screen.get(), "search").value(0));
        QTest::qWait(150);
        QVERIFY(page.backend.requestsTo("GET", "/api/patients").isEmpty());
        // The space inside the text must survive: only the ends are trimmed, and the query has to
        // carry the words as typed.
        replaceAsUser(field->lineEdit(), QStringLiteral("Ru th"));
        clickAsUser(visible(page.screen.get(), "search").value(0));
        // Exactly one request in total, which also shows that neither Enter nor the earlier press
        // of the button got through late.
        QTRY_COMPARE(page.backend.requestsTo("GET", "/api/patients").size(), 1);
        const FakeBackend::Request r = page.backend.requestsTo("GET", "/api/patients").at(0);
        QCOMPARE(r.queryValue("q"), std::optional<QString>("Ru th"));
        QCOMPARE(r.queryValue("siteId"), std::optional<QString>("S1"));
        QTRY_COMPARE(visible(page.screen.get(), "result").size(), 8);
        // Results keep the order of the reply, so index 2 is the third patient, B2. Choosing a
        // patient also empties the search field.
        clickAsUser(visible(page.screen.get(), "result").value(2));
        QTRY_COMPARE(texts(page.screen.get(), "chosenPatient"), QStringList{"A B2 (C2)"});
        QVERIFY(field->text().isEmpty());
    }

    void dentalBodiesAndLabels()
    {
        // With no procedure the entry is only a finding, so planStatus is FINDING, and the empty
        // strings are sent as null instead of being left out or sent empty.
        QCOMPARE(body(SpecialtyDental::addBody("P1", "16", "CARIES", "", "", "")),
                 QStringLiteral(R"({"patientId":"P1","tooth":"16","finding":"CARIES","planStatus":"FINDING","procedureName":null,"serviceCatalogId":null,"visitId":null})"));
        // Naming a procedure is what turns the status into PLANNED; tooth and finding are the same
        // as in the case above.
        QCOMPARE(body(SpecialtyDental::addBody("P1", "16", "CARIES", "Filling", "SV1", "V1")),
                 QStringLiteral(R"({"patientId":"P1","tooth":"16","finding":"CARIES","planStatus":"PLANNED","procedureName":"Filling","serviceCatalogId":"SV1","visitId":"V1"})"));
        // Without a visitCode the label uses the first eight characters of the id: 0123456789
        // becomes 01234567, and the shorter abc stays whole. The note about the invoice appears
        // when hasOpenInvoice is missing.
        QCOMPARE(SpecialtyDental::visitLabel(obj(R"({"id":"abc","status":"OPEN"})")), QStringLiteral("abc - OPEN (no open invoice)"));
        QCOMPARE(SpecialtyDental::visitLabel(obj(R"({"id":"0123456789","status":"OPEN","hasOpenInvoice":true})")),
                 QStringLiteral("01234567 - OPEN"));
        // A visitCode takes the place of the id, and the status is shown as it came, even one the
        // page does not know.
        QCOMPARE(SpecialtyDental::visitLabel(obj(R"({"id":"1","visitCode":"VIS-9","status":"X","hasOpenInvoice":true})")),
                 QStringLiteral("VIS-9 - X"));
        QCOMPARE(SpecialtyDental::chargeLabel("NONE"), QStringLiteral("Not charged"));
        QCOMPARE(SpecialtyDental::chargeLabel("REQUESTED"), QStringLiteral("Charge requested"));
        QCOMPARE(SpecialtyDental::chargeLabel("POSTED"), QStringLiteral("Charged"));
    }

    void dentalChargeRequestNeedsAVisit()
    {
        Page page;
        // The chart holds an entry that is a bare number, x, which the tab must get past without
        // failing. E1 and E3 are both completed, but only E1 has a serviceCatalogId, and neither
        // names a visit.
        page.backend.reply("GET", "/api/specialty/dental/patients/P1", 200, parse(R"({"chart":{"16":{"tooth":"16","finding":"CARIES","planStatus":"COMPLETED"},"x":3},
          "plan":[{"id":"E2","tooth":"26","finding":"MOBILE","planStatus":"FINDING"}],
          "history":[{"id":"E1","tooth":"16","planStatus":"COMPLETED","procedureName":"Filling","serviceCatalogId":"SV","chargeStatus":"NONE"},
                     {"id":"E3","tooth":"17","planStatus":"COMPLETED","procedureName":"Scale","chargeStatus":"NONE"}]})"));
        page.backend.reply("GET", "/api/specialty/patients/P1/visits", 200,
                           parse(R"({"data":[{"id":"V1","visitCode":"VIS-1","status":"OPEN","hasOpenInvoice":true},{"id":"V2","status":"OPEN"}]})"));
        page.backend.reply("POST", "/api/specialty/dental/entries/E1/request-charge", 200);
        page.choosePatient();
        SpecialtyDental *dental = nullptr;
        QTRY_VERIFY((dental = qobject_cast<SpecialtyDental *>(page.screen->serviceTab())) && dental->record());
        // Two visits give three entries, so the drop-down has one more line for having no visit
        // chosen.
        QTRY_COMPARE(visible<QComboBox>(dental, "visit").value(0)->count(), 3);
        QCOMPARE(dental->visitId(), QString()); // two visits: none chosen
        // E2 has no procedure name, so its row shows the finding in that place. Its complete
        // button is drawn but disabled.
        QCOMPARE(texts(dental, "planRow"), QStringList{"Tooth 26: MOBILE (FINDING)"});
        QVERIFY(!visible(dental, "complete").value(0)->isEnabled());
        QCOMPARE(texts(dental, "completedRow"), QStringList{"Completed: tooth 16 Filling"}); // not the uncatalogued one
        QCOMPARE(texts(dental, "chargeState"), QStringList{"Not charged"});
        // A charge needs a visit, either from the entry itself or from the drop-down. E1 names
        // none and none is chosen, so there is no button until setVisit() below.
        QVERIFY(visible(dental, "requestCharge").isEmpty());
        dental->setVisit("V2");
        QTRY_COMPARE(visible(dental, "requestCharge").size(), 1);
        clickAsUser(visible(dental, "requestCharge").value(0));
        QTRY_COMPARE(page.backend.requestsTo("POST", "/api/specialty/dental/entries/E1/request-charge").size(), 1);
        // The visit chosen in the drop-down is the one sent, V2, even though V1 is the one with an
        // open invoice.
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/specialty/dental/entries/E1/request-charge").at(0)), QStringLiteral(R"({"visitId":"V2"})"));
        QTRY_COMPARE(page.screen->message(), std::optional<QString>("Charge requested; a cashier will post it"));
    }

    void oneVisitIsChosenAndAddEmptiesTheTexts()
    {
        Page page;
        // Exactly one visit, so the tab selects it without the user. The wait below looks for the
        // selected visit and not merely for the tab, because the add request must carry V1.
        page.backend.reply("GET", "/api/specialty/patients/P1/visits", 200, parse(R"({"data":[{"id":"V1","status":"OPEN"}]})"));
        page.backend.reply("POST", "/api/specialty/dental/entries", 201);
        page.choosePatient();
        SpecialtyDental *dental = nullptr;
        QTRY_VERIFY((dental = qobject_cast<SpecialtyDental *>(page.screen->serviceTab())) && dental->visitId() == QLatin1String("V1"));
        typeAsUser(dental->findChild<TextField *>("tooth")->lineEdit(), QStringLiteral("16"));
        dental->setFinding("FILLED");
        typeAsUser(dental->findChild<TextField *>("procedure")->lineEdit(), QStringLiteral("Crown"));
        clickAsUser(visible(dental, "add").value(0));
        QTRY_COMPARE(page.backend.requestsTo("POST", "/api/specialty/dental/entries").size(), 1);
        // The finding was set by hand and the procedure typed, so the status is PLANNED. No
        // catalogue service was picked, so serviceCatalogId is null although a procedure is named.
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/specialty/dental/entries").at(0)),
                 QStringLiteral(R"({"patientId":"P1","tooth":"16","finding":"FILLED","planStatus":"PLANNED","procedureName":"Crown","serviceCatalogId":null,"visitId":"V1"})"));
        // The message marks the end of the save. The fields are looked at only after it, since the
        // request being sent does not yet mean that the reply was handled.
        QTRY_COMPARE(page.screen->message(), std::optional<QString>("Recorded"));
        QVERIFY(dental->findChild<TextField *>("tooth")->text().isEmpty());
        QVERIFY(dental->findChild<TextField *>("procedure")->text().isEmpty());
        // The two texts are emptied but the finding stays, so several teeth with the same finding
        // can be entered in a row.
        QCOMPARE(dental->finding(), QStringLiteral("FILLED"));
    }

    // A reply that lands while the user types redraws the tab around the field being typed in:
    // the keys that follow still go to that field, not to the drop-down drawn beside it.
    void aLateReplyKeepsTheFieldBeingTypedIn()
    {
        Page page;
        page.choosePatient();
        SpecialtyDental *dental = nullptr;
        QTRY_VERIFY((dental = qobject_cast<SpecialtyDental *>(page.screen->serviceTab())));
        // The pointer is taken before the redraw and read again at the end, so the field has to be
        // the same widget throughout and not a new one with the old text copied in.
        TextField *tooth = dental->findChild<TextField *>("tooth");
        typeAsUser(tooth->lineEdit(), QStringLiteral("1"));
        // The chart differs from the one first loaded, so the text for tooth 11 can be used to
        // tell that the redraw has really happened.
        page.backend.reply("GET", "/api/specialty/dental/patients/P1", 200,
                           parse(R"({"chart":{"11":{"tooth":"11","finding":"CARIES"}},"plan":[],"history":[]})"));
        QVERIFY(settle(dental->_load()).finished);
        QTRY_VERIFY(showsText(dental, QStringLiteral("<b>Tooth 11</b>: CARIES"))); // the chart drawn again
        // Typed into whatever holds the focus, without clicking the field first; a click would put
        // the focus back and hide a lost one. The 1 typed earlier plus this 6 gives 16.
        user_input_detail::typeIntoFocus(QStringLiteral("6"));
        QCOMPARE(tooth->text(), QStringLiteral("16"));
        QCOMPARE(dental->finding(), QStringLiteral("CARIES")); // the drop-down beside it untouched
    }

    void chargeQueuePostsOnceWhilePressedTwice()
    {
        // The tooth may come as a number or as text. The price is rounded to a whole amount with
        // thousands separators, so 2499.5 reads 2,500, and a price that is not a number reads 0.
        QCOMPARE(SpecialtyChargeQueue::rowText(obj(R"({"patientName":"Ruth","serviceName":"Filling","tooth":16,"price":2499.5})")),
                 QStringLiteral("Ruth: Filling (tooth 16) - 2,500"));
        QCOMPARE(SpecialtyChargeQueue::rowText(obj(R"({"patientName":"A","serviceName":"B","tooth":"11","price":"x"})")),
                 QStringLiteral("A: B (tooth 11) - 0"));
        Page page(kStatus, QStringLiteral("CASHIER"));
        QTRY_VERIFY(page.screen->chargeQueue());
        // Page's own reply holds no charges. The queue exists for a cashier all the same, but
        // neither the card nor its heading is drawn.
        QVERIFY(visible<CardList>(page.screen.get(), "charges").isEmpty()); // none waiting: no card
        QVERIFY(!showsText(page.screen.get(), QStringLiteral("Dental charges waiting to be posted")));
        page.backend.reply("GET", "/api/specialty/dental/charges", 200,
                           parse(R"({"data":[{"id":"E1","patientName":"Ruth","serviceName":"Filling","tooth":"16","price":60000}]})"));
        auto *queue = qobject_cast<SpecialtyChargeQueue *>(page.screen->chargeQueue());
        // The queue was already loaded empty when the page opened, so it has to be loaded again to
        // pick up the new charge.
        QVERIFY(settle(queue->_load()).finished);
        CardList *list = nullptr;
        QTRY_VERIFY((list = visible<CardList>(page.screen.get(), "charges").value(0)));
        // The title is read through the list's spec and model, because the cards are rows of a
        // view and have no label widgets to look up.
        QCOMPARE(list->spec().title(list->recordsModel()->record(0)), QStringLiteral("Ruth: Filling (tooth 16) - 60,000"));
        // The delay holds the first post open, so that the two further attempts below fall inside
        // it.
        page.backend.reply("POST", "/api/specialty/dental/entries/E1/post-charge", 200).delay(300);
        // The card's button is an area in the list's viewport and not a widget, so the test
        // presses the centre of its rectangle. It is taken once, before posting, and used for both
        // presses.
        const QPoint press = list->buttonRects(list->model()->index(0, 0)).value(0).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, press);
        // The second press must come while the first post is running; without this wait the test
        // would not show which state turned it away.
        QTRY_VERIFY(queue->writing());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, press); // a double press
        spawn(queue, queue->post(QStringLiteral("E1")));                // or a press from anywhere
        // Set while the delayed post is still open, so the reload that follows it finds the queue
        // empty and the card goes away.
        page.backend.reply("GET", "/api/specialty/dental/charges", 200, parse(R"({"data":[]})"));
        QTRY_COMPARE(page.screen->message(), std::optional<QString>("Posted to the visit invoice"));
        // Leaves time for a second post that had been queued behind the first to show up before
        // the requests are counted.
        QTest::qWait(200);
        QCOMPARE(page.backend.requestsTo("POST", "/api/specialty/dental/entries/E1/post-charge").size(), 1);
        QTRY_VERIFY(visible<CardList>(page.screen.get(), "charges").isEmpty());
    }

    void antenatalRules()
    {
        // Two pregnancies are ACTIVE and the first in the list is taken: A is skipped as
        // delivered, B is returned and C is not reached. With no active one the result is empty.
        const json::object record = obj(R"({"pregnancies":[{"id":"A","status":"DELIVERED"},{"id":"B","status":"ACTIVE","edd":"2026-09-01T00:00:00Z"},
            {"id":"C","status":"ACTIVE"}]})");
        QCOMPARE(jtext(jf(*SpecialtyAnc::activePregnancy(record), "id")), QStringLiteral("B"));
        QVERIFY(!SpecialtyAnc::activePregnancy(obj(R"({"pregnancies":[{"status":"DELIVERED"}]})")));
        // Text that is not a number becomes null and does not stop the body from being built. A
        // whole number is written as 120, with no decimal part.
        QCOMPARE(body(SpecialtyAnc::attendBody("120", "abc")), QStringLiteral(R"({"findings":{"systolic":120,"diastolic":null},"dangerSigns":[]})"));
        // Decimals are kept and spaces around the number are ignored, so 118.5 stays as it is and
        // 80 with spaces on both sides gives 80.
        const json::object decimal = SpecialtyAnc::attendBody("118.5", " 80 ");
        QCOMPARE(J(decimal)["findings"]["systolic"].num(), 118.5);
        // The number is wrapped in a small object so that body() can print it; the text then shows
        // that it is stored as the whole number 80.
        QCOMPARE(body(J(decimal)["findings"]["diastolic"].object().empty() ? json::object{{"d", *J(decimal)["findings"]["diastolic"].value()}} : json::object()),
                 QStringLiteral(R"({"d":80})"));
        // ANTENATAL reads as Antenatal, and PNC as Postnatal. The date is the first ten characters
        // of the stored text with no change of time zone, so a shorter text such as 2025-3 is
        // shown whole.
        QCOMPARE(SpecialtyAnc::contactLine(obj(R"({"visitType":"ANTENATAL","contactNumber":3,"scheduledFor":"2025-03-07T09:00:00Z"})")),
                 QStringLiteral("Antenatal contact 3 - 2025-03-07"));
        QCOMPARE(SpecialtyAnc::contactLine(obj(R"({"visitType":"PNC","contactNumber":1,"scheduledFor":"2025-3"})")),
                 QStringLiteral("Postnatal contact 1 - 2025-3"));

        // Only ANC is on, which makes it the first tab, so choosing the patient is enough to open
        // it. kStatus has ANC switched off.
        const char *status = R"({"enabled":{"ANC":{"enabled":true}},"allowed":{"ANC":{"read":true,"write":true}}})";
        Page page(status, QStringLiteral("MIDWIFE"));
        // Three contacts, each with different buttons. K1 already has an appointment, so it can be
        // recorded but not booked; K2 can be both; K3 is attended, so neither. That gives one book
        // button and two record buttons.
        page.backend.reply("GET", "/api/specialty/anc/patients/P1", 200, parse(R"({"pregnancies":[],"visits":[
            {"id":"K1","visitType":"ANTENATAL","contactNumber":1,"scheduledFor":"2026-01-01","status":"SCHEDULED","appointmentId":"AP"},
            {"id":"K2","visitType":"ANTENATAL","contactNumber":2,"scheduledFor":"2026-02-01","status":"SCHEDULED"},
            {"id":"K3","visitType":"ANTENATAL","contactNumber":3,"scheduledFor":"2026-03-01","status":"ATTENDED","referralAdvised":true}]})"));
        page.backend.reply("POST", "/api/specialty/anc/pregnancies", 400, parse(R"({"message":"Choose the first day of the last menstrual period."})"));
        page.choosePatient();
        SpecialtyAnc *anc = nullptr;
        QTRY_VERIFY((anc = qobject_cast<SpecialtyAnc *>(page.screen->serviceTab())) && anc->record());
        QTRY_COMPARE(visible(anc, "book").size(), 1);
        QCOMPARE(visible(anc, "record").size(), 2);
        QCOMPARE(texts(anc, "contact").size(), 3);
        QVERIFY(showsText(anc, QStringLiteral("Review advised")));
        QCOMPARE(visible(anc, "lmp").value(0)->text(), QStringLiteral("dd/mm/yyyy"));
        // No date has been picked, so the button still shows its placeholder. The page does not
        // stop this itself: it sends an empty lmp, and the server's refusal becomes the message.
        clickAsUser(visible(anc, "register").value(0));
        QTRY_COMPARE(page.backend.requestsTo("POST", "/api/specialty/anc/pregnancies").size(), 1);
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/specialty/anc/pregnancies").at(0)), QStringLiteral(R"({"patientId":"P1","lmp":""})"));
        QTRY_COMPARE(page.screen->message(), std::optional<QString>("Not saved: Choose the first day of the last menstrual period."));
    }

    void assessmentData()
    {
        const json::object stored = obj(R"({"mood":"Low","tick":false,"note":"old"})");
        // The typed texts are laid over the stored values: note changes from old to typed, empty
        // is left out, and n is added as the text 7 and not as a number. A stored false is kept.
        QCOMPARE(body(SpecialtyAssess::dataOf(stored, {{"note", "typed"}, {"empty", ""}, {"n", "7"}})),
                 QStringLiteral(R"({"mood":"Low","tick":false,"note":"typed","n":"7"})"));

        const char *status = R"({"enabled":{"EYE":{"enabled":true}},"allowed":{"EYE":{"read":true,"write":true}}})";
        Page page(status, QStringLiteral("DOCTOR"));
        // The only template is chosen by itself, which the wait below depends on. It has one field
        // of each kind: text, checkbox and select.
        page.backend.reply("GET", "/api/specialty/templates", 200, parse(R"({"data":[{"key":"eye","title":"Eye exam","clinicalReview":"Check twice",
            "fields":[{"name":"va","type":"text","label":"Acuity","required":true},{"name":"red","type":"checkbox","label":"Red eye"},
                      {"name":"side","type":"select","label":"Side","options":["Left","Right"]}]}]})"));
        // The patient's records come for several specialties at once. The NUTRITION one must not
        // appear on the EYE tab, so one row is expected.
        page.backend.reply("GET", "/api/specialty/patients/P1/records", 200, parse(R"({"records":[{"specialty":"EYE","templateKey":"eye","createdAt":"2025-03-07T11:05:00Z","riskLevel":"LOW"},
            {"specialty":"NUTRITION","templateKey":"muac","createdAt":"2025-03-07T11:05:00Z"}]})"));
        page.backend.reply("POST", "/api/specialty/records", 201, parse(R"({"flags":["Raised pressure"]})"));
        page.choosePatient();
        SpecialtyAssess *assess = nullptr;
        QTRY_VERIFY((assess = qobject_cast<SpecialtyAssess *>(page.screen->serviceTab())) && assess->chosen() == QLatin1String("eye"));
        // The stored time is in UTC and the row shows it in the tests' fixed zone, three hours
        // ahead: 11:05 becomes 2:05 PM.
        QTRY_COMPARE(texts(assess, "recordRow"), QStringList{"eye - 3/7/2025, 2:05 PM"});
        QCOMPARE(texts(assess, "clinicalReview"), QStringList{"Clinical review needed: Check twice"});
        QTRY_VERIFY(assess->textField("va"));
        typeAsUser(assess->textField("va")->lineEdit(), QStringLiteral("6/9"));
        auto *tick = visible<QCheckBox>(assess, "field:red").value(0);
        clickAsUser(tick);
        clickAsUser(tick); // ticked and cleared: sent as false
        clickAsUser(visible(assess, "save").value(0));
        QTRY_COMPARE(page.backend.requestsTo("POST", "/api/specialty/records").size(), 1);
        // The select was never touched, so side is missing from the data. A box that was ticked
        // and cleared is sent as false, unlike one left alone. The tick comes before the typed
        // text, although the template lists va first.
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/specialty/records").at(0)),
                 QStringLiteral(R"({"patientId":"P1","templateKey":"eye","data":{"red":false,"va":"6/9"},"status":"FINAL"})"));
        // The flags come from the reply to the save, not from the template, so they can appear
        // only after it. The typed text is gone by then.
        QTRY_COMPARE(texts(assess, "flags"), QStringList{"Raised pressure"});
        QVERIFY(assess->textField("va")->text().isEmpty());
    }

    void vaccinationBodiesAndGivenDoses()
    {
        const json::object due = obj(R"({"vaccineCode":"MR","dose":1})");
        // The dose stays a number, as it was in the schedule, and the date is sent as a plain day
        // without a time.
        QCOMPARE(body(SpecialtyVacc::giveBody("P1", due, "B-7", QDate(2026, 3, 4))),
                 QStringLiteral(R"({"patientId":"P1","vaccineCode":"MR","dose":1,"batchNumber":"B-7","administeredOn":"2026-03-04"})"));
        QCOMPARE(body(SpecialtyVacc::bookBody("P1", due, QDateTime(QDate(2026, 3, 4), QTime(10, 30)))),
                 QStringLiteral(R"({"patientId":"P1","vaccineCode":"MR","dose":1,"scheduledFor":"2026-03-05T07:30:00.000Z"})"));
        // The vaccination tab needs write access here for its give button; kStatus lets this
        // service be read only.
        const char *status = R"({"enabled":{"VACCINATION":{"enabled":true}},"allowed":{"VACCINATION":{"read":true,"write":true}}})";
        Page page(status, QStringLiteral("NURSE"));
        // A dose already given stays in the list but has no give button, so two rows show one
        // button. The overdue dose has an appointment, which takes away its book button but not
        // give.
        page.backend.reply("GET", "/api/specialty/vaccinations/patients/P1", 200, parse(R"({"due":[
            {"vaccineCode":"BCG","name":"BCG","dose":1,"dueOn":"2019-09-21","status":"GIVEN"},
            {"vaccineCode":"MR","name":"Measles","dose":1,"dueOn":"2020-06-17","status":"OVERDUE","appointmentId":"A1"}]})"));
        page.choosePatient();
        SpecialtyVacc *vacc = nullptr;
        QTRY_VERIFY((vacc = qobject_cast<SpecialtyVacc *>(page.screen->serviceTab())) && vacc->schedule());
        QTRY_COMPARE(texts(vacc, "dueRow"), (QStringList{"BCG dose 1 - due 2019-09-21", "Measles dose 1 - due 2020-06-17"}));
        QCOMPARE(visible(vacc, "give").size(), 1);
        QVERIFY(visible(vacc, "book").isEmpty()); // booked already
        clickAsUser(visible(vacc, "give").value(0));
        answer(QStringLiteral("Batch number"), QString()); // empty: nothing recorded
        QTest::qWait(100);
        QVERIFY(page.backend.requestsTo("POST", "/api/specialty/vaccinations").isEmpty());
    }

    void consentBoxShowsTheStoredValue()
    {
        // A missing channels entry reads as not configured, so an empty reply gives the cautious
        // text. The sentence about SMS is the same in both cases.
        QCOMPARE(SpecialtyConsent::deliveryText(json::object()),
                 QStringLiteral("Email delivery is not configured, so reminders are not sent yet. SMS reminders are not operational."));
        QCOMPARE(SpecialtyConsent::deliveryText(obj(R"({"channels":{"email":{"configured":true}}})")),
                 QStringLiteral("Email delivery is configured. SMS reminders are not operational."));
        Page page;
        page.choosePatient();
        QCheckBox *box = nullptr;
        // Page's reply says there is no address, so the box is drawn but cannot be changed, and a
        // line beside it gives the reason.
        QTRY_VERIFY((box = visible<QCheckBox>(page.screen.get(), "emailConsent").value(0)));
        QVERIFY(!box->isEnabled());
        QCOMPARE(texts(page.screen.get(), "noAddress"), QStringList{"No email address on file."});

        page.backend.reply("GET", "/api/patients/P1/reminder-consent", 200, parse(R"({"email":{"consent":false,"hasAddress":true}})"));
        // The refusal is delayed so that the box can be looked at after the click but before the
        // reply.
        page.backend.reply("POST", "/api/patients/P1/reminder-consent", 409, parse(R"({"message":"No."})")).delay(200);
        auto *consent = qobject_cast<SpecialtyConsent *>(page.screen->consentPanel());
        QVERIFY(settle(consent->_load()).finished);
        // The box is looked up again because a reload may have drawn a new one, and the old
        // pointer must not be used after it.
        QTRY_VERIFY((box = visible<QCheckBox>(page.screen.get(), "emailConsent").value(0)) && box->isEnabled());
        clickAsUser(box);
        QVERIFY(!box->isChecked()); // held at the stored value while the change runs
        QTRY_COMPARE(page.screen->message(), std::optional<QString>("Not saved: No."));
        // The stored consent is false, so the click asks for granted true: the request carries the
        // wanted value even though the box does not show it yet.
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/patients/P1/reminder-consent").at(0)), QStringLiteral(R"({"channel":"EMAIL","granted":true})"));
        QVERIFY(!visible<QCheckBox>(page.screen.get(), "emailConsent").value(0)->isChecked());
    }

    void homeCareSteps()
    {
        // The visit moves from SCHEDULED to EN_ROUTE to ARRIVED to COMPLETED. Cancel is offered
        // only before arrival, and a completed visit has no steps left.
        QCOMPARE(SpecialtyHomeCare::actionsFor("SCHEDULED"), (QStringList{"Start", "Cancel"}));
        QCOMPARE(SpecialtyHomeCare::actionsFor("EN_ROUTE"), (QStringList{"Arrived", "Cancel"}));
        QCOMPARE(SpecialtyHomeCare::actionsFor("ARRIVED"), QStringList{"Complete"});
        QCOMPARE(SpecialtyHomeCare::actionsFor("COMPLETED"), QStringList());
        // The dialog asks two questions, but the body has four fields: the first answer fills
        // vitals, findings and careGiven alike, and the second fills followUp.
        QCOMPARE(body(SpecialtyHomeCare::completeBody("Dressed", "Week")),
                 QStringLiteral(R"({"vitals":"Dressed","findings":"Dressed","careGiven":"Dressed","followUp":"Week"})"));
        // The time is shown in the fixed zone, as in the assessment rows, and a visit without an
        // assignedName is marked as unassigned.
        QCOMPARE(SpecialtyHomeCare::visitLine(obj(R"({"patientName":"Moses","scheduledFor":"2025-03-07T11:05:00Z","address":"Ntinda"})")),
                 QStringLiteral("Moses - 3/7/2025, 2:05 PM - Ntinda (unassigned)"));
        Page page;
        page.backend.reply("GET", "/api/specialty/home-visits", 200, parse(R"({"data":[{"id":"H1","patientName":"Moses","status":"ARRIVED","assignedName":"Nurse"}]})"));
        page.backend.reply("POST", "/api/specialty/home-visits/H1/status", 200);
        page.choosePatient();
        // HOME_CARE is the third visible service in kStatus, so its index is 2.
        page.screen->setTab(2);
        SpecialtyHomeCare *care = nullptr;
        QTRY_VERIFY((care = qobject_cast<SpecialtyHomeCare *>(page.screen->serviceTab())) && !care->visits().empty());
        QVERIFY(!visible(care, "schedule").value(0)->isEnabled()); // no time chosen yet
        CardList *list = visible<CardList>(care, "homeVisits").value(0);
        QVERIFY(list);
        QCOMPARE(list->buttonsOf(list->recordsModel()->record(0)).size(), qsizetype(1)); // ARRIVED: only Complete
        // As in the charge queue, the button is an area painted in the list. The point stays good
        // for the second attempt, because cancelling leaves the list as it was.
        const QPoint complete = list->buttonRects(list->model()->index(0, 0)).value(0).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, complete);
        // The first answer alone must not reach the server. Both questions have to be confirmed
        // before the step is sent, so cancelling the second one drops the whole step.
        answer(QStringLiteral("Findings and care given"), QStringLiteral("Dressed"));
        answer(QStringLiteral("Follow-up plan"), std::nullopt); // nothing sent
        QTest::qWait(100);
        QVERIFY(page.backend.requestsTo("POST", "/api/specialty/home-visits/H1/status").isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, complete);
        answer(QStringLiteral("Findings and care given"), QStringLiteral("Dressed"));
        answer(QStringLiteral("Follow-up plan"), QStringLiteral("Week"));
        QTRY_COMPARE(page.backend.requestsTo("POST", "/api/specialty/home-visits/H1/status").size(), 1);
        // The button reads Complete while the request says COMPLETE, with both answers nested
        // under documentation.
        QCOMPARE(sent(page.backend.requestsTo("POST", "/api/specialty/home-visits/H1/status").at(0)),
                 QStringLiteral(R"({"action":"COMPLETE","documentation":{"vitals":"Dressed","findings":"Dressed","careGiven":"Dressed","followUp":"Week"}})"));
        shoot(page.screen.get(), "specialty-home-care");
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSpecialtyScreen)
#include "tst_specialty_screen.moc"
