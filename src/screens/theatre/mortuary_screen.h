// The mortuary register: bodies by status and admission day with the long-stay alerts, the
// admission of a body (linked to a patient or not), and one body's detail where a post-mortem is
// requested and its findings recorded and the body is released with its storage fee.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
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

class MortuaryScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit MortuaryScreen(DesktopApi *api, QWidget *parent = nullptr);

    // The register's query: status unless "all", then from and to when set.
    static Query registerQuery(const QString &status, const QString &from, const QString &to);
    // "1 Long-Stay Alert", "2 Long-Stay Alerts".
    static QString alertCount(qsizetype count);
    // A number shown whole with "," between thousands; 0 for none or no number; never "-0".
    static QString n(const json::value *value);
    // The admission body, keys in order: the name trimmed, the age or null, the local time of death
    // in UTC or null, the other texts as typed, the linked patient's id or null.
    static json::object admissionBody(const QString &name, const QString &age, const QString &gender,
                                      const std::optional<QDateTime> &timeOfDeath, const QString &cause, const QString &kin,
                                      const QString &phone1, const QString &phone2, const QString &notes,
                                      const std::optional<json::object> &patient);
    // The patient matches of a search reply: under patients, rows or data, else the reply's rows.
    static Records matchesOf(const json::object &reply);

    const Records &rows() const { return m_rows; }
    const Records &alerts() const { return m_alerts; }
    const std::optional<json::object> &selected() const { return m_selected; }
    const std::optional<QString> &message() const { return m_message; }
    void setFilter(const QString &status);
    void setDates(const QString &from, const QString &to);
    void setTab(int tab);
    void select(const json::object &row);

    QCoro::Task<void> _load();
    QCoro::Task<void> _admit();

private:
    QCoro::Task<void> _pick(bool isFrom);
    // Closes the open detail and shows the register again.
    void closeDetail();
    void rebuild();

    Records m_rows;
    Records m_alerts;
    bool m_loading = true;
    int m_tab = 0;
    QString m_status = QStringLiteral("all");
    QString m_from;
    QString m_to;
    std::optional<json::object> m_selected;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    BusyGuard m_admitting;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
