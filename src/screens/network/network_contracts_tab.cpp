// The practitioners' contracts: the list (all, or one practitioner's), the steps by status, the
// termination and new-contract dialogs, the signed copy and the document.
#include "screens/network/network_licensing_tabs.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

namespace {

// The filter offers these codes in this order. The code itself goes out as the status query value,
// while NetKit::friendly only words it for the screen, so a changed spelling here changes the
// request.
const QStringList kStatuses{QStringLiteral("DRAFT"),   QStringLiteral("SENT"),     QStringLiteral("VIEWED"),  QStringLiteral("ACCEPTED"),
                            QStringLiteral("SIGNED"),  QStringLiteral("ACTIVE"),   QStringLiteral("EXPIRING"), QStringLiteral("EXPIRED"),
                            QStringLiteral("TERMINATED"), QStringLiteral("CANCELLED")};
const QStringList kTypes{QStringLiteral("INDEPENDENT_PRACTITIONER_AGREEMENT"), QStringLiteral("TELEMEDICINE_PRACTITIONER_AGREEMENT"),
                         QStringLiteral("CONSULTANT_AGREEMENT"), QStringLiteral("FACILITY_AFFILIATED_PRACTITIONER_AGREEMENT"),
                         QStringLiteral("OTHER")};
const QStringList kModels{QStringLiteral("PER_CONSULTATION"), QStringLiteral("REVENUE_SHARE"), QStringLiteral("SESSION_RATE"),
                          QStringLiteral("RETAINER"), QStringLiteral("CUSTOM")};

// Each step's label is also its identity: steps() returns these strings, the buttons show them and
// onStep() compares against them. The wording may change here freely, but two steps must not share
// the same words, or onStep() would run the first match for both.
const QString kDocument = QStringLiteral("Document");
const QString kSend = QStringLiteral("Send");
const QString kSigned = QStringLiteral("Upload signed copy");
const QString kActivate = QStringLiteral("Activate");
const QString kTerminate = QStringLiteral("Terminate");
const QString kCancel = QStringLiteral("Cancel");

} // namespace

