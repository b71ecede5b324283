#include "screens/accounts/account_parts.h"
#include "screens/accounts/accounts_rules.h"

#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/palette.h"
#include "kit/records_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace accounts {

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
    f.home->hide();
    f.amount = kit.tf({.hint = QStringLiteral("0"), .number = true});
    f.reference = kit.tf();
    f.notes = kit.tf({.lines = 2});
    for (TextField *field : {f.amount.data(), f.reference.data(), f.notes.data()})
        field->setParent(f.home);
    f.amount->setObjectName(QStringLiteral("depositAmount"));
    f.reference->setObjectName(QStringLiteral("depositReference"));
    f.notes->setObjectName(QStringLiteral("depositNotes"));
    f.method = std::make_shared<QString>(QStringLiteral("CASH"));
    return f;
}

QWidget *DepositFields::form(WebKit &kit, std::function<void()> redraw) const
{
    const std::shared_ptr<QString> chosen = method;
    return kit.depositForm(amount, reference, notes, *chosen, [chosen](const QString &m) { *chosen = m; }, std::move(redraw));
}

QString DepositFields::textOf(const QPointer<TextField> &field) { return field ? field->text() : QString(); }

bool DepositFields::ready() const { return amount && depositAmount(amount->text()).has_value(); }

json::object DepositFields::sent() const
{
    json::object body;
    body["amount"] = textOf(amount).toStdString();
    body["method"] = method->toStdString();
    body["reference"] = textOf(reference).toStdString();
    body["notes"] = textOf(notes).toStdString();
    return body;
}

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
