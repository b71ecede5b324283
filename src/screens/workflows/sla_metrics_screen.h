// How well the SLA rules are met, as the backend counts it: four figure tiles, the daily breaches
// as bars, the stages with the most breaches and the average time to resolution per kind of record.
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

class SlaMetricsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    SlaMetricsScreen(DesktopApi *api, const QString &key, QWidget *parent = nullptr);

    QCoro::Task<void> _load();
    void setSite(const QString &site);

    const std::optional<json::object> &metrics() const { return m_metrics; }
    const QString &site() const { return m_site; }

Q_SIGNALS:
    void loaded(); // a metrics load has ended

private:
    QCoro::Task<void> _init();
    void buildSiteFilter();
    void render();
    // A titled section with an optional grey subtitle over `content`.
    QWidget *_panel(const QString &title, const QString &subtitle, QWidget *content, const QString &name);
    QWidget *trends(const Records &rows);
    QWidget *bottlenecks(const Records &rows);
    QWidget *resolutions(const Records &rows);

    QString m_site = QStringLiteral("all"); // or a site id
    Records m_sites;
    std::optional<json::object> m_metrics;
    std::optional<QString> m_error;
    LoadTicket m_loads;

    QHBoxLayout *m_siteSlot;
    MessageBar *m_messageBar;
    QVBoxLayout *m_body;
};
