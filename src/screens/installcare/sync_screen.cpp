/*
 * Shows how this computer stands with the central system and lets the user run a sync, choose what
 * is shared, settle conflicts and mark booking requests as seen. `_load` fetches four replies,
 * stores them in members together and calls `redraw`, which draws from those members alone.
 * Changes go through `act`, which sends the write and then loads again, so the page follows the
 * backend's answer rather than the click. Actions run inside `_guard`, which puts a failure into
 * `m_message`. The status, sharing and activity parts are rebuilt on each redraw, while the
 * conflict and booking sections are built once and refilled.
 */
#include "screens/installcare/sync_screen.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "screens/installcare/installcare_parts.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The largest number of log entries `activity` shows, however many the backend returns.
constexpr int kLogShown = 10;

// The state dot: a 12-point disc with a soft glow of its own colour.
class StateDot : public QWidget
{
public:
    // The fixed size belongs with the numbers in `paintEvent`: the inner disc is placed for a
    // square of 22.
    explicit StateDot(const QColor &colour) : m_colour(colour) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor glow = m_colour;
        glow.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // The glow takes the 22-point square less 1 on each side, so it is 20 across. It is
        // painted first so the solid disc covers its middle.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        p.setBrush(m_colour);
        // Starts at 5 and is 12 wide, which leaves 5 on the far side (5 + 12 + 5 = 22) and centres
        // the disc in the glow.
        p.drawEllipse(QRectF(5, 5, 12, 12));
    }

private:
    QColor m_colour;
};

QLabel *iconLabel(Icon icon, const QColor &colour, int size = 16)
{
    auto *mark = new QLabel;
    mark->setPixmap(KitIcons::icon(icon, colour).pixmap(size, size));
    mark->setFixedSize(size, size);
    return mark;
}

// A section heading with an optional grey subtitle and an optional badge.
QWidget *_head(const QString &title, const QString &subtitle = {}, QLabel *badge = nullptr)
{
    // The caller may keep its pointer to `badge` to change the text later, as the conflict and
    // booking counts do; the heading's box becomes its parent.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel *text = kitText(title, TextRole::CardTitle);
    text->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(text);
    if (badge)
        row->addWidget(badge);
    row->addStretch(1);
    column->addLayout(row);
    if (!subtitle.isEmpty()) {
        QLabel *sub = kitText(subtitle, TextRole::Note);
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    return box;
}

// An empty state: an icon and a line in a card.
QWidget *_empty(const QString &text, Icon icon, const QColor &colour, const QString &name)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(iconLabel(icon, colour, 18));
    QLabel *line = kitText(text, TextRole::Hint);
    line->setObjectName(name);
    row->addWidget(line, 1);
    return webCard(content, 16);
}

// Meant for text that comes from the backend or a failure: it is clipped as well as wrapped.
QLabel *wrapped(const QString &text, TextRole role) { return InstallCare::line(text, role); }

} // namespace

SyncScreen::SyncScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("syncScreen"));
    QVBoxLayout *page = scrollingPage(this);
    QPushButton *refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, _guard([this]() -> QCoro::Task<void> { co_await _load(); })); },
                               BtnOptions{.icon = KitIcons::icon(Icon::Retry, KitColors::ink)});
    refresh->setObjectName(QStringLiteral("refresh"));
    m_syncNow = btn(QStringLiteral("Sync now"), [this] { spawn(this, _guard([this]() -> QCoro::Task<void> { co_await _run(); })); },
                    BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Sync, KitColors::white)});
    m_syncNow->setObjectName(QStringLiteral("syncNow"));
    // Stays off until a loaded status says this computer is linked; `redraw` sets it from then on.
    m_syncNow->setEnabled(false);
    page->addLayout(titleRow(QStringLiteral("Online sync"), QStringLiteral("Keeps this computer and the central system in step."),
                             {refresh, m_syncNow}));
    m_body = new QVBoxLayout;
    m_body->setSpacing(16);
    page->addLayout(m_body);
    // Tops up the page's own spacing to a gap of 16: if that spacing were 10, this would add 6.
    page->addSpacing(16 - page->spacing());
    page->addWidget(conflictSection());
    page->addSpacing(16 - page->spacing());
    page->addWidget(bookingSection());
    page->addSpacing(16 - page->spacing());
    m_activity = new QVBoxLayout;
    m_activity->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_activity);
    page->addStretch(1);
    // Draws the page from empty members first, so it reads "Not linked" until the load started
    // below has answered. It has to follow the building of both sections and `m_activity`, all of
    // which it fills.
    redraw();
    spawn(this, _guard([this]() -> QCoro::Task<void> { co_await _load(); }));
}

