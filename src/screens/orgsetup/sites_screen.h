// The organisation's sites as a two-level tree: main hospitals, and under each its satellite
// clinics, with the counts above. Administrators add clinics, rename sites, switch them on and off
// and delete the ones nothing uses yet.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

class QVBoxLayout;

class SitesScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit SitesScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~SitesScreen() override;

    // The site dialog in create mode, on the list as it stands; ends when the dialog and the save
    // it started have ended. Does nothing while another change is on its way.
    QCoro::Task<void> addSatellite();

    // A main hospital: type MAIN_HOSPITAL, or else no parent at all.
    static bool _isMain(const json::object &site);
    // An ISO date-time as the local "dd/MM/yyyy"; empty text when it is not one.
    static QString _date(const J &value);

    const Records &sites() const { return m_sites; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &message() const { return m_message; }

    QCoro::Task<void> _load();

private:
    std::optional<QString> _orgId() const;
    QCoro::Task<void> _siteDialog(std::optional<json::object> site);
    void _menu(const json::object &site, QWidget *anchor);
    QCoro::Task<void> _toggle(json::object site);
    QCoro::Task<void> _delete(json::object site);
    // Runs one change and, when it is done, reloads the list; a failure lands in the message.
    QCoro::Task<void> _change(Action action);
    void _fail(const QString &text);

    void render();
    QWidget *_count(const QString &label, qsizetype number, const QColor &colour);
    QWidget *_statusChip(const json::object &site);
    QWidget *_actionsButton(const json::object &site);
    QWidget *_hospitalBlock(const json::object &hospital, const Records &satellites);

    Records m_sites;
    bool m_loading = true;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    BusyGuard m_changing; // one change at a time: a second press while one runs does nothing
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
