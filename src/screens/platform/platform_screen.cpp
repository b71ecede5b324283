// The platform console page: header, loading, the generic display of a tab's reply and the row
// actions that belong to the page itself (credential decisions, platform users, enquiries).
#include "screens/platform/platform_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/platform/platform_actions.h"
#include "screens/platform/platform_more.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Platform;

namespace {
constexpr int kMargin = 24;
// Compared exactly with the role, both for managing platform users and for the hospital actions.
const QString kSuperAdmin = QStringLiteral("PLATFORM_SUPER_ADMIN");

QString fieldText(const json::object &row, const char *key) { return jtext(jf(row, key)); }

// A scrolling holder for content that may be taller than the page.
QScrollArea *scrolling(QWidget *content)
{
    auto *area = new QScrollArea;
    // The content takes the width of the viewport, so rows of tiles can wrap; with the horizontal
    // bar off, anything wider would be cut.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // On the page's own background, as the rest of the page.
    area->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns this property on for the widget it takes.
    content->setAutoFillBackground(false);
    return area;
}
} // namespace

// The page holds one list of rows, m_rows, which starts as an empty list and not as null, because
// render can read it before the first reply is in. The filter field is made once here and moved
// from block to block later, so buildFrame may run only after m_root and m_filter exist.
PlatformScreen::PlatformScreen(DesktopApi *api, int section, const QString &role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_section(section), m_role(role), m_ops(std::make_unique<PlatformActions>(*this)),
      m_more(std::make_unique<PlatformMore>(*this)), m_rows(std::make_shared<const Records>())
{
    // The medicine's row action belongs to m_ops and its dialog to m_more; this hook joins the
    // two.
    m_ops->editMedicine = [this](const json::object &medicine) { spawn(this, m_more->medicineDialog(medicine)); };
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_root->setSpacing(12);
    m_filter = tf({.hint = QStringLiteral("Filter…"), .onChanged = [this](const QString &) { applyFilter(); }, .width = 320});
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->hide();
    buildFrame();
    spawn(this, _load());
}

// Defined here, where PlatformActions and PlatformMore are complete types, as their unique_ptr
// members need for deleting them.
PlatformScreen::~PlatformScreen() = default;

// Empty when the section has no tabs or the index lies outside them, so callers can compare the
// title without checking the index.
QString PlatformScreen::currentTabTitle() const
{
    const QList<PTab> tabs = _tabs();
    return m_tab >= 0 && m_tab < tabs.size() ? tabs.at(m_tab).title : QString();
}

// Starts the page afresh for another section; the same section again does nothing, not even a
// reload. The tab goes back to 0 because the new section may have fewer tabs than the old index.
void PlatformScreen::setSection(int section)
{
    if (section == m_section)
        return;
    m_section = section;
    m_tab = 0;
    m_filter->setText(QString());
    m_reply.reset();
    m_loads.dropAll();
    buildFrame();
    spawn(this, _load());
}

// While this holds, buildFrame puts up a notice in place of header and content, and render returns
// at once.
bool PlatformScreen::restricted() const { return m_section == kUsers && m_role != kSuperAdmin; }

void PlatformScreen::buildFrame()
{
    // The page is rebuilt whole only when its section changes; the filter field lives on.
    m_filter->setParent(this);
    // The field may sit inside the block about to be deleted; taking it back to the page first
    // keeps it from being deleted with its parent.
    m_filter->hide();
    // takeAt hands over the layout item but not its widget, so both are disposed of here. The
    // widgets go by deleteLater, as one of them may still be handling an event.
    while (QLayoutItem *item = m_root->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These point into the widgets just given up. Null also tells buildHeader and render to insert
    // a new widget instead of replacing an old one.
    m_header = nullptr;
    m_content = nullptr;
    m_table = nullptr;
    m_count = nullptr;
    m_shownKeys.clear();
    if (restricted()) {
        // The load still goes out; only the super admin manages platform users.
        m_root->addWidget(center(QStringLiteral("Platform user management is restricted to the Platform Super Admin.")), 1);
        return;
    }
    // The header has to come first: render returns without drawing when there is none.
    buildHeader();
    render();
}

// Builds a whole new header each time and swaps it for the old one, since the chosen chip and the
// buttons depend on the tab.
void PlatformScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("platformHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QList<PTab> tabs = _tabs();
    // A single tab leaves nothing to choose, so its title stands as plain text; a section without
    // tabs gets an empty title.
    if (tabs.size() < 2) {
        QLabel *title = kitText(tabs.isEmpty() ? QString() : tabs.first().title, TextRole::CardTitle);
        title->setObjectName(QStringLiteral("tabTitle"));
        row->addWidget(title, 1);
    } else {
        QList<QWidget *> chips;
        for (int i = 0; i < tabs.size(); ++i) {
            auto *chip = new Chip(tabs.at(i).title, i == m_tab);
            // The index is captured by value and counts in the role's own list of tabs, the same
            // list that selectTab and _load index.
            connect(chip, &QPushButton::clicked, this, [this, i] { selectTab(i); });
            chips << chip;
        }
        QWidget *flow = flowRow(chips, 6, 6);
        flow->setObjectName(QStringLiteral("tabChips"));
        row->addWidget(flow, 1);
    }
    const QString tab = currentTabTitle();
    CellButtons buttons;
    if (m_section == kHospitals)
        buttons << CellButton{.text = QStringLiteral("New hospital"), .look = CellButton::Look::Primary, .icon = Icon::Plus,
                              .onPress = [this] { spawn(this, m_ops->newHospital()); }};
    if (m_section == kUsers)
        buttons << CellButton{.text = QStringLiteral("Create administrator"), .look = CellButton::Look::Primary,
                              .icon = Icon::User, .onPress = [this] { spawn(this, m_ops->createPlatformAdmin()); }};
    // The section's own buttons come before those of the further operations, and both depend on
    // the tab as well as the section.
    buttons << sectionHeaderActions(m_section, tab) << moreHeaderButtons(m_section, tab);
    for (const CellButton &b : buttons) {
        if (!b.onPress)
            continue; // nothing built behind it: no dead button
        // The icon follows the text: white on a filled button, the button's own colour or the
        // default ink on an outlined one.
        const QColor ink = b.look == CellButton::Look::Outlined ? b.color.value_or(KitColors::ink) : KitColors::white;
        QPushButton *button = btn(b.text, b.onPress,
                                  {.primary = b.look == CellButton::Look::Primary, .danger = b.look == CellButton::Look::Danger,
                                   .color = b.look == CellButton::Look::Outlined ? b.color : std::nullopt,
                                   .icon = b.icon ? KitIcons::icon(*b.icon, ink) : QIcon()});
        button->setEnabled(b.enabled);
        row->addWidget(button);
        row->addSpacing(8);
    }
    row->addWidget(refreshBtn([this] { spawn(this, _load()); }));
    // The old header is hidden at once and deleted later, because a click on one of its chips may
    // be what led here; deleting it directly would destroy the chip inside its own signal.
    if (m_header) {
        m_root->replaceWidget(m_header, header);
        m_header->hide();
        m_header->deleteLater();
    } else {
        m_root->insertWidget(0, header);
    }
    m_header = header;
    // A child added to a visible parent stays hidden until it is shown, and the layout would do
    // that only later.
    if (isVisible())
        header->show();
}

void PlatformScreen::selectTab(int index)
{
    // The chip of the tab shown reloads it too, with the filter cleared.
    m_tab = index;
    m_filter->setText(QString());
    // Dropping the reply and the loads under way keeps the former tab's data from being taken for
    // the new tab's. The header is rebuilt after m_tab has changed, so that the new chip is
    // marked.
    m_reply.reset();
    m_loads.dropAll();
    buildHeader();
    spawn(this, _load());
}

// One load runs in three steps: show the spinner, wait for the reply, then read the rows and draw
// again. It also runs for a restricted page, where both draws do nothing.
QCoro::Task<void> PlatformScreen::_load()
{
    const QList<PTab> tabs = _tabs();
    // A section without tabs has no path to ask for, so nothing is sent and no spinner appears.
    if (tabs.isEmpty() || m_tab < 0 || m_tab >= tabs.size())
        co_return;
    // Tab and section are copied before the wait, since the user may move on meanwhile; the reply
    // is shaped for the tab that asked for it.
    const PTab tab = tabs.at(m_tab);
    const int section = m_section;
    // Each load takes a ticket, and only the holder of the newest one may touch the page's state
    // after the wait. With two quick refreshes, the first reply is dropped even if it arrives
    // last.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    m_error.reset();
    render();
    // As the tab's path stands: no organisation scope is added to a console read.
    auto got = co_await outcome(this, api()->sendJson(QStringLiteral("GET"), ApiPath(tab.path), true));
    if (!m_loads.isNewest(ticket))
        co_return; // another tab or a newer load is shown meanwhile
    if (got.value) {
        m_reply = shapedReply(section, tab.title, std::move(*got.value));
        m_error.reset();
    } else {
        // With no reply, readRows below finds an empty list, so a failed load also clears the rows
        // of the one before.
        m_reply.reset();
        m_error = failureText(got.failure);
    }
    // Rows, columns and actions must be ready before m_loading is cleared and render looks at
    // them.
    readRows();
    m_loading = false;
    render();
}

// Works out once per reply all that the table needs, so that typing in the filter does not read
// the JSON again. Entry i of m_folded belongs to entry i of m_rows; applyFilter relies on that.
void PlatformScreen::readRows()
{
    Records rows = _list(m_reply);
    m_folded.clear();
    m_folded.reserve(rows.size());
    for (const json::object &row : rows)
        m_folded.push_back(filterText(row));
    // A new list is made instead of changing the old one, which a "Move data" button may still
    // hold. The filter texts are taken before this line, as the move empties rows.
    m_rows = std::make_shared<const Records>(std::move(rows));
    const QString tab = currentTabTitle();
    m_rowsTab = tab;
    // The first row alone decides the columns: a field that appears only in later rows gets none,
    // and a field missing from a later row shows as a dash.
    m_columnKeys = m_rows->empty() ? QStringList() : columnKeys(m_section, tab, m_rows->front());
    m_actions = !m_rows->empty() && hasActions(m_section, tab, m_reply, moreHasRowActions(m_section, tab));
}

// Draws one of three states, with loading before an error and an error before the body, and puts
// the result in the place of the former content.
void PlatformScreen::render()
{
    if (restricted() || !m_header)
        return;
    QWidget *fresh = nullptr;
    if (m_loading) {
        fresh = centredSpinner();
    } else if (m_error) {
        fresh = center(*m_error);
        fresh->setObjectName(QStringLiteral("loadError"));
    } else {
        fresh = buildBody();
    }
    // A name given earlier, such as loadError, is kept; everything else gets the common name.
    fresh->setObjectName(fresh->objectName().isEmpty() ? QStringLiteral("platformContent") : fresh->objectName());
    // When buildRecords has made a new block, m_table and the filter already belong to that block
    // and are left alone. When a spinner, an error or tiles take over, they still sit in the old
    // content: the table is forgotten and the filter rescued before that content is deleted.
    if (m_content) {
        // The filter field and the table survive a reload that keeps the columns.
        if (m_table && fresh != m_content && m_table->parentWidget() == m_content)
            m_table = nullptr, m_count = nullptr, m_shownKeys.clear();
        if (m_filter->parentWidget() == m_content && fresh != m_content) {
            m_filter->hide();
            m_filter->setParent(this);
        }
        // buildBody may hand back the very widget on show; replacing it would delete what is to
        // stay.
        if (fresh != m_content) {
            m_root->replaceWidget(m_content, fresh);
            m_content->hide();
            m_content->deleteLater();
        }
    } else {
        m_root->addWidget(fresh, 1);
    }
    m_content = fresh;
    // Shown now, not when the layout gets round to it: what the page holds is what it shows.
    if (isVisible())
        fresh->show();
}

// Tries the displays from the most specific to the least: the roles view, a table of rows, tiles,
// and last a plain message. {"data": [], "total": 0} has no rows and so shows one tile, "Total"
// with 0, while {"data": []} alone gives the message.
QWidget *PlatformScreen::buildBody()
{
    if (m_section == kRoles && m_reply) {
        if (const json::value *roles = jsonio::find(*m_reply, "roles"); roles && roles->is_array())
            if (QWidget *view = m_ops->rolesView(*m_reply))
                return scrolling(view);
    }
    if (!m_rows->empty())
        return buildRecords();
    if (m_reply)
        if (QWidget *tiles = buildTiles(*m_reply))
            return scrolling(tiles);
    return center(QStringLiteral("Nothing here yet."));
}

QWidget *PlatformScreen::buildRecords()
{
    QStringList keys = m_columnKeys;
    // The marker makes a table with actions differ from one without, even when the fields are the
    // same. Its line break keeps it apart from a field that is itself called "actions".
    if (m_actions)
        keys << QStringLiteral("\nactions");
    // The same columns as shown: the rows change in place, the scroll position stays.
    if (m_table && m_content && keys == m_shownKeys) {
        applyFilter();
        return m_content;
    }
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_filter, 0, Qt::AlignLeft);
    // Moving a widget to another parent hides it, so the field must be shown again each time.
    m_filter->show();
    column->addSpacing(8);
    QList<Column> columns;
    for (const QString &key : m_columnKeys) {
        // The key is copied into the column's function, which runs long after this loop has ended.
        const std::string name = key.toStdString();
        columns << Column{.header = _label(key), .flex = 2, .text = [name](const json::object &r) {
                              // A row without the field passes null, which _show turns into a
                              // dash.
                              const auto found = r.find(name);
                              return _show(found != r.end() ? &found->value() : nullptr);
                          }};
    }
    if (m_actions)
        columns << Column{.header = QStringLiteral("Actions"), .flex = m_section == kHospitals ? 4 : 2};
    // Made without rows; applyFilter fills it below, so a filter already typed holds from the
    // first drawing.
    m_table = table(columns, {});
    // The table is the page's content: it scrolls by itself, so thousands of rows cost no height.
    m_table->setFitToRows(false);
    m_table->setObjectName(QStringLiteral("records"));
    // The buttons go into the last column: with four fields and "Actions" that is index 4.
    // _rowActions is asked with the row itself.
    if (m_actions)
        m_table->setButtonCells(int(columns.size()) - 1, [this](const json::object &row) { return _rowActions(row); });
    column->addWidget(m_table, 1);
    m_count = kitText(QString(), TextRole::Note);
    m_count->setObjectName(QStringLiteral("rowCount"));
    column->addSpacing(6);
    column->addWidget(m_count);
    m_shownKeys = keys;
    // Comes after both m_table and m_count are set, since applyFilter returns at once while either
    // is null.
    applyFilter();
    return block;
}

// Gives the table the shared rows and a list of the indices to show, in the reply's order, so that
// filtering copies no records.
void PlatformScreen::applyFilter()
{
    if (!m_table || !m_count)
        return;
    // Folded the same way as the stored texts, once for all rows.
    const QString query = searchFold(m_filter->text());
    std::vector<int> shown;
    shown.reserve(m_folded.size());
    for (size_t i = 0; i < m_folded.size(); ++i)
        if (keeps(m_folded[i], query))
            shown.push_back(int(i));
    // Counted before the next line moves the list away. With 3 rows kept out of 40 the note reads
    // "3 of 40".
    const size_t count = shown.size();
    m_table->setRows(m_rows, std::move(shown));
    m_count->setText(QStringLiteral("%1 of %2").arg(count).arg(m_rows->size()));
}

// Shows a reply without rows in two passes: first its plain fields as one group of tiles, then
// each nested object as a group and each list of objects as a small table, both under a heading.
// It looks one level down; lists of plain values and empty lists are left out.
QWidget *PlatformScreen::buildTiles(const json::object &reply)
{
    const auto tileGroup = [this](const json::object &object) -> QWidget * {
        QList<QWidget *> tiles;
        for (const auto &field : object) {
            if (!isPlain(field.value()))
                continue;
            QWidget *tile = stat(_label(QString::fromUtf8(field.key().data(), qsizetype(field.key().size()))), _show(field.value()));
            // 200 wide, or as wide as its figure: an address or a date and time is never cut.
            int width = 200;
            if (auto *figure = tile->findChild<QLabel *>(QStringLiteral("statValue"))) {
                // The label's style is applied only when it is first shown; without this the size
                // hint would be measured with the wrong font.
                figure->ensurePolished();
                const QMargins margins = tile->layout()->contentsMargins();
                // With margins of 12 on each side, a figure 190 wide gives 190 + 24 + 8 = 222,
                // while one 150 wide gives 182 and the tile stays at 200.
                width = std::max(width, figure->sizeHint().width() + margins.left() + margins.right() + 8);
            }
            tile->setFixedWidth(width);
            tiles << tile;
        }
        // Null means that the object had no plain field, so the caller adds neither group nor
        // heading.
        return tiles.isEmpty() ? nullptr : flowRow(tiles, 8, 8);
    };
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool added = false;
    if (QWidget *top = tileGroup(reply)) {
        column->addWidget(top);
        added = true;
    }
    for (const auto &field : reply) {
        const QString key = QString::fromUtf8(field.key().data(), qsizetype(field.key().size()));
        const json::value &value = field.value();
        if (value.is_object()) {
            QWidget *group = tileGroup(value.get_object());
            // Tested before the heading is added, so that no heading stands over an empty group.
            if (!group)
                continue;
            column->addSpacing(14);
            column->addWidget(heading(_label(key)));
            column->addWidget(group);
            added = true;
        } else if (value.is_array() && !value.get_array().empty() && value.get_array().front().is_object()) {
            // The same choice of columns as for the record table, from the first item: at most six
            // plain fields, ids left out.
            const json::object &first = value.get_array().front().get_object();
            QList<Column> columns;
            for (const auto &f : first) {
                if (columns.size() == 6)
                    break;
                const QString k = QString::fromUtf8(f.key().data(), qsizetype(f.key().size()));
                if (!isPlain(f.value()) || k.toLower().endsWith(QLatin1String("id")))
                    continue;
                const std::string name = k.toStdString();
                columns << Column{.header = _label(k), .flex = 1, .text = [name](const json::object &r) {
                                      const auto found = r.find(name);
                                      return _show(found != r.end() ? &found->value() : nullptr);
                                  }};
            }
            column->addSpacing(14);
            column->addWidget(heading(_label(key)));
            RecordsTable *items = table(columns, jl(value));
            // Here the table takes the height of all its rows, because the whole body scrolls,
            // unlike the record table, which scrolls by itself.
            items->setFitToRows(true);
            column->addWidget(items);
            added = true;
        }
    }
    // Nothing owns the body yet, so it can be deleted directly; null sends buildBody on to its
    // plain message.
    if (!added) {
        delete body;
        return nullptr;
    }
    column->addStretch(1);
    return body;
}

// ---- Row actions ---------------------------------------------------------------------------------

CellButtons PlatformScreen::_rowActions(const json::object &row)
{
    // Asked for every row of the table: the tab's title as read with its rows, not worked out
    // from the section's tabs again for each.
    const QString &tab = m_rowsTab;
    // The further operations are asked first. Any answer ends the matter, even an empty bar; only
    // no answer at all leads to the section's own actions.
    if (std::optional<CellButtons> more = moreRowActions(m_section, tab, row))
        return *more;
    switch (m_section) {
    case kHospitals:
        return hospitalRowActions(row);
    case kDocumentReview: {
        // Once decided, a document offers no buttons, though its table may still have the column.
        if (fieldText(row, "verificationStatus") != QLatin1String("PENDING"))
            return {};
        // Each button holds its own copy of the row, as the reference passed in need not last
        // until the press.
        return {CellButton{.text = QStringLiteral("Verify…"), .onPress = [this, row] { spawn(this, _reviewDoc(row)); }},
                CellButton{.text = QStringLiteral("Reject…"), .color = KitColors::red,
                           .onPress = [this, row] { spawn(this, _rejectDoc(row)); }}};
    }
    case kUsers:
        return userActions(row);
    case kMarketplace:
        return marketplaceRowActions(tab, row).value_or(CellButtons());
    case kCompliance:
        return complianceRowActions(tab, row).value_or(CellButtons());
    case kNetworkDocs:
        return netDocRowActions(tab, row).value_or(CellButtons());
    // Enquiries have no case of their own and are served here.
    default:
        return enquiryActions(row);
    }
}

CellButtons PlatformScreen::hospitalRowActions(const json::object &row)
{
    // The list of hospitals is passed empty because the one button that needs it gets a new
    // handler below.
    CellButtons buttons = m_ops->hospitalActions(row, m_role == kSuperAdmin, Records());
    // The move offers every hospital of the reply (the filter's hidden ones too): the bar is built
    // for every row, so it takes the page's shared list at the press rather than a copy per row.
    for (CellButton &b : buttons) {
        // The button is found by its text, so that text must stay the same here and where
        // hospitalActions makes it.
        if (b.text != QLatin1String("Move data"))
            continue;
        // Capturing the shared pointer keeps this list alive even if a reload gives the page
        // another one before the press.
        b.onPress = [this, row, all = m_rows] { spawn(this, m_ops->_moveData(row, *all)); };
    }
    return buttons;
}

CellButtons PlatformScreen::userActions(const json::object &row)
{
    const json::value *active = jf(row, "isActive");
    // A missing or non-boolean isActive counts as inactive, so the button then reads "Reactivate".
    const bool isActive = active && active->is_bool() && active->as_bool();
    return {CellButton{.text = isActive ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate"),
                       .onPress = [this, row, isActive] { spawn(this, setUserActive(row, !isActive)); }},
            CellButton{.text = QStringLiteral("Delete"), .color = KitColors::red, .onPress = [this, row] { spawn(this, deleteUser(row)); }}};
}

CellButtons PlatformScreen::enquiryActions(const json::object &row)
{
    // The status drop-down, painted: its value and a menu of the three statuses.
    const QString status = enquiryStatus(row);
    QString label = status;
    // The code is turned into its label; enquiryStatus returns one of the listed codes, so a match
    // is found.
    for (const auto &s : enquiryStatuses())
        if (s.first == status)
            label = s.second;
    return {CellButton{.text = label + QStringLiteral(" ▾"), .onPress = [this, row] { chooseEnquiryStatus(row); }}};
}

void PlatformScreen::chooseEnquiryStatus(const json::object &row)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("enquiryStatus"));
    // popup returns at once and leaves the menu open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString current = enquiryStatus(row);
    const QString id = fieldText(row, "id");
    for (const auto &s : enquiryStatuses()) {
        QAction *option = menu->addAction(s.second);
        option->setCheckable(true);
        option->setChecked(s.first == current);
        const QString code = s.first;
        // Id and code are copied, because the choice comes after this function has returned and
        // the row reference may be gone. Choosing the ticked status sends it again.
        connect(option, &QAction::triggered, this, [this, id, code] { spawn(this, setEnquiryStatus(id, code)); });
    }
    menu->popup(QCursor::pos());
}

