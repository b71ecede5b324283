// The chart's insurers' pre-authorisations: the admission's requests with their status, the
// insurer's reference and validity, a new request, and the answers the card records.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace InpatientRules;

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// The match is exact and in upper case. CANCELLED and EXPIRED, which the buttons below can set,
// have no case of their own and take the grey of any other status.
KitColors::Tone preTone(const QString &status)
{
    using namespace KitColors;
    if (status == QLatin1String("REQUESTED"))
        return Tones::blue;
    if (status == QLatin1String("APPROVED"))
        return Tones::green;
    if (status == QLatin1String("DECLINED"))
        return Tones::red;
    return Tones::grey;
}

} // namespace

// Fetches the admission's requests and replaces _preauths whole. It runs again after each change,
// because _preAct passes it to _sendThenLoad as the reload step.
QCoro::Task<void> InpatientScreen::_loadPre(QString admissionId)
{
    // Read before the request starts: m_chartGen can change while this coroutine is suspended, and
    // the copy taken here is what shows that the answer has come too late.
    const quint64 gen = m_chartGen;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inpatients/{}/preauthorisations", admissionId)));
    auto got = co_await std::move(read);
    if (gen != m_chartGen)
        co_return; // another chart is open now
    // This comes after the generation check, so a failure for a chart already left shows no
    // message. On failure _preauths keeps its earlier rows.
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    // _preCard builds its records from this list, so the new rows have to be in place before
    // redraw().
    _preauths = rows(std::move(*got.value));
    redraw();
}

// The one way out for every change on the card, the PATCH of a status and the POST of a new
// request alike. The parameters are taken by value because the coroutine can still be running
// after the button's handler has returned.
QCoro::Task<void> InpatientScreen::_preAct(QString admissionId, QString method, ApiPath path, json::object body, QString successText)
{
    auto running = guarded(this, _run([this, admissionId, method, path, body]() -> QCoro::Task<void> {
        return _sendThenLoad(call(method, path, json::value(body)),
                             [this, admissionId] { return _loadPre(admissionId); });
    }, successText));
    co_await std::move(running);
}

