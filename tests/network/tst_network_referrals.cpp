// The referrals tab and a referral's dialog against a scripted backend: the rows, the newest
// search's reply, the focus opened after the first frame, scheduling with the pickers (09:00 when
// only a date is picked), cancelling with a reason, and the actions each status offers.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/network/network_labels.h"
#include "screens/network/network_referrals_tab.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/write_faults.h"
#include "support/widget_lookup.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

const char *kList = R"({"counts":{"SENT":2,"RECEIVED":1},"actionRequired":1,"referrals":[
    {"id":"r1","reference":"NR-1","service":{"name":"MRI"},"status":"ACCEPTED","urgency":"ROUTINE","patient":{"name":"Nakato Sarah"},
     "practitionerName":"Dr Okello","updatedAt":"2025-03-04T10:00:00Z","actionRequired":false},
    {"id":"r2","reference":"NR-2","service":"x","status":"SENT","urgency":"URGENT","patient":{"name":"Mugisha John"},
     "practitionerName":"Dr Amina","destination":{"providerName":"Lakeside","locationName":"Main"}}]})";

const char *kAccepted = R"({"id":"r1","reference":"NR-1","service":{"name":"MRI"},"status":"ACCEPTED","urgency":"ROUTINE",
    "patient":{"name":"Nakato Sarah"},"practitionerName":"Dr Okello","actionRequired":"SCHEDULE",
    "events":[{"eventType":"ACCEPTED","createdAt":"2025-03-04T07:00:00Z","actorType":"PARTNER_PROVIDER"},
              {"eventType":"ODD_THING","createdAt":"2025-03-04T08:00:00Z","actorType":"SYSTEM","notes":"By hand"}]})";

struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ReferralsTab> tab;

    Tab()
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/referrals"), 200, parse(kList));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/referrals/r1"), 200, parse(kAccepted));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    void open(std::optional<QString> focus = std::nullopt)
    {
        tab = std::make_unique<ReferralsTab>(api.get(), focus);
        tab->setZoneForTests(QTimeZone(QByteArrayLiteral("Africa/Kampala")));
        tab->resize(1280, 800);
        tab->show();
    }
    CardList *list() { return shown<CardList>(tab.get(), QStringLiteral("referrals")); }
    // Closes the dialog and waits for the list read that follows, so no read is left in flight.
    void closeDialog(QDialog *dialog)
    {
        const qsizetype before = loads().size();
        // Listening before the press: under load the list can be drawn before a later spy starts.
        QSignalSpy drawn(tab.get(), &ReferralsTab::redrawn);
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_COMPARE(loads().size(), before + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 5000);
    }
    QStringList loads() const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/referrals")))
            out << r.target;
        return out;
    }
};

// Answers the picker that opens over `over` through `answer`.
template<typename Answer>
void answerPicker(QWidget *over, Answer answer)
{
    QDialog *picker = openDialog(over);
    QVERIFY(picker);
    answer(picker);
    QPushButton *ok = dialogButton(picker, QStringLiteral("OK"));
    QVERIFY(ok);
    clickAsUser(ok);
}

} // namespace

