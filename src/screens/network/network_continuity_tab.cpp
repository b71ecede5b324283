// The care continuity tab: one load brings every queue, the counts and the policy; the search
// reloads 250 ms after the last keystroke; each row's actions and the policy have a busy mark of
// their own, so one row's request never frees another's buttons. The rows are painted cards: one
// doctor choice is laid over the card being edited, whatever the queue's length.
#include "screens/network/network_continuity_tab.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/card_paint.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole;

bool changeable(const QString &status)
{
    return status == QLatin1String("AWAITING_PATIENT_CONFIRMATION") || status == QLatin1String("AWAITING_PRACTITIONER_ACCEPTANCE");
}

} // namespace

// The shared doctors without the one the edited row belongs to.
class ContinuityTab::OtherDoctors : public QSortFilterProxyModel
{
public:
    OtherDoctors(QAbstractItemModel *doctors, QObject *parent) : QSortFilterProxyModel(parent) { setSourceModel(doctors); }

    void exclude(const QString &id)
    {
        m_excluded = id;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QString id = sourceModel()->index(row, 0, parent).data(kIdRole).toString();
        return id.isEmpty() || id != m_excluded;
    }

private:
    QString m_excluded;
};

ContinuityTab::ContinuityTab(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_doctors(new QStandardItemModel(this)), m_doctorChoice(new QComboBox(this)),
      m_others(new OtherDoctors(m_doctors, this)), m_searchField(new TextField(1, this)), m_debounce(new QTimer(this))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    auto *none = new QStandardItem(QStringLiteral("Choose a doctor"));
    none->setData(QString(), kIdRole);
    m_doctors->appendRow(none);
    m_doctorChoice->setObjectName(QStringLiteral("doctor"));
    m_doctorChoice->setAccessibleName(QStringLiteral("Choose a doctor"));
    m_doctorChoice->setModel(m_others);
    m_doctorChoice->hide();
    connect(m_doctorChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_editing.isEmpty())
            return;
        m_choice.insert(m_editing, index < 0 ? QString() : m_doctorChoice->itemData(index, kIdRole).toString());
        repaintRows(); // the box names the doctor, and the row's buttons follow the choice
    });
    m_searchField->setObjectName(QStringLiteral("continuitySearch"));
    m_searchField->setHint(QStringLiteral("Search by patient name or code"));
    m_searchField->setAccessibleName(QStringLiteral("Search by patient name or code"));
    m_searchField->setFixedWidth(320);
    // The timer is the tab's child: the network page stops it when it ends the tab, so no search
    // load starts after the tab is gone.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(250);
    connect(m_debounce, &QTimer::timeout, this, [this] { spawn(this, _load()); });
    connect(m_searchField, &TextField::textChanged, this, [this](const QString &text) {
        m_search = text;
        m_debounce->start();
    });
    render();
    spawn(this, _load());
    spawn(this, loadDoctors());
}

ContinuityTab::~ContinuityTab() = default;

const QList<QPair<QString, QString>> &ContinuityTab::queues()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("UNAVAILABLE_FOLLOW_UPS"), QStringLiteral("Follow-ups needing a doctor")},
        {QStringLiteral("UNASSIGNED_REVIEWS"), QStringLiteral("Reviews needing a doctor")},
        {QStringLiteral("PREFERRED_UNAVAILABLE"), QStringLiteral("Preferred doctor unavailable")},
        {QStringLiteral("AWAITING_PATIENT"), QStringLiteral("Waiting for patient")},
        {QStringLiteral("AWAITING_DOCTOR"), QStringLiteral("Waiting for doctor")},
        {QStringLiteral("DECLINED"), QStringLiteral("Declined")},
        {QStringLiteral("COMPLETED"), QStringLiteral("Completed")}};
    return list;
}

QString ContinuityTab::transferType(const QString &kind)
{
    if (kind == QLatin1String("FOLLOW_UP"))
        return QStringLiteral("FOLLOW_UP_TRANSFER");
    if (kind == QLatin1String("RESULT_REVIEW"))
        return QStringLiteral("RESULT_REVIEW_TRANSFER");
    return QStringLiteral("PRACTITIONER_UNAVAILABLE");
}

