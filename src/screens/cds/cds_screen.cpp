// Decision support on a visit: four tabs over one visit chosen from the site's list. A context
// reply is applied only when it answers the newest click, and an analysis reply only while its
// visit is still the chosen one, so a visit switched meanwhile never shows another patient's
// answer nor rates it.
#include "screens/cds/cds_screen.h"

#include "core/api/desktop_api.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/cds/cds_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using cdsparts::ReplyBox;
using cdsparts::firstPresent;
using cdsparts::firstText;
using cdsparts::textOf;

namespace {

const QStringList kVisitStatuses{QStringLiteral("REGISTERED"),   QStringLiteral("WAITING_NURSE"), QStringLiteral("IN_TRIAGE"),
                                 QStringLiteral("WAITING_DOCTOR"), QStringLiteral("IN_CONSULT"),  QStringLiteral("LAB_REQUESTED"),
                                 QStringLiteral("WAITING_BILLING"), QStringLiteral("CLOSED")};

} // namespace

const QStringList &CdsScreen::modes()
{
    static const QStringList all{QStringLiteral("SUMMARY"), QStringLiteral("DIFFERENTIAL"), QStringLiteral("RISK"),
                                 QStringLiteral("MEDICATION_REVIEW"), QStringLiteral("FOLLOW_UP")};
    return all;
}

