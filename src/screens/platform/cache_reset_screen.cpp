// "Cache & Reset": the database statistics and the two maintenance operations.
#include "screens/platform/cache_reset_screen.h"

#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/platform/platform_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

} // namespace

// Turns the flat fields of the reply into tiles, so a field the backend adds shows up without a
// change here.
QList<QPair<QString, QString>> CacheResetScreen::statTiles(const json::object &stats)
{
    QList<QPair<QString, QString>> tiles;
    for (const auto &entry : stats) {
        const json::value &v = entry.value();
        // Nested objects, arrays and nulls have no single value to show and are left out: a reply
        // with a size, a table count and a nested details object gives two tiles.
        if (!(v.is_number() || v.is_bool() || v.is_string()))
            continue;
        // The key is converted with its explicit length, because a string view need not end in a
        // null character.
        tiles << qMakePair(QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())), J(v).str());
    }
    return tiles;
}

CacheResetScreen::CacheResetScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(heading(QStringLiteral("Database statistics")));
    // The statistics get a layout of their own, so redraw() can swap them without touching the
    // buttons below.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_body);
    page->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton *clear = btn(QStringLiteral("Clear caches"), [this] {
        spawn(this, _act(QStringLiteral("Clear caches"), QStringLiteral("/api/admin/cache/clear"), QStringLiteral("Caches cleared"),
                         QStringLiteral("Clears the server caches. Data is not deleted.")));
    }, {.icon = KitIcons::icon(Icon::Sparkle, KitColors::ink)});
    clear->setObjectName(QStringLiteral("clearCaches"));
    buttons->addWidget(clear);
    QPushButton *maintenance = btn(QStringLiteral("Database maintenance"), [this] {
        spawn(this, _act(QStringLiteral("Database maintenance"), QStringLiteral("/api/admin/cache/db-maintenance"), QStringLiteral("Maintenance started"),
                         QStringLiteral("Runs database maintenance (vacuum / analyse). It can take a while.")));
    }, {.icon = KitIcons::icon(Icon::Wrench, KitColors::ink)});
    maintenance->setObjectName(QStringLiteral("databaseMaintenance"));
    buttons->addWidget(maintenance);
    buttons->addStretch(1);
    page->addLayout(buttons);
    page->addStretch(1);
    redraw();
    spawn(this, _load());
}

// Nothing is reset before the request, so during a reload the earlier tiles or error stay visible
// until the reply is in.
QCoro::Task<void> CacheResetScreen::_load()
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/cache/db-stats")));
    if (got.value) {
        m_stats = std::move(*got.value);
        // redraw() looks at the error first, so an old one left standing would hide the new
        // statistics.
        m_error.reset();
    } else {
        // The statistics read before stay, unshown, until a load succeeds again.
        m_error = failureText(got.failure);
    }
    redraw();
}

// Shows the explanation in a dialog whose Run button posts to the given path. The form is held by
// this coroutine until the dialog has ended.
QCoro::Task<void> CacheResetScreen::_act(QString title, QString path, QString successText, QString explanation)
{
    auto form = std::make_shared<DialogForm>();
    form->note(explanation, TextRole::Body);
    // Path and success text are captured by value, since the action runs later, on the press of
    // Run.
    Action operate = [this, path, successText]() -> QCoro::Task<void> {
        auto running = guarded(this, WebKit::run([this, path]() -> QCoro::Task<void> { return discarded(call(QStringLiteral("POST"), ApiPath(path))); },
                                                 successText));
        // The statistics are read again only if the operation succeeded; after a failure the tiles
        // stay as they are.
        if (co_await std::move(running))
            co_await guarded(this, _load());
    };
    co_await guarded(this, dialog(title, form->body(), QStringLiteral("Run"), operate, {.width = 440, .awaitAction = true}));
}

// Picks one of three views, in this order: the error, the spinner while no statistics have arrived
// yet, and the tiles. The error wins even when older statistics are still held.
void CacheResetScreen::redraw()
{
    QWidget *fresh = nullptr;
    if (m_error) {
        QLabel *error = kitText(*m_error, TextRole::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        fresh = error;
    } else if (!m_stats) {
        fresh = centredSpinner();
        fresh->setObjectName(QStringLiteral("loading"));
    } else {
        fresh = new QWidget;
        fresh->setObjectName(QStringLiteral("tiles"));
        auto *flow = new FlowLayout(fresh, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto &[label, value] : statTiles(*m_stats)) {
            QWidget *tile = stat(label, value);
            tile->setFixedWidth(220);
            flow->addWidget(tile);
        }
    }
    // The view now shown is remembered, as the next redraw has to hand it over for replacement.
    m_state = swapView(m_body, m_state, fresh);
}
