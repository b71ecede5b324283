/*
 * Draws the site templates as cards and runs the dialogs that create, edit, delete and deploy
 * them. The constructor draws an empty page and starts _init, which reads the sites, takes the
 * organisation id from the first one and then starts _load for the templates. The writes go to the
 * server and, on success, lead back through _load, or through _init after a deploy, because that
 * adds a site. render() rebuilds the whole page from m_templates and m_message, so a method
 * changes those first and draws afterwards. The create and deploy writes share m_creating with the
 * buttons that open them.
 */
#include "screens/orgsetup/templates_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/flow_row.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SetupParts::idOf;
using SetupParts::iconButton;
using SetupParts::Redraw;

} // namespace

TemplatesScreen::TemplatesScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("templatesScreen"));
    // render() puts its view into m_body, so the body has to exist before the first draw. That
    // draw comes before any answer, which gives the page its title and button while _init is still
    // reading.
    m_body = SetupParts::pageBody(this, 14);
    render();
    spawn(this, _init());
}

TemplatesScreen::~TemplatesScreen() = default;

Records TemplatesScreen::mainHospitals(const Records &sites)
{
    // The matches are copied out, so a dialog built on the result does not depend on m_sites
    // staying as it is. No match gives an empty list, which _deploy answers with its "No main
    // hospitals found" entry.
    Records out;
    for (const json::object &s : sites)
        if (J(s)["siteType"].str() == QLatin1String("MAIN_HOSPITAL"))
            out.push_back(s);
    return out;
}

QString TemplatesScreen::createdLine(const json::object &tmpl)
{
    // The conversion to local time can move the day as well as the hour: 22:30 UTC shows as 01:30
    // of the next day at UTC+3.
    const std::optional<QDateTime> when = J(tmpl)["createdAt"].date();
    return QStringLiteral("Created: ") + (when ? when->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString());
}

// ---- Loads --------------------------------------------------------------------------------------

QCoro::Task<void> TemplatesScreen::_init()
{
    // The organisation id changes only when the read succeeds and brings at least one site;
    // otherwise the previous value stays. _deploy runs this again, so m_sites then includes the
    // new clinic.
    if (co_await SetupParts::loadSites(*this, &m_sites) && !m_sites.empty())
        m_orgId = J(m_sites.front())["organizationId"].str();
    render();
    // The template load is started and not awaited, so _init ends before the cards are there.
    // _load draws again when they arrive.
    spawn(this, _load());
}

QCoro::Task<void> TemplatesScreen::_load()
{
    // The ticket is taken before the request goes out. Two saves in quick succession can have two
    // loads under way, and an older answer that arrives last must not replace the newer list.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/site-templates")));
    const Outcome<json::object> got = co_await std::move(asking);
    if (!m_loads.isNewest(ticket))
        co_return;
    applyRows(got, m_templates, m_message);
    render();
}

// ---- Dialogs ------------------------------------------------------------------------------------

QCoro::Task<void> TemplatesScreen::_create()
{
    Redraw redraw;
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    form->addWidget(lbl(QStringLiteral("Template Name *")));
    TextField *name = tf();
    name->setObjectName(QStringLiteral("templateName"));
    // The Create button depends on the name alone, so only the name field triggers the redraw;
    // typing a description cannot change whether the button is enabled.
    connect(name, &TextField::textChanged, body, redraw);
    form->addWidget(name);
    form->addWidget(lbl(QStringLiteral("Description")));
    TextField *description = tf({.hint = QStringLiteral("Optional description")});
    description->setObjectName(QStringLiteral("templateDescription"));
    form->addWidget(description);
    DialogOptions options;
    options.enabled = [name] { return !name->text().trimmed().isEmpty(); };
    // Copied when the dialog opens, so the record is made for the organisation known then, even if
    // a later _init sets m_orgId anew while the dialog is up.
    const QString org = m_orgId;
    Action act = [this, name, description, org]() -> QCoro::Task<void> {
        // The name and description as typed; the clinic's starting settings and roles.
        json::object payload = jobject({{"organizationId", org}, {"name", name->text()}, {"description", description->text()}});
        payload["defaultSettings"] = jobject({{"currency", QStringLiteral("UGX")}, {"language", QStringLiteral("en")}});
        payload["defaultRoles"] = json::array{"RECEPTION", "NURSE", "DOCTOR"};
        payload["isActive"] = true;
        // The missing id makes this a new record, where _edit passes the template's own id.
        // Handing over m_creating ties the save to the same guard as the deploy write.
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/site-templates"), std::nullopt, payload, QStringLiteral("Template created"),
                                             &m_creating);
        // The list is read again only after a successful save; otherwise the cards stay as they
        // were.
        if (co_await std::move(saving))
            co_await _load();
    };
    co_await guarded(this, dialog(QStringLiteral("New Template"), keptBody(body, redraw.fn), QStringLiteral("Create"), act, options));
}

