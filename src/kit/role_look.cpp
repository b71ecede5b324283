/*
 * Maps a role code to a badge's background and ink through a table built once, on the first call,
 * and shared by all later ones.
 */
#include "kit/role_look.h"

#include <QHash>

Pill rolePill(const QString &code, const QString &text)
{
    struct Look
    {
        QRgb bg, fg;
    };
    static const QHash<QString, Look> looks = {
        {QStringLiteral("INSTITUTIONAL_OWNER"), {0xEDE9FE, 0x5B21B6}}, {QStringLiteral("ORG_ADMIN"), {0xF3E8FF, 0x6B21A8}},
        {QStringLiteral("SITE_ADMIN"), {0xDBEAFE, 0x1E40AF}},          {QStringLiteral("MEDICAL_DIRECTOR"), {0xCCFBF1, 0x115E59}},
        {QStringLiteral("DOCTOR"), {0xDCFCE7, 0x166534}},              {QStringLiteral("DENTIST"), {0xF0FDF4, 0x15803D}},
        {QStringLiteral("CONSULTANT"), {0xCFFAFE, 0x155E75}},          {QStringLiteral("THERAPIST"), {0xECFCCB, 0x3F6212}},
        {QStringLiteral("NURSE"), {0xE0F2FE, 0x075985}},               {QStringLiteral("RECEPTION"), {0xF1F5F9, 0x1E293B}},
        {QStringLiteral("LAB_TECHNICIAN"), {0xFEF3C7, 0x92400E}},
    };
    // A code that is not in the table gets the pale blue-grey look. The match is exact, so
    // "doctor" does not find "DOCTOR".
    const Look look = looks.value(code, Look{0xE4ECF8, 0x0F172A});
    QColor edge = QColor::fromRgb(look.fg);
    // The edge is the ink at a quarter of full opacity.
    edge.setAlphaF(0.25f);
    return Pill{.text = text, .bg = QColor::fromRgb(look.bg), .fg = QColor::fromRgb(look.fg), .outline = true, .edge = edge};
}
