// The profile's "Lab Results" tab with its printed results, and its "HIV Care" tab with the
// enrolment and the printed summary card.
#include "screens/patients/patient_profile_tabs.h"
#include "kit/kit_style.h"

#include "core/platform/platform_services.h"
#include "kit/card_list.h"
#include "kit/clinical_words.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/print_templates.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

// Builds the lab and HIV tabs of a patient's profile and the pages printed from them. labRows
// flattens each order into table rows, where a "__section" key marks those that labSection draws
// across the table. Lab printing goes from a selection dialog through labPrintHtml, printPage and
// printHtmlPage to the platform's printing service. For HIV care, hivRows derives the rows once
// for both the summary dialog and the printed card, and enrolment posts a form and then fetches
// the patient's status again. Record values must pass through _esc before they are joined into
// HTML, because the helpers that write table cells do not escape.
QLabel *note(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::Note);
    label->setWordWrap(true);
    return label;
}

// Treats a missing value and an empty text alike, unlike dashed further down, which lets an empty
// text through.
QString orDash(const J &value) { return value.has() && !value.str().isEmpty() ? value.str() : QStringLiteral("—"); }

// The ordered tests' names of a lab order.
QStringList testNames(const json::object &order)
{
    // A test's testName is preferred, and its name is the fallback.
    QStringList names;
    for (const json::object &test : J(order)["testsJson"].objects())
        names << (J(test)["testName"].has() ? J(test)["testName"].str() : J(test)["name"].str());
    return names;
}

// The rows of a lab order's first result record (one when it is a single object).
Records firstResultRows(const json::object &order)
{
    // Reads the first result record alone: a list in resultJson gives one row per entry, anything
    // else one row.
    const J o(order);
    Records rows;
    // Needed so that an order without results yields no rows at all; labRows takes the empty list
    // as the sign to write "Results not yet entered."
    if (o["results"].size() == 0)
        return rows;
    const J first = o["results"].at(0);
    if (first["resultJson"].isList())
        for (const json::object &entry : first["resultJson"].objects())
            rows.push_back(entry);
    else
        rows.push_back(first["resultJson"].object());
    return rows;
}

} // namespace

// Escapes text for HTML content and for attributes in double quotes; single quotes are left as
// they are.
QString PatientProfileTabs::_esc(const QString &text)
{
    QString out = text;
    // The ampersand has to go first. Replaced last, it would also hit the entities just written,
    // turning "<" into "&amp;lt;" instead of "&lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return out;
}

// The form for JSON values: a missing or null value becomes a dash, so table cells need no test of
// their own.
QString PatientProfileTabs::_esc(const json::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("—");
    return _esc(jtext(value));
}

// ---- Lab results ---------------------------------------------------------------------------

QWidget *PatientProfileTabs::_labTab()
{
    if (tabBusy(1) && !s._labsLoaded)
        return center(QStringLiteral("Loading lab history…"));
    auto *tab = column(8);
    if (s._labs->empty()) {
        columnOf(tab)->addWidget(note(QStringLiteral("No lab orders found for this patient.")));
        return tab;
    }
    QPushButton *print = btn(QStringLiteral("Select Tests to Print"), [this] { spawn(this, _printLabs()); },
                             {.icon = KitIcons::icon(Icon::Printer, KitColors::ink)});
    print->setObjectName(QStringLiteral("printLabs"));
    columnOf(tab)->addWidget(print, 0, Qt::AlignRight);

    // One painted table for every order: each order's heading and ordered tests as rows across
    // the table, then its first result record's rows, then its notes or that nothing came yet.
    Records rows;
    // The rows are moved out of the temporary list that labRows returns, which the loop keeps
    // alive until it ends.
    for (const json::object &order : *s._labs)
        for (json::object &row : labRows(order))
            rows.push_back(std::move(row));
    // Makes a column's text function for one key. The pointer alone is captured, so the key must
    // outlive the table, as a string literal does.
    const auto cell = [](const char *key, bool dashed) {
        return [key, dashed](const json::object &row) {
            const J value = J(row)[key];
            return dashed ? orDash(value) : value.str();
        };
    };
    // Ignores case and surrounding spaces, so " See Report " counts too. The cell's text and its
    // being pressable hang on this one test and so cannot disagree.
    const auto seesReport = [](const json::object &row) {
        return J(row)["result"].str().trimmed().compare(QLatin1String("see report"), Qt::CaseInsensitive) == 0;
    };
    QList<Column> columns{
        {.header = QStringLiteral("Test"), .flex = 3, .text = [](const json::object &row) {
             // Section rows carry no test name and would otherwise get a dash in this column.
             return J(row)["__section"].has() ? QString() : orDash(J(row)["testName"]);
         }},
        {.header = QStringLiteral("Result"), .flex = 3,
         .text = [seesReport](const json::object &row) {
             if (J(row)["__section"].has())
                 return QString();
             if (seesReport(row))
                 return QStringLiteral("See report");
             // A result of nothing but spaces counts as empty and shows a dash.
             const QString result = J(row)["result"].str().trimmed();
             return result.isEmpty() ? QStringLiteral("—") : result;
         },
         .kind = CellKind::Chip,
         .onPress = [this](int, const json::object &row) {
             // The row brings along the notes of its result record, which labRows stored under
             // "__notes", so the press needs no search for the order.
             const QString title = J(row)["testName"].has() ? J(row)["testName"].str() : QStringLiteral("Lab result");
             spawn(this, seeReport(title, J(row)["__notes"].str()));
         },
         .pressable = seesReport},
        {.header = QStringLiteral("Unit"), .flex = 1, .text = cell("unit", true)},
        {.header = QStringLiteral("Ref. Range"), .flex = 2, .text = cell("referenceRange", true)},
        {.header = QStringLiteral("Flag"), .flex = 1, .text = [](const json::object &row) {
             if (J(row)["__section"].has())
                 return QString();
             // On the screen a missing or empty flag reads "NORMAL"; the printed page shows a dash
             // for a missing one.
             const J flag = J(row)["flag"];
             return flag.has() && !flag.str().isEmpty() ? flag.str() : QStringLiteral("NORMAL");
         }},
    };
    // Blanks these two columns on section rows, as the other columns do for themselves. They are
    // found by their header texts, so a renamed header must be changed here as well.
    for (Column &c : columns)
        if (c.header == QLatin1String("Unit") || c.header == QLatin1String("Ref. Range")) {
            // The old function is copied first, because c.text is about to be replaced by the one
            // that calls it.
            auto text = c.text;
            c.text = [text](const json::object &row) { return J(row)["__section"].has() ? QString() : text(row); };
        }
    auto *table = new RecordsTable(columns, std::move(rows));
    table->setObjectName(QStringLiteral("labTable"));
    // labSection returns nothing for ordinary result rows, which leaves them to the columns above.
    table->setSections([](const json::object &row) { return labSection(row); });
    // The profile scrolls, not the table.
    table->setFitToRows(true);
    columnOf(tab)->addWidget(webCard(table));
    return tab;
}

