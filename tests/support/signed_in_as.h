// A screen test's api signed in as one of the recorded roles: an access token naming the role and
// the grants the seeded stand-in gives that role (the recorded home-permissions-<role> reply), as
// the home screen hands them to every page after sign-in.
#pragma once

#include "core/api/desktop_api.h"
#include "core/grants.h"
#include "support/fake_backend.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

inline void signInAs(DesktopApi *api, const QString &role)
{
    const QByteArray payload = QByteArray(R"({"userId":"me","role":")") + role.toUtf8() + R"("})";
    api->setAccessToken(QStringLiteral("h.")
                        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                        + QStringLiteral(".s"));
    Grants::set(api, Grants::fromReply(FakeBackend::recorded(QStringLiteral("home-permissions-") + role.toLower()).as_object()));
}

// The reason a control shows for being refused; empty when it is not.
inline QString refusedBecause(const QWidget *control)
{
    return control ? control->property("refusedBecause").toString() : QStringLiteral("(no control)");
}