QString CdsScreen::modeLabel(const QString &mode)
{
    // QString::replace edits in place, so it works on a copy: "MEDICATION_REVIEW" reads
    // "MEDICATION REVIEW", while the request keeps sending the code with its underscore.
    QString label = mode;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The nested patient's name comes first. A patient that is missing, is no object or has an empty
// name falls back to the visit's own `patientName`, then to `patientId`, so the cell is empty only
// when all of these are.
QString CdsScreen::patientCell(const json::object &visit)
{
    const json::value *patient = jf(visit, "patient");
    if (patient && patient->is_object()) {
        const QString name = pname(patient->as_object());
        if (!name.isEmpty())
            return name;
    }
    return firstText(visit, {"patientName", "patientId"});
}

// Builds all four pages once; afterwards render only shows, hides and fills them. The handlers
// given to the widgets change members or start one of the coroutines, which call render themselves
// when their state has changed.
CdsScreen::CdsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    page->addLayout(titleRow(QStringLiteral("Clinical Decision Support"),
                             QStringLiteral("Advisory only: the clinician decides. Needs the AI service (internet)."),
                             {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_tabs = webTabs({QStringLiteral("Select visit"), QStringLiteral("Visit context"), QStringLiteral("Analyse"), QStringLiteral("History")}, 0,
                     [this](int index) { selectTab(index); });
    m_tabs->setObjectName(QStringLiteral("tabs"));
    page->addWidget(m_tabs);

    // Select visit.
    auto *visits = new QVBoxLayout;
    m_noVisits = center(QStringLiteral("No visits at this site"));
    visits->addWidget(m_noVisits, 0, Qt::AlignTop);
    m_visitTable = table({{.header = QStringLiteral("Patient"), .flex = 4, .text = [](const json::object &v) { return patientCell(v); }},
                          {.header = QStringLiteral("Visit"), .flex = 2, .text = [](const json::object &v) { return firstText(v, {"visitType", "type"}); }},
                          {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &v) { return textOf(v, "status"); },
                           .kind = CellKind::Badge,
                           .badgeColors = [](const json::object &v) { return WebKit::statusColors(textOf(v, "status")); },
                           .labels = kVisitStatuses},
                          {.header = QStringLiteral("Started"), .flex = 3,
                           .text = [](const json::object &v) { return jd(firstPresent(v, {"startedAt", "createdAt"}), true); }}},
                         {},
                         {.onTap = [this](int row) {
                              // The row is checked against the model before its record is read, so
                              // a tap that hits no row starts nothing.
                              if (row >= 0 && row < m_visitTable->model()->rowCount())
                                  spawn(this, _context(textOf(m_visitTable->recordsModel()->record(row), "id")));
                          }});
    m_visitTable->setObjectName(QStringLiteral("visits"));
    // As tall as its rows and no taller: the page packs to the top rather than spreading around it.
    m_visitTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    visits->addWidget(m_visitTable);

    // Visit context.
    auto *context = new QVBoxLayout;
    m_noContext = center(QStringLiteral("Choose a visit first"));
    context->addWidget(m_noContext);
    m_contextBox = new ReplyBox;
    m_contextBox->setObjectName(QStringLiteral("context"));
    context->addWidget(m_contextBox);

    // Analyse.
    auto *analyse = new QVBoxLayout;
    m_noVisitChosen = center(QStringLiteral("Choose a visit first"));
    analyse->addWidget(m_noVisitChosen);
    m_analyseForm = new QWidget;
    auto *form = new QVBoxLayout(m_analyseForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(lbl(QStringLiteral("Mode")));
    Options modeOptions;
    for (const QString &mode : modes())
        modeOptions.append({mode, modeLabel(mode)});
    QComboBox *mode = dd(m_mode, modeOptions, [this](std::optional<QString> chosen) {
        // An empty choice leaves the mode as it was, so _analyze has a mode to send whatever the
        // box reports.
        if (chosen && !chosen->isEmpty())
            m_mode = *chosen;
    });
    mode->setObjectName(QStringLiteral("mode"));
    form->addWidget(mode);
    form->addWidget(lbl(QStringLiteral("Question")));
    m_question = tf({.hint = QStringLiteral("What do you want to know about this visit?"), .lines = 3});
    m_question->setObjectName(QStringLiteral("question"));
    form->addWidget(m_question);
    auto *runRow = new QHBoxLayout;
    // Started through the guard: pressed again after an answer that did not arrive, the same
    // request goes under the same key, so the backend records the analysis once.
    m_runButton = btn(QStringLiteral("Run analysis"), [this] {
        // Checked before the guard is started, so a press without a visit or with a blank question
        // does not begin a guarded write. _analyze repeats the check for callers that do not come
        // through this button.
        if (m_visitId && !m_question->text().trimmed().isEmpty())
            m_analysing.start(this, [this] { return _analyze(); });
    }, {.primary = true});
    m_runButton->setObjectName(QStringLiteral("runAnalysis"));
    m_analysing.add(m_runButton);
    runRow->addWidget(m_runButton);
    runRow->addStretch(1);
    form->addLayout(runRow);
    m_resultPart = new QWidget;
    auto *result = new QVBoxLayout(m_resultPart);
    result->setContentsMargins(0, 0, 0, 0);
    m_resultBox = new ReplyBox;
    m_resultBox->setObjectName(QStringLiteral("result"));
    result->addWidget(m_resultBox);
    auto *ratings = new QHBoxLayout;
    // A rating pressed again after an answer that did not arrive is the same request again.
    auto rate = [this](const QString &rating) {
        if (m_visitId)
            m_rating.start(this, [this, rating] { return _fb(rating); });
    };
    // `rate` is copied into both handlers because the local itself ends with the constructor; the
    // copy holds only `this`.
    QPushButton *helpful = btn(QStringLiteral("Helpful"), [rate] { rate(QStringLiteral("HELPFUL")); });
    QPushButton *notHelpful = btn(QStringLiteral("Not helpful"), [rate] { rate(QStringLiteral("NOT_HELPFUL")); });
    // Both buttons belong to one guard, so the two ratings are treated as one action rather than
    // as two independent ones.
    m_rating.add(helpful);
    m_rating.add(notHelpful);
    ratings->addWidget(helpful);
    ratings->addWidget(notHelpful);
    m_feedbackLine = kitText(QString(), TextRole::Note);
    m_feedbackLine->setObjectName(QStringLiteral("feedbackNote"));
    ratings->addWidget(m_feedbackLine);
    ratings->addStretch(1);
    result->addLayout(ratings);
    form->addWidget(m_resultPart);
    // Room left over stays below the answer: the question box keeps its three lines under its label.
    form->addStretch(1);
    analyse->addWidget(m_analyseForm);

    // History.
    auto *history = new QVBoxLayout;
    m_noHistory = center(QStringLiteral("No analyses recorded yet"));
    history->addWidget(m_noHistory, 0, Qt::AlignTop);
    m_historyTable = table({{.header = QStringLiteral("When"), .flex = 3, .text = [](const json::object &h) { return jd(jf(h, "createdAt"), true); }},
                            {.header = QStringLiteral("Mode"), .flex = 2, .text = [](const json::object &h) { return textOf(h, "mode"); }},
                            {.header = QStringLiteral("Question"), .flex = 6, .text = [](const json::object &h) { return textOf(h, "question"); }}},
                           {});
    m_historyTable->setObjectName(QStringLiteral("history"));
    m_historyTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    history->addWidget(m_historyTable);

    // The order here must match the tab labels above: render shows the page whose position in
    // m_pages equals m_tab, and selectTab and _history refer to the history page as number 3.
    for (QLayout *l : {static_cast<QLayout *>(visits), static_cast<QLayout *>(context), static_cast<QLayout *>(analyse),
                       static_cast<QLayout *>(history)}) {
        QWidget *p = KitLayout::page(l);
        m_pages << p;
        // Each page packs to the top: the tables are as tall as their rows and the page scrolls.
        page->addWidget(p);
    }
    // Every widget has to exist by this point, since render touches all four pages and _load ends
    // in render as well.
    render();
    spawn(this, _load());
}

CdsScreen::~CdsScreen() = default;

void CdsScreen::selectTab(int index)
{
    // "History" switches only once its list has come.
    if (index == 3) {
        // Puts the strip back on the tab still shown while the list is fetched. _history moves to
        // tab 3 when the list arrives; after a failure the user simply stays where they were.
        m_tabs->setSelected(m_tab);
        spawn(this, _history());
        return;
    }
    m_tab = index;
    render();
}

// Copies the members into the widgets and changes none of them, so it can be called after any
// change. Code that alters the state sets the members first and then calls this, rather than
// touching these widgets directly.
void CdsScreen::render()
{
    m_messageBar->setMessage(m_loadError);
    m_tabs->setSelected(m_tab);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == m_tab);

    m_noVisits->setVisible(m_visits->empty());
    m_visitTable->setVisible(!m_visits->empty());

    m_noContext->setVisible(!m_contextText);
    m_contextBox->setVisible(m_contextText.has_value());
    // Set only when it differs: setting the same text again would lose the user's selection and
    // scroll position on each render.
    if (m_contextText && m_contextBox->text() != *m_contextText)
        m_contextBox->setText(*m_contextText);

    m_noVisitChosen->setVisible(!m_visitId);
    m_analyseForm->setVisible(m_visitId.has_value());
    m_runButton->setText(m_busy ? QStringLiteral("Analysing…") : QStringLiteral("Run analysis"));
    // The rating buttons sit inside this part, so there is nothing to rate until a result is
    // shown.
    m_resultPart->setVisible(m_resultText.has_value());
    if (m_resultText && m_resultBox->text() != *m_resultText)
        m_resultBox->setText(*m_resultText);
    m_feedbackLine->setText(m_feedbackNote.value_or(QString()));
    m_feedbackLine->setVisible(m_feedbackNote.has_value());

    m_noHistory->setVisible(m_historyRows->empty());
    m_historyTable->setVisible(!m_historyRows->empty());
}

// Reads the site's id, then the visits of that site. A failure in either step ends up in the same
// outcome and shows in the message bar, while visits loaded earlier stay in the table.
QCoro::Task<void> CdsScreen::_load()
{
    const LoadTicket::Ticket ticket = m_visitLoads.take();
    // The screen is passed as a parameter instead of captured: the lambda is a temporary that is
    // gone after this statement, while its coroutine goes on using `self`.
    auto reading = outcome(this, [](CdsScreen *self) -> QCoro::Task<json::object> {
        auto site = guarded(self, firstSiteId(self->api()));
        const QString siteId = co_await std::move(site);
        co_return co_await self->call(QStringLiteral("GET"), "/api/visits", Query{{QStringLiteral("siteId"), siteId}});
    }(this));
    Outcome<json::object> got = co_await std::move(reading);
    // A newer load has started, so this one leaves the state alone and does not emit loaded; the
    // newer one reports for itself.
    if (!m_visitLoads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_visits = std::make_shared<const Records>(rows(std::move(*got.value)));
        m_visitTable->setRows(m_visits);
        m_loadError.reset();
    } else {
        m_loadError = failureText(got.failure);
    }
    render();
    Q_EMIT loaded();
}

// Fetches the context of the tapped visit and makes it the chosen one only once the reply is
// there. Until then, and after a failure, the previous visit stays chosen with its context and
// result.
QCoro::Task<void> CdsScreen::_context(QString visitId)
{
    // Taken before the first wait, so tickets follow the order of the clicks and not the order of
    // the replies.
    const LoadTicket::Ticket ticket = m_contextLoads.take();
    json::object reply;
    bool came = false;
    // The toast waits for the reply to be applied: an outdated one says nothing.
    auto fetching = guarded(this, run([this, visitId, &reply, &came]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/cds/visits/{}/context", visitId));
        // Reached only when the call has returned a reply. Both locals are captured by reference,
        // which holds because this coroutine awaits the fetch to its end before it reads them.
        came = true;
    }, QString()));
    co_await std::move(fetching);
    if (!came || !m_contextLoads.isNewest(ticket))
        co_return;
    // The id and the text change together with no wait between them, so the context shown belongs
    // to the visit that analyses and ratings are sent for.
    m_visitId = visitId;
    m_contextText = prettyJson(json::value(std::move(reply)));
    // The old result goes even when the same visit is opened again, and the rating buttons
    // disappear with it.
    m_resultText.reset();
    m_tab = 1;
    render();
    toast(QStringLiteral("Visit context loaded"));
    Q_EMIT contextLoaded();
}

// Sends the question about the chosen visit and shows the answer if that visit is still chosen
// when it arrives. The mode, question and visit are fixed before the wait, so edits made meanwhile
// affect the next run only.
QCoro::Task<void> CdsScreen::_analyze()
{
    const QString question = m_question->text().trimmed();
    if (!m_visitId || question.isEmpty())
        co_return;
    // A copy, because _context can replace m_visitId while the answer is awaited.
    const QString visitId = *m_visitId;
    m_busy = true;
    // Counts starts, not successes: _fb compares this number to tell whether a run began after its
    // rating was pressed.
    ++m_analysesStarted;
    m_feedbackNote.reset();
    render();
    json::object reply;
    bool came = false;
    const json::object body = jobject({{"question", question}, {"mode", m_mode}});
    auto asking = guarded(this, run([this, visitId, body, &reply, &came]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("POST"), ApiPath("/api/cds/visits/{}/analyze", visitId), json::value(body));
        came = true;
    }, QString()));
    co_await std::move(asking);
    // Reset whether or not an answer came, so the button gets its normal text back after a failure
    // too.
    m_busy = false;
    // Another visit chosen meanwhile: the answer is not about the visit shown now.
    const bool applies = came && m_visitId == visitId;
    // The comparison is by id, so a user who went to another visit and came back still gets the
    // answer. A failed run leaves an earlier result of this visit in place.
    if (applies)
        m_resultText = prettyJson(json::value(std::move(reply)));
    render();
    if (applies)
        toast(QStringLiteral("Analysis ready"));
    // Emitted for a failed or discarded answer as well; it says that the run is over, not that a
    // result is shown.
    Q_EMIT analysisEnded();
}

