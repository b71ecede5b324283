// The network page's partner providers tab: the organisation picker of verification staff, the
// counts, the applications awaiting a decision, listing readiness, the credential review queue,
// the filters and the providers table; a provider's detail replaces the page while it is open.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/network/network_rules.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;

class ProvidersTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `focusId`: the provider whose detail opens at once.
    ProvidersTab(DesktopApi *api, std::optional<QString> focusId, QWidget *parent = nullptr);
    ~ProvidersTab() override;

    // Reads the list for the filters as they stand, then the summary; only the newest load applies.
    QCoro::Task<void> _load();
    // Reads the provider context (picker, verifier rights, the add dialog's choices); a failure
    // changes nothing.
    QCoro::Task<void> _loadCtx();
    void _setF(const QString &key, const QString &value);
    // The organisation picker's choice: "" is the user's own organisation.
    void chooseOrganisation(const QString &id);
    bool _canVerify() const;

    // What the tab holds (tests).
    const std::optional<SharedRecords> &rows() const { return m_rows; }
    const Network::Pairs &filters() const { return m_filters; }
    const std::optional<QString> &openId() const { return m_openId; }
    const std::optional<QString> &error() const { return m_error; }
    RecordsTable *providersTable() const { return m_table; }
    QPushButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    void redrawn();

private:
    enum class Shown
    {
        Nothing,
        Detail,
        Error,
        Loading,
        Page,
    };
    void render();
    void open(const QString &id);
    QWidget *buildPage();
    // The page's parts drawn again from what the tab holds.
    void fillPage();
    void fillPicker();
    void fillFilters();
    QWidget *awaitingPanel();
    // The text fields go back to the tab before the page that shows them is deleted.
    void keepTextFields();
    void clearFilters();

    std::optional<SharedRecords> m_rows;
    std::optional<json::object> m_summary;
    std::optional<json::object> m_ctx;
    std::optional<QString> m_error;
    Network::Pairs m_filters;
    std::optional<QString> m_openId;
    bool m_showRequirements = false;
    LoadTicket m_loads;
    LoadTicket m_ctxLoads;

    TextField *m_search;
    TextField *m_location;
    QVBoxLayout *m_host;
    QWidget *m_view = nullptr;
    Shown m_shown = Shown::Nothing;
    QString m_shownDetail;
    bool m_detailVerifies = false;
    // The page's parts (null while the page is not shown).
    QVBoxLayout *m_pickerHost = nullptr;
    QWidget *m_picker = nullptr;
    QVBoxLayout *m_requirementsHost = nullptr;
    QWidget *m_requirements = nullptr;
    QVBoxLayout *m_tilesHost = nullptr;
    QWidget *m_tiles = nullptr;
    QVBoxLayout *m_awaitingHost = nullptr;
    QWidget *m_awaiting = nullptr;
    QVBoxLayout *m_readinessHost = nullptr;
    QWidget *m_readiness = nullptr;
    QString m_readinessKey;
    QVBoxLayout *m_reviewHost = nullptr;
    QWidget *m_review = nullptr;
    bool m_reviewVerifies = false;
    QVBoxLayout *m_filterHost = nullptr;
    QWidget *m_filterBar = nullptr;
    QPushButton *m_clear = nullptr;
    RecordsTable *m_table = nullptr;
    QLabel *m_empty = nullptr;
};
