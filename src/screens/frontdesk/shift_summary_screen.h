// The reception's shift summary: what the front desk of the site did in one shift of one day, as
// the backend counts it, and the printed handover report for the outgoing and incoming staff.
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QComboBox;
class QPushButton;
class QVBoxLayout;

class ShiftSummaryScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ShiftSummaryScreen(DesktopApi *api, std::optional<QString> siteName, std::optional<QString> userFirstName,
                       QWidget *parent = nullptr);
    ~ShiftSummaryScreen() override;

    // Whole shillings, halves away from zero, grouped by three; 0 when absent or unreadable.
    static QString money(const json::value *value);
    // The handover page for the shown figures, generated at `now`.
    QString handoverHtml(const QDateTime &now) const;
    // The figures shown, as the last load gave them; none before one has arrived.
    const std::optional<json::object> &data() const { return m_data; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> pickDate();
    QCoro::Task<void> pickClock(bool start);
    QCoro::Task<void> print();
    void render();

    std::optional<QString> m_siteName;
    std::optional<QString> m_firstName;
    QString m_date;
    QString m_shift = QStringLiteral("Morning (7AM-2PM)");
    QString m_start = QStringLiteral("07:00");
    QString m_end = QStringLiteral("14:00");
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    int m_loading = 0;
    std::optional<json::object> m_data;
    LoadTicket m_loads;

    MessageBar *m_messageBar;
    QPushButton *m_dateButton;
    QPushButton *m_startButton;
    QPushButton *m_endButton;
    QPushButton *m_refresh;
    QVBoxLayout *m_figures;
};
