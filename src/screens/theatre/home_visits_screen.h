// Patients' requests for a visit at home: the list by status, whether the facility is offered to
// patients now, one request's detail where it is accepted with a time and a clinician, declined,
// moved, cancelled or its payment noted, and the facility's offer (areas, services and prices,
// days, hours, a daily limit, a note). The visit itself is carried out on the specialty page's
// Home care tab.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class CountedField;
class QVBoxLayout;
class TextField;
class QFrame;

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
    std::optional<json::object> m_settings;
    LoadTicket m_loads;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};

// One request: its details, and the panel of the action chosen.
class HomeVisitDetail : public QWidget
{
    Q_OBJECT
public:
    HomeVisitDetail(HomeVisitsScreen *page, json::object record, QWidget *parent = nullptr);

    // The action buttons the record offers with no panel open.
    static QStringList buttonsFor(const json::object &record);

    const json::object &record() const { return m_record; }
    const QString &mode() const { return m_mode; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    const Records &clinicians() const { return m_clinicians; }
    const std::optional<QDateTime> &chosenTime() const { return m_time; }
    QString paymentState() const { return m_paymentState; }
    TextField *reasonInput() const;

    void openMode(const QString &mode);
    void setTime(const QDateTime &local);
    void setClinician(const QString &id);
    void setPaymentState(const QString &state);
    QCoro::Task<void> pick();
    // Runs one action: the POST, the page's reload, the re-read; only one at a time.
    QCoro::Task<void> _act(QString message, QString action, json::object body);
    QCoro::Task<void> confirm();

Q_SIGNALS:
    void done(const QString &message);

private:
    QCoro::Task<void> loadClinicians();
    void rebuild();
    QWidget *panel();
    bool confirmEnabled() const;

    QPointer<HomeVisitsScreen> m_page;
    json::object m_record;
    QString m_id;
    QString m_mode;
    std::optional<QString> m_error;
    bool m_busy = false;
    Records m_clinicians;
    std::optional<QDateTime> m_time;
    std::optional<QString> m_clinician;
    QString m_paymentState = QStringLiteral("NOT_COLLECTED");
    CountedField *m_reason;
    CountedField *m_note;
    QPointer<QPushButton> m_confirm;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// The facility's home-visit offer.
class HomeVisitSettings : public QWidget
{
    Q_OBJECT
public:
    HomeVisitSettings(HomeVisitsScreen *page, json::object reply, QWidget *parent = nullptr);

    // The body of "Save settings", keys in order.
    json::object body() const;
    // Ticked values: the loaded first, then those ticked later in the order ticked.
    static QStringList toggled(QStringList chosen, const QString &value, bool on);

    void tickArea(const QString &slug, bool on);
    void tickService(const QString &code, bool on);
    void tickDay(int day, bool on);
    void setAllDay(bool on);
    void setAccepting(bool on);
    void setFee(const QString &code, const QString &typed);
    TextField *feeInput(const QString &code) const;
    TextField *fromInput() const { return m_from; }
    TextField *toInput() const { return m_to; }
    TextField *maxInput() const { return m_max; }
    CountedField *noteInput() const { return m_note; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadAreas();
    void rebuild();

    QPointer<HomeVisitsScreen> m_page;
    json::object m_reply;
    bool m_accepting;
    bool m_h24;
    QStringList m_localities;
    QStringList m_services;
    QList<int> m_weekdays;
    json::object m_fees;
    Records m_areas;
    std::optional<QString> m_error;
    bool m_saving = false;
    TextField *m_from;
    TextField *m_to;
    TextField *m_max;
    CountedField *m_note;
    QList<QPair<QString, TextField *>> m_feeInputs;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};
