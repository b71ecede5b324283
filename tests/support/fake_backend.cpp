/*
 * Answers HTTP/1.1 on a loopback port with replies a test has scripted, and keeps each parsed
 * request for the test to inspect. Scripting calls build routes, and the chained calls add replies
 * to a route or adjust its latest one. Incoming bytes gather per connection in onReadyRead();
 * serveNext() cuts out one request, records it, lets nextReply() choose the answer and passes that
 * through send(), sendBody() and afterReply(), which turns back to serveNext(). A busy flag on the
 * connection keeps replies in request order. Delays run on timers, so the event loop must be
 * running for them to fire.
 */
#include "support/fake_backend.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <map>
#include <tuple>

// One scripted method and path with its queue of replies. script() puts the first reply in, so the
// queue is not empty when nextReply() reads it.
struct FakeBackend::Route
{
    QString method;
    QString pattern; // without the trailing "*" when `prefix`
    bool prefix = false;
    QList<Reply> replies;
    // Index of the reply the next matching request gets. It stops at the last entry, which then
    // repeats.
    qsizetype next = 0;
};

namespace {

// A request head larger than this is not something the client sends; the connection is dropped.
constexpr qsizetype kMaxHead = 64 * 1024;

// The default keeps the status line well formed for a code without an entry here.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A 1xx, 204 or 304 reply carries no body in HTTP, so send() leaves out both the body and its
// Content-Length for these.
bool mayHaveBody(int status) { return status >= 200 && status != 204 && status != 304; }

// Decodes a query part as the backend does: "+" is a blank, then percent escapes as UTF-8.
QString decodeQueryPart(QByteArray part)
{
    // The blank must be put in before the percent escapes are decoded, or an escaped plus would be
    // lost: "a%2Bb+c" becomes "a+b c".
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

FakeBackend::Reply jsonReply(int status, const json::value &body)
{
    FakeBackend::Reply r;
    r.status = status;
    r.body = jsonio::serialize(body);
    r.contentType = "application/json";
    return r;
}

FakeBackend::Reply bytesReply(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeBackend::Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeBackend::Reply modeReply(FakeBackend::Reply::Mode mode)
{
    FakeBackend::Reply r;
    r.mode = mode;
    return r;
}

// A reply read from disk: the status and JSON body that replyRecorded() plays back.
struct Recording
{
    int status = 200;
    json::value body;
};

// The recording `name`, read once per program (a map keeps earlier entries in place as it grows).
const Recording &recording(const QString &name)
{
    static std::map<QString, Recording> cache;
    if (const auto found = cache.find(name); found != cache.end())
        return found->second;
    const QString path = QStringLiteral(VELTORA_TEST_SUPPORT_DIR "/replies/%1.json").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("No recorded reply %s (%s): add it to standin/tools/record-replies.cjs and run it",
               qPrintable(name), qPrintable(path));
    // Stays empty when the file is valid JSON of the wrong shape, so the message below then ends
    // in empty brackets.
    std::string error;
    const std::optional<json::value> parsed = jsonio::parse(file.readAll(), &error);
    const json::object *top = parsed ? parsed->if_object() : nullptr;
    const json::value *status = top ? top->if_contains("status") : nullptr;
    const json::value *body = top ? top->if_contains("body") : nullptr;
    if (!status || !status->is_int64() || !body)
        qFatal("The recorded reply %s is not a recording (%s)", qPrintable(path), error.c_str());
    // The body is copied because `body` points into `parsed`, which ends with this call.
    return cache.emplace(name, Recording{int(status->as_int64()), *body}).first->second;
}

} // namespace

// The first of several equal keys wins. For "?a" the key "a" gives an empty string, while a key
// that is absent gives nullopt.
std::optional<QString> FakeBackend::Request::queryValue(const QString &key) const
{
    for (const auto &[k, v] : query)
        if (k == key)
            return v;
    return std::nullopt;
}

// ---- Script ---------------------------------------------------------------------------------

FakeBackend::Reply &FakeBackend::Script::last() { return m_route->replies.last(); }

FakeBackend::Script &FakeBackend::Script::then(int status, const json::value &body)
{
    m_route->replies.append(jsonReply(status, body));
    return *this;
}

FakeBackend::Script &FakeBackend::Script::thenBytes(int status, const QByteArray &body,
                                                    const QByteArray &contentType)
{
    m_route->replies.append(bytesReply(status, body, contentType));
    return *this;
}

FakeBackend::Script &FakeBackend::Script::thenSilent()
{
    m_route->replies.append(modeReply(Reply::Mode::Silent));
    return *this;
}

FakeBackend::Script &FakeBackend::Script::thenDrop()
{
    m_route->replies.append(modeReply(Reply::Mode::Drop));
    return *this;
}

// Like the other modifiers below, this changes only the reply added last, so its place in the
// chain matters: reply(...).delay(50).then(...) delays the first answer and not the second.
FakeBackend::Script &FakeBackend::Script::delay(int ms)
{
    last().headDelayMs = ms;
    return *this;
}

FakeBackend::Script &FakeBackend::Script::bodyDelay(int ms)
{
    last().bodyDelayMs = ms;
    return *this;
}

FakeBackend::Script &FakeBackend::Script::trickle(int ms)
{
    last().trickleMs = ms;
    return *this;
}

// Send() still announces the full length, so the client sees the connection end in the middle of a
// body. A count equal to or above the body's size cuts nothing.
FakeBackend::Script &FakeBackend::Script::cutAfter(qsizetype bytes)
{
    last().cutAfter = bytes;
    return *this;
}

FakeBackend::Script &FakeBackend::Script::header(const QByteArray &name, const QByteArray &value)
{
    last().headers.append({name, value});
    return *this;
}

// ---- FakeBackend ----------------------------------------------------------------------------

FakeBackend::FakeBackend(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeBackend::onNewConnection);
    // Port 0 lets the system pick a free port, so several instances can run side by side.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeBackend cannot listen: %s", qPrintable(m_server->errorString()));
    m_port = m_server->serverPort();
}

FakeBackend::~FakeBackend()
{
    // Sockets go with the server; none of their signals may reach this half-destroyed object.
    stop();
    // Deleted here and not left to ~QObject, which would run only after this class's members are
    // gone.
    delete m_server;
}

// Closes the port and cuts every open connection. Routes and recorded requests stay, so start()
// carries on with the same scripts.
void FakeBackend::stop()
{
    m_server->close();
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        // Must come before abort(), which emits disconnected() at once and would run the handler
        // from onNewConnection(). That handler also frees the socket, hence the deleteLater()
        // below.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

// Listens again on the port first given, so clients from makeApi() stay usable across a stop. True
// at once when already listening.
bool FakeBackend::start()
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_port);
}

