#pragma once

#include <QString>

#include <exception>
#include <string>

// The failure of an agent command or of the agent's start: one field, the text for the user.
class AgentFailure : public std::exception
{
public:
    explicit AgentFailure(QString message) : message(std::move(message)), m_what(this->message.toStdString()) {}
    QString message;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};
