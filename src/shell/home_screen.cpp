/*
 * Builds the signed-in user's screen: a sidebar of navigation items, a header, a row of notices
 * and a content area that holds one page at a time. The constructor lays out the frame, shows a
 * placeholder and starts the loads as coroutines; a timer then repeats the status reads and
 * retries loads that failed. Results land in Private, where access() gathers what decides the
 * items a user may open and context() what a page is given. When permissions or site flags arrive,
 * the sidebar is rebuilt, and the landing page opens if the current item is no longer found. A
 * page switch hides the old page at once but deletes it later, because the call may come from
 * inside it.
 */
#include "shell/home_screen.h"

#include "kit/network_kit.h"
#include "kit/leave_guard.h"

#include "core/agent/agent_client.h"
#include "core/api/desktop_api.h"
#include "core/grants.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/memory_return.h"
#include "kit/plain_text.h"
#include "shell/home_hooks.h"
#include "kit/look.h"
#include "shell/navigation.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr auto kDefaultRefresh = std::chrono::milliseconds(20000);

const QColor &kNavIcon = KitColors::grey;
const QColor &kAmberInk = KitColors::amberInk;
const QColor &kBlueInk = KitColors::navyInk;

// The program's mark: a blue rounded square with a white cross.
QPixmap brandMark(int size)
{
    // Drawn at twice the asked size with a pixel ratio of 2, so the painter still works in logical
    // units: size 34 gives a 68 by 68 pixel image whose coordinates run from 0 to 34.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::blue);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.28, size * 0.28);
    p.setBrush(Qt::white);
    // The arm is half a bar's thickness. For size 34 it is 3.4, so a bar is 6.8 thick and 18.36
    // long and starts 7.82 from the edge; the second bar swaps the axes, which keeps the cross
    // centred.
    const qreal arm = size * 0.1, len = size * 0.54, o = (size - len) / 2;
    p.drawRoundedRect(QRectF(o, (size - arm * 2) / 2, len, arm * 2), arm * 0.6, arm * 0.6);
    p.drawRoundedRect(QRectF((size - arm * 2) / 2, o, arm * 2, len), arm * 0.6, arm * 0.6);
    return pixmap;
}

