// The cross-site patient timeline: find a patient on the backend and list their visits at every
// site of the organisation, newest first, each with its site's name.
#pragma once

#include "core/common.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;
class RecordsTable;

class TimelineScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit TimelineScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~TimelineScreen() override;

    // A site's name from the site list; else the id padded or cut to 8 characters and "...".
    static QString _site(const Records &sites, const QString &siteId);
    // Visits newest first by `createdAt` (undated ones last, in their order).
    static Records newestFirst(Records visits);

    const Records &results() const { return m_results; }
    const Records &entries() const { return m_entries; }
    const Records &sites() const { return m_sites; }
    void setSearchText(const QString &text);
    void open(json::object patient); // a copy: the results it may come from are cleared

private:
    QCoro::Task<void> loadSites();
    QCoro::Task<void> search();
    QCoro::Task<void> loadVisits(json::object patient);
    void showResults();
    void showEntries();

    QString m_text;
    Records m_results, m_entries, m_sites;
    std::optional<json::object> m_patient;
    bool m_loading = false;
    std::optional<QString> m_message;
    LoadTicket m_searches, m_opens;
    QTimer *m_pause = nullptr;
    RecordsTable *m_resultTable = nullptr;
    QVBoxLayout *m_entriesHolder = nullptr;
    QWidget *m_entriesBody = nullptr;
};
