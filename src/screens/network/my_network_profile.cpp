/*
 * Lets a practitioner read and edit their own network profile, upload credential documents and
 * accept contracts held by the online service. Coroutines do the requests, keep the outcome in
 * members (profile, contracts, message, chosen file, busy flag) and call render(), which draws
 * from those members alone. A successful save, upload or acceptance is followed by a fresh load,
 * so the page then takes its records from the service and not from what was sent. The profile
 * boxes and upload controls are built once, while the licensing, credential and contract parts are
 * dropped and built again on each draw once a profile is there.
 */
#include "screens/network/my_network_profile.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/quiet_open.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/hospital_verification.h"
#include "screens/network/online_gate.h"
#include "screens/network/online_try.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The contract status that the read-back in _accept() takes as proof of acceptance; the comparison
// is exact, case included.
const QString kAccepted = QStringLiteral("ACCEPTED");

QLabel *line(const QString &text, TextRole role)
{
    // Word wrap lets long messages and notes from the service break over several lines instead of
    // widening the page.
    QLabel *label = kitText(text, role);
    label->setWordWrap(true);
    return label;
}

// A value as the page shows it "as received", or `none` when the record does not carry it.
QString orElse(const J &value, const QString &none) { return value.has() ? value.str() : none; }

} // namespace

// ---- Rules ---------------------------------------------------------------------------------------

const QList<QPair<QString, QString>> &PractitionerBody::profileFields()
{
    // Each key serves three times: as the JSON name in the profile, as the index into m_fields and
    // as the object name of the text box. The order here is the order on the page. A pair added
    // here gets its box, its loading and its saving as plain text without further code; only
    // `languages` is treated as a list.
    static const QList<QPair<QString, QString>> fields{
        {QStringLiteral("phone"), QStringLiteral("Telephone")},
        {QStringLiteral("regulatoryBody"), QStringLiteral("Regulatory body")},
        {QStringLiteral("specialty"), QStringLiteral("Specialty")},
        {QStringLiteral("subspecialty"), QStringLiteral("Subspecialty")},
        {QStringLiteral("languages"), QStringLiteral("Languages (comma separated)")},
        {QStringLiteral("qualifications"), QStringLiteral("Qualifications")},
        {QStringLiteral("currentWorkplaces"), QStringLiteral("Current workplaces")},
    };
    return fields;
}

const QStringList &PractitionerBody::credentialTypes()
{
    // The codes go to the service unchanged and are shown through _words(). The first one is the
    // type selected when the page is built, so the list must not be empty.
    static const QStringList types{QStringLiteral("PROFESSIONAL_REGISTRATION"), QStringLiteral("PRACTISING_LICENCE"),
                                   QStringLiteral("NATIONAL_ID"), QStringLiteral("INDEMNITY_INSURANCE"), QStringLiteral("OTHER")};
    return types;
}

// Lower case comes first, so PRACTISING_LICENCE reaches _cap() as "practising licence".
QString PractitionerBody::_words(const QString &code) { return Online::_cap(code.toLower().replace(QLatin1Char('_'), QLatin1Char(' '))); }

// Every field of profileFields() goes into the body, blank ones too, because a blank is how the
// user clears a value. A key missing from `texts` counts as blank.
json::object PractitionerBody::_profileBody(const QHash<QString, QString> &texts)
{
    json::object body;
    for (const auto &[key, label] : profileFields()) {
        const QString text = texts.value(key);
        if (key == QLatin1String("languages")) {
            json::array languages;
            // Pieces that are empty after trimming are left out: " English, , Twi " gives
            // ["English","Twi"], and a blank box gives an empty array, not an array with one empty
            // name.
            for (const QString &piece : text.split(QLatin1Char(',')))
                if (const QString name = piece.trimmed(); !name.isEmpty())
                    languages.push_back(json::value(name.toStdString()));
            body[key.toStdString()] = std::move(languages);
        } else {
            body[key.toStdString()] = text.trimmed().toStdString();
        }
    }
    return body;
}

