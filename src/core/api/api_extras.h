#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Process-wide extra request headers that every authenticated request carries (the organisation a
// platform user acts for, a step-up code). Empty at start.
class ApiExtras
{
public:
    class Headers
    {
    public:
        void set(const QString &name, const QString &value);
        void remove(const QString &name);
        void clear() { m_entries.clear(); }
        bool contains(const QString &name) const;
        QString value(const QString &name) const;
        bool isEmpty() const { return m_entries.isEmpty(); }
        const QList<QPair<QString, QString>> &entries() const { return m_entries; }

    private:
        QList<QPair<QString, QString>> m_entries; // in the order they were first set
    };

    static Headers headers;
};
