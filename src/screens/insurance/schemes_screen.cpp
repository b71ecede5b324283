/*
 * Turns scheme records into display text and colours, builds the scheme chooser and its searchable
 * picker, and runs the screen that holds the three tabs. The helpers in `schemes` are pure
 * functions of the records handed to them. The chooser only shows the current scheme and reports a
 * press; the picker is a separate step that returns an id. The screen keeps one live tab in m_slot
 * and replaces it on each selection, handing the registry its sites by value, so sites that arrive
 * later need a new tab.
 */
#include "screens/insurance/schemes_screen.h"
#include "screens/insurance/payer_forms.h"
#include "screens/insurance/scheme_claims_tab.h"
#include "screens/insurance/scheme_memberships_tab.h"
#include "screens/insurance/scheme_registry_tab.h"
#include "screens/insurance/schemes_parts.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace schemeparts;

// ---- What the tabs show ------------------------------------------------------------------------------

namespace schemes {

// The order of `keys` is the order of preference. With the keys "a" and "b", a record holding an
// empty "a" and "x" under "b" gives "x", because an empty text is passed over just like a missing
// value.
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
    // Both spellings of the key are accepted, and one true value is enough even if the other is
    // false.
    return r["is_active"].flag() || r["isActive"].flag();
}

std::optional<Money> amountOf(const json::object &record, const char *key)
{
    const J v = J(record)[key];
    // A missing amount is kept apart from zero, so callers can show a dash for no account and a
    // figure for an empty one.
    if (!v.has())
        return std::nullopt;
    return v.money();
}

QString balanceText(const json::object &scheme)
{
    const std::optional<Money> balance = amountOf(scheme, "account_balance");
    if (!balance)
        return QStringLiteral("—");
    // The minus sign is dropped here, so the mark added below is the only sign of a deficit in the
    // text.
    QString out = QStringLiteral("UGX ") + jfmt(balance->abs());
    if (balance->isNegative())
        out += QStringLiteral(" ▾");
    return out;
}

QColor balanceColour(const json::object &scheme)
{
    const std::optional<Money> balance = amountOf(scheme, "account_balance");
    // Zero has to be caught before the sign is tested, or a balance of exactly 0 would take the
    // paid colour.
    if (!balance || balance->isZero())
        return KitColors::grey;
    return balance->isNegative() ? KitColors::moneyDue : KitColors::moneyPaid;
}

QString limitText(const json::object &scheme)
{
    const std::optional<Money> limit = amountOf(scheme, "account_credit_limit");
    // A limit of 0 or below reads the same as no limit at all.
    if (!limit || !limit->isPositive())
        return QStringLiteral("—");
    return QStringLiteral("UGX ") + jfmt(*limit);
}

QString chooserLabel(const Records &list, const QString &schemeId)
{
    // An empty id means nothing is chosen and skips the search, so a record without an id cannot
    // match it.
    if (!schemeId.isEmpty())
        for (const json::object &s : list)
            if (J(s)["id"].str() == schemeId)
                return J(s)["name"].str();
    return QStringLiteral("Choose a scheme...");
}

QString shortPatientId(const json::object &membership)
{
    // An id of "3f9a12bc-77d0" shows as "3f9a12bc…"; the ellipsis is added even when nothing was
    // cut.
    return J(membership)["patientId"].str().left(8) + QStringLiteral("…");
}

QString claimLineText(const json::object &line)
{
    const J l(line);
    if (l["description"].has())
        return l["description"].str();
    // The cut comes before the trim, so a space left at the end of the 8 characters does not stand
    // before the ellipsis.
    return QStringLiteral("Invoice ") + l["invoice_id"].str().left(8).trimmed() + QStringLiteral("…");
}

