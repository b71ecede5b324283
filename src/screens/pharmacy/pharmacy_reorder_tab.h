// The pharmacy workspace's reorder alerts.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

// The items the backend reports as due for reordering at the user's site.
class PharmacyReorder : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacyReorder(DesktopApi *api, QWidget *parent = nullptr);

    const Records &alerts() const { return m_alerts; }
    const std::optional<QString> &message() const { return m_message; }
    bool hasLoaded() const { return m_loaded; }
    QCoro::Task<void> _load();

private:
    void redraw();
    QCoro::Task<json::object> fetch();

    Records m_alerts;
    std::optional<QString> m_message;
    // "All items are above reorder levels" is claimed only after a load has succeeded.
    bool m_loaded = false;
    LoadTicket m_loads;
    MessageBar *m_messageBar = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
