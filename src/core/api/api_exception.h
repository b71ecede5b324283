#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

// The failure of a REST call that the backend answered outside 200-299. Its text form, wherever a
// screen shows it, is its message.
class ApiException : public std::exception
{
public:
    ApiException(QString message, std::optional<QString> code = std::nullopt, int status = 0)
        : message(std::move(message)), code(std::move(code)), status(status), m_what(this->message.toStdString())
    {
    }

    QString message;
    std::optional<QString> code;
    // The reply's HTTP status (403, 409 …); 0 when the failure did not come from a reply.
    int status = 0;

    bool needsInternet() const { return code && *code == QLatin1String("NEEDS_INTERNET"); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// Any other failure of a REST call: no answer in time, the backend unreachable, or a successful
// reply that cannot be read. Not an ApiException, so screens can tell the two apart.
class ApiTransportError : public std::runtime_error
{
public:
    enum class Kind { Timeout, Transport, BadReply };
    ApiTransportError(Kind kind, const QString &message, bool uncertain = false)
        : std::runtime_error(message.toStdString()), kind(kind), uncertain(uncertain)
    {
    }
    Kind kind;
    // A write that went out and whose answer is missing, cut or unreadable: it may have been done
    // or not, and only reading back what it would change can tell. A refused connection, an
    // address refused before sending, and every read are never uncertain.
    bool uncertain = false;
    QString message() const { return QString::fromStdString(what()); }
};
