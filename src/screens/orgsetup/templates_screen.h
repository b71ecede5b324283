// Site templates: named starting points for new satellite clinics, as cards an administrator
// creates, edits and deletes, and from which a clinic is deployed under a main hospital.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

class QVBoxLayout;

class TemplatesScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit TemplatesScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~TemplatesScreen() override;

    // The sites offered as parents: type MAIN_HOSPITAL only, in list order.
    static Records mainHospitals(const Records &sites);
    // "Created: " and the local "YYYY-MM-DD HH:MM" of an ISO date-time; nothing after it otherwise.
    static QString createdLine(const json::object &tmpl);

    QCoro::Task<void> _init();
    QCoro::Task<void> _load();
    QCoro::Task<void> _create();
    QCoro::Task<void> _edit(json::object tmpl);
    QCoro::Task<void> _delete(json::object tmpl);
    QCoro::Task<void> _deploy(json::object tmpl);

    const Records &templates() const { return m_templates; }
    const QString &organizationId() const { return m_orgId; }
    const std::optional<QString> &message() const { return m_message; }

private:
    void render();

    QString m_orgId;
    Records m_templates;
    Records m_sites;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    // One record-making write at a time (create, deploy): their buttons are off meanwhile.
    BusyGuard m_creating;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
