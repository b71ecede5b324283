// The healthcare network page: the organisation's network switch and, while the network is on,
// the bar of fifteen tabs with the current tab's view under it.
#pragma once

#include "core/api/api_path.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QHash>

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class RecordsTable;
class TextField;
class QVBoxLayout;
class Switch;

namespace Network {
// A tab that another part of the network area hosts (partner providers, hospitals … AI advisory):
// built with the client and the record to focus (the partner provider or referral the page was
// sent to; none for the other tabs). Without a factory the tab shows a page naming it.
using HostedTab = std::function<QWidget *(DesktopApi *api, const std::optional<QString> &focus)>;
// Fills the factory of tab `index` (5 to 14); an empty one clears it.
void setHostedTab(int index, HostedTab factory);
} // namespace Network

class ZezazocareNetworkScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ZezazocareNetworkScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~ZezazocareNetworkScreen() override;

    // Switches to the tab of a navigation key, focusing the record of the id where the tab takes
    // one; a key outside the tab table changes nothing.
    void _go(const QString &key, const std::optional<QString> &id = std::nullopt);
    // The switch's handler.
    QCoro::Task<void> _toggle(bool enabled);

    // ---- The practitioner register and detail (network_practitioners.cpp) -----------------------
    // The register's query: "status=<code>" and "q=<trimmed text>" when set; empty when neither is.
    static Query registerQuery(const QString &status, const QString &search);
    // The actions a network status offers, as (code, label) in their order.
    static QList<QPair<QString, QString>> statusActions(const QString &networkStatus);
    // The profile's PATCH body from the fields as typed; none (with the toast's text) when the
    // fee is not a number.
    struct ProfileForm
    {
        QString legalName, phone, specialty, subspecialty, registrationNumber, regulatoryBody, qualifications, currentWorkplaces,
            languages, consultationFee;
        bool telemedicine = false;
    };
    static std::optional<json::object> profileBody(const ProfileForm &form, QString *problem);
    QCoro::Task<void> _load();
    QCoro::Task<void> _create();
    // Opens a practitioner's detail over the page (any tab); the register reloads when it closes.
    QCoro::Task<void> _open(QString practitionerId);

    // ---- The credential review queue (network_review.cpp) -----------------------------------------
    QCoro::Task<void> _loadReview();
    QCoro::Task<void> _decide(QString credentialId, QString action);

    std::optional<bool> enabled() const { return m_enabled; }
    int tab() const { return m_tab; }
    std::optional<QString> providerFocus() const { return m_providerFocus; }
    std::optional<QString> referralFocus() const { return m_referralFocus; }
    // The current tab's view (none while the network is off or not yet read).
    QWidget *currentView() const { return m_view; }

    const std::optional<Records> &practitioners() const { return m_practitioners; }
    const std::optional<Records> &reviewQueue() const { return m_reviewQueue; }

Q_SIGNALS:
    void statusRead();          // the status call has answered or failed
    void toggled();             // a switch change has ended
    void practitionersLoaded(); // a register load has ended
    void reviewLoaded();        // a review queue load has ended
    void detailShown();         // a practitioner's detail dialog is open

private:
    QCoro::Task<void> _flag();
    void selectTab(int index);
    // Ends the shown view (its timers stopped, the organisation scope cleared) and builds the
    // current tab's view in its place.
    void replaceView();
    QWidget *buildView(int index);
    void render();
    QWidget *_practitioners();
    void renderRegister();
    QWidget *_reviewTab();
    void renderReview();
    // The detail's body, built again at each of its redraws.
    struct Detail;
    QWidget *detailBody(const std::shared_ptr<Detail> &detail, std::function<void()> redraw, std::function<void()> close);
    QCoro::Task<void> saveProfile(std::shared_ptr<Detail> detail);
    QCoro::Task<void> invite(std::shared_ptr<Detail> detail, std::function<void()> redraw);
    QCoro::Task<void> upload(std::shared_ptr<Detail> detail, std::function<void()> close);
    QCoro::Task<void> transition(std::shared_ptr<Detail> detail, QString action, QString label, std::function<void()> close);

    std::optional<QString> m_error;
    std::optional<QString> m_providerFocus;
    std::optional<QString> m_referralFocus;
    std::optional<bool> m_enabled;
    bool m_switching = false;
    int m_tab = 1;
    std::optional<Records> m_practitioners;
    QString m_status;
    LoadTicket m_registerLoads;
    std::optional<Records> m_reviewQueue;
    QHash<QString, TextField *> m_reviewNotes; // owned by the page, moved into each drawing
    std::optional<QString> m_reviewError;
    std::optional<QString> m_deciding;
    bool m_reviewAsked = false;
    BusyGuard m_uploading; // one upload at a time: a second press would store a second credential
    BusyGuard m_inviting;  // one invitation at a time: a second press would send a second e-mail
    NetKit m_net;

    MessageBar *m_message;
    QWidget *m_loading;
    QWidget *m_card;
    QLabel *m_stateWord;
    Switch *m_switch;
    QVBoxLayout *m_barHost;
    QWidget *m_bar = nullptr;
    QVBoxLayout *m_viewHost;
    QWidget *m_view = nullptr;
    // The register and the review queue: drawn by the page itself, kept across tab changes.
    QWidget *m_registerPage = nullptr;
    TextField *m_search = nullptr;
    QWidget *m_registerLoading = nullptr;
    QLabel *m_noPractitioners = nullptr;
    RecordsTable *m_register = nullptr;
    QWidget *m_reviewPage = nullptr;
    QVBoxLayout *m_reviewHost = nullptr;
    QWidget *m_reviewDrawn = nullptr;
};
