// The billing desk and the patient search of the real program against the real stand-in at a large
// clinic's size: the program starts on a copy of a data folder bench-standin.cjs seeded (50,000
// patients and 10,000 invoices by default) and signs in as its users do. Medians of `runs` of
//   - the billing desk opened as the cashier, from its row opened to its list painted and its
//     group-account probe ended, every request it sent answered;
//   - a patient search typed key by key into the Patients screen's search box, as reception, as a
//     site administrator (both at the main site) and as the organisation's administrator (every
//     site), from the typing pause's end (the search timer firing) to the results painted, for
//     "okello", "gr" and "grace oke".
// Each line also gives the requests sent and where the reply's last byte arrived (the rest is the
// client applying and painting it). The first opening of each screen warms the stand-in and is
// not counted.
//
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench_standin_desk [runs] [kept folder [password]]
//
// The kept folder is one BENCH_KEEP=<folder> node bench/standin/bench-standin.cjs left (the folder
// or its data/ inside), the password the one it printed ("bench password 1" by default). Without
// a folder the bench runs that script itself into a scratch folder first (about a minute).
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/web_kit.h"
#include "screens/billing/billing_screen.h"
#include "screens/patients/patients_screen.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/list_bench.h"
#include "support/user_input.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

using namespace listbench;

