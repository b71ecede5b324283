// Staff chat and telemedicine benchmark, against the in-process fake backend: the median over
// several runs of
//   - the site channel shown, from its reply leaving the backend to its bubbles painted;
//   - a refresh of that channel bringing nothing new: its time from the reply to applied, and how
//     many bubbles it painted and rows it changed (both should be 0);
//   - the staff list of the direct messages tab shown, and one keystroke in its search (the
//     filter and the redraw);
//   - the telemedicine appointments shown.
// Each count N gives a channel of N messages, N / 4 staff and N / 2 appointments: 2,000 by
// default, so 2,000 messages, 500 staff and 1,000 appointments.
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_chat [runs] [count ...]
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/chat/message_list.h"
#include "screens/chat/staff_comms.h"
#include "screens/chat/telemed_screen.h"
#include "support/list_bench.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::string s(int n) { return std::to_string(n); }

QByteArray bytes(const json::value &v) { return QByteArray::fromStdString(json::serialize(v)); }

const QByteArray kJson = "application/json";

std::string at(int minutes)
{
    return QDateTime(QDate(2026, 3, 2), QTime(6, 0), Qt::UTC).addSecs(qint64(minutes) * 60).toString(Qt::ISODate).toStdString();
}

// A channel where a handful of colleagues take turns, the signed-in user ("U1") among them.
QByteArray messages(int n)
{
    const char *roles[] = {"NURSE", "DOCTOR", "RECEPTION", "LAB_TECHNICIAN", "PHARMACIST"};
    json::array list;
    for (int i = 0; i < n; ++i) {
        const int who = (i / 3) % 6; // runs of three from one sender, so headers come and go
        list.push_back(json::object{{"id", "M" + s(i)}, {"siteId", "S1"}, {"departmentId", nullptr}, {"toUserId", nullptr},
                                    {"from_user_id", "U" + s(who + 1)}, {"from_user_name", "Colleague " + s(who + 1)},
                                    {"from_user_role", roles[who % 5]},
                                    {"content", i % 4 ? "Patient in bay " + s(i % 30) + " is ready for review."
                                                      : "Handover: the evening list has " + s(i % 17) + " reviews and two new admissions, "
                                                        "and the lab will call back with the potassium results before eight."},
                                    {"created_at", at(i)}});
    }
    return bytes(list);
}

QByteArray staff(int n)
{
    const char *roles[] = {"NURSE", "DOCTOR", "RECEPTION", "LAB_TECHNICIAN", "PHARMACIST", "CASHIER"};
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "U" + s(i + 2)}, {"full_name", "Staff" + s(i) + " Family" + s(i % 97)},
                                    {"role", roles[i % 6]}, {"department", i % 3 ? json::value("Department " + s(i % 9)) : json::value()}});
    return bytes(list);
}

QByteArray appointments(int n)
{
    const char *types[] = {"VIDEO", "AUDIO", "CHAT"};
    const char *statuses[] = {"REQUESTED", "CONFIRMED", "COMPLETED"};
    json::array list;
    for (int i = 0; i < n; ++i)
        list.push_back(json::object{{"id", "A" + s(i)}, {"siteId", "S1"}, {"appointmentType", types[i % 3]}, {"scheduledFor", at(i * 15)},
                                    {"patientId", "P" + s(i)}, {"patientName", i % 5 ? json::value("Name" + s(i) + " Family" + s(i % 97)) : json::value()},
                                    {"providerId", "PR" + s(i % 12)}, {"providerName", "Dr Provider " + s(i % 12)},
                                    {"status", statuses[i % 3]}, {"paymentStatus", i % 3 ? "PAID" : "REQUIRED"}, {"reason", nullptr}});
    return bytes(list);
}

void signIn(DesktopApi *api)
{
    const QByteArray payload = R"({"userId":"U1","role":"DOCTOR","siteId":"S1"})";
    api->setAccessToken(QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                        + QStringLiteral(".s"));
}

// Passes the bubbles' painting through to the list's own delegate, counting it.
class CountingDelegate : public QStyledItemDelegate
{
public:
    CountingDelegate(QAbstractItemDelegate *inner, QObject *parent) : QStyledItemDelegate(parent), m_inner(inner) {}
    int painted = 0;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++const_cast<CountingDelegate *>(this)->painted;
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override { return m_inner->sizeHint(option, index); }

private:
    QAbstractItemDelegate *m_inner;
};

struct Figures
{
    std::vector<double> channel, refresh, staffShown, keys, telemed;
    int refreshPainted = 0, refreshChanged = 0;
};

