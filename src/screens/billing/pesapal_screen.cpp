/*
 * Draws the payment gateway's settings page: a card for each country the backend lists, then fixed
 * help texts. The page is a function of the member state: load fills the country list or the error
 * message, registerIpn adds a notification id, and render rebuilds the content from what they
 * left. A change of state therefore shows only after the next render. Both requests run as
 * coroutines, started by the constructor or by button clicks, and draw once before sending so that
 * the waiting state is visible.
 */
#include "screens/billing/pesapal_screen.h"
#include "kit/plain_text.h"

#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PesapalScreen::PesapalScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("pesapalScreen"));
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Pesapal Payment Gateway"),
                             QStringLiteral("Configure Pesapal payment integration for multi-country operations")));
    // Keeps the replaceable content in a layout of its own, so that render can swap it while the
    // title and the stretch stay in place. It must exist before the first render, which adds to
    // it.
    m_body = new QVBoxLayout;
    m_body->setSpacing(14);
    page->addLayout(m_body);
    page->addStretch(1);
    render();
    spawn(this, load());
}

PesapalScreen::~PesapalScreen() = default;

QString PesapalScreen::flagOf(const QString &code)
{
    static const QStringList known = {QStringLiteral("UG"), QStringLiteral("KE"), QStringLiteral("TZ"), QStringLiteral("MW"),
                                      QStringLiteral("RW"), QStringLiteral("ZM"), QStringLiteral("ZW")};
    // Checking the list first also guards the arithmetic below, which holds only for the capital
    // letters A to Z.
    if (!known.contains(code))
        return QStringLiteral("🏳️");
    QString flag;
    // Each letter is moved by its distance from A into the regional-indicator block: for "UG", U
    // is 20 and gives U+1F1FA, G is 6 and gives U+1F1EC, and the pair is shown as one flag. These
    // code points lie above U+FFFF, hence the conversion from UCS-4 instead of a plain QChar.
    for (const QChar c : code)
        flag += QString::fromUcs4(std::u32string(1, char32_t(0x1F1E6 + (c.unicode() - 'A'))).c_str(), 1);
    return flag;
}

QString PesapalScreen::registeredText(const QString &ipnId)
{
    // An id shorter than 12 characters is kept whole, and the dots are added all the same.
    return QStringLiteral("IPN Registered\nID: ") + ipnId.left(12) + QStringLiteral("...");
}

QCoro::Task<void> PesapalScreen::load()
{
    // Each load takes a ticket, and after the wait only the newest one may change the page. If a
    // second load starts while the first is waiting, the first one's late reply or error is
    // dropped.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    render();
    try {
        auto asking = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/pesapal/countries")));
        const json::object reply = co_await std::move(asking);
        if (m_loads.isNewest(ticket)) {
            m_countries = rows(reply);
            // A message from an earlier failure goes away only here, with a good reply. A failed
            // load leaves the countries already listed in place and shows its message above them.
            m_message.reset();
        }
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        if (m_loads.isNewest(ticket))
            m_message = failureText(std::current_exception());
    }
    // An overtaken load must not clear the loading flag, since the newer request is still waiting
    // and will clear it itself.
    if (m_loads.isNewest(ticket)) {
        m_loading = false;
        render();
    }
}

QCoro::Task<void> PesapalScreen::registerIpn(QString countryCode)
{
    // The hold covers all countries, not just this one: while it lasts, render gives no card a
    // working register button, and a second call returns at once.
    std::optional<BusyGuard::Hold> hold = m_registering.tryHold();
    if (!hold)
        co_return; // one registration at a time
    render();
    try {
        auto asking = guarded(this, call(QStringLiteral("POST"), ApiPath("/api/pesapal/register-ipn"),
                                         json::value(jobject({{"countryCode", countryCode}}))));
        const json::object reply = co_await std::move(asking);
        // Keyed by country code, the same key render looks up, so the next draw replaces that
        // card's button with the registered text. Reloading the countries does not touch these
        // ids.
        m_ipnIds.insert(countryCode, J(reply)["ipnId"].str());
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // A failed registration stores nothing, so the card keeps its button and the user can try
        // again.
        toast(QStringLiteral("Error: ") + failureText(std::current_exception()));
    }
    // Released before drawing because render asks the guard whether it is busy. In the other order
    // the register buttons would be drawn without an action and stay so until another render.
    hold.reset();
    render();
}

QWidget *PesapalScreen::helpBox(const QString &title, const QString &text)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kitText(title, TextRole::Value));
    QLabel *body = kitText(text, TextRole::Note);
    body->setWordWrap(true);
    // A wrapped label in a wrapping row is asked for its height at its own width: fix that width.
    body->setFixedWidth(190);
    // Reserves the height the wrapped text needs at exactly this width, so that longer help texts
    // are not cut off.
    body->setMinimumHeight(body->heightForWidth(190));
    column->addWidget(body);
    QFrame *card = webCard(inner, 10);
    card->setFixedWidth(210);
    return card;
}

