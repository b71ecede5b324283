#include "qt_platform_services.h"

#include "core/pending.h"
#include "core/platform/platform_services.h"

#include <qt6keychain/keychain.h>

#include <QFileDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace {

// The system keychain through QtKeychain (the Secret Service on this platform).
class KeychainStorage final : public SecureStorage
{
public:
    QCoro::Task<ReadResult> read(QString item) override
    {
        auto *job = new QKeychain::ReadPasswordJob(item);
        job->setAutoDelete(true);
        job->setKey(item);
        Pending<ReadResult> done;
        QObject::connect(job, &QKeychain::Job::finished, [done, job]() mutable {
            ReadResult result;
            if (job->error() == QKeychain::NoError) {
                result.status = ReadResult::Status::Found;
                result.value = job->textData();
            } else if (job->error() == QKeychain::EntryNotFound) {
                result.status = ReadResult::Status::NotFound;
            } else {
                result.status = ReadResult::Status::Failed;
                result.error = job->errorString();
            }
            done.resolve(result);
        });
        job->start();
        co_return co_await done;
    }

    QCoro::Task<QString> write(QString item, QString value) override
    {
        auto *job = new QKeychain::WritePasswordJob(item);
        job->setAutoDelete(true);
        job->setKey(item);
        job->setTextData(value);
        Pending<QString> done;
        QObject::connect(job, &QKeychain::Job::finished, [done, job]() mutable {
            done.resolve(job->error() == QKeychain::NoError ? QString() : job->errorString());
        });
        job->start();
        co_return co_await done;
    }
};

class DialogFilePicker final : public FilePicker
{
public:
    QString openFile(QWidget *parent, const QString &title, const QStringList &extensions) override
    {
        QString filter;
        if (!extensions.isEmpty()) {
            QStringList patterns;
            for (const QString &ext : extensions)
                patterns << QStringLiteral("*.") + ext;
            filter = QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
        }
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    }

    QString saveFile(QWidget *parent, const QString &title, const QString &proposedPath) override
    {
        return QFileDialog::getSaveFileName(parent, title, proposedPath);
    }

    QString chooseDirectory(QWidget *parent, const QString &title) override
    {
        return QFileDialog::getExistingDirectory(parent, title);
    }
};

class TextDocumentPrinting final : public Printing
{
public:
    QString htmlToPdf(const QString &html, const QString &pdfPath) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                          QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        QTextDocument document;
        document.setHtml(html);
        document.print(&printer);
        if (printer.printerState() == QPrinter::Error)
            return QStringLiteral("The page could not be written to %1.").arg(pdfPath);
        return {};
    }

    bool printHtml(QWidget *parent, const QString &html, const QString &title) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                          QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(title);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        QTextDocument document;
        document.setHtml(html);
        document.print(&printer);
        return true;
    }
};

} // namespace

void registerQtPlatformServices()
{
    PlatformServices::setSecureStorage(std::make_unique<KeychainStorage>());
    PlatformServices::setFilePicker(std::make_unique<DialogFilePicker>());
    PlatformServices::setPrinting(std::make_unique<TextDocumentPrinting>());
}
