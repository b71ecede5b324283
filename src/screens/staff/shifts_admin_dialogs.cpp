// The shifts administration's two forms: assigning a shift and a shift type's form.
#include "screens/staff/shifts_admin_screen.h"

#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "screens/staff/staff_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Collects the choices in a shared draft, shows them in a dialog whose body can be rebuilt, and
// posts the draft when the dialog's action runs. The option lists are made once, before the dialog
// opens.
QCoro::Task<void> ShiftsAdminScreen::_assign()
{
    // Held by shared_ptr because the body, the action, the enabled test and a running date pick
    // all use the same draft. The notes live in their field while it exists, and notesText carries
    // them from one build of the body to the next.
    struct Draft
    {
        QString staff, type, site, date;
        QPointer<TextField> notes;
        QString notesText;
    };
    auto draft = std::make_shared<Draft>();
    // "all" is a filter value and no site's id, so it becomes an empty choice, and the user must
    // pick a site before the button is enabled.
    draft->site = m_rosterSite == QLatin1String("all") ? QString() : m_rosterSite;
    draft->date = m_date;
    // The first option has an empty value, so going back to it empties the draft's field and
    // disables the button again. The two lists below work the same way.
    Options staff{{QString(), QStringLiteral("Select Staff")}};
    for (const json::object &u : m_staff)
        staff.append({J(u)["id"].str(), J(u)["fullName"].str() + QStringLiteral(" (") + J(u)["role"].str() + QStringLiteral(")")});
    Options types{{QString(), QStringLiteral("Select Type")}};
    for (const json::object &t : m_types)
        types.append({J(t)["id"].str(), J(t)["name"].str()});
    Options sites{{QString(), QStringLiteral("Select Site")}};
    for (const json::object &s : m_sites)
        sites.append({J(s)["id"].str(), J(s)["name"].str()});
    // A copy, so a roster load that replaces m_types while the dialog is open leaves the expected
    // times matching the types on offer.
    const Records typeRecords = m_types;
    auto body = [this, draft, staff, types, sites, typeRecords](std::function<void()> redraw) -> QWidget * {
        // Must come before a new notes field is assigned below, or text typed since the last build
        // would be lost. On the first build there is no field and notesText is still empty.
        if (draft->notes)
            draft->notesText = draft->notes->text();
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        // The pointer to member lets one helper serve the three drop-downs. The helper itself
        // captures by reference because it is called only during this build; the handler inside
        // outlives it and therefore captures by value.
        auto choice = [&](const QString &label, QString Draft::*field, const Options &options, const char *name) {
            column->addWidget(lbl(label));
            // A cleared choice is stored as an empty string. The redraw then brings the expected
            // times into line with the new choice.
            QComboBox *box = dd((*draft).*field, options, [draft, field, redraw](std::optional<QString> v) {
                (*draft).*field = v.value_or(QString());
                redraw();
            });
            box->setObjectName(QString::fromLatin1(name));
            column->addWidget(box);
        };
        choice(QStringLiteral("Staff Member"), &Draft::staff, staff, "staff");
        choice(QStringLiteral("Shift Type"), &Draft::type, types, "shiftType");
        choice(QStringLiteral("Site"), &Draft::site, sites, "site");
        column->addWidget(lbl(QStringLiteral("Date")));
        auto *dateRow = new QHBoxLayout;
        QLabel *date = plainLabel(draft->date);
        date->setObjectName(QStringLiteral("date"));
        dateRow->addWidget(date, 1);
        // Watches this build of the form. If it has been destroyed by the time the picker answers,
        // the picked day is dropped and redraw() is not called.
        QPointer<QWidget> guard(w);
        dateRow->addWidget(btn(QStringLiteral("Pick"), [this, draft, redraw, guard] {
            // The coroutine takes what it needs as parameters, since those are copied into its
            // frame. Captures would belong to the temporary lambda object, which is gone once the
            // coroutine is first suspended.
            spawn(this, [](ShiftsAdminScreen *self, std::shared_ptr<Draft> draft, std::function<void()> redraw,
                           QPointer<QWidget> guard) -> QCoro::Task<void> {
                auto picking = guarded(self, self->pickDate(draft->date));
                const std::optional<QString> day = co_await std::move(picking);
                if (day && guard) {
                    draft->date = *day;
                    redraw();
                }
            }(this, draft, redraw, guard));
        }));
        column->addLayout(dateRow);
        // Shows the times of the chosen type, stopping at the first match. The empty test keeps
        // "nothing chosen" from matching a record whose id reads as empty.
        for (const json::object &t : typeRecords)
            if (!draft->type.isEmpty() && J(t)["id"].str() == draft->type) {
                QLabel *expected = kitText(QStringLiteral("Expected: ") + staffrules::typeTime(t, true) + QStringLiteral(" – ")
                                               + staffrules::typeTime(t, false),
                                           TextRole::Hint);
                expected->setObjectName(QStringLiteral("expected"));
                column->addWidget(expected);
                break;
            }
        column->addWidget(lbl(QStringLiteral("Notes (Optional)")));
        draft->notes = tf({.hint = QStringLiteral("Additional instructions...")});
        draft->notes->setText(draft->notesText);
        draft->notes->setObjectName(QStringLiteral("notes"));
        column->addWidget(draft->notes);
        return w;
    };
    // A plain function that returns a task: the values are gathered before it returns, and the
    // inner coroutine gets its own copy of them.
    auto action = [this, draft]() -> QCoro::Task<void> {
        // Typing notes does not redraw, so notesText can lag behind the field. The field is read
        // when it still exists, and the carried text is the fallback.
        const json::object sent = jobject({{"userId", draft->staff}, {"shiftTypeId", draft->type}, {"siteId", draft->site},
                                           {"shiftDate", draft->date},
                                           {"notes", draft->notes ? draft->notes->text() : draft->notesText}});
        return [](ShiftsAdminScreen *self, json::object sent) -> QCoro::Task<void> {
            auto assigning = guarded(self, self->run([self, sent] {
                return discarded(self->call(QStringLiteral("POST"), "/api/shifts", json::value(sent)));
            }, QStringLiteral("Shift assigned successfully")));
            // Reloads the roster only after success, and as a task of its own, so the action ends
            // without waiting for the new rows.
            if (co_await std::move(assigning))
                spawn(self, self->rosterLoad());
        }(this, sent);
    };
    // The date is not tested because it starts filled with the roster's day, and notes are
    // optional.
    auto asking = guarded(this, dialog(QStringLiteral("Assign Staff Shift"), body, QStringLiteral("Assign Shift"), action,
                                       {.enabled = [draft] { return !draft->staff.isEmpty() && !draft->type.isEmpty() && !draft->site.isEmpty(); }}));
    co_await std::move(asking);
}

