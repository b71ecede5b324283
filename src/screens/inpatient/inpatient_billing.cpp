// The chart's "Charges & Bill": the stay's bill from the backend (ward days, invoices with their
// lines and payments, totals) and the charges pending on the stay, added from the catalogues,
// removed, and turned into the invoice once at a time.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/inpatient/catalog_picker.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


using namespace InpatientRules;

namespace {

// Shows what a stay has cost and lets its pending charges be added, removed and turned into an
// invoice. The loaders fetch the charges, the bill and the catalogues into the screen, and the
// card is drawn from that state without fetching anything itself. Charges and bill lines are
// stored with the chart generation they were loaded for, so they count just while that chart is
// open. After each change the pending charges are read again from the backend instead of being
// edited here, and finalising an invoice also reloads the bill.
QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// The order here is the order in the type list. These exact values are sent to the backend and
// compared in chargeTone; underscores become spaces for display alone.
const QStringList kChargeTypes{QStringLiteral("BED_DAY"), QStringLiteral("PROCEDURE"), QStringLiteral("MEDICATION"), QStringLiteral("CONSUMABLE"),
                               QStringLiteral("INVESTIGATION"), QStringLiteral("CONSULTATION"), QStringLiteral("OTHER")};

QString ugx(const json::value *v) { return QStringLiteral("UGX ") + _fmt(jmoney(v)); }

// The charge type's badge tone.
KitColors::Tone chargeTone(const QString &type)
{
    using namespace KitColors;
    if (type == QLatin1String("BED_DAY"))
        return Tones::sky;
    if (type == QLatin1String("PROCEDURE"))
        return Tones::blue;
    if (type == QLatin1String("MEDICATION"))
        return Tones::green;
    if (type == QLatin1String("CONSUMABLE"))
        return Tones::orange;
    if (type == QLatin1String("INVESTIGATION"))
        return Tones::purple;
    if (type == QLatin1String("CONSULTATION"))
        return Tones::lavender;
    // OTHER ends here, and so does a type this code doesn't know, so an unfamiliar charge is still
    // drawn.
    return Tones::grey;
}

// A charge's line total: exact, as the backend bills it.
Money chargeTotal(const json::object &charge)
{
    // Price times quantity in decimal: 1500 at a quantity of 2.5 gives exactly 3750, with no
    // binary rounding. The table cells and the pending total both use this, so they agree.
    return jmoney(J(charge)["unitPrice"].value()).times(Decimal::of(J(charge)["qty"].value()));
}

// A balance is red while something is due.
QColor balanceColour(const json::value *v) { return jmoney(v).isPositive() ? KitColors::red : KitColors::Tones::paidBand.fg; }

} // namespace

// ---- loaders ----------------------------------------------------------------------------------------

const Records &InpatientScreen::chargeRows() const
{
    // A lasting empty list, because the function returns a reference and must have something to
    // refer to when there are no rows.
    static const Records none;
    // Rows count just for the chart they were loaded for. Rows loaded at generation 4 vanish as
    // soon as opening or closing a chart makes it 5, without anyone clearing them.
    return m_chargeRows && m_chargeGen == m_chartGen ? *m_chargeRows : none;
}

// Reads the stay's pending charges and publishes them for the chart that was open when the read
// began. Adding, removing and finalising all end here, so the list shown is the backend's.
QCoro::Task<void> InpatientScreen::_loadCharges(QString admissionId)
{
    // Taken before the request, to be compared after it. If this is 7 and the chart is closed
    // meanwhile, m_chartGen is 8 and the reply is dropped.
    const quint64 gen = m_chartGen;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inpatients/{}/charges", admissionId)));
    auto got = co_await std::move(read);
    if (gen != m_chartGen)
        co_return; // another chart is open now
    // A failed read reports its message and leaves the earlier rows in place.
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    // A new list replaces the old one instead of changing it. A table still on screen shares the
    // old list and can go on painting from it.
    m_chargeRows = std::make_shared<const Records>(rows(std::move(*got.value)));
    // Without this mark chargeRows() would treat the new rows as another chart's and return the
    // empty list.
    m_chargeGen = m_chartGen;
    redraw();
}

