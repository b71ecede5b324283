/*
 * Shows the services of one chosen site as a searchable, filtered and paged card list, and edits
 * them in one dialog that serves both adding and changing. The widgets are built once in the
 * constructor; render then brings them up to date from the chosen site, the filters, the page
 * number and the loaded items. _load swaps in a new item list and raises m_itemsVersion, which
 * makes render rebuild the sort order and the category list; other renders reuse them. Rows are
 * handled as positions in m_items, so m_keys, m_sorted and m_filtered fit only the list they were
 * built from. A successful write is followed by a new load, not a local edit.
 */
#include "screens/orgsetup/services_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/money.h"
#include "kit/card_list.h"
#include "kit/flow_row.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The option value for "no filter" in both the category and the status drop-down.
const QString kAll = QStringLiteral("all");

// Refills a drop-down without telling its handler; nothing is chosen when no option carries
// `value`.
void refill(QComboBox *box, const Options &options, const QString &value)
{
    // Clearing and filling move the current index, which would otherwise run the handler and, for
    // the site picker, start a load.
    const QSignalBlocker quiet(box);
    box->clear();
    int chosen = -1;
    for (const auto &[optionValue, label] : options) {
        // The value is stored as the item's data, which is what currentData and findData work with
        // elsewhere.
        box->addItem(label, optionValue);
        // With duplicate values the first one wins.
        if (chosen < 0 && optionValue == value)
            chosen = box->count() - 1;
    }
    // Needed even for -1: Qt selects the first item added to an empty box by itself, and this
    // undoes it when nothing matched.
    box->setCurrentIndex(chosen);
}

QString lowerOf(const json::object &item, const char *key)
{
    // Names and categories are compared in lower case, so search, filter and sort ignore case.
    return J(item)[key].str().toLower();
}

// What the form holds: the dialog's body is gone when the action reads it.
struct ServiceForm
{
    // Plain pointers to widgets that Qt parents own; nothing is deleted through this struct.
    TextField *name = nullptr;
    // This text is the category that is sent. The picker beside it only copies its choice in here.
    TextField *category = nullptr;
    QComboBox *categoryPicker = nullptr;
    TextField *price = nullptr;
    TextField *code = nullptr;
    TextField *cost = nullptr;
    TextField *vat = nullptr;
    // Holds the four lab fields so they can be hidden or shown together, as durationBox does for
    // the duration.
    QWidget *lab = nullptr;
    TextField *specimen = nullptr;
    TextField *labDepartment = nullptr;
    TextField *normalRange = nullptr;
    QComboBox *dataType = nullptr;
    QComboBox *site = nullptr;
    TickBox *bookable = nullptr;
    QWidget *durationBox = nullptr;
    TextField *duration = nullptr;
};

// The form's values as the body to send, keys in order.
json::object formBody(const ServiceForm &f)
{
    // An optional field left empty goes out as null, not as an empty string.
    auto orNull = [](const QString &text) -> json::value { return text.isEmpty() ? json::value(nullptr) : json::value_from(text); };
    json::object body;
    body["name"] = json::value_from(f.name->text());
    body["category"] = json::value_from(f.category->text());
    // The price is sent as text, and an empty field counts as "0".
    body["price"] = json::value_from(f.price->text().isEmpty() ? QStringLiteral("0") : f.price->text());
    body["serviceCode"] = orNull(f.code->text());
    body["costPrice"] = orNull(f.cost->text());
    body["vatPercentage"] = orNull(f.vat->text());
    // The lab values are read whether or not their section is showing, so changing the category
    // does not drop them.
    body["specimenType"] = orNull(f.specimen->text());
    body["labDepartment"] = orNull(f.labDepartment->text());
    body["normalRange"] = orNull(f.normalRange->text());
    // Index 0 is the "Data Type" placeholder and -1 means nothing is chosen; both send null.
    body["resultDataType"] = orNull(f.dataType->currentIndex() > 0 ? f.dataType->currentData().toString() : QString());
    // Without a site this is an empty string, not null. The dialog's save button requires an index
    // above 0, so a save from there carries a real id.
    body["siteId"] = json::value_from(f.site->currentIndex() > 0 ? f.site->currentData().toString() : QString());
    const bool bookable = f.bookable->isChecked();
    body["isBookable"] = bookable;
    // For a bookable service "30" sends 30 and "30.5" sends null. With an empty field, or when the
    // service is not bookable, the key is left out altogether.
    if (bookable && !f.duration->text().isEmpty()) {
        bool whole = false;
        const int minutes = f.duration->text().toInt(&whole);
        body["durationMinutes"] = whole ? json::value(minutes) : json::value(nullptr);
    }
    return body;
}

} // namespace

