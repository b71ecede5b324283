// The facility's home-visit offer: whether it accepts requests, the areas, services and prices,
// days, hours, a daily limit and a note for patients.
#pragma once

#include "core/json.h"
#include "screens/theatre/home_visits_screen.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <optional>

class CountedField;
class QVBoxLayout;
class TextField;

// The facility's home-visit offer.
class HomeVisitSettings : public QWidget
{
    Q_OBJECT
public:
    HomeVisitSettings(HomeVisitsScreen *page, json::object reply, QWidget *parent = nullptr);

    // The body of "Save settings", keys in order.
    json::object body() const;
    // Ticked values: the loaded first, then those ticked later in the order ticked.
    static QStringList toggled(QStringList chosen, const QString &value, bool on);

    void tickArea(const QString &slug, bool on);
    void tickService(const QString &code, bool on);
    void tickDay(int day, bool on);
    void setAllDay(bool on);
    void setAccepting(bool on);
    void setFee(const QString &code, const QString &typed);
    TextField *feeInput(const QString &code) const;
    TextField *fromInput() const { return m_from; }
    TextField *toInput() const { return m_to; }
    TextField *maxInput() const { return m_max; }
    CountedField *noteInput() const { return m_note; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadAreas();
    void rebuild();

    QPointer<HomeVisitsScreen> m_page;
    json::object m_reply;
    bool m_accepting;
    bool m_h24;
    QStringList m_localities;
    QStringList m_services;
    QList<int> m_weekdays;
    json::object m_fees;
    Records m_areas;
    std::optional<QString> m_error;
    bool m_saving = false;
    TextField *m_from;
    TextField *m_to;
    TextField *m_max;
    CountedField *m_note;
    QList<QPair<QString, TextField *>> m_feeInputs;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};
