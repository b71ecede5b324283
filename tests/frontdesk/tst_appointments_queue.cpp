// The appointment requests queue against the fake backend: the filters' query, the detail view
// and its four moves per status, and the newest load winning.
#include "frontdesk_fixture.h"
#include "support/recorded.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"

#include <QComboBox>

#include <algorithm>

using namespace fd;

namespace {

// Five records, one for each status the tests meet, addressed by row number, so their order
// matters. The first id is a number and the others are strings. Rows 0 and 2 both carry a paid
// payment but only row 0 has a remote type, while row 1 is remote without a payment. The last two
// have no patient, provider or type, which exercises the fallback texts.
const char *kQueue = R"([
  {"id": 11, "status": "REQUESTED", "patientId": "P1", "appointmentType": "VIDEO", "scheduledFor": "2025-03-07T06:30:00Z",
   "patient": {"firstName": "Grace", "lastName": "Namubiru"}, "provider": {"displayName": "Dr Okello"},
   "department": {"name": "Paediatrics"}, "site": {"name": "Main Hospital"}, "service": {"name": "Consultation"},
   "reason": "Fever for three days", "telemedPayment": {"status": "PAID"}},
  {"id": "A2", "status": "CONFIRMED", "appointmentType": "AUDIO", "patient": {"firstName": "John", "lastName": "Mukasa"}},
  {"id": "A3", "status": "CANCELLED", "appointmentType": "IN_PERSON", "telemedPayment": {"status": "PAID"}},
  {"id": "A4", "status": "NO_SHOW"},
  {"id": "A5", "status": "COMPLETED"}
])";

// Returns the labels of the moves present in the detail, in the order of the list below rather
// than in layout order, so expected lists must follow that order. An empty result means that no
// move is offered.
QStringList actionsOf(const QWidget *detail)
{
    // The detail is redrawn when the list behind it reloads, and redrawn widgets show on a later turn:
    // read the actions only once every button of the current drawing shows.
    (void)QTest::qWaitFor(
        [detail] {
            // An empty button list counts as not ready yet. A status without moves still ends the
            // wait, because "Back to queue" is a button of the detail too.
            const auto buttons = detail->findChildren<QPushButton *>();
            return !buttons.isEmpty() && std::all_of(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->isVisible(); });
        },
        3000);
    QStringList shown;
    for (const char *label : {"Confirm Appointment", "Mark Complete", "Cancel", "Mark No Show"})
        if (button(detail, QString::fromLatin1(label)))
            shown << QString::fromLatin1(label);
    return shown;
}

// Serves a queue of one appointment Q1 in the given status to the screen.
void oneAppointment(FakeBackend &backend, const QString &status)
{
    // The answers have to be in place before the screen is shown and starts to load. The record
    // has just an id and a status, enough for the detail to choose its moves.
    siteS1(backend);
    backend.reply("GET", "/api/departments", 200, j("[]"));
    json::array list{json::object{{"id", "Q1"}, {"status", status.toStdString()}}};
    backend.reply("GET", "/api/appointments", 200, list);
}

// Opens the detail of the queue's first row.
QWidget *openFirst(QWidget &screen)
{
    // The screen must already be shown, since the row is clicked by its position. Returns null
    // when no row arrives within five seconds, which callers check before they use the detail.
    RecordsTable *table = screen.findChild<TableCard *>(QStringLiteral("queue"))->table();
    if (!QTest::qWaitFor([table] { return table->model()->rowCount() > 0; }, 5000))
        return nullptr;
    // Item views receive mouse events on their viewport, and visualRect() gives viewport
    // coordinates, so the click is sent there and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    QCoreApplication::processEvents();
    return screen.findChild<QWidget *>(QStringLiteral("detail"));
}

} // namespace