// Turns one order into rows in a fixed order: heading, ordered tests, result rows, notes. A
// completed order with tests, three results in its first record and notes gives 1 + 1 + 3 + 1 = 6
// rows; a pending one with tests and no results gives heading, tests and the line that nothing was
// entered.
Records PatientProfileTabs::labRows(const json::object &order)
{
    const J o(order);
    Records rows;
    json::object head;
    head["__section"] = "head";
    // Keys the order does not have are left out of the heading row, not set to null.
    for (const char *key : {"id", "status", "invoicePaid", "createdAt"})
        if (const json::value *v = jf(order, key))
            head[key] = *v;
    rows.push_back(std::move(head));
    if (o["testsJson"].isList()) {
        const QStringList names = testNames(order);
        if (!names.isEmpty()) {
            json::object tests;
            tests["__section"] = "tests";
            // The names travel as one text with a line break between them, and labSection splits
            // it at the same character; both ends must change together.
            tests["__tests"] = json::value_from(names.join(QLatin1Char('\n')));
            rows.push_back(std::move(tests));
        }
    }
    // The screen shows the first result record only: a panel is one row, a missing flag "NORMAL".
    const J first = o["results"].at(0);
    // Kept with its markup for the report that a press on "See report" opens; the note row below
    // gets a plain version.
    const QString notes = o["results"].size() > 0 ? first["additionalNotes"].str() : QString();
    const Records resultRows = firstResultRows(order);
    for (json::object row : resultRows) {
        // Each result row gets its own copy of the notes, since a press on a cell hands over just
        // that row.
        row["__notes"] = json::value_from(notes);
        rows.push_back(std::move(row));
    }
    const auto noteRow = [&rows](const QString &text) {
        json::object row;
        row["__section"] = "note";
        row["__note"] = json::value_from(text);
        rows.push_back(std::move(row));
    };
    if (o["results"].size() > 0 && first["additionalNotes"].has()) {
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        QString plain = first["additionalNotes"].str();
        // Removes everything from a "<" to the next ">", so "<p>Repeat in two weeks</p>" leaves
        // the sentence. This happens before clipping, so that tags do not use up the permitted
        // length or get cut in half.
        plain.remove(tags);
        noteRow(clipText(plain));
    }
    // A COMPLETED order without result rows does not get this line, as it would contradict the
    // status in its heading.
    if (resultRows.empty() && o["status"].str() != QLatin1String("COMPLETED"))
        noteRow(QStringLiteral("Results not yet entered."));
    return rows;
}

