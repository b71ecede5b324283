// The Cashier Shift tab: the user's open shift of today with its transactions, opening and
// closing a shift, recording an expenditure or other income against it, and the recent shifts.
#include "screens/finance/finance_screen.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Finance;

// Shows one user's cashier shift and posts changes to it. The tab built here is an empty column,
// m_shiftBody, which redrawShift clears and fills again from m_openShift, m_shiftTx and
// m_recentShifts. _loadShift writes those three from the server's replies. Opening, closing and
// recording each post one change and then await _loadShift, so the tab shows what the server
// returned and not a local guess. The three actions share m_shiftWriting: one that cannot get its
// hold posts nothing.
QWidget *FinanceScreen::buildShiftTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("shiftTab"));
    m_shiftBody = new QVBoxLayout(tab);
    m_shiftBody->setContentsMargins(0, 0, 0, 0);
    m_shiftBody->setSpacing(12);
    return tab;
}

// Reads today's shifts, then all shifts and, if one of today's is the user's own open shift, its
// transactions. The results stay in locals until the last reply, so a failure half way leaves the
// members, and the data drawn from them, as they were.
QCoro::Task<void> FinanceScreen::_loadShift()
{
    // Taken before the first await: a second load that starts while this one waits gets a newer
    // ticket, and this one then drops its results.
    const LoadTicket::Ticket ticket = m_shift.loads.take();
    m_shift.loading = true;
    redrawTab(ShiftTab);
    std::optional<QString> failure;
    std::optional<json::object> open;
    Records all;
    Records transactions;
    try {
        // The list for today is searched for the open shift; the undated one requested next feeds
        // the recent shifts.
        const json::object todays = co_await guarded(this, call(QStringLiteral("GET"), ApiPath("/api/finance/shifts"),
                                                                 Query().add(QStringLiteral("date"), todayUtc3())));
        const json::object everything = co_await guarded(this, call(QStringLiteral("GET"), ApiPath("/api/finance/shifts")));
        all = rows(everything);
        // A token without a user id gives an empty text, which the test in the loop rejects, so no
        // shift is taken for the user's own.
        const QString me = userIdFromToken(api()->accessToken()).value_or(QString());
        for (const json::object &shift : J(todays)["data"].isList() ? rows(todays) : rows(todays)) {
            const J s(shift);
            // The shift must be opened by this user and have exactly the status OPEN, so a
            // colleague's open shift is passed over. The first match wins.
            if (!me.isEmpty() && s["openedByUserId"].str() == me && s["status"].str() == QLatin1String("OPEN")) {
                open = shift;
                break;
            }
        }
        // Without an open shift there is no id to ask with. The list then stays empty, and
        // applying it below clears the transactions of an earlier shift.
        if (open) {
            const json::object tx = co_await guarded(this, call(QStringLiteral("GET"),
                                                                ApiPath("/api/finance/shifts/{}/transactions", J(*open)["id"].str())));
            transactions = rows(tx);
        }
    } catch (const ScreenClosed &) {
        // The screen is gone, so this has to leave before the code below touches a member.
        throw;
    } catch (...) {
        failure = attemptMessage(std::current_exception());
    }
    // A superseded load returns without clearing m_shift.loading: the newer load is still running
    // under that flag and clears it when it ends.
    if (!m_shift.loads.isNewest(ticket))
        co_return;
    if (failure) {
        setMessage(*failure);
    } else {
        m_openShift = std::move(open);
        // Keeps the first 20 in the order the server sent them: 35 shifts become 20. The check is
        // needed because resizing a list of 12 to 20 would add eight empty records.
        if (all.size() > 20)
            all.resize(20);
        m_recentShifts = std::move(all);
        m_shiftTx = std::move(transactions);
    }
    m_shift.loading = false;
    redrawTab(ShiftTab);
    if (m_tab == ShiftTab)
        redraw();
}

