// The antenatal package manager against scripted and recorded replies: the package names merged and
// sorted, the items grouped by type in their order, a late reply for the package left behind that
// changes nothing (so a removal goes to the package shown), the covered-service dialog (enabling,
// catalogue search, stale answers dropped, type switch, OTHER never searched, a picked suggestion)
// and the bodies and paths of adding, removing and restoring.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/accounts/anc_packages.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const QString &text) { return jsonDecodeBytes(text.toUtf8()); }

const QString kP1 = QStringLiteral("/api/anc-packages/ANC%20Package%201/services");
const QString kP2 = QStringLiteral("/api/anc-packages/ANC%20Package%202/services");
const QString kItems = QStringLiteral("/api/items");

// Package 1: two tests, a drug, an item of no known type and one of "OTHER", out of group order.
const char *kP1Items = R"({"data":[
  {"id":"s1","serviceType":"DRUG","serviceName":"Ferrous sulphate + folic acid"},
  {"id":"s2","serviceType":"LAB","serviceName":"Full Blood Count"},
  {"id":"s3","serviceType":"XRAY","serviceName":"Chest X-ray"},
  {"id":"s4","serviceType":"OTHER","serviceName":"Delivery pack"},
  {"id":"s5","serviceType":"LAB","serviceName":"Urinalysis"}]})";

QStringList texts(QWidget *in, const QString &name)
{
    QStringList out;
    for (QLabel *l : in->findChildren<QLabel *>(name))
        if (l->isVisible())
            out << l->text();
    return out;
}

struct Manager
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AncPackageManager> manager;

    explicit Manager(int p1DelayMs = 0)
    {
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/anc-packages"), QStringLiteral("insurance-anc-packages"));
        auto p1 = backend.reply(QStringLiteral("GET"), kP1, 200, parse(QString::fromUtf8(kP1Items)));
        if (p1DelayMs)
            p1.delay(p1DelayMs);
        backend.replyRecorded(QStringLiteral("GET"), kP2, QStringLiteral("insurance-anc-package-services"));
        api = backend.makeApi();
    }
    void open()
    {
        manager = std::make_unique<AncPackageManager>(api.get());
        manager->resize(900, 700);
        manager->show();
    }
    bool settled() const
    {
        const bool done = QTest::qWaitFor([this] { return !manager->managerLoading(); }, 5000);
        // Widgets added to a shown page show from the event loop.
        QCoreApplication::processEvents();
        return done;
    }
    Chip *chip(const QString &name) const
    {
        for (Chip *c : manager->findChildren<Chip *>(QStringLiteral("packageChip")))
            if (c->isVisible() && c->text() == name)
                return c;
        return nullptr;
    }
    QStringList names() const { return texts(manager.get(), QStringLiteral("packageItemName")); }
    QStringList headings() const { return texts(manager.get(), QStringLiteral("groupHeading")); }
};

// The dialog's name field's line edit.
QLineEdit *nameField(QDialog *d)
{
    auto *field = shownIn<TextField>(d, QStringLiteral("serviceName"));
    return field ? field->lineEdit() : nullptr;
}

} // namespace

class AncPackagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void packageNames_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("names");
        const QStringList standard = ancStandardPackages();
        QTest::newRow("no data") << "{}" << standard;
        QTest::newRow("data not a list") << R"({"data":{"name":"ANC Package 9"}})" << standard;
        QTest::newRow("repeats dropped") << R"({"data":["ANC Package 2","Twins","ANC Package 1","Twins"]})"
                                         << (standard + QStringList{QStringLiteral("Twins")});
        // Character-code order: a capital before every small letter, digits before both.
        QTest::newRow("sorted as a whole") << R"({"data":["anc extra","AAA Premium",4,"ANC Package 10"]})"
                                           << QStringList{QStringLiteral("4"), QStringLiteral("AAA Premium"), QStringLiteral("ANC Package 1"),
                                                          QStringLiteral("ANC Package 10"), QStringLiteral("ANC Package 2"),
                                                          QStringLiteral("ANC Package 3"), QStringLiteral("anc extra")};
    }
    void packageNames()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, names);
        QCOMPARE(anc::mergedPackageNames(parse(reply).as_object()), names);

        // The card's chips follow the loaded names in that order, the first standard one chosen.
        Manager f;
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-packages"), 200, parse(reply));
        f.open();
        QVERIFY(f.settled());
        QTRY_COMPARE(f.manager->packageNames(), names);
        QCoreApplication::processEvents();
        QStringList chips;
        for (Chip *c : f.manager->findChildren<Chip *>(QStringLiteral("packageChip")))
            if (c->isVisible())
                chips << c->text();
        QCOMPARE(chips, names);
        QVERIFY(f.chip(QStringLiteral("ANC Package 1"))->isSelected());
    }

    void groupsByType()
    {
        Manager f;
        f.open();
        QVERIFY(f.settled());
        // Group order and counts; the item of no known type is not listed.
        QCOMPARE(f.headings(), (QStringList{QStringLiteral("Lab Tests (2)"), QStringLiteral("Drugs (1)"), QStringLiteral("Other (1)")}));
        QCOMPARE(f.names(), (QStringList{QStringLiteral("Full Blood Count"), QStringLiteral("Urinalysis"),
                                         QStringLiteral("Ferrous sulphate + folic acid"), QStringLiteral("Delivery pack")}));
        shoot(f.manager.get(), "anc-package-manager");

        // The recorded package: every group it holds, in the manager's order.
        const json::value recorded = FakeBackend::recorded(QStringLiteral("insurance-anc-package-services"));
        QMap<QString, int> count;
        for (const json::value &s : recorded.as_object().at("data").as_array())
            ++count[QString::fromStdString(std::string(s.as_object().at("serviceType").as_string()))];
        clickAsUser(f.chip(QStringLiteral("ANC Package 2")));
        QVERIFY(f.settled());
        QStringList expected;
        for (const auto &[code, group] : {std::pair{"LAB", "Lab Tests"}, std::pair{"DRUG", "Drugs"}, std::pair{"SERVICE", "Clinical Services"}, std::pair{"OTHER", "Other"}})
            if (count.value(QString::fromLatin1(code)))
                expected << QString::fromLatin1(group) + QStringLiteral(" (") + QString::number(count.value(QString::fromLatin1(code))) + QLatin1Char(')');
        QCOMPARE(expected.size(), 4);
        QCOMPARE(f.headings(), expected);
        QVERIFY(f.chip(QStringLiteral("ANC Package 2"))->isSelected());
        QVERIFY(!f.chip(QStringLiteral("ANC Package 1"))->isSelected());

        // Only items of no known type: the box shows, with no group, and is not called empty.
        f.backend.reply(QStringLiteral("GET"), kP1, 200, parse(QStringLiteral(R"({"data":[{"id":"x","serviceType":"XRAY","serviceName":"Chest"}]})")));
        clickAsUser(f.chip(QStringLiteral("ANC Package 1")));
        QVERIFY(f.settled());
        QVERIFY(shown<QWidget>(f.manager.get(), QStringLiteral("packageItems")));
        QVERIFY(f.headings().isEmpty());
        QVERIFY(!shown<QLabel>(f.manager.get(), QStringLiteral("noPackageItems")));

        // Nothing, or a failed load: the empty text.
        for (int status : {200, 500}) {
            f.backend.reply(QStringLiteral("GET"), kP1, status, parse(status == 200 ? QStringLiteral(R"({"data":[]})") : QStringLiteral(R"({"message":"down"})")));
            clickAsUser(f.chip(QStringLiteral("ANC Package 1")));
            QVERIFY(f.settled());
            QCOMPARE(texts(f.manager.get(), QStringLiteral("noPackageItems")),
                     QStringList{QStringLiteral("No items in this package yet. Click \"Add Item\" or \"Restore Defaults\" to populate.")});
        }
    }

    // Package 1's items answer after the user has moved to package 2: they are dropped, so the
    // list and a removal stay package 2's.
    void lateReplyForAnotherPackage()
    {
        Manager f(600);
        f.open();
        QVERIFY(f.backend.waitForRequests(2));
        clickAsUser(f.chip(QStringLiteral("ANC Package 2")));
        QVERIFY(f.settled());
        const QStringList second = f.names();
        QVERIFY(second.contains(QStringLiteral("Obstetric Ultrasound Scan")));
        QTest::qWait(800); // package 1's answer has come and gone
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kP1).size(), 1);
        QCOMPARE(f.names(), second);
        QCOMPARE(f.manager->managedPackage(), QStringLiteral("ANC Package 2"));

        // Removed at package 2's address, taken off the list without a reload.
        f.backend.reply(QStringLiteral("DELETE"), kP2 + QStringLiteral("/bill-ancsvc-2-01"), 200, parse(QStringLiteral(R"({"removed":true})")));
        const qsizetype reads = f.backend.requestsTo(QStringLiteral("GET"), kP2).size();
        clickAsUser(shown<QPushButton>(f.manager.get(), QStringLiteral("removePackageItem")));
        QDialog *confirm = waitForDialog(QStringLiteral("Remove this service from the package?"));
        QVERIFY(confirm);
        clickAsUser(shownIn<QPushButton>(confirm, QStringLiteral("dialogAction")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("DELETE"), kP2 + QStringLiteral("/bill-ancsvc-2-01")).size(), 1);
        QTRY_COMPARE(lastToast(f.manager.get()), QStringLiteral("Service removed"));
        QTRY_COMPARE(f.names(), second.mid(1));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kP2).size(), reads);

        // Tapping the chip already chosen loads it again.
        clickAsUser(f.chip(QStringLiteral("ANC Package 2")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kP2).size(), reads + 1);
        QVERIFY(f.chip(QStringLiteral("ANC Package 2"))->isSelected());
    }

    void serviceDialog()
    {
        Manager f;
        // The first search answers late, with what no longer matches what is typed.
        f.backend.reply(QStringLiteral("GET"), kItems, 200, parse(QStringLiteral(R"({"data":[{"name":"Outdated answer"}]})")))
            .delay(500)
            .then(200, FakeBackend::recorded(QStringLiteral("insurance-anc-catalog-lab")));
        f.open();
        QVERIFY(f.settled());
        clickAsUser(shown<QPushButton>(f.manager.get(), QStringLiteral("addPackageItem")));
        QDialog *d = waitForDialog(QStringLiteral("Add to ANC Package 1"));
        QVERIFY(d);
        QCOMPARE(texts(d, QStringLiteral("serviceHint")), QStringList{QStringLiteral("Search your catalog or type a custom name to add a covered item.")});
        QPushButton *add = shownIn<QPushButton>(d, QStringLiteral("dialogAction"));
        QCOMPARE(add->text(), QStringLiteral("Add"));
        QVERIFY(!add->isEnabled());
        QVERIFY(showsText(d, QStringLiteral("Search from catalog *")));
        QCOMPARE(nameField(d)->placeholderText(), QStringLiteral("Search lab tests…"));

        // Blanks enable nothing; one letter enables "Add" and searches nothing.
        typeAsUser(nameField(d), QStringLiteral("  "));
        QVERIFY(!add->isEnabled());
        replaceAsUser(nameField(d), QStringLiteral("b"));
        QVERIFY(add->isEnabled());
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kItems).size(), 0);
        QVERIFY(!shownIn<QLabel>(d, QStringLiteral("catalogNoMatch")));

        // Two letters search; a third at once: only the newest search's answer shows.
        typeAsUser(nameField(d), QStringLiteral("l"));
        typeAsUser(nameField(d), QStringLiteral("o"));
        QTRY_VERIFY(shownIn<QWidget>(d, QStringLiteral("catalogResults")));
        const auto searches = f.backend.requestsTo(QStringLiteral("GET"), kItems);
        QCOMPARE(searches.size(), 2);
        QCOMPARE(searches.at(0).rawQuery, QStringLiteral("item_type=LAB_TEST&q=bl&limit=20"));
        QCOMPARE(searches.at(1).rawQuery, QStringLiteral("item_type=LAB_TEST&q=blo&limit=20"));
        QTest::qWait(700); // the outdated answer arrives
        QVERIFY(!showsText(d, QStringLiteral("Outdated answer")));
        QVERIFY(showsText(d, QStringLiteral("Full Blood Count")));
        QVERIFY(showsText(d, QStringLiteral("  LAB-FBC")));
        shoot(d, "anc-service-dialog");

        // A picked suggestion fills the field, hides the list and is not searched again.
        ListRow *pick = nullptr;
        for (ListRow *row : d->findChildren<ListRow *>(QStringLiteral("catalogItem")))
            if (row->isVisible() && row->titleLabel()->text() == QLatin1String("Full Blood Count"))
                pick = row;
        QVERIFY(pick);
        clickAsUser(pick);
        QTRY_COMPARE(nameField(d)->text(), QStringLiteral("Full Blood Count"));
        QVERIFY(!shownIn<QWidget>(d, QStringLiteral("catalogResults")));
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kItems).size(), 2);

        // Another type empties the name and the results and searches its own catalogue.
        auto *type = shownIn<QComboBox>(d, QStringLiteral("serviceType"));
        QStringList options;
        for (int i = 0; i < type->count(); ++i)
            options << type->itemText(i);
        QCOMPARE(options, (QStringList{QStringLiteral("Lab Test"), QStringLiteral("Clinical Service"), QStringLiteral("Drug / Medication"), QStringLiteral("Other")}));
        type->setCurrentIndex(type->findData(QStringLiteral("SERVICE")));
        QTRY_COMPARE(nameField(d)->placeholderText(), QStringLiteral("Search services…"));
        QCOMPARE(nameField(d)->text(), QString());
        QVERIFY(!shownIn<QPushButton>(d, QStringLiteral("dialogAction"))->isEnabled());
        f.backend.reply(QStringLiteral("GET"), kItems, 200, parse(QStringLiteral(R"({"data":[]})")));
        typeAsUser(nameField(d), QStringLiteral("Doppler"));
        QTRY_VERIFY(shownIn<QLabel>(d, QStringLiteral("catalogNoMatch")));
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("catalogNoMatch"))->text(), QStringLiteral("No catalog match — you can still add this name manually."));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kItems).constLast().queryValue(QStringLiteral("item_type")), std::optional<QString>(QStringLiteral("SERVICE")));

        // OTHER: its own label and hint, and no search at all.
        type = shownIn<QComboBox>(d, QStringLiteral("serviceType"));
        type->setCurrentIndex(type->findData(QStringLiteral("OTHER")));
        QTRY_COMPARE(nameField(d)->placeholderText(), QStringLiteral("Enter service name"));
        QVERIFY(showsText(d, QStringLiteral("Name *")));
        const qsizetype searched = f.backend.requestsTo(QStringLiteral("GET"), kItems).size();
        typeAsUser(nameField(d), QStringLiteral("  Delivery pack "));
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kItems).size(), searched);
        QVERIFY(!shownIn<QLabel>(d, QStringLiteral("catalogNoMatch")));

        // "Add": the trimmed name to the package's address, then the package read again.
        f.backend.reply(QStringLiteral("POST"), kP1, 201, parse(QStringLiteral(R"({"id":"new"})")));
        const qsizetype reads = f.backend.requestsTo(QStringLiteral("GET"), kP1).size();
        clickAsUser(shownIn<QPushButton>(d, QStringLiteral("dialogAction")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), kP1).size(), 1);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), kP1).at(0).jsonText(),
                 QStringLiteral(R"({"serviceType":"OTHER","serviceName":"Delivery pack"})"));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kP1).size(), reads + 1);
        QTRY_COMPARE(lastToast(f.manager.get()), QStringLiteral("Service added"));
        QVERIFY(!dialogTitled(QStringLiteral("Add to ANC Package 1")));
    }

    void restore_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("with a message") << 200 << R"({"message":"3 standard items added.","added":3})" << "Defaults restored: 3 standard items added.";
        QTest::newRow("without one") << 200 << R"({"added":0})" << "Defaults restored";
        QTest::newRow("a null one") << 200 << R"({"message":null})" << "Defaults restored";
        QTest::newRow("refused") << 400 << R"({"message":"Twins has no standard set.","code":"NO_STANDARD_SET"})" << "Failed: Twins has no standard set.";
    }
    void restore()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        Manager f;
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/anc-packages/seed-defaults"), status, parse(reply)).delay(300);
        f.open();
        QVERIFY(f.settled());
        clickAsUser(f.chip(QStringLiteral("ANC Package 2")));
        QVERIFY(f.settled());
        QPushButton *button = shown<QPushButton>(f.manager.get(), QStringLiteral("restoreDefaults"));
        QCOMPARE(button->text(), QStringLiteral("Restore Defaults"));
        clickAsUser(button);
        QDialog *d = waitForDialog(QStringLiteral("Restore standard tests & drugs?"));
        QVERIFY(d);
        QCOMPARE(texts(d, QStringLiteral("restoreText")),
                 QStringList{QStringLiteral("Restore all standard tests & drugs to ANC Package 2? Existing entries won't be removed.")});
        QPushButton *act = shownIn<QPushButton>(d, QStringLiteral("dialogAction"));
        QCOMPARE(act->text(), QStringLiteral("Restore"));
        const qsizetype reads = f.backend.requestsTo(QStringLiteral("GET"), kP2).size();
        clickAsUser(act);
        // Restoring: the button says so and takes no second press.
        QTRY_COMPARE(button->text(), QStringLiteral("Restoring…"));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(button->text(), QStringLiteral("Restore Defaults"));
        QVERIFY(button->isEnabled());
        const auto sent = f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/anc-packages/seed-defaults"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).jsonText(), QStringLiteral(R"({"packageName":"ANC Package 2"})"));
        QCOMPARE(lastToast(f.manager.get()), toast);
        // Restored: the package is read again; refused: it stays as it was.
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kP2).size(), reads + (status == 200 ? 1 : 0));
    }
};

QTEST_MAIN(AncPackagesTest)
#include "tst_anc_packages.moc"
