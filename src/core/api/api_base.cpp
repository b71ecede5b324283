#include "core/api/api_base.h"

#include "core/api/api_exception.h"
#include "core/api/api_extras.h"
#include "core/api/request_key.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

bool isSuccess(int status) { return status >= 200 && status <= 299; }

ApiException apiExceptionFrom(int status, const QByteArray &body)
{
    QString message;
    std::optional<QString> code;
    if (auto parsed = jsonio::parse(body); parsed && parsed->is_object()) {
        const json::object &object = parsed->get_object();
        for (const char *key : {"message", "error"}) {
            const QString text = jsonio::str(object.if_contains(key));
            if (!text.isEmpty()) {
                message = text;
                break;
            }
        }
        if (const json::value *c = object.if_contains("code")) {
            if (c->is_string())
                code = jsonio::str(c);
            else if (!c->is_null())
                code = QString::fromUtf8(jsonio::serialize(*c));
        }
    }
    if (message.isEmpty())
        message = QStringLiteral("The request failed (%1).").arg(status);
    return ApiException(message, code, status);
}

// The reply body as a JSON object, as every JSON call answers it: {} for a blank body, the object
// itself, any other value under "data". An unreadable 2xx to a write says nothing about whether
// the write was done.
json::object objectFrom(bool blank, std::optional<json::value> parsed, bool write)
{
    if (blank)
        return {};
    if (!parsed)
        throw ApiTransportError(ApiTransportError::Kind::BadReply,
                                QStringLiteral("The local service sent a reply that could not be read."), write);
    if (parsed->is_object())
        return std::move(parsed->get_object());
    // In the value's own memory: a value moved into another memory is copied there.
    json::object wrapped(parsed->storage());
    wrapped.emplace("data", std::move(*parsed));
    return wrapped;
}

json::object objectFrom(const QByteArray &body, bool write)
{
    const bool blank = body.trimmed().isEmpty();
    return objectFrom(blank, blank ? std::nullopt : jsonio::parse(body), write);
}

// A 2xx JSON body parsed chunk by chunk as it arrives: the reply's bytes are never gathered into
// one buffer of megabytes and parsed again from there, and the parsing overlaps the transfer. The
// same rules as jsonio::parse (strict UTF-8, the same depth), and the same "blank" as
// QByteArray::trimmed.
class BodyReader
{
public:
    BodyReader() : m_parser(json::storage_ptr(), options()) {}

    // Reads what the reply holds so far.
    void drain(QNetworkReply *reply)
    {
        for (;;) {
            const qint64 got = reply->read(m_chunk, sizeof m_chunk);
            if (got <= 0)
                return;
            feed(m_chunk, size_t(got));
        }
    }

    // Whether the body is read here: decided by the status at its first bytes.
    std::optional<bool> streaming;

    qint64 bytes() const { return m_bytes; }
    bool blank() const { return m_blank; }
    // The value; none when the bytes were not one UTF-8 JSON text (or were blank).
    std::optional<json::value> value()
    {
        if (m_blank || m_failed)
            return std::nullopt;
        boost::system::error_code ec;
        m_parser.finish(ec);
        if (ec)
            return std::nullopt;
        return m_parser.release();
    }

private:
    static json::parse_options options()
    {
        json::parse_options o;
        o.allow_invalid_utf8 = false;
        return o;
    }
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

    void feed(const char *data, size_t size)
    {
        m_bytes += qint64(size);
        if (m_blank)
            m_blank = std::all_of(data, data + size, isBlank);
        if (m_failed)
            return;
        boost::system::error_code ec;
        m_parser.write(data, size, ec);
        m_failed = bool(ec);
    }

    json::stream_parser m_parser;
    qint64 m_bytes = 0;
    bool m_blank = true;
    bool m_failed = false;
    char m_chunk[64 * 1024];
};

} // namespace

ApiBase::ApiBase(int port, QString desktopToken, QObject *parent)
    : QObject(parent), m_port(port), m_desktopToken(std::move(desktopToken)),
      m_http(new QNetworkAccessManager(this))
{
    // The backend is on loopback: a system proxy must never see the desktop token.
    m_http->setProxy(QNetworkProxy::NoProxy);
}

ApiBase::~ApiBase() = default;

void ApiBase::setHeadTimeouts(std::chrono::milliseconds json, std::chrono::milliseconds raw)
{
    m_headLimit = json;
    m_rawHeadLimit = raw;
}

void ApiBase::setReplyTimeouts(std::chrono::milliseconds json, std::chrono::milliseconds raw)
{
    m_replyLimit = json;
    m_rawReplyLimit = raw;
}

