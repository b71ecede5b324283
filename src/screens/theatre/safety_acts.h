// The base of the surgical safety panel and the safety settings.
#pragma once

#include "kit/busy_guard.h"
#include "kit/web_kit.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QWidget;

// What the panel and the settings share: the note under the header, and writes that show it.
class SafetyActs : public WebKit
{
public:
    SafetyActs(QWidget *host, DesktopApi *api) : WebKit(host, api), m_host(host) {}
    virtual ~SafetyActs() = default;

    const std::optional<QString> &note() const { return m_note; }
    bool noteIsError() const { return m_noteError; }
    bool isBusy() const { return m_busy.isBusy(); }

protected:
    // One write: the success note and a reload, or "Not saved: " and the failure in red. Nothing
    // is sent while another write of the host runs.
    QCoro::Task<bool> safetyAct(QString method, ApiPath path, json::value body, QString success);
    // Asks for the reason and voids the record; nothing is sent for an empty reason.
    QCoro::Task<void> voidRow(QString kind, QString id);
    QWidget *noteBar() const;
    virtual void reload() = 0;
    virtual void redraw() = 0;

    // The checklist's three phases, code and label, in order.
    static const QList<QPair<QString, QString>> &phases();
    // The value's object; an empty one for none or another kind.
    static const json::object &objectOr(const json::value *value);

    std::optional<QString> m_note;
    bool m_noteError = false;
    BusyGuard m_busy;

private:
    QWidget *m_host;
};
