// "My Practice": an independent practice's verification and licence, and once verified its public
// page and link-preview picture, services and prices, staff, weekly appointment availability and
// the booking requests from its public page, which are accepted (patient registered or found by
// phone, appointment booked, request marked) or declined.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <array>

class QVBoxLayout;

class PracticeScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageBytes = 900 * 1024;
    struct Day
    {
        bool on = false;
        QString start = QStringLiteral("09:00");
        QString end = QStringLiteral("17:00");
    };
    using Week = std::array<Day, 7>;

    explicit PracticeScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~PracticeScreen() override;

    // The week from the setup's entries (the last entry of a day wins; a day given as text matches
    // none) and the appointment length (the first entry's, 30 when unreadable; `length` kept when
    // there are no entries).
    static Week weekFrom(const json::value *availability, int &length);
    // The PUT body's days: one entry per day that is on, Sunday first.
    static json::array daysOf(const Week &week, int length);
    // A name split for registration: the first word, and the rest joined (or "-").
    static QPair<QString, QString> nameParts(const QString &name);
    // "YYYY-MM-DD HH:MM" (or a date alone: midnight) read as local time; invalid when unreadable.
    static QDateTime typedTime(const QString &text);
    // A local time as UTC "YYYY-MM-DDTHH:MM:SS.mmmZ".
    static QString utcText(const QDateTime &local);

    QCoro::Task<void> _load();
    QCoro::Task<void> _accept(json::object request);
    QCoro::Task<void> _decline(json::object request);
    QCoro::Task<void> _uploadShare();
    QCoro::Task<void> _addService();
    QCoro::Task<void> _addStaff();
    QCoro::Task<void> _saveAvailability();
    QCoro::Task<void> _pickTime(int day, bool start);
    void setDayOn(int day, bool on);
    void setLength(int minutes);

    const std::optional<json::object> &practice() const { return m_practice; }
    const Week &week() const { return m_week; }
    int length() const { return m_length; }
    const std::optional<QString> &error() const { return m_error; }
    bool handling(const QString &requestId) const { return m_handling.contains(requestId); }

private:
    QCoro::Task<void> _go(Action action, QString done);
    bool isOwner() const;
    void render();
    QWidget *practiceCard();
    QWidget *setupCard();
    QWidget *availabilityEditor();
    QWidget *publicCard();
    QWidget *imageCard();
    QWidget *servicesCard();
    QWidget *staffCard();
    QWidget *requestsCard();

    std::optional<json::object> m_practice;
    std::optional<json::object> m_setup;
    std::optional<json::object> m_seo;
    Records m_services;
    Records m_staff;
    Records m_requests;
    QString m_description;
    QString m_imageAlt;
    Week m_week;
    bool m_weekKnown = false;
    int m_length = 30;
    std::optional<QString> m_error;
    std::optional<QString> m_firstFailure;
    LoadTicket m_loads;
    // Requests whose accept or decline is on its way, until the page has reloaded after it.
    QSet<QString> m_handling;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