// Draws the three kinds of section row that labRows writes: "head" as status, payment and date,
// "tests" as one pill per test, "note" as plain text. A new kind needs a branch here, or its row
// falls through to the columns, which leave it blank.
std::optional<SectionRow> PatientProfileTabs::labSection(const json::object &row)
{
    const J r(row);
    const QString kind = r["__section"].str();
    if (kind == QLatin1String("head")) {
        const bool paid = r["invoicePaid"].flag();
        const KitColors::Tone &tone = paid ? KitColors::Tones::green : KitColors::Tones::amber;
        return SectionRow{{Pill{statusWords(r["status"].str()), KitColors::Tones::grey.bg, KitColors::Tones::grey.fg, false, {}},
                           Pill{paid ? QStringLiteral("Paid") : QStringLiteral("Unpaid"), tone.bg, tone.fg, false, {}}},
                          jd(jf(row, "createdAt"), true)};
    }
    if (kind == QLatin1String("tests")) {
        SectionRow tests;
        for (const QString &name : r["__tests"].str().split(QLatin1Char('\n')))
            tests.pills << Pill{name, KitColors::white, KitColors::ink, true, {}};
        return tests;
    }
    if (kind == QLatin1String("note"))
        return SectionRow{{}, r["__note"].str()};
    return std::nullopt;
}

// Builds the page for the chosen orders, each with its date and a table of its own. Unlike the
// screen, it prints the entries of all result records and not just those of the first.
QString PatientProfileTabs::labPrintHtml(const json::object &patient, const Records &orders)
{
    QString html = QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts()
                   + QStringLiteral("\"><h2>Laboratory Results</h2><h3>");
    html += _esc(pname(patient)) + QStringLiteral(" · ") + _esc(jf(patient, "patientCode")) + QStringLiteral("</h3>");
    // Joins the values as they are, so callers have to escape them beforehand.
    const auto cells = [](const QStringList &values) {
        QString row = QStringLiteral("<tr>");
        for (const QString &v : values)
            row += QStringLiteral("<td>") + v + QStringLiteral("</td>");
        return row + QStringLiteral("</tr>");
    };
    for (const json::object &order : orders) {
        const QString when = jd(jf(order, "createdAt"), true);
        html += QStringLiteral("<p style=\"margin-bottom:2px\"><b>") + _esc(when) + QStringLiteral("</b></p>");
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-collapse:collapse;width:100%\">"
                               "<tr><th>Test</th><th>Result</th><th>Unit</th><th>Reference</th><th>Flag</th></tr>");
        for (const json::object &result : J(order)["results"].objects()) {
            Records entries;
            const J rj = J(result)["resultJson"];
            // A list gives one entry per element and an object gives one entry; any other
            // resultJson adds nothing to the table.
            if (rj.isList())
                for (const json::object &e : rj.objects())
                    entries.push_back(e);
            else if (rj.isObject())
                entries.push_back(rj.object());
            for (const json::object &entry : entries) {
                const J e(entry);
                // A panel is spread over one line per parameter: a panel "Blood count" with the
                // parameters "Hb" and "WBC" prints "Blood count — Hb" and "Blood count — WBC".
                // Without a list of parameters it is printed as a single test.
                if (e["isPanel"].flag() && e["parameters"].isList()) {
                    for (const json::object &p : e["parameters"].objects())
                        html += cells({_esc(e["testName"].value()) + QStringLiteral(" — ") + _esc(J(p)["name"].value()),
                                       _esc(J(p)["result"].value()), _esc(J(p)["unit"].value()),
                                       _esc(J(p)["referenceRange"].value()), _esc(J(p)["flag"].value())});
                } else {
                    html += cells({_esc(e["testName"].value()), _esc(e["result"].value()), _esc(e["unit"].value()),
                                   _esc(e["referenceRange"].value()), _esc(e["flag"].value())});
                }
            }
        }
        html += QStringLiteral("</table>");
    }
    return html + QStringLiteral("</body></html>");
}

// Lets the user choose among the orders that have results and prints the chosen ones. The orders
// are copied first, so a reload behind the open dialog does not change what the ticks stand for.
QCoro::Task<void> PatientProfileTabs::_printLabs()
{
    Records printable;
    for (const json::object &order : *s._labs)
        if (J(order)["results"].size() > 0 && J(order)["results"].isList())
            printable.push_back(order);
    if (printable.empty()) {
        toast(QStringLiteral("No completed lab results to print."));
        co_return;
    }
    // The ids of the ticked orders, shared by the tick boxes, the enabled check and the action.
    // All are in it from the start, to match the boxes that begin ticked.
    auto selection = std::make_shared<QSet<QString>>();
    for (const json::object &order : printable)
        selection->insert(jtext(jf(order, "id")));
    // The dialog's rows are built once and moved into each redrawn body, so ticks stay put.
    auto *rowsBox = column(4);
    for (const json::object &order : printable) {
        const QString id = jtext(jf(order, "id"));
        const QStringList names = testNames(order);
        // An order without a list of tests has no names to show and gets a general title.
        const QString title = J(order)["testsJson"].isList() ? names.join(QStringLiteral(", ")) : QStringLiteral("Lab order");
        auto *row = column(0);
        auto *tick = new TickBox(clipText(title));
        tick->setObjectName(QStringLiteral("printTick:") + id);
        // Set before the handlers are connected, so the first tick triggers nothing; the id is
        // already in the selection.
        tick->setChecked(true);
        columnOf(row)->addWidget(tick);
        columnOf(row)->addWidget(note(jd(jf(order, "createdAt"), true)));
        columnOf(rowsBox)->addWidget(row);
        // With rowsBox as context the connection ends when the box is deleted.
        QObject::connect(tick, &QCheckBox::toggled, rowsBox, [selection, id](bool on) {
            if (on)
                selection->insert(id);
            else
                selection->remove(id);
        });
    }
    const QPointer<QWidget> keep = rowsBox;
    auto redrawDialog = std::make_shared<std::function<void()>>();
    // Connected after the handlers that change the selection. Qt runs handlers of one signal in
    // the order of their connection, so the redraw finds the selection up to date.
    for (QCheckBox *tick : rowsBox->findChildren<QCheckBox *>())
        QObject::connect(tick, &QCheckBox::toggled, rowsBox, [redrawDialog] {
            if (*redrawDialog)
                (*redrawDialog)();
        });
    DialogOptions options;
    // With nothing ticked there is no page to print, so the button is off.
    options.enabled = [selection] { return !selection->isEmpty(); };
    BodyBuilder body = keptBody(keep, redrawDialog);
    Action action = [this, selection, printable] {
        Records chosen;
        // Goes through the orders and not through the set, which has no order of its own, so the
        // page follows the sequence of the list.
        for (const json::object &order : printable)
            if (selection->contains(jtext(jf(order, "id"))))
                chosen.push_back(order);
        return printPage(labPrintHtml(m_patient, chosen), QStringLiteral("Print ready"));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Select Tests to Print"), std::move(body),
                                      QStringLiteral("Print selected"), std::move(action), options));
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// Runs printHtmlPage through run together with the text for success. The HTML is copied into the
// inner function, which can therefore build its task independently of this parameter.
QCoro::Task<void> PatientProfileTabs::printPage(QString html, QString successText)
{
    auto printing = guarded(this, run([this, html] { return printHtmlPage(html); }, successText));
    co_await std::move(printing);
}

