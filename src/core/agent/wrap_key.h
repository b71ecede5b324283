#pragma once

#include <QCoroTask>
#include <QString>

class SecureStorage;

// The key that the agent wraps its stored secrets with, kept in the system keychain.
namespace WrapKey {

inline constexpr const char *itemName = "bsgaqgz.nzzmWoe.h4";

// 64 lowercase hex digits from the system's secure random source.
QString generate();

bool isWellFormed(const QString &key);

// Reads the key; creates and stores a new one only when the item does not exist. Any other read
// failure (no keychain service, locked, refused) or a malformed stored key fails with
// AgentFailure and never creates a key, since a new key would orphan what the agent encrypted.
QCoro::Task<QString> loadOrCreate(SecureStorage &storage);

} // namespace WrapKey
