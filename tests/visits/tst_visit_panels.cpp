// The visit workspace's programme panels against the fake backend: HIV care (what it shows by
// record and role, its dialogs' enable rules and bodies, PMTCT, a failed load), the workflow tab
// (stage chips and moves, history titles, a failed first load, approval), custom forms (answers by
// editor kind, picklists, focus while typing), the documentation status and physiotherapy.
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/visits/visit_custom_forms_tab.h"
#include "screens/visits/visit_documentation_status.h"
#include "screens/visits/visit_hiv_tab.h"
#include "screens/visits/visit_physio_tab.h"
#include "screens/visits/visit_workflow_tab.h"
#include "support/kit_screen.h"
#include "visits/visit_fixture.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Collects the button texts below root in the order the children are held. isVisibleTo(root)
// ignores whether root itself is on screen, so the result depends on what the panel has hidden and
// not on the window. Tool buttons are not included, since QToolButton is not a QPushButton.
QStringList buttonTexts(QWidget *root)
{
    QStringList texts;
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->isVisibleTo(root))
            texts << b->text();
    return texts;
}

// Like buttonTexts, but for labels, and labels without text are left out, so an empty list means
// that no words are shown.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (auto *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            texts << l->text();
    return texts;
}

// Compares whole label texts: a label that merely contains the text does not count.
bool showsLabel(QWidget *root, const QString &text) { return labelTexts(root).contains(text); }

// Selects by the item's data and not by the text shown, so tests name the stored value, such as
// DEAD. A value the box does not hold fails with its name. The macros return from choose() alone,
// so the caller goes on after such a failure.
void choose(QComboBox *box, const QString &value)
{
    QVERIFY(box);
    const int at = box->findData(value);
    QVERIFY2(at >= 0, qPrintable(value));
    box->setCurrentIndex(at);
}

// A panel shown in a window of its own, against a fake backend.
template<typename Panel>
struct Shown
{
    // The order of the members matters: they are destroyed from last to first, so the window and
    // its panel go before the API they use, and the API goes before the backend that made it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<Screen> host;
    // Not owned here: the layout makes the panel a child of host, which deletes it. It is null
    // until open() has run.
    Panel *panel = nullptr;
    // The API is ready and signed in after construction, but no panel exists yet, which leaves the
    // test room to register replies before the first load.
    Shown()
    {
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Builds the window and the panel, passing on whatever the panel's constructor takes after the
    // API. Replies for the first load must be registered before this call.
    template<typename... Args>
    void open(Args &&...args)
    {
        host = std::make_unique<Screen>(api.get(), nullptr, QSize(1100, 800));
        auto *layout = new QVBoxLayout(host.get());
        panel = new Panel(api.get(), std::forward<Args>(args)...);
        layout->addWidget(panel);
        // The stretch takes up the spare height, so the panel keeps its natural size at the top
        // instead of filling the window.
        layout->addStretch(1);
        // The window has to be shown: clicks, focus and the visibility checks work on real,
        // visible widgets.
        host->show();
    }
};

// The values are chosen to meet edge cases: a viral load that is undetectable and still has 900
// copies, eight adherence visits where the summary shows six, a visit without a percentage, and a
// regimen whose null endDate means that it is still running.
const char *kEnrolled = R"({"enrolled": true,
    "enrollment": {"id": "E1", "artNumber": "ART-0457", "whoStage": 2, "tbCoinfection": true},
    "latestCd4": {"cd4Count": 540, "testDate": "2025-01-10"},
    "latestVl": {"undetectable": true, "vlCopies": 900, "testDate": "2025-01-10"},
    "currentRegimen": {"regimenName": "TDF/3TC/DTG", "regimenLine": "FIRST"},
    "adherence": [{"visitDate": "2025-08-01", "adherencePct": 97}, {"visitDate": "2025-07-01", "adherencePct": 90},
                  {"visitDate": "2025-06-01"}, {"visitDate": "2025-05-01", "adherencePct": 100},
                  {"visitDate": "2025-04-01", "adherencePct": 80}, {"visitDate": "2025-03-01", "adherencePct": 85},
                  {"visitDate": "2025-02-01", "adherencePct": 70}, {"visitDate": "2025-01-01", "adherencePct": 60}],
    "regimens": [{"regimenName": "TDF/3TC/DTG", "endDate": null}]})";

// AZT/3TC/ATV/r stands here twice, under SECOND and THIRD with different drugs, to show which
// entry the drugs are taken from. ABC/3TC/DTG has no drugs, which must be sent as an empty list.
const char *kFormulary = R"({"data": [
    {"name": "TDF/3TC/DTG", "line": "FIRST", "preferred": true, "drugs": ["TDF", "3TC", "DTG"]},
    {"name": "ABC/3TC/DTG", "line": "FIRST", "preferred": false},
    {"name": "AZT/3TC/ATV/r", "line": "SECOND", "preferred": true, "drugs": ["AZT", "3TC", "ATV/r"]},
    {"name": "AZT/3TC/ATV/r", "line": "THIRD", "preferred": false, "drugs": ["later entry"]}]})";

// Gives the enrolled record with another regimen history and another current regimen. These two
// together decide between starting and switching, so they are set in one step; the rest of the
// record stays as in kEnrolled.
json::object withRegimens(const char *regimens, const char *current)
{
    json::object r = parse(kEnrolled).as_object();
    r["regimens"] = parse(regimens);
    r["currentRegimen"] = parse(current);
    return r;
}

// The HIV panel with a loaded record. Tests that need a failing read call open() directly, since
// openFor() registers a successful reply.
struct HivPanel : Shown<VisitHivTab>
{
    // Registers the record, opens the panel and waits until one of three outcomes shows: the
    // tiles, the "not enrolled" text or the failure. Waiting for any of them lets a test with an
    // unexpected outcome fail at its own check, with a clearer message.
    void openFor(const json::object &status, const QString &role = QStringLiteral("NURSE"),
                 const QString &visitType = QStringLiteral("OPD"))
    {
        backend.reply("GET", "/api/hiv/patient-status/P1", 200, status);
        open(QStringLiteral("P1"), QStringLiteral("S1"), role, QStringLiteral("V1"), visitType);
        QTRY_VERIFY(panel->findChild<QWidget *>(QStringLiteral("hivTiles")) || panel->findChild<QLabel *>(QStringLiteral("hivNotEnrolled"))
                    || panel->findChild<QLabel *>(QStringLiteral("hivFailure")));
    }
};

