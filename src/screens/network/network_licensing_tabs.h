// The network page's licensing and contracts tabs: licence monitoring with the appointments that
// lapsed credentials affect (network_licensing_tab.cpp), and the practitioners' contracts through
// their life (network_contracts_tab.cpp), which the practitioner detail also embeds.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"
#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class CardList;
class QComboBox;
class QLabel;
class QPushButton;
class RecordsTable;
class QVBoxLayout;

class LicensingTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `openPractitioner` opens a practitioner's detail (the network page's).
    LicensingTab(DesktopApi *api, std::function<void(const QString &practitionerId)> openPractitioner, QWidget *parent = nullptr);
    ~LicensingTab() override;

    // "3d overdue", "0d", "12d", "—".
    static QString daysText(const json::value *daysRemaining);
    // The summary's query: specialty, credentialType, status, expiryWindow when set, in that order.
    static Query filterQuery(const QString &specialty, const QString &credentialType, const QString &status, const QString &window);
    // "Required credentials: A (booking), B."
    static QString policySubtitle(const json::object &policy);

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadExtra();
    QCoro::Task<void> _resolve(QString appointmentId, QString decision, std::optional<QString> providerId);

    void setFilter(const QString &which, const QString &value);
    bool isBusy() const { return m_busy; }
    // The appointments needing review, painted (null while there are none), and the one choice
    // of provider, laid over the card being edited.
    CardList *appointmentList() const { return m_appointmentList; }
    QComboBox *reassignChoice() const { return m_reassignTo; }

Q_SIGNALS:
    void summaryLoaded(); // a summary load has ended
    void extraLoaded();   // the policy, appointments and options have been read

private:
    QCoro::Task<void> _do(std::function<QCoro::Task<void>()> action, QString done);
    QCoro::Task<void> setPolicy(bool required);
    void renderSummary();
    void renderExtra();
    // Lays the one provider choice over the appointment's card and opens it.
    void chooseProvider(const json::object &appointment);

    std::function<void(const QString &)> m_openPractitioner;
    std::optional<json::object> m_summary;
    std::optional<json::object> m_policy;
    std::optional<QString> m_error;
    bool m_busy = false;
    QString m_specialty, m_credentialType, m_state, m_window;
    SharedRecords m_rows = std::make_shared<const Records>();
    Records m_appointments;
    Records m_options;
    QHash<QString, QString> m_choices;      // appointment id → chosen provider id
    QHash<QString, QString> m_optionNames;  // provider id → name
    QString m_choosing;                     // the appointment the choice is laid over
    LoadTicket m_loads;

    QPushButton *m_runCheck;
    QLabel *m_errorLine;
    QWidget *m_loading;
    QVBoxLayout *m_summaryHost;
    QWidget *m_summaryDrawn = nullptr;
    RecordsTable *m_table;
    QLabel *m_noRows;
    QVBoxLayout *m_extraHost;
    QWidget *m_extraDrawn = nullptr;
    QComboBox *m_reassignTo;
    CardList *m_appointmentList = nullptr;
};

class ContractsTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // Without a practitioner, every contract of the organisation with a status filter; with one,
    // that practitioner's contracts and "New contract".
    ContractsTab(DesktopApi *api, std::optional<QString> practitionerId = std::nullopt, QWidget *parent = nullptr);
    ~ContractsTab() override;

    // The steps a contract's status offers, in their order.
    static QStringList steps(const json::object &contract);

    QCoro::Task<void> _load();
    // A step of a contract (its address names it); the list is read again after it.
    QCoro::Task<void> _post(ApiPath step, QString done, json::object body = {});
    QCoro::Task<void> _terminate(QString id);
    QCoro::Task<void> _signed(QString id);
    QCoro::Task<void> _create();

    CardList *cards() const { return m_cards; }

Q_SIGNALS:
    void loaded(); // a load has ended, with its list or its error

private:
    void render();
    void onStep(const json::object &contract, const QString &step);

    NetKit m_net;
    std::optional<QString> m_practitionerId;
    std::optional<Records> m_contracts;
    QString m_status;
    QString m_error;
    LoadTicket m_loads;

    QLabel *m_errorLine;
    QWidget *m_loading;
    QLabel *m_none;
    CardList *m_cards;
};
