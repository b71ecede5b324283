// The network page's care responsibility tab (who handles each piece of care, with handovers and
// coordination reassignment) and its AI advisory tab (the advisory service's use in counts only).
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <memory>
#include <optional>

class QStandardItemModel;
class QVBoxLayout;

class ResponsibilityTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ResponsibilityTab(DesktopApi *api, QWidget *parent = nullptr);
    ~ResponsibilityTab() override;

    // The summary and the page of one load, applied together; only the newest load applies.
    QCoro::Task<void> _load();
    // One record's dialog; done when it has closed.
    QCoro::Task<void> _open(QString id);
    int page() const { return m_page; }

    // The thirteen types of the type filter, in their order.
    static const QStringList &types();

Q_SIGNALS:
    void redrawn();

private:
    struct Detail;
    void render();
    void setBucket(const QString &bucket);
    QWidget *detailBody(const std::shared_ptr<Detail> &detail);
    QCoro::Task<bool> reload(std::shared_ptr<Detail> detail);
    QCoro::Task<void> go(std::shared_ptr<Detail> detail, QString action, json::object body, QString done);
    WriteCheck actionCheck(std::shared_ptr<Detail> detail, const QString &action, const QString &toId);
    QCoro::Task<void> loadDoctors();

    std::optional<json::object> m_summary;
    std::optional<json::object> m_pageData;
    QString m_bucket;
    QString m_type;
    int m_page = 1;
    std::optional<QString> m_error;
    Records m_doctors;
    LoadTicket m_loads;
    BusyGuard m_acting;
    TextField *m_search;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};

class AiAdvisoryTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AiAdvisoryTab(DesktopApi *api, QWidget *parent = nullptr);
    ~AiAdvisoryTab() override;

    QCoro::Task<void> _load();
    // A purpose or feedback code as the tables show it: "NO_ISSUE" → "no issue".
    static QString codeWords(const QString &code);

Q_SIGNALS:
    void redrawn();

private:
    void render();
    QWidget *st(const QString &label, const QString &value);
    QWidget *tbl(const QString &title, const QList<QPair<QString, QString>> &rows);

    std::optional<json::object> m_report;
    std::optional<QString> m_error;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