QCoro::Task<void> PatientProfileTabs::printHtmlPage(QString html)
{
    // The platform may offer no printing service. Throwing makes that a failure for the caller; a
    // plain return would look like a finished print and bring up the success text.
    Printing *service = PlatformServices::printing();
    if (!service)
        throw std::runtime_error("Printing is not available on this computer.");
    auto printed = guarded(this, service->printHtml(this, html, QString()));
    co_await std::move(printed);
}

// ---- HIV care ------------------------------------------------------------------------------

QWidget *PatientProfileTabs::_hivTab()
{
    // The role is tested before anything else, so that a user outside these roles does not even
    // see whether a status is loading or the patient is enrolled.
    if (!hivCareRoles().contains(m_role))
        return center(QStringLiteral("HIV data is restricted to clinical staff."));
    if (!s._hivLoaded)
        return center(QStringLiteral("Loading…"));
    auto *tab = column(8);
    columnOf(tab)->addWidget(note(QStringLiteral("HIV/ART care is confidential and restricted to clinical staff.")));
    columnOf(tab)->addSpacing(4);
    const J hiv = s._hiv ? J(*s._hiv) : J();
    if (hiv["enrolled"].flag()) {
        auto *content = column(4);
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(QStringLiteral("Enrolled in HIV Care"), TextRole::ListTitle), 1);
        // The id is copied into the button's function, which then does not depend on the status
        // that is loaded at the time of the press.
        const QString enrolmentId = hiv["enrollment"]["id"].str();
        QPushButton *summary = btn(QStringLiteral("HIV Summary Card"), [this, enrolmentId] { spawn(this, _hivSummary(enrolmentId)); });
        summary->setObjectName(QStringLiteral("hivSummary"));
        head->addWidget(summary);
        columnOf(content)->addLayout(head);
        // Lists the enrolment's fields as they come, with the raw key as label, so a new simple
        // field appears without a change here.
        for (const auto &field : hiv["enrollment"].object()) {
            const QString key = QString::fromUtf8(field.key().data(), qsizetype(field.key().size()));
            const json::value &v = field.value();
            // Leaves out nulls, nested values and identifiers. The test is on the ending "id" in
            // any case: "id" and "patientId" are dropped, but so would be a key such as "paid".
            if (key.toLower().endsWith(QLatin1String("id")) || v.is_null() || v.is_object() || v.is_array())
                continue;
            columnOf(content)->addWidget(kvLine(key, jtext(v)));
        }
        QFrame *card = webCard(content, 12);
        card->setObjectName(QStringLiteral("hivEnrolled"));
        columnOf(tab)->addWidget(card);
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(kitText(QStringLiteral("This patient has no active HIV Care enrollment."), TextRole::Hint), 1);
        QPushButton *enrol = btn(QStringLiteral("Enrol in HIV Care"), [this] { spawn(this, _enrolHiv()); }, BtnOptions{.primary = true});
        enrol->setObjectName(QStringLiteral("enrolHiv"));
        row->addWidget(enrol);
        columnOf(tab)->addLayout(row);
    }
    return tab;
}

