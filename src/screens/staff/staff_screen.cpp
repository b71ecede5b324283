// The staff directory's frame: the site filter, the account list, the visiting doctors, loading
// and adding an account.
#include "screens/staff/staff_screen.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/card_list.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/role_look.h"
#include "kit/web_ui.h"
#include "screens/chat/staff_comms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Accounts with these roles get no Role button, so their role can't be changed from the directory.
const QStringList kFixedRoles = {QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("PLATFORM_SUPPORT_ADMIN"),
                                 QStringLiteral("INSTITUTIONAL_OWNER")};
// Decides whether a row offers the Specialty button; it has no say in which roles can be assigned.
const QStringList kSpecialtyRoles = {
    QStringLiteral("DOCTOR"),         QStringLiteral("DENTIST"),  QStringLiteral("CONSULTANT"),       QStringLiteral("THERAPIST"),
    QStringLiteral("ANAESTHESIOLOGIST"), QStringLiteral("RADIOLOGIST"), QStringLiteral("IMAGING"),   QStringLiteral("MIDWIFE"),
    QStringLiteral("NURSE"),          QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("LAB_TECHNICIAN"), QStringLiteral("PHARMACIST"),
    QStringLiteral("THEATRE_ASSISTANT"), QStringLiteral("PLASTICS_ASSISTANT")};

} // namespace

// The roles offered when adding an account and, through roleChoices, when changing a role. The
// static list is built on the first call, and the returned reference stays valid until the program
// ends.
const QStringList &StaffScreen::assignableRoles()
{
    static const QStringList codes = {
        QStringLiteral("RECEPTION"),  QStringLiteral("NURSE"),   QStringLiteral("DOCTOR"),     QStringLiteral("DENTIST"),
        QStringLiteral("CONSULTANT"), QStringLiteral("THERAPIST"), QStringLiteral("MIDWIFE"),  QStringLiteral("LAB_TECHNICIAN"),
        QStringLiteral("PHARMACIST"), QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"), QStringLiteral("RECORDS_OFFICER"),
        QStringLiteral("SITE_ADMIN")};
    return codes;
}

// The labels are also the identity of the buttons: the card list draws them, and the press handler
// calls this again to turn the pressed position back into a label. The order depends on the
// account, so position 3 is Specialty for a nurse but Reset password for a cashier. A label
// changed here must be changed in the handler too, or its press does nothing.
QStringList StaffScreen::rowButtons(const json::object &account)
{
    const QString role = J(account)["role"].str();
    // The first button shows the present state, and pressing it switches to the other one.
    QStringList out{J(account)["isActive"].flag() ? QStringLiteral("Active") : QStringLiteral("Inactive")};
    if (!kFixedRoles.contains(role))
        out << QStringLiteral("Role");
    out << QStringLiteral("Supervisor");
    if (kSpecialtyRoles.contains(role))
        out << QStringLiteral("Specialty");
    if (role == QLatin1String("SITE_ADMIN"))
        out << QStringLiteral("Managed Sites");
    out << QStringLiteral("Reset password") << QStringLiteral("Delete");
    return out;
}

QString StaffScreen::initials(const QString &fullName)
{
    // Skipping empty parts makes a blank name give no words, and so no initials. The first two
    // words count, not the first and the last: "Ada Mary Obi" gives "am".
    const QStringList words = fullName.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < words.size() && i < 2; ++i)
        out += words[i].left(1);
    return out.toLower();
}

QString StaffScreen::countText(int n)
{
    return QString::number(n) + QStringLiteral(" staff member") + (n == 1 ? QString() : QStringLiteral("s"));
}

QStringList StaffScreen::roleChoices(const QString &present)
{
    // A copy, so adding the present role doesn't alter the shared list.
    QStringList out = assignableRoles();
    if (!out.contains(present))
        out << present;
    return out;
}

QString StaffScreen::roleWords(const QString &code) { return roleLabel(code); }

