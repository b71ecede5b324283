// The Other Income tab: income that is not from invoices for a range of days, and its recording
// with a foreign currency turned into UGX at a typed rate.
#include "screens/finance/finance_screen.h"

#include "kit/look.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Finance;

// Shows the other income of a range of days and records new entries. _loadOi sends the two dates
// and fills m_oi, and redrawOtherIncome builds the summary and the table anew from that list. The
// filter row lies outside the two layouts that are emptied, so the date fields keep their texts
// through a redraw. _recordOi opens a dialog whose body is rebuilt on each redraw around text
// fields that live on, then posts the entry and loads the list again.
QWidget *FinanceScreen::buildOtherIncomeTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("otherIncomeTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_oiSummary = new QVBoxLayout;
    column->addLayout(m_oiSummary);
    const QString today = todayUtc3();
    // A changed date only redraws, which updates the range named in the summary. The records are
    // not asked for again until one of the buttons is pressed.
    m_oiFrom = dateField(130, [this] { redrawOtherIncome(); });
    m_oiTo = dateField(130, [this] { redrawOtherIncome(); });
    m_oiFrom->setText(today);
    m_oiTo->setText(today);
    m_oiFrom->setObjectName(QStringLiteral("oiFrom"));
    m_oiTo->setObjectName(QStringLiteral("oiTo"));
    auto *filters = new QHBoxLayout;
    filters->addWidget(kitText(QStringLiteral("From"), TextRole::Hint));
    filters->addWidget(m_oiFrom);
    filters->addWidget(kitText(QStringLiteral("To"), TextRole::Hint));
    filters->addWidget(m_oiTo);
    QPushButton *refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, _loadOi()); });
    refresh->setObjectName(QStringLiteral("oiRefresh"));
    filters->addWidget(refresh);
    QPushButton *today2 = btn(QStringLiteral("Today"), [this] {
        // The day is worked out at the click and not taken from the value above, so a screen left
        // open past midnight moves to the new day.
        m_oiFrom->setText(todayUtc3());
        m_oiTo->setText(todayUtc3());
        spawn(this, _loadOi());
    });
    today2->setObjectName(QStringLiteral("oiToday"));
    today2->setFlat(true);
    QPushButton *month = btn(QStringLiteral("This Month"), [this] {
        m_oiFrom->setText(monthStart());
        m_oiTo->setText(todayUtc3());
        spawn(this, _loadOi());
    });
    month->setObjectName(QStringLiteral("oiMonth"));
    month->setFlat(true);
    filters->addWidget(today2);
    filters->addWidget(month);
    filters->addStretch(1);
    column->addLayout(filters);
    // This layout is made last on purpose of order: redrawOtherIncome takes a null m_oiBody as
    // "not built yet", so a date callback that runs while the fields above are being filled
    // returns early.
    m_oiBody = new QVBoxLayout;
    column->addLayout(m_oiBody);
    return tab;
}

QCoro::Task<void> FinanceScreen::_loadOi()
{
    // Only the list is kept from this reply, since the total is summed in redrawOtherIncome. No
    // reply handler is therefore passed, unlike in _loadCb.
    co_await loadList(m_oi, OtherIncomeTab,
                      call(QStringLiteral("GET"), ApiPath("/api/finance/other-income"),
                           Query().add(QStringLiteral("from"), m_oiFrom->text()).add(QStringLiteral("to"), m_oiTo->text())),
                      OnFailure::Clear);
}