QList<QPair<QString, QString>> PractitionerBody::_uploadFields(const QString &type, const QString &number, const QString &authority,
                                                               const QString &expiry)
{
    // The type is sent in every case; the other three only when something is left after trimming.
    // Number " 123 ", no authority and expiry "2030-01-31" give three fields: the type, "123" and
    // the date as typed.
    QList<QPair<QString, QString>> fields{{QStringLiteral("credentialType"), type}};
    const QList<QPair<QString, QString>> optional{
        {QStringLiteral("credentialNumber"), number.trimmed()},
        {QStringLiteral("issuingAuthority"), authority.trimmed()},
        {QStringLiteral("expiryDate"), expiry.trimmed()},
    };
    for (const auto &field : optional)
        if (!field.second.isEmpty())
            fields << field;
    return fields;
}

// ---- The body --------------------------------------------------------------------------------

PractitionerBody::PractitionerBody(DesktopApi *api, std::function<void()> relock, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_relock(std::move(relock)), m_net(this), m_type(credentialTypes().first())
{
    QVBoxLayout *page = scrollingPage(this);

    // Before the first profile: the spinner, or the failure alone in the middle.
    m_center = column(8);
    m_spinner = new Spinner;
    columnOf(m_center)->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_centerError = line(QString(), TextRole::Error);
    m_centerError->setAlignment(Qt::AlignCenter);
    m_centerError->setObjectName(QStringLiteral("profile-error"));
    columnOf(m_center)->addWidget(m_centerError);
    page->addWidget(m_center);

    m_content = column(16);
    QVBoxLayout *content = columnOf(m_content);
    // The same message has two places: here above the cards once a profile is shown, and
    // m_centerError before that. render() sets the text of both and makes at most one visible.
    m_errorLine = line(QString(), TextRole::Error);
    m_errorLine->setObjectName(QStringLiteral("profile-error-line"));
    content->addWidget(m_errorLine);

    // The profile card: built once, its fields kept, so a redraw never loses what is typed.
    {
        QWidget *card = column(8);
        QVBoxLayout *col = columnOf(card);
        col->addWidget(_h(QStringLiteral("My Network Profile")));
        m_identity = line(QString(), TextRole::Value);
        m_identity->setObjectName(QStringLiteral("profile-identity"));
        col->addWidget(m_identity);
        m_status = line(QString(), TextRole::Hint);
        m_status->setObjectName(QStringLiteral("profile-status"));
        col->addWidget(m_status);
        QList<QWidget *> boxes;
        for (const auto &[key, label] : profileFields()) {
            QWidget *labelled = nullptr;
            _field(key, label, labelled);
            boxes << labelled;
        }
        col->addWidget(flowRow(boxes, 12, 4));
        m_save = btn(QStringLiteral("Save profile"), [this] { spawn(this, _save()); }, {.primary = true});
        col->addWidget(flowRow({m_save}));
        content->addWidget(webCard(card, 16));
    }

    // Keeps the place between the profile and credentials cards. It stays empty while the profile
    // carries no eligibility object.
    m_licensingSlot = KitLayout::slot(content);

    // The credentials card: the list drawn anew, the upload controls kept.
    {
        QWidget *card = column(8);
        QVBoxLayout *col = columnOf(card);
        col->addWidget(_h(QStringLiteral("My Credentials")));
        col->addWidget(line(QStringLiteral("Upload your registration and licence documents for verification."), TextRole::Hint));
        m_credentialsSlot = KitLayout::slot(col);
        col->addWidget(kitRule());
        Options types;
        for (const QString &type : credentialTypes())
            types.append({type, _words(type)});
        m_typeBox = dd(m_type, types, [this](std::optional<QString> type) {
            // A change that carries no value leaves the earlier type in place, so m_type holds a
            // code at all times.
            if (type)
                _setCredentialType(*type);
        });
        m_number = tf({.width = 220});
        m_authority = tf({.width = 220});
        m_expiry = tf({.width = 220});
        m_fileButton = btn(QStringLiteral("Choose document"), [this] { spawn(this, _pick()); });
        m_fileButton->setObjectName(QStringLiteral("choose-document"));
        m_uploadButton = btn(QStringLiteral("Upload"), [this] { spawn(this, _upload()); }, {.primary = true});
        col->addWidget(flowRow({KitLayout::labelled(*this, QStringLiteral("Type"), m_typeBox),
                                KitLayout::labelled(*this, QStringLiteral("Number"), m_number),
                                KitLayout::labelled(*this, QStringLiteral("Issuing authority"), m_authority),
                                KitLayout::labelled(*this, QStringLiteral("Expiry (YYYY-MM-DD)"), m_expiry)},
                               12, 4));
        col->addWidget(flowRow({m_fileButton, m_uploadButton}));
        content->addWidget(webCard(card, 16));
    }

    {
        QWidget *card = column(8);
        QVBoxLayout *col = columnOf(card);
        col->addWidget(_h(QStringLiteral("My Contracts")));
        col->addWidget(line(QStringLiteral("Agreements sent to you by the network administrators."), TextRole::Hint));
        m_contractsSlot = KitLayout::slot(col);
        content->addWidget(webCard(card, 16));
    }
    page->addWidget(m_content);
    page->addStretch(1);

    // Drawn once before the load: with neither a profile nor a message the spinner shows and the
    // cards are hidden. This has to come after all the building above, since render() uses the
    // widgets without testing them.
    render();
    spawn(this, _load());
}

PractitionerBody::~PractitionerBody() = default;

// Gives the caller two things: the text box as the result and, through `labelled`, the box
// together with its caption for the layout. Loading and saving find the box again through
// m_fields, so each key in profileFields() must pass through here before the first load.
TextField *PractitionerBody::_field(const QString &key, const QString &label, QWidget *&labelled)
{
    TextField *field = tf({.width = 360});
    field->setObjectName(key);
    m_fields.insert(key, field);
    labelled = KitLayout::labelled(*this, label, field);
    return field;
}

QLabel *PractitionerBody::_h(const QString &title) { return kitText(title, TextRole::CardTitle); }

// Binds Online::tryRequest() to this page: the relock callback, and a hook that stores the failure
// text in m_error and redraws. T is json::object for the JSON calls and the upload, QByteArray for
// a document. Callers treat an empty result as a failure already dealt with and set no message of
// their own.
template<typename T>
QCoro::Task<std::optional<T>> PractitionerBody::_try(QCoro::Task<T> request, WriteCheck check)
{
    return Online::tryRequest(this, std::move(request),
                              Online::TryHooks{m_relock,
                                               [this](const QString &text) {
                                                   m_error = text;
                                                   render();
                                               }},
                              std::move(check));
}

// ---- Loading -----------------------------------------------------------------------------------

QCoro::Task<void> PractitionerBody::_load()
{
    // The newest load wins: a slow reply of an earlier load must not put back older records.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto profileRead = guarded(this, _try(api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/network/me"), true)));
    const std::optional<json::object> profile = co_await std::move(profileRead);
    // Asked for only after the profile request has ended, and also when that one failed.
    auto contractsRead = guarded(this, _try(api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/network/me/contracts"), true)));
    const std::optional<json::object> contracts = co_await std::move(contractsRead);
    // Without a profile, or once a newer load has taken a ticket, the records, the message and the
    // text boxes are left as they are by this load.
    if (profile && m_loads.isNewest(ticket)) {
        m_profile = *profile;
        m_error.reset();
        const J p(*m_profile);
        for (const auto &[key, label] : profileFields()) {
            if (key == QLatin1String("languages")) {
                // The reverse of the split in _profileBody(): ["English","Twi"] becomes "English,
                // Twi", which a save turns back into the same array. Anything but a list leaves
                // the box empty.
                QStringList names;
                if (p["languages"].isList())
                    for (const json::value &v : p["languages"].value()->get_array())
                        names << J(v).str();
                m_fields.value(key)->setText(names.join(QStringLiteral(", ")));
            } else {
                // The boxes are filled here and not in render(), which is why a draw in the middle
                // of typing leaves the text alone.
                m_fields.value(key)->setText(p[key].str());
            }
        }
        m_contracts.clear();
        if (contracts)
            for (const json::object &c : J(*contracts)["data"].objects())
                m_contracts.push_back(c);
        render();
    }
    // Sent whatever the outcome, also after a failure or for a load that a newer one has
    // overtaken.
    Q_EMIT settled();
}

// ---- Writes --------------------------------------------------------------------------------------

QCoro::Task<void> PractitionerBody::_save()
{
    // One flag covers _save(), _upload() and _accept(), so only one write runs at a time. A call
    // that comes during another write returns at once and sends no settled().
    if (m_busy)
        co_return;
    QHash<QString, QString> texts;
    for (const auto &[key, label] : profileFields())
        texts.insert(key, m_fields.value(key)->text());
    // Put together before the first wait. The check below must compare the profile with what was
    // sent, not with what has been typed into the boxes since.
    const json::object body = _profileBody(texts);
    m_busy = true;
    render();
    // After an answer that did not arrive: the profile read back holds what was sent, or not.
    WriteCheck check{QStringLiteral("the profile"), QString(), [this, body]() -> QCoro::Task<std::optional<bool>> {
                         // The coroutine is an inner lambda without captures that gets its data as
                         // parameters. Parameters are copied into the coroutine's own frame and
                         // last through its waits; captures live in the lambda object and would be
                         // gone if that were destroyed before the reply came.
                         return [](PractitionerBody *self, json::object sent) -> QCoro::Task<std::optional<bool>> {
                             auto reading = guarded(self, self->api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/network/me"), true));
                             const json::object now = co_await std::move(reading);
                             for (const auto &entry : sent) {
                                 // Only the keys that were sent are compared; whatever else the
                                 // profile holds is ignored. A sent "" matches a missing or null
                                 // value as well as "". Languages compare as arrays, so their
                                 // order counts: ["English","Twi"] differs from ["Twi","English"].
                                 const json::value *held = now.if_contains(entry.key());
                                 if (entry.value().is_string() && entry.value().get_string().empty() && (!held || held->is_null()))
                                     continue; // a blank clears the field
                                 if (!held || *held != entry.value())
                                     co_return false;
                             }
                             co_return true;
                         }(this, body);
                     }};
    auto sending = guarded(this, _try(api()->sendJson(QStringLiteral("PATCH"), ApiPath("/api/desktop/online/any/network/me"), true, json::value(body)), std::move(check)));
    const std::optional<json::object> reply = co_await std::move(sending);
    // Lowered after success and failure alike, before the reply is looked at: left up, it would
    // keep the write buttons disabled and turn away every later write.
    m_busy = false;
    render();
    if (reply) {
        toast(QStringLiteral("Profile saved"));
        auto loading = guarded(this, _load());
        co_await std::move(loading);
        // _load() has already sent settled(), so returning here keeps it to one signal for the
        // whole save.
        co_return;
    }
    Q_EMIT settled();
}

QCoro::Task<void> PractitionerBody::_pick()
{
    auto picking = guarded(this, m_net.pickDoc());
    std::optional<PickedFile> picked = co_await std::move(picking);
    // Ending the choice without a file keeps the one chosen earlier.
    if (picked) {
        m_chosen = std::move(*picked);
        render();
    }
    Q_EMIT settled();
}

QCoro::Task<void> PractitionerBody::_upload()
{
    if (m_busy)
        co_return;
    if (!m_chosen) {
        toast(QStringLiteral("Choose a document first"));
        Q_EMIT settled();
        co_return;
    }
    // A file can be chosen and still have no contents to send. The test asks whether contents are
    // there, not how long they are. The message names the file, and m_chosen stays set until
    // another pick or a successful upload.
    if (!m_chosen->bytes) {
        m_error = QStringLiteral("%1 could not be read. Choose it again.").arg(m_chosen->name);
        render();
        Q_EMIT settled();
        co_return;
    }
    const QList<QPair<QString, QString>> fields = _uploadFields(m_type, m_number->text(), m_authority->text(), m_expiry->text());
    // The same body as the hospital's documents, with a boundary of its own made now.
    const QByteArray boundary = Online::boundaryAt(Online::microsNow());
    // The same boundary goes into the body here and into the content type given to sendRaw(). The
    // two must match, or the receiver cannot tell where one part ends and the next begins.
    QByteArray upload = Online::multipartBody(boundary, fields, m_chosen->name, *m_chosen->bytes);
    m_busy = true;
    render();
    // Unlike those of _save() and _accept(), this check names the write but brings no function to
    // read it back.
    auto sending = guarded(this, _try(api()->sendRaw(ApiPath("/api/desktop/online/any/network/me/credentials"), std::move(upload), Online::multipartType(boundary)),
                                      WriteCheck{QStringLiteral("the document"), QString(), {}}));
    const std::optional<json::object> reply = co_await std::move(sending);
    m_busy = false;
    render();
    if (reply) {
        toast(QStringLiteral("Credential uploaded. It is now pending verification."));
        // Cleared only after success, so a failed upload can be sent again without choosing the
        // file or typing anything anew. The type and the issuing authority stay as they are for a
        // next document.
        m_chosen.reset();
        m_number->setText(QString());
        m_expiry->setText(QString());
        render();
        auto loading = guarded(this, _load());
        co_await std::move(loading);
        co_return;
    }
    Q_EMIT settled();
}

// Fetches a document, writes it to a file named after `fileBase` and asks for it to be opened; if
// that does not work, a toast says where the file lies. It leaves m_busy alone, so a document can
// be viewed during a write, and it sends no settled() of its own.
QCoro::Task<void> PractitionerBody::_open(ApiPath path, QString fileBase)
{
    auto fetching = guarded(this, _try(api()->sendBytes(std::move(path))));
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!bytes)
        co_return;
    // The base contains an id from the service, so everything except ASCII letters, digits and
    // hyphens becomes a hyphen: "credential-7/a.b" turns into "credential-7-a-b". A slash can then
    // not lead into another folder. The dot and the extension are added after the replacement,
    // which would otherwise change the dot too.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9-]"));
    try {
        // In the program's own folder, not the shared temporary one where another user could
        // have planted a file of that name.
        const QString file = QDir(privateTempDir()).filePath(QString(fileBase).replace(unsafe, QStringLiteral("-")) + QLatin1Char('.')
                                                              + Online::_sniff(*bytes));
        // QSaveFile writes to a temporary file and puts it under the final name only on commit().
        // If opening, writing or committing fails, no half-written document appears under that
        // name. A second view of the same id replaces the earlier file when the extension is the
        // same.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) < 0 || !out.commit())
            throw std::runtime_error(QStringLiteral("%1 could not be written (%2)").arg(QDir::toNativeSeparators(file), out.errorString()).toStdString());
        if (!openFileQuietly(file))
            toast(QStringLiteral("Saved to ") + QDir::toNativeSeparators(file));
    } catch (const std::exception &) {
        // std::current_exception() yields the exception only while it is being handled, so the
        // text has to be made inside the handler.
        m_error = Online::_err(std::current_exception());
        render();
    }
}

// Opens the document first and then reads everything again, because renderContracts() offers the
// tick boxes only at status VIEWED. Without the second step a contract whose status has moved on
// from SENT would keep its old hint. The load also sends the settled() that _open() does not.
QCoro::Task<void> PractitionerBody::_viewAgreement(QString contractId)
{
    auto opening = guarded(this, _open(ApiPath("/api/desktop/online/any/network/me/contracts/{}/document", contractId),
                                       QStringLiteral("agreement-") + contractId));
    co_await std::move(opening);
    auto loading = guarded(this, _load());
    co_await std::move(loading);
}

QCoro::Task<void> PractitionerBody::_accept(QString contractId)
{
    if (m_busy)
        co_return;
    m_busy = true;
    render();
    // Both declarations are sent as true without a look at the tick maps. The button made in
    // renderContracts() is enabled only when both boxes are ticked; any other caller has to make
    // sure of that beforehand.
    json::object declarations;
    declarations["readAndUnderstood"] = true;
    declarations["authorisedToAccept"] = true;
    json::object body;
    body["declarations"] = std::move(declarations);
    // After an answer that did not arrive: the contracts read back say whether it is accepted.
    WriteCheck check{QStringLiteral("the acceptance"), QString(), [this, contractId]() -> QCoro::Task<std::optional<bool>> {
                         return [](PractitionerBody *self, QString id) -> QCoro::Task<std::optional<bool>> {
                             auto reading = guarded(self, self->api()->sendJson(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/network/me/contracts"), true));
                             const json::object now = co_await std::move(reading);
                             // Three answers are possible: true when the contract is found with
                             // the accepted status, false when it is found with another one, and
                             // no value when its id is not in the list, which leaves the outcome
                             // unknown.
                             for (const json::object &c : J(now)["data"].objects())
                                 if (J(c)["id"].str() == id)
                                     co_return J(c)["status"].str() == kAccepted;
                             co_return std::nullopt;
                         }(this, contractId);
                     }};
    auto sending = guarded(this, _try(api()->sendJson(QStringLiteral("POST"), ApiPath("/api/desktop/online/any/network/me/contracts/{}/accept", contractId), true, json::value(body)),
                                      std::move(check)));
    const std::optional<json::object> reply = co_await std::move(sending);
    m_busy = false;
    render();
    if (reply) {
        toast(QStringLiteral("Agreement accepted. An administrator will activate it."));
        auto loading = guarded(this, _load());
        co_await std::move(loading);
        co_return;
    }
    Q_EMIT settled();
}

// Keeps the code for the next _upload(). No redraw is needed, as nothing in render() depends on
// it.
void PractitionerBody::_setCredentialType(const QString &type) { m_type = type; }


// ---- Drawing ---------------------------------------------------------------------------------

void PractitionerBody::render()
{
    // Three states follow from m_profile and m_error. Neither set: the spinner. A message without
    // a profile: the message alone in the middle. A profile: the cards, with the message, if there
    // is one, on the line above them. A failure after the first load therefore never takes the
    // cards away.
    const bool loaded = m_profile.has_value();
    m_center->setVisible(!loaded);
    m_spinner->setVisible(!loaded && !m_error);
    m_centerError->setVisible(!loaded && m_error);
    m_centerError->setText(m_error.value_or(QString()));
    m_content->setVisible(loaded);
    m_errorLine->setVisible(loaded && m_error);
    m_errorLine->setText(m_error.value_or(QString()));
    // The buttons learn of m_busy only through a draw, so each change of the flag must be followed
    // by render(). The accept buttons get it in the same way when renderContracts() builds them
    // again.
    m_save->setEnabled(!m_busy);
    m_uploadButton->setEnabled(!m_busy);
    m_fileButton->setText(m_chosen ? m_chosen->name : QStringLiteral("Choose document"));
    // Everything below reads *m_profile, here or in the card methods, so none of it may run before
    // a profile has arrived.
    if (!loaded)
        return;
    const J p(*m_profile);
    m_identity->setText(p["legalName"].str() + QStringLiteral("  ·  ") + p["email"].str());
    m_status->setText(QStringLiteral("Status: ") + _words(orElse(p["networkStatus"], QStringLiteral("-")))
                      + QStringLiteral(". Your status is set by the network administrators after they verify your credentials."));
    renderLicensing();
    renderCredentials();
    renderContracts();
}

void PractitionerBody::renderLicensing()
{
    // Emptied before the test below, so a card from an earlier load disappears when the new
    // profile has no eligibility object.
    dropContents(m_licensingSlot);
    const J eligibility = J(*m_profile)["eligibility"];
    if (!eligibility.isObject())
        return;
    QWidget *card = column(6);
    QVBoxLayout *col = columnOf(card);
    col->addWidget(_h(QStringLiteral("My Licensing Status")));
    col->addWidget(line(QStringLiteral("Whether you can currently receive new bookings through the network. Status: ")
                            + orElse(eligibility["status"], QStringLiteral("-")),
                        TextRole::Body));
    // Reasons and warnings in amber while bookings may still come, in red when they may not.
    const TextRole tone = eligibility["eligible"].flag() ? TextRole::Warn : TextRole::Error;
    for (const char *key : {"reasons", "warnings"})
        for (const json::object &entry : eligibility[key].objects())
            col->addWidget(line(J(entry)["message"].str(), tone));
    for (const json::object &entry : eligibility["credentials"].objects()) {
        const J c(entry);
        QString text = _words(c["credentialType"].str()) + QStringLiteral(": ") + c["state"].str();
        if (c["expiryDate"].has())
            text += QStringLiteral(" · expires ") + c["expiryDate"].str();
        col->addWidget(line(text, TextRole::Hint));
    }
    QFrame *box = webCard(card, 16);
    box->setObjectName(QStringLiteral("licensing"));
    m_licensingSlot->addWidget(box);
    // Qt does not at once show a child added to a parent that is already on screen; show() makes
    // it visible within this draw. The rows of the credentials and contracts need it for the same
    // reason.
    box->show();
}

void PractitionerBody::renderCredentials()
{
    dropContents(m_credentialsSlot);
    const J credentials = J(*m_profile)["credentials"];
    if (credentials.objects().empty()) {
        QLabel *none = line(QStringLiteral("No credentials uploaded yet."), TextRole::Hint);
        m_credentialsSlot->addWidget(none);
        none->show();
        return;
    }
    for (const json::object &entry : credentials.objects()) {
        const J c(entry);
        // The click comes long after this loop, when `entry` may have been replaced by a newer
        // load, so the button's lambda holds its own copy of the id.
        const QString id = c["id"].str();
        QWidget *row = column(2);
        QVBoxLayout *col = columnOf(row);
        // A replacement outranks the verification status: a credential with a replacedById is
        // titled REPLACED whatever its verificationStatus says.
        QLabel *title = plainLabel(_words(c["credentialType"].str()) + QStringLiteral(" · ")
                                   + (c["replacedById"].has() ? QStringLiteral("REPLACED") : c["verificationStatus"].str()));
        setTextRole(title, TextRole::Value);
        col->addWidget(title);
        QString sub = orElse(c["credentialNumber"], QStringLiteral("-")) + QStringLiteral(" · expires ")
                      + orElse(c["expiryDate"], QStringLiteral("-"));
        // Notes appear only with a rejection; notes on a credential in another state are not
        // shown.
        if (c["verificationStatus"].str() == QStringLiteral("REJECTED") && c["verificationNotes"].has())
            sub += QStringLiteral("\nReason: ") + c["verificationNotes"].str();
        col->addWidget(line(sub, TextRole::Hint));
        QPushButton *view = btn(QStringLiteral("View"), [this, id] {
            spawn(this, _open(ApiPath("/api/desktop/online/any/network/me/credentials/{}/document", id), QStringLiteral("credential-") + id));
        });
        auto *holder = new QWidget;
        auto *across = new QHBoxLayout(holder);
        across->setContentsMargins(0, 0, 0, 0);
        across->addWidget(row, 1);
        across->addWidget(view, 0, Qt::AlignTop);
        holder->setObjectName(QStringLiteral("credential-") + id);
        m_credentialsSlot->addWidget(holder);
        holder->show();
    }
}

void PractitionerBody::renderContracts()
{
    dropContents(m_contractsSlot);
    if (m_contracts.empty()) {
        QLabel *none = line(QStringLiteral("No contracts yet."), TextRole::Hint);
        m_contractsSlot->addWidget(none);
        none->show();
        return;
    }
    for (const json::object &entry : m_contracts) {
        const J c(entry);
        const QString id = c["id"].str();
        const QString status = c["status"].str();
        QWidget *block = column(6);
        QVBoxLayout *col = columnOf(block);
        // The title prefers displayStatus, but the decisions below go by `status`. A contract
        // shown under another wording still gets its tick boxes when its status is VIEWED.
        QLabel *title = plainLabel(c["contractReference"].str() + QStringLiteral(" · ")
                                   + (c["displayStatus"].has() ? c["displayStatus"].str() : status));
        setTextRole(title, TextRole::Value);
        col->addWidget(title);
        col->addWidget(line(QStringLiteral("Effective ") + orElse(c["effectiveDate"], QStringLiteral("-")) + QStringLiteral(" · expires ")
                                + orElse(c["expiryDate"], QStringLiteral("no end date")),
                            TextRole::Hint));
        if (c["hasDocument"].flag())
            col->addWidget(flowRow({btn(QStringLiteral("View agreement"), [this, id] { spawn(this, _viewAgreement(id)); })}));
        // SENT brings only the hint and VIEWED the two boxes with the button. At other statuses
        // the block ends with the title, the dates and, if there is one, the document button.
        if (status == QStringLiteral("SENT"))
            col->addWidget(line(QStringLiteral("Open the agreement to review it before accepting."), TextRole::Hint));
        if (status == QStringLiteral("VIEWED")) {
            auto *read = new TickBox(QStringLiteral("I have read and understood this agreement."));
            // The boxes are new on each draw, so their state comes back from the maps; otherwise a
            // redraw, such as one after a failed request, would untick them. It is set before the
            // signals are connected, so restoring a tick does not run the handlers.
            read->setChecked(m_readTicks.value(id, false));
            auto *authorised = new TickBox(QStringLiteral("I am authorised to accept it."));
            authorised->setChecked(m_authorityTicks.value(id, false));
            QPushButton *accept = btn(QStringLiteral("Accept agreement"), [this, id] { spawn(this, _accept(id)); }, {.primary = true});
            // Holds a plain pointer to the button. The two connections below therefore name the
            // button as their context object: Qt cuts them when it is destroyed, and a toggle can
            // never reach a button that is gone.
            const auto follow = [this, id, accept] {
                accept->setEnabled(!m_busy && m_readTicks.value(id, false) && m_authorityTicks.value(id, false));
            };
            // The ticks live in the page's maps; only this contract's button follows them.
            connect(read, &QCheckBox::toggled, accept, [this, id, follow](bool on) {
                // The map is written first because follow() reads the tick from there and not from
                // the box.
                m_readTicks.insert(id, on);
                follow();
            });
            connect(authorised, &QCheckBox::toggled, accept, [this, id, follow](bool on) {
                m_authorityTicks.insert(id, on);
                follow();
            });
            // Sets the starting state, as no toggle has happened yet. A new button would otherwise
            // be enabled with nothing ticked; with both ticks restored and no write running it
            // comes up enabled.
            follow();
            col->addWidget(read);
            col->addWidget(authorised);
            col->addWidget(flowRow({accept}));
        }
        block->setObjectName(QStringLiteral("contract-") + id);
        m_contractsSlot->addWidget(block);
        block->show();
    }
}

// ---- The page ----------------------------------------------------------------------------------

MyNetworkProfileScreen::MyNetworkProfileScreen(DesktopApi *api, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gate receives a function that makes the body, not a finished body, because the
    // constructor of PractitionerBody starts loading from the online service straight away. The
    // relock callback passed in is the one that _try() hands on with each request. The lambda
    // keeps only the pointer to the API, which must outlive the page.
    m_gate = new _OnlineGate(api, QStringLiteral("My network profile"),
                             [api](_OnlineGate::Relock relock) -> QWidget * { return new PractitionerBody(api, std::move(relock)); });
    layout->addWidget(m_gate);
}
