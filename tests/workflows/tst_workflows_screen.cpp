// The workflow builder: the list grouped by kind (an unknown kind left out), the editor's head
// line and active state, create sent as typed and selected after the reload, rename trimmed, one
// switch call for a double press; the pipeline order and the stage dialog's rules; the role
// picker; the transition dialog's stage lists and bodies; a role list kept as JSON text; the live
// instances; the pending approvals decided once per press, their notes kept through a failed load.
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/workflows/workflows_rules.h"
#include "screens/workflows/workflows_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QtTest>

using namespace workflowrules;

namespace {

json::value j(const char *text) { return json::parse(text); }
QStringList codesOf(const char *text)
{
    // The value stays in a named local, so that J has something to refer to until the codes are
    // read.
    const json::value v = j(text);
    return roleCodes(J(v));
}

// Edge records beside the recorded list: a kind outside the table, an `is_active` kept as text, a
// one-stage workflow, and one whose stages come unordered with a role list kept as text.
const char *kEdges = R"({"data": [
  {"id": "W-LAB", "name": "Lab flow", "entity_type": "LAB_ORDER", "scope": "ORG", "is_active": true, "stages": [], "transitions": []},
  {"id": "W-TEXT", "name": "Refund review", "entity_type": "REFUND", "scope": "SITE", "is_active": "true", "stages": [], "transitions": []},
  {"id": "W-ONE", "name": "Intake", "entity_type": "VISIT", "scope": "ORG", "is_active": false,
   "stages": [{"id": "S1", "stage_name": "Only", "stage_key": "only", "sort_order": 1, "allowed_roles_json": []}], "transitions": []},
  {"id": "W-MIX", "name": "Admission flow", "entity_type": "ADMISSION", "scope": "DEPARTMENT", "is_active": true,
   "stages": [{"id": "C", "stage_name": "Third", "stage_key": "c", "sort_order": "3", "allowed_roles_json": "[\u0022NURSE\u0022,\u0022DOCTOR\u0022]"},
              {"id": "A", "stage_name": "First", "stage_key": "a", "sort_order": 1, "allowed_roles_json": "not a list"},
              {"id": "B", "stage_name": "Second", "stage_key": "b", "sort_order": 2,
               "allowed_roles_json": ["DOCTOR", "NURSE", "MIDWIFE", "CASHIER", "RECEPTION", "SECURITY", "GUEST"]}],
   "transitions": [{"id": "T1", "from_stage_id": "A", "to_stage_id": "B", "transition_name": "Admit", "requires_approval": true,
                    "approver_roles_json": ["SITE_ADMIN", "CHEF"]},
                   {"id": "T2", "from_stage_id": "B", "to_stage_id": "Z", "transition_name": "Lost", "requires_approval": false}]}
]})";

// One workflows screen on its own fake backend. The members are destroyed in reverse order: the
// screen goes first, then the api it holds as a raw pointer, then the backend. Keep the order of
// declaration, or the screen could outlive what it calls.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<WorkflowsScreen> screen;

    explicit Page(bool edges = false)
    {
        // The reply is set before the screen is built, so the first load finds it. The edge list
        // is for tests that need fixed ids and odd values, the recorded list for the rest.
        if (edges)
            backend.reply("GET", "/api/admin/workflows", 200, j(kEdges));
        else
            backend.replyRecorded("GET", "/api/admin/workflows", QStringLiteral("workflows-definitions"));
        api = backend.makeApi();
        screen = std::make_unique<WorkflowsScreen>(api.get());
        screen->resize(1200, 800);
        screen->show();
    }
    // Waits for the button, with qWaitFor's default limit of 5 seconds. Call it before open() or
    // any lookup: some tests read the list right afterwards without waiting again.
    bool ready() { return QTest::qWaitFor([this] { return shown(screen.get(), QStringLiteral("newWorkflow")) != nullptr; }); }
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
    void open(const QString &id)
    {
        // Clicks the name label and not the middle of the row, which also holds controls of its
        // own such as the rename button. The row must already be on show, since the lookup is used
        // unchecked.
        clickAsUser(shown(screen.get(), QStringLiteral("workflow:") + id)->findChild<QLabel *>(QStringLiteral("name")));
    }
};

QStringList texts(QWidget *in, const QString &name)
{
    QStringList out;
    // Labels come in the order of the widget tree, which the tests read as the order drawn. Hidden
    // ones are skipped, so a part no longer on show does not add to the texts.
    for (QLabel *l : in->findChildren<QLabel *>(name))
        if (l->isVisible())
            out << l->text();
    return out;
}

} // namespace

