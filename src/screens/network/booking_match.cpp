// Linking an accepted booking to a patient record of this hospital: the backend proposes the
// candidates, the user confirms the identity in person and picks one or registers a provisional
// record. Nothing is matched on its own.
#include "screens/network/network_bookings_screen.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What the dialog knows while it is open; the candidate request writes into it.
struct MatchState
{
    std::optional<Records> candidates; // none: not answered yet
    std::optional<QString> failure;    // why the candidates could not be read
    std::optional<json::value> chosen; // the picked candidate's patientId, as the reply gave it
    std::function<void()> redraw;
};

} // namespace

// The dialog ends in one of three ways: the provisional action makes `registering` true, a picked
// candidate leaves its id in `state->chosen`, and a plain close leaves neither. The request that
// links the patient is sent from here after the dialog has ended, so a plain close sends no link.
QCoro::Task<void> NetworkBookingsScreen::_match(json::object booking)
{
    const QString id = J(booking)["id"].str();
    // Shared because the candidate request, the dialog's drawing and this coroutine all use it,
    // and the reply may come after the dialog is gone.
    auto state = std::make_shared<MatchState>();
    // Asked once per opening, as the dialog opens (not from its drawing). A failure is shown: an
    // empty list would invite registering the patient a second time.
    spawn(this, [](NetworkBookingsScreen *self, QString id, std::shared_ptr<MatchState> state) -> QCoro::Task<void> {
        // The lambda is a temporary, gone once spawn() returns. What the coroutine needs is
        // therefore passed as parameters, which its frame copies; captures would dangle after the
        // first co_await.
        auto reading = outcome(self, self->call(QStringLiteral("GET"), ApiPath("/api/network-bookings/{}/candidates", id)));
        const Outcome<json::object> got = co_await std::move(reading);
        if (got.value) {
            state->candidates = jl(J(*got.value)["candidates"].value());
        } else {
            // An empty list beside the failure ends the "Looking for…" state, and the drawing
            // tests `failure` before emptiness, so the user reads the error and not "No existing
            // record".
            state->candidates = Records();
            state->failure = attemptMessage(got.failure);
        }
        // Empty until the first drawing and again after the dialog has ended; a reply at those
        // times is just stored.
        if (state->redraw)
            state->redraw();
    }(this, id, state));

    HeldBody body = [this, state](std::function<void()> redraw, std::function<void()> close) -> QWidget * {
        // Kept at each drawing so that a reply arriving later can have the dialog drawn again with
        // the candidates.
        state->redraw = redraw;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *note = kitText(QStringLiteral("Only records at this hospital are shown. Confirm identity with the patient before "
                                              "choosing. Nothing is merged automatically."),
                               TextRole::Hint);
        note->setWordWrap(true);
        column->addWidget(note);
        if (!state->candidates) {
            column->addWidget(kitText(QStringLiteral("Looking for possible matches…"), TextRole::Hint));
        } else if (state->failure) {
            QLabel *failed = kitText(QStringLiteral("Could not look for matches: ") + *state->failure, TextRole::Error);
            failed->setObjectName(QStringLiteral("matchFailure"));
            failed->setWordWrap(true);
            column->addWidget(failed);
        } else if (state->candidates->empty()) {
            column->addWidget(kitText(QStringLiteral("No existing record at this hospital looks like a match."), TextRole::Hint));
        } else {
            for (const json::object &candidate : *state->candidates) {
                const J c(candidate);
                auto *row = new QWidget;
                auto *line = new QHBoxLayout(row);
                auto *texts = new QVBoxLayout;
                texts->addWidget(kitText(c["name"].str(), TextRole::Value));
                // Code "P-17" born "1980-04-02" reads "P-17 · 1980-04-02"; without a birth date it
                // is just "P-17", with no trailing dot.
                QString sub = c["patientCode"].str();
                if (c["dateOfBirth"].has() && !c["dateOfBirth"].str().isEmpty())
                    sub += QStringLiteral(" · ") + c["dateOfBirth"].str();
                texts->addWidget(kitText(sub, TextRole::Note));
                line->addLayout(texts, 1);
                const QString patientId = c["patientId"].str();
                // The id keeps its JSON type for the way back: a number is sent as a number, not
                // as text. A missing field becomes JSON null instead of a null pointer being read.
                const json::value picked = c["patientId"].value() ? *c["patientId"].value() : json::value(nullptr);
                QPushButton *pick = btn(QStringLiteral("This is the patient"),
                                        m_busy.isBusy() ? std::function<void()>() : std::function<void()>([state, picked, close] {
                                            // Set before close(), because the coroutine that goes
                                            // on after the dialog reads it.
                                            state->chosen = picked;
                                            close();
                                        }),
                                        BtnOptions{.primary = true});
                pick->setObjectName(QStringLiteral("pick-") + patientId);
                line->addWidget(pick);
                column->addWidget(webCard(row));
            }
        }
        if (QLabel *failed = NetKit::errText(m_error)) // why the last try was refused
            column->addWidget(failed);
        return box;
    };
    HeldAction provisional;
    provisional.label = QStringLiteral("Register as new provisional patient");
    provisional.enabled = [this] { return !m_busy.isBusy(); };
    // Sends nothing itself; its true is the answer that becomes `registering` below.
    provisional.run = []() -> QCoro::Task<bool> { co_return true; };
    const bool registering = co_await guarded(
        this, actionDialog(*this, QStringLiteral("Match or register patient"), body, {provisional},
                           ActionDialogOptions{.width = 480, .cancelLabel = QStringLiteral("Close")}));
    // The candidate request may still be running and shares this state; without the reset its
    // reply would redraw a closed dialog.
    state->redraw = nullptr;

    // One check serves both requests, since either way a linked booking carries a
    // hospitalPatientId.
    const WriteCheck check = bookingReadBack(QStringLiteral("the patient link"), ApiPath("/api/network-bookings/{}", id),
                                      [](const json::object &booking) { return J(booking)["hospitalPatientId"].has(); });
    if (registering) {
        co_await guarded(this, _act([this, id]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/associate-patient", id),
                          json::value(json::object{{"createProvisional", true}}));
        }, QStringLiteral("Provisional patient registered"), check));
    } else if (state->chosen) {
        // Copied out of the shared state so the request holds its own value.
        const json::value patientId = *state->chosen;
        co_await guarded(this, _act([this, id, patientId]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/associate-patient", id),
                          json::value(json::object{{"patientId", patientId}}));
        }, QStringLiteral("Patient record matched"), check));
    }
}
