// The approvals inbox: the approval requests of the site, one status at a time, narrowed by a
// range of creation dates and a search, and decided with optional notes (one notes buffer, held
// by the card it was typed on).
#pragma once

#include "core/json.h"
#include "kit/busy_guards.h"
#include "kit/card_list.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

class ApprovalsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ApprovalsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~ApprovalsScreen() override;

    QCoro::Task<void> load();
    QCoro::Task<void> decide(QString id, QString action);
    void setStatus(const QString &status);
    void setDates(const QString &from, const QString &to);

    // The loaded records the filters keep, in order: the date text (created_at, else createdAt,
    // before its "T") within from and to as texts, and the search, as typed, in the joined
    // lower-cased type, id, requester name, notes and title.
    static Records filtered(const Records &approvals, const QString &from, const QString &to, const QString &search);
    // The same as places in the loaded list.
    static std::vector<int> filteredRows(const Records &approvals, const QString &from, const QString &to, const QString &search);
    // "1 approval", "3 of 10 approvals".
    static QString countText(qsizetype shown, qsizetype loaded);
    const Records &approvals() const { return *m_approvals; }
    QString notesOwner() const { return m_notesOwner; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<void> init();
    QCoro::Task<void> pickDate(bool isFrom);
    void render();
    // The cards shown: the loaded records the filters keep.
    void renderList(std::vector<int> shown);
    // The notes editor laid over a pending card's box (it holds the buffer once typed in).
    void editNotes(const QString &id);
    QList<CardButton> buttonsOf(const json::object &approval) const;
    // The places kept, from each record's date text and search text.
    static std::vector<int> keptRows(const std::vector<QString> &days, const std::vector<QString> &texts, const QString &from,
                                     const QString &to, const QString &search);

    SharedRecords m_approvals = std::make_shared<const Records>();
    std::vector<QString> m_days, m_searchTexts; // per loaded record, for the filters
    bool m_loading = true;
    QString m_status = QStringLiteral("PENDING");
    QString m_from, m_to;
    // The one notes buffer: its text and the card it was typed on (none before anything is typed).
    QString m_notesOwner;
    QString m_notesText;
    // The card the editor lies on.
    QString m_editing;
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    // Per request: its two buttons held while its decision runs.
    BusyGuards m_deciding;

    MessageBar *m_messageBar;
    QHBoxLayout *m_tabsRow;
    QHBoxLayout *m_filterRow;
    TextField *m_search;
    TextField *m_notes;
    QLabel *m_loadingText;
    QWidget *m_empty;
    QLabel *m_emptyText;
    CardList *m_list;
};