namespace {

// The enrolment form's inputs, kept across the dialog's redraws.
struct EnrolForm
{
    TextField *art = nullptr;
    TextField *date = nullptr;
    TextField *diagnosis = nullptr;
    QComboBox *stage = nullptr;
    QComboBox *entry = nullptr;
    TextField *transfer = nullptr;
    QCheckBox *tb = nullptr;
    TextField *notes = nullptr;
    // Turns null when the dialog's widgets are deleted; the enabled check tests it before it reads
    // the plain pointers above.
    QPointer<QWidget> box;
};

// Trims an optional field and turns a blank one into no value, so that it is not sent as an empty
// text.
std::optional<QString> orNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// Shows the enrolment form and passes the collected values to enrolAndReload. The inputs are built
// once and reused over redraws, so what was entered stays.
QCoro::Task<void> PatientProfileTabs::_enrolHiv()
{
    auto form = std::make_shared<EnrolForm>();
    auto redrawDialog = std::make_shared<std::function<void()>>();
    // Given to the ART number and the enrolment date alone, because no other field affects whether
    // the form can be sent.
    const auto onChange = [redrawDialog](const QString &) {
        if (*redrawDialog)
            (*redrawDialog)();
    };
    auto *box = column(2);
    form->box = box;
    form->art = tf(TfOptions{.onChanged = onChange});
    form->art->setObjectName(QStringLiteral("artNumber"));
    form->date = tf(TfOptions{.onChanged = onChange});
    form->date->setObjectName(QStringLiteral("enrolDate"));
    // Starts with today. The redraw function is still empty at this point, so setting the text
    // cannot call for a redraw of a dialog that does not exist yet.
    form->date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    form->diagnosis = tf();
    form->diagnosis->setObjectName(QStringLiteral("diagnosisDate"));
    Options stages;
    // The stages are kept as the texts "1" to "4" in the list; the action turns the chosen one
    // back into a number.
    for (int i = 1; i <= 4; ++i)
        stages << qMakePair(QString::number(i), QStringLiteral("Stage %1").arg(i));
    form->stage = dd(QStringLiteral("1"), stages, nullptr);
    form->stage->setObjectName(QStringLiteral("whoStage"));
    Options entries;
    // Each entry keeps the code as its value and shows readable words for it, so the code is what
    // gets sent.
    for (const char *code : {"VCT", "PMTCT", "TB", "PITC", "INDEX_TESTING", "OTHER"})
        entries << qMakePair(QString::fromLatin1(code), statusWords(QString::fromLatin1(code)));
    form->entry = dd(QStringLiteral("VCT"), entries, nullptr);
    form->entry->setObjectName(QStringLiteral("entryPoint"));
    form->transfer = tf();
    form->transfer->setObjectName(QStringLiteral("transferIn"));
    form->tb = new TickBox(QStringLiteral("TB co-infection"));
    form->tb->setObjectName(QStringLiteral("tbCoinfection"));
    form->notes = tf(TfOptions{.lines = 2});
    form->notes->setObjectName(QStringLiteral("enrolNotes"));
    columnOf(box)->addWidget(lbl(QStringLiteral("ART number *")));
    columnOf(box)->addWidget(form->art);
    columnOf(box)->addWidget(lbl(QStringLiteral("Enrolment date * (YYYY-MM-DD)")));
    columnOf(box)->addWidget(form->date);
    columnOf(box)->addWidget(lbl(QStringLiteral("HIV diagnosis date (YYYY-MM-DD)")));
    columnOf(box)->addWidget(form->diagnosis);
    columnOf(box)->addWidget(lbl(QStringLiteral("WHO stage")));
    columnOf(box)->addWidget(form->stage);
    columnOf(box)->addWidget(lbl(QStringLiteral("Entry point")));
    columnOf(box)->addWidget(form->entry);
    columnOf(box)->addWidget(lbl(QStringLiteral("Transferred in from")));
    columnOf(box)->addWidget(form->transfer);
    columnOf(box)->addSpacing(8);
    columnOf(box)->addWidget(form->tb);
    columnOf(box)->addWidget(lbl(QStringLiteral("Notes")));
    columnOf(box)->addWidget(form->notes);

    DialogOptions options;
    options.width = 440;
    // Both starred fields must hold more than spaces; the others may stay empty.
    options.enabled = [form] {
        return form->box && !form->art->text().trimmed().isEmpty() && !form->date->text().trimmed().isEmpty();
    };
    BodyBuilder body = keptBody(form->box, redrawDialog);
    Action action = [this, form] {
        // Read when the user confirms, so the body has the final state of the inputs. A patient
        // without a site is sent with a null siteId.
        json::object body = jobject({
            {"patientId", _pid()},
            {"siteId", J(m_patient)["siteId"].value() ? *J(m_patient)["siteId"].value() : json::value(nullptr)},
            {"artNumber", form->art->text().trimmed()},
            {"enrollmentDate", form->date->text().trimmed()},
            {"hivDiagnosisDate", orNull(form->diagnosis->text())},
            {"whoStage", form->stage->currentData().toString().toInt()},
            {"entryPoint", form->entry->currentData().toString()},
            {"tbCoinfection", form->tb->isChecked()},
            {"transferInFrom", orNull(form->transfer->text())},
            {"notes", orNull(form->notes->text())},
        });
        return enrolAndReload(std::move(body));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Enrol in HIV Care"), std::move(body), QStringLiteral("Enrol patient"),
                                      std::move(action), options));
    // As in the other dialogs here, the redraw function is emptied once the dialog has ended, so
    // that late changes call nothing.
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// Posts the enrolment and, once it is accepted, fetches the patient's HIV status so that the tab
// can switch to the enrolled view.
QCoro::Task<void> PatientProfileTabs::enrolAndReload(json::object body)
{
    // The ticket and the patient id are both taken before the first suspension: the ticket shows
    // later whether another patient load has begun, and the id keeps the status request on the
    // patient who was enrolled.
    const LoadTicket::Ticket ticket = m_current;
    const QString pid = _pid();
    auto posting = guarded(this, run([this, body] { return sent(call(QStringLiteral("POST"), ApiPath("/api/hiv/enrollments"), json::value(body))); },
                                  QStringLiteral("Patient enrolled in HIV Care")));
    const bool ok = co_await std::move(posting);
    if (!ok || !m_patientLoads.isNewest(ticket))
        co_return;
    // Brings back the loading text, so that the enrol button is not offered again while the new
    // status is on its way.
    s._hivLoaded = false;
    redraw();
    try {
        auto statusCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/hiv/patient-status/{}", pid)));
        json::object status = co_await std::move(statusCall);
        // Tested again after this second wait, or a late reply could be stored as the status of
        // the patient loaded since.
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        s._hiv = std::move(status);
    } catch (const ScreenClosed &) {
        // Has to be passed on ahead of the general handler, which would swallow it and carry on to
        // the redraw below.
        throw;
    } catch (...) {
        // Any other failure is not passed on, because the enrolment itself has succeeded; the
        // status held before is kept.
        if (!m_patientLoads.isNewest(ticket))
            co_return;
    }
    // Also reached after a failed load; otherwise the tab would stay on its loading text.
    s._hivLoaded = true;
    redraw();
}

// The limits belong to the higher band: 199 is "Low", 200 and 499 are "Fair", 500 is "Good".
QString PatientProfileTabs::cd4Status(const json::value *count)
{
    const double n = jn(count);
    return n < 200 ? QStringLiteral("Low") : n < 500 ? QStringLiteral("Fair") : QStringLiteral("Good");
}

namespace {

// The summary's derived rows, shared by the dialog and the printed card.
struct HivRows
{
    // Stays unset when the summary lists no regimen, and both views then leave out that part.
    std::optional<json::object> regimen;
    QList<json::object> cd4;                // the results shown, in the order shown
    QList<QStringList> vl;                  // date, result, status (texts; date may be "—")
    // The source records of vl, index for index. The printed card takes the date from here and the
    // other texts from vl, so the two lists must be filled together.
    QList<json::object> vlRecords;
    QList<json::object> adherence;
    QList<json::object> ois;
};

// Anything that is not a list counts as an empty one, so hivRows can loop without testing for
// missing parts.
Records listOf(const J &value) { return value.isList() ? jl(value.value()) : Records(); }

// Chooses and orders what the summary shows, so that the limits of five results and six visits are
// set in one place for both views.
HivRows hivRows(const json::object &summary)
{
    HivRows out;
    const Records regimens = listOf(J(summary)["regimens"]);
    // The first regimen without an end date counts as the current one. With A ended and B and C
    // open, B is taken.
    for (const json::object &r : regimens)
        if (!J(r)["endDate"].has()) {
            out.regimen = r;
            break;
        }
    // When all regimens have ended, the first of the list is shown instead.
    if (!out.regimen && !regimens.empty())
        out.regimen = regimens.front();
    const Records cd4 = listOf(J(summary)["cd4"]);
    // Takes up to five results from the front and turns them round: of eight, the indexes 4 down
    // to 0. The headings "last 5" thus rely on a list with the newest first. For an empty list the
    // loop starts at -1 and does not run.
    for (int i = int(qMin<std::size_t>(5, cd4.size())) - 1; i >= 0; --i)
        out.cd4 << cd4[std::size_t(i)];
    const Records vl = listOf(J(summary)["vl"]);
    for (int i = int(qMin<std::size_t>(5, vl.size())) - 1; i >= 0; --i) {
        const J v(vl[std::size_t(i)]);
        const bool undetectable = v["undetectable"].flag();
        // The undetectable flag wins over a copy count, and without either the result is a dash.
        const QString result = undetectable            ? QStringLiteral("Undetectable")
                               : !v["vlCopies"].has() ? QStringLiteral("—")
                                                      : v["vlCopies"].str() + QStringLiteral(" c/mL");
        // An undetectable load counts as suppressed even if the record's own flag does not say so.
        out.vl << QStringList{v["testDate"].has() ? v["testDate"].str() : QStringLiteral("—"), result,
                              v["suppressed"].flag() || undetectable ? QStringLiteral("Suppressed") : QStringLiteral("Not suppressed")};
        // Added in the same pass as the texts above, which keeps both lists in step.
        out.vlRecords << vl[std::size_t(i)];
    }
    const Records adherence = listOf(J(summary)["adherence"]);
    // The first six visits in the order of the summary, not turned round as the results above are.
    for (std::size_t i = 0; i < qMin<std::size_t>(6, adherence.size()); ++i)
        out.adherence << adherence[i];
    // Infections are not limited in number.
    for (const json::object &oi : listOf(J(summary)["ois"]))
        out.ois << oi;
    return out;
}

QString dashed(const J &value) { return value.has() ? value.str() : QStringLiteral("—"); }

// A missing count of returned pills reads as 0, whereas a missing percentage below reads as a dash
// followed by the percent sign.
QString adherenceReturned(const J &a) { return a["pillsReturned"].has() ? a["pillsReturned"].str() : QStringLiteral("0"); }
QString adherencePct(const J &a) { return (a["adherencePct"].has() ? a["adherencePct"].str() : QStringLiteral("—")) + QStringLiteral("%"); }

} // namespace

// Builds the whole printable card as one HTML text. The day is passed in, so the clock is not read
// here and the same summary and day give the same date line.
QString PatientProfileTabs::hivCardHtml(const json::object &summary, const QDate &today)
{
    const J sm(summary);
    const HivRows rows = hivRows(summary);
    // Writes headers and cells unescaped, so the rows built below escape their values first.
    // Without rows just the header line remains.
    const auto table = [](const QStringList &headers, const QList<QStringList> &body) {
        QString html = QStringLiteral("<table><tr>");
        for (const QString &h : headers)
            html += QStringLiteral("<th>") + h + QStringLiteral("</th>");
        html += QStringLiteral("</tr>");
        for (const QStringList &row : body) {
            html += QStringLiteral("<tr>");
            for (const QString &c : row)
                html += QStringLiteral("<td>") + c + QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
        }
        return html + QStringLiteral("</table>");
    };
    // A summary without a status counts as "ACTIVE", in the dialog as well.
    const QString status = sm["status"].has() ? _esc(sm["status"].value()) : QStringLiteral("ACTIVE");
    QString html = QStringLiteral("<html><head><title>HIV Summary Card</title><style>") + PrintStyles::clinicalSummary()
                   + QStringLiteral("</style></head><body><h1>HIV Summary Card — CONFIDENTIAL</h1><p>Generated ");
    html += today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" · Status ") + status + QStringLiteral("</p>");
    // "INDEX_TESTING" becomes "INDEX TESTING". The text is escaped later, where it is joined into
    // the page.
    QString entry = sm["entryPoint"].str();
    entry.replace(QLatin1Char('_'), QLatin1Char(' '));
    html += QStringLiteral("<h2>Patient Demographics</h2><p>Name: ") + _esc(sm["patient"]["fullName"].value())
            + QStringLiteral(" · Patient code: ") + _esc(sm["patient"]["patientCode"].value())
            + QStringLiteral(" · ART number: <b>") + _esc(sm["artNumber"].value()) + QStringLiteral("</b> · WHO stage: ")
            + _esc(sm["whoStage"].value()) + QStringLiteral(" · Entry point: ") + _esc(entry)
            + QStringLiteral(" · ART start: ") + _esc(sm["enrollmentDate"].value()) + QStringLiteral(" · TB co-infection: ")
            + (sm["tbCoinfection"].flag() ? QStringLiteral("Yes") : QStringLiteral("No")) + QStringLiteral("</p>");
    if (rows.regimen) {
        const J r(*rows.regimen);
        html += QStringLiteral("<h2>Current ARV Regimen</h2><p>") + _esc(r["regimenName"].value()) + QStringLiteral(" · Line ")
                + _esc(r["regimenLine"].value()) + QStringLiteral(" · Since ") + _esc(r["startDate"].value()) + QStringLiteral("</p>");
    }
    QList<QStringList> cd4;
    for (const json::object &row : rows.cd4)
        cd4 << QStringList{_esc(jf(row, "testDate")), _esc(jf(row, "cd4Count")), cd4Status(jf(row, "cd4Count"))};
    html += QStringLiteral("<h2>CD4 Trend (Last 5 Results)</h2>") + table({QStringLiteral("Date"), QStringLiteral("CD4 Count"), QStringLiteral("Status")}, cd4);
    QList<QStringList> vl;
    // Runs by index because each line combines two lists: the date from the record, where a
    // missing one becomes a dash, and the result and status texts from vl.
    for (qsizetype i = 0; i < rows.vl.size(); ++i)
        vl << QStringList{_esc(jf(rows.vlRecords[i], "testDate")), _esc(rows.vl[i][1]), _esc(rows.vl[i][2])};
    html += QStringLiteral("<h2>Viral Load Trend (Last 5 Results)</h2>") + table({QStringLiteral("Date"), QStringLiteral("Result"), QStringLiteral("Status")}, vl);
    QList<QStringList> adherence;
    for (const json::object &a : rows.adherence)
        adherence << QStringList{_esc(jf(a, "visitDate")), _esc(jf(a, "pillsDispensed")), _esc(adherenceReturned(J(a))),
                                 _esc(adherencePct(J(a)))};
    html += QStringLiteral("<h2>Adherence (Last 6 Visits)</h2>")
            + table({QStringLiteral("Visit Date"), QStringLiteral("Dispensed"), QStringLiteral("Returned"), QStringLiteral("Adherence %")}, adherence);
    // This section is dropped when empty, while the three tables above keep their headings even
    // without rows.
    if (!rows.ois.isEmpty()) {
        QList<QStringList> ois;
        for (const json::object &oi : rows.ois)
            ois << QStringList{_esc(jf(oi, "visitDate")), _esc(jf(oi, "oiName")), _esc(jf(oi, "treatment"))};
        html += QStringLiteral("<h2>Opportunistic Infections</h2>") + table({QStringLiteral("Date"), QStringLiteral("OI"), QStringLiteral("Treatment")}, ois);
    }
    html += QStringLiteral("<p style=\"") + PrintStyles::clinicalFooter()
            + QStringLiteral("\">CONFIDENTIAL — HIV data protected under Uganda HIV "
                             "and AIDS Prevention and Control Act 2014. Restricted to authorised clinical staff only.</p></body></html>");
    return html;
}

