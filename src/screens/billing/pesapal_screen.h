// The payment gateway's settings: which countries have a merchant, and registering the gateway's
// payment notification for a configured country.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

class PesapalScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PesapalScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~PesapalScreen() override;

    QCoro::Task<void> load();
    QCoro::Task<void> registerIpn(QString countryCode);
    // A country code as its flag: the regional-indicator pair for the seven gateway countries,
    // the white flag for any other.
    static QString flagOf(const QString &code);
    // "IPN Registered\nID: " and the id's first 12 characters, then "...".
    static QString registeredText(const QString &ipnId);

private:
    void render();
    QWidget *helpBox(const QString &title, const QString &text);

    Records m_countries;
    QHash<QString, QString> m_ipnIds; // registered on this screen since it opened
    bool m_loading = false;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    BusyGuard m_registering;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
