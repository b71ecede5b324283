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
//   - the service directory's offerings view of that many offerings (a catalogue of 200 services
//     to filter by): from the list's reply, the last one, to its rows painted; one keystroke in its
//     "Search" box; its master catalogue of that many entries: from the catalogue's reply to its
//     rows painted, switches included.
//   - the finance tab's overview over that many financial records (25 a page, totals in three
//     currencies): one search keystroke (the keystroke starts the overview's read).
//   - the network bookings page with that many bookings and 200 service requests: from the last of
//     its three reads leaving the backend to the booking cards painted.
//   - a network settlement of that many lines: from its detail's reply to its dialog's lines painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_network [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/network/finance_settlements.h"
#include "screens/network/network_bookings_screen.h"
#include "screens/network/network_finance_tab.h"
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
#include "screens/network/service_directory_tab.h"
#include "support/finance_views_host.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace listbench;

namespace {

// Picked with i % 6 in practitioners(), so the two must change together.
const char *kStatuses[] = {"DRAFT", "APPLICATION_SUBMITTED", "UNDER_REVIEW", "VERIFIED", "ACTIVE", "SUSPENDED"};

// The register's reply: a "data" array in which the statuses repeat after six rows and the number
// of pending credentials after four.
json::object practitioners(int count)
{
    json::array list;
    // The factor 7919 scatters the names so that the reply does not arrive sorted: with 1,000
    // rows, rows 0, 1 and 2 are numbered 0, 919 and 838. As 7919 is prime and shares no factor
    // with counts such as 1,000, no number repeats. The product fits an int for i up to 271,181.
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

// The licensing summary's reply. Unlike the register it has no "data" wrapper: its rows stand
// beside the card figures and the list of specialties.
json::object summary(int count)
{
    json::array rows;
    // daysRemaining runs from -30 to 89 and then repeats: row 0 is 30 days past, row 30 is at 0
    // and row 119 at 89. It comes from i alone and has no tie to the fixed expiryDate.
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

// Returns bytes, not an object, because this reply is a bare array at the top level; main() hands
// it over through replyBytes() with the content type spelled out.
QByteArray appointments(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ap-" + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)},
                                    {"practitionerName", "Dr Practitioner 1"}, {"scheduledFor", "2026-12-20T09:30:00Z"},
                                    {"appointmentType", "FOLLOW_UP"}});
    return jsonio::serialize(json::value(std::move(list)));
}

// Also a bare array. Statuses repeat after five contracts, and even-numbered ones have a document.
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

// Providers repeat after 500 names, so 1,000 agreements give two per clinic. Agreements 0, 3, 6
// and so on carry a null expiryDate, so the table gets both dated and undated rows.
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

// One grant in three, beginning with the first, is REVOKED, and the grantees repeat after 200. The
// two scopes are the same throughout.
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

// The outcome and the reason codes test the same i % 4, so an entry has a reason exactly when it
// was denied: entry 0 is DENIED with NO_CONSENT, entries 1 to 3 are ALLOWED with an empty list.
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

// The counts are worked out separately from the rows: 1,000 referrals give 500 SENT and 500
// ACCEPTED in both.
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

// The rows go into one section, and its count uses the same key. practitionerId repeats after 200
// to fall within the ids that doctors(200) makes, dr-0 to dr-199, so a change to one number needs
// the other changed.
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

// Ids must keep the dr- prefix and numbering that continuity() refers to.
QByteArray doctors(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "dr-" + std::to_string(i)}, {"name", "Dr Practitioner " + std::to_string(i)}, {"specialty", "Paediatrics"}});
    return jsonio::serialize(json::value(std::move(list)));
}

