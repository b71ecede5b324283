/*
 * Draws the waiting dental charges as cards with one button that posts a charge to the visit
 * invoice. Loading fills m_charges and rebuild turns that list into a fresh view, so the view is
 * never edited in place. A press goes through post and the shared write helper, and a change of
 * the writing state runs rebuild again so the buttons follow it.
 */
#include "screens/theatre/specialty_charge_queue.h"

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

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

} // namespace

// The queue belongs to no single patient, so the base gets an empty patient object. The first
// rebuild finds no charges and draws nothing until the load answers.
SpecialtyChargeQueue::SpecialtyChargeQueue(SpecialtyScreen *page, QWidget *parent) : SpecialtyTab(page, json::object(), false, parent)
{
    setObjectName(QStringLiteral("chargeQueue"));
    rebuild();
    spawn(this, _load());
}

QString SpecialtyChargeQueue::rowText(const json::object &charge)
{
    return QStringLiteral("%1: %2 (tooth %3) - %4")
        .arg(text(charge, "patientName"), text(charge, "serviceName"), text(charge, "tooth"), SpecialtyText::n(jf(charge, "price")));
}

QCoro::Task<void> SpecialtyChargeQueue::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/specialty/dental/charges"));
    Outcome<json::object> reply = co_await std::move(got);
    // A failed read empties the list, which also takes the old cards off the screen.
    m_charges = reply.value ? rows(*reply.value) : Records();
    rebuild();
}

// The id is taken by value because the coroutine outlives the card callback that started it.
QCoro::Task<void> SpecialtyChargeQueue::post(QString id)
{
    auto writing = postAndLoad(ApiPath("/api/specialty/dental/entries/{}/post-charge", id), std::nullopt, QStringLiteral("Posted to the visit invoice"));
    co_await std::move(writing);
}

void SpecialtyChargeQueue::rebuild()
{
    if (m_charges.empty()) {
        if (m_content) {
            // deleteLater waits for the event loop, so the old view is hidden at once and its
            // pointer cleared.
            m_content->hide();
            m_content->deleteLater();
            m_content = nullptr;
        }
        return;
    }
    QWidget *content = column(4);
    QVBoxLayout *layout = columnOf(content);
    layout->addWidget(kitText(QStringLiteral("Dental charges waiting to be posted"), TextRole::CardTitle));
    // Painted cards: hundreds of waiting charges cost no widget each.
    CardSpec spec;
    spec.title = [](const json::object &c) { return rowText(c); };
    spec.fitLines = true;
    spec.buttons = [this](const json::object &) { return QList<CardButton>{CardButton{QStringLiteral("Post to invoice"), !writing()}}; };
    spec.onButton = [this](int, const json::object &c, int) { spawn(this, post(text(c, "id"))); };
    auto *list = new CardList(spec, m_charges);
    list->setObjectName(QStringLiteral("charges"));
    // Cards 200 high give a list of 204; cards 900 high are held at 420.
    list->setFixedHeight(std::min(list->cardsHeight() + 4, 420));
    layout->addWidget(list);
    setContent(content);
}
