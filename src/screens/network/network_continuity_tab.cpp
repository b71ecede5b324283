// The care continuity tab: one load brings every queue, the counts and the policy; the search
// reloads 250 ms after the last keystroke; each row's actions and the policy have a busy mark of
// their own, so one row's request never frees another's buttons.
#include "screens/network/network_continuity_tab.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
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

// The shared doctors without the one a row belongs to.
class OtherDoctors : public QSortFilterProxyModel
{
public:
    OtherDoctors(QAbstractItemModel *doctors, QString excluded, QObject *parent) : QSortFilterProxyModel(parent), m_excluded(std::move(excluded))
    {
        setSourceModel(doctors);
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

bool changeable(const QString &status)
{
    return status == QLatin1String("AWAITING_PATIENT_CONFIRMATION") || status == QLatin1String("AWAITING_PRACTITIONER_ACCEPTANCE");
}

} // namespace

ContinuityTab::ContinuityTab(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_doctors(new QStandardItemModel(this)), m_searchField(new TextField(1, this)),
      m_debounce(new QTimer(this))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    auto *none = new QStandardItem(QStringLiteral("Choose a doctor"));
    none->setData(QString(), kIdRole);
    m_doctors->appendRow(none);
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
    const LoadTicket::Ticket ticket = m_loads.take();
    Query query;
    if (!m_search.isEmpty())
        query.add(QStringLiteral("q"), m_search);
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/care-continuity")), query));
    Outcome<json::object> got = co_await std::move(reading);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_reply = std::move(*got.value);
        m_error.reset();
    } else {
        m_error = NetKit::err(got.failure);
    }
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
        m_doctors->appendRow(item);
    }
    render();
}

QCoro::Task<void> ContinuityTab::_post(ApiPath path, json::object body, QString done, QString id)
{
    auto running = guarded(this, runHeld(*m_rowBusy.of(id), [this, path, body]() -> QCoro::Task<void> {
        return [](ContinuityTab *self, ApiPath path, json::object body) -> QCoro::Task<void> {
            co_await guarded(self, self->call(QStringLiteral("POST"), path, json::value(body)));
            co_await guarded(self, self->_load());
        }(this, path, body);
    }, done));
    co_await std::move(running);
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

QComboBox *ContinuityTab::_doctor(const json::object &row)
{
    const QString id = J(row)["id"].str();
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("doctor"));
    choice->setAccessibleName(QStringLiteral("Choose a doctor"));
    choice->setFixedWidth(280);
    choice->setModel(new OtherDoctors(m_doctors, J(row)["practitionerId"].str(), choice));
    const QString chosen = m_choice.value(id);
    int at = -1;
    for (int i = 0; i < choice->count(); ++i)
        if (choice->itemData(i, kIdRole).toString() == chosen)
            at = i;
    choice->setCurrentIndex(at);
    connect(choice, &QComboBox::currentIndexChanged, this, [this, choice, id](int index) {
        m_choice.insert(id, index < 0 ? QString() : choice->itemData(index, kIdRole).toString());
        // Redrawn after the signal: the drop-down is part of what is replaced.
        QTimer::singleShot(0, this, [this] { render(); });
    });
    return choice;
}

QWidget *ContinuityTab::rowCard(const json::object &row)
{
    const J r(row);
    const QString id = r["id"].str();
    const bool transfer = isTransfer(row);
    QWidget *inner = column(6);
    QVBoxLayout *layout = columnOf(inner);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(r["patientName"].str(), TextRole::ListTitle));
    head->addWidget(kitText(QStringLiteral(" (") + r["patientCode"].str() + QLatin1Char(')'), TextRole::Hint));
    head->addStretch(1);
    head->addWidget(webBadge(transfer ? r["statusLabel"].str() : r["label"].str()));
    layout->addLayout(head);
    QLabel *line = kitText(rowLine(row), TextRole::Hint);
    line->setObjectName(QStringLiteral("rowLine"));
    line->setWordWrap(true);
    layout->addWidget(line);
    const bool chosen = !m_choice.value(id).isEmpty();
    BusyGuard &guard = *m_rowBusy.of(id);
    if (!transfer) {
        QPushButton *ask = btn(QStringLiteral("Ask the patient to confirm"),
                               chosen ? std::function<void()>([this, id, row] {
                                   spawn(this, _post(ApiPath(QStringLiteral("/api/network/care-transfers")), transferBody(row, m_choice.value(id)),
                                                     QStringLiteral("Request sent to the patient"), id));
                               })
                                      : nullptr,
                               {.primary = true});
        ask->setObjectName(QStringLiteral("askPatient"));
        guard.add(ask);
        layout->addWidget(flowRow({_doctor(row), ask}, 8, 8));
    } else if (changeable(r["status"].str())) {
        QPushButton *reassign = btn(QStringLiteral("Choose a different doctor"), chosen ? std::function<void()>([this, id] {
            json::object body;
            body["toPractitionerId"] = m_choice.value(id).toStdString();
            spawn(this, _post(ApiPath("/api/network/care-transfers/{}/reassign", id), body, QStringLiteral("New request created"), id));
        })
                                                                                        : nullptr);
        reassign->setObjectName(QStringLiteral("reassign"));
        QPushButton *cancel = btn(QStringLiteral("Cancel"), [this, id] {
            spawn(this, _post(ApiPath("/api/network/care-transfers/{}/cancel", id), json::object(), QStringLiteral("Request cancelled"), id));
        });
        cancel->setObjectName(QStringLiteral("cancelTransfer"));
        guard.add(reassign);
        guard.add(cancel);
        layout->addWidget(flowRow({_doctor(row), reassign, cancel}, 8, 8));
    }
    QFrame *card = webCard(inner, 12);
    card->setObjectName(QStringLiteral("continuityRow"));
    card->setProperty("rowId", id);
    return card;
}

void ContinuityTab::render()
{
    const KeepFocus keep(this);
    m_searchField->hide();
    m_searchField->setParent(this);
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    if (m_error) {
        layout->addWidget(NetKit::errText(m_error));
    } else if (!m_reply) {
        layout->addWidget(centredSpinner());
    } else {
        const J reply(*m_reply);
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
        const auto rows = reply["sections"][m_queue].objects();
        if (rows.empty()) {
            QLabel *nothing = kitText(QStringLiteral("Nothing here."), TextRole::Hint);
            nothing->setObjectName(QStringLiteral("nothingHere"));
            layout->addWidget(nothing);
        }
        for (const json::object &row : rows)
            layout->addWidget(rowCard(row));
    }
    layout->addStretch(1);
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}
