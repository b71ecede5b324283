// The appointments board and the arrival board against the fake backend: what each shows of
// today's list, booking (the body as sent), cancelling, checking in once per press, newest load
// wins, and the 30 s timers ending with their screen.
#include "frontdesk_fixture.h"
#include "screens/frontdesk/appointments_screen.h"
#include "screens/frontdesk/checkin_screen.h"
#include "kit/kit_style.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "screens/frontdesk/referrals_screen.h"
#include "screens/frontdesk/sla_live_screen.h"
#include "screens/frontdesk/visitors_screen.h"

#include <QDir>
#include "support/fixed_time_zone.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "kit/patient_picker.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTimer>

using namespace fd;

namespace {

// Seven records, each a different edge: a numeric id beside string ids, a date that cannot be
// read, a lower-case patient code, a missing code, a lower-case status, no patient at all, and a
// patient that is text instead of a record. The tests address the rows by position and count seven
// of them, so a new record or a changed order shifts their expected lists.
const char *kToday = R"([
  {"id": 1, "status": "PENDING", "scheduledFor": "2025-03-07T06:30:00Z", "appointmentType": "IN_PERSON",
   "bookingType": "WALK_IN", "providerName": "Dr Okello", "notes": "Follow-up",
   "patient": {"firstName": "Grace", "lastName": "Namubiru", "patientCode": "PT-0042"}},
  {"id": "A2", "status": "CONFIRMED", "scheduledFor": "2025-03-07T07:00:00Z", "appointmentType": "VIDEO",
   "patient": {"firstName": "John", "lastName": "Mukasa", "patientCode": "PT-0107"}},
  {"id": "A3", "status": "ARRIVED", "scheduledFor": "not a date",
   "patient": {"firstName": "Sarah", "lastName": "Atim", "patientCode": "pt-0300"}},
  {"id": "A4", "status": "NO_SHOW", "patient": {"firstName": "Peter", "lastName": "Ssali"}},
  {"id": "A5", "status": "CANCELLED", "patient": {"firstName": "Ruth", "lastName": "Akello", "patientCode": "PT-0500"}},
  {"id": "A6", "status": "pending"},
  {"id": "A7", "status": "PENDING", "patient": "not a record"}
])";

// Finds a table through the object name of its card. The result is null when the screen has no
// such card, and the tests below use it straight away, so the name must match.
RecordsTable *tableOf(const QWidget &screen, const char *card)
{
    auto *table = screen.findChild<TableCard *>(QString::fromLatin1(card));
    return table ? table->table() : nullptr;
}

// Reads a counter through the tile's object name, "stat:" followed by the visible label. A missing
// tile gives an empty string, so the comparison with a number fails with a readable message.
QString stat(const QWidget &screen, const QString &label)
{
    const QWidget *tile = screen.findChild<QWidget *>(QStringLiteral("stat:") + label);
    return tile ? tile->findChild<QLabel *>(QStringLiteral("statValue"))->text() : QString();
}

} // namespace

