// The mortuary register: bodies by status and admission day with the long-stay alerts, and the
// admission of a body (linked to a patient or not). A body opens in its detail (body_detail.h).
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "screens/theatre/record_register.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class MortuaryScreen : public RecordRegister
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
    // A status's badge colours, in the register and the detail.
    static const KitColors::Tone &statusTone(const QString &status);
    // The age as "40 yrs"; `none` without one.
    static QString ageText(const json::object &row, const QString &none);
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
    const std::optional<QString> &message() const { return m_message; }
    void setFilter(const QString &status);
    void setDates(const QString &from, const QString &to);
    void setTab(int tab);
    void select(const json::object &row);

    QCoro::Task<void> _load() override;
    QCoro::Task<void> _admit();

private:
    QCoro::Task<void> _pick(bool isFrom);
    void rebuild() override;

    Records m_rows;
    Records m_alerts;
    bool m_loading = true;
    int m_tab = 0;
    QString m_status = QStringLiteral("all");
    std::optional<QString> m_message;
    LoadTicket m_loads;
    BusyGuard m_admitting;
};
