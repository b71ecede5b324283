// The configuration builder: the key and field-name rules, the site filter on the lists but not on
// a set's items, a set's items never shown under another set, item moves, the new-set and form
// bodies (scope and site, the schema sent back whole, no repeated new field name), the template
// editor's placeholders and its preview in the program's private folder, one clone per press.
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "core/json_view.h"
#include "screens/orgsetup/config_builder_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QToolButton>
#include <QtTest>

namespace {

// Two sites, because the site filter is absent with only one. S2 has no code, which lets a test
// see its id shown instead.
const char *kTwoSites = R"([{"id": "S1", "code": "MAIN", "name": "Main Hospital"}, {"id": "S2", "name": "Kireka Clinic"}])";
// One set for the whole organisation and one tied to S2, so a scope label and a site label can
// both be checked.
const char *kSets = R"([{"id": "DX", "key": "DIAGNOSIS_CODES", "name": "Diagnosis Codes", "scope": "ORG", "site_id": null, "is_active": true},
                        {"id": "WD", "key": "WARDS", "name": "Wards", "scope": "SITE", "site_id": "S2"}])";
// I3 is the odd one: inactive, last in order and with a fractional sort order. The move and switch
// checks press its buttons.
const char *kItems = R"([{"id": "I1", "value": "A09", "label": "Gastroenteritis", "sort_order": 0, "is_active": true},
                         {"id": "I2", "value": "B54", "label": "Malaria", "sort_order": 1, "is_active": true},
                         {"id": "I3", "value": "J06", "label": "URTI", "sort_order": 2.7, "is_active": false}])";

// A screen on its own fake backend, so replies and request counts start afresh in each test that
// makes one. Members are destroyed in reverse order: the screen goes before the api it holds a
// pointer to, and the api before the backend.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ConfigBuilderScreen> screen;

    // The replies are in place before the screen is made, so its first reads find them. A test may
    // replace a reply afterwards, as long as it does so before the read it is meant for.
    explicit Page(const char *sites = kTwoSites)
    {
        backend.reply("GET", "/api/sites", 200, json::parse(sites));
        backend.reply("GET", "/api/admin/config/picklists", 200, json::parse(kSets));
        backend.reply("GET", "/api/admin/config/picklists/DX/items", 200, json::parse(kItems));
        // Wards answers with no items, so anything listed under it must have come from another
        // set.
        backend.reply("GET", "/api/admin/config/picklists/WD/items", 200, json::array());
        // F1 carries a site that is not in the site list, plus field keys such as `hint` that the
        // editor must carry through untouched. F2 has text where the schema object belongs, and
        // must count as having no fields.
        backend.reply("GET", "/api/admin/config/forms", 200, json::parse(R"([
            {"id": "F1", "key": "DENTAL_NOTE", "title": "Dental Note", "scope": "SITE", "applies_to": "VISIT", "site_id": "S9",
             "version": 2, "is_active": true,
             "schema_json": {"fields": [{"name": "proc", "label": "Procedure", "type": "select", "picklistKey": "DIAGNOSIS_CODES",
                                         "options": ["A", "B"], "hint": {"x": 1}},
                                        {"name": "notes", "label": "Notes", "type": "textarea", "required": true}]}},
            {"id": "F2", "key": "BROKEN", "title": "Broken", "scope": "ORG", "applies_to": "VISIT", "site_id": null,
             "version": 1, "is_active": false, "schema_json": "not an object"}])"));
        backend.reply("GET", "/api/admin/config/print-templates", 200, json::array());
        api = backend.makeApi();
        screen = std::make_unique<ConfigBuilderScreen>(api.get(), 0);
        screen->resize(1200, 800);
        screen->show();
    }
    // Waits for the card of the second set, which shows that the list of sets has arrived and been
    // drawn.
    bool ready()
    {
        return QTest::qWaitFor([this] { return shown(screen.get(), QStringLiteral("set:WD")) != nullptr; });
    }
    // Gives false at once when the card is not on screen, so a caller can retry it while the list
    // is being redrawn. True means only that the set is selected; its items may still be loading,
    // and callers wait for those separately.
    bool selectSet(const QString &id)
    {
        QWidget *card = shown(screen.get(), QStringLiteral("set:") + id);
        if (!card)
            return false;
        // The click goes to the row inside the card, not to the card itself.
        clickAsUser(card->findChild<ListRow *>());
        return QTest::qWaitFor([this, id] { return screen->selectedSetId() == id; });
    }
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
};

