// The finance office: one page with a message line, seven tabs (cashier shift, daily cashbook,
// other income, refund requests and ledger, invoice search, group accounts, sales report) and an
// export bar. One state for all tabs: a tab's filters, replies and flags last as long as the
// screen. Each tab is built once; its inputs live as long as the screen and a redraw rebuilds only
// what sits around them.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/finance/finance_list.h"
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
    bool shiftLoading() const { return m_shift.loading; }
    // Daily cashbook: the shown movements (indices into the reply's) and the tiles' figures.
    std::vector<int> cashbookShown() const;
    Finance::CashbookFigures cashbookFigures() const;
    bool cashbookFiltered() const;
    const std::optional<json::object> &cashbookReply() const { return m_cbReply; }
    // Refunds.
    Records shownRequests() const;
    const Records &requests() const { return m_reqs.records(); }
    Records shownLedger() const;
    bool requestsLoading() const { return m_reqs.loading; }
    const Records &ledger() const { return m_ledger.records(); }
    bool ledgerLoading() const { return m_ledger.loading; }
    int refundsView() const { return m_refundsView; }
    // Other income, search and sales.
    const Records &otherIncome() const { return m_oi.records(); }
    const Records &searchResults() const { return m_search.records(); }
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
    QCoro::Task<bool> _run(Action action, QString successText, WriteCheck check = {});
    // After a refund request whose answer did not arrive: whether a request like it, none of
    // `before`, is now listed.
    QCoro::Task<std::optional<bool>> _findRequest(json::object sent, QStringList before);
    // One load of a tab's list: the list shows loading and the tab redraws; when this load is still
    // the newest, `read` takes the records out of the reply (a failure goes to the message line,
    // the list kept or emptied), the loading ends and the tab redraws again.
    enum class OnFailure
    {
        Keep,
        Clear,
    };
    using ReadList = std::function<Records(json::object &&reply)>;
    QCoro::Task<void> loadList(FinanceList &list, int tab, QCoro::Task<json::object> request, OnFailure onFailure,
                               ReadList read = {});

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
    // The rows alone, as a filter keystroke changes them.
    void redrawRequestsRows();
    void redrawLedgerBody();
    QList<Column> requestColumns();
    QList<Column> ledgerColumns();
    // Places in the loaded requests and ledger that pass the filters.
    std::vector<int> requestsShown() const;
    std::vector<int> ledgerShown() const;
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
    FinanceLoad m_shift{.loading = true};
    std::optional<json::object> m_openShift;
    Records m_recentShifts;
    Records m_shiftTx;
    BusyGuard m_shiftWriting;
    QVBoxLayout *m_shiftBody = nullptr;

    // Daily cashbook.
    TextField *m_cbFromDate = nullptr;
    TextField *m_cbFromTime = nullptr;
    TextField *m_cbToDate = nullptr;
    TextField *m_cbToTime = nullptr;
    TextField *m_cbSearch = nullptr;
    QString m_cbStaff;
    // The reply's totals; its movements, read once per reply with their search texts and staff.
    std::optional<json::object> m_cbReply;
    FinanceList m_cb{Finance::cashbookFacts};
    QPushButton *m_cbLoad = nullptr;
    QWidget *m_cbFilters = nullptr;
    QComboBox *m_cbStaffBox = nullptr;
    QPushButton *m_cbClear = nullptr;
    QLabel *m_cbShowing = nullptr;
    QLabel *m_cbStatus = nullptr;
    QLabel *m_cbScoped = nullptr;
    QVBoxLayout *m_cbFigures = nullptr;
    // The tiles and strip of one look (filter mark, border and Net Cash's colour), with their value
    // texts in order. Each look is made once per reply and shown or hidden, so a keystroke only
    // sets texts.
    struct FigureRow
    {
        QPointer<QWidget> box;
        QList<QPointer<QLabel>> texts;
    };
    QHash<QString, FigureRow> m_cbFigureRows;
    QString m_cbFigureLook; // the one shown
    // The row of one look, made hidden (its texts are set by the caller) when there is none.
    FigureRow &cashbookFigureRow(const QString &look, bool filtered, const QColor &netColour);
    // The table over the movements, kept and refilled.
    QWidget *m_cbTableBox = nullptr;
    RecordsTable *m_cbTable = nullptr;
    QLabel *m_cbNoMatch = nullptr;
    QLabel *m_cbNone = nullptr;
    QLabel *m_cbHeading = nullptr;

    // Other income.
    TextField *m_oiFrom = nullptr;
    TextField *m_oiTo = nullptr;
    FinanceList m_oi;
    BusyGuard m_oiWriting;
    QVBoxLayout *m_oiSummary = nullptr;
    QVBoxLayout *m_oiBody = nullptr;

    // Refunds: requests and ledger.
    int m_refundsView = 0;
    FinanceList m_reqs{Finance::requestFacts};
    QString m_reqStatus = QStringLiteral("ALL");
    TextField *m_reqFrom = nullptr;
    TextField *m_reqTo = nullptr;
    TextField *m_reqSearch = nullptr;
    // One transition at a time; the rows' buttons wait for its reload.
    BusyGuard m_reqActing;
    QSet<QString> m_reqBusyIds;
    FinanceList m_ledger{Finance::ledgerFacts};
    TextField *m_ledFrom = nullptr;
    TextField *m_ledTo = nullptr;
    TextField *m_ledSearch = nullptr;
    QVBoxLayout *m_refundsHead = nullptr;
    QWidget *m_requestsView = nullptr;
    QWidget *m_ledgerView = nullptr;
    QVBoxLayout *m_reqChips = nullptr;
    QPushButton *m_reqRefresh = nullptr;
    QPushButton *m_reqClear = nullptr;
    QLabel *m_reqLoadingText = nullptr;
    QLabel *m_reqEmpty = nullptr;
    QWidget *m_reqTableBox = nullptr;
    RecordsTable *m_reqTable = nullptr;
    QPushButton *m_ledRefresh = nullptr;
    QLabel *m_ledLoadingText = nullptr;
    QLabel *m_ledEmpty = nullptr;
    QWidget *m_ledLine = nullptr;
    QLabel *m_ledCount = nullptr;
    QLabel *m_ledTotal = nullptr;
    QLabel *m_ledNoMatch = nullptr;
    QWidget *m_ledTableBox = nullptr;
    RecordsTable *m_ledTable = nullptr;

    // Invoice search.
    TextField *m_searchQuery = nullptr;
    TextField *m_searchFrom = nullptr;
    TextField *m_searchTo = nullptr;
    FinanceList m_search;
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
    FinanceLoad m_sr;
    int m_srPage = 1;
    QPushButton *m_srGenerate = nullptr;
    QVBoxLayout *m_srCards = nullptr;
    QWidget *m_srRowsBox = nullptr;
    QLabel *m_srCount = nullptr;
    QVBoxLayout *m_srTable = nullptr;
    QLabel *m_srIntro = nullptr;
};
