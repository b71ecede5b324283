// The sign-in screen: one card whose steps follow what the backend answers.
#include "screens/signin/login_screen.h"
#include "kit/plain_text.h"

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "kit/end_session.h"
#include "kit/look.h"
#include "kit/kit_style.h"
#include "kit/web_ui.h"
#include "screens/signin/signin_look.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using SignInLook::hinted;
using SignInLook::primaryLook;

namespace {

// Runs sign-in as a state machine: one card holds four step widgets, and showStep shows the one
// whose layout position equals the enum value. submitPassword reaches acceptSession, by way of
// submitCode when a code is asked for; acceptSession leads to a forced password change or straight
// to afterPasswordChange, which finishes or offers a clinic list. The session gathered in Private
// leaves through finish, which emits signedIn. The submit coroutines refuse to start while busy or
// on another step, and signOutHere returns to the first step. Enum order must match the order in
// which the constructor adds the steps.
enum Step { PasswordStep = 0, CodeStep, ChangeStep, ClinicStep };

// The button labels are shared by the constructor and setBusy, which puts them back after showing
// a progress text.
const QString signInLabel = QStringLiteral("Sign in");
const QString verifyLabel = QStringLiteral("Verify");
const QString changeLabel = QStringLiteral("Change password");
const QString continueLabel = QStringLiteral("Continue");
// Also the fallback in submitPassword when the reply asks for a code without a message of its own.
const QString defaultCodeText = QStringLiteral("Enter the 6-digit code from your authenticator app.");

// One site the user may work at, chosen by clicking anywhere on its row.
class SiteRow : public QFrame
{
public:
    SiteRow(const QString &id, const QString &name, const QString &code)
    {
        setObjectName(QStringLiteral("siteRow"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        radio = new QRadioButton;
        radio->setObjectName(QStringLiteral("site-") + id);
        // checkedSite and loadRememberedClinic read the site back from this property, so its name
        // must stay the same in all three places.
        radio->setProperty("siteId", id);
        // The radio button carries no text of its own, as the name sits in a separate label;
        // without this a screen reader would have no name to announce.
        radio->setAccessibleName(name);
        // Adding it to the layout makes the radio a direct child of this row. loadRememberedClinic
        // finds the row through parentWidget(), so wrapping the radio in another widget would
        // break that lookup.
        row->addWidget(radio);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A site without a name is listed by its id, so a row is not left untitled.
        auto *title = plainLabel(name.isEmpty() ? id : name);
        title->setObjectName(QStringLiteral("siteName"));
        texts->addWidget(title);
        remembered = plainLabel(QStringLiteral("Last chosen on this computer"));
        remembered->setObjectName(QStringLiteral("siteRemembered"));
        // Starts hidden; loadRememberedClinic shows it on the row whose site the agent reports.
        remembered->hide();
        texts->addWidget(remembered);
        row->addLayout(texts, 1);
        if (!code.isEmpty())
            row->addWidget(toneBadge(code, KitColors::Tones::slate));
        // Follows the checked state rather than the click, so the row's look is also right when
        // code preselects a site or when the group unchecks this one because another was chosen. A
        // style sheet does not react to a changed property by itself, hence the repolish.
        QObject::connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            setProperty("selected", on);
            KitStyle::repolish(this);
        });
    }

    QRadioButton *radio;
    QLabel *remembered;

protected:
    // Presses beside the radio button arrive here. click() is used rather than setChecked()
    // because it makes the button group emit buttonClicked, which is how the screen learns that
    // the user has chosen. While a call is running setBusy disables the radio, and the row then
    // ignores the press.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (radio->isEnabled())
            radio->click();
        QFrame::mousePressEvent(event);
    }
};

// Constructing the layout with the widget installs it there, so callers only add content. Zero
// margins and spacing leave the gaps to the explicit addSpacing calls.
QVBoxLayout *stepLayout(QWidget *step)
{
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The head of a step after the password was accepted: its title, then the note that says how the
// user signed in (filled when the step is shown).
QLabel *signedInHead(QVBoxLayout *column, const QString &title, const QString &subtitle)
{
    column->addWidget(webTitle(title, subtitle));
    column->addSpacing(16);
    QLabel *note = SignInLook::note(QStringLiteral("success"));
    note->setObjectName(QStringLiteral("signedInNote"));
    column->addWidget(note);
    return note;
}

QPushButton *wide(QPushButton *button)
{
    button->setMinimumHeight(40);
    return button;
}

} // namespace

struct LoginScreen::Private
{
    // Empties itself when the agent client is destroyed, so the coroutines copy it and test the
    // copy before calling.
    QPointer<AgentClient> agent;
    QWidget *page = nullptr;
    QWidget *steps = nullptr;           // holds the four steps; only the current one shows
    QVBoxLayout *stepsLayout = nullptr;
    // -1 means no step yet; the constructor's first showStep replaces it.
    int step = -1;
    // True while a submit call is awaited. Disabling buttons does not stop Enter in a field, so
    // the submit coroutines test this flag themselves.
    bool busy = false;

