/*
 * Shows an organisation's sites as main hospitals with their satellite clinics beneath, and lets
 * the user add, edit, switch on or off and delete them. The whole view is redrawn by render() from
 * the site list, the message and the loading flag, so code that changes one of these has to draw
 * again. Each write goes through _change(), which holds m_changing, sends the request and reloads
 * the list through _load() before it lets go. Tickets keep a slow, older reply from replacing a
 * newer one.
 */
#include "screens/orgsetup/sites_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kMain = QStringLiteral("MAIN_HOSPITAL");

using SetupParts::idOf;

// What was typed into the site dialog, kept as it changes: the dialog has gone when it is read.
struct SiteForm
{
    QString name;
    QString code;
    // Stays empty for an edit, and for a new clinic when there is no hospital to choose.
    std::optional<QString> parentId;
};

} // namespace

SitesScreen::SitesScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("sitesScreen"));
    // The page body has to exist before the first render(), which puts its view there; that first
    // draw happens before the site list has been read.
    m_body = SetupParts::pageBody(this, 16);
    render();
    spawn(this, _load());
}

SitesScreen::~SitesScreen() = default;

// Decides which sites stand at the top of the tree and which can be a parent in the create dialog.
// Either test is enough: the type is the text "MAIN_HOSPITAL", or there is no parent. A
// "SATELLITE_CLINIC" without a parentSiteId therefore counts as main, and so does a
// "MAIN_HOSPITAL" that has one.
bool SitesScreen::_isMain(const json::object &site)
{
    const J s(site);
    if (s["siteType"].str() == kMain && s["siteType"].isString())
        return true;
    return !s["parentSiteId"].has();
}

// Gives the day in the computer's own time zone, or an empty text when there is no readable date.
// A moment of 23:30 UTC on 9 March 2024 reads 10/03/2024 on a computer set to UTC+2.
QString SitesScreen::_date(const J &value)
{
    const std::optional<QDateTime> at = value.date();
    if (!at)
        return {};
    return at->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

// Takes the organisation from the first site, which relies on the listed sites all belonging to
// one organisation. There is no answer until a site has been read.
std::optional<QString> SitesScreen::_orgId() const
{
    if (m_sites.empty())
        return std::nullopt;
    return J(m_sites.front())["organizationId"].str();
}

// Reads the sites and draws them. It runs at start-up and again after each successful change, when
// the hold in _change() is still taken, so the buttons it draws then are disabled.
QCoro::Task<void> SitesScreen::_load()
{
    // Taken before the request goes out, so that the order in which loads started, not the order
    // of their replies, decides which one counts.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto loading = guarded(this, attempt(this, [this, ticket]() -> QCoro::Task<void> {
        auto asking = guarded(this, api()->listSites());
        const json::object reply = co_await std::move(asking);
        if (!m_loads.isNewest(ticket))
            co_return; // a newer load decides what is shown
        m_sites = rows(reply);
        // A successful read also clears an earlier error or validation message.
        m_message.reset();
    }, [this, ticket](const QString &error) {
        // A failure keeps the sites already read and only adds the message; an outdated load may
        // not report one.
        if (m_loads.isNewest(ticket))
            m_message = error;
    }));
    co_await std::move(loading);
    m_loading = false;
    render();
}

// Puts a message on the page, where it stays until a load succeeds or another message replaces it.
void SitesScreen::_fail(const QString &text)
{
    m_message = text;
    render();
}

