// One invoice of a visit on the workspace's Billing tab: its number, status, figures and lines, and
// the actions taken on it from inside the consultation (the invoice workspace, a ward stay, a
// group-account charge, correcting or voiding a line). The card keeps nothing: every reload of the
// visit makes it afresh from the new record. Its actions are the workspace's (they outlive a
// redraw of the card); they are defined beside the card, in invoice_card.cpp.
#pragma once

#include "core/json.h"
#include "core/money.h"

#include <QDateTime>
#include <QWidget>

class VisitWorkspace;

class InvoiceCard : public QWidget
{
    Q_OBJECT
public:
    InvoiceCard(VisitWorkspace *workspace, const json::object &invoice, bool visitClosed);

    // The roles that may add a ward stay (the clinicians who admit, and the administrators) and
    // those that may charge group accounts.
    static bool mayAddWardStay(const QString &role);
    static bool mayChargeAccounts(const QString &role);
    // A line's amount: `lineTotal`, then `total`, else quantity × unit price.
    static Money lineAmount(const json::object &line);
    // The days of a stay admitted at `admitted`: every started day counts, at least 1.
    static int stayDays(const QDateTime &admitted, const QDateTime &now);
};
