// Priced services and agreements across the network against the real program and stand-in with the
// demo data, each write read back where the other role sees it: the organisation's administrator
// adds a chest X-ray from the master catalogue to the main hospital's services at a typed fixed
// price and activates it; the institutional owner finds it active at that price in "Service
// Directory" filtered to the hospital. The administrator drafts an agreement for a clinic, uploads
// its main document and sends it; the owner finds it sent. The administrator makes an active
// agreement a condition of eligibility, and the owner's "Partner Providers" shows the clinic, whose
// agreement is not active yet, ineligible for want of one.
// With VELTORA_SCREENSHOT_DIR set to a folder, the pages are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "journeys/journey_steps.h"
#include "journeys/network_steps.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_agreements_tabs.h"
#include "screens/network/network_providers_tab.h"
#include "screens/network/provider_detail.h"
#include "screens/network/provider_services_panel.h"
#include "screens/network/service_directory_tab.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using journey::kWait;

namespace {

const QString kHospital = QStringLiteral("demo-npp-main");
const QString kXray = QStringLiteral("Chest X-ray");
const QString kClinic = QStringLiteral("Elgon Specialist Clinic");
const QString kReference = QStringLiteral("AGR-ELGON-JOURNEY-1");

// The offering of the X-ray at the main hospital in the panel's list, or null.
const json::object *xrayOffered(ProviderServicesPanel *panel)
{
    if (!panel->services())
        return nullptr;
    for (const json::object &o : *panel->services())
        if (J(o)["serviceName"].str() == kXray)
            return &o;
    return nullptr;
}

QString badgeText(QWidget *in, const QString &name)
{
    auto *badge = shown<QLabel>(in, name);
    return badge ? badge->text() : QString();
}

RecordsTable *tableIn(QWidget *in, const QString &name)
{
    auto *table = shown<RecordsTable>(in, name);
    return table && table->isVisible() ? table : nullptr;
}

} // namespace

class ServiceDirectoryJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    void cleanup() { PlatformServices::setFilePicker(nullptr); }

    void priceActivateContractAndRequire()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("org.admin@demo.veltora.test")), qPrintable(session.failure()));
        std::unique_ptr<DesktopApi> ownerApi = session.client(QStringLiteral("institutional.owner@demo.veltora.test"));
        QVERIFY2(ownerApi, qPrintable(session.failure()));
        auto *network = session.open<ZezazocareNetworkScreen>(QStringLiteral("network"));
        QVERIFY(network);

        // The administrator opens the main hospital from "Partner Providers", then its SERVICES.
        ProvidersTab *providers = journey::openNetworkTab<ProvidersTab>(network, QStringLiteral("Partner Providers"));
        QVERIFY2(providers, qPrintable(labelsIn(network).join(QStringLiteral(" | "))));
        const journey::RecordMatch hospital = [](const json::object &r) { return J(r)["id"].str() == kHospital; };
        QTRY_VERIFY_WITH_TIMEOUT(providers->providersTable() && journey::rowOf(providers->providersTable(), hospital) >= 0, kWait);
        journey::clickCell([&] { return providers->providersTable(); }, hospital, 0);
        ProviderDetail *detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = providers->findChild<ProviderDetail *>()) && detail->isVisible() && shown(detail, QStringLiteral("statusBadge")),
                                 kWait);
        journey::press(shown<QPushButton>(detail, QStringLiteral("section-services")));
        ProviderServicesPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = shown<ProviderServicesPanel>(detail, QStringLiteral("sv-") + kHospital)) && panel->services(), kWait);
        QVERIFY2(!xrayOffered(panel), "the demo hospital offers the X-ray already");

        // The X-ray from the master catalogue at a typed fixed price.
        QPushButton *add = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((add = journey::pressable(panel, QStringLiteral("addService"))), kWait);
        journey::press(add);
        QDialog *offer = journey::dialog(QStringLiteral("Add a service"));
        QVERIFY(offer);
        journey::choose(offer, QStringLiteral("catalogService"), kXray);
        QCOMPARE(shownIn<QComboBox>(offer, QStringLiteral("offerPricing"))->currentData().toString(), QStringLiteral("FIXED"));
        journey::typeIn(shownIn<TextField>(offer, QStringLiteral("offer-cashPrice"))->lineEdit(), QStringLiteral("52500"));
        journey::picture(offer, QStringLiteral("network-service-offer.png"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogButton(offer, QStringLiteral("Save"))->isEnabled(), kWait);
        journey::press(dialogButton(offer, QStringLiteral("Save")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Service added as draft"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(xrayOffered(panel), kWait);
        const QString offeringId = J(*xrayOffered(panel))["id"].str();
        QCOMPARE(J(*xrayOffered(panel))["status"].str(), QStringLiteral("DRAFT"));

        // Activated from its row.
        CardList *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<CardList>(panel, QStringLiteral("services"))) && cardOf(list, offeringId).isValid(), kWait);
        pressCardButton(list, offeringId, QStringLiteral("Activate"));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Service activated"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(xrayOffered(panel) && J(*xrayOffered(panel))["status"].str() == QLatin1String("ACTIVE"), kWait);
        journey::picture(network, QStringLiteral("network-services-panel.png"));

        {
            // The owner: "Service Directory" filtered to the hospital shows it active at that price.
            auto owner = journey::window<ZezazocareNetworkScreen>(QSize(1280, 800), ownerApi.get());
            ServiceDirectoryTab *directory = journey::openNetworkTab<ServiceDirectoryTab>(owner.get(), QStringLiteral("Service Directory"));
            QVERIFY2(directory, qPrintable(labelsIn(owner.get()).join(QStringLiteral(" | "))));
            journey::choose(directory, QStringLiteral("filter-providerId"), QStringLiteral("Main Hospital"));
            // The filtered list replaces the whole directory once its reply is in.
            const auto onlyHospital = [&] {
                RecordsTable *table = tableIn(directory, QStringLiteral("offerings"));
                if (!table || directory->filters().size() != 1 || !directory->rows())
                    return false;
                const Records &records = table->recordsModel()->records();
                return !records.empty()
                       && std::all_of(records.begin(), records.end(), [](const json::object &o) { return J(o)["providerId"].str() == kHospital; });
            };
            QTRY_VERIFY_WITH_TIMEOUT(onlyHospital(), kWait);
            QCOMPARE(directory->filters().front().first, QStringLiteral("providerId"));
            RecordsTable *offerings = tableIn(directory, QStringLiteral("offerings"));
            const int row = journey::rowOf(offerings, [&](const json::object &o) { return J(o)["id"].str() == offeringId; });
            QVERIFY2(row >= 0, "the X-ray is not in the hospital's directory");
            QCOMPARE(journey::cellText(offerings, row, 0), kXray);
            QCOMPARE(journey::cellText(offerings, row, 3), QStringLiteral("Active"));
            QCOMPARE(journey::cellText(offerings, row, 4), QStringLiteral("52,500 UGX"));
            journey::picture(owner.get(), QStringLiteral("network-service-directory.png"));
        }

        // The administrator drafts an agreement for the clinic, uploads its main document and sends it.
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/elgon-agreement.pdf");
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
        }
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));
        AgreementsTab *agreements = journey::openNetworkTab<AgreementsTab>(network, QStringLiteral("Provider Agreements"));
        QVERIFY2(agreements, qPrintable(labelsIn(network).join(QStringLiteral(" | "))));
        QTRY_VERIFY_WITH_TIMEOUT(agreements->summary() && journey::pressable(agreements, QStringLiteral("newAgreement")), kWait);
        journey::press(journey::pressable(agreements, QStringLiteral("newAgreement")));
        QDialog *create = journey::dialog(QStringLiteral("New agreement"));
        QVERIFY(create);
        journey::choose(create, QStringLiteral("agreementProvider"), kClinic);
        journey::typeIn(shownIn<TextField>(create, QStringLiteral("agreementReference"))->lineEdit(), kReference);
        QTRY_VERIFY_WITH_TIMEOUT(dialogButton(create, QStringLiteral("Create draft"))->isEnabled(), kWait);
        journey::press(dialogButton(create, QStringLiteral("Create draft")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Draft agreement created"), kWait);
        // The new draft's dialog opens by itself.
        QDialog *agreement = journey::dialog(kReference);
        QVERIFY(agreement);
        QCOMPARE(badgeText(agreement, QStringLiteral("agreementStatus")), QStringLiteral("Draft"));
        QVERIFY(!dialogButton(agreement, QStringLiteral("Send to partner"))->isEnabled());
        QPushButton *upload = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((upload = journey::pressable(agreement, QStringLiteral("upload-MAIN"))), kWait);
        journey::press(upload);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Main agreement uploaded"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(agreement, QStringLiteral("open-MAIN")), kWait);
        QPushButton *send = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((send = journey::pressable(agreement, QStringLiteral("action-send"))), kWait);
        journey::picture(agreement, QStringLiteral("network-agreement-draft.png"));
        journey::press(send);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Agreement sent to partner"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(agreement, QStringLiteral("agreementStatus")), QStringLiteral("Sent"), kWait);
        clickAsUser(dialogButton(agreement, QStringLiteral("Close")));

        const journey::RecordMatch drafted = [](const json::object &a) { return J(a)["agreementReference"].str() == kReference; };
        {
            // The owner finds it sent to the clinic.
            auto owner = journey::window<ZezazocareNetworkScreen>(QSize(1280, 800), ownerApi.get());
            AgreementsTab *own = journey::openNetworkTab<AgreementsTab>(owner.get(), QStringLiteral("Provider Agreements"));
            QVERIFY2(own, qPrintable(labelsIn(owner.get()).join(QStringLiteral(" | "))));
            int row = -1;
            QTRY_VERIFY_WITH_TIMEOUT(tableIn(own, QStringLiteral("agreements")) && (row = journey::rowOf(tableIn(own, QStringLiteral("agreements")), drafted)) >= 0,
                                     kWait);
            RecordsTable *table = tableIn(own, QStringLiteral("agreements"));
            QCOMPARE(journey::cellText(table, row, 1), kClinic);
            QCOMPARE(journey::cellText(table, row, 3), QStringLiteral("Sent"));
            journey::picture(owner.get(), QStringLiteral("network-agreements.png"));
        }

        // The administrator makes an active agreement a condition of eligibility.
        Switch *policy = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((policy = shown<Switch>(agreements, QStringLiteral("agreementPolicy"))) && policy->isEnabled(), kWait);
        QVERIFY(!policy->isChecked());
        clickAsUser(policy);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Agreements now required for eligibility"), kWait);

        {
            // The owner's "Partner Providers": the clinic, its agreement only sent, is ineligible.
            auto owner = journey::window<ZezazocareNetworkScreen>(QSize(1280, 800), ownerApi.get());
            ProvidersTab *list = journey::openNetworkTab<ProvidersTab>(owner.get(), QStringLiteral("Partner Providers"));
            QVERIFY2(list, qPrintable(labelsIn(owner.get()).join(QStringLiteral(" | "))));
            const journey::RecordMatch clinic = [](const json::object &r) { return J(r)["tradingName"].str() == kClinic; };
            int row = -1;
            QTRY_VERIFY_WITH_TIMEOUT(list->providersTable() && list->providersTable()->isVisible()
                                         && (row = journey::rowOf(list->providersTable(), clinic)) >= 0,
                                     kWait);
            QCOMPARE(journey::cellText(list->providersTable(), row, 3), QStringLiteral("Active"));
            QCOMPARE(journey::cellText(list->providersTable(), row, 4), QStringLiteral("Ineligible – agreement required"));
            // The hospital, whose partnership agreement is active, stays eligible.
            const int main = journey::rowOf(list->providersTable(), hospital);
            QVERIFY(main >= 0);
            QVERIFY2(!journey::cellText(list->providersTable(), main, 4).startsWith(QStringLiteral("Ineligible – agreement")),
                     qPrintable(journey::cellText(list->providersTable(), main, 4)));
            journey::picture(owner.get(), QStringLiteral("network-providers-policy.png"));
        }

        QVERIFY2(session.stop(), qPrintable(session.failure()));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(ServiceDirectoryJourney)
#include "tst_service_directory_journey.moc"
