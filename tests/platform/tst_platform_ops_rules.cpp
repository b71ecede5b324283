// The console operations' rules without widgets: the hospitals' action bar and move targets, the
// forms' rules and bodies, the step-up's code rule and validity, the plain-text form of a reply,
// the role editor's permission rule, and the temporary password.
#include "core/json.h"
#include "core/role_catalogue.h"
#include "screens/platform/platform_actions.h"
#include "support/fake_backend.h"
#include "support/recorded.h"

#include <QtTest>

#include <cmath>

using namespace platform_ops;

namespace {

// For literals in this file only: the parse result is dereferenced unchecked, so the text must be
// valid JSON with an object at the top.
json::object obj(const char *text) { return jsonio::parse(QByteArray(text))->as_object(); }
// Bodies are compared as text, so the order of the keys counts as well as their values.
QString compact(const json::value &v) { return QString::fromUtf8(jsonio::serialize(v)); }

} // namespace

class TestPlatformOpsRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hospitalButtons_data()
    {
        QTest::addColumn<QString>("hospital");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QStringList>("labels");
        const QStringList support{"Manage", "Rename", "Listing"};
        QTest::newRow("support admin, hospital with data") << R"({"id":1,"name":"A","patients":3})" << false << support;
        QTest::newRow("super admin, with patients") << R"({"id":1,"name":"A","patients":3})" << true
                                                   << QStringList{"Manage", "Documents", "Rename", "Listing", "Move data", "Delete"};
        // A count that arrives as text, "2", still counts as data to move.
        QTest::newRow("super admin, users only") << R"({"id":1,"name":"A","users":"2"})" << true
                                                << QStringList{"Manage", "Documents", "Rename", "Listing", "Move data", "Delete"};
        // With nothing to move, Move data goes while Delete stays; a count left out is taken as 0.
        QTest::newRow("super admin, all counts 0 or absent") << R"({"id":1,"name":"A","sites":0})" << true
                                                            << QStringList{"Manage", "Documents", "Rename", "Listing", "Delete"};
    }
    void hospitalButtons()
    {
        QFETCH(QString, hospital);
        QFETCH(bool, superAdmin);
        QFETCH(QStringList, labels);
        QCOMPARE(hospitalButtonLabels(obj(hospital.toUtf8().constData()), superAdmin), labels);
    }

    // Never the hospital itself nor a test hospital; with the recorded list the seeded test
    // hospital is left out, and a list of only itself and a test one leaves nothing.
    void moveTargetsLeaveOutSelfAndTestHospitals()
    {
        const Records all = recorded::list(QStringLiteral("platform-hospitals"));
        QVERIFY(all.size() >= 3);
        const json::object self = all.front();
        const auto targets = moveTargets(self, all);
        for (const auto &[id, name] : targets) {
            QVERIFY(id != J(self)["id"].str());
            QVERIFY(!name.contains(QLatin1String("(test)")));
        }
        // Two fall away, the first hospital and the one seeded test hospital. A recorded list with
        // another test hospital, or with the test one in front, would break this count.
        QCOMPARE(targets.size(), qsizetype(all.size()) - 2);
        // The second name has no "(test)" in it, so it is the isTest flag that keeps it out.
        const Records lonely{obj(R"({"id":7,"name":"Me"})"), obj(R"({"id":8,"name":"Trial","isTest":true})")};
        QVERIFY(moveTargets(lonely.front(), lonely).isEmpty());
        // A number id is offered as its text.
        const Records numbered{obj(R"({"id":7,"name":"Me"})"), obj(R"({"id":9,"name":"Other"})")};
        QCOMPARE(moveTargets(numbered.front(), numbered), (QList<QPair<QString, QString>>{{"9", "Other"}}));
    }

    void confirmationsAndForms()
    {
        // Case and outer blanks are forgiven, but a part of the name or nothing at all is not a
        // confirmation.
        QVERIFY(confirmsName(QStringLiteral("  mengo HOSPITAL "), QStringLiteral("Mengo Hospital")));
        QVERIFY(!confirmsName(QStringLiteral("Mengo"), QStringLiteral("Mengo Hospital")));
        QVERIFY(!confirmsName(QString(), QStringLiteral("Mengo Hospital")));

        // The address needs one @ with text before it, no blank, and a dot after the @ that has
        // text on both sides: "a@b." fails on its last dot, "a@.b" on its first.
        const struct
        {
            const char *email;
            bool ok;
        } emails[] = {{"a@b.co", true}, {"a@b", false}, {"a@b.", false}, {"a@.b", false}, {"a b@c.d", false}, {"a@@b.c", false}, {"@b.c", false}};
        for (const auto &e : emails)
            QVERIFY2(isEmailLike(QString::fromLatin1(e.email)) == e.ok, e.email);

        NewHospitalForm form{QStringLiteral(" Mengo "), QStringLiteral("Ann"), QStringLiteral("Okot"), QStringLiteral(" ann@mengo.ug ")};
        QVERIFY(newHospitalReady(form));
        QCOMPARE(compact(newHospitalBody(form)),
                 QStringLiteral(R"({"organisationName":"Mengo","adminFirstName":"Ann","adminLastName":"Okot","adminEmail":"ann@mengo.ug"})"));
        form.name = QStringLiteral(" M ");
        QVERIFY(!newHospitalReady(form));
        // The good name is put back so that the blank last name alone can cause the refusal.
        form.name = QStringLiteral("Mengo");
        form.lastName = QStringLiteral("  ");
        QVERIFY(!newHospitalReady(form));

        QCOMPARE(hospitalCreatedText(obj(R"({"emailStatus":"FAILED"})")),
                 QStringLiteral("Hospital created, but the welcome email could not be sent. Resend it from the hospital's staff page."));
        QCOMPARE(hospitalCreatedText(obj(R"({"emailStatus":"SENT"})")), QStringLiteral("Hospital created"));
        QCOMPARE(hospitalCreatedText(obj("{}")), QStringLiteral("Hospital created"));
    }

    void stepUpCodes()
    {
        // An authenticator code is exactly six digits once trimmed, so 5 and 7 digits both fail. A
        // recovery code may hold letters and needs six characters: "abcde" fails, " abcdef "
        // passes.
        const struct
        {
            const char *typed;
            bool recovery;
            bool ok;
        } codes[] = {{"12345", false, false},  {"1234567", false, false}, {"12a456", false, false}, {" 123456 ", false, true},
                     {"abcde", true, false},   {" abcdef ", true, true},  {"12345", true, false}};
        for (const auto &c : codes)
            QVERIFY2(stepUpCodeReady(QString::fromLatin1(c.typed), c.recovery) == c.ok, c.typed);
        // The kind of code picks the key, token or recoveryCode. Only outer blanks are removed;
        // the hyphens of a recovery code are sent.
        QCOMPARE(compact(stepUpBody(QStringLiteral(" 123456 "), false)), QStringLiteral(R"({"token":"123456"})"));
        QCOMPARE(compact(stepUpBody(QStringLiteral(" ab-cd-ef "), true)), QStringLiteral(R"({"recoveryCode":"ab-cd-ef"})"));

        // The token is treated as expired 15 seconds early: 120.9 gives 105, 15 gives 0, and a
        // reply without a lifetime gives 585, that is 600 less 15.
        QCOMPARE(stepUpSeconds(obj(R"({"stepUpToken":"t"})")), 585);
        QCOMPARE(stepUpSeconds(obj(R"({"expiresInSeconds":15})")), 0);
        QCOMPARE(stepUpSeconds(obj(R"({"expiresInSeconds":120.9})")), 105);

        // A code word inside the server's text selects the advice; a text without one is kept
        // behind a general sentence.
        QCOMPARE(stepUpRefusedText(QStringLiteral("MFA_ENROLMENT required")), QStringLiteral("Set up an authenticator on the website first (Users page)."));
        QCOMPARE(stepUpRefusedText(QStringLiteral("LOCKED for 15 minutes")), QStringLiteral("Too many wrong codes. Wait 15 minutes."));
        QCOMPARE(stepUpRefusedText(QStringLiteral("Invalid code")), QStringLiteral("That code was not accepted. Invalid code"));
    }

    void prettyGivesIndentedLines()
    {
        const json::object value = obj(R"({"a":1,"b":null,"c":{"d":[1,{"e":"x"}]}})");
        // Each level indents by two spaces. An object inside an array gets a dash on its own line
        // with its members below, and a null member shows as a long dash, where a null in an array
        // is written out.
        QCOMPARE(pretty(value), QStringLiteral("a: 1\nb: —\nc:\n  d:\n    - 1\n    -\n      e: x"));
        QCOMPARE(pretty(json::value(json::array{nullptr, true})), QStringLiteral("- null\n- true"));
        QCOMPARE(pretty(json::value(json::object())), QString());
        QCOMPARE(pretty(json::value("plain"), 1), QStringLiteral("  plain"));
    }

    // Built from `perms`: a later record of a feature wins, features that are no module stay out,
    // missing modules are all off; the save always sends the 36 modules in order.
    void permissionMapAndBody()
    {
        const json::object role = obj(R"({"perms":[{"feature":"billing","canView":true,"canCreate":true},
            {"feature":"billing","canView":true,"canEdit":true},{"feature":"unknown-page","canView":true},
            {"feature":"lab-queue","canView":"true"}]})");
        const PermissionMap map = permissionMap(role);
        QCOMPARE(map.size(), 36);
        // The later record replaces the earlier one whole: canCreate from the first is gone, not
        // merged with canEdit from the second.
        QCOMPARE(map.value("billing"), (Flags{true, false, true, false}));
        // The text "true" is not the boolean, so it grants nothing.
        QCOMPARE(map.value("lab-queue"), (Flags{false, false, false, false}));
        QVERIFY(!map.contains("unknown-page"));
        QCOMPARE(map.value("dashboard"), (Flags{false, false, false, false}));

        const json::array body = permissionsBody(map);
        QCOMPARE(body.size(), std::size_t(36));
        for (std::size_t i = 0; i < body.size(); ++i)
            QCOMPARE(J(body.at(i))["feature"].str(), roles::permissionModules().at(qsizetype(i)).key);
        // Even a role with no perms gives a body, because the map is filled from the modules and
        // not from the record.
        QVERIFY(!permissionsBody(permissionMap(json::object())).empty());
    }

    void permissionRule()
    {
        Flags all{true, true, true, true};
        // The first flag is view, on which the others rest: clearing it clears all four, and
        // setting another one turns it on. Clearing one of the others leaves the rest alone.
        setFlag(all, 0, false);
        QCOMPARE(all, (Flags{false, false, false, false}));
        Flags none{false, false, false, false};
        setFlag(none, 3, true);
        QCOMPARE(none, (Flags{true, false, false, true}));
        Flags some{true, true, false, false};
        setFlag(some, 1, false);
        QCOMPARE(some, (Flags{true, false, false, false}));
    }

    void adminForm()
    {
        AdminForm f;
        f.firstName = QStringLiteral("Jo");
        f.lastName = QStringLiteral("Ak");
        f.email = QStringLiteral("jo@plat.ug");
        f.password = QStringLiteral(" 1234567890 ");
        QVERIFY(ready(f)); // the blanks count
        f.password = QStringLiteral("12345678901");
        QVERIFY(!ready(f));
        // A password long enough again, so the refusal comes from the first name, one letter after
        // trimming.
        f.password = QStringLiteral("123456789012");
        f.firstName = QStringLiteral(" J ");
        QVERIFY(!ready(f));
        f.firstName = QStringLiteral("Jo");
        // A note of blanks counts as none, and authorisation is then sent as an empty object.
        f.note = QStringLiteral("   ");
        // The password goes out exactly as typed, since trimming it would leave the new user with
        // a different one.
        f.password = QStringLiteral(" secret pass! ");
        QCOMPARE(compact(adminBody(f)),
                 QStringLiteral(R"({"firstName":"Jo","lastName":"Ak","email":"jo@plat.ug","role":"PLATFORM_SUPER_ADMIN","password":" secret pass! ","authorisation":{}})"));
        f.note = QStringLiteral(" ticket 12 ");
        const json::object withNote = adminBody(f);
        QCOMPARE(compact(J(withNote)["authorisation"].object()), QStringLiteral(R"({"note":"ticket 12"})"));
        QCOMPARE(adminRefusedText(QStringLiteral("PASSWORD_CHANGE_REQUIRED: change yours")),
                 QStringLiteral("Change your own temporary password first, then try again."));
        QCOMPARE(adminRefusedText(QStringLiteral("Email already in use")), QStringLiteral("Email already in use"));
    }

    // Over many draws: always 17 characters of the alphabet ending in "7", and every letter of
    // the alphabet drawn about as often as the others (a biased or narrowed draw shows here).
    void temporaryPasswords()
    {
        // 55 characters: I, O, i, l, o, 0 and 1 are left out.
        const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
        QHash<QChar, int> counts;
        QSet<QString> seen;
        const int draws = 5000;
        for (int i = 0; i < draws; ++i) {
            const QString p = tempPassword();
            QCOMPARE(p.size(), 17);
            QCOMPARE(p.back(), QLatin1Char('7'));
            // Stops before the fixed last "7": counting it would add 5,000 to one character and
            // swamp the chi-square.
            for (int c = 0; c < 16; ++c) {
                QVERIFY(alphabet.contains(p.at(c)));
                ++counts[p.at(c)];
            }
            seen.insert(p);
        }
        // With 55 to the power of 16 possible draws, a single repeat among 5,000 points to a
        // broken source.
        QCOMPARE(seen.size(), draws);
        // Every drawn character was found in the alphabet above, so equal sizes mean that each one
        // came up at least once.
        QCOMPARE(counts.size(), alphabet.size());
        // 80,000 letters: about 1,455 each; a chi-square over 54 degrees of freedom stays far
        // below 110 for a uniform draw (the chance of passing 110 is below one in 100,000).
        const double expected = draws * 16.0 / alphabet.size();
        double chi = 0;
        // A character drawn 1,500 times adds about 1.4: the gap of 45.5 squared, over 1,454.5.
        for (const QChar c : alphabet)
            chi += std::pow(counts.value(c) - expected, 2) / expected;
        QVERIFY2(chi < 110, qPrintable(QString::number(chi)));
    }
};

QTEST_GUILESS_MAIN(TestPlatformOpsRules)
#include "tst_platform_ops_rules.moc"