    // Password step
    QLabel *subtitle = nullptr;
    QLabel *notice = nullptr;
    QLabel *offline = nullptr;
    TextField *email = nullptr;
    PasswordField *password = nullptr;
    MessageBar *loginMessage = nullptr;
    QPushButton *signIn = nullptr;
    QFrame *setUpCard = nullptr; // "Set up this computer", while the status says nobody set it up
    // Remembers the answer of loadStatus, so that showStep can bring the card back when the user
    // returns to the password step.
    bool setUpOffered = false;

    // Code step
    QLabel *codeText = nullptr;
    QLineEdit *code = nullptr;
    MessageBar *codeMessage = nullptr;
    QPushButton *verify = nullptr;
    QPushButton *back = nullptr;
    // Ties the code to the password that was accepted. It is filled when a code is asked for and
    // cleared by Back, by an expired code, by success and by signing out.
    QString ticket;

    // Password change step
    QLabel *changeSignedIn = nullptr;
    PasswordField *newPassword = nullptr;
    PasswordField *confirmPassword = nullptr;
    MessageBar *changeMessage = nullptr;
    QPushButton *change = nullptr;
    QPushButton *changeSignOut = nullptr;

    // Clinic step
    QLabel *clinicSignedIn = nullptr;
    QVBoxLayout *siteList = nullptr;
    QButtonGroup *siteGroup = nullptr;
    MessageBar *clinicMessage = nullptr;
    QPushButton *proceed = nullptr;
    QPushButton *clinicSignOut = nullptr;
    // Set only when the clinic the agent remembers is in the offered list. While it is empty,
    // submitClinic goes through the agent whatever is chosen.
    std::optional<QString> rememberedClinic;
    // Set by a click on a clinic, so that a late answer from the agent does not overrule the
    // user's choice.
    bool choiceTouched = false;

    // The session under way: set once the backend accepted the password (and code).
    SignedInSession session;
    QString typedPassword; // the current password for a forced change; never shown or logged

    // Gives an empty string when no site is checked, which submitClinic treats as no choice made.
    QString checkedSite() const
    {
        if (auto *button = siteGroup->checkedButton())
            return button->property("siteId").toString();
        return {};
    }
};