// Fetches the bill in two drawings: one that shows it as loading, one with the outcome. The
// stale-reply test is the same as for the charges.
QCoro::Task<void> InpatientScreen::_loadBill(QString admissionId)
{
    const quint64 gen = m_chartGen;
    _billLoading = true;
    // The old bill goes before the request, so figures from before a change are not shown while
    // the new ones are on their way.
    _bill.reset();
    redraw();
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inpatients/{}/bill", admissionId)));
    auto got = co_await std::move(read);
    if (gen != m_chartGen)
        co_return;
    // After a failure _bill stays empty, so the card goes back to asking for a refresh while the
    // message tells why.
    if (got.failure)
        _message = attemptMessage(got.failure);
    else {
        _bill = std::move(*got.value);
        // Each invoice's lines read once here, shown in place by every drawing.
        m_billLines.clear();
        // One entry is added per invoice, even when it has no lines, because the card finds an
        // invoice's lines by its position: entry 2 belongs to invoice 2.
        for (const json::object &inv : jl(J(*_bill)["invoices"].value()))
            m_billLines.push_back(std::make_shared<const Records>(jl(J(inv)["items"].value())));
        m_billGen = m_chartGen;
    }
    // Reached by success and failure alike, so a failed read doesn't leave the card on "Loading
    // bill…".
    _billLoading = false;
    redraw();
}

// Fills the three catalogues that the charge dialog searches. They stay on the screen when the
// chart changes, so later dialogs can open without reading them again.
QCoro::Task<void> InpatientScreen::_loadChargeCats()
{
    // One empty catalogue is enough to read all three again.
    if (!_consumableCat.empty() && !_procedureCat.empty() && !_extraChargeCat.empty())
        co_return;
    const Query site{{QStringLiteral("site_id"), siteValue()}};
    auto items = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/items"),
                                    Query{{QStringLiteral("item_type"), QStringLiteral("CONSUMABLE")}, {QStringLiteral("site_id"), siteValue()}}));
    // The reads run one after another and the first failure ends them. Nothing is stored until all
    // three have succeeded, so a failure halfway leaves the catalogues as they were.
    auto gotItems = co_await std::move(items);
    if (gotItems.failure)
        co_return;
    auto procedures = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/procedures-catalog"), site));
    auto gotProcedures = co_await std::move(procedures);
    if (gotProcedures.failure)
        co_return;
    auto extras = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/extra-charges-catalog"), site));
    auto gotExtras = co_await std::move(extras);
    if (gotExtras.failure)
        co_return;
    Records consumables = rows(std::move(*gotItems.value));
    // Consumables carry their price as sellingPrice, while the dialog takes "price" from whatever
    // entry is picked. Copying it here lets one pick handler serve all three catalogues; a missing
    // price becomes null.
    for (json::object &c : consumables)
        c["price"] = J(c)["sellingPrice"].has() ? *J(c)["sellingPrice"].value() : json::value(nullptr);
    _consumableCat = std::move(consumables);
    _procedureCat = rows(std::move(*gotProcedures.value));
    _extraChargeCat = rows(std::move(*gotExtras.value));
    redraw();
}

// ---- the cards ----------------------------------------------------------------------------------------

QWidget *InpatientScreen::_kv(const QString &label, const QString &value, std::optional<QColor> c, int size)
{
    QWidget *box = column(2);
    auto *bc = columnOf(box);
    // Sizes above 12 get the larger text roles for label and value; the size is not used as a
    // pixel or point size. The invoice figures use the default and the bill's totals pass 14.
    QLabel *l = kitText(label, size > 12 ? TextRole::Hint : TextRole::Note);
    l->setAlignment(Qt::AlignHCenter);
    bc->addWidget(l);
    QLabel *v = cell(value, Qt::AlignHCenter, true, c);
    // The object name is built from the label, so changing a label's wording also changes the name
    // by which the value can be found.
    v->setObjectName(QStringLiteral("kv:") + label);
    if (size > 12)
        setTextRole(v, TextRole::CardTitle);
    bc->addWidget(v);
    return box;
}

