// Facility credentials waiting for a decision. Only the platform's verification staff decide; the
// organisation sees what is waiting. The dialog stays open while its decision is sent, so a
// refused one keeps the notes as typed.
#include "screens/network/network_provider_review.h"

#include "core/api/desktop_api.h"
#include "core/json_records.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Network;

namespace {

// Lists the credentials that wait for a decision and lets a verifier decide on one in a dialog.
// The queue reads the list, a row's button opens the dialog, and once that has closed the queue
// reads again and tells its owner. The dialog's state lives in one shared form, used by its body,
// its two actions and the signal handlers. The body is rebuilt on redraw, while the two text
// fields are moved from one body to the next so that typed text survives. A decision whose answer
// is lost is settled by reading the pending list again.
const QString kPendingPath = QStringLiteral("/api/network/provider-credentials?status=PENDING");

// State of one open dialog. It is held through a shared pointer, because the body, the actions and
// a running decision each need it and may end at different times.
struct ReviewForm
{
    json::object credential;
    QString method = QStringLiteral("DOCUMENT_REVIEW");
    bool requestReplacement = true;
    // A hidden child of the screen that owns the text fields while no body does. The pointer turns
    // null if the screen is destroyed and takes the keeper with it.
    QPointer<QWidget> keeper;
    // Plain pointers: the fields belong to their Qt parent of the moment, which is the keeper or
    // the drawn body.
    TextField *source = nullptr;
    TextField *notes = nullptr;
    std::function<void()> redraw;
};

QString credentialId(const ReviewForm &form) { return J(form.credential)["id"].str(); }

// The pending credentials of the organisation in scope: a bare list, read as bytes with the scope.
QCoro::Task<Records> pendingCredentials(WebKit *kit)
{
    auto reading = guarded(kit->screen(), kit->api()->sendBytes(ApiPath(NetScope::q(kPendingPath))));
    const QByteArray bytes = co_await std::move(reading);
    co_return recordsFromBytes(bytes);
}

// After a decision whose answer did not arrive: it was taken when the credential no longer waits.
QCoro::Task<std::optional<bool>> decisionTaken(WebKit *host, QString id)
{
    auto reading = pendingCredentials(host);
    const Records rows = co_await std::move(reading);
    // An id missing from the list answers for a verification and a rejection alike. With 5 and 7
    // still waiting, asking about 7 gives false; with only 5 left it gives true.
    for (const json::object &row : rows)
        if (J(row)["id"].str() == id)
            co_return false;
    co_return true;
}

QCoro::Task<void> sendDecision(WebKit *host, QString id, bool verify, json::object body)
{
    // Only one branch of the conditional runs, so the body is moved from once.
    auto sending = verify ? host->call(QStringLiteral("POST"), ApiPath("/api/network/provider-credentials/{}/verify", id), json::value(std::move(body)))
                          : host->call(QStringLiteral("POST"), ApiPath("/api/network/provider-credentials/{}/reject", id), json::value(std::move(body)));
    co_await std::move(sending);
}

QCoro::Task<bool> decide(WebKit *host, std::shared_ptr<ReviewForm> form, bool verify)
{
    // Everything needed from the form is copied before the first suspension, so the request, the
    // check and the closing message all describe the form as it was when the button was pressed.
    const QString id = credentialId(*form);
    const QString notes = form->notes->text();
    json::object body = verify ? verifyBody(form->method, form->source->text(), notes) : rejectBody(notes, form->requestReplacement);
    WriteCheck check;
    check.what = QStringLiteral("the decision");
    check.find = [host, id] { return decisionTaken(host, id); };
    // The body is captured by value and copied again for each call, so the lambda can run more
    // than once with the same content.
    auto running = host->run([host, id, verify, body] { return sendDecision(host, id, verify, body); },
                             reviewDoneText(verify, form->requestReplacement), std::move(check));
    co_return co_await std::move(running);
}

// The credential's document, fetched with the scope and opened; the dialog stays.
QCoro::Task<void> openCredentialDocument(WebKit *host, QString id)
{
    NetKit net(host); // lives as long as the opening
    auto opening = net.openDoc(ApiPath("/api/network/provider-credentials/{}/document", id), QStringLiteral("credential"));
    co_await std::move(opening);
}

// Builds one drawing of the dialog's content from the form. It runs again on each redraw, so what
// the user entered has to come from the form and not from the previous widgets.
QWidget *reviewBody(WebKit *host, const std::shared_ptr<ReviewForm> &kept)
{
    ReviewForm &form = *kept;
    // Both fields leave the previous body before it goes. Qt deletes children with their parent,
    // so a field left there would be lost together with its text.
    for (TextField *field : {form.source, form.notes})
        field->setParent(form.keeper);
    QWidget *body = column(8);
    QVBoxLayout *layout = columnOf(body);
    QLabel *subtitle = kitText(reviewSubtitle(form.credential), TextRole::Hint);
    subtitle->setObjectName(QStringLiteral("reviewSubtitle"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    QPushButton *view = host->btn(
        QStringLiteral("View document"),
        [host, id = credentialId(form)] { spawn(host->screen(), openCredentialDocument(host, id)); },
        WebKit::BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::blue)});
    view->setObjectName(QStringLiteral("viewDocument"));
    layout->addWidget(view, 0, Qt::AlignLeft);
    QComboBox *method = host->dd(form.method, codeOptions(verificationMethods(), NetKit::friendly), [kept](std::optional<QString> chosen) {
        // With no choice the former method stays, so the form has a method to send with a
        // verification.
        if (chosen)
            kept->method = *chosen;
        kept->redraw();
    });
    method->setObjectName(QStringLiteral("verificationMethod"));
    layout->addWidget(labelled(*host, QStringLiteral("Verification method"), method));
    layout->addWidget(labelled(*host, QStringLiteral("Verification source (optional)"), form.source));
    layout->addWidget(labelled(*host, QStringLiteral("Notes (required to reject)"), form.notes));
    auto *replacement = new TickBox(QStringLiteral("Ask the provider to upload a replacement if rejecting"));
    replacement->setObjectName(QStringLiteral("requestReplacement"));
    replacement->setChecked(form.requestReplacement);
    // No redraw is needed here, since nothing else in the dialog depends on this box. The value is
    // kept for the next drawing and for a rejection.
    QObject::connect(replacement, &QCheckBox::toggled, replacement, [kept](bool on) { kept->requestReplacement = on; });
    layout->addWidget(replacement);
    QLabel *meaning = kitText(QStringLiteral("“Verified” means this network's reviewers checked the document and recorded how. "
                                             "It is not an endorsement by any regulator."),
                              TextRole::Hint);
    meaning->setWordWrap(true);
    layout->addWidget(meaning);
    return body;
}

} // namespace

