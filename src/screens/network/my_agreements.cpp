/*
 * Shows the agreements assigned to the user's organisation as cards, lets one be read and
 * accepted, and shows or prints the copy of an accepted one. MyAgreementsScreen puts the online
 * gate around AgreementsBody, whose load, view, copy and accept requests go through _try. Replies
 * and failure messages are stored in members, and render() rebuilds the cards from those, so an
 * action changes the members first and draws afterwards. Accepting follows a fixed path: opening a
 * document clears the tick, ticking enables Accept, and a recorded acceptance closes the document
 * and loads the list again. One open document and one copy are held at a time, each tied to its
 * card by an id.
 */
#include "screens/network/my_agreements.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/quiet_open.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/online_gate.h"
#include "screens/network/online_try.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Serves both as the default for a record without a route and as the exact value a document must
// carry before the tick box is drawn.
const QString kAcceptance = QStringLiteral("ACCEPTANCE");

QLabel *text(const QString &value, TextRole role)
{
    QLabel *label = kitText(value, role);
    label->setWordWrap(true);
    return label;
}

// Used for the evidence line and the agreement's paragraphs, so that a reference, a hash or a
// clause can be copied with the mouse.
QLabel *selectable(const QString &value, TextRole role)
{
    QLabel *label = text(value, role);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// How the assignment is completed: the tick box here when the record names no route.
QString routeOf(const J &assignment)
{
    // The default affects only the hint on the card: a record without a route gets no "completed
    // through" line. documentBlock() reads the document's own route and applies no default.
    return assignment["acceptanceRoute"].has() ? assignment["acceptanceRoute"].str() : kAcceptance;
}

// A value's text as the copy's file name and dates use it: "null" when it is missing.
QString textOrNull(const J &value) { return value.has() ? value.str() : QStringLiteral("null"); }

} // namespace

