/*
 * Offers one button that opens a dialog for a diagnosis and an optional goal, then posts a
 * referral for the visit's patient. _refer() builds the two inputs and hands them to the dialog,
 * whose action reads them and calls _send(). The inputs and the dialog share one redraw function,
 * so typing a diagnosis can switch the confirm button on or off.
 */
#include "screens/visits/visit_physio_tab.h"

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

// The base is initialised before the members, so the key is built from visitId before that string
// is moved away.
VisitPhysioTab::VisitPhysioTab(DesktopApi *api, QString visitId, QString patientId, QString siteId)
    : VisitPanel(api, QStringLiteral("ph") + visitId), WebKit(this, api), m_visitId(std::move(visitId)),
      m_patientId(std::move(patientId)), m_siteId(std::move(siteId))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    const QColor green = KitColors::Tones::solidGreen.bg;
    auto *refer = btn(QStringLiteral("Refer to Physio"), [this] { spawn(this, _refer()); },
                      BtnOptions{.color = green, .icon = KitIcons::icon(Icon::Activity, green)});
    refer->setObjectName(QStringLiteral("physioRefer"));
    col->addWidget(refer, 0, Qt::AlignLeft);
    col->addStretch(1);
}

QCoro::Task<void> VisitPhysioTab::_refer()
{
    auto box = QPointer<QWidget>(column(2));
    auto redrawDialog = std::make_shared<std::function<void()>>();
    auto *diagnosis = tf(TfOptions{.hint = QStringLiteral("e.g. Low back pain, post-op knee rehab"), .lines = 2,
                                   .onChanged = [redrawDialog](const QString &) {
                                       // The function is empty until the dialog's body has been
                                       // set up and again after the dialog has closed, so it is
                                       // tested before the call.
                                       if (*redrawDialog)
                                           (*redrawDialog)();
                                   }});
    diagnosis->setObjectName(QStringLiteral("physioDiagnosis"));
    auto *goal = tf(TfOptions{.hint = QStringLiteral("e.g. Restore full ROM, pain management")});
    goal->setObjectName(QStringLiteral("physioGoal"));
    columnOf(box)->addWidget(lbl(QStringLiteral("Diagnosis / Indication")));
    columnOf(box)->addWidget(diagnosis);
    columnOf(box)->addWidget(lbl(QStringLiteral("Treatment Goal (optional)")));
    columnOf(box)->addWidget(goal);
    BodyBuilder body = keptBody(box, redrawDialog);
    DialogOptions options;
    // A diagnosis of blanks alone does not enable the button; the goal is not checked because it
    // is optional.
    options.enabled = [diagnosis = QPointer<TextField>(diagnosis)] { return diagnosis && !diagnosis->text().trimmed().isEmpty(); };
    Action action = [this, diagnosis = QPointer<TextField>(diagnosis), goal = QPointer<TextField>(goal)]() -> QCoro::Task<void> {
        return _send(diagnosis ? diagnosis->text() : QString(), goal ? goal->text() : QString());
    };
    auto shown = guarded(this, dialog(QStringLiteral("Refer to Physiotherapy"), std::move(body), QStringLiteral("Refer to Physio"),
                                      std::move(action), options));
    // The shared function is emptied once the dialog is done, which also releases whatever it had
    // captured.
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

QCoro::Task<void> VisitPhysioTab::_send(QString diagnosis, QString goal)
{
    // A goal left blank goes out as an empty string, not as a missing key.
    const json::object body = jobject({{"patientId", m_patientId}, {"visitId", m_visitId}, {"siteId", m_siteId},
                                       {"diagnosis", diagnosis}, {"treatmentGoal", goal}});
    auto sending = guarded(this, run([this, body] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/physio/referrals"), json::value(body)));
    }, QStringLiteral("Physio referral created")));
    co_await std::move(sending);
}
