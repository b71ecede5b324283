// The network page's practitioner register (search, status filter, "Add practitioner") and the
// practitioner detail: profile, invitation, credentials and their upload, eligibility, contracts
// and the onboarding status actions.
#include "screens/network/healthcare_network_screen.h"

#include "core/json_view.h"
#include "core/money.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/info_dialog.h"
#include "kit/look.h"
#include "kit/number_input.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_licensing_tabs.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Network;

namespace {

// The order here is the order of the register's status filter. The same codes also serve as the
// labels of its badge column.
const QStringList kNetworkStatuses{QStringLiteral("DRAFT"),    QStringLiteral("APPLICATION_SUBMITTED"), QStringLiteral("UNDER_REVIEW"),
                                   QStringLiteral("VERIFIED"), QStringLiteral("ACTIVE"),                QStringLiteral("SUSPENDED"),
                                   QStringLiteral("EXPIRED"),  QStringLiteral("REJECTED"),              QStringLiteral("TERMINATED")};
// Sent as they stand in "employmentRelationship". The dialog shows them through enumLabel, so the
// wording can change without touching what is sent.
const QStringList kRelationships{QStringLiteral("INTERNAL"), QStringLiteral("INDEPENDENT_CONTRACTOR"), QStringLiteral("PARTNER_FACILITY"),
                                 QStringLiteral("OTHER")};
// The choices of the upload form. Detail::uploadType starts on the first of them, so the form has
// a type even when the user chooses none.
const QStringList kCredentialTypes{QStringLiteral("PROFESSIONAL_REGISTRATION"), QStringLiteral("ANNUAL_PRACTISING_LICENCE"),
                                   QStringLiteral("SPECIALIST_REGISTRATION"),   QStringLiteral("DEGREE"),
                                   QStringLiteral("POSTGRADUATE_QUALIFICATION"), QStringLiteral("IDENTIFICATION"),
                                   QStringLiteral("PROFESSIONAL_INDEMNITY"),    QStringLiteral("OTHER")};

// One step of the onboarding status, offered while the practitioner's networkStatus is among
// `from`.
struct StatusAction
{
    // Sent as "action" in the transition request. It also ends the button's object name, as in
    // "action-VERIFY".
    const char *code;
    const char *label;
    // Statuses compared letter for letter with the record's networkStatus; a status that no row
    // lists gets no buttons.
    QStringList from;
    bool danger;
};
// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QList<StatusAction> &actionTable()
{
    // The row order is the button order. For "VERIFIED" the rows that match are ACTIVATE, SUSPEND
    // and TERMINATE; for "EXPIRED" they are REINSTATE and TERMINATE; "TERMINATED" matches none,
    // which ends the practitioner's course here.
    static const QList<StatusAction> table{
        {"SUBMIT", "Submit application", {QStringLiteral("DRAFT"), QStringLiteral("REJECTED")}, false},
        {"START_REVIEW", "Start review", {QStringLiteral("APPLICATION_SUBMITTED")}, false},
        {"VERIFY", "Verify practitioner", {QStringLiteral("UNDER_REVIEW")}, false},
        {"ACTIVATE", "Activate", {QStringLiteral("VERIFIED")}, false},
        {"SUSPEND", "Suspend", {QStringLiteral("ACTIVE"), QStringLiteral("VERIFIED")}, true},
        {"REINSTATE", "Reinstate", {QStringLiteral("SUSPENDED"), QStringLiteral("EXPIRED")}, false},
        {"REJECT", "Reject application", {QStringLiteral("APPLICATION_SUBMITTED"), QStringLiteral("UNDER_REVIEW")}, true},
        {"TERMINATE", "Terminate", {QStringLiteral("ACTIVE"), QStringLiteral("VERIFIED"), QStringLiteral("SUSPENDED"), QStringLiteral("EXPIRED")},
         true}};
    return table;
}
// Asked in two places that must agree: detailBody draws these actions as dangerous buttons, and
// transition() refuses them while the notes are blank. The hint of the notes field names the same
// three, so change it together with this list.
bool needsReason(const QString &action)
{
    return action == QLatin1String("REJECT") || action == QLatin1String("SUSPEND") || action == QLatin1String("TERMINATE");
}

// An empty field becomes JSON null, so saving a cleared field sends an explicit null instead of
// leaving the key out. The text is not trimmed: a single space counts as text and is sent.
json::value textOrNull(const QString &text) { return text.isEmpty() ? json::value(nullptr) : json::value(text.toStdString()); }

} // namespace

