// The theatre page's booking detail: the booking card, its actions by status (start, cancel,
// complete, the invoice), the safety panel and the consumables.
#include "screens/theatre/theatre_screen.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/patient_picker.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/theatre/safety_panel.h"
#include "screens/theatre/safety_settings.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

using TheatreFormat::loc;
using TheatreFormat::money;
using TheatreFormat::orDash;
using TheatreFormat::spreadRow;

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// A labelled value in a block 230 wide, so that several sit side by side and wrap.
QWidget *kv(const QString &label, QWidget *value)
{
    auto *box = new QWidget;
    box->setFixedWidth(230);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kitText(label, TextRole::Hint));
    layout->addWidget(value);
    return box;
}

QWidget *kv(const QString &label, const QString &value)
{
    QLabel *v = kitText(value, TextRole::Value);
    // The block has a fixed width, so a long surgeon or theatre name has to wrap onto more lines.
    v->setWordWrap(true);
    return kv(label, v);
}

QWidget *hdr(const QString &title) { return kitText(title, TextRole::CardTitle); }

} // namespace

// Turns the three typed texts into the request body, or returns nothing and puts the reason in
// *error, which is written without a check and so must point at a string. A blank quantity means 1
// and a blank cost keeps the default amount. Typing "3" and "1500.50" gives qty 3 and that unit
// cost, while the description goes in as typed.
std::optional<json::object> TheatreScreen::consumableBody(const QString &description, const QString &qty,
                                                          const QString &unitCost, QString *error)
{
    qint64 quantity = 1;
    if (!qty.trimmed().isEmpty()) {
        // Digits only, because toLongLong alone would also take a sign, as in "+3" or "-2". The
        // pattern is static so that it is built once.
        static const QRegularExpression whole(QStringLiteral("^\\d+$"));
        const QString t = qty.trimmed();
        bool ok = whole.match(t).hasMatch();
        // A long run of digits passes the pattern but can overflow qint64; toLongLong then clears
        // ok and the entry is refused like any other bad one. The range runs from 1 to 1000000
        // inclusive, so "0" and "1000001" are both turned down.
        quantity = ok ? t.toLongLong(&ok) : 0;
        if (!ok || quantity <= 0 || quantity > 1'000'000) {
            *error = QStringLiteral("Quantity must be a whole number above 0.");
            return std::nullopt;
        }
    }
    Money unit;
    if (!unitCost.trimmed().isEmpty()) {
        const std::optional<Money> parsed = Money::parse(unitCost.trimmed());
        // The test for no value comes first, since the amount may only be read once parsing has
        // succeeded.
        if (!parsed || parsed->isNegative()) {
            *error = QStringLiteral("Unit cost must be an amount of at least 0, such as 1500 or 1500.50.");
            return std::nullopt;
        }
        unit = *parsed;
    }
    json::object body;
    body["description"] = json::value_from(description);
    body["qty"] = quantity;
    body["unitCost"] = unit.toJson();
    // The form has no field for a stock item, so the id goes out as an explicit null.
    body["itemId"] = nullptr;
    return body;
}

QString TheatreScreen::consumablesTotal(const Records &consumables)
{
    // Adds up each line's own total_cost instead of multiplying quantity by unit cost again, so
    // the sum rests on the same figures as the Total column. Rounding to whole shillings happens
    // once, on the sum, which can therefore differ slightly from adding the rounded rows by eye.
    Money total;
    for (const json::object &c : consumables)
        total += Money::of(jf(c, "total_cost"));
    // The formatter takes a pointer, so the figure needs a named value that lives until the call
    // returns.
    const json::value figure = total.toJson();
    return money(&figure);
}

// ---- Writes ----------------------------------------------------------------------------------------

QCoro::Task<void> TheatreScreen::_setStatus(QString status)
{
    if (!m_selected)
        co_return;
    // Copied before the first wait, because the selection can change while the request runs and
    // the request must still go to the booking the button belonged to.
    const QString id = text(*m_selected, "id");
    // The captures belong to the lambda and not to the coroutine it starts, so the lambda must
    // outlive the request. As a temporary inside this awaited expression it does.
    const bool ok = co_await write([this, id, status]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/theatre/bookings/{}/status", id), json::value(jobject({{"status", status}})));
    }, QStringLiteral("Status updated to ") + TheatreFormat::statusLabel(status));
    // A failed write leaves the view alone. Once the reloaded booking carries the new status,
    // detailView offers other buttons and builds a new safety panel.
    if (ok)
        co_await _reloadSel();
}

