// Whether the patient agrees to appointment reminders by e-mail.
#pragma once

#include "screens/theatre/specialty_tab.h"

#include <optional>

// Keeps the last consent reply of one patient and redraws from it, so the box follows the stored
// answer and not the click.
class SpecialtyConsent : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyConsent(SpecialtyScreen *page, json::object patient, QWidget *parent = nullptr);
    static QString deliveryText(const json::object &reply);
    const std::optional<json::object> &reply() const { return m_reply; }
    QCoro::Task<void> _load() override;
    QCoro::Task<void> change(bool granted);

private:
    void rebuild();
    // Empty until a read succeeds; rebuild draws nothing then.
    std::optional<json::object> m_reply;
};
