// The critical alerts banner against the fake backend: the cards by status, the refresh timer
// and the notes that survive it, acknowledging, and loads that arrive out of order or after the
// banner has gone.
#include "kit/kit_style.h"
#include "screens/visits/visit_critical_alerts.h"
#include "screens/visits/visit_workspace.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/kit_screen.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/api/critical-alerts/by-visit/V1");

qsizetype loads(const FakeBackend &b)
{
    qsizetype n = 0;
    for (const auto &r : b.requests())
        n += r.method == QLatin1String("GET") && r.path == kPath;
    return n;
}

QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

struct Banner
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<QWidget> host;
    QPointer<VisitCriticalAlerts> banner;
    explicit Banner(const char *alerts)
    {
        backend.reply("GET", kPath, 200, json::parse(alerts));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    void open(std::chrono::milliseconds period = 60s)
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 500);
        auto *layout = new QVBoxLayout(host.get());
        banner = new VisitCriticalAlerts(api.get(), QStringLiteral("V1"), period);
        layout->addWidget(banner);
        layout->addStretch(1);
        host->show();
        QTRY_VERIFY(loads(backend) >= 1);
    }
    QFrame *card(const char *id) const { return banner->findChild<QFrame *>(QStringLiteral("alert:") + QLatin1String(id)); }
};

const char *kThree = R"([
    {"id": "A1", "status": "OPEN", "parameter": "Potassium", "detail": "Potassium 7.1 mmol/L", "escalatedAt": "2025-03-07T08:10:00Z"},
    {"id": "A2", "status": "ACKNOWLEDGED", "parameter": "Sodium", "detail": "Sodium 118 mmol/L", "escalatedAt": "2025-03-07T08:10:00Z"},
    {"id": "A3", "status": "RESOLVED", "parameter": "Glucose"},
    {"id": "A4", "status": "OPEN", "parameter": "Haemoglobin", "detail": "Hb 4.2 g/dL"}])";

} // namespace