ServicesScreen::ServicesScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("servicesScreen"));
    QVBoxLayout *page = scrollingPage(this);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Building, KitColors::grey).pixmap(20, 20));
    head->addWidget(icon);
    head->addWidget(kitText(QStringLiteral("  Site:  "), TextRole::Value));
    // The handler can call chooseSite directly: render only adjusts this drop-down and does not
    // rebuild it.
    m_sitePicker = dd(QString(), {{QString(), QStringLiteral("— Select a site —")}},
                      [this](std::optional<QString> chosen) { chooseSite(chosen.value_or(QString())); });
    m_sitePicker->setObjectName(QStringLiteral("site"));
    m_sitePicker->setFixedWidth(280);
    head->addWidget(m_sitePicker);
    head->addStretch(1);
    // No record means the form adds a new service.
    m_add = btn(QStringLiteral("Add Service"), [this] { spawn(this, _form(std::nullopt)); },
                {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_add->setObjectName(QStringLiteral("addService"));
    head->addWidget(m_add);
    page->addLayout(head);

    m_available = kitText(QString(), TextRole::Hint);
    m_available->setObjectName(QStringLiteral("available"));
    page->addWidget(m_available);
    // Kept as an empty layout that render clears and fills with the current error, if there is
    // one.
    m_messageHolder = new QVBoxLayout;
    page->addLayout(m_messageHolder);

    m_noSite = center(QStringLiteral("Select a site above to view and manage its services.\n"
                                     "Services include site-specific entries and shared organisation templates."));
    m_noSite->setObjectName(QStringLiteral("noSite"));
    page->addWidget(m_noSite);

    // One parent for the filters, the list and the pager, so render can hide them all when no site
    // is chosen.
    m_catalogue = new QWidget;
    auto *column = new QVBoxLayout(m_catalogue);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = tf({.hint = QStringLiteral("Search services by name..."), .onChanged = [this](const QString &t) { setSearch(t); },
                   .width = 280});
    m_search->setObjectName(QStringLiteral("search"));
    m_categoryPicker = dd(kAll, {{kAll, QStringLiteral("All Categories")}},
                          [this](std::optional<QString> c) { setCategoryFilter(c.value_or(kAll)); });
    m_categoryPicker->setObjectName(QStringLiteral("categoryFilter"));
    m_categoryPicker->setFixedWidth(200);
    m_statusPicker = dd(kAll,
                        {{kAll, QStringLiteral("All Status")},
                         {QStringLiteral("active"), QStringLiteral("Active Only")},
                         {QStringLiteral("inactive"), QStringLiteral("Inactive Only")}},
                        [this](std::optional<QString> s) { setStatusFilter(s.value_or(kAll)); });
    m_statusPicker->setObjectName(QStringLiteral("statusFilter"));
    m_statusPicker->setFixedWidth(160);
    column->addWidget(flowRow({m_search, m_categoryPicker, m_statusPicker}, 12, 8));
    m_showing = kitText(QString(), TextRole::Hint);
    m_showing->setObjectName(QStringLiteral("showing"));
    column->addWidget(m_showing);
    column->addWidget(webTitle(QStringLiteral("Services"),
                               QStringLiteral("Site-specific services plus shared organisation templates available at this site.")));

    CardSpec spec;
    spec.title = [](const json::object &r) { return J(r)["name"].str(); };
    spec.pills = [](const json::object &r) {
        QList<Pill> pills;
        // A record with no site, or with an empty one, is a template shared between sites.
        if (!J(r)["siteId"].has() || J(r)["siteId"].str().isEmpty())
            pills << Pill{QStringLiteral("Shared"), KitColors::white, KitColors::ink, true, {}};
        pills << Pill{QStringLiteral("UGX ") + jfmt(J(r)["price"].num()), KitColors::Tones::slate.bg, KitColors::ink, false, {}};
        return pills;
    };
    spec.lines = [](const json::object &r) {
        const J j(r);
        // Gives for example "Consultation • Bookable • 30min". The duration shows whenever the
        // record has one, bookable or not.
        QString line = j["category"].str();
        if (j["isBookable"].flag())
            line += QStringLiteral(" • Bookable");
        if (j["durationMinutes"].has())
            line += QStringLiteral(" • ") + j["durationMinutes"].str() + QStringLiteral("min");
        return QStringList{line};
    };
    // The order fixes the numbers onButton tests: 0 toggles, 1 edits, 2 deletes. The first button
    // is labelled with the present state, and pressing it switches to the other.
    spec.buttons = [](const json::object &r) {
        const bool active = J(r)["isActive"].flag();
        return QList<CardButton>{{active ? QStringLiteral("Active") : QStringLiteral("Inactive"), true, !active},
                                 {QStringLiteral("Edit"), true, false},
                                 {QStringLiteral("Delete"), true, true}};
    };
    spec.onButton = [this](int, const json::object &r, int button) {
        if (button == 0)
            spawn(this, toggle(r));
        else if (button == 1)
            spawn(this, _form(r));
        else
            spawn(this, remove(r));
    };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("services"));
    // render makes the list as tall as the cards of its page, so the surrounding page does the
    // scrolling.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list);

    m_pager = new QWidget;
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    m_pageText = kitText(QString(), TextRole::Hint);
    m_pageText->setObjectName(QStringLiteral("pageText"));
    pager->addWidget(m_pageText, 1);
    // m_page is read when the button is pressed, and goToPage holds the result within the pages
    // there are.
    m_prev = btn(QStringLiteral("← Prev"), [this] { goToPage(m_page - 1); });
    m_next = btn(QStringLiteral("Next →"), [this] { goToPage(m_page + 1); });
    pager->addWidget(m_prev);
    pager->addWidget(m_next);
    column->addWidget(m_pager);
    page->addWidget(m_catalogue);
    page->addStretch(1);

    // Has to come after all widgets are made, since render touches nearly every one. With no site
    // yet it hides the catalogue and shows the hint.
    render();
    spawn(this, _loadSites());
}

