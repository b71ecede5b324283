// Panels of the partner providers page and the provider detail.
#include "screens/network/network_provider_extras.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Network;

// ---- Credential requirements ---------------------------------------------------------------------

namespace {

// Edits a policy of credential requirements as a list of working rows and stores it as a whole.
// Loading turns the rows of the reply into working rows, the controls write into those rows by
// index, and saving turns them back into one request body. The view is built again from the rows
// after each change except typing in the days field, so the rows, not the widgets, hold the state.
// A save needs a successful load before it, and is followed by a new load and then the callback.
const QString kRequirementsPath = QStringLiteral("/api/network/provider-requirements");

// The body is taken by value so that the coroutine owns it while the request is under way; a
// reference could dangle once the calling lambda has returned.
QCoro::Task<void> putRequirements(WebKit *kit, json::object body)
{
    auto sending = kit->call(QStringLiteral("PUT"), ApiPath(kRequirementsPath), json::value(std::move(body)));
    co_await std::move(sending);
}

// After a save whose answer did not arrive: saved when the stored policy is the one sent.
QCoro::Task<std::optional<bool>> policyIs(WebKit *kit, json::object body)
{
    auto reading = kit->call(QStringLiteral("GET"), ApiPath(kRequirementsPath));
    const json::object reply = co_await std::move(reading);
    Records stored;
    // The stored rows go through the same two conversions as an edited policy, so both sides of
    // the comparison have the form of a sent body. Comparing the raw reply would also compare
    // whatever those conversions change or leave out.
    for (const json::object &row : J(reply)["rows"].objects())
        stored.push_back(requirementWorkingRow(row));
    co_return requirementsBody(stored) == body;
}

} // namespace

RequirementsEditor::RequirementsEditor(DesktopApi *api, std::function<void()> onSaved, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("requirementsEditor"));
    // As tall as what it shows: a taller place leaves the room below it.
    QVBoxLayout *outer = KitLayout::stack(this, 0);
    m_box = KitLayout::slot(outer);
    outer->addStretch(1);
    // The first drawing finds no rows and shows the spinner. The slot must exist by then, because
    // the drawing is put into it.
    render();
    spawn(this, _load());
}

RequirementsEditor::~RequirementsEditor() = default;

QCoro::Task<void> RequirementsEditor::_load()
{
    // Taken before the request goes out, so that a later load outranks this one. If loads 1 and 2
    // overlap and 2 answers first, 1 stops at the check below and leaves the rows of 2 alone.
    const LoadTicket::Ticket ticket = m_ticket.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(kRequirementsPath)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!m_ticket.isNewest(ticket))
        co_return;
    if (got.value) {
        Records rows;
        for (const json::object &row : J(*got.value)["rows"].objects())
            rows.push_back(requirementWorkingRow(row));
        m_rows = std::move(rows);
        m_isDefault = J(*got.value)["isDefault"].flag();
        m_loadError.reset();
        m_loaded = true;
    } else {
        // Nothing to edit, and nothing may be saved: a save now would replace the whole policy
        // with an empty one.
        m_rows = Records();
        // The rows are an empty list here, not an absent one: an absent list would draw the
        // spinner, while an empty one draws the form with this error above it.
        m_loadError = NetKit::err(got.failure);
        m_loaded = false;
    }
    render();
}

QCoro::Task<void> RequirementsEditor::_save()
{
    // The second test guards the dereference below. The first matters after a failed load, when
    // the rows are present but empty.
    if (!m_loaded || !m_rows)
        co_return;
    // Built once, before the first suspension, and copied into both lambdas. What is sent and what
    // is later compared with the stored policy are therefore the same, even if the rows are edited
    // meanwhile.
    json::object body = requirementsBody(*m_rows);
    WriteCheck check;
    check.what = QStringLiteral("the requirements");
    check.find = [this, body] { return policyIs(this, body); };
    auto saving = runHeld(
        m_saving, [this, body] { return putRequirements(this, body); },
        QStringLiteral("Requirements saved. Eligibility was recalculated for every provider."), std::move(check));
    const bool saved = co_await std::move(saving);
    if (!saved)
        co_return;
    // The reload also reads the default flag again, so the note about the built-in policy follows
    // what is now stored.
    auto reloading = guarded(this, _load());
    co_await std::move(reloading);
    if (m_onSaved)
        m_onSaved();
}