// Builds the fixed frame once: the hint, the message line, the progress bar, the empty line and
// the layout for the cards. Later redraws refill only that layout and switch the others on or off.
// render() uses all of them, so it may run only after they exist.
AgreementsBody::AgreementsBody(DesktopApi *api, std::function<void()> relock, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_relock(std::move(relock))
{
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(text(QStringLiteral("Agreements assigned to your organisation. Reading and accepting is your decision as an "
                                        "authorised representative; assignment alone changes nothing."),
                         TextRole::Hint));
    m_messageLine = text(QString(), TextRole::Warn);
    m_messageLine->setObjectName(QStringLiteral("agreements-message"));
    page->addWidget(m_messageLine);
    m_progress = thinProgress(0);
    page->addWidget(m_progress);
    m_empty = text(QStringLiteral("No documents are waiting for you."), TextRole::Hint);
    page->addWidget(m_empty);
    m_cards = new QVBoxLayout;
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    page->addLayout(m_cards);
    page->addStretch(1);
    // Drawn before the load starts: with no list yet, the progress bar shows and the empty line
    // stays hidden.
    render();
    spawn(this, _load());
}

AgreementsBody::~AgreementsBody() = default;

// ---- Requests --------------------------------------------------------------------------------

QCoro::Task<std::optional<json::object>> AgreementsBody::_try(QCoro::Task<json::object> request, WriteCheck check)
{
    // On a failure the second hook stores the text and redraws, and the caller gets no value, so
    // callers test the result and otherwise leave their state alone. The first hook is the way
    // back to the gate's lock.
    return Online::tryRequest(this, std::move(request),
                              Online::TryHooks{m_relock,
                                               [this](const QString &text) {
                                                   m_message = text;
                                                   render();
                                               }},
                              std::move(check));
}

QCoro::Task<void> AgreementsBody::_load()
{
    // Adds the settled signal to loadNow(). _accept() calls loadNow() directly, so that its own
    // signal comes once, after the reload.
    auto loading = guarded(this, loadNow());
    co_await std::move(loading);
    Q_EMIT settled();
}

QCoro::Task<void> AgreementsBody::loadNow()
{
    auto reading = guarded(this, _try(api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/compliance/my-assignments"), true)));
    const std::optional<json::object> reply = co_await std::move(reading);
    // A reply replaces the list, while a failed reload keeps the cards already shown.
    if (reply)
        m_assignments = _listOf(*reply);
    else if (!m_assignments)
        m_assignments = Records(); // the first load failed: an empty list under the message
    render();
}

// Opens a document through a POST to the assignment's view address; the reply is the document
// itself. On failure a document that was already open stays open.
QCoro::Task<void> AgreementsBody::_openAndRead(QString id)
{
    auto sending = guarded(this, _try(api()->sendJson(QStringLiteral("POST"), ApiPath("/api/desktop/online/any/compliance/my-assignments/{}/view", id),
                                                      true, json::value(json::object()))));
    const std::optional<json::object> reply = co_await std::move(sending);
    if (reply) {
        // The document and its id change together, because a card draws the document only when the
        // id is its own. The tick is cleared so that a confirmation given for one document cannot
        // carry over to the next.
        m_document = *reply;
        m_openId = id;
        m_ticked = false;
        m_message.reset();
        render();
    }
    Q_EMIT settled();
}

// Fetches the accepted copy into its own pair of members, so a copy and an open document can be on
// the page at the same time. A second copy replaces the first.
QCoro::Task<void> AgreementsBody::_viewCopy(QString id)
{
    auto reading = guarded(this, _try(api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/compliance/my-assignments/{}/copy", id), true)));
    const std::optional<json::object> reply = co_await std::move(reading);
    if (reply) {
        m_copy = *reply;
        m_copyId = id;
        m_message.reset();
        render();
    }
    Q_EMIT settled();
}

QCoro::Task<void> AgreementsBody::_accept(QString id)
{
    // m_busy is set before the first wait, so a second press while the request runs ends here and
    // sends nothing. That early return does not emit settled.
    if (m_busy)
        co_return;
    m_busy = true;
    // Drawn at once so that the buttons on the cards are disabled while the request runs.
    render();
    json::object body;
    body["confirmed"] = true;
    // After an answer that did not arrive, the list read again tells whether the acceptance landed.
    WriteCheck check{QStringLiteral("the acceptance"), QString(), [this, id]() -> QCoro::Task<std::optional<bool>> {
                         // As a coroutine, the inner lambda gets the body and the id as
                         // parameters: those are copied into its frame, while captures would live
                         // only as long as the lambda object.
                         return [](AgreementsBody *self, QString wanted) -> QCoro::Task<std::optional<bool>> {
                             auto reading = guarded(self, self->api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/compliance/my-assignments"), true));
                             const json::object reply = co_await std::move(reading);
                             // The list read for the check is kept as well, so the next redraw
                             // shows the state the answer was based on.
                             self->m_assignments = _listOf(reply);
                             // The wanted assignment answers true if its status is COMPLETED and
                             // false for another status. With "a1" wanted and listed as COMPLETED,
                             // the acceptance is known to have landed.
                             for (const json::object &a : *self->m_assignments)
                                 if (J(a)["id"].str() == wanted)
                                     co_return J(a)["status"].str() == QStringLiteral("COMPLETED");
                             // The assignment is not in the list, so neither outcome can be
                             // claimed.
                             co_return std::nullopt;
                         }(this, id);
                     }};
    auto sending = guarded(this, _try(api()->sendJson(QStringLiteral("POST"), ApiPath("/api/desktop/online/any/compliance/my-assignments/{}/accept", id), true,
                                                      json::value(std::move(body))),
                                      std::move(check)));
    const std::optional<json::object> reply = co_await std::move(sending);
    // Cleared before either branch draws, since the new buttons take their enabled state from it.
    m_busy = false;
    if (reply) {
        m_document.reset();
        m_openId.reset();
        // Set before the reload: a successful reload leaves this text in place, while a failing
        // one puts its own message there.
        m_message = QStringLiteral("Acceptance recorded.");
        render();
        auto loading = guarded(this, loadNow());
        co_await std::move(loading);
    } else {
        // The document and its tick stay, so the user can press Accept again. A failure message
        // was drawn while m_busy was still set, with the buttons disabled; this redraw enables
        // them.
        render();
    }
    Q_EMIT settled();
}

void AgreementsBody::_setTicked(bool ticked)
{
    m_ticked = ticked;
    // Only the button follows the box: the page is not drawn again under the user's click.
    if (m_acceptButton)
        m_acceptButton->setEnabled(m_ticked && !m_busy);
}

// The tick is left as it is, because _openAndRead() clears it before the next document is drawn.
void AgreementsBody::_closeDocument()
{
    m_document.reset();
    m_openId.reset();
    render();
}

// Touches only the copy; an open document stays on its card.
void AgreementsBody::_closeCopy()
{
    m_copy.reset();
    m_copyId.reset();
    render();
}

// ---- The printed copy --------------------------------------------------------------------------

Records AgreementsBody::_listOf(const json::object &reply)
{
    // Finds the list in a reply whose key may differ: "data", "items" and "rows" are tried in that
    // order, and the first one present wins.
    const json::value *list = nullptr;
    for (const char *key : {"data", "items", "rows"}) {
        if (const json::value *v = reply.if_contains(key)) {
            list = v;
            break;
        }
    }
    // Only a reply with none of those keys is searched for its first array. {"total": 2,
    // "assignments": [...]} passes over the number and gives the assignments.
    if (!list) {
        for (const auto &entry : reply) {
            if (entry.value().is_array()) {
                list = &entry.value();
                break;
            }
        }
    }
    // The entries are copied, because `list` points into the reply, which belongs to the caller. A
    // reply without a list gives an empty result.
    Records out;
    if (list)
        for (const json::object &r : J(list).objects())
            out.push_back(r);
    return out;
}

// Gives the acceptance time in the form of an HTTP date, in GMT. A missing value gives "null", and
// a text that is not a date is returned unchanged.
QString AgreementsBody::_httpDate(const J &acceptedAt)
{
    // Both tables start at 0 while Qt counts from 1 with Monday first, hence the "- 1" below:
    // Monday is 1 and takes entry 0, Sunday is 7 and takes entry 6.
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::optional<QDateTime> at = acceptedAt.isString() ? acceptedAt.date() : std::nullopt;
    if (!at)
        return textOrNull(acceptedAt);
    // Converted before the date is taken apart, since the zone can change the day: 01:30 at +02:00
    // is 23:30 GMT on the day before, with another weekday.
    const QDateTime utc = at->toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Written by hand: the locale must not change the names of days and months.
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// Makes a value fit for the text between two tags; a missing one becomes empty. Quotes are not
// replaced, so the result must not be put inside an attribute.
QString AgreementsBody::_e(const J &value)
{
    if (!value.has())
        return QString();
    QString out = value.str();
    // The ampersand has to go first. "a<b" becomes "a&lt;b"; in the other order the new "&" would
    // be escaped again and the page would show "&lt;" as text.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Builds the printable page as one string with its style and script inside, so the saved file
// needs nothing beside it. Every value from the copy passes through _e() before it joins the
// markup.
QString AgreementsBody::_printHtml(const json::object &copy)
{
    const J c(copy);
    const J signatory = c["signatory"];
    const J evidence = c["evidence"];
    QString html = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>");
    html += _e(c["title"]) + QStringLiteral(" v") + _e(c["versionLabel"]);
    html += QStringLiteral(" (accepted copy)</title><style>body{font:14px/1.5 Georgia,serif;max-width:760px;margin:24px auto;padding:0 16px}"
                           "h1{font-size:20px}h2{font-size:16px;margin-top:20px}.ev{border:1px solid #444;padding:10px;margin:16px 0;"
                           "font:12px/1.5 monospace;page-break-inside:avoid}@media print{.ev{break-inside:avoid}}</style><h1>");
    html += _e(c["title"]) + QStringLiteral("</h1><p>");
    html += _e(c["code"]) + QStringLiteral(" · version ") + _e(c["versionLabel"]);
    html += QStringLiteral("</p><div class=\"ev\"><strong>ACCEPTANCE RECORD</strong><br>Accepted: ");
    {
        // The date text is escaped like every other value (it may be the value's own text).
        const QString date = _httpDate(c["acceptedAt"]);
        // _e() takes a J, so the finished date text is wrapped in a json value first.
        const json::value dateValue(date.toStdString());
        html += _e(J(dateValue));
    }
    html += QStringLiteral("<br>Signatory: ") + _e(signatory["name"]);
    // Role and organisation appear only when present: the full form is "name (role), for
    // organisation", and without a role it is "name, for organisation".
    if (signatory["role"].has())
        html += QStringLiteral(" (") + _e(signatory["role"]) + QStringLiteral(")");
    if (signatory["organisation"].has())
        html += QStringLiteral(", for ") + _e(signatory["organisation"]);
    html += QStringLiteral("<br>Method: ") + _e(c["methodLabel"]);
    html += QStringLiteral("<br>Evidence reference: ") + _e(evidence["reference"]);
    html += QStringLiteral("<br>Content hash: ") + _e(evidence["contentHash"]);
    // Only a set flag prints "yes"; otherwise the record itself tells the reader to contact
    // support.
    html += QStringLiteral("<br>Version matches record: ")
            + (evidence["hashMatchesVersion"].flag() ? QStringLiteral("yes") : QStringLiteral("NO - contact support"));
    html += QStringLiteral("</div>");
    for (const json::object &section : c["sections"].objects()) {
        const J s(section);
        html += QStringLiteral("<h2>") + _e(s["heading"]) + QStringLiteral("</h2>");
        // Paragraphs that are not a list print nothing, as the page shows nothing for them.
        if (s["paragraphs"].isList())
            for (const json::value &p : s["paragraphs"].value()->get_array())
                html += QStringLiteral("<p>") + _e(J(p)) + QStringLiteral("</p>");
    }
    // The page opens the print dialog by itself, 300 milliseconds after it has loaded.
    html += QStringLiteral("<script>window.addEventListener(\"load\",function(){setTimeout(function(){window.print()},300)})</script>");
    return html;
}

// Reduces code and version to characters that fit a file name, so no path separator can lead out
// of the downloads folder. The same code and version give the same name again, and a new print
// then replaces the earlier file.
QString AgreementsBody::_printFileName(const json::object &copy)
{
    static const QRegularExpression notWord(QStringLiteral("[^A-Za-z0-9]+"));
    static const QRegularExpression notVersion(QStringLiteral("[^A-Za-z0-9.\\-]"));
    const J c(copy);
    // A whole run of other characters becomes one hyphen: "DPA / UK 2" gives "dpa-uk-2". A missing
    // code gives "null".
    const QString slug = textOrNull(c["code"]).replace(notWord, QStringLiteral("-")).toLower();
    // Dots and hyphens are kept and every other character is replaced singly, so "2.1 (b)" gives
    // "2.1--b-".
    const QString version = textOrNull(c["versionLabel"]).replace(notVersion, QStringLiteral("-"));
    return QStringLiteral("accepted-") + slug + QStringLiteral("-v") + version + QStringLiteral(".html");
}

// Saves the page to the downloads folder and opens it from there. Failures of either step are
// thrown and caught here, so both end as one message on the page.
void AgreementsBody::_print(const json::object &copy)
{
    try {
        const QString path = QDir(downloadsDir()).filePath(_printFileName(copy));
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed
        // write leaves an earlier copy of the same name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(_printHtml(copy).toUtf8()) < 0 || !file.commit())
            throw std::runtime_error(QStringLiteral("%1 could not be written (%2)").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
        // The file is already saved at this point; if no program starts, it stays in the folder.
        if (!openFileQuietly(path))
            throw std::runtime_error(QStringLiteral("no program could be started to open %1").arg(QDir::toNativeSeparators(path)).toStdString());
        m_message = QStringLiteral("Opened in your browser to print or save as PDF. A copy is saved at ") + QDir::toNativeSeparators(path);
    } catch (...) {
        m_message = QStringLiteral("Could not open the print view: ") + Online::_err(std::current_exception());
    }
    render();
}

// ---- Drawing ---------------------------------------------------------------------------------

void AgreementsBody::render()
{
    // Draws the page from the members and is called after each change to them, apart from the
    // tick. The message line keeps its place and is hidden when there is no message.
    m_messageLine->setVisible(m_message.has_value());
    static_cast<QLabel *>(m_messageLine)->setText(m_message.value_or(QString()));
    // No list and an empty list are different states: the first shows the progress bar, the second
    // the line saying that nothing is waiting.
    m_progress->setVisible(!m_assignments);
    m_empty->setVisible(m_assignments && m_assignments->empty());
    dropContents(m_cards);
    // The button went with the dropped cards, so the pointer is cleared until documentBlock()
    // makes a new one. Without an open document to accept it stays null, which _setTicked() checks
    // for.
    m_acceptButton = nullptr;
    if (m_assignments) {
        for (const json::object &assignment : *m_assignments) {
            QWidget *card = _row(assignment);
            m_cards->addWidget(card);
            card->show(); // now, not on the layout's later pass: the user acts on it at once
        }
    }
}

// Builds one assignment's card: title and state, the buttons it allows, a hint if it is completed
// elsewhere, and below them the copy or document that belongs to it.
QWidget *AgreementsBody::_row(const json::object &assignment)
{
    const J a(assignment);
    const QString id = a["id"].str();
    QWidget *body = column(8);
    QVBoxLayout *col = columnOf(body);

    QList<QWidget *> head;
    QLabel *title = plainLabel(a["title"].str());
    setTextRole(title, TextRole::ListTitle);
    head << title << kitText(QStringLiteral("version ") + a["versionLabel"].str(), TextRole::Hint);
    // The completed status is checked first, so an accepted agreement shows "Accepted" whatever
    // its viewed stage says.
    if (a["status"].str() == QStringLiteral("COMPLETED"))
        head << toneBadge(QStringLiteral("Accepted"), KitColors::Tones::green);
    else
        head << toneBadge(a["stages"]["viewed"].flag() ? QStringLiteral("Viewed, not accepted") : QStringLiteral("Assigned, not viewed"),
                          KitColors::Tones::amber);
    head << kitText(a["required"].flag() ? QStringLiteral("Required") : QStringLiteral("Optional"), TextRole::Hint);
    if (a["dueAt"].has())
        head << kitText(QStringLiteral("Due ") + Online::_day(a["dueAt"]), TextRole::Hint);
    col->addWidget(flowRow(head));

    QList<QWidget *> buttons;
    // The button is gone while this document is open. On other cards it stays, and opening one of
    // those replaces the open document.
    if (a["canAct"].flag() && m_openId != id) {
        QPushButton *open = btn(QStringLiteral("Open and read"), [this, id] { spawn(this, _openAndRead(id)); }, {.primary = true});
        open->setEnabled(!m_busy);
        buttons << open;
    }
    if (a["status"].str() == QStringLiteral("COMPLETED")) {
        QPushButton *view = btn(QStringLiteral("View accepted agreement"), [this, id] { spawn(this, _viewCopy(id)); });
        view->setEnabled(!m_busy);
        buttons << view;
    }
    if (!buttons.isEmpty())
        col->addWidget(flowRow(buttons));

    const QString route = routeOf(a);
    // CARE_CONSENT names the consent form; any other route except the tick box is described as the
    // signature process.
    if (route != kAcceptance)
        col->addWidget(text(QStringLiteral("This document is completed through ")
                                + (route == QStringLiteral("CARE_CONSENT") ? QStringLiteral("the consent form shown at the time of care")
                                                                           : QStringLiteral("the signature process"))
                                + QStringLiteral(", not by ticking a box here."),
                            TextRole::Hint));

    // The id is compared so that the one copy held appears under its own assignment only; the open
    // document below follows the same rule.
    if (m_copy && m_copyId == id) {
        col->addWidget(kitRule());
        col->addWidget(copyBlock(*m_copy));
    }
    if (m_document && m_openId == id) {
        col->addWidget(kitRule());
        col->addWidget(documentBlock());
    }
    QFrame *card = webCard(body, 16);
    card->setObjectName(QStringLiteral("assignment-") + id);
    return card;
}

// Shows on the page the main facts that _printHtml() puts in the printed record, with the evidence
// line selectable.
QWidget *AgreementsBody::copyBlock(const json::object &copy)
{
    const J c(copy);
    const J signatory = c["signatory"];
    const J evidence = c["evidence"];
    QWidget *block = column(8);
    QVBoxLayout *col = columnOf(block);
    QLabel *method = plainLabel(c["methodLabel"].str());
    setTextRole(method, TextRole::Value);
    col->addWidget(method);
    QString accepted = QStringLiteral("Accepted ") + Online::_day(c["acceptedAt"]) + QStringLiteral(" by ") + signatory["name"].str();
    if (signatory["organisation"].has())
        accepted += QStringLiteral(" for ") + signatory["organisation"].str();
    accepted += QStringLiteral(" · ") + c["code"].str() + QStringLiteral(" version ") + c["versionLabel"].str();
    col->addWidget(text(accepted, TextRole::Body));
    QLabel *proof = selectable(QStringLiteral("Evidence reference ") + evidence["reference"].str() + QStringLiteral(" · hash ")
                                   + evidence["contentHash"].str() + QStringLiteral(" · ")
                                   + (evidence["hashMatchesVersion"].flag() ? QStringLiteral("matches the stored version")
                                                                            : QStringLiteral("DOES NOT MATCH the stored version")),
                               TextRole::Note);
    proof->setObjectName(QStringLiteral("copy-evidence"));
    col->addWidget(proof);
    col->addWidget(_sections(c["sections"]));
    // The button needs its own copy of the record: it is pressed long after this function has
    // returned, when the reference may no longer be valid.
    json::object held = copy;
    col->addWidget(flowRow({btn(QStringLiteral("Print / save as PDF"), [this, held] { _print(held); }, {.primary = true}),
                            btn(QStringLiteral("Close"), [this] { _closeCopy(); })}));
    return block;
}

// Draws the open document. m_document must hold a value, which _row() checks before calling.
QWidget *AgreementsBody::documentBlock()
{
    QWidget *block = column(8);
    QVBoxLayout *col = columnOf(block);
    const J doc(*m_document);
    col->addWidget(_sections(doc["sections"]));
    // The tick box only where the document itself says it is accepted here (exactly).
    if (doc["acceptanceRoute"].isString() && doc["acceptanceRoute"].str() == kAcceptance) {
        auto *tick = new TickBox(QStringLiteral("I have read this document and accept it on behalf of the person or organisation I am "
                                                "authorised to represent."));
        // Set before the signal is connected, so restoring the tick after a redraw does not count
        // as a click.
        tick->setChecked(m_ticked);
        connect(tick, &QCheckBox::toggled, this, [this](bool on) { _setTicked(on); });
        col->addWidget(tick);
        // The id is fixed when the button is made, so Accept sends the assignment whose text
        // stands above it.
        const QString id = m_openId.value_or(QString());
        m_acceptButton = btn(QStringLiteral("Accept"), [this, id] { spawn(this, _accept(id)); }, {.primary = true});
        // The same condition as in _setTicked(), needed here because a redraw makes a new button
        // while the tick is kept.
        m_acceptButton->setEnabled(m_ticked && !m_busy);
        col->addWidget(flowRow({m_acceptButton.data(), btn(QStringLiteral("Close"), [this] { _closeDocument(); })}));
    }
    return block;
}

// Draws headings and paragraphs for both the open document and the accepted copy. A list without
// sections gives a line of text instead of an empty box.
QWidget *AgreementsBody::_sections(const J &list)
{
    if (list.objects().empty())
        return text(QStringLiteral("This version has no content yet."), TextRole::Hint);
    QWidget *box = column(14);
    QVBoxLayout *col = columnOf(box);
    for (const json::object &section : list.objects()) {
        const J s(section);
        QWidget *part = column(6);
        QLabel *heading = plainLabel(s["heading"].str());
        setTextRole(heading, TextRole::ListTitle);
        heading->setWordWrap(true);
        columnOf(part)->addWidget(heading);
        // get_array() needs a value that is an array, so this is checked first; a section with
        // anything else shows its heading alone.
        if (s["paragraphs"].isList())
            for (const json::value &p : s["paragraphs"].value()->get_array())
                columnOf(part)->addWidget(selectable(J(p).str(), TextRole::Body));
        col->addWidget(part);
    }
    return box;
}

// ---- The page ----------------------------------------------------------------------------------

MyAgreementsScreen::MyAgreementsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent)
{
    // The gate is given a function that makes the body, not a finished body. Each one it makes
    // starts with no list, no open document and no tick, and loads for itself.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_gate = new _OnlineGate(api, QStringLiteral("My Agreements"),
                             [api](_OnlineGate::Relock relock) -> QWidget * { return new AgreementsBody(api, std::move(relock)); });
    layout->addWidget(m_gate);
}
