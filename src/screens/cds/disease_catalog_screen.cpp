// The disease catalogue page. Every change of the search, the category or the hidden switch loads
// page 1 at once; only the newest load's reply is applied and clears the loading mark, so results
// for an earlier search never stand under a later one.
#include "screens/cds/disease_catalog_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/cds/cds_parts.h"
#include "screens/cds/cds_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace cdsrules;

using cdsparts::textOf;

namespace {

// Shows the catalogue one server page at a time. The filters and the page number live in members;
// `_load()` turns them into a query, and the reply fills the rows, the total and the counts that
// `render()` and `renderStats()` draw. Filter changes go through `restart()`, while Prev and Next
// move `m_page` and load directly. `_toggle()` and `_edit()` each send a write together with a
// check that can look the entry up again, and reload the list once the write succeeded.
QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

// A missing or non-boolean `isHidden` counts as shown, so the text "true" would still read as
// Active.
bool hiddenEntry(const json::object &disease)
{
    const json::value *hidden = jf(disease, "isHidden");
    return hidden && hidden->is_bool() && hidden->get_bool();
}

// The search that finds an entry most narrowly: its disease code, else its ICD code, else its name.
QString narrowestSearch(const json::object &disease)
{
    // The trim comes after the pick, so blanks around the chosen text do not get into the search.
    return cdsparts::firstText(disease, {"diseaseCode", "icdCode", "diseaseName"}).trimmed();
}

// A check that finds the entry through `search`, among hidden and shown ones, on the first page of
// that search (not there: it cannot be told).
WriteCheck entryCheck(DiseaseCatalogScreen *screen, QString what, QString search, QString id, std::function<bool(const json::object &)> done)
{
    // No category is passed and hidden entries are included, because the write being checked may
    // have changed either: an entry just hidden would be missing from a search of shown ones. The
    // last callback reloads the list with the page's own filters, not with this search.
    return cdsparts::readBack(screen, *screen, std::move(what), "/api/admin/disease-catalog", catalogQuery(1, search, QString(), true),
                              std::move(id), std::move(done), [screen] { return screen->_load(); });
}

} // namespace

