/*
 * Assembles the shared pieces of the accounts screens from the kit's widgets. Tinted panels all
 * come from one helper, which names the frame, sets its style properties and gives it its layout.
 * A summary card is such a panel holding a row of columns: the holder's column is placed first,
 * figure columns are appended to its right, and finish() comes last, because it closes those
 * columns and hands out the frame. Deposit fields are made once, apart from the form that shows
 * them; the form, the readiness check and the request body all read that same set.
 */
#include "screens/accounts/account_parts.h"
#include "screens/accounts/accounts_rules.h"

#include "core/json_view.h"
#include "kit/busy_guard.h"
#include "kit/icons.h"
#include "kit/palette.h"
#include "kit/records_table.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace accounts {

// setLayout makes the panel the owner of `lines` and the parent of the widgets already in it. The
// caller's pointer stays good for adding more, as SummaryCard does with m_columns. The panel
// itself has no parent yet.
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
    // Stretch 1 here against 0 for the columns added later: the holder's column takes the spare
    // width and the figures stand at the right.
    m_columns->addLayout(m_holder, 1);
}

QLabel *SummaryCard::holder(const QString &name)
{
    QLabel *title = kitText(name, TextRole::NameTitle);
    m_holder->addWidget(title);
    return title;
}

void SummaryCard::hint(const QString &text) { m_holder->addWidget(kitText(text, TextRole::Hint)); }

// Lines may be added to the returned column until finish() is called. An empty caption adds no
// label at all, which balance() relies on, since its figure has a caption of its own.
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

// The colour is the caller's choice and does not follow the sign; only the extra line does. An
// amount of -5,000 gets "Overdraft" under it, 0 does not.
QVBoxLayout *SummaryCard::balance(WebKit &kit, const QString &label, const Money &amount, const QColor &colour, const QString &valueName)
{
    QVBoxLayout *lines = column();
    // The kit's figure: its caption over the amount in large type.
    QWidget *figure = kit.stat(label, ugx(amount), colour);
    // The search stays inside this figure, so several balances on one card can each get their own
    // name.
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

// The stretch must be the last item of a column to hold its lines at the top, so it waits until
// they are all in. With the list cleared, a second call adds no further stretch and answers the
// same frame.
QFrame *SummaryCard::finish()
{
    for (QVBoxLayout *lines : m_figures)
        lines->addStretch(1);
    m_figures.clear();
    return m_frame;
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

// The sign is told by the plus and the colour, so money out is shown without its minus. Zero is
// not negative: it gets the plus and the paid colour.
Column amountColumn()
{
    return {.header = QStringLiteral("Amount"), .flex = 2,
            .text = [](const json::object &t) {
                const Money x = J(t)["amount"].money();
                return x.isNegative() ? ugx(x.abs()) : QStringLiteral("+") + ugx(x);
            },
            .align = Qt::AlignRight | Qt::AlignVCenter, .bold = true,
            .color = [](const json::object &t) {
                return std::optional<QColor>(J(t)["amount"].money().isNegative() ? KitColors::red : KitColors::moneyPaid);
            }};
}

Column balanceAfterColumn()
{
    return {.header = QStringLiteral("Balance After"), .flex = 2, .text = [](const json::object &t) { return ugx(J(t)["balanceAfter"].money()); },
            .align = Qt::AlignRight | Qt::AlignVCenter};
}

DepositFields depositFields(WebKit &kit, QWidget *owner)
{
    DepositFields f;
    f.home = new QWidget(owner);
    // Hidden explicitly, as Qt would otherwise show the holder along with `owner`.
    f.home->hide();
    f.amount = kit.tf({.hint = QStringLiteral("0"), .number = true});
    f.reference = kit.tf();
    f.notes = kit.tf({.lines = 2});
    // Whatever is still under the holder is deleted with it, and the QPointers then read null.
    for (TextField *field : {f.amount.data(), f.reference.data(), f.notes.data()})
        field->setParent(f.home);
    f.amount->setObjectName(QStringLiteral("depositAmount"));
    f.reference->setObjectName(QStringLiteral("depositReference"));
    f.notes->setObjectName(QStringLiteral("depositNotes"));
    // Shared, so copies of the struct and the callbacks of its forms all see one choice, which
    // starts as cash.
    f.method = std::make_shared<QString>(QStringLiteral("CASH"));
    return f;
}

QWidget *DepositFields::form(WebKit &kit, std::function<void()> redraw) const
{
    // The callback keeps the string itself and not `this`, so it stays valid if the form outlives
    // this struct. A form built again starts from the method chosen last.
    const std::shared_ptr<QString> chosen = method;
    return kit.depositForm(amount, reference, notes, *chosen, [chosen](const QString &m) { *chosen = m; }, std::move(redraw));
}

QString DepositFields::textOf(const QPointer<TextField> &field) { return field ? field->text() : QString(); }

// A field that is gone counts as not ready.
bool DepositFields::ready() const { return amount && depositAmount(amount->text()).has_value(); }

// Nothing is checked here, so ask ready() first. A field that is gone is sent as an empty string,
// and `method` must be set, as depositFields() does.
json::object DepositFields::sent() const
{
    json::object body;
    body["amount"] = textOf(amount).toStdString();
    body["method"] = method->toStdString();
    body["reference"] = textOf(reference).toStdString();
    body["notes"] = textOf(notes).toStdString();
    return body;
}

// No stretch closes the row, so the caller can still add to its right end.
QHBoxLayout *detailCrumb(WebKit &kit, const QString &backLabel, const QString &name, TextRole role, std::function<void()> onBack)
{
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    QPushButton *back = kit.btn(backLabel, std::move(onBack), {.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("backToList"));
    top->addWidget(back);
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::icon(Icon::ChevronRight, KitColors::grey).pixmap(14, 14));
    top->addWidget(chevron);
    QLabel *title = kitText(name, role);
    title->setObjectName(QStringLiteral("detailName"));
    top->addWidget(title);
    return top;
}

} // namespace accounts
