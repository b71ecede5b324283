// The admission chart: its header, running ward charges, clinical actions, the tab strip, the notes
// cards and dialogs, the imported history, the pharmacy urgency, the transfer and the discharge.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/columns.h"
#include "kit/keep_focus.h"
#include "kit/records_table.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

using namespace InpatientRules;

namespace {

// Short read of one field as text. Call sites that must tell a missing field from a present one
// ask J(o)[key].has() first and choose their own fallback, such as a dash or a default type.
QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// The codes double as picker labels and as the noteType sent to the server, in this order. GENERAL
// has to stay in the list: _addNursingNote starts its form on it, and the nursing card shows it
// for a note without a type.
const QStringList kNursingTypes{QStringLiteral("GENERAL"), QStringLiteral("OBSERVATION"), QStringLiteral("MEDICATION"),
                                QStringLiteral("PROCEDURE"), QStringLiteral("INCIDENT")};
// Same use as the nursing list, but for the visit's clinical notes. PROGRESS is both the starting
// choice in _addDoctorNote and the type the card shows when a note carries none.
const QStringList kDoctorTypes{QStringLiteral("PROGRESS"), QStringLiteral("ADMISSION"), QStringLiteral("CONSULT"),
                               QStringLiteral("OPERATIVE"), QStringLiteral("DISCHARGE")};

// Turns a plain list of codes into picker options where each code is its own value and its own
// label, so PROGRESS becomes the pair PROGRESS, PROGRESS. The order of the list is kept.
Options codes(const QStringList &list)
{
    Options o;
    for (const QString &c : list)
        o.append({c, c});
    return o;
}

// An admission can come without a visit, and much of the chart depends on one: clinical notes,
// lab, radiology, prescriptions and the urgent flag are all read by visit id. Callers test the
// optional before they build such a path.
std::optional<QString> visitOf(const json::object &admission)
{
    if (!J(admission)["visitId"].has())
        return std::nullopt;
    return str(admission, "visitId");
}

// Accepts either spelling of the creation time; createdAt wins when a note carries both. Both note
// cards use it for the time at the right of a note.
QString createdOf(const json::object &note)
{
    return _dt(J(note)["createdAt"].has() ? J(note)["createdAt"].value() : J(note)["created_at"].value());
}

// One "label value" row of the admission info. Both parts are escaped because the label is shown
// as rich text, and a diagnosis holding a character such as < would otherwise be read as markup.
QLabel *line(const QString &label, const QString &value)
{
    // The two-argument arg() fills both places in one pass. Chained calls would search the label's
    // text again, so a "%2" inside it would be taken for the value's place.
    QLabel *l = kitText(QStringLiteral("<b>%1</b>%2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()), TextRole::Body);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- building blocks ------------------------------------------------------------------------------

QLabel *InpatientScreen::_t(const json::value *value, bool bold, bool muted)
{
    // A missing value shows as a dash instead of an empty cell. Muted is tested first, so a cell
    // asked to be both muted and bold comes out muted.
    QLabel *l = kitText(J(value).has() ? J(value).str() : QStringLiteral("—"), muted ? TextRole::Hint : bold ? TextRole::Value : TextRole::Body);
    return l;
}

// Builds a small table from ready-made cell widgets, one widget per cell, which suits short lists.
// The imported history, which can be long, uses the painted RecordsTable instead.
QWidget *InpatientScreen::_tbl(const QStringList &headers, const QList<QList<QWidget *>> &rows, const QList<int> &flex)
{
    QWidget *box = column(0);
    box->setObjectName(QStringLiteral("chartTable"));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    for (int i = 0; i < headers.size(); ++i) {
        grid->addWidget(kitText(headers[i].toUpper(), TextRole::Caption), 0, i);
        // Columns beyond the end of flex get a stretch of 1, so a caller may pass a shorter list
        // or an empty one. With flex {3, 2} and four headers the stretches are 3, 2, 1 and 1.
        grid->setColumnStretch(i, flex.value(i, 1));
    }
    // Row 0 of the grid holds the headers, so record r goes to grid row r + 1. Adding a cell to
    // the layout also hands the widget to the box, which then owns it.
    for (int r = 0; r < rows.size(); ++r)
        for (int i = 0; i < rows[r].size(); ++i)
            grid->addWidget(rows[r][i], r + 1, i, Qt::AlignLeft | Qt::AlignVCenter);
    columnOf(box)->addLayout(grid);
    return box;
}

// Placeholder for a card with nothing to list: a faint icon, a title and a second line that is
// left out when the hint is empty.
QWidget *InpatientScreen::_empty(Icon icon, const QString &title, const QString &hint)
{
    QWidget *box = column(6);
    auto *c = columnOf(box);
    c->setContentsMargins(24, 24, 24, 24);
    auto *pic = new QLabel;
    pic->setPixmap(KitIcons::icon(icon, KitColors::faintText).pixmap(32, 32));
    c->addWidget(pic, 0, Qt::AlignHCenter);
    QLabel *t = kitText(title, TextRole::Hint);
    t->setObjectName(QStringLiteral("emptyTitle"));
    t->setAlignment(Qt::AlignHCenter);
    t->setWordWrap(true);
    c->addWidget(t);
    if (!hint.isEmpty()) {
        QLabel *h = kitText(hint, TextRole::Note);
        h->setObjectName(QStringLiteral("emptyHint"));
        h->setAlignment(Qt::AlignHCenter);
        h->setWordWrap(true);
        c->addWidget(h);
    }
    return box;
}

// Heading row shared by the chart's cards. The trailing widget may be null, which _doctorNotesCard
// relies on when there is no visit and so no add button; the icon is drawn in ink when no colour
// is given.
QWidget *InpatientScreen::_head(const QString &title, Icon icon, QWidget *trailing, std::optional<QColor> color)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 10);
    auto *pic = new QLabel;
    pic->setPixmap(KitIcons::icon(icon, color.value_or(KitColors::ink)).pixmap(16, 16));
    h->addWidget(pic);
    QLabel *t = kitText(title, TextRole::CardTitle);
    // _historyCard looks this label up by its object name to rewrite the bookings count later, so
    // the name here and the one in that findChild call must stay the same.
    t->setObjectName(QStringLiteral("cardHeading"));
    // The title takes the spare width, which pushes the trailing widget to the right edge.
    h->addWidget(t, 1);
    if (trailing)
        h->addWidget(trailing);
    return row;
}

QLabel *InpatientScreen::_sb(const QString &status)
{
    return toneBadge(status, chartStatusTone(status));
}

// ---- chart loaders --------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_loadNotes(QString admissionId)
{
    // The generation is noted before the request leaves and compared after the reply. It is what
    // ties a reply to the chart that asked for it, since the user can move to another chart while
    // the request is under way.
    const quint64 gen = m_chartGen;
    // outcome() hands a failed request back as a value in got.failure, so the code after the wait
    // can branch on it and show the message on the page.
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/nursing-notes"), Query{{QStringLiteral("admission_id"), admissionId}}));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    if (gen != m_chartGen)
        co_return; // another chart is open now
    _nursingNotes = rows(std::move(*got.value));
    redraw();
}

QCoro::Task<void> InpatientScreen::_loadDoctorNotes(std::optional<QString> visitId)
{
    // Clinical notes hang on the visit, so without one there is nothing to ask for; the card
    // explains the missing visit itself.
    if (!visitId)
        co_return;
    const quint64 gen = m_chartGen;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}/clinical-notes", *visitId)));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    if (gen != m_chartGen)
        co_return;
    _doctorNotes = rows(std::move(*got.value));
    redraw();
}

QCoro::Task<void> InpatientScreen::_loadHistory(QString admissionId)
{
    const quint64 gen = m_chartGen;
    // The flag goes up before the old lists are emptied and the card is drawn. In the other order
    // the card would tell the user that no records were found while the request is still running.
    _historyLoading = true;
    clearHistory();
    // Dropped before the new read so that the heading falls back to the internal number until a
    // reply brings a legacy one.
    _legacyAdmNo.reset();
    redrawHistoryCard();
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inpatients/{}/ipd-history", admissionId)));
    auto got = co_await std::move(read);
    // This test comes before the failure test here: a late reply for an earlier chart changes
    // neither the lists, the message nor the loading flag, which by then belong to the chart on
    // screen.
    if (gen != m_chartGen)
        co_return;
    if (got.failure) {
        _message = attemptMessage(got.failure);
    } else {
        json::object &reply = *got.value;
        // The records move out of the reply once; the tables show places in them.
        const auto take = [&reply](const char *key) {
            // A missing key or a value that is not an array gives an empty list, and entries that
            // are not objects are dropped. Each key can be taken just once, because the objects
            // are moved out of the reply.
            Records out;
            if (json::value *list = reply.if_contains(key); list && list->is_array()) {
                out.reserve(list->as_array().size());
                for (json::value &v : list->as_array())
                    if (v.is_object())
                        out.push_back(std::move(v.as_object()));
            }
            return out;
        };
        // When the reply has no legacy number the optional stays empty from the reset above, and
        // the card shows the internal number in its heading instead.
        if (J(reply)["legacyAdmissionNo"].has())
            _legacyAdmNo = J(reply)["legacyAdmissionNo"].str();
        setHistory(take("items"), take("theatreBookings"));
    }
    // Cleared before either redraw, because _historySection asks this flag first and would go on
    // showing "Loading..." over the lists just set.
    _historyLoading = false;
    // The message line is on the page: a failure draws it all; a history only its card.
    if (got.failure)
        redraw();
    else
        redrawHistoryCard();
}

// Replaces the history card inside its host and leaves the header, the actions and the tab strip
// standing. It falls back to a full redraw when another tab is open or the page has no host or
// card to swap.
void InpatientScreen::redrawHistoryCard()
{
    if (!_openAdmission || _chartTab != QLatin1String("ipd-history") || !m_cardHost || !m_cardBody)
        return redraw();
    // Taken before the fields are moved, since a focused widget loses the keyboard focus once it
    // is hidden. Its scope runs to the end of the method, when the new card is in place.
    const KeepFocus keepFocus(this);
    for (TextField *f : {_historyRound.data(), _historyFrom.data(), _historyTo.data(), _historyLegacy.data()})
        if (f) {
            // The four filter fields outlive a single card. They are lifted out of the old one
            // first, because a widget is destroyed together with its parent and the typed filters
            // would go with it; _historyCard then places the same fields in the new card.
            f->setParent(this);
            f->hide();
        }
    QWidget *fresh = _historyCard(*_openAdmission);
    // Carries the same tag that _detail puts on a card it builds, so a swapped card can be told by
    // its tab in the same way.
    fresh->setProperty("chartCard", _chartTab);
    // The result becomes the new card body, so that the next swap replaces the card now shown and
    // not the one just taken away.
    m_cardBody = swapView(columnOf(m_cardHost), m_cardBody, fresh);
}

// Sets the lists and what is derived from them together. Entry i of a key list describes record i
// of its record list, which is what lets the filters and the cells work by position; the two must
// therefore be replaced together and never sorted or trimmed apart.
void InpatientScreen::setHistory(Records items, Records bookings)
{
    m_itemKeys.clear();
    m_bookingKeys.clear();
    m_itemKeys.reserve(items.size());
    m_bookingKeys.reserve(bookings.size());
    // These say whether at least one record carries a legacy admission number. _historyCard adds
    // the legacy column to a table just when its flag is set, so both start at false for each
    // load.
    m_itemsLegacy = m_bookingsLegacy = false;
    DayReader days;
    for (const json::object &i : items) {
        // Keys are worked out while the records are still in the local list; the lists are moved
        // into the shared pointers at the end, after which items and bookings must not be read.
        m_itemKeys.push_back(itemKeys(i, days));
        m_itemsLegacy = m_itemsLegacy || J(i)["legacy_admission_no"].has();
    }
    for (const json::object &b : bookings) {
        m_bookingKeys.push_back(bookingKeys(b, days));
        m_bookingsLegacy = m_bookingsLegacy || J(b)["legacy_admission_no"].has();
    }
    // The lists are shared and constant: a table is given the same pointer in fillHistory, so no
    // records are copied, and a new load swaps the pointer and leaves the old list unchanged for
    // whoever still holds it.
    _historyItems = std::make_shared<const Records>(std::move(items));
    _historyTheatre = std::make_shared<const Records>(std::move(bookings));
}

// Goes through setHistory so that the list pointers end up pointing at empty lists and not at
// nothing; the card and fillHistory read through them without a null test.
void InpatientScreen::clearHistory() { setHistory({}, {}); }

QCoro::Task<void> InpatientScreen::_loadUrgent(json::object admission)
{
    const std::optional<QString> visit = visitOf(admission);
    const quint64 gen = m_chartGen;
    // No visit means no flag to read, so the answer is known at once: not urgent. The known mark
    // is still set, as it would be after a reply.
    if (!visit) {
        _urgent = false;
        m_urgentKnown = true;
        redraw();
        co_return;
    }
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}", *visit)));
    auto got = co_await std::move(read);
    if (gen != m_chartGen)
        co_return;
    if (!got.failure)
        _urgent = J(*got.value)["ipdPharmacyUrgent"].flag();
    m_urgentKnown = true;
    redraw();
}

