// The service directory tab. Reads go out as the path is built, with no organisation scope; writes
// go through the kit and carry it. Only the newest load's reply applies. The offering editor keeps
// Save off while a filled price, turnaround or pricing box is no number, and an ambulance offering
// saved as it was loaded keeps the pricing terms the editor does not show.
#include "screens/network/service_directory_tab.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/cell_buttons.h"
#include "kit/columns.h"
#include "kit/eliding_headers.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/number_input.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_labels.h"
#include "screens/network/network_parts.h"
#include "screens/network/provider_list.h"
#include "screens/network/read_back.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

namespace {

// Hands the same label back, so a caller can make, name and place it in one expression. Wrapping
// is turned on here because the texts passed in can be whole sentences.
QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The hint also serves as the accessible name. The search box passes an empty one, since
// catalogBar() and filterBar() set its wording on each draw. A width of zero or less leaves the
// size to the layout; the four boxes made by the constructor are fixed at 120 to 260.
TextField *box(QWidget *owner, const QString &name, const QString &hint, int width)
{
    auto *field = new TextField(1, owner);
    field->setObjectName(name);
    field->setHint(hint);
    field->setAccessibleName(hint);
    if (width > 0)
        field->setFixedWidth(width);
    return field;
}

// The grey note under the offerings.
const QString kTurnaroundNote = QStringLiteral("“Est. turnaround” is the provider's estimate. It is not a contracted SLA; contracted service "
                                               "levels live in the provider's service-level agreement.");

} // namespace

// The four text boxes are made once and live as long as the tab: render() moves them from page to
// page, so typed text outlasts a redraw and their signals need connecting just once. The dropdowns
// are different: filterBar() builds them anew and takes their choice from m_filters.
ServiceDirectoryTab::ServiceDirectoryTab(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), NetKit(this), m_search(box(this, QStringLiteral("directorySearch"), QString(), 260)),
      m_specialty(box(this, QStringLiteral("filterSpecialty"), QStringLiteral("Specialty"), 160)),
      m_location(box(this, QStringLiteral("filterLocation"), QStringLiteral("Location / city"), 160)),
      m_maxPrice(box(this, QStringLiteral("filterMaxPrice"), QStringLiteral("Max price"), 120))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    // Must come before render(), because the filter bar takes its codes from m_labels through
    // _list(). When the labels cannot be loaded, an empty object takes their place.
    m_labels = loadNetLabels().value_or(json::object());
    // The one search box serves both views: it applies to the view shown when it is edited.
    connect(m_search, &TextField::textChanged, this, [this](const QString &text) {
        // An edit starts a load at once, without waiting for a pause in the typing: "mri" typed
        // letter by letter sends three reads. The ticket taken in _load() is what keeps a slow
        // reply for "m" from replacing the rows for "mri".
        if (m_view == QLatin1String("catalog")) {
            m_catalogQuery = text;
            spawn(this, _load());
        } else {
            setFilter(QStringLiteral("q"), text);
        }
    });
    connect(m_specialty, &TextField::textChanged, this, [this](const QString &text) { setFilter(QStringLiteral("specialty"), text); });
    connect(m_location, &TextField::textChanged, this, [this](const QString &text) { setFilter(QStringLiteral("location"), text); });
    connect(m_maxPrice, &TextField::textChanged, this, [this](const QString &text) { setFilter(QStringLiteral("maxPrice"), text); });
    // Drawn before anything is read, so the tab opens with its bar and a spinner. The two reads
    // then run side by side and may end in either order; each draws the tab again when it is done.
    render();
    spawn(this, _load());
    spawn(this, readStartLists());
}

ServiceDirectoryTab::~ServiceDirectoryTab() = default;

QStringList ServiceDirectoryTab::_list(const char *key) const { return codesOf(m_labels, key); }

// Fills the choices of the "All services" and "All providers" dropdowns. These are apart from
// m_rows: the rows follow the filters, while the choices have to stay complete whatever is being
// filtered.
QCoro::Task<void> ServiceDirectoryTab::readStartLists()
{
    // Read once: entries added later show in the filters when the tab is opened again.
    auto catalog = outcome(this, api()->sendBytes(ApiPath(QStringLiteral("/api/network/service-catalog"))));
    Outcome<QByteArray> entries = co_await std::move(catalog);
    if (entries.value) {
        // A reply that cannot be decoded leaves the service choices as they were and shows no
        // message. The provider read below still goes ahead, and the list of offerings has its own
        // error line.
        try {
            const json::value decoded = jsonDecodeBytes(*entries.value);
            m_catalogOptions = jl(&decoded);
        } catch (...) {
        }
    }
    if (const std::optional<json::array> providers = co_await Network::readProviders(this, api())) {
        // jl() reads from a JSON value, so the array is wrapped in one first; the wrapper has to
        // live until the records have been taken from it.
        const json::value list(*providers);
        m_providerOptions = jl(&list);
    }
    // A dropdown gets its options when it is built, so the tab must be drawn again for the new
    // choices to appear. The rows in m_rows are untouched by this.
    render();
}

// The order matters: render() and _load() both read m_view, so it is set first. The rows go
// because the two views hold different records; left in place, catalogue entries would be drawn
// under the offerings' columns until the new reply came.
void ServiceDirectoryTab::setView(const QString &view)
{
    m_view = view;
    m_rows.reset();
    // Loads still running were started for the view being left, and their rows must not land in
    // the new one. The load spawned below takes a ticket of its own after this.
    m_loads.dropAll();
    render();
    spawn(this, _load());
}

