#include "screens/insurance/payer_forms.h"

#include "core/money.h"
#include "kit/busy_guard.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace PayerForms {

QVBoxLayout *stack(QWidget *owner, int spacing)
{
    auto *c = new QVBoxLayout(owner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

QWidget *labelled(WebKit &kit, const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    QVBoxLayout *c = stack(box, 0);
    QLabel *caption = kit.lbl(label);
    caption->setBuddy(field);
    c->addWidget(caption);
    c->addWidget(field);
    return box;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QFrame *tinted(const QString &name, const char *variant, QBoxLayout *lines, const QMargins &margins, int spacing)
{
    auto *panel = new QFrame;
    panel->setObjectName(name);
    panel->setProperty("kit", "banner");
    panel->setProperty("variant", variant);
    lines->setContentsMargins(margins);
    lines->setSpacing(spacing);
    panel->setLayout(lines);
    return panel;
}

QFrame *notice(const QString &name, QVBoxLayout *lines) { return tinted(name, "amber", lines, QMargins(12, 10, 12, 10), 4); }

SummaryCard::SummaryCard(const QString &name, const QIcon &icon, const QString &caption, QWidget *badge)
    : m_columns(new QHBoxLayout), m_holder(new QVBoxLayout)
{
    m_frame = tinted(name, "blue", m_columns, QMargins(20, 16, 20, 16), 32);
    m_holder->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    auto *mark = new QLabel;
    mark->setPixmap(icon.pixmap(16, 16));
    line->addWidget(mark);
    line->addWidget(kitText(caption, TextRole::Note));
    if (badge)
        line->addWidget(badge);
    line->addStretch(1);
    m_holder->addLayout(line);
    m_columns->addLayout(m_holder, 1);
}

QLabel *SummaryCard::holder(const QString &name)
{
    QLabel *title = kitText(name, TextRole::NameTitle);
    m_holder->addWidget(title);
    return title;
}

void SummaryCard::hint(const QString &text) { m_holder->addWidget(kitText(text, TextRole::Hint)); }

QVBoxLayout *SummaryCard::column(const QString &caption)
{
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    if (!caption.isEmpty())
        lines->addWidget(kitText(caption, TextRole::Note));
    m_columns->addLayout(lines);
    m_figures.push_back(lines);
    return lines;
}

QVBoxLayout *SummaryCard::balance(WebKit &kit, const QString &label, const Money &amount, const QColor &colour, const QString &valueName)
{
    QVBoxLayout *lines = column();
    // The kit's figure: its caption over the amount in large type.
    QWidget *figure = kit.stat(label, ugx(amount), colour);
    if (auto *value = figure->findChild<QLabel *>(QStringLiteral("statValue")))
        value->setObjectName(valueName);
    lines->addWidget(figure);
    if (amount.isNegative()) {
        QLabel *over = kit.cell(QStringLiteral("Overdraft"), Qt::AlignLeft, true, KitColors::red);
        over->setObjectName(QStringLiteral("overdraftWord"));
        lines->addWidget(over);
    }
    return lines;
}

QFrame *SummaryCard::finish()
{
    for (QVBoxLayout *lines : m_figures)
        lines->addStretch(1);
    m_figures.clear();
    return m_frame;
}

Options siteOptions(const QString &firstValue, const QString &firstLabel, const Records &sites)
{
    Options options{{firstValue, firstLabel}};
    for (const json::object &s : sites)
        options.append({J(s)["id"].str(), J(s)["name"].str()});
    return options;
}

QHBoxLayout *actionRow(BusyGuard &writing, const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (QPushButton *button : buttons) {
        row->addWidget(button);
        writing.add(button);
    }
    row->addStretch(1);
    return row;
}

QVBoxLayout *slot(QBoxLayout *in)
{
    auto *c = new QVBoxLayout;
    c->setContentsMargins(0, 0, 0, 0);
    in->addLayout(c);
    return c;
}

void turnPage(QVBoxLayout *page, QWidget *list, QWidget *&detail, const std::function<QWidget *()> &make)
{
    if (detail) {
        detail->hide();
        detail->deleteLater();
        detail = nullptr;
    }
    if (!make) {
        list->show();
        return;
    }
    list->hide();
    detail = make();
    page->addWidget(detail);
}

void emptyNote(WebKit &kit, QVBoxLayout *content, const QString &text)
{
    clearLayout(content);
    QLabel *note = kit.center(text);
    note->setObjectName(QStringLiteral("emptyText"));
    content->addWidget(note);
}

std::function<void(int)> tapOpens(QObject *owner, RecordsTable *const &table, std::function<void(const json::object &)> open)
{
    return [owner, &table, open = std::move(open)](int row) {
        if (!table || row < 0 || row >= table->model()->rowCount())
            return;
        const json::object record = table->recordsModel()->record(row);
        QMetaObject::invokeMethod(owner, [open, record] { open(record); }, Qt::QueuedConnection);
    };
}

} // namespace PayerForms
