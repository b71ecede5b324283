#pragma once

#include "core/api/api_path.h"
#include "core/json.h"
#include "core/pending.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// The REST client of the local backend on 127.0.0.1:<port>. Holds the port, the per-run desktop
// token, the HTTP client and, once a user has signed in, the access token.
class ApiBase : public QObject
{
    Q_OBJECT
public:
    ApiBase(int port, QString desktopToken, QObject *parent = nullptr);
    ~ApiBase() override;

    int port() const { return m_port; }
    QString desktopToken() const { return m_desktopToken; }

    // Points the client at a restarted backend (new port and desktop token). The same client
    // object lives on, so no screen is ever left holding a dead one; requests already under way
    // end on the old backend.
    void retarget(int port, const QString &desktopToken)
    {
        m_port = port;
        m_desktopToken = desktopToken;
    }

    // The signed-in user's access token; none before sign-in and after sign-out.
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    void setAccessToken(const QString &token) { m_accessToken = token; }
    void clearAccessToken() { m_accessToken.reset(); }

    // How long a request waits for the reply's head (60 s, and 120 s for raw uploads).
    void setHeadTimeouts(std::chrono::milliseconds json, std::chrono::milliseconds raw);
    // How long a request may take in all, from sending to the reply's last byte (120 s, and 240 s
    // for raw uploads): a backend that sends its head at once and then trickles the body must not
    // hold the caller for ever. Twice the head's limit leaves a reply of many megabytes, which
    // loopback carries in well under a second, ample room.
    void setReplyTimeouts(std::chrono::milliseconds json, std::chrono::milliseconds raw);

    // Sends a request and answers the reply as a JSON object: {} for an empty 2xx body, the object
    // itself, or any other JSON value under "data". Fails with ApiException outside 200-299 and
    // with ApiTransportError when no reply head arrives in time, the whole reply does not arrive in
    // time, the backend cannot be reached, the reply ends before the length it announced or a 2xx
    // body is not UTF-8 JSON.
    // A refused ApiPath (an empty, "." or ".." id) fails with ApiTransportError before sending.
    QCoro::Task<json::object> sendJson(QString method, ApiPath path, bool auth,
                                       std::optional<json::value> body = std::nullopt,
                                       Query query = {});

    // An authenticated GET answering the body's bytes unchanged.
    QCoro::Task<QByteArray> sendBytes(ApiPath path, Query query = {});

    // An authenticated POST of raw bytes with the given content type; the 2xx reply must be a
    // JSON object.
    QCoro::Task<json::object> sendRaw(ApiPath path, QByteArray body, QString contentType,
                                      Query query = {});

    // http://127.0.0.1:<port><path>: the path's own query parameters, then each entry of `query`
    // set over them (an entry replaces a parameter of the same name written into the path).
    QUrl buildUrl(const QString &path, const Query &query) const;

Q_SIGNALS:
    // A request that carried the user's access token was refused with 401: the session has ended
    // (expired or revoked) and the user must sign in again.
    void sessionRejected(const QString &message);

private:
    struct Outcome
    {
        int status = 0;
        QByteArray body; // empty when the body was read as it arrived (see `read`)
        bool withBearer = false;
        // A 2xx body read into JSON as it arrived: its value, or none when it is not UTF-8 JSON;
        // `blank` when it held nothing but blanks. Unset when the body is in `body` instead.
        struct Read
        {
            std::optional<json::value> value;
            bool blank = true;
        };
        std::optional<Read> read;
    };
    // Fails a reply outside 200-299 with ApiException; tells of a refused session first.
    static void checkStatus(const QPointer<ApiBase> &client, const Outcome &outcome);
    // Starts one request; the result settles when the reply has ended. With `readJson` a 2xx body
    // is parsed chunk by chunk as it arrives, into Outcome::read, and never held whole as bytes.
    Pending<Outcome> start(const QByteArray &method, const QString &path, bool auth,
                           const std::optional<QByteArray> &body, const QByteArray &contentType,
                           const Query &query, std::chrono::milliseconds headLimit,
                           std::chrono::milliseconds replyLimit, bool readJson = false);

    int m_port;
    QString m_desktopToken;
    std::optional<QString> m_accessToken;
    QNetworkAccessManager *m_http;
    std::chrono::milliseconds m_headLimit{60000};
    std::chrono::milliseconds m_rawHeadLimit{120000};
    std::chrono::milliseconds m_replyLimit{120000};
    std::chrono::milliseconds m_rawReplyLimit{240000};
};