// The parameters come by value: a coroutine keeps its own copies across a wait, whereas references
// could outlive what they point to.
QCoro::Task<void> PlatformScreen::setEnquiryStatus(QString id, QString status)
{
    const json::object body{{"status", status.toStdString()}};
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/enquiries/{}", id), json::value(body)));
    }, QStringLiteral("Status updated")));
    // The list is read again only when the change went through; otherwise the page stays as it
    // was.
    if (co_await std::move(sending))
        co_await _load();
}

QCoro::Task<void> PlatformScreen::setUserActive(json::object row, bool active)
{
    // At once, without a question: the account can be reactivated as easily.
    const QString id = fieldText(row, "id");
    // Sends the state wanted, not a toggle, so sending it twice has the same result as sending it
    // once.
    const json::object body{{"isActive", active}};
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/platform/users/{}", id), json::value(body)));
    }, active ? QStringLiteral("User reactivated") : QStringLiteral("User deactivated")));
    if (co_await std::move(sending))
        co_await _load();
}

QCoro::Task<void> PlatformScreen::deleteUser(json::object row)
{
    const QString id = fieldText(row, "id");
    // The text is fixed, so the redraw function handed in is not used.
    auto body = [this](std::function<void()>) -> QWidget * {
        QLabel *text = lbl(QStringLiteral("If this person has recorded activity the account is deactivated instead, so history is kept."));
        text->setWordWrap(true);
        return text;
    };
    auto action = [this, id]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes what it needs as parameters. Captures live
        // in the lambda object, which may be gone by the time the coroutine resumes, while
        // parameters are copied into the coroutine itself. The two credential dialogs do the same.
        return [](PlatformScreen *self, QString id) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, id] {
                return discarded(self->call(QStringLiteral("DELETE"), ApiPath("/api/platform/users/{}", id)));
            }, QStringLiteral("Done")));
            if (co_await std::move(sending))
                co_await self->_load();
        }(this, id);
    };
    auto asking = guarded(this, dialog(QStringLiteral("Delete ") + fieldText(row, "fullName") + QStringLiteral("?"), body,
                                       QStringLiteral("Delete"), action, {.destructive = true}));
    co_await std::move(asking);
}

