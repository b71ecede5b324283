// Moving patients: the ward transfer, the pharmacy urgency flag, the discharge with its invoice,
// and the incoming transfers tab with its bed holds and arrivals.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace InpatientRules;

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// Hands back the JSON value with its own type, so an id the server sent as a number goes back as a
// number and not as text, which str() would make of it. A missing key gives a default-made value
// instead of a null pointer to follow.
json::value rawOf(const json::object &o, const char *key)
{
    const json::value *v = J(o)[key].value();
    return v ? *v : json::value();
}

} // namespace

// ---- transfer -----------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_transfer()
{
    // The admission is copied before the dialog is awaited, because the open chart can change or
    // close meanwhile; the dialog goes on with the stay it was opened for.
    if (!_openAdmission)
        co_return;
    const json::object admission = *_openAdmission;
    struct Form : WardBedForm
    {
        // A QPointer, since the dialog's widget tree owns the field: it reads as null before the
        // first build and again once Qt has deleted the field.
        QPointer<TextField> notes;
    };
    // Shared by the body builder, the confirm action and the test that allows confirming, so all
    // three see the same choices however often the body is rebuilt.
    auto form = std::make_shared<Form>();
    // Builds the dialog page and can run again on each redraw. The ward and bed choices live in
    // the form, and the page around them is made anew.
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        *form->redraw = redraw;
        // The notes field is made once and placed again in later pages; a new one per build would
        // lose what was typed.
        if (!form->notes) {
            form->notes = new TextField(3);
            form->notes->setObjectName(QStringLiteral("transferNotes"));
            form->notes->setHint(QStringLiteral("Reason for transfer..."));
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        _wardAndBed(c, form, WardBedLook{.wardLabel = QStringLiteral("New Ward"),
                                         .wardName = QStringLiteral("transferWard"),
                                         .bedLabel = QStringLiteral("New Bed"),
                                         .bedName = QStringLiteral("transferBed"),
                                         .wardText = [](const json::object &w) {
                                             // A ward named Hill of type GENERAL is listed as
                                             // "Hill (GENERAL)".
                                             return str(w, "name") + QStringLiteral(" (") + str(w, "wardType") + QLatin1Char(')');
                                         }});
        c->addWidget(lbl(QStringLiteral("Transfer Notes")));
        c->addWidget(form->notes);
        return page;
    };
    // Reads the form at the moment of confirming. wardId and bedId are dereferenced without a
    // check here, which relies on the dialog's last argument below allowing the action only when
    // both are set.
    Action move = [this, form, admission]() -> QCoro::Task<void> {
        json::object body{{"admissionId", rawOf(admission, "id")},
                          {"newWardId", form->wardId->toStdString()},
                          {"newBedId", form->bedId->toStdString()},
                          {"notes", form->notes->text().toStdString()}};
        // Runs under m_transferring, so the guard covers the posting and the reloads that follow,
        // and the success text belongs to the whole sequence.
        return discarded(runHeld(m_transferring, [this, body]() -> QCoro::Task<void> {
            // The coroutine is a lambda without captures that takes what it needs as parameters.
            // Parameters are copied into the coroutine frame, while captures stay in the lambda
            // object, which can be gone by the time a suspended coroutine resumes. The other
            // coroutine lambdas here follow the same rule.
            return [](InpatientScreen *self, json::object sent) -> QCoro::Task<void> {
                auto posting = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/inpatients/transfer"), json::value(sent)));
                co_await std::move(posting);
                // The chart closes only after the posting has been awaited, as it still shows the
                // old ward and bed.
                self->closeChart();
                // Both loads are called before either is awaited. QCoro tasks start running when
                // called, so the two reads overlap instead of queueing.
                auto adms = guarded(self, self->_loadAdms());
                auto wards = guarded(self, self->_loadWards());
                co_await std::move(adms);
                co_await std::move(wards);
            }(this, body);
        }, QStringLiteral("Patient transferred")));
    };
    auto shown = guarded(this, _dialog(QStringLiteral("Transfer Patient"), body, QStringLiteral("Transfer"), move, false,
                                       [form] { return form->wardId && form->bedId; }));
    co_await std::move(shown);
}

