// Small pieces the network area's tabs and dialogs share.
#pragma once

#include "kit/columns.h"
#include "kit/web_kit.h"

#include <QStringList>
#include <QVBoxLayout>

#include <functional>

namespace Network {

// A form field: its label above its control.
inline QWidget *labelled(WebKit &kit, const QString &label, QWidget *control)
{
    QWidget *box = column(4);
    columnOf(box)->addWidget(kit.lbl(label));
    columnOf(box)->addWidget(control);
    return box;
}

// Drop-down options of codes, each shown in words.
inline Options codeOptions(const QStringList &codes, const std::function<QString(const QString &)> &words)
{
    Options out;
    for (const QString &code : codes)
        out.append({code, words(code)});
    return out;
}

} // namespace Network