ServicesScreen::~ServicesScreen() = default;

// ---- Rules ----------------------------------------------------------------------------------

std::vector<const json::object *> ServicesScreen::filteredRefs(const Records &items, const QString &search, const QString &category,
                                                               const QString &status)
{
    // An empty search text is contained in every name and so lets all items through.
    const QString needle = search.toLower();
    const QString wanted = category.toLower();
    // Each kept item's two sort keys are worked out once, not at every comparison.
    struct Kept
    {
        QString category;
        QString name;
        // Points into the caller's `items`, so the result is valid only while that list lives
        // unchanged.
        const json::object *item;
    };
    std::vector<Kept> kept;
    kept.reserve(items.size());
    for (const json::object &item : items) {
        QString name = lowerOf(item, "name");
        if (!name.contains(needle))
            continue;
        QString cat = lowerOf(item, "category");
        // The wish for all categories is tested on the text as given; only a real category is
        // compared in lower case.
        if (category != kAll && cat != wanted)
            continue;
        const bool active = J(item)["isActive"].flag();
        // A status other than "active" or "inactive" filters nothing.
        if ((status == QLatin1String("active") && !active) || (status == QLatin1String("inactive") && active))
            continue;
        kept.push_back({std::move(cat), std::move(name), &item});
    }
    // By category, then by name: lab/b, lab/a, imaging/z come out as imaging/z, lab/a, lab/b.
    // Items with equal keys keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        const int byCategory = a.category.compare(b.category);
        if (byCategory != 0)
            return byCategory < 0;
        return a.name < b.name;
    });
    std::vector<const json::object *> out;
    out.reserve(kept.size());
    for (const Kept &k : kept)
        out.push_back(k.item);
    return out;
}

