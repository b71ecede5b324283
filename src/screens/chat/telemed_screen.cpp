/*
 * Shows the telemedicine appointments of the first site listed and, for the one tapped, its
 * payment, session controls and consultation note. What is on screen follows from a handful of
 * members (the appointment list, the selected appointment and its session, summary and payment);
 * methods change those and then call _redraw, which picks the page and rebuilds the detail card.
 * Replies can arrive after the user has moved on, so _load checks a ticket and the methods working
 * on one appointment check _stillOn before they store a result. Writes start through _write and,
 * apart from joining, carry a check that reads the backend again when the answer was unclear. A
 * note has to be saved once before it can be finalized, because finalizing needs the id of the
 * stored summary.
 */
#include "screens/chat/telemed_screen.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

QLabel *badge(const QString &text, const KitColors::Tone &tone)
{
    QLabel *label = webBadge(text, tone.bg, tone.fg);
    return label;
}

} // namespace

// The note's fields in display order. Each key is used three times: as the JSON name sent and read
// back, and as the input's object name. m_notes is filled by walking this list, so the two are
// paired by index: m_notes.at(2) holds the text for "plan". The list is built on the first call
// and lives until the program ends, so the returned reference stays valid.
const QList<TelemedScreen::NoteField> &TelemedScreen::noteFields()
{
    static const QList<NoteField> fields{
        {"chiefComplaint", QStringLiteral("Chief Complaint"), QStringLiteral("Patient's main complaint")},
        {"assessment", QStringLiteral("Assessment"), QStringLiteral("Clinical assessment")},
        {"plan", QStringLiteral("Plan"), QStringLiteral("Treatment plan")},
        {"prescriptions", QStringLiteral("Prescriptions"), QStringLiteral("Medications prescribed")},
        {"followUpNotes", QStringLiteral("Follow-up Notes"), QStringLiteral("Follow-up instructions")},
    };
    return fields;
}

