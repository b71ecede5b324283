// The staff chat panel: the site a token names, when a refresh sounds the alert, initials, the
// staff filter and the message headers as tables; then the panel against the fake backend: no
// site, the send button by the input, a colleague's new message sounding once, another
// department's late reply dropped, and deleting the last message.
#include "core/api/desktop_api.h"
#include "screens/chat/chat_rules.h"
#include "screens/chat/message_list.h"
#include "screens/chat/staff_comms.h"
#include "support/fake_alert_sound.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

json::value j(const char *text) { return json::parse(text); }

QString tokenWith(const QByteArray &payload)
{
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + QStringLiteral(".s");
}

Records records(const char *text)
{
    Records out;
    const json::value parsed = j(text);
    for (const json::value &v : parsed.as_array())
        out.push_back(v.as_object());
    return out;
}

const char *kTwo = R"([{"id": "m1", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Hi", "created_at": "2026-03-05T09:07:00Z"},
                      {"id": "m2", "from_user_id": "U1", "from_user_name": "Me", "from_user_role": "DOCTOR", "content": "Hello", "created_at": "2026-03-05T09:08:00Z"}])";
const char *kThree = R"([{"id": "m1", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Hi", "created_at": "2026-03-05T09:07:00Z"},
                        {"id": "m2", "from_user_id": "U1", "from_user_name": "Me", "from_user_role": "DOCTOR", "content": "Hello", "created_at": "2026-03-05T09:08:00Z"},
                        {"id": "m3", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Room 4?", "created_at": "2026-03-05T09:09:00Z"}])";

} // namespace

class StaffCommsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startRecordingKitToasts(); }

    void theSiteOfAToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("site");
        QTest::newRow("no token") << QString() << "none";
        QTest::newRow("one piece") << "abc" << "none";
        QTest::newRow("bad base64") << "h.@@@.s" << "none";
        QTest::newRow("not an object") << tokenWith("[1,2]") << "none";
        QTest::newRow("siteId missing") << tokenWith(R"({"userId":"U1"})") << "none";
        QTest::newRow("siteId empty") << tokenWith(R"({"siteId":""})") << "none";
        QTest::newRow("siteId a number") << tokenWith(R"({"siteId":7})") << "none";
        QTest::newRow("siteId text, padding left off") << tokenWith(R"({"siteId":"S1"})") << "S1";
    }

    void theSiteOfAToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, site);
        const std::optional<QString> given = token.isNull() ? std::nullopt : std::optional<QString>(token);
        QCOMPARE(chatrules::siteIdOf(given).value_or(QStringLiteral("none")), site);
    }

    void aRefreshSoundsOnlyForAColleaguesNewMessage_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("beeps");
        QTest::newRow("grew from someone else") << kTwo << kThree << true;
        QTest::newRow("grew with my own") << "[]" << R"([{"id": "m9", "from_user_id": "U1"}])" << false;
        QTest::newRow("as many, changed") << kTwo << R"([{"id": "x"}, {"id": "y", "from_user_id": "U2"}])" << false;
        QTest::newRow("fewer") << kThree << kTwo << false;
        QTest::newRow("still empty") << "[]" << "[]" << false;
    }

    void aRefreshSoundsOnlyForAColleaguesNewMessage()
    {
        QFETCH(QString, held);
        QFETCH(QString, next);
        QFETCH(bool, beeps);
        QCOMPARE(chatrules::beepIfNew(records(held.toUtf8().constData()), records(next.toUtf8().constData()), QStringLiteral("U1")), beeps);
    }

    void initialsNamesAndHeaders()
    {
        const QList<QPair<QString, QString>> names{{QStringLiteral("grace nakato"), QStringLiteral("GN")}, {QStringLiteral("Okello"), QStringLiteral("O")},
                                                   {QStringLiteral("Mary Jane Achieng"), QStringLiteral("MJ")}, {QStringLiteral("   "), QStringLiteral("??")},
                                                   {QString(), QStringLiteral("??")}};
        for (const auto &[name, letters] : names)
            QCOMPARE(chatrules::initials(name), letters);

        // Two of Grace's in a row show one header; one of mine between makes the next show it again.
        const Records messages = records(R"([{"from_user_id": "U2"}, {"from_user_id": "U2"}, {"from_user_id": "U1"}, {"from_user_id": "U2"}])");
        QList<bool> headers;
        for (int i = 0; i < 4; ++i)
            headers << chatrules::showsHeader(messages, i, QStringLiteral("U1"));
        QCOMPARE(headers, QList<bool>({true, false, false, true}));
        QCOMPARE(chatrules::headerText(records(R"([{"from_user_name": "Grace", "from_user_role": "LAB_TECHNICIAN"}])").at(0)),
                 QStringLiteral("Grace · LAB TECHNICIAN"));
        QCOMPARE(chatrules::time24(nullptr), QString());
        const json::value notATime = j(R"("yesterday")");
        QCOMPARE(chatrules::time24(&notATime), QString());
    }

    void theStaffFilterMatchesNameOrDepartmentAndNeverTheUser()
    {
        const Records staff = records(R"([{"id": "U1", "full_name": "Me Myself", "department": "Paediatrics"},
            {"id": "U2", "full_name": "Grace Nakato", "department": "Paediatrics"}, {"id": "U3", "full_name": "Paul Okello"}])");
        const auto kept = [&](const QString &search) {
            QStringList out;
            for (const json::object &s : staff)
                if (chatrules::keepsStaff(s, search, QStringLiteral("U1")))
                    out << J(s)["id"].str();
            return out;
        };
        QCOMPARE(kept(QString()), QStringList({QStringLiteral("U2"), QStringLiteral("U3")}));
        QCOMPARE(kept(QStringLiteral("PAED")), QStringList({QStringLiteral("U2")}));
        QCOMPARE(kept(QStringLiteral("okel")), QStringList({QStringLiteral("U3")}));
    }

    void withoutASiteChatIsUnavailable()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/site-chat/calls/history", 200, j("[]"));
        auto api = backend.makeApi();
        api->setAccessToken(tokenWith(R"({"userId":"U1","siteId":""})"));
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("chatError"))->text(),
                 QStringLiteral("Your account is not tied to a site, so chat is unavailable."));
        typeAsUser(shown<QLineEdit>(&panel, QStringLiteral("chatInput")), QStringLiteral("hello"));
        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("chatSend")));
        panel.setTab(StaffCommsPanel::Tab::Calls);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/site-chat/calls/history").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/site-chat/messages").size(), 0);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/staff").size(), 0);
    }

    void sendsTrimmedWhileTheInputHasTextAndSoundsForAColleaguesNewMessage()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/site-chat/messages", 200, j(kTwo)).then(200, j(kTwo)).then(200, j(kThree));
        backend.reply("POST", "/api/site-chat/messages", 201,
                      j(R"({"id": "m4", "from_user_id": "U1", "from_user_name": "Me", "from_user_role": "DOCTOR", "content": "On my way"})"));
        auto api = backend.makeApi();
        api->setAccessToken(tokenWith(R"({"userId":"U1","siteId":"S1"})"));
        CountingAlertSound *sound = CountingAlertSound::install();
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        QTRY_COMPARE(int(panel.conversation().size()), 2);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/messages").at(0).rawQuery, QStringLiteral("siteId=S1"));
        auto *send = shown<QPushButton>(&panel, QStringLiteral("chatSend"));
        auto *input = shown<QLineEdit>(&panel, QStringLiteral("chatInput"));
        QCOMPARE(input->placeholderText(), QStringLiteral("Message the whole site…"));
        typeAsUser(input, QStringLiteral("   "));
        QVERIFY(!send->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        typeAsUser(input, QStringLiteral(" On my way "));
        QVERIFY(send->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(int(panel.conversation().size()), 3);
        QCOMPARE(backend.requestsTo("POST", "/api/site-chat/messages").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/site-chat/messages").at(0).jsonText(),
                 QStringLiteral(R"({"siteId":"S1","content":"On my way"})"));
        QCOMPARE(input->text(), QString());
        QCOMPARE(sound->plays, 0); // first load and my own message: silent
        // The refreshes: as many as held (silent), then Grace's new one (one alert).
        QTRY_COMPARE_WITH_TIMEOUT(backend.requestsTo("GET", "/api/site-chat/messages").size(), 3, 2 * StaffCommsPanel::kRefreshMs + 3000);
        QTRY_COMPARE(sound->plays, 1);
    }

    void anotherDepartmentsLateReplyIsDroppedAndDeletingTheLastEmptiesIt()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/site-chat/messages", 200, j("[]"));
        backend.reply("GET", "/api/site-chat/departments", 200, j(R"([{"id": "D1", "name": "OPD"}, {"id": "D2", "name": "Paediatrics", "code": "PAED"}])"));
        backend.reply("DELETE", "/api/site-chat/messages/m7", 200, j("{}"));
        auto api = backend.makeApi();
        api->setAccessToken(tokenWith(R"({"userId":"U1","siteId":"S1"})"));
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        panel.setTab(StaffCommsPanel::Tab::Dept);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/site-chat/departments").size(), 1);
        backend.clearScripts();
        // OPD's messages come late; Paediatrics is chosen meanwhile and answers first.
        backend.reply("GET", "/api/site-chat/messages", 200, j(R"([{"id": "old", "from_user_id": "U2", "content": "OPD"}])"))
            .delay(600)
            .then(200, j(R"([{"id": "m7", "from_user_id": "U2", "content": "Paediatrics"}])"));
        backend.reply("DELETE", "/api/site-chat/messages/m7", 200, j("{}"));
        panel.selectDepartment(j(R"({"id": "D1", "name": "OPD"})").as_object());
        panel.back();
        panel.selectDepartment(j(R"({"id": "D2", "name": "Paediatrics"})").as_object());
        QTRY_COMPARE(int(panel.conversation().size()), 1);
        QTest::qWait(900);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/messages").at(1).rawQuery, QStringLiteral("siteId=S1&departmentId=D1"));
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/messages").at(2).rawQuery, QStringLiteral("siteId=S1&departmentId=D2"));
        QCOMPARE(J(panel.conversation().at(0))["id"].str(), QStringLiteral("m7"));
        QCOMPARE(shown<QLineEdit>(&panel, QStringLiteral("chatInput"))->placeholderText(), QStringLiteral("Message #Paediatrics…"));
        shown<MessageList>(&panel, QStringLiteral("messageList"))->pressDelete(0);
        QTRY_VERIFY(panel.conversation().empty());
        QVERIFY(shown<QLabel>(&panel, QStringLiteral("chatEmpty")));
    }
};

QTEST_MAIN(StaffCommsTest)
#include "tst_staff_comms.moc"
