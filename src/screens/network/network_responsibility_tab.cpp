// The care responsibility tab: bucket tiles, the filtered list 25 at a time, and a record's dialog
// with a handover to another doctor, the reassignment of a referral's coordination and the
// cancellation of a pending handover. Times show exactly as the backend sends them.
#include "screens/network/network_responsibility_ai_tabs.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/count_tile.h"
#include "kit/flow_row.h"
#include "kit/info_dialog.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Network;

namespace {

// The tiles in the order they are drawn. Each code does three jobs: it looks up the count in the
// summary, becomes m_bucket when its tile is pressed, and ends the tile's object name, so OVERDUE
// reads counts.OVERDUE and names the tile bucket-OVERDUE. A label can be reworded freely, but a
// changed code would miss its count.
const QList<QPair<QString, QString>> kBuckets{{QStringLiteral("ACTIVE"), QStringLiteral("Active")},
                                              {QStringLiteral("PENDING_ACCEPTANCE"), QStringLiteral("Pending acceptance")},
                                              {QStringLiteral("HANDOVER_PENDING"), QStringLiteral("Handover pending")},
                                              {QStringLiteral("REASSIGNMENT_REQUIRED"), QStringLiteral("Reassignment required")},
                                              {QStringLiteral("OVERDUE"), QStringLiteral("Overdue")},
                                              {QStringLiteral("UNASSIGNED"), QStringLiteral("Unassigned")},
                                              {QStringLiteral("COMPLETED_TODAY"), QStringLiteral("Completed today")}};

// A doctor without a specialty is shown by name alone, so no dash is left hanging at the end of
// the choice.
QString doctorText(const json::object &doctor)
{
    const J d(doctor);
    const QString specialty = d["specialty"].str();
    return specialty.isEmpty() ? d["name"].str() : d["name"].str() + QStringLiteral(" — ") + specialty;
}

// Only a JSON boolean true counts. A missing field, the text "true" or the number 1 all give
// false, so an unexpected answer hides an action instead of offering it.
bool isTrue(const J &value) { return value.value() && value.value()->is_bool() && value.value()->get_bool(); }

} // namespace

// What one opening of the dialog keeps.
struct ResponsibilityTab::Detail
{
    QString id;
    // Empty until the first successful reload. _open shows no dialog while it is empty, which is
    // what lets detailBody read it without checking.
    std::optional<json::object> record;
    // Filled by reload only when the record says canReassign. Entries from an earlier read may
    // stay here afterwards, but detailBody checks the same flag before it shows them.
    Records candidates;
    QString doctor; // the chosen doctor's id, shared by both blocks
    std::optional<QString> error;
    // A hidden child of the tab that holds the reason field whenever no dialog body does. The
    // pointer turns null by itself if the widget is destroyed first.
    QPointer<QWidget> keeper;
    QPointer<TextField> reason; // gone with the dialog's keeper, while an action may still run
    // Both callbacks are set when the dialog asks for its body and emptied once it has closed. An
    // action can finish after that, so test them before each call.
    std::function<void()> redraw;
    std::function<void()> close;
};

// The search field is made once and kept for the life of the tab, because render rebuilds
// everything around it and a new field would lose the typed text and its connection.
ResponsibilityTab::ResponsibilityTab(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api), m_search(new TextField(1, this))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_search->setObjectName(QStringLiteral("responsibilitySearch"));
    m_search->setHint(QStringLiteral("Search reference or name"));
    m_search->setAccessibleName(QStringLiteral("Search reference or name"));
    m_search->setFixedWidth(260);
    // Another text means another result, so the page number goes back to 1; page 4 of the old
    // result might not exist in the new one. Each change starts its own load, and the ticket in
    // _load drops the replies that were overtaken.
    connect(m_search, &TextField::textChanged, this, [this] {
        m_page = 1;
        spawn(this, _load());
    });
    // Drawn before any answer is in, so this first frame is the spinner. The list and the doctors
    // are then read independently, and neither waits for the other.
    render();
    spawn(this, _load());
    spawn(this, loadDoctors());
}

ResponsibilityTab::~ResponsibilityTab() = default;

