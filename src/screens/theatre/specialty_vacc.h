// The vaccine doses due for the patient: give one with its batch number, or book it.
#pragma once

#include "screens/theatre/specialty_tab.h"

#include <QDate>
#include <QDateTime>

#include <optional>

class SpecialtyVacc : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyVacc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);
    static json::object giveBody(const QString &pid, const json::object &due, const QString &batch, const QDate &today);
    static json::object bookBody(const QString &pid, const json::object &due, const QDateTime &now);
    const std::optional<json::object> &schedule() const { return m_schedule; }
    QCoro::Task<void> _load() override;
    QCoro::Task<void> give(json::object due);
    QCoro::Task<void> book(json::object due);

private:
    void rebuild();
    std::optional<json::object> m_schedule;
};
