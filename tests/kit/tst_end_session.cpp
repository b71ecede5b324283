// Signing out leaves nothing of the session behind: the next user's requests carry no bearer, no
// extra header and no acting-for organisation of the last one.
#include "core/api/api_extras.h"
#include "core/session.h"
#include "kit/end_session.h"
#include "kit/network_kit.h"
#include "support/fake_backend.h"

#include <QtTest>

class TestEndSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ActAs::exit();
        ApiExtras::headers.clear();
        NetScope::scopeOrgId.reset();
    }

    void nothingOfTheSessionStaysBehind()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), 200, json::object());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), 401, json::object());
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("the-old-token"));
        ActAs::enter(QStringLiteral("org-7"), QStringLiteral("Kampala Clinic"));
        ApiExtras::headers.set(QStringLiteral("x-mfa-step-up"), QStringLiteral("654321"));
        NetScope::scopeOrgId = QStringLiteral("org-9");

        endSession(api.get());

        QVERIFY(!api->accessToken());
        QVERIFY(!ActAs::current());
        QVERIFY(ApiExtras::headers.isEmpty());
        QVERIFY(!NetScope::scopeOrgId);
        // The backend was asked to forget the token, with that token.
        QVERIFY(backend.waitForRequests(1));
        const FakeBackend::Request revoke = backend.requests().constFirst();
        QCOMPARE(revoke.method, QStringLiteral("POST"));
        QCOMPARE(revoke.header(QStringLiteral("authorization")), QStringLiteral("Bearer the-old-token"));

        // The next authenticated request carries nothing of the session.
        settle(api->getMe());
        QVERIFY(backend.waitForRequests(2));
        const FakeBackend::Request next = backend.lastRequest();
        QVERIFY(!next.hasHeader(QStringLiteral("authorization")));
        QVERIFY(!next.hasHeader(QStringLiteral("x-act-as-org")));
        QVERIFY(!next.hasHeader(QStringLiteral("x-mfa-step-up")));
    }

    void withoutAClientTheRestIsClearedAllTheSame()
    {
        ActAs::enter(QStringLiteral("org-7"), QStringLiteral("Kampala Clinic"));
        ApiExtras::headers.set(QStringLiteral("x-mfa-step-up"), QStringLiteral("654321"));
        endSession(nullptr);
        QVERIFY(!ActAs::current());
        QVERIFY(ApiExtras::headers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEndSession)
#include "tst_end_session.moc"