// Asks for the line in a dialog, checks it with consumableBody, posts it and then reads the
// booking again, so that the list, its total and the invoice button follow from the stored lines.
QCoro::Task<void> TheatreScreen::_addConsumable()
{
    if (!m_selected)
        co_return;
    // Taken before the dialog opens, so the line goes to the booking it was typed for even if the
    // selection changes meanwhile.
    const QString id = text(*m_selected, "id");
    auto asking = guarded(this, _form(QStringLiteral("Add Consumable"),
                                      {{QStringLiteral("description"), QStringLiteral("Description"), QStringLiteral("e.g. Surgical gloves, Sutures")},
                                       {QStringLiteral("qty"), QStringLiteral("Quantity")},
                                       {QStringLiteral("unitCost"), QStringLiteral("Unit Cost (UGX)")}},
                                      QStringLiteral("Add Consumable")));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    QString error;
    const std::optional<json::object> body = consumableBody(form->value(QStringLiteral("description")), form->value(QStringLiteral("qty")),
                                                            form->value(QStringLiteral("unitCost")), &error);
    // A refused entry sends nothing. The message bar is filled while detailView builds it, so the
    // rebuild has to come after say.
    if (!body) {
        say(error, false);
        rebuild();
        co_return;
    }
    const json::object sent = *body;
    const bool ok = co_await write([this, id, sent]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/consumables", id), json::value(sent));
    }, QStringLiteral("Consumable added"));
    // The selection is tested again because it may have been cleared during the wait. It is the
    // booking selected now that is read again, which need not be the one the line was added to.
    if (ok && m_selected)
        co_await _detail(text(*m_selected, "id"));
}

// The consumable's own id is enough for the request, so no selection is needed until the refresh.
// The id is taken by value because the table row it came from may be gone before the coroutine
// ends.
QCoro::Task<void> TheatreScreen::_delConsumable(QString consumableId)
{
    const bool ok = co_await write([this, consumableId]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/theatre/consumables/{}", consumableId));
    }, QStringLiteral("Consumable removed"));
    if (ok && m_selected)
        co_await _detail(text(*m_selected, "id"));
}

