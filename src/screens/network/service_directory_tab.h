// The network's service directory: every partner provider's offerings with eleven filters, their
// review decisions and an editor, and the master service catalogue with its editor, its on/off
// switches and the publishing of the hospital's own catalogue into it.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"
#include "screens/network/network_rules.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

class ServiceDirectoryTab : public QWidget, public WebKit, public NetKit
{
    Q_OBJECT
public:
    explicit ServiceDirectoryTab(DesktopApi *api, QWidget *parent = nullptr);
    ~ServiceDirectoryTab() override;

    // "offerings" or "catalog".
    const QString &view() const { return m_view; }
    // The current view's records; none while they are read after a view change.
    const std::optional<SharedRecords> &rows() const { return m_rows; }
    const Network::Pairs &filters() const { return m_filters; }

    // Shows a view (its button): its records read afresh.
    void setView(const QString &view);
    // Reads the current view again; only the newest load's reply applies.
    QCoro::Task<void> _load();
    QStringList _list(const char *key) const;
    QCoro::Task<void> _editCatalog(std::optional<json::object> entry);
    QCoro::Task<void> _toggle(json::object entry);
    QCoro::Task<void> _publish();
    QCoro::Task<void> _decide(json::object offering, QString action);
    QCoro::Task<void> _editOffering(json::object offering);

Q_SIGNALS:
    void loaded(); // a load has ended, with its rows or its error
    void redrawn();

private:
    void render();
    void setFilter(const QString &key, const QString &value);
    QWidget *filterBar();
    QWidget *catalogBar();
    QWidget *offeringsTable();
    QWidget *catalogTable();
    QCoro::Task<void> readStartLists();
    // For an answer that did not arrive: the current view read again (none when the read fails)
    // and `judge` asked whether the write is in it.
    WriteCheck readBack(QString what, std::function<std::optional<bool>(const Records &)> judge);
    QCoro::Task<std::optional<Records>> reloadView();

    json::object m_labels;
    QString m_view = QStringLiteral("offerings");
    QString m_catalogQuery;
    std::optional<SharedRecords> m_rows;
    Records m_catalogOptions;
    Records m_providerOptions;
    std::optional<QString> m_err;
    Network::Pairs m_filters;
    TextField *m_search;
    TextField *m_specialty;
    TextField *m_location;
    TextField *m_maxPrice;
    LoadTicket m_loads;
    BusyGuard m_writing; // one write at a time
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
