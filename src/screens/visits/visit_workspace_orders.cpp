// The workspace's orders and money: charges, the visit's invoice, the billing correction, the Lab
// tab and the Billing tab.
#include "screens/visits/visit_workspace.h"
#include "core/grants.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/search_box.h"
#include "kit/visit_look.h"
#include "kit/web_ui.h"
#include "screens/audit/record_correction.h"
#include "screens/visits/invoice_card.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns plain text only, so callers that must tell a missing key from a present one test has()
// on the record first, as the fallbacks for status and drug name below do.
QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// The first present of the keys, as a JSON value (null when none is).
const json::value *firstOf(const json::object &r, std::initializer_list<const char *> keys)
{
    // The order of the keys is the order of preference. Callers get a pointer rather than a copy,
    // so it should be used at once, while the record it was read from is still alive.
    for (const char *k : keys)
        if (J(r)[k].has())
            return J(r)[k].value();
    return nullptr;
}

// Builds one line per lab parameter. For example, Hb with value 9.1, unit g/dL, range 12-16 and
// flag LOW gives "Hb: 9.1 g/dL (12-16) [LOW]". The range and the flag are left out, brackets
// included, when the record has none.
QString resultLine(const json::object &r)
{
    QString t = str(r, "parameterName") + QStringLiteral(": ") + str(r, "value") + QLatin1Char(' ') + str(r, "unit");
    if (J(r)["referenceRange"].has())
        t += QStringLiteral(" (") + str(r, "referenceRange") + QLatin1Char(')');
    if (J(r)["flag"].has())
        t += QStringLiteral(" [") + str(r, "flag") + QLatin1Char(']');
    return t;
}

// Kept in upper case because _orderLab upper-cases a catalogue entry's department before looking
// it up here. The match is on the whole word, so a new department has to be added exactly as the
// catalogue spells it.
const QStringList kLabDepartments{QStringLiteral("HAEMATOLOGY"), QStringLiteral("BIOCHEMISTRY"), QStringLiteral("MICROBIOLOGY"),
                                  QStringLiteral("SEROLOGY"), QStringLiteral("URINALYSIS"), QStringLiteral("HISTOLOGY"),
                                  QStringLiteral("PARASITOLOGY")};

} // namespace

// ---- The visit's invoice and charges ----------------------------------------------------------

QCoro::Task<QString> VisitWorkspace::_invoiceId()
{
    // Finds the invoice a charge should go to, creating one only when needed. It tries the loaded
    // visit first, then the id remembered from an earlier creation, then a creation already under
    // way, and only then posts a new one. When the visit has several invoices, the first is used.
    const Records invoices = jl(J(_visit)["invoices"].value());
    if (!invoices.empty())
        co_return str(invoices.front(), "id");
    // Covers the time between creating an invoice and the next reload. Until _visit is refreshed
    // its invoice list is still empty, and without this remembered id a second charge would create
    // a second invoice.
    if (m_madeInvoiceId)
        co_return *m_madeInvoiceId;
    // A creation is already running, so this caller queues for its result instead of posting
    // again. Two charges added at nearly the same moment therefore end up on one invoice.
    if (m_invoiceInFlight) {
        Pending<QString> waiting;
        // The list and this coroutine hold two handles to one result: the creating call settles
        // the one in the list, and that wakes the one awaited here.
        m_invoiceWaiters.append(waiting);
        auto made = guarded(this, waiting);
        co_return co_await std::move(made);
    }
    // Set before the first co_await. Other calls can enter this method while the request is
    // suspended, and they must already see the flag by then.
    m_invoiceInFlight = true;
    QList<Pending<QString>> waiters;
    try {
        auto creating = guarded(this, call(QStringLiteral("POST"), ApiPath("/api/invoices"),
                                           json::value(json::object{{"visitId", m_visitId.toStdString()}})));
        const json::object reply = co_await std::move(creating);
        const QString id = J(reply)["id"].str();
        // An empty id is treated as a failure. Otherwise it would be remembered and handed to
        // every waiter, and the charge lines would be posted to a path with no invoice in it.
        if (id.isEmpty())
            throw std::runtime_error("The invoice came back without an id.");
        // The id and the flag are settled before any waiter is woken, so code that resumes and
        // calls this method again takes the remembered id rather than waiting or creating.
        m_madeInvoiceId = id;
        m_invoiceInFlight = false;
        // The queue is moved into a local list first. Resolving a waiter can run its code straight
        // away, and that code must not be able to change the list being looped over.
        waiters.swap(m_invoiceWaiters);
        for (Pending<QString> &w : waiters)
            w.resolve(id);
        co_return id;
    } catch (const ScreenClosed &) {
        // Passed on without touching any member, since the workspace may no longer be usable. It
        // has to stand before the catch-all below, which does write to members.
        throw;
    } catch (...) {
        // Clearing the flag lets a later charge try the creation again. If it stayed set after a
        // failure, each later call would join a queue that nobody settles.
        m_invoiceInFlight = false;
        waiters.swap(m_invoiceWaiters);
        // Each waiter fails with the same exception as the caller that made the request, so each
        // charge reports its own failure. std::current_exception() has a value only while the
        // handler is running.
        for (Pending<QString> &w : waiters)
            w.rejectWith(std::current_exception());
        throw;
    }
}