// ---- Credential decisions ------------------------------------------------------------------------

QCoro::Task<void> PlatformScreen::_reviewDoc(json::object row)
{
    // What the user has entered so far. The dialog's body and its action share it through a
    // shared_ptr, so the action reads what the last drawn body left there.
    struct Draft
    {
        QString method = QStringLiteral("DOCUMENT_REVIEW");
        // A QPointer turns null when its field is deleted, which tells the body to make a new one
        // and the action to treat the text as empty.
        QPointer<TextField> source, notes;
    };
    auto draft = std::make_shared<Draft>();
    const QString id = fieldText(row, "id");
    const Query scope = decisionQuery(row);
    const auto orDash = [&row](const char *key) {
        const QString text = fieldText(row, key);
        return text.isEmpty() ? QStringLiteral("—") : text;
    };
    // A credential numbered 123 without an expiry date ends in "No. 123 · expires —".
    const QString facts = fieldText(row, "providerName") + QStringLiteral(" · No. ") + orDash("credentialNumber")
                          + QStringLiteral(" · expires ") + orDash("expiryDate");
    auto body = [this, draft, facts](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *line = kitText(facts, TextRole::Note);
        line->setObjectName(QStringLiteral("credentialFacts"));
        line->setWordWrap(true);
        column->addWidget(line);
        column->addWidget(lbl(QStringLiteral("Verification method")));
        // Starts from the draft's method, so a body built again shows the choice already made.
        QComboBox *method = dd(draft->method,
                               {{QStringLiteral("DOCUMENT_REVIEW"), QStringLiteral("Document review")},
                                {QStringLiteral("REGULATOR_REGISTER_CHECK"), QStringLiteral("Regulator register check")},
                                {QStringLiteral("PHONE_CONFIRMATION"), QStringLiteral("Phone confirmation")},
                                {QStringLiteral("OTHER"), QStringLiteral("Other")}},
                               [draft](std::optional<QString> v) {
                                   // Clearing the choice leaves the former method standing, so
                                   // there is always one to send.
                                   if (v)
                                       draft->method = *v;
                               });
        method->setObjectName(QStringLiteral("method"));
        column->addWidget(method);
        // The fields live across redraws and a reopening: each body takes them in.
        if (!draft->source) {
            // Both fields are made together, so testing the first is enough for both.
            draft->source = tf();
            draft->source->setObjectName(QStringLiteral("source"));
            draft->notes = tf({.lines = 2});
            draft->notes->setObjectName(QStringLiteral("notes"));
        }
        column->addWidget(lbl(QStringLiteral("Source (optional)")));
        column->addWidget(draft->source);
        column->addWidget(lbl(QStringLiteral("Notes (required to reject)")));
        column->addWidget(draft->notes);
        return w;
    };
    auto action = [this, draft, id, scope]() -> QCoro::Task<void> {
        // The texts are read at the press, not while typing. The method is always sent, but a
        // source or note that is blank after trimming is left out of the body.
        json::object sent{{"method", draft->method.toStdString()}};
        const QString source = draft->source ? draft->source->text().trimmed() : QString();
        const QString notes = draft->notes ? draft->notes->text().trimmed() : QString();
        if (!source.isEmpty())
            sent["source"] = json::value_from(source);
        if (!notes.isEmpty())
            sent["notes"] = json::value_from(notes);
        // The scope goes along as the query of the call, so the organisation named by the record
        // comes with the decision.
        return [](PlatformScreen *self, QString id, Query scope, json::object sent) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, id, scope, sent] {
                return discarded(self->call(QStringLiteral("POST"), ApiPath("/api/network/provider-credentials/{}/verify", id), scope,
                                            json::value(sent)));
            }, QStringLiteral("Credential verified")));
            if (co_await std::move(sending))
                co_await self->_load();
        }(this, id, scope, std::move(sent));
    };
    // The type of credential in the title comes from the row as it was when the button was
    // pressed.
    auto asking = guarded(this, dialog(QStringLiteral("Review ") + fieldText(row, "credentialType"), body, QStringLiteral("Verify"),
                                       action, {.width = 460}));
    co_await std::move(asking);
}