// Builds the widgets once, top to bottom, then draws and loads. `m_role` is set before the body
// because `_platform()` decides the columns there. The filter and paging callbacks lead to
// `render()`, which touches widgets from the whole page, so none of them may fire before the last
// widget exists.
DiseaseCatalogScreen::DiseaseCatalogScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    QVBoxLayout *page = scrollingPage(this);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    // What the catalogue is for.
    QWidget *help = ::column(6);
    QVBoxLayout *helpColumn = columnOf(help);
    helpColumn->addWidget(cell(QStringLiteral("How the Disease Catalog works"), Qt::AlignLeft, true, KitColors::darkBlue));
    for (const QString &line :
         {QStringLiteral("• Import: Bulk-load diseases via Data Import → Diseases (CSV/Excel). Accepts legacy HMIS DIAGNOSIS exports or any file "
                         "with Disease Code, Disease Name, ICD Code and Category columns."),
          QStringLiteral("• Doctor visit: When a doctor records a consultation, they can search this catalog to add a formal diagnosis linked "
                         "to the ICD code."),
          QStringLiteral("• Attribution: Selected diagnoses are saved to the patient's visit record and appear on the visit summary, clinical "
                         "notes, and HMIS reports."),
          QStringLiteral("• Hidden diseases remain in the database but won't appear in the doctor's search dropdown — use this to retire "
                         "obsolete codes.")}) {
        QLabel *bullet = kitText(line, TextRole::Note);
        bullet->setWordWrap(true);
        helpColumn->addWidget(bullet);
    }
    QFrame *helpCard = webCard(help, 14);
    tintCard(helpCard, KitColors::Tones::infoBox);
    helpCard->setObjectName(QStringLiteral("help"));
    page->addWidget(helpCard);

    // Stays an empty row until a reply brings stats; `renderStats()` then fills it.
    m_tiles = new QWidget;
    m_tileRow = new QHBoxLayout(m_tiles);
    m_tileRow->setContentsMargins(0, 0, 0, 0);
    m_tileRow->setSpacing(8);
    page->addWidget(m_tiles);

    // Filters.
    m_search = tf({.hint = QStringLiteral("Search disease name, code, ICD..."), .onChanged = [this](const QString &) { restart(); }, .width = 300});
    m_search->setObjectName(QStringLiteral("search"));
    // Loads read the choice from `m_category`, not from the box, since the box can lose its
    // selection when its list is refilled. The empty string stands for all categories.
    m_categories = dd(QString(), {{QString(), QStringLiteral("All Categories")}}, [this](std::optional<QString> chosen) {
        m_category = chosen.value_or(QString());
        restart();
    });
    m_categories->setObjectName(QStringLiteral("category"));
    m_categories->setFixedWidth(220);
    // The click only flips the flag; label, look and icon follow in `render()`, which `_load()`
    // runs before it sends.
    m_hiddenSwitch = btn(QStringLiteral("Show Hidden"), [this] {
        m_showHidden = !m_showHidden;
        restart();
    }, {.icon = KitIcons::icon(Icon::EyeOff, KitColors::ink)});
    m_hiddenSwitch->setObjectName(QStringLiteral("showHidden"));
    m_spinner = new Spinner(16);
    m_spinner->setObjectName(QStringLiteral("loading"));
    page->addWidget(flowRow({m_search, m_categories, m_hiddenSwitch, m_spinner}, 8, 8));

    // The page of diseases.
    QList<Column> columns{
        {.header = QStringLiteral("Disease Name"), .flex = 4, .text = [](const json::object &d) { return textOf(d, "diseaseName"); }, .bold = true},
        {.header = QStringLiteral("Code"), .flex = 2, .text = [](const json::object &d) { return orDash(textOf(d, "diseaseCode")); }},
        {.header = QStringLiteral("ICD Code"), .flex = 2, .text = [](const json::object &d) { return orDash(textOf(d, "icdCode")); }},
        {.header = QStringLiteral("Category"), .flex = 3, .text = [](const json::object &d) { return orDash(textOf(d, "category")); }},
        {.header = QStringLiteral("Status"), .flex = 2,
         .text = [](const json::object &d) { return hiddenEntry(d) ? QStringLiteral("Hidden") : QStringLiteral("Active"); },
         .color = [](const json::object &d) { return std::optional(hiddenEntry(d) ? KitColors::grey : KitColors::Tones::solidGreen.bg); }}};
    if (_platform()) {
        columns.append({.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Edit"); },
                        .kind = CellKind::IconButton, .onPress = [this](int, const json::object &d) { spawn(this, _edit(d)); },
                        .icon = Icon::Pencil});
        // This button starts through `m_writing` because a press sends a request at once, while
        // the pencil only opens a dialog and is spawned directly. `.labels` repeats both wordings
        // that `.text` can return; keep the two in step.
        columns.append({.header = QString(), .flex = 2,
                        .text = [](const json::object &d) { return hiddenEntry(d) ? QStringLiteral("Make visible") : QStringLiteral("Hide"); },
                        .kind = CellKind::Button, .onPress = [this](int, const json::object &d) { m_writing.start(this, [this, d] { return _toggle(d); }); },
                        .labels = {QStringLiteral("Make visible"), QStringLiteral("Hide")}});
    } else {
        // A little wider than the buttons' share: the note is never cut.
        columns.append({.header = QStringLiteral("Actions"), .flex = 3, .text = [](const json::object &) { return QStringLiteral("Platform only"); },
                        .color = [](const json::object &) { return std::optional(KitColors::grey); }});
    }
    // The list takes the page's spare height, so what stands above it stays packed when it is empty.
    QWidget *list = ::column(0);
    m_table = table(columns, {});
    m_table->setObjectName(QStringLiteral("diseases"));
    // As tall as its rows and no taller: the page packs to the top rather than spreading around it.
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    columnOf(list)->addWidget(m_table);
    // Shares the column with the table; `render()` shows exactly one of the two and picks this
    // notice's wording.
    m_empty = center(QString());
    m_empty->setObjectName(QStringLiteral("empty"));
    columnOf(list)->addWidget(m_empty, 0, Qt::AlignTop);
    page->addWidget(list);

    m_footer = new QWidget;
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    m_footerText = kitText(QString(), TextRole::Hint);
    m_footerText->setObjectName(QStringLiteral("footer"));
    footer->addWidget(m_footerText, 1);
    // `m_page` has to move before `_load()`, which reads it for the query. A load that fails does
    // not move it back.
    m_prev = btn(QStringLiteral("Prev"), [this] {
        if (m_page > 1) {
            --m_page;
            spawn(this, _load());
        }
    });
    // The limit comes from `m_total`, the total of the last applied reply, so it can change with
    // each load.
    m_next = btn(QStringLiteral("Next"), [this] {
        if (m_page < catalogPages(m_total)) {
            ++m_page;
            spawn(this, _load());
        }
    });
    footer->addWidget(m_prev);
    footer->addWidget(m_next);
    page->addWidget(m_footer);

    render();
    spawn(this, _load());
}

