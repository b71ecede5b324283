// Facility credentials waiting for a decision: the queue on the partner providers page, and the
// dialog that verifies or rejects one credential (opened from the queue and from a provider's
// credentials).
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The review dialog for one credential record, over `host` (the screen that opens it); completes
// when the dialog has closed, whatever the outcome. A record whose `providerName` is absent or
// null (a provider's own credentials) leaves the provider out of the subtitle.
QCoro::Task<void> reviewCredential(WebKit *host, json::object credential);

// The pending credentials of the organisation in scope. Loads when created; verifiers get a
// "Review" button per row, after which the queue loads again and `onChanged` runs (however the
// dialog was closed). Dialogs open over `host`.
class ProviderReviewQueue : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ProviderReviewQueue(DesktopApi *api, bool canVerify, std::function<void()> onChanged, WebKit *host,
                        QWidget *parent = nullptr);
    ~ProviderReviewQueue() override;

    QCoro::Task<void> _load();

Q_SIGNALS:
    void redrawn();

private:
    void render();
    QCoro::Task<void> review(json::object row);

    bool m_canVerify;
    std::function<void()> m_onChanged;
    QPointer<QWidget> m_hostScreen;
    WebKit *m_host;
    std::optional<SharedRecords> m_rows; // none until the first load ends
    std::optional<QString> m_error;
    LoadTicket m_ticket;
    QVBoxLayout *m_box;
    QWidget *m_drawn = nullptr;
};