QCoro::Task<void> TheatreScreen::_invoice()
{
    if (!m_selected)
        co_return;
    const QString id = text(*m_selected, "id");
    // write reports only success or failure, so the reply travels out through this shared object,
    // which the inner coroutine fills and the code below reads.
    auto reply = std::make_shared<json::object>();
    const bool ok = co_await write([this, id, reply]() -> QCoro::Task<void> {
        *reply = co_await call(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/generate-invoice", id), json::value(json::object()));
    }, QString());
    // The success text passed to write is empty because the message needs the invoice number and
    // amount, which are known only from the reply.
    if (!ok)
        co_return;
    say(QStringLiteral("Invoice created: ") + text(*reply, "invoiceNumber") + QStringLiteral(" — UGX ") + money(jf(*reply, "totalAmount")), true);
    rebuild();
}

// ---- Views -----------------------------------------------------------------------------------------

QWidget *TheatreScreen::detailView(const json::object &booking)
{
    // Builds the view anew on each call; only the safety panel is carried over from the previous
    // one. The message bar goes in before the loading check, so a message shows during loading
    // too.
    QWidget *view = column(14);
    view->setObjectName(QStringLiteral("bookingDetail"));
    QVBoxLayout *layout = columnOf(view);
    QPushButton *back = btn(QStringLiteral("Back to Bookings"), [this] { backToBookings(); },
                            BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("back"));
    layout->addWidget(back, 0, Qt::AlignLeft);
    MessageBar *bar = messageBar(m_message, m_messageDone);
    bar->setObjectName(QStringLiteral("message"));
    layout->addWidget(bar);
    // Returns before the panel is touched, so a reload of the same booking in the same status
    // finds the old panel, with what was entered in it, still there afterwards.
    if (m_detailLoading) {
        layout->addWidget(center(QStringLiteral("Loading...")));
        layout->addStretch(1);
        return view;
    }
    const QString id = text(booking, "id");
    const QString status = text(booking, "status");

    // The booking card.
    QWidget *card = column(10);
    QVBoxLayout *c = columnOf(card);
    QLabel *title = kitText(J(booking)["procedure_name"].has() ? text(booking, "procedure_name") : QStringLiteral("Procedure"), TextRole::NameTitle);
    title->setObjectName(QStringLiteral("procedureTitle"));
    c->addWidget(spreadRow({title}, {TheatreFormat::statusBadge(status)}));
    // Name and code use two text styles, so the value is a widget of its own. A patient without a
    // code shows a dash inside the brackets.
    QWidget *patient = column(0);
    {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(kitText(orDash(text(booking, "patient_name")), TextRole::Value));
        line->addWidget(kitText(QStringLiteral("(") + orDash(text(booking, "patient_code")) + QLatin1Char(')'), TextRole::Note));
        line->addStretch(1);
        columnOf(patient)->addLayout(line);
    }
    // A booking without a duration shows 60, the figure the Add Procedure form also starts from.
    const QString duration = J(booking)["standard_duration_minutes"].has() ? text(booking, "standard_duration_minutes") : QStringLiteral("60");
    c->addWidget(flowRow({kv(QStringLiteral("Patient:"), patient),
                          kv(QStringLiteral("Surgeon:"), J(booking)["surgeon_name"].has() ? text(booking, "surgeon_name") : QStringLiteral("Not assigned")),
                          kv(QStringLiteral("Theatre:"), J(booking)["theatre_name"].has() ? text(booking, "theatre_name") : QStringLiteral("Not assigned")),
                          kv(QStringLiteral("Scheduled:"), loc(jf(booking, "scheduled_for"))),
                          kv(QStringLiteral("Duration:"), duration + QStringLiteral(" min"))}));
    if (!text(booking, "notes").isEmpty()) {
        c->addWidget(kitText(QStringLiteral("Notes:"), TextRole::Hint));
        QLabel *notes = toneBand(text(booking, "notes"), KitColors::Tones::slate);
        notes->setObjectName(QStringLiteral("bookingNotes"));
        c->addWidget(notes);
    }
    layout->addWidget(webCard(card, 16));

    // The actions card.
    QWidget *actions = column(10);
    columnOf(actions)->addWidget(hdr(QStringLiteral("Actions")));
    // BOOKED leads to Start and Cancel, IN_PROGRESS to Complete, and any other status gets no
    // status button.
    QList<QWidget *> buttons;
    if (status == QLatin1String("BOOKED")) {
        QPushButton *start = guardedButton(btn(QStringLiteral("Start"), [this] { spawn(this, _setStatus(QStringLiteral("IN_PROGRESS"))); },
                                               BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Clock, KitColors::white)}));
        start->setObjectName(QStringLiteral("start"));
        QPushButton *cancel = guardedButton(btn(QStringLiteral("Cancel"), [this] { spawn(this, _setStatus(QStringLiteral("CANCELLED"))); },
                                                BtnOptions{.danger = true}));
        cancel->setObjectName(QStringLiteral("cancel"));
        buttons << start << cancel;
    } else if (status == QLatin1String("IN_PROGRESS")) {
        QPushButton *complete = guardedButton(btn(QStringLiteral("Complete"), [this] { spawn(this, _setStatus(QStringLiteral("COMPLETED"))); },
                                                  BtnOptions{.primary = true}));
        complete->setObjectName(QStringLiteral("complete"));
        buttons << complete;
    }
    // Invoicing depends on there being consumables and not on the status, so a COMPLETED booking
    // with one line shows this button alone.
    const Records consumables = jl(jf(booking, "consumables"));
    if (!consumables.empty()) {
        QPushButton *invoice = guardedButton(btn(QStringLiteral("Generate Invoice"), [this] { spawn(this, _invoice()); },
                                                 BtnOptions{.icon = KitIcons::icon(Icon::Wallet, KitColors::ink)}));
        invoice->setObjectName(QStringLiteral("generateInvoice"));
        buttons << invoice;
    }
    if (!buttons.isEmpty())
        columnOf(actions)->addWidget(flowRow(buttons));
    QFrame *actionsCard = webCard(actions, 16);
    actionsCard->setObjectName(QStringLiteral("actionsCard"));
    layout->addWidget(actionsCard);

    // The safety panel lives on through redraws of the same booking in the same status (its ticks,
    // team lines and note stay); another booking or status gets a new one that loads afresh.
    const QString key = QStringLiteral("safety-") + id + QLatin1Char('-') + status;
    // The object name doubles as the record of what the panel was built for: booking 42 goes from
    // "safety-42-BOOKED" to "safety-42-IN_PROGRESS" on Start, and the mismatch brings a new panel.
    // The old one goes through deleteLater because its own callback can lead to this redraw, and
    // it must not vanish while its code is still running.
    if (!m_panel || m_panel->objectName() != key) {
        if (m_panel)
            m_panel->deleteLater();
        // The callback may fire after the screen is gone; the guarded pointer is then null and
        // nothing is started.
        const QPointer<TheatreScreen> self(this);
        m_panel = new SafetyPanel(api(), id, m_role, [self] {
            if (self)
                spawn(self, self->_reloadSel());
        });
        m_panel->setObjectName(key);
    }
    layout->addWidget(m_panel);
    // A reused panel moves into the new view, and Qt hides a widget when its parent changes, so it
    // is shown explicitly.
    m_panel->show();

    layout->addWidget(consumablesCard(booking));
    layout->addStretch(1);
    return view;
}

