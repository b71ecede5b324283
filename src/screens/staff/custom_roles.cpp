// Custom roles on the role permissions screen: the creation dialog (a name, an optional
// description, all sites or one, and a built-in role whose grants it starts from) and deletion.
#include "screens/staff/role_permissions_screen.h"

#include "core/api/desktop_api.h"
#include "kit/control_names.h"
#include "kit/plain_text.h"
#include "screens/staff/staff_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// Runs the creation dialog, then shows its result. The dialog's callbacks and this coroutine talk
// through one shared Draft: the action posts the role and sets `done`, and the code after the
// dialog reads it to tell a created role from a dialog that was just closed.
QCoro::Task<void> RolePermissionsScreen::_create()
{
    struct Draft
    {
        // `__all__` and `__none__` are the values of the first entry in each drop-down, so an
        // untouched form means all sites and no copied grants.
        QString site = QStringLiteral("__all__");
        QString base = QStringLiteral("__none__");
        // The fields belong to the dialog's widgets. QPointer turns null when they are destroyed,
        // which is why each reader checks before calling text().
        QPointer<TextField> name, description;
        QString created;
        bool done = false;
    };
    auto draft = std::make_shared<Draft>();
    Options sites{{QStringLiteral("__all__"), QStringLiteral("All Sites")}};
    for (const json::object &site : m_sites)
        sites.append({J(site)["id"].str(), J(site)["name"].str()});
    Options bases{{QStringLiteral("__none__"), QStringLiteral("Start from scratch (no access)")}};
    for (const QString &code : staffrules::copyableRoles())
        bases.append({code, _label(code)});
    // The fields live as long as the dialog, so a redraw (the button following the name) keeps them.
    auto body = [this, draft, sites, bases](std::function<void()> redraw) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        // The old text is read before the pointers are replaced below, so a body that is built
        // again starts with what was typed. On the first build both pointers are null and the
        // fields start empty.
        const QString name = draft->name ? draft->name->text() : QString();
        const QString description = draft->description ? draft->description->text() : QString();
        column->addWidget(lbl(QStringLiteral("Role Name *")));
        draft->name = tf({.hint = QStringLiteral("e.g. Triage Nurse, Data Entry Clerk")});
        // The text is put back before textChanged is connected; the other way round, filling the
        // field would itself ask for a redraw.
        draft->name->setText(name);
        draft->name->setObjectName(QStringLiteral("roleName"));
        connect(draft->name, &TextField::textChanged, w, [redraw](const QString &) { redraw(); });
        column->addWidget(draft->name);
        column->addWidget(lbl(QStringLiteral("Description (optional)")));
        draft->description = tf({.hint = QStringLiteral("Brief description of what this role does…"), .lines = 2});
        draft->description->setText(description);
        draft->description->setObjectName(QStringLiteral("description"));
        column->addWidget(draft->description);
        column->addWidget(lbl(QStringLiteral("Site Scope")));
        QComboBox *site = dd(draft->site, sites, [draft](std::optional<QString> v) {
            if (v)
                draft->site = *v;
        });
        site->setObjectName(QStringLiteral("siteScope"));
        column->addWidget(site);
        column->addWidget(lbl(QStringLiteral("Copy Permissions From (optional)")));
        QComboBox *base = dd(draft->base, bases, [draft](std::optional<QString> v) {
            if (v)
                draft->base = *v;
        });
        base->setObjectName(QStringLiteral("baseRole"));
        column->addWidget(base);
        return w;
    };
    // This lambda is no coroutine itself: it reads the fields at once and returns the task of an
    // inner one. The inner lambda captures nothing and takes its data as parameters, because
    // parameters are copied into the coroutine frame, while captures die with the closure.
    auto action = [this, draft]() -> QCoro::Task<void> {
        const json::object sent = staffrules::customRoleBody(draft->name ? draft->name->text() : QString(),
                                                             draft->description ? draft->description->text() : QString(),
                                                             draft->site, draft->base);
        return [](RolePermissionsScreen *self, json::object sent, std::shared_ptr<Draft> draft) -> QCoro::Task<void> {
            json::object reply;
            auto creating = guarded(self, attempt(self, [self, sent, &reply]() -> QCoro::Task<void> {
                auto sending = guarded(self, self->call(QStringLiteral("POST"), "/api/admin/custom-roles", json::value(sent)));
                reply = co_await std::move(sending);
            }, [self](const QString &text) { self->toast(QStringLiteral("Creation failed: ") + text); }));
            // After a failure `done` stays false and the toast has told the reason, so nothing
            // below the dialog treats the role as created.
            if (co_await std::move(creating)) {
                draft->created = staffrules::createdRoleName(reply);
                draft->done = true;
            }
        }(this, sent, draft);
    };
    // A name of spaces only counts as empty and leaves the button disabled.
    auto asking = guarded(this, dialog(QStringLiteral("Create Custom Role"), body, QStringLiteral("Create Role"), action,
                                       {.enabled = [draft] { return draft->name && !draft->name->text().trimmed().isEmpty(); },
                                        .awaitAction = true}));
    co_await std::move(asking);
    if (!draft->done)
        co_return;
    toast(QStringLiteral("Custom role created."));
    auto reload = guarded(this, _load());
    co_await std::move(reload);
    // The new role is selected only if the reply named it and the reloaded permissions hold it, so
    // _select() never gets a name that m_perms lacks here.
    if (!draft->created.isEmpty() && m_perms.contains(draft->created))
        _select(draft->created);
}

// The record is taken by value because it is read again after the confirmation has suspended this
// coroutine.
QCoro::Task<void> RolePermissionsScreen::_deleteRole(json::object record)
{
    const QString name = J(record)["displayName"].str();
    auto confirming = guarded(this, _confirm(QStringLiteral("Delete custom role?"),
                                             QStringLiteral("Delete \"") + name + QStringLiteral("\"? People using it lose its access."),
                                             QStringLiteral("Delete")));
    if (!co_await std::move(confirming))
        co_return;
    const QString id = J(record)["id"].str();
    auto deleting = guarded(this, attempt(this, [this, id]() -> QCoro::Task<void> {
        auto sending = guarded(this, call(QStringLiteral("DELETE"), ApiPath("/api/admin/custom-roles/{}", id)));
        co_await std::move(sending);
    }, [this](const QString &text) { toast(QStringLiteral("Delete failed: ") + text); }));
    if (!co_await std::move(deleting))
        co_return;
    toast(QStringLiteral("\"") + name + QStringLiteral("\" has been removed."));
    // The selection and its unsaved edits are dropped before the two redraws, so the page does not
    // show them for a removed role while _load() is still running.
    m_selected.reset();
    m_edit.clear();
    m_dirty = false;
    drawRoles();
    drawDetail();
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}
