// The doctor's note fields: the General template's three blocks and the structured paediatric and
// obstetric/gynaecological fields.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ClinicalField
{
    QString label;
    QString key;
    QChar kind;      // 'i' one line, 't' two lines, 's' a choice
    QString choices; // 's': the choices, "|" between them
};

struct ClinicalGroup
{
    QString title;
    QList<ClinicalField> fields;
};

using LabelKey = QPair<QString, QString>;

namespace ClinicalFields {
// The General template: "History", "Physical Examination", "Assessment & Plan".
const QList<QPair<QString, QList<LabelKey>>> &generalBlocks();
const QList<ClinicalGroup> &paediatrics();
const QList<ClinicalGroup> &gynaecology();
} // namespace ClinicalFields

// The 23 paediatric then the 29 obstetric and gynaecological fields, as label and key.
QList<LabelKey> allClinicalExtraFields();