// Seven statuses and five types have no common factor, so the pairs of status and type repeat only
// after 35 providers.
QByteArray providers(int count)
{
    static const char *statuses[] = {"DRAFT", "APPLICATION_SUBMITTED", "UNDER_REVIEW", "VERIFIED", "ACTIVE", "SUSPENDED", "EXPIRED"};
    static const char *types[] = {"HOSPITAL", "CLINIC", "LABORATORY", "PHARMACY", "IMAGING_CENTRE"};
    json::array list;
    for (int i = 0; i < count; ++i) {
        json::array actions;
        // Gives provider i between none and two actions: provider 0 has none, 1 has the licence
        // upload, and 2 has that followed by the location.
        for (int a = 0; a < i % 3; ++a)
            actions.push_back(json::value(a ? "Add a location" : "Upload the facility licence"));
        // Even-numbered providers have a null tradingName, leaving the legal name as the
        // provider's one name in the record.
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

// Every credential here is PENDING, so the rows differ by licence type, number and trading name
// but not by status.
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

// Providers 0, 3, 6 and so on are listed, which makes (count + 2) / 3 of them, rounded up by the
// added 2: for 1,000 that is 1002 / 3 = 334. The others each carry one blocker.
json::object readiness(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"name", "Partner " + std::to_string(i)},
                                    {"listedPublicly", i % 3 == 0},
                                    {"blockers", i % 3 ? json::array{"Facility licence not verified"} : json::array{}}});
    return json::object{{"listedPublicly", (count + 2) / 3}, {"total", count}, {"providers", std::move(list)}};
}

// The services panel's reply, wrapped in "data". The cycles have different lengths, so status,
// category, visibility and eligibility occur in many mixtures instead of moving together.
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
        // Built outside the runs, so making the test data is in no figure.
        const json::object list = offerings(count);
        for (int run = 0; run < a.runs; ++run) {
            // Backend, api and panel are made anew in each run and go out of scope in reverse
            // order, so the panel is destroyed while the api it was given still exists, and the
            // api before its backend.
            FakeBackend backend;
            backend.reply("GET", "/api/network/providers/h1/services", 200, list);
            backend.reply("GET", "/api/network/providers/h1/booking-participation", 200, json::object{{"acceptingBookings", true}});
            auto api = backend.makeApi();
            QElapsedTimer clock;
            // Armed before the panel exists, as the panel's reading of the list could otherwise be
            // answered before the clock is watching.
            startOnAnswer(backend, QStringLiteral("/api/network/providers/h1/services"), clock);
            ProviderServicesPanel panel(api.get(), QStringLiteral("h1"), {}, false);
            panel.resize(1280, 800);
            panel.show();
            auto *cards = panel.findChild<CardList *>(QStringLiteral("services"));
            // The list shows at most 100 cards to begin with, so 1,000 offerings are complete at
            // 100 rows while 60 would be complete at 60. Giving up on the wait returns 1, which
            // ends the whole program.
            if (!until([&] { return clock.isValid() && panel.services() && cards->recordsModel()->rowCount() == std::min(count, 100); }))
                return 1;
            // Forces the paint now, so the figure ends with the cards drawn and not merely with
            // the model filled.
            panel.repaint();
            shown.push_back(ms(clock));
            // TextField wraps the line edit, and keys have to go to the inner edit.
            auto *search = panel.findChild<TextField *>(QStringLiteral("serviceSearch"))->lineEdit();
            // Types after the list has been shown, so the filter works on the full set in memory
            // rather than on a list still loading.
            keys.push_back(keystroke(search, Qt::Key_1));
        }
        report(count, "services panel shown after its reply", shown);
        report(count, "one services search keystroke", keys);
    }
    return 0;
}

