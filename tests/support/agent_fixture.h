// Test helpers for code that runs the local agent.
//
//     ScopedEnv mode("FAKE_AGENT_MODE", "ready");
//     FakeInstall install;
//     AgentClient agent(install.settings(), nullptr);
//     QVERIFY(runCall(agent.launch()).ok());
//     auto reply = runCall(agent.command("ping"));
#pragma once

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "support/settle.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// A throwaway install directory laid out as AgentClient expects:
//   <dir>/data/resources/{node/node, agent/agent.cjs, backend/index.cjs, postgres/bin}
// node/node links to the `node` on PATH and the agent is the fake one beside this file. The path
// holds a blank, as real install paths often do.
class FakeInstall
{
public:
    // `omit`: entries of AgentClient::requiredFiles to leave out.
    explicit FakeInstall(const QStringList &omit = {}, const QString &agentScript = fakeAgentScript());

    bool isValid() const { return m_valid; }
    QString installDir() const;
    QString resourcesDir() const;
    // An empty folder outside the resources, for the agent's records.
    QString dataDir() const;
    // The absolute path of `relative` under the resources folder.
    QString resource(const QString &relative) const;
    AgentClient::Settings settings(const QString &appVersion = QStringLiteral("9.8.7")) const;

    static QString fakeAgentScript();
    static QString nodeExecutable();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Sets (or, with a null value, removes) one environment variable until the end of the scope.
// The agent inherits the test's environment, so this is how a test picks FAKE_AGENT_MODE.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

// Whether a process with this pid still exists (a zombie counts: nobody reaped it).
bool processExists(qint64 pid);

// How an agent call ended.
template<typename T>
struct AgentCall
{
    using Value = typename Settled<T>::Value;

    bool finished = false;
    bool immediate = false; // ended before the event loop ran once
    std::optional<Value> value;
    std::optional<QString> failure; // the AgentFailure's message
    std::exception_ptr otherError;  // anything else it threw

    bool ok() const { return finished && value.has_value(); }
};

// settle() with the agent's failure read out: a hung call fails the test instead of hanging it.
template<typename T>
AgentCall<T> runCall(QCoro::Task<T> task, int timeoutMs = 5000)
{
    const Settled<T> settled = settle(std::move(task), timeoutMs);
    AgentCall<T> out;
    out.finished = settled.finished;
    out.immediate = settled.immediate;
    out.value = settled.value;
    if (auto failure = settled.template errorAs<AgentFailure>())
        out.failure = failure->message;
    else
        out.otherError = settled.error;
    return out;
}
