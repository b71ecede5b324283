// The patient's HIV care as the backend reports it, with the recording dialogs for clinical staff
// and, on an antenatal visit, the PMTCT link.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/visits/visit_panel.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QVBoxLayout;

class VisitHivTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitHivTab(DesktopApi *api, QString patientId, QString siteId, QString role, QString visitId, QString visitType);
    void refresh() override;
    // Whether the visit type names an antenatal visit ("anc" or "antenatal" anywhere, any case).
    static bool isAntenatal(const QString &visitType);
    // Text that reads as a whole number.
    static std::optional<qint64> wholeNumber(const QString &text);
    // The enrolment's id.
    QString _eid() const;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _cd4();
    QCoro::Task<void> _vl();
    QCoro::Task<void> _adherence();
    QCoro::Task<void> _oi();
    QCoro::Task<void> _regimen();
    QCoro::Task<void> _status();
    QCoro::Task<void> _linkAnc();
    // Runs a write with its success toast and reloads after it succeeded.
    QCoro::Task<void> _write(Action send, QString success);
    bool clinical() const;
    QWidget *statusView(const json::object &record);
    void redraw();

    QString m_patientId;
    QString m_siteId;
    QString m_role;
    QString m_visitId;
    QString m_visitType;
    bool _loading = true;
    std::optional<json::object> _record;
    std::optional<QString> _failure; // a failed load while nothing has loaded yet
    LoadTicket m_loads;
    BusyGuard m_linking; // a double click on "Link Now" links once
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};
