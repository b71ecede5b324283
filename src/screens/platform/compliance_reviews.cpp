// The version editor's "2. Legal counsel review": the version's review records with what can be
// done to each (counsel's result, the evidence verified, the record withdrawn), and the request for
// a review of the present wording. Every write reloads the editor once the backend took it.
#include "screens/platform/platform_more.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "screens/platform/compliance_review_rules.h"
#include "screens/platform/compliance_section_parts.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <set>

using namespace compliance_sections;
using namespace review_rules;
using platform_more::friendlyText;
using platform_more::rowsOf;
using platform_more::s;

namespace {

// The version's review records read again after an answer that did not arrive, and whether
// `done` finds the write in them (none: the list could not tell).
QCoro::Task<std::optional<bool>> reviewsReadBack(WebKit *kit, QString versionId, std::function<std::optional<bool>(const Records &)> done)
{
    // The parameters are taken by value because the coroutine is suspended here: `versionId` and
    // `done` must still exist when the reply comes, whatever became of the caller's copies. The
    // kit is a bare pointer and has to outlive the call.
    const json::object reply = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}/reviews", versionId));
    co_return done(rowsOf(json::value(reply)));
}

WriteCheck reviewCheck(WebKit *kit, const QString &versionId, const QString &what, std::function<std::optional<bool>(const Records &)> done)
{
    // Nothing is fetched yet: `find` only holds copies and starts a fresh read each time it is
    // called, so the references passed in need to last no longer than this call.
    return WriteCheck{.what = what, .find = [kit, versionId, done] { return reviewsReadBack(kit, versionId, done); }};
}

// What the read-back finds of one record: none when it is gone from the list.
std::function<std::optional<bool>(const Records &)> recordShows(const QString &reviewId, std::function<bool(const json::object &)> done)
{
    // The answer has three values. Looking for r2 in a list of r1 and r2 returns what `done` says
    // of r2, true or false; looking for r3 returns nothing, because a missing record proves
    // neither success nor failure.
    return [reviewId, done](const Records &reviews) -> std::optional<bool> {
        for (const json::object &review : reviews)
            if (s(jf(review, "id")) == reviewId)
                return done(review);
        return std::nullopt;
    };
}

// The fields of the result dialog, built once and kept across its redraws, and its two choices.
struct ResultFields
{
    // These two start on the same codes as ResultForm and are also handed to the drop-downs as
    // their first selection. Change one place alone and the dialog would show one choice and send
    // another.
    QString decision = QStringLiteral("REVIEW_COMPLETED");
    QString basis = QStringLiteral("EXTERNAL_OPINION");
    // A QPointer turns null when its widget is deleted, so callbacks that share this struct do not
    // hold dangling pointers after the dialog's widgets are gone.
    QPointer<TextField> reviewedOn, name, designation, qualification, licence, organisation, jurisdiction, comments, amendments, evidence;
    QPointer<QWidget> amendmentsRow;

    // Takes a new snapshot on each call. The button's test and the save both go through here, so
    // they judge and send the same fields; the text is left untrimmed for savesResult and
    // resultBody to handle.
    ResultForm form() const
    {
        ResultForm f;
        f.decision = decision;
        f.reviewedOn = textOf(reviewedOn);
        f.reviewerName = textOf(name);
        f.reviewerDesignation = textOf(designation);
        f.reviewerQualification = textOf(qualification);
        f.reviewerLicenceReference = textOf(licence);
        f.evidenceBasis = basis;
        f.reviewerOrganisation = textOf(organisation);
        f.jurisdiction = textOf(jurisdiction);
        f.comments = textOf(comments);
        // Sent as typed even while the field is hidden (the result switched back).
        f.requiredAmendments = textOf(amendments);
        f.evidenceReference = textOf(evidence);
        return f;
    }
};

