// Healthcare network benchmark, against the in-process fake backend, for each record count (1,000,
// 10,000 and 50,000 by default), the median over the runs of
//   - the practitioner register of that many practitioners: from the register's reply leaving the
//     backend to its rows painted; and one search keystroke (the register's search is the
//     backend's: the keystroke starts the read);
//   - the licensing tab's credential rows, with 300 affected appointments beside them: from the
//     summary's reply leaving the backend to the rows painted;
//   - the contracts tab of that many contracts: from the list's reply to the cards painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_network [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_licensing_tabs.h"
#include "support/list_bench.h"

#include <QApplication>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    const QByteArray affected = appointments(300);
    for (const int count : a.counts) {
        std::vector<double> shown, keystrokes, licensing, contractCards;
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
        }
        report(count, "practitioner register shown after its reply", shown);
        report(count, "one register search keystroke", keystrokes);
        report(count, "licensing credential rows shown (300 appointments)", licensing);
        report(count, "contracts shown after their reply", contractCards);
    }
    return 0;
}
