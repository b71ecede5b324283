// The workspace's panels that come with the panels work: each is placed where it belongs, keyed
// to its visit, and shows nothing yet.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class DesktopApi;
class QTimer;
class QVBoxLayout;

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

// The visit's critical result alerts under the header: open ones red with a note and
// "Acknowledge", the rest grey. Loads at once and then on every tick of its refresh period; the
// note fields live as long as the banner, so a note being typed survives the refreshes.
class VisitCriticalAlerts : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitCriticalAlerts(DesktopApi *api, QString visitId, std::chrono::milliseconds period = std::chrono::seconds(60));

    QCoro::Task<void> _load();
    QCoro::Task<void> acknowledge(QString alertId);
    const Records &alerts() const { return m_alerts; }
    TextField *noteField(const QString &alertId) const { return m_notes.value(alertId); }

private:
    void render();
    QWidget *alertCard(const json::object &alert);

    QString m_visitId;
    Records m_alerts;
    QHash<QString, QPointer<TextField>> m_notes;
    QWidget *m_stash = nullptr; // holds the note fields while no card shows them
    QWidget *m_view = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QTimer *m_timer = nullptr;
    LoadTicket m_loads;
    BusyGuard m_acknowledging;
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
