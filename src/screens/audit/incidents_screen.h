// The incidents register: clinical and operational incidents of the user's sites, read site after
// site, reported through a dialog and moved one step at a time (Investigate, Resolve, Close).
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QComboBox;
class QHBoxLayout;
class QLabel;

class IncidentsAdminScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit IncidentsAdminScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~IncidentsAdminScreen() override;

    // The step a status offers: the button's label and the status it moves to; none at the end.
    struct Step
    {
        QString label;
        QString next;
    };
    static std::optional<Step> stepOf(const QString &status);
    // A severity's badge colours (background, text) and a status's.
    static QPair<QColor, QColor> severityColors(const QString &severity);
    static QPair<QColor, QColor> statusColors(const QString &status);

    const std::optional<QString> &_error() const { return m_error; }
    const Records &_sites() const { return m_sites; }
    const SharedRecords &_incidents() const { return m_incidents; }
    const QString &_filter() const { return m_filter; }
    QString _siteName(const QString &id) const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _report();
    QCoro::Task<void> _status(QString id, QString status);
    void _choose(const QString &siteId);

Q_SIGNALS:
    void loaded(); // a load's incidents are shown

private:
    QCoro::Task<void> init();
    void buildSiteChoice();
    void render();

    std::optional<QString> m_error;
    Records m_sites;
    SharedRecords m_incidents = std::make_shared<const Records>();
    QString m_filter = QStringLiteral("all");
    LoadTicket m_loads;
    BusyGuard m_writing; // one report or step at a time

    MessageBar *m_messageBar;
    QHBoxLayout *m_siteRow;
    QComboBox *m_siteChoice = nullptr;
    QLabel *m_countLine;
    QLabel *m_empty;
    RecordsTable *m_table;
};
