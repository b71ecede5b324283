/*
 * Shows a form for the outgoing mail server, fills it from the backend's stored settings, saves
 * changes and asks the backend to test them. The constructor builds the widgets, then starts the
 * first load; Save and Test connection start the other two actions. Each of the three runs inside
 * `_guard`, which turns a failure into `m_message`. `showMessage` then draws that text, and
 * `isSuccess` picks its colours from the wording alone. A save ends with another load, so the form
 * goes back to what the backend holds.
 */
#include "screens/installcare/mail_settings_screen.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 640;

// The first half of each pair is the value kept in `m_port` and looked up by `fillPorts`; the
// second is only what the list shows.
const Options kPorts = {{QStringLiteral("587"), QStringLiteral("587 (STARTTLS)")}, {QStringLiteral("465"), QStringLiteral("465 (SSL/TLS)")}};

// A titled group: a bold heading over a grey line, then its fields.
QWidget *_section(const QString &title, const QString &line, const QList<QWidget *> &fields)
{
    // The fields arrive without a parent; adding them to this layout makes `box` their parent, and
    // so their owner.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(kitText(title, TextRole::CardTitle));
    column->addWidget(kitText(line, TextRole::Note));
    for (QWidget *w : fields)
        column->addWidget(w);
    return box;
}

} // namespace

MailSettingsScreen::MailSettingsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("mailSettingsScreen"));
    QVBoxLayout *page = scrollingPage(this);
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(16);
    content->addWidget(webTitle(QStringLiteral("Email settings"),
                                QStringLiteral("Emails written while offline wait in the outbox and are sent once these settings exist "
                                               "and this computer is online.")));
    // `into` is a reference to the member pointer, so each call both creates the text field and
    // stores it where `_load` and `_save` read it.
    const auto field = [this](const QString &label, TextField *&into, const QString &name) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        col->addWidget(lbl(label));
        into = tf();
        into->setObjectName(name);
        col->addWidget(into);
        return box;
    };
    QWidget *host = field(QStringLiteral("Mail server (SMTP host)"), m_host, QStringLiteral("host"));
    auto *portBox = new QWidget;
    auto *portCol = new QVBoxLayout(portBox);
    portCol->setContentsMargins(0, 0, 0, 0);
    portCol->setSpacing(4);
    portCol->addWidget(lbl(QStringLiteral("Port")));
    // An empty choice leaves `m_port` as it was, so there is a port to send even then.
    m_portBox = dd(m_port, kPorts, [this](std::optional<QString> v) {
        if (v)
            m_port = *v;
    });
    m_portBox->setObjectName(QStringLiteral("port"));
    portCol->addWidget(m_portBox);
    QWidget *user = field(QStringLiteral("User name"), m_user, QStringLiteral("username"));
    auto *passwordBox = new QWidget;
    auto *passwordCol = new QVBoxLayout(passwordBox);
    passwordCol->setContentsMargins(0, 0, 0, 0);
    passwordCol->setSpacing(4);
    passwordCol->addWidget(lbl(QStringLiteral("Password")));
    m_password = new PasswordField(QStringLiteral("Password"));
    m_password->setObjectName(QStringLiteral("password"));
    passwordCol->addWidget(m_password);
    QLabel *help = kitText(QStringLiteral("A password is saved. Leave blank to keep it."), TextRole::Note);
    help->setObjectName(QStringLiteral("passwordHelp"));
    // Hidden until `_load` learns from the backend that a password is stored.
    help->hide();
    m_passwordHelp = help;
    passwordCol->addWidget(help);
    QWidget *fromEmail = field(QStringLiteral("Send from (email address)"), m_fromEmail, QStringLiteral("fromEmail"));
    QWidget *fromName = field(QStringLiteral("Sender name"), m_fromName, QStringLiteral("fromName"));

    auto *form = new QWidget;
    auto *groups = new QVBoxLayout(form);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(20);
    groups->addWidget(_section(QStringLiteral("Mail server"), QStringLiteral("Where your emails are sent from."), {host, portBox}));
    groups->addWidget(_section(QStringLiteral("Sign-in"), QStringLiteral("The account the mail server knows you by."), {user, passwordBox}));
    groups->addWidget(_section(QStringLiteral("Sender"), QStringLiteral("What the person receiving the email sees."), {fromEmail, fromName}));
    content->addWidget(webCard(form, 20));
    // An empty slot between the form and the buttons; `showMessage` puts its one box here and
    // takes it out again.
    m_messageSlot = new QVBoxLayout;
    m_messageSlot->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_messageSlot);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton *save = btn(QStringLiteral("Save"), [this] { spawn(this, _guard([this]() -> QCoro::Task<void> { co_await _save(); })); },
                            BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
    save->setObjectName(QStringLiteral("save"));
    QPushButton *test = btn(QStringLiteral("Test connection"), [this] { spawn(this, _guard([this]() -> QCoro::Task<void> { co_await _test(); })); });
    test->setObjectName(QStringLiteral("testConnection"));
    buttons->addWidget(save);
    buttons->addWidget(test);
    buttons->addStretch(1);
    content->addLayout(buttons);
    page->addWidget(column, 0, Qt::AlignLeft | Qt::AlignTop);
    page->addStretch(1);
    m_host->setFocus();
    // Comes last because `_load` and the failure path of `_guard` use the fields, the port list,
    // the help line and the message slot built above.
    spawn(this, _guard([this]() -> QCoro::Task<void> { co_await _load(); }));
}

MailSettingsScreen::~MailSettingsScreen() = default;

// Tied to the texts set in `_save` and `_test`: rewording either beginning there without changing
// it here would show a success as a warning. The match is case-sensitive.
bool MailSettingsScreen::isSuccess(const QString &message)
{
    return message.startsWith(QLatin1String("Saved")) || message.startsWith(QLatin1String("The mail server accepted"));
}

