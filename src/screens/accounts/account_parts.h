// Pieces the accounts panel's tabs share: an account detail's header, the statement's amount
// columns and the deposit dialog's fields.
#pragma once

#include "kit/look.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace accounts {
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
