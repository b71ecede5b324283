// The front desk's walk-in requests: a pharmacy sale, laboratory tests or imaging scans raised
// without a consultation; the invoice goes to the cashier.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

class SelfRequestScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    enum class Kind
    {
        Pharmacy,
        Lab,
        Radiology,
    };

    SelfRequestScreen(DesktopApi *api, const QString &role, QWidget *parent = nullptr);
    ~SelfRequestScreen() override;

    // The kinds a role may raise, in tab order.
    static QList<Kind> kindsFor(const QString &role);
    // Dosage "a x b" (x, X or *) times days; 0 when the dosage does not follow that pattern.
    static int quantity(const QString &dosage, int days);
    // A pharmacy line's item: name, price (selling, else unit, else "0") and the first batch of the
    // item with stock above zero ("" when none).
    static void pickItem(json::object &line, const QString &itemId, const Records &items, const Records &inventory);
    static json::object newLine(Kind kind);

    Kind kind() const;
    bool ready() const;
    json::object requestBody() const;

    QCoro::Task<void> load();
    QCoro::Task<void> find();
    QCoro::Task<void> submit();

Q_SIGNALS:
    void loaded(); // a load's lists are shown

private:
    bool patientOk() const;
    Records services() const; // the catalogue's services of the current kind
    void selectTab(int index);
    void setDosage(json::object &line, const QString &text);
    void setDays(json::object &line, const QString &text);
    QWidget *lineRow(Records *list, size_t index, bool drugsOnly);
    void rebuildPatient();
    void rebuildLines();
    void rebuildDrugs();
    void refresh(); // the derived texts and Submit's state, without rebuilding rows
    void renderRecent();

    QString m_role;
    QList<Kind> m_kinds;
    int m_tab = 0;
    QString m_siteId;
    std::optional<QString> m_message;
    Records m_recent, m_items, m_inventory, m_catalogue, m_results;
    std::optional<json::object> m_patient;
    bool m_newPatient = false;
    Records m_lines, m_drugs;
    LoadTicket m_loads;
    BusyGuard m_submitting;

    MessageBar *m_messageBar;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_patientBox;
    TextField *m_search, *m_firstName, *m_lastName, *m_phone;
    QVBoxLayout *m_linesBox;
    QPushButton *m_addLine, *m_submit;
    QWidget *m_drugsCard;
    QPushButton *m_drugsToggle;
    QVBoxLayout *m_drugsBox;
    QLabel *m_noRecent;
    RecordsTable *m_recentTable;
};
