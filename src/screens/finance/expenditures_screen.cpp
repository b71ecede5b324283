/*
 * Lists expenditures, narrows them by date range, category and search text, totals the rows on
 * show and posts new ones from a dialog. The constructor builds the widgets and starts _init(),
 * which looks up the site before it loads. Date bounds go out with each request and are tested
 * again on the loaded rows, while category and search text work on the loaded rows alone and send
 * nothing. _load() fills m_list, and redraw() and redrawList() derive the widgets from it and the
 * filter fields. A saved expenditure reaches the list through a new load, not by a local insert.
 */
#include "screens/finance/expenditures_screen.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/finance/finance_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Finance;

ExpendituresScreen::ExpendituresScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("expendituresScreen"));
    QVBoxLayout *page = scrollingPage(this);
    QPushButton *refresh = refreshBtn([this] { spawn(this, _load()); });
    QPushButton *record = btn(QStringLiteral("Record Expenditure"), [this] { spawn(this, _record()); },
                              {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    record->setObjectName(QStringLiteral("recordExpenditure"));
    page->addLayout(titleRow(QStringLiteral("Expenditure Tracking"), QString(), {refresh, record}));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    auto *fromBox = new QWidget;
    auto *fromRow = new QHBoxLayout(fromBox);
    fromRow->setContentsMargins(0, 0, 0, 0);
    m_fromText = kitText(QStringLiteral("—"), TextRole::Value);
    m_fromText->setObjectName(QStringLiteral("fromText"));
    QPushButton *pickFrom = btn(QStringLiteral("Pick"), [this] { spawn(this, pickBound(false)); });
    pickFrom->setObjectName(QStringLiteral("pickFrom"));
    fromRow->addWidget(m_fromText);
    fromRow->addWidget(pickFrom);
    auto *toBox = new QWidget;
    auto *toRow = new QHBoxLayout(toBox);
    toRow->setContentsMargins(0, 0, 0, 0);
    m_toText = kitText(QStringLiteral("—"), TextRole::Value);
    m_toText->setObjectName(QStringLiteral("toText"));
    QPushButton *pickTo = btn(QStringLiteral("Pick"), [this] { spawn(this, pickBound(true)); });
    pickTo->setObjectName(QStringLiteral("pickTo"));
    toRow->addWidget(m_toText);
    toRow->addWidget(pickTo);
    // "ALL" has to stay the first entry: the Clear filters button goes back to it by index 0.
    Options categories{{QStringLiteral("ALL"), QStringLiteral("All Categories")}};
    for (const QString &c : costCentres())
        categories.append({c, c});
    // An empty choice is stored as "ALL", so shownPlaces() can test for that one word.
    m_categoryBox = dd(m_category, categories, [this](std::optional<QString> v) {
        m_category = v && !v->isEmpty() ? *v : QStringLiteral("ALL");
        redrawList();
    });
    m_categoryBox->setObjectName(QStringLiteral("categoryFilter"));
    m_categoryBox->setFixedWidth(220);
    m_search = tf({.hint = QStringLiteral("Description or given to…"), .onChanged = [this](const QString &) { redrawList(); }, .width = 240});
    m_search->setObjectName(QStringLiteral("expenditureSearch"));
    // Clearing the bounds needs a load, not just a redraw, because the rows in m_list were fetched
    // under the old bounds. The From and To texts go back to a dash when that load ends in
    // redraw().
    m_clear = btn(QStringLiteral("Clear filters"), [this] {
        m_search->setText(QString());
        m_category = QStringLiteral("ALL");
        m_categoryBox->setCurrentIndex(0);
        m_from.clear();
        m_to.clear();
        spawn(this, _load());
    });
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    m_clear->setFlat(true);
    auto item = [](const QString &caption, QWidget *control) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(kitText(caption, TextRole::Note));
        column->addWidget(control);
        return box;
    };
    page->addWidget(flowRow({item(QStringLiteral("From"), fromBox), item(QStringLiteral("To"), toBox),
                             item(QStringLiteral("Category"), m_categoryBox), item(QStringLiteral("Search"), m_search), m_clear},
                            16));
    m_empty = center(QString());
    m_empty->setObjectName(QStringLiteral("emptyText"));
    page->addWidget(m_empty);
    m_table = table(columns(), {});
    m_table->setObjectName(QStringLiteral("expenditureTable"));
    page->addWidget(m_table);
    m_totals = new QWidget;
    auto *line = new QHBoxLayout(m_totals);
    line->setContentsMargins(0, 0, 0, 0);
    m_count = kitText(QString(), TextRole::Note);
    m_count->setObjectName(QStringLiteral("countText"));
    line->addWidget(m_count);
    line->addStretch(1);
    m_total = cell(QString(), Qt::AlignRight, true);
    m_total->setObjectName(QStringLiteral("totalText"));
    line->addWidget(m_total);
    page->addWidget(m_totals);
    page->addStretch(1);
    // Draws the state before any answer. It has to follow the creation of all the widgets above,
    // since redraw() and redrawList() use them without null checks.
    redraw();
    spawn(this, _init());
}

