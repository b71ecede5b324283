// What the invoice workspace's screen tests share: a widget found by name among those shown, and the
// workspace shown with its load waited out.
#pragma once

#include "screens/billing/invoice_workspace.h"
#include "support/fake_backend.h"

#include <QtTest>

#include <algorithm>

// The first child of that name shown within `root`.
template<typename T = QWidget>
T *visible(const QWidget *root, const QString &name)
{
    for (T *w : root->findChildren<T *>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

// Shows the workspace and waits until its load has ended, which it does with the dollar rate.
inline void showLoaded(InvoiceWorkspaceDialog &w, FakeBackend &backend)
{
    w.show();
    QTRY_VERIFY(w.invoice().has_value());
    QTRY_VERIFY(std::any_of(backend.requests().begin(), backend.requests().end(),
                            [](const auto &r) { return r.path == QLatin1String("/api/finance/usd-rate"); }));
    QTest::qWait(30);
}