// One widget serves two pages. Without a practitioner it lists all contracts and has a status
// filter; with one it lists that practitioner's contracts and has the new-contract button instead.
// The choice is fixed at construction.
ContractsTab::ContractsTab(DesktopApi *api, std::optional<QString> practitionerId, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_net(this), m_practitionerId(std::move(practitionerId))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    const bool all = !m_practitionerId;
    QLabel *caption = kitText(all ? QStringLiteral("PRACTITIONER CONTRACTS") : QStringLiteral("Eligibility & contracts"),
                              all ? TextRole::Caption : TextRole::ListTitle);
    head->addWidget(caption, 1);
    if (all) {
        // The first option has an empty code, which leaves m_status empty, and _load() then sends
        // no status parameter at all.
        Options statuses{{QString(), QStringLiteral("All statuses")}};
        statuses.append(codeOptions(kStatuses, NetKit::friendly));
        // Each change starts a new load without waiting for the one under way; the ticket in
        // _load() settles which reply is kept.
        QComboBox *filter = dd(QString(), statuses, [this](std::optional<QString> value) {
            m_status = value.value_or(QString());
            spawn(this, _load());
        });
        filter->setObjectName(QStringLiteral("contractStatus"));
        filter->setAccessibleName(QStringLiteral("Status"));
        filter->setFixedWidth(200);
        head->addWidget(filter);
    } else {
        // The button exists only in the branch with a practitioner, whose id _create() needs to
        // build its path.
        QPushButton *create = btn(QStringLiteral("New contract"), [this] { spawn(this, _create()); }, {.primary = true});
        create->setObjectName(QStringLiteral("newContract"));
        head->addWidget(create);
    }
    page->addLayout(head);
    m_errorLine = kitText(QString(), TextRole::Error);
    m_errorLine->setObjectName(QStringLiteral("contractsError"));
    m_errorLine->setWordWrap(true);
    page->addWidget(m_errorLine);
    m_loading = centredSpinner();
    page->addWidget(m_loading);
    m_none = kitText(QStringLiteral("No contracts."), TextRole::Note);
    m_none->setObjectName(QStringLiteral("noContracts"));
    page->addWidget(m_none);

    CardSpec spec;
    spec.title = [](const json::object &c) { return J(c)["contractReference"].str(); };
    // The badge prefers `displayStatus` and falls back to `status`, so it can differ from the
    // status that decides the buttons.
    spec.pills = [](const json::object &c) {
        const J r(c);
        const QString shown = r["displayStatus"].has() ? r["displayStatus"].str() : r["status"].str();
        return QList<Pill>{Pill::network(shown)};
    };
    spec.lineCount = 2;
    // `all` is captured by value because the card list calls this long after the constructor has
    // returned. In the full list the practitioner's name leads the first line; on one
    // practitioner's page it would repeat on every card, so it is left out.
    spec.lines = [all](const json::object &c) {
        const J r(c);
        QString first = NetKit::friendly(r["contractType"].str()) + QStringLiteral(" · ") + NetKit::friendly(r["remunerationModel"].str());
        if (all)
            first = r["practitionerName"].str() + QStringLiteral(" · ") + first;
        // An expiry that is absent or an empty string both read as "no end date".
        QString second = QStringLiteral("Effective ") + r["effectiveDate"].str() + QStringLiteral(" · expires ")
                         + (r["expiryDate"].has() && !r["expiryDate"].str().isEmpty() ? r["expiryDate"].str() : QStringLiteral("no end date"));
        if (r["acceptedAt"].has())
            second += QStringLiteral(" · accepted ") + jd(r["acceptedAt"].value());
        if (r["terminationReason"].has() && !r["terminationReason"].str().isEmpty())
            second += QStringLiteral(" · ") + r["terminationReason"].str();
        return QStringList{first, second};
    };
    // The buttons are the steps in their order, so a button's index is also the index of its step.
    // The press handler below depends on that.
    spec.buttons = [](const json::object &c) {
        QList<CardButton> out;
        for (const QString &step : steps(c))
            out.append(CardButton{.text = step, .danger = step == kTerminate});
        return out;
    };
    // The steps are worked out again from the pressed card's own record, which gives the same list
    // as when its buttons were made. For a SENT contract with a document, button 1 is "Upload
    // signed copy", since button 0 is "Document".
    spec.onButton = [this](int, const json::object &c, int button) {
        const QStringList offered = steps(c);
        // An index outside the offered steps is ignored rather than read past the end of the list.
        if (button >= 0 && button < offered.size())
            onStep(c, offered[button]);
    };
    m_cards = new CardList(spec);
    m_cards->setObjectName(QStringLiteral("contracts"));
    page->addWidget(m_cards, 1);
    // Drawn once before any reply, so that the spinner shows and the error line, the empty note
    // and the cards start hidden.
    render();
    spawn(this, _load());
}

ContractsTab::~ContractsTab() = default;

// Decides what can be done to a contract. "Document" comes first when there is one, whatever the
// status, then the steps of that status. A DRAFT with a document gives Document, Send, Upload
// signed copy, Cancel; an EXPIRED one without a document gives an empty list, so its card has no
// buttons.
QStringList ContractsTab::steps(const json::object &contract)
{
    const J c(contract);
    // By `status`: `displayStatus` only changes the badge.
    const QString status = c["status"].str();
    QStringList out;
    if (c["hasDocument"].flag())
        out << kDocument;
    if (status == QLatin1String("DRAFT"))
        out << kSend << kSigned << kCancel;
    else if (status == QLatin1String("SENT") || status == QLatin1String("VIEWED"))
        out << kSigned << kCancel;
    else if (status == QLatin1String("ACCEPTED") || status == QLatin1String("SIGNED"))
        out << kActivate << kCancel;
    else if (status == QLatin1String("ACTIVE"))
        out << kTerminate;
    return out;
}

// Draws the whole state from m_contracts and m_error, so a caller sets those and then calls this.
// No contracts and no error means still loading; an empty list shows the note. An error after an
// earlier good load appears above the old cards, which stay.
void ContractsTab::render()
{
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_loading->setVisible(!m_contracts && m_error.isEmpty());
    m_none->setVisible(m_contracts && m_contracts->empty());
    m_cards->setVisible(m_contracts && !m_contracts->empty());
    if (m_contracts)
        m_cards->setRecords(*m_contracts);
}

