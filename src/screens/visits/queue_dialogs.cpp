// The queue's dialogs: a new visit and a quick text message to a visit's patient.
#include "screens/visits/visits_screen.h"

#include "kit/look.h"
#include "kit/small_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// After a create whose answer did not arrive: whether the patient has a visit made since the press
// (the screen's list is reloaded by its caller once the dialog is done).
QCoro::Task<std::optional<bool>> findNewVisit(WebKit *kit, QString patientId, QDateTime sentAt)
{
    // Without an id there is nothing to look up, so the answer is "unknown" and not "no".
    if (patientId.isEmpty())
        co_return std::nullopt;
    auto asked = guarded(kit->screen(), kit->call(QStringLiteral("GET"), ApiPath("/api/patients/{}/visits", patientId)));
    const Records visits = rows(co_await std::move(asked));
    // There are three answers: true for a visit made since the press, false for none, and empty
    // when it cannot be told. A visit whose date does not parse turns false into empty, but a
    // match further down the list still returns true.
    std::optional<bool> made = false;
    for (const json::object &visit : visits) {
        // The comparison allows five seconds before sentAt, for clocks that differ slightly: with
        // a press at 10:00:00, a visit created at 09:59:55 counts as new and one at 09:59:54 does
        // not.
        const std::optional<QDateTime> created = parseDate(J(visit)["createdAt"].str());
        if (!created)
            made.reset();
        else if (*created >= sentAt.addSecs(-5))
            co_return true;
    }
    co_return made;
}

QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

struct SmsTemplate
{
    // Stored as the dropdown's value and compared as Latin-1 when a template is chosen, though
    // read as UTF-8 when the list is filled, so keep it to plain ASCII.
    const char *key;
    const char *label;
    const char *text;
};
// The key "custom" is also the dialog's starting choice and its fallback when no template is
// chosen, so that entry has to stay in the table.
constexpr SmsTemplate kTemplates[] = {
    {"custom", "Custom message", ""},
    {"turn", "Your turn is coming up", "Your turn is coming up. Please proceed to the reception desk."},
    {"lab-ready", "Lab results ready", "Your lab results are ready. Please visit the reception to collect them."},
    {"reminder", "Appointment reminder", "Reminder: You have an appointment today. Please arrive 15 minutes early."},
    {"payment", "Payment pending", "You have a pending payment. Please visit the billing desk at your earliest convenience."},
};

// Null entries are skipped. Adding a widget makes it a child of the new body, which is how a kept
// field moves over from the previous one.
QWidget *column(const QList<QWidget *> &widgets)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget *w : widgets)
        if (w)
            layout->addWidget(w);
    return body;
}

} // namespace

