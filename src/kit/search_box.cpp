/*
 * Turns typing in a line edit into a delayed, asynchronous search and offers the records found,
 * either in the form or in a small window under the field. An edit raises m_ticket and, when the
 * text is long enough, restarts the timer; the timer starts runSearch with the current ticket, and
 * the outcome counts only while that ticket is still the newest. showOffers and showStatus fill
 * the model or the status label and leave sizing and showing to placePopup. The keyboard stays
 * with the field, so eventFilter turns its keys into highlight moves, choices and closing.
 */
#include "kit/search_box.h"

#include "core/async.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Row heights in pixels, used by the delegate's size hint and by placePopup for the list's height.
// Both pick one by whether a subtitle function was given; if they disagreed, the list would cut a
// row or leave a gap.
constexpr int kOneLine = 34;
constexpr int kTwoLines = 46;

// An offer: the title over a grey subtitle (column 1 of the model), the highlighted one tinted.
class OfferDelegate : public QStyledItemDelegate
{
public:
    OfferDelegate(bool twoLines, QObject *parent) : QStyledItemDelegate(parent), m_twoLines(twoLines) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(200, m_twoLines ? kTwoLines : kOneLine);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect row = option.rect;
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(KitColors::highlightBg);
            painter->drawRoundedRect(QRectF(row).adjusted(0, 1, 0, -1), 4, 4);
            painter->restore();
        }
        QRect text = row.adjusted(10, 0, -10, 0);
        const QModelIndex badgeIndex = index.siblingAtColumn(2);
        const QString badge = badgeIndex.data().toString();
        if (!badge.isEmpty()) {
            // At the right end, on the title's line; the title gives way to it.
            QFont badgeFont;
            KitStyle::setTextSize(badgeFont, 12);
            badgeFont.setWeight(QFont::Medium);
            const QFontMetrics badgeMetrics(badgeFont);
            // Eight pixels of padding on each side, but at most half the text's width, so the
            // title keeps room. In a row 300 wide from 0 the text runs from 10 to 289; a badge
            // text 44 wide makes a pill of 60, from 230 to 289, and the title then ends at 222.
            const int width = std::min(badgeMetrics.horizontalAdvance(badge) + 16, text.width() / 2);
            // A record without a subtitle has its title centred even in a tall row, and the pill
            // has to follow it.
            const bool titleOnTop = m_twoLines && !index.siblingAtColumn(1).data().toString().isEmpty();
            const int top = titleOnTop ? row.top() + 5 : row.center().y() - 10;
            const QRect pill(text.right() - width + 1, top, width, 20);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(badgeIndex.data(RecordsModel::BadgeBackgroundRole).value<QColor>());
            painter->drawRoundedRect(QRectF(pill), 10, 10);
            painter->setFont(badgeFont);
            painter->setPen(badgeIndex.data(RecordsModel::BadgeForegroundRole).value<QColor>());
            painter->drawText(pill, Qt::AlignCenter, badgeMetrics.elidedText(badge, Qt::ElideRight, pill.width() - 8));
            painter->restore();
            text.setRight(pill.left() - 8);
        }
        QFont titleFont;
        KitStyle::setTextSize(titleFont, 14);
        titleFont.setWeight(QFont::Medium);
        const QString title = index.data().toString();
        const QString subtitle = index.siblingAtColumn(1).data().toString();
        const bool current = option.state & QStyle::State_Selected;
        painter->setFont(titleFont);
        painter->setPen(current ? KitColors::blue : KitColors::ink);
        const QFontMetrics titleMetrics(titleFont);
        if (!m_twoLines || subtitle.isEmpty()) {
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              titleMetrics.elidedText(title, Qt::ElideRight, text.width()));
            return;
        }
        // Fixed offsets in the 46 pixel row: the title takes 20 from offset 5, the subtitle 16
        // from offset 24, which leaves 6 below.
        painter->drawText(QRect(text.left(), row.top() + 5, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, text.width()));
        QFont subtitleFont;
        KitStyle::setTextSize(subtitleFont, 12);
        painter->setFont(subtitleFont);
        painter->setPen(KitColors::grey);
        painter->drawText(QRect(text.left(), row.top() + 24, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, text.width()));
    }

