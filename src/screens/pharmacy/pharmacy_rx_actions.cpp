// The prescription queue's actions: dispensing, editing, cancelling, billing at once, returns and
// adverse reactions.
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/pharmacy/pharmacy_rx_parts.h"


#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
using namespace rxparts;

// Runs the prescription queue's writes as coroutines around one pattern: mark the item busy, send
// the request, reload the list it came from, then free the item. The busy set is shared with the
// tables, which turn a busy item's buttons off, so startItemWork and endItemWork must be paired.
// The dialog actions read their fields, build a JSON body through a helper and send it. Bulk
// dispensing has a busy flag of its own, and an adverse reaction report uses neither.
bool PharmacyRxQueue::startItemWork(const QString &id)
{
    // False means that another write holds the item. The caller must then leave without calling
    // endItemWork, which would free the item under the write still running.
    if (m_busyItems.contains(id))
        return false;
    m_busyItems.insert(id);
    // The tables look ids up in m_busyItems to decide what can be pressed, so the set changes
    // before the redraw.
    redraw();
    return true;
}

// Callers get here after the reload and not straight after the write; until then the row may still
// show the old status and must not be pressed again.
void PharmacyRxQueue::endItemWork(const QString &id)
{
    m_busyItems.remove(id);
    redraw();
}

// The texts are taken by value because the coroutine is suspended while the request runs, and by
// then the caller's strings may be gone. Whatever is neither "bill" nor "unbill" is posted as a
// restore, so a new action needs a branch of its own before the last one.
QCoro::Task<void> PharmacyRxQueue::_post(QString id, QString action, QString successText)
{
    // One write per item at a time: its buttons stay off until the reload after it.
    if (!startItemWork(id))
        co_return;
    // Noted before the wait: the user may switch tabs while the request runs, and the reload
    // belongs to the list the button was pressed in.
    const bool history = m_historyView;
    auto sent = guarded(this, run([this, id, action]() -> QCoro::Task<void> {
        if (action == QLatin1String("bill")) {
            // Billing posts an empty JSON object; un-billing and restoring post no body.
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/bill", id), json::value(json::object()));
            co_await std::move(posting);
        } else if (action == QLatin1String("unbill")) {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/unbill", id));
            co_await std::move(posting);
        } else {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/restore", id));
            co_await std::move(posting);
        }
    }, successText));
    const bool ok = co_await std::move(sent);
    // After a failed write nothing is reloaded, and the rows on show stay as they are.
    if (ok) {
        auto reload = guarded(this, history ? _loadHistory() : _loadPending());
        co_await std::move(reload);
    }
    endItemWork(id);
}

// Dispensing posts to the same address as the "bill" action of _post. It sorts the failures itself
// instead of leaving them to run, because one of them, a patient without an invoice, leads to a
// second request rather than to an error.
QCoro::Task<void> PharmacyRxQueue::_dispense(QString id)
{
    if (!startItemWork(id))
        co_return;
    std::exception_ptr failure;
    try {
        auto billing = guarded(this, call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/bill", id),
                                          json::value(json::object())));
        co_await std::move(billing);
    } catch (const ScreenClosed &) {
        // Passed on at once. The catch-all below would otherwise take it for a failed request and
        // go on to toast and reload.
        throw;
    } catch (...) {
        // Only stored here, since C++ allows no co_await inside a catch handler and the fallback
        // has to wait for another request.
        failure = std::current_exception();
    }
    if (!failure) {
        toast(QStringLiteral("Prescription dispensed. Medication added to the patient's invoice."));
    } else {
        const QString message = failureText(failure);
        // The missing invoice is told from other failures by these words alone. If the wording
        // changed, the case would end in the plain "Dispense failed" toast.
        if (message.contains(QLatin1String("No active invoice"))) {
            try {
                // The fallback changes the item's status and nothing else, which is why the toast
                // asks staff to create the invoice by hand.
                auto marking = guarded(this, call(QStringLiteral("PATCH"), ApiPath("/api/prescription-items/{}", id),
                                                  json::value(json::object{{"status", "BILLED"}})));
                co_await std::move(marking);
                toast(QStringLiteral("No invoice found. Prescription marked as dispensed. Please create an invoice manually."));
            } catch (const ScreenClosed &) {
                throw;
            } catch (...) {
                toast(QStringLiteral("Dispense failed: ") + failureText(std::current_exception()));
            }
        } else {
            toast(QStringLiteral("Dispense failed: ") + message);
        }
    }
    // Unlike _post, this reloads after a failure too, so the row shows what the server holds
    // whichever of the two requests went through.
    auto reload = guarded(this, _loadPending());
    co_await std::move(reload);
    endItemWork(id);
}