void PesapalScreen::render()
{
    // The old content may hold the very button whose click led here, so it is hidden at once but
    // deleted only when control is back in the event loop. Hiding it also takes it out of the
    // layout's space while it waits for deletion.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (m_message)
        column->addWidget(messageBar(m_message));

    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Merchant Configuration"), TextRole::CardTitle), 1);
    // While a load is waiting the button gets an empty action, so a click cannot start another;
    // the render at the end of the load gives the action back.
    QPushButton *refresh = btn(m_loading ? QStringLiteral("Loading…") : QStringLiteral("Refresh"),
                               m_loading ? std::function<void()>() : [this] { spawn(this, load()); },
                               {.icon = KitIcons::icon(Icon::Sync, KitColors::grey)});
    refresh->setObjectName(QStringLiteral("refresh"));
    head->addWidget(refresh);
    column->addLayout(head);
    column->addWidget(kitText(QStringLiteral("Pesapal sandbox merchants configured for 7 East African countries. Register IPN "
                                             "for each country to enable payments."),
                              TextRole::Hint));

    QList<QWidget *> cards;
    for (const json::object &country : m_countries) {
        const J c(country);
        const QString code = c["code"].str();
        const bool configured = c["configured"].flag();
        auto *inner = new QWidget;
        auto *lines = new QVBoxLayout(inner);
        lines->setSpacing(8);
        auto *top = new QHBoxLayout;
        QLabel *flag = plainLabel(flagOf(code));
        QFont big = flag->font();
        big.setPointSize(24);
        flag->setFont(big);
        top->addWidget(flag);
        auto *names = new QVBoxLayout;
        names->addWidget(kitText(c["name"].str(), TextRole::ListTitle));
        // The currency and the state share the second line, so the country's name has the
        // card's width.
        auto *under = new QHBoxLayout;
        under->addWidget(kitText(c["currency"].str(), TextRole::Note), 1);
        QLabel *badge = toneBadge(configured ? QStringLiteral("Active") : QStringLiteral("Missing"),
                                  configured ? KitColors::Tones::solidGreen : KitColors::Tones::solidRed);
        badge->setObjectName(QStringLiteral("state"));
        // Its own text sets the minimum width, so a long currency text beside it cannot squeeze
        // the badge.
        badge->setMinimumWidth(badge->sizeHint().width());
        under->addWidget(badge);
        names->addLayout(under);
        top->addLayout(names, 1);
        lines->addLayout(top);
        // Only ids obtained through registerIpn count here; the country's own record is not asked
        // whether it is already registered.
        if (m_ipnIds.contains(code)) {
            QLabel *done = kitText(registeredText(m_ipnIds.value(code)), TextRole::Success);
            done->setObjectName(QStringLiteral("registered"));
            lines->addWidget(done);
        } else {
            // Needs both a configured merchant and no registration under way. The lambda copies
            // the code, because the loop's variables are gone by the time of a click.
            QPushButton *reg = btn(QStringLiteral("Register IPN"),
                                   configured && !m_registering.isBusy() ? std::function<void()>([this, code] { spawn(this, registerIpn(code)); })
                                                                         : nullptr,
                                   {.icon = KitIcons::icon(Icon::Card, KitColors::blue)});
            reg->setObjectName(QStringLiteral("register"));
            lines->addWidget(reg);
        }
        QFrame *card = webCard(inner, 12);
        // The code makes the name unique per card, such as "country:KE", whereas the state,
        // register and registered names inside repeat on the cards and have to be looked up within
        // one.
        card->setObjectName(QStringLiteral("country:") + code);
        tintCard(card, configured ? KitColors::Tones::okPanel : KitColors::Tones::failPanel);
        card->setFixedWidth(250);
        cards << card;
    }
    // Before the first reply, or when the list is empty, there are no cards and the row is left
    // out.
    if (!cards.isEmpty())
        column->addWidget(flowRow(cards, 12, 12));

    column->addWidget(heading(QStringLiteral("How Pesapal Works")));
    column->addWidget(flowRow({helpBox(QStringLiteral("1  Register IPN"),
                                       QStringLiteral("Click \"Register IPN\" for each country you want to accept payments from. "
                                                      "This sets up the notification callback.")),
                               helpBox(QStringLiteral("2  Patient Pays"),
                                       QStringLiteral("When staff clicks \"Pay via Pesapal\" on an invoice, the patient is redirected "
                                                      "to Pesapal's secure checkout page.")),
                               helpBox(QStringLiteral("3  Auto-Settlement"),
                                       QStringLiteral("After payment, Pesapal sends a notification. The system auto-records the payment "
                                                      "and updates the invoice status."))},
                              12, 12));
    column->addWidget(heading(QStringLiteral("Supported Payment Methods")));
    column->addWidget(kitText(QStringLiteral("Pesapal supports the following payment methods across East Africa"), TextRole::Hint));
    const QList<QPair<QString, QString>> methods = {
        {QStringLiteral("Mobile Money (MTN, Airtel)"), QStringLiteral("UG, KE, RW, ZM")},
        {QStringLiteral("M-Pesa"), QStringLiteral("KE, TZ")},
        {QStringLiteral("Visa / Mastercard"), QStringLiteral("All countries")},
        {QStringLiteral("Bank Transfer"), QStringLiteral("UG, KE, TZ")},
        {QStringLiteral("Equitel Money"), QStringLiteral("KE")},
        {QStringLiteral("Tigo Pesa"), QStringLiteral("TZ")},
        {QStringLiteral("EcoCash"), QStringLiteral("ZW")},
        {QStringLiteral("TNM Mpamba"), QStringLiteral("MW")},
    };
    // The method boxes reuse the help box, with the countries as its body text, so both rows share
    // one card width.
    QList<QWidget *> boxes;
    for (const auto &[method, where] : methods)
        boxes << helpBox(method, where);
    column->addWidget(flowRow(boxes, 12, 12));
    m_body->addWidget(m_content);
    m_content->show();
}
