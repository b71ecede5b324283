/*
 * Paints the ward cards inside a single widget. The constructor turns the reply into ready
 * strings, a percentage and a bar colour, so later calls need no JSON. Geometry comes from
 * places(): painting, cardRect() and heightForWidth() all use it, and it takes its heights from
 * cardHeight(), whose sum has to match the rows paintEvent() steps down through. Fonts with their
 * line heights are cached per text scale and card backgrounds per pixel ratio, in mutable members
 * that const methods fill on demand.
 */
#include "screens/inpatient/ward_grid.h"

#include "kit/kit_style.h"
#include "kit/palette.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

using namespace InpatientRules;

namespace {
constexpr int padding = 14; // inside a card, as the widget cards had
constexpr int spacing = 6;  // between a card's rows

QFont sized(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    KitStyle::setTextSize(font, pixels);
    font.setWeight(weight);
    return font;
}
} // namespace

WardGrid::WardGrid(const json::object &dashboard, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wardOccupancy"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const json::object &w : J(dashboard)["wards"].objects()) {
        const qint64 actual = _i(J(w)["actual_beds"].value());
        const qint64 occupied = _i(J(w)["occupied_beds"].value());
        Ward ward;
        ward.id = J(w)["id"].str();
        ward.name = J(w)["name"].str();
        ward.type = J(w)["ward_type"].str();
        ward.percent = occupancyPercent(occupied, actual);
        const BarTone tone = barTone(ward.percent);
        ward.fill = tone == BarTone::Red     ? KitPaint::BarFill::Red
                    : tone == BarTone::Amber ? KitPaint::BarFill::Amber
                                             : KitPaint::BarFill::Green;
        ward.available = QString::number(_i(J(w)["available_beds"].value())) + QStringLiteral(" available");
        // The last "%" has no digit after it and stays as it is: 3 occupied, 4 actual and a
        // percent of 75 read "3 / 4 occupied (75%)".
        ward.occupancy = QStringLiteral("%1 / %2 occupied (%3%)").arg(occupied).arg(actual).arg(ward.percent);
        // At zero the text stays empty, and that emptiness is what textsOf(), cardHeight() and
        // paintEvent() test to leave the row out.
        if (_i(J(w)["maintenance_beds"].value()) > 0)
            ward.maintenance = J(w)["maintenance_beds"].str() + QStringLiteral(" under maintenance");
        m_wards.push_back(std::move(ward));
    }
}

QStringList WardGrid::wardIds() const
{
    QStringList ids;
    for (const Ward &w : m_wards)
        ids << w.id;
    return ids;
}

// Gives the texts whole, even where paintEvent() shortens them with an ellipsis.
QStringList WardGrid::textsOf(const QString &wardId) const
{
    for (const Ward &w : m_wards)
        if (w.id == wardId) {
            QStringList texts{w.name, w.type, w.available, w.occupancy};
            if (!w.maintenance.isEmpty())
                texts << w.maintenance;
            return texts;
        }
    return {};
}

// places() returns its rects in the order of m_wards, so one index serves both. The rect includes
// the shadow's margins and no longer holds once the widget's width changes.
QRect WardGrid::cardRect(const QString &wardId) const
{
    const std::vector<QRect> at = places(width());
    for (size_t i = 0; i < m_wards.size(); ++i)
        if (m_wards[i].id == wardId)
            return at[i];
    return {};
}

const WardGrid::Looks &WardGrid::looks() const
{
    // Made again when the text zoom changes, as the labels' style would be.
    if (m_looksScale != KitStyle::textScale()) {
        m_looksScale = KitStyle::textScale();
        m_looks.title = sized(15, QFont::DemiBold);
        m_looks.note = sized(12);
        m_looks.warn = sized(13);
        // The row takes the tallest of the name, the fixed badge height and the badge's text plus
        // 6, so a larger text zoom makes the card grow with it.
        m_looks.titleRow = std::max(QFontMetrics(m_looks.title).height(),
                                    std::max(KitPaint::pillHeight, QFontMetrics(KitPaint::pillFont()).height() + 6));
        m_looks.noteLine = QFontMetrics(m_looks.note).height();
        m_looks.warnLine = QFontMetrics(m_looks.warn).height();
    }
    return m_looks;
}

// Adds up the same steps paintEvent() takes; a row added or resized in one has to change in the
// other, or text runs past the card's edge. A maintenance line costs its own height plus 6.
int WardGrid::cardHeight(const Ward &ward) const
{
    const Looks &l = looks();
    const QMargins shadow = KitPaint::cardShadow();
    int inner = l.titleRow + spacing + KitPaint::barHeight + spacing + l.noteLine;
    if (!ward.maintenance.isEmpty())
        inner += spacing + l.warnLine;
    return shadow.top() + shadow.bottom() + 2 * padding + inner;
}

