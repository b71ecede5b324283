// Settlement tracking: for one chosen site, the money other sites owe it and the money it owes,
// three summary figures, and acknowledging then settling what is owed to it.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QComboBox;
class QVBoxLayout;
class WebTabs;

class SettlementsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    SettlementsScreen(DesktopApi *api, QString role, QWidget *parent = nullptr);
    ~SettlementsScreen() override;

    QCoro::Task<void> _load();
    void chooseSite(const QString &siteId);
    const QString &chosenSite() const { return m_site; }
    const Records &incoming() const { return m_incoming; }
    const Records &outgoing() const { return m_outgoing; }
    const std::optional<json::object> &summary() const { return m_summary; }
    void selectTab(int tab);

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _status(QString id, QString status);
    void redraw();

    QString m_role;
    Records m_sites;
    QString m_site;
    Records m_incoming;
    Records m_outgoing;
    std::optional<json::object> m_summary;
    std::optional<QString> m_error;
    int m_tab = 0;
    LoadTicket m_loads;

    MessageBar *m_messageBar = nullptr;
    QComboBox *m_siteBox = nullptr;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_tiles = nullptr;
    QVBoxLayout *m_body = nullptr;
};
