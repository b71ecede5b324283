/*
 * Shows staff chat in four tabs: the whole site, departments, direct messages and calls. Handlers
 * and finished loads change the members, then call _redraw, which chooses the page and fills it
 * from them. Conversation loads are numbered and checked against what is open when they return,
 * because a timer, tab changes and selections can have several running at once. Sending and
 * deleting go through _settle, which reads the backend again when it is unclear whether a write
 * took effect. showStaffComms holds the panel in a frameless dialog and completes when that
 * closes.
 */
#include "screens/chat/staff_comms.h"

#include "core/api/desktop_api.h"
#include "core/api/request_key.h"
#include "core/async.h"
#include "core/json_view.h"
#include "core/platform/alert_sound.h"
#include "core/session.h"
#include "kit/card_list.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/uncertain_write.h"
#include "screens/chat/chat_rules.h"
#include "screens/chat/message_list.h"
#include "screens/chat/staff_calls.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kNoSite = QStringLiteral("Your account is not tied to a site, so chat is unavailable.");

// These are page indexes of m_body, so their order has to match the addWidget calls in the
// constructor.
enum BodyPage { ConversationPage, DepartmentsPage, StaffPage, CallsPage };
// Page indexes of m_conversationState, in the order _buildConversation adds the pages.
enum ConversationState { SpinnerState, EmptyState, MessagesState };

// Names a conversation in m_applied. The prefixes keep a department and a colleague with the same
// id apart: id 7 gives "dept:7" for one and "dm:7" for the other. The site has a single
// conversation, so its id is ignored.
QString keyOf(StaffCommsPanel::Tab tab, const QString &id)
{
    switch (tab) {
    case StaffCommsPanel::Tab::Site: return QStringLiteral("site");
    case StaffCommsPanel::Tab::Dept: return QStringLiteral("dept:") + id;
    default: return QStringLiteral("dm:") + id;
    }
}

QLineEdit *searchField(const QString &hint, const QString &name)
{
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->addAction(KitIcons::icon(Icon::Search, KitColors::grey), QLineEdit::LeadingPosition);
    return field;
}

} // namespace

// Builds every page up front and switches between them later. _redraw reaches into widgets of all
// the pages, so it can run only after the last builder. The first site load follows it and brings
// up the spinner.
StaffCommsPanel::StaffCommsPanel(DesktopApi *api, std::function<void()> close, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_close(std::move(close))
{
    setObjectName(QStringLiteral("staffCommsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addWidget(_buildTabs());
    column->addWidget(kitRule());
    m_errorLine = kitText(QString(), TextRole::Error);
    m_errorLine->setObjectName(QStringLiteral("chatError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setContentsMargins(12, 6, 12, 0);
    column->addWidget(m_errorLine);

    m_backRow = new QWidget;
    auto *back = new QHBoxLayout(m_backRow);
    back->setContentsMargins(8, 6, 12, 6);
    auto *backButton = new QPushButton;
    backButton->setObjectName(QStringLiteral("chatBack"));
    backButton->setProperty("kit", "iconBtn");
    backButton->setIcon(KitIcons::icon(Icon::ChevronLeft, KitColors::ink));
    backButton->setToolTip(QStringLiteral("Back"));
    connect(backButton, &QPushButton::clicked, this, &StaffCommsPanel::back);
    back->addWidget(backButton);
    m_backTitle = kitText(QString(), TextRole::ListTitle);
    m_backTitle->setObjectName(QStringLiteral("chatBackTitle"));
    back->addWidget(m_backTitle, 1);
    auto *backColumn = new QVBoxLayout;
    backColumn->setContentsMargins(0, 0, 0, 0);
    backColumn->setSpacing(0);
    auto *backHolder = new QWidget;
    backHolder->setLayout(backColumn);
    backColumn->addWidget(m_backRow);
    backColumn->addWidget(kitRule());
    column->addWidget(backHolder);
    // From here the member means the holder, not the row alone, so hiding it in _redraw also hides
    // the rule under the row.
    m_backRow = backHolder;

    m_body = new QStackedWidget;
    m_body->addWidget(_buildConversation());
    m_body->addWidget(_buildDepartments());
    m_body->addWidget(_buildStaff());
    m_body->addWidget(_buildCalls());
    column->addWidget(m_body, 1);

    // The timer runs on every tab; _refresh decides whether there is a conversation to reload.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &StaffCommsPanel::_refresh);
    m_refresh->start();
    _redraw();
    spawn(this, _loadSite(true));
}

StaffCommsPanel::~StaffCommsPanel() { m_refresh->stop(); }

QWidget *StaffCommsPanel::_buildHeader()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("chatTitleBar"));
    bar->setProperty("kit", "accentBar");
    // Qt then fills the bar with the palette's Window colour, set just below.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, KitColors::runningBlue);
    palette.setColor(QPalette::WindowText, KitColors::white);
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 8, 10);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Message, KitColors::white).pixmap(18, 18));
    row->addWidget(icon);
    auto *title = plainLabel(QStringLiteral("Staff Comms"));
    title->setObjectName(QStringLiteral("chatTitle"));
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setPalette(palette);
    row->addWidget(title, 1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("chatClose"));
    close->setProperty("kit", "iconBtn");
    close->setFlat(true);
    close->setIcon(KitIcons::icon(Icon::Close, KitColors::white));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    row->addWidget(close);
    return bar;
}