// ---- pharmacy urgency -----------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_toggleUrgent(json::object admission)
{
    // The queue entry is addressed by the visit, so an admission without a visitId has nothing to
    // toggle and the call ends without a message.
    if (!J(admission)["visitId"].has())
        co_return;
    // Remembers which chart the request belongs to. m_chartGen moves on when the chart changes,
    // for example at the end of a discharge, and the reply is compared with it below.
    const quint64 gen = m_chartGen;
    // Set before the redraw so the chart is drawn in its busy state while the request is out; both
    // outcomes meet again at the end, where it is cleared.
    _urgentBusy = true;
    redraw();
    auto posting = outcome(this, call(QStringLiteral("POST"), ApiPath("/api/pharmacy/dispense-queue/{}/toggle-urgent", str(admission, "visitId"))));
    auto got = co_await std::move(posting);
    if (got.failure) {
        toast(QStringLiteral("Failed to update urgent status: ") + failureText(got.failure));
    } else {
        // The new state is taken from the server's reply and not by flipping _urgent, so the chart
        // agrees with the queue even if someone else toggled it first.
        const bool now = J(*got.value)["ipdPharmacyUrgent"].flag();
        // A reply for a chart left in the meantime must not set the flag on the one open now. The
        // toast is still shown, because the change did happen.
        if (gen == m_chartGen)
            _urgent = now;
        toast(now ? QStringLiteral("Marked as urgent — this prescription will jump to the top of the pharmacy queue.")
                  : QStringLiteral("Urgent flag removed — prescription returned to normal priority."));
    }
    _urgentBusy = false;
    redraw();
}

