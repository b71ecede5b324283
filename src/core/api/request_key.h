// Request keys: every write (POST, PUT, PATCH, DELETE) carries an `Idempotency-Key` header, so the
// backend can tell a repeat of a write it has already done from a new one.
//
// One user action owns one RequestKeys. Its writes get keys derived from the action's own random
// UUID, the method, the path and the body: sending the same request again within the action (the
// user presses again after an answer that did not arrive) sends the same key, and the backend
// answers with the first reply instead of writing twice. A changed body is another request and
// gets another key. Qt's own resend of a request on a new connection carries the header it was
// given, so it needs nothing here.
//
// How a write finds its action's keys: the kit's write runners hold a RequestKeys and make it the
// current one (RequestKeyScope) only while they call the action, that is, only for the part of the
// action that runs before its first suspension. ApiBase reads the current keys in the part of
// sendJson that runs before it suspends, so a write started there takes its action's key into its
// own frame. Nothing else can run during that stretch (coroutines are resumed only from the event
// loop), and the scope is gone before control returns to it, so a coroutine of another action that
// resumes later cannot pick up this action's key. A write that an action starts after an await of
// its own finds no scope and gets a fresh random key: still one key for its resends, never another
// action's.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>

class RequestKeys
{
public:
    // What the last send of this action's writes ended with, as the runners tell it.
    enum class Outcome
    {
        None,      // nothing sent yet, or it succeeded
        Refused,   // the backend answered with a failure: a new try is a new request
        Uncertain, // sent, but no readable answer: a new try must be the same request
    };

    RequestKeys() : m_base(QUuid::createUuid()) {}

    // The key of this write. The n-th identical request of one try gets the n-th key, so an action
    // that sends the same request twice on purpose sends two keys, and the same two on a retry.
    QByteArray keyFor(const QByteArray &method, const QString &path, const QByteArray &body);

    // A new try of the same action: the keys it sends repeat the last try's when the last outcome
    // was uncertain, and are new after a refusal (whose reply the backend may have kept).
    void beginTry();

    Outcome outcome() const { return m_outcome; }
    // A runner reports how a send ended; an uncertain outcome is never overwritten by a later
    // failure of the same try (the write may still have happened).
    void noteOutcome(Outcome outcome);

private:
    QUuid m_base;
    QHash<QByteArray, int> m_seen; // per request: how many were sent in this try
    Outcome m_outcome = Outcome::None;
};

// Makes `keys` the current action's keys for as long as it lives (a synchronous stretch only:
// never keep one across a co_await). Scopes nest; the innermost holds.
class RequestKeyScope
{
public:
    explicit RequestKeyScope(std::shared_ptr<RequestKeys> keys);
    ~RequestKeyScope();
    RequestKeyScope(const RequestKeyScope &) = delete;
    RequestKeyScope &operator=(const RequestKeyScope &) = delete;

    // The keys of the action now being started; none outside every scope.
    static std::shared_ptr<RequestKeys> current();

private:
    std::shared_ptr<RequestKeys> m_previous;
};

// The `Idempotency-Key` value for a write about to be sent: the current action's key for it, or a
// fresh random UUID outside every action.
QByteArray requestKeyFor(const QByteArray &method, const QString &path, const QByteArray &body);

// Whether requests with this method change anything (and so carry a key).
bool isWriteMethod(const QByteArray &method);