class TestNetworkReferrals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Network::setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets")); }

    // Rows read the destination, the day of the last change and a needed action of any value;
    // tiles sum their codes; only the newest search's reply applies.
    void listAndNewestSearch()
    {
        Tab t;
        t.open();
        QTRY_VERIFY(t.list());
        const CardSpec &spec = t.list()->spec();
        QCOMPARE(spec.lines(t.list()->recordsModel()->record(0)).first(),
                 QStringLiteral("Nakato Sarah · from Dr Okello · to not chosen · 2025-03-04 · Action needed"));
        QCOMPARE(spec.lines(t.list()->recordsModel()->record(1)).first(), QStringLiteral("Mugisha John · from Dr Amina · to Lakeside · —"));
        QCOMPARE(spec.title(t.list()->recordsModel()->record(1)), QStringLiteral("NR-2 · "));
        QStringList figures;
        for (QWidget *tile : t.tab->findChildren<QWidget *>(QStringLiteral("referralTile")))
            for (QLabel *l : tile->findChildren<QLabel *>())
                if (l->text() == QLatin1String("3"))
                    figures << l->text();
        QCOMPARE(figures, QStringList{"3"});

        // The first search's reply is held back and arrives after the second's.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/referrals"), 200, parse(kList)).delay(600);
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("referralSearch"))->lineEdit(), QStringLiteral("N"));
        QTRY_COMPARE(t.loads().size(), 2);
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/referrals"), 200, parse(R"({"counts":{},"referrals":[]})"));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("referralSearch"))->lineEdit(), QStringLiteral(" "));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("noReferrals")));
        QCOMPARE(t.loads().last(), QStringLiteral("/api/network/referrals?q=N"));
        QTest::qWait(800);
        QVERIFY(shown(t.tab.get(), QStringLiteral("noReferrals")));
        QVERIFY(!t.list());
    }

    // Opened with a focus: the dialog of that referral follows the first frame. A date picked
    // first gives 09:00; the appointment goes out in UTC, empty fields left out and the rest as
    // typed; timeline and list are read again.
    void focusThenSchedule()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/referrals/r1/schedule"), 200);
        t.open(QStringLiteral("r1"));
        QDialog *dialog = waitForDialog(QStringLiteral("NR-1 — MRI"));
        QVERIFY(dialog);
        QTRY_VERIFY(t.list()); // the list shows beneath it
        QCOMPARE(shownTextIn(dialog, QStringLiteral("fact-facility")), QStringLiteral("Not chosen yet"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("fact-appointment")), QStringLiteral("—"));
        QVERIFY(shown(dialog, QStringLiteral("actionNote")));
        QStringList titles;
        for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("timelineTitle")))
            titles << l->text();
        QCOMPARE(titles.last(), QStringLiteral("ODD_THING"));
        QVERIFY(!shown<QPushButton>(dialog, QStringLiteral("scheduleAppointment"))->isEnabled());

        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("pickDate")));
        answerPicker(dialog, [](QDialog *picker) { picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2025, 3, 4)); });
        QTRY_COMPARE(shown<QPushButton>(dialog, QStringLiteral("pickTime"))->text(), QStringLiteral("09:00"));
        QCOMPARE(shown<QPushButton>(dialog, QStringLiteral("pickDate"))->text(), QStringLiteral("2025-03-04"));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("whereToGo"))->lineEdit(), QStringLiteral(" Block B "));
        const qsizetype lists = t.loads().size();
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("scheduleAppointment")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Appointment scheduled"));
        const auto sent = t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/referrals/r1/schedule"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"scheduledAt":"2025-03-04T06:00:00.000Z","location":" Block B "})"));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/referrals/r1")).size(), 2);
        QTRY_COMPARE(t.loads().size(), lists + 1);
        QVERIFY(dialog->isVisible()); // it stays open
        t.closeDialog(dialog);
    }

    // A time picked first takes today; cancelling needs a reason that is not blank and sends it
    // trimmed; a failed action says so, reads the referral again and leaves the list alone.
    void timeFirstAndCancel()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/referrals/r1/cancel"), 409, parse(R"({"message":"Already closed"})"));
        t.open();
        QTRY_VERIFY(t.list());
        QTest::mouseClick(t.list()->viewport(), Qt::LeftButton, {}, t.list()->visualRect(t.list()->model()->index(0, 0)).center());
        QDialog *dialog = waitForDialog(QStringLiteral("NR-1 — MRI"));
        QVERIFY(dialog);
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("pickTime")));
        answerPicker(dialog, [](QDialog *picker) {
            QCOMPARE(picker->findChild<QTimeEdit *>()->time(), QTime(9, 0));
            picker->findChild<QTimeEdit *>()->setTime(QTime(10, 30));
        });
        QTRY_COMPARE(shown<QPushButton>(dialog, QStringLiteral("pickDate"))->text(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(shown<QPushButton>(dialog, QStringLiteral("pickTime"))->text(), QStringLiteral("10:30"));

        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("cancelReferral")));
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("cancelReason")));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("cancelReason"))->textEdit(), QStringLiteral("  "));
        QTRY_VERIFY(shown<QPushButton>(dialog, QStringLiteral("confirmCancel")) && !shown<QPushButton>(dialog, QStringLiteral("confirmCancel"))->isEnabled());
        typeAsUser(shown<TextField>(dialog, QStringLiteral("cancelReason"))->textEdit(), QStringLiteral("moved "));
        QTRY_VERIFY(shown<QPushButton>(dialog, QStringLiteral("confirmCancel"))->isEnabled());
        const qsizetype lists = t.loads().size();
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("confirmCancel")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: Already closed"));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/referrals/r1/cancel")).first().jsonText(),
                 QStringLiteral(R"({"reason":"moved"})"));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/referrals/r1")).size(), 2);
        QTest::qWait(200);
        QCOMPARE(t.loads().size(), lists);
        t.closeDialog(dialog); // closing reads the list again
    }

    // What each status offers in the dialog.
    void actionsByStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("schedule");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("accepted") << "ACCEPTED" << true << true;
        QTest::newRow("scheduled") << "APPOINTMENT_SCHEDULED" << false << true;
        QTest::newRow("result pending") << "RESULT_PENDING" << false << false;
        QTest::newRow("closed") << "CLOSED" << false << false;
    }
    void actionsByStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, schedule);
        QFETCH(bool, cancel);
        Tab t;
        json::object record = parse(kAccepted).as_object();
        record["status"] = status.toStdString();
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/referrals/r1"), 200, record);
        t.open(QStringLiteral("r1"));
        QDialog *dialog = waitForDialog(QStringLiteral("NR-1 — MRI"));
        QVERIFY(dialog);
        QCOMPARE(shown(dialog, QStringLiteral("scheduleAppointment")) != nullptr, schedule);
        QCOMPARE(shown(dialog, QStringLiteral("cancelReferral")) != nullptr, cancel);
        t.closeDialog(dialog);
    }

    // The stand-in's own replies: a card per referral and the held-bed referral's dialog.
    void recordedReplies()
    {
        Tab t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/referrals"), QStringLiteral("network-referrals"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/referrals/demo-nref-2"), QStringLiteral("network-referral"));
        t.open(QStringLiteral("demo-nref-2"));
        const json::object detail = FakeBackend::recorded(QStringLiteral("network-referral")).as_object();
        const QString title = QString::fromStdString(std::string(detail.at("reference").as_string())) + QStringLiteral(" — ")
                              + QString::fromStdString(std::string(detail.at("service").at("name").as_string()));
        QDialog *dialog = waitForDialog(title);
        QVERIFY(dialog);
        QVERIFY(shown(dialog, QStringLiteral("scheduleAppointment")));
        t.closeDialog(dialog);
        QTRY_VERIFY(t.list());
        QCOMPARE(t.list()->model()->rowCount(),
                 int(FakeBackend::recorded(QStringLiteral("network-referrals")).as_object().at("referrals").as_array().size()));
    }

    // Scheduling and cancelling meeting each fault: one request under one key; a refusal told as
    // it came, a lost answer checked by reading the referral again; the dialog stays for a retry.
    void scheduleFaults_data() { addWriteFaultRows(); }
    void scheduleFaults() { actionFault(QStringLiteral("schedule")); }
    void cancelFaults_data() { addWriteFaultRows(); }
    void cancelFaults() { actionFault(QStringLiteral("cancel")); }

