// The console operations' writes (rename, move data, delete, new hospital, a role's permissions,
// its reset, a new platform administrator), each against every fault a write meets on its way:
// sent once under one request key, an unclear answer checked by reading the list back, the user
// told what was found, the tab reloaded only when the write was done, and the dialog back as
// typed when it was not.
#include "platform_ops_fixture.h"

#include "kit/small_controls.h"
#include "support/write_faults.h"

#include <QComboBox>

using namespace platformtest;

namespace {

const char *kHospital = R"({"id":"h-1","name":"Mengo Hospital","sites":2,"users":5,"patients":40})";

// One write path: how to open and fill its dialog and press it, where it goes, what the list
// read back holds when it was done and when it was not, and what a success says.
struct WritePath
{
    const char *name;
    const char *method;
    const char *path;
    const char *list;
    const char *listDone;
    const char *listNotDone;
    QString title;
    QString what;
    // Runs the operation; fills its dialog (the step-up first where it asks one) and presses.
    std::function<void(Fixture &)> start;
    // What a success says (the password of a new administrator is read from the dialog).
    std::function<QString(QDialog *)> success;
    bool quiet = false; // refusals shown as the message alone
    QString successTyped;  // quiet: the success told from what was typed, without a reply
};

const char *kListBefore = R"({"data":[{"id":"h-1","name":"Mengo Hospital","sites":2},{"id":"h-3","name":"Lubaga Hospital","sites":1}]})";

void withStepUp(Fixture &f)
{
    f.backend.reply("POST", "/api/auth/mfa/step-up", 200, j(R"({"stepUpToken":"tok"})"));
}

QList<WritePath> paths()
{
    const json::object h = j(kHospital).as_object();
    const Records all = jl(j(R"([{"id":"h-1","name":"Mengo Hospital","sites":2},{"id":"h-3","name":"Lubaga Hospital"}])"));
    return {
        {"rename", "PATCH", "/api/platform/hospitals/h-1", "/api/platform/hospitals",
         R"({"data":[{"id":"h-1","name":"Mengo Referral"}]})", R"({"data":[{"id":"h-1","name":"Mengo Hospital"}]})",
         QStringLiteral("Rename hospital"), QStringLiteral("the new name"),
         [h, all](Fixture &f) {
             for (const CellButton &b : f.actions->hospitalActions(h, true, all))
                 if (b.text == QLatin1String("Rename"))
                     b.onPress();
             QDialog *d = waitForDialog(QStringLiteral("Rename hospital"));
             replaceAsUser(lineIn(d, QStringLiteral("field:name")), QStringLiteral("Mengo Referral"));
         },
         [](QDialog *) { return QStringLiteral("Hospital renamed"); }, false, {}},
        {"move data", "POST", "/api/platform/hospitals/h-1/move-data", "/api/platform/hospitals",
         R"({"data":[{"id":"h-1","name":"Mengo Hospital","sites":0}]})", R"({"data":[{"id":"h-1","name":"Mengo Hospital","sites":2}]})",
         QStringLiteral("Move data from Mengo Hospital"), QStringLiteral("the move"),
         [h, all](Fixture &f) {
             withStepUp(f);
             (void)started(f.actions->_moveData(h, all));
             confirmStepUp(QStringLiteral("123456"));
             QDialog *d = waitForDialog(QStringLiteral("Move data from Mengo Hospital"));
             d->findChild<QComboBox *>(QStringLiteral("field:target"))->setCurrentIndex(1);
             typeAsUser(lineIn(d, QStringLiteral("field:confirm")), QStringLiteral("Mengo Hospital"));
         },
         [](QDialog *) { return QStringLiteral("Data moved. The list now shows the new counts."); }, false, {}},
        {"delete", "DELETE", "/api/platform/hospitals/h-1", "/api/platform/hospitals", R"({"data":[]})",
         R"({"data":[{"id":"h-1","name":"Mengo Hospital"}]})", QStringLiteral("Delete Mengo Hospital"), QStringLiteral("the deletion"),
         [h](Fixture &f) {
             (void)started(f.actions->_deleteHospital(h));
             QDialog *d = waitForDialog(QStringLiteral("Delete Mengo Hospital"));
             typeAsUser(lineIn(d, QStringLiteral("field:confirm")), QStringLiteral("mengo hospital"));
         },
         [](QDialog *) { return QStringLiteral("Hospital deleted."); }, false, {}},
        {"new hospital", "POST", "/api/platform/organisations", "/api/platform/hospitals",
         R"({"data":[{"id":"h-1","name":"Mengo Hospital"},{"id":"h-9","name":"Kisubi Hospital"}]})", kListBefore,
         QStringLiteral("New hospital"), QStringLiteral("the new hospital"),
         [](Fixture &f) {
             f.page->m_reply = j(kListBefore).as_object();
             (void)started(f.actions->newHospital());
             QDialog *d = waitForDialog(QStringLiteral("New hospital"));
             typeAsUser(lineIn(d, QStringLiteral("field:organisationName")), QStringLiteral("Kisubi Hospital"));
             typeAsUser(lineIn(d, QStringLiteral("field:adminFirstName")), QStringLiteral("Ann"));
             typeAsUser(lineIn(d, QStringLiteral("field:adminLastName")), QStringLiteral("Okot"));
             typeAsUser(lineIn(d, QStringLiteral("field:adminEmail")), QStringLiteral("ann@kisubi.ug"));
         },
         [](QDialog *) { return QStringLiteral("Hospital created"); }, true, QStringLiteral("Hospital created")},
        {"role permissions", "PUT", "/api/platform/roles/NURSE/permissions", "/api/platform/roles",
         R"({"roles":[{"role":"NURSE","perms":[{"feature":"billing","canView":true}]}]})", R"({"roles":[{"role":"NURSE","perms":[]}]})",
         QStringLiteral("Nurse (Clinical)"), QStringLiteral("the change"),
         [](Fixture &f) {
             (void)started(f.actions->_editRole(j(R"({"role":"NURSE","label":"Nurse","tier":"Clinical","editable":true})").as_object()));
             QDialog *d = waitForDialog(QStringLiteral("Nurse (Clinical)"));
             clickAsUser(d->findChild<TickBox *>(QStringLiteral("perm:billing:view")));
         },
         [](QDialog *) { return QStringLiteral("Nurse saved."); }, false, {}},
        {"role reset", "POST", "/api/platform/roles/NURSE/reset", "/api/platform/roles",
         R"({"roles":[{"role":"NURSE","customised":false}]})", R"({"roles":[{"role":"NURSE","customised":true}]})",
         QStringLiteral("Reset Nurse?"), QStringLiteral("the reset"),
         [](Fixture &f) {
             (void)started(f.actions->_editRole(j(R"({"role":"NURSE","label":"Nurse","tier":"Clinical","editable":true,"customised":true})").as_object()));
             QDialog *d = waitForDialog(QStringLiteral("Nurse (Clinical)"));
             clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
             QVERIFY(waitForDialog(QStringLiteral("Reset Nurse?")));
         },
         [](QDialog *) { return QStringLiteral("Nurse reset to the built-in default."); }, false, {}},
        {"new administrator", "POST", "/api/platform/users", "/api/platform/users",
         R"({"data":[{"id":"u-9","email":"jo@plat.ug"}]})", R"({"data":[]})", QStringLiteral("Create a platform administrator"),
         QStringLiteral("the new administrator"),
         [](Fixture &f) {
             withStepUp(f);
             (void)started(f.actions->createPlatformAdmin());
             confirmStepUp(QStringLiteral("123456"));
             QDialog *d = waitForDialog(QStringLiteral("Create a platform administrator"));
             typeAsUser(lineIn(d, QStringLiteral("field:firstName")), QStringLiteral("Jo"));
             typeAsUser(lineIn(d, QStringLiteral("field:lastName")), QStringLiteral("Akello"));
             typeAsUser(lineIn(d, QStringLiteral("field:email")), QStringLiteral("jo@plat.ug"));
             typeAsUser(lineIn(d, QStringLiteral("field:password")), QStringLiteral("correct horse battery"));
         },
         [](QDialog *) { return QStringLiteral("Administrator created: Jo Akello. Temporary password: correct horse battery"); }, true,
         QStringLiteral("Administrator created: jo@plat.ug. Temporary password: correct horse battery")},
    };
}

} // namespace

class TestPlatformOpsWriteFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writes_data() { addWriteFaultRowsByPlace(paths()); }
    void writes()
    {
        QFETCH(int, path);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const WritePath w = paths().at(path);
        Fixture f;
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        const QString method = QString::fromLatin1(w.method);
        const QString target = QString::fromLatin1(w.path);
        const json::value saved = w.quiet && QByteArray(w.path).contains("users") ? j(R"({"fullName":"Jo Akello"})") : j(R"({"ok":true})");
        scriptWriteFault(f.backend, method, target, fault, saved);
        f.backend.reply("GET", QString::fromLatin1(w.list), 200, j(savedOnReload ? w.listDone : w.listNotDone));

        w.start(f);
        QDialog *d = waitForDialog(w.title);
        QVERIFY(d);
        QVERIFY(actionOf(d)->isEnabled());
        const QString success = w.success(d);
        clickAsUser(actionOf(d));
        checkSentOnce(f.backend, method, target, fault);

        const bool done = doneAtFirst(fault, savedOnReload);
        QString told;
        if (fault == WriteFault::ServerError)
            told = w.quiet ? QString::fromLatin1(kServerErrorMessage) : QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage);
        else if (!uncertain(fault))
            told = success;
        else if (w.quiet && savedOnReload)
            // Found saved: the form's own success follows what the check found (the new
            // administrator's password must reach its creator), from what was typed.
            told = w.successTyped;
        else
            told = toldAfterWrite(fault, savedOnReload, success, w.what);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.page.get()), told, 10000);
        if (uncertain(fault))
            QCOMPARE(f.backend.requestsTo("GET", QString::fromLatin1(w.list)).size(), 1);
        QTRY_COMPARE(f.page->loads, done ? 1 : 0);
        checkDialogAfterFirstPress(done, d, w.title);
        if (!done) {
            // Back as typed: pressed again, the same write goes out, under the first key after an
            // unclear answer.
            checkPressedAgain(f.backend, method, target, actionOf(d), fault, saved);
            QTRY_COMPARE(f.page->loads, 1);
        }
    }
};

QTEST_MAIN(TestPlatformOpsWriteFaults)
#include "tst_platform_ops_write_faults.moc"