LoginScreen::LoginScreen(DesktopApi *api, AgentClient *agent, QString email, QString notice, QWidget *parent)
    : QWidget(parent), WebKit(this, api), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("loginScreen"));
    d->agent = agent;
    d->steps = new QWidget;
    d->steps->setObjectName(QStringLiteral("steps"));
    d->stepsLayout = stepLayout(d->steps);

    // Every step is one named widget in the steps' column, and ends alike: its message bar, its
    // action and, after the password, a way back or out.
    const auto openStep = [this](const QString &name) {
        auto *step = new QWidget;
        step->setObjectName(name);
        d->stepsLayout->addWidget(step);
        return stepLayout(step);
    };
    // The widgets closeStep creates, handed back so that each step can store them in its own
    // Private fields; other stays null where no second action is given.
    struct Foot
    {
        MessageBar *message;
        QPushButton *action;
        QPushButton *other = nullptr;
    };
    const auto closeStep = [this](QVBoxLayout *column, const QString &messageName, const QString &actionName,
                                  const QString &actionLabel, std::function<void()> action,
                                  const QString &otherName = {}, const QString &otherLabel = {},
                                  std::function<void()> other = {}) {
        Foot foot;
        column->addSpacing(4);
        foot.message = messageBar(std::nullopt);
        foot.message->setObjectName(messageName);
        foot.message->setWordWrap(true); // long messages (a locked account's) are read whole, not cut
        column->addWidget(foot.message);
        column->addSpacing(4);
        foot.action = wide(btn(actionLabel, std::move(action), primaryLook()));
        foot.action->setObjectName(actionName);
        column->addWidget(foot.action);
        // An empty std::function tests false, so the password step, which passes no second action,
        // gets no second button.
        if (other) {
            column->addSpacing(8);
            foot.other = wide(btn(otherLabel, std::move(other)));
            foot.other->setObjectName(otherName);
            column->addWidget(foot.other);
        }
        return foot;
    };
    // Shared by the password change and clinic steps. The busy test keeps a sign-out from
    // resetting the session while a call that uses it is still under way.
    const auto signOutButton = [this] {
        if (!d->busy)
            signOutHere(QStringLiteral("You have signed out."));
    };

    // ---- e-mail and password
    {
        auto *column = openStep(QStringLiteral("passwordStep"));
        auto *title = webTitle(QStringLiteral("Sign in"), QStringLiteral("Sign in with your work e-mail address."));
        // Kept so that loadStatus can put the organisation's name into the text once it is known.
        d->subtitle = title->findChild<QLabel *>(QStringLiteral("subtitle"));
        column->addWidget(title);
        column->addSpacing(16);
        d->notice = SignInLook::note(QStringLiteral("info"), notice);
        d->notice->setObjectName(QStringLiteral("notice"));
        column->addWidget(d->notice);
        d->offline = SignInLook::note(QStringLiteral("warning"));
        d->offline->setObjectName(QStringLiteral("offlineNote"));
        column->addWidget(d->offline);

        d->email = tf(hinted(QStringLiteral("name@example.com")));
        d->email->setObjectName(QStringLiteral("email"));
        d->email->setText(email);
        d->password = new PasswordField(QStringLiteral("Your password"));
        d->password->setObjectName(QStringLiteral("password"));
        column->addWidget(lbl(QStringLiteral("E-mail address")));
        column->addWidget(d->email);
        column->addWidget(lbl(QStringLiteral("Password")));
        column->addWidget(d->password);
        // The button and the Enter key share this one entry, so both go through the same checks in
        // submitPassword.
        auto start = [this] { spawn(this, submitPassword()); };
        const Foot foot = closeStep(column, QStringLiteral("loginMessage"), QStringLiteral("signIn"), signInLabel, start);
        d->loginMessage = foot.message;
        d->signIn = foot.action;
        // Enter in the e-mail field moves on to an empty password, and signs in otherwise.
        connect(d->email, &TextField::submitted, this, [this, start] {
            // With an address typed and no password, Enter only moves the focus. With both fields
            // empty it calls start(), and submitPassword then reports the missing address.
            if (d->password->text().isEmpty() && !d->email->text().trimmed().isEmpty())
                d->password->setFocus();
            else
                start();
        });
        connect(d->password, &PasswordField::submitted, this, start);
    }

    // ---- the 6-digit code
    {
        auto *column = openStep(QStringLiteral("codeStep"));
        auto *title = webTitle(QStringLiteral("Two-step verification"), defaultCodeText);
        // Kept because the reply to the password may bring its own wording for this line.
        d->codeText = title->findChild<QLabel *>(QStringLiteral("subtitle"));
        column->addWidget(title);
        column->addSpacing(8);
        column->addWidget(lbl(QStringLiteral("Verification code")));
        d->code = new QLineEdit;
        d->code->setObjectName(QStringLiteral("code"));
        d->code->setPlaceholderText(QStringLiteral("000000"));
        d->code->setAlignment(Qt::AlignCenter);
        d->code->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
        d->code->setMinimumHeight(52);
        // Its own look: a code reads best large and spaced, which the shared field style is not.
        d->code->setProperty("kit", "codeField");
        QFont codeFont = d->code->font();
        KitStyle::setTextSize(codeFont, 26);
        codeFont.setWeight(QFont::DemiBold);
        codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 10);
        d->code->setFont(codeFont);
        column->addWidget(d->code);
        auto start = [this] { spawn(this, submitCode()); };
        const Foot foot = closeStep(column, QStringLiteral("codeMessage"), QStringLiteral("verify"), verifyLabel, start,
                                    QStringLiteral("back"), QStringLiteral("Back"), [this] {
                                        if (d->busy)
                                            return;
                                        // Going back drops the ticket, as the next accepted
                                        // password brings its own. The typed address and password
                                        // stay in their fields.
                                        d->ticket.clear();
                                        d->code->clear();
                                        d->codeMessage->setMessage(std::nullopt);
                                        showStep(PasswordStep);
                                    });
        d->codeMessage = foot.message;
        d->verify = foot.action;
        // Nothing is typed yet; the textChanged handler below enables the button at six digits.
        d->verify->setEnabled(false);
        d->back = foot.other;
        // Digits only, at most six: a pasted "123 456" still arrives as the code.
        connect(d->code, &QLineEdit::textChanged, this, [this](const QString &text) {
            QString digits;
            for (const QChar c : text) {
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    digits.append(c);
            }
            digits.truncate(6);
            if (digits != text) {
                // setText fires textChanged again with the reduced text, and that inner pass sets
                // the button; the outer pass must stop here. "12a34567" first becomes "123456",
                // the second pass finds nothing left to remove, and Verify is enabled.
                d->code->setText(digits);
                return;
            }
            d->verify->setEnabled(!d->busy && digits.size() == 6);
        });
        // Enter works even while Verify is disabled, so submitCode checks the length and the busy
        // flag again.
        connect(d->code, &QLineEdit::returnPressed, this, start);
    }

    // ---- the forced change of a temporary password
    {
        auto *column = openStep(QStringLiteral("changeStep"));
        // Each signed-in step has its own note label; acceptSession writes the session's message
        // to both.
        d->changeSignedIn = signedInHead(column, QStringLiteral("Choose a new password"),
                                         QStringLiteral("Your password is temporary. Choose a new password of "
                                                        "your own before you continue."));
        d->newPassword = new PasswordField(QStringLiteral("At least 10 characters"));
        d->newPassword->setObjectName(QStringLiteral("newPassword"));
        d->confirmPassword = new PasswordField(QStringLiteral("Type the new password again"));
        d->confirmPassword->setObjectName(QStringLiteral("confirmPassword"));
        column->addWidget(lbl(QStringLiteral("New password")));
        column->addWidget(d->newPassword);
        column->addWidget(lbl(QStringLiteral("Confirm new password")));
        column->addWidget(d->confirmPassword);
        auto start = [this] { spawn(this, submitNewPassword()); };
        const Foot foot = closeStep(column, QStringLiteral("changeMessage"), QStringLiteral("changePassword"),
                                    changeLabel, start, QStringLiteral("changeSignOut"), QStringLiteral("Sign out"),
                                    signOutButton);
        d->changeMessage = foot.message;
        d->change = foot.action;
        d->changeSignOut = foot.other;
        connect(d->newPassword, &PasswordField::submitted, this, start);
        connect(d->confirmPassword, &PasswordField::submitted, this, start);
    }

    // ---- the clinic to work at
    {
        auto *column = openStep(QStringLiteral("clinicStep"));
        d->clinicSignedIn = signedInHead(column, QStringLiteral("Choose your clinic"),
                                         QStringLiteral("Your account may work at more than one site. Choose "
                                                        "where you are working on this computer."));
        column->addSpacing(4);
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("siteList"));
        list->setProperty("kit", "siteList");
        d->siteList = new QVBoxLayout(list);
        d->siteList->setContentsMargins(0, 0, 0, 0);
        d->siteList->setSpacing(8);
        // Qt's automatic exclusivity only covers radio buttons with the same parent, and here each
        // one sits in its own SiteRow. The group is what keeps a single site checked across rows.
        d->siteGroup = new QButtonGroup(this);
        d->siteGroup->setExclusive(true);
        // buttonClicked comes from clicks, not from setChecked(), so the preselection made in code
        // does not count as the user's choice.
        connect(d->siteGroup, &QButtonGroup::buttonClicked, this, [this] { d->choiceTouched = true; });
        column->addWidget(list);
        const Foot foot = closeStep(column, QStringLiteral("clinicMessage"), QStringLiteral("continue"), continueLabel,
                                    [this] { spawn(this, submitClinic()); }, QStringLiteral("clinicSignOut"),
                                    QStringLiteral("Sign out"), signOutButton);
        d->clinicMessage = foot.message;
        d->proceed = foot.action;
        setFormDefault(list, d->proceed); // Enter on a clinic continues
        d->clinicSignOut = foot.other;
    }

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(webCard(d->steps, 32));

    // Offered only when the status says nobody has set this computer up yet.
    auto *setUpRow = new QWidget;
    auto *setUpLine = new QHBoxLayout(setUpRow);
    setUpLine->setContentsMargins(0, 0, 0, 0);
    setUpLine->setSpacing(12);
    auto *setUpText = plainLabel(QStringLiteral("This computer is not set up yet."));
    setUpText->setProperty("kit", "subtitle");
    setUpLine->addWidget(setUpText, 1);
    // Only announces the request; the set-up itself is left to whoever listens to the signal.
    auto *setUp = btn(QStringLiteral("Set up this computer"), [this] {
        if (!d->busy)
            Q_EMIT setUpRequested();
    });
    setUp->setObjectName(QStringLiteral("setUp"));
    setUpLine->addWidget(setUp);
    d->setUpCard = webCard(setUpRow, 20);
    d->setUpCard->setObjectName(QStringLiteral("setUpCard"));
    d->setUpCard->hide();
    column->addWidget(d->setUpCard);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->page = SignInLook::page(content);
    layout->addWidget(d->page);

    // Must follow the building of all steps and of the set-up card, since showStep reaches into
    // their widgets.
    showStep(PasswordStep);
    // A QCoro task starts running at once, up to its first suspension, so it is spawned after the
    // widgets it writes to exist.
    spawn(this, loadStatus());
}

