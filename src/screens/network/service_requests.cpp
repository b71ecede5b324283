// The service requests at the top of the bookings page: transport, care at home and services priced
// on request, each answered by confirming it, by a quotation (a revision replaces the open one) or
// by declining it with a reason. The cards are painted; the backend totals the quotation.
#include "screens/network/network_bookings_screen.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "core/money.h"
#include "kit/action_dialog.h"
#include "kit/card_list.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/number_input.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_finance_rules.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These texts are button captions and action keys at once: requestActions offers them and
// requestAction compares the pressed label with them. Both sides must use the constants, since a
// caption written out by hand would match no branch and the press would do nothing.
const QString kSend = QStringLiteral("Send quotation");
const QString kRevise = QStringLiteral("Revise quotation");
const QString kConfirm = QStringLiteral("Confirm booking");
const QString kDecline = QStringLiteral("Decline");

// Present and not empty. The card lines ask this before adding an optional part, so that a blank
// phone or address does not leave a bare separator or caption behind.
bool filled(const J &value) { return value.has() && !value.str().isEmpty(); }

// The quotation dialog's typed values: they outlive its redraws and a refused send.
struct QuoteForm
{
    // Kept as typed. The text becomes a number when the send button is judged and when the body is
    // built.
    QString price;
    QString notes;
    QString days = QStringLiteral("7");
    // Rows are appended and not removed while the dialog is open, so the row index that the
    // inputs' callbacks capture stays valid.
    QList<QPair<QString, QString>> charges; // label, amount
    // The moment of the first press: a press again after an answer that did not arrive sends the
    // same quotation (the same expiry, so the same request key) and the backend keeps one.
    std::optional<QDateTime> firstPress;
};

// The dialog's inputs, made once and moved into each redrawn body.
struct QuoteFields
{
    // A QPointer turns null when its widget is deleted, so the null checks in the dialog body make
    // a new input then instead of touching a dead one.
    QPointer<TextField> price;
    QPointer<CountedField> notes;
    QPointer<TextField> days;
    QList<QPair<QPointer<TextField>, QPointer<TextField>>> charges;
};

// What a filled amount may hold: a plain decimal of at most two places, never below 0.
std::optional<QString> chargeProblem(const QString &text)
{
    // Gives the message to show, or nothing when the text passes. The dialog body paints the
    // message, while the send button asks just whether there is one.
    return numberProblem(text, NumberRule{.field = QStringLiteral("Amount"), .decimals = 2});
}

} // namespace

