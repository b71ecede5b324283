#include "screens/insurance/schemes_screen.h"
#include "screens/insurance/payer_forms.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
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

namespace {

using PayerForms::clearLayout;
using PayerForms::labelled;

const QString kAll = QStringLiteral("__all__");

json::value text(const QString &s) { return json::value(s.toStdString()); }

QWidget *row(const QList<QWidget *> &widgets, int spacing = 8)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget *w : widgets) {
        if (w)
            line->addWidget(w);
        else
            line->addStretch(1);
    }
    return box;
}

QPair<QColor, QColor> tone(const KitColors::Tone &t) { return {t.bg, t.fg}; }

QPair<QColor, QColor> claimColours(const QString &status)
{
    if (status == QLatin1String("DRAFT"))
        return tone(KitColors::Tones::grey);
    if (status == QLatin1String("SUBMITTED"))
        return tone(KitColors::Tones::blue);
    if (status == QLatin1String("QUERIED"))
        return tone(KitColors::Tones::yellow);
    if (status == QLatin1String("APPROVED"))
        return tone(KitColors::Tones::green);
    if (status == QLatin1String("PAID"))
        return tone(KitColors::Tones::paidBand);
    if (status == QLatin1String("REJECTED"))
        return tone(KitColors::Tones::red);
    return tone(KitColors::Tones::plain);
}

QPair<QColor, QColor> memberColours(const QString &status)
{
    if (status == QLatin1String("ACTIVE"))
        return tone(KitColors::Tones::green);
    if (status == QLatin1String("EXPIRED"))
        return tone(KitColors::Tones::red);
    return tone(KitColors::Tones::amber);
}

QLabel *badge(const QString &label, QPair<QColor, QColor> colours)
{
    return webBadge(label, colours.first, colours.second, false);
}

// A row of the claims table: a tap outside its buttons expands or collapses it.
class TapFrame : public QFrame
{
public:
    explicit TapFrame(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// ---- What the tabs show ------------------------------------------------------------------------------

namespace schemes {

std::optional<QString> firstText(const json::object &record, std::initializer_list<const char *> keys)
{
    const J r(record);
    for (const char *key : keys) {
        const J v = r[key];
        if (!v.has())
            continue;
        const QString s = v.str();
        if (!s.isEmpty())
            return s;
    }
    return std::nullopt;
}

bool isActive(const json::object &scheme)
{
    const J r(scheme);
    return r["is_active"].flag() || r["isActive"].flag();
}

std::optional<Money> amountOf(const json::object &record, const char *key)
{
    const J v = J(record)[key];
    if (!v.has())
        return std::nullopt;
    return v.money();
}

QString balanceText(const json::object &scheme)
{
    const std::optional<Money> balance = amountOf(scheme, "account_balance");
    if (!balance)
        return QStringLiteral("—");
    QString out = QStringLiteral("UGX ") + jfmt(balance->abs());
    if (balance->isNegative())
        out += QStringLiteral(" ▾");
    return out;
}

QColor balanceColour(const json::object &scheme)
{
    const std::optional<Money> balance = amountOf(scheme, "account_balance");
    if (!balance || balance->isZero())
        return KitColors::grey;
    return balance->isNegative() ? KitColors::moneyDue : KitColors::moneyPaid;
}

QString limitText(const json::object &scheme)
{
    const std::optional<Money> limit = amountOf(scheme, "account_credit_limit");
    if (!limit || !limit->isPositive())
        return QStringLiteral("—");
    return QStringLiteral("UGX ") + jfmt(*limit);
}

QString chooserLabel(const Records &list, const QString &schemeId)
{
    if (!schemeId.isEmpty())
        for (const json::object &s : list)
            if (J(s)["id"].str() == schemeId)
                return J(s)["name"].str();
    return QStringLiteral("Choose a scheme...");
}

QString shortPatientId(const json::object &membership)
{
    return J(membership)["patientId"].str().left(8) + QStringLiteral("…");
}

QString claimLineText(const json::object &line)
{
    const J l(line);
    if (l["description"].has())
        return l["description"].str();
    return QStringLiteral("Invoice ") + l["invoice_id"].str().left(8).trimmed() + QStringLiteral("…");
}

Money claimTotal(const Records &invoices, const QStringList &selected)
{
    const QSet<QString> chosen(selected.begin(), selected.end());
    Money total;
    for (const json::object &inv : invoices)
        if (chosen.contains(J(inv)["invoice_id"].str()))
            total += J(inv)["portion_amount"].money();
    return total;
}

} // namespace schemes

// ---- The chooser and the picker ----------------------------------------------------------------------

QWidget *schemeSelector(WebKit &kit, const Records &list, const QString &schemeId, std::function<void()> onPressed)
{
    auto *box = new QWidget;
    box->setFixedWidth(256);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kitText(QStringLiteral("Select Scheme"), TextRole::Note));
    const QString label = schemes::chooserLabel(list, schemeId);
    QPushButton *button = kit.btn(label, std::move(onPressed), {.icon = KitIcons::icon(Icon::ChevronDown, KitColors::grey)});
    button->setObjectName(QStringLiteral("schemeChooser"));
    button->setLayoutDirection(Qt::RightToLeft); // the arrows at the right end
    button->setMinimumHeight(40);
    button->setToolTip(label);
    const QFontMetrics metrics(button->font());
    button->setText(metrics.elidedText(label, Qt::ElideRight, 256 - 56));
    column->addWidget(button);
    return box;
}

namespace {

// The picker's lines: the names of the schemes that match what was typed. Each scheme's name and
// its lower-cased form are worked out once; a keystroke changes which of them the list shows, in
// one reset, so no line is made or deleted per scheme.
class SchemeNames : public QAbstractListModel
{
public:
    SchemeNames(const Records &list, QObject *parent) : QAbstractListModel(parent)
    {
        m_shown.reserve(list.size());
        m_lower.reserve(list.size());
        m_ids.reserve(list.size());
        for (const json::object &s : list) {
            m_shown.push_back(J(s)["name"].str());
            m_lower.push_back(m_shown.back().toLower());
            m_ids.push_back(J(s)["id"].str());
        }
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_listed.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_shown[std::size_t(m_listed[std::size_t(index.row())])];
    }

