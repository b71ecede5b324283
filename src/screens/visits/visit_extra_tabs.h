// The visit workspace's extra panels: the critical alerts banner, the network documentation
// status and the HIV care, workflow, custom forms and physiotherapy tabs. Each is keyed to its
// visit and placed by the workspace where it belongs.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>

class DesktopApi;
class QTimer;
class QVBoxLayout;

class VisitPanel : public QWidget
{
    Q_OBJECT
public:
    VisitPanel(DesktopApi *api, QString key, QWidget *parent = nullptr);
    DesktopApi *api() const { return m_api; }
    QString key() const { return m_key; }
    // Reads the panel's data again in place after the visit was reloaded: what the user typed or
    // opened in it stays.
    virtual void refresh() {}

private:
    DesktopApi *m_api;
    QString m_key;
};

// The visit's critical result alerts under the header: open ones red with a note and
// "Acknowledge", the rest grey. Loads at once and then on every tick of its refresh period; the
// note fields live as long as the banner, so a note being typed survives the refreshes.
class VisitCriticalAlerts : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitCriticalAlerts(DesktopApi *api, QString visitId, std::chrono::milliseconds period = std::chrono::seconds(60));

    QCoro::Task<void> _load();
    QCoro::Task<void> acknowledge(QString alertId);
    const Records &alerts() const { return m_alerts; }
    TextField *noteField(const QString &alertId) const { return m_notes.value(alertId); }

private:
    void render();
    QWidget *alertCard(const json::object &alert);

    QString m_visitId;
    Records m_alerts;
    QHash<QString, QPointer<TextField>> m_notes;
    QWidget *m_stash = nullptr; // holds the note fields while no card shows them
    QWidget *m_view = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QTimer *m_timer = nullptr;
    LoadTicket m_loads;
    BusyGuard m_acknowledging;
};

// Where a network visit's documentation obligations stand, with exception requests for those
// still open. Shows nothing (and takes no room) unless the visit is a network visit with
// obligations; loads once, on its refresh button and after each exception request.
class VisitDocumentationStatus : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitDocumentationStatus(DesktopApi *api, QString visitId);
    // A service or status code in words; an unknown code as itself.
    static QString serviceLabel(const QString &code);
    static QString statusLabel(const QString &code);
    // Whether an obligation offers "Request exception".
    static bool canRequestException(const json::object &obligation);
    // Whether an explanation is long enough to send (10 characters once trimmed).
    static bool explanationReady(const QString &text);

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _exception(json::object obligation);
    QCoro::Task<void> _sendException(QString id, QString reason, QString explanation);
    void redraw();

    QString m_visitId;
    std::optional<json::object> _record;
    LoadTicket m_loads;
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};

// The site's custom forms for the visit: pick one, fill it in, submit it; the responses already
// filed for the visit below.
class VisitCustomFormsTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitCustomFormsTab(DesktopApi *api, QString visitId, QString siteId);
    void refresh() override;
    // The answers of the open form, by field name (only fields touched since it was opened).
    const json::object &answers() const { return _answers; }
    // The answer as a submitted response shows it: text as itself, a list as its JSON text,
    // true/false as words, "—" for none.
    static QString answerText(const json::value *answer);

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _open(json::object form);
    QCoro::Task<void> _submit();
    QCoro::Task<void> _post(QString formId, json::object answers);
    Options optionsOf(const json::object &field) const;
    QWidget *_field(const json::object &field);
    QWidget *formsView();
    QWidget *responsesView();
    void redraw();

    QString m_visitId;
    QString m_siteId;
    Records _forms;
    Records _responses;
    std::optional<json::object> _selected;
    json::object _answers;
    std::map<QString, Records> _picklists;
    bool _submitting = false;
    // The text editors of the open form, by field name: kept across redraws so typing never loses
    // the focus; dropped when another form is opened.
    std::map<QString, QPointer<TextField>> m_editors;
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};

// The visit's workflow instance: its stages, the current one, moves to the next stages with a
// note, and its history; or, when the visit has none, a start from the first visit workflow.
class VisitWorkflowTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitWorkflowTab(DesktopApi *api, QString visitId);
    void refresh() override;
    // The stage order of the instance's current stage; 0 when no stage matches.
    static double currentOrder(const json::object &instance);
    // The stages ahead of the current one, in list order, at most two.
    static Records nextStages(const json::object &instance);
    // An event type with its first "_" made a blank.
    static QString eventTitle(const QString &type);

private:
    QCoro::Task<void> _load();
    // The visit's first workflow instance in full; none when the visit has none.
    QCoro::Task<std::optional<json::object>> fetch();
    QCoro::Task<void> _start();
    QCoro::Task<void> _startInstance();
    QCoro::Task<void> _move(QString stageId);
    QCoro::Task<void> _sendMove(QString instanceId, QString stageId, QString note);
    QWidget *instanceView(const json::object &instance);
    void redraw();

    QString m_visitId;
    bool _loading = true;
    bool _loaded = false; // some load has succeeded
    std::optional<QString> _failure; // the failure of the last load, while none has succeeded
    std::optional<json::object> _instance;
    QPointer<TextField> m_note;
    LoadTicket m_loads;
    BusyGuard m_writing; // a start or a move at a time: a double click sends one
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};

// The patient's HIV care as the backend reports it, with the recording dialogs for clinical staff
// and, on an antenatal visit, the PMTCT link.
class VisitHivTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitHivTab(DesktopApi *api, QString patientId, QString siteId, QString role, QString visitId, QString visitType);
    void refresh() override;
    // Whether the visit type names an antenatal visit ("anc" or "antenatal" anywhere, any case).
    static bool isAntenatal(const QString &visitType);
    // Text that reads as a whole number.
    static std::optional<qint64> wholeNumber(const QString &text);
    // The enrolment's id.
    QString _eid() const;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _cd4();
    QCoro::Task<void> _vl();
    QCoro::Task<void> _adherence();
    QCoro::Task<void> _oi();
    QCoro::Task<void> _regimen();
    QCoro::Task<void> _status();
    QCoro::Task<void> _linkAnc();
    // Runs a write with its success toast and reloads after it succeeded.
    QCoro::Task<void> _write(Action send, QString success);
    bool clinical() const;
    QWidget *statusView(const json::object &record);
    void redraw();

    QString m_patientId;
    QString m_siteId;
    QString m_role;
    QString m_visitId;
    QString m_visitType;
    bool _loading = true;
    std::optional<json::object> _record;
    std::optional<QString> _failure; // a failed load while nothing has loaded yet
    LoadTicket m_loads;
    BusyGuard m_linking; // a double click on "Link Now" links once
    QVBoxLayout *m_host;
    QPointer<QWidget> m_view;
};

// One button that refers the visit's patient to physiotherapy.
class VisitPhysioTab : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitPhysioTab(DesktopApi *api, QString visitId, QString patientId, QString siteId);

private:
    QCoro::Task<void> _refer();
    QCoro::Task<void> _send(QString diagnosis, QString goal);

    QString m_visitId;
    QString m_patientId;
    QString m_siteId;
};
