// Printed pages and exports as a clinic gets them. Every page goes through the program's own print
// path to PDF, and poppler's pdftotext reads it back word by word with its position: the texts
// are there, every glyph is at least 6 pt tall and lies on its page, header rows repeat, rows stay
// whole, and the amounts printed on a bill add up to the totals printed on it. Every CSV export is
// read back by Python's csv module, cell for cell.
#include "kit/kit_style.h"
#include "kit/page_printer.h"
#include "kit/print_templates.h"
#include "kit/web_kit.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/frontdesk/shift_summary_screen.h"
#include "screens/frontdesk/visitors_screen.h"
#include "screens/lab/lab_rules.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/pharmacy/pharmacy_reports_tab.h"
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/reports/report_catalogue.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace {

// ---- Reading a PDF back ------------------------------------------------------------------------

struct Word
{
    int page = 0;
    QRectF box; // points, from the page's top left
    QString text;
};

struct Pdf
{
    QList<QSizeF> pages;
    QList<Word> words;

    // The words of one page in lines (words whose middles are within 3 pt: a glyph from a
    // fallback font sits a little higher or lower), top to bottom, each line left to right.
    QList<QList<Word>> lines(int page) const
    {
        QList<Word> on;
        for (const Word &w : words)
            if (w.page == page)
                on << w;
        std::stable_sort(on.begin(), on.end(), [](const Word &a, const Word &b) { return a.box.center().y() < b.box.center().y(); });
        QList<QList<Word>> out;
        for (const Word &w : on) {
            if (out.isEmpty() || w.box.center().y() - out.last().first().box.center().y() > 3.0)
                out.append(QList<Word>());
            out.last() << w;
        }
        for (QList<Word> &line : out)
            std::stable_sort(line.begin(), line.end(), [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
        return out;
    }
    QList<QList<Word>> allLines() const
    {
        QList<QList<Word>> out;
        for (int p = 0; p < pages.size(); ++p)
            out << lines(p);
        return out;
    }
    QString text() const
    {
        QStringList out;
        for (const QList<Word> &line : allLines()) {
            QStringList texts;
            for (const Word &w : line)
                texts << w.text;
            out << texts.join(QLatin1Char(' '));
        }
        // Ligatures ("ﬀ") read back as the letters they join.
        return out.join(QLatin1Char('\n')).normalized(QString::NormalizationForm_KC);
    }
    // The text as one line: where a page wrapped a sentence does not matter.
    QString flat() const { return text().simplified(); }
    // The pages holding the word.
    QList<int> pagesOf(const QString &text) const
    {
        QList<int> out;
        for (const Word &w : words)
            if (w.text == text && !out.contains(w.page))
                out << w.page;
        return out;
    }
};

QString lineText(const QList<Word> &line)
{
    QStringList texts;
    for (const Word &w : line)
        texts << w.text;
    return texts.join(QLatin1Char(' '));
}

// The printed PDFs go to a throw-away folder, or to $VELTORA_DOCUMENTS_OUT when set (to look at
// them, or to make the pictures in docs/screenshots).
QDir outputDir()
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("VELTORA_DOCUMENTS_OUT");
    if (!kept.isEmpty() && QDir().mkpath(kept))
        return QDir(kept);
    return QDir(temporary.path());
}

// The words of the PDF file with their places. Empty on failure (the test has failed then).
Pdf readPdf(const QString &path)
{
    Pdf pdf;
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        [&] { QFAIL(qPrintable(QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(reader.readAllStandardError()))); }();
        return pdf;
    }
    QXmlStreamReader xml(reader.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            pdf.pages << QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble());
        } else if (xml.name() == QLatin1String("word")) {
            Word w;
            w.page = int(pdf.pages.size()) - 1;
            w.box = QRectF(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                           QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
            w.text = xml.readElementText();
            pdf.words << w;
        }
    }
    [&] { QVERIFY2(!xml.hasError(), qPrintable(xml.errorString())); }();
    return pdf;
}

// The fonts a PDF file carries, as poppler's pdffonts names them (without the subset prefix).
QStringList fontsOf(const QString &path)
{
    QProcess lister;
    lister.start(QStringLiteral("pdffonts"), {path});
    if (!lister.waitForFinished(60000) || lister.exitCode() != 0)
        return {QStringLiteral("<pdffonts failed>")};
    QStringList fonts;
    bool below = false;
    for (const QString &line : QString::fromLocal8Bit(lister.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("---"))) {
            below = true;
            continue;
        }
        const QString name = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (below && !name.isEmpty())
            fonts << name.mid(name.indexOf(QLatin1Char('+')) + 1);
    }
    return fonts;
}

// Prints the page to PDF through the program's print path and reads it back. Unless the test
// swapped them on purpose, every glyph is in the program's own fonts, never in what the machine
// maps a generic name to.
Pdf printAndRead(const QString &html, const QString &name, bool ownFonts = true)
{
    const QString path = outputDir().filePath(name + QStringLiteral(".pdf"));
    const QString error = PagePrinter::writePdf(html, path);
    [&] { QVERIFY2(error.isEmpty(), qPrintable(error)); }();
    if (ownFonts) {
        const QStringList fonts = fontsOf(path);
        [&] {
            QVERIFY2(!fonts.isEmpty(), qPrintable(name));
            for (const QString &font : fonts)
                QVERIFY2(font.startsWith(QLatin1String("DejaVuSans")), qPrintable(name + QStringLiteral(" uses ") + fonts.join(QStringLiteral(", "))));
        }();
    }
    return readPdf(path);
}

