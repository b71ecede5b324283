/*
 * Builds the small widgets that the set-up screens repeat and carries out their shared requests to
 * the API. The asynchronous functions borrow the caller's WebKit, tie their waits to its screen
 * and answer with a bool. A delete passes through the confirmation first, while a save goes
 * straight to the kit's runner.
 */
#include "screens/orgsetup/setup_parts.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/busy_guard.h"
#include "kit/look.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"

#include <QLabel>

#include <QToolButton>
#include <QVBoxLayout>

namespace SetupParts {

QVBoxLayout *pageBody(QWidget *screen, int spacing)
{
    QVBoxLayout *page = scrollingPage(screen);
    auto *body = new QVBoxLayout;
    body->setSpacing(spacing);
    page->addLayout(body);
    // The stretch follows the body in the outer page layout, so short content stays at the top and
    // callers can add to the body without meeting it.
    page->addStretch(1);
    return body;
}

QToolButton *iconButton(Icon icon, const QColor &colour, const QString &tip, const QString &name)
{
    return iconButton(KitIcons::icon(icon, colour), tip, name);
}

QToolButton *iconButton(const QIcon &icon, const QString &tip, const QString &name)
{
    auto *b = new QToolButton;
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setObjectName(name);
    return b;
}

QString idOf(const json::object &record) { return J(record)["id"].str(); }

QCoro::Task<bool> loadSites(WebKit &kit, Records *sites)
{
    auto asking = outcome(kit.screen(), kit.api()->listSites());
    const Outcome<json::object> got = co_await std::move(asking);
    if (!got.value)
        co_return false;
    *sites = rows(*got.value);
    co_return true;
}

QCoro::Task<bool> confirm(WebKit &kit, QString text)
{
    auto asking = guarded(kit.screen(), kit.ask(QString(), [text](std::function<void()>) -> QWidget * {
        QLabel *l = kitText(text, TextRole::Body);
        l->setWordWrap(true);
        return l;
    }, QStringLiteral("OK")));
    co_return co_await std::move(asking);
}

QCoro::Task<bool> saveRecord(WebKit &kit, QString collection, std::optional<QString> id, json::object body, QString done,
                             BusyGuard *creating)
{
    WebKit *k = &kit;
    Action work = [k, collection, id, body]() -> QCoro::Task<void> {
        if (!id)
            return discarded(k->call(QStringLiteral("POST"), ApiPath(collection), json::value(body)));
        // With collection "/api/departments" and id "d7", the template is "/api/departments/{}"
        // and the id fills the braces.
        return discarded(k->call(QStringLiteral("PATCH"), ApiPath(QStringView(collection + QStringLiteral("/{}")), *id), json::value(body)));
    };
    // The choice rests on the pointer alone, so an update that is given a guard is held as well.
    auto saving = creating ? guarded(kit.screen(), kit.runHeld(*creating, work, done)) : guarded(kit.screen(), kit.run(work, done));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> removeRecord(WebKit &kit, QString question, QString collection, QString id, QString done)
{
    auto asking = confirm(kit, std::move(question));
    // Without a confirmed question no request is sent.
    if (!co_await std::move(asking))
        co_return false;
    WebKit *k = &kit;
    auto step = guarded(kit.screen(), kit.run([k, collection, id]() -> QCoro::Task<void> {
        return discarded(k->call(QStringLiteral("DELETE"), ApiPath(QStringView(collection + QStringLiteral("/{}")), id)));
    }, done));
    co_return co_await std::move(step);
}

} // namespace SetupParts