DiseaseCatalogScreen::~DiseaseCatalogScreen() = default;

bool DiseaseCatalogScreen::_platform() const { return isPlatformRole(m_role); }

void DiseaseCatalogScreen::restart()
{
    // New filters may leave fewer pages than before: someone on page 4 who narrows the search to
    // ten hits would otherwise ask for a page past the end.
    m_page = 1;
    spawn(this, _load());
}

void DiseaseCatalogScreen::renderStats()
{
    m_tiles->setVisible(!m_stats.empty());
    // The old tiles go first, or each reply with stats would add four more to the row.
    dropContents(m_tileRow);
    const double total = jn(jf(m_stats, "total"));
    const double hidden = jn(jf(m_stats, "hidden"));
    const json::value *categoryList = jf(m_stats, "categories");
    // A missing list, or one that is not an array, counts as 0 categories.
    const double categoryCount = categoryList && categoryList->is_array() ? double(categoryList->as_array().size()) : 0;
    // The visible count is derived: with a total of 200 and 15 hidden it shows 185. This `total`
    // is the stats object's own field, apart from the reply's `total` that `m_total` keeps for
    // paging.
    const QPair<QString, double> tiles[] = {{QStringLiteral("Total Diseases"), total},
                                            {QStringLiteral("Visible (active)"), total - hidden},
                                            {QStringLiteral("Hidden"), hidden},
                                            {QStringLiteral("Categories"), categoryCount}};
    for (const auto &[label, value] : tiles)
        m_tileRow->addWidget(valueCard(jfmt(value), label), 1);

    // The category choices follow the stats; a chosen one that went shows no choice but stays.
    const QSignalBlocker quiet(m_categories);
    // Signals are blocked so that clearing and refilling cannot be taken for a pick, whose handler
    // would overwrite `m_category` and start another load while this reply is still being applied.
    m_categories->clear();
    m_categories->addItem(QStringLiteral("All Categories"), QString());
    if (categoryList && categoryList->is_array())
        for (const json::value &c : categoryList->as_array())
            m_categories->addItem(jtext(c), jtext(c));
    // `findData` gives -1 for a category no longer listed, and index -1 clears the selection. An
    // empty `m_category` matches the first entry, whose data is the empty string.
    m_categories->setCurrentIndex(m_categories->findData(m_category));
}