// Every filter of the offerings passes through here, typed or chosen. The rows are kept while the
// new ones are read, so the old table stays on screen instead of a spinner; compare setView(),
// which clears them.
void ServiceDirectoryTab::setFilter(const QString &key, const QString &value)
{
    setPair(m_filters, key, value);
    spawn(this, _load());
}

// Reads the list for the view shown and leaves the outcome in m_rows and m_err, which render()
// draws from. m_rows has two empty states: unset means no reply yet and shows the spinner, while
// an empty list means the load has ended. A failure ends here as m_err and is not thrown on, which
// reloadView() relies on.
QCoro::Task<void> ServiceDirectoryTab::_load()
{
    // Taken before the first wait, so tickets follow the order in which loads were started and not
    // the order in which replies arrive.
    const LoadTicket::Ticket ticket = m_loads.take();
    Outcome<QByteArray> got;
    if (m_view == QLatin1String("catalog")) {
        const QString path = QStringLiteral("/api/network/service-catalog?q=") + catalogQuery(m_catalogQuery);
        auto reading = outcome(this, api()->sendBytes(ApiPath(path)));
        got = co_await std::move(reading);
    } else {
        const QString path = QStringLiteral("/api/network/provider-services?") + directoryQuery(m_filters);
        auto reading = outcome(this, api()->sendBytes(ApiPath(path)));
        got = co_await std::move(reading);
    }
    // From here on members are written, so the test has to stand after the wait and before the
    // first assignment. Example: load 1 for "m" and load 2 for "mr" are both out; if 2 answers
    // first it is drawn, and when 1 arrives it returns here, with no redraw and no loaded()
    // signal.
    if (!m_loads.isNewest(ticket))
        co_return;
    std::exception_ptr failure = got.failure;
    Records rows;
    if (got.value) {
        try {
            const json::value decoded = jsonDecodeBytes(*got.value);
            rows = jl(&decoded);
        } catch (...) {
            // A reply that arrived but cannot be decoded is handled like a read that failed, so
            // both reach the user through the same error line.
            failure = std::current_exception();
        }
    }
    if (failure) {
        // An empty list and not an unset one: unset would keep the spinner turning under the error
        // message. The earlier rows are dropped as well, so the table does not show results that
        // belong to another search.
        m_rows = std::make_shared<const Records>();
        m_err = NetKit::err(failure);
    } else {
        m_rows = std::make_shared<const Records>(std::move(rows));
        // Clears the error of an earlier load; otherwise render() would keep its line above the
        // fresh rows, and reloadView() would take this read as failed.
        m_err.reset();
    }
    render();
    Q_EMIT loaded();
}

// Builds a whole new page from the members and swaps it for the old one. It reads nothing from the
// server, so it can be called whenever a member it draws from has changed.
void ServiceDirectoryTab::render()
{
    // Stands first so that it lasts through the whole redraw and ends after the new page is in. A
    // box being typed in changes its parent below, which costs it the focus in Qt, and a reply can
    // arrive in the middle of a word.
    const KeepFocus keep(this);
    // The boxes sit inside the old page, and a Qt widget is deleted together with its parent.
    // Moving them to the tab before the swap keeps them and their text. All four are hidden here;
    // the bar built next shows the ones its view uses, which for the catalogue is the search box
    // alone.
    for (TextField *field : {m_search, m_specialty, m_location, m_maxPrice}) {
        field->hide();
        field->setParent(this);
    }
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    QPushButton *offerings = btn(QStringLiteral("Provider offerings"), [this] { setView(QStringLiteral("offerings")); },
                                 {.primary = m_view == QLatin1String("offerings")});
    offerings->setObjectName(QStringLiteral("view-offerings"));
    QPushButton *catalog = btn(QStringLiteral("Master catalogue"), [this] { setView(QStringLiteral("catalog")); },
                               {.primary = m_view == QLatin1String("catalog")});
    catalog->setObjectName(QStringLiteral("view-catalog"));
    layout->addWidget(flowRow({offerings, catalog}, 8, 8));
    layout->addWidget(m_view == QLatin1String("catalog") ? catalogBar() : filterBar());
    if (QLabel *error = NetKit::errText(m_err)) {
        error->setObjectName(QStringLiteral("directoryError"));
        layout->addWidget(error);
    }
    if (!m_rows)
        layout->addWidget(centredSpinner());
    else
        layout->addWidget(m_view == QLatin1String("catalog") ? catalogTable() : offeringsTable());
    layout->addStretch(1);
    // The swap comes last, once the new page is complete. m_drawn remembers the page now shown,
    // because the next render() has to hand it over to be replaced.
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}

// ---- The master catalogue ---------------------------------------------------------------------------

