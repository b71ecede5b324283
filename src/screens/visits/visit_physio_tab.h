// One button that refers the visit's patient to physiotherapy.
#pragma once

#include "kit/web_kit.h"
#include "screens/visits/visit_panel.h"

#include <QCoroTask>

class VisitPhysioTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitPhysioTab(DesktopApi *api, QString visitId, QString patientId, QString siteId);

private:
    QCoro::Task<void> _refer();
    QCoro::Task<void> _send(QString diagnosis, QString goal);

    QString m_visitId;
    QString m_patientId;
    QString m_siteId;
};
