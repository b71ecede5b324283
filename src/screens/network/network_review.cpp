// The network page's credential review queue: the credentials waiting for verification, each with
// its document, notes, "Verify" and "Reject".
#include "screens/network/healthcare_network_screen.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

QWidget *ZezazocareNetworkScreen::_reviewTab()
{
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Pending credentials"), TextRole::CardTitle), 1);
    QPushButton *refresh = refreshBtn([this] { spawn(this, _loadReview()); });
    refresh->setObjectName(QStringLiteral("reviewRefresh"));
    head->addWidget(refresh);
    layout->addLayout(head);
    // This layout is the fixed slot that renderReview() fills, so the heading and refresh button
    // above it stay put while the list below is replaced. It has to exist before the
    // renderReview() call that follows.
    m_reviewHost = new QVBoxLayout;
    m_reviewHost->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_reviewHost);
    renderReview();
    return webCard(content, 16);
}

// Redraws the whole queue from m_reviewQueue, m_reviewError and m_deciding. An unset queue gives
// the spinner, an empty one the "none waiting" note, and otherwise there is one card per
// credential. Callers change those members first and then call this.
void ZezazocareNetworkScreen::renderReview()
{
    // Kept as a named local so that it lives until the function returns, which is after swapView()
    // has exchanged the old cards for the new ones.
    const KeepFocus keep(m_reviewPage ? m_reviewPage : this);
    // The notes fields outlive the drawing: they move out before it is replaced.
    for (TextField *notes : std::as_const(m_reviewNotes)) {
        notes->hide();
        notes->setParent(this);
    }
    QWidget *drawn = column(10);
    QVBoxLayout *layout = columnOf(drawn);
    if (m_reviewError) {
        QLabel *error = NetKit::errText(m_reviewError);
        error->setObjectName(QStringLiteral("reviewError"));
        layout->addWidget(error);
    }
    if (!m_reviewQueue) {
        layout->addWidget(centredSpinner());
    } else if (m_reviewQueue->empty()) {
        QLabel *none = kitText(QStringLiteral("No credentials waiting for review."), TextRole::Note);
        none->setObjectName(QStringLiteral("noCredentials"));
        layout->addWidget(none);
    } else {
        for (const json::object &credential : *m_reviewQueue) {
            const J c(credential);
            const QString id = c["id"].str();
            QWidget *box = column(6);
            box->setObjectName(QStringLiteral("credential:") + id);
            QVBoxLayout *boxLayout = columnOf(box);
            QLabel *title = kitText(c["practitionerName"].str() + QStringLiteral(" — ") + enumLabel(c["credentialType"].value()), TextRole::Body);
            title->setObjectName(QStringLiteral("credentialTitle"));
            boxLayout->addWidget(flowRow({title, statusBadge(c["verificationStatus"].str())}));
            auto dash = [](const QString &t) { return t.isEmpty() ? QStringLiteral("—") : t; };
            QLabel *line = kitText(QStringLiteral("No. ") + dash(c["credentialNumber"].str()) + QStringLiteral(" · ") + dash(c["issuingAuthority"].str())
                                       + QStringLiteral(" · expires ") + dash(c["expiryDate"].str()),
                                   TextRole::Note);
            line->setObjectName(QStringLiteral("credentialFacts"));
            boxLayout->addWidget(line);
            // A reference into the map, so that creating the field also stores it. An id met for
            // the first time gets a null entry and then its own field; later drawings find the
            // same field with its typed text.
            TextField *&notes = m_reviewNotes[id];
            if (!notes) {
                notes = new TextField(1, this);
                notes->setHint(QStringLiteral("Notes (required to reject)"));
                notes->setObjectName(QStringLiteral("reviewNotes"));
            }
            boxLayout->addWidget(notes);
            // Needed because the field was hidden while it was moved out, and Qt also hides a
            // widget when its parent changes.
            notes->show();
            // Compared by id, so just the card being decided loses its two callbacks and the other
            // cards stay usable.
            const bool deciding = m_deciding && *m_deciding == id;
            QPushButton *open = btn(QStringLiteral("Open document"), [this, id] {
                spawn(this, m_net.openDoc(ApiPath("/api/network/credentials/{}/document", id), QStringLiteral("credential")));
            }, {.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
            open->setObjectName(QStringLiteral("openDocument"));
            QPushButton *verify = btn(QStringLiteral("Verify"), deciding ? std::function<void()>() : [this, id] { spawn(this, _decide(id, QStringLiteral("verify"))); },
                                      {.primary = true, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
            verify->setObjectName(QStringLiteral("verify"));
            QPushButton *reject = btn(QStringLiteral("Reject"), deciding ? std::function<void()>() : [this, id] { spawn(this, _decide(id, QStringLiteral("reject"))); },
                                      {.danger = true, .icon = KitIcons::icon(Icon::Close, KitColors::white)});
            reject->setObjectName(QStringLiteral("reject"));
            boxLayout->addWidget(flowRow({open, verify, reject}));
            layout->addWidget(webCard(box, 12));
        }
    }
    m_reviewDrawn = swapView(m_reviewHost, m_reviewDrawn, drawn);
}

QCoro::Task<void> ZezazocareNetworkScreen::_loadReview()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/network/credentials", Query{{QStringLiteral("status"), QStringLiteral("PENDING")}}));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value) {
        m_reviewQueue = rows(std::move(*got.value));
        m_reviewError.reset();
    } else {
        // An empty list rather than an unset one: with the queue unset, renderReview() would go on
        // showing the spinner after a failed read.
        m_reviewQueue = Records();
        m_reviewError = NetKit::err(got.failure);
    }
    renderReview();
    Q_EMIT reviewLoaded();
}

// Sends one decision, then reloads the queue. The id and action are taken by value because the
// coroutine outlives the click, and the redraw below replaces the button whose callback started
// it.
QCoro::Task<void> ZezazocareNetworkScreen::_decide(QString credentialId, QString action)
{
    TextField *field = m_reviewNotes.value(credentialId);
    const QString notes = field ? field->text().trimmed() : QString();
    // Any action other than "reject" is sent to the verify address.
    const bool rejecting = action == QLatin1String("reject");
    // Checked before m_deciding is set, so leaving here needs no clean-up and no redraw.
    if (rejecting && notes.isEmpty()) {
        toast(QStringLiteral("Enter a rejection reason"));
        co_return;
    }
    // Set before the redraw, so the new card's "Verify" and "Reject" come without callbacks while
    // the request runs.
    m_deciding = credentialId;
    renderReview();
    json::object body;
    if (!notes.isEmpty())
        body["notes"] = notes.toStdString();
    auto sending = guarded(this, run([this, credentialId, rejecting, body] {
        return discarded(rejecting ? call(QStringLiteral("POST"), ApiPath("/api/network/credentials/{}/reject", credentialId), json::value(body))
                                   : call(QStringLiteral("POST"), ApiPath("/api/network/credentials/{}/verify", credentialId), json::value(body)));
    }, rejecting ? QStringLiteral("Credential rejected") : QStringLiteral("Credential verified")));
    co_await std::move(sending);
    // Cleared before the redraw for the same reason in reverse: the card gets its callbacks back
    // whatever the request's outcome.
    m_deciding.reset();
    renderReview();
    // Reads the queue again instead of removing the card here. The request asks for PENDING
    // credentials, so the server's answer decides what still waits.
    auto reload = guarded(this, _loadReview());
    co_await std::move(reload);
}
