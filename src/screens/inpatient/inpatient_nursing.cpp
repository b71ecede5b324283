// The chart's nursing record: the fluid balance of one day with its totals, nursing care plans
// and the medication administration record, their dialogs and status changes.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>



using namespace InpatientRules;

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// These codes serve as both the value sent and the label shown in the route list.
const QStringList kRoutes{QStringLiteral("ORAL"), QStringLiteral("IV"), QStringLiteral("IM"), QStringLiteral("SC"),
                          QStringLiteral("TOPICAL"), QStringLiteral("INHALED")};

// Only INTAKE gets the first list; any other type gets the output categories. The first entry of
// each list is the one _newFluid selects when the type changes, so the two places have to agree.
Options categoryOptions(const QString &type)
{
    const QStringList codes = type == QLatin1String("INTAKE")
                                  ? QStringList{QStringLiteral("ORAL"), QStringLiteral("IV"), QStringLiteral("NG_TUBE"), QStringLiteral("OTHER")}
                                  : QStringList{QStringLiteral("URINE"), QStringLiteral("DRAIN"), QStringLiteral("VOMIT"), QStringLiteral("STOOL"),
                                                QStringLiteral("OTHER")};
    Options o;
    // The code is sent unchanged, and only its label loses the underscore: NG_TUBE is shown as "NG
    // TUBE".
    for (const QString &c : codes)
        o.append({c, QString(c).replace(QLatin1Char('_'), QLatin1Char(' '))});
    return o;
}

// An empty field is sent as null instead of an empty text. Blanks are not trimmed, so a single
// space is still sent as text.
json::value textOrNull(const QString &text) { return text.isEmpty() ? json::value(nullptr) : json::value(text.toStdString()); }

json::value idOrNull(const std::optional<QString> &id) { return id ? json::value(id->toStdString()) : json::value(nullptr); }

// The local time of a date-time as the chart's date texts end: after the last ", ".
QString timeOf(const json::value *value)
{
    // With a shown text such as "5 Mar 2024, 14:30" the last ", " is found and the part two
    // characters on, "14:30", is returned. A text without that separator comes back whole.
    const QString shown = _dt(value);
    const qsizetype at = shown.lastIndexOf(QStringLiteral(", "));
    return at < 0 ? shown : shown.mid(at + 2);
}

// Converts before formatting, as the Z at the end claims UTC: 14:30 on a clock three hours ahead
// becomes 11:30 with Z.
QString utcIso(const QDateTime &at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'); }

QLabel *cellText(const QString &text, TextRole role = TextRole::Body)
{
    QLabel *l = kitText(text, role);
    l->setWordWrap(true);
    return l;
}

QString orDash(const json::value *v) { return J(v).has() ? J(v).str() : QStringLiteral("—"); }

} // namespace

// Rows are handed out only if they were loaded for the chart that is open now. After m_chartGen
// has moved on, the older rows may still be in memory but count as none. The static empty list
// gives the returned reference something lasting to point to.
const Records &InpatientScreen::marRows() const
{
    static const Records none;
    return m_marRows && m_marGen == m_chartGen ? *m_marRows : none;
}

// Makes the guard on first use. It sits behind a unique_ptr, so a reference handed out stays good
// when other keys are added to the map, which matters to a change that keeps it across an await.
// Keys carry a prefix, "plan:" or "dose:", so a plan and a dose with the same id don't block each
// other.
BusyGuard &InpatientScreen::recordGuard(const QString &key)
{
    std::unique_ptr<BusyGuard> &guard = m_recordGuards[key];
    if (!guard)
        guard = std::make_unique<BusyGuard>();
    return *guard;
}

// A key without a guard has had no change sent under it, so it counts as not busy.
bool InpatientScreen::recordBusy(const QString &key) const
{
    // A look that makes no guard: a table asks this of every row it measures.
    const auto found = m_recordGuards.find(key);
    return found != m_recordGuards.end() && found->second->isBusy();
}

// ---- loaders ----------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_loadFluid(QString admissionId)
{
    // Chart and day are both remembered before the request, as either can change while it is out.
    // Say the 4th is asked for and the user then picks the 5th: the reply for the 4th finds
    // another _fluidDate and is dropped.
    const quint64 gen = m_chartGen;
    const QString day = _fluidDate;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/fluid-balance"),
                                   Query{{QStringLiteral("admission_id"), admissionId}, {QStringLiteral("date"), day}}));
    auto got = co_await std::move(read);
    // Tested before the failure, so that an error belonging to a chart already left isn't reported
    // over the present one.
    if (gen != m_chartGen)
        co_return;
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    if (day != _fluidDate)
        co_return; // another day is chosen now; its own load fills the card
    _fluidEntries = rows(std::move(*got.value));
    redraw();
}