// ---- the chart --------------------------------------------------------------------------------------

QWidget *InpatientScreen::_detail(const json::object &a)
{
    // Decides what the chart offers: the clinical actions and the accrual line appear for ADMITTED
    // alone, and the MAR, care plan, monitoring and charges cards are told of it as well.
    const bool admitted = str(a, "status") == QLatin1String("ADMITTED");
    // Visit and id are kept as own copies because the button handlers below run long after this
    // method has returned, when the reference to the admission can no longer be relied on.
    const std::optional<QString> visit = visitOf(a);
    const QString id = str(a, "id");
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("chart"));
    auto *col = columnOf(page);
    col->setContentsMargins(24, 24, 24, 24);
    MessageBar *bar = messageBar(_message);
    bar->setObjectName(QStringLiteral("message"));
    col->addWidget(bar);

    auto *title = new QHBoxLayout;
    QPushButton *back = _btn(QStringLiteral("Back"), [this] { closeChart(); }, BtnStyle{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("back"));
    back->setFlat(true);
    title->addWidget(back);
    title->addWidget(kitText(QStringLiteral("Admission Details"), TextRole::NameTitle));
    QLabel *status = admitted ? webBadge(str(a, "status"), KitColors::ink, KitColors::white, false)
                              : webBadge(str(a, "status"), KitColors::headerBg, KitColors::ink, false);
    status->setObjectName(QStringLiteral("chartStatus"));
    title->addWidget(status);
    title->addStretch(1);
    col->addLayout(title);

    // Admission Info and the running ward charges.
    const Money rate = jmoney(J(a)["dailyRate"].value());
    // The info card and the charges panel share the row with equal stretch. When the rate is not
    // positive the panel is not built and the info card takes the full width.
    auto *halves = new QHBoxLayout;
    halves->setSpacing(16);
    QWidget *info = column(6);
    info->setObjectName(QStringLiteral("admissionInfo"));
    auto *ic = columnOf(info);
    ic->addWidget(kitText(QStringLiteral("Admission Info"), TextRole::CardTitle));
    if (J(a)["patientName"].has() || J(a)["patientCode"].has()) {
        QString who = QStringLiteral("<b>%1</b>").arg(str(a, "patientName").toHtmlEscaped());
        if (J(a)["patientCode"].has())
            who += QStringLiteral("<small>  (%1)</small>").arg(str(a, "patientCode").toHtmlEscaped());
        QLabel *p = kitText(who, TextRole::Body);
        p->setTextFormat(Qt::RichText);
        ic->addWidget(p);
    }
    ic->addWidget(line(QStringLiteral("Ward: "), wardNameOf(a, str(a, "wardId"))));
    // The bed's number is preferred; the raw bed id stands in when the admission brings no number.
    ic->addWidget(line(QStringLiteral("Bed: "), J(a)["bedNumber"].has() ? str(a, "bedNumber") : str(a, "bedId")));
    ic->addWidget(line(QStringLiteral("Admitted: "), _dt(J(a)["admissionDate"].value())));
    if (J(a)["doctorName"].has())
        ic->addWidget(line(QStringLiteral("Admitting Doctor: "), str(a, "doctorName")));
    // The text NA counts as no diagnosis, so the line is left out just as it is when the field is
    // missing.
    if (J(a)["diagnosis"].has() && str(a, "diagnosis") != QLatin1String("NA")) {
        QLabel *diagnosis = line(QStringLiteral("Diagnosis: "), str(a, "diagnosis"));
        diagnosis->setObjectName(QStringLiteral("chartDiagnosis"));
        ic->addWidget(diagnosis);
    }
    // This line asks whether a rate is present, while the panel below asks whether it is positive.
    // A rate of 0 is thus shown here but brings up no running charges.
    if (J(a)["dailyRate"].has())
        ic->addWidget(line(QStringLiteral("Daily Rate: "), _fmt(rate) + QStringLiteral(" UGX/day")));
    halves->addWidget(webCard(info, 16), 1);
    if (rate.isPositive()) {
        const qint64 days = _days(a, now());
        QWidget *panel = column(4);
        panel->setObjectName(QStringLiteral("runningCharges"));
        panel->setProperty("tone", QStringLiteral("amber"));
        // A plain widget does not paint a style sheet background by itself; this attribute makes
        // it do so, and the tone property is there for the style to pick the colour.
        panel->setAttribute(Qt::WA_StyledBackground);
        auto *pc = columnOf(panel);
        pc->setContentsMargins(16, 16, 16, 16);
        pc->addWidget(kitText(QStringLiteral("Running Ward Charges"), TextRole::CardTitle));
        QLabel *d = kitText(QStringLiteral("%1 day%2 admitted").arg(days).arg(plural(days)), TextRole::Warn);
        d->setObjectName(QStringLiteral("chartDays"));
        pc->addWidget(d);
        pc->addWidget(kitText(QStringLiteral("Rate: UGX ") + _fmt(rate) + QStringLiteral(" / day"), TextRole::Warn));
        // The amount is the daily rate times the day count shown above it, worked out in decimal
        // money: a rate of 50000 over 3 days gives 150000. It is computed for display on each draw
        // and is not stored.
        QLabel *amount = kitText(QStringLiteral("UGX ") + _fmt(rate.times(Decimal(days))), TextRole::NameTitle);
        amount->setObjectName(QStringLiteral("chartAmount"));
        pc->addWidget(amount);
        // The panel stays on a chart that is no longer admitted; just this line goes, since
        // nothing accrues any more.
        if (admitted)
            pc->addWidget(kitText(QStringLiteral("Accruing daily until discharge"), TextRole::Note));
        halves->addWidget(panel, 1);
    }
    col->addLayout(halves);

    // Clinical actions.
    if (admitted) {
        QWidget *actions = column(8);
        actions->setObjectName(QStringLiteral("clinicalActions"));
        auto *ac = columnOf(actions);
        ac->addWidget(kitText(QStringLiteral("Clinical Actions"), TextRole::CardTitle));
        // Makes a handler that opens a tab and then does something more. The tab is switched and
        // drawn first, so the user sees it at once with what is already loaded, and the follow-up
        // fills it in or opens a dialog.
        const auto tabAnd = [this](const QString &key, std::function<void()> then) {
            return [this, key, then] {
                _chartTab = key;
                redraw();
                if (then)
                    then();
            };
        };
        // The first five actions move to their tab; the last three open the charge dialog with a
        // different charge type and leave the tab as it is.
        QList<QWidget *> row1{
            _btn(QStringLiteral("Lab Order"), tabAnd(QStringLiteral("lab"), [this, visit] {
                     if (visit)
                         spawn(this, _loadVisitList(QStringLiteral("lab-orders"), *visit));
                     // The catalogue is fetched with or without a visit; just the list of existing
                     // orders needs one. Radiology follows the same pattern.
                     spawn(this, _loadLabCat());
                 }), BtnStyle{.color = KitColors::blue}),
            _btn(QStringLiteral("Radiology"), tabAnd(QStringLiteral("radiology"), [this, visit] {
                     if (visit)
                         spawn(this, _loadVisitList(QStringLiteral("radiology-orders"), *visit));
                     spawn(this, _loadRadCat());
                 }), BtnStyle{.color = KitColors::purple}),
            _btn(QStringLiteral("Prescribe Drug"), tabAnd(QStringLiteral("prescriptions"), [this, visit] {
                     if (visit)
                         spawn(this, _loadVisitList(QStringLiteral("prescriptions"), *visit));
                     spawn(this, _prescribe());
                 }), BtnStyle{.color = KitColors::green}),
            _btn(QStringLiteral("Monitoring"), tabAnd(QStringLiteral("fluid"), [this, id] { spawn(this, _loadFluid(id)); }),
                 BtnStyle{.color = KitColors::runningBlue}),
            _btn(QStringLiteral("Doctor Notes"), tabAnd(QStringLiteral("doctor-notes"), [this, visit] { spawn(this, _loadDoctorNotes(visit)); }),
                 BtnStyle{.primary = true}),
            _btn(QStringLiteral("Add Consumable"), [this] { spawn(this, _addChargeDialog(QStringLiteral("CONSUMABLE"))); },
                 BtnStyle{.color = KitColors::amber}),
            _btn(QStringLiteral("Extra Charge"), [this] { spawn(this, _addChargeDialog(QStringLiteral("OTHER"))); }, BtnStyle{.color = KitColors::amber}),
            _btn(QStringLiteral("Procedure"), [this] { spawn(this, _addChargeDialog(QStringLiteral("PROCEDURE"))); }, BtnStyle{.color = KitColors::amber}),
        };
        // The name is built from the button's own text, for example "action:Lab Order". The cast
        // result is used without a test, so whatever is added to this row has to be a QPushButton.
        for (QWidget *b : row1)
            b->setObjectName(QStringLiteral("action:") + qobject_cast<QPushButton *>(b)->text());
        ac->addWidget(flowRow(row1, 8, 8));
        ac->addWidget(kitRule());
        QPushButton *nursing = _btn(QStringLiteral("Nursing Note"), [this] { spawn(this, _addNursingNote()); });
        nursing->setObjectName(QStringLiteral("action:Nursing Note"));
        QPushButton *transfer = _btn(QStringLiteral("Transfer"), [this] { spawn(this, _transfer()); });
        transfer->setObjectName(QStringLiteral("action:Transfer"));
        // Registered so that the running transfer can reach the button. The discharge button is
        // registered with its own tracker, which lets one be busy without the other.
        m_transferring.add(transfer);
        QPushButton *discharge = _btn(QStringLiteral("Discharge"), [this] { spawn(this, _discharge()); }, BtnStyle{.danger = true});
        discharge->setObjectName(QStringLiteral("action:Discharge"));
        m_discharging.add(discharge);
        QList<QWidget *> row2{nursing, transfer, discharge};
        // A redraw during a running transfer builds a fresh, enabled button. Without this check
        // the user could start the same transfer a second time; the discharge test below does the
        // same for its button.
        if (m_transferring.isBusy())
            transfer->setEnabled(false);
        if (m_discharging.isBusy())
            discharge->setEnabled(false);
        if (visit) {
            // Until this chart's own flag is read the button waits: a stale label would send the
            // wrong wish, since the server flips the flag.
            const bool ready = m_urgentKnown && !_urgentBusy;
            // While not ready the button gets an empty handler, so it has no request to start. The
            // handler copies the admission, because the reference passed to this method does not
            // last until the click.
            QPushButton *urgent = _btn(_urgent ? QStringLiteral("Urgent (remove)") : QStringLiteral("Mark Pharmacy Urgent"),
                                       ready ? std::function<void()>([this, a] { spawn(this, _toggleUrgent(a)); }) : std::function<void()>(),
                                       BtnStyle{.color = _urgent ? KitColors::red : KitColors::amber});
            urgent->setObjectName(QStringLiteral("urgentToggle"));
            row2 << urgent;
        }
        ac->addWidget(flowRow(row2, 8, 8));
        col->addWidget(webCard(actions, 16));
    }

    // The tab strip.
    struct Slot
    {
        QString key, label;
        std::function<void()> load;
        // load and card differ in when they run. card is called before this method returns and may
        // refer to the admission by reference; load is copied into a button and runs on a later
        // click, so it must capture by value.
        std::function<QWidget *()> card;
    };
    // Without a visit the visit's tabs switch and load nothing.
    const auto visitLoad = [this, visit](const QString &kind) -> std::function<void()> {
        // The empty function is what the tab button tests before loading, so the tab still opens
        // and its card can say what is missing.
        if (!visit)
            return {};
        return [this, kind, visit] { spawn(this, _loadVisitList(kind, *visit)); };
    };
    // One entry per tab, in the order of the strip. A new tab needs a key of its own, a label, a
    // loader that may be empty and a card builder; the strip and the card choice below both come
    // from this list.
    const QList<Slot> chartSlots{
        {QStringLiteral("doctor-notes"), QStringLiteral("Doctor Notes"), [this, visit] { spawn(this, _loadDoctorNotes(visit)); },
         [this, &a] { return _doctorNotesCard(a); }},
        {QStringLiteral("notes"), QStringLiteral("Nursing"), [this, id] { spawn(this, _loadNotes(id)); }, [this] { return _nursingCard(); }},
        {QStringLiteral("lab"), QStringLiteral("Lab"), visitLoad(QStringLiteral("lab-orders")), [this, &a] { return _labCard(a); }},
        {QStringLiteral("radiology"), QStringLiteral("Radiology"), visitLoad(QStringLiteral("radiology-orders")), [this, &a] { return _radCard(a); }},
        {QStringLiteral("prescriptions"), QStringLiteral("Pharmacy"), visitLoad(QStringLiteral("prescriptions")), [this, &a] { return _rxCard(a); }},
        {QStringLiteral("mar"), QStringLiteral("MAR"), [this, id] { spawn(this, _loadMar(id)); }, [this, admitted] { return _marCard(admitted); }},
        {QStringLiteral("care-plans"), QStringLiteral("Care Plans"), [this, id] { spawn(this, _loadPlans(id)); },
         [this, admitted] { return _plansCard(admitted); }},
        {QStringLiteral("fluid"), QStringLiteral("Monitoring"), [this, id] { spawn(this, _loadFluid(id)); },
         [this, &a, admitted] { return _fluidCard(a, admitted); }},
        {QStringLiteral("charges"), QStringLiteral("Charges & Bill"), [this, id] {
             // Two separate reads that do not wait for each other, so the charges and the bill may
             // arrive in either order.
             spawn(this, _loadCharges(id));
             spawn(this, _loadBill(id));
         }, [this, &a, admitted] { return _chargesCard(a, admitted); }},
        {QStringLiteral("preauth"), QStringLiteral("Pre-authorisation"), [this, id] { spawn(this, _loadPre(id)); }, [this, &a] { return _preCard(a); }},
        {QStringLiteral("ipd-history"), QStringLiteral("IPD History"), [this, id] { spawn(this, _loadHistory(id)); },
         [this, &a] { return _historyCard(a); }},
    };
    QList<QWidget *> strip;
    for (const Slot &s : chartSlots) {
        // key and load are copied out of the slot because the slot list is gone once the page is
        // built. A click on the tab already open reads its records again.
        QPushButton *b = _btn(s.label, [this, key = s.key, load = s.load] {
            _chartTab = key;
            redraw();
            if (load)
                load();
        }, BtnStyle{.primary = s.key == _chartTab});
        b->setObjectName(QStringLiteral("chartTab:") + s.key);
        strip << b;
    }
    col->addWidget(flowRow(strip, 4, 4));

    QWidget *card = nullptr;
    // Just the open tab's card is built. The keys differ from each other, so at most one entry
    // matches; a repeated key would build two cards and leave the first without a place on the
    // page.
    for (const Slot &s : chartSlots)
        if (s.key == _chartTab)
            card = s.card();
    if (!card)
        card = column(0); // the other cards come with the chart's own records
    card->setProperty("chartCard", _chartTab);
    // The card sits in a host of its own so that redrawHistoryCard can exchange it without
    // touching the rest. Host and card are remembered for that, and both are set anew on each full
    // draw.
    QWidget *host = column(0);
    columnOf(host)->addWidget(card);
    m_cardHost = host;
    m_cardBody = card;
    col->addWidget(host);
    col->addStretch(1);
    return page;
}

