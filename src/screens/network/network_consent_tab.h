// The network page's consent and access tab: counts of patients' decisions, the access grants with
// their detail, the consent records, the access log, and the consent wording in versions. Staff
// change no patient's decision here: the only writes publish wording and switch a version.
#pragma once

#include "core/api/api_path.h"
#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class CardList;
class QVBoxLayout;
struct CardSpec;

class ConsentTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ConsentTab(DesktopApi *api, QWidget *parent = nullptr);
    ~ConsentTab() override;

    // The list's query of a view with its search text and filter.
    static Query listQuery(const QString &view, const QString &search, const QString &filter);
    // The grey lines of a row of each view, through the label tables.
    static QString grantLine(const json::object &labels, const json::object &grant);
    static QString consentLine(const json::object &consent);
    static QString auditLine(const json::object &labels, const json::object &event);
    // A code in words through one group of the label tables; the code itself when missing.
    static QString label(const json::object &labels, const char *group, const QString &code);

    const QString &view() const { return m_view; }
    void switchView(const QString &view);

Q_SIGNALS:
    void redrawn();

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadSum();
    QCoro::Task<void> _grant(QString id);
    QCoro::Task<void> _publish();
    QCoro::Task<void> toggle(QString id, bool active);
    void render();
    QWidget *tiles();
    QWidget *wordingCard();
    CardSpec cardSpec();

    json::object m_labels;
    std::optional<json::object> m_summary;
    QString m_view = QStringLiteral("grants");
    QString m_search;
    QString m_filter;
    std::optional<QString> m_error;
    SharedRecords m_items; // null until a list is read
    QString m_consentType = QStringLiteral("PRACTITIONER_ACCESS");
    LoadTicket m_loads;
    BusyGuard m_publishing;
    BusyGuard m_toggling;
    TextField *m_searchField;
    TextField *m_title;
    TextField *m_summaryField;
    TextField *m_body;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
