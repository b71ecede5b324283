// Pieces the accounts panel's tabs share: tinted panels, an account's summary card, a row of
// action buttons, an account detail's header, the statement's amount columns and the deposit
// dialog's fields.
#pragma once

#include "kit/look.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BusyGuard;
class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QIcon;
class QLabel;
class QMargins;
class QVBoxLayout;

namespace accounts {
// A panel in one of the kit's tints ("amber" for notices, "blue" for summaries) named `name`,
// laid out by `lines` (a column or a row) at these margins and spacing.
QFrame *tinted(const QString &name, const char *variant, QBoxLayout *lines, const QMargins &margins, int spacing);
// An amber notice whose lines stand 4 apart inside margins of 12 and 10.
QFrame *notice(const QString &name, QVBoxLayout *lines);

// An account's summary card: a blue panel whose first column holds a caption line (an icon, a word
// and an optional badge), the holder's name in title type and hint lines, with columns of figures
// beside it, each a caption over a few lines that sit at the top.
class SummaryCard
{
public:
    SummaryCard(const QString &name, const QIcon &icon, const QString &caption, QWidget *badge = nullptr);
    // The holder's name under the caption line; hint lines follow it.
    QLabel *holder(const QString &name);
    void hint(const QString &text);
    // A column beside those before it, under its caption when one is given.
    QVBoxLayout *column(const QString &caption = QString());
    // A column with the kit's figure of a balance (its value named `valueName`) and "Overdraft"
    // under an amount below 0.
    QVBoxLayout *balance(WebKit &kit, const QString &label, const Money &amount, const QColor &colour, const QString &valueName);
    // The card, its columns closed below their lines.
    QFrame *finish();

private:
    QFrame *m_frame;
    QHBoxLayout *m_columns;
    QVBoxLayout *m_holder;
    std::vector<QVBoxLayout *> m_figures;
};

// A row of buttons from the left, 8 apart, each held while a write runs.
QHBoxLayout *actionRow(BusyGuard &writing, const QList<QPushButton *> &buttons);

// An account detail's header: the way back to its list ("All …"), a chevron and the account's
// name (objects "backToList" and "detailName").
QHBoxLayout *detailCrumb(WebKit &kit, const QString &backLabel, const QString &name, TextRole role,
                         std::function<void()> onBack);
// A statement's amount ("+UGX 30,000" in, "UGX 20,000" out in red) and the balance after it.
Column amountColumn();
Column balanceAfterColumn();
// A deposit dialog's fields (named "depositAmount", "depositReference" and "depositNotes") and its
// method, in a hidden holder of their own under `owner`: the dialog borrows them, and the caller
// frees the holder once the dialog has closed for good (or `owner` does, before the dialog).
struct DepositFields
{
    QPointer<QWidget> home;
    QPointer<TextField> amount;
    QPointer<TextField> reference;
    QPointer<TextField> notes;
    std::shared_ptr<QString> method;
    // The kit's deposit form over these fields.
    QWidget *form(WebKit &kit, std::function<void()> redraw) const;
    // Whether the amount reads as a deposit, so "Deposit" may be pressed.
    bool ready() const;
    // An account deposit's body: the amount as typed, the method, the reference and the notes.
    json::object sent() const;
    // A field's text; empty once the field is gone.
    static QString textOf(const QPointer<TextField> &field);
};
DepositFields depositFields(WebKit &kit, QWidget *owner);
} // namespace accounts