private:
    void actionFault(const QString &action)
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const bool scheduling = action == QLatin1String("schedule");
        const QString path = QStringLiteral("/api/network/referrals/r1/") + action;
        Tab t;
        t.api->setHeadTimeouts(kShortLimit, kShortLimit);
        t.api->setReplyTimeouts(kShortLimit, kShortLimit);
        t.open(QStringLiteral("r1"));
        QDialog *dialog = waitForDialog(QStringLiteral("NR-1 — MRI"));
        QVERIFY(dialog);
        QPushButton *press = nullptr;
        if (scheduling) {
            clickAsUser(shown<QPushButton>(dialog, QStringLiteral("pickDate")));
            answerPicker(dialog, [](QDialog *picker) { picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2025, 3, 4)); });
            QTRY_VERIFY((press = shown<QPushButton>(dialog, QStringLiteral("scheduleAppointment"))) && press->isEnabled());
        } else {
            clickAsUser(shown<QPushButton>(dialog, QStringLiteral("cancelReferral")));
            QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("cancelReason")));
            typeAsUser(shown<TextField>(dialog, QStringLiteral("cancelReason"))->textEdit(), QStringLiteral("moved"));
            QTRY_VERIFY((press = shown<QPushButton>(dialog, QStringLiteral("confirmCancel"))) && press->isEnabled());
        }
        // What the referral reads as from now on: moved on when the write was saved.
        json::object after = parse(kAccepted).as_object();
        const bool saved = fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload);
        if (saved)
            after["status"] = scheduling ? "APPOINTMENT_SCHEDULED" : "CANCELLED";
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/referrals/r1"), 200, json::value(after));
        scriptWriteFault(t.backend, QStringLiteral("POST"), path, fault, json::object{{"ok", true}});
        clickAsUser(press);
        const QString success = scheduling ? QStringLiteral("Appointment scheduled") : QStringLiteral("Referral cancelled");
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(t.tab.get()),
                                  toldAfterWrite(fault, savedOnReload, success, scheduling ? QStringLiteral("the appointment") : QStringLiteral("the cancellation")),
                                  8000);
        checkSentOnce(t.backend, QStringLiteral("POST"), path, fault);
        // The dialog shows the referral as read after the write.
        const QString badge = t.tab->_label("statusLabels", J(after)["status"].str());
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("referralStatusBadge")), badge);
        if (!saved) {
            // Still offered, for a second try: the same write under the same key after an unclear
            // answer, a new key after a refusal.
            QVERIFY(shown(dialog, scheduling ? QStringLiteral("scheduleAppointment") : QStringLiteral("cancelReferral")));
            if (!scheduling) {
                QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("cancelReason")));
                QCOMPARE(shown<TextField>(dialog, QStringLiteral("cancelReason"))->text(), QStringLiteral("moved"));
            }
            QTRY_VERIFY((press = shown<QPushButton>(dialog, scheduling ? QStringLiteral("scheduleAppointment") : QStringLiteral("confirmCancel")))
                        && press->isEnabled());
            t.backend.reply(QStringLiteral("POST"), path, 201, json::object{{"ok", true}});
            clickAsUser(press);
            QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), path).size(), 2);
            const auto both = t.backend.requestsTo(QStringLiteral("POST"), path);
            QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
            QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
            QTRY_COMPARE(lastToast(t.tab.get()), success);
        }
        // Closed, after the list read a saved write starts; the list read that closing starts is left to end.
        const qsizetype before = t.loads().size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_VERIFY(t.loads().size() > before);
        QTRY_VERIFY(t.list());
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestNetworkReferrals)
#include "tst_network_referrals.moc"
