/*
 * Shows one tick box for e-mail reminder consent and a line on how reminders are delivered. The
 * stored reply in m_reply is the single source for the view: _load replaces it and rebuild draws
 * from it. A click does not change the view by itself; it starts change, which posts the wish, and
 * rebuild then draws the box from the stored reply again.
 */
#include "screens/theatre/specialty_consent.h"

#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SpecialtyConsent::SpecialtyConsent(SpecialtyScreen *page, json::object patient, QWidget *parent) : SpecialtyTab(page, std::move(patient), true, parent)
{
    setObjectName(QStringLiteral("consent"));
    rebuild();
    spawn(this, _load());
}

// The SMS sentence is appended whatever the reply holds; only the e-mail sentence depends on it.
QString SpecialtyConsent::deliveryText(const json::object &reply)
{
    const QString first = J(reply)["channels"]["email"]["configured"].flag()
                              ? QStringLiteral("Email delivery is configured.")
                              : QStringLiteral("Email delivery is not configured, so reminders are not sent yet.");
    return first + QStringLiteral(" SMS reminders are not operational.");
}

QCoro::Task<void> SpecialtyConsent::_load()
{
    auto reading = readRecord(ApiPath("/api/patients/{}/reminder-consent", m_pid));
    // An empty result replaces the earlier reply too, and rebuild then removes the view.
    m_reply = co_await std::move(reading);
    rebuild();
}

QCoro::Task<void> SpecialtyConsent::change(bool granted)
{
    // The tab can be destroyed while the post is pending, so members are touched afterwards only
    // if this pointer still holds.
    const QPointer<SpecialtyConsent> self(this);
    const json::object body{{"channel", "EMAIL"}, {"granted", granted}};
    auto writing = postAndLoad(ApiPath("/api/patients/{}/reminder-consent", m_pid), json::value(body), QStringLiteral("Reminder consent recorded"));
    co_await std::move(writing);
    // A refused change leaves the box at the stored value.
    if (self)
        rebuild();
}

void SpecialtyConsent::rebuild()
{
    // Without a reply the consent is unknown, so no box is drawn rather than an unticked one that
    // would read as a refusal.
    if (!m_reply) {
        if (m_content) {
            m_content->hide();
            m_content->deleteLater();
            m_content = nullptr;
        }
        return;
    }
    const bool consent = J(*m_reply)["email"]["consent"].flag();
    const bool hasAddress = J(*m_reply)["email"]["hasAddress"].flag();
    auto *box = new TickBox(QStringLiteral("Patient agrees to appointment reminders by email"));
    box->setObjectName(QStringLiteral("emailConsent"));
    box->setChecked(consent);
    // Without an address on file the box stays visible but cannot be clicked, and a hint below
    // gives the reason.
    box->setEnabled(hasAddress);
    m_writes.add(box);
    // The box shows what is stored: a click asks for the change and the reload shows its result.
    connect(box, &QCheckBox::clicked, this, [this, box, consent](bool wanted) {
        // QCheckBox has already flipped itself when clicked fires, so this puts the stored value
        // back. Setting it from code does not emit clicked, so the handler is not entered again.
        box->setChecked(consent);
        spawn(this, change(wanted));
    });
    QList<QWidget *> parts{box};
    if (!hasAddress) {
        QLabel *none = kitText(QStringLiteral("No email address on file."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noAddress"));
        parts << none;
    }
    QLabel *delivery = kitText(deliveryText(*m_reply), TextRole::Hint);
    delivery->setObjectName(QStringLiteral("delivery"));
    delivery->setWordWrap(true);
    parts << delivery;
    QWidget *row = flowRow(parts);
    const KeepFocus keepFocus(this);
    m_content = swapView(m_layout, m_content, row);
}