// Draws the bill above the pending charges from what the loaders left behind. With editable false,
// adding and removing go away, while refreshing and finalising what is pending remain.
QWidget *InpatientScreen::_chargesCard(const json::object &admission, bool editable)
{
    const QString admissionId = str(admission, "id");
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("chargesCard"));
    auto *pc = columnOf(page);

    // Bill Overview.
    QWidget *billBox = column(10);
    auto *bc = columnOf(billBox);
    // Keeps a copy of the id: the admission is passed by reference and may be gone when the button
    // is pressed.
    QPushButton *refresh = _btn(QStringLiteral("Refresh"), [this, admissionId] { spawn(this, _loadBill(admissionId)); });
    refresh->setObjectName(QStringLiteral("billRefresh"));
    refresh->setFlat(true);
    bc->addWidget(_head(QStringLiteral("Bill Overview"), Icon::Card, refresh));
    const bool emptyBill = !_bill || _bill->empty();
    // Loading is tested first, because _loadBill drops the bill before it asks. Tested the other
    // way round, a running load would show the "Click Refresh" text.
    if (_billLoading) {
        bc->addWidget(center(QStringLiteral("Loading bill…")));
    } else if (emptyBill) {
        bc->addWidget(center(QStringLiteral("Click Refresh to load bill summary.")));
    } else {
        const json::object &b = *_bill;
        const auto ward = J(b)["wardCharges"];
        // The strip is left out when the stay has no positive daily rate. Days and total are the
        // backend's figures, not worked out here.
        if (jmoney(ward["dailyRate"].value()).isPositive()) {
            auto *strip = new QWidget;
            strip->setObjectName(QStringLiteral("wardStrip"));
            auto *sh = new QHBoxLayout(strip);
            sh->setContentsMargins(0, 0, 0, 0);
            sh->addWidget(kitText(QStringLiteral("Ward/Bed Charges"), TextRole::Body));
            sh->addStretch(1);
            const QString days = ward["daysAdmitted"].str();
            // The label is rich text, so the day count, which is backend text, is escaped. All
            // four values go into one arg call, which fills the places in a single pass, so a
            // percent sign in a value isn't taken for a place.
            QLabel *figures = kitText(QStringLiteral("%1 day%2 × UGX %3 = <b>UGX %4</b>")
                                          .arg(days.toHtmlEscaped(), plural(_i(ward["daysAdmitted"].value())), _fmt(jmoney(ward["dailyRate"].value())),
                                               _fmt(jmoney(ward["total"].value()))),
                                      TextRole::Body);
            figures->setTextFormat(Qt::RichText);
            figures->setObjectName(QStringLiteral("wardFigures"));
            sh->addWidget(figures);
            bc->addWidget(strip);
        }
        // Read in place: an invoice's thousands of lines are not copied by a drawing.
        std::vector<const json::object *> invoices;
        // The pointers lead into _bill and hold just while it is unchanged, so they must not be
        // kept beyond this drawing. A missing or non-array "invoices" gives an empty list, and so
        // the "No invoices" text.
        if (const json::value *list = J(b)["invoices"].value(); list && list->is_array())
            for (const json::value &v : list->as_array())
                if (v.is_object())
                    invoices.push_back(&v.as_object());
        if (invoices.empty()) {
            bc->addWidget(center(QStringLiteral("No invoices generated yet for this admission.")));
        } else {
            for (size_t at = 0; at < invoices.size(); ++at) {
                const json::object &inv = *invoices[at];
                QWidget *box = noteBox(8, QMargins(12, 10, 12, 10));
                box->setObjectName(QStringLiteral("billInvoice"));
                auto *ic = columnOf(box);
                auto *top = new QHBoxLayout;
                auto *icon = new QLabel;
                icon->setPixmap(KitIcons::icon(Icon::Document, KitColors::grey).pixmap(16, 16));
                top->addWidget(icon);
                QLabel *number = kitText(str(inv, "invoiceNumber"), TextRole::Value);
                number->setObjectName(QStringLiteral("billInvoiceNumber"));
                top->addWidget(number);
                const QPair<QColor, QColor> st = WebKit::invoiceStatusColors(str(inv, "status"));
                QLabel *status = webBadge(str(inv, "status"), st.first, st.second, false);
                status->setObjectName(QStringLiteral("billInvoiceStatus"));
                top->addWidget(status);
                top->addStretch(1);
                top->addWidget(kitText(numericDate(J(inv)["createdAt"].value()), TextRole::Note));
                ic->addLayout(top);
                // The lines are found by the invoice's position and just when they were loaded for
                // this chart. If the generation differs or the position is out of range, the
                // invoice is drawn without a table.
                const SharedRecords items = m_billGen == m_chartGen && at < m_billLines.size() ? m_billLines[at] : SharedRecords();
                if (items && !items->empty()) {
                    const int count = int(items->size());
                    // The returned function keeps the key's pointer, not a copy, and runs later
                    // when cells are painted. Keys must therefore be string literals, which live
                    // as long as the program.
                    const auto dash = [](const char *key) {
                        return [key](const json::object &r) { return J(r)[key].has() ? J(r)[key].str() : QStringLiteral("—"); };
                    };
                    // Painted: a long stay's thousands of lines cost no widget each.
                    RecordsTable *lines = table({Column{.header = QStringLiteral("Description"), .flex = 4, .text = dash("description")},
                                                 Column{.header = QStringLiteral("Qty"), .flex = 1, .text = dash("quantity")},
                                                 Column{.header = QStringLiteral("Unit"), .flex = 2,
                                                        .text = [](const json::object &r) { return _fmt(jmoney(J(r)["unit_price"].value())); }},
                                                 Column{.header = QStringLiteral("Total"), .flex = 2,
                                                        .text = [](const json::object &r) { return _fmt(jmoney(J(r)["line_total"].value())); },
                                                        .bold = true}},
                                                Records(), TableOptions{.head = KitColors::page});
                    // The table is made with no rows and then handed the shared list, so the lines
                    // aren't copied into it.
                    lines->setRows(items);
                    lines->setObjectName(QStringLiteral("billLines"));
                    lines->setFitToRows(false);
                    // The height grows with the lines until the cap: 3 lines give 160, while 10
                    // would give 426 and are held at 400. Fitting to the rows is switched off
                    // first, since the height is set here.
                    lines->setFixedHeight(std::min(46 + 38 * count, 400));
                    ic->addWidget(lines);
                }
                ic->addWidget(kitRule());
                auto *figures = new QHBoxLayout;
                figures->addWidget(_kv(QStringLiteral("Invoice Total"), ugx(J(inv)["totalAmount"].value())), 1);
                figures->addWidget(_kv(QStringLiteral("Paid"), ugx(J(inv)["totalPaid"].value()), KitColors::Tones::paidBand.fg), 1);
                figures->addWidget(_kv(QStringLiteral("Balance Due"), ugx(J(inv)["balance"].value()), balanceColour(J(inv)["balance"].value())), 1);
                ic->addLayout(figures);
                const Records payments = jl(J(inv)["payments"].value());
                if (!payments.empty()) {
                    ic->addWidget(kitText(QStringLiteral("Payments received:"), TextRole::Caption));
                    for (const json::object &p : payments) {
                        auto *band = new QWidget;
                        band->setObjectName(QStringLiteral("billPayment"));
                        band->setProperty("kit", QStringLiteral("paidBand"));
                        band->setAttribute(Qt::WA_StyledBackground);
                        auto *ph = new QHBoxLayout(band);
                        ph->setContentsMargins(8, 4, 8, 4);
                        QString how = str(p, "method");
                        // The reference is added just when there is one: "CASH" stays "CASH", and
                        // with reference R12 it becomes "CASH — R12".
                        if (!str(p, "reference").isEmpty())
                            how += QStringLiteral(" — ") + str(p, "reference");
                        QLabel *method = kitText(how, TextRole::Body);
                        method->setObjectName(QStringLiteral("paymentMethod"));
                        ph->addWidget(method);
                        ph->addStretch(1);
                        ph->addWidget(cell(ugx(J(p)["amount"].value()), Qt::AlignRight, false, KitColors::Tones::paidBand.fg));
                        ic->addWidget(band);
                    }
                }
                bc->addWidget(box);
            }
        }
        auto *totals = new QWidget;
        totals->setObjectName(QStringLiteral("billTotals"));
        totals->setProperty("kit", QStringLiteral("noteBox"));
        totals->setAttribute(Qt::WA_StyledBackground);
        auto *th = new QHBoxLayout(totals);
        // The three totals are taken from the bill as the backend reports them, not added up from
        // the invoices drawn above.
        th->addWidget(_kv(QStringLiteral("Total Invoiced"), ugx(J(b)["invoicedTotal"].value()), std::nullopt, 14), 1);
        th->addWidget(_kv(QStringLiteral("Total Paid"), ugx(J(b)["totalPaid"].value()), KitColors::Tones::paidBand.fg, 14), 1);
        th->addWidget(_kv(QStringLiteral("Outstanding Balance"), ugx(J(b)["totalBalance"].value()), balanceColour(J(b)["totalBalance"].value()), 14), 1);
        bc->addWidget(totals);
    }
    pc->addWidget(webCard(billBox, 16));

    // Pending IPD Charges.
    QWidget *pendingBox = column(10);
    auto *cc = columnOf(pendingBox);
    QWidget *tools = nullptr;
    // A discharged stay takes no new charges, but what was left pending is still finalised here:
    // no other screen can put it on an invoice.
    if (editable || !chargeRows().empty()) {
        tools = new QWidget;
        auto *tl = new QHBoxLayout(tools);
        tl->setContentsMargins(0, 0, 0, 0);
        // Adding is for an open stay. A stay that can't be edited gets here just when charges are
        // still pending, and then has the finalise button alone.
        if (editable) {
            QPushButton *add = _btn(QStringLiteral("Add Charge"), [this] { spawn(this, _addChargeDialog(QStringLiteral("BED_DAY"))); },
                                    BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
            add->setObjectName(QStringLiteral("addCharge"));
            tl->addWidget(add);
        }
        QPushButton *finalize = _btn(QStringLiteral("Finalize Invoice"), [this] { spawn(this, _finalizeInvoice()); });
        finalize->setObjectName(QStringLiteral("finalizeInvoice"));
        // Its own state first: the guard gives that back when a finalising in flight ends.
        finalize->setEnabled(!chargeRows().empty());
        // Each drawing makes a new button, so each has to be handed to the guard again, including
        // one drawn while a finalising is running.
        m_finalizing.add(finalize);
        tl->addWidget(finalize);
    }
    const Records &pending = chargeRows();
    cc->addWidget(_head(QStringLiteral("Pending IPD Charges (%1)").arg(pending.size()), Icon::Document, tools));
    if (pending.empty()) {
        cc->addWidget(_empty(Icon::Document, QStringLiteral("No pending charges"),
                             QStringLiteral("Use \"Add Charge\" to record consumables, procedures, or extra charges")));
    } else {
        // Sums the exact line totals: 2 at 1500 and 1 at 4000 give 7000. It is worked out here
        // from the rows on show, unlike the bill's totals.
        Money pendingTotal;
        for (const json::object &charge : pending)
            pendingTotal += chargeTotal(charge);
        const auto dash = [](const char *key) {
            return [key](const json::object &r) { return J(r)[key].has() ? J(r)[key].str() : QStringLiteral("—"); };
        };
        const auto grey = [](const json::object &) { return std::optional<QColor>(KitColors::grey); };
        QList<Column> columns{
            Column{.header = QStringLiteral("Type"), .flex = 2,
                   .text = [](const json::object &r) { return str(r, "chargeType").replace(QLatin1Char('_'), QLatin1Char(' ')); },
                   .kind = CellKind::Badge, .badgeColors = [](const json::object &r) {
                       const KitColors::Tone t = chargeTone(str(r, "chargeType"));
                       return QPair<QColor, QColor>(t.bg, t.fg);
                   },
                   .labels = [] {
                       // The labels are spelt as the cells spell them, with spaces for
                       // underscores. Change one and the other must follow.
                       QStringList shown;
                       for (const QString &type : kChargeTypes)
                           shown << QString(type).replace(QLatin1Char('_'), QLatin1Char(' '));
                       return shown;
                   }()},
            Column{.header = QStringLiteral("Description"), .flex = 4, .text = dash("description")},
            Column{.header = QStringLiteral("Qty"), .flex = 1, .text = dash("qty")},
            Column{.header = QStringLiteral("Unit Price"), .flex = 2, .text = [](const json::object &r) { return ugx(J(r)["unitPrice"].value()); },
                   .color = grey},
            Column{.header = QStringLiteral("Total"), .flex = 2,
                   .text = [](const json::object &r) { return QStringLiteral("UGX ") + _fmt(chargeTotal(r)); }, .bold = true},
            Column{.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &r) { return numericDate(J(r)["createdAt"].value()); },
                   .color = grey},
        };
        if (editable) {
            // Removes by the charge's own id: the list shown is always the open chart's.
            columns << Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("✕"); },
                              .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); }, .kind = CellKind::Button,
                              .onPress = [this, admissionId](int, const json::object &r) {
                                  // The ids are passed as parameters and so copied into the
                                  // coroutine. The row can't be relied on that long: the reload at
                                  // the end replaces the list it belongs to.
                                  spawn(this, [](InpatientScreen *self, QString chargeId, QString admission) -> QCoro::Task<void> {
                                      auto removing = guarded(self, self->_run([self, chargeId, admission]() -> QCoro::Task<void> {
                                          return [](InpatientScreen *s, QString id, QString adm) -> QCoro::Task<void> {
                                              auto deleting = guarded(s, s->call(QStringLiteral("DELETE"), ApiPath("/api/inpatients/charges/{}", id)));
                                              co_await std::move(deleting);
                                              // Waits for the delete to finish, so the list read
                                              // back no longer has the charge. Nothing is taken
                                              // out of the list by hand.
                                              auto reload = guarded(s, s->_loadCharges(adm));
                                              co_await std::move(reload);
                                          }(self, chargeId, admission);
                                      }, QStringLiteral("Charge removed")));
                                      co_await std::move(removing);
                                  }(this, str(r, "id"), admissionId));
                              }};
        }
        const int count = int(pending.size());
        RecordsTable *list = table(columns, Records(), TableOptions{.head = KitColors::page});
        // Not null here: pending has rows, and chargeRows() returns rows just from m_chargeRows.
        // The table shares the list that the total and the count were taken from.
        list->setRows(m_chargeRows);
        list->setObjectName(QStringLiteral("pendingCharges"));
        list->setFitToRows(false);
        // Capped like the bill lines, but at 420: 9 charges give 388, while 10 would give 426 and
        // are cut to 420.
        list->setFixedHeight(std::min(46 + 38 * count, 420));
        cc->addWidget(list);
        auto *foot = new QHBoxLayout;
        QLabel *n = kitText(QStringLiteral("%1 pending charge%2").arg(count).arg(plural(count)), TextRole::Hint);
        n->setObjectName(QStringLiteral("pendingCount"));
        foot->addWidget(n);
        foot->addStretch(1);
        QLabel *sum = kitText(QStringLiteral("Pending Total: UGX ") + _fmt(pendingTotal), TextRole::Value);
        sum->setObjectName(QStringLiteral("pendingTotal"));
        foot->addWidget(sum);
        cc->addLayout(foot);
    }
    pc->addWidget(webCard(pendingBox, 16));
    return page;
}

