// Payer desk benchmark, against the in-process fake backend, for each record count (1,000, 10,000
// and 50,000 by default), the median over the runs of
//   - that many patient wallets, from their reply leaving the backend to the wallet table
//     painted, and one search keystroke;
//   - that many members of one scheme, from the reply to the member table painted;
//   - that many unclaimed portions, from the reply to the new-claim dialog's list painted, and a
//     select-all;
//   - that many antenatal accounts, from the reply to their table painted, and one search keystroke;
//   - one keystroke in the scheme picker's search over that many schemes;
//   - a page of 200 custom fees, from the reply to the table painted, and one search keystroke
//     (the load it starts, not its answer);
//   - a group account with a statement of 5,000 entries, and a wallet history of 2,000, from the
//     reply to their tables painted.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_insurance [runs] [count ...]
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/insurance/custom_fees_screen.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/group_accounts.h"
#include "screens/accounts/wallet_accounts.h"
#include "screens/insurance/scheme_claims_tab.h"
#include "screens/insurance/scheme_memberships_tab.h"
#include "screens/insurance/schemes_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace listbench;

namespace {

std::string n(int i) { return std::to_string(i); }

// Every seventh balance is negative and every third wallet has a credit limit: wallet 0 holds
// -1000 with a limit of 50000, wallet 1 holds 1001 with none. Balances repeat their size after
// 90,000 rows.
json::array wallets(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"patientId", "p" + n(i)}, {"balance", (i % 7 == 0 ? -1 : 1) * (1000 + i % 90000)}, {"creditLimit", i % 3 ? 0 : 50000},
                                    {"patient", json::object{{"firstName", "Patient"}, {"lastName", "Number " + n(i)}, {"patientCode", "PT-" + n(10000 + i)},
                                                             {"phone", "+2567" + n(10000000 + i)}}}});
    return list;
}

// The ids run from s0. `main` works with s1 throughout, so a count must be at least 2 for that
// scheme to be in the list.
json::array schemesList(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "s" + n(i)}, {"name", "Scheme " + n(i)}, {"type", "INSURER"}, {"isActive", true}});
    return list;
}

// The three states take turns, so the table has a mix of them at every size: m0 is active, m1
// suspended, m2 expired and m3 active again.
json::array members(int count)
{
    json::array list;
    const char *states[] = {"ACTIVE", "SUSPENDED", "EXPIRED"};
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "m" + n(i)}, {"patientId", "patient-" + n(i)}, {"memberNo", "M-" + n(i)}, {"status", states[i % 3]}});
    return list;
}

// Each portion is 999.5 below its invoice total, so row 0 claims 4000.5 of 5000. The half makes
// every amount fractional.
json::array unclaimed(int count)
{
    json::array list;
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"invoice_id", "inv" + n(i)}, {"invoice_number", "INV-" + n(i)}, {"patient_name", "Patient " + n(i)},
                                    {"invoice_date", "2026-03-02T09:00:00Z"}, {"total_amount", 5000 + i}, {"portion_amount", 4000.5 + i}});
    return list;
}

// The reply holds 200 rows but gives a total of 1,000, as one page of a longer list would. Its
// size does not follow the record count.
json::object fees()
{
    json::array list;
    for (int i = 0; i < 200; ++i)
        list.push_back(json::object{{"id", "f" + n(i)}, {"sourceType", i % 2 ? "ACCOUNT" : "INSURANCE"}, {"accountName", "Account"},
                                    {"insuranceName", "Insurer"}, {"itemCode", "T" + n(i)}, {"itemName", "Item " + n(i)},
                                    {"itemCategory", "Test"}, {"customFee", 1000 + i}, {"currency", "Uganda Shs."}});
    return json::object{{"customFees", std::move(list)}, {"total", 1000}};
}

