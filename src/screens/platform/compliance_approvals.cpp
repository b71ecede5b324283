// The version editor's "Approvals": the owner review and, where the document needs it, the
// clinical governance approval, each with its decisions on the wording; a decision recorded
// (bound to the wording's hash) or withdrawn (kept in the history). Every write reloads the
// editor once the backend took it.
#include "screens/platform/platform_more.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "screens/platform/compliance_review_rules.h"
#include "screens/platform/compliance_section_parts.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <set>

using namespace compliance_sections;
using namespace review_rules;
using platform_more::friendlyText;
using platform_more::s;

namespace {

// The governance read again after an answer that did not arrive, and whether `done` finds the
// write in its decisions (none: the reply could not tell).
QCoro::Task<std::optional<bool>> decisionsReadBack(WebKit *kit, QString versionId, std::function<std::optional<bool>(const Records &)> done)
{
    const json::object reply = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}/governance", versionId));
    Records decisions;
    // The records are passed on for both approval types; it is up to done to pick by type or by
    // id.
    for (const json::object &decision : J(reply)["ownerRecords"].objects())
        decisions.push_back(decision);
    co_return done(decisions);
}

// Nothing is requested here: the governance is read when find is called. The closure owns copies
// of the id and the predicate but keeps kit as a bare pointer, so kit must outlive the check.
WriteCheck decisionCheck(WebKit *kit, const QString &versionId, const QString &what, std::function<std::optional<bool>(const Records &)> done)
{
    return WriteCheck{.what = what, .find = [kit, versionId, done] { return decisionsReadBack(kit, versionId, done); }};
}

// Builds the form, prepares the read-back check from the decisions known now, and opens the dialog
// whose Record button sends the decision. The view is taken by value, since the dialog can stay
// open long after the section that started it was drawn.
QCoro::Task<void> recordDecision(PlatformMore &more, WebKit *kit, QWidget *page, PlatformMore::VersionSectionsView view, QString approvalType,
                                 QString title)
{
    auto form = std::make_shared<DialogForm>();
    const std::function<void()> redraw = redrawOf(form);
    // Shared because the choice callback writes it while the enabled test and the send action read
    // it later.
    auto decision = std::make_shared<QString>(QStringLiteral("APPROVED"));
    // Created empty because the choice below captures it before the comments field exists. It is
    // filled once the field is built, and from then on a new choice also rewrites the field's
    // caption.
    auto commentsCaption = std::make_shared<QPointer<QLabel>>();

    form->note(QStringLiteral("Every decision is bound to the exact current wording."), TextRole::Hint);
    choiceIn(*form, *kit, QStringLiteral("Decision"), QStringLiteral("decision"), *decision, decisionOptions(),
             [decision, commentsCaption, redraw](const QString &chosen) {
                 *decision = chosen;
                 if (*commentsCaption)
                     (*commentsCaption)->setText(commentsLabel(chosen));
                 redraw();
             });
    // The Record button's enabled test depends on this text, so the field gets redraw. The
    // evidence reference plays no part in that test and gets none.
    QPointer<TextField> comments = more.field(*form, commentsLabel(*decision), QStringLiteral("comments"), {.lines = 2, .set = redraw});
    *commentsCaption = comments->parentWidget()->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QPointer<TextField> evidence = more.field(*form, QStringLiteral("Evidence reference (optional)"), QStringLiteral("evidenceReference"), {});

    // Read back: a decision of this block that was not there before.
    std::set<QString> known;
    // The ids are collected before anything is sent, so that a new record can be told from the old
    // ones. If 7 is known and the read-back lists 7 and 9 with this approval type, 9 proves that
    // the decision was stored; 7 alone does not.
    if (view.governance)
        for (const json::object &d : J(*view.governance)["ownerRecords"].objects())
            known.insert(s(jf(d, "id")));
    WriteCheck check = decisionCheck(kit, view.versionId, QStringLiteral("the decision"), [known, approvalType](const Records &decisions) -> std::optional<bool> {
        for (const json::object &d : decisions)
            if (s(jf(d, "approvalType")) == approvalType && !known.contains(s(jf(d, "id"))))
                return true;
        // A list that was read but holds no new record is a clear no, so this check gives true or
        // false and leaves the undecided answer unused.
        return false;
    });
    // The body is put together when the action runs, so it carries the choice and the texts as
    // they are at that moment and not as they were when the dialog opened.
    Action send = [page, kit, view, approvalType, decision, comments, evidence, check] {
        return sendThenReload(page, kit, ApiPath("/api/compliance/versions/{}/approvals", view.versionId),
                              decisionBody(approvalType, *decision, view.governance, textOf(comments), textOf(evidence)),
                              QStringLiteral("Decision recorded."), check, view.reload);
    };
    // recordsDecision() judges the choice and the comments together, so switching the decision can
    // change whether the same comment is enough.
    WebKit::DialogOptions options{.enabled = [decision, comments] { return recordsDecision(*decision, textOf(comments)); }, .awaitAction = true};
    co_await guarded(page, kit->dialog(title, form->body(), QStringLiteral("Record"), send, options));
}