// Reads the list and redraws. The ticket is taken before the request goes out, so tickets follow
// the order of the loads and not that of their replies. During a reload the old cards stay on
// screen, as m_contracts is replaced only by a good reply.
QCoro::Task<void> ContractsTab::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    Query query;
    // The status filter applies only to the full list; the request for one practitioner carries no
    // query.
    if (!m_practitionerId && !m_status.isEmpty())
        query.add(QStringLiteral("status"), m_status);
    auto reading = outcome(this, m_practitionerId ? api()->sendBytes(ApiPath("/api/network/practitioners/{}/contracts", *m_practitionerId))
                                                  : api()->sendBytes("/api/network/contracts", std::move(query)));
    Outcome<QByteArray> got = co_await std::move(reading);
    // Only the newest load applies: a reply to a filter since replaced is dropped.
    if (!m_loads.isNewest(ticket))
        co_return;
    // A good reply also clears the error of an earlier failed load. A failure leaves m_contracts
    // as it was and sets only the error.
    if (got.value) {
        const json::value decoded = jsonDecodeBytes(*got.value);
        m_contracts = jl(&decoded);
        m_error.clear();
    } else {
        m_error = NetKit::err(got.failure);
    }
    render();
    // Emitted after success and failure alike, but not for a reply that was dropped as outdated.
    Q_EMIT loaded();
}

// Carries out a step named by steps(). Send, activate and cancel post at once, while terminate
// opens a dialog and the signed copy asks for a file first. A text that matches no step does
// nothing.
void ContractsTab::onStep(const json::object &contract, const QString &step)
{
    const QString id = J(contract)["id"].str();
    if (step == kDocument)
        spawn(this, m_net.openDoc(ApiPath("/api/network/contracts/{}/document", id), QStringLiteral("contract")));
    else if (step == kSend)
        spawn(this, _post(ApiPath("/api/network/contracts/{}/send", id), QStringLiteral("Contract sent")));
    else if (step == kActivate)
        spawn(this, _post(ApiPath("/api/network/contracts/{}/activate", id), QStringLiteral("Contract activated")));
    else if (step == kCancel)
        spawn(this, _post(ApiPath("/api/network/contracts/{}/cancel", id), QStringLiteral("Contract cancelled")));
    else if (step == kTerminate)
        spawn(this, _terminate(id));
    else if (step == kSigned)
        spawn(this, _signed(id));
}

