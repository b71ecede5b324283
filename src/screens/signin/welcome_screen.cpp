// The welcome screen.
#include "screens/signin/welcome_screen.h"
#include "screens/signin/signin_look.h"
#include "kit/plain_text.h"

#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using SignInLook::hinted;
using SignInLook::primaryLook;

// ---- WelcomeScreen ---------------------------------------------------------------------------

struct WelcomeScreen::Private
{
    // Plain pointers, filled by the constructor and not deleted here: adding the widgets to a
    // layout makes them children of the form, and Qt deletes them with it.
    TextField *organisation = nullptr;
    TextField *fullName = nullptr;
    TextField *email = nullptr;
    PasswordField *password = nullptr;
    PasswordField *confirm = nullptr;
    MessageBar *message = nullptr;
    QPushButton *submit = nullptr;
    QPushButton *signIn = nullptr;
    bool busy = false;
};

// Builds two cards, the set-up form and the way to sign in instead, and hands both to
// SignInLook::page(). The status is used for the panel while building and is not kept, so a later
// reply does not reach this screen through it.
WelcomeScreen::WelcomeScreen(DesktopApi *api, json::object status, QWidget *parent)
    : QWidget(parent), WebKit(this, api), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("welcomeScreen"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *form = new QWidget;
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    fields->addWidget(webTitle(QStringLiteral("Set up this computer"),
                               QStringLiteral("Create your organisation and its first administrator account. You "
                                              "can add staff, sites and clinics after you sign in.")));
    fields->addSpacing(8);

    d->organisation = tf(hinted(QStringLiteral("e.g. Kampala Family Clinic")));
    d->organisation->setObjectName(QStringLiteral("organisation"));
    d->fullName = tf(hinted(QStringLiteral("e.g. Grace Nakato")));
    d->fullName->setObjectName(QStringLiteral("fullName"));
    d->email = tf(hinted(QStringLiteral("name@example.com")));
    d->email->setObjectName(QStringLiteral("email"));
    d->password = new PasswordField(QStringLiteral("At least 10 characters"));
    d->password->setObjectName(QStringLiteral("password"));
    d->confirm = new PasswordField(QStringLiteral("Type the password again"));
    d->confirm->setObjectName(QStringLiteral("confirmPassword"));

    fields->addWidget(lbl(QStringLiteral("Organisation name")));
    fields->addWidget(d->organisation);
    fields->addWidget(lbl(QStringLiteral("Your full name")));
    fields->addWidget(d->fullName);
    fields->addWidget(lbl(QStringLiteral("E-mail address")));
    fields->addWidget(d->email);
    fields->addWidget(lbl(QStringLiteral("Password")));
    fields->addWidget(d->password);
    fields->addWidget(lbl(QStringLiteral("Confirm password")));
    fields->addWidget(d->confirm);
    fields->addSpacing(4);
    d->message = messageBar(std::nullopt);
    d->message->setObjectName(QStringLiteral("setupMessage"));
    d->message->setWordWrap(true); // the backend's longer messages are read whole here
    fields->addWidget(d->message);
    fields->addSpacing(4);

    // Shared by the button and the five fields, so a click and a field's submitted signal take the
    // same path through submit().
    auto start = [this] { spawn(this, submit()); };
    d->submit = btn(QStringLiteral("Set up this computer"), start, primaryLook());
    d->submit->setObjectName(QStringLiteral("setUp"));
    d->submit->setMinimumHeight(40);
    fields->addWidget(d->submit);
    // The fields stay enabled during a set-up, so they can still call submit() while the button is
    // disabled; the busy flag is what stops a second run.
    for (TextField *field : {d->organisation, d->fullName, d->email})
        connect(field, &TextField::submitted, this, start);
    for (PasswordField *field : {d->password, d->confirm})
        connect(field, &PasswordField::submitted, this, start);
    column->addWidget(webCard(form, 32));

    // The other way on, for someone whose organisation already has accounts.
    auto *other = new QWidget;
    auto *otherColumn = new QVBoxLayout(other);
    otherColumn->setContentsMargins(0, 0, 0, 0);
    otherColumn->setSpacing(10);
    auto *otherText = plainLabel(QStringLiteral("Already have an account in your organisation? Sign in with it "
                                                "and this computer is ready to use."));
    otherText->setProperty("kit", "subtitle");
    otherText->setWordWrap(true);
    otherColumn->addWidget(otherText);
    d->signIn = btn(QStringLiteral("Sign in with an existing account"), [this] { Q_EMIT signInRequested(); });
    d->signIn->setObjectName(QStringLiteral("signInInstead"));
    d->signIn->setMinimumHeight(40);
    otherColumn->addWidget(d->signIn);
    column->addWidget(webCard(other, 24));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SignInLook::page(content, status));
    // Focus given to the screen goes to the organisation field; the setFocus() in showEvent()
    // relies on this.
    setFocusProxy(d->organisation);
}

