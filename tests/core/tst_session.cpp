// Token claims, role predicates and acting for an organisation.
#include "core/api/api_extras.h"
#include "core/session.h"

#include <QtTest>

namespace {

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString token(const QByteArray &payloadJson)
{
    return b64(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + b64(payloadJson) + QStringLiteral(".sig");
}

using OptText = std::optional<QString>;

} // namespace

Q_DECLARE_METATYPE(OptText)

class TestSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void claims_data()
    {
        QTest::addColumn<OptText>("token");
        QTest::addColumn<OptText>("role");
        QTest::addColumn<OptText>("userId");
        QTest::addColumn<OptText>("firstName");
        const OptText none;
        QTest::newRow("full") << OptText(token(R"({"role":"DOCTOR","userId":"u1","sub":"s1","name":"Amina Nakato Okello"})"))
                              << OptText("DOCTOR") << OptText("u1") << OptText("Amina");
        QTest::newRow("sub when no userId") << OptText(token(R"({"sub":"s1","fullName":"  Peter  Ouma"})"))
                                            << none << OptText("s1") << OptText("Peter");
        QTest::newRow("numeric claims") << OptText(token(R"({"role":7,"userId":12,"sub":"s1","name":5})"))
                                        << none << none << none;
        QTest::newRow("no token") << none << none << none << none;
        QTest::newRow("one segment") << OptText(b64(R"({"role":"DOCTOR"})")) << none << none << none;
        QTest::newRow("bad base64url") << OptText(QStringLiteral("a.%%%%.c")) << none << none << none;
        QTest::newRow("payload not an object") << OptText(token(R"(["DOCTOR"])")) << none << none << none;
        QTest::newRow("payload not json") << OptText(token("role=DOCTOR")) << none << none << none;
        QTest::newRow("empty payload segment") << OptText(QStringLiteral("a..c")) << none << none << none;
    }

    void claims()
    {
        QFETCH(OptText, token);
        QFETCH(OptText, role);
        QFETCH(OptText, userId);
        QFETCH(OptText, firstName);
        QCOMPARE(roleFromToken(token), role);
        QCOMPARE(userIdFromToken(token), userId);
        QCOMPARE(userNameFromToken(token), firstName);
    }

    void roleLabels_data()
    {
        QTest::addColumn<OptText>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << OptText() << "Staff";
        QTest::newRow("two words") << OptText("MEDICAL_DIRECTOR") << "Medical Director";
        QTest::newRow("one word") << OptText("CASHIER") << "Cashier";
        QTest::newRow("double underscore") << OptText("CASHIER__EXTRA") << "Cashier  Extra";
        QTest::newRow("custom lower case") << OptText("ward_clerk") << "Ward Clerk";
        QTest::newRow("empty") << OptText("") << "";
    }

    void roleLabels()
    {
        QFETCH(OptText, role);
        QFETCH(QString, label);
        QCOMPARE(roleLabel(role), label);
    }

    void predicates_data()
    {
        QTest::addColumn<OptText>("role");
        QTest::addColumn<bool>("adminPortal");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("platform");
        QTest::newRow("platform super") << OptText("PLATFORM_SUPER_ADMIN") << false << true << true;
        QTest::newRow("platform support") << OptText("PLATFORM_SUPPORT_ADMIN") << false << true << true;
        QTest::newRow("owner") << OptText("INSTITUTIONAL_OWNER") << true << true << false;
        QTest::newRow("org admin") << OptText("ORG_ADMIN") << true << true << false;
        QTest::newRow("site admin") << OptText("SITE_ADMIN") << true << true << false;
        QTest::newRow("medical director") << OptText("MEDICAL_DIRECTOR") << false << true << false;
        QTest::newRow("doctor") << OptText("DOCTOR") << false << false << false;
        QTest::newRow("cashier") << OptText("CASHIER") << false << false << false;
        QTest::newRow("none") << OptText() << false << false << false;
        QTest::newRow("lower case is not a role") << OptText("org_admin") << false << false << false;
    }

    void predicates()
    {
        QFETCH(OptText, role);
        QFETCH(bool, adminPortal);
        QFETCH(bool, admin);
        QFETCH(bool, platform);
        QCOMPARE(usesAdminPortal(role), adminPortal);
        QCOMPARE(isAdminRole(role), admin);
        QCOMPARE(isPlatformRole(role), platform);
    }

    void actingForAnOrganisation()
    {
        QObject listenerOwner;
        int told = 0;
        ActAs::listen(&listenerOwner, [&] { ++told; });
        ApiExtras::headers.clear();

        ActAs::enter(QStringLiteral("org-7"), QStringLiteral("Kampala Clinic"));
        QCOMPARE(ApiExtras::headers.value(QStringLiteral("X-Act-As-Org")), QStringLiteral("org-7"));
        QCOMPARE(ActAs::current()->name, QStringLiteral("Kampala Clinic"));
        QCOMPARE(told, 1);

        ActAs::enter(QStringLiteral("org-8"), QStringLiteral("Gulu Hospital"));
        QCOMPARE(ApiExtras::headers.value(QStringLiteral("X-Act-As-Org")), QStringLiteral("org-8"));
        QCOMPARE(ApiExtras::headers.entries().size(), 1);
        QCOMPARE(told, 2);

        ActAs::exit();
        QVERIFY(!ApiExtras::headers.contains(QStringLiteral("X-Act-As-Org")));
        QVERIFY(!ActAs::current());
        QCOMPARE(told, 3);
        ActAs::exit(); // nothing to leave: nobody is told
        QCOMPARE(told, 3);
    }

    void listenersGoWithTheirContext()
    {
        int told = 0;
        {
            QObject gone;
            ActAs::listen(&gone, [&] { ++told; });
        }
        ActAs::enter(QStringLiteral("o"), QStringLiteral("O"));
        ActAs::exit();
        QCOMPARE(told, 0);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
