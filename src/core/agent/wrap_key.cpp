/*
 * Produces a 256-bit key as hex text and keeps it in secure storage. loadOrCreate reads the item
 * first: a found value must pass isWellFormed and is returned unchanged, and only a missing item
 * leads on to generate and a write. The other outcomes throw AgentFailure, so a caller never
 * receives a key that storage failed to take.
 */
#include "core/agent/wrap_key.h"

#include "core/agent/agent_failure.h"
#include "core/platform/platform_services.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace WrapKey {

QString generate()
{
    std::array<quint32, 8> words{}; // 256 bits
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Eight 32-bit words give 32 bytes, and toHex makes two lowercase digits of each: the 64
    // characters isWellFormed asks for.
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

bool isWellFormed(const QString &key)
{
    if (key.size() != 64)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        // Uppercase hex is refused too, since generate never writes it.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

QCoro::Task<QString> loadOrCreate(SecureStorage &storage)
{
    const QString item = QString::fromLatin1(itemName);
    const SecureStorage::ReadResult stored = co_await storage.read(item);
    switch (stored.status) {
    case SecureStorage::ReadResult::Status::Found:
        if (isWellFormed(stored.value))
            co_return stored.value;
        // Replacing it would orphan everything the agent encrypted with the old key.
        throw AgentFailure(QStringLiteral(
            "The key that protects this computer's records in the keychain is damaged. Contact "
            "your administrator before trying again."));
    case SecureStorage::ReadResult::Status::NotFound:
        break;
    case SecureStorage::ReadResult::Status::Failed:
        // A locked or unreachable keychain may still hold the key: creating one here would orphan it.
        throw AgentFailure(QStringLiteral("The keychain could not be read: ") + stored.error
                           + QStringLiteral(". Unlock the keychain and try again."));
    }

    const QString key = generate();
    const QString error = co_await storage.write(item, key);
    // An empty error text means the write succeeded. Returning an unstored key would let the agent
    // encrypt with something the next start cannot read.
    if (!error.isEmpty())
        throw AgentFailure(
            QStringLiteral("The keychain refused to store the key that protects this computer's records: ")
            + error);
    co_return key;
}

} // namespace WrapKey