// The same choice as filteredRefs but with copied records, which stay valid without the source
// list. render applies the same tests to its stored keys, so a changed rule has to be changed in
// both places.
Records ServicesScreen::filtered(const Records &items, const QString &search, const QString &category, const QString &status)
{
    Records out;
    for (const json::object *item : filteredRefs(items, search, category, status))
        out.push_back(*item);
    return out;
}

Records ServicesScreen::shownRows() const
{
    // Holds every row that passes the filters, across all pages, not just the page on screen.
    Records out;
    for (int place : m_filtered)
        out.push_back((*m_items)[std::size_t(place)]);
    return out;
}

void ServicesScreen::indexItems()
{
    // The keys depend on the items alone, so typing in the search field or turning a page does no
    // new sorting.
    if (m_keysOf == m_itemsVersion)
        return;
    m_keysOf = m_itemsVersion;
    const Records &items = *m_items;
    m_keys.clear();
    m_keys.reserve(items.size());
    // Filled in item order: m_keys[i] describes (*m_items)[i], and every position stored later
    // relies on that.
    for (const json::object &item : items)
        m_keys.push_back({lowerOf(item, "name"), lowerOf(item, "category"), J(item)["isActive"].flag(),
                          J(item)["siteId"].str().isEmpty()});
    // Sorted once: a search keeps the items that pass in this order, which is the order the
    // passing items would sort into (the sort is stable).
    m_sorted.resize(items.size());
    // Starts as 0, 1, 2 and so on, and the sort then moves only these numbers. With items
    // imaging/x-ray, lab/cbc, imaging/ct the result is 2, 0, 1.
    for (std::size_t i = 0; i < items.size(); ++i)
        m_sorted[i] = int(i);
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [this](int a, int b) {
        const ItemKeys &ka = m_keys[std::size_t(a)];
        const ItemKeys &kb = m_keys[std::size_t(b)];
        const int byCategory = ka.category.compare(kb.category);
        if (byCategory != 0)
            return byCategory < 0;
        return ka.name < kb.name;
    });
}

QStringList ServicesScreen::categories(const Records &items)
{
    QStringList out;
    for (const json::object &item : items) {
        const QString c = J(item)["category"].str();
        // Duplicates are judged with case, so "Lab" and "lab" both get an entry; the filter
        // ignores case, so either one shows the services of both.
        if (!c.isEmpty() && !out.contains(c))
            out << c;
    }
    std::sort(out.begin(), out.end()); // plain character order
    return out;
}

bool ServicesScreen::isLabCategory(const QString &category)
{
    // An exact match with case on two spellings. It decides whether the form shows the lab fields.
    return category == QLatin1String("LAB_TEST") || category == QLatin1String("Lab Test");
}

QString ServicesScreen::servicesWord(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" service") : QStringLiteral(" services"));
}

int ServicesScreen::pageCount() const
{
    // Rounds up: with pages of 10, 21 rows give (21 + 9) / 10 = 3. No rows give 0, which is why
    // the callers raise it to at least 1 before clamping.
    return int((qsizetype(m_filtered.size()) + kPageSize - 1) / kPageSize);
}

QString ServicesScreen::_siteName() const
{
    for (const json::object &s : m_sites)
        if (J(s)["id"].str() == m_siteId)
            return J(s)["name"].str();
    // Also reached when the sites are not loaded yet; the texts then simply lack the name.
    return {};
}

Options ServicesScreen::siteOptions(const QString &firstLabel) const
{
    // The entry with the empty value must stay first: the form treats index 0 as "no site chosen".
    Options options{{QString(), firstLabel}};
    for (const json::object &s : m_sites)
        options.append({J(s)["id"].str(), J(s)["name"].str()});
    return options;
}

// ---- Changes of what is shown ------------------------------------------------------------------

void ServicesScreen::chooseSite(const QString &siteId)
{
    m_siteId = siteId;
    // The page number belonged to the old result; each change of site, search or filter starts
    // again at page 1.
    m_page = 1;
    render();
    // With an empty site _load returns without asking, and the render above has already hidden the
    // catalogue.
    spawn(this, _load());
}

