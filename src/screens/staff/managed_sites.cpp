// The managed sites dialog of a site administrator's account: every site of the directory, the
// primary one fixed, the others granted or revoked one press at a time. What it changes is shown in
// the dialog only; the directory does not reload.
#include "screens/staff/staff_screen.h"

#include "core/api/desktop_api.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// The dialog's body: it keeps the access records and the error line while the dialog is open and
// draws its rows again after each answer.
class ManagedSitesPanel : public QWidget
{
public:
    // Builds the parts that stay (the intro, the error line and an empty layout for the rows) and
    // leaves the rest to redraw(), which must come last because it uses m_errorLine and m_rows.
    // The kit is only borrowed and has to outlive the panel; the records are the panel's own
    // copies.
    ManagedSitesPanel(WebKit *kit, json::object account, Records sites, Records access, std::optional<QString> error)
        : m_kit(kit), m_account(std::move(account)), m_sites(std::move(sites)), m_access(std::move(access)), m_error(std::move(error))
    {
        setObjectName(QStringLiteral("managedSites"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *intro = kitText(QStringLiteral("Choose which sites ") + J(m_account)["fullName"].str()
                                    + QStringLiteral(" can manage users at. Their primary site is always included."),
                                TextRole::Hint);
        intro->setWordWrap(true);
        column->addWidget(intro);
        m_errorLine = kitText(QString(), TextRole::Error);
        m_errorLine->setObjectName(QStringLiteral("managedSitesError"));
        m_errorLine->setWordWrap(true);
        column->addWidget(m_errorLine);
        m_rows = new QVBoxLayout;
        column->addLayout(m_rows);
        redraw();
    }

private:
    // Gives the access record of a site, or null if there is none. The pointer leads into
    // m_access, so it must not be kept across a change of that list or a co_await.
    const json::object *accessOf(const QString &siteId) const
    {
        for (const json::object &a : m_access)
            if (J(a)["siteId"].str() == siteId)
                return &a;
        return nullptr;
    }

    // Builds all rows anew from m_sites and m_access. The tick boxes hold no state of their own:
    // what they show is derived here from the records.
    void redraw()
    {
        m_errorLine->setText(m_error.value_or(QString()));
        m_errorLine->setVisible(m_error.has_value());
        if (m_body)
            m_body->deleteLater(); // the sender of this redraw may be inside it
        m_body = new QWidget;
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        const QString primary = J(m_account)["siteId"].str();
        for (const json::object &site : m_sites) {
            const QString id = J(site)["id"].str();
            // The key is looked up as well as compared. Without that, an account with no siteId
            // would give an empty `primary`, and a site with an empty id would pass for the
            // primary one.
            const bool isPrimary = jsonio::find(m_account, "siteId") && id == primary;
            const json::object *access = accessOf(id);
            auto *content = new QWidget;
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(0, 0, 0, 0);
            auto *box = new TickBox(QString());
            box->setObjectName(QStringLiteral("site:") + id);
            box->setAccessibleName(J(site)["name"].str());
            // The primary site is ticked even when no access record exists for it.
            box->setChecked(isPrimary || access);
            box->setEnabled(!isPrimary);
            line->addWidget(box);
            auto *texts = new QVBoxLayout;
            QLabel *name = plainLabel(J(site)["name"].str());
            setTextRole(name, TextRole::Value);
            texts->addWidget(name);
            texts->addWidget(kitText(J(site)["code"].str() + QLatin1Char(' ') + (isPrimary ? QStringLiteral("(Primary Site)") : QString()),
                                     TextRole::Note));
            line->addLayout(texts, 1);
            if (isPrimary)
                line->addWidget(kitText(QStringLiteral("Primary"), TextRole::Note));
            else if (access) {
                const QString by = J(*access)["grantedByName"].str();
                line->addWidget(kitText(QStringLiteral("Granted by ") + (by.isEmpty() ? QStringLiteral("—") : by), TextRole::Note));
            }
            QFrame *card = webCard(content, 10);
            tintCard(card, isPrimary ? KitColors::Tones::indigo : (access ? KitColors::Tones::paidBand : KitColors::Tones::slate));
            column->addWidget(card);
            if (!isPrimary) {
                // The guard is kept in the map by site id and not in the row, so it survives the
                // redraw that replaces the box. The first use of an id creates it, and each new
                // box is added to it.
                BusyGuard &guard = m_busy[id];
                guard.add(box);
                // What the press does follows from the record, not from the box's new state; a
                // second press while the first runs does nothing.
                connect(box, &QCheckBox::clicked, this, [this, id, box](bool) {
                    // Qt has already flipped the box when clicked arrives. For a site without
                    // access it goes on, is put back to off here, and turns on only when the
                    // redraw after a successful POST finds the new record. The blocker keeps this
                    // correction from sending signals.
                    const QSignalBlocker quiet(box);
                    box->setChecked(accessOf(id) != nullptr);
                    m_busy[id].start(this, [this, id] { return toggle(id); });
                });
            }
        }
        m_rows->addWidget(m_body);
    }

    QCoro::Task<void> toggle(QString siteId)
    {
        const QString user = J(m_account)["id"].str();
        // Read once before the request, so the same answer picks the call and, after the wait, the
        // matching change to m_access.
        const bool granted = accessOf(siteId) != nullptr;
        Outcome<json::object> got;
        if (granted) {
            auto revoking = outcome(this, m_kit->call(QStringLiteral("DELETE"), ApiPath("/api/admin/users/{}/site-access/{}", user, siteId)));
            got = co_await std::move(revoking);
        } else {
            auto granting = outcome(this, m_kit->call(QStringLiteral("POST"), ApiPath("/api/admin/users/{}/site-access", user),
                                                      json::value(jobject({{"siteId", siteId}}))));
            got = co_await std::move(granting);
        }
        // A failed call leaves m_access as it was: the redraw shows the old tick again, together
        // with the error.
        if (!got.value) {
            m_error = failureText(got.failure);
        } else if (granted) {
            // Removes every record of the site, so a duplicate cannot leave the box ticked.
            std::erase_if(m_access, [&](const json::object &a) { return J(a)["siteId"].str() == siteId; });
        } else {
            json::object record = *got.value;
            // The site id is written into the record because accessOf() searches by it; the row is
            // then found whatever the reply carries under that key.
            record["siteId"] = json::value_from(siteId);
            m_access.push_back(std::move(record));
        }
        redraw();
    }

    WebKit *m_kit;
    json::object m_account;
    Records m_sites;
    Records m_access;
    std::optional<QString> m_error;
    // One guard for each site: a running request blocks its own row and not the others.
    std::map<QString, BusyGuard> m_busy;
    QLabel *m_errorLine;
    QVBoxLayout *m_rows;
    QPointer<QWidget> m_body;
};

} // namespace

// Fetches the access records before the dialog opens. If that fails, the dialog still opens, with
// no granted sites and the failure in its error line.
QCoro::Task<void> StaffScreen::_managedSites(json::object account)
{
    auto fetching = outcome(this, api()->getList(ApiPath("/api/admin/users/{}/site-access", J(account)["id"].str()).text()));
    Outcome<json::object> got = co_await std::move(fetching);
    Records access = got.value ? rows(*got.value) : Records();
    std::optional<QString> error;
    if (!got.value)
        error = failureText(got.failure);
    // The dialog works on a copy, so a change of the screen's m_sites while it is open does not
    // reach the rows.
    const Records sites = m_sites;
    auto showing = guarded(this, info(QStringLiteral("Managed Sites"), [this, account, sites, access, error]() -> QWidget * {
        return new ManagedSitesPanel(this, account, sites, access, error);
    }));
    co_await std::move(showing);
}
