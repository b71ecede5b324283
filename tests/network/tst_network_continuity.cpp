// The care continuity tab against a scripted backend: the transfer body by kind, the queues and
// row lines, the doctor choice without the row's own doctor, the search pause and the tab's end,
// rows that act at once, each held only by its own request, and the transfer writes' faults.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_continuity_tab.h"
#include "screens/network/network_rules.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

const char *kQueues = R"({
  "policy":{},
  "sections":{
    "UNAVAILABLE_FOLLOW_UPS":[
      {"id":"fu-1","kind":"FOLLOW_UP","patientId":"pt-1","patientName":"Nakato Sarah","patientCode":"P-001","practitionerId":"d1",
       "practitionerName":"Dr Okello","dueDate":"2025-03-10","since":"2025-03-01T08:00:00Z","label":"Doctor left"},
      {"id":"rr-1","kind":"RESULT_REVIEW","patientId":"pt-2","patientName":"Mugisha John","patientCode":"P-002","practitionerId":"d2",
       "practitionerName":"Dr Amina","since":"2025-03-02T08:00:00Z","label":"Doctor away"}],
    "AWAITING_PATIENT":[
      {"id":"t1","patientName":"Nakato Sarah","patientCode":"P-001","status":"AWAITING_PATIENT_CONFIRMATION","statusLabel":"Waiting for patient",
       "typeLabel":"Follow-up transfer","from":{"name":"Dr Okello"},"to":{"name":"Dr Amina"},"requestedAt":"2025-03-03T08:00:00Z","practitionerId":"d2"},
      {"id":"t2","patientName":"Mugisha John","patientCode":"P-002","status":"AWAITING_PRACTITIONER_ACCEPTANCE","statusLabel":"Waiting for doctor",
       "typeLabel":"Review transfer","to":{"name":"Dr Okello"},"requestedAt":"2025-03-04T08:00:00Z"}],
    "COMPLETED":[
      {"id":"t3","patientName":"Mugisha John","patientCode":"P-002","status":"COMPLETED","statusLabel":"Completed",
       "typeLabel":"Review transfer","to":{"name":"Dr Okello"},"requestedAt":"2025-03-04T08:00:00Z"}]}})";

const char *kDoctors = R"([{"id":"d1","name":"Dr Okello","specialty":"Paediatrics"},{"id":"d2","name":"Dr Amina"},{"id":3,"name":"Dr Wasswa"}])";

struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ContinuityTab> tab;

    Tab()
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity"), 200, parse(kQueues));
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity/doctors"), 200, kDoctors, "application/json");
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    void open()
    {
        tab = std::make_unique<ContinuityTab>(api.get());
        tab->resize(1280, 800);
        tab->show();
        QTRY_VERIFY(shown(tab.get(), QStringLiteral("acceptancePolicy")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity/doctors")).size(), 1);
        QTRY_VERIFY(tab->doctorChoice()->count() > 1);
    }
    CardList *list() const { return tab->rows(); }
    // The card of a row as the user sees it: its record, or none when it is not shown.
    std::optional<json::object> row(const QString &id) const
    {
        const QModelIndex at = cardOf(list(), id);
        if (!at.isValid())
            return std::nullopt;
        return list()->recordsModel()->record(at.row());
    }
    QString line(const QString &id) const { return list()->spec().lines(*row(id)).value(0); }
    // What the row's doctor box reads ("" while it shows its hint); none when it has no box.
    std::optional<QString> box(const QString &id) const
    {
        const std::optional<CardField> field = list()->spec().field(*row(id));
        return field ? std::optional<QString>(field->text) : std::nullopt;
    }
    // The box clicked: the one choice comes over the card, open.
    QComboBox *openChoice(const QString &id)
    {
        clickCardField(list(), id);
        QComboBox *choice = tab->doctorChoice();
        if (!QTest::qWaitFor([&] { return choice->isVisible() && choice->geometry() == list()->fieldRect(cardOf(list(), id)); }, 3000))
            return nullptr;
        return choice;
    }
    void choose(const QString &rowId, const QString &doctorId, const QString &named)
    {
        QComboBox *choice = openChoice(rowId);
        QVERIFY(choice);
        choice->setCurrentIndex(choice->findData(doctorId, Qt::UserRole));
        choice->hidePopup();
        QCOMPARE(box(rowId), std::optional<QString>(named));
    }
    QStringList loads() const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity")))
            out << r.target;
        return out;
    }
};

