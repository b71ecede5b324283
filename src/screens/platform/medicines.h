// The network medicines catalogue's rules without widgets: the medicine form, when it may be
// saved and what it sends; the import's upload body and what its preview says. The dialogs are
// PlatformMore's (platform_more.h), in medicines.cpp.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace medicines {

// What the medicine dialog holds: its six texts as typed and the chosen classification code.
struct MedicineForm
{
    QString medicineCode, genericName, brandName, strength, formulation, packSize;
    QString classification; // empty: none chosen
};
// The form of a record (each value as text; empty for none), or an empty one for a new medicine.
MedicineForm formOf(const std::optional<json::object> &medicine);
// "Save" needs a classification and a code and a generic name that are not blank.
bool ready(const MedicineForm &form);
// The six texts trimmed in the dialog's order (the brand left out when blank, the others always
// sent), then `classification`; all JSON texts.
json::object body(const MedicineForm &form);
// The classifications in the order offered, each in words; "Choose…" (none) first.
Options classificationOptions();

// The upload's fixed boundary and its content type.
extern const char *const kBoundary;
QString contentType();
// The file name as the part head carries it: without double quotes, CR or LF (any of them would
// end the quoted name or start a header line of its own).
QString partFileName(const QString &name);
// The multipart body of one part `file` holding the bytes unchanged.
QByteArray uploadBody(const QString &fileName, const QByteArray &bytes);

// The preview's counts line, its save action's label, the count it saves (0 when absent) and its
// first 50 error lines.
QString previewSummary(const json::object &preview);
qint64 acceptedOf(const json::object &preview);
QString saveLabel(const json::object &preview);
QStringList errorLines(const json::object &preview);

} // namespace medicines
