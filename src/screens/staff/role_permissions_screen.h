// Roles & Permissions: the roles in their groups and the organisation's custom roles on the left;
// the chosen role's module matrix and dashboard tiles on the right, edited on a working copy that
// reaches the backend only through "Save Changes". The two tab bodies are in
// role_permissions_tabs.cpp, custom roles in custom_roles.cpp.
#pragma once

#include "core/role_catalogue.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RecordsTable;
class TickBox;
class WebTabs;

class RolePermissionsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit RolePermissionsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~RolePermissionsScreen() override;

    QCoro::Task<void> _load();
    void _select(const QString &role);
    QCoro::Task<void> _save();
    QCoro::Task<void> _reset(std::optional<QString> role);
    QCoro::Task<void> _create();
    QCoro::Task<void> _deleteRole(json::object record);

    // The working copy's edits (each marks the role changed and redraws what shows it).
    void _set(const QString &key, roles::Flag flag, bool value);
    void _setGroup(const QString &group, bool grant);
    void _setColumn(roles::Flag flag, bool value);
    void _setWidget(const QString &key, bool value);
    void _loadRecommended();

    QString _label(const QString &role) const;
    QString _siteLabel(const json::value *siteId) const;
    const json::object *_customOf(const QString &role) const;
    bool _hasOverrides(const QString &role) const;
    int _mods(const QString &role) const;
    int _wids(const QString &role) const;

    std::optional<QString> selected() const { return m_selected; }
    const roles::Grants &workingCopy() const { return m_edit; }
    bool isDirty() const { return m_dirty; }

Q_SIGNALS:
    void loaded(); // a load has ended, well or not
    void saved();  // a save or reset has ended, well or not

private:
    void drawRoles();
    void drawDetail();
    void syncDetail(); // the ticks, counts, buttons and note follow the working copy
    void edited();
    QWidget *modulesTab();
    QWidget *widgetsTab();
    RecordsTable *roleTable();
    QCoro::Task<bool> _confirm(QString title, QString message, QString action);

    QHash<QString, roles::Grants> m_perms;
    QHash<QString, QString> m_loadedCounts; // role → "<modules>m <tiles>w" as loaded
    QStringList m_order;
    Records m_customRoles;
    Records m_sites;
    roles::Grants m_edit;
    std::optional<QString> m_selected;
    std::optional<QString> m_error;
    bool m_dirty = false;
    bool m_loading = true;
    int m_tab = 0;
    LoadTicket m_loads;
    BusyGuard m_saving;

    QProgressBar *m_progress;
    MessageBar *m_messageBar;
    TextField *m_filter;
    RecordsTable *m_roleList;
    QPushButton *m_resetAll;
    QVBoxLayout *m_detailHolder;
    QWidget *m_detail = nullptr;

    // The detail's parts that follow the working copy in place.
    struct Ticks
    {
        QHash<QString, QList<TickBox *>> modules; // key → its four boxes
        QList<TickBox *> columns;                 // one per flag
        QHash<QString, QPushButton *> groupButtons;
        QHash<QString, TickBox *> tiles;
        QHash<QString, QPushButton *> tileGroupButtons;
        QLabel *summary = nullptr;
        QLabel *dirtyNote = nullptr;
        QPushButton *save = nullptr;
        QPushButton *reset = nullptr;
        QPushButton *deleteRole = nullptr;
        WebTabs *tabs = nullptr;
        QList<QWidget *> bodies;
    } m_ticks;
};
