// One financial record in a dialog. Its buttons are held while a request runs (a double press
// sends one request); after a successful action the record is read again and the tab reloads,
// after a failure nothing is. What was typed stays while the dialog is open.
#include "screens/network/finance_record_dialog.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/busy_guard.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/info_dialog.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/network/network_finance_rules.h"
#include "screens/network/network_finance_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace NetFinance;

namespace {

// The state of one open dialog, shared by the coroutine that opened it, the drawing and the button
// handlers. It lives until the last of them lets go, so a handler can still read it while its
// request runs.
struct Detail
{
    QString id;
    // Replaced as a whole by reload(). Handlers read it at the press, so they see the newest
    // record that was read and not the one first opened.
    json::object record;
    QPointer<QWidget> keeper; // holds the inputs between redraws
    // The six inputs are null until openFinanceRecord() makes them, after the first successful
    // read. body() uses them without a test, so it must not run earlier.
    TextField *member = nullptr;
    TextField *reason = nullptr;
    TextField *site = nullptr;
    TextField *patient = nullptr;
    TextField *insurer = nullptr;
    TextField *scheme = nullptr;
    // One guard for the whole dialog: while one action runs, the buttons of the others are held
    // too.
    BusyGuard busy;
};

QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The name is optional because repeated lines, such as the claim's events, need none.
QLabel *grey(const QString &text, const QString &name = {})
{
    QLabel *label = kitText(text, TextRole::Hint);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Reads the record into the dialog's state; a failure is told as a toast and keeps the record.
QCoro::Task<bool> reload(FinanceTab *tab, std::shared_ptr<Detail> d)
{
    // The result matters to openFinanceRecord(), which opens no dialog on false; go() ignores it.
    auto reading = outcome(tab, tab->call(QStringLiteral("GET"), ApiPath("/api/network/finance/transactions/{}", d->id)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        tab->toast(QStringLiteral("Error: ") + NetKit::err(got.failure));
        co_return false;
    }
    // Reached only after a good answer, so the record is replaced whole or not at all.
    d->record = std::move(*got.value);
    co_return true;
}

// After an answer that did not arrive: the record read again, and whether it shows the action.
WriteCheck readBack(FinanceTab *tab, QString id, QString what, std::function<std::optional<bool>(const json::object &)> judge)
{
    // `judge` looks at the record as it is now and says true when the action shows, false when it
    // does not, and none when the record cannot tell. A closed tab also gives none.
    QPointer<FinanceTab> alive(tab);
    return WriteCheck{.what = std::move(what), .notSavedNote = {}, .find = [alive, id, judge]() -> QCoro::Task<std::optional<bool>> {
        // The values pass into an inner coroutine as parameters, so its frame owns copies.
        // Captures would live in the lambda object and be lost if that went before the reply came.
        return [](QPointer<FinanceTab> tab, QString id, std::function<std::optional<bool>(const json::object &)> judge)
                   -> QCoro::Task<std::optional<bool>> {
            if (!tab)
                co_return std::nullopt;
            auto reading = guarded(tab.data(), tab->call(QStringLiteral("GET"), ApiPath("/api/network/finance/transactions/{}", id)));
            const json::object now = co_await std::move(reading);
            co_return judge(now);
        }(alive, id, judge);
    }};
}

// Sends one action (under the dialog's guard); after a success the record is read again, the dialog redrawn and the tab's
// reload started.
QCoro::Task<void> go(FinanceTab *tab, std::shared_ptr<Detail> d, Action send, QString message, WriteCheck check, std::function<void()> redraw)
{
    // False ends the action here: no second read and no redraw, so the dialog stays as the user
    // left it.
    auto running = guarded(tab, tab->run(std::move(send), std::move(message), std::move(check)));
    if (!co_await std::move(running))
        co_return;
    // The outcome is not looked at. The action has succeeded by now, so even if this read fails
    // the dialog is redrawn, with the record it had, and the tab still reloads.
    auto again = guarded(tab, reload(tab, d));
    co_await std::move(again);
    redraw();
    // Started and not awaited, so the dialog's buttons need not wait for the tab's list.
    spawn(tab, tab->_load());
}

// Builds the whole content anew from `d->record` for each drawing. The handlers it creates run
// long after it has returned, so they capture by value.
QWidget *body(FinanceTab *tab, const std::shared_ptr<Detail> &d, const std::function<void()> &redraw)
{
    // The inputs may still sit in the previous drawing, and Qt deletes children with their parent.
    // Moving them to the keeper first saves both the widgets and their text. Those this drawing
    // does not place stay hidden there.
    for (TextField *f : {d->member, d->reason, d->site, d->patient, d->insurer, d->scheme}) {
        f->hide();
        f->setParent(d->keeper);
    }
    // Undoes the hide() above for an input this drawing uses; the cast gives the plain widget type
    // the rows are made of.
    auto place = [](TextField *f) {
        f->show();
        return static_cast<QWidget *>(f);
    };
    const json::object &record = d->record;
    const J r(record);
    const QString currency = r["currency"].str();
    const bool isVoided = voided(record);
    const RecordActions actions = recordActions(record);
    auto post = [tab, d, redraw](ApiPath path, json::object sent, QString message, WriteCheck check) {
        // The path and body are fixed at the press, so typing during the request does not alter
        // it.
        Action send = [tab, path, sent] { return discarded(tab->call(QStringLiteral("POST"), path, json::value(sent))); };
        // Under the dialog's guard: one request at a time, and a press again after an answer that
        // did not arrive sends the same request keys.
        d->busy.start(tab, [tab, d, send, message, check, redraw] { return go(tab, d, send, message, check, redraw); });
    };
    // The buttons that send a request go through here, and a new one must too, or it would stay
    // pressable while another request runs. go() redraws before it finishes, so buttons are also
    // added while the guard is busy.
    auto held = [d](QPushButton *b, const QString &name) {
        b->setObjectName(name);
        d->busy.add(b);
        return b;
    };

    QWidget *out = column(12);
    QVBoxLayout *layout = columnOf(out);

    // States and the record's line.
    QList<QWidget *> badges;
    // An empty state gets no badge: a record with just a status and a claim status shows two, in
    // this order.
    for (const char *key : {"status", "paymentStatus", "payableStatus", "claimStatus", "reconciliation"})
        if (!r[key].str().isEmpty())
            badges << NetKit::nbadge(r[key].str());
    layout->addWidget(flowRow(badges, 6, 6));
    layout->addWidget(grey(QStringList{r["patientName"].str(), r["referralReference"].str(), day(r["serviceDate"].value()),
                                       r["locationName"].str()}
                               .join(QStringLiteral(" · ")),
                           QStringLiteral("recordLine")));

    // Exceptions are reported, never corrected here.
    if (r["exceptions"].isList() && r["exceptions"].size() > 0) {
        // The panel exists only for a list with entries; a missing or empty one leaves no amber
        // box.
        QWidget *inner = column(4);
        for (std::size_t i = 0; i < r["exceptions"].size(); ++i) {
            QLabel *line = kitText(exceptionText(r["exceptions"].at(i).str()), TextRole::Value);
            line->setWordWrap(true);
            columnOf(inner)->addWidget(line);
        }
        columnOf(inner)->addWidget(grey(QStringLiteral("Exceptions are reported only. Nothing is corrected automatically.")));
        QFrame *panel = webCard(inner, 12);
        tintCard(panel, KitColors::Tones::amber);
        panel->setObjectName(QStringLiteral("recordExceptions"));
        layout->addWidget(panel);
    }

    // Amounts.
    QList<QWidget *> amounts;
    // Captures `amounts` by reference, which holds because it is called only while this drawing
    // runs. The label becomes part of the object name, "amount-Collected" for instance, so
    // rewording a label also renames its value.
    auto amountRow = [&amounts](const QString &label, const QString &value) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(kitText(label, TextRole::Hint), 1);
        QLabel *shown = kitText(value, TextRole::Value);
        shown->setObjectName(QStringLiteral("amount-") + label);
        line->addWidget(shown);
        amounts << row;
    };
    amountRow(QStringLiteral("Gross service value"), fmtMoney(r["grossAmount"].value(), currency));
    amountRow(QStringLiteral("Patient amount"), fmtMoney(r["patientAmount"].value(), currency));
    amountRow(QStringLiteral("Insurer amount"), fmtMoney(r["insurerAmount"].value(), currency));
    // Worked out from the whole record, unlike its neighbours, which format one field each.
    amountRow(QStringLiteral("Corporate / other"), corporateOther(record));
    amountRow(QStringLiteral("Collected"), fmtMoney(r["collectedAmount"].value(), currency));
    amountRow(QStringLiteral("Outstanding"), fmtMoney(r["outstandingAmount"].value(), currency));
    amountRow(QStringLiteral("Provider payable"), fmtMoney(r["providerPayableAmount"].value(), currency));
    amountRow(QStringLiteral("Network amount"), fmtMoney(r["networkAmount"].value(), currency));
    layout->addWidget(NetKit::section(QStringLiteral("Amounts"), amounts));

    // How it was worked out.
    const J c = r["commercial"];
    // A record without an agreement or model still gets its line: "Agreement none · No commercial
    // model · refund policy …".
    const QString agreement = c["agreementReference"].has() ? c["agreementReference"].str() : QStringLiteral("none");
    const QString model = c["model"].has() ? NetKit::friendly(c["model"].str()) : QStringLiteral("No commercial model");
    layout->addWidget(NetKit::section(
        QStringLiteral("How this was calculated"),
        {named(kitText(c["basis"].str(), TextRole::Body), QStringLiteral("basis")),
         grey(QStringLiteral("Agreement ") + agreement + QStringLiteral(" · ") + model + QStringLiteral(" · refund policy ")
                  + NetKit::friendly(c["refundPolicy"].str()),
              QStringLiteral("agreementLine"))}));

    // Invoice, payments and refunds.
    if (!isVoided) {
        // A voided record loses this whole section, and with it the invoice, allocation and refund
        // buttons. Amounts, claim and history are still drawn.
        QList<QWidget *> rows;
        if (actions.invoice) {
                QPushButton *create = held(tab->btn(QStringLiteral("Create invoice"), [tab, d, post] {
                const QString id = d->id;
                // The site is read at the press, not at the drawing. The check counts the invoice
                // as made once the record has an invoiceNumber.
                post(ApiPath("/api/network/finance/transactions/{}/invoice", id), invoiceBody(d->site->text()), QStringLiteral("Invoice linked"),
                     readBack(tab, id, QStringLiteral("the invoice"), [](const json::object &now) { return J(now)["invoiceNumber"].has(); }));
            }, {.primary = true}), QStringLiteral("createInvoice"));
            rows << flowRow({place(d->site), create}, 8, 6);
        } else {
            rows << named(kitText(QStringLiteral("Invoice ") + r["invoiceNumber"].str(), TextRole::Value), QStringLiteral("invoiceLine"));
        }
        for (const json::object &payment : r["payments"].objects()) {
            const J p(payment);
            QList<QWidget *> line{kitText(NetKit::friendly(p["method"].str()) + QStringLiteral(" · ") + fmtMoney(p["amount"].value(), currency)
                                              + QStringLiteral(" · ") + allocationText(payment, currency),
                                          TextRole::Body)};
            // A payment that cannot be allocated is still listed, just without the button.
            if (canAllocate(record, payment)) {
                // Copied, because the loop's payment belongs to a record that the next reload
                // replaces.
                const QString paymentId = p["id"].str();
                line << held(tab->btn(QStringLiteral("Allocate"), [tab, d, post, paymentId] {
                    const QString id = d->id;
                    post(ApiPath("/api/network/finance/transactions/{}/payments", id), json::object{{"paymentId", paymentId.toStdString()}},
                         QStringLiteral("Payment allocated"),
                         readBack(tab, id, QStringLiteral("the allocation"), [paymentId](const json::object &now) -> std::optional<bool> {
                             // Finds the payment by id and looks at what is allocated to this
                             // record: 150.00 gives true, zero gives false. If the payment is not
                             // listed, there is nothing to judge by.
                             for (const json::object &p : J(now)["payments"].objects())
                                 if (J(p)["id"].str() == paymentId)
                                     return !J(p)["allocatedHere"].money().isZero();
                             return std::nullopt;
                         }));
                }), QStringLiteral("allocate-") + paymentId);
            }
            rows << flowRow(line, 8, 6);
        }
        for (const json::object &refund : r["refunds"]["available"].objects()) {
            const J f(refund);
            const QString refundId = f["id"].str();
            QPushButton *link = held(tab->btn(QStringLiteral("Link refund"), [tab, d, post, refundId] {
                const QString id = d->id;
                post(ApiPath("/api/network/finance/transactions/{}/refunds", id), json::object{{"refundId", refundId.toStdString()}},
                     QStringLiteral("Refund linked"),
                     readBack(tab, id, QStringLiteral("the refund link"), [refundId](const json::object &now) -> std::optional<bool> {
                         // A linked refund leaves the "available" list, so still finding it means
                         // false and not finding it means true, the reverse of the payment check
                         // above.
                         for (const json::object &a : J(now)["refunds"]["available"].objects())
                             if (J(a)["id"].str() == refundId)
                                 return false;
                         return true;
                     }));
            }), QStringLiteral("linkRefund-") + refundId);
            // The refund is shown in its own currency, whereas payments use the record's.
            rows << flowRow({kitText(QStringLiteral("Refund ") + fmtMoney(f["amount"].value(), f["currency"].str()) + QStringLiteral(" · ")
                                         + f["reason"].str(),
                                     TextRole::Body),
                             link},
                            8, 6);
        }
        layout->addWidget(NetKit::section(QStringLiteral("Invoice and payments"), rows));
    }

    // Who pays, until there is an invoice.
    if (actions.split) {
        QPushButton *save = held(tab->btn(QStringLiteral("Save split"), [tab, d, post] {
            const QString id = d->id;
            // Takes the record as well as the three texts, and reads it at the press, so a save
            // after a reload builds on the newer record.
            const json::object sent = splitBody(d->patient->text(), d->insurer->text(), d->scheme->text(), d->record);
            // Kept as a copy before sending: reload() replaces `d->record`, and the check needs
            // the version from before. Sent at "4" and read back as "5" counts as saved; "4" again
            // does not.
            const QString before = J(d->record)["version"].str();
            post(ApiPath("/api/network/finance/transactions/{}/payor", id), sent, QStringLiteral("Payor saved"),
                 readBack(tab, id, QStringLiteral("the split"), [before](const json::object &now) -> std::optional<bool> {
                     return J(now)["version"].str() != before;
                 }));
        }, {.primary = true}), QStringLiteral("saveSplit"));
        layout->addWidget(NetKit::section(QStringLiteral("Who pays"), {flowRow({place(d->patient), place(d->insurer), place(d->scheme), save}, 8, 6)}));
    }

    // The insurance claim.
    QList<QWidget *> claimRows;
    // Three cases: an existing claim is described, a record that may have one gets the field and
    // button, and otherwise a line says why there is none.
    if (!r["claim"].has()) {
        if (actions.claim) {
            QPushButton *create = held(tab->btn(QStringLiteral("Create claim"), [tab, d, post] {
                const QString id = d->id;
                // The reference goes as typed. The check asks only whether the record now has a
                // claim, not whether its reference matches.
                post(ApiPath("/api/network/finance/transactions/{}/claim", id),
                     json::object{{"memberReference", d->member->text().toStdString()}}, QStringLiteral("Claim created"),
                     readBack(tab, id, QStringLiteral("the claim"), [](const json::object &now) { return J(now)["claim"].has(); }));
            }, {.primary = true}), QStringLiteral("createClaim"));
            claimRows << flowRow({place(d->member), create}, 8, 6);
        } else {
            claimRows << grey(QStringLiteral("No insurer amount to claim."), QStringLiteral("noClaim"));
        }
    } else {
        const J claim = r["claim"];
        QString line = claim["number"].str() + QStringLiteral(" · ") + NetKit::friendly(claim["status"].str()) + QStringLiteral(" · claimed ")
                       + fmtMoney(claim["claimed"].value(), currency);
        if (!claim["rejectionReason"].str().isEmpty())
            line += QStringLiteral(" · ") + claim["rejectionReason"].str();
        claimRows << named(kitText(line, TextRole::Value), QStringLiteral("claimLine"));
    }
    // The events are listed whether or not the record has a claim at present.
    for (const json::object &event : r["claimEvents"].objects()) {
        const J e(event);
        QString line = NetKit::friendly(e["eventType"].str()) + QStringLiteral(" · ") + day(e["createdAt"].value());
        if (!e["reason"].str().isEmpty())
            line += QStringLiteral(" · ") + e["reason"].str();
        claimRows << grey(line);
    }
    layout->addWidget(NetKit::section(QStringLiteral("Insurance claim"), claimRows));

    // The first twelve history entries, as received.
    QList<QWidget *> history;
    for (const json::object &entry : r["audit"].objects()) {
        // Each entry adds exactly one line, so the size of `history` is the number shown; the
        // thirteenth entry ends the loop.
        if (history.size() == 12)
            break;
        const J a(entry);
        // Without an actor's name the role stands in, so the line still says who acted.
        const QString actor = a["actorName"].has() ? a["actorName"].str() : a["role"].str();
        history << grey(day(a["createdAt"].value()) + QStringLiteral(" · ") + NetKit::friendly(a["action"].str()) + QStringLiteral(" · ") + actor,
                        QStringLiteral("historyLine"));
    }
    layout->addWidget(NetKit::section(QStringLiteral("History"), history));

    if (actions.voidIt) {
        QPushButton *voidButton = held(tab->btn(QStringLiteral("Void record"), [tab, d, post] {
            const QString id = d->id;
            // The check uses the same voided() test that decides above whether the invoice section
            // is drawn, so the dialog and the check agree on what counts as voided.
            post(ApiPath("/api/network/finance/transactions/{}/void", id), voidBody(d->reason->text(), d->record), QStringLiteral("Record voided"),
                 readBack(tab, id, QStringLiteral("the void"), [](const json::object &now) { return voided(now); }));
        }, {.danger = true}), QStringLiteral("voidRecord"));
        // The reason field is placed only along with its button; for a record that cannot be
        // voided it stays hidden in the keeper.
        layout->addWidget(flowRow({place(d->reason), voidButton, grey(QStringLiteral("Records are voided, never deleted."))}, 8, 6));
    }
    return out;
}

} // namespace

// Runs in a fixed order: read the record, make the inputs, show the dialog, then clean up. It
// finishes when the dialog has closed.
QCoro::Task<void> openFinanceRecord(FinanceTab &tab, QString id)
{
    FinanceTab *self = &tab;
    auto d = std::make_shared<Detail>();
    d->id = id;
    // If this read fails, its toast is all the user sees. The keeper is made afterwards, so
    // returning here leaves no widget behind.
    auto first = guarded(self, reload(self, d));
    if (!co_await std::move(first))
        co_return;
    // A child of the tab, so it goes with the tab if that closes first.
    d->keeper = new QWidget(self);
    d->keeper->hide();
    // Each input is made once per opening and then reused by the redraws. The hint doubles as the
    // accessible name, because no separate label is drawn beside the field.
    auto field = [&d](const char *name, const QString &hint) {
        auto *f = new TextField(1, d->keeper);
        f->setObjectName(QString::fromLatin1(name));
        f->setHint(hint);
        f->setAccessibleName(hint);
        f->setMinimumWidth(140);
        return f;
    };
    // All six are made here, even those the record's actions will not show, because body() walks
    // through the full set at each drawing.
    d->member = field("memberReference", QStringLiteral("Member reference"));
    d->reason = field("voidReason", QStringLiteral("Reason for voiding"));
    d->site = field("invoiceSite", QStringLiteral("Site id (optional)"));
    d->patient = field("splitPatient", QStringLiteral("Patient"));
    d->insurer = field("splitInsurer", QStringLiteral("Insurer"));
    d->scheme = field("splitScheme", QStringLiteral("Insurance scheme id"));
    const J r(d->record);
    // Taken once at opening, so a redraw after an action leaves the title as it was.
    const QString title = r["serviceName"].str() + QStringLiteral(" · ") + r["providerName"].str();
    // The second callback is not used: nothing in the body closes the dialog itself. Holding `d`
    // here keeps the state alive for as long as the dialog can redraw.
    InfoBody build = [self, d](std::function<void()> redraw, std::function<void()>) { return body(self, d, redraw); };
    // A second guarded pointer for the time after the dialog: if the tab was destroyed meanwhile,
    // its child the keeper went too, and this reads as null.
    QPointer<QWidget> keeper = d->keeper;
    auto shown = guarded(self, redrawnInfo(tab, title, std::move(build), 640));
    co_await std::move(shown);
    // As a child of the tab the keeper would otherwise stay until the tab closes, one for each
    // record opened. The inputs parked in it go with it.
    if (keeper)
        keeper->deleteLater();
}
