// The console's own operations: hospitals, step-up and prompts, platform administrators. The roles
// view and its editor are in platform_roles.cpp.
#include "screens/platform/platform_actions.h"

#include "core/api/api_extras.h"
#include "core/async.h"
#include "core/json_view.h"
#include "core/session.h"
#include "kit/action_dialog.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "screens/network/hospital_verification.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace platform_ops;

namespace {

// ensureStepUp() stores the step-up token in ApiExtras::headers under this name and looks for the
// same name before it skips the prompt, so both uses must keep sharing this constant.
const char *kStepUpHeader = "x-mfa-step-up";

// What a caller of the step-up shows for a failed request: the backend's message, else the text.
QString messageOf(const std::exception_ptr &failure)
{
    return failureText(failure);
}

} // namespace

PlatformActions::PlatformActions(PlatformHost &host, Clock clock) : m_host(host), m_clock(std::move(clock)) {}

// The clock given to the constructor wins; without one the system time is used. ensureStepUp()
// both sets and tests its expiry through this method, so a substituted clock moves the two
// together.
QDateTime PlatformActions::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// ---- Hospitals ----------------------------------------------------------------------------------

CellButtons PlatformActions::hospitalActions(const json::object &hospital, bool superAdmin, const Records &all)
{
    // The labels come from hospitalButtonLabels(), which decides what this hospital and this
    // administrator get; the loop ties each label to its action by exact text. A label reworded
    // there without changing the matching branch here yields a button that has no action.
    CellButtons buttons;
    QWidget *page = m_host.page();
    const QString id = J(hospital)["id"].str();
    const QString name = J(hospital)["name"].str();
    for (const QString &label : hospitalButtonLabels(hospital, superAdmin)) {
        CellButton b{.text = label};
        if (label == QLatin1String("Manage")) {
            // Manage has a handler that captures only the id and name, since entering the hospital
            // needs nothing from this object.
            b.look = CellButton::Look::Primary;
            // The home screen answers by showing the hospital's own pages: this page goes.
            b.onPress = [id, name] { ActAs::enter(id, name); };
        } else if (label == QLatin1String("Documents")) {
            // documents() is a plain function and is called directly; the other dialogs are
            // coroutines, so their handlers pass them to spawn together with the page.
            b.onPress = [this, hospital] { documents(hospital); };
        } else if (label == QLatin1String("Rename")) {
            // The hospital is captured by value, so the press works on the record as it was when
            // the buttons were built, even if the list has been reloaded since.
            b.onPress = [this, page, hospital] { spawn(page, rename(hospital)); };
        } else if (label == QLatin1String("Listing")) {
            b.onPress = [this, page, hospital] { spawn(page, listing(hospital)); };
        } else if (label == QLatin1String("Move data")) {
            // The full list of hospitals is captured too, because the dialog derives the possible
            // targets from it.
            b.onPress = [this, page, hospital, all] { spawn(page, _moveData(hospital, all)); };
        } else if (label == QLatin1String("Delete")) {
            b.color = KitColors::red;
            b.onPress = [this, page, hospital] { spawn(page, _deleteHospital(hospital)); };
        }
        buttons << b;
    }
    return buttons;
}