// Turns the raw texts of the edit dialog into the PATCH body. Blank texts are left out rather than
// sent as empty strings, and so is a price that does not parse or is not above zero. The quantity
// is always sent.
json::object PharmacyRxQueue::editBody(const QString &drugName, const QString &dosage, const QString &frequency,
                                       const QString &duration, const QString &quantity, const QString &unitPrice,
                                       const QString &notes)
{
    json::object body;
    auto putText = [&body](const char *key, const QString &text) {
        if (!text.trimmed().isEmpty())
            body[key] = text.trimmed().toStdString();
    };
    putText("drugName", drugName);
    putText("dosage", dosage);
    putText("frequency", frequency);
    putText("duration", duration);
    bool ok = false;
    // Empty text, "abc" and "2.5" all fail to parse as a whole number and count as 1.
    qint64 qty = quantity.trimmed().toLongLong(&ok);
    if (!ok)
        qty = 1;
    // Keeps the quantity from 1 to 1000000: "0" becomes 1, "12" stays 12 and "2000000" becomes
    // 1000000.
    body["quantity"] = std::clamp<qint64>(qty, 1, 1000000);
    if (const std::optional<Decimal> price = Decimal::parse(unitPrice.trimmed()); price && *price > Decimal(0)) {
        QString text = price->text();
        // A price without a decimal point gets one, so the text "1500" goes out as "1500.0" while
        // "12.5" is left alone.
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        body["unitPrice"] = text.toStdString();
    }
    putText("notes", notes);
    return body;
}

// Works on its own copy of the row, because the list the row came from may be replaced while the
// dialog is open.
QCoro::Task<void> PharmacyRxQueue::_edit(json::object item)
{
    // Picks a field's starting text. A missing value gives the fallback, while a value that reads
    // "null" gives an empty field and not the fallback.
    auto start = [&item](const char *key, const QString &fallback = QString()) {
        if (!J(item)[key].has())
            return fallback;
        const QString text = J(item)[key].str();
        return text == QLatin1String("null") ? QString() : text;
    };
    TextField *drug = tf();
    drug->setText(start("drugName"));
    TextField *dosage = tf();
    dosage->setText(start("dosage"));
    TextField *frequency = tf();
    // The fallback is real text in the field and not a hint, so saving the dialog untouched sends
    // it as the item's frequency.
    frequency->setText(start("frequency", QStringLiteral("1×3 (TID)")));
    TextField *duration = tf();
    duration->setText(start("duration"));
    TextField *quantity = tf(TfOptions{.number = true});
    quantity->setText(start("quantity", QStringLiteral("1")));
    TextField *price = tf(TfOptions{.number = true});
    price->setText(start("unitPrice"));
    TextField *notes = tf(TfOptions{.lines = 2});
    notes->setText(start("notes"));
    // The fields are made once, outside the body builder, so what was typed does not depend on the
    // box they sit in. Their order must match both the labels and the parameters of editBody: 0 is
    // the drug name, 4 the quantity, 6 the notes. QPointer turns null when a field is deleted,
    // hence the checks before each use.
    const QList<QPointer<TextField>> fields = {drug, dosage, frequency, duration, quantity, price, notes};
    const QStringList labels = {QStringLiteral("Drug / Item Name"), QStringLiteral("Dosage"), QStringLiteral("Frequency"),
                                QStringLiteral("Duration"), QStringLiteral("Quantity"), QStringLiteral("Unit Price (UGX)"),
                                QStringLiteral("Notes")};
    BodyBuilder body = [this, fields, labels](std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < fields.size(); ++i) {
            layout->addWidget(lbl(labels[i]));
            if (fields[i])
                layout->addWidget(fields[i]);
        }
        return box;
    };
    const QString id = J(item)["id"].str();
    Action save = [this, fields, id]() -> QCoro::Task<void> {
        auto text = [&fields](int i) { return fields[i] ? fields[i]->text() : QString(); };
        // Read before the first wait, while the fields still exist. A field that is already gone
        // counts as empty text.
        const json::object patch = editBody(text(0), text(1), text(2), text(3), text(4), text(5), text(6));
        if (!startItemWork(id))
            co_return;
        auto sent = guarded(this, run([this, id, patch]() -> QCoro::Task<void> {
            auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/prescription-items/{}", id), json::value(patch));
            co_await std::move(patching);
        }, QStringLiteral("Prescription updated")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadPending());
            co_await std::move(reload);
        }
        endItemWork(id);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Edit Prescription"), body, QStringLiteral("Save Changes"), save,
                                      DialogOptions{.width = 460, .awaitAction = true}));
    co_await std::move(shown);
    // A field that was never placed in a box has no parent to delete it, so it is deleted here.
    // One with a parent belongs to that parent and must be left alone.
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