SyncScreen::~SyncScreen() = default;

// An entity without a name here is shown under its own key, so a new kind from the backend still
// gets a readable row.
QString SyncScreen::_label(const QString &entity)
{
    if (entity == QLatin1String("patients"))
        return QStringLiteral("Patients");
    if (entity == QLatin1String("visits"))
        return QStringLiteral("Visits");
    if (entity == QLatin1String("appointments"))
        return QStringLiteral("Appointments");
    return entity;
}

QString SyncScreen::_when(const json::value *value)
{
    const std::optional<QDateTime> at = parseDate(jtext(value));
    // A missing value, one that isn't a string and one that can't be read as a date all give
    // "never".
    if (!value || !value->is_string() || !at || !at->isValid())
        return QStringLiteral("never");
    // Shown in this computer's time zone: 22:30 UTC reads as 00:30 of the next day where the clock
    // is two hours ahead.
    return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString SyncScreen::_sideText(const json::value *value)
{
    // A side with no record gives an empty pane rather than the word null.
    if (!value || value->is_null())
        return QString();
    if (value->is_object()) {
        QStringList lines;
        // One line for each top-level field, as "name: value". Nested values aren't opened up
        // here; `jtext` turns each into text.
        for (const auto &field : value->get_object())
            lines << QString::fromUtf8(field.key().data(), qsizetype(field.key().size())) + QStringLiteral(": ") + jtext(&field.value());
        return lines.join(QLatin1Char('\n'));
    }
    return jtext(value);
}

QString SyncScreen::_runMessage(const json::object &reply)
{
    const J r(reply);
    // With 3 sent, 1 conflict and 0 bookings this reads "Sync finished: 3 sent, 1 conflict(s), 0
    // new booking request(s)." The three values go in through one `arg` call, so a percent sign in
    // one can't be taken for a later placeholder.
    if (r["ok"].flag())
        return QStringLiteral("Sync finished: %1 sent, %2 conflict(s), %3 new booking request(s).")
            .arg(r["sent"].str(), r["conflicts"].str(), r["bookings"].str());
    // A sync that did not finish can come back as an ordinary reply, not an exception, so its
    // reason is read here, with a general text when none is given.
    const QString message = r["message"].str();
    return message.isEmpty() ? QStringLiteral("Sync did not finish.") : message;
}

QCoro::Task<void> SyncScreen::_guard(std::function<QCoro::Task<void>()> action)
{
    // `action` is held by value for as long as this coroutine runs, which keeps the captures of
    // the lambda coroutine passed in alive across its suspensions.
    try {
        co_await action();
    } catch (const ScreenClosed &) {
        // Caught ahead of the general handler so that it leaves without a redraw.
        throw;
    } catch (const ApiException &e) {
        m_message = (e.needsInternet() ? QStringLiteral("Offline. ") : QString()) + e.message;
        // Draws from the members as last loaded, so a failure adds its message and leaves the
        // earlier figures in place.
        redraw();
    } catch (...) {
        // A backend out of reach, a time limit or a reply cut short: said on the page too.
        m_message = failureText(std::current_exception());
        redraw();
    }
}

QCoro::Task<void> SyncScreen::_load()
{
    // Loads can overlap: Refresh, a finished sync and each change start one. The ticket is taken
    // before the first request so the order of starting decides which load may fill the page.
    const LoadTicket::Ticket ticket = m_loads.take();
    json::object status = co_await guarded(this, api()->getSyncStatus());
    json::object conflicts = co_await guarded(this, api()->getSyncConflicts());
    json::object bookings = co_await guarded(this, api()->getSyncBookings());
    json::object queue = co_await guarded(this, api()->getSyncQueue());
    // If a switch starts a second load while the first is waiting, the first ends here even when
    // its replies come last, and can't put old data over new. Nothing below suspends before the
    // redraw, so the check still holds while the members are written.
    if (!m_loads.isNewest(ticket))
        co_return;
    // Members change only after all four replies are in; a failure in the third request, say,
    // leaves the previous set whole.
    m_status = std::move(status);
    m_conflicts.clear();
    // Settled conflicts are dropped here, so the count badge, the list and the choice of the next
    // conflict all work on open ones only.
    for (const json::object &c : J(conflicts)["conflicts"].objects())
        if (J(c)["status"].str() == QLatin1String("OPEN"))
            m_conflicts.push_back(c);
    m_bookings.clear();
    // Requests in another state are left out; one marked as seen goes from the list once the
    // backend stops reporting it as NEW.
    for (const json::object &b : J(bookings)["bookings"].objects())
        if (J(b)["status"].str() == QLatin1String("NEW"))
            m_bookings.push_back(b);
    m_log = jl(J(queue)["log"].value());
    redraw();
}

QCoro::Task<void> SyncScreen::_run()
{
    const json::object reply = co_await guarded(this, api()->runSync());
    m_message = _runMessage(reply);
    // Shows the outcome straight away instead of after the four requests of the load that follows.
    // Should that load fail, `_guard` puts its failure in place of this message.
    redraw();
    co_await _load();
}

void SyncScreen::act(std::function<QCoro::Task<json::object>()> write)
{
    // `write` is moved into the lambda because the coroutine outlives this call. If the write
    // fails, the load is skipped and `_guard` redraws from the old `m_status`, which puts a switch
    // back to its stored position.
    spawn(this, _guard([this, write = std::move(write)]() -> QCoro::Task<void> {
        co_await guarded(this, write());
        co_await _load();
    }));
}

void SyncScreen::redraw()
{
    // Created before anything is emptied, while the control that has the focus is still in place,
    // and kept to the end of the rebuild.
    const KeepFocus keep(this);
    InstallCare::emptyLayout(m_body);
    // Follows the same flag as the status card, so a computer that isn't linked can't start a sync
    // from here.
    m_syncNow->setEnabled(J(m_status)["linked"].flag());
    m_body->addWidget(statusCard());
    if (m_message) {
        QLabel *text = wrapped(*m_message, TextRole::Body);
        text->setObjectName(QStringLiteral("syncMessage"));
        QPalette ink = text->palette();
        ink.setColor(QPalette::WindowText, KitColors::darkBlue);
        text->setPalette(ink);
        QFrame *box = webCard(text, 14);
        tintCard(box, KitColors::Tones::infoBox);
        box->setObjectName(QStringLiteral("messageBox"));
        m_body->addWidget(box);
    }
    m_body->addWidget(tiles());
    swapView(m_body, nullptr, sharing()); // shown at once, so the switch just pressed has its focus back
    showConflicts();
    showBookings();
    // Emptied and built again as a whole, like `m_body`; it has a layout of its own because the
    // two lasting sections stand between them.
    InstallCare::emptyLayout(m_activity);
    m_activity->addWidget(activity());
}

QWidget *SyncScreen::statusCard()
{
    const J s(m_status);
    const bool linked = s["linked"].flag();
    const bool online = s["online"].flag();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Not being linked outranks being online: a status with `online` true and `linked` false gives
    // the grey dot and "Not linked". The state word below makes the same choice in the same order,
    // and the two must stay in step.
    const QColor dot = !linked ? KitColors::grey : online ? KitColors::signalGreen : KitColors::warnAmber;
    auto *mark = new StateDot(dot);
    mark->setObjectName(QStringLiteral("stateDot"));
    // Makes the colour readable from outside, since `StateDot` keeps its own copy private.
    mark->setProperty("colour", dot);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel *word = kitText(!linked ? QStringLiteral("Not linked") : online ? QStringLiteral("Connected") : QStringLiteral("Offline"),
                           TextRole::CardTitle);
    word->setObjectName(QStringLiteral("stateWord"));
    column->addWidget(word);
    // The account and time appear only when linked; otherwise the line says how to link. A linked
    // computer that has not synced yet reads "last successful sync never".
    QLabel *detail = wrapped(linked ? QStringLiteral("Account %1 · last successful sync %2").arg(s["email"].str(), _when(s["lastSyncAt"].value()))
                                    : QStringLiteral("Choose \"Sign in online\" on the first screen (needs the internet once)."),
                             TextRole::Hint);
    detail->setObjectName(QStringLiteral("stateDetail"));
    column->addWidget(detail);
    if (s["needsSignIn"].flag()) {
        QLabel *expired = wrapped(QStringLiteral("The online sign-in expired. Sign in online again to continue syncing."), TextRole::Error);
        expired->setObjectName(QStringLiteral("signInExpired"));
        column->addWidget(expired);
    }
    const QString lastError = s["lastError"].str();
    // Both tests count: a null or missing error isn't a string, and an empty string would add a
    // blank red line.
    if (s["lastError"].isString() && !lastError.isEmpty()) {
        QLabel *error = wrapped(lastError, TextRole::Error);
        error->setObjectName(QStringLiteral("lastError"));
        column->addWidget(error);
    }
    row->addLayout(column, 1);
    QFrame *card = webCard(content, 18);
    card->setObjectName(QStringLiteral("statusCard"));
    return card;
}

QWidget *SyncScreen::tiles()
{
    const J s(m_status);
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const auto tile = [&](const QString &label, const char *key, Icon icon, const QColor &hue) {
        // The number is cut to a whole one before it is written, so 3.0 shows as "3".
        QWidget *t = stat(label, QString::number(qint64(s[key].num())), StatLook{.icon = icon, .hue = hue});
        t->setObjectName(QStringLiteral("tile:") + label);
        row->addWidget(t, 1);
    };
    tile(QStringLiteral("Waiting to send"), "pending", Icon::Upload, KitColors::FigureHues::blue);
    tile(QStringLiteral("Failed (will retry)"), "failed", Icon::Retry, KitColors::warnAmber);
    tile(QStringLiteral("Conflicts to resolve"), "conflictsOpen", Icon::Split, KitColors::red);
    return box;
}

QWidget *SyncScreen::sharing()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_head(QStringLiteral("What is shared online"),
                            QStringLiteral("Administrators only. Switch off anything this clinic keeps on this computer.")));
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // Before the first load `m_status` is empty, so this list is too and the hint below takes the
    // place of the switches.
    const Records settings = jl(J(m_status)["settings"].value());
    if (settings.empty())
        rows->addWidget(kitText(QStringLiteral("Nothing to show until this computer is linked."), TextRole::Hint));
    bool first = true;
    for (const json::object &setting : settings) {
        const J s(setting);
        const QString entity = s["entity"].str();
        if (!first)
            rows->addWidget(kitRule());
        first = false;
        // The stored state is given at construction, before the signal is connected, so drawing
        // the switch sends nothing to the backend.
        auto *toggle = new Switch(_label(entity), s["enabled"].flag());
        toggle->setObjectName(QStringLiteral("share:") + entity);
        connect(toggle, &QCheckBox::toggled, this, [this, entity](bool on) {
            // The last argument is the choice about sensitive details, and it is false here.
            // Switching patients off and on again therefore sends them as not shared, and the box
            // below has to be ticked anew.
            act([this, entity, on] { return api()->setSyncSharing(on, entity, false); });
        });
        rows->addWidget(toggle);
        // The extra choice belongs to patients alone and is offered only while they are shared.
        if (entity == QLatin1String("patients") && s["enabled"].flag()) {
            auto *sensitive = new TickBox(QStringLiteral("Also share sensitive details (ID number, address, allergies, next of kin)"));
            sensitive->setObjectName(QStringLiteral("shareSensitive"));
            // Must stay ahead of `connect`. Otherwise ticking the box here would count as a
            // change, send a write, load and redraw, and the new box would start the same round
            // again.
            sensitive->setChecked(s["includeSensitive"].flag());
            connect(sensitive, &QCheckBox::toggled, this, [this](bool on) {
                // Sends patients as shared because this box exists only while they are; only the
                // last argument follows the tick.
                act([this, on] { return api()->setSyncSharing(true, QStringLiteral("patients"), on); });
            });
            auto *indent = new QHBoxLayout;
            indent->setContentsMargins(44, 0, 0, 0);
            indent->addWidget(sensitive);
            rows->addLayout(indent);
        }
    }
    QFrame *card = webCard(content, 16);
    card->setObjectName(QStringLiteral("sharingCard"));
    column->addWidget(card);
    return box;
}