// Every third entry, starting with the first, is a deposit of 9000 with an empty invoice number;
// the others are charges of -2500.5 with one. `balanceAfter` simply rises by 1 per row and is not
// a running sum of the amounts.
json::object groupAccount(int entries)
{
    json::array statement;
    for (int i = 0; i < entries; ++i)
        statement.push_back(json::object{{"type", i % 3 ? "CHARGE" : "DEPOSIT"}, {"amount", i % 3 ? -2500.5 : 9000}, {"createdAt", "2026-03-02T09:00:00Z"},
                                         {"invoiceNumber", i % 3 ? "INV-" + n(i) : ""}, {"reference", "R-" + n(i)}, {"patientName", "Patient " + n(i)},
                                         {"balanceAfter", 1000 + i}, {"performerName", "Cashier"}});
    json::array people;
    for (int i = 0; i < 12; ++i)
        people.push_back(json::object{{"patientId", "p" + n(i)}, {"patient", json::object{{"firstName", "Member"}, {"lastName", n(i)}}}});
    return json::object{{"id", "g1"}, {"name", "Large Employer"}, {"type", "CORPORATE"}, {"status", "ACTIVE"}, {"balance", -50000},
                        {"creditLimit", 1000000}, {"members", std::move(people)}, {"transactions", std::move(statement)}};
}

// Payments and deposits alternate, and only every fifth entry has a reference, so the table meets
// both filled and empty cells.
json::array walletHistory(int entries)
{
    json::array list;
    for (int i = 0; i < entries; ++i)
        list.push_back(json::object{{"type", i % 2 ? "PAYMENT" : "DEPOSIT"}, {"amount", 1000 + i}, {"createdAt", "2026-03-02T09:00:00Z"},
                                    {"description", "Entry " + n(i)}, {"reference", i % 5 ? "" : "R-" + n(i)}});
    return list;
}

// Antenatal accounts with their mothers, due dates near and far, and balances either side of 0.
json::array ancAccounts(int count)
{
    json::array list;
    // Months run from 01 to 09 and days from 10 to 19, so each due date is a real one: row 0 gives
    // 2026-01-10 and row 17 gives 2026-09-17. Balances step from -50000 to 100000 over seven rows
    // and are exactly 0 when `i % 7` is 2.
    for (int i = 0; i < count; ++i)
        list.push_back(json::object{{"id", "anc" + n(i)}, {"name", "ANC — Mother " + n(i)}, {"status", i % 9 ? "ACTIVE" : "SUSPENDED"},
                                    {"linkedPatientId", "m" + n(i)},
                                    {"patient", json::object{{"id", "m" + n(i)}, {"firstName", "Mother" + n(i)}, {"lastName", "Nakato"},
                                                             {"phone", "+2567720" + n(10000 + i)}}},
                                    {"dueDate", "2026-0" + n(1 + i % 9) + "-1" + n(i % 10)}, {"balance", (i % 7) * 25000 - 50000},
                                    {"txCount", i % 12}, {"ancPackageName", "ANC Package 1"}, {"ancPackageAmount", 300000}});
    return list;
}

// Starts `act`, waits for `done`, then paints `screen`; the time on `clock`, started as the
// watched reply left the backend.
double shown(QWidget *screen, QElapsedTimer &clock, const std::function<void()> &act, const std::function<bool()> &done)
{
    // The clock is shared by several measurements and may still be valid from the last one. It is
    // cleared before `act`, so that only a reply sent after this point can satisfy the wait.
    clock.invalidate();
    act();
    // `done` is asked only once the clock is valid, so a table still on show from earlier cannot
    // end the wait before the reply has left.
    until([&] { return clock.isValid() && done(); });
    // Paints the whole top-level window, since `screen` may be a child inside one.
    screen->window()->repaint();
    return ms(clock);
}