// ---- notes ------------------------------------------------------------------------------------------

QWidget *InpatientScreen::_nursingCard()
{
    QWidget *box = column(10);
    box->setObjectName(QStringLiteral("nursingCard"));
    auto *c = columnOf(box);
    c->addWidget(_head(QStringLiteral("Nursing Notes (%1)").arg(_nursingNotes.size()), Icon::Clipboard, nullptr));
    // The heading above counts the notes held now, so while a first load is running this reads as
    // zero notes until _loadNotes redraws.
    if (_nursingNotes.empty()) {
        c->addWidget(center(QStringLiteral("No nursing notes yet")));
    } else {
        for (const json::object &n : _nursingNotes) {
            QWidget *note = noteBox(4);
            auto *nc = columnOf(note);
            auto *top = new QHBoxLayout;
            top->addWidget(webBadge(J(n)["noteType"].has() ? str(n, "noteType") : QStringLiteral("GENERAL")));
            top->addStretch(1);
            top->addWidget(kitText(createdOf(n), TextRole::Note));
            nc->addLayout(top);
            QLabel *content = kitText(str(n, "content"), TextRole::Body);
            content->setWordWrap(true);
            content->setObjectName(QStringLiteral("noteContent"));
            nc->addWidget(content);
            if (J(n)["authorName"].has())
                nc->addWidget(kitText(QStringLiteral("— ") + str(n, "authorName"), TextRole::Note));
            c->addWidget(note);
        }
    }
    return webCard(box, 16);
}

