// The workflow builder, the tasks, the approvals inbox and the SLA tab group in the navigation table.
#include "screens/workflows/approvals_screen.h"
#include "screens/workflows/sla_metrics_screen.h"
#include "screens/workflows/sla_rules_screen.h"
#include "screens/workflows/tasks_screen.h"
#include "screens/workflows/workflows_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

void registerWorkflowsScreens()
{
    Navigation::registerScreen(QStringLiteral("workflows"),
                               [](const HomeContext &c) -> QWidget * { return new WorkflowsScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("tasks"), [](const HomeContext &c) -> QWidget * { return new TasksScreen(c.api); });
    Navigation::registerScreen(QStringLiteral("approvals"), [](const HomeContext &c) -> QWidget * { return new ApprovalsScreen(c.api); });
    // The "sla" tab group: only the chosen tab's screen exists.
    Navigation::registerTab(QStringLiteral("sla"), QStringLiteral("Rules"),
                            [](const HomeContext &c) -> QWidget * { return new SlaRulesScreen(c.api, QStringLiteral("sla-rules")); });
    Navigation::registerTab(QStringLiteral("sla"), QStringLiteral("Metrics"),
                            [](const HomeContext &c) -> QWidget * { return new SlaMetricsScreen(c.api, QStringLiteral("sla-metrics")); });
}