// ---- discharge ----------------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_discharge()
{
    if (!_openAdmission)
        co_return;
    const json::object admission = *_openAdmission;
    // _days is given a copy marked ADMITTED together with the present time, and the admission
    // itself stays as read. The count is made once, so the stay and the ward charges in the dialog
    // are built on the same number of days.
    json::object asAdmitted = admission;
    asAdmitted["status"] = "ADMITTED";
    const qint64 days = _days(asAdmitted, now());
    const Money rate = jmoney(J(admission)["dailyRate"].value());
    // The invoice is offered for the ward days, and for charges left pending at any rate (a stay
    // at rate 0 still has them to bill). A failed read counts the charges the chart last showed.
    auto pendingRead = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inpatients/{}/charges", str(admission, "id"))));
    // Awaited before the dialog is made, because the body and the confirm action both need to know
    // whether an invoice is offered.
    auto pendingGot = co_await std::move(pendingRead);
    const bool hasPending = pendingGot.failure ? !chargeRows().empty() : !rows(std::move(*pendingGot.value)).empty();
    // A rate of 0 with one pending charge still offers the invoice; a rate of 0 with none leaves
    // the tick box out.
    const bool offerInvoice = rate.isPositive() || hasPending;
    struct Form
    {
        QPointer<TextField> summary, instructions;
        // Ticked from the start, and kept here because the check box itself is rebuilt with each
        // page.
        bool finalise = true;
    };
    auto form = std::make_shared<Form>();
    BodyBuilder body = [this, form, admission, days, rate, offerInvoice](std::function<void()> redraw) -> QWidget * {
        // Both text fields are made together on the first build, so testing one is enough, and
        // later builds place the same fields with their text.
        if (!form->summary) {
            form->summary = new TextField(3);
            form->summary->setObjectName(QStringLiteral("dischargeSummary"));
            form->summary->setHint(QStringLiteral("Clinical summary, treatment given, outcome..."));
            form->instructions = new TextField(2);
            form->instructions->setObjectName(QStringLiteral("dischargeInstructions"));
            form->instructions->setHint(QStringLiteral("Medications, follow-up, activity restrictions..."));
        }
        QWidget *page = column(8);
        auto *c = columnOf(page);
        QWidget *box = column(4);
        // A dynamic property that a style sheet can select on; WA_StyledBackground lets a plain
        // container paint the background that the style gives it.
        box->setProperty("tone", QStringLiteral("info"));
        box->setAttribute(Qt::WA_StyledBackground);
        auto *bc = columnOf(box);
        bc->setContentsMargins(12, 10, 12, 10);
        bc->addWidget(kitText(J(admission)["patientName"].has() ? str(admission, "patientName") : QStringLiteral("Patient"), TextRole::ListTitle));
        // Ward falls back to a dash, while a missing bed drops its whole part, so the line never
        // ends in an empty "Bed".
        QString where = QStringLiteral("Ward: ") + (J(admission)["wardName"].has() ? str(admission, "wardName") : QStringLiteral("—"));
        if (J(admission)["bedNumber"].has())
            where += QStringLiteral(" · Bed ") + str(admission, "bedNumber");
        where += QStringLiteral("   Admitted: ") + numericDate(J(admission)["admissionDate"].value());
        where += QStringLiteral("   Stay: %1 day%2").arg(days).arg(plural(days));
        QLabel *whereLabel = kitText(where, TextRole::Hint);
        whereLabel->setObjectName(QStringLiteral("dischargeStay"));
        whereLabel->setWordWrap(true);
        bc->addWidget(whereLabel);
        if (rate.isPositive()) {
            // Rate times days, multiplied as Decimal: a rate of 50000 over 3 days gives 150000,
            // with the 3 and the 50000 shown beside it. This covers the ward days only; other
            // pending charges are not part of the figure.
            QLabel *charges = kitText(QStringLiteral("Ward charges: UGX %1 (%2 × %3/day)").arg(_fmt(rate.times(Decimal(days)))).arg(days).arg(_fmt(rate)),
                                      TextRole::Warn);
            charges->setObjectName(QStringLiteral("dischargeCharges"));
            bc->addWidget(charges);
        }
        c->addWidget(box);
        c->addWidget(lbl(QStringLiteral("Discharge Summary")));
        c->addWidget(form->summary);
        c->addWidget(lbl(QStringLiteral("Discharge Instructions")));
        c->addWidget(form->instructions);
        if (offerInvoice) {
            QWidget *tickBox = column(2);
            tickBox->setProperty("tone", QStringLiteral("amber"));
            tickBox->setAttribute(Qt::WA_StyledBackground);
            auto *tc = columnOf(tickBox);
            tc->setContentsMargins(10, 8, 10, 8);
            auto *tick = new QCheckBox(QStringLiteral("Finalize IPD invoice on discharge"));
            tick->setObjectName(QStringLiteral("finalizeInvoice"));
            // Set from the form before the signal is connected. The other way round, ticking the
            // new box would emit toggled, ask for a redraw and build yet another box.
            tick->setChecked(form->finalise);
            QObject::connect(tick, &QCheckBox::toggled, tick, [form, redraw](bool on) {
                form->finalise = on;
                redraw();
            });
            tc->addWidget(tick);
            tc->addWidget(kitText(QStringLiteral("Automatically creates the billing invoice from ward charges"), TextRole::Note));
            c->addWidget(tickBox);
        }
        return page;
    };
    // Takes the texts and the tick as they stand when confirming, then hands them over as copies,
    // so the work no longer depends on the dialog's widgets.
    Action confirm = [this, form, admission, offerInvoice]() -> QCoro::Task<void> {
        // The time is UTC, hence the literal Z. The three zeros after the milliseconds are copied
        // as they are and fill the fraction up to six digits: 14:05:09 and 42 ms ends in
        // "14:05:09.042000Z".
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")) + QLatin1Char('Z');
        json::object body{{"status", "DISCHARGED"},
                          {"dischargeDate", stamp.toStdString()},
                          {"dischargeSummary", form->summary->text().toStdString()},
                          {"dischargeInstructions", form->instructions->text().toStdString()}};
        // The form's tick starts as true even when no box was shown, so offerInvoice has to be
        // asked as well; otherwise a stay without anything to bill would be sent for an invoice.
        const bool finalise = form->finalise && offerInvoice;
        // Filled by the inner coroutine with the result of the invoice and read after it has
        // finished, to complete the success toast. It stays empty when no invoice was asked for.
        auto note = std::make_shared<QString>();
        return [](InpatientScreen *self, json::object sent, QString id, bool invoice, std::shared_ptr<QString> invoiceNote) -> QCoro::Task<void> {
            Action work = [self, sent, id, invoice, invoiceNote]() -> QCoro::Task<void> {
                return [](InpatientScreen *s, json::object b, QString admissionId, bool inv, std::shared_ptr<QString> out) -> QCoro::Task<void> {
                    // The discharge comes first and is awaited with guarded, so its failure ends
                    // the sequence before an invoice is requested and reaches the outcome further
                    // down.
                    auto patching = guarded(s, s->call(QStringLiteral("PATCH"), ApiPath("/api/admissions/{}", admissionId), json::value(b)));
                    co_await std::move(patching);
                    if (inv) {
                        // outcome keeps a failure as a value instead of letting it leave the
                        // coroutine, which is what allows the chart to close and the lists to
                        // reload after a failed invoice.
                        auto finalising = outcome(s, s->call(QStringLiteral("POST"), ApiPath("/api/inpatients/{}/finalize-invoice", admissionId)));
                        auto got = co_await std::move(finalising);
                        // The discharge stands either way; a missing invoice is said, so it gets
                        // finalised from the bill.
                        if (got.failure)
                            *out = QStringLiteral(" Invoice not created: ") + failureText(got.failure);
                        else if (J(*got.value)["invoiceNumber"].has())
                            *out = QStringLiteral(" Invoice ") + J(*got.value)["invoiceNumber"].str() + QStringLiteral(" created — UGX ") +
                                   _fmt(jmoney(J(*got.value)["totalAmount"].value()));
                    }
                    // Closing the chart and moving the generation on belong together: replies
                    // still on their way for this chart compare their remembered generation with
                    // m_chartGen and are dropped. The redraw shows the closed chart before the
                    // lists are read again.
                    s->_openAdmission.reset();
                    ++s->m_chartGen;
                    s->redraw();
                    auto adms = guarded(s, s->_loadAdms());
                    auto wards = guarded(s, s->_loadWards());
                    co_await std::move(adms);
                    co_await std::move(wards);
                }(self, sent, id, invoice, invoiceNote);
            };
            // The toast is said once the invoice is known: run() reports failures, the success
            // text is built here.
            auto holding = self->m_discharging.tryHold();
            // No hold means a discharge is already running, and this one ends quietly. The hold is
            // a local of the coroutine, so it lasts through the requests, the reloads and the
            // toast.
            if (!holding)
                co_return;
            // Wraps the action in a task with a bool, so that outcome has a value to carry on
            // success. The action is passed as a parameter and so lives in the frame until it has
            // finished.
            auto running = outcome(self, [](Action a) -> QCoro::Task<bool> {
                co_await a();
                co_return true;
            }(work));
            auto got = co_await std::move(running);
            if (got.failure)
                self->toast(QStringLiteral("Error: ") + failureText(got.failure));
            else
                self->toast(QStringLiteral("Patient discharged.") + *invoiceNote);
        }(this, body, str(admission, "id"), finalise, note);
    };
    auto shown = guarded(this, _dialog(QStringLiteral("Discharge Patient"), body, QStringLiteral("Confirm Discharge"), confirm, true));
    co_await std::move(shown);
}

