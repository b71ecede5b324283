// Registering a patient when the network or the backend fails as real ones do: what the backend
// received and under which request keys, what the receptionist is told, and what stays typed. A
// registration whose answer did not arrive is checked by searching for the patient.
#include "kit/kit_style.h"
#include "screens/patients/patients_screen.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the patient registration dialog with user-like input against a scripted backend. Each
// test builds its own Fixture, which answers the screen's reads, and has it type the same patient.
// Tests that submit script the POST before pressing the dialog's action, because the press is what
// sends it. They then check the requests the backend recorded, the last toast (or the failure log
// once the screen is gone) and the typed fields.
json::value parse(const char *text) { return json::parse(text); }

const char *kList = R"({"patients":[{"id":"P1","firstName":"Grace","lastName":"Okello","createdAt":"2024-01-01T08:00:00Z"}],"total":1})";

struct Fixture
{
    // Members are destroyed in reverse order, so the screen goes before the DesktopApi it was
    // given by raw pointer, and that goes before the backend that made it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PatientsScreen> screen;
    Fixture()
    {
        // The replies are scripted before the screen is built and shown, so its first reads
        // already find an answer.
        backend.reply("GET", "/api/patients", 200, parse(kList));
        backend.reply("GET", "/api/patients/*", 200, json::array());
        backend.reply("GET", "/api/group-accounts/*", 200, json::array());
        backend.reply("GET", "/api/insurers", 200, parse(R"([{"id":"I1","name":"Jubilee"}])"));
        backend.reply("GET", "/api/custom-fees/accounts", 200, json::array());
        api = backend.makeApi();
        // Both limits are shortened before the first request, so that one left unanswered can end
        // within the 5000 ms the fault test waits for its toast.
        api->setHeadTimeouts(kShortLimit, kShortLimit);
        api->setReplyTimeouts(kShortLimit, kShortLimit);
        screen = std::make_unique<PatientsScreen>(api.get(), QStringLiteral("RECEPTION"));
        screen->resize(1000, 800);
        screen->show();
    }
    // Opens "Register Patient" and types a patient as the receptionist does.
    QDialog *typePatient()
    {
        // The single scripted insurer arriving shows that the screen has loaded; without it the
        // caller gets null, which each test checks before using the dialog.
        if (!QTest::qWaitFor([&] { return screen->insurers().size() == 1; }))
            return nullptr;
        clickAsUser(screen->findChild<QPushButton *>(QStringLiteral("registerPatient")));
        QDialog *dialog = waitForDialog(QStringLiteral("Register Patient"));
        if (!dialog)
            return nullptr;
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("field:firstName")), QStringLiteral("Amina"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("field:lastName")), QStringLiteral("Nakato"));
        auto *sex = dialog->findChild<QComboBox *>(QStringLiteral("field:sex"));
        // Chosen by stored value, not by label. findData gives -1 for an unknown value, which
        // would clear the selection.
        sex->setCurrentIndex(sex->findData(QStringLiteral("F")));
        return dialog;
    }
};


QString toldAfter(WriteFault fault, bool savedOnReload)
{
    return toldAfterWrite(fault, savedOnReload, QStringLiteral("Patient registered"), QStringLiteral("the registration"));
}

} // namespace

class PatientsWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void registration_data() { addWriteFaultRows(); }
    // Runs once per row of registration_data. Outcomes that amount to a registration end at the
    // early return; the others go on to retry from the form that is still filled in.
    void registration()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        QDialog *dialog = f.typePatient();
        QVERIFY(dialog);
        // Registered as the press goes out.
        const json::object amina{{"id", "P9"}, {"firstName", "Amina"}, {"lastName", "Nakato"}, {"sex", "F"},
                                 {"defaultBillMode", "CASH"}, {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
        scriptWriteFault(f.backend, "POST", "/api/patients", fault, amina);
        // Replaced only after typePatient has loaded the first list. Without savedOnReload the
        // list still holds Grace alone, so a search for Amina finds nothing.
        if (savedOnReload)
            f.backend.reply("GET", "/api/patients", 200, json::object{{"patients", json::array{amina}}, {"total", 1}});
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()), toldAfter(fault, savedOnReload), 5000);
        const auto sent = f.backend.requestsTo("POST", "/api/patients");
        // DropThenAnswer is the one fault that puts a second POST on the wire without another
        // press; the next check wants both under one request key.
        QCOMPARE(sent.size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
        QCOMPARE(distinctKeys(sent), 1);
        if (fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload)) {
            // Leaves time for a dialog that wrongly came back to show itself.
            QTest::qWait(100);
            QVERIFY(!dialogTitled(QStringLiteral("Register Patient")));
            return;
        }
        // The form again as typed; after an unclear answer the retry is the same registration, so
        // the patient cannot be registered twice.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("field:firstName"))->text(), QStringLiteral("Amina"));
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("field:lastName"))->text(), QStringLiteral("Nakato"));
        f.backend.reply("POST", "/api/patients", 201, amina);
        clickAsUser(actionOf(dialog));
        // The faults that reach this point sent one POST each, so the retry makes two.
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/patients").size(), 2);
        const auto both = f.backend.requestsTo("POST", "/api/patients");
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
        // Compares two booleans: when uncertain(fault) is false, the retry must carry a new key,
        // although its body is the same.
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Patient registered"));
    }

    // Two presses of "Register" before the dialog goes register once.
    void doublePressRegistersOnce()
    {
        Fixture f;
        // The 300 ms delay keeps the first registration unanswered while the second press arrives.
        f.backend.reply("POST", "/api/patients", 201, parse(R"({"id":"P9","firstName":"Amina","lastName":"Nakato"})")).delay(300);
        QDialog *dialog = f.typePatient();
        QVERIFY(dialog);
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        // Direct clicks run back to back with no event loop between them, so whatever stops the
        // second must already be in effect when the first returns.
        actionOf(dialog)->click();
        actionOf(dialog)->click();
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Patient registered"));
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo("POST", "/api/patients").size(), 1);
    }

    // A registration whose screen is closed on the way still reaches the receptionist.
    void anOutcomeAfterTheScreenClosedIsReported()
    {
        FailureLog failures;
        Fixture f;
        f.backend.reply("POST", "/api/patients", 201, parse(R"({"id":"P9"})")).delay(300);
        QDialog *dialog = f.typePatient();
        QVERIFY(dialog);
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        clickAsUser(actionOf(dialog));
        // The POST must have reached the backend before the screen goes, or the test could pass or
        // fail on a request that never left.
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/patients").size(), 1);
        // Only the screen is destroyed; the api and backend live on in the fixture, so the delayed
        // 201 can still arrive.
        f.screen.reset();
        QTRY_VERIFY(failures.lines().contains(QStringLiteral("Patient registered")));
    }

    // A paste into a one-line field loses its control characters; the field holds at most 500
    // characters, as the backend stores.
    void oneLineFieldsDropControlsAndKeepTheCap()
    {
        Fixture f;
        QDialog *dialog = f.typePatient();
        QVERIFY(dialog);
        auto *first = dialog->findChild<TextField *>(QStringLiteral("field:firstName"));
        // typePatient already typed "Amina", so the field is emptied first; otherwise the expected
        // text could be there without any paste.
        first->setText(QString());
        clickAsUser(first);
        QGuiApplication::clipboard()->setText(QStringLiteral("Am\u001Bi\u0000na\u0007"));
        pressKeyAsUser(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(first->text(), QStringLiteral("Amina"));
        // The cursor counts the kept characters: the pasted text has 8, three of them controls,
        // which leaves 5.
        QCOMPARE(first->lineEdit()->cursorPosition(), 5);
        QGuiApplication::clipboard()->setText(QString(600, QLatin1Char('x')));
        replaceAsUser(first, QString());
        pressKeyAsUser(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(first->text().size(), 500);
        dialog->reject();
    }
};

QTEST_MAIN(PatientsWriteFaults)
#include "tst_patients_write_faults.moc"
