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