QCoro::Task<void> PlatformScreen::_rejectDoc(json::object row)
{
    struct Draft
    {
        QPointer<TextField> reason;
        // Ticked from the start; the user has to untick it to reject without asking for a new
        // document.
        bool replacement = true;
    };
    auto draft = std::make_shared<Draft>();
    const QString id = fieldText(row, "id");
    const Query scope = decisionQuery(row);
    auto body = [this, draft](std::function<void()> redraw) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Reason")));
        // Every keystroke asks again whether "Reject" may be pressed; the field outlives the redraw.
        if (!draft->reason) {
            // The field is made once and keeps the redraw function of the body that first made it.
            draft->reason = tf({.lines = 3, .onChanged = [redraw](const QString &) { redraw(); }});
            draft->reason->setObjectName(QStringLiteral("reason"));
        }
        column->addWidget(draft->reason);
        auto *ask = new TickBox(QStringLiteral("Ask the hospital for a replacement"));
        ask->setObjectName(QStringLiteral("requestReplacement"));
        // Set before the signal is connected, so filling in the draft's value does not write back
        // to the draft.
        ask->setChecked(draft->replacement);
        connect(ask, &TickBox::toggled, w, [draft](bool on) { draft->replacement = on; });
        column->addWidget(ask);
        return w;
    };
    auto action = [this, draft, id, scope]() -> QCoro::Task<void> {
        // Taken once, so the value sent and the message shown afterwards agree even if the tick
        // box changes meanwhile.
        const bool replacement = draft->replacement;
        // The reason is sent as "notes", trimmed in the same way as the test that enables the
        // button, so spaces alone cannot pass for a reason.
        const json::object sent{{"notes", (draft->reason ? draft->reason->text().trimmed() : QString()).toStdString()},
                                {"requestReplacement", replacement}};
        return [](PlatformScreen *self, QString id, Query scope, json::object sent, bool replacement) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, id, scope, sent] {
                return discarded(self->call(QStringLiteral("POST"), ApiPath("/api/network/provider-credentials/{}/reject", id), scope,
                                            json::value(sent)));
            }, replacement ? QStringLiteral("Replacement requested") : QStringLiteral("Credential rejected")));
            if (co_await std::move(sending))
                co_await self->_load();
        }(this, id, scope, sent, replacement);
    };
    // The enabled function looks at the draft afresh whenever it is asked; before the first body
    // has made the field it answers no.
    auto asking = guarded(this, dialog(QStringLiteral("Reject ") + fieldText(row, "credentialType"), body, QStringLiteral("Reject"),
                                       action, {.destructive = true, .enabled = [draft] {
                                                    return draft->reason && !draft->reason->text().trimmed().isEmpty();
                                                },
                                                .width = 460}));
    co_await std::move(asking);
}

