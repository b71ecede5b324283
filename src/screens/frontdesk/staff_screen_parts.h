// What the front desk's staff screens (walk-in requests, equipment) share.
#pragma once

#include "core/json.h"
#include "kit/look.h"
#include "kit/web_kit.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <array>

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

inline QPair<QColor, QColor> plainBadge(const json::object &) { return {KitColors::Tones::plain.bg, KitColors::Tones::plain.fg}; }

} // namespace staffparts
