// The hospital link panel: the hospitals offered (the provider itself never among them), the
// relationship, and the save or removal of the link through the write runner.
#include "screens/network/institution_link_panel.h"

#include "core/async.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/web_ui.h"
#include "screens/network/network_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

// Takes the stored link into the editable members and draws the panel once before any request, so
// the current state is on screen while the hospitals load; loadChoices() draws it again when they
// arrive. For a provider that is itself a hospital no request goes out and render() leaves the
// page empty.
InstitutionLinkPanel::InstitutionLinkPanel(DesktopApi *api, json::object provider, bool readOnly, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_provider(std::move(provider)), m_readOnly(readOnly)
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    const J p(m_provider);
    m_parentId = p["parentProviderId"].str();
    // A record without a relationship starts as HOSPITAL_OWNED, so the list has a selected entry
    // and save() has a value to send with a first link.
    m_ownershipType = p["ownershipType"].has() ? p["ownershipType"].str() : QStringLiteral("HOSPITAL_OWNED");
    render();
    if (!isHospital())
        spawn(this, loadChoices());
}

InstitutionLinkPanel::~InstitutionLinkPanel() = default;

bool InstitutionLinkPanel::isHospital() const { return J(m_provider)["providerType"].str() == QLatin1String("HOSPITAL"); }

QCoro::Task<void> InstitutionLinkPanel::loadChoices()
{
    Query query;
    query.add(QStringLiteral("type"), QStringLiteral("HOSPITAL"));
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/providers")), query));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value)
        co_return; // only "— Not linked —" to choose; the stored link can still be saved
    const QString self = J(m_provider)["id"].str();
    Records hospitals = rows(std::move(*got.value), {QStringLiteral("providers"), QStringLiteral("data")});
    // The choices are rebuilt whole, leaving out the provider's own id so that it cannot be linked
    // to itself. m_parentId is not touched here: a stored hospital becomes the selected entry in
    // the redraw below once the list contains it.
    m_choices.clear();
    for (json::object &h : hospitals)
        if (J(h)["id"].str() != self)
            m_choices.push_back(std::move(h));
    render();
}

