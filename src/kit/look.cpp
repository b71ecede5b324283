/*
 * Builds small styled widgets: labels, a rule, avatar discs, bands and badges. Text labels carry
 * only a role name in their `kit` property, and the application style sheet selects on it. Discs
 * are painted into a pixmap instead, and a band gets a style sheet of its own from its tone. The
 * widgets made here have no parent, so the caller must place them in a layout or otherwise own
 * them.
 */
#include "kit/look.h"
#include "kit/kit_style.h"

#include "kit/web_ui.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

const char *roleName(TextRole role)
{
    switch (role) {
    case TextRole::CardTitle: return "cardTitle";
    case TextRole::ListTitle: return "listTitle";
    case TextRole::NameTitle: return "nameTitle";
    case TextRole::Body: return "body";
    case TextRole::Value: return "value";
    case TextRole::Warn: return "warn";
    case TextRole::Hint: return "hint";
    case TextRole::Note: return "note";
    case TextRole::Faint: return "faint";
    case TextRole::Error: return "errText";
    case TextRole::Success: return "success";
    case TextRole::Caption: return "caption";
    }
    // Reached only by a value outside the enum; without a `default`, compilers can warn when a new
    // role has no case.
    return "body";
}

void setTextRole(QLabel *label, TextRole role)
{
    label->setProperty("kit", roleName(role));
}

QLabel *kitText(const QString &text, TextRole role)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setTextRole(label, role);
    return label;
}

QFrame *kitRule()
{
    auto *rule = new QFrame;
    rule->setProperty("kit", "rule");
    rule->setFixedHeight(1);
    return rule;
}

QString initialsOf(const QString &name)
{
    QString initials;
    // Skipping empty parts keeps `word.at(0)` valid when spaces are doubled or lead the name. "ana
    // maria lopez" gives "AM": the third word is never read.
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += word.at(0).toUpper();
        if (initials.size() == 2)
            break;
    }
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

namespace {

QLabel *disc(const QString &letters, const QColor &fill, const QColor &ink, int size)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    // The pixmap has twice the pixels, but painting stays in logical units: a 32 disc fills 64×64
    // pixels and is still drawn as 32×32.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so the corners outside the circle must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, size, size));
    QFont font;
    KitStyle::setTextSize(font, (size + 4) / 3); // about a third of the disc: 12 px on 32, 20 px on 56
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letters);
    p.end();
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("avatar"));
    // The letters exist only as pixels in the pixmap; this property keeps them readable from the
    // label.
    label->setProperty("initials", letters);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

} // namespace

QLabel *avatar(const QString &fullName, int size)
{
    return disc(initialsOf(fullName), KitColors::paleBlue, KitColors::blue, size);
}

QLabel *toneAvatar(const QString &letters, const KitColors::Tone &tone, int size)
{
    return disc(letters, tone.bg, tone.fg, size);
}

QLabel *toneBand(const QString &text, const KitColors::Tone &tone)
{
    auto *band = new QLabel(text);
    band->setObjectName(QStringLiteral("band"));
    band->setTextFormat(Qt::PlainText);
    band->setWordWrap(true);
    band->setStyleSheet(KitStyle::inPoints(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 10px 12px; font-size: 13px;")
                            .arg(tone.bg.name(), tone.fg.name())));
    return band;
}

QLabel *toneBadge(const QString &text, const KitColors::Tone &tone)
{
    return webBadge(text, tone.bg, tone.fg, false);
}
