// The staff directory's account actions: state, role, supervisor, specialty, password reset,
// deletion, visiting doctors and the signed-in user's own password. Each reports in the screen's
// message bar; those that change the list reload it.
#include "screens/staff/staff_screen.h"

#include "core/api/desktop_api.h"
#include "kit/look.h"
#include "kit/plain_text.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString nameOf(const json::object &account) { return J(account)["fullName"].str(); }
QString idOf(const json::object &account) { return J(account)["id"].str(); }

} // namespace

// The account comes in by value because the coroutine goes on after the row handler that started
// it has returned. The copy in the coroutine's frame stays readable across each co_await, even
// when a reload replaces the list the row came from.
QCoro::Task<void> StaffScreen::_toggle(json::object account)
{
    // The hold is shared with _supervisor: while one of the two is still sending, a press on
    // either button is dropped without a message. Without it, two quick presses would both read
    // the same listed state and send the same value twice.
    auto hold = m_writing.tryHold();
    if (!hold)
        co_return;
    // The new state is the opposite of what the row showed, not of what the server holds at this
    // moment: a row listed as active sends isActive false.
    const bool next = !J(account)["isActive"].flag();
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/users/{}", idOf(account)), json::value(jobject({{"isActive", next}})))); }));
    // False means the request failed and write has already put the reason in the message bar, so
    // there is nothing to add and nothing to reload.
    if (!co_await std::move(sending))
        co_return;
    hold.reset(); // the write is done: the next press may start while the list reloads
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

QCoro::Task<void> StaffScreen::_changeRole(json::object account)
{
    const QString present = J(account)["role"].str();
    // Shared between this coroutine and the dropdown's callback, which writes it while the
    // coroutine waits on the dialog. It starts as the present role, so a dialog saved untouched
    // can be told from a real change.
    auto chosen = std::make_shared<QString>(present);
    Options choices;
    // The present role is in the choices even when it can't be assigned to others. For a
    // RADIOLOGIST the 13 assignable roles are followed by RADIOLOGIST, so the dropdown has an
    // entry to start on.
    for (const QString &code : roleChoices(present))
        choices.append({code, roleWords(code)});
    auto body = [this, chosen, choices](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Role")));
        QComboBox *role = dd(*chosen, choices, [chosen](std::optional<QString> v) {
            // An empty selection leaves the last chosen code standing, so the request can't go out
            // without a role.
            if (v)
                *chosen = *v;
        });
        role->setObjectName(QStringLiteral("role"));
        column->addWidget(role);
        return w;
    };
    auto asking = guarded(this, ask(QStringLiteral("Change role for ") + nameOf(account), body, QStringLiteral("Save"), {.width = 380}));
    // Cancelling and saving the same role end alike: no request, no message, no reload.
    if (!co_await std::move(asking) || *chosen == present)
        co_return;
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/users/{}/role", idOf(account)), json::value(jobject({{"role", *chosen}})))); }));
    if (!co_await std::move(sending))
        co_return;
    // Set before the reload starts, because _load remembers the message it finds at its start and
    // puts it back once the new list has arrived.
    setMessage(nameOf(account) + QStringLiteral(" is now ") + roleWords(*chosen) + QStringLiteral("."));
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

QCoro::Task<void> StaffScreen::_supervisor(json::object account)
{
    // The same hold as in _toggle, so a state change and a supervisor change can't be sent at the
    // same time.
    auto hold = m_writing.tryHold();
    if (!hold)
        co_return;
    const bool next = !J(account)["isSupervisor"].flag();
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/users/{}/supervisor", idOf(account)), json::value(jobject({{"isSupervisor", next}})))); }));
    if (!co_await std::move(sending))
        co_return;
    hold.reset(); // the write is done: the next press may start while the list reloads
    // The wording follows the value that was sent, as the account copy here still carries the old
    // flag.
    setMessage(next ? QStringLiteral("Supervisor privileges granted to ") + nameOf(account) + QStringLiteral(".")
                    : QStringLiteral("Supervisor privileges removed from ") + nameOf(account) + QStringLiteral("."));
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

QCoro::Task<void> StaffScreen::_specialty(json::object account)
{
    // The field doesn't exist until the dialog calls body, so the coroutine and body share a slot
    // for it. The inner QPointer turns null when the dialog's widgets are destroyed, which is why
    // the text is read through a null check afterwards.
    auto field = std::make_shared<QPointer<TextField>>();
    const QString present = J(account)["specialization"].str();
    auto body = [this, field, present](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Specialty")));
        *field = tf();
        (*field)->setText(present);
        (*field)->setObjectName(QStringLiteral("specialty"));
        column->addWidget(*field);
        return w;
    };
    auto asking = guarded(this, ask(QStringLiteral("Specialty for ") + nameOf(account), body, QStringLiteral("Save"), {.width = 380}));
    if (!co_await std::move(asking))
        co_return;
    const QString text = *field ? (*field)->text().trimmed() : QString();
    // A blank field is sent as an absent value and not as an empty string: three blanks trim to
    // nothing and give an empty optional, while " Cardiology " gives "Cardiology".
    const json::object sent = jobject({{"specialization", text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text)}});
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/users/{}", idOf(account)), json::value(sent))); }));
    if (!co_await std::move(sending))
        co_return;
    // The reload also refreshes the account data in the rows, so the next opening of this dialog
    // starts from the saved specialty.
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

QCoro::Task<void> StaffScreen::_reset(json::object account)
{
    // The label has three uses that must agree: the caption of the field, the mark that makes it
    // secret, and the key under which the typed text is found in the result.
    const QString label = QStringLiteral("New password (12+ characters)");
    auto asking = guarded(this, formDialog(this, QStringLiteral("New password for ") + nameOf(account), {label},
                                           {.okLabel = QStringLiteral("Save"), .secret = {label}}));
    const std::optional<QHash<QString, QString>> values = co_await std::move(asking);
    // No value at all means the dialog was cancelled, unlike an empty field, which goes on to the
    // length check.
    if (!values)
        co_return;
    // Trimming comes before the length check, so blanks at the ends don't count: two blanks and
    // ten letters are 12 characters as typed but 10 here, and are refused.
    const QString password = values->value(label).trimmed();
    if (password.size() < 12) {
        setMessage(QStringLiteral("The password must have at least 12 characters."));
        co_return;
    }
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/users/{}", idOf(account)), json::value(jobject({{"password", password}})))); }));
    // There is no reload, since nothing the directory's cards show depends on the password. On
    // failure write has already reported.
    if (co_await std::move(sending))
        setMessage(QStringLiteral("Password changed."));
}

QCoro::Task<void> StaffScreen::_delete(json::object account)
{
    auto field = std::make_shared<QPointer<TextField>>();
    // Taken once at the start, because the question in the dialog and the message after the
    // deletion both use it.
    const QString name = nameOf(account);
    auto body = [this, field, name](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *text = plainLabel(QStringLiteral("This will remove ") + name
                                  + QStringLiteral(" from the system. This cannot be undone. Their past records stay on file."));
        text->setWordWrap(true);
        column->addWidget(text);
        column->addWidget(lbl(QStringLiteral("Reason (required)")));
        *field = tf();
        (*field)->setObjectName(QStringLiteral("reason"));
        column->addWidget(*field);
        return w;
    };
    auto asking = guarded(this, ask(QStringLiteral("Delete user"), body, QStringLiteral("Delete"), {.destructive = true, .width = 400}));
    if (!co_await std::move(asking))
        co_return;
    const QString reason = *field ? (*field)->text().trimmed() : QString();
    // The reason is checked after the dialog has closed. A blank one sends nothing, and the user
    // has to press Delete on the row again to give one.
    if (reason.isEmpty()) {
        setMessage(QStringLiteral("Give a reason to delete a user."));
        co_return;
    }
    // The reason travels in the body of the DELETE request, while the path names the account.
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/admin/users/{}", idOf(account)), json::value(jobject({{"reason", reason}})))); }));
    if (!co_await std::move(sending))
        co_return;
    setMessage(name + QStringLiteral(" has been removed."));
    // The card goes away through this reload; the action itself never edits the list in memory.
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

QCoro::Task<void> StaffScreen::_addVisiting()
{
    // What the dialog gathers. The site is kept up to date by the dropdown's callback, while the
    // three texts are read from their fields once the dialog is answered; the pointers turn null
    // if the fields are gone by then.
    struct Draft
    {
        QString site;
        QPointer<TextField> first, last, specialization;
    };
    auto draft = std::make_shared<Draft>();
    // The first site is the default. It has to be set before body runs, as body hands it to the
    // dropdown as the starting choice.
    if (!m_sites.empty())
        draft->site = J(m_sites.front())["id"].str();
    // Copied into body, so a reload that replaces m_sites while the dialog is open doesn't disturb
    // the offered sites.
    Options sites;
    for (const json::object &site : m_sites)
        sites.append({J(site)["id"].str(), J(site)["name"].str()});
    auto body = [this, draft, sites](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *text = kitText(QStringLiteral("Add an external/visiting doctor. They appear in the visit doctor assignment list with a "
                                              "VISITING badge."),
                               TextRole::Hint);
        text->setWordWrap(true);
        column->addWidget(text);
        // Adds a caption and its field below what the column already holds, so the order of the
        // calls is the order on the screen. It captures the column by reference and must not be
        // used after body returns.
        auto field = [&](const QString &label, const char *name) {
            column->addWidget(lbl(label));
            TextField *f = tf();
            f->setObjectName(QString::fromLatin1(name));
            column->addWidget(f);
            return f;
        };
        draft->first = field(QStringLiteral("First name"), "firstName");
        draft->last = field(QStringLiteral("Last name"), "lastName");
        draft->specialization = field(QStringLiteral("Specialization"), "specialization");
        column->addWidget(lbl(QStringLiteral("Site")));
        QComboBox *site = dd(draft->site, sites, [draft](std::optional<QString> v) {
            if (v)
                draft->site = *v;
        });
        site->setObjectName(QStringLiteral("site"));
        column->addWidget(site);
        return w;
    };
    auto asking = guarded(this, ask(QStringLiteral("Register Visiting Doctor"), body, QStringLiteral("Register"), {.width = 420}));
    if (!co_await std::move(asking))
        co_return;
    auto text = [](const QPointer<TextField> &f) { return f ? f->text().trimmed() : QString(); };
    const QString first = text(draft->first), last = text(draft->last);
    // Both names are needed because the full name is built from them. The specialization may stay
    // blank.
    if (first.isEmpty() || last.isEmpty()) {
        setMessage(QStringLiteral("First and last name are required."));
        co_return;
    }
    // The full name is joined from the trimmed parts, so exactly one blank separates them: "Ada "
    // and " Obi" become "Ada Obi".
    const json::object sent = jobject({{"firstName", first}, {"lastName", last}, {"fullName", first + QLatin1Char(' ') + last},
                                       {"specialization", text(draft->specialization)}, {"siteId", draft->site}});
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/visiting-doctors"), json::value(sent))); }));
    if (!co_await std::move(sending))
        co_return;
    // _load reads the visiting doctors along with the staff, so the new doctor shows up in the
    // card below the directory.
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

QCoro::Task<void> StaffScreen::_mine()
{
    // As in _reset, each label is also the key of its value and the mark of a secret field, so
    // both are kept as constants.
    const QString current = QStringLiteral("Current password"), next = QStringLiteral("New password (12+ characters)");
    auto asking = guarded(this, formDialog(this, QStringLiteral("Change my password"), {current, next},
                                           {.okLabel = QStringLiteral("Save"), .secret = {current, next}}));
    const std::optional<QHash<QString, QString>> values = co_await std::move(asking);
    if (!values)
        co_return;
    const QString newPassword = values->value(next).trimmed();
    // The length is that of the trimmed text, which is also what gets sent, so the check and the
    // request agree.
    if (newPassword.size() < 12) {
        setMessage(QStringLiteral("The new password must have at least 12 characters."));
        co_return;
    }
    // The current password goes as typed: sign-in keeps blanks, so a trimmed one could be refused.
    const json::object sent = jobject({{"currentPassword", values->value(current)}, {"newPassword", newPassword}});
    // This goes to the signed-in user's own endpoint and carries no account id, unlike _reset,
    // which names the account in its path.
    auto sending = guarded(this, write([=, this] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/auth/change-password"), json::value(sent))); }));
    if (co_await std::move(sending))
        setMessage(QStringLiteral("Your password was changed."));
}