const QStringList &ResponsibilityTab::types()
{
    static const QStringList list{QStringLiteral("CONSULTATION"),        QStringLiteral("TELEMEDICINE_CONSULTATION"),
                                  QStringLiteral("REFERRAL_COORDINATION"), QStringLiteral("DIAGNOSTIC_SERVICE"),
                                  QStringLiteral("SPECIALIST_CARE"),     QStringLiteral("PROCEDURE"),
                                  QStringLiteral("INPATIENT_CARE"),      QStringLiteral("RESULT_RETURN"),
                                  QStringLiteral("RESULT_REVIEW"),       QStringLiteral("FOLLOW_UP"),
                                  QStringLiteral("CARE_COORDINATION"),   QStringLiteral("DISCHARGE_FOLLOW_UP"),
                                  QStringLiteral("OTHER")};
    return list;
}

// A failed read changes nothing and says nothing: the handover choice then simply has no doctors
// to offer. No redraw is needed on success either, since m_doctors is read when a dialog body is
// built.
QCoro::Task<void> ResponsibilityTab::loadDoctors()
{
    // The network's doctors, asked without the organisation scope.
    auto reading = outcome(this, api()->sendBytes(ApiPath(QStringLiteral("/api/network/care-continuity/doctors"))));
    Outcome<QByteArray> got = co_await std::move(reading);
    if (got.value)
        m_doctors = jl(jsonDecodeBytes(*got.value));
}

QCoro::Task<void> ResponsibilityTab::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    // The filters are read before the first wait, so the request describes the moment the load
    // began even if the user changes something while the summary is on its way.
    const QString query = responsibilityQuery(m_page, m_bucket, m_type, m_search->text());
    auto summary = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/responsibility/summary"))));
    Outcome<json::object> first = co_await std::move(summary);
    // Checked after each wait, because a newer load may have started meanwhile. An overtaken load
    // leaves without touching the state or drawing, so a slow old answer can't replace a newer
    // one.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (!first.value) {
        // The earlier summary and page are kept, but render looks at m_error first and shows only
        // the message. The next load that succeeds clears it.
        m_error = NetKit::err(first.failure);
        render();
        co_return;
    }
    auto list = outcome(this, call(QStringLiteral("GET"), QStringLiteral("/api/network/responsibility?") + query));
    Outcome<json::object> second = co_await std::move(list);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (!second.value) {
        m_error = NetKit::err(second.failure);
    } else {
        // Nothing is stored until both answers are in. If the list fails, the summary just read is
        // dropped too, so the tiles and rows never come from different loads.
        m_summary = std::move(*first.value);
        m_pageData = std::move(*second.value);
        m_error.reset();
    }
    render();
}

void ResponsibilityTab::setBucket(const QString &bucket)
{
    // Pressing the selected tile again lifts the filter: with OVERDUE selected, another press on
    // OVERDUE leaves an empty bucket, while a press on ACTIVE switches straight over.
    m_bucket = m_bucket == bucket ? QString() : bucket;
    m_page = 1;
    spawn(this, _load());
}