json::object ContinuityTab::transferBody(const json::object &item, const QString &doctorId)
{
    const J r(item);
    const QString kind = r["kind"].str();
    json::object body;
    body["patientId"] = r["patientId"].str().toStdString();
    body["toPractitionerId"] = doctorId.toStdString();
    body["fromPractitionerId"] = r["practitionerId"].str().toStdString();
    body["transferType"] = transferType(kind).toStdString();
    if (kind == QLatin1String("FOLLOW_UP"))
        body["followUpId"] = r["id"].str().toStdString();
    else if (kind == QLatin1String("RESULT_REVIEW"))
        body["resultId"] = r["id"].str().toStdString();
    body["reason"] = "Arranged by the clinic";
    return body;
}

bool ContinuityTab::isTransfer(const json::object &row) { return J(row)["to"].has(); }

QString ContinuityTab::rowLine(const json::object &row)
{
    const J r(row);
    if (isTransfer(row)) {
        QString line = r["typeLabel"].str() + QStringLiteral(": ");
        if (r["from"].has())
            line += r["from"]["name"].str() + QStringLiteral(" → ");
        return line + r["to"]["name"].str() + QStringLiteral(" · requested ") + jd(r["requestedAt"].value());
    }
    QString line = r["practitionerName"].str();
    if (r["dueDate"].has())
        line += QStringLiteral(" · due ") + jd(r["dueDate"].value());
    return line + QStringLiteral(" · since ") + jd(r["since"].value());
}