// Shows the hospital's verification page in a modal dialog of its own. open() returns at once, so
// nothing here waits for the dialog and no result comes back to the caller.
void PlatformActions::documents(const json::object &hospital)
{
    WebKit &kit = m_host.kit();
    const QString id = J(hospital)["id"].str();
    const QString title = QStringLiteral("Documents: ") + J(hospital)["name"].str();
    auto *dialog = new QDialog(m_host.page()->window());
    // The dialog is on the heap and nobody holds it after this method returns, so closing it must
    // delete it; the verification screen is its child and goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->resize(860, 640);
    auto *column = new QVBoxLayout(dialog);
    auto *top = new QHBoxLayout;
    top->addWidget(kitText(title, TextRole::CardTitle), 1);
    QPushButton *close = kit.btn(QString(), [dialog] { dialog->close(); }, {.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
    close->setObjectName(QStringLiteral("closeDocuments"));
    // The button shows an icon and no text, so the tooltip is where its meaning is put into words.
    close->setToolTip(QStringLiteral("Close"));
    top->addWidget(close);
    column->addLayout(top);
    // Everything below is the hospital's own verification page, acting for this hospital.
    column->addWidget(new HospitalVerificationScreen(m_host.desktopApi(), id, dialog), 1);
    dialog->open();
}

// Asks for the new name in a dialog whose Save runs the PATCH through sendAndReload(), with a
// check that can tell from the hospital list whether the change took effect.
QCoro::Task<void> PlatformActions::rename(json::object hospital)
{
    WebKit &kit = m_host.kit();
    const QString id = J(hospital)["id"].str();
    auto form = std::make_shared<DialogForm>();
    // A QPointer turns null when the field is destroyed. The lambdas below can run later than this
    // line, so each of them tests the pointer before reading the text.
    QPointer<TextField> name = form->field(kit, QStringLiteral("field:name"));
    name->setText(J(hospital)["name"].str());
    form->add(name);
    // The length is taken after trimming: "  A " counts as 1 and keeps Save disabled, "AB" counts
    // as 2 and enables it. The action trims in the same way, so what was measured is what is sent.
    WebKit::DialogOptions options{.enabled = [name] { return name && name->text().trimmed().size() >= 2; }, .awaitAction = true};
    Action save = [this, id, name]() -> QCoro::Task<void> {
        const QString newName = name ? name->text().trimmed() : QString();
        co_await sendAndReload(QStringLiteral("PATCH"), ApiPath("/api/platform/hospitals/{}", id), jobject({{"name", newName}}),
                               QStringLiteral("Hospital renamed"),
                               readListBack(QStringLiteral("the new name"), ApiPath("/api/platform/hospitals"), [id, newName](const json::object &reply) {
                                   const std::optional<json::object> h = hospitalIn(reply, id);
                                   // The comparison is exact, including case. If the hospital is
                                   // not in the list the answer is nullopt, which says neither
                                   // that the rename happened nor that it did not.
                                   return h ? std::optional<bool>(J(*h)["name"].str() == newName) : std::nullopt;
                               }));
    };
    co_await guarded(m_host.page(), kit.dialog(QStringLiteral("Rename hospital"), form->body(), QStringLiteral("Save"), save, options));
}

// Reads the listing status first and opens the text dialog only when that succeeded; a failed read
// ends in a toast instead.
QCoro::Task<void> PlatformActions::listing(json::object hospital)
{
    WebKit &kit = m_host.kit();
    QWidget *page = m_host.page();
    const QString id = J(hospital)["id"].str();
    const QString name = J(hospital)["name"].str();
    // Declared outside the try block because the dialog is shown after it, so a failure while
    // showing is not reported as a failed read.
    json::object reply;
    try {
        auto reading = guarded(page, kit.call(QStringLiteral("GET"), ApiPath("/api/platform/hospitals/{}/listing-status", id)));
        reply = co_await std::move(reading);
    } catch (const ScreenClosed &) {
        // ScreenClosed has to be caught ahead of the catch-all and passed on; otherwise the end of
        // the screen would be treated as a failed request and shown as a toast.
        throw;
    } catch (...) {
        kit.toast(messageOf(std::current_exception()));
        co_return;
    }
    co_await showText(QStringLiteral("Public listing: ") + name, _pretty(json::value(reply)), QStringLiteral("listingText"));
}

// Shows read-only text in an information dialog. The content is built by a lambda handed to the
// kit, which is why title, text and name are held by value; name becomes the label's object name,
// so the text can be found in the widget tree.
QCoro::Task<void> PlatformActions::showText(QString title, QString text, QString name)
{
    auto shown = guarded(m_host.page(), m_host.kit().info(title, [text, name]() -> QWidget * {
        QLabel *body = kitText(text, TextRole::Body);
        body->setObjectName(name);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *scroll = new QScrollArea;
        // With a resizable widget the label takes the width of the viewport, which lets word wrap
        // work; long text then scrolls vertically. setWidget() also makes the scroll area the
        // label's owner.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(body);
        scroll->setMinimumHeight(240);
        return scroll;
    }));
    co_await std::move(shown);
}

// Step-up comes before the dialog is built, so an administrator who cancels or fails it never sees
// the move form. The move then needs both a chosen target and the typed name of the source
// hospital.
QCoro::Task<void> PlatformActions::_moveData(json::object hospital, Records all)
{
    QWidget *page = m_host.page();
    auto asking = guarded(page, ensureStepUp());
    if (!co_await std::move(asking))
        co_return;
    WebKit &kit = m_host.kit();
    const J h(hospital);
    const QString id = h["id"].str();
    const QString name = h["name"].str();
    auto form = std::make_shared<DialogForm>();
    // A missing count reads as empty text and is shown as 0, so a hospital with 3 sites and no
    // other counts gives "3 sites, 0 users, 0 patients".
    form->note(QStringLiteral("Moves all sites, staff, patients, visits, invoices and other records (%1 sites, %2 users, %3 patients) "
                                     "into the hospital you choose. All or nothing. Audit history stays with the old hospital.")
                          .arg(h["sites"].str().isEmpty() ? QStringLiteral("0") : h["sites"].str(),
                               h["users"].str().isEmpty() ? QStringLiteral("0") : h["users"].str(),
                               h["patients"].str().isEmpty() ? QStringLiteral("0") : h["patients"].str()));
    // The first entry carries an empty value; as long as it is selected, the target is empty and
    // the enabled rule below keeps the button off.
    Options targets{{QString(), QStringLiteral("Choose…")}};
    targets << moveTargets(hospital, all);
    // The choice is shared: the dropdown's handler writes it, while the enabled rule and the
    // action read it after the dropdown was built. Copies of a plain string would not see the
    // later selection.
    auto target = std::make_shared<QString>();
    QComboBox *choice = kit.dd(QString(), targets, [form, target](std::optional<QString> value) {
        *target = value.value_or(QString());
        // The form is told explicitly, because the target is kept outside it and the button's
        // state depends on it.
        form->changed();
    });
    choice->setObjectName(QStringLiteral("field:target"));
    form->add(KitLayout::labelled(kit, QStringLiteral("Move data to"), choice));
    QPointer<TextField> confirm = form->field(kit, QStringLiteral("field:confirm"));
    form->add(KitLayout::labelled(kit, confirmLabel(name), confirm));
    // Target and typed name are tested together at each evaluation, so going back to "Choose…"
    // disables the button even when the name is already right.
    WebKit::DialogOptions options{.destructive = true,
                                  .enabled = [target, confirm, name] { return !target->isEmpty() && confirm && confirmsName(confirm->text(), name); },
                                  .width = 480,
                                  .awaitAction = true};
    Action move = [this, id, target, confirm]() -> QCoro::Task<void> {
        // The body is built when the action runs, not when the dialog opens, so it takes the
        // target and the name as they stand at that moment.
        const json::object body = jobject({{"targetId", *target}, {"confirmName", confirm ? confirm->text().trimmed() : QString()}});
        // Moved: the hospital has no sites left (everything else hangs on its sites).
        co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/platform/hospitals/{}/move-data", id), body,
                               QStringLiteral("Data moved. The list now shows the new counts."),
                               readListBack(QStringLiteral("the move"), ApiPath("/api/platform/hospitals"), [id](const json::object &reply) {
                                   const std::optional<json::object> h = hospitalIn(reply, id);
                                   // A site count of 0 means yes and anything above 0 means no; a
                                   // source hospital absent from the reply gives nullopt, since
                                   // its count cannot be read.
                                   return h ? std::optional<bool>(hospitalCount(*h, QStringLiteral("sites")) == 0) : std::nullopt;
                               }));
    };
    co_await guarded(page, kit.dialog(QStringLiteral("Move data from ") + name, form->body(), QStringLiteral("Move data"), move, options));
}

// Deletes after the hospital's name has been typed. Whether it may be deleted is left to the
// server, as the note in the dialog says; the button depends on the typed name alone.
QCoro::Task<void> PlatformActions::_deleteHospital(json::object hospital)
{
    WebKit &kit = m_host.kit();
    const QString id = J(hospital)["id"].str();
    const QString name = J(hospital)["name"].str();
    auto form = std::make_shared<DialogForm>();
    form->note(QStringLiteral("The server refuses if the hospital still has records, or keeps it if it has audit history. "
                              "Move its data first if needed."));
    QPointer<TextField> confirm = form->field(kit, QStringLiteral("field:confirm"));
    form->add(KitLayout::labelled(kit, confirmLabel(name), confirm));
    WebKit::DialogOptions options{.destructive = true,
                                  .enabled = [confirm, name] { return confirm && confirmsName(confirm->text(), name); },
                                  .awaitAction = true};
    Action remove = [this, id, confirm]() -> QCoro::Task<void> {
        // The confirmation travels in the body: the backend checks the name it was given.
        const json::object body = jobject({{"confirmName", confirm ? confirm->text().trimmed() : QString()}});
        co_await sendAndReload(QStringLiteral("DELETE"), ApiPath("/api/platform/hospitals/{}", id), body, QStringLiteral("Hospital deleted."),
                               readListBack(QStringLiteral("the deletion"), ApiPath("/api/platform/hospitals"), [id](const json::object &reply) {
                                   // Absence from the list is the proof here, so this check has
                                   // just two answers, gone or still there. In the rename and move
                                   // checks the same absence means undecided.
                                   return std::optional<bool>(!hospitalIn(reply, id));
                               }));
    };
    co_await guarded(m_host.page(), kit.dialog(QStringLiteral("Delete ") + name, form->body(), QStringLiteral("Delete hospital"), remove, options));
}

// Creates a hospital together with its first administrator. It does not go through
// sendAndReload(), because the success text is made from the server's reply, which that method
// discards.
QCoro::Task<void> PlatformActions::newHospital()
{
    WebKit &kit = m_host.kit();
    auto form = std::make_shared<DialogForm>();
    QPointer<TextField> name = form->labelledField(kit, QStringLiteral("Hospital name"), QStringLiteral("field:organisationName"));
    QPointer<TextField> first = form->labelledField(kit, QStringLiteral("Administrator first name"), QStringLiteral("field:adminFirstName"));
    QPointer<TextField> last = form->labelledField(kit, QStringLiteral("Administrator last name"), QStringLiteral("field:adminLastName"));
    QPointer<TextField> email = form->labelledField(kit, QStringLiteral("Administrator email"), QStringLiteral("field:adminEmail"));
    // The enabled rule and the action both read the fields through this one lambda, so the values
    // judged ready and the values sent come from the same place. A field that no longer exists
    // counts as empty.
    auto typed = [name, first, last, email] {
        return NewHospitalForm{name ? name->text() : QString(), first ? first->text() : QString(), last ? last->text() : QString(),
                               email ? email->text() : QString()};
    };
    WebKit::DialogOptions options{.enabled = [typed] { return newHospitalReady(typed()); }, .awaitAction = true};
    Action create = [this, typed]() -> QCoro::Task<void> {
        WebKit &k = m_host.kit();
        const json::object body = newHospitalBody(typed());
        // The name is taken back from the finished body, not from the field, so the count below
        // looks for exactly what is sent.
        const QString name = J(body)["organisationName"].str();
        // How many hospitals of that name the list showed before: one more afterwards is this one.
        const auto named = [name](const json::object &reply) {
            // Names are counted without regard to case, because a new hospital has no known id to
            // look for and its name may already be in use. With one "City Clinic" before, the
            // check needs at least two afterwards; finding one would prove nothing.
            qsizetype count = 0;
            for (const json::object &h : J(reply)["data"].objects())
                count += J(h)["name"].str().compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
            return count;
        };
        // The count has to be taken before the POST is sent. If the page holds no list yet there
        // is nothing to compare with, and the check answers nullopt.
        const std::optional<qsizetype> before =
            m_host.reply() ? std::optional<qsizetype>(named(*m_host.reply())) : std::nullopt;
        // Shared between the request lambda, which fills it once the POST has returned, and the
        // code after the wait, which makes the success text from it.
        auto reply = std::make_shared<json::object>();
        WebKit *kp = &k;
        WriteCheck check = readListBack(QStringLiteral("the new hospital"), ApiPath("/api/platform/hospitals"), [named, before](const json::object &r) {
            return before ? std::optional<bool>(named(r) > *before) : std::nullopt;
        });
        auto sending = guarded(m_host.page(), runQuietly(k, [kp, body, reply]() -> QCoro::Task<void> {
            *reply = co_await kp->call(QStringLiteral("POST"), ApiPath("/api/platform/organisations"), json::value(body));
        }, check));
        // The outcome has two independent parts: a refusal is shown if there is one, and done
        // alone decides whether success is announced and the list is reloaded.
        const QuietOutcome got = co_await std::move(sending);
        if (got.refusal)
            k.toast(*got.refusal);
        if (!got.done)
            co_return;
        k.toast(hospitalCreatedText(*reply));
        co_await guarded(m_host.page(), m_host._load());
    };
    co_await guarded(m_host.page(), kit.dialog(QStringLiteral("New hospital"), form->body(), QStringLiteral("Create hospital"), create, options));
}

// Keeps the wording the same in the move and delete dialogs: for the name North it gives Type
// "North" to confirm.
QString PlatformActions::confirmLabel(const QString &name)
{
    return QStringLiteral("Type \"") + name + QStringLiteral("\" to confirm");
}

// The common path of rename, move and delete: send the request with its success text and check,
// then reload the page's list only when the run reports true. The reply itself is discarded, so a
// caller that needs it must send the request itself.
QCoro::Task<void> PlatformActions::sendAndReload(QString method, ApiPath path, std::optional<json::object> body, QString successText, WriteCheck check)
{
    WebKit &kit = m_host.kit();
    WebKit *k = &kit;
    auto sending = guarded(m_host.page(), kit.run([k, method, path, body]() -> QCoro::Task<void> {
        // The request is built inside the lambda, so it starts when the kit runs it. Without a
        // body, nullopt is passed and not an empty JSON object.
        return discarded(k->call(method, path, Query(), body ? std::optional<json::value>(json::value(*body)) : std::nullopt));
    }, successText, std::move(check)));
    if (co_await std::move(sending))
        co_await guarded(m_host.page(), m_host._load());
}

// Builds a check and sends nothing yet; the list is fetched when find is run. The judge gets the
// whole reply and answers true for done, false for not done, or nullopt when the list cannot tell.
WriteCheck PlatformActions::readListBack(QString what, ApiPath list, std::function<std::optional<bool>(const json::object &)> judge)
{
    WebKit *k = &m_host.kit();
    return WriteCheck{.what = std::move(what), .find = [k, list, judge]() -> QCoro::Task<std::optional<bool>> {
                          const json::object reply = co_await k->call(QStringLiteral("GET"), list);
                          co_return judge(reply);
                      }};
}

// Searches the reply's data array and returns a copy of the first hospital with this id, so the
// result does not depend on the reply staying alive. An empty list or an unknown id gives nullopt.
std::optional<json::object> PlatformActions::hospitalIn(const json::object &reply, const QString &id)
{
    for (const json::object &h : J(reply)["data"].objects())
        if (J(h)["id"].str() == id)
            return h;
    return std::nullopt;
}

// ---- Step-up and prompts ------------------------------------------------------------------------

QCoro::Task<bool> PlatformActions::ensureStepUp()
{
    // An earlier step-up is reused only if it has an expiry, that moment is still ahead and the
    // header is still present; a token removed elsewhere therefore leads to a new prompt. The
    // expiry itself is outside: with 300 seconds granted at 10:00:00, a call at 10:04:59 passes
    // and one at 10:05:00 asks again.
    if (m_stepUpUntil && now() < *m_stepUpUntil && ApiExtras::headers.contains(QString::fromLatin1(kStepUpHeader)))
        co_return true;
    WebKit &kit = m_host.kit();
    QWidget *page = m_host.page();
    auto form = std::make_shared<DialogForm>();
    // The mode is shared by the toggle, the enabled rule and the request body, so the code is
    // judged and sent as the kind that the caption currently names.
    auto recovery = std::make_shared<bool>(false);
    form->note(QStringLiteral("This action needs your authenticator code."));
    QPointer<TextField> code = form->field(kit, QStringLiteral("field:code"));
    QPointer<QWidget> captioned = KitLayout::labelled(kit, QStringLiteral("6-digit authenticator code"), code);
    form->add(captioned);
    // Created without a handler because the handler changes the button's own text and needs its
    // pointer first; the click is connected below. The button is also the connection's context
    // object, so the connection ends with it.
    QPushButton *toggle = kit.btn(QStringLiteral("Use a recovery code"), nullptr);
    toggle->setObjectName(QStringLiteral("switchMode"));
    toggle->setFlat(true);
    QObject::connect(toggle, &QPushButton::clicked, toggle, [form, recovery, code, captioned, toggle] {
        *recovery = !*recovery;
        // The text is cleared on every switch, because a half-typed authenticator code is of no
        // use as a recovery code, nor the other way round.
        if (code)
            code->setText(QString());
        if (captioned)
            if (auto *caption = captioned->findChild<QLabel *>())
                caption->setText(*recovery ? QStringLiteral("Recovery code (each works once)") : QStringLiteral("6-digit authenticator code"));
        toggle->setText(*recovery ? QStringLiteral("Use authenticator code") : QStringLiteral("Use a recovery code"));
        form->changed();
    });
    toggle->setEnabled(true);
    form->add(toggle);
    // There is no awaitAction here: the dialog only collects the code, and the request is sent
    // after it has been answered. A refused code therefore ends in a toast and false, and the
    // caller has to start again.
    WebKit::DialogOptions options{.enabled = [code, recovery] { return code && stepUpCodeReady(code->text(), *recovery); }};
    auto asking = guarded(page, kit.ask(QStringLiteral("Confirm it is you"), form->body(), QStringLiteral("Confirm"), options));
    const bool pressed = co_await std::move(asking);
    // The body must be built before the field is cleared below, or an empty code would be sent.
    // Clearing comes before the cancel test, so a cancelled prompt leaves no code behind either.
    const json::object body = stepUpBody(code ? code->text() : QString(), *recovery);
    if (code)
        code->setText(QString()); // the code is spent: nothing keeps it
    if (!pressed)
        co_return false;
    std::exception_ptr failure;
    try {
        auto sending = guarded(page, kit.call(QStringLiteral("POST"), ApiPath("/api/auth/mfa/step-up"), json::value(body)));
        const json::object reply = co_await std::move(sending);
        const QString token = J(reply)["stepUpToken"].str();
        // A reply without a token counts as a failure: the exception is caught by the catch-all
        // below and reported like a refused request, and neither the header nor the expiry is
        // touched.
        if (token.isEmpty())
            throw std::runtime_error("No step-up token returned.");
        ApiExtras::headers.set(QString::fromLatin1(kStepUpHeader), token);
        // The expiry is counted from the moment the reply has arrived, using the duration that
        // stepUpSeconds() reads from it.
        m_stepUpUntil = now().addSecs(stepUpSeconds(reply));
        co_return true;
    } catch (const ScreenClosed &) {
        // A closed screen is not a refused step-up, so it leaves through the exception and the
        // caller does not carry on with false.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    kit.toast(stepUpRefusedText(messageOf(failure)));
    co_return false;
}

// The result keeps two cases apart: nullopt means the prompt was not confirmed, while an empty
// string means it was confirmed without a reason, which is possible only when required is false.
// Callers must test the optional before the text.
QCoro::Task<std::optional<QString>> PlatformActions::askReason(QString title, bool required)
{
    WebKit &kit = m_host.kit();
    auto form = std::make_shared<DialogForm>();
    QPointer<TextField> reason = form->field(kit, QStringLiteral("field:reason"), 2);
    form->add(reason);
    // For a required reason, blanks alone do not count, matching the trimmed text that is
    // returned.
    WebKit::DialogOptions options{.enabled = [reason, required] { return !required || (reason && !reason->text().trimmed().isEmpty()); }};
    auto asking = guarded(m_host.page(), kit.ask(title, form->body(), QStringLiteral("Confirm"), options));
    const bool pressed = co_await std::move(asking);
    if (!pressed || !reason)
        co_return std::nullopt;
    co_return reason->text().trimmed();
}

// ---- Platform administrators --------------------------------------------------------------------

QCoro::Task<void> PlatformActions::createPlatformAdmin()
{
    // Step-up is settled before the form is built, so nobody fills it in just to be stopped by the
    // code prompt. The page pointer is reused for the guarded dialog at the end.
    QWidget *page = m_host.page();
    auto asking = guarded(page, ensureStepUp());
    if (!co_await std::move(asking))
        co_return;
    WebKit &kit = m_host.kit();
    auto form = std::make_shared<DialogForm>();
    // The shared role starts with the same value the dropdown shows, so leaving the dropdown alone
    // sends what is on screen.
    auto role = std::make_shared<QString>(QStringLiteral("PLATFORM_SUPER_ADMIN"));
    form->note(QStringLiteral("The new person signs in with the temporary password and must change it immediately. "
                              "Share it out of band, never by email, chat or ticket."));
    QPointer<TextField> first = form->labelledField(kit, QStringLiteral("First name"), QStringLiteral("field:firstName"));
    QPointer<TextField> last = form->labelledField(kit, QStringLiteral("Last name"), QStringLiteral("field:lastName"));
    QPointer<TextField> email = form->labelledField(kit, QStringLiteral("Unique email address"), QStringLiteral("field:email"));
    QComboBox *roleChoice = kit.dd(*role,
                                   {{QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("Platform Super Admin")},
                                    {QStringLiteral("PLATFORM_SUPPORT_ADMIN"), QStringLiteral("Platform Support Admin")}},
                                   [form, role](std::optional<QString> value) {
                                       if (value)
                                           *role = *value; // choosing nothing keeps the role
                                       form->changed();
                                   });
    roleChoice->setObjectName(QStringLiteral("field:role"));
    form->add(KitLayout::labelled(kit, QStringLiteral("Role"), roleChoice));
    // Made with field() and not labelledField(), because the caption has to cover a row that holds
    // both the field and the Generate button.
    QPointer<TextField> password = form->field(kit, QStringLiteral("field:password"));
    auto *passwordLine = new QWidget;
    auto *line = new QHBoxLayout(passwordLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(password, 1);
    // The generated password goes into the ordinary field, where it can still be edited, and then
    // passes the same readiness rule as a typed one.
    QPushButton *generate = kit.btn(QStringLiteral("Generate"), [password, form] {
        if (password)
            password->setText(_tempPassword());
        form->changed();
    });
    generate->setObjectName(QStringLiteral("generate"));
    line->addWidget(generate);
    form->add(KitLayout::labelled(kit, QStringLiteral("Temporary password (12+ characters)"), passwordLine));
    QPointer<TextField> noteField = form->labelledField(kit, QStringLiteral("Note (optional)"), QStringLiteral("field:note"), 2);
    // Collects the form afresh on each call, for the enabled rule and for the action. The role
    // comes from the shared value, the rest from the fields, with empty text for a field that is
    // gone.
    auto typed = [first, last, email, role, password, noteField] {
        AdminForm f;
        f.firstName = first ? first->text() : QString();
        f.lastName = last ? last->text() : QString();
        f.email = email ? email->text() : QString();
        f.role = *role;
        f.password = password ? password->text() : QString();
        f.note = noteField ? noteField->text() : QString();
        return f;
    };
    WebKit::DialogOptions options{.enabled = [typed] { return ready(typed()); }, .width = 480, .awaitAction = true};
    Action create = [this, typed]() -> QCoro::Task<void> {
        WebKit &k = m_host.kit();
        // The form is read once and kept for the whole action: the body, the email fallback and
        // the password in the final toast all come from this copy, so they agree even if the
        // dialog's fields are gone by then.
        const AdminForm f = typed();
        const json::object body = adminBody(f);
        auto reply = std::make_shared<json::object>();
        WebKit *kp = &k;
        // An email address is expected to be unique, so finding it in the user list is enough and
        // no count from before is needed, unlike for a new hospital. It is taken from the body as
        // sent and compared without regard to case.
        auto sending = guarded(m_host.page(), runQuietly(k, [kp, body, reply]() -> QCoro::Task<void> {
            *reply = co_await kp->call(QStringLiteral("POST"), ApiPath("/api/platform/users"), json::value(body));
        }, readListBack(QStringLiteral("the new administrator"), ApiPath("/api/platform/users"), [email = body.at("email")](const json::object &r) {
            for (const json::object &u : J(r)["data"].objects())
                if (J(u)["email"].str().compare(J(email).str(), Qt::CaseInsensitive) == 0)
                    return std::optional<bool>(true);
            return std::optional<bool>(false);
        })));
        const QuietOutcome got = co_await std::move(sending);
        // The refusal is reworded by adminRefusedText() before it is shown; as with a new
        // hospital, done is tested separately.
        if (got.refusal)
            k.toast(adminRefusedText(*got.refusal));
        if (!got.done)
            co_return;
        // The name comes from the server's reply; if it is empty, the toast names the new
        // administrator by the typed email instead.
        const QString fullName = J(*reply)["fullName"].str();
        // Shown once to the creator, who shares it out of band; it is never logged.
        k.toast(QStringLiteral("Administrator created: ") + (fullName.isEmpty() ? f.email : fullName) + QStringLiteral(". Temporary password: ")
                + f.password);
        co_await guarded(m_host.page(), m_host._load());
    };
    co_await guarded(page, kit.dialog(QStringLiteral("Create a platform administrator"), form->body(), QStringLiteral("Create"), create, options));
}
