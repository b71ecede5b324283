// Prescribing from a visit: a drug searched in the site's items, shown with its price and the stock
// on hand, or typed freely, with its dosing, sent to the pharmacy as one prescription item.
#include "screens/visits/visit_workspace.h"

#include "core/money.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "screens/pharmacy/stock_on_hand.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// Passes the stored value on with its own JSON type, unlike str, which turns it into text. An
// absent value becomes a JSON null, so the key it is given to still appears in the request.
json::value rawOrNull(const json::object &record, const char *key)
{
    const json::value *v = J(record)[key].value();
    return v ? *v : json::value();
}

// Search hits carry the drug under either of two keys. "name" wins when it is present, and
// "itemName" is read otherwise.
QString itemName(const json::object &item) { return J(item)["name"].has() ? str(item, "name") : str(item, "itemName"); }

QString itemPrice(const json::object &item)
{
    return J(item)["unitPrice"].has() ? str(item, "unitPrice") : str(item, "sellingPrice");
}

// The state of one open dialog, shared through a shared_ptr by the body builder, the searches, the
// match rows and the send action. The strings hold what will be sent, and the text fields write
// into them on each edit. The default quantity agrees with the other defaults: 3 a day for 5 days
// makes 15. Nothing recomputes it when frequency or duration changes.
struct Prescription
{
    QString name, dose, unit = QStringLiteral("mg"), frequency = QStringLiteral("1×3 (TID)"),
                     duration = QStringLiteral("5 days"), quantity = QStringLiteral("15"), price, notes;
    // Empty for a freely typed drug, in which case the request carries no inventoryItemId.
    std::optional<QString> chosenItem;
    Records matches;
    QHash<QString, Decimal> stock;
    LoadTicket searches; // a slow reply to an older text never replaces a newer one
    std::function<void()> redraw;
    // A QPointer turns null when its widget is destroyed. The body builder tests nameField to tell
    // whether the fields still have to be made.
    QPointer<TextField> nameField, doseField, frequencyField, durationField, quantityField, priceField, notesField;
};

} // namespace