// Draws from the booking it is given and keeps no list of its own, so a line added or removed
// appears only after the booking has been read again.
QWidget *TheatreScreen::consumablesCard(const json::object &booking)
{
    const Records consumables = jl(jf(booking, "consumables"));
    QWidget *body = column(10);
    QVBoxLayout *layout = columnOf(body);
    QPushButton *add = guardedButton(btn(QStringLiteral("Add"), [this] { spawn(this, _addConsumable()); },
                                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    add->setObjectName(QStringLiteral("addConsumable"));
    layout->addWidget(spreadRow({hdr(QStringLiteral("Consumables (%1)").arg(consumables.size()))}, {add}));
    if (consumables.empty()) {
        QLabel *empty = center(QStringLiteral("No consumables recorded."));
        empty->setObjectName(QStringLiteral("noConsumables"));
        layout->addWidget(empty);
    } else {
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        QList<Column> columns = {
            Column{.header = QStringLiteral("Description"), .flex = 4, .text = [](const json::object &c) {
                       // The item's name follows in brackets where the line has one, as in "Gloves
                       // (Latex gloves M)".
                       return text(c, "description") + (J(c)["item_name"].has() ? QStringLiteral(" (") + text(c, "item_name") + QLatin1Char(')') : QString());
                   }},
            Column{.header = QStringLiteral("Qty"), .flex = 1, .text = [](const json::object &c) { return text(c, "qty"); }, .align = right},
            Column{.header = QStringLiteral("Unit Cost"), .flex = 2, .text = [](const json::object &c) { return money(jf(c, "unit_cost")); }, .align = right},
            Column{.header = QStringLiteral("Total"), .flex = 2, .text = [](const json::object &c) { return money(jf(c, "total_cost")); }, .align = right, .bold = true},
            Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Remove"); }, .kind = CellKind::Button,
                   .onPress = [this](int, const json::object &c) {
                       // This button is a table cell and does not pass through guardedButton, so
                       // the busy check is made here; a press during another write is dropped.
                       if (!m_writing.isBusy())
                           spawn(this, _delConsumable(text(c, "id")));
                   }},
        };
        RecordsTable *list = table(columns, consumables);
        list->setObjectName(QStringLiteral("consumables"));
        list->setFitToRows(true);
        layout->addWidget(list);
        QLabel *total = kitText(QStringLiteral("Total: UGX ") + consumablesTotal(consumables), TextRole::Value);
        total->setObjectName(QStringLiteral("consumablesTotal"));
        layout->addWidget(total, 0, Qt::AlignRight);
    }
    return webCard(body, 16);
}
