// The base of the schemes screen's tabs that work within one chosen scheme.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;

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
