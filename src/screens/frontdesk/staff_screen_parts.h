// What the front desk's staff screens (walk-in requests, equipment) share.
#pragma once

#include "core/json.h"
#include "kit/look.h"
#include "kit/staff_text.h"
#include "kit/web_kit.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace staffparts {

inline QString orElse(const QString &text, const QString &fallback) { return text.isEmpty() ? fallback : text; }

// Today's local date, "YYYY-MM-DD".
inline std::string today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

inline QString str(const json::object &o, const char *key) { return jtext(jf(o, key)); }

// The lists of replies asked for at once, awaited in order; one that failed is empty.
template<std::size_t N>
QCoro::Task<std::array<Records, N>> rowsOrEmpty(std::array<QCoro::Task<Outcome<json::object>>, N> asked)
{
    std::array<Records, N> lists;
    for (std::size_t i = 0; i < N; ++i) {
        Outcome<json::object> reply = co_await std::move(asked[i]);
        if (reply.value)
            lists[i] = rows(std::move(*reply.value));
    }
    co_return lists;
}

// What a staff screen reads at its start: the first site's id, then that site's lists, asked for
// at once by `ask` with the site's query; a list that failed is empty. Without a site, its failure.
template<std::size_t N>
struct SiteLists
{
    std::optional<QString> siteId;
    std::exception_ptr failure;
    std::array<Records, N> lists;
};

template<std::size_t N>
QCoro::Task<SiteLists<N>> readSiteLists(WebKit &kit, std::function<std::array<QCoro::Task<Outcome<json::object>>, N>(const Query &)> ask)
{
    SiteLists<N> read;
    auto site = outcome(kit.screen(), firstSiteId(kit.api()));
    Outcome<QString> siteId = co_await std::move(site);
    if (!siteId.value) {
        read.failure = siteId.failure;
        co_return read;
    }
    read.siteId = siteId.value;
    auto reading = rowsOrEmpty<N>(ask(Query().add(QStringLiteral("site_id"), *siteId.value)));
    read.lists = co_await std::move(reading);
    co_return read;
}

inline QPair<QColor, QColor> plainBadge(const json::object &) { return {KitColors::Tones::plain.bg, KitColors::Tones::plain.fg}; }

} // namespace staffparts
