/*
 * Draws and edits the dental record of one patient: an entry form, a card for each charted tooth,
 * the treatment plan and the completed work with its charge state. The record, the visits and the
 * catalogue are read by separate coroutines, and each one calls rebuild when its data lands, so
 * they may finish in any order. Choices live in members and are handed to the new dropdowns at
 * every rebuild, while the two text fields are kept and moved from view to view. Work passes from
 * add to complete to requestCharge, and the stored status of an entry decides which button its row
 * offers.
 */
#include "screens/theatre/specialty_dental.h"

#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using TheatreFormat::labelled;
using TheatreFormat::lineRow;

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// Each code is both the value sent and the label shown in the dropdown, so changing a string here
// changes the request as well.
const QStringList kFindings = {QStringLiteral("ZEZAZOY"), QStringLiteral("CARIES"), QStringLiteral("FILLED"), QStringLiteral("CROWN"),
                               QStringLiteral("MISSING"), QStringLiteral("EXTRACTED"), QStringLiteral("ROOT_CANAL"), QStringLiteral("IMPLANT"),
                               QStringLiteral("FRACTURED"), QStringLiteral("MOBILE"), QStringLiteral("IMPACTED"), QStringLiteral("OTHER")};

// An optional field left blank goes out as JSON null and not as an empty string.
json::value orNull(const QString &value) { return value.isEmpty() ? json::value(nullptr) : json::value(value.toStdString()); }

} // namespace

SpecialtyDental::SpecialtyDental(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent)
{
    // The text fields are made once, not in rebuild, so that typed text survives the redraws that
    // replies and choices cause.
    m_tooth = page->tf(WebKit::TfOptions{.hint = QStringLiteral("16"), .width = 80});
    m_tooth->setObjectName(QStringLiteral("tooth"));
    m_tooth->setParent(this);
    m_procedure = page->tf(WebKit::TfOptions{.hint = QStringLiteral("Optional"), .width = 200});
    m_procedure->setObjectName(QStringLiteral("procedure"));
    m_procedure->setParent(this);
    rebuild();
    spawn(this, _load());
    spawn(this, _loadVisits());
    spawn(this, _loadCatalogue());
}

// The procedure decides the plan status. Tooth 16 with CARIES and no procedure is sent as FINDING
// with a null procedureName; the same tooth with the procedure Filling is sent as PLANNED.
json::object SpecialtyDental::addBody(const QString &pid, const QString &tooth, const QString &finding, const QString &procedure,
                                      const QString &catalogueId, const QString &visitId)
{
    return json::object{{"patientId", pid.toStdString()},
                        {"tooth", tooth.toStdString()},
                        {"finding", finding.toStdString()},
                        {"planStatus", procedure.isEmpty() ? "FINDING" : "PLANNED"},
                        {"procedureName", orNull(procedure)},
                        {"serviceCatalogId", orNull(catalogueId)},
                        {"visitId", orNull(visitId)}};
}

QString SpecialtyDental::visitLabel(const json::object &visit)
{
    QString code = text(visit, "visitCode");
    // A visit without a code, with id a1b2c3d4e5f6, status OPEN and no open invoice, reads
    // "a1b2c3d4 - OPEN (no open invoice)".
    if (!J(visit)["visitCode"].has())
        code = text(visit, "id").left(8);
    QString label = code + QStringLiteral(" - ") + text(visit, "status");
    if (!J(visit)["hasOpenInvoice"].flag())
        label += QStringLiteral(" (no open invoice)");
    return label;
}

QString SpecialtyDental::chargeLabel(const QString &chargeStatus)
{
    if (chargeStatus == QLatin1String("NONE"))
        return QStringLiteral("Not charged");
    if (chargeStatus == QLatin1String("REQUESTED"))
        return QStringLiteral("Charge requested");
    // Every status other than the two tested above ends here, so a new uncharged state needs its
    // own test before this line.
    return QStringLiteral("Charged");
}

// The redraw is needed because the chosen visit also decides whether completed rows without a
// visit of their own offer "Request charge".
void SpecialtyDental::setVisit(const QString &id)
{
    m_visitId = id;
    rebuild();
}

void SpecialtyDental::setCatalogue(const QString &id)
{
    m_catalogueId = id;
    rebuild();
}

