// The healthcare network against the real program and stand-in with the demo data, each write read
// back where another role sees it: the organisation's administrator turns the network on, adds a
// practitioner and uploads the practitioner's registration; the institutional owner verifies it on
// "Credential Review" and the register's "Pending docs" is back at 0; the administrator moves an
// appointment of a practitioner no longer eligible to another provider on "Licensing", and the
// receptionist finds it in the "Appointments Queue" under that provider.
// With VELTORA_SCREENSHOT_DIR set to a folder, the screens are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/table_card.h"
#include "kit/small_controls.h"
#include "journeys/journey_steps.h"
#include "kit/web_kit.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_licensing_tabs.h"
#include "shell/home_screen.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns void because QVERIFY leaves the function with a bare return. A failed save is recorded
// as a test failure, but the caller carries on after the call.
void picture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Runs the event loop for 200 ms so that pending layout and painting reach the widget before
    // it is grabbed.
    QTest::qWait(200);
    QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

// Reads the text through the model rather than off the screen. An invalid index has no data, so it
// comes back as an empty string instead of failing.
QString cell(const RecordsTable *table, int row, int column) { return table->model()->index(row, column).data().toString(); }

// First row whose text in that column equals the given text exactly, case included. An empty table
// or no match gives -1, which callers must rule out before using the row.
int rowWith(const RecordsTable *table, int column, const QString &text)
{
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (cell(table, r, column) == text)
            return r;
    return -1;
}

// The button is looked up afresh on each poll, for up to 10 seconds. On a timeout only this helper
// returns: the test is marked failed, yet its next statement still runs.
void pressTab(QWidget *page, const QString &label)
{
    QPushButton *b = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((b = buttonWithText(page, label)), 10000);
    clickAsUser(b);
}

} // namespace

