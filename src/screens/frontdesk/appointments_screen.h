// The front desk's appointments: today's schedule of the site, its providers, booking a new
// appointment and cancelling a pending one. Today's list reloads every 30 s while it is shown.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;
class TableCard;
class WebTabs;
class QStackedWidget;

class AppointmentsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AppointmentsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~AppointmentsScreen() override;

    QTimer *refreshTimer() const { return m_timer; }
    // The booking: opens the dialog and sends what it gives.
    QCoro::Task<void> book();

private:
    struct Booking;
    QCoro::Task<void> ensureSite();
    QCoro::Task<void> loadAppts();
    QCoro::Task<void> load();
    QCoro::Task<void> cancel(QString id);
    QCoro::Task<void> chooseDateTime(std::shared_ptr<Booking> booking, QPointer<QWidget> dialog,
                                     std::function<void()> redraw);
    QCoro::Task<void> submitBooking(std::shared_ptr<Booking> booking);
    QWidget *bookingBody(const std::shared_ptr<Booking> &booking, const std::function<void()> &redraw);
    void setMessage(std::optional<QString> message);
    void render();
    void renderProviders();

    SharedRecords m_today = std::make_shared<const Records>();
    Records m_providers;
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    int m_tab = 0;
    QTimer *m_timer;
    LoadTicket m_apptLoads;
    LoadTicket m_providerLoads;
    BusyGuard m_cancelling; // a second press while a cancel is on its way sends nothing

    MessageBar *m_messageBar;
    WebTabs *m_tabs;
    QStackedWidget *m_pages;
    TableCard *m_schedule;
    QWidget *m_providerPage;
};
