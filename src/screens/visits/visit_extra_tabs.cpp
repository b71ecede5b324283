/*
 * Constructs the visit workspace's panels, each of which hands VisitPanel a key made of its own
 * prefix and the visit id. The prefixes differ, so the panels of one visit never share a key:
 * visit 42 gives "alerts42", "docs42" and "wf42".
 */
#include "screens/visits/visit_extra_tabs.h"

VisitPanel::VisitPanel(DesktopApi *api, QString key, QWidget *parent) : QWidget(parent), m_api(api), m_key(std::move(key))
{
    // Must read m_key, since the key parameter has already been moved from. The object name and
    // key() therefore start out the same, and changing a prefix changes both.
    setObjectName(m_key);
}

// ---- VisitCriticalAlerts -----------------------------------------------------------------------

VisitCriticalAlerts::VisitCriticalAlerts(DesktopApi *api, QString visitId)
    : VisitPanel(api, QStringLiteral("alerts") + visitId)
{
}

// ---- VisitDocumentationStatus ------------------------------------------------------------------

VisitDocumentationStatus::VisitDocumentationStatus(DesktopApi *api, QString visitId)
    : VisitPanel(api, QStringLiteral("docs") + visitId)
{
}

// ---- VisitCustomFormsTab -----------------------------------------------------------------------

VisitCustomFormsTab::VisitCustomFormsTab(DesktopApi *api, QString visitId, QString)
    : VisitPanel(api, QStringLiteral("cf") + visitId)
{
}

// ---- VisitWorkflowTab --------------------------------------------------------------------------

VisitWorkflowTab::VisitWorkflowTab(DesktopApi *api, QString visitId) : VisitPanel(api, QStringLiteral("wf") + visitId) {}

// ---- VisitHivTab -------------------------------------------------------------------------------

VisitHivTab::VisitHivTab(DesktopApi *api, QString, QString, QString, QString visitId, QString)
    : VisitPanel(api, QStringLiteral("hiv") + visitId)
{
}

// ---- VisitPhysioTab ----------------------------------------------------------------------------

VisitPhysioTab::VisitPhysioTab(DesktopApi *api, QString visitId, QString, QString)
    : VisitPanel(api, QStringLiteral("ph") + visitId)
{
}