// Times work that has no reply to wait for: `act` itself and one pass over the events it queued.
// Reading nanoseconds keeps the fraction of a millisecond that a single key may need: 250,000 ns
// becomes 0.25.
double handled(const std::function<void()> &act)
{
    QElapsedTimer clock;
    clock.start();
    act();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Passes over tables of that name on tabs that are not showing. Null lets the `done` conditions
// below keep waiting until the table has been built and shown.
RecordsTable *tableNamed(QWidget *in, const QString &name)
{
    for (auto *t : in->findChildren<RecordsTable *>(name))
        if (t->isVisible())
            return t;
    return nullptr;
}

// Takes the first visible dialog without checking which one it is. This works because `main`
// closes each dialog before it opens the next; with two open, the wrong one could be returned.
QDialog *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Args a = args(argc, argv);
    for (const int count : a.counts) {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, json::object{{"data", json::array{json::object{{"id", "s1"}, {"name", "Main"}}}}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, json::array());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 200, wallets(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes"), 200, schemesList(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes/s1/memberships"), 200, members(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/claims/by-scheme/s1"), 200, json::array());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes/s1/unclaimed-invoices"), 200, unclaimed(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees/accounts"), 200, json::array());
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/custom-fees"), 200, fees());
        // The statement and the wallet history have fixed sizes, so their timings should be much
        // the same under every record count.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/g1"), 200, groupAccount(5000));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/patients/p0/wallet/transactions"), 200, walletHistory(2000));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts"), 200, ancAccounts(count));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-packages*"), 200, json::object{{"data", json::array()}});
        auto api = backend.makeApi();

        QElapsedTimer clock;
        // One list per reported line. Each run adds one sample to each of them.
        std::vector<double> wal, walKey, mem, unc, all, fee, feeKey, pickKey, statement, history, anc, ancKey;
        for (int r = 0; r < a.runs; ++r) {
            {
                // In a scrolling page, as the finance screen's Group Accounts tab holds it.
                QScrollArea page;
                // Makes the panel follow the size of the scroll area instead of keeping its own.
                page.setWidgetResizable(true);
                auto *owned = new AccountsPanel(api.get(), QStringLiteral("CASHIER"), std::nullopt);
                AccountsPanel &panel = *owned;
                // The scroll area takes ownership of the panel, which is why it is made with `new`
                // and never deleted here. It goes with `page` at the end of the block.
                page.setWidget(owned);
                page.resize(1400, 900);
                page.show();
                // The reply to time is named before the tab is selected, because selecting it is
                // what leads to the request.
                startOnAnswer(backend, QStringLiteral("/api/wallet-accounts"), clock);
                // The row count must match exactly, so a table that is shown but still empty does
                // not end the wait.
                wal.push_back(shown(&page, clock, [&] { panel.selectTab(2); }, [&] {
                    auto *t = tableNamed(&panel, QStringLiteral("walletsTable"));
                    return t && t->model()->rowCount() == count;
                }));
                walKey.push_back(handled([&] { QTest::keyClick(panel.findChild<TextField *>(QStringLiteral("walletSearch"))->lineEdit(), Qt::Key_5); }));
                // One wallet's history of 2,000 entries.
                auto *wallet = qobject_cast<WalletAccounts *>(panel.current());
                // The clock is now tied to another path. The id p0 in it must be the one passed to
                // `_open` below, or the awaited reply would never leave.
                startOnAnswer(backend, QStringLiteral("/api/patients/p0/wallet/transactions"), clock);
                history.push_back(shown(&page, clock, [&] { wallet->_open(json::object{{"patientId", "p0"}, {"balance", 5000}}); }, [&] {
                    auto *t = tableNamed(&panel, QStringLiteral("walletHistory"));
                    return t && t->model()->rowCount() == 2000;
                }));
                // The antenatal accounts, and a keystroke in their search.
                startOnAnswers(backend, {QStringLiteral("/api/anc-accounts"), QStringLiteral("/api/anc-packages*")}, clock);
                // Two paths are watched for this tab, but the wait itself looks only at the
                // accounts table.
                anc.push_back(shown(&page, clock, [&] { panel.selectTab(1); }, [&] {
                    auto *t = tableNamed(&panel, QStringLiteral("ancTable"));
                    return t && t->model()->rowCount() == count;
                }));
                ancKey.push_back(handled([&] { QTest::keyClick(panel.findChild<TextField *>(QStringLiteral("ancSearch"))->lineEdit(), Qt::Key_7); }));
                // A group account's statement of 5,000 entries.
                panel.selectTab(0);
                auto *group = qobject_cast<GroupAccounts *>(panel.current());
                // The group list loads first. Waiting for it keeps that work out of the
                // statement's time, which begins with the next request.
                while (group->loading())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                startOnAnswer(backend, QStringLiteral("/api/group-accounts/g1"), clock);
                statement.push_back(shown(&page, clock, [&] { group->_open(QStringLiteral("g1")); }, [&] {
                    auto *t = tableNamed(&panel, QStringLiteral("statementTable"));
                    return t && t->model()->rowCount() == 5000;
                }));
            }
            {
                SchemesScreen screen(api.get());
                screen.resize(1400, 900);
                screen.show();
                screen.selectTab(1);
                auto *members = qobject_cast<MembershipsTab *>(screen.currentTab());
                // The schemes come with a reply, so events are processed until the list is filled.
                // The same list is handed to the picker further down.
                while (members->schemeList().empty())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                startOnAnswer(backend, QStringLiteral("/api/schemes/s1/memberships"), clock);
                mem.push_back(shown(&screen, clock, [&] { members->chooseScheme(QStringLiteral("s1")); }, [&] {
                    auto *t = tableNamed(&screen, QStringLiteral("membersTable"));
                    return t && t->model()->rowCount() == count;
                }));
                // The picker over that many schemes: one keystroke in its search.
                spawn(members, pickScheme(*members, members->schemeList()));
                // Events are processed until the dialog is visible; the loop's condition also
                // stores it, so `picker` cannot be null afterwards.
                QDialog *picker = nullptr;
                while (!(picker = shownDialog()))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // The key alone: the dialog's opening and first paint are not its work.
                QElapsedTimer settling;
                // Runs events for 50 ms so that layout and painting of the new dialog are finished
                // before the key is timed.
                settling.start();
                while (settling.elapsed() < 50)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                auto *search = picker->findChild<TextField *>(QStringLiteral("schemeSearch"));
                pickKey.push_back(handled([&] { QTest::keyClick(search->lineEdit(), Qt::Key_9); }));
                // The picker must be gone before the claim dialog is awaited, because
                // `shownDialog` does not tell the two apart.
                picker->reject();
                QCoreApplication::processEvents();

                screen.selectTab(2);
                auto *claims = qobject_cast<ClaimsTab *>(screen.currentTab());
                while (claims->schemeList().empty())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                claims->chooseScheme(QStringLiteral("s1"));
                // Loading must be over and the button for a new claim present before the dialog is
                // opened. Otherwise the remaining work of the tab would run inside the next
                // measurement.
                while (claims->loading() || !claims->findChild<QPushButton *>(QStringLiteral("createClaim")))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // Filled in by the condition below, which cannot hold without a dialog containing
                // the full table. When the wait ends, the pointer is therefore set and can be used
                // for the select-all.
                QDialog *wizard = nullptr;
                startOnAnswer(backend, QStringLiteral("/api/schemes/s1/unclaimed-invoices"), clock);
                unc.push_back(shown(&screen, clock, [&] { spawn(claims, claims->_wizard()); }, [&] {
                    wizard = shownDialog();
                    auto *t = wizard ? tableNamed(wizard, QStringLiteral("unclaimedTable")) : nullptr;
                    return t && t->model()->rowCount() == count;
                }));
                // Ticking the rows is timed from the click on a clock of its own, because no
                // watched reply starts it.
                QElapsedTimer selecting;
                selecting.start();
                wizard->findChild<QCheckBox *>(QStringLiteral("selectAll"))->click();
                // The last row stands for the whole list: with 1,000 portions, row 999 must show
                // its tick in the first column.
                until([&] {
                    auto *t = tableNamed(wizard, QStringLiteral("unclaimedTable"));
                    return t && t->model()->index(count - 1, 0).data().toString() == QStringLiteral("☑");
                });
                // The dialog is a window of its own, so it is painted itself rather than the
                // screen behind it.
                wizard->repaint();
                all.push_back(ms(selecting));
                wizard->reject();
                QCoreApplication::processEvents();
            }
            {
                // Both paths are watched before the screen is constructed, so the watch is in
                // place whichever step sends the requests.
                startOnAnswers(backend, {QStringLiteral("/api/custom-fees"), QStringLiteral("/api/custom-fees/accounts")}, clock);
                CustomFeesScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
                screen.resize(1400, 900);
                // Showing the screen is the timed action here, unlike the two blocks above, where
                // the window is already open.
                fee.push_back(shown(&screen, clock, [&] { screen.show(); }, [&] {
                    auto *t = tableNamed(&screen, QStringLiteral("feesTable"));
                    return t && t->model()->rowCount() == 200;
                }));
                feeKey.push_back(handled([&] { QTest::keyClick(screen.findChild<TextField *>(QStringLiteral("feeSearch"))->lineEdit(), Qt::Key_7); }));
            }
            backend.clear(); // the requests the fake backend keeps are not the screens'
        }
        report(count, "wallets shown", wal);
        report(count, "wallet search keystroke", walKey);
        report(count, "scheme members shown", mem);
        report(count, "scheme picker keystroke", pickKey);
        report(count, "unclaimed portions shown", unc);
        report(count, "select all", all);
        report(count, "antenatal accounts shown", anc);
        report(count, "antenatal search keystroke", ancKey);
        report(count, "200-fee page shown", fee);
        report(count, "fee search keystroke", feeKey);
        report(count, "5,000-entry statement shown", statement);
        report(count, "2,000-entry wallet history shown", history);
    }
    return 0;
}
