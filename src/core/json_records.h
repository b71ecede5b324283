// Records taken out of a decoded JSON list rather than copied: a bare-list reply of thousands of
// records reaches its screen without a second copy of each.
#pragma once

#include "core/common.h"

#include <QByteArray>

// The list's object elements in order (any other element left out); empty when the value is no
// list. The value keeps only moved-from elements.
inline Records takeRecords(json::value &&list)
{
    Records out;
    if (!list.is_array())
        return out;
    json::array &elements = list.as_array();
    out.reserve(elements.size());
    for (json::value &element : elements)
        if (element.is_object())
            out.push_back(std::move(element.as_object()));
    return out;
}

// A reply's bytes holding a bare list, decoded (throwing as jsonDecodeBytes does), its records taken.
inline Records recordsFromBytes(const QByteArray &bytes) { return takeRecords(jsonDecodeBytes(bytes)); }
