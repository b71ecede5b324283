// The operating theatre of one site: bookings by status with their detail (start, complete,
// cancel, the surgical safety panel, consumables and the invoice), the theatre rooms, the
// procedure catalogue and the safety settings.
// The booking detail is drawn in theatre_booking_detail.cpp, the theatre rooms and procedures tabs
// in theatre_catalogue_tabs.cpp.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class SafetyPanel;
class SafetySettings;

class TheatreScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `sessionSite`: the site the user works at in this session (the home screen's), when known.
    TheatreScreen(DesktopApi *api, QString role, std::optional<QString> sessionSite = std::nullopt, QWidget *parent = nullptr);

    // ---- Request bodies and readers, as sent and shown ----
    // The new booking: ids as text, the local moment in UTC with milliseconds and "Z", empty notes
    // as null.
    static json::object bookingBody(const QString &patientId, const QString &procedureId,
                                    const std::optional<QString> &theatreId, const QDateTime &localWhen,
                                    const QString &notes, const std::optional<QString> &siteId);
    // The consumable: an empty quantity is 1 and an empty unit cost 0; a filled quantity that is no
    // whole number above 0, or a filled cost that is no amount of at least 0, gives none and the
    // message in `error`.
    static std::optional<json::object> consumableBody(const QString &description, const QString &qty,
                                                      const QString &unitCost, QString *error);
    // The procedures whose name, code or short name holds the text (any case); all for "".
    static Records shownProcedures(const Records &procedures, const QString &search);
    // The grand total of the consumables' total_cost, exact; missing or unreadable ones count 0.
    static QString consumablesTotal(const Records &consumables);

    // ---- State, for tests ----
    const Records &bookings() const { return *m_bookings; }
    const Records &theatres() const { return m_theatres; }
    const Records &procedures() const { return m_procedures; }
    const std::optional<json::object> &selected() const { return m_selected; }
    const std::optional<QString> &message() const { return m_message; }
    bool messageIsDone() const { return m_messageDone; }
    const std::optional<QString> &siteId() const { return m_siteId; }
    int tab() const { return m_tab; }
    bool isWriting() const { return m_writing.isBusy(); }

    // ---- Actions the page's controls start ----
    void setTab(int tab);
    void setFilter(const QString &status);
    void openBooking(const QString &id);
    void backToBookings();

    QCoro::Task<void> _loadBookings();
    QCoro::Task<void> _loadTheatres();
    QCoro::Task<void> _loadProcs();
    QCoro::Task<void> _detail(QString id);
    QCoro::Task<void> _reloadSel();
    QCoro::Task<void> _setStatus(QString status);
    QCoro::Task<void> _newBooking();
    QCoro::Task<void> _addConsumable();
    QCoro::Task<void> _delConsumable(QString id);
    QCoro::Task<void> _invoice();
    QCoro::Task<void> _addTheatre();
    QCoro::Task<void> _addProcedure();

private:
    QCoro::Task<void> _init();
    // After a booking whose answer did not arrive: whether the site's list holds it.
    QCoro::Task<std::optional<bool>> _findBooking(json::object sent);
    // Runs a call under attempt(): a failure's text becomes the message; on success `done` does
    // (when not empty). True on success.
    QCoro::Task<bool> act(Action action, QString done);
    // The same under the write guard: nothing is sent while another write of the page runs.
    QCoro::Task<bool> write(Action action, QString done);
    // The message line: a failure (error tone) or what was done (success tone).
    void say(std::optional<QString> message, bool done);
    // A title, a labelled form of one-line fields and a confirm button enabled while the first
    // field holds more than blanks; key → text as typed, or none when cancelled.
    QCoro::Task<std::optional<QHash<QString, QString>>> _form(QString title, QList<QStringList> fields, QString confirm);

    void rebuild();
    QWidget *tabbedView();
    QWidget *bookingsTab();
    QWidget *theatresTab();
    QWidget *proceduresTab();
    QWidget *detailView(const json::object &booking);
    QWidget *consumablesCard(const json::object &booking);
    QPushButton *guardedButton(QPushButton *button);

    QString m_role;
    int m_tab = 0;
    SharedRecords m_bookings = std::make_shared<const Records>(); // read once per reply, shown in place
    Records m_theatres;
    Records m_procedures;
    QString m_filter = QStringLiteral("ALL");
    QString m_search;
    bool m_bookingsLoading = false;
    bool m_detailLoading = false;
    std::optional<json::object> m_selected;
    std::optional<QString> m_siteId;
    std::optional<QString> m_sessionSite;
    std::optional<QString> m_message;
    bool m_messageDone = false;

    // Only the newest load of each list and of the booking is applied.
    LoadTicket m_bookingLoads;
    LoadTicket m_detailLoads;
    LoadTicket m_theatreLoads;
    LoadTicket m_procLoads;
    // One write at a time: a second press while a write runs sends nothing.
    BusyGuard m_writing;

    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
    TextField *m_searchField = nullptr; // kept across redraws: typing goes on
    QPointer<SafetyPanel> m_panel;      // kept while the booking and its status stay
    QPointer<SafetySettings> m_settings; // made when its tab first shows
};