// The first test calls the rules directly; the others each build a Page, so that replies, request
// counts and the selected workflow start fresh. Requests are checked by their exact JSON text,
// which fixes the order of the keys as well as their values.
class WorkflowsScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both are set up for the whole run: the style before any screen is laid out, and the
        // toast recording before any test reads lastToast().
        qApp->setStyleSheet(KitStyle::styleSheet());
        startRecordingKitToasts();
    }

    void pipelineAndDialogRules()
    {
        // Pipeline order: by the decimal sort order, equal ones as they came.
        Records stages;
        // Null and "abc" both count as 0 and "2.5" as 2.5, which gives x 2.5, y 0, z 1, w 0.
        // Sorted, y and w come first and keep their order because they are equal, then z, then x.
        for (const char *s : {R"({"id":"x","sort_order":"2.5"})", R"({"id":"y","sort_order":null})", R"({"id":"z","sort_order":1})",
                              R"({"id":"w","sort_order":"abc"})"})
            stages.push_back(j(s).as_object());
        QStringList order;
        for (const json::object &s : pipeline(stages))
            order << J(s)["id"].str();
        QCOMPARE(order, (QStringList{"y", "w", "z", "x"}));

        // Each value is JSON text, so a number and a number kept as a string can both be written:
        // "\"2.9\"" becomes the string 2.9.
        auto orders = [](std::initializer_list<const char *> values) {
            Records out;
            for (const char *v : values)
                out.push_back(json::object{{"sort_order", j(v)}});
            return out;
        };
        // The default is one more than the largest order: 5 gives 6. An empty list starts at 1,
        // and so does one whose largest order is 0.
        QCOMPARE(defaultSortOrder(orders({"1", "2", "5"})), 6);
        QCOMPARE(defaultSortOrder({}), 1);
        QCOMPARE(defaultSortOrder(orders({"0", "-3"})), 1);
        // The fraction is cut and not rounded: 2.9 leads to 3, where rounding would give 4.
        QCOMPARE(defaultSortOrder(orders({"\"2.9\""})), 3);

        // Typed orders must be whole numbers, with blanks around them and a sign allowed. Anything
        // else becomes 0, so "2.5" gives 0 and not 2, although a stored "2.5" is sorted as 2.5
        // above.
        for (const auto &[typed, value] : QList<QPair<QString, int>>{{"abc", 0}, {"2.5", 0}, {"", 0}, {" 7 ", 7}, {"-3", -3}, {"+4", 4}})
            QCOMPARE(parseSortOrder(typed), value);
        // The ends are trimmed, letters lowered, and each run of white space, tabs included,
        // becomes one underscore. Other signs stay as they are, as "/" and "-" in the next line
        // show.
        QCOMPARE(stageKey(QStringLiteral("  ICU Bed  Request ")), QStringLiteral("icu_bed_request"));
        QCOMPARE(stageKey(QStringLiteral("Ward\t3/B-Side")), QStringLiteral("ward_3/b-side"));

        // A role list kept as JSON text of an array reads as that array; any other text as none.
        QCOMPARE(codesOf(R"(["NURSE", 3])"), (QStringList{"NURSE", "3"}));
        QCOMPARE(codesOf(R"("[\u0022NURSE\u0022,\u0022DOCTOR\u0022]")"), (QStringList{"NURSE", "DOCTOR"}));
        QCOMPARE(codesOf(R"("NURSE")"), QStringList());
        QCOMPARE(codesOf(R"("[\u0022NURSE\u0022,1]")"), QStringList());
        QCOMPARE(codesOf("null"), QStringList());
    }

    void listGroupsAndHeadLine()
    {
        Page p(true);
        QVERIFY(p.ready());
        // The reply has the refund before the visit and the admission, so the heads do not simply
        // follow the order of the data.
        QCOMPARE(texts(p.screen.get(), QStringLiteral("group")), (QStringList{"CLINICAL VISIT", "INPATIENT ADMISSION", "REFUND"}));
        QVERIFY(!shown(p.screen.get(), QStringLiteral("workflow:W-LAB"))); // loaded, listed nowhere
        // All four workflows are kept in memory though only three are listed, so a count of
        // workflows() is not a count of rows.
        QCOMPARE(p.screen->workflows().size(), std::size_t(4));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("Select a workflow to edit")));
        p.open(QStringLiteral("W-ONE"));
        // The count picks the word: "1 stage" but "0 transitions".
        QTRY_COMPARE(shownTextIn(p.screen.get(), QStringLiteral("headLine")), QStringLiteral("Clinical Visit · Organisation-wide · 1 stage · 0 transitions"));
        QCOMPARE(shownTextIn(p.screen.get(), QStringLiteral("activeBadge")), QStringLiteral("Inactive"));
        // "true" as text is not active.
        p.open(QStringLiteral("W-TEXT"));
        QTRY_COMPARE(shownTextIn(p.screen.get(), QStringLiteral("headLine")), QStringLiteral("Refund · Site-specific · 0 stages · 0 transitions"));
        QCOMPARE(shownTextIn(p.screen.get(), QStringLiteral("activeBadge")), QStringLiteral("Inactive"));
        // The badge and the switch must agree: both take only a JSON true as active.
        QVERIFY(!shown<TickBox>(p.screen.get(), QStringLiteral("activeSwitch"))->isChecked());
        // Without stages there is nothing to connect, so the button is off. With the three stages
        // of W-MIX it is on.
        QVERIFY(!shown<QPushButton>(p.screen.get(), QStringLiteral("addTransition"))->isEnabled());
    }

    void pipelineDrawnInOrderWithRoles()
    {
        Page p(true);
        QVERIFY(p.ready());
        p.open(QStringLiteral("W-MIX"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("stage:A")));
        // The reply has the stages as C, A, B with orders "3", 1 and 2, one of them as text. They
        // are drawn by order, and the position badges count up from 1.
        QCOMPARE(texts(p.screen.get(), QStringLiteral("stageName")), (QStringList{"First", "Second", "Third"}));
        QCOMPARE(texts(p.screen.get(), QStringLiteral("position")), (QStringList{"1", "2", "3"}));
        QWidget *a = shown(p.screen.get(), QStringLiteral("stage:A"));
        QWidget *b = shown(p.screen.get(), QStringLiteral("stage:B"));
        QWidget *c = shown(p.screen.get(), QStringLiteral("stage:C"));
        QCOMPARE(texts(a, QStringLiteral("roleBadge")), QStringList()); // a text that is no list: no roles
        // B has seven roles: five are drawn as badges and the other two are summed up as "+2
        // more".
        QCOMPARE(texts(b, QStringLiteral("roleBadge")).size(), 5);
        QCOMPARE(shownTextIn(b, QStringLiteral("moreRoles")), QStringLiteral("+2 more"));
        QCOMPARE(texts(c, QStringLiteral("roleBadge")), (QStringList{"Nurse", "Doctor"})); // kept as JSON text: read as its list
        // T1 leaves A and needs approval, which puts the shield on A.
        QVERIFY(shown(a, QStringLiteral("approvalShield")));
        QWidget *lost = shown(p.screen.get(), QStringLiteral("transition:T2"));
        // T2 leads to a stage Z that the workflow does not have. The transition is still drawn,
        // with "?" as its target, so it can be seen.
        QCOMPARE(shownTextIn(lost, QStringLiteral("to")), QStringLiteral("?"));
        QVERIFY(shown<QPushButton>(p.screen.get(), QStringLiteral("addTransition"))->isEnabled());
        shoot(p.screen.get(), "workflows-builder");
    }

    void createSentAsTypedAndSelected()
    {
        Page p(true);
        // The id in this reply is what the screen can select by once the reloaded list holds the
        // new workflow.
        p.backend.reply("POST", "/api/admin/workflows", 201, j(R"({"id": "W-NEW"})"));
        QVERIFY(p.ready());
        clickAsUser(waitShown(p.screen.get(), QStringLiteral("newWorkflow")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create New Workflow"));
        QVERIFY(dialog);
        QPushButton *create = dialogButton(dialog, QStringLiteral("Create Workflow"));
        typeAsUser(shown(dialog, QStringLiteral("workflowName")), QStringLiteral("   "));
        // A name of blanks alone does not enable the button, although the name is later sent
        // untrimmed.
        QVERIFY(!create->isEnabled());
        // Typing adds to the three blanks already there, so the name starts with four blanks in
        // the request below.
        typeAsUser(shown(dialog, QStringLiteral("workflowName")), QStringLiteral(" Visit Approval Flow"));
        // Index 2 is the department scope. The kind is left as the dialog offers it, which is
        // VISIT in the request.
        shown<QComboBox>(dialog, QStringLiteral("scope"))->setCurrentIndex(2);
        QVERIFY(create->isEnabled());
        // The reload after the create brings the new workflow.
        json::value after = j(kEdges);
        after.as_object()["data"].as_array().push_back(
            j(R"({"id": "W-NEW", "name": "    Visit Approval Flow", "entity_type": "VISIT", "scope": "DEPARTMENT", "is_active": true})"));
        // Replaces the reply for the list before the click. Set later, the reload could still get
        // the old list, which has no W-NEW to select.
        p.backend.reply("GET", "/api/admin/workflows", 200, after);
        clickAsUser(create);
        QTRY_COMPARE(p.sent("POST", "/api/admin/workflows").size(), 1);
        QCOMPARE(p.sent("POST", "/api/admin/workflows")[0].jsonText(),
                 QStringLiteral(R"({"name":"    Visit Approval Flow","entityType":"VISIT","scope":"DEPARTMENT"})"));
        // Polled, because the selection follows the reload and not the reply to the create
        // request.
        QTRY_COMPARE(p.screen->selectedId(), std::optional<QString>(QStringLiteral("W-NEW")));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("headLine")));
        QCOMPARE(lastToast(p.screen.get()), QStringLiteral("Workflow created"));
    }

    void renameTrimmed()
    {
        Page p(true);
        p.backend.reply("PATCH", "/api/admin/workflows/W-ONE", 200, json::object());
        QVERIFY(p.ready());
        // Found in two steps, the row first and then its button, because the button's name is not
        // tied to one workflow.
        clickAsUser(waitShown(waitShown(p.screen.get(), QStringLiteral("workflow:W-ONE")), QStringLiteral("rename")));
        QDialog *dialog = waitForDialog(QStringLiteral("Rename workflow"));
        QVERIFY(dialog);
        auto *field = shown<TextField>(dialog, QStringLiteral("newName"));
        QCOMPARE(field->text(), QStringLiteral("Intake"));
        // Emptied by setText, since typing would add to the old name "Intake". An empty name must
        // also turn Save off.
        field->setText(QString());
        QVERIFY(!dialogButton(dialog, QStringLiteral("Save"))->isEnabled());
        typeAsUser(field, QStringLiteral("  Intake desk "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/workflows/W-ONE").size(), 1);
        // Unlike the create dialog, the rename trims: "  Intake desk " goes out as "Intake desk".
        QCOMPARE(p.sent("PATCH", "/api/admin/workflows/W-ONE")[0].jsonText(), QStringLiteral(R"({"name":"Intake desk"})"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/workflows").size(), 2);
    }

    void doublePressFlipsOnce()
    {
        Page p(true);
        // The 300 ms keep the first call under way while the second click comes.
        p.backend.reply("PATCH", "/api/admin/workflows/W-TEXT/toggle", 200, json::object()).delay(300);
        QVERIFY(p.ready());
        p.open(QStringLiteral("W-TEXT"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("activeSwitch")));
        auto *sw = shown<TickBox>(p.screen.get(), QStringLiteral("activeSwitch"));
        // Both clicks run back to back without returning to the event loop, so no reply and no
        // redraw can come between them. The guard must take hold within the first click itself.
        sw->click();
        sw->click();
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Workflow activated"));
        // Waits for the reload after the switch before counting the calls, so a second one would
        // have had time to show up.
        QTRY_COMPARE(p.sent("GET", "/api/admin/workflows").size(), 2);
        QCOMPARE(p.sent("PATCH", "/api/admin/workflows/W-TEXT/toggle").size(), 1);
    }

    void stageDialogBodyAndRolePicker()
    {
        Page p(true);
        p.backend.reply("PATCH", "/api/admin/workflow-stages/C", 200, json::object());
        QVERIFY(p.ready());
        p.open(QStringLiteral("W-MIX"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("stage:C")));
        clickAsUser(waitShown(waitShown(p.screen.get(), QStringLiteral("stage:C")), QStringLiteral("editStage")));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Stage"));
        QVERIFY(dialog);
        // The stage keeps its roles as JSON text; the dialog reads them as a list and names them
        // in that order.
        QCOMPARE(shownTextIn(dialog, QStringLiteral("roleSummary")), QStringLiteral("Nurse, Doctor"));
        // Unticking Nurse and ticking Midwife: the kept order, the new role after it.
        clickAsUser(shown(dialog, QStringLiteral("chooseRoles")));
        QDialog *picker = waitForDialog(QStringLiteral("Select roles"));
        QVERIFY(picker);
        auto *rows = shown<TickRows>(picker, QStringLiteral("rolePicker"));
        // From NURSE, DOCTOR, unticking leaves DOCTOR, and MIDWIFE is added behind it. The order
        // of the rows in the picker does not matter.
        rows->box(QStringLiteral("NURSE"))->click();
        rows->box(QStringLiteral("MIDWIFE"))->click();
        clickAsUser(dialogButton(picker, QStringLiteral("Done")));
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("roleSummary")), QStringLiteral("Doctor, Midwife"));
        auto *key = shown<TextField>(dialog, QStringLiteral("stageKey"));
        // The field is filled with the stage's own key "c"; typing without clearing it first would
        // add to that.
        key->setText(QString());
        typeAsUser(key, QStringLiteral(" Third  Step "));
        auto *order = shown<TextField>(dialog, QStringLiteral("sortOrder"));
        QCOMPARE(order->text(), QStringLiteral("3"));
        order->setText(QString());
        // Not a whole number, so it is sent as 0 and neither cut to 2 nor refused.
        typeAsUser(order, QStringLiteral("2.5"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Update Stage")));
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/workflow-stages/C").size(), 1);
        // The name was not touched and goes along unchanged. The roles go out as a real JSON
        // array, although they came as text.
        QCOMPARE(p.sent("PATCH", "/api/admin/workflow-stages/C")[0].jsonText(),
                 QStringLiteral(R"({"stageKey":"third_step","stageName":"Third","sortOrder":0,"allowedRolesJson":["DOCTOR","MIDWIFE"]})"));
    }

    void newStageDefaultsAndNoRoles()
    {
        Page p(true);
        p.backend.reply("POST", "/api/admin/workflows/W-MIX/stages", 201, json::object());
        QVERIFY(p.ready());
        p.open(QStringLiteral("W-MIX"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("addStage")));
        clickAsUser(waitShown(p.screen.get(), QStringLiteral("addStage")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Stage"));
        QVERIFY(dialog);
        // The orders of W-MIX are "3", 1 and 2, so the next free one is 3 + 1 = 4; the order kept
        // as text counts as well.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("sortOrder"))->text(), QStringLiteral("4"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("roleSummary")), QStringLiteral("None selected"));
        typeAsUser(shown(dialog, QStringLiteral("stageName")), QStringLiteral("Doctor Review"));
        // The key is filled in from the name as it is typed, by the same rules as stageKey().
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("stageKey"))->text(), QStringLiteral("doctor_review"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Add Stage")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/workflows/W-MIX/stages").size(), 1);
        // No roles chosen is sent as null, not as an empty array.
        QCOMPARE(p.sent("POST", "/api/admin/workflows/W-MIX/stages")[0].jsonText(),
                 QStringLiteral(R"({"stageKey":"doctor_review","stageName":"Doctor Review","sortOrder":4,"allowedRolesJson":null})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Stage added"));
    }

    void transitionDialogStagesAndBody()
    {
        Page p(true);
        p.backend.reply("PATCH", "/api/admin/workflow-transitions/T1", 200, json::object());
        p.backend.reply("POST", "/api/admin/workflows/W-MIX/transitions", 201, json::object());
        QVERIFY(p.ready());
        p.open(QStringLiteral("W-MIX"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("transition:T1")));
        // Unticked with approvers chosen: sent unticked, the roles kept (an unknown one too).
        clickAsUser(waitShown(waitShown(p.screen.get(), QStringLiteral("transition:T1")), QStringLiteral("editTransition")));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Transition"));
        QVERIFY(dialog);
        // CHEF is not a known role, yet it is shown in readable form and stays in the list.
        QCOMPARE(shownTextIn(dialog, QStringLiteral("roleSummary")), QStringLiteral("Site Admin, Chef"));
        clickAsUser(shown(dialog, QStringLiteral("requiresApproval")));
        // Unticking the approval hides the roles but does not drop them: the request below still
        // has both, beside requiresApproval false.
        QVERIFY(!shown(dialog, QStringLiteral("roleSummary")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Update Transition")));
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/workflow-transitions/T1").size(), 1);
        QCOMPARE(p.sent("PATCH", "/api/admin/workflow-transitions/T1")[0].jsonText(),
                 QStringLiteral(R"({"fromStageId":"A","toStageId":"B","transitionName":"Admit","requiresApproval":false,"approverRolesJson":["SITE_ADMIN","CHEF"]})"));

        // The update reloads the workflow, so the button is awaited and looked up again before it
        // is clicked.
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("addTransition")));
        clickAsUser(waitShown(p.screen.get(), QStringLiteral("addTransition")));
        dialog = waitForDialog(QStringLiteral("Add Transition"));
        QVERIFY(dialog);
        QPushButton *add = dialogButton(dialog, QStringLiteral("Add Transition"));
        auto *from = shown<QComboBox>(dialog, QStringLiteral("fromStage"));
        // Index 0 is the "Select stage…" entry, so the stages start at 1.
        from->setCurrentIndex(1); // First
        // The To list is drawn again when From changes: read the one shown once it shows.
        auto toItems = [dialog] {
            QStringList items;
            if (auto *to = shown<QComboBox>(dialog, QStringLiteral("toStage")))
                for (int i = 0; i < to->count(); ++i)
                    items << to->itemText(i);
            return items;
        };
        // -2 stands for no box on show. Qt itself gives -1 for a box without a current entry, so
        // the two cases stay apart while polling.
        auto toIndex = [dialog] {
            auto *to = shown<QComboBox>(dialog, QStringLiteral("toStage"));
            return to ? to->currentIndex() : -2;
        };
        // The stage chosen in From is left out of To, so a transition cannot lead back to its own
        // start. The places in To therefore depend on From: index 1 is Second here.
        QTRY_COMPARE(toItems(), (QStringList{"Select stage…", "Second", "Third"}));
        shown<QComboBox>(dialog, QStringLiteral("toStage"))->setCurrentIndex(1); // Second
        typeAsUser(shown(dialog, QStringLiteral("transitionLabel")), QStringLiteral(" Admit "));
        QVERIFY(add->isEnabled());
        from->setCurrentIndex(2); // Second, the current To: To is cleared
        // To shows no stage: back to "Select stage…".
        QTRY_COMPARE(toIndex(), 0);
        // Clearing To makes the dialog incomplete again, so a label and a From stage alone do not
        // enable the button.
        QVERIFY(!add->isEnabled());
        // With Second in From, To holds First and Third behind the "Select stage…" entry, so index
        // 2 is Third, sent as C.
        shown<QComboBox>(dialog, QStringLiteral("toStage"))->setCurrentIndex(2); // Third
        QVERIFY(add->isEnabled());
        clickAsUser(add);
        QTRY_COMPARE(p.sent("POST", "/api/admin/workflows/W-MIX/transitions").size(), 1);
        // The label " Admit " is trimmed, and an approval that was not ticked goes with null for
        // the roles.
        QCOMPARE(p.sent("POST", "/api/admin/workflows/W-MIX/transitions")[0].jsonText(),
                 QStringLiteral(R"({"fromStageId":"B","toStageId":"C","transitionName":"Admit","requiresApproval":false,"approverRolesJson":null})"));
    }

    void liveInstancesTab()
    {
        Page p;
        // The first load of the tab gets the recorded instances, and the refresh gets one odd row:
        // an unknown kind, no stage and a time that is no date.
        p.backend.replyRecorded("GET", "/api/workflows/instances", QStringLiteral("workflows-instances"))
            .then(200, j(R"({"data": [{"workflow_name": "Lab flow", "entity_type": "LAB_ORDER", "current_stage_name": null,
                                       "status": "PAUSED", "created_at": "nonsense"}]})"));
        QVERIFY(p.ready());
        QCOMPARE(p.sent("GET", "/api/workflows/instances").size(), 0); // not loaded before its tab
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Live Instances")));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("instances")));
        auto *table = shown<RecordsTable>(p.screen.get(), QStringLiteral("instances"));
        const Records seeded = recorded::list(QStringLiteral("workflows-instances"));
        QCOMPARE(table->model()->rowCount(), int(seeded.size()));
        QCOMPARE(cellLines(table, 0, 0).first(), J(seeded[0])["workflow_name"].str());
        QCOMPARE(cellLines(table, 0, 1).first(), QStringLiteral("Clinical Visit"));
        QCOMPARE(cellLines(table, 0, 2).first(), J(seeded[0])["current_stage_name"].str());
        clickAsUser(waitShown(p.screen.get(), QStringLiteral("refresh")));
        // The reload draws a new table; read the one shown once it shows.
        auto rowsShown = [&p] {
            auto *shownTable = shown<RecordsTable>(p.screen.get(), QStringLiteral("instances"));
            return shownTable ? shownTable->model()->rowCount() : -1;
        };
        QTRY_COMPARE(rowsShown(), 1);
        // The earlier pointer belongs to the table from before the refresh and must not be read
        // any more.
        table = shown<RecordsTable>(p.screen.get(), QStringLiteral("instances"));
        // An unknown kind is shown here by its raw code, whereas the builder's list leaves such a
        // workflow out.
        QCOMPARE(cellLines(table, 0, 1).first(), QStringLiteral("LAB_ORDER"));
        QCOMPARE(cellLines(table, 0, 2).first(), QStringLiteral("—"));
        QCOMPARE(cellLines(table, 0, 4).first(), QStringLiteral("—"));
    }

    void pendingApprovalsDecided()
    {
        Page p;
        const char *pending = R"({"data": [
          {"id": "A1", "entity_type": "VISIT", "status": "PENDING", "requested_by_email": "nurse@x.test", "created_at": "2026-03-05T09:00:00Z",
           "approver_roles_json": ["SITE_ADMIN", "ORG_ADMIN"]},
          {"id": "A2", "entity_type": "REFUND", "status": "PENDING", "approver_roles_json": "[\u0022NURSE\u0022]"},
          {"id": "A3", "entity_type": "VISIT", "status": "PENDING", "approver_roles_json": []},
          {"id": "A4", "entity_type": "VISIT", "status": "PENDING", "approver_roles_json": null}]})";
        p.backend.reply("GET", "/api/approvals", 200, j(pending));
        p.backend.reply("POST", "/api/approvals/A1/approve", 200, json::object()).delay(300);
        p.backend.reply("POST", "/api/approvals/A3/reject", 200, json::object());
        QVERIFY(p.ready());
        // No number before the tab is opened; once the list is loaded the same tab reads "(4)".
        // The number thus comes from the loaded list.
        QCOMPARE(p.screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[2]->text(), QStringLiteral("Pending Approvals"));
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Pending Approvals")));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("approval:A4")));
        // No siteId here, unlike the approvals inbox, which names the site in its query.
        QCOMPARE(p.sent("GET", "/api/approvals").first().rawQuery, QStringLiteral("status=PENDING"));
        QCOMPARE(p.screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[2]->text(), QStringLiteral("Pending Approvals (4)"));
        QWidget *boxes[4] = {};
        for (int k = 0; k < 4; ++k) {
            boxes[k] = waitShown(p.screen.get(), QStringLiteral("approval:A%1").arg(k + 1));
            QVERIFY(boxes[k]);
        }
        QWidget *a1 = boxes[0];
        // The role codes are shown as readable names in the order given. A2 keeps its list as JSON
        // text and is read the same way.
        QCOMPARE(shownTextIn(a1, QStringLiteral("approvers")), QStringLiteral("Approvers: Site Admin, Org Admin"));
        QCOMPARE(shownTextIn(a1, QStringLiteral("status")), QStringLiteral("PENDING"));
        QCOMPARE(shownTextIn(boxes[1], QStringLiteral("approvers")), QStringLiteral("Approvers: Nurse"));
        // An empty list and a null both leave the line out altogether, instead of showing
        // "Approvers:" with nothing behind it.
        QVERIFY(!shown(boxes[2], QStringLiteral("approvers")));
        QVERIFY(!shown(boxes[3], QStringLiteral("approvers")));

        // Notes of blanks go as typed; a double press posts once.
        typeAsUser(shown(a1, QStringLiteral("decisionNotes")), QStringLiteral("  "));
        auto *approve = shown<QPushButton>(a1, QStringLiteral("approve"));
        QVERIFY(approve);
        approve->click();
        approve->click();
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Approved successfully"));
        QCOMPARE(p.sent("POST", "/api/approvals/A1/approve").size(), 1);
        // The blanks are not trimmed, so they do not count as empty notes; only a field left empty
        // becomes null, as A3 shows below.
        QCOMPARE(p.sent("POST", "/api/approvals/A1/approve")[0].jsonText(), QStringLiteral(R"({"decisionNotes":"  "})"));
        QTRY_COMPARE(p.sent("GET", "/api/approvals").size(), 2);
        // Empty notes go as null.
        QWidget *a3 = waitShown(p.screen.get(), QStringLiteral("approval:A3"));
        QVERIFY(a3);
        QPushButton *reject = waitShown<QPushButton>(a3, QStringLiteral("reject"));
        QVERIFY(reject);
        // Remembers A2's present box so that the redraw can be noticed. A QPointer turns null when
        // the widget is deleted, so it can be tested safely after the reload.
        const QPointer<QWidget> before = waitShown(p.screen.get(), QStringLiteral("approval:A2"));
        clickAsUser(reject);
        QTRY_COMPARE(p.sent("POST", "/api/approvals/A3/reject").size(), 1);
        // Here empty notes go as null, while the approvals inbox sends an empty string for them.
        QCOMPARE(p.sent("POST", "/api/approvals/A3/reject")[0].jsonText(), QStringLiteral(R"({"decisionNotes":null})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Rejected"));

        // A failed load keeps the boxes and their notes, its toast without "Error: ".
        QTRY_COMPARE(p.sent("GET", "/api/approvals").size(), 3);
        QTRY_VERIFY(!before || !before->isVisible()); // the reload's boxes are drawn before the typing
        QWidget *a2 = waitShown(p.screen.get(), QStringLiteral("approval:A2"));
        QVERIFY(a2);
        QWidget *notes = waitShown(a2, QStringLiteral("decisionNotes"));
        QVERIFY(notes);
        typeAsUser(notes, QStringLiteral("check dose"));
        p.backend.reply("GET", "/api/approvals", 500, j(R"({"message": "Approvals are unavailable"})"));
        // Started without waiting for its end; the toast polled next tells that the failure has
        // been handled.
        spawn(p.screen.get(), p.screen->loadAppr());
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Approvals are unavailable"));
        a2 = waitShown(p.screen.get(), QStringLiteral("approval:A2"));
        QVERIFY(a2);
        // The field is looked up again, so the check holds whether the tab kept its widgets or
        // drew them anew with the same notes.
        auto *kept = shown<TextField>(a2, QStringLiteral("decisionNotes"));
        QVERIFY(kept);
        QCOMPARE(kept->text(), QStringLiteral("check dose"));
    }

    // The approvals that land while notes are typed redraw the tab around the field: the keys
    // that follow still go to the notes.
    void aLateApprovalListKeepsTheNotesBeingTyped()
    {
        Page p;
        QVERIFY(p.ready());
        p.backend.replyRecorded("GET", "/api/approvals", QStringLiteral("workflows-approvals-pending"));
        const QString id = J(recorded::list(QStringLiteral("workflows-approvals-pending")).front())["id"].str();
        clickAsUser(buttonWithText(p.screen.get(), QStringLiteral("Pending Approvals")));
        QWidget *box = nullptr;
        // The inner parentheses make this an assignment inside the condition: each poll looks the
        // box up again, and the last one found stays in box.
        QTRY_VERIFY((box = shown(p.screen.get(), QStringLiteral("approval:") + id)));
        auto *notes = shown<TextField>(box, QStringLiteral("decisionNotes"));
        QVERIFY(notes);
        typeAsUser(notes, QStringLiteral("c"));
        // Runs the reload to its end between the first letter and the rest of the words.
        QVERIFY(settle(p.screen->loadAppr()).finished);
        user_input_detail::typeIntoFocus(QStringLiteral("heck dose"));
        // The old pointer is read on purpose: the field itself must survive the redraw with its
        // text and its focus, so that "c" and "heck dose" join up.
        QCOMPARE(notes->text(), QStringLiteral("check dose"));
    }

    void recordedDefinitionsShow()
    {
        Page p;
        QVERIFY(p.ready());
        // Takes the first recorded workflow with at least three stages, so the test has a real
        // pipeline to draw and does not depend on a fixed id.
        const json::object seeded = recorded::first(QStringLiteral("workflows-definitions"), [](const J &w) { return w["stages"].size() > 2; });
        const QString id = J(seeded)["id"].str();
        p.open(id);
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("headLine")));
        QCOMPARE(texts(p.screen.get(), QStringLiteral("stageName")).size(), int(J(seeded)["stages"].size()));
        // Expects what headLine() itself gives, so this checks that the screen shows the rule's
        // text for the selected workflow. The wording is fixed by the literal texts in
        // listGroupsAndHeadLine.
        QCOMPARE(shownTextIn(p.screen.get(), QStringLiteral("headLine")), headLine(seeded));
    }
};

// Gives the program its main() with a QApplication, which the widgets need. The moc include below
// belongs to the class above, as its Q_OBJECT stands in a source file.
QTEST_MAIN(WorkflowsScreenTest)
#include "tst_workflows_screen.moc"
