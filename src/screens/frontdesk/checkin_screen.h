// The reception's arrival board: today's appointments of the site with four counters, a search by
// patient name or code, and "Check In" on a pending appointment. Reloads every 30 s while shown.
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QSet>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include <optional>

class QPushButton;
class QTimer;
class Spinner;
class TableCard;

class CheckInScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit CheckInScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~CheckInScreen() override;

    QTimer *refreshTimer() const { return m_timer; }

    // The patient's name as the board shows it, and the patient code ("" when none).
    static QString patientName(const json::object &appointment);
    static QString patientCode(const json::object &appointment);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> checkIn(QString id);
    void setMessage(std::optional<QString> message);
    void render();

    SharedRecords m_today = std::make_shared<const Records>();
    // Per appointment, in m_today's order: the patient's name and code in lower case.
    std::vector<QString> m_names;
    std::vector<QString> m_codes;
    // The tiles' counts (all, arrived, pending, no-show) and the list they were counted in: a
    // keystroke does not count the day again.
    std::array<int, 4> m_counts{};
    std::weak_ptr<const Records> m_counted;
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    int m_loading = 0;
    QString m_search;
    QSet<QString> m_checkingIn; // ids whose check-in is on its way: their button is not offered
    LoadTicket m_loads;
    QTimer *m_timer;

    MessageBar *m_messageBar;
    QPushButton *m_refresh;
    Spinner *m_spinner;
    QList<QWidget *> m_tiles;
    TableCard *m_list;
};