// What the detail dialog keeps while it is open: the record read at its opening and what was
// typed and chosen since. Fields are made once and moved into each redraw.
struct ZezazocareNetworkScreen::Detail
{
    // Set at the opening and not changed afterwards. A redraw therefore shows the same status,
    // credentials and eligibility; newer ones come with a new _open.
    json::object record;
    QString id;
    // Keyed by the same names that serve as object names and, for most, as the JSON keys. The
    // widgets belong to the keeper or to the body now shown, not to this map.
    QHash<QString, TextField *> fields;
    // Held here because the checkbox, unlike the text fields, is made anew in each redraw.
    bool telemedicine = false;
    TextField *notes = nullptr;
    // Outlives the redraw that invite() asks for, which is how its result reaches the screen.
    // Nothing is shown until an invitation has been tried.
    std::optional<QString> inviteMessage;
    QString uploadType = QStringLiteral("PROFESSIONAL_REGISTRATION");
    TextField *uploadNumber = nullptr;
    TextField *uploadAuthority = nullptr;
    // Unset until a day is picked, and then left out of the upload.
    std::optional<QString> issued, expiry;
    std::optional<PickedFile> file;
    // A guarded pointer, as the tab is a widget that its Qt parent may delete first; detailBody
    // checks it before use.
    QPointer<ContractsTab> contracts; // made at the opening: one load per opening
    QPointer<QWidget> keeper;         // owns the kept fields between redraws
    // Fields still in the keeper go with it; those placed in a body are that body's children. The
    // keeper itself may already be gone with the screen, hence the check. deleteLater leaves the
    // deletion to the event loop, since the last reference may be released while a widget's
    // handler is still running.
    ~Detail()
    {
        if (keeper)
            keeper->deleteLater();
    }
};

// Adds a parameter only when it has something to say. Status "ACTIVE" with a search of two spaces
// gives just the status; with " ann " it adds q as "ann"; with neither the query is empty and asks
// for the whole register.
Query ZezazocareNetworkScreen::registerQuery(const QString &status, const QString &search)
{
    Query query;
    if (!status.isEmpty())
        query.add(QStringLiteral("status"), status);
    const QString q = search.trimmed();
    if (!q.isEmpty())
        query.add(QStringLiteral("q"), q);
    return query;
}

// Walks the action table and returns code and label pairs in its order. "DRAFT" gives one pair,
// SUBMIT with "Submit application"; an unknown or empty status gives an empty list, for which the
// detail shows a sentence in place of buttons.
QList<QPair<QString, QString>> ZezazocareNetworkScreen::statusActions(const QString &networkStatus)
{
    QList<QPair<QString, QString>> out;
    for (const StatusAction &a : actionTable())
        if (a.from.contains(networkStatus))
            out.append({QString::fromLatin1(a.code), QString::fromLatin1(a.label)});
    return out;
}

// Turns the typed profile into the PATCH body. The fee is the one field that can stop it: the
// result is then empty and the reason goes to `problem`, which may be null. The email is not part
// of the body.
std::optional<json::object> ZezazocareNetworkScreen::profileBody(const ProfileForm &form, QString *problem)
{
    // A fee that is not a plain number is refused rather than sent as "no fee": "50,000" would
    // otherwise clear the stored fee under "Profile saved". An empty field still clears it.
    const QString feeText = form.consultationFee.trimmed();
    // Comes before the body is built, so a refused fee leaves no half-filled result. The trimmed
    // text is used both here and for the parsing below, so the check and the value sent cannot
    // differ over spaces.
    if (const std::optional<QString> wrong = numberProblem(feeText, NumberRule{.field = QStringLiteral("Consultation fee")})) {
        if (problem)
            *problem = *wrong;
        return std::nullopt;
    }
    // Split at commas, trimmed, and blanks dropped: "English, , Swahili" gives two entries. A
    // field with no names gives an empty array, not null.
    json::array languages;
    for (const QString &piece : form.languages.split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            languages.push_back(json::value(name.toStdString()));
    }
    json::object body;
    // Goes out as a string even when empty, unlike the fields below, which turn into null.
    body["legalName"] = form.legalName.toStdString();
    body["phone"] = textOrNull(form.phone);
    body["specialty"] = textOrNull(form.specialty);
    body["subspecialty"] = textOrNull(form.subspecialty);
    body["registrationNumber"] = textOrNull(form.registrationNumber);
    body["regulatoryBody"] = textOrNull(form.regulatoryBody);
    body["qualifications"] = textOrNull(form.qualifications);
    body["currentWorkplaces"] = textOrNull(form.currentWorkplaces);
    body["telemedicineEnabled"] = form.telemedicine;
    body["languages"] = std::move(languages);
    // Empty text was let through above and means "no fee", sent as null. Other text has passed the
    // number check by now.
    if (feeText.isEmpty())
        body["consultationFee"] = nullptr;
    else
        body["consultationFee"] = Money::parse(feeText).value_or(Money()).toJson();
    return body;
}

// ---- The register ----------------------------------------------------------------------------------