// The directory's offerings, as its list reply holds them.
QByteArray directoryOfferings(int count)
{
    static const char *statuses[] = {"ACTIVE", "DRAFT", "PENDING_APPROVAL", "INACTIVE", "REJECTED"};
    static const char *types[] = {"FIXED", "FROM", "PER_VISIT", "QUOTE_ONLY"};
    json::array list;
    // The directory's list spans providers too: clinics repeat after 500 names. Offerings 0, 4, 8
    // and so on are not eligible and give NO_PRICE as the reason; for the others the reasons stay
    // empty, since both fields test the same i % 4.
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "ps-" + std::to_string(i)}, {"serviceName", "Service " + std::to_string((i * 7919) % count)},
                                    {"serviceCategory", i % 3 ? "RADIOLOGY" : "LABORATORY"}, {"providerName", "Partner clinic " + std::to_string(i % 500)},
                                    {"locationName", i % 2 ? "Main branch" : "Annex"}, {"status", statuses[i % 5]}, {"hasPendingChanges", i % 11 == 0},
                                    {"acceptsRequests", i % 3 == 0}, {"pricingType", types[i % 4]}, {"cashPrice", 15000 + i}, {"currency", "UGX"},
                                    {"estimatedTurnaroundValue", 2}, {"estimatedTurnaroundUnit", "HOURS"},
                                    {"eligibility", json::object{{"eligible", i % 4 != 0}, {"reasons", i % 4 ? json::array() : json::array{"NO_PRICE"}}}}});
    return jsonio::serialize(json::value(std::move(list)));
}

// The master catalogue, as its reply holds it.
QByteArray catalogue(int count)
{
    json::array list;
    // The modulus is held at 1 or more, though with count 0 the loop body is not entered. Entries
    // 0, 9, 18 and so on are inactive, so the switches appear in both states.
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "sc-" + std::to_string(i)}, {"serviceCode", "SVC-" + std::to_string(i)},
                                    {"serviceName", "Service " + std::to_string((i * 7919) % std::max(count, 1))}, {"serviceType", "IMAGING"},
                                    {"serviceCategory", "RADIOLOGY"}, {"offeringCount", i % 7}, {"active", i % 9 != 0}});
    return jsonio::serialize(json::value(std::move(list)));
}

// The directory's figures for every count.
int serviceDirectory(const Args &a)
{
    // The filter list stays at 200 services whatever the count, so the offerings figure grows with
    // the offerings alone.
    const QByteArray smallCatalogue = catalogue(200);
    // Counts the rows of the visible table with this name; a hidden table is skipped. With none
    // visible the result is -1, which matches no count, so the wait simply goes on.
    const auto rowsOf = [](QWidget *tab, const QString &name) {
        for (RecordsTable *table : tab->findChildren<RecordsTable *>(name))
            if (table->isVisible())
                return table->model()->rowCount();
        return -1;
    };
    for (const int count : a.counts) {
        std::vector<double> shown, keys, entries;
        const QByteArray offered = directoryOfferings(count);
        const QByteArray listed = catalogue(count);
        for (int run = 0; run < a.runs; ++run) {
            {
                // The two measurements run in separate scopes, so the first tab, its api and its
                // backend are gone before the second set is made.
                FakeBackend backend;
                // The offerings answered last, once the start-up lists are in: timed from their reply.
                backend.replyBytes("GET", "/api/network/provider-services", 200, offered, "application/json").delay(500);
                backend.replyBytes("GET", "/api/network/service-catalog", 200, smallCatalogue, "application/json");
                backend.replyBytes("GET", "/api/network/providers", 200, "[]", "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/provider-services"), clock);
                ServiceDirectoryTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                // Waits for the full count: this table takes in the whole list, where the services
                // panel begins with 100 cards.
                if (!until([&] { return clock.isValid() && rowsOf(&tab, QStringLiteral("offerings")) == count; }))
                    return 1;
                tab.repaint();
                shown.push_back(ms(clock));
                auto *search = tab.findChild<TextField *>(QStringLiteral("directorySearch"));
                if (!search)
                    return 1;
                keys.push_back(keystroke(search->lineEdit(), Qt::Key_1));
            }
            {
                FakeBackend backend;
                // Empty this time, so that the offerings add next to nothing while the catalogue
                // is measured.
                backend.replyBytes("GET", "/api/network/provider-services", 200, "[]", "application/json");
                backend.replyBytes("GET", "/api/network/service-catalog", 200, listed, "application/json");
                backend.replyBytes("GET", "/api/network/providers", 200, "[]", "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                ServiceDirectoryTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                // Start-up reads the catalogue once too. This wait sees that first request and the
                // providers' one reach the backend, and with the short pause after it the clock
                // armed below is kept from starting on the start-up reply.
                if (!until([&] { return tab.rows() && backend.requestsTo("GET", "/api/network/service-catalog").size() == 1 && backend.requestsTo("GET", "/api/network/providers").size() == 1; }))
                    return 1;
                QTest::qWait(50); // the start-up lists applied
                startOnAnswer(backend, QStringLiteral("/api/network/service-catalog"), clock);
                // Switching the view makes the tab read the catalogue a second time, and it is
                // that reply which starts the clock.
                tab.setView(QStringLiteral("catalog"));
                if (!until([&] { return clock.isValid() && rowsOf(&tab, QStringLiteral("catalog")) == count; }))
                    return 1;
                tab.repaint();
                entries.push_back(ms(clock));
            }
        }
        report(count, "directory offerings shown after their reply", shown);
        report(count, "one directory \"Search\" keystroke", keys);
        report(count, "master catalogue shown after its reply", entries);
    }
    return 0;
}