namespace {

// A list in the scrolling page: as tall as its cards, up to about six, then it scrolls its own.
void fitList(CardList *list)
{
    constexpr int kTallest = 420;
    // The frame is counted at top and bottom: cards of 150 with a frame of 1 give 152, while cards
    // of 600 are held at 420 and scroll.
    list->setFixedHeight(std::min(list->cardsHeight() + 2 * list->frameWidth(), kTallest));
}

} // namespace

QWidget *SyncScreen::conflictSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // This label, the empty state, the list and the detail layout are kept as members because the
    // section is built once and `showConflicts` only updates them.
    m_conflictCount = webBadge(QStringLiteral("0"));
    m_conflictCount->setObjectName(QStringLiteral("conflictCount"));
    column->addWidget(_head(QStringLiteral("Conflicts"), QStringLiteral("Both versions are kept; a person decides."), m_conflictCount));
    m_noConflicts = _empty(QStringLiteral("No conflicts. Everything agrees."), Icon::Check, KitColors::signalGreen, QStringLiteral("noConflicts"));
    column->addWidget(m_noConflicts);
    CardSpec spec;
    spec.title = [](const json::object &c) { return QStringLiteral("%1 record %2").arg(_label(J(c)["entity"].str()), J(c)["entityId"].str()); };
    // Cards show only their title; the two versions appear in the detail under the list.
    spec.lineCount = 0;
    spec.icon = [](const json::object &) { return QPair<Icon, QColor>(Icon::Split, KitColors::red); };
    // Compared afresh each time the list asks, so changing `m_chosenConflict` moves the highlight
    // without setting the records again. With nothing chosen, no id matches.
    spec.highlight = [this](const json::object &c) { return m_chosenConflict == J(c)["id"].str(); };
    spec.onTap = [this](int, const json::object &c) {
        m_chosenConflict = J(c)["id"].str();
        // The records haven't changed, so a repaint is enough to move the highlight. Only the
        // detail is rebuilt, and the list that made this call is left as it is.
        m_conflictList->viewport()->update();
        showConflict();
    };
    spec.alike = true;
    m_conflictList = new CardList(spec);
    m_conflictList->setObjectName(QStringLiteral("conflictList"));
    column->addWidget(m_conflictList);
    m_conflictDetail = new QVBoxLayout;
    m_conflictDetail->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_conflictDetail);
    return box;
}

