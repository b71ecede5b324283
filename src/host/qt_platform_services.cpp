#include "qt_platform_services.h"

#include "core/pending.h"
#include "core/platform/platform_services.h"

#include <qt6keychain/keychain.h>

#include <QFileDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <functional>
#include <memory>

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

// Answers through `answer` once the dialog has closed (or went away with its parent), then lets
// the dialog go. open(), never exec(): a nested event loop would let the caller's screen be
// deleted under it while the dialog is up.
template<typename T>
Pending<T> whenClosed(QDialog *dialog, std::function<T(bool accepted)> answer, T gone)
{
    Pending<T> result;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, result, answer](int code) mutable {
        result.resolve(answer(code == QDialog::Accepted));
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [result, gone]() mutable { result.resolve(gone); });
    dialog->open();
    return result;
}

Pending<QString> chosenPath(QFileDialog *dialog)
{
    return whenClosed<QString>(
        dialog,
        [dialog](bool accepted) {
            const QStringList files = dialog->selectedFiles();
            return accepted && !files.isEmpty() ? files.first() : QString();
        },
        QString());
}

class DialogFilePicker final : public FilePicker
{
public:
    Pending<QString> openFile(QWidget *parent, const QString &title, const QStringList &extensions) override
    {
        QString filter;
        if (!extensions.isEmpty()) {
            QStringList patterns;
            for (const QString &ext : extensions)
                patterns << QStringLiteral("*.") + ext;
            filter = QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
        }
        auto *dialog = new QFileDialog(parent, title, QString(), filter);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        return chosenPath(dialog);
    }

    Pending<QString> saveFile(QWidget *parent, const QString &title, const QString &proposedPath) override
    {
        auto *dialog = new QFileDialog(parent, title, proposedPath);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        return chosenPath(dialog);
    }

    Pending<QString> chooseDirectory(QWidget *parent, const QString &title) override
    {
        auto *dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        return chosenPath(dialog);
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

    Pending<bool> printHtml(QWidget *parent, const QString &html, const QString &title) override
    {
        // The printer outlives the dialog that configures it: it goes with the answer.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(title);
        printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        auto *dialog = new QPrintDialog(printer.get(), parent);
        dialog->setWindowTitle(title);
        return whenClosed<bool>(
            dialog,
            [printer, html](bool accepted) {
                if (!accepted)
                    return false;
                QTextDocument document;
                document.setHtml(html);
                document.print(printer.get());
                return true;
            },
            false);
    }
};

} // namespace

void registerQtPlatformServices()
{
    PlatformServices::setSecureStorage(std::make_unique<KeychainStorage>());
    PlatformServices::setFilePicker(std::make_unique<DialogFilePicker>());
    PlatformServices::setPrinting(std::make_unique<TextDocumentPrinting>());
}