QCoro::Task<void> requestReview(PlatformMore &more, WebKit *kit, QWidget *page, PlatformMore::VersionSectionsView view)
{
    auto form = std::make_shared<DialogForm>();
    QPointer<TextField> reviewer = more.field(*form, QStringLiteral("Assigned reviewer (optional)"), QStringLiteral("assignedReviewerName"), {});
    QPointer<TextField> organisation =
        more.field(*form, QStringLiteral("Organisation / law firm (optional)"), QStringLiteral("assignedReviewerOrganisation"), {});
    QPointer<TextField> note = more.field(*form, QStringLiteral("Note to reviewer (optional)"), QStringLiteral("requestNote"), {.lines = 2});

    // Read back: a request open now that was not there before.
    std::set<QString> known;
    // The ids are collected before the dialog opens, from the view the user was looking at, so
    // that an older request cannot be mistaken for this one.
    for (const json::object &review : view.reviews)
        known.insert(s(jf(review, "id")));
    // With a and b known, a read-back holding a new c in REVIEW_REQUESTED gives true, while one
    // holding just a and b gives false. False is a firm answer here, unlike in recordShows: the
    // new record has no known id to look for, so its absence from the list is taken as not
    // written.
    WriteCheck check = reviewCheck(kit, view.versionId, QStringLiteral("the review request"), [known](const Records &reviews) -> std::optional<bool> {
        for (const json::object &review : reviews)
            if (s(jf(review, "status")) == QLatin1String("REVIEW_REQUESTED") && !known.contains(s(jf(review, "id"))))
                return true;
        return false;
    });
    // The texts are read when the action runs, not when it is built, so the body holds what was
    // typed last. The view is copied in because the action runs later than this setup.
    Action send = [page, kit, view, reviewer, organisation, note, check] {
        return sendThenReload(page, kit, ApiPath("/api/compliance/versions/{}/reviews", view.versionId),
                              requestBody(textOf(reviewer), textOf(organisation), textOf(note)),
                              QStringLiteral("Review requested for the current wording."), check, view.reload);
    };
    // No `enabled` test is given, since all three fields are optional and an empty request is a
    // valid one.
    co_await guarded(page, kit->dialog(QStringLiteral("Request legal review"), form->body(), QStringLiteral("Request"), send,
                                       WebKit::DialogOptions{.awaitAction = true}));
}

// "Verify the supporting evidence" and "Withdraw review record": one reason of 10 characters or
// more, sent under `key` to the record's verify-evidence or withdraw path.
struct ReasonDialog
{
    QString title;
    QString note;       // a grey note over the field; none when empty
    QString label;
    // Serves both as the field's name and as the key in the request body. Only the pointer is
    // copied into the action, so it must point to a string literal or something else that lasts as
    // long as the dialog.
    const char *key;
    // Picks the path alone. The title, key and `done` test have to be chosen to match it, as
    // nothing ties them together.
    bool verifies; // verify-evidence, else withdraw
    QString button;
    bool destructive;
    QString success;
    QString what;
    std::function<bool(const json::object &)> done; // the record read back once the write was done
};

