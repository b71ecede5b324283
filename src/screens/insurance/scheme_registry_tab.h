// The scheme registry tab of the schemes screen.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;

// The scheme registry.
class SchemesTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    SchemesTab(DesktopApi *api, Records sites, QWidget *parent = nullptr);
    ~SchemesTab() override;

    QCoro::Task<void> _load();
    const Records &loaded() const { return m_schemes; }
    Records filtered() const;
    bool loading() const { return m_loading; }
    void setFilter(const QString &siteId);
    // The form for a new scheme (none) or for one scheme; completes when it has closed.
    QCoro::Task<void> _form(std::optional<json::object> record);
    QCoro::Task<void> _credit(QString schemeId);
    QCoro::Task<void> _toggle(json::object record);
    QString _site(const json::object &record) const;

private:
    void redraw();

    Records m_sites;
    Records m_schemes;
    bool m_loading = true;
    QString m_filter = QStringLiteral("__all__");
    LoadTicket m_loads;
    QVBoxLayout *m_body = nullptr;
};