// Builds the widgets first, because render writes to the message bar, the filter, the count, the
// list and the visiting card without checking that they exist. The first render shows the empty
// state at once, and the load then fills it in when the replies arrive.
StaffScreen::StaffScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(lbl(QStringLiteral("Filter by Site:")));
    // Changing the site only filters the accounts already held; it sends no request. An empty
    // selection counts as all sites.
    m_filter = dd(m_siteFilter, {{QStringLiteral("all"), QStringLiteral("All Sites")}}, [this](std::optional<QString> v) {
        m_siteFilter = v.value_or(QStringLiteral("all"));
        render();
    });
    m_filter->setObjectName(QStringLiteral("siteFilter"));
    m_filter->setFixedWidth(260);
    toolbar->addWidget(m_filter);
    toolbar->addStretch(1);
    QPushButton *comms = btn(QStringLiteral("Staff Comms"), [this] { spawn(this, showStaffComms(this, this->api())); },
                             {.icon = KitIcons::icon(Icon::Mail, KitColors::ink)});
    toolbar->addWidget(comms);
    QPushButton *mine = btn(QStringLiteral("Change my password"), [this] { spawn(this, _mine()); },
                            {.icon = KitIcons::icon(Icon::Lock, KitColors::ink)});
    toolbar->addWidget(mine);
    page->addLayout(toolbar);

    // The directory: painted cards, so thousands of accounts cost no widget each.
    auto *directory = new QWidget;
    auto *directoryColumn = new QVBoxLayout(directory);
    directoryColumn->addWidget(kitText(QStringLiteral("Staff Directory"), TextRole::CardTitle));
    m_count = kitText(countText(0), TextRole::Note);
    m_count->setObjectName(QStringLiteral("staffCount"));
    directoryColumn->addWidget(m_count);
    CardSpec spec;
    spec.title = [](const json::object &a) { return J(a)["fullName"].str().trimmed(); };
    // The site's name is looked up through siteName from the loaded sites and is not part of the
    // account, which is why this callback needs the screen.
    spec.lines = [this](const json::object &a) {
        return QStringList{J(a)["email"].str() + QStringLiteral(" • ") + siteName(J(a)["siteId"].str())};
    };
    spec.avatar = [](const json::object &a) { return CardAvatar{initials(J(a)["fullName"].str()), KitColors::Tones::blue}; };
    spec.pills = [](const json::object &a) {
        const json::value *role = jsonio::find(a, "role");
        const QString code = J(role).str();
        // A missing or null role is passed on as no value at all, so roleLabel can tell it from a
        // role whose code is an empty text.
        return QList<Pill>{rolePill(code, roleLabel(role && !role->is_null() ? std::optional<QString>(code) : std::nullopt))};
    };
    spec.buttons = [](const json::object &a) {
        QList<CardButton> out;
        for (const QString &label : rowButtons(a))
            out.append(CardButton{.text = label, .danger = label == QLatin1String("Delete")});
        return out;
    };
    spec.onButton = [this](int, const json::object &a, int which) {
        // The position is resolved against the same account the card was drawn from. A position
        // outside the list gives an empty label, which matches no branch.
        const QString label = rowButtons(a).value(which);
        if (label == QLatin1String("Active") || label == QLatin1String("Inactive"))
            spawn(this, _toggle(a));
        else if (label == QLatin1String("Role"))
            spawn(this, _changeRole(a));
        else if (label == QLatin1String("Supervisor"))
            spawn(this, _supervisor(a));
        else if (label == QLatin1String("Specialty"))
            spawn(this, _specialty(a));
        else if (label == QLatin1String("Managed Sites"))
            spawn(this, _managedSites(a));
        else if (label == QLatin1String("Reset password"))
            spawn(this, _reset(a));
        else if (label == QLatin1String("Delete"))
            spawn(this, _delete(a));
    };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("staffList"));
    directoryColumn->addWidget(m_list);
    page->addWidget(webCard(directory, 16));

    // Visiting doctors: a handful, not filtered by site.
    auto *visiting = new QWidget;
    auto *visitingColumn = new QVBoxLayout(visiting);
    auto *visitingHead = new QHBoxLayout;
    auto *visitingTitles = new QVBoxLayout;
    visitingTitles->addWidget(kitText(QStringLiteral("Visiting Doctors"), TextRole::CardTitle));
    m_visitingCount = kitText(QString(), TextRole::Note);
    m_visitingCount->setObjectName(QStringLiteral("visitingCount"));
    visitingTitles->addWidget(m_visitingCount);
    visitingHead->addLayout(visitingTitles, 1);
    QPushButton *registerDoctor = btn(QStringLiteral("Register Visiting Doctor"), [this] { spawn(this, _addVisiting()); },
                                      {.primary = true, .color = KitColors::amber, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    visitingHead->addWidget(registerDoctor, 0, Qt::AlignTop);
    visitingColumn->addLayout(visitingHead);
    visitingColumn->addWidget(kitRule());
    m_visitingList = new QVBoxLayout;
    visitingColumn->addLayout(m_visitingList);
    QFrame *visitingCard = webCard(visiting, 16);
    tintCard(visitingCard, KitColors::Tones::amber);
    page->addWidget(visitingCard);
    page->addStretch(1);

    // Render comes before the load so that the visiting card's body and the list's height are set
    // up while the requests are still running.
    render();
    spawn(this, _load());
}

StaffScreen::~StaffScreen() = default;

QString StaffScreen::siteName(const QString &id) const
{
    // The check for an id key keeps a site record without one from matching an account without a
    // site, as both would read as empty text. Until the sites have loaded, each account shows as
    // unassigned.
    for (const json::object &site : m_sites)
        if (J(site)["id"].str() == id && jsonio::find(site, "id"))
            return J(site)["name"].str();
    return QStringLiteral("Unassigned");
}

// The text is stored as well as shown, because render sets the bar again from m_message. A text
// given to the bar alone would be lost at the next render.
void StaffScreen::setMessage(const std::optional<QString> &message)
{
    m_message = message;
    m_messageBar->setMessage(m_message);
}

// Redraws the whole screen from the members and sends nothing, so it can be called after any
// change to the lists, the filter or the message.
void StaffScreen::render()
{
    m_messageBar->setMessage(m_message);
    // The filter's choices follow the site list; the choice stays.
    {
        // Clearing and refilling the combo box changes its current index. Unblocked, those signals
        // would run the filter's callback, which overwrites m_siteFilter and calls render again
        // from inside itself.
        const QSignalBlocker quiet(m_filter);
        m_filter->clear();
        m_filter->addItem(QStringLiteral("All Sites"), QStringLiteral("all"));
        for (const json::object &site : m_sites)
            m_filter->addItem(J(site)["name"].str(), J(site)["id"].str());
        // Looked up by id, because a reload can put the chosen site at another position.
        const int at = m_filter->findData(m_siteFilter);
        m_filter->setCurrentIndex(at);
    }
    // Holds positions in m_staff and not the accounts themselves, so it has to be rebuilt whenever
    // that list is replaced. With accounts of sites A, B and A and the filter on A, it becomes 0
    // and 2.
    m_shown.clear();
    for (int i = 0; i < int(m_staff->size()); ++i) {
        const json::value *site = jsonio::find((*m_staff)[size_t(i)], "siteId");
        // Under a chosen site, an account whose siteId is missing or not text is left out; under
        // all sites it is shown.
        if (m_siteFilter == QLatin1String("all") || (site && site->is_string() && J(site).str() == m_siteFilter))
            m_shown.push_back(i);
    }
    m_count->setText(countText(int(m_shown.size())));
    m_list->setRows(m_staff, m_shown);
    // The list gets the full height of its cards so that the page scrolls and not the list within
    // it. This must follow setRows, since the height depends on the rows, and 8 pixels is the
    // least for an empty list.
    m_list->setFixedHeight(qMax(m_list->cardsHeight(), 8));

    // The visiting rows sit in one body widget that is replaced as a whole. deleteLater puts off
    // the deletion until control is back in the event loop, so code still running in the old
    // widgets can finish.
    if (m_visitingBody)
        m_visitingBody->deleteLater();
    m_visitingBody = new QWidget;
    auto *column = new QVBoxLayout(m_visitingBody);
    column->setContentsMargins(0, 0, 0, 0);
    m_visitingCount->setText(QString::number(m_visiting.size())
                             + QStringLiteral(" registered visiting doctor(s) — they appear in visit assignment dropdowns"));
    if (m_visiting.empty()) {
        QLabel *none = center(QStringLiteral("No visiting doctors registered yet."));
        none->setObjectName(QStringLiteral("noVisiting"));
        column->addWidget(none);
    }
    for (const json::object &doctor : m_visiting)
        column->addWidget(new ListRow(J(doctor)["fullName"].str(),
                                      J(doctor)["specialization"].str() + QStringLiteral("  •  ") + J(doctor)["visitingDoctorCode"].str()));
    m_visitingList->addWidget(m_visitingBody);
}

QCoro::Task<void> StaffScreen::_load()
{
    // Loads overlap (the start's and an action's): only the newest one's lists are shown, so an
    // account deleted meanwhile never comes back from an older reply.
    const LoadTicket::Ticket ticket = m_staffLoads.take();
    // Read before the first co_await, so it is the message that stood when this load began. It
    // goes back once the staff list has arrived; if that read fails, the failure text takes its
    // place.
    const std::optional<QString> kept = m_message;
    // Stays empty when the read fails, which leaves the earlier list on the screen instead of an
    // empty one.
    std::optional<Records> staff;
    auto staffRead = guarded(this, attempt(this, [this, &staff]() -> QCoro::Task<void> {
        auto asking = guarded(this, call(QStringLiteral("GET"), "/api/admin/users"));
        staff = rows(co_await std::move(asking));
    }, [this, ticket](const QString &text) {
        // A load that has been overtaken keeps its failure to itself, so it can't cover the
        // message of a newer one.
        if (m_staffLoads.isNewest(ticket))
            m_message = text;
    }));
    co_await std::move(staffRead);
    // The sites and the visiting doctors are read one after the other through outcome, which hands
    // a failure back as a missing value. Such a failure isn't reported here, and the earlier list
    // stays.
    auto siteRead = outcome(this, api()->listSites());
    Outcome<json::object> sites = co_await std::move(siteRead);
    auto visitingRead = outcome(this, api()->getList(QStringLiteral("/api/visiting-doctors")));
    Outcome<json::object> visiting = co_await std::move(visitingRead);
    // Checked after the last co_await, since a newer load can start during any of the three reads.
    // From here to the end nothing suspends, so the lists and the render belong together. The
    // signal goes out for an overtaken load too, so whoever waits for it isn't left waiting.
    if (!m_staffLoads.isNewest(ticket)) {
        Q_EMIT loaded();
        co_return;
    }
    if (staff) {
        // A new list is made and the old one is not edited, so the card list can go on using the
        // one it was given until render hands it the new one.
        m_staff = std::make_shared<const Records>(std::move(*staff));
        m_message = kept; // an action's message stays after its reload; a load alone clears it
    }
    if (sites.value)
        m_sites = rows(*sites.value);
    if (visiting.value)
        m_visiting = rows(*visiting.value);
    render();
    Q_EMIT loaded();
}

QCoro::Task<void> StaffScreen::add()
{
    // Filled while the dialog is open. The role follows the dropdown and starts as RECEPTION; the
    // other values are read from their fields afterwards, through pointers that turn null if the
    // widgets are gone.
    struct Draft
    {
        QString role = QStringLiteral("RECEPTION");
        QPointer<TextField> name, email;
        QPointer<PasswordField> password;
    };
    auto draft = std::make_shared<Draft>();
    Options roles;
    // The shown words are made from the code itself, so LAB_TECHNICIAN reads "lab technician",
    // while the code stays the value that is sent.
    for (const QString &code : assignableRoles())
        roles.append({code, code.toLower().replace(QLatin1Char('_'), QLatin1Char(' '))});
    auto body = [this, draft, roles](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Full name")));
        draft->name = tf();
        draft->name->setObjectName(QStringLiteral("fullName"));
        column->addWidget(draft->name);
        column->addWidget(lbl(QStringLiteral("E-mail (used to sign in)")));
        draft->email = tf();
        draft->email->setObjectName(QStringLiteral("email"));
        column->addWidget(draft->email);
        column->addWidget(lbl(QStringLiteral("Role")));
        QComboBox *role = dd(draft->role, roles, [draft](std::optional<QString> v) {
            if (v)
                draft->role = *v;
        });
        role->setObjectName(QStringLiteral("role"));
        column->addWidget(role);
        column->addWidget(lbl(QStringLiteral("Starting password (at least 12 characters)")));
        draft->password = new PasswordField;
        draft->password->setObjectName(QStringLiteral("password"));
        column->addWidget(draft->password);
        return w;
    };
    auto asking = guarded(this, ask(QStringLiteral("Add a staff member"), body, QStringLiteral("Add"), {.width = 420}));
    if (!co_await std::move(asking))
        co_return;
    const QString name = draft->name ? draft->name->text().trimmed() : QString();
    const QString email = draft->email ? draft->email->text() : QString();
    const QString password = draft->password ? draft->password->text() : QString(); // as typed: blanks count
    // One message covers all three checks. A field that no longer exists reads as empty text and
    // fails here too, so no request goes out without its data.
    if (name.isEmpty() || !email.contains(QLatin1Char('@')) || password.size() < 12) {
        setMessage(QStringLiteral("Enter a name, a valid e-mail and a password of at least 12 characters."));
        co_return;
    }
    // The new account joins the site of the first listed account that has one.
    std::optional<QString> site;
    // Searches the whole list and not the filtered rows, so the site filter has no influence on
    // where the account goes. The first account whose siteId is text wins.
    for (const json::object &account : *m_staff)
        if (const json::value *s = jsonio::find(account, "siteId"); s && s->is_string()) {
            site = J(s).str();
            break;
        }
    // Also the case when the staff list is still empty, for example before the first load has
    // finished, which is why the message suggests a reload.
    if (!site) {
        setMessage(QStringLiteral("This installation has no site to assign the new account to. Reload the list and try again."));
        co_return;
    }
    const json::object sent = jobject({{"fullName", name}, {"email", email.trimmed()}, {"role", draft->role},
                                       {"password", password}, {"siteId", *site}});
    auto creating = guarded(this, write([=, this] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/users"), json::value(sent))); }));
    if (!co_await std::move(creating))
        co_return;
    // Stored before the reload, which carries it over to the refreshed screen.
    setMessage(QStringLiteral("Account created. The person must change the password at first sign-in."));
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// The one way the actions send a change: it runs the given request through attempt, puts a
// failure's text in the message bar and tells the caller whether to go on. On success it sets no
// message, so the caller words its own, and callers must stop on false so that the failure text
// stays.
QCoro::Task<bool> StaffScreen::write(Action send)
{
    auto running = guarded(this, attempt(this, std::move(send), [this](const QString &text) { setMessage(text); }));
    co_return co_await std::move(running);
}