class TestVisitAlerts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Open alerts are red with a note and "Acknowledge"; the escalation badge only on an open one;
    // "Acknowledged" only on an acknowledged one; any other status grey and unmarked.
    void cardsByStatus()
    {
        Banner b(kThree);
        b.open();
        QTRY_COMPARE(b.banner->alerts().size(), std::size_t(4));
        struct Expect
        {
            const char *id, *tone;
            bool escalated, acknowledged, note;
        };
        for (const Expect &e : {Expect{"A1", "alert", true, false, true}, Expect{"A2", "settled", false, true, false},
                                Expect{"A3", "settled", false, false, false}, Expect{"A4", "alert", false, false, true}}) {
            QFrame *card = b.card(e.id);
            QVERIFY2(card, e.id);
            QCOMPARE(card->property("tone").toString(), QString::fromLatin1(e.tone));
            QCOMPARE(card->findChild<QLabel *>(QStringLiteral("escalated")) != nullptr, e.escalated);
            QCOMPARE(card->findChild<QLabel *>(QStringLiteral("acknowledgedMark")) != nullptr, e.acknowledged);
            QCOMPARE(card->findChild<QPushButton *>(QStringLiteral("acknowledge")) != nullptr, e.note);
            QCOMPARE(card->findChild<TextField *>(QStringLiteral("alertNote")) != nullptr, e.note);
            QCOMPARE(card->findChild<QLabel *>(QStringLiteral("alertOpenMark")) != nullptr, e.note);
            QVERIFY(labelTexts(card).contains(QStringLiteral("Critical")));
        }
        QVERIFY(labelTexts(b.card("A1")).contains(QStringLiteral("Escalated to medical director")));
        QVERIFY(labelTexts(b.card("A1")).contains(QStringLiteral("Potassium 7.1 mmol/L")));
        QCOMPARE(b.card("A1")->findChild<TextField *>(QStringLiteral("alertNote"))->lineEdit()->placeholderText(),
                 QStringLiteral("What was done (optional)"));
    }

    // A visit's alerts as the seeded stand-in answers them: an open one red with its detail, the
    // escalation badge when it was escalated, and "Acknowledge".
    void theRecordedAlertsOfAVisit()
    {
        Banner b("[]");
        b.backend.replyRecorded("GET", kPath, "visits-critical-alerts");
        b.open();
        const Records alerts = recorded::list("visits-critical-alerts");
        QVERIFY(!alerts.empty());
        QTRY_COMPARE(b.banner->alerts().size(), alerts.size());
        for (const json::object &alert : alerts) {
            const J a(alert);
            const QByteArray id = a["id"].str().toUtf8();
            QFrame *card = b.card(id.constData());
            QVERIFY2(card, id.constData());
            const bool open = a["status"].str() == "OPEN";
            QCOMPARE(card->property("tone").toString(), open ? QStringLiteral("alert") : QStringLiteral("settled"));
            QCOMPARE(card->findChild<QLabel *>(QStringLiteral("escalated")) != nullptr, open && a["escalatedAt"].has());
            QCOMPARE(card->findChild<QPushButton *>(QStringLiteral("acknowledge")) != nullptr, open);
            QVERIFY(labelTexts(card).contains(a["detail"].str()));
        }
    }

    // No alerts: the banner takes no room.
    void noAlertsNoRoom()
    {
        Banner b("[]");
        b.open();
        QTest::qWait(100);
        QCOMPARE(b.banner->height(), 0);
        QVERIFY(b.banner->findChildren<QFrame *>().isEmpty());
    }

    // Each tick loads again; a note typed into an open alert stays in its field through the
    // refreshes, and the failed load in between changes nothing.
    void notesSurviveTheRefresh()
    {
        Banner b(kThree);
        b.open(150ms);
        QTRY_VERIFY(b.card("A4"));
        TextField *note = b.banner->noteField(QStringLiteral("A4"));
        note->setText(QStringLiteral("Repeat sample sent"));
        b.backend.reply("GET", kPath, 500, json::object{{"message", "down"}}).then(200, json::parse(kThree));
        const qsizetype before = loads(b.backend);
        QTRY_VERIFY(loads(b.backend) >= before + 3);
        QTRY_VERIFY(b.card("A4"));
        QCOMPARE(b.banner->noteField(QStringLiteral("A4")), note);
        QCOMPARE(b.card("A4")->findChild<TextField *>(QStringLiteral("alertNote")), note);
        QCOMPARE(note->text(), QStringLiteral("Repeat sample sent"));
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(b.banner->alerts().size(), std::size_t(4));
    }

    // A note typed while the refreshes land keeps the focus and the cursor: the keys typed after a
    // refresh carry on where the last one went.
    void typingThroughTheRefresh()
    {
        Banner b(kThree);
        b.open(100ms);
        QTRY_VERIFY(b.card("A4") && b.banner->noteField(QStringLiteral("A4"))->isVisible());
        TextField *note = b.banner->noteField(QStringLiteral("A4"));
        typeAsUser(note, QStringLiteral("Repeat"));
        for (const QChar c : QStringLiteral(" sample")) {
            const qsizetype before = loads(b.backend);
            QTRY_VERIFY(loads(b.backend) > before); // a refresh between two keys
            QTest::qWait(20);
            QVERIFY(note->lineEdit()->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        QCOMPARE(note->text(), QStringLiteral("Repeat sample"));
    }

    // Acknowledging sends the note as typed ("" when none), shows "Acknowledged" and loads the list
    // again, so the card turns grey. A refused acknowledgement keeps the note and does not reload.
    void acknowledge()
    {
        Banner b(R"([{"id": "A1", "status": "OPEN", "parameter": "Potassium"}, {"id": "A4", "status": "OPEN", "parameter": "Hb"}])");
        b.backend.reply("POST", "/api/critical-alerts/A1/acknowledge", 200, json::object{});
        b.backend.reply("POST", "/api/critical-alerts/A4/acknowledge", 409, json::object{{"message", "This alert has already been acknowledged."}});
        b.open();
        QTRY_VERIFY(b.card("A1"));
        b.banner->noteField(QStringLiteral("A4"))->setText(QStringLiteral(" called ward "));
        b.backend.reply("GET", kPath, 200, json::parse(R"([{"id": "A1", "status": "ACKNOWLEDGED", "parameter": "Potassium"},
            {"id": "A4", "status": "OPEN", "parameter": "Hb"}])"));
        const qsizetype before = loads(b.backend);
        b.card("A1")->findChild<QPushButton *>(QStringLiteral("acknowledge"))->click();
        QTRY_COMPARE(lastToast(b.banner), QStringLiteral("Acknowledged"));
        const auto posted = [&b](const char *id) {
            QList<FakeBackend::Request> out;
            for (const auto &r : b.backend.requests())
                if (r.method == QLatin1String("POST") && r.path == QStringLiteral("/api/critical-alerts/%1/acknowledge").arg(QLatin1String(id)))
                    out << r;
            return out;
        };
        QCOMPARE(posted("A1").size(), 1);
        QCOMPARE(posted("A1").at(0).bodyText(), QStringLiteral(R"({"note":""})"));
        QTRY_COMPARE(b.card("A1")->property("tone").toString(), QStringLiteral("settled"));
        QCOMPARE(loads(b.backend), before + 1);

        b.card("A4")->findChild<QPushButton *>(QStringLiteral("acknowledge"))->click();
        QTRY_COMPARE(lastToast(b.banner), QStringLiteral("Error: This alert has already been acknowledged."));
        QCOMPARE(posted("A4").at(0).bodyText(), QStringLiteral(R"({"note":" called ward "})"));
        QTest::qWait(100);
        QCOMPARE(loads(b.backend), before + 1);
        QCOMPARE(b.banner->noteField(QStringLiteral("A4"))->text(), QStringLiteral(" called ward "));
    }

    // A slow older load answering after a newer one changes nothing: the acknowledged alert stays grey.
    void olderReplyArrivingLast()
    {
        Banner b(R"([{"id": "A1", "status": "OPEN", "parameter": "Potassium"}])");
        b.open();
        QTRY_VERIFY(b.card("A1"));
        b.backend.reply("GET", kPath, 200, json::parse(R"([{"id": "A1", "status": "OPEN", "parameter": "Potassium"}])"))
            .delay(600)
            .then(200, json::parse(R"([{"id": "A1", "status": "ACKNOWLEDGED", "parameter": "Potassium"}])"));
        const qsizetype before = loads(b.backend);
        spawn(b.banner, b.banner->_load());
        QTRY_COMPARE(loads(b.backend), before + 1);
        spawn(b.banner, b.banner->_load());
        QTRY_COMPARE(b.card("A1")->property("tone").toString(), QStringLiteral("settled"));
        QTest::qWait(900);
        QCOMPARE(b.card("A1")->property("tone").toString(), QStringLiteral("settled"));
    }

    // Once the banner is gone no load is made; the workspace keeps one banner across its redraws
    // and takes it with it when it closes.
    void noLoadsAfterClosing()
    {
        Banner b("[]");
        b.open(100ms);
        QTRY_VERIFY(loads(b.backend) >= 2);
        b.host.reset();
        const qsizetype after = loads(b.backend);
        QTest::qWait(500);
        QVERIFY(loads(b.backend) <= after + 1); // one may have been on its way

        FakeBackend backend;
        backend.reply("GET", "/api/visits/V1", 200, json::parse(R"({"id": "V1", "patientId": "P1", "siteId": "S1", "status": "OPEN"})"));
        backend.reply("GET", kPath, 200, json::parse(R"([{"id": "A1", "status": "OPEN", "parameter": "Potassium"}])"));
        backend.reply("GET", "/api/*", 200, json::array{});
        auto api = backend.makeApi();
        auto ws = std::make_unique<VisitWorkspace>(api.get(), QStringLiteral("V1"), QStringLiteral("NURSE"), [] {});
        ws->resize(1100, 800);
        ws->show();
        VisitCriticalAlerts *banner = nullptr;
        QTRY_VERIFY((banner = ws->findChild<VisitCriticalAlerts *>()));
        QTRY_VERIFY(banner->findChild<QFrame *>(QStringLiteral("alert:A1")));
        banner->noteField(QStringLiteral("A1"))->setText(QStringLiteral("typed"));
        ws->selectTab(3);
        ws->selectTab(8);
        QCOMPARE(ws->findChildren<VisitCriticalAlerts *>().size(), 1);
        QCOMPARE(ws->findChild<VisitCriticalAlerts *>(), banner);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->noteField(QStringLiteral("A1"))->text(), QStringLiteral("typed"));
        QCOMPARE(loads(backend), 1);
        QPointer<VisitCriticalAlerts> gone = banner;
        ws.reset();
        QVERIFY(!gone);
    }
};

QTEST_MAIN(TestVisitAlerts)
#include "tst_visit_alerts.moc"
