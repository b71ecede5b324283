// The console's further operations: shared helpers, the large dialog shell, the hooks of the
// marketplace, compliance and network documentation sections, and the pattern and policy
// decisions. The medicines catalogue is in medicines.cpp.
#include "screens/platform/platform_more.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/info_dialog.h"
#include "kit/kit_layout.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_rules.h"
#include "screens/platform/platform_screen.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Platform;

namespace platform_more {

// Takes the pointer that jf returns, so a lookup and its conversion fit in one expression; a
// missing field becomes empty text and so differs from any non-empty code or id it is compared
// with.
QString s(const json::value *value)
{
    return jtext(value);
}

QString friendlyText(const json::value *value)
{
    // The whole text is lower-cased before the first letter is raised, so capitals inside a code
    // are lost: "GDPR_NOTICE" becomes "gdpr notice" and then "Gdpr notice".
    const QString words = s(value).replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
    if (words.isEmpty())
        return QString();
    return words.left(1).toUpper() + words.mid(1);
}

Records rowsOf(const json::value &reply)
{
    if (reply.is_array())
        return jl(reply);
    if (!reply.is_object())
        return {};
    // The order of the keys decides when several hold lists. An empty list still counts as found:
    // {"data": [], "rows": [{...}]} gives no records, while {"data": {...}, "items": [{...}]}
    // passes over the object and gives the one item.
    for (const char *key : {"data", "items", "rows", "results"}) {
        const json::value *list = jf(reply.get_object(), key);
        if (list && list->is_array())
            return jl(list);
    }
    return {};
}

bool marksReviewed(const json::object &row)
{
    // The comparison is exact, so a missing status or "open" in lower case counts as no longer
    // waiting. markReviewed relies on the negation of this test when it reads a review back.
    return s(jf(row, "status")) == QLatin1String("OPEN");
}

bool offersGovernanceApproval(const json::object &row, const QString &role)
{
    const json::value *approved = jf(row, "governanceApproved");
    // The kind is tested before get_bool reads the value, so the text "true" or the number 1
    // counts as not approved and the action stays on offer.
    const bool approvedTrue = approved && approved->is_bool() && approved->get_bool();
    return !approvedTrue && role == QLatin1String("PLATFORM_SUPER_ADMIN");
}

} // namespace platform_more

using namespace platform_more;

namespace {

// The record of `list` (a tab's reply shaped as the console shows it) whose `key` is `value`.
std::optional<json::object> recordIn(const Records &list, const char *key, const QString &value)
{
    // The first match wins and is returned as a copy. A record without the key reads as empty
    // text, so an empty `value` would match it.
    for (const json::object &r : list)
        if (s(jf(r, key)) == value)
            return r;
    return std::nullopt;
}

} // namespace

PlatformMore::PlatformMore(PlatformHost &host) : m_host(host) {}

// ---- Helpers ----------------------------------------------------------------------------------------

TextField *PlatformMore::field(DialogForm &form, const QString &label, const QString &name, FieldOptions options)
{
    WebKit &kit = m_host.kit();
    std::function<void(const QString &)> changed;
    // The callback holds its own copy of `set`, because `options` is gone once this method returns
    // while the field goes on signalling. Without `set` the field gets an empty function.
    if (options.set)
        changed = [set = options.set](const QString &) { set(); };
    TextField *input = kit.tf({.lines = options.lines, .number = options.number, .onChanged = changed});
    input->setObjectName(QStringLiteral("field:") + name);
    form.add(KitLayout::labelled(kit, label, input));
    return input;
}