QCoro::Task<void> reviewCredential(WebKit *host, json::object credential)
{
    QWidget *screen = host->screen();
    if (!screen)
        co_return;
    auto form = std::make_shared<ReviewForm>();
    form->credential = std::move(credential);
    form->keeper = new QWidget(screen);
    form->keeper->hide();
    form->source = new TextField(1, form->keeper);
    form->source->setObjectName(QStringLiteral("verificationSource"));
    form->source->setHint(QStringLiteral("e.g. public register, phone call to registry"));
    form->notes = new TextField(3, form->keeper);
    form->notes->setObjectName(QStringLiteral("reviewNotes"));
    // Each change of the notes redraws, so "Reject" follows them.
    QObject::connect(form->notes, &TextField::textChanged, form->keeper, [form] {
        // The function is empty until the dialog has asked for its first body. The keeper is the
        // context of this connection, so deleting it ends the connection and releases the share of
        // the form held by the lambda.
        if (form->redraw)
            form->redraw();
    });
    HeldBody body = [host, form](std::function<void()> redraw, std::function<void()>) {
        // Stored before the body is built, because the handlers made there call it.
        form->redraw = std::move(redraw);
        return reviewBody(host, form);
    };
    HeldAction reject;
    reject.label = QStringLiteral("Reject");
    reject.look = HeldAction::Look::Outlined;
    // Notes made only of blanks count as empty: three spaces trim to nothing and leave rejecting
    // disabled.
    reject.enabled = [form] { return !form->notes->text().trimmed().isEmpty(); };
    reject.run = [host, form] { return decide(host, form, false); };
    HeldAction verify;
    verify.label = QStringLiteral("Verify");
    verify.run = [host, form] { return decide(host, form, true); };
    ActionDialogOptions options;
    options.width = 520;
    const QString title = QStringLiteral("Review ") + credentialTypeLabel(J(form->credential)["credentialType"].str());
    // A separate guarded pointer, tested after the wait: the screen may have been destroyed
    // meanwhile, and the keeper with it.
    const QPointer<QWidget> keeper = form->keeper;
    try {
        auto showing = actionDialog(*host, title, std::move(body), {reject, verify}, options);
        co_await std::move(showing);
    } catch (...) {
        // The keeper belongs to the screen, not to the dialog, so it has to be removed here as
        // well as after a normal close. Otherwise it would stay until the screen ends. The
        // exception then goes on to the caller.
        if (keeper)
            keeper->deleteLater();
        throw;
    }
    if (keeper)
        keeper->deleteLater();
}