// Builds both pages once, and only the detail card and the finalized text are rebuilt later. The
// list page is added first and the detail page second, because _redraw selects them as index 0 and
// 1.
TelemedScreen::TelemedScreen(DesktopApi *api, const QString &role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(role)
{
    setObjectName(QStringLiteral("telemedScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    outer->addWidget(m_pages);

    // The list.
    auto *list = new QWidget;
    QVBoxLayout *column = scrollingPage(list);
    column->addLayout(titleRow(QStringLiteral("Telemedicine"), QStringLiteral("Video, audio, and chat appointments"),
                               {refreshBtn([this] { spawn(this, _load()); })}));
    m_listMessage = messageBar(std::nullopt);
    column->addWidget(m_listMessage);
    m_empty = center(QStringLiteral("No telemedicine appointments found"));
    m_empty->setObjectName(QStringLiteral("telemedEmpty"));
    column->addWidget(m_empty);
    const auto makeColumn = [](const QString &header, int flex, std::function<QString(const json::object &)> text) {
        Column c;
        c.header = header;
        c.flex = flex;
        c.text = std::move(text);
        return c;
    };
    Column type = makeColumn(QStringLiteral("Type"), 2, [](const json::object &a) { return J(a)["appointmentType"].str(); });
    Column when = makeColumn(QStringLiteral("Scheduled"), 3, [](const json::object &a) { return jd(jf(a, "scheduledFor"), true); });
    Column patient = makeColumn(QStringLiteral("Patient"), 3, [](const json::object &a) { return patientCell(a); });
    Column provider = makeColumn(QStringLiteral("Provider"), 3, [](const json::object &a) { return orDash(J(a)["providerName"].str()); });
    Column status = makeColumn(QStringLiteral("Status"), 2, [](const json::object &a) { return J(a)["status"].str(); });
    // A badge column needs both its kind and its colours; the text still comes from the column's
    // text function.
    status.kind = CellKind::Badge;
    status.badgeColors = [](const json::object &a) { return statusColors(J(a)["status"].str()); };
    // An appointment with no payment status reads "N/A" and, being neither PAID nor REQUIRED, gets
    // the grey tone.
    Column paid = makeColumn(QStringLiteral("Payment"), 2, [](const json::object &a) {
        return J(a)["paymentStatus"].has() ? J(a)["paymentStatus"].str() : QStringLiteral("N/A");
    });
    paid.kind = CellKind::Badge;
    paid.badgeColors = [](const json::object &a) {
        const KitColors::Tone &tone = paymentTone(J(a)["paymentStatus"].str());
        return qMakePair(tone.bg, tone.fg);
    };
    TableOptions options;
    // The row is used as an index into m_appointments, the same records _redraw hands to the
    // table, so the two must be kept in step. An index outside the list is ignored.
    options.onTap = [this](int row) {
        if (row >= 0 && row < int(m_appointments.size()))
            spawn(this, _select(m_appointments.at(size_t(row))));
    };
    m_table = table({type, when, patient, provider, status, paid}, {}, options);
    m_table->setObjectName(QStringLiteral("telemedTable"));
    // The page's whole content: it fills the page and scrolls its own rows.
    m_table->setFitToRows(false);
    column->addWidget(m_table, 1);
    m_pages->addWidget(list);

    // One appointment.
    auto *detail = new QWidget;
    QVBoxLayout *page = scrollingPage(detail);
    auto *head = new QHBoxLayout;
    BtnOptions backLook;
    backLook.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink);
    head->addWidget(btn(QStringLiteral("Back"), [this] { back(); }, backLook));
    head->addWidget(kitText(QStringLiteral("Telemedicine Appointment"), TextRole::CardTitle), 1);
    page->addLayout(head);
    m_detailMessage = messageBar(std::nullopt);
    page->addWidget(m_detailMessage);
    // An empty place in the page, between the message bar and the note card, into which
    // _redrawDetail puts a fresh card each time.
    m_detailSlot = new QVBoxLayout;
    page->addLayout(m_detailSlot);

    // The note card keeps its fields for the screen's life, so a redraw never loses typed text.
    auto *noteCardBody = new QWidget;
    auto *note = new QVBoxLayout(noteCardBody);
    note->addWidget(kitText(QStringLiteral("Consultation Note"), TextRole::CardTitle));
    m_noteSubtitle = kitText(QString(), TextRole::Note);
    note->addWidget(m_noteSubtitle);
    // The note card holds two alternatives, the read-only finalized text and the editor;
    // _redrawDetail shows one and hides the other.
    m_finalizedBlock = new QWidget;
    m_finalizedSlot = new QVBoxLayout(m_finalizedBlock);
    m_finalizedSlot->setContentsMargins(0, 0, 0, 0);
    note->addWidget(m_finalizedBlock);
    m_noteEditor = new QWidget;
    auto *editor = new QVBoxLayout(m_noteEditor);
    editor->setContentsMargins(0, 0, 0, 0);
    for (const NoteField &field : noteFields()) {
        editor->addWidget(kitText(field.label, TextRole::Hint));
        TfOptions look;
        look.hint = field.hint;
        look.lines = 3;
        TextField *input = tf(look);
        input->setObjectName(QString::fromLatin1(field.key));
        // Three lines each even on a short page, which scrolls instead: a scrolling page is sized
        // to its least height, and the style's least field height is one line.
        input->setMinimumHeight(input->textEdit()->maximumHeight());
        // Appended in noteFields() order, which every loop over m_notes relies on to find the key
        // for an input.
        m_notes << input;
        editor->addWidget(input);
    }
    auto *noteButtons = new QHBoxLayout;
    // The inner lambda returns the task, so the save does not begin until m_writing calls it.
    noteButtons->addWidget(btn(QStringLiteral("Save Draft"), [this] { _write([this] { return _save(); }); }));
    BtnOptions finalizeLook;
    finalizeLook.primary = true;
    finalizeLook.icon = KitIcons::icon(Icon::Check, KitColors::white);
    m_finalizeButton = btn(QStringLiteral("Finalize"), [this] { _write([this] { return _finalize(); }); }, finalizeLook);
    noteButtons->addWidget(m_finalizeButton);
    noteButtons->addStretch(1);
    editor->addLayout(noteButtons);
    note->addWidget(m_noteEditor);
    page->addWidget(webCard(noteCardBody, 20));
    page->addStretch(1);
    m_pages->addWidget(detail);

    // Has to come after both pages are built, since it touches widgets from each. It draws the
    // empty state first, and _load draws again when its replies are in.
    _redraw();
    spawn(this, _load());
}

// Falls back to the patient's id when there is no name. The final true makes leftJustified cut as
// well as pad, so the result is exactly 8 characters: "a1b2c3d4-e5f6" becomes "a1b2c3d4", and "42"
// is followed by six spaces.
QString TelemedScreen::patientCell(const json::object &appointment)
{
    const J a(appointment);
    if (a["patientName"].has())
        return a["patientName"].str();
    return a["patientId"].str().leftJustified(8, QLatin1Char(' '), true);
}

// Decides whether the override button is drawn for an unpaid appointment. The match is exact and
// case-sensitive, so a role spelled in any other way does not count as admin.
bool TelemedScreen::isAdmin(const QString &role)
{
    return role == QLatin1String("ORG_ADMIN") || role == QLatin1String("INSTITUTIONAL_OWNER") || role == QLatin1String("PLATFORM_SUPER_ADMIN");
}

// Shared by the table's payment column and the detail badge so that both colour a status alike.
// Any status other than PAID and REQUIRED is grey.
const KitColors::Tone &TelemedScreen::paymentTone(const QString &status)
{
    if (status == QLatin1String("PAID"))
        return KitColors::Tones::green;
    if (status == QLatin1String("REQUIRED"))
        return KitColors::Tones::amber;
    return KitColors::Tones::grey;
}

// Reads the sites, then the appointments of the first one. Each call takes a ticket, and after
// each wait a load that is no longer the newest stops without touching anything: if Refresh is
// pressed twice, the first load's late reply cannot replace the second's. On failure the earlier
// appointments stay in the table under the error message, and the error is cleared only by a load
// that succeeds.
QCoro::Task<void> TelemedScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    Outcome<json::object> sites = co_await outcome(this, api()->listSites());
    if (!m_loads.isNewest(ticket))
        co_return;
    if (sites.failure) {
        m_error = failureText(sites.failure);
        _redraw();
        co_return;
    }
    const Records siteRows = rows(*sites.value);
    // Only the first site is used. With no sites the id is empty, and the request is still sent.
    const QString siteId = siteRows.empty() ? QString() : J(siteRows.front())["id"].str();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/telemed/appointments"),
                                                            Query{{QStringLiteral("siteId"), siteId}}));
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.failure) {
        m_error = failureText(got.failure);
    } else {
        m_appointments = rows(*got.value);
        m_error.reset();
    }
    _redraw();
}