// Builds a fresh card from _preauths on each call. Only the text fields outlive a build: they are
// members that each new card takes into its own layout, so typed text is not lost.
QWidget *InpatientScreen::_preCard(const json::object &admission)
{
    // Every action joins the open admission's path to a record this chart shows.
    const QString id = str(admission, "id");
    QWidget *box = column(10);
    box->setObjectName(QStringLiteral("preCard"));
    auto *c = columnOf(box);
    c->addWidget(kitText(QStringLiteral("Insurance pre-authorisation"), TextRole::CardTitle));
    if (_preauths.empty()) {
        QLabel *none = kitText(QStringLiteral("No pre-authorisation recorded for this admission."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noPreauth"));
        c->addWidget(none);
    }
    // Captures copies of the id, and the buttons below copy this lambda in turn, so a click still
    // works long after _preCard has returned.
    const auto move = [this, id](const QString &preId, json::object body, const QString &success) {
        spawn(this, _preAct(id, QStringLiteral("PATCH"), ApiPath("/api/inpatients/{}/preauthorisations/{}", id, preId), std::move(body), success));
    };
    for (const json::object &p : _preauths) {
        const QString preId = str(p, "id");
        const QString status = str(p, "status");
        QWidget *record = noteBox(6);
        record->setObjectName(QStringLiteral("preauth"));
        auto *rc = columnOf(record);
        QList<QWidget *> line;
        line << kitText(str(p, "insurer_name"), TextRole::Value) << toneBadge(status, preTone(status));
        if (J(p)["reference"].has()) {
            QLabel *ref = kitText(QStringLiteral("Ref ") + str(p, "reference"), TextRole::Body);
            ref->setObjectName(QStringLiteral("preRef"));
            line << ref;
        }
        if (J(p)["valid_until"].has()) {
            // Keeps the date and drops a time behind it: "2025-03-07T00:00:00" shows as
            // "2025-03-07".
            QLabel *valid = kitText(QStringLiteral("valid until ") + str(p, "valid_until").left(10), TextRole::Hint);
            valid->setObjectName(QStringLiteral("preValid"));
            line << valid;
        }
        rc->addWidget(flowRow(line, 10, 4));
        if (J(p)["notes"].has())
            rc->addWidget(kitText(str(p, "notes"), TextRole::Hint));
        // The status decides the possible steps. REQUESTED can become APPROVED, DECLINED or
        // CANCELLED, APPROVED can become EXPIRED, and a record in another status gets no buttons.
        if (status == QLatin1String("REQUESTED")) {
            // A reference into the map, so the field created below is stored under this request's
            // id. The QPointer is null on first use and again if the field was destroyed, and both
            // cases make a new one.
            QPointer<TextField> &ref = _preRefs[preId];
            if (!ref) {
                // Kept for the life of the screen: a reference typed stays through reloads and tabs.
                ref = new TextField(1, this);
                ref->setObjectName(QStringLiteral("preApprovalRef"));
                ref->setHint(QStringLiteral("Insurer's approval reference"));
                ref->hide();
            }
            ref->setFixedWidth(200);
            auto *actions = new QWidget;
            auto *ah = new QHBoxLayout(actions);
            ah->setContentsMargins(0, 0, 0, 0);
            ah->addWidget(ref);
            // The layout has just moved the field into the new row, but a widget hidden explicitly
            // stays hidden when its parent appears, so it needs its own show().
            ref->show();
            // The lambda holds its own copy of the QPointer, not the reference into the map. The
            // text is read at the click, and a field destroyed by then gives an empty reference.
            QPushButton *approve = _btn(QStringLiteral("Approved"), [move, preId, ref] {
                move(preId, json::object{{"status", "APPROVED"}, {"reference", (ref ? ref->text() : QString()).toStdString()}}, QStringLiteral("Marked approved"));
            }, BtnStyle{.primary = true});
            approve->setObjectName(QStringLiteral("preApprove"));
            QPushButton *decline = _btn(QStringLiteral("Declined"), [move, preId] {
                move(preId, json::object{{"status", "DECLINED"}}, QStringLiteral("Marked declined"));
            });
            decline->setObjectName(QStringLiteral("preDecline"));
            QPushButton *cancel = _btn(QStringLiteral("Cancel request"), [move, preId] {
                move(preId, json::object{{"status", "CANCELLED"}}, QStringLiteral("Cancelled"));
            });
            cancel->setObjectName(QStringLiteral("preCancel"));
            cancel->setFlat(true);
            ah->addWidget(approve);
            ah->addWidget(decline);
            ah->addWidget(cancel);
            ah->addStretch(1);
            rc->addWidget(actions);
        } else if (status == QLatin1String("APPROVED")) {
            QPushButton *expire = _btn(QStringLiteral("Mark expired"), [move, preId] {
                move(preId, json::object{{"status", "EXPIRED"}}, QStringLiteral("Marked expired"));
            });
            expire->setObjectName(QStringLiteral("preExpire"));
            expire->setFlat(true);
            // Without the alignment the column would stretch the button across the whole card.
            rc->addWidget(expire, 0, Qt::AlignLeft);
        }
        c->addWidget(record);
    }

    auto *request = new QWidget;
    auto *rh = new QHBoxLayout(request);
    rh->setContentsMargins(0, 0, 0, 0);
    _preInsurer->setHint(QStringLiteral("Insurer"));
    _preInsurer->setFixedWidth(200);
    _preNotes->setHint(QStringLiteral("Notes (optional)"));
    _preNotes->setFixedWidth(280);
    rh->addWidget(_preInsurer);
    rh->addWidget(_preNotes);
    _preInsurer->show();
    _preNotes->show();
    QPushButton *record = _btn(QStringLiteral("Record request"), [this, id] {
        // Both texts are copied into the body before the loop below empties the fields; the other
        // way round, the request would go out blank.
        json::object body{{"insurerName", _preInsurer->text().toStdString()}, {"notes", _preNotes->text().toStdString()}};
        // Emptied whatever the outcome, as the desk expects a fresh row after each request.
        for (TextField *f : {_preInsurer.data(), _preNotes.data()}) {
            // Keeps the clearing from reaching slots connected to the field's signals, as if
            // someone had typed.
            const QSignalBlocker quiet(f);
            f->setText(QString());
        }
        spawn(this, _preAct(id, QStringLiteral("POST"), ApiPath("/api/inpatients/{}/preauthorisations", id), std::move(body),
                            QStringLiteral("Pre-authorisation requested")));
    }, BtnStyle{.primary = true});
    record->setObjectName(QStringLiteral("preRecord"));
    rh->addWidget(record);
    rh->addStretch(1);
    c->addWidget(request);
    return webCard(box, 16);
}
