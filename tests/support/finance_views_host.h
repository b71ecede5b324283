// A stand-in for the finance tab in the tests of its settlements, claims, disputes and exceptions
// views: it keeps their replies, filters and fields, reads the current view as the tab does and
// runs one write at a time, reading again after each.
#pragma once

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "kit/busy_guard.h"
#include "kit/columns.h"
#include "kit/keep_focus.h"
#include "kit/web_kit.h"
#include "screens/network/finance_views.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

// What the finance tab is to these views: their replies, filters, fields and one write at a time,
// read again after every write.
class FinanceViewsHost : public QWidget, public WebKit, public NetFinance::FinanceHost
{
public:
    explicit FinanceViewsHost(DesktopApi *api) : QWidget(nullptr), WebKit(this, api)
    {
        m_layout = new QVBoxLayout(this);
        // Hidden parent for the text fields while no drawn view holds them.
        m_holder = new QWidget(this);
        m_holder->hide();
        resize(1280, 800);
    }

    // Decides which reply load() reads and which view redraw() builds. A name other than
    // settlements, claims or disputes makes load() read the exceptions.
    QString view = QStringLiteral("settlements");
    json::array providerList;
    // Goes up as each load() begins, so failed reads count too.
    int loads = 0;

    WebKit &kit() override { return *this; }
    bool failed() const override { return m_error.has_value(); }
    const std::optional<json::object> &claimsReply() const override { return m_claims; }
    const std::optional<json::object> &settlementsReply() const override { return m_settlements; }
    const std::optional<json::array> &disputes() const override { return m_disputes; }
    const std::optional<json::object> &exceptionsReply() const override { return m_exceptions; }
    const json::array &providers() const override { return providerList; }
    QString claimsStatus() const override { return m_claimsStatus; }
    void setClaimsStatus(const QString &status) override
    {
        // Stored before load() starts, because the claims query is built from it.
        m_claimsStatus = status;
        spawn(this, load());
    }
    QString settlementsStatus() const override { return m_settlementsStatus; }
    void setSettlementsStatus(const QString &status) override
    {
        m_settlementsStatus = status;
        spawn(this, load());
    }
    NetFinance::SettlementForm &settlementForm() override { return m_form; }
    // The same key gives the same widget for as long as it lives, so typed text outlasts a redraw.
    // If the field was destroyed, its QPointer is null and an empty one takes its place.
    TextField *nc(const QString &key) override
    {
        QPointer<TextField> &field = m_fields[key];
        if (!field)
            field = new TextField(1, m_holder);
        return field;
    }
    QCoro::Task<bool> act(Action action, QString message, WriteCheck check) override
    {
        auto hold = m_acting.tryHold();
        // A write asked for while another runs is turned away with false: nothing is sent and
        // nothing is read again.
        if (!hold)
            co_return false;
        auto running = guarded(this, run(std::move(action), std::move(message), std::move(check)));
        const bool ok = co_await std::move(running);
        // Let go before the reload, so the next write need not wait for the read. The reload
        // follows a failed write as well, and the caller resumes only after it.
        hold.reset();
        auto loading = guarded(this, load());
        co_await std::move(loading);
        co_return ok;
    }
    QCoro::Task<void> load() override
    {
        ++loads;
        // Cleared up front: failed() is false while the read is under way. Earlier replies stay,
        // even if this read fails.
        m_error.reset();
        try {
            if (view == QLatin1String("settlements")) {
                auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/settlements?limit=50")),
                                                  Query().addIfNotBlank(QStringLiteral("status"), m_settlementsStatus)));
                m_settlements = co_await std::move(reading);
            } else if (view == QLatin1String("claims")) {
                auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/claims?limit=50")),
                                                  Query().addIfNotBlank(QStringLiteral("status"), m_claimsStatus)));
                m_claims = co_await std::move(reading);
            } else if (view == QLatin1String("disputes")) {
                // This reply is a JSON array, while the other replies are kept as objects, so its
                // bytes are decoded here. Anything but an array counts as an empty list, not as a
                // failure.
                auto reading = guarded(this, api()->sendBytes(ApiPath(QStringLiteral("/api/network/finance/disputes"))));
                const QByteArray bytes = co_await std::move(reading);
                const json::value decoded = jsonDecodeBytes(bytes);
                m_disputes = decoded.is_array() ? decoded.as_array() : json::array();
            } else {
                auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/exceptions?exceptionsOnly=true"))));
                m_exceptions = co_await std::move(reading);
            }
        } catch (const ScreenClosed &) {
            // Must come before the catch-all, which would otherwise swallow it and go on to redraw
            // a closed screen.
            throw;
        } catch (...) {
            m_error = QStringLiteral("failed");
        }
        // Draws the view named now, not the one read: if `view` turns from settlements to claims
        // during the read, the reply lands in m_settlements and claims is drawn.
        redraw();
    }
    void redraw() override
    {
        const KeepFocus keep(this);
        // Fields move out before the swap, since a Qt parent deletes its children and the old view
        // would take them with it.
        for (const QPointer<TextField> &field : std::as_const(m_fields))
            if (field)
                field->setParent(m_holder);
        const NetFinance::FinanceView &build = NetFinance::financeView(view);
        // A view name without a builder shows a blank widget.
        m_drawn = swapView(m_layout, m_drawn, build ? build(*this) : new QWidget, 1);
    }

private:
    QVBoxLayout *m_layout;
    QWidget *m_holder;
    QWidget *m_drawn = nullptr;
    std::optional<QString> m_error;
    // Each is empty until its view is first read.
    std::optional<json::object> m_claims, m_settlements, m_exceptions;
    std::optional<json::array> m_disputes;
    QString m_claimsStatus, m_settlementsStatus;
    NetFinance::SettlementForm m_form;
    QHash<QString, QPointer<TextField>> m_fields;
    BusyGuard m_acting;
};

