// Antenatal and postnatal care: the pregnancy, its contacts, their blood pressure and the delivery.
#pragma once

#include "screens/theatre/specialty_tab.h"

#include <optional>

class SpecialtyAnc : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyAnc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);
    // The first ACTIVE pregnancy of the record, or none.
    static std::optional<json::object> activePregnancy(const json::object &record);
    static QString contactLine(const json::object &contact);
    // The body of "Record": each answer as a number, or null.
    static json::object attendBody(const QString &systolic, const QString &diastolic);

    const std::optional<json::object> &record() const { return m_record; }
    QString lmp() const { return m_lmp; }
    QCoro::Task<void> _load() override;
    QCoro::Task<void> pickLmp();
    QCoro::Task<void> registerPregnancy();
    QCoro::Task<void> book(QString id);
    QCoro::Task<void> attend(QString id);
    QCoro::Task<void> deliver();

private:
    QCoro::Task<std::optional<QString>> _date(QString initial);
    void rebuild();
    std::optional<json::object> m_record;
    QString m_lmp;
};
