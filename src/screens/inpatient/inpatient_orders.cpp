// The chart's orders and prescribing: lab tests and imaging under the admission's visit, the
// site's catalogues they are picked from, the visit's prescriptions with the worked-out quantity
// and the stock note, and the adverse-reaction report on a dispensed item.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "kit/grant_gate.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/screen_search.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/pharmacy/stock_on_hand.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace InpatientRules;

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// Turns the admission's link into an optional, so callers can tell "no visit" from a visit id.
// _visitCard uses it to choose between the add button and the "No visit linked" line, and the
// order dialogs take from it the id that goes into their POST path.
std::optional<QString> visitOf(const json::object &admission)
{
    if (!J(admission)["visitId"].has())
        return std::nullopt;
    return str(admission, "visitId");
}

// The codes are shown as they are sent, since codes() uses each one as both value and label. Both
// order forms start on "ROUTINE", so that entry has to stay in the list.
const QStringList kPriorities{QStringLiteral("ROUTINE"), QStringLiteral("URGENT"), QStringLiteral("STAT")};
// _prescribe compares the chosen unit with the literal "ml" to decide whether a bottle size
// counts, and starts on "mg". Renaming either entry here means changing it there too.
const QStringList kUnits{QStringLiteral("mg"), QStringLiteral("ml"), QStringLiteral("g"), QStringLiteral("mcg"), QStringLiteral("IU"),
                         QStringLiteral("units"), QStringLiteral("tabs"), QStringLiteral("caps"), QStringLiteral("drops"), QStringLiteral("sachets")};

Options codes(const QStringList &list)
{
    Options o;
    for (const QString &c : list)
        o.append({c, c});
    return o;
}

// The first of two keys that is present.
const json::value *either(const json::object &o, const char *first, const char *second)
{
    // When neither key is present the result still stands for an absent value. Callers therefore
    // pass it on through J(...).has() or orDash rather than reading it directly.
    return J(o)[first].has() ? J(o)[first].value() : J(o)[second].value();
}

// An empty text becomes a dash, so a table cell is not left blank. This also covers a field that
// is present but holds an empty string, which orDash lets through.
QLabel *textCell(const QString &text, TextRole role = TextRole::Body)
{
    QLabel *l = kitText(text.isEmpty() ? QStringLiteral("—") : text, role);
    l->setWordWrap(true);
    return l;
}

QString orDash(const json::value *v) { return J(v).has() ? J(v).str() : QStringLiteral("—"); }

// "Test" of a lab order: the names of the records of its test list, else its own name.
QString labTestNames(const json::object &order)
{
    // A list holding "Urea" and "Glucose" gives "Urea, Glucose". The order's own testName is read
    // only when the list has no entries at all; an entry without a name still counts as one.
    QStringList names;
    for (const json::object &t : jl(J(order)["testsJson"].value()))
        names << J(t)["testName"].str();
    if (!names.isEmpty())
        return names.join(QStringLiteral(", "));
    return orDash(J(order)["testName"].value());
}

// Optional form fields go out as JSON null when left empty. The text is not trimmed, so a field
// holding just a space is sent as that space.
json::value textOrNull(const QString &text)
{
    return text.isEmpty() ? json::value(nullptr) : json::value(text.toStdString());
}

// A quantity shown beside a drug: "12 in stock", "Out of stock", in the stock tones.
KitColors::Tone stockTone(Decimal x)
{
    // The limits are exclusive: 11 is green, 10 is amber, and 0 or less is red. The stock note in
    // _prescribe picks its wording by the same two limits, so they have to change together or
    // colour and text will disagree.
    if (x > Decimal(10))
        return KitColors::Tones::green;
    if (x > Decimal(0))
        return KitColors::Tones::amber;
    return KitColors::Tones::red;
}

// The conversion to double is for display alone. Comparisons against the stock limits are made on
// the Decimal itself.
QString stockShown(Decimal x) { return _fmt(x.text().toDouble()); }

} // namespace

// ---- loaders ----------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_loadVisitList(QString kind, QString visitId)
{
    // The generation is copied before the request is awaited. Read afterwards, it would match the
    // current chart even if the user had switched in the meantime, and one patient's list could
    // land on another's chart.
    const quint64 gen = m_chartGen;
    // Any kind other than the two named ones reads prescriptions. The assignment further down and
    // the POST choice in _orderDialog branch on the same strings, so a new kind needs a branch in
    // all three places.
    auto read = kind == QLatin1String("lab-orders")
                    ? outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}/lab-orders", visitId)))
                : kind == QLatin1String("radiology-orders")
                    ? outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}/radiology-orders", visitId)))
                    : outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}/prescriptions", visitId)));
    auto got = co_await std::move(read);
    // Another chart (or none) is open now: this reply is not its records.
    if (gen != m_chartGen)
        co_return;
    // A failed read leaves the list already on the card untouched and reports the message instead
    // of showing an empty table.
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    Records list = rows(std::move(*got.value));
    if (kind == QLatin1String("lab-orders"))
        _labOrders = std::move(list);
    else if (kind == QLatin1String("radiology-orders"))
        _radOrders = std::move(list);
    else
        _prescriptions = std::move(list);
    // The cards are built from the three list members, so the new records show only once the chart
    // is drawn again after the assignment.
    redraw();
}

QCoro::Task<void> InpatientScreen::_placeOnVisit(QCoro::Task<json::object> posting, QString kind, QString visitId)
{
    // The reload is handed over as a function rather than a task. A QCoro task starts running as
    // soon as its coroutine is called, so calling _loadVisitList here would send the read
    // alongside the POST, and the list might miss the new order.
    return _sendThenLoad(std::move(posting), [this, kind, visitId] { return _loadVisitList(kind, visitId); });
}

QCoro::Task<std::optional<QString>> InpatientScreen::_visitForOrder(QCoro::Task<void> catalogue)
{
    // The catalogue task is already running when it arrives, because the caller invoked the loader
    // to make the argument. The loaders swallow a failed request, so the order dialog can still
    // open with an empty catalogue.
    auto loading = guarded(this, std::move(catalogue));
    co_await std::move(loading);
    // The admission is looked up after the wait, not before: the user may have closed the chart or
    // opened another while the catalogue was loading.
    if (!_openAdmission)
        co_return std::nullopt;
    co_return visitOf(*_openAdmission);
}

