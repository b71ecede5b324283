// Where a network visit's documentation obligations stand, with exception requests for those
// still open. Shows nothing (and takes no room) unless the visit is a network visit with
// obligations; loads once, on its refresh button and after each exception request.
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/visits/visit_panel.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QVBoxLayout;

class VisitDocumentationStatus : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitDocumentationStatus(DesktopApi *api, QString visitId);
    // A service or status code in words; an unknown code as itself.
    static QString serviceLabel(const QString &code);
    static QString statusLabel(const QString &code);
    // Whether an obligation offers "Request exception".
    static bool canRequestException(const json::object &obligation);
    // Whether an explanation is long enough to send (10 characters once trimmed).
    static bool explanationReady(const QString &text);

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _exception(json::object obligation);
    QCoro::Task<void> _sendException(QString id, QString reason, QString explanation);
    void redraw();

    QString m_visitId;
    std::optional<json::object> _record;
    LoadTicket m_loads;
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};