QLabel *iconLabel(Navigation::Icon which, const QColor &color, int size = 18)
{
    auto *label = new QLabel;
    label->setPixmap(KitIcons::icon(which, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// The screen's state and its loads. Each load has a loading flag, tested by the load itself or by
// tick(), that keeps a second read from starting while the first one waits. The flag is cleared on
// success and on failure; only ScreenClosed leaves it set, as that ends the coroutine for good.
struct HomeScreen::Private
{
    // Sign-out asks first when a page holds unsaved input or a write is on its way.
    static QCoro::Task<void> signOutWhenAgreed(HomeScreen *home);

    // Must be set before a build function runs: they create buttons through it and connect to it.
    HomeScreen *q;
    DesktopApi *api;
    // Held weakly, since the agent belongs to someone else and may go while a load is waiting.
    QPointer<AgentClient> agent;
    SignedInSession session;
    std::optional<QString> role;

    // What the loads brought.
    QSet<QString> granted;
    // Loaded turns true only on success and stops the retries in tick(). Tried turns true after
    // the first attempt, whatever its outcome, and lets afterAccessChanged() leave the
    // placeholder. So after a failed first attempt the user gets a landing page while the load is
    // still repeated.
    bool permissionsLoaded = false;
    bool permissionsTried = false;
    bool permissionsLoading = false;
    Records sites;
    bool sitesLoaded = false;
    bool sitesLoading = false;
    std::optional<QString> siteId;
    std::optional<QString> siteName;
    std::optional<json::object> flags; // none until the site's settings have been read
    bool flagsLoading = false;
    // Shared with the getters that context() hands out. loadStatus() assigns into this object and
    // never swaps the pointer, so a page built earlier reads the newest reply, and a getter that
    // outlives the screen still has an object to read.
    std::shared_ptr<json::object> lastStatus = std::make_shared<json::object>();
    bool statusLoading = false;
    bool agentLoading = false;
    QList<QPair<QString, QString>> failures; // (load, message) still unresolved, oldest first

    // The content area.
    int current = INT_MIN;
    QPointer<QWidget> page;
    // The destructor deletes those the event loop has not reached yet. An entry turns null once
    // its page is gone, and dropPage() sweeps such entries out.
    QList<QPointer<QWidget>> dropped; // pages taken out and not yet deleted

    // What later areas add (see home_hooks.h).
    QPointer<QWidget> syncStrip;
    QPointer<QObject> callWatcher;
    // Turns true at the first paint that finds an update prompt registered; later paints then ask
    // for nothing.
    bool firstFrameSeen = false;

    QTimer *refreshTimer = nullptr;

    // Widgets.
    QLabel *orgLabel = nullptr;
    QLabel *versionLabel = nullptr;
    QScrollArea *navScroll = nullptr;
    // Buttons of the list now in the sidebar, by navigation id. They belong to that list, so the
    // map is emptied whenever the list is replaced.
    QHash<int, QPushButton *> navButtons;
    QLabel *titleLabel = nullptr;
    QHBoxLayout *headerButtons = nullptr;
    QFrame *siteChip = nullptr;
    QLabel *siteText = nullptr;
    QWidget *syncStripSlot = nullptr;
    QWidget *notices = nullptr;
    QFrame *actingStrip = nullptr;
    QLabel *actingText = nullptr;
    QFrame *backupBanner = nullptr;
    QLabel *backupText = nullptr;
    QPushButton *backupButton = nullptr;
    QFrame *updateBanner = nullptr;
    QLabel *updateText = nullptr;
    QPushButton *updateButton = nullptr;
    MessageBar *message = nullptr;
    QVBoxLayout *contentLayout = nullptr;

    // Put together anew on each call. A value taken earlier does not follow a change of grants,
    // flags or organisation, so take a fresh one after such a change.
    Navigation::Access access() const
    {
        return Navigation::Access{role, granted, ActAs::current().has_value(), flags};
    }

    // Copies the site, role and grants as they are now: a page keeps the values it was built with,
    // while the call watcher, which is given a getter, gets a new copy each time it asks.
    HomeContext context() const
    {
        HomeContext c;
        c.api = api;
        c.agent = agent.data();
        c.session = session;
        c.role = role;
        c.siteId = siteId;
        c.siteName = siteName;
        c.granted = granted;
        std::shared_ptr<json::object> status = lastStatus;
        c.lastStatus = [status] { return *status; };
        QPointer<HomeScreen> home(q);
        // Pages call this from their own handlers: the switch waits for the event loop, so the
        // page is never deleted under its own feet.
        c.open = [home](int item) {
            // Tested twice because the screen may go between the page's call and the queued
            // switch.
            if (home)
                QMetaObject::invokeMethod(home, [home, item] { if (home) home->open(item); }, Qt::QueuedConnection);
        };
        return c;
    }

    // The api's token stands for a live session. The refresh, the page switch, the organisation
    // listener and the update prompt test this first and do nothing once the token is gone.
    bool signedIn() const { return api && api->accessToken().has_value(); }

    // ---- building ------------------------------------------------------------------------
    QWidget *buildSidebar();
    QWidget *buildHeader();
    QFrame *buildBanner(const QString &variant, Navigation::Icon icon, const QColor &ink, QLabel **text,
                        QPushButton **button, const QString &buttonLabel, int item);
    void rebuildSidebar();
    void highlight();
    void updateSiteChip();
    void updateNotices();
    void updateActing();
    void setFailure(const QString &load, const std::optional<QString> &message);
    void showPlaceholder(const QString &text);
    void dropPage();
    void updateSyncStrip();
    void showEntry(const Navigation::Entry &entry);
    void afterAccessChanged();

    // ---- loads -----------------------------------------------------------------------------
    void tick();
    QCoro::Task<void> loadPermissions();
    QCoro::Task<void> loadSites();
    QCoro::Task<void> loadFlags();
    QCoro::Task<void> loadStatus(bool refreshPage);
    QCoro::Task<void> loadAgentStatus();
    void applyBackupStatus(const json::object &status);
    void applyUpdateStatus(const json::object &status);
};

// ---- frame -------------------------------------------------------------------------------------

QWidget *HomeScreen::Private::buildSidebar()
{
    // The navigation area is left empty here, because its entries depend on the user's access;
    // rebuildSidebar() fills it. It takes the spare height between the brand block and the version
    // footer.
    auto *sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setProperty("kit", "sidebar");
    sidebar->setFixedWidth(256);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *brand = new QWidget;
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(20, 18, 16, 16);
    brandRow->setSpacing(10);
    auto *mark = new QLabel;
    mark->setPixmap(brandMark(34));
    mark->setFixedSize(34, 34);
    brandRow->addWidget(mark);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *product = plainLabel(QStringLiteral("Veltora Zezazo"));
    product->setProperty("kit", "brandName");
    names->addWidget(product);
    orgLabel = plainLabel();
    orgLabel->setObjectName(QStringLiteral("organisationName"));
    orgLabel->setProperty("kit", "brandSub");
    // Like the version label below, hidden until a status reply brings a text for it.
    orgLabel->hide();
    names->addWidget(orgLabel);
    brandRow->addLayout(names, 1);
    column->addWidget(brand);

    navScroll = new QScrollArea;
    navScroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
    navScroll->setObjectName(QStringLiteral("navigation"));
    navScroll->setProperty("kit", "navScroll");
    navScroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width and at least its height, which gives the stretch at the
    // end of the list in rebuildSidebar() room to push the buttons to the top.
    navScroll->setWidgetResizable(true);
    navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(navScroll, 1);

    // A footer ruled off from the navigation, so a heading scrolled under it reads as scrolled, not cut.
    versionLabel = plainLabel();
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setProperty("kit", "sidebarFoot");
    versionLabel->setContentsMargins(20, 8, 16, 12);
    versionLabel->hide();
    column->addWidget(versionLabel);
    return sidebar;
}

// Name and role are written once, here, so the api, the session and the role must be set before
// this runs. The title, the page's own buttons and the site chip are only placed here; showEntry()
// and updateSiteChip() fill them.
QWidget *HomeScreen::Private::buildHeader()
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("header"));
    header->setProperty("kit", "homeHeader");
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 10, 20, 10);
    row->setSpacing(12);

    titleLabel = plainLabel();
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setProperty("kit", "pageTitle");
    row->addWidget(titleLabel);
    row->addStretch(1);

    // A layout of its own, so that showEntry() can empty it without touching the rest of the
    // header.
    headerButtons = new QHBoxLayout;
    headerButtons->setSpacing(8);
    row->addLayout(headerButtons);

    // The current site, as a small chip with a building mark.
    siteChip = new QFrame;
    siteChip->setProperty("kit", "siteChip");
    auto *chipRow = new QHBoxLayout(siteChip);
    chipRow->setContentsMargins(10, 5, 12, 5);
    chipRow->setSpacing(6);
    chipRow->addWidget(iconLabel(Navigation::Icon::Building, kNavIcon, 14));
    siteText = plainLabel();
    siteText->setObjectName(QStringLiteral("siteName"));
    siteText->setProperty("kit", "siteChipText");
    chipRow->addWidget(siteText);
    siteChip->setFixedHeight(28);
    siteChip->hide();
    row->addWidget(siteChip, 0, Qt::AlignVCenter);

    // The user's name and role; it opens the profile.
    const QString fullName = [this] {
        // Three sources in turn: the session's full name, the name in the token, then the email
        // address. The trim makes a name of nothing but spaces count as empty, so it falls through
        // to the token too.
        QString name = J(session.user)["fullName"].str().trimmed();
        if (name.isEmpty())
            name = userNameFromToken(api->accessToken() ? api->accessToken() : std::optional(session.accessToken))
                       .value_or(QString());
        if (name.isEmpty())
            name = J(session.user)["email"].str();
        return name;
    }();
    auto *user = new QPushButton;
    user->setObjectName(QStringLiteral("userButton"));
    user->setProperty("kit", "userChip");
    user->setCursor(Qt::PointingHandCursor);
    user->setToolTip(QStringLiteral("My profile"));
    auto *userRow = new QHBoxLayout(user);
    userRow->setContentsMargins(6, 4, 10, 4);
    userRow->setSpacing(10);
    QLabel *face = avatar(fullName, 32);
    userRow->addWidget(face);
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    auto *nameLabel = plainLabel(fullName);
    nameLabel->setObjectName(QStringLiteral("userName"));
    nameLabel->setProperty("kit", "userName");
    auto *roleText = plainLabel(roleLabel(role));
    roleText->setObjectName(QStringLiteral("userRole"));
    roleText->setProperty("kit", "userRole");
    who->addWidget(nameLabel);
    who->addWidget(roleText);
    userRow->addLayout(who);
    // The labels lie on top of the button. With this the mouse sees only the button, so a press on
    // the picture or the name is a press on the button.
    for (QLabel *label : {face, nameLabel, roleText})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    user->setMinimumHeight(44);
    // The button is as wide as its row needs once styled (the name's bold font comes with the
    // style sheet, after this runs).
    userRow->setSizeConstraint(QLayout::SetMinimumSize);
    QObject::connect(user, &QPushButton::clicked, q, [this] { q->open(Navigation::Id::Profile); });
    row->addWidget(user);

    QPushButton *signOut = q->btn(QStringLiteral("Sign out"), [this] { spawn(q, Private::signOutWhenAgreed(q)); });
    signOut->setObjectName(QStringLiteral("signOut"));
    row->addWidget(signOut);
    return header;
}

