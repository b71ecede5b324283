// Data import: an administrator picks an import type (and its target organisation and site), takes
// the backend's CSV template, chooses a comma- or tab-separated file, previews every row as the
// backend judges it, and imports the whole file in batches of 1000. The target is taken once when
// a preview or an import starts and its controls are locked while either runs; a failed batch
// keeps what the earlier batches imported, and the import button resumes at the failed batch under
// the run's request keys, so a batch whose answer was lost is never written twice.
#pragma once

#include "core/api/request_key.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "screens/reports/import_parser.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class CardList;
class QVBoxLayout;

class DataImportScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileBytes = 83'886'080; // 80 MiB
    static constexpr int kPreviewRows = 2000;
    static constexpr int kBatchRows = 1000;
    static constexpr int kShownRows = 300;
    // The preview's rows scroll within a list this tall at most.
    static constexpr int kRowListHeight = 560;

    // The running sums of an import's batch replies.
    struct Sums
    {
        double ins = 0;
        double upd = 0;
        double skip = 0;
        double dvV = 0;
        double dvI = 0;
        double dvD = 0;
    };
    // Remarks about the last preview.
    struct Notes
    {
        std::optional<int> sampledOf;                 // the file's rows, when more than 2000
        std::optional<QPair<double, double>> dedup;   // rows before and after the backend's de-duplication
        std::optional<QStringList> dv;                // visits found, items matched, already imported
    };
    // What an import or a preview sends to: taken once when it starts.
    struct Target
    {
        QString type;
        QString org; // empty unless the user is the platform's super administrator
        QString site;
        bool updateExisting = false;
    };

    DataImportScreen(DesktopApi *api, QString role, QWidget *parent = nullptr);
    ~DataImportScreen() override;

    // The type list's file (tests point it elsewhere; empty: the installed one).
    static void setTypeListPathForTests(const QString &path);

    // ---- Rules (no widgets) --------------------------------------------------------------------
    static json::object _payload(const Target &target, const QList<ImportParser::Record> &rows, qsizetype from, qsizetype to);
    // Drops rows repeating an earlier row's patient code (trimmed, any case); keyless rows stay.
    static QList<ImportParser::Record> dedupPatients(const QList<ImportParser::Record> &rows);
    static QString _sl(const QString &status);
    static KitColors::Tone _sc(const QString &status);
    static KitColors::Tone groupTone(const QString &key);
    static QString importLabel(double records);
    static QString errorsText(double invalid);
    static QString completeToast(const Sums &sums);
    static QString resultText(const Sums &sums);
    static QString unmatchedText(const Sums &sums); // "" when all three are 0
    static QString importedBeforeText(const Sums &sums, int batchesDone, int batches);
    static QString firstFilter(const json::object &counts);
    static QString sampledText(int total);

    // ---- State, as shown ----------------------------------------------------------------------
    bool _psa() const { return m_role == QLatin1String("PLATFORM_SUPER_ADMIN"); }
    const QString &_type() const { return m_type; }
    const QString &_targetOrg() const { return m_targetOrg; }
    const QString &_targetSite() const { return m_targetSite; }
    bool _updateExisting() const { return m_updateExisting; }
    bool _analysing() const { return m_analysing; }
    bool _importing() const { return m_importing; }
    const std::optional<QString> &_fileName() const { return m_fileName; }
    QString _csvText() const { return m_csvText ? *m_csvText : QString(); }
    const std::optional<QString> &_previewError() const { return m_previewError; }
    const std::optional<Records> &_previewRows() const { return m_previewRows; }
    const std::optional<json::object> &_counts() const { return m_counts; }
    const std::optional<Sums> &_result() const { return m_result; }
    const Notes &_notes() const { return m_notes; }
    const QString &_statusFilter() const { return m_statusFilter; }
    int _sentRows() const { return m_sentRows; }
    int _rowsToSend() const { return m_rowsToSend; }
    bool _canResume() const { return m_resume.has_value(); }
    QStringList _l(const char *key) const;
    bool _siteRequired() const;
    bool _siteGlobal() const;
    bool _needsSite() const;

    // ---- Actions ------------------------------------------------------------------------------
    void _chooseType(const QString &type);
    void _chooseOrg(const QString &orgId);
    void _chooseSite(const QString &siteId);
    void _setUpdate(bool on);
    void _setFilter(const QString &status);
    void _reset();
    bool _guard();
    QCoro::Task<void> _pick();
    QCoro::Task<void> _template();
    QCoro::Task<void> _doPreview();
    QCoro::Task<void> _commit();

private:
    // An import that stopped at a failed batch: its target and rows as taken at its start, where to
    // go on, what the acknowledged batches added up to, and the run's request keys.
    struct Run
    {
        Target target;
        std::shared_ptr<const QList<ImportParser::Record>> rows;
        int nextBatch = 0;
        Sums sums;
        std::shared_ptr<RequestKeys> keys;
    };

    QCoro::Task<void> _init();
    Target currentTarget() const;
    json::object _info() const;
    void redraw();
    void redrawPreview();
    QWidget *titleBlock();
    QWidget *orgPanel();
    QWidget *_siteCard();
    QWidget *_types();
    QWidget *_updateCard();
    QWidget *mainCard();
    QWidget *_previewCard();
    CardList *_rows(Records rows, const QStringList &columns);
    void fitRowList();
    QWidget *_box(const KitColors::Tone &tone, QWidget *content);
    void lock(QWidget *control);

    QString m_role;
    std::optional<json::object> m_cfg;
    std::optional<QString> m_cfgError;
    Records m_orgs;
    Records m_sites;
    QString m_type = QStringLiteral("PATIENTS");
    QString m_targetOrg;
    QString m_targetSite;
    QString m_statusFilter = QStringLiteral("ALL");
    bool m_updateExisting = false;
    bool m_analysing = false;
    bool m_importing = false;
    bool m_truncated = false;
    std::optional<QString> m_fileName;
    std::shared_ptr<const QString> m_csvText;
    std::optional<QString> m_previewError;
    std::optional<Records> m_previewRows;
    std::optional<json::object> m_counts;
    std::optional<Sums> m_result;
    Notes m_notes;
    int m_sentRows = 0;
    int m_rowsToSend = 0;
    std::optional<QString> m_expandedRow;
    QPointer<CardList> m_rowList; // the preview's rows, while its card shows
    std::optional<Run> m_resume;
    // Failure of the last import run, kept for the preview card while it resumes.
    std::optional<QPair<int, int>> m_failedAt; // batches done, batches in all

    // Held while a preview or an import runs: the target's controls are locked meanwhile.
    BusyGuard m_running;
    // A preview's reply applies only while no reset came after its start.
    LoadTicket m_previews;

    QVBoxLayout *m_main = nullptr;
    QVBoxLayout *m_preview = nullptr;
};