QCoro::Task<void> MailSettingsScreen::_guard(std::function<QCoro::Task<void>()> action)
{
    // `action` is taken by value, so it stays alive in this coroutine while its own coroutine is
    // suspended. The lambdas passed in reach `this` through their captures, which live in that
    // function object.
    try {
        co_await action();
    } catch (const ScreenClosed &) {
        // Passed on before the general handler below can catch it, so no member or widget is
        // touched on this path.
        throw;
    } catch (const ApiException &e) {
        m_message = (e.needsInternet() ? QStringLiteral("This needs an internet connection: ") : QString()) + e.message;
        showMessage();
    } catch (...) {
        // A backend out of reach, a time limit or a reply cut short: said on the page too.
        m_message = failureText(std::current_exception());
        showMessage();
    }
}

void MailSettingsScreen::fillPorts()
{
    // Clearing and refilling moves the current index. Unblocked, adding 587 to the emptied list
    // could reach the choice callback and overwrite a loaded `m_port` of 2525 before it is looked
    // up below.
    const QSignalBlocker quiet(m_portBox);
    m_portBox->clear();
    for (const auto &[value, label] : kPorts)
        m_portBox->addItem(label, value);
    // A saved port of its own shows as a third choice and goes back unchanged.
    if (m_portBox->findData(m_port) < 0)
        m_portBox->addItem(m_port, m_port);
    // The lookup finds an entry here, because a port missing from the list has just been added.
    m_portBox->setCurrentIndex(m_portBox->findData(m_port));
}

QCoro::Task<void> MailSettingsScreen::_load()
{
    const json::object reply = co_await guarded(this, api()->getSmtpSettings());
    const J s(reply);
    m_passwordSet = s["passwordSet"].flag();
    m_passwordHelp->setVisible(m_passwordSet);
    // With nothing configured the fields stay as they are and the port keeps its starting value,
    // 587.
    if (s["configured"].flag()) {
        m_host->setText(s["host"].str());
        m_user->setText(s["username"].str());
        m_fromEmail->setText(s["fromEmail"].str());
        m_fromName->setText(s["fromName"].str());
        // Must be set before `fillPorts`, which selects whatever `m_port` holds.
        if (s["port"].has())
            m_port = s["port"].str();
        fillPorts();
    }
}

QCoro::Task<void> MailSettingsScreen::_save()
{
    // `whole` tells a real number from text that is not one: "587" is sent as 587, while "abc" is
    // sent as 0.
    bool whole = false;
    const int port = m_port.toInt(&whole);
    const QString password = m_password->text();
    // The other texts are trimmed, but the password goes exactly as typed, since spaces may belong
    // to it. A blank one is sent as no value, which the help line promises will keep the stored
    // password.
    co_await guarded(this, api()->saveSmtpSettings(m_host->text().trimmed(), whole ? port : 0, m_user->text().trimmed(),
                                                   password.isEmpty() ? std::nullopt : std::optional<QString>(password),
                                                   m_fromEmail->text().trimmed(), m_fromName->text().trimmed()));
    // Reached only when the save went through; a failure leaves by exception, so the typed
    // password is still there for another try.
    m_password->setText(QString());
    m_message = QStringLiteral("Saved on this computer. Waiting emails are sent when you are online.");
    showMessage();
    // Shows the values as stored and brings up the help line if a password is now held. If this
    // load fails, `_guard` replaces the "Saved" message with the failure.
    co_await _load();
}

QCoro::Task<void> MailSettingsScreen::_test()
{
    // Sends nothing from the form, so edits not yet saved play no part in the result.
    const json::object reply = co_await guarded(this, api()->testSmtp());
    const J r(reply);
    m_message = r["ok"].flag() ? QStringLiteral("The mail server accepted the login.")
                               : QStringLiteral("The mail server refused the connection (%1).").arg(r["error"].str());
    showMessage();
}

void MailSettingsScreen::showMessage()
{
    // Only one message box exists at a time. The old one is hidden at once because `deleteLater`
    // leaves it alive until control returns to the event loop, and the pointer is cleared so it
    // isn't removed twice.
    if (m_messageBox) {
        m_messageSlot->removeWidget(m_messageBox);
        m_messageBox->hide();
        m_messageBox->deleteLater();
        m_messageBox = nullptr;
    }
    if (!m_message)
        return;
    const bool success = isSuccess(*m_message);
    const KitColors::Tone &text = success ? KitColors::Tones::paidBand : KitColors::Tones::orange;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *mark = new QLabel;
    mark->setObjectName(success ? QStringLiteral("successIcon") : QStringLiteral("warningIcon"));
    mark->setPixmap(KitIcons::icon(success ? Icon::Check : Icon::Alert, text.fg).pixmap(18, 18));
    row->addWidget(mark, 0, Qt::AlignTop);
    // The text may carry an error passed on from the mail server, so its length is limited before
    // it is laid out.
    QLabel *words = kitText(clipText(*m_message, kShownTextChars), TextRole::Body);
    words->setObjectName(QStringLiteral("mailMessage"));
    words->setWordWrap(true);
    // Gives the words the same colour as the icon beside them.
    QPalette ink = words->palette();
    ink.setColor(QPalette::WindowText, text.fg);
    words->setPalette(ink);
    row->addWidget(words, 1);
    QFrame *box = webCard(content, 14);
    tintCard(box, success ? KitColors::Tones::successBox : KitColors::Tones::warningBox);
    box->setObjectName(success ? QStringLiteral("successBox") : QStringLiteral("warningBox"));
    m_messageBox = box;
    m_messageSlot->addWidget(box);
}