QWidget *StaffCommsPanel::_buildTabs()
{
    auto *tabs = new QWidget;
    auto *row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The order matters: _redraw pairs the buttons with its own lists of tabs and icons by index.
    const QList<QPair<QString, Tab>> names{{QStringLiteral("Site"), Tab::Site}, {QStringLiteral("Departments"), Tab::Dept},
                                           {QStringLiteral("Direct"), Tab::Dm}, {QStringLiteral("Calls"), Tab::Calls}};
    for (const auto &[label, tab] : names) {
        auto *button = new QPushButton(label);
        // The object name is made from the label, as in chatTabSite or chatTabDirect, so rewording
        // a label also renames the button.
        button->setObjectName(QStringLiteral("chatTab") + label);
        button->setProperty("kit", "tab");
        button->setCheckable(true);
        button->setFlat(true);
        button->setIconSize(QSize(18, 18));
        button->setMinimumHeight(48);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tab is copied into the handler, because the loop's own name refers to the local
        // list, which is gone when the button is clicked.
        connect(button, &QPushButton::clicked, this, [this, tab = tab] { setTab(tab); });
        row->addWidget(button, 1);
        m_tabButtons << button;
    }
    return tabs;
}

// One page serves the site, department and direct conversations; _redraw changes its messages and
// its placeholder. The input row lies outside the stacked states, so it stays in view during
// loading and for an empty conversation.
QWidget *StaffCommsPanel::_buildConversation()
{
    m_conversationPage = new QWidget;
    auto *column = new QVBoxLayout(m_conversationPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_conversationState = new QStackedWidget;
    auto *spinnerPage = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    m_spinner = new Spinner;
    m_spinner->setObjectName(QStringLiteral("chatSpinner"));
    spinnerColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_conversationState->addWidget(spinnerPage);
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(KitIcons::icon(Icon::Message, KitColors::faintText).pixmap(40, 40));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    QLabel *noMessages = kitText(QStringLiteral("No messages yet"), TextRole::Hint);
    noMessages->setObjectName(QStringLiteral("chatEmpty"));
    emptyColumn->addWidget(noMessages, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(kitText(QStringLiteral("Start the conversation!"), TextRole::Note), 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_conversationState->addWidget(emptyPage);
    m_messages = new MessageList;
    // The id is captured by value, since the reference passed in need not last as long as the
    // deletion.
    m_messages->onDelete = [this](const QString &id) { m_deleting.of(id)->start(this, [this, id] { return _delete(id); }); };
    m_conversationState->addWidget(m_messages);
    column->addWidget(m_conversationState, 1);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(10, 8, 10, 10);
    m_input = new QLineEdit;
    m_input->setObjectName(QStringLiteral("chatInput"));
    // The send button follows every keystroke; nothing else is redrawn for it.
    connect(m_input, &QLineEdit::textChanged, this,
            [this] { m_sendButton->setEnabled(!m_sending && !m_input->text().trimmed().isEmpty()); });
    // Enter does not depend on the send button being enabled, so _send itself turns away blank
    // text. Both ways of sending go through the same m_sendGuard.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { m_sendGuard.start(this, [this] { return _send(); }); });
    inputRow->addWidget(m_input, 1);
    m_sendButton = new QPushButton;
    m_sendButton->setObjectName(QStringLiteral("chatSend"));
    m_sendButton->setProperty("kit", "btn");
    m_sendButton->setProperty("variant", "primary");
    m_sendButton->setIcon(KitIcons::icon(Icon::Send, KitColors::white));
    m_sendButton->setToolTip(QStringLiteral("Send"));
    connect(m_sendButton, &QPushButton::clicked, this, [this] { m_sendGuard.start(this, [this] { return _send(); }); });
    inputRow->addWidget(m_sendButton);
    column->addLayout(inputRow);
    return m_conversationPage;
}

QWidget *StaffCommsPanel::_buildDepartments()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 0);
    m_deptSearchField = searchField(QStringLiteral("Search departments…"), QStringLiteral("chatDeptSearch"));
    // Typing filters the departments already loaded and sends no request.
    connect(m_deptSearchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_deptSearch = text;
        _redraw();
    });
    column->addWidget(m_deptSearchField);
    CardSpec spec;
    spec.title = [](const json::object &d) { return J(d)["name"].str(); };
    // A department without a code gets no second line at all, rather than a blank one.
    spec.lines = [](const json::object &d) { return J(d)["code"].has() ? QStringList{J(d)["code"].str()} : QStringList(); };
    spec.fitLines = true;
    spec.icon = [](const json::object &) { return qMakePair(Icon::Tag, KitColors::grey); };
    spec.onTap = [this](int, const json::object &d) { selectDepartment(d); };
    m_departmentList = new CardList(spec);
    m_departmentList->setObjectName(QStringLiteral("chatDepartments"));
    m_departmentList->setEmptyText(QStringLiteral("No departments found"));
    column->addWidget(m_departmentList, 1);
    return page;
}

