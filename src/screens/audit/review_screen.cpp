/*
 * Shows one of three views (the lock form, the held records or one record's detail) and sends the
 * reviewer's decisions to the online service. Work that calls the service goes through _run, which
 * awaits a step whose name ends in Now; the step stores the reply in the members, and render turns
 * those members into what is visible and enabled. Steps call loadNow directly, not _load, so one
 * action keeps one message line and emits settled once. buildDetail must be followed by render,
 * which decides which of the new decision buttons are enabled.
 */
#include "screens/audit/review_screen.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/day_range_picker.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/web_ui.h"
#include "screens/audit/review_labels.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

using namespace ReviewLabels;

namespace {

// In characters; the counted field and its line edit both take the limit from here, so the two
// agree.
constexpr int kReasonLimit = 500;

// A key's text, or none when the record does not carry it.
std::optional<QString> opt(const J &value)
{
    // None is kept apart from an empty text because entityLabel turns none into "Record" but hands
    // an unknown code back as it came.
    if (!value.has())
        return std::nullopt;
    return value.str();
}

// The record's version when it is a whole number; a decision is sent only with one.
std::optional<qint64> versionOf(const json::object &detail)
{
    // The pointer is null when there is no value, hence the checks below. A JSON 7 gives 7; 7.5 or
    // the text "7" gives none, because neither is held as an integer.
    const json::value *v = J(detail)["version"].value();
    if (v && v->is_int64())
        return v->get_int64();
    // Taken only up to 9223372036854775807, the largest qint64; a larger number would become a
    // negative version in the cast.
    if (v && v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v->get_uint64());
    return std::nullopt;
}

// Heads both the card and the detail, so a record reads the same in each. Type "patients" with
// status "READY" gives "Patient · Ready to apply"; with neither key it gives "Record · Awaiting
// review".
QString titleOf(const json::object &r)
{
    const J rec(r);
    return entityLabel(opt(rec["entity"])) + QStringLiteral(" · ") + statusLabel(opt(rec["status"]));
}

QLabel *line(const QString &text, TextRole role = TextRole::Body)
{
    QLabel *label = kitText(text, role);
    // Without word wrap a label asks for the width of its whole text, so one long reason could
    // stretch the page sideways.
    label->setWordWrap(true);
    return label;
}

} // namespace