QCoro::Task<void> VisitWorkspace::_addCharge(QString kind)
{
    // The three kinds read different catalogues, and the task is built inside the branches, so an
    // optional holds it until one is chosen. Any kind other than Consumable or Procedure reads the
    // extra charges.
    std::optional<QCoro::Task<Records>> reading;
    if (kind == QLatin1String("Consumable"))
        reading.emplace(_safe(call(QStringLiteral("GET"), ApiPath("/api/items"),
                                   Query{{QStringLiteral("site_id"), str(_visit, "siteId")}, {QStringLiteral("limit"), QStringLiteral("50")}})));
    else if (kind == QLatin1String("Procedure"))
        reading.emplace(_safe(call(QStringLiteral("GET"), ApiPath("/api/procedures-catalog"))));
    else
        reading.emplace(_safe(call(QStringLiteral("GET"), ApiPath("/api/extra-charges-catalog"))));
    const Records catalogue = co_await std::move(*reading);
    // What the dialog remembers between redraws. The strings hold the entered values, and the
    // QPointers find the existing input widgets again. It is shared because the body, the action
    // and the enabled check all outlive the statement that creates them.
    struct State
    {
        QString description, quantity = QStringLiteral("1"), unitPrice;
        QPointer<TextField> descField, qtyField, priceField;
    };
    auto state = std::make_shared<State>();
    // Runs again on every redraw and lays out a new page, but puts the same input fields back on
    // it. Creating new fields each time would lose the cursor and focus while the user types.
    BodyBuilder body = [this, state, catalogue](std::function<void()> redraw) -> QWidget * {
        const auto make = [this, redraw](QPointer<TextField> &field, QString *value, bool number, const char *name, bool redraws) {
            // A QPointer turns null when its widget is destroyed, so this covers both the first
            // build and a field that was lost. The new field is filled from the stored text before
            // the signal is connected, so filling it does not cause a redraw.
            if (!field) {
                field = tf(TfOptions{.number = number});
                field->setObjectName(QString::fromLatin1(name));
                field->setText(*value);
                // The handler holds a bare pointer into State, not a share of it, so State has to
                // outlive the field. Using the field as context as well means the connection goes
                // away with it.
                connect(field, &TextField::textChanged, field, [value, redraw, redraws](const QString &t) {
                    *value = t;
                    // Description and price ask for a redraw because the enabled check depends on
                    // them. Quantity does not, so typing there leaves the page alone.
                    if (redraws)
                        redraw();
                });
            }
            return field.data();
        };
        Options options{{QString(), QStringLiteral("Select...")}};
        // The option key is the entry's position in the catalogue, not its id, so entries are told
        // apart even when two share a name. The picker's callback turns the key back into an
        // index.
        for (std::size_t i = 0; i < catalogue.size(); ++i) {
            const json::value *name = firstOf(catalogue[i], {"name", "description", "itemName"});
            options.append({QString::number(i), J(name).str()});
        }
        auto *page = column(6);
        columnOf(page)->addWidget(lbl(QStringLiteral("From catalogue")));
        // The selection passed in is blank on every build, so the list returns to "Select..."
        // after a redraw. It is a way to fill in the fields below, and the choice itself is not
        // stored.
        auto *pick = dd(QString(), options, [state, catalogue, redraw](std::optional<QString> v) {
            bool ok = false;
            const std::size_t i = v.value_or(QString()).toULongLong(&ok);
            // The order of the tests matters. A missing choice is read as an empty string, which
            // fails to parse, so !ok ends the test before v is dereferenced. The last check keeps
            // the index inside the catalogue.
            if (!ok || v->isEmpty() || i >= catalogue.size())
                return;
            // Only the widgets are set here. Their textChanged handlers copy the text into State,
            // which is what the action reads, so those connections must exist before a choice can
            // be made.
            state->descField->setText(J(firstOf(catalogue[i], {"name", "description", "itemName"})).str());
            // Catalogues name their price differently, so the keys are tried in turn. An item with
            // only sellingPrice 500 passes over the first three keys and puts 500 in the field,
            // where the user can still change it.
            state->priceField->setText(J(firstOf(catalogue[i], {"price", "unitPrice", "defaultPrice", "sellingPrice"})).str());
            redraw();
        });
        pick->setObjectName(QStringLiteral("chargeCatalogue"));
        columnOf(page)->addWidget(pick);
        columnOf(page)->addWidget(lbl(QStringLiteral("Description")));
        columnOf(page)->addWidget(make(state->descField, &state->description, false, "chargeDescription", true));
        columnOf(page)->addWidget(lbl(QStringLiteral("Quantity")));
        columnOf(page)->addWidget(make(state->qtyField, &state->quantity, true, "chargeQuantity", false));
        columnOf(page)->addWidget(lbl(QStringLiteral("Unit Price")));
        columnOf(page)->addWidget(make(state->priceField, &state->unitPrice, true, "chargePrice", true));
        return page;
    };
    // The outer lambda reads State at the moment of the click and passes the values as parameters
    // to a lambda without captures. Coroutine parameters are copied into its frame, while captures
    // stay in the lambda object, which may be gone when the coroutine resumes. The other actions
    // here follow the same pattern.
    Action add = [this, state, kind]() -> QCoro::Task<void> {
        return [](VisitWorkspace *self, QString k, QString description, QString quantity, QString price) -> QCoro::Task<void> {
            bool whole = false;
            const qint64 qty = quantity.trimmed().toLongLong(&whole);
            // The price is sent as the text that was entered, so it never passes through a
            // floating-point number on the way. The charge's revenue is put under the visit's own
            // site.
            json::object line{{"description", description.toStdString()}, {"quantity", whole ? qty : 1},
                              {"unitPrice", price.toStdString()}, {"revenueSiteId", J(self->_visit)["siteId"].str().toStdString()}};
            auto adding = guarded(self, self->run(
                                            [self, line]() -> QCoro::Task<void> {
                                                return [](VisitWorkspace *w, json::object body) -> QCoro::Task<void> {
                                                    // The invoice is looked up or created here, inside
                                                    // the run, and not when the dialog opens. Cancelling
                                                    // the dialog therefore leaves no empty invoice
                                                    // behind, and a failed creation stops the charge
                                                    // from being posted.
                                                    const QString invoice = co_await w->_invoiceId();
                                                    co_await w->call(QStringLiteral("POST"), ApiPath("/api/invoices/{}/items", invoice), json::value(body));
                                                }(self, line);
                                            },
                                            k + QStringLiteral(" added to invoice")));
            // Reloads only after success, so the new line shows up with the invoice. After a
            // failure nothing has been added that the screen would need to show.
            if (co_await std::move(adding))
                co_await self->_load();
        }(this, kind, state->description, state->quantity, state->unitPrice);
    };
    DialogOptions options;
    // Tests the entered text and not the catalogue choice, so a charge can be typed by hand even
    // when the catalogue is empty. Text made only of spaces does not count.
    options.enabled = [state] { return !state->description.trimmed().isEmpty() && !state->unitPrice.trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Add ") + kind, body, QStringLiteral("Add to Invoice"), add, options));
    co_await std::move(shown);
}

QCoro::Task<void> VisitWorkspace::_correctBilling()
{
    // Static so that the body lambda can use the list without capturing it and it is still there
    // when the dialog redraws after this statement. The first of each pair is the value sent, the
    // second the label shown.
    static const Options modes{{"CASH", "Cash"}, {"INSURANCE", "Insurance"}, {"ACCOUNT", "Account / Contract"},
                               {"MOMO_MANUAL", "Mobile Money"}, {"CARD_MANUAL", "Card"}};
    struct State
    {
        QString mode;
        QHash<QString, QPointer<TextField>> fields;
        QHash<QString, QString> values;
    };
    auto state = std::make_shared<State>();
    // A blank mode, or one that is not in the list, becomes CASH, so the drop-down always has a
    // matching entry to show. Saving without choosing another mode then sends CASH.
    state->mode = str(_visit, "billMode");
    if (std::none_of(modes.begin(), modes.end(), [&](const auto &m) { return m.first == state->mode; }))
        state->mode = QStringLiteral("CASH");
    // The visit stores the patient's share, while the dialog edits the insurer's. A co-pay of 20
    // gives 100 - 20 = 80, and a co-pay of 120 gives -20, which is clamped to 0. Outside insurance
    // the starting value is 100.
    state->values[QStringLiteral("insuranceCoverage")] =
        state->mode == QLatin1String("INSURANCE")
            ? QString::number(qRound(std::clamp(100 - J(_visit)["coPayPercent"].num(), 0.0, 100.0)))
            : QStringLiteral("100");
    for (const char *key : {"billNo", "billCustomerName", "mainMemberName", "claimReferenceNo"})
        state->values[QString::fromLatin1(key)] = str(_visit, key);
    const QString intro = pname(_patient()) + QStringLiteral(" · ") + str(_visit, "visitCode")
                          + QStringLiteral(" — Changes are saved to the audit log with your reason.");
    BodyBuilder body = [this, state, intro](std::function<void()> redraw) -> QWidget * {
        const auto field = [this, state, redraw](const QString &key, const QString &hint, int lines = 1, bool redraws = false) {
            // This refers to an entry inside the hash, and adding another key may move the
            // entries. Nothing between here and the return may therefore insert into fields.
            QPointer<TextField> &f = state->fields[key];
            if (!f) {
                f = tf(TfOptions{.hint = hint, .lines = lines, .number = key == QLatin1String("insuranceCoverage")});
                f->setObjectName(QStringLiteral("billing:") + key);
                f->setText(state->values.value(key));
                // The handler shares ownership of State, while State holds the field only through
                // a QPointer. That avoids an ownership cycle: when the field is destroyed, its
                // connection and its share of State go with it.
                connect(f, &TextField::textChanged, f, [state, key, redraw, redraws](const QString &t) {
                    state->values[key] = t;
                    if (redraws)
                        redraw();
                });
            }
            return f.data();
        };
        auto *page = column(6);
        auto *note = kitText(intro, TextRole::Note);
        note->setWordWrap(true);
        columnOf(page)->addWidget(note);
        columnOf(page)->addWidget(lbl(QStringLiteral("Bill Mode")));
        // Changing the mode drops the details entered for the previous one. An insurer's name or
        // claim reference would otherwise still be in the values and be sent with a cash or
        // account bill. The correction reason is left alone, as it applies to any mode.
        auto *mode = dd(state->mode, modes, [state, redraw](std::optional<QString> v) {
            state->mode = v.value_or(QStringLiteral("CASH"));
            state->values[QStringLiteral("insuranceCoverage")] = QStringLiteral("100");
            for (const char *key : {"billNo", "billCustomerName", "mainMemberName", "claimReferenceNo"})
                state->values[QString::fromLatin1(key)].clear();
            // A field that has been created may since have been destroyed, so the pointer is
            // tested before use. Such a field needs no update here, because it is filled from the
            // values when it is built again.
            for (auto it = state->fields.begin(); it != state->fields.end(); ++it)
                if (it.key() != QLatin1String("correctionReason") && it.value()) {
                    // The values are already reset, so the handlers have nothing to add.
                    // Unblocked, the coverage field would ask for a redraw in the middle of this
                    // loop, and building the page can insert into the very hash being walked.
                    QSignalBlocker block(it.value().data());
                    it.value()->setText(state->values.value(it.key()));
                }
            // The mode decides which inputs the page has: four for insurance, two for an account
            // and none for the others. The reason is asked for in each case.
            redraw();
        });
        mode->setObjectName(QStringLiteral("billMode"));
        columnOf(page)->addWidget(mode);
        if (state->mode == QLatin1String("INSURANCE")) {
            columnOf(page)->addWidget(lbl(QStringLiteral("Insurance Coverage %")));
            columnOf(page)->addWidget(field(QStringLiteral("insuranceCoverage"), QString(), 1, true));
            bool ok = false;
            // The coverage field redraws on every change, so this line follows the typing.
            // Entering 80 shows a co-pay of 20%, 130 is clamped to 0%, and text that is not a
            // number counts as full coverage and shows 0%. It is for display only, and the text
            // itself is what gets saved.
            const double cover = state->values.value(QStringLiteral("insuranceCoverage")).trimmed().toDouble(&ok);
            const double copay = std::clamp(100 - (ok ? cover : 100), 0.0, 100.0);
            auto *co = kitText(QStringLiteral("Patient co-pays: %1%").arg(QString::number(copay, 'f', 0)), TextRole::Note);
            co->setObjectName(QStringLiteral("copay"));
            columnOf(page)->addWidget(co);
            columnOf(page)->addWidget(lbl(QStringLiteral("Claim Reference No.")));
            columnOf(page)->addWidget(field(QStringLiteral("claimReferenceNo"), QStringLiteral("Authorisation / claim ref")));
            columnOf(page)->addWidget(lbl(QStringLiteral("Billed To")));
            columnOf(page)->addWidget(field(QStringLiteral("billCustomerName"), QStringLiteral("Insurance company name")));
            columnOf(page)->addWidget(lbl(QStringLiteral("Main Member Name")));
            columnOf(page)->addWidget(field(QStringLiteral("mainMemberName"), QStringLiteral("Policy holder (if different)")));
        } else if (state->mode == QLatin1String("ACCOUNT")) {
            columnOf(page)->addWidget(lbl(QStringLiteral("Account / Bill No.")));
            columnOf(page)->addWidget(field(QStringLiteral("billNo"), QStringLiteral("Account or contract number")));
            columnOf(page)->addWidget(lbl(QStringLiteral("Billed To")));
            columnOf(page)->addWidget(field(QStringLiteral("billCustomerName"), QStringLiteral("Company / group name")));
        }
        columnOf(page)->addWidget(lbl(QStringLiteral("Correction Reason *")));
        columnOf(page)->addWidget(field(QStringLiteral("correctionReason"),
                                     QStringLiteral("Mandatory — explain why the billing is being corrected. This is recorded in the audit log."),
                                     3, true));
        columnOf(page)->addWidget(kitText(QStringLiteral("This reason will be permanently recorded with your name and timestamp."), TextRole::Note));
        return page;
    };
    Action save = [this, state]() -> QCoro::Task<void> {
        // Every key is sent whatever the mode, with an empty string for what was cleared or never
        // entered. The request thus overwrites old details instead of leaving them unmentioned.
        json::object b{{"billMode", state->mode.toStdString()}};
        for (const char *key : {"insuranceCoverage", "billNo", "billCustomerName", "mainMemberName", "claimReferenceNo", "correctionReason"})
            b[key] = state->values.value(QString::fromLatin1(key)).toStdString();
        return [](VisitWorkspace *self, json::object body) -> QCoro::Task<void> {
            auto saving = guarded(self, self->run(
                                            [self, body]() -> QCoro::Task<void> {
                                                return [](VisitWorkspace *w, json::object sent) -> QCoro::Task<void> {
                                                    co_await w->call(QStringLiteral("PATCH"), ApiPath("/api/visits/{}/billing", w->m_visitId), json::value(sent));
                                                }(self, body);
                                            },
                                            QStringLiteral("Billing corrected")));
            if (co_await std::move(saving))
                co_await self->_load();
        }(this, std::move(b));
    };
    DialogOptions options;
    options.titleColor = KitColors::deepOrange;
    // The reason must hold more than spaces before the correction can be saved. Its field redraws
    // on each change, so the button follows the typing.
    options.enabled = [state] { return !state->values.value(QStringLiteral("correctionReason")).trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Correct Visit Billing"), body, QStringLiteral("Save Correction"), save, options));
    co_await std::move(shown);
}

// ---- Prescriptions and the correction hook ------------------------------------------------------

CorrectionField VisitWorkspace::_cf(const QString &key, const QString &label, const QString &type, const json::value *currentValue)
{
    // Absent and null both become an empty string, so a correction field starts from a real value.
    // The current value is copied, so the field does not depend on the record staying loaded.
    return {key, label, type, currentValue && !currentValue->is_null() ? *currentValue : json::value(""), {}, {}};
}

QWidget *VisitWorkspace::corr(const QString &recordType, const json::value *id, QList<CorrectionField> fields)
{
    // A record without an id cannot be corrected. An invisible widget of no size is returned
    // instead of a null pointer, so callers can add the result to a layout without testing it.
    if (!J(id).has()) {
        auto *none = new QWidget;
        none->setFixedSize(0, 0);
        return none;
    }
    const QString recordId = J(id).str();
    // The record id and the fields are fixed when the button is built, whereas the patient and
    // visit ids are read when it is clicked.
    auto *b = btn(QStringLiteral("Correct"), [this, recordType, recordId, fields] {
        // The reload callback may run after the workspace has been closed. The QPointer is null by
        // then, and the callback does nothing.
        QPointer<VisitWorkspace> self(this);
        spawn(this, showRecordCorrection(this, api(), fields, [self] { if (self) spawn(self, self->_load()); }, patientId(), recordId,
                                         recordType, J(_visit)["id"].str()));
    }, BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::grey)});
    b->setObjectName(QStringLiteral("correct:") + recordType);
    return b;
}