// The record is taken by value because the coroutine waits on the dialog, and a reload in that
// time replaces m_templates. The view t reads from this copy.
QCoro::Task<void> TemplatesScreen::_edit(json::object tmpl)
{
    Redraw redraw;
    const J t(tmpl);
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    form->addWidget(lbl(QStringLiteral("Template Name *")));
    TextField *name = tf();
    name->setObjectName(QStringLiteral("templateName"));
    name->setText(t["name"].str());
    connect(name, &TextField::textChanged, body, redraw);
    form->addWidget(name);
    form->addWidget(lbl(QStringLiteral("Description")));
    TextField *description = tf({.hint = QStringLiteral("Optional description")});
    description->setObjectName(QStringLiteral("templateDescription"));
    description->setText(t["description"].str());
    form->addWidget(description);
    auto *active = new QCheckBox(QStringLiteral("Active"));
    active->setObjectName(QStringLiteral("templateActive"));
    active->setChecked(t["isActive"].flag());
    form->addWidget(active);
    DialogOptions options;
    options.enabled = [name] { return !name->text().trimmed().isEmpty(); };
    const QString id = idOf(tmpl);
    Action act = [this, id, name, description, active]() -> QCoro::Task<void> {
        // Sends the name, the description and the active flag, and leaves out the default settings
        // and roles that _create sets. The name loses its outer spaces, so " Branch " is saved as
        // "Branch".
        json::object payload = jobject({{"name", name->text().trimmed()}, {"description", description->text()}});
        payload["isActive"] = active->isChecked();
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/site-templates"), id, payload, QStringLiteral("Template updated"));
        if (co_await std::move(saving))
            co_await _load();
    };
    co_await guarded(this, dialog(QStringLiteral("Edit Template"), keptBody(body, redraw.fn), QStringLiteral("Save Changes"), act, options));
}

QCoro::Task<void> TemplatesScreen::_delete(json::object tmpl)
{
    // removeRecord gets the question with the template's name in it, the path, the id and the text
    // for success. A true result means the record is gone and the list has to be read again.
    auto removing = SetupParts::removeRecord(*this, QStringLiteral("Delete template \"") + J(tmpl)["name"].str() + QStringLiteral("\"? This cannot be undone."),
                                             QStringLiteral("/api/site-templates"), idOf(tmpl), QStringLiteral("Template deleted"));
    if (co_await std::move(removing))
        co_await _load();
}

QCoro::Task<void> TemplatesScreen::_deploy(json::object tmpl)
{
    Redraw redraw;
    const Records hospitals = mainHospitals(m_sites);
    // Shared rather than copied, because the combo box changes the value while the enabled test
    // and the action read it later. It starts at the first main hospital, or empty when there is
    // none, which keeps Deploy off.
    auto parent = std::make_shared<QString>(hospitals.empty() ? QString() : idOf(hospitals.front()));
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    form->addWidget(kitText(QStringLiteral("Create a new satellite clinic from this template."), TextRole::Hint));
    form->addWidget(lbl(QStringLiteral("Clinic Name *")));
    TextField *name = tf({.hint = QStringLiteral("e.g. Riverside Branch")});
    name->setObjectName(QStringLiteral("clinicName"));
    connect(name, &TextField::textChanged, body, redraw);
    form->addWidget(name);
    form->addWidget(lbl(QStringLiteral("Parent (Main) Hospital *")));
    // The first entry has an empty id and serves as the prompt, so two hospitals give three
    // entries. Choosing the prompt empties *parent and turns Deploy off again.
    Options options{{QString(), hospitals.empty() ? QStringLiteral("No main hospitals found") : QStringLiteral("Select main hospital")}};
    for (const json::object &h : hospitals)
        options.append({idOf(h), J(h)["name"].str()});
    QComboBox *pick = dd(*parent, options, [parent, redraw](std::optional<QString> v) {
        *parent = v.value_or(QString());
        redraw();
    });
    pick->setObjectName(QStringLiteral("parentHospital"));
    form->addWidget(pick);
    DialogOptions opts;
    opts.enabled = [name, parent] { return !name->text().trimmed().isEmpty() && !parent->isEmpty(); };
    const QString id = idOf(tmpl);
    Action act = [this, id, name, parent]() -> QCoro::Task<void> {
        const json::object payload = jobject({{"name", name->text().trimmed()}, {"parentSiteId", *parent}});
        // runHeld performs the POST under m_creating, the guard that _create also uses. The inner
        // action holds its own copies of the id and the payload, so it does not read the dialog's
        // fields.
        auto saving = guarded(this, runHeld(m_creating, [this, id, payload]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/site-templates/{}/apply", id), json::value(payload)));
        }, QStringLiteral("Satellite clinic created")));
        // _init rather than _load: the new clinic belongs in the site list too, and _init goes on
        // to load the templates.
        if (co_await std::move(saving))
            co_await _init();
    };
    co_await guarded(this, dialog(QStringLiteral("Deploy Satellite Clinic"), keptBody(body, redraw.fn), QStringLiteral("Deploy"), act, opts));
}

