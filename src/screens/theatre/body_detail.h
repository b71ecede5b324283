// One body in the mortuary: its admission and next of kin, the post-mortem requested and its
// findings recorded, and the release with its storage fee.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

class BodyDetail : public QWidget, public WebKit
{
    Q_OBJECT
public:
    BodyDetail(DesktopApi *api, json::object row, std::function<void()> back, std::function<QCoro::Task<void>()> changed,
               QWidget *parent = nullptr);

    // The actions a status offers ("Request PM", "PM Findings", "Release Body").
    static QStringList actionsFor(const QString &status);
    // The release's success text from its reply.
    static QString releasedText(const json::object &reply);

    const json::object &record() const { return m_d; }
    const std::optional<QString> &success() const { return m_success; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<void> _load();
    QCoro::Task<std::optional<json::object>> sendChange(QString method, ApiPath path, json::object body, QString successText);
    QCoro::Task<void> _requestPm();
    QCoro::Task<void> _findings();
    QCoro::Task<void> _release();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    json::object m_d;
    std::function<void()> m_back;
    std::function<QCoro::Task<void>()> m_changed;
    QString m_id;
    std::optional<QString> m_success;
    std::optional<QString> m_error;
    bool m_wide = false;
    LoadTicket m_loads;
    BusyGuard m_sending;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