// Rebuilds the whole tab from the members and sends no request itself. While a load runs only the
// hint is drawn; otherwise the open shift, or the button to open one, comes first and the recent
// shifts follow in both cases.
void FinanceScreen::redrawShift()
{
    clear(m_shiftBody);
    if (m_shift.loading) {
        m_shiftBody->addWidget(kitText(QStringLiteral("Loading shift data…"), TextRole::Hint));
        return;
    }
    if (!m_openShift) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(12);
        column->addWidget(kitText(QStringLiteral("No active shift. Open one to start recording transactions."), TextRole::Hint));
        QPushButton *open = btn(QStringLiteral("Open New Shift"), [this] { spawn(this, _openNewShift()); }, {.primary = true});
        open->setObjectName(QStringLiteral("openShift"));
        // Each redraw makes new buttons, so each one has to be added to m_shiftWriting again, the
        // same object the actions take their hold from.
        m_shiftWriting.add(open);
        column->addWidget(open, 0, Qt::AlignLeft);
        m_shiftBody->addWidget(webCard(content, 16));
    } else {
        const J shift(*m_openShift);
        auto *panel = new QWidget;
        auto *column = new QVBoxLayout(panel);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        auto *play = new QLabel;
        play->setPixmap(KitIcons::icon(Icon::Activity, KitColors::green).pixmap(18, 18));
        head->addWidget(play);
        head->addWidget(cell(QStringLiteral("Shift Active"), Qt::AlignLeft, true, KitColors::green));
        head->addWidget(toneBadge(QStringLiteral("OPEN"), KitColors::Tones::green));
        head->addStretch(1);
        column->addLayout(head);
        auto *facts = new QHBoxLayout;
        facts->addWidget(cell(QStringLiteral("Opened: ") + webTime(shift["openedAt"].value())), 1);
        facts->addWidget(cell(QStringLiteral("Float: UGX ") + shift["openingFloatAmount"].money().grouped()), 1);
        column->addLayout(facts);
        auto *actions = new QHBoxLayout;
        QPushButton *record = btn(QStringLiteral("Record Transaction"), [this] { spawn(this, _recordTx()); }, {.primary = true});
        record->setObjectName(QStringLiteral("recordTransaction"));
        QPushButton *close = btn(QStringLiteral("Close Shift"), [this] { spawn(this, _closeShift()); }, {.danger = true});
        close->setObjectName(QStringLiteral("closeShift"));
        m_shiftWriting.add(record);
        m_shiftWriting.add(close);
        actions->addWidget(record);
        actions->addWidget(close);
        actions->addStretch(1);
        column->addLayout(actions);
        // A shift with no transactions yet gets neither the heading nor an empty table.
        if (!m_shiftTx.empty()) {
            column->addWidget(heading(QStringLiteral("Shift Transactions (") + QString::number(m_shiftTx.size()) + QLatin1Char(')')));
            const QList<Column> columns = {
                {.header = QStringLiteral("Time"), .flex = 2, .text = [](const json::object &t) { return webTime(J(t)["createdAt"].value()); }},
                {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &t) { return J(t)["type"].str(); },
                 .kind = CellKind::Badge},
                {.header = QStringLiteral("Method"), .flex = 2, .text = [](const json::object &t) { return methodText(J(t)["method"].str()); }},
                {.header = QStringLiteral("Amount"), .flex = 2,
                 .text = [](const json::object &t) { return J(t)["amount"].money().grouped(); },
                 .color = [](const json::object &t) -> std::optional<QColor> {
                     // Only an amount below zero is red: -5000 is red, while 5000 and 0 are green.
                     return J(t)["amount"].money().isNegative() ? KitColors::red : KitColors::green;
                 }},
                {.header = QStringLiteral("Description"), .flex = 4, .text = [](const json::object &t) { return shiftTxDescription(t); }},
            };
            QFrame *table = webTable(QString(), columns, m_shiftTx);
            table->setObjectName(QStringLiteral("shiftTransactions"));
            column->addWidget(table);
        }
        panel->setObjectName(QStringLiteral("openShiftPanel"));
        m_shiftBody->addWidget(webCard(panel, 16));
    }
    m_shiftBody->addWidget(heading(QStringLiteral("Recent Shifts")));
    if (m_recentShifts.empty()) {
        m_shiftBody->addWidget(kitText(QStringLiteral("No shifts yet."), TextRole::Hint));
        return;
    }
    // A shift that has no closedAt shows a dash in the Closed column. Date and Opened are two
    // renderings of the same openedAt value.
    const QList<Column> columns = {
        {.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &s) { return numericDate(J(s)["openedAt"].value()); }},
        {.header = QStringLiteral("Opened"), .flex = 2, .text = [](const json::object &s) { return webTime(J(s)["openedAt"].value()); }},
        {.header = QStringLiteral("Closed"), .flex = 2,
         .text = [](const json::object &s) { return J(s)["closedAt"].has() ? webTime(J(s)["closedAt"].value()) : QStringLiteral("-"); }},
        {.header = QStringLiteral("Float"), .flex = 2,
         .text = [](const json::object &s) { return J(s)["openingFloatAmount"].money().ugx(); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &s) { return J(s)["status"].str(); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &s) {
             // The pair is background, then text. The test is for exactly OPEN; any other status
             // gets the neutral colours.
             return J(s)["status"].str() == QLatin1String("OPEN") ? qMakePair(KitColors::ink, KitColors::white)
                                                                  : qMakePair(KitColors::neutralBg, KitColors::neutralText);
         }},
    };
    QFrame *table = webTable(QString(), columns, m_recentShifts);
    table->setObjectName(QStringLiteral("recentShifts"));
    m_shiftBody->addWidget(table);
}

