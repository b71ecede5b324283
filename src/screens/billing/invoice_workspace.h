// The invoice workspace: one invoice's lines with how far each is paid, its payments, the
// insurance cover and the patient's wallet, and the actions that move its money. Opened as a modal
// dialog by the billing desk and by a visit's billing panel.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/print_templates.h"
#include "kit/web_kit.h"
#include "screens/billing/supervised_change.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

class InvoiceWorkspaceDialog : public QDialog, public WebKit
{
    Q_OBJECT
public:
    // `onChanged` runs after every successful change, before the invoice is reloaded.
    InvoiceWorkspaceDialog(DesktopApi *api, QString invoiceId, QString role, std::function<void()> onChanged = {},
                           QWidget *parent = nullptr);
    ~InvoiceWorkspaceDialog() override;

    // Does nothing while a payment, refund or other change is on its way.
    void reject() override;

    // The invoice and the records around it, one request after the other.
    QCoro::Task<void> load();

    const std::optional<json::object> &invoice() const { return m_invoice; }
    // The patient's group accounts the payment may be charged to, once read (read after the invoice).
    const Records &groupAccounts() const { return m_groupAccounts; }
    // Whether a payment or another change of the invoice is on its way (its buttons wait).
    bool isMoving() const { return m_moving.isBusy(); }

    // The payment dialog ("Collect Payment").
    QCoro::Task<void> pay();

    struct PayForm;

    // The step dialog before a supervised change: true only when "Next: supervisor approval" was
    // pressed. The body is built once; `proceed` is asked again whenever it calls its redraw.
    QCoro::Task<bool> confirm(QString title, BodyBuilder body, std::function<bool()> proceed);
    // A supervisor's one-time verification token for `change`; none when the dialog was left
    // without one, or with "Cancel" after one was obtained (the change is abandoned).
    QCoro::Task<std::optional<QString>> supervisor(Billing::SupervisedChange change);

    // Voiding a line or reducing its quantity, with a supervisor's token.
    QCoro::Task<void> voidItem(json::object line);
    // Giving back the whole amount paid, with a supervisor's token.
    QCoro::Task<void> refund();
    // Opens the print dialog on the invoice (or a receipt) page.
    void printDoc(bool receipt);
    // The pages' values as they are handed to the templates.
    InvoicePrint invoicePrint() const;
    ReceiptPrint receiptPrint() const;

    // A line from the site's catalogue or a custom one.
    QCoro::Task<void> addItem();
    // Money into the patient's wallet.
    QCoro::Task<void> deposit();
    // The invoice's payers and their portions, saved as one list.
    QCoro::Task<void> payerSplit();
    // An online payment order for the balance; opens the gateway's checkout page.
    QCoro::Task<void> pesapal(Money amount);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One change of the invoice at a time: `action` runs unless another is on its way, with the
    // view drawn as waiting while it runs and drawn again once it has ended.
    QCoro::Task<void> moving(std::function<QCoro::Task<void>()> action);
    // The steps of the actions above, run while moving.
    QCoro::Task<void> voidItemSteps(json::object line);
    QCoro::Task<void> refundSteps();
    QCoro::Task<void> addItemSteps();
    QCoro::Task<void> depositSteps();
    QCoro::Task<void> payerSplitSteps();
    QCoro::Task<void> pesapalSteps(Money amount);
    QCoro::Task<void> collect(std::shared_ptr<PayForm> form);
    QCoro::Task<void> collectSteps(std::shared_ptr<PayForm> form);
    // A rate that arrives while the payment dialog is open is offered there.
    void offerRate();
    // After a payment whose answer did not arrive: reloads the invoice and answers whether a
    // payment of the amount that was not there before is there now.
    QCoro::Task<std::optional<bool>> findPayment(QStringList before, Money amount, bool onInvoice);
    QCoro::Task<void> sendLineChange(json::object line, bool reduce, QString newQuantity, QString reason, QString token);
    QCoro::Task<void> requestApproval(QString requestedAmount);
    // After a change: the opener's callback, then the reload (awaited).
    QCoro::Task<void> changed();
    // Awaits a write; once it is saved, tells of the change and reloads. Answers whether it was saved.
    QCoro::Task<bool> reloadIfSaved(QCoro::Task<bool> saving);
    void render();
    QWidget *workspace();
    QWidget *figureCards();
    QWidget *lineTable();
    QWidget *paymentRows();
    QWidget *walletRows();
    QWidget *actionRow();

    QString m_invoiceId;
    QString m_role;
    std::function<void()> m_onChanged;

    std::optional<json::object> m_invoice;
    std::optional<QString> m_message;
    std::optional<json::object> m_wallet;
    std::optional<json::object> m_insurance;
    std::optional<json::object> m_usdRate;
    // The payment dialog while it is open: a rate that arrives after it opened is offered there.
    std::weak_ptr<PayForm> m_payForm;
    Records m_walletTransactions;
    Records m_groupAccounts;
    Records m_catalogue; // fetched on the first "Add Item" that finds it empty
    QString m_siteId;
    QString m_siteName;

    LoadTicket m_loads;
    // From the press of a money-moving action until its request has ended and, on success, the
    // reloaded invoice has arrived.
    BusyGuard m_moving;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_view = nullptr;
};