// Reads the site's stock once, before the dialog opens, so the quantities shown beside the matches
// are those of that moment. The body builder, the search and the send action then work on the same
// shared state.
QCoro::Task<void> VisitWorkspace::_prescribe()
{
    const QString siteId = str(_visit, "siteId");
    auto stockRead = _safe(call(QStringLiteral("GET"), ApiPath("/api/inventory"), Query{{QStringLiteral("site_id"), siteId}}));
    const Records stockRows = co_await std::move(stockRead);
    auto state = std::make_shared<Prescription>();
    state->stock = stockByItem(stockRows);

    // Each change of the name forgets the chosen item and searches again from two characters on.
    const auto search = [](VisitWorkspace *self, std::shared_ptr<Prescription> s, QString site, QString text) -> QCoro::Task<void> {
        // The ticket is taken before the length check, so that shortening the text also outdates a
        // running search. If "par" is still being looked up when the text becomes "p", the list is
        // cleared and the reply for "par" is then discarded.
        const LoadTicket::Ticket ticket = s->searches.take();
        const QString q = text.trimmed();
        if (q.size() < 2) {
            s->matches.clear();
            s->redraw();
            co_return;
        }
        auto found = self->_safe(self->call(QStringLiteral("GET"), ApiPath("/api/items"),
                                            Query{{QStringLiteral("q"), q}, {QStringLiteral("site_id"), site}, {QStringLiteral("limit"), QStringLiteral("8")}}));
        Records hits = co_await std::move(found);
        // The text may have changed, or a match may have been picked, during the wait, so the
        // ticket is checked before the matches are touched.
        if (!s->searches.isNewest(ticket))
            co_return;
        s->matches = std::move(hits);
        s->redraw();
    };

    BodyBuilder body = [this, state, siteId, search](std::function<void()> redraw) -> QWidget * {
        // The builder can run again on a redraw. The text fields are made once and moved into each
        // new page, which keeps them alive while the user types; the labels, match rows and unit
        // list are built afresh.
        if (!state->nameField) {
            state->redraw = redraw;
            const auto field = [this](QPointer<TextField> &f, QString *value, const char *name, TfOptions options) {
                f = tf(std::move(options));
                f->setObjectName(QString::fromLatin1(name));
                // The text is set before the signal is connected, so filling in a default does not
                // count as an edit.
                f->setText(*value);
                // value points straight into the shared Prescription, which therefore has to
                // outlive the field.
                connect(f, &TextField::textChanged, f, [value](const QString &t) { *value = t; });
            };
            field(state->nameField, &state->name, "rxDrug", TfOptions{.hint = QStringLiteral("Search inventory or type a drug name")});
            // Qt calls slots in the order they were connected, so the handler made by field has
            // already stored the new name when this one redraws.
            connect(state->nameField, &TextField::textChanged, state->nameField, [this, state, siteId, search, redraw](const QString &t) {
                state->chosenItem.reset();
                redraw(); // the action follows the name
                spawn(this, search(this, state, siteId, t));
            });
            field(state->doseField, &state->dose, "rxDose", TfOptions{.number = true});
            field(state->frequencyField, &state->frequency, "rxFrequency", TfOptions{});
            field(state->durationField, &state->duration, "rxDuration", TfOptions{});
            field(state->quantityField, &state->quantity, "rxQuantity", TfOptions{.number = true});
            field(state->priceField, &state->price, "rxPrice", TfOptions{.number = true});
            field(state->notesField, &state->notes, "rxNotes", TfOptions{.hint = QStringLiteral("e.g. Take with food")});
        }
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        col->addWidget(lbl(QStringLiteral("Drug")));
        col->addWidget(state->nameField);
        for (const json::object &item : state->matches) {
            const Decimal onHand = state->stock.value(str(item, "id"));
            const bool stocked = onHand > Decimal(0);
            const QString subtitle = QStringLiteral("UGX ") + itemPrice(item) + QStringLiteral(" · ")
                                     + (stocked ? QStringLiteral("In stock: ") + onHand.text() : QStringLiteral("Out of stock"));
            // The item is captured by copy because the callback clears matches, the list it came
            // from.
            auto *row = listRow(itemName(item), subtitle, [state, item] {
                {
                    // Without the blocker, setText would run the typing handlers and start another
                    // search for the picked name. With them silent, the name has to be stored by
                    // hand below. The price field is not blocked, so its own handler stores the
                    // price.
                    QSignalBlocker quiet(state->nameField.data());
                    state->nameField->setText(itemName(item));
                }
                state->name = itemName(item);
                state->chosenItem = str(item, "id");
                state->priceField->setText(itemPrice(item));
                state->matches.clear();
                // A search still under way would otherwise bring the match list back after the
                // pick.
                state->searches.dropAll();
                state->redraw();
            });
            row->setObjectName(QStringLiteral("rxMatch"));
            row->setSubtitleAlert(!stocked);
            col->addWidget(row);
        }
        col->addWidget(lbl(QStringLiteral("Dose")));
        auto *doseRow = new QHBoxLayout;
        doseRow->setSpacing(8);
        doseRow->addWidget(state->doseField, 1);
        Options units;
        for (const char *u : {"mg", "g", "ml", "mcg", "IU", "tab"})
            units.append({QString::fromLatin1(u), QString::fromLatin1(u)});
        auto *unit = dd(state->unit, units, [state, redraw](std::optional<QString> v) {
            if (v)
                state->unit = *v;
            redraw();
        });
        unit->setObjectName(QStringLiteral("rxUnit"));
        unit->setFixedWidth(110);
        doseRow->addWidget(unit);
        col->addLayout(doseRow);
        col->addWidget(lbl(QStringLiteral("Frequency")));
        col->addWidget(state->frequencyField);
        col->addWidget(lbl(QStringLiteral("Duration")));
        col->addWidget(state->durationField);
        col->addWidget(lbl(QStringLiteral("Quantity")));
        col->addWidget(state->quantityField);
        col->addWidget(lbl(QStringLiteral("Unit Price")));
        col->addWidget(state->priceField);
        col->addWidget(lbl(QStringLiteral("Notes / Instructions")));
        col->addWidget(state->notesField);
        return page;
    };

    Action send = [this, state]() -> QCoro::Task<void> {
        const Prescription &p = *state;
        bool whole = false;
        // Text that is not a whole number, such as "2.5" or an empty field, leaves whole false,
        // and the request then carries 1.
        const qint64 quantity = p.quantity.trimmed().toLongLong(&whole);
        // A dose of "500" with the unit "mg" is sent as "500 mg". A blank dose is sent as an empty
        // string, without the unit.
        const QString dose = p.dose.trimmed();
        json::object b{{"visitId", m_visitId.toStdString()},
                       {"patientId", rawOrNull(_visit, "patientId")},
                       {"siteId", rawOrNull(_visit, "siteId")},
                       {"drugName", p.name.toStdString()},
                       {"dosage", dose.isEmpty() ? std::string() : (dose + QLatin1Char(' ') + p.unit).toStdString()},
                       {"frequency", p.frequency.toStdString()},
                       {"duration", p.duration.toStdString()},
                       {"quantity", whole ? quantity : 1}};
        // A blank price or note is left out of the request altogether.
        if (!p.price.trimmed().isEmpty())
            b["unitPrice"] = p.price.toStdString();
        if (!p.notes.trimmed().isEmpty())
            b["notes"] = p.notes.toStdString();
        if (p.chosenItem)
            b["inventoryItemId"] = p.chosenItem->toStdString();
        // The coroutine takes its data as parameters, which are copied into its frame. Captures
        // would live in the temporary lambda, which is gone once this statement ends, while the
        // coroutine is still waiting.
        return [](VisitWorkspace *self, json::object sent) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run(
                                             [self, sent]() -> QCoro::Task<void> {
                                                 return [](VisitWorkspace *w, json::object o) -> QCoro::Task<void> {
                                                     co_await w->call(QStringLiteral("POST"), ApiPath("/api/prescription-items"), json::value(o));
                                                 }(self, sent);
                                             },
                                             QStringLiteral("Prescription sent to pharmacy")));
            // The Rx tab and its count follow; the visit itself is unchanged.
            if (co_await std::move(sending))
                co_await self->_loadExtras();
        }(this, std::move(b));
    };
    DialogOptions options;
    options.width = 480;
    // The guard on "Prescribe Drug" holds until the prescription has its answer.
    options.awaitAction = true;
    // Only the drug name is required; dose, price and notes may stay blank.
    options.enabled = [state] { return !state->name.trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Prescribe Drug"), body, QStringLiteral("Send to Pharmacy"), send, options));
    co_await std::move(shown);
}