// Each test builds its own backend, client and screens, so no scripted reply or request count
// carries over to the next. The locals are declared in that order so that they are destroyed in
// reverse: the screen goes first, while the client and backend it uses still exist.
class TestAppointments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- appointments board ------------------------------------------------------------------

    void scheduleShowsTodayWithCancelOnlyOnPending()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/appointments/today", 200, j(kToday));
        // One provider for each way to find a name, and also for each way to find a specialty:
        // specialtyName, then specialty, then the word "General" when neither is given.
        backend.reply("GET", "/api/providers", 200, j(R"([
            {"id": 7, "displayName": "Dr Okello", "specialtyName": "Paediatrics", "departmentName": "Children"},
            {"id": 8, "user": {"fullName": "Dr Achieng"}, "specialty": "Surgery"},
            {"id": 9}])"));
        auto api = backend.makeApi();
        AppointmentsScreen screen(api.get());
        screen.resize(1100, 800);
        screen.show();
        RecordsTable *table = tableOf(screen, "schedule");
        // The list arrives through the event loop, so the row count is polled. Once it is seven,
        // at least one request has been recorded and first() below has something to return.
        QTRY_COMPARE(table->model()->rowCount(), 7);

        const auto today = backend.requestsTo("GET", "/api/appointments/today");
        QCOMPARE(today.first().rawQuery, QStringLiteral("site_id=S1"));
        // The providers are a separate request that may be sent after the list has arrived, so it
        // is waited for on its own.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/providers").size(), 1);
        QCOMPARE(backend.requestsTo("GET", "/api/providers").first().rawQuery, QStringLiteral("site_id=S1"));
        // Every status counts in the tab, cancelled and no-show included.
        QVERIFY(button(&screen, QStringLiteral("Today's Schedule (7)")));
        // 06:30 UTC is 9:30 in the UTC+3 zone these tests expect. With another local zone this
        // text and the booking time further down would both differ.
        QCOMPARE(cell(table, 0, 0), QStringLiteral("9:30 AM"));
        QCOMPARE(cell(table, 0, 1), QStringLiteral("Grace Namubiru · PT-0042"));
        QCOMPARE(cell(table, 0, 3), QStringLiteral("IN PERSON"));
        // The last record's patient is plain text, so no name can be read from it and the cell
        // falls back to the dash. The arrival board shows "Unknown Patient" for the same record.
        QCOMPARE(cell(table, 6, 1), QStringLiteral("—"));
        // The second record has no bookingType, providerName or notes, so this cell and the one in
        // column 5 show the dash instead of staying blank.
        QCOMPARE(cell(table, 1, 2), QStringLiteral("—"));
        QCOMPARE(cell(table, 1, 5), QStringLiteral("—"));
        // One entry per row, empty where nothing can be pressed, so a failed comparison names the
        // row that is wrong.
        QStringList offered;
        for (int row = 0; row < 7; ++row)
            offered << (pressable(table, row, 6) ? QStringLiteral("Cancel") : QString());
        // Only the exact code PENDING: not "pending", not CONFIRMED.
        QCOMPARE(offered, (QStringList{"Cancel", "", "", "", "", "", "Cancel"}));

        // Providers: display name, else the user's full name, else "Unknown Provider".
        button(&screen, QStringLiteral("All Providers"))->click();
        // The cards are counted before their texts are read, because they may be built after the
        // click returns.
        QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("providerCard")).size(), 3);
        // Each card becomes one string, its labels joined in the order findChildren returns them.
        // This checks the wording and the order of the lines at once, and a label added to the
        // card changes the result.
        QStringList cards;
        for (QWidget *card : screen.findChildren<QWidget *>(QStringLiteral("providerCard"))) {
            QStringList lines;
            for (QLabel *label : card->findChildren<QLabel *>())
                lines << label->text();
            cards << lines.join(QLatin1Char('|'));
        }
        QCOMPARE(cards, (QStringList{"Dr Okello|Specialty: Paediatrics|Department: Children",
                                     "Dr Achieng|Specialty: Surgery|Department: —",
                                     "Unknown Provider|Specialty: General|Department: —"}));
    }

    // Cancelling has no path of its own here: it is a PATCH to the appointment's check-in path,
    // and only the body tells it apart from a check-in, which sends an empty object.
    void cancelSendsTheCheckInPathWithCancelled()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/appointments/today", 200, j(kToday));
        backend.reply("GET", "/api/providers", 200, j("[]"));
        // Two answers in sequence: the first PATCH succeeds and the next is refused with 409. The
        // order matters, since the double press must use up only the first one.
        backend.reply("PATCH", "/api/appointments/1/check-in", 200).then(409, j(R"({"message":"Not pending."})"));
        auto api = backend.makeApi();
        AppointmentsScreen screen(api.get());
        screen.show();
        RecordsTable *table = tableOf(screen, "schedule");
        QTRY_COMPARE(table->model()->rowCount(), 7);
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("noProviders")));

        // Loads are counted from here, so the checks below measure the reloads caused by
        // cancelling and not the first load of the screen.
        const qsizetype loadsBefore = backend.requestsTo("GET", "/api/appointments/today").size();
        // Pressed twice before the answer: one cancel is sent.
        clickControl(table, 0, 6);
        clickControl(table, 0, 6);
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/appointments/1/check-in").size(), 1);
        QCOMPARE(body(backend.requestsTo("PATCH", "/api/appointments/1/check-in").first()), QByteArray(R"({"status":"CANCELLED"})"));
        // The success text stands until the reload that follows it ends, which clears it.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments/today").size(), loadsBefore + 1);
        QTRY_VERIFY(screen.findChild<MessageBar *>()->isHidden());
        // Counted again after the reload has ended, so a second cancel that was merely postponed
        // until the first answer would be caught too.
        QCOMPARE(backend.requestsTo("PATCH", "/api/appointments/1/check-in").size(), 1);

        // The fake backend still lists this appointment as PENDING, so "Cancel" is offered again
        // after the reload. This press receives the 409.
        clickControl(table, 0, 6);
        QTRY_COMPARE(screen.findChild<MessageBar *>()->text(), QStringLiteral("Failed to cancel: Not pending."));
        // A refused cancel does not reload the list, so the total stays at one reload. The reload
        // would also clear the error before the user could read it.
        QCOMPARE(backend.requestsTo("GET", "/api/appointments/today").size(), loadsBefore + 1);
    }

    // Each row gives only the end of the expected body, because the part before it holds a date
    // that depends on the day of the run. Notes are expected trimmed, "  First visit " becoming
    // "First visit", and notes of blanks alone leave the key out altogether.
    void bookingBody_data()
    {
        QTest::addColumn<bool>("withSite");
        QTest::addColumn<bool>("withProvider");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QByteArray>("expectedTail");
        QTest::newRow("provider and notes")
            << true << true << QStringLiteral("  First visit ")
            << QByteArray(R"("appointmentType":"VIDEO","notes":"First visit","status":"PENDING"})");
        QTest::newRow("blank notes, no provider")
            << true << false << QStringLiteral("   ") << QByteArray(R"("appointmentType":"VIDEO","status":"PENDING"})");
        QTest::newRow("no site") << false << false << QString() << QByteArray(R"("appointmentType":"VIDEO","status":"PENDING"})");
    }
    // Books through the dialog as a user would: patient by keyboard, then date, time, type,
    // provider and notes. The action button is checked along the way to see which steps it waits
    // for, and the body is then compared byte for byte.
    void bookingBody()
    {
        QFETCH(bool, withSite);
        QFETCH(bool, withProvider);
        QFETCH(QString, notes);
        QFETCH(QByteArray, expectedTail);
        FakeBackend backend;
        // An empty list of sites is how the "no site" row is made. The booking must still be
        // possible and carry a null siteId.
        backend.reply("GET", "/api/sites", 200, withSite ? j(R"([{"id":"S1"}])") : j("[]"));
        backend.reply("GET", "/api/appointments/today", 200, j("[]"));
        backend.reply("GET", "/api/providers", 200, j(R"([{"id": 7, "displayName": "Dr Okello"}])"));
        backend.reply("GET", "/api/patients", 200, j(R"([{"id": 42, "firstName": "Grace", "lastName": "Namubiru",
                                                         "patientCode": "PT-0042", "phone": "0772 100200"}])"));
        backend.reply("POST", "/api/appointments", 201);
        auto api = backend.makeApi();
        AppointmentsScreen screen(api.get());
        screen.show();
        // With a site, the provider request shows that the site is known and loading has gone on.
        // Without one, today's list is not requested, as the end of this test checks, so the site
        // request is waited for instead.
        if (withSite)
            QTRY_COMPARE(backend.requestsTo("GET", "/api/providers").size(), 1);
        else
            QTRY_COMPARE(backend.requestsTo("GET", "/api/sites").size(), 1);

        button(&screen, QStringLiteral("Book Appointment"))->click();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QPushButton *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());

        // One character sends nothing; two search. The kit's patient picker, worked by the keys:
        // Esc closes the offers only, Down and Enter pick, and the keys go on to the date and time.
        auto *search = dialog->findChild<PatientPicker *>(QStringLiteral("patientSearch"));
        QVERIFY(search);
        typeAsUser(search->lineEdit(), QStringLiteral("G"));
        // Gives a search that is sent after a short delay the time to go out. Without the pause
        // the count of zero would prove nothing.
        QTest::qWait(50);
        QCOMPARE(backend.requestsTo("GET", "/api/patients").size(), 0);
        typeAsUser(search->lineEdit(), QStringLiteral("r"));
        QTRY_VERIFY(search->offersShown());
        // The first recorded search already holds both letters, which confirms again that "G"
        // alone was not sent.
        QCOMPARE(backend.requestsTo("GET", "/api/patients").first().queryValue(QStringLiteral("q")), std::optional(QStringLiteral("Gr")));
        QCOMPARE(search->offersView()->model()->index(0, 0).data().toString(), QStringLiteral("Grace Namubiru   PT-0042"));
        pressKeyAsUser(Qt::Key_Escape);
        QVERIFY(!search->offersShown());
        QVERIFY(dialog->isVisible());
        // Another letter after Esc must bring the offers back: closing them dismisses the list but
        // does not end the search.
        typeAsUser(search->lineEdit(), QStringLiteral("a"));
        QTRY_VERIFY(search->offersShown());
        pressKeyAsUser(Qt::Key_Down);
        // Nothing is highlighted in advance as far as this shows: one Down lands on the first
        // offer, index 0, and Enter then takes that one.
        QCOMPARE(search->highlighted(), 0);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE(labelText(dialog, QStringLiteral("chosenPatient")), QStringLiteral("Grace Namubiru\nPT-0042 · 0772 100200"));
        QVERIFY(dialog->isVisible());
        // No widget may have the focus while it moves on, so the null case is turned into an empty
        // name and polled again.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), QStringLiteral("chooseDateTime"));
        QVERIFY(!action->isEnabled()); // no date-time yet

        // Tomorrow at 09:30 local (UTC+3).
        const QDate day = QDate::currentDate().addDays(1);
        // The moment is chosen in two dialogs one after the other, first a calendar and then a
        // clock, both opened from the booking dialog.
        dialog->findChild<QPushButton *>(QStringLiteral("chooseDateTime"))->click();
        QDialog *picker = openDialog(dialog);
        QVERIFY(picker);
        auto *calendar = picker->findChild<QCalendarWidget *>();
        // Yesterday can be chosen; the day after two years from now cannot.
        QCOMPARE(calendar->minimumDate(), QDateTime::currentDateTime().addSecs(-86400).date());
        // 63072000 seconds are 730 days of 86400 seconds, so the last date offered is 730 days
        // ahead.
        QCOMPARE(calendar->maximumDate(), QDateTime::currentDateTime().addSecs(63072000).date());
        calendar->setSelectedDate(day);
        button(picker, QStringLiteral("OK"))->click();
        QDialog *clock = nullptr;
        // The calendar may still be found for a moment after OK. The loop therefore goes on until
        // the dialog is another one and holds a time field.
        QTRY_VERIFY((clock = openDialog(dialog)) && clock != picker && clock->findChild<QTimeEdit *>());
        QCOMPARE(clock->findChild<QTimeEdit *>()->time(), QTime(9, 0));
        clock->findChild<QTimeEdit *>()->setTime(QTime(9, 30));
        button(clock, QStringLiteral("OK"))->click();
        // Patient and time are enough to enable the button. Provider and notes have not been
        // touched yet, so they are optional.
        QTRY_VERIFY(action->isEnabled());

        auto *type = dialog->findChild<QComboBox *>(QStringLiteral("appointmentType"));
        QCOMPARE(type->currentText(), QStringLiteral("In Person"));
        // Index 1 is the video visit, which the expected body carries as "VIDEO". Moving away from
        // the default "In Person" shows that the choice reaches the request.
        type->setCurrentIndex(1);
        // The box is left alone in the other rows, and their bodies must then have no providerId.
        // Loading the providers must therefore not select one by itself.
        if (withProvider)
            dialog->findChild<QComboBox *>(QStringLiteral("provider"))->setCurrentIndex(0);
        auto *notesField = dialog->findChild<TextField *>(QStringLiteral("bookingNotes"));
        notesField->setText(notes);
        action->click();

        QTRY_COMPARE(backend.requestsTo("POST", "/api/appointments").size(), 1);
        // The expected time is built directly in UTC, 09:30 less three hours, and not converted
        // from local time, so a wrong conversion in the screen cannot be repeated here.
        const QString when = QDateTime(day, QTime(6, 30), Qt::UTC).toString(Qt::ISODateWithMs);
        QVERIFY(when.endsWith(QLatin1String("T06:30:00.000Z")));
        // Compared as bytes, so the order of the keys counts as well as their values. The patient
        // id stays the number 42 while the provider id 7 is sent as the string "7". A missing site
        // is sent as null, but a missing provider leaves its key out.
        const QByteArray expected = QByteArray("{\"patientId\":42,\"siteId\":") + (withSite ? "\"S1\"" : "null")
                                    + (withProvider ? ",\"providerId\":\"7\"" : "") + ",\"scheduledFor\":\"" + when.toUtf8()
                                    + "\"," + expectedTail;
        QCOMPARE(body(backend.requestsTo("POST", "/api/appointments").first()), expected);
        // Two loads are the first one and the reload after the booking. Without a site there is
        // nothing to load, before or after.
        if (withSite)
            QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments/today").size(), 2);
        else
            QVERIFY(backend.requestsTo("GET", "/api/appointments/today").isEmpty());
    }

    // ---- arrival board -------------------------------------------------------------------------

    // The two boards colour the same statuses differently, each as drawn for it; the arrival
    // counters carry their icons.
    void boardTones()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/appointments/today", 200, j(kToday));
        backend.reply("GET", "/api/providers", 200, j("[]"));
        auto api = backend.makeApi();
        AppointmentsScreen board(api.get());
        board.show();
        CheckInScreen arrivals(api.get());
        arrivals.show();
        RecordsTable *schedule = tableOf(board, "schedule");
        RecordsTable *arrived = tableOf(arrivals, "arrivals");
        QTRY_COMPARE(schedule->model()->rowCount(), 7);
        QTRY_COMPARE(arrived->model()->rowCount(), 7);
        // Gives background and foreground of each badge as one "#RRGGBB/#RRGGBB" text per row.
        // QColor::name() writes lower-case digits, hence toUpper() to match the expected lists.
        const auto tones = [](RecordsTable *table, int column) {
            QStringList out;
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, column);
                out << index.data(RecordsModel::BadgeBackgroundRole).value<QColor>().name().toUpper() + QLatin1Char('/')
                           + index.data(RecordsModel::BadgeForegroundRole).value<QColor>().name().toUpper();
            }
            return out;
        };
        // PENDING, CONFIRMED, ARRIVED, NO_SHOW, CANCELLED, "pending", PENDING.
        QCOMPARE(tones(schedule, 4), (QStringList{"#F3F4F6/#374151", "#DCFCE7/#15803D", "#FFFFFF/#0F172A", "#FEF3C7/#B45309",
                                                  "#FEE2E2/#B91C1C", "#FFFFFF/#0F172A", "#F3F4F6/#374151"}));
        // The differences to keep: ARRIVED is plain on the schedule but green like CONFIRMED here,
        // NO_SHOW is amber there and red here, and CANCELLED is red there and plain here. The
        // lower-case "pending" is plain on both.
        QCOMPARE(tones(arrived, 5), (QStringList{"#F3F4F6/#1F2937", "#DCFCE7/#166534", "#DCFCE7/#166534", "#FEE2E2/#991B1B",
                                                 "#FFFFFF/#0F172A", "#FFFFFF/#0F172A", "#F3F4F6/#1F2937"}));
        QVERIFY(!schedule->model()->index(0, 0).data(Qt::DecorationRole).isNull()); // the clock before the time
        for (const char *label : {"Total Expected", "Arrived", "Waiting", "No-Show"})
            QVERIFY(arrivals.findChild<QWidget *>(QStringLiteral("stat:") + QLatin1String(label))->findChild<QLabel *>(QStringLiteral("statIcon")));
    }

    // The counters and the rows come from the same list but are narrowed differently: a search
    // hides rows and leaves the counters alone.
    void countersCountTheWholeListAndSearchNarrowsRows()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/appointments/today", 200, j(kToday));
        auto api = backend.makeApi();
        CheckInScreen screen(api.get());
        screen.show();
        RecordsTable *table = tableOf(screen, "arrivals");
        QTRY_COMPARE(table->model()->rowCount(), 7);

        // The other three counters add up to 2 + 2 + 1 = 5. The cancelled record and the one with
        // lower-case "pending" count in the total alone.
        QCOMPARE(stat(screen, QStringLiteral("Total Expected")), QStringLiteral("7"));
        QCOMPARE(stat(screen, QStringLiteral("Arrived")), QStringLiteral("2"));  // CONFIRMED and ARRIVED
        QCOMPARE(stat(screen, QStringLiteral("Waiting")), QStringLiteral("2"));  // PENDING only, not "pending"
        QCOMPARE(stat(screen, QStringLiteral("No-Show")), QStringLiteral("1"));
        // CONFIRMED and ARRIVED both read "Arrived" on this board, while the other codes are shown
        // as they came, upper or lower case.
        QCOMPARE(columnTexts(table, 5), (QStringList{"PENDING", "Arrived", "Arrived", "NO_SHOW", "CANCELLED", "pending", "PENDING"}));
        // An unreadable date and a missing one end in the same dash.
        QCOMPARE(columnTexts(table, 2), (QStringList{"9:30 AM", "10:00 AM", "—", "—", "—", "—", "—"}));
        QCOMPARE(cell(table, 6, 0), QStringLiteral("Unknown Patient"));
        QCOMPARE(cell(table, 6, 1), QStringLiteral("—"));
        QVERIFY(pressable(table, 0, 6));
        QVERIFY(!pressable(table, 1, 6)); // confirmed: arrived, no "Check In"
        QVERIFY(!pressable(table, 5, 6));

        auto *search = screen.findChild<TextField *>(QStringLiteral("search"));
        // "known pat" matches the two records without a usable patient, so the search looks at the
        // name as displayed and not only at the fields received.
        const QList<QPair<QString, QStringList>> searches{
            {QStringLiteral("PT-03"), {QStringLiteral("Sarah Atim")}},  // part of a code, any case
            {QStringLiteral("mukasa"), {QStringLiteral("John Mukasa")}},
            {QStringLiteral("known pat"), {QStringLiteral("Unknown Patient"), QStringLiteral("Unknown Patient")}},
            {QStringLiteral("nobody"), {}},
        };
        // The rows are compared with no wait after setText(), so the filter has to work at once on
        // the list already loaded.
        for (const auto &[text, names] : searches) {
            search->setText(text);
            QCOMPARE(columnTexts(table, 0), names);
            QCOMPARE(stat(screen, QStringLiteral("Total Expected")), QStringLiteral("7"));
        }
        // The last search matched nothing, so the card must now show its empty text. A new search
        // added after "nobody" would break this check.
        QVERIFY(table->parentWidget()->findChild<QLabel *>(QStringLiteral("emptyText"))->isVisible());
    }

    // The expected counts and names are worked out from the same recording the backend answers
    // with, so the recording can be replaced without editing numbers here.
    void theRecordedDayCountsEveryArrival()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.replyRecorded("GET", "/api/appointments/today", "frontdesk-appointments-today");
        auto api = backend.makeApi();
        CheckInScreen screen(api.get());
        screen.show();
        const Records day = recorded::list("frontdesk-appointments-today");
        RecordsTable *table = tableOf(screen, "arrivals");
        QTRY_COMPARE(table->model()->rowCount(), int(day.size()));
        // Counts the recorded records whose status is one of those given, compared exactly, and
        // returns text because stat() reads text.
        const auto countOf = [](std::initializer_list<const char *> statuses) {
            return QString::number(recorded::count("frontdesk-appointments-today", [statuses](const J &a) {
                for (const char *s : statuses)
                    if (a["status"].str() == QLatin1String(s))
                        return true;
                return false;
            }));
        };
        QCOMPARE(stat(screen, QStringLiteral("Total Expected")), QString::number(day.size()));
        QCOMPARE(stat(screen, QStringLiteral("Arrived")), countOf({"CONFIRMED", "ARRIVED"}));
        QCOMPARE(stat(screen, QStringLiteral("Waiting")), countOf({"PENDING"}));
        QCOMPARE(stat(screen, QStringLiteral("No-Show")), countOf({"NO_SHOW"}));
        QStringList names;
        // First and last name with one space between, in recorded order. This needs both names in
        // each record, since the board shows "Unknown Patient" for a record without a patient.
        for (const json::object &a : day)
            names << J(a)["patient"]["firstName"].str() + QLatin1Char(' ') + J(a)["patient"]["lastName"].str();
        QCOMPARE(columnTexts(table, 0), names);
        // A pending appointment offers "Check In"; an arrived one does not.
        for (int row = 0; row < int(day.size()); ++row) {
            // Other statuses are passed over without a check, so a recording may contain them.
            const QString status = J(day[std::size_t(row)])["status"].str();
            if (status == "PENDING")
                QVERIFY2(pressable(table, row, 6), qPrintable(names.at(row)));
            else if (status == "ARRIVED")
                QVERIFY2(!pressable(table, row, 6), qPrintable(names.at(row)));
        }
    }

    void checkInSendsOnePatchPerAppointment()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/appointments/today", 200, j(kToday));
        // The 300 ms keep the answer away while the second press is made. With an immediate answer
        // the test could not show what happens in flight.
        backend.reply("PATCH", "/api/appointments/1/check-in", 200).delay(300);
        auto api = backend.makeApi();
        CheckInScreen screen(api.get());
        screen.resize(1280, 800); // the desk's window, wide enough for every column
        screen.show();
        RecordsTable *table = tableOf(screen, "arrivals");
        QTRY_COMPARE(table->model()->rowCount(), 7);
        // The reload after the check-in clears the message: held back, so the message can be read.
        backend.reply("GET", "/api/appointments/today", 200, j(kToday)).delay(1500);

        clickControl(table, 0, 6);
        // Checked without a wait: the press itself must withdraw the button, before any answer has
        // come.
        QVERIFY(!pressable(table, 0, 6)); // in flight: not offered again
        // The control is gone, so the cell's own rectangle is used to press the same place,
        // instead of clickControl(), which aims at the control.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 6)).center());
        QTRY_COMPARE(screen.findChild<MessageBar *>()->text(), QStringLiteral("Patient checked in successfully"));
        const auto patches = backend.requestsTo("PATCH", "/api/appointments/1/check-in");
        QCOMPARE(patches.size(), 1);
        // An empty object and no status: this is what separates a check-in from a cancel on the
        // same path.
        QCOMPARE(body(patches.first()), QByteArray("{}"));
        QTRY_VERIFY(screen.findChild<MessageBar *>()->isHidden()); // the reload cleared it
    }

    // ---- both boards ---------------------------------------------------------------------------

    void olderReplyArrivingLastChangesNothing()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/providers", 200, j("[]"));
        // The first load answers late with two rows; the second at once with one.
        backend.reply("GET", "/api/appointments/today", 200, j(R"([{"id":"OLD1"},{"id":"OLD2"}])"))
            .delay(400)
            .then(200, j(R"([{"id":"NEW","status":"PENDING"}])"));
        auto api = backend.makeApi();
        CheckInScreen board(api.get());
        board.show();
        // The first request must have reached the backend before Refresh is pressed, so that it
        // takes the slow answer and the second load takes the quick one.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments/today").size(), 1);
        // Enabled by hand because click() does nothing on a disabled button, and the second load
        // has to start while the first is still waiting.
        button(&board, QStringLiteral("Refresh"))->setEnabled(true);
        button(&board, QStringLiteral("Refresh"))->click();
        RecordsTable *table = tableOf(board, "arrivals");
        QTRY_COMPARE(backend.requestsTo("GET", "/api/appointments/today").size(), 2);
        QTRY_COMPARE(table->model()->rowCount(), 1);
        // Longer than the 400 ms delay of the first answer, so the old two rows have arrived by
        // now. If they were accepted, the count would be 2 and not 1.
        QTest::qWait(600);
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(stat(board, QStringLiteral("Total Expected")), QStringLiteral("1"));
        // The outdated answer must not leave the button disabled either.
        QVERIFY(button(&board, QStringLiteral("Refresh"))->isEnabled());
    }

    // Neither board is shown here, so loading and the timer must start with the object itself.
    // Both are made with new so that each can be deleted at a chosen moment.
    void timersReloadAndStopWithTheirScreen()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/appointments/today", 200, j("[]"));
        backend.reply("GET", "/api/providers", 200, j("[]"));
        auto api = backend.makeApi();
        {
            auto *board = new AppointmentsScreen(api.get());
            QCOMPARE(board->refreshTimer()->interval(), 30000);
            board->refreshTimer()->setInterval(40);
            // Three loads mean the first one and at least two from the timer, now at 40 ms, so it
            // repeats and does not fire just once.
            QTRY_VERIFY(backend.requestsTo("GET", "/api/appointments/today").size() >= 3);
            // The timer reloads today's list only, never the providers.
            QTRY_COMPARE(backend.requestsTo("GET", "/api/providers").size(), 1);
            // Leaves room for about two more ticks, so that a provider request made by a later
            // reload would be seen.
            QTest::qWait(100);
            QCOMPARE(backend.requestsTo("GET", "/api/providers").size(), 1);
            delete board;
        }
        auto *arrivals = new CheckInScreen(api.get());
        QCOMPARE(arrivals->refreshTimer()->interval(), 30000);
        arrivals->refreshTimer()->setInterval(40);
        // The count already includes the loads of the deleted board, so the new ones are measured
        // from here.
        const qsizetype before = backend.requestsTo("GET", "/api/appointments/today").size();
        QTRY_VERIFY(backend.requestsTo("GET", "/api/appointments/today").size() >= before + 3);
        delete arrivals;
        // Lets requests that were already on their way at the moment of deletion be recorded, so
        // they are not mistaken for new ones.
        QTest::qWait(100);
        const qsizetype after = backend.requests().size();
        QTest::qWait(200);
        // 200 ms are five intervals of 40 ms. All requests are counted, whatever their path, so a
        // timer surviving from either board would show.
        QCOMPARE(backend.requests().size(), after);
    }

    // Screenshots for docs/screenshots, taken only when VELTORA_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VELTORA_SCREENSHOT_DIR is not set");
        QDir().mkpath(dir);
        // This applies to the whole application and is not undone. The slot stands last, and Qt
        // Test runs slots in the order they are declared, so the tests above run without the
        // style.
        qApp->setStyleSheet(KitStyle::styleSheet());
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(R"([{"id":"S1","organizationId":"O1","name":"Main Hospital"},
                                                      {"id":"S2","organizationId":"O1","name":"Town Clinic","siteType":"SATELLITE"}])"));
        backend.reply("GET", "/api/appointments/today", 200, j(kToday));
        backend.reply("GET", "/api/providers", 200, j("[]"));
        backend.reply("GET", "/api/departments", 200, j("[]"));
        backend.reply("GET", "/api/appointments", 200, j(kToday));
        backend.reply("GET", "/api/referrals-bookings", 200, j(R"([
            {"id":1,"patientName":"Grace Namubiru","bookingType":"CT_SCAN","referredToSiteId":"S1","status":"SENT",
             "createdAt":"2025-03-07T06:30:00Z","bookingNotes":"Headache for two weeks"},
            {"id":2,"patientName":"John Mukasa","bookingType":"CONSULTATION","referredToSiteId":"S2","status":"SCHEDULED",
             "createdAt":"2025-03-07T07:10:00Z","scheduledFor":"2025-03-08T07:00:00Z"},
            {"id":3,"patientId":"0123456789","bookingType":"XRAY","referredToSiteId":"S1","status":"ARRIVED","createdAt":"2025-03-06T09:00:00Z"},
            {"id":4,"patientName":"Ruth Akello","bookingType":"DENTAL","referredToSiteId":"S1","status":"CLOSED","createdAt":"2025-03-05T09:00:00Z"}])"));
        auto api = backend.makeApi();
        // Waits up to 5 s for the data, then 300 ms more for the painting to settle before the
        // picture is taken. QVERIFY inside a lambda returns from the lambda only: a failed picture
        // marks the test as failed, but the next screens are still tried.
        auto shoot = [&](QWidget *screen, const char *file, const std::function<bool()> &ready) {
            screen->resize(1280, 760);
            screen->show();
            QVERIFY(QTest::qWaitFor(ready, 5000));
            QTest::qWait(300);
            QVERIFY(screen->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(file)));
        };
        AppointmentsScreen board(api.get());
        shoot(&board, "frontdesk-appointments.png", [&] { return tableOf(board, "schedule")->model()->rowCount() == 7; });
        CheckInScreen arrivals(api.get());
        shoot(&arrivals, "frontdesk-check-in.png", [&] { return tableOf(arrivals, "arrivals")->model()->rowCount() == 7; });
        // The pass times are relative to now, four hours ahead and one hour back, so the pictures
        // show the same mix of running and expired passes on any day.
        const QString soon = QDateTime::currentDateTimeUtc().addSecs(4 * 3600).toString(Qt::ISODate);
        const QString past = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
        json::array passes;
        int n = 0;
        // The third pass is still ACTIVE although its end has passed, which gives the picture an
        // overdue visitor beside the completed one.
        for (const auto &[name, until, status] : {std::tuple{"Joseph Namubiru", soon, "ACTIVE"}, std::tuple{"Agnes Mukasa", soon, "ACTIVE"},
                                                  std::tuple{"Brian Atim", past, "ACTIVE"}, std::tuple{"Mary Ssali", past, "COMPLETED"}})
            passes.push_back(json::object{{"id", "pass-" + std::to_string(++n)}, {"visitorName", name}, {"visitorPhone", "0701111222"},
                                          {"relationship", "Spouse"}, {"purpose", "Visit Patient"}, {"status", status},
                                          {"validFrom", past.toStdString()}, {"validUntil", until.toStdString()},
                                          {"patient", json::object{{"firstName", "Grace"}, {"lastName", "Namubiru"}}},
                                          {"issuer", json::object{{"fullName", "Rose Nantongo"}, {"role", "RECEPTION"}}}});
        backend.reply("GET", "/api/visitor-passes", 200, passes);
        // The remaining minutes are the target less the elapsed ones, as in 15 - 40 = -25 for the
        // breached rule and 60 - 52 = 8 for the warned one. Keep the three in step when a row is
        // changed.
        backend.reply("GET", "/api/app/sla/live", 200, j(R"([
            {"department_id":"Outpatients","entity_type":"VISIT","rule_name":"Triage within 15 minutes","elapsed_minutes":40,"target_minutes":15,"remaining_minutes":-25,"status":"BREACHED"},
            {"department_id":"Outpatients","entity_type":"VISIT","rule_name":"Doctor within 60 minutes","elapsed_minutes":52,"target_minutes":60,"remaining_minutes":8,"status":"WARNED"},
            {"department_id":"Outpatients","entity_type":"VISIT","rule_name":"Doctor within 60 minutes","elapsed_minutes":10,"target_minutes":60,"remaining_minutes":50,"status":"ACTIVE"},
            {"department_id":"Laboratory","entity_type":"LAB_ORDER","rule_name":"Results within 2 hours","elapsed_minutes":30,"target_minutes":120,"remaining_minutes":90,"status":"ACTIVE"}])"));
        VisitorsScreen visitors(api.get());
        shoot(&visitors, "frontdesk-visitors.png", [&] { return tableOf(visitors, "history")->model()->rowCount() == 4; });
        SlaLiveScreen sla(api.get());
        shoot(&sla, "frontdesk-sla.png", [&] { return sla.findChildren<QWidget *>(QStringLiteral("tracker")).size() == 4; });
        ReferralsScreen referrals(api.get(), QStringLiteral("CASHIER"));
        shoot(&referrals, "frontdesk-referrals.png", [&] { return tableOf(referrals, "referrals")->model()->rowCount() == 4; });
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAppointments)
#include "tst_appointments.moc"
