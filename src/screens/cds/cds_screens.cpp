// The decision-support and AI-assistance pages in the navigation table.
#include "screens/cds/ai_assist_screen.h"
#include "screens/cds/cds_feedback_screen.h"
#include "screens/cds/cds_screen.h"
#include "screens/cds/disease_catalog_screen.h"
#include "screens/cds/knowledge_base_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Ties five page keys to functions that build the matching widget from the `HomeContext` handed to
// them. Nothing is built during registration itself. A builder passes no parent, so its caller has
// to give the new widget an owner.
void registerCdsScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("cds"), [](const HomeContext &c) -> QWidget * { return new CdsScreen(c.api); });
    registerScreen(QStringLiteral("ai-assist"), [](const HomeContext &c) -> QWidget * { return new AiAssistScreen(c.api); });
    registerScreen(QStringLiteral("knowledge-base"), [](const HomeContext &c) -> QWidget * { return new KnowledgeBaseScreen(c.api); });
    registerScreen(QStringLiteral("cds-feedback"), [](const HomeContext &c) -> QWidget * { return new CdsFeedbackScreen(c.api); });
    // The role goes along because this page picks its action columns by it.
    registerScreen(QStringLiteral("disease-catalogue"), [](const HomeContext &c) -> QWidget * { return new DiseaseCatalogScreen(c.api, c.role); });
}
