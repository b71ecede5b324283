/*
 * Answers from fixed rules where a visit can go next and how far it has come. Statuses are plain
 * strings, and the progress strip is derived from the full list, so a status added there shows up
 * in the strip too. The step and triage checks name their statuses one by one, so they need their
 * own change for a new one.
 */
#include "screens/visits/visit_flow.h"

namespace VisitFlow {

const QStringList &statuses()
{
    static const QStringList all{
        QStringLiteral("REGISTERED"),     QStringLiteral("WAITING_NURSE"), QStringLiteral("IN_TRIAGE"),
        QStringLiteral("WAITING_DOCTOR"), QStringLiteral("IN_CONSULT"),    QStringLiteral("LAB_REQUESTED"),
        QStringLiteral("WAITING_BILLING"), QStringLiteral("CLOSED"),
    };
    return all;
}

const QStringList &stripSteps()
{
    static const QStringList strip = [] {
        // Works on a copy, so the removal leaves the full list with its eight entries.
        QStringList s = statuses();
        s.removeAll(QStringLiteral("LAB_REQUESTED"));
        return s;
    }();
    return strip;
}

QStringList steps(const QString &status)
{
    if (status == QLatin1String("REGISTERED"))
        return {QStringLiteral("WAITING_NURSE")};
    if (status == QLatin1String("WAITING_NURSE"))
        return {QStringLiteral("IN_TRIAGE")};
    if (status == QLatin1String("IN_TRIAGE"))
        return {QStringLiteral("WAITING_DOCTOR")};
    if (status == QLatin1String("WAITING_DOCTOR"))
        return {QStringLiteral("IN_CONSULT")};
    if (status == QLatin1String("IN_CONSULT"))
        return {QStringLiteral("LAB_REQUESTED"), QStringLiteral("WAITING_BILLING"), QStringLiteral("CLOSED")};
    // Leads back to WAITING_DOCTOR, so a visit can pass through consultation more than once.
    if (status == QLatin1String("LAB_REQUESTED"))
        return {QStringLiteral("WAITING_DOCTOR"), QStringLiteral("WAITING_BILLING")};
    if (status == QLatin1String("WAITING_BILLING"))
        return {QStringLiteral("CLOSED")};
    return {};
}

bool pastTriage(const QString &status)
{
    return status == QLatin1String("IN_CONSULT") || status == QLatin1String("LAB_REQUESTED")
           || status == QLatin1String("WAITING_BILLING") || status == QLatin1String("CLOSED");
}

} // namespace VisitFlow