// Null while no item list is shown, so callers wait for it before reading its model.
CardList *itemList(QWidget *screen)
{
    return shown<CardList>(screen, QStringLiteral("items"));
}

// Presses button `button` (0 up, 1 down, 2 the switch) of the item card at `row`.
void pressItem(QWidget *screen, int row, int button)
{
    // QVERIFY here returns from this helper only. A failure is recorded, but the calling test goes
    // on to its next line.
    CardList *list = itemList(screen);
    QVERIFY(list);
    // The buttons are areas painted in the list, not widgets, so the press is a click on the
    // viewport at the centre of the button's rectangle.
    const QList<QRect> places = list->buttonRects(list->model()->index(row, 0));
    QVERIFY(places.size() == 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, places[button].center());
}

// The enabled state of the row's buttons in the order up, down, switch. The item list must already
// be on screen.
QList<bool> enabledButtons(QWidget *screen, int row)
{
    QList<bool> out;
    CardList *list = itemList(screen);
    for (const CardButton &b : list->buttonsOf(list->recordsModel()->record(row)))
        out << b.enabled;
    return out;
}

// Picks by the stored value, not by the text shown. A value that is not found gives -1, which
// would clear the box instead of choosing, so that is checked first.
void choose(QComboBox *box, const QString &value)
{
    QVERIFY(box);
    const int at = box->findData(value);
    QVERIFY2(at >= 0, qPrintable(value));
    box->setCurrentIndex(at);
}

} // namespace

