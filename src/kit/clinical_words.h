// Small pieces the patient profile and the visit workspace both show: a label-and-value line, a
// status code in words, and the roles that see HIV care data.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The roles that see HIV care data (the patient profile's tab and the workspace's panel).
const QStringList &hivCareRoles();

// A status code in words: every "_" a blank, capitals kept.
QString statusWords(const QString &status);

// One line "label: " (grey, 12 pt) then the value (13 pt); "—" for an empty value. Plain text.
QWidget *kvLine(const QString &label, const QString &value);