QUrl ApiBase::buildUrl(const QString &path, const Query &query) const
{
    QString pathPart = path;
    QString pathQuery;
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    if (mark >= 0) {
        pathPart = path.left(mark);
        pathQuery = path.mid(mark + 1);
    }
    if (!pathPart.startsWith(QLatin1Char('/')))
        pathPart.prepend(QLatin1Char('/'));

    // Parameters as encoded key=value texts, in order; the path's own stay as the caller wrote them.
    QList<QPair<QString, QByteArray>> params; // decoded key, encoded "key=value"
    for (const QString &item : pathQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString rawKey = item.section(QLatin1Char('='), 0, 0);
        const QString key = QUrl::fromPercentEncoding(rawKey.toUtf8());
        params.append({key, item.toUtf8()});
    }
    for (const auto &[key, value] : query) {
        const QByteArray encoded = Query::encodePart(key) + '=' + Query::encodePart(value);
        bool replaced = false;
        for (qsizetype i = 0; i < params.size(); ++i) {
            if (params[i].first == key) {
                if (!replaced) {
                    params[i].second = encoded;
                    replaced = true;
                } else {
                    params.removeAt(i--);
                }
            }
        }
        if (!replaced)
            params.append({key, encoded});
    }

    QByteArray text = "http://127.0.0.1:" + QByteArray::number(m_port) + pathPart.toUtf8();
    if (!params.isEmpty()) {
        QByteArrayList parts;
        for (const auto &p : params)
            parts.append(p.second);
        text += '?' + parts.join('&');
    } else if (mark >= 0) {
        text += '?'; // a path written with a bare "?" is sent with it
    }
    return QUrl::fromEncoded(text);
}

Pending<ApiBase::Outcome> ApiBase::start(const QByteArray &method, const QString &path, bool auth,
                                         const std::optional<QByteArray> &body,
                                         const QByteArray &contentType, const Query &query,
                                         std::chrono::milliseconds headLimit,
                                         std::chrono::milliseconds replyLimit, bool readJson)
{
    Pending<Outcome> done;

    // Qt's HTTP layer resolves "." and ".." path segments, percent-encoded ones too, so such a
    // request would reach another resource than the one named (an id of ".." in a record path).
    const QUrl url = buildUrl(path, query);
    if (url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) != url.path(QUrl::FullyEncoded)) {
        done.reject(ApiTransportError(ApiTransportError::Kind::Transport,
                                      QStringLiteral("The request was not sent: its address holds a "
                                                     "\".\" or \"..\" segment.")));
        return done;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("x-desktop-token", m_desktopToken.toUtf8());
    if (body)
        request.setRawHeader("content-type", contentType);
    // Taken here, before the caller first suspends, so it is the key of the action sending it (see
    // request_key.h). Qt's own resend of this request sends the same header.
    const bool write = isWriteMethod(method);
    if (write)
        request.setRawHeader("Idempotency-Key", requestKeyFor(method, QString::fromUtf8(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)),
                                                         body.value_or(QByteArray())));
    const bool withBearer = auth && m_accessToken.has_value();
    if (auth) {
        if (m_accessToken)
            request.setRawHeader("authorization", "Bearer " + m_accessToken->toUtf8());
        for (const auto &[name, value] : ApiExtras::headers.entries())
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }

    QNetworkReply *reply = body ? m_http->sendCustomRequest(request, method, *body)
                                : m_http->sendCustomRequest(request, method);

    // Two limits: one for the head (the backend has not answered at all) and one for the whole
    // reply (a body that trickles in would otherwise hold the caller for ever).
    enum class Late { No, Head, Whole };
    auto late = std::make_shared<Late>(Late::No);
    auto *headTimer = new QTimer(reply);
    headTimer->setSingleShot(true);
    QObject::connect(headTimer, &QTimer::timeout, reply, [reply, late] {
        *late = Late::Head;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, headTimer, &QTimer::stop);
    headTimer->start(headLimit);
    auto *replyTimer = new QTimer(reply);
    replyTimer->setSingleShot(true);
    QObject::connect(replyTimer, &QTimer::timeout, reply, [reply, late] {
        *late = Late::Whole;
        reply->abort();
    });
    replyTimer->start(std::max(replyLimit, headLimit));

    // A 2xx JSON body is read as it comes; anything else stays in the reply until it has ended.
    std::shared_ptr<BodyReader> reader;
    if (readJson) {
        reader = std::make_shared<BodyReader>();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reader] {
            if (!reader->streaming) {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (!status.isValid())
                    return;
                reader->streaming = isSuccess(status.toInt());
            }
            if (*reader->streaming)
                reader->drain(reply);
        });
    }

    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, done, late, headLimit, replyLimit, withBearer, write, reader]() mutable {
        reply->deleteLater();
        const auto seconds = [](std::chrono::milliseconds limit) {
            return std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        };
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*late == Late::Head) {
            done.reject(ApiTransportError(ApiTransportError::Kind::Timeout,
                                          QStringLiteral("The local service did not answer within %1 seconds.")
                                              .arg(seconds(headLimit)),
                                          write));
            return;
        }
        if (*late == Late::Whole) {
            done.reject(ApiTransportError(ApiTransportError::Kind::Timeout,
                                          QStringLiteral("The local service did not finish its reply within %1 seconds.")
                                              .arg(seconds(replyLimit)),
                                          write));
            return;
        }
        if (!status.isValid()) {
            // Only a connection that was never made is sure to have carried nothing.
            const auto error = reply->error();
            const bool neverSent = error == QNetworkReply::ConnectionRefusedError
                                   || error == QNetworkReply::HostNotFoundError;
            done.reject(ApiTransportError(ApiTransportError::Kind::Transport,
                                          QStringLiteral("The local service could not be reached (%1).")
                                              .arg(reply->errorString()),
                                          write && !neverSent));
            return;
        }
        const bool streamed = reader && reader->streaming.value_or(false);
        QByteArray body;
        if (streamed)
            reader->drain(reply);
        else
            body = reply->readAll();
        const qint64 received = streamed ? reader->bytes() : body.size();
        // A status only says the head arrived. Errors below 100 are the connection's own (closed,
        // reset, timed out), as opposed to the HTTP statuses Qt also reports as errors; and a body
        // shorter than its announced length was cut off, whatever Qt made of it.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool connectionFailed = reply->error() > QNetworkReply::NoError && reply->error() < 100;
        const bool cutShort = announced.isValid() && !reply->hasRawHeader("content-encoding")
                              && received < announced.toLongLong();
        if (connectionFailed || cutShort) {
            done.reject(ApiTransportError(ApiTransportError::Kind::Transport,
                                          QStringLiteral("The local service's reply broke off before its end."), write));
            return;
        }
        Outcome outcome{status.toInt(), std::move(body), withBearer, std::nullopt};
        if (streamed)
            outcome.read = Outcome::Read{reader->value(), reader->blank()};
        done.resolve(std::move(outcome));
    });
    // The HTTP client went away with its owner before the reply ended.
    QObject::connect(reply, &QObject::destroyed, [done, write]() mutable {
        done.reject(ApiTransportError(ApiTransportError::Kind::Transport,
                                      QStringLiteral("The request was cancelled."), write));
    });
    return done;
}

