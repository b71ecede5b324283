#include "screens/insurance/finance_anc_packages.h"

const QStringList &ancStandardPackages()
{
    static const QStringList names{QStringLiteral("ANC Package 1"), QStringLiteral("ANC Package 2"),
                                   QStringLiteral("ANC Package 3")};
    return names;
}

// Filled in by the package manager's own change; declared now so the account list can place it.
AncPackageManager::AncPackageManager(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
}

QCoro::Task<void> ancServiceDialog(WebKit &, QString, QString, AncServiceAdd)
{
    co_return;
}
