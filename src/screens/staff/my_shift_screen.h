// My Shift: the signed-in user's shift today, a live clock, clocking in and out with a break,
// the handover notes others left for the day and the user's own, and the presence heartbeat the
// live board reads while the page is open.
#pragma once

#include "kit/busy_guard.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

class MyShiftScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit MyShiftScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~MyShiftScreen() override;

    QCoro::Task<void> _load();
    QCoro::Task<void> _act(QString action);
    QCoro::Task<void> _submit();
    QCoro::Task<void> _heartbeat();

    // "Monday, Jan 1st"; "" when the value is not a date-time.
    static QString _day(const QString &value);
    // The time of day with seconds, "HH:MM:SS".
    static QString _hms(const QDateTime &at);
    // The actions a state of the attendance offers, left to right ("Clock In" … "Shift Completed").
    static QStringList actionsFor(const std::optional<json::object> &attendance);
    // The banner's text for that many incoming notes.
    static QString bannerText(int incoming);

    static constexpr int kTickMs = 1000;
    static constexpr int kBeatMs = 60000;

Q_SIGNALS:
    void loaded();  // the first load has ended
    void changed(); // an action's or a note's answer has been shown

private:
    void render();
    void renderClock();
    // The clock action's request: "clock-in", "clock-out", "break-start" or "break-end".
    QCoro::Task<json::object> clockCall(const QString &action, json::value body);
    void updateSaveButton();
    QWidget *shiftCard();

    bool m_loading = true;
    bool m_dismissed = false;
    std::optional<json::object> m_shift;
    std::optional<json::object> m_attendance;
    std::optional<QString> m_msg;
    std::optional<QString> m_firstSiteId;
    Records m_incoming;
    Records m_myNotes;
    BusyGuard m_saving;

    QTimer *m_tick;
    QTimer *m_beat;
    MessageBar *m_messageBar;
    QVBoxLayout *m_top;       // placeholder, no shift, or the shift's card, banner and notes
    QWidget *m_topBody = nullptr;
    QWidget *m_columns;       // the notes' two columns, shown with a shift
    QVBoxLayout *m_incomingHolder;
    QWidget *m_incomingBody = nullptr;
    QVBoxLayout *m_mineHolder;
    QWidget *m_mineBody = nullptr;
    TextField *m_note;        // lives as long as the page: a redraw never touches what is typed
    QPushButton *m_save;
    QLabel *m_clock = nullptr;
};
