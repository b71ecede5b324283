// The message after a file was saved: where it went, with "Show in folder".
#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// A toast on the screen's window saying `text`, with a "Show in folder" button that opens the
// file's folder through `opener` (the system opener: one argument, no shell); when that fails,
// a toast names the folder.
void toastSavedFile(QWidget *screen, const QString &text, const QString &path,
                    const std::function<bool(const QUrl &)> &opener);
