/*
 * Builds a temporary install folder, changes environment variables for one scope and asks whether
 * a pid exists, for tests that run the agent. FakeInstall fills its folder once, in the
 * constructor, and m_valid then tells whether each wanted entry was made; the path methods and
 * settings() all derive from that one folder. ScopedEnv holds the old value between construction
 * and destruction, so nested scopes unwind in order.
 */
#include "support/agent_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

FakeInstall::FakeInstall(const QStringList &omit, const QString &agentScript)
    : m_dir(QDir::tempPath() + QStringLiteral("/veltora install-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    const QDir resources(resourcesDir());
    // The results are joined with &&, so after one failure the later file steps are skipped and
    // m_valid stays false.
    bool ok = QDir().mkpath(resources.path()) && QDir().mkpath(dataDir());
    const auto wanted = [&](const char *relative) { return !omit.contains(QLatin1String(relative)); };
    const auto makeParent = [&](const QString &relative) {
        return QDir().mkpath(QFileInfo(resources.filePath(relative)).path());
    };

    if (wanted("node/node")) {
        const QString node = nodeExecutable();
        ok = ok && !node.isEmpty() && makeParent(QStringLiteral("node/node"))
             && QFile::link(node, resources.filePath(QStringLiteral("node/node")));
    }
    if (wanted("agent/agent.cjs")) {
        // A copy, so that node resolves nothing relative to the source tree.
        ok = ok && makeParent(QStringLiteral("agent/agent.cjs"))
             && QFile::copy(agentScript, resources.filePath(QStringLiteral("agent/agent.cjs")));
    }
    if (wanted("backend/index.cjs")) {
        QFile index(resources.filePath(QStringLiteral("backend/index.cjs")));
        // Opening for writing is enough to create the file, which stays empty.
        ok = ok && makeParent(QStringLiteral("backend/index.cjs")) && index.open(QIODevice::WriteOnly);
    }
    if (wanted("postgres/bin"))
        ok = ok && QDir().mkpath(resources.filePath(QStringLiteral("postgres/bin")));
    m_valid = ok;
}

QString FakeInstall::installDir() const { return m_dir.path(); }

QString FakeInstall::resourcesDir() const { return m_dir.filePath(QStringLiteral("data/resources")); }

QString FakeInstall::dataDir() const { return m_dir.filePath(QStringLiteral("records")); }

QString FakeInstall::resource(const QString &relative) const { return QDir(resourcesDir()).filePath(relative); }

AgentClient::Settings FakeInstall::settings(const QString &appVersion) const
{
    return {installDir(), dataDir(), appVersion};
}

QString FakeInstall::fakeAgentScript() { return QStringLiteral(VELTORA_TEST_SUPPORT_DIR "/fake_agent.cjs"); }

QString FakeInstall::nodeExecutable() { return QStandardPaths::findExecutable(QStringLiteral("node")); }

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value) : m_name(name)
{
    // An unset variable leaves m_previous without a value, unlike one set to an empty text; the
    // destructor needs the difference to choose between removing and restoring.
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        qputenv(m_name.constData(), *m_previous);
    else
        qunsetenv(m_name.constData());
}

bool processExists(qint64 pid)
{
    // Signal 0 sends nothing and only checks the target; EPERM means the process exists but may
    // not be signalled. Zero and negative pids would address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