QWidget *StaffCommsPanel::_buildStaff()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 0);
    m_staffSearchField = searchField(QStringLiteral("Search staff…"), QStringLiteral("chatStaffSearch"));
    // This text is shared with the directory search on the Calls tab, so a filter typed here
    // applies there too.
    connect(m_staffSearchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_staffSearch = text;
        _redraw();
    });
    column->addWidget(m_staffSearchField);
    CardSpec spec;
    spec.title = [](const json::object &s) { return J(s)["full_name"].str(); };
    spec.lines = [](const json::object &s) {
        // The department is preferred; the role in words stands in for it when the record has
        // none.
        return QStringList{J(s)["department"].has() ? J(s)["department"].str() : chatrules::roleWords(J(s)["role"].str())};
    };
    spec.avatar = [](const json::object &s) { return CardAvatar{chatrules::initials(J(s)["full_name"].str()), KitColors::Tones::blue}; };
    spec.buttons = [](const json::object &) {
        return QList<CardButton>{CardButton{QStringLiteral("Message"), true, false, Icon::Message, KitColors::runningBlue}};
    };
    // The card has a single button, so its index is ignored. Pressing it does the same as tapping
    // the card.
    spec.onButton = [this](int, const json::object &s, int) { selectColleague(s); };
    spec.onTap = [this](int, const json::object &s) { selectColleague(s); };
    m_staffList = new CardList(spec);
    m_staffList->setObjectName(QStringLiteral("chatStaff"));
    m_staffList->setEmptyText(QStringLiteral("No staff found"));
    column->addWidget(m_staffList, 1);
    return page;
}

QWidget *StaffCommsPanel::_buildCalls()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(10, 6, 10, 0);
    auto *switcher = new QHBoxLayout;
    m_directoryButton = new QPushButton(QStringLiteral("Staff directory"));
    m_directoryButton->setObjectName(QStringLiteral("chatDirectory"));
    m_historyButton = new QPushButton(QStringLiteral("Call history"));
    m_historyButton->setObjectName(QStringLiteral("chatHistory"));
    for (QPushButton *b : {m_directoryButton, m_historyButton}) {
        b->setProperty("kit", "textBtn");
        b->setFlat(true);
        switcher->addWidget(b, 1);
    }
    // The view is switched before loading, so the page changes at once with the records held so
    // far. _loadStaff returns early when the staff are already there, while the history button
    // below fetches anew on each press.
    connect(m_directoryButton, &QPushButton::clicked, this, [this] {
        m_historyView = false;
        _redraw();
        spawn(this, _loadStaff());
    });
    connect(m_historyButton, &QPushButton::clicked, this, [this] {
        m_historyView = true;
        _redraw();
        spawn(this, _loadHistory());
    });
    column->addLayout(switcher);
    m_callsBody = new QStackedWidget;

    auto *directory = new QWidget;
    auto *directoryColumn = new QVBoxLayout(directory);
    directoryColumn->setContentsMargins(0, 0, 0, 0);
    m_directorySearchField = searchField(QStringLiteral("Search staff…"), QStringLiteral("chatDirectorySearch"));
    // Writes the same m_staffSearch as the field on the Direct tab; _redraw then copies the text
    // into the other field.
    connect(m_directorySearchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_staffSearch = text;
        _redraw();
    });
    directoryColumn->addWidget(m_directorySearchField);
    CardSpec spec;
    spec.title = [](const json::object &s) { return J(s)["full_name"].str(); };
    spec.lines = [](const json::object &s) {
        const QString role = chatrules::roleWords(J(s)["role"].str());
        // Unlike the Direct tab, the role is shown here in any case, with the department after it
        // when there is one.
        return QStringList{J(s)["department"].has() ? role + QStringLiteral(" · ") + J(s)["department"].str() : role};
    };
    spec.avatar = [](const json::object &s) { return CardAvatar{chatrules::initials(J(s)["full_name"].str()), KitColors::Tones::blue}; };
    spec.buttons = [](const json::object &) {
        return QList<CardButton>{CardButton{QStringLiteral("Call"), true, false, Icon::Phone, KitColors::signalGreen}};
    };
    spec.onButton = [this](int, const json::object &s, int) { spawn(this, _call(s)); };
    m_directoryList = new CardList(spec);
    m_directoryList->setObjectName(QStringLiteral("chatDirectoryList"));
    m_directoryList->setEmptyText(QStringLiteral("No staff found"));
    directoryColumn->addWidget(m_directoryList, 1);
    m_callsBody->addWidget(directory);

    CardSpec history;
    // The title is the other party. A call is outgoing when its caller_id is the signed-in user:
    // for user 5, caller_id 5 shows callee_name, and any other id shows caller_name. Without a
    // user id in the token, all calls are shown as incoming.
    history.title = [this](const json::object &c) {
        const bool outgoing = _me() && J(c)["caller_id"].str() == *_me();
        return J(c)[outgoing ? "callee_name" : "caller_name"].str();
    };
    history.lines = [](const json::object &c) {
        return QStringList{J(c)["status"].str() + QStringLiteral(" · ") + jd(jf(c, "created_at"), true)};
    };
    history.icon = [this](const json::object &c) {
        const bool outgoing = _me() && J(c)["caller_id"].str() == *_me();
        // Only "ended" is green; every other status, such as declined or missed, is red.
        const QColor color = J(c)["status"].str() == QLatin1String("ended") ? KitColors::Tones::solidGreen.bg : KitColors::red;
        return qMakePair(outgoing ? Icon::ArrowUp : Icon::ArrowDown, color);
    };
    history.buttons = [](const json::object &) {
        return QList<CardButton>{CardButton{QStringLiteral("Delete"), true, true, Icon::Trash, KitColors::grey}};
    };
    history.onButton = [this](int, const json::object &c, int) {
        const QString id = J(c)["id"].str();
        // The prefix keeps this entry of m_deleting apart from that of a chat message with the
        // same id: message 12 uses "12", call 12 uses "call:12".
        m_deleting.of(QStringLiteral("call:") + id)->start(this, [this, id] { return _deleteHistory(id); });
    };
    m_historyList = new CardList(history);
    m_historyList->setObjectName(QStringLiteral("chatHistoryList"));
    m_historyList->setEmptyText(QStringLiteral("No calls yet"));
    // Added second, so the history is page 1 and the directory page 0, the indexes _redraw uses
    // for m_historyView.
    m_callsBody->addWidget(m_historyList);
    column->addWidget(m_callsBody, 1);
    return page;
}