// Returns a hidden banner and passes its label and button back through the two pointers, so that
// the texts can be set and the button hidden later. The label renders rich text: values from a
// reply must go in as arguments of richText(), as the apply functions do, and not be joined into
// the pattern.
QFrame *HomeScreen::Private::buildBanner(const QString &variant, Navigation::Icon icon, const QColor &ink,
                                          QLabel **text, QPushButton **button, const QString &buttonLabel, int item)
{
    auto *banner = new QFrame;
    banner->setProperty("kit", "banner");
    banner->setMinimumHeight(48);
    banner->setProperty("variant", variant);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(icon, ink));
    *text = new QLabel;
    (*text)->setProperty("kit", "bannerText");
    (*text)->setProperty("variant", variant);
    (*text)->setWordWrap(true);
    (*text)->setTextFormat(Qt::RichText);
    row->addWidget(*text, 1);
    *button = q->btn(buttonLabel, [this, item] { q->open(item); });
    row->addWidget(*button);
    banner->hide();
    return banner;
}

// Builds a whole new list from the current access and swaps it in; nothing is edited in place.
// Call it after each change of grants, flags or organisation.
void HomeScreen::Private::rebuildSidebar()
{
    // Emptied first, because the old list is about to be scheduled for deletion and its buttons
    // with it.
    navButtons.clear();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("navList"));
    list->setProperty("kit", "navList");
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(2);

    const Navigation::Access acc = access();
    QString group;
    for (int id : Navigation::visibleItems(acc)) {
        const Navigation::Entry *entry = Navigation::find(id, acc);
        if (!entry)
            continue;
        // A heading is added where the group differs from that of the entry before, so entries of
        // one group must stand together: groups A, A, B give two headings, but A, B, A would give
        // three. Leading entries with an empty group get none, since the comparison starts from an
        // empty string.
        if (entry->group != group) {
            group = entry->group;
            auto *heading = plainLabel(group.toUpper());
            heading->setProperty("kit", "navHeading");
            QFont font = heading->font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            heading->setFont(font);
            column->addWidget(heading);
        }
        // "&" would mark a shortcut letter in a button ("Roles & Permissions").
        auto *button = new QPushButton(QString(entry->title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setObjectName(QStringLiteral("nav:") + entry->name);
        button->setProperty("kit", "navItem");
        button->setProperty("navId", id);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        QObject::connect(button, &QPushButton::clicked, q, [this, id] { q->open(id); });
        column->addWidget(button);
        navButtons.insert(id, button);
    }
    column->addStretch(1);
    // The old list may hold the button whose click brought us here: it goes from the event loop.
    if (QWidget *old = navScroll->takeWidget()) {
        // Taken out beforehand because setWidget() deletes the widget it replaces on the spot,
        // even while one of its buttons is still handling a click.
        old->hide();
        old->deleteLater();
    }
    navScroll->setWidget(list);
    highlight();
}

// Brings the buttons in line with the current item. The colour is drawn into the icon, so each
// icon is made again; while no item has been opened yet, all buttons get the unselected look.
void HomeScreen::Private::highlight()
{
    const Navigation::Access acc = access();
    for (auto it = navButtons.cbegin(); it != navButtons.cend(); ++it) {
        const bool selected = it.key() == current;
        const Navigation::Entry *entry = Navigation::find(it.key(), acc);
        if (entry)
            it.value()->setIcon(KitIcons::icon(entry->icon, selected ? KitColors::blue : kNavIcon));
        // A style sheet does not react to a changed property by itself, so the button has to be
        // polished again. Comparing with the old value limits this to the buttons that changed:
        // going from one item to another touches two.
        if (it.value()->property("selected").toBool() != selected) {
            it.value()->setProperty("selected", selected);
            KitStyle::repolish(it.value());
        }
    }
}

// The chip needs a name, not just a site id: it stays hidden while the sites are unread or when
// the current id is not among them.
void HomeScreen::Private::updateSiteChip()
{
    siteChip->setVisible(siteName.has_value());
    if (siteName)
        siteText->setText(clipText(*siteName, 200));
}

// Works out the visibility of the notices area from its parts, so a caller first shows or hides
// its own banner and then calls this. It also has to run when access changes, because the two
// banner buttons depend on it.
void HomeScreen::Private::updateNotices()
{
    message->setVisible(!failures.isEmpty());
    message->setMessage(failures.isEmpty() ? std::nullopt : std::optional(failures.constFirst().second));
    // isHidden() tells a notice's own state, whereas isVisible() is false for any child of a
    // hidden parent. With isVisible(), an area once hidden would find no visible notice in it and
    // would never come back.
    notices->setVisible(!actingStrip->isHidden() || !backupBanner->isHidden() || !updateBanner->isHidden()
                        || !message->isHidden());
    // A banner leads to its page only once that page is part of the program and for this user.
    const Navigation::Access acc = access();
    backupButton->setVisible(Navigation::find(Navigation::Id::Backup, acc) != nullptr);
    updateButton->setVisible(Navigation::find(Navigation::Id::Updates, acc) != nullptr);
}

// Managing an organisation is not enough, the role must be a platform role too. Without an
// organisation the old text stays, unseen, as the strip is hidden then.
void HomeScreen::Private::updateActing()
{
    const auto org = ActAs::current();
    actingStrip->setVisible(org && isPlatformRole(role));
    if (org)
        actingText->setText(richText(QStringLiteral("You are managing <b>%1</b> for the platform."), {org->name}));
    updateNotices();
}

// Records the outcome of one load under its name; no text means it succeeded. The earlier entry
// goes first, so a load has at most one. If both "sites" and "status" have failed and "sites" then
// succeeds, the message bar goes on to show the one for "status".
void HomeScreen::Private::setFailure(const QString &load, const std::optional<QString> &text)
{
    failures.removeIf([&load](const QPair<QString, QString> &f) { return f.first == load; });
    if (text)
        failures.append({load, *text});
    updateNotices();
}

void HomeScreen::Private::dropPage()
{
    // Out of the layout and out of sight at once, deleted from the event loop: the call that got
    // here may well be running inside the old page (its button entered an organisation, its
    // handler opened another item).
    dropped.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
    // Nothing is shown yet when the constructor asks for the first placeholder; then only the
    // network scope below is reset.
    if (QWidget *old = page.data()) {
        contentLayout->removeWidget(old);
        old->hide();
        returnMemoryAfter(old);
        old->deleteLater();
        dropped.append(old);
    }
    page = nullptr;
    // A network tab may have scoped the network's requests to another organisation: the next
    // page's first requests must not carry it, and the dropped page is deleted only later.
    NetScope::scopeOrgId.reset();
}

// The strip is replaced at each status read, not updated, so whatever it keeps in itself is lost
// with the next reading. The new one is built before the old one is taken out.
void HomeScreen::Private::updateSyncStrip()
{
    const HomeHooks::SyncStrip &build = HomeHooks::syncStrip();
    if (!build)
        return;
    const J status(*lastStatus);
    QPointer<HomeScreen> home(q);
    QWidget *strip = build(status["sync"].object(), status["online"].flag(), [home] {
        if (home)
            home->open(Navigation::Id::Sync);
    });
    if (syncStrip) {
        syncStripSlot->layout()->removeWidget(syncStrip);
        syncStrip->hide();
        syncStrip->deleteLater();
    }
    syncStrip = strip;
    if (strip)
        syncStripSlot->layout()->addWidget(strip);
    // A builder may return null: the old strip is gone by then, and the empty slot is hidden.
    syncStripSlot->setVisible(strip != nullptr);
}

// Leaves the current item as it was. At the start that is INT_MIN, which tells
// afterAccessChanged() that no item has been opened yet.
void HomeScreen::Private::showPlaceholder(const QString &text)
{
    dropPage();
    QLabel *label = q->center(text);
    label->setObjectName(QStringLiteral("placeholder"));
    contentLayout->addWidget(label, 1);
    page = label;
}

// Puts a new page for the entry in the content area, even when that item is already shown. The
// order matters: dropPage() resets the network scope, so it has to run before the factory, whose
// page may send requests as it is built.
void HomeScreen::Private::showEntry(const Navigation::Entry &chosen)
{
    // A copy: registrations made while the page is built must not move the row under us.
    const Navigation::Entry entry = chosen;
    // The old page goes first (deleted later, with its timers and its pending work).
    dropPage();
    current = entry.id;
    titleLabel->setText(entry.title);

    const HomeContext ctx = context();
    QWidget *built = nullptr;
    // The gate gets the flags as they are now and a function that builds the page, so the page
    // exists only if the gate calls it. That function refers to locals of this method and must not
    // be kept after it returns.
    if (entry.gate)
        built = Navigation::_gate(flags, entry.gate->flagKey, entry.gate->title,
                                  [&] { return entry.factory(ctx); });
    else
        built = entry.factory(ctx);
    // An empty label stands in when the factory returns null, so that the layout and the page
    // pointer below always get a widget.
    if (!built)
        built = q->center(QString());
    contentLayout->addWidget(built, 1);
    page = built;
    built->show();

    // A header button may be what opened this entry: the old ones go from the event loop too.
    while (QLayoutItem *item = headerButtons->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, which must be deleted here; this does not delete
        // the button it held, hence the separate step above.
        delete item;
    }
    // A header button can be pressed while its page is already gone. The weak pointer makes such a
    // press do nothing.
    QPointer<QWidget> target(built);
    for (const Navigation::HeaderButton &button : entry.headerButtons) {
        // Copied for the lambda, because the entry it comes from is a local that ends with this
        // method.
        auto onPressed = button.onPressed;
        WebKit::BtnOptions options;
        options.primary = button.primary;
        if (button.icon)
            options.icon = KitIcons::icon(*button.icon, button.primary ? KitColors::white : KitColors::ink);
        headerButtons->addWidget(q->btn(button.label, [target, onPressed] {
            if (target && onPressed)
                onPressed(target);
        }, options));
    }
    highlight();
    updateNotices();
}

// Runs once permissions or flags have arrived. If the shown item is still found, its page is left
// alone with whatever was typed into it. If not, the landing page opens, but only after a first
// permissions attempt: flags that arrive earlier would pick it from an empty set of grants, so the
// placeholder stays until then.
void HomeScreen::Private::afterAccessChanged()
{
    rebuildSidebar();
    updateNotices();
    const Navigation::Access acc = access();
    const Navigation::Entry *shown = current == INT_MIN ? nullptr : Navigation::find(current, acc);
    if (!shown) {
        // The page shown is no longer for this user (or none was shown yet): the landing page.
        if (permissionsTried)
            q->open(Navigation::landingItem(acc));
        return;
    }
    highlight();
}

// ---- loads -------------------------------------------------------------------------------------

void HomeScreen::Private::tick()
{
    // After sign-out the window drops this screen; nothing is read for a session that ended.
    if (!signedIn())
        return;
    // Started at each tick; both return at once while an earlier read of the same kind is waiting.
    spawn(q, loadStatus(true));
    spawn(q, loadAgentStatus());
    // Loads that failed are tried again with the refresh.
    if (!permissionsLoaded && !permissionsLoading) {
        spawn(q, loadPermissions());
    }
    // Missing sites go first, as loadSites() moves on to the flags at its end, even after a
    // failure, when a site id is known. Otherwise the flags are retried alone until they have been
    // read.
    if (!sitesLoaded && !sitesLoading) {
        spawn(q, loadSites());
    } else if (siteId && !flags && !flagsLoading) {
        spawn(q, loadFlags());
    }
}

// Success and failure meet again after the catch, because the screen must leave the placeholder
// either way. After a failure the grants stay as they were, an empty set on the first attempt.
QCoro::Task<void> HomeScreen::Private::loadPermissions()
{
    permissionsLoading = true;
    std::optional<QString> failure;
    Grants grants;
    try {
        auto call = guarded(q, api->getMyPermissions());
        grants = Grants::fromReply(co_await std::move(call));
    } catch (const ScreenClosed &) {
        // Caught apart from other errors: it is not a failed load, and the lines below must not
        // run for a screen that has closed.
        throw;
    } catch (...) {
        failure = QStringLiteral("Your permissions could not be loaded: ") + failureText(std::current_exception());
    }
    permissionsLoading = false;
    permissionsTried = true;
    if (!failure) {
        // Has to come before the move below, after which the local grants must not be read.
        granted = grants.viewable();
        // The pages read the rest (create, edit, delete) from the api they are given.
        Grants::set(api, std::move(grants));
        permissionsLoaded = true;
    }
    setFailure(QStringLiteral("permissions"), failure);
    afterAccessChanged();
}

// Reads the list of sites, settles the current one and finds its name for the chip.
QCoro::Task<void> HomeScreen::Private::loadSites()
{
    sitesLoading = true;
    try {
        auto call = guarded(q, api->listSites());
        const json::object reply = co_await std::move(call);
        sites = rows(reply); // kept: the site chip and its menu read them later
        sitesLoaded = true;
        // A site from the session or the token wins; only without one does the first site of the
        // reply become current. With an empty reply there is still no site, so the chip stays
        // hidden and no flags are read.
        if (!siteId && !sites.empty())
            siteId = J(sites.front())["id"].str();
        // Cleared first, so that an id missing from the reply leaves no name. With current id "b"
        // and sites "a" and "b", the loop skips the first and takes the name of the second.
        siteName.reset();
        for (const json::object &site : sites)
            if (siteId && J(site)["id"].str() == *siteId)
                siteName = J(site)["name"].str();
        setFailure(QStringLiteral("sites"), std::nullopt);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        setFailure(QStringLiteral("sites"),
                   QStringLiteral("The sites could not be loaded: ") + failureText(std::current_exception()));
    }
    sitesLoading = false;
    updateSiteChip();
    // Needed when the id was only found just now or an earlier attempt failed; with an id known
    // from the start, the constructor has already started this load.
    if (siteId && !flags && !flagsLoading) {
        spawn(q, loadFlags());
    }
}

// Callers must make sure that there is a site id, as it is read here without a test.
QCoro::Task<void> HomeScreen::Private::loadFlags()
{
    flagsLoading = true;
    const QString site = *siteId;
    try {
        auto call = guarded(q, api->getSiteSettings(site));
        const json::object reply = co_await std::move(call);
        flagsLoading = false;
        // An empty object counts as read too: the optional then has a value, and tick() stops
        // asking.
        flags = J(reply)["settings"]["featureFlags"].object(); // kept for the gates
        setFailure(QStringLiteral("flags"), std::nullopt);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        flagsLoading = false;
        setFailure(QStringLiteral("flags"), QStringLiteral("The site's settings could not be loaded: ")
                                                + failureText(std::current_exception()));
        // The flags are still unknown, so access has not changed and nothing needs rebuilding;
        // tick() tries again.
        co_return;
    }
    // A gated page shown while the flags were unknown now follows them.
    const Navigation::Entry *shown = current == INT_MIN ? nullptr : Navigation::find(current, access());
    // Only a refused page is opened again, to be built anew through the gate. One that the flags
    // allow keeps its contents.
    if (shown && shown->gate && !Navigation::flagAllows(flags, shown->gate->flagKey))
        q->open(current);
    afterAccessChanged();
}

// The timer passes true; the read at the start passes false, so it does not refresh a page that
// may only just have been built.
QCoro::Task<void> HomeScreen::Private::loadStatus(bool refreshPage)
{
    if (statusLoading)
        co_return; // a slow backend: the read in flight will do
    statusLoading = true;
    try {
        auto call = guarded(q, api->getStatus());
        const json::object reply = co_await std::move(call);
        *lastStatus = reply;
        setFailure(QStringLiteral("status"), std::nullopt);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        setFailure(QStringLiteral("status"),
                   QStringLiteral("The status could not be refreshed: ") + failureText(std::current_exception()));
    }
    // Reached after a failure as well. The previous reply is still in place then, so the labels
    // and the strip are drawn from it and the page gets its refresh all the same.
    statusLoading = false;
    const QString org = clipText(J(*lastStatus)["organizationName"].str(), 200);
    orgLabel->setText(org);
    orgLabel->setVisible(!org.isEmpty());
    const QString version = clipText(J(*lastStatus)["version"].str(), 100);
    versionLabel->setText(QStringLiteral("Version ") + version);
    updateSyncStrip();
    versionLabel->setVisible(!version.isEmpty());
    // The page is looked up after the wait, so the one shown now is refreshed, not the one shown
    // when the read began. The cast gives null for a page that takes no refresh, such as the
    // placeholder.
    if (refreshPage)
        if (auto *refreshable = dynamic_cast<RefreshablePage *>(page.data()))
            refreshable->refresh();
}

// Two reads one after the other, each with its own catch, so a failed backup reading does not keep
// the update reading from being made.
QCoro::Task<void> HomeScreen::Private::loadAgentStatus()
{
    if (!agent || agentLoading)
        co_return;
    agentLoading = true;
    // The banners keep what they showed when the agent cannot answer: a missed reading is not news.
    try {
        auto call = guarded(q, agent->backupStatus());
        const json::object backup = co_await std::move(call);
        applyBackupStatus(backup);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
    }
    try {
        // Tested again, because the agent may have gone during the first wait.
        if (agent) {
            auto call = guarded(q, agent->updateStatus());
            const json::object update = co_await std::move(call);
            applyUpdateStatus(update);
        }
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
    }
    agentLoading = false;
}

// The text is written only when the banner is to be shown. An overdue status without a date for
// the last success reads "Backup overdue. No backup of this computer's records has succeeded yet."
void HomeScreen::Private::applyBackupStatus(const json::object &status)
{
    const bool show = J(status)["overdue"].flag();
    if (show) {
        const J last = J(status)["lastSuccessAt"];
        const QString detail = last.date()
                                   ? QStringLiteral("The last successful backup was on %1.").arg(jd(last.value(), true))
                                   : QStringLiteral("No backup of this computer's records has succeeded yet.");
        backupText->setText(richText(QStringLiteral("<b>Backup overdue.</b> %1"), {detail}));
    }
    backupBanner->setVisible(show);
    updateNotices();
}

void HomeScreen::Private::applyUpdateStatus(const json::object &status)
{
    const J available = J(status)["available"];
    const bool show = available.has();
    if (show) {
        // The value comes as a plain version text or as an object. The text "2.1" gives "Version
        // 2.1 is ready to install."; an object without a version but with "required" true gives "A
        // new version is ready to install." followed by the sentence on required updates.
        const QString version = available.isString() ? available.str() : available["version"].str();
        QString detail = version.isEmpty() ? QStringLiteral("A new version is ready to install.")
                                           : QStringLiteral("Version %1 is ready to install.").arg(version);
        if (available["required"].flag())
            detail += QStringLiteral(" This update is required to keep using the software.");
        updateText->setText(richText(QStringLiteral("<b>Update available.</b> %1"), {detail}));
    }
    updateBanner->setVisible(show);
    updateNotices();
}

// ---- HomeScreen --------------------------------------------------------------------------------

HomeScreen::HomeScreen(DesktopApi *api, AgentClient *agent, SignedInSession session, QWidget *parent)
    : QWidget(parent), WebKit(this, api), d(std::make_unique<Private>())
{
    // These fields come before any widget, since buildHeader() reads the api, the session and the
    // role.
    d->q = this;
    d->api = api;
    d->agent = agent;
    d->session = std::move(session);
    const std::optional<QString> token =
        api->accessToken() ? api->accessToken() : std::optional<QString>(d->session.accessToken);
    d->role = roleFromToken(token);
    // The session's site goes before the token's; with neither, loadSites() takes the first one it
    // gets.
    d->siteId = d->session.siteId ? d->session.siteId : siteIdFromToken(token);
    Grants::set(api, Grants()); // an earlier user's grants refuse nothing for this one

    setObjectName(QStringLiteral("homeScreen"));
    setProperty("kit", "page");
    // A plain QWidget subclass does not paint the background its style sheet gives it unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(d->buildSidebar());

    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(d->buildHeader());

    // The synchronisation strip (when an area registered one) sits here, under the header, on
    // every page.
    d->syncStripSlot = new QWidget;
    d->syncStripSlot->setObjectName(QStringLiteral("syncStripSlot"));
    auto *syncLayout = new QVBoxLayout(d->syncStripSlot);
    syncLayout->setContentsMargins(0, 0, 0, 0);
    d->syncStripSlot->hide();
    column->addWidget(d->syncStripSlot);

    // Holds all notices, so that its margins take no room when updateNotices() hides it as a
    // whole.
    d->notices = new QWidget;
    auto *notices = new QVBoxLayout(d->notices);
    notices->setContentsMargins(24, 14, 24, 0);
    notices->setSpacing(8);

    d->actingStrip = new QFrame;
    d->actingStrip->setObjectName(QStringLiteral("actingStrip"));
    d->actingStrip->setProperty("kit", "banner");
    d->actingStrip->setProperty("variant", "amber");
    auto *actingRow = new QHBoxLayout(d->actingStrip);
    actingRow->setContentsMargins(14, 8, 10, 8);
    actingRow->addWidget(iconLabel(Navigation::Icon::Building, kAmberInk));
    d->actingText = new QLabel;
    d->actingText->setProperty("kit", "bannerText");
    d->actingText->setProperty("variant", "amber");
    d->actingText->setTextFormat(Qt::RichText); // a fixed pattern, the organisation's name escaped
    actingRow->addWidget(d->actingText, 1);
    // Only ends the managing; the listener further down then redraws the strip, the sidebar and
    // the page.
    actingRow->addWidget(btn(QStringLiteral("Back to the platform"), [] { ActAs::exit(); }));
    d->actingStrip->hide();
    notices->addWidget(d->actingStrip);

    d->backupBanner = d->buildBanner(QStringLiteral("amber"), Navigation::Icon::Alert, kAmberInk, &d->backupText,
                                     &d->backupButton, QStringLiteral("Open backups"), Navigation::Id::Backup);
    d->backupBanner->setObjectName(QStringLiteral("backupBanner"));
    notices->addWidget(d->backupBanner);
    d->updateBanner = d->buildBanner(QStringLiteral("blue"), Navigation::Icon::Download, kBlueInk, &d->updateText,
                                     &d->updateButton, QStringLiteral("View update"), Navigation::Id::Updates);
    d->updateBanner->setObjectName(QStringLiteral("updateBanner"));
    notices->addWidget(d->updateBanner);

    d->message = messageBar(std::nullopt);
    d->message->setObjectName(QStringLiteral("homeMessage"));
    d->message->hide();
    notices->addWidget(d->message);
    column->addWidget(d->notices);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    d->contentLayout = new QVBoxLayout(content);
    d->contentLayout->setContentsMargins(0, 0, 0, 0);
    d->contentLayout->setSpacing(0);
    column->addWidget(content, 1);
    frame->addWidget(main, 1);

    // These calls need all the widgets above: updateActing() goes on to updateNotices(), which
    // reads every banner and the message bar. Move them up and they would use null pointers.
    d->rebuildSidebar();
    d->updateActing();
    d->showPlaceholder(QStringLiteral("Loading your workspace…"));

    ActAs::listen(this, [this] {
        if (!d->signedIn())
            return;
        d->updateActing();
        // Entering or leaving an organisation changes the whole sidebar and the landing page.
        d->rebuildSidebar();
        // Opens the landing page whatever item was shown, unlike afterAccessChanged(), which keeps
        // an item that is still allowed.
        open(Navigation::landingItem(d->access()));
    });
    // The screen also works without an agent: no install requests arrive, and loadAgentStatus()
    // returns at once, so both its banners stay hidden.
    if (agent)
        connect(agent, &AgentClient::eventReceived, this, [this](const QString &name, const json::object &) {
            if (name == QLatin1String("update-install-request"))
                onUpdateInstallRequested();
        });
    // Looked up only here, so the watcher must be registered before the screen is built; a later
    // registration has no effect on this screen.
    if (const HomeHooks::CallWatcher &build = HomeHooks::incomingCallWatcher(); build && d->signedIn()) {
        QPointer<HomeScreen> home(this);
        // The watcher asks for the context when it needs it, so it sees the current site and grants.
        QObject *watcher = build([home]() -> HomeContext { return home ? home->d->context() : HomeContext(); }, api);
        if (watcher) {
            watcher->setParent(this);
            d->callWatcher = watcher;
        }
    }
    // Built from the still empty status, so that a registered strip can be there before the first
    // reply.
    d->updateSyncStrip();

    d->refreshTimer = new QTimer(this);
    d->refreshTimer->setInterval(kDefaultRefresh);
    connect(d->refreshTimer, &QTimer::timeout, this, [this] { d->tick(); });
    d->refreshTimer->start();

    // The loads overlap and may finish in any order, so each must cope with the others' results
    // still missing. The one fixed sequence is sites before flags, when no site id is known yet.
    spawn(this, d->loadPermissions());
    spawn(this, d->loadSites());
    if (d->siteId && !d->flagsLoading && !d->flags) {
        spawn(this, d->loadFlags());
    }
    spawn(this, d->loadStatus(false));
    spawn(this, d->loadAgentStatus());
}

// Members are destroyed before the QWidget base deletes its children, so pages left to the base
// would outlive the state behind this screen. Those already deleted read as null here, and
// deleting null does nothing.
HomeScreen::~HomeScreen()
{
    // Pages, the one shown and those waiting to be deleted, go before the state they were given
    // a view of; so does the watcher.
    delete d->page.data();
    for (const QPointer<QWidget> &old : std::as_const(d->dropped))
        delete old.data();
    delete d->callWatcher.data();
}

bool HomeScreen::event(QEvent *event)
{
    // The update prompt: once, after the first frame, and only while this screen is still shown.
    if (event->type() == QEvent::Paint) {
        // The flag is set only when a prompt is registered, so paints before that do not use up
        // the single chance.
        if (!d->firstFrameSeen && HomeHooks::updatePrompt()) {
            d->firstFrameSeen = true;
            QPointer<HomeScreen> home(this);
            // Put off to the event loop so that no dialog opens in the middle of painting. Until
            // then the screen may have been hidden, the session ended or the prompt removed, so
            // all of this is tested when the call runs.
            QTimer::singleShot(0, this, [home] {
                const HomeHooks::UpdatePrompt &prompt = HomeHooks::updatePrompt();
                if (home && home->isVisible() && home->d->signedIn() && prompt)
                    prompt(home, home->d->agent.data());
            });
        }
    }
    return QWidget::event(event);
}

// The timer stops before the signal goes out, so no further tick reads for a session that is being
// ended. Neither the token nor the screen is dropped here: that is left to whoever receives the
// signal.
QCoro::Task<void> HomeScreen::Private::signOutWhenAgreed(HomeScreen *home)
{
    auto asked = guarded(home, LeaveGuard::confirm(home, home, QStringLiteral("Sign out")));
    if (!co_await std::move(asked))
        co_return;
    home->d->refreshTimer->stop();
    Q_EMIT home->signOutRequested();
}

void HomeScreen::setRefreshInterval(std::chrono::milliseconds interval)
{
    // A running QTimer starts over with the new interval, counted from this call.
    d->refreshTimer->setInterval(interval);
}

int HomeScreen::currentItem() const
{
    // INT_MIN until the first item has been opened.
    return d->current;
}

QWidget *HomeScreen::currentPage() const
{
    // May be the placeholder. The next switch schedules this widget for deletion, so callers
    // should not hold on to the bare pointer.
    return d->page.data();
}

// The way in for the sidebar, the banners, the strip and, through the context, the pages. Asking
// for the item already shown builds its page anew.
void HomeScreen::open(int item)
{
    // Once the session has ended (the window dropped the token) no page is built any more.
    if (!d->signedIn())
        return;
    const Navigation::Access acc = d->access();
    const Navigation::Entry *entry = Navigation::find(item, acc);
    if (!entry) {
        // An item with no page of its own falls back to the updates page; one that exists but is
        // not for this user opens nothing.
        bool forbidden = false;
        // The lookup above failed either because the item has no page or because this user may not
        // see it; the full table tells which. A buildable row with this id means access refused
        // it, and the shown page stays. Without such a row the updates page opens, if the user has
        // it.
        for (const Navigation::Entry &row : Navigation::entries())
            if (row.id == item && Navigation::buildable(row))
                forbidden = true;
        if (forbidden)
            return;
        entry = Navigation::find(Navigation::Id::Updates, acc);
        if (!entry)
            return;
    }
    d->showEntry(*entry);
}

// Called for the agent's event. The handler is looked up each time, so one registered after the
// screen was built is used too, and without one the request is dropped.
void HomeScreen::onUpdateInstallRequested()
{
    // Installing closes the program and lets the agent reopen it: the updates area's routine.
    if (const HomeHooks::InstallRequestHandler &handler = HomeHooks::installRequestHandler(); handler)
        handler(this, d->agent.data());
}
