// The laboratory queue driven offscreen against the fake backend: filters and counts, the walk-in
// lock, the detail, result entry with its saves and completion, printing and new orders.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/lab/lab_screen.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/recording_printing.h"
#include "support/user_input.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// Each order stands for one case: O1 is an unpaid walk-in not yet collected, O2 a clinic visit, O3
// a walk-in held by the lock, O4 completed with results, and O5 has a status without a filter
// button. O2's tests are Glucose, Malaria and a panel at positions 0, 1 and 2; the widget names in
// resultEntry() use these positions, so they must keep their order.
const char *kOrders = R"({"data":[
  {"id":"O1","status":"ORDERED","createdAt":"2025-03-01T07:00:00Z","visitId":"V1",
   "patient":{"firstName":"Grace","lastName":"Namusoke","patientCode":"PT-1","phone":"0772"},
   "testsJson":["Hb","Glucose","Malaria RDT"],"visit":{"visitType":"LAB_ONLY"},"invoicePaid":false},
  {"id":"O2","status":"SAMPLE_COLLECTED","createdAt":"2025-03-01T23:30:00Z","visitId":"V2",
   "patient":{"firstName":"Moses","lastName":"Okello","patientCode":"PT-2"},
   "testsJson":[{"testName":"Fasting Blood Glucose","code":"GLU"},{"name":"Malaria RDT"},{"name":"Full Blood Count"}],
   "visit":{"visitType":"OPD"}},
  {"id":"O3","status":"SAMPLE_COLLECTED","createdAt":"2025-03-02T08:00:00Z","visitId":"V3",
   "patient":{"firstName":"Peter","lastName":"Ssempala","patientCode":"PT-3"},
   "testsJson":["Malaria RDT"],"visit":{"visitType":"LAB_ONLY"},"invoicePaid":false},
  {"id":"O4","status":"COMPLETED","createdAt":"2025-03-02T09:00:00Z","visitId":"V2",
   "patient":{"firstName":"Moses","lastName":"Okello","patientCode":"PT-2"},
   "testsJson":["CRP"],"results":[{"resultJson":[{"testName":"CRP","result":"34","referenceRange":"<10","flag":"CRITICAL"}],
   "additionalNotes":"call the ward","enteredByName":"Tech"}]},
  {"id":"O5","status":"ON_HOLD","createdAt":"2025-03-02T10:00:00Z","patient":{"firstName":"Ruth","lastName":"A"}}
]})";

// The code GLU ties the first item to O2's first test, which makes that test numeric with the
// range 3.9-5.6. The flags expected in resultEntry() depend on these numbers.
const char *kCatalogue = R"({"data":[
  {"serviceCode":"GLU","name":"Fasting Blood Glucose","category":"Laboratory","resultDataType":"decimal",
   "normalRange":"3.9-5.6","unitMeasure":"mmol/L"},
  {"serviceCode":"X","name":"Consultation","category":"Clinical"}
]})";

// Turns O2's third test into a panel of one numeric and one text parameter. The text parameter's
// range is itself a normal result, which the button that fills normal values copies.
const char *kPanels = R"({"data":[{"testName":"Full Blood Count","specimenType":"BLOOD","parameters":[
  {"name":"Haemoglobin","unit":"g/dL","referenceRange":"12-16","resultType":"NUMERIC"},
  {"name":"Film","referenceRange":"No parasites seen","resultType":"TEXT"}]}]})";

// Answers what the screen loads on its own. Tests that need other orders call reply() again for
// the same path after this, and the later answer takes the place of the earlier one.
void script(FakeBackend &backend)
{
    backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
    backend.reply("GET", "/api/service-catalog", 200, parse(kCatalogue));
    backend.reply("GET", "/api/lab-panels", 200, parse(kPanels));
    backend.reply("GET", "/api/lab-orders", 200, parse(kOrders));
}

// The queue as the seeded stand-in answers it (the catalogue and panels as above).
void scriptRecorded(FakeBackend &backend)
{
    script(backend);
    // Comes after script() so that the recorded list replaces kOrders while the catalogue and
    // panels stay.
    backend.replyRecorded("GET", "/api/lab-orders", "lab-orders");
}

// Read from the recording itself, so the tests that wait for the loaded list do not need a new
// number when the recording changes.
size_t recordedCount() { return recorded::list("lab-orders").size(); }

