// What the pharmacy's prescription tabs (the queue and its actions, the returns review, the
// verification) share.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/look.h"

#include <QLabel>
#include <QSet>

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

} // namespace rxparts
