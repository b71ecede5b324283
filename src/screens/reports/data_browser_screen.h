// Data browser: the stored records of twenty categories by site, counted on tiles, fifty a page
// with a search, each category or page exported as the backend's CSV file; under the tiles the
// export error reports of the last day, whose skipped rows open in a dialog or save as CSV.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "kit/palette.h"

#include <QDate>
#include <QHash>
#include <QWidget>

#include <optional>

class MessageBar;
class QVBoxLayout;

class DataBrowserScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // A category of records: its key (the query's `category`), its texts, its columns as
    // [field, header] and its tile's tone.
    struct _Cat
    {
        QString key;
        QString label;
        QString description;
        bool flag;
        QList<QPair<QString, QString>> columns;
        KitColors::Tone color;
    };
    static const QList<_Cat> &_cats();
    static const _Cat *_catOf(const QString &key);
    static constexpr int kPageSize = 50;

    explicit DataBrowserScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~DataBrowserScreen() override;

    // ---- State, as shown ------------------------------------------------------------------
    const Records &_sites() const { return m_sites; }
    const QString &_site() const { return m_site; }
    const _Cat *_cat() const { return m_cat; }
    int _page() const { return m_page; }
    const Records &_rows() const { return m_rows; }
    int _total() const { return m_total; }
    bool _loading() const { return m_loading; }
    const std::optional<QString> &_hint() const { return m_hint; }
    const std::optional<QString> &_error() const { return m_error; }
    const QHash<QString, std::optional<int>> &_counts() const { return m_counts; }
    const std::optional<QString> &_exporting() const { return m_exporting; }
    const std::optional<Records> &_reports() const { return m_reports; }
    bool _reportsFailed() const { return m_reportsFailed; }
    bool _reportsLoading() const { return m_reportsLoading; }
    QString _searchText() const;

    // ---- Rules (no widgets) ----------------------------------------------------------------
    // A cell's text for every column but `status`.
    static QString _fmt(const QString &category, const QString &field, const json::value *value);
    // "Page <n> of <P>" and "Showing a–b of <total>" ("" when the total is 0).
    static QString pageText(int page, int total);
    static QString summaryText(int page, int shown, int total);
    static int pageCount(int total);
    // The export's file name: key-code-YYYY-MM-DD[-page<n>].csv.
    static QString exportName(const QString &key, const QString &siteCode, const QDate &day, std::optional<int> page);
    // The error reports' texts.
    static QString _catLabel(const json::value *category);
    static QString skippedText(const json::value *skippedCount);
    static Rows _reportCsv(const Records &errors);

    // ---- Actions ---------------------------------------------------------------------------
    void _open(const QString &key);
    void _back();
    void _chooseSite(const QString &siteId);
    void _step(int delta);
    QCoro::Task<void> _export(QString key, QString search, std::optional<int> page);
    QCoro::Task<void> _loadReports();
    QCoro::Task<std::optional<Records>> _reportRows(QString key);
    QCoro::Task<void> _viewReport(json::object report);
    QCoro::Task<void> _downloadReport(json::object report);

private:
    QCoro::Task<void> _boot();
    QCoro::Task<void> _loadCounts();
    QCoro::Task<void> _load();
    QCoro::Task<json::object> _fetch(QString key, QString search, int offset);
    void redraw();
    void redrawSiteRow();
    void redrawBody();
    QWidget *tile(const _Cat &cat);
    QWidget *categoryView();
    QWidget *_reportsPanel();

    Records m_sites;
    QString m_site;
    const _Cat *m_cat = nullptr;
    TextField *m_search = nullptr;
    int m_page = 0;
    Records m_rows;
    int m_total = 0;
    bool m_loading = false;
    std::optional<QString> m_hint;
    std::optional<QString> m_error;
    QHash<QString, std::optional<int>> m_counts;
    std::optional<QString> m_exporting;
    std::optional<Records> m_reports;
    bool m_reportsFailed = false;
    bool m_reportsLoading = false;

    // A page reply applies only while its category, site, search and page are still the ones
    // shown: every change of them starts a newer load.
    LoadTicket m_pages;
    // A counting pass stops once a newer one has started, whatever site it counts.
    LoadTicket m_passes;

    MessageBar *m_messageBar = nullptr;
    QVBoxLayout *m_siteRow = nullptr;
    QVBoxLayout *m_body = nullptr;
};