private:
    bool m_twoLines;
};

} // namespace

SearchBox::SearchBox(Search search, Options options, QWidget *parent)
    : QWidget(parent), m_search(std::move(search)), m_options(std::move(options))
{
    setProperty("kit", "searchBox");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit;
    m_field->setProperty("kit", "field");
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(m_options.hint);
    m_field->setClearButtonEnabled(true);
    layout->addWidget(m_field);
    setFocusProxy(m_field);

    if (m_options.inlineOffers) {
        m_popup = new QFrame(this);
        layout->setSpacing(4);
        layout->addWidget(m_popup);
        m_popup->hide();
    } else {
        // A window of its own so the offers are not clipped by a dialog or a card; a tool tip kind
        // of window, which is never activated, so the keyboard stays with the field.
        m_popup = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    m_popup->setProperty("kit", "offers");
    m_popup->setObjectName(QStringLiteral("searchOffers"));
    m_popup->setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(m_popup);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    m_status = new QLabel;
    m_status->setProperty("kit", "offersStatus");
    m_status->setObjectName(QStringLiteral("searchStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->hide();
    column->addWidget(m_status);

    Column title;
    title.text = m_options.title ? m_options.title : [](const json::object &r) { return jtext(jf(r, "name")); };
    Column subtitle;
    subtitle.text = m_options.subtitle ? m_options.subtitle : [](const json::object &) { return QString(); };
    Column badge;
    badge.kind = CellKind::Badge;
    badge.text = m_options.badge ? m_options.badge : [](const json::object &) { return QString(); };
    badge.badgeColors = m_options.badgeColors;
    // The column order is a contract with OfferDelegate: the list shows column 0, and the delegate
    // reads the subtitle from column 1 and the badge from column 2 of the same row.
    m_model = new RecordsModel({title, subtitle, badge}, this);
    m_list = new QListView;
    m_list->setProperty("kit", "offersList");
    m_list->setObjectName(QStringLiteral("searchOffersList"));
    m_list->setModel(m_model);
    // Asks the option, not the column: the column has a function in either case, so testing that
    // would make each box a two-line one.
    m_list->setItemDelegate(new OfferDelegate(bool(m_options.subtitle), m_list));
    // One size hint serves for all rows, so a record with an empty subtitle still gets the tall
    // row when subtitles are in use.
    m_list->setUniformItemSizes(true);
    // A click on an offer must not take the focus from the field, where the arrows, Enter and
    // Escape are handled.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, the view reports entered only while a mouse button is held, and hovering
    // would not move the highlight.
    m_list->setMouseTracking(true);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_list);
    // The pointer highlights as the arrows do; a click takes the offer.
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) { m_list->setCurrentIndex(index); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &QTimer::timeout, this, &SearchBox::startSearch);
    connect(m_field, &QLineEdit::textEdited, this, &SearchBox::onEdited);
    // Installed last, because the filter reaches the popup, the list and the model, which exist by
    // now.
    m_field->installEventFilter(this);
}

SearchBox::~SearchBox()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void SearchBox::setOnChosen(std::function<void(const json::object &)> onChosen) { m_onChosen = std::move(onChosen); }

void SearchBox::setOnSubmit(std::function<void(const QString &)> onSubmit) { m_onSubmit = std::move(onSubmit); }

QString SearchBox::text() const { return m_field->text(); }

void SearchBox::setText(const QString &text)
{
    // QLineEdit::setText does not emit textEdited, so onEdited does not run for it. The steps it
    // would take are done here: a search in flight is outdated, a waiting one is stopped and the
    // old offers go.
    ++m_ticket;
    m_debounce->stop();
    m_field->setText(text);
    m_model->setRecords({});
    closeOffers();
}

QWidget *SearchBox::popup() const { return m_popup; }

// Also true when the popup holds a status line alone, so this does not mean that there are offers
// to step through.
bool SearchBox::offersShown() const { return m_popup->isVisible(); }

int SearchBox::highlighted() const
{
    const QModelIndex current = m_list->currentIndex();
    return offersShown() && current.isValid() ? current.row() : -1;
}

void SearchBox::closeOffers()
{
    m_popup->hide();
    // Opened again, they start with none highlighted, like new offers.
    m_list->selectionModel()->clear();
}

void SearchBox::onEdited(const QString &text)
{
    // Whatever is in flight now answers an older text.
    ++m_ticket;
    // Blanks around the text do not count: with minChars 2, " a " is too short. With minChars 0
    // even an empty text is searched for.
    if (text.trimmed().size() < m_options.minChars) {
        m_debounce->stop();
        m_model->setRecords({});
        closeOffers();
        return;
    }
    // Starting a running timer begins its wait again, so a burst of keys makes one search: with a
    // wait of 250 ms and keys at 0, 100 and 200, it starts at 450.
    m_debounce->start(std::max(0, m_options.debounceMs));
}

void SearchBox::startSearch()
{
    if (!m_search)
        return;
    // The model is left as it is, so offers from the previous search stay listed under the busy
    // text until the reply comes.
    if (!m_options.busyText.isEmpty())
        showStatus(m_options.busyText);
    // The ticket is passed by value, as it is now; later edits change m_ticket but not the copy
    // the search compares with it.
    spawn(this, runSearch(m_ticket, m_field->text().trimmed()));
}

QCoro::Task<void> SearchBox::runSearch(quint64 ticket, QString text)
{
    Records found;
    std::exception_ptr failure;
    try {
        // The call is inside the try as well, so a search function that throws before it returns a
        // task is handled like one that fails later.
        auto reply = guarded(this, m_search(text));
        found = co_await std::move(reply);
    } catch (const ScreenClosed &) {
        // Has to be caught ahead of the catch-all. Stored as an ordinary failure, it would let the
        // code below go on to m_ticket and the widgets.
        throw;
    } catch (...) {
        // Kept rather than handled here, so that the ticket check below comes first for failures
        // too: an error for an older text is dropped just as its offers would be.
        failure = std::current_exception();
    }
    // Newest wins: a reply to a text that has been edited since is dropped.
    if (ticket != m_ticket)
        co_return;
    if (failure) {
        // A quiet failure only takes the busy text away: the offers of the last search that worked
        // stay, and with none the popup closes.
        if (!m_options.showFailures) {
            m_status->hide();
            if (m_model->rowCount() > 0)
                placePopup();
            else
                closeOffers();
            co_return;
        }
        // Old offers must not stay under the error text, where Down and Enter could still take
        // one.
        m_model->setRecords({});
        showStatus(failureText(failure));
        co_return;
    }
    showOffers(std::move(found));
}

void SearchBox::showOffers(Records offers)
{
    m_model->setRecords(std::move(offers));
    // New offers start with none highlighted: Enter must not take an offer the user has not seen.
    m_list->selectionModel()->clear();
    m_list->scrollToTop();
    if (m_model->rowCount() == 0) {
        if (m_options.emptyText.isEmpty()) {
            closeOffers();
            return;
        }
        showStatus(m_options.emptyText);
        return;
    }
    m_status->hide();
    placePopup();
}

void SearchBox::showStatus(const QString &text)
{
    m_status->setText(text);
    m_status->show();
    placePopup();
}

void SearchBox::placePopup()
{
    const int rows = m_model->rowCount();
    const int rowHeight = m_options.subtitle ? kTwoLines : kOneLine;
    m_list->setVisible(rows > 0);
    // Longer lists scroll. Nine two-line offers with maxShown 5 give 5 * 46 = 230 pixels; no
    // offers give 0, and the list is hidden so that a status can stand alone.
    const int listHeight = std::min(rows, std::max(1, m_options.maxShown)) * rowHeight;
    m_list->setFixedHeight(listHeight);
    if (m_options.inlineOffers) {
        // In the form: its layout places it and gives it the field's width.
        m_popup->show();
        return;
    }
    // A reply can come while the field is hidden, and a window of offers must not appear without
    // it.
    if (!m_field->isVisible())
        return;
    QWidget *window = this->window();
    // The box can be moved to another window between two showings; the filter then moves along, so
    // that one window at a time is watched.
    if (m_watchedWindow != window) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        // The offers follow the window when it moves and close when it is left.
        window->installEventFilter(this);
    }
    const int width = m_field->width();
    m_popup->setFixedWidth(width);
    m_popup->layout()->activate();
    // isVisibleTo, since the popup itself may still be hidden and isVisible would then be false
    // for a label about to be shown. The 8 here and below is the column's margins, 4 on each side.
    const int statusHeight = m_status->isVisibleTo(m_popup) ? m_status->heightForWidth(width - 8) : 0;
    m_popup->setFixedHeight(8 + listHeight + statusHeight);
    m_popup->move(m_field->mapToGlobal(QPoint(0, m_field->height() + 4)));
    if (!m_popup->isVisible())
        m_popup->show();
}

