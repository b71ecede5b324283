// "Online sync": how this computer's records stand against the central system, with a run, the
// sharing switches, the open conflicts, the booking requests patients made online and the recent
// activity. Everything comes from /api/desktop/sync/; the page keeps nothing beyond what it shows.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class CardList;
class QLabel;
class QPushButton;
class QVBoxLayout;

class SyncScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit SyncScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~SyncScreen() override;

    // An entity code as staff read it ("patients" → "Patients"); others as they are.
    static QString _label(const QString &entity);
    // A date-time in local time as "YYYY-MM-DD HH:MM"; "never" when it is not one.
    static QString _when(const json::value *value);
    // A conflict's side as text: a text as it is, a record as one "key: value" line per field.
    static QString _sideText(const json::value *value);
    // What a run reply tells the user.
    static QString _runMessage(const json::object &reply);

    std::optional<QString> message() const { return m_message; }

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _run();
    // Runs one action; a failure becomes the message ("Offline. " before a NEEDS_INTERNET one).
    QCoro::Task<void> _guard(std::function<QCoro::Task<void>()> action);
    // Sends one write and reloads, inside _guard.
    void act(std::function<QCoro::Task<json::object>()> write);
    void redraw();
    QWidget *statusCard();
    QWidget *tiles();
    QWidget *sharing();
    // The two lists are built once and take each load's records in place (painted cards that
    // scroll their own rows, so hundreds cost no widget each); the chosen conflict's two versions
    // show in full under its list.
    QWidget *conflictSection();
    QWidget *bookingSection();
    void showConflicts();
    void showConflict();
    void showBookings();
    QWidget *activity();

    json::object m_status;
    Records m_conflicts;
    Records m_bookings;
    Records m_log;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    std::optional<QString> m_chosenConflict; // its id; none: the first
    QPushButton *m_syncNow = nullptr;
    QVBoxLayout *m_body = nullptr;     // status, message, tiles and sharing, drawn anew
    QVBoxLayout *m_activity = nullptr; // drawn anew
    QLabel *m_conflictCount = nullptr;
    QWidget *m_noConflicts = nullptr;
    CardList *m_conflictList = nullptr;
    QVBoxLayout *m_conflictDetail = nullptr;
    QLabel *m_bookingCount = nullptr;
    QWidget *m_noBookings = nullptr;
    CardList *m_bookingList = nullptr;
};
