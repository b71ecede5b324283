/*
 * Lets a hospital, or VELTORA staff acting for it, start its verification, hand in the required
 * documents and move the profile through review. The gate builds the page body, which loads one
 * reply from the service and draws everything from that reply plus a few members: the error, the
 * busy flag, the open panel and the chosen file. A change to that state shows only after render(),
 * which builds the whole view again around the same five text fields. Requests go through _try,
 * which turns failures into the page's error text; a write that succeeds is followed by a fresh
 * load, so the cards show the service's state and not a local guess. The upload body, its boundary
 * and the clock behind it are kept apart from the page, as functions the online pages share.
 */
#include "screens/network/hospital_verification.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/quiet_open.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/online_gate.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

using namespace Online;

namespace {

// Returned by reference so that setMicrosClockForTests and microsNow work on the same function
// object. It starts empty, which means the system clock is used.
std::function<qint64()> &clockHook()
{
    static std::function<qint64()> clock;
    return clock;
}

// The object under the key; none when it is absent or not an object.
std::optional<json::object> objectOf(const J &value)
{
    // The pointer is tested before it is followed; a JSON null also gives none, because it is not
    // an object.
    if (!value.value() || !value.value()->is_object())
        return std::nullopt;
    // The object is copied out, so the result stays usable after the reply it came from has been
    // replaced.
    return value.value()->as_object();
}

// One step of the review: the code sent to the service, the text on the button and the toast shown
// once the step has succeeded.
struct Transition
{
    QString action;
    QString button;
    QString message;
};

// The review step a profile in this status can take on this page; none for any other status.
std::optional<Transition> transitionFor(const QString &status)
{
    // The step depends on the status alone. A DRAFT profile offers SUBMIT; after the post the page
    // loads again, and if the service now answers APPLICATION_SUBMITTED the next drawing offers
    // START_REVIEW.
    if (status == QLatin1String("DRAFT"))
        return Transition{QStringLiteral("SUBMIT"), QStringLiteral("Submit for review"), QStringLiteral("Submitted for review.")};
    if (status == QLatin1String("REJECTED"))
        return Transition{QStringLiteral("SUBMIT"), QStringLiteral("Submit for review again"), QStringLiteral("Submitted for review.")};
    if (status == QLatin1String("APPLICATION_SUBMITTED"))
        return Transition{QStringLiteral("START_REVIEW"), QStringLiteral("Start review"), QStringLiteral("Review started.")};
    if (status == QLatin1String("UNDER_REVIEW"))
        return Transition{QStringLiteral("VERIFY"), QStringLiteral("Mark as verified"), QStringLiteral("Verified.")};
    if (status == QLatin1String("VERIFIED"))
        return Transition{QStringLiteral("ACTIVATE"), QStringLiteral("Activate hospital"), QStringLiteral("Hospital activated.")};
    // With no step here, statusCard draws neither the button nor the note beside it.
    return std::nullopt;
}

// A checklist item's badge: its text and tone.
QPair<QString, KitColors::Tone> badgeFor(const QString &status)
{
    if (status == QLatin1String("MISSING"))
        return {QStringLiteral("Missing"), KitColors::Tones::red};
    if (status == QLatin1String("UPLOADED"))
        return {QStringLiteral("Uploaded - awaiting review"), KitColors::Tones::amber};
    if (status == QLatin1String("VERIFIED"))
        return {QStringLiteral("Verified"), KitColors::Tones::green};
    if (status == QLatin1String("REJECTED"))
        return {QStringLiteral("Rejected"), KitColors::Tones::red};
    if (status == QLatin1String("EXPIRED"))
        return {QStringLiteral("Expired"), KitColors::Tones::red};
    // A status this table does not know is shown as its raw code in red, so it stands out instead
    // of vanishing.
    return {status, KitColors::Tones::red};
}

// "APPLICATION_SUBMITTED" → "application submitted".
QString words(const QString &code) { return QString(code).replace(QLatin1Char('_'), QLatin1Char(' ')).toLower(); }

// Wrapping is switched on for texts of sentence length, which would otherwise force the page to
// the width of their longest line.
QLabel *wrapped(const QString &text, TextRole role)
{
    QLabel *label = kitText(text, role);
    label->setWordWrap(true);
    return label;
}

// A document id as part of a file name: nothing but letters, digits and "-".
QString fileSafeId(const QString &id)
{
    // Works on a copy, one UTF-16 unit at a time, and keeps the length: "../a_1" becomes "---a-1".
    // With dots and slashes gone, the id cannot lead the path out of its folder.
    QString out = id;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
        if (!keep)
            c = QLatin1Char('-');
    }
    return out;
}

} // namespace

