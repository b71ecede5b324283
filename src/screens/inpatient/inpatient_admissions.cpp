// Admitting a patient, the current and past admissions, and opening a chart.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/patient_picker.h"
#include "kit/palette.h"
#include "kit/screen_search.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"
#include "screens/inpatient/ward_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


using namespace InpatientRules;

namespace {

// Admits a patient, lists current and past admissions, and opens or closes one patient's chart.
// The admit dialog gathers patient, ward and bed in one shared form, posts the admission, then
// reloads the admissions and the wards. Both tabs draw the loaded records through card lists that
// are built once and put into each new page, so a redraw doesn't rebuild them. Tapping a card
// opens the chart: the last chart's state is cleared, m_chartGen is raised so that late replies
// can be told apart, and the notes and urgent flag are loaded.
QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// An empty field is sent as JSON null rather than "". The text isn't trimmed, so a single space
// still goes out as a space.
json::value textOrNull(const QString &t) { return t.isEmpty() ? json::value() : json::value(t.toStdString()); }

// Absence alone becomes null here: an optional that holds an empty string is sent as "", unlike in
// textOrNull.
json::value optText(const std::optional<QString> &t) { return t ? json::value(t->toStdString()) : json::value(); }

// The row text of the admit dialog's patient search: "Ann", "Bo" and "P7" give "Ann Bo — P7". Once
// a patient is picked, the field shows the name without the code.
QString patientLine(const json::object &p)
{
    return str(p, "firstName") + QLatin1Char(' ') + str(p, "lastName") + QStringLiteral(" — ") + str(p, "patientCode");
}

} // namespace

// Adds the ward list and, once a ward is chosen, its beds to the caller's column. It runs again on
// each redraw and reads the choice back from the form, so the form, not the combo boxes, holds the
// state. The look supplies labels, object names and what else happens when a ward is picked.
void InpatientScreen::_wardAndBed(QVBoxLayout *c, const std::shared_ptr<WardBedForm> &form, const WardBedLook &look)
{
    c->addWidget(lbl(look.wardLabel));
    Options wards;
    for (const json::object &w : _wards)
        wards.append({str(w, "id"), look.wardText(w)});
    QComboBox *ward = _dd(form->wardId, wards, wardChoice(this, form, look.also), QStringLiteral("Select ward"));
    ward->setObjectName(look.wardName);
    c->addWidget(ward);
    // Beds belong to a ward, so without one there is neither a bed list nor a "no beds" message.
    if (!form->wardId)
        return;
    c->addWidget(lbl(look.bedLabel));
    // With no free beds, bedListWhenNone decides whether an empty bed list is still drawn above
    // the error text or the error text stands alone.
    if (!form->beds.empty() || look.bedListWhenNone) {
        Options beds;
        for (const json::object &b : form->beds)
            beds.append({str(b, "id"), QStringLiteral("Bed ") + str(b, "bedNumber")});
        // The handler shares ownership of the form, so the form lives as long as this combo box
        // can call it. The choice is stored before the redraw, because the redraw reads it.
        QComboBox *bed = _dd(form->bedId, beds, [form](std::optional<QString> v) {
            form->bedId = v;
            (*form->redraw)();
        }, QStringLiteral("Select bed"));
        bed->setObjectName(look.bedName);
        c->addWidget(bed);
    }
    if (form->beds.empty()) {
        QLabel *none = kitText(QStringLiteral("No available beds in this ward"), TextRole::Error);
        none->setObjectName(QStringLiteral("noBeds"));
        c->addWidget(none);
    }
}

// Looks in three places, in this order: the name on the admission itself, the loaded ward with the
// same id, then the caller's fallback. An admission without a wardName therefore depends on _wards
// having been loaded.
QString InpatientScreen::wardNameOf(const json::object &admission, const QString &fallback) const
{
    if (J(admission)["wardName"].has())
        return str(admission, "wardName");
    for (const json::object &w : _wards)
        if (str(w, "id") == str(admission, "wardId"))
            return str(w, "name");
    return fallback;
}

