// The provider detail view of the partner providers tab.
#include "screens/network/provider_detail.h"

#include <QVBoxLayout>

ProviderDetail::ProviderDetail(DesktopApi *api, QString providerId, bool canVerify, QWidget *parent)
    : QWidget(parent), WebKit(this, api), NetKit(this), m_providerId(std::move(providerId)), m_canVerify(canVerify)
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
}

ProviderDetail::~ProviderDetail() = default;
