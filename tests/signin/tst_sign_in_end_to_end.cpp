// From a fresh computer to the dashboard and back, against the real stand-in: welcome → set up →
// sign in → dashboard → sign out. Real widgets, driven as a user would.
#include "core/agent/startup_log.h"
#include "core/async.h"
#include "core/api/api_exception.h"
#include "core/api/api_extras.h"
#include "core/api/desktop_api.h"
#include "core/session.h"
#include "shell/startup.h"
#include "core/platform/platform_services.h"
#include "screens/orgsetup/sites_screen.h"
#include "shell/home_screen.h"
#include "screens/signin/login_screen.h"
#include "shell/navigation.h"
#include "screens/signin/welcome_screen.h"
#include "support/agent_fixture.h"
#include "support/fake_backend.h"
#include "support/memory_secure_storage.h"
#include "support/widget_lookup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

class SignInEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshComputerToDashboardAndBack()
    {
        PlatformServices::setSecureStorage(std::make_unique<MemorySecureStorage>());
        QTemporaryDir data;
        StartupState::Options options;
        options.installDir = QStringLiteral(VELTORA_BUILD_BIN_DIR);
        options.dataDir = data.filePath(QStringLiteral("data"));
        options.appVersion = QStringLiteral("0.1.0");
        options.readyLimit = 60s;
        options.disposeGrace = 5s;
        StartupLog log(data.filePath(QStringLiteral("startup.log")));
        StartupState state(options, &log);
        MainWindow window(&state);
        window.show();
        state.begin();
        QTRY_COMPARE_WITH_TIMEOUT(state.phase(), StartupState::Phase::Decided, 60000);
        QCOMPARE(state.decision(), StartupState::Decision::Welcome);

        // Welcome: set this computer up with its first administrator.
        auto *welcome = qobject_cast<WelcomeScreen *>(window.decidedPage());
        QVERIFY(welcome);
        const QString password = QStringLiteral("correct horse 42");
        typeText(fieldWithHint(welcome, QStringLiteral("e.g. Kampala Family Clinic")), QStringLiteral("Lira Family Clinic"));
        typeText(fieldWithHint(welcome, QStringLiteral("e.g. Grace Nakato")), QStringLiteral("Grace Nakato"));
        typeText(fieldWithHint(welcome, QStringLiteral("name@example.com")), QStringLiteral("grace@lira.example"));
        typeText(fieldWithHint(welcome, QStringLiteral("At least 10 characters")), password);
        typeText(fieldWithHint(welcome, QStringLiteral("Type the password again")), password);
        QPushButton *setUp = buttonWithText(welcome, QStringLiteral("Set up this computer"));
        QVERIFY(setUp);
        QTest::mouseClick(setUp, Qt::LeftButton);

        // Sign-in, with the e-mail carried over.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(window.decidedPage()), 20000);
        auto *login = qobject_cast<LoginScreen *>(window.decidedPage());
        QTRY_VERIFY(fieldWithHint(login, QStringLiteral("name@example.com")));
        QCOMPARE(fieldWithHint(login, QStringLiteral("name@example.com"))->text(), QStringLiteral("grace@lira.example"));
        typeText(fieldWithHint(login, QStringLiteral("Your password")), password);
        QTest::mouseClick(buttonWithText(login, QStringLiteral("Sign in")), Qt::LeftButton);

        // The administrator may work at both seeded sites: choose the clinic (the agent restarts
        // the backend for it and the client follows).
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(login, QStringLiteral("Continue")), 20000);
        QTest::mouseClick(buttonWithText(login, QStringLiteral("Continue")), Qt::LeftButton);

        // Home, landing on the sites page (the administrators' first page) with both seeded sites.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(window.decidedPage()), 30000);
        auto *home = qobject_cast<HomeScreen *>(window.decidedPage());
        // On a miss, say which page it is and what the home screen's message bar reports.
        const auto landedWhere = [home] {
            QString where = home->currentPage() ? QString::fromLatin1(home->currentPage()->metaObject()->className())
                                                : QStringLiteral("no page");
            if (auto *message = home->findChild<QLabel *>(QStringLiteral("homeMessage")); message && !message->isHidden())
                where += QStringLiteral(": ") + message->text();
            return where.toUtf8();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(qobject_cast<SitesScreen *>(home->currentPage()), landedWhere().constData(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<SitesScreen *>(home->currentPage())->sites().size(), std::size_t(2), 20000);
        QVERIFY(state.api()->accessToken().has_value());
        const QString token = *state.api()->accessToken();
        bool nameShown = false;
        for (QLabel *label : home->findChildren<QLabel *>())
            nameShown = nameShown || label->text() == QStringLiteral("Grace Nakato");
        QVERIFY(nameShown);

        // Sign out: back to sign-in with nothing of the user left behind, also what a platform
        // user acting for an organisation and a step-up code put in the headers.
        ActAs::enter(QStringLiteral("org-7"), QStringLiteral("Kampala Clinic"));
        ApiExtras::headers.set(QStringLiteral("x-mfa-step-up"), QStringLiteral("654321"));
        QTest::mouseClick(buttonWithText(home, QStringLiteral("Sign out")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(window.decidedPage()), 20000);
        QVERIFY(!state.api()->accessToken());
        QVERIFY(ApiExtras::headers.isEmpty());
        QVERIFY(!ActAs::current());

        // The backend forgot the token too: it no longer opens anything.
        DesktopApi probe(state.api()->port(), state.api()->desktopToken());
        probe.setAccessToken(token);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                auto me = settle(probe.getMe(), 20000);
                auto refused = me.errorAs<ApiException>();
                return refused && refused->code == QStringLiteral("UNAUTHENTICATED");
            }(),
            10000);

        // Signed in again, the session is ended elsewhere (revoked): the next request of a page is
        // refused and the window returns to sign-in with the backend's message.
        login = qobject_cast<LoginScreen *>(window.decidedPage());
        typeText(fieldWithHint(login, QStringLiteral("Your password")), password);
        QTest::mouseClick(buttonWithText(login, QStringLiteral("Sign in")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(login, QStringLiteral("Continue")), 20000);
        QTest::mouseClick(buttonWithText(login, QStringLiteral("Continue")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(window.decidedPage()), 30000);
        home = qobject_cast<HomeScreen *>(window.decidedPage());
        DesktopApi elsewhere(state.api()->port(), state.api()->desktopToken());
        elsewhere.setAccessToken(*state.api()->accessToken());
        const auto signedOut = settle(elsewhere.signOut(), 20000);
        QVERIFY2(signedOut.value.has_value(), qPrintable(signedOut.finished ? spawnFailureText(signedOut.error) : QStringLiteral("no answer")));
        home->open(Navigation::Id::Profile);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(window.decidedPage()), 20000);
        QVERIFY(!state.api()->accessToken());
        bool told = false;
        for (QLabel *label : window.decidedPage()->findChildren<QLabel *>())
            told = told || label->text().contains(QStringLiteral("Your session has ended. Sign in again."));
        QVERIFY(told);

        QVERIFY(runCall(state.stop(), 20000).finished);
    }
};

QTEST_MAIN(SignInEndToEnd)
#include "tst_sign_in_end_to_end.moc"