// For reads the page can do without: any failure comes back as nullopt and no message is shown.
// Use _find where "not there" must be told apart from "could not be read".
QCoro::Task<std::optional<json::object>> TelemedScreen::_try(ApiPath path)
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), std::move(path)));
    co_return got.value;
}

// Used by the write checks. A 404 is a definite answer, nothing is stored, and gives nullopt; any
// other failure is thrown on, so a check never takes an unreachable backend as proof that a write
// did not happen.
QCoro::Task<std::optional<json::object>> TelemedScreen::_find(ApiPath path)
{
    try {
        co_return co_await call(QStringLiteral("GET"), std::move(path));
    } catch (const ApiException &e) {
        if (e.status != 404)
            throw;
    }
    co_return std::nullopt;
}

// The common entry for the screen's writes. It takes a function that makes the task, not a running
// task, so m_writing decides when the work begins.
void TelemedScreen::_write(std::function<QCoro::Task<void>()> work) { m_writing.start(this, std::move(work)); }

// True while the appointment with this id is the one shown. It is false after back(), which clears
// m_selected, and after another appointment is tapped. Call it after a co_await and before storing
// a result in the members.
bool TelemedScreen::_stillOn(const QString &appointmentId) const
{
    return m_selected && J(*m_selected)["id"].str() == appointmentId;
}