// Cancels an item through a dialog that asks for a reason. The item is marked busy only when the
// user confirms, so an open dialog does not block its buttons.
QCoro::Task<void> PharmacyRxQueue::_cancel(QString id)
{
    QPointer<TextField> reason = tf(TfOptions{.hint = QStringLiteral("e.g. Out of stock, patient declined..."), .lines = 3});
    BodyBuilder body = [this, reason](std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grey(QStringLiteral("This prescription will be removed from the pending queue.")));
        layout->addWidget(lbl(QStringLiteral("Cancellation Reason (optional)")));
        if (reason)
            layout->addWidget(reason);
        return box;
    };
    Action confirm = [this, reason, id]() -> QCoro::Task<void> {
        // Taken before the request starts, so the field may go away during the wait.
        const QString text = reason ? reason->text().trimmed() : QString();
        if (!startItemWork(id))
            co_return;
        auto sent = guarded(this, run([this, id, text]() -> QCoro::Task<void> {
            // The reason travels as the body of the DELETE. It is optional, and a blank one is
            // sent as an empty string rather than left out.
            auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/prescription-items/{}", id),
                                 json::value(json::object{{"cancellationReason", text.toStdString()}}));
            co_await std::move(deleting);
        }, QStringLiteral("Prescription cancelled")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadPending());
            co_await std::move(reload);
        }
        endItemWork(id);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Cancel Prescription"), body, QStringLiteral("Cancel Prescription"), confirm,
                                      DialogOptions{.destructive = true, .awaitAction = true}));
    co_await std::move(shown);
    // As in _edit, only a field without a parent is left for this method to delete.
    if (reason && !reason->parentWidget())
        delete reason.data();
}

// The first arg fills %1 with the count and the second fills %2 with the plural ending: 1 gives "1
// pending prescription", 3 gives "3 pending prescriptions".
QString PharmacyRxQueue::bulkText(int count)
{
    return QStringLiteral("This will mark all %1 pending prescription%2 for this site as Dispensed (across all time, not just the current date range).")
               .arg(count)
               .arg(count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral("\n\nUse this only for historical imports where items were dispensed in the previous system. This action cannot be undone in bulk.");
}

// The count serves only the wording of the dialog. The request names the site and no items, so
// which items are changed is decided by the server when it arrives.
QCoro::Task<void> PharmacyRxQueue::_bulk(int count)
{
    if (!m_siteId)
        co_return;
    // Copied so that the confirmation acts on the site that was set when the dialog opened.
    const QString siteId = *m_siteId;
    BodyBuilder body = [count](std::function<void()>) -> QWidget * { return grey(bulkText(count)); };
    Action confirm = [this, siteId]() -> QCoro::Task<void> {
        // Stops a second confirmation while the first runs. The write covers a whole site and not
        // one item, so it has this flag instead of an entry in m_busyItems; pendingView turns the
        // bulk button off by the same flag.
        if (m_bulkBusy)
            co_return;
        m_bulkBusy = true;
        redraw();
        auto sent = guarded(this, run([this, siteId]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/bulk-dispense"),
                                json::value(json::object{{"siteId", siteId.toStdString()}}));
            co_await std::move(posting);
        }, QStringLiteral("Bulk dispense complete")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadPending());
            co_await std::move(reload);
        }
        m_bulkBusy = false;
        redraw();
    };
    auto shown = guarded(this, dialog(QStringLiteral("Bulk Confirm as Dispensed"), body, QStringLiteral("Confirm All Dispensed"),
                                      confirm, DialogOptions{.destructive = true}));
    co_await std::move(shown);
}