// ---- The upload body the online pages share ----------------------------------------------------

namespace Online {

// The time makes the boundary differ from one upload to the next: 5 gives "----veltora5". The same
// value has to go to both multipartBody and multipartType, or the receiver cannot split the body.
QByteArray boundaryAt(qint64 micros) { return QByteArrayLiteral("----veltora") + QByteArray::number(micros); }

// Writes one part per field in the order given, then the file as a last part named "file", then
// the closing delimiter. Field names go into the header as they stand, so callers should pass
// plain fixed names, as _upload does.
QByteArray multipartBody(const QByteArray &boundary, const QList<Field> &fields, const QString &fileName,
                         const QByteArray &bytes)
{
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray body;
    for (const auto &[name, value] : fields) {
        body += "--" + boundary + crlf;
        // The second line break makes the empty line that ends the part's headers; without it the
        // value would be read as another header.
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"" + crlf + crlf;
        body += value.toUtf8() + crlf;
    }
    // A file name may hold CR or LF on this system: either would start a header line of its own.
    QString name = fileName;
    // A double quote would end the quoted file name early, so it is dropped too: a"b.pdf is sent
    // as ab.pdf.
    name.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + name.toUtf8() + "\"" + crlf;
    // The type is worked out from the name as given, not from the cleaned copy or from the bytes.
    body += "Content-Type: " + _mime(fileName).toUtf8() + crlf + crlf;
    // The file goes in as raw bytes, with no text conversion, so zero bytes and line ends inside
    // it are kept.
    body += bytes;
    // The line break before the delimiter belongs to the delimiter, not to the file. The two
    // dashes after the boundary mark the end of the whole body.
    body += crlf + "--" + boundary + "--" + crlf;
    return body;
}

// The header carries the bare boundary; the two extra dashes in front of each delimiter are added
// only in the body.
QString multipartType(const QByteArray &boundary)
{
    return QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
}

QString _mime(const QString &fileName) { return NetKit::contentTypeFor(fileName); }

// Names a file extension from the first bytes, for a document that arrives without a file name. It
// is a quick guess from two bytes per format and does not prove that the file is well formed.
QString _sniff(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    // The cast matters: where char is signed, a byte such as 0x89 would read as a negative number
    // and the comparison would fail.
    auto at = [&bytes](qsizetype i) { return quint8(bytes.at(i)); };
    // In each test the length comes first, so at() is not called past the end of a short or empty
    // download.
    if (n > 4 && at(0) == 0x25 && at(1) == 0x50)
        return QStringLiteral("pdf");
    if (n > 3 && at(0) == 0x89 && at(1) == 0x50)
        return QStringLiteral("png");
    if (n > 2 && at(0) == 0xFF && at(1) == 0xD8)
        return QStringLiteral("jpg");
    // The byte at index 8 is read here, which is why this format needs at least 12 bytes.
    if (n > 11 && at(0) == 0x52 && at(8) == 0x57)
        return QStringLiteral("webp");
    // Short, empty and unrecognised content ends up here and still gets a usable file name.
    return QStringLiteral("bin");
}

qint64 microsNow()
{
    // A clock set through setMicrosClockForTests takes the place of the system time, which makes
    // upload boundaries predictable.
    if (const auto &clock = clockHook())
        return clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Passing an empty function brings the system clock back.
void setMicrosClockForTests(std::function<qint64()> clock) { clockHook() = std::move(clock); }

} // namespace Online

// ---- The page ------------------------------------------------------------------------------------

HospitalVerificationScreen::HospitalVerificationScreen(DesktopApi *api, std::optional<QString> organizationId,
                                                       QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gate receives a factory, not a finished page. _VerifyBody starts its first load in its
    // constructor, so this page sends no verification request until the gate calls the factory.
    // The relock callback handed in lets the body give control back to the gate when the session
    // ends.
    layout->addWidget(new _OnlineGate(api, QStringLiteral("Hospital verification"),
                                      [api, organizationId](_OnlineGate::Relock relock) -> QWidget * {
                                          return new _VerifyBody(api, std::move(relock), organizationId);
                                      }));
}

_VerifyBody::_VerifyBody(DesktopApi *api, std::function<void()> relock, std::optional<QString> organizationId,
                         QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_relock(std::move(relock)), m_organizationId(std::move(organizationId))
{
    // The five fields live as long as the page: every panel shows the same ones, so what was typed
    // survives a redraw.
    constexpr int kFieldWidth = 420;
    m_number = tf({.width = kFieldWidth});
    m_number->setObjectName(QStringLiteral("verify-number"));
    m_expiry = tf({.width = kFieldWidth});
    m_expiry->setObjectName(QStringLiteral("verify-expiry"));
    m_receivedFrom = tf({.hint = QStringLiteral("Name of the person who handed it over"), .width = kFieldWidth});
    m_receivedFrom->setObjectName(QStringLiteral("verify-received-from"));
    m_receivedAt = tf({.width = kFieldWidth});
    m_receivedAt->setObjectName(QStringLiteral("verify-received-at"));
    m_note = tf({.width = kFieldWidth});
    m_note->setObjectName(QStringLiteral("verify-note"));
    // These are the three fields _canUpload looks at. Typing in them only switches the button; a
    // full redraw on each key press is not needed. The date received and the note are optional and
    // need no such link.
    for (TextField *field : {m_number, m_expiry, m_receivedFrom})
        connect(field, &TextField::textChanged, this, [this] { updateUploadButton(); });
    // The page owns the fields while no panel shows them.
    for (TextField *field : {m_number, m_expiry, m_receivedFrom, m_receivedAt, m_note})
        field->setParent(this);

    QVBoxLayout *page = scrollingPage(this);
    // The slot has to exist before the first render(), which puts the view into it.
    m_slot = KitLayout::slot(page);
    page->addStretch(1);
    // With neither data nor an error yet, this first drawing shows the progress bar while the load
    // runs.
    render();
    spawn(this, _load());
}

_VerifyBody::~_VerifyBody() = default;

// The page's requests all pass this query, so reading, uploading and review steps name the same
// organisation. Without an id the query stays empty.
Query _VerifyBody::_q() const
{
    Query q;
    if (m_organizationId)
        q.add(QStringLiteral("organizationId"), *m_organizationId);
    return q;
}

// Awaits a request and gives its value, or none after leaving the failure's text in m_error.
// Success does not clear an older error; _load does that. A load passes its ticket so that an
// overtaken one stays silent, while other requests pass none and their errors are always kept.
template<typename T>
QCoro::Task<std::optional<T>> _VerifyBody::_try(QCoro::Task<T> request, std::optional<LoadTicket::Ticket> load)
{
    std::optional<QString> error;
    // Cleared at the start of each request, so the flag speaks only of the latest one. A caller
    // has to read it before it sends another.
    m_uncertain = false;
    try {
        auto running = guarded(this, std::move(request));
        T value = co_await std::move(running);
        co_return std::optional<T>(std::move(value));
    } catch (const ScreenClosed &) {
        // Passed on and not turned into an error text: the caller then stops at its own co_await
        // and does not go on to draw on a page that has closed.
        throw;
    } catch (const ApiException &e) {
        // The session has ended: the gate takes the page away first; the message is set all the
        // same, on a page no longer shown.
        if (e.code == QLatin1String("REVIEW_LOCKED") && m_relock)
            m_relock();
        error = clipText(e.message);
    } catch (const ApiTransportError &e) {
        // Only a transport failure can leave the outcome open; an ApiException is an answer from
        // the service, so the flag stays false for it.
        m_uncertain = e.uncertain;
        error = Online::_err(std::current_exception());
    } catch (...) {
        error = Online::_err(std::current_exception());
    }
    // A load that a newer one has overtaken has nothing to say, its failure included.
    if (!load || m_loads.isNewest(*load))
        m_error = std::move(error);
    // None tells the caller that the request failed. Drawing the error is left to the caller,
    // since nothing is rendered here.
    co_return std::nullopt;
}

QCoro::Task<void> _VerifyBody::_load()
{
    // The newest load wins: an older reply arriving last must not put back what a later load
    // (after an upload) has replaced.
    const LoadTicket::Ticket ticket = m_loads.take();
    std::optional<json::object> reply = co_await _try(call(QStringLiteral("GET"), ApiPath("/api/desktop/online/any/network/hospital-verification"), _q()), ticket);
    // An overtaken load leaves without drawing and without settled(); the newer load takes care of
    // both.
    if (!m_loads.isNewest(ticket))
        co_return;
    // A failed load keeps the earlier data, so the cards stay on the page with the error above
    // them.
    if (reply) {
        m_data = std::move(*reply);
        m_error.reset();
    }
    render();
    Q_EMIT settled();
}

// Runs one write with the buttons that heed m_busy disabled, then shows the toast and loads again,
// or shows the error. The request comes as a function so that nothing is created before the busy
// state has been drawn.
QCoro::Task<void> _VerifyBody::_post(std::function<QCoro::Task<json::object>()> request, QString message)
{
    m_busy = true;
    render();
    const std::optional<json::object> done = co_await _try(request());
    // The flag is cleared before the redraw, because the buttons take their enabled state from it
    // while they are being built.
    m_busy = false;
    render();
    if (done) {
        toast(message);
        // The load draws the new state and emits settled() itself, so this path does not emit it a
        // second time.
        co_await _load();
        co_return;
    }
    co_await checkUnanswered();
    Q_EMIT settled();
}

QCoro::Task<void> _VerifyBody::checkUnanswered()
{
    // Read before _load below, whose own request resets the flag. A refusal the service did answer
    // stops here and keeps its error text.
    if (!m_uncertain)
        co_return;
    // The write went out and its answer did not come back: it may have been done. The page shows
    // what the service holds now, and says so.
    co_await _load();
    // A load that succeeds clears m_error, so the last argument is true when the reload left no
    // error. For example, a lost reply followed by a good load passes true. The text is set after
    // the load, which would otherwise wipe it, and so needs one more redraw.
    m_error = uncertainOutcomeText(WriteCheck(), std::nullopt, !m_error.has_value());
    render();
}

// Takes the item by value, since the redraws and loads during the upload replace the data it was
// drawn from.
QCoro::Task<void> _VerifyBody::_upload(json::object item)
{
    if (!m_chosen)
        co_return;
    // A file can be picked and still have no bytes, when reading it failed. The panel stays open
    // so that another file can be chosen.
    if (!m_chosen->bytes) {
        m_error = QStringLiteral("Could not read the chosen file.");
        render();
        Q_EMIT settled();
        co_return;
    }
    const J it(item);
    QList<Field> fields{{QStringLiteral("credentialType"), it["credentialType"].str()}};
    const QList<QPair<QString, TextField *>> typed{{QStringLiteral("credentialNumber"), m_number},
                                                   {QStringLiteral("expiryDate"), m_expiry},
                                                   {QStringLiteral("receivedFrom"), m_receivedFrom},
                                                   {QStringLiteral("receivedAt"), m_receivedAt},
                                                   {QStringLiteral("receivedNote"), m_note}};
    // Blank fields are left out of the body altogether: a note of three spaces trims to nothing
    // and sends no receivedNote part.
    for (const auto &[name, field] : typed)
        if (const QString value = field->text().trimmed(); !value.isEmpty())
            fields.append({name, value});
    const QString status = it["status"].str();
    // The old document is named only when this upload takes its place. A REJECTED item whose
    // credential has id "c7" sends replacesCredentialId=c7; a MISSING item sends no such field.
    if (const auto credential = objectOf(it["credential"]);
        credential && (status == QLatin1String("REJECTED") || status == QLatin1String("EXPIRED") || status == QLatin1String("VERIFIED")))
        fields.append({QStringLiteral("replacesCredentialId"), J(*credential)["id"].str()});

    // One boundary serves the body and the content type below; asking the clock twice could give
    // two different ones.
    const QByteArray boundary = boundaryAt(microsNow());
    QByteArray body = multipartBody(boundary, fields, m_chosen->name, *m_chosen->bytes);
    m_busy = true;
    render();
    const std::optional<json::object> done =
        co_await _try(api()->sendRaw(ApiPath("/api/desktop/online/any/network/hospital-verification/documents"), std::move(body),
                                      multipartType(boundary), _q()));
    m_busy = false;
    // After a failure the panel, the chosen file and the typed text all stay, so the user can try
    // again without filling them in anew.
    if (!done) {
        render();
        co_await checkUnanswered();
        Q_EMIT settled();
        co_return;
    }
    toast(QStringLiteral("Document uploaded - awaiting review by a VELTORA reviewer"));
    // Closes the panel and drops the file at once, before the load brings the item's new status.
    // The typed text is left for _openPanel to clear.
    m_openType.reset();
    m_chosen.reset();
    render();
    co_await _load();
}

// Fetches the stored document, writes it to a private file and opens it with the system's viewer.
// It does not set m_busy, so the rest of the page stays usable meanwhile.
QCoro::Task<void> _VerifyBody::_view(QString credentialId)
{
    const std::optional<QByteArray> bytes = co_await _try(
        api()->sendBytes(ApiPath("/api/desktop/online/any/network/provider-credentials/{}/document", credentialId), _q()));
    // _try has already set the error text; the redraw is what makes it visible.
    if (!bytes) {
        render();
        Q_EMIT settled();
        co_return;
    }
    QString path;
    try {
        // The program's own folder, not the shared temporary one, where another user could
        // plant a file under the name first.
        path = QDir(privateTempDir())
                   .filePath(QStringLiteral("hospital-document-") + fileSafeId(credentialId) + QLatin1Char('.') + _sniff(*bytes));
        // QSaveFile writes to a temporary file and puts it under the final name only in commit(),
        // so a failed write does not leave half a document there.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Access is narrowed to the owner before the first byte is written, so the content is not
        // readable by others even for a moment.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A short write counts as a failure just like a failed commit; both end in the catch below
        // and appear as the page's error.
        if (file.write(*bytes) != bytes->size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (...) {
        m_error = Online::_err(std::current_exception());
        render();
        Q_EMIT settled();
        co_return;
    }
    // When no viewer opens the file, the toast says where it lies, so the user can still reach it.
    if (!openFileQuietly(path))
        toast(QStringLiteral("Saved to ") + QDir::toNativeSeparators(path));
    Q_EMIT settled();
}

// One panel is open at a time because all of them share the same five fields. The file and the
// texts are cleared first, so that nothing entered for one document is sent with another.
void _VerifyBody::_openPanel(const QString &credentialType)
{
    m_openType = credentialType;
    m_chosen.reset();
    for (TextField *field : {m_number, m_expiry, m_receivedFrom, m_receivedAt, m_note})
        field->setText(QString());
    render();
}

QCoro::Task<void> _VerifyBody::_choose()
{
    // The kit is a local of the coroutine, so it lives until the file dialog has been answered.
    NetKit net(this);
    std::optional<PickedFile> picked = co_await net.pickDoc();
    // Cancelling the dialog keeps a file that was chosen earlier.
    if (!picked)
        co_return;
    m_chosen = std::move(*picked);
    render();
}

// Decides whether the upload button is enabled, both when the panel is drawn and on each change of
// the three watched fields. Only blanks are looked for; the form of the date is not checked here.
bool _VerifyBody::_canUpload(const json::object &item) const
{
    if (m_busy || !m_chosen)
        return false;
    // Someone uploading on a hospital's behalf has to say who handed the document over; the
    // hospital itself is not asked.
    const bool platform = m_data && J(*m_data)["viewer"]["platform"].flag();
    if (platform && m_receivedFrom->text().trimmed().isEmpty())
        return false;
    // Number and expiry count together: with "A1" as the number and an empty expiry date, the
    // button stays off.
    if (J(item)["needsExpiry"].flag() && (m_number->text().trimmed().isEmpty() || m_expiry->text().trimmed().isEmpty()))
        return false;
    return true;
}

void _VerifyBody::updateUploadButton()
{
    // The pointer is null while no panel is drawn. m_panelItem is the item the open panel was
    // built for.
    if (m_uploadButton)
        m_uploadButton->setEnabled(_canUpload(m_panelItem));
}

// ---- Drawing -------------------------------------------------------------------------------------

namespace {

// A full-width card holding the children in a column.
QFrame *box(const QList<QWidget *> &children)
{
    QWidget *content = column(10);
    // Null entries are skipped, so a caller may pass an optional part without testing it.
    for (QWidget *child : children)
        if (child)
            columnOf(content)->addWidget(child);
    return webCard(content, 16);
}

// The label, ": " and the control in a row.
QWidget *line(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kitText(label + QStringLiteral(": "), TextRole::Hint));
    layout->addWidget(control);
    // The stretch takes the spare width and keeps label and control together on the left.
    layout->addStretch(1);
    return row;
}


} // namespace

void _VerifyBody::render()
{
    // Created before the fields are moved, since moving a widget to another parent can cost it the
    // keyboard focus.
    KeepFocus keep(this);
    // The fields come back to the page before the old view goes, so deleting it spares them.
    for (TextField *field : {m_number, m_expiry, m_receivedFrom, m_receivedAt, m_note})
        field->setParent(this);
    // The old button goes away with the old view, so the pointer is cleared first; uploadPanel
    // sets it again if a panel is still open.
    m_uploadButton = nullptr;

    QWidget *view = column(16);
    QVBoxLayout *col = columnOf(view);
    const bool platform = m_data && J(*m_data)["viewer"]["platform"].flag();
    col->addWidget(wrapped(platform ? QStringLiteral("Upload the documents this hospital handed over, and start its verification "
                                                     "profile. A different VELTORA reviewer must verify them and activate the hospital.")
                                    : QStringLiteral("Your facility becomes bookable by VELTORA patients only after VELTORA reviewers "
                                                     "verify it. You cannot approve your own licence, agreement or services."),
                           TextRole::Hint));
    if (m_error) {
        QLabel *error = toneBand(*m_error, KitColors::Tones::red);
        error->setObjectName(QStringLiteral("verify-error"));
        col->addWidget(error);
    }
    // No data and no error means that the first load is still running. Later loads leave the
    // existing cards in place.
    if (!m_data && !m_error)
        col->addWidget(thinProgress(0));
    if (m_data) {
        col->addWidget(statusCard(*m_data));
        col->addWidget(documentsCard(*m_data));
    }
    // The focus is restored last, once the new view is in the slot and the fields are part of it
    // again.
    m_view = swapView(m_slot, m_view, view);
    keep.restore();
}

QWidget *_VerifyBody::statusCard(const json::object &data)
{
    const J reply(data);
    QList<QWidget *> parts;
    const bool eligible = reply["verification"]["eligible"].flag();
    parts << line(QStringLiteral("Booking eligibility"),
                  webBadge(eligible ? QStringLiteral("Verified") : QStringLiteral("Not yet eligible")));
    if (!eligible && reply["verification"]["reason"].has())
        parts << wrapped(reply["verification"]["reason"].str(), TextRole::Warn);
    parts << line(QStringLiteral("Network participation"), cell(words(reply["participation"].str()), Qt::AlignLeft, true));
    // An organisation that has not started has no profile; its status is then empty and the row
    // reads "none yet".
    const std::optional<json::object> profile = objectOf(reply["profile"]);
    const QString status = profile ? J(*profile)["networkStatus"].str() : QString();
    parts << line(QStringLiteral("Verification profile"), cell(profile ? words(status) : QStringLiteral("none yet"), Qt::AlignLeft, true));
    const J viewer = reply["viewer"];
    // Verification can be started only once: the button goes as soon as a reload brings a profile.
    if (!profile && viewer["canUpload"].flag()) {
        QPushButton *start = btn(QStringLiteral("Start verification"), [this] {
            // The inner function makes the request only when _post calls it. The body is an empty
            // JSON object, because the organisation travels in the query.
            spawn(this, _post(
                            [this] {
                                return call(QStringLiteral("POST"), ApiPath("/api/desktop/online/any/network/hospital-verification/profile"),
                                            _q(), json::value(json::object()));
                            },
                            QStringLiteral("Verification started.")));
        });
        start->setEnabled(!m_busy);
        parts << flowRow({start});
    }
    // Review steps need both a profile and a viewer who may verify; canUpload alone does not show
    // them.
    if (profile && viewer["canVerify"].flag()) {
        if (const std::optional<Transition> step = transitionFor(status)) {
            const QString id = J(*profile)["id"].str();
            // Id and step are copied into the handler, because the locals are gone by the time the
            // button is pressed. For a VERIFIED profile it posts the action ACTIVATE to that
            // profile's transition path.
            QPushButton *go = btn(step->button, [this, id, step = *step] {
                spawn(this, _post(
                                [this, id, action = step.action] {
                                    return call(QStringLiteral("POST"), ApiPath("/api/desktop/online/any/network/providers/{}/transition", id),
                                                _q(), json::value(json::object{{"action", action.toStdString()}}));
                                },
                                step.message));
            }, {.primary = true});
            go->setEnabled(!m_busy);
            QLabel *note = wrapped(QStringLiteral("Documents must be verified first. A hospital needs at least one location before it "
                                                  "can be submitted."),
                                   TextRole::Note);
            // The note takes the rest of the row, so it wraps only when the row is full.
            auto *row = new QWidget;
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(8);
            rowLayout->addWidget(go);
            rowLayout->addWidget(note, 1);
            parts << row;
        }
    }
    if (profile)
        parts << wrapped(QStringLiteral("Next: upload the documents below, review and sign the agreement, and add your services under "
                                        "Zezazocare Network, Providers. A VELTORA reviewer then verifies and activates the facility."),
                         TextRole::Hint);
    return box(parts);
}

QWidget *_VerifyBody::documentsCard(const json::object &data)
{
    const J reply(data);
    const J checklist = reply["checklist"];
    const bool hasProfile = objectOf(reply["profile"]).has_value();
    const bool complete = checklist["summary"]["complete"].flag();
    QString state;
    if (!hasProfile) {
        state = QStringLiteral("Documents missing - start verification first");
    } else {
        // The headline depends on this count first: 2 gives "Documents missing (2)". At 0 it reads
        // "Awaiting review" until the summary is complete, and then "All required documents
        // verified".
        const qint64 missing = qint64(checklist["summary"]["requiredMissing"].num());
        if (missing == 0)
            state = complete ? QStringLiteral("All required documents verified") : QStringLiteral("Awaiting review");
        else
            state = QStringLiteral("Documents missing (") + QString::number(missing) + QLatin1Char(')');
    }
    // The colour follows the complete flag alone, so everything short of complete is amber.
    QLabel *stateLabel = cell(state, Qt::AlignRight, false, complete ? KitColors::FigureHues::green : KitColors::amberInk);
    stateLabel->setObjectName(QStringLiteral("verify-documents-state"));
    QList<QWidget *> parts{flowRow({kitText(QStringLiteral("Documents"), TextRole::ListTitle), stateLabel})};

    if (!checklist["requests"].objects().empty()) {
        QWidget *asked = column(4);
        columnOf(asked)->addWidget(cell(QStringLiteral("VELTORA has asked for more documents"), Qt::AlignLeft, true));
        for (const json::object &request : checklist["requests"].objects()) {
            const QString type = J(request)["credentialType"].str();
            // The type code stands in as the label when no checklist item carries that type;
            // otherwise the first match gives the readable one.
            QString label = type;
            for (const json::object &item : checklist["items"].objects())
                if (J(item)["credentialType"].str() == type) {
                    label = J(item)["label"].str();
                    break;
                }
            columnOf(asked)->addWidget(wrapped(_cap(label) + QStringLiteral(": ") + J(request)["reason"].str(), TextRole::Body));
        }
        QFrame *card = webCard(asked, 12);
        tintCard(card, KitColors::Tones::amber);
        card->setObjectName(QStringLiteral("verify-requests"));
        parts << card;
    }
    // Without a profile the items are not drawn, even if the reply holds some.
    if (!hasProfile) {
        parts << wrapped(QStringLiteral("The checklist opens once verification has been started."), TextRole::Hint);
    } else {
        for (const json::object &item : checklist["items"].objects())
            parts << _item(item, data);
    }
    return box(parts);
}

QWidget *_VerifyBody::_item(const json::object &item, const json::object &data)
{
    const J it(item);
    const J viewer = J(data)["viewer"];
    const QString type = it["credentialType"].str();
    const QString status = it["status"].str();
    QWidget *block = column(6);
    block->setObjectName(QStringLiteral("verify-item-") + type);
    QVBoxLayout *col = columnOf(block);
    col->addWidget(kitRule());

    QLabel *title = kitText(_cap(it["label"].str()), TextRole::ListTitle);
    // An item that is not required is labelled as requested, the other reason a document appears
    // in the list.
    QLabel *kind = kitText(it["required"].flag() ? QStringLiteral("  (required)") : QStringLiteral("  (requested)"), TextRole::Note);
    const auto [badgeText, tone] = badgeFor(status);
    QLabel *badge = webBadge(badgeText, tone.bg, tone.fg, false);
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(title);
    head->addWidget(kind);
    head->addStretch(1);
    head->addWidget(badge);
    col->addLayout(head);

    const std::optional<json::object> credential = objectOf(it["credential"]);
    if (credential) {
        const J c(*credential);
        QStringList lines{QStringLiteral("Uploaded ") + _day(c["createdAt"]) + QStringLiteral(" by ")
                          + (c["uploadedByName"].has() ? c["uploadedByName"].str() : QStringLiteral("unknown")) + QStringLiteral(" - ")
                          + (c["uploadedOnBehalf"].flag() ? QStringLiteral("VELTORA platform, on the hospital's behalf")
                                                          : QStringLiteral("the hospital"))};
        if (c["expiryDate"].has())
            lines << QStringLiteral("Expires ") + _day(c["expiryDate"]);
        // The reason is read from the credential itself, not from the item's status, and appears
        // only when the reviewer left notes.
        if (c["verificationStatus"].str() == QLatin1String("REJECTED") && c["verificationNotes"].has())
            lines << QStringLiteral("Rejected: ") + c["verificationNotes"].str() + QStringLiteral(". Upload a replacement.");
        col->addWidget(wrapped(lines.join(QLatin1Char('\n')), TextRole::Note));
    }

    QList<QWidget *> buttons;
    if (credential) {
        const QString id = J(*credential)["id"].str();
        QPushButton *view = btn(QStringLiteral("View"), [this, id] { spawn(this, _view(id)); });
        view->setEnabled(!m_busy);
        buttons << view;
    }
    // With no panel open m_openType is empty and equals no type, so this is false for each item.
    const bool open = m_openType == type;
    // UPLOADED is left out: a document waiting for review cannot be replaced from here until it
    // has been decided on. An unknown status offers no upload either.
    const bool replaceable = status == QLatin1String("MISSING") || status == QLatin1String("REJECTED")
                             || status == QLatin1String("EXPIRED") || status == QLatin1String("VERIFIED");
    // The button is hidden while its own panel is open, because pressing it again would clear what
    // has been typed.
    if (viewer["canUpload"].flag() && replaceable && !open)
        buttons << btn(status == QLatin1String("MISSING") ? QStringLiteral("Upload") : QStringLiteral("Upload replacement"),
                       [this, type] { _openPanel(type); });
    if (!buttons.isEmpty())
        col->addWidget(flowRow(buttons));
    if (open)
        col->addWidget(uploadPanel(item, viewer["platform"].flag()));
    return block;
}

QWidget *_VerifyBody::uploadPanel(const json::object &item, bool platform)
{
    // Kept so that updateUploadButton can judge the same item later, when typing changes a field
    // without a redraw.
    m_panelItem = item;
    const bool needsExpiry = J(item)["needsExpiry"].flag();
    const QString star = needsExpiry ? QStringLiteral(" *") : QString();
    QWidget *panel = noteBox(8, QMargins(12, 10, 12, 10));
    panel->setObjectName(QStringLiteral("verify-panel"));
    QVBoxLayout *col = columnOf(panel);
    // The shared field is placed in this panel; render() takes it back to the page before the
    // panel is deleted.
    col->addWidget(KitLayout::labelled(*this, QStringLiteral("Document number") + star, m_number));
    col->addWidget(KitLayout::labelled(*this, QStringLiteral("Expiry date (YYYY-MM-DD)") + star, m_expiry));
    // For a hospital's own upload these three fields are not shown. _openPanel has emptied them,
    // so _upload adds no parts for them.
    if (platform) {
        col->addWidget(KitLayout::labelled(*this, QStringLiteral("Received from *"), m_receivedFrom));
        col->addWidget(KitLayout::labelled(*this, QStringLiteral("Date received (YYYY-MM-DD)"), m_receivedAt));
        col->addWidget(KitLayout::labelled(*this, QStringLiteral("Note (how it was received, offline)"), m_note));
    }
    QPushButton *choose = btn(QStringLiteral("Choose file (PDF, JPG, PNG or WebP)"), [this] { spawn(this, _choose()); });
    auto *chosen = new OneLineLabel(m_chosen ? m_chosen->name : QStringLiteral("No file chosen"));
    chosen->setObjectName(QStringLiteral("verify-chosen"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(choose);
    fileRow->addWidget(chosen, 1);
    col->addLayout(fileRow);
    // The handler holds its own copy of the item, independent of m_data, which a load may replace
    // while the panel is on show.
    m_uploadButton = btn(QStringLiteral("Upload"), [this, item] { spawn(this, _upload(item)); }, {.primary = true});
    m_uploadButton->setObjectName(QStringLiteral("verify-upload"));
    // Sets the state for this drawing, with m_busy and the chosen file taken into account; later
    // typing goes through updateUploadButton.
    m_uploadButton->setEnabled(_canUpload(item));
    QPushButton *cancel = btn(QStringLiteral("Cancel"), [this] {
        // The chosen file and the fields stay until a panel is opened again.
        m_openType.reset();
        render();
    });
    col->addWidget(flowRow({m_uploadButton, cancel}));
    col->addWidget(wrapped(QStringLiteral("The file is scanned, stored privately and reviewed by a separate VELTORA reviewer before "
                                          "it counts."),
                           TextRole::Note));
    return panel;
}
