// The services one partner provider offers at its locations (its detail's SERVICES): the list with
// its search, status filter and "Show more", the bulk actions over everything the filter matches,
// the per-row decisions, the offering editor, and the hospital's part in online network bookings.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CardList;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class ProviderServicesPanel : public QWidget, public WebKit, public NetKit
{
    Q_OBJECT
public:
    // `locations`: the provider record's; `readOnly`: a terminated provider (no adding, bulk
    // actions or show and hide; edits and decisions stay). Loads at once.
    ProviderServicesPanel(DesktopApi *api, QString providerId, Records locations, bool readOnly, QWidget *parent = nullptr);
    ~ProviderServicesPanel() override;

    // The detail read the record again: its locations and whether it is closed now.
    void setProvider(Records locations, bool readOnly);

    // Reads the offerings again.
    QCoro::Task<void> _load();
    // The editor: none adds an offering, a record edits it. Ends once its dialog has closed.
    QCoro::Task<void> _offer(std::optional<json::object> offering);
    // approve, reject (asks a reason), activate or deactivate one offering.
    QCoro::Task<void> _decide(json::object offering, QString action);
    // Accepts (ACCEPTED) or pauses (SUSPENDED) online network bookings for the hospital.
    QCoro::Task<void> _participation(QString status);

    // What the list holds (null before the first load ends).
    const Records *services() const { return m_shared.get(); }
    const std::optional<json::object> &participationInfo() const { return m_participation; }
    int limit() const { return m_limit; }

Q_SIGNALS:
    // Tests: the panel was drawn again.
    void redrawn();

private:
    // The calls under the provider's address and on one offering, each path written out.
    QCoro::Task<json::object> postBulk(QString subPath, json::object body);
    QCoro::Task<json::object> postDecision(QString id, QString action, json::object body);
    void render();
    void renderList();
    void filterChanged();
    QCoro::Task<void> loadParticipation();
    // A confirmed bulk call under the provider's address; `result` makes the toast from the reply.
    QCoro::Task<void> _confirmRun(QString title, QString message, QString subPath, json::object body,
                                  std::function<QString(const json::object &)> result);
    QCoro::Task<void> _setVisible(json::object offering);
    QCoro::Task<void> activateAll();
    QCoro::Task<void> addAll();
    QStringList shownIds(const std::vector<int> &shown) const;
    // The editor's state, and its search of the hospital's own services.
    struct OfferDraft;
    QCoro::Task<void> findInternal(std::shared_ptr<OfferDraft> draft, QString text);
    void fillFound(const std::shared_ptr<OfferDraft> &draft);
    // The offerings the filter lets through, as places in the list.
    std::vector<int> _shown() const;
    // After a write whose answer was lost: the list read again, and whether `judge` finds it there.
    WriteCheck readBack(QString what, std::function<bool(const Records &)> judge);
    QCoro::Task<std::optional<Records>> readList();

    QString m_providerId;
    Records m_locations;
    bool m_readOnly;
    // The offerings as read, shared with the list's rows, and what a search looks in for each.
    SharedRecords m_shared;
    std::vector<QString> m_haystacks;
    std::optional<json::object> m_participation;
    QString m_statusFilter;
    int m_limit = 100;
    LoadTicket m_loads;
    BusyGuard m_writing;

    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
    TextField *m_search;
    QComboBox *m_status;
    CardList *m_list;
    QLabel *m_counts = nullptr;
    QLabel *m_booking = nullptr;
};
