// The platform operator's console: one page per console section, each a few tabs whose replies
// are shown as a filterable table, or as tiles and small tables when they hold no list.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/cell_buttons.h"

#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_rules.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class DesktopApi;
class PlatformActions;
class PlatformMore;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class RecordsTable;

// What the console page gives the operation objects it holds: they read the section, the role,
// the current tab and its last reply, send through the page's client and kit, and reload the
// current tab after every change that succeeded.
class PlatformHost
{
public:
    virtual ~PlatformHost() = default;

    virtual int sectionId() const = 0;
    // The signed-in user's role code; empty when the token holds none.
    virtual QString role() const = 0;
    // The title of the tab shown ("" when the section has no tabs).
    virtual QString currentTabTitle() const = 0;
    // The current tab's last reply (a bare list arrives under "data"); none while there is none.
    virtual const std::optional<json::object> &reply() const = 0;
    virtual DesktopApi *desktopApi() const = 0;
    // The page's kit: its runners, dialogs and toasts act for the page.
    virtual WebKit &kit() = 0;
    // The page itself, the context of guarded awaits.
    virtual QWidget *page() = 0;
    // Loads the current tab again; completes when its reply is shown.
    virtual QCoro::Task<void> _load() = 0;

protected:
    PlatformHost() = default;
    PlatformHost(const PlatformHost &) = delete;
    PlatformHost &operator=(const PlatformHost &) = delete;
};

// One console section: its tabs as chips (or its one tab's title), the section's buttons and
// "Refresh" in the header, and under it the current tab's reply: a filterable record table when
// the reply holds a list, else its plain fields as tiles and its lists as small tables. Only the
// newest load is shown: a reply for a tab left meanwhile is dropped.
class PlatformScreen : public QWidget, public WebKit, public PlatformHost
{
    Q_OBJECT
public:
    PlatformScreen(DesktopApi *api, int section, const QString &role, QWidget *parent = nullptr);
    ~PlatformScreen() override;

    // PlatformHost
    int sectionId() const override { return m_section; }
    QString role() const override { return m_role; }
    QString currentTabTitle() const override;
    const std::optional<json::object> &reply() const override { return m_reply; }
    DesktopApi *desktopApi() const override { return api(); }
    WebKit &kit() override { return *this; }
    QWidget *page() override { return this; }
    QCoro::Task<void> _load() override;

    // Another section in the same page: its first tab, an empty filter, a load.
    void setSection(int section);
    // The console's own operations (hospitals, step-up, roles, platform administrators).
    PlatformActions &actions() { return *m_ops; }
    // The further operations (medicines, network documentation decisions, shared helpers).
    PlatformMore &more() { return *m_more; }

    // The visible tabs and the one shown.
    QList<Platform::PTab> _tabs() const { return Platform::_tabs(m_section, m_role); }
    int tabIndex() const { return m_tab; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }

    // The row actions of the credential decisions (document reviews).
    QCoro::Task<void> _reviewDoc(json::object row);
    QCoro::Task<void> _rejectDoc(json::object row);

    // Where the further operations add to the console: extra header buttons and row actions of a
    // tab (platform_more.h).
    bool moreHasRowActions(int section, const QString &tabTitle) const;
    std::optional<CellButtons> moreRowActions(int section, const QString &tabTitle, const json::object &row);
    CellButtons moreHeaderButtons(int section, const QString &tabTitle);
    // The section's own header actions ("Process renewals", "Disconnect Search Console") and the
    // row actions of the marketplace, compliance and network documentation (platform_actions.h).
    CellButtons sectionHeaderActions(int section, const QString &tabTitle);
    std::optional<CellButtons> marketplaceRowActions(const QString &tabTitle, const json::object &row);
    std::optional<CellButtons> complianceRowActions(const QString &tabTitle, const json::object &row);
    std::optional<CellButtons> netDocRowActions(const QString &tabTitle, const json::object &row);

    // The content of a row's "Actions" cell.
    CellButtons _rowActions(const json::object &row);

private:
    // Only the super admin manages platform users: the whole page says so to anyone else.
    bool restricted() const;
    void buildFrame();
    void buildHeader();
    // Shows the state: the spinner, the error, or the body for the reply.
    void render();
    // Reads the reply's rows, their filter texts, columns and whether they have actions.
    void readRows();
    QWidget *buildBody();
    QWidget *buildRecords();
    QWidget *buildTiles(const json::object &reply);
    void selectTab(int index);
    // The filter narrows the table's rows in place; the page is not rebuilt.
    void applyFilter();
    CellButtons hospitalRowActions(const json::object &row);
    CellButtons userActions(const json::object &row);
    CellButtons enquiryActions(const json::object &row);
    void chooseEnquiryStatus(const json::object &row);
    QCoro::Task<void> setUserActive(json::object row, bool active);
    QCoro::Task<void> deleteUser(json::object row);
    QCoro::Task<void> setEnquiryStatus(QString id, QString status);

    int m_section;
    QString m_role;
    std::unique_ptr<PlatformActions> m_ops;
    std::unique_ptr<PlatformMore> m_more;
    int m_tab = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<json::object> m_reply;
    LoadTicket m_loads;

    // The reply's rows, read once per reply, with their filter texts.
    SharedRecords m_rows;
    std::vector<QString> m_folded;
    QStringList m_columnKeys;
    QString m_rowsTab; // the title of the tab whose rows these are
    bool m_actions = false;
    QStringList m_shownKeys; // the columns of the table shown

    QVBoxLayout *m_root = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_content = nullptr;
    TextField *m_filter = nullptr;
    RecordsTable *m_table = nullptr;
    QLabel *m_count = nullptr;
};
