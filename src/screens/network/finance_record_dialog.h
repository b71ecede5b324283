// The detail dialog of one network financial record: its states, amounts and how they were
// worked out, invoice, payments and refunds, who pays, the insurance claim, history and
// exceptions, and the record's actions (invoice, allocate, link a refund, save the split, claim,
// void). A voided record shows no actions.
#pragma once

#include <QCoroTask>
#include <QString>

class FinanceTab;

// Loads the record and shows its dialog; done when it has closed. A record that cannot be read
// is told as a toast, and no dialog opens.
QCoro::Task<void> openFinanceRecord(FinanceTab &tab, QString id);