// ---- incoming transfers ---------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_loadTransfers()
{
    // Collects the reservations and the free beds into one pair and touches no member. If one of
    // the reads fails, the tab keeps its former lists together rather than a mix of new and old.
    const auto work = [](InpatientScreen *self) -> QCoro::Task<std::pair<json::object, QList<QPair<QString, QString>>>> {
        auto resv = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/inpatients/reservations"),
                                             Query{{QStringLiteral("siteId"), self->siteValue()}}));
        json::object reservations = co_await std::move(resv);
        // The parameter is site_id here but siteId for the reservations; the two endpoints are
        // asked with different spellings, so they can't share one query.
        auto wardsRead = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/wards"), Query{{QStringLiteral("site_id"), self->siteValue()}}));
        const Records wards = rows(co_await std::move(wardsRead));
        QList<QPair<QString, QString>> free;
        for (const json::object &w : wards) {
            // Beds are read ward by ward, each request awaited before the next, so the time taken
            // grows with the number of wards.
            auto bedsRead = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/wards/{}/beds", str(w, "id"))));
            const json::object reply = co_await std::move(bedsRead);
            // Only beds with status AVAILABLE are offered. Each entry pairs the bed id, which is
            // sent, with a label such as "Hill · 12", which is shown.
            for (const json::object &b : rows(reply))
                if (str(b, "status") == QLatin1String("AVAILABLE"))
                    free.append({str(b, "id"), str(w, "name") + QStringLiteral(" · ") + str(b, "bedNumber")});
        }
        co_return std::make_pair(std::move(reservations), std::move(free));
    };
    auto loading = outcome(this, work(this));
    auto got = co_await std::move(loading);
    // Reports the failure and leaves _reservations and _freeBeds as they were.
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    _reservations = std::move(got.value->first);
    _freeBeds = std::move(got.value->second);
    redraw();
}