void SyncScreen::showConflicts()
{
    m_conflictCount->setText(QString::number(m_conflicts.size()));
    // The empty state and the list take turns: exactly one of them is set visible.
    m_noConflicts->setVisible(m_conflicts.empty());
    m_conflictList->setVisible(!m_conflicts.empty());
    // The chosen conflict stays chosen while it is open; once settled, the first one is.
    const auto open = [this](const QString &id) {
        return std::any_of(m_conflicts.begin(), m_conflicts.end(), [&id](const json::object &c) { return J(c)["id"].str() == id; });
    };
    // With conflict 7 chosen and now settled, and 8 and 9 left, 8 becomes the chosen one; with
    // none left the choice is cleared.
    if (!m_chosenConflict || !open(*m_chosenConflict))
        m_chosenConflict = m_conflicts.empty() ? std::nullopt : std::optional<QString>(J(m_conflicts.front())["id"].str());
    // Comes after the choice is settled, so the highlight asks about an id that is in the list,
    // and before `fitList`, which measures the cards.
    m_conflictList->setRecords(m_conflicts);
    fitList(m_conflictList);
    showConflict();
}

void SyncScreen::showConflict()
{
    // Emptied before the search, so the detail of a settled conflict doesn't stay when nothing is
    // left to show.
    InstallCare::emptyLayout(m_conflictDetail);
    const auto chosen = std::find_if(m_conflicts.begin(), m_conflicts.end(),
                                     [this](const json::object &c) { return m_chosenConflict == J(c)["id"].str(); });
    if (chosen == m_conflicts.end())
        return;
    const J c(*chosen);
    // The buttons capture this copy of the id. The record itself belongs to `m_conflicts`, which a
    // later load clears while the old buttons may still exist.
    const QString id = c["id"].str();
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    QLabel *title = kitText(QStringLiteral("%1 record %2").arg(_label(c["entity"].str()), c["entityId"].str()), TextRole::ListTitle);
    title->setObjectName(QStringLiteral("conflictTitle"));
    inner->addWidget(title);
    auto *panes = new QHBoxLayout;
    panes->setSpacing(12);
    // Builds one version's card and adds it to `panes`; equal stretch gives both the same share of
    // the width. It captures by reference, so it can only be used within this method.
    const auto pane = [&](const QString &heading, const json::value *side, const KitColors::Tone &tone, const QString &name) {
        auto *paneContent = new QWidget;
        auto *paneColumn = new QVBoxLayout(paneContent);
        paneColumn->setContentsMargins(0, 0, 0, 0);
        paneColumn->setSpacing(4);
        paneColumn->addWidget(kitText(heading, TextRole::Caption));
        QLabel *text = wrapped(_sideText(side), TextRole::Value);
        text->setObjectName(name);
        // Lets the user select and copy values from either side with the mouse.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        paneColumn->addWidget(text);
        QFrame *paneCard = webCard(paneContent, 10);
        tintCard(paneCard, tone);
        panes->addWidget(paneCard, 1);
    };
    pane(QStringLiteral("This computer"), c["local"].value(), KitColors::Tones::infoBox, QStringLiteral("localSide"));
    pane(QStringLiteral("Online"), c["remote"].value(), KitColors::Tones::successBox, QStringLiteral("remoteSide"));
    inner->addLayout(panes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Neither button removes the card itself. `act` loads again after the answer, and the conflict
    // goes when it is no longer OPEN, at which point `showConflicts` picks the next.
    QPushButton *keep = btn(QStringLiteral("Keep this computer's version"), [this, id] {
        act([this, id] { return api()->resolveSyncConflict(QStringLiteral("KEEP_LOCAL"), id); });
    });
    keep->setObjectName(QStringLiteral("keepLocal"));
    QPushButton *accept = btn(QStringLiteral("Accept the online version"), [this, id] {
        act([this, id] { return api()->resolveSyncConflict(QStringLiteral("ACCEPTED_ONLINE"), id); });
    }, BtnOptions{.primary = true});
    accept->setObjectName(QStringLiteral("acceptOnline"));
    buttons->addWidget(keep);
    buttons->addWidget(accept);
    inner->addLayout(buttons);
    QFrame *card = webCard(content, 16);
    card->setObjectName(QStringLiteral("conflict:") + id);
    m_conflictDetail->addWidget(card);
}

QWidget *SyncScreen::bookingSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Only a starting text; `showBookings` writes the real count in the same "%1 new" form.
    m_bookingCount = webBadge(QStringLiteral("0 new"));
    m_bookingCount->setObjectName(QStringLiteral("bookingCount"));
    column->addWidget(_head(QStringLiteral("Online booking requests"), QStringLiteral("Patients who asked for a visit through the website."),
                            m_bookingCount));
    m_noBookings = _empty(QStringLiteral("No new booking requests."), Icon::Inbox, KitColors::grey, QStringLiteral("noBookings"));
    column->addWidget(m_noBookings);
    CardSpec spec;
    spec.title = [](const json::object &b) {
        const J p = J(b)["payload"];
        // A request without a name still gets a title, so its card can be told apart as a booking
        // and marked as seen.
        return p["patientName"].has() ? p["patientName"].str() : QStringLiteral("Patient");
    };
    spec.lines = [](const json::object &b) {
        const J p = J(b)["payload"];
        // Time and reason share one line; trimming removes the joining space when either of them
        // is empty.
        return QStringList{(p["scheduledFor"].str() + QLatin1Char(' ') + p["reason"].str()).trimmed()};
    };
    spec.icon = [](const json::object &) { return QPair<Icon, QColor>(Icon::Calendar, KitColors::blue); };
    spec.action = [](const json::object &) { return QStringLiteral("Mark seen"); };
    spec.onAction = [this](int, const json::object &b) {
        // Copied out of the record because the write runs on after this call, when a load may
        // already have replaced the list.
        const QString id = J(b)["cloudAppointmentId"].str();
        act([this, id] { return api()->acknowledgeSyncBooking(id); });
    };
    spec.alike = true;
    m_bookingList = new CardList(spec);
    m_bookingList->setObjectName(QStringLiteral("bookingList"));
    column->addWidget(m_bookingList);
    return box;
}