// Runs both dialogs from one description. The spec comes by value because callers pass a
// temporary, which would be gone once the coroutine is suspended on the dialog.
QCoro::Task<void> reasonDialog(PlatformMore &more, WebKit *kit, QWidget *page, PlatformMore::VersionSectionsView view, QString reviewId,
                               ReasonDialog spec)
{
    auto form = std::make_shared<DialogForm>();
    if (!spec.note.isEmpty())
        form->note(spec.note, TextRole::Hint);
    // The redraw is hooked to the field because the button's state depends on the length of the
    // reason; without it the tenth character would not be noticed.
    QPointer<TextField> reason =
        more.field(*form, spec.label, QString::fromLatin1(spec.key), {.lines = 2, .set = redrawOf(form)});
    // Here the record's id is known, so the read-back looks at that one record rather than for a
    // new one as requestReview does.
    WriteCheck check = reviewCheck(kit, view.versionId, spec.what, recordShows(reviewId, spec.done));
    Action send = [page, kit, view, reviewId, reason, check, verifies = spec.verifies, key = spec.key, success = spec.success] {
        const json::object body = jobject({{key, textOf(reason).trimmed()}});
        if (verifies)
            return sendThenReload(page, kit, ApiPath("/api/compliance/reviews/{}/verify-evidence", reviewId), body, success, check, view.reload);
        return sendThenReload(page, kit, ApiPath("/api/compliance/reviews/{}/withdraw", reviewId), body, success, check, view.reload);
    };
    // The reason is counted trimmed, and the body sends it trimmed too, so padding cannot make up
    // the length: "looked ok" with spaces around it is 9 characters and leaves the button off.
    WebKit::DialogOptions options{.destructive = spec.destructive,
                                  .enabled = [reason] { return atLeast(textOf(reason), 10); },
                                  .awaitAction = true};
    co_await guarded(page, kit->dialog(spec.title, form->body(), spec.button, send, options));
}

} // namespace

// Builds the section afresh from the view: heading and notes, then one box per record, then the
// request button. The click handlers keep `this` and a reference to the kit, so both must outlive
// the buttons, while the view is copied into the handlers that need it.
QWidget *PlatformMore::legalReviewSection(const VersionSectionsView &view)
{
    WebKit &kit = m_host.kit();
    QWidget *page = m_host.page();
    QWidget *section = column(8);
    section->setObjectName(QStringLiteral("legalReviewSection"));
    QVBoxLayout *layout = columnOf(section);
    layout->addWidget(kit.heading(QStringLiteral("2. Legal counsel review")));
    layout->addWidget(greyNote(QStringLiteral("Separate from administrative approval. A result is only entered by a Platform Super Admin from "
                                              "what the external reviewer provided, and is stored as an administrator-recorded "
                                              "representation, not independent proof.")));
    if (view.reviews.empty())
        layout->addWidget(greyNote(QStringLiteral("No legal review has been requested or recorded for this version.")));

    for (const json::object &review : view.reviews) {
        QWidget *box = noteBox(4);
        box->setObjectName(QStringLiteral("reviewRecord"));
        QVBoxLayout *lines = columnOf(box);
        lines->addWidget(kit.cell(friendlyText(jf(review, "status")), Qt::AlignLeft, true));
        // Comments and reviewer lines can be of any length, so they wrap instead of widening the
        // section.
        const auto wrapped = [&kit](const QString &text) {
            QLabel *line = kit.cell(text);
            line->setWordWrap(true);
            return line;
        };
        if (const QString reviewer = reviewerLine(review); !reviewer.isEmpty())
            lines->addWidget(wrapped(reviewer));
        if (const QString comments = s(jf(review, "comments")); !comments.isEmpty())
            lines->addWidget(wrapped(QStringLiteral("Comments: ") + comments));
        if (const QString evidence = s(jf(review, "evidenceLabel")); !evidence.isEmpty())
            lines->addWidget(greyNote(evidence));

        // The buttons follow reviewActions alone. A fresh request gets the result and withdraw
        // buttons; a completed external opinion not yet verified or invalidated gets verify and
        // withdraw.
        const ReviewActions actions = reviewActions(review);
        const QString reviewId = s(jf(review, "id"));
        QList<QWidget *> buttons;
        // The whole record is copied into the handler, since the loop's reference is over by the
        // time of the click and _recordReview reads both the id and the version id from it.
        if (actions.record)
            buttons << kit.btn(QStringLiteral("Record counsel's result…"),
                               [this, page, review, reload = view.reload] { spawn(page, _recordReview(review, reload)); });
        // The `done` test looks at `evidenceVerifiedAt`, the same key whose absence makes
        // reviewActions offer this button. Once it is set, the reloaded section no longer shows
        // the button.
        if (actions.verify)
            buttons << kit.btn(QStringLiteral("Verify evidence…"), [this, &kit, page, view, reviewId] {
                spawn(page, reasonDialog(*this, &kit, page, view, reviewId,
                                         {.title = QStringLiteral("Verify the supporting evidence"),
                                          .note = QStringLiteral("You cannot be the person who recorded it."),
                                          .label = QStringLiteral("What did you inspect? (10+ characters)"),
                                          .key = "note",
                                          .verifies = true,
                                          .button = QStringLiteral("Verify"),
                                          .destructive = false,
                                          .success = QStringLiteral("Evidence verified."),
                                          .what = QStringLiteral("the verification"),
                                          .done = [](const json::object &r) { return isSet(r, "evidenceVerifiedAt"); }}));
            });
        // Shares reasonDialog with the verification but sends its text under `reason` instead of
        // `note`, and counts as done when the record's status reads WITHDRAWN.
        if (actions.withdraw)
            buttons << kit.btn(QStringLiteral("Withdraw"), [this, &kit, page, view, reviewId] {
                spawn(page, reasonDialog(*this, &kit, page, view, reviewId,
                                         {.title = QStringLiteral("Withdraw review record"),
                                          .note = QString(),
                                          .label = QStringLiteral("Why? (10+ characters)"),
                                          .key = "reason",
                                          .verifies = false,
                                          .button = QStringLiteral("Withdraw"),
                                          .destructive = true,
                                          .success = QStringLiteral("Review withdrawn."),
                                          .what = QStringLiteral("the withdrawal"),
                                          .done = [](const json::object &r) { return s(jf(r, "status")) == QLatin1String("WITHDRAWN"); }}));
            }, {.danger = true});
        // A withdrawn record has no buttons, and then no empty row is added under it.
        if (!buttons.isEmpty())
            lines->addWidget(flowRow(buttons));
        layout->addWidget(box);
    }

    // Stands outside the loop because it concerns the version, not one record. It can appear below
    // earlier completed or withdrawn records, and it is missing while any of them is still
    // REVIEW_REQUESTED.
    if (offersReviewRequest(view.status, view.reviews))
        layout->addWidget(flowRow({kit.btn(QStringLiteral("Request legal review of this wording…"),
                                           [this, &kit, page, view] { spawn(page, requestReview(*this, &kit, page, view)); })}));
    return section;
}

