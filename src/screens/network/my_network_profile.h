// "My network profile": a network practitioner's own page. The profile and status, the contact and
// professional details to edit, whether new network bookings may reach them and why, their
// credentials with an upload, and the agreements the network sent them to read and accept. The
// records live in the online service, so the page sits behind the online password (_OnlineGate).
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class _OnlineGate;

// The page of the navigation: the gate around the practitioner's body.
class MyNetworkProfileScreen : public QWidget
{
    Q_OBJECT
public:
    explicit MyNetworkProfileScreen(DesktopApi *api, QWidget *parent = nullptr);
    _OnlineGate *gate() const { return m_gate; }

private:
    _OnlineGate *m_gate;
};

class PractitionerBody : public QWidget, public WebKit
{
    Q_OBJECT
public:
    PractitionerBody(DesktopApi *api, std::function<void()> relock, QWidget *parent = nullptr);
    ~PractitionerBody() override;

    // The editable keys with their labels, in the order of the form and of the saved body.
    static const QList<QPair<QString, QString>> &profileFields();
    // The credential types offered for an upload, in the drop-down's order.
    static const QStringList &credentialTypes();
    // A code in words: lower case, "_" as blanks, the first character upper-cased.
    static QString _words(const QString &code);
    // The saved body: the seven keys in order, texts trimmed, languages split at commas.
    static json::object _profileBody(const QHash<QString, QString> &texts);
    // The upload's text fields in order, each only when its trimmed text is not empty (the type
    // always).
    static QList<QPair<QString, QString>> _uploadFields(const QString &type, const QString &number, const QString &authority,
                                                        const QString &expiry);

    // ---- State, as shown ------------------------------------------------------------------
    const std::optional<json::object> &_profile() const { return m_profile; }
    const Records &_contracts() const { return m_contracts; }
    const std::optional<QString> &_error() const { return m_error; }
    bool _busy() const { return m_busy; }
    const std::optional<PickedFile> &_chosen() const { return m_chosen; }
    const QString &_credentialType() const { return m_type; }
    TextField *field(const QString &key) const { return m_fields.value(key); }
    TextField *numberField() const { return m_number; }
    TextField *authorityField() const { return m_authority; }
    TextField *expiryField() const { return m_expiry; }

    // ---- Actions ---------------------------------------------------------------------------
    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    QCoro::Task<void> _pick();
    QCoro::Task<void> _upload();
    // Fetches a document, saves it in the program's private temporary folder as
    // <file base>.<type by content> and opens it.
    QCoro::Task<void> _open(ApiPath path, QString fileBase);
    QCoro::Task<void> _accept(QString contractId);
    QCoro::Task<void> _viewAgreement(QString contractId);
    void _setCredentialType(const QString &type);

Q_SIGNALS:
    void settled(); // an action of the page has ended and the page shows its outcome

private:
    template<typename T>
    QCoro::Task<std::optional<T>> _try(QCoro::Task<T> request, WriteCheck check = {});
    void render();
    void renderLicensing();
    void renderCredentials();
    void renderContracts();
    TextField *_field(const QString &key, const QString &label, QWidget *&labelled);
    QLabel *_h(const QString &title);

    std::function<void()> m_relock;
    NetKit m_net;
    std::optional<json::object> m_profile;
    Records m_contracts;
    std::optional<QString> m_error;
    bool m_busy = false;
    std::optional<PickedFile> m_chosen;
    QString m_type;
    QHash<QString, bool> m_readTicks, m_authorityTicks;
    LoadTicket m_loads;

    QHash<QString, TextField *> m_fields;
    TextField *m_number, *m_authority, *m_expiry;
    QWidget *m_center;
    QLabel *m_centerError;
    QWidget *m_spinner;
    QLabel *m_errorLine;
    QWidget *m_content;
    QLabel *m_identity;
    QLabel *m_status;
    QPushButton *m_save;
    QVBoxLayout *m_licensingSlot;
    QVBoxLayout *m_credentialsSlot;
    QVBoxLayout *m_contractsSlot;
    QComboBox *m_typeBox;
    QPushButton *m_fileButton;
    QPushButton *m_uploadButton;
};