// ---- The queue -----------------------------------------------------------------------------------

ProviderReviewQueue::ProviderReviewQueue(DesktopApi *api, bool canVerify, std::function<void()> onChanged, WebKit *host,
                                         QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_canVerify(canVerify), m_onChanged(std::move(onChanged)),
      m_hostScreen(host ? host->screen() : nullptr), m_host(host)
{
    setObjectName(QStringLiteral("reviewQueue"));
    // As tall as what it shows: a taller place leaves the room below it.
    QVBoxLayout *outer = KitLayout::stack(this, 0);
    m_box = KitLayout::slot(outer);
    outer->addStretch(1);
    // Neither rows nor an error exist yet, so this draws an empty column until the first load
    // ends.
    render();
    spawn(this, _load());
}

ProviderReviewQueue::~ProviderReviewQueue() = default;

QCoro::Task<void> ProviderReviewQueue::_load()
{
    const LoadTicket::Ticket ticket = m_ticket.take();
    std::optional<Records> rows;
    std::optional<QString> error;
    try {
        auto reading = pendingCredentials(this);
        rows = co_await std::move(reading);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        error = NetKit::err(std::current_exception());
    }
    if (!m_ticket.isNewest(ticket))
        co_return;
    if (rows) {
        m_rows = std::make_shared<const Records>(std::move(*rows));
        m_error.reset();
    } else {
        // The earlier rows are kept, but the drawing tests the error first and hides them until a
        // load succeeds.
        m_error = error;
    }
    render();
}

QCoro::Task<void> ProviderReviewQueue::review(json::object row)
{
    // The dialog opens over the page that holds the queue, and its toasts go there.
    WebKit *host = m_hostScreen ? m_host : this;
    auto reviewing = guarded(this, reviewCredential(host, std::move(row)));
    co_await std::move(reviewing);
    // The row was passed by value, so replacing the list here cannot touch the record that was
    // reviewed.
    auto reloading = guarded(this, _load());
    co_await std::move(reloading);
    if (m_onChanged)
        m_onChanged();
}

void ProviderReviewQueue::render()
{
    QWidget *drawn = column(8);
    QVBoxLayout *layout = columnOf(drawn);
    if (m_error) {
        QLabel *error = NetKit::errText(m_error);
        error->setObjectName(QStringLiteral("reviewQueueError"));
        layout->addWidget(error);
    } else if (m_rows) {
        QLabel *heading = kitText(QStringLiteral("Credentials awaiting review (%1)").arg((*m_rows)->size()), TextRole::ListTitle);
        heading->setObjectName(QStringLiteral("reviewQueueHeading"));
        layout->addWidget(heading);
        if (!m_canVerify && !(*m_rows)->empty())
            layout->addWidget(kitText(QStringLiteral("VELTORA platform verification staff review these. Your organisation "
                                                     "cannot verify its own licences."),
                                      TextRole::Hint));
        if ((*m_rows)->empty()) {
            layout->addWidget(kitText(QStringLiteral("Nothing is waiting for review."), TextRole::Hint));
        } else {
            CardSpec spec;
            spec.title = [](const json::object &r) { return pendingCredentialLine(r); };
            spec.lineCount = 0; // the line is the whole card
            spec.alike = true;
            // Without the right to verify, the cards get neither a button nor a handler and only
            // show their line.
            if (m_canVerify) {
                spec.action = [](const json::object &) { return QStringLiteral("Review"); };
                spec.onAction = [this](int, const json::object &r) { spawn(this, review(r)); };
            }
            auto *list = new CardList(spec);
            // The list receives the shared pointer, so the records stay alive for it after a later
            // load has replaced the queue's own.
            list->setRows(*m_rows);
            list->setObjectName(QStringLiteral("pendingCredentials"));
            growUpTo(list);
            layout->addWidget(list);
        }
    }
    m_drawn = swapView(m_box, m_drawn, drawn);
    Q_EMIT redrawn();
}