// ---- Admit Patient --------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_admit()
{
    // Shared by the dialog's body, its check, its action and any visit lookup in flight. The
    // widgets are held by QPointer, which turns null when Qt deletes them, so the form doesn't own
    // them. The ids stay empty until a choice is made.
    struct Form : WardBedForm
    {
        QPointer<PatientPicker> search;
        QPointer<TextField> diagnosis, rate;
        std::optional<QString> patientId, visitId;
        std::optional<json::object> activeVisit;
    };
    auto form = std::make_shared<Form>();
    // Called for the first drawing and for each redraw. The page is new each time, while the
    // picker and text fields come from the form.
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        *form->redraw = redraw;
        // The picker and both text fields are made on the first pass and reused afterwards. Making
        // them again on each redraw would lose what was typed.
        if (!form->search) {
            PatientPicker::Options options;
            options.hint = QStringLiteral("Search by name or code...");
            options.line = patientLine;
            options.chosenText = [](const json::object &p) { return str(p, "firstName") + QLatin1Char(' ') + str(p, "lastName"); };
            // The site is read when the search runs, not when the dialog opens. The screen arrives
            // as a parameter, so the coroutine doesn't lean on the lambda's captures.
            form->search = new PatientPicker(searchThrough(this, [](InpatientScreen *screen, QString typed) -> QCoro::Task<Records> {
                auto read = screen->call(QStringLiteral("GET"), ApiPath("/api/patients"),
                                         Query{{QStringLiteral("q"), typed}, {QStringLiteral("siteId"), screen->siteValue()}});
                co_return rows(co_await std::move(read), {QStringLiteral("patients"), QStringLiteral("data"), QStringLiteral("items")});
            }), options);
            form->search->setObjectName(QStringLiteral("admitPicker"));
            form->search->lineEdit()->setObjectName(QStringLiteral("admitSearch"));
            // Clearing the id is enough to stop the dialog being accepted. The next pick drops the
            // earlier patient's visit before anything can be sent with it.
            form->search->setOnUnpicked([form] { form->patientId.reset(); });
            form->search->setOnPicked([this, form](const json::object &p) {
                // The new id is stored and the old visit dropped before the redraw and before the
                // lookup. The old banner goes at once, and the reply below is compared with the id
                // that now counts.
                form->patientId = str(p, "id");
                form->activeVisit.reset();
                form->visitId.reset();
                (*form->redraw)();
                // The lookup gets its state as parameters, which are copied into the coroutine.
                // Captures would die with this temporary lambda while the request is still
                // waiting.
                spawn(this, [](InpatientScreen *self, std::shared_ptr<Form> f, QString patientId) -> QCoro::Task<void> {
                    auto read = outcome(self, self->call(QStringLiteral("GET"), ApiPath("/api/patients/{}/active-visit", patientId),
                                                         Query{{QStringLiteral("siteId"), self->siteValue()}}));
                    // A failed lookup is silent and leaves visitId empty: the admission can still
                    // be made, just without a linked visit. The failure is tested first because
                    // the value is read right after it.
                    auto got = co_await std::move(read);
                    // A visit counts only for the patient still chosen.
                    if (got.failure || f->patientId != patientId || !J(*got.value)["id"].has())
                        co_return;
                    f->activeVisit = *got.value;
                    f->visitId = str(*got.value, "id");
                    // Calling an empty std::function throws, so it is tested first: the reply may
                    // come long after the pick.
                    if (*f->redraw)
                        (*f->redraw)();
                }(this, form, str(p, "id")));
            });
            form->diagnosis = new TextField(1);
            form->diagnosis->setObjectName(QStringLiteral("admitDiagnosis"));
            form->rate = new TextField(1);
            form->rate->setObjectName(QStringLiteral("admitRate"));
            // A hint for on-screen keyboards, not a check: the text is sent as it stands in the
            // field.
            if (form->rate->lineEdit())
                form->rate->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Search Patient *")));
        c->addWidget(form->search);
        if (form->activeVisit) {
            QLabel *banner = kitText(QStringLiteral("Active visit detected: ") + str(*form->activeVisit, "visitCode") + QStringLiteral(" (") +
                                         str(*form->activeVisit, "status") + QStringLiteral(") — will be linked to this admission"),
                                     TextRole::Body);
            banner->setObjectName(QStringLiteral("activeVisit"));
            banner->setProperty("tone", QStringLiteral("info"));
            banner->setAttribute(Qt::WA_StyledBackground);
            banner->setWordWrap(true);
            c->addWidget(banner);
        }
        // The ward's own daily rate fills the rate field.
        _wardAndBed(c, form, WardBedLook{.wardLabel = QStringLiteral("Ward *"),
                                         .wardName = QStringLiteral("admitWard"),
                                         .bedLabel = QStringLiteral("Bed *"),
                                         .bedName = QStringLiteral("admitBed"),
                                         .wardText = [](const json::object &w) {
                                             QString label = str(w, "name") + QStringLiteral(" (") + str(w, "wardType") + QLatin1Char(')');
                                             // A ward with no positive rate is listed by name and
                                             // type alone, so a rate of 0 doesn't appear as a
                                             // price.
                                             const Money rate = jmoney(J(w)["dailyRate"].value());
                                             if (rate.isPositive())
                                                 label += QStringLiteral(" — ") + _fmt(rate) + QStringLiteral(" UGX/day");
                                             return label;
                                         },
                                         .bedListWhenNone = true,
                                         .also = [this, form](const QString &wardId) {
                                             // Looks the ward up again by id, since the choice
                                             // brings nothing else. The first match settles it,
                                             // and its rate replaces whatever was typed. A ward
                                             // without a dailyRate leaves the field's text
                                             // unchanged.
                                             for (const json::object &w : _wards)
                                                 if (str(w, "id") == wardId) {
                                                     if (J(w)["dailyRate"].has())
                                                         form->rate->setText(str(w, "dailyRate"));
                                                     break;
                                                 }
                                         }});
        c->addWidget(lbl(QStringLiteral("Admission Diagnosis")));
        c->addWidget(form->diagnosis);
        c->addWidget(lbl(QStringLiteral("Daily Rate (UGX)")));
        c->addWidget(form->rate);
        return page;
    };
    // Reads the three ids without testing them: the accepts check below has already refused a form
    // that lacks one. Call it from elsewhere and that check must come along.
    Action admit = [this, form]() -> QCoro::Task<void> {
        // Built in full before the request starts, so later changes to the form can't alter what
        // is sent. The rate travels as typed text, and an empty rate or diagnosis as null.
        json::object body{{"patientId", form->patientId->toStdString()},
                          {"siteId", optText(_site)},
                          {"wardId", form->wardId->toStdString()},
                          {"bedId", form->bedId->toStdString()},
                          {"admittingDoctorId", optText(userIdFromToken(api()->accessToken()))},
                          {"diagnosis", textOrNull(form->diagnosis->text())},
                          {"dailyRate", textOrNull(form->rate->text())},
                          {"visitId", optText(form->visitId)},
                          {"status", "ADMITTED"}};
        return discarded(_run([this, body]() -> QCoro::Task<void> {
            return [](InpatientScreen *self, json::object sent) -> QCoro::Task<void> {
                auto posting = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/admissions"), json::value(sent)));
                co_await std::move(posting);
                // The reloads wait for the post, so they can contain the new admission. Both are
                // created before either is awaited, so one needn't finish before the other is
                // asked for. Wards are included because a bed has just been taken.
                auto adms = guarded(self, self->_loadAdms());
                auto wards = guarded(self, self->_loadWards());
                co_await std::move(adms);
                co_await std::move(wards);
                // The dashboard's figures are read again just when that tab is showing.
                if (self->_tab == QLatin1String("dashboard")) {
                    auto dash = guarded(self, self->_loadDash());
                    co_await std::move(dash);
                }
            }(this, body);
        }, QStringLiteral("Patient admitted"),
                                    WriteCheck{.what = QStringLiteral("the admission"),
                                               .find = [this, ward = *form->wardId, bed = *form->bedId, patient = *form->patientId] {
                                                   // Uses copies of the ids taken when the write was
                                                   // set up, so the check asks about the admission that
                                                   // was sent, whatever the form holds by then.
                                                   return _findAdmitted(ward, bed, patient);
                                               }}));
    };
    // The choices are checked while the dialog is still open: a missing one keeps what was typed.
    DialogOptions options;
    options.width = 480;
    // Diagnosis and rate are optional. The three ids are required, because the action above
    // dereferences them.
    options.accepts = [this, form] {
        if (form->patientId && form->wardId && form->bedId)
            return true;
        toast(QStringLiteral("Error: Select patient, ward and bed"));
        return false;
    };
    auto shown = guarded(this, dialog(QStringLiteral("Admit Patient"), body, QStringLiteral("Admit Patient"), admit, options));
    co_await std::move(shown);
}