void InstitutionLinkPanel::render()
{
    QWidget *page = column(8);
    QVBoxLayout *layout = columnOf(page);
    if (!isHospital()) {
        QWidget *box = column(8);
        QVBoxLayout *in = columnOf(box);
        in->addWidget(kitText(QStringLiteral("Hospital link"), TextRole::Value));
        in->addWidget(kitText(QStringLiteral("Shows which hospital this listing belongs to. It does not change licences or eligibility."),
                              TextRole::Note));
        // The empty id of the first entry doubles as "no hospital" in m_parentId. Save link has no
        // action for it; taking a link away goes through Remove link instead.
        Options hospitals{{QString(), QStringLiteral("— Not linked —")}};
        bool offered = false;
        for (const json::object &h : m_choices) {
            const J c(h);
            hospitals.append({c["id"].str(), c["tradingName"].has() ? c["tradingName"].str() : c["legalEntityName"].str()});
            // Stays false while the stored hospital is not among the choices, for example before
            // they have loaded. The list then shows the first entry, but m_parentId keeps the
            // stored id.
            offered = offered || c["id"].str() == m_parentId;
        }
        QComboBox *hospital = dd(offered ? m_parentId : QString(), hospitals, [this](std::optional<QString> v) {
            // For a terminated provider the redraw puts the list back to the stored hospital.
            if (m_readOnly)
                return render();
            // The redraw is needed because whether Save link has an action depends on m_parentId.
            m_parentId = v.value_or(QString());
            render();
        });
        hospital->setObjectName(QStringLiteral("linkHospital"));
        in->addWidget(Network::labelled(*this, QStringLiteral("Hospital"), hospital));
        QComboBox *relationship = dd(m_ownershipType,
                                     {{QStringLiteral("HOSPITAL_OWNED"), QStringLiteral("Hospital-owned")},
                                      {QStringLiteral("INDEPENDENT_AFFILIATED"), QStringLiteral("Independent affiliate")}},
                                     [this](std::optional<QString> v) {
                                         // A read-only panel or an empty choice keeps the old
                                         // relationship, and the redraw shows it again.
                                         if (!m_readOnly && v)
                                             m_ownershipType = *v;
                                         render();
                                     });
        relationship->setObjectName(QStringLiteral("linkRelationship"));
        in->addWidget(Network::labelled(*this, QStringLiteral("Relationship"), relationship));
        QList<QWidget *> buttons;
        QPushButton *saveLink = btn(QStringLiteral("Save link"),
                                    m_readOnly || m_parentId.isEmpty() ? std::function<void()>() : [this] { spawn(this, save(false)); },
                                    {.primary = true});
        saveLink->setObjectName(QStringLiteral("saveLink"));
        // Every redraw makes new buttons, so they are registered again with the guard that save()
        // runs its request under.
        m_saving.add(saveLink);
        buttons << saveLink;
        // Decided by the stored record, not by the selection: picking a hospital for an unlinked
        // provider does not bring up Remove link.
        if (!J(m_provider)["parentProviderId"].str().isEmpty()) {
            QPushButton *remove = btn(QStringLiteral("Remove link"), m_readOnly ? std::function<void()>() : [this] { spawn(this, save(true)); });
            remove->setObjectName(QStringLiteral("removeLink"));
            m_saving.add(remove);
            buttons << remove;
        }
        in->addWidget(flowRow(buttons));
        layout->addWidget(webCard(box, 12));
    }
    // The whole page is replaced, so whatever must survive a redraw has to live in a member, not
    // in a control.
    m_drawn = swapView(m_host, m_drawn, page);
    Q_EMIT redrawn();
}

// Sends the selected link, or null for both fields when removing. The body is filled before the
// request starts, so later changes in the lists alter neither what is sent nor what the check
// compares.
QCoro::Task<void> InstitutionLinkPanel::save(bool remove)
{
    json::object body;
    body["parentProviderId"] = remove ? json::value(nullptr) : json::value(m_parentId.toStdString());
    body["ownershipType"] = remove ? json::value(nullptr) : json::value(m_ownershipType.toStdString());
    const QString id = J(m_provider)["id"].str();
    const auto path = ApiPath("/api/network/providers/{}/institution", id);
    // Saved when the provider read again has the link as sent.
    WriteCheck check{.what = remove ? QStringLiteral("the removal") : QStringLiteral("the link"), .notSavedNote = {}, .find = {}};
    // The inner lambda captures nothing and takes its values as parameters, because a coroutine
    // keeps copies of its parameters but not of the captures of the lambda that started it.
    check.find = [this, id, body]() -> QCoro::Task<std::optional<bool>> {
        return [](InstitutionLinkPanel *self, QString id, json::object body) -> QCoro::Task<std::optional<bool>> {
            auto reading = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}", id)));
            const json::object now = co_await std::move(reading);
            // A link counts as saved only if hospital and relationship both read back as sent. A
            // removal compares the parent alone, since the relationship in its body is null.
            co_return J(now)["parentProviderId"].str() == J(body)["parentProviderId"].str()
                && (J(body)["ownershipType"].isNull() || J(now)["ownershipType"].str() == J(body)["ownershipType"].str());
        }(this, id, body);
    };
    auto saving = guarded(this, runHeld(m_saving, [this, path, body] { return discarded(call(QStringLiteral("PUT"), path, json::value(body))); },
                                        remove ? QStringLiteral("Hospital link removed") : QStringLiteral("Linked to hospital"), check));
    // m_provider is not updated here; the signal makes the detail reload. Without success nothing
    // is emitted and the selection stays as it was.
    if (co_await std::move(saving))
        Q_EMIT changed();
}