QStringList items(QComboBox *choice)
{
    QStringList out;
    for (int i = 0; i < choice->count(); ++i)
        out << choice->itemText(i);
    return out;
}

} // namespace

class TestNetworkContinuity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { NetScope::scopeOrgId.reset(); }

    // The type by kind; the follow-up or result id only for its own kind.
    void transferBodyByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::newRow("follow-up") << "FOLLOW_UP"
                                   << R"({"patientId":"pt","toPractitionerId":"d9","fromPractitionerId":"d1","transferType":"FOLLOW_UP_TRANSFER","followUpId":"x","reason":"Arranged by the clinic"})";
        QTest::newRow("review") << "RESULT_REVIEW"
                                << R"({"patientId":"pt","toPractitionerId":"d9","fromPractitionerId":"d1","transferType":"RESULT_REVIEW_TRANSFER","resultId":"x","reason":"Arranged by the clinic"})";
        QTest::newRow("other") << "PREFERRED"
                               << R"({"patientId":"pt","toPractitionerId":"d9","fromPractitionerId":"d1","transferType":"PRACTITIONER_UNAVAILABLE","reason":"Arranged by the clinic"})";
    }
    void transferBodyByKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        json::object item = parse(R"({"id":"x","patientId":"pt","practitionerId":"d1"})").as_object();
        item["kind"] = kind.toStdString();
        QCOMPARE(QString::fromUtf8(jsonio::serialize(ContinuityTab::transferBody(item, QStringLiteral("d9")))), body);
    }

    // Buttons count every queue ("(0)" without counts); rows read by kind, optional parts left
    // out; only waiting transfers have controls; the doctors path carries no organisation.
    void queuesAndRows()
    {
        NetScope::scopeOrgId = QStringLiteral("org-9");
        Tab t;
        t.open();
        QCOMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity/doctors")).first().target,
                 QStringLiteral("/api/network/care-continuity/doctors"));
        QCOMPARE(t.loads().first(), QStringLiteral("/api/network/care-continuity?organizationId=org-9"));
        QCOMPARE(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-UNAVAILABLE_FOLLOW_UPS"))->text(), QStringLiteral("Follow-ups needing a doctor (0)"));
        QCOMPARE(t.line(QStringLiteral("fu-1")), QStringLiteral("Dr Okello · due 10 Mar 2025 · since 01 Mar 2025"));
        QCOMPARE(t.line(QStringLiteral("rr-1")), QStringLiteral("Dr Amina · since 02 Mar 2025"));
        QCOMPARE(t.list()->spec().title(*t.row(QStringLiteral("fu-1"))), QStringLiteral("Nakato Sarah (P-001)"));
        // Never the row's own doctor; a specialty after the name. One choice serves every row.
        QCOMPARE(items(t.openChoice(QStringLiteral("fu-1"))), (QStringList{"Choose a doctor", "Dr Amina", "Dr Wasswa"}));
        t.tab->doctorChoice()->hidePopup();
        QCOMPARE(items(t.openChoice(QStringLiteral("rr-1"))), (QStringList{"Choose a doctor", "Dr Okello — Paediatrics", "Dr Wasswa"}));
        t.tab->doctorChoice()->hidePopup();
        QCOMPARE(t.tab->findChildren<QComboBox *>().size(), 1);
        // Enter on a card opens its choice as well, for the keyboard.
        t.list()->setCurrentIndex(cardOf(t.list(), QStringLiteral("fu-1")));
        QTest::keyClick(t.list(), Qt::Key_Return);
        QTRY_VERIFY(t.tab->doctorChoice()->isVisible()
                    && t.tab->doctorChoice()->geometry() == t.list()->fieldRect(cardOf(t.list(), QStringLiteral("fu-1"))));
        t.tab->doctorChoice()->hidePopup();
        QCOMPARE(t.box(QStringLiteral("fu-1")), std::optional<QString>(QString()));
        QVERIFY(!cardButtonEnabled(t.list(), QStringLiteral("fu-1"), QStringLiteral("Ask the patient to confirm")));

        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-AWAITING_PATIENT")));
        QTRY_VERIFY(t.row(QStringLiteral("t2")));
        QCOMPARE(t.line(QStringLiteral("t1")), QStringLiteral("Follow-up transfer: Dr Okello → Dr Amina · requested 03 Mar 2025"));
        QCOMPARE(t.line(QStringLiteral("t2")), QStringLiteral("Review transfer: Dr Okello · requested 04 Mar 2025"));
        QVERIFY(cardButtonEnabled(t.list(), QStringLiteral("t2"), QStringLiteral("Cancel")));
        QVERIFY(!cardButtonEnabled(t.list(), QStringLiteral("t2"), QStringLiteral("Choose a different doctor")));
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-COMPLETED")));
        QTRY_VERIFY(t.row(QStringLiteral("t3")));
        QVERIFY(cardButtons(t.list(), QStringLiteral("t3")).isEmpty());
        QVERIFY(!t.box(QStringLiteral("t3")));
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-DECLINED")));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("nothingHere")));
        QCOMPARE(t.loads().size(), 1); // queues come in the one reply
    }

    // Asking the patient sends the body once; each row is held only by its own request, so a
    // second row acts while the first waits, and neither frees the other.
    void rowsActAtOnce()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers/t1/cancel"), 200).delay(600);
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers/t2/cancel"), 200).delay(100);
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers"), 200);
        t.open();
        t.choose(QStringLiteral("fu-1"), QStringLiteral("d2"), QStringLiteral("Dr Amina"));
        pressCardButton(t.list(), QStringLiteral("fu-1"), QStringLiteral("Ask the patient to confirm"));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Request sent to the patient"));
        const auto sent = t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonText(),
                 QStringLiteral(R"({"patientId":"pt-1","toPractitionerId":"d2","fromPractitionerId":"d1","transferType":"FOLLOW_UP_TRANSFER","followUpId":"fu-1","reason":"Arranged by the clinic"})"));
        QTRY_COMPARE(t.loads().size(), 2); // read again after the write
        // The chosen doctor stays across the reload.
        QTRY_VERIFY(t.row(QStringLiteral("fu-1")));
        QCOMPARE(t.box(QStringLiteral("fu-1")), std::optional<QString>(QStringLiteral("Dr Amina")));

        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-AWAITING_PATIENT")));
        QTRY_VERIFY(t.row(QStringLiteral("t1")));
        pressCardButton(t.list(), QStringLiteral("t1"), QStringLiteral("Cancel"));
        QTRY_VERIFY(!cardButtonEnabled(t.list(), QStringLiteral("t1"), QStringLiteral("Cancel")));
        QVERIFY(cardButtonEnabled(t.list(), QStringLiteral("t2"), QStringLiteral("Cancel")));
        pressCardButton(t.list(), QStringLiteral("t2"), QStringLiteral("Cancel"));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers/t2/cancel")).size(), 1);
        // The second row's end, and the reload it brings, leave the first row held.
        QTRY_COMPARE(t.loads().size(), 3);
        QTRY_VERIFY(t.row(QStringLiteral("t2")) && cardButtonEnabled(t.list(), QStringLiteral("t2"), QStringLiteral("Cancel")));
        QVERIFY(!cardButtonEnabled(t.list(), QStringLiteral("t1"), QStringLiteral("Cancel")));
        // A press on the held row sends nothing more.
        pressCardButton(t.list(), QStringLiteral("t1"), QStringLiteral("Cancel"));
        QTRY_VERIFY(t.row(QStringLiteral("t1")) && cardButtonEnabled(t.list(), QStringLiteral("t1"), QStringLiteral("Cancel")));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers/t1/cancel")).size(), 1);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/care-transfers/t1/cancel")).first().jsonText(), QStringLiteral("{}"));
    }

    // A missing policy value saves true; a refused save says so and frees the box.
    void policySavesTheOpposite()
    {
        Tab t;
        t.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/care-continuity/policy"), 403, parse(R"({"message":"Not allowed"})"));
        t.open();
        auto *policy = shown<TickBox>(t.tab.get(), QStringLiteral("acceptancePolicy"));
        QVERIFY(!policy->isChecked());
        clickAsUser(policy);
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: Not allowed"));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/care-continuity/policy")).first().jsonText(),
                 QStringLiteral(R"({"practitionerTransferAcceptanceRequired":true})"));
        QTRY_VERIFY(shown<TickBox>(t.tab.get(), QStringLiteral("acceptancePolicy"))->isEnabled());
        QVERIFY(!shown<TickBox>(t.tab.get(), QStringLiteral("acceptancePolicy"))->isChecked());
        QCOMPARE(t.loads().size(), 1); // no reload after a failure
    }

    // One reload per 250 ms pause, with the text as typed; an emptied field sends no q; leaving
    // the tab within the pause sends nothing.
    void searchWaitsForAPause()
    {
        Tab t;
        t.open();
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("continuitySearch"))->lineEdit(), QStringLiteral("nak"));
        QTRY_COMPARE(t.loads().size(), 2);
        QCOMPARE(t.loads().last(), QStringLiteral("/api/network/care-continuity?q=nak"));
        QTest::qWait(400);
        QCOMPARE(t.loads().size(), 2);
        QVERIFY(shown<TextField>(t.tab.get(), QStringLiteral("continuitySearch"))->lineEdit()->hasFocus());
        replaceAsUser(shown<TextField>(t.tab.get(), QStringLiteral("continuitySearch"))->lineEdit(), QString());
        QTRY_COMPARE(t.loads().last(), QStringLiteral("/api/network/care-continuity"));

        // On the page: the tab ends when another is chosen, before the pause is over.
        Network::setHostedTab(Network::kContinuityTab, [](DesktopApi *api, const std::optional<QString> &) -> QWidget * { return new ContinuityTab(api); });
        FakeBackend &backend = t.backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/status"), 200, parse(R"({"enabled":true})"));
        ZezazocareNetworkScreen screen(t.api.get());
        screen.resize(1280, 800);
        screen.show();
        QPushButton *b = nullptr;
        QTRY_VERIFY((b = buttonWithText(&screen, QStringLiteral("Care Continuity"))));
        clickAsUser(b);
        TextField *search = nullptr;
        QTRY_VERIFY((search = shown<TextField>(&screen, QStringLiteral("continuitySearch"))));
        const qsizetype before = t.loads().size();
        typeAsUser(search->lineEdit(), QStringLiteral("x"));
        clickAsUser(buttonWithText(&screen, QStringLiteral("Practitioners")));
        QTest::qWait(500);
        QCOMPARE(t.loads().size(), before);
        Network::setHostedTab(Network::kContinuityTab, {});
    }

    // The stand-in's own replies: the first queue's rows and its count on its button.
    void recordedReplies()
    {
        Tab t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity"), QStringLiteral("network-continuity"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity/doctors"), QStringLiteral("network-continuity-doctors"));
        t.open();
        const json::object reply = FakeBackend::recorded(QStringLiteral("network-continuity")).as_object();
        const json::array rows = reply.at("sections").at("UNAVAILABLE_FOLLOW_UPS").as_array();
        QVERIFY(!rows.empty());
        QCOMPARE(t.list()->recordsModel()->rowCount(), int(rows.size()));
        QVERIFY(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-UNAVAILABLE_FOLLOW_UPS"))->text().endsWith(
            QStringLiteral("(") + QString::number(rows.size()) + QStringLiteral(")")));
        // "Choose a doctor" and every doctor but the row's own.
        const std::string own(rows.at(0).at("practitionerId").as_string());
        int offered = 1;
        const json::value doctors = FakeBackend::recorded(QStringLiteral("network-continuity-doctors"));
        for (const auto &doctor : doctors.as_array())
            if (jsonio::serialize(doctor.at("id")) != jsonio::serialize(json::value(own)))
                ++offered;
        QComboBox *choice = t.openChoice(QString::fromStdString(std::string(rows.at(0).at("id").as_string())));
        QVERIFY(choice);
        QCOMPARE(choice->count(), offered);
        choice->setCurrentIndex(1);
        choice->hidePopup();
        // With VELTORA_SCREENSHOT_DIR set: a picture of the tab, in the program's look.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(300);
            QVERIFY(t.tab->grab().save(dir + QStringLiteral("/network-continuity.png")));
            qApp->setStyleSheet(QString());
        }
    }

    // Each transfer write through every fault: sent once under one key, the user told what
    // happened (an unclear answer checked by reading the queues again: saved when the row has
    // left its queue), and a row not saved offered again, pressed under the same key after an
    // unclear answer and a new one after a refusal.
    void askFaults_data() { addWriteFaultRows(); }
    void askFaults() { transferFault(QStringLiteral("ask")); }
    void reassignFaults_data() { addWriteFaultRows(); }
    void reassignFaults() { transferFault(QStringLiteral("reassign")); }
    void cancelFaults_data() { addWriteFaultRows(); }
    void cancelFaults() { transferFault(QStringLiteral("cancel")); }