// The workflow tab on a visit that has one instance, I1.
struct Workflow : Shown<VisitWorkflowTab>
{
    // The tab reads in two steps, first the list of instances and then the instance by its id, so
    // both need a reply. The workflow's name shows that the second has arrived and been drawn.
    void openWith(const json::value &instance)
    {
        backend.reply("GET", "/api/workflows/instances", 200, parse(R"({"data": [{"id": "I1"}]})"));
        backend.reply("GET", "/api/workflows/instances/I1", 200, instance);
        open(QStringLiteral("V1"));
        QTRY_VERIFY(panel->findChild<QLabel *>(QStringLiteral("wfName")));
    }
};

// Five stages, A to E, with the given current stage and status. The second sort_order is text and
// the others are numbers, so the ordering has to cope with both. Of the two events, one has a
// target and a comment, and the other has meta_json that is not an object. current_stage_name
// stays "B" whatever id is passed.
json::object stagesAt(const char *current, const char *status = "ACTIVE")
{
    json::object i = parse(R"({"id": "I1", "workflow_name": "Outpatient Visit Flow", "updated_at": "2025-03-02T10:00:00",
        "current_stage_name": "B",
        "stages": [{"id": "s1", "stage_name": "A", "sort_order": 1}, {"id": "s2", "stage_name": "B", "sort_order": "2"},
                   {"id": "s3", "stage_name": "C", "sort_order": 3}, {"id": "s4", "stage_name": "D", "sort_order": 4},
                   {"id": "s5", "stage_name": "E", "sort_order": 5}],
        "events": [{"event_type": "STAGE_MOVED_BY_USER", "to_stage_id": "s2", "meta_json": {"comment": "Seen"}, "created_at": "2025-03-02T10:00:00"},
                   {"event_type": "STARTED", "meta_json": "not an object", "created_at": "2025-03-02T09:00:00"}]})")
                         .as_object();
    i["current_stage_id"] = current;
    i["status"] = status;
    return i;
}

// The custom forms tab, with helpers to load it, open its form and read the answers given so far.
struct Forms : Shown<VisitCustomFormsTab>
{
    // Waits until the filled-in forms have been asked for. That the list is drawn is left to
    // openForm(), which polls for the card itself.
    void openWith(const char *forms, const char *responses = R"({"data": []})")
    {
        backend.reply("GET", "/api/config/forms/applicable", 200, parse(forms));
        backend.reply("GET", "/api/config/entities/VISIT/V1/forms", 200, parse(responses));
        open(QStringLiteral("V1"), QStringLiteral("S1"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/config/entities/VISIT/V1/forms").size(), 1);
    }
    void openForm()
    {
        // The assignment sits inside the polled expression, so the card is looked up again on each
        // try and the pointer is set once it appears. The extra parentheses mark the assignment as
        // meant.
        QWidget *card = nullptr;
        QTRY_VERIFY((card = panel->findChild<QWidget *>(QStringLiteral("cfForm"))));
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(panel->findChild<QWidget *>(QStringLiteral("cfOpenForm")));
    }
    // The panel's answers as JSON text. They are compared as text, so the order in which fields
    // were first answered shows as well.
    QByteArray answers() const { return jsonio::serialize(json::value(panel->answers())); }
};

// One form with the editor kinds under test. "surfaces" has no label, the last entry is a plain
// string that must be passed over, and both selects have manual options beside a picklist key. One
// key contains a blank, so its encoding in the path can be checked.
const char *kDentalForm = R"({"data": [{"id": "F1", "title": "Dental note", "description": "Per visit",
    "schema_json": {"fields": [
        {"name": "surfaces", "type": "multiselect", "options": ["A", "B", "C"]},
        {"name": "anaesthetic", "label": "Anaesthetic", "type": "checkbox"},
        {"name": "cartridges", "label": "Cartridges", "type": "number", "required": true},
        {"name": "notes", "label": "Notes", "type": "textarea"},
        {"name": "procedure", "label": "Procedure", "type": "select", "options": ["Extraction", "Filling"], "picklistKey": "dental procedures"},
        {"name": "side", "label": "Side", "type": "select", "options": ["Left", "Right"], "picklistKey": "sides"},
        "not a field"]}}]})";

} // namespace

// Most tests open one panel alone, in a window of its own; docsKeptByWorkspace needs the full
// workspace, since it is about what the workspace does with a panel.
class TestVisitPanels : public QObject
{
    Q_OBJECT

private slots:
    // Set once for the whole run, before the first panel is built, so that sizes and visibility
    // are checked with the kit's style applied.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // ---- HIV care ---------------------------------------------------------------------------