void ServicesScreen::setSearch(const QString &text)
{
    // If setText comes back here through the field's onChanged, the texts are equal by then and it
    // goes no deeper.
    if (m_search->text() != text)
        m_search->setText(text); // from a test or a caller; the field's own typing is already there
    m_page = 1;
    render();
}

void ServicesScreen::setCategoryFilter(const QString &category)
{
    m_category = category;
    m_page = 1;
    render();
}

void ServicesScreen::setStatusFilter(const QString &status)
{
    m_status = status;
    m_page = 1;
    render();
}

void ServicesScreen::goToPage(int page)
{
    // clamp needs its upper bound to be no lower than the lower one, hence max(1, ...). Page 0
    // becomes 1, and a page past the end becomes the last.
    m_page = std::clamp(page, 1, std::max(1, pageCount()));
    render();
}

// ---- Loads and writes ----------------------------------------------------------------------

QCoro::Task<void> ServicesScreen::_loadSites()
{
    // A failed site load leaves only "— Select a site —" to choose.
    co_await SetupParts::loadSites(*this, &m_sites);
    // Keeps the present choice and does not call the handler, so filling the list starts no load.
    refill(m_sitePicker, siteOptions(QStringLiteral("— Select a site —")), m_siteId);
}

QCoro::Task<void> ServicesScreen::_load()
{
    if (m_siteId.isEmpty())
        co_return;
    // Tells this request from a later one for the same site; the site copy below covers a change
    // of site.
    const LoadTicket::Ticket ticket = m_loads.take();
    const QString site = m_siteId;
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/service-catalog"), Query().add(QStringLiteral("site_id"), site)));
    const Outcome<json::object> got = co_await std::move(asking);
    // Only the reply for the site still chosen, and only the newest, is shown.
    if (!m_loads.isNewest(ticket) || site != m_siteId)
        co_return;
    // The reply goes into a list of its own first, so a failed load leaves the items already shown
    // untouched.
    Records fresh;
    if (applyRows(got, fresh, m_error)) {
        // A new list instead of a changed one: m_list was given the old pointer along with
        // positions into it, and those stay in step until render hands over the next pair.
        m_items = std::make_shared<const Records>(std::move(fresh));
        // Must go up with every swap, or the sort keys and positions of the old list would be used
        // on the new one.
        ++m_itemsVersion;
    }
    // Runs after a failure as well, to show the message in m_error.
    render();
}

QCoro::Task<void> ServicesScreen::toggle(json::object item)
{
    const QString id = J(item)["id"].str();
    // The opposite of the state in the card's record; only this one field is sent.
    const bool to = !J(item)["isActive"].flag();
    auto step = guarded(this, run([this, id, to]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/service-catalog/{}", id), jobject({{"isActive", to}})));
    }, QStringLiteral("Service updated")));
    if (co_await std::move(step))
        co_await _load();
}

QCoro::Task<void> ServicesScreen::remove(json::object item)
{
    auto removing = SetupParts::removeRecord(*this, QStringLiteral("Delete service \"") + J(item)["name"].str() + QStringLiteral("\"?"),
                                             QStringLiteral("/api/service-catalog"), J(item)["id"].str(), QStringLiteral("Service deleted"));
    // Loads again only when removeRecord reports that the service was deleted.
    if (co_await std::move(removing))
        co_await _load();
}