// Answers whether an admission was saved: true if the bed holds this patient, false if the bed is
// still AVAILABLE, nothing if neither is clear. For patient p4, a bed that is taken by p9 gives no
// answer, and so does a bed missing from the ward's list.
QCoro::Task<std::optional<bool>> InpatientScreen::_findAdmitted(QString wardId, QString bedId, QString patientId)
{
    // The bed tells: the patient's once the admission is saved, still free when it is not.
    auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/wards/{}/beds", wardId)));
    const Records beds = rows(co_await std::move(reading));
    for (const json::object &bed : beds) {
        if (str(bed, "id") != bedId)
            continue;
        // Status comes before the patient: an AVAILABLE bed counts as not saved even if it still
        // carries a patientId.
        if (str(bed, "status") == QLatin1String("AVAILABLE"))
            co_return false;
        if (str(bed, "patientId") == patientId)
            co_return true;
    }
    co_return std::nullopt;
}

// ---- Current Admissions ---------------------------------------------------------------------------

QWidget *InpatientScreen::_admissionsTab()
{
    // Returns before the list is touched, so a card list built earlier stays in m_currentList for
    // when there are admissions again.
    if (_admissions->empty()) {
        QLabel *none = center(QStringLiteral("No current admissions"));
        none->setObjectName(QStringLiteral("noAdmissions"));
        return webCard(none, 24);
    }
    // Built on the first non-empty drawing, then placed into the new page of each later one.
    if (!m_currentList)
        m_currentList = currentList();
    // The cast gives null for another type and isn't tested, so m_currentList must hold just what
    // currentList() returns. The height follows the cards up to 640: 200 stays 200, 900 becomes
    // 640.
    auto *list = qobject_cast<CardList *>(m_currentList.data());
    // The list scrolls within its own height: thousands of admissions are painted, not built.
    list->setFixedHeight(std::min(list->cardsHeight(), 640));
    QWidget *box = column(0);
    columnOf(box)->addWidget(list);
    // Qt hides a widget when it gets a new parent, and the kept list has just moved into this box.
    list->show();
    return box;
}