void FinanceScreen::redrawOtherIncome()
{
    if (!m_oiBody)
        return;
    // The total is taken over all the records held, and the same value is used in the summary and
    // in the bar under the table, so the two agree.
    Money total;
    for (const json::object &r : m_oi.records())
        total += J(r)["amount"].money();
    // The summary is rebuilt before the loading and empty cases return, so the total and the
    // record button are there in those cases too.
    clear(m_oiSummary);
    auto *card = new QWidget;
    auto *row = new QHBoxLayout(card);
    auto *left = new QVBoxLayout;
    left->addWidget(kitText(QStringLiteral("OTHER INCOME"), TextRole::Caption));
    QLabel *sum = cell(total.ugx(), Qt::AlignLeft, true, KitColors::green);
    sum->setObjectName(QStringLiteral("oiTotal"));
    // font() gives a copy to change; the label takes the larger size only when the copy is set
    // back.
    QFont big = sum->font();
    big.setPixelSize(24);
    sum->setFont(big);
    left->addWidget(sum);
    const int n = int(m_oi.records().size());
    // Equal dates are shown once and different ones as "from → to". Only a count of one drops the
    // plural, so the line reads "1 record" but "0 records".
    const QString range = m_oiFrom->text() == m_oiTo->text() ? m_oiFrom->text()
                                                              : m_oiFrom->text() + QStringLiteral(" → ") + m_oiTo->text();
    QLabel *line = kitText(QString::number(n) + QStringLiteral(" record") + (n == 1 ? QString() : QStringLiteral("s"))
                               + QStringLiteral(" · ") + range,
                           TextRole::Hint);
    line->setObjectName(QStringLiteral("oiLine"));
    left->addWidget(line);
    row->addLayout(left, 1);
    QPushButton *record = btn(QStringLiteral("+ Record Other Income"), [this] { spawn(this, _recordOi()); },
                              {.primary = true, .color = KitColors::green});
    record->setObjectName(QStringLiteral("recordOtherIncome"));
    row->addWidget(record, 0, Qt::AlignVCenter);
    m_oiSummary->addWidget(webCard(card, 16));

    clear(m_oiBody);
    // Loading is tested before emptiness, so a list that is empty because its reply has not come
    // yet is not reported as a period without income.
    if (m_oi.loading) {
        m_oiBody->addWidget(center(QStringLiteral("Loading…")));
        return;
    }
    if (m_oi.records().empty()) {
        QLabel *none = center(QStringLiteral("No other income records for this period."));
        none->setObjectName(QStringLiteral("oiEmpty"));
        m_oiBody->addWidget(none);
        m_oiBody->addWidget(center(QStringLiteral("Click \"Record Other Income\" to add the first entry.")));
        return;
    }
    // Amounts in the rows are only grouped, because the column's heading already names the
    // currency, while the totals use ugx(). A record without a document number or notes shows a
    // dash.
    const QList<Column> columns = {
        {.header = QStringLiteral("Income No"), .text = [](const json::object &r) { return J(r)["incomeNo"].str(); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::green; }},
        {.header = QStringLiteral("Date"), .text = [](const json::object &r) { return J(r)["incomeDate"].str(); }},
        {.header = QStringLiteral("Source"), .text = [](const json::object &r) { return J(r)["incomeSource"].str(); }, .bold = true},
        {.header = QStringLiteral("Method"), .text = [](const json::object &r) { return incomeMethodLabel(J(r)["paymentMethod"].str()); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
        {.header = QStringLiteral("Amount (UGX)"), .text = [](const json::object &r) { return J(r)["amount"].money().grouped(); },
         .bold = true, .color = [](const json::object &) -> std::optional<QColor> { return KitColors::green; }},
        {.header = QStringLiteral("Doc No"),
         .text = [](const json::object &r) { return J(r)["documentNo"].has() ? J(r)["documentNo"].str() : QStringLiteral("—"); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
        {.header = QStringLiteral("Notes"),
         .text = [](const json::object &r) { return J(r)["notes"].has() ? J(r)["notes"].str() : QStringLiteral("—"); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
    };
    QFrame *table = webTable(QString(), columns, m_oi.records());
    table->setObjectName(QStringLiteral("oiTable"));
    m_oiBody->addWidget(table);
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->addWidget(cell(QStringLiteral("Total"), Qt::AlignLeft, true, KitColors::green));
    barRow->addStretch(1);
    QLabel *barTotal = cell(total.ugx(), Qt::AlignRight, true, KitColors::green);
    barTotal->setObjectName(QStringLiteral("oiBarTotal"));
    barRow->addWidget(barTotal);
    m_oiBody->addWidget(webCard(bar, 10));
}

// Runs the whole recording: asks for the next number, makes the fields, shows the dialog and
// clears up after it. The fields and the shared form have to outlive each build of the dialog's
// body, so they are made here and handed to it.
QCoro::Task<void> FinanceScreen::_recordOi()
{
    // This text stays when the request gives no number. The number is only displayed in the
    // dialog: the object that save sends has no incomeNo in it.
    QString incomeNo = QStringLiteral("OI-00001");
    Outcome<json::object> next = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/finance/other-income/next-no")));
    if (next.value && J(*next.value)["incomeNo"].has())
        incomeNo = J(*next.value)["incomeNo"].str();

    // Holds the choices made in the dropdowns. Those are made anew with each body, so their values
    // would be lost if they were kept only in the widgets.
    struct Form
    {
        QString method = QStringLiteral("CASH");
        QString source;
        QString currency = QStringLiteral("UGX");
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    // The fields are held by QPointer because a parent widget may delete them, which turns the
    // pointer null. The redraw is tested because the date is first set below, before the body has
    // supplied one.
    QPointer<TextField> date = dateField(0, [form] {
        if (form->redraw)
            form->redraw();
    });
    date->setText(todayUtc3());
    QPointer<TextField> other = tf({.hint = QStringLiteral("Describe the income source…")});
    QPointer<TextField> tendered = tf({.hint = QStringLiteral("0.00"), .number = true});
    QPointer<TextField> rate = tf({.number = true});
    // A rate of 1 goes with the starting currency, UGX.
    rate->setText(QStringLiteral("1"));
    QPointer<TextField> ugxAmount = tf({.hint = QStringLiteral("0.00"), .number = true});
    QPointer<TextField> document = tf({.hint = QStringLiteral("Receipt / cheque / ref")});
    QPointer<TextField> notes = tf({.hint = QStringLiteral("Optional notes")});
    date->setObjectName(QStringLiteral("oiDate"));
    other->setObjectName(QStringLiteral("oiOther"));
    tendered->setObjectName(QStringLiteral("oiTendered"));
    rate->setObjectName(QStringLiteral("oiRate"));
    ugxAmount->setObjectName(QStringLiteral("oiAmount"));
    document->setObjectName(QStringLiteral("oiDocument"));
    notes->setObjectName(QStringLiteral("oiNotes"));
    // The order matters: the body, the save action and the enabled test reach the fields by index,
    // from 0 for the date to 4 for the UGX amount and 6 for the notes.
    const QList<QPointer<TextField>> fields = {date, other, tendered, rate, ugxAmount, document, notes};

    // recalc: the UGX amount from what was tendered, in the currency, at the rate.
    auto recalcNow = [form, tendered, rate, ugxAmount] {
        if (!tendered || !rate || !ugxAmount)
            return;
        const Converted c = recalc(form->currency, tendered->text(), rate->text());
        // Without these two blocks, writing the results would fire the fields' own handlers: the
        // rate's would start this calculation again, and the amount's would redraw halfway
        // through. The callers redraw once afterwards.
        const QSignalBlocker a(ugxAmount);
        const QSignalBlocker b(rate);
        ugxAmount->setText(c.amount);
        // A rate that already reads the same is not written again, which leaves the field alone
        // while someone is typing in it.
        if (rate->text() != c.rate)
            rate->setText(c.rate);
    };
    auto redrawSoon = [form] {
        if (form->redraw)
            form->redraw();
    };
    // The amount is worked out first and the redraw follows, because the body copies the amount
    // into its conversion line. The field itself is the connection's context, so the handler goes
    // when the field does.
    connect(tendered, &TextField::textChanged, tendered, [recalcNow, redrawSoon] {
        recalcNow();
        redrawSoon();
    });
    connect(rate, &TextField::textChanged, rate, [recalcNow, redrawSoon] {
        recalcNow();
        redrawSoon();
    });
    // An amount typed by hand is not recalculated. It stands until the tendered amount, the rate
    // or the currency changes, and is then replaced by the calculated one.
    connect(ugxAmount, &TextField::textChanged, ugxAmount, redrawSoon);
    connect(other, &TextField::textChanged, other, redrawSoon);

    // The last entry, "Other", is compared by its exact text in the body and in save, so it cannot
    // be reworded here alone.
    static const QStringList sources = {
        QStringLiteral("Laundry"), QStringLiteral("Canteen / Cafeteria"), QStringLiteral("Parking Fees"),
        QStringLiteral("Rental Income"), QStringLiteral("Ambulance Services"), QStringLiteral("Conference / Meeting Room"),
        QStringLiteral("Mortuary Services"), QStringLiteral("Interest / Bank Returns"), QStringLiteral("Donations / Grants"),
        QStringLiteral("Consultation Fees (Non-Patient)"), QStringLiteral("Sale of Assets"), QStringLiteral("Miscellaneous"),
        QStringLiteral("Other")};

    // Called for every build of the dialog's content. It makes new layouts, labels and dropdowns
    // but puts the same text fields into them, so typed text survives a redraw.
    BodyBuilder body = [this, form, incomeNo, fields, recalcNow](std::function<void()> redraw) -> QWidget * {
        form->redraw = redraw;
        // Plain pointers under the outer names, read from the list at each build. One is null if
        // its field has been deleted, which is why each is tested before it is added.
        TextField *date = fields[0];
        TextField *other = fields[1];
        TextField *tendered = fields[2];
        TextField *rate = fields[3];
        TextField *ugxAmount = fields[4];
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *numberBox = new QWidget;
        auto *numberRow = new QHBoxLayout(numberBox);
        numberRow->addWidget(kitText(QStringLiteral("Income No: "), TextRole::Hint));
        QLabel *no = cell(incomeNo, Qt::AlignLeft, true, KitColors::green);
        no->setObjectName(QStringLiteral("oiIncomeNo"));
        numberRow->addWidget(no);
        numberRow->addStretch(1);
        numberRow->addWidget(kitText(QStringLiteral("Auto-generated"), TextRole::Note));
        column->addWidget(webCard(numberBox, 6));

        auto *first = new QHBoxLayout;
        auto *dateColumn = new QVBoxLayout;
        dateColumn->addWidget(lbl(QStringLiteral("Income Date *")));
        if (date)
            dateColumn->addWidget(date);
        first->addLayout(dateColumn, 1);
        auto *methodColumn = new QVBoxLayout;
        methodColumn->addWidget(lbl(QStringLiteral("Mode of Payment")));
        QComboBox *method = dd(form->method, {{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                              {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
                                              {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card / POS")},
                                              {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")},
                                              {QStringLiteral("CHEQUE"), QStringLiteral("Cheque")},
                                              {QStringLiteral("OTHER"), QStringLiteral("Other")}},
                               [form](std::optional<QString> v) {
                                   // An empty choice is ignored and the earlier method stays. No
                                   // redraw follows, as nothing else in the body depends on the
                                   // method.
                                   if (v && !v->isEmpty())
                                       form->method = *v;
                               });
        method->setObjectName(QStringLiteral("oiMethod"));
        methodColumn->addWidget(method);
        first->addLayout(methodColumn, 1);
        column->addLayout(first);

        column->addWidget(lbl(QStringLiteral("Income Source *")));
        Options sourceOptions;
        for (const QString &s : sources)
            sourceOptions.append({s, s});
        // The choice is stored before the redraw, because the new body reads it to decide whether
        // the description field is shown.
        QComboBox *source = dd(form->source, sourceOptions, [form](std::optional<QString> v) {
            form->source = v.value_or(QString());
            if (form->redraw)
                form->redraw();
        });
        source->setPlaceholderText(QStringLiteral("Select income source…"));
        source->setObjectName(QStringLiteral("oiSource"));
        column->addWidget(source);
        // When it is not wanted, the description field is taken out of its parent so that it does
        // not go with an earlier body. Its text is kept in case "Other" is chosen again, and the
        // loop at the end of _recordOi deletes it if it is still without a parent.
        if (other) {
            if (form->source == QLatin1String("Other"))
                column->addWidget(other);
            else
                other->setParent(nullptr);
        }

        auto *money = new QHBoxLayout;
        auto *currencyColumn = new QVBoxLayout;
        currencyColumn->addWidget(lbl(QStringLiteral("Currency")));
        Options currencies;
        for (const QString &c : {QStringLiteral("UGX"), QStringLiteral("USD"), QStringLiteral("KES"), QStringLiteral("EUR"),
                                 QStringLiteral("GBP")})
            currencies.append({c, c});
        QComboBox *currency = dd(form->currency, currencies, [form, rate, recalcNow](std::optional<QString> v) {
            form->currency = v && !v->isEmpty() ? *v : QStringLiteral("UGX");
            // Going back to UGX puts the rate back to 1. Its signal is blocked because the
            // recalculation follows directly below and would otherwise run twice.
            if (form->currency == QLatin1String("UGX") && rate) {
                const QSignalBlocker quiet(rate);
                rate->setText(QStringLiteral("1"));
            }
            recalcNow();
            if (form->redraw)
                form->redraw();
        });
        currency->setObjectName(QStringLiteral("oiCurrency"));
        currencyColumn->addWidget(currency);
        money->addLayout(currencyColumn, 1);
        auto *tenderedColumn = new QVBoxLayout;
        tenderedColumn->addWidget(lbl(QStringLiteral("Amount Tendered")));
        if (tendered)
            tenderedColumn->addWidget(tendered);
        money->addLayout(tenderedColumn, 1);
        auto *rateColumn = new QVBoxLayout;
        rateColumn->addWidget(lbl(QStringLiteral("Exch. Rate")));
        if (rate) {
            // The rate can be edited only for a foreign currency; for UGX it is shown but locked.
            rate->setEnabled(form->currency != QLatin1String("UGX"));
            rateColumn->addWidget(rate);
        }
        money->addLayout(rateColumn, 1);
        column->addLayout(money);

        auto *amountBox = new QWidget;
        auto *amountColumn = new QVBoxLayout(amountBox);
        amountColumn->addWidget(lbl(QStringLiteral("Amount (UGX) *")));
        if (ugxAmount)
            amountColumn->addWidget(ugxAmount);
        // The line is left out for UGX and while nothing has been tendered. With 100 USD at a rate
        // of 3700 it reads "100 USD × 3700 = UGX " and then the text of the amount field, so it
        // also follows an amount typed by hand.
        if (form->currency != QLatin1String("UGX") && tendered && !tendered->text().isEmpty() && rate && ugxAmount) {
            QLabel *line = kitText(tendered->text() + QLatin1Char(' ') + form->currency + QStringLiteral(" × ") + rate->text()
                                       + QStringLiteral(" = UGX ") + ugxAmount->text(),
                                   TextRole::Hint);
            line->setObjectName(QStringLiteral("oiConversion"));
            amountColumn->addWidget(line);
        }
        column->addWidget(webCard(amountBox, 8));

        auto *last = new QHBoxLayout;
        auto *docColumn = new QVBoxLayout;
        docColumn->addWidget(lbl(QStringLiteral("Document / Reference No.")));
        if (fields[5])
            docColumn->addWidget(fields[5]);
        last->addLayout(docColumn, 1);
        auto *notesColumn = new QVBoxLayout;
        notesColumn->addWidget(lbl(QStringLiteral("Notes")));
        if (fields[6])
            notesColumn->addWidget(fields[6]);
        last->addLayout(notesColumn, 1);
        column->addLayout(last);
        return box;
    };
    // A field that no longer exists reads as empty, so save and the enabled test need no null
    // checks of their own.
    auto text = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    Action save = [this, form, fields, text]() -> QCoro::Task<void> {
        // For "Other" the typed description is sent in place of that word. If it is only spaces it
        // becomes empty and is refused below.
        const QString source = form->source == QLatin1String("Other") ? text(fields[1]).trimmed() : form->source;
        const QString date = text(fields[0]);
        const QString amount = text(fields[4]);
        // An amount that cannot be parsed becomes zero, so the one test for a positive value
        // refuses unreadable, zero and negative input alike.
        const Money parsed = Money::parse(amount.trimmed()).value_or(Money());
        // The enabled test of the dialog only asks whether the texts are empty. An amount of "0"
        // or "Other" without a description gets past it and is stopped here.
        if (source.isEmpty() || date.isEmpty() || !parsed.isPositive()) {
            toast(QStringLiteral("Income Source, Date, and Amount are required."));
            co_return;
        }
        // With nothing in the tendered field, the UGX amount stands in for it: an amount of 50000
        // typed directly is sent as 50000 tendered as well.
        const QString tenderedText = text(fields[2]).isEmpty() ? amount : text(fields[2]);
        json::object sent;
        sent["incomeDate"] = date.toStdString();
        sent["incomeSource"] = source.toStdString();
        sent["paymentMethod"] = form->method.toStdString();
        sent["currency"] = form->currency.toStdString();
        sent["amountTendered"] = tenderedText.toStdString();
        sent["exchangeRate"] = text(fields[3]).toStdString();
        sent["amount"] = amount.toStdString();
        // A blank document number or note is sent as null and not as an empty string.
        sent["documentNo"] = text(fields[5]).isEmpty() ? json::value(nullptr) : json::value(text(fields[5]).toStdString());
        sent["notes"] = text(fields[6]).isEmpty() ? json::value(nullptr) : json::value(text(fields[6]).toStdString());
        // If the hold is already taken, this save ends without sending, so a second press during a
        // running save does not record the income twice. The hold lives until this coroutine ends,
        // so it covers the request and the reload.
        auto hold = m_oiWriting.tryHold();
        if (!hold)
            co_return;
        co_await guarded(this, _run([this, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/finance/other-income"), json::value(sent));
            // Runs only after the post has come back without an exception. It asks for the range
            // in the tab's date fields, not for the new record's date, so an entry dated outside
            // that range need not appear.
            co_await _loadOi();
        }, QStringLiteral("Other income recorded")));
    };
    // Looks at the chosen source, the date and the amount only. Whether their contents are usable
    // is decided in save.
    DialogOptions options{.enabled = [form, fields, text] {
                              return !form->source.isEmpty() && !text(fields[0]).isEmpty() && !text(fields[4]).isEmpty();
                          },
                          .width = 480, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Record Other Income"), body, QStringLiteral("Save Record"), save, options));
    // After the dialog, a field that has a parent is left to that parent, and one already deleted
    // reads as null. What remains are fields in no layout, such as the description when "Other"
    // was not chosen, and nothing else would delete them.
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}
