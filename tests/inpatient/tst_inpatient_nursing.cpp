// The chart's nursing record against the fake backend: the fluid card's boxes and the "Record"
// gate with its body, care-plan buttons only on an active plan while admitted, and the dose
// buttons: their bodies, shown on a discharged chart, held while their change is on its way.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "inpatient/chart_fixture.h"
#include "screens/inpatient/inpatient_screen.h"
#include "kit/search_box.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QtTest>

using namespace chartfixture;

namespace {

// Gives null for a button that is not on view, which the tests use to check that an action is not
// offered.
QPushButton *button(QWidget *in, const QString &name) { return shown<QPushButton>(in, name); }

// For buttons that repeat under one name, such as those of several care plans. The list is empty
// when none shows, so a caller checks its size before taking first().
QList<QPushButton *> shownButtons(QWidget *in, const QString &name)
{
    QList<QPushButton *> out;
    // findChildren also returns hidden widgets; isVisible drops these, including a button whose
    // parent is hidden.
    for (QPushButton *b : in->findChildren<QPushButton *>(name))
        if (b->isVisible())
            out << b;
    return out;
}

// This admission and the one below differ in status alone, so a difference between their charts
// comes from the status. Neither names a visit or a site.
const char *kAdmitted = R"({"id":"A1","status":"ADMITTED","patientId":"P1","patientName":"Ann","admissionDate":"2025-03-06T10:00:00"})";
const char *kDischarged = R"({"id":"A1","status":"DISCHARGED","patientId":"P1","patientName":"Ann","admissionDate":"2025-03-06T10:00:00"})";

} // namespace