// The current admissions' cards, over places in the loaded list (filled again on each load).
QWidget *InpatientScreen::currentList()
{
    CardSpec spec;
    spec.title = [](const json::object &a) {
        // A record without a name is titled by its patientId, so the card still tells whose it is.
        QString title = J(a)["patientName"].has() ? str(a, "patientName") : str(a, "patientId");
        if (J(a)["patientCode"].has())
            title += QStringLiteral(" (") + str(a, "patientCode") + QLatin1Char(')');
        return title;
    };
    // The ward is looked up when the lines are asked for, not when the list is built, so ward
    // names loaded later are used too.
    spec.lines = [this](const json::object &a) {
        QString ward = QStringLiteral("Ward: ") + wardNameOf(a, QStringLiteral("—"));
        if (J(a)["bedNumber"].has())
            ward += QStringLiteral(" · Bed ") + str(a, "bedNumber");
        QStringList lines{ward, QStringLiteral("Admitted: ") + numericDate(J(a)["admissionDate"].value())};
        if (J(a)["doctorName"].has())
            lines << QStringLiteral("Dr. ") + str(a, "doctorName");
        if (J(a)["diagnosis"].has())
            lines << QStringLiteral("Dx: ") + str(a, "diagnosis");
        return lines;
    };
    // The most that the lines above can give: ward and date are always there, doctor and diagnosis
    // may follow.
    spec.lineCount = 4;
    spec.fitLines = false; // cards of one height: thousands are laid out without measuring each
    // The stay so far as each card is painted: the list outlives a redraw.
    spec.pills = [this](const json::object &a) {
        QList<Pill> pills{Pill{str(a, "status"), KitColors::ink, KitColors::white, false, {}}};
        // Without a positive rate there is no cost to show, so the card keeps its status pill
        // alone.
        const Money rate = jmoney(J(a)["dailyRate"].value());
        if (rate.isPositive())
            pills << Pill{stayText(a, now()), KitColors::Tones::amber.bg, KitColors::Tones::amber.fg, false, {}};
        return pills;
    };
    spec.onTap = [this](int, const json::object &a) { _open(a); };
    auto *list = new CardList(spec);
    list->setObjectName(QStringLiteral("currentAdmissions"));
    list->setRows(_admissions);
    return list;
}

