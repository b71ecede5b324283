// The surgical safety record of one theatre booking (start gate, the three checklist phases, the
// intra-operative record, Aldrete recovery scores and the recovery discharge) and the theatre's
// safety settings (checklist wording, Aldrete thresholds, enforcement approved by a reviewer).
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// What the panel and the settings share: the note under the header, and writes that show it.
class SafetyActs : public WebKit
{
public:
    SafetyActs(QWidget *host, DesktopApi *api) : WebKit(host, api), m_host(host) {}
    virtual ~SafetyActs() = default;

    const std::optional<QString> &note() const { return m_note; }
    bool noteIsError() const { return m_noteError; }
    bool isBusy() const { return m_busy.isBusy(); }

protected:
    // One write: the success note and a reload, or "Not saved: " and the failure in red. Nothing
    // is sent while another write of the host runs.
    QCoro::Task<bool> safetyAct(QString method, ApiPath path, json::value body, QString success);
    // Asks for the reason and voids the record; nothing is sent for an empty reason.
    QCoro::Task<void> voidRow(QString kind, QString id);
    QWidget *noteBar() const;
    virtual void reload() = 0;
    virtual void redraw() = 0;

    std::optional<QString> m_note;
    bool m_noteError = false;
    BusyGuard m_busy;

private:
    QWidget *m_host;
};

class SafetyPanel : public QWidget, public SafetyActs
{
    Q_OBJECT
public:
    SafetyPanel(DesktopApi *api, QString bookingId, QString role, std::function<void()> reloadBooking,
                QWidget *parent = nullptr);

    // The gate badge's text for a `gate` value, and the line of what the booking in `bookingStatus`
    // still lacks ("Cannot start yet: …" while booked, "Cannot complete yet: …" in theatre) or none
    // (a completed or cancelled booking waits for nothing).
    static QString gateBadgeText(const json::value *gate);
    static std::optional<QString> cannotStartText(const json::value *gate, const QString &bookingStatus = {});
    // A team line as members: split at ",", blanks trimmed, "name (role)" or a bare name.
    static json::array teamMembers(const QString &line);
    // The active rows of a list: its records without voided_at.
    static Records active(const json::value *list);

    const std::optional<json::object> &record() const { return m_record; }
    // Ticks the user set or cleared for a phase; only those are sent.
    const QHash<QString, bool> ticks(const QString &phase) const { return m_ticks.value(phase); }
    void setTick(const QString &phase, const QString &key, bool on);
    void setTeamLine(const QString &phase, const QString &line);
    void chooseScore(const QString &component, const QString &value);

    QCoro::Task<void> _load();
    QCoro::Task<void> completePhase(QString phase);
    QCoro::Task<void> addEntry(QString type);
    QCoro::Task<void> recordScore();
    QCoro::Task<void> discharge();

protected:
    void reload() override;
    void redraw() override;

private:
    QWidget *phaseBox(const QString &phase, const QString &label);
    QWidget *intraopSection();
    QWidget *recoverySection();
    bool roleIn(std::initializer_list<const char *> roles) const;

    QString m_bookingId;
    QString m_role;
    std::function<void()> m_reloadBooking;
    std::optional<json::object> m_record;
    QHash<QString, QHash<QString, bool>> m_ticks;
    QHash<QString, TextField *> m_team;    // phase → its team line
    QHash<QString, TextField *> m_entries; // entry field key → its field
    QHash<QString, QString> m_scores;      // component → "0", "1" or "2"
    QString m_destination = QStringLiteral("WARD");
    LoadTicket m_loads;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};

class SafetySettings : public QWidget, public SafetyActs
{
    Q_OBJECT
public:
    SafetySettings(DesktopApi *api, QString role, QWidget *parent = nullptr);

    // The save body: each phase's lines trimmed with blank ones dropped; an empty threshold
    // sends the loaded value as it came.
    static json::object saveBody(const QHash<QString, QString> &wording, const QString &ward, const QString &home,
                                 const json::object &loaded);

    const std::optional<json::object> &record() const { return m_record; }
    QCoro::Task<void> _load();
    QCoro::Task<void> save();
    QCoro::Task<void> approve(bool enabled);

protected:
    void reload() override;
    void redraw() override;

private:
    bool canEdit() const;
    bool canApprove() const;

    QString m_role;
    std::optional<json::object> m_record;
    QHash<QString, TextField *> m_wording;
    TextField *m_ward = nullptr;
    TextField *m_home = nullptr;
    TextField *m_reviewer = nullptr;
    TextField *m_reason = nullptr;
    LoadTicket m_loads;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