QWidget *ServiceDirectoryTab::catalogBar()
{
    // The search box is shared with the offerings, where filterBar() words it differently, so both
    // texts are set again on each draw. It also has to be shown again, as render() has just hidden
    // it.
    m_search->setHint(QStringLiteral("Search services"));
    m_search->setAccessibleName(QStringLiteral("Search services"));
    m_search->show();
    QPushButton *publish = btn(QStringLiteral("Publish my Service Catalog"), [this] { spawn(this, _publish()); });
    publish->setObjectName(QStringLiteral("publishCatalog"));
    QPushButton *add = btn(QStringLiteral("New service"), [this] { spawn(this, _editCatalog(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newService"));
    return flowRow({m_search, publish, add}, 8, 8);
}

QWidget *ServiceDirectoryTab::catalogTable()
{
    if ((*m_rows)->empty())
        return named(kitText(QStringLiteral("No services in the catalogue yet."), TextRole::Hint), QStringLiteral("noServices"));
    // Both helpers return a function that outlives this method, kept by its column. It holds the
    // key as a bare pointer, so the keys must be string literals or something else that lasts as
    // long as the table.
    auto text = [](const char *key) { return [key](const json::object &r) { return J(r)[key].str(); }; };
    auto words = [](const char *key) { return [key](const json::object &r) { return NetKit::friendly(J(r)[key].str()); }; };
    QList<Column> columns{Column{.header = QStringLiteral("Code"), .flex = 2, .text = text("serviceCode")},
                          Column{.header = QStringLiteral("Name"), .flex = 4, .text = text("serviceName")},
                          Column{.header = QStringLiteral("Type"), .flex = 3, .text = words("serviceType")},
                          Column{.header = QStringLiteral("Category"), .flex = 3, .text = words("serviceCategory")},
                          Column{.header = QStringLiteral("Offered by"), .flex = 2,
                                 .text = [](const json::object &r) { return J(r)["offeringCount"].has() ? J(r)["offeringCount"].str() : QStringLiteral("0"); }},
                          Column{.header = QStringLiteral("Active"), .flex = 1},
                          Column{.header = QString(), .flex = 1}};
    RecordsTable *table = WebKit::table(columns, Records());
    table->setObjectName(QStringLiteral("catalog"));
    // The cells' buttons first: the rows are then measured once, as they are set.
    table->setButtonCells(5, [this](const json::object &entry) {
        return CellButtons{CellButton{.switchOn = J(entry)["active"].flag(), .onPress = [this, row = &entry] { spawn(this, _toggle(*row)); }}};
    });
    table->setButtonCells(6, [this](const json::object &entry) {
        return CellButtons{CellButton{.text = QStringLiteral("Edit"), .onPress = [this, row = &entry] { spawn(this, _editCatalog(*row)); }}};
    });
    table->setRows(*m_rows);
    growUpTo(table);
    return table;
}

// Switches one catalogue entry on or off. Nothing is changed in m_rows by hand: after a successful
// write the list is read again, and the switch is drawn from what the server then says.
QCoro::Task<void> ServiceDirectoryTab::_toggle(json::object entry)
{
    const QString id = J(entry)["id"].str();
    // The opposite of what is stored: the switch's own drawing is not the source.
    const bool on = !J(entry)["active"].flag();
    // Used when the answer to the write is lost. Example: an entry stored as active gives on =
    // false; if the list read again has that id with active false, the change was saved, and with
    // active still true it was not. An entry missing from the list, which may be narrowed by the
    // search, gives no answer.
    const WriteCheck check = readBack(QStringLiteral("the change"), [id, on](const Records &now) -> std::optional<bool> {
        for (const json::object &r : now)
            if (J(r)["id"].str() == id)
                return J(r)["active"].flag() == on;
        return std::nullopt;
    });
    // m_writing is shared by all the writes of this tab, the editors and decisions included, so it
    // must be passed for each of them. The list is read again only when the run reports success.
    auto running = guarded(this, runHeld(m_writing, [this, id, on] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/network/service-catalog/{}", id), json::value(json::object{{"active", on}})));
    }, QStringLiteral("Updated"), check));
    if (co_await std::move(running))
        spawn(this, _load());
}

// One dialog for both cases: without an entry the boxes start empty and Save posts a new service,
// with one they start from its values and Save patches it by id. Taken by value, because the
// dialog stays open across reloads that may replace the list the entry came from.
QCoro::Task<void> ServiceDirectoryTab::_editCatalog(std::optional<json::object> entry)
{
    struct Draft
    {
        QString type, category;
    };
    // Shared, since the dropdown handlers write to it and Save reads it later. Only the two
    // dropdowns need it: the text boxes keep their own text and are read when Save is pressed.
    auto draft = std::make_shared<Draft>();
    const json::object loaded = entry ? *entry : json::object();
    const J e(loaded);
    // A new service, or an entry without a type, starts as a consultation, and without a category
    // as general medicine. An entry with serviceType "LAB" would keep "LAB", as the default
    // applies to an empty value alone.
    draft->type = e["serviceType"].str().isEmpty() ? QStringLiteral("CONSULTATION") : e["serviceType"].str();
    draft->category = e["serviceCategory"].str().isEmpty() ? QStringLiteral("GENERAL_MEDICINE") : e["serviceCategory"].str();
    // A holder for the dialog's redraw function, empty until the dialog supplies one. The boxes
    // are made earlier and share the holder, which is why they test it before calling: setting
    // their first text may already report a change.
    auto redraw = std::make_shared<std::function<void()>>();
    QPointer<QWidget> form = column(8);
    QVBoxLayout *layout = columnOf(form);
    // Makes one labelled box filled from the entry. `follow` is set for code and name, the two
    // that decide whether Save is enabled, so that typing there has the dialog check again;
    // specialty and description do not affect it. The returned pointer turns null if the box is
    // deleted before it is read.
    auto field = [&](const QString &label, const char *name, const char *key, bool follow) {
        TextField *f = tf({.onChanged = [redraw, follow](const QString &) {
            if (follow && *redraw)
                (*redraw)();
        }});
        f->setText(e[key].str());
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(label);
        layout->addWidget(labelled(*this, label, f));
        return QPointer<TextField>(f);
    };
    QPointer<TextField> code = field(QStringLiteral("Code"), "catalogCode", "serviceCode", true);
    QPointer<TextField> name = field(QStringLiteral("Name"), "catalogName", "serviceName", true);
    QComboBox *type = dd(draft->type, codeOptions(_list("serviceTypes"), NetKit::friendly), [draft](std::optional<QString> v) {
        if (v)
            draft->type = *v;
    });
    type->setObjectName(QStringLiteral("catalogType"));
    layout->addWidget(labelled(*this, QStringLiteral("Type"), type));
    QComboBox *category = dd(draft->category, codeOptions(_list("serviceCategories"), NetKit::friendly), [draft](std::optional<QString> v) {
        if (v)
            draft->category = *v;
    });
    category->setObjectName(QStringLiteral("catalogCategory"));
    layout->addWidget(labelled(*this, QStringLiteral("Category"), category));
    QPointer<TextField> specialty = field(QStringLiteral("Specialty"), "catalogSpecialty", "specialty", false);
    QPointer<TextField> description = field(QStringLiteral("Description"), "catalogDescription", "description", false);

    DialogOptions options;
    options.enabled = [code, name] { return code && name && !code->text().isEmpty() && !name->text().isEmpty(); };
    // Whether there is an id decides everything after this: PATCH or POST, and how the check finds
    // the entry in the list.
    const std::optional<QString> id = entry ? std::optional<QString>(e["id"].str()) : std::nullopt;
    // The body is built at the press, so it holds the values of that moment and the check compares
    // against exactly what was sent.
    Action save = [this, id, draft, code, name, specialty, description]() -> QCoro::Task<void> {
        const json::object body = catalogEntryBody(code ? code->text() : QString(), name ? name->text() : QString(), draft->type, draft->category,
                                                   specialty ? specialty->text() : QString(), description ? description->text() : QString());
        // Saved when the entry (a new one found by its code) holds the code and name sent.
        const WriteCheck check = readBack(QStringLiteral("the service"), [id, body](const Records &now) -> std::optional<bool> {
            // Finding the entry is not enough; both code and name must match. Example: "XR1" named
            // "X-ray" is renamed "Chest X-ray" and the answer is lost. The entry is found by its
            // id, but while its name still reads "X-ray" the change counts as not saved.
            const QString code = J(body)["serviceCode"].str();
            for (const json::object &r : now)
                if (id ? J(r)["id"].str() == *id : J(r)["serviceCode"].str() == code)
                    return J(r)["serviceCode"].str() == code && J(r)["serviceName"].str() == J(body)["serviceName"].str();
            return id ? std::nullopt : std::optional<bool>(false);
        });
        // The coroutine is a lambda without captures that gets everything as parameters.
        // Parameters are copied into the coroutine's own frame, while captures stay in the lambda
        // object and would be gone if that object were destroyed during a wait.
        return [](ServiceDirectoryTab *self, std::optional<QString> id, json::object body, WriteCheck check) -> QCoro::Task<void> {
            auto running = guarded(self, self->runHeld(self->m_writing, [self, id, body] {
                return discarded(id ? self->call(QStringLiteral("PATCH"), ApiPath("/api/network/service-catalog/{}", *id), json::value(body))
                                    : self->call(QStringLiteral("POST"), ApiPath(QStringLiteral("/api/network/service-catalog")), json::value(body)));
            }, QStringLiteral("Service saved"), check));
            if (co_await std::move(running))
                spawn(self, self->_load());
        }(this, id, body, check);
    };
    auto shown = guarded(this, dialog(entry ? QStringLiteral("Edit service") : QStringLiteral("New service"), keptBody(form, redraw),
                                      QStringLiteral("Save"), std::move(save), options));
    // Waits until the dialog has closed. Then the redraw function is cleared, since it belongs to
    // that dialog and a box that lives a little longer could still call it.
    co_await std::move(shown);
    *redraw = nullptr;
}

// Asks first, runs the import on the server, reads the list again and then tells the outcome. The
// button for it stands on the catalogue's bar.
QCoro::Task<void> ServiceDirectoryTab::_publish()
{
    auto asking = guarded(this, ask(QStringLiteral("Publish my Service Catalog"), [](std::function<void()>) -> QWidget * {
        return named(kitText(QStringLiteral("Add every active service from this hospital's own Service Catalog to the network catalogue? "
                                            "Services already added are skipped."),
                             TextRole::Body),
                     QStringLiteral("publishText"));
    }, QStringLiteral("Publish")));
    if (!co_await std::move(asking))
        co_return;
    // Shared, because the write fills it inside a coroutine of its own while this one waits; it is
    // read below to word the message. It stays an empty object if no answer arrives.
    auto reply = std::make_shared<json::object>();
    // Publishing skips what is already there, so a press again is harmless; a catalogue grown
    // since shows it done, one the same size cannot tell.
    const std::size_t before = m_view == QLatin1String("catalog") && m_rows ? (*m_rows)->size() : 0;
    const WriteCheck check = readBack(QStringLiteral("the publishing"), [before](const Records &now) -> std::optional<bool> {
        if (now.size() > before)
            return true;
        return std::nullopt;
    });
    // The outer lambda only starts the inner coroutine and passes it the tab and the reply as
    // parameters, which live in the coroutine's frame for as long as the call runs.
    auto running = guarded(this, runHeld(m_writing, [this, reply]() -> QCoro::Task<void> {
        return [](ServiceDirectoryTab *self, std::shared_ptr<json::object> reply) -> QCoro::Task<void> {
            auto calling = self->call(QStringLiteral("POST"), ApiPath(QStringLiteral("/api/network/service-catalog/import-internal")), json::value(json::object()));
            *reply = co_await std::move(calling);
        }(this, reply);
    }, QString(), check));
    if (!co_await std::move(running))
        co_return;
    // Waited for, unlike the reloads after the other writes, so the message about the import
    // appears when the new entries are already in the list.
    auto reloading = guarded(this, _load());
    co_await std::move(reloading);
    // Found done by the check after a lost answer: the count is unknown, and the check has told.
    if (!jsonio::find(*reply, "imported"))
        co_return;
    toast(publishedText(J(*reply)["imported"].value()));
    toast(QStringLiteral("Done"));
}

// Ties the shared check to this tab: what is read again is the list now shown. The namespace is
// spelled out because this method's own name hides the function, and the record type because it
// cannot be deduced from a lambda.
WriteCheck ServiceDirectoryTab::readBack(QString what, std::function<std::optional<bool>(const Records &)> judge)
{
    return Network::readBack<Records>(std::move(what), [this] { return reloadView(); }, std::move(judge));
}

// Reads through _load(), so the check also refreshes what the user sees. It uses the current
// search and filters too, which is why the judges for edits and decisions answer "cannot tell"
// when the record is not in the list.
QCoro::Task<std::optional<Records>> ServiceDirectoryTab::reloadView()
{
    auto loading = guarded(this, _load());
    co_await std::move(loading);
    // A failed load leaves m_err set, and a switch of view during the wait leaves m_rows unset
    // until its own load ends. In both cases there is nothing to judge by.
    if (m_err || !m_rows)
        co_return std::nullopt;
    // Hands out a copy, so the judge works on records that a later load cannot replace under it.
    co_return **m_rows;
}

// ---- The offerings ------------------------------------------------------------------------------------

QWidget *ServiceDirectoryTab::filterBar()
{
    m_search->setHint(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    // Builds one dropdown. Its first entry has an empty code and stands for no restriction. The
    // choice is read back from m_filters because the dropdown is new on each draw; without that it
    // would fall back to the first entry after every reload.
    auto choice = [this](const QString &key, const QString &first, Options options, int width) {
        Options all{{QString(), first}};
        all.append(options);
        QComboBox *box = dd(pairValue(m_filters, key), all, [this, key](std::optional<QString> value) { setFilter(key, value.value_or(QString())); });
        box->setObjectName(QStringLiteral("filter-") + key);
        box->setAccessibleName(first);
        box->setFixedWidth(width);
        return box;
    };
    // Both lists are empty until readStartLists() has ended, so at first these dropdowns offer
    // their first entry alone.
    Options services;
    for (const json::object &entry : m_catalogOptions)
        services.append({J(entry)["id"].str(), J(entry)["serviceName"].str()});
    Options providers;
    for (const json::object &p : m_providerOptions)
        providers.append({J(p)["id"].str(), agreementProviderLabel(p)});
    // The order in which the widgets are added is their order on screen; flowRow() receives the
    // text boxes mixed with the dropdowns. The boxes are shown first because render() has hidden
    // them.
    QList<QWidget *> bar;
    for (TextField *field : {m_search, m_specialty, m_location, m_maxPrice})
        field->show();
    bar << m_search << choice(QStringLiteral("serviceId"), QStringLiteral("All services"), services, 200)
        << choice(QStringLiteral("category"), QStringLiteral("All categories"), codeOptions(_list("serviceCategories"), NetKit::friendly), 180)
        << m_specialty << choice(QStringLiteral("providerId"), QStringLiteral("All providers"), providers, 200)
        << choice(QStringLiteral("providerType"), QStringLiteral("All provider types"), codeOptions(providerTypes(), NetKit::friendly), 180)
        << m_location << choice(QStringLiteral("availability"), QStringLiteral("Any availability"), codeOptions(_list("availability"), NetKit::friendly), 170)
        << m_maxPrice
        << choice(QStringLiteral("eligibility"), QStringLiteral("Any eligibility"),
                  Options{{QStringLiteral("ELIGIBLE"), QStringLiteral("Eligible")}, {QStringLiteral("INELIGIBLE"), QStringLiteral("Ineligible")}}, 160)
        << choice(QStringLiteral("status"), QStringLiteral("Any status"), codeOptions(_list("providerServiceStatuses"), NetKit::friendly), 170);
    return flowRow(bar, 8, 8);
}

QWidget *ServiceDirectoryTab::offeringsTable()
{
    // Reached for a search without results and also after a failed load, which leaves an empty
    // list; in that case the error line stands above this text.
    if ((*m_rows)->empty())
        return named(kitText(QStringLiteral("No services found."), TextRole::Hint), QStringLiteral("noOfferings"));
    // Names, places and statuses get the room; the buttons' column is held to its widest button
    // (they wrap under one another), and the badge column is sized by its labels.
    Column service{.header = QStringLiteral("Service"), .flex = 4, .text = [](const json::object &o) {
                       const J r(o);
                       return r["providerServiceName"].str().isEmpty() ? r["serviceName"].str() : r["providerServiceName"].str();
                   }};
    service.bold = true;
    service.subline = greySubline([](const json::object &o) { return NetKit::friendly(J(o)["serviceCategory"].str()); });
    // The status badge is sized to the widest status, never cut; a pending change is the small
    // orange line under it.
    Column status{.header = QStringLiteral("Status"), .flex = 3, .text = [](const json::object &o) { return NetKit::friendly(J(o)["status"].str()); }};
    status.kind = CellKind::Badge;
    status.badgeColors = [](const json::object &o) { return NetKit::nbadgeColors(J(o)["status"].str()); };
    // Takes all the statuses the labels know and not those of the rows at hand, so the column
    // keeps its width while filters change the rows.
    for (const QString &code : _list("providerServiceStatuses"))
        status.labels << NetKit::friendly(code);
    status.subline = [](const json::object &o) -> std::optional<QPair<QString, QColor>> {
        if (!J(o)["hasPendingChanges"].flag())
            return std::nullopt;
        return QPair<QString, QColor>(QStringLiteral("changes pending"), KitColors::deepOrange);
    };
    // Three cases: an offering that does not say whether it takes requests gets an empty text, so
    // it is not shown as refusing them; true gives "Online booking" and false "No online booking".
    Column booking{.header = QStringLiteral("Booking"), .flex = 1, .text = [](const json::object &o) {
                       const J r(o);
                       if (!r["acceptsRequests"].has())
                           return QString();
                       return r["acceptsRequests"].flag() ? QStringLiteral("Online booking") : QStringLiteral("No online booking");
                   }};
    booking.kind = CellKind::Badge;
    booking.labels = {QStringLiteral("Online booking"), QStringLiteral("No online booking")};
    // The verdict takes the first line and each reason a line of its own, so an ineligible
    // offering with two reasons is three lines high; the column has to be multiline for that. An
    // offering without eligibility data gets an empty cell.
    Column eligibility{.header = QStringLiteral("Eligibility"), .flex = 4, .text = [](const json::object &o) {
                           const std::optional<OfferingEligibility> e = directoryEligibility(o);
                           if (!e)
                               return QString();
                           return (e->eligible ? QStringLiteral("Eligible") : QStringLiteral("Ineligible"))
                                  + (e->reasons.isEmpty() ? QString() : QStringLiteral("\n") + e->reasons.join(QLatin1Char('\n')));
                       }};
    eligibility.multiline = true;
    // Colours the text as the badges do: the second colour of the badge pair is used. Without
    // eligibility data no colour is given.
    eligibility.color = [](const json::object &o) {
        const std::optional<OfferingEligibility> e = directoryEligibility(o);
        return e ? std::optional<QColor>(NetKit::nbadgeColors(e->eligible ? QStringLiteral("ELIGIBLE") : QStringLiteral("INELIGIBLE")).second)
                 : std::nullopt;
    };
    // The positions in this list are used as bare numbers below: 0, 1, 2, 5 and 7 for the headers
    // that may be shortened and 8 for the buttons. Status, Price and Booking, at 3, 4 and 6, are
    // left out of the first group on purpose. Moving or adding a column means changing those
    // numbers too.
    QList<Column> columns{service,
                          Column{.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &o) { return J(o)["providerName"].str(); }},
                          Column{.header = QStringLiteral("Location"), .flex = 3, .text = [](const json::object &o) { return J(o)["locationName"].str(); }},
                          status,
                          Column{.header = QStringLiteral("Price"), .flex = 2, .text = directoryPrice},
                          Column{.header = QStringLiteral("Est. turnaround"), .flex = 2, .text = directoryTurnaround},
                          booking,
                          eligibility,
                          Column{.header = QString(), .flex = 1}};
    RecordsTable *table = WebKit::table(columns, Records());
    table->setObjectName(QStringLiteral("offerings"));
    // Beside the sidebar at 1280 the badges, prices and buttons take their whole widths and the
    // rest is too narrow for every header: the ones over text may elide (whole in their tooltips)
    // and give their room to the columns that must not be cut.
    for (const int column : {0, 1, 2, 5, 7})
        letHeaderElide(table, column);
    // The cells' buttons first: the rows are then measured once, as they are set.
    table->setButtonCells(8, [this](const json::object &offering) {
        // Which decisions a row offers is worked out from its own record each time the buttons are
        // built, so a reload after a decision brings the buttons that fit the new status.
        CellButtons out;
        // The same decisions as the provider's services panel offers; "Edit" always follows them.
        for (const OfferingDecision &d : offeringDecisions(offering)) {
            // A copy of the code, because the press handler runs long after this loop's list of
            // decisions has gone.
            const QString action = d.action;
            CellButton b{.text = d.label, .look = action == QLatin1String("approve") ? CellButton::Look::Primary : CellButton::Look::Outlined};
            // The row's record, not a copy of it: every row's buttons are built to be measured,
            // and a press reads the record at once.
            b.onPress = [this, row = &offering, action] { spawn(this, _decide(*row, action)); };
            out << b;
        }
        out << CellButton{.text = QStringLiteral("Edit"), .onPress = [this, row = &offering] { spawn(this, _editOffering(*row)); }};
        return out;
    });
    table->setRows(*m_rows);
    growUpTo(table);
    QWidget *box = column(6);
    columnOf(box)->addWidget(table);
    columnOf(box)->addWidget(named(kitText(kTurnaroundNote, TextRole::Hint), QStringLiteral("turnaroundNote")));
    return box;
}

// Carries out approve, reject, activate or deactivate for one offering. Only reject asks for
// something first; the others go straight to the server with an empty object as body.
QCoro::Task<void> ServiceDirectoryTab::_decide(json::object offering, QString action)
{
    json::object body;
    if (action == QLatin1String("reject")) {
        QPointer<QWidget> form = column(6);
        auto *reason = new TextField(1, form);
        reason->setObjectName(QStringLiteral("rejectReason"));
        reason->setAccessibleName(QStringLiteral("Reason"));
        columnOf(form)->addWidget(reason);
        QPointer<TextField> kept(reason);
        DialogOptions options;
        options.destructive = true;
        auto asking = guarded(this, ask(QStringLiteral("Reason for rejecting?"), keptBody(form, std::make_shared<std::function<void()>>()),
                                        QStringLiteral("Reject"), options));
        const bool pressed = co_await std::move(asking);
        // Read before the form is given up, and through a guarded pointer in case the dialog has
        // already deleted the box. Blanks at the ends do not count: "  no " becomes "no", two
        // characters, and the decision ends below.
        const QString text = kept ? kept->text().trimmed() : QString();
        // Comes before the early return, so the form is let go after a cancel as well as after a
        // press.
        if (form)
            form->deleteLater();
        // A reason under three characters ends the decision without a word.
        if (!pressed || text.size() < 3)
            co_return;
        body["reason"] = text.toStdString();
    }
    // The state before the decision is noted now, as the check can only recognise a change by
    // comparing with it. Example: an offering noted as "PENDING" and read again as "ACTIVE" has
    // moved on; one with the same status and the same pending flag has not.
    const QString id = J(offering)["id"].str();
    const QString before = J(offering)["status"].str();
    const bool pendingBefore = J(offering)["hasPendingChanges"].flag();
    // Taken when the offering read again has moved on (its status, or its pending changes
    // settled), or has left a list filtered by status.
    const WriteCheck check = readBack(QStringLiteral("the decision"), [id, before, pendingBefore](const Records &now) -> std::optional<bool> {
        for (const json::object &o : now)
            if (J(o)["id"].str() == id)
                return J(o)["status"].str() != before || J(o)["hasPendingChanges"].flag() != pendingBefore;
        // The offering is not in the list as it was read again, so this judge gives no answer.
        return std::nullopt;
    });
    // The last path serves every action not named before it, so a new kind of decision needs a
    // branch of its own here or it would be sent as a deactivation.
    auto running = guarded(this, runHeld(m_writing, [this, id, action, body] {
        if (action == QLatin1String("approve"))
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/approve", id), json::value(body)));
        if (action == QLatin1String("reject"))
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/reject", id), json::value(body)));
        if (action == QLatin1String("activate"))
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/activate", id), json::value(body)));
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/deactivate", id), json::value(body)));
    }, decisionDoneText(action), check));
    if (co_await std::move(running))
        spawn(this, _load());
}

// The editor works on one shared DirectoryEdit: boxes, switches and dropdowns write into it,
// directoryEditProblem() decides from it whether Save is enabled, and directoryEditBody() turns it
// into the request. The form itself is rebuilt on each redraw and holds nothing that would be
// lost.
QCoro::Task<void> ServiceDirectoryTab::_editOffering(json::object offering)
{
    auto edit = std::make_shared<DirectoryEdit>(directoryEdit(offering));
    auto redraw = std::make_shared<std::function<void()>>();
    // A hidden parent for the boxes while no form shows them. The form is thrown away on each
    // redraw, and boxes left inside it would go with it.
    QPointer<QWidget> keeper = new QWidget(this);
    keeper->hide();
    // Every box lives as long as the dialog: text typed under one pricing type is still there after
    // switching to another and back.
    QHash<QString, QPointer<TextField>> boxes;
    // Makes the box for one key; the key decides which part of the edit it writes to. Apart from
    // price, currency, turnaround and notes, a key is taken as one of the pricing terms in
    // edit->config.
    auto makeBox = [&](const QString &key, const QString &text) {
        auto *f = new TextField(1, keeper);
        f->setObjectName(QStringLiteral("edit-") + key);
        // Set before the signal is connected, so filling the box does not count as an edit. It
        // also keeps the loop over edit->config below from having that container written to while
        // it is being walked.
        f->setText(text);
        connect(f, &TextField::textChanged, keeper, [edit, key, redraw](const QString &now) {
            if (key == QLatin1String("price"))
                edit->price = now;
            else if (key == QLatin1String("currency"))
                edit->currency = now;
            else if (key == QLatin1String("turnaround"))
                edit->turnaround = now;
            else if (key == QLatin1String("notes"))
                edit->notes = now;
            else
                edit->config[key] = now;
            // Redraws at each keystroke, because the problem line under a box and the state of
            // Save both depend on the text.
            if (*redraw)
                (*redraw)();
        });
        boxes.insert(key, f);
    };
    makeBox(QStringLiteral("price"), edit->price);
    makeBox(QStringLiteral("currency"), edit->currency);
    makeBox(QStringLiteral("turnaround"), edit->turnaround);
    makeBox(QStringLiteral("notes"), edit->notes);
    // Makes boxes for all the pricing terms held in the edit, not just those of the current
    // pricing type. `place` fetches a box by key without testing for null, so the keys named by
    // pricingConfigBoxes() must be present in edit->config.
    for (auto it = edit->config.cbegin(); it != edit->config.cend(); ++it)
        makeBox(it.key(), it.value());

    // Called again for each redraw. It first takes the boxes back from the form before, then
    // builds a new form and moves in the ones the pricing type calls for; the rest stay hidden in
    // the keeper with their text.
    BodyBuilder body = [this, edit, boxes, keeper, redraw](std::function<void()> again) -> QWidget * {
        *redraw = again;
        for (const QPointer<TextField> &f : boxes)
            if (f) {
                // Must happen before the new form replaces the old one, or the boxes would be
                // deleted along with it.
                f->hide();
                f->setParent(keeper);
            }
        QWidget *form = column(8);
        QVBoxLayout *layout = columnOf(form);
        // Moves one kept box into the form and shows it. With a rule, a text that breaks it gets a
        // red line beneath; currency and notes are free text and pass none.
        auto place = [&](const QString &key, const QString &label, std::optional<NumberRule> rule) {
            TextField *f = boxes.value(key);
            f->setAccessibleName(label);
            f->show();
            layout->addWidget(labelled(*this, label, f));
            if (rule)
                if (const std::optional<QString> problem = numberProblem(f->text(), *rule)) {
                    QLabel *line = NetKit::errText(problem);
                    line->setObjectName(QStringLiteral("problem-") + key);
                    layout->addWidget(line);
                }
        };
        // The flag is given as a pointer to a member, so one helper serves all four switches. No
        // redraw follows, because nothing else in the form is drawn from these flags.
        auto toggle = [&](const QString &text, bool DirectoryEdit::*flag, const char *name) {
            auto *s = new Switch(text, (*edit).*flag);
            s->setObjectName(QString::fromLatin1(name));
            // The switch itself is the connection's context, so the connection ends with it. The
            // next form makes a new switch and sets it from the edit.
            connect(s, &QCheckBox::toggled, s, [edit, flag](bool on) { (*edit).*flag = on; });
            layout->addWidget(s);
        };
        layout->addWidget(kitText(QStringLiteral("Price and turnaround are optional."), TextRole::Hint));
        QComboBox *availability = dd(edit->availability, codeOptions(_list("availability"), NetKit::friendly), [edit](std::optional<QString> v) {
            if (v)
                edit->availability = *v;
        });
        availability->setObjectName(QStringLiteral("edit-availability"));
        layout->addWidget(labelled(*this, QStringLiteral("Availability"), availability));
        QComboBox *pricing = dd(edit->pricingType, pricingTypes(), [edit, redraw](std::optional<QString> v) {
            if (!v)
                return;
            // The type has to be stored before the redraw, as the rebuilt form chooses its boxes
            // by it. Availability and unit need no redraw: no other part of the form depends on
            // them.
            edit->pricingType = *v;
            if (*redraw)
                (*redraw)();
        });
        pricing->setObjectName(QStringLiteral("edit-pricingType"));
        layout->addWidget(labelled(*this, QStringLiteral("Pricing type"), pricing));
        for (const auto &[key, label] : pricingConfigBoxes(edit->pricingType))
            place(key, label, NumberRule{.field = label});
        toggle(QStringLiteral("Show the pricing on the public Find care page"), &DirectoryEdit::pricePublic, "edit-pricePublic");
        toggle(QStringLiteral("Accept online booking requests"), &DirectoryEdit::acceptsRequests, "edit-acceptsRequests");
        // Some pricing types may have no single price; priceLabel() then gives no label and the
        // box stays in the keeper, ready for a switch back.
        if (const std::optional<QString> label = priceLabel(edit->pricingType))
            place(QStringLiteral("price"), *label, NumberRule{.field = *label});
        place(QStringLiteral("currency"), QStringLiteral("Currency"), std::nullopt);
        place(QStringLiteral("turnaround"), QStringLiteral("Estimated turnaround (optional)"),
              NumberRule{.field = QStringLiteral("Estimated turnaround"), .digits = 6});
        QComboBox *unit = dd(edit->unit, codeOptions(_list("turnaround"), NetKit::friendly), [edit](std::optional<QString> v) {
            if (v)
                edit->unit = *v;
        });
        unit->setObjectName(QStringLiteral("edit-unit"));
        layout->addWidget(labelled(*this, QStringLiteral("Unit"), unit));
        layout->addWidget(kitText(QStringLiteral("Estimated turnaround is an estimate only, not a contracted SLA."), TextRole::Hint));
        toggle(QStringLiteral("Booking required"), &DirectoryEdit::bookingRequired, "edit-bookingRequired");
        toggle(QStringLiteral("Referral required"), &DirectoryEdit::referralRequired, "edit-referralRequired");
        place(QStringLiteral("notes"), QStringLiteral("Notes"), std::nullopt);
        return form;
    };
    DialogOptions options;
    options.width = 520;
    // Looks at the edit and not at the boxes, so the answer does not depend on which of them are
    // in the form at that moment.
    options.enabled = [edit] { return !directoryEditProblem(*edit); };
    const QString id = J(offering)["id"].str();
    const bool pendingBefore = J(offering)["hasPendingChanges"].flag();
    // Everything the write needs is copied or shared into this function. `pendingBefore` is the
    // value from when the editor was opened, since the check has to tell a new pending change from
    // one that was already waiting.
    Action save = [this, id, edit, pendingBefore]() -> QCoro::Task<void> {
        const json::object body = directoryEditBody(*edit);
        // Saved when the offering now waits for approval of a change, or holds what was sent.
        const WriteCheck check = readBack(QStringLiteral("the service"), [id, body, pendingBefore](const Records &now) -> std::optional<bool> {
            // Example: an offering without pending changes that now has them counts as saved, even
            // though its visible values are still the old ones. If changes were already waiting
            // before, that flag proves nothing, and pricing type, availability and notes must all
            // equal what was sent.
            for (const json::object &o : now)
                if (J(o)["id"].str() == id)
                    return (!pendingBefore && J(o)["hasPendingChanges"].flag())
                           || (J(o)["pricingType"].str() == J(body)["pricingType"].str()
                               && J(o)["availabilityType"].str() == J(body)["availabilityType"].str() && J(o)["notes"].str() == J(body)["notes"].str());
            // The edited offering may no longer match the filters in force, so its absence says
            // nothing about whether it was saved.
            return std::nullopt;
        });
        return [](ServiceDirectoryTab *self, QString id, json::object body, WriteCheck check) -> QCoro::Task<void> {
            auto running = guarded(self, self->runHeld(self->m_writing, [self, id, body] {
                return discarded(self->call(QStringLiteral("PATCH"), ApiPath("/api/network/provider-services/{}", id), json::value(body)));
            }, QStringLiteral("Service updated"), check));
            if (co_await std::move(running))
                spawn(self, self->_load());
        }(this, id, body, check);
    };
    const J o(offering);
    // Uses the provider's own name for the service when there is one and the catalogue's name
    // otherwise, the same choice as the "Service" column makes.
    const QString title = QStringLiteral("Edit ") + (o["providerServiceName"].str().isEmpty() ? o["serviceName"].str() : o["providerServiceName"].str());
    auto shown = guarded(this, dialog(title, body, QStringLiteral("Save"), std::move(save), options));
    co_await std::move(shown);
    *redraw = nullptr;
    // The keeper is a child of the tab, so without this each edit would leave one behind, with its
    // boxes, until the tab is closed. It is tested because the tab may have deleted it during the
    // wait.
    if (keeper)
        keeper->deleteLater();
}