ReviewScreen::ReviewScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Review incoming records")));
    m_messageBar = messageBar(std::nullopt);
    m_messageBar->setObjectName(QStringLiteral("review-message"));
    page->addWidget(m_messageBar);

    // ---- The lock form ----
    m_lockForm = new QWidget;
    auto *form = new QVBoxLayout(m_lockForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(line(QStringLiteral("Reviewing records needs your online sign-in. Your password is used once to open a 20 minute "
                                        "online session and is not saved.")));
    m_password = new PasswordField(QString());
    m_password->setObjectName(QStringLiteral("review-password"));
    m_password->setFixedWidth(320);
    m_passwordRow = KitLayout::labelled(*this, QStringLiteral("Online password"), m_password);
    form->addWidget(m_passwordRow);
    m_code = tf({.width = 320});
    m_code->setObjectName(QStringLiteral("review-code"));
    m_codeRow = KitLayout::labelled(*this, QStringLiteral("6-digit code"), m_code);
    form->addWidget(m_codeRow);
    m_unlockButton = btn(QStringLiteral("Open review"), [this] { spawn(this, _unlock()); }, {.primary = true});
    m_unlockButton->setObjectName(QStringLiteral("review-unlock"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_unlockButton);
    buttonRow->addStretch(1);
    form->addLayout(buttonRow);
    setFormDefault(m_lockForm, m_unlockButton);
    page->addWidget(m_lockForm);

    // ---- The list ----
    m_listView = new QWidget;
    auto *list = new QVBoxLayout(m_listView);
    list->setContentsMargins(0, 0, 0, 0);
    // A layout of its own, so buildFilters can empty and refill it without touching the rest of
    // the list view.
    m_filterSlot = new QVBoxLayout;
    m_filterSlot->setContentsMargins(0, 0, 0, 0);
    list->addLayout(m_filterSlot);
    m_empty = center(QStringLiteral("No records match."));
    m_empty->setObjectName(QStringLiteral("review-empty"));
    list->addWidget(m_empty);
    CardSpec spec;
    spec.title = titleOf;
    // Author, time made and time sent are on each card; site, earlier actions and reason add a
    // line only when there is something to show, so a card has three to six lines.
    spec.lines = [](const json::object &r) {
        const J rec(r);
        QStringList lines{QStringLiteral("By ") + (rec["author"].has() ? rec["author"].str() : QStringLiteral("unknown"))};
        if (rec["siteName"].has())
            lines << rec["siteName"].str();
        lines << QStringLiteral("Made ") + (rec["originalCreatedAt"].has() ? rec["originalCreatedAt"].str() : QStringLiteral("time not sent"));
        lines << QStringLiteral("Sent ") + rec["submittedAt"].str();
        if (const qint64 attempts = qint64(rec["attempts"].num()); attempts > 0)
            lines << QStringLiteral("%1 earlier action(s)").arg(attempts);
        if (rec["reason"].has())
            lines << rec["reason"].str();
        return lines;
    };
    // The most lines the function above can return; another kind of line there needs a higher
    // number here.
    spec.lineCount = 6;
    spec.fitLines = true;
    // The card's severity as its mark: fine, waiting, a problem.
    spec.icon = [](const json::object &r) -> QPair<Icon, QColor> {
        // A missing or unknown status has severity 2, so it falls to the default branch and gets
        // the alert mark.
        switch (statusSeverity(opt(J(r)["status"]))) {
        case 0:
            return {Icon::Check, KitColors::signalGreen};
        case 1:
            return {Icon::Clock, KitColors::signalAmber};
        default:
            return {Icon::Alert, KitColors::red};
        }
    };
    spec.onTap = [this](int, const json::object &r) { spawn(this, _open(J(r)["id"].str())); };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("review-rows"));
    list->addWidget(m_list);
    page->addWidget(m_listView);

    // ---- The detail ----
    m_detailView = new QWidget;
    m_detailSlot = new QVBoxLayout(m_detailView);
    m_detailSlot->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_detailView);
    page->addStretch(1);

    // Both calls need the widgets above to exist: buildFilters fills m_filterSlot and sets
    // m_refresh, and render uses the other widget pointers, which have no starting value in the
    // header.
    buildFilters();
    render();
    // Asks whether a session is already open. Until the reply comes m_unlocked is false, so the
    // lock form shows first.
    spawn(this, _state());
}

ReviewScreen::~ReviewScreen() = default;

