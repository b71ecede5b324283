// Healthcare network benchmark, against the in-process fake backend, for each record count (1,000,
// 10,000 and 50,000 by default), the median over the runs of
//   - the practitioner register of that many practitioners: from the register's reply leaving the
//     backend to its rows painted; and one search keystroke (the register's search is the
//     backend's: the keystroke starts the read);
//   - the licensing tab's credential rows, with 300 affected appointments beside them: from the
//     summary's reply leaving the backend to the rows painted;
//   - the contracts tab of that many contracts: from the list's reply to the cards painted;
//   - the consent tab's access grants and its access log of that many entries, and the referrals
//     tab of that many referrals: from the list's reply to the cards painted; one referral search
//     keystroke;
//   - the care continuity tab with that many follow-ups in its first queue and 200 doctors to
//     choose from: from the queues' reply to the cards painted; one search keystroke;
//   - the partner providers tab of that many providers: from the list's reply to its rows and the
//     summary's tiles painted; one "Search name" keystroke; the credential review queue of that
//     many pending credentials: from its reply to the cards painted; and the listing readiness
//     panel of that many providers: from its reply to the card painted;
//   - a provider's services panel of that many offerings: from the list's reply to its cards
//     painted; one keystroke in its search (filtered in memory) with its counts and bulk buttons;
//   - the provider agreements tab of that many agreements: from the list's reply to its rows painted;
//   - a network settlement of that many lines: from its detail's reply to its dialog's lines painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_network [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_agreements_tabs.h"
#include "screens/network/network_consent_tab.h"
#include "screens/network/network_continuity_tab.h"
#include "screens/network/network_referrals_tab.h"
#include "screens/network/network_licensing_tabs.h"
#include "screens/network/network_listing_readiness.h"
#include "screens/network/network_provider_review.h"
#include "screens/network/network_providers_tab.h"
#include "screens/network/provider_services_panel.h"
#include "support/list_bench.h"
#include "screens/network/finance_settlements.h"
#include "support/finance_views_host.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace listbench;

namespace {

const char *kStatuses[] = {"DRAFT", "APPLICATION_SUBMITTED", "UNDER_REVIEW", "VERIFIED", "ACTIVE", "SUSPENDED"};

json::object practitioners(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "pr-" + std::to_string(i)},
                                    {"legalName", "Dr Practitioner " + std::to_string((i * 7919) % count)},
                                    {"email", "p" + std::to_string(i) + "@example.test"},
                                    {"specialty", i % 3 ? "Paediatrics" : "General practice"},
                                    {"employmentRelationship", "INDEPENDENT_CONTRACTOR"},
                                    {"networkStatus", kStatuses[i % 6]},
                                    {"pendingCredentials", i % 4}});
    return json::object{{"data", std::move(list)}};
}

json::object summary(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"practitionerId", "pr-" + std::to_string(i)},
                                    {"practitionerName", "Dr Practitioner " + std::to_string(i)},
                                    {"specialty", "Paediatrics"},
                                    {"credentialType", "ANNUAL_PRACTISING_LICENCE"},
                                    {"renewalPending", i % 7 == 0},
                                    {"expiryDate", "2027-01-31"},
                                    {"daysRemaining", (i % 120) - 30},
                                    {"eligibilityStatus", i % 5 ? "ELIGIBLE" : "INELIGIBLE"}});
    return json::object{{"cards", json::object{{"eligible", count}}}, {"rows", std::move(rows)}, {"specialties", json::array{"Paediatrics"}}};
}

QByteArray appointments(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ap-" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)},
                                    {"practitionerName", "Dr Practitioner 1"}, {"scheduledFor", "2026-12-20T09:30:00Z"},
                                    {"appointmentType", "FOLLOW_UP"}});
    return jsonio::serialize(json::value(std::move(list)));
}

