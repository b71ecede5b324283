// The ANC Accounts tab's list, with its search and header count, and the enrolment of a mother with
// her package, due date and opening deposit. An account's detail is in anc_detail.cpp.
#include "screens/accounts/anc_accounts.h"
#include "screens/accounts/account_parts.h"
#include "screens/accounts/accounts_rules.h"
#include "screens/accounts/anc_packages.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using KitLayout::labelled;
using KitLayout::slot;
using KitLayout::stack;

// A tinted box of the enrolment dialog with its heading.
QFrame *section(QVBoxLayout *&lines, const QString &name, const QString &title)
{
    // The caller's pointer is set to the new layout, to which it then adds the box's rows below
    // the heading.
    lines = new QVBoxLayout;
    QFrame *box = accounts::tinted(name, "blue", lines, QMargins(12, 10, 12, 12), 6);
    lines->addWidget(kitText(title, TextRole::ListTitle));
    return box;
}

} // namespace

// Builds the list page from top to bottom: message bar, header card, tool row, package manager
// slot, list slot. The order matters at the end: setCanManage() uses the enrol button and the
// manager slot, and start() draws the page, for which the count label and the list slot must
// exist.
AncAccounts::AncAccounts(DesktopApi *api, bool canManage, QWidget *parent)
    : AccountTab(api, canManage, QStringLiteral("ancAccounts"), parent), m_covered(std::make_shared<const Records>())
{
    QVBoxLayout *list = listColumn(QStringLiteral("ancError"));

    // The header card: what these accounts are, and how many are loaded.
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 14, 16, 14);
    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(kitText(QStringLiteral("Antenatal Care (ANC) Accounts"), TextRole::CardTitle));
    QLabel *about = kitText(QStringLiteral("ANC patients pre-pay into dedicated accounts. Charges are automatically deducted from their "
                                           "balance when tests or medications are ordered."),
                            TextRole::Hint);
    about->setWordWrap(true);
    words->addWidget(about);
    headRow->addLayout(words, 1);
    auto *countBox = new QVBoxLayout;
    countBox->setSpacing(0);
    // redraw() replaces this with the number of loaded records; typing in the search leaves it
    // alone, as that redraws the list only.
    m_count = kitText(QStringLiteral("0"), TextRole::NameTitle);
    m_count->setObjectName(QStringLiteral("ancCount"));
    m_count->setAlignment(Qt::AlignRight);
    countBox->addWidget(m_count);
    QLabel *caption = kitText(QStringLiteral("Active accounts"), TextRole::Note);
    caption->setAlignment(Qt::AlignRight);
    countBox->addWidget(caption);
    headRow->addLayout(countBox);
    list->addWidget(webCard(head));

    QHBoxLayout *tools = toolRow(QStringLiteral("Search by patient name…"), QStringLiteral("ancSearch"));
    m_enroll = btn(QStringLiteral("Enroll ANC Patient"), [this] { spawn(this, _enroll()); },
                   {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_enroll->setObjectName(QStringLiteral("enrollButton"));
    // _enroll() asks this same guard before it opens the dialog.
    m_writing.add(m_enroll);
    tools->addWidget(m_enroll);
    closeTools(list, tools);
    // Its own slot keeps the manager's place above the list, whether the manager is there or not.
    m_managerSlot = slot(list);
    m_content = slot(list);
    setCanManage(canManage);
    start();
}

AncAccounts::~AncAccounts() = default;

void AncAccounts::setCanManage(bool canManage)
{
    // Runs from the constructor and again whenever the role changes. The manager is made or
    // dropped only when the right really changes, so a repeated call with the same value keeps the
    // one in place.
    m_canManage = canManage;
    m_enroll->setVisible(canManage);
    // The package manager is for those who may manage accounts only.
    if (canManage && !m_manager) {
        m_manager = new AncPackageManager(api());
        m_manager->setObjectName(QStringLiteral("ancPackageManager"));
        m_managerSlot->addWidget(m_manager);
    } else if (!canManage && m_manager) {
        dropContents(m_managerSlot);
        // Cleared because the test above reads this pointer: a right given back later then makes a
        // new manager.
        m_manager = nullptr;
    }
    // The list page's parts are already up to date at this point, but a detail page is built at
    // redraw, so an open one is made anew. The list page needs no redraw.
    if (m_selected)
        redraw();
}

QCoro::Task<void> AncAccounts::_load() { return readList(ApiPath("/api/anc-accounts")); }

void AncAccounts::index()
{
    // Prepares both names of each record once per load, so that a keystroke only compares texts.
    // Both vectors are refilled to the length of the records, and place i in them belongs to
    // record i.
    const size_t n = m_records->size();
    m_holders.assign(n, QString());
    m_names.assign(n, QString());
    for (size_t i = 0; i < n; ++i) {
        const json::object &a = (*m_records)[i];
        m_holders[i] = searchFold(accounts::ancName(a));
        m_names[i] = searchFold(J(a)["name"].str());
    }
}

std::vector<int> AncAccounts::filtered() const
{
    // Returns places that hold for m_records as well, since index() gives the name vectors the
    // same length and order. A record matches on its holder's name or on the account's own name;
    // an empty search keeps them all.
    std::vector<int> out;
    out.reserve(m_holders.size());
    const QString q = m_search->text().toLower();
    for (int i = 0; i < int(m_holders.size()); ++i)
        if (q.isEmpty() || m_holders[size_t(i)].contains(q) || m_names[size_t(i)].contains(q))
            out.push_back(i);
    return out;
}

void AncAccounts::redraw()
{
    // Either state puts the detail page up. The list page's widgets are then left as they are and
    // catch up at the first redraw after both states have ended.
    turnPage(m_opening || m_selected);
    if (m_opening || m_selected)
        return;
    m_messageBar->setMessage(m_message);
    m_count->setText(QString::number(m_records->size()));
    redrawList();
}

void AncAccounts::redrawList()
{
    // Checked here too, because an edit of the search calls this directly and not through
    // redraw().
    if (m_opening || m_selected)
        return;
    // During a load the old records are not filtered, so the note stands in for them until the
    // load ends.
    std::vector<int> shown = m_loading ? std::vector<int>() : filtered();
    if (m_loading || shown.empty()) {
        // Three cases share the note: still loading, no accounts at all, and a search that matches
        // none. The search text tells the last two apart.
        QString text = QStringLiteral("Loading…");
        if (!m_loading)
            text = m_search->text().isEmpty() ? QStringLiteral("No ANC accounts enrolled yet. Click \"Enroll ANC Patient\" to get started.")
                                              : QStringLiteral("No ANC accounts match your search.");
        showNote(text);
        return;
    }
    // The function is called only when there is no table yet. The table starts with no records and
    // gets its rows from showRows(), so the columns read everything from the record they are
    // handed and capture none.
    showRows(std::move(shown), [this] {
        const auto grey = [](const json::object &) { return std::optional<QColor>(KitColors::grey); };
        const QList<Column> columns = {
            {.header = QStringLiteral("Patient"), .flex = 3, .text = [](const json::object &r) { return accounts::ancName(r); }, .bold = true},
            {.header = QStringLiteral("Phone"), .flex = 2,
             .text = [](const json::object &r) {
                 const J phone = J(r)["patient"]["phone"];
                 return phone.has() ? phone.str() : QStringLiteral("—");
             },
             .color = grey},
            {.header = QStringLiteral("EDD"), .flex = 2,
             .text = [](const json::object &r) {
                 const J due = J(r)["dueDate"];
                 return due.has() ? jd(due.value()) : QStringLiteral("Not set");
             },
             .bold = true,
             .color = [](const json::object &r) { return J(r)["dueDate"].has() ? std::nullopt : std::optional<QColor>(KitColors::grey); },
             .subline = [](const json::object &r) -> std::optional<QPair<QString, QColor>> {
                 // Measured against the clock at each call, so the countdown isn't fixed at load
                 // time. Without a readable date there is no second line.
                 const std::optional<int> d = accounts::days(J(r)["dueDate"].value(), QDateTime::currentDateTime());
                 if (!d)
                     return std::nullopt;
                 return accounts::eddListLine(*d);
             }},
            {.header = QStringLiteral("Balance"), .flex = 2, .text = [](const json::object &r) { return ugx(J(r)["balance"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .bold = true,
             .color = [](const json::object &r) {
                 // Only a balance above 0 gets the paid colour; an account at exactly 0 is red
                 // like an overdrawn one.
                 return std::optional<QColor>(J(r)["balance"].money().isPositive() ? KitColors::moneyPaid : KitColors::red);
             }},
            {.header = QStringLiteral("Transactions"), .flex = 2,
             .text = [](const json::object &r) { return J(r)["txCount"].has() ? J(r)["txCount"].str() : QStringLiteral("0"); },
             .align = Qt::AlignCenter, .color = grey},
            {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); },
             .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return WebKit::statusColors(J(r)["status"].str()); }},
        };
        // tapOpens() runs this after the tap has returned, because opening an account puts the
        // detail page in place of the page that holds the tapped table.
        const auto open = [this](const json::object &account) { spawn(this, _openAcc(account)); };
        RecordsTable *accounts = table(columns, Records(), {.head = KitColors::pinkTint, .onTap = tapOpens(open)});
        accounts->setObjectName(QStringLiteral("ancTable"));
        return accounts;
    });
}

// ---- Enrolment ---------------------------------------------------------------------------------------

QCoro::Task<void> AncAccounts::_enroll()
{
    // The enrolment runs as one coroutine: it sets up the form, shows the dialog and, on "Enroll
    // Patient", sends the request, reloads the list and shows a receipt or a short message. While
    // another write is running, no dialog opens.
    if (m_writing.isBusy())
        co_return;
    // The choices that are not text fields. The dialog's body is built anew at each redraw and
    // reads them from here, so they can't live in its widgets. The pointer is shared by the body,
    // the field handlers and the patient and date searches, any of which may hold it longer than
    // the others.
    struct Form
    {
        std::optional<json::object> patient;
        QString package;
        QString edd;
        QString method = QStringLiteral("CASH");
        // Set at each build of the body and empty before the first one and after the dialog, so
        // callers test it first.
        std::function<void()> redraw;
        // The box of the newest body; it turns null when that box is deleted.
        QPointer<QComboBox> packageChoice;
    };
    auto form = std::make_shared<Form>();
    // The text fields are made once, not at each build, so what was typed doesn't depend on the
    // body being rebuilt. This hidden widget is their first parent. Adding a field to a layout
    // gives it to another parent and it may be deleted with that one, so the fields are held by
    // pointers that turn null.
    QPointer<QWidget> home = new QWidget(this);
    home->hide();
    QPointer<TextField> price = tf({.hint = QStringLiteral("0"), .number = true});
    QPointer<TextField> deposit = tf({.hint = QStringLiteral("0"), .number = true});
    QPointer<TextField> reference = tf({.hint = QStringLiteral("Optional")});
    QPointer<TextField> notes = tf({.hint = QStringLiteral("Optional notes about this ANC account"), .lines = 2});
    price->setObjectName(QStringLiteral("packageAmount"));
    deposit->setObjectName(QStringLiteral("openingDeposit"));
    reference->setObjectName(QStringLiteral("depositReference"));
    notes->setObjectName(QStringLiteral("enrolNotes"));
    for (TextField *f : {price.data(), deposit.data(), reference.data(), notes.data()}) {
        f->setParent(home);
        // Amounts decide whether "Enroll Patient" may be pressed.
        connect(f, &TextField::textChanged, f, [form] {
            if (form->redraw)
                form->redraw();
        });
    }
    // Coroutines without captures: what they need is in their own frame, whatever becomes of the
    // button that started them.
    const auto choosePatient = [](AncAccounts *self, std::shared_ptr<Form> f) -> QCoro::Task<void> {
        // A search closed without a choice gives nothing, and the form keeps the patient it had.
        const std::optional<json::object> chosen = co_await guarded(self, self->pickPatient(QStringLiteral("Enroll ANC Patient")));
        if (!chosen)
            co_return;
        f->patient = chosen;
        if (f->redraw)
            f->redraw();
        // On to the form's next field: the button that opened the search is gone.
        if (f->packageChoice)
            f->packageChoice->setFocus(Qt::TabFocusReason);
    };
    const auto chooseEdd = [](AncAccounts *self, std::shared_ptr<Form> f) -> QCoro::Task<void> {
        // The picker opens on the date chosen before, or on today when the form holds none.
        const std::optional<QDateTime> current = parseDate(f->edd);
        const std::optional<QDate> day = co_await guarded(self, pickDay(self, current ? current->date() : QDate::currentDate(), DayRange{}));
        if (!day)
            co_return;
        // The ISO text serves three ends: the button's caption, the picker's start when it is
        // opened again, and the due date that is sent.
        f->edd = day->toString(Qt::ISODate);
        if (f->redraw)
            f->redraw();
    };
    auto pick = [this, form, choosePatient] { spawn(this, choosePatient(this, form)); };
    auto pickEdd = [this, form, chooseEdd] { spawn(this, chooseEdd(this, form)); };
    BodyBuilder body = [this, form, price, deposit, reference, notes, pick, pickEdd](std::function<void()> redraw) -> QWidget * {
        // Each build stores the redraw it was given, so later changes reach the body now shown.
        form->redraw = redraw;
        auto *box = new QWidget;
        QVBoxLayout *c = stack(box, 12);
        // The mother.
        c->addWidget(lbl(QStringLiteral("Patient *")));
        // Until a patient is chosen there is only the search button; afterwards a row with the
        // name and "Change" takes its place.
        if (!form->patient) {
            QPushButton *search = btn(QStringLiteral("Search patient by name or ID…"), pick,
                                      {.icon = KitIcons::icon(Icon::Search, KitColors::ink)});
            search->setObjectName(QStringLiteral("choosePatient"));
            c->addWidget(search);
        } else {
            QFrame *chosen = tonedRow(QStringLiteral("green"), 6, QMargins(12, 8, 12, 8));
            chosen->setObjectName(QStringLiteral("chosenPatient"));
            QHBoxLayout *row = rowOf(chosen);
            auto *who = new QVBoxLayout;
            who->setSpacing(2);
            const J p(*form->patient);
            QLabel *name = kitText(pname(p.object()), TextRole::ListTitle);
            name->setObjectName(QStringLiteral("chosenName"));
            who->addWidget(name);
            // The phone helps to tell namesakes apart; a patient without one shows the patient ID
            // instead.
            const QString second = p["phone"].has() ? p["phone"].str() : p["patientId"].str();
            who->addWidget(kitText(second, TextRole::Hint));
            row->addLayout(who, 1);
            QPushButton *change = btn(QStringLiteral("Change"), [form] {
                // Only the patient is cleared. The other entries stay, and "Enroll Patient" can't
                // be pressed until a new one is chosen.
                form->patient.reset();
                if (form->redraw)
                    form->redraw();
            });
            change->setObjectName(QStringLiteral("changePatient"));
            change->setFlat(true);
            row->addWidget(change);
            c->addWidget(chosen);
        }
        // The package.
        QVBoxLayout *pkg = nullptr;
        c->addWidget(section(pkg, QStringLiteral("packageBox"), QStringLiteral("ANC Package (optional)")));
        QLabel *why = kitText(QStringLiteral("Select the care package — this enables ANC deposit tracking and coverage badge display during "
                                             "billing."),
                              TextRole::Note);
        why->setWordWrap(true);
        pkg->addWidget(why);
        Options packages;
        // The name is both the value and the label, so the text shown is the text sent as the
        // package name.
        for (const QString &name : ancStandardPackages())
            packages.append({name, name});
        // A cleared choice is stored as empty text, which means no package.
        QComboBox *choice = dd(form->package, packages, [form](std::optional<QString> v) { form->package = v.value_or(QString()); });
        choice->setObjectName(QStringLiteral("packageChoice"));
        // Renewed at every build, so that the focus set after a patient search lands on the box
        // now in the form.
        form->packageChoice = choice;
        pkg->addWidget(labelled(*this, QStringLiteral("Package"), choice));
        if (price)
            pkg->addWidget(labelled(*this, QStringLiteral("Package Amount (UGX)"), price));
        QPushButton *edd = btn(form->edd.isEmpty() ? QStringLiteral("Pick a date") : form->edd, pickEdd,
                               {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        edd->setObjectName(QStringLiteral("eddButton"));
        pkg->addWidget(labelled(*this, QStringLiteral("Expected Delivery Date (EDD)"), edd));
        // The opening deposit.
        QVBoxLayout *dep = nullptr;
        c->addWidget(section(dep, QStringLiteral("depositBox"), QStringLiteral("Opening Deposit (optional)")));
        if (deposit)
            dep->addWidget(labelled(*this, QStringLiteral("Amount (UGX)"), deposit));
        QComboBox *method = dd(form->method,
                               {{QStringLiteral("CASH"), QStringLiteral("Cash")}, {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
                                {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")}, {QStringLiteral("CHEQUE"), QStringLiteral("Cheque")}},
                               [form](std::optional<QString> v) {
                                   // An empty choice is ignored here, unlike the package's: the
                                   // method keeps its last value and so always has one, starting
                                   // from cash.
                                   if (v && !v->isEmpty())
                                       form->method = *v;
                               });
        method->setObjectName(QStringLiteral("depositMethod"));
        dep->addWidget(labelled(*this, QStringLiteral("Method"), method));
        if (reference)
            dep->addWidget(labelled(*this, QStringLiteral("Reference"), reference));
        if (notes)
            c->addWidget(labelled(*this, QStringLiteral("Notes"), notes));
        return box;
    };
    // A field that is already gone reads as empty text.
    const auto textOf = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    Action enrol = [this, form, price, deposit, reference, notes, textOf]() -> QCoro::Task<void> {
        // The button's own condition asks for a patient as well; this check keeps the next line
        // from reading an empty optional.
        if (!form->patient)
            co_return;
        // These copies are taken before the request, so the receipt names what was sent, whatever
        // the form holds by then.
        const json::object patient = *form->patient;
        const QString depositText = textOf(deposit);
        const QString referenceText = textOf(reference);
        const QString method = form->method;
        json::object sent;
        // The id is passed on as the JSON value it arrived as, and the key is left out when the
        // patient has none.
        if (const json::value *pid = J(patient)["id"].value())
            sent["patientId"] = *pid;
        // Entries left blank are sent as empty texts, not left out, and the amounts go as typed,
        // without being turned into numbers here.
        sent["dueDate"] = form->edd.toStdString();
        sent["notes"] = textOf(notes).toStdString();
        sent["initialDeposit"] = depositText.toStdString();
        sent["depositMethod"] = method.toStdString();
        sent["depositReference"] = referenceText.toStdString();
        sent["ancPackageName"] = form->package.toStdString();
        sent["ancPackageAmount"] = textOf(price).toStdString();
        // The reload is part of the held write, so the guard stays busy until the list has been
        // read again, and a receipt appears only after that. If the write isn't done, the action
        // ends here without a receipt.
        const bool done = co_await guarded(this, runHeld(m_writing, [this, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/anc-accounts"), json::value(sent));
            co_await _load();
        }, QString()));
        if (!done)
            co_return;
        // An empty deposit or "0" lets the enrolment through but is no deposit, so it ends in the
        // short message; "20000" goes on to the receipt.
        const std::optional<Money> opening = accounts::depositAmount(depositText);
        if (!opening) {
            toast(QStringLiteral("ANC account created: account opened for ") + pname(patient));
            co_return;
        }
        QList<QPair<QString, QString>> lines = {
            {QStringLiteral("Patient:"), pname(patient)},
            {QStringLiteral("Date:"), accounts::nowText()},
            {QStringLiteral("Method:"), methodLabel(method)},
        };
        // The row is shown only when a reference was typed, as the field is optional.
        if (!referenceText.isEmpty())
            lines.append({QStringLiteral("Reference:"), referenceText});
        const QString total = ugx(*opening);
        co_await guarded(this, info(QStringLiteral("ANC Account Created"), [this, lines, total] {
            return resultBox(QStringLiteral("Enrolled successfully"), lines, QStringLiteral("Opening Deposit"), total);
        }));
    };
    // A patient is needed, and amounts that hold text must read as numbers.
    DialogOptions options{.enabled = [form, price, deposit] {
                              // An empty price with a deposit of "0" can be pressed; "abc" in
                              // either field blocks the button. The fields' change handlers redraw
                              // the dialog so that this is asked again after each edit.
                              return form->patient.has_value() && price && deposit && accounts::enrolmentAmountReads(price->text())
                                  && accounts::enrolmentAmountReads(deposit->text());
                          },
                          .width = 460, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Enroll ANC Patient"), body, QStringLiteral("Enroll Patient"), enrol, options));
    // With the dialog over, an edit signal or a patient search that returns late must not call its
    // redraw.
    form->redraw = nullptr;
    // Removes the hidden widget with the fields still under it. If the tab has already deleted it,
    // the pointer is null and nothing happens.
    delete home.data();
}