QWidget *ZezazocareNetworkScreen::_practitioners()
{
    // Builds the register's widgets and draws what m_practitioners holds; it starts no load
    // itself. Loads come from the search box and the status filter made here, and from the actions
    // that change a practitioner.
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    layout->addWidget(kitText(QStringLiteral("Practitioners"), TextRole::CardTitle));
    // Each change of the text starts a load without waiting for the one before. The answers may
    // come back in another order, and _load's ticket settles which is shown.
    m_search = tf({.hint = QStringLiteral("Search name or email"), .onChanged = [this](const QString &) { spawn(this, _load()); }, .width = 260});
    m_search->setObjectName(QStringLiteral("practitionerSearch"));
    QComboBox *status = dd(QString(), [] {
        // The empty code stands for every status: registerQuery leaves the parameter out when it
        // is empty.
        Options o{{QString(), QStringLiteral("All statuses")}};
        o.append(codeOptions(kNetworkStatuses, [](const QString &c) { return enumLabel(c); }));
        return o;
    }(), [this](std::optional<QString> value) {
        // Stored before the load starts, because _load reads m_status when it builds its query.
        m_status = value.value_or(QString());
        spawn(this, _load());
    });
    status->setObjectName(QStringLiteral("practitionerStatus"));
    status->setAccessibleName(QStringLiteral("Status"));
    status->setFixedWidth(200);
    QPushButton *add = btn(QStringLiteral("Add practitioner"), [this] { spawn(this, _create()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addPractitioner"));
    layout->addWidget(flowRow({m_search, status, add}));
    // The spinner, the note and the table all sit in the layout from the start; renderRegister
    // shows one of them at a time.
    m_registerLoading = centredSpinner();
    layout->addWidget(m_registerLoading);
    m_noPractitioners = kitText(QStringLiteral("No practitioners yet. Use “Add practitioner” to invite one."), TextRole::Note);
    m_noPractitioners->setObjectName(QStringLiteral("noPractitioners"));
    layout->addWidget(m_noPractitioners);
    // Each cell's text is worked out from the row's record by these functions. The status cell
    // gives the raw code, which must be one of its labels, while the relationship goes through
    // enumLabel.
    m_register = table({{.header = QStringLiteral("Name"), .flex = 4, .text = [](const json::object &p) { return J(p)["legalName"].str(); },
                         .bold = true, .subline = greySubline([](const json::object &p) { return J(p)["email"].str(); })},
                        {.header = QStringLiteral("Specialty"), .flex = 2, .text = [](const json::object &p) {
                             const QString s = J(p)["specialty"].str();
                             return s.isEmpty() ? QStringLiteral("—") : s;
                         }},
                        {.header = QStringLiteral("Relationship"), .flex = 2,
                         .text = [](const json::object &p) { return enumLabel(J(p)["employmentRelationship"].value()); }},
                        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &p) { return J(p)["networkStatus"].str(); },
                         .kind = CellKind::Badge,
                         .badgeColors = [](const json::object &p) { return WebKit::statusColors(J(p)["networkStatus"].str()); },
                         .labels = kNetworkStatuses},
                        {.header = QStringLiteral("Pending docs"), .flex = 1, .text = [](const json::object &p) {
                             // A record without the count reads "0", the same as one with nothing
                             // pending.
                             const J pending = J(p)["pendingCredentials"];
                             return pending.has() ? pending.str() : QStringLiteral("0");
                         }},
                        {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Open"); }, .kind = CellKind::Button,
                         .onPress = [this](int, const json::object &p) { spawn(this, _open(J(p)["id"].str())); },
                         .labels = {QStringLiteral("Open")}}},
                       {});
    m_register->setObjectName(QStringLiteral("practitioners"));
    layout->addWidget(m_register);
    // Must come after the spinner, the note and the table are made, since it uses all three
    // without checking them.
    renderRegister();
    return webCard(content, 16);
}

// Three states from one optional: not read yet shows the spinner, an empty list the note, and a
// filled list the table.
void ZezazocareNetworkScreen::renderRegister()
{
    m_registerLoading->setVisible(!m_practitioners);
    m_noPractitioners->setVisible(m_practitioners && m_practitioners->empty());
    m_register->setVisible(m_practitioners && !m_practitioners->empty());
    // An empty list is handed over too, so the hidden table does not keep the rows of an earlier
    // answer.
    if (m_practitioners)
        m_register->setRecords(*m_practitioners);
}

// Reads the register with the present filter and search and replaces the list. It needs the search
// box, so _practitioners must have run first. A failed read is kept in m_error rather than thrown
// on, so callers need not handle it.
QCoro::Task<void> ZezazocareNetworkScreen::_load()
{
    // Taken before the request goes out. If "an" is typed and then "ann", the load for "an" holds
    // the older ticket, and its answer is dropped even when it arrives last.
    const LoadTicket::Ticket ticket = m_registerLoads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/network/practitioners", registerQuery(m_status, m_search->text())));
    Outcome<json::object> got = co_await std::move(reading);
    // A search typed further has started a newer load: this older answer is not shown.
    if (!m_registerLoads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_practitioners = rows(std::move(*got.value));
        m_error.reset();
    } else {
        // An empty list rather than an unset one: left unset, renderRegister would keep the
        // spinner turning after the failure.
        m_practitioners = Records();
        m_error = NetKit::err(got.failure);
    }
    render();
    renderRegister();
    // Sent after a failure as well as a success, once the widgets are up to date. A load overtaken
    // by a newer one has returned above and sends nothing.
    Q_EMIT practitionersLoaded();
}

// Asks for a new practitioner in a dialog, posts it on "Create" and reads the register again. The
// coroutine waits here until the dialog is over; the request itself is made by the dialog's
// action.
QCoro::Task<void> ZezazocareNetworkScreen::_create()
{
    // Shared by the dialog's body, its enabling check and its action, so it lives as long as the
    // last of them. The widgets are held by guarded pointers because the dialog may delete them
    // earlier.
    struct Draft
    {
        QPointer<QWidget> box;
        QPointer<TextField> name, email, phone, specialty;
        QString relationship = QStringLiteral("INDEPENDENT_CONTRACTOR");
    };
    auto draft = std::make_shared<Draft>();
    // A slot for the dialog's redraw function, empty until the dialog supplies one. The fields are
    // made before the dialog exists, so they hold the slot and look into it at each change.
    auto redrawDialog = std::make_shared<std::function<void()>>();
    draft->box = column(6);
    auto redrawing = [redrawDialog](const QString &) {
        if (*redrawDialog)
            (*redrawDialog)();
    };
    // Makes one labelled field in the draft's box, in the order of the calls. `changed` may be
    // empty, for fields whose text does not affect the "Create" button.
    auto add = [this, draft](const QString &label, const char *name, std::function<void(const QString &)> changed) {
        TextField *f = tf({.onChanged = std::move(changed)});
        f->setObjectName(QString::fromLatin1(name));
        columnOf(draft->box)->addWidget(labelled(*this, label, f));
        return f;
    };
    // Legal name and email redraw the dialog as they change, because the enabling check below
    // depends on these two. Telephone and specialty do not.
    draft->name = add(QStringLiteral("Legal name"), "legalName", redrawing);
    draft->email = add(QStringLiteral("Email"), "email", redrawing);
    draft->phone = add(QStringLiteral("Telephone"), "phone", {});
    draft->specialty = add(QStringLiteral("Specialty"), "specialty", {});
    QComboBox *relationship = dd(draft->relationship, codeOptions(kRelationships, [](const QString &c) { return enumLabel(c); }), [draft](std::optional<QString> v) {
        // A missing or empty choice leaves the earlier relationship in place, so the body has one
        // to send.
        if (v && !v->isEmpty())
            draft->relationship = *v;
    });
    relationship->setObjectName(QStringLiteral("employmentRelationship"));
    columnOf(draft->box)->addWidget(labelled(*this, QStringLiteral("Employment relationship"), relationship));
    DialogOptions options;
    // The pointers are tested before the texts: the check may be asked when the fields are already
    // gone, and then answers no.
    options.enabled = [draft] { return draft->name && draft->email && !draft->name->text().isEmpty() && !draft->email->text().isEmpty(); };
    // The fields are read here, at the press of the button, and the finished body is passed on.
    // The coroutine below can therefore outlive the dialog's widgets.
    Action action = [this, draft] {
        json::object body;
        body["legalName"] = draft->name->text().toStdString();
        body["email"] = draft->email->text().toStdString();
        body["phone"] = textOrNull(draft->phone->text());
        body["specialty"] = textOrNull(draft->specialty->text());
        body["employmentRelationship"] = draft->relationship.toStdString();
        // The coroutine lambda captures nothing and takes its data as parameters, which are copied
        // into the coroutine's frame. Captures would live in the lambda object, a temporary that
        // is gone after this statement, while the coroutine still runs.
        return [](ZezazocareNetworkScreen *self, json::object body) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, body] {
                return discarded(self->call(QStringLiteral("POST"), "/api/network/practitioners", json::value(body)));
            }, QStringLiteral("Practitioner created")));
            // Without success there is nothing new to read, so the register stays as it is.
            if (!co_await std::move(sending))
                co_return;
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, std::move(body));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Add practitioner"), keptBody(draft->box, redrawDialog), QStringLiteral("Create"),
                                      std::move(action), options));
    // Once the dialog is over the slot is emptied. That releases what the stored function holds,
    // and a late change of a field finds nothing to call.
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// ---- The detail -------------------------------------------------------------------------------------

