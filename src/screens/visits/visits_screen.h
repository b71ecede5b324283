// The front desk's visit queue: the day's visits by status, department and period, each movable to
// another status, opened in the visit workspace, or texted.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class CardList;
class Chip;
class MessageBar;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
#include "screens/visits/visit_workspace.h"

class VisitsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    VisitsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);

    // The query of a load for the current filters (in the order the backend is sent them).
    Query queueQuery() const;
    QCoro::Task<void> _load();

    // Texts of a visit card.
    static QString _name(const json::object &visit);
    static QString _ini(const json::object &visit);
    static QString _time(const QString &value);
    static QString _ago(const QString &value, const QDateTime &now = QDateTime::currentDateTime());
    static QString _today();
    // Whether a visit's card shows "Triage skipped" (hasTriage not true).
    static bool triageSkipped(const json::object &visit);

    // The visits the list shows, by their places in visits(): open and closed, after the
    // inpatient and search filters.
    struct Shown
    {
        std::vector<int> open;
        std::vector<int> closed;
    };
    Shown shown() const;

    CardList *openList() const { return m_openList; }
    CardList *closedList() const { return m_closedList; }
    VisitWorkspace *workspace() const { return m_workspace; }
    const Records &visits() const { return *m_visits; }

    void setStatusFilter(const QString &key);
    void setDateMode(const QString &mode);
    void setDepartment(const QString &id);
    void setSearch(const QString &text);
    void open(const QString &visitId);
    void changeStatus(const json::object &visit, const QString &status);

    QCoro::Task<void> _newVisit();
    // The new-visit dialog over any screen (the queue's "New Visit", the patient register's): a
    // patient already chosen, the departments offered and, from two on, the sites to choose from
    // (sent as `siteId`). Completes with true when a visit was created.
    struct NewVisitChoices
    {
        Records departments;
        std::optional<json::object> patient;
        Records sites;
    };
    static QCoro::Task<bool> newVisitDialog(WebKit *screen, NewVisitChoices choices);
    QCoro::Task<void> _sms(json::object patient);

private:
    QCoro::Task<void> _boot();
    QCoro::Task<void> changeStatusTask(QString visitId, QString status);
    QCoro::Task<void> pickInto(bool from);
    void redraw();
    void rebuildDepartments();
    void statusMenu(CardList *list, int row, const json::object &visit);
    void cardButton(CardList *list, int row, const json::object &visit, int button);
    static bool hasPhone(const json::object &visit);
    QWidget *buildList();
    void closeWorkspace();

    std::optional<QString> m_role;
    std::optional<QString> m_error;
    // The last list received, read once; the cards are rows of it in place.
    SharedRecords m_visits = std::make_shared<const Records>();
    // Per visit, in m_visits' order, what the filters look at, worked out once per load.
    struct Facts
    {
        QString haystack; // name, patient number and visit code, lower case, a line each
        bool inpatient = false;
        bool closed = false;
    };
    std::vector<Facts> m_facts;
    Records m_departments;
    QString m_status = QStringLiteral("ALL");
    QString m_department = QStringLiteral("ALL");
    QString m_dateMode = QStringLiteral("today");
    QString m_dateFrom;
    QString m_dateTo;
    QString m_search;
    bool m_loading = false;
    std::optional<QString> m_siteId;
    std::optional<QString> m_selected;
    LoadTicket m_loads;
    BusyGuard m_creating; // "New Visit": from its press until the dialog has closed for good

    QStackedWidget *m_stack = nullptr;
    QWidget *m_listPage = nullptr;
    MessageBar *m_message = nullptr;
    QComboBox *m_departmentBox = nullptr;
    TextField *m_searchField = nullptr;
    QList<QPair<QString, Chip *>> m_statusChips;
    QList<QPair<QString, Chip *>> m_dateChips;
    QWidget *m_customRow = nullptr;
    QPushButton *m_fromButton = nullptr;
    QPushButton *m_toButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_empty = nullptr;
    CardList *m_openList = nullptr;
    QLabel *m_closedCaption = nullptr;
    CardList *m_closedList = nullptr;
    QPointer<VisitWorkspace> m_workspace;
};
