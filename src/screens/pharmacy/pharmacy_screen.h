// The pharmacy workspace: a row of tabs over the pharmacy's screens, and its own dispense queue of
// billed (and mostly paid) visits waiting for the hand-over.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QSet>
#include <QWidget>

#include <optional>

class MessageBar;
class QProgressBar;
class QVBoxLayout;
class WebTabs;

class PharmacyScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    PharmacyScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);

    // The tab labels as shown now: the legacy verification tab only while its count is above 0.
    QStringList tabLabels() const;
    int selectedTab() const { return m_selected; }
    void selectTab(int index);
    // The content of the selected tab.
    QWidget *tabContent() const { return m_content; }

    const Records &queue() const { return m_queue; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    int legacyCount() const { return m_legacyCount; }
    bool isLoading() const { return m_loading; }

    QCoro::Task<void> _load();
    // After a hand-over whose answer did not arrive: reloads the queue; whether the visit has left it.
    QCoro::Task<std::optional<bool>> _findHandedOver(QString visitId);

    // The entry's lines: billedPrescriptions, else drugItems, else invoiceItems (the first that is
    // a list, even an empty one); elements that are not objects are skipped.
    static Records _items(const json::object &entry);
    static bool _isRx(const json::object &entry);
    static QString _pname(const json::object &entry);
    static Money _line(const json::object &line);
    static QString _dose(const json::object &line);
    static QString _dur(const json::object &line);
    static QString _lineName(const json::object &line, const QString &fallback);
    // What the card's grand total shows: the lines' sum while awaiting payment, else the invoice's.
    static Money _total(const json::object &entry);
    // Inpatient admitted more than 24 whole hours before `now`.
    static bool _overADay(const json::object &entry, const QDateTime &now);
    // The visible entries in their shown order (inpatients first under "all").
    Records visibleEntries() const;
    // The dispense body of the entry's lines with the quantities entered (one per line).
    static json::array dispenseLines(const Records &lines, const QList<qint64> &quantities);
    // A whole number above 0 from the field's trimmed text, or none.
    static std::optional<qint64> wholeAbove0(const QString &text);
    // Roles that may flag an inpatient urgent.
    static bool mayMarkUrgent(const QString &role);

private:
    void buildTabs();
    void showTab();
    void redraw();
    QWidget *_card(const json::object &entry);
    QCoro::Task<void> _dispense(json::object entry);
    QCoro::Task<void> _urgent(QString visitId);

    QString m_role;
    int m_selected = 0;
    Records m_queue;
    QString m_filter = QStringLiteral("all");
    bool m_loading = false;
    std::optional<QString> m_message;
    int m_legacyCount = 0;

    LoadTicket m_loads;
    // One hand-over or urgent flip at a time; the visits whose hand-over or flip is on its way
    // (with the reload after it) keep their buttons off.
    BusyGuard m_acting;
    QSet<QString> m_busyVisits;

    QVBoxLayout *m_root = nullptr;
    WebTabs *m_tabs = nullptr;
    QWidget *m_content = nullptr;     // the selected tab's screen (not the dispense view)
    QWidget *m_dispenseView = nullptr; // kept across tab switches
    MessageBar *m_messageBar = nullptr;
    QWidget *m_chips = nullptr;
    QProgressBar *m_progress = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