    // Lists the schemes whose name holds `text`, whatever its case; true when any does.
    bool narrowTo(const QString &text)
    {
        const QString needle = text.toLower();
        std::vector<int> matching;
        matching.reserve(m_lower.size());
        for (int i = 0; i < int(m_lower.size()); ++i)
            if (needle.isEmpty() || m_lower[std::size_t(i)].contains(needle))
                matching.push_back(i);
        if (!m_filled || matching != m_listed) {
            beginResetModel();
            m_listed = std::move(matching);
            m_filled = true;
            endResetModel();
        }
        return !m_listed.empty();
    }

    // The id of the scheme on this line, if there is one.
    std::optional<QString> idAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() >= rowCount())
            return std::nullopt;
        return m_ids[std::size_t(m_listed[std::size_t(index.row())])];
    }

private:
    std::vector<QString> m_shown; // each scheme's name as listed
    std::vector<QString> m_lower; // and lower-cased, for the search
    std::vector<QString> m_ids;
    std::vector<int> m_listed; // which schemes the list holds, in order
    bool m_filled = false;
};

} // namespace

QCoro::Task<std::optional<QString>> pickScheme(WebKit &kit, Records list)
{
    auto body = [&kit, list](std::function<void(QString)> choose) -> QWidget * {
        auto *box = new QWidget;
        box->setFixedWidth(360);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        TextField *search = kit.tf({.hint = QStringLiteral("Search scheme...")});
        search->setObjectName(QStringLiteral("schemeSearch"));
        column->addWidget(search);
        auto *names = new QListView;
        names->setObjectName(QStringLiteral("schemeList"));
        names->setFixedHeight(260);
        names->setUniformItemSizes(true);
        names->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto *model = new SchemeNames(list, names);
        names->setModel(model);
        auto *none = kitText(QStringLiteral("No scheme found."), TextRole::Note);
        none->setObjectName(QStringLiteral("noScheme"));
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(260);
        column->addWidget(names);
        column->addWidget(none);
        auto fill = [names, none, model](const QString &text) {
            const bool any = model->narrowTo(text);
            names->setVisible(any);
            none->setVisible(!any);
        };
        fill(QString());
        QObject::connect(search, &TextField::textChanged, names, fill);
        auto pick = [choose, model](const QModelIndex &index) {
            if (const std::optional<QString> id = model->idAt(index))
                choose(*id);
        };
        QObject::connect(names, &QListView::clicked, names, pick);
        QObject::connect(names, &QListView::activated, names, pick);
        downArrowTo(search, names);
        return box;
    };
    auto picking = kit.choose(QStringLiteral("Choose a scheme..."), body);
    co_return co_await std::move(picking);
}

// ---- The screen --------------------------------------------------------------------------------------

SchemesScreen::SchemesScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("schemesScreen"));
    QVBoxLayout *page = scrollingPage(this);
    m_tabs = webTabs({QStringLiteral("Schemes"), QStringLiteral("Memberships"), QStringLiteral("Claims")}, 0,
                     [this](int index) { selectTab(index); });
    page->addWidget(m_tabs);
    m_slot = PayerForms::slot(page);
    page->addStretch(1);
    selectTab(0);
    spawn(this, _loadSites());
}

SchemesScreen::~SchemesScreen() = default;

void SchemesScreen::selectTab(int index)
{
    m_tab = index;
    m_tabs->setSelected(index);
    clearLayout(m_slot);
    if (index == 1)
        m_current = new MembershipsTab(api());
    else if (index == 2)
        m_current = new ClaimsTab(api());
    else
        m_current = new SchemesTab(api(), m_sites);
    m_slot->addWidget(m_current);
}

QCoro::Task<void> SchemesScreen::_loadSites()
{
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    if (!got.value)
        co_return;
    m_sites = rows(*got.value);
    // The registry shows the site filter and the form's site choice once the sites are known.
    if (m_tab == 0 && !m_sites.empty())
        selectTab(0);
}

// ---- Registry ----------------------------------------------------------------------------------------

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
    return schemes::firstText(record, {"site_id", "siteId"}).value_or(QString());
}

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
    m_filter = siteId.isEmpty() ? kAll : siteId;
    redraw();
}

QCoro::Task<void> SchemesTab::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/schemes")));
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value)
        m_schemes = rows(*got.value);
    m_loading = false;
    redraw();
}