QCoro::Task<void> ZezazocareNetworkScreen::_open(QString practitionerId)
{
    // The record is read before a dialog is made: a failure is told in a toast, and no empty
    // detail opens.
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/practitioners/{}", practitionerId)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        toast(QStringLiteral("Error: ") + NetKit::err(got.failure));
        co_return;
    }
    auto detail = std::make_shared<Detail>();
    detail->record = std::move(*got.value);
    const J r(detail->record);
    // The record's own id is preferred; the one asked for stands in when the reply has none. Later
    // requests and the contracts use this value.
    detail->id = r["id"].has() ? r["id"].str() : practitionerId;
    // A hidden child of the screen, so the fields have a parent while no body shows them and do
    // not appear as windows of their own.
    detail->keeper = new QWidget(this);
    detail->keeper->hide();
    // Makes a field with its starting text and files it under `key`. detailBody and saveProfile
    // look fields up by the same key without checking for null, so a field used there must be made
    // here. Capturing `detail` by reference is enough, as the lambda is used only before the next
    // await.
    auto keep = [&detail](const char *key, const QString &text, int lines = 1) {
        auto *f = new TextField(lines, detail->keeper);
        f->setText(text);
        f->setObjectName(QString::fromLatin1(key));
        detail->fields.insert(QString::fromLatin1(key), f);
    };
    keep("legalName", r["legalName"].str());
    keep("phone", r["phone"].str());
    keep("regulatoryBody", r["regulatoryBody"].str());
    keep("registrationNumber", r["registrationNumber"].str());
    keep("specialty", r["specialty"].str());
    keep("subspecialty", r["subspecialty"].str());
    // Joined with a comma and a space, the form that profileBody splits again: ["English",
    // "Swahili"] becomes "English, Swahili" and returns as the same two names.
    QStringList languages;
    if (r["languages"].isList())
        for (std::size_t i = 0; i < r["languages"].size(); ++i)
            languages << r["languages"].at(i).str();
    keep("languages", languages.join(QStringLiteral(", ")));
    // Put in as the record holds it, with no thousands separators added, because profileBody
    // refuses "50,000".
    keep("consultationFee", r["consultationFee"].str());
    keep("qualifications", r["qualifications"].str(), 2);
    keep("currentWorkplaces", r["currentWorkplaces"].str(), 2);
    detail->telemedicine = r["telemedicineEnabled"].flag();
    detail->notes = new TextField(1, detail->keeper);
    detail->notes->setHint(QStringLiteral("Reason / notes (required for reject, suspend, terminate)"));
    detail->notes->setObjectName(QStringLiteral("transitionNotes"));
    detail->uploadNumber = new TextField(1, detail->keeper);
    detail->uploadNumber->setObjectName(QStringLiteral("credentialNumber"));
    detail->uploadAuthority = new TextField(1, detail->keeper);
    detail->uploadAuthority->setObjectName(QStringLiteral("issuingAuthority"));
    // Given the practitioner's id, the tab lists that person's contracts and offers "New
    // contract".
    detail->contracts = new ContractsTab(api(), detail->id, detail->keeper);

    // Called for the first drawing and again for each redraw. It holds `detail` by shared pointer,
    // so what was typed and chosen carries over from one body to the next.
    InfoBody body = [this, detail](std::function<void()> redraw, std::function<void()> close) {
        return detailBody(detail, std::move(redraw), std::move(close));
    };
    auto opened = guarded(this, redrawnInfo(*this, r["legalName"].str(), std::move(body), 640));
    // The await below lasts as long as the dialog is open, so a signal sent after it would come
    // too late. The zero timer sends it from the event loop instead, and having the screen as its
    // context drops it if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { Q_EMIT detailShown(); });
    co_await std::move(opened);
    // Whatever closed it, the register is read again.
    spawn(this, _load());
}

