// Visitor passes of the current site: the passes still valid today, the pass history, issuing a
// pass for a patient's visitor, completing it as the visitor leaves, and the printed pass card.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class RecordsTable;
class TableCard;

class VisitorsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit VisitorsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~VisitorsScreen() override;

    // ACTIVE with a validUntil that has not passed (one that does not parse never expires).
    static bool expired(const json::object &pass, const QDateTime &now);
    static bool activeToday(const json::object &pass, const QDateTime &now);
    // "Mar 5, 2025, 9:05 AM" in local time; "" when the value is no date-time.
    static QString when(const json::value *value);
    static QString issuer(const json::object &pass);
    // The printed pass card.
    static QString passHtml(const json::object &pass);

    QCoro::Task<void> issue();
    QCoro::Task<void> print(json::object pass);

private:
    struct Draft;
    QCoro::Task<void> load();
    QCoro::Task<void> complete(QString id);
    QCoro::Task<void> sendPass(std::shared_ptr<Draft> draft);
    QCoro::Task<void> chooseValidUntil(std::shared_ptr<Draft> draft, QPointer<QWidget> dialog);
    QWidget *draftBody(const std::shared_ptr<Draft> &draft, const std::function<void()> &redraw);
    void setMessage(std::optional<QString> message);
    void render();

    SharedRecords m_passes = std::make_shared<const Records>();
    // What the two tables read of each pass of m_passes, by its place there, worked out once per
    // reply: measuring and drawing thousands of rows compares numbers and takes texts already
    // made instead of reading and parsing the pass again for every cell. The texts of a date are
    // made the first time a row is drawn.
    struct PassLook
    {
        QString status;
        std::optional<qint64> until; // an ACTIVE pass's end, when it reads as a date
        mutable std::optional<QString> validFrom, validUntil;
    };
    std::vector<PassLook> m_looks;
    // The look of a pass of m_passes; none for a pass from elsewhere (a copy of one).
    const PassLook *lookOf(const json::object &pass) const;
    // activeToday() and expired() as of now, from the ends read once per reply.
    bool activeNow(const json::object &pass) const;
    bool expiredNow(const json::object &pass) const;
    QString statusOf(const json::object &pass) const;
    QString whenOf(const json::object &pass, const char *key) const;
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    int m_loading = 0;
    LoadTicket m_loads;
    BusyGuard m_completing; // a second press while a pass is being completed sends nothing

    MessageBar *m_messageBar;
    QPushButton *m_refresh;
    QWidget *m_activeBlock;
    QLabel *m_activeTitle;
    RecordsTable *m_active;
    TableCard *m_history;
};
