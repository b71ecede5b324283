// The signed-in user's own account and the change of their password. The password is checked here
// only for what the user can fix before sending (length, the two entries agreeing); everything else
// is the backend's to say.
#include "screens/home/profile_screen.h"

#include "core/api/desktop_api.h"
#include "kit/look.h"
#include "kit/web_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Counted with characters(), so ten emoji of one code point each are enough, although they take
// twenty UTF-16 units.
constexpr int kMinPasswordLength = 10;

// Characters as the user typed them, not UTF-16 units: "é" or an emoji counts once.
qsizetype characters(const QString &text) { return text.toUcs4().size(); }

} // namespace

// Holds two halves that work independently: the account card, filled by loadMe(), and the password
// form, run by changePassword(). A profile that fails to load leaves the form usable.
struct ProfileScreen::Private
{
    ProfileScreen *q;
    HomeContext context;

    QVBoxLayout *accountLayout = nullptr;
    // What the account card shows at the moment: the loading text, the error with its retry
    // button, or the details. Null until the first loadMe().
    QWidget *accountBody = nullptr;

    PasswordField *current = nullptr;
    PasswordField *fresh = nullptr;
    PasswordField *confirm = nullptr;
    QPushButton *changeButton = nullptr;
    MessageBar *message = nullptr;
    QLabel *done = nullptr;
    // True from the moment a change is sent until its outcome is known. It stops a second
    // submission, including one from the confirmation field, which the disabled button would not
    // hold back.
    bool changing = false;

    void setAccountBody(QWidget *widget);
    QWidget *accountView(const json::object &me);
    QCoro::Task<void> loadMe();
    std::optional<QString> check() const;
    QCoro::Task<void> changePassword();
};

// Puts a new widget below the card's title in place of the previous one. The old one leaves the
// layout at once, so it takes no room while it waits to be deleted.
void ProfileScreen::Private::setAccountBody(QWidget *widget)
{
    if (accountBody) {
        accountLayout->removeWidget(accountBody);
        // Deletion has to wait, because the old body may hold the "Try again" button whose click
        // handler is still running when loadMe() gets here.
        accountBody->deleteLater();
    }
    accountBody = widget;
    accountLayout->addWidget(accountBody);
}

// Builds the details as a new widget without a parent; setAccountBody() then places it in the
// card. Texts that are empty or blank appear as a dash, so the rows stay the same for each
// account.
QWidget *ProfileScreen::Private::accountView(const json::object &me)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    const QString fullName = J(me)["fullName"].str().trimmed();
    // The role in the backend's answer is preferred; without a text there, the one in the context
    // is used. That may be unset too, and roleLabel() is handed the optional as it is.
    const std::optional<QString> role = J(me)["role"].isString() ? std::optional<QString>(J(me)["role"].str())
                                                                 : context.role;

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(avatar(fullName, 56));
    auto *who = new QVBoxLayout;
    who->setSpacing(4);
    auto *name = kitText(fullName.isEmpty() ? QStringLiteral("—") : fullName, TextRole::NameTitle);
    name->setObjectName(QStringLiteral("profileName"));
    who->addWidget(name);
    auto *badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(6);
    QLabel *roleBadge = toneBadge(roleLabel(role), KitColors::Tones::blue);
    roleBadge->setObjectName(QStringLiteral("roleBadge"));
    badgeRow->addWidget(roleBadge);
    badgeRow->addStretch();
    who->addLayout(badgeRow);
    top->addLayout(who, 1);
    layout->addLayout(top);

    layout->addWidget(kitRule());

    const auto orDash = [](const QString &value) { return value.trimmed().isEmpty() ? QStringLiteral("—") : value; };
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Full name"), orDash(fullName)},
        {QStringLiteral("E-mail"), orDash(J(me)["email"].str())},
        {QStringLiteral("Role"), roleLabel(role)},
        {QStringLiteral("Site"), orDash(J(me)["siteName"].str())},
        {QStringLiteral("Organisation"), orDash(J(me)["organizationName"].str())},
        {QStringLiteral("Last online sign-in"), J(me)["lastOnlineSignInAt"].has()
                                                    ? jd(J(me)["lastOnlineSignInAt"].value(), true)
                                                    : QStringLiteral("Never")},
    };
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    // The values take the spare width, which gives long addresses and names room before they wrap.
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = kitText(rows.at(i).first, TextRole::Hint);
        auto *value = kitText(rows.at(i).second, TextRole::Body);
        value->setObjectName(QStringLiteral("value:") + rows.at(i).first);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        // The value fills its column: a wrapping label given an alignment keeps its narrow hint.
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, i, 1);
    }
    layout->addLayout(grid);
    return view;
}

