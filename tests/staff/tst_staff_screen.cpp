// The staff directory against a scripted backend: the rows and their buttons, the site filter and
// count, adding an account with its rules, the account actions and what each sends, the managed
// sites dialog, visiting doctors and the user's own password.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/staff/staff_screen.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Opens a StaffScreen over scripted accounts, sites and visiting doctors, works it through its
// cards and dialogs, and checks the messages shown and the bodies of the writes. Opened returns
// after the first load; its press finds a card by the person's name and clicks the painted button,
// and typeInto and fillForm fill the dialog that opens. The scripted list stays the same after a
// write, so a reload is seen as one more GET of the accounts and not as changed rows. Answers to
// writes have to be registered before the button that sends them is pressed.
json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// Each account covers a case: two blanks inside a name, isActive as text, a site admin, an owner
// with no site and no active state, and a doctor whose site s9 is not in kSites. Positions do not
// matter to press, which goes by name.
const char *kStaff = R"([
    {"id":"u1","fullName":"Grace  Akello Nambi","email":"admin@demo.ug","role":"ORG_ADMIN","siteId":"s1","isActive":true,"isSupervisor":false},
    {"id":"u2","fullName":"Sarah Nurse","email":"nurse@demo.ug","role":"NURSE","siteId":"s1","isActive":"true","isSupervisor":true,"specialization":"Midwifery"},
    {"id":"u3","fullName":"Peter Site","email":"siteadmin@demo.ug","role":"SITE_ADMIN","siteId":"s2","isActive":true},
    {"id":"u4","fullName":"Owner","email":"owner@demo.ug","role":"INSTITUTIONAL_OWNER","siteId":null},
    {"id":"u5","fullName":"Dan Doctor","email":"doc@demo.ug","role":"DOCTOR","siteId":"s9","isActive":false}])";
// No account belongs to s3, so filtering by it gives the empty list.
const char *kSites = R"([{"id":"s1","name":"Main Hospital","code":"MH"},{"id":"s2","name":"Satellite Clinic","code":"SC"},
                         {"id":"s3","name":"Outreach","code":"OR"}])";

