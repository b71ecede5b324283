/*
 * Drives WrapKey against an in-memory secure storage and checks which keys it makes, reuses or
 * refuses. Each storage test prepares a MemorySecureStorage, runs loadOrCreate on it through a
 * coroutine that turns an AgentFailure into a plain Outcome, then compares that outcome with the
 * reads and writes the storage recorded. The counts matter as much as the returned key: they show
 * that a usable or damaged item is left alone and that a new key is written just once. Generation
 * and the format check are tested separately, without storage.
 */
#include "core/agent/agent_failure.h"
#include "core/agent/wrap_key.h"
#include "support/memory_secure_storage.h"

#include <QCoroTask>
#include <QSet>
#include <QtTest>

namespace {

struct Outcome
{
    QString key;
    QString failure; // the AgentFailure message, empty when the key came back
};

// QCoro::waitFor does not hand back a coroutine's exception, so the failure is caught here.
// The awaited key goes through a local: GCC 12 miscounts a co_await inside a braced initializer.
QCoro::Task<Outcome> attempt(SecureStorage &storage)
{
    // Declared outside the try so that it survives a failure: when the await throws, key keeps its
    // empty default and only failure is filled.
    Outcome outcome;
    try {
        outcome.key = co_await WrapKey::loadOrCreate(storage);
    } catch (const AgentFailure &failure) {
        outcome.failure = failure.message;
    }
    co_return outcome;
}

// Blocks until the coroutine finishes, so the tests can stay plain functions. The storage
// reference stays valid because the call does not return before then.
Outcome loadOrCreate(SecureStorage &storage) { return QCoro::waitFor(attempt(storage)); }

const QString item = QString::fromLatin1(WrapKey::itemName);

} // namespace

class TestWrapKey : public QObject
{
    Q_OBJECT

private slots:
    void generatedKeysAreWellFormedAndDistinct()
    {
        // A set drops duplicates, so a size of 50 proves that no two of the 50 keys were equal.
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString key = WrapKey::generate();
            QVERIFY2(WrapKey::isWellFormed(key), qPrintable(key));
            seen.insert(key);
        }
        QCOMPARE(seen.size(), 50);
    }

    void wellFormed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expected");
        // 16 digits repeated 4 times give the 64 characters a valid key has. The rows below each
        // break one property of this value.
        const QString good = QStringLiteral("0123456789abcdef").repeated(4);
        QTest::newRow("64 lowercase hex") << good << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("63 digits") << good.left(63) << false;
        QTest::newRow("65 digits") << good + u'0' << false;
        QTest::newRow("upper case") << good.toUpper() << false;
        // Only the character at index 10 changes, so the length stays 64 and the alphabet check
        // alone has to reject it.
        QTest::newRow("not hex") << QString(good).replace(10, 1, u'g') << false;
        // 63 digits and a newline also make 64 characters, so a length check by itself would
        // accept this.
        QTest::newRow("trailing newline") << good.left(63) + u'\n' << false;
    }
    void wellFormed()
    {
        QFETCH(QString, key);
        QFETCH(bool, expected);
        QCOMPARE(WrapKey::isWellFormed(key), expected);
    }

    void missingKeyIsCreatedOnceAndThenReused()
    {
        MemorySecureStorage storage;
        const Outcome first = loadOrCreate(storage);
        QCOMPARE(first.failure, QString());
        QVERIFY(WrapKey::isWellFormed(first.key));
        QCOMPARE(storage.writes.size(), 1);
        QCOMPARE(storage.writes.first().item, item);
        QCOMPARE(storage.writes.first().value, first.key);

        const Outcome second = loadOrCreate(storage);
        QCOMPARE(second.key, first.key);
        QCOMPARE(storage.writes.size(), 1);
        // One read per call, including the call that created the key: storage is consulted each
        // time rather than a remembered value.
        QCOMPARE(storage.reads, QStringList({item, item}));
    }

    void storedKeyIsReturnedUntouched()
    {
        MemorySecureStorage storage;
        const QString stored = WrapKey::generate();
        storage.items.insert(item, stored);
        const Outcome outcome = loadOrCreate(storage);
        QCOMPARE(outcome.key, stored);
        QVERIFY(storage.writes.isEmpty());
    }

    // None of these may create a key: one made now would orphan what the old key protects.
    void failures_data()
    {
        // An empty optional means that reading works. An optional holding a string, even an empty
        // one, makes the read fail.
        QTest::addColumn<std::optional<QString>>("readError");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("writeError");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("writes");

        QTest::newRow("read failed")
            << std::optional<QString>(QStringLiteral("The user canceled the operation")) << QString() << QString()
            << QStringLiteral("The keychain could not be read: The user canceled the operation. Unlock the "
                              "keychain and try again.")
            << 0;
        // The optional is engaged although its text is empty, so this is still a failure. The
        // missing reason leaves ": ." in the message.
        QTest::newRow("read failed without a reason") << std::optional<QString>(QString()) << QString() << QString()
                                                      << QStringLiteral("The keychain could not be read: . Unlock the "
                                                                        "keychain and try again.")
                                                      << 0;
        const QString damaged = QStringLiteral("The key that protects this computer's records in the keychain is "
                                               "damaged. Contact your administrator before trying again.");
        QTest::newRow("stored key too short")
            << std::optional<QString>() << QStringLiteral("abc123") << QString() << damaged << 0;
        // An item that exists with an empty value counts as damaged, not as missing, so no new key
        // replaces it.
        QTest::newRow("stored key empty") << std::optional<QString>() << QString() << QString() << damaged << 0;
        QTest::newRow("stored key upper case") << std::optional<QString>() << QStringLiteral("ABCDEF0123456789").repeated(4)
                                               << QString() << damaged << 0;
        // The stored column is not used here, because failures() inserts nothing when a write
        // error is set. The key is therefore missing, creation is tried, and the refused attempt
        // counts as 1 write.
        QTest::newRow("write refused")
            << std::optional<QString>() << QString() << QStringLiteral("Access denied")
            << QStringLiteral("The keychain refused to store the key that protects this computer's records: Access "
                              "denied")
            << 1;
    }
    void failures()
    {
        QFETCH(std::optional<QString>, readError);
        QFETCH(QString, stored);
        QFETCH(QString, writeError);
        QFETCH(QString, message);
        QFETCH(int, writes);

        MemorySecureStorage storage;
        storage.readError = readError;
        storage.writeError = writeError;
        // The item is present only in the damaged-key rows. A read error leaves the storage empty,
        // and a write error needs a missing key to be reached at all.
        const bool holdsItem = !readError && writeError.isEmpty();
        if (holdsItem)
            storage.items.insert(item, stored);

        const Outcome outcome = loadOrCreate(storage);
        QCOMPARE(outcome.failure, message);
        QCOMPARE(outcome.key, QString());
        QCOMPARE(storage.writes.size(), writes);
        if (holdsItem)
            QCOMPARE(storage.items.value(item), stored); // never overwritten
        else
            QVERIFY(storage.items.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWrapKey)
#include "tst_wrap_key.moc"