// The three ids are copied as JSON values and so keep their type. A missing one is sent as null,
// which means that the keys are present in every request.
json::object PharmacyRxQueue::returnBody(const json::object &item, const QString &quantity, const QString &reason)
{
    json::object body;
    const json::value *id = jf(item, "id");
    body["prescriptionItemId"] = id ? *id : json::value(nullptr);
    const json::value *patient = jf(item, "patientId");
    body["patientId"] = patient ? *patient : json::value(nullptr);
    const json::value *itemId = jf(item, "itemId");
    body["itemId"] = itemId ? *itemId : json::value(nullptr);
    bool ok = false;
    const qint64 qty = quantity.trimmed().toLongLong(&ok);
    // Text that is no whole number counts as 1; "3" is sent as 3.
    body["quantityReturned"] = ok ? qty : 1;
    body["reason"] = reason.trimmed().toStdString();
    return body;
}

// Builds the report from the item and the dialog's choices. Missing ids or a missing drug name are
// sent as null, not left out.
json::object PharmacyRxQueue::adrBody(const json::object &item, const QString &description, const QString &severity,
                                      const QString &actionTaken, bool flag)
{
    json::object body;
    for (const char *key : {"id", "patientId", "drugName"}) {
        const json::value *v = jf(item, key);
        // Only "id" changes its name on the way; the other two keys are kept. The string_view
        // makes this a comparison of text, where two plain char pointers would be compared by
        // address.
        body[std::string_view(key) == "id" ? "prescriptionItemId" : key] = v ? *v : json::value(nullptr);
    }
    body["reactionDescription"] = description.trimmed().toStdString();
    body["severity"] = severity.toStdString();
    // A blank action is sent as an explicit null, so the key is there either way.
    if (actionTaken.trimmed().isEmpty())
        body["actionTaken"] = nullptr;
    else
        body["actionTaken"] = actionTaken.trimmed().toStdString();
    body["flagOnPatient"] = flag;
    return body;
}

// Opened from the history table, for a dispensed item. The dialog can be submitted only with a
// reason, and the reason field has to trigger redraws for the button to follow the typing.
QCoro::Task<void> PharmacyRxQueue::_return(json::object item)
{
    QPointer<TextField> quantity = tf(TfOptions{.number = true});
    // Starts at the item's full quantity, or at 1 when it has none.
    quantity->setText(J(item)["quantity"].has() ? J(item)["quantity"].str() : QStringLiteral("1"));
    QPointer<TextField> reason = tf(TfOptions{.lines = 3});
    reason->setObjectName(QStringLiteral("returnReason"));
    BodyBuilder body = [this, item, quantity, reason](std::function<void()> redrawDialog) -> QWidget * {
        // The builder runs again when the dialog is redrawn, but the field stays the same. The
        // "wired" mark keeps it to one connection; otherwise each redraw would add another, and
        // one key press would redraw several times.
        if (reason && !reason->property("wired").toBool()) {
            reason->setProperty("wired", true);
            connect(reason.data(), &TextField::textChanged, reason.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grey(QStringLiteral("Return ") + J(item)["drugName"].str() + QStringLiteral(" (dispensed qty: ")
                               + J(item)["quantity"].str() + QStringLiteral(").")));
        layout->addWidget(lbl(QStringLiteral("Quantity to Return")));
        if (quantity)
            layout->addWidget(quantity);
        layout->addWidget(lbl(QStringLiteral("Reason *")));
        if (reason)
            layout->addWidget(reason);
        return box;
    };
    const QString id = J(item)["id"].str();
    // Builds the request before marking the item busy, then reloads the history and not the
    // pending list, because the history is where returns are asked for.
    Action submit = [this, item, quantity, reason, id]() -> QCoro::Task<void> {
        const json::object request = returnBody(item, quantity ? quantity->text() : QString(), reason ? reason->text() : QString());
        if (!startItemWork(id))
            co_return;
        auto sent = guarded(this, run([this, request]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/pharmacy/returns"), json::value(request));
            co_await std::move(posting);
        }, QStringLiteral("Return requested")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadHistory());
            co_await std::move(reload);
        }
        endItemWork(id);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Request Pharmacy Return"), body, QStringLiteral("Submit Return"), submit,
                                      DialogOptions{.enabled = [reason] { return reason && !reason->text().trimmed().isEmpty(); },
                                                    .awaitAction = true}));
    co_await std::move(shown);
    // Deletes the two fields only if they ended up without a parent, as _edit does.
    for (const QPointer<TextField> &f : {quantity, reason})
        if (f && !f->parentWidget())
            delete f.data();
}

