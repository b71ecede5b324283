// The page controls of the web-styled screens.
#include "kit/card_paint.h"
#include "kit/flow_row.h"
#include "kit/web_ui.h"

#include <algorithm>
#include "kit/plain_text.h"

#include <QScrollArea>

#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <qdrawutil.h>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A card is drawn from a small one of its look: the corners as they are, the edges between them
// stretched (they are the same all along) and the inside filled. Drawing the rings, the fill and
// the border at full size costs several passes over every pixel of the card at each repaint.
// The corners, shadow included, lie within `cardCorner` pixels of each side.
constexpr int cardCorner = 16;
constexpr int cardPiece = 2 * cardCorner + 1;

QPixmap pieceOfCard(const QColor &fill, const QColor &edge)
{
    const QString key = QStringLiteral("kit-card-%1-%2").arg(fill.rgba(), 8, 16).arg(edge.rgba(), 8, 16);
    QPixmap piece;
    if (QPixmapCache::find(key, &piece))
        return piece;
    piece = QPixmap(cardPiece, cardPiece);
    piece.fill(Qt::transparent);
    QPainter p(&piece);
    KitPaint::card(&p, piece.rect(), fill, edge);
    p.end();
    QPixmapCache::insert(key, piece);
    return piece;
}

// The card paints its own faint shadow, fill and border: a graphics effect would render the whole
// card (a long table included) into a pixmap at every repaint.
class Card : public QFrame
{
public:
    explicit Card(int padding)
    {
        setProperty("kit", "card");
        setProperty("painted", true); // the style sheet leaves its fill and border to paintEvent
        setAttribute(Qt::WA_StyledBackground, false);
        setContentsMargins(KitPaint::cardShadow() + QMargins(padding, padding, padding, padding));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor fill = property("fill").value<QColor>();
        const QColor edge = property("edge").value<QColor>();
        const QColor fillColour = fill.isValid() ? fill : QColor(Qt::white);
        const QColor edgeColour = edge.isValid() ? edge : KitColors::border;
        if (width() >= cardPiece && height() >= cardPiece && devicePixelRatioF() == 1.0) {
            const QMargins corners(cardCorner, cardCorner, cardCorner, cardCorner);
            qDrawBorderPixmap(&p, rect(), corners, pieceOfCard(fillColour, edgeColour));
            return;
        }
        KitPaint::card(&p, rect(), fillColour, edgeColour);
    }
};

// A pill label painted by itself: badges come in many colours, and a style sheet per badge is slow.
class Badge : public QLabel
{
public:
    Badge(const QString &text, const QColor &bg, const QColor &fg, bool outline)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setProperty("kit", "badge");
        setProperty("bg", bg);
        setProperty("fg", fg);
        setProperty("outline", outline);
        QFont f = font();
        KitStyle::setTextSize(f, 12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setContentsMargins(10, 3, 10, 3);
        setAlignment(Qt::AlignCenter);
        // Shrinks in a narrow place (a table cell) rather than spilling out of it; the text is
        // then cut with "…" and the whole of it is the tooltip.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) + 24);
        setToolTip(plainToolTip(text));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = std::min<qreal>(20, pill.height() / 2);
        p.setBrush(property("bg").value<QColor>());
        p.setPen(property("outline").toBool() ? QPen(KitColors::border, 1) : Qt::NoPen);
        p.drawRoundedRect(pill, radius, radius);
        p.setPen(property("fg").value<QColor>());
        p.setFont(font());
        const QRect area = contentsRect();
        p.drawText(area, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

namespace {

// A page's column: what is shorter than the view packs to the top, as a page reads, rather than
// the spare height spreading out between a title, its subtitle and a table. A screen that wants
// something to fill the height says so (a stretch factor, a stretch, an expanding widget).
class PackedColumn : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect &rect) override
    {
        QRect placed = rect;
        if (!wantsHeight()) {
            const int margins = contentsMargins().top() + contentsMargins().bottom();
            const int natural = hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height();
            placed.setHeight(std::min(rect.height(), std::max(natural, margins)));
        }
        QVBoxLayout::setGeometry(placed);
    }

private:
    bool wantsHeight() const
    {
        for (int i = 0; i < count(); ++i) {
            if (stretch(i) > 0)
                return true;
            QLayoutItem *item = itemAt(i);
            if (item->expandingDirections() & Qt::Vertical)
                return true;
        }
        return false;
    }
};

} // namespace

QVBoxLayout *scrollingPage(QWidget *screen)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
    scroll->setProperty("kit", "page");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setProperty("kit", "page");
    scroll->setWidget(page);
    auto *layout = new PackedColumn(page);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(16);
    return layout;
}

QFrame *webCard(QWidget *content, int padding)
{
    auto *card = new Card(padding);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    return card;
}

void tintCard(QFrame *card, const KitColors::Tone &panel)
{
    card->setProperty("fill", panel.bg);
    card->setProperty("edge", panel.fg);
    card->update();
}

QLabel *webBadge(const QString &text, QColor bg, QColor fg, bool outline)
{
    return new Badge(text, bg, fg, outline);
}

// ---- WebTabs ---------------------------------------------------------------------------------