FakeBackend::Script FakeBackend::script(const QString &method, const QString &path, Reply first)
{
    auto route = std::make_shared<Route>();
    route->method = method.toUpper();
    route->prefix = path.endsWith(QLatin1Char('*'));
    route->pattern = route->prefix ? path.chopped(1) : path;
    route->replies.append(std::move(first));
    // Scripting the same method and path again replaces the old route with its position in the
    // queue. An exact path and a prefix with equal text are separate routes and both stay.
    m_routes.removeIf([&](const std::shared_ptr<Route> &r) {
        return r->method == route->method && r->pattern == route->pattern && r->prefix == route->prefix;
    });
    m_routes.append(route);
    return Script(route);
}

FakeBackend::Script FakeBackend::reply(const QString &method, const QString &path, int status,
                                       const json::value &body)
{
    return script(method, path, jsonReply(status, body));
}

FakeBackend::Script FakeBackend::replyBytes(const QString &method, const QString &path, int status,
                                            const QByteArray &body, const QByteArray &contentType)
{
    return script(method, path, bytesReply(status, body, contentType));
}

FakeBackend::Script FakeBackend::replyRecorded(const QString &method, const QString &path, const QString &name)
{
    const Recording &r = recording(name);
    return script(method, path, jsonReply(r.status, r.body));
}