// The care plans of one admission. Like the other loaders it drops a reply, failed or not, that
// arrives after the chart has changed.
QCoro::Task<void> InpatientScreen::_loadPlans(QString admissionId)
{
    const quint64 gen = m_chartGen;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/nursing-care-plans"), Query{{QStringLiteral("admission_id"), admissionId}}));
    auto got = co_await std::move(read);
    if (gen != m_chartGen)
        co_return;
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    _carePlans = rows(std::move(*got.value));
    redraw();
}

// Loads the doses and prepares the texts of those given, so that drawing the table doesn't have to
// format a time for each cell.
QCoro::Task<void> InpatientScreen::_loadMar(QString admissionId)
{
    const quint64 gen = m_chartGen;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/medication-administrations"),
                                   Query{{QStringLiteral("admission_id"), admissionId}}));
    auto got = co_await std::move(read);
    if (gen != m_chartGen)
        co_return;
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    // Each load makes a new list that can't be changed, shared by pointer. A table still showing
    // the former list keeps it alive until the table goes.
    m_marRows = std::make_shared<const Records>(rows(std::move(*got.value)));
    // Ties the rows to this chart; marRows compares the number before handing them out.
    m_marGen = m_chartGen;
    // Doses given in the same minute show the same time: each minute is read once.
    m_marGiven.assign(m_marRows->size(), QString());
    MinuteTexts byMinute;
    for (size_t i = 0; i < m_marRows->size(); ++i) {
        const json::object &dose = (*m_marRows)[i];
        if (J(dose)["status"].str() == QLatin1String("GIVEN") && J(dose)["administeredAt"].has())
            m_marGiven[i] = QStringLiteral("Given at ") + byMinute(J(dose)["administeredAt"].value(), timeOf);
    }
    redraw();
}

// ---- fluid balance ----------------------------------------------------------------------------------

