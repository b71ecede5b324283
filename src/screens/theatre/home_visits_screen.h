// Patients' requests for a visit at home: the list by status and whether the facility is offered
// to patients now. A request opens in its detail (home_visit_detail.h), the facility's offer in
// the settings (home_visit_settings.h). The visit itself is carried out on the specialty page's
// Home care tab.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace HomeVisitText {
// The status's label and badge colours; a status not in the table shows as itself on white.
QString label(const QString &status);
// Display of a date-time: "Mar 5, 2025, 2:30 PM" in local time; the text itself when it does not read.
QString fmt(const json::value *value);
// Display of a date: "Mar 5, 2025" of the calendar day written (a bare day reads as local midnight).
QString fmtDate(const json::value *value);
// The fee line's price part.
QString fee(const json::object &request);
// "scheduled_for" words: lower case, "_" as blanks.
QString words(const QString &code);
// A local time as the accept and reschedule bodies send it: UTC, milliseconds, "Z".
QString utcText(const QDateTime &local);
// An ISO 8601 date-time text (with or without milliseconds) read; none when it does not read.
std::optional<QDateTime> moment(const QString &value);
} // namespace HomeVisitText

class HomeVisitsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit HomeVisitsScreen(DesktopApi *api, QWidget *parent = nullptr);

    static const QList<QPair<QString, QString>> &statuses();
    // The banner's text (rich text) for a settings reply.
    static QString bannerText(const json::object &settingsReply);
    static QString emptyText(const QString &filter);
    static QString rowLine(const json::object &request);

    QCoro::Task<json::object> _call(ApiPath path, QString method = QStringLiteral("GET"), std::optional<json::value> body = std::nullopt,
                                    Query query = {});
    QCoro::Task<void> _load();
    QCoro::Task<void> _open(QString id);
    QCoro::Task<void> openSettings();
    void setFilter(const QString &status);

    const Records &requests() const { return m_requests; }
    const std::optional<json::object> &settingsReply() const { return m_settings; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    QString filter() const { return m_filter; }

private:
    void rebuild();

    Records m_requests;
    QString m_filter;
    std::optional<QString> m_error;
    bool m_loading = false;
    // A request being read for its detail, or its detail open: a second "Open" pressed while the
    // read is on its way would stack a second detail of the same request.
    bool m_opening = false;
    std::optional<json::object> m_settings;
    LoadTicket m_loads;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
