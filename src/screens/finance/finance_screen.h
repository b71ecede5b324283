// The finance office: one page with a message line, seven tabs (cashier shift, daily cashbook,
// other income, refund requests and ledger, invoice search, group accounts, sales report) and an
// export bar. One state for all tabs: a tab's filters, replies and flags last as long as the
// screen. Each tab is built once; its inputs live as long as the screen and a redraw rebuilds only
// what sits around them.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/finance/finance_rules.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <array>
#include <optional>

class MessageBar;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

// Where the finance screen's Group Accounts tab gets the accounts panel: the accounts area fills
// it at start-up. `make` builds the panel for the api, role and site id; `setSiteId` hands a new
// site id to a panel already made.
struct AccountsPanelLink
{
    std::function<QWidget *(DesktopApi *api, const QString &role, const std::optional<QString> &siteId)> make;
    std::function<void(QWidget *panel, const std::optional<QString> &siteId)> setSiteId;
};
void setAccountsPanelLink(AccountsPanelLink link);
const AccountsPanelLink &accountsPanelLink();

class FinanceScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    enum Tab
    {
        ShiftTab,
        CashbookTab,
        OtherIncomeTab,
        RefundsTab,
        SearchTab,
        AccountsTab,
        SalesTab,
    };
    static const QStringList &tabLabels();

    FinanceScreen(DesktopApi *api, QString role, QWidget *parent = nullptr);
    ~FinanceScreen() override;

    // ---- What tests read -------------------------------------------------------------------
    int selectedTab() const { return m_tab; }
    void selectTab(int index);
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &siteId() const { return m_siteId; }
    // The rows the export bar writes on the selected tab, now.
    Rows exportRows() const;
    // Cashier shift.
    const std::optional<json::object> &openShift() const { return m_openShift; }
    const Records &recentShifts() const { return m_recentShifts; }
    const Records &shiftTransactions() const { return m_shiftTx; }
    bool shiftLoading() const { return m_shiftLoading; }
    // Daily cashbook: the shown movements (indices into the reply's) and the tiles' figures.
    std::vector<int> cashbookShown() const;
    Finance::CashbookFigures cashbookFigures() const;
    bool cashbookFiltered() const;
    const std::optional<json::object> &cashbookReply() const { return m_cbReply; }
    // Refunds.
    Records shownRequests() const;
    const Records &requests() const { return m_requests; }
    Records shownLedger() const;
    int refundsView() const { return m_refundsView; }
    // Other income, search and sales.
    const Records &otherIncome() const { return m_oiRows; }
    const Records &searchResults() const { return m_searchResults; }
    const std::optional<json::object> &salesReport() const { return m_srReport; }
    std::vector<int> salesShown() const;
    int salesPage() const;

    // ---- Loads (each takes a ticket: only the newest reply applies) -------------------------
    QCoro::Task<void> _loadShift();
    QCoro::Task<void> _loadCb();
    QCoro::Task<void> _loadRequests();
    QCoro::Task<void> _loadLedger();
    QCoro::Task<void> _loadOi();
    QCoro::Task<void> _doSearch();
    QCoro::Task<void> _loadSr();
    void _preset(const QString &key);
    void _srPreset(const QString &key);

