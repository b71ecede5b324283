// A scriptable stand-in for the local backend, for tests of the REST client and of screens.
//
// A small HTTP/1.1 server on QTcpServer rather than QHttpServer: tests need to hold a reply back,
// never answer, or close the connection after reading a request, which the synchronous handlers
// of QHttpServer cannot do.
//
//     FakeBackend backend;
//     backend.reply("GET", "/api/items", 200, rows);
//     backend.reply("POST", "/api/items", 500, errorBody).then(201, created);
//     backend.silent("GET", "/api/desktop/status");
//     auto api = backend.makeApi();
//     auto done = settle(api->listItems());
//     QCOMPARE(backend.requests().at(0).path, "/api/items");
//
// The main reads a screen is built from are answered with replies recorded from the seeded
// stand-in (tests/support/replies/, written by `node standin/tools/record-replies.cjs`), so a fake
// cannot agree with the client where the stand-in does not:
//
//     backend.replyRecorded("GET", "/api/visits", "visits-queue");
//     const json::value first = FakeBackend::recorded("visits-queue").as_array().at(0);
#pragma once

#include "core/api/api_base.h"
#include "core/api/desktop_api.h"
#include "core/json.h"
#include "support/settle.h"

#include <QByteArray>
#include <QCoroTask>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

class FakeBackend : public QObject
{
public:
    // One request as the backend received it.
    struct Request
    {
        QString method;
        QString target;   // the request target as sent: path and query, still percent-encoded
        QString path;     // as sent, still percent-encoded, without the query
        QString rawQuery; // the text after "?" as sent; empty when there was none
        Query query;      // the query's pairs in order, decoded ("+" reads as a blank, as the backend does)
        QMap<QString, QString> headers; // lower-cased names
        QByteArray body;
        std::optional<json::value> jsonBody; // the body parsed, when it is JSON

        QString header(const QString &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QString &name) const { return headers.contains(name.toLower()); }
        // The first value of a query parameter; none when it is absent.
        std::optional<QString> queryValue(const QString &key) const;
        QString bodyText() const { return QString::fromUtf8(body); }
        // The JSON body written out compactly as the program writes JSON; "" when it was not JSON.
        QString jsonText() const { return jsonBody ? QString::fromUtf8(jsonio::serialize(*jsonBody)) : QString(); }
    };

    // One scripted answer.
    struct Reply
    {
        enum class Mode { Answer, Silent, Drop };
        Mode mode = Mode::Answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType; // no content-type header when empty
        QList<QPair<QByteArray, QByteArray>> headers;
        int headDelayMs = 0; // before the status line is sent
        int bodyDelayMs = 0; // between the head and the body
        int trickleMs = 0;    // the body one byte at a time, this long apart
        qsizetype cutAfter = -1; // the connection closes after this many bytes of the body
    };

    struct Route;

    // The queue of answers of one route: each request takes the next, the last one repeats.
    // The modifiers act on the answer added last.
    class Script
    {
    public:
        explicit Script(std::shared_ptr<Route> route) : m_route(std::move(route)) {}

        Script &then(int status, const json::value &body = json::object());
        Script &thenBytes(int status, const QByteArray &body,
                          const QByteArray &contentType = "application/octet-stream");
        Script &thenSilent();
        Script &thenDrop();

        Script &delay(int ms);     // hold the whole answer back
        Script &bodyDelay(int ms); // send the head at once and the body this much later
        Script &trickle(int ms);   // send the head at once and the body a byte every `ms`
        Script &cutAfter(qsizetype bytes); // announce the whole body, send this much, then close
        Script &header(const QByteArray &name, const QByteArray &value);

    private:
        Reply &last();
        std::shared_ptr<Route> m_route;
    };

    explicit FakeBackend(QObject *parent = nullptr); // listens at once
    ~FakeBackend() override;

    quint16 port() const { return m_port; }

    // Stops listening and closes every open connection: the port then refuses connections.
    void stop();
    // Listens again on the same port (a backend restart); false when the port is taken.
    bool start();

    // Scripts a route, replacing what it answered before. `method` "*" matches every method.
    // `path` is matched against the request's path without its query, as sent; a trailing "*"
    // matches any path with that beginning. An exact path wins over a prefix, a longer prefix over
    // a shorter one, and a named method over "*".
    Script reply(const QString &method, const QString &path, int status,
                 const json::value &body = json::object());
    Script replyBytes(const QString &method, const QString &path, int status, const QByteArray &body,
                      const QByteArray &contentType = "application/octet-stream");
    // Answers with the recorded reply `name` (its status and body), as reply() does.
    Script replyRecorded(const QString &method, const QString &path, const QString &name);
    // The body of the recorded reply `name`, for a test that takes a record of it or checks the
    // screen against it. A missing or unreadable recording stops the test program, naming it.
    static json::value recorded(const QString &name);
    Script silent(const QString &method, const QString &path); // reads the request, never answers
    // Closes the connection instead of answering. Qt's client sends the request again on a new
    // connection before it gives up, so a dropped request may be recorded more than once.
    Script drop(const QString &method, const QString &path);
    // Reads the request and closes the connection without a word, then answers the resend Qt's
    // client makes by itself on a new connection: the backend receives the write twice (with the
    // same headers), the client sees one reply.
    Script dropThenAnswer(const QString &method, const QString &path, int status,
                          const json::value &body = json::object());
    void clearScripts();

    const QList<Request> &requests() const { return m_requests; }
    // The recorded requests with this method and path (as sent, without the query), in order.
    QList<Request> requestsTo(const QString &method, const QString &path) const
    {
        QList<Request> out;
        for (const Request &r : m_requests)
            if (r.method == method && r.path == path)
                out << r;
        return out;
    }
    const Request &lastRequest() const { return m_requests.constLast(); } // at least one arrived
    // Runs the event loop until at least n requests have arrived; false on time-out.
    bool waitForRequests(qsizetype n, int timeoutMs = 5000);
    // Forgets the recorded requests (the scripts stay).
    void clear() { m_requests.clear(); }

    // Called with a request's path (as sent) just before its answer is written: benchmarks start
    // their clocks here, as the reply leaves the backend.
    std::function<void(const QString &path)> onAnswer;

    // A client of this backend, with no user signed in.
    std::unique_ptr<DesktopApi> makeApi(const QString &desktopToken = QStringLiteral("test-desktop-token")) const;

private:
    struct Connection
    {
        QByteArray buffer;   // bytes read and not yet taken as a request
        bool busy = false;   // an answer is on its way (or never coming); later requests wait
        bool closeAfter = false;
    };
    Script script(const QString &method, const QString &path, Reply first);
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void serveNext(QTcpSocket *socket);
    Reply nextReply(const Request &request);
    void send(QTcpSocket *socket, const Reply &reply);
    void sendBody(QTcpSocket *socket, const Reply &reply, QByteArray body);
    void afterReply(QTcpSocket *socket);

    QTcpServer *m_server;
    quint16 m_port = 0;
    QList<std::shared_ptr<Route>> m_routes;
    QList<Request> m_requests;
    QHash<QTcpSocket *, Connection> m_connections;
    QEventLoop *m_waitLoop = nullptr; // quits once m_waitCount requests have arrived
    qsizetype m_waitCount = 0;
};