// Builds the whole content of the dialog from the record and the kept state. `redraw` replaces
// this body with a new one after a choice; `close` ends the dialog. The text fields and the
// contracts list are moved between bodies, the other widgets are made anew.
QWidget *ZezazocareNetworkScreen::detailBody(const std::shared_ptr<Detail> &detail, std::function<void()> redraw, std::function<void()> close)
{
    // The kept fields leave the body that is being replaced before it is deleted.
    for (TextField *f : std::as_const(detail->fields))
        f->setParent(detail->keeper);
    // These follow the profile fields back to the keeper. The contracts tab may be gone, so null
    // is passed over.
    for (QWidget *w : {static_cast<QWidget *>(detail->notes), static_cast<QWidget *>(detail->uploadNumber),
                       static_cast<QWidget *>(detail->uploadAuthority), static_cast<QWidget *>(detail->contracts.data())})
        if (w)
            w->setParent(detail->keeper);
    const J r(detail->record);
    QWidget *body = column(10);
    QVBoxLayout *layout = columnOf(body);
    // Qt hides a widget when its parent is changed, so a kept one has to be shown again. It is
    // still a child of the hidden keeper at this moment, so it appears only once the layout has
    // taken it into the new body.
    auto place = [](QWidget *w) {
        w->show();
        return w;
    };

    layout->addWidget(flowRow({kitText(r["legalName"].str(), TextRole::NameTitle), statusBadge(r["networkStatus"].str())}));

    // Login account and invitation.
    const QString account = r["accountStatus"].str();
    QList<QWidget *> accountRow{kitText(QStringLiteral("Login account: "), TextRole::Value), statusBadge(account)};
    // These three account states can be invited. "NONE" reads "Send invitation" and the other two
    // "Resend invitation"; another state shows its badge alone.
    if (account == QLatin1String("NONE") || account == QLatin1String("INVITED") || account == QLatin1String("INVITATION_EXPIRED")) {
        QPushButton *inviteButton = btn(account == QLatin1String("NONE") ? QStringLiteral("Send invitation") : QStringLiteral("Resend invitation"),
                                  [this, detail, redraw] { m_inviting.start(this, [this, detail, redraw] { return this->invite(detail, redraw); }); });
        inviteButton->setObjectName(QStringLiteral("invite"));
        m_inviting.add(inviteButton);
        accountRow << inviteButton;
    }
    layout->addWidget(flowRow(accountRow));
    if (detail->inviteMessage) {
        QLabel *message = kitText(*detail->inviteMessage, TextRole::Note);
        message->setObjectName(QStringLiteral("inviteMessage"));
        layout->addWidget(message);
    }

    // Profile.
    layout->addWidget(kitText(QStringLiteral("Profile"), TextRole::ListTitle));
    // Places a kept field under its label. The key must be one that _open made, since an unknown
    // one gives null and place() calls show() on it.
    auto kept = [this, &detail, &place](const QString &label, const char *key) {
        return labelled(*this, label, place(detail->fields.value(QString::fromLatin1(key))));
    };
    layout->addWidget(kept(QStringLiteral("Legal name"), "legalName"));
    // Plain text, not a field: the email cannot be edited here, and profileBody does not send it.
    layout->addWidget(labelled(*this, QStringLiteral("Email"), kitText(r["email"].str(), TextRole::Hint)));
    layout->addWidget(kept(QStringLiteral("Telephone"), "phone"));
    layout->addWidget(kept(QStringLiteral("Regulatory body"), "regulatoryBody"));
    layout->addWidget(kept(QStringLiteral("Registration number"), "registrationNumber"));
    layout->addWidget(kept(QStringLiteral("Specialty"), "specialty"));
    layout->addWidget(kept(QStringLiteral("Subspecialty"), "subspecialty"));
    layout->addWidget(kept(QStringLiteral("Languages (comma separated)"), "languages"));
    layout->addWidget(kept(QStringLiteral("Consultation fee"), "consultationFee"));
    auto *tele = new QCheckBox(QStringLiteral("Telemedicine enabled"));
    tele->setObjectName(QStringLiteral("telemedicine"));
    // Set before the signal is connected. The other way round, drawing a checked box would emit
    // toggled and ask for another redraw from within this one.
    tele->setChecked(detail->telemedicine);
    connect(tele, &QCheckBox::toggled, tele, [detail, redraw](bool on) {
        detail->telemedicine = on;
        redraw();
    });
    layout->addWidget(tele);
    layout->addWidget(kept(QStringLiteral("Qualifications"), "qualifications"));
    layout->addWidget(kept(QStringLiteral("Current workplaces"), "currentWorkplaces"));
    // Comes from the record, not from the fields above, and is left out when the record has no
    // licence number.
    if (!r["licenceNumber"].str().isEmpty()) {
        const QString expires = r["licenceExpiryDate"].str();
        layout->addWidget(kitText(QStringLiteral("Verified licence ") + r["licenceNumber"].str() + QStringLiteral(", expires ")
                                      + (expires.isEmpty() ? QStringLiteral("—") : expires),
                                  TextRole::Note));
    }
    QPushButton *save = btn(QStringLiteral("Save profile"), [this, detail] { spawn(this, saveProfile(detail)); }, {.primary = true});
    save->setObjectName(QStringLiteral("saveProfile"));
    layout->addWidget(flowRow({save}));

    // Credentials.
    layout->addWidget(kitText(QStringLiteral("Credentials"), TextRole::ListTitle));
    const Records credentials = jl(r["credentials"].value());
    if (credentials.empty())
        layout->addWidget(kitText(QStringLiteral("No credentials uploaded yet."), TextRole::Note));
    for (const json::object &c : credentials) {
        const J cr(c);
        auto dash = [](const QString &t) { return t.isEmpty() ? QStringLiteral("—") : t; };
        // A credential numbered "A12" with no expiry date reads "A12 · expires —"; verification
        // notes, when there are some, follow after another dot.
        QString line = dash(cr["credentialNumber"].str()) + QStringLiteral(" · expires ") + dash(cr["expiryDate"].str());
        if (!cr["verificationNotes"].str().isEmpty())
            line += QStringLiteral(" · ") + cr["verificationNotes"].str();
        // Copied out because the button outlives `credentials`, which is local to this drawing.
        const QString credentialId = cr["id"].str();
        QPushButton *open = btn(QStringLiteral("Open document"), [this, credentialId] {
            spawn(this, m_net.openDoc(ApiPath("/api/network/credentials/{}/document", credentialId), QStringLiteral("credential")));
        }, {.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
        open->setObjectName(QStringLiteral("openCredential"));
        QLabel *text = kitText(line, TextRole::Note);
        text->setObjectName(QStringLiteral("credentialLine"));
        layout->addWidget(flowRow({kitText(enumLabel(cr["credentialType"].value()), TextRole::Value), statusBadge(cr["verificationStatus"].str()),
                                   text, open}));
    }

    // Upload.
    {
        QWidget *box = column(6);
        QVBoxLayout *up = columnOf(box);
        up->addWidget(kitText(QStringLiteral("Upload credential"), TextRole::Value));
        // The chosen type is stored first and the redraw follows, so the new drop-down starts from
        // the stored value.
        QComboBox *type = dd(detail->uploadType, codeOptions(kCredentialTypes, [](const QString &c) { return enumLabel(c); }), [detail, redraw](std::optional<QString> v) {
            if (v && !v->isEmpty())
                detail->uploadType = *v;
            redraw();
        });
        type->setObjectName(QStringLiteral("credentialType"));
        up->addWidget(labelled(*this, QStringLiteral("Type"), type));
        up->addWidget(labelled(*this, QStringLiteral("Number"), place(detail->uploadNumber)));
        up->addWidget(labelled(*this, QStringLiteral("Issuing authority"), place(detail->uploadAuthority)));
        // Serves both dates; `expiry` tells which. The reference to the present value is used
        // while the button is made, and the callback picks its field again through the shared
        // detail instead of keeping that reference.
        auto dateButton = [this, detail, redraw](const QString &label, bool expiry) {
            const std::optional<QString> &value = expiry ? detail->expiry : detail->issued;
            QPushButton *b = m_net.dayButton(value.value_or(QStringLiteral("Pick date")), value.value_or(QString()),
                                             [detail, redraw, expiry](QString day) {
                                                 (expiry ? detail->expiry : detail->issued) = day;
                                                 // The button's text is fixed when it is made, so the
                                                 // picked day shows after a redraw.
                                                 redraw();
                                             });
            b->setObjectName(expiry ? QStringLiteral("uploadExpiry") : QStringLiteral("uploadIssued"));
            b->setAccessibleName(label);
            return labelled(*this, label, b);
        };
        up->addWidget(dateButton(QStringLiteral("Issued"), false));
        up->addWidget(dateButton(QStringLiteral("Expiry"), true));
        QPushButton *file = m_net.docButton(detail->file, [detail, redraw](PickedFile picked) {
            detail->file = std::move(picked);
            redraw();
        });
        file->setObjectName(QStringLiteral("credentialFile"));
        up->addWidget(labelled(*this, QStringLiteral("Document (PDF/image, max 10MB)"), file));
        // A missing file is told at once and starts no work. The other parts of the form may stay
        // empty.
        QPushButton *upload = btn(QStringLiteral("Upload"), [this, detail, close] {
            if (!detail->file)
                toast(QStringLiteral("Choose a document file"));
            else
                m_uploading.start(this, [this, detail, close] { return this->upload(detail, close); });
        },
                                  {.icon = KitIcons::icon(Icon::Upload, KitColors::ink)});
        upload->setObjectName(QStringLiteral("upload"));
        m_uploading.add(upload);
        up->addWidget(flowRow({upload}));
        QFrame *card = webCard(box, 12);
        layout->addWidget(card);
    }

    // Eligibility.
    if (r["eligibility"].isObject()) {
        // Drawn only when the record carries an eligibility object: its status, then the messages
        // of the reasons, then those of the warnings.
        const J e = r["eligibility"];
        layout->addWidget(flowRow({kitText(QStringLiteral("Network eligibility:"), TextRole::Value), NetKit::nbadge(e["status"].str())}));
        for (const char *list : {"reasons", "warnings"})
            for (const json::object &item : e[list].objects()) {
                QLabel *l = kitText(J(item)["message"].str(), TextRole::Note);
                l->setObjectName(QStringLiteral("eligibilityLine"));
                l->setWordWrap(true);
                layout->addWidget(l);
            }
    }

    // Contracts: one list made at the opening, kept across redraws.
    if (detail->contracts) {
        // Gives the list a usable height inside the long body, even with few contracts or none.
        detail->contracts->setMinimumHeight(220);
        layout->addWidget(place(detail->contracts));
    }

    // Status actions.
    layout->addWidget(kitText(QStringLiteral("Network status"), TextRole::ListTitle));
    const QList<QPair<QString, QString>> actions = statusActions(r["networkStatus"].str());
    if (actions.isEmpty()) {
        layout->addWidget(kitText(QStringLiteral("No actions available in this status."), TextRole::Note));
    } else {
        // Placed only when there is an action to take. Otherwise the notes field stays in the
        // hidden keeper.
        layout->addWidget(place(detail->notes));
        QList<QWidget *> buttons;
        for (const auto &[code, label] : actions) {
            const bool danger = needsReason(code);
            // Code and label are captured by value, because the list they come from ends with this
            // function while the button stays.
            QPushButton *b = btn(label, [this, detail, code, label, close] { spawn(this, transition(detail, code, label, close)); },
                                 {.primary = !danger, .danger = danger});
            b->setObjectName(QStringLiteral("action-") + code);
            buttons << b;
        }
        layout->addWidget(flowRow(buttons, 8, 8));
    }
    return body;
}

// Sends the profile as typed. The dialog stays open whatever the result, so a refused or failed
// save loses no text. The fields are read before the first await, while the body that holds them
// is known to be there.
QCoro::Task<void> ZezazocareNetworkScreen::saveProfile(std::shared_ptr<Detail> detail)
{
    auto text = [&detail](const char *key) { return detail->fields.value(QString::fromLatin1(key))->text(); };
    ProfileForm form{.legalName = text("legalName"),
                     .phone = text("phone"),
                     .specialty = text("specialty"),
                     .subspecialty = text("subspecialty"),
                     .registrationNumber = text("registrationNumber"),
                     .regulatoryBody = text("regulatoryBody"),
                     .qualifications = text("qualifications"),
                     .currentWorkplaces = text("currentWorkplaces"),
                     .languages = text("languages"),
                     .consultationFee = text("consultationFee"),
                     .telemedicine = detail->telemedicine};
    QString problem;
    // A refused fee shows its reason and sends nothing, not even the fields that are in order.
    const std::optional<json::object> body = profileBody(form, &problem);
    if (!body) {
        toast(problem);
        co_return;
    }
    const QString id = detail->id;
    auto saving = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/network/practitioners/{}", id), json::value(*body)));
    }, QStringLiteral("Profile saved")));
    co_await std::move(saving);
}

