// The surgical safety record of one theatre booking: the start gate, the three checklist phases,
// the intra-operative record, Aldrete recovery scores and the recovery discharge.
#pragma once

#include "kit/load_ticket.h"
#include "screens/theatre/safety_acts.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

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