// Asks for the opening float, posts it and reloads the tab. The field is made here and not in the
// body builder, so the builder can run again without losing what was typed.
QCoro::Task<void> FinanceScreen::_openNewShift()
{
    // Held by QPointer because the field belongs to the dialog's widgets once it is laid out and
    // can be deleted with them; the later uses check for null first.
    QPointer<TextField> amount = tf({.number = true});
    amount->setText(QStringLiteral("0"));
    amount->setObjectName(QStringLiteral("openingFloat"));
    BodyBuilder body = [this, amount](std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Opening Float (UGX)")));
        if (amount)
            column->addWidget(amount);
        return box;
    };
    Action open = [this, amount]() -> QCoro::Task<void> {
        // Read before anything is awaited, so the value posted is the one in the field when the
        // action started.
        const QString text = amount ? amount->text() : QString();
        // The hold lives until this coroutine ends and so covers both the post and the reload. A
        // second press in that time gets no hold and returns without posting.
        auto hold = m_shiftWriting.tryHold();
        if (!hold)
            co_return;
        co_await guarded(this, _run([this, text]() -> QCoro::Task<void> {
            // The float is sent as JSON text, not as a number: an entry of 50000 goes out as the
            // string "50000".
            co_await call(QStringLiteral("POST"), ApiPath("/api/finance/shifts/open"),
                          json::value(json::object{{"openingFloatAmount", text.toStdString()}}));
            co_await _loadShift();
        }, QStringLiteral("Shift opened")));
    };
    co_await guarded(this, dialog(QStringLiteral("Open Cashier Shift"), body, QStringLiteral("Open Shift"), open,
                                  DialogOptions{.width = 480, .awaitAction = true}));
    // Laying the field out gave it a parent that deletes it. If it has none, for instance because
    // the body was never built, it must be deleted here.
    if (amount && !amount->parentWidget())
        delete amount.data();
}

// Asks for confirmation, closes the shift and reloads. With no open shift it returns before
// asking.
QCoro::Task<void> FinanceScreen::_closeShift()
{
    if (!m_openShift)
        co_return;
    // Copied before the question is shown: a reload in the meantime can replace or clear
    // m_openShift, and the shift closed must be the one the user was asked about.
    const QString id = J(*m_openShift)["id"].str();
    BodyBuilder body = [](std::function<void()>) -> QWidget * {
        return kitText(QStringLiteral("Close your current shift? This action cannot be undone."), TextRole::Body);
    };
    const bool yes = co_await guarded(this, ask(QString(), body, QStringLiteral("OK"), DialogOptions{.width = 480}));
    if (!yes)
        co_return;
    // Taken only after the answer, so a question left open does not keep other actions from
    // writing.
    auto hold = m_shiftWriting.tryHold();
    if (!hold)
        co_return;
    co_await guarded(this, _run([this, id]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), ApiPath("/api/finance/shifts/{}/close", id), json::value(json::object()));
        co_await _loadShift();
    }, QStringLiteral("Shift closed")));
}