// Draws the whole form from the working rows and swaps it in. The handlers made here hold row
// numbers, so any change to the order or number of rows has to be followed by another call.
void RequirementsEditor::render()
{
    QWidget *drawn = nullptr;
    if (!m_rows) {
        drawn = centredSpinner();
    } else {
        QWidget *content = column(10);
        QVBoxLayout *layout = columnOf(content);
        QString intro = QStringLiteral("Choose which credentials each provider type must hold before activation. Warning days "
                                       "are the thresholds at which reminders are raised.");
        if (m_isDefault)
            intro = QStringLiteral("Showing the built-in starting policy (not yet saved for your organisation). ") + intro;
        QLabel *introLabel = kitText(intro, TextRole::Note);
        introLabel->setObjectName(QStringLiteral("requirementsIntro"));
        introLabel->setWordWrap(true);
        layout->addWidget(introLabel);
        if (m_loadError) {
            QLabel *error = NetKit::errText(m_loadError);
            error->setObjectName(QStringLiteral("requirementsError"));
            layout->addWidget(error);
        }
        // An empty value stands for all provider types, and the handler below stores an empty
        // string for it, so the choice survives the next drawing.
        Options providerTypes{{QString(), QStringLiteral("All types")}};
        providerTypes.append(codeOptions(requirementProviderTypes(), NetKit::friendly));
        const Options credentialOptions = codeOptions(credentialTypes(), NetKit::friendly);
        for (std::size_t i = 0; i < m_rows->size(); ++i) {
            const J row((*m_rows)[i]);
            QWidget *box = noteBox(8);
            box->setObjectName(QStringLiteral("requirementRow"));
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            QComboBox *type = dd(row["providerType"].str(), providerTypes, [this, i](std::optional<QString> chosen) {
                (*m_rows)[i]["providerType"] = json::value_from(chosen.value_or(QString()));
                render();
            });
            type->setObjectName(QStringLiteral("requirementProviderType"));
            type->setAccessibleName(QStringLiteral("Provider type"));
            line->addWidget(type, 3);
            // Unlike the provider type, a credential type that is not chosen is stored as null,
            // not as an empty string.
            QComboBox *credential = dd(row["credentialType"].str(), credentialOptions, [this, i](std::optional<QString> chosen) {
                (*m_rows)[i]["credentialType"] = chosen ? json::value_from(*chosen) : json::value(nullptr);
                render();
            });
            credential->setObjectName(QStringLiteral("requirementCredentialType"));
            credential->setAccessibleName(QStringLiteral("Credential type"));
            line->addWidget(credential, 4);
            // Typing only stores the text and does not redraw, since a redraw would replace the
            // field under the cursor. The index is checked so that a field whose row has gone
            // writes nothing.
            TextField *days = tf(TfOptions{.hint = QStringLiteral("60, 30, 14, 7, 1"), .onChanged = [this, i](const QString &text) {
                                               if (m_rows && i < m_rows->size())
                                                   (*m_rows)[i]["days"] = json::value_from(text);
                                           }});
            days->setText(row["days"].str());
            days->setObjectName(QStringLiteral("warningDays"));
            days->setAccessibleName(QStringLiteral("Warning days"));
            line->addWidget(days, 3);
            // With three rows, removing number 1 turns the former number 2 into number 1. The
            // redraw gives the remaining controls their new numbers.
            QToolButton *remove = iconOnlyButton(Icon::Trash, KitColors::red, QStringLiteral("Remove requirement"), [this, i] {
                m_rows->erase(m_rows->begin() + static_cast<std::ptrdiff_t>(i));
                render();
            });
            remove->setObjectName(QStringLiteral("removeRequirement"));
            line->addWidget(remove);
            columnOf(box)->addLayout(line);
            QList<QWidget *> ticks;
            // Each key serves both as the field of the row and as the object name of its box, so
            // renaming one changes both.
            for (const auto &[key, label] : {std::pair{"requiredForActivation", "Required for activation"},
                                             std::pair{"mustHaveExpiryDate", "Must have an expiry date"},
                                             std::pair{"active", "Active"}}) {
                auto *tick = new TickBox(QString::fromUtf8(label));
                tick->setObjectName(QString::fromLatin1(key));
                // Set before the signal is connected; otherwise a ticked box would start another
                // render in the middle of this one.
                tick->setChecked(row[key].flag());
                connect(tick, &QCheckBox::toggled, tick, [this, i, key](bool on) {
                    (*m_rows)[i][key] = on;
                    render();
                });
                ticks << tick;
            }
            columnOf(box)->addWidget(flowRow(ticks, 16, 4));
            layout->addWidget(box);
        }
        QPushButton *add = btn(
            QStringLiteral("Add requirement"),
            [this] {
                m_rows->push_back(newRequirementRow());
                render();
            },
            BtnOptions{.icon = KitIcons::icon(Icon::Plus, KitColors::blue)});
        add->setObjectName(QStringLiteral("addRequirement"));
        // Without a successful load the button gets no handler, which matches the test at the
        // start of the save.
        QPushButton *save = btn(QStringLiteral("Save requirements"), m_loaded ? std::function<void()>([this] { spawn(this, _save()); }) : nullptr,
                                BtnOptions{.primary = true});
        save->setObjectName(QStringLiteral("saveRequirements"));
        // The button is a new one after each drawing, so it has to be registered with the guard
        // each time.
        m_saving.add(save);
        content->layout()->addWidget(flowRow({add, save}));
        drawn = webCard(content, 16);
    }
    m_drawn = swapView(m_box, m_drawn, drawn);
    Q_EMIT redrawn();
}
