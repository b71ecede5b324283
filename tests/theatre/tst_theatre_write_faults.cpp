// A theatre booking when the network or the backend fails as real ones do: what the backend
// received and under which request keys, what the user is told, what stays typed in the dialog for
// a second try, and the outcome told after the page was closed.
#include "kit/kit_style.h"
#include "kit/search_box.h"
#include "screens/theatre/theatre_screen.h"
#include "support/failure_log.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QListView>
#include <QTimeEdit>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// Listing and booking share this path, so the scripted answers are told apart by the method, GET
// or POST.
const QString kPath = QStringLiteral("/api/theatre/bookings");

QString messageOf(QWidget *screen) { return shownTextIn(screen, QStringLiteral("message")); }

// One fixture serves one test run: the scripted backend, the open page and the booking time. The
// time is worked out once, so the date picked in the dialog and the row listed after a save agree
// even if midnight passes in between.
struct Fixture : WriteFaultFixture<TheatreScreen>
{
    // Tomorrow at 09:00 here, as the pickers give it.
    const QDateTime when{QDate::currentDate().addDays(1), QTime(9, 0)};

    // The answers are scripted before the page is opened, so its first reads find them. The
    // booking list starts empty, which means a booking seen later can only come from savedList().
    Fixture()
    {
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", kPath, 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/theatre/theatres", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/theatre/procedures", 200,
                      parse(R"({"data":[{"id":"PR1","name":"Appendicectomy","standard_duration_minutes":60,"is_active":true}]})"));
        backend.reply("GET", "/api/patients", 200, parse(R"({"data":[{"id":"P7","firstName":"Grace","lastName":"Nakato","patientCode":"PAT-7"}]})"));
        open(1100, QStringLiteral("DOCTOR"));
    }

    // Looks the button up afresh at each call and gives null while none is shown, so waiting tests
    // call it inside their condition instead of keeping the pointer.
    QPushButton *newBooking() const { return shown<QPushButton>(screen.get(), QStringLiteral("newBooking")); }

    // The booking as the backend lists it once it is saved.
    json::value savedList() const
    {
        // The time is taken from the body the screen itself builds, so the listed row carries it
        // in exactly the form that is sent.
        const json::object sent = TheatreScreen::bookingBody(QStringLiteral("P7"), QStringLiteral("PR1"), std::nullopt, when,
                                                             QString(), QStringLiteral("S1"));
        return json::object{{"data", json::array{json::object{{"id", "B9"}, {"status", "BOOKED"}, {"patient_id", "P7"},
                                                              {"procedure_id", "PR1"}, {"scheduled_for", sent.at("scheduledFor")}}}}};
    }

    // Opens "New Booking" and fills it in: the patient, the procedure, tomorrow at 09:00, notes.
    QDialog *fill()
    {
        // A step that does not come up in time makes fill() return null, which the tests check
        // before going on. The wait also covers the procedures: with the button alone ready, the
        // choice further down could meet a list not yet filled.
        QPushButton *add = nullptr;
        if (!QTest::qWaitFor([&] { return (add = newBooking()) && add->isEnabled() && !screen->procedures().empty(); }))
            return nullptr;
        clickAsUser(add);
        QDialog *dialog = waitForDialog(QStringLiteral("New Theatre Booking"));
        if (!dialog)
            return nullptr;
        auto *search = dialog->findChild<SearchBox *>(QStringLiteral("patientSearch"));
        typeAsUser(search->lineEdit(), QStringLiteral("Gr"));
        if (!QTest::qWaitFor([&] { return search->offersShown() && search->offersView()->model()->rowCount() > 0; }))
            return nullptr;
        QListView *offers = search->offersView();
        // visualRect() answers in the viewport's coordinates, so the press goes to the viewport
        // and not to the list itself. Row 0 is Grace Nakato, the only patient scripted.
        user_input_detail::pressAndRelease(offers->viewport(), offers->visualRect(offers->model()->index(0, 0)).center());
        QComboBox *procedure = nullptr;
        if (!QTest::qWaitFor([&] { return (procedure = shownIn<QComboBox>(dialog, QStringLiteral("bookingProcedure"))) != nullptr; }))
            return nullptr;
        // Index 1 is the one scripted procedure, PR1; index 0 is the entry ahead of it.
        procedure->setCurrentIndex(1);
        QPushButton *whenButton = nullptr;
        if (!QTest::qWaitFor([&] { return (whenButton = shownIn<QPushButton>(dialog, QStringLiteral("bookingWhen"))) != nullptr; }))
            return nullptr;
        clickAsUser(whenButton);
        QCalendarWidget *calendar = nullptr;
        // The date picker opens as a modal window of its own, so it is sought in the active modal
        // widget and not inside the booking dialog.
        if (!QTest::qWaitFor([&] {
                QWidget *top = QApplication::activeModalWidget();
                return top && (calendar = top->findChild<QCalendarWidget *>(QStringLiteral("datePicker")));
            }))
            return nullptr;
        calendar->setSelectedDate(when.date());
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        // Accepting the date brings up a second picker for the time. It must be there before the
        // next OK is sought, or the press could go to the wrong window. Its time is accepted as
        // offered, which is where the 09:00 in "when" has to come from.
        if (!QTest::qWaitFor([&] {
                QWidget *top = QApplication::activeModalWidget();
                return top && top->findChild<QTimeEdit *>(QStringLiteral("timePicker"));
            }))
            return nullptr;
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("bookingNotes")), QStringLiteral("Allergic to latex"));
        if (!QTest::qWaitFor([&] { return actionOf(dialog) && actionOf(dialog)->isEnabled(); }))
            return nullptr;
        return dialog;
    }
};

} // namespace

class TheatreWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void booking_data() { addWriteFaultRowsWithSavedTimeout(); }
    void booking()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        // The fault is scripted only once the form is filled, and for POST alone, so the reads
        // that opened the page were answered normally.
        scriptWriteFault(f.backend, "POST", kPath, fault, json::object{{"id", "B9"}});
        // Replaces the empty list, so a reload after the lost answer finds booking B9 although the
        // page was never told it was saved.
        if (savedOnReload)
            f.backend.reply("GET", kPath, 200, f.savedList());
        clickAsUser(actionOf(dialog));
        const bool done = doneAtFirst(fault, savedOnReload);
        // Only a server error or an unclear outcome has its toast compared here; the other rows
        // are judged by the request count and the state of the page and dialog.
        if (fault == WriteFault::ServerError || uncertain(fault))
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()),
                                      toldAfterWrite(fault, savedOnReload, QString(), QStringLiteral("the booking")), 5000);
        checkSentOnce(f.backend, "POST", kPath, fault);
        if (done) {
            // Done: the page says so in its success tone, and the dialog is gone.
            QTRY_COMPARE(messageOf(f.screen.get()), QStringLiteral("Booking created"));
            QVERIFY(f.screen->messageIsDone());
            QTRY_VERIFY(!dialogTitled(QStringLiteral("New Theatre Booking")));
            QTRY_VERIFY(f.newBooking() && f.newBooking()->isEnabled());
            return;
        }
        // Not made: the dialog is back as it was typed.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("bookingNotes"))->text(), QStringLiteral("Allergic to latex"));
        QVERIFY(actionOf(dialog)->isEnabled());
        // Must hold before the second press: were the success message already up, the wait for it
        // at the end would pass without proving anything.
        QVERIFY(messageOf(f.screen.get()) != QStringLiteral("Booking created"));
        // After an unclear answer the same request again; after a refusal a new one.
        checkPressedAgain(f.backend, "POST", kPath, actionOf(dialog), fault, json::object{{"id", "B9"}});
        QTRY_COMPARE(messageOf(f.screen.get()), QStringLiteral("Booking created"));
        QTRY_VERIFY(f.newBooking() && f.newBooking()->isEnabled());
    }

    // A refusal and the dialog cancelled: "New Booking" is offered again at once, not after a
    // Refresh.
    void newBookingIsOfferedAgainAfterARefusal()
    {
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        f.backend.reply("POST", kPath, 403, json::object{{"message", "Not allowed"}});
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Error: Not allowed"));
        // The dialog has to be back on show before it is cancelled, since the test is about giving
        // up a refused booking, not one still on its way.
        QTRY_VERIFY(dialog->isVisible());
        dialog->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("New Theatre Booking")));
        QTRY_VERIFY(f.newBooking() && f.newBooking()->isEnabled());
    }

    // A double press of "Book Surgery" sends one booking.
    void doublePressBooksOnce()
    {
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        // The message is handed over as a function, so it can be read once the presses have had
        // their effect and not just before them.
        checkDoublePressSendsOnce(f.backend, "POST", kPath, actionOf(dialog), json::object{{"id", "B9"}},
                                  [&f] { return messageOf(f.screen.get()); }, QStringLiteral("Booking created"));
    }

    void afterThePageClosed_data() { addScreenClosedRows(); }
    void afterThePageClosed()
    {
        QFETCH(bool, saved);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptLateAnswer(f.backend, "POST", kPath, saved, json::object{{"id", "B9"}});
        // Resetting the screen destroys the page while the answer is still due. From then on the
        // fixture's screen is null, so the outcome is checked without looking anything up through
        // it.
        pressThenClose(f.backend, "POST", kPath, actionOf(dialog), [&f] { f.screen.reset(); },
                       toldAfterClosing(saved, QStringLiteral("The booking was saved.")));
    }
};

QTEST_MAIN(TheatreWriteFaults)
#include "tst_theatre_write_faults.moc"
