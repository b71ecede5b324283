// The workspace's panels that come with the panels work: each is placed where it belongs, keyed
// to its visit, and shows nothing yet.
#pragma once

#include <QString>
#include <QWidget>

class DesktopApi;

class VisitPanel : public QWidget
{
    Q_OBJECT
public:
    VisitPanel(DesktopApi *api, QString key, QWidget *parent = nullptr);
    DesktopApi *api() const { return m_api; }
    QString key() const { return m_key; }

private:
    DesktopApi *m_api;
    QString m_key;
};

class VisitCriticalAlerts : public VisitPanel
{
    Q_OBJECT
public:
    VisitCriticalAlerts(DesktopApi *api, QString visitId);
};

class VisitDocumentationStatus : public VisitPanel
{
    Q_OBJECT
public:
    VisitDocumentationStatus(DesktopApi *api, QString visitId);
};

class VisitCustomFormsTab : public VisitPanel
{
    Q_OBJECT
public:
    VisitCustomFormsTab(DesktopApi *api, QString visitId, QString siteId);
};

class VisitWorkflowTab : public VisitPanel
{
    Q_OBJECT
public:
    VisitWorkflowTab(DesktopApi *api, QString visitId);
};

class VisitHivTab : public VisitPanel
{
    Q_OBJECT
public:
    VisitHivTab(DesktopApi *api, QString patientId, QString siteId, QString role, QString visitId, QString visitType);
};

class VisitPhysioTab : public VisitPanel
{
    Q_OBJECT
public:
    VisitPhysioTab(DesktopApi *api, QString visitId, QString patientId, QString siteId);
};