// Asks for a reason and withdraws one decision by its id. The record is expected to remain in the
// list, which is why the check looks for a mark on it and not for its absence.
QCoro::Task<void> withdrawDecision(PlatformMore &more, WebKit *kit, QWidget *page, PlatformMore::VersionSectionsView view, QString decisionId)
{
    auto form = std::make_shared<DialogForm>();
    QPointer<TextField> reason = more.field(*form, QStringLiteral("Why? (10+ characters)"), QStringLiteral("reason"), {.lines = 2, .set = redrawOf(form)});
    // Three answers are possible: true if the decision carries withdrawnAt, false if it is listed
    // without it, and none if the id is not in the list, as its state is then unknown.
    WriteCheck check = decisionCheck(kit, view.versionId, QStringLiteral("the withdrawal"), [decisionId](const Records &decisions) -> std::optional<bool> {
        for (const json::object &d : decisions)
            if (s(jf(d, "id")) == decisionId)
                return isSet(d, "withdrawnAt");
        return std::nullopt;
    });
    Action send = [page, kit, view, decisionId, reason, check] {
        return sendThenReload(page, kit, ApiPath("/api/compliance/approvals/{}/withdraw", decisionId), jobject({{"reason", textOf(reason).trimmed()}}),
                              QStringLiteral("Decision withdrawn. History is kept."), check, view.reload);
    };
    // The minimum of 10 is also written in the field's caption; the two have to be changed
    // together.
    WebKit::DialogOptions options{.enabled = [reason] { return atLeast(textOf(reason), 10); }, .awaitAction = true};
    co_await guarded(page, kit->dialog(QStringLiteral("Withdraw decision"), form->body(), QStringLiteral("Withdraw"), send, options));
}

} // namespace

// Lays out the heading and the approval blocks. The type text given to each block selects its
// decisions and is also sent with a new one, so it must match the backend's value exactly.
QWidget *PlatformMore::approvalsSection(const VersionSectionsView &view)
{
    WebKit &kit = m_host.kit();
    QWidget *section = column(8);
    section->setObjectName(QStringLiteral("approvalsSection"));
    QVBoxLayout *layout = columnOf(section);
    layout->addWidget(kit.heading(QStringLiteral("Approvals")));
    // The backend refuses the governance to roles that may not see approvals; any failed read
    // reads the same.
    if (!view.governance) {
        layout->addWidget(greyNote(QStringLiteral("Not available to your role.")));
        return section;
    }
    const json::object &governance = *view.governance;
    layout->addWidget(approvalBlock(QStringLiteral("OWNER"), QStringLiteral("1. Owner review"), jf(governance, "owner"), view));
    // The clinical block appears only where the governance asks for it; the owner block is there
    // whenever the governance could be read.
    if (clinicalRequired(governance))
        layout->addWidget(approvalBlock(QStringLiteral("CLINICAL_GOVERNANCE"), QStringLiteral("Clinical governance approval"),
                                        jf(governance, "clinical"), view));
    return section;
}

// Shows one approval's state, its decisions with a Withdraw button where that applies, and the
// button for a new decision. The callbacks copy the view but hold this and the kit by reference,
// so both must outlive the buttons.
QWidget *PlatformMore::approvalBlock(const QString &approvalType, const QString &title, const json::value *state, const VersionSectionsView &view)
{
    WebKit &kit = m_host.kit();
    QWidget *page = m_host.page();
    QWidget *box = noteBox(6);
    box->setObjectName(QStringLiteral("approvalBlock"));
    QVBoxLayout *lines = columnOf(box);
    QLabel *heading = kit.cell(title + QStringLiteral(" — ") + friendlyText(J(state)["state"].value()), Qt::AlignLeft, true);
    heading->setWordWrap(true);
    lines->addWidget(heading);

    // The governance is optional in the view; without it the block falls back to an empty list and
    // the note below.
    const Records decisions = view.governance ? decisionsOf(*view.governance, approvalType) : Records();
    if (decisions.empty())
        lines->addWidget(greyNote(QStringLiteral("No decision recorded.")));
    for (const json::object &decision : decisions) {
        auto *row = new QWidget;
        auto *across = new QHBoxLayout(row);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(8);
        QLabel *line = kit.cell(decisionLine(decision));
        line->setObjectName(QStringLiteral("decisionLine"));
        line->setWordWrap(true);
        across->addWidget(line, 1);
        if (withdrawsDecision(decision)) {
            // Copied for the callback, because the loop's decision is gone by the time the button
            // is pressed.
            const QString id = s(jf(decision, "id"));
            across->addWidget(kit.btn(QStringLiteral("Withdraw"), [this, &kit, page, view, id] { spawn(page, withdrawDecision(*this, &kit, page, view, id)); }),
                              0, Qt::AlignTop);
        }
        lines->addWidget(row);
    }
    // The version's status governs new decisions alone; the Withdraw buttons above depend on the
    // single decision.
    if (takesGovernance(view.status))
        lines->addWidget(flowRow({kit.btn(QStringLiteral("Record decision…"), [this, &kit, page, view, approvalType, title] {
            spawn(page, recordDecision(*this, &kit, page, view, approvalType, title));
        })}));
    return box;
}
