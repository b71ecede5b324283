// The services through which the library reaches the platform. The host program registers the
// Qt implementations at start; tests register fakes.
#pragma once

#include "core/pending.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// Secure storage (the system keychain): one secret per item name.
class SecureStorage
{
public:
    struct ReadResult
    {
        enum class Status { Found, NotFound, Failed };
        Status status = Status::Failed;
        QString value;
        QString error; // why a read failed, for the user
    };
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<ReadResult> read(QString item) = 0;
    // Answers an empty text on success, else why it failed.
    virtual QCoro::Task<QString> write(QString item, QString value) = 0;
};

// Native file dialogs. They never block in a nested event loop: each opens its dialog and answers
// through the Pending once it has closed (callers await it through guarded()). The answer is an
// empty text when the user cancels or the dialog goes away with its parent.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    virtual Pending<QString> openFile(QWidget *parent, const QString &title, const QStringList &extensions) = 0;
    virtual Pending<QString> saveFile(QWidget *parent, const QString &title, const QString &proposedPath) = 0;
    virtual Pending<QString> chooseDirectory(QWidget *parent, const QString &title) = 0;
};

// Printing: an HTML page to a PDF file, or through the system print dialog.
class Printing
{
public:
    virtual ~Printing() = default;
    // Writes the page as a PDF at the paper its @page rule asks for (A4 portrait with 2 cm margins
    // when it names none); answers an empty text or why it failed.
    virtual QString htmlToPdf(const QString &html, const QString &pdfPath) = 0;
    // Opens the print dialog (without blocking, like the file dialogs) and prints the page when
    // the user confirms; false when the user cancelled.
    virtual Pending<bool> printHtml(QWidget *parent, const QString &html, const QString &title) = 0;
};

// Real-time audio for staff calls: the host reports whether a media stack is present.
class RealtimeMedia
{
public:
    virtual ~RealtimeMedia() = default;
    virtual bool isAvailable() const = 0;
};

// Ending the program's own process at once with an exit code, without the usual quit path (the
// agent installs an update and opens the program again). Tests register one that records the exit.
class ProcessExit
{
public:
    virtual ~ProcessExit() = default;
    virtual void exitNow(int code) = 0;
};

class PlatformServices
{
public:
    static void setSecureStorage(std::unique_ptr<SecureStorage> service);
    static void setFilePicker(std::unique_ptr<FilePicker> service);
    static void setPrinting(std::unique_ptr<Printing> service);
    static void setRealtimeMedia(std::unique_ptr<RealtimeMedia> service);
    static void setProcessExit(std::unique_ptr<ProcessExit> service);

    // None until the host (or a test) has registered one.
    static SecureStorage *secureStorage();
    static FilePicker *filePicker();
    static Printing *printing();
    static RealtimeMedia *realtimeMedia();
    // Never none: until one is registered, the process's own immediate exit.
    static ProcessExit *processExit();
};
