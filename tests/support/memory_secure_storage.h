// A keychain held in memory. A test fills `items`, scripts failures and checks what was written.
#pragma once

#include "core/platform/platform_services.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class MemorySecureStorage : public SecureStorage
{
public:
    struct Write
    {
        QString item;
        QString value;
    };

    QHash<QString, QString> items;          // what the keychain holds: Found, else NotFound
    std::optional<QString> readError;       // when set, every read answers Failed with this text
    QString writeError;                     // when not empty, every write fails with this text
    QStringList reads;                      // item names, in the order they were read
    QList<Write> writes;                    // every write attempted, failed ones included

    QCoro::Task<ReadResult> read(QString item) override
    {
        reads.append(item);
        ReadResult result;
        if (readError) {
            result.status = ReadResult::Status::Failed;
            result.error = *readError;
        } else if (const auto it = items.constFind(item); it != items.constEnd()) {
            result.status = ReadResult::Status::Found;
            result.value = *it;
        } else {
            result.status = ReadResult::Status::NotFound;
        }
        co_return result;
    }

    QCoro::Task<QString> write(QString item, QString value) override
    {
        writes.append({item, value});
        if (!writeError.isEmpty())
            co_return writeError;
        items.insert(item, value);
        co_return QString();
    }
};