// Collects one transaction, posts it to the path for its type and reloads the shift. The texts
// live in the fields and the two choices in a shared Form, so both survive the rebuilding of the
// dialog body after a choice or an edit of the amount.
QCoro::Task<void> FinanceScreen::_recordTx()
{
    // Shared by the body builder, the amount's handler and the save action. The combo boxes are
    // made afresh on each build and take their selection from here.
    struct Form
    {
        QString type = QStringLiteral("EXPENDITURE");
        QString method = QStringLiteral("CASH");
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    QPointer<TextField> amount = tf({.number = true});
    QPointer<TextField> category = tf({.hint = QStringLiteral("e.g. Office Supplies")});
    QPointer<TextField> description = tf({.lines = 3});
    QPointer<TextField> givenTo = tf({.hint = QStringLiteral("Name of person/supplier receiving funds")});
    QPointer<TextField> reference = tf({.hint = QStringLiteral("Receipt no., etc.")});
    amount->setObjectName(QStringLiteral("txAmount"));
    category->setObjectName(QStringLiteral("txCategory"));
    description->setObjectName(QStringLiteral("txDescription"));
    givenTo->setObjectName(QStringLiteral("txGivenTo"));
    reference->setObjectName(QStringLiteral("txReference"));
    // The order matters: the labels, the test for index 3 and text(0) to text(4) in the save
    // action all count on it. A field inserted in the middle would shift the values sent.
    const QList<QPointer<TextField>> fields = {amount, category, description, givenTo, reference};
    BodyBuilder body = [this, form, fields](std::function<void()> redraw) -> QWidget * {
        form->redraw = redraw;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Type")));
        QComboBox *type = dd(form->type, {{QStringLiteral("EXPENDITURE"), QStringLiteral("Expenditure")},
                                          {QStringLiteral("OTHER_INCOME"), QStringLiteral("Other Income")}},
                             [form, redraw](std::optional<QString> v) {
                                 if (v) {
                                     // Stored before the redraw, because the rebuild reads
                                     // form->type to decide whether Given To appears.
                                     form->type = *v;
                                     redraw();
                                 }
                             });
        type->setObjectName(QStringLiteral("txType"));
        column->addWidget(type);
        column->addWidget(lbl(QStringLiteral("Method")));
        QComboBox *method = dd(form->method, {{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                              {QStringLiteral("MOMO"), QStringLiteral("Mobile Money")},
                                              {QStringLiteral("CARD"), QStringLiteral("Card")},
                                              {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")},
                                              {QStringLiteral("OTHER"), QStringLiteral("Other")}},
                               [form, redraw](std::optional<QString> v) {
                                   if (v) {
                                       form->method = *v;
                                       redraw();
                                   }
                               });
        method->setObjectName(QStringLiteral("txMethod"));
        column->addWidget(method);
        const QStringList labels = {QStringLiteral("Amount (UGX)"), QStringLiteral("Category"), QStringLiteral("Description"),
                                    QStringLiteral("Given To"), QStringLiteral("Reference")};
        for (int i = 0; i < fields.size(); ++i) {
            TextField *field = fields[i];
            if (!field)
                continue;
            // Only Given To depends on the type: EXPENDITURE shows five fields, OTHER_INCOME four.
            // Taking its parent away also keeps it from being deleted together with the previous
            // body.
            if (i == 3 && form->type != QLatin1String("EXPENDITURE")) {
                // Hidden, kept: what was typed there is still sent.
                field->setParent(nullptr);
                continue;
            }
            column->addWidget(lbl(labels[i]));
            // Moves the field, with its text, out of the previous body and into the new box, which
            // becomes its parent.
            column->addWidget(field);
        }
        return box;
    };
    // Every edit of the amount redraws the dialog, so "Save Transaction" follows it.
    connect(amount, &TextField::textChanged, amount, [form] {
        // Empty until the dialog has built its body for the first time.
        if (form->redraw)
            form->redraw();
    });
    Action save = [this, form, fields]() -> QCoro::Task<void> {
        // A field that no longer exists reads as empty text.
        auto text = [&fields](int i) { return fields[i] ? fields[i]->text() : QString(); };
        const QString type = form->type;
        json::object sent;
        sent["type"] = type.toStdString();
        sent["method"] = form->method.toStdString();
        sent["amount"] = text(0).toStdString();
        sent["category"] = text(1).toStdString();
        sent["description"] = text(2).toStdString();
        sent["reference"] = text(4).toStdString();
        sent["givenTo"] = text(3).toStdString();
        // The type is sent in the body and also picks the path: EXPENDITURE goes to
        // /api/finance/expenditure, otherwise the post goes to /api/finance/other-income.
        const bool expenditure = type == QLatin1String("EXPENDITURE");
        auto hold = m_shiftWriting.tryHold();
        if (!hold)
            co_return;
        co_await guarded(this, _run([this, expenditure, sent]() -> QCoro::Task<void> {
            if (expenditure)
                co_await call(QStringLiteral("POST"), ApiPath("/api/finance/expenditure"), json::value(sent));
            else
                co_await call(QStringLiteral("POST"), ApiPath("/api/finance/other-income"), json::value(sent));
            co_await _loadShift();
        }, QStringLiteral("Transaction saved")));
    };
    // Only the amount is required. Any text in it enables the button, and the other four fields
    // may stay empty.
    DialogOptions options{.enabled = [amount] { return amount && !amount->text().isEmpty(); }, .width = 480, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Record Transaction"), body, QStringLiteral("Save Transaction"), save, options));
    // Given To has no parent when the dialog ends with OTHER_INCOME chosen, so no widget would
    // delete it. Fields that have a parent are left to it.
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}