QString Bookings::requestStatusLabel(const QString &status)
{
    // Built once, on the first call. A status that is not in the table is shown as it came, so a
    // new backend status appears by its raw name instead of as an empty pill.
    static const QHash<QString, QString> labels{{QStringLiteral("PENDING_HOSPITAL_REVIEW"), QStringLiteral("New request")},
                                                {QStringLiteral("QUOTATION_SENT"), QStringLiteral("Quotation sent")},
                                                {QStringLiteral("ACCEPTED_BY_PATIENT"), QStringLiteral("Accepted by patient")},
                                                {QStringLiteral("DECLINED_BY_PATIENT"), QStringLiteral("Declined by patient")},
                                                {QStringLiteral("CONFIRMED"), QStringLiteral("Confirmed")},
                                                {QStringLiteral("EXPIRED"), QStringLiteral("Expired")},
                                                {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")}};
    return labels.value(status, status);
}

const KitColors::Tone &Bookings::requestStatusTone(const QString &status)
{
    // Amber marks the two states in which the next step is the hospital's: a new request to
    // answer, and an accepted quotation to confirm. Other statuses, unknown ones included, get the
    // draft tone.
    if (status == QLatin1String("PENDING_HOSPITAL_REVIEW") || status == QLatin1String("ACCEPTED_BY_PATIENT"))
        return KitColors::Tones::amber;
    return KitColors::Tones::draft;
}

int Bookings::validityDays(const QString &typed)
{
    // The flag is needed because toInt gives 0 for unreadable text, which the clamp would turn
    // into 1 day instead of the default. So "abc" gives 7, " 14 " gives 14, "0" gives 1 and "365"
    // gives 90.
    bool ok = false;
    int days = typed.trimmed().toInt(&ok);
    if (!ok)
        days = 7;
    return std::clamp(days, 1, 90);
}

json::value Bookings::amountNumber(const QString &typed)
{
    // Parsed as an exact decimal first, and the JSON kind is chosen from its text: "1500" goes out
    // as the integer 1500, "12.5" as the double 12.5.
    const std::optional<Decimal> exact = Decimal::parse(typed.trimmed());
    // Unreadable text becomes 0 and raises no error, so a caller has to check the input
    // beforehand, as the quotation dialog does before it lets the send button work.
    if (!exact)
        return json::value(std::int64_t(0));
    const QString text = exact->text();
    if (!text.contains(QLatin1Char('.')))
        return json::value(text.toLongLong());
    return json::value(text.toDouble());
}

QStringList Bookings::requestLines(const json::object &request)
{
    // Builds two to five lines: who and when, then pickup, location and needs where the request
    // has them, and the money line last. The card's lineCount of 5 is this maximum, so a further
    // line here needs a larger count there.
    const J r(request);
    // A patient or details value that is not an object is replaced by an empty view, so the
    // lookups below find nothing instead of reading a value of another kind.
    const J patient = r["patient"].isObject() ? r["patient"] : J();
    const J details = r["details"].isObject() ? r["details"] : J();
    QString who = patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str();
    if (filled(patient["phone"]))
        who += QStringLiteral(" · ") + patient["phone"].str();
    who += QStringLiteral(" · ") + NetFinance::fmt(r["scheduledFor"].value()) + QStringLiteral(" · ") + r["reference"].str();
    if (filled(r["cartReference"]))
        who += QStringLiteral(" · Cart ") + r["cartReference"].str() + QStringLiteral(" (quoted separately)");
    QStringList lines{who};
    // The address decides, not a service type: a request with a pickup address gets the transport
    // line, one with a patient address the care line, and one with both gets both.
    if (filled(details["pickupAddress"])) {
        QString line = QStringLiteral("Pickup: ") + details["pickupAddress"].str() + QStringLiteral(" → ")
                       + details["destinationAddress"].str();
        line += r["distanceKm"].has() ? QStringLiteral(" (") + r["distanceKm"].str() + QStringLiteral(" km by road)")
                                      : QStringLiteral(" (distance not calculated)");
        if (details["emergency"].flag())
            line += QStringLiteral(" · EMERGENCY");
        lines << line;
    }
    if (filled(details["patientAddress"])) {
        // The unit follows the pricing type: 3 units priced PER_DAY read "3 day(s)", while under
        // another pricing type they read "3 visit(s)".
        QString line = QStringLiteral("Location: ") + details["patientAddress"].str() + QStringLiteral(" · ")
                       + details["careType"].str() + QStringLiteral(" · ") + details["units"].str() + QLatin1Char(' ')
                       + (r["pricingType"].str() == QLatin1String("PER_DAY") ? QStringLiteral("day(s)") : QStringLiteral("visit(s)"));
        if (filled(details["schedule"]))
            line += QStringLiteral(" · ") + details["schedule"].str();
        lines << line;
    }
    if (filled(details["requirements"]))
        lines << QStringLiteral("Needs: ") + details["requirements"].str();
    QString money = r["estimate"].isObject()
                        ? QStringLiteral("Estimated total ") + NetFinance::cur(r["estimate"]["amount"].value(), r["estimate"]["currency"].value())
                        : QStringLiteral("No estimate: quotation needed");
    const Records quotations = jl(r["quotations"].value());
    if (!quotations.empty()) {
        // The first entry is taken as the latest, so this line relies on the list arriving newest
        // first. A second revision with the status SENT reads "(rev 2, sent)".
        const J q(quotations.front());
        money += QStringLiteral(" · Latest quotation ") + NetFinance::cur(q["totalAmount"].value(), q["currency"].value())
                 + QStringLiteral(" (rev ") + q["revision"].str() + QStringLiteral(", ") + q["status"].str().toLower()
                 + QLatin1Char(')');
    }
    lines << money;
    return lines;
}

QStringList Bookings::requestActions(const json::object &request)
{
    // The order of the texts is the order of the buttons. A new request with a FIXED price and no
    // quotation gets send, confirm and decline; QUOTATION_SENT with a quotation gets revise and
    // decline; ACCEPTED_BY_PATIENT gets confirm and decline; CONFIRMED and CANCELLED get none.
    const J r(request);
    const QString status = r["status"].str();
    QStringList out;
    // An accepted request is left out, so a price that the patient has agreed to cannot be
    // replaced from here. Having any quotation at all turns the caption from send to revise.
    if (status == QLatin1String("PENDING_HOSPITAL_REVIEW") || status == QLatin1String("QUOTATION_SENT")
        || status == QLatin1String("DECLINED_BY_PATIENT") || status == QLatin1String("EXPIRED"))
        out << (jl(r["quotations"].value()).empty() ? kSend : kRevise);
    // Without the patient's acceptance, confirming is offered just for a new request whose price
    // is fixed and known, because then there is nothing left to quote.
    if (status == QLatin1String("ACCEPTED_BY_PATIENT")
        || (status == QLatin1String("PENDING_HOSPITAL_REVIEW") && r["pricingType"].str() == QLatin1String("FIXED") && r["price"].has()))
        out << kConfirm;
    if (status != QLatin1String("CONFIRMED") && status != QLatin1String("CANCELLED"))
        out << kDecline;
    return out;
}

CardList *NetworkBookingsScreen::_serviceRequests()
{
    CardSpec spec;
    spec.title = [](const json::object &r) {
        const J q(r);
        return q["service"].str() + QStringLiteral(" · ") + q["pricingLabel"].str();
    };
    spec.pills = [](const json::object &r) {
        const QString status = J(r)["status"].str();
        const KitColors::Tone &tone = Bookings::requestStatusTone(status);
        return QList<Pill>{Pill{Bookings::requestStatusLabel(status), tone.bg, tone.fg, false, QColor()}};
    };
    spec.lines = [](const json::object &r) { return Bookings::requestLines(r); };
    spec.lineCount = 5;
    spec.fitLines = true;
    spec.buttons = [this](const json::object &r) { return requestButtons(r); };
    // The card reports a button by its position. The list is built again by the same function that
    // drew it, so position and text agree, and the range check covers a press that no longer has a
    // button.
    spec.onButton = [this](int, const json::object &r, int button) {
        const QList<CardButton> buttons = requestButtons(r);
        if (button >= 0 && button < buttons.size())
            pressRequest(r, buttons.at(button).text);
    };
    spec.buttonsBelow = true;
    auto *list = new CardList(spec);
    list->setObjectName(QStringLiteral("serviceRequestCards"));
    growUpTo(list);
    return list;
}

QList<CardButton> NetworkBookingsScreen::requestButtons(const json::object &request) const
{
    // The buttons of all cards are disabled together while the screen is busy, so a second answer
    // cannot be started from a card during the first.
    QList<CardButton> out;
    for (const QString &text : Bookings::requestActions(request)) {
        CardButton b;
        b.text = text;
        b.enabled = !m_busy.isBusy();
        out << b;
    }
    return out;
}

void NetworkBookingsScreen::pressRequest(const json::object &request, const QString &label)
{
    // Starts the coroutine without waiting for it, since a button callback cannot await.
    spawn(this, requestAction(request, label));
}

QCoro::Task<void> NetworkBookingsScreen::requestAction(json::object request, QString label)
{
    // The request and label are taken by value because a coroutine can outlive its caller's
    // arguments; references would dangle after the first wait. The id is copied out for the inner
    // lambdas.
    const QString id = J(request)["id"].str();
    if (label == kSend || label == kRevise) {
        co_await guarded(this, _quote(request));
    } else if (label == kConfirm) {
        co_await guarded(this, _act([this, id]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/service-requests/{}/confirm", id), json::value(json::object()));
        }, QStringLiteral("Booking confirmed")));
    } else if (label == kDecline) {
        // The typed reason goes straight into the POST, and the result of _act is handed back to
        // the asking dialog as its answer.
        co_await guarded(this, _ask(QStringLiteral("Decline this request"), QStringLiteral("The patient sees your reason."), QString(),
                                    QStringLiteral("Decline"), false, 3, [this, id](QString reason) -> QCoro::Task<bool> {
                                        return _act([this, id, reason]() -> QCoro::Task<void> {
                                            co_await call(QStringLiteral("POST"), ApiPath("/api/service-requests/{}/decline", id),
                                                          json::value(json::object{{"reason", reason.toStdString()}}));
                                        }, QStringLiteral("Request declined"));
                                    }));
    }
}

QCoro::Task<void> NetworkBookingsScreen::_quote(json::object request)
{
    const QString id = J(request)["id"].str();
    // Shared, because the input callbacks, the body builder and the send action all read or write
    // this one form.
    auto form = std::make_shared<QuoteForm>();
    const J r(request);
    // The price starts from the estimate when it has an amount, otherwise from the request's own
    // price. With neither it stays empty, and the send button is off until a price is typed.
    if (r["estimate"].isObject() && r["estimate"]["amount"].has())
        form->price = r["estimate"]["amount"].str();
    else if (r["price"].isObject())
        form->price = r["price"]["amount"].str();

    // The inputs outlive the redraws (the price and the amounts ask the action again at each
    // keystroke): the cursor and what was typed stay, also when a refused send keeps the dialog.
    auto fields = std::make_shared<QuoteFields>();
    HeldBody body = [this, form, fields](std::function<void()> redraw, std::function<void()>) -> QWidget * {
        // Each redraw builds a new box. Adding a kept input to its layout moves the widget out of
        // the old box, since a Qt widget has one parent, so the old box can go without taking the
        // input along.
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *note = kitText(QStringLiteral("The patient sees this price, the charges and your notes, then accepts or declines. "
                                              "Quotations are never deleted: a revision replaces the open one."),
                               TextRole::Hint);
        note->setWordWrap(true);
        column->addWidget(note);
        column->addWidget(lbl(QStringLiteral("Quoted price")));
        if (!fields->price) {
            fields->price = tf(TfOptions{.number = true, .onChanged = [form, redraw](const QString &t) {
                                             form->price = t;
                                             redraw();
                                         }});
            fields->price->setObjectName(QStringLiteral("quotedPrice"));
            fields->price->setAccessibleName(QStringLiteral("Quoted price"));
            fields->price->setText(form->price);
        }
        column->addWidget(fields->price);
        auto *charges = new QGridLayout;
        // Makes inputs just for the charges that have none yet. With two rows on screen and a
        // third added to the form, the loop runs once with i = 2 and names the inputs chargeLabel2
        // and chargeAmount2.
        while (fields->charges.size() < form->charges.size()) {
            const qsizetype i = fields->charges.size();
            // The label does not redraw on typing, because neither the send button nor the shown
            // problem depends on it; the amount beside it does.
            TextField *what = tf(TfOptions{.hint = QStringLiteral("Additional charge"), .onChanged = [form, i](const QString &t) {
                                               form->charges[i].first = t;
                                           }});
            what->setObjectName(QStringLiteral("chargeLabel%1").arg(i));
            what->setAccessibleName(QStringLiteral("Additional charge"));
            TextField *amount = tf(TfOptions{.hint = QStringLiteral("Amount"), .number = true, .onChanged = [form, i, redraw](const QString &t) {
                                                 form->charges[i].second = t;
                                                 redraw();
                                             }, .width = 140});
            amount->setObjectName(QStringLiteral("chargeAmount%1").arg(i));
            amount->setAccessibleName(QStringLiteral("Amount"));
            fields->charges.append(qMakePair(QPointer<TextField>(what), QPointer<TextField>(amount)));
        }
        for (qsizetype i = 0; i < fields->charges.size(); ++i) {
            charges->addWidget(fields->charges.at(i).first, int(i), 0);
            charges->addWidget(fields->charges.at(i).second, int(i), 1);
        }
        column->addLayout(charges);
        QPushButton *add = btn(QStringLiteral("Add charge"), [form, redraw] {
            // The row goes into the form first; the redraw then finds more charges than inputs and
            // makes the missing pair.
            form->charges.append({QString(), QString()});
            redraw();
        });
        add->setObjectName(QStringLiteral("addCharge"));
        column->addWidget(add, 0, Qt::AlignLeft);
        // Shows the first problem and stops, so several mistyped amounts give one message at a
        // time. The send button still checks all of them.
        for (const auto &[what, amount] : std::as_const(form->charges))
            if (const std::optional<QString> problem = chargeProblem(amount)) {
                column->addWidget(kitText(*problem, TextRole::Error));
                break;
            }
        column->addWidget(lbl(QStringLiteral("Notes for the patient")));
        if (!fields->notes) {
            // The limit of 1000 characters is checked again in the send button's rule, so the two
            // numbers must change together.
            fields->notes = new CountedField(1000, 3);
            fields->notes->setObjectName(QStringLiteral("quoteNotes"));
            fields->notes->field()->setAccessibleName(QStringLiteral("Notes for the patient"));
            QObject::connect(fields->notes, &CountedField::textChanged, fields->notes, [form](const QString &t) { form->notes = t; });
        }
        column->addWidget(fields->notes);
        column->addWidget(lbl(QStringLiteral("Valid for (days)")));
        if (!fields->days) {
            // Typing here needs no redraw, as validityDays turns whatever is typed into a number
            // from 1 to 90 and the send button does not look at it.
            fields->days = tf(TfOptions{.number = true, .onChanged = [form](const QString &t) { form->days = t; }, .width = 120});
            fields->days->setObjectName(QStringLiteral("validDays"));
            fields->days->setAccessibleName(QStringLiteral("Valid for (days)"));
            fields->days->setText(form->days);
        }
        column->addWidget(fields->days);
        if (QLabel *failed = NetKit::errText(m_error)) // why the last try was refused
            column->addWidget(failed);
        return box;
    };
    HeldAction send;
    send.label = kSend;
    send.enabled = [this, form] {
        // The price must parse and be above 0. An empty or unreadable price fails here, before
        // amountNumber could turn it into 0.
        const std::optional<Decimal> price = Decimal::parse(form->price.trimmed());
        if (!price || *price <= Decimal(0) || m_busy.isBusy() || characterCount(form->notes) > 1000)
            return false;
        // A mistyped charge would reach the patient as a zero charge: it must be mended first.
        for (const auto &[what, amount] : std::as_const(form->charges))
            if (chargeProblem(amount))
                return false;
        return true;
    };
    send.run = [this, form, id]() -> QCoro::Task<bool> {
        json::array charges;
        for (const auto &[what, amount] : std::as_const(form->charges)) {
            // A row left wholly blank is dropped, so pressing "Add charge" by mistake does no
            // harm. A row with either part filled is sent.
            if (what.isEmpty() && amount.isEmpty())
                continue;
            charges.push_back(json::object{{"label", what.toStdString()}, {"amount", Bookings::amountNumber(amount)}});
        }
        json::object body;
        body["baseAmount"] = Bookings::amountNumber(form->price);
        body["additionalCharges"] = std::move(charges);
        body["notes"] = form->notes.toStdString();
        // Set once and kept in the form, so a later press counts from the same moment. With 7 days
        // the expiry is the first press plus 604800 seconds; changing the days between presses
        // does change it.
        if (!form->firstPress)
            form->firstPress = QDateTime::currentDateTimeUtc();
        // Milliseconds are written out, so the text repeats exactly for the same first press and
        // days.
        body["expiresAt"] = form->firstPress->addSecs(qint64(Bookings::validityDays(form->days)) * 24 * 3600)
                                .toString(Qt::ISODateWithMs)
                                .toStdString();
        return _act([this, id, body]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/service-requests/{}/quotation", id), json::value(body));
        }, QStringLiteral("Quotation sent"));
    };
    co_await guarded(this, actionDialog(*this, QStringLiteral("Quotation for ") + r["service"].str(), body, {send},
                                        ActionDialogOptions{.width = 480}));
}
