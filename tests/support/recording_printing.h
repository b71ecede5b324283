// A printing service that records what would be printed: no print dialog ever opens in a test.
// htmlToPdf writes the page's HTML to the asked path (so "the file exists" holds) unless a
// failure is scripted; printHtml answers `accept` as if the user had pressed Print or Cancel.
#pragma once

#include "core/platform/platform_services.h"

#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class RecordingPrinting : public Printing
{
public:
    struct Pdf
    {
        QString html;
        QString path;
    };
    struct Printed
    {
        QPointer<QWidget> parent;
        QString html;
        QString title;
    };

    QList<Pdf> pdfs;          // every htmlToPdf call, failed ones included
    QList<Printed> printed;   // every printHtml call
    QString pdfError;         // when not empty, htmlToPdf fails with this text and writes nothing
    bool accept = true;       // what printHtml answers

    QString htmlToPdf(const QString &html, const QString &pdfPath) override
    {
        pdfs.append({html, pdfPath});
        if (!pdfError.isEmpty())
            return pdfError;
        QFile file(pdfPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0)
            return file.errorString();
        return {};
    }

    Pending<bool> printHtml(QWidget *parent, const QString &html, const QString &title) override
    {
        printed.append({parent, html, title});
        Pending<bool> answer;
        answer.resolve(accept);
        return answer;
    }

    // Registers a fresh recorder as the program's printing service and answers it.
    static RecordingPrinting *install()
    {
        auto recorder = std::make_unique<RecordingPrinting>();
        RecordingPrinting *raw = recorder.get();
        PlatformServices::setPrinting(std::move(recorder));
        return raw;
    }
};