// One slot holds the whole journey because each step feeds the next: the practitioner added first
// owns the credential that is uploaded, and that credential is the one verified. Splitting it
// would need the earlier state rebuilt.
class NetworkJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    // Qt Test runs this after the test function even when a QVERIFY has returned early, so the
    // picker installed midway does not stay behind.
    void cleanup() { PlatformServices::setFilePicker(nullptr); }

    void onboardVerifyAndReassign()
    {
        // Declared before the session, so it exists before the program starts and is destroyed
        // after it.
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("org.admin@demo.veltora.test")), qPrintable(session.failure()));
        auto *network = session.open<ZezazocareNetworkScreen>(QStringLiteral("network"));
        QVERIFY(network);
        // The setting is an empty optional at first, and it is dereferenced just below, so it must
        // have a value before the branch is taken.
        QTRY_VERIFY_WITH_TIMEOUT(network->enabled().has_value(), 20000);

        // On, if the organisation had it off: the tab bar opens on "Practitioners".
        if (!*network->enabled()) {
            clickAsUser(shown<Switch>(network, QStringLiteral("networkSwitch")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Zezazocare Network enabled"), 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(network->practitioners().has_value(), 20000);
        QCOMPARE(network->tab(), 1);
        picture(network, QStringLiteral("network-practitioners.png"));

        // A practitioner added through the dialog.
        clickAsUser(shown<QPushButton>(network, QStringLiteral("addPractitioner")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add practitioner"));
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("legalName"))->lineEdit(), QStringLiteral("Dr Journey Nabirye"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("email"))->lineEdit(), QStringLiteral("nabirye@example.test"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("specialty"))->lineEdit(), QStringLiteral("Paediatrics"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Create")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Practitioner created"), 20000);
        auto *table = shown<RecordsTable>(network, QStringLiteral("practitioners"));
        int row = -1;
        // The row is assigned inside the polled condition, so it keeps the index found by the last
        // poll. That index is used again to open the detail.
        QTRY_VERIFY_WITH_TIMEOUT((row = rowWith(table, 0, QStringLiteral("Dr Journey Nabirye"))) >= 0, 20000);
        // Column 4 is the pending count as text, followed through the journey: "0" for the new
        // practitioner, "1" after the upload, "0" again once verified.
        QCOMPARE(cell(table, row, 4), QStringLiteral("0"));

        // The registration uploaded from the detail.
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/registration.pdf");
        {
            // The inner block destroys the QFile, which flushes and closes it, so the content is
            // on disk before the picker hands out the path.
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
        }
        // Must be in place before "credentialFile" is clicked, as that click is what asks for a
        // file. Ownership of the fake moves to PlatformServices.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));
        // The control in column 5 is reached by its rectangle, so the click goes to the table's
        // viewport at that rectangle's centre.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(row, 5)).center());
        dialog = waitForDialog(QStringLiteral("Dr Journey Nabirye"));
        QVERIFY(dialog);
        picture(dialog, QStringLiteral("network-practitioner-detail.png"));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("credentialFile")));
        // Waits until the button shows the chosen file's name, so that "upload" is not pressed
        // before the file has been taken.
        QTRY_COMPARE_WITH_TIMEOUT(shownIn<QPushButton>(dialog, QStringLiteral("credentialFile"))->text(), QStringLiteral("registration.pdf"), 10000);
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("credentialNumber"))->lineEdit(), QStringLiteral("UMDPC-J-1"));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("upload")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Credential uploaded — pending review"), 20000);
        dialog = waitForDialog(QStringLiteral("Dr Journey Nabirye"));
        QVERIFY(dialog);
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        table = shown<RecordsTable>(network, QStringLiteral("practitioners"));
        // The row is searched for on every poll, since a reloaded list may place the practitioner
        // elsewhere.
        QTRY_COMPARE_WITH_TIMEOUT(cell(table, rowWith(table, 0, QStringLiteral("Dr Journey Nabirye")), 4), QStringLiteral("1"), 20000);

        // The institutional owner verifies it on "Credential Review".
        std::unique_ptr<DesktopApi> ownerApi = session.client(QStringLiteral("institutional.owner@demo.veltora.test"));
        QVERIFY2(ownerApi, qPrintable(session.failure()));
        {
            // Lives in its own block so that it is destroyed before ownerApi, which it uses
            // through a raw pointer.
            ZezazocareNetworkScreen owner(ownerApi.get());
            owner.resize(1280, 800);
            owner.show();
            // An unread setting counts as off here, so this waits until it is both loaded and on.
            QTRY_VERIFY_WITH_TIMEOUT(owner.enabled().value_or(false), 20000);
            pressTab(&owner, QStringLiteral("Credential Review"));
            QTRY_VERIFY_WITH_TIMEOUT(owner.reviewQueue().has_value(), 20000);
            QWidget *credential = nullptr;
            QStringList titles;
            (void)QTest::qWaitFor([&] {
                // Cleared on each poll, so a failure message lists only the titles seen in the
                // last pass.
                titles.clear();
                for (QLabel *title : owner.findChildren<QLabel *>(QStringLiteral("credentialTitle")))
                    if (title->isVisible()) {
                        titles << title->text();
                        // From the matching title the search climbs through the parents to the
                        // first widget named "credential:…", the box holding that credential's
                        // notes and buttons.
                        if (title->text() == QStringLiteral("Dr Journey Nabirye — Professional registration"))
                            for (QWidget *up = title; up && !credential; up = up->parentWidget())
                                if (up->objectName().startsWith(QLatin1String("credential:")))
                                    credential = up;
                    }
                return credential != nullptr;
            }, 10000);
            QVERIFY2(credential, qPrintable(titles.join(QStringLiteral(" | "))));
            picture(&owner, QStringLiteral("network-credential-review.png"));
            typeAsUser(shownIn<TextField>(credential, QStringLiteral("reviewNotes"))->lineEdit(), QStringLiteral("Checked with the council"));
            // The box is kept by name from here on and looked up again before each use, so a
            // redraw that replaces the widget does not leave a stale pointer in use.
            const QString box = credential->objectName();
            QTRY_VERIFY_WITH_TIMEOUT(shown(&owner, box), 5000);
            clickAsUser(shownIn<QPushButton>(shown(&owner, box), QStringLiteral("verify")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(&owner), QStringLiteral("Credential verified"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!shown(&owner, box), 20000);
        }

        // Back with the administrator: the register's pending count is 0 again.
        pressTab(network, QStringLiteral("Practitioners"));
        typeAsUser(fieldWithHint(network, QStringLiteral("Search name or email")), QStringLiteral("Journey"));
        table = shown<RecordsTable>(network, QStringLiteral("practitioners"));
        // The search has to narrow the list to one row first; only then is row 0 certain to be the
        // practitioner just verified.
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(cell(table, 0, 4), QStringLiteral("0"), 20000);

        // "Licensing": the first appointment needing review moved to the first provider offered.
        pressTab(network, QStringLiteral("Licensing"));
        auto *licensing = qobject_cast<LicensingTab *>(network->currentView());
        QVERIFY(licensing);
        CardList *appointments = nullptr;
        // Null is tested first, so the later conditions are reached only with a list. At least one
        // record is needed because record 0 is read next.
        QTRY_VERIFY_WITH_TIMEOUT((appointments = licensing->appointmentList()) && appointments->isVisible()
                                     && appointments->recordsModel()->rowCount() > 0,
                                 20000);
        picture(network, QStringLiteral("network-licensing.png"));
        // Kept as a local object, because the list is read again after the move and the card
        // disappears from it.
        const json::object first = appointments->recordsModel()->record(0);
        const QString moved = J(first)["id"].str();
        // Takes the part of the card's title before " with ": "A with B" gives "A". A title
        // without that separator would be returned whole.
        const QString patient = appointments->spec().title(first).section(QStringLiteral(" with "), 0, 0);
        clickCardField(appointments, moved);
        QComboBox *to = licensing->reassignChoice();
        QTRY_VERIFY(to->isVisible());
        // Index 1 is chosen below, so at least two entries are needed.
        QVERIFY(to->count() > 1);
        to->setCurrentIndex(1);
        // An open popup takes the mouse, so it is closed before the card's button is pressed.
        to->hidePopup();
        // Read before the press, while the choice still belongs to the card being moved.
        const QString provider = to->currentText();
        pressCardButton(appointments, moved, QStringLiteral("Reassign"));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Appointment updated"), 20000);
        // The card goes when the list is read again.
        QTRY_VERIFY_WITH_TIMEOUT(!cardOf(licensing->appointmentList(), moved).isValid(), 20000);

        // The receptionist finds it under the new provider.
        std::unique_ptr<DesktopApi> receptionApi = session.client(QStringLiteral("reception@demo.veltora.test"));
        // The receptionist's first sign-in asks for a password of her own.
        QVERIFY(receptionApi && journey::choosePassword(receptionApi.get(), DemoSession::password, DemoSession::newPassword));
        {
            // The block ends this screen's life before the session is stopped and before
            // receptionApi goes.
            AppointmentsQueueScreen queue(receptionApi.get());
            queue.resize(1280, 800);
            queue.show();
            auto *card = queue.findChild<TableCard *>(QStringLiteral("queue"));
            QVERIFY(card);
            RecordsTable *list = card->table();
            (void)QTest::qWaitFor([list] { return list->model()->rowCount() > 0; }, 20000);
            QVERIFY2(list->model()->rowCount() > 0, qPrintable(labelsIn(&queue).join(QStringLiteral(" | "))));
            bool found = false;
            // Column 0 must equal the patient, while column 1 may be shorter or longer than the
            // provider's text: "Dr A" matches "Dr A, Clinic" either way round. The empty check
            // matters because every string contains the empty string, so a blank provider would
            // otherwise match.
            for (int r = 0; r < list->model()->rowCount() && !found; ++r)
                found = cell(list, r, 0) == patient && !cell(list, r, 1).isEmpty()
                        && (provider.contains(cell(list, r, 1)) || cell(list, r, 1).contains(provider));
            QVERIFY2(found, qPrintable(patient + QStringLiteral(" under ") + provider));
        }
        // Stopped before the log is read, so failures logged during the shutdown count as well.
        QVERIFY2(session.stop(), qPrintable(session.failure()));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

// Supplies main() with the application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(NetworkJourney)
#include "tst_network_journey.moc"
