// The decision-support feedback dashboard and the gap rules. Every load shows the progress
// indicator alone until it ends; only the newest load's replies are applied.
#include "screens/cds/cds_feedback_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/rating_tones.h"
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
#include <QVBoxLayout>

using namespace cdsrules;
namespace Ratings = KitColors::Ratings;

using cdsparts::readBack;
using cdsparts::textOf;

namespace {

// Answers the inner column, not the card, so callers add their rows straight to it.
QVBoxLayout *cardColumn(QVBoxLayout *page)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    page->addWidget(webCard(content, 16));
    return column;
}

} // namespace

// Builds the page once, with two children that take turns: the spinner and the content. Later
// calls only change texts, rows and visibility. render() works through the widget members, so it
// comes after the last of them is assigned, and the first load follows it.
CdsFeedbackScreen::CdsFeedbackScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(32);
    m_spinner->setObjectName(QStringLiteral("loading"));
    outer->addWidget(m_spinner, 1, Qt::AlignCenter);
    // Holds the whole page, message bar included, so while a load runs no old figure can be read
    // and no button on the page pressed. An error becomes visible once the load has ended.
    m_content = new QWidget;
    outer->addWidget(m_content, 1);
    QVBoxLayout *page = scrollingPage(m_content);

    page->addLayout(titleRow(QStringLiteral("CDS Feedback Dashboard"),
                             QStringLiteral("Monitor clinician feedback on Clinical Decision Support analysis quality"),
                             {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    auto *tileRow = new QHBoxLayout;
    tileRow->setSpacing(12);
    // The key is both the name of the dashboard field that render() reads for the tile and the end
    // of the tile's object name, so a changed key must match the backend's field.
    const struct
    {
        const char *label;
        const char *key;
        Ratings::TileTone tone;
    } tiles[] = {{"Total Feedback", "total", Ratings::total},
                 {"Helpful", "helpful", Ratings::helpfulTile},
                 {"Partially Helpful", "partiallyHelpful", Ratings::partialTile},
                 {"Not Helpful", "notHelpful", Ratings::notHelpfulTile},
                 {"Harmful", "harmful", Ratings::harmfulTile}};
    for (const auto &tile : tiles) {
        QWidget *w = stat(QString::fromLatin1(tile.label), QStringLiteral("0"), tile.tone.value, tile.tone.border);
        w->setObjectName(QStringLiteral("tile:") + QString::fromLatin1(tile.key));
        // The label inside the tile is looked up once by its object name and kept beside the key,
        // so render() can change the figure without rebuilding the tile.
        m_tileValues.append({tile.key, w->findChild<QLabel *>(QStringLiteral("statValue"))});
        tileRow->addWidget(w, 1);
    }
    page->addLayout(tileRow);

    // Distribution.
    m_distribution = new QWidget;
    auto *distribution = new QHBoxLayout(m_distribution);
    auto *barColumn = new QVBoxLayout;
    m_bar = new cdsparts::ShareBar;
    m_bar->setObjectName(QStringLiteral("distribution"));
    barColumn->addWidget(m_bar);
    barColumn->addWidget(kitText(QStringLiteral("Helpful   Partial   Not Helpful   Harmful"), TextRole::Note));
    distribution->addLayout(barColumn, 1);
    auto *rateColumn = new QVBoxLayout;
    m_rate = cell(QString(), Qt::AlignRight, true, Ratings::helpful);
    m_rate->setObjectName(QStringLiteral("helpfulRate"));
    // font() gives a font that cannot be changed in place, so a copy is resized and set back on
    // the label.
    QFont large = m_rate->font();
    KitStyle::setTextSize(large, 24);
    m_rate->setFont(large);
    rateColumn->addWidget(m_rate, 0, Qt::AlignRight);
    rateColumn->addWidget(kitText(QStringLiteral("helpful rate"), TextRole::Note), 0, Qt::AlignRight);
    distribution->addLayout(rateColumn);
    page->addWidget(webCard(m_distribution, 16));

    // Recent feedback.
    QVBoxLayout *feedback = cardColumn(page);
    m_feedbackHeading = kitText(QString(), TextRole::CardTitle);
    m_feedbackHeading->setObjectName(QStringLiteral("feedbackHeading"));
    feedback->addWidget(m_feedbackHeading);
    auto *filters = new QHBoxLayout;
    // Picking a date only stores it and changes the button's text; the figures stay as they are
    // until the next load.
    m_fromButton = btn(QStringLiteral("From"), [this] { spawn(this, pick(true)); }, {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    m_fromButton->setObjectName(QStringLiteral("dateFrom"));
    m_toButton = btn(QStringLiteral("To"), [this] { spawn(this, pick(false)); }, {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    m_toButton->setObjectName(QStringLiteral("dateTo"));
    Options ratingOptions{{QStringLiteral("all"), QStringLiteral("All Ratings")}};
    for (const QString &r : ratings())
        ratingOptions.append({r, ratingLabel(r)});
    QComboBox *rating = dd(m_ratingFilter, ratingOptions, [this](std::optional<QString> chosen) {
        // No choice, or an empty one, counts as "all". The rating is matched against items already
        // held, so filter() is enough and nothing is requested.
        m_ratingFilter = chosen && !chosen->isEmpty() ? *chosen : QStringLiteral("all");
        filter();
    });
    rating->setObjectName(QStringLiteral("ratingFilter"));
    rating->setFixedWidth(180);
    // Dates, unlike the rating, are part of the dashboard request and take effect only through a
    // load. Refresh sends them too, as both buttons run the same _load().
    QPushButton *apply = btn(QStringLiteral("Apply"), [this] { spawn(this, _load()); });
    apply->setObjectName(QStringLiteral("apply"));
    filters->addWidget(m_fromButton);
    filters->addWidget(m_toButton);
    filters->addWidget(rating);
    filters->addWidget(apply);
    filters->addStretch(1);
    feedback->addLayout(filters);
    m_noFeedback = center(QStringLiteral("No feedback recorded yet. Clinicians can rate CDS analyses from the CDS tab."));
    feedback->addWidget(m_noFeedback);
    // The shown rating has its underscores turned into spaces: PARTIALLY_HELPFUL becomes PARTIALLY
    // HELPFUL, which is how the labels below spell it. The colours are chosen from the stored
    // rating, not from this text.
    m_feedbackTable = table({{.header = QStringLiteral("Rating"), .flex = 2,
                              .text = [](const json::object &i) { return textOf(i, "rating").replace(QLatin1Char('_'), QLatin1Char(' ')); },
                              .kind = CellKind::Badge,
                              .badgeColors = [](const json::object &i) {
                                  QColor tint = Ratings::of(textOf(i, "rating"));
                                  QColor pale = tint;
                                  // 31 of 255 is about 12 percent opacity: the first colour of the
                                  // pair is a faint wash of the rating's colour, the second the
                                  // full colour.
                                  pale.setAlpha(31);
                                  return QPair<QColor, QColor>{pale, tint};
                              },
                              .labels = {QStringLiteral("HELPFUL"), QStringLiteral("PARTIALLY HELPFUL"), QStringLiteral("NOT HELPFUL"),
                                         QStringLiteral("HARMFUL")}},
                             {.header = QStringLiteral("Notes"), .flex = 6, .text = [](const json::object &i) { return textOf(i, "clinicianNotes"); }},
                             {.header = QStringLiteral("When"), .flex = 2, .text = [](const json::object &i) { return jd(jf(i, "createdAt"), true); },
                              .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional(KitColors::grey); }}},
                            {});
    m_feedbackTable->setObjectName(QStringLiteral("feedback"));
    m_feedbackTable->setMinimumHeight(280);
    feedback->addWidget(m_feedbackTable, 1);

    // Gap rules.
    QVBoxLayout *rules = cardColumn(page);
    auto *rulesHead = new QHBoxLayout;
    auto *rulesTitle = new QVBoxLayout;
    m_rulesHeading = kitText(QString(), TextRole::CardTitle);
    m_rulesHeading->setObjectName(QStringLiteral("rulesHeading"));
    rulesTitle->addWidget(m_rulesHeading);
    rulesTitle->addWidget(kitText(QStringLiteral("Deterministic quality checks run on every CDS analysis"), TextRole::Hint));
    rulesHead->addLayout(rulesTitle, 1);
    QPushButton *add = btn(QStringLiteral("Add Rule"), [this] { spawn(this, _addRule()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addRule"));
    rulesHead->addWidget(add, 0, Qt::AlignTop);
    rules->addLayout(rulesHead);
    m_noRules = center(QStringLiteral("No gap rules configured. Add one to start quality gap detection."));
    rules->addWidget(m_noRules);
    // The State column shows the present state and, when pressed, switches to the other one. It
    // enters the write guard directly, while Delete is started outside it, because _deleteRule()
    // first has to ask and takes the guard only after a yes.
    m_ruleTable = table({{.header = QStringLiteral("Type"), .flex = 3, .text = [](const json::object &r) { return textOf(r, "ruleType"); },
                          .kind = CellKind::Badge, .labels = ruleTypes()},
                         {.header = QStringLiteral("Name"), .flex = 5, .text = [](const json::object &r) { return textOf(r, "name"); },
                          .color = [](const json::object &r) { return isActiveRule(r) ? std::nullopt : std::optional(KitColors::grey); }},
                         {.header = QStringLiteral("State"), .flex = 2,
                          .text = [](const json::object &r) { return isActiveRule(r) ? QStringLiteral("Active") : QStringLiteral("Inactive"); },
                          .color = [](const json::object &r) { return std::optional(isActiveRule(r) ? Ratings::helpful : KitColors::grey); },
                          .kind = CellKind::Button,
                          .onPress = [this](int, const json::object &r) { m_writing.start(this, [this, r] { return _switchRule(r); }); },
                          .labels = {QStringLiteral("Active"), QStringLiteral("Inactive")}},
                         {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Delete"); },
                          .color = [](const json::object &) { return std::optional(KitColors::red); },
                          .kind = CellKind::IconButton,
                          .onPress = [this](int, const json::object &r) { spawn(this, _deleteRule(r)); },
                          .icon = Icon::Trash}},
                        {});
    m_ruleTable->setObjectName(QStringLiteral("rules"));
    m_ruleTable->setFitToRows(true);
    rules->addWidget(m_ruleTable);
    page->addStretch(1);

    render();
    spawn(this, _load());
}

CdsFeedbackScreen::~CdsFeedbackScreen() = default;

// Redraws the page from the members, feedback list included, through filter(). The rows of the
// rule table are the exception: _load() sets them, and here only their visibility and heading
// follow.
void CdsFeedbackScreen::render()
{
    m_spinner->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    m_messageBar->setMessage(m_loadError);

    // Stands in for the dashboard until one has been loaded, so the loop below needs no separate
    // case. It must be declared before the reference, which may refer to it for the rest of the
    // method.
    const json::object none;
    const json::object &d = m_dashboard ? *m_dashboard : none;
    for (const auto &[key, value] : m_tileValues) {
        const json::value *figure = jf(d, key);
        // A missing or null figure reads 0, so the tiles show 0 before the first successful load
        // as well.
        value->setText(figure && !figure->is_null() ? jtext(figure) : QStringLiteral("0"));
    }

    const std::optional<std::array<int, 4>> weights = m_dashboard ? distributionWeights(*m_dashboard) : std::nullopt;
    // The parent is hidden, not the widget itself, so that the card around it goes too. This
    // depends on m_distribution sitting directly in what should disappear; another wrapper in
    // between would leave an empty frame.
    m_distribution->parentWidget()->setVisible(weights.has_value());
    if (weights) {
        // The four weights are used by position, in the order of the caption under the bar:
        // helpful, partial, not helpful, harmful.
        m_bar->setShares({{(*weights)[0], Ratings::helpful}, {(*weights)[1], Ratings::partialBar},
                          {(*weights)[2], Ratings::notHelpful}, {(*weights)[3], Ratings::harmful}});
        // The figure is shown as it comes with a percent sign added, not multiplied: 85 reads 85%,
        // and a fraction such as 0.85 would read 0.85%.
        m_rate->setText(jtext(jf(d, "helpfulRate")) + QLatin1Char('%'));
    }

    m_fromButton->setText(m_dateFrom.isEmpty() ? QStringLiteral("From") : m_dateFrom);
    m_toButton->setText(m_dateTo.isEmpty() ? QStringLiteral("To") : m_dateTo);
    filter();

    m_rulesHeading->setText(gapRulesHeading(*m_rules));
    m_noRules->setVisible(m_rules->empty());
    m_ruleTable->setVisible(!m_rules->empty());
}

// Applies the rating filter to the items already loaded, without a request. The table gets the
// full list and the positions to show: if items 0, 2 and 4 of five pass, those are the numbers
// handed over, provided the limit allows them.
void CdsFeedbackScreen::filter()
{
    std::vector<int> shown;
    int passing = 0;
    for (size_t i = 0; i < m_items->size(); ++i) {
        if (!ratingPasses((*m_items)[i], m_ratingFilter))
            continue;
        // Counted before the limit is tested, and the loop goes on when the table is full, so the
        // heading gives the number of all matches even when fewer rows are listed.
        ++passing;
        if (shown.size() < size_t(kListed))
            shown.push_back(int(i));
    }
    m_feedbackHeading->setText(QStringLiteral("Recent Feedback (%1)").arg(passing));
    m_noFeedback->setVisible(passing == 0);
    m_feedbackTable->setVisible(passing > 0);
    m_feedbackTable->setRows(m_items, std::move(shown));
}

// Reads the dashboard for the chosen dates and then the rules. On failure the previous data stays
// and reappears under the error message. A load that has been overtaken changes nothing and does
// not emit loaded().
QCoro::Task<void> CdsFeedbackScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    render();
    const Query query = dashboardQuery(m_dateFrom, m_dateTo);
    // The dashboard first, and only then the rules: both or neither are applied.
    auto reading = outcome(this, [](CdsFeedbackScreen *self, Query q) -> QCoro::Task<std::pair<json::object, json::object>> {
        // Screen and query are parameters because a coroutine copies those into its frame;
        // captures would belong to the temporary lambda, which no longer exists after the first
        // wait.
        json::object dashboard = co_await self->call(QStringLiteral("GET"), "/api/cds/feedback/dashboard", q);
        json::object rules = co_await self->call(QStringLiteral("GET"), "/api/cds/gap-rules");
        co_return std::pair{std::move(dashboard), std::move(rules)};
    }(this, query));
    auto got = co_await std::move(reading);
    // The overtaken load also leaves m_loading set: the newer one is still running and will clear
    // it. Clearing it here would bring the old content back too early.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        // The items are read out before the next line moves the dashboard away; the other way
        // round this would search an emptied object. They reach the table through render(), which
        // calls filter().
        m_items = std::make_shared<const Records>(jl(jf(got.value->first, "feedbackItems")));
        m_dashboard = std::move(got.value->first);
        m_rules = std::make_shared<const Records>(rows(std::move(got.value->second)));
        m_ruleTable->setRows(m_rules);
        m_loadError.reset();
    } else {
        m_loadError = failureText(got.failure);
    }
    // Must come before render(), which chooses between spinner and content by this flag.
    m_loading = false;
    render();
    Q_EMIT loaded();
}

QCoro::Task<void> CdsFeedbackScreen::pick(bool from)
{
    auto picking = guarded(this, pickDate(from ? m_dateFrom : m_dateTo));
    const std::optional<QString> picked = co_await std::move(picking);
    // Leaving the picker without a date keeps the one chosen before.
    if (!picked)
        co_return;
    (from ? m_dateFrom : m_dateTo) = *picked;
    render();
}

// Asks for a name and a type in a dialog and posts the new rule. The body's handlers share their
// state through shared pointers and reach the widgets through guarded pointers, so none of them
// depends on a widget still being there.
QCoro::Task<void> CdsFeedbackScreen::_addRule()
{
    // Starts out empty and is shared with keptBody() below. Calling an empty std::function throws,
    // which is why the text handler tests it first.
    auto redraw = std::make_shared<std::function<void()>>();
    auto type = std::make_shared<QString>(QStringLiteral("MISSING_FIELD"));
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    column->addWidget(kitText(QStringLiteral("Define a quality gap rule to run on each CDS analysis."), TextRole::Hint));
    column->addWidget(lbl(QStringLiteral("Rule Name")));
    TextField *name = tf({.hint = QStringLiteral("e.g. Missing Allergy Status")});
    name->setObjectName(QStringLiteral("ruleName"));
    // The Add Rule button depends on the name, so each edit asks for a redraw to have the enabled
    // test made again.
    connect(name, &TextField::textChanged, body, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    column->addWidget(name);
    column->addWidget(lbl(QStringLiteral("Rule Type")));
    Options types;
    for (const QString &t : ruleTypes())
        types.append({t, t});
    QLabel *description = kitText(ruleTypeDescription(*type), TextRole::Hint);
    description->setObjectName(QStringLiteral("ruleDescription"));
    description->setWordWrap(true);
    const QPointer<QLabel> describing = description;
    QComboBox *typeBox = dd(*type, types, [type, describing](std::optional<QString> chosen) {
        // An empty choice is ignored, so the type that will be sent stays the last real one and
        // agrees with the description shown.
        if (!chosen || chosen->isEmpty())
            return;
        *type = *chosen;
        if (describing)
            describing->setText(ruleTypeDescription(*chosen));
    });
    typeBox->setObjectName(QStringLiteral("ruleType"));
    column->addWidget(typeBox);
    column->addWidget(description);
    const QPointer<TextField> nameField = name;
    DialogOptions options;
    // A name of spaces only keeps the button off, as does a field that no longer exists; the name
    // is trimmed in the same way before it is sent.
    options.enabled = [nameField] { return nameField && !nameField->text().trimmed().isEmpty(); };
    Action act = [this, nameField, type]() -> QCoro::Task<void> {
        // Read at the moment of the press, before any waiting. The inner coroutine gets the
        // finished object by value, so the request no longer needs the dialog's fields. A new rule
        // starts active.
        const json::object sent = jobject({{"name", nameField ? nameField->text().trimmed() : QString()}, {"ruleType", *type}, {"isActive", true}});
        return [](CdsFeedbackScreen *self, json::object body) -> QCoro::Task<void> {
            auto adding = guarded(self, self->run([self, body] {
                return discarded(self->call(QStringLiteral("POST"), "/api/cds/gap-rules", json::value(body)));
            }, QStringLiteral("Gap rule added")));
            // If adding failed, the list is not loaded again and stays as it was.
            if (!co_await std::move(adding))
                co_return;
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, sent);
    };
    auto asking = guarded(this, dialog(QStringLiteral("Add Gap Rule"), keptBody(body, redraw), QStringLiteral("Add Rule"), act, options));
    co_await std::move(asking);
}

// Turns the rule to the opposite of the state in the pressed row, not of whatever the backend
// holds by then. For an active rule it sends isActive false, the read-back looks for a rule that
// is now inactive, and the message says deactivated. The table changes only with the reload.
QCoro::Task<void> CdsFeedbackScreen::_switchRule(json::object rule)
{
    const bool active = isActiveRule(rule);
    const QString id = textOf(rule, "id");
    const json::object body = jobject({{"isActive", !active}});
    const WriteCheck check = readBack(this, *this, QStringLiteral("the change"), "/api/cds/gap-rules", {}, id,
                                      [active](const json::object &r) { return isActiveRule(r) != active; }, [this] { return _load(); });
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/cds/gap-rules/{}", id), json::value(body)));
    }, active ? QStringLiteral("Rule deactivated") : QStringLiteral("Rule activated"), check));
    if (!co_await std::move(sending))
        co_return;
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// True only when the dialog is accepted. The body is a fixed text, so the redraw function it is
// offered goes unused.
QCoro::Task<bool> CdsFeedbackScreen::_confirm(QString text)
{
    auto asking = guarded(this, ask(QString(), [text](std::function<void()>) -> QWidget * {
        QLabel *question = plainLabel(text);
        question->setObjectName(QStringLiteral("confirmText"));
        question->setWordWrap(true);
        return question;
    }, QStringLiteral("OK")));
    co_return co_await std::move(asking);
}

// Works in two steps: the question first, outside the write guard, then the deletion inside it.
// The read-back test answers false for any record it is given, so a rule that is still listed
// never counts as deleted.
QCoro::Task<void> CdsFeedbackScreen::_deleteRule(json::object rule)
{
    // Copied out now, so the deletion concerns the rule named in the question even if the list is
    // reloaded while the dialog is open.
    const QString id = textOf(rule, "id");
    auto confirming = guarded(this, _confirm(QStringLiteral("Delete gap rule \"") + textOf(rule, "name") + QStringLiteral("\"?")));
    if (!co_await std::move(confirming))
        co_return;
    // Started through the guard once confirmed: a press again after an answer that did not
    // arrive sends the same key.
    m_writing.start(this, [this, id]() -> QCoro::Task<void> {
        // Screen and id are handed over as parameters, so they live in the coroutine's own frame
        // and do not depend on how long the guard keeps the outer lambda.
        return [](CdsFeedbackScreen *self, QString id) -> QCoro::Task<void> {
            // Done when the rule has left the list.
            const WriteCheck check = readBack(self, *self, QStringLiteral("the deletion"), "/api/cds/gap-rules", {}, id,
                                              [](const json::object &) { return false; }, [self] { return self->_load(); }, true);
            auto sending = guarded(self, self->run([self, id] {
                return discarded(self->call(QStringLiteral("DELETE"), ApiPath("/api/cds/gap-rules/{}", id)));
            }, QStringLiteral("Rule deleted"), check));
            if (!co_await std::move(sending))
                co_return;
            // Nothing is removed from the table by hand; this reload is what makes the row
            // disappear and brings the heading's text up to date.
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, id);
    });
}