QWidget *VisitWorkspace::_rxTab()
{
    auto *box = column(2);
    QPushButton *prescribe = nullptr;
    // Only clinical roles on an open visit can prescribe. Otherwise the pointer stays null and the
    // card is built without the button.
    if (_isClinical() && !_closed()) {
        // The button is made without a click handler because m_prescribing.attach supplies the
        // action. It is enabled explicitly before the attach, so any state that attach sets
        // afterwards stands.
        prescribe = btn(QStringLiteral("Prescribe Drug"), nullptr, BtnOptions{.primary = true});
        prescribe->setObjectName(QStringLiteral("prescribe"));
        prescribe->setEnabled(true);
        m_prescribing.attach(prescribe, this, [this] { return _prescribe(); });
    }
    if (_rxItems.empty())
        columnOf(box)->addWidget(kitText(QStringLiteral("No prescriptions for this visit."), TextRole::Hint));
    for (const json::object &item : _rxItems) {
        // The name comes from drugName, then itemName, then the word "Drug", and the dosing parts
        // that exist are added. Amoxicillin with dosage 500 mg, no frequency and duration 5 days
        // reads "Amoxicillin · 500 mg · 5 days".
        QString title = J(item)["drugName"].has() ? str(item, "drugName") : J(item)["itemName"].has() ? str(item, "itemName") : QStringLiteral("Drug");
        for (const char *k : {"dosage", "frequency", "duration"})
            if (J(item)[k].has())
                title += QStringLiteral(" · ") + str(item, k);
        const QString sub = J(item)["notes"].has() ? str(item, "notes") : str(item, "instructions");
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("rxRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(listRow(title, sub), 1);
        line->addWidget(kitText(QStringLiteral("Qty: ") + str(item, "quantity") + QStringLiteral("  "), TextRole::Note));
        const QString status = J(item)["status"].has() ? str(item, "status") : QStringLiteral("PENDING");
        line->addWidget(webBadge(status));
        // Once dispensed, a prescription can no longer be corrected from here. An item with no
        // status is shown as PENDING and keeps its button.
        if (str(item, "status") != QLatin1String("DISPENSED")) {
            const J i(item);
            // The wrapper reads the current values for the correction form. The quantity is taken
            // from "quantity" or, failing that, from "qty", but the correction is filed under
            // "quantity" in both cases.
            line->addWidget(corr(QStringLiteral("prescription"), i["id"].value(),
                                 {_cf(QStringLiteral("dosage"), QStringLiteral("Dosage"), QStringLiteral("text"), i["dosage"].value()),
                                  _cf(QStringLiteral("frequency"), QStringLiteral("Frequency"), QStringLiteral("text"), i["frequency"].value()),
                                  _cf(QStringLiteral("duration"), QStringLiteral("Duration"), QStringLiteral("text"), i["duration"].value()),
                                  _cf(QStringLiteral("quantity"), QStringLiteral("Quantity"), QStringLiteral("number"),
                                      i["quantity"].has() ? i["quantity"].value() : i["qty"].value()),
                                  _cf(QStringLiteral("notes"), QStringLiteral("Instructions / Notes"), QStringLiteral("textarea"), i["notes"].value())}));
        }
        columnOf(box)->addWidget(row);
    }
    return _card(QStringLiteral("Prescriptions (%1)").arg(_rxItems.size()), box, prescribe);
}

// ---- Lab --------------------------------------------------------------------------------------

bool VisitWorkspace::labNotStarted(const json::object &order)
{
    // An order with no status counts as PENDING, which matches the badge in _labTab. Any status
    // other than these two means the work has moved on, and the tab then offers no deletion.
    const QString status = J(order)["status"].has() ? str(order, "status") : QStringLiteral("PENDING");
    return status == QLatin1String("PENDING") || status == QLatin1String("ORDERED");
}

QWidget *VisitWorkspace::_labTab()
{
    auto *box = column(4);
    // Governs both ordering and deleting, so a closed visit or a role that is not clinical sees a
    // plain list.
    const bool canOrder = _isClinical() && !_closed();
    QPushButton *order = nullptr;
    if (canOrder) {
        order = btn(QStringLiteral("Order Lab Tests"), [this] { spawn(this, _orderLab()); }, BtnOptions{.primary = true});
        order->setObjectName(QStringLiteral("orderLab"));
    }
    if (_labOrders.empty())
        columnOf(box)->addWidget(kitText(QStringLiteral("No lab tests ordered for this visit."), TextRole::Hint));
    for (const json::object &o : _labOrders) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("labRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *left = column(2);
        const QString name = J(o)["testName"].has() ? str(o, "testName") : J(o)["panelName"].has() ? str(o, "panelName") : QStringLiteral("Lab Test");
        columnOf(left)->addWidget(kitText(name, TextRole::Value));
        // Each result gets its own line under the test name. An order with no results adds nothing
        // here.
        for (const json::object &r : J(o)["results"].objects())
            columnOf(left)->addWidget(kitText(resultLine(r), TextRole::Note));
        line->addWidget(left, 1);
        line->addWidget(webBadge(J(o)["status"].has() ? str(o, "status") : QStringLiteral("PENDING")));
        if (canOrder && labNotStarted(o)) {
            // The order is captured by value, because a reload can replace _labOrders while the
            // button or the deletion dialog is still in use.
            auto *remove = btn(QString(), [this, o] { spawn(this, _deleteLab(o)); },
                               BtnOptions{.icon = KitIcons::icon(Icon::Trash, KitColors::red)});
            remove->setObjectName(QStringLiteral("deleteLab"));
            remove->setToolTip(QStringLiteral("Delete"));
            line->addWidget(remove);
        }
        columnOf(box)->addWidget(row);
    }
    return _card(QStringLiteral("Lab Orders (%1)").arg(_labOrders.size()), box, order);
}

QCoro::Task<void> VisitWorkspace::_orderLab()
{
    const QString siteId = str(_visit, "siteId");
    // The site filter is added only when the visit has a site, so a visit without one asks for the
    // catalogue with no site limit.
    Query query;
    if (!siteId.isEmpty())
        query.add(QStringLiteral("site_id"), siteId);
    auto reading = _safe(call(QStringLiteral("GET"), ApiPath("/api/service-catalog"), query));
    Records all = co_await std::move(reading);
    // The body and each row's search read the same filtered list, so it is shared rather than
    // copied into every lambda.
    auto catalogue = std::make_shared<Records>();
    for (json::object &e : all) {
        // Keeps an entry when its category mentions "lab" or its department is a known one.
        // Category "Laboratory" passes on the first test, while an entry in some other category
        // with department "serology" passes on the second. Kept entries are moved out, so the full
        // list must not be read after this loop.
        const QString category = (J(e)["category"].has() ? str(e, "category") : str(e, "serviceCategory")).toLower();
        if (category.contains(QLatin1String("lab")) || kLabDepartments.contains(str(e, "labDepartment").toUpper()))
            catalogue->push_back(std::move(e));
    }
    // One test being ordered. The strings are what gets sent, except for the notes, which are read
    // from their widget. A row uses either the typed name or the search box, depending on whether
    // the catalogue has entries.
    struct Row
    {
        QString name, code, price;
        QPointer<TextField> notes;
        QPointer<TextField> typed;
        QPointer<SearchBox> search;
    };
    struct State
    {
        QList<std::shared_ptr<Row>> rows;
    };
    auto state = std::make_shared<State>();
    // The dialog opens with one blank row, and the remove button below never takes away the last
    // one.
    state->rows.append(std::make_shared<Row>());
    BodyBuilder body = [this, state, catalogue](std::function<void()> redraw) -> QWidget * {
        auto *page = column(8);
        if (catalogue->empty())
            columnOf(page)->addWidget(kitText(QStringLiteral("No lab tests found in the service catalogue. Type the test name instead."), TextRole::Hint));
        for (int i = 0; i < state->rows.size(); ++i) {
            // The handlers keep this shared pointer and not the index. Removing a row shifts the
            // positions of those after it, but each handler still reaches its own row.
            std::shared_ptr<Row> row = state->rows[i];
            auto *line = new QHBoxLayout;
            if (catalogue->empty()) {
                if (!row->typed) {
                    row->typed = tf(TfOptions{.hint = QStringLiteral("Test name")});
                    row->typed->setObjectName(QStringLiteral("labTestName"));
                    // With no catalogue, the typed text is the test's name. Code and price stay
                    // blank, so the row shows a dash for the price and both are sent as empty
                    // strings.
                    connect(row->typed, &TextField::textChanged, row->typed, [row, redraw](const QString &t) {
                        row->name = t;
                        redraw();
                    });
                }
                line->addWidget(row->typed, 1);
            } else {
                if (!row->search) {
                    SearchBox::Options o;
                    o.hint = QStringLiteral("Select from catalog… type to filter");
                    // No minimum length and no delay, because the search runs over a list already
                    // in memory and costs no request. The user can also browse without typing.
                    o.minChars = 0;
                    o.debounceMs = 0;
                    o.title = [](const json::object &e) {
                        return str(e, "name") + (J(e)["serviceCode"].has() ? QStringLiteral(" · ") + str(e, "serviceCode") : QString());
                    };
                    // This coroutine reads a capture, which works because it has no co_await: a
                    // QCoro task starts at once and here runs straight to co_return. If a wait is
                    // ever added, the catalogue has to be passed as a parameter instead.
                    row->search = new SearchBox(
                        [catalogue](QString text) -> QCoro::Task<Records> {
                            const QString q = text.trimmed().toLower();
                            Records offers;
                            for (const json::object &e : *catalogue) {
                                // Offers at most 30 entries, in catalogue order. With 200 tests
                                // and no text the first 30 are listed, and the rest are reached by
                                // typing.
                                if (offers.size() >= 30)
                                    break;
                                // Name and code are joined by a space and searched as one text.
                                // For "Full Blood Count" with code FBC, the inputs "blood", "fbc"
                                // and "count fbc" all match.
                                if (q.isEmpty() || (str(e, "name") + QLatin1Char(' ') + str(e, "serviceCode")).toLower().contains(q))
                                    offers.push_back(e);
                            }
                            co_return offers;
                        },
                        o);
                    row->search->setObjectName(QStringLiteral("labSearch"));
                    // Only choosing an entry fills in the row. Text that is merely typed leaves
                    // the name empty, and such a row is skipped when the order is submitted.
                    row->search->setOnChosen([row, redraw](const json::object &e) {
                        row->name = str(e, "name");
                        row->code = J(e)["serviceCode"].has() ? str(e, "serviceCode") : str(e, "code");
                        row->price = str(e, "price");
                        row->search->setText(row->name);
                        redraw();
                    });
                }
                line->addWidget(row->search, 1);
            }
            auto *price = kitText(row->price.isEmpty() ? QStringLiteral("—") : QStringLiteral("UGX ") + row->price, TextRole::Value);
            price->setObjectName(QStringLiteral("labPrice"));
            line->addWidget(price);
            // The notes have no change handler, since nothing on the page depends on them. The
            // submit action reads the text from the widget itself, which is why the widget has to
            // be kept across redraws.
            if (!row->notes) {
                row->notes = tf(TfOptions{.hint = QStringLiteral("Notes")});
                row->notes->setObjectName(QStringLiteral("labNotes"));
            }
            line->addWidget(row->notes);
            // The last remaining row gets an empty handler, so the list cannot become empty. Rows
            // are compared by pointer, so removing one of two rows for the same test takes away
            // only that one.
            auto *remove = btn(QString(), state->rows.size() > 1 ? std::function<void()>([state, row, redraw] {
                                                 state->rows.removeAll(row);
                                                 redraw();
                                             })
                                                                : std::function<void()>(),
                               BtnOptions{.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
            remove->setObjectName(QStringLiteral("removeLabRow"));
            line->addWidget(remove);
            auto *holder = column(2);
            columnOf(holder)->addLayout(line);
            if (!row->code.isEmpty())
                columnOf(holder)->addWidget(kitText(row->code, TextRole::Note));
            columnOf(page)->addWidget(holder);
        }
        auto *more = btn(QStringLiteral("Add Test"), [state, redraw] {
            state->rows.append(std::make_shared<Row>());
            redraw();
        });
        more->setObjectName(QStringLiteral("addLabRow"));
        columnOf(page)->addWidget(more, 0, Qt::AlignLeft);
        return page;
    };
    Action submit = [this, state]() -> QCoro::Task<void> {
        // The rows are read here, before any coroutine starts, while the dialog's widgets can
        // still be reached. The finished array is then passed on by value.
        json::array tests;
        for (const auto &row : state->rows) {
            const QString name = row->name.trimmed();
            // Blank rows are dropped without a message. Three rows with the middle one empty send
            // two tests.
            if (name.isEmpty())
                continue;
            json::object t{{"name", name.toStdString()}, {"code", row->code.toStdString()}, {"price", row->price.toStdString()}};
            // The widget may be gone, in which case there are no notes. The key is left out
            // altogether when there is nothing to say.
            const QString notes = row->notes ? row->notes->text().trimmed() : QString();
            if (!notes.isEmpty())
                t["notes"] = notes.toStdString();
            tests.push_back(std::move(t));
        }
        return [](VisitWorkspace *self, json::array sent) -> QCoro::Task<void> {
            // The backend records the order, charges each priced test to the visit's invoice under
            // the order (so that deleting the order takes its charge along) and moves the visit to
            // Lab Requested; a second charge sent from here would bill the patient twice.
            auto ordering = guarded(self, self->run(
                                              [self, sent]() -> QCoro::Task<void> {
                                                  return [](VisitWorkspace *w, json::array t) -> QCoro::Task<void> {
                                                      // The value under testsJson is a nested JSON array,
                                                      // not a string that holds JSON.
                                                      co_await w->call(QStringLiteral("POST"), ApiPath("/api/visits/{}/lab-orders", w->m_visitId),
                                                                       json::value(json::object{{"testsJson", t}}));
                                                  }(self, sent);
                                              },
                                              QStringLiteral("Lab order submitted — visit set to Lab Requested")));
            if (!co_await std::move(ordering))
                co_return;
            co_await self->_load();
        }(this, std::move(tests));
    };
    DialogOptions options;
    options.width = 700;
    options.awaitAction = true;
    // One named test is enough to submit, as the blank rows are skipped anyway.
    options.enabled = [state] {
        return std::any_of(state->rows.begin(), state->rows.end(), [](const auto &r) { return !r->name.trimmed().isEmpty(); });
    };
    auto shown = guarded(this, dialog(QStringLiteral("New Lab Order"), body, QStringLiteral("Submit Order"), submit, options));
    co_await std::move(shown);
}

QCoro::Task<void> VisitWorkspace::_deleteLab(json::object order)
{
    auto reason = std::make_shared<QString>();
    // A shared pointer to a QPointer, because the body has to store the field it creates and find
    // it again on the next redraw. A QPointer captured by value would be read-only in the lambda
    // and separate in each copy of it.
    auto field = std::make_shared<QPointer<TextField>>();
    BodyBuilder body = [this, reason, field](std::function<void()> redraw) -> QWidget * {
        if (!*field) {
            *field = tf(TfOptions{.hint = QStringLiteral("Explain why this lab order is being deleted…"), .lines = 3});
            (*field)->setObjectName(QStringLiteral("labDeleteReason"));
            connect(field->data(), &TextField::textChanged, field->data(), [reason, redraw](const QString &t) {
                *reason = t;
                // The redraw lets the delete button follow the reason as it is typed.
                redraw();
            });
        }
        auto *page = column(6);
        auto *text = kitText(QStringLiteral("This will permanently delete the lab order and remove any matching charge from the invoice."), TextRole::Hint);
        text->setWordWrap(true);
        columnOf(page)->addWidget(text);
        columnOf(page)->addWidget(lbl(QStringLiteral("Reason for deletion *")));
        columnOf(page)->addWidget(field->data());
        return page;
    };
    // Only the order's id and the trimmed reason go on to the request, and both are taken at the
    // moment of the click. The reason travels in the body of the DELETE.
    Action remove = [this, reason, order]() -> QCoro::Task<void> {
        return [](VisitWorkspace *self, QString id, QString why) -> QCoro::Task<void> {
            auto deleting = guarded(self, self->run(
                                              [self, id, why]() -> QCoro::Task<void> {
                                                  return [](VisitWorkspace *w, QString i, QString r) -> QCoro::Task<void> {
                                                      co_await w->call(QStringLiteral("DELETE"), ApiPath("/api/lab-orders/{}", i),
                                                                       json::value(json::object{{"reason", r.toStdString()}}));
                                                  }(self, id, why);
                                              },
                                              QStringLiteral("Lab order deleted")));
            if (co_await std::move(deleting))
                co_await self->_load();
        }(this, str(order, "id"), reason->trimmed());
    };
    DialogOptions options;
    options.destructive = true;
    options.enabled = [reason] { return !reason->trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Delete Lab Order"), body, QStringLiteral("Delete Lab Order"), remove, options));
    co_await std::move(shown);
}

// ---- Radiology --------------------------------------------------------------------------------

bool VisitWorkspace::_canOrderRad() const
{
    // Role and visit state are checked together. _radTab uses the answer for the button that
    // places an order and for the actions on each order, so the two cannot disagree.
    return imagingOrderRoles().contains(m_role) && !_closed();
}

QWidget *VisitWorkspace::_radTab()
{
    auto *box = column(6);
    QPushButton *add = nullptr;
    if (_canOrderRad()) {
        add = btn(QStringLiteral("New Order"), [this] { spawn(this, _newRadOrder()); }, BtnOptions{.primary = true});
        add->setObjectName(QStringLiteral("newRadOrder"));
    }
    if (_radOrders.empty())
        columnOf(box)->addWidget(kitText(QStringLiteral("No scans / imaging ordered for this visit."), TextRole::Hint));
    for (const json::object &o : _radOrders) {
        auto *block = column(2);
        block->setObjectName(QStringLiteral("radOrder"));
        auto *line = new QHBoxLayout;
        // Prefers the body part, then the exam's name, then its type. The exam type is added after
        // the title, so a chest film reads "Chest PA · XRAY".
        QString name = J(firstOf(o, {"bodyPart", "examName", "examType"})).str();
        if (name.isEmpty())
            name = QStringLiteral("Imaging study");
        if (J(o)["examType"].has())
            name += QStringLiteral(" · ") + str(o, "examType");
        line->addWidget(kitText(name, TextRole::Value), 1);
        // Only an urgency other than ROUTINE gets a badge, so the urgent orders stand out in the
        // list.
        if (J(o)["urgency"].has() && str(o, "urgency") != QLatin1String("ROUTINE"))
            line->addWidget(toneBadge(str(o, "urgency"), KitColors::Tones::red));
        if (J(o)["price"].has())
            line->addWidget(kitText(QStringLiteral("UGX ") + str(o, "price"), TextRole::Note));
        const QString status = J(o)["status"].has() ? str(o, "status") : QStringLiteral("ORDERED");
        line->addWidget(webBadge(status));
        columnOf(block)->addLayout(line);
        // Pairs each label with its key, and the order here is the order on screen. Sections the
        // order does not have are skipped, so a study without a report shows only its indication.
        for (const auto &[label, key] : QList<QPair<QString, const char *>>{{"Indication: ", "clinicalIndication"}, {"Findings: ", "findings"},
                                                                          {"Impression: ", "impression"}, {"Conclusion: ", "conclusion"}})
            if (J(o)[key].has()) {
                auto *t = kitText(label + str(o, key), TextRole::Hint);
                t->setWordWrap(true);
                columnOf(block)->addWidget(t);
            }
        // A study done or reported, or cancelled, takes no more actions.
        static const QStringList finished{QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED"), QStringLiteral("DONE"),
                                          QStringLiteral("REPORTED")};
        // Tests the status after its default was applied, so an order with no status counts as
        // ORDERED and keeps its actions. A new final status must be added to the list above, or
        // its orders would still offer them.
        if (_canOrderRad() && !finished.contains(status)) {
            const QString id = str(o, "id");
            auto *actions = new QHBoxLayout;
            // An order without a price has no amount to bill, so it gets only the cancel button.
            if (J(o)["price"].has()) {
                auto *toInvoice = btn(QStringLiteral("Add to invoice"), nullptr);
                toInvoice->setObjectName(QStringLiteral("radToInvoice"));
                toInvoice->setEnabled(true);
                // All the priced rows attach to the one m_radInvoicing, so they share it instead
                // of each having its own. The id is captured by value and does not depend on the
                // loop's record.
                m_radInvoicing.attach(toInvoice, this, [this, id] { return _radToInvoice(id); });
                actions->addWidget(toInvoice);
            }
            auto *cancel = btn(QStringLiteral("Cancel order"), [this, id] { spawn(this, _cancelRad(id)); }, BtnOptions{.danger = true});
            cancel->setObjectName(QStringLiteral("cancelRad"));
            actions->addWidget(cancel);
            actions->addStretch(1);
            columnOf(block)->addLayout(actions);
        }
        columnOf(box)->addWidget(block);
        columnOf(box)->addWidget(kitRule());
    }
    return _card(QStringLiteral("Radiology Orders (%1)").arg(_radOrders.size()), box, add);
}

QCoro::Task<void> VisitWorkspace::_cancelRad(QString id)
{
    // Only one removal runs at a time. The hold is a local of the coroutine, so it lasts through
    // the request and the reload, and a second click in that time ends here without sending
    // anything.
    auto hold = m_removing.tryHold();
    if (!hold)
        co_return;
    auto cancelling = guarded(this, run(
                                        [this, id]() -> QCoro::Task<void> {
                                            return [](VisitWorkspace *w, QString i) -> QCoro::Task<void> {
                                                co_await w->call(QStringLiteral("DELETE"), ApiPath("/api/radiology-orders/{}", i));
                                            }(this, id);
                                        },
                                        QStringLiteral("Radiology order cancelled")));
    if (co_await std::move(cancelling))
        co_await _load();
}

QCoro::Task<void> VisitWorkspace::_radToInvoice(QString id)
{
    // Only the order's id is sent, and the price is not part of the request. The reload then shows
    // the new invoice line.
    auto adding = guarded(this, run(
                                    [this, id]() -> QCoro::Task<void> {
                                        return [](VisitWorkspace *w, QString i) -> QCoro::Task<void> {
                                            co_await w->call(QStringLiteral("POST"), ApiPath("/api/radiology-orders/{}/add-to-invoice", i));
                                        }(this, id);
                                    },
                                    QStringLiteral("Added to invoice")));
    if (co_await std::move(adding))
        co_await _load();
}

QCoro::Task<void> VisitWorkspace::_newRadOrder()
{
    auto reading = _safe(call(QStringLiteral("GET"), ApiPath("/api/radiology-catalog"),
                              Query{{QStringLiteral("site_id"), str(_visit, "siteId")}}));
    const Records catalogue = co_await std::move(reading);
    // The choices start at XRAY and ROUTINE, so a valid order needs only the body part to be
    // filled in. The three QPointers let the inputs survive redraws.
    struct State
    {
        QString chosen, examType = QStringLiteral("XRAY"), urgency = QStringLiteral("ROUTINE");
        QString bodyPart, indication, price;
        QPointer<TextField> bodyField, indicationField, priceField;
    };
    auto state = std::make_shared<State>();
    BodyBuilder body = [this, state, catalogue](std::function<void()> redraw) -> QWidget * {
        // One test stands for all three inputs, because they are created together and each page
        // holds all of them. An input added here must also be placed on every page.
        if (!state->bodyField) {
            state->bodyField = tf(TfOptions{.hint = QStringLiteral("e.g. Chest PA")});
            state->bodyField->setObjectName(QStringLiteral("radBodyPart"));
            connect(state->bodyField, &TextField::textChanged, state->bodyField, [state, redraw](const QString &t) {
                state->bodyPart = t;
                // Only the body part redraws, since the enabled check reads nothing else. The
                // indication and the price are just stored.
                redraw();
            });
            state->indicationField = tf(TfOptions{.hint = QStringLiteral("Why is this scan needed?"), .lines = 2});
            state->indicationField->setObjectName(QStringLiteral("radIndication"));
            connect(state->indicationField, &TextField::textChanged, state->indicationField, [state](const QString &t) { state->indication = t; });
            state->priceField = tf(TfOptions{.hint = QStringLiteral("0"), .number = true, .digitsOnly = true});
            state->priceField->setObjectName(QStringLiteral("radPrice"));
            connect(state->priceField, &TextField::textChanged, state->priceField, [state](const QString &t) { state->price = t; });
        }
        auto *page = column(6);
        if (!catalogue.empty()) {
            Options entries;
            for (const json::object &e : catalogue)
                entries.append({str(e, "id"), str(e, "name") + (J(e)["price"].has() ? QStringLiteral(" · UGX ") + str(e, "price") : QString())});
            columnOf(page)->addWidget(lbl(QStringLiteral("Choose from the catalogue")));
            // Looks the chosen id up in the catalogue and copies its details into the form.
            // Setting the two fields also updates State through their handlers, and the user can
            // still edit them afterwards.
            auto *pick = dd(state->chosen, entries, [state, catalogue, redraw](std::optional<QString> v) {
                state->chosen = v.value_or(QString());
                for (const json::object &e : catalogue)
                    if (str(e, "id") == state->chosen) {
                        state->bodyField->setText(str(e, "name"));
                        state->priceField->setText(str(e, "price"));
                        // Guesses the exam type from the category. "Ultrasound scans" selects
                        // ULTRASOUND and "X-Ray" selects XRAY, while a category such as "CT"
                        // leaves the current type as it is.
                        const QString category = str(e, "category").toLower();
                        if (category.contains(QLatin1String("ultra")))
                            state->examType = QStringLiteral("ULTRASOUND");
                        else if (category.contains(QLatin1String("xray")) || category.contains(QLatin1String("x-ray")))
                            state->examType = QStringLiteral("XRAY");
                    }
                redraw();
            });
            pick->setObjectName(QStringLiteral("radCatalogue"));
            columnOf(page)->addWidget(pick);
        }
        columnOf(page)->addWidget(lbl(QStringLiteral("Exam type")));
        Options types;
        for (const char *t : {"XRAY", "ULTRASOUND", "CT", "MRI", "FLUOROSCOPY", "OTHER"})
            types.append({QString::fromLatin1(t), QString::fromLatin1(t)});
        auto *type = dd(state->examType, types, [state, redraw](std::optional<QString> v) {
            // An empty choice is ignored, so the exam type always has a value to send. The urgency
            // list below works the same way.
            if (v && !v->isEmpty())
                state->examType = *v;
            redraw();
        });
        type->setObjectName(QStringLiteral("radExamType"));
        columnOf(page)->addWidget(type);
        columnOf(page)->addWidget(lbl(QStringLiteral("Body part / exam *")));
        columnOf(page)->addWidget(state->bodyField);
        columnOf(page)->addWidget(lbl(QStringLiteral("Clinical indication")));
        columnOf(page)->addWidget(state->indicationField);
        columnOf(page)->addWidget(lbl(QStringLiteral("Urgency")));
        auto *urgency = dd(state->urgency, {{"ROUTINE", "ROUTINE"}, {"URGENT", "URGENT"}, {"EMERGENCY", "EMERGENCY"}},
                           [state, redraw](std::optional<QString> v) {
                               if (v && !v->isEmpty())
                                   state->urgency = *v;
                               redraw();
                           });
        urgency->setObjectName(QStringLiteral("radUrgency"));
        columnOf(page)->addWidget(urgency);
        columnOf(page)->addWidget(lbl(QStringLiteral("Price (UGX)")));
        columnOf(page)->addWidget(state->priceField);
        return page;
    };
    Action place = [this, state]() -> QCoro::Task<void> {
        // Optional text that was left blank goes out as JSON null rather than as an empty string,
        // so the request tells "not given" apart from a value.
        const auto textOrNull = [](const QString &t) { return t.isEmpty() ? json::value() : json::value(t.toStdString()); };
        // The visit's organisation comes first, then the patient's. If neither has one, the
        // pointer is null and null is sent.
        const json::value *org = J(_visit)["organizationId"].has() ? J(_visit)["organizationId"].value() : J(_patient())["organizationId"].value();
        // The ordering doctor is whoever is signed in, read from the access token at the moment of
        // the click. If no user id can be read from it, null is sent.
        const std::optional<QString> user = userIdFromToken(api()->accessToken());
        const QString pid = patientId();
        json::object b{{"visitId", m_visitId.toStdString()},
                       {"patientId", textOrNull(pid)},
                       {"siteId", J(_visit)["siteId"].has() ? *J(_visit)["siteId"].value() : json::value()},
                       {"organizationId", org ? *org : json::value()},
                       {"orderingDoctorId", user ? json::value(user->toStdString()) : json::value()},
                       {"examType", state->examType.toStdString()},
                       {"bodyPart", state->bodyPart.trimmed().toStdString()},
                       {"clinicalIndication", textOrNull(state->indication.trimmed())},
                       {"urgency", state->urgency.toStdString()},
                       {"price", textOrNull(state->price.trimmed())}};
        return [](VisitWorkspace *self, json::object sent) -> QCoro::Task<void> {
            auto placing = guarded(self, self->run(
                                             [self, sent]() -> QCoro::Task<void> {
                                                 return [](VisitWorkspace *w, json::object o) -> QCoro::Task<void> {
                                                     co_await w->call(QStringLiteral("POST"), ApiPath("/api/radiology-orders"), json::value(o));
                                                 }(self, sent);
                                             },
                                             QStringLiteral("Radiology order placed")));
            if (co_await std::move(placing))
                co_await self->_load();
        }(this, std::move(b));
    };
    DialogOptions options;
    // Matches the one input marked with a star. An order can be placed without a price or an
    // indication.
    options.enabled = [state] { return !state->bodyPart.trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("New Radiology Order"), body, QStringLiteral("Place order"), place, options));
    co_await std::move(shown);
}

// ---- Billing ----------------------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::createInvoice()
{
    // The Billing tab's explicit way to create an invoice, with its own success message. It does
    // not keep the new id: the reload brings the invoice into _visit, which is the first place
    // _invoiceId looks.
    auto creating = guarded(this, run(
                                      [this]() -> QCoro::Task<void> {
                                          return [](VisitWorkspace *self) -> QCoro::Task<void> {
                                              co_await self->call(QStringLiteral("POST"), ApiPath("/api/invoices"),
                                                                  json::value(json::object{{"visitId", self->m_visitId.toStdString()}}));
                                          }(this);
                                      },
                                      QStringLiteral("Invoice created")));
    if (co_await std::move(creating))
        co_await _load();
}

QWidget *VisitWorkspace::_billingTab()
{
    auto *tab = column(0);
    // Reads the same list as _invoiceId, so the tab offers to create an invoice exactly when that
    // list is empty.
    const Records invoices = jl(J(_visit)["invoices"].value());
    if (invoices.empty()) {
        auto *box = column(8);
        columnOf(box)->addWidget(kitText(QStringLiteral("No invoice for this visit yet."), TextRole::Hint));
        auto *create = btn(QStringLiteral("Create Invoice"), nullptr, BtnOptions{.primary = true});
        create->setObjectName(QStringLiteral("createInvoice"));
        create->setEnabled(true);
        // The action is started through m_invoiceCreating and not by a handler on the button, in
        // the same way as prescribing and billing a scan.
        m_invoiceCreating.attach(create, this, [this] { return createInvoice(); });
        columnOf(box)->addWidget(create, 0, Qt::AlignLeft);
        columnOf(tab)->addWidget(_card(QStringLiteral("Billing"), box));
    }
    // One card for each invoice, and none when the list is empty and the box above is shown
    // instead. The closed state is passed in when the card is built, so a change to it needs the
    // tab to be built again.
    for (const json::object &inv : invoices)
        columnOf(tab)->addWidget(new InvoiceCard(this, inv, _closed()));
    return tab;
}