// Defined here, where Private is a complete type, because the unique_ptr needs that to delete it.
LoginScreen::~LoginScreen() = default;

// showStep sets only the focus proxy while the screen is hidden, as it is during construction; the
// focus itself is taken here when the screen appears.
void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(); // the cursor waits in the field to type in
}

void LoginScreen::showStep(int step)
{
    // Hidden steps take no room: the card is as tall as the step it shows.
    d->step = step;
    // Relies on the steps' column holding nothing but the step widgets, in enum order: a spacer
    // item would give a null widget, and an extra widget would shift the positions.
    for (int i = 0; i < d->stepsLayout->count(); ++i)
        d->stepsLayout->itemAt(i)->widget()->setVisible(i == step);
    // The card belongs to the password step alone, so it goes away as soon as the user moves on
    // and returns with that step if it was offered.
    d->setUpCard->setVisible(step == PasswordStep && d->setUpOffered);
    switch (step) {
    case PasswordStep:
        // With a prefilled address the user only has the password to type, so the focus goes
        // there; an address that is empty or only blanks gets it first.
        setFocusProxy(d->email->text().trimmed().isEmpty() ? static_cast<QWidget *>(d->email) : d->password);
        break;
    case CodeStep: setFocusProxy(d->code); break;
    case ChangeStep: setFocusProxy(d->newPassword); break;
    // A clinic is normally preselected by now, so the focus waits on the button that confirms it.
    case ClinicStep: setFocusProxy(d->proceed); break;
    }
    // Before the first showing there is nothing to focus; showEvent takes care of that case.
    if (isVisible())
        setFocus();
}

