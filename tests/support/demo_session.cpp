/*
 * Runs the desktop program inside a test and drives its sign-in page with typed text and clicks.
 * start() seeds a fresh folder, startOn() copies a seeded one and startIn() works in the given
 * folder itself; all three end in launch(), which builds the log, the state and the window and
 * waits for the sign-in page. Then signIn() walks the steps to the home page, which open() needs,
 * while client() signs in beside the window on the same backend. stop() ends the program before it
 * checks the records. Apart from open(), a failed call leaves its reason in m_failure.
 */
#include "support/demo_session.h"

#include "core/agent/startup_log.h"
#include "core/agent/wrap_key.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "screens/signin/login_screen.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/user_input.h"
#include "support/memory_secure_storage.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

using namespace std::chrono_literals;

const QString DemoSession::password = QStringLiteral("demo password 42");
const QString DemoSession::newPassword = QStringLiteral("demo password 43, chosen");

namespace {

// The authenticator secret the seed printed for the role whose demo account `email` is
// (doctor@… is DOCTOR, platform.super.admin@… is PLATFORM_SUPER_ADMIN): the seed writes it on the
// line after the one starting "<ROLE> signs in with a code". Empty when the seed gave that role none.
QString secretFor(const QString &seedOutput, const QString &email)
{
    const QString role = email.section(QLatin1Char('@'), 0, 0).toUpper().replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString note = role + QStringLiteral(" signs in with a code");
    const QStringList lines = seedOutput.split(QLatin1Char('\n'));
    // The note must start the line, so that ADMIN does not pick up the line of
    // PLATFORM_SUPER_ADMIN. The bound i + 1 keeps the following line in reach: a note on the last
    // line gives no secret.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).startsWith(note))
            return lines.at(i + 1).trimmed();
    return {};
}

// The step of the sign-in page shown now ("passwordStep", "codeStep", "changeStep", "clinicStep").
QWidget *currentStep(LoginScreen *login)
{
    auto *steps = login->findChild<QWidget *>(QStringLiteral("steps"));
    if (!steps)
        return nullptr;
    // Only direct children count as steps, so a widget deeper inside a step whose name happens to
    // end in "Step" is not taken for one.
    for (QWidget *step : steps->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (step->objectName().endsWith(QLatin1String("Step")) && step->isVisible())
            return step;
    return nullptr;
}

// The name may belong to the line edit itself or to a widget wrapped around it; in the second case
// the first line edit inside is used. A missing field is passed over silently, and signIn()
// notices it later, when the page does not move on.
void typeInto(QWidget *in, const QString &name, const QString &text)
{
    QWidget *field = in->findChild<QWidget *>(name);
    QLineEdit *edit = field ? qobject_cast<QLineEdit *>(field) : nullptr;
    if (field && !edit)
        edit = field->findChild<QLineEdit *>();
    if (!edit)
        return;
    replaceAsUser(edit, text);
}

void press(QWidget *in, const QString &name)
{
    if (auto *button = in->findChild<QPushButton *>(name))
        QTest::mouseClick(button, Qt::LeftButton);
}

// What the sign-in page says in its message bars, for a failure's text.
QString messages(LoginScreen *login)
{
    QStringList out;
    for (QLabel *label : login->findChildren<QLabel *>())
        if (label->isVisible() && label->objectName().endsWith(QLatin1String("Message")) && !label->text().isEmpty())
            out << label->text();
    return out.join(QStringLiteral(" | "));
}

// Decodes base32 by collecting 5 bits per character and giving out a byte as soon as 8 are there.
// "MY" is 12 and 24: value becomes 12 * 32 + 24 = 408 with 10 bits, 408 >> 2 = 102 is the byte
// 'f', and 2 bits stay behind. Leftover bits at the end are dropped.
QByteArray base32(const QString &text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint32 value = 0;
    int bits = 0;
    for (const QChar c : text.toUpper()) {
        const int i = alphabet.indexOf(char(c.toLatin1()));
        // Blanks, '=' padding and other characters outside the alphabet are skipped, so a secret
        // printed in groups decodes the same.
        if (i < 0)
            continue;
        // Old bits run off the top of value, which does no harm: at most 7 + 5 = 12 low bits are
        // still needed at a time.
        value = (value << 5) | quint32(i);
        bits += 5;
        if (bits >= 8) {
            out.append(char((value >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

} // namespace

DemoSession::DemoSession() = default;

// m_log is not reset here; it goes with the other members after this body, so it outlives the
// state that was given a pointer to it.
DemoSession::~DemoSession()
{
    // The window goes before the state it shows.
    m_window.reset();
    m_state.reset();
}

// launch(), startOn() and stop() all ask here for the folder, so setting m_sharedData moves the
// whole session to the shared one.
QString DemoSession::dataDir() const
{
    return m_sharedData.isEmpty() ? m_data.filePath(QStringLiteral("data")) : m_sharedData;
}

HomeScreen *DemoSession::home() const
{
    return m_window ? qobject_cast<HomeScreen *>(m_window->decidedPage()) : nullptr;
}

// Computes the six-digit time-based code for the second `at`, counted from the epoch. The code
// holds for a 30-second step: seconds 30 to 59 all give step 1, second 60 gives step 2.
QString DemoSession::totp(const QString &secret, qint64 at)
{
    const quint64 step = quint64(at / 30);
    QByteArray counter(8, '\0');
    // The counter is hashed as eight big-endian bytes, whatever the byte order of the machine.
    qToBigEndian(step, counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, base32(secret), QCryptographicHash::Sha1);
    // The low four bits of the last byte give an offset from 0 to 15, so the four bytes read from
    // there end at index 18 at most, inside the 20 bytes of a SHA-1 result. The mask 0x7F clears
    // the top bit and leaves a 31-bit number.
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    const quint32 number = (quint32(uchar(mac.at(offset)) & 0x7F) << 24) | (quint32(uchar(mac.at(offset + 1))) << 16)
                           | (quint32(uchar(mac.at(offset + 2))) << 8) | quint32(uchar(mac.at(offset + 3)));
    // Leading zeros belong to the code: 4321 becomes "004321".
    return QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
}

// Reads the codes from the output kept by start(); a session begun with startOn() or startIn()
// collects no such output and gets an empty list.
QStringList DemoSession::recoveryCodes() const
{
    // The codes stand on the line after the one that announces them.
    const QStringList lines = m_seedOutput.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).contains(QLatin1String("recovery codes for the step-up")))
            return lines.at(i + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {};
}

bool DemoSession::start(QSize windowSize)
{
    QProcess seed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTORA_DEMO_PASSWORD"), password);
    seed.setProcessEnvironment(env);
    seed.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               {QStringLiteral(VELTORA_SOURCE_DIR "/standin/tools/seed-demo.cjs"), dataDir()});
    if (!seed.waitForFinished(120000) || seed.exitCode() != 0) {
        m_failure = QStringLiteral("the demo seed failed: ") + QString::fromUtf8(seed.readAllStandardError());
        return false;
    }
    // Both streams are kept, because secretFor() and recoveryCodes() search this text later for
    // the lines they need.
    m_seedOutput = QString::fromUtf8(seed.readAllStandardOutput()) + QString::fromUtf8(seed.readAllStandardError());
    return launch(windowSize);
}

bool DemoSession::startOn(const QString &seededDataDir, const QString &accountsPassword, QSize windowSize)
{
    const QDir from(seededDataDir);
    if (!from.exists(QStringLiteral("records.sqlite"))) {
        m_failure = QStringLiteral("%1 holds no seeded records").arg(seededDataDir);
        return false;
    }
    // Hidden files and subfolders are copied too, each to the same relative place: a/b under the
    // seeded folder becomes a/b under dataDir(). The session then changes only its copy.
    // QFile::copy does not overwrite, so a file already there ends the start with a failure.
    QDirIterator files(from.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString to = QDir(dataDir()).filePath(from.relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(file, to)) {
            m_failure = QStringLiteral("could not copy %1 into the session's data folder").arg(file);
            return false;
        }
    }
    m_password = accountsPassword;
    return launch(windowSize);
}

bool DemoSession::startIn(const QString &sharedDataDir, const QString &accountsPassword, const QString &wrapKey,
                          QSize windowSize)
{
    if (!QDir(sharedDataDir).exists(QStringLiteral("records.sqlite"))) {
        m_failure = QStringLiteral("%1 holds no seeded records").arg(sharedDataDir);
        return false;
    }
    // This must be set before launch(), which reads dataDir() for its options. The absolute path
    // keeps its meaning if the working directory changes later.
    m_sharedData = QDir(sharedDataDir).absolutePath();
    m_password = accountsPassword;
    m_wrapKey = wrapKey;
    return launch(windowSize);
}

bool DemoSession::launch(QSize windowSize)
{
    auto keychain = std::make_unique<MemorySecureStorage>();
    // The key has to be stored before the keychain is handed over, since the pointer is moved away
    // below, and before StartupState is built.
    if (!m_wrapKey.isEmpty())
        keychain->items.insert(QString::fromLatin1(WrapKey::itemName), m_wrapKey);
    PlatformServices::setSecureStorage(std::move(keychain));
    StartupState::Options options;
    options.installDir = QStringLiteral(VELTORA_BUILD_BIN_DIR);
    options.dataDir = dataDir();
    options.appVersion = QStringLiteral("0.1.0");
    options.readyLimit = 60s;
    options.disposeGrace = 5s;
    // The log lies directly under m_data, not in dataDir(), so that a shared folder does not
    // receive it.
    m_log = std::make_unique<StartupLog>(m_data.filePath(QStringLiteral("startup.log")));
    // The order matters: the state takes a pointer to the log and the window one to the state, so
    // each must exist before the next.
    m_state = std::make_unique<StartupState>(options, m_log.get());
    m_window = std::make_unique<MainWindow>(m_state.get());
    m_window->resize(windowSize);
    m_window->show();
    m_state->begin();
    if (!QTest::qWaitFor([this] { return qobject_cast<LoginScreen *>(m_window->decidedPage()) != nullptr; }, 60000)) {
        m_failure = QStringLiteral("the program did not ask who signs in");
        return false;
    }
    auto *login = qobject_cast<LoginScreen *>(m_window->decidedPage());
    // The page can be there before its fields are. Waiting for the e-mail field lets signIn() type
    // at once.
    if (!QTest::qWaitFor([login] { return login->findChild<QWidget *>(QStringLiteral("email")) != nullptr; }, 10000)) {
        m_failure = QStringLiteral("the sign-in page has no e-mail field");
        return false;
    }
    return true;
}

// Presses through the sign-in page until the home page is shown and returns that page, or null
// with the reason in m_failure. `site` matters only if the clinic step appears.
HomeScreen *DemoSession::signIn(const QString &email, const QString &site)
{
    auto *login = m_window ? qobject_cast<LoginScreen *>(m_window->decidedPage()) : nullptr;
    if (!login) {
        m_failure = QStringLiteral("no sign-in page");
        return nullptr;
    }
    typeInto(login, QStringLiteral("email"), email);
    typeInto(login, QStringLiteral("password"), m_password);
    press(login, QStringLiteral("signIn"));
    // `handled` names the step last answered. The wait below ends only on a different step or the
    // home page, so a step still on screen after its button was pressed is not answered twice.
    QString handled = QStringLiteral("passwordStep");
    // Four rounds are enough for three further steps and the home page: change, code and clinic
    // take rounds 0 to 2, and round 3 finds the home page.
    for (int round = 0; round < 4; ++round) {
        QString now;
        const bool moved = QTest::qWaitFor([&] {
            if (home())
                return true;
            QWidget *step = currentStep(login);
            now = step ? step->objectName() : QString();
            return !now.isEmpty() && now != handled;
        }, 30000);
        if (HomeScreen *signedIn = home())
            return signedIn;
        // A refused password ends here: the page stays on passwordStep until the 30 seconds are
        // over, and the message bars supply the reason.
        if (!moved) {
            m_failure = QStringLiteral("sign-in stopped at %1: %2").arg(now, messages(login));
            return nullptr;
        }
        QWidget *step = currentStep(login);
        if (now == QLatin1String("changeStep")) {
            typeInto(step, QStringLiteral("newPassword"), newPassword);
            typeInto(step, QStringLiteral("confirmPassword"), newPassword);
            press(step, QStringLiteral("changePassword"));
        } else if (now == QLatin1String("codeStep")) {
            const QString secret = secretFor(m_seedOutput, email);
            if (secret.isEmpty()) {
                m_failure = QStringLiteral("a code is asked for, but the seed gave no secret");
                return nullptr;
            }
            // The code is computed just before it is typed, because it changes every 30 seconds.
            typeInto(step, QStringLiteral("code"), totp(secret, QDateTime::currentSecsSinceEpoch()));
            press(step, QStringLiteral("verify"));
        } else if (now == QLatin1String("clinicStep")) {
            QRadioButton *chosen = nullptr;
            for (QWidget *row : step->findChildren<QWidget *>(QStringLiteral("siteRow"))) {
                auto *radio = row->findChild<QRadioButton *>();
                auto *name = row->findChild<QLabel *>(QStringLiteral("siteName"));
                if (!radio)
                    continue;
                // The first row with a radio button is the fallback, used when `site` is empty or
                // matches no row. With rows A, B and C and the site "B", chosen is first A, then
                // B, and the search stops.
                if (!chosen)
                    chosen = radio;
                if (!site.isEmpty() && name && name->text() == site) {
                    chosen = radio;
                    break;
                }
            }
            if (chosen)
                chosen->click();
            press(step, QStringLiteral("continue"));
        } else {
            m_failure = QStringLiteral("sign-in went back to %1: %2").arg(now, messages(login));
            return nullptr;
        }
        handled = now;
    }
    m_failure = QStringLiteral("sign-in took more steps than an account asks for");
    return nullptr;
}

// Returns null without touching m_failure when nobody is signed in, the name is unknown or the
// page does not open in time. An id of 0 stands for "not found".
QWidget *DemoSession::open(const QString &name)
{
    HomeScreen *signedIn = home();
    if (!signedIn)
        return nullptr;
    int item = 0;
    for (const Navigation::Entry &entry : Navigation::entries())
        if (entry.name == name)
            item = entry.id;
    if (item == 0)
        return nullptr;
    // The row opens once the user's permissions have arrived.
    const bool opened = QTest::qWaitFor([&] {
        // Asked again on each poll, since an early request may have no effect; once the item is
        // current it is not opened a second time.
        if (signedIn->currentItem() != item)
            signedIn->open(item);
        return signedIn->currentItem() == item && signedIn->currentPage() != nullptr;
    }, 20000);
    return opened ? signedIn->currentPage() : nullptr;
}

// Gives the caller its own signed-in client, which shares the port and the desktop token with the
// window but holds a separate access token. It depends on the backend of this session, so it is of
// use only until stop().
std::unique_ptr<DesktopApi> DemoSession::client(const QString &email)
{
    DesktopApi *api = m_state ? m_state->api() : nullptr;
    if (!api) {
        m_failure = QStringLiteral("the program has no backend to sign in to");
        return nullptr;
    }
    auto other = std::make_unique<DesktopApi>(api->port(), api->desktopToken());
    auto signedIn = runCall(other->signIn(email, m_password), 20000);
    if (!signedIn.ok()) {
        m_failure = QStringLiteral("%1 could not sign in beside the window's user").arg(email);
        return nullptr;
    }
    QString token = J(*signedIn.value)["accessToken"].str();
    // An account with a second factor gets its access token from the code's answer, which replaces
    // the one read above; the ticket from the first answer ties the two calls together.
    if (J(*signedIn.value)["mfaRequired"].flag()) {
        const QString secret = secretFor(m_seedOutput, email);
        if (secret.isEmpty()) {
            m_failure = QStringLiteral("%1 is asked for a code, but the seed gave no secret").arg(email);
            return nullptr;
        }
        auto verified = runCall(other->verifyMfa(J(*signedIn.value)["mfaTicket"].str(),
                                                 totp(secret, QDateTime::currentSecsSinceEpoch())), 20000);
        if (!verified.ok()) {
            m_failure = QStringLiteral("%1's code was refused").arg(email);
            return nullptr;
        }
        token = J(*verified.value)["accessToken"].str();
    }
    other->setAccessToken(token);
    return other;
}

bool DemoSession::stop()
{
    // Only `finished` is asked for: a stop that ended with an error still goes on to the check of
    // the records, while one that hangs for 20 seconds does not.
    if (m_state && !runCall(m_state->stop(), 20000).finished) {
        m_failure = QStringLiteral("the program did not stop");
        return false;
    }
    // The records the session leaves must still agree: every area's rules, read from the stopped
    // stand-in's folder.
    QProcess check;
    check.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                {QStringLiteral(VELTORA_SOURCE_DIR "/standin/tools/check-records.cjs"), dataDir()});
    // The exit status is tested as well, because an exit code means nothing after a crash.
    if (!check.waitForFinished(120000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
        m_failure = QStringLiteral("the records the session left break the rules: ") + QString::fromUtf8(check.readAllStandardOutput())
                    + QString::fromUtf8(check.readAllStandardError());
        // noquote() keeps the line breaks of the check's report readable instead of escaping them.
        qWarning().noquote() << m_failure;
        return false;
    }
    return true;
}