void SchemesTab::redraw()
{
    clearLayout(m_body);
    if (!m_sites.empty()) {
        const Options options = PayerForms::siteOptions(kAll, QStringLiteral("All Sites"), m_sites);
        QComboBox *filter = dd(m_filter, options, [this](std::optional<QString> v) {
            const QString chosen = v.value_or(kAll);
            QMetaObject::invokeMethod(this, [this, chosen] { setFilter(chosen); }, Qt::QueuedConnection);
        });
        filter->setObjectName(QStringLiteral("siteFilter"));
        filter->setFixedWidth(240);
        QLabel *caption = kitText(QStringLiteral("Filter by Site:"), TextRole::Value);
        caption->setBuddy(filter);
        m_body->addWidget(row({caption, filter, nullptr}));
    }
    m_body->addWidget(exportButtons(QStringLiteral("Schemes"), QStringLiteral("Scheme Registry"),
                                    [this] { return autoRows(filtered()); }));
    const Records shown = filtered();
    QWidget *headingText = heading(QStringLiteral("Scheme Registry (") + QString::number(shown.size()) + QStringLiteral(")"));
    headingText->setObjectName(QStringLiteral("registryHeading"));
    QPushButton *add = btn(QStringLiteral("Add Scheme"), [this] { spawn(this, _form(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addScheme"));
    m_body->addWidget(row({headingText, nullptr, add}));
    if (m_loading) {
        m_body->addWidget(center(QStringLiteral("Loading…")));
        return;
    }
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

QCoro::Task<void> SchemesTab::_toggle(json::object record)
{
    const QString id = J(record)["id"].str();
    const bool next = !schemes::isActive(record);
    const bool done = co_await guarded(this, run([this, id, next]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/schemes/{}", id), json::value(json::object{{"isActive", next}}));
    }, QString()));
    if (done)
        co_await _load();
}

QCoro::Task<void> SchemesTab::_form(std::optional<json::object> record)
{
    struct Form
    {
        QString type = QStringLiteral("INSURER");
        QString site;
        QString cycle = QStringLiteral("MONTHLY");
    };
    auto form = std::make_shared<Form>();
    const bool editing = record.has_value();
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
    if (editing) {
        name->setText(J(r)["name"].str());
        contactName->setText(schemes::firstText(r, {"contact_name", "contactName"}).value_or(QString()));
        contactEmail->setText(schemes::firstText(r, {"contact_email", "contactEmail"}).value_or(QString()));
        phone->setText(schemes::firstText(r, {"contact_phone", "contactPhone"}).value_or(QString()));
        address->setText(J(r)["address"].str());
        if (J(r)["type"].has())
            form->type = J(r)["type"].str();
        form->site = _site(r);
        form->cycle = schemes::firstText(r, {"billing_cycle", "billingCycle"}).value_or(QStringLiteral("MONTHLY"));
    }
    const QList<QPointer<TextField>> fields = {name, contactName, contactEmail, phone, address};
    auto redrawNow = std::make_shared<std::function<void()>>();
    connect(name, &TextField::textChanged, name, [redrawNow] {
        if (*redrawNow)
            (*redrawNow)();
    });
    const Records sites = m_sites;
    BodyBuilder body = [this, form, fields, sites, redrawNow](std::function<void()> redraw) -> QWidget * {
        *redrawNow = redraw;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(labelled(*this, QStringLiteral("Name"), fields[0]));
        QComboBox *type = dd(form->type, {{QStringLiteral("INSURER"), QStringLiteral("Insurer")}, {QStringLiteral("CORPORATE"), QStringLiteral("Corporate")}},
                             [form](std::optional<QString> v) {
                                 if (v)
                                     form->type = *v;
                             });
        type->setObjectName(QStringLiteral("schemeType"));
        column->addWidget(labelled(*this, QStringLiteral("Type"), type));
        if (!sites.empty()) {
            const Options options = PayerForms::siteOptions(QString(), QStringLiteral("Org-wide (all sites)"), sites);
            QComboBox *site = dd(form->site, options, [form](std::optional<QString> v) {
                if (v)
                    form->site = *v;
            });
            site->setObjectName(QStringLiteral("schemeSite"));
            column->addWidget(labelled(*this, QStringLiteral("Site (optional — leave blank for org-wide)"), site));
        }
        auto *pair = new QWidget;
        auto *pairRow = new QHBoxLayout(pair);
        pairRow->setContentsMargins(0, 0, 0, 0);
        pairRow->setSpacing(8);
        pairRow->addWidget(labelled(*this, QStringLiteral("Contact Name"), fields[1]), 1);
        pairRow->addWidget(labelled(*this, QStringLiteral("Contact Email"), fields[2]), 1);
        column->addWidget(pair);
        auto *pair2 = new QWidget;
        auto *pair2Row = new QHBoxLayout(pair2);
        pair2Row->setContentsMargins(0, 0, 0, 0);
        pair2Row->setSpacing(8);
        pair2Row->addWidget(labelled(*this, QStringLiteral("Phone"), fields[3]), 1);
        QComboBox *cycle = dd(form->cycle,
                              {{QStringLiteral("WEEKLY"), QStringLiteral("Weekly")}, {QStringLiteral("MONTHLY"), QStringLiteral("Monthly")},
                               {QStringLiteral("QUARTERLY"), QStringLiteral("Quarterly")}, {QStringLiteral("ANNUALLY"), QStringLiteral("Annually")}},
                              [form](std::optional<QString> v) {
                                  if (v)
                                      form->cycle = *v;
                              });
        cycle->setObjectName(QStringLiteral("schemeCycle"));
        pair2Row->addWidget(labelled(*this, QStringLiteral("Billing Cycle"), cycle), 1);
        column->addWidget(pair2);
        column->addWidget(labelled(*this, QStringLiteral("Address"), fields[4]));
        return box;
    };
    auto textOf = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    const QString id = J(r)["id"].str();
    Action save = [this, form, fields, textOf, editing, id]() -> QCoro::Task<void> {
        json::object sent;
        sent["name"] = text(textOf(fields[0]));
        sent["type"] = text(form->type);
        sent["siteId"] = form->site.isEmpty() ? json::value(nullptr) : text(form->site);
        sent["contactName"] = text(textOf(fields[1]));
        sent["contactEmail"] = text(textOf(fields[2]));
        sent["contactPhone"] = text(textOf(fields[3]));
        sent["address"] = text(textOf(fields[4]));
        sent["billingCycle"] = text(form->cycle);
        const bool saved = co_await guarded(this, run([this, sent, editing, id]() -> QCoro::Task<void> {
            if (editing)
                co_await call(QStringLiteral("PATCH"), ApiPath("/api/schemes/{}", id), json::value(sent));
            else
                co_await call(QStringLiteral("POST"), ApiPath("/api/schemes"), json::value(sent));
        }, QString()));
        if (saved)
            co_await _load();
    };
    DialogOptions options{.enabled = [name] { return name && !name->text().trimmed().isEmpty(); }, .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(editing ? QStringLiteral("Edit Scheme") : QStringLiteral("New Scheme"), body,
                                  editing ? QStringLiteral("Update Scheme") : QStringLiteral("Create Scheme"), save, options));
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

QCoro::Task<void> SchemesTab::_credit(QString schemeId)
{
    QPointer<TextField> limit = tf({.number = true});
    limit->setObjectName(QStringLiteral("creditLimit"));
    BodyBuilder body = [this, limit](std::function<void()>) -> QWidget * {
        return labelled(*this, QStringLiteral("Credit Limit (UGX)"), limit);
    };
    Action save = [this, limit, schemeId]() -> QCoro::Task<void> {
        const QString typed = limit ? limit->text() : QString();
        const bool saved = co_await guarded(this, run([this, typed, schemeId]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/schemes/{}/credit-account", schemeId),
                          json::value(json::object{{"creditLimit", typed.toStdString()}}));
        }, QString()));
        if (saved)
            co_await _load();
    };
    DialogOptions options{.awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Setup Credit Account"), body, QStringLiteral("Create Credit Account"), save, options));
    if (limit && !limit->parentWidget())
        delete limit.data();
}

// ---- Memberships -------------------------------------------------------------------------------------

SchemeScopedTab::SchemeScopedTab(DesktopApi *api, const QString &name, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(name);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
}

SchemeScopedTab::~SchemeScopedTab() = default;

QCoro::Task<void> SchemeScopedTab::_init()
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/schemes")));
    if (got.value)
        m_schemes = rows(std::move(*got.value));
    redraw();
}

QCoro::Task<void> SchemeScopedTab::_choose()
{
    auto picking = pickScheme(*this, m_schemes);
    const std::optional<QString> id = co_await guarded(this, std::move(picking));
    if (id)
        chooseScheme(*id);
}

QCoro::Task<void> SchemeScopedTab::_loadRows(std::function<QCoro::Task<json::object>(QString)> read, Records &into)
{
    if (m_schemeId.isEmpty())
        co_return;
    const LoadTicket::Ticket ticket = m_loads.take();
    const QString scheme = m_schemeId;
    m_loading = true;
    redraw();
    Outcome<json::object> got = co_await outcome(this, read(scheme));
    if (!m_loads.isNewest(ticket) || scheme != m_schemeId)
        co_return;
    if (got.value)
        into = rows(std::move(*got.value));
    m_loading = false;
    redraw();
}

void SchemeScopedTab::addTopBar(const std::function<QPushButton *()> &action, const QString &exportTitle, const Records &rows)
{
    auto *top = new QWidget;
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    topRow->addWidget(schemeSelector(*this, m_schemes, m_schemeId, [this] { spawn(this, _choose()); }), 0, Qt::AlignBottom);
    if (!m_schemeId.isEmpty())
        topRow->addWidget(action(), 0, Qt::AlignBottom);
    topRow->addStretch(1);
    m_body->addWidget(top);
    if (!m_schemeId.isEmpty())
        m_body->addWidget(exportButtons(exportTitle, exportTitle, [&rows] { return autoRows(rows); }));
}

MembershipsTab::MembershipsTab(DesktopApi *api, QWidget *parent) : SchemeScopedTab(api, QStringLiteral("membershipsTab"), parent)
{
    redraw();
    spawn(this, _init());
}

MembershipsTab::~MembershipsTab() = default;

void MembershipsTab::chooseScheme(const QString &schemeId)
{
    // Another scheme's members never show under this one's name.
    if (schemeId != m_schemeId)
        m_members.clear();
    m_schemeId = schemeId;
    spawn(this, _loadMembers());
}

QCoro::Task<void> MembershipsTab::_loadMembers()
{
    return _loadRows([this](QString scheme) { return call(QStringLiteral("GET"), ApiPath("/api/schemes/{}/memberships", scheme)); },
                     m_members);
}

void MembershipsTab::redraw()
{
    clearLayout(m_body);
    addTopBar([this] {
        QPushButton *assign = btn(QStringLiteral("Assign Patient"), [this] { spawn(this, _assign()); },
                                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        assign->setObjectName(QStringLiteral("assignPatient"));
        return assign;
    }, QStringLiteral("Scheme memberships"), m_members);
    m_body->addSpacing(4);
    QLabel *note = nullptr;
    if (m_schemeId.isEmpty())
        note = center(QStringLiteral("Select a scheme to view its memberships."));
    else if (m_loading)
        note = center(QStringLiteral("Loading…"));
    else if (m_members.empty())
        note = center(QStringLiteral("No members in this scheme."));
    if (note) {
        note->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(note);
        return;
    }
    QList<Column> columns = {
        {.header = QStringLiteral("Patient ID"), .flex = 2, .text = [](const json::object &r) { return schemes::shortPatientId(r); }},
        {.header = QStringLiteral("Member No"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["memberNo"].has() ? J(r)["memberNo"].str() : QStringLiteral("-"); }},
        {.header = QStringLiteral("Expiry"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["expiryDate"].has() ? J(r)["expiryDate"].str() : QStringLiteral("None"); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return memberColours(J(r)["status"].str()); }},
        {.header = QStringLiteral("Actions"), .flex = 2,
         .text = [](const json::object &r) {
             const QString s = J(r)["status"].str();
             return s == QLatin1String("ACTIVE") ? QStringLiteral("Suspend")
                    : s == QLatin1String("SUSPENDED") ? QStringLiteral("Reactivate")
                                                      : QString();
         },
         .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) {
             const bool active = J(r)["status"].str() == QLatin1String("ACTIVE");
             spawn(this, _status(r, active ? QStringLiteral("SUSPENDED") : QStringLiteral("ACTIVE")));
         },
         .pressable = [](const json::object &r) {
             const QString s = J(r)["status"].str();
             return s == QLatin1String("ACTIVE") || s == QLatin1String("SUSPENDED");
         }},
    };
    RecordsTable *view = table(columns, m_members);
    view->setObjectName(QStringLiteral("membersTable"));
    m_body->addWidget(view);
}

QCoro::Task<void> MembershipsTab::_status(json::object record, QString status)
{
    const QString id = J(record)["id"].str();
    // The membership is named by its id alone; the patient segment is a fixed placeholder.
    const bool done = co_await guarded(this, run([this, id, status]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/patients/x/schemes/{}", id), json::value(json::object{{"status", status.toStdString()}}));
    }, QString()));
    if (done)
        co_await _loadMembers();
}

QCoro::Task<void> MembershipsTab::_assign()
{
    struct Form
    {
        Records found;
        QString chosen;
        QString lastSearch;
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    QPointer<TextField> search = tf({.hint = QStringLiteral("Search patient name...")});
    QPointer<TextField> memberNo = tf();
    QPointer<TextField> expiry = tf({.hint = QStringLiteral("Pick a date")});
    search->setObjectName(QStringLiteral("patientSearch"));
    memberNo->setObjectName(QStringLiteral("memberNo"));
    expiry->setObjectName(QStringLiteral("expiryDate"));
    expiry->setReadOnly(true);
    // The tab as the connection's context: once it is gone, typing starts nothing.
    connect(search, &TextField::textChanged, this, [this, form](const QString &typed) {
        form->lastSearch = typed;
        if (typed.size() < 2) {
            form->found.clear();
            if (form->redraw)
                form->redraw();
            return;
        }
        spawn(this, [](MembershipsTab *tab, std::shared_ptr<Form> form, QString typed) -> QCoro::Task<void> {
            Outcome<json::object> got = co_await outcome(tab, tab->call(QStringLiteral("GET"), ApiPath("/api/patients"),
                                                                        Query().add(QStringLiteral("q"), typed)));
            // Only the answer for the text still in the field is shown.
            if (!got.value || form->lastSearch != typed)
                co_return;
            Records found = rows(*got.value, {QStringLiteral("patients"), QStringLiteral("data")});
            if (found.size() > 10)
                found.resize(10);
            form->found = std::move(found);
            if (form->redraw)
                form->redraw();
        }(this, form, typed));
    });
    BodyBuilder body = [this, form, search, memberNo, expiry](std::function<void()> redraw) -> QWidget * {
        form->redraw = redraw;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(search);
        if (!form->found.empty()) {
            auto *list = new QListWidget;
            list->setObjectName(QStringLiteral("patientResults"));
            list->setMaximumHeight(160);
            for (const json::object &p : form->found) {
                const J x(p);
                auto *item = new QListWidgetItem(x["firstName"].str() + QStringLiteral(" ") + x["lastName"].str() + QStringLiteral(" — ")
                                                 + x["patientCode"].str());
                item->setData(Qt::UserRole, x["id"].str());
                list->addItem(item);
                if (x["id"].str() == form->chosen)
                    item->setSelected(true);
            }
            auto pick = [form](QListWidgetItem *item) {
                if (!item)
                    return;
                form->chosen = item->data(Qt::UserRole).toString();
                if (form->redraw)
                    QMetaObject::invokeMethod(qApp, [form] { if (form->redraw) form->redraw(); }, Qt::QueuedConnection);
            };
            connect(list, &QListWidget::itemClicked, list, pick);
            connect(list, &QListWidget::itemActivated, list, pick);
            downArrowTo(search, list);
            column->addWidget(list);
        }
        column->addWidget(labelled(*this, QStringLiteral("Member Number"), memberNo));
        auto *dateRow = new QWidget;
        auto *dateLine = new QHBoxLayout(dateRow);
        dateLine->setContentsMargins(0, 0, 0, 0);
        dateLine->setSpacing(6);
        dateLine->addWidget(expiry, 1);
        QPushButton *pick = btn(QString(), [this, expiry, form] {
            spawn(this, [](MembershipsTab *tab, QPointer<TextField> field, std::shared_ptr<Form> form) -> QCoro::Task<void> {
                if (!field)
                    co_return;
                const bool picked = co_await guarded(tab, pickDateInto(tab, field));
                if (picked && form->redraw)
                    form->redraw();
            }(this, expiry, form));
        }, {.icon = KitIcons::icon(Icon::Calendar, KitColors::grey)});
        pick->setObjectName(QStringLiteral("pickExpiry"));
        pick->setToolTip(QStringLiteral("Pick a date"));
        dateLine->addWidget(pick);
        if (expiry && !expiry->text().isEmpty()) {
            QPushButton *clearDate = btn(QString(), [expiry, form] {
                if (expiry)
                    expiry->setText(QString());
                if (form->redraw)
                    form->redraw();
            }, {.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
            clearDate->setObjectName(QStringLiteral("clearExpiry"));
            clearDate->setToolTip(QStringLiteral("Clear the date"));
            dateLine->addWidget(clearDate);
        }
        column->addWidget(labelled(*this, QStringLiteral("Expiry Date (optional)"), dateRow));
        return box;
    };
    const QString schemeId = m_schemeId;
    Action save = [this, form, memberNo, expiry, schemeId]() -> QCoro::Task<void> {
        const QString patient = form->chosen;
        json::object sent;
        sent["schemeId"] = text(schemeId);
        sent["memberNo"] = text(memberNo ? memberNo->text() : QString());
        const QString date = expiry ? expiry->text() : QString();
        sent["expiryDate"] = date.isEmpty() ? json::value(nullptr) : text(date);
        const bool saved = co_await guarded(this, run([this, patient, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/patients/{}/schemes", patient), json::value(sent));
        }, QString()));
        if (saved)
            co_await _loadMembers();
    };
    DialogOptions options{.enabled = [form] { return !form->chosen.isEmpty(); }, .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Assign Patient to Scheme"), body, QStringLiteral("Assign Membership"), save, options));
    for (const QPointer<TextField> &f : {search, memberNo, expiry})
        if (f && !f->parentWidget())
            delete f.data();
}

// ---- Claims ------------------------------------------------------------------------------------------

ClaimsTab::ClaimsTab(DesktopApi *api, QWidget *parent) : SchemeScopedTab(api, QStringLiteral("claimsTab"), parent)
{
    redraw();
    spawn(this, _init());
}

ClaimsTab::~ClaimsTab() = default;

void ClaimsTab::chooseScheme(const QString &schemeId)
{
    // Another scheme's claims never show under this one's name, nor take its actions.
    if (schemeId != m_schemeId) {
        m_claims.clear();
        m_expanded.reset();
    }
    m_schemeId = schemeId;
    spawn(this, _loadClaims());
}

void ClaimsTab::toggleExpanded(const QString &claimId)
{
    if (m_expanded == claimId)
        m_expanded.reset();
    else
        m_expanded = claimId;
    redraw();
}

QCoro::Task<void> ClaimsTab::_loadClaims()
{
    return _loadRows([this](QString scheme) { return call(QStringLiteral("GET"), ApiPath("/api/claims/by-scheme/{}", scheme)); },
                     m_claims);
}

void ClaimsTab::redraw()
{
    clearLayout(m_body);
    addTopBar([this] {
        QPushButton *create = btn(QStringLiteral("Create Claim"), [this] { spawn(this, _wizard()); },
                                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        create->setObjectName(QStringLiteral("createClaim"));
        return create;
    }, QStringLiteral("Scheme claims"), m_claims);
    if (m_schemeId.isEmpty() || m_loading) {
        QLabel *note = center(m_schemeId.isEmpty() ? QStringLiteral("Select a scheme to view claims.") : QStringLiteral("Loading…"));
        note->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(note);
        return;
    }
    if (m_claims.empty()) {
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *none = kitText(QStringLiteral("No claims for this scheme yet."), TextRole::Body);
        none->setObjectName(QStringLiteral("emptyText"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        QLabel *hint = kitText(QStringLiteral("Click \"Create Claim\" above to batch unclaimed invoices into a new claim."), TextRole::Faint);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        m_body->addWidget(webCard(inner, 24));
        return;
    }
    m_body->addWidget(claimsTable());
}

QWidget *ClaimsTab::claimsTable()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("claimsTable"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QPair<QString, int>> heads = {{QStringLiteral("Claim #"), 3}, {QStringLiteral("Total"), 2}, {QStringLiteral("Status"), 2},
                                              {QStringLiteral("Submitted"), 2}, {QStringLiteral("Paid"), 2}, {QStringLiteral("Actions"), 4}};
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(12, 8, 12, 8);
    for (const auto &[label, flex] : heads) {
        QLabel *h = kitText(label, TextRole::Caption);
        if (label == QLatin1String("Total"))
            h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headRow->addWidget(h, flex);
    }
    column->addWidget(head);
    column->addWidget(kitRule());
    for (const json::object &c : m_claims) {
        const J x(c);
        const QString id = x["id"].str();
        const bool open = m_expanded == id;
        auto *line = new TapFrame([this, id] {
            QMetaObject::invokeMethod(this, [this, id] { toggleExpanded(id); }, Qt::QueuedConnection);
        });
        line->setObjectName(QStringLiteral("claimRow"));
        line->setProperty("claimId", id);
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(12, 6, 12, 6);
        QLabel *number = kitText((open ? QStringLiteral("▼ ") : QStringLiteral("▶ ")) + x["claim_number"].str(), TextRole::Value);
        QFont mono = number->font();
        mono.setFamilies({KitStyle::monoFamily()});
        mono.setStyleHint(QFont::Monospace);
        number->setFont(mono);
        number->setObjectName(QStringLiteral("claimNumber"));
        cells->addWidget(number, 3);
        QLabel *total = kitText(QStringLiteral("UGX ") + jfmt(x["total_amount"].money()), TextRole::Value);
        total->setObjectName(QStringLiteral("claimTotal"));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cells->addWidget(total, 2);
        const QString status = x["status"].str();
        auto *statusBox = row({badge(status, claimColours(status)), nullptr});
        cells->addWidget(statusBox, 2);
        auto day = [](const J &v) { return v.has() ? jd(v.value()) : QStringLiteral("-"); };
        cells->addWidget(kitText(day(x["submitted_at"]), TextRole::Body), 2);
        cells->addWidget(kitText(day(x["paid_at"]), TextRole::Body), 2);
        QList<QWidget *> actions;
        auto move = [this, id](const QString &label, const QString &next, bool danger, Icon icon) {
            QPushButton *b = btn(label, [this, id, next] { spawn(this, _status(id, next)); },
                                 {.color = danger ? std::optional<QColor>(KitColors::red) : std::nullopt,
                                  .icon = KitIcons::icon(icon, danger ? KitColors::red : KitColors::ink)});
            b->setObjectName(QStringLiteral("claim") + label);
            m_moves.add(b);
            return b;
        };
        if (status == QLatin1String("DRAFT"))
            actions << move(QStringLiteral("Submit"), QStringLiteral("SUBMITTED"), false, Icon::Check);
        else if (status == QLatin1String("SUBMITTED"))
            actions << move(QStringLiteral("Approve"), QStringLiteral("APPROVED"), false, Icon::Check)
                    << move(QStringLiteral("Reject"), QStringLiteral("REJECTED"), true, Icon::Close);
        else if (status == QLatin1String("APPROVED")) {
            QLabel *owed = kitText(QStringLiteral("Payment outstanding"), TextRole::Warn);
            owed->setObjectName(QStringLiteral("paymentOutstanding"));
            actions << owed;
        }
        actions << nullptr;
        cells->addWidget(row(actions, 4), 4);
        column->addWidget(line);
        if (open && x["items"].isList()) {
            auto *panel = new QFrame;
            panel->setObjectName(QStringLiteral("claimInvoices"));
            panel->setAutoFillBackground(true);
            panel->setBackgroundRole(QPalette::AlternateBase);
            auto *lines = new QVBoxLayout(panel);
            lines->setContentsMargins(36, 8, 12, 8);
            Records items = jl(x["items"].value());
            lines->addWidget(kitText(QStringLiteral("Invoices in this claim (") + QString::number(x["items"].size()) + QStringLiteral("):"),
                                     TextRole::Caption));
            for (const json::object &item : items) {
                QLabel *left = kitText(schemes::claimLineText(item), TextRole::Body);
                left->setObjectName(QStringLiteral("claimLine"));
                QLabel *right = kitText(QStringLiteral("UGX ") + jfmt(J(item)["amount"].money()), TextRole::Body);
                lines->addWidget(row({left, nullptr, right}));
            }
            column->addWidget(panel);
        }
        column->addWidget(kitRule());
    }
    return frame;
}

QCoro::Task<void> ClaimsTab::_status(QString claimId, QString status)
{
    auto hold = m_moves.tryHold();
    if (!hold)
        co_return;
    const bool done = co_await guarded(this, run([this, claimId, status]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/claims/{}/status", claimId),
                      json::value(json::object{{"status", status.toStdString()}}));
    }, QString()));
    if (done)
        co_await _loadClaims();
}

QCoro::Task<void> ClaimsTab::_wizard()
{
    struct Wizard
    {
        QString schemeName;
        SharedRecords invoices = std::make_shared<const Records>();
        QHash<QString, Money> portions; // by invoice id, read once
        bool loading = true;
        bool creating = false;
        QStringList selected; // in the order ticked
        QSet<QString> chosen;
        std::function<void()> redraw;
        // What a tick changes, updated in place: a tick redraws no body and copies no record.
        QPointer<QWidget> box;
        QPointer<RecordsTable> table;
        QPointer<QCheckBox> all;
        QPointer<QLabel> count;
        QPointer<QLabel> total;

        QString label() const
        {
            return QStringLiteral("Batch & Create Claim (") + QString::number(selected.size()) + QStringLiteral(" invoices)");
        }
        void refresh()
        {
            const int n = int(invoices->size());
            if (all) {
                const QSignalBlocker quiet(all);
                all->setChecked(int(selected.size()) == n && n > 0);
            }
            if (count)
                count->setText(QStringLiteral("Selected: ") + QString::number(selected.size()) + QStringLiteral(" of ") + QString::number(n)
                               + QStringLiteral(" invoices"));
            if (total) {
                Money sum;
                for (const QString &id : selected)
                    sum += portions.value(id);
                total->setText(QStringLiteral("UGX ") + jfmt(sum));
            }
            if (table)
                table->viewport()->update();
            if (box)
                if (auto *action = box->window()->findChild<QPushButton *>(QStringLiteral("dialogAction"))) {
                    // "&" is the button's mnemonic mark: doubled, it shows as itself.
                    action->setText(creating ? QStringLiteral("Creating...") : label().replace(QLatin1Char('&'), QStringLiteral("&&")));
                    action->setVisible(!invoices->empty());
                    action->setEnabled(!selected.isEmpty() && !creating);
                }
        }
        void toggle(const QString &id)
        {
            if (chosen.remove(id))
                selected.removeAll(id);
            else {
                chosen.insert(id);
                selected.append(id);
            }
        }
    };
    auto w = std::make_shared<Wizard>();
    const QString schemeId = m_schemeId;
    w->schemeName = schemes::chooserLabel(m_schemes, schemeId);
    if (w->schemeName == QLatin1String("Choose a scheme..."))
        w->schemeName.clear();
    BodyBuilder body = [this, w](std::function<void()> redraw) -> QWidget * {
        w->redraw = redraw;
        auto *box = new QWidget;
        box->setFixedWidth(640);
        w->box = box;
        QTimer::singleShot(0, box, [w] { w->refresh(); });
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(kitText(QStringLiteral("Select invoices with unpaid scheme portions to batch into a new claim."), TextRole::Hint));
        if (w->loading) {
            QLabel *wait = kitText(QStringLiteral("Loading unclaimed invoices..."), TextRole::Hint);
            wait->setObjectName(QStringLiteral("wizardLoading"));
            wait->setAlignment(Qt::AlignCenter);
            column->addWidget(wait);
            return box;
        }
        if (w->invoices->empty()) {
            auto *inner = new QWidget;
            auto *lines = new QVBoxLayout(inner);
            QLabel *none = kitText(QStringLiteral("No unclaimed invoices for this scheme."), TextRole::Body);
            none->setObjectName(QStringLiteral("noUnclaimed"));
            lines->addWidget(none);
            lines->addWidget(kitText(QStringLiteral("Split invoices using the Payer Split in the Billing section first."), TextRole::Hint));
            column->addWidget(webCard(inner, 16));
            return box;
        }
        auto *all = new QCheckBox(QStringLiteral("Select all"));
        all->setObjectName(QStringLiteral("selectAll"));
        w->all = all;
        connect(all, &QCheckBox::clicked, all, [w] {
            const bool every = int(w->selected.size()) == int(w->invoices->size());
            w->selected.clear();
            w->chosen.clear();
            if (!every)
                for (const json::object &inv : *w->invoices) {
                    const QString id = J(inv)["invoice_id"].str();
                    w->selected.append(id);
                    w->chosen.insert(id);
                }
            w->refresh();
        });
        column->addWidget(all, 0, Qt::AlignLeft);
        std::weak_ptr<Wizard> weak = w;
        QList<Column> columns = {
            {.header = QString(), .flex = 1,
             .text = [weak](const json::object &r) {
                 const auto state = weak.lock();
                 return state && state->chosen.contains(J(r)["invoice_id"].str()) ? QStringLiteral("☑") : QStringLiteral("☐");
             },
             .align = Qt::AlignCenter},
            {.header = QStringLiteral("Invoice #"), .flex = 2, .text = [](const json::object &r) { return J(r)["invoice_number"].str(); }},
            {.header = QStringLiteral("Patient"), .flex = 3,
             .text = [](const json::object &r) {
                 const J x(r);
                 QString s = x["patient_name"].has() ? x["patient_name"].str() : QStringLiteral("—");
                 if (x["patient_code"].has())
                     s += QStringLiteral(" (") + x["patient_code"].str() + QStringLiteral(")");
                 return s;
             }},
            {.header = QStringLiteral("Date"), .flex = 2,
             .text = [](const json::object &r) { return J(r)["invoice_date"].has() ? jd(J(r)["invoice_date"].value()) : QStringLiteral("—"); }},
            {.header = QStringLiteral("Invoice Total"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["total_amount"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter},
            {.header = QStringLiteral("Scheme Portion"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["portion_amount"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::blue); }},
        };
        RecordsTable *list = table(columns, Records(), {.onTap = [w](int index) {
            if (index < 0 || index >= int(w->invoices->size()))
                return;
            w->toggle(J((*w->invoices)[size_t(index)])["invoice_id"].str());
            w->refresh();
        }});
        list->setRows(w->invoices);
        list->setObjectName(QStringLiteral("unclaimedTable"));
        list->setMaximumHeight(340);
        w->table = list;
        column->addWidget(list);
        column->addWidget(kitRule());
        QLabel *count = kitText(QString(), TextRole::Value);
        count->setObjectName(QStringLiteral("selectedCount"));
        w->count = count;
        auto *sum = new QWidget;
        auto *sumColumn = new QVBoxLayout(sum);
        sumColumn->setContentsMargins(0, 0, 0, 0);
        sumColumn->addWidget(kitText(QStringLiteral("Claim Total"), TextRole::Note), 0, Qt::AlignRight);
        QLabel *total = kitText(QString(), TextRole::NameTitle);
        total->setObjectName(QStringLiteral("claimTotalValue"));
        w->total = total;
        sumColumn->addWidget(total, 0, Qt::AlignRight);
        column->addWidget(row({count, nullptr, sum}));
        w->refresh();
        return box;
    };
    // A refused batch opens the dialog again with its selection (the kit's dialog does so).
    Action create = [this, w, schemeId]() -> QCoro::Task<void> {
        w->creating = true;
        json::array list;
        for (const QString &id : w->selected)
            list.emplace_back(id.toStdString());
        const bool made = co_await guarded(this, run([this, schemeId, list]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/claims/batch"),
                          json::value(json::object{{"schemeId", schemeId.toStdString()}, {"invoiceIds", list}}));
        }, QString()));
        w->creating = false;
        if (made)
            co_await _loadClaims();
    };
    spawn(this, [](ClaimsTab *tab, std::shared_ptr<Wizard> w, QString schemeId) -> QCoro::Task<void> {
        Outcome<json::object> got = co_await outcome(tab, tab->call(QStringLiteral("GET"), ApiPath("/api/schemes/{}/unclaimed-invoices", schemeId)));
        if (got.value) {
            auto list = std::make_shared<Records>(rows(std::move(*got.value)));
            for (const json::object &inv : *list)
                w->portions.insert(J(inv)["invoice_id"].str(), J(inv)["portion_amount"].money());
            w->invoices = std::move(list);
        }
        w->loading = false;
        if (w->redraw)
            w->redraw();
    }(this, w, schemeId));
    DialogOptions options{.enabled = [w] { return !w->selected.isEmpty() && !w->creating; }, .width = 688, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Create Claim — ") + w->schemeName, body, w->label(), create, options));
}