// The common path of holding, releasing and arriving: send, tell the user, then refresh. It gives
// true only when the sending succeeded, so callers can keep their input after a failure.
QCoro::Task<bool> InpatientScreen::_trAct(Action send, QString successText)
{
    auto posting = outcome(this, [](Action a) -> QCoro::Task<bool> {
        co_await a();
        co_return true;
    }(std::move(send)));
    auto got = co_await std::move(posting);
    if (got.failure) {
        toast(QStringLiteral("Not done: ") + failureText(got.failure));
        co_return false;
    }
    toast(successText);
    // Awaited, so the tab has been reloaded before the caller goes on. _loadTransfers reports its
    // own read failures and they don't change the result, as the action itself is done.
    auto reload = guarded(this, _loadTransfers());
    co_await std::move(reload);
    // The ward and admission lists are refreshed too, since a hold or an arrival can change them,
    // but the caller need not wait for these.
    spawn(this, _loadWards());
    spawn(this, _loadAdms());
    co_return true;
}

QCoro::Task<void> InpatientScreen::searchArrivals(QString text)
{
    // Taken before the length test, so that shortening the text also outdates a search still under
    // way; its late reply would otherwise refill the list just cleared.
    const LoadTicket::Ticket ticket = m_arrivalSearches.take();
    // One letter clears the list without a request; from two letters on the server is asked.
    if (text.size() < 2) {
        _arrivePatients.clear();
        redraw();
        co_return;
    }
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients"),
                                   Query{{QStringLiteral("q"), text}, {QStringLiteral("siteId"), siteValue()}}));
    auto got = co_await std::move(read);
    // Replies can arrive out of order, and only that of the newest ticket may fill the list. A
    // failed search changes nothing and shows no message, and the next keystroke tries again.
    if (got.failure || !m_arrivalSearches.isNewest(ticket))
        co_return;
    _arrivePatients = rows(std::move(*got.value), {QStringLiteral("patients"), QStringLiteral("data"), QStringLiteral("items")});
    redraw();
}

