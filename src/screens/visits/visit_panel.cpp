/*
 * Gives the widget the panel's key as its object name.
 */
#include "screens/visits/visit_panel.h"

VisitPanel::VisitPanel(DesktopApi *api, QString key, QWidget *parent) : QWidget(parent), m_api(api), m_key(std::move(key))
{
    setObjectName(m_key);
}