ExpendituresScreen::~ExpendituresScreen() = default;

// The site id is awaited first because _load() reads m_siteId as it builds its query; an empty id
// leaves site_id out of the request.
QCoro::Task<void> ExpendituresScreen::_init()
{
    m_siteId = co_await guarded(this, firstSiteIdIfAny(api()));
    co_await _load();
}

// Fetches the rows for the current site and bounds, leaving out each parameter that is empty. On
// failure m_list keeps its earlier rows and only the error text changes, so the message appears
// above the old list.
QCoro::Task<void> ExpendituresScreen::_load()
{
    // Taken before the request is sent, so that a later load can outdate this one. If From and
    // then To are picked quickly, two loads overlap, and the first one's answer is dropped even if
    // it arrives last.
    const LoadTicket::Ticket ticket = m_list.loads.take();
    Query query;
    if (!m_siteId.isEmpty())
        query.add(QStringLiteral("site_id"), m_siteId);
    if (!m_from.isEmpty())
        query.add(QStringLiteral("date_from"), m_from);
    if (!m_to.isEmpty())
        query.add(QStringLiteral("date_to"), m_to);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/expenditures"), query));
    // Has to come before m_list or m_error is touched; otherwise an outdated answer, or an
    // outdated failure, would replace the newer state.
    if (!m_list.loads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_list.take(rows(std::move(*got.value)));
        m_error.reset();
    } else {
        m_error = failureText(got.failure);
    }
    redraw();
}

// Gives positions in m_list, not copies of records, so they hold only until the list is next
// replaced. Both date bounds are inclusive: with the same day as From and To, that day's records
// still pass.
std::vector<int> ExpendituresScreen::shownPlaces() const
{
    // As expenditurePasses decides, from what was read of each record once.
    const bool all = m_category == QLatin1String("ALL");
    const std::string needle = searchNeedle(m_search->text());
    return m_list.passing([&](int i) {
        const RecordFacts &r = m_list.facts(i);
        return (m_from.isEmpty() || r.day >= m_from) && (m_to.isEmpty() || r.day <= m_to) && (all || r.tag == m_category)
               && m_list.found(i, needle);
    });
}

Records ExpendituresScreen::_filtered() const { return m_list.copies(shownPlaces()); }

QString ExpendituresScreen::countText() const { return countText(int(shownPlaces().size())); }

// The count of loaded rows already reflects the bounds sent with the request, so "filtered from"
// doesn't mean every record the backend has. With 10 loaded, n = 3 gives "3 records (filtered from
// 10)"; with 1 loaded, n = 1 gives "1 record".
QString ExpendituresScreen::countText(int n) const
{
    const int all = m_list.size();
    QString text = QString::number(n) + QStringLiteral(" record") + (n == 1 ? QString() : QStringLiteral("s"));
    if (n < all)
        text += QStringLiteral(" (filtered from ") + QString::number(all) + QLatin1Char(')');
    return text;
}