// Draws from the members alone and sends nothing. The table's rows and the tiles are not touched
// here: `_load()` sets the rows and `renderStats()` the tiles.
void DiseaseCatalogScreen::render()
{
    m_messageBar->setMessage(m_error);
    m_spinner->setVisible(m_loading);
    m_hiddenSwitch->setText(m_showHidden ? QStringLiteral("Showing Hidden") : QStringLiteral("Show Hidden"));
    m_hiddenSwitch->setProperty("variant", m_showHidden ? "primary" : "outlined");
    m_hiddenSwitch->setIcon(m_showHidden ? KitIcons::icon(Icon::Eye, KitColors::white) : KitIcons::icon(Icon::EyeOff, KitColors::ink));
    // Qt does not work out style sheet rules again when a dynamic property changes, so the new
    // `variant` needs this to show.
    KitStyle::repolish(m_hiddenSwitch);
    // While a load runs the table stays up even without rows, so the empty notice does not flash
    // before the first reply.
    const bool listed = !m_rows->empty() || m_loading;
    m_table->setVisible(listed);
    m_empty->setVisible(!listed);
    // Only search text or a category counts as a filter for the wording; the hidden switch does
    // not.
    m_empty->setText(!m_search->text().isEmpty() || !m_category.isEmpty()
                         ? QStringLiteral("No diseases match your search. Try adjusting the filters.")
                         : QStringLiteral("No diseases in catalog yet. Import diseases using Data Import → Diseases."));
    // Prev and Next sit inside the footer, so without a footer text they disappear too.
    const std::optional<QString> footer = catalogFooter(m_page, m_total);
    m_footer->setVisible(footer.has_value());
    m_footerText->setText(footer.value_or(QString()));
    m_prev->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < catalogPages(m_total));
}

QCoro::Task<void> DiseaseCatalogScreen::_load()
{
    // Taken before the first wait, so the tickets follow the order in which loads were started,
    // whatever order the replies come in.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    render();
    // Built before the wait, so typing during the request does not alter what was asked.
    const Query query = catalogQuery(m_page, m_search->text(), m_category, m_showHidden);
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/admin/disease-catalog", query));
    Outcome<json::object> got = co_await std::move(reading);
    // An older search's reply: the newest one decides the rows and ends the loading.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        const json::object &reply = *got.value;
        // A new list replaces the old one instead of being edited in place, so whoever still holds
        // the old pointer keeps unchanged rows.
        m_rows = std::make_shared<const Records>(jl(jf(reply, "rows")));
        const json::value *total = jf(reply, "total");
        // A missing or non-numeric total counts as 0.
        m_total = total && total->is_number() ? int(total->to_number<double>()) : 0;
        // Stats are optional in a reply: without them the earlier tiles and category choices stay.
        if (const json::value *stats = jf(reply, "stats"); stats && stats->is_object()) {
            m_stats = stats->as_object();
            renderStats();
        }
        m_error.reset();
    } else {
        // The old rows are dropped on failure because they may belong to other filters than those
        // now set. The stats are kept.
        m_rows = std::make_shared<const Records>();
        m_total = 0;
        m_error = failureText(got.failure);
    }
    m_table->setRows(m_rows);
    // Cleared before `render()`, which reads it: still set, it would keep the spinner running and
    // show a bare table instead of the empty notice.
    m_loading = false;
    render();
    Q_EMIT loaded();
}