QCoro::Task<void> ServicesScreen::_form(std::optional<json::object> item)
{
    const bool creating = !item.has_value();
    // An empty record when adding, so the same code fills the fields in both cases.
    const json::object start = item.value_or(json::object());
    // A view of `start`, which therefore has to stay alive while the fields are being filled.
    const J s(start);
    auto f = std::make_shared<ServiceForm>();
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    auto field = [&](const QString &label, const char *key, const QString &hint, const char *name) {
        column->addWidget(lbl(label));
        TextField *t = tf({.hint = hint});
        t->setObjectName(QString::fromLatin1(name));
        t->setText(s[key].str());
        column->addWidget(t);
        return t;
    };
    // Holds an empty function until the dialog asks for its body, so each use tests it before
    // calling.
    auto redraw = std::make_shared<std::function<void()>>();
    f->name = field(QStringLiteral("Service Name"), "name", QString(), "serviceName");
    column->addWidget(lbl(QStringLiteral("Category")));
    Options cats{{QString(), QStringLiteral("Select category")}};
    for (const QString &c : std::as_const(m_categories))
        cats.append({c, c});
    // Given no handler here; the connection further down copies a pick into the text field.
    f->categoryPicker = dd(s["category"].str(), cats, {});
    f->categoryPicker->setObjectName(QStringLiteral("categoryPicker"));
    // Happens when the record's category is not in m_categories. The picker falls back to its
    // placeholder while the text field still shows the record's own category.
    if (f->categoryPicker->currentIndex() < 0)
        f->categoryPicker->setCurrentIndex(0);
    column->addWidget(f->categoryPicker);
    f->category = tf({.hint = QStringLiteral("Or type new...")});
    f->category->setObjectName(QStringLiteral("category"));
    f->category->setText(s["category"].str());
    column->addWidget(f->category);
    f->price = field(QStringLiteral("Price (UGX)"), "price", QString(), "price");
    f->code = field(QStringLiteral("Service Code"), "serviceCode", QStringLiteral("Code"), "serviceCode");
    f->cost = field(QStringLiteral("Cost Price"), "costPrice", QStringLiteral("0.00"), "costPrice");
    f->vat = field(QStringLiteral("VAT Percentage (%)"), "vatPercentage", QStringLiteral("0"), "vatPercentage");

    f->lab = new QWidget;
    {
        auto *lab = new QVBoxLayout(f->lab);
        lab->setContentsMargins(0, 0, 0, 0);
        lab->setSpacing(6);
        auto labField = [&](const QString &label, const char *key, const QString &hint, const char *name) {
            lab->addWidget(lbl(label));
            TextField *t = tf({.hint = hint});
            t->setObjectName(QString::fromLatin1(name));
            t->setText(s[key].str());
            lab->addWidget(t);
            return t;
        };
        f->specimen = labField(QStringLiteral("Specimen Type"), "specimenType", QStringLiteral("Blood, Urine..."), "specimenType");
        f->labDepartment = labField(QStringLiteral("Lab Department"), "labDepartment", QStringLiteral("Hematology..."), "labDepartment");
        f->normalRange = labField(QStringLiteral("Normal Range"), "normalRange", QStringLiteral("Range"), "normalRange");
        lab->addWidget(lbl(QStringLiteral("Result Data Type")));
        f->dataType = dd(s["resultDataType"].str(),
                         {{QString(), QStringLiteral("Data Type")},
                          {QStringLiteral("Number"), QStringLiteral("Number")},
                          {QStringLiteral("String"), QStringLiteral("String")},
                          {QStringLiteral("Decimal"), QStringLiteral("Decimal")}},
                         {});
        // A stored type that is not among the options shows as the placeholder, which formBody
        // sends as null.
        if (f->dataType->currentIndex() < 0)
            f->dataType->setCurrentIndex(0);
        f->dataType->setObjectName(QStringLiteral("resultDataType"));
        lab->addWidget(f->dataType);
    }
    column->addWidget(f->lab);

    column->addWidget(lbl(QStringLiteral("Site *")));
    // A new service starts with the site on screen, an existing one with its own. A shared
    // template has none, so the placeholder shows and the save button stays off until a site is
    // picked.
    const QString startSite = creating ? m_siteId : s["siteId"].str();
    // The site affects only the save button, so there are no sections to show or hide here.
    f->site = dd(startSite, siteOptions(QStringLiteral("Select a site (required)")), [redraw](std::optional<QString>) {
        if (*redraw)
            (*redraw)();
    });
    f->site->setObjectName(QStringLiteral("serviceSite"));
    if (f->site->currentIndex() < 0 || startSite.isEmpty()) {
        // Setting the starting value is not a choice by the user and should not run the handler.
        const QSignalBlocker quiet(f->site);
        f->site->setCurrentIndex(0);
    }
    column->addWidget(f->site);
    f->bookable = new TickBox(QStringLiteral("Bookable for appointments"));
    f->bookable->setObjectName(QStringLiteral("bookable"));
    f->bookable->setChecked(s["isBookable"].flag());
    column->addWidget(f->bookable);
    f->durationBox = new QWidget;
    {
        auto *d = new QVBoxLayout(f->durationBox);
        d->setContentsMargins(0, 0, 0, 0);
        d->addWidget(lbl(QStringLiteral("Duration (minutes)")));
        f->duration = tf({.hint = QStringLiteral("e.g. 30"), .number = true});
        f->duration->setObjectName(QStringLiteral("duration"));
        f->duration->setText(s["durationMinutes"].str());
        d->addWidget(f->duration);
    }
    column->addWidget(f->durationBox);

    // The sections follow the category and the box; the button follows the three required fields.
    auto sync = [f] {
        // Follows the text field, not the picker, so a typed lab category opens the section as
        // well.
        f->lab->setVisible(isLabCategory(f->category->text()));
        f->durationBox->setVisible(f->bookable->isChecked());
    };
    // Sets the sections for the values just filled in; the connections below are not made yet and
    // would have missed them.
    sync();
    auto changed = [redraw, sync] {
        // The sections are set first, so the redraw already finds the form in its new shape.
        sync();
        if (*redraw)
            (*redraw)();
    };
    // With `body` as context these connections end with it, and no handler runs on fields that are
    // gone.
    connect(f->name, &TextField::textChanged, body, changed);
    connect(f->category, &TextField::textChanged, body, changed);
    connect(f->bookable, &QCheckBox::toggled, body, changed);
    // Setting the text fires textChanged, which updates the sections and the button. The
    // placeholder at index 0 leaves typed text alone, and typing does not move the picker.
    connect(f->categoryPicker, &QComboBox::currentIndexChanged, body, [f](int index) {
        if (index > 0)
            f->category->setText(f->categoryPicker->itemData(index).toString());
    });

    const QString id = s["id"].str();
    Action act = [this, f, creating, id]() -> QCoro::Task<void> {
        // Read once before the request starts, so the body sent is a fixed copy of the form.
        const json::object sent = formBody(*f);
        auto saving = guarded(this, run([this, sent, creating, id]() -> QCoro::Task<void> {
            if (creating)
                return discarded(call(QStringLiteral("POST"), ApiPath("/api/service-catalog"), json::value(sent)));
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/service-catalog/{}", id), json::value(sent)));
        }, creating ? QStringLiteral("Service added") : QStringLiteral("Service updated")));
        if (co_await std::move(saving))
            co_await _load();
    };
    DialogOptions options;
    // The index test turns down both the placeholder (0) and no choice at all (-1).
    options.enabled = [f] {
        return !f->name->text().isEmpty() && !f->category->text().isEmpty() && f->site->currentIndex() > 0;
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("Add Service") : QStringLiteral("Edit Service"),
                                  [body, redraw](std::function<void()> again) -> QWidget * {
                                      *redraw = again;
                                      return body;
                                  },
                                  creating ? QStringLiteral("Add Service") : QStringLiteral("Save Changes"), act, options));
}