// ---- Drawing ------------------------------------------------------------------------------------

void TemplatesScreen::render()
{
    QWidget *view = column(14);
    QVBoxLayout *page = columnOf(view);
    QPushButton *add = btn(QStringLiteral("New Template"), [this] { spawn(this, _create()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newTemplate"));
    // Each draw makes new buttons, so each has to be added to the guard again; the ones from the
    // previous view no longer count.
    m_creating.add(add);
    page->addLayout(titleRow(QStringLiteral("Site Templates"), QStringLiteral("Pre-configured templates for rapid satellite onboarding"), {add}));
    MessageBar *bar = messageBar(m_message);
    bar->setObjectName(QStringLiteral("message"));
    page->addWidget(bar);
    if (m_templates.empty()) {
        QLabel *none = center(QStringLiteral("No templates yet. Click \"New Template\" to create one."));
        none->setObjectName(QStringLiteral("noTemplates"));
        page->addWidget(none);
    }
    QList<QWidget *> cards;
    // The click handlers below capture the record by value. They stay valid when a reload replaces
    // m_templates, and each acts on the template its card was drawn from.
    for (const json::object &tmpl : m_templates) {
        const J t(tmpl);
        auto *inner = new QWidget;
        auto *c = new QVBoxLayout(inner);
        c->setSpacing(8);
        auto *top = new QHBoxLayout;
        QLabel *name = kitText(t["name"].str(), TextRole::ListTitle);
        name->setWordWrap(true);
        top->addWidget(name, 1);
        QToolButton *edit = iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Edit"), QStringLiteral("edit"));
        connect(edit, &QToolButton::clicked, this, [this, tmpl] { spawn(this, _edit(tmpl)); });
        top->addWidget(edit);
        QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete"), QStringLiteral("delete"));
        connect(del, &QToolButton::clicked, this, [this, tmpl] { spawn(this, _delete(tmpl)); });
        top->addWidget(del);
        c->addLayout(top);
        const QString description = t["description"].str();
        QLabel *about = kitText(description.isEmpty() ? QStringLiteral("No description") : description, TextRole::Note);
        about->setWordWrap(true);
        about->setObjectName(QStringLiteral("description"));
        c->addWidget(about);
        const bool active = t["isActive"].flag();
        QLabel *badge = active ? webBadge(QStringLiteral("Active"), KitColors::ink, KitColors::white, false)
                               : webBadge(QStringLiteral("Inactive"), KitColors::headerBg, KitColors::ink, false);
        badge->setObjectName(QStringLiteral("status"));
        auto *badgeRow = new QHBoxLayout;
        badgeRow->addWidget(badge);
        badgeRow->addStretch(1);
        c->addLayout(badgeRow);
        QLabel *created = kitText(createdLine(tmpl), TextRole::Note);
        created->setObjectName(QStringLiteral("created"));
        c->addWidget(created);
        QPushButton *deploy = btn(QStringLiteral("Deploy Satellite"), [this, tmpl] { spawn(this, _deploy(tmpl)); },
                                  {.icon = KitIcons::icon(Icon::Layers, KitColors::ink)});
        deploy->setObjectName(QStringLiteral("deploy"));
        m_creating.add(deploy);
        c->addWidget(deploy);
        QFrame *card = webCard(inner, 14);
        // A fixed width keeps the cards equal in the flow row; long names and descriptions wrap
        // inside it instead of widening the card.
        card->setFixedWidth(340);
        card->setObjectName(QStringLiteral("template:") + idOf(tmpl));
        cards << card;
    }
    if (!cards.isEmpty())
        page->addWidget(flowRow(cards, 12, 12));
    // The new view is remembered as m_content so that the next draw can swap it out in turn.
    m_content = swapView(m_body, m_content, view);
}
