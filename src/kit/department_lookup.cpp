/*
 * Scans the records in order; one without an `id` is passed over and cannot match.
 */
#include "kit/department_lookup.h"

QString departmentNameIn(const Records &departments, const json::value *id)
{
    if (id)
        for (const json::object &d : departments)
            if (const json::value *own = jf(d, "id"); own && *own == *id)
                return jtext(jf(d, "name"));
    return QStringLiteral("—");
}