// ---- Drawing --------------------------------------------------------------------------------

void ServicesScreen::render()
{
    const bool chosen = !m_siteId.isEmpty();
    m_add->setEnabled(chosen);
    // Brings the picker in line when chooseSite was called from elsewhere. A site missing from the
    // list gives -1, raised to 0, the "Select a site" entry. Signals are blocked because the
    // handler would choose a site again.
    if (m_sitePicker->currentData().toString() != m_siteId) {
        const QSignalBlocker quiet(m_sitePicker);
        m_sitePicker->setCurrentIndex(std::max(0, m_sitePicker->findData(m_siteId)));
    }

    // takeAt hands over the layout item, which must be deleted here. Its widget is hidden at once
    // but deleted later, so no event still being handled loses its target.
    while (QLayoutItem *old = m_messageHolder->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    if (m_error) {
        MessageBar *bar = messageBar(m_error);
        bar->setObjectName(QStringLiteral("message"));
        m_messageHolder->addWidget(bar);
        bar->show();
    }

    // Has to run before the loop below, which reads m_sorted and m_keys for the present items.
    indexItems();
    const QString needle = m_search->text().toLower();
    const QString wanted = m_category.toLower();
    const bool anyCategory = m_category == kAll;
    const bool activeOnly = m_status == QLatin1String("active");
    const bool inactiveOnly = m_status == QLatin1String("inactive");
    m_filtered.clear();
    // Walking the sorted positions keeps their order, so the result needs no sorting of its own
    // and a keystroke costs one pass over the keys.
    for (int place : m_sorted) {
        const ItemKeys &k = m_keys[std::size_t(place)];
        if (!k.name.contains(needle) || (!anyCategory && k.category != wanted) || (activeOnly && !k.active)
            || (inactiveOnly && k.active))
            continue;
        m_filtered.push_back(place);
    }
    const qsizetype count = qsizetype(m_filtered.size());
    m_available->setVisible(chosen);
    m_available->setText(servicesWord(count) + QStringLiteral(" available at this site."));
    m_noSite->setVisible(!chosen);
    m_catalogue->setVisible(chosen);
    // The rest fills only the hidden catalogue. The category list is also left for later, as
    // m_categoriesOf still holds the older version.
    if (!chosen)
        return;

    // The category list changes only with the items: a keystroke leaves the drop-down alone.
    if (m_categoriesOf != m_itemsVersion) {
        m_categories = categories(*m_items);
        m_categoriesOf = m_itemsVersion;
        Options catOptions{{kAll, QStringLiteral("All Categories")}};
        for (const QString &c : std::as_const(m_categories))
            catOptions.append({c, c});
        refill(m_categoryPicker, catOptions, m_category);
    } else if (m_categoryPicker->currentData().toString() != m_category) {
        // Without the block the handler would call setCategoryFilter and so enter render again.
        const QSignalBlocker quiet(m_categoryPicker);
        m_categoryPicker->setCurrentIndex(m_categoryPicker->findData(m_category));
    }

    // Counted over all filtered rows, not one page. With 12 rows of which 3 are shared, the text
    // ends in "(9 site-specific · 3 shared templates)".
    qsizetype shared = 0;
    for (int place : m_filtered)
        if (m_keys[std::size_t(place)].shared)
            ++shared;
    QString showing = QStringLiteral("Showing ") + servicesWord(count) + QStringLiteral(" for ") + _siteName();
    if (shared > 0)
        showing += QStringLiteral(" (") + QString::number(count - shared) + QStringLiteral(" site-specific · ")
                   + QString::number(shared) + QStringLiteral(" shared templates)");
    m_showing->setText(showing);

    // A reload can leave fewer pages than the one shown: show the last one there is.
    const int pages = pageCount();
    m_page = std::clamp(m_page, 1, std::max(1, pages));
    // With pages of 10 and 14 rows, page 2 takes positions 10 up to 14. The min calls keep both
    // ends within the list, and with no rows both are its start.
    const qsizetype from = qsizetype(m_page - 1) * kPageSize;
    std::vector<int> page(m_filtered.begin() + std::min(from, count), m_filtered.begin() + std::min(from + kPageSize, count));
    // The list gets the shared items and this page's positions in them, so no record is copied.
    m_list->setRows(m_items, std::move(page));
    m_list->setEmptyText(QStringLiteral("No services found for ") + _siteName()
                         + QStringLiteral(" yet. Click \"Add Service\" to create one."));
    // An empty list still gets a height of 80, to leave room for the text set above.
    m_list->setFixedHeight(std::max(m_list->cardsHeight(), count == 0 ? 80 : 0));

    m_pager->setVisible(pages > 1);
    m_pageText->setText(QStringLiteral("Page ") + QString::number(m_page) + QStringLiteral(" of ") + QString::number(pages)
                        + QStringLiteral(" · ") + QString::number(count) + QStringLiteral(" services total"));
    m_prev->setEnabled(m_page > 1);
    // With no rows `pages` is 0 and m_page is 1, so both buttons are off.
    m_next->setEnabled(m_page < pages);
}