QCoro::Task<void> VisitsScreen::_sms(json::object patient)
{
    // Outlives each single body: the choice and the message are read again on a redraw, and the
    // field itself is moved into the new body.
    struct State
    {
        QString key = QStringLiteral("custom");
        QString message;
        QPointer<TextField> field;
    };
    auto state = std::make_shared<State>();
    const QString phone = str(patient, "phone");
    BodyBuilder body = [this, state, patient, phone](std::function<void()> redraw) -> QWidget * {
        // Typing redraws the dialog to update the counter, so the field is made once; a new one
        // each time would replace the one being typed into.
        if (!state->field) {
            state->field = tf(TfOptions{.hint = QStringLiteral("Type your message..."), .lines = 4});
            state->field->setObjectName(QStringLiteral("smsMessage"));
            connect(state->field, &TextField::textChanged, state->field, [state, redraw](const QString &text) {
                state->message = text;
                redraw();
            });
        }
        Options templates;
        for (const SmsTemplate &t : kTemplates)
            templates.append({QString::fromUtf8(t.key), QString::fromUtf8(t.label)});
        // Choosing a template replaces whatever message was typed with the template's text.
        auto *choice = dd(state->key, templates, [state, redraw](std::optional<QString> key) {
            state->key = key.value_or(QStringLiteral("custom"));
            for (const SmsTemplate &t : kTemplates)
                if (state->key == QLatin1String(t.key)) {
                    // With signals on, setText would run the field's handler and redraw in the
                    // middle of this change. They are blocked, so the message is set by hand above
                    // and the single redraw follows the loop.
                    QSignalBlocker block(state->field.data());
                    state->message = QString::fromUtf8(t.text);
                    state->field->setText(state->message);
                }
            redraw();
        });
        choice->setObjectName(QStringLiteral("smsTemplate"));
        // size() counts UTF-16 units, so a character such as an emoji can count as 2.
        auto *counter = kitText(QStringLiteral("%1/160 characters").arg(state->message.size()), TextRole::Note);
        counter->setObjectName(QStringLiteral("smsCount"));
        return column({kitText(QStringLiteral("Send a message to %1 %2 (%3)")
                                   .arg(str(patient, "firstName"), str(patient, "lastName"), phone),
                               TextRole::Hint),
                       lbl(QStringLiteral("Message Template")), choice, lbl(QStringLiteral("Message")), state->field,
                       counter});
    };
    Action send = [this, state, patient, phone]() -> QCoro::Task<void> {
        // Captures nothing and takes the message, patient and number as parameters, because the
        // coroutine frame keeps copies of its parameters while a lambda's captures would be gone
        // once the suspended task is returned.
        return [](VisitsScreen *self, QString message, json::object p, QString to) -> QCoro::Task<void> {
            // A message of nothing but spaces ends the action without a request. Otherwise the
            // text goes out as typed, without trimming.
            if (message.trimmed().isEmpty())
                co_return;
            // The id keeps its own JSON type, and a patient record without one sends null.
            json::object bodyJson{{"phone", to.toStdString()},
                                  {"message", message.toStdString()},
                                  {"patientId", J(p)["id"].value() ? *J(p)["id"].value() : json::value()}};
            auto sent = guarded(self, self->run(
                                          [self, bodyJson]() -> QCoro::Task<void> {
                                              // The request is made by a second lambda without
                                              // captures, so its frame owns the body whatever
                                              // happens to the function given to run.
                                              return [](VisitsScreen *s, json::object b) -> QCoro::Task<void> {
                                                  co_await s->call(QStringLiteral("POST"), ApiPath("/api/sms/quick-send"), json::value(b));
                                              }(self, bodyJson);
                                          },
                                          QStringLiteral("SMS sent to ") + to));
            co_await std::move(sent);
        }(this, state->message, patient, phone);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Send SMS"), body, QStringLiteral("Send"), send));
    co_await std::move(shown);
}

QCoro::Task<void> VisitsScreen::_newVisit()
{
    // Just the departments are filled in here; the other choices keep their defaults. The list is
    // reloaded only when the dialog reports a visit created, so cancelling leaves it as it is.
    auto creating = guarded(this, newVisitDialog(this, {.departments = m_departments}));
    if (co_await std::move(creating)) {
        auto reloading = guarded(this, _load());
        co_await std::move(reloading);
    }
}

// Loads the choice lists, makes the inputs, fills in a patient if one was given, then shows the
// dialog and waits for its action. It works through the given kit and not through this screen's
// own lists, so another screen can open it with its own choices.
QCoro::Task<bool> VisitsScreen::newVisitDialog(WebKit *kit, NewVisitChoices choices)
{
    // The screen behind the kit guards the awaited requests and is the context of the search
    // handler.
    QWidget *const screen = kit->screen();
    struct State
    {
        Records providers, specialties, accounts, insurers, results;
        std::optional<json::object> patient;
        QString site;
        bool created = false;
        QString visitType = QStringLiteral("OPD"), category = QStringLiteral("Consultation"),
                priority = QStringLiteral("NORMAL"), department, specialty, doctor, billMode = QStringLiteral("CASH");
        // The inputs move from body to body as the dialog redraws and end with the dialog; what
        // they hold is mirrored here for the action, which runs once the dialog has closed.
        QPointer<TextField> search, date, referredBy, billNo, customer, cardNo, mainMember, notes;
        // Filled by the textChanged handler that field() connects. The address serves as a key to
        // compare and is not followed.
        QHash<const TextField *, QString> text;
        QString of(const QPointer<TextField> &f) const { return text.value(f.data()); }
        // Numbers the patient searches, so that a slow answer to an older one can be told from the
        // newest.
        LoadTicket searches;
        // A field that is not on the current page has no parent, such as the card number while the
        // payment method is cash, so no widget tree would delete it. Fields that do have a parent
        // are left to that parent.
        ~State()
        {
            for (TextField *f : {search.data(), date.data(), referredBy.data(), billNo.data(), customer.data(),
                                 cardNo.data(), mainMember.data(), notes.data()})
                if (f && !f->parent())
                    delete f;
        }
    };
    auto state = std::make_shared<State>();
    // The lists, one after the other; a failed one stays empty.
    const auto read = [](QObject *self, QCoro::Task<json::object> request) -> QCoro::Task<Records> {
        try {
            auto reading = guarded(self, std::move(request));
            const json::object reply = co_await std::move(reading);
            co_return rows(reply, {QStringLiteral("data"), QStringLiteral("rows")});
        } catch (const ScreenClosed &) {
            // Passed on and not turned into an empty list, so the remaining requests and the
            // dialog do not go ahead for a closed screen.
            throw;
        } catch (...) {
            // The dialog still works on empty lists: without accounts or insurers it offers text
            // fields in place of the dropdowns.
            co_return Records();
        }
    };
    auto providers = read(screen, kit->call(QStringLiteral("GET"), ApiPath("/api/providers")));
    state->providers = co_await std::move(providers);
    auto specialties = read(screen, kit->call(QStringLiteral("GET"), ApiPath("/api/specialties")));
    state->specialties = co_await std::move(specialties);
    auto accounts = read(screen, kit->call(QStringLiteral("GET"), ApiPath("/api/custom-fees/accounts")));
    for (json::object &a : co_await std::move(accounts)) {
        // The list also holds other fee sources; just these two kinds can be chosen as the account
        // to bill.
        const QString type = str(a, "source_type");
        if (type == QLatin1String("ACCOUNT") || type == QLatin1String("GROUP_ACCOUNT"))
            state->accounts.push_back(std::move(a));
    }
    auto insurers = read(screen, kit->call(QStringLiteral("GET"), ApiPath("/api/insurers")));
    state->insurers = co_await std::move(insurers);

    // Inputs live as long as the dialog's state, so a redraw keeps what was typed.
    const auto field = [kit, state](const QString &hint, int lines = 1) {
        TextField *f = kit->tf(TfOptions{.hint = hint, .lines = lines});
        const TextField *key = f;
        // The handler takes a raw pointer to the state. Shared ownership here would form a loop,
        // with a field keeping alive the very state whose destructor is meant to delete it.
        connect(f, &TextField::textChanged, f, [s = state.get(), key](const QString &t) { s->text[key] = t; });
        return QPointer<TextField>(f);
    };
    state->search = field(QStringLiteral("Search by name, code, phone or card no…"));
    state->search->setObjectName(QStringLiteral("patientSearch"));
    state->date = field(QString());
    // Set after field() has connected its handler, so today's date reaches the text map even if
    // nobody edits it.
    state->date->setText(_today());
    state->referredBy = field(QStringLiteral("Referring doctor/facility"));
    state->billNo = field(QString());
    state->customer = field(QString());
    state->cardNo = field(QString());
    state->mainMember = field(QString());
    state->notes = field(QStringLiteral("Additional visit notes..."), 2);
    state->notes->setObjectName(QStringLiteral("visitNotes"));

    // A patient chosen, in the search or by the screen that opened the dialog: its billing defaults.
    const auto pick = [](State *s, const json::object &p) {
        s->patient = p;
        // Clearing the results takes the list off the page. p must not refer into them, which is
        // why a result row's handler keeps its own copy of the patient.
        s->results.clear();
        {
            // Writing the name would otherwise fire textChanged and start a search for the patient
            // just picked. The text map misses this change, which does no harm because the search
            // text is not sent with the visit.
            QSignalBlocker block(s->search.data());
            s->search->setText(str(p, "firstName") + QLatin1Char(' ') + str(p, "lastName"));
        }
        const QString mode = str(p, "defaultBillMode");
        // A patient without a default keeps the payment method already chosen. Upper case makes
        // the value match the keys of the dropdown.
        if (!mode.isEmpty())
            s->billMode = mode.toUpper();
        // Signals stay on for these four, so the new values also reach the text map. They are set
        // on each pick, so values from a patient picked earlier are overwritten.
        s->billNo->setText(str(p, "defaultBillNo"));
        // The customer to bill comes before the insurer's name. The same text later decides which
        // account or insurer shows as selected.
        s->customer->setText(J(p)["toBillCustomer"].has() ? str(p, "toBillCustomer") : str(p, "insuranceName"));
        s->cardNo->setText(str(p, "insuranceCardNo"));
        s->mainMember->setText(str(p, "insuranceMainMember"));
    };
    if (choices.patient)
        pick(state.get(), *choices.patient);
    // With two or more sites the first is preselected. Otherwise the site stays empty, no choice
    // is shown and siteId is left out of the request.
    if (choices.sites.size() >= 2)
        state->site = str(choices.sites.front(), "id");

    // Each choice and each finished search leads back here and the page is made anew, so whatever
    // must survive a redraw belongs in the state and not in a local widget.
    BodyBuilder body = [kit, screen, state, choices, pick](std::function<void()> redraw) -> QWidget * {
        // The kept fields leave the old body before it goes.
        for (TextField *f : {state->search.data(), state->date.data(), state->referredBy.data(), state->billNo.data(),
                             state->customer.data(), state->cardNo.data(), state->mainMember.data(), state->notes.data()})
            if (f)
                f->setParent(nullptr);
        // The builder runs on each redraw, and connecting again each time would start several
        // searches per keystroke. The mark on the field limits it to one connection, made here
        // because this is where redraw is available.
        if (!state->search->property("wired").toBool()) {
            state->search->setProperty("wired", true);
            // The context is the screen and not the dialog, and the weak pointer keeps this
            // handler from holding the state alive after the dialog is done.
            QObject::connect(state->search.data(), &TextField::textChanged, screen, [kit, screen, s = std::weak_ptr<State>(state), redraw](const QString &text) {
                // The dialog's state goes when it closes; typing after that searches nothing.
                std::shared_ptr<State> open = s.lock();
                if (!open)
                    return;
                // The locked pointer is passed on as a parameter, so the state lasts until this
                // search ends even if the dialog closes while the request is under way.
                spawn(screen, [](WebKit *self, std::shared_ptr<State> s, QString q, std::function<void()> again) -> QCoro::Task<void> {
                    // The ticket is taken before the length check, so shortening the text to under
                    // two characters also outdates a search still running and its answer cannot
                    // bring the list back.
                    const LoadTicket::Ticket ticket = s->searches.take();
                    if (q.trimmed().size() < 2) {
                        s->results.clear();
                        again();
                        co_return;
                    }
                    try {
                        auto found = guarded(self->screen(), self->call(QStringLiteral("GET"), ApiPath("/api/patients"),
                                                              Query{{QStringLiteral("q"), q.trimmed()}, {QStringLiteral("limit"), QStringLiteral("8")}}));
                        const json::object reply = co_await std::move(found);
                        // A later keystroke has taken a newer ticket, so this answer is dropped.
                        // Without the check, a slow reply for "an" could replace the results for
                        // "anna".
                        if (!s->searches.isNewest(ticket))
                            co_return;
                        s->results = rows(reply, {QStringLiteral("data"), QStringLiteral("rows"), QStringLiteral("patients")});
                        again();
                    } catch (const ScreenClosed &) {
                        // Kept apart from a failed search, which is ignored, so that a closed
                        // screen ends the coroutine.
                        throw;
                    } catch (...) {
                        // A failed search leaves the results as they were.
                    }
                }(kit, open, text, redraw));
            });
        }
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        col->addWidget(kit->heading(QStringLiteral("Patient")));
        col->addWidget(kit->lbl(QStringLiteral("Search Patient")));
        col->addWidget(state->search.data());
        for (const json::object &p : state->results) {
            // Picking clears the list, so a row is highlighted when a search made after the pick
            // finds the chosen patient again.
            const bool chosen = state->patient && str(*state->patient, "id") == str(p, "id");
            auto *row = kit->btn(str(p, "firstName") + QLatin1Char(' ') + str(p, "lastName") + QStringLiteral("\n")
                                + str(p, "patientCode") + QStringLiteral(" · ") + str(p, "sex") + QLatin1Char(' ') + str(p, "phone"),
                            [state, p, pick, redraw] {
                                pick(state.get(), p);
                                redraw();
                            },
                            BtnOptions{.primary = chosen});
            row->setObjectName(QStringLiteral("patientResult"));
            col->addWidget(row);
        }
        if (!state->patient) {
            col->addWidget(kitText(QStringLiteral("Search and select a patient to see their details and billing information here."), TextRole::Hint));
        } else {
            const json::object &p = *state->patient;
            QList<QWidget *> info{kitText(QStringLiteral("Patient Info"), TextRole::Value),
                                  kitText(str(p, "firstName") + QLatin1Char(' ') + str(p, "lastName") + QStringLiteral(" · ") + str(p, "patientCode"), TextRole::Body)};
            const QList<QPair<const char *, QString>> lines{{"sex", QStringLiteral("Gender: ")}, {"phone", QStringLiteral("Phone: ")},
                                                           {"defaultBillMode", QStringLiteral("Bill Mode: ")}, {"insuranceName", QStringLiteral("Insurance: ")}};
            // A line is added only for a value the record has, so the panel shows no bare labels.
            for (const auto &[key, label] : lines)
                if (J(p)[key].has())
                    info << kitText(label + str(p, key), TextRole::Hint);
            auto *panel = new QFrame;
            panel->setProperty("kit", "panel");
            auto *pl = new QVBoxLayout(panel);
            for (QWidget *w : info)
                pl->addWidget(w);
            col->addWidget(panel);
        }
        col->addWidget(kitRule());
        col->addWidget(kit->heading(QStringLiteral("Visit Details")));
        col->addWidget(kit->lbl(QStringLiteral("Visit Date (YYYY-MM-DD)")));
        col->addWidget(state->date.data());
        // Builds a label and a dropdown tied to one value. The pointer must lead to a member of
        // the state and not to a local, because the handler writes through it after this build has
        // returned.
        const auto choose = [kit, redraw](const QString &label, QString *value, const Options &options, const char *name,
                                          std::function<void()> after = {}) -> QList<QWidget *> {
            auto *box = kit->dd(*value, options, [value, redraw, after](std::optional<QString> v) {
                *value = v.value_or(QString());
                // Runs after the new value is stored and before the redraw, so the rebuilt page
                // already shows what it changed.
                if (after)
                    after();
                redraw();
            });
            box->setObjectName(QString::fromLatin1(name));
            // A choice without a label yields a null entry, which addAll skips.
            return {label.isEmpty() ? nullptr : kit->lbl(label), box};
        };
        const auto addAll = [col](const QList<QWidget *> &ws) {
            for (QWidget *w : ws)
                if (w)
                    col->addWidget(w);
        };
        addAll(choose(QStringLiteral("Visit Type"), &state->visitType,
                      {{"OPD", "OPD (Outpatient)"}, {"EMERGENCY", "Emergency"}, {"REFERRAL_BOOKING", "Referral Booking"},
                       {"PHARMACY_ONLY", "Pharmacy Only"}, {"LAB_ONLY", "Lab Only"}},
                      "visitType"));
        // Each category's text is both its label and its value, so rewording one here changes what
        // is sent to the backend.
        Options categories;
        for (const char *c : {"Consultation", "Procedure", "Follow-Up", "Emergency", "Dental", "Laboratory", "Radiology",
                              "Physiotherapy", "Antenatal", "Other"})
            categories.append({QString::fromLatin1(c), QString::fromLatin1(c)});
        addAll(choose(QStringLiteral("Category"), &state->category, categories, "category"));
        addAll(choose(QStringLiteral("Visit Priority"), &state->priority,
                      {{"NORMAL", "Normal"}, {"URGENT", "Urgent"}, {"EMERGENCY", "Emergency"}}, "priority"));
        // The first entry has an empty id and lets the user return to no department; an empty
        // value is later left out of the request.
        Options departments{{QString(), QStringLiteral("Select department")}};
        for (const json::object &d : choices.departments)
            departments.append({str(d, "id"), str(d, "name")});
        addAll(choose(QStringLiteral("Department"), &state->department, departments, "department"));
        // Uses the same threshold as the preselection above, so there is a site chosen whenever
        // this dropdown appears and it needs no blank entry.
        if (choices.sites.size() >= 2) {
            Options sites;
            for (const json::object &site : choices.sites)
                sites.append({str(site, "id"), str(site, "name")});
            addAll(choose(QStringLiteral("Site"), &state->site, sites, "site"));
        }
        col->addWidget(kit->lbl(QStringLiteral("Referred By")));
        col->addWidget(state->referredBy.data());
        col->addWidget(kitRule());
        col->addWidget(kit->heading(QStringLiteral("Who should the patient see?")));
        Options specialties{{QString(), QStringLiteral("— All Specialties —")}};
        // Specialties are kept by name and not by id, because providers are matched on their
        // specialtyName and the name is also what the visit is sent with.
        for (const json::object &s : state->specialties)
            specialties.append({str(s, "name"), str(s, "name")});
        // A change of specialty clears the doctor, since the one chosen before may not be in the
        // newly filtered list.
        addAll(choose(QStringLiteral("Filter by Specialty"), &state->specialty, specialties, "specialty",
                      [state] { state->doctor.clear(); }));
        Options doctors{{QString(), QStringLiteral("Select doctor/provider")}};
        // Without a specialty each provider is listed; otherwise the name has to match exactly.
        for (const json::object &p : state->providers)
            if (state->specialty.isEmpty() || str(p, "specialtyName") == state->specialty)
                doctors.append({str(p, "id"), str(p, "displayName")});
        addAll(choose(QStringLiteral("Select Doctor / Provider"), &state->doctor, doctors, "doctor"));
        col->addWidget(kitRule());
        col->addWidget(kit->heading(QStringLiteral("Payment Method")));
        addAll(choose(QString(), &state->billMode,
                      {{"CASH", "Cash"}, {"MPESA", "Mobile Money"}, {"CARD", "Card"}, {"INSURANCE", "Insurance"},
                       {"ACCOUNT", "Account (contract / scheme)"}},
                      "billMode"));
        // The account's name goes into customer and its number into billNo, whether picked from
        // the list or typed, so the request is built the same way for both.
        if (state->billMode == QLatin1String("ACCOUNT")) {
            col->addWidget(kit->lbl(QStringLiteral("Select Account")));
            if (!state->accounts.empty()) {
                Options accounts{{QString(), QStringLiteral("Choose an account...")}};
                QString current;
                // The selected entry is not stored but found by comparing names with the customer
                // field, so a patient whose default customer is a listed account sees it already
                // chosen.
                for (const json::object &a : state->accounts) {
                    accounts.append({str(a, "name"), str(a, "name")});
                    if (str(a, "name") == state->customer->text())
                        current = str(a, "name");
                }
                auto *box = kit->dd(current, accounts, [state, redraw](std::optional<QString> v) {
                    const QString name = v.value_or(QString());
                    state->customer->setText(name);
                    QString number;
                    // The first account with the chosen name supplies the number, or its name when
                    // it has no account_no. Choosing the blank entry empties both fields.
                    if (!name.isEmpty())
                        for (const json::object &a : state->accounts)
                            if (str(a, "name") == name) {
                                number = J(a)["account_no"].has() ? str(a, "account_no") : name;
                                break;
                            }
                    state->billNo->setText(number);
                    redraw();
                });
                box->setObjectName(QStringLiteral("account"));
                col->addWidget(box);
            } else {
                // billNo serves as the account number here and as the policy number for insurance,
                // so its hint is set again each time it is placed.
                state->billNo->setHint(QStringLiteral("Account number"));
                col->addWidget(state->billNo.data());
                col->addWidget(kit->lbl(QStringLiteral("Account Name")));
                state->customer->setHint(QStringLiteral("Account / company name"));
                col->addWidget(state->customer.data());
            }
        } else if (state->billMode == QLatin1String("INSURANCE")) {
            col->addWidget(kit->lbl(QStringLiteral("Insurer / Insurance Company")));
            if (!state->insurers.empty()) {
                Options insurers{{QString(), QStringLiteral("Select insurer...")}};
                QString current;
                for (const json::object &i : state->insurers) {
                    insurers.append({str(i, "name"), str(i, "name")});
                    if (str(i, "name") == state->customer->text())
                        current = str(i, "name");
                }
                // Only the insurer's name is set here. The policy number in billNo stays as it is,
                // unlike an account choice, which fills in the number too.
                auto *box = kit->dd(current, insurers, [state, redraw](std::optional<QString> v) {
                    state->customer->setText(v.value_or(QString()));
                    redraw();
                });
                box->setObjectName(QStringLiteral("insurer"));
                col->addWidget(box);
            } else {
                state->customer->setHint(QStringLiteral("Insurance company name"));
                col->addWidget(state->customer.data());
            }
            col->addWidget(kit->lbl(QStringLiteral("Policy Number")));
            state->billNo->setHint(QStringLiteral("Insurance policy number"));
            col->addWidget(state->billNo.data());
            col->addWidget(kit->lbl(QStringLiteral("Policy / Card No")));
            col->addWidget(state->cardNo.data());
            col->addWidget(kit->lbl(QStringLiteral("Main Member Name")));
            col->addWidget(state->mainMember.data());
        }
        col->addWidget(kit->lbl(QStringLiteral("Notes")));
        col->addWidget(state->notes.data());
        return page;
    };
    Action create = [kit, state]() -> QCoro::Task<void> {
        return [](WebKit *self, std::shared_ptr<State> s) -> QCoro::Task<void> {
            // Returning here sends no request and leaves created false, so the caller does not
            // reload.
            if (!s->patient) {
                self->toast(QStringLiteral("Select a patient first"));
                co_return;
            }
            const json::value *patientId = J(*s->patient)["id"].value();
            // The typed values come from the text map through of(), trimmed, and the chosen ones
            // straight from the state. The three co-pay entries are fixed and the same for each
            // visit created here.
            const QList<QPair<const char *, QString>> texts{
                {"visitType", s->visitType},
                {"siteId", s->site},
                {"departmentId", s->department},
                {"visitDate", s->of(s->date).trimmed()},
                {"category", s->category},
                {"referredBy", s->of(s->referredBy).trimmed()},
                {"visitPriority", s->priority},
                {"billMode", s->billMode},
                {"billNo", s->of(s->billNo).trimmed()},
                {"memberCardNo", s->of(s->cardNo).trimmed()},
                {"billCustomerName", s->of(s->customer).trimmed()},
                {"mainMemberName", s->of(s->mainMember).trimmed()},
                {"toSeeDoctorId", s->doctor},
                {"toSeeDoctorSpecialty", s->specialty},
                {"notes", s->of(s->notes).trimmed()},
                {"coPayType", QStringLiteral("NA")},
                {"coPayPercent", QStringLiteral("0")},
                {"coPayValue", QStringLiteral("0")},
            };
            json::object body;
            // The id keeps its own JSON type, so a numeric id is not turned into text. It is left
            // out when it is absent or an empty string.
            if (patientId && !(patientId->is_string() && patientId->get_string().empty()))
                body["patientId"] = *patientId;
            // Values that are empty are left out altogether instead of being sent as empty
            // strings.
            for (const auto &[key, value] : texts)
                if (!value.isEmpty())
                    body[key] = value.toStdString();
            // Gives run a way to find out whether the visit was made when the answer to the
            // request does not arrive. The time is taken as the lambda is created, before the
            // request goes out, so a visit made by this press falls after it.
            WriteCheck check{.what = QStringLiteral("the visit"),
                             .find = [self, patient = J(*s->patient)["id"].str(), sentAt = QDateTime::currentDateTimeUtc()] {
                                 return findNewVisit(self, patient, sentAt);
                             }};
            auto created = guarded(self->screen(), self->run(
                                                       [self, body]() -> QCoro::Task<void> {
                                                           // The body is copied into this coroutine's frame as
                                                           // a parameter, so the request does not depend on the
                                                           // enclosing lambda's captures.
                                                           return [](WebKit *v, json::object b) -> QCoro::Task<void> {
                                                               co_await v->call(QStringLiteral("POST"), ApiPath("/api/visits"), json::value(b));
                                                           }(self, body);
                                                       },
                                                       QStringLiteral("Visit created"), check));
            // Stored in the shared state because the action itself returns nothing; newVisitDialog
            // reads it once the dialog is done.
            s->created = co_await std::move(created);
        }(kit, state);
    };
    WebKit::DialogOptions options;
    options.width = 560;
    // Completes once the visit is created (or not), so the caller knows whether to reload.
    options.awaitAction = true;
    auto shown = guarded(screen, kit->dialog(QStringLiteral("Create New Visit"), body, QStringLiteral("Create Visit"), create, options));
    co_await std::move(shown);
    // Still false when the dialog was cancelled, when no patient was selected or when the request
    // did not succeed.
    co_return state->created;
}