void SpecialtyDental::setFinding(const QString &code)
{
    // The dropdown callback turns "no choice" into an empty string. It is ignored here so that add
    // keeps a finding to send, and the redraw shows the kept one.
    if (!code.isEmpty())
        m_finding = code;
    rebuild();
}

QCoro::Task<void> SpecialtyDental::_load()
{
    auto reading = readRecord(ApiPath("/api/specialty/dental/patients/{}", m_pid));
    // If nothing could be read, the record becomes empty and rebuild draws the form without chart,
    // plan or history.
    m_record = co_await std::move(reading);
    rebuild();
}

QCoro::Task<void> SpecialtyDental::_loadVisits()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/patients/{}/visits", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    // A failed read leaves the earlier list and choice alone; the form still works with "No visit
    // selected".
    if (!reply.value)
        co_return;
    m_visits = rows(*reply.value);
    // A single visit is preselected. With none or several, the current choice stands and the user
    // has to pick.
    if (m_visits.size() == 1)
        m_visitId = text(m_visits.front(), "id");
    rebuild();
}

QCoro::Task<void> SpecialtyDental::_loadCatalogue()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/service-catalog"));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    m_catalogue = rows(*reply.value, {QStringLiteral("data"), QStringLiteral("items")});
    rebuild();
}

QCoro::Task<void> SpecialtyDental::add()
{
    // The body is built before the write starts, so typing during the request cannot change what
    // is sent.
    const json::object body = addBody(m_pid, m_tooth->text(), m_finding, m_procedure->text(), m_catalogueId, m_visitId);
    const QPointer<SpecialtyDental> self(this);
    // The captures live in the lambda object and not in the coroutine frame, so that object has to
    // last until the coroutine ends.
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            auto posting = self->call(QStringLiteral("POST"), "/api/specialty/dental/entries", json::value(body));
            co_await std::move(posting);
            // The fields are cleared only after the post has returned; an exception from it skips
            // these lines and keeps the typed text. Finding, visit and service stay chosen for the
            // next tooth.
            self->m_tooth->setText(QString());
            self->m_procedure->setText(QString());
            co_await self->_load();
        },
        QStringLiteral("Recorded"));
    co_await std::move(writing);
}