// Opens an appointment: shows it at once with what the table row already holds, then fills in
// session, summary and payment. The parameter is a copy because m_appointments may be replaced by
// a load while this waits.
QCoro::Task<void> TelemedScreen::_select(json::object appointment)
{
    const QString id = J(appointment)["id"].str();
    m_selected = appointment;
    // Cleared before the first wait, so the previous appointment's session, payment and note text
    // are never shown under the new one.
    m_session.reset();
    m_summary.reset();
    m_payment.reset();
    for (TextField *field : m_notes)
        field->setText(QString());
    _redraw();
    // Read one after another, and each may fail on its own: a missing session or payment just
    // leaves its part of the page without data.
    std::optional<json::object> session = co_await _try(ApiPath("/api/telemed/sessions/{}", id));
    std::optional<json::object> summary = co_await _try(ApiPath("/api/telemed/encounter-summary/{}", id));
    std::optional<json::object> payment = co_await _try(ApiPath("/api/telemed/appointment-payment/{}", id));
    // Results for an appointment no longer shown are not applied to the one that is.
    if (!_stillOn(id))
        co_return;
    m_session = std::move(session);
    m_summary = std::move(summary);
    m_payment = std::move(payment);
    if (m_summary)
        for (int i = 0; i < m_notes.size(); ++i)
            m_notes.at(i)->setText(J(*m_summary)[noteFields().at(i).key].str());
    _redraw();
}

// Returns to the list. Requests still running are not cancelled; their results are dropped because
// _stillOn is false once m_selected is empty. The note inputs keep their text until the next
// _select clears them.
void TelemedScreen::back()
{
    m_selected.reset();
    m_session.reset();
    m_summary.reset();
    m_payment.reset();
    _redraw();
}

// Creates the session for the selected appointment. The override has its own address, which
// carries the appointment id, and an empty body; the ordinary request sends the id in the body.
QCoro::Task<void> TelemedScreen::_start(bool override)
{
    if (!m_selected)
        co_return;
    // Copied out before any wait, since m_selected may change or be cleared while the request
    // runs.
    const QString id = J(*m_selected)["id"].str();
    // Shared because either of two coroutines may fill it: the request itself, or the check when
    // the answer was unclear. The code after the wait then reads one place whichever way the
    // session was learned.
    auto made = std::make_shared<std::optional<json::object>>();
    WriteCheck check;
    check.what = QStringLiteral("the session");
    // An unclear answer: the appointment's session, when there is one now, was made by it.
    check.find = [this, id, made]() -> QCoro::Task<std::optional<bool>> {
        *made = co_await _find(ApiPath("/api/telemed/sessions/{}", id));
        co_return made->has_value();
    };
    const bool done = co_await guarded(this, run([this, id, override, made]() -> QCoro::Task<void> {
        *made = override ? co_await call(QStringLiteral("POST"), ApiPath("/api/telemed/{}/override-start", id), json::value(json::object()))
                         : co_await call(QStringLiteral("POST"), ApiPath("/api/telemed/sessions"), json::value(jobject({{"appointmentId", id}})));
    }, override ? QStringLiteral("Session created (admin override) – payment verification was bypassed")
                : QStringLiteral("Telemed session created"), std::move(check)));
    // The user may have left this appointment while the request ran; the session then exists on
    // the backend but is not put on the page now showing.
    if (done && *made && _stillOn(id)) {
        m_session = **made;
        _redraw();
    }
}