// The finance overview's search keystroke for every count of records.
int financeOverview(const Args &a)
{
    // No clock is armed here: the keystroke is the single thing timed, and loading the tab is
    // preparation.
    for (const int count : a.counts) {
        std::vector<double> keys;
        json::array totals;
        // Some amounts are sent as text with decimals and others as plain numbers, so the overview
        // has to read both kinds. services is a whole-number third: 333 for 1,000 records.
        for (const char *currency : {"UGX", "USD", "KES"})
            totals.push_back(json::object{{"currency", currency}, {"services", count / 3}, {"gross", "1250000.50"}, {"patient", 1000000},
                                          {"thirdParty", "250000.50"}, {"collected", 900000}, {"outstanding", 350000}, {"partnerPayable", 1000000},
                                          {"settled", 400000}, {"unsettled", 600000}, {"claimsPending", 3}, {"claimsRejected", 1}});
        const json::object summary{{"settlementsAwaitingApproval", 2}, {"openDisputes", 1}, {"unattributedCompleted", 4}, {"totals", totals}};
        json::array rows;
        // A page holds at most 25 rows, while total carries the full count, so from 25 records
        // upwards the table keeps its size and the count shows in the figures alone.
        for (int i = 0; i < std::min(count, 25); ++i)
            rows.push_back(json::object{{"id", "nfr-" + std::to_string(i)}, {"serviceDate", "2026-03-01T10:00:00Z"},
                                        {"serviceName", "Service " + std::to_string(i)}, {"patientName", "Patient " + std::to_string(i)},
                                        {"providerName", "Partner " + std::to_string(i % 7)}, {"currency", i % 3 ? "UGX" : "USD"},
                                        {"grossAmount", 150000 + i}, {"paymentStatus", "PARTIALLY_PAID"}, {"payableStatus", "ACCRUED"},
                                        {"claimStatus", "SUBMITTED"}, {"reconciliation", "MATCHED"}});
        const json::object page{{"rows", rows}, {"total", count}};
        for (int run = 0; run < a.runs; ++run) {
            FakeBackend backend;
            backend.reply("GET", "/api/network/finance/summary", 200, summary);
            backend.reply("GET", "/api/network/finance/transactions", 200, page);
            backend.replyBytes("GET", "/api/network/providers", 200, "[]", "application/json");
            auto api = backend.makeApi();
            FinanceTab tab(api.get());
            tab.resize(1280, 800);
            tab.show();
            // Looked up afresh on every poll, because the table may not exist yet or may be
            // replaced while the tab loads; the wait tests for null first.
            auto table = [&tab] { return tab.findChild<RecordsTable *>(QStringLiteral("financeRecords")); };
            if (!until([&] { return table() && table()->model()->rowCount() == std::min(count, 25); }))
                return 1;
            tab.repaint();
            auto *search = tab.findChild<TextField *>(QStringLiteral("financeSearch"))->lineEdit();
            keys.push_back(keystroke(search, Qt::Key_A));
        }
        report(count, "one finance overview search keystroke", keys);
    }
    return 0;
}