// The site and the user are read from the access token at each use and not stored, so a replaced
// token counts from the next call. Either can be absent, and callers have to allow for that.
std::optional<QString> StaffCommsPanel::_site() const { return chatrules::siteIdOf(api()->accessToken()); }
std::optional<QString> StaffCommsPanel::_me() const { return userIdFromToken(api()->accessToken()); }

// On the Calls tab this gives the direct messages, which _redraw does not show there.
const Records &StaffCommsPanel::conversation() const
{
    return m_tab == Tab::Site ? m_site : (m_tab == Tab::Dept ? m_dept : m_dm);
}

// The writable form of conversation(); the two must choose the same list.
Records &StaffCommsPanel::_current() { return m_tab == Tab::Site ? m_site : (m_tab == Tab::Dept ? m_dept : m_dm); }

// Switches the tab and starts what it needs. The chosen department and colleague are kept, so
// returning to a tab shows the conversation that was open there, brought up to date by the next
// timer tick. The site conversation is loaded again with the spinner on each visit.
void StaffCommsPanel::setTab(Tab tab)
{
    m_tab = tab;
    _redraw();
    switch (tab) {
    case Tab::Site: spawn(this, _loadSite(true)); break;
    case Tab::Dept: spawn(this, _loadDepts()); break;
    case Tab::Dm: spawn(this, _loadStaff()); break;
    case Tab::Calls:
        spawn(this, _loadHistory());
        spawn(this, _loadStaff());
        break;
    }
}

// The old messages are cleared before the redraw, so that they never appear under the new
// department's name while its own are loading.
void StaffCommsPanel::selectDepartment(const json::object &department)
{
    m_department = department;
    m_dept.clear();
    _redraw();
    spawn(this, _loadDept(true));
}

void StaffCommsPanel::selectColleague(const json::object &colleague)
{
    // Copied first, because _redraw refills the staff list and the parameter should not be relied
    // on after that.
    m_colleague = colleague;
    m_dm.clear();
    _redraw();
    spawn(this, _loadDm(true));
}

// Returns from an open conversation to the list of its tab. With the selection gone, a load still
// on its way fails the open test in _loadConversation and its messages are dropped.
void StaffCommsPanel::back()
{
    if (m_tab == Tab::Dept) {
        m_department.reset();
        m_dept.clear();
    } else if (m_tab == Tab::Dm) {
        m_colleague.reset();
        m_dm.clear();
    }
    _redraw();
}

QCoro::Task<void> StaffCommsPanel::_loadSite(bool spinner)
{
    const std::optional<QString> site = _site();
    // Without a site no request is made. Of the three conversation loads only this one says so;
    // the other two return silently.
    if (!site) {
        m_error = kNoSite;
        _redraw();
        co_return;
    }
    co_await _loadConversation(Tab::Site, QString(), ApiPath("/api/site-chat/messages"), Query{{QStringLiteral("siteId"), *site}}, spinner);
}