QByteArray contracts(int count)
{
    static const char *statuses[] = {"DRAFT", "SENT", "ACTIVE", "SIGNED", "TERMINATED"};
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ct-" + std::to_string(i)}, {"contractReference", "PC-" + std::to_string(i)},
                                    {"status", statuses[i % 5]}, {"practitionerName", "Dr Practitioner " + std::to_string(i)},
                                    {"contractType", "INDEPENDENT_PRACTITIONER_AGREEMENT"}, {"remunerationModel", "PER_CONSULTATION"},
                                    {"effectiveDate", "2026-01-01"}, {"hasDocument", i % 2 == 0}});
    return jsonio::serialize(json::value(std::move(list)));
}

QByteArray agreementList(int count)
{
    static const char *statuses[] = {"DRAFT", "SENT", "ACTIVE", "EXPIRING", "TERMINATED"};
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ag-" + std::to_string(i)}, {"agreementReference", "NET-AGR-" + std::to_string(i)},
                                    {"providerName", "Partner clinic " + std::to_string(i % 500)}, {"status", statuses[i % 5]},
                                    {"agreementType", "NETWORK_PARTICIPATION_AGREEMENT"},
                                    {"expiryDate", i % 3 ? json::value("2027-03-31") : json::value(nullptr)}});
    return jsonio::serialize(json::value(std::move(list)));
}

QByteArray grants(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ag-" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)},
                                    {"granteeLabel", "Dr Practitioner " + std::to_string(i % 200)}, {"status", i % 3 ? "ACTIVE" : "REVOKED"},
                                    {"purpose", "TREATMENT"}, {"scopes", json::array{"PATIENT_DEMOGRAPHICS_MINIMUM", "LAB_RESULTS"}},
                                    {"expiresAt", "2027-01-31"}});
    return jsonio::serialize(json::value(std::move(list)));
}

QByteArray accessLog(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"createdAt", "2026-12-20T09:30:00Z"}, {"outcome", i % 4 ? "ALLOWED" : "DENIED"},
                                    {"patientName", "Patient " + std::to_string(i)}, {"granteeLabel", "Dr Practitioner 1"},
                                    {"eventType", "VIEWED"}, {"scope", "SUMMARY,LAB_RESULTS"},
                                    {"reasonCodes", i % 4 ? json::array{} : json::array{"NO_CONSENT"}}});
    return jsonio::serialize(json::value(std::move(list)));
}

json::object referrals(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "nr-" + std::to_string(i)}, {"reference", "NW-REF-" + std::to_string(i)},
                                    {"service", json::object{{"name", "MRI"}}}, {"status", i % 2 ? "ACCEPTED" : "SENT"},
                                    {"urgency", "ROUTINE"}, {"patient", json::object{{"name", "Patient " + std::to_string(i)}}},
                                    {"practitionerName", "Dr Practitioner 1"}, {"updatedAt", "2026-12-20T09:30:00Z"}});
    return json::object{{"counts", json::object{{"SENT", count / 2}, {"ACCEPTED", count - count / 2}}}, {"referrals", std::move(list)},
                        {"actionRequired", 0}};
}

json::object continuity(int count)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "fu-" + std::to_string(i)}, {"kind", "FOLLOW_UP"}, {"patientId", "pt-" + std::to_string(i)},
                                    {"patientName", "Patient " + std::to_string(i)}, {"patientCode", "P-" + std::to_string(i)},
                                    {"practitionerId", "dr-" + std::to_string(i % 200)}, {"practitionerName", "Dr Practitioner 1"},
                                    {"dueDate", "2026-12-20"}, {"since", "2026-12-01T08:00:00Z"}, {"label", "Follow-up needs a doctor"}});
    return json::object{{"sections", json::object{{"UNAVAILABLE_FOLLOW_UPS", std::move(rows)}}},
                        {"counts", json::object{{"UNAVAILABLE_FOLLOW_UPS", count}}},
                        {"policy", json::object{{"practitionerTransferAcceptanceRequired", false}}}};
}

QByteArray doctors(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "dr-" + std::to_string(i)}, {"name", "Dr Practitioner " + std::to_string(i)}, {"specialty", "Paediatrics"}});
    return jsonio::serialize(json::value(std::move(list)));
}