json::object networkBookings(int count)
{
    const char *statuses[] = {"REQUESTED", "ACCEPTED", "CHECKED_IN", "CANCELLED", "NO_SHOW"};
    json::array list;
    for (int i = 0; i < count; ++i) {
        // One value goes into both status and bookingStatus, so the two fields agree in every
        // booking.
        const char *status = statuses[i % 5];
        list.push_back(json::object{{"id", "bk-" + std::to_string(i)}, {"reference", "NW-BK-" + std::to_string(20000 + i)},
                                    {"status", status}, {"bookingStatus", status}, {"scheduledFor", "2026-12-20T09:30:00Z"},
                                    {"requester", json::object{{"firstName", "Patient"}, {"lastName", std::to_string(i)}, {"phone", "0772000000"}}},
                                    {"practitioner", json::object{{"name", "Dr Practitioner 1"}}}, {"site", "Main"}, {"reason", "Review"},
                                    {"rescheduleCount", i % 3}});
    }
    return json::object{{"bookings", std::move(list)}};
}

// Requests alternate between waiting for review and having a quotation sent, yet each carries an
// estimate of 150,000 and one open quotation of 160,000, so the page has the same amount to read
// from each.
json::object serviceRequests(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "sr-" + std::to_string(i)}, {"status", i % 2 ? "QUOTATION_SENT" : "PENDING_HOSPITAL_REVIEW"},
                                    {"service", "Ambulance transfer"}, {"pricingLabel", "On request"}, {"pricingType", "QUOTE"},
                                    {"reference", "SR-" + std::to_string(i)}, {"scheduledFor", "2026-12-20T09:30:00Z"},
                                    {"patient", json::object{{"firstName", "Patient"}, {"lastName", std::to_string(i)}}},
                                    {"details", json::object{{"pickupAddress", "Ntinda"}, {"destinationAddress", "Mulago"}}},
                                    {"estimate", json::object{{"amount", 150000}, {"currency", "UGX"}}},
                                    {"quotations", json::array{json::object{{"totalAmount", 160000}, {"currency", "UGX"}, {"revision", 1}, {"status", "OPEN"}}}}});
    return json::object{{"requests", std::move(list)}};
}

