// The partner providers' forms against a scripted backend: adding a provider (what each
// relationship asks and sends, a refusal kept in the open form, the duplicate notice and the
// record it opens), the credential review queue and its dialog, and the requirements editor
// (warning days, the whole policy saved, nothing saved after a failed load).
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "screens/network/network_provider_add.h"
#include "screens/network/network_provider_extras.h"
#include "screens/network/network_provider_review.h"
#include "screens/network/network_rules.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace Network;

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
json::object parseObject(const char *text) { return parse(text).as_object(); }
QString compact(const json::value &v) { return QString::fromUtf8(jsonio::serialize(v)); }

const char *kContext = R"({"organization":{"id":"org-1","name":"Demo Hospital Group"},
    "sites":[{"id":"site-1","name":"Main Hospital"}],
    "hospitals":[{"id":"prov-h","name":"Main Hospital","networkStatus":"ACTIVE"}],
    "requirements":{"rows":[
      {"providerType":null,"credentialType":"BUSINESS_REGISTRATION","active":true,"requiredForActivation":true},
      {"providerType":"PHARMACY","credentialType":"PHARMACY_LICENCE","active":true,"requiredForActivation":true},
      {"providerType":"PHARMACY","credentialType":"PHARMACIST_REGISTRATION","active":false,"requiredForActivation":true},
      {"providerType":"PHARMACY","credentialType":"OTHER","active":true,"requiredForActivation":false}]}})";

// A host page for the dialogs, on a fake backend.
struct Host
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<Screen> page;

    explicit Host(bool shortLimits = false)
    {
        if (shortLimits) {
            api = shortLimitApi(backend);
        } else {
            api = backend.makeApi();
            api->setAccessToken(QStringLiteral("token"));
        }
        page = std::make_unique<Screen>(api.get(), nullptr, QSize(1280, 800));
        page->show();
    }
    QList<FakeBackend::Request> posts(const QString &path) const { return backend.requestsTo(QStringLiteral("POST"), path); }
};

// The add dialog opened over a host, with what it reloads and opens recorded.
struct Adding : Host
{
    int reloads = 0;
    QStringList opened;
    QPointer<QDialog> dialog;

    explicit Adding(bool shortLimits = false) : Host(shortLimits) {}

    void open(std::optional<json::object> context = parseObject(kContext))
    {
        spawn(page.get(), addProvider(
                              page.get(), std::move(context),
                              [this]() -> QCoro::Task<void> {
                                  ++reloads;
                                  co_return;
                              },
                              [this](QString id) { opened << id; }));
        dialog = waitForDialog(QStringLiteral("Add partner provider"));
        QVERIFY(dialog);
    }
    QPushButton *create() const { return dialogButton(dialog, QStringLiteral("Create provider")); }
    QComboBox *combo(const char *name) const { return shown<QComboBox>(dialog, QString::fromLatin1(name)); }
    void choose(const char *name, const QString &value) const
    {
        QComboBox *box = combo(name);
        QVERIFY2(box, name);
        const int at = box->findData(value);
        QVERIFY2(at >= 0, qPrintable(value));
        box->setCurrentIndex(at);
    }
    QLineEdit *field(const char *name) const { return shown<TextField>(dialog, QString::fromLatin1(name))->lineEdit(); }
    QStringList required() const
    {
        QStringList out;
        for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("requiredCredential")))
            if (l->isVisible())
                out << l->text();
        return out;
    }
};

const char *kPending = R"([
    {"id":"cred-1","credentialType":"PHARMACY_LICENCE","credentialNumber":"PL-9","expiryDate":"2027-01-31T00:00:00Z",
     "providerName":"Kisugu Pharmacy Ltd","providerTradingName":"Kisugu Pharmacy"},
    {"id":"cred-2","credentialType":"ODD_PAPER","credentialNumber":null,"expiryDate":null,
     "providerName":"Lakeside Lab","providerTradingName":null}])";

// A verifier's queue over a host page, the pending credentials scripted, its page reloads counted.
struct Queue : Host
{
    int changed = 0;
    std::unique_ptr<ProviderReviewQueue> queue;

    void open()
    {
        queue = std::make_unique<ProviderReviewQueue>(api.get(), true, [this] { ++changed; }, page.get(), page.get());
        queue->resize(900, 500);
        queue->show();
    }
    // Presses "Review" on the credential's card; the dialog titled `title` it opens.
    QDialog *review(const QString &id, const QString &title)
    {
        auto *list = waitShown<CardList>(queue.get(), QStringLiteral("pendingCredentials"));
        if (!list)
            return nullptr;
        pressCardButton(list, id, QStringLiteral("Review"));
        return waitForDialog(title);
    }
};

} // namespace

class TestNetworkProviderForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's own look, so the forms are laid out (and pictured) as users see them.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // ---- Rules without widgets ----------------------------------------------------------------

    void warningDays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks, text, zero dropped") << QStringLiteral(" 30,14, x, 0,7 ") << QStringLiteral("[30,14,7]");
        QTest::newRow("empty") << QString() << QStringLiteral("[]");
        QTest::newRow("order and repeats kept, negatives and fractions dropped")
            << QStringLiteral("5,60,5,-1,1.5,,3") << QStringLiteral("[5,60,5,3]");
    }
    void warningDays()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(compact(Network::warningDays(typed)), sent);
    }

    // The saved policy: six keys in order, an empty type as null, an absent `active` as true,
    // types off the editor's lists kept, other keys of the loaded record left out.
    void requirementsBodyKeys()
    {
        Records rows;
        rows.push_back(requirementWorkingRow(parseObject(
            R"({"id":"r1","providerType":"PHYSIOTHERAPY","credentialType":"ODD_LICENCE","requiredForActivation":true,"warningDays":[30,7]})")));
        rows.push_back(newRequirementRow());
        QCOMPARE(J(rows[0])["days"].str(), QStringLiteral("30, 7"));
        QCOMPARE(compact(requirementsBody(rows)),
                 QStringLiteral(R"({"rows":[{"providerType":"PHYSIOTHERAPY","credentialType":"ODD_LICENCE","requiredForActivation":true,)"
                                R"("mustHaveExpiryDate":false,"active":true,"warningDays":[30,7]},)"
                                R"({"providerType":null,"credentialType":"FACILITY_LICENCE","requiredForActivation":true,)"
                                R"("mustHaveExpiryDate":true,"active":true,"warningDays":[60,30,14,7,1]}]})"));
        QCOMPARE(compact(requirementsBody({})), QStringLiteral(R"({"rows":[]})"));
    }

    // The create body per relationship: what each sends of institution, site, parent and
    // ownership; names trimmed only for the legal name, empty texts as null.
    void newProviderBody_data()
    {
        QTest::addColumn<QString>("relationship");
        QTest::addColumn<QString>("body");
        QTest::newRow("hospital itself") << QStringLiteral("HOSPITAL")
                                         << QStringLiteral(R"({"legalEntityName":"Kisugu Care","providerType":"HOSPITAL","tradingName":"  ",)"
                                                           R"("primaryContactEmail":null,"notes":null,"linkedOrganizationId":"org-1",)"
                                                           R"("linkedSiteId":"site-1","parentProviderId":null,"ownershipType":null})");
        QTest::newRow("owned") << QStringLiteral("OWNED")
                               << QStringLiteral(R"({"legalEntityName":"Kisugu Care","providerType":"LABORATORY","tradingName":"  ",)"
                                                 R"("primaryContactEmail":null,"notes":null,"linkedOrganizationId":"org-1",)"
                                                 R"("linkedSiteId":"site-1","parentProviderId":"prov-h","ownershipType":"HOSPITAL_OWNED"})");
        QTest::newRow("affiliate") << QStringLiteral("AFFILIATE")
                                   << QStringLiteral(R"({"legalEntityName":"Kisugu Care","providerType":"LABORATORY","tradingName":"  ",)"
                                                     R"("primaryContactEmail":null,"notes":null,"linkedOrganizationId":null,)"
                                                     R"("linkedSiteId":null,"parentProviderId":"prov-h","ownershipType":"INDEPENDENT_AFFILIATED"})");
        QTest::newRow("external") << QStringLiteral("EXTERNAL")
                                  << QStringLiteral(R"({"legalEntityName":"Kisugu Care","providerType":"LABORATORY","tradingName":"  ",)"
                                                    R"("primaryContactEmail":null,"notes":null,"linkedOrganizationId":null,)"
                                                    R"("linkedSiteId":null,"parentProviderId":null,"ownershipType":null})");
    }
    void newProviderBody()
    {
        QFETCH(QString, relationship);
        QFETCH(QString, body);
        NewProvider form;
        chooseRelationship(form, relationship);
        form.type = QStringLiteral("LABORATORY");
        form.linkedSiteId = QStringLiteral("site-1");
        form.parentProviderId = QStringLiteral("prov-h");
        form.legalName = QStringLiteral("  Kisugu Care ");
        form.tradingName = QStringLiteral("  ");
        QCOMPARE(compact(Network::newProviderBody(form, parseObject(kContext))), body);
        // Without the organisation in the context no institution is sent.
        QVERIFY(compact(Network::newProviderBody(form, {})).contains(QLatin1String(R"("linkedOrganizationId":null)")));
    }

    // Which listed provider "Open existing record" opens: one of exactly that name, ignoring
    // case; none when no listed name matches whole or two do.
    void existingProvider()
    {
        const Records rows = jl(parse(R"([{"id":"p1","legalEntityName":"Kisugu Pharmacy Annex"},{"id":"p2","legalEntityName":"KISUGU pharmacy"}])"));
        QCOMPARE(existingProviderId(rows, QStringLiteral("Kisugu Pharmacy")), std::optional<QString>(QStringLiteral("p2")));
        QCOMPARE(existingProviderId(rows, QStringLiteral("Kisugu")), std::nullopt);
        Records twice = rows;
        twice.push_back(parseObject(R"({"id":"p3","legalEntityName":"kisugu pharmacy"})"));
        QCOMPARE(existingProviderId(twice, QStringLiteral("Kisugu Pharmacy")), std::nullopt);
    }

    // The queue's lines and the dialog's subtitle: dashes for a missing number or expiry, the
    // legal name without a trading name, an unknown type in words; no provider from the detail.
    void reviewTexts()
    {
        const Records rows = jl(parse(kPending));
        QCOMPARE(pendingCredentialLine(rows[0]), QStringLiteral("Kisugu Pharmacy — Pharmacy licence · No. PL-9 · expires 2027-01-31"));
        QCOMPARE(pendingCredentialLine(rows[1]), QStringLiteral("Lakeside Lab — Odd paper · No. — · expires —"));
        QCOMPARE(reviewSubtitle(rows[0]), QStringLiteral("Kisugu Pharmacy · No. PL-9 · expires 2027-01-31"));
        json::object fromDetail = rows[0];
        fromDetail["providerName"] = nullptr;
        QCOMPARE(reviewSubtitle(fromDetail), QStringLiteral("No. PL-9 · expires 2027-01-31"));
        QCOMPARE(compact(verifyBody(QStringLiteral("OTHER"), {}, {})), QStringLiteral(R"({"method":"OTHER"})"));
        QCOMPARE(compact(verifyBody(QStringLiteral("OTHER"), QStringLiteral(" reg "), QStringLiteral("ok"))),
                 QStringLiteral(R"({"method":"OTHER","source":" reg ","notes":"ok"})"));
    }

    // ---- Adding a provider ------------------------------------------------------------------------

    // Opening: the hospital itself, no type list, "Create provider" off until two characters
    // remain after trimming. A department needs a parent; switching relationship presets the
    // type and empties the parent; the required credentials follow the type.
    void addDialogFollowsRelationship()
    {
        // The context as the seeded stand-in gives it: its sites, its one hospital, its policy.
        const json::object context = FakeBackend::recorded(QStringLiteral("network-provider-context")).as_object();
        const J hospital = J(context)["hospitals"].at(0);
        QVERIFY(hospital.has());
        Adding t;
        t.open(context);
        QCOMPARE(t.combo("relationship")->currentText(), QStringLiteral("The hospital itself (registered under this institution)"));
        QVERIFY(!t.combo("providerType"));
        QCOMPARE(t.combo("hospitalSite")->count(), 1 + int(J(context)["sites"].size()));
        QVERIFY(!t.combo("parentHospital"));
        QCOMPARE(t.required(), QStringList{"• Facility licence"});
        QVERIFY(!t.create()->isEnabled());
        typeAsUser(t.field("legalName"), QStringLiteral(" K "));
        QVERIFY(!t.create()->isEnabled());
        typeAsUser(t.field("legalName"), QStringLiteral("i"));
        QVERIFY(t.create()->isEnabled());
        QVERIFY(QApplication::focusWidget() == t.field("legalName")); // typing kept its place over redraws

        t.choose("relationship", QStringLiteral("OWNED"));
        QTRY_VERIFY(t.combo("parentHospital"));
        QCOMPARE(t.combo("providerType")->currentData().toString(), QStringLiteral("PHARMACY"));
        QVERIFY(t.combo("hospitalSite"));
        QCOMPARE(t.required(), (QStringList{"• Facility licence", "• Pharmacy licence"}));
        QVERIFY(!t.create()->isEnabled());
        t.choose("parentHospital", hospital["id"].str());
        QTRY_VERIFY(t.create()->isEnabled());
        QCOMPARE(t.combo("parentHospital")->currentText(),
                 hospital["name"].str() + QStringLiteral(" (") + NetKit::friendly(hospital["networkStatus"].str()) + QLatin1Char(')'));
        shoot(t.dialog, "network-add-provider");

        t.choose("relationship", QStringLiteral("AFFILIATE"));
        QTRY_VERIFY(!t.combo("hospitalSite"));
        QCOMPARE(t.combo("parentHospital")->currentData().toString(), QString());
        QVERIFY(!t.create()->isEnabled());

        t.choose("relationship", QStringLiteral("EXTERNAL"));
        QTRY_VERIFY(!t.combo("parentHospital"));
        QCOMPARE(t.combo("providerType")->currentData().toString(), QStringLiteral("CLINIC"));
        QCOMPARE(t.combo("providerType")->count(), 13);
        QVERIFY(t.create()->isEnabled());
        clickAsUser(dialogButton(t.dialog, QStringLiteral("Cancel")));
        QTRY_VERIFY(!t.dialog);
        QVERIFY(t.posts(QStringLiteral("/api/network/providers")).isEmpty());
    }

    // A create: the body as the form holds it, "Provider created", the list reloaded and then the
    // new provider opened. A double press sends one request: the buttons are held meanwhile, and
    // Escape does not close the form under its write.
    void createOnceThenOpen()
    {
        Adding t;
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers"), 201, parse(R"({"id":"prov-new"})")).delay(500);
        t.open();
        typeAsUser(t.field("legalName"), QStringLiteral("  Kisugu Hospital "));
        typeAsUser(t.field("contactEmail"), QStringLiteral("desk@kisugu.example"));
        clickAsUser(t.create());
        QVERIFY(!t.create()->isEnabled());
        QVERIFY(!dialogButton(t.dialog, QStringLiteral("Cancel"))->isEnabled());
        QTest::mouseClick(t.create(), Qt::LeftButton);
        QTest::keyClick(t.dialog, Qt::Key_Escape);
        QVERIFY(t.dialog->isVisible());
        QTRY_VERIFY(!t.dialog);
        QCOMPARE(t.posts(QStringLiteral("/api/network/providers")).size(), 1);
        QCOMPARE(t.posts(QStringLiteral("/api/network/providers")).first().jsonText(),
                 QStringLiteral(R"({"legalEntityName":"Kisugu Hospital","providerType":"HOSPITAL","tradingName":null,)"
                                R"("primaryContactEmail":"desk@kisugu.example","notes":null,"linkedOrganizationId":"org-1",)"
                                R"("linkedSiteId":null,"parentProviderId":null,"ownershipType":null})"));
        QTRY_COMPARE(t.opened, QStringList{"prov-new"});
        QCOMPARE(t.reloads, 1);
        QCOMPARE(lastToast(t.page.get()), QStringLiteral("Provider created"));
    }

    // A refusal keeps the form open with what was typed. Only a message holding "already" (in any
    // case) shows the amber notice; editing the name takes it away.
    void refusalKeepsForm_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("notice");
        QTest::newRow("duplicate") << QStringLiteral("A provider named Kisugu ALREADY exists") << true;
        QTest::newRow("other refusal") << QStringLiteral("Parent hospital not found") << false;
    }
    void refusalKeepsForm()
    {
        QFETCH(QString, message);
        QFETCH(bool, notice);
        Adding t;
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers"), 409,
                        json::object{{"message", message.toStdString()}});
        t.open();
        typeAsUser(t.field("legalName"), QStringLiteral("Kisugu"));
        typeAsUser(t.field("tradingName"), QStringLiteral("K Care"));
        clickAsUser(t.create());
        QTRY_COMPARE(lastToast(t.page.get()), QStringLiteral("Could not create provider: ") + message);
        QTRY_VERIFY(t.create()->isEnabled());
        QVERIFY(t.dialog->isVisible());
        QCOMPARE(t.field("legalName")->text(), QStringLiteral("Kisugu"));
        QCOMPARE(t.field("tradingName")->text(), QStringLiteral("K Care"));
        QCOMPARE(bool(shown(t.dialog, QStringLiteral("duplicateNotice"))), notice);
        if (notice) {
            QCOMPARE(shownTextIn(t.dialog, QStringLiteral("duplicateMessage")), message);
            shoot(t.dialog, "network-add-provider-duplicate");
            typeAsUser(t.field("legalName"), QStringLiteral("a"));
            QTRY_VERIFY(!shown(t.dialog, QStringLiteral("duplicateNotice")));
        }
        QVERIFY(t.opened.isEmpty());
        QCOMPARE(t.reloads, 0);
    }

    // "Open existing record" searches the list by the trimmed name: one provider of that name is
    // opened and the form closes; none, or two, leave the form open with a toast.
    void openExisting_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("one") << QStringLiteral(R"([{"id":"p1","legalEntityName":"kisugu care"},{"id":"p9","legalEntityName":"Kisugu Care Annex"}])")
                             << QStringLiteral("p1");
        QTest::newRow("none") << QStringLiteral(R"([{"id":"p9","legalEntityName":"Kisugu Care Annex"}])") << QString();
        QTest::newRow("two") << QStringLiteral(R"([{"id":"p1","legalEntityName":"Kisugu Care"},{"id":"p2","legalEntityName":"KISUGU CARE"}])")
                             << QString();
    }
    void openExisting()
    {
        QFETCH(QString, listed);
        QFETCH(QString, opened);
        Adding t;
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers"), 409,
                        json::object{{"message", "A provider with this legal name already exists"}});
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, listed.toUtf8(), "application/json");
        NetScope::scopeOrgId = QStringLiteral("org-2");
        t.open();
        typeAsUser(t.field("legalName"), QStringLiteral(" Kisugu Care "));
        clickAsUser(t.create());
        QPushButton *existing = waitShown<QPushButton>(t.dialog, QStringLiteral("openExisting"));
        QVERIFY(existing);
        clickAsUser(existing);
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/providers")).size(), 1);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/providers")).first().target,
                 QStringLiteral("/api/network/providers?q=Kisugu+Care&organizationId=org-2"));
        NetScope::scopeOrgId.reset();
        if (opened.isEmpty()) {
            QTRY_COMPARE(lastToast(t.page.get()), QStringLiteral("Could not find the existing record"));
            QVERIFY(t.dialog->isVisible());
            QVERIFY(t.opened.isEmpty());
        } else {
            QTRY_COMPARE(t.opened, QStringList{opened});
            QTRY_VERIFY(!t.dialog);
        }
        QCOMPARE(t.reloads, 0);
    }

    // Without the tab's context the dialog reads it first; when that fails it does not open.
    void contextFetchedOrNothing()
    {
        Adding t;
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context"), 200, parse(kContext));
        t.open(std::nullopt);
        QVERIFY(shownTextIn(t.dialog, QStringLiteral("addSummary")).startsWith(QLatin1String("Parent institution: Demo Hospital Group\n")));
        clickAsUser(dialogButton(t.dialog, QStringLiteral("Cancel")));
        QTRY_VERIFY(!t.dialog);

        Host h;
        h.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-context"), 500, json::object{{"message", "Down"}});
        bool ended = false;
        spawn(h.page.get(), [](Host *host, bool *done) -> QCoro::Task<void> {
            co_await addProvider(host->page.get(), std::nullopt, {}, {});
            *done = true;
        }(&h, &ended));
        QTRY_VERIFY(ended);
        QVERIFY(!dialogTitled(QStringLiteral("Add partner provider")));
        QCOMPARE(lastToast(h.page.get()), QStringLiteral("Error: Down"));
    }

    // The create's faults: one request (one key) per press, the form kept when it was not done,
    // and after an unclear answer the provider found by its name is the one opened.
    void createFaults_data() { addWriteFaultRows(); }
    void createFaults()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Adding t(true);
        const QString path = QStringLiteral("/api/network/providers");
        scriptWriteFault(t.backend, QStringLiteral("POST"), path, fault, parse(R"({"id":"prov-new"})"));
        t.backend.replyBytes(QStringLiteral("GET"), path, 200,
                             savedOnReload ? QByteArray(R"([{"id":"prov-new","legalEntityName":"Kisugu"}])") : QByteArray("[]"),
                             "application/json");
        t.open();
        typeAsUser(t.field("legalName"), QStringLiteral("Kisugu"));
        clickAsUser(t.create());
        checkSentOnce(t.backend, QStringLiteral("POST"), path, fault);
        if (doneAtFirst(fault, savedOnReload)) {
            QTRY_VERIFY_WITH_TIMEOUT(!t.dialog, 8000);
            QTRY_COMPARE(t.opened, QStringList{"prov-new"});
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(t.create()->isEnabled(), 8000);
        QCOMPARE(t.field("legalName")->text(), QStringLiteral("Kisugu"));
        QVERIFY(t.opened.isEmpty());
        // Pressed again: after an unclear answer the same key goes out, after a refusal a new one.
        t.backend.reply(QStringLiteral("POST"), path, 201, parse(R"({"id":"prov-new"})"));
        const qsizetype before = t.posts(path).size();
        clickAsUser(t.create());
        QTRY_VERIFY(!t.dialog);
        QCOMPARE(t.posts(path).size(), before + 1);
        const QStringList keys = keysOf(t.posts(path));
        QCOMPARE(keys.last() == keys.first(), uncertain(fault));
        QTRY_COMPARE(t.opened, QStringList{"prov-new"});
    }

    // The page closed while a create was on its way: what the backend answered is still told.
    void createThenPageClosed_data() { addScreenClosedRows(); }
    void createThenPageClosed()
    {
        QFETCH(bool, saved);
        Adding t;
        const QString path = QStringLiteral("/api/network/providers");
        scriptLateAnswer(t.backend, QStringLiteral("POST"), path, saved, parse(R"({"id":"prov-new"})"));
        t.open();
        typeAsUser(t.field("legalName"), QStringLiteral("Kisugu"));
        pressThenClose(t.backend, QStringLiteral("POST"), path, t.create(), [&t] { t.page.reset(); },
                       toldAfterClosing(saved, QStringLiteral("The provider was saved.")));
        QVERIFY(t.opened.isEmpty());
    }

    // ---- Credential review -------------------------------------------------------------------------

    // The queue: heading with the count, the organisation's note and no buttons for a viewer who
    // cannot verify; the empty queue's note; a failed load in red.
    void queueForEachViewer()
    {
        // The pending credentials as the seeded stand-in gives them to the organisation.
        Host t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"),
                                QStringLiteral("network-provider-credentials-pending"));
        const Records seeded = recorded::list(QStringLiteral("network-provider-credentials-pending"));
        QVERIFY(!seeded.empty());
        const J first(seeded.front());
        ProviderReviewQueue viewer(t.api.get(), false, {}, t.page.get(), t.page.get());
        viewer.resize(900, 500);
        viewer.show();
        QTRY_VERIFY(shown(&viewer, QStringLiteral("pendingCredentials")));
        QCOMPARE(shownTextIn(&viewer, QStringLiteral("reviewQueueHeading")),
                 QStringLiteral("Credentials awaiting review (%1)").arg(seeded.size()));
        QVERIFY(showsText(&viewer, QStringLiteral("VELTORA platform verification staff review these. Your organisation cannot verify its own licences.")));
        auto *list = shown<CardList>(&viewer, QStringLiteral("pendingCredentials"));
        const QString id = first["id"].str();
        QVERIFY(cardOf(list, id).isValid());
        QVERIFY(cardButtons(list, id).isEmpty());
        const QString line = list->spec().title(cardRecord(list, id));
        QVERIFY2(line.startsWith(first["providerTradingName"].str() + QStringLiteral(" — ")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral(" · No. ") + first["credentialNumber"].str() + QStringLiteral(" · expires ")), qPrintable(line));
        QCOMPARE(t.backend.requests().last().target, QStringLiteral("/api/network/provider-credentials?status=PENDING"));
        shoot(&viewer, "network-review-queue");

        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"), 200, "[]", "application/json");
        ProviderReviewQueue empty(t.api.get(), false, {}, t.page.get(), t.page.get());
        empty.resize(900, 500);
        empty.show();
        QTRY_COMPARE(shownTextIn(&empty, QStringLiteral("reviewQueueHeading")), QStringLiteral("Credentials awaiting review (0)"));
        QVERIFY(showsText(&empty, QStringLiteral("Nothing is waiting for review.")));
        QVERIFY(!showsText(&empty, QStringLiteral("VELTORA platform verification staff review these. Your organisation cannot verify its own licences.")));

        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"), 403, json::object{{"message", "Not allowed"}});
        ProviderReviewQueue failed(t.api.get(), true, {}, t.page.get(), t.page.get());
        failed.resize(900, 500);
        failed.show();
        QTRY_COMPARE(shownTextIn(&failed, QStringLiteral("reviewQueueError")), QStringLiteral("Not allowed"));
        QVERIFY(!shown(&failed, QStringLiteral("reviewQueueHeading")));
    }

    // A verifier's review from the queue: "Reject" off for blank notes; a refused decision keeps
    // the dialog and what was typed; a reject with the box cleared asks for no replacement; the
    // queue and the page reload once the dialog has closed, and the scope rides along.
    void reviewFromQueue()
    {
        Queue t;
        NetScope::scopeOrgId = QStringLiteral("org-2");
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"), 200, kPending, "application/json");
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/provider-credentials/cred-1/reject"), 500,
                        json::object{{"message", "Database is locked"}})
            .then(200, json::object{{"id", "cred-1"}});
        t.open();
        QDialog *dialog = t.review(QStringLiteral("cred-1"), QStringLiteral("Review Pharmacy licence"));
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("reviewSubtitle")), QStringLiteral("Kisugu Pharmacy · No. PL-9 · expires 2027-01-31"));
        QPushButton *reject = dialogButton(dialog, QStringLiteral("Reject"));
        QVERIFY(!reject->isEnabled());
        typeAsUser(shown<TextField>(dialog, QStringLiteral("reviewNotes"))->textEdit(), QStringLiteral("  "));
        QVERIFY(!reject->isEnabled());
        typeAsUser(shown<TextField>(dialog, QStringLiteral("reviewNotes"))->textEdit(), QStringLiteral("Expired stamp"));
        QVERIFY(reject->isEnabled());
        shoot(dialog, "network-credential-review");
        // The document opens beside the dialog, fetched in the organisation's scope.
        QStringList opened;
        WebKit::setOpenerForTests([&opened](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials/cred-1/document"), 200,
                             QByteArray("%PDF-1.4\n%stand-in\n"), "application/pdf");
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("viewDocument")));
        QTRY_COMPARE(opened.size(), 1);
        WebKit::setOpenerForTests({});
        QVERIFY(opened.first().endsWith(QLatin1String(".pdf")));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials/cred-1/document")).first().target,
                 QStringLiteral("/api/network/provider-credentials/cred-1/document?organizationId=org-2"));
        QVERIFY(dialog->isVisible());
        clickAsUser(shown<QCheckBox>(dialog, QStringLiteral("requestReplacement")));
        clickAsUser(reject);
        QTRY_COMPARE(lastToast(t.page.get()), QStringLiteral("Error: Database is locked"));
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Reject"))->isEnabled());
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("reviewNotes"))->text(), QStringLiteral("  Expired stamp"));
        QCOMPARE(t.changed, 0);
        clickAsUser(dialogButton(dialog, QStringLiteral("Reject")));
        QTRY_COMPARE(lastToast(t.page.get()), QStringLiteral("Credential rejected"));
        QTRY_COMPARE(t.changed, 1);
        const auto rejects = t.posts(QStringLiteral("/api/network/provider-credentials/cred-1/reject"));
        QCOMPARE(rejects.size(), 2);
        QCOMPARE(rejects.last().jsonText(), QStringLiteral(R"({"notes":"  Expired stamp","requestReplacement":false})"));
        QCOMPARE(rejects.last().target, QStringLiteral("/api/network/provider-credentials/cred-1/reject?organizationId=org-2"));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials")).size(), 2);
        NetScope::scopeOrgId.reset();
    }

    // "Verify" with nothing typed sends the method alone; "Cancel" sends nothing and still
    // reloads the queue and the page.
    void verifyAndCancel()
    {
        Queue t;
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"), 200, kPending, "application/json");
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/provider-credentials/cred-2/verify"), 200);
        t.open();
        QDialog *dialog = t.review(QStringLiteral("cred-2"), QStringLiteral("Review Odd paper"));
        QVERIFY(dialog);
        clickAsUser(dialogButton(dialog, QStringLiteral("Cancel")));
        QTRY_COMPARE(t.changed, 1);
        QVERIFY(t.posts(QStringLiteral("/api/network/provider-credentials/cred-2/verify")).isEmpty());

        dialog = t.review(QStringLiteral("cred-2"), QStringLiteral("Review Odd paper"));
        QVERIFY(dialog);
        auto *method = shown<QComboBox>(dialog, QStringLiteral("verificationMethod"));
        method->setCurrentIndex(method->findData(QStringLiteral("PHONE_CONFIRMATION")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Verify")));
        QTRY_COMPARE(t.changed, 2);
        QCOMPARE(lastToast(t.page.get()), QStringLiteral("Credential verified"));
        QCOMPARE(t.posts(QStringLiteral("/api/network/provider-credentials/cred-2/verify")).first().jsonText(),
                 QStringLiteral(R"({"method":"PHONE_CONFIRMATION"})"));
    }

    // A decision's faults: one request (one key) per press; the dialog stays for another try when
    // it was not done, and a press after an unclear answer sends the same key.
    void decisionFaults_data() { addWriteFaultRows(); }
    void decisionFaults()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Host t(true);
        const QString path = QStringLiteral("/api/network/provider-credentials/cred-1/verify");
        scriptWriteFault(t.backend, QStringLiteral("POST"), path, fault, json::object{{"id", "cred-1"}});
        // What the check reads: the credential gone from the queue when the decision was taken.
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/provider-credentials"), 200,
                             savedOnReload ? QByteArray("[]") : QByteArray(kPending), "application/json");
        json::object credential = jl(parse(kPending))[0];
        bool ended = false;
        spawn(t.page.get(), [](WebKit *host, json::object c, bool *done) -> QCoro::Task<void> {
            co_await reviewCredential(host, std::move(c));
            *done = true;
        }(t.page.get(), credential, &ended));
        QPointer<QDialog> dialog = waitForDialog(QStringLiteral("Review Pharmacy licence"));
        QVERIFY(dialog);
        clickAsUser(dialogButton(dialog, QStringLiteral("Verify")));
        checkSentOnce(t.backend, QStringLiteral("POST"), path, fault);
        if (doneAtFirst(fault, savedOnReload)) {
            QTRY_VERIFY_WITH_TIMEOUT(ended, 8000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(dialogButton(dialog, QStringLiteral("Verify"))->isEnabled(), 8000);
        QVERIFY(!ended);
        t.backend.reply(QStringLiteral("POST"), path, 200, json::object{{"id", "cred-1"}});
        const qsizetype before = t.posts(path).size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Verify")));
        QTRY_VERIFY(ended);
        QCOMPARE(t.posts(path).size(), before + 1);
        const QStringList keys = keysOf(t.posts(path));
        QCOMPARE(keys.last() == keys.first(), uncertain(fault));
        QCOMPARE(lastToast(t.page.get()), QStringLiteral("Credential verified"));
    }

    // From a provider's own credentials (no provider name) the subtitle starts at the number.
    void reviewFromDetail()
    {
        Host t;
        json::object credential = jl(parse(kPending))[0];
        credential["providerName"] = nullptr;
        spawn(t.page.get(), reviewCredential(t.page.get(), credential));
        QDialog *dialog = waitForDialog(QStringLiteral("Review Pharmacy licence"));
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("reviewSubtitle")), QStringLiteral("No. PL-9 · expires 2027-01-31"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Cancel")));
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Review Pharmacy licence")));
    }

    // ---- Credential requirements ---------------------------------------------------------------------

    // The policy as the seeded stand-in keeps it, saved unchanged, goes back exactly as it came:
    // the same six keys in the same order, the same values.
    void requirementsRoundTrip()
    {
        Host t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/provider-requirements"),
                                QStringLiteral("network-provider-requirements"));
        t.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements"), 200);
        const json::value recorded = FakeBackend::recorded(QStringLiteral("network-provider-requirements"));
        RequirementsEditor editor(t.api.get(), {});
        editor.resize(1100, 700);
        editor.show();
        QTRY_COMPARE(editor.findChildren<QWidget *>(QStringLiteral("requirementRow")).size(), int(J(recorded)["rows"].size()));
        QCOMPARE(shownTextIn(&editor, QStringLiteral("requirementsIntro")).startsWith(QLatin1String("Showing the built-in starting policy")),
                 J(recorded)["isDefault"].flag());
        clickAsUser(shown<QPushButton>(&editor, QStringLiteral("saveRequirements")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements")).size(), 1);
        json::object sent;
        sent["rows"] = recorded.as_object().at("rows");
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements")).first().jsonText(),
                 compact(sent));
    }

    // Loaded rows shown as stored (days joined, an absent `active` unticked, an unknown type with
    // nothing selected); edits change only the working rows; a save sends the whole policy, reloads
    // and tells the page.
    void requirementsEditAndSave()
    {
        Host t;
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-requirements"), 200,
                        parse(R"({"isDefault":true,"rows":[
                            {"providerType":"PHYSIOTHERAPY","credentialType":"FACILITY_LICENCE","requiredForActivation":true,"mustHaveExpiryDate":true,"warningDays":[30,7]},
                            {"providerType":"LABORATORY","credentialType":"LABORATORY_LICENCE","requiredForActivation":true,"mustHaveExpiryDate":false,"active":true,"warningDays":[]}]})"))
            .then(200, parse(R"({"isDefault":false,"rows":[]})"));
        t.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements"), 200);
        int saved = 0;
        RequirementsEditor editor(t.api.get(), [&saved] { ++saved; });
        editor.resize(1100, 700);
        editor.show();
        QTRY_COMPARE(editor.findChildren<QWidget *>(QStringLiteral("requirementRow")).size(), 2);
        QVERIFY(shownTextIn(&editor, QStringLiteral("requirementsIntro")).startsWith(QLatin1String("Showing the built-in starting policy")));
        const auto rows = editor.findChildren<QWidget *>(QStringLiteral("requirementRow"));
        QCOMPARE(shown<TextField>(rows[0], QStringLiteral("warningDays"))->text(), QStringLiteral("30, 7"));
        QCOMPARE(shown<QComboBox>(rows[0], QStringLiteral("requirementProviderType"))->currentIndex(), -1);
        QVERIFY(!shown<QCheckBox>(rows[0], QStringLiteral("active"))->isChecked());
        shoot(&editor, "network-requirements");

        // The second row becomes laboratories' every type, the first's days are retyped, one row added.
        auto *type = shown<QComboBox>(rows[1], QStringLiteral("requirementProviderType"));
        type->setCurrentIndex(type->findData(QString()));
        QTRY_COMPARE(editor.findChildren<QWidget *>(QStringLiteral("requirementRow")).size(), 2);
        replaceAsUser(shown<TextField>(editor.findChildren<QWidget *>(QStringLiteral("requirementRow"))[0], QStringLiteral("warningDays"))->lineEdit(),
                      QStringLiteral(" 30,14, x, 0,7 "));
        clickAsUser(shown<QPushButton>(&editor, QStringLiteral("addRequirement")));
        QTRY_COMPARE(editor.findChildren<QWidget *>(QStringLiteral("requirementRow")).size(), 3);
        QVERIFY(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements")).isEmpty());
        clickAsUser(shown<QPushButton>(&editor, QStringLiteral("saveRequirements")));
        QTRY_COMPARE(saved, 1);
        QCOMPARE(lastToast(&editor), QStringLiteral("Requirements saved. Eligibility was recalculated for every provider."));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements")).first().jsonText(),
                 QStringLiteral(R"({"rows":[{"providerType":"PHYSIOTHERAPY","credentialType":"FACILITY_LICENCE","requiredForActivation":true,)"
                                R"("mustHaveExpiryDate":true,"active":true,"warningDays":[30,14,7]},)"
                                R"({"providerType":null,"credentialType":"LABORATORY_LICENCE","requiredForActivation":true,)"
                                R"("mustHaveExpiryDate":false,"active":true,"warningDays":[]},)"
                                R"({"providerType":null,"credentialType":"FACILITY_LICENCE","requiredForActivation":true,)"
                                R"("mustHaveExpiryDate":true,"active":true,"warningDays":[60,30,14,7,1]}]})"));
        // The rows shown are the new load's.
        QTRY_COMPARE(editor.findChildren<QWidget *>(QStringLiteral("requirementRow")).size(), 0);
        QCOMPARE(shownTextIn(&editor, QStringLiteral("requirementsIntro")).startsWith(QLatin1String("Showing")), false);
    }

    // The policy save's faults: one request per press; after an unclear answer the stored policy
    // tells whether it was saved, and only a save that was done reloads and tells the page.
    void requirementsFaults_data() { addWriteFaultRows(); }
    void requirementsFaults()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Host t(true);
        const QString path = QStringLiteral("/api/network/provider-requirements");
        const char *before = R"({"isDefault":false,"rows":[{"providerType":null,"credentialType":"OTHER","requiredForActivation":true,"mustHaveExpiryDate":true,"active":true,"warningDays":[7]}]})";
        const char *after = R"({"isDefault":false,"rows":[]})";
        t.backend.reply(QStringLiteral("GET"), path, 200, parse(before));
        int saved = 0;
        RequirementsEditor editor(t.api.get(), [&saved] { ++saved; });
        editor.resize(1100, 700);
        editor.show();
        QToolButton *remove = waitShown<QToolButton>(&editor, QStringLiteral("removeRequirement"));
        QVERIFY(remove);
        clickAsUser(remove);
        QTRY_VERIFY(!shown(&editor, QStringLiteral("requirementRow")));
        scriptWriteFault(t.backend, QStringLiteral("PUT"), path, fault, json::object());
        t.backend.reply(QStringLiteral("GET"), path, 200, parse(savedOnReload ? after : before));
        clickAsUser(shown<QPushButton>(&editor, QStringLiteral("saveRequirements")));
        checkSentOnce(t.backend, QStringLiteral("PUT"), path, fault);
        if (doneAtFirst(fault, savedOnReload)) {
            QTRY_COMPARE_WITH_TIMEOUT(saved, 1, 8000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(&editor, QStringLiteral("saveRequirements"))->isEnabled(), 8000);
        QCOMPARE(saved, 0);
        // The edits are still there to save again.
        QVERIFY(!shown(&editor, QStringLiteral("requirementRow")));
    }

    // A failed load shows why and saves nothing (a save would replace the policy with an empty
    // one); after a good load an emptied list still saves.
    void requirementsNotSavedAfterFailedLoad()
    {
        Host t;
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-requirements"), 500, json::object{{"message", "Down"}});
        RequirementsEditor failed(t.api.get(), {});
        failed.resize(900, 500);
        failed.show();
        QTRY_COMPARE(shownTextIn(&failed, QStringLiteral("requirementsError")), QStringLiteral("Down"));
        QVERIFY(!shown<QPushButton>(&failed, QStringLiteral("saveRequirements"))->isEnabled());

        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/provider-requirements"), 200,
                        parse(R"({"isDefault":false,"rows":[{"providerType":null,"credentialType":"OTHER","active":true}]})"));
        t.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements"), 200);
        RequirementsEditor editor(t.api.get(), {});
        editor.resize(1100, 700);
        editor.show();
        QToolButton *remove = waitShown<QToolButton>(&editor, QStringLiteral("removeRequirement"));
        QVERIFY(remove);
        clickAsUser(remove);
        QTRY_VERIFY(!shown(&editor, QStringLiteral("requirementRow")));
        clickAsUser(shown<QPushButton>(&editor, QStringLiteral("saveRequirements")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements")).size(), 1);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-requirements")).first().jsonText(),
                 QStringLiteral(R"({"rows":[]})"));
    }
};

QTEST_MAIN(TestNetworkProviderForms)
#include "tst_network_provider_forms.moc"
