/*
 * Derives the keys that mark repeated writes and tracks which action's keys are current on this
 * thread. A RequestKeyScope swaps its keys in and puts the previous ones back when it ends, and
 * requestKeyFor() reads them in between.
 */
#include "core/api/request_key.h"

#include <QCryptographicHash>

namespace {

// One thread runs the program's event loop and every coroutine; thread_local keeps a helper thread
// (should one ever send) from seeing it.
thread_local std::shared_ptr<RequestKeys> t_current;

QByteArray uuidText(const QUuid &uuid) { return uuid.toByteArray(QUuid::WithoutBraces); }

} // namespace

QByteArray RequestKeys::keyFor(const QByteArray &method, const QString &path, const QByteArray &body)
{
    QByteArray request = method + ' ' + path.toUtf8() + ' '
                         + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    const int n = m_seen.value(request, 0);
    m_seen.insert(request, n + 1);
    // The first identical request ends in "#0" and the second in "#1", so their keys differ.
    request += '#' + QByteArray::number(n);
    // A version 5 UUID depends only on its inputs: same base and same text, same key.
    return uuidText(QUuid::createUuidV5(m_base, request));
}

void RequestKeys::beginTry()
{
    if (m_outcome == Outcome::Refused)
        m_base = QUuid::createUuid();
    // Counting restarts at 0, so a retry's first request matches the first one of the last try.
    m_seen.clear();
    m_outcome = Outcome::None;
}

void RequestKeys::noteOutcome(Outcome outcome)
{
    if (m_outcome == Outcome::Uncertain)
        return;
    m_outcome = outcome;
}

RequestKeyScope::RequestKeyScope(std::shared_ptr<RequestKeys> keys) : m_previous(std::move(t_current))
{
    t_current = std::move(keys);
}

RequestKeyScope::~RequestKeyScope() { t_current = std::move(m_previous); }

std::shared_ptr<RequestKeys> RequestKeyScope::current() { return t_current; }

QByteArray requestKeyFor(const QByteArray &method, const QString &path, const QByteArray &body)
{
    if (const std::shared_ptr<RequestKeys> &keys = t_current)
        return keys->keyFor(method, path, body);
    return uuidText(QUuid::createUuid());
}

bool isWriteMethod(const QByteArray &method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}
