// Work too long for the window's thread (parsing a file of many megabytes) run on a thread of the
// global pool, its answer settled on the event loop's thread: a screen awaits it through
// guarded(this, onWorker(...)), keeps repainting and answering keys meanwhile, and a closed
// screen stops waiting (the work runs to its end and its answer is dropped).
#pragma once

#include "core/pending.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <utility>

template<typename T>
Pending<T> settleFromWorker(std::function<T()> work)
{
    Pending<T> answer;
    QThreadPool::globalInstance()->start([answer, work = std::move(work)]() mutable {
        // A Pending is settled on the thread that awaits it, never on the worker.
        try {
            T value = work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [answer, value = std::move(value)]() mutable { answer.resolve(std::move(value)); },
                Qt::QueuedConnection);
        } catch (...) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [answer, failure = std::current_exception()]() mutable { answer.rejectWith(failure); },
                Qt::QueuedConnection);
        }
    });
    return answer;
}

// The same as a task, for guarded().
template<typename T>
QCoro::Task<T> onWorker(std::function<T()> work)
{
    co_return co_await settleFromWorker<T>(std::move(work));
}
