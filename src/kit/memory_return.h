// Freed memory handed back to the system once a page has gone. A list of thousands of records
// leaves megabytes of freed blocks that glibc's allocator keeps for itself; without this the
// program keeps the size of the largest list it ever showed.
#pragma once

class QObject;

// Once `leaving` has been deleted (with its children, after the deferred deletions that are
// running), returns freed memory to the system. Several pages leaving at once return it once.
// Does nothing where the C library cannot (not glibc).
void returnMemoryAfter(QObject *leaving);