// Takes the account card from the loading text to either the details or an error. It runs once
// when the page is built and again for each "Try again".
QCoro::Task<void> ProfileScreen::Private::loadMe()
{
    QLabel *loading = q->center(QStringLiteral("Loading your profile…"));
    setAccountBody(loading);
    json::object me;
    std::exception_ptr failure;
    try {
        auto call = guarded(q, context.api->getMe());
        me = co_await std::move(call);
    } catch (const ScreenClosed &) {
        // Must leave at once: after this the card and its layout may no longer exist.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel *text = q->center(QStringLiteral("Could not load your profile: ") + failureText(failure));
        text->setObjectName(QStringLiteral("errorText"));
        layout->addWidget(text);
        // Starts loadMe() over. Its first step replaces this whole box, the button included, with
        // the loading text.
        layout->addWidget(q->btn(QStringLiteral("Try again"), [this] { spawn(q, loadMe()); }), 0, Qt::AlignHCenter);
        setAccountBody(box);
        co_return;
    }
    setAccountBody(accountView(me));
}

// Returns the first problem in the order of the fields, or nothing when the form may be sent. The
// current password is only tested for being empty; whether it is right is for the backend to
// decide.
std::optional<QString> ProfileScreen::Private::check() const
{
    if (current->text().isEmpty())
        return QStringLiteral("Enter your current password.");
    // Refuses a password made only of spaces, which the length test alone would let through if
    // there were ten or more. The trimming is for this test only.
    if (fresh->text().trimmed().isEmpty())
        return QStringLiteral("Enter a new password.");
    // Spaces count here: eight letters and two spaces make 10 and pass, while nine letters are
    // refused.
    if (characters(fresh->text()) < kMinPasswordLength)
        return QStringLiteral("The new password needs at least %1 characters.").arg(kMinPasswordLength);
    // Compared exactly, so a difference in case or a trailing space counts as a mismatch.
    if (confirm->text() != fresh->text())
        return QStringLiteral("The new password and its confirmation do not match.");
    return std::nullopt;
}

// Checks the form, locks it, sends the change and reports the outcome. A problem found by check()
// ends it before anything is locked or sent.
QCoro::Task<void> ProfileScreen::Private::changePassword()
{
    if (changing)
        co_return;
    // Removed before the check, so an earlier success message does not stand beside a new error.
    done->clear();
    done->hide();
    if (const std::optional<QString> problem = check()) {
        message->setMessage(problem);
        co_return;
    }
    message->setMessage(std::nullopt);
    // Set before the first await, so a second submission that arrives during the wait already
    // finds it.
    changing = true;
    changeButton->setEnabled(false);
    changeButton->setText(QStringLiteral("Changing…"));

    // Passwords go as typed: never trimmed, never logged.
    const QString currentPassword = current->text();
    // Both passwords are copied out first. The fields stay open to typing during the wait, and
    // edits made then do not alter what is sent.
    const QString newPassword = fresh->text();
    DesktopApi *api = context.api;
    auto attempted = guarded(q, attempt(
        q, [api, currentPassword, newPassword]() -> QCoro::Task<void> {
            co_await api->changePassword(currentPassword, newPassword);
        },
        [this](const QString &error) { message->setMessage(error); }));
    // False means that the change failed; the text of the error has then gone to the message bar
    // through the callback above.
    const bool ok = co_await std::move(attempted);
    // Unlocks the form before the outcome is looked at, so that a failed attempt can be repeated.
    changing = false;
    changeButton->setEnabled(true);
    changeButton->setText(QStringLiteral("Change password"));
    // After a failure the fields keep their text, and the user can correct one entry without
    // typing all three again.
    if (!ok)
        co_return;
    // The fields are emptied only after a success. The change handler on them touches the message
    // bar alone, so it does not disturb the success text.
    current->setText(QString());
    fresh->setText(QString());
    confirm->setText(QString());
    done->setText(QStringLiteral("Your password has been changed. Use the new one the next time you sign in."));
    done->show();
}

