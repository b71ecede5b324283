/*
 * Looks up a visit status code in two fixed tables, one for the badge colours and one for the hint
 * and its colour. Codes match exactly, case included, and each lookup has its own fallback, so a
 * new status needs an entry in both tables.
 */
#include "kit/visit_look.h"

#include "kit/look.h"

#include <QHBoxLayout>
#include <QLabel>

KitColors::Tone visitStatusTone(const QString &status)
{
    struct Entry
    {
        const char *code;
        QRgb bg;
        QRgb fg;
    };
    // These values carry no alpha byte; QColor ignores alpha when built from a QRgb, so 0xDBEAFE
    // comes out opaque.
    static constexpr Entry table[] = {
        {"REGISTERED", 0xDBEAFE, 0x1E40AF},      {"WAITING_NURSE", 0xFEF9C3, 0x854D0E},
        {"IN_TRIAGE", 0xFFEDD5, 0x9A3412},       {"WAITING_DOCTOR", 0xF3E8FF, 0x6B21A8},
        {"IN_CONSULT", 0xE0E7FF, 0x3730A3},      {"LAB_REQUESTED", 0xCFFAFE, 0x155E75},
        {"WAITING_BILLING", 0xDCFCE7, 0x166534},
    };
    for (const Entry &e : table)
        if (status == QLatin1String(e.code))
            return {QColor(e.bg), QColor(e.fg)};
    return {QColor(0xF3F4F6), QColor(0x1F2937)};
}

QString visitStatusHint(const QString &status, QColor *colour)
{
    struct Entry
    {
        const char *code;
        const char *hint;
        QRgb colour;
    };
    static constexpr Entry table[] = {
        {"REGISTERED", "→ Awaiting Triage", 0xA16207},
        {"WAITING_NURSE", "→ Nurse to triage", 0xC2410C},
        {"IN_TRIAGE", "→ Triage in progress", 0xC2410C},
        {"WAITING_DOCTOR", "→ Doctor to consult", 0x7E22CE},
        {"IN_CONSULT", "→ Doctor seeing patient", 0x4338CA},
        {"LAB_REQUESTED", "→ Awaiting lab results", 0x0E7490},
        {"WAITING_BILLING", "→ Cashier to collect payment", 0x15803D},
    };
    for (const Entry &e : table)
        if (status == QLatin1String(e.code)) {
            // Written only on a match: for other statuses the caller's colour keeps its old value.
            if (colour)
                *colour = QColor(e.colour);
            return QString::fromUtf8(e.hint);
        }
    return {};
}