private:
    void transferFault(const QString &write)
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const bool asking = write == QLatin1String("ask");
        const QString id = asking ? QStringLiteral("fu-1") : QStringLiteral("t1");
        const QString queue = asking ? QStringLiteral("UNAVAILABLE_FOLLOW_UPS") : QStringLiteral("AWAITING_PATIENT");
        const QString path = asking ? QStringLiteral("/api/network/care-transfers") : QStringLiteral("/api/network/care-transfers/t1/") + write;
        const QString button = asking ? QStringLiteral("Ask the patient to confirm")
                               : write == QLatin1String("reassign") ? QStringLiteral("Choose a different doctor")
                                                                    : QStringLiteral("Cancel");
        const QString success = asking ? QStringLiteral("Request sent to the patient")
                                : write == QLatin1String("reassign") ? QStringLiteral("New request created")
                                                                     : QStringLiteral("Request cancelled");
        const QString what = asking ? QStringLiteral("the request")
                             : write == QLatin1String("reassign") ? QStringLiteral("the new request")
                                                                  : QStringLiteral("the cancellation");
        Tab t;
        t.api->setHeadTimeouts(kShortLimit, kShortLimit);
        t.api->setReplyTimeouts(kShortLimit, kShortLimit);
        t.open();
        if (!asking) {
            clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("queue-AWAITING_PATIENT")));
            QTRY_VERIFY(t.row(id));
        }
        if (write != QLatin1String("cancel"))
            t.choose(id, asking ? QStringLiteral("d2") : QStringLiteral("3"), asking ? QStringLiteral("Dr Amina") : QStringLiteral("Dr Wasswa"));
        // The queues as read from now on: without the row when the write was saved.
        const bool saved = doneAtFirst(fault, savedOnReload);
        json::object after = parse(kQueues).as_object();
        if (saved) {
            json::array &rows = after["sections"].as_object()[queue.toStdString()].as_array();
            rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const json::value &r) { return J(&r)["id"].str() == id; }), rows.end());
        }
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/care-continuity"), 200, json::value(after));
        scriptWriteFault(t.backend, QStringLiteral("POST"), path, fault, json::object{{"id", "t9"}});
        pressCardButton(t.list(), id, button);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(t.tab.get()), toldAfterWrite(fault, savedOnReload, success, what), 8000);
        checkSentOnce(t.backend, QStringLiteral("POST"), path, fault);
        if (saved) {
            QTRY_VERIFY(t.list() && !t.row(id) && t.row(asking ? QStringLiteral("rr-1") : QStringLiteral("t2")));
            return;
        }
        // Offered again: the row is free once more, and its next press is the same write after
        // an unclear answer and a new one after a refusal.
        QTRY_VERIFY(t.row(id) && cardButtonEnabled(t.list(), id, button));
        t.backend.reply(QStringLiteral("POST"), path, 201, json::object{{"id", "t9"}});
        pressCardButton(t.list(), id, button);
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), path).size(), 2);
        const auto both = t.backend.requestsTo(QStringLiteral("POST"), path);
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_COMPARE(lastToast(t.tab.get()), success);
    }
};

QTEST_MAIN(TestNetworkContinuity)
#include "tst_network_continuity.moc"