// Builds the whole tab from what _loadTransfers stored and sends nothing by itself. It runs again
// on redraws, so whatever the user has chosen or typed is kept in members and put back into the
// new widgets.
QWidget *InpatientScreen::_transfersTab()
{
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("transfersTab"));
    auto *col = columnOf(page);
    const Records incoming = jl(J(_reservations)["incoming"].value());
    const Records active = jl(J(_reservations)["active"].value());
    const Records recent = jl(J(_reservations)["recent"].value());

    QWidget *one = column(10);
    auto *c1 = columnOf(one);
    c1->addWidget(kitText(QStringLiteral("Accepted transfers waiting for a bed (%1)").arg(incoming.size()), TextRole::CardTitle));
    if (incoming.empty())
        c1->addWidget(kitText(QStringLiteral("No accepted transfers need a bed right now."), TextRole::Hint));
    // The ids alone, for a quick test of whether a bed chosen earlier is still on offer.
    QSet<QString> freeIds;
    for (const auto &p : _freeBeds)
        freeIds.insert(p.first);
    for (const json::object &r : incoming) {
        const QString rid = str(r, "id");
        QWidget *box = noteBox(6);
        box->setObjectName(QStringLiteral("referral:") + rid);
        auto *bc = columnOf(box);
        QList<QWidget *> head{kitText(str(r, "reference"), TextRole::Value), webBadge(str(r, "urgency")), kitText(str(r, "service"), TextRole::Body)};
        if (J(r)["scheduledAt"].has())
            head << kitText(QStringLiteral("expected ") + _dt(J(r)["scheduledAt"].value()), TextRole::Note);
        bc->addWidget(flowRow(head, 8, 4));
        // Without valid access the row shows neither the patient's name nor the controls for
        // holding a bed, only the reference, urgency, service and the notice.
        if (!J(r)["accessValid"].flag()) {
            QLabel *consent = kitText(QStringLiteral("The patient's consent for this referral is no longer valid. A bed cannot be held."), TextRole::Error);
            consent->setObjectName(QStringLiteral("consentInvalid"));
            bc->addWidget(consent);
        } else {
            bc->addWidget(kitText(QStringLiteral("Patient: ") + str(r, "patientName"), TextRole::Value));
            auto *row = new QHBoxLayout;
            // The choice is kept per referral id, so it survives a rebuild and rows don't share
            // it. Clearing the choice stores an empty text, which canHold below treats as no bed.
            // The redraw is needed to switch the button.
            QComboBox *bed = _dd(_holdBed.value(rid), _freeBeds, [this, rid](std::optional<QString> v) {
                _holdBed[rid] = v.value_or(QString());
                redraw();
            }, QStringLiteral("Choose an available bed"));
            bed->setObjectName(QStringLiteral("holdBed"));
            bed->setFixedWidth(260);
            row->addWidget(bed);
            // One hours field per referral, made on first need and reused afterwards, so typed
            // hours outlive the rebuilt row.
            if (!_holdHours.value(rid)) {
                auto *hours = new TextField(1, this);
                hours->setObjectName(QStringLiteral("holdHours"));
                hours->setHint(QStringLiteral("Hours (24)"));
                // The hint only asks for a numeric keyboard where there is one and doesn't check
                // the text; that is left to strictWhole when the button is pressed.
                if (hours->lineEdit())
                    hours->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
                _holdHours[rid] = hours;
            }
            TextField *hours = _holdHours.value(rid);
            hours->show();
            hours->setFixedWidth(110);
            row->addWidget(hours);
            // Only a bed that is still free can be held: a chosen bed that has gone since is not sent.
            const QString chosen = _holdBed.value(rid);
            const bool canHold = !chosen.isEmpty() && freeIds.contains(chosen);
            // Bed and referral are captured as copies, as the button outlives this function's
            // lists. A button that can't hold gets an empty function instead of an action.
            QPushButton *reserve = _btn(QStringLiteral("Reserve bed"), canHold ? std::function<void()>([this, r, rid, chosen] {
                json::object body{{"referralId", rawOf(r, "id")}, {"bedId", chosen.toStdString()}};
                // Read when pressed, because typing hours causes no redraw. "36" is sent as the
                // number 36; an empty field or text that is no whole number leaves holdHours out
                // of the request.
                if (const std::optional<qint64> h = strictWhole(_holdHours.value(rid) ? _holdHours.value(rid)->text() : QString()))
                    body["holdHours"] = *h;
                body["siteId"] = siteValue().toStdString();
                spawn(this, [](InpatientScreen *self, json::object sent) -> QCoro::Task<void> {
                    auto hold = self->m_reserving.tryHold();
                    if (!hold)
                        co_return;
                    Action send = [self, sent]() {
                        return discarded(self->call(QStringLiteral("POST"), ApiPath("/api/inpatients/reservations"), json::value(sent)));
                    };
                    auto acting = guarded(self, self->_trAct(send, QStringLiteral("Bed held")));
                    co_await std::move(acting);
                }(this, body));
            }) : std::function<void()>(), BtnStyle{.primary = true});
            reserve->setObjectName(QStringLiteral("reserveBed"));
            m_reserving.add(reserve);
            // _trAct reloads and redraws while the hold is still taken, so buttons made during
            // that time have to start disabled as well as being added to the guard.
            if (m_reserving.isBusy())
                reserve->setEnabled(false);
            row->addWidget(reserve);
            row->addStretch(1);
            bc->addLayout(row);
        }
        c1->addWidget(box);
    }
    col->addWidget(webCard(one, 16));

    QWidget *two = column(10);
    auto *c2 = columnOf(two);
    c2->addWidget(kitText(QStringLiteral("Beds on hold (%1)").arg(active.size()), TextRole::CardTitle));
    if (active.empty())
        c2->addWidget(kitText(QStringLiteral("No beds are on hold."), TextRole::Hint));
    for (const json::object &h : active) {
        const QString hid = str(h, "id");
        QWidget *box = noteBox(6);
        box->setObjectName(QStringLiteral("hold:") + hid);
        auto *bc = columnOf(box);
        bc->addWidget(flowRow({toneBadge(QStringLiteral("Reserved"), KitColors::Tones::yellow),
                               kitText(str(h, "wardName") + QStringLiteral(" · ") + str(h, "bedNumber"), TextRole::Value),
                               kitText(QStringLiteral("for ") + str(h, "reference"), TextRole::Body),
                               kitText(QStringLiteral("hold ends ") + _dt(J(h)["expiresAt"].value()), TextRole::Note)},
                              8, 4));
        QPushButton *arrived = _btn(QStringLiteral("Patient arrived"), [this, hid] {
            // A second press on the same hold closes its panel, and a press on another moves the
            // panel there, so at most one hold is open for arrival.
            _arriving = _arriving == hid ? std::nullopt : std::optional<QString>(hid);
            _arrivePatients.clear();
            {
                // Emptying the field is not a search by the user, so its change signal is blocked
                // for the moment of setText.
                const QSignalBlocker quiet(_arriveSearch);
                _arriveSearch->setText(QString());
            }
            // Outdates searches still under way, whose results would otherwise appear under the
            // hold opened next.
            m_arrivalSearches.dropAll();
            redraw();
        }, BtnStyle{.primary = true});
        arrived->setObjectName(QStringLiteral("arrived"));
        QPushButton *release = _btn(QStringLiteral("Release"), [this, hid] {
            spawn(this, [](InpatientScreen *self, QString holdId) -> QCoro::Task<void> {
                // The holder is shared while the pointer inside is set later, by the first build;
                // the body, the action and the test all look through it at the same field.
                auto reason = std::make_shared<QPointer<TextField>>();
                BodyBuilder body = [self, reason](std::function<void()> redraw) -> QWidget * {
                    if (!*reason) {
                        *reason = new TextField(1);
                        (*reason)->setObjectName(QStringLiteral("releaseReason"));
                        // The Release button depends on this text, so each change asks for a
                        // redraw to have the test made again.
                        QObject::connect(*reason, &TextField::textChanged, *reason, [redraw] { redraw(); });
                    }
                    QWidget *p = column(6);
                    columnOf(p)->addWidget(self->lbl(QStringLiteral("Why is the hold being released?")));
                    columnOf(p)->addWidget(*reason);
                    return p;
                };
                Action act = [self, reason, holdId]() -> QCoro::Task<void> {
                    json::object b{{"reason", (*reason)->text().toStdString()}};
                    Action send = [self, holdId, b]() {
                        return discarded(self->call(QStringLiteral("POST"), ApiPath("/api/inpatients/reservations/{}/release", holdId), json::value(b)));
                    };
                    // The dialog's action gives no result, so the bool of _trAct is dropped; a
                    // failure has already been told by its toast.
                    return discarded(self->_trAct(send, QStringLiteral("Hold released")));
                };
                // Blank text doesn't count as a reason: three spaces keep the release from being
                // confirmed.
                auto shown = guarded(self, self->_dialog(QStringLiteral("Release hold"), body, QStringLiteral("Release"), act, false,
                                                         [reason] { return *reason && !(*reason)->text().trimmed().isEmpty(); }));
                co_await std::move(shown);
            }(this, hid));
        });
        release->setObjectName(QStringLiteral("release"));
        bc->addWidget(flowRow({arrived, release}, 8, 4));
        if (_arriving == hid) {
            QLabel *intro = kitText(QStringLiteral("Admit the patient into this bed. Choose their record at this hospital (register them first if they are new)."),
                                    TextRole::Hint);
            intro->setWordWrap(true);
            bc->addWidget(intro);
            // There is one search field for the whole tab, and it moves into the box of the hold
            // that is open. It is shown again since it may have been hidden when its former box
            // went.
            _arriveSearch->show();
            bc->addWidget(_arriveSearch);
            QList<QWidget *> people;
            // At most six matches are offered: nine found give six buttons, and two give two. The
            // rest are reached by typing more of the name.
            for (size_t i = 0; i < std::min<size_t>(6, _arrivePatients.size()); ++i) {
                const json::object &p = _arrivePatients[i];
                // The patient is captured as a copy, because a later search replaces
                // _arrivePatients while this button can still be pressed.
                QPushButton *who = _btn(str(p, "firstName") + QLatin1Char(' ') + str(p, "lastName") + QStringLiteral(" — ") + str(p, "patientCode"),
                                        [this, hid, p] {
                    spawn(this, [](InpatientScreen *self, QString holdId, json::object patient) -> QCoro::Task<void> {
                        auto hold = self->m_arrivingGuard.tryHold();
                        if (!hold)
                            co_return;
                        json::object b{{"patientId", rawOf(patient, "id")}};
                        Action send = [self, holdId, b]() {
                            return discarded(self->call(QStringLiteral("POST"), ApiPath("/api/inpatients/reservations/{}/arrive", holdId), json::value(b)));
                        };
                        auto acting = guarded(self, self->_trAct(send, QStringLiteral("Patient admitted")));
                        // After a failure the panel, the search text and the matches stay, so the
                        // arrival can be tried again.
                        if (!co_await std::move(acting))
                            co_return;
                        self->_arriving.reset();
                        {
                            const QSignalBlocker quiet(self->_arriveSearch);
                            self->_arriveSearch->setText(QString());
                        }
                        self->_arrivePatients.clear();
                        // _trAct has redrawn already, but with this hold still marked as arriving;
                        // another redraw is needed to take the panel away.
                        self->redraw();
                    }(this, hid, p));
                });
                who->setObjectName(QStringLiteral("arrivePatient"));
                who->setFlat(true);
                m_arrivingGuard.add(who);
                if (m_arrivingGuard.isBusy())
                    who->setEnabled(false);
                people << who;
            }
            if (!people.isEmpty())
                bc->addWidget(flowRow(people, 6, 4));
        }
        c2->addWidget(box);
    }
    col->addWidget(webCard(two, 16));

    if (!recent.empty()) {
        QWidget *three = column(6);
        auto *c3 = columnOf(three);
        c3->addWidget(kitText(QStringLiteral("Recent holds"), TextRole::CardTitle));
        for (const json::object &h : recent) {
            const QString st = str(h, "status");
            // A status other than these three is shown as the server sent it, so a new one is
            // still visible here.
            const QString label = st == QLatin1String("CONVERTED") ? QStringLiteral("Admitted")
                                  : st == QLatin1String("EXPIRED") ? QStringLiteral("Expired")
                                  : st == QLatin1String("RELEASED") ? QStringLiteral("Released")
                                                                     : st;
            QString text = str(h, "bedNumber") + QStringLiteral(" · ") + str(h, "reference") + QStringLiteral(" · ") + label;
            if (J(h)["reason"].has())
                text += QStringLiteral(" · ") + str(h, "reason");
            QLabel *l = kitText(text, TextRole::Body);
            l->setObjectName(QStringLiteral("recentHold"));
            c3->addWidget(l);
        }
        three->setObjectName(QStringLiteral("recentHolds"));
        col->addWidget(webCard(three, 16));
    }
    return page;
}
