// What the pharmacy's prescription tabs (the queue and its actions, the returns review, the
// verification) share.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/columns.h"
#include "kit/look.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <functional>

namespace rxparts {

// The roles that may restore a cancelled item and decide a return.
inline const QSet<QString> kRestoreRoles = {
    QStringLiteral("PHARMACIST"), QStringLiteral("PHARMACY_ADMIN"), QStringLiteral("PHARMACY_TECH"),
    QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),      QStringLiteral("INSTITUTIONAL_OWNER"),
    QStringLiteral("PLATFORM_SUPER_ADMIN"),
};

inline QString patientName(const json::object &item)
{
    if (!J(item)["patient"].isObject())
        return QStringLiteral("Unknown Patient");
    return J(item)["patient"]["firstName"].str() + QLatin1Char(' ') + J(item)["patient"]["lastName"].str();
}

inline QLabel *grey(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::Note);
    label->setWordWrap(true);
    return label;
}

// The body of a tab of request cards, `spacing` apart: `busy` (when given) while it loads, the
// `empty` text when it holds none, and the cards, which show under `busy` only where
// `cardsWhileLoading` (a reload after an action keeps them on show).
inline QWidget *cardsView(int spacing, QWidget *busy, QLabel *empty, const Records &records,
                          const std::function<QWidget *(const json::object &)> &card, bool cardsWhileLoading)
{
    QWidget *view = column(spacing);
    QVBoxLayout *layout = columnOf(view);
    if (busy)
        layout->addWidget(busy);
    if (records.empty() && !busy)
        layout->addWidget(empty);
    else
        delete empty;
    if (!busy || cardsWhileLoading)
        for (const json::object &request : records)
            layout->addWidget(card(request));
    layout->addStretch(1);
    return view;
}

} // namespace rxparts