QWidget *InpatientScreen::_doctorNotesCard(const json::object &admission)
{
    const std::optional<QString> visit = visitOf(admission);
    QWidget *box = column(10);
    box->setObjectName(QStringLiteral("doctorNotesCard"));
    auto *c = columnOf(box);
    // Stays null without a visit, since a clinical note is posted under a visit id. _head leaves
    // the place empty in that case.
    QPushButton *add = nullptr;
    if (visit) {
        add = _btn(QStringLiteral("Add Note"), [this] { spawn(this, _addDoctorNote()); },
                   BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
        add->setObjectName(QStringLiteral("addDoctorNote"));
    }
    c->addWidget(_head(QStringLiteral("Doctor Notes (%1)").arg(_doctorNotes.size()), Icon::Stethoscope, add));
    // The missing visit is tested before the empty list, so the user reads why there are no notes
    // and is not pointed to an "Add Note" button that was not drawn.
    if (!visit) {
        c->addWidget(center(QStringLiteral("No visit linked to this admission. Doctor notes require a linked visit.")));
    } else if (_doctorNotes.empty()) {
        c->addWidget(_empty(Icon::Document, QStringLiteral("No doctor notes yet"),
                            QStringLiteral("Use \"Add Note\" to record clinical progress notes")));
    } else {
        for (const json::object &n : _doctorNotes) {
            QWidget *note = noteBox(4);
            auto *nc = columnOf(note);
            auto *top = new QHBoxLayout;
            top->addWidget(toneBadge(J(n)["noteType"].has() ? str(n, "noteType") : QStringLiteral("PROGRESS"), KitColors::Tones::blue));
            if (J(n)["authorName"].has())
                top->addWidget(kitText(QStringLiteral("Dr. ") + str(n, "authorName"), TextRole::Value));
            top->addStretch(1);
            top->addWidget(kitText(createdOf(n), TextRole::Note));
            nc->addLayout(top);
            if (J(n)["complaint"].has())
                nc->addWidget(kitText(QStringLiteral("Complaint: ") + str(n, "complaint"), TextRole::Hint));
            QLabel *content = kitText(str(n, "content"), TextRole::Body);
            content->setWordWrap(true);
            content->setObjectName(QStringLiteral("noteContent"));
            nc->addWidget(content);
            // Complaint, assessment and plan are each optional and leave no empty label behind;
            // the content line is drawn for every note.
            if (J(n)["assessment"].has()) {
                QLabel *l = kitText(QStringLiteral("Assessment: ") + str(n, "assessment"), TextRole::Warn);
                l->setProperty("tone", QStringLiteral("amber"));
                l->setAttribute(Qt::WA_StyledBackground);
                nc->addWidget(l);
            }
            if (J(n)["plan"].has()) {
                QLabel *l = kitText(QStringLiteral("Plan: ") + str(n, "plan"), TextRole::Success);
                nc->addWidget(l);
            }
            c->addWidget(note);
        }
    }
    return webCard(box, 16);
}

// The part both note dialogs share: the type picker and the main text. It runs again each time the
// dialog body is rebuilt, so what the user has entered lives in the form and not in the page.
void InpatientScreen::_noteFields(QVBoxLayout *c, const std::shared_ptr<NoteForm> &form, const NoteLook &look, std::function<void()> redraw)
{
    // The text field is made on the first pass and reused after that, so its text survives a
    // rebuild. Making a new one each time would empty it at the first keystroke, because typing
    // itself asks for a redraw.
    if (!form->note) {
        form->note = new TextField(look.lines);
        form->note->setObjectName(QString::fromLatin1(look.name));
        // The field is also the context of the connection, so the handler goes when the field
        // does. Each edit redraws the dialog, whose ready test then sees the text typed so far.
        QObject::connect(form->note, &TextField::textChanged, form->note, [redraw] { redraw(); });
    }
    c->addWidget(lbl(QStringLiteral("Note Type")));
    // The handler reads v without a test. That holds as long as the options are plain codes; an
    // entry standing for no choice must not be added here without changing the handler.
    QComboBox *type = _dd(form->type, codes(form->types), [form, redraw](std::optional<QString> v) {
        form->type = *v;
        redraw();
    });
    type->setObjectName(QStringLiteral("noteType"));
    c->addWidget(type);
    c->addWidget(lbl(look.label));
    c->addWidget(form->note);
}

QCoro::Task<void> InpatientScreen::_addNursingNote()
{
    if (!_openAdmission)
        co_return;
    // Taken before the dialog opens, so the note goes to the admission it was started on even if
    // the open chart changes in the meantime.
    const QString admissionId = str(*_openAdmission, "id");
    // The id is kept a second time as it came in the JSON. The text form serves the reload, while
    // the body sends the id back with its original type, so a numeric id stays a number; a missing
    // one is sent as null.
    const json::value admissionIdRaw = J(*_openAdmission)["id"].value() ? *J(*_openAdmission)["id"].value() : json::value();
    auto form = std::make_shared<NoteForm>(NoteForm{.types = kNursingTypes, .type = QStringLiteral("GENERAL")});
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *page = column(6);
        _noteFields(columnOf(page), form, NoteLook{"nursingNote", 4, QStringLiteral("Note")}, redraw);
        return page;
    };
    Action save = [this, form, admissionId, admissionIdRaw]() -> QCoro::Task<void> {
        // Built when Save is pressed, from the form as it stands then. nurseId comes from the
        // signed-in user's token and is null when the token yields no user id.
        json::object body{{"admissionId", admissionIdRaw},
                          {"nurseId", userIdFromToken(api()->accessToken()) ? json::value(userIdFromToken(api()->accessToken())->toStdString()) : json::value()},
                          {"noteType", form->type.toStdString()},
                          {"content", form->note->text().toStdString()}};
        // The inner task gets its own copies of the body and the id, since it goes on after the
        // save handler has returned. The post is handed over together with the reload that brings
        // the new note into the list.
        return discarded(_run([this, body, admissionId]() -> QCoro::Task<void> {
            return _sendThenLoad(call(QStringLiteral("POST"), ApiPath("/api/nursing-notes"), json::value(body)),
                                 [this, admissionId] { return _loadNotes(admissionId); });
        }, QStringLiteral("Note added")));
    };
    // The last argument is the form's readiness test. It holds the form by shared pointer, as do
    // the body and the save action, so the form lives as long as one of them does.
    auto shown = guarded(this, _dialog(QStringLiteral("Add Nursing Note"), body, QStringLiteral("Save Note"), save, false,
                                       [form] { return form->ready(); }));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_addDoctorNote()
{
    if (!_openAdmission)
        co_return;
    const std::optional<QString> visit = visitOf(*_openAdmission);
    // The button is not drawn without a visit, but the admission is read again here, and the post
    // path below uses the id without another test.
    if (!visit)
        co_return;
    // Adds two fields to the common form, so _noteFields can work on it as a NoteForm. The
    // readiness test comes from NoteForm, which knows nothing of these two, so an empty assessment
    // or plan does not hold back the save.
    struct Form : NoteForm
    {
        QPointer<TextField> assessment, plan;
    };
    auto form = std::make_shared<Form>();
    form->types = kDoctorTypes;
    form->type = QStringLiteral("PROGRESS");
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        // The note field tells whether this is the first pass. The two extra fields must be made
        // before _noteFields runs, because that call creates the note; afterwards this test would
        // fail and both would stay null.
        if (!form->note) {
            form->assessment = new TextField(2);
            form->assessment->setObjectName(QStringLiteral("doctorAssessment"));
            form->plan = new TextField(2);
            form->plan->setObjectName(QStringLiteral("doctorPlan"));
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        _noteFields(c, form, NoteLook{"doctorNote", 3, QStringLiteral("Note *")}, redraw);
        c->addWidget(lbl(QStringLiteral("Assessment")));
        c->addWidget(form->assessment);
        c->addWidget(lbl(QStringLiteral("Plan")));
        c->addWidget(form->plan);
        return page;
    };
    Action save = [this, form, visit]() -> QCoro::Task<void> {
        // Assessment and plan are sent as typed, which means as empty text when left blank.
        json::object body{{"noteType", form->type.toStdString()},
                          {"content", form->note->text().toStdString()},
                          {"assessment", form->assessment->text().toStdString()},
                          {"plan", form->plan->text().toStdString()}};
        return discarded(_run([this, body, visit]() -> QCoro::Task<void> {
            return _sendThenLoad(call(QStringLiteral("POST"), ApiPath("/api/visits/{}/clinical-notes", *visit), json::value(body)),
                                 [this, visitId = *visit] { return _loadDoctorNotes(visitId); });
        }, QStringLiteral("Doctor note saved")));
    };
    auto shown = guarded(this, _dialog(QStringLiteral("Add Doctor Note"), body, QStringLiteral("Save Note"), save, false,
                                       [form] { return form->ready(); }));
    co_await std::move(shown);
}

void InpatientScreen::refreshHistory()
{
    // A keystroke in a filter changes the shown card in place; anything else draws it anew.
    if (!_openAdmission || _chartTab != QLatin1String("ipd-history") || !m_historyView.count)
        return redraw();
    // Reached when the history tab is open and its count label still exists, which shows that the
    // card is in place and its filter fields can be read.
    fillHistory();
}

// ---- imported history -------------------------------------------------------------------------------

QLabel *InpatientScreen::_historySection(QVBoxLayout *c, bool empty, const QString &emptyText, const QString &noMatchText)
{
    // Loading is tested before emptiness, because _loadHistory empties the lists as it starts and
    // they would otherwise pass for a finished search without records.
    if (_historyLoading) {
        c->addWidget(center(QStringLiteral("Loading...")));
        return nullptr;
    }
    if (empty) {
        c->addWidget(center(emptyText));
        return nullptr;
    }
    // Tells the caller that there are records to show: it builds a table on a label and skips it
    // on null. The label is placed now, and fillHistory shows or hides it as the filters change.
    QLabel *noMatch = center(noMatchText);
    c->addWidget(noMatch);
    return noMatch;
}

QWidget *InpatientScreen::_historyCard(const json::object &admission)
{
    // Drops the pointers into the previous card. A section without records sets no table pointer,
    // and fillHistory takes that as nothing to fill, so old entries must not linger here.
    m_historyView = HistoryView();
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("historyCard"));
    auto *pc = columnOf(page);

    // The first eight characters of the id in capitals serve as a readable number: an id starting
    // 3f9a1c2e-77 shows as 3F9A1C2E.
    const QString internal = str(admission, "id").left(8).toUpper();
    QWidget *one = column(8);
    auto *c1 = columnOf(one);
    QString heading = QStringLiteral("Clinical Timeline — Admission No: ") + _legacyAdmNo.value_or(internal);
    QWidget *note = nullptr;
    // With a legacy number in the heading, the internal one moves to the small text on the right;
    // without it the internal number is already the heading and is not repeated.
    if (_legacyAdmNo)
        note = kitText(QStringLiteral("  (internal: ") + internal + QLatin1Char(')'), TextRole::Note);
    c1->addWidget(_head(heading, Icon::Clock, note));
    c1->addWidget(kitText(QStringLiteral("IPD medications and consumables imported for this admission's visit"), TextRole::Hint));

    auto *band = new QWidget;
    band->setProperty("kit", QStringLiteral("filterBand"));
    band->setAttribute(Qt::WA_StyledBackground);
    auto *bh = new QHBoxLayout(band);
    const auto filter = [](const QString &label, TextField *field) {
        QWidget *box = column(4);
        columnOf(box)->addWidget(kitText(label, TextRole::Note));
        field->setFixedWidth(150);
        columnOf(box)->addWidget(field);
        return box;
    };
    // The fields are handed over as members, not as new widgets, so the text typed in them carries
    // over from one card to the next.
    bh->addWidget(filter(QStringLiteral("Round No"), _tf(_historyRound, TfStyle{.hint = QStringLiteral("e.g. 3")})));
    bh->addWidget(filter(QStringLiteral("From Date"), _tf(_historyFrom, TfStyle{.date = true})));
    bh->addWidget(filter(QStringLiteral("To Date"), _tf(_historyTo, TfStyle{.date = true})));
    bh->addWidget(filter(QStringLiteral("Legacy Adm No"), _tf(_historyLegacy, TfStyle{.hint = QStringLiteral("e.g. A-1234")})));
    QPushButton *clear = _btn(QStringLiteral("Clear filters"), [this] {
        for (TextField *t : {_historyRound.data(), _historyFrom.data(), _historyTo.data(), _historyLegacy.data()}) {
            // Each setText would otherwise announce a change and refresh the card with some of the
            // filters still set. Blocked, the four are emptied quietly and one redraw follows.
            const QSignalBlocker quiet(t);
            t->setText(QString());
        }
        redraw();
    });
    clear->setObjectName(QStringLiteral("clearFilters"));
    clear->setFlat(true);
    bh->addWidget(clear, 0, Qt::AlignBottom);
    QLabel *count = kitText(QString(), TextRole::Note);
    // Left empty here; fillHistory writes the text and decides whether it is shown.
    count->setObjectName(QStringLiteral("historyCount"));
    bh->addWidget(count, 0, Qt::AlignBottom);
    bh->addStretch(1);
    c1->addWidget(band);
    m_historyView.clear = clear;
    m_historyView.count = count;

    if (QLabel *noMatch = _historySection(c1, _historyItems->empty(),
                                          QStringLiteral("No imported IPD medication or consumable records found for this admission"),
                                          QStringLiteral("No items match the current filters"))) {
        m_historyView.noMatch = noMatch;
        // A painted table: an import of thousands of items costs no widget per cell. Its rows
        // are places in the loaded list, and what the filters read was worked out at load.
        const auto badge = [](std::function<QString(const json::object &)> text, std::function<KitColors::Tone(const QString &)> tone) {
            // The same text function gives the badge its words and picks its colours, so the two
            // cannot disagree for a record.
            return Column{.header = QString(), .text = text, .kind = CellKind::Badge,
                          .badgeColors = [text, tone](const json::object &r) {
                              const KitColors::Tone t = tone(text(r));
                              return QPair<QColor, QColor>(t.bg, t.fg);
                          }};
        };
        const auto cellOf = [](const char *key) {
            // The key is captured as a bare pointer, not as a copy. The callers pass string
            // literals, which last for the whole run; a temporary string would be gone by the time
            // a cell is painted.
            return [key](const json::object &r) { return J(r)[key].has() ? J(r)[key].str() : QStringLiteral("—"); };
        };
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("ROUND"), .flex = 1, .text = [](const json::object &r) {
            // The round is the third of the parts that _noteParts yields for the record. Fewer
            // than three parts, or an empty third one, shows a dash.
            const QStringList parts = _noteParts(r);
            return parts.size() >= 3 && !parts[2].isEmpty() ? parts[2] : QStringLiteral("—");
        }};
        // The record's place in the loaded list finds what was read of it at load; a record of
        // an older list (a table about to go) is read again.
        Column type = badge([this](const json::object &r) {
                                const HistoryKeys *k = keysOf(r, true);
                                return k ? k->type : itemKeys(r).type;
                            },
                            [](const QString &) { return KitColors::Tone{KitColors::white, KitColors::ink}; });
        type.header = QStringLiteral("TYPE");
        type.flex = 2;
        columns << type;
        columns << Column{.header = QStringLiteral("ITEM"), .flex = 3, .text = cellOf("drug_name"), .bold = true};
        columns << Column{.header = QStringLiteral("DOSAGE"), .flex = 2, .text = cellOf("dosage"),
                          .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }};
        columns << Column{.header = QStringLiteral("QTY"), .flex = 1, .text = cellOf("quantity")};
        columns << Column{.header = QStringLiteral("UNIT PRICE"), .flex = 2, .text = [](const json::object &r) {
            return J(r)["unit_price"].has() ? _fmt(jn(J(r)["unit_price"].value())) : QStringLiteral("—");
        }};
        Column status = badge([this](const json::object &r) {
            const HistoryKeys *k = keysOf(r, true);
            return k ? k->status : itemKeys(r).status;
        }, [](const QString &st) {
            // Every status other than DISPENSED and CANCELLED falls to the last tone, so one that
            // is new to this screen still gets a badge.
            return st == QLatin1String("DISPENSED") ? KitColors::Tones::imagingDone
                   : st == QLatin1String("CANCELLED") ? KitColors::Tones::redDeep
                                                      : KitColors::Tones::imagingRequested;
        });
        status.header = QStringLiteral("STATUS");
        status.flex = 2;
        columns << status;
        // The local day read at load: no date read again as rows are measured and painted.
        columns << Column{.header = QStringLiteral("DATE"), .flex = 2, .text = [this](const json::object &r) {
            const HistoryKeys *k = keysOf(r, true);
            return k ? numericDay(k->day) : numericDate(J(r)["created_at"].value());
        }};
        if (m_itemsLegacy)
            columns << Column{.header = QStringLiteral("LEGACY ADM NO"), .flex = 2, .text = cellOf("legacy_admission_no")};
        // Created without rows: fillHistory, called at the end of this method, hands over the
        // shared list together with the positions that pass the filters.
        RecordsTable *table = this->table(columns, {}, TableOptions{.head = KitColors::page});
        table->setObjectName(QStringLiteral("historyItems"));
        table->setFitToRows(false);
        c1->addWidget(table);
        m_historyView.itemsTable = table;
    }
    pc->addWidget(webCard(one, 16));

    QWidget *two = column(8);
    auto *c2 = columnOf(two);
    QWidget *head = _head(QString(), Icon::Theatre, nullptr);
    // The heading is made with an empty title and found again by name, because its text holds a
    // count that changes with the filters.
    m_historyView.bookingsHead = head->findChild<QLabel *>(QStringLiteral("cardHeading"));
    c2->addWidget(head);
    QLabel *sub = kitText(QString(), TextRole::Hint);
    sub->setObjectName(QStringLiteral("bookingsLine"));
    c2->addWidget(sub);
    m_historyView.bookingsLine = sub;
    if (QLabel *noMatch = _historySection(c2, _historyTheatre->empty(),
                                          QStringLiteral("No theatre or procedure records linked to this admission"),
                                          QStringLiteral("No theatre bookings match the current filters"))) {
        m_historyView.noBookingMatch = noMatch;
        const auto tonePair = [](const KitColors::Tone &t) { return QPair<QColor, QColor>(t.bg, t.fg); };
        QList<Column> columns{
            Column{.header = QStringLiteral("PROCEDURE"), .flex = 3, .text = [](const json::object &r) {
                return J(r)["procedure_name"].has() ? str(r, "procedure_name") : QStringLiteral("Imported Procedure");
            }, .bold = true},
            Column{.header = QStringLiteral("THEATRE"), .flex = 2,
                   .text = [](const json::object &r) { return J(r)["theatre_name"].has() ? str(r, "theatre_name") : QStringLiteral("—"); },
                   .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            Column{.header = QStringLiteral("SURGEON"), .flex = 2,
                   .text = [](const json::object &r) { return J(r)["surgeon_name"].has() ? str(r, "surgeon_name") : QStringLiteral("—"); }},
            Column{.header = QStringLiteral("DATE"), .flex = 2, .text = [this](const json::object &r) {
                const HistoryKeys *k = keysOf(r, false);
                return k ? numericDay(k->day) : numericDate(J(r)["scheduled_for"].value());
            }},
            Column{.header = QStringLiteral("STATUS"), .flex = 2, .text = [](const json::object &r) { return str(r, "status"); },
                   .kind = CellKind::Badge, .badgeColors = [tonePair](const json::object &r) {
                       const QString st = str(r, "status");
                       return tonePair(st == QLatin1String("COMPLETED") ? KitColors::Tones::imagingDone
                                       : st == QLatin1String("CANCELLED") ? KitColors::Tones::redDeep
                                       : st == QLatin1String("IN_PROGRESS") ? KitColors::Tones::imagingScheduled
                                                                             : KitColors::Tones::imagingRequested);
                   }},
        };
        // The column appears when at least one booking has a legacy number; the rest then show a
        // dash in it.
        if (m_bookingsLegacy)
            columns << Column{.header = QStringLiteral("LEGACY ADM NO"), .flex = 2, .text = [](const json::object &r) {
                return J(r)["legacy_admission_no"].has() ? str(r, "legacy_admission_no") : QStringLiteral("—");
            }};
        RecordsTable *table = this->table(columns, {}, TableOptions{.head = KitColors::page});
        table->setObjectName(QStringLiteral("historyBookings"));
        c2->addWidget(table);
        m_historyView.bookingsTable = table;
    }
    pc->addWidget(webCard(two, 16));
    // Has to come last: it reads the four filter fields and fills the labels and tables registered
    // above. Before this call the tables have no rows and the no-match lines are not yet hidden.
    fillHistory();
    return page;
}

