// Online bookings made with this hospital's practitioners, turned into visits: accepted, matched to
// a local patient, checked in (also as an emergency), rescheduled, cancelled or marked no-show; the
// hospital's service requests answered with quotations; its network participation and the
// documentation gaps on network visits. Everything is the backend's: the page reloads after every
// change and keeps nothing of its own.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/palette.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class CardList;
struct CardButton;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Bookings {

// The badge of a booking's `status`: its label and tone (any other status: itself, plain).
QString statusLabel(const QString &status);
const KitColors::Tone &statusTone(const QString &status);
// The labels of a booking card's buttons, in order, at `now` (the history one as its state says).
QStringList cardActions(const json::object &booking, const QDateTime &now, bool historyOpen = false);
// The bookings list's query: status and day, each only when set.
Query listQuery(const QString &status, const QString &date);
// The line telling whether, and how, the booking is matched to a local patient.
QString matchLine(const json::object &booking);
// The red line of a cancelled booking; "" for any other.
QString cancelLine(const json::object &booking);
// The card's label-value line ("Patient: …", "Practitioner: …", …).
QStringList detailLines(const json::object &booking);

// Service requests: the badge, the card's lines and its buttons. (The money, date-time and
// handover texts are the network finance rules' `cur`, `fmt` and `incomplete`.)
QString requestStatusLabel(const QString &status);
const KitColors::Tone &requestStatusTone(const QString &status);
QStringList requestLines(const json::object &request);
QStringList requestActions(const json::object &request);
// The quotation's validity in days from what was typed: 7 when it is no whole number, then 1 to 90.
int validityDays(const QString &typed);
// A charge amount as a JSON number written from its exact decimal (1500.50 as 1500.5); 0 when empty.
json::value amountNumber(const QString &typed);

} // namespace Bookings

class NetworkBookingsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    NetworkBookingsScreen(DesktopApi *api, std::optional<QString> role, std::function<void()> openVisit,
                          QWidget *parent = nullptr);
    ~NetworkBookingsScreen() override;

    // The clock the cards read when they are drawn (the handover warning, "No-show").
    void setClockForTests(std::function<QDateTime()> clock);

    QCoro::Task<void> _load();
    // One write at a time: false at once while another runs. Its failure goes into the error box;
    // on success the page reloads and the success text is toasted.
    QCoro::Task<bool> _act(Action action, QString successText, WriteCheck check = {});

    CardList *bookingCards() const { return m_cards; }
    CardList *requestCards() const { return m_requestCards; }
    CardList *gapCards() const { return m_gapCards; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool isBusy() const { return m_busy.isBusy(); }
    bool isLoading() const { return m_loading; }
    const QString &statusFilter() const { return m_status; }
    const QString &dateFilter() const { return m_date; }
    void setDateFilter(const QString &date);

Q_SIGNALS:
    void redrawn();

private:
    void render();
    void renderParticipation();
    void renderGaps();
    void repaintCards();
    // The bookings as their cards show them: with the unfolded histories.
    Records shownBookings() const;
    // Hands the cards the bookings: the read list itself while no history is unfolded.
    void showBookings();
    QDateTime now() const;
    QList<CardButton> bookingButtons(const json::object &booking) const;
    void pressBooking(const json::object &booking, const QString &label);
    QCoro::Task<void> bookingAction(json::object booking, QString label);
    QCoro::Task<std::optional<QString>> _ask(QString title, QString message, QString hint, QString action,
                                             bool danger, int min, std::function<QCoro::Task<bool>(QString)> send);
    QCoro::Task<bool> _confirm(QString title, QString message, QString yes, bool danger, QString no);
    QCoro::Task<void> _reschedule(json::object booking);
    QCoro::Task<void> _history_(json::object booking);
    QCoro::Task<void> _participation(QString status);
    QCoro::Task<void> _gaps();
    // Booking patient match.
    QCoro::Task<void> _match(json::object booking);
    // Service requests and quotations.
    CardList *_serviceRequests();
    QList<CardButton> requestButtons(const json::object &request) const;
    void pressRequest(const json::object &request, const QString &label);
    QCoro::Task<void> requestAction(json::object request, QString label);
    QCoro::Task<void> _quote(json::object request);
    // After a write whose answer did not arrive: reads `path` again, done when `saved` says so.
    WriteCheck bookingReadBack(const QString &what, ApiPath path, std::function<bool(const json::object &)> saved);
    // Reads the booking back after a step whose answer did not arrive: done when its status is `to`.
    WriteCheck stepCheck(const QString &id, const QString &what, const QString &to);

    std::optional<QString> m_role;
    std::function<void()> m_openVisit;
    std::function<QDateTime()> m_clock;

    SharedRecords m_bookings = std::make_shared<const Records>();
    Records m_requests;
    std::optional<json::object> m_participation;
    std::optional<json::object> m_gaps;
    std::optional<QString> m_error;
    bool m_loading = false;
    BusyGuard m_busy;
    QString m_status;
    QString m_date;
    QHash<QString, Records> m_histories;
    LoadTicket m_loads;

    QPushButton *m_refresh = nullptr;
    QLabel *m_errorBox = nullptr;
    QVBoxLayout *m_participationSlot = nullptr;
    QWidget *m_participationCard = nullptr;
    QComboBox *m_statusChoice = nullptr;
    QPushButton *m_dateButton = nullptr;
    QPushButton *m_clearDate = nullptr;
    QVBoxLayout *m_gapsSlot = nullptr;
    QWidget *m_gapsCard = nullptr;
    CardList *m_gapCards = nullptr;
    QLabel *m_empty = nullptr;
    CardList *m_cards = nullptr;
    CardList *m_requestCards = nullptr;
    QLabel *m_noRequests = nullptr;
};
