#include "qt_platform_services.h"

#include "core/pending.h"
#include "core/platform/alert_sound.h"
#include "core/platform/platform_services.h"
#include "kit/page_printer.h"
#include "media/gst_media.h"

#include <qt6keychain/keychain.h>

#include <QDateTime>
#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QtDebug>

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

// Pages are laid out by the kit's page printer: CSS pixels at 1/96 inch on any printer, the
// page's own paper size, header rows repeated, wide tables on landscape paper.
class TextDocumentPrinting final : public Printing
{
public:
    QString htmlToPdf(const QString &html, const QString &pdfPath) override { return PagePrinter::writePdf(html, pdfPath); }

    Pending<bool> printHtml(QWidget *parent, const QString &html, const QString &title) override
    {
        // The printer outlives the dialog that configures it: it goes with the answer. The dialog
        // starts from the paper the page asks for (A4 portrait with 2 cm margins when it names
        // none, landscape when it is too wide for portrait); what the user picks there is final.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(title);
        printer->setPageLayout(PagePrinter::suggestedLayout(html));
        auto *dialog = new QPrintDialog(printer.get(), parent);
        dialog->setWindowTitle(title);
        return whenClosed<bool>(
            dialog,
            [printer, html](bool accepted) {
                if (!accepted)
                    return false;
                PagePrinter::print(html, *printer);
                return true;
            },
            false);
    }
};

// The system's own alert: a short tone, as the desktop sounds it.
class SystemAlertSound final : public AlertSound
{
public:
    void play() override { QApplication::beep(); }
};

} // namespace

namespace {

// The staff calls' audio, from the program's settings. With the level meter as output (the
// two-instance check, which needs no sound device) the level received goes to the log once a
// second.
std::unique_ptr<RealtimeMedia> callMedia()
{
    const MediaSettings settings = MediaSettings::load(QSettings());
    auto media = std::make_unique<GstRealtimeMedia>(settings); // GStreamer starts at the first call
    if (settings.output == MediaSettings::Output::LevelMeter) {
        media->setLevelHandler([last = std::make_shared<qint64>(0)](double decibels) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (now - *last < 1000)
                return;
            *last = now;
            qInfo("media: received audio level %.1f dB", decibels);
        });
    }
    return media;
}

} // namespace

void registerQtPlatformServices()
{
    AlertSound::set(std::make_unique<SystemAlertSound>());
    PlatformServices::setSecureStorage(std::make_unique<KeychainStorage>());
    PlatformServices::setFilePicker(std::make_unique<DialogFilePicker>());
    PlatformServices::setPrinting(std::make_unique<TextDocumentPrinting>());
    PlatformServices::setRealtimeMedia(callMedia());
}