// Shared by all steps that are a plain POST, the termination included. The path, message and body
// are taken by value because the coroutine goes on after its caller has returned, when references
// to the caller's temporaries would be dangling.
QCoro::Task<void> ContractsTab::_post(ApiPath step, QString done, json::object body)
{
    // The backend refuses a step from a status that does not offer it, so a second press of the
    // same step is refused there.
    auto running = guarded(this, run([this, step, body] { return discarded(call(QStringLiteral("POST"), step, json::value(body))); }, done));
    // A step that did not succeed ends here, without a reload.
    if (!co_await std::move(running))
        co_return;
    // The list is read again rather than edited in place, so the card gets its new status, and
    // with it its new buttons, from the backend.
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// Asks for a date and a reason, then hands the request to _post(), which also reloads the list.
// The draft is shared between the dialog's callbacks and this coroutine, so what was entered
// outlives any single one of them.
QCoro::Task<void> ContractsTab::_terminate(QString id)
{
    struct Draft
    {
        // The widgets are held by QPointer because the draft can outlive them: a callback that
        // still holds the draft then finds null instead of a deleted widget.
        QPointer<QWidget> box;
        QString date;
        QPointer<TextField> reason;
        QPointer<QPushButton> dateButton;
    };
    auto draft = std::make_shared<Draft>();
    // Starts as an empty function, which is why the reason field tests it before calling. The
    // field and the dialog body share this one object, so a typed letter can refresh the dialog
    // and its button.
    auto redrawDialog = std::make_shared<std::function<void()>>();
    draft->date = NetKit::today();
    draft->box = column(6);
    QPushButton *dateButton = btn(draft->date, [this, draft] {
        // The widget and the draft are passed as parameters, not captured. This inner lambda is a
        // temporary that is gone once the call returns, while the coroutine still waits for the
        // date; parameters are kept in the coroutine's own frame.
        spawn(this, [](ContractsTab *self, std::shared_ptr<Draft> draft) -> QCoro::Task<void> {
            auto picking = guarded(self, self->pickDate(draft->date));
            // A cancelled pick gives no day and leaves the earlier date in place.
            if (const std::optional<QString> day = co_await std::move(picking)) {
                draft->date = *day;
                if (draft->dateButton)
                    draft->dateButton->setText(*day);
            }
        }(this, draft));
    });
    dateButton->setObjectName(QStringLiteral("terminationDate"));
    draft->dateButton = dateButton;
    columnOf(draft->box)->addWidget(labelled(*this, QStringLiteral("Termination date"), dateButton));
    draft->reason = tf({.lines = 3, .onChanged = [redrawDialog](const QString &) {
                            if (*redrawDialog)
                                (*redrawDialog)();
                        }});
    draft->reason->setObjectName(QStringLiteral("reason"));
    columnOf(draft->box)->addWidget(labelled(*this, QStringLiteral("Reason (required)"), draft->reason));
    DialogOptions options;
    options.destructive = true;
    // Needs three characters after trimming: "  ab " counts as 2 and keeps the button off, " abc"
    // counts as 3 and enables it.
    options.enabled = [draft] { return draft->reason && draft->reason->text().trimmed().size() >= 3; };
    // The body is built when the action runs, so it holds the date and reason as they are then,
    // not as they were when the dialog opened.
    Action action = [this, id, draft] {
        // The reason goes as typed: the trimming only decides whether it is long enough.
        json::object body{{"terminationDate", draft->date.toStdString()}, {"reason", draft->reason ? draft->reason->text().toStdString() : std::string()}};
        return _post(ApiPath("/api/network/contracts/{}/terminate", id), QStringLiteral("Contract terminated"), std::move(body));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Terminate contract"), keptBody(draft->box, redrawDialog), QStringLiteral("Terminate"),
                                      std::move(action), options));
    // Once the dialog has ended the redraw function is emptied, so a late change in the field
    // calls nothing.
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// Picks a file, uploads it as the contract's signed copy and reloads. Without a file nothing is
// sent, and after a failed upload the list is not read again.
QCoro::Task<void> ContractsTab::_signed(QString id)
{
    auto picking = guarded(this, m_net.pickDoc());
    std::optional<PickedFile> file = co_await std::move(picking);
    if (!file)
        co_return;
    auto running = guarded(this, run([this, id, file] {
        return discarded(m_net.multipart(ApiPath("/api/network/contracts/{}/signed-document", id), {}, file));
    }, QStringLiteral("Signed copy recorded")));
    if (!co_await std::move(running))
        co_return;
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// Collects a new contract in a dialog and sends it as one multipart request. It returns at once
// when the tab has no practitioner, which makes the later dereference of the id valid.
QCoro::Task<void> ContractsTab::_create()
{
    if (!m_practitionerId)
        co_return;
    struct Draft
    {
        QPointer<QWidget> box;
        QString type = QStringLiteral("INDEPENDENT_PRACTITIONER_AGREEMENT");
        QString model = QStringLiteral("PER_CONSULTATION");
        QString effective;
        // Stays unset until a day is picked; an unset expiry is left out of the request, not sent
        // as empty text.
        std::optional<QString> expiry;
        QPointer<TextField> details;
        std::optional<PickedFile> file;
        QPointer<QPushButton> effectiveButton, expiryButton, fileButton;
    };
    auto draft = std::make_shared<Draft>();
    auto redrawDialog = std::make_shared<std::function<void()>>();
    draft->effective = NetKit::today();
    draft->box = column(6);
    QVBoxLayout *form = columnOf(draft->box);
    // A choice reported without a value is ignored, so the draft keeps its last type and the
    // request always names one.
    QComboBox *type = dd(draft->type, codeOptions(kTypes, NetKit::friendly), [draft](std::optional<QString> v) {
        if (v)
            draft->type = *v;
    });
    type->setObjectName(QStringLiteral("contractType"));
    form->addWidget(labelled(*this, QStringLiteral("Type"), type));
    QComboBox *model = dd(draft->model, codeOptions(kModels, NetKit::friendly), [draft](std::optional<QString> v) {
        if (v)
            draft->model = *v;
    });
    model->setObjectName(QStringLiteral("remunerationModel"));
    form->addWidget(labelled(*this, QStringLiteral("Remuneration model"), model));
    // A date button: a cancelled pick keeps the date shown.
    auto dateButton = [this, draft](bool expiry) {
        QPushButton *b = btn(expiry ? QStringLiteral("No end date") : draft->effective, [this, draft, expiry] {
            // Read at the moment of the press, so a second press opens the picker at the day
            // chosen before. An expiry not yet chosen starts from today.
            const QString start = expiry ? draft->expiry.value_or(NetKit::today()) : draft->effective;
            spawn(this, [](ContractsTab *self, std::shared_ptr<Draft> draft, bool expiry, QString start) -> QCoro::Task<void> {
                auto picking = guarded(self, self->pickDate(start));
                const std::optional<QString> day = co_await std::move(picking);
                if (!day)
                    co_return;
                if (expiry) {
                    draft->expiry = *day;
                    if (draft->expiryButton)
                        draft->expiryButton->setText(*day);
                } else {
                    draft->effective = *day;
                    if (draft->effectiveButton)
                        draft->effectiveButton->setText(*day);
                }
            }(this, draft, expiry, start));
        });
        b->setObjectName(expiry ? QStringLiteral("expiryDate") : QStringLiteral("effectiveDate"));
        return b;
    };
    draft->effectiveButton = dateButton(false);
    form->addWidget(labelled(*this, QStringLiteral("Effective date"), draft->effectiveButton));
    draft->expiryButton = dateButton(true);
    form->addWidget(labelled(*this, QStringLiteral("Expiry date"), draft->expiryButton));
    draft->details = tf({.lines = 2});
    draft->details->setObjectName(QStringLiteral("remunerationDetails"));
    form->addWidget(labelled(*this, QStringLiteral("Remuneration details"), draft->details));
    // The picked file is kept in the draft and the button then shows its name. Nothing is uploaded
    // until the draft is created.
    QPushButton *file = m_net.docButton(std::nullopt, [draft](PickedFile picked) {
        draft->file = std::move(picked);
        if (draft->fileButton)
            draft->fileButton->setText(draft->file->name);
    });
    file->setObjectName(QStringLiteral("contractFile"));
    draft->fileButton = file;
    form->addWidget(labelled(*this, QStringLiteral("Contract document (PDF or image)"), file));

    // A copy of the id, so the action holds its own value for as long as it lives.
    const QString practitioner = *m_practitionerId;
    Action action = [this, draft, practitioner]() -> QCoro::Task<void> {
        // The fields are read from the draft when the action runs, and so include every change
        // made in the dialog.
        QList<QPair<QString, QString>> fields{{QStringLiteral("contractType"), draft->type},
                                              {QStringLiteral("remunerationModel"), draft->model},
                                              {QStringLiteral("remunerationDetails"), draft->details ? draft->details->text() : QString()},
                                              {QStringLiteral("effectiveDate"), draft->effective}};
        if (draft->expiry)
            fields.append({QStringLiteral("expiryDate"), *draft->expiry});
        const std::optional<PickedFile> chosen = draft->file;
        // The action is an ordinary function that returns this inner coroutine's task. Everything
        // the coroutine needs goes in as parameters, because the lambda object itself does not
        // last until the upload ends.
        return [](ContractsTab *self, QString practitioner, QList<QPair<QString, QString>> fields, std::optional<PickedFile> chosen) -> QCoro::Task<void> {
            auto running = guarded(self, self->run([self, practitioner, fields, chosen] {
                return discarded(self->m_net.multipart(ApiPath("/api/network/practitioners/{}/contracts", practitioner), fields, chosen));
            }, QStringLiteral("Contract draft created")));
            if (!co_await std::move(running))
                co_return;
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, practitioner, std::move(fields), chosen);
    };
    auto shown = guarded(this, dialog(QStringLiteral("New practitioner contract"), keptBody(draft->box, redrawDialog), QStringLiteral("Create draft"),
                                      std::move(action), DialogOptions()));
    co_await std::move(shown);
    *redrawDialog = nullptr;
}