// Every glyph at least 6 pt tall and inside its page.
void checkReadable(const Pdf &pdf)
{
    QVERIFY(!pdf.pages.isEmpty());
    QVERIFY(!pdf.words.isEmpty());
    for (const Word &w : pdf.words) {
        const QSizeF page = pdf.pages.at(w.page);
        QVERIFY2(w.box.height() >= 6.0, qPrintable(QStringLiteral("%1 is %2 pt tall").arg(w.text).arg(w.box.height())));
        QVERIFY2(w.box.left() >= 0 && w.box.top() >= 0 && w.box.right() <= page.width() + 0.5 && w.box.bottom() <= page.height() + 0.5,
                 qPrintable(QStringLiteral("%1 lies outside page %2").arg(w.text).arg(w.page + 1)));
    }
}

// "UGX 1,234.50" or "1,234" as money; none for any other word.
std::optional<Money> moneyWord(const QString &text)
{
    static const QRegularExpression rx(QStringLiteral("^-?\\d{1,3}(,\\d{3})*(\\.\\d{2})?$"));
    if (!rx.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    return Money::parse(plain.remove(QLatin1Char(',')));
}

// The amount at the end of the first line that starts with the words.
std::optional<Money> amountAfter(const Pdf &pdf, const QString &start)
{
    for (const QList<Word> &line : pdf.allLines())
        if (lineText(line).startsWith(start + QLatin1Char(' ')))
            return moneyWord(line.last().text);
    return std::nullopt;
}

// ---- Hostile and long texts --------------------------------------------------------------------

const QString kHostile = QStringLiteral("<script>alert('x')</script> & \"quotes\"");
const QString kCyrillic = QStringLiteral("Пётр");
const QString kArabic = QStringLiteral("مستشفى");
const QString kLong = QStringLiteral("Supercalifragilisticexpialidocious-antidisestablishmentarianism-pneumonoultramicroscopic");

json::value parse(const QString &text) { return json::parse(text.toStdString()); }

QString jsonText(const QString &text) { return QString::fromStdString(json::serialize(json::value(text.toStdString()))); }

// ---- The invoice workspace -----------------------------------------------------------------------

struct Workspace
{
    Workspace(const json::object &invoice, const QString &role = QStringLiteral("CASHIER"))
    {
        backend.reply("GET", "/api/invoices/INV1", 200, invoice);
        backend.reply("GET", "/api/patients/P1/wallet", 200, parse(QStringLiteral(R"({"balance": 0})")));
        backend.reply("GET", "/api/patients/P1/wallet/transactions", 200, json::array());
        backend.reply("GET", "/api/patients/P1/insurance-summary", 200, parse(QStringLiteral(R"({"hasInsurance": false})")));
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::array());
        backend.reply("GET", "/api/sites", 200, parse(QStringLiteral(R"([{"id": "S1", "name": "Main Hospital"}])")));
        backend.reply("GET", "/api/finance/usd-rate", 200, parse(QStringLiteral(R"({"rate": 3700})")));
        api = backend.makeApi();
        dialog = std::make_unique<InvoiceWorkspaceDialog>(api.get(), QStringLiteral("INV1"), role);
        dialog->show();
    }
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(dialog->invoice().has_value(), 20000);
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/finance/usd-rate").isEmpty());
        QTest::qWait(20);
    }
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<InvoiceWorkspaceDialog> dialog;
};

json::object invoiceRecord(const QString &items, const QString &payments, bool insured, int coPay)
{
    const QString visit = insured ? QStringLiteral(R"({"visitCode": "V-77", "billMode": "INSURANCE", "coPayPercent": %1,
        "insurerName": %2, "memberCardNo": "MC-1", "toSeeDoctorName": %3})")
                                        .arg(coPay)
                                        .arg(jsonText(QStringLiteral("Jubilee ") + kHostile), jsonText(QStringLiteral("Dr. ") + kArabic))
                                  : QStringLiteral(R"({"visitCode": "V-77", "billMode": "CASH", "toSeeDoctorName": "Dr. Kato"})");
    json::object record = parse(QStringLiteral(R"({"id": "INV1", "invoiceNumber": "INV-2025-0042", "status": "PARTIAL",
        "createdAt": "2025-03-07T08:00:00Z", "siteName": %1,
        "patient": {"id": "P1", "firstName": %2, "lastName": %3, "patientCode": "MAIN-000123"}})")
                                .arg(jsonText(QStringLiteral("St. Mary's ") + kArabic + QStringLiteral(" Clinic")),
                                     jsonText(kCyrillic + QStringLiteral(" <b>")), jsonText(QStringLiteral("Nakato-Ssewanyana"))))
                              .as_object();
    record["visit"] = parse(visit);
    record["items"] = parse(items);
    record["payments"] = parse(payments);
    Money total;
    for (const json::value &item : record["items"].as_array())
        total += Money::of(item.as_object().if_contains("lineTotal"));
    record["totalAmount"] = json::value(total.decimalText().toStdString());
    return record;
}

// The money words of the bill's line rows: lines whose first word is the row's number, by the
// column whose right edge the amount meets.
std::map<QString, Money> columnSums(const Pdf &pdf, const QStringList &columns, int *rows)
{
    std::map<QString, Money> sums;
    *rows = 0;
    for (int page = 0; page < pdf.pages.size(); ++page) {
        // The header line of this page gives each column's right edge.
        std::map<QString, double> right;
        std::optional<double> numberLeft;
        bool below = false;
        for (const QList<Word> &line : pdf.lines(page)) {
            if (!line.isEmpty() && line.first().text == QLatin1String("#")) {
                numberLeft = line.first().box.left();
                for (const Word &w : line)
                    for (const QString &c : columns)
                        if (w.text == c)
                            right[c] = w.box.right();
                // "Insurer 85%": the column's edge is the percentage's.
                for (qsizetype i = 0; i + 1 < line.size(); ++i)
                    for (const QString &c : columns)
                        if (line[i].text == c && line[i + 1].text.endsWith(QLatin1Char('%')))
                            right[c] = line[i + 1].box.right();
                below = true;
                continue;
            }
            bool number = false;
            line.first().text.toInt(&number);
            if (!below || !number || !numberLeft || std::abs(line.first().box.left() - *numberLeft) > 8)
                continue;
            ++*rows;
            for (const Word &w : line)
                for (const auto &[c, edge] : right)
                    if (std::abs(w.box.right() - edge) < 1.5)
                        if (const auto m = moneyWord(w.text))
                            sums[c] += *m;
        }
    }
    return sums;
}