// Static rules are checked first by direct calls, then the same rules through the screen, where
// the proof is the exact request sent. Most tests wait for ready(), act as a user would, and
// compare with what the fake backend received.
class ConfigBuilderScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        // Recording starts before any test runs, since several of them read the last toast to
        // learn that a write was finished.
        startRecordingKitToasts();
    }

    void keyRule_data()
    {
        // Letters are raised to capitals and each character outside A-Z and 0-9 becomes one
        // underscore. So "a--b" gives two underscores, a blank at either end gives one, and the
        // accented letter is replaced rather than kept.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::newRow("words") << "diagnosis codes" << "DIAGNOSIS_CODES";
        QTest::newRow("dash and digit") << "lab-tests 2" << "LAB_TESTS_2";
        QTest::newRow("blanks kept as _") << " x " << "_X_";
        QTest::newRow("runs not collapsed") << "a--b" << "A__B";
        QTest::newRow("accented capital") << QStringLiteral("caf\u00e9") << "CAF_";
        QTest::newRow("empty") << "" << "";
    }
    void keyRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(ConfigBuilderScreen::keyRule(typed), key);
    }

    void fieldNameRule_data()
    {
        // The lower-case twin of the key rule. In "BP (mmHg)" the blank and the opening bracket
        // give one underscore each and the closing bracket gives the last, hence bp__mmhg_.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("words") << "Blood Group" << "blood_group";
        QTest::newRow("brackets") << "BP (mmHg)" << "bp__mmhg_";
        QTest::newRow("kept") << "weight_kg2" << "weight_kg2";
    }
    void fieldNameRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(ConfigBuilderScreen::fieldNameRule(typed), name);
    }

    void rulesOfSitesFieldsAndNames()
    {
        // The site goes with the SITE scope only, and only once one is chosen.
        QCOMPARE(ConfigBuilderScreen::siteIdFor(QStringLiteral("SITE"), QStringLiteral("S1")), json::value("S1"));
        // SITE with no site chosen gives null, not an empty string. The new-set test meets the
        // same case in the body it sends.
        QVERIFY(ConfigBuilderScreen::siteIdFor(QStringLiteral("SITE"), QString()).is_null());
        // A site left over from an earlier choice must not be sent once the scope is something
        // other than SITE.
        QVERIFY(ConfigBuilderScreen::siteIdFor(QStringLiteral("DEPARTMENT"), QStringLiteral("S1")).is_null());
        QVERIFY(ConfigBuilderScreen::siteIdFor(QStringLiteral("ORG"), QStringLiteral("S1")).is_null());
        // Field counts: only an object schema with a list of fields counts.
        for (const char *form : {R"({})", R"({"schema_json": "text"})", R"({"schema_json": {"fields": {}}})", R"({"schema_json": []})"})
            QCOMPARE(ConfigBuilderScreen::fieldCount(json::parse(form).as_object()), 0);
        // The entries are empty objects and still count, so the number is the length of the list,
        // whatever its fields hold.
        QCOMPARE(ConfigBuilderScreen::fieldCount(json::parse(R"({"schema_json": {"fields": [{}, {}]}})").as_object()), 2);
        // A new field never repeats a name: after field_1 of two is removed, the next is field_3.
        const auto named = [](std::initializer_list<const char *> names) {
            std::vector<json::object> out;
            for (const char *n : names)
                out.push_back(json::object{{"name", n}});
            return out;
        };
        // The number starts at the count of fields plus one and moves past names in use. No fields
        // give field_1. One field named field_2 would give 2, which is taken, so 3. Two fields
        // with other names give 3 directly.
        QCOMPARE(ConfigBuilderScreen::newFieldName(named({})), QStringLiteral("field_1"));
        QCOMPARE(ConfigBuilderScreen::newFieldName(named({"field_2"})), QStringLiteral("field_3"));
        QCOMPARE(ConfigBuilderScreen::newFieldName(named({"notes", "x"})), QStringLiteral("field_3"));
    }

    void siteFilterReachesTheListsButNotASetsItems()
    {
        Page p;
        QVERIFY(p.ready());
        // Until a site is chosen the list is asked for with no query at all, not with an empty
        // siteId.
        QCOMPARE(p.sent("GET", "/api/admin/config/picklists").first().rawQuery, QString());
        QWidget *wards = shown(p.screen.get(), QStringLiteral("set:WD"));
        QVERIFY(showsText(wards, QStringLiteral("S2"))); // a site without a code shows its id
        QCOMPARE(shown<QLabel>(wards, QStringLiteral("scope"))->text(), QStringLiteral("SITE"));
        choose(shown<QComboBox>(p.screen.get(), QStringLiteral("siteFilter")), QStringLiteral("S1"));
        // Choosing a site reads the list again. The count is two because the first, unfiltered
        // read stays in the record.
        QTRY_COMPARE(p.sent("GET", "/api/admin/config/picklists").size(), 2);
        QCOMPARE(p.sent("GET", "/api/admin/config/picklists").last().rawQuery, QStringLiteral("siteId=S1"));
        // Retried because the filtered reload may still be redrawing the cards, and selectSet
        // gives false while the card is missing.
        QTRY_VERIFY(p.selectSet(QStringLiteral("DX")));
        QTRY_VERIFY(itemList(p.screen.get()) && itemList(p.screen.get())->model()->rowCount() == 3);
        // S1 is still chosen in the filter here, yet the items are asked for without it.
        QCOMPARE(p.sent("GET", "/api/admin/config/picklists/DX/items").last().rawQuery, QString());
        QCOMPARE(p.sent("GET", "/api/admin/config/picklists").last().rawQuery, QStringLiteral("siteId=S1"));
        QCOMPARE(shown<QLabel>(p.screen.get(), QStringLiteral("itemsTitle"))->text(), QStringLiteral("Items in \"Diagnosis Codes\""));
        shoot(p.screen.get(), "config_picklists");
    }

    void withOneSiteThereIsNoFilter()
    {
        Page p(R"([{"id": "S1", "code": "MAIN", "name": "Main"}])");
        QVERIFY(p.ready());
        QVERIFY(!shown(p.screen.get(), QStringLiteral("siteFilter")));
        // Tab 1 holds the forms. The count of one covers the page's whole life, so opening the tab
        // must cause a single read.
        p.screen->setTab(1);
        QTRY_COMPARE(p.sent("GET", "/api/admin/config/forms").size(), 1);
        QCOMPARE(p.sent("GET", "/api/admin/config/forms").first().rawQuery, QString());
    }

    void itemsMoveAndAddAsTheyShould()
    {
        Page p;
        // One reply serves both PATCH requests below, the move and the switch, which are told
        // apart by their bodies.
        p.backend.reply("PATCH", "/api/admin/config/picklist-items/I3", 200, json::object());
        p.backend.reply("POST", "/api/admin/config/picklists/DX/items", 201, json::object());
        QVERIFY(p.ready());
        QVERIFY(p.selectSet(QStringLiteral("DX")));
        QTRY_VERIFY(itemList(p.screen.get()) && itemList(p.screen.get())->model()->rowCount() == 3);
        // Each list reads up, down, switch. The first item has nowhere to go up and the last
        // nowhere to go down, while the switch is open on both.
        QCOMPARE(enabledButtons(p.screen.get(), 0), QList<bool>({false, true, true}));
        QCOMPARE(enabledButtons(p.screen.get(), 2), QList<bool>({true, false, true}));
        CardList *list = itemList(p.screen.get());
        QCOMPARE(list->buttonsOf(list->recordsModel()->record(2)).value(2).text, QStringLiteral("Enable")); // not active
        // Selecting the set has already read its items. Counting from here shows that each write
        // brings one reload.
        const qsizetype loads = p.sent("GET", "/api/admin/config/picklists/DX/items").size();
        pressItem(p.screen.get(), 2, 0);
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/config/picklist-items/I3").size(), 1);
        // Only the moved item is sent, with a whole number, although its stored order is 2.7.
        QCOMPARE(p.sent("PATCH", "/api/admin/config/picklist-items/I3")[0].jsonText(), QStringLiteral(R"({"sortOrder":1})"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/config/picklists/DX/items").size(), loads + 1);
        // The switch of an inactive item turns it on.
        QTRY_VERIFY(!p.screen->reloading() && itemList(p.screen.get()));
        // Lets the redraw settle, since pressItem works out the click position from the list as it
        // stands. The backend still answers with the same items, so I3 is in row 2 again.
        QTest::qWait(50);
        pressItem(p.screen.get(), 2, 2);
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/config/picklist-items/I3").size(), 2);
        // The body carries the new state, not the current one: I3 is inactive, so the press sends
        // true.
        QCOMPARE(p.sent("PATCH", "/api/admin/config/picklist-items/I3")[1].jsonText(), QStringLiteral(R"({"isActive":true})"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/config/picklists/DX/items").size(), loads + 2);
        QTRY_VERIFY(!p.screen->reloading());
        QTest::qWait(100); // the reload has drawn its fresh inputs
        // "Add" with an empty label sends nothing; with both, the count of items listed as its order.
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("itemValue")));
        // Typed only after the reload, because text put into the earlier input would be lost when
        // the inputs are drawn anew.
        typeAsUser(shown(p.screen.get(), QStringLiteral("itemValue")), QStringLiteral("K30"));
        clickAsUser(shown(p.screen.get(), QStringLiteral("addItem")));
        // A request that must not happen cannot be waited for, so the test allows a fixed time and
        // then looks for none.
        QTest::qWait(150);
        QVERIFY(p.sent("POST", "/api/admin/config/picklists/DX/items").isEmpty());
        // The value K30 is still in its input after the press that sent nothing, so only the label
        // is typed. Its trailing blank is deliberate: the body below must hold the label as typed.
        typeAsUser(shown(p.screen.get(), QStringLiteral("itemLabel")), QStringLiteral("Dyspepsia "));
        clickAsUser(shown(p.screen.get(), QStringLiteral("addItem")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/config/picklists/DX/items").size(), 1);
        QCOMPARE(p.sent("POST", "/api/admin/config/picklists/DX/items")[0].jsonText(),
                 QStringLiteral(R"({"value":"K30","label":"Dyspepsia ","sortOrder":3})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Item added"));
    }

    void aSetsItemsNeverShowUnderAnother()
    {
        Page p;
        // Replaces the reply set by Page before the set is selected. The delay keeps the answer
        // for DX on its way while WD is chosen.
        p.backend.reply("GET", "/api/admin/config/picklists/DX/items", 200, json::parse(kItems)).delay(600);
        QVERIFY(p.ready());
        QVERIFY(p.selectSet(QStringLiteral("DX")));
        // Chosen while the first answer is still pending. The items of WD come without delay and
        // are empty.
        QVERIFY(p.selectSet(QStringLiteral("WD")));
        QTRY_VERIFY(!p.screen->reloading());
        // Longer than the 600 ms delay, so the late answer has had time to arrive before the
        // checks. If it were taken, three diagnosis items would appear under Wards.
        QTest::qWait(800); // the first set's items arrive late
        // The data held by the screen is checked as well as the drawn list below, since either one
        // could keep the wrong items.
        QVERIFY(p.screen->items().empty());
        QCOMPARE(itemList(p.screen.get())->model()->rowCount(), 0);
        QCOMPARE(shown<QLabel>(p.screen.get(), QStringLiteral("itemsTitle"))->text(), QStringLiteral("Items in \"Wards\""));
    }

    void newSetKeepsTheKeyRuleAndSendsNoSiteWithoutOne()
    {
        Page p;
        p.backend.reply("POST", "/api/admin/config/picklists", 201, json::object());
        QVERIFY(p.ready());
        clickAsUser(shown(p.screen.get(), QStringLiteral("newSet")));
        QDialog *dialog = waitForDialog(QStringLiteral("New Picklist Set"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("key")), QStringLiteral("my list-1"));
        // The rule is applied in the input itself while typing, so the user sees the key that will
        // be sent.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("key"))->text(), QStringLiteral("MY_LIST_1"));
        // A key alone is not enough; Create opens once a name is there too.
        QVERIFY(!buttonWithText(dialog, QStringLiteral("Create"))->isEnabled());
        typeAsUser(shown(dialog, QStringLiteral("name")), QStringLiteral("My List"));
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Create"))->isEnabled());
        // SITE brings up the site choice, which is left unset on purpose. Create still works and
        // the body carries a null siteId.
        choose(shown<QComboBox>(dialog, QStringLiteral("scope")), QStringLiteral("SITE"));
        QTRY_VERIFY(shown(dialog, QStringLiteral("siteChoice")));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/config/picklists").size(), 1);
        QCOMPARE(p.sent("POST", "/api/admin/config/picklists")[0].jsonText(),
                 QStringLiteral(R"({"key":"MY_LIST_1","name":"My List","scope":"SITE","siteId":null})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Picklist created"));
    }

    void formEditorSendsTheSchemaBackWhole()
    {
        Page p;
        p.backend.reply("PATCH", "/api/admin/config/forms/F1", 200, json::object());
        QVERIFY(p.ready());
        p.screen->setTab(1);
        // F2 comes second in the reply, so its card on screen means that F1 can be read as well.
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("definition:F2")));
        QWidget *card = shown(p.screen.get(), QStringLiteral("definition:F1"));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("version"))->text(), QStringLiteral("v2"));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("fieldCount"))->text(), QStringLiteral("2 fields"));
        QVERIFY(showsText(card, QStringLiteral("S9"))); // an unknown site shows its id
        QCOMPARE(shown<QLabel>(shown(p.screen.get(), QStringLiteral("definition:F2")), QStringLiteral("fieldCount"))->text(),
                 QStringLiteral("0 fields"));
        shoot(p.screen.get(), "config_forms");
        clickAsUser(shown(card, QStringLiteral("edit")));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Form"));
        QVERIFY(dialog);
        // The key of an existing form is locked, but it is still part of the body sent on saving.
        QVERIFY(!shown<TextField>(dialog, QStringLiteral("key"))->isEnabled());
        // The picklist choice belongs to the select type. It is shown for field 0 and must vanish
        // when the type changes below.
        QTRY_VERIFY(shown(dialog, QStringLiteral("picklist")));
        shoot(dialog, "config_form_editor");
        // The select becomes text: its picklist goes with it unseen; the name follows the rule.
        choose(shown<QComboBox>(shown(dialog, QStringLiteral("field:0")), QStringLiteral("fieldType")), QStringLiteral("text"));
        QTRY_VERIFY(!shown(dialog, QStringLiteral("picklist")));
        replaceAsUser(shown(shown(dialog, QStringLiteral("field:1")), QStringLiteral("fieldName")), QStringLiteral("Weight kg"));
        // Unlike the set's key, the field name stays as typed in its input. The rule shows in the
        // body, where it is weight_kg.
        QCOMPARE(shown<TextField>(shown(dialog, QStringLiteral("field:1")), QStringLiteral("fieldName"))->text(), QStringLiteral("Weight kg"));
        // Two fields, the first removed, one added: it does not take the remaining one's name.
        clickAsUser(shown(shown(dialog, QStringLiteral("field:0")), QStringLiteral("removeField")));
        // Cards are numbered by position. With the first field gone the remaining one becomes
        // field:0, so field:1 disappears until another is added.
        QTRY_VERIFY(!shown(dialog, QStringLiteral("field:1")));
        clickAsUser(shown(dialog, QStringLiteral("addField")));
        QTRY_VERIFY(shown(dialog, QStringLiteral("field:1")));
        // One field remains, so the count plus one gives 2, and field_2 is free because the other
        // is now weight_kg.
        QCOMPARE(shown<TextField>(shown(dialog, QStringLiteral("field:1")), QStringLiteral("fieldName"))->text(), QStringLiteral("field_2"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/config/forms/F1").size(), 1);
        // The removed field is gone with all its keys, and the kept one still has `required`. The
        // site S9 goes back although the site list does not know it, and the missing description
        // is sent as empty text.
        QCOMPARE(p.sent("PATCH", "/api/admin/config/forms/F1")[0].jsonText(),
                 QStringLiteral(R"({"key":"DENTAL_NOTE","title":"Dental Note","description":"","scope":"SITE","appliesTo":"VISIT","siteId":"S9",)"
                                R"("schemaJson":{"fields":[{"name":"weight_kg","label":"Notes","type":"textarea","required":true},)"
                                R"({"name":"field_2","label":"","type":"text"}]}})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Form updated"));
    }

    void formEditorKeepsUnknownKeysAndALinkThroughATypeChange()
    {
        Page p;
        p.backend.reply("PATCH", "/api/admin/config/forms/F1", 200, json::object());
        p.backend.reply("POST", "/api/admin/config/forms", 201, json::object());
        QVERIFY(p.ready());
        p.screen->setTab(1);
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("definition:F1")));
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("definition:F1")), QStringLiteral("edit")));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Form"));
        QVERIFY(dialog);
        QTRY_VERIFY(shown(dialog, QStringLiteral("field:1")));
        // The same type change as in the test before, but here the field is kept, so what the
        // editor hides can be looked for in the body.
        choose(shown<QComboBox>(shown(dialog, QStringLiteral("field:0")), QStringLiteral("fieldType")), QStringLiteral("text"));
        QTRY_VERIFY(!shown(dialog, QStringLiteral("picklist")));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/config/forms/F1").size(), 1);
        const json::value sent = json::parse(p.sent("PATCH", "/api/admin/config/forms/F1")[0].jsonText().toStdString());
        // Only the type differs from what was loaded. The picklist link stays although its input
        // is hidden, and `options` and `hint` go back as they came.
        QCOMPARE(sent.at("schemaJson").at("fields").at(0),
                 json::parse(R"({"name":"proc","label":"Procedure","type":"text","picklistKey":"DIAGNOSIS_CODES","options":["A","B"],"hint":{"x":1}})"));
        // A new form with no fields sends an empty list; "Save" needs a key and a title.
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("newDefinition")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("newDefinition")));
        QDialog *fresh = waitForDialog(QStringLiteral("New Form"));
        QVERIFY(fresh);
        QVERIFY(showsText(fresh, QStringLiteral("No fields. Click \"Add Field\" to start.")));
        // Becomes DENTAL_NOTE, the key F1 already has. The editor sends it all the same, so a
        // repeated key is left for the backend to answer.
        typeAsUser(shown(fresh, QStringLiteral("key")), QStringLiteral("dental note"));
        QVERIFY(!buttonWithText(fresh, QStringLiteral("Save"))->isEnabled());
        typeAsUser(shown(fresh, QStringLiteral("title")), QStringLiteral("Dental Note"));
        QTRY_VERIFY(buttonWithText(fresh, QStringLiteral("Save"))->isEnabled());
        clickAsUser(buttonWithText(fresh, QStringLiteral("Save")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/config/forms").size(), 1);
        // The defaults of a new form: ORG scope, VISIT and a null site. The schema is an object
        // with an empty list, not null.
        QCOMPARE(p.sent("POST", "/api/admin/config/forms")[0].jsonText(),
                 QStringLiteral(R"({"key":"DENTAL_NOTE","title":"Dental Note","description":"","scope":"ORG","appliesTo":"VISIT","siteId":null,"schemaJson":{"fields":[]}})"));
    }

    void templatePlaceholdersAndThePrivatePreview()
    {
        Page p;
        p.backend.reply("POST", "/api/admin/config/print-templates", 201, json::object());
        QList<QUrl> opened;
        // Stands in for the system's way of opening a link: it notes the address and reports
        // success, so nothing is launched. It holds a reference to `opened`, so it must not be
        // used after that list is gone.
        WebKit::setOpenerForTests([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        QVERIFY(p.ready());
        p.screen->setTab(2);
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("No templates yet")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("newDefinition")));
        QDialog *dialog = waitForDialog(QStringLiteral("New Template"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("key")), QStringLiteral("receipt"));
        typeAsUser(shown(dialog, QStringLiteral("name")), QStringLiteral("Standard Receipt"));
        // Blank HTML closes the preview but not Save, which here needs only the key and the name.
        typeAsUser(shown(dialog, QStringLiteral("html")), QStringLiteral("  \n "));
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Save"))->isEnabled());
        QVERIFY(!shown<QPushButton>(dialog, QStringLiteral("preview"))->isEnabled());
        auto *html = shown<TextField>(dialog, QStringLiteral("html"));
        html->setText(QStringLiteral("<p>Receipt</p>"));
        // Pressed twice to show that each press adds another placeholder after the text already
        // there, rather than replacing it.
        clickAsUser(shown(dialog, QStringLiteral("placeholder:{{date}}")));
        clickAsUser(shown(dialog, QStringLiteral("placeholder:{{date}}")));
        QCOMPARE(html->text(), QStringLiteral("<p>Receipt</p>{{date}}{{date}}"));
        QTRY_VERIFY(shown<QPushButton>(dialog, QStringLiteral("preview"))->isEnabled());
        clickAsUser(shown(dialog, QStringLiteral("preview")));
        QTRY_COMPARE(opened.size(), 1);
        const QString path = ConfigBuilderScreen::previewPath();
        // The file opened must be the one previewPath() names, and the next line checks that the
        // path lies under the private folder.
        QCOMPARE(opened.first().toLocalFile(), path);
        QVERIFY(path.startsWith(WebKit::privateTempDir()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The placeholders are still unfilled in the file: the preview writes the text as it
        // stands in the editor.
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("<p>Receipt</p>{{date}}{{date}}"));
        // Closed so that the same QFile can open the path again after the second preview.
        file.close();
        // This text has 23 characters against 30 before, so a preview that wrote over the old file
        // without emptying it would leave a tail and fail the comparison.
        html->setText(QStringLiteral("<b>{{patient_name}}</b>"));
        clickAsUser(shown(dialog, QStringLiteral("preview")));
        QTRY_COMPARE(opened.size(), 2);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("<b>{{patient_name}}</b>")); // overwritten
        QVERIFY(dialog->isVisible()); // the preview keeps the dialog open
        shoot(dialog, "config_template_editor");
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/config/print-templates").size(), 1);
        // The placeholder goes out as typed, and the key has been turned into RECEIPT by the same
        // rule as for sets.
        QCOMPARE(p.sent("POST", "/api/admin/config/print-templates")[0].jsonText(),
                 QStringLiteral(R"({"key":"RECEIPT","name":"Standard Receipt","scope":"ORG","templateHtml":"<b>{{patient_name}}</b>","siteId":null})"));
        // Takes the opener away before the list it refers to goes out of scope.
        WebKit::setOpenerForTests({});
    }

    void cloneRunsOncePerPress()
    {
        Page p;
        // The delay keeps the first request open long enough for a second press to fall within it.
        p.backend.reply("POST", "/api/admin/config/forms/F1/version", 201, json::object()).delay(400);
        QVERIFY(p.ready());
        p.screen->setTab(1);
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("definition:F1")));
        auto *clone = shown<QPushButton>(shown(p.screen.get(), QStringLiteral("definition:F1")), QStringLiteral("clone"));
        clickAsUser(clone);
        // The button is disabled while the request runs. Waiting for that makes sure the next
        // click meets the closed button.
        QTRY_VERIFY(!clone->isEnabled());
        // A disabled QPushButton ignores the click, so no second request should follow.
        QTest::mouseClick(clone, Qt::LeftButton);
        // The toast comes after the delayed answer, so the count below is taken when the whole
        // exchange is over.
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("New version created"));
        QCOMPARE(p.sent("POST", "/api/admin/config/forms/F1/version").size(), 1);
        // The clone is asked for by its path alone, with an empty body.
        QCOMPARE(p.sent("POST", "/api/admin/config/forms/F1/version")[0].bodyText(), QString());
    }

    void theSeededOrganisationsConfiguration()
    {
        // Built by hand instead of through Page, whose constructor would set its own small lists.
        // The order of backend, api and screen matters here too: the screen is destroyed first.
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/admin/config/picklists", QStringLiteral("orgsetup-picklists"));
        backend.replyRecorded("GET", "/api/admin/config/picklists/VISIT_REASONS/items", QStringLiteral("orgsetup-picklist-items"));
        backend.replyRecorded("GET", "/api/admin/config/forms", QStringLiteral("orgsetup-forms"));
        backend.replyRecorded("GET", "/api/admin/config/print-templates", QStringLiteral("orgsetup-print-templates"));
        auto api = backend.makeApi();
        ConfigBuilderScreen screen(api.get(), 0);
        screen.resize(1200, 800);
        screen.show();
        QWidget *reasons = nullptr;
        // The assignment is repeated on each try, so `reasons` holds the card once the wait
        // succeeds.
        QTRY_VERIFY((reasons = shown(&screen, QStringLiteral("set:VISIT_REASONS"))));
        clickAsUser(reasons->findChild<ListRow *>());
        QTRY_VERIFY(itemList(&screen) && itemList(&screen)->model()->rowCount() == 4);
        // The switched-off reason is offered to switch on; the first cannot go up, the last down.
        CardList *list = itemList(&screen);
        QCOMPARE(J(list->recordsModel()->record(3))["label"].str(), QStringLiteral("Medical certificate"));
        // The button names what a press will do, so a switched-off item offers Enable.
        QCOMPARE(list->buttonsOf(list->recordsModel()->record(3)).value(2).text, QStringLiteral("Enable"));
        QCOMPARE(enabledButtons(&screen, 0), QList<bool>({false, true, true}));
        screen.setTab(1);
        QTRY_VERIFY(shown(&screen, QStringLiteral("definition:demo-form-dental")));
        QCOMPARE(shown<QLabel>(shown(&screen, QStringLiteral("definition:demo-form-dental")), QStringLiteral("fieldCount"))->text(),
                 QStringLiteral("7 fields"));
        screen.setTab(2);
        // Templates use the same card names as forms, "definition:" and the id, and the same
        // version label, so one way of looking them up serves both tabs.
        QTRY_VERIFY(shown(&screen, QStringLiteral("definition:org-tmpl-receipt")));
        QCOMPARE(shown<QLabel>(shown(&screen, QStringLiteral("definition:org-tmpl-receipt")), QStringLiteral("version"))->text(),
                 QStringLiteral("v1"));
    }

    void aFailedLoadShowsItsMessage()
    {
        Page p;
        QVERIFY(p.ready());
        // Set after the page is ready, which is early enough because the forms are read when their
        // tab opens.
        p.backend.reply("GET", "/api/admin/config/forms", 500, json::parse(R"({"message": "Forms are unavailable."})"));
        p.screen->setTab(1);
        // The words come from the `message` of the failed answer. They must be both visible on the
        // screen and held by error().
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("Forms are unavailable.")));
        QCOMPARE(p.screen->error(), std::optional<QString>(QStringLiteral("Forms are unavailable.")));
    }
};

QTEST_MAIN(ConfigBuilderScreenTest)
#include "tst_config_builder_screen.moc"