QByteArray providers(int count)
{
    static const char *statuses[] = {"DRAFT", "APPLICATION_SUBMITTED", "UNDER_REVIEW", "VERIFIED", "ACTIVE", "SUSPENDED", "EXPIRED"};
    static const char *types[] = {"HOSPITAL", "CLINIC", "LABORATORY", "PHARMACY", "IMAGING_CENTRE"};
    json::array list;
    for (int i = 0; i < count; ++i) {
        json::array actions;
        for (int a = 0; a < i % 3; ++a)
            actions.push_back(json::value(a ? "Add a location" : "Upload the facility licence"));
        list.push_back(json::object{{"id", "pv-" + std::to_string(i)},
                                    {"legalEntityName", "Partner Facility " + std::to_string((i * 7919) % count) + " Ltd"},
                                    {"tradingName", i % 2 ? json::value("Partner " + std::to_string(i)) : json::value(nullptr)},
                                    {"providerType", types[i % 5]},
                                    {"networkStatus", statuses[i % 7]},
                                    {"primaryLocation", json::object{{"locationName", "Main"}, {"cityOrDistrict", "Kampala"}}},
                                    {"locationCount", 1 + i % 3},
                                    {"eligibilityStatus", i % 4 ? "ELIGIBLE" : "INELIGIBLE_MISSING_CREDENTIAL"},
                                    {"requiredCredentials", json::object{{"valid", i % 2}, {"total", 1}}},
                                    {"licenceExpiry", json::object{{"expiryDate", "2027-01-31T00:00:00Z"}}},
                                    {"outstandingActions", std::move(actions)}});
    }
    return jsonio::serialize(json::value(std::move(list)));
}

QByteArray pendingCredentials(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "fc-" + std::to_string(i)},
                                    {"providerId", "pv-" + std::to_string(i)},
                                    {"providerName", "Partner Facility " + std::to_string(i) + " Ltd"},
                                    {"providerTradingName", i % 2 ? json::value("Partner " + std::to_string(i)) : json::value(nullptr)},
                                    {"credentialType", i % 3 ? "FACILITY_LICENCE" : "PHARMACY_LICENCE"},
                                    {"credentialNumber", "LIC-" + std::to_string(10000 + i)},
                                    {"expiryDate", "2027-06-30"},
                                    {"verificationStatus", "PENDING"}});
    return jsonio::serialize(json::value(std::move(list)));
}

json::object readiness(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"name", "Partner " + std::to_string(i)},
                                    {"listedPublicly", i % 3 == 0},
                                    {"blockers", i % 3 ? json::array{"Facility licence not verified"} : json::array{}}});
    return json::object{{"listedPublicly", (count + 2) / 3}, {"total", count}, {"providers", std::move(list)}};
}

json::object offerings(int count)
{
    static const char *statuses[] = {"ACTIVE", "DRAFT", "PENDING_APPROVAL", "INACTIVE", "REJECTED"};
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ps-" + std::to_string(i)},
                                    {"serviceName", "Service " + std::to_string((i * 7919) % count)},
                                    {"serviceCategory", i % 3 ? "RADIOLOGY" : "LABORATORY"},
                                    {"locationName", i % 2 ? "Main branch" : "Annex"},
                                    {"status", statuses[i % 5]},
                                    {"hasPendingChanges", i % 11 == 0},
                                    {"publicVisible", i % 2 == 0},
                                    {"acceptsRequests", i % 3 == 0},
                                    {"cashPrice", 15000 + i},
                                    {"currency", "UGX"},
                                    {"estimatedTurnaroundValue", 2},
                                    {"estimatedTurnaroundUnit", "HOURS"},
                                    {"eligibility", json::object{{"eligible", i % 4 != 0}}}});
    return json::object{{"data", std::move(list)}};
}