// Runs one write at a time: a second action that arrives during the first is dropped without a
// message. A failed action shows its error and skips the reload, so the list on display stays as
// it was.
QCoro::Task<void> SitesScreen::_change(Action action)
{
    std::optional<BusyGuard::Hold> hold = m_changing.tryHold();
    if (!hold)
        co_return;
    // Drawn after the hold is taken, because the action buttons read m_changing only when they are
    // built.
    render();
    auto changing = guarded(this, attempt(this, std::move(action), [this](const QString &error) { _fail(error); }));
    const bool done = co_await std::move(changing);
    if (done) {
        // The reload runs inside the hold, so no new change can start from rows that are about to
        // be replaced.
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
    // Released before the last draw; in the other order the new buttons would be built disabled
    // and stay so.
    hold.reset();
    render();
}

QCoro::Task<void> SitesScreen::addSatellite()
{
    return _siteDialog(std::nullopt);
}

// One dialog serves both uses: no site means a new satellite clinic, a site means an edit of its
// name and code. The site comes by value because the coroutine still needs it after the dialog,
// when m_sites may have been replaced.
QCoro::Task<void> SitesScreen::_siteDialog(std::optional<json::object> site)
{
    if (m_changing.isBusy())
        co_return; // the change on its way reloads the list first
    const bool creating = !site.has_value();
    // Shared between this coroutine and the fields' callbacks, each of which keeps its own
    // reference to it.
    auto form = std::make_shared<SiteForm>();
    Options parents;
    if (creating) {
        for (const json::object &s : m_sites)
            if (_isMain(s))
                parents.append({J(s)["id"].str(), J(s)["name"].str()});
        // Preselects the first hospital, so leaving the picker untouched still sends a parent.
        if (!parents.isEmpty())
            form->parentId = parents.front().first;
    } else {
        form->name = J(*site)["name"].str();
        form->code = J(*site)["code"].str();
    }

    // One body for the dialog's life: the parent choice changes nothing else in it.
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    if (creating) {
        QLabel *lead = kitText(QStringLiteral("Add a new satellite clinic to your network."), TextRole::Hint);
        lead->setWordWrap(true);
        column->addWidget(lead);
        column->addSpacing(6);
    }
    column->addWidget(lbl(creating ? QStringLiteral("Clinic Name") : QStringLiteral("Site Name")));
    TextField *name = tf({.hint = creating ? QStringLiteral("e.g. Downtown Clinic") : QString(),
                          .onChanged = [form](const QString &t) { form->name = t; }});
    name->setObjectName(QStringLiteral("siteName"));
    name->setText(form->name);
    column->addWidget(name);
    column->addSpacing(6);
    column->addWidget(lbl(creating ? QStringLiteral("Code") : QStringLiteral("Site Code")));
    TextField *code = tf({.hint = creating ? QStringLiteral("e.g. SAT-DT-001") : QString(),
                          .onChanged = [form](const QString &t) { form->code = t; }});
    code->setObjectName(QStringLiteral("siteCode"));
    code->setText(form->code);
    column->addWidget(code);
    if (creating) {
        column->addSpacing(6);
        column->addWidget(lbl(QStringLiteral("Parent Hospital")));
        QComboBox *parent = dd(form->parentId.value_or(QString()), parents,
                               [form](std::optional<QString> chosen) { form->parentId = std::move(chosen); });
        parent->setObjectName(QStringLiteral("parentHospital"));
        column->addWidget(parent);
    }
    name->setFocus();

    auto asking = guarded(this, ask(creating ? QStringLiteral("Create Satellite Clinic") : QStringLiteral("Edit Site"),
                                    [body](std::function<void()>) -> QWidget * { return body; },
                                    creating ? QStringLiteral("Create") : QStringLiteral("Save Changes")));
    const bool pressed = co_await std::move(asking);
    if (!pressed)
        co_return;
    // Trimmed before the check, so a name of spaces only counts as missing, and " Downtown " is
    // sent as "Downtown".
    const QString typedName = form->name.trimmed();
    const QString typedCode = form->code.trimmed();
    if (typedName.isEmpty() || typedCode.isEmpty()) {
        // The dialog has closed by now, so the message goes on the page; what was typed is
        // dropped, and the next dialog starts afresh.
        _fail(QStringLiteral("Name and code are required."));
        co_return;
    }
    if (creating) {
        const std::optional<QString> org = _orgId();
        const std::optional<QString> parentId = form->parentId;
        // The values are copied into the action rather than referenced, so it does not depend on
        // the form or the dialog.
        co_await _change([this, org, typedName, typedCode, parentId]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/sites"),
                                  jobject({{"organizationId", org},
                                           {"name", typedName},
                                           {"code", typedCode},
                                           {"siteType", "SATELLITE_CLINIC"},
                                           {"parentSiteId", parentId},
                                           {"isActive", true}})));
        });
    } else {
        const QString id = idOf(*site);
        // Only the two edited fields are sent; type, parent and status are left out of the
        // request.
        co_await _change([this, id, typedName, typedCode]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/sites/{}", id),
                                  jobject({{"name", typedName}, {"code", typedCode}})));
        });
    }
}

// Sends the opposite of the status shown. Only an explicit false counts as inactive, so a site
// with no isActive is shown as "Active" and this sends false for it. It needs no busy check of its
// own, since _change() makes one before sending.
QCoro::Task<void> SitesScreen::_toggle(json::object site)
{
    const bool activate = J(site)["isActive"].isFalse();
    const QString id = idOf(site);
    co_await _change([this, id, activate]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/sites/{}", id), jobject({{"isActive", activate}})));
    });
}