namespace {

struct Seeded
{
    QString dataDir;
    QString password;
};

// Seeds a scratch folder through bench-standin.cjs (one run of its own timings), as a person
// would with BENCH_KEEP, and reads the accounts' password from what it prints.
std::optional<Seeded> seedInto(const QString &root)
{
    std::printf("seeding a scratch stand-in through bench/standin/bench-standin.cjs ...\n");
    std::fflush(stdout);
    QProcess seed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_KEEP"), root);
    seed.setProcessEnvironment(env);
    seed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seed.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               {QStringLiteral(VELTORA_SOURCE_DIR "/bench/standin/bench-standin.cjs"), QStringLiteral("1")});
    if (!seed.waitForFinished(600000) || seed.exitCode() != 0) {
        std::fprintf(stderr, "bench-standin.cjs failed\n");
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(seed.readAllStandardOutput());
    const QRegularExpressionMatch password = QRegularExpression(QStringLiteral("password \"([^\"]+)\"")).match(out);
    if (!password.hasMatch()) {
        std::fprintf(stderr, "bench-standin.cjs printed no password:\n%s\n", qPrintable(out));
        return std::nullopt;
    }
    std::printf("%s", qPrintable(out.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n')));
    return Seeded{QDir(root).filePath(QStringLiteral("data")), password.captured(1)};
}

// The requests the program's client sends, read off its HTTP client: those under way, and the
// ones answered since the last reset with when (on `clock`) their reply's last byte arrived.
class Requests
{
public:
    Requests(DesktopApi *api, const QElapsedTimer &clock) : m_http(api->findChild<QNetworkAccessManager *>()), m_clock(clock)
    {
        QObject::connect(m_http, &QNetworkAccessManager::finished, m_http, [this](QNetworkReply *reply) {
            m_answered.push_back({reply->url(), m_clock.isValid() ? ms(m_clock) : 0});
        });
    }
    bool ok() const { return m_http != nullptr; }
    int underWay() const
    {
        int n = 0;
        for (const QNetworkReply *reply : m_http->findChildren<QNetworkReply *>())
            n += reply->isFinished() ? 0 : 1;
        return n;
    }
    void reset() { m_answered.clear(); }
    struct Answer
    {
        QUrl url;
        double at;
    };
    const std::vector<Answer> &answered() const { return m_answered; }
    // How many answered requests went to paths starting with `prefix`.
    int count(const QString &prefix) const
    {
        return int(std::count_if(m_answered.begin(), m_answered.end(),
                                 [&](const Answer &a) { return a.url.path().startsWith(prefix); }));
    }

private:
    QNetworkAccessManager *m_http;
    const QElapsedTimer &m_clock;
    std::vector<Answer> m_answered;
};

int itemNamed(const QString &name)
{
    for (const Navigation::Entry &entry : Navigation::entries())
        if (entry.name == name)
            return entry.id;
    return 0;
}

bool loading(const QWidget *page)
{
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>(QStringLiteral("loading")))
        if (bar->isVisible())
            return true;
    return false;
}

void printFigure(const QString &label, const std::vector<double> &total, const std::vector<double> &lastByte,
                 const QString &counts)
{
    const auto [low, high] = std::minmax_element(total.begin(), total.end());
    std::printf("%-44s median %7.1f ms (%.1f–%.1f); reply's last byte at %6.1f ms; %s\n", qPrintable(label), median(total),
                *low, *high, median(lastByte), qPrintable(counts));
    std::fflush(stdout);
}

// Opens the home screen's row `item` afresh and returns its page once `settled` says so.
template<typename Page, typename Settled>
Page *openAfresh(HomeScreen *home, int item, Settled settled)
{
    home->open(item);
    auto *page = qobject_cast<Page *>(home->currentPage());
    if (!page || !until([&] { return settled(page); }))
        return nullptr;
    return page;
}

bool billingDesk(const Seeded &seeded, int runs)
{
    DemoSession session;
    if (!session.startOn(seeded.dataDir, seeded.password)) {
        std::fprintf(stderr, "billing desk: %s\n", qPrintable(session.failure()));
        return false;
    }
    HomeScreen *home = session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital"));
    auto *first = home ? session.open<BillingScreen>(QStringLiteral("billing")) : nullptr;
    QElapsedTimer clock;
    Requests requests(session.state()->api(), clock);
    const auto done = [&requests](BillingScreen *desk) {
        const CardList *list = desk->invoiceList();
        return list && list->isVisible() && !loading(desk) && requests.underWay() == 0;
    };
    if (!first || !requests.ok() || !until([&] { return done(first); })) {
        std::fprintf(stderr, "billing desk: %s\n", qPrintable(session.failure().isEmpty() ? QStringLiteral("the desk did not load")
                                                                                           : session.failure()));
        return false;
    }
    const int item = itemNamed(QStringLiteral("billing"));
    std::vector<double> total, listByte, sitesAt, visitsAt, cardsAt, barGoneAt;
    int listed = 0, invoiceRequests = 0, visitRequests = 0, probed = 0;
    QString others;
    for (int run = 0; run < runs; ++run) {
        requests.reset();
        double cardsShown = -1, barGone = -1;
        clock.start();
        auto *desk = openAfresh<BillingScreen>(home, item, [&](BillingScreen *page) {
            const CardList *list = page->invoiceList();
            if (cardsShown < 0 && list && list->isVisible() && list->model()->rowCount() > 0)
                cardsShown = ms(clock);
            if (barGone < 0 && cardsShown >= 0 && !loading(page))
                barGone = ms(clock);
            return done(page);
        });
        if (!desk) {
            std::fprintf(stderr, "billing desk: not loaded within a minute\n");
            return false;
        }
        desk->repaint();
        total.push_back(ms(clock));
        cardsAt.push_back(cardsShown);
        barGoneAt.push_back(barGone);
        for (const Requests::Answer &a : requests.answered()) {
            if (a.url.path() == QLatin1String("/api/invoices"))
                listByte.push_back(a.at);
            if (a.url.path() == QLatin1String("/api/sites"))
                sitesAt.push_back(a.at);
            if (a.url.path() == QLatin1String("/api/visits"))
                visitsAt.push_back(a.at);
        }
        listed = int(desk->filtered().size());
        invoiceRequests = requests.count(QStringLiteral("/api/invoices"));
        visitRequests = requests.count(QStringLiteral("/api/visits"));
        probed = requests.count(QStringLiteral("/api/group-accounts/by-patient/"));
        QStringList otherPaths;
        for (const Requests::Answer &a : requests.answered())
            if (!a.url.path().startsWith(QLatin1String("/api/invoices")) && !a.url.path().startsWith(QLatin1String("/api/visits"))
                && !a.url.path().startsWith(QLatin1String("/api/group-accounts/by-patient/")))
                otherPaths << a.url.path();
        others = otherPaths.join(QStringLiteral(", "));
        clock.invalidate();
    }
    printFigure(QStringLiteral("billing desk fully loaded, cashier"), total, listByte,
                QStringLiteral("%1 invoices listed; requests: %2 list, %3 waiting visits, %4 probe; others: %5")
                    .arg(listed).arg(invoiceRequests).arg(visitRequests).arg(probed).arg(others.isEmpty() ? QStringLiteral("none") : others));
    std::printf("  of which (medians): sites answered at %.1f ms, list's last byte at %.1f ms, waiting visits answered "
                "at %.1f ms, first cards shown at %.1f ms, loading bar gone at %.1f ms\n",
                median(sitesAt), median(listByte), median(visitsAt), median(cardsAt), median(barGoneAt));
    return session.stop();
}

// Starts the clock when a watched timer fires, before the timer's own handling starts the search:
// the clock runs from the typing pause's end. It lets every event through.
class PauseWatch : public QObject
{
public:
    explicit PauseWatch(QElapsedTimer &clock) : m_clock(clock) {}
    bool fired = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            m_clock.start();
            fired = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
};

QStringList patientIds(const PatientsScreen *screen)
{
    QStringList ids;
    for (const json::object &p : screen->patients())
        ids << jtext(jf(p, "id"));
    return ids;
}

bool patientSearch(const Seeded &seeded, int runs, const QString &email, const QString &who)
{
    DemoSession session;
    if (!session.startOn(seeded.dataDir, seeded.password)) {
        std::fprintf(stderr, "patient search: %s\n", qPrintable(session.failure()));
        return false;
    }
    HomeScreen *home = session.signIn(email, QStringLiteral("Main Hospital"));
    if (!home || !session.open<PatientsScreen>(QStringLiteral("patients"))) {
        std::fprintf(stderr, "patient search as %s: %s\n", qPrintable(who), qPrintable(session.failure()));
        return false;
    }
    QElapsedTimer clock;
    Requests requests(session.state()->api(), clock);
    if (!requests.ok()) {
        std::fprintf(stderr, "patient search: the program's client sends no requests\n");
        return false;
    }
    const auto settled = [&requests](PatientsScreen *screen) { return !screen->patients().empty() && requests.underWay() == 0; };
    const int item = itemNamed(QStringLiteral("patients"));
    for (const QString &typed : {QStringLiteral("okello"), QStringLiteral("gr"), QStringLiteral("grace oke")}) {
        std::vector<double> total, replyByte;
        qint64 found = 0;
        int shown = 0, searches = 0;
        // The first run warms the stand-in's statements for this text and is not counted.
        for (int run = 0; run <= runs; ++run) {
            auto *screen = openAfresh<PatientsScreen>(home, item, settled);
            auto *field = screen ? screen->findChild<TextField *>(QStringLiteral("patientSearch")) : nullptr;
            if (!field) {
                std::fprintf(stderr, "patient search as %s: the Patients screen did not load\n", qPrintable(who));
                return false;
            }
            const QStringList before = patientIds(screen);
            PauseWatch watch(clock);
            for (QTimer *timer : screen->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
                if (timer->isSingleShot())
                    timer->installEventFilter(&watch);
            clock.invalidate();
            requests.reset();
            typeAsUser(field->lineEdit(), typed);
            const auto answered = [&] {
                for (const Requests::Answer &a : requests.answered())
                    if (a.url.path() == QLatin1String("/api/patients")
                        && QUrlQuery(a.url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded) == typed)
                        return a.at;
                return -1.0;
            };
            if (!until([&] { return watch.fired && answered() >= 0 && patientIds(screen) != before; }, 30000)) {
                std::fprintf(stderr, "patient search as %s: \"%s\" showed no new results (typed \"%s\")\n", qPrintable(who),
                             qPrintable(typed), qPrintable(field->text()));
                return false;
            }
            screen->repaint();
            if (run > 0) {
                total.push_back(ms(clock));
                replyByte.push_back(answered());
            }
            found = screen->total();
            shown = int(screen->patients().size());
            searches = requests.count(QStringLiteral("/api/patients"));
        }
        printFigure(QStringLiteral("typed search \"%1\", %2").arg(typed, who), total, replyByte,
                    QStringLiteral("%1 found, %2 shown, %3 search request(s) sent").arg(found).arg(shown).arg(searches));
    }
    return session.stop();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setStyleSheet(KitStyle::styleSheet());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir scratch;
    std::optional<Seeded> seeded;
    if (argc > 2) {
        const QDir kept(QString::fromLocal8Bit(argv[2]));
        seeded = Seeded{kept.exists(QStringLiteral("data")) ? kept.filePath(QStringLiteral("data")) : kept.path(),
                        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("bench password 1")};
    } else {
        seeded = seedInto(scratch.filePath(QStringLiteral("kept")));
    }
    if (!seeded)
        return 1;
    std::printf("%d runs against the stand-in on a copy of %s\n", runs, qPrintable(seeded->dataDir));
    std::fflush(stdout);
    bool ok = billingDesk(*seeded, runs);
    ok = patientSearch(*seeded, runs, QStringLiteral("reception@demo.veltora.test"), QStringLiteral("reception")) && ok;
    ok = patientSearch(*seeded, runs, QStringLiteral("site.admin@demo.veltora.test"), QStringLiteral("site admin")) && ok;
    // Seeded the way bench-standin.cjs does, the Okellos and Graces all live at the second site:
    // reception and the site administrator (main site only) find the demo's few, the
    // organisation's administrator (every site) finds thousands of them.
    ok = patientSearch(*seeded, runs, QStringLiteral("org.admin@demo.veltora.test"), QStringLiteral("org admin")) && ok;
    return ok ? 0 : 1;
}
