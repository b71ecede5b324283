// Referrals and bookings of the current site: the list with each referral's status steps,
// creating internal and cross-site referrals, recording outcomes and, for the payment roles,
// collecting a booking payment.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class TableCard;

class ReferralsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ReferralsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);
    ~ReferralsScreen() override;

    // Whether the role collects booking payments.
    static bool canPay(const std::optional<QString> &role);
    // The patient line of a referral: its patientName, else "Patient " and the id's first 8.
    static QString patientLine(const json::object &referral);
    // The status badge's fill and text.
    static QPair<QColor, QColor> statusColors(const QString &status);
    // The booking types in the order the new referral offers them.
    static const Options &bookingTypes();

    QCoro::Task<void> newReferral();
    QCoro::Task<void> recordOutcome(QString id);
    QCoro::Task<void> pay(QString id);

private:
    struct Draft;
    QCoro::Task<void> init();
    QCoro::Task<void> load();
    QCoro::Task<void> setStatus(QString id, QString status);
    QCoro::Task<void> sendDraft(std::shared_ptr<Draft> draft);
    QCoro::Task<void> choosePatient(std::shared_ptr<Draft> draft);
    QCoro::Task<void> sendOutcome(QString id, QString outcome);
    QCoro::Task<void> sendPayment(QString id, QString amount, QString method, QString reference);
    QWidget *draftBody(const std::shared_ptr<Draft> &draft, const std::function<void()> &redraw);
    QString kindLine(const json::object &referral) const;
    void render();

    std::optional<QString> m_role;
    std::optional<QString> m_error;
    SharedRecords m_referrals = std::make_shared<const Records>();
    Records m_sites;
    Records m_departments;
    QString m_siteId;
    QString m_organizationId;
    QSet<QString> m_paying; // referrals whose payment is on its way
    LoadTicket m_loads;
    BusyGuard m_moving; // a status move pressed twice before its answer is sent once

    MessageBar *m_messageBar;
    TableCard *m_list;
};
