#include "kit/list_row.h"

#include "kit/kit_style.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

ListRow::ListRow(const QString &title, const QString &subtitle, QWidget *parent) : QFrame(parent)
{
    setProperty("kit", "listRow");
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // Made as children at once: a label without a parent that is told to show becomes a window
    // of its own, which takes the activation (and the typist's focus) away from the screen.
    m_title = new QLabel(title, this);
    m_title->setProperty("kit", "rowTitle");
    m_title->setObjectName(QStringLiteral("rowTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setProperty("kit", "rowSubtitle");
    m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // Long texts are cut by the row's width rather than widening the page.
    for (QLabel *label : {m_title, m_subtitle}) {
        label->setMinimumWidth(40);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_trailing->setSpacing(8);
    row->addLayout(m_trailing);
}

void ListRow::setTitle(const QString &title) { m_title->setText(title); }

void ListRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ListRow::setSubtitleAlert(bool alert)
{
    m_subtitle->setProperty("alert", alert);
    KitStyle::repolish(m_subtitle);
}

void ListRow::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setProperty("highlight", highlighted);
    KitStyle::repolish(this);
}

void ListRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    const bool tappable = bool(m_onTap);
    setProperty("tappable", tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    KitStyle::repolish(this);
}

void ListRow::addTrailing(QWidget *widget)
{
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListRow::tap()
{
    // The callback may rebuild the list and this row with it: call a copy.
    auto onTap = m_onTap;
    if (onTap)
        onTap();
}

void ListRow::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && m_onTap;
    QFrame::mousePressEvent(event);
}

void ListRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        tap();
}

void ListRow::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        tap();
        return;
    }
    QFrame::keyPressEvent(event);
}

ListRow *listRow(const QString &title, const QString &subtitle, std::function<void()> onTap)
{
    auto *row = new ListRow(title, subtitle);
    if (onTap)
        row->setOnTap(std::move(onTap));
    return row;
}

QFrame *listCard(const QList<ListRow *> &rows)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    // A little room above and below, so the rows' square tints stay clear of the rounded corners.
    column->setContentsMargins(0, 5, 0, 5);
    column->setSpacing(0);
    for (ListRow *row : rows) {
        row->setProperty("last", row == rows.last());
        KitStyle::repolish(row);
        column->addWidget(row);
    }
    return webCard(box);
}