// Builds a whole new page from the members and swaps it for the old one. An error wins over data,
// and the spinner shows only while a summary or page has never arrived, so later loads leave the
// old list visible until they finish.
void ResponsibilityTab::render()
{
    // Lives until the function returns, so it spans both the removal of the old page and the
    // arrival of the new one.
    const KeepFocus keep(this);
    // The field must leave the old page before that page is replaced, since Qt destroys children
    // with their parent. It stays hidden unless the list branch places it again, so the error and
    // spinner views have no loose field lying over them.
    m_search->hide();
    m_search->setParent(this);
    QWidget *page = column(10);
    page->setObjectName(QStringLiteral("responsibility"));
    QVBoxLayout *layout = columnOf(page);
    if (m_error) {
        layout->addWidget(NetKit::errText(m_error));
    } else if (!m_summary || !m_pageData) {
        layout->addWidget(centredSpinner());
    } else {
        const J s(*m_summary);
        const J p(*m_pageData);
        layout->addWidget(kitText(QStringLiteral("Care responsibility"), TextRole::CardTitle));
        QList<QWidget *> tiles;
        for (const auto &[code, label] : kBuckets) {
            // A count the summary does not carry shows as a dash, which keeps "not known" apart
            // from a real 0.
            const J count = s["counts"][code];
            QFrame *tile = countTile(label, count.has() ? count.str() : QStringLiteral("–"), false, false, [this, code] { setBucket(code); });
            tile->setFixedWidth(150);
            tile->setObjectName(QStringLiteral("bucket-") + code);
            tile->setProperty("selected", code == m_bucket);
            // The selected bucket stands out in the kit's blue.
            if (code == m_bucket)
                tintCard(tile, KitColors::Tones::blue);
            tiles << tile;
        }
        layout->addWidget(flowRow(tiles, 8, 8));
        const double stale = s["staleHandovers"].num();
        const double needs = s["actionRequired"].num();
        if (stale > 0 || needs > 0) {
            // Either half can stand alone. With 3 stale handovers and 1 needing action the text
            // reads "3 handover(s) waiting a long time. 1 need action because care already has no
            // holder."; with both at 0 there is no warning at all.
            QString text;
            if (stale > 0)
                text += QString::number(std::llround(std::trunc(stale))) + QStringLiteral(" handover(s) waiting a long time. ");
            if (needs > 0)
                text += QString::number(std::llround(std::trunc(needs))) + QStringLiteral(" need action because care already has no holder.");
            QLabel *warning = kitText(text, TextRole::Warn);
            warning->setObjectName(QStringLiteral("staleWarning"));
            warning->setWordWrap(true);
            layout->addWidget(warning);
        }
        // The empty code stands for no type filter and matches the initial m_type, so the box
        // starts on "All types".
        Options types{{QString(), QStringLiteral("All types")}};
        for (const QString &code : ResponsibilityTab::types())
            types.append({code, NetKit::friendly(code)});
        // The choice is stored in m_type because this box is thrown away with the page; the next
        // render builds a new one and selects the stored value.
        QComboBox *type = dd(m_type, types, [this](std::optional<QString> value) {
            m_type = value.value_or(QString());
            m_page = 1;
            spawn(this, _load());
        });
        type->setObjectName(QStringLiteral("responsibilityType"));
        type->setAccessibleName(QStringLiteral("Type"));
        type->setFixedWidth(240);
        m_search->show();
        layout->addWidget(flowRow({type, m_search}, 8, 8));
        const Records rows = jl(p["rows"].value());
        if (rows.empty()) {
            QLabel *none = kitText(QStringLiteral("Nothing matches."), TextRole::Note);
            none->setObjectName(QStringLiteral("nothingMatches"));
            layout->addWidget(none);
        }
        for (const json::object &row : rows) {
            const J r(row);
            QWidget *inner = column(4);
            auto *head = new QHBoxLayout;
            head->addWidget(kitText(r["typeLabel"].str() + QStringLiteral(" — ") + r["patientName"].str(), TextRole::ListTitle), 1);
            // The id is copied into the callback, because the rows are local to this render and
            // are gone by the time the button is pressed.
            QPushButton *open = btn(QStringLiteral("Open"), [this, id = r["id"].str()] { spawn(this, _open(id)); });
            open->setObjectName(QStringLiteral("openRecord"));
            head->addWidget(open);
            columnOf(inner)->addLayout(head);
            // Location and reference are left out when absent, but the due part is added to every
            // row. A full line reads like "holder · location · reference · due time".
            QString line = r["holder"]["name"].str();
            if (r["holder"]["location"].has())
                line += QStringLiteral(" · ") + r["holder"]["location"].str();
            if (r["reference"].has())
                line += QStringLiteral(" · ") + r["reference"].str();
            line += QStringLiteral(" · due ") + timeAsSent(r["dueAt"].value());
            QLabel *second = kitText(line, TextRole::Hint);
            second->setObjectName(QStringLiteral("rowLine"));
            second->setWordWrap(true);
            columnOf(inner)->addWidget(second);
            columnOf(inner)->addWidget(NetKit::nbadge(r["status"].str(), r["statusLabel"].str()), 0, Qt::AlignLeft);
            QFrame *card = webCard(inner, 12);
            card->setObjectName(QStringLiteral("responsibilityRow"));
            card->setProperty("rowId", r["id"].str());
            layout->addWidget(card);
        }
        const long long total = static_cast<long long>(std::trunc(p["total"].num()));
        auto *pager = new QHBoxLayout;
        QLabel *totalText = kitText(QString::number(total) + QStringLiteral(" total"), TextRole::Note);
        totalText->setObjectName(QStringLiteral("total"));
        pager->addWidget(totalText, 1);
        // On page 1 the button gets no callback, so m_page can't fall below 1.
        QPushButton *previous = btn(QStringLiteral("Previous"), m_page > 1 ? std::function<void()>([this] {
            --m_page;
            spawn(this, _load());
        })
                                                                          : nullptr);
        previous->setObjectName(QStringLiteral("previous"));
        // There is a next page only if rows remain beyond this one, at 25 a page. With 60 in
        // total, page 2 gives 50 < 60 and Next works, while page 3 gives 75 and it has no action;
        // exactly 50 ends at page 2. The product is widened first so that it can't overflow an
        // int.
        QPushButton *next = btn(QStringLiteral("Next"), static_cast<long long>(m_page) * 25 < total ? std::function<void()>([this] {
            ++m_page;
            spawn(this, _load());
        })
                                                                                                      : nullptr);
        next->setObjectName(QStringLiteral("next"));
        pager->addWidget(previous);
        pager->addWidget(next);
        layout->addLayout(pager);
        QLabel *about = kitText(QStringLiteral("This shows who is handling each part of care. It is an operational record, not a statement about legal "
                                               "responsibility."),
                                TextRole::Note);
        about->setWordWrap(true);
        layout->addWidget(about);
    }
    layout->addStretch(1);
    // The signal goes out after the swap, so whoever listens finds the new page already in place.
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}