// Asks the backend for the call's address and opens it. This is a GET and passes no check to run,
// unlike the other actions.
QCoro::Task<void> TelemedScreen::_join()
{
    if (!m_selected)
        co_return;
    const QString id = J(*m_selected)["id"].str();
    auto joined = std::make_shared<std::optional<json::object>>();
    const bool done = co_await guarded(this, run([this, id, joined]() -> QCoro::Task<void> {
        const json::object reply = co_await call(QStringLiteral("GET"), ApiPath("/api/telemed/sessions/{}/join", id));
        const QString link = J(reply)["joinUrl"].str();
        // A link that does not start with "http", an empty one included, is not opened and is
        // reported as a simulated session. An address that openWebAddress turns down is shown in a
        // toast for the user to open by hand.
        if (link.startsWith(QLatin1String("http"))) {
            // Only an absolute http(s) address with a host is handed to the browser, never a shell.
            if (!openWebAddress(link))
                toast(QStringLiteral("Open this link in your browser: ") + link);
        } else {
            toast(QStringLiteral("Simulated session is active"));
        }
        // The reply may carry the session as it now stands. When it does not, joined stays empty
        // and the page keeps the session it has.
        if (J(reply)["session"].isObject())
            *joined = J(reply)["session"].object();
    }, QStringLiteral("Opening the call in your browser")));
    if (done && *joined && _stillOn(id)) {
        m_session = **joined;
        _redraw();
    }
}

// Ends the running session. Two ids are involved: the end request names the session, while reading
// it back goes by the appointment. The status ENDED is what proves an unclear request worked, as a
// session merely being there proves nothing here.
QCoro::Task<void> TelemedScreen::_end()
{
    if (!m_selected || !m_session)
        co_return;
    const QString id = J(*m_selected)["id"].str();
    const QString sessionId = J(*m_session)["id"].str();
    auto after = std::make_shared<std::optional<json::object>>();
    WriteCheck check;
    check.what = QStringLiteral("the session's end");
    check.find = [this, id, after]() -> QCoro::Task<std::optional<bool>> {
        *after = co_await _find(ApiPath("/api/telemed/sessions/{}", id));
        co_return *after && J(**after)["status"].str() == QLatin1String("ENDED");
    };
    const bool done = co_await guarded(this, run([this, id, sessionId, after]() -> QCoro::Task<void> {
        // The reply is not used; the session is read again so that its status and end time are the
        // backend's.
        co_await call(QStringLiteral("POST"), ApiPath("/api/telemed/sessions/{}/end", sessionId), json::value(json::object()));
        *after = co_await _try(ApiPath("/api/telemed/sessions/{}", id));
    }, QStringLiteral("Session ended"), std::move(check)));
    if (done && _stillOn(id)) {
        m_session = *after;
        _redraw();
    }
}

// The note as it is sent: the appointment's id plus each input's text under its key. Empty inputs
// are sent too, as empty strings, so text cleared by the user is cleared in the stored note as
// well.
json::object TelemedScreen::_noteBody(const QString &appointmentId) const
{
    json::object body = jobject({{"appointmentId", appointmentId}});
    for (int i = 0; i < m_notes.size(); ++i)
        body[noteFields().at(i).key] = m_notes.at(i)->text().toStdString();
    return body;
}

// Compares the inputs with the last summary received, so with a stored plan of "rest" and a field
// reading "rest, fluids" it is true. With no summary it is false, as there is nothing to compare
// with.
bool TelemedScreen::_edited() const
{
    if (!m_summary)
        return false;
    for (int i = 0; i < m_notes.size(); ++i)
        if (m_notes.at(i)->text() != J(*m_summary)[noteFields().at(i).key].str())
            return true;
    return false;
}