QCoro::Task<void> StaffCommsPanel::_loadDept(bool spinner)
{
    const std::optional<QString> site = _site();
    if (!site || !m_department)
        co_return;
    // The id is read before the request and passed along, so the reply stays tied to this
    // department even if the user opens another in the meantime.
    const QString id = J(*m_department)["id"].str();
    co_await _loadConversation(Tab::Dept, id, ApiPath("/api/site-chat/messages"),
                               Query{{QStringLiteral("siteId"), *site}, {QStringLiteral("departmentId"), id}}, spinner);
}

QCoro::Task<void> StaffCommsPanel::_loadDm(bool spinner)
{
    const std::optional<QString> site = _site();
    if (!site || !m_colleague)
        co_return;
    // As for a department, this id marks whose conversation the reply belongs to; here it is sent
    // as dmWith.
    const QString id = J(*m_colleague)["id"].str();
    co_await _loadConversation(Tab::Dm, id, ApiPath("/api/site-chat/messages"),
                               Query{{QStringLiteral("siteId"), *site}, {QStringLiteral("dmWith"), id}}, spinner);
}

// Loads one conversation and puts it in place of the held list, if it is still wanted when the
// reply comes. With spinner set, as on opening, the messages give way to the spinner; timer
// refreshes pass false and leave them on view. The id and query are values because the selection
// can change during the request.
QCoro::Task<void> StaffCommsPanel::_loadConversation(Tab tab, QString id, ApiPath path, Query query, bool spinner)
{
    const QString key = keyOf(tab, id);
    // Taken before the request, so the numbers follow the order in which loads were started, not
    // the order in which they are answered.
    const quint64 number = ++m_loadCounter;
    if (spinner) {
        m_loading = true;
        _redraw();
    }
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), std::move(path), std::move(query)));
    if (spinner) {
        m_loading = false;
    }
    // Applied only while this conversation is open and no newer load of it was applied: an old
    // poll never puts one department's messages under another.
    const bool open = (tab == Tab::Site) || (tab == Tab::Dept && m_department && J(*m_department)["id"].str() == id)
                      || (tab == Tab::Dm && m_colleague && J(*m_colleague)["id"].str() == id);
    // Example: loads 7 and 8 of one conversation are both running. If 8 is answered first,
    // m_applied holds 8, and reply 7 is dropped because 8 > 7. If 7 is answered first, both are
    // applied in turn. The redraw is still needed, to take the spinner away.
    if (!open || m_applied.value(key) > number) {
        _redraw();
        co_return;
    }
    // A failed load leaves the messages already held and does not touch m_applied, so an earlier
    // load still running may yet be applied. Only the site's failure reaches the error line.
    if (got.failure) {
        if (tab == Tab::Site)
            m_error = failureText(got.failure);
        _redraw();
        co_return;
    }
    m_applied[key] = number;
    Records next = rows(*got.value);
    Records &held = tab == Tab::Site ? m_site : (tab == Tab::Dept ? m_dept : m_dm);
    // Compared before the held list is replaced below, which is the last moment both lists exist.
    // A load with the spinner does not beep, since opening a conversation brings in messages that
    // are not news.
    if (!spinner && chatrules::beepIfNew(held, next, _me()))
        AlertSound::playOnce();
    held = std::move(next);
    if (tab == Tab::Site)
        m_error.reset();
    _redraw();
    _toEnd();
}

// Fetches the departments once and keeps them as long as the panel lives. An empty or failed
// result leaves the list empty, so the next visit to the tab tries again. A failure is not shown.
QCoro::Task<void> StaffCommsPanel::_loadDepts()
{
    const std::optional<QString> site = _site();
    if (!m_departments.empty() || !site)
        co_return;
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/site-chat/departments"),
                                                              Query{{QStringLiteral("siteId"), *site}}));
    if (got.value) {
        m_departments = rows(*got.value);
        _redraw();
    }
}

// Fills the one staff list used by both the Direct and the Calls tab, so whichever opens first
// loads it for the other. It is kept and retried in the same way as the departments.
QCoro::Task<void> StaffCommsPanel::_loadStaff()
{
    const std::optional<QString> site = _site();
    if (!m_staff.empty() || !site)
        co_return;
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/site-chat/staff"),
                                                              Query{{QStringLiteral("siteId"), *site}}));
    if (got.value) {
        m_staff = rows(*got.value);
        _redraw();
    }
}

// Fetched on every call, since calls are added while the panel is open. A failure keeps the
// records shown before.
QCoro::Task<void> StaffCommsPanel::_loadHistory()
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/site-chat/calls/history")));
    if (got.value) {
        m_history = rows(*got.value);
        _redraw();
    }
}