// The services panel's figures for every count.
int servicesPanel(const Args &a)
{
    for (const int count : a.counts) {
        std::vector<double> shown, keys;
        const json::object list = offerings(count);
        for (int run = 0; run < a.runs; ++run) {
            FakeBackend backend;
            backend.reply("GET", "/api/network/providers/h1/services", 200, list);
            backend.reply("GET", "/api/network/providers/h1/booking-participation", 200, json::object{{"acceptingBookings", true}});
            auto api = backend.makeApi();
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/network/providers/h1/services"), clock);
            ProviderServicesPanel panel(api.get(), QStringLiteral("h1"), {}, false);
            panel.resize(1280, 800);
            panel.show();
            auto *cards = panel.findChild<CardList *>(QStringLiteral("services"));
            if (!until([&] { return clock.isValid() && panel.services() && cards->recordsModel()->rowCount() == std::min(count, 100); }))
                return 1;
            panel.repaint();
            shown.push_back(ms(clock));
            auto *search = panel.findChild<TextField *>(QStringLiteral("serviceSearch"))->lineEdit();
            keys.push_back(keystroke(search, Qt::Key_1));
        }
        report(count, "services panel shown after its reply", shown);
        report(count, "one services search keystroke", keys);
    }
    return 0;
}

// A settlement of `count` lines, as its detail reads it.
json::object settlementDetail(int count)
{
    json::array lines;
    lines.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        lines.push_back(json::object{{"recordId", "r" + std::to_string(i)},
                                     {"serviceDate", "2026-02-24T12:00:00.000Z"},
                                     {"serviceName", "Abdominal ultrasound " + std::to_string(i)},
                                     {"referralReference", "NW-REF-" + std::to_string(7000 + i)},
                                     {"partnerAmount", std::to_string(45000 + i) + ".5"}});
    json::object settlement{{"id", "s1"}, {"reference", "NST-0001"}, {"providerName", "Mbale Regional Imaging Centre"}, {"currency", "UGX"},
                            {"status", "DRAFT"}, {"version", 1}, {"grossPayable", 1000}, {"netPayable", 1000}};
    return json::object{{"settlement", std::move(settlement)}, {"lines", std::move(lines)}, {"adjustments", json::array()},
                        {"payments", json::array()}, {"disputes", json::array()}};
}