// Completing does not charge anything. The entry has to come back in the history as COMPLETED
// before its row can offer the charge request.
QCoro::Task<void> SpecialtyDental::complete(QString id)
{
    auto writing = postAndLoad(ApiPath("/api/specialty/dental/entries/{}/complete", id), std::nullopt, QStringLiteral("Treatment completed. Request the charge for the cashier."));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyDental::requestCharge(json::object entry)
{
    const QString id = text(entry, "id");
    std::optional<json::value> body;
    // An entry with its own visit is sent without a body. Otherwise the visit chosen in the form
    // is supplied; rebuild offers the button only when one of the two exists.
    if (!J(entry)["visitId"].has())
        body = json::value(json::object{{"visitId", m_visitId.toStdString()}});
    auto writing = postAndLoad(ApiPath("/api/specialty/dental/entries/{}/request-charge", id), body, QStringLiteral("Charge requested; a cashier will post it"));
    co_await std::move(writing);
}

void SpecialtyDental::rebuild()
{
    // Taken before the long-lived fields leave the old view: moving the one typed in hands the
    // focus on, and a reply that lands mid-word must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    if (canWrite()) {
        Options findings;
        for (const QString &f : kFindings)
            findings.append({f, f});
        QComboBox *finding = m_page->dd(m_finding, findings, [this](std::optional<QString> v) { setFinding(v.value_or(QString())); });
        finding->setObjectName(QStringLiteral("finding"));
        // The empty id stands for no visit, and addBody turns it into null. The catalogue list
        // below uses the same convention.
        Options visits{{QString(), QStringLiteral("No visit selected")}};
        for (const json::object &v : m_visits)
            visits.append({text(v, "id"), visitLabel(v)});
        QComboBox *visit = m_page->dd(m_visitId, visits, [this](std::optional<QString> v) { setVisit(v.value_or(QString())); });
        visit->setObjectName(QStringLiteral("visit"));
        Options catalogue{{QString(), QStringLiteral("None")}};
        for (const json::object &c : m_catalogue)
            catalogue.append({text(c, "id"), text(c, "name")});
        QComboBox *service = m_page->dd(m_catalogueId, catalogue, [this](std::optional<QString> v) { setCatalogue(v.value_or(QString())); });
        service->setObjectName(QStringLiteral("catalogue"));
        QPushButton *addButton = writeButton(QStringLiteral("Add"), [this] { spawn(this, add()); }, true);
        addButton->setObjectName(QStringLiteral("add"));
        layout->addWidget(flowRow({labelled(QStringLiteral("Tooth (FDI)"), m_tooth), labelled(QStringLiteral("Finding"), finding),
                                   labelled(QStringLiteral("Planned procedure"), m_procedure), labelled(QStringLiteral("Visit"), visit),
                                   labelled(QStringLiteral("Catalogue service"), service), addButton}));
    }
    const json::object record = m_record.value_or(json::object());
    QList<QWidget *> teeth;
    // The chart is an object and not a list. Values that are not objects are skipped, and the
    // tooth number shown comes from the entry, not from its key.
    for (const auto &entry : J(record)["chart"].object()) {
        if (!entry.value().is_object())
            continue;
        const json::object &e = entry.value().get_object();
        QWidget *box = column(2);
        // The label is rich text for the bold part, so record values are escaped; a "<" in a
        // finding would otherwise be read as markup.
        QLabel *head = kitText(QStringLiteral("<b>Tooth %1</b>: %2").arg(text(e, "tooth").toHtmlEscaped(), text(e, "finding").toHtmlEscaped()),
                               TextRole::Body);
        head->setTextFormat(Qt::RichText);
        columnOf(box)->addWidget(head);
        QString state = text(e, "planStatus");
        if (J(e)["procedureName"].has())
            state += QStringLiteral(" - ") + text(e, "procedureName");
        columnOf(box)->addWidget(kitText(state, TextRole::Note));
        QFrame *card = webCard(box, 8);
        card->setObjectName(QStringLiteral("tooth"));
        teeth << card;
    }
    if (!teeth.isEmpty())
        layout->addWidget(flowRow(teeth));
    const Records plan = jl(jf(record, "plan"));
    if (!plan.empty()) {
        layout->addWidget(kitText(QStringLiteral("Treatment plan"), TextRole::Value));
        for (const json::object &e : plan) {
            // A planned entry is named by its procedure, and one without a procedure by its
            // finding.
            const QString what = J(e)["procedureName"].has() ? text(e, "procedureName") : text(e, "finding");
            QLabel *line = kitText(QStringLiteral("Tooth %1: %2 (%3)").arg(text(e, "tooth"), what, text(e, "planStatus")), TextRole::Body);
            line->setObjectName(QStringLiteral("planRow"));
            QList<QWidget *> trailing;
            if (canWrite()) {
                const QString id = text(e, "id");
                // The last argument lets only entries with a procedure be completed; a bare
                // finding has no treatment to finish.
                QPushButton *done = writeButton(QStringLiteral("Complete"), [this, id] { spawn(this, complete(id)); }, false,
                                                !text(e, "procedureName").isEmpty());
                done->setObjectName(QStringLiteral("complete"));
                trailing << done;
            }
            layout->addWidget(lineRow(line, trailing));
        }
    }
    for (const json::object &e : jl(jf(record, "history"))) {
        // Only finished work tied to a catalogue service is listed, since the rows below exist to
        // show and request its charge.
        if (text(e, "planStatus") != QLatin1String("COMPLETED") || !J(e)["serviceCatalogId"].has())
            continue;
        QLabel *line = kitText(QStringLiteral("Completed: tooth %1 %2").arg(text(e, "tooth"), text(e, "procedureName")), TextRole::Body);
        line->setObjectName(QStringLiteral("completedRow"));
        QLabel *badge = webBadge(chargeLabel(text(e, "chargeStatus")));
        badge->setObjectName(QStringLiteral("chargeState"));
        QList<QWidget *> trailing{badge};
        // The button needs write access, a charge not yet requested and a visit to charge to,
        // either the entry's own or the one chosen in the form.
        if (canWrite() && text(e, "chargeStatus") == QLatin1String("NONE") && (J(e)["visitId"].has() || !m_visitId.isEmpty())) {
            // The entry is captured by copy because the record it comes from is local to this
            // rebuild and gone when the button is pressed.
            QPushButton *charge = writeButton(QStringLiteral("Request charge"), [this, e] { spawn(this, requestCharge(e)); });
            charge->setObjectName(QStringLiteral("requestCharge"));
            trailing << charge;
        }
        layout->addWidget(lineRow(line, trailing));
    }
    setContent(content);
}
