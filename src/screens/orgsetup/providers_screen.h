// Who can be booked at a site: the site's providers, one provider's weekly working periods in slots
// of a fixed length, and the slots of the next 14 days made from them by the backend.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QWidget>

class QComboBox;
class QVBoxLayout;

class ProvidersScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static const QStringList kProviderTypes;
    static const QStringList kDayNames;

    explicit ProvidersScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~ProvidersScreen() override;

    // The first three letters of the day a schedule's `dayOfWeek` names (read as a number, its
    // fraction dropped, held to Sunday..Saturday; not a number is Sunday).
    static QString dayLabel(const json::object &schedule);
    // The period slots are made for: from `start` for exactly 14 × 24 hours, both in UTC with
    // milliseconds and "Z".
    static QPair<QString, QString> slotPeriod(const QDateTime &start);

    void chooseSite(const QString &siteId);
    void selectProvider(const json::object &provider);

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadSched();
    QCoro::Task<void> _add();
    QCoro::Task<void> _addSched();
    QCoro::Task<void> deleteProvider(json::object provider);
    QCoro::Task<void> generateSlots(json::object provider);
    QCoro::Task<void> deleteSchedule(json::object schedule);

    // The clock "Generate Slots" reads (tests set a fixed one).
    void setClockForTests(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    const QString &siteId() const { return m_siteId; }
    const Records &providers() const { return m_providers; }
    const Records &schedules() const { return m_schedules; }
    QString selectedId() const;
    const std::optional<QString> &error() const { return m_error; }

private:
    QCoro::Task<void> _init();
    void render();
    QWidget *providerColumn();
    QWidget *detailColumn();

    Records m_sites;
    Records m_providers;
    Records m_departments;
    Records m_schedules;
    QString m_siteId;
    std::optional<json::object> m_selected;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    LoadTicket m_schedLoads;
    // One record-making write at a time: its buttons are off while it runs.
    BusyGuard m_creating;
    std::function<QDateTime()> m_clock;

    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