json::value FakeBackend::recorded(const QString &name) { return recording(name).body; }

FakeBackend::Script FakeBackend::silent(const QString &method, const QString &path)
{
    return script(method, path, modeReply(Reply::Mode::Silent));
}

FakeBackend::Script FakeBackend::drop(const QString &method, const QString &path)
{
    return script(method, path, modeReply(Reply::Mode::Drop));
}

// Only the first request is dropped; every later one gets the answer, since the last reply
// repeats.
FakeBackend::Script FakeBackend::dropThenAnswer(const QString &method, const QString &path, int status,
                                                const json::value &body)
{
    return drop(method, path).then(status, body);
}

// Requests that come after this get the 404 from nextReply() until something is scripted again.
void FakeBackend::clearScripts() { m_routes.clear(); }

// `n` is compared with all requests now in the record, not just new ones: with two recorded,
// waiting for three needs one more. The nested event loop lets the server keep working meanwhile.
bool FakeBackend::waitForRequests(qsizetype n, int timeoutMs)
{
    if (m_requests.size() >= n)
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    m_waitLoop = &loop;
    m_waitCount = n;
    loop.exec();
    // The loop lives on this stack frame, so serveNext() must not find the pointer after the wait.
    m_waitLoop = nullptr;
    // Counted again because the loop ends the same way on a timeout as on success.
    return m_requests.size() >= n;
}

std::unique_ptr<DesktopApi> FakeBackend::makeApi(const QString &desktopToken) const
{
    return std::make_unique<DesktopApi>(m_port, desktopToken);
}

void FakeBackend::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeBackend::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();
    serveNext(socket);
}

// Takes the next complete request from the connection's buffer, records it and answers it.
void FakeBackend::serveNext(QTcpSocket *socket)
{
    // While a reply is under way, further requests wait in the buffer; afterReply() comes back for
    // them.
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->busy)
        return;
    QByteArray &buffer = it->buffer;

    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > kMaxHead)
            socket->abort();
        return;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Method, target and version, as in "GET /items HTTP/1.1".
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }

    Request request;
    request.method = QString::fromLatin1(requestLine[0]);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QString name = QString::fromLatin1(line.left(colon).trimmed()).toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        QString &slot = request.headers[name];
        // Repeated headers are joined: values "a" and "b" under one name become "a, b".
        slot = slot.isEmpty() ? value : slot + QStringLiteral(", ") + value;
    }
    // Qt's client sends bodies with a length, never chunked.
    const qsizetype length = request.headers.value(QStringLiteral("content-length")).toLongLong();
    // With the blank line found at 100 and a length of 20, 124 bytes are needed. Nothing is
    // removed before that, so the head is parsed afresh when more data arrives.
    if (buffer.size() < headEnd + 4 + length)
        return; // the body is still arriving
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);

    const QByteArray target = requestLine[1];
    request.target = QString::fromLatin1(target);
    const qsizetype mark = target.indexOf('?');
    request.path = QString::fromLatin1(mark < 0 ? target : target.left(mark));
    if (mark >= 0) {
        const QByteArray rawQuery = target.mid(mark + 1);
        request.rawQuery = QString::fromLatin1(rawQuery);
        // Split before decoding, so an escaped "&" or "=" stays inside its value: "a=b%26c" is one
        // pair, "a" and "b&c".
        for (const QByteArray &item : rawQuery.split('&')) {
            if (item.isEmpty())
                continue;
            const qsizetype eq = item.indexOf('=');
            request.query.append({decodeQueryPart(eq < 0 ? item : item.left(eq)),
                                  eq < 0 ? QString() : decodeQueryPart(item.mid(eq + 1))});
        }
    }
    if (!request.body.isEmpty())
        request.jsonBody = jsonio::parse(request.body);

    it->busy = true;
    it->closeAfter = request.header(QStringLiteral("connection")).compare(QLatin1String("close"),
                                                                          Qt::CaseInsensitive) == 0
                     || requestLine[2] == "HTTP/1.0";
    // Recorded before a reply is chosen, so dropped, silent and unscripted requests count too.
    m_requests.append(request);
    if (m_waitLoop && m_requests.size() >= m_waitCount)
        m_waitLoop->quit();
    const Reply reply = nextReply(request);

    switch (reply.mode) {
    case Reply::Mode::Silent:
        return; // the connection stays open and busy for good
    case Reply::Mode::Drop:
        socket->disconnectFromHost();
        return;
    case Reply::Mode::Answer:
        break;
    }
    // The timer belongs to the socket, so a reply still waiting is discarded once the socket is
    // deleted. onAnswer runs just before the head is written, after the delay and not at arrival.
    if (reply.headDelayMs > 0)
        QTimer::singleShot(reply.headDelayMs, socket, [this, socket, reply, path = request.path] {
            if (onAnswer)
                onAnswer(path);
            send(socket, reply);
        });
    else {
        if (onAnswer)
            onAnswer(request.path);
        send(socket, reply);
    }
}

