/*
 * Holds one process-wide list of header pairs, whose names are matched without regard to case.
 */
#include "core/api/api_extras.h"

ApiExtras::Headers ApiExtras::headers;

void ApiExtras::Headers::set(const QString &name, const QString &value)
{
    for (auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    // Reached only when no name matched, so names stay unique: setting "X-A" and then "x-a" leaves
    // one entry, spelled "X-A", with the second value.
    m_entries.append({name, value});
}

void ApiExtras::Headers::remove(const QString &name)
{
    m_entries.removeIf([&](const auto &e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool ApiExtras::Headers::contains(const QString &name) const
{
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ApiExtras::Headers::value(const QString &name) const
{
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return {};
}