// Lays out both cards and connects the form, then starts loading the account. The back pointer and
// the context are set first, since the coroutines work through them.
ProfileScreen::ProfileScreen(const HomeContext &context, QWidget *parent)
    : QWidget(parent), WebKit(this, context.api), d(std::make_unique<Private>())
{
    d->q = this;
    d->context = context;

    auto *layout = scrollingPage(this);
    layout->addWidget(webTitle(QStringLiteral("My profile"), QStringLiteral("Your account and how you sign in.")));

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);

    // Account
    auto *account = new QWidget;
    // Holds the title first; setAccountBody() adds the changing part beneath it, so the title
    // stays through every swap.
    d->accountLayout = new QVBoxLayout(account);
    d->accountLayout->setContentsMargins(0, 0, 0, 0);
    d->accountLayout->setSpacing(12);
    auto *accountTitle = kitText(QStringLiteral("Account"), TextRole::CardTitle);
    d->accountLayout->addWidget(accountTitle);
    QFrame *accountCard = webCard(account, 20);
    accountCard->setObjectName(QStringLiteral("accountCard"));
    // Aligned to the top, so each card keeps its own height instead of stretching to match its
    // neighbour.
    columns->addWidget(accountCard, 1, Qt::AlignTop);

    // Change password
    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    auto *formTitle = kitText(QStringLiteral("Change password"), TextRole::CardTitle);
    formLayout->addWidget(formTitle);
    auto *formHint = kitText(QStringLiteral("The new password works online and on this computer. "
                                            "Changing it needs the online service."),
                             TextRole::Hint);
    formHint->setWordWrap(true);
    formHint->setContentsMargins(0, 4, 0, 0);
    formLayout->addWidget(formHint);
    d->current = new PasswordField;
    d->current->setObjectName(QStringLiteral("currentPassword"));
    // The number is written out in this hint, so it has to change together with
    // kMinPasswordLength.
    d->fresh = new PasswordField(QString(), QStringLiteral("At least 10 characters."));
    d->fresh->setObjectName(QStringLiteral("newPassword"));
    d->confirm = new PasswordField;
    d->confirm->setObjectName(QStringLiteral("confirmPassword"));
    formLayout->addWidget(lbl(QStringLiteral("Current password")));
    formLayout->addWidget(d->current);
    formLayout->addWidget(lbl(QStringLiteral("New password")));
    formLayout->addWidget(d->fresh);
    formLayout->addWidget(lbl(QStringLiteral("Confirm new password")));
    formLayout->addWidget(d->confirm);
    d->message = messageBar(std::nullopt);
    d->message->setObjectName(QStringLiteral("passwordMessage"));
    d->message->setContentsMargins(0, 8, 0, 0);
    formLayout->addWidget(d->message);
    d->done = kitText(QString(), TextRole::Success);
    d->done->setObjectName(QStringLiteral("passwordDone"));
    d->done->setWordWrap(true);
    // Hidden until a change succeeds, so the empty label takes no room in the form.
    d->done->hide();
    formLayout->addWidget(d->done);
    formLayout->addSpacing(8);
    // Shared by the button and the confirmation field, so both go through the same checks and the
    // same lock.
    const auto submit = [this] { spawn(this, d->changePassword()); };
    BtnOptions primary;
    primary.primary = true;
    d->changeButton = btn(QStringLiteral("Change password"), submit, primary);
    d->changeButton->setObjectName(QStringLiteral("changePassword"));
    formLayout->addWidget(d->changeButton, 0, Qt::AlignLeft);
    // Only the last field submits the form; the other two are not connected to it.
    connect(d->confirm, &PasswordField::submitted, this, submit);
    // A new attempt clears the old verdict.
    for (PasswordField *field : {d->current, d->fresh, d->confirm})
        connect(field, &PasswordField::textChanged, this, [this] {
            // Typing during a request leaves the message bar alone. Otherwise any edit clears the
            // last error, which no longer describes what is in the fields.
            if (!d->changing)
                d->message->setMessage(std::nullopt);
        });
    QFrame *formCard = webCard(form, 20);
    formCard->setObjectName(QStringLiteral("passwordCard"));
    columns->addWidget(formCard, 1, Qt::AlignTop);

    layout->addLayout(columns);
    layout->addStretch();

    // Comes last, because loadMe() puts its loading text into the account card straight away and
    // needs the layout to be there.
    spawn(this, d->loadMe());
}

// Defined where Private is complete, so that the unique_ptr can delete it.
ProfileScreen::~ProfileScreen() = default;
