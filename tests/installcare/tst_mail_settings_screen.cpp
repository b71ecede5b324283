// "Email settings" against the fake backend (the unconfigured reply recorded from the seeded
// stand-in): fields filled only from a configured reply, the save body (trimmed, the port a
// number, the password only when typed and emptied afterwards), the message's two looks, the
// refused login, "This needs an internet connection: ", a port of its own kept, and a failure
// that is no reply at all.
#include "kit/kit_style.h"
#include "screens/installcare/mail_settings_screen.h"
#include "support/fake_backend.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// GET reads the settings here and PUT saves them; the connection test is a POST to the same path
// with /test added.
const QString kPath = QStringLiteral("/api/desktop/smtp");
// Port 465 differs from the 587 an unconfigured page shows, so a test can tell loaded settings
// from the starting ones. passwordSet is true while no password is given: the page can only say
// that one is stored.
const char *kConfigured = R"({"configured":true,"passwordSet":true,"host":"smtp.mail.example","port":465,"username":"clinic@mail.example",)"
                          R"("fromEmail":"clinic@mail.example","fromName":"Mbale Clinic"})";

struct Page
{
    // Members are destroyed in reverse order: the screen first, then the api it points to, the
    // backend last. Keep them declared this way round.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<MailSettingsScreen> screen;
    // Replies are set on the backend before this is called, as opening makes the page read its
    // settings. It does not wait for the answer; each test does that for itself.
    void open()
    {
        api = backend.makeApi();
        screen = std::make_unique<MailSettingsScreen>(api.get());
        screen->resize(900, 900);
        screen->show();
    }
    TextField *field(const char *name) const { return waitShown<TextField>(screen.get(), QString::fromLatin1(name)); }
    // The password has a widget type of its own, so field() with its TextField cannot find it.
    QLineEdit *password() const { return waitShown<PasswordField>(screen.get(), QStringLiteral("password"))->lineEdit(); }
    // False both when the label is missing and when it is hidden. isVisibleTo asks about the label
    // within the screen, whatever the state of the window around it.
    bool helpShows() const
    {
        auto *help = screen->findChild<QLabel *>(QStringLiteral("passwordHelp"));
        return help && help->isVisibleTo(screen.get());
    }
    // Filtering by method keeps the page's own reads out, so the first PUT is at(0) however many
    // GETs came before it.
    QList<FakeBackend::Request> sent(const QString &method) const
    {
        QList<FakeBackend::Request> out;
        for (const auto &r : backend.requests())
            if (r.method == method)
                out << r;
        return out;
    }
};

} // namespace

class TestMailSettingsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // isSuccess gets nothing but the message text, so these rows pin down which wordings count as
    // good news.
    void looks_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("success");
        QTest::newRow("saved") << "Saved on this computer. Waiting emails are sent when you are online." << true;
        QTest::newRow("accepted") << "The mail server accepted the login." << true;
        QTest::newRow("refused") << "The mail server refused the connection (bad login)." << false;
        QTest::newRow("offline") << "This needs an internet connection: Testing the mail server needs the internet." << false;
        // The word "saved" stands inside a failure here: finding it somewhere in the text must not
        // be enough for success.
        QTest::newRow("saved inside") << "Not saved: the sender address is not valid." << false;
    }

    void looks()
    {
        QFETCH(QString, message);
        QTEST(MailSettingsScreen::isSuccess(message), "success");
    }

    void aFirstVisitShowsEmptyFields()
    {
        Page p;
        p.backend.replyRecorded("GET", kPath, QStringLiteral("installcare-smtp"));
        p.open();
        // This tells that the request has arrived, not that the reply has been applied. The fields
        // are empty before and after, so there is nothing to wait for but a short time.
        QVERIFY(p.backend.waitForRequests(1));
        QTest::qWait(100);
        QCOMPARE(p.field("host")->text(), QString());
        QCOMPARE(waitShown<QComboBox>(p.screen.get(), QStringLiteral("port"))->currentText(), QStringLiteral("587 (STARTTLS)"));
        QVERIFY(!p.helpShows());
        QVERIFY(!p.screen->message());
    }

    void aConfiguredServerFillsTheFields()
    {
        Page p;
        p.backend.reply("GET", kPath, 200, parse(kConfigured));
        p.open();
        // Waiting for the host is enough: the other values come from the same reply and are
        // compared at once.
        QTRY_COMPARE(p.field("host")->text(), QStringLiteral("smtp.mail.example"));
        QCOMPARE(p.field("fromName")->text(), QStringLiteral("Mbale Clinic"));
        QCOMPARE(waitShown<QComboBox>(p.screen.get(), QStringLiteral("port"))->currentText(), QStringLiteral("465 (SSL/TLS)"));
        QVERIFY(p.helpShows());
        // The reply says that a password is set but carries none, so the field stays empty and the
        // help text beside it tells the rest.
        QCOMPARE(p.password()->text(), QString());
        shoot(p.screen.get(), "admin-mail-settings");
    }

    void theSaveBody_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("body");
        // The spaces around the password may be part of it and are sent as typed, while those
        // typed around the four other fields are cut off.
        QTest::newRow("password typed, untrimmed")
            << QStringLiteral(" s3cret ")
            << R"({"host":"smtp.mail.example","port":587,"username":"clinic@mail.example","password":" s3cret ","fromEmail":"clinic@mail.example","fromName":"Mbale Clinic"})";
        // Without a typed password the key is left out altogether, not sent as an empty text.
        QTest::newRow("no password: none sent")
            << QString() << R"({"host":"smtp.mail.example","port":587,"username":"clinic@mail.example","fromEmail":"clinic@mail.example","fromName":"Mbale Clinic"})";
    }

    void theSaveBody()
    {
        QFETCH(QString, password);
        QFETCH(QString, body);
        Page p;
        p.backend.replyRecorded("GET", kPath, QStringLiteral("installcare-smtp"));
        p.backend.reply("PUT", kPath, 200, parse(R"({"configured":true,"passwordSet":true})"));
        p.open();
        QVERIFY(p.backend.waitForRequests(1));
        typeAsUser(p.field("host")->lineEdit(), QStringLiteral("  smtp.mail.example "));
        typeAsUser(p.field("username")->lineEdit(), QStringLiteral(" clinic@mail.example"));
        if (!password.isEmpty())
            typeAsUser(p.password(), password);
        typeAsUser(p.field("fromEmail")->lineEdit(), QStringLiteral("clinic@mail.example  "));
        typeAsUser(p.field("fromName")->lineEdit(), QStringLiteral(" Mbale Clinic "));
        // The first read has already arrived, so this reply is for reads after the save, when the
        // backend would know the server.
        p.backend.reply("GET", kPath, 200, parse(kConfigured));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("save")));
        QTRY_COMPARE(p.screen->message().value_or(QString()), QStringLiteral("Saved on this computer. Waiting emails are sent when you are online."));
        QCOMPARE(p.sent(QStringLiteral("PUT")).size(), 1);
        // The text of the whole body is compared, so the order of the keys and the port as an
        // unquoted number are part of the check.
        QCOMPARE(p.sent(QStringLiteral("PUT")).at(0).jsonText(), body);
        // Emptied after a successful save; a refused one keeps it, as the next test shows.
        QCOMPARE(p.password()->text(), QString());
        QVERIFY(p.screen->findChild<QWidget *>(QStringLiteral("successBox")));
        QTRY_VERIFY(p.helpShows());
    }

    void aRefusedSaveKeepsThePassword()
    {
        Page p;
        p.backend.replyRecorded("GET", kPath, QStringLiteral("installcare-smtp"));
        // The message in the body of the error reply is shown word for word, with nothing put
        // before it.
        p.backend.reply("PUT", kPath, 400, parse(R"({"code":"BAD_EMAIL","message":"The sender address is not valid.","field":"fromEmail"})"));
        p.open();
        QVERIFY(p.backend.waitForRequests(1));
        // The other fields are left empty and the save is still sent: the message expected below
        // can only come from the backend.
        typeAsUser(p.password(), QStringLiteral("typed password"));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("save")));
        QTRY_COMPARE(p.screen->message().value_or(QString()), QStringLiteral("The sender address is not valid."));
        QCOMPARE(p.password()->text(), QStringLiteral("typed password"));
        QVERIFY(p.screen->findChild<QWidget *>(QStringLiteral("warningBox")));
    }

    void theTest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << 200 << R"({"ok":true})" << "The mail server accepted the login.";
        // A refused login is still HTTP status 200. It is ok being false that makes it a refusal,
        // and the error text goes into the brackets of the message.
        QTest::newRow("refused") << 200 << R"({"ok":false,"error":"5.7.8 Authentication credentials invalid"})"
                                 << "The mail server refused the connection (5.7.8 Authentication credentials invalid).";
        // The code NEEDS_INTERNET is what puts the sentence about the connection before the
        // backend's own message.
        QTest::newRow("offline") << 503 << R"({"code":"NEEDS_INTERNET","message":"Testing the mail server needs the internet."})"
                                 << "This needs an internet connection: Testing the mail server needs the internet.";
    }

    void theTest()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        Page p;
        p.backend.reply("GET", kPath, 200, parse(kConfigured));
        p.backend.reply("POST", kPath + QStringLiteral("/test"), status, json::parse(reply.toStdString()));
        p.open();
        // Wait for the load to land before typing, so that it cannot write over the typed text.
        QTRY_COMPARE(p.field("host")->text(), QStringLiteral("smtp.mail.example"));
        // Typed but not saved: the test carries no settings.
        typeAsUser(p.field("host")->lineEdit(), QStringLiteral("x"));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("testConnection")));
        QTRY_VERIFY(p.screen->message().has_value());
        QTEST(*p.screen->message(), "message");
        // An empty body: the x typed above is not sent along, so the backend tests the settings it
        // has stored.
        QCOMPARE(p.sent(QStringLiteral("POST")).at(0).body, QByteArray());
    }

    void aPortOfItsOwnGoesBackUnchanged()
    {
        Page p;
        // 2525 is neither of the ports the other tests show, 587 and 465.
        p.backend.reply("GET", kPath, 200, parse(R"({"configured":true,"passwordSet":false,"host":"mail.local","port":2525,)"
                                                 R"("username":"","fromEmail":"a@b.test","fromName":""})"));
        p.backend.reply("PUT", kPath, 200, parse(R"({"configured":true})"));
        p.open();
        QTRY_COMPARE(waitShown<QComboBox>(p.screen.get(), QStringLiteral("port"))->currentText(), QStringLiteral("2525"));
        // The port from the reply is added as a third entry beside the two usual ones.
        QCOMPARE(waitShown<QComboBox>(p.screen.get(), QStringLiteral("port"))->count(), 3);
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("save")));
        QTRY_COMPARE(p.sent(QStringLiteral("PUT")).size(), 1);
        // Saved untouched, the port goes back as the number 2525, without quotes and not changed
        // to a usual one.
        QVERIFY(p.sent(QStringLiteral("PUT")).at(0).jsonText().contains(QStringLiteral(R"("port":2525)")));
    }

    void noReplyAtAllIsToldToo()
    {
        Page p;
        p.backend.replyRecorded("GET", kPath, QStringLiteral("installcare-smtp"));
        // No status and no body come back here, so the page has no message from the backend to
        // show.
        p.backend.drop("POST", kPath + QStringLiteral("/test"));
        p.open();
        QVERIFY(p.backend.waitForRequests(1));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("testConnection")));
        // A failed connection can take longer to be noticed than an ordinary reply, hence the
        // longer wait. Its wording is left open.
        QTRY_VERIFY_WITH_TIMEOUT(p.screen->message().has_value(), 15000);
        QVERIFY(!p.screen->message()->isEmpty());
    }
};

QTEST_MAIN(TestMailSettingsScreen)
#include "tst_mail_settings_screen.moc"