QCoro::Task<void> TelemedScreen::_save()
{
    if (!m_selected)
        co_return;
    const QString id = J(*m_selected)["id"].str();
    // Taken before the wait, so the check compares the backend with what was sent, even if the
    // user goes on typing meanwhile.
    const json::object body = _noteBody(id);
    auto saved = std::make_shared<std::optional<json::object>>();
    WriteCheck check;
    check.what = QStringLiteral("the note");
    // An unclear answer: the note was saved when the one held now reads as it was sent.
    check.find = [this, id, body, saved]() -> QCoro::Task<std::optional<bool>> {
        const std::optional<json::object> held = co_await _find(ApiPath("/api/telemed/encounter-summary/{}", id));
        // Starts as false when no note is held, and the && below then stops before held is read.
        bool same = held.has_value();
        for (const NoteField &field : noteFields())
            same = same && J(*held)[field.key].str() == J(body)[field.key].str();
        if (same)
            *saved = held;
        co_return same;
    };
    const bool done = co_await guarded(this, run([this, body, saved]() -> QCoro::Task<void> {
        *saved = co_await call(QStringLiteral("POST"), ApiPath("/api/telemed/encounter-summary"), json::value(body));
    }, QStringLiteral("Encounter notes saved"), std::move(check)));
    if (done && *saved && _stillOn(id)) {
        // The inputs are left alone, so text typed while the save ran is kept and _edited reports
        // it as a change.
        m_summary = **saved;
        _redraw();
    }
}

// Closes the note for good as the page shows it: once the summary comes back finalized,
// _redrawDetail hides the editor. It then loads the list again.
QCoro::Task<void> TelemedScreen::_finalize()
{
    if (!m_selected || !m_summary)
        co_return;
    const QString id = J(*m_selected)["id"].str();
    const QString summaryId = J(*m_summary)["id"].str();
    // Edits typed since the last save are saved first, so they are what is finalized; the
    // finalize is sent only when that save succeeded (one run, one message).
    const std::optional<json::object> draft = _edited() ? std::optional<json::object>(_noteBody(id)) : std::nullopt;
    auto finalized = std::make_shared<std::optional<json::object>>();
    WriteCheck check;
    check.what = QStringLiteral("the finalized note");
    check.find = [this, id, finalized]() -> QCoro::Task<std::optional<bool>> {
        const std::optional<json::object> held = co_await _find(ApiPath("/api/telemed/encounter-summary/{}", id));
        const bool done = held && J(*held)["finalized"].flag();
        if (done)
            *finalized = held;
        co_return done;
    };
    const bool done = co_await guarded(this, run([this, draft, summaryId, finalized]() -> QCoro::Task<void> {
        // When a draft is saved first, the id is taken from that save's reply, so the finalize
        // goes to the summary that holds the new text.
        QString target = summaryId;
        if (draft) {
            const json::object saved = co_await call(QStringLiteral("POST"), ApiPath("/api/telemed/encounter-summary"), json::value(*draft));
            target = J(saved)["id"].str();
        }
        *finalized = co_await call(QStringLiteral("POST"), ApiPath("/api/telemed/encounter-summary/{}/finalize", target), json::value(json::object()));
    }, QStringLiteral("Encounter finalized – the patient can now view the visit summary"), std::move(check)));
    if (!done)
        co_return;
    if (*finalized && _stillOn(id)) {
        m_summary = **finalized;
        _redraw();
    }
    co_await _load();
}

// Brings the widgets in line with the members; call it after changing any of them. The same error
// goes to both pages, and the table and the empty text are never visible together.
void TelemedScreen::_redraw()
{
    m_listMessage->setMessage(m_error);
    m_detailMessage->setMessage(m_error);
    m_empty->setVisible(m_appointments.empty());
    m_table->setVisible(!m_appointments.empty());
    m_table->setRecords(m_appointments);
    m_pages->setCurrentIndex(m_selected ? 1 : 0);
    if (m_selected)
        _redrawDetail();
}

