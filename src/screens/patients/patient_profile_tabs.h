// The tabbed profile of one patient, shown by the register under the selected patient: a header
// (visits, active visit, admission, coverage, insurance), then the tabs "Visit History", "Lab
// Results", "Billing", "Accounts", "Admissions", "ADR History", and by role "HIV Care" and
// "Emails". Each tab loads its data the first time it is chosen.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "core/money.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class QVBoxLayout;
struct SectionRow;

class PatientProfileTabs : public QWidget, public WebKit
{
    Q_OBJECT
public:
    PatientProfileTabs(DesktopApi *api, json::object patient, QString role, QWidget *parent = nullptr);
    ~PatientProfileTabs() override;

    // The register shows the profile again with a patient record: another patient starts over
    // (everything of the one before is dropped, and replies still on their way for them too);
    // the same patient (its id compared as text) keeps the profile as it is.
    void setPatient(json::object patient);
    // Reads the same patient's profile again (after a write elsewhere, e.g. a new visit), on
    // the tab shown.
    void reload();
    const json::object &patient() const { return m_patient; }
    const QString &role() const { return m_role; }

    // The profile's state: what the tabs draw from.
    struct State
    {
        int _tab = 0;
        int _visitLimit = 20;
        Records _visits, _groupAccounts, _admissions, _adrs, _ledger;
        // The laboratory orders and invoices as their replies came, shown by the tabs in place.
        SharedRecords _labs = std::make_shared<const Records>(), _invoices = std::make_shared<const Records>();
        std::optional<json::object> _activeAdmission, _coverage, _insurance, _hiv;
        bool _labsLoaded = false, _billingLoaded = false, _admissionsLoaded = false, _adrLoaded = false,
             _hivLoaded = false;
        bool _accountsForbidden = false;
        bool _booted = false;
        Records _emails;
        bool _emailsLoaded = false;
        std::optional<QString> _accountsError, _ledgerError, _ledgerAccountId;
        QString _ledgerFrom, _ledgerTo, _ledgerType = QStringLiteral("ALL");
        // One loading state per load rather than one flag for all: a ledger load ending does not
        // end a tab load's "Loading…", nor the reverse.
        QSet<int> tabLoads;      // tab indexes whose load is under way
        bool ledgerLoading = false;
    };
    const State &state() const { return s; }

    // Selects a tab and loads its data once.
    void _ensure(int tab);
    // Opens (or, for the open one, closes) an account's ledger.
    void _ledgerLoad(const QString &accountId);
    void setLedgerFilters(const QString &from, const QString &to, const QString &type);

    // ---- Pure pieces (tested directly) -----------------------------------------------------
    QString _pid() const;
    static QString _esc(const json::value *value);
    static QString _esc(const QString &text);
    // The visit card's quoted preview: "…" before the closing mark at 80 characters or more.
    static QString visitPreview(const QString &preview);
    // The "Show n more of r remaining visits" text; empty when all are shown.
    static QString moreVisitsText(qsizetype count, int limit);
    // The first visit neither "CLOSED" nor "DONE"; none when there is none.
    static std::optional<json::object> activeVisit(const Records &visits);
    // The tab labels for the state and role.
    static QStringList tabLabels(const State &state, const QString &role);
    // Ledger rows passing the type and date filters.
    static Records filteredLedger(const Records &ledger, const QString &from, const QString &to, const QString &type);
    // The printed "Laboratory Results" page of the selected orders.
    static QString labPrintHtml(const json::object &patient, const Records &orders);
    // The printed HIV summary card, generated on `today`.
    static QString hivCardHtml(const json::object &summary, const QDate &today);
    static QString cd4Status(const json::value *count);

    // The pay dialog's arithmetic, exact to the cent.
    struct PaySplit
    {
        Money total;
        bool negative = false; // some field holds a negative number
        bool exceeds = false;  // the total is above the balance due plus 0.01
        bool canCharge = false;
    };
    static PaySplit paySplit(const QStringList &amounts, Money balanceDue);
    // A lab order as rows of the lab results table: its heading, its ordered tests, its first
    // result record's rows (each carrying the record's notes as `__notes`), then a note row.
    static Records labRows(const json::object &order);
    // The heading, tests and note rows drawn across the table; none for a result row.
    static std::optional<SectionRow> labSection(const json::object &row);
    // "Fill remaining" for field `index`: the new text, or none when it stays as it is.
    static std::optional<QString> fillRemaining(const QStringList &amounts, int index, Money balanceDue);

private:
    struct Private;
    friend struct Private;
    void redraw();
    void startOver(int tab);
    QWidget *_header();
    QWidget *_visitsTab();
    QWidget *_labTab();
    // An invoice's card lines: its totals, then its date.
    static QStringList invoiceLines(const json::object &invoice);
    QWidget *_billingTab();
    QWidget *_accountsTab();
    QWidget *_ledgerBlock();
    QWidget *_admissionsTab();
    QWidget *_adrTab();
    QWidget *_emailsTab();
    QWidget *_hivTab();

    QCoro::Task<void> _boot(LoadTicket::Ticket ticket);
    // The rows of a GET's reply; an empty list when it fails.
    QCoro::Task<Records> _list(QCoro::Task<json::object> request);
    QCoro::Task<void> sent(QCoro::Task<json::object> request);
    QCoro::Task<void> loadTab(int tab, LoadTicket::Ticket ticket);
    QCoro::Task<void> loadLedger(QString accountId, LoadTicket::Ticket ticket);
    QCoro::Task<void> _printLabs();
    QCoro::Task<void> printPage(QString html, QString successText);
    QCoro::Task<void> printHtmlPage(QString html);
    QCoro::Task<void> _payFromAccount(json::object invoice);
    QCoro::Task<void> chargeSplit(QString invoiceId, json::object body);
    QCoro::Task<void> pickLedgerDate(bool from);
    QCoro::Task<void> _enrolHiv();
    QCoro::Task<void> enrolAndReload(json::object body);
    QCoro::Task<void> _hivSummary(QString enrolmentId);
    void _openVisit(const QString &visitId);
    bool tabBusy(int tab) const { return s.tabLoads.contains(tab); }

    json::object m_patient;
    QString m_role;
    State s;
    // Every reply is checked against this: a patient switch outdates all loads of the one before.
    LoadTicket m_patientLoads;
    LoadTicket::Ticket m_current; // the shown patient's
    LoadTicket m_ledgerLoads;
    // Invoice ids being charged, from the press until the reload that follows has ended.
    QSet<QString> m_charging;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