// Sets To when upper is true, else From. A picker that returns no day leaves the bound as it was
// and starts no load.
QCoro::Task<void> ExpendituresScreen::pickBound(bool upper)
{
    const std::optional<QString> day = co_await guarded(this, pickDate(upper ? m_to : m_from));
    if (!day)
        co_return;
    (upper ? m_to : m_from) = *day;
    // Applies the new bound to the rows already held while the request is under way. A narrower
    // range shows at once; rows of a wider one appear only after the load.
    redraw();
    co_await _load();
}

void ExpendituresScreen::redraw()
{
    m_messageBar->setMessage(m_error);
    m_fromText->setText(m_from.isEmpty() ? QStringLiteral("—") : m_from);
    m_toText->setText(m_to.isEmpty() ? QStringLiteral("—") : m_to);
    redrawList();
}

// The filter runs once here, and its result feeds the visibility, count, total and table, which
// therefore agree. The total covers the rows on show, not the whole list.
void ExpendituresScreen::redrawList()
{
    m_clear->setVisible(!m_search->text().isEmpty() || m_category != QLatin1String("ALL") || !m_from.isEmpty() || !m_to.isEmpty());
    std::vector<int> shown = m_list.empty() ? std::vector<int>() : shownPlaces();
    m_empty->setVisible(shown.empty());
    m_empty->setText(m_list.empty() ? QStringLiteral("No expenditures recorded yet.") : QStringLiteral("No expenditures match the current filters."));
    m_table->setVisible(!shown.empty());
    m_totals->setVisible(!shown.empty());
    if (!shown.empty()) {
        Money total;
        for (int i : shown)
            total += m_list.facts(i).amount;
        m_count->setText(countText(int(shown.size())));
        m_total->setText(QStringLiteral("Total: UGX ") + total.grouped());
    }
    // Stays last because the move empties shown, which the lines above still read.
    m_table->setRows(m_list.shared(), std::move(shown));
}

// The date column falls back to createdAt when a record has no expenditureDate.
QList<Column> ExpendituresScreen::columns()
{
    // The returned function keeps the bare pointer, so key must outlive the table; string literals
    // do.
    auto orDash = [](const char *key) {
        return [key](const json::object &r) { return J(r)[key].has() ? J(r)[key].str() : QStringLiteral("—"); };
    };
    return {
        {.header = QStringLiteral("Date"), .flex = 2,
         .text = [](const json::object &r) { return jd(J(r)["expenditureDate"].has() ? J(r)["expenditureDate"].value() : J(r)["createdAt"].value()); }},
        {.header = QStringLiteral("Category"), .flex = 3, .text = [](const json::object &r) { return J(r)["category"].str(); },
         .kind = CellKind::Badge},
        {.header = QStringLiteral("Description"), .flex = 4, .text = [](const json::object &r) { return J(r)["description"].str(); }},
        {.header = QStringLiteral("Given To"), .flex = 3, .text = orDash("givenTo")},
        {.header = QStringLiteral("Amount (UGX)"), .flex = 2, .text = [](const json::object &r) { return J(r)["amount"].money().grouped(); },
         .bold = true},
        {.header = QStringLiteral("Reference"), .flex = 2, .text = orDash("reference")},
    };
}

