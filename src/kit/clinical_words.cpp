/*
 * Supplies a fixed role list, turns status codes into readable text and builds label-and-value
 * rows, each independent of the others.
 */
#include "kit/clinical_words.h"

#include "kit/look.h"

#include <QHBoxLayout>
#include <QLabel>

const QStringList &hivCareRoles()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList roles = {
        QStringLiteral("DOCTOR"),      QStringLiteral("NURSE"),          QStringLiteral("NURSE_MANAGER"),
        QStringLiteral("MIDWIFE"),     QStringLiteral("CONSULTANT"),     QStringLiteral("SITE_ADMIN"),
        QStringLiteral("ORG_ADMIN"),   QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN"),
        QStringLiteral("CLINICAL_OFFICER"), QStringLiteral("MEDICAL_OFFICER"),
    };
    return roles;
}

QString statusWords(const QString &status)
{
    // replace() edits in place, hence the copy: "IN_PROGRESS" gives "IN PROGRESS".
    QString words = status;
    return words.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QWidget *kvLine(const QString &label, const QString &value)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(0);
    row->addWidget(kitText(label + QStringLiteral(": "), TextRole::Note));
    QLabel *shown = kitText(value.isEmpty() ? QStringLiteral("—") : value, TextRole::Value);
    // The name uses the bare label without ": ", so findChild can reach the value by it; changing
    // a label changes this name too.
    shown->setObjectName(QStringLiteral("kv:") + label);
    shown->setWordWrap(true);
    row->addWidget(shown, 1);
    return line;
}