// Gives false only when the record itself can't be read, and then the old record stays as it was.
// Failing to read the candidates is reported but still gives true, because the record is fresh.
QCoro::Task<bool> ResponsibilityTab::reload(std::shared_ptr<Detail> detail)
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/responsibility/{}", detail->id)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        toast(QStringLiteral("Error: ") + NetKit::err(got.failure));
        co_return false;
    }
    detail->record = std::move(*got.value);
    if (isTrue(J(*detail->record)["canReassign"])) {
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/responsibility/{}/coordination-candidates", detail->id)));
        Outcome<json::object> candidates = co_await std::move(asking);
        if (candidates.value)
            detail->candidates = jl(J(*candidates.value)["items"].value());
        else
            toast(QStringLiteral("Error: ") + NetKit::err(candidates.failure));
    }
    co_return true;
}

// Reads the record, shows the dialog, and waits until it closes before reading the list again. The
// id is taken by value because the coroutine goes on after its caller's arguments are gone.
QCoro::Task<void> ResponsibilityTab::_open(QString id)
{
    auto detail = std::make_shared<Detail>();
    detail->id = id;
    auto loading = guarded(this, reload(detail));
    co_await std::move(loading);
    // The first read failed and reload has already shown the message, so there is nothing to open.
    if (!detail->record)
        co_return;
    // The dialog body is rebuilt at every redraw, so the reason field needs an owner outside it;
    // otherwise each rebuild would lose the text being typed.
    detail->keeper = new QWidget(this);
    detail->keeper->hide();
    detail->reason = new TextField(2, detail->keeper);
    detail->reason->setObjectName(QStringLiteral("handoverReason"));
    detail->reason->setHint(QStringLiteral("Reason"));
    detail->reason->setAccessibleName(QStringLiteral("Reason"));
    // Every change of the reason redraws, so the buttons follow it.
    connect(detail->reason, &TextField::textChanged, detail->keeper, [detail] {
        if (detail->redraw)
            detail->redraw();
    });
    const J r(*detail->record);
    InfoBody body = [this, detail](std::function<void()> redraw, std::function<void()> close) {
        detail->redraw = std::move(redraw);
        detail->close = std::move(close);
        return detailBody(detail);
    };
    auto opened = guarded(this, redrawnInfo(*this, r["typeLabel"].str() + QStringLiteral(" — ") + r["patientName"].str(), std::move(body), 600));
    co_await std::move(opened);
    // An action still on its way finds the dialog gone.
    detail->redraw = nullptr;
    detail->close = nullptr;
    if (detail->keeper)
        detail->keeper->deleteLater();
    spawn(this, _load());
}

