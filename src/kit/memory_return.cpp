#include "kit/memory_return.h"

#include <QObject>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

bool g_scheduled = false;

void returnNow()
{
    g_scheduled = false;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

void returnMemoryAfter(QObject *leaving)
{
    if (!leaving)
        return;
    // `destroyed` comes at the start of the deletion; the zero timer runs once the event that
    // deleted the page (and its children) is over.
    QObject::connect(leaving, &QObject::destroyed, [] {
        if (g_scheduled)
            return;
        g_scheduled = true;
        QTimer::singleShot(0, returnNow);
    });
}