// Shared by the lab, radiology and prescription dialogs. The caller supplies the form, the ready
// test and the body builder; this adds the sending. The visit id is fixed when the dialog opens,
// so the order goes to that visit whatever chart is open when the button is pressed.
QCoro::Task<void> InpatientScreen::_orderDialog(BodyBuilder form, VisitOrder order, QString visitId)
{
    Action place = [this, order, visitId]() -> QCoro::Task<void> {
        // The body is built when the action runs, so it holds what the form says at that moment.
        // The inner function then works from this copy and does not read the form's widgets again.
        const json::object sent = order.body();
        return discarded(_run([this, sent, kind = order.kind, visitId] {
            const json::value body(sent);
            auto posting = kind == QLatin1String("lab-orders")
                               ? call(QStringLiteral("POST"), ApiPath("/api/visits/{}/lab-orders", visitId), body)
                           : kind == QLatin1String("radiology-orders")
                               ? call(QStringLiteral("POST"), ApiPath("/api/visits/{}/radiology-orders", visitId), body)
                               : call(QStringLiteral("POST"), ApiPath("/api/visits/{}/prescriptions", visitId), body);
            // After the POST is prepared, the matching list is named by the same kind, so a placed
            // prescription refreshes prescriptions and leaves the lab and radiology lists alone.
            return _placeOnVisit(std::move(posting), kind, visitId);
        }, order.successText));
    };
    auto shown = guarded(this, _dialog(order.title, std::move(form), order.actionLabel, place, false, order.ready));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_loadLabCat()
{
    // A catalogue that has entries is kept and not requested again here. An empty reply counts as
    // not loaded, so the next lab order asks once more.
    if (!_labCat.empty())
        co_return;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/lab-tests"), Query{{QStringLiteral("site_id"), siteValue()}}));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return; // the dialog then says the catalogue is loading, and asks again next time
    _labCat = rows(std::move(*got.value));
    // Drawing again lets whatever shows the catalogue pick up its entries once they have arrived.
    redraw();
}

QCoro::Task<void> InpatientScreen::_loadRadCat()
{
    // Same caching as the lab catalogue: only an empty list leads to a request.
    if (!_radCat.empty())
        co_return;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/radiology-catalog"), Query{{QStringLiteral("site_id"), siteValue()}}));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return;
    _radCat = rows(std::move(*got.value));
    redraw();
}

// Unlike the two catalogues, stock has no early return. Quantities change as drugs are dispensed,
// so _prescribe fetches them afresh each time it is opened.
QCoro::Task<void> InpatientScreen::_loadStock()
{
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inventory"), Query{{QStringLiteral("site_id"), siteValue()}}));
    auto got = co_await std::move(read);
    // The map from the last successful load stays in place, so a failed refresh does not stop
    // prescribing.
    if (got.failure)
        co_return;
    // The result is a map from item id to quantity held, which lets the drug offers and the stock
    // note look up an item directly instead of scanning the inventory rows.
    _stock = stockByItem(rows(std::move(*got.value)), true);
    redraw();
}

// Nullopt means the request failed, while an empty list means no drug matched. The search asks the
// server for at most 10 items of type DRUG at the current site; the box using it may show fewer.
QCoro::Task<std::optional<Records>> InpatientScreen::searchDrugs(QString text)
{
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/items"),
                                   Query{{QStringLiteral("q"), text}, {QStringLiteral("item_type"), QStringLiteral("DRUG")},
                                         {QStringLiteral("site_id"), siteValue()}, {QStringLiteral("limit"), QStringLiteral("10")}}));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return std::nullopt;
    co_return rows(std::move(*got.value));
}

SearchBox *InpatientScreen::_drugSearch(SearchBox::Options options)
{
    // These settings replace whatever the caller put in the options, as do the title and subtitle
    // below. Hint, number of offers shown and badges are left as the caller set them.
    options.minChars = 2;
    options.inlineOffers = true;
    options.showFailures = false;
    options.title = [](const json::object &item) { return J(item)["name"].str(); };
    options.subtitle = [](const json::object &item) {
        // An item without a selling price gets an empty subtitle, so it is not mistaken for one
        // that costs nothing.
        return J(item)["sellingPrice"].has() ? QStringLiteral("UGX ") + _fmt(jmoney(J(item)["sellingPrice"].value())) : QString();
    };
    return new SearchBox(searchThrough(this, [](InpatientScreen *screen, QString typed) { return screen->searchDrugs(std::move(typed)); }),
                         std::move(options));
}

// ---- cards ------------------------------------------------------------------------------------------

