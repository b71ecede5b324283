// The fake agent as the installation care tests drive it: scripted replies, failures and silences
// (tests/support/fake_agent.cjs), and the commands it received, in order.
#pragma once

#include "core/agent/agent_client.h"
#include "support/agent_fixture.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Commands come back through a file in the temporary directory, which commands() parses. Member
// order matters: record is built from dir, and destruction runs in reverse, so the client goes
// first, then the install, the environment settings and finally the directory.
struct RecordingAgent
{
    QTemporaryDir dir;
    QString record = dir.filePath(QStringLiteral("received.jsonl"));
    std::optional<ScopedEnv> mode, replies, fails, silent, recording;
    std::unique_ptr<FakeInstall> install;
    std::unique_ptr<AgentClient> agent;

    explicit RecordingAgent(const QByteArray &scripted, const QByteArray &failing = "{}", const QByteArray &silence = "")
    {
        // The environment is set before launch() can start the agent, since a process receives its
        // variables when it starts.
        mode.emplace("FAKE_AGENT_MODE", "ready");
        replies.emplace("FAKE_AGENT_REPLIES", scripted);
        fails.emplace("FAKE_AGENT_FAILS", failing);
        silent.emplace("FAKE_AGENT_SILENT", silence);
        recording.emplace("FAKE_AGENT_RECORD", record.toUtf8());
        install = std::make_unique<FakeInstall>();
        agent = std::make_unique<AgentClient>(install->settings(), nullptr);
        agent->setLimits(std::chrono::milliseconds(2000), std::chrono::milliseconds(2000));
    }
    bool launch() { return runCall(agent->launch()).ok(); }
    QStringList commands() const
    {
        // The file is read afresh on each call. If it cannot be opened, the result is an empty
        // list, the same as for no commands.
        QFile file(record);
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QString::fromStdString(std::string(json::parse(line.toStdString()).as_object().at("cmd").as_string()));
        return out;
    }
    int count(const QString &cmd) const { return int(commands().count(cmd)); }
};
