// The dental charges waiting for a cashier, each posted to its visit's invoice.
#pragma once

#include "screens/theatre/specialty_tab.h"

class SpecialtyChargeQueue : public SpecialtyTab
{
    Q_OBJECT
public:
    explicit SpecialtyChargeQueue(SpecialtyScreen *page, QWidget *parent = nullptr);
    static QString rowText(const json::object &charge);
    const Records &charges() const { return m_charges; }
    QCoro::Task<void> _load() override;
    QCoro::Task<void> post(QString id);

protected:
    void writingChanged() override { rebuild(); }

private:
    void rebuild();
    Records m_charges;
};