// Flips one entry's hidden state and reloads. `row` is taken by value because the coroutine goes
// on after the press that started it has returned.
QCoro::Task<void> DiseaseCatalogScreen::_toggle(json::object row)
{
    const QString id = textOf(row, "id");
    // The switch flips whatever the entry is now: pressed again after an answer that did not
    // arrive, the guard sends the first request's key, so an entry hidden by it is not shown again.
    const bool wasHidden = hiddenEntry(row);
    // The change counts as done once the entry reads differently from the row that was pressed:
    // for a shown entry `wasHidden` is false, so the check passes when it reads back as hidden.
    // The row's old texts still find it, since this request sends no new ones.
    const WriteCheck check = entryCheck(this, QStringLiteral("the change"), narrowestSearch(row), id,
                                        [wasHidden](const json::object &d) { return hiddenEntry(d) != wasHidden; });
    auto sending = guarded(this, run([this, id] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/disease-catalog/{}/toggle-hidden", id)));
    }, QStringLiteral("Updated"), check));
    if (!co_await std::move(sending))
        co_return;
    // Calls `_load()` rather than `restart()`, so the user stays on the same page with the same
    // filters.
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// Fills a form from the row and hands it to a dialog together with `act`, which reads the fields,
// saves and reloads.
QCoro::Task<void> DiseaseCatalogScreen::_edit(json::object row)
{
    // Starts as an empty slot, shared between the name field's handler and `keptBody()`. The
    // handler tests it first, because calling an empty `std::function` throws. It runs on each
    // name change since `options.enabled` depends on the name.
    auto redraw = std::make_shared<std::function<void()>>();
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    auto field = [&](const QString &label, const char *name, const char *key) {
        column->addWidget(lbl(label));
        TextField *f = tf();
        f->setObjectName(QString::fromLatin1(name));
        f->setText(textOf(row, key));
        column->addWidget(f);
        // A `QPointer` turns null when its widget is destroyed, so the closures below can test for
        // a field that went with the dialog.
        return QPointer<TextField>(f);
    };
    const QPointer<TextField> name = field(QStringLiteral("Disease Name *"), "diseaseName", "diseaseName");
    connect(name.data(), &TextField::textChanged, body, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    const QPointer<TextField> code = field(QStringLiteral("Disease Code"), "diseaseCode", "diseaseCode");
    const QPointer<TextField> icd = field(QStringLiteral("ICD Code"), "icdCode", "icdCode");
    const QPointer<TextField> category = field(QStringLiteral("Category"), "category", "category");
    auto *hidden = new TickBox(QStringLiteral("Hidden (won't appear in doctor search)"));
    hidden->setObjectName(QStringLiteral("hidden"));
    hidden->setChecked(hiddenEntry(row));
    column->addWidget(hidden);
    const QPointer<TickBox> hiddenBox = hidden;
    const QString id = textOf(row, "id");
    DialogOptions options;
    // Only the name is required; a name field that is already gone counts as not ready.
    options.enabled = [name] { return name && !name->text().isEmpty(); };
    Action act = [this, id, name, code, icd, category, hiddenBox]() -> QCoro::Task<void> {
        auto text = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
        // The whole entry is sent, unchanged fields included. A field that is gone would read as
        // empty text, and a missing tick box as not hidden.
        const json::object sent = jobject({{"diseaseName", text(name)}, {"diseaseCode", text(code)}, {"icdCode", text(icd)},
                                           {"category", text(category)}, {"isHidden", hiddenBox && hiddenBox->isChecked()}});
        // `act` itself is a plain function that returns this inner coroutine's task. The inner
        // lambda captures nothing and takes its values as parameters, because parameters are
        // copied into the coroutine's frame, while captures would live in a temporary lambda
        // object that is gone after the first wait.
        return [](DiseaseCatalogScreen *self, QString diseaseId, json::object body) -> QCoro::Task<void> {
            // Saved when the entry, found by what was sent, reads as sent.
            const WriteCheck check = entryCheck(self, QStringLiteral("the disease"), narrowestSearch(body), diseaseId, [body](const json::object &d) {
                // Both sides are trimmed, so blanks at the ends do not make a saved entry look
                // unsaved: "Malaria " sent and "Malaria" read back are equal.
                for (const char *key : {"diseaseName", "diseaseCode", "icdCode", "category"})
                    if (textOf(d, key).trimmed() != textOf(body, key).trimmed())
                        return false;
                return hiddenEntry(d) == hiddenEntry(body);
            });
            auto saving = guarded(self, self->run([self, diseaseId, body] {
                return discarded(self->call(QStringLiteral("PUT"), ApiPath("/api/admin/disease-catalog/{}", diseaseId), json::value(body)));
            }, QStringLiteral("Disease updated"), check));
            // Without a successful save there is nothing new to show, so the reload is skipped.
            if (!co_await std::move(saving))
                co_return;
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, id, sent);
    };
    // Nothing follows the dialog here, because `act` does its own saving and reloading.
    auto asking = guarded(this, dialog(QStringLiteral("Edit Disease"), keptBody(body, redraw), QStringLiteral("Save Changes"), act, options));
    co_await std::move(asking);
}
