/*
 * Gets a supervisor's approval before a sensitive change is sent. confirmStep shows the caller's
 * own step dialog, and supervisorToken then asks for the supervisor's credentials and returns a
 * token. The approval dialog, its button and the verify coroutine share one Verification: verify
 * writes the outcome there, refresh carries it to the widgets and has the dialog redraw, and the
 * dialog's accept button is enabled once a token is present.
 */
#include "screens/billing/supervised_change.h"

#include "core/async.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "screens/billing/invoice_figures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace Billing {

namespace {

// The new widget takes ownership of the layout and has no parent yet; the caller places it in one.
QWidget *box(QLayout *layout)
{
    auto *w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

// The state of one approval dialog, held by shared pointer because a request can outlast the
// dialog. The plain widget pointers belong to the body's widget tree and are valid only while
// `body` is not null.
struct Verification
{
    QPointer<QWidget> body;
    QWidget *fields = nullptr;
    TextField *email = nullptr;
    PasswordField *password = nullptr;
    TextField *code = nullptr; // shown once the backend asks for the supervisor's 6-digit code
    QPushButton *verifyButton = nullptr;
    QLabel *verified = nullptr;
    QLabel *error = nullptr;
    std::optional<QString> token;
    QString name;
    std::optional<QString> errorText;
    bool busy = false;
    bool codeAsked = false;
    SupervisedChange change;
    std::function<void()> redraw;

    // Brings the widgets in line with the state, and does nothing once the body is gone. A token
    // hides all the input fields, so after a successful verification there is no second one in the
    // same dialog.
    void refresh()
    {
        if (!body)
            return;
        fields->setVisible(!token);
        code->setVisible(codeAsked);
        verifyButton->setText(busy ? QStringLiteral("Verifying…") : QStringLiteral("Verify Supervisor PIN"));
        verifyButton->setEnabled(!busy);
        verified->setVisible(bool(token));
        verified->setText(QStringLiteral("Verified: ") + name);
        error->setVisible(bool(errorText));
        error->setText(errorText.value_or(QString()));
        // Makes the dialog ask its enabled condition again, which is how the accept button comes
        // alive after a token arrives. It is empty until the dialog first asks for the body.
        if (redraw)
            redraw();
    }
};

QCoro::Task<void> verify(WebKit &kit, QObject *context, std::shared_ptr<Verification> check);

} // namespace

// The caller's `proceed` becomes the enabled condition of the accept button. The kit is held by
// reference across the wait, so it has to outlive the task.
QCoro::Task<bool> confirmStep(WebKit &kit, QObject *context, QString title, WebKit::BodyBuilder body,
                              std::function<bool()> proceed)
{
    auto asking = guarded(context, kit.ask(std::move(title), std::move(body), QStringLiteral("Next: supervisor approval"),
                                           {.enabled = std::move(proceed)}));
    co_return co_await std::move(asking);
}

// Builds the fields once, waits for the dialog, and returns the token only if the dialog was
// accepted. The verification itself runs beside this wait, started by the button, and reports back
// through the shared state.
QCoro::Task<std::optional<QString>> supervisorToken(WebKit &kit, QObject *context, SupervisedChange change)
{
    auto check = std::make_shared<Verification>();
    check->change = std::move(change);
    auto *body = new QWidget;
    check->body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *fieldsLayout = new QVBoxLayout;
    fieldsLayout->setSpacing(8);
    check->email = kit.tf({.hint = QStringLiteral("Supervisor email")});
    check->email->setObjectName(QStringLiteral("supervisorEmail"));
    fieldsLayout->addWidget(check->email);
    check->password = new PasswordField(QStringLiteral("Supervisor password"));
    check->password->setObjectName(QStringLiteral("supervisorPassword"));
    fieldsLayout->addWidget(check->password);
    check->code = kit.tf({.hint = QStringLiteral("6-digit code"), .width = 160, .digitsOnly = true});
    check->code->setObjectName(QStringLiteral("supervisorCode"));
    check->code->lineEdit()->setMaxLength(6);
    check->code->setVisible(false);
    fieldsLayout->addWidget(check->code);
    // The handler holds the state weakly, so the button does not keep it alive, and a press while
    // a request is waiting is ignored.
    check->verifyButton = kit.btn(QStringLiteral("Verify Supervisor PIN"), [&kit, context, weak = std::weak_ptr<Verification>(check)] {
        if (auto c = weak.lock(); c && !c->busy)
            spawn(context, verify(kit, context, c));
    }, {.icon = KitIcons::icon(Icon::Shield, KitColors::blue)});
    check->verifyButton->setObjectName(QStringLiteral("verifySupervisor"));
    fieldsLayout->addWidget(check->verifyButton, 0, Qt::AlignLeft);
    check->fields = box(fieldsLayout);
    column->addWidget(check->fields);
    check->verified = kitText(QString(), TextRole::Success);
    check->verified->setObjectName(QStringLiteral("supervisorVerified"));
    column->addWidget(check->verified);
    check->error = kitText(QString(), TextRole::Error);
    check->error->setObjectName(QStringLiteral("supervisorError"));
    check->error->setWordWrap(true);
    column->addWidget(check->error);

    std::weak_ptr<Verification> weak = check;
    auto asking = guarded(context, kit.ask(
        QStringLiteral("Supervisor approval required"),
        [check](std::function<void()> redraw) -> QWidget * {
            // The redraw is stored before refresh runs, because refresh calls it: if that leads
            // back here, the function is already set and the body is returned without another
            // round. This first refresh also hides the still empty verified and error labels.
            if (!check->redraw) {
                check->redraw = std::move(redraw);
                check->refresh();
            }
            return check->body;
        },
        QStringLiteral("Continue"),
        {.enabled = [weak] {
             auto c = weak.lock();
             return c && c->token.has_value();
         }}));
    const bool proceed = co_await std::move(asking);
    // "Cancel" after a verification abandons the change: the token goes nowhere.
    if (!proceed)
        co_return std::nullopt;
    co_return check->token;
}

namespace {

QCoro::Task<void> verify(WebKit &kit, QObject *context, std::shared_ptr<Verification> check)
{
    // Set before the request is sent, so that the refresh below disables the button and clears the
    // previous error from view for the whole wait.
    check->busy = true;
    check->errorText.reset();
    check->refresh();
    // Surrounding spaces are dropped from the email only; the password is sent exactly as typed.
    const QString email = check->email->text().trimmed();
    std::optional<json::object> reply;
    try {
        // The password goes into this one request body and nowhere else; the code only once asked for.
        json::object body = jobject({{"supervisorEmail", email},
                                     {"password", check->password->text()},
                                     {"action", check->change.action},
                                     {"subjectId", check->change.subjectId}});
        // The amount is left out of the body when the change has none, rather than sent as zero.
        if (check->change.amount)
            body["amount"] = json::value_from(*check->change.amount);
        // The first press sends no code. If the answer then says codeRequired, the field appears
        // and the next press sends the email and password again together with the code.
        if (check->codeAsked)
            body["code"] = json::value_from(check->code->text());
        auto asking = guarded(context, kit.call(QStringLiteral("POST"), ApiPath("/api/audit/verify-supervisor"),
                                                json::value(std::move(body))));
        reply = co_await std::move(asking);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // The reply stays empty after a failure, so the block below is skipped and this text is
        // what the dialog shows.
        check->errorText = failureText(std::current_exception());
    }
    if (reply) {
        const J r(*reply);
        if (r["verified"].flag()) {
            check->token = r["verificationToken"].str();
            check->name = r["supervisorName"].str();
        } else {
            // A refusal is a normal reply, not an exception: the backend's own message is
            // preferred, and the fixed text stands in when there is none.
            check->errorText = r["message"].has() ? r["message"].str() : QStringLiteral("Verification failed");
            if (r["codeRequired"].flag() && !check->codeAsked) {
                check->codeAsked = true;
                check->refresh();
                check->code->lineEdit()->setFocus();
            }
        }
    }
    // Reached after approval, refusal and failure alike, so the button can be pressed again
    // whenever the fields are still shown.
    check->busy = false;
    check->refresh();
}

} // namespace

} // namespace Billing
