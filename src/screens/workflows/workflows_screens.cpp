// The workflow builder, the tasks and the approvals inbox in the navigation table.
#include "screens/workflows/approvals_screen.h"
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
}