// Looks among the screen's children for a dialog that is visible, since closed ones may still
// exist for a while. It returns null when there is none, so callers poll it with QTRY_VERIFY and
// look again after each close instead of keeping an old pointer.
QDialog *openDialog(QWidget *screen)
{
    for (QDialog *d : screen->findChildren<QDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

QStringList statusLabels(QWidget *screen)
{
    QStringList out;
    for (const char *s : {"ALL", "ORDERED", "SAMPLE_COLLECTED", "PROCESSING", "COMPLETED"}) {
        auto *b = screen->findChild<QPushButton *>(QStringLiteral("status:") + QLatin1String(s));
        out << (b ? b->text() : QStringLiteral("<none>"));
    }
    return out;
}

// The text of a column's cell for the record with the id, as the table shows it.
QString cellOf(RecordsTable *table, const QString &header, const QString &id)
{
    // Finds the column by its header and the row by the order's id, so neither the order of
    // columns nor that of rows matters to the callers.
    RecordsModel *model = table->recordsModel();
    int column = -1;
    for (int c = 0; c < model->columns().size(); ++c)
        if (model->columns().at(c).header == header)
            column = c;
    for (int r = 0; r < model->rowCount(); ++r)
        if (J(model->record(r))["id"].str() == id)
            return model->data(model->index(r, column)).toString();
    // Differs from an empty cell on purpose: a test that expects no action must not pass because
    // the row is missing.
    return QStringLiteral("<no row>");
}

// Returns a copy, so the order stays usable when a reload replaces the screen's list. An unknown
// id gives an empty object.
json::object orderById(const LabScreen &screen, const QString &id)
{
    for (const json::object &o : screen.orders())
        if (J(o)["id"].str() == id)
            return o;
    return {};
}

} // namespace

// Each test scripts its own backend before it makes the screen, because the screen starts loading
// by itself. Answers arrive through the event loop, so state that depends on them is awaited with
// the QTRY macros and only then compared directly. The screen is declared after the backend and
// the api it uses, and so is destroyed before them.
class TestLabScreen : public QObject
{
    Q_OBJECT

private slots:
    void countsFollowSearchAndDatesButNotTheStatus()
    {
        FakeBackend backend;
        script(backend);
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.resize(1200, 800);
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(5));
        // The site id comes from the scripted answer for /api/sites, so the queue is asked for
        // only that site's orders.
        QCOMPARE(backend.requestsTo("GET", "/api/lab-orders").first().queryValue("site_id"), std::optional<QString>("S1"));
        // The four statuses add up to 4 and not 5: O5 is on hold, which has no button, and counts
        // only under All.
        QCOMPARE(statusLabels(&screen), QStringList({"All (5)", "ORDERED (1)", "SAMPLE COLLECTED (2)", "PROCESSING (0)", "COMPLETED (1)"}));

        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("labTable"));
        QCOMPARE(cellOf(table, "Status", "O5"), QStringLiteral("ON HOLD"));
        QCOMPARE(cellOf(table, "Actions", "O5"), QString());
        // Two names are written out and the rest are counted: three tests leave one more.
        QCOMPARE(cellOf(table, "Tests", "O1"), QStringLiteral("Hb · Glucose  +1 more"));
        // O2 carries no invoicePaid at all, which reads as unpaid. Its step is still offered
        // below, since the lock holds only walk-in visits.
        QCOMPARE(cellOf(table, "Payment", "O2"), QStringLiteral("Unpaid"));
        // The walk-in lock: an unpaid LAB_ONLY order waits for payment once collected, never before.
        QCOMPARE(cellOf(table, "Actions", "O3"), QStringLiteral("Awaiting Payment"));
        QCOMPARE(cellOf(table, "Actions", "O1"), QStringLiteral("Collect Sample"));
        QCOMPARE(cellOf(table, "Actions", "O2"), QStringLiteral("Enter Results"));
        // After the step: the icon buttons named by their tooltips, the print pair only on a
        // completed order with results.
        const auto icons = [table](const char *id) {
            // Collects the tooltips of the icon cells in one order's row. It starts at column 6
            // because the step button stands before it, in column 5, and skips cells of other
            // kinds.
            QStringList tips;
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                if (J(table->recordsModel()->record(r))["id"].str() != QLatin1String(id))
                    continue;
                for (int c = 6; c < table->model()->columnCount(); ++c) {
                    const QModelIndex cell = table->model()->index(r, c);
                    if (table->recordsModel()->kind(cell) == CellKind::IconButton)
                        tips << cell.data(Qt::ToolTipRole).toString();
                }
            }
            return tips;
        };
        QCOMPARE(icons("O1"), QStringList{"Order details"});
        QCOMPARE(icons("O4"), (QStringList{"Order details", "Select tests to print", "Print results"}));

        // The status filter narrows the rows but not the counts: one row is shown while All still
        // says 5, so the user sees what the other buttons would give.
        screen.findChild<QPushButton *>(QStringLiteral("status:COMPLETED"))->click();
        QCOMPARE(screen.shown().size(), size_t(1));
        QCOMPARE(statusLabels(&screen).first(), QStringLiteral("All (5)"));

        auto *search = screen.findChild<TextField *>(QStringLiteral("labSearch"));
        // The blanks and capitals must not matter. Both of Moses's orders match, so the counts say
        // 2, but with COMPLETED still chosen only O4 is shown, hence "1 result".
        search->setText(QStringLiteral("  OKELLO "));
        QCOMPARE(statusLabels(&screen), QStringList({"All (2)", "ORDERED (0)", "SAMPLE COLLECTED (1)", "PROCESSING (0)", "COMPLETED (1)"}));
        auto *count = screen.findChild<QLabel *>(QStringLiteral("shownCount"));
        QVERIFY(count->isVisibleTo(&screen));
        QCOMPARE(count->text(), QStringLiteral("1 result"));

        // Clears the search but not the status. The count label goes with it, so a status filter
        // alone does not bring the label up.
        screen.findChild<QPushButton *>(QStringLiteral("clearFilters"))->click();
        QCOMPARE(search->text(), QString());
        QCOMPARE(screen.shown().size(), size_t(1)); // the status filter stays
        QVERIFY(!count->isVisibleTo(&screen));
    }

    // Each key typed, taken back or typed after a reload shows what the same search typed at
    // once shows: a search that holds the last one reads only the rows that one let through.
    void typingOnShowsWhatAFreshSearchShows()
    {
        FakeBackend backend;
        script(backend);
        auto api = backend.makeApi();
        // Both screens share one backend and api but keep their own lists and filters, so their
        // rows and counts can be compared after each step.
        LabScreen typed(api.get()), fresh(api.get()); // the second one unseen, under no click
        typed.resize(1200, 800);
        typed.show();
        QTRY_COMPARE(typed.orders().size(), size_t(5));
        QTRY_COMPARE(fresh.orders().size(), size_t(5));
        // Compares by id and in the shown order, so rows that are right but in another order count
        // as a difference.
        const auto ids = [](const LabScreen &screen) {
            QStringList out;
            for (const json::object &o : screen.shown())
                out << J(o)["id"].str();
            return out;
        };
        QLineEdit *field = typed.findChild<TextField *>(QStringLiteral("labSearch"))->lineEdit();
        // Copies the typed text into the second screen in one call, then compares rows and status
        // counts, since both follow the search.
        const auto sameAsFresh = [&] {
            fresh.findChild<TextField *>(QStringLiteral("labSearch"))->setText(field->text());
            return ids(typed) == ids(fresh) && statusLabels(&typed) == statusLabels(&fresh);
        };
        // "<" stands for Backspace. The text runs o, ok, oke, okel, back to o, then os, o, empty,
        // and on to pt-2. It therefore widens as well as narrows, and passes through the empty
        // search.
        const QStringList steps{"o", "k", "e", "l", "<", "<", "<", "s", "<", "<", "p", "t", "-", "2"};
        QStringList seen;
        for (const QString &step : steps) {
            if (step == QLatin1String("<")) {
                field->setFocus();
                pressKeyAsUser(Qt::Key_Backspace);
            } else {
                typeAsUser(field, step);
            }
            // Keeps the whole trail of texts and ids, so a failure shows which keys led to it and
            // not only the last state.
            seen << field->text() + QLatin1Char('=') + ids(typed).join(QLatin1Char(','));
            QVERIFY2(sameAsFresh(), qPrintable(seen.join(QStringLiteral("; "))));
        }
        // Both O2 and O4 belong to the patient with the code PT-2, so this also guards against two
        // screens that agree on an empty list.
        QCOMPARE(ids(typed), QStringList({"O2", "O4"}));

        // A reload between keys: the new list is read whole, never narrowed from the old one.
        json::value more = parse(kOrders);
        // O6 matches "pt-2" and also "pt-26", but was not in the list when "pt-2" was typed.
        // Narrowing the old rows O2 and O4 by the added 6 would leave nothing, whereas a full
        // reading finds O6.
        more.as_object()["data"].as_array().push_back(parse(R"({"id":"O6","status":"ORDERED","createdAt":"2025-03-02T11:00:00Z",
            "patient":{"firstName":"Okello","lastName":"Pt-2","patientCode":"PT-26"}})"));
        backend.reply("GET", "/api/lab-orders", 200, more);
        typed.reload();
        fresh.reload();
        // Both screens must have the new list before the next key; otherwise the comparison would
        // set an old list against a new one.
        QTRY_COMPARE(typed.orders().size(), size_t(6));
        QTRY_COMPARE(fresh.orders().size(), size_t(6));
        typeAsUser(field, QStringLiteral("6"));
        QVERIFY(sameAsFresh());
        QCOMPARE(ids(typed), QStringList({"O6"}));
    }

    // The search finds a patient by any part of the names, code or phone in any case: letters
    // beyond plain ASCII lowered as the kit lowers them, a phone written as a number, a missing or
    // null field.
    void searchFindsEveryFormOfThePatientsFields_data()
    {
        // Terms are given in lower case against names stored in capitals, so each row fails if
        // only ASCII letters are lowered.
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("accented capitals") << QStringLiteral("élodie") << QStringList{"A1"};
        QTest::newRow("across first and last name") << QStringLiteral("élodie nakato") << QStringList{"A1"};
        QTest::newRow("Greek capitals") << QStringLiteral("σοφια") << QStringList{"A2"};
        QTest::newRow("a phone written as a number") << QStringLiteral("772100") << QStringList{"A3"};
        QTest::newRow("ASCII capitals of a code") << QStringLiteral("pt-9") << QStringList{"A3", "A4"};
        // A4's phone is null and other orders lack fields. Were any of these written out as the
        // word null, this term would find them.
        QTest::newRow("a null field is no text") << QStringLiteral("null") << QStringList{};
        // The term spans last name and code. A1's NAKATO also contains "kato", but its code is
        // PT-1, so only A4 fits.
        QTest::newRow("name then code with a null phone") << QStringLiteral("kato pt-9") << QStringList{"A4"};
    }
    void searchFindsEveryFormOfThePatientsFields()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, ids);
        FakeBackend backend;
        script(backend);
        backend.reply("GET", "/api/lab-orders", 200, parse(R"({"data":[
          {"id":"A1","status":"ORDERED","patient":{"firstName":"ÉLODIE","lastName":"NAKATO","patientCode":"PT-1"}},
          {"id":"A2","status":"ORDERED","patient":{"firstName":"ΣΟΦΙΑ","lastName":"Auma"}},
          {"id":"A3","status":"ORDERED","patient":{"firstName":"Ivan","lastName":"Opio","patientCode":"PT-91","phone":772100}},
          {"id":"A4","status":"ORDERED","patient":{"firstName":"Joan","lastName":"Kato","patientCode":"PT-92","phone":null}}
        ]})"));
        auto api = backend.makeApi();
        // The screen is never shown here: loading and filtering do not wait for it to become
        // visible, and shown() gives the rows without painting.
        LabScreen screen(api.get());
        QTRY_COMPARE(screen.orders().size(), size_t(4));
        screen.findChild<TextField *>(QStringLiteral("labSearch"))->setText(term);
        QStringList shown;
        for (const json::object &o : screen.shown())
            shown << J(o)["id"].str();
        QCOMPARE(shown, ids);
    }

    // The "Ordered" cell is made once a minute for the orders of one UTC minute: texts of the same
    // minute, of other forms and zones, and ones that are no time each read as the date reader
    // reads them.
    void orderedCellsOfOneMinuteAndOtherForms()
    {
        // The first three texts name the same minute. The others nearly do: the fifth has the same
        // first sixteen characters but an offset of one hour, which makes it 20:05 UTC, and the
        // sixth has 99 seconds. Reusing a cell by its leading characters alone would get such
        // texts wrong.
        const QStringList times{"2025-03-01T21:05:00.000Z", "2025-03-01T21:05:59Z", "2025-03-01T21:05Z", "2025-03-01T21:06:00Z",
                                "2025-03-01T21:05:00+01:00", "2025-03-01T21:05:99Z", "2025-03-01T21:05:00.Z", "2025-13-01T21:05:00Z",
                                "2025-03-01", "not a time", ""};
        json::array orders;
        // Each id carries the index of its text, which is how the loop below pairs a cell with the
        // time it came from.
        for (qsizetype i = 0; i < times.size(); ++i)
            orders.push_back(json::object{{"id", "T" + std::to_string(i)}, {"status", "ORDERED"}, {"createdAt", times[i].toStdString()}});
        FakeBackend backend;
        script(backend);
        backend.reply("GET", "/api/lab-orders", 200, json::object{{"data", orders}});
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.resize(1200, 800);
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(times.size()));
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("labTable"));
        for (qsizetype i = 0; i < times.size(); ++i) {
            const json::value at(times[i].toStdString());
            // Expects what shortDate() gives for the same text, including texts that are no time,
            // so the quicker way of making cells must not differ from the plain one.
            QCOMPARE(cellOf(table, "Ordered", QStringLiteral("T%1").arg(i)), shortDate(at));
        }
        // A fixed text beside the loop, because the loop alone would pass if the cell and
        // shortDate() were wrong in the same way. 21:05 UTC + 3 hours is 00:05 on the next day,
        // and the seconds are dropped.
        QCOMPARE(cellOf(table, "Ordered", "T1"), QStringLiteral("2025-03-02 00:05")); // the clinic's next day
    }

    void detailShowsTheLockAndNoStep()
    {
        FakeBackend backend;
        scriptRecorded(backend);
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), recordedCount());
        // A walk-in order whose sample is in and whose invoice is not paid.
        const json::object walkIn = recorded::first("lab-orders", [](const J &o) {
            return o["visit"]["visitType"].str() == "LAB_ONLY" && o["status"].str() == "SAMPLE_COLLECTED" && !o["invoicePaid"].flag();
        });
        const J w(walkIn);
        // Opens the screen's own copy of the order, as a click would, while the expected texts
        // below come from the recording.
        screen.openDetail(orderById(screen, w["id"].str()));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(&screen)));
        auto *note = dialog->findChild<QLabel *>(QStringLiteral("lockNote"));
        QVERIFY(note);
        QVERIFY2(note->text().endsWith(QStringLiteral("Invoice status: %1.").arg(w["invoiceStatus"].str())), qPrintable(note->text()));
        // The lock has to hold in the detail as well as in the table; a step offered here would be
        // a way round the payment.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("detailStep")));
        QStringList texts;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            texts << l->text();
        // An empty phone is shown as "No phone", so the expected line is built from the record
        // instead of being written out.
        const QString phone = w["patient"]["phone"].str();
        const QString who = w["patient"]["patientCode"].str() + QStringLiteral(" · ")
                            + (w["patient"]["sex"].str() == "M" ? QStringLiteral("Male") : QStringLiteral("Female")) + QStringLiteral(" · ")
                            + (phone.isEmpty() ? QStringLiteral("No phone") : phone);
        QVERIFY2(texts.contains(who), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains(QStringLiteral("Walk-in Lab")));
        dialog->reject();

        // A completed order, alone of its visit in being completed, with several results: it prints
        // alone, and its tests may be chosen for printing.
        const Records all = recorded::list("lab-orders");
        // Two conditions matter. At least two saved tests are needed for a choice to make sense,
        // and no other completed order may share the visit, or the button would offer the
        // consolidated print instead.
        const json::object completed = recorded::first("lab-orders", [&all](const J &o) {
            if (o["status"].str() != "COMPLETED" || o["results"].at(0)["resultJson"].size() < 2)
                return false;
            for (const json::object &other : all)
                if (J(other)["id"].str() != o["id"].str() && J(other)["visitId"].str() == o["visitId"].str()
                    && J(other)["status"].str() == "COMPLETED")
                    return false;
            return true;
        });
        screen.openDetail(orderById(screen, J(completed)["id"].str()));
        // Waits for a dialog that holds the print button, not just for any dialog, since the first
        // one has only now been closed.
        QTRY_VERIFY((dialog = openDialog(&screen)) && dialog->findChild<QPushButton *>(QStringLiteral("detailPrint")));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("detailPrint"))->text(), QStringLiteral("Print Results"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("detailSelectPrint")));
        dialog->reject();
    }

    void collectingASampleSendsTheStepAndReloads()
    {
        FakeBackend backend;
        scriptRecorded(backend);
        const json::object ordered = recorded::first("lab-orders", [](const J &o) { return o["status"].str() == "ORDERED"; });
        const QString id = J(ordered)["id"].str();
        const QString stepPath = QStringLiteral("/api/lab-orders/%1/status").arg(id);
        // The path holds the order's id, so a step sent for another order would find no answer
        // here and would not show up in the count below.
        backend.reply("PATCH", stepPath, 200, json::object());
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), recordedCount());
        // Forgets the requests made so far but keeps the scripted answers, so the counts below
        // start at zero and the first load is not taken for the reload.
        backend.clear();
        // Pressed twice before the answer: the step is sent once.
        screen.advance(orderById(screen, id));
        screen.advance(orderById(screen, id));
        // The reload follows the answer to the step, so waiting for it means that the step has
        // finished. One reload and one PATCH together show that the second press did nothing.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/lab-orders").size(), 1);
        const auto patch = backend.requestsTo("PATCH", stepPath);
        QCOMPARE(patch.size(), 1);
        // The body carries the next status, not the current one: ORDERED leads to
        // SAMPLE_COLLECTED.
        QCOMPARE(J(*patch.first().jsonBody)["status"].str(), QStringLiteral("SAMPLE_COLLECTED"));
        QCOMPARE(lastToast(&screen), QStringLiteral("Status updated to SAMPLE COLLECTED"));
    }

    void resultEntry()
    {
        // Checked at the end of the test: the failed completion in between must leave no lines in
        // this log.
        FailureLog failures;
        FakeBackend backend;
        script(backend);
        backend.reply("POST", "/api/lab-orders/O2/results", 200, json::object());
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(5));
        // The catalogue and panels arrive beside the orders.
        QTRY_VERIFY(!screen.catalogue().empty() && !screen.panels().empty());
        screen.advance(orderById(screen, "O2"));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(&screen)));
        auto *complete = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QCOMPARE(complete->text(), QStringLiteral("Complete Order"));
        // Completion is offered only once every entry has its result, and none has one yet.
        QVERIFY(!complete->isEnabled());

        // An empty test saved alone: a toast, nothing sent.
        backend.clear();
        // That nothing was sent is proved further down: the log was just cleared, and after the
        // next save exactly one POST is expected.
        dialog->findChild<QPushButton *>(QStringLiteral("save:0"))->click();
        QCOMPARE(lastToast(&screen), QStringLiteral("Enter a result before saving this test"));

        // Glucose (numeric from the catalogue) is flagged as it is typed.
        auto *glucose = dialog->findChild<TextField *>(QStringLiteral("field:result:0"));
        QVERIFY(glucose);
        // Typed key by key, as the flag has to follow each change. 9.4 lies above 5.6 but below
        // the critical bound: the span is 1.7 wide, and 5.6 + 3 × 1.7 = 10.7, so the flag is HIGH.
        typeAsUser(glucose->lineEdit(), QStringLiteral("9.4"));
        QTRY_COMPARE(dialog->findChild<QComboBox *>(QStringLiteral("flag:0"))->currentText(), QStringLiteral("HIGH"));
        QCOMPARE(glucose->text(), QStringLiteral("9.4")); // one field for the dialog's life: nothing lost on redraws

        dialog->findChild<QPushButton *>(QStringLiteral("save:0"))->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/lab-orders/O2/results").size(), 1);
        const json::value partial = *backend.requestsTo("POST", "/api/lab-orders/O2/results").first().jsonBody;
        // The partial mark sets a stored test apart from a completion, which goes to the same
        // path. All three entries are sent, and untouched notes go out as null, not as empty text.
        QVERIFY(J(partial)["partial"].flag());
        QCOMPARE(J(partial)["resultJson"].size(), size_t(3)); // every entry, the empty ones too
        QVERIFY(J(partial)["additionalNotes"].isNull());
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Result stored. Continue with remaining tests."));
        // A partial save must leave the dialog open, as the remaining tests are entered in it.
        QVERIFY(dialog->isVisible());

        // Malaria RDT is chosen POSITIVE; the panel's text parameter fills from its range.
        QComboBox *malaria = nullptr;
        QTRY_VERIFY((malaria = dialog->findChild<QComboBox *>(QStringLiteral("result:1"))));
        // Looks for the choice by its data first and by its visible text otherwise, so the test
        // does not depend on how the box stores its values.
        malaria->setCurrentIndex(malaria->findData(QStringLiteral("POSITIVE")) >= 0 ? malaria->findData(QStringLiteral("POSITIVE"))
                                                                                    : malaria->findText(QStringLiteral("Positive")));
        QTRY_COMPARE(dialog->findChild<QComboBox *>(QStringLiteral("flag:1"))->currentText(), QStringLiteral("HIGH"));
        // The name gives the path to the field: entry 2, parameter 0, its result. That is
        // Haemoglobin of the blood count, with the range 12-16.
        auto *hb = dialog->findChild<TextField *>(QStringLiteral("field:p:2:0:result"));
        QVERIFY(hb);
        // Looks the label up anew each time and takes only a visible one, because the flag may be
        // drawn by another label after a change. It returns null when none is visible, which the
        // callers check first.
        const auto hbFlag = [dialog]() -> QLabel * {
            for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("p:2:0:flag")))
                if (l->isVisible())
                    return l;
            return nullptr;
        };
        // No value, nothing to judge: no flag yet, and its place keeps one width as values come.
        QVERIFY(hbFlag() && hbFlag()->text().isEmpty());
        const int flagWidth = hbFlag()->width();
        // 2 is below 12 but not below the critical bound 12 - 3 × 4 = 0, so it is LOW. In the same
        // way 20 is above 16 but not above 28, so it is HIGH.
        typeAsUser(hb->lineEdit(), QStringLiteral("2"));
        QTRY_VERIFY(hbFlag() && hbFlag()->text() == QLatin1String("LOW"));
        QCOMPARE(hbFlag()->width(), flagWidth);
        replaceAsUser(hb->lineEdit(), QStringLiteral("20"));
        QTRY_VERIFY(hbFlag() && hbFlag()->text() == QLatin1String("HIGH"));
        QCOMPARE(hbFlag()->width(), flagWidth);
        QCOMPARE(hb->text(), QStringLiteral("20"));
        // The Film parameter is still blank, and one blank parameter keeps the whole panel, and
        // with it the order, from being completed.
        QVERIFY(!complete->isEnabled());
        // Fills the text parameter with its reference range. This was the last blank, so the
        // completion becomes available right after.
        dialog->findChild<QPushButton *>(QStringLiteral("fillNormal:2"))->click();
        QTRY_COMPARE(dialog->findChild<TextField *>(QStringLiteral("field:p:2:1:result"))->text(), QStringLiteral("No parasites seen"));
        QTRY_VERIFY(complete->isEnabled());
        // The blanks around the notes are there on purpose: they must be gone from the request but
        // still in the field when the dialog opens again.
        dialog->findChild<TextField *>(QStringLiteral("resultNotes"))->setText(QStringLiteral("  Repeat in 2 weeks "));
        // Runs only when the variable names a folder. The style sheet is set for the picture
        // alone, and the wait gives the widgets time to lay themselves out again before the grab.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(200);
            dialog->grab().save(dir + QStringLiteral("/lab-result-entry.png"));
        }

        // The completion fails: the dialog opens again with everything typed.
        backend.clear();
        // Replaces the earlier answer for this path, so the same request that worked for the
        // partial save now fails.
        backend.reply("POST", "/api/lab-orders/O2/results", 500, parse(R"({"message":"Disk full"})"));
        complete->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/lab-orders/O2/results").size(), 1);
        // A completion leaves the partial key out altogether instead of sending false, so the
        // check is for its presence and not its value.
        QVERIFY(!J(*backend.requestsTo("POST", "/api/lab-orders/O2/results").first().jsonBody)["partial"].has());
        QCOMPARE(J(*backend.requestsTo("POST", "/api/lab-orders/O2/results").first().jsonBody)["additionalNotes"].str(),
                 QStringLiteral("Repeat in 2 weeks"));
        QDialog *again = nullptr;
        // Looks the dialog up again, since the one used so far was closed by the completion. From
        // here on only this pointer is used.
        QTRY_VERIFY((again = openDialog(&screen)) && again->isVisible());
        QCOMPARE(again->findChild<TextField *>(QStringLiteral("field:result:0"))->text(), QStringLiteral("9.4"));
        QCOMPARE(again->findChild<TextField *>(QStringLiteral("resultNotes"))->text(), QStringLiteral("  Repeat in 2 weeks "));
        QCOMPARE(again->findChild<QComboBox *>(QStringLiteral("flag:0"))->currentText(), QStringLiteral("HIGH"));

        // While the completion is on its way, the order offers no step anywhere.
        backend.clear();
        // The delay keeps the answer away long enough to look at the table and the detail while
        // the completion is still under way.
        backend.reply("POST", "/api/lab-orders/O2/results", 200, json::object()).delay(400);
        auto *completeAgain = again->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(completeAgain->isEnabled());
        completeAgain->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/lab-orders/O2/results").size(), 1);
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("labTable"));
        // The loaded list still gives O2 as SAMPLE_COLLECTED, so its step would show if the screen
        // went by the status alone. The detail opened next must agree.
        QCOMPARE(cellOf(table, "Actions", "O2"), QString());
        screen.openDetail(orderById(screen, "O2"));
        QDialog *detail = nullptr;
        QTRY_VERIFY((detail = openDialog(&screen)));
        QVERIFY(!detail->findChild<QPushButton *>(QStringLiteral("detailStep")));
        detail->reject();
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Order completed — results saved"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/lab-orders").size(), 1);
        // Still one request after the reload: reopening the dialog and looking at the detail must
        // not have sent the completion again.
        QCOMPARE(backend.requestsTo("POST", "/api/lab-orders/O2/results").size(), 1);
        QVERIFY(failures.lines().isEmpty());
    }

    void anOrderWithoutTestsCompletesAtOnce()
    {
        FakeBackend backend;
        script(backend);
        // The order has neither tests nor results, and is already in PROCESSING, whose step opens
        // the same result dialog as a collected sample does.
        backend.reply("GET", "/api/lab-orders", 200, parse(R"({"data":[{"id":"E","status":"PROCESSING"}]})"));
        backend.reply("POST", "/api/lab-orders/E/results", 200, json::object());
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(1));
        screen.advance(screen.orders().front());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(&screen)));
        auto *complete = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // With no entries there is no blank to wait for, so the rule that every entry needs a
        // result is met at once.
        QVERIFY(complete->isEnabled());
        complete->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/lab-orders/E/results").size(), 1);
        const json::value body = *backend.requestsTo("POST", "/api/lab-orders/E/results").first().jsonBody;
        // Compares the exact text, which also fixes the order of the keys, the null notes, the
        // empty list and the absence of a partial key.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body)), QStringLiteral(R"({"resultJson":[],"additionalNotes":null})"));
    }

    void completingTwoOrdersAtOnceSendsBoth()
    {
        FakeBackend backend;
        script(backend);
        backend.reply("GET", "/api/lab-orders", 200, parse(R"({"data":[{"id":"E1","status":"PROCESSING"},{"id":"E2","status":"PROCESSING"}]})"));
        // E1's answer takes three seconds and E2's none, so the second completion and its reload
        // fall inside the first one's wait.
        backend.reply("POST", "/api/lab-orders/E1/results", 200, json::object()).delay(3000);
        backend.reply("POST", "/api/lab-orders/E2/results", 200, json::object());
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(2));
        // Goes through a copy, because a completion can reload the list while the loop runs, and
        // references into the screen's own list would then dangle.
        for (const json::object &order : Records(screen.orders())) {
            screen.advance(order);
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog(&screen)) && dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")));
            dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
            // The next round must not start while this dialog is visible, or openDialog() could
            // return it again and E1 would be completed twice.
            QTRY_VERIFY(!dialog->isVisible());
        }
        // The second completion goes out while the first is still on its way.
        QTRY_COMPARE(backend.requestsTo("POST", "/api/lab-orders/E2/results").size(), 1);
        // The reload after it (the fake still lists E2 in process) offers E2's step again, but not
        // E1's, whose completion is still posting.
        const auto step = [&screen](int row) {
            const QAbstractItemModel *model = screen.findChild<RecordsTable *>(QStringLiteral("labTable"))->model();
            return model->data(model->index(row, 5)).toString();
        };
        QTRY_COMPARE(step(1), QStringLiteral("Enter Results"));
        QVERIFY(backend.requestsTo("POST", "/api/lab-orders/E1/results").size() <= 1);
        // E2's step is back, so the reload has been drawn; only then does an empty step for E1
        // mean that it is held by its own completion.
        QCOMPARE(step(0), QString());
        // Has a longer limit than the default because of E1's delay of three seconds, and checks
        // that its completion went out exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(backend.requestsTo("POST", "/api/lab-orders/E1/results").size(), 1, 10000);
    }

    void printingTheVisitAndASelection()
    {
        // Installed before anything prints, so that the pages are recorded and can be read below.
        RecordingPrinting *printing = RecordingPrinting::install();
        FakeBackend backend;
        script(backend);
        // A and B are the printable orders of the visit. C shares it but is only ordered, so it
        // must not count in the print or in the button's text.
        backend.reply("GET", "/api/lab-orders", 200, parse(R"({"data":[
          {"id":"A","visitId":"V","status":"COMPLETED","patient":{"firstName":"Ann","lastName":"B","patientCode":"P"},
           "results":[{"resultJson":[{"testName":"FBC","isPanel":true,"parameters":[{"name":"p0"},{"name":"p1"},{"name":"p2"}]},
                                     {"testName":"CRP","result":"3"}],"additionalNotes":"n1"}]},
          {"id":"B","visitId":"V","status":"COMPLETED","results":[{"resultJson":[{"testName":"Hb","result":"13"}]}]},
          {"id":"C","visitId":"V","status":"ORDERED"}]})"));
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(3));

        screen.printOrder(screen.orders().front());
        QTRY_COMPARE(printing->printed.size(), 1);
        QCOMPARE(printing->printed.first().title, QStringLiteral("Document"));
        // One table each for A and B, although only A was asked for: printing an order takes in
        // its visit.
        QCOMPARE(printing->printed.first().html.count(QStringLiteral("<table")), 2);
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Print ready"));

        // The detail offers the consolidated print with the count of the visit's printable orders.
        screen.openDetail(screen.orders().front());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(&screen)));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("detailPrint"))->text(), QStringLiteral("Print All (2) — Consolidated"));
        // A choice of tests works on a single order, so the detail does not offer it beside a
        // consolidated print.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("detailSelectPrint")));
        dialog->reject();

        screen.selectPrint(screen.orders().front());
        QTRY_VERIFY((dialog = openDialog(&screen)) && dialog->findChild<QLabel *>(QStringLiteral("selectedCount")));
        // The dialog starts with everything chosen: three parameters of the panel and CRP make 4.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("selectedCount"))->text(), QStringLiteral("4 items selected"));
        dialog->findChild<QPushButton *>(QStringLiteral("clearAll"))->click();
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // With nothing chosen there is nothing to print, so the action is off until a box is
        // ticked.
        QTRY_VERIFY(!action->isEnabled());
        // The panel opened stays open while its parameters are ticked.
        Collapsible *group = nullptr;
        // The group and its boxes are looked up again after each change instead of being kept,
        // because the dialog may redraw them when the selection changes.
        QTRY_VERIFY((group = dialog->findChild<Collapsible *>(QStringLiteral("group:0"))));
        QVERIFY(!group->isExpanded());
        group->head()->click();
        TickRows *ticks = nullptr;
        QTRY_VERIFY((ticks = dialog->findChild<TickRows *>(QStringLiteral("ticks:0"))) && ticks->isVisibleTo(dialog));
        // The box is named by the parameter's position, so "1" is p1, the second of three.
        ticks->box(QStringLiteral("1"))->click();
        QTRY_COMPARE(dialog->findChild<QLabel *>(QStringLiteral("selectedCount"))->text(), QStringLiteral("1 item selected"));
        QTRY_VERIFY((group = dialog->findChild<Collapsible *>(QStringLiteral("group:0"))) && group->isExpanded());
        QCOMPARE(group->head()->text().trimmed(), QStringLiteral("FBC  (1/3 selected)"));
        QVERIFY(action->isEnabled());
        action->click();
        // The second page is the selection. It holds only A, so B's results and the unticked tests
        // are left out, but the notes of A's record still print.
        QTRY_COMPARE(printing->printed.size(), 2);
        const QString page = printing->printed.last().html;
        QVERIFY(page.contains(QStringLiteral("<td>FBC — p1</td>")));
        QVERIFY(!page.contains(QStringLiteral("p0")));
        QVERIFY(!page.contains(QStringLiteral("CRP")));
        QVERIFY(page.contains(QStringLiteral("Notes: n1")));
    }

    void newOrder()
    {
        FakeBackend backend;
        script(backend);
        // The id holds a slash to show that it is encoded as %2F in the path. Left as it is, it
        // would split the id into two path segments. The second visit has neither code nor
        // patient.
        backend.reply("GET", "/api/visits", 200, parse(R"({"data":[{"id":"V/1","visitCode":"V-1","patient":{"firstName":"Ann","lastName":"B"}},
                                                                    {"id":"V2"}]})"));
        backend.reply("POST", "/api/visits/V%2F1/lab-orders", 201, json::object());
        auto api = backend.makeApi();
        LabScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.orders().size(), size_t(5));
        screen.openNewOrder();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(&screen)));
        auto *visit = dialog->findChild<QComboBox *>(QStringLiteral("orderVisit"));
        QCOMPARE(visit->itemText(0), QStringLiteral("V-1 · Ann B"));
        // Without a visit code the id takes its place. The missing names leave only the blank
        // between first and last name, hence the two spaces at the end.
        QCOMPARE(visit->itemText(1), QStringLiteral("V2 ·  "));
        // The text is split at commas, each piece is trimmed and empty pieces are dropped, so four
        // pieces give two tests.
        dialog->findChild<TextField *>(QStringLiteral("orderTestsField"))->setText(QStringLiteral("Malaria RDT, , Hb,"));
        dialog->findChild<TextField *>(QStringLiteral("orderIndication"))->setText(QStringLiteral("   "));
        backend.clear();
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/visits/V%2F1/lab-orders").size(), 1);
        const json::value body = *backend.requestsTo("POST", "/api/visits/V%2F1/lab-orders").first().jsonBody;
        // An indication of blanks only is left out of the body instead of being sent empty. The
        // urgency was not touched, so ROUTINE is the default.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body)),
                 QStringLiteral(R"({"testsJson":[{"name":"Malaria RDT"},{"name":"Hb"}],"urgency":"ROUTINE"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Lab order created"));
        // The new order shows up through a fresh load of the queue, so exactly one request for the
        // list is expected.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/lab-orders").size(), 1);

        // No tests typed: a toast and nothing sent.
        screen.openNewOrder();
        // Waits for a visible dialog with an action button, as the first dialog may still exist
        // after its order went out.
        QTRY_VERIFY((dialog = openDialog(&screen)) && dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        backend.clear();
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Enter at least one test."));
        // Checked after the toast has appeared, when the click has been dealt with. The same visit
        // is the first in the list again, so this is the path a request would have taken.
        QVERIFY(backend.requestsTo("POST", "/api/visits/V%2F1/lab-orders").isEmpty());
    }
};

// Unlike the rules' tests, these make widgets, so they need the full application object that this
// macro sets up.
QTEST_MAIN(TestLabScreen)
#include "tst_lab_screen.moc"