int bookingsPage(const Args &a)
{
    // Fixed at 200 for the different booking counts, so the figures differ by the bookings alone.
    const json::object requests = serviceRequests(200);
    for (const int count : a.counts) {
        std::vector<double> shown;
        const json::object list = networkBookings(count);
        for (int run = 0; run < a.runs; ++run) {
            FakeBackend backend;
            backend.reply("GET", "/api/network-bookings", 200, list);
            backend.reply("GET", "/api/network-bookings/participation", 200,
                          json::object{{"status", "ACCEPTED"}, {"acceptingBookings", true}, {"networkEnabled", true}});
            backend.reply("GET", "/api/service-requests", 200, requests);
            auto api = backend.makeApi();
            QElapsedTimer clock;
            // The clock follows the service requests, not the bookings, because that read is the
            // last of the page's three; the wait then looks for the booking cards.
            startOnAnswer(backend, QStringLiteral("/api/service-requests"), clock);
            NetworkBookingsScreen page(api.get(), QStringLiteral("RECEPTION"), [] {});
            page.resize(1280, 800);
            page.show();
            // Bookings and requests arrive separately, so the clock can be running while the
            // booking cards are still missing; the row count closes that gap.
            if (!until([&] { return clock.isValid() && page.bookingCards()->recordsModel()->rowCount() == count; }))
                return 1;
            page.repaint();
            shown.push_back(ms(clock));
        }
        report(count, "network bookings shown after their reads (200 service requests)", shown);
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
    // The three empty lists leave the lines as the one part of the dialog that grows with count.
    return json::object{{"settlement", std::move(settlement)}, {"lines", std::move(lines)}, {"adjustments", json::array()},
                        {"payments", json::array()}, {"disputes", json::array()}};
}

// A settlement's dialog for every count: from the detail's reply to its lines painted.
int settlementLines(const Args &a)
{
    // Registered once, before the first host is made, since the registration serves the runs that
    // follow.
    FinanceSettlements::registerView();
    for (const int count : a.counts) {
        std::vector<double> shown;
        const json::object detail = settlementDetail(count);
        for (int run = 0; run < a.runs; ++run) {
            FakeBackend backend;
            backend.reply("GET", "/api/network/finance/settlements/s1", 200, detail);
            // The list is answered as well, since closing the dialog reads it again.
            backend.reply("GET", "/api/network/finance/settlements", 200, json::object{{"rows", json::array()}});
            auto api = backend.makeApi();
            FinanceViewsHost host(api.get());
            host.show();
            QElapsedTimer clock;
            startOnAnswer(backend, QStringLiteral("/api/network/finance/settlements/s1"), clock);
            // Starts the detail's coroutine without waiting for it; it goes on as events are
            // processed inside the wait below, with host as its context. The host lives on this
            // stack frame, so the coroutine has to be finished before the run ends.
            spawn(&host, FinanceSettlements::_settlementDetail(host, QStringLiteral("s1")));
            RecordsTable *lines = nullptr;
            // The dialog is a window of its own, so the search goes through the application's
            // top-level widgets and not through host. A table that is still hidden does not count,
            // and lines keeps the match for the repaint.
            auto found = [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *table = top->findChild<RecordsTable *>(QStringLiteral("settlementLines")); table && table->isVisible())
                        lines = table;
                return lines && lines->model()->rowCount() == count;
            };
            if (!until([&] { return clock.isValid() && found(); }))
                return 1;
            // Repaints the whole dialog, not just the table, and is timed before the dialog is
            // closed.
            lines->window()->repaint();
            shown.push_back(ms(clock));
            // Closed, the dialog reads the list behind it again: let that read end with its host.
            if (auto *dialog = qobject_cast<QDialog *>(lines->window()))
                dialog->reject();
            if (!until([&] { return !backend.requestsTo("GET", "/api/network/finance/settlements").isEmpty(); }))
                return 1;
            // The wait above sees the list's request arrive; this pause gives its reply time to be
            // applied before the host, the api and the backend are destroyed.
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
    // These two lists keep their size whatever the count, so they are made once.
    const QByteArray affected = appointments(300);
    const QByteArray doctorList = doctors(200);
    for (const int count : a.counts) {
        // Declared inside the loop, so the times of one count do not mix with those of the next.
        std::vector<double> shown, keystrokes, licensing, contractCards, grantCards, logCards, referralCards, referralKeys, continuityCards,
            continuityKeys, providerRows, providerKeys, queueCards, readinessCards, agreementRows;
        // From here to the run loop the replies are prepared once per count and reused by the
        // runs, which keeps their making out of the timings and gives the runs the same data.
        const QByteArray agreementsBytes = agreementList(count);
        const QByteArray pending = pendingCredentials(count);
        const QByteArray providerList = providers(count);
        const json::object ready = readiness(count);
        const json::object queues = continuity(count);
        const QByteArray grantList = grants(count);
        const QByteArray logList = accessLog(count);
        const json::object referralList = referrals(count);
        // The underscore is needed because register is a reserved word in C++.
        const json::object register_ = practitioners(count);
        const json::object monitored = summary(count);
        const QByteArray contractList = contracts(count);
        // Each run goes through ten blocks, one per view. A block has its own backend, api, clock
        // and widget, and closing its scope destroys them, so one view's work or pending reads do
        // not run on into the next measurement. A wait that gives up returns 1 at once, before
        // this count's figures are printed.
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
                // Found once, before the wait: the table exists as soon as the page is built, and
                // the model behind it fills when the reply comes.
                auto *table = page.findChild<RecordsTable *>(QStringLiteral("practitioners"));
                // An empty table has 0 rows from the start, so the clock and practitioners() are
                // tested too: they tell a loaded register from one still waiting.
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
                // Follows the summary, not the 300 appointments. The wait looks at the credential
                // rows alone; the appointments can add to the figure through the work they cause
                // on the same thread.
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
                // The model holds the full number of contracts without paging, so it can be
                // compared with count directly.
                if (!until([&] { return clock.isValid() && tab.cards()->recordsModel()->rowCount() == count; }))
                    return 1;
                tab.repaint();
                contractCards.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                backend.reply("GET", "/api/network/consent-summary", 200, json::object{});
                backend.replyBytes("GET", "/api/network/access-grants", 200, grantList, "application/json");
                // Both replies are set up at the start because one tab shows both; it opens on the
                // grants, and the log is shown after the switch below.
                backend.replyBytes("GET", "/api/network/access-history", 200, logList, "application/json");
                auto api = backend.makeApi();
                QElapsedTimer clock;
                startOnAnswer(backend, QStringLiteral("/api/network/access-grants"), clock);
                ConsentTab tab(api.get());
                tab.resize(1280, 800);
                tab.show();
                // The list now shown: a replaced one stays hidden until its deletion.
                auto rows = [&tab] {
                    // Gives -1 while no list is visible, which cannot equal count, so a moment
                    // between two lists does not end the wait.
                    for (CardList *list : tab.findChildren<CardList *>(QStringLiteral("consentList")))
                        if (list->isVisible())
                            return list->recordsModel()->rowCount();
                    return -1;
                };
                if (!until([&] { return clock.isValid() && rows() == count; }))
                    return 1;
                tab.repaint();
                grantCards.push_back(ms(clock));
                // A second clock, armed ahead of the switch, because the first has already run for
                // the grants.
                QElapsedTimer logClock;
                startOnAnswer(backend, QStringLiteral("/api/network/access-history"), logClock);
                tab.switchView(QStringLiteral("audit"));
                // Grants and log entries are equally many, so the row count alone would already be
                // met by the grants on show. The started clock and the view's name are tested to
                // tell the two apart.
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
                // Looks the list up by name on each poll and takes the visible one, since the tab
                // may hold a replaced list that is still waiting to be deleted.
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
                // The time for the cards is stored before the key is typed, so the two figures do
                // not overlap.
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
                // rows() is a pointer, tested before its model is read because the list may not be
                // there while the queues load.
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
                // The summary, the context and the readiness are answered with small objects, so
                // the provider list makes up nearly all of the data read here.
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
                // The queue takes a pointer to a WebKit that belongs to another widget. Host and
                // kit are declared before the queue, so they outlive it.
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
                // The panel shows one card, not a row per provider, so there is no row count to
                // compare; readiness() being set is the sign that the reply has been read.
                if (!until([&] { return clock.isValid() && panel.readiness(); }))
                    return 1;
                panel.repaint();
                readinessCards.push_back(ms(clock));
            }
            {
                FakeBackend backend;
                // A fifth of the agreements are ACTIVE, as in agreementList(): 200 for 1,000.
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
        // Reports come after the last run of this count, when each vector holds one time per run.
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
    // The remaining parts loop over the counts themselves, so they start when the blocks above
    // have been through them all. A result other than 0 skips the parts after it and becomes the
    // exit code.
    if (const int failed = servicesPanel(a))
        return failed;
    if (const int failed = serviceDirectory(a))
        return failed;
    if (const int failed = financeOverview(a))
        return failed;
    if (const int failed = bookingsPage(a))
        return failed;
    return settlementLines(a);
}
