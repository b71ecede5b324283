// Opening a saved file where the caller tells the user the outcome in its own words.
#pragma once

#include <QString>

// Opens the local file with the system opener (one argument, no shell, no wait; the tests'
// stand-in from WebKit::setOpenerForTests when one is set) and answers whether a viewer started.
// Shows nothing: false for a path that is not an existing file, or when nothing could open it.
bool openFileQuietly(const QString &path);