// Serves both create and edit: without a type it opens with defaults and posts a new one, with a
// type it opens with the stored values and patches that id.
QCoro::Task<void> ShiftsAdminScreen::_typeForm(std::optional<json::object> type)
{
    // Holds no text, just pointers to the current fields, which turn null when a field is
    // destroyed. Every reader below therefore checks them first.
    struct Draft
    {
        QPointer<TextField> name, code, start, end;
    };
    auto draft = std::make_shared<Draft>();
    // A type stored with snake-case times only opens with them, so Save keeps them.
    const QString start = type ? staffrules::typeTime(*type, true) : QString();
    const QString end = type ? staffrules::typeTime(*type, false) : QString();
    // In the order name, code, start, end. An empty time gets a default even when editing: a type
    // with start 06:00 and no end opens as 06:00 and 17:00, and Save sends both.
    const QString initial[] = {type ? J(*type)["name"].str() : QString(), type ? J(*type)["code"].str() : QString(),
                               start.isEmpty() ? QStringLiteral("08:00") : start, end.isEmpty() ? QStringLiteral("17:00") : end};
    auto body = [this, draft, initial](std::function<void()> redraw) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        auto field = [&](const QString &label, const QString &hint, const QString &text, const char *name, bool pick) {
            column->addWidget(lbl(label));
            TextField *f = tf({.hint = hint});
            // Set before textChanged is connected, so filling the field does not ask for a redraw
            // in the middle of a build.
            f->setText(text);
            f->setObjectName(QString::fromLatin1(name));
            // Name and Code redraw at each change because the Save button depends on them. The two
            // time fields skip that and get a Pick button.
            if (!pick) {
                connect(f, &TextField::textChanged, w, [redraw](const QString &) { redraw(); });
                column->addWidget(f);
                return f;
            }
            auto *row = new QHBoxLayout;
            row->addWidget(f, 1);
            QPointer<TextField> target(f);
            QPushButton *p = btn(QStringLiteral("Pick"), [this, target] {
                spawn(this, [](ShiftsAdminScreen *self, QPointer<TextField> target) -> QCoro::Task<void> {
                    if (!target)
                        co_return;
                    auto picking = guarded(self, pickTime(self, staffrules::pickStart(target->text())));
                    const std::optional<QTime> at = co_await std::move(picking);
                    // The field may have been destroyed while the picker was open, so it is
                    // checked again after the wait. Five past seven is written as 07:05, the same
                    // form as the defaults.
                    if (at && target)
                        target->setText(at->toString(QStringLiteral("HH:mm")));
                }(this, target));
            });
            p->setObjectName(QString::fromLatin1(name) + QStringLiteral("Pick"));
            row->addWidget(p);
            column->addLayout(row);
            return f;
        };
        // The fields keep what was typed across a redraw (the Save button following Name and Code).
        auto keep = [](const QPointer<TextField> &f, const QString &fallback) { return f ? f->text() : fallback; };
        // On the first build the pointers are null and the initial texts are used. Later, a field
        // that still exists wins even when the user has emptied it, so the defaults do not come
        // back.
        const QString texts[] = {keep(draft->name, initial[0]), keep(draft->code, initial[1]), keep(draft->start, initial[2]),
                                 keep(draft->end, initial[3])};
        draft->name = field(QStringLiteral("Name"), QStringLiteral("e.g. Day Shift"), texts[0], "name", false);
        draft->code = field(QStringLiteral("Code"), QStringLiteral("e.g. DAY"), texts[1], "code", false);
        draft->start = field(QStringLiteral("Default Start Time"), QString(), texts[2], "start", true);
        draft->end = field(QStringLiteral("Default End Time"), QString(), texts[3], "end", true);
        return w;
    };
    // Only a stored boolean false counts as inactive; a missing value, another kind of value or a
    // new type counts as active. The form has no control for this, so editing an inactive type
    // sends false again.
    const bool active = !(type && jsonio::find(*type, "isActive") && jsonio::find(*type, "isActive")->is_bool()
                          && !jsonio::find(*type, "isActive")->get_bool());
    const std::optional<QString> id = type ? std::optional<QString>(J(*type)["id"].str()) : std::nullopt;
    auto action = [this, draft, active, id]() -> QCoro::Task<void> {
        auto text = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
        const json::object sent = jobject({{"name", text(draft->name)}, {"code", text(draft->code)},
                                           {"defaultStartTime", text(draft->start)}, {"defaultEndTime", text(draft->end)},
                                           {"isActive", active}});
        return [](ShiftsAdminScreen *self, json::object sent, std::optional<QString> id) -> QCoro::Task<void> {
            // The id decides the request and the message alike: with one it is a PATCH to that
            // type, without one a POST to the collection.
            auto saving = guarded(self, self->run([self, sent, id] {
                return discarded(id ? self->call(QStringLiteral("PATCH"), ApiPath("/api/shifts/types/{}", *id), json::value(sent))
                                    : self->call(QStringLiteral("POST"), "/api/shifts/types", json::value(sent)));
            }, QStringLiteral("Shift type ") + (id ? QStringLiteral("updated") : QStringLiteral("created"))));
            // The roster load also reads the shift types, so it refreshes the cards on the third
            // tab.
            if (co_await std::move(saving))
                spawn(self, self->rosterLoad());
        }(this, sent, id);
    };
    // The pointers are tested before use because they are null until the body has been built. The
    // times do not hold Save back.
    auto asking = guarded(this, dialog(type ? QStringLiteral("Edit Shift Type") : QStringLiteral("Create Shift Type"), body,
                                       QStringLiteral("Save"), action,
                                       {.enabled = [draft] { return draft->name && draft->code && !draft->name->text().isEmpty()
                                                                    && !draft->code->text().isEmpty(); }}));
    co_await std::move(asking);
}