    // The summary as the record has it: the strip, the tiles, the regimen line, six of eight
    // adherence visits.
    void hivSummary()
    {
        HivPanel f;
        f.openFor(parse(kEnrolled).as_object());
        QVERIFY(f.panel->findChild<QWidget *>(QStringLiteral("hivTb")));
        const QStringList texts = labelTexts(f.panel);
        // The list covers the formats: 2025-01-10 becomes "10 Jan 2025", an undetectable load
        // hides the 900 copies, and a visit without a percentage shows "—%" and not 0.
        for (const char *expected : {"ART-0457", "Stage 2", "540 (10 Jan 2025)", "Undetectable (10 Jan 2025)",
                                     "Current regimen: TDF/3TC/DTG (FIRST)", "01 Aug 2025  ·  97%", "01 Jun 2025  ·  —%"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        // The visit of 1 February is the seventh in the record, the first one beyond the six
        // shown.
        QVERIFY(!texts.contains(QStringLiteral("01 Feb 2025  ·  70%")));
        QCOMPARE(f.panel->findChild<QWidget *>(QStringLiteral("hivAdherence"))->findChildren<QLabel *>().size(), 7); // heading + 6
        // Text and order of the buttons are both compared. "Switch Regimen" stands here because
        // the record has a current regimen; the empty record below offers "Start Regimen" in its
        // place.
        QCOMPARE(buttonTexts(f.panel->findChild<QWidget *>(QStringLiteral("hivActions"))),
                 (QStringList{"Record CD4", "Record Viral Load", "Record Adherence", "Record OI", "Switch Regimen", "Update Status"}));

        HivPanel empty;
        // Empty objects must read as nothing recorded: the four tiles show a dash and the regimen
        // line says so, instead of showing blanks or zeros.
        empty.openFor(parse(R"({"enrolled": true, "enrollment": {"id": "E1"}, "latestCd4": {}, "latestVl": {}, "currentRegimen": {}})").as_object());
        QCOMPARE(empty.panel->findChildren<QLabel *>(QStringLiteral("statValue")).size(), 4);
        for (QLabel *value : empty.panel->findChildren<QLabel *>(QStringLiteral("statValue")))
            QCOMPARE(value->text(), QStringLiteral("—"));
        QVERIFY(showsLabel(empty.panel, QStringLiteral("Current regimen: none recorded")));
        QVERIFY(buttonIn(empty.panel, QStringLiteral("Start Regimen")));
    }

    void hivNotEnrolled_data()
    {
        // Just the JSON value true counts as enrolled; a missing key and the text "true" do not.
        // The enrolment object is present in each row, so it cannot be what decides.
        QTest::addColumn<QString>("record");
        QTest::newRow("false") << R"({"enrolled": false, "enrollment": {"id": "E1"}})";
        QTest::newRow("missing") << R"({"enrollment": {"id": "E1"}})";
        QTest::newRow("text true") << R"({"enrolled": "true", "enrollment": {"id": "E1"}})";
    }
    void hivNotEnrolled()
    {
        QFETCH(QString, record);
        HivPanel f;
        f.openFor(parse(record.toUtf8().constData()).as_object());
        QVERIFY(f.panel->findChild<QLabel *>(QStringLiteral("hivNotEnrolled")));
        // With no enrolment there is nothing to record against, so the panel must offer no buttons
        // at all.
        QVERIFY(buttonTexts(f.panel).isEmpty());
    }

    // A failed first load says the care could not be loaded; it never claims "not enrolled".
    void hivFailedLoad()
    {
        HivPanel f;
        f.backend.reply("GET", "/api/hiv/patient-status/P1", 500, parse(R"({"message": "Database busy"})"));
        // Opened directly, because openFor() would register a 200 reply for the same path in place
        // of this failure.
        f.open(QStringLiteral("P1"), QStringLiteral("S1"), QStringLiteral("NURSE"), QStringLiteral("V1"), QStringLiteral("OPD"));
        QLabel *failure = nullptr;
        // Assigned inside the poll, so the pointer is set as soon as the failure text appears.
        QTRY_VERIFY((failure = f.panel->findChild<QLabel *>(QStringLiteral("hivFailure"))));
        QCOMPARE(failure->text(), QStringLiteral("HIV care could not be loaded: Database busy"));
        QVERIFY(!f.panel->findChild<QLabel *>(QStringLiteral("hivNotEnrolled")));
    }

    void hivRoles_data()
    {
        // The visit types vary in form and case, "ANC", "Antenatal review" and "anc", and all
        // three must show the PMTCT box. The cashier's row separates the two rules: the box
        // depends on the visit type and the buttons on the role.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("visitType");
        QTest::addColumn<bool>("pmtct");
        QTest::addColumn<bool>("actions");
        QTest::newRow("ANC, nurse") << "NURSE" << "ANC" << true << true;
        QTest::newRow("Antenatal review, midwife") << "MIDWIFE" << "Antenatal review" << true << true;
        QTest::newRow("OPD, doctor") << "DOCTOR" << "OPD" << false << true;
        QTest::newRow("ANC, cashier") << "CASHIER" << "anc" << true << false;
    }
    // The PMTCT box by visit type, and the buttons and "Link Now" only for clinical roles.
    void hivRoles()
    {
        QFETCH(QString, role);
        QFETCH(QString, visitType);
        QFETCH(bool, pmtct);
        QFETCH(bool, actions);
        HivPanel f;
        f.openFor(parse(kEnrolled).as_object(), role, visitType);
        QCOMPARE(f.panel->findChild<QWidget *>(QStringLiteral("hivPmtct")) != nullptr, pmtct);
        QCOMPARE(f.panel->findChild<QWidget *>(QStringLiteral("hivActions")) != nullptr, actions);
        // "Link Now" needs both an antenatal visit and a clinical role, so it is expected in the
        // first two rows alone.
        QCOMPARE(f.panel->findChild<QPushButton *>(QStringLiteral("hivLinkAnc")) != nullptr, pmtct && actions);
        if (!actions)
            QVERIFY(buttonTexts(f.panel).isEmpty());
    }

    // "Link Now" sends the visit id as the antenatal record, once for a double click, and reloads
    // into the green box.
    void hivLinkAnc()
    {
        HivPanel f;
        // The record as it should read after linking, made from the enrolled one by adding the
        // antenatal id.
        json::object linked = parse(kEnrolled).as_object();
        linked["enrollment"].as_object()["ancEnrollmentId"] = "V1";
        f.backend.reply("POST", "/api/hiv/enrollments/E1/link-anc", 200, json::object());
        f.openFor(parse(kEnrolled).as_object(), QStringLiteral("NURSE"), QStringLiteral("ANC"));
        // Swapped after the first load, so the panel starts unlinked and the reload after the POST
        // finds the link.
        f.backend.reply("GET", "/api/hiv/patient-status/P1", 200, linked);
        QPushButton *link = f.panel->findChild<QPushButton *>(QStringLiteral("hivLinkAnc"));
        // Both clicks run without the event loop in between, so no reply can arrive between them:
        // the first click itself has to block the second, before the request has been answered.
        link->click();
        link->click();
        QTRY_VERIFY(showsLabel(f.panel, QStringLiteral("PMTCT Active: this ANC visit is linked to the patient's HIV Care enrollment.")));
        QCOMPARE(f.backend.requestsTo("POST", "/api/hiv/enrollments/E1/link-anc").size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/hiv/enrollments/E1/link-anc").value(0).jsonText(), QStringLiteral(R"({"ancEnrollmentId":"V1"})"));
        QCOMPARE(lastToast(f.host.get()), QStringLiteral("PMTCT: ANC visit linked to HIV Care enrollment"));
    }

    // Each dialog: its action's enable rule for the typed values, then what it sends.
    void hivDialogs_data()
    {
        // An empty record stands for kEnrolled. The fields are applied in the order listed, which
        // matters where one choice resets another. A row with enabled set to false ends at the
        // disabled action, so its path and body stay empty.
        QTest::addColumn<QString>("record");  // "" the enrolled record as it is
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("fields"); // objectName=text, objectName:=combo value, tick:objectName
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // The one regimen here has ended and none is current, so the dialog starts a new one and
        // posts to /api/hiv/regimens.
        const QString start = QString::fromUtf8(json::serialize(withRegimens(R"([{"endDate": "2024-01-01"}])", "{}")).c_str());
        // Regimen X has no endDate and so is still running, while currentRegimen is empty. The
        // button then says "Start Regimen", but the request must go to the switch path, so that
        // the running regimen is ended.
        const QString openWithoutCurrent = QString::fromUtf8(json::serialize(withRegimens(R"([{"regimenName": "X"}])", "{}")).c_str());
        // "54a" begins with digits but is not a whole number, so the action must stay off instead
        // of sending 54.
        QTest::newRow("CD4 not whole") << "" << "Record CD4" << QStringList{"hivDate=2026-01-05", "hivCd4=54a"} << false << "" << QString();
        QTest::newRow("CD4") << "" << "Record CD4" << QStringList{"hivDate=2026-01-05", "hivCd4=540"} << true << "/api/hiv/cd4"
                             << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","testDate":"2026-01-05","cd4Count":540})");
        // The tick wins over the typed 800: undetectable goes as true and the copies as null. In
        // the next row the field is empty and the copies are null as well, but undetectable stays
        // false.
        QTest::newRow("VL undetectable") << "" << "Record Viral Load" << QStringList{"hivDate=2026-01-05", "hivCopies=800", "tick:hivUndetectable"}
                                         << true << "/api/hiv/viral-load"
                                         << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","testDate":"2026-01-05","undetectable":true,"vlCopies":null})");
        QTest::newRow("VL empty") << "" << "Record Viral Load" << QStringList{"hivDate=2026-01-05"} << true << "/api/hiv/viral-load"
                                  << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","testDate":"2026-01-05","undetectable":false,"vlCopies":null})");
        QTest::newRow("VL copies") << "" << "Record Viral Load" << QStringList{"hivDate=2026-01-05", "hivCopies=1200"} << true << "/api/hiv/viral-load"
                                   << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","testDate":"2026-01-05","undetectable":false,"vlCopies":1200})");
        QTest::newRow("adherence letter") << "" << "Record Adherence" << QStringList{"hivDispensed=3o"} << false << "" << QString();
        // The returned pills are not filled in and go as the number 0, and the notes keep the
        // blanks around "ok".
        QTest::newRow("adherence") << "" << "Record Adherence" << QStringList{"hivDate=2026-01-05", "hivDispensed=30", "hivNotes= ok "} << true
                                   << "/api/hiv/adherence"
                                   << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","visitDate":"2026-01-05","pillsDispensed":30,"pillsReturned":0,"notes":" ok "})");
        QTest::newRow("OI none") << "" << "Record OI" << QStringList{} << false << "" << QString();
        QTest::newRow("OI") << "" << "Record OI" << QStringList{"hivDate=2026-01-05", "hivInfection:=Herpes zoster", "hivTreatment=Acyclovir"} << true
                            << "/api/hiv/oi"
                            << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","visitDate":"2026-01-05","oiName":"Herpes zoster","treatment":"Acyclovir"})");
        QTest::newRow("status none") << "" << "Update Status" << QStringList{} << false << "" << QString();
        // The status goes to the enrolment itself, E1 in the path, so the body needs no enrolment
        // or site id.
        QTest::newRow("status") << "" << "Update Status" << QStringList{"hivStatus:=DEAD"} << true << "/api/hiv/enrollments/E1"
                                << QStringLiteral(R"({"status":"DEAD"})");
        // The line is not chosen and goes as FIRST, the regimen has no drugs in the formulary and
        // sends an empty list, and the stop reason is sent as an empty string. A switch with a
        // blank reason leaves that key out.
        QTest::newRow("start") << start << "Start Regimen" << QStringList{"hivRegimenName:=ABC/3TC/DTG", "hivDate=2026-01-05"} << true << "/api/hiv/regimens"
                               << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","regimenLine":"FIRST","regimenName":"ABC/3TC/DTG","startDate":"2026-01-05","stopReason":"","drugsJson":[]})");
        // The regimen is chosen before the line, so the change to SECOND has something to clear;
        // with the regimen gone, the action is off again.
        QTest::newRow("line change empties the regimen") << start << "Start Regimen" << QStringList{"hivRegimenName:=TDF/3TC/DTG", "hivLine:=SECOND"} << false
                                                         << "" << QString();
        // The drugs of the first entry of that name, whatever its line.
        QTest::newRow("switch, blank reason") << "" << "Switch Regimen"
                                              << QStringList{"hivLine:=THIRD", "hivRegimenName:=AZT/3TC/ATV/r", "hivDate=2026-01-05", "hivStopReason=   "}
                                              << true << "/api/hiv/regimens/switch"
                                              << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","newRegimenLine":"THIRD","newRegimenName":"AZT/3TC/ATV/r","startDate":"2026-01-05","drugsJson":["AZT","3TC","ATV/r"]})");
        // A reason that is given is trimmed, " Failure " to "Failure", and stands last in the
        // body. In the row before, a reason of blanks leaves the key out.
        QTest::newRow("switch from a Start button") << openWithoutCurrent << "Start Regimen"
                                                    << QStringList{"hivRegimenName:=TDF/3TC/DTG", "hivDate=2026-01-05", "hivStopReason= Failure "}
                                                    << true << "/api/hiv/regimens/switch"
                                                    << QStringLiteral(R"({"enrollmentId":"E1","siteId":"S1","newRegimenLine":"FIRST","newRegimenName":"TDF/3TC/DTG","startDate":"2026-01-05","drugsJson":["TDF","3TC","DTG"],"stopReason":"Failure"})");
    }
    // Runs one row from the button to the body sent. The dialog is filled from the row's short
    // notation, so a new case needs a new row and no new code, as long as it uses text fields,
    // combo boxes and tick boxes.
    void hivDialogs()
    {
        QFETCH(QString, record);
        QFETCH(QString, button);
        QFETCH(QStringList, fields);
        QFETCH(bool, enabled);
        QFETCH(QString, path);
        QFETCH(QString, body);
        HivPanel f;
        f.backend.reply("GET", "/api/hiv/formulary", 200, parse(kFormulary));
        // One wildcard reply serves whichever write the row leads to; which path was used is
        // checked at the end from the recorded requests.
        f.backend.reply("*", "/api/hiv/*", 201, json::object());
        f.openFor(record.isEmpty() ? parse(kEnrolled).as_object() : parse(record.toUtf8().constData()).as_object());
        QTest::mouseClick(buttonIn(f.panel, button), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // The order of the branches matters: ":=" also contains "=", so it has to be tried before
        // the plain text form. "hivStatus:=DEAD" splits into the box hivStatus and the value DEAD;
        // "tick:" is five characters long, hence mid(5).
        for (const QString &field : fields) {
            if (field.startsWith(QLatin1String("tick:"))) {
                dialog->findChild<TickBox *>(field.mid(5))->setChecked(true);
            } else if (field.contains(QLatin1String(":="))) {
                choose(dialog->findChild<QComboBox *>(field.section(QLatin1String(":="), 0, 0)), field.section(QLatin1String(":="), 1));
            } else {
                auto *input = dialog->findChild<TextField *>(field.section(QLatin1Char('='), 0, 0));
                QVERIFY2(input, qPrintable(field));
                input->setText(field.section(QLatin1Char('='), 1));
            }
        }
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // Checked at once and without polling, so the enable rule has to follow the fields
        // directly.
        QCOMPARE(action->isEnabled(), enabled);
        if (!enabled) {
            // The dialog is modal, so it is closed and its end awaited before the row returns;
            // left open, it could be taken for the dialog of the next row.
            dialog->reject();
            QTRY_VERIFY(!QApplication::activeModalWidget());
            return;
        }
        // Counted before the click. One more read of the record then means that the write was
        // answered and the panel has asked for the new state.
        const qsizetype reads = f.backend.requestsTo("GET", "/api/hiv/patient-status/P1").size();
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/hiv/patient-status/P1").size(), reads + 1);
        // Gathers the requests that are not reads, whatever their path, so a second write to
        // another path would break the count of one.
        const auto writes = [&] {
            QList<FakeBackend::Request> out;
            for (const auto &r : f.backend.requests())
                if (r.method != QLatin1String("GET"))
                    out << r;
            return out;
        }();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().path, path);
        QCOMPARE(writes.first().jsonText(), body);
    }

    // A formulary that cannot be read opens no dialog.
    void hivFormularyFails()
    {
        HivPanel f;
        f.backend.reply("GET", "/api/hiv/formulary", 503, parse(R"({"message": "Offline"})"));
        f.openFor(parse(kEnrolled).as_object());
        // The formulary is read before the dialog opens, so a failed read ends in the toast, with
        // no dialog that would offer an empty list of regimens.
        QTest::mouseClick(buttonIn(f.panel, QStringLiteral("Switch Regimen")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.host.get()), QStringLiteral("Could not load formulary: Offline"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // ---- Workflow ---------------------------------------------------------------------------

    void workflowStages_data()
    {
        // From s2 the two stages that follow are offered, C and D, and E is left out. The id
        // "gone" matches no stage, so no chip is marked and the moves begin with the first stage,
        // A and B. The last two rows have the same chips and moves and differ in the note field.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("tones");
        QTest::addColumn<QStringList>("moves");
        QTest::newRow("at 2 of 5") << "s2" << "ACTIVE" << QStringList{"passed", "current", "", "", ""} << QStringList{"Move to C", "Move to D"};
        QTest::newRow("at the last") << "s5" << "ACTIVE" << QStringList{"passed", "passed", "passed", "passed", "current"} << QStringList{};
        QTest::newRow("unmatched") << "gone" << "ACTIVE" << QStringList{"", "", "", "", ""} << QStringList{"Move to A", "Move to B"};
        QTest::newRow("completed") << "s5" << "COMPLETED" << QStringList{"passed", "passed", "passed", "passed", "current"} << QStringList{};
    }
    // Chips by order against the current stage; at most two moves, none once COMPLETED (nor the
    // note).
    void workflowStages()
    {
        QFETCH(QString, current);
        QFETCH(QString, status);
        QFETCH(QStringList, tones);
        QFETCH(QStringList, moves);
        Workflow f;
        f.openWith(stagesAt(current.toUtf8().constData(), status.toUtf8().constData()));
        QStringList shown;
        for (int i = 0; i < 5; ++i)
            shown << f.panel->findChild<QWidget *>(QStringLiteral("wfStage%1").arg(i))->property("tone").toString();
        QCOMPARE(shown, tones);
        QStringList offered;
        for (auto *b : f.panel->findChildren<QPushButton *>(QStringLiteral("wfMove")))
            offered << b->text();
        QCOMPARE(offered, moves);
        // The note belongs to a move. At the last stage of an active workflow it is still shown,
        // though there is no move left; COMPLETED removes it.
        QCOMPARE(f.panel->findChild<TextField *>(QStringLiteral("wfNote")) != nullptr, status != QLatin1String("COMPLETED"));
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("wfStatus"))->text(), status);
    }

    // The history: the first "_" only becomes a blank; the target before the quoted comment.
    void workflowHistory()
    {
        Workflow f;
        // The target in the event is the id s2, and the detail must show the stage's name, B,
        // looked up in the stage list.
        f.openWith(stagesAt("s2"));
        QCOMPARE(f.panel->findChild<QWidget *>(QStringLiteral("wfEvent0"))->findChild<QLabel *>(QStringLiteral("wfEventTitle"))->text(),
                 QStringLiteral("STAGE MOVED_BY_USER"));
        QCOMPARE(f.panel->findChild<QWidget *>(QStringLiteral("wfEvent0"))->findChild<QLabel *>(QStringLiteral("wfEventDetail"))->text(),
                 QStringLiteral("Target: B  ·  \"Seen\""));
        // The second event has no target and its meta_json is text, so there is nothing to say and
        // the detail label is not made at all.
        QVERIFY(!f.panel->findChild<QWidget *>(QStringLiteral("wfEvent1"))->findChild<QLabel *>(QStringLiteral("wfEventDetail")));
        QVERIFY(showsLabel(f.panel, QStringLiteral("Currently at: B")));
    }

    // A failed first load shows the failure, never the start button.
    void workflowFailedLoad()
    {
        Workflow f;
        f.backend.reply("GET", "/api/workflows/instances", 500, parse(R"({"message": "Engine down"})"));
        // Opened directly, since openWith() waits for the workflow's name, which does not appear
        // after a failure.
        f.open(QStringLiteral("V1"));
        QTRY_VERIFY(f.panel->findChild<QLabel *>(QStringLiteral("wfFailure")));
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("wfFailure"))->text(), QStringLiteral("Engine down"));
        QCOMPARE(lastToast(f.host.get()), QStringLiteral("Error: Engine down"));
        // Offering the start button here could lead to a second workflow for a visit that already
        // has one, as the failed read tells nothing about that.
        QVERIFY(!f.panel->findChild<QPushButton *>(QStringLiteral("wfStart")));
    }

    void workflowMove_data()
    {
        // Both rows have the same 200 status; the flag requiresApproval in the reply decides which
        // toast is shown.
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QString>("toast");
        QTest::newRow("moved") << false << "Stage Moved";
        QTest::newRow("awaits approval") << true << "Approval Requested: this transition requires approval.";
    }
    // A move sends the stage and the note, shows one toast by the reply, clears the note and
    // reloads.
    void workflowMove()
    {
        QFETCH(bool, approval);
        QFETCH(QString, toast);
        Workflow f;
        f.backend.reply("PATCH", "/api/workflows/instances/I1/move", 200, json::object{{"requiresApproval", approval}});
        f.openWith(stagesAt("s2"));
        f.panel->findChild<TextField *>(QStringLiteral("wfNote"))->setText(QStringLiteral("Vitals taken"));
        // Taken before the click, so the extra read can be told from the one made on opening.
        const qsizetype reads = f.backend.requestsTo("GET", "/api/workflows/instances/I1").size();
        QTest::mouseClick(f.panel->findChildren<QPushButton *>(QStringLiteral("wfMove")).first(), Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/workflows/instances/I1").size(), reads + 1);
        // The note field is awaited again because the reload may redraw the panel; it is also
        // looked up anew for the last check.
        QTRY_VERIFY(f.panel->findChild<TextField *>(QStringLiteral("wfNote")));
        // The first move offered from s2 leads to C, so the id sent is s3; the comment is the note
        // as typed.
        QCOMPARE(f.backend.requestsTo("PATCH", "/api/workflows/instances/I1/move").value(0).jsonText(),
                 QStringLiteral(R"({"toStageId":"s3","comment":"Vitals taken"})"));
        // The toasts are gathered and compared as a list, so a second message beside the expected
        // one would fail.
        QStringList toasts;
        for (auto *l : f.host->findChildren<QLabel *>(QStringLiteral("toast")))
            toasts << l->text();
        QCOMPARE(toasts, QStringList{toast});
        QCOMPARE(f.panel->findChild<TextField *>(QStringLiteral("wfNote"))->text(), QString());
    }

    // Starting takes the first visit workflow; none gives the error and sends nothing. A double
    // click starts one instance.
    void workflowStart()
    {
        Workflow f;
        f.backend.reply("GET", "/api/workflows/instances", 200, parse(R"({"data": []})"));
        // The first read of the workflows gives none and the next gives two. One test thus covers
        // the failed try and the later start, and also that a failure leaves the button usable.
        f.backend.reply("GET", "/api/admin/workflows", 200, parse(R"({"data": []})")).then(200, parse(R"({"data": [{"id": "W2"}, {"id": "W3"}]})"));
        f.backend.reply("POST", "/api/workflows/instances", 201, json::object());
        f.open(QStringLiteral("V1"));
        QPushButton *start = nullptr;
        QTRY_VERIFY((start = f.panel->findChild<QPushButton *>(QStringLiteral("wfStart"))));
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.host.get()), QStringLiteral("Error: No active VISIT workflows found."));
        QVERIFY(f.backend.requestsTo("POST", "/api/workflows/instances").isEmpty());
        // Looked up again, as the panel may have been redrawn since the failed try.
        start = f.panel->findChild<QPushButton *>(QStringLiteral("wfStart"));
        // The two clicks follow each other before the workflows have been read, so the block has
        // to begin with that read and not with the POST after it.
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/workflows/instances").size(), 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/workflows/instances").first().jsonText(),
                 QStringLiteral(R"({"entityType":"VISIT","entityId":"V1","workflowId":"W2"})"));
        QTRY_COMPARE(lastToast(f.host.get()), QStringLiteral("Workflow Started"));
        QCOMPARE(f.backend.requestsTo("GET", "/api/admin/workflows").size(), 2); // the failed try and one start
        // Counted once more after the success toast, so a second POST that came late would be
        // noticed.
        QCOMPARE(f.backend.requestsTo("POST", "/api/workflows/instances").size(), 1);
        QCOMPARE(f.backend.requestsTo("GET", "/api/admin/workflows").first().queryValue(QStringLiteral("entityType")), QStringLiteral("VISIT"));
    }

    // ---- Custom forms -----------------------------------------------------------------------

    // Answers by editor kind: a multiselect in the order chosen, a check box only once touched,
    // a number kept as text; then what is sent and listed.
    void formAnswers()
    {
        Forms f;
        // With no picklist to be had, the selects keep their manual options, and the test can be
        // about the answers alone.
        f.backend.reply("GET", "/api/config/picklists/*", 404, json::object());
        f.backend.reply("POST", "/api/config/forms/F1/responses", 201, json::object());
        f.openWith(kDentalForm);
        f.openForm();
        // An untouched form has no answers: no key is made for a field just because it is shown.
        QCOMPARE(f.answers(), QByteArray("{}"));
        // B is chosen before A and must stay first, though the options list A first. A second
        // click on a chip takes its value out again and leaves the rest as it was.
        QTest::mouseClick(f.panel->findChild<Chip *>(QStringLiteral("cf:surfaces:B")), Qt::LeftButton);
        QTest::mouseClick(f.panel->findChild<Chip *>(QStringLiteral("cf:surfaces:A")), Qt::LeftButton);
        QCOMPARE(f.answers(), QByteArray(R"({"surfaces":["B","A"]})"));
        QTest::mouseClick(f.panel->findChild<Chip *>(QStringLiteral("cf:surfaces:B")), Qt::LeftButton);
        QCOMPARE(f.answers(), QByteArray(R"({"surfaces":["A"]})"));
        // Ticking and unticking leaves the answer false, which differs from a box that was not
        // touched and has no key.
        f.panel->findChild<TickBox *>(QStringLiteral("cf:anaesthetic"))->setChecked(true);
        f.panel->findChild<TickBox *>(QStringLiteral("cf:anaesthetic"))->setChecked(false);
        f.panel->findChild<TextField *>(QStringLiteral("cf:cartridges"))->setText(QStringLiteral("12"));
        QCOMPARE(f.answers(), QByteArray(R"({"surfaces":["A"],"anaesthetic":false,"cartridges":"12"})"));
        QVERIFY(showsLabel(f.panel, QStringLiteral("Cartridges *")));

        // The reply with the filled-in form is registered before submitting, because the tab reads
        // the list again right after the POST. Its schema differs from the form's, so that the
        // listing can be told to follow the response's own copy.
        f.backend.reply("GET", "/api/config/entities/VISIT/V1/forms", 200, parse(R"({"data": [{"form_title": "Dental note",
            "created_at": "2025-03-02T10:00:00", "response_json": {"surfaces": ["A"], "anaesthetic": false, "cartridges": "12"},
            "schema_json": {"fields": [{"name": "surfaces", "label": "Surfaces"}, {"name": "anaesthetic"}, {"name": "notes", "label": "Notes"}]}}]})"));
        QTest::mouseClick(f.panel->findChild<QPushButton *>(QStringLiteral("cfSubmit")), Qt::LeftButton);
        QTRY_VERIFY(f.panel->findChild<QWidget *>(QStringLiteral("cfResponse")));
        QCOMPARE(f.backend.requestsTo("POST", "/api/config/forms/F1/responses").value(0).jsonText(),
                 QStringLiteral(R"({"entityType":"VISIT","entityId":"V1","responseJson":{"surfaces":["A"],"anaesthetic":false,"cartridges":"12"}})"));
        QCOMPARE(lastToast(f.host.get()), QStringLiteral("Form submitted"));
        QVERIFY(!f.panel->findChild<QWidget *>(QStringLiteral("cfOpenForm")));
        QStringList lines;
        for (auto *l : f.panel->findChildren<QLabel *>(QStringLiteral("cfAnswer")))
            lines << l->text();
        // The lines follow the schema stored with the response: a list in brackets, the name where
        // a label is missing, and a dash for a field without an answer. "cartridges" has an answer
        // but no field in that schema, so it gets no line.
        QCOMPARE(lines, (QStringList{"Surfaces: [A]", "anaesthetic: false", "Notes: —"}));
    }

    // A picklist that arrives after opening replaces the manual options; an empty one falls
    // back; the key goes as one encoded segment; typing keeps its focus through the redraw.
    void formPicklists()
    {
        Forms f;
        // The key "dental procedures" must arrive as dental%20procedures. The delay keeps the
        // manual options on screen long enough to be read and the notes to be typed before the
        // list replaces them.
        f.backend.reply("GET", "/api/config/picklists/dental%20procedures/items", 200,
                        parse(R"({"data": [{"value": "RCT", "label": "Root canal"}, {"value": "EXT", "label": "Extraction"}]})"))
            .delay(400);
        f.backend.reply("GET", "/api/config/picklists/sides/items", 200, parse(R"({"data": []})"));
        f.openWith(kDentalForm);
        f.openForm();
        auto *notes = f.panel->findChild<TextField *>(QStringLiteral("cf:notes"));
        QVERIFY(notes);
        // A widget has keyboard focus only in the active window, so the window is activated and
        // awaited before the focus is set.
        f.host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.host.get()));
        notes->textEdit()->setFocus();
        typeAsUser(notes->textEdit(), QStringLiteral("Tooth 36"));
        // Finds the box anew on each call, so the options stay readable if the redraw replaces it.
        const auto options = [&](const char *name) {
            QStringList out;
            auto *box = f.panel->findChild<QComboBox *>(QString::fromLatin1(name));
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
            return out;
        };
        // Read at once, while the picklist is still under way; the poll on the next line then
        // waits for the change.
        QCOMPARE(options("cf:procedure"), (QStringList{"Extraction", "Filling"}));
        QTRY_COMPARE(options("cf:procedure"), (QStringList{"Root canal", "Extraction"}));
        QCOMPARE(options("cf:side"), (QStringList{"Left", "Right"}));
        // The same pointer means that the editor was kept through the redraw and not rebuilt with
        // its text copied. The text typed afterwards must join the end, which shows that the
        // cursor stayed too.
        QCOMPARE(f.panel->findChild<TextField *>(QStringLiteral("cf:notes")), notes);
        QVERIFY(notes->textEdit()->hasFocus());
        typeAsUser(notes->textEdit(), QStringLiteral(" mesial"));
        QCOMPARE(f.answers(), QByteArray(R"({"notes":"Tooth 36 mesial"})"));
    }

    // ---- Documentation status ---------------------------------------------------------------

    void docsExceptionOffered_data()
    {
        // OVERDUE, AWAITING and IN_PROGRESS allow a request, unless one is already waiting,
        // written PENDING or PEND. A rejected exception does not block a new one, and an exception
        // that is not an object counts as none.
        QTest::addColumn<QString>("obligation");
        QTest::addColumn<bool>("offered");
        QTest::newRow("overdue") << R"({"status": "OVERDUE"})" << true;
        QTest::newRow("awaiting") << R"({"status": "AWAITING", "exception": {"status": "REJECTED"}})" << true;
        QTest::newRow("in progress") << R"({"status": "IN_PROGRESS", "exception": "not an object"})" << true;
        QTest::newRow("overdue, pending") << R"({"status": "OVERDUE", "exception": {"status": "PENDING"}})" << false;
        QTest::newRow("overdue, PEND") << R"({"status": "OVERDUE", "exception": {"status": "PEND"}})" << false;
        QTest::newRow("complete") << R"({"status": "COMPLETE"})" << false;
        QTest::newRow("under review") << R"({"status": "EXCEPTION_REVIEW"})" << false;
        QTest::newRow("closed") << R"({"status": "CLOSED_EXCEPTION"})" << false;
    }
    void docsExceptionOffered()
    {
        QFETCH(QString, obligation);
        QFETCH(bool, offered);
        // The rule is a static function, so it is checked without a panel or a backend.
        QCOMPARE(VisitDocumentationStatus::canRequestException(parse(obligation.toUtf8().constData()).as_object()), offered);
    }

    // Unknown codes come back unchanged, so a new service or status still shows something. The
    // explanation needs ten characters after trimming: "  123456789  " is 13 long but holds nine,
    // and is refused.
    void docsWords()
    {
        QCOMPARE(VisitDocumentationStatus::serviceLabel(QStringLiteral("DOCTOR_CONSULTATION")), QStringLiteral("Doctor consultation"));
        QCOMPARE(VisitDocumentationStatus::serviceLabel(QStringLiteral("DENTAL")), QStringLiteral("DENTAL"));
        QCOMPARE(VisitDocumentationStatus::statusLabel(QStringLiteral("CLOSED_EXCEPTION")), QStringLiteral("Closed with approved exception"));
        QCOMPARE(VisitDocumentationStatus::statusLabel(QStringLiteral("LOST")), QStringLiteral("LOST"));
        QVERIFY(!VisitDocumentationStatus::explanationReady(QStringLiteral("123456789")));
        QVERIFY(!VisitDocumentationStatus::explanationReady(QStringLiteral("  123456789  ")));
        QVERIFY(VisitDocumentationStatus::explanationReady(QStringLiteral("1234567890")));
    }

    void docsHidden_data()
    {
        // Three replies that leave nothing to show: a visit outside the network, even with an
        // overdue obligation, an empty list, and a failed read.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reply");
        QTest::newRow("not a network visit") << 200 << R"({"network": false, "obligations": [{"id": "O1", "status": "OVERDUE"}]})";
        QTest::newRow("no obligations") << 200 << R"({"network": true, "obligations": []})";
        QTest::newRow("failed") << 500 << R"({"message": "x"})";
    }
    // Shown first, then refreshed into a reply that shows nothing: the panel, refresh button
    // included, takes no room.
    void docsHidden()
    {
        QFETCH(int, code);
        QFETCH(QString, reply);
        Shown<VisitDocumentationStatus> f;
        // The panel first gets something to show, so the test proves that an earlier state is
        // cleared away and not merely that nothing was drawn.
        f.backend.reply("GET", "/api/network-documentation/visits/V1", 200,
                        parse(R"({"network": true, "obligations": [{"id": "O1", "serviceType": "IMAGING", "status": "COMPLETE"}]})"));
        f.open(QStringLiteral("V1"));
        QTRY_VERIFY(f.panel->findChild<QWidget *>(QStringLiteral("obligation0")));
        f.backend.reply("GET", "/api/network-documentation/visits/V1", code, parse(reply.toUtf8().constData()));
        QTest::mouseClick(f.panel->findChild<QToolButton *>(QStringLiteral("docsRefresh")), Qt::LeftButton);
        QTRY_VERIFY(!f.panel->findChild<QWidget *>(QStringLiteral("obligation0")));
        QVERIFY(labelTexts(f.panel).isEmpty());
        QVERIFY(!f.panel->findChild<QToolButton *>(QStringLiteral("docsRefresh")));
        // The height is checked as well, since a panel without visible content could still leave a
        // gap in the layout through margins or spacing.
        QCOMPARE(f.panel->sizeHint().height(), 0);
    }

    // The workspace keeps the panel while the visit shows: its own redraws do not read again.
    void docsKeptByWorkspace()
    {
        FakeBackend backend;
        // The workspace is built here by hand, with a visit whose origin leads it to show the
        // documentation panel.
        backend.reply("GET", "/api/visits/V1", 200, parse(R"({"id": "V1", "patientId": "P1", "siteId": "S1", "status": "IN_CONSULT",
            "origin": "VELTORA_NETWORK", "patient": {"id": "P1", "firstName": "Esther", "lastName": "Achieng"}})"));
        backend.reply("GET", "/api/network-documentation/visits/V1", 200,
                      parse(R"({"network": true, "obligations": [{"id": "O1", "serviceType": "PHARMACY", "status": "OVERDUE"}]})"));
        backend.reply("GET", "/api/sites/S1/settings", 200, parse(R"({"settings": {"featureFlags": {}}})"));
        // The workspace also reads other things that do not matter here; the wildcard answers
        // those GETs with an empty list.
        backend.reply("GET", "*", 200, json::array());
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        VisitWorkspace ws(api.get(), QStringLiteral("V1"), QStringLiteral("DOCTOR"), [] {});
        ws.resize(1200, 900);
        ws.show();
        QTRY_VERIFY(ws.findChild<QWidget *>(QStringLiteral("obligation0")));
        auto *panel = ws.findChild<VisitDocumentationStatus *>();
        // Changing tabs twice makes the workspace redraw. The panel must then be the same object,
        // still visible, and the single recorded read shows that it was not loaded again.
        ws.selectTab(1);
        ws.selectTab(8);
        QTRY_VERIFY(ws.findChild<VisitDocumentationStatus *>() == panel && panel->isVisible());
        QCOMPARE(backend.requestsTo("GET", "/api/network-documentation/visits/V1").size(), 1);
    }

    // The lines as the record has them, then an exception: 9 characters keep it disabled, 10
    // send the reason and the explanation as typed, and the record loads again.
    void docsException()
    {
        Shown<VisitDocumentationStatus> f;
        // O1 has a plain string among its missing items, which is passed over. O2 has an unknown
        // service and status, shown as they are, and "missing" as text instead of a list, which
        // gives no "Outstanding" line.
        f.backend.reply("GET", "/api/network-documentation/visits/V1", 200, parse(R"({"network": true, "obligations": [
            {"id": "O1", "serviceType": "PHARMACY", "status": "OVERDUE", "bookingReference": "NW-1", "missing": [{"label": "Dispensing record"}, "x", {"label": "Batch"}]},
            {"id": "O2", "serviceType": "DENTAL", "status": "LOST", "pendingReason": "RESULTS", "missing": "none"}]})"));
        f.backend.reply("POST", "/api/network-documentation/obligations/O1/exceptions", 201, json::object());
        f.open(QStringLiteral("V1"));
        QTRY_VERIFY(f.panel->findChild<QWidget *>(QStringLiteral("obligation1")));
        QCOMPARE(labelTexts(f.panel->findChild<QWidget *>(QStringLiteral("obligation0"))),
                 (QStringList{"Pharmacy", "Overdue", "Outstanding: Dispensing record; Batch"}));
        QCOMPARE(labelTexts(f.panel->findChild<QWidget *>(QStringLiteral("obligation1"))), (QStringList{"DENTAL", "LOST", "waiting for results"}));
        // LOST is not one of the states that allow a request, so the one button belongs to O1.
        QCOMPARE(f.panel->findChildren<QPushButton *>(QStringLiteral("docsException")).size(), 1);

        QTest::mouseClick(f.panel->findChild<QPushButton *>(QStringLiteral("docsException")), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(showsLabel(dialog, QStringLiteral("Booking NW-1 · Pharmacy. The record stays open until a reviewer decides. Never enter clinical details here.")));
        choose(dialog->findChild<QComboBox *>(QStringLiteral("docsReason")), QStringLiteral("SYSTEM_OUTAGE"));
        auto *why = dialog->findChild<TextField *>(QStringLiteral("docsExplanation"));
        // Eleven characters with the blanks but nine without, so the action stays off.
        why->setText(QStringLiteral(" 123456789 "));
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        // Ten characters after trimming enable the action. The trimming is for the check alone:
        // the body below still has the leading blank.
        why->setText(QStringLiteral(" 1234567890"));
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        // The second read is the reload after the POST; the first was made on opening.
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/network-documentation/visits/V1").size(), 2);
        QCOMPARE(f.backend.requestsTo("POST", "/api/network-documentation/obligations/O1/exceptions").value(0).jsonText(),
                 QStringLiteral(R"({"reasonType":"SYSTEM_OUTAGE","explanation":" 1234567890"})"));
        QCOMPARE(lastToast(f.host.get()), QStringLiteral("Exception request sent for review"));
    }

    // ---- Physiotherapy ----------------------------------------------------------------------

    // Blank diagnoses keep the action off; what is typed goes as typed, an empty goal as "".
    void physioReferral()
    {
        Shown<VisitPhysioTab> f;
        f.backend.reply("POST", "/api/physio/referrals", 201, json::object());
        // The site is passed as a null string, and the body must carry "siteId":"" and not a null
        // or a missing key.
        f.open(QStringLiteral("V1"), QStringLiteral("P1"), QString());
        QTest::mouseClick(f.panel->findChild<QPushButton *>(QStringLiteral("physioRefer")), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        // Blanks alone are no diagnosis, so the action stays off. A diagnosis with text is sent
        // with the blanks around it, as the body at the end shows.
        dialog->findChild<TextField *>(QStringLiteral("physioDiagnosis"))->setText(QStringLiteral("   "));
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        dialog->findChild<TextField *>(QStringLiteral("physioDiagnosis"))->setText(QStringLiteral(" Low back pain "));
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.host.get()), QStringLiteral("Physio referral created"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/physio/referrals").value(0).jsonText(),
                 QStringLiteral(R"({"patientId":"P1","visitId":"V1","siteId":"","diagnosis":" Low back pain ","treatmentGoal":""})"));
    }
};

// This file has a main() of its own, so it is built as a test program apart from the others. The
// .moc include below is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestVisitPanels)
#include "tst_visit_panels.moc"