// Asks for an invitation and puts the result, good or bad, in the detail's message line instead of
// a toast; the redraw at the end makes it visible.
QCoro::Task<void> ZezazocareNetworkScreen::invite(std::shared_ptr<Detail> detail, std::function<void()> redraw)
{
    auto sending = outcome(this, call(QStringLiteral("POST"), ApiPath("/api/network/practitioners/{}/invite", detail->id)));
    Outcome<json::object> got = co_await std::move(sending);
    if (got.value) {
        const J reply(*got.value);
        // Only "SENT" is reported as emailed. For another status the reply's own message is shown,
        // and "Invitation created" when it has none, so an invitation whose email did not go out
        // is not called emailed.
        if (reply["emailStatus"].str() == QLatin1String("SENT"))
            detail->inviteMessage = QStringLiteral("Invitation emailed.");
        else
            detail->inviteMessage = reply["message"].has() ? reply["message"].str() : QStringLiteral("Invitation created");
    } else {
        detail->inviteMessage = NetKit::err(got.failure);
    }
    redraw();
}

// Sends the document with its type and whatever else was filled in. On success the detail is
// closed and opened again; on failure it stays open with the form as it was.
QCoro::Task<void> ZezazocareNetworkScreen::upload(std::shared_ptr<Detail> detail, std::function<void()> close)
{
    if (!detail->file)
        co_return;
    // The type is always sent; the number, authority and dates are left out when empty, not sent
    // as blank fields.
    QList<QPair<QString, QString>> fields{{QStringLiteral("credentialType"), detail->uploadType}};
    if (!detail->uploadNumber->text().isEmpty())
        fields.append({QStringLiteral("credentialNumber"), detail->uploadNumber->text()});
    if (!detail->uploadAuthority->text().isEmpty())
        fields.append({QStringLiteral("issuingAuthority"), detail->uploadAuthority->text()});
    if (detail->issued)
        fields.append({QStringLiteral("issuedDate"), *detail->issued});
    if (detail->expiry)
        fields.append({QStringLiteral("expiryDate"), *detail->expiry});
    // File and id are copied so that the request has its own values, whatever is chosen in the
    // form while it runs.
    const std::optional<PickedFile> file = detail->file;
    const QString id = detail->id;
    auto sending = guarded(this, run([this, id, fields, file] {
        return discarded(m_net.multipart(ApiPath("/api/network/practitioners/{}/credentials", id), fields, file));
    }, QStringLiteral("Credential uploaded — pending review")));
    if (!co_await std::move(sending))
        co_return;
    // Read again from the backend: the new credential shows in a fresh detail.
    close();
    // Started on its own rather than awaited: _open lasts as long as the new dialog, and waiting
    // for it would keep this upload running until then.
    spawn(this, _open(id));
}

// Carries out one status action. The checks come first with the dialog still open; then the dialog
// closes and the request is sent, with the result told on the page behind it.
QCoro::Task<void> ZezazocareNetworkScreen::transition(std::shared_ptr<Detail> detail, QString action, QString label, std::function<void()> close)
{
    // Trimmed, so spaces alone do not count as a reason. It is read before close(), after which
    // the field may no longer exist.
    const QString notes = detail->notes->text().trimmed();
    if (needsReason(action) && notes.isEmpty()) {
        toast(QStringLiteral("Enter a reason first"));
        co_return;
    }
    close();
    // Notes are optional for the other actions, and the key is left out when there are none.
    json::object body{{"action", action.toStdString()}};
    if (!notes.isEmpty())
        body["notes"] = notes.toStdString();
    const QString id = detail->id;
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/practitioners/{}/transition", id), json::value(body)));
    }, label + QStringLiteral(" — done")));
    if (!co_await std::move(sending))
        co_return;
    // Closing the dialog has already made _open start a read of the register, which may have been
    // answered before the status changed. This second read follows the change, and its newer
    // ticket makes its answer the one shown.
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}
