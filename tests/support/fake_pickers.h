// A file picker for tests: answers a fixed path as a dialog the user closes at once would, or,
// held, keeps the dialog "open" until release() so a test can close the screen meanwhile.
#pragma once

#include "core/pending.h"
#include "core/platform/platform_services.h"

#include <QList>
#include <QString>
#include <QStringList>

class FakePicker final : public FilePicker
{
public:
    explicit FakePicker(QString answer, bool held = false) : m_answer(std::move(answer)), m_held(held) {}

    Pending<QString> openFile(QWidget *parent, const QString &, const QStringList &extensions) override
    {
        lastParent = parent;
        lastExtensions = extensions;
        return answer();
    }
    Pending<QString> saveFile(QWidget *parent, const QString &, const QString &) override
    {
        lastParent = parent;
        return answer();
    }
    Pending<QString> chooseDirectory(QWidget *parent, const QString &) override
    {
        lastParent = parent;
        return answer();
    }

    // Closes the held dialogs with the answer.
    void release()
    {
        for (Pending<QString> &open : m_open)
            open.resolve(m_answer);
        m_open.clear();
    }

    static inline QWidget *lastParent = nullptr;
    static inline QStringList lastExtensions;
    static inline int calls = 0;

private:
    Pending<QString> answer()
    {
        ++calls;
        Pending<QString> reply;
        if (m_held)
            m_open.append(reply);
        else
            reply.resolve(m_answer);
        return reply;
    }

    QString m_answer;
    bool m_held;
    QList<Pending<QString>> m_open;
};