private:
    // ---- Frame -------------------------------------------------------------------------------
    QCoro::Task<void> _init();
    void redraw();
    void redrawTab(int index);
    void setMessage(const QString &text);
    std::function<void(const QString &)> toMessage();
    QWidget *exportBar();
    // A tab's content that is rebuilt on redraw: its widgets go, the layout stays.
    static void clear(QVBoxLayout *layout);
    // A date field (read-only; a click opens the picker; a pick writes "YYYY-MM-DD" and calls back).
    TextField *dateField(int width, std::function<void()> onPicked);
    // A grey caption over a field.
    QWidget *captioned(const QString &caption, QWidget *field);
    // The private action runner: the success text as a toast, or "Error: " and the failure.
    QCoro::Task<bool> _run(Action action, QString successText);

    // ---- Cashier shift -----------------------------------------------------------------------
    QWidget *buildShiftTab();
    void redrawShift();
    QCoro::Task<void> _openNewShift();
    QCoro::Task<void> _closeShift();
    QCoro::Task<void> _recordTx();

    // ---- Daily cashbook ----------------------------------------------------------------------
    QWidget *buildCashbookTab();
    void redrawCashbook();
    void redrawCashbookFigures();

    // ---- Other income ------------------------------------------------------------------------
    QWidget *buildOtherIncomeTab();
    void redrawOtherIncome();
    QCoro::Task<void> _recordOi();

    // ---- Refunds -----------------------------------------------------------------------------
    QWidget *buildRefundsTab();
    void redrawRefunds();
    void redrawRequestsBody();
    void redrawLedgerBody();
    QCoro::Task<void> _reqAct(QString id, QString action, std::optional<json::object> body);
    QCoro::Task<void> _disburse(QString id);
    QCoro::Task<void> _reject(QString id);
    QCoro::Task<void> _requestDialog();

    // ---- Invoice search ----------------------------------------------------------------------
    QWidget *buildSearchTab();
    void redrawSearch();

    // ---- Group accounts ----------------------------------------------------------------------
    QWidget *buildAccountsTab();
    void showAccountsPanel(bool shown);

    // ---- Sales report ------------------------------------------------------------------------
    QWidget *buildSalesTab();
    void redrawSales();
    void redrawSalesRows();

    QString m_role;
    std::optional<QString> m_siteId;
    int m_tab = ShiftTab;
    std::optional<QString> m_message;

    MessageBar *m_messageBar = nullptr;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_exportSlot = nullptr;
    std::array<QWidget *, 7> m_pages{};

    // Cashier shift.
    bool m_shiftLoading = true;
    std::optional<json::object> m_openShift;
    Records m_recentShifts;
    Records m_shiftTx;
    LoadTicket m_shiftLoads;
    BusyGuard m_shiftWriting;
    QVBoxLayout *m_shiftBody = nullptr;

    // Daily cashbook.
    TextField *m_cbFromDate = nullptr;
    TextField *m_cbFromTime = nullptr;
    TextField *m_cbToDate = nullptr;
    TextField *m_cbToTime = nullptr;
    TextField *m_cbSearch = nullptr;
    QString m_cbStaff;
    std::optional<json::object> m_cbReply;
    bool m_cbLoading = false;
    bool m_cbLoaded = false;
    LoadTicket m_cbLoads;
    QPushButton *m_cbLoad = nullptr;
    QWidget *m_cbFilters = nullptr;
    QComboBox *m_cbStaffBox = nullptr;
    QPushButton *m_cbClear = nullptr;
    QLabel *m_cbShowing = nullptr;
    QLabel *m_cbStatus = nullptr;
    QLabel *m_cbScoped = nullptr;
    QVBoxLayout *m_cbFigures = nullptr;
    // The reply's movements, read once per reply; the table over them, kept and refilled.
    Records m_cbAll;
    std::vector<QString> m_cbHay;
    std::vector<QString> m_cbBy;
    QWidget *m_cbTableBox = nullptr;
    RecordsTable *m_cbTable = nullptr;
    QLabel *m_cbNoMatch = nullptr;
    QLabel *m_cbNone = nullptr;
    QLabel *m_cbHeading = nullptr;

    // Other income.
    TextField *m_oiFrom = nullptr;
    TextField *m_oiTo = nullptr;
    Records m_oiRows;
    bool m_oiLoading = false;
    bool m_oiLoaded = false;
    LoadTicket m_oiLoads;
    BusyGuard m_oiWriting;
    QVBoxLayout *m_oiSummary = nullptr;
    QVBoxLayout *m_oiBody = nullptr;

    // Refunds: requests and ledger.
    int m_refundsView = 0;
    Records m_requests;
    bool m_reqLoading = false;
    LoadTicket m_reqLoads;
    QString m_reqStatus = QStringLiteral("ALL");
    TextField *m_reqFrom = nullptr;
    TextField *m_reqTo = nullptr;
    TextField *m_reqSearch = nullptr;
    // One transition at a time; the rows' buttons wait for its reload.
    BusyGuard m_reqActing;
    QSet<QString> m_reqBusyIds;
    Records m_ledger;
    bool m_ledLoading = false;
    LoadTicket m_ledLoads;
    TextField *m_ledFrom = nullptr;
    TextField *m_ledTo = nullptr;
    TextField *m_ledSearch = nullptr;
    QVBoxLayout *m_refundsHead = nullptr;
    QWidget *m_requestsView = nullptr;
    QWidget *m_ledgerView = nullptr;
    QVBoxLayout *m_reqChips = nullptr;
    QPushButton *m_reqRefresh = nullptr;
    QPushButton *m_reqClear = nullptr;
    QVBoxLayout *m_reqBody = nullptr;
    QPushButton *m_ledRefresh = nullptr;
    QVBoxLayout *m_ledBody = nullptr;

    // Invoice search.
    TextField *m_searchQuery = nullptr;
    TextField *m_searchFrom = nullptr;
    TextField *m_searchTo = nullptr;
    Records m_searchResults;
    bool m_searching = false;
    bool m_searched = false;
    LoadTicket m_searchLoads;
    QPushButton *m_searchButton = nullptr;
    QLabel *m_searchCount = nullptr;
    QVBoxLayout *m_searchBody = nullptr;

    // Group accounts.
    QVBoxLayout *m_accountsSlot = nullptr;
    QPointer<QWidget> m_accountsPanel;

    // Sales report.
    TextField *m_srFrom = nullptr;
    TextField *m_srTo = nullptr;
    TextField *m_srSearch = nullptr;
    std::optional<json::object> m_srReport;
    bool m_srLoading = false;
    int m_srPage = 1;
    LoadTicket m_srLoads;
    QPushButton *m_srGenerate = nullptr;
    QVBoxLayout *m_srCards = nullptr;
    QWidget *m_srRowsBox = nullptr;
    QLabel *m_srCount = nullptr;
    QVBoxLayout *m_srTable = nullptr;
    QLabel *m_srIntro = nullptr;
};