// Sends a rating for the chosen visit and, on success, puts a note beside the buttons. The request
// carries the visit and the rating only, not the analysis text.
QCoro::Task<void> CdsScreen::_fb(QString rating)
{
    if (!m_visitId)
        co_return;
    const QString visitId = *m_visitId;
    // Remembers which run was on screen when the button was pressed. If the count was 3 and a new
    // analysis starts before the reply, it is 4 and the note is left out, since _analyze has
    // already cleared the line for its own answer.
    const int rated = m_analysesStarted;
    const json::object body = jobject({{"visitId", visitId}, {"rating", rating}});
    auto sending = guarded(this, run([this, body] {
        return discarded(call(QStringLiteral("POST"), "/api/cds/feedback", json::value(body)));
    }, QStringLiteral("Feedback sent")));
    // A rating that did not go through ends here, so the note appears only after a successful
    // send.
    if (!co_await std::move(sending))
        co_return;
    // Another visit chosen or another analysis started meanwhile: the note is not about it.
    if (m_visitId != visitId || m_analysesStarted != rated)
        co_return;
    m_feedbackNote = QStringLiteral("Feedback sent");
    render();
}

// Fetches the recorded analyses and only then opens their tab, so the page never appears with a
// list still on its way. The request names no visit, so the list does not depend on the one
// chosen.
QCoro::Task<void> CdsScreen::_history()
{
    const LoadTicket::Ticket ticket = m_historyLoads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/cds/audit-history"));
    Outcome<json::object> got = co_await std::move(reading);
    // With several presses only the newest request may fill the table or switch the tab.
    if (!m_historyLoads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_historyRows = std::make_shared<const Records>(rows(std::move(*got.value)));
        m_historyTable->setRows(m_historyRows);
        m_tab = 3;
        render();
    } else {
        // The failure shows as a toast because the tab does not change; rows from an earlier fetch
        // are kept.
        toast(failureText(got.failure));
    }
    // Emitted after a success and after a failure, but not for an outdated request, which has
    // returned above.
    Q_EMIT historyLoaded();
}
