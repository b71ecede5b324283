// A hospital's way through the network's verification, behind the online gate: whether it may
// receive bookings, its participation, the state of its verification profile and the checklist of
// documents the network asks for; the viewer starts the profile, uploads each document, opens an
// uploaded one and moves the profile through its review steps. Opened from the home screen it
// works for the user's own hospital; opened by the platform console for a hospital, every request
// names that hospital (organizationId).
//
// Also the upload body the online pages share: a multipart body whose boundary is made per upload,
// `_mime` (the part's content type by the file's ending) and `_sniff` (a fetched document's
// extension by its first bytes).
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace Online {

// One text part of an upload: the field's name and its value.
using Field = QPair<QString, QString>;

// The boundary of an upload made at `micros` (microseconds since 1970-01-01 UTC).
QByteArray boundaryAt(qint64 micros);
// The upload's bytes: one part per field in order, then the file part "file" with the file's
// name (without double quotes, carriage returns or line feeds) and `_mime` of the name as picked.
QByteArray multipartBody(const QByteArray &boundary, const QList<Field> &fields, const QString &fileName,
                         const QByteArray &bytes);
// The request's content type for the boundary.
QString multipartType(const QByteArray &boundary);
// The content type of a file by its name's ending, in any case: pdf, png, webp, else jpeg.
QString _mime(const QString &fileName);
// The extension of a fetched document by its first bytes: pdf, png, jpg, webp, else bin.
QString _sniff(const QByteArray &bytes);
// Microseconds since 1970-01-01 UTC now: the uploads' clock.
qint64 microsNow();
// Tests fix the uploads' clock; an empty function gives the system clock back.
void setMicrosClockForTests(std::function<qint64()> clock);

} // namespace Online

// The page the home screen and the platform console open: the online gate around the body.
class HospitalVerificationScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HospitalVerificationScreen(DesktopApi *api, std::optional<QString> organizationId = std::nullopt,
                                        QWidget *parent = nullptr);
};

// The page's body, built afresh after every unlock.
class _VerifyBody : public QWidget, public WebKit
{
    Q_OBJECT
public:
    _VerifyBody(DesktopApi *api, std::function<void()> relock, std::optional<QString> organizationId,
                QWidget *parent = nullptr);
    ~_VerifyBody() override;

    // ---- State, as shown ------------------------------------------------------------------
    const std::optional<json::object> &_data() const { return m_data; }
    const std::optional<QString> &_error() const { return m_error; }
    const std::optional<QString> &_openType() const { return m_openType; }
    bool _busy() const { return m_busy; }
    const std::optional<PickedFile> &_chosen() const { return m_chosen; }
    // The organisation query every request carries (empty for the user's own hospital).
    Query _q() const;
    // Whether the open panel's "Upload" may be pressed now.
    bool _canUpload(const json::object &item) const;

    // ---- Actions ---------------------------------------------------------------------------
    QCoro::Task<void> _load();
    // Runs one write (the profile start, a review step) with the busy flag; its message and a
    // reload on success.
    QCoro::Task<void> _post(std::function<QCoro::Task<json::object>()> request, QString message);
    QCoro::Task<void> _upload(json::object item);
    QCoro::Task<void> _view(QString credentialId);
    void _openPanel(const QString &credentialType);
    QCoro::Task<void> _choose();

Q_SIGNALS:
    void settled(); // a load or an action has ended and the page shows its outcome

private:
    // Runs one request; a failure goes to the error box (REVIEW_LOCKED relocks first) and
    // answers none. A load passes its ticket: once overtaken, it leaves the error box alone.
    template<typename T>
    QCoro::Task<std::optional<T>> _try(QCoro::Task<T> request, std::optional<LoadTicket::Ticket> load = std::nullopt);
    // After a write whose answer did not arrive: reloads and says the outcome is not known.
    QCoro::Task<void> checkUnanswered();
    void render();
    QWidget *statusCard(const json::object &data);
    QWidget *documentsCard(const json::object &data);
    QWidget *_item(const json::object &item, const json::object &data);
    QWidget *uploadPanel(const json::object &item, bool platform);
    void updateUploadButton();

    std::function<void()> m_relock;
    std::optional<QString> m_organizationId;
    std::optional<json::object> m_data;
    std::optional<QString> m_error;
    std::optional<QString> m_openType;
    bool m_busy = false;
    bool m_uncertain = false; // the last request's answer did not arrive after it went out
    std::optional<PickedFile> m_chosen;
    LoadTicket m_loads;

    TextField *m_number;
    TextField *m_expiry;
    TextField *m_receivedFrom;
    TextField *m_receivedAt;
    TextField *m_note;
    QVBoxLayout *m_slot;
    QWidget *m_view = nullptr;
    QPushButton *m_uploadButton = nullptr;
    json::object m_panelItem; // the item whose panel is open, as last drawn
};