QWidget *InpatientScreen::_fluidCard(const json::object &, bool admitted)
{
    // The totals are added up from the loaded entries, so they always cover the same day as the
    // list beneath them.
    const FluidTotals totals = fluidTotals(_fluidEntries);
    const qint64 net = totals.net();
    QWidget *box = column(10);
    box->setObjectName(QStringLiteral("fluidCard"));
    auto *c = columnOf(box);
    auto *tools = new QWidget;
    auto *th = new QHBoxLayout(tools);
    th->setContentsMargins(0, 0, 0, 0);
    QPushButton *date = _btn(_fluidDate, [this] { spawn(this, pickFluidDate()); });
    date->setObjectName(QStringLiteral("fluidDate"));
    th->addWidget(date);
    // Once the patient is no longer admitted the card can be read, and another day picked, but no
    // entry added.
    if (admitted) {
        QPushButton *add = _btn(QStringLiteral("Add Entry"), [this] { spawn(this, _newFluid()); },
                                BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
        add->setObjectName(QStringLiteral("addFluid"));
        th->addWidget(add);
    }
    c->addWidget(_head(QStringLiteral("Fluid Balance"), Icon::Activity, tools));

    const auto totalBox = [](const char *name, const QString &title, const QString &value, const QColor &bg, const QColor &fg) {
        QLabel *b = toneBand(title + QLatin1Char('\n') + value, KitColors::Tone{bg, fg});
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    boxes->addWidget(totalBox("totalIntake", QStringLiteral("Total Intake"), QString::number(totals.intake) + QStringLiteral(" mL"),
                              KitColors::highlightBg, KitColors::blue), 1);
    boxes->addWidget(totalBox("totalOutput", QStringLiteral("Total Output"), QString::number(totals.output) + QStringLiteral(" mL"),
                              KitColors::Tones::orange.bg, KitColors::Tones::orange.fg), 1);
    // The box turns red beyond a litre either way; the figure is red whenever output leads.
    QWidget *netBox = totalBox("netBalance", QStringLiteral("Net Balance"), netText(net),
                               netOutOfRange(net) ? KitColors::Tones::red.bg : KitColors::Tones::paidBand.bg,
                               net < 0 ? KitColors::Tones::red.fg : KitColors::Tones::paidBand.fg);
    netBox->setProperty("outOfRange", netOutOfRange(net));
    boxes->addWidget(netBox, 1);
    c->addLayout(boxes);

    if (_fluidEntries.empty()) {
        c->addWidget(_empty(Icon::Activity, QStringLiteral("No fluid entries for this date"),
                            QStringLiteral("Use \"Add Entry\" to record intake and output")));
    } else {
        QList<QList<QWidget *>> lines;
        for (const json::object &e : _fluidEntries) {
            // An entry of any other type is given the output colours, while its badge still shows
            // the type as stored.
            const bool intake = str(e, "entryType") == QLatin1String("INTAKE");
            // Only the time is shown, since the day stands on the button above the list.
            lines << QList<QWidget *>{cellText(timeOf(J(e)["recordedAt"].value())),
                                      toneBadge(str(e, "entryType"), intake ? KitColors::Tones::imagingRequested
                                                                            : KitColors::Tones::orangeDeep),
                                      cellText(orDash(J(e)["category"].value())),
                                      cellText(str(e, "volumeMl") + QStringLiteral(" mL"), TextRole::Value),
                                      cellText(orDash(J(e)["notes"].value()), TextRole::Hint)};
        }
        QWidget *t = _tbl({QStringLiteral("Time"), QStringLiteral("Type"), QStringLiteral("Category"), QStringLiteral("Volume"),
                           QStringLiteral("Notes")},
                          lines, {1, 1, 1, 1, 3});
        t->setObjectName(QStringLiteral("fluidEntries"));
        c->addWidget(t);
    }
    return webCard(box, 16);
}

QCoro::Task<void> InpatientScreen::pickFluidDate()
{
    // Reads the text back in the format it is stored and sent in. If it can't be read as a date,
    // the calendar opens on today instead.
    const QDate current = QDate::fromString(_fluidDate, QStringLiteral("yyyy-MM-dd"));
    // Up to a day ahead, so tomorrow's first entries can be read.
    const DayRange range{QDate(2000, 1, 1), now().addSecs(24 * 3600).date()};
    auto picking = guarded(this, pickDay(this, current.isValid() ? current : now().date(), range));
    const std::optional<QDate> day = co_await std::move(picking);
    // The calendar was closed without a choice, so the day and its entries stay.
    if (!day)
        co_return;
    // Has to be set before the load is started, because _loadFluid takes the day from this member
    // and later compares its reply with it.
    _fluidDate = day->toString(QStringLiteral("yyyy-MM-dd"));
    redraw();
    // The chart may have been closed while the calendar was open. The day is kept in that case,
    // but there is no admission to load for.
    if (_openAdmission)
        spawn(this, _loadFluid(str(*_openAdmission, "id")));
}

// Asks for one intake or output entry, posts it and reads the day's list again. The form is shared
// by the page, the action and the test for confirming, and the page can be built many times over
// it.
QCoro::Task<void> InpatientScreen::_newFluid()
{
    if (!_openAdmission)
        co_return;
    // A copy, so the entry goes to the stay the dialog was opened on even if the open chart
    // changes before it is confirmed.
    const json::object admission = *_openAdmission;
    struct Form
    {
        // The two defaults belong together: ORAL is a category of INTAKE and isn't in the output
        // list.
        QString type = QStringLiteral("INTAKE"), category = QStringLiteral("ORAL");
        QPointer<TextField> volume, notes;
    };
    auto form = std::make_shared<Form>();
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        // Typing a volume redraws the page, so the fields must be the same ones each time; made
        // anew they would lose the text and the cursor with every key.
        if (!form->volume) {
            form->volume = new TextField(1);
            form->volume->setObjectName(QStringLiteral("fluidVolume"));
            form->volume->setHint(QStringLiteral("e.g. 250"));
            if (form->volume->lineEdit())
                form->volume->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
            // The message below and the Record button both depend on the volume, hence a redraw at
            // each change. The notes affect neither and aren't connected.
            connect(form->volume, &TextField::textChanged, form->volume, [redraw] { redraw(); });
            form->notes = new TextField(2);
            form->notes->setObjectName(QStringLiteral("fluidNotes"));
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Type *")));
        QComboBox *type = _dd(form->type, Options{{QStringLiteral("INTAKE"), QStringLiteral("Intake")}, {QStringLiteral("OUTPUT"), QStringLiteral("Output")}},
                              [form, redraw](std::optional<QString> v) {
                                  form->type = *v;
                                  // The categories of one type don't fit the other, so a changed
                                  // type also puts the category back to the first of its new list.
                                  // The redraw then fills the category box to match.
                                  form->category = *v == QLatin1String("INTAKE") ? QStringLiteral("ORAL") : QStringLiteral("URINE");
                                  redraw();
                              });
        type->setObjectName(QStringLiteral("fluidType"));
        c->addWidget(type);
        c->addWidget(lbl(QStringLiteral("Category")));
        // Nothing else on the page depends on the category, so it is only stored.
        QComboBox *category = _dd(form->category, categoryOptions(form->type), [form](std::optional<QString> v) { form->category = *v; });
        category->setObjectName(QStringLiteral("fluidCategory"));
        c->addWidget(category);
        c->addWidget(lbl(QStringLiteral("Volume (mL) *")));
        c->addWidget(form->volume);
        // An empty field isn't called wrong, as the user may not have reached it yet; it merely
        // keeps Record from being allowed. "0" or "12.5" brings up the message.
        if (!form->volume->text().trimmed().isEmpty() && !recordableVolume(form->volume->text())) {
            QLabel *bad = kitText(QStringLiteral("Enter a whole number of mL above 0"), TextRole::Error);
            bad->setObjectName(QStringLiteral("fluidVolumeError"));
            c->addWidget(bad);
        }
        c->addWidget(lbl(QStringLiteral("Notes")));
        c->addWidget(form->notes);
        return page;
    };
    // volumeMl dereferences the result of recordableVolume directly. That relies on the test given
    // to _dialog, which allows the action only while the same function accepts the text.
    Action record = [this, form, admission]() -> QCoro::Task<void> {
        json::object sent{{"admissionId", str(admission, "id").toStdString()},
                          {"patientId", J(admission)["patientId"].has() ? *J(admission)["patientId"].value() : json::value(nullptr)},
                          {"siteId", idOrNull(_site)},
                          {"entryType", form->type.toStdString()},
                          {"category", form->category.toStdString()},
                          {"volumeMl", *recordableVolume(form->volume->text())},
                          {"recordedByUserId", idOrNull(userIdFromToken(api()->accessToken()))},
                          {"notes", textOrNull(form->notes->text())}};
        // This lambda isn't a coroutine itself: it calls _sendThenLoad and returns that task, so
        // its captures are needed only during the call. The admission id is captured on its own
        // because the load needs nothing else.
        return discarded(_run([this, sent, id = str(admission, "id")]() -> QCoro::Task<void> {
            return _sendThenLoad(call(QStringLiteral("POST"), ApiPath("/api/fluid-balance"), json::value(sent)),
                                 [this, id] { return _loadFluid(id); });
        }, QStringLiteral("Fluid entry recorded")));
    };
    auto shown = guarded(this, _dialog(QStringLiteral("Record Fluid Entry"), body, QStringLiteral("Record"), record, false,
                                       [form] { return form->volume && recordableVolume(form->volume->text()).has_value(); }));
    co_await std::move(shown);
}

// ---- care plans -------------------------------------------------------------------------------------

QWidget *InpatientScreen::_plansCard(bool admitted)
{
    QWidget *box = column(10);
    box->setObjectName(QStringLiteral("plansCard"));
    auto *c = columnOf(box);
    // Stays null for a patient who isn't admitted, and the heading is then made without a button.
    QPushButton *add = nullptr;
    if (admitted) {
        add = _btn(QStringLiteral("New Care Plan"), [this] { spawn(this, _newPlan()); },
                   BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
        add->setObjectName(QStringLiteral("newPlan"));
    }
    c->addWidget(_head(QStringLiteral("Nursing Care Plans (%1)").arg(_carePlans.size()), Icon::Tasks, add));
    if (_carePlans.empty()) {
        c->addWidget(_empty(Icon::Tasks, QStringLiteral("No care plans yet"),
                            QStringLiteral("Use \"New Care Plan\" to define problems, goals, and interventions")));
        return webCard(box, 16);
    }
    const auto line = [](const QString &label, const QString &value, bool small = false) {
        // The label is set in bold through rich text, so both parts are escaped first; a goal such
        // as "pain < 3" would otherwise be read as markup. Passing both to one arg() call fills
        // them in a single pass, so a "%2" typed by a user isn't replaced.
        QLabel *l = kitText(QStringLiteral("<b>%1</b>%2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()), small ? TextRole::Note : TextRole::Body);
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        return l;
    };
    for (const json::object &p : _carePlans) {
        const QString id = str(p, "id");
        QWidget *plan = noteBox(4);
        plan->setObjectName(QStringLiteral("carePlan"));
        auto *pc = columnOf(plan);
        auto *top = new QHBoxLayout;
        top->addWidget(_sb(str(p, "status")));
        top->addStretch(1);
        top->addWidget(kitText(numericDate(J(p)["createdAt"].value()), TextRole::Note));
        pc->addLayout(top);
        pc->addWidget(line(QStringLiteral("Problem: "), str(p, "problem")));
        pc->addWidget(line(QStringLiteral("Goal: "), str(p, "goal")));
        // Creating a plan sends the interventions even when empty, so a value that is present but
        // blank is left out here too.
        if (J(p)["interventions"].has() && !str(p, "interventions").isEmpty())
            pc->addWidget(line(QStringLiteral("Interventions: "), str(p, "interventions")));
        if (J(p)["evaluationDate"].has())
            pc->addWidget(kitText(QStringLiteral("Evaluate by: ") + numericDate(J(p)["evaluationDate"].value()), TextRole::Note));
        if (J(p)["evaluationNotes"].has())
            pc->addWidget(line(QStringLiteral("Evaluation: "), str(p, "evaluationNotes"), true));
        // Only an active plan can move on. Once achieved, revised or discontinued it shows its
        // status and no buttons.
        if (str(p, "status") == QLatin1String("ACTIVE") && admitted) {
            // The three buttons of a plan share one guard, under the same key that _planStatus
            // uses, so pressing one blocks the other two while other plans stay usable.
            BusyGuard &guard = recordGuard(QStringLiteral("plan:") + id);
            QList<QWidget *> moves;
            for (const auto &[label, status] : {std::pair{QStringLiteral("Achieved"), QStringLiteral("ACHIEVED")},
                                                std::pair{QStringLiteral("Revised"), QStringLiteral("REVISED")},
                                                std::pair{QStringLiteral("Discontinue"), QStringLiteral("DISCONTINUED")}}) {
                QPushButton *b = _btn(label, [this, p, status] { spawn(this, _planStatus(p, status)); },
                                      BtnStyle{.color = status == QLatin1String("DISCONTINUED") ? std::optional<QColor>(KitColors::red) : std::nullopt});
                b->setObjectName(QStringLiteral("plan:") + label);
                // Asked before the button is added and applied after it. A redraw can come while a
                // change is on its way, and buttons made then must start disabled.
                const bool busy = guard.isBusy();
                guard.add(b);
                b->setEnabled(!busy);
                moves << b;
            }
            pc->addWidget(flowRow(moves, 6, 6));
        }
        c->addWidget(plan);
    }
    return webCard(box, 16);
}

// Collects a plan, posts it as ACTIVE and reads the list again, in the same way as _newFluid.
QCoro::Task<void> InpatientScreen::_newPlan()
{
    if (!_openAdmission)
        co_return;
    const json::object admission = *_openAdmission;
    struct Form
    {
        QPointer<TextField> problem, goal, interventions, evaluation;
    };
    auto form = std::make_shared<Form>();
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        // The four fields are made in one go, so a problem field that exists means the others were
        // made too.
        if (!form->problem) {
            const auto field = [](const char *name, int lines, const QString &hint) {
                auto *f = new TextField(lines);
                f->setObjectName(QString::fromLatin1(name));
                f->setHint(hint);
                return f;
            };
            form->problem = field("planProblem", 2, QStringLiteral("e.g. Risk of infection related to surgical wound"));
            form->goal = field("planGoal", 2, QStringLiteral("e.g. Patient will remain free of infection during hospital stay"));
            form->interventions = field("planInterventions", 3, QStringLiteral("e.g. Monitor vitals Q4H, wound care BID, hand hygiene"));
            form->evaluation = new TextField(1);
            form->evaluation->setObjectName(QStringLiteral("planEvaluation"));
            // Only the two required fields decide whether the plan can be created, so only they
            // ask for a redraw when changed.
            for (TextField *f : {form->problem.data(), form->goal.data()})
                connect(f, &TextField::textChanged, f, [redraw] { redraw(); });
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Nursing Problem *")));
        c->addWidget(form->problem);
        c->addWidget(lbl(QStringLiteral("Goal *")));
        c->addWidget(form->goal);
        c->addWidget(lbl(QStringLiteral("Interventions")));
        c->addWidget(form->interventions);
        c->addWidget(lbl(QStringLiteral("Evaluation Date")));
        c->addWidget(form->evaluation);
        _tf(form->evaluation, TfStyle{.date = true}); // placed first: the field is shown where it sits
        return page;
    };
    Action create = [this, form, admission]() -> QCoro::Task<void> {
        json::object sent{{"admissionId", str(admission, "id").toStdString()},
                          {"patientId", J(admission)["patientId"].has() ? *J(admission)["patientId"].value() : json::value(nullptr)},
                          {"siteId", idOrNull(_site)},
                          {"problem", form->problem->text().toStdString()},
                          {"goal", form->goal->text().toStdString()},
                          {"interventions", form->interventions->text().toStdString()},
                          {"evaluationDate", textOrNull(form->evaluation->text())},
                          {"status", "ACTIVE"},
                          {"createdByUserId", idOrNull(userIdFromToken(api()->accessToken()))}};
        return discarded(_run([this, sent, id = str(admission, "id")]() -> QCoro::Task<void> {
            return _sendThenLoad(call(QStringLiteral("POST"), ApiPath("/api/nursing-care-plans"), json::value(sent)),
                                 [this, id] { return _loadPlans(id); });
        }, QStringLiteral("Care plan created")));
    };
    // The goal is used without a null check of its own because the first build makes it together
    // with the problem. Blanks alone don't count as filled in.
    auto shown = guarded(this, _dialog(QStringLiteral("New Nursing Care Plan"), body, QStringLiteral("Create Plan"), create, false, [form] {
        return form->problem && !form->problem->text().trimmed().isEmpty() && !form->goal->text().trimmed().isEmpty();
    }));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_planStatus(json::object plan, QString status)
{
    if (!_openAdmission)
        co_return;
    // Taken before the request, so the reload asks for the admission the plan was shown under even
    // if the chart closes meanwhile.
    const QString admissionId = str(*_openAdmission, "id");
    // The reference is kept while the request runs; it stays good because recordGuard holds each
    // guard behind its own pointer.
    BusyGuard &guard = recordGuard(QStringLiteral("plan:") + str(plan, "id"));
    // A change to this plan is already on its way. The press is ignored, so two statuses can't
    // race each other.
    if (guard.isBusy())
        co_return;
    // The guard is held over the sending and the reload, so the plan's buttons come back only with
    // its new status. The toast uses the status in lower case, as in "Care plan achieved".
    auto running = guarded(this, runHeld(guard, [this, planId = str(plan, "id"), status, admissionId]() -> QCoro::Task<void> {
        return _sendThenLoad(call(QStringLiteral("PATCH"), ApiPath("/api/nursing-care-plans/{}", planId),
                                  json::value(json::object{{"status", status.toStdString()}})),
                             [this, admissionId] { return _loadPlans(admissionId); });
    }, QStringLiteral("Care plan ") + status.toLower()));
    co_await std::move(running);
}

// ---- medication administration ----------------------------------------------------------------------

QWidget *InpatientScreen::_marCard(bool admitted)
{
    QWidget *box = column(10);
    box->setObjectName(QStringLiteral("marCard"));
    auto *c = columnOf(box);
    QPushButton *add = nullptr;
    if (admitted) {
        add = _btn(QStringLiteral("Schedule Med"), [this] { spawn(this, _scheduleMed()); },
                   BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
        add->setObjectName(QStringLiteral("scheduleMed"));
    }
    // Asked through marRows and not m_marRows, which may be null or belong to a chart opened
    // earlier.
    const Records &doses = marRows();
    c->addWidget(_head(QStringLiteral("Medication Administration Record (%1)").arg(doses.size()), Icon::Pill, add));
    if (doses.empty()) {
        c->addWidget(_empty(Icon::Pill, QStringLiteral("No medications scheduled"),
                            QStringLiteral("Use \"Schedule Med\" to add a medication administration record")));
        return webCard(box, 16);
    }
    // Painted: a long stay's thousands of doses cost no widget each. A dose's buttons are plain
    // text while its change is on its way, so it is never sent twice.
    const auto text = [](const char *key) {
        return [key](const json::object &r) { return J(r)[key].has() ? J(r)[key].str() : QStringLiteral("—"); };
    };
    // A dose's button can be pressed only while it is SCHEDULED and no change to it is under way.
    // The key has to match the one in _medStatus, or a busy dose would still look open.
    const auto scheduled = [this](const json::object &r) {
        return J(r)["status"].str() == QLatin1String("SCHEDULED") && !recordBusy(QStringLiteral("dose:") + J(r)["id"].str());
    };
    // Makes the press handler for one target status. The task has run up to its first wait by the
    // time redraw is called, so the guard is already taken and the table is painted with that
    // dose's buttons off.
    const auto move = [this](const QString &to) {
        return [this, to](int, const json::object &r) {
            spawn(this, _medStatus(r, to));
            redraw();
        };
    };
    const auto tonePair = [](const KitColors::Tone &t) { return QPair<QColor, QColor>(t.bg, t.fg); };
    QList<Column> columns{
        Column{.header = QStringLiteral("Medication"), .flex = 3, .text = text("medicationName"), .bold = true},
        Column{.header = QStringLiteral("Dosage"), .flex = 2, .text = text("dosage")},
        Column{.header = QStringLiteral("Route"), .flex = 1, .text = [](const json::object &r) { return J(r)["route"].str(); }, .kind = CellKind::Badge,
               .badgeColors = [tonePair](const json::object &) { return tonePair(KitColors::Tone{KitColors::white, KitColors::ink}); }},
        Column{.header = QStringLiteral("Scheduled"), .flex = 2, .text = [](const json::object &r) { return _dt(J(r)["scheduledTime"].value()); }},
        Column{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); }, .kind = CellKind::Badge,
               .badgeColors = [tonePair](const json::object &r) { return tonePair(chartStatusTone(J(r)["status"].str())); }},
        Column{.header = QStringLiteral("Actions"), .flex = 1,
               .text = [this](const json::object &r) {
                   // The column does double duty: "Given at" with the time for a dose that was
                   // given, the "Given" button for a scheduled one, and nothing for the rest.
                   if (J(r)["status"].str() == QLatin1String("GIVEN") && J(r)["administeredAt"].has()) {
                       // The prepared text is found by the row's place in the loaded list. If the
                       // row isn't found there, or the texts are shorter than the list, the time
                       // is formatted on the spot.
                       const std::optional<size_t> place = placeIn(marRows(), r);
                       return place && *place < m_marGiven.size() ? m_marGiven[*place]
                                                                  : QStringLiteral("Given at ") + timeOf(J(r)["administeredAt"].value());
                   }
                   return J(r)["status"].str() == QLatin1String("SCHEDULED") ? QStringLiteral("Given") : QString();
               },
               .color = [](const json::object &) { return std::optional<QColor>(KitColors::signalGreen); }, .kind = CellKind::Button,
               .onPress = move(QStringLiteral("GIVEN")), .pressable = scheduled},
        Column{.header = QString(), .flex = 1,
               .text = [](const json::object &r) { return J(r)["status"].str() == QLatin1String("SCHEDULED") ? QStringLiteral("Held") : QString(); },
               .color = [](const json::object &) { return std::optional<QColor>(KitColors::signalAmber); }, .kind = CellKind::Button,
               .onPress = move(QStringLiteral("HELD")), .pressable = scheduled},
        Column{.header = QString(), .flex = 1,
               .text = [](const json::object &r) { return J(r)["status"].str() == QLatin1String("SCHEDULED") ? QStringLiteral("Missed") : QString(); },
               .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); }, .kind = CellKind::Button,
               .onPress = move(QStringLiteral("MISSED")), .pressable = scheduled},
    };
    const int count = int(doses.size());
    RecordsTable *t = table(columns, Records(), TableOptions{.head = KitColors::page});
    // The table is made empty and then given the shared list, so the rows aren't copied. m_marRows
    // can't be null at this point, because marRows gave back a list that isn't empty.
    t->setRows(m_marRows);
    t->setObjectName(QStringLiteral("marEntries"));
    t->setFitToRows(false);
    // 46 for the frame of the table and 38 for each dose, up to 480. Three doses give 46 + 114 =
    // 160; eleven give 464; twelve would need 502 and are cut to 480, with the height no longer
    // following the rows.
    t->setFixedHeight(std::min(46 + 38 * count, 480));
    c->addWidget(t);
    return webCard(box, 16);
}

// Sends the new status of one dose and reads the record again. Taking the guard here, before the
// first wait, is what lets the redraw after the press show the dose as busy.
QCoro::Task<void> InpatientScreen::_medStatus(json::object record, QString status)
{
    if (!_openAdmission)
        co_return;
    const QString admissionId = str(*_openAdmission, "id");
    BusyGuard &guard = recordGuard(QStringLiteral("dose:") + str(record, "id"));
    if (guard.isBusy())
        co_return;
    json::object sent{{"status", status.toStdString()}};
    // Only a dose that was given carries a time and the user who gave it; HELD and MISSED send the
    // status alone.
    if (status == QLatin1String("GIVEN")) {
        // The moment of the press, in UTC, and not the time the dose was scheduled for.
        sent["administeredAt"] = utcIso(now()).toStdString();
        sent["administeredByUserId"] = idOrNull(userIdFromToken(api()->accessToken()));
    }
    // The guard stays held until the reload is through, so the dose can't be pressed again between
    // the answer and the new rows.
    auto running = guarded(this, runHeld(guard, [this, id = str(record, "id"), sent, admissionId]() -> QCoro::Task<void> {
        return _sendThenLoad(call(QStringLiteral("PATCH"), ApiPath("/api/medication-administrations/{}", id), json::value(sent)),
                             [this, admissionId] { return _loadMar(admissionId); });
    }, QStringLiteral("Medication marked as ") + status));
    co_await std::move(running);
}

// Plans one dose: the drug, the amount and the time, posted as SCHEDULED, followed by a reload of
// the record.
QCoro::Task<void> InpatientScreen::_scheduleMed()
{
    if (!_openAdmission)
        co_return;
    const json::object admission = *_openAdmission;
    struct Form
    {
        QPointer<SearchBox> medication;
        QPointer<TextField> dosage, frequency, when, notes;
        QString route = QStringLiteral("ORAL");
        // Kept in the form for the search box's callback, which is set once but may run long after
        // the first build.
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    // Worked out once as the dialog opens, so the suggested time doesn't move while the form is
    // being filled in.
    const QString startAt = now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    BodyBuilder body = [this, form, startAt](std::function<void()> redraw) -> QWidget * {
        if (!form->medication) {
            form->redraw = redraw;
            const auto field = [](const char *name, int lines, const QString &hint) {
                auto *f = new TextField(lines);
                f->setObjectName(QString::fromLatin1(name));
                f->setHint(hint);
                return f;
            };
            // The kit's search box: Down and Up through the drugs offered, Enter to take one.
            SearchBox::Options options;
            options.hint = QStringLiteral("Search medication by name…");
            options.maxShown = 3;
            form->medication = _drugSearch(std::move(options));
            form->medication->setObjectName(QStringLiteral("marMedication"));
            form->dosage = field("marDosage", 1, QStringLiteral("e.g. 500mg"));
            form->frequency = field("marFrequency", 1, QStringLiteral("e.g. TDS, BD, QID"));
            form->when = new TextField(1);
            form->when->setObjectName(QStringLiteral("marWhen"));
            form->when->setText(startAt);
            form->notes = field("marNotes", 2, QString());
            // Taking a drug writes its name into the box, redraws so that Schedule is judged
            // again, and moves the focus to the dosage. The widgets are tested first, since the
            // form can outlive them.
            form->medication->setOnChosen([form](const json::object &item) {
                if (!form->medication)
                    return;
                form->medication->setText(J(item)["name"].str());
                form->redraw();
                // On to the next field.
                if (form->dosage)
                    form->dosage->setFocus(Qt::TabFocusReason);
            });
            // Medication and dosage are the required fields, so changes to them redraw; frequency
            // and notes are read only when confirming.
            connect(form->medication->lineEdit(), &QLineEdit::textChanged, form->medication, [redraw] { redraw(); });
            connect(form->dosage, &TextField::textChanged, form->dosage, [redraw] { redraw(); });
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Medication *")));
        c->addWidget(form->medication);
        c->addWidget(lbl(QStringLiteral("Dosage *")));
        c->addWidget(form->dosage);
        c->addWidget(lbl(QStringLiteral("Route")));
        Options routes;
        for (const QString &r : kRoutes)
            routes.append({r, r});
        QComboBox *route = _dd(form->route, routes, [form](std::optional<QString> v) { form->route = *v; });
        route->setObjectName(QStringLiteral("marRoute"));
        c->addWidget(route);
        c->addWidget(lbl(QStringLiteral("Frequency")));
        c->addWidget(form->frequency);
        c->addWidget(lbl(QStringLiteral("Scheduled Time")));
        c->addWidget(form->when);
        // Called after the field is in the page, as with the evaluation date of a care plan, since
        // the field is shown where it sits.
        _tf(form->when, TfStyle{.date = true, .withTime = true});
        c->addWidget(lbl(QStringLiteral("Notes")));
        c->addWidget(form->notes);
        return page;
    };
    Action schedule = [this, form, admission]() -> QCoro::Task<void> {
        QString typed = form->when->text().trimmed();
        // The field holds "2024-03-05 14:30", and ISO form has a T between date and time, so the
        // first blank is replaced.
        if (const qsizetype blank = typed.indexOf(QLatin1Char(' ')); blank >= 0)
            typed[blank] = QLatin1Char('T');
        QDateTime at = QDateTime::fromString(typed, Qt::ISODate);
        // A time that was emptied or can't be read becomes the present moment, so the dose is
        // always posted with a scheduled time.
        if (!at.isValid())
            at = now();
        json::object sent{{"admissionId", str(admission, "id").toStdString()},
                          {"patientId", J(admission)["patientId"].has() ? *J(admission)["patientId"].value() : json::value(nullptr)},
                          {"siteId", idOrNull(_site)},
                          {"medicationName", form->medication->text().toStdString()},
                          {"dosage", form->dosage->text().toStdString()},
                          {"route", form->route.toStdString()},
                          {"frequency", textOrNull(form->frequency->text())},
                          {"scheduledTime", utcIso(at).toStdString()},
                          {"status", "SCHEDULED"},
                          {"notes", textOrNull(form->notes->text())}};
        return discarded(_run([this, sent, id = str(admission, "id")]() -> QCoro::Task<void> {
            return _sendThenLoad(call(QStringLiteral("POST"), ApiPath("/api/medication-administrations"), json::value(sent)),
                                 [this, id] { return _loadMar(id); });
        }, QStringLiteral("Medication scheduled")));
    };
    // The dosage is made in the same build as the medication box, so one null check covers both.
    // Before that first build nothing can be scheduled.
    auto shown = guarded(this, _dialog(QStringLiteral("Schedule Medication"), body, QStringLiteral("Schedule"), schedule, false, [form] {
        return form->medication && !form->medication->text().trimmed().isEmpty() && !form->dosage->text().trimmed().isEmpty();
    }));
    co_await std::move(shown);
}