std::vector<QRect> WardGrid::places(int width) const
{
    std::vector<QRect> at;
    at.reserve(m_wards.size());
    int x = 0, y = 0, line = 0;
    for (const Ward &w : m_wards) {
        // At width 700 the second card starts at 312 and ends at 612, so it fits; the third would
        // end at 924 and wraps. The `x > 0` test matters when the widget is narrower than a card:
        // without it the first card would wrap too and start 12 lower.
        if (x > 0 && x + cardWidth > width) {
            x = 0;
            // Cards in a row may differ in height, so the next row starts below the tallest one.
            y += line + gap;
            line = 0;
        }
        const int h = cardHeight(w);
        at.emplace_back(x, y, cardWidth, h);
        line = std::max(line, h);
        x += cardWidth + gap;
    }
    return at;
}

int WardGrid::heightForWidth(int width) const
{
    int bottom = 0;
    // QRect::bottom() is the last row inside the rect, hence the + 1: a card 100 high at y 0 has
    // bottom 99. With no wards the height is 0.
    for (const QRect &r : places(width))
        bottom = std::max(bottom, r.bottom() + 1);
    return bottom;
}

QSize WardGrid::sizeHint() const
{
    return {cardWidth, heightForWidth(cardWidth)};
}

QSize WardGrid::minimumSizeHint() const
{
    return {cardWidth, 0};
}

void WardGrid::changeEvent(QEvent *event)
{
    // Layouts remember size hints, so they have to be told to ask again. The cached looks are not
    // touched here; looks() compares the text scale by itself.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

const QPixmap &WardGrid::cardBack(int height) const
{
    // The card's shadow and outline, antialiased, drawn once per height and screen density.
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_backRatio) {
        m_backs.clear();
        m_backRatio = ratio;
    }
    auto found = m_backs.find(height);
    if (found == m_backs.end()) {
        // The pixmap is sized in device pixels but painted in logical ones: at ratio 2 a card 100
        // high gets 600 x 200 pixels and still draws as 300 x 100.
        QPixmap back(QSize(cardWidth, height) * ratio);
        back.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, and the shadow needs a transparent ground to
        // blend with what lies beneath.
        back.fill(Qt::transparent);
        QPainter p(&back);
        KitPaint::card(&p, QRect(0, 0, cardWidth, height));
        found = m_backs.emplace(height, std::move(back)).first;
    }
    return found->second;
}

void WardGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const Looks &l = looks();
    const QFontMetrics titleMetrics(l.title), noteMetrics(l.note), warnMetrics(l.warn);
    const QMargins shadow = KitPaint::cardShadow();
    const std::vector<QRect> at = places(width());
    for (size_t i = 0; i < m_wards.size(); ++i) {
        if (!event->rect().intersects(at[i]))
            continue;
        const Ward &w = m_wards[i];
        p.drawPixmap(at[i].topLeft(), cardBack(at[i].height()));
        const QRect inner = at[i].marginsRemoved(shadow).adjusted(padding, padding, -padding, -padding);
        int y = inner.top();

        // Name, and the type's badge at the right.
        const int badgeWidth = w.type.isEmpty() ? 0 : KitPaint::pillWidth(w.type, inner.width() / 2);
        // QRect::right() is one less than the true edge, so + 1 sets the badge flush with it. An
        // empty type gives width 0, and the name then has the whole row.
        const QRect badge(inner.right() + 1 - badgeWidth, y + (l.titleRow - KitPaint::pillHeight) / 2, badgeWidth,
                          KitPaint::pillHeight);
        if (badgeWidth > 0)
            KitPaint::pill(&p, badge, KitPaint::plainPill(w.type));
        const QRect name(inner.left(), y, inner.width() - badgeWidth - (badgeWidth > 0 ? spacing : 0), l.titleRow);
        p.setFont(l.title);
        p.setPen(KitColors::ink);
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(w.name, Qt::ElideRight, name.width()));
        y += l.titleRow + spacing;

        KitPaint::occupancyBar(&p, QRectF(inner.left(), y, inner.width(), KitPaint::barHeight), w.percent, w.fill);
        y += KitPaint::barHeight + spacing;

        p.setFont(l.note);
        p.setPen(KitColors::grey);
        const QRect counts(inner.left(), y, inner.width(), l.noteLine);
        // A pixel spare: eliding at the exact advance can cut a text that fits.
        const int right = std::min(noteMetrics.horizontalAdvance(w.occupancy) + 2, counts.width());
        // The occupancy text is given its room first and the available count gets the rest: with
        // 250 wide and an advance of 150, `right` is 152 and 250 - 152 - 6 = 92 remain.
        p.drawText(counts.adjusted(counts.width() - right, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                   noteMetrics.elidedText(w.occupancy, Qt::ElideRight, right));
        p.drawText(counts.adjusted(0, 0, -right - spacing, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   noteMetrics.elidedText(w.available, Qt::ElideRight, std::max(0, counts.width() - right - spacing)));
        y += l.noteLine;

        if (!w.maintenance.isEmpty()) {
            y += spacing;
            p.setFont(l.warn);
            p.setPen(KitColors::Tones::amberDeep.fg);
            p.drawText(QRect(inner.left(), y, inner.width(), l.warnLine), Qt::AlignLeft | Qt::AlignVCenter,
                       warnMetrics.elidedText(w.maintenance, Qt::ElideRight, inner.width()));
        }
    }
}