void ApiBase::checkStatus(const QPointer<ApiBase> &client, const Outcome &outcome)
{
    if (isSuccess(outcome.status))
        return;
    ApiException failure = apiExceptionFrom(outcome.status, outcome.body);
    if (outcome.status == 401 && outcome.withBearer && client) {
        // Told from the event loop: the screen that made the call handles its failure first.
        QMetaObject::invokeMethod(
            client.data(), [client, message = failure.message] {
                if (client)
                    Q_EMIT client->sessionRejected(message);
            },
            Qt::QueuedConnection);
    }
    throw failure;
}

QCoro::Task<json::object> ApiBase::sendJson(QString method, ApiPath path, bool auth,
                                            std::optional<json::value> body, Query query)
{
    path.verify();
    std::optional<QByteArray> bytes;
    if (body)
        bytes = jsonio::serialize(*body);
    QPointer<ApiBase> self(this);
    Outcome outcome = co_await start(method.toUpper().toUtf8(), path.text(), auth, bytes, "application/json", query,
                                     m_headLimit, m_replyLimit, /*readJson=*/true);
    // From here on `this` is reached only through `self`: the client may be gone meanwhile.
    checkStatus(self, outcome);
    const bool write = isWriteMethod(method.toUpper().toUtf8());
    if (outcome.read) // the value parsed as it arrived, moved on as it is
        co_return objectFrom(outcome.read->blank, std::move(outcome.read->value), write);
    co_return objectFrom(outcome.body, write);
}

QCoro::Task<QByteArray> ApiBase::sendBytes(ApiPath path, Query query)
{
    path.verify();
    QPointer<ApiBase> self(this);
    const Outcome outcome = co_await start("GET", path.text(), true, std::nullopt, {}, query, m_headLimit, m_replyLimit);
    checkStatus(self, outcome);
    co_return outcome.body;
}

QCoro::Task<json::object> ApiBase::sendRaw(ApiPath path, QByteArray body, QString contentType,
                                           Query query)
{
    path.verify();
    QPointer<ApiBase> self(this);
    const Outcome outcome = co_await start("POST", path.text(), true, body, contentType.toUtf8(), query,
                                           m_rawHeadLimit, m_rawReplyLimit);
    checkStatus(self, outcome);
    auto parsed = jsonio::parse(outcome.body);
    if (!parsed || !parsed->is_object())
        throw ApiTransportError(ApiTransportError::Kind::BadReply,
                                QStringLiteral("The local service sent a reply that could not be read."), true);
    co_return std::move(parsed->get_object());
}