QString ReviewScreen::_d(const QDate &day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// With status "READY", no record type and 1 to 3 May 2024 picked, this gives status=READY,
// from=2024-05-01 and to=2024-05-03. The two dates go together or not at all.
Query ReviewScreen::_query() const
{
    Query q;
    if (m_status)
        q.append({QStringLiteral("status"), *m_status});
    if (m_entity)
        q.append({QStringLiteral("entity"), *m_entity});
    if (m_dates) {
        q.append({QStringLiteral("from"), _d(m_dates->first)});
        q.append({QStringLiteral("to"), _d(m_dates->last)});
    }
    return q;
}

// Every action of the page passes through here: the busy flag and a cleared message line while it
// runs; the backend's refusal in the message line ("Offline. " before it when the online service
// cannot be reached), and the lock form again when the session has ended. A failure that is not
// the backend's (unreachable, timed out) is shown too, rather than leaving the page silent.
QCoro::Task<void> ReviewScreen::_run(Step action)
{
    m_busy = true;
    // Cleared before the step and not after it, so a message the step sets itself, such as
    // "Applied.", is still there at the last render.
    m_message.reset();
    m_messageDone = false;
    render();
    try {
        // The action is taken by value, so its lambda and whatever that captured live in this
        // coroutine's frame until the await ends.
        auto running = guarded(this, action());
        co_await std::move(running);
    } catch (const ScreenClosed &) {
        // Caught ahead of the catch-all, which would otherwise turn the closing of the page into a
        // failure message and go on to render.
        throw;
    } catch (const ApiException &e) {
        m_message = (e.needsInternet() ? QStringLiteral("Offline. ") : QString()) + clipText(e.message);
        m_messageDone = false;
        // Only the flag changes. m_detail stays, so after the next unlock the same record is on
        // the page again as it was fetched, while the list behind it is reloaded.
        if (e.code == QStringLiteral("REVIEW_LOCKED"))
            m_unlocked = false;
    } catch (...) {
        m_message = failureText(std::current_exception());
        m_messageDone = false;
    }
    // Reached after success and after a handled failure alike, so the buttons are not left
    // disabled by an error.
    m_busy = false;
    render();
    Q_EMIT settled();
}

QCoro::Task<void> ReviewScreen::_state() { return _run([this] { return stateNow(); }); }

QCoro::Task<void> ReviewScreen::stateNow()
{
    auto asking = guarded(this, api()->reviewState());
    const json::object reply = co_await std::move(asking);
    m_unlocked = J(reply)["unlocked"].flag();
    // With no session there is no list to ask for; the last render in _run leaves the lock form
    // up.
    if (!m_unlocked)
        co_return;
    // Brings up the list view before the records arrive, so the filters can be used during the
    // first load.
    render();
    auto loading = guarded(this, loadNow());
    co_await std::move(loading);
}

QCoro::Task<void> ReviewScreen::_unlock() { return _run([this] { return unlockNow(); }); }

// Signing in takes one or two presses of the same button, and m_ticket tells them apart. The first
// sends only the password; if the account asks for a code, the reply's ticket is stored, and the
// second press sends that ticket with the code and no password.
QCoro::Task<void> ReviewScreen::unlockNow()
{
    // The password as typed; the code without the blanks around it. Neither is kept.
    std::optional<QString> password, ticket, code;
    if (m_ticket) {
        ticket = *m_ticket;
        code = m_code->text().trimmed();
    } else {
        password = m_password->text();
    }
    auto sending = guarded(this, api()->reviewUnlock(std::move(password), std::move(ticket), std::move(code)));
    const json::object reply = co_await std::move(sending);
    // Emptied before the answer is looked at, so the password leaves its field also when a code is
    // asked for next.
    m_password->setText(QString());
    m_code->setText(QString());
    const J answer(reply);
    if (answer["mfaRequired"].flag()) {
        // The session is not open yet: m_unlocked stays false, and the stored ticket is what
        // switches the form to its code row.
        m_ticket = answer["mfaTicket"].str();
        m_message = opt(answer["message"]);
        // The message is the next instruction and not a failure, so it is marked as done.
        m_messageDone = true;
        // Shows the code row first, so that the focus goes to a visible field.
        render();
        m_code->lineEdit()->setFocus();
        co_return;
    }
    m_unlocked = true;
    // Used up by now; if it stayed set, the next lock form would open at the code row instead of
    // the password.
    m_ticket.reset();
    render();
    auto loading = guarded(this, loadNow());
    co_await std::move(loading);
}

QCoro::Task<void> ReviewScreen::_load() { return _run([this] { return loadNow(); }); }

QCoro::Task<void> ReviewScreen::loadNow()
{
    // Only the newest load applies: the filters stay usable while a reload runs, and an older
    // reply arriving last must not put back a list the filters no longer ask for.
    const LoadTicket::Ticket ticket = m_loads.take();
    json::object reply;
    try {
        // The query is read from the filters right after the ticket is taken, so the newest ticket
        // belongs to the newest choice of filters.
        auto reading = guarded(this, api()->reviewList(_query()));
        reply = co_await std::move(reading);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // The failure of an outdated load is dropped too: its message would concern a list nobody
        // is waiting for, while the newer load reports its own outcome.
        if (!m_loads.isNewest(ticket))
            co_return;
        throw;
    }
    // Choose READY and then CONFLICT at once: if the READY reply arrives last, its ticket is no
    // longer the newest and it ends here, leaving the CONFLICT list in place.
    if (!m_loads.isNewest(ticket))
        co_return;
    Records records;
    for (const json::object &r : J(reply)["records"].objects())
        records.push_back(r);
    // A new object for each load, never a change to the old one: render compares the pointers to
    // see whether the cards must be laid out again.
    m_records = std::make_shared<const Records>(std::move(records));
    render();
}

QCoro::Task<void> ReviewScreen::_open(QString id) { return _run([this, id] { return openNow(id); }); }

QCoro::Task<void> ReviewScreen::openNow(QString id)
{
    auto reading = guarded(this, api()->reviewDetail(id));
    json::object reply = co_await std::move(reading);
    // Stored only once the reply is in, so a failed read leaves the current view as it was, with
    // the message above it.
    m_detail = std::move(reply);
    buildDetail();
    render();
}

// Needs no service call and so does not use _run: the list returns as last loaded, and a message
// already shown stays.
void ReviewScreen::_back()
{
    m_detail.reset();
    buildDetail();
    render();
}

QCoro::Task<void> ReviewScreen::_close() { return _run([this] { return closeNow(); }); }

QCoro::Task<void> ReviewScreen::closeNow()
{
    // The lock call comes first. If it fails, nothing below runs: the records stay and the failure
    // is shown, and only a REVIEW_LOCKED refusal still brings back the lock form.
    auto locking = guarded(this, api()->reviewLock());
    co_await std::move(locking);
    // The filters keep their values for the next session.
    m_unlocked = false;
    // Closing on purpose drops the open record and the list, unlike a session that ended by
    // itself, which keeps them for the next unlock.
    m_detail.reset();
    m_records = std::make_shared<const Records>();
    m_password->setText(QString());
    m_code->setText(QString());
    buildDetail();
    render();
}

void ReviewScreen::_setStatus(std::optional<QString> status)
{
    // The row is not rebuilt here, since the combo box already shows the new choice.
    m_status = std::move(status);
    spawn(this, _load());
}

void ReviewScreen::_setEntity(std::optional<QString> entity)
{
    m_entity = std::move(entity);
    spawn(this, _load());
}

void ReviewScreen::_setDates(std::optional<DayRange> dates)
{
    m_dates = dates;
    // The date button's text and the presence of "Clear dates" depend on m_dates, so the row is
    // built anew; the combo boxes get their choices back from m_status and m_entity.
    buildFilters();
    spawn(this, _load());
}

QCoro::Task<void> ReviewScreen::_pickDates()
{
    // From the first day records were sent through to a day past now, none preselected.
    const DayRange days{QDate(2024, 1, 1), QDateTime::currentDateTime().addSecs(24 * 3600).date()};
    // Awaited outside _run, so an open picker neither makes the page busy nor clears its message;
    // the load after a choice does both.
    auto picking = guarded(this, pickDayRange(this, days));
    const std::optional<DayRange> picked = co_await std::move(picking);
    // A cancelled picker gives none and keeps the current range; only the "Clear dates" button
    // removes it.
    if (picked)
        _setDates(picked);
}

void ReviewScreen::buildFilters()
{
    dropContents(m_filterSlot);
    auto choice = [this](const QString &prompt, const QString &all, const std::optional<QString> &value, Options options,
                         const QString &name, void (ReviewScreen::*set)(std::optional<QString>)) {
        // The empty code stands for no filter and is placed ahead of the real codes.
        options.prepend({QString(), all});
        // While no filter is set the box is given a value that matches no option, so it shows its
        // prompt and not "All statuses" or "All types".
        QComboBox *box = dd(value.value_or(QStringLiteral("\x01")), options, [this, set](std::optional<QString> v) {
            if (!v)
                return;
            (this->*set)(v->isEmpty() ? std::nullopt : std::optional<QString>(*v));
        });
        box->setPlaceholderText(prompt);
        box->setObjectName(name);
        box->setFixedWidth(220);
        return box;
    };
    Options statuses, entities;
    for (const char *code : kStatuses)
        statuses.append({QString::fromLatin1(code), statusLabel(QString::fromLatin1(code))});
    for (const char *code : kEntities)
        entities.append({QString::fromLatin1(code), entityLabel(QString::fromLatin1(code))});
    QList<QWidget *> row{choice(QStringLiteral("Status"), QStringLiteral("All statuses"), m_status, statuses,
                                QStringLiteral("filter-status"), &ReviewScreen::_setStatus),
                         choice(QStringLiteral("Record type"), QStringLiteral("All types"), m_entity, entities,
                                QStringLiteral("filter-entity"), &ReviewScreen::_setEntity)};
    QPushButton *dates = btn(m_dates ? _d(m_dates->first) + QStringLiteral(" to ") + _d(m_dates->last) : QStringLiteral("Any date"),
                             [this] { spawn(this, _pickDates()); }, {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    dates->setObjectName(QStringLiteral("filter-dates"));
    row << dates;
    if (m_dates) {
        QPushButton *clear = btn(QStringLiteral("Clear dates"), [this] { _setDates(std::nullopt); });
        clear->setObjectName(QStringLiteral("filter-clear-dates"));
        row << clear;
    }
    // Replaced in the same call that dropped the old button, so render does not reach a button
    // that is gone.
    m_refresh = refreshBtn([this] { spawn(this, _load()); });
    row << m_refresh;
    QPushButton *close = btn(QStringLiteral("Close review"), [this] { spawn(this, _close()); });
    close->setObjectName(QStringLiteral("review-close"));
    row << close;
    m_filterSlot->addWidget(flowRow(row));
    // A new button starts enabled, but the row can be rebuilt while an action is running.
    if (m_refresh)
        m_refresh->setEnabled(!m_busy);
}

void ReviewScreen::buildDetail()
{
    dropContents(m_detailSlot);
    // These are plain pointers to the buttons just dropped, so the two must be emptied together;
    // render then finds fewer than three and leaves them alone.
    m_decisions.clear();
    if (!m_detail)
        return;
    const json::object &d = *m_detail;
    const J rec(d);
    QPushButton *back = btn(QStringLiteral("Back to the list"), [this] { _back(); }, {.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("review-back"));
    auto *backRow = new QHBoxLayout;
    backRow->addWidget(back);
    backRow->addStretch(1);
    m_detailSlot->addLayout(backRow);
    m_detailSlot->addWidget(kitText(titleOf(d), TextRole::CardTitle));
    m_detailSlot->addWidget(line(QStringLiteral("Made by ") + (rec["author"].has() ? rec["author"].str() : QStringLiteral("unknown"))
                                 + QStringLiteral(" · sent ") + rec["submittedAt"].str(),
                                 TextRole::Hint));
    if (rec["reason"].has())
        m_detailSlot->addWidget(line(QStringLiteral("Why it is held: ") + rec["reason"].str(), TextRole::Value));
    // With a list of changes each field is shown as old and new value; without one only the names
    // of the sent fields appear, and the text says that the content is left out.
    if (rec["changes"].isList() && rec["changes"].size() > 0) {
        m_detailSlot->addWidget(kitText(QStringLiteral("What would change"), TextRole::ListTitle));
        for (const json::object &c : rec["changes"].objects()) {
            const J change(c);
            auto side = [](const J &v) { return v.has() ? v.str() : QStringLiteral("(empty)"); };
            m_detailSlot->addWidget(line(QStringLiteral("• ") + change["field"].str() + QStringLiteral(": ") + side(change["from"])
                                         + QStringLiteral(" → ") + side(change["to"])));
        }
    } else {
        QStringList names;
        if (rec["fieldsSent"].isList())
            for (const json::value &n : rec["fieldsSent"].value()->get_array())
                names << J(n).str();
        m_detailSlot->addWidget(line(QStringLiteral("Details sent: ") + names.join(QStringLiteral(", "))
                                     + QStringLiteral(". The content is not shown here.")));
    }

    const std::optional<QString> status = opt(rec["status"]);
    // Builds one decision button and records it in m_decisions. The action code is captured by
    // value, because the click comes long after this method has returned.
    auto decision = [this](const QString &label, const QString &name, const QString &action, bool primary) {
        QPushButton *b = btn(label, [this, action] { spawn(this, _act(action)); }, {.primary = primary});
        b->setObjectName(name);
        m_decisions << b;
        return b;
    };
    auto *buttons = new QHBoxLayout;
    // The order is a rule: render enables the buttons by position, 0 for Apply, 1 for Defer and 2
    // for Reject. The code sent for Apply is "merge".
    buttons->addWidget(decision(QStringLiteral("Apply"), QStringLiteral("review-apply"), QStringLiteral("merge"), true));
    buttons->addWidget(decision(QStringLiteral("Defer"), QStringLiteral("review-defer"), QStringLiteral("defer"), false));
    buttons->addWidget(decision(QStringLiteral("Reject"), QStringLiteral("review-reject"), QStringLiteral("reject"), false));
    buttons->addStretch(1);
    m_detailSlot->addLayout(buttons);
    // Shown for a status that is still open but not ready, such as CONFLICT or DEFERRED. READY
    // fails the first test, and APPLIED and REJECTED fail the second.
    if (!canApplyStatus(status) && canDecideStatus(status)) {
        QLabel *note = line(QStringLiteral("This record cannot be applied until the problem above is resolved. The online service "
                                           "re-checks every record before it writes."),
                            TextRole::Warn);
        note->setObjectName(QStringLiteral("review-cannot-apply"));
        m_detailSlot->addWidget(note);
    }
    m_detailSlot->addWidget(kitRule());
    m_detailSlot->addWidget(kitText(QStringLiteral("History"), TextRole::ListTitle));
    if (rec["history"].objects().empty()) {
        m_detailSlot->addWidget(line(QStringLiteral("No earlier actions."), TextRole::Hint));
    } else {
        for (const json::object &h : rec["history"].objects()) {
            const J entry(h);
            QString text = QStringLiteral("• ") + entry["at"].str() + QStringLiteral(": ") + historyWords(entry["action"].str())
                           + QStringLiteral(" by ") + (entry["by"].has() ? entry["by"].str() : QStringLiteral("unknown"));
            if (entry["reason"].has())
                text += QStringLiteral(" — ") + entry["reason"].str();
            m_detailSlot->addWidget(line(text));
        }
    }
}

// Works from the members alone and calls no service, so it can be repeated freely once the
// constructor has built the widgets. Steps call it midway to show progress, and _run calls it
// before and after them.
void ReviewScreen::render()
{
    m_messageBar->setMessage(m_message);
    m_messageBar->setDone(m_messageDone);
    m_lockForm->setVisible(!m_unlocked);
    // The ticket picks the stage of the lock form: the password without one, the code with one.
    m_passwordRow->setVisible(!m_ticket);
    m_codeRow->setVisible(m_ticket.has_value());
    m_unlockButton->setEnabled(!m_busy);
    // Together with the lock form's condition this leaves exactly one view visible: locked,
    // unlocked without a record, or unlocked with one.
    m_listView->setVisible(m_unlocked && !m_detail);
    m_detailView->setVisible(m_unlocked && m_detail.has_value());
    if (m_refresh)
        m_refresh->setEnabled(!m_busy);
    const bool none = m_records->empty();
    m_empty->setVisible(none);
    m_list->setVisible(!none);
    // The cards are laid out again only for a new list, not on every busy flag or opened record.
    if (m_shownRecords != m_records) {
        // m_shownRecords starts as a null pointer, so the first render counts even the empty
        // starting list as new and sets the rows once.
        m_shownRecords = m_records;
        m_list->setRows(m_records);
        // Must follow setRows, because the height is that of the cards just set.
        m_list->setFixedHeight(m_list->cardsHeight());
    }
    // The size check skips the buttons when buildDetail has not made them for the stored record.
    if (m_detail && m_decisions.size() == 3) {
        const std::optional<QString> status = opt(J(*m_detail)["status"]);
        // Without a whole-number version no decision can be sent: none is guessed.
        const bool versioned = versionOf(*m_detail).has_value();
        // Apply also needs the service's own canApply flag. A READY record with version 7 and
        // canApply false can be deferred or rejected but not applied.
        m_decisions[0]->setEnabled(!m_busy && versioned && canApplyStatus(status) && J(*m_detail)["canApply"].flag());
        m_decisions[1]->setEnabled(!m_busy && versioned && canDecideStatus(status));
        m_decisions[2]->setEnabled(!m_busy && versioned && canDecideStatus(status));
    }
}

QCoro::Task<void> ReviewScreen::_act(QString action)
{
    if (!m_detail)
        co_return;
    // Id, version and label are copied before the dialog opens. m_detail may change or be dropped
    // during the await, and the decision must still go to the record the reviewer was asked about.
    const QString id = J(*m_detail)["id"].str();
    const std::optional<qint64> version = versionOf(*m_detail);
    if (!version)
        co_return;
    const QString label = entityLabel(opt(J(*m_detail)["entity"]));
    QString title, text, confirm;
    bool reasonNeeded = true;
    if (action == QLatin1String("merge")) {
        title = QStringLiteral("Apply this %1?").arg(label);
        text = QStringLiteral("It will be added to the central records under its original author and time. This cannot be undone here.");
        confirm = QStringLiteral("Apply");
        reasonNeeded = false;
    } else if (action == QLatin1String("reject")) {
        title = QStringLiteral("Reject this %1?").arg(label);
        text = QStringLiteral("It will not be added. The reason is saved with the record history.");
        // Any action other than "merge" and "reject" is worded as a deferral, here and in the
        // message of actNow.
        confirm = QStringLiteral("Reject");
    } else {
        title = QStringLiteral("Defer this %1?").arg(label);
        text = QStringLiteral("It stays waiting. Say what is needed first.");
        confirm = QStringLiteral("Defer");
    }
    // The question is asked before _run starts, so the page is not busy while the dialog is open
    // and cancelling leaves the message line as it was.
    auto asking = guarded(this, _ask(title, text, confirm, reasonNeeded));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer)
        co_return;
    // "-" alone is no reason (the backend then refuses a rejection or deferral, saying why).
    std::optional<QString> reason;
    // An Apply ends up here as well: its dialog has no reason field, so the answer is "-" and no
    // reason is sent.
    if (*answer != QLatin1String("-"))
        reason = *answer;
    auto running = guarded(this, _run([this, id, action, v = *version, reason] { return actNow(id, action, v, reason); }));
    co_await std::move(running);
}

QCoro::Task<void> ReviewScreen::actNow(QString id, QString action, qint64 version, std::optional<QString> reason)
{
    // The expected version makes a repeat of this decision harmless: once it is done the record's
    // version has moved on and the backend refuses the repeat.
    auto sending = guarded(this, api()->reviewAct(id, action, version, std::move(reason)));
    co_await std::move(sending);
    // Reached only when the service accepted the decision; a refusal throws above and leaves the
    // record open with the message shown.
    m_detail.reset();
    buildDetail();
    m_message = action == QLatin1String("merge") ? QStringLiteral("Applied.")
                : action == QLatin1String("reject") ? QStringLiteral("Rejected.")
                                                    : QStringLiteral("Deferred.");
    // Set before the reload, which does not touch the message when it succeeds. If the reload
    // fails, _run puts its error in place of "Applied.".
    m_messageDone = true;
    render();
    // The decision has changed the record's status, so the list is read again under the current
    // filters.
    auto loading = guarded(this, loadNow());
    co_await std::move(loading);
}

QCoro::Task<std::optional<QString>> ReviewScreen::_ask(QString title, QString text, QString confirm, bool reasonNeeded)
{
    // The reason is read as it is typed, so it is there whatever becomes of the dialog's widgets.
    auto reason = std::make_shared<QString>();
    // The text and the flag are captured by value and the reason as a shared pointer, so this
    // function, the typing handler and the accept check below all work on the same string.
    auto body = [text, reasonNeeded, reason](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(line(text));
        if (reasonNeeded) {
            QLabel *caption = kitText(QStringLiteral("Reason (kept in the record history)"), TextRole::Hint);
            column->addWidget(caption);
            auto *field = new CountedField(kReasonLimit);
            field->setObjectName(QStringLiteral("review-reason"));
            field->field()->lineEdit()->setMaxLength(kReasonLimit);
            // Starts from the text kept so far, so a body built a second time would not lose what
            // was typed.
            field->setText(*reason);
            caption->setBuddy(field->field()->lineEdit());
            // With w as its context, the connection ends when the dialog's body is destroyed.
            QObject::connect(field, &CountedField::textChanged, w, [reason](const QString &t) { *reason = t; });
            column->addWidget(field);
            dialogStartsAt(field->field());
        }
        return w;
    };
    // Where a reason is needed, blanks alone are not accepted: "   " trims to nothing, while "x"
    // passes.
    auto asking = guarded(this, ask(title, body, confirm,
                                    {.accepts = [reason, reasonNeeded] { return !reasonNeeded || !reason->trimmed().isEmpty(); },
                                     .width = 480}));
    const bool pressed = co_await std::move(asking);
    if (!pressed)
        co_return std::nullopt;
    const QString trimmed = reason->trimmed();
    // None is already taken for a cancelled dialog, so a confirmation without a reason needs a
    // text of its own, "-".
    co_return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}