QCoro::Task<void> SitesScreen::_delete(json::object site)
{
    // Checked before asking, so nobody confirms a delete that could not start; _change() checks
    // again afterwards, as another change may have begun while the question was open.
    if (m_changing.isBusy())
        co_return;
    const QString name = J(site)["name"].str();
    auto asking = guarded(this, ask(QStringLiteral("Delete \"") + name + QStringLiteral("\"?"),
                                    [](std::function<void()>) -> QWidget * {
                                        QLabel *text = kitText(QStringLiteral("This only works for a site with no records. "
                                                                              "Otherwise deactivate it."),
                                                               TextRole::Body);
                                        text->setWordWrap(true);
                                        return text;
                                    },
                                    QStringLiteral("Delete"), {.destructive = true}));
    const bool pressed = co_await std::move(asking);
    if (!pressed)
        co_return;
    const QString id = idOf(site);
    co_await _change([this, id]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/sites/{}", id)));
    });
}

void SitesScreen::_menu(const json::object &site, QWidget *anchor)
{
    // The menu belongs to the screen, not to the button, because a choice can redraw the view that
    // holds the button while exec() is still running.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("siteActions"));
    QAction *edit = menu.addAction(KitIcons::icon(Icon::Pencil, KitColors::grey), QStringLiteral("Edit Details"));
    edit->setObjectName(QStringLiteral("edit"));
    const bool inactive = J(site)["isActive"].isFalse();
    QAction *toggle = menu.addAction(KitIcons::icon(Icon::Power, KitColors::grey),
                                     inactive ? QStringLiteral("Activate") : QStringLiteral("Deactivate"));
    toggle->setObjectName(QStringLiteral("toggle"));
    QAction *remove = menu.addAction(KitIcons::icon(Icon::Trash, KitColors::red), QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("delete"));
    menu.setProperty("danger", QStringLiteral("delete"));
    // Each action copies the site: the reference passed in leads back to the button's own click
    // handler, which goes when the button is deleted.
    connect(edit, &QAction::triggered, this, [this, site] { spawn(this, _siteDialog(site)); });
    connect(toggle, &QAction::triggered, this, [this, site] { spawn(this, _toggle(site)); });
    connect(remove, &QAction::triggered, this, [this, site] { spawn(this, _delete(site)); });
    // Opens at the button's lower left corner and blocks here, in its own event loop, until the
    // menu closes.
    menu.exec(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

// ---- Drawing --------------------------------------------------------------------------------

QWidget *SitesScreen::_count(const QString &label, qsizetype number, const QColor &colour)
{
    QWidget *card = stat(label, QString::number(number), colour);
    // The label is part of the object name, as in "count:Total Sites", so changing the wording
    // also changes the name a lookup needs.
    card->setObjectName(QStringLiteral("count:") + label);
    return card;
}

QWidget *SitesScreen::_statusChip(const json::object &site)
{
    // The same test as in _menu() and _toggle(), which keeps the chip, the menu's wording and the
    // value sent in agreement.
    const bool inactive = J(site)["isActive"].isFalse();
    QLabel *chip = toneBadge(inactive ? QStringLiteral("Inactive") : QStringLiteral("Active"),
                             inactive ? KitColors::Tones::red : KitColors::Tones::green);
    chip->setObjectName(QStringLiteral("status"));
    return chip;
}

QWidget *SitesScreen::_actionsButton(const json::object &site)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("siteActions"));
    button->setIcon(KitIcons::icon(Icon::More, KitColors::grey));
    button->setToolTip(QStringLiteral("Site actions"));
    button->setAutoRaise(true);
    // Fixed when the button is built, not updated later; _change() therefore redraws both after
    // taking the hold and after releasing it.
    button->setEnabled(!m_changing.isBusy());
    connect(button, &QToolButton::clicked, this, [this, site, button] { _menu(site, button); });
    return button;
}

