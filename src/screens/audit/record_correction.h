// The record correction dialog: changes fields of a saved record (a visit, a note, a triage, a
// prescription item, an invoice item) with a mandatory reason, sending only what changed, and shows
// the record's correction history.
#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class DesktopApi;
class QWidget;

struct CorrectionField
{
    QString key;
    QString label;
    QString type = QStringLiteral("text"); // text, textarea, number, date or select
    json::value currentValue;              // as saved; compared as its text
    QList<QPair<QString, QString>> options; // select: value, label
    QString placeholder;
};

// The dialog's title label of a record type ("visit" → "Visit Details"); other types as given.
QString correctionTypeLabel(const QString &recordType);

// Opens the dialog over `context`; completes when it has closed. `onSaved` runs once after a
// successful save, even when the dialog was closed while the save was on its way.
QCoro::Task<void> showRecordCorrection(QWidget *context, DesktopApi *api, QList<CorrectionField> fields,
                                       std::function<void()> onSaved, QString patientId, QString recordId,
                                       QString recordType, QString visitId);