FakeBackend::Reply FakeBackend::nextReply(const Request &request)
{
    // Rank: an exact path over any prefix, a longer prefix over a shorter one, then a named
    // method over "*".
    std::shared_ptr<Route> best;
    // Tuples compare from the left: exact "/a" beats prefix "/a/b/", whatever the lengths.
    // Matching routes cannot tie, because script() keeps one route per method and pattern.
    auto rank = [](const Route &r) { return std::tuple(!r.prefix, r.pattern.size(), r.method != "*"); };
    const QString method = request.method.toUpper();
    for (const auto &route : std::as_const(m_routes)) {
        if (route->method != method && route->method != QLatin1String("*"))
            continue;
        const bool matches = route->prefix ? request.path.startsWith(route->pattern)
                                           : request.path == route->pattern;
        if (matches && (!best || rank(*route) > rank(*best)))
            best = route;
    }
    if (!best) {
        json::object body;
        body["message"] = json::value_from(QStringLiteral("Not scripted: %1 %2").arg(request.method, request.path));
        return jsonReply(404, body);
    }
    // With replies A and B, the requests get A, B, B and so on.
    const Reply reply = best->replies.at(best->next);
    if (best->next + 1 < best->replies.size())
        ++best->next;
    return reply;
}

void FakeBackend::send(QTcpSocket *socket, const Reply &reply)
{
    const bool withBody = mayHaveBody(reply.status);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (withBody)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);

    const QByteArray body = withBody ? reply.body : QByteArray();
    if (reply.bodyDelayMs > 0) {
        // Pushes the head out now, so the client has the status and headers while the body is held
        // back.
        socket->flush();
        QTimer::singleShot(reply.bodyDelayMs, socket, [this, socket, reply, body] { sendBody(socket, reply, body); });
    } else {
        sendBody(socket, reply, body);
    }
}

void FakeBackend::sendBody(QTcpSocket *socket, const Reply &reply, QByteArray body)
{
    // Tested before the trickle, so a reply with both settings is cut in one go and not sent byte
    // by byte.
    if (reply.cutAfter >= 0 && reply.cutAfter < body.size()) {
        socket->write(body.left(reply.cutAfter));
        socket->disconnectFromHost(); // after what was written has gone out
        return;
    }
    if (reply.trickleMs > 0 && !body.isEmpty()) {
        socket->write(body.left(1));
        socket->flush();
        // Each round sends one byte and passes on the rest: three bytes at 100 ms leave at 0, 100
        // and 200 ms, and the reply is finished at 300 ms.
        QTimer::singleShot(reply.trickleMs, socket, [this, socket, reply, rest = body.mid(1)] {
            // A closed socket may still exist until its deferred deletion, so the connection
            // record decides whether to go on.
            if (m_connections.contains(socket))
                sendBody(socket, reply, rest);
        });
        return;
    }
    socket->write(body);
    afterReply(socket);
}

void FakeBackend::afterReply(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->closeAfter) {
        socket->disconnectFromHost();
        return;
    }
    it->busy = false;
    // Bytes already read into the buffer raise no new readyRead, so a request waiting there has to
    // be picked up here.
    serveNext(socket);
}