// Switches every step's actions together, so callers need not know which step is showing; progress
// texts also land on hidden buttons, where they are not seen. It must be undone on success as well
// as on failure, because the same widgets serve later steps and a later sign-in.
void LoginScreen::setBusy(bool busy)
{
    d->busy = busy;
    d->signIn->setEnabled(!busy);
    d->signIn->setText(busy ? QStringLiteral("Signing in…") : signInLabel);
    // Verify has a second condition besides busy. Enabling it outright would allow an incomplete
    // code, for example when the password call ends and the code field is still empty.
    d->verify->setEnabled(!busy && d->code->text().size() == 6);
    d->verify->setText(busy ? QStringLiteral("Verifying…") : verifyLabel);
    d->back->setEnabled(!busy);
    d->change->setEnabled(!busy);
    d->change->setText(busy ? QStringLiteral("Changing password…") : changeLabel);
    d->changeSignOut->setEnabled(!busy);
    d->proceed->setEnabled(!busy);
    d->proceed->setText(busy ? QStringLiteral("Opening the clinic…") : continueLabel);
    d->clinicSignOut->setEnabled(!busy);
    for (QAbstractButton *site : d->siteGroup->buttons())
        site->setEnabled(!busy);
}

// Runs beside the form without setting busy, so the user can type and sign in before the answer
// arrives. Its effects are limited to hints and the set-up card.
QCoro::Task<void> LoginScreen::loadStatus()
{
    const QPointer<DesktopApi> client = api();
    if (!client)
        co_return;
    json::object status;
    try {
        auto call = guarded(this, client->getStatus());
        status = co_await std::move(call);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        co_return; // the form works without it: it only adds hints
    }
    SignInLook::setStatus(d->page, status);
    const QString organisation = clipText(J(status)["organizationName"].str().trimmed(), 200);
    if (!organisation.isEmpty() && d->subtitle)
        d->subtitle->setText(QStringLiteral("Sign in to work at %1.").arg(organisation));
    if (J(status)["online"].isFalse()) {
        SignInLook::setNote(d->offline, QStringLiteral("The online service cannot be reached. You can sign in "
                                                       "with the password saved on this computer if you have "
                                                       "signed in here before."));
    }
    d->setUpOffered = J(status)["configured"].isFalse();
    // The answer may arrive after the user has reached a later step. The card then stays hidden,
    // but the stored flag lets showStep show it on return.
    d->setUpCard->setVisible(d->setUpOffered && d->step == PasswordStep);
}

