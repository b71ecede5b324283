// Reading the replies recorded from the seeded stand-in (FakeBackend::recorded): the records of a
// list reply and the first record that fits a case, so a test names what it needs ("an unpaid
// walk-in order") rather than an id that a re-recording may change.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "core/json_view.h"
#include "support/fake_backend.h"

#include <QString>
#include <QtTest>

#include <functional>

namespace recorded {

// The records of the recorded reply `name`: the list itself, or the list under "data" (or `key`).
inline Records list(const QString &name, const char *key = "data")
{
    const json::value body = FakeBackend::recorded(name);
    const json::array *items = body.if_array();
    if (!items && body.is_object())
        if (const json::value *under = body.as_object().if_contains(key))
            items = under->if_array();
    Records out;
    if (items)
        for (const json::value &v : *items)
            if (v.is_object())
                out.push_back(v.as_object());
    return out;
}

// The first record of `name` that passes `fits`; an empty object when none does (the test's next
// check then fails, naming the field it wanted).
inline json::object first(const QString &name, const std::function<bool(const J &)> &fits, const char *key = "data")
{
    for (const json::object &r : list(name, key))
        if (fits(J(r)))
            return r;
    qWarning("No record of the recorded reply %s fits the case", qPrintable(name));
    return {};
}

// How many records of `name` pass `fits`.
inline int count(const QString &name, const std::function<bool(const J &)> &fits, const char *key = "data")
{
    int n = 0;
    for (const json::object &r : list(name, key))
        n += fits(J(r)) ? 1 : 0;
    return n;
}

} // namespace recorded
