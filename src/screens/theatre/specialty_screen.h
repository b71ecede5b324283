// The specialty clinics: services switched on and off by a named clinical reviewer, the dental
// charges waiting for a cashier, and for a chosen patient one tab per service the role may read
// (dental chart, antenatal and postnatal care, template assessments, vaccinations, home care) under
// the patient's reminder consent. Every tab (specialty_tab.h and one file each) sends its requests
// through the page and reports its outcome in the page's one message line.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class TextField;

// Display helpers the page and its tabs share.
namespace SpecialtyText {
// A whole number with "," between groups (halves away from zero), 0 for none or no number.
QString n(const json::value *value);
// The text, cut to its first 10 characters (the date of an ISO-8601 date-time).
QString ten(const json::value *value);
// A date-time in local time as "3/7/2025, 2:05 PM"; "" when it is none.
QString loc(const json::value *value);
QString loc(const QDateTime &moment);
// The text as a number (whole or decimal); none when it is not one.
std::optional<double> number(const QString &text);
} // namespace SpecialtyText

class SpecialtyScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `sessionSite`: the site the user works at in this session (the home screen's), when known.
    SpecialtyScreen(DesktopApi *api, QString role, std::optional<QString> sessionSite = std::nullopt, QWidget *parent = nullptr);

    // The eight services, code and label, in the order of the approval rows and the tabs.
    static const QList<QPair<QString, QString>> &services();
    static QString labelOf(const QString &code);
    // The roles that see the dental charge queue.
    static bool seesChargeQueue(const QString &role);

    // One request with the page's client; failures reach the caller.
    QCoro::Task<json::object> _call(QString method, ApiPath path, std::optional<json::value> body = std::nullopt, Query query = {});
    // Runs a user action and reports it in the message line; true when it succeeded.
    QCoro::Task<bool> _run(Action action, QString success);
    QCoro::Task<void> _loadStatus();
    QCoro::Task<void> _toggle(QString code);
    QCoro::Task<void> search();
    // A prompt with one field; none when cancelled or left empty.
    QCoro::Task<std::optional<QString>> _ask(QString prompt);

    bool _on(const QString &code) const;
    bool _perm(const QString &code, const QString &action) const;
    QStringList visibleServices() const;

    void choose(const json::object &patient);
    void clearPatient();
    void setTab(int tab);

    const std::optional<json::object> &status() const { return m_status; }
    bool loadFailed() const { return m_loadFailed; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    int tab() const { return m_tab; }
    const Records &results() const { return m_results; }
    const std::optional<json::object> &patient() const { return m_patient; }
    const std::optional<QString> &siteId() const { return m_siteId; }
    // The tab shown for the chosen patient, or none.
    QWidget *serviceTab() const { return m_serviceTab; }
    QWidget *consentPanel() const { return m_consent; }
    QWidget *chargeQueue() const { return m_queue; }

private:
    QCoro::Task<void> _loadSites();
    void rebuild();
    QWidget *approvalCard();
    QWidget *patientBlock();
    QWidget *makeTab(const QString &code);

    QString m_role;
    std::optional<json::object> m_status;
    bool m_loadFailed = false;
    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_messageIsError = false;
    int m_tab = 0;
    Records m_results;
    std::optional<json::object> m_patient;
    std::optional<QString> m_siteId;
    std::optional<QString> m_sessionSite;
    LoadTicket m_searches;
    TextField *m_search = nullptr;
    // Kept across redraws: each keeps its state until its key (service and patient) changes.
    QPointer<QWidget> m_serviceTab;
    QString m_serviceTabKey;
    QPointer<QWidget> m_consent;
    QString m_consentKey;
    QPointer<QWidget> m_queue;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
