// Test helpers for code that runs the local agent.
//
//     ScopedEnv mode("FAKE_AGENT_MODE", "ready");
//     FakeInstall install;
//     AgentClient agent(install.settings(), nullptr);
//     QVERIFY(runCall(agent.launch()).ok());
//     auto reply = runCall(agent.command("ping"));
#pragma once

#include "agent/agent_client.h"
#include "agent/agent_failure.h"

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
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished = false;
    bool immediate = false; // ended before the event loop ran once
    std::optional<Value> value;
    std::optional<QString> failure; // the AgentFailure's message
    std::exception_ptr otherError;  // anything else it threw

    bool ok() const { return finished && value.has_value(); }
};

namespace agentfixture_detail {
template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AgentCall<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value = co_await task;
        }
    } catch (const AgentFailure &failure) {
        out->failure = failure.message;
    } catch (...) {
        out->otherError = std::current_exception();
    }
    out->finished = true;
}
} // namespace agentfixture_detail

// Runs the event loop until the task ends or the time is up (then `finished` is false). Unlike
// QCoro::waitFor it returns when the task throws, and a hung call fails the test instead of
// hanging it.
template<typename T>
AgentCall<T> runCall(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto out = std::make_shared<AgentCall<T>>();
    // Left to run on when the time is up; `out` lives as long as the coroutine does.
    QCoro::Task<> running = agentfixture_detail::runInto(std::move(task), out);
    out->immediate = out->finished;
    (void)QTest::qWaitFor([&] { return out->finished; }, timeoutMs);
    return *out;
}