// Each test builds its own Chart and sets its replies before open, because opening the chart and
// its tabs sends the requests. Bodies are compared as exact text, so the order of the keys and the
// difference between null and a left-out key count too.
class TestInpatientNursing : public QObject
{
    Q_OBJECT

private slots:
    // Follows the fluid card from reading to recording: totals from the reply, the query that
    // asked for it, the checks on the volume, and the body sent.
    void fluidCardAndRecord()
    {
        Chart c;
        // One volume is a number and the other a string, and the second time does not read; both
        // entries must still count, giving 500 - 200 = +300.
        c.backend.reply("GET", "/api/fluid-balance", 200, parse(R"([{"entryType":"INTAKE","category":"ORAL","volumeMl":500,"recordedAt":"2025-03-07T08:30:00"},
                                                                    {"entryType":"OUTPUT","category":"URINE","volumeMl":"200","recordedAt":"x"}])"));
        c.backend.reply("POST", "/api/fluid-balance", 201, parse("{}"));
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("action:Monitoring")));
        QTRY_VERIFY(shown<QLabel>(c.w(), QStringLiteral("netBalance")));
        QTRY_COMPARE(shown<QLabel>(c.w(), QStringLiteral("netBalance"))->text(), QStringLiteral("Net Balance\n+300 mL"));
        QCOMPARE(shown<QLabel>(c.w(), QStringLiteral("totalIntake"))->text(), QStringLiteral("Total Intake\n500 mL"));
        // The time is cut from recordedAt, and the row whose time does not read must still show
        // its 200 mL, as checked next.
        QVERIFY(showsText(c.w(), QStringLiteral("08:30")));
        QVERIFY(showsText(c.w(), QStringLiteral("200 mL")));
        const auto asked = c.backend.requestsTo("GET", "/api/fluid-balance").first();
        QCOMPARE(asked.queryValue("admission_id"), std::optional<QString>(QStringLiteral("A1")));
        // The card opens on today's date. The entries dated 2025-03-07 show all the same, because
        // the fake answers by path.
        QCOMPARE(asked.queryValue("date"), std::optional<QString>(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

        clickAsUser(button(c.w(), QStringLiteral("addFluid")));
        QDialog *dialog = waitForDialog(QStringLiteral("Record Fluid Entry"));
        QVERIFY(dialog);
        QPushButton *record = shown<QPushButton>(dialog, QStringLiteral("dialogAction"));
        // Only a whole number above zero may go: a fraction, a negative, zero and a number with
        // its unit each disable the button and show the error.
        for (const char *bad : {"250.5", "-500", "0", "250 ml"}) {
            replaceAsUser(shown<QWidget>(dialog, QStringLiteral("fluidVolume")), QString::fromLatin1(bad));
            QVERIFY2(!record->isEnabled(), bad);
            QVERIFY(shown<QLabel>(dialog, QStringLiteral("fluidVolumeError")));
        }
        replaceAsUser(shown<QWidget>(dialog, QStringLiteral("fluidVolume")), QStringLiteral("250"));
        QVERIFY(record->isEnabled());
        QComboBox *type = shown<QComboBox>(dialog, QStringLiteral("fluidType"));
        // Changing the type must also change the categories on offer; the entry then stands at
        // URINE without the test choosing it.
        type->setCurrentIndex(type->findText(QStringLiteral("Output")));
        // Lets the dialog redraw itself for the new type before the category box is looked up
        // again.
        QTest::qWait(20);
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("fluidCategory"))->currentText(), QStringLiteral("URINE"));
        clickAsUser(record);
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/fluid-balance").size(), 1);
        // The typed "250" goes out as a number, and the empty notes and unknown user go as null
        // instead of being left out. S1 is not part of kAdmitted.
        QCOMPARE(c.backend.requestsTo("POST", "/api/fluid-balance").first().jsonText(),
                 QStringLiteral(R"({"admissionId":"A1","patientId":"P1","siteId":"S1","entryType":"OUTPUT","category":"URINE",)"
                                R"("volumeMl":250,"recordedByUserId":null,"notes":null})"));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Fluid entry recorded"));
    }

    // A plan can be changed only when it is ACTIVE and its patient is ADMITTED; the first chart
    // varies the plan's status, the second the admission's.
    void planButtonsOnlyOnAnActivePlanWhileAdmitted()
    {
        Chart c;
        // C1 has empty interventions and C2 has none, so no "Interventions: " line may appear for
        // either.
        c.backend.reply("GET", "/api/nursing-care-plans", 200, parse(R"([{"id":"C1","status":"ACTIVE","problem":"Pain","goal":"Ease","interventions":""},
                                                                          {"id":"C2","status":"REVISED","problem":"Fall risk","goal":"No falls"}])"));
        // The delay leaves a stretch in which the buttons can be seen disabled; an instant reply
        // could be over before the check runs.
        c.backend.reply("PATCH", "/api/nursing-care-plans/C1", 200, parse("{}")).delay(400);
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:care-plans")));
        // Two plans but one button: the REVISED plan offers none.
        QTRY_COMPARE(shownButtons(c.w(), QStringLiteral("plan:Achieved")).size(), 1);
        QVERIFY(!showsText(c.w(), QStringLiteral("Interventions: ")));
        clickAsUser(shownButtons(c.w(), QStringLiteral("plan:Achieved")).first());
        // A second press while the first is on its way sends nothing.
        QTRY_VERIFY(!shownButtons(c.w(), QStringLiteral("plan:Discontinue")).first()->isEnabled());
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Care plan achieved"));
        // Checked after the toast, when the change has finished, so a repeated request would have
        // been counted by now.
        QCOMPARE(c.backend.requestsTo("PATCH", "/api/nursing-care-plans/C1").size(), 1);
        QCOMPARE(c.backend.requestsTo("PATCH", "/api/nursing-care-plans/C1").first().jsonText(), QStringLiteral(R"({"status":"ACHIEVED"})"));

        // The same active plan on a discharged chart, where neither its buttons nor "newPlan" may
        // show.
        Chart d;
        d.backend.reply("GET", "/api/nursing-care-plans", 200, parse(R"([{"id":"C1","status":"ACTIVE","problem":"Pain","goal":"Ease"}])"));
        d.open(kDischarged);
        clickAsUser(button(d.w(), QStringLiteral("chartTab:care-plans")));
        // Waits for the plan to be drawn first; otherwise the missing buttons below could simply
        // mean that the reply had not come yet.
        QTRY_VERIFY(showsText(d.w(), QStringLiteral("Nursing Care Plans (1)")));
        QVERIFY(shownButtons(d.w(), QStringLiteral("plan:Achieved")).isEmpty());
        QVERIFY(!button(d.w(), QStringLiteral("newPlan")));
    }

    // Covers how given times are shown, then two doses changed at once: a dose is held while its
    // own change is on its way, and the other stays free.
    void doseButtons()
    {
        Chart c;
        // M1 and M2 are there to be pressed. M3 to M7 vary the given time: without a zone, with 99
        // seconds, with plain seconds, with milliseconds, and a minute later.
        c.backend.reply("GET", "/api/medication-administrations", 200, parse(R"([
            {"id":"M1","medicationName":"Ceftriaxone","dosage":"1 g","route":"IV","scheduledTime":"2025-03-07T08:00:00Z","status":"SCHEDULED"},
            {"id":"M2","medicationName":"Paracetamol","dosage":"1 g","route":"ORAL","scheduledTime":"2025-03-07T08:00:00Z","status":"SCHEDULED"},
            {"id":"M3","medicationName":"Insulin","route":"SC","status":"GIVEN","administeredAt":"2025-03-07T09:15:00"},
            {"id":"M4","medicationName":"Insulin","route":"SC","status":"GIVEN","administeredAt":"2025-03-07T10:05:99Z"},
            {"id":"M5","medicationName":"Insulin","route":"SC","status":"GIVEN","administeredAt":"2025-03-07T10:05:40Z"},
            {"id":"M6","medicationName":"Insulin","route":"SC","status":"GIVEN","administeredAt":"2025-03-07T10:05:00.250Z"},
            {"id":"M7","medicationName":"Insulin","route":"SC","status":"GIVEN","administeredAt":"2025-03-07T10:06:00Z"}])"));
        // Long enough that the other dose, pressed after it, is answered first even on a busy machine.
        c.backend.reply("PATCH", "/api/medication-administrations/M1", 200, parse("{}")).delay(2000);
        c.backend.reply("PATCH", "/api/medication-administrations/M2", 200, parse("{}"));
        // A discharged chart still signs its scheduled doses.
        c.open(kDischarged);
        // Fixes the screen's clock at 09:30 UTC, which makes the administeredAt sent below an
        // exact text.
        c.screen->setNowForTests([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::UTC); });
        clickAsUser(button(c.w(), QStringLiteral("chartTab:mar")));
        RecordsTable *mar = nullptr;
        // The assignment sits inside the condition, so each retry looks the table up again and mar
        // is set once it shows.
        QTRY_VERIFY((mar = shown<RecordsTable>(c.w(), QStringLiteral("marEntries"))));
        QVERIFY(!button(c.w(), QStringLiteral("scheduleMed")));
        // Row 2 is M3. Its time has no Z, so it is taken as local time and stays 09:15.
        QCOMPARE(mar->model()->index(2, 5).data().toString(), QStringLiteral("Given at 09:15"));
        // Doses of one minute share its time; a time that does not read is not taken for its minute.
        const QStringList given{QStringLiteral("Given at —"), QStringLiteral("Given at 13:05"), QStringLiteral("Given at 13:05"),
                                QStringLiteral("Given at 13:06")};
        // Rows 3 to 6 are M4 to M7, hence row - 3. Times with Z move three hours to local time:
        // 10:05:40Z shows 13:05 and 10:06:00Z shows 13:06.
        for (int row = 3; row < 7; ++row)
            QCOMPARE(mar->model()->index(row, 5).data().toString(), given[row - 3]);
        // Clicks a dose action by its cell. The table is looked up anew on each press, so one
        // redrawn since the last press does no harm. A failed QVERIFY leaves only this lambda,
        // though the test is still marked as failed.
        const auto press = [&c](int row, int column) {
            RecordsTable *t = shown<RecordsTable>(c.w(), QStringLiteral("marEntries"));
            QVERIFY(t);
            // visualRect is in the viewport's coordinates, so the click goes to the viewport. It
            // is empty for a cell that is not displayed, and that is checked before the click.
            const QRect at = t->visualRect(t->model()->index(row, column));
            QVERIFY(!at.isEmpty());
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at.center());
        };
        press(0, 5); // Given
        QTRY_COMPARE(c.backend.requestsTo("PATCH", "/api/medication-administrations/M1").size(), 1);
        // While it is on its way the dose's other buttons send nothing; the other dose's do.
        press(0, 7);
        // Row 1 is M2, and column 6 sends HELD.
        press(1, 6);
        QTRY_COMPARE(c.backend.requestsTo("PATCH", "/api/medication-administrations/M2").size(), 1);
        QCOMPARE(c.backend.requestsTo("PATCH", "/api/medication-administrations/M2").first().jsonText(), QStringLiteral(R"({"status":"HELD"})"));
        // M2 is answered at once and M1 after two seconds, so M1's toast comes last. The wait's
        // default limit of five seconds covers that delay.
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Medication marked as GIVEN"));
        // Still one request after M1's reply: the press in column 7 was dropped and not kept for
        // later.
        QCOMPARE(c.backend.requestsTo("PATCH", "/api/medication-administrations/M1").size(), 1);
        // GIVEN carries the time and the user, here null, while HELD above sends the status alone.
        QCOMPARE(c.backend.requestsTo("PATCH", "/api/medication-administrations/M1").first().jsonText(),
                 QStringLiteral(R"({"status":"GIVEN","administeredAt":"2025-03-07T09:30:00.000Z","administeredByUserId":null})"));
    }

    // Goes from an empty record to a scheduled dose: the drug is found by search and picked with
    // the keys, and the local time is sent as UTC.
    void scheduleADose()
    {
        Chart c;
        c.backend.reply("GET", "/api/medication-administrations", 200, parse("[]"));
        c.backend.reply("GET", "/api/items", 200, parse(R"([{"name":"Ceftriaxone 1g","sellingPrice":"12000"}])"));
        c.backend.reply("POST", "/api/medication-administrations", 201, parse("{}"));
        c.open(kAdmitted);
        // Given without a zone, so it is local time, and the dialog's start value below must show
        // the same 14:05.
        c.screen->setNowForTests([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5)); });
        clickAsUser(button(c.w(), QStringLiteral("chartTab:mar")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("scheduleMed")));
        clickAsUser(button(c.w(), QStringLiteral("scheduleMed")));
        QDialog *dialog = waitForDialog(QStringLiteral("Schedule Medication"));
        QVERIFY(dialog);
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("marWhen"))->text(), QStringLiteral("2025-03-07 14:05"));
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("marMedication")), QStringLiteral("c"));
        // Gives a search that should not happen time to show up; a check straight after the key
        // could pass too early.
        QTest::qWait(100);
        QVERIFY(c.backend.requestsTo("GET", "/api/items").isEmpty());
        // Typed after the "c", making "ce": two characters are enough to search.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("marMedication")), QStringLiteral("e"));
        auto *medication = dialog->findChild<SearchBox *>(QStringLiteral("marMedication"));
        QTRY_VERIFY(medication->offersShown() && medication->offersModel()->rowCount() == 1);
        // Column 1 holds the price, which came as the string "12000" and is shown with its
        // currency and grouped digits.
        QCOMPARE(medication->offersModel()->index(0, 1).data().toString(), QStringLiteral("UGX 12,000"));
        // Down and Enter take the offer, and the keys go on to the dosage.
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        // Enter must be used up by the offer and not also press the dialog's button.
        QVERIFY(dialog->isVisible());
        QVERIFY(!medication->offersShown());
        QCOMPARE(medication->text(), QStringLiteral("Ceftriaxone 1g"));
        // isAncestorOf is false for the widget itself, so this expects the focus on the editor
        // inside the dosage field.
        QTRY_VERIFY(QApplication::focusWidget() && shown<QWidget>(dialog, QStringLiteral("marDosage"))->isAncestorOf(QApplication::focusWidget()));
        // Filling in the picked name must not start a second search.
        QCOMPARE(c.backend.requestsTo("GET", "/api/items").size(), 1);
        QPushButton *go = shown<QPushButton>(dialog, QStringLiteral("dialogAction"));
        // Spaces alone do not count as a dosage. They stay in the field, so the next typing makes
        // "  1g", and the body sends it just so, untrimmed.
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("marDosage")), QStringLiteral("  "));
        QVERIFY(!go->isEnabled());
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("marDosage")), QStringLiteral("1g"));
        clickAsUser(go);
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/medication-administrations").size(), 1);
        // Worked out from the local time and not written down, so it follows the zone in force;
        // three hours ahead of UTC, 14:05 becomes 11:05:00.000Z.
        const QString local = QDateTime(QDate(2025, 3, 7), QTime(14, 5)).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
        // The test leaves route, frequency and notes alone: route goes as ORAL, the other two as
        // null.
        QCOMPARE(c.backend.requestsTo("POST", "/api/medication-administrations").first().jsonText(),
                 QStringLiteral(R"({"admissionId":"A1","patientId":"P1","siteId":"S1","medicationName":"Ceftriaxone 1g","dosage":"  1g",)"
                                R"("route":"ORAL","frequency":null,"scheduledTime":"%1","status":"SCHEDULED","notes":null})").arg(local));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Medication scheduled"));
    }
};

QTEST_MAIN(TestInpatientNursing)
#include "tst_inpatient_nursing.moc"