// Defined here, where Private is a complete type, because destroying d needs its full definition.
WelcomeScreen::~WelcomeScreen() = default;

void WelcomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(); // the cursor waits in the first field
}

// Disabling the sign-in button too keeps the user from leaving by it while an organisation is
// being created. Each call with true needs a matching false, or the form stays locked.
void WelcomeScreen::setBusy(bool busy)
{
    d->busy = busy;
    d->submit->setEnabled(!busy);
    d->submit->setText(busy ? QStringLiteral("Setting up…") : QStringLiteral("Set up this computer"));
    d->signIn->setEnabled(!busy);
}

// Checks the form, sends it and reports the result. A refusal ends before setBusy(true), so it has
// nothing to undo. Nothing is awaited between the busy test and setBusy(true), so two calls on the
// interface thread cannot both get through.
QCoro::Task<void> WelcomeScreen::submit()
{
    if (d->busy)
        co_return;
    // The values are read once, so typing during the call changes neither what is sent nor the
    // address that setUpDone carries.
    const QString organisation = d->organisation->text().trimmed();
    const QString fullName = d->fullName->text().trimmed();
    const QString email = d->email->text().trimmed();
    const QString password = d->password->text(); // sent as typed: blanks belong to a password
    const QString confirm = d->confirm->text();

    // The same checks, in the same order and words, as the backend's; the confirmation is ours.
    auto refuse = [this](const QString &message, QWidget *field) {
        d->message->setMessage(message);
        field->setFocus();
    };
    if (organisation.isEmpty())
        co_return refuse(QStringLiteral("The organisation name is missing."), d->organisation);
    if (fullName.isEmpty())
        co_return refuse(QStringLiteral("The full name is missing."), d->fullName);
    if (email.isEmpty())
        co_return refuse(QStringLiteral("The e-mail address is missing."), d->email);
    if (!SignInLook::looksLikeEmail(email))
        co_return refuse(QStringLiteral("The e-mail address is not valid."), d->email);
    // Trimming serves this test alone. Ten blanks would pass the length check below, but are
    // refused here as missing.
    if (password.trimmed().isEmpty())
        co_return refuse(QStringLiteral("The password is missing."), d->password);
    // Counts characters, not QString units: nine letters with a combining accent on the last make
    // ten units but nine characters, and are refused.
    if (SignInLook::passwordLength(password) < 10)
        co_return refuse(QStringLiteral("The password needs at least 10 characters."), d->password);
    if (confirm.isEmpty())
        co_return refuse(QStringLiteral("Type the password again to confirm it."), d->confirm);
    // An exact comparison, blanks and case included: a trailing space in one field is enough to
    // refuse.
    if (confirm != password)
        co_return refuse(QStringLiteral("The two passwords do not match."), d->confirm);

    // Clears the message of an earlier try, so that an old refusal does not stand beside "Setting
    // up…".
    d->message->setMessage(std::nullopt);
    setBusy(true);
    // A QPointer turns null when the object it points to is deleted, so the lambda can test it
    // when it runs instead of using a dangling pointer.
    const QPointer<DesktopApi> client = api();
    // Each call is kept in a variable before it is awaited: GCC 12 destroys the temporaries of a
    // co_await operand twice.
    auto attempted = guarded(this, attempt(
        this,
        [client, organisation, fullName, email, password]() -> QCoro::Task<void> {
            if (!client)
                throw std::runtime_error("the connection to the records service was replaced; try again");
            auto call = client->setupComputer(organisation, fullName, email, password);
            // A QCoro task can be moved but not copied, hence the std::move on the named variable.
            co_await std::move(call);
        },
        [this](const QString &message) { d->message->setMessage(message); }));
    const bool done = co_await std::move(attempted);
    // Comes before the test of the result, so a failed try also unlocks the form; the fields keep
    // their text for another go.
    setBusy(false);
    // Emitted last, with the trimmed address: a slot may replace this screen, and nothing after it
    // touches the members.
    if (done)
        Q_EMIT setUpDone(email);
}
