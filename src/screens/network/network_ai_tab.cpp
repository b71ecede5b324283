// The AI advisory tab: one report of the last 30 days, as tiles and three small tables; "Retry"
// after a failed load.
#include "screens/network/network_responsibility_ai_tabs.h"

#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Fetches one operations report and rebuilds the whole page from two members: `m_report`, the last
// report that arrived, and `m_error`, set by a failed load and cleared by the next good one. The
// constructor draws once before the first answer, which gives the spinner; `_load` then stores the
// outcome and calls `render` again. `render` reads the report through `J` and hands ready-made
// strings to `st` for the tiles and `tbl` for the tables, so those two know nothing of the report.
// "Retry" goes back through `_load`.
AiAdvisoryTab::AiAdvisoryTab(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    render();
    spawn(this, _load());
}

AiAdvisoryTab::~AiAdvisoryTab() = default;

// Works on a copy, since `replace` changes the string it is called on. Purpose codes and feedback
// keys pass through here: "NOT_USEFUL" becomes "not useful".
QString AiAdvisoryTab::codeWords(const QString &code) { return QString(code).replace(QLatin1Char('_'), QLatin1Char(' ')).toLower(); }

// A failure leaves `m_report` as it was, but `render` looks at the error first, so an older report
// stays hidden until a load succeeds. Nothing is drawn before the wait, so after "Retry" the old
// error stays in view until the answer comes.
QCoro::Task<void> AiAdvisoryTab::_load()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/ai/operations"))));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value) {
        m_report = std::move(*got.value);
        m_error.reset();
    } else {
        m_error = NetKit::err(got.failure);
    }
    render();
}

// The text is also kept as the tile's `value` property, so it can be read back from the tile
// without searching its labels.
QWidget *AiAdvisoryTab::st(const QString &label, const QString &value)
{
    QWidget *tile = stat(label, value);
    tile->setFixedWidth(170);
    tile->setObjectName(QStringLiteral("aiTile"));
    tile->setProperty("value", value);
    return tile;
}

// An empty list gives a card with just its title. The label takes the spare width and wraps, which
// keeps the value whole at the right edge of the fixed card.
QWidget *AiAdvisoryTab::tbl(const QString &title, const QList<QPair<QString, QString>> &rows)
{
    QWidget *inner = column(4);
    inner->setObjectName(QStringLiteral("aiTable"));
    columnOf(inner)->addWidget(kitText(title, TextRole::ListTitle));
    for (const auto &[label, value] : rows) {
        auto *line = new QHBoxLayout;
        QLabel *left = kitText(label, TextRole::Body);
        left->setObjectName(QStringLiteral("aiLabel"));
        left->setWordWrap(true);
        line->addWidget(left, 1);
        QLabel *right = kitText(value, TextRole::Value);
        right->setObjectName(QStringLiteral("aiValue"));
        line->addWidget(right);
        columnOf(inner)->addLayout(line);
    }
    QFrame *card = webCard(inner, 12);
    card->setFixedWidth(320);
    return card;
}

void AiAdvisoryTab::render()
{
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    // The order of the cases matters: an error wins over a report, and having neither means that
    // the first load is still running.
    if (m_error) {
        layout->addStretch(1);
        QLabel *error = NetKit::errText(m_error);
        error->setAlignment(Qt::AlignCenter);
        layout->addWidget(error, 0, Qt::AlignHCenter);
        // "Retry" pressed during a load starts another load of the same report.
        QPushButton *retry = btn(QStringLiteral("Retry"), [this] { spawn(this, _load()); });
        retry->setObjectName(QStringLiteral("retry"));
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (!m_report) {
        layout->addWidget(centredSpinner());
    } else {
        const J r(*m_report);
        layout->addWidget(kitText(QStringLiteral("AI clinical advisory — operations (last 30 days)"), TextRole::CardTitle));
        // Counts as configured just for a JSON `true`; a missing field, null or the text "true"
        // gives "not configured". The pointer is tested before it is followed.
        const bool configured = r["configured"].value() && r["configured"].value()->is_bool() && r["configured"].value()->get_bool();
        QLabel *status = kitText(QStringLiteral("AI provider: ") + (configured ? QStringLiteral("configured") : QStringLiteral("not configured"))
                                     + QStringLiteral(". Prompt version ") + r["promptVersion"].str()
                                     + QStringLiteral(". Aggregate counts only; no clinical content is shown here."),
                                 TextRole::Hint);
        status->setObjectName(QStringLiteral("aiStatus"));
        status->setWordWrap(true);
        layout->addWidget(status);
        // The unit is joined on when the field is there, so 97 reads "97%" while a missing rate
        // reads "—" and not "—%".
        auto plain = [&r](const char *key, const QString &unit = {}) { return r[key].has() ? r[key].str() + unit : QStringLiteral("—"); };
        layout->addWidget(flowRow({st(QStringLiteral("Requests"), plain("requests")), st(QStringLiteral("Succeeded"), plain("succeeded")),
                                   st(QStringLiteral("Failed or rejected"), plain("failed")), st(QStringLiteral("Unavailable"), plain("unavailable")),
                                   st(QStringLiteral("Success rate"), plain("successRate", QStringLiteral("%"))),
                                   st(QStringLiteral("Average latency"), plain("averageLatencyMs", QStringLiteral(" ms"))),
                                   st(QStringLiteral("Prompt tokens"), plain("promptTokens")), st(QStringLiteral("Last 24 hours"), plain("last24h"))},
                                  8, 8));
        QList<QPair<QString, QString>> providers, purposes, feedback;
        for (const json::object &entry : jl(r["byProvider"].value()))
            providers.append({J(entry)["provider"].str() + QStringLiteral(" / ") + J(entry)["model"].str(), J(entry)["requests"].str()});
        for (const json::object &entry : jl(r["byPurpose"].value()))
            purposes.append({codeWords(J(entry)["purpose"].str()), J(entry)["requests"].str()});
        // The feedback keys are not fixed here: each key of the object becomes a row. Its text is
        // built from pointer and length, as a key view carries no promise of a closing zero byte.
        if (r["feedback"].isObject())
            for (const auto &item : r["feedback"].value()->as_object())
                feedback.append({codeWords(QString::fromUtf8(item.key().data(), qsizetype(item.key().size()))), J(&item.value()).str()});
        layout->addWidget(flowRow({tbl(QStringLiteral("By provider"), providers), tbl(QStringLiteral("By purpose"), purposes),
                                   tbl(QStringLiteral("Clinician feedback"), feedback)},
                                  8, 8));
    }
    // In the error case this pairs with the stretch above the message and centres it vertically;
    // otherwise it pushes the content to the top.
    layout->addStretch(1);
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}
