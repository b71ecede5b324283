// Request paths and queries built without gluing strings:
//
//     ApiPath("/api/patients/{}/visits", patientId)     // the id is one encoded segment
//     Query().add("search", text).add("limit", 8)        // encoded once, when sent
//
// Every "{}" of a path takes the next id, percent-encoded as one path segment ("/", "?", "#", "%",
// blanks and non-ASCII letters are encoded), so an id can never point a request at another
// resource. An id that is empty, "." or ".." cannot be one segment: the path is refused and a call
// made with it fails before anything is sent.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <concepts>
#include <initializer_list>
#include <optional>

class ApiPath
{
public:
    ApiPath() = default;
    // A fixed path, used as written (it may carry its own "?query").
    ApiPath(const QString &path) : m_text(path) {}
    ApiPath(const char *path) : m_text(QString::fromUtf8(path)) {}

    template<typename... Ids>
        requires(sizeof...(Ids) > 0)
    explicit ApiPath(QStringView pattern, const Ids &...ids)
    {
        const QString segments[] = {toText(ids)...};
        fill(pattern, segments, qsizetype(sizeof...(Ids)));
    }
    template<typename... Ids>
        requires(sizeof...(Ids) > 0)
    explicit ApiPath(const char *pattern, const Ids &...ids) : ApiPath(QStringView(QString::fromUtf8(pattern)), ids...)
    {
    }

    // The encoded path.
    const QString &text() const { return m_text; }
    // Why the path cannot be sent; empty when it can.
    const QString &refusal() const { return m_refusal; }
    // Throws ApiTransportError with the refusal when there is one.
    void verify() const;

    // One id as a path segment: percent-encoded, nothing left unencoded but letters, digits and
    // "-._~".
    static QString segment(const QString &id);

private:
    static QString toText(const QString &id) { return id; }
    static QString toText(const char *id) { return QString::fromUtf8(id); }
    template<std::integral T>
    static QString toText(T id)
    {
        return QString::number(id);
    }
    void fill(QStringView pattern, const QString *ids, qsizetype count);

    QString m_text;
    QString m_refusal;
};

// Query parameters in order. A parameter added is sent even when its value is blank; the
// *IfSet forms leave it out when there is nothing to send. Encoded once, when the request is
// built ("&", "=", "+", "#" and blanks stay data).
class Query
{
public:
    using Pair = QPair<QString, QString>;

    Query() = default;
    Query(std::initializer_list<Pair> pairs) : m_pairs(pairs) {}

    Query &add(const QString &key, const QString &value)
    {
        m_pairs.append({key, value});
        return *this;
    }
    Query &add(const QString &key, const char *value) { return add(key, QString::fromUtf8(value)); }
    template<std::integral T>
    Query &add(const QString &key, T value)
    {
        return add(key, QString::number(value));
    }
    // Left out when none.
    Query &addIfSet(const QString &key, const std::optional<QString> &value)
    {
        return value ? add(key, *value) : *this;
    }
    // Left out when the value is empty or only blanks; sent as given otherwise.
    Query &addIfNotBlank(const QString &key, const QString &value)
    {
        return value.trimmed().isEmpty() ? *this : add(key, value);
    }
    void append(const Pair &pair) { m_pairs.append(pair); }

    bool isEmpty() const { return m_pairs.isEmpty(); }
    qsizetype size() const { return m_pairs.size(); }
    const QList<Pair> &pairs() const { return m_pairs; }
    auto begin() const { return m_pairs.begin(); }
    auto end() const { return m_pairs.end(); }
    friend bool operator==(const Query &a, const Query &b) { return a.m_pairs == b.m_pairs; }

    // "key=value&…", each key and value percent-encoded.
    QByteArray encoded() const;
    // The path with the query after "?" (or "&" when the path already holds a "?"); the path
    // itself when the query is empty.
    QString appendTo(const QString &path) const;

    static QByteArray encodePart(const QString &text);

private:
    QList<Pair> m_pairs;
};
