// The real program against the real stand-in on a data folder the demo seed filled: the steps every
// end-to-end test takes before its own, from the seed to a row of the home screen.
//
//     DemoSession session;
//     QVERIFY2(session.start(), qPrintable(session.failure()));
//     HomeScreen *home = session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital"));
//     QVERIFY2(home, qPrintable(session.failure()));
//     auto *desk = session.open<BillingScreen>(QStringLiteral("billing"));
//     ...
//     QVERIFY2(session.stop(), qPrintable(session.failure()));
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class DesktopApi;
class HomeScreen;
class MainWindow;
class StartupLog;
class StartupState;
class QWidget;

class DemoSession
{
public:
    // Every demo account's password, and the one RECEPTION chooses when it must change it.
    static const QString password;
    static const QString newPassword;

    DemoSession();
    ~DemoSession();
    DemoSession(const DemoSession &) = delete;
    DemoSession &operator=(const DemoSession &) = delete;

    // Seeds a fresh data folder and starts the program until it asks who signs in (with a memory
    // keychain). False, with failure() saying why, when it does not get there.
    bool start(QSize windowSize = QSize(1400, 900));
    // Starts the program as start() does, on a copy of a data folder seeded beforehand (a larger
    // organisation, say), whose accounts sign in with `accountsPassword`; the folder itself is not
    // changed. False, with failure() saying why, when it does not get there.
    bool startOn(const QString &seededDataDir, const QString &accountsPassword, QSize windowSize = QSize(1400, 900));
    // Starts the program on a seeded data folder in place, as a second program on the same
    // computer does: both run their own agent and stand-in over that one store. `wrapKey` is the
    // keychain's key (64 hex digits) the other program uses too, so each can open the accounts the
    // other sealed. False, with failure() saying why, when it does not get there.
    bool startIn(const QString &sharedDataDir, const QString &accountsPassword, const QString &wrapKey,
                 QSize windowSize = QSize(1400, 900));
    // Signs in as `email` and takes every step the account asks for: a new password (RECEPTION's
    // first sign-in), a code from the authenticator secret the seed gave the account's role (DOCTOR, PLATFORM_SUPER_ADMIN), the site named
    // `site` when the account works at several (the one offered first when empty). The home screen,
    // or nullptr with failure() saying where it stopped.
    HomeScreen *signIn(const QString &email, const QString &site = {});
    // Opens the home screen's row `name` once the user's permissions allow it: the page it shows,
    // or nullptr after 20 s.
    QWidget *open(const QString &name);
    template <typename T>
    T *open(const QString &name)
    {
        return qobject_cast<T *>(open(name));
    }
    // A second client on the program's backend, signed in as `email` with the demo password (and the
    // seed's authenticator code when the role has one): for a test where another user acts beside
    // the one in the window. nullptr,
    // with failure() saying why, when the sign-in is refused.
    std::unique_ptr<DesktopApi> client(const QString &email);
    // Stops the program's agent and stand-in, then checks the records it leaves against every
    // area's rules. False, with failure() naming each broken rule and its records, when the stop
    // fails or any rule is broken.
    bool stop();

    MainWindow *window() const { return m_window.get(); }
    StartupState *state() const { return m_state.get(); }
    HomeScreen *home() const;
    QString dataDir() const;
    const QString &failure() const { return m_failure; }

    // The current six-digit code for a base32 authenticator secret at a time (seconds since 1970).
    static QString totp(const QString &secret, qint64 at);
    // The step-up recovery codes the seed printed once for the platform super admin, each good
    // once; empty when it printed none.
    QStringList recoveryCodes() const;

private:
    bool launch(QSize windowSize);

    QTemporaryDir m_data;
    QString m_sharedData; // the folder startIn() runs on; empty: the session's own
    QString m_wrapKey;    // the keychain's key when startIn() was given one
    QString m_password = password;
    QString m_seedOutput;
    QString m_failure;
    std::unique_ptr<StartupLog> m_log;
    std::unique_ptr<StartupState> m_state;
    std::unique_ptr<MainWindow> m_window;
};