void SearchBox::stepHighlight(int steps)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    const int current = highlighted();
    int next;
    // With none highlighted, a step down starts at the first offer and a step up at the last.
    // Otherwise the move stops at the ends without wrapping: 7 down from row 15 of 20 ends at row
    // 19.
    if (current < 0)
        next = steps > 0 ? 0 : rows - 1;
    else
        next = std::clamp(current + steps, 0, rows - 1);
    const QModelIndex index = m_model->index(next, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

void SearchBox::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy: the callback may set the text, search again or close this box's dialog.
    const json::object offer = m_model->record(row);
    closeOffers();
    // Called through a copy, since the callback may set another one or destroy this box while it
    // runs. For the same reason no member is used after the call.
    auto onChosen = m_onChosen;
    if (onChosen)
        onChosen(offer);
}

void SearchBox::focusNextField()
{
    QWidget *field = lineEdit();
    QWidget *own = window();
    // The focus chain is a ring, so coming back to the field means that no other widget can take
    // the focus, and it stays where it is.
    for (QWidget *w = field->nextInFocusChain(); w && w != field; w = w->nextInFocusChain()) {
        // Skips the box's own parts and widgets that pass their focus on to another. The window
        // test also covers a popup with a window of its own, whose children isAncestorOf does not
        // count as the box's.
        if (isAncestorOf(w) || w->window() != own || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(own)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Returning true keeps an event from the field; false lets the field handle it as usual.
bool SearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // One less than a full page, so that an offer of the page before stays in sight: 8
            // shown give steps of 7. A maxShown of 1 or less still moves by one.
            const int page = std::max(1, m_options.maxShown - 1);
            switch (key->key()) {
            case Qt::Key_Down:
                if (!offersShown()) {
                    // Down opens the last offers again after Escape.
                    if (m_model->rowCount() > 0)
                        placePopup();
                    return true;
                }
                stepHighlight(1);
                return true;
            case Qt::Key_Up:
                if (offersShown())
                    stepHighlight(-1);
                return true;
            case Qt::Key_PageDown:
            case Qt::Key_PageUp:
                if (!offersShown())
                    return false;
                stepHighlight(key->key() == Qt::Key_PageDown ? page : -page);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A highlighted offer comes before submitting the text. With neither an offer nor
                // a submit callback the key goes on to the field.
                if (highlighted() >= 0) {
                    choose(highlighted());
                    return true;
                }
                if (m_onSubmit) {
                    auto onSubmit = m_onSubmit;
                    onSubmit(m_field->text());
                    return true;
                }
                return false;
            case Qt::Key_Escape:
                // The first Escape closes the offers; the next one reaches the dialog.
                if (offersShown()) {
                    closeOffers();
                    return true;
                }
                return false;
            default:
                return false;
            }
        }
        case QEvent::FocusOut:
        case QEvent::Hide:
            // Offers in the form stay as the form does (a redraw moves the box, hiding it on the
            // way); a window of offers goes with the field's focus.
            if (!m_options.inlineOffers)
                closeOffers();
            return false;
        case QEvent::Resize:
            // The popup has the field's width, so it is laid out again when that changes; inline
            // offers get theirs from the form's layout.
            if (offersShown() && !m_options.inlineOffers)
                placePopup();
            return false;
        default:
            return false;
        }
    }
    // Reached only for offers in a window of their own, as placePopup returns before it watches a
    // window when they are inline. The window's events are only observed here and still reach it.
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (offersShown())
                placePopup();
            break;
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            closeOffers();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
