// The specialty clinics: services switched on and off by a named clinical reviewer, the dental
// charges waiting for a cashier, and for a chosen patient one tab per service the role may read
// (dental chart, antenatal and postnatal care, template assessments, vaccinations, home care) under
// the patient's reminder consent. Every tab sends its requests through the page and reports its
// outcome in the page's one message line.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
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

// The base of the page's tabs: the page they report to, the patient, the write permission, and one
// write at a time (every write button is disabled while a write runs).
class SpecialtyTab : public QWidget
{
    Q_OBJECT
public:
    SpecialtyTab(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);
    QString pid() const { return m_pid; }
    bool canWrite() const { return m_canWrite; }
    bool writing() const { return m_writes.isBusy(); }

protected:
    QCoro::Task<json::object> call(QString method, ApiPath path, std::optional<json::value> body = std::nullopt, Query query = {});
    // The write under the tab's hold through the page's _run; false at once while another runs.
    QCoro::Task<bool> write(Action action, QString success);
    // A write button: disabled while a write runs, and when `enabled` is false.
    QPushButton *writeButton(const QString &label, std::function<void()> onPressed, bool primary = false, bool enabled = true);
    void setContent(QWidget *content);
    // Drawn again when a write starts and ends: lists painted without widgets grey their buttons.
    virtual void writingChanged() {}

    QPointer<SpecialtyScreen> m_page;
    json::object m_patient;
    QString m_pid;
    bool m_canWrite;
    BusyGuard m_writes;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// The dental chart of one patient: findings and planned procedures by tooth, completion, and the
// charge request a cashier posts later.
class SpecialtyDental : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyDental(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);

    // The body of "Add".
    static json::object addBody(const QString &pid, const QString &tooth, const QString &finding, const QString &procedure,
                                const QString &catalogueId, const QString &visitId);
    // A visit's choice label: its code (else the first 8 characters of its id), status, invoice note.
    static QString visitLabel(const json::object &visit);
    static QString chargeLabel(const QString &chargeStatus);

    const std::optional<json::object> &record() const { return m_record; }
    QString visitId() const { return m_visitId; }
    QString finding() const { return m_finding; }
    void setVisit(const QString &id);
    void setCatalogue(const QString &id);
    void setFinding(const QString &code);

    QCoro::Task<void> _load();
    QCoro::Task<void> add();
    QCoro::Task<void> complete(QString id);
    QCoro::Task<void> requestCharge(json::object entry);

private:
    QCoro::Task<void> _loadVisits();
    QCoro::Task<void> _loadCatalogue();
    void rebuild();

    Records m_catalogue;
    Records m_visits;
    QString m_catalogueId;
    QString m_visitId;
    QString m_finding = QStringLiteral("CARIES");
    std::optional<json::object> m_record;
    TextField *m_tooth;
    TextField *m_procedure;
};

// The dental charges waiting for a cashier, each posted to its visit's invoice.
class SpecialtyChargeQueue : public SpecialtyTab
{
    Q_OBJECT
public:
    explicit SpecialtyChargeQueue(SpecialtyScreen *page, QWidget *parent = nullptr);
    static QString rowText(const json::object &charge);
    const Records &charges() const { return m_charges; }
    QCoro::Task<void> _load();
    QCoro::Task<void> post(QString id);

protected:
    void writingChanged() override { rebuild(); }

private:
    void rebuild();
    Records m_charges;
};

// Antenatal and postnatal care: the pregnancy, its contacts, their blood pressure and the delivery.
class SpecialtyAnc : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyAnc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);
    // The first ACTIVE pregnancy of the record, or none.
    static std::optional<json::object> activePregnancy(const json::object &record);
    static QString contactLine(const json::object &contact);
    // The body of "Record": each answer as a number, or null.
    static json::object attendBody(const QString &systolic, const QString &diastolic);

    const std::optional<json::object> &record() const { return m_record; }
    QString lmp() const { return m_lmp; }
    QCoro::Task<void> _load();
    QCoro::Task<void> pickLmp();
    QCoro::Task<void> registerPregnancy();
    QCoro::Task<void> book(QString id);
    QCoro::Task<void> attend(QString id);
    QCoro::Task<void> deliver();

