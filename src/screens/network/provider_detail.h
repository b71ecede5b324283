// One partner provider inside the partner providers tab: its header with status and eligibility,
// the status actions, and the sections (overview with the hospital link, the profile form and the
// representatives; locations; credentials; agreements; services; status; eligibility).
#pragma once

#include "core/json.h"
#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class AgreementsTab;
class InstitutionLinkPanel;
class ProviderServicesPanel;
class QVBoxLayout;
namespace Network {
struct ProviderStep;
}

class ProviderDetail : public QWidget, public WebKit, public NetKit
{
    Q_OBJECT
public:
    // `canVerify`: the viewer may verify providers (the context's `canVerify`), which widens the
    // status actions and shows "Review" on pending credentials. Starts loading at once.
    ProviderDetail(DesktopApi *api, QString providerId, bool canVerify, QWidget *parent = nullptr);
    ~ProviderDetail() override;

    const QString &providerId() const { return m_providerId; }
    // The record shown (none before the first load) and the section on show.
    const std::optional<json::object> &provider() const { return m_provider; }
    const QString &section() const { return m_section; }
    void showSection(const QString &key);
    // A terminated provider: nothing can be changed.
    bool readOnly() const;

    // Reads the record and its credentials again (both must come).
    QCoro::Task<void> load();
    // Reloads without waiting, and tells the tab to reload its list.
    void afterChange();
    // The dialogs of the sections; each ends once its dialog has closed.
    QCoro::Task<void> transition(Network::ProviderStep step);
    QCoro::Task<void> editLocation(std::optional<json::object> existing);
    QCoro::Task<void> upload(std::optional<json::object> previous);
    QCoro::Task<void> invite();
    QCoro::Task<void> saveProfile();

Q_SIGNALS:
    // "All providers" (or "Back" under a load failure): the tab shows its list again.
    void back();
    // After every successful change: the tab reloads its list.
    void changed();
    // Tests: the view was drawn again.
    void redrawn();

private:
    void render();
    // After a write whose answer was lost: the record (or the credentials) read again, and whether
    // `judge` finds the write there.
    WriteCheck readBack(QString what, std::function<bool(const json::object &record)> judge);
    WriteCheck readBackCredentials(QString what, std::function<bool(const Records &credentials)> judge);
    QCoro::Task<std::optional<bool>> judgeRecord(std::function<bool(const json::object &)> judge);
    QCoro::Task<std::optional<bool>> judgeCredentials(std::function<bool(const Records &)> judge);
    QWidget *header();
    QWidget *statusActions();
    QWidget *overview();
    QWidget *representatives();
    QWidget *locations();
    QWidget *credentials();
    QWidget *statusSection();
    QWidget *eligibility();
    QWidget *agreements();
    QCoro::Task<void> review(json::object credential);

    QString m_providerId;
    bool m_canVerify;
    std::optional<json::object> m_provider;
    Records m_credentials;
    std::optional<QString> m_error;
    QString m_section = QStringLiteral("overview");
    QHash<QString, TextField *> m_controllers;
    bool m_hidden = false;
    QPointer<InstitutionLinkPanel> m_link;
    QString m_linkKey;
    // SERVICES: made when the section is shown, dropped when another is (a fresh one loads anew).
    QPointer<ProviderServicesPanel> m_services;
    QWidget *servicesPanel();
    QPointer<AgreementsTab> m_agreements;
    QString m_agreementsKey;
    BusyGuard m_saving;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
