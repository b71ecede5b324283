// The visit's workflow instance: its stages, the current one, moves to the next stages with a
// note, and its history; or, when the visit has none, a start from the first visit workflow.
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

class VisitWorkflowTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitWorkflowTab(DesktopApi *api, QString visitId);
    void refresh() override;
    // The stage order of the instance's current stage; 0 when no stage matches.
    static double currentOrder(const json::object &instance);
    // The stages ahead of the current one, in list order, at most two.
    static Records nextStages(const json::object &instance);
    // An event type with its first "_" made a blank.
    static QString eventTitle(const QString &type);

private:
    QCoro::Task<void> _load();
    // The visit's first workflow instance in full; none when the visit has none.
    QCoro::Task<std::optional<json::object>> fetch();
    QCoro::Task<void> _start();
    QCoro::Task<void> _startInstance();
    QCoro::Task<void> _move(QString stageId);
    QCoro::Task<void> _sendMove(QString instanceId, QString stageId, QString note);
    QWidget *instanceView(const json::object &instance);
    void redraw();

    QString m_visitId;
    bool _loading = true;
    bool _loaded = false; // some load has succeeded
    std::optional<QString> _failure; // the failure of the last load, while none has succeeded
    std::optional<json::object> _instance;
    QPointer<TextField> m_note;
    LoadTicket m_loads;
    BusyGuard m_writing; // a start or a move at a time: a double click sends one
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};