// Each test builds its own backend, api and screen as locals, so no state passes from one test to
// the next. The screen is declared last and therefore destroyed first, while the api it points to
// still exists.
class TestAppointmentsQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filtersBuildTheQuery()
    {
        FakeBackend backend;
        siteS1(backend);
        // One id is a number and the other a string with a blank in it. The second is the one
        // chosen below, so the query check also covers an id that needs care in a URL.
        backend.reply("GET", "/api/departments", 200, j(R"([{"id": 5, "name": "Paediatrics"}, {"id": "D 2", "name": "Surgery"}])"));
        backend.reply("GET", "/api/appointments", 200, j(kQueue));
        auto api = backend.makeApi();
        AppointmentsQueueScreen screen(api.get());
        screen.show();
        RecordsTable *table = screen.findChild<TableCard *>(QStringLiteral("queue"))->table();
        QTRY_COMPARE(table->model()->rowCount(), 5);
        QCOMPARE(labelText(&screen, QStringLiteral("count")), QStringLiteral("5 appointments"));
        QCOMPARE(columnTexts(table, 0), (QStringList{"Grace Namubiru", "John Mukasa", "Unknown Patient", "Unknown Patient", "Unknown Patient"}));
        QCOMPARE(cell(table, 1, 1), QStringLiteral("No Provider"));
        // The record says 06:30 UTC and the cell must read 09:30, so this holds in a time zone
        // three hours ahead of UTC.
        QCOMPARE(cell(table, 0, 3), QStringLiteral("07 Mar 2025, 09:30"));

        auto *department = screen.findChild<QComboBox *>(QStringLiteral("departmentFilter"));
        auto *status = screen.findChild<QComboBox *>(QStringLiteral("statusFilter"));
        // Two departments plus the leading entry that stands for no filter, which makes index 2
        // Surgery with the id "D 2".
        QCOMPARE(department->count(), 3);
        department->setCurrentIndex(2);
        status->setCurrentIndex(status->findText(QStringLiteral("NO_SHOW")));
        // Both filters change without a wait between them, and each change must send its own load:
        // the opening one, one for the department and one for the status make three.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments").size(), 3);
        const auto loads = backend.requestsTo("GET", "/api/appointments");
        QCOMPARE(loads.at(0).query, (Query{{"site_id", "S1"}}));
        QCOMPARE(loads.at(1).query, (Query{{"site_id", "S1"}, {"department_id", "D 2"}}));
        // Filters add up: the load for the status still carries the department chosen before it.
        QCOMPARE(loads.at(2).query, (Query{{"site_id", "S1"}, {"department_id", "D 2"}, {"status", "NO_SHOW"}}));
        // Going back to the first entry must drop department_id from the query altogether, not
        // send it empty, while the status filter stays.
        department->setCurrentIndex(0);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments").size(), 4);
        QCOMPARE(backend.requestsTo("GET", "/api/appointments").at(3).query, (Query{{"site_id", "S1"}, {"status", "NO_SHOW"}}));
    }

    // The site's appointments and the departments as the seeded stand-in answers them.
    void theRecordedQueue()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.replyRecorded("GET", "/api/departments", "frontdesk-departments");
        backend.replyRecorded("GET", "/api/appointments", "frontdesk-appointments");
        auto api = backend.makeApi();
        AppointmentsQueueScreen screen(api.get());
        screen.show();
        const Records appointments = recorded::list("frontdesk-appointments");
        RecordsTable *table = screen.findChild<TableCard *>(QStringLiteral("queue"))->table();
        QTRY_COMPARE(table->model()->rowCount(), int(appointments.size()));
        QCOMPARE(labelText(&screen, QStringLiteral("count")), QStringLiteral("%1 appointments").arg(appointments.size()));
        QStringList names;
        // The expected name is first and last name joined by one blank, so the recording needs
        // both names in every appointment. A record without a patient would show a fallback text
        // instead.
        for (const json::object &a : appointments)
            names << J(a)["patient"]["firstName"].str() + QLatin1Char(' ') + J(a)["patient"]["lastName"].str();
        QCOMPARE(columnTexts(table, 0), names);
        // The departments come from a request of their own and may arrive after the queue, hence
        // the wait. The extra one is the entry for no filter.
        QTRY_COMPARE(screen.findChild<QComboBox *>(QStringLiteral("departmentFilter"))->count(),
                     int(recorded::list("frontdesk-departments").size()) + 1);
    }

    void detailShowsTheRecordAndItsMoves()
    {
        FakeBackend backend;
        siteS1(backend);
        // A failed department load must not hold up the queue: the five rows still arrive and the
        // filter keeps just its entry for no filter.
        backend.reply("GET", "/api/departments", 500);
        backend.reply("GET", "/api/appointments", 200, j(kQueue));
        backend.reply("PATCH", "/api/appointments/11/status", 200);
        backend.reply("PATCH", "/api/appointments/A2/status", 409, j(R"({"message":"Not allowed."})"));
        auto api = backend.makeApi();
        AppointmentsQueueScreen screen(api.get());
        screen.resize(1000, 800);
        screen.show();
        RecordsTable *table = screen.findChild<TableCard *>(QStringLiteral("queue"))->table();
        QTRY_COMPARE(table->model()->rowCount(), 5);
        QCOMPARE(screen.findChild<QComboBox *>(QStringLiteral("departmentFilter"))->count(), 1);
        // The detail exists, hidden, before a row is opened and the same widget serves every row,
        // so this pointer stays good for the whole test.
        QWidget *detail = screen.findChild<QWidget *>(QStringLiteral("detail"));

        // Actions by status; cancelled and no-show offer none.
        const QList<QStringList> expected{{"Confirm Appointment", "Mark Complete", "Cancel"},
                                          {"Mark Complete", "Cancel", "Mark No Show"}, {}, {}, {}};
        // Each pass opens a row, checks it and goes back, because the next row can be clicked only
        // when the queue is showing again.
        for (int row = 0; row < 5; ++row) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
            QTRY_VERIFY(detail->isVisible());
            QCOMPARE(actionsOf(detail), expected.at(row));
            // Payment status only for a remote type that carries a payment.
            QCOMPARE(bool(detail->findChild<QLabel *>(QStringLiteral("paymentStatus"))), row == 0);
            QCoreApplication::processEvents();
            shownButton(detail, QStringLiteral("Back to queue"))->click();
            QTRY_VERIFY(!detail->isVisible());
        }

        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
        QCoreApplication::processEvents();
        QCOMPARE(labelText(detail, QStringLiteral("patientId")), QStringLiteral("Patient ID: P1"));
        QCOMPARE(labelText(detail->findChild<QWidget *>(QStringLiteral("kv:Service")), QStringLiteral("value")), QStringLiteral("Consultation"));
        QCOMPARE(labelText(detail, QStringLiteral("reason")), QStringLiteral("Fever for three days"));
        // Counted just before the move, so that the check for one more load below measures the
        // reload caused by the move and nothing earlier.
        const qsizetype loads = backend.requestsTo("GET", "/api/appointments").size();
        shownButton(detail, QStringLiteral("Confirm Appointment"))->click();
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Appointment confirmed"));
        QCOMPARE(body(backend.requestsTo("PATCH", "/api/appointments/11/status").first()), QByteArray(R"({"status":"CONFIRMED"})"));
        // The detail stays open with the new status and its actions; the list reloads behind it.
        QTRY_COMPARE(labelText(detail, QStringLiteral("status")), QStringLiteral("CONFIRMED"));
        // The actions are redrawn once the list behind has reloaded.
        QTRY_COMPARE(actionsOf(detail), (QStringList{"Mark Complete", "Cancel", "Mark No Show"}));
        QVERIFY(shownButton(detail, QStringLiteral("Mark No Show")));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments").size(), loads + 1);
        QVERIFY(detail->isVisible());

        QCoreApplication::processEvents();
        shownButton(detail, QStringLiteral("Back to queue"))->click();
        QTRY_VERIFY(!detail->isVisible());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
        QCoreApplication::processEvents();
        // The detail has its own fallback texts: a missing provider reads "Not assigned" here but
        // "No Provider" in the table, and a missing department reads "General".
        QCOMPARE(labelText(detail->findChild<QWidget *>(QStringLiteral("kv:Provider")), QStringLiteral("value")), QStringLiteral("Not assigned"));
        QCOMPARE(labelText(detail->findChild<QWidget *>(QStringLiteral("kv:Department")), QStringLiteral("value")), QStringLiteral("General"));
        shownButton(detail, QStringLiteral("Mark No Show"))->click();
        // The backend refuses with 409. Its message goes into the toast behind "Error: ", and the
        // status must stay as it was, since the move did not happen.
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Error: Not allowed."));
        QCOMPARE(labelText(detail, QStringLiteral("status")), QStringLiteral("CONFIRMED"));
    }

    // Each starting status must be one that offers the action: a REQUESTED appointment has no
    // "Mark No Show", so that row starts from CONFIRMED.
    void successTexts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toast");
        QTest::newRow("complete") << "REQUESTED" << "Mark Complete" << "Appointment completed";
        QTest::newRow("cancel") << "CONFIRMED" << "Cancel" << "Appointment cancelled";
        QTest::newRow("no show") << "CONFIRMED" << "Mark No Show" << "Appointment no show";
    }
    void successTexts()
    {
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(QString, toast);
        FakeBackend backend;
        oneAppointment(backend, status);
        backend.reply("PATCH", "/api/appointments/Q1/status", 200);
        auto api = backend.makeApi();
        AppointmentsQueueScreen screen(api.get());
        screen.show();
        QWidget *detail = openFirst(screen);
        QVERIFY(detail);
        shownButton(detail, action)->click();
        QTRY_COMPARE(lastToast(&screen), toast);
        // Completed, cancelled and no-show are end states, so after any of these three moves the
        // detail must offer no further one.
        QVERIFY(actionsOf(detail).isEmpty());
    }

    // A second move pressed before the first has answered sends nothing: "Confirm" then "Cancel"
    // in quick succession confirms only.
    void oneMoveAtATime()
    {
        FakeBackend backend;
        oneAppointment(backend, QStringLiteral("REQUESTED"));
        // The delay keeps the first move unanswered while the second button is pressed; with an
        // immediate answer the overlap might not occur.
        backend.reply("PATCH", "/api/appointments/Q1/status", 200).delay(100);
        auto api = backend.makeApi();
        AppointmentsQueueScreen screen(api.get());
        screen.show();
        QWidget *detail = openFirst(screen);
        QVERIFY(detail);
        // Both buttons are looked up before the first press, so that the two clicks follow each
        // other directly and no redraw can come between them.
        QPushButton *confirm = shownButton(detail, QStringLiteral("Confirm Appointment"));
        QPushButton *cancel = shownButton(detail, QStringLiteral("Cancel"));
        const qsizetype loads = backend.requestsTo("GET", "/api/appointments").size();
        confirm->click();
        cancel->click();
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Appointment confirmed"));
        // Waiting for the reload lets the whole first move finish before the requests are counted,
        // so a second one sent along the way would be in the count.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments").size(), loads + 1); // the reload after it
        const auto moves = backend.requestsTo("PATCH", "/api/appointments/Q1/status");
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().jsonText(), QStringLiteral(R"({"status":"CONFIRMED"})"));
    }

    void olderLoadArrivingLastIsDropped()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/departments", 200, j("[]"));
        // The first load is answered after 400 ms with five rows and the next one with a single
        // row, so the answers arrive in the reverse order of their requests.
        backend.reply("GET", "/api/appointments", 200, j(kQueue)).delay(400).then(200, j(R"([{"id":"N","status":"NO_SHOW"}])"));
        auto api = backend.makeApi();
        AppointmentsQueueScreen screen(api.get());
        screen.show();
        // The first request must have reached the backend before the filter changes, or the
        // filtered load could take the delayed answer meant for the first.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments").size(), 1);
        auto *status = screen.findChild<QComboBox *>(QStringLiteral("statusFilter"));
        status->setCurrentIndex(status->findText(QStringLiteral("NO_SHOW")));
        RecordsTable *table = screen.findChild<TableCard *>(QStringLiteral("queue"))->table();
        QTRY_COMPARE(table->model()->rowCount(), 1);
        // Waits past the 400 ms of the first answer. If that answer were still applied, the table
        // would go from one row back to five.
        QTest::qWait(600);
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(labelText(&screen, QStringLiteral("count")), QStringLiteral("1 appointments"));
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots as tests.
// The generated moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestAppointmentsQueue)
#include "tst_appointments_queue.moc"
