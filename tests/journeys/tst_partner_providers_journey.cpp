// Partner providers against the real program and stand-in with the demo data, each write read back
// where the other role sees it: the organisation's administrator adds an external clinic, gives it
// a location, uploads its licence and submits it, and is refused when she verifies her own licence;
// the platform's super admin, acting for the organisation, finds the application awaiting a
// decision, verifies the licence from the review queue, starts review, verifies and activates the
// clinic; back with the administrator, the list shows it active with its one licence valid.
// With VELTORA_SCREENSHOT_DIR set to a folder, the pages are written there as pictures.
#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "journeys/journey_steps.h"
#include "journeys/network_steps.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_providers_tab.h"
#include "screens/network/provider_detail.h"
#include "shell/home_screen.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/settle.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using journey::kWait;

namespace {

const QString kClinic = QStringLiteral("Kansanga Journey Eye Clinic Ltd");

// The network page of `api` on "Partner Providers", switched on first when the organisation has
// it off; the tab once its list is read.
ProvidersTab *providersOf(ZezazocareNetworkScreen *network)
{
    ProvidersTab *tab = journey::openNetworkTab<ProvidersTab>(network, QStringLiteral("Partner Providers"), kWait);
    if (!tab)
        return nullptr;
    (void)QTest::qWaitFor([&] { return tab->providersTable() && tab->providersTable()->isVisible(); }, kWait);
    return tab->providersTable() ? tab : nullptr;
}

// The list's row of the journey's clinic, or -1.
int clinicRow(ProvidersTab *tab)
{
    return journey::rowOf(tab->providersTable(), [](const json::object &r) { return J(r)["legalEntityName"].str() == kClinic; });
}

// The provider detail the tab shows now, once its record is read.
ProviderDetail *openDetail(ProvidersTab *tab)
{
    ProviderDetail *detail = nullptr;
    (void)QTest::qWaitFor([&] {
        detail = tab->findChild<ProviderDetail *>();
        return detail && detail->isVisible() && shown(detail, QStringLiteral("statusBadge"));
    }, kWait);
    return detail && shown(detail, QStringLiteral("statusBadge")) ? detail : nullptr;
}

QString badgeText(QWidget *in, const QString &name)
{
    auto *badge = shown<QLabel>(in, name);
    return badge ? badge->text() : QString();
}

// Takes the status step `code` from the detail's buttons and waits for its toast.
void takeStep(ZezazocareNetworkScreen *network, ProviderDetail *detail, const QString &code, const QString &done)
{
    QPushButton *step = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((step = journey::pressable(detail, QStringLiteral("step-") + code)), kWait);
    journey::press(step);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), done, kWait);
}

// A day picked in the kit's date picker that opened over `over`.
void answerDayPicker(QWidget *over, const QDate &day)
{
    QDialog *picker = openDialog(over, kWait);
    QVERIFY(picker);
    picker->findChild<QCalendarWidget *>()->setSelectedDate(day);
    clickAsUser(dialogButton(picker, QStringLiteral("OK")));
}

} // namespace

class PartnerProvidersJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    void cleanup()
    {
        PlatformServices::setFilePicker(nullptr);
        ActAs::exit();
    }

    void onboardVerifyAndActivate()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        // The super admin in the window (her code step taken), the administrator beside her.
        QVERIFY2(session.signIn(QStringLiteral("platform.super.admin@demo.veltora.test")), qPrintable(session.failure()));
        std::unique_ptr<DesktopApi> adminApi = session.client(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(adminApi, qPrintable(session.failure()));
        const json::object context = journey::get(adminApi.get(), QStringLiteral("/api/network/provider-context"));
        const QString orgId = J(context)["organization"]["id"].str();
        const QString orgName = J(context)["organization"]["name"].str();
        QVERIFY2(!orgId.isEmpty(), "the administrator's organisation was not read");

        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/clinic-licence.pdf");
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
        }

        QString providerId;
        {
            // The administrator adds the clinic, an external partner.
            auto admin = journey::window<ZezazocareNetworkScreen>(QSize(1280, 800), adminApi.get());
            ProvidersTab *tab = providersOf(admin.get());
            QVERIFY2(tab, qPrintable(labelsIn(admin.get()).join(QStringLiteral(" | "))));
            journey::press(buttonWithText(tab, QStringLiteral("Add provider")));
            QDialog *add = journey::dialog(QStringLiteral("Add partner provider"));
            QVERIFY(add);
            journey::choose(shownIn<QComboBox>(add, QStringLiteral("relationship")), QStringLiteral("EXTERNAL"));
            journey::choose(shownIn<QComboBox>(add, QStringLiteral("providerType")), QStringLiteral("CLINIC"));
            journey::typeIn(shownIn<TextField>(add, QStringLiteral("legalName"))->lineEdit(), kClinic);
            journey::typeIn(shownIn<TextField>(add, QStringLiteral("tradingName"))->lineEdit(), QStringLiteral("Kansanga Eye Clinic"));
            QVERIFY(journey::showsPart(add, QStringLiteral("Facility licence")));
            journey::picture(add, QStringLiteral("network-provider-add.png"));
            journey::press(dialogButton(add, QStringLiteral("Create provider")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(admin.get()), QStringLiteral("Provider created"), kWait);
            // It lands on the new provider's detail, a draft.
            ProviderDetail *detail = openDetail(tab);
            QVERIFY(detail);
            QVERIFY(tab->openId());
            providerId = *tab->openId();
            QCOMPARE(badgeText(detail, QStringLiteral("statusBadge")), QStringLiteral("Draft"));

            // A location, the one the clinic works from.
            journey::press(shown<QPushButton>(detail, QStringLiteral("section-locations")));
            QPushButton *addLocation = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((addLocation = journey::pressable(detail, QStringLiteral("addLocation"))), kWait);
            journey::press(addLocation);
            QDialog *location = journey::dialog(QStringLiteral("Add location"));
            QVERIFY(location);
            journey::typeIn(shownIn<TextField>(location, QStringLiteral("location-locationName"))->lineEdit(), QStringLiteral("Kansanga main clinic"));
            journey::typeIn(shownIn<TextField>(location, QStringLiteral("location-addressLine1"))->lineEdit(), QStringLiteral("Plot 14 Ggaba Road"));
            journey::typeIn(shownIn<TextField>(location, QStringLiteral("location-cityOrDistrict"))->lineEdit(), QStringLiteral("Kampala"));
            journey::press(dialogButton(location, QStringLiteral("Save location")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(admin.get()), QStringLiteral("Location saved"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(journey::showsPart(detail, QStringLiteral("Kansanga main clinic")), kWait);

            // The facility licence, with its expiry date and its document.
            PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));
            journey::press(shown<QPushButton>(detail, QStringLiteral("section-credentials")));
            QPushButton *upload = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((upload = journey::pressable(detail, QStringLiteral("uploadCredential"))), kWait);
            journey::press(upload);
            QDialog *licence = journey::dialog(QStringLiteral("Upload credential"));
            QVERIFY(licence);
            QCOMPARE(shownIn<QComboBox>(licence, QStringLiteral("credentialTypeChoice"))->currentData().toString(), QStringLiteral("FACILITY_LICENCE"));
            journey::typeIn(shownIn<TextField>(licence, QStringLiteral("credentialNumber"))->lineEdit(), QStringLiteral("UMDPC/F/7781"));
            journey::typeIn(shownIn<TextField>(licence, QStringLiteral("issuingAuthority"))->lineEdit(), QStringLiteral("Uganda Medical and Dental Practitioners Council"));
            const QDate expiry = QDate::currentDate().addYears(1);
            journey::press(shownIn<QPushButton>(licence, QStringLiteral("expiryDate")));
            answerDayPicker(licence, expiry);
            QTRY_COMPARE_WITH_TIMEOUT(shownIn<QPushButton>(licence, QStringLiteral("expiryDate"))->text(),
                                      QStringLiteral("Expires ") + expiry.toString(Qt::ISODate), kWait);
            journey::press(shownIn<QPushButton>(licence, QStringLiteral("credentialFile")));
            QTRY_COMPARE_WITH_TIMEOUT(shownIn<QPushButton>(licence, QStringLiteral("credentialFile"))->text(), QStringLiteral("clinic-licence.pdf"), kWait);
            journey::press(dialogButton(licence, QStringLiteral("Upload")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(admin.get()), QStringLiteral("Credential uploaded – awaiting verification"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(shown(detail, QStringLiteral("viewCredential")), kWait);
            // Her organisation cannot review its own licence.
            QVERIFY(!shown(detail, QStringLiteral("reviewCredential")));

            // Submitted for review: the waiting line in the header, and the list says so.
            takeStep(admin.get(), detail, QStringLiteral("SUBMIT"), QStringLiteral("Submit for review done"));
            QTRY_COMPARE_WITH_TIMEOUT(badgeText(detail, QStringLiteral("statusBadge")), QStringLiteral("Application submitted"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(shown(detail, QStringLiteral("statusLine")), kWait);
            QCOMPARE(shownTextIn(detail, QStringLiteral("statusLine")),
                     QStringLiteral("Waiting for VELTORA platform verification. Your organisation cannot verify or activate its own provider profile."));
            QVERIFY(!shown(detail, QStringLiteral("step-START_REVIEW")));
            journey::picture(admin.get(), QStringLiteral("network-provider-detail.png"));
            journey::press(shown<QPushButton>(detail, QStringLiteral("allProviders")));
            QTRY_VERIFY_WITH_TIMEOUT(tab->providersTable() && tab->providersTable()->isVisible() && clinicRow(tab) >= 0, kWait);
            // The list read again after the step (what was read before shows meanwhile).
            QTRY_COMPARE_WITH_TIMEOUT(journey::cellText(tab->providersTable(), clinicRow(tab), 3), QStringLiteral("Application submitted"), kWait);
            QCOMPARE(journey::cellText(tab->providersTable(), clinicRow(tab), 5), QStringLiteral("0/1 valid"));
            // No decision panel and no review button for her.
            QVERIFY(!shown(tab, QStringLiteral("awaitingDecision")));
        }

        // Her own verify request for the licence is refused, and the licence still waits.
        Records listed;
        {
            auto read = settle(adminApi->sendBytes(ApiPath("/api/network/providers/{}/credentials", providerId)), kWait);
            QVERIFY(read.finished && !read.error);
            listed = jl(jsonDecodeBytes(*read.value));
        }
        QCOMPARE(listed.size(), size_t(1));
        const QString licenceId = J(listed.front())["id"].str();
        {
            json::object body{{"verificationMethod", "DOCUMENT_REVIEW"}};
            auto refused = settle(adminApi->sendJson(QStringLiteral("POST"), ApiPath("/api/network/provider-credentials/{}/verify", licenceId), true,
                                                     json::value(body)),
                                  kWait);
            QVERIFY(refused.finished);
            const auto error = refused.errorAs<ApiException>();
            QVERIFY2(error, "the verify request was not refused");
            QCOMPARE(error->status, 403);
        }

        // The super admin acts for the organisation: its network page, as its own staff see it.
        ActAs::enter(orgId, orgName);
        auto *network = session.open<ZezazocareNetworkScreen>(QStringLiteral("network"));
        QVERIFY2(network, "the network page is not offered while acting for the organisation");
        ProvidersTab *tab = providersOf(network);
        QVERIFY2(tab, qPrintable(labelsIn(network).join(QStringLiteral(" | "))));
        CardList *awaiting = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((awaiting = shown<CardList>(tab, QStringLiteral("awaitingRows"))) && cardOf(awaiting, providerId).isValid(), kWait);
        QCOMPARE(awaiting->spec().title(cardRecord(awaiting, providerId)), QStringLiteral("Kansanga Eye Clinic - Review not started"));

        // The licence verified from the queue.
        CardList *pending = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pending = shown<CardList>(tab, QStringLiteral("pendingCredentials"))) && cardOf(pending, licenceId).isValid(), kWait);
        journey::picture(network, QStringLiteral("network-providers-verifier.png"));
        pressCardButton(pending, licenceId, QStringLiteral("Review"));
        QDialog *review = journey::dialog(QStringLiteral("Review Facility licence"));
        QVERIFY(review);
        journey::typeIn(shownIn<TextField>(review, QStringLiteral("verificationSource"))->lineEdit(), QStringLiteral("Council's public register"));
        journey::press(dialogButton(review, QStringLiteral("Verify")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Credential verified"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!shown<CardList>(tab, QStringLiteral("pendingCredentials"))
                                     || !cardOf(shown<CardList>(tab, QStringLiteral("pendingCredentials")), licenceId).isValid(),
                                 kWait);

        // The application opened from the panel: start review, verify, activate.
        QTRY_VERIFY_WITH_TIMEOUT((awaiting = shown<CardList>(tab, QStringLiteral("awaitingRows"))) && cardOf(awaiting, providerId).isValid(), kWait);
        pressCardButton(awaiting, providerId, QStringLiteral("Review and decide"));
        ProviderDetail *detail = openDetail(tab);
        QVERIFY(detail);
        QCOMPARE(badgeText(detail, QStringLiteral("statusBadge")), QStringLiteral("Application submitted"));
        takeStep(network, detail, QStringLiteral("START_REVIEW"), QStringLiteral("Start review done"));
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(detail, QStringLiteral("statusBadge")), QStringLiteral("Under review"), kWait);
        takeStep(network, detail, QStringLiteral("VERIFY"), QStringLiteral("Verify provider done"));
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(detail, QStringLiteral("statusBadge")), QStringLiteral("Verified"), kWait);
        takeStep(network, detail, QStringLiteral("ACTIVATE"), QStringLiteral("Activate in network done"));
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(detail, QStringLiteral("statusBadge")), QStringLiteral("Active"), kWait);
        journey::picture(network, QStringLiteral("network-provider-activated.png"));

        // Back to the platform, as from the strip above the page.
        QPushButton *back = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((back = buttonWithText(session.home(), QStringLiteral("Back to the platform"))), kWait);
        clickAsUser(back);
        QTRY_VERIFY_WITH_TIMEOUT(!ActAs::current(), kWait);

        {
            // The administrator's list: active, its one required licence valid.
            auto admin = journey::window<ZezazocareNetworkScreen>(QSize(1280, 800), adminApi.get());
            ProvidersTab *own = providersOf(admin.get());
            QVERIFY2(own, qPrintable(labelsIn(admin.get()).join(QStringLiteral(" | "))));
            // The page as the network page holds it: it scrolls inside the window.
            journey::picture(admin.get(), QStringLiteral("network-providers.png"));
            journey::typeIn(fieldWithHint(own, QStringLiteral("Search name")), QStringLiteral("Kansanga Journey"));
            int row = -1;
            QTRY_VERIFY_WITH_TIMEOUT(own->providersTable() && own->providersTable()->model()->rowCount() == 1 && (row = clinicRow(own)) == 0, kWait);
            QCOMPARE(journey::cellText(own->providersTable(), row, 3), QStringLiteral("Active"));
            QCOMPARE(journey::cellText(own->providersTable(), row, 5), QStringLiteral("1/1 valid"));
        }

        QVERIFY2(session.stop(), qPrintable(session.failure()));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(PartnerProvidersJourney)
#include "tst_partner_providers_journey.moc"
