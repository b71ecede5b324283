// Workflows end to end, against the real program and the seeded stand-in, each role on a client
// of its own: the demo organisation administrator switches the seeded visit workflow off and
// builds a two-stage visit workflow whose transition needs an approval (no approver roles); the
// demo nurse starts it on a visit's Workflow tab and moves it over the transition with a note,
// which only asks for approval; the administrator's "Pending Approvals" lists the request and she
// approves it; the nurse's Workflow tab then stands at the second stage, as the administrator's
// "Live Instances" does. Last, the administrator loads the default SLA presets and reads the
// metrics. With VELTORA_SCREENSHOT_DIR set, pictures of the pages are saved there.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/visits/visit_workspace.h"
#include "screens/workflows/sla_metrics_screen.h"
#include "screens/workflows/sla_rules_screen.h"
#include "screens/workflows/workflows_screen.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

const QString kVisit = QStringLiteral("demo-visit-4");
const QString kFlow = QStringLiteral("Journey Visit Flow");

// The workflow of the builder's list with that name; none while the list does not hold it.
std::optional<json::object> workflowNamed(WorkflowsScreen *screen, const QString &name)
{
    for (const json::object &w : screen->workflows())
        if (J(w)["name"].str() == name)
            return w;
    return std::nullopt;
}

// The count of the chosen workflow's list `key` ("stages", "transitions"); 0 with none chosen.
std::size_t countOf(WorkflowsScreen *screen, const char *key)
{
    const std::optional<json::object> w = screen->cur();
    return w ? J(*w)[key].size() : 0;
}

// A field of the builder's workflow with that name, as text; "" while the list does not hold it.
QString fieldOf(WorkflowsScreen *screen, const QString &name, const char *key)
{
    const std::optional<json::object> w = workflowNamed(screen, name);
    return w ? J(*w)[key].str() : QString();
}

// Adds a stage of that name through the editor's "Add Stage" dialog and waits for it.
void addStage(WorkflowsScreen *screen, const QString &name, int stagesAfter)
{
    QPushButton *add = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((add = pressable(screen, QStringLiteral("addStage"))), kWait);
    press(add);
    QDialog *d = dialog(QStringLiteral("Add Stage"));
    QVERIFY(d);
    typeIn(shown(d, QStringLiteral("stageName")), name);
    press(dialogButton(d, QStringLiteral("Add Stage")));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(screen, "stages"), std::size_t(stagesAfter), kWait);
}

// Chooses the item of a drop-down with that text.
void chooseText(QComboBox *box, const QString &text)
{
    QVERIFY(box);
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

// The visit's workspace on its Workflow tab, in a window of its own.
std::unique_ptr<VisitWorkspace> workflowTab(DesktopApi *api)
{
    auto ws = window<VisitWorkspace>(QSize(1280, 900), api, kVisit, QStringLiteral("NURSE"), [] {});
    if (!QTest::qWaitFor([&] { return ws->tabLabels().contains(QStringLiteral("Workflow")); }, kWait))
        return nullptr;
    ws->selectTab(int(ws->tabLabels().indexOf(QStringLiteral("Workflow"))));
    return ws;
}

} // namespace

class WorkflowsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void aMoveWaitsForItsApproval()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        // Each role on a client of its own beside the program's sign-in window.
        auto admin = session.client(email("org.admin"));
        auto nurseApi = session.client(email("nurse"));
        QVERIFY2(admin && nurseApi, qPrintable(session.failure()));
        DesktopApi *adminApi = admin.get();

        // ---- Administrator: the seeded visit workflow off, a new one built -----------------------
        auto builder = window<WorkflowsScreen>(QSize(1360, 900), adminApi);
        QTRY_VERIFY_WITH_TIMEOUT(workflowNamed(builder.get(), QStringLiteral("Outpatient Visit Flow")), kWait);
        const QString seeded = fieldOf(builder.get(), QStringLiteral("Outpatient Visit Flow"), "id");
        QWidget *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = shown(builder.get(), QStringLiteral("workflow:") + seeded)), kWait);
        press(row->findChild<QLabel *>(QStringLiteral("name")));
        TickBox *onOff = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((onOff = shown<TickBox>(builder.get(), QStringLiteral("activeSwitch"))) && onOff->isChecked(), kWait);
        press(onOff);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(builder.get()), QStringLiteral("Workflow deactivated"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(builder.get(), QStringLiteral("Outpatient Visit Flow"), "is_active"), QStringLiteral("false"), kWait);

        QPushButton *create = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((create = pressable(builder.get(), QStringLiteral("newWorkflow"))), kWait);
        press(create);
        QDialog *d = dialog(QStringLiteral("Create New Workflow"));
        QVERIFY(d);
        typeIn(shown(d, QStringLiteral("workflowName")), kFlow);
        press(dialogButton(d, QStringLiteral("Create Workflow")));
        QTRY_VERIFY_WITH_TIMEOUT(builder->selectedId() && *builder->selectedId() == fieldOf(builder.get(), kFlow, "id"), kWait);
        addStage(builder.get(), QStringLiteral("Doctor Review"), 1);
        addStage(builder.get(), QStringLiteral("Billing"), 2);

        QPushButton *addTransition = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((addTransition = pressable(builder.get(), QStringLiteral("addTransition"))), kWait);
        press(addTransition);
        d = dialog(QStringLiteral("Add Transition"));
        QVERIFY(d);
        chooseText(shown<QComboBox>(d, QStringLiteral("fromStage")), QStringLiteral("Doctor Review"));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QComboBox>(d, QStringLiteral("toStage")) &&
                                     shown<QComboBox>(d, QStringLiteral("toStage"))->findText(QStringLiteral("Billing")) >= 0, kWait);
        chooseText(shown<QComboBox>(d, QStringLiteral("toStage")), QStringLiteral("Billing"));
        typeIn(shown(d, QStringLiteral("transitionLabel")), QStringLiteral("Approve"));
        press(shown(d, QStringLiteral("requiresApproval")));
        press(dialogButton(d, QStringLiteral("Add Transition")));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(builder.get(), "transitions"), std::size_t(1), kWait);
        const json::object built = *builder->cur();
        QVERIFY(J(built)["transitions"].at(0)["requires_approval"].flag());
        shoot(builder.get(), "workflows-builder");

        // ---- Nurse: the workflow started on the visit and moved over "Approve" --------------------
        {
            auto ws = workflowTab(nurseApi.get());
            QVERIFY(ws);
            QPushButton *start = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((start = pressable(ws.get(), QStringLiteral("wfStart"))), kWait);
            press(start);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("Currently at: Doctor Review")), kWait);
            QVERIFY(showsText(ws.get(), kFlow));
            typeIn(ws->findChild<TextField *>(QStringLiteral("wfNote"))->textEdit(), QStringLiteral("Seen by the doctor, ready to bill"));
            press(buttonWithText(ws.get(), QStringLiteral("Move to Billing")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws.get()), QStringLiteral("Approval Requested: this transition requires approval."), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("Currently at: Doctor Review")), kWait);
        }

        // ---- Administrator: the request in "Pending Approvals", approved -------------------------
        press(builder->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[2]);
        const auto request = [&]() -> std::optional<json::object> {
            for (const json::object &a : builder->pendingApprovals())
                if (J(a)["entity_id"].str() == kVisit)
                    return a;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(request(), kWait);
        const json::object pending = *request();
        const QString requestId = J(pending)["id"].str();
        QWidget *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shown(builder.get(), QStringLiteral("approval:") + requestId)), kWait);
        shoot(builder.get(), "workflows-pending-approvals");
        press(shown(card, QStringLiteral("approve")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(builder.get()), QStringLiteral("Approved successfully"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!request(), kWait);

        // ---- Both read the move back: the nurse's tab and the live instances ---------------------
        {
            auto ws = workflowTab(nurseApi.get());
            QVERIFY(ws);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("Currently at: Billing")), kWait);
        }
        press(builder->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[1]);
        const auto liveAtBilling = [&] {
            for (const json::object &i : builder->instances())
                if (J(i)["entity_id"].str() == kVisit && J(i)["workflow_name"].str() == kFlow)
                    return J(i)["current_stage_name"].str() == QLatin1String("Billing");
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(liveAtBilling(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<RecordsTable>(builder.get(), QStringLiteral("instances")), kWait);
        shoot(builder.get(), "workflows-live-instances");

        // ---- Administrator: the default SLA presets, then the metrics -----------------------------
        auto rules = window<SlaRulesScreen>(QSize(1360, 900), adminApi, QStringLiteral("sla-rules"));
        QPushButton *presets = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((presets = pressable(rules.get(), QStringLiteral("loadPresets"))), kWait);
        press(presets);
        QTRY_VERIFY_WITH_TIMEOUT(lastToast(rules.get()).startsWith(QStringLiteral("Loaded ")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!rules->rules().empty() && !rules->loading(), kWait);
        QVERIFY(!presets->isVisible());
        shoot(rules.get(), "sla-rules");
        auto metrics = window<SlaMetricsScreen>(QSize(1360, 900), adminApi, QStringLiteral("sla-metrics"));
        QTRY_VERIFY_WITH_TIMEOUT(metrics->metrics() && shown(metrics.get(), QStringLiteral("breachRate")), kWait);
        shoot(metrics.get(), "sla-metrics");
    }
};

QTEST_MAIN(WorkflowsJourney)
#include "tst_workflows_journey.moc"