// Fetches one enrolment's summary and shows it in a dialog with a print button. The dialog and the
// page both come from this one reply, so they cannot show different data.
QCoro::Task<void> PatientProfileTabs::_hivSummary(QString enrolmentId)
{
    json::object summary;
    try {
        auto load = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/hiv/enrollments/{}", enrolmentId)));
        summary = co_await std::move(load);
    } catch (const ScreenClosed &) {
        // Passed on so that a closed screen does not end up as a message about a failed load.
        throw;
    } catch (...) {
        // Without a summary there is nothing to show, so the reason is reported and no dialog
        // opens.
        toast(QStringLiteral("Could not load summary: ") + failureText(std::current_exception()));
        co_return;
    }
    const J sm(summary);
    const HivRows rows = hivRows(summary);
    // Built before the dialog opens; each press of "Print" sends this same text, with the date of
    // the opening.
    const QString html = hivCardHtml(summary, QDate::currentDate());

    auto *content = column(4);
    content->setMinimumWidth(560);
    // This helper and the next capture by reference and are called just while the content is being
    // built, before the coroutine suspends.
    const auto line = [&](const QString &text) { columnOf(content)->addWidget(kitText(clipText(text), TextRole::Body)); };
    const auto headingLine = [&](const QString &text) { columnOf(content)->addWidget(kitText(text, TextRole::ListTitle)); };
    line(QStringLiteral("ART: ") + dashed(sm["artNumber"]) + QStringLiteral(" · WHO stage ") + dashed(sm["whoStage"])
         + QStringLiteral(" · ") + (sm["status"].has() ? sm["status"].str() : QStringLiteral("ACTIVE")));
    if (rows.regimen) {
        const J r(*rows.regimen);
        line(QStringLiteral("Regimen: ") + r["regimenName"].str() + QStringLiteral(" (") + r["regimenLine"].str()
             + QStringLiteral(") since ") + r["startDate"].str());
    }
    const QString dot = QStringLiteral("  ·  ");
    headingLine(QStringLiteral("CD4 (last 5)"));
    for (const json::object &row : rows.cd4)
        line(jtext(jf(row, "testDate")) + dot + jtext(jf(row, "cd4Count")) + dot + cd4Status(jf(row, "cd4Count")));
    headingLine(QStringLiteral("Viral load (last 5)"));
    // The three texts are already in display order from hivRows: date, result, status.
    for (const QStringList &row : rows.vl)
        line(row.join(dot));
    headingLine(QStringLiteral("Adherence (last 6 visits)"));
    for (const json::object &a : rows.adherence)
        line(jtext(jf(a, "visitDate")) + QStringLiteral("  ·  dispensed ") + jtext(jf(a, "pillsDispensed")) + QStringLiteral(", returned ")
             + adherenceReturned(J(a)) + dot + adherencePct(J(a)));
    if (!rows.ois.isEmpty()) {
        headingLine(QStringLiteral("Opportunistic infections"));
        for (const json::object &oi : rows.ois)
            line(jtext(jf(oi, "visitDate")) + dot + jtext(jf(oi, "oiName")) + dot + jtext(jf(oi, "treatment")));
    }
    content->setObjectName(QStringLiteral("hivCard"));
    // "Print" keeps the card open; a failure of the printing service is not reported here.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Without a printing service a press does nothing. The print runs as a task of its own, so the
    // wait for the dialog further down is not affected.
    QPushButton *printButton = btn(QStringLiteral("Print"), [this, html] {
        if (Printing *service = PlatformServices::printing())
            spawn(this, guarded(this, service->printHtml(this, html, QString())));
    });
    printButton->setObjectName(QStringLiteral("printHivCard"));
    buttons->addWidget(printButton);
    columnOf(content)->addLayout(buttons);
    // The builder hands out the content made above and does not build a new one, so it must not be
    // deleted before the dialog has taken it.
    auto shown = guarded(this, info(QStringLiteral("HIV Summary Card — ") + sm["patient"]["fullName"].str(),
                                    [content] { return content; }));
    co_await std::move(shown);
}