// Checks the fields, asks the backend, then moves on by what the reply holds: a request for a code
// opens the code step, an access token goes to acceptSession. A failure leaves the step as it is,
// with a message.
QCoro::Task<void> LoginScreen::submitPassword()
{
    // Enter in a field gets here even when the button is disabled, so a second call is refused
    // here rather than by the button.
    if (d->busy || d->step != PasswordStep)
        co_return;
    const QString email = d->email->text().trimmed();
    const QString password = d->password->text(); // as typed: blanks belong to a password
    if (email.isEmpty()) {
        d->loginMessage->setMessage(QStringLiteral("The e-mail address is missing."));
        d->email->setFocus();
        co_return;
    }
    // Blanks alone count as missing, but blanks around other characters are sent unchanged: " abc
    // " goes out with both spaces.
    if (password.trimmed().isEmpty()) {
        d->loginMessage->setMessage(QStringLiteral("The password is missing."));
        d->password->setFocus();
        co_return;
    }
    d->loginMessage->setMessage(std::nullopt);
    // The note from an earlier sign-out or from the caller is outdated once a real attempt starts;
    // a refused empty field leaves it in place.
    SignInLook::setNote(d->notice, {});
    setBusy(true);

    const QPointer<DesktopApi> client = api();
    // These locals live in the coroutine's frame, so the inner task can fill them by reference and
    // they still hold their values after the await.
    json::object reply;
    QString failure;
    // Each call is kept in a variable before it is awaited: GCC 12 destroys the temporaries of a
    // co_await operand twice.
    auto attempted = guarded(this, attempt(
        this,
        [client, email, password, &reply]() -> QCoro::Task<void> {
            // The client may be replaced while the screen is open; the QPointer is then empty and
            // the attempt ends with a readable message instead of a call on a destroyed object.
            if (!client)
                throw std::runtime_error("the connection to the records service was replaced; try again");
            auto call = client->signIn(email, password);
            reply = co_await std::move(call);
            // Two replies are usable: a request for a code with a ticket, or an access token.
            // Anything else is thrown here, inside the attempt, so it takes the same failure path
            // as a refused call and the code below can rely on the values.
            const J answer(reply);
            if (answer["mfaRequired"].flag()) {
                if (answer["mfaTicket"].str().isEmpty())
                    throw std::runtime_error("the reply asks for a code but holds no sign-in ticket");
            } else if (answer["accessToken"].str().isEmpty()) {
                throw std::runtime_error("the reply holds no access token");
            }
        },
        [&failure](const QString &message) { failure = message; }));
    const bool ok = co_await std::move(attempted);
    // Done before the outcome is looked at, so each branch below starts from enabled controls.
    setBusy(false);
    if (!ok) {
        // Both fields keep what was typed, so a slip is corrected rather than retyped.
        d->loginMessage->setMessage(failure);
        d->password->setFocus();
        co_return;
    }
    // Kept ahead of the branch because a forced change can follow either way, directly or after
    // the code, and changePassword needs the current password.
    d->typedPassword = password;
    if (J(reply)["mfaRequired"].flag()) {
        d->ticket = J(reply)["mfaTicket"].str();
        const QString text = J(reply)["message"].str();
        d->codeText->setText(text.isEmpty() ? defaultCodeText : text);
        d->code->clear();
        d->codeMessage->setMessage(std::nullopt);
        // No session exists yet at this point: only the ticket is held, and submitCode turns it
        // into one.
        showStep(CodeStep);
        co_return;
    }
    acceptSession(reply);
}

// Exchanges the ticket and the code for a session. A wrong code keeps the user here for another
// try, while an expired one sends them back to the password.
QCoro::Task<void> LoginScreen::submitCode()
{
    const QString code = d->code->text();
    if (d->busy || d->step != CodeStep || code.size() != 6)
        co_return;
    d->codeMessage->setMessage(std::nullopt);
    setBusy(true);

    const QPointer<DesktopApi> client = api();
    const QString ticket = d->ticket;
    json::object reply;
    QString failure;
    bool expired = false;
    auto attempted = guarded(this, attempt(
        this,
        [client, ticket, code, &reply, &expired]() -> QCoro::Task<void> {
            if (!client)
                throw std::runtime_error("the connection to the records service was replaced; try again");
            try {
                auto call = client->verifyMfa(ticket, code);
                reply = co_await std::move(call);
            } catch (const ApiException &e) {
                expired = e.code && *e.code == QLatin1String("CODE_EXPIRED");
                throw;
            }
            if (J(reply)["accessToken"].str().isEmpty())
                throw std::runtime_error("the reply holds no access token");
        },
        [&failure](const QString &message) { failure = message; }));
    const bool ok = co_await std::move(attempted);
    setBusy(false);
    if (!ok) {
        if (expired) {
            // The ticket is spent: the password again gives a new one.
            d->ticket.clear();
            d->code->clear();
            // Written to the password step's message bar, since the code step and its own bar are
            // about to be hidden.
            d->loginMessage->setMessage(failure);
            showStep(PasswordStep);
        } else {
            d->codeMessage->setMessage(failure);
            d->code->setFocus();
            d->code->selectAll(); // typing the next code replaces the wrong one
        }
        co_return;
    }
    d->ticket.clear();
    acceptSession(reply);
}

// Shared end of the password and code paths: both callers have already made sure that the reply
// holds an access token. It stores the session first and then picks the next step, with a forced
// password change coming before the choice of clinic.
void LoginScreen::acceptSession(const json::object &reply)
{
    SignedInSession session;
    const J answer(reply);
    session.accessToken = answer["accessToken"].str();
    session.via = answer["via"].str();
    session.message = answer["message"].str();
    // Kept for the whole session: copies, as the reply goes away.
    session.user = answer["user"].object();
    session.sites = jl(answer["sites"].value());
    d->session = std::move(session);
    // The token is set before either continuation, because the password change that may follow is
    // a request made within this session.
    api()->setAccessToken(d->session.accessToken);

    SignInLook::setNote(d->changeSignedIn, d->session.message);
    SignInLook::setNote(d->clinicSignedIn, d->session.message);
    if (answer["mustChangePassword"].flag()) {
        // These fields may still hold text from an earlier sign-in on the same screen.
        d->newPassword->setText({});
        d->confirmPassword->setText({});
        d->changeMessage->setMessage(std::nullopt);
        showStep(ChangeStep);
        return;
    }
    afterPasswordChange();
}