WebTabs::WebTabs(const QStringList &labels, int selected, std::function<void(int)> onTap, QWidget *parent,
                 const QList<Icon> &icons)
    : QWidget(parent), m_icons(icons), m_selected(selected), m_onTap(std::move(onTap))
{
    const bool strip = !m_icons.isEmpty();
    setProperty("kit", strip ? "segments" : "tabs");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Wraps onto a second line rather than squeezing the labels when the window is narrow.
    QWidget *tabRow = strip ? new QFrame(this) : new QWidget(this);
    if (strip)
        tabRow->setProperty("kit", "segmentStrip");
    auto *row = new FlowLayout(tabRow, 4, 0);
    row->setContentsMargins(strip ? QMargins(4, 4, 4, 4) : QMargins());
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new QPushButton(labels.at(i), this);
        tab->setProperty("kit", strip ? "segment" : "tab");
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFocusPolicy(Qt::TabFocus);
        if (strip)
            tab->setIconSize(QSize(14, 14));
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // The callback may rebuild the page and this row with it: call a copy.
            auto onTap = m_onTap;
            if (onTap)
                onTap(i);
        });
        row->addWidget(tab);
        m_tabs.append(tab);
    }
    if (strip) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(tabRow);
        line->addStretch(1);
        column->addLayout(line);
    } else {
        column->addWidget(tabRow);
        auto *rule = new QFrame(this);
        rule->setProperty("kit", "tabsRule");
        rule->setFixedHeight(1);
        column->addWidget(rule);
    }
    setSelected(selected);
}

void WebTabs::setSelected(int index)
{
    // The row shows what the screen says is selected; a tap only reports, so a screen that refuses
    // to switch is never contradicted by its tabs.
    m_selected = index;
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setProperty("selected", i == index);
        if (i < m_icons.size())
            m_tabs[i]->setIcon(KitIcons::icon(m_icons.at(i), i == index ? KitColors::white : KitColors::ink));
        KitStyle::repolish(m_tabs[i]);
    }
}

WebTabs *webTabs(const QStringList &labels, int selected, std::function<void(int)> onTap)
{
    return new WebTabs(labels, selected, std::move(onTap));
}

WebTabs *iconTabs(const QList<QPair<QString, Icon>> &tabs, int selected, std::function<void(int)> onTap)
{
    QStringList labels;
    QList<Icon> icons;
    for (const auto &[label, icon] : tabs) {
        labels << label;
        icons << icon;
    }
    return new WebTabs(labels, selected, std::move(onTap), nullptr, icons);
}

// ---- Titles, tables and times ----------------------------------------------------------------

QHBoxLayout *titleRow(const QString &title, const QString &subtitle, const QList<QWidget *> &actions)
{
    auto *head = new QHBoxLayout;
    head->addWidget(webTitle(title, subtitle), 1);
    for (QWidget *action : actions)
        head->addWidget(action, 0, Qt::AlignTop);
    return head;
}

QWidget *webTitle(const QString &title, const QString &subtitle)
{
    auto *box = new QWidget;
    box->setProperty("kit", "titleBlock");
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *head = plainLabel(title);
    head->setProperty("kit", "title");
    head->setObjectName(QStringLiteral("title"));
    QFont f = head->font();
    KitStyle::setTextSize(f, 24);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    head->setFont(f);
    head->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(head);
    if (!subtitle.isEmpty()) {
        auto *sub = plainLabel(subtitle);
        sub->setProperty("kit", "subtitle");
        sub->setObjectName(QStringLiteral("subtitle"));
        sub->setWordWrap(true);
        sub->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(sub);
    }
    return box;
}

QFrame *webTable(const QString &emptyText, QList<Column> columns, Records rows)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool empty = rows.empty();
    auto *table = new RecordsTable(std::move(columns), std::move(rows), content);
    table->setProperty("inCard", true);
    table->setFitToRows(true);
    KitStyle::repolish(table);
    layout->addWidget(table);
    if (empty) {
        auto *none = plainLabel(emptyText);
        none->setProperty("kit", "empty");
        none->setObjectName(QStringLiteral("emptyText"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(16, 28, 16, 28);
        layout->addWidget(none);
    }
    return webCard(content);
}

QString webTime(const json::value *value)
{
    if (!value || !value->is_string())
        return QStringLiteral("—");
    const std::optional<QDateTime> when = parseDate(jtext(value));
    if (!when)
        return QStringLiteral("—");
    const QTime time = when->toLocalTime().time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QFrame *valueCard(const QString &value, const QString &label)
{
    auto *tile = new QFrame;
    tile->setProperty("kit", "stat");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    tile->setSizePolicy(policy);
    tile->setMinimumWidth(0);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(4);
    auto *valueText = plainLabel(value);
    valueText->setProperty("kit", "statValue");
    valueText->setObjectName(QStringLiteral("cardValue"));
    auto *labelText = plainLabel(label);
    labelText->setProperty("kit", "statLabel");
    labelText->setObjectName(QStringLiteral("cardLabel"));
    layout->addWidget(valueText);
    layout->addWidget(labelText);
    return tile;
}