void channelRun(int n, Figures &f)
{
    FakeBackend backend;
    const QByteArray channel = messages(n);
    backend.replyBytes("GET", "/api/site-chat/messages", 200, channel, kJson);
    backend.replyBytes("GET", "/api/site-chat/departments", 200, "[]", kJson);
    backend.replyBytes("GET", "/api/site-chat/staff", 200, staff(n / 4), kJson);
    backend.replyBytes("GET", "/api/site-chat/calls/history", 200, "[]", kJson);
    QElapsedTimer clock;
    listbench::startOnAnswer(backend, QStringLiteral("/api/site-chat/messages"), clock);
    auto api = backend.makeApi();
    signIn(api.get());
    auto panel = std::make_unique<StaffCommsPanel>(api.get(), [] {});
    panel->resize(460, 620);
    panel->show();
    auto *list = panel->findChild<MessageList *>();
    if (!listbench::until([&] { return clock.isValid() && list->model()->rowCount() == n; }))
        std::printf("the channel never showed its %d messages\n", n);
    panel->repaint();
    f.channel.push_back(listbench::ms(clock));

    // The same channel again, as the 4 s refresh reads it.
    auto *counting = new CountingDelegate(list->itemDelegate(), list);
    list->setItemDelegate(counting);
    QCoreApplication::processEvents();
    counting->painted = 0;
    int changed = 0;
    QAbstractItemModel *model = list->model();
    const auto count = [&changed] { ++changed; };
    QObject::connect(model, &QAbstractItemModel::modelReset, list, count);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, count);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, count);
    QObject::connect(model, &QAbstractItemModel::dataChanged, list, count);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, list, count);
    const qsizetype before = backend.requestsTo("GET", "/api/site-chat/messages").size();
    clock.invalidate();
    panel->_refresh();
    listbench::until([&] { return clock.isValid(); });
    // Applied when the panel's coroutine resumes on the reply: a few turns of the loop, whose
    // time is counted with it (so the figure is an upper bound).
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    f.refresh.push_back(listbench::ms(clock));
    if (backend.requestsTo("GET", "/api/site-chat/messages").size() != before + 1)
        std::printf("the refresh sent no read\n");
    f.refreshPainted += counting->painted;
    f.refreshChanged += changed;
    counting->painted = 0;
    // The counter itself sees a redraw: otherwise the 0 above would prove nothing.
    list->viewport()->update();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (counting->painted == 0)
        std::printf("the bubble counter saw no redraw: its 0 proves nothing\n");

    // The direct messages tab's staff list and its search.
    clock.invalidate();
    listbench::startOnAnswer(backend, QStringLiteral("/api/site-chat/staff"), clock);
    panel->findChild<QPushButton *>(QStringLiteral("chatTabDirect"))->click();
    auto *staffList = panel->findChild<CardList *>(QStringLiteral("chatStaff"));
    if (!listbench::until([&] { return clock.isValid() && staffList->model()->rowCount() == n / 4; }))
        std::printf("the staff list never showed its %d colleagues\n", n / 4);
    panel->repaint();
    f.staffShown.push_back(listbench::ms(clock));
    auto *search = panel->findChild<QLineEdit *>(QStringLiteral("chatStaffSearch"));
    const QString typed = QStringLiteral("family1");
    for (int k = 1; k <= typed.size(); ++k) {
        QElapsedTimer key;
        key.start();
        search->setText(typed.left(k));
        panel->repaint();
        f.keys.push_back(listbench::ms(key));
    }
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void telemedRun(int n, Figures &f)
{
    FakeBackend backend;
    backend.replyBytes("GET", "/api/sites", 200, R"([{"id":"S1","name":"Main Hospital","organizationId":"O1"}])", kJson);
    backend.replyBytes("GET", "/api/telemed/appointments", 200, appointments(n), kJson);
    QElapsedTimer clock;
    listbench::startOnAnswer(backend, QStringLiteral("/api/telemed/appointments"), clock);
    auto api = backend.makeApi();
    signIn(api.get());
    auto screen = std::make_unique<TelemedScreen>(api.get(), QStringLiteral("DOCTOR"));
    screen->resize(1300, 900);
    screen->show();
    auto *table = screen->findChild<RecordsTable *>(QStringLiteral("telemedTable"));
    if (!listbench::until([&] { return clock.isValid() && table->model()->rowCount() == n && table->isVisible(); }))
        std::printf("the telemedicine list never showed its %d rows\n", n);
    screen->repaint();
    f.telemed.push_back(listbench::ms(clock));
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    listbench::Args a = listbench::args(argc, argv);
    if (argc <= 2)
        a.counts = {2000};
    for (const int n : a.counts) {
        Figures f;
        for (int run = 0; run < a.runs; ++run) {
            channelRun(n, f);
            telemedRun(n / 2, f);
        }
        const auto number = [](int v) { return QLocale(QLocale::English).toString(v).toStdString(); };
        std::printf("%6s messages: site channel, reply leaving the backend to painted %8.1f ms (median)\n", number(n).c_str(),
                    listbench::median(f.channel));
        std::printf("%6s messages: a refresh bringing nothing new, reply to settled   %8.1f ms (median); "
                    "bubbles painted %d, rows changed %d (over %d runs)\n",
                    number(n).c_str(), listbench::median(f.refresh), f.refreshPainted, f.refreshChanged, a.runs);
        std::printf("%6s staff:    direct messages' staff list, reply to painted    %8.1f ms (median)\n", number(n / 4).c_str(),
                    listbench::median(f.staffShown));
        std::printf("%6s staff:    one keystroke in the staff search                %8.1f ms (median), slowest %.1f ms\n",
                    number(n / 4).c_str(), listbench::median(f.keys), f.keys.empty() ? 0.0 : *std::max_element(f.keys.begin(), f.keys.end()));
        std::printf("%6s appointments: telemedicine list, reply to painted          %8.1f ms (median)\n", number(n / 2).c_str(),
                    listbench::median(f.telemed));
        std::fflush(stdout);
    }
    return 0;
}