// ---- The further operations' hooks and the sections' own actions -----------------------------------

bool PlatformScreen::moreHasRowActions(int section, const QString &tabTitle) const { return m_more->moreHasRowActions(section, tabTitle); }

// An absent value means "not mine" and lets _rowActions go on to the section's own buttons, while
// an empty list means "no buttons".
std::optional<CellButtons> PlatformScreen::moreRowActions(int section, const QString &tabTitle, const json::object &row)
{
    return m_more->moreRowActions(section, tabTitle, row);
}

CellButtons PlatformScreen::moreHeaderButtons(int section, const QString &tabTitle) { return m_more->moreHeaderButtons(section, tabTitle); }

// Buttons that belong to a section or to one of its tabs; an empty list adds nothing to the
// header.
CellButtons PlatformScreen::sectionHeaderActions(int section, const QString &tabTitle)
{
    if (section == kCompliance && tabTitle == QLatin1String("Assignment rules"))
        return {CellButton{.text = QStringLiteral("Process renewals"), .onPress = [this] { spawn(this, m_ops->processRenewals()); }}};
    if (section == kSeo)
        return {CellButton{.text = QStringLiteral("Disconnect Search Console"), .onPress = [this] { spawn(this, m_ops->disconnectSearchConsole()); }}};
    return {};
}

// This and the two functions below pass the tab's title through as the key to its operations;
// _rowActions turns an absent answer into an empty bar.
std::optional<CellButtons> PlatformScreen::marketplaceRowActions(const QString &tabTitle, const json::object &row)
{
    return m_ops->marketplaceRowActions(tabTitle, row);
}

std::optional<CellButtons> PlatformScreen::complianceRowActions(const QString &tabTitle, const json::object &row)
{
    return m_ops->complianceRowActions(tabTitle, row);
}

std::optional<CellButtons> PlatformScreen::netDocRowActions(const QString &tabTitle, const json::object &row)
{
    return m_ops->netDocRowActions(tabTitle, row);
}
