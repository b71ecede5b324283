// The decision-support area's rules without widgets: the knowledge base's upload body and the
// texts its table shows.
#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>

namespace cdsrules {

// The knowledge base's multipart boundary and the upload's content type.
extern const QByteArray kbBoundary;
QString kbContentType();

// A file name as the upload's filename parameter carries it: double quotes dropped, and so are
// CR, LF and every other control character, which would otherwise start header lines of their own.
QString kbFileNameParam(const QString &name);

// The upload's multipart body: the title part, the department part only when one was chosen
// (`departmentId` not empty), then the file part as application/octet-stream, and the closing line.
QByteArray kbUploadBody(const QString &title, const QString &departmentId, const QString &fileName, const QByteArray &bytes);

// The title a chosen file proposes: its name without the last extension (the last "." and what
// follows, when that is at least one character and holds no "."); the whole name otherwise.
QString titleFromFileName(const QString &name);

// A document's chunk count: `chunkCount` as text when present; else the length of `chunks` when it
// is a list; else "0".
QString chunkCountText(const json::object &document);

} // namespace cdsrules
