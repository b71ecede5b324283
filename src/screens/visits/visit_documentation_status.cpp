/*
 * Shows how far a visit's required documentation has come and lets the user ask for an exception
 * where one can be requested. _load reads the visit's record into _record, and redraw rebuilds the
 * whole view from that record alone. The refresh button runs _load again. An exception request
 * goes from the button through the dialog in _exception to _sendException, which posts it and then
 * reloads. Loads may overlap, so each takes a ticket and only the newest may change the record.
 */
#include "screens/visits/visit_documentation_status.h"

#include "kit/keep_focus.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/visits/visit_panel_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace visitpanel;

VisitDocumentationStatus::VisitDocumentationStatus(DesktopApi *api, QString visitId)
    : VisitPanel(api, QStringLiteral("docs") + visitId), WebKit(this, api), m_visitId(std::move(visitId))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    // No record has been read yet, so this puts the empty placeholder in place until _load
    // finishes.
    redraw();
    spawn(this, _load());
}

namespace {

const QList<QPair<QString, QString>> &serviceTypes()
{
    static const QList<QPair<QString, QString>> types{
        {QStringLiteral("DOCTOR_CONSULTATION"), QStringLiteral("Doctor consultation")},
        {QStringLiteral("LABORATORY"), QStringLiteral("Laboratory")},
        {QStringLiteral("PHARMACY"), QStringLiteral("Pharmacy")},
        {QStringLiteral("IMAGING"), QStringLiteral("Imaging")},
        {QStringLiteral("INPATIENT"), QStringLiteral("Inpatient")},
    };
    return types;
}

const QList<QPair<QString, QString>> &obligationStatuses()
{
    static const QList<QPair<QString, QString>> statuses{
        {QStringLiteral("AWAITING"), QStringLiteral("Awaiting documentation")},
        {QStringLiteral("IN_PROGRESS"), QStringLiteral("In progress")},
        {QStringLiteral("COMPLETE"), QStringLiteral("Complete")},
        {QStringLiteral("OVERDUE"), QStringLiteral("Overdue")},
        {QStringLiteral("EXCEPTION_REVIEW"), QStringLiteral("Exception under review")},
        {QStringLiteral("CLOSED_EXCEPTION"), QStringLiteral("Closed with approved exception")},
    };
    return statuses;
}

const Options &exceptionReasons()
{
    static const Options reasons{
        {QStringLiteral("EMERGENCY"), QStringLiteral("Emergency care (documentation delayed)")},
        {QStringLiteral("SYSTEM_OUTAGE"), QStringLiteral("System outage")},
        {QStringLiteral("RESULTS_PENDING"), QStringLiteral("Results pending")},
        {QStringLiteral("TRANSFER_OR_REFERRAL"), QStringLiteral("Transfer or referral")},
        {QStringLiteral("OTHER"), QStringLiteral("Other")},
    };
    return reasons;
}

QString labelIn(const QList<QPair<QString, QString>> &table, const QString &code)
{
    for (const auto &[value, label] : table)
        if (value == code)
            return label;
    return code;
}

} // namespace

QString VisitDocumentationStatus::serviceLabel(const QString &code) { return labelIn(serviceTypes(), code); }

QString VisitDocumentationStatus::statusLabel(const QString &code) { return labelIn(obligationStatuses(), code); }

// Needs an open status and no exception whose status starts with "PEND". An OVERDUE obligation
// with a PENDING exception gives false, the same one with a REJECTED exception gives true, and a
// COMPLETE one gives false whatever its exception says.
bool VisitDocumentationStatus::canRequestException(const json::object &obligation)
{
    const J o(obligation);
    const QString status = o["status"].str();
    const bool open = status == QLatin1String("OVERDUE") || status == QLatin1String("AWAITING") || status == QLatin1String("IN_PROGRESS");
    return open && !o["exception"]["status"].str().startsWith(QLatin1String("PEND"));
}

// Blanks at the ends do not count but those between words do: "  too short " trims to 9 characters
// and is refused.
bool VisitDocumentationStatus::explanationReady(const QString &text) { return text.trimmed().size() >= 10; }

QCoro::Task<void> VisitDocumentationStatus::_load()
{
    // Taken before the request goes out, so tickets follow the order in which loads were started
    // and not the order in which replies arrive.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network-documentation/visits/{}", m_visitId)));
    Outcome<json::object> got = co_await std::move(reading);
    // A load overtaken by a newer one stops here, whether it succeeded or failed. Without this, a
    // slow old reply could overwrite the newer record or clear it.
    if (!m_loads.isNewest(ticket))
        co_return;
    // A failed read clears the record: the panel goes until the visit is opened again.
    _record = std::move(got.value);
    redraw();
}

