// The quality page of decision support: how clinicians rated the analyses over an optional date
// range, the recent ratings with their notes, and the gap rules the backend runs on every analysis.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class RecordsTable;
class Spinner;
namespace cdsparts {
class ShareBar;
}

class CdsFeedbackScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit CdsFeedbackScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~CdsFeedbackScreen() override;

    // The most recent ratings listed at once.
    static constexpr int kListed = 100;

    QCoro::Task<void> _load();
    QCoro::Task<void> _addRule();
    QCoro::Task<void> _switchRule(json::object rule);
    QCoro::Task<void> _deleteRule(json::object rule);
    QCoro::Task<bool> _confirm(QString text);

Q_SIGNALS:
    void loaded(); // a load ended (applied or failed)

private:
    QCoro::Task<void> pick(bool from);
    void render();
    void filter();

    std::optional<QString> m_loadError;
    std::optional<json::object> m_dashboard;
    SharedRecords m_items = std::make_shared<const Records>();
    SharedRecords m_rules = std::make_shared<const Records>();
    bool m_loading = true;
    QString m_dateFrom, m_dateTo;
    QString m_ratingFilter = QStringLiteral("all");
    LoadTicket m_loads;
    BusyGuard m_writing;

    Spinner *m_spinner;
    QWidget *m_content;
    MessageBar *m_messageBar;
    QList<QPair<const char *, QLabel *>> m_tileValues; // each tile's key and value
    QWidget *m_distribution;
    cdsparts::ShareBar *m_bar;
    QLabel *m_rate;
    QLabel *m_feedbackHeading;
    QPushButton *m_fromButton, *m_toButton;
    QLabel *m_noFeedback;
    RecordsTable *m_feedbackTable;
    QLabel *m_rulesHeading;
    QLabel *m_noRules;
    RecordsTable *m_ruleTable;
};
