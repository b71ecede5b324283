/*
 * Builds value and label pairs for a site choice in the records' order; without sites, only the
 * caller's pair remains.
 */
#include "screens/insurance/payer_forms.h"

#include "kit/web_kit.h"

namespace PayerForms {

Options siteOptions(const QString &firstValue, const QString &firstLabel, const Records &sites)
{
    Options options{{firstValue, firstLabel}};
    for (const json::object &s : sites)
        options.append({J(s)["id"].str(), J(s)["name"].str()});
    return options;
}

} // namespace PayerForms