// Reloads the open conversation without the spinner. The Calls tab, and the department and staff
// lists while nothing is selected, are not refreshed by the timer.
void StaffCommsPanel::_refresh()
{
    if (m_tab == Tab::Site)
        spawn(this, _loadSite(false));
    else if (m_tab == Tab::Dept && m_department)
        spawn(this, _loadDept(false));
    else if (m_tab == Tab::Dm && m_colleague)
        spawn(this, _loadDm(false));
}

// Gives the parameters that the load functions use, so the check after an unclear write reads the
// same conversation the write was meant for. With nothing selected it falls back to the whole
// site.
Query StaffCommsPanel::_conversationQuery(Tab tab, const QString &site) const
{
    if (tab == Tab::Dept && m_department)
        return Query{{QStringLiteral("siteId"), site}, {QStringLiteral("departmentId"), J(*m_department)["id"].str()}};
    if (tab == Tab::Dm && m_colleague)
        return Query{{QStringLiteral("siteId"), site}, {QStringLiteral("dmWith"), J(*m_colleague)["id"].str()}};
    return Query{{QStringLiteral("siteId"), site}};
}

namespace {

// The checks after a deletion use the negated result: an id no longer in the list means the
// deletion went through.
bool holdsId(const Records &records, const QString &id)
{
    return std::any_of(records.begin(), records.end(), [&id](const json::object &r) { return J(r)["id"].str() == id; });
}

} // namespace

// Decides whether a write counts as done, and tells the user when it did not plainly succeed. No
// failure gives true. A definite refusal gives false, with its reason in a toast. An unclear
// failure runs the given check, shows its text and returns true only if the check found the write
// done. The keys, when there are any, are told the outcome first.
QCoro::Task<bool> StaffCommsPanel::_settle(std::shared_ptr<RequestKeys> keys, std::exception_ptr failure, QString refused,
                                           WriteCheck check)
{
    if (!failure) {
        if (keys)
            keys->noteOutcome(RequestKeys::Outcome::None);
        co_return true;
    }
    const bool uncertain = isUncertainWrite(failure);
    if (keys)
        keys->noteOutcome(uncertain ? RequestKeys::Outcome::Uncertain : RequestKeys::Outcome::Refused);
    if (!uncertain) {
        toast(refused + failureText(failure));
        co_return false;
    }
    auto checking = guarded(this, checkUncertain(std::move(check)));
    const auto [saved, text] = co_await std::move(checking);
    toast(text);
    // The result can also be empty, when the check could not tell. That counts as not done, like
    // false, so the caller keeps the text or the row.
    if (saved && *saved) {
        // Done after all: the next press is a new message.
        if (keys)
            keys->beginTry();
        co_return true;
    }
    co_return false;
}

// Posts the typed text to the open conversation. The text stays in the field until the message is
// known to be posted, so a refused one can be sent again without retyping.
QCoro::Task<void> StaffCommsPanel::_send()
{
    const QString content = m_input->text().trimmed();
    const std::optional<QString> site = _site();
    if (content.isEmpty() || m_sending || !site)
        co_return;
    // The press's keys, taken before the first await (none when called outside a press).
    const std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    // The tab, the query and the ids already shown are fixed before the request, because the user
    // can move to another conversation while it runs.
    const Tab tab = m_tab;
    json::object body = jobject({{"siteId", *site}, {"content", content}});
    if (tab == Tab::Dept && m_department)
        body["departmentId"] = J(*m_department)["id"].str().toStdString();
    else if (tab == Tab::Dm && m_colleague)
        body["toUserId"] = J(*m_colleague)["id"].str().toStdString();
    const Query query = _conversationQuery(tab, *site);
    QSet<QString> before;
    for (const json::object &m : _current())
        before.insert(J(m)["id"].str());
    const std::optional<QString> me = _me();
    // The redraw that follows disables the input and the button, and the test at the top turns
    // away any other call in the meantime.
    m_sending = true;
    _redraw();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("POST"), ApiPath("/api/site-chat/messages"), json::value(body)));
    m_sending = false;
    // An unclear answer: the message was posted when the conversation now holds one more from
    // this user with its words.
    WriteCheck check;
    check.what = QStringLiteral("the message");
    check.find = [this, query, content, before, me]() -> QCoro::Task<std::optional<bool>> {
        const json::object reply = co_await call(QStringLiteral("GET"), ApiPath("/api/site-chat/messages"), query);
        // The earlier ids rule out an older message with the same words. If the user's "ok" with
        // id 4 was already there and the list now holds ids 4 and 5, both "ok", only 5 counts as
        // this message. The author is compared only when the token gives a user id.
        for (const json::object &m : rows(reply)) {
            const J message(m);
            if (message["content"].str() == content && !before.contains(message["id"].str())
                && (!me || message["from_user_id"].str() == *me))
                co_return true;
        }
        co_return false;
    };
    const bool done = co_await _settle(keys, got.failure, QStringLiteral("Message not sent: "), std::move(check));
    if (done) {
        // m_sending is already false while _settle runs its check, so a redraw from the timer can
        // enable the field again. Words typed since then differ from what was sent and are kept.
        if (m_input->text().trimmed() == content)
            m_input->clear();
        if (got.value && tab == m_tab) {
            // The reply is itself a message record, so it is appended without waiting for the next
            // refresh.
            Records &list = tab == Tab::Site ? m_site : (tab == Tab::Dept ? m_dept : m_dm);
            list.push_back(*got.value);
        } else {
            _refresh(); // found by the check: the conversation as it stands
        }
        _toEnd();
    }
    // Needed after a failure too: it enables the input again, with the unsent text still in it.
    _redraw();
}