// A settlement's dialog for every count: from the detail's reply to its lines painted.
int settlementLines(const Args &a)
{
    FinanceSettlements::registerView();
    for (const int count : a.counts) {
        std::vector<double> shown;
        const json::object detail = settlementDetail(count);
        for (int run = 0; run < a.runs; ++run) {
            FakeBackend backend;
            backend.reply("GET", "/api/network/finance/settlements/s1", 200, detail);
            backend.reply("GET", "/api/network/finance/settlements", 200, json::object{{"rows", json::array()}});
            auto api = backend.makeApi();
            FinanceViewsHost host(api.get());
            host.show();
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/network/finance/settlements/s1"), clock);
            spawn(&host, FinanceSettlements::_settlementDetail(host, QStringLiteral("s1")));
            RecordsTable *lines = nullptr;
            auto found = [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *table = top->findChild<RecordsTable *>(QStringLiteral("settlementLines")); table && table->isVisible())
                        lines = table;
                return lines && lines->model()->rowCount() == count;
            };
            if (!until([&] { return clock.isValid() && found(); }))
                return 1;
            lines->window()->repaint();
            shown.push_back(ms(clock));
            // Closed, the dialog reads the list behind it again: let that read end with its host.
            if (auto *dialog = qobject_cast<QDialog *>(lines->window()))
                dialog->reject();
            if (!until([&] { return !backend.requestsTo("GET", "/api/network/finance/settlements").isEmpty(); }))
                return 1;
            QTest::qWait(50);
        }
        report(count, "settlement lines shown after the detail's reply", shown);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    const QByteArray affected = appointments(300);
    const QByteArray doctorList = doctors(200);
    for (const int count : a.counts) {
        std::vector<double> shown, keystrokes, licensing, contractCards, grantCards, logCards, referralCards, referralKeys, continuityCards,
            continuityKeys, providerRows, providerKeys, queueCards, readinessCards, agreementRows;
        const QByteArray agreementsBytes = agreementList(count);
        const QByteArray pending = pendingCredentials(count);
        const QByteArray providerList = providers(count);
        const json::object ready = readiness(count);
        const json::object queues = continuity(count);
        const QByteArray grantList = grants(count);
        const QByteArray logList = accessLog(count);
        const json::object referralList = referrals(count);
        const json::object register_ = practitioners(count);
        const json::object monitored = summary(count);
        const QByteArray contractList = contracts(count);
        for (int run = 0; run < a.runs; ++run) {
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/status", 200, json::object{{"enabled", true}});
                backend.reply("GET", "/api/network/practitioners", 200, register_);
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/practitioners"), clock);
                ZezazocareNetworkScreen page(api.get());
                page.resize(1280, 800);
                page.show();
                auto *table = page.findChild<RecordsTable *>(QStringLiteral("practitioners"));
                if (!until([&] { return clock.isValid() && page.practitioners() && table->model()->rowCount() == count; }))
                    return 1;
                page.repaint();
                shown.push_back(ms(clock));
                auto *search = page.findChild<TextField *>(QStringLiteral("practitionerSearch"))->lineEdit();
                keystrokes.push_back(keystroke(search, Qt::Key_A));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/licensing/summary", 200, monitored);
                backend.reply("GET", "/api/network/policy", 200, json::object{{"contractRequired", false}, {"requirements", json::array{}}});
                backend.replyBytes("GET", "/api/network/affected-appointments", 200, affected, "application/json");
                backend.replyBytes("GET", "/api/network/reassign-options", 200, "[]", "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/licensing/summary"), clock);
                LicensingTab tab(api.get(), [](const QString &) {});
                tab.resize(1280, 800);
                tab.show();
                auto *table = tab.findChild<RecordsTable *>(QStringLiteral("credentials"));
                if (!until([&] { return clock.isValid() && table->model()->rowCount() == count; }))
                    return 1;
                tab.repaint();
                licensing.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                backend.replyBytes("GET", "/api/network/contracts", 200, contractList, "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/contracts"), clock);
                ContractsTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                if (!until([&] { return clock.isValid() && tab.cards()->recordsModel()->rowCount() == count; }))
                    return 1;
                tab.repaint();
                contractCards.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/consent-summary", 200, json::object{});
                backend.replyBytes("GET", "/api/network/access-grants", 200, grantList, "application/json");
                backend.replyBytes("GET", "/api/network/access-history", 200, logList, "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/access-grants"), clock);
                ConsentTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                // The list now shown: a replaced one stays hidden until its deletion.
                auto rows = [&tab] {
                    for (CardList *list : tab.findChildren<CardList *>(QStringLiteral("consentList")))
                        if (list->isVisible())
                            return list->recordsModel()->rowCount();
                    return -1;
                };
                if (!until([&] { return clock.isValid() && rows() == count; }))
                    return 1;
                tab.repaint();
                grantCards.push_back(ms(clock));
                QElapsedTimer logClock;
                startOnAnswer(backend, QStringLiteral("/api/network/access-history"), logClock);
                tab.switchView(QStringLiteral("audit"));
                if (!until([&] { return logClock.isValid() && tab.view() == QLatin1String("audit") && rows() == count; }))
                    return 1;
                tab.repaint();
                logCards.push_back(ms(logClock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/referrals", 200, referralList);
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/referrals"), clock);
                ReferralsTab tab(api.get(), std::nullopt);
                tab.resize(1280, 800);
                tab.show();
                auto cards = [&tab] {
                    for (CardList *list : tab.findChildren<CardList *>(QStringLiteral("referrals")))
                        if (list->isVisible())
                            return list->recordsModel()->rowCount();
                    return -1;
                };
                if (!until([&] { return clock.isValid() && cards() == count; }))
                    return 1;
                tab.repaint();
                referralCards.push_back(ms(clock));
                auto *search = tab.findChild<TextField *>(QStringLiteral("referralSearch"))->lineEdit();
                referralKeys.push_back(keystroke(search, Qt::Key_A));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/care-continuity", 200, queues);
                backend.replyBytes("GET", "/api/network/care-continuity/doctors", 200, doctorList, "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/care-continuity"), clock);
                ContinuityTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                if (!until([&] { return clock.isValid() && tab.rows() && tab.rows()->recordsModel()->rowCount() == count; }))
                    return 1;
                tab.repaint();
                continuityCards.push_back(ms(clock));
                auto *search = tab.findChild<TextField *>(QStringLiteral("continuitySearch"))->lineEdit();
                continuityKeys.push_back(keystroke(search, Qt::Key_A));
            }
            {
                FakeBackend backend;
                backend.replyBytes("GET", "/api/network/providers", 200, providerList, "application/json");
                backend.reply("GET", "/api/network/providers/summary", 200, json::object{{"total", count}, {"active", count / 7}});
                backend.reply("GET", "/api/network/provider-context", 200, json::object{{"canVerify", true}});
                backend.reply("GET", "/api/network/providers/listing-readiness", 200, json::object{{"total", 0}});
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/providers"), clock);
                ProvidersTab tab(api.get(), std::nullopt);
                tab.resize(1280, 800);
                tab.show();
                if (!until([&] { return clock.isValid() && tab.providersTable() && tab.providersTable()->model()->rowCount() == count; }))
                    return 1;
                tab.repaint();
                providerRows.push_back(ms(clock));
                auto *search = tab.findChild<TextField *>(QStringLiteral("providerSearch"))->lineEdit();
                providerKeys.push_back(keystroke(search, Qt::Key_A));
            }
            {
                FakeBackend backend;
                backend.replyBytes("GET", "/api/network/provider-credentials", 200, pending, "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/provider-credentials"), clock);
                QWidget host;
                WebKit hostKit(&host, api.get());
                ProviderReviewQueue queue(api.get(), true, [] {}, &hostKit);
                queue.resize(1280, 800);
                queue.show();
                auto cards = [&queue] {
                    for (CardList *list : queue.findChildren<CardList *>(QStringLiteral("pendingCredentials")))
                        if (list->isVisible())
                            return list->recordsModel()->rowCount();
                    return -1;
                };
                if (!until([&] { return clock.isValid() && cards() == count; }))
                    return 1;
                queue.repaint();
                queueCards.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/providers/listing-readiness", 200, ready);
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/providers/listing-readiness"), clock);
                ListingReadinessPanel panel(api.get());
                panel.resize(1280, 800);
                panel.show();
                if (!until([&] { return clock.isValid() && panel.readiness(); }))
                    return 1;
                panel.repaint();
                readinessCards.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/provider-agreements/summary", 200, json::object{{"active", count / 5}});
                backend.replyBytes("GET", "/api/network/provider-agreements", 200, agreementsBytes, "application/json");
                backend.replyBytes("GET", "/api/network/providers", 200, "[]", "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/provider-agreements"), clock);
                AgreementsTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                auto rows = [&tab] {
                    for (RecordsTable *table : tab.findChildren<RecordsTable *>(QStringLiteral("agreements")))
                        if (table->isVisible())
                            return table->model()->rowCount();
                    return -1;
                };
                if (!until([&] { return clock.isValid() && rows() == count; }))
                    return 1;
                tab.repaint();
                agreementRows.push_back(ms(clock));
            }
        }
        report(count, "practitioner register shown after its reply", shown);
        report(count, "one register search keystroke", keystrokes);
        report(count, "licensing credential rows shown (300 appointments)", licensing);
        report(count, "contracts shown after their reply", contractCards);
        report(count, "access grants shown after their reply", grantCards);
        report(count, "access log shown after its reply", logCards);
        report(count, "referrals shown after their reply", referralCards);
        report(count, "one referral search keystroke", referralKeys);
        report(count, "continuity follow-ups shown (200 doctors)", continuityCards);
        report(count, "one continuity search keystroke", continuityKeys);
        report(count, "partner providers shown after the list's reply (with its summary)", providerRows);
        report(count, "one \"Search name\" keystroke", providerKeys);
        report(count, "credential review queue shown after its reply", queueCards);
        report(count, "listing readiness shown after its reply", readinessCards);
        report(count, "provider agreements shown after the list's reply (with its summary)", agreementRows);
    }
    if (const int failed = servicesPanel(a))
        return failed;
    return settlementLines(a);
}