QCoro::Task<void> ContinuityTab::_load()
{
    // Only the newest load's reply applies: an older search's answer arriving last is dropped.
    Query query;
    if (!m_search.isEmpty())
        query.add(QStringLiteral("q"), m_search);
    auto applying = m_loaded.apply(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/care-continuity")), query));
    if (co_await std::move(applying))
        render();
}

QCoro::Task<void> ContinuityTab::loadDoctors()
{
    // Sent as it is, without the organisation scope: the doctors of the whole network.
    auto reading = outcome(this, api()->sendBytes(ApiPath(QStringLiteral("/api/network/care-continuity/doctors"))));
    Outcome<QByteArray> got = co_await std::move(reading);
    if (!got.value)
        co_return; // no doctors: only "Choose a doctor" is offered
    for (const json::object &doctor : jl(jsonDecodeBytes(*got.value))) {
        const J d(doctor);
        const QString specialty = d["specialty"].str();
        auto *item = new QStandardItem(specialty.isEmpty() ? d["name"].str() : d["name"].str() + QStringLiteral(" — ") + specialty);
        item->setData(d["id"].str(), kIdRole);
        m_doctorNames.insert(d["id"].str(), item->text());
        m_doctors->appendRow(item);
    }
    repaintRows(); // a chosen doctor's name shows in its box once the doctors are read
}

void ContinuityTab::_post(ApiPath path, json::object body, QString done, QString id, QString what)
{
    WriteCheck check;
    check.what = what;
    // Saved when the row has left the queue it was shown in: the work item moves to a transfer,
    // a waiting transfer ends. All the queues are read, whatever the search, and then shown.
    check.find = [this, id, queue = m_queue]() -> QCoro::Task<std::optional<bool>> {
        return [](ContinuityTab *self, QString id, QString queue) -> QCoro::Task<std::optional<bool>> {
            auto reading = outcome(self, self->call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/care-continuity"))));
            Outcome<json::object> got = co_await std::move(reading);
            spawn(self, self->_load());
            if (!got.value)
                co_return std::nullopt;
            for (const json::object &row : J(*got.value)["sections"][queue].objects())
                if (J(row)["id"].str() == id)
                    co_return false;
            co_return true;
        }(this, id, queue);
    };
    // Started through the row's guard: a press again after an answer that did not arrive sends
    // the same write under the same key, so it is never made twice.
    const bool started = m_rowBusy.of(id)->start(this, [this, path, body, done, check]() -> QCoro::Task<void> {
        return [](ContinuityTab *self, ApiPath path, json::object body, QString done, WriteCheck check) -> QCoro::Task<void> {
            auto running = guarded(self, self->run([self, path, body]() -> QCoro::Task<void> {
                return [](ContinuityTab *self, ApiPath path, json::object body) -> QCoro::Task<void> {
                    co_await guarded(self, self->call(QStringLiteral("POST"), path, json::value(body)));
                    co_await guarded(self, self->_load());
                }(self, path, body);
            }, done, check));
            co_await std::move(running);
            // Painted again once the hold has ended, right after this.
            QTimer::singleShot(0, self, [self] { self->repaintRows(); });
        }(this, path, body, done, check);
    });
    if (started)
        repaintRows(); // the row's buttons are greyed while it is held
}

QCoro::Task<void> ContinuityTab::savePolicy(bool required)
{
    json::object body;
    body["practitionerTransferAcceptanceRequired"] = required;
    auto running = guarded(this, runHeld(m_policyBusy, [this, body]() -> QCoro::Task<void> {
        return [](ContinuityTab *self, json::object body) -> QCoro::Task<void> {
            co_await guarded(self, self->call(QStringLiteral("PUT"), ApiPath(QStringLiteral("/api/network/care-continuity/policy")), json::value(body)));
            co_await guarded(self, self->_load());
        }(this, body);
    }, QStringLiteral("Policy saved")));
    const bool saved = co_await std::move(running);
    // A refused save leaves the box as the policy stands, not as it was clicked.
    if (!saved)
        render();
}

void ContinuityTab::selectQueue(const QString &key)
{
    m_queue = key;
    render();
}

void ContinuityTab::_doctor(const json::object &row)
{
    if (!m_list)
        return;
    const J r(row);
    const QString id = r["id"].str();
    {
        // Made ready for this row without counting as a choice.
        const QSignalBlocker quiet(m_doctorChoice);
        m_editing = id;
        m_others->exclude(r["practitionerId"].str());
        const QString chosen = m_choice.value(id);
        int at = -1;
        for (int i = 0; i < m_doctorChoice->count(); ++i)
            if (m_doctorChoice->itemData(i, kIdRole).toString() == chosen)
                at = i;
        m_doctorChoice->setCurrentIndex(at);
    }
    m_list->setEditor(m_doctorChoice, id);
    m_doctorChoice->setFocus(Qt::MouseFocusReason);
    m_doctorChoice->showPopup();
}

void ContinuityTab::repaintRows()
{
    if (m_list)
        m_list->viewport()->update();
}

QList<CardButton> ContinuityTab::rowButtons(const json::object &row) const
{
    const J r(row);
    const QString id = r["id"].str();
    const bool free = !m_rowBusy.isBusy(id);
    const bool chosen = !m_choice.value(id).isEmpty();
    if (!isTransfer(row))
        return {CardButton{.text = QStringLiteral("Ask the patient to confirm"), .enabled = free && chosen}};
    if (changeable(r["status"].str()))
        return {CardButton{.text = QStringLiteral("Choose a different doctor"), .enabled = free && chosen},
                CardButton{.text = QStringLiteral("Cancel"), .enabled = free}};
    return {};
}

void ContinuityTab::pressRow(const json::object &row, int button)
{
    const J r(row);
    const QString id = r["id"].str();
    if (!isTransfer(row)) {
        _post(ApiPath(QStringLiteral("/api/network/care-transfers")), transferBody(row, m_choice.value(id)), QStringLiteral("Request sent to the patient"),
              id, QStringLiteral("the request"));
    } else if (button == 0) {
        json::object body;
        body["toPractitionerId"] = m_choice.value(id).toStdString();
        _post(ApiPath("/api/network/care-transfers/{}/reassign", id), body, QStringLiteral("New request created"), id, QStringLiteral("the new request"));
    } else {
        _post(ApiPath("/api/network/care-transfers/{}/cancel", id), json::object(), QStringLiteral("Request cancelled"), id, QStringLiteral("the cancellation"));
    }
}

CardList *ContinuityTab::rowList(const SharedRecords &rows)
{
    CardSpec spec;
    spec.title = [](const json::object &row) {
        const J r(row);
        return r["patientName"].str() + QStringLiteral(" (") + r["patientCode"].str() + QLatin1Char(')');
    };
    spec.pills = [](const json::object &row) {
        const J r(row);
        return QList<Pill>{KitPaint::plainPill(isTransfer(row) ? r["statusLabel"].str() : r["label"].str())};
    };
    spec.lines = [](const json::object &row) { return QStringList{rowLine(row)}; };
    // A row that can move to a doctor: the box naming the one chosen, the buttons under it.
    spec.field = [this](const json::object &row) -> std::optional<CardField> {
        const J r(row);
        if (isTransfer(row) && !changeable(r["status"].str()))
            return std::nullopt;
        return CardField{m_doctorNames.value(m_choice.value(r["id"].str())), QStringLiteral("Choose a doctor"), 1};
    };
    spec.onField = [this](int, const json::object &row) { _doctor(row); };
    // Enter on a card with a box opens its choice too, for the keyboard.
    spec.onTap = [this](int, const json::object &row) {
        if (!isTransfer(row) || changeable(J(row)["status"].str()))
            _doctor(row);
    };
    spec.buttons = [this](const json::object &row) { return rowButtons(row); };
    spec.onButton = [this](int, const json::object &row, int button) { pressRow(row, button); };
    spec.buttonsBelow = true;
    // A queue's rows are alike: the same box and buttons, or none.
    spec.alike = true;
    // The cards are places in the read queue, not another copy of it.
    auto *list = new CardList(spec);
    list->setRows(rows);
    list->setObjectName(QStringLiteral("continuityRows"));
    growUpTo(list);
    return list;
}

void ContinuityTab::render()
{
    const KeepFocus keep(this);
    for (QWidget *kept : std::initializer_list<QWidget *>{m_searchField, m_doctorChoice}) {
        kept->hide();
        kept->setParent(this);
    }
    m_list = nullptr;
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    if (m_loaded.error()) {
        layout->addWidget(NetKit::errText(m_loaded.error()));
    } else if (!m_loaded.reply()) {
        layout->addWidget(centredSpinner());
    } else {
        const J reply(*m_loaded.reply());
        auto *policy = new TickBox(QStringLiteral("Doctors must accept a transfer before the patient is asked to confirm"));
        policy->setObjectName(QStringLiteral("acceptancePolicy"));
        const J required = reply["policy"]["practitionerTransferAcceptanceRequired"];
        const bool on = required.value() && required.value()->is_bool() && required.value()->get_bool();
        policy->setChecked(on);
        m_policyBusy.add(policy);
        // Any change saves the opposite of the value loaded (true when it was not exactly true).
        connect(policy, &QCheckBox::clicked, this, [this, on] { spawn(this, savePolicy(!on)); });
        QLabel *about = kitText(QStringLiteral("Patients are not assigned to a doctor. Use this queue when a doctor is no longer available. "
                                               "The patient always confirms what is shared."),
                                TextRole::Hint);
        about->setWordWrap(true);
        layout->addWidget(NetKit::section(QStringLiteral("Care continuity"), {about, policy}));

        QList<QWidget *> buttons;
        for (const auto &[key, label] : queues()) {
            const J count = reply["counts"][key];
            QPushButton *b = btn(label + QStringLiteral(" (") + (count.has() ? count.str() : QStringLiteral("0")) + QLatin1Char(')'),
                                 [this, key] { selectQueue(key); }, {.primary = key == m_queue});
            b->setObjectName(QStringLiteral("queue-") + key);
            buttons << b;
        }
        layout->addWidget(flowRow(buttons, 6, 6));
        m_searchField->show();
        layout->addWidget(m_searchField);
        const SharedRecords rows = std::make_shared<const Records>(jl(reply["sections"][m_queue].value()));
        if (rows->empty()) {
            QLabel *nothing = kitText(QStringLiteral("Nothing here."), TextRole::Hint);
            nothing->setObjectName(QStringLiteral("nothingHere"));
            layout->addWidget(nothing);
        } else {
            m_list = rowList(rows);
            layout->addWidget(m_list);
            // The choice stays over the card it was opened on, while that row is shown.
            if (!m_editing.isEmpty())
                m_list->setEditor(m_doctorChoice, m_editing);
        }
    }
    layout->addStretch(1);
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}
