// The payment schemes that pay for patients' care: the registry of insurers and corporate clients
// (with their credit accounts), the patients enrolled in each scheme, and the claims that gather a
// scheme's portions of invoices. Three tabs; a tab is built afresh each time it is chosen.
#pragma once

#include "core/money.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

// What the scheme tabs show of their records.
namespace schemes {
// The text of the first key whose value is present and whose text is not empty; none otherwise.
std::optional<QString> firstText(const json::object &record, std::initializer_list<const char *> keys);
// Active only when `is_active` or `isActive` is the boolean true.
bool isActive(const json::object &scheme);
// An amount read exactly; none when the key is absent or null.
std::optional<Money> amountOf(const json::object &record, const char *key);
// "UGX 1,500 ▾" for a deficit, "UGX 2,500", "—" without a credit account.
QString balanceText(const json::object &scheme);
// Orange below 0, green above, grey at 0 or without an account.
QColor balanceColour(const json::object &scheme);
// "UGX 5,000" for a limit above 0, else "—".
QString limitText(const json::object &scheme);
// The name of the scheme of this id among `list`, else "Choose a scheme...".
QString chooserLabel(const Records &list, const QString &schemeId);
// A membership's patient id cut to 8 characters, always followed by "…".
QString shortPatientId(const json::object &membership);
// A claim line's label: its description, else "Invoice " and the first 8 characters of its invoice.
QString claimLineText(const json::object &line);
// The sum of the portions of the invoices whose ids are selected.
Money claimTotal(const Records &invoices, const QStringList &selected);
} // namespace schemes

// The scheme chooser: a caption over a button naming the chosen scheme; pressing runs `onPressed`.
QWidget *schemeSelector(WebKit &kit, const Records &list, const QString &schemeId, std::function<void()> onPressed);
// The scheme picker: a search over the schemes; the chosen id, or none when cancelled.
QCoro::Task<std::optional<QString>> pickScheme(WebKit &kit, Records list);

class SchemesScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit SchemesScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~SchemesScreen() override;

    int selectedTab() const { return m_tab; }
    void selectTab(int index);
    QWidget *currentTab() const { return m_current; }
    const Records &sites() const { return m_sites; }

private:
    QCoro::Task<void> _loadSites();

    int m_tab = 0;
    Records m_sites;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_current = nullptr;
};

// The scheme registry.
class SchemesTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    SchemesTab(DesktopApi *api, Records sites, QWidget *parent = nullptr);
    ~SchemesTab() override;

    QCoro::Task<void> _load();
    const Records &loaded() const { return m_schemes; }
    Records filtered() const;
    bool loading() const { return m_loading; }
    void setFilter(const QString &siteId);
    // The form for a new scheme (none) or for one scheme; completes when it has closed.
    QCoro::Task<void> _form(std::optional<json::object> record);
    QCoro::Task<void> _credit(QString schemeId);
    QCoro::Task<void> _toggle(json::object record);
    QString _site(const json::object &record) const;

private:
    void redraw();

    Records m_sites;
    Records m_schemes;
    bool m_loading = true;
    QString m_filter = QStringLiteral("__all__");
    LoadTicket m_loads;
    QVBoxLayout *m_body = nullptr;
};

// A tab that works within one scheme chosen from the registry (memberships, claims): it reads the
// registry once for its chooser, and loads the chosen scheme's rows, the newest load winning and
// another scheme's answer never shown under this one.
class SchemeScopedTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    const Records &schemeList() const { return m_schemes; }
    const QString &schemeId() const { return m_schemeId; }
    bool loading() const { return m_loading; }
    // Takes a scheme as chosen and loads its rows.
    virtual void chooseScheme(const QString &schemeId) = 0;

protected:
    SchemeScopedTab(DesktopApi *api, const QString &name, QWidget *parent);
    ~SchemeScopedTab() override;

    QCoro::Task<void> _init();
    QCoro::Task<void> _choose();
    // Reads the chosen scheme's rows through `read` (given the scheme's id) into `into`; nothing
    // without a scheme.
    QCoro::Task<void> _loadRows(std::function<QCoro::Task<json::object>(QString)> read, Records &into);
    // The chooser, then the tab's action (made only once a scheme is chosen), then the export of `rows`.
    void addTopBar(const std::function<QPushButton *()> &action, const QString &exportTitle, const Records &rows);
    virtual void redraw() = 0;

    Records m_schemes;
    QString m_schemeId;
    bool m_loading = false;
    LoadTicket m_loads;
    QVBoxLayout *m_body = nullptr;
};

// The patients enrolled in one scheme.
class MembershipsTab : public SchemeScopedTab
{
    Q_OBJECT
public:
    explicit MembershipsTab(DesktopApi *api, QWidget *parent = nullptr);
    ~MembershipsTab() override;

    const Records &members() const { return m_members; }
    void chooseScheme(const QString &schemeId) override;
    QCoro::Task<void> _loadMembers();
    QCoro::Task<void> _status(json::object record, QString status);
    QCoro::Task<void> _assign();

private:
    void redraw() override;

    Records m_members;
};

// One scheme's claims, and the dialog that batches its unclaimed portions into a claim.
class ClaimsTab : public SchemeScopedTab
{
    Q_OBJECT
public:
    explicit ClaimsTab(DesktopApi *api, QWidget *parent = nullptr);
    ~ClaimsTab() override;

    const Records &claims() const { return m_claims; }
    const std::optional<QString> &expanded() const { return m_expanded; }
    void chooseScheme(const QString &schemeId) override;
    void toggleExpanded(const QString &claimId);
    QCoro::Task<void> _loadClaims();
    QCoro::Task<void> _status(QString claimId, QString status);
    QCoro::Task<void> _wizard();

private:
    void redraw() override;
    QWidget *claimsTable();

    Records m_claims;
    std::optional<QString> m_expanded;
    BusyGuard m_moves;
};