// Reports a reaction to a dispensed item. Only the two text fields outlive a redraw of the dialog;
// the severity box and the tick box are built anew each time.
QCoro::Task<void> PharmacyRxQueue::_adr(json::object item)
{
    QPointer<TextField> description = tf(TfOptions{.lines = 3});
    description->setObjectName(QStringLiteral("adrDescription"));
    QPointer<TextField> action = tf(TfOptions{.lines = 2});
    action->setObjectName(QStringLiteral("adrAction"));
    // The severity and the flag are shared by the builder, the controls and the submit action.
    // Held in the controls alone, a choice would be lost at the next key typed in the description,
    // which redraws the dialog.
    auto severity = std::make_shared<QString>(QStringLiteral("MODERATE"));
    auto flag = std::make_shared<bool>(true);
    BodyBuilder body = [this, item, description, action, severity, flag](std::function<void()> redrawDialog) -> QWidget * {
        if (description && !description->property("wired").toBool()) {
            description->setProperty("wired", true);
            connect(description.data(), &TextField::textChanged, description.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(J(item)["drugName"].str(), TextRole::Value));
        layout->addWidget(lbl(QStringLiteral("Reaction Description *")));
        if (description)
            layout->addWidget(description);
        layout->addWidget(lbl(QStringLiteral("Severity")));
        // Starts from the shared value, so a rebuilt box shows the earlier choice again.
        QComboBox *level = dd(*severity, {{QStringLiteral("MILD"), QStringLiteral("Mild")}, {QStringLiteral("MODERATE"), QStringLiteral("Moderate")},
                                          {QStringLiteral("SEVERE"), QStringLiteral("Severe")},
                                          {QStringLiteral("LIFE_THREATENING"), QStringLiteral("Life Threatening")}},
                              [severity](std::optional<QString> v) { if (v) *severity = *v; });
        level->setObjectName(QStringLiteral("adrSeverity"));
        layout->addWidget(level);
        layout->addWidget(lbl(QStringLiteral("Action Taken")));
        if (action)
            layout->addWidget(action);
        auto *tick = new TickBox(QStringLiteral("Flag on patient record"));
        tick->setObjectName(QStringLiteral("adrFlag"));
        tick->setChecked(*flag);
        QObject::connect(tick, &QCheckBox::toggled, tick, [flag](bool on) { *flag = on; });
        layout->addWidget(tick);
        return box;
    };
    // The report does not mark the item busy and reloads no list, so the result of the write is
    // not looked at.
    Action submit = [this, item, description, action, severity, flag]() -> QCoro::Task<void> {
        const json::object report = adrBody(item, description ? description->text() : QString(), *severity,
                                            action ? action->text() : QString(), *flag);
        auto sent = guarded(this, run([this, report]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/adverse-drug-reactions"), json::value(report));
            co_await std::move(posting);
        }, QStringLiteral("Adverse drug reaction reported")));
        co_await std::move(sent);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Report Adverse Drug Reaction"), body, QStringLiteral("Submit Report"), submit,
                                      DialogOptions{.enabled = [description] { return description && !description->text().trimmed().isEmpty(); },
                                                    .awaitAction = true}));
    co_await std::move(shown);
    for (const QPointer<TextField> &f : {description, action})
        if (f && !f->parentWidget())
            delete f.data();
}
