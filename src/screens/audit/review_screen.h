// The review of records the online service held back from the central records: behind an online
// review session (the online password, then a 6-digit code when the account asks for one), the
// held records with their filters, one record's detail and the three decisions (apply, defer,
// reject). The backend keeps the session; the page learns it has ended from REVIEW_LOCKED and
// shows the lock form again, keeping the open record for after the next unlock.
#pragma once

#include "kit/load_ticket.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"

#include <QDate>
#include <QWidget>

#include <optional>

class CardList;
class MessageBar;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class ReviewScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ReviewScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~ReviewScreen() override;

    // ---- State, as shown ------------------------------------------------------------------
    bool _unlocked() const { return m_unlocked; }
    bool _busy() const { return m_busy; }
    const std::optional<QString> &_message() const { return m_message; }
    const std::optional<QString> &_ticket() const { return m_ticket; }
    const SharedRecords &_records() const { return m_records; }
    const std::optional<json::object> &_detail() const { return m_detail; }
    const std::optional<QString> &_status() const { return m_status; }
    const std::optional<QString> &_entity() const { return m_entity; }
    const std::optional<DayRange> &_dates() const { return m_dates; }
    // The list's query: each filter only when it is set.
    Query _query() const;
    // A day as "YYYY-MM-DD": the picked local day itself, never moved by a time zone.
    static QString _d(const QDate &day);

    // ---- Actions ---------------------------------------------------------------------------
    QCoro::Task<void> _state();
    QCoro::Task<void> _unlock();
    QCoro::Task<void> _load();
    QCoro::Task<void> _open(QString id);
    QCoro::Task<void> _act(QString action);
    QCoro::Task<void> _close();
    QCoro::Task<void> _pickDates();
    void _setStatus(std::optional<QString> status);
    void _setEntity(std::optional<QString> entity);
    void _setDates(std::optional<DayRange> dates);
    void _back();
    // The confirmation dialog: the trimmed reason, "-" when none was asked or typed, none when
    // cancelled.
    QCoro::Task<std::optional<QString>> _ask(QString title, QString text, QString confirm, bool reasonNeeded);

Q_SIGNALS:
    void settled(); // an action of the page has ended and the page shows its outcome

private:
    using Step = std::function<QCoro::Task<void>()>;
    // Runs one action with the busy flag and the message line; see the .cpp.
    QCoro::Task<void> _run(Step action);
    QCoro::Task<void> stateNow();
    QCoro::Task<void> loadNow();
    QCoro::Task<void> openNow(QString id);
    QCoro::Task<void> unlockNow();
    QCoro::Task<void> closeNow();
    QCoro::Task<void> actNow(QString id, QString action, qint64 version, std::optional<QString> reason);
    void render();
    void buildFilters();
    void buildDetail();

    bool m_unlocked = false;
    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_messageDone = false;
    std::optional<QString> m_ticket;
    SharedRecords m_records = std::make_shared<const Records>();
    SharedRecords m_shownRecords; // the list the cards show now
    std::optional<json::object> m_detail;
    std::optional<QString> m_status, m_entity;
    std::optional<DayRange> m_dates;
    LoadTicket m_loads;

    MessageBar *m_messageBar;
    QWidget *m_lockForm;
    PasswordField *m_password;
    TextField *m_code;
    QWidget *m_passwordRow, *m_codeRow;
    QPushButton *m_unlockButton;
    QWidget *m_listView;
    QVBoxLayout *m_filterSlot;
    QPushButton *m_refresh = nullptr;
    QLabel *m_empty;
    CardList *m_list;
    QWidget *m_detailView;
    QVBoxLayout *m_detailSlot;
    QList<QPushButton *> m_decisions;
};