// Finds what setHistory worked out for a record, so that painting a cell does not parse it again.
// The flag chooses the list, true for items and false for bookings. The pointer leads into the key
// vector and is good until the next setHistory, so use it at once and do not keep it.
const HistoryKeys *InpatientScreen::keysOf(const json::object &record, bool item) const
{
    const Records &list = item ? *_historyItems : *_historyTheatre;
    const std::vector<HistoryKeys> &keys = item ? m_itemKeys : m_bookingKeys;
    const std::optional<size_t> place = placeIn(list, record);
    // Null when the record is not in the current list or when keys and list differ in length,
    // which would make a position meaningless. Callers then read the record itself.
    return place && keys.size() == list.size() ? &keys[*place] : nullptr;
}

// Applies the filters to the loaded records and updates the shown card in place, without building
// widgets. It serves both the fresh card and each later change in a filter, so whatever depends on
// the filters belongs here and not in _historyCard.
void InpatientScreen::fillHistory()
{
    const HistoryFilters f{_historyRound->text(), _historyFrom->text(), _historyTo->text(), _historyLegacy->text()};
    // The normalized copy is made once and used for matching, while the filters as typed decide
    // whether the count and the clear button are shown.
    const HistoryFilters wanted = f.normalized();
    std::vector<int> items, bookings;
    // Collects positions and not records, in the order of the loaded list: if records 0 and 2 of
    // three pass, the table gets {0, 2}. The last argument tells keysPass whether it looks at an
    // item or at a booking.
    for (size_t i = 0; i < m_itemKeys.size(); ++i)
        if (keysPass(m_itemKeys[i], wanted, true))
            items.push_back(int(i));
    for (size_t i = 0; i < m_bookingKeys.size(); ++i)
        if (keysPass(m_bookingKeys[i], wanted, false))
            bookings.push_back(int(i));
    HistoryView &v = m_historyView;
    const qsizetype total = qsizetype(_historyItems->size());
    if (v.clear)
        v.clear->setVisible(f.any());
    if (auto *count = qobject_cast<QLabel *>(v.count.data())) {
        // The plural follows the total and not the matches, so one match among seven reads "1 of 7
        // items".
        count->setText(QStringLiteral("%1 of %2 item%3").arg(items.size()).arg(total).arg(plural(total)));
        count->setVisible(f.any());
    }
    if (auto *table = qobject_cast<RecordsTable *>(v.itemsTable.data())) {
        // Counted before the positions are moved into the table, since the vector must not be
        // relied on afterwards for the height and the visibility.
        const int n = int(items.size());
        table->setRows(_historyItems, std::move(items));
        // The height is 40 plus 36 for each row, with a ceiling of 520: 5 rows give 220, 13 give
        // 508, and 14 would need 544 and so stay at 520.
        table->setFixedHeight(std::min(40 + 36 * n, 520));
        table->setVisible(n > 0);
        // Table and message take turns, so one of them is visible at a time.
        if (v.noMatch)
            v.noMatch->setVisible(n == 0);
    }
    const qsizetype all = qsizetype(_historyTheatre->size()), shown = qsizetype(bookings.size());
    // Without a narrowing filter the heading shows the plain total, such as (5); once bookings are
    // left out it shows both, such as (2 of 5).
    const QString counted = shown == all ? QString::number(all) : QStringLiteral("%1 of %2").arg(shown).arg(all);
    if (auto *head = qobject_cast<QLabel *>(v.bookingsHead.data()))
        head->setText(QStringLiteral("Theatre / Procedure Bookings (") + counted + QLatin1Char(')'));
    // The suffix depends on datesOrLegacy() and not on any(), which the item count above uses, so
    // the two lines can differ on whether filters are in force.
    if (auto *line = qobject_cast<QLabel *>(v.bookingsLine.data()))
        line->setText(QStringLiteral("Procedures and theatre operations linked to this admission's visit") +
                      (f.datesOrLegacy() ? QStringLiteral(" — filters applied") : QString()));
    if (auto *table = qobject_cast<RecordsTable *>(v.bookingsTable.data())) {
        const int n = int(bookings.size());
        // Same steps as for the items, with the positions moved in after counting; here they point
        // into the bookings list, so the two vectors must not be exchanged.
        table->setRows(_historyTheatre, std::move(bookings));
        table->setFixedHeight(std::min(40 + 36 * n, 520));
        table->setVisible(n > 0);
        if (v.noBookingMatch)
            v.noBookingMatch->setVisible(n == 0);
    }
}