// Checks the new password here first, so that a plain slip costs no request, and then changes it
// on the backend. The checks run in field order, and the first that fails puts the focus on the
// field to correct.
QCoro::Task<void> LoginScreen::submitNewPassword()
{
    if (d->busy || d->step != ChangeStep)
        co_return;
    const QString newPassword = d->newPassword->text();
    const QString confirm = d->confirmPassword->text();
    // Returns void, which lets a failed check report and leave the coroutine in one co_return
    // statement.
    auto refuse = [this](const QString &message, QWidget *field) {
        d->changeMessage->setMessage(message);
        field->setFocus();
    };
    if (newPassword.trimmed().isEmpty())
        co_return refuse(QStringLiteral("The new password is missing."), d->newPassword);
    // The limit is inclusive: a length of 9 is refused and 10 is accepted. It must agree with the
    // placeholder text of the field.
    if (SignInLook::passwordLength(newPassword) < 10)
        co_return refuse(QStringLiteral("The password needs at least 10 characters."), d->newPassword);
    if (confirm.isEmpty())
        co_return refuse(QStringLiteral("Type the new password again to confirm it."), d->confirmPassword);
    if (confirm != newPassword)
        co_return refuse(QStringLiteral("The two passwords do not match."), d->confirmPassword);
    // The same letter can be stored in two ways, as one character "é" or as "e" followed by a
    // combining accent. Both are brought to the composed form first, so that a mere difference in
    // encoding does not pass as a new password.
    if (newPassword.normalized(QString::NormalizationForm_C)
        == d->typedPassword.normalized(QString::NormalizationForm_C))
        co_return refuse(QStringLiteral("The new password must differ from the current one."), d->newPassword);
    d->changeMessage->setMessage(std::nullopt);
    setBusy(true);

    const QPointer<DesktopApi> client = api();
    const QString current = d->typedPassword;
    QString failure;
    bool sessionEnded = false;
    auto attempted = guarded(this, attempt(
        this,
        [client, current, newPassword, &sessionEnded]() -> QCoro::Task<void> {
            if (!client)
                throw std::runtime_error("the connection to the records service was replaced; try again");
            try {
                auto call = client->changePassword(current, newPassword);
                co_await std::move(call);
            } catch (const ApiException &e) {
                // Separates a session the backend no longer accepts, where trying again here
                // cannot help, from a refused password, which can be corrected on this step.
                sessionEnded = e.code && *e.code == QLatin1String("UNAUTHENTICATED");
                throw;
            }
        },
        [&failure](const QString &message) { failure = message; }));
    const bool ok = co_await std::move(attempted);
    setBusy(false);
    if (!ok) {
        if (sessionEnded) {
            // signOutHere clears the login message, so the failure has to be written after it or
            // the user would land on the password step without a reason.
            signOutHere({});
            d->loginMessage->setMessage(failure);
        } else {
            d->changeMessage->setMessage(failure);
        }
        co_return;
    }
    // From here on this is the current password, which a later comparison or change would have to
    // use.
    d->typedPassword = newPassword;
    // Trimmed for the case of an empty session message, where the joined text would otherwise
    // begin with a space.
    SignInLook::setNote(d->clinicSignedIn, (d->session.message + QStringLiteral(" Your new password is saved.")).trimmed());
    afterPasswordChange();
}