void VisitDocumentationStatus::redraw()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    // _record is tested first because the other two conditions dereference it.
    const bool shown = _record && J(*_record)["network"].flag() && !J(*_record)["obligations"].objects().empty();
    if (!shown) {
        // The placeholder still goes through showView, so it replaces an earlier panel and the
        // panel's space closes up.
        auto *nothing = new QWidget;
        nothing->setFixedSize(0, 0);
        showView(m_host, m_view, nothing);
        return;
    }
    auto *inner = column(8);
    QVBoxLayout *col = columnOf(inner);
    QHBoxLayout *head = rowLayout(8);
    auto *mark = new QLabel;
    mark->setPixmap(KitIcons::icon(Icon::Clipboard, KitColors::ink).pixmap(16, 16));
    head->addWidget(mark);
    head->addWidget(kitText(QStringLiteral("Network documentation status"), TextRole::ListTitle), 1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("docsRefresh"));
    refresh->setIcon(KitIcons::icon(Icon::Sync, KitColors::grey));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { spawn(this, _load()); });
    head->addWidget(refresh);
    col->addLayout(head);

    int index = 0;
    for (const json::object &obligation : J(*_record)["obligations"].objects()) {
        const J o(obligation);
        QList<QWidget *> parts;
        parts << kitText(serviceLabel(o["serviceType"].str()), TextRole::Value);
        parts << webBadge(statusLabel(o["status"].str()));
        // Only the presence of a reason matters here; its text is not shown.
        if (o["pendingReason"].has())
            parts << kitText(QStringLiteral("waiting for results"), TextRole::Hint);
        // Joins the labels of the missing items into one hint: "Consent" and "Lab report" become
        // "Outstanding: Consent; Lab report".
        QStringList missing;
        for (const json::object &entry : o["missing"].objects())
            missing << J(entry)["label"].str();
        if (!missing.isEmpty())
            parts << kitText(QStringLiteral("Outstanding: ") + missing.join(QStringLiteral("; ")), TextRole::Hint);
        if (canRequestException(obligation)) {
            // The handler keeps its own copy of the obligation, because a reload can replace
            // _record while the button or its dialog is still in use.
            auto *ask = btn(QStringLiteral("Request exception"), [this, obligation] { spawn(this, _exception(obligation)); });
            ask->setObjectName(QStringLiteral("docsException"));
            parts << ask;
        }
        auto *line = flowRow(parts);
        line->setObjectName(QStringLiteral("obligation%1").arg(index++));
        col->addWidget(line);
    }
    auto *footer = kitText(QStringLiteral("Shows whether required documentation is present. It is not a judgement of clinical quality."),
                           TextRole::Note);
    footer->setWordWrap(true);
    col->addWidget(footer);

    // The gap of 8 below the card belongs to the view and not to the host layout, so it disappears
    // together with the card when there is nothing to show.
    auto *outer = column(0);
    columnOf(outer)->setContentsMargins(0, 0, 0, 8);
    columnOf(outer)->addWidget(webCard(inner, 14));
    showView(m_host, m_view, outer);
}

// Builds the dialog's fields by hand and keeps them in one box that is handed to the dialog. What
// the user chooses lives in shared state that both the field handlers and the send action hold.
QCoro::Task<void> VisitDocumentationStatus::_exception(json::object obligation)
{
    const J o(obligation);
    const QString id = o["id"].str();
    // Starts with the reason the dropdown shows first, so a request sent without touching the list
    // carries EMERGENCY.
    auto reason = std::make_shared<QString>(QStringLiteral("EMERGENCY"));
    auto box = QPointer<QWidget>(column(2));
    // Created empty because the explanation field's handler needs it before keptBody receives it.
    // The handler therefore checks for an empty function before calling.
    auto redrawDialog = std::make_shared<std::function<void()>>();
    auto *note = kitText(QStringLiteral("Booking ") + o["bookingReference"].str() + QStringLiteral(" · ")
                             + serviceLabel(o["serviceType"].str())
                             + QStringLiteral(". The record stays open until a reviewer decides. Never enter clinical details here."),
                         TextRole::Hint);
    note->setWordWrap(true);
    auto *reasons = dd(*reason, exceptionReasons(), [reason](std::optional<QString> value) {
        if (value)
            *reason = *value;
    });
    reasons->setObjectName(QStringLiteral("docsReason"));
    auto *why = tf(TfOptions{.lines = 3, .onChanged = [redrawDialog](const QString &) {
                                 if (*redrawDialog)
                                     (*redrawDialog)();
                             }});
    why->setObjectName(QStringLiteral("docsExplanation"));
    columnOf(box)->addWidget(note);
    columnOf(box)->addWidget(lbl(QStringLiteral("Reason")));
    columnOf(box)->addWidget(reasons);
    columnOf(box)->addWidget(lbl(QStringLiteral("Why can the documentation not be completed now?")));
    columnOf(box)->addWidget(why);
    BodyBuilder body = keptBody(box, redrawDialog);
    DialogOptions options;
    // The explanation is judged from the field's current text each time this is asked, and a field
    // that no longer exists counts as not ready.
    options.enabled = [why = QPointer<TextField>(why)] { return why && explanationReady(why->text()); };
    // Reads the reason and the text when the request is sent, not when the dialog is built. Both
    // are passed on by value, so _sendException does not depend on the dialog's widgets.
    Action action = [this, id, reason, why = QPointer<TextField>(why)]() -> QCoro::Task<void> {
        return _sendException(id, *reason, why ? why->text() : QString());
    };
    auto shown = guarded(this, dialog(QStringLiteral("Request a documentation exception"), std::move(body), QStringLiteral("Send request"),
                                      std::move(action), options));
    // The holder is emptied only after the dialog has ended, so a later text change finds nothing
    // to call.
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// The explanation goes out as typed; only the length check trims it. If sending fails, it returns
// without a reload and the panel keeps its present record.
QCoro::Task<void> VisitDocumentationStatus::_sendException(QString id, QString reason, QString explanation)
{
    const json::object body = jobject({{"reasonType", reason}, {"explanation", explanation}});
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/network-documentation/obligations/{}/exceptions", id), json::value(body)));
    }, QStringLiteral("Exception request sent for review")));
    if (!co_await std::move(sending))
        co_return;
    // The fresh record carries the obligation's new state, from which canRequestException decides
    // whether the button is still offered.
    auto again = guarded(this, _load());
    co_await std::move(again);
}