QWidget *InpatientScreen::_visitCard(const json::object &admission, const VisitCard &card, size_t count, std::function<void()> onAdd,
                                     const std::function<QList<QList<QWidget *>>()> &lines, const Needs &needs)
{
    // The visit decides both halves of the card. Without one there is no add button and a plain
    // line replaces the body; with one the button appears, above either the empty state or the
    // table.
    const bool visit = visitOf(admission).has_value();
    QWidget *box = column(8);
    box->setObjectName(QString::fromLatin1(card.name));
    auto *c = columnOf(box);
    QPushButton *add = nullptr;
    if (visit) {
        add = _btn(QString::fromUtf8(card.addText), std::move(onAdd),
                   BtnStyle{.color = card.color, .icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
        add->setObjectName(QString::fromLatin1(card.addName));
        // The button is built first and then gated by the features and roles in needs, so each
        // card states its own rule and this function stays the same for all three.
        gateByGrants(add, api(), needs);
    }
    // The add pointer is still null when there is no visit, and the header is then built without a
    // button. The title's %1 takes the count: three lab orders give "Lab Orders (3)".
    c->addWidget(_head(QString::fromUtf8(card.title).arg(count), card.icon, add, card.color));
    if (!visit) {
        c->addWidget(center(QStringLiteral("No visit linked to this admission.")));
    } else if (count == 0) {
        c->addWidget(_empty(card.icon, QString::fromUtf8(card.emptyTitle), QString::fromUtf8(card.emptyHint)));
    } else {
        // The rows come from a function, so their widgets are made only when a table will hold
        // them. Built beforehand, they would have no parent to delete them in the two cases
        // without a table.
        QWidget *t = _tbl(card.headers, lines(), card.flex);
        t->setObjectName(QString::fromLatin1(card.table));
        c->addWidget(t);
    }
    return webCard(box, 16);
}

namespace {

// Headers and column widths are matched by position with the cells _labCard builds: four of each
// here. Adding a column means changing the headers, the widths and the row together.
const InpatientScreen::VisitCard kLabCard{"labCard", "Lab Orders (%1)", "New Lab Order", "newLabOrder", "No lab orders yet",
    "Use \"New Lab Order\" to request tests", "labOrders", Icon::Flask, KitColors::purple, {"Test", "Priority", "Status", "Ordered"}, {3, 1, 1, 1}};
// Five headers and five widths, in the order in which _radCard fills its row.
const InpatientScreen::VisitCard kRadCard{"radCard", "Radiology Orders (%1)", "New Radiology Order", "newRadOrder", "No radiology orders yet",
    "Use \"New Radiology Order\" to request imaging", "radOrders", Icon::Scan, KitColors::indigo,
    {"Study", "Body Part", "Priority", "Status", "Ordered"}, {3, 2, 1, 1, 1}};
// Nine headers and nine widths, matching the nine cells of _rxCard. The last is the action cell,
// which is filled even on rows that offer no action.
const InpatientScreen::VisitCard kRxCard{"rxCard", "Pharmacy Prescriptions (%1)", "Prescribe Drug", "prescribeDrug", "No prescriptions yet",
    "Use \"Prescribe Drug\" to add medications for this patient", "prescriptions", Icon::Pill, KitColors::signalGreen,
    {"Drug", "Dosage", "Route", "Frequency", "Qty", "Unit Price", "Total", "Status", "Action"}, {3, 2, 1, 2, 1, 2, 2, 2, 1}};

} // namespace

QWidget *InpatientScreen::_labCard(const json::object &admission)
{
    // Lab technicians are added to the clinical roles here and on no other card: they may order
    // tests but not prescribe.
    const Needs ordering{.features = {QStringLiteral("visits"), QStringLiteral("lab-queue"), QStringLiteral("inpatient")},
                         .onlyRoles = clinicalRecordRoles() + QStringList{QStringLiteral("LAB_TECHNICIAN")},
                         .rolesWhy = QStringLiteral("Only clinical staff order lab tests.")};
    return _visitCard(admission, kLabCard, _labOrders.size(), [this] { spawn(this, _newLabOrder()); }, [this] {
        QList<QList<QWidget *>> lines;
        // Lab orders are read by "urgency" first, the key _newLabOrder sends, with "priority" as
        // the fallback. The date likewise prefers createdAt and falls back to orderedAt.
        for (const json::object &o : _labOrders)
            lines << QList<QWidget *>{textCell(labTestNames(o), TextRole::Value), textCell(orDash(either(o, "urgency", "priority"))),
                                      _sb(str(o, "status")), textCell(numericDate(either(o, "createdAt", "orderedAt")), TextRole::Hint)};
        return lines;
    }, ordering);
}

QWidget *InpatientScreen::_radCard(const json::object &admission)
{
    // Imaging uses its own role list instead of the clinical one, so a user who may order a lab
    // test can still be refused here.
    const Needs ordering{.features = {QStringLiteral("visits"), QStringLiteral("radiology"), QStringLiteral("inpatient")},
                         .onlyRoles = imagingOrderRoles(),
                         .rolesWhy = QStringLiteral("Only doctors and administrators order imaging.")};
    return _visitCard(admission, kRadCard, _radOrders.size(), [this] { spawn(this, _newRadOrder()); }, [this] {
        QList<QList<QWidget *>> lines;
        for (const json::object &o : _radOrders)
            lines << QList<QWidget *>{textCell(orDash(J(o)["studyType"].value()), TextRole::Value), textCell(orDash(J(o)["bodyPart"].value())),
                                      textCell(orDash(J(o)["priority"].value())), _sb(str(o, "status")),
                                      textCell(numericDate(either(o, "createdAt", "orderedAt")), TextRole::Hint)};
        return lines;
    }, ordering);
}

QWidget *InpatientScreen::_rxCard(const json::object &admission)
{
    const Needs ordering{.features = {QStringLiteral("visits"), QStringLiteral("inpatient")},
                         .onlyRoles = clinicalRecordRoles(),
                         .rolesWhy = QStringLiteral("Only clinical staff prescribe.")};
    return _visitCard(admission, kRxCard, _prescriptions.size(), [this] { spawn(this, _prescribe()); }, [this] {
        QList<QList<QWidget *>> lines;
        for (const json::object &p : _prescriptions) {
            // Quantity and price can each arrive under two spellings. The found values are kept
            // because the quantity is needed twice, for its own cell and for the total.
            const json::value *qtyValue = either(p, "quantity", "qty");
            // A missing quantity is shown as 1 and multiplied as 1 below, so the Qty and Total
            // cells agree.
            const QString qty = J(qtyValue).has() ? J(qtyValue).str() : QStringLiteral("1");
            const json::value *price = either(p, "unitPrice", "unit_price");
            // Both cells keep the dash when the prescription has no price, so an unknown price is
            // not shown as zero.
            QString unit = QStringLiteral("—"), total = QStringLiteral("—");
            if (J(price).has()) {
                const Money each = jmoney(price);
                unit = QStringLiteral("UGX ") + _fmt(each);
                // The total is worked out here from unit price and quantity: a price of 500 with
                // quantity 3 gives 1500, and with no quantity it gives 500.
                total = QStringLiteral("UGX ") + _fmt(each.times(J(qtyValue).has() ? Decimal::of(qtyValue) : Decimal(1)));
            }
            QWidget *action = nullptr;
            // A reaction can be reported only on a drug that was handed out, so other statuses get
            // no button.
            if (str(p, "status") == QLatin1String("DISPENSED")) {
                // The record is captured by value. The click comes long after this loop has ended,
                // and the list may have been reloaded by then.
                QPushButton *adr = _btn(QStringLiteral("ADR"), [this, p] { spawn(this, _reportAdr(p)); }, BtnStyle{.color = KitColors::red});
                adr->setObjectName(QStringLiteral("adr"));
                adr->setFixedHeight(28);
                action = adr;
            } else {
                // An empty widget fills the place, so the row still has one cell for each of the
                // nine headers.
                action = new QWidget;
            }
            QLabel *totalCell = textCell(total, TextRole::Value);
            totalCell->setObjectName(QStringLiteral("rxTotal"));
            lines << QList<QWidget *>{textCell(orDash(either(p, "drugName", "drug_name")), TextRole::Value),
                                      textCell(orDash(J(p)["dosage"].value()), TextRole::Hint),
                                      textCell(orDash(J(p)["route"].value())),
                                      textCell(orDash(J(p)["frequency"].value())),
                                      textCell(qty),
                                      textCell(unit, TextRole::Hint),
                                      totalCell,
                                      _sb(str(p, "status")),
                                      action};
        }
        return lines;
    }, ordering);
}

// Builds the chip that stands in for a catalogue search once an entry is picked. The price comes
// as formatted text without currency, since "UGX " is added here; without a price the chip shows
// the name and the clear button.
QWidget *InpatientScreen::_selected(const QString &name, const QColor &colour, const std::optional<QString> &price,
                                    std::function<void()> onClear)
{
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("pickedEntry"));
    chip->setProperty("kit", QStringLiteral("pickedChip"));
    // Lets the style sheet paint a background on this plain QWidget.
    chip->setAttribute(Qt::WA_StyledBackground);
    auto *h = new QHBoxLayout(chip);
    h->setContentsMargins(12, 8, 8, 8);
    QLabel *title = kitText(name, TextRole::Value);
    title->setObjectName(QStringLiteral("pickedName"));
    h->addWidget(title, 1);
    if (price) {
        QLabel *amount = kitText(QStringLiteral("UGX ") + *price + QStringLiteral("  "), TextRole::Value);
        amount->setObjectName(QStringLiteral("pickedPrice"));
        h->addWidget(amount);
    }
    auto *clear = new QPushButton;
    clear->setObjectName(QStringLiteral("clearPicked"));
    // The button shows an icon and no text, so this name is what a screen reader has to announce.
    clear->setAccessibleName(QStringLiteral("Clear"));
    clear->setFlat(true);
    clear->setIcon(KitIcons::icon(Icon::Close, colour));
    clear->setIconSize(QSize(16, 16));
    // The lambda drops the checked flag that clicked passes. With the chip as context object, the
    // connection ends when the chip is destroyed.
    connect(clear, &QPushButton::clicked, chip, [onClear] { onClear(); });
    h->addWidget(clear);
    return chip;
}

// ---- order dialogs ----------------------------------------------------------------------------------

void InpatientScreen::_catalogueChoice(QVBoxLayout *c, const std::shared_ptr<CatalogueChoice> &choice, const CatalogueLook &look,
                                       std::function<void()> redraw)
{
    // This function runs on every rebuild of the dialog's body, but the search box is made once
    // and kept in choice. Recreating it would lose the typed text and the keyboard focus each
    // time.
    if (!choice->search) {
        SearchBox::Options options;
        options.minChars = 1;
        options.debounceMs = 0; // the catalogue is here already: matched as typed
        options.maxShown = 4;
        options.inlineOffers = true;
        options.showFailures = false;
        options.emptyText = QStringLiteral("No match found");
        // With showCode, an entry named "Glucose" with code "GLU" is offered as "Glucose (GLU)";
        // an entry without a code shows just its name.
        options.title = [showCode = look.showCode](const json::object &e) {
            QString title = J(e)["name"].str();
            if (showCode && J(e)["code"].has())
                title += QStringLiteral(" (") + J(e)["code"].str() + QLatin1Char(')');
            return title;
        };
        // Offers show a price whenever the entry has one. The look's priced flag governs the chip
        // alone.
        options.badge = [](const json::object &e) {
            return J(e)["price"].has() ? QStringLiteral("UGX ") + _fmt(jn(J(e)["price"].value())) : QString();
        };
        options.badgeColors = [colour = look.colour](const json::object &) { return qMakePair(KitColors::highlightBg, colour); };
        // A pointer to member lets the search read the screen's list at the time of typing. A
        // catalogue that is filled or replaced after the box was made is therefore matched as
        // well.
        const Records InpatientScreen::*catalogue = look.catalogue;
        choice->search = new SearchBox(searchThrough(this, [catalogue](InpatientScreen *screen, QString typed) -> QCoro::Task<Records> {
            Records found;
            const Records &all = screen->*catalogue;
            // The matcher returns positions in the catalogue, so the entries are copied out in the
            // order it ranks them.
            for (int i : pickerMatches(all, typed))
                found.push_back(all[size_t(i)]);
            co_return found;
        }), options);
        choice->search->setObjectName(look.name);
        const QPointer<SearchBox> box = choice->search;
        // Installed once, with the redraw given at the first build. That redraw is the parameter,
        // which hides the screen's own redraw() and rebuilds the dialog's body instead of the
        // chart.
        choice->search->setOnChosen([choice, box, onPicked = look.onPicked, redraw](const json::object &entry) {
            // The pick is stored before the redraw below, because the rebuild reads it to add the
            // chip and hide the search.
            choice->picked = entry;
            if (onPicked)
                onPicked(&entry);
            if (box)
                box->setText(QString());
            redraw();
            // The search gives way to the chip: the keys go on to the next field.
            if (box)
                box->focusNextField();
        });
    }
    const Records &catalogue = this->*look.catalogue;
    if (choice->picked) {
        const json::object &entry = *choice->picked;
        std::optional<QString> price;
        if (look.priced && J(entry)["price"].has())
            price = _fmt(jmoney(J(entry)["price"].value()));
        // Clearing undoes a pick in the same order: the choice first, then the linked field
        // through a null entry, then the search text, and the redraw last so it sees all of it.
        c->addWidget(_selected(J(entry)["name"].str(), look.colour, price, [choice, onPicked = look.onPicked, redraw] {
            choice->picked.reset();
            if (onPicked)
                onPicked(nullptr);
            if (choice->search)
                choice->search->setText(QString());
            redraw();
        }));
    }
    // State and hint are set again on each build, so a box first shown over an empty catalogue
    // becomes usable at the next build after the entries arrive.
    choice->search->setEnabled(!catalogue.empty());
    choice->search->lineEdit()->setPlaceholderText(catalogue.empty() ? QStringLiteral("Loading catalog…") : look.hint);
    c->addWidget(choice->search);
    // The visibility is set after the box has been added to the layout. In Qt, showing a widget
    // that has no parent opens it as a window of its own.
    choice->search->setVisible(!choice->picked);
}

QCoro::Task<void> InpatientScreen::_newLabOrder()
{
    // The catalogue request starts while this argument is evaluated, and the dialog waits for it
    // to finish. A missing visit then ends the coroutine quietly, as the card offers the button
    // only where a visit exists.
    auto finding = guarded(this, _visitForOrder(_loadLabCat()));
    const std::optional<QString> visit = co_await std::move(finding);
    if (!visit)
        co_return;
    struct Form
    {
        QPointer<TextField> notes;
        // The priority is stored as a value because its drop-down is made anew on each build,
        // while the notes field is kept and holds its own text.
        QString priority = QStringLiteral("ROUTINE");
    };
    // The form is shared by the body builder and the order's functions, which outlive single
    // builds of the page, so it lives on the heap and not on the coroutine alone.
    auto form = std::make_shared<Form>();
    auto test = std::make_shared<CatalogueChoice>();
    const CatalogueLook look{.name = QStringLiteral("testSearch"),
                             .hint = QStringLiteral("Type test name to search…"),
                             .catalogue = &InpatientScreen::_labCat,
                             .colour = KitColors::purple,
                             .showCode = true,
                             .priced = true};
    BodyBuilder body = [this, form, test, look](std::function<void()> redraw) -> QWidget * {
        if (!form->notes) {
            form->notes = new TextField(2);
            form->notes->setObjectName(QStringLiteral("labNotes"));
            form->notes->setHint(QStringLiteral("Clinical indication, notes..."));
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Test Name *")));
        _catalogueChoice(c, test, look, redraw);
        c->addWidget(lbl(QStringLiteral("Priority")));
        // The choice is dereferenced without a check, so this list must not offer an entry that
        // stands for "nothing chosen".
        QComboBox *priority = _dd(form->priority, codes(kPriorities), [form](std::optional<QString> v) { form->priority = *v; });
        priority->setObjectName(QStringLiteral("labPriority"));
        c->addWidget(priority);
        c->addWidget(lbl(QStringLiteral("Clinical Notes")));
        c->addWidget(form->notes);
        return page;
    };
    VisitOrder order{.title = QStringLiteral("New Lab Order"),
                     .actionLabel = QStringLiteral("Place Order"),
                     .kind = QStringLiteral("lab-orders"),
                     .successText = QStringLiteral("Lab order placed"),
                     .ready = [test] { return test->picked.has_value(); },
                     .body = [form, test] {
                         // Relies on the ready test above: the action is offered only once a test
                         // is picked, so the optional holds a value here.
                         const json::object &entry = *test->picked;
                         json::object picked{{"testName", J(entry)["name"].str().toStdString()},
                                             {"testCode", textOrNull(J(entry)["code"].has() ? J(entry)["code"].str() : QString())}};
                         // One dialog orders one test, yet testsJson is a list, so the pick is
                         // wrapped in an array of one. labTestNames reads the same shape back,
                         // taking testName from each entry.
                         json::array tests;
                         tests.push_back(json::value(picked));
                         return json::object{{"testsJson", json::value(tests)}, {"urgency", form->priority.toStdString()},
                                             {"clinicalIndication", textOrNull(form->notes->text())}};
                     }};
    auto shown = guarded(this, _orderDialog(std::move(body), std::move(order), *visit));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_newRadOrder()
{
    auto finding = guarded(this, _visitForOrder(_loadRadCat()));
    const std::optional<QString> visit = co_await std::move(finding);
    if (!visit)
        co_return;
    struct Form
    {
        // Both text fields are kept between builds. The pointers turn null if Qt deletes the
        // widgets, so they cannot dangle.
        QPointer<TextField> bodyPart, info;
        QString priority = QStringLiteral("ROUTINE");
    };
    auto form = std::make_shared<Form>();
    auto study = std::make_shared<CatalogueChoice>();
    // A study's own body part fills the field; clearing the study clears it.
    const CatalogueLook look{.name = QStringLiteral("examSearch"),
                             .hint = QStringLiteral("Type exam name to search…"),
                             .catalogue = &InpatientScreen::_radCat,
                             .colour = KitColors::indigo,
                             .onPicked = [form](const json::object *entry) {
                                 // A null entry is the sign that the study was cleared. A picked
                                 // study without a body part leaves the field alone, so a region
                                 // typed before picking is kept.
                                 if (!entry)
                                     form->bodyPart->setText(QString());
                                 else if (const QString part = J(either(*entry, "bodyPart", "body_part")).str(); !part.isEmpty())
                                     form->bodyPart->setText(part);
                             }};
    BodyBuilder body = [this, form, study, look](std::function<void()> redraw) -> QWidget * {
        // One check covers both fields, since they are made together. The look's onPicked writes
        // to the body part field, and it can run only after this first build.
        if (!form->bodyPart) {
            form->bodyPart = new TextField(1);
            form->bodyPart->setObjectName(QStringLiteral("bodyPart"));
            form->bodyPart->setHint(QStringLiteral("e.g. Chest, Abdomen, Right Knee..."));
            form->info = new TextField(2);
            form->info->setObjectName(QStringLiteral("radInfo"));
            form->info->setHint(QStringLiteral("Clinical indication, relevant history..."));
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Study Type *")));
        _catalogueChoice(c, study, look, redraw);
        c->addWidget(lbl(QStringLiteral("Body Part / Region")));
        c->addWidget(form->bodyPart);
        c->addWidget(lbl(QStringLiteral("Priority")));
        QComboBox *priority = _dd(form->priority, codes(kPriorities), [form](std::optional<QString> v) { form->priority = *v; });
        priority->setObjectName(QStringLiteral("radPriority"));
        c->addWidget(priority);
        c->addWidget(lbl(QStringLiteral("Clinical Information")));
        c->addWidget(form->info);
        return page;
    };
    VisitOrder order{.title = QStringLiteral("New Radiology Order"),
                     .actionLabel = QStringLiteral("Place Order"),
                     .kind = QStringLiteral("radiology-orders"),
                     .successText = QStringLiteral("Radiology order placed"),
                     .ready = [study] { return study->picked.has_value(); },
                     .body = [form, study] {
                         // Imaging sends the study by name alone and its priority under
                         // "priority", where a lab order sends a list of tests and "urgency".
                         // _radCard reads the same key names back.
                         return json::object{{"studyType", J(*study->picked)["name"].str().toStdString()},
                                             {"bodyPart", textOrNull(form->bodyPart->text())},
                                             {"priority", form->priority.toStdString()},
                                             {"clinicalInfo", textOrNull(form->info->text())}};
                     }};
    auto shown = guarded(this, _orderDialog(std::move(body), std::move(order), *visit));
    co_await std::move(shown);
}

// ---- prescribing ------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_prescribe()
{
    // Stock is loaded before the dialog is made, because the drug search copies the map for its
    // badges when the form is first built.
    auto stock = guarded(this, _loadStock());
    co_await std::move(stock);
    // The two empty cases are told apart below. A chart closed during the wait ends quietly, while
    // an open admission without a visit gets a message saying what to do.
    const std::optional<QString> visit = _openAdmission ? visitOf(*_openAdmission) : std::nullopt;
    if (!_openAdmission)
        co_return;
    if (!visit) {
        toast(QStringLiteral("This admission has no linked OPD visit. Ask reception to create or link a visit first."));
        co_return;
    }
    struct Form
    {
        QPointer<SearchBox> drug;
        QPointer<TextField> dosage, bottle, frequency, duration, qty, notes;
        // An empty itemId means the drug was typed by hand. The stock note and the sent body both
        // depend on it, so it has to be cleared whenever the name no longer belongs to the picked
        // item.
        QString unit = QStringLiteral("mg"), itemId, unitPrice;
        // Held in the form because recalc is written before the body builder has been given its
        // redraw.
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    // Works the quantity out again from dosage, unit, frequency, duration and bottle size. It
    // overwrites a quantity edited by hand, so such an edit lasts until one of those inputs
    // changes.
    const auto recalc = [form] {
        // The bottle size counts for "ml" alone. Text that is not a number converts to 0, but
        // "inf" and "nan" do convert, which is why the value is also checked for being finite.
        const double bottle = form->unit == QLatin1String("ml") ? form->bottle->text().trimmed().toDouble() : 0;
        const qint64 qty = _autoQty(form->dosage->text(), form->unit, form->frequency->text(), form->duration->text(),
                                    std::isfinite(bottle) ? bottle : 0);
        // Setting the text would otherwise emit textChanged, whose handler redraws too. With the
        // signal blocked, the single redraw below covers the change.
        const QSignalBlocker quiet(form->qty);
        form->qty->setText(QString::number(qty));
        form->redraw();
    };
    BodyBuilder body = [this, form, recalc](std::function<void()> redraw) -> QWidget * {
        // The drug box stands for the whole set of fields: all are made, filled and connected in
        // this one block, and later builds only place them in the new page.
        if (!form->drug) {
            form->redraw = redraw;
            const auto field = [](const char *name, const QString &hint, const QString &text = {}) {
                auto *f = new TextField(1);
                f->setObjectName(QString::fromLatin1(name));
                f->setHint(hint);
                f->setText(text);
                return f;
            };
            // Only the newest search's reply shows, so a picked offer is what was typed. Each offer
            // shows, in the stock tones, what the pharmacy holds of it.
            SearchBox::Options options;
            options.hint = QStringLiteral("Search pharmacy inventory or type manually…");
            options.maxShown = 4;
            // The badges use a copy of the stock taken now, while the note under the drug field
            // reads the screen's current map on each build.
            options.badge = [stock = _stock](const json::object &item) {
                const auto held = stock.find(J(item)["id"].str());
                // An item the pharmacy has no count for shows no badge, which differs from a
                // counted item at zero, shown as "Out of stock".
                if (held == stock.end())
                    return QString();
                return *held > Decimal(0) ? stockShown(*held) + QStringLiteral(" in stock") : QStringLiteral("Out of stock");
            };
            options.badgeColors = [stock = _stock](const json::object &item) {
                const KitColors::Tone tone = stockTone(stock.value(J(item)["id"].str()));
                return qMakePair(tone.bg, tone.fg);
            };
            form->drug = _drugSearch(std::move(options));
            form->drug->setObjectName(QStringLiteral("rxDrug"));
            form->dosage = field("rxDosage", QStringLiteral("e.g. 500"));
            form->bottle = field("rxBottle", QStringLiteral("Bottle size (ml)"));
            form->bottle->setFixedWidth(150);
            form->frequency = field("rxFrequency", QStringLiteral("e.g. 1×3 / TID / BD"), QStringLiteral("1×3 (TID)"));
            form->duration = field("rxDuration", QStringLiteral("e.g. 7 days"), QStringLiteral("5 days"));
            // The starting quantity fits the starting texts above: three times a day for 5 days is
            // 15. Changing one of these defaults means changing the others.
            form->qty = field("rxQty", QString(), QStringLiteral("15"));
            form->notes = field("rxNotes", QStringLiteral("e.g. Take with food, after meals"));
            // The hint suggests a number keyboard to input methods and rejects nothing. The
            // quantity is checked by prescribedQty instead.
            for (TextField *f : {form->bottle.data(), form->qty.data()})
                if (f->lineEdit())
                    f->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            // textEdited is emitted for the user's own typing and not for setText. Picking an
            // offer, which sets the name from code, therefore does not clear the item id stored
            // with it.
            connect(form->drug->lineEdit(), &QLineEdit::textEdited, form->drug, [form] {
                // A name typed or changed by hand is no longer the picked stock item.
                form->itemId.clear();
                form->unitPrice.clear();
                form->redraw();
            });
            form->drug->setOnChosen([form](const json::object &item) {
                if (!form->drug)
                    return;
                form->drug->setText(J(item)["name"].str());
                form->itemId = J(item)["id"].str();
                // The price is kept as text and sent as text, so it does not pass through a
                // floating-point number on the way.
                form->unitPrice = J(item)["sellingPrice"].has() ? J(item)["sellingPrice"].str() : QString();
                // The item id is in place by now, so this rebuild can show the stock note. The box
                // is checked again afterwards because the rebuild runs in between.
                form->redraw();
                if (form->drug)
                    form->drug->focusNextField();
            });
            // Connected after the starting texts are set, so filling the form does not trigger
            // recalc, which needs the quantity field and the stored redraw to exist.
            for (TextField *f : {form->dosage.data(), form->bottle.data(), form->frequency.data(), form->duration.data()})
                connect(f, &TextField::textChanged, f, [recalc] { recalc(); });
            // An edited quantity only redraws, to bring the label and the error line up to date.
            // Calling recalc here would replace what the user is typing.
            connect(form->qty, &TextField::textChanged, form->qty, [redraw] { redraw(); });
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Drug Name *")));
        c->addWidget(form->drug);
        // Only a picked item with a known count gets a note. The note informs and does not block:
        // the ready test looks at the name and the quantity, so an out-of-stock drug can still be
        // prescribed.
        if (!form->itemId.isEmpty() && _stock.contains(form->itemId)) {
            const Decimal x = _stock.value(form->itemId);
            // With 12 held it reads "In stock — 12 unit(s)", with 10 "Low stock — only 10
            // unit(s)", and with 0 the out-of-stock text.
            const QString text = x > Decimal(10)  ? QStringLiteral("In stock — ") + stockShown(x) + QStringLiteral(" unit(s)")
                                 : x > Decimal(0) ? QStringLiteral("Low stock — only ") + stockShown(x) + QStringLiteral(" unit(s)")
                                                  : QStringLiteral("Out of stock in pharmacy");
            QLabel *note = toneBand(text, stockTone(x));
            note->setObjectName(QStringLiteral("stockNote"));
            c->addWidget(note);
        }
        c->addWidget(lbl(QStringLiteral("Dosage (optional)")));
        auto *dosageRow = new QHBoxLayout;
        dosageRow->addWidget(form->dosage, 1);
        QComboBox *unit = _dd(form->unit, codes(kUnits), [form, recalc](std::optional<QString> v) {
            form->unit = *v;
            // A bottle size has no meaning for other units, so leaving "ml" empties it. The signal
            // is blocked because recalc follows just below and would otherwise run twice.
            if (form->unit != QLatin1String("ml")) {
                const QSignalBlocker quiet(form->bottle);
                form->bottle->setText(QString());
            }
            recalc();
        });
        unit->setObjectName(QStringLiteral("rxUnit"));
        unit->setFixedWidth(110);
        dosageRow->addWidget(unit);
        c->addLayout(dosageRow);
        const bool liquid = form->unit == QLatin1String("ml");
        // The row is added on each build, even when it is then hidden, so the kept bottle field
        // moves to the new page along with the other fields.
        auto *bottleRow = new QWidget;
        auto *bh = new QHBoxLayout(bottleRow);
        bh->setContentsMargins(0, 0, 0, 0);
        bh->addWidget(form->bottle);
        bh->addWidget(kitText(QStringLiteral("ml/bottle"), TextRole::Hint));
        bh->addStretch(1);
        c->addWidget(bottleRow);
        if (!liquid)
            bottleRow->hide();
        c->addWidget(lbl(QStringLiteral("Frequency")));
        c->addWidget(form->frequency);
        QList<QWidget *> chips;
        for (const QString &text : frequencySuggestions()) {
            auto *chip = new Chip(text);
            // The chips act as plain buttons that fill in the text. None stays marked, since the
            // frequency can be edited freely afterwards.
            chip->setCheckable(false);
            chip->setObjectName(QStringLiteral("frequencyChip"));
            connect(chip, &QPushButton::clicked, chip, [form, text, recalc] {
                // Blocked so that the explicit recalc is the only one; the field's own textChanged
                // would start another.
                const QSignalBlocker quiet(form->frequency);
                form->frequency->setText(text);
                recalc();
            });
            chips << chip;
        }
        c->addWidget(flowRow(chips, 6, 6));
        c->addWidget(kitText(QStringLiteral("Type freely or pick a suggestion"), TextRole::Note));
        c->addWidget(lbl(QStringLiteral("Duration")));
        c->addWidget(form->duration);
        // For "ml", a bottle size of 100 labels the quantity "(bottles)" and an empty one "(ml
        // total)". Other units show neither, so the reader knows what the number counts.
        double bottleSize = form->bottle->text().trimmed().toDouble();
        const QString counted = !liquid ? QString() : bottleSize > 0 ? QStringLiteral(" (bottles)") : QStringLiteral(" (ml total)");
        QLabel *qtyLabel = lbl(QStringLiteral("Quantity") + counted + QStringLiteral("  — auto-calc, editable"));
        qtyLabel->setObjectName(QStringLiteral("rxQtyLabel"));
        c->addWidget(qtyLabel);
        c->addWidget(form->qty);
        // The ready test applies the same check, so while this error shows the dialog does not
        // count as ready to send.
        if (!prescribedQty(form->qty->text())) {
            QLabel *bad = kitText(QStringLiteral("Enter a whole number of at least 1"), TextRole::Error);
            bad->setObjectName(QStringLiteral("rxQtyError"));
            c->addWidget(bad);
        }
        c->addWidget(lbl(QStringLiteral("Notes / Instructions")));
        c->addWidget(form->notes);
        return page;
    };
    VisitOrder order{.title = QStringLiteral("Prescribe Medication"),
                     .actionLabel = QStringLiteral("Prescribe"),
                     .kind = QStringLiteral("prescriptions"),
                     .successText = QStringLiteral("Prescription added"),
                     .ready = [form] { return form->drug && !form->drug->text().trimmed().isEmpty() && prescribedQty(form->qty->text()).has_value(); },
                     .body = [form] {
                         json::object sent;
                         sent["drugName"] = form->drug->text().toStdString();
                         const QString dose = form->dosage->text();
                         // The unit is joined to the dose, so 500 and mg become "500 mg". With no
                         // dose an empty string is sent, not a lone unit, and not null as for
                         // duration and notes.
                         sent["dosage"] = dose.isEmpty() ? std::string() : (dose + QLatin1Char(' ') + form->unit).toStdString();
                         sent["frequency"] = form->frequency->text().toStdString();
                         sent["duration"] = textOrNull(form->duration->text());
                         // The ready test already asks for a valid quantity; 1 is just the
                         // fallback that gives the optional a value.
                         sent["qty"] = prescribedQty(form->qty->text()).value_or(1);
                         sent["notes"] = textOrNull(form->notes->text());
                         // A drug typed by hand goes out by name alone. The item id, and with it
                         // the price, is sent only while the name still belongs to the picked
                         // stock item.
                         if (!form->itemId.isEmpty()) {
                             sent["inventoryItemId"] = form->itemId.toStdString();
                             if (!form->unitPrice.isEmpty())
                                 sent["unitPrice"] = form->unitPrice.toStdString();
                         }
                         return sent;
                     }};
    auto shown = guarded(this, _orderDialog(std::move(body), std::move(order), *visit));
    co_await std::move(shown);
}

// The prescription is taken by value because the dialog is awaited, and the list it came from may
// be replaced while the user is still writing.
QCoro::Task<void> InpatientScreen::_reportAdr(json::object item)
{
    // The item's own patient, else the admission's; its name in either spelling.
    json::object reported = item;
    // The patient is settled before the dialog opens, so opening another chart meanwhile cannot
    // move the report to someone else. If neither record has an id, null is passed on.
    if (!J(item)["patientId"].has())
        reported["patientId"] = _openAdmission && J(*_openAdmission)["patientId"].has() ? *J(*_openAdmission)["patientId"].value()
                                                                                         : json::value(nullptr);
    // A record that has only drug_name is given drugName as well, so the dialog's heading and the
    // report body can both rely on one key.
    if (!J(item)["drugName"].has())
        reported["drugName"] = J(item)["drug_name"].has() ? *J(item)["drug_name"].value() : json::value(nullptr);
    const QString drug = J(reported)["drugName"].str();
    struct Form
    {
        QPointer<TextField> description, action;
        QPointer<TickBox> flag;
        QString severity = QStringLiteral("MODERATE");
    };
    auto form = std::make_shared<Form>();
    BodyBuilder body = [this, form, drug](std::function<void()> redraw) -> QWidget * {
        if (!form->description) {
            form->description = new TextField(3);
            form->description->setObjectName(QStringLiteral("adrDescription"));
            form->description->setHint(QStringLiteral("Describe the adverse reaction observed…"));
            // The description is the one field the ready test looks at, so it is the one whose
            // changes redraw.
            connect(form->description, &TextField::textChanged, form->description, [redraw] { redraw(); });
            form->action = new TextField(1);
            form->action->setObjectName(QStringLiteral("adrAction"));
            form->action->setHint(QStringLiteral("e.g. Drug stopped, antihistamine given…"));
            form->flag = new TickBox(QStringLiteral("Flag this drug allergy on the patient's record"));
            form->flag->setObjectName(QStringLiteral("adrFlag"));
            // Flagging the allergy is the default, and the user has to untick it to leave the
            // patient's record alone.
            form->flag->setChecked(true);
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(kitText(QStringLiteral("Drug: ") + drug, TextRole::Hint));
        c->addWidget(lbl(QStringLiteral("Reaction Description *")));
        c->addWidget(form->description);
        c->addWidget(lbl(QStringLiteral("Severity")));
        // Here labels differ from codes: "Life Threatening" is shown and LIFE_THREATENING is
        // stored. The starting value MODERATE has to remain one of the codes.
        QComboBox *severity = _dd(form->severity,
                                  Options{{QStringLiteral("MILD"), QStringLiteral("Mild")}, {QStringLiteral("MODERATE"), QStringLiteral("Moderate")},
                                          {QStringLiteral("SEVERE"), QStringLiteral("Severe")},
                                          {QStringLiteral("LIFE_THREATENING"), QStringLiteral("Life Threatening")}},
                                  [form](std::optional<QString> v) { form->severity = *v; });
        severity->setObjectName(QStringLiteral("adrSeverity"));
        c->addWidget(severity);
        c->addWidget(lbl(QStringLiteral("Action Taken (optional)")));
        c->addWidget(form->action);
        c->addWidget(form->flag);
        return page;
    };
    Action submit = [this, form, reported]() -> QCoro::Task<void> {
        // The body comes from the pharmacy queue's own builder, so reports made here and there
        // have the same shape. It is built from the fields as they stand when the action runs.
        const json::object sent = PharmacyRxQueue::adrBody(reported, form->description->text(), form->severity, form->action->text(),
                                                           form->flag->isChecked());
        return discarded(_run([this, sent]() -> QCoro::Task<void> {
            // The coroutine lambda captures nothing and takes its data as parameters. Parameters
            // are copied into the coroutine's frame, while captures would stay in the temporary
            // closure, which is gone by the time the request resumes.
            return [](InpatientScreen *self, json::object report) -> QCoro::Task<void> {
                auto posting = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/adverse-drug-reactions"), json::value(report)));
                co_await std::move(posting);
            }(this, sent);
        }, QStringLiteral("ADR recorded")));
    };
    // Submitting needs a description with more than spaces in it. The action taken may stay empty,
    // and the severity always has its starting value.
    auto shown = guarded(this, _dialog(QStringLiteral("Report Adverse Drug Reaction"), body, QStringLiteral("Submit ADR Report"), submit, true,
                                       [form] { return form->description && !form->description->text().trimmed().isEmpty(); }));
    co_await std::move(shown);
}