// Deletes one message, and removes its row only once the deletion is known to have happened. The
// id is a value because the coroutine goes on after the button's handler has returned.
QCoro::Task<void> StaffCommsPanel::_delete(QString id)
{
    const std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    const std::optional<QString> site = _site();
    // Built before the request, so that an unclear deletion is checked in the conversation that
    // was open when the button was pressed.
    const Query query = _conversationQuery(m_tab, site.value_or(QString()));
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("DELETE"), ApiPath("/api/site-chat/messages/{}", id)));
    WriteCheck check;
    check.what = QStringLiteral("the deletion");
    check.find = [this, query, id]() -> QCoro::Task<std::optional<bool>> {
        const json::object reply = co_await call(QStringLiteral("GET"), ApiPath("/api/site-chat/messages"), query);
        co_return !holdsId(rows(reply), id);
    };
    if (!co_await _settle(keys, got.failure, QStringLiteral("Could not delete: "), std::move(check)))
        co_return;
    Records &list = _current();
    // Matches by id and not by position, since a refresh may have replaced the list during the
    // request. If the row is already gone, nothing changes.
    std::erase_if(list, [&id](const json::object &m) { return J(m)["id"].str() == id; });
    _redraw();
}

// Works as _delete does, but checks against the call history, which is read without a site or a
// conversation.
QCoro::Task<void> StaffCommsPanel::_deleteHistory(QString id)
{
    const std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("DELETE"), ApiPath("/api/site-chat/calls/{}", id)));
    WriteCheck check;
    check.what = QStringLiteral("the deletion");
    check.find = [this, id]() -> QCoro::Task<std::optional<bool>> {
        const json::object reply = co_await call(QStringLiteral("GET"), ApiPath("/api/site-chat/calls/history"));
        co_return !holdsId(rows(reply), id);
    };
    if (!co_await _settle(keys, got.failure, QStringLiteral("Could not delete: "), std::move(check)))
        co_return;
    // Removed from the held list directly, which saves loading the history again.
    std::erase_if(m_history, [&id](const json::object &c) { return J(c)["id"].str() == id; });
    _redraw();
}

// Dials the colleague and waits until the call dialog has closed, then reloads the history so that
// the new call appears in it. The record is a copy, as the staff list can be refilled during the
// call.
QCoro::Task<void> StaffCommsPanel::_call(json::object colleague)
{
    co_await guarded(this, showCallDialog(this, api(), colleague));
    co_await _loadHistory();
}

void StaffCommsPanel::_toEnd()
{
    // After the next frame, when the new rows have their sizes.
    QTimer::singleShot(0, m_messages, [list = QPointer<MessageList>(m_messages)] {
        // The list may be deleted or hidden by the time this runs, for instance when the user has
        // switched to another tab.
        if (list && list->isVisible())
            list->scrollToBottom();
    });
}