// Draws one hospital's heading row and, under it, the clinics it is given, in their given order.
// The caller picks the clinics; nothing here checks that they belong to the hospital.
QWidget *SitesScreen::_hospitalBlock(const json::object &hospital, const Records &satellites)
{
    const J h(hospital);
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("hospital:") + h["id"].str());
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Building, KitColors::blue).pixmap(22, 22));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    QLabel *name = kitText(h["name"].str(), TextRole::NameTitle);
    name->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(name);
    QLabel *code = webBadge(h["code"].str());
    code->setObjectName(QStringLiteral("code"));
    nameRow->addWidget(code);
    nameRow->addWidget(_statusChip(hospital));
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    QLabel *created = kitText(QStringLiteral("Main Hospital • Created ") + _date(h["createdAt"]), TextRole::Hint);
    created->setObjectName(QStringLiteral("created"));
    names->addWidget(created);
    top->addLayout(names, 1);
    top->addWidget(_actionsButton(hospital), 0, Qt::AlignTop);
    column->addLayout(top);

    // The clinics, indented behind a thin vertical rule.
    auto *under = new QHBoxLayout;
    under->setContentsMargins(10, 0, 0, 0);
    under->setSpacing(18);
    auto *line = new QFrame;
    line->setProperty("kit", "rule"); // the kit's faint rule, standing up
    line->setFixedWidth(1);
    line->setObjectName(QStringLiteral("treeRule"));
    under->addWidget(line);
    auto *clinics = new QVBoxLayout;
    clinics->setSpacing(8);
    // A hospital without clinics still gets the vertical rule, with this hint beside it.
    if (satellites.empty()) {
        QLabel *none = kitText(QStringLiteral("No satellite clinics assigned."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noSatellites"));
        clinics->addWidget(none);
    }
    for (const json::object &clinic : satellites) {
        const J c(clinic);
        auto *row = new QWidget;
        // The names "name", "status" and "siteActions" recur in the heading and in each clinic
        // row, so a lookup for one clinic should start from its own "satellite:<id>" row.
        row->setObjectName(QStringLiteral("satellite:") + c["id"].str());
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(10);
        auto *pin = new QLabel;
        pin->setPixmap(KitIcons::icon(Icon::MapPin, KitColors::grey).pixmap(18, 18));
        r->addWidget(pin, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *clinicName = kitText(c["name"].str(), TextRole::Value);
        clinicName->setObjectName(QStringLiteral("name"));
        texts->addWidget(clinicName);
        texts->addWidget(kitText(QStringLiteral("Satellite Clinic • ") + c["code"].str(), TextRole::Note));
        r->addLayout(texts, 1);
        r->addWidget(_statusChip(clinic), 0, Qt::AlignVCenter);
        r->addWidget(_actionsButton(clinic), 0, Qt::AlignVCenter);
        clinics->addWidget(row);
    }
    under->addLayout(clinics, 1);
    column->addLayout(under);
    return block;
}

// Builds a complete new view from the current state and swaps it in, so no widget from an earlier
// draw is updated in place. Pointers to widgets inside the view must not be kept across a call.
void SitesScreen::render()
{
    QWidget *view = column(16);
    QVBoxLayout *column = columnOf(view);
    if (m_loading) {
        QProgressBar *bar = thinProgress(0);
        bar->setObjectName(QStringLiteral("loadingBar"));
        column->addWidget(bar);
    }
    if (m_message) {
        MessageBar *bar = messageBar(m_message);
        bar->setObjectName(QStringLiteral("message"));
        column->addWidget(bar);
    }

    // Split once: the hospitals in list order, and every other site.
    Records hospitals;
    Records others;
    // Each site lands in exactly one list, so the last two counts add up to the first: five sites
    // of which two pass _isMain() show 5, 2 and 3.
    for (const json::object &site : m_sites)
        (_isMain(site) ? hospitals : others).push_back(site);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(16);
    counts->addWidget(_count(QStringLiteral("Total Sites"), qsizetype(m_sites.size()), KitColors::blue), 1);
    counts->addWidget(_count(QStringLiteral("Main Hospitals"), qsizetype(hospitals.size()), KitColors::indigo), 1);
    counts->addWidget(_count(QStringLiteral("Satellite Clinics"), qsizetype(others.size()), KitColors::green), 1);
    column->addLayout(counts);

    auto *inner = new QWidget;
    auto *tree = new QVBoxLayout(inner);
    tree->setSpacing(12);
    tree->addWidget(kitText(QStringLiteral("Network Topology"), TextRole::CardTitle));
    tree->addWidget(kitText(QStringLiteral("Manage main hospitals and their associated satellite clinics."), TextRole::Hint));
    tree->addWidget(kitRule());
    // Held back while loading, when an empty list only means that no reply has come yet.
    if (!m_loading && hospitals.empty()) {
        QLabel *none = center(QStringLiteral("No sites found on this computer."));
        none->setObjectName(QStringLiteral("empty"));
        tree->addWidget(none);
    }
    for (std::size_t i = 0; i < hospitals.size(); ++i) {
        const QString id = idOf(hospitals[i]);
        Records clinics;
        // Goes through the other sites once per hospital, which keeps the clinics in list order. A
        // site that counts as main is never among them, so it is not drawn under another hospital
        // even if it names one as its parent.
        for (const json::object &site : others) {
            const J parent = J(site)["parentSiteId"];
            if (parent.has() && parent.str() == id)
                clinics.push_back(site);
        }
        tree->addWidget(_hospitalBlock(hospitals[i], clinics));
        // Rules go between hospitals and not after the last: three hospitals get two.
        if (i + 1 < hospitals.size())
            tree->addWidget(kitRule());
    }
    QFrame *card = webCard(inner, 20);
    card->setObjectName(QStringLiteral("topology"));
    column->addWidget(card);
    // The result is kept because the next draw hands it back as the view to replace.
    m_content = swapView(m_body, m_content, view);
}