// Sets up the fields, then the read-back, then the dialog. `done` is the editor's reload, handed
// on to sendThenReload; it and the record come by value because they are used after the coroutine
// has been suspended.
QCoro::Task<void> PlatformMore::_recordReview(json::object review, std::function<QCoro::Task<void>()> done)
{
    WebKit *kit = &m_host.kit();
    QWidget *page = m_host.page();
    auto form = std::make_shared<DialogForm>();
    const std::function<void()> redraw = redrawOf(form);
    auto fields = std::make_shared<ResultFields>();
    // Used for the short fields that savesResult may test, so that typing in one updates the save
    // button. A new field that the test depends on needs these options too.
    const FieldOptions typed{.set = redraw};
    const FieldOptions typedLong{.lines = 3, .set = redraw};

    choiceIn(*form, *kit, QStringLiteral("Result"), QStringLiteral("decision"), fields->decision, resultDecisions(),
             [fields, redraw](const QString &decision) {
                 // The choice is stored before the redraw, because the button's test reads it from
                 // `fields`; the other way round it would judge the previous choice.
                 fields->decision = decision;
                 // The amendments row is created further down, after this drop-down, so the
                 // pointer is still null until then. It also becomes null when the row is deleted.
                 if (fields->amendmentsRow)
                     fields->amendmentsRow->setVisible(decision == QLatin1String("CHANGES_REQUIRED"));
                 redraw();
             });
    fields->reviewedOn = field(*form, QStringLiteral("Date reviewed (YYYY-MM-DD)"), QStringLiteral("reviewedOn"), typed);
    fields->reviewedOn->setText(NetKit::today());
    fields->name = field(*form, QStringLiteral("Reviewer's full name"), QStringLiteral("reviewerName"), typed);
    fields->designation = field(*form, QStringLiteral("Professional designation"), QStringLiteral("reviewerDesignation"), typed);
    fields->qualification =
        field(*form, QStringLiteral("Professional qualification (as stated in the evidence)"), QStringLiteral("reviewerQualification"), typed);
    // The one optional text: typing in it changes nothing the dialog shows.
    fields->licence = field(*form, QStringLiteral("Licence or roll number (optional)"), QStringLiteral("reviewerLicenceReference"), {});
    choiceIn(*form, *kit, QStringLiteral("What is this record?"), QStringLiteral("evidenceBasis"), fields->basis, evidenceBases(),
             [fields, redraw](const QString &basis) {
                 // The basis changes what is needed: INTERNAL_COUNSEL lifts the demand for a
                 // qualification and for evidence, so the button may become usable without any
                 // typing.
                 fields->basis = basis;
                 redraw();
             });
    fields->organisation = field(*form, QStringLiteral("Organisation or law firm"), QStringLiteral("reviewerOrganisation"), typed);
    fields->jurisdiction = field(*form, QStringLiteral("Jurisdiction"), QStringLiteral("jurisdiction"), typed);
    // A preset that can be overwritten. It already counts as given for savesResult, but clearing
    // it turns the button off.
    fields->jurisdiction->setText(QStringLiteral("Uganda"));
    fields->comments = field(*form, QStringLiteral("Reviewer's comments"), QStringLiteral("comments"), typedLong);
    fields->amendments = field(*form, QStringLiteral("Required amendments"), QStringLiteral("requiredAmendments"), typedLong);
    // The field's parent is hidden rather than the field itself, so what surrounds the field goes
    // with it. This can only be read once the field has been created.
    fields->amendmentsRow = fields->amendments->parentWidget();
    // Matches the starting choice, REVIEW_COMPLETED. The drop-down's callback handles later
    // changes, so this first state has to be set by hand.
    fields->amendmentsRow->setVisible(false);
    fields->evidence = field(*form, QStringLiteral("Supporting evidence or document reference"), QStringLiteral("evidenceReference"), typed);
    form->note(QStringLiteral("By saving, you record what the external reviewer told you. It is not independent proof."), TextRole::Hint);

    // Read back: the record no longer waiting for its result.
    const QString reviewId = s(jf(review, "id"));
    // No view is passed to this method, so the version to read back comes from the record itself.
    // If the record names none, the check keeps only its `what` and has no `find`.
    const QString versionId = s(jf(review, "versionId"));
    WriteCheck check{.what = QStringLiteral("counsel's result")};
    if (!versionId.isEmpty())
        check = reviewCheck(kit, versionId, check.what, recordShows(reviewId, [](const json::object &r) {
                                // Tests for leaving the open state rather than for one result,
                                // since either decision may have been saved. A record withdrawn in
                                // the meantime passes as well.
                                return s(jf(r, "status")) != QLatin1String("REVIEW_REQUESTED");
                            }));
    Action save = [page, kit, fields, reviewId, check, done] {
        return sendThenReload(page, kit, ApiPath("/api/compliance/reviews/{}/result", reviewId), resultBody(fields->form()),
                              QStringLiteral("Counsel's result recorded as an administrator-recorded representation."), check, done);
    };
    // At opening, the jurisdiction and the date are preset, and the two default choices still ask
    // for six texts: name, designation, organisation, comments, qualification and evidence.
    // Choosing INTERNAL_COUNSEL brings that down to the first four.
    WebKit::DialogOptions options{.enabled = [fields] { return savesResult(fields->form()); }, .width = 560, .awaitAction = true};
    co_await guarded(page, kit->dialog(QStringLiteral("Record counsel's result"), form->body(), QStringLiteral("Save result"), save, options));
}