// Brings the widgets into line with the members: the tabs, the error line, the back row, the
// current page and its records. It loads nothing, so it can be called after any change of state,
// and a handler that changes a member has to call it for the change to show.
void StaffCommsPanel::_redraw()
{
    // Both lists follow the button order of _buildTabs. A tab added there needs an entry in each,
    // or at(i) runs past their end.
    const QList<Tab> order{Tab::Site, Tab::Dept, Tab::Dm, Tab::Calls};
    const QList<Icon> icons{Icon::Users, Icon::Building, Icon::User, Icon::Phone};
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool current = order.at(i) == m_tab;
        // Set on every button, because a click on a checkable button toggles it: clicking the
        // current tab would otherwise leave it unchecked.
        m_tabButtons.at(i)->setChecked(current);
        m_tabButtons.at(i)->setIcon(KitIcons::icon(icons.at(i), current ? KitColors::runningBlue : KitColors::grey));
    }
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));

    // A conversation is open only when its tab is current as well, since a selection made on one
    // tab outlasts a switch to another.
    const bool deptOpen = m_tab == Tab::Dept && m_department;
    const bool dmOpen = m_tab == Tab::Dm && m_colleague;
    m_backRow->setVisible(deptOpen || dmOpen);
    if (deptOpen)
        m_backTitle->setText(QStringLiteral("# ") + J(*m_department)["name"].str());
    else if (dmOpen)
        m_backTitle->setText(J(*m_colleague)["full_name"].str());

    if (m_tab == Tab::Site || deptOpen || dmOpen) {
        m_body->setCurrentIndex(ConversationPage);
        const Records &list = conversation();
        // Loading takes precedence over the contents, so the spinner shows even while messages are
        // held, and "No messages yet" does not flash up before the first reply.
        m_conversationState->setCurrentIndex(m_loading ? SpinnerState : (list.empty() ? EmptyState : MessagesState));
        m_messages->setMessages(list, _me());
        m_input->setPlaceholderText(m_tab == Tab::Site ? QStringLiteral("Message the whole site…")
                                    : deptOpen ? QStringLiteral("Message #") + J(*m_department)["name"].str() + QStringLiteral("…")
                                               : QStringLiteral("Message ") + J(*m_colleague)["full_name"].str() + QStringLiteral("…"));
        m_input->setEnabled(!m_sending);
        m_sendButton->setEnabled(!m_sending && !m_input->text().trimmed().isEmpty());
    } else if (m_tab == Tab::Dept) {
        m_body->setCurrentIndex(DepartmentsPage);
        Records shown;
        // Matches any part of the name without regard to case: "eng" keeps "Engineering".
        for (const json::object &d : m_departments)
            if (J(d)["name"].str().contains(m_deptSearch, Qt::CaseInsensitive))
                shown.push_back(d);
        m_departmentList->setRecords(std::move(shown));
    } else if (m_tab == Tab::Dm) {
        m_body->setCurrentIndex(StaffPage);
    } else {
        m_body->setCurrentIndex(CallsPage);
    }
    // The filtered staff serve both the Direct list and the call directory, so one search text and
    // one rule apply to both.
    Records staff;
    for (const json::object &s : m_staff)
        if (chatrules::keepsStaff(s, m_staffSearch, _me()))
            staff.push_back(s);
    if (m_tab == Tab::Dm)
        m_staffList->setRecords(staff);
    if (m_tab == Tab::Calls) {
        m_directoryList->setRecords(staff);
        m_historyList->setRecords(m_history);
        m_callsBody->setCurrentIndex(m_historyView ? 1 : 0);
        // The button of the view on show is bold. The same font copy is reused with the opposite
        // setting for the other button.
        QFont bold = m_directoryButton->font();
        bold.setBold(!m_historyView);
        m_directoryButton->setFont(bold);
        bold.setBold(m_historyView);
        m_historyButton->setFont(bold);
    }
    // The one staff search text shows in both of its fields.
    for (QLineEdit *field : {m_staffSearchField, m_directorySearchField})
        if (field->text() != m_staffSearch) {
            // Without the blocker, setText would emit textChanged, whose handler calls _redraw
            // again from within this one.
            const QSignalBlocker quiet(field);
            field->setText(m_staffSearch);
        }
}

namespace {

// Closes the dialog on a click on the window under it.
class OutsideClick : public QObject
{
public:
    // The dialog is its parent and deletes it, so showStaffComms can create it without keeping a
    // pointer.
    OutsideClick(QDialog *dialog, QWidget *under) : QObject(dialog), m_dialog(dialog), m_under(under)
    {
        if (under)
            under->installEventFilter(this);
    }
    ~OutsideClick() override
    {
        if (m_under)
            m_under->removeEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_under && event->type() == QEvent::MouseButtonPress && m_dialog && m_dialog->isVisible())
            m_dialog->close();
        // The event is never consumed, so the window still handles it as usual.
        return false;
    }

private:
    // Both are guarded pointers because neither lifetime is in this object's hands: the window can
    // be destroyed before the filter, and the destructor must then leave it alone.
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_under;
};

} // namespace

// Opens the panel over the window that holds the screen and completes once it has closed. Without
// a screen the dialog has no parent and no window to watch for clicks.
QCoro::Task<void> showStaffComms(QWidget *screen, DesktopApi *api)
{
    QWidget *under = screen ? screen->window() : nullptr;
    auto *dialog = new QDialog(under, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setObjectName(QStringLiteral("staffComms"));
    dialog->setWindowTitle(QStringLiteral("Staff Comms"));
    dialog->setFixedSize(460, 620);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    new OutsideClick(dialog, under);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    // The panel's close button calls back through a guarded pointer, since the dialog deletes
    // itself on closing.
    QPointer<QDialog> held(dialog);
    column->addWidget(new StaffCommsPanel(api, [held] {
        if (held)
            held->close();
    }));
    // The handlers below are left to complete the wait, because open() returns at once and does
    // not block until the dialog closes.
    Pending<bool> closed;
    QObject::connect(dialog, &QDialog::finished, dialog, [closed](int) mutable { closed.resolve(true); });
    // Closed with the window under it: the caller goes on all the same.
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(true); });
    dialog->open();
    co_await closed;
}