// Rebuilds the appointment card and switches the note card between editor and finalized text.
// m_selected must be set, as it is read without a check; _redraw sees to that. The note inputs are
// not written here.
void TelemedScreen::_redrawDetail()
{
    const J a(*m_selected);
    if (m_detailBody) {
        // Deleted later: the redraw may come from one of its own buttons.
        m_detailSlot->removeWidget(m_detailBody);
        // Hidden at once because deleteLater leaves it alive until control is back in the event
        // loop, and it would otherwise show beside the new card.
        m_detailBody->hide();
        m_detailBody->deleteLater();
    }
    m_detailBody = new QWidget;
    auto *card = new QVBoxLayout(m_detailBody);
    card->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *c = new QVBoxLayout(body);
    c->addWidget(kitText(a["appointmentType"].str() + QStringLiteral(" Session"), TextRole::CardTitle));
    c->addWidget(kitText(QStringLiteral("Scheduled: ") + jd(jf(*m_selected, "scheduledFor"), true), TextRole::Hint));
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(kitText(QStringLiteral("Status: "), TextRole::Hint));
    statusRow->addWidget(statusBadge(a["status"].str()));
    statusRow->addStretch(1);
    c->addLayout(statusRow);
    if (a["reason"].has())
        c->addWidget(plainLabel(QStringLiteral("Reason: ") + a["reason"].str()));
    c->addWidget(kitRule());
    if (m_payment) {
        const QString status = J(*m_payment)["status"].str();
        c->addWidget(kitText(QStringLiteral("Payment Status"), TextRole::ListTitle));
        auto *payRow = new QHBoxLayout;
        // Only the two known statuses are reworded: REQUIRED reads "⏳ UNPAID", while any other
        // value is shown as received, in grey.
        const QString text = status == QLatin1String("PAID") ? QStringLiteral("✓ PAID")
                             : status == QLatin1String("REQUIRED") ? QStringLiteral("⏳ UNPAID") : status;
        QLabel *payBadge = badge(text, paymentTone(status));
        payBadge->setObjectName(QStringLiteral("telemedPaymentBadge"));
        payRow->addWidget(payBadge);
        payRow->addWidget(plainLabel(J(*m_payment)["requiredAmount"].str() + QStringLiteral(" ") + J(*m_payment)["currency"].str()));
        payRow->addStretch(1);
        c->addLayout(payRow);
    }
    c->addWidget(kitText(QStringLiteral("Session Controls"), TextRole::ListTitle));
    // Three cases follow: no session yet, which offers to create one; a session not ended, with
    // join and end buttons; and an ended one, with just its end time.
    if (!m_session) {
        // Any loaded payment that is not PAID holds the session back, not just REQUIRED. An
        // appointment without payment data gets the ordinary button.
        const bool gated = m_payment && J(*m_payment)["status"].str() != QLatin1String("PAID");
        BtnOptions play;
        play.primary = true;
        play.icon = KitIcons::icon(Icon::Play, KitColors::white);
        if (gated) {
            auto *row = new QHBoxLayout;
            // This button has no action; it is there to tell why a session cannot be created yet.
            row->addWidget(btn(QStringLiteral("Create Session (Payment Required)"), nullptr, play));
            if (isAdmin(m_role)) {
                BtnOptions shield;
                shield.icon = KitIcons::icon(Icon::Shield, KitColors::ink);
                QPushButton *override = btn(QStringLiteral("Admin Override — Start Without Payment"), [this] { _write([this] { return _start(true); }); }, shield);
                // Every redraw makes new buttons, so each one that starts a write has to be handed
                // to m_writing again.
                m_writing.add(override);
                row->addWidget(override);
            }
            row->addStretch(1);
            c->addLayout(row);
            c->addWidget(kitText(QStringLiteral("Patient has not yet paid for this appointment."), TextRole::Hint));
        } else {
            auto *row = new QHBoxLayout;
            QPushButton *create = btn(QStringLiteral("Create Session"), [this] { _write([this] { return _start(false); }); }, play);
            m_writing.add(create);
            row->addWidget(create);
            row->addStretch(1);
            c->addLayout(row);
        }
    } else if (J(*m_session)["status"].str() != QLatin1String("ENDED")) {
        const QString status = J(*m_session)["status"].str();
        auto *row = new QHBoxLayout;
        // Green only for LIVE; any other status short of ENDED is yellow.
        QLabel *state = badge(status, status == QLatin1String("LIVE") ? KitColors::Tones::green : KitColors::Tones::yellow);
        state->setObjectName(QStringLiteral("telemedSessionBadge"));
        row->addWidget(state);
        row->addWidget(kitText(QStringLiteral("Provider: ") + J(*m_session)["provider"].str(), TextRole::Hint));
        row->addStretch(1);
        c->addLayout(row);
        auto *buttons = new QHBoxLayout;
        BtnOptions join;
        join.primary = true;
        join.icon = KitIcons::icon(Icon::Link, KitColors::white);
        QPushButton *joinButton = btn(QStringLiteral("Join Call"), [this] { _write([this] { return _join(); }); }, join);
        m_writing.add(joinButton);
        buttons->addWidget(joinButton);
        BtnOptions stop;
        stop.danger = true;
        stop.icon = KitIcons::icon(Icon::Stop, KitColors::white);
        QPushButton *endButton = btn(QStringLiteral("End Session"), [this] { _write([this] { return _end(); }); }, stop);
        m_writing.add(endButton);
        buttons->addWidget(endButton);
        buttons->addStretch(1);
        c->addLayout(buttons);
    } else {
        auto *row = new QHBoxLayout;
        auto *tick = new QLabel;
        tick->setPixmap(KitIcons::icon(Icon::Check, KitColors::Tones::green.fg).pixmap(16, 16));
        row->addWidget(tick);
        QLabel *ended = plainLabel(QStringLiteral("Session ended at ") + jd(jf(*m_session, "endedAt"), true));
        ended->setObjectName(QStringLiteral("telemedEnded"));
        row->addWidget(ended);
        row->addStretch(1);
        c->addLayout(row);
    }
    card->addWidget(webCard(body, 20));
    m_detailSlot->addWidget(m_detailBody);

    const bool finalized = m_summary && J(*m_summary)["finalized"].flag();
    m_noteSubtitle->setText(finalized ? QStringLiteral("Finalized") : QStringLiteral("Write encounter notes and finalize when complete"));
    m_noteEditor->setVisible(!finalized);
    m_finalizedBlock->setVisible(finalized);
    // takeAt passes ownership of the layout item to the caller but deleting the item does not
    // delete its widget, so both are released here. The loop ends when takeAt returns null on an
    // empty layout.
    while (QLayoutItem *item = m_finalizedSlot->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (finalized) {
        QLabel *done = kitText(QStringLiteral("Encounter Finalized"), TextRole::Success);
        done->setObjectName(QStringLiteral("telemedFinalized"));
        m_finalizedSlot->addWidget(done);
        for (const NoteField &field : noteFields()) {
            const QString text = J(*m_summary)[field.key].str();
            // Fields left blank get neither label nor text in the finalized view.
            if (text.isEmpty())
                continue;
            m_finalizedSlot->addWidget(kitText(field.label, TextRole::Hint));
            QLabel *value = plainLabel(text);
            value->setWordWrap(true);
            m_finalizedSlot->addWidget(value);
        }
    }
    // _finalize needs the stored summary's id, so the button waits until a note has been loaded or
    // saved.
    m_finalizeButton->setEnabled(m_summary.has_value());
}
