// The returns review tab of the pharmacy workspace.
#pragma once

#include "core/common.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QSet>
#include <QWidget>

#include <optional>

// Holds the state of a tab that reviews return requests: a status filter, the loaded records, a
// loading flag and an optional message. Loading, processing and rejecting run as coroutines, and
// the pointers to the page, the message bar and the body start as null.
class MessageBar;
class QVBoxLayout;

// The returns review tab: return requests by status, accepted or rejected by pharmacy staff.
class PharmacyReturns : public QWidget, public WebKit
{
    Q_OBJECT
public:
    PharmacyReturns(DesktopApi *api, QString role, QWidget *parent = nullptr);

    QString statusFilter() const { return m_status; }
    void setStatusFilter(const QString &status);
    const Records &returns() const { return m_returns; }
    bool isLoading() const { return m_loading; }
    // Static, so a role can be tested without building the tab.
    static bool mayDecide(const QString &role);

    QCoro::Task<void> _load();
    QCoro::Task<void> _process(QString id, QString status, std::optional<QString> processedNotes);
    QCoro::Task<void> _reject(QString id);

private:
    void redraw();
    QWidget *card(const json::object &request);

    QString m_role;
    // A new tab starts with this filter.
    QString m_status = QStringLiteral("PENDING");
    Records m_returns;
    bool m_loading = false;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    QSet<QString> m_busy;
    QVBoxLayout *m_page = nullptr;
    MessageBar *m_messageBar = nullptr;
    QWidget *m_body = nullptr;
};