// Settles where the user works. One site is taken without asking; with none listed, the user's own
// siteId is used if there is one, and otherwise the session finishes without a site. From two
// sites on, the user chooses from a list.
void LoginScreen::afterPasswordChange()
{
    const Records &sites = d->session.sites;
    if (sites.size() < 2) {
        std::optional<QString> siteId;
        if (sites.size() == 1)
            siteId = J(sites.front())["id"].str();
        else if (const QString own = J(d->session.user)["siteId"].str(); !own.isEmpty())
            siteId = own;
        finish(siteId);
        return;
    }

    // A fresh list: a sign-out and a new sign-in may bring other sites.
    for (QAbstractButton *button : d->siteGroup->buttons())
        d->siteGroup->removeButton(button);
    // takeAt hands over the layout item but leaves its widget alive, so both are deleted; deleting
    // the item alone would leave the old rows on the screen.
    while (QLayoutItem *item = d->siteList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Both values describe the previous list. Left over, they could block the new preselection or
    // let submitClinic skip the agent for a clinic it has not confirmed.
    d->choiceTouched = false;
    d->rememberedClinic.reset();
    // Until the agent says which clinic it remembers, the session's own site is the choice.
    const QString own = J(d->session.user)["siteId"].str();
    QAbstractButton *first = nullptr;
    QAbstractButton *ownSite = nullptr;
    for (const json::object &site : sites) {
        const J view(site);
        const QString id = view["id"].str();
        // A site without an id could not be told apart from no choice at all, so it is not
        // offered.
        if (id.isEmpty())
            continue;
        auto *row = new SiteRow(id, view["name"].str(), view["code"].str());
        d->siteGroup->addButton(row->radio);
        d->siteList->addWidget(row);
        if (!first)
            first = row->radio;
        if (id == own)
            ownSite = row->radio;
    }
    // The user's own site wins over the first row. With sites A, B and C and own site B, B is
    // checked; if the own site is not in the list, A is.
    if (QAbstractButton *preselected = ownSite ? ownSite : first)
        preselected->setChecked(true);
    d->clinicMessage->setMessage(std::nullopt);
    showStep(ClinicStep);
    // Started after the list is shown, so a slow agent does not delay it; the preselection above
    // serves until the answer comes.
    spawn(this, loadRememberedClinic());
}

QCoro::Task<void> LoginScreen::loadRememberedClinic()
{
    const QPointer<AgentClient> agent = d->agent;
    if (!agent)
        co_return;
    json::object reply;
    try {
        auto call = guarded(this, agent->clinicStatus());
        reply = co_await std::move(call);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        co_return; // the session's site stays chosen
    }
    const QString remembered = J(reply)["siteId"].str();
    // The user may have signed out while the agent was answering; the reply then no longer
    // concerns what is shown.
    if (remembered.isEmpty() || d->step != ClinicStep)
        co_return;
    for (QAbstractButton *button : d->siteGroup->buttons()) {
        if (button->property("siteId").toString() != remembered)
            continue;
        // Recorded even when the user has already clicked another clinic, because submitClinic
        // needs it to know whether the choice is a change. Only the check mark gives way to the
        // user.
        d->rememberedClinic = remembered;
        if (auto *row = dynamic_cast<SiteRow *>(button->parentWidget()))
            row->remembered->show();
        if (!d->choiceTouched)
            button->setChecked(true);
    }
}

// Ends the clinic step. The agent is asked to switch only when the choice differs from the clinic
// it is known to remember: with B remembered, choosing B finishes at once, while choosing C waits
// for selectClinic.
QCoro::Task<void> LoginScreen::submitClinic()
{
    if (d->busy || d->step != ClinicStep)
        co_return;
    const QString chosen = d->checkedSite();
    // Reached when the list offers nothing to preselect, for example when no site came with an id.
    if (chosen.isEmpty()) {
        d->clinicMessage->setMessage(QStringLiteral("Choose a clinic to continue."));
        co_return;
    }
    // The backend already works for the clinic the agent remembers: no restart for it.
    if (d->rememberedClinic && *d->rememberedClinic == chosen) {
        finish(chosen);
        co_return;
    }
    const QPointer<AgentClient> agent = d->agent;
    // Without the agent the choice cannot be carried out, so the step stays open with its message
    // and the user may try again or sign out.
    if (!agent) {
        d->clinicMessage->setMessage(AgentClient::notRunningMessage());
        co_return;
    }
    d->clinicMessage->setMessage(std::nullopt);
    setBusy(true);
    std::optional<QString> failure;
    try {
        // The agent remembers the choice and restarts the backend for it; the program then
        // replaces its REST client, and the access token stays valid.
        auto call = guarded(this, agent->selectClinic(chosen));
        co_await std::move(call);
    } catch (const AgentFailure &e) {
        failure = e.message;
    } catch (const std::exception &e) {
        failure = QStringLiteral("Something went wrong: ") + QString::fromUtf8(e.what());
    }
    setBusy(false);
    if (failure) {
        d->clinicMessage->setMessage(*failure);
        co_return;
    }
    finish(chosen);
}

// The single exit to the rest of the program. The site is stored before the emit, so listeners
// receive a complete session; an empty optional means that no site was settled.
void LoginScreen::finish(std::optional<QString> siteId)
{
    d->session.siteId = std::move(siteId);
    Q_EMIT signedIn(d->session);
}

// Returns the screen to a fresh password step. The address is left in its field, so the same user
// can sign in again by typing only the password.
void LoginScreen::signOutHere(const QString &message)
{
    // Comes before the local reset, and takes the client rather than the session, so it does not
    // depend on the values cleared below.
    endSession(api());
    d->session = SignedInSession();
    d->typedPassword.clear();
    d->ticket.clear();
    d->password->setText({});
    d->newPassword->setText({});
    d->confirmPassword->setText({});
    d->loginMessage->setMessage(std::nullopt);
    SignInLook::setNote(d->notice, message);
    // Comes last, since it hides the signed-in steps and places the focus according to whether an
    // address is still filled in.
    showStep(PasswordStep);
}
