// The staff communication panel: the site's channel, its departments' channels, direct messages
// between two colleagues and the calls tab (a staff directory to call from, and the user's call
// history). It keeps nothing of its own: every list is read from the backend, and the open
// conversation is read again every 4 seconds.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/busy_guards.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CardList;
class MessageList;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class Spinner;
class DesktopApi;
class RequestKeys;

class StaffCommsPanel : public QWidget, public WebKit
{
    Q_OBJECT
public:
    enum class Tab { Site, Dept, Dm, Calls };
    static constexpr int kRefreshMs = 4000;

    StaffCommsPanel(DesktopApi *api, std::function<void()> close, QWidget *parent = nullptr);
    ~StaffCommsPanel() override;

    Tab tab() const { return m_tab; }
    const Records &conversation() const;
    const Records &history() const { return m_history; }
    std::optional<QString> error() const { return m_error; }
    bool isLoading() const { return m_loading; }

    void setTab(Tab tab);
    void selectDepartment(const json::object &department);
    void selectColleague(const json::object &colleague);
    void back();
    QCoro::Task<void> _send();
    QCoro::Task<void> _delete(QString id);
    QCoro::Task<void> _deleteHistory(QString id);
    void _refresh();

private:
    std::optional<QString> _site() const;
    std::optional<QString> _me() const;
    Records &_current();
    QCoro::Task<void> _loadSite(bool spinner);
    QCoro::Task<void> _loadDept(bool spinner);
    QCoro::Task<void> _loadDm(bool spinner);
    QCoro::Task<void> _loadConversation(Tab tab, QString key, ApiPath path, Query query, bool spinner);
    QCoro::Task<void> _loadDepts();
    QCoro::Task<void> _loadStaff();
    QCoro::Task<void> _loadHistory();
    QCoro::Task<void> _call(json::object colleague);
    // The conversation's messages query for the tab open now.
    Query _conversationQuery(Tab tab, const QString &site) const;
    // Tells how a write ended: a refusal as `refused` + its text; an answer that did not arrive
    // after `check` has read back what the write would change. True when the write is done. The
    // press's request keys learn the outcome, so a press after an unclear answer sends them again.
    QCoro::Task<bool> _settle(std::shared_ptr<RequestKeys> keys, std::exception_ptr failure, QString refused, WriteCheck check);
    void _redraw();
    void _toEnd();
    QWidget *_buildHeader();
    QWidget *_buildTabs();
    QWidget *_buildConversation();
    QWidget *_buildDepartments();
    QWidget *_buildStaff();
    QWidget *_buildCalls();

    std::function<void()> m_close;
    Tab m_tab = Tab::Site;
    QString m_deptSearch;
    QString m_staffSearch;
    bool m_historyView = false;
    Records m_site, m_dept, m_dm;
    Records m_departments, m_staff, m_history;
    std::optional<json::object> m_department;
    std::optional<json::object> m_colleague;
    bool m_loading = false;
    bool m_sending = false;
    // One send at a time, one delete per message or call: each press's request keys.
    BusyGuard m_sendGuard;
    BusyGuards m_deleting;
    std::optional<QString> m_error;
    // Each conversation's newest load applied: a reply older than one applied, or for a
    // conversation no longer open, changes nothing.
    quint64 m_loadCounter = 0;
    QHash<QString, quint64> m_applied;
    QTimer *m_refresh;

    QList<QPushButton *> m_tabButtons;
    QLabel *m_errorLine;
    QWidget *m_backRow;
    QLabel *m_backTitle;
    QStackedWidget *m_body;
    QWidget *m_conversationPage;
    QStackedWidget *m_conversationState;
    Spinner *m_spinner;
    MessageList *m_messages;
    QLineEdit *m_input;
    QPushButton *m_sendButton;
    QLineEdit *m_deptSearchField;
    CardList *m_departmentList;
    QLineEdit *m_staffSearchField;
    CardList *m_staffList;
    QPushButton *m_directoryButton;
    QPushButton *m_historyButton;
    QLineEdit *m_directorySearchField;
    CardList *m_directoryList;
    CardList *m_historyList;
    QStackedWidget *m_callsBody;
};

// A modal dialog over `screen` whose content is a 460 × 620 box holding the panel for `api`
// (a click outside closes it too); completes when it closes.
QCoro::Task<void> showStaffComms(QWidget *screen, DesktopApi *api);
