// The network page's care continuity tab: the queues of follow-ups, reviews and patients whose
// doctor is no longer available, the care transfers under way, and the acceptance policy. The tab
// never moves a patient itself: it asks for a transfer, which the patient confirms.
#pragma once

#include "core/json.h"
#include "kit/busy_guards.h"
#include "kit/newest_reply.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class CardList;
struct CardButton;
class QComboBox;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

class ContinuityTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ContinuityTab(DesktopApi *api, QWidget *parent = nullptr);
    ~ContinuityTab() override;

    // The queue keys in the order of their buttons, and each button's words.
    static const QList<QPair<QString, QString>> &queues();
    // A transfer's type by the work item's kind.
    static QString transferType(const QString &kind);
    // The body that asks the patient to confirm a move of a work item to `doctorId`.
    static json::object transferBody(const json::object &item, const QString &doctorId);
    // A row is a care transfer when it names where it goes.
    static bool isTransfer(const json::object &row);
    // The grey line under a row's name.
    static QString rowLine(const json::object &row);

    QCoro::Task<void> _load();
    QTimer *searchTimer() const { return m_debounce; }
    const QString &queue() const { return m_queue; }
    void selectQueue(const QString &key);
    // The rows of the queue shown, painted (null while there are none to show).
    CardList *rows() const { return m_list; }
    // The one doctor choice, laid over the card being edited.
    QComboBox *doctorChoice() const { return m_doctorChoice; }

Q_SIGNALS:
    void redrawn();

private:
    void render();
    CardList *rowList(const SharedRecords &rows);
    QList<CardButton> rowButtons(const json::object &row) const;
    void pressRow(const json::object &row, int button);
    // Lays the one doctor choice over the row's card and opens it.
    void _doctor(const json::object &row);
    void repaintRows();
    QCoro::Task<void> loadDoctors();
    // A row's write under the row's own busy mark, then the load; after an answer that did not
    // arrive, the queues read again tell whether the row left the queue it was shown in.
    void _post(ApiPath path, json::object body, QString done, QString id, QString what);
    QCoro::Task<void> savePolicy(bool required);

    NewestReply m_loaded;
    QString m_queue = QStringLiteral("UNAVAILABLE_FOLLOW_UPS");
    QString m_search;
    QHash<QString, QString> m_choice; // row id → chosen doctor id
    // One busy mark per row and one for the policy: each clears only when its own action ends.
    BusyGuards m_rowBusy;
    BusyGuard m_policyBusy;
    // The doctors once for every row's choice, and their names by id for the painted box.
    QStandardItemModel *m_doctors;
    QHash<QString, QString> m_doctorNames;
    // The one choice, over the card of `m_editing`; it offers the doctors but that row's own.
    QComboBox *m_doctorChoice;
    class OtherDoctors;
    OtherDoctors *m_others;
    QString m_editing;
    CardList *m_list = nullptr;
    TextField *m_searchField;
    QTimer *m_debounce;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