// ---- actions ------------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_addChargeDialog(QString type)
{
    // Without an open chart there is no stay to charge.
    if (!_openAdmission)
        co_return;
    // Copied before the wait for the catalogues, during which the chart may be closed or changed.
    // The charge goes to the stay for which the dialog was asked.
    const QString admissionId = str(*_openAdmission, "id");
    auto loading = guarded(this, _loadChargeCats());
    co_await std::move(loading);
    struct Form
    {
        // The description doubles as the mark of a pick: empty means that nothing is chosen yet.
        // It is filled from a catalogue entry, not typed, and the drawing, the search and the
        // final check all test it.
        QString type, description;
        QPointer<TextField> search, qty, price;
        // Kept across redraws with its rows: a keystroke in the search retitles them in place.
        QPointer<CatalogPicker> picker;
    };
    auto form = std::make_shared<Form>();
    form->type = type;
    // Two types have a catalogue of their own, and the rest, BED_DAY included, share the extra
    // charges. The return type is spelt out as a reference, since a lambda would otherwise return
    // a copy of the whole catalogue.
    const auto catalogueOf = [this](const QString &t) -> const Records & {
        return t == QLatin1String("CONSUMABLE") ? _consumableCat : t == QLatin1String("PROCEDURE") ? _procedureCat : _extraChargeCat;
    };
    BodyBuilder body = [this, form, catalogueOf](std::function<void()> redraw) -> QWidget * {
        // The fields are made once and reused by later redraws, so typed text survives. Their
        // handlers are connected here for the same reason: connecting on each redraw would make
        // them fire several times.
        if (!form->search) {
            form->search = new TextField(1);
            form->search->setObjectName(QStringLiteral("chargeSearch"));
            connect(form->search, &TextField::textChanged, form->search, [form, catalogueOf, redraw](const QString &text) {
                // The rows change in place; the dialog follows their height by itself.
                if (!form->picker || !form->description.isEmpty())
                    return redraw();
                form->picker->setQuery(catalogueOf(form->type), text);
            });
            form->qty = new TextField(1);
            form->qty->setObjectName(QStringLiteral("chargeQty"));
            form->qty->setText(QStringLiteral("1"));
            form->price = new TextField(1);
            form->price->setObjectName(QStringLiteral("chargePrice"));
            // The picked item's line shows the price from this field, so each change to the price
            // redraws the dialog.
            connect(form->price, &TextField::textChanged, form->price, [redraw] { redraw(); });
            for (TextField *f : {form->qty.data(), form->price.data()})
                if (f->lineEdit())
                    f->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
        const QColor colour = form->type == QLatin1String("CONSUMABLE") ? KitColors::Tones::orange.fg
                              : form->type == QLatin1String("PROCEDURE") ? KitColors::blue
                                                                         : KitColors::Tones::green.fg;
        const Records &catalogue = catalogueOf(form->type);
        // Undoes a pick but keeps the quantity. Signals are blocked because each emptied field
        // would otherwise start a redraw, the first of them with the form half cleared. Callers
        // redraw once afterwards.
        const auto clearPick = [form] {
            form->description.clear();
            for (TextField *f : {form->price.data(), form->search.data()}) {
                const QSignalBlocker quiet(f);
                f->setText(QString());
            }
        };
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Charge Type")));
        Options types;
        for (const QString &t : kChargeTypes) {
            QString label = t;
            // Replaces the first underscore, which is enough for the types listed: BED_DAY reads
            // "BED DAY". The value stored and sent keeps its underscore.
            if (const qsizetype at = label.indexOf(QLatin1Char('_')); at >= 0)
                label[at] = QLatin1Char(' ');
            types.append({t, label});
        }
        QComboBox *typeBox = _dd(form->type, types, [form, clearPick, redraw](std::optional<QString> v) {
            // The type is set before the redraw, which takes catalogue, colour and wording from
            // it. The pick goes too, since it came from the former type's catalogue.
            form->type = *v;
            clearPick();
            redraw();
        });
        typeBox->setObjectName(QStringLiteral("chargeType"));
        c->addWidget(typeBox);
        c->addWidget(lbl(QStringLiteral("Description")));
        const bool picked = !form->description.isEmpty();
        if (picked) {
            std::optional<QString> price;
            // The price is formatted from the field, so it follows what the user types over the
            // catalogue's price. An empty field shows no price.
            if (!form->price->text().isEmpty())
                price = _fmt(jmoney(json::value(form->price->text().toStdString())));
            c->addWidget(_selected(form->description, colour, price, [clearPick, redraw] {
                clearPick();
                redraw();
            }));
        }
        const QString noun = form->type == QLatin1String("CONSUMABLE") ? QStringLiteral("consumable")
                             : form->type == QLatin1String("PROCEDURE") ? QStringLiteral("procedure")
                                                                        : QStringLiteral("charge");
        form->search->setHint(catalogue.empty() ? QStringLiteral("Loading catalog…") : QStringLiteral("Type ") + noun + QStringLiteral(" name to search…"));
        c->addWidget(form->search);
        // Hidden rather than removed while an item is picked, so the same field comes back when
        // the pick is cleared.
        form->search->setVisible(!picked);
        // The colour stands in for the catalogue: orange for consumables, blue for procedures,
        // green for the rest. Going from BED_DAY to OTHER keeps the picker, as both are green and
        // search the same entries.
        if (form->picker && form->picker->colour() != colour) {
            // Another type: rows in its own colour.
            form->picker->hide();
            // The deletion is left to the event loop, and the pointer is cleared at once so that
            // the next block builds a new picker.
            form->picker->deleteLater();
            form->picker = nullptr;
        }
        if (!form->picker) {
            // The cast isn't checked at run time, so _picker must go on returning a CatalogPicker.
            form->picker = static_cast<CatalogPicker *>(_picker(catalogue, QString(), colour, [form, redraw](const json::object &e) {
                form->description = J(e)["name"].str();
                {
                    // Setting the price would start a redraw through its own handler. With both
                    // fields quiet, one pick gives one redraw, at the end, when description, price
                    // and search agree.
                    const QSignalBlocker quiet(form->price);
                    form->price->setText(J(e)["price"].has() ? J(e)["price"].str() : QString());
                }
                const QSignalBlocker quiet(form->search);
                form->search->setText(QString());
                redraw();
            }));
            form->picker->prepareRows();
        }
        // Runs on each redraw, so a kept picker gets the current catalogue and text. Once an item
        // is picked the query is empty, whatever the search field holds.
        form->picker->setQuery(catalogue, picked ? QString() : form->search->text());
        c->addWidget(form->picker);
        auto *amounts = new QHBoxLayout;
        QWidget *q = column(4);
        columnOf(q)->addWidget(lbl(QStringLiteral("Quantity")));
        columnOf(q)->addWidget(form->qty);
        QWidget *p = column(4);
        columnOf(p)->addWidget(lbl(QStringLiteral("Unit Price (UGX)")));
        columnOf(p)->addWidget(form->price);
        amounts->addWidget(q, 1);
        amounts->addWidget(p, 1);
        c->addLayout(amounts);
        return page;
    };
    // The fields are read when the charge is confirmed, not when the dialog opens. What was read
    // is then copied into the write, so the form is no longer needed.
    Action add = [this, form, admissionId]() -> QCoro::Task<void> {
        // As typed: the backend refuses a quantity that is not a number above 0.
        json::object sent{{"chargeType", form->type.toStdString()},
                          {"description", form->description.toStdString()},
                          {"qty", form->qty->text().toStdString()},
                          {"unitPrice", form->price->text().toStdString()}};
        return discarded(_run([this, sent, admissionId]() -> QCoro::Task<void> {
            // The reload is given as a function, so it is not started until it is called. It reads
            // the list of the stay that was charged.
            return _sendThenLoad(call(QStringLiteral("POST"), ApiPath("/api/inpatients/{}/charges", admissionId), json::value(sent)),
                                 [this, admissionId] { return _loadCharges(admissionId); });
        }, QStringLiteral("Charge added")));
    };
    // The check asks for a picked item and some text in the price. It tests for presence, not
    // value: a price of 0 passes, and the quantity isn't looked at here.
    auto shown = guarded(this, _dialog(QStringLiteral("Add Inpatient Charge"), body, QStringLiteral("Add Charge"), add, false, [form] {
        return !form->description.isEmpty() && form->price && !form->price->text().isEmpty();
    }));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_finalizeInvoice()
{
    // A press while a finalising is still running does nothing, so one set of charges isn't posted
    // twice from this screen.
    if (!_openAdmission || m_finalizing.isBusy())
        co_return;
    // Copied up front, so the post and both reloads are for the same stay even if another chart is
    // opened during the wait.
    const QString admissionId = str(*_openAdmission, "id");
    auto running = guarded(this, runHeld(m_finalizing, [this, admissionId]() -> QCoro::Task<void> {
        // A coroutine of its own, with screen and id as parameters, since the surrounding lambda's
        // captures may not last until the replies arrive.
        return [](InpatientScreen *self, QString admission) -> QCoro::Task<void> {
            auto posting = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/inpatients/{}/finalize-invoice", admission)));
            const json::object reply = co_await std::move(posting);
            // A reply without a number names no invoice: nothing to announce.
            if (J(reply)["invoiceNumber"].has())
                self->toast(QStringLiteral("Invoice created: ") + J(reply)["invoiceNumber"].str() + QStringLiteral(" — UGX ") +
                            _fmt(jmoney(J(reply)["totalAmount"].value())));
            // The charges now on the invoice leave the pending list, so a second press finds none.
            auto charges = guarded(self, self->_loadCharges(admission));
            co_await std::move(charges);
            // Starts after the charges are in. By then the invoice exists, so the bill read here
            // can show it along with the new totals.
            auto bill = guarded(self, self->_loadBill(admission));
            co_await std::move(bill);
        }(this, admissionId);
    }, QStringLiteral("Done")));
    co_await std::move(running);
}
