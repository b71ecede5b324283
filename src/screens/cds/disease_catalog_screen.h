// The disease catalogue doctors search for a visit's diagnosis: pages of 50 with a search, a
// category and hidden entries, counts over the whole catalogue, and editing and hiding for the
// platform roles.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class RecordsTable;
class Spinner;

class DiseaseCatalogScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    DiseaseCatalogScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);
    ~DiseaseCatalogScreen() override;

    bool _platform() const;
    int page() const { return m_page; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _edit(json::object row);
    QCoro::Task<void> _toggle(json::object row);

Q_SIGNALS:
    void loaded(); // the newest load ended (applied or failed)

private:
    void render();
    void renderStats();
    void restart(); // back to page 1 and load

    std::optional<QString> m_role;
    std::optional<QString> m_error;
    SharedRecords m_rows = std::make_shared<const Records>();
    json::object m_stats;
    int m_total = 0;
    int m_page = 1;
    bool m_loading = false;
    bool m_showHidden = false;
    QString m_category;
    LoadTicket m_loads;
    BusyGuard m_writing;

    MessageBar *m_messageBar;
    QWidget *m_tiles;
    QHBoxLayout *m_tileRow;
    TextField *m_search;
    QComboBox *m_categories;
    QPushButton *m_hiddenSwitch;
    Spinner *m_spinner;
    RecordsTable *m_table;
    QLabel *m_empty;
    QWidget *m_footer;
    QLabel *m_footerText;
    QPushButton *m_prev, *m_next;
};
