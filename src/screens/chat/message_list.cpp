/*
 * Draws the chat as a list of bubbles, the user's own on the right and the others' on the left,
 * each with a time and a delete button. The list keeps the messages and the user's id, and the
 * delegate reads them by row number, so the model and m_messages must hold the same records in the
 * same order. One layout function serves height, painting and hit testing alike. The buttons are
 * only painted, so the list finds clicks and tooltips on them itself.
 */
#include "screens/chat/message_list.h"

#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "screens/chat/chat_rules.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int kPad = 10;      // between a bubble's edge and its text
constexpr int kGap = 6;       // between rows
constexpr int kSmall = 11;    // header and time
constexpr int kText = 13;     // the message
constexpr int kButton = 22;   // the delete button

QFont sized(const QFont &base, int pixels)
{
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

} // namespace

class BubbleDelegate : public QStyledItemDelegate
{
public:
    explicit BubbleDelegate(MessageList *list) : QStyledItemDelegate(list), m_list(list) {}

    // All rectangles are relative to the row's top left corner; painting and hit testing shift
    // them to the row's real place.
    struct Layout
    {
        QRect header, bubble, text, time, button;
        bool own = false;
        bool withHeader = false;
    };

    Layout layoutOf(int row, int width) const
    {
        Layout l;
        const json::object &m = m_list->m_messages.at(size_t(row));
        l.own = m_list->m_me && J(m)["from_user_id"].str() == *m_list->m_me;
        l.withHeader = chatrules::showsHeader(m_list->m_messages, row, m_list->m_me);
        const QFont font = m_list->font();
        const QFontMetrics small(sized(font, kSmall));
        const QFontMetrics text(sized(font, kText));
        // Leaves space for the button and the margins, then takes off the bubble's padding. At a
        // width of 80, 80 - 22 - 30 gives 28, which is raised to 40 and leaves 20 for the text.
        const int room = std::max(40, std::min(MessageList::kBubbleWidth, width - kButton - 3 * kPad)) - 2 * kPad;
        // The great height leaves the text unlimited downwards, so only the width makes it wrap.
        // paint() must use the same font size and wrapping, or the text will not fit its bubble.
        const QRect body = text.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, J(m)["content"].str());
        int y = kGap / 2;
        if (l.withHeader) {
            l.header = QRect(kPad, y, width - 2 * kPad, small.height());
            y += small.height() + 2;
        }
        const int w = std::max(body.width(), 24) + 2 * kPad;
        // An own bubble ends 10 pixels from the right edge. Another's starts at 10 + 22 + 4 = 36,
        // clear of the button to its left.
        const int x = l.own ? width - kPad - w : kPad + kButton + 4;
        // The text's height plus 16, which matches the 8 pixels the next line takes off at the top
        // and at the bottom.
        l.bubble = QRect(x, y, w, body.height() + 2 * kPad - 4);
        l.text = l.bubble.adjusted(kPad, kPad - 2, -kPad, -kPad + 2);
        l.button = QRect(l.own ? x - 4 - kButton : kPad, y + (l.bubble.height() - kButton) / 2, kButton, kButton);
        y += l.bubble.height() + 2;
        l.time = QRect(l.own ? x : x + 2, y, w, small.height());
        if (l.own)
            l.header = QRect();
        return l;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The option may come without a width; the viewport's is then used, since the height
        // depends on where the text wraps.
        const Layout l = layoutOf(index.row(), option.rect.width() > 0 ? option.rect.width() : m_list->viewport()->width());
        return QSize(option.rect.width(), l.time.bottom() + kGap);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Layout l = layoutOf(index.row(), option.rect.width());
        const json::object &m = m_list->m_messages.at(size_t(index.row()));
        p->save();
        p->translate(option.rect.topLeft());
        p->setRenderHint(QPainter::Antialiasing);
        const QFont font = m_list->font();
        if (l.withHeader) {
            p->setFont(sized(font, kSmall));
            p->setPen(KitColors::grey);
            p->drawText(l.header, Qt::AlignLeft | Qt::AlignVCenter, chatrules::headerText(m));
        }
        QPainterPath bubble;
        bubble.addRoundedRect(l.bubble, 12, 12);
        p->fillPath(bubble, l.own ? KitColors::runningBlue : KitColors::hoverBg);
        p->setFont(sized(font, kText));
        p->setPen(l.own ? KitColors::white : KitColors::ink);
        p->drawText(l.text, Qt::TextWordWrap, J(m)["content"].str());
        p->setFont(sized(font, kSmall));
        p->setPen(KitColors::grey);
        p->drawText(l.time, (l.own ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, chatrules::time24(jf(m, "created_at")));
        KitIcons::icon(Icon::Trash, KitColors::faintText).paint(p, l.button.adjusted(4, 4, -4, -4));
        p->restore();
    }

private:
    MessageList *m_list;
};

MessageList::MessageList(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("messageList"));
    Column content;
    content.text = [](const json::object &m) { return J(m)["content"].str(); };
    m_model = new RecordsModel({content}, this);
    setModel(m_model);
    // deleteRect casts the item delegate to this class without a check, so no other kind may be
    // set.
    setItemDelegate(new BubbleDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new width changes the wrapping and so the heights, hence a new layout on each resize and
    // no uniform sizes.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

void MessageList::setMessages(const Records &messages, const std::optional<QString> &me)
{
    const bool sameMe = me == m_me;
    m_me = me;
    // Set before the model is told, because its change signals can make the delegate look up rows
    // in m_messages.
    m_messages = messages;
    // In place: rows whose record did not change are not redrawn.
    m_model->setRecords(messages);
    // The user's id decides sides and headers but is unknown to the model, so a change of it needs
    // a full layout.
    if (!sameMe)
        doItemsLayout();
}

QRect MessageList::deleteRect(int row) const
{
    const QRect at = visualRect(m_model->index(row, 0));
    auto *delegate = static_cast<BubbleDelegate *>(itemDelegate());
    return delegate->layoutOf(row, at.width()).button.translated(at.topLeft());
}

void MessageList::pressDelete(int row)
{
    // Only hands the message's id to the callback, if one is set. The row itself stays until
    // setMessages brings a list without it.
    if (row >= 0 && row < int(m_messages.size()) && onDelete)
        onDelete(J(m_messages.at(size_t(row)))["id"].str());
}

bool MessageList::viewportEvent(QEvent *event)
{
    // Acts on a left release inside the button's rectangle; any other release goes on to the base
    // class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = indexAt(mouse->position().toPoint());
        if (index.isValid() && mouse->button() == Qt::LeftButton && deleteRect(index.row()).contains(mouse->position().toPoint())) {
            pressDelete(index.row());
            return true;
        }
    } else if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && deleteRect(index.row()).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Delete message"), viewport());
            return true;
        }
        // Away from a button the tip is hidden, so it does not linger over the text.
        QToolTip::hideText();
    }
    return QListView::viewportEvent(event);
}