Money claimTotal(const Records &invoices, const QStringList &selected)
{
    // As a set, an id selected twice still counts its invoice once. With portions of 1000, 2500
    // and 4000 and the first and third selected, the total is 5000.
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
    QWidget *box = ::column(4);
    box->setFixedWidth(256);
    QVBoxLayout *column = columnOf(box);
    column->addWidget(kitText(QStringLiteral("Select Scheme"), TextRole::Note));
    const QString label = schemes::chooserLabel(list, schemeId);
    QPushButton *button = kit.btn(label, std::move(onPressed), {.icon = KitIcons::icon(Icon::ChevronDown, KitColors::grey)});
    button->setObjectName(QStringLiteral("schemeChooser"));
    button->setLayoutDirection(Qt::RightToLeft); // the arrows at the right end
    button->setMinimumHeight(40);
    // The tooltip carries the whole name, since the text on the button may be cut.
    button->setToolTip(label);
    const QFontMetrics metrics(button->font());
    // The text gets 200 of the 256 pixels, and the other 56 are left for the arrow and the
    // button's edges. It is measured in the button's own font, so this follows the button's
    // creation.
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
        // The three lists are filled in step: one position means the same scheme in each. m_listed
        // stays empty until narrowTo is first called.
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
        // A row is a place in m_listed, which holds the position of the scheme. Among Alpha, Beta
        // and Gamma, typing "et" leaves m_listed as {1}, so row 0 reads m_shown[1], Beta.
        return m_shown[std::size_t(m_listed[std::size_t(index.row())])];
    }

    // Lists the schemes whose name holds `text`, whatever its case; true when any does.
    bool narrowTo(const QString &text)
    {
        const QString needle = text.toLower();
        std::vector<int> matching;
        matching.reserve(m_lower.size());
        // Walking the positions upwards keeps the matches in registry order, which also lets the
        // new list be compared directly with the old one.
        for (int i = 0; i < int(m_lower.size()); ++i)
            if (needle.isEmpty() || m_lower[std::size_t(i)].contains(needle))
                matching.push_back(i);
        // A reset makes the view forget its current line and selection, so it is skipped when a
        // keystroke leaves the same matches. m_filled lets the first call through even if there
        // are no schemes.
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
        // Goes through m_listed as data does, so the id belongs to the name on that line.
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
    // The builder holds its own copy of the list but only a reference to the kit, which must
    // outlive the picker.
    auto body = [&kit, list](std::function<void(QString)> choose) -> QWidget * {
        QWidget *box = ::column(6);
        box->setFixedWidth(360);
        QVBoxLayout *column = columnOf(box);
        TextField *search = kit.tf({.hint = QStringLiteral("Search scheme...")});
        search->setObjectName(QStringLiteral("schemeSearch"));
        column->addWidget(search);
        auto *names = new QListView;
        names->setObjectName(QStringLiteral("schemeList"));
        names->setFixedHeight(260);
        names->setUniformItemSizes(true);
        names->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The view is the model's parent, so the model goes when the view does.
        auto *model = new SchemeNames(list, names);
        names->setModel(model);
        auto *none = kitText(QStringLiteral("No scheme found."), TextRole::Note);
        none->setObjectName(QStringLiteral("noScheme"));
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(260);
        column->addWidget(names);
        column->addWidget(none);
        // The list and the note have the same height and exactly one of them is visible, so the
        // picker does not change size as the search narrows.
        auto fill = [names, none, model](const QString &text) {
            const bool any = model->narrowTo(text);
            names->setVisible(any);
            none->setVisible(!any);
        };
        // Run once by hand, because textChanged reports only changes: it lists every scheme, or
        // shows the note if there are none.
        fill(QString());
        QObject::connect(search, &TextField::textChanged, names, fill);
        auto pick = [choose, model](const QModelIndex &index) {
            if (const std::optional<QString> id = model->idAt(index))
                choose(*id);
        };
        QObject::connect(names, &QListView::clicked, names, pick);
        // Activation lets a line be chosen from the keyboard as well as by clicking.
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
    // The slot must exist before selectTab, which empties and fills it. The first registry is
    // therefore built with no sites, and _loadSites replaces it later.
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
    // The old tab goes with its filter, its chosen scheme and its loaded rows; the new one starts
    // from nothing.
    dropContents(m_slot);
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
    // After a failure m_sites stays empty and the tab on show is left alone. If another tab is
    // open when the sites arrive, the registry gets them the next time it is selected.
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    if (!got.value)
        co_return;
    m_sites = rows(*got.value);
    // The registry shows the site filter and the form's site choice once the sites are known.
    if (m_tab == 0 && !m_sites.empty())
        selectTab(0);
}