QCoro::Task<void> PlatformMore::workbench(QString title, WorkbenchBody body, int width)
{
    // The box keeps its height whatever the body holds; a taller body scrolls inside it. Each
    // refresh builds the box afresh, scrolled to where the reader was.
    auto scrolled = std::make_shared<int>(0);
    // Runs again at each redraw, so it captures by value and takes a fresh copy of nothing but
    // `scrolled`, which is shared: that is how the reader's place outlives the box that recorded
    // it.
    InfoBody shell = [body, width, scrolled](std::function<void()> set, std::function<void()>) -> QWidget * {
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("workbenchBox"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFixedSize(width, 560);
        QWidget *content = column(8);
        // Both a missing body and a body that returns no widget are accepted; the box then holds
        // just the stretch.
        if (QWidget *inner = body ? body(set) : nullptr)
            columnOf(content)->addWidget(inner);
        // Takes up the spare height, so that content shorter than the box stays at its top instead
        // of being spread over it.
        columnOf(content)->addStretch(1);
        area->setWidget(content);
        QScrollBar *bar = area->verticalScrollBar();
        // The fresh box is laid out bit by bit: the place is taken back as its range grows to hold
        // it, until it does or the reader scrolls. A box taken away (hidden) notes nothing.
        auto restoring = std::make_shared<bool>(*scrolled > 0);
        // With 400 to restore, a first range of 150 moves the bar to 150 and keeps waiting; a
        // later range of 700 moves it to 400 and ends the restoring. `area` is the context object,
        // so the connection ends with the box.
        QObject::connect(bar, &QScrollBar::rangeChanged, area, [bar, at = *scrolled, restoring](int, int maximum) {
            if (!*restoring)
                return;
            // The bar moves while `restoring` is still true, so the valueChanged handler below
            // does not record a halfway place such as 150 over the wanted 400.
            bar->setValue(std::min(at, maximum));
            *restoring = maximum < at;
        });
        // This signal comes from the reader's own scrolling and not from setValue, so the
        // restoring above does not cancel itself.
        QObject::connect(bar, &QScrollBar::actionTriggered, area, [restoring](int) { *restoring = false; });
        QObject::connect(bar, &QScrollBar::valueChanged, area, [area, scrolled, restoring](int value) {
            if (!*restoring && area->isVisible())
                *scrolled = value;
        });
        return area;
    };
    co_await guarded(m_host.page(), redrawnInfo(m_host.kit(), std::move(title), std::move(shell), width + 32));
}

// ---- Hooks ---------------------------------------------------------------------------------------

bool PlatformMore::moreHasRowActions(int section, const QString &tabTitle) const
{
    // Answers for the whole tab, before any row is looked at. The tabs named here have to match
    // those that moreRowActions and netDocMoreActions serve, or their buttons would have no
    // column.
    if (section == kCompliance)
        return tabTitle == QLatin1String("Documents");
    return section == kNetworkDocs && (tabTitle == QLatin1String("Pattern reviews") || tabTitle == QLatin1String("Policy"));
}

std::optional<CellButtons> PlatformMore::moreRowActions(int section, const QString &tabTitle, const json::object &row)
{
    if (section == kNetworkDocs)
        return netDocMoreActions(tabTitle, row);
    if (section == kCompliance && tabTitle == QLatin1String("Documents")) {
        QWidget *page = m_host.page();
        // The id is copied out because the button is pressed later, when the `row` reference may
        // no longer be valid.
        const QString id = s(jf(row, "id"));
        return CellButtons{CellButton{.text = QStringLiteral("Open"), .onPress = [this, page, id] { spawn(page, documentDialog(id)); }}};
    }
    return std::nullopt;
}

CellButtons PlatformMore::moreHeaderButtons(int section, const QString &tabTitle)
{
    QWidget *page = m_host.page();
    if (section == kMarketplace && tabTitle == QLatin1String("Medicines"))
        return {CellButton{.text = QStringLiteral("New medicine"), .look = CellButton::Look::Primary, .icon = Icon::Plus,
                           .onPress = [this, page] { spawn(page, medicineDialog()); }},
                CellButton{.text = QStringLiteral("Import catalogue"), .icon = Icon::Upload,
                           .onPress = [this, page] { spawn(page, importMedicines()); }}};
    if (section == kCompliance && tabTitle == QLatin1String("Documents"))
        return {CellButton{.text = QStringLiteral("New document"), .look = CellButton::Look::Primary, .icon = Icon::Plus,
                           .onPress = [this, page] { spawn(page, newComplianceDocument()); }}};
    return {};
}

std::optional<CellButtons> PlatformMore::netDocMoreActions(const QString &tabTitle, const json::object &row)
{
    QWidget *page = m_host.page();
    if (tabTitle == QLatin1String("Pattern reviews") && marksReviewed(row)) {
        const QString id = s(jf(row, "id"));
        return CellButtons{CellButton{.text = QStringLiteral("Mark reviewed"), .onPress = [this, page, id] { spawn(page, markReviewed(id)); }}};
    }
    // The role is read while the row's buttons are built, not when one is pressed.
    if (tabTitle == QLatin1String("Policy") && offersGovernanceApproval(row, m_host.role())) {
        // A policy is identified by its service type, not by an id; the approval's path and its
        // read-back both use this text.
        const QString type = s(jf(row, "serviceType"));
        return CellButtons{CellButton{.text = QStringLiteral("Record governance approval"),
                                      .onPress = [this, page, type] { spawn(page, recordGovernanceApproval(type)); }}};
    }
    return std::nullopt;
}

QCoro::Task<void> PlatformMore::markReviewed(QString id)
{
    // The lambdas below copy this pointer and the id, so they need nothing from `this`.
    WebKit *kit = &m_host.kit();
    // Read back: the pattern review no longer open.
    WriteCheck check{.what = QStringLiteral("the review"), .find = [kit, id]() -> QCoro::Task<std::optional<bool>> {
                         json::object reply = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/network-documentation/cases"));
                         // Shaped in the same way as the tab's own reply, so that the records can
                         // be searched by the id the row's button took.
                         const Records reviews = _list(shapedReply(kNetworkDocs, QStringLiteral("Pattern reviews"), std::move(reply)));
                         const std::optional<json::object> review = recordIn(reviews, "id", id);
                         // Three answers are possible: true when the status has left "OPEN", false
                         // while it is still "OPEN", and none when the review is not in the list,
                         // which proves neither.
                         co_return review ? std::optional<bool>(!marksReviewed(*review)) : std::nullopt;
                     }};
    auto sending = guarded(m_host.page(), kit->run([kit, id]() -> QCoro::Task<void> {
        return discarded(kit->call(QStringLiteral("POST"), ApiPath("/api/network-documentation/pattern-reviews/{}/review", id),
                                   json::value(jobject({{"note", QStringLiteral("Reviewed by management")}}))));
    }, QStringLiteral("Pattern review recorded"), std::move(check)));
    // The tab is loaded again just when the write is reported as done; otherwise it stays as it
    // was.
    if (co_await std::move(sending))
        co_await guarded(m_host.page(), m_host._load());
}

QCoro::Task<void> PlatformMore::recordGovernanceApproval(QString serviceType)
{
    WebKit *kit = &m_host.kit();
    auto form = std::make_shared<DialogForm>();
    // Each change of the text redraws the dialog, which asks the `enabled` rule again. The pointer
    // becomes null if the field is deleted, which is why both lambdas below test it.
    QPointer<TextField> reference = field(*form, QStringLiteral("Reference"), QStringLiteral("reference"), {.set = redrawOf(form)});
    // A reference of blanks alone does not enable "Record"; " MIN-12 " does, and is sent trimmed
    // as "MIN-12".
    WebKit::DialogOptions options{.enabled = [reference] { return reference && !reference->text().trimmed().isEmpty(); },
                                  .awaitAction = true};
    Action record = [this, kit, reference, serviceType]() -> QCoro::Task<void> {
        const QString ref = reference ? reference->text().trimmed() : QString();
        // This coroutine captures nothing and receives its values as parameters, which are copied
        // into its own frame. Captures would live in the lambda object, a temporary that is gone
        // once the task has been returned, and would dangle after the first suspension.
        return [](PlatformMore *self, WebKit *kit, QString type, QString ref) -> QCoro::Task<void> {
            WriteCheck check{.what = QStringLiteral("the approval"), .find = [kit, type]() -> QCoro::Task<std::optional<bool>> {
                                 json::object reply = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/network-documentation/config"));
                                 const Records policies = _list(shapedReply(kNetworkDocs, QStringLiteral("Policy"), std::move(reply)));
                                 const std::optional<json::object> policy = recordIn(policies, "serviceType", type);
                                 // The super admin role is passed as a constant so that the answer
                                 // depends on `governanceApproved` alone. With another role the
                                 // offer would be false, and its negation would report an approval
                                 // that was not recorded.
                                 co_return policy ? std::optional<bool>(!offersGovernanceApproval(*policy, QStringLiteral("PLATFORM_SUPER_ADMIN")))
                                                  : std::nullopt;
                             }};
            auto sending = guarded(self->m_host.page(), kit->run([kit, type, ref]() -> QCoro::Task<void> {
                return discarded(kit->call(QStringLiteral("POST"), ApiPath("/api/network-documentation/config/{}/approve", type),
                                           json::value(jobject({{"reference", ref}}))));
            }, QStringLiteral("Approval recorded"), std::move(check)));
            if (co_await std::move(sending))
                co_await guarded(self->m_host.page(), self->m_host._load());
        }(this, kit, serviceType, ref);
    };
    // The local `form` keeps the fields' owner alive until the dialog has finished, since the
    // redraw callback holds it just weakly.
    co_await guarded(m_host.page(), kit->dialog(QStringLiteral("Clinical governance approval reference"), form->body(),
                                                QStringLiteral("Record"), record, options));
}