// The screen was given the api's plain pointer, so the order of the members matters: destruction
// runs backwards and ends the screen first, then the api, then the backend.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<StaffScreen> screen;

    // Takes another staff list where a test needs one; sites and visiting doctors stay fixed. The
    // answers are registered before show(), and wait() returns with the first load.
    explicit Opened(const char *staff = kStaff)
    {
        backend.reply("GET", "/api/admin/users", 200, j(staff));
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.reply("GET", "/api/visiting-doctors", 200, j(R"([{"fullName":"Dr Visiting","specialization":"ENT","visitingDoctorCode":"VD-001"}])"));
        api = shortLimitApi(backend);
        screen = std::make_unique<StaffScreen>(api.get());
        screen->resize(1280, 800);
        QSignalSpy loaded(screen.get(), &StaffScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    CardList *list() const { return screen->findChild<CardList *>(QStringLiteral("staffList")); }
    // The row among the records shown at the moment, so it changes with the site filter and is -1
    // for a person filtered out. Only blanks at the ends are trimmed: Grace's name has to be given
    // with both of its inner blanks.
    int rowOf(const QString &name) const
    {
        const Records &shown = list()->recordsModel()->records();
        for (int i = 0; i < int(shown.size()); ++i)
            if (J(shown[size_t(i)])["fullName"].str().trimmed() == name)
                return i;
        return -1;
    }
    QStringList names() const
    {
        QStringList out;
        for (const json::object &a : list()->recordsModel()->records())
            out << J(a)["fullName"].str().trimmed();
        return out;
    }
    // The person has to be in the shown list, since a row of -1 is not a valid index.
    json::object record(const QString &name) const { return list()->recordsModel()->records()[size_t(rowOf(name))]; }
    // Presses a card's button where it is painted, as a user does.
    void press(const QString &name, const QString &text) const
    {
        // Settled first: a reload that lands now redraws the list and takes it back to the top.
        QTest::qWait(50);
        int row = rowOf(name);
        QVERIFY(row >= 0);
        // A row below the fold is scrolled to, as a user would; again if a reload redraws the list.
        QVERIFY(QTest::qWaitFor([&] {
            // The row is worked out anew on every try and the last value is kept for the click
            // below, so both refer to the same layout.
            row = rowOf(name);
            if (row < 0)
                return false;
            const QModelIndex at = list()->model()->index(row, 0);
            list()->scrollTo(at);
            // The whole card has to be inside the viewport, not just a part of it, so that the
            // button's centre can be clicked.
            return list()->viewport()->rect().contains(list()->visualRect(at));
        }, 5000));
        // Texts and rectangles are two lists matched by position: rectangle k belongs to button k.
        const QList<CardButton> buttons = list()->buttonsOf(record(name));
        const QList<QRect> places = list()->buttonRects(list()->model()->index(row, 0));
        for (qsizetype k = 0; k < buttons.size(); ++k)
            if (buttons.at(k).text == text) {
                // The buttons are painted and not widgets, so the click goes to the viewport at
                // the button's centre. The return matters: falling out of the loop means no button
                // had that text and fails the test.
                QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, places.at(k).center());
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no button ") + text));
    }
    // A marker for no message at all, which a test can tell from an empty one.
    QString message() const { return screen->message().value_or(QStringLiteral("<none>")); }
    QString count() const { return screen->findChild<QLabel *>(QStringLiteral("staffCount"))->text(); }
    QList<FakeBackend::Request> sent(const char *method, const char *path) const { return backend.requestsTo(method, path); }
};

// The dialog's field (a TextField or a PasswordField) of that name, typed into as a user does.
void typeInto(QDialog *dialog, const char *name, const QString &text)
{
    QWidget *field = dialog->findChild<QWidget *>(QString::fromLatin1(name));
    QVERIFY2(field, name);
    // Each field type hands out its inner line edit, and the typing goes there. A widget of
    // neither type is left untouched.
    if (auto *t = qobject_cast<TextField *>(field))
        typeAsUser(t->lineEdit(), text);
    else if (auto *p = qobject_cast<PasswordField *>(field))
        typeAsUser(p->lineEdit(), text);
}

// The form dialog's fields in order, typed into.
void fillForm(QDialog *dialog, const QStringList &values)
{
    QList<QLineEdit *> edits;
    // Hidden line edits are left out, and the count has to equal the number of values, so a field
    // added to a form fails here and does not shift the values into wrong fields.
    for (QLineEdit *e : dialog->findChildren<QLineEdit *>())
        if (e->isVisible())
            edits << e;
    QCOMPARE(edits.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        typeAsUser(edits[i], values[i]);
}

} // namespace

class TestStaffScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsAndButtons()
    {
        Opened o;
        QCOMPARE(o.count(), QStringLiteral("5 staff members"));
        const CardSpec &spec = o.list()->spec();
        // The letters come from the first two words; the double blank does not count as an empty
        // word.
        QCOMPARE(spec.avatar(o.record(QStringLiteral("Grace  Akello Nambi"))).letters, QStringLiteral("ga"));
        QCOMPARE(spec.lines(o.record(QStringLiteral("Sarah Nurse"))), QStringList{"nurse@demo.ug • Main Hospital"});
        // A null site and the unknown s9 both read Unassigned.
        QCOMPARE(spec.lines(o.record(QStringLiteral("Owner"))), QStringList{"owner@demo.ug • Unassigned"});
        QCOMPARE(spec.lines(o.record(QStringLiteral("Dan Doctor"))), QStringList{"doc@demo.ug • Unassigned"});
        QCOMPARE(spec.pills(o.record(QStringLiteral("Peter Site"))).first().text, QStringLiteral("Site Admin"));
        // The first label is the account's present state. Managed Sites belongs to the site admin
        // here, Specialty to the nurse and the doctor, and the owner has no Role button.
        QCOMPARE(StaffScreen::rowButtons(o.record(QStringLiteral("Peter Site"))),
                 (QStringList{"Active", "Role", "Supervisor", "Managed Sites", "Reset password", "Delete"}));
        // "true" as text is not true.
        QCOMPARE(StaffScreen::rowButtons(o.record(QStringLiteral("Sarah Nurse"))),
                 (QStringList{"Inactive", "Role", "Supervisor", "Specialty", "Reset password", "Delete"}));
        // Without an isActive field the account counts as inactive.
        QCOMPARE(StaffScreen::rowButtons(o.record(QStringLiteral("Owner"))),
                 (QStringList{"Inactive", "Supervisor", "Reset password", "Delete"}));
        QCOMPARE(StaffScreen::rowButtons(o.record(QStringLiteral("Dan Doctor"))).at(3), QStringLiteral("Specialty"));
        QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("visitingCount"))->text(),
                 QStringLiteral("1 registered visiting doctor(s) — they appear in visit assignment dropdowns"));

        shoot(o.screen.get(), "admin-staff");
        QComboBox *filter = o.screen->findChild<QComboBox *>(QStringLiteral("siteFilter"));
        // Three sites and a first entry that stands before them, so index 2 is s2 and index 3 is
        // s3.
        QCOMPARE(filter->count(), 4);
        filter->setCurrentIndex(2);
        QCOMPARE(o.names(), QStringList{"Peter Site"});
        QCOMPARE(o.count(), QStringLiteral("1 staff member"));
        filter->setCurrentIndex(3);
        QCOMPARE(o.count(), QStringLiteral("0 staff members"));
        // The visiting doctors are not filtered.
        QVERIFY(o.screen->findChild<QLabel *>(QStringLiteral("visitingCount"))->text().startsWith(QLatin1String("1 ")));
    }

    // Each of the first three rows breaks one rule. The last password has ten letters and a blank
    // on each side, 12 characters as typed, so the blanks count and are sent, while name and
    // e-mail are trimmed.
    void addAccount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::newRow("a blank name") << "   " << "new@demo.ug" << "long-enough-pass" << false;
        QTest::newRow("no @") << "Ann New" << "new.demo.ug" << "long-enough-pass" << false;
        QTest::newRow("11 characters") << "Ann New" << "new@demo.ug" << "elevenchars" << false;
        QTest::newRow("12 with blanks, sent as typed") << " Ann New " << " new@demo.ug " << " tencharsxx " << true;
    }
    void addAccount()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        Opened o;
        o.backend.reply("POST", "/api/admin/users", 201, j(R"({"id":"u9"})"));
        spawn(o.screen.get(), o.screen->add());
        QDialog *dialog = waitForDialog(QStringLiteral("Add a staff member"));
        QVERIFY(dialog);
        typeInto(dialog, "fullName", name);
        typeInto(dialog, "email", email);
        // The role is set by position and its text checked next, so a change in the order of the
        // roles is noticed here and not in the body further down.
        dialog->findChild<QComboBox *>(QStringLiteral("role"))->setCurrentIndex(7);
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("role"))->currentText(), QStringLiteral("lab technician"));
        typeInto(dialog, "password", password);
        clickAsUser(dialogButton(dialog, QStringLiteral("Add")));
        // One message covers the three rules, and nothing may reach the backend.
        if (!sent) {
            QTRY_COMPARE(o.message(), QStringLiteral("Enter a name, a valid e-mail and a password of at least 12 characters."));
            QCOMPARE(o.sent("POST", "/api/admin/users").size(), 0);
            return;
        }
        QTRY_COMPARE(o.message(), QStringLiteral("Account created. The person must change the password at first sign-in."));
        QCOMPARE(o.sent("POST", "/api/admin/users").first().jsonText(),
                 QStringLiteral(R"({"fullName":"Ann New","email":"new@demo.ug","role":"LAB_TECHNICIAN","password":" tencharsxx ","siteId":"s1"})"));
        // The reload after the write must not clear the message, which is why it is checked once
        // more after the second read.
        QTRY_COMPARE(o.sent("GET", "/api/admin/users").size(), 2);
        QTRY_COMPARE(o.message(), QStringLiteral("Account created. The person must change the password at first sign-in."));
    }

    void addWithoutSite()
    {
        // The site of a new account comes from the staff list and not from the sites answer:
        // kSites still has three sites here, yet the only account's siteId is the number 7 and not
        // a text, so none is found.
        Opened o(R"([{"id":"u4","fullName":"Owner","role":"INSTITUTIONAL_OWNER","siteId":7}])");
        spawn(o.screen.get(), o.screen->add());
        QDialog *dialog = waitForDialog(QStringLiteral("Add a staff member"));
        typeInto(dialog, "fullName", QStringLiteral("Ann"));
        // a@b and twelve-chars, with exactly 12 characters, just pass the field rules, so the
        // missing site is what stops the request.
        typeInto(dialog, "email", QStringLiteral("a@b"));
        typeInto(dialog, "password", QStringLiteral("twelve-chars"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Add")));
        QTRY_COMPARE(o.message(), QStringLiteral("This installation has no site to assign the new account to. Reload the list and try again."));
        QCOMPARE(o.sent("POST", "/api/admin/users").size(), 0);
    }

    void roleChange()
    {
        // There are 13 roles to choose from. ORG_ADMIN is not one of them, so an account that has
        // it gets it appended as number 14 and the dialog can show the present role.
        QCOMPARE(StaffScreen::roleChoices(QStringLiteral("ORG_ADMIN")).last(), QStringLiteral("ORG_ADMIN"));
        QCOMPARE(StaffScreen::roleChoices(QStringLiteral("ORG_ADMIN")).size(), 14);
        QCOMPARE(StaffScreen::roleChoices(QStringLiteral("NURSE")).size(), 13);
        Opened o;
        o.backend.reply("PATCH", "/api/admin/users/u1/role", 200, json::object());
        // The present role saved sends nothing.
        o.press(QStringLiteral("Grace  Akello Nambi"), QStringLiteral("Role"));
        QDialog *dialog = waitForDialog(QStringLiteral("Change role for Grace  Akello Nambi"));
        QVERIFY(dialog);
        QComboBox *role = dialog->findChild<QComboBox *>(QStringLiteral("role"));
        QCOMPARE(role->currentText(), QStringLiteral("Org Admin"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Save")));
        // That nothing is sent cannot be polled for, so the test gives a request 100 ms to appear.
        QTest::qWait(100);
        QCOMPARE(o.sent("PATCH", "/api/admin/users/u1/role").size(), 0);
        QCOMPARE(o.message(), QStringLiteral("<none>"));
        o.press(QStringLiteral("Grace  Akello Nambi"), QStringLiteral("Role"));
        dialog = waitForDialog(QStringLiteral("Change role for Grace  Akello Nambi"));
        // Index 12 is the last of the 13 regular roles, SITE_ADMIN; the appended ORG_ADMIN follows
        // at 13.
        dialog->findChild<QComboBox *>(QStringLiteral("role"))->setCurrentIndex(12);
        clickAsUser(dialogButton(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(o.message(), QStringLiteral("Grace  Akello Nambi is now Site Admin."));
        QCOMPARE(o.sent("PATCH", "/api/admin/users/u1/role").first().jsonText(), QStringLiteral(R"({"role":"SITE_ADMIN"})"));
    }

    // The writes of a row and what each sends; a failure shows its message and reloads nothing.
    void rowWrites()
    {
        Opened o;
        o.backend.reply("PATCH", "/api/admin/users/u2/supervisor", 200, json::object());
        o.backend.reply("PATCH", "/api/admin/users/u5", 200, json::object());
        o.backend.reply("PATCH", "/api/admin/users/u3", 403, j(R"({"message":"You cannot deactivate yourself."})"));
        // The button toggles: Sarah is a supervisor in kStaff, so pressing it sends false.
        o.press(QStringLiteral("Sarah Nurse"), QStringLiteral("Supervisor"));
        QTRY_COMPARE(o.message(), QStringLiteral("Supervisor privileges removed from Sarah Nurse."));
        QCOMPARE(o.sent("PATCH", "/api/admin/users/u2/supervisor").first().jsonText(), QStringLiteral(R"({"isSupervisor":false})"));
        QTRY_COMPARE(o.sent("GET", "/api/admin/users").size(), 2);

        // The label names the present state, so pressing Inactive asks for isActive true.
        o.press(QStringLiteral("Dan Doctor"), QStringLiteral("Inactive"));
        QTRY_COMPARE(o.sent("PATCH", "/api/admin/users/u5").size(), 1);
        QCOMPARE(o.sent("PATCH", "/api/admin/users/u5").first().jsonText(), QStringLiteral(R"({"isActive":true})"));

        o.press(QStringLiteral("Dan Doctor"), QStringLiteral("Specialty"));
        QDialog *dialog = waitForDialog(QStringLiteral("Specialty for Dan Doctor"));
        // A specialty of blanks only is cleared: it goes out as null and not as an empty text.
        typeInto(dialog, "specialty", QStringLiteral("   "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(o.sent("PATCH", "/api/admin/users/u5").size(), 2);
        QCOMPARE(o.sent("PATCH", "/api/admin/users/u5").last().jsonText(), QStringLiteral(R"({"specialization":null})"));

        // One read from opening and one for each of the three successful writes. Waiting for all
        // four first keeps a late reload from looking like one caused by the refused write.
        QTRY_COMPARE(o.sent("GET", "/api/admin/users").size(), 4);
        const qsizetype reads = o.sent("GET", "/api/admin/users").size();
        o.press(QStringLiteral("Peter Site"), QStringLiteral("Active"));
        QTRY_COMPARE(o.message(), QStringLiteral("You cannot deactivate yourself."));
        QTest::qWait(100);
        QCOMPARE(o.sent("GET", "/api/admin/users").size(), reads);
    }

    void passwordsAndDeletion()
    {
        Opened o;
        o.backend.reply("PATCH", "/api/admin/users/u2", 200, json::object());
        o.backend.reply("DELETE", "/api/admin/users/u2", 200, json::object());
        o.backend.reply("POST", "/api/auth/change-password", 200, json::object());

        o.press(QStringLiteral("Sarah Nurse"), QStringLiteral("Reset password"));
        // 13 characters typed but 11 once trimmed, so the reset is refused. Here the blanks do not
        // count, unlike in the form for a new account.
        fillForm(waitForDialog(QStringLiteral("New password for Sarah Nurse")), {QStringLiteral(" elevenchars ")});
        clickAsUser(dialogButton(waitForDialog(QStringLiteral("New password for Sarah Nurse")), QStringLiteral("Save")));
        QTRY_COMPARE(o.message(), QStringLiteral("The password must have at least 12 characters."));
        o.press(QStringLiteral("Sarah Nurse"), QStringLiteral("Reset password"));
        fillForm(waitForDialog(QStringLiteral("New password for Sarah Nurse")), {QStringLiteral(" twelve-chars ")});
        clickAsUser(dialogButton(waitForDialog(QStringLiteral("New password for Sarah Nurse")), QStringLiteral("Save")));
        QTRY_COMPARE(o.message(), QStringLiteral("Password changed."));
        // This is the first PATCH the backend saw, which shows that the refused attempt sent
        // nothing.
        QCOMPARE(o.sent("PATCH", "/api/admin/users/u2").first().jsonText(), QStringLiteral(R"({"password":"twelve-chars"})"));

        o.press(QStringLiteral("Sarah Nurse"), QStringLiteral("Delete"));
        QDialog *dialog = waitForDialog(QStringLiteral("Delete user"));
        typeInto(dialog, "reason", QStringLiteral("  "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Delete")));
        QTRY_COMPARE(o.message(), QStringLiteral("Give a reason to delete a user."));
        o.press(QStringLiteral("Sarah Nurse"), QStringLiteral("Delete"));
        dialog = waitForDialog(QStringLiteral("Delete user"));
        typeInto(dialog, "reason", QStringLiteral(" Left the hospital "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Delete")));
        QTRY_COMPARE(o.message(), QStringLiteral("Sarah Nurse has been removed."));
        // The reason is sent trimmed; blanks alone were refused before any DELETE.
        QCOMPARE(o.sent("DELETE", "/api/admin/users/u2").first().jsonText(), QStringLiteral(R"({"reason":"Left the hospital"})"));

        // Their own password: the current one as typed, the new one trimmed.
        spawn(o.screen.get(), o.screen->_mine());
        // fillForm goes by order: the current password first, then the new one.
        fillForm(waitForDialog(QStringLiteral("Change my password")), {QStringLiteral(" old pass "), QStringLiteral(" new-password-1 ")});
        clickAsUser(dialogButton(waitForDialog(QStringLiteral("Change my password")), QStringLiteral("Save")));
        QTRY_COMPARE(o.message(), QStringLiteral("Your password was changed."));
        QCOMPARE(o.sent("POST", "/api/auth/change-password").first().jsonText(),
                 QStringLiteral(R"({"currentPassword":" old pass ","newPassword":"new-password-1"})"));
    }

    void visitingDoctor()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/admin/users", 200, j(kStaff));
        // The sites read fails, and the screen still has to load and register a doctor without a
        // site.
        backend.reply("GET", "/api/sites", 500, j(R"({"message":"down"})"));
        backend.reply("GET", "/api/visiting-doctors", 200, j("[]"));
        backend.reply("POST", "/api/visiting-doctors", 201, json::object());
        auto api = backend.makeApi();
        StaffScreen screen(api.get());
        QSignalSpy loaded(&screen, &StaffScreen::loaded);
        screen.show();
        QVERIFY(loaded.wait());
        QTRY_VERIFY(shownIn<QLabel>(&screen, QStringLiteral("noVisiting")));
        spawn(&screen, screen._addVisiting());
        QDialog *dialog = waitForDialog(QStringLiteral("Register Visiting Doctor"));
        typeInto(dialog, "firstName", QStringLiteral(" Ann "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Register")));
        QTRY_COMPARE(screen.message().value_or(QString()), QStringLiteral("First and last name are required."));
        spawn(&screen, screen._addVisiting());
        dialog = waitForDialog(QStringLiteral("Register Visiting Doctor"));
        typeInto(dialog, "firstName", QStringLiteral(" Ann "));
        typeInto(dialog, "lastName", QStringLiteral("Okot"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Register")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/visiting-doctors").size(), 1);
        // fullName is built from the trimmed names, and fields left alone go out as empty texts.
        QCOMPARE(backend.requestsTo("POST", "/api/visiting-doctors").first().jsonText(),
                 QStringLiteral(R"({"firstName":"Ann","lastName":"Okot","fullName":"Ann Okot","specialization":"","siteId":""})"));
    }

    // The dialog's boxes send what the record says; a second press while one runs sends nothing.
    void managedSites()
    {
        Opened o;
        // Three states side by side: s2 is Peter's own site, s3 was granted and s1 is neither.
        o.backend.reply("GET", "/api/admin/users/u3/site-access", 200, j(R"([{"siteId":"s3","grantedByName":"Grace"}])"));
        // The 400 ms delay keeps the first grant running while the second press comes.
        o.backend.reply("POST", "/api/admin/users/u3/site-access", 201, j(R"({"id":"g2","grantedByName":"Grace Akello"})")).delay(400);
        o.backend.reply("DELETE", "/api/admin/users/u3/site-access/s3", 500, j(R"({"message":"Not allowed"})"));
        o.press(QStringLiteral("Peter Site"), QStringLiteral("Managed Sites"));
        QDialog *dialog = waitForDialog(QStringLiteral("Managed Sites"));
        QVERIFY(dialog);
        // Looked up at each use and not kept, and the polling checks below allow for null, as the
        // box may not be there yet.
        auto box = [&](const char *id) { return dialog->findChild<TickBox *>(QStringLiteral("site:") + QLatin1String(id)); };
        QTRY_VERIFY(box("s2") && box("s2")->isVisible());
        // The primary site is ticked and locked although the access answer does not list it.
        QVERIFY(box("s2")->isChecked() && !box("s2")->isEnabled());
        QVERIFY(showsText(dialog, QStringLiteral("SC (Primary Site)")));
        QVERIFY(showsText(dialog, QStringLiteral("Granted by Grace")));
        QVERIFY(!box("s1")->isChecked());
        clickAsUser(box("s1"));
        QTest::mouseClick(box("s1"), Qt::LeftButton); // a second press while the first runs
        // This name comes from the answer to the POST, so the dialog reflects what the backend
        // recorded.
        QTRY_VERIFY(showsText(dialog, QStringLiteral("Granted by Grace Akello")));
        QCOMPARE(o.sent("POST", "/api/admin/users/u3/site-access").size(), 1);
        QCOMPARE(o.sent("POST", "/api/admin/users/u3/site-access").first().jsonText(), QStringLiteral(R"({"siteId":"s1"})"));
        QTRY_VERIFY(box("s1") && box("s1")->isChecked());
        QTRY_VERIFY(box("s3") && box("s3")->isVisible());
        clickAsUser(box("s3"));
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("managedSitesError")), QStringLiteral("Not allowed"));
        // Still ticked: the backend refused the removal, so the access remains.
        QVERIFY(box("s3")->isChecked());
    }

    // The seeded stand-in's accounts, sites and visiting doctors, as the screen shows them.
    void recordedAccounts()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/admin/users", QStringLiteral("staff-users"));
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/visiting-doctors", QStringLiteral("staff-visiting-doctors"));
        auto api = shortLimitApi(backend);
        StaffScreen screen(api.get());
        screen.resize(1280, 800);
        QSignalSpy loaded(&screen, &StaffScreen::loaded);
        screen.show();
        QVERIFY(loaded.wait());
        const Records accounts = recorded::list(QStringLiteral("staff-users"));
        QVERIFY(accounts.size() > 10);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("staffCount"))->text(), QStringLiteral("%1 staff members").arg(accounts.size()));
        auto *list = screen.findChild<CardList *>(QStringLiteral("staffList"));
        // The nurse and then the site with the nurse's siteId are picked from the recordings, so
        // the expected line does not depend on fixed names.
        const json::object nurse = recorded::first(QStringLiteral("staff-users"), [](const J &a) { return a["role"].str() == QLatin1String("NURSE"); });
        const json::object site = recorded::first(QStringLiteral("sites"), [&](const J &s) { return s["id"].str() == J(nurse)["siteId"].str(); });
        QCOMPARE(list->spec().lines(nurse), QStringList{J(nurse)["email"].str() + QStringLiteral(" • ") + J(site)["name"].str()});
        QCOMPARE(list->spec().pills(nurse).first().text, QStringLiteral("Nurse"));
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("visitingCount"))->text(),
                 QStringLiteral("%1 registered visiting doctor(s) — they appear in visit assignment dropdowns").arg(recorded::list(QStringLiteral("staff-visiting-doctors")).size()));
    }
};

QTEST_MAIN(TestStaffScreen)
#include "tst_staff_screen.moc"