// Days stayed up to the given instant, with their cost: 3 days at 20000 a day come to 60000. The
// caller passes the instant, so the text depends on nothing but its arguments. The product is
// taken in decimal, not in floating point.
QString InpatientScreen::stayText(const json::object &a, const QDateTime &at)
{
    const Money rate = jmoney(J(a)["dailyRate"].value());
    const qint64 d = _days(a, at);
    return QStringLiteral("%1 day%2 · UGX %3  @ %4/day").arg(d).arg(plural(d)).arg(_fmt(rate.times(Decimal(d)))).arg(_fmt(rate));
}

// ---- Past Admissions ------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_pickPast(bool from)
{
    // Picks which end of the range is being edited. The choice is made again after the wait, so no
    // reference is used across it.
    QString &stored = from ? _pastFrom : _pastTo;
    auto picking = guarded(this, pickDate(stored));
    // An empty result means that no date was picked, and the filter stays as it was. A picked date
    // is stored and drawn on its button, but the list isn't loaded again until Search is pressed.
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked)
        co_return;
    (from ? _pastFrom : _pastTo) = *picked;
    redraw();
}

// Draws the filters first, so they stay usable in each state below: loading, nothing found, or the
// list with its count.
QWidget *InpatientScreen::_pastTab()
{
    QWidget *page = column(12);
    page->setObjectName(QStringLiteral("pastTab"));
    auto *col = columnOf(page);
    // Judged from the fields as they stand at this drawing. It decides whether Clear is offered
    // and whether the empty message mentions filters.
    const bool filtered = !_pastSearch->text().isEmpty() || !_pastFrom.isEmpty() || !_pastTo.isEmpty();
    auto *filters = new QWidget;
    auto *row = new QHBoxLayout(filters);
    const auto labelled = [this](const QString &label, QWidget *control) {
        QWidget *box = column(4);
        columnOf(box)->addWidget(lbl(label));
        columnOf(box)->addWidget(control);
        return box;
    };
    // The search field is kept between drawings, so its text survives. Moving it to a new parent
    // hides it, hence the show.
    _pastSearch->show();
    _pastSearch->setFixedWidth(280);
    row->addWidget(labelled(QStringLiteral("Search patient name, code, diagnosis"), _pastSearch));
    QPushButton *from = _btn(_pastFrom.isEmpty() ? QStringLiteral("dd/mm/yyyy") : _pastFrom, [this] { spawn(this, _pickPast(true)); });
    from->setObjectName(QStringLiteral("pastFrom"));
    row->addWidget(labelled(QStringLiteral("From"), from));
    QPushButton *to = _btn(_pastTo.isEmpty() ? QStringLiteral("dd/mm/yyyy") : _pastTo, [this] { spawn(this, _pickPast(false)); });
    to->setObjectName(QStringLiteral("pastTo"));
    row->addWidget(labelled(QStringLiteral("To"), to));
    QPushButton *search = _btn(QStringLiteral("Search"), [this] { spawn(this, _loadPast()); },
                               BtnStyle{.icon = KitIcons::icon(Icon::Sync, KitColors::white), .primary = true});
    search->setObjectName(QStringLiteral("pastSearchButton"));
    row->addWidget(search, 0, Qt::AlignBottom);
    if (filtered) {
        // All three filters are emptied before the load starts, so that it begins without them.
        QPushButton *clear = _btn(QStringLiteral("Clear"), [this] {
            _pastSearch->setText(QString());
            _pastFrom.clear();
            _pastTo.clear();
            spawn(this, _loadPast());
        });
        clear->setObjectName(QStringLiteral("pastClear"));
        row->addWidget(clear, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    col->addWidget(webCard(filters, 12));

    // Before the first load there is nothing to judge, so this counts as loading too. Otherwise
    // "No discharged patients found" would show before anyone had asked.
    if (_pastLoading || !_pastLoaded) {
        QLabel *loading = center(QStringLiteral("Loading past admissions…"));
        col->addWidget(_pastLoaded ? static_cast<QWidget *>(loading) : webCard(loading, 24));
        return page;
    }
    if (_pastAdmissions->empty()) {
        QWidget *box = column(8);
        columnOf(box)->addWidget(_empty(Icon::Clock,
                                        QStringLiteral("No discharged patients found") +
                                            (filtered ? QStringLiteral(" for the selected filters") : QString()) + QLatin1Char('.'),
                                        QStringLiteral("Past admissions appear here after a patient is formally discharged from the ward using "
                                                       "the Discharge button. To view a specific patient's full admission history, open their "
                                                       "patient profile and click the Admissions tab.")));
        box->setObjectName(QStringLiteral("noPast"));
        col->addWidget(webCard(box, 16));
        return page;
    }
    const qsizetype n = qsizetype(_pastAdmissions->size());
    QLabel *count = kitText(QStringLiteral("%1 past admission%2 found").arg(n).arg(plural(n)), TextRole::Hint);
    count->setObjectName(QStringLiteral("pastCount"));
    col->addWidget(count);
    if (!m_pastList)
        m_pastList = pastList();
    auto *list = qobject_cast<CardList *>(m_pastList.data());
    list->setFixedHeight(std::min(list->cardsHeight(), 640));
    col->addWidget(list);
    list->show();
    return page;
}

// The past admissions' cards, over places in the loaded list (filled again on each search).
QWidget *InpatientScreen::pastList()
{
    CardSpec spec;
    spec.title = [](const json::object &a) {
        QString title = J(a)["patientName"].has() ? str(a, "patientName") : str(a, "patientId");
        if (J(a)["patientCode"].has())
            title += QStringLiteral("  (") + str(a, "patientCode") + QLatin1Char(')');
        if (J(a)["gender"].has())
            title += QStringLiteral("  ") + str(a, "gender").toLower();
        return title;
    };
    // Joins the facts of the stay into one line and puts the diagnosis on a second, hence the
    // lineCount of 2. A fact that is missing, or a date that can't be parsed, is left out rather
    // than shown as a dash.
    spec.lines = [](const json::object &a) {
        QStringList parts;
        // The bed is named just with its ward: a bedNumber without a wardName is not shown.
        if (J(a)["wardName"].has())
            parts << QStringLiteral("Ward: ") + str(a, "wardName") + (J(a)["bedNumber"].has() ? QStringLiteral(" · Bed ") + str(a, "bedNumber") : QString());
        if (J(a)["doctorName"].has())
            parts << QStringLiteral("Dr. ") + str(a, "doctorName");
        if (parseDate(str(a, "admissionDate")))
            parts << QStringLiteral("Admitted: ") + numericDate(J(a)["admissionDate"].value());
        if (parseDate(str(a, "dischargeDate")))
            parts << QStringLiteral("Discharged: ") + numericDate(J(a)["dischargeDate"].value());
        if (const std::optional<qint64> stay = pastStay(a))
            parts << QStringLiteral("Stay: %1 day%2").arg(*stay).arg(plural(*stay));
        QStringList lines{parts.join(QStringLiteral("   "))};
        if (J(a)["diagnosis"].has())
            lines << QStringLiteral("Dx: ") + str(a, "diagnosis");
        return lines;
    };
    spec.lineCount = 2;
    spec.fitLines = false; // cards of one height: thousands are laid out without measuring each
    spec.highlight = [](const json::object &) { return true; }; // the discharged stays' green edge
    spec.pills = [](const json::object &a) {
        QList<Pill> pills{Pill{QStringLiteral("DISCHARGED"), KitColors::Tones::green.bg, KitColors::Tones::green.fg, false, {}}};
        const Money rate = jmoney(J(a)["dailyRate"].value());
        // The cost needs both a known stay and a positive rate: 4 days at 15000 give 60000. If
        // either is missing, the pill is left out.
        if (const std::optional<qint64> stay = pastStay(a); stay && rate.isPositive())
            pills << Pill{QStringLiteral("UGX ") + _fmt(rate.times(Decimal(*stay))), KitColors::headerBg, KitColors::ink, false, {}};
        return pills;
    };
    spec.onTap = [this](int, const json::object &a) { _open(a); };
    auto *list = new CardList(spec);
    list->setObjectName(QStringLiteral("pastAdmissions"));
    list->setRows(_pastAdmissions);
    return list;
}

// ---- opening a chart ------------------------------------------------------------------------------

void InpatientScreen::_open(const json::object &admission)
{
    // Replies for the chart that was open before are not this chart's.
    ++m_chartGen;
    // Stored before the redraw, which draws the chart from it. The generation was raised first, so
    // the loads started below belong to the new chart.
    _openAdmission = admission;
    _chartTab = QStringLiteral("notes");
    _nursingNotes.clear();
    _labOrders.clear();
    _radOrders.clear();
    _prescriptions.clear();
    _marEntries.clear();
    _carePlans.clear();
    _fluidEntries.clear();
    // Nothing of the last patient's chart stays on this one.
    _doctorNotes.clear();
    // The pending charge rows and the invoice lines need no clearing here: they carry the
    // generation they were loaded for, and raising m_chartGen already hides them.
    _charges.clear();
    _bill.reset();
    _preauths.clear();
    clearHistory();
    _legacyAdmNo.reset();
    _urgent = false;
    m_urgentKnown = false;
    // Drawn before the loads, so the new chart appears at once, empty, and the replies fill it in.
    redraw();
    spawn(this, _loadNotes(str(admission, "id")));
    spawn(this, _loadUrgent(admission));
}

// Leaves the chart. Raising the generation makes the charge and bill loaders drop replies still on
// their way. Fewer lists are cleared than in _open, which clears the rest before the next chart is
// drawn.
void InpatientScreen::closeChart()
{
    ++m_chartGen;
    _openAdmission.reset();
    _nursingNotes.clear();
    _doctorNotes.clear();
    _charges.clear();
    _bill.reset();
    redraw();
}
