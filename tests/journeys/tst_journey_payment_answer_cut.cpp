// A payment whose answer is cut on its way back, against the seeded stand-in: the cashier's client
// talks to the stand-in through a relay that lets the first payment's request through whole and
// closes the connection a few bytes into its reply. The payment was saved, so the screen checks
// instead of guessing: it says so, the invoice is PAID, and it holds one payment, not two.
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// Relays connections to the stand-in's port byte for byte; the reply to the first POST whose
// request line holds `cutRequest` is cut a few bytes into its body and both connections closed.
class CuttingRelay : public QObject
{
public:
    CuttingRelay(quint16 target, QByteArray cutRequest) : m_target(target), m_cut(std::move(cutRequest))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                relay(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int cuts() const { return m_cuts; }

private:
    void relay(QTcpSocket *client)
    {
        auto *server = new QTcpSocket(client);
        auto armed = std::make_shared<bool>(false);
        auto answer = std::make_shared<QByteArray>();
        auto pending = std::make_shared<QByteArray>();
        connect(server, &QTcpSocket::connected, client, [server, pending] {
            server->write(*pending);
            pending->clear();
        });
        connect(client, &QTcpSocket::readyRead, client, [this, client, server, armed, pending] {
            const QByteArray bytes = client->readAll();
            const QByteArray firstLine = bytes.left(bytes.indexOf("\r\n"));
            if (m_cuts == 0 && !*armed && firstLine.startsWith("POST ") && firstLine.contains(m_cut))
                *armed = true;
            if (server->state() == QAbstractSocket::ConnectedState)
                server->write(bytes);
            else
                pending->append(bytes);
        });
        connect(server, &QTcpSocket::readyRead, client, [this, client, server, armed, answer] {
            const QByteArray bytes = server->readAll();
            if (!*armed) {
                client->write(bytes);
                return;
            }
            answer->append(bytes);
            const qsizetype head = answer->indexOf("\r\n\r\n");
            if (head < 0)
                return;
            // The head and three bytes of the body, then the line goes dead.
            client->write(answer->left(head + 4 + 3));
            client->flush();
            ++m_cuts;
            *armed = false;
            server->abort();
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        server->connectToHost(QHostAddress::LocalHost, m_target);
    }

    QTcpServer m_server;
    quint16 m_target;
    QByteArray m_cut;
    int m_cuts = 0;
};

} // namespace

class JourneyPaymentAnswerCut : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void savedOnceAndSaidSo()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("site.admin")), qPrintable(session.failure()));
        auto cashierApi = session.client(email("cashier"));
        QVERIFY2(cashierApi, qPrintable(session.failure()));
        CuttingRelay relay(quint16(cashierApi->port()), "/payments ");
        QVERIFY(relay.port() != 0);
        cashierApi->retarget(relay.port(), cashierApi->desktopToken());

        auto desk = window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
        // The billing demo's outpatient visit waiting for its invoice: invoiced, then opened.
        QWidget *waiting = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            waiting = nullptr;
            for (QWidget *row : desk->findChildren<QWidget *>(QStringLiteral("waitingVisit")))
                if (row->isVisible() && showsText(row, QStringLiteral("V-02601 · OPD")))
                    waiting = row;
            return waiting != nullptr;
        }(), kWait);
        // Only the payment's answer is cut; creating the invoice goes through whole.
        press(pressable(waiting, QStringLiteral("createInvoice")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(desk.get()), QStringLiteral("Invoice created"), kWait);
        QCOMPARE(relay.cuts(), 0);
        TextField *search = desk->findChild<TextField *>(QStringLiteral("billingSearch"));
        typeIn(search->lineEdit(), QStringLiteral("V-02601"));
        QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                     && desk->invoiceList()->recordsModel()->records().size() == 1, kWait);
        QVERIFY(clickCard(desk->invoiceList(), [](const json::object &) { return true; }));
        InvoiceWorkspaceDialog *workspace = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), kWait);
        const Money total = J(*workspace->invoice())["totalAmount"].money();
        QVERIFY(total.isPositive());

        QPushButton *collect = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((collect = pressable(workspace, QStringLiteral("collectPayment"))), kWait);
        press(collect);
        QDialog *d = dialog(QStringLiteral("Collect Payment"));
        QVERIFY(d);
        press(action(d));

        // The answer was cut; the screen reloaded and found the payment saved.
        QTRY_COMPARE_WITH_TIMEOUT(relay.cuts(), 1, kWait);
        const QString saved = QStringLiteral("The answer did not arrive, so we checked: the payment was saved.");
        QTRY_VERIFY_WITH_TIMEOUT(anyToast() == saved || showsText(workspace, saved), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(shown<QLabel>(workspace, QStringLiteral("statusBadge"))
                                      ? shown<QLabel>(workspace, QStringLiteral("statusBadge"))->text() : QString(),
                                  QStringLiteral("PAID"), kWait);
        QTRY_VERIFY(!workspace->isMoving());
        QCOMPARE(J(*workspace->invoice())["payments"].size(), size_t(1));
        QCOMPARE(J(*workspace->invoice())["payments"].at(0)["amount"].money(), total);
        // Nothing is left to collect, so no second payment can be pressed.
        QVERIFY(!pressable(workspace, QStringLiteral("collectPayment")));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(JourneyPaymentAnswerCut)
#include "tst_journey_payment_answer_cut.moc"