WriteCheck ResponsibilityTab::actionCheck(std::shared_ptr<Detail> detail, const QString &action, const QString &toId)
{
    // A lost answer: the record read again tells whether the action took. A handover waits for the
    // chosen doctor, a cancelled one waits no more, and a reassigned record has been replaced.
    WriteCheck check;
    check.what = action == QLatin1String("handover")                ? QStringLiteral("the handover request")
                 : action == QLatin1String("reassign-coordination") ? QStringLiteral("the reassignment")
                                                                     : QStringLiteral("the cancellation of the handover");
    check.find = [this, detail, action, toId]() -> QCoro::Task<std::optional<bool>> {
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/responsibility/{}", detail->id)));
        Outcome<json::object> got = co_await std::move(reading);
        // With no answer to this read either, the outcome stays unknown, which is not the same as
        // saying the action failed.
        if (!got.value)
            co_return std::nullopt;
        detail->record = std::move(*got.value);
        const J r(*detail->record);
        const QString status = r["status"].str();
        // The status alone is not enough. If doctor A was asked for and the record is pending for
        // doctor B, this request did not take, so the waiting doctor's id must match as well.
        if (action == QLatin1String("handover"))
            co_return status == QLatin1String("TRANSFER_PENDING") && r["handoverTo"]["id"].str() == toId;
        if (action == QLatin1String("reassign-coordination"))
            co_return status == QLatin1String("REASSIGNED");
        co_return status != QLatin1String("TRANSFER_PENDING");
    };
    return check;
}

QCoro::Task<void> ResponsibilityTab::go(std::shared_ptr<Detail> detail, QString action, json::object body, QString done)
{
    // Started through the tab's busy guard: a second press while this runs sends nothing, and a
    // press after an answer that did not arrive sends the same request key again.
    const QString toId = J(body)["toPractitionerId"].str();
    // Shared with the sending coroutine, so the answer can still be read here after that coroutine
    // has finished.
    auto reply = std::make_shared<std::optional<json::object>>();
    Action send = [this, detail, action, body, reply]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and gets everything as parameters, because a coroutine
        // copies its parameters into its own frame. Captures would live in the lambda object,
        // which may be gone while the request is still waiting.
        return [](ResponsibilityTab *self, std::shared_ptr<Detail> detail, QString action, json::object body,
                  std::shared_ptr<std::optional<json::object>> reply) -> QCoro::Task<void> {
            const QString id = detail->id;
            try {
                auto sending = action == QLatin1String("handover")
                                   ? self->call(QStringLiteral("POST"), ApiPath("/api/network/responsibility/{}/handover", id), json::value(body))
                               : action == QLatin1String("reassign-coordination")
                                   ? self->call(QStringLiteral("POST"), ApiPath("/api/network/responsibility/{}/reassign-coordination", id), json::value(body))
                                   : self->call(QStringLiteral("POST"), ApiPath("/api/network/responsibility/{}/cancel-handover", id), json::value(body));
                *reply = co_await guarded(self, std::move(sending));
            } catch (const ScreenClosed &) {
                // A closed screen is not a failed action, so it passes through without leaving an
                // error in the dialog.
                throw;
            } catch (...) {
                // The dialog shows what went wrong; the runner tells the rest.
                detail->error = NetKit::err(std::current_exception());
                // Thrown on after the text is stored, since the runner must still see the failure.
                // The stored text appears at the redraw that follows an unsuccessful run.
                throw;
            }
        }(this, detail, action, body, reply);
    };
    auto running = guarded(this, run(std::move(send), done, actionCheck(detail, action, toId)));
    const bool ok = co_await std::move(running);
    if (!ok) {
        // The choices stay as they were for another try.
        if (detail->redraw)
            detail->redraw();
        co_return;
    }
    detail->doctor.clear();
    detail->error.reset();
    if (detail->reason) {
        // Clearing the field would otherwise emit textChanged and redraw the dialog at once, with
        // the record from before the action. The redraw further down comes after the record is
        // read again.
        const QSignalBlocker quiet(detail->reason.data());
        detail->reason->setText(QString());
    }
    // A reassignment makes a new record: that one opens in place of this one.
    if (action == QLatin1String("reassign-coordination") && *reply && J(**reply)["id"].has()) {
        const QString next = J(**reply)["id"].str();
        if (detail->close)
            detail->close();
        spawn(this, _open(next));
        spawn(this, _load());
        co_return;
    }
    // The read comes before the redraw so that the badge, buttons and history show the state after
    // the action. If it fails, the dialog keeps the previous record.
    auto again = guarded(this, reload(detail));
    co_await std::move(again);
    if (detail->redraw)
        detail->redraw();
    spawn(this, _load());
}

