// The workflow tasks of the site: the user's own or all, by status and priority; a task's
// details and comments; its two steps forward (start, done) and new comments.
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class CardList;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class TasksScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit TasksScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~TasksScreen() override;

    QCoro::Task<void> load();
    QCoro::Task<void> setStatus(QString id, QString status);
    QCoro::Task<void> loadComments(QString id);
    QCoro::Task<void> post();
    void selectTask(const json::object &task);

    // The list query: assignedToMe always, siteId when known, status and priority unless ALL.
    static Query taskQuery(bool mine, const std::optional<QString> &siteId, const QString &status, const QString &priority);
    const Records &tasks() const { return *m_tasks; }
    const std::optional<json::object> &selected() const { return m_selected; }

Q_SIGNALS:
    void loaded();         // a list load has ended
    void commentsLoaded(); // a comment load has ended

private:
    QCoro::Task<void> init();
    void render();
    void renderDetail();

    SharedRecords m_tasks = std::make_shared<const Records>();
    Records m_comments;
    bool m_loading = true;
    bool m_mine = true;
    QString m_status = QStringLiteral("ALL");
    QString m_priority = QStringLiteral("ALL");
    std::optional<json::object> m_selected;
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    LoadTicket m_loads, m_commentLoads;

    MessageBar *m_messageBar;
    QHBoxLayout *m_mineRow;
    QLabel *m_loadingText;
    QLabel *m_empty;
    CardList *m_list;
    QVBoxLayout *m_detail;
    TextField *m_commentInput;
};
