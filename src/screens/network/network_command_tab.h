// The network page's command centre: one page of the network's figures with a filter bar, a row of
// views and drill-down lists. Every reply is read once per address and kept until a refresh, a
// filter change or the 60 s timer drops them.
#pragma once

#include "core/api/api_path.h"
#include "core/json.h"
#include "kit/web_kit.h"
#include "screens/network/network_rules.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QTimer;
class QVBoxLayout;

class CommandCentreTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `go` switches the network page to another tab (a key and the record to focus).
    using Go = std::function<void(const QString &key, const std::optional<QString> &id)>;
    CommandCentreTab(DesktopApi *api, Go go, QWidget *parent = nullptr);
    ~CommandCentreTab() override;

    // ---- State the views share ----------------------------------------------------------------
    const QString &view() const { return m_view; }
    const Network::Pairs &filters() const { return m_filters; }
    const json::object &labels() const { return m_labels; }
    QTimer *refreshTimer() const { return m_timer; }
    bool isInFlight(const QString &url) const { return m_inFlight.contains(url); }

    // The query text of a command call: the filters (unless left out) with the extra pairs.
    QString _qs(const Network::Pairs &extra = {}, bool withFilters = true) const;
    // The main reply's address with the filters, as last drawn.
    const QString &mainUrl() const { return m_mainUrl; }
    // The page of a pager key (1 when unset).
    int _pg(const QString &key) const { return m_pages.value(key, 1); }

    // ---- Actions -------------------------------------------------------------------------------
    void _open(const QString &view);
    void _setF(const QString &key, const QString &value);
    void _refresh();
    void clearFilters();
    void setPage(const QString &key, int page);

    // ---- Pieces the views are drawn from ---------------------------------------------------------
    // The reply of GET url through the builder; a spinner while it loads; the error line after a
    // failure (not asked again until the next clearing).
    // The address is the path with the query text after it (as _qs builds it).
    QWidget *_ld(const ApiPath &path, std::function<QWidget *(const json::object &reply)> builder, const QString &query = {});
    // Asks for the address unless it is kept, failed or on its way, and answers it. A quiet one's
    // failure is not kept (nothing shows; the next drawing asks again).
    QString _ask(const ApiPath &path, const QString &query = {}, bool quiet = false);
    QWidget *_pager(const QString &key, const json::object &reply);
    // A count tile; `bad` marks a count above 0 in red.
    QWidget *_card(const QString &label, const json::value *value, std::function<void()> onTap, bool bad = false);
    QWidget *_sec(const QString &title, const QString &subtitle, QWidget *body);
    QWidget *_back(const QString &view);
    QWidget *_list(const QString &listKey);
    // The text input a view keeps under `key` for the tab's life, made empty on first use.
    TextField *_in(const QString &key);
    QString choice(const QString &key) const { return m_choices.value(key); }
    void setChoice(const QString &key, const QString &value, const QString &pagerKey = {});

    // ---- The views (network_command_home.cpp, network_command_attention.cpp) ------------------------
    QWidget *_home(const json::object &summary);
    // The exceptions list of a preset, or one exception when `exceptionKey` is set.
    QWidget *_attention(const QString &preset, const std::optional<QString> &exceptionKey, bool canManage);
    QWidget *_exception(const QString &exceptionKey, bool canManage);
    static QLabel *_prio(const QString &priority);
    // The exceptions list's query for a preset and the stored choices.
    QString attentionQuery(const QString &preset) const;
    // Sends an exception's action; whatever its end, the cache is emptied and the views load again.
    QCoro::Task<void> exceptionAction(ApiPath action, json::object body, QString done);
    QCoro::Task<void> dismiss(QString exceptionKey);

    // ---- The analysis views (network_command_views.cpp) -----------------------------------------
    QWidget *_flow();
    // "providers", "practitioners" or "services".
    QWidget *_perf(const QString &view);
    QWidget *_metrics();
    // The preset is what follows "compliance:" in the view key.
    QWidget *_compliance(const QString &preset);
    // The options reply, none while it is missing.
    QWidget *_finance(const json::object *options);
    QWidget *_activity();
    QString perfQuery(const QString &view) const;
    QString complianceQuery(const QString &preset) const;
    // The severity and subject in force for a preset.
    QPair<QString, QString> complianceChoices(const QString &preset) const;

Q_SIGNALS:
    void redrawn();

private:
    QCoro::Task<void> fetch(QString url, bool quiet);
    void render();
    QWidget *header(const json::object *summary);
    QWidget *filterBar(const json::object *options);
    QWidget *viewRow(const json::object *summary);
    QWidget *currentView(const json::object *summary);
    QWidget *fld(const QString &label, const QString &key, const Options &options, const QString &allLabel, int width = 170);
    QWidget *perfDetail(const QString &view, const QString &id);
    // A drop-down of a stored choice; a pick resets the pager key's page.
    QComboBox *choiceBox(const QString &key, const QString &value, const Options &options, int width, const QString &pagerKey,
                         const QString &label);
    QWidget *dateButton(const QString &label, const QString &key);
    const json::object *cached(const QString &url) const;

    Go m_go;
    QString m_view = QStringLiteral("home");
    Network::Pairs m_filters{{QStringLiteral("preset"), QStringLiteral("LAST_7_DAYS")}};
    json::object m_labels;
    QHash<QString, json::object> m_cache;
    QSet<QString> m_inFlight;
    QHash<QString, QString> m_errors;
    QHash<QString, int> m_pages;
    QHash<QString, QString> m_choices;
    QHash<QString, TextField *> m_inputs; // owned by the tab, moved into each fresh drawing
    QTimer *m_timer;
    QString m_mainUrl;
    bool m_rendering = false;

    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
