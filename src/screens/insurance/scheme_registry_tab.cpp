// The scheme registry tab.
#include "screens/insurance/scheme_registry_tab.h"
#include "screens/insurance/payer_forms.h"
#include "screens/insurance/schemes_parts.h"
#include "screens/insurance/schemes_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <QVBoxLayout>

using namespace schemeparts;
using PayerForms::labelled;

namespace {

// Lists the registered schemes, optionally narrowed to one site, and offers dialogs to add or edit
// a scheme and to set up its credit account. The full list from the server is kept in m_schemes;
// filtering happens locally on each redraw, so changing the site sends no request. Each write goes
// to the server first, and a successful one triggers a fresh load, which replaces the list and
// redraws the tab. Loads may overlap, and a ticket makes sure that only the newest one touches the
// state.
const QString kAll = QStringLiteral("__all__");

} // namespace

// The layout must exist before redraw, which fills it, and before _load, which redraws as soon as
// it starts. The site list is handed in here and is not fetched by this tab.
SchemesTab::SchemesTab(DesktopApi *api, Records sites, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_sites(std::move(sites))
{
    setObjectName(QStringLiteral("schemesTab"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    redraw();
    spawn(this, _load());
}

SchemesTab::~SchemesTab() = default;

QString SchemesTab::_site(const json::object &record) const
{
    // Accepts either spelling of the key. A scheme with neither gives an empty string, which
    // stands for org-wide in the edit form.
    return schemes::firstText(record, {"site_id", "siteId"}).value_or(QString());
}

// Returns copies of the matching schemes and leaves m_schemes untouched. With a particular site
// chosen, org-wide schemes are left out, since their empty site id doesn't equal the filter.
Records SchemesTab::filtered() const
{
    if (m_filter == kAll)
        return m_schemes;
    Records out;
    for (const json::object &s : m_schemes)
        if (_site(s) == m_filter)
            out.push_back(s);
    return out;
}

void SchemesTab::setFilter(const QString &siteId)
{
    // An empty id is turned into the "all" marker, so the filter set here is never empty and
    // cannot match schemes that have no site.
    m_filter = siteId.isEmpty() ? kAll : siteId;
    redraw();
}

// Reads the whole list again. It redraws twice: once to show the loading text and once with the
// result.
QCoro::Task<void> SchemesTab::_load()
{
    // Each load takes a ticket before it waits. If a second load starts while the first is still
    // out, the first finds its ticket outdated when it returns and its answer is dropped,
    // whichever arrives first.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/schemes")));
    // Leaves m_loading set on purpose: the newer load is responsible for clearing it.
    if (!m_loads.isNewest(ticket))
        co_return;
    // A failed read keeps the previous rows, and the loading text is still removed below.
    if (got.value)
        m_schemes = rows(*got.value);
    m_loading = false;
    redraw();
}

void SchemesTab::redraw()
{
    dropContents(m_body);
    // Without any sites there is nothing to filter by, so the selector is left out.
    if (!m_sites.empty()) {
        const Options options = PayerForms::siteOptions(kAll, QStringLiteral("All Sites"), m_sites);
        QComboBox *filter = dd(m_filter, options, [this](std::optional<QString> v) {
            const QString chosen = v.value_or(kAll);
            // setFilter redraws, and that empties the layout holding this very combo box. Queuing
            // the call lets the combo box finish its own callback first.
            QMetaObject::invokeMethod(this, [this, chosen] { setFilter(chosen); }, Qt::QueuedConnection);
        });
        filter->setObjectName(QStringLiteral("siteFilter"));
        filter->setFixedWidth(240);
        QLabel *caption = kitText(QStringLiteral("Filter by Site:"), TextRole::Value);
        caption->setBuddy(filter);
        m_body->addWidget(row({caption, filter, nullptr}));
    }
    // The export works out its rows when asked, through filtered(), so it follows the site filter.
    m_body->addWidget(exportButtons(QStringLiteral("Schemes"), QStringLiteral("Scheme Registry"),
                                    [this] { return autoRows(filtered()); }));
    // One filtered copy serves both the count in the heading and the table, so the two agree.
    const Records shown = filtered();
    QWidget *headingText = heading(QStringLiteral("Scheme Registry (") + QString::number(shown.size()) + QStringLiteral(")"));
    headingText->setObjectName(QStringLiteral("registryHeading"));
    QPushButton *add = btn(QStringLiteral("Add Scheme"), [this] { spawn(this, _form(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addScheme"));
    m_body->addWidget(row({headingText, nullptr, add}));
    // The heading, filter and buttons are already placed by now, so they stay visible during a
    // load; just the table is held back.
    if (m_loading) {
        m_body->addWidget(center(QStringLiteral("Loading…")));
        return;
    }
    // Tests the full list, not the filtered one. With five schemes and none at the chosen site,
    // the heading reads (0) above a table without rows, and this message is not shown.
    if (m_schemes.empty()) {
        QLabel *none = center(QStringLiteral("No schemes registered yet."));
        none->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(none);
        return;
    }
    QList<Column> columns = {
        {.header = QStringLiteral("Name"), .flex = 3, .text = [](const json::object &r) { return J(r)["name"].str(); }, .bold = true},
        {.header = QStringLiteral("Type"), .flex = 1, .text = [](const json::object &r) { return J(r)["type"].str(); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &) { return tone(KitColors::Tones::plain); }},
        {.header = QStringLiteral("Contact"), .flex = 2,
         .text = [](const json::object &r) { return schemes::firstText(r, {"contact_name", "contact_email"}).value_or(QStringLiteral("-")); },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
        {.header = QStringLiteral("Deposit Balance"), .flex = 2, .text = [](const json::object &r) { return schemes::balanceText(r); },
         .align = Qt::AlignRight | Qt::AlignVCenter, .bold = true,
         .color = [](const json::object &r) { return std::optional<QColor>(schemes::balanceColour(r)); }},
        {.header = QStringLiteral("Credit Limit"), .flex = 2, .text = [](const json::object &r) { return schemes::limitText(r); },
         .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
        {.header = QStringLiteral("Status"), .flex = 1,
         .text = [](const json::object &r) { return schemes::isActive(r) ? QStringLiteral("Active") : QStringLiteral("Inactive"); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &r) { return tone(schemes::isActive(r) ? KitColors::Tones::green : KitColors::Tones::grey); }},
        // The three actions as painted buttons (the Actions column's width shared out): no widget per row.
        {.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Edit"); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _form(r)); }},
        {.header = QString(), .flex = 2,
         .text = [](const json::object &r) { return schemes::isActive(r) ? QStringLiteral("Deactivate") : QStringLiteral("Activate"); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _toggle(r)); }},
        {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Credit"); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _credit(J(r)["id"].str())); }},
    };
    RecordsTable *view = table(columns, shown);
    view->setObjectName(QStringLiteral("schemesTable"));
    m_body->addWidget(view);
}

// Flips the state seen in the row: an active scheme sends isActive false, an inactive one sends
// true. The row's label changes only after the reload that follows a successful write.
QCoro::Task<void> SchemesTab::_toggle(json::object record)
{
    const QString id = J(record)["id"].str();
    const bool next = !schemes::isActive(record);
    if (co_await sendWrite(*this, QStringLiteral("PATCH"), ApiPath("/api/schemes/{}", id), json::object{{"isActive", next}}))
        co_await _load();
}

// One dialog serves both cases: no record means a new scheme, a record means editing that one. The
// record is taken by value because the coroutine outlives the table's reference to the row.
QCoro::Task<void> SchemesTab::_form(std::optional<json::object> record)
{
    // Holds the drop-down choices outside the widgets, since the body builder creates new combo
    // boxes each time it runs. The initial values are what a new scheme starts with.
    struct Form
    {
        QString type = QStringLiteral("INSURER");
        QString site;
        QString cycle = QStringLiteral("MONTHLY");
    };
    auto form = std::make_shared<Form>();
    const bool editing = record.has_value();
    // For a new scheme this is an empty object, so the id read from it further down is used only
    // when editing.
    const json::object r = record.value_or(json::object());
    QPointer<TextField> name = tf();
    QPointer<TextField> contactName = tf();
    QPointer<TextField> contactEmail = tf();
    QPointer<TextField> phone = tf();
    QPointer<TextField> address = tf({.lines = 2});
    name->setObjectName(QStringLiteral("schemeName"));
    contactName->setObjectName(QStringLiteral("schemeContactName"));
    contactEmail->setObjectName(QStringLiteral("schemeContactEmail"));
    phone->setObjectName(QStringLiteral("schemePhone"));
    address->setObjectName(QStringLiteral("schemeAddress"));
    // Filling the fields before textChanged is connected below means that the prefilled name
    // doesn't ask for a redraw.
    if (editing) {
        name->setText(J(r)["name"].str());
        contactName->setText(schemes::firstText(r, {"contact_name", "contactName"}).value_or(QString()));
        contactEmail->setText(schemes::firstText(r, {"contact_email", "contactEmail"}).value_or(QString()));
        phone->setText(schemes::firstText(r, {"contact_phone", "contactPhone"}).value_or(QString()));
        address->setText(J(r)["address"].str());
        // A record without a type keeps the INSURER default, just as a missing billing cycle falls
        // back to MONTHLY.
        if (J(r)["type"].has())
            form->type = J(r)["type"].str();
        form->site = _site(r);
        form->cycle = schemes::firstText(r, {"billing_cycle", "billingCycle"}).value_or(QStringLiteral("MONTHLY"));
    }
    // The order is a contract: the body and the save action pick fields by index, from 0 for the
    // name to 4 for the address. Moving an entry would send text under the wrong key.
    const QList<QPointer<TextField>> fields = {name, contactName, contactEmail, phone, address};
    // An empty function until the dialog first builds its body. It is shared so that the handler
    // connected now can call the redraw that is only known later.
    auto redrawNow = std::make_shared<std::function<void()>>();
    // The confirm button depends on the name, so each change to it asks the dialog to redraw. The
    // other fields don't affect the button and need no such link.
    connect(name, &TextField::textChanged, name, [redrawNow] {
        if (*redrawNow)
            (*redrawNow)();
    });
    const Records sites = m_sites;
    // May run several times. It places the same text fields each time but builds the drop-downs
    // afresh from form, so earlier choices are shown again.
    BodyBuilder body = [this, form, fields, sites, redrawNow](std::function<void()> redraw) -> QWidget * {
        *redrawNow = redraw;
        QWidget *box = ::column(8);
        QVBoxLayout *column = columnOf(box);
        column->addWidget(labelled(*this, QStringLiteral("Name"), fields[0]));
        QComboBox *type = dd(form->type, {{QStringLiteral("INSURER"), QStringLiteral("Insurer")}, {QStringLiteral("CORPORATE"), QStringLiteral("Corporate")}},
                             [form](std::optional<QString> v) {
                                 if (v)
                                     form->type = *v;
                             });
        type->setObjectName(QStringLiteral("schemeType"));
        column->addWidget(labelled(*this, QStringLiteral("Type"), type));
        if (!sites.empty()) {
            // The org-wide entry has an empty id, which the save action turns into null.
            const Options options = PayerForms::siteOptions(QString(), QStringLiteral("Org-wide (all sites)"), sites);
            QComboBox *site = dd(form->site, options, [form](std::optional<QString> v) {
                if (v)
                    form->site = *v;
            });
            site->setObjectName(QStringLiteral("schemeSite"));
            column->addWidget(labelled(*this, QStringLiteral("Site (optional — leave blank for org-wide)"), site));
        }
        column->addWidget(pairRow(labelled(*this, QStringLiteral("Contact Name"), fields[1]),
                                  labelled(*this, QStringLiteral("Contact Email"), fields[2])));
        QComboBox *cycle = dd(form->cycle,
                              {{QStringLiteral("WEEKLY"), QStringLiteral("Weekly")}, {QStringLiteral("MONTHLY"), QStringLiteral("Monthly")},
                               {QStringLiteral("QUARTERLY"), QStringLiteral("Quarterly")}, {QStringLiteral("ANNUALLY"), QStringLiteral("Annually")}},
                              [form](std::optional<QString> v) {
                                  if (v)
                                      form->cycle = *v;
                              });
        cycle->setObjectName(QStringLiteral("schemeCycle"));
        column->addWidget(pairRow(labelled(*this, QStringLiteral("Phone"), fields[3]), labelled(*this, QStringLiteral("Billing Cycle"), cycle)));
        column->addWidget(labelled(*this, QStringLiteral("Address"), fields[4]));
        return box;
    };
    // The pointers become null if the dialog's widgets are destroyed; reading through this helper
    // then gives an empty string instead of a crash.
    auto textOf = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    const QString id = J(r)["id"].str();
    Action save = [this, form, fields, textOf, editing, id]() -> QCoro::Task<void> {
        json::object sent;
        sent["name"] = text(textOf(fields[0]));
        sent["type"] = text(form->type);
        // Sent even when no site is chosen: null states org-wide explicitly, so an edit can also
        // remove a site set earlier.
        sent["siteId"] = form->site.isEmpty() ? json::value(nullptr) : text(form->site);
        sent["contactName"] = text(textOf(fields[1]));
        sent["contactEmail"] = text(textOf(fields[2]));
        sent["contactPhone"] = text(textOf(fields[3]));
        sent["address"] = text(textOf(fields[4]));
        sent["billingCycle"] = text(form->cycle);
        // Editing patches the existing scheme by id, while a new one is posted to the collection.
        // Both send the same fields, and just one of the two calls is made.
        auto sending = editing ? sendWrite(*this, QStringLiteral("PATCH"), ApiPath("/api/schemes/{}", id), sent)
                               : sendWrite(*this, QStringLiteral("POST"), ApiPath("/api/schemes"), sent);
        if (co_await std::move(sending))
            co_await _load();
    };
    // A name made of spaces alone counts as empty and keeps the button disabled.
    DialogOptions options{.enabled = [name] { return name && !name->text().trimmed().isEmpty(); }, .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(editing ? QStringLiteral("Edit Scheme") : QStringLiteral("New Scheme"), body,
                                  editing ? QStringLiteral("Update Scheme") : QStringLiteral("Create Scheme"), save, options));
    // Must list the same inputs as were created above; those that never got a place in the dialog
    // are handled here once it has ended.
    dropUnplaced({name.data(), contactName.data(), contactEmail.data(), phone.data(), address.data()});
}

// Asks for a single amount. The scheme id is held by value, so the request goes to the row that
// was pressed even if the table is rebuilt while the dialog is open.
QCoro::Task<void> SchemesTab::_credit(QString schemeId)
{
    QPointer<TextField> limit = tf({.number = true});
    limit->setObjectName(QStringLiteral("creditLimit"));
    // The redraw function is ignored because nothing in this body depends on what is typed.
    BodyBuilder body = [this, limit](std::function<void()>) -> QWidget * {
        return labelled(*this, QStringLiteral("Credit Limit (UGX)"), limit);
    };
    Action save = [this, limit, schemeId]() -> QCoro::Task<void> {
        const QString typed = limit ? limit->text() : QString();
        // The limit is sent as the typed text, not converted to a number here. After success, the
        // reload brings in the figures shown in the table.
        if (co_await sendWrite(*this, QStringLiteral("POST"), ApiPath("/api/schemes/{}/credit-account", schemeId),
                               json::object{{"creditLimit", text(typed)}}))
            co_await _load();
    };
    DialogOptions options{.awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Setup Credit Account"), body, QStringLiteral("Create Credit Account"), save, options));
    dropUnplaced({limit.data()});
}