QCoro::Task<void> ExpendituresScreen::_record()
{
    struct Form
    {
        QString category = QStringLiteral("Pharmacy-001");
        QString date = ymd(QDateTime::currentDateTime());
        std::function<void()> redraw;
    };
    // Shared, because the dialog's callbacks and the date picker's coroutine each hold the form
    // and may run at different times.
    auto form = std::make_shared<Form>();
    // The fields are made once, outside the body builder, so typed text survives if the body is
    // built again. QPointer turns null if a field is destroyed along with its parent.
    QPointer<TextField> amount = tf({.number = true});
    QPointer<TextField> description = tf({.hint = QStringLiteral("Explain this expenditure"), .lines = 3});
    QPointer<TextField> givenTo = tf({.hint = QStringLiteral("Name of person/supplier receiving funds")});
    QPointer<TextField> reference = tf();
    amount->setObjectName(QStringLiteral("expAmount"));
    description->setObjectName(QStringLiteral("expDescription"));
    givenTo->setObjectName(QStringLiteral("expGivenTo"));
    reference->setObjectName(QStringLiteral("expReference"));
    const QList<QPointer<TextField>> fields = {amount, description, givenTo, reference};
    // Just these two are watched, as they are what the dialog's enabled test reads. The check on
    // redraw matters because it is empty until the body is first built, and calling an empty
    // std::function throws.
    for (const QPointer<TextField> &f : {amount, description})
        connect(f, &TextField::textChanged, f, [form] {
            if (form->redraw)
                form->redraw();
        });
    BodyBuilder body = [this, form, fields](std::function<void()> redraw) -> QWidget * {
        form->redraw = redraw;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(kitText(QStringLiteral("Record an outgoing expense with a required description."), TextRole::Note));
        column->addWidget(lbl(QStringLiteral("Category")));
        Options options;
        for (const QString &c : costCentres())
            options.append({c, c});
        QComboBox *category = dd(form->category, options, [form](std::optional<QString> v) {
            if (v && !v->isEmpty()) {
                form->category = *v;
                if (form->redraw)
                    form->redraw();
            }
        });
        category->setObjectName(QStringLiteral("expCategory"));
        column->addWidget(category);
        const QStringList labels = {QStringLiteral("Amount (UGX)"), QStringLiteral("Description (required)"), QStringLiteral("Given To"),
                                    QStringLiteral("Reference (optional)")};
        // Labels and fields are paired by position, and the save action reads the same positions
        // (2 is Given To, 3 is Reference), so a reorder must change all three places.
        for (int i = 0; i < fields.size(); ++i) {
            column->addWidget(lbl(labels[i]));
            if (fields[i])
                column->addWidget(fields[i]);
        }
        column->addWidget(lbl(QStringLiteral("Date")));
        auto *dateRow = new QHBoxLayout;
        QLabel *day = kitText(form->date, TextRole::Value);
        day->setObjectName(QStringLiteral("expDate"));
        dateRow->addWidget(day);
        QPushButton *pick = btn(QStringLiteral("Pick"), [this, form] {
            // self and form are passed as parameters because a coroutine copies its parameters
            // into its own frame. Captures would live in the temporary lambda, which is gone once
            // this statement ends, while the coroutine may still be waiting for the picker.
            spawn(this, [](ExpendituresScreen *self, std::shared_ptr<Form> form) -> QCoro::Task<void> {
                const std::optional<QString> chosen = co_await guarded(self, self->pickDate(form->date));
                if (chosen) {
                    form->date = *chosen;
                    // The day label gets its text only while the body is built, so a new date
                    // needs this redraw to show.
                    if (form->redraw)
                        form->redraw();
                }
            }(this, form));
        });
        dateRow->addWidget(pick);
        dateRow->addStretch(1);
        column->addLayout(dateRow);
        return box;
    };
    auto text = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    // Reads the form at the moment of saving. The amount is sent as the typed text, and siteId is
    // added only when a site is known.
    Action save = [this, form, fields, text]() -> QCoro::Task<void> {
        json::object sent;
        sent["category"] = form->category.toStdString();
        sent["amount"] = text(fields[0]).toStdString();
        sent["description"] = text(fields[1]).toStdString();
        sent["reference"] = text(fields[3]).toStdString();
        sent["givenTo"] = text(fields[2]).toStdString();
        sent["expenditureDate"] = form->date.toStdString();
        if (!m_siteId.isEmpty())
            sent["siteId"] = m_siteId.toStdString();
        const bool saved = co_await guarded(this, run([this, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/expenditures"), json::value(sent));
        }, QStringLiteral("Expenditure recorded")));
        // A failed save skips the reload, leaving the list as it was.
        if (saved)
            co_await _load();
    };
    DialogOptions options{.enabled = [fields, text] { return !text(fields[0]).isEmpty() && !text(fields[1]).isEmpty(); },
                          .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Record Expenditure"), body, QStringLiteral("Save Expenditure"), save, options));
    // The fields start without a parent and gain one when a body layout takes them in. Those with
    // a parent are left for it to delete; one without would leak unless deleted here.
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}