void SyncScreen::showBookings()
{
    m_bookingCount->setText(QStringLiteral("%1 new").arg(m_bookings.size()));
    m_noBookings->setVisible(m_bookings.empty());
    m_bookingList->setVisible(!m_bookings.empty());
    // The records go in before `fitList`, which takes the height from the cards now in the list.
    m_bookingList->setRecords(m_bookings);
    fitList(m_bookingList);
}

QWidget *SyncScreen::activity()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_head(QStringLiteral("Recent sync activity")));
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    if (m_log.empty())
        rows->addWidget(kitText(QStringLiteral("No activity yet."), TextRole::Hint));
    // With 14 entries the first 10 are shown, with 3 all 3, in the order the backend gave. The
    // type is named for `min` because an int and a list size are different types and it wouldn't
    // compile without it.
    for (int i = 0; i < std::min<qsizetype>(kLogShown, m_log.size()); ++i) {
        const J entry(m_log.at(i));
        // Lines go between entries, so the first has none above it.
        if (i > 0)
            rows->addWidget(kitRule());
        const QString direction = entry["direction"].str();
        const QString lower = direction.toLower();
        // Letter case is ignored: "PUSH" gives the up arrow and "pull" the down arrow. A direction
        // with neither word, even an empty one, counts as down.
        const bool up = lower.contains(QLatin1String("up")) || lower.contains(QLatin1String("push"));
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("logRow"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        QLabel *arrow = iconLabel(up ? Icon::ArrowUp : Icon::ArrowDown, KitColors::grey);
        arrow->setObjectName(up ? QStringLiteral("arrowUp") : QStringLiteral("arrowDown"));
        row->addWidget(arrow);
        // The direction and the outcome below are backend text on a single line, so each is cut at
        // a short limit to keep the row usable.
        QLabel *dir = kitText(clipText(direction, 200), TextRole::Value);
        dir->setObjectName(QStringLiteral("logDirection"));
        row->addWidget(dir);
        QLabel *outcome = webBadge(clipText(entry["outcome"].str(), 200));
        outcome->setObjectName(QStringLiteral("logOutcome"));
        row->addWidget(outcome);
        row->addStretch(1);
        // An entry whose time is missing or can't be read shows "never", as `_when` does for the
        // last sync.
        QLabel *at = kitText(_when(entry["at"].value()), TextRole::Note);
        at->setObjectName(QStringLiteral("logAt"));
        row->addWidget(at);
        rows->addWidget(line);
    }
    QFrame *card = webCard(content, 16);
    card->setObjectName(QStringLiteral("activityCard"));
    column->addWidget(card);
    return box;
}
