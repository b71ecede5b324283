// The legacy verification tab of the pharmacy workspace.
#pragma once

#include "core/common.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QSet>
#include <QWidget>

#include <optional>

class MessageBar;
class QVBoxLayout;

// The legacy verification tab: walk-in requests' drug lines checked before they go to the cashier.
class PharmacyVerify : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacyVerify(DesktopApi *api, QWidget *parent = nullptr);

    const Records &requests() const { return m_requests; }
    bool isLoading() const { return m_loading; }
    QCoro::Task<void> _load();
    // One labelled part of a line's notes ("Dosage" gives "1 tablet" of "Dosage: 1 tablet"); "—".
    static QString _part(const json::object &line, const QString &label);
    // The sum of every invoice line's total.
    static Money grandTotal(const json::object &request);

private:
    void redraw();
    QWidget *_card(const json::object &request);
    QCoro::Task<void> act(QString key, Action action, QString success);
    // The site's verify queue, finding the site first when none is known yet.
    QCoro::Task<json::object> fetch();

    std::optional<QString> m_error;
    Records m_requests;
    bool m_loading = false;
    QString m_siteId;
    LoadTicket m_loads;
    QSet<QString> m_busy;
    QVBoxLayout *m_page = nullptr;
    MessageBar *m_messageBar = nullptr;
    QWidget *m_body = nullptr;
};