private:
    QCoro::Task<std::optional<QString>> _date(QString initial);
    void rebuild();
    std::optional<json::object> m_record;
    QString m_lmp;
};

// The template assessments of one service: a form made from the chosen template, the flags of the
// last save and the patient's records of the service.
class SpecialtyAssess : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyAssess(SpecialtyScreen *page, json::object patient, QString service, bool canWrite, QWidget *parent = nullptr);
    // `data`: the stored ticks and choices, then every text that is not empty over them.
    static json::object dataOf(const json::object &stored, const QList<QPair<QString, QString>> &texts);

    const Records &templates() const { return m_templates; }
    const Records &records() const { return m_records; }
    QString chosen() const { return m_key; }
    const std::optional<json::object> &lastSave() const { return m_lastSave; }
    json::object data() const;
    void choose(const QString &key);
    void setStored(const QString &name, json::value value);
    TextField *textField(const QString &name);
    QCoro::Task<void> save();

private:
    QCoro::Task<void> _loadTemplates();
    QCoro::Task<void> _loadRecords();
    const json::object *selected() const;
    QWidget *fieldControl(const json::object &field);
    void rebuild();

    QString m_service;
    Records m_templates;
    Records m_records;
    QString m_key;
    json::object m_stored;
    QList<QPair<QString, TextField *>> m_texts;
    std::optional<json::object> m_lastSave;
};

// The vaccine doses due for the patient: give one with its batch number, or book it.
class SpecialtyVacc : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyVacc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);
    static json::object giveBody(const QString &pid, const json::object &due, const QString &batch, const QDate &today);
    static json::object bookBody(const QString &pid, const json::object &due, const QDateTime &now);
    const std::optional<json::object> &schedule() const { return m_schedule; }
    QCoro::Task<void> _load();
    QCoro::Task<void> give(json::object due);
    QCoro::Task<void> book(json::object due);

private:
    void rebuild();
    std::optional<json::object> m_schedule;
};

// Whether the patient agrees to appointment reminders by e-mail.
class SpecialtyConsent : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyConsent(SpecialtyScreen *page, json::object patient, QWidget *parent = nullptr);
    static QString deliveryText(const json::object &reply);
    const std::optional<json::object> &reply() const { return m_reply; }
    QCoro::Task<void> _load();
    QCoro::Task<void> change(bool granted);

private:
    void rebuild();
    std::optional<json::object> m_reply;
};

// Home-care visits: schedule one at the patient's home and carry each through its steps.
class SpecialtyHomeCare : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyHomeCare(SpecialtyScreen *page, json::object patient, QWidget *parent = nullptr);
    // The status buttons a visit shows: "Start", "Arrived", "Complete", "Cancel".
    static QStringList actionsFor(const QString &status);
    static QString visitLine(const json::object &visit);
    // The completion body: the first answer in vitals, findings and care given, the second as follow-up.
    static json::object completeBody(const QString &findings, const QString &followUp);
    static json::object scheduleBody(const QString &pid, const QDateTime &when, const QString &address, const QString &reason);

    const Records &visits() const { return m_visits; }
    const std::optional<QDateTime> &when() const { return m_when; }
    QCoro::Task<void> _load();
    QCoro::Task<void> pickWhen();
    QCoro::Task<void> schedule();
    QCoro::Task<void> act(QString id, QString action, json::object extra = {});
    QCoro::Task<void> cancelVisit(QString id);
    QCoro::Task<void> completeVisit(QString id);

protected:
    void writingChanged() override { rebuild(); }

private:
    void rebuild();
    Records m_visits;
    std::optional<QDateTime> m_when;
    TextField *m_address;
    TextField *m_reason;
};