// The CSV file as Python's csv module reads it (the byte-order mark dropped, as spreadsheets do).
Rows readCsv(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import csv, json, sys\n"
                                                            "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                                            "    print(json.dumps(list(csv.reader(f))))\n"),
                                             path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning("python3 failed: %s", python.readAllStandardError().constData());
        return {};
    }
    const json::value read = json::parse(python.readAllStandardOutput().toStdString());
    Rows rows;
    for (const json::value &row : read.as_array()) {
        QStringList cells;
        for (const json::value &cell : row.as_array())
            cells << QString::fromStdString(std::string(cell.as_string()));
        rows << cells;
    }
    return rows;
}

// Writes the rows as the export buttons do, into a throw-away Downloads folder; the file's path.
QString exportCsv(const QString &title, const Rows &rows)
{
    static QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Downloads"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QList<QUrl> opened;
    WebKit::setOpenerForTests([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    Screen screen;
    screen.exportCsvFile(title, rows);
    WebKit::setOpenerForTests({});
    qputenv("HOME", oldHome);
    return opened.size() == 1 ? opened.first().toLocalFile() : QString();
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(outputDir().exists());
        QProcess probe;
        probe.start(QStringLiteral("pdftotext"), {QStringLiteral("-v")});
        QVERIFY2(probe.waitForFinished(10000), "pdftotext (poppler-utils, installed by scripts/setup) is needed");
    }

    // The screens draw in the program's own fonts whatever the machine maps "sans-serif" to (the
    // second pass maps it to the URW fonts).
    void screensUseTheProgramsFonts()
    {
        QLabel label(QStringLiteral("UGX 1,500,000"));
        QCOMPARE(QFontInfo(label.font()).family(), KitStyle::uiFamily());
        QFont mono;
        mono.setFamilies({KitStyle::monoFamily()});
        QCOMPARE(QFontInfo(mono).family(), KitStyle::monoFamily());
    }

    // The paper a page asks for in its @page rule; what a browser would reject changes nothing.
    void pageRule_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QSizeF>("size"); // mm, as printed (width × height)
        QTest::addColumn<QMarginsF>("margins");
        const QMarginsF cm2(20, 20, 20, 20);
        QTest::newRow("none") << QString() << QSizeF(210, 297) << cm2;
        QTest::newRow("A4 with margin") << "@page{size:A4;margin:15mm}" << QSizeF(210, 297) << QMarginsF(15, 15, 15, 15);
        QTest::newRow("receipt roll") << "@page{size:80mm 297mm;margin:4mm}" << QSizeF(80, 297) << QMarginsF(4, 4, 4, 4);
        QTest::newRow("length and auto is no size") << "@page{size:80mm auto;margin:4mm}" << QSizeF(210, 297) << QMarginsF(4, 4, 4, 4);
        QTest::newRow("landscape") << "@page { size: A4 landscape }" << QSizeF(297, 210) << cm2;
        QTest::newRow("letter") << "@page{size:letter}" << QSizeF(215.9, 279.4) << cm2;
        QTest::newRow("one length is a square") << "@page{size:100mm}" << QSizeF(100, 100) << cm2;
        QTest::newRow("margins top right bottom left") << "@page{margin:1cm 2cm 3cm 4cm}" << QSizeF(210, 297) << QMarginsF(40, 10, 20, 30);
        QTest::newRow("unknown size name") << "@page{size:A9000}" << QSizeF(210, 297) << cm2;
        QTest::newRow("margins wider than the paper") << "@page{size:80mm 297mm;margin:50mm}" << QSizeF(80, 297) << cm2;
        QTest::newRow("first-page rule only") << "@page :first{size:A5}" << QSizeF(210, 297) << cm2;
    }
    void pageRule()
    {
        QFETCH(QString, css);
        QFETCH(QSizeF, size);
        QFETCH(QMarginsF, margins);
        const QPageLayout layout = PagePrinter::requestedLayout(QStringLiteral("<html><head><style>body{color:#000}") + css
                                                                + QStringLiteral("</style></head><body>x</body></html>"));
        const QSizeF printed = layout.fullRect(QPageLayout::Millimeter).size();
        QVERIFY2(std::abs(printed.width() - size.width()) < 0.6 && std::abs(printed.height() - size.height()) < 0.6,
                 qPrintable(QStringLiteral("%1 × %2").arg(printed.width()).arg(printed.height())));
        const QMarginsF got = layout.margins(QPageLayout::Millimeter);
        QVERIFY2(std::abs(got.left() - margins.left()) < 0.2 && std::abs(got.top() - margins.top()) < 0.2
                     && std::abs(got.right() - margins.right()) < 0.2 && std::abs(got.bottom() - margins.bottom()) < 0.2,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.left()).arg(got.top()).arg(got.right()).arg(got.bottom())));
    }

    // A 15 % co-pay bill whose lines each round up or down: printed one by one they missed the
    // totals by a shilling. The columns now add up to the totals printed, the receipt's lines to
    // its amount due; methods print in words, and the receipt is numbered from the payment, not
    // from the refund after it.
    void coPayInvoiceAndReceiptAddUp()
    {
        const json::object record = invoiceRecord(
            QStringLiteral(R"([{"id": "L1", "description": "Consultation — )") + kCyrillic + QStringLiteral(R"(", "quantity": 1, "unitPrice": 8333, "lineTotal": 8333},
               {"id": "L2", "description": ")") + kLong + QStringLiteral(R"(", "quantity": 1, "unitPrice": 12345, "lineTotal": 12345},
               {"id": "L3", "description": "<img src=x onerror=alert(1)> dressing", "quantity": 1, "unitPrice": 7777, "lineTotal": 7777}])"),
            QStringLiteral(R"([{"id": "pmt-aaaa1111", "amount": 5000, "method": "MOMO_MANUAL", "receivedAt": "2025-03-07T09:00:00Z"},
               {"id": "ref-7a1c0000", "amount": -732, "method": "CARD_MANUAL", "receivedAt": "2025-03-07T10:00:00Z"}])"),
            true, 15);
        Workspace w(record);
        w.settle();
        QVERIFY(!QTest::currentTestFailed());

        const Pdf invoice = printAndRead(invoiceHtml(w.dialog->invoicePrint()), QStringLiteral("copay-invoice"));
        checkReadable(invoice);
        QCOMPARE(invoice.pages.size(), 1);
        int rows = 0;
        const auto sums = columnSums(invoice, {QStringLiteral("Amount"), QStringLiteral("Insurer"), QStringLiteral("Patient")}, &rows);
        QCOMPARE(rows, 3);
        QCOMPARE(sums.at(QStringLiteral("Amount")), *amountAfter(invoice, QStringLiteral("Total")));
        QCOMPARE(sums.at(QStringLiteral("Amount")), Money::shillings(28455));
        QCOMPARE(sums.at(QStringLiteral("Insurer")), *amountAfter(invoice, QStringLiteral("Insurer (85%)")));
        QCOMPARE(sums.at(QStringLiteral("Insurer")), Money::shillings(24187));
        QCOMPARE(sums.at(QStringLiteral("Patient")), *amountAfter(invoice, QStringLiteral("Patient (15%)")));
        QCOMPARE(sums.at(QStringLiteral("Patient")), Money::shillings(4268));
        const QString invoiceText = invoice.flat();
        for (const QString &expected : {QStringLiteral("INSURER BILL"), QStringLiteral("INV-2025-0042"), kCyrillic, kHostile,
                                        QStringLiteral("Mobile Money"), QStringLiteral("Refund"), QStringLiteral("Card"),
                                        QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("Supercalifragilistic")})
            QVERIFY2(invoiceText.contains(expected), qPrintable(expected));
        for (const QString &code : {QStringLiteral("MOMO_MANUAL"), QStringLiteral("CARD_MANUAL")})
            QVERIFY2(!invoiceText.contains(code), qPrintable(code));

        const Pdf receipt = printAndRead(receiptHtml(w.dialog->receiptPrint()), QStringLiteral("copay-receipt"));
        checkReadable(receipt);
        // 80 mm wide (226.8 pt), not a whole sheet.
        QVERIFY2(std::abs(receipt.pages.first().width() - 226.8) < 1.5, qPrintable(QString::number(receipt.pages.first().width())));
        Money lines;
        int lineCount = 0;
        static const QRegularExpression quantityTimesPrice(QStringLiteral("^\\d+(\\.\\d+)? x \\S+ \\S+$"));
        for (const QList<Word> &line : receipt.allLines())
            if (quantityTimesPrice.match(lineText(line)).hasMatch()) {
                lines += *moneyWord(line.last().text);
                ++lineCount;
            }
        QCOMPARE(lineCount, 3);
        QCOMPARE(lines, *amountAfter(receipt, QStringLiteral("Amount Due")));
        QCOMPARE(lines, Money::shillings(4268));
        const QString receiptText = receipt.flat();
        QVERIFY2(receiptText.contains(QStringLiteral("Paid by Mobile Money")), qPrintable(receiptText));
        QVERIFY(receiptText.contains(QStringLiteral("No. PMT-AAAA")));
        QVERIFY(!receiptText.contains(QStringLiteral("REF-7A1C")));
        QVERIFY(!receiptText.contains(QStringLiteral("MOMO_MANUAL")) && !receiptText.contains(QStringLiteral("CARD_MANUAL")));
        QCOMPARE(*amountAfter(receipt, QStringLiteral("Amount Paid")), Money::shillings(4268));
        QCOMPARE(*amountAfter(receipt, QStringLiteral("Balance")), Money());
    }

    // Stored amounts with hundredths print as they are (7 × 8,500.60 is 59,504.20, not 59,504),
    // so a 300-line bill's lines add up to its total; its header repeats on every page and every
    // row is there.
    void longInvoiceAddsUpAndRepeatsItsHeader()
    {
        QStringList items;
        items << QStringLiteral(R"({"id": "L0", "description": "Ceftriaxone 1 g", "quantity": 7, "unitPrice": "8500.60", "lineTotal": "59504.20"})");
        for (int i = 1; i < 300; ++i) {
            const qint64 cents = 3700000 + i * 1237 + (i % 7) * 15; // odd hundredths on most lines
            const Money price = Money::fromHundredths(cents);
            const QString description = i % 50 == 0 ? kLong + QStringLiteral(" ") + kArabic
                                                    : QStringLiteral("Item %1 %2").arg(i).arg(i % 3 == 0 ? kCyrillic : kHostile);
            items << QStringLiteral(R"({"id": "L%1", "description": %2, "quantity": 1, "unitPrice": "%3", "lineTotal": "%3"})")
                         .arg(i)
                         .arg(jsonText(description), price.fixedText());
        }
        const json::object record = invoiceRecord(QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']'),
                                                  QStringLiteral("[]"), false, 0);
        Workspace w(record);
        w.settle();
        QVERIFY(!QTest::currentTestFailed());
        const Pdf pdf = printAndRead(invoiceHtml(w.dialog->invoicePrint()), QStringLiteral("long-invoice"));
        checkReadable(pdf);
        QVERIFY2(pdf.pages.size() >= 8, qPrintable(QString::number(pdf.pages.size())));
        int rows = 0;
        const auto sums = columnSums(pdf, {QStringLiteral("Amount")}, &rows);
        QCOMPARE(rows, 300);
        QCOMPARE(sums.at(QStringLiteral("Amount")), Money::of(record.if_contains("totalAmount")));
        QCOMPARE(sums.at(QStringLiteral("Amount")), *amountAfter(pdf, QStringLiteral("Total")));
        QVERIFY(pdf.flat().contains(QStringLiteral("7 UGX 8,500.60 UGX 59,504.20")));
        // The header line ("# Description Qty Unit Price Amount") heads every page with rows.
        for (int page = 0; page < pdf.pages.size(); ++page) {
            bool header = false;
            bool row = false;
            for (const QList<Word> &line : pdf.lines(page)) {
                header = header || lineText(line).startsWith(QStringLiteral("# Description Qty Unit Price Amount"));
                bool number = false;
                line.first().text.toInt(&number);
                if (number && !header && line.size() > 3)
                    QFAIL(qPrintable(QStringLiteral("a row above the header on page %1").arg(page + 1)));
                row = row || number;
            }
            QVERIFY2(header || !row, qPrintable(QStringLiteral("page %1 has no header").arg(page + 1)));
        }
    }

    // The HIV card sized its text in pixels, which the old print path took as printer dots:
    // headings were readable and the body about 1 pt.
    void hivCardPrintsAtItsSize()
    {
        json::object summary = parse(QStringLiteral(R"({"status": "ACTIVE", "artNumber": "ART-0042", "whoStage": "II",
            "entryPoint": "INDEX_TESTING", "enrollmentDate": "2024-01-05", "tbCoinfection": true,
            "patient": {"fullName": %1, "patientCode": "MAIN-000123"},
            "regimens": [{"regimenName": "TDF/3TC/DTG", "regimenLine": "First", "startDate": "2024-01-05"}],
            "cd4": [{"testDate": "2025-01-01", "cd4Count": 180}, {"testDate": "2025-02-01", "cd4Count": 650}],
            "vl": [{"testDate": "2025-01-01", "undetectable": true}, {"testDate": "2025-02-01", "vlCopies": 1000}],
            "adherence": [{"visitDate": "2025-01-01", "pillsDispensed": 60, "pillsReturned": 2, "adherencePct": 97}],
            "ois": [{"visitDate": "2024-12-01", "oiName": "Oral candidiasis", "treatment": "Fluconazole"}]})")
                                         .arg(jsonText(kCyrillic + QStringLiteral(" ") + kArabic + QStringLiteral(" ") + kHostile)))
                                   .as_object();
        const Pdf pdf = printAndRead(PatientProfileTabs::hivCardHtml(summary, QDate(2025, 3, 7)), QStringLiteral("hiv-card"));
        checkReadable(pdf);
        const QString text = pdf.flat();
        for (const QString &expected : {QStringLiteral("HIV Summary Card — CONFIDENTIAL"), QStringLiteral("ART-0042"), kCyrillic, kHostile,
                                        QStringLiteral("Restricted to authorised clinical staff only.")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
        // The body (12 px) prints at 9 pt: a word box about 10 pt tall, not 1 pt.
        for (const Word &word : pdf.words)
            if (word.text == QLatin1String("ART-0042"))
                QVERIFY2(word.box.height() > 9, qPrintable(QString::number(word.box.height())));
    }

    // Many orders on the profile's results print: a date line is never left alone at the foot
    // of a page, and every page with result rows starts them under the table's header.
    void labResultsKeepHeadingsAndHeaders()
    {
        json::object patient = parse(QStringLiteral(R"({"firstName": %1, "lastName": "Okello", "patientCode": "MAIN-1"})")
                                         .arg(jsonText(kCyrillic + kHostile)))
                                   .as_object();
        Records orders;
        for (int o = 0; o < 14; ++o) {
            QStringList results;
            for (int t = 0; t < 3 + o % 5; ++t)
                results << QStringLiteral(R"({"testName": "Haemoglobin %1 %2", "result": "%3", "unit": "g/dL", "referenceRange": "12-16", "flag": "HIGH"})")
                               .arg(o)
                               .arg(t)
                               .arg(QStringLiteral("13.5 ").repeated(1 + (t * 7) % 13).trimmed());
            orders.push_back(parse(QStringLiteral(R"({"id": "O%1", "createdAt": "2025-03-%2T11:05:00Z",
                "results": [{"resultJson": [%3]}]})")
                                       .arg(o)
                                       .arg(o % 9 + 10)
                                       .arg(results.join(QLatin1Char(','))))
                                 .as_object());
        }
        const Pdf pdf = printAndRead(PatientProfileTabs::labPrintHtml(patient, orders), QStringLiteral("lab-results"));
        checkReadable(pdf);
        QVERIFY(pdf.pages.size() >= 3);
        static const QRegularExpression dateLine(QStringLiteral("^\\d\\d Mar 2025, \\d\\d:\\d\\d$"));
        for (int page = 0; page < pdf.pages.size(); ++page) {
            const QList<QList<Word>> lines = pdf.lines(page);
            QVERIFY(!lines.isEmpty());
            QVERIFY2(!dateLine.match(lineText(lines.last())).hasMatch(),
                     qPrintable(QStringLiteral("a date alone at the foot of page %1").arg(page + 1)));
            const QString first = lineText(lines.first());
            QVERIFY2(page == 0 || first.startsWith(QStringLiteral("Test Result Unit Reference Flag")) || dateLine.match(first).hasMatch(),
                     qPrintable(QStringLiteral("page %1 starts with %2").arg(page + 1).arg(first)));
        }
        for (int o = 0; o < 14; ++o)
            QVERIFY(pdf.flat().contains(QStringLiteral("Haemoglobin %1 0").arg(o)));
    }

    // The laboratory queue's print and the visitor pass: readable, on the page, text as given.
    void smallPagesAreReadable()
    {
        Records orders{parse(QStringLiteral(R"({"patient": {"firstName": %1, "lastName": "B", "patientCode": "P-1"},
            "results": [{"resultJson": [{"testName": %2, "result": "4.2", "unit": "mmol/L", "referenceRange": "3-5", "flag": ""}],
                         "additionalNotes": %3}]})")
                                     .arg(jsonText(kCyrillic), jsonText(kLong), jsonText(kHostile)))
                           .as_object()};
        const Pdf lab = printAndRead(LabRules::html(orders), QStringLiteral("lab-queue"));
        checkReadable(lab);
        QVERIFY(lab.flat().contains(kHostile));
        QVERIFY(lab.flat().contains(kCyrillic));

        const json::object pass = parse(QStringLiteral(R"({"id": "abcdef123456", "visitorName": %1, "relationship": "Brother",
            "purpose": %2, "validFrom": "2025-03-07T08:00:00Z", "validUntil": "2025-03-07T18:00:00Z"})")
                                            .arg(jsonText(kArabic + QStringLiteral(" ") + kCyrillic), jsonText(kHostile + kLong)))
                                      .as_object();
        const Pdf card = printAndRead(VisitorsScreen::passHtml(pass), QStringLiteral("visitor-pass"));
        checkReadable(card);
        QVERIFY(card.flat().contains(QStringLiteral("VISITOR PASS")));
        QVERIFY(card.flat().contains(kCyrillic));
    }

    // The dispensing history's 15 columns do not fit a portrait page: the report prints
    // landscape with every column, its header on every page, and no row split between pages. No
    // word is broken inside its letters ("Qt y", "Cancellatio n") in the program's font, nor in
    // the wider URW sans-serif that other machines map "Arial" to.
    void wideReportKeepsEveryColumn_data()
    {
        QTest::addColumn<QString>("family"); // the page's font in place of the program's; empty: the program's
        QTest::newRow("program's font") << QString();
        QTest::newRow("Nimbus Sans") << QStringLiteral("Nimbus Sans");
    }
    void wideReportKeepsEveryColumn()
    {
        QFETCH(QString, family);
        if (!family.isEmpty())
            QVERIFY2(QFontDatabase::hasFamily(family), "fonts-urw-base35 (installed by scripts/setup) is needed");
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(QStringLiteral(R"([{"id": "S1"}])")));
        backend.reply("GET", "/api/items", 200, json::array());
        backend.reply("GET", "/api/inventory", 200, json::array());
        backend.reply("GET", "/api/prescription-items", 200, json::array());
        auto api = backend.makeApi();
        PharmacyRxQueue tab(api.get(), QStringLiteral("PHARMACIST"));
        tab.resize(1100, 900);
        tab.show();
        QTRY_VERIFY(tab.isBooted() && !tab.isLoading());
        QStringList history;
        for (int i = 0; i < 60; ++i)
            history << QStringLiteral(R"({"id": "H%1", "status": "%2", "drugName": %3, "dosage": "1 tab TID", "quantity": %4,
                "unitPrice": "1500.50", "cancellationReason": %5, "prescriberName": "Dr. Okot", "dispenserName": %6,
                "dispensedAt": "2025-03-07T09:30:00Z", "restoredAt": "2025-03-08T10:00:00Z", "restoredByName": "Ann",
                "patient": {"firstName": "a%1", "lastName": %7}, "visit": {"visitCode": "V-%1"}})")
                           .arg(i)
                           .arg(i % 4 == 0 ? QStringLiteral("RETURNED") : QStringLiteral("DISPENSED"))
                           .arg(jsonText(i % 10 == 0 ? kLong : QStringLiteral("Amoxicillin 500mg")))
                           .arg(1 + i % 5)
                           .arg(jsonText(i % 4 == 0 ? kHostile + QStringLiteral(" wrong, \"drug\"\r\nline") : QString()))
                           .arg(jsonText(kCyrillic))
                           .arg(jsonText(QStringLiteral("Nakato z%1").arg(i)));
        backend.reply("GET", "/api/prescription-items", 200, parse(QLatin1Char('[') + history.join(QLatin1Char(',')) + QLatin1Char(']')));
        tab.showHistory(true);
        QTRY_VERIFY(!tab.isLoading() && tab.historyList().size() == 60);
        const Rows rows = tab.historyExportRows();
        QCOMPARE(rows.first().size(), 15);

        QString html = WebKit::printRowsHtml(QStringLiteral("Dispensation History Report"), tab.historySubtitle(), rows,
                                             QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
        if (!family.isEmpty()) {
            QVERIFY(html.contains(KitStyle::printFonts()));
            html.replace(KitStyle::printFonts(), QLatin1Char('\'') + family + QLatin1Char('\''));
        }
        const QString name = family.isEmpty() ? QStringLiteral("long-report") : QStringLiteral("long-report-") + WebKit::_fileSafe(family);
        const Pdf pdf = printAndRead(html, name, family.isEmpty());
        if (!family.isEmpty()) {
            const QStringList fonts = fontsOf(outputDir().filePath(name + QStringLiteral(".pdf")));
            QVERIFY2(fonts.contains(QString(family).remove(QLatin1Char(' ')) + QStringLiteral("-Regular")), qPrintable(fonts.join(QStringLiteral(", "))));
        }
        checkReadable(pdf);
        QVERIFY(pdf.pages.first().width() > pdf.pages.first().height());
        const QString text = pdf.flat();
        // Every word of the header and of every cell is on paper whole (a word may still wrap
        // after its own hyphen or slash, and the 88-letter name must break somewhere).
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        static const QRegularExpression breakable(QStringLiteral("[-/]"));
        for (const QStringList &row : rows)
            for (const QString &cell : row)
                for (const QString &word : cell.split(blanks, Qt::SkipEmptyParts))
                    QVERIFY2(word.size() > 30 || word.contains(breakable) || text.contains(word), qPrintable(word));
        // Every page starts its rows under the header; a row's first and last cells share a page.
        for (int page = 0; page < pdf.pages.size(); ++page)
            QVERIFY2(!pdf.lines(page).isEmpty()
                         && (page == 0 || lineText(pdf.lines(page).first()).startsWith(QStringLiteral("Visit Patient Drug"))),
                     qPrintable(QStringLiteral("page %1").arg(page + 1)));
        // The same rows as a CSV file read back as they were (no formula among them).
        QCOMPARE(readCsv(exportCsv(QStringLiteral("Dispensation History Report"), rows)), rows);

        for (int i = 0; i < 60; ++i) {
            const QList<int> start = pdf.pagesOf(QStringLiteral("V-%1").arg(i));
            const QList<int> end = pdf.pagesOf(QStringLiteral("z%1").arg(i));
            QVERIFY2(start.size() == 1 && start == end, qPrintable(QStringLiteral("row %1 is split").arg(i)));
        }
    }

    // The reception's handover report and the pharmacy's consumption report (printed page and
    // CSV) from their screens, filled with long, non-Latin and hostile names.
    void handoverAndConsumptionReports()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(QStringLiteral(R"([{"id": "S1", "name": "Main Hospital"}])")));
        backend.reply("GET", "/api/reception/shift-summary", 200,
                      parse(QStringLiteral(R"({"summary": {"patientsRegistered": 4, "visitsCreated": 9, "referralsMade": 2,
            "paymentsCollected": "1234567.5", "incidentsReported": 0},
            "breakdowns": {"visitsByType": [{"type": %1, "count": 9}],
              "paymentsByMethod": [{"method": "CASH", "amount": "1000.4"}, {"method": %2, "amount": 2000}],
              "referralsByStatus": [{"status": "SCHEDULED", "count": 2}]}})")
                                .arg(jsonText(kLong), jsonText(kHostile))));
        QStringList items;
        for (int i = 0; i < 80; ++i)
            items << QStringLiteral(R"({"name": %1, "sku": "SKU-%2", "category_name": %3, "unit": "tab", "received_qty": %2,
                "consumed_qty": 3, "returned_qty": 1, "current_stock": "%2.5"})")
                         .arg(jsonText(i == 0 ? QStringLiteral("=SUM(A1:A9)") : i % 7 == 0 ? kLong : kCyrillic + QStringLiteral(", ") + kArabic))
                         .arg(i)
                         .arg(jsonText(i % 2 ? kHostile : QStringLiteral("Antibiotics")));
        backend.reply("GET", "/api/reports/inventory-consumption", 200,
                      parse(QStringLiteral(R"({"summary": {"total_received": 1500, "total_consumed": "20", "total_returned": 4,
                        "total_remaining": 12345.6}, "items": [)") + items.join(QLatin1Char(',')) + QStringLiteral("]}")));
        auto api = backend.makeApi();

        ShiftSummaryScreen shift(api.get(), kCyrillic + QStringLiteral(" ") + kHostile, QStringLiteral("Rose"));
        shift.show();
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/reception/shift-summary").isEmpty());
        QTest::qWait(50);
        const Pdf handover = printAndRead(shift.handoverHtml(QDateTime(QDate(2025, 3, 7), QTime(14, 0))), QStringLiteral("handover"));
        checkReadable(handover);
        for (const QString &expected : {QStringLiteral("Daily Shift Handover Report"), kCyrillic, kHostile,
                                        QStringLiteral("Outgoing Staff Signature")})
            QVERIFY2(handover.flat().contains(expected), qPrintable(expected));

        PharmacyReports consumption(api.get());
        consumption.resize(1200, 900);
        consumption.show();
        QTRY_VERIFY(consumption.consumption() && !consumption.isBusy());
        const Rows rows = consumption.exportRows();
        QCOMPARE(rows.size(), 81);
        const Pdf report = printAndRead(WebKit::printRowsHtml(consumption.exportTitle(), consumption.exportSubtitle(), rows,
                                                              QDateTime(QDate(2025, 3, 9), QTime(8, 0))),
                                        QStringLiteral("consumption-report"));
        checkReadable(report);
        QVERIFY(report.pages.size() > 1);
        for (int page = 1; page < report.pages.size(); ++page)
            QVERIFY2(lineText(report.lines(page).first()).startsWith(QStringLiteral("# Item Name SKU")), qPrintable(QString::number(page)));
        for (int i = 0; i < 80; ++i)
            QVERIFY(report.pagesOf(QStringLiteral("SKU-%1").arg(i)).size() == 1);
        Rows expected = rows;
        expected[1][1].prepend(QLatin1Char('\'')); // a formula stays text
        QCOMPARE(readCsv(exportCsv(consumption.exportTitle(), rows)), expected);
    }

    // A billing report's page and CSV from its rows, with long, non-Latin and hostile names: the
    // site and period over the tables, every invoice on paper once, the totals row last, and the
    // CSV read back cell for cell.
    void billingReportPageAndCsv()
    {
        QStringList rows;
        for (int i = 0; i < 60; ++i)
            rows << QStringLiteral(R"({"invoiceNumber": "INV-%1", "invoiceDate": "2026-06-0%2T09:00:00Z", "patientName": %3,
                "patientCode": "P%1", "payerType": "PRIVATE_CASH", "totalAmount": "1000.5", "amountPaid": 500, "amountDue": "500.5",
                "status": "PARTIAL", "paymentMethods": "CASH, MOBILE_MONEY"})")
                        .arg(i)
                        .arg(1 + i % 9)
                        .arg(jsonText(i == 0 ? QStringLiteral("=SUM(A1:A9)") : i % 5 == 0 ? kLong : i % 2 ? kHostile : kCyrillic));
        const json::value reply =
            parse(QStringLiteral(R"({"summary": {"totalBilled": "60030", "invoiceCount": 60}, "rows": [)") + rows.join(QLatin1Char(','))
                  + QStringLiteral("]}"));
        const Rows table = Reports::tableRows(*Reports::reportOf(QStringLiteral("finance")), reply.as_object(), {});
        QCOMPARE(table.last().first(), QStringLiteral("TOTAL — 60 invoices"));
        QCOMPARE(table.last().at(4), QStringLiteral("UGX 60,030"));
        const QString html = WebKit::printRowsHtml(
            PageHead{QStringLiteral("Finance / Billing"), kHostile, {QStringLiteral("Finance / Billing"), QStringLiteral("Period: 2026-06-01 → 2026-06-09")}},
            table, QDateTime(QDate(2026, 6, 9), QTime(8, 0)));
        const Pdf pdf = printAndRead(html, QStringLiteral("billing-report"));
        checkReadable(pdf);
        QVERIFY(pdf.pages.size() > 1);
        QVERIFY(pdf.flat().contains(QStringLiteral("2026-06-09")));
        for (int i = 0; i < 60; ++i)
            QVERIFY2(pdf.pagesOf(QStringLiteral("INV-%1").arg(i)).size() == 1, qPrintable(QString::number(i)));
        QVERIFY(pdf.flat().contains(QStringLiteral("TOTAL")));
        Rows expected = table;
        const qsizetype first = table.indexOf(QStringList{QStringLiteral("Invoice No."), QStringLiteral("Date"), QStringLiteral("Patient"),
                                                          QStringLiteral("Payer"), QStringLiteral("Billed (UGX)"), QStringLiteral("Paid (UGX)"),
                                                          QStringLiteral("Due (UGX)"), QStringLiteral("Status"), QStringLiteral("Method")})
                                + 1;
        expected[first][2].prepend(QLatin1Char('\'')); // a formula stays text
        QCOMPARE(readCsv(exportCsv(QStringLiteral("billing report"), table)), expected);
    }

    // In the print dialog the user's paper is final: a report too wide for A5 portrait is fitted
    // to it, every word readable and on the page.
    void chosenPaperIsFinal()
    {
        Rows rows{{}};
        for (int c = 0; c < 15; ++c)
            rows[0] << QStringLiteral("Column %1").arg(c);
        for (int r = 0; r < 20; ++r) {
            QStringList row;
            for (int c = 0; c < 15; ++c)
                row << (c == 7 ? kLong : QStringLiteral("r%1c%2 %3").arg(r).arg(c).arg(kCyrillic));
            rows << row;
        }
        const QString html = WebKit::printRowsHtml(QStringLiteral("Wide"), QString(), rows, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
        const QString path = outputDir().filePath(QStringLiteral("a5-portrait.pdf"));
        {
            QPdfWriter writer(path);
            writer.setResolution(600);
            QVERIFY(writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                                     QPageLayout::Millimeter)));
            QVERIFY(PagePrinter::print(html, writer));
        }
        const Pdf pdf = readPdf(path);
        checkReadable(pdf);
        QVERIFY(!pdf.pages.isEmpty());
        QCOMPARE(pdf.pages.first(), QSizeF(420, 595)); // A5 portrait, as chosen
        // Narrow columns wrap inside words, but nothing is lost: every "ё" of the 280 cells with
        // a name and the "x" of each of the 20 long words is on paper.
        QString all;
        for (const Word &w : pdf.words)
            all += w.text;
        QCOMPARE(all.count(QChar(u'ё')), 280);
        QCOMPARE(all.count(QLatin1Char('x')), 20);
    }

    // Each CSV export read back by Python's csv module (as spreadsheets read it): one record
    // per row, every cell as written, formulas kept as text, the UTF-8 byte-order mark in front.
    void csvReadsBackCellForCell()
    {
        const Rows rows = {
            {QStringLiteral("Name"), QStringLiteral("Note"), QStringLiteral("Amount"), QStringLiteral("Phone")},
            {kCyrillic + QStringLiteral(", ") + kArabic, QStringLiteral("said \"no\""), QStringLiteral("1,234,567.50"), QStringLiteral("+256 700 000000")},
            {QStringLiteral("line\nfeed"), QStringLiteral("carriage\rreturn"), QStringLiteral("-12.5"), QStringLiteral("both\r\nends")},
            {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), QStringLiteral("@SUM(A1)"), QString(), kHostile},
            {kLong, QStringLiteral("\u00a0spaces\u00a0"), QStringLiteral("—"), QStringLiteral("tab\there")},
        };
        Rows expected = rows;
        expected[3][0].prepend(QLatin1Char('\''));
        expected[3][1].prepend(QLatin1Char('\''));
        const QString path = exportCsv(QStringLiteral("Dispensation History Report"), rows);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF"));
        QCOMPARE(readCsv(path), expected);
    }
};

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