// Builds the dialog's content afresh at each redraw from what detail holds. It needs a record and
// a living reason field, both of which _open sets up before the dialog appears.
QWidget *ResponsibilityTab::detailBody(const std::shared_ptr<Detail> &detail)
{
    // Takes the field back from the previous body before that body goes. Changing the parent also
    // hides a widget in Qt, which is why placeReason shows it again.
    detail->reason->setParent(detail->keeper);
    const J r(*detail->record);
    QWidget *body = column(10);
    QVBoxLayout *layout = columnOf(body);
    layout->addWidget(NetKit::nbadge(r["status"].str(), r["statusLabel"].str()), 0, Qt::AlignLeft);
    // A referral names both the referrer and the current coordinator, as they can differ. Other
    // records name the holder and, when a handover has a receiver, add it: "Held by A, moving to
    // B."
    QString holder;
    if (r["referredBy"].has())
        holder = QStringLiteral("Referred by ") + r["referredBy"]["name"].str() + QStringLiteral(". Current coordinator: ") + r["holder"]["name"].str()
                 + QLatin1Char('.');
    else
        holder = QStringLiteral("Held by ") + r["holder"]["name"].str()
                 + (r["handoverTo"].has() ? QStringLiteral(", moving to ") + r["handoverTo"]["name"].str() : QString()) + QLatin1Char('.');
    QLabel *holderLine = kitText(holder, TextRole::Body);
    holderLine->setObjectName(QStringLiteral("holderLine"));
    holderLine->setWordWrap(true);
    layout->addWidget(holderLine);
    if (isTrue(r["attentionRequired"])) {
        QLabel *attention = kitText(r["attentionReason"].str(), TextRole::Error);
        attention->setWordWrap(true);
        layout->addWidget(attention);
    }
    // A reason of spaces alone does not count. Trimming serves this test only and leaves the
    // field's text alone.
    const bool ready = !detail->doctor.isEmpty() && !detail->reason->text().trimmed().isEmpty();
    // The body is put together at the press, from the current choices. The guard's callback then
    // holds its own copies, so later edits in the dialog don't alter a request already started.
    auto send = [this, detail](const QString &action, const QString &done) {
        json::object body;
        body["toPractitionerId"] = detail->doctor.toStdString();
        body["reason"] = detail->reason->text().toStdString(); // as typed
        m_acting.start(this, [this, detail, action, body, done] { return go(detail, action, body, done); });
    };
    // An empty skip leaves nobody out. Choosing a doctor redraws the body, because "ready" is
    // worked out once per build and the buttons get their callbacks from it.
    auto choice = [this, detail](const QString &none, const Records &doctors, const QString &skip) {
        Options options{{QString(), none}};
        for (const json::object &doctor : doctors) {
            const QString id = J(doctor)["id"].str();
            if (!skip.isEmpty() && id == skip)
                continue;
            options.append({id, doctorText(doctor)});
        }
        QComboBox *box = dd(detail->doctor, options, [detail](std::optional<QString> value) {
            detail->doctor = value.value_or(QString());
            if (detail->redraw)
                detail->redraw();
        });
        box->setAccessibleName(none);
        return box;
    };
    // There is one reason field for both blocks, and a widget can sit in only one place. The first
    // block drawn takes it and the second relies on the same text; if neither is drawn, it stays
    // hidden with the keeper.
    bool reasonPlaced = false;
    auto placeReason = [&]() {
        if (reasonPlaced)
            return;
        reasonPlaced = true;
        detail->reason->show();
        layout->addWidget(detail->reason);
    };
    if (handoverOffered(*detail->record)) {
        // The holder is never offered: a handover goes to someone else.
        QComboBox *doctors = choice(QStringLiteral("Choose a doctor"), m_doctors, r["holder"]["id"].str());
        doctors->setObjectName(QStringLiteral("handoverDoctor"));
        layout->addWidget(doctors);
        placeReason();
        QPushButton *request = btn(QStringLiteral("Request handover"), ready ? std::function<void()>([send] {
            send(QStringLiteral("handover"), QStringLiteral("Handover requested"));
        })
                                                                             : nullptr,
                                   {.primary = true});
        request->setObjectName(QStringLiteral("requestHandover"));
        // Buttons are new after each redraw, so each build has to add its own to the guard.
        m_acting.add(request);
        layout->addWidget(request, 0, Qt::AlignLeft);
    }
    if (isTrue(r["canReassign"])) {
        QLabel *about = kitText(QStringLiteral("Choose who coordinates this referral now. The referral still shows who referred it."), TextRole::Hint);
        about->setWordWrap(true);
        layout->addWidget(about);
        QComboBox *candidates = choice(QStringLiteral("Choose an eligible doctor"), detail->candidates, QString());
        candidates->setObjectName(QStringLiteral("coordinationDoctor"));
        layout->addWidget(candidates);
        // The box then holds only its "Choose an eligible doctor" entry, and this line tells the
        // user why.
        if (detail->candidates.empty())
            layout->addWidget(kitText(QStringLiteral("No eligible doctor is available right now."), TextRole::Hint));
        placeReason();
        QPushButton *reassign = btn(QStringLiteral("Reassign coordination"), ready ? std::function<void()>([send] {
            send(QStringLiteral("reassign-coordination"), QStringLiteral("Coordination reassigned"));
        })
                                                                                   : nullptr,
                                    {.primary = true});
        reassign->setObjectName(QStringLiteral("reassignCoordination"));
        m_acting.add(reassign);
        layout->addWidget(reassign, 0, Qt::AlignLeft);
    }
    if (r["status"].str() == QLatin1String("TRANSFER_PENDING")) {
        // Cancelling needs neither a doctor nor a reason, so this button works whatever the
        // choices above are.
        QPushButton *cancel = btn(QStringLiteral("Cancel handover"), [this, detail] {
            m_acting.start(this, [this, detail] { return go(detail, QStringLiteral("cancel-handover"), json::object(), QStringLiteral("Handover cancelled")); });
        });
        cancel->setObjectName(QStringLiteral("cancelHandover"));
        m_acting.add(cancel);
        layout->addWidget(cancel, 0, Qt::AlignLeft);
    }
    // There is no label when no error is stored. A stored error stays through redraws until an
    // action succeeds, so typing a new reason does not wipe it.
    if (QLabel *error = NetKit::errText(detail->error)) {
        error->setObjectName(QStringLiteral("dialogError"));
        layout->addWidget(error);
    }
    layout->addWidget(kitText(QStringLiteral("Handover history"), TextRole::ListTitle));
    for (const json::object &event : jl(r["events"].value())) {
        const J e(event);
        // Holder and reason are added only when the event has them, giving for example "time —
        // label (holder): reason" or just "time — label". Events keep the order in which they were
        // sent.
        QString line = timeAsSent(e["at"].value()) + QStringLiteral(" — ") + e["label"].str();
        if (e["holder"].has())
            line += QStringLiteral(" (") + e["holder"].str() + QLatin1Char(')');
        if (e["reason"].has())
            line += QStringLiteral(": ") + e["reason"].str();
        QLabel *entry = kitText(line, TextRole::Hint);
        entry->setObjectName(QStringLiteral("historyLine"));
        entry->setWordWrap(true);
        layout->addWidget(entry);
    }
    return body;
}
