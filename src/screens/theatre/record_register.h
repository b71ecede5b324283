// The base of a register whose records open in a detail in its place (the mortuary's bodies, the
// physiotherapy referrals): the detail stands alone while a record is open and the register
// behind it reloads unseen; back in the detail draws the register again, a change in it reloads
// the register. And the from and to days the register's range is read over.
#pragma once

#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class RecordDetail;

class RecordRegister : public QWidget, public WebKit
{
    Q_OBJECT
public:
    const std::optional<json::object> &selected() const { return m_selected; }
    QString from() const { return m_from; }
    QString to() const { return m_to; }

    // Reads the register again and draws it.
    virtual QCoro::Task<void> _load() = 0;

protected:
    using MakeDetail = std::function<RecordDetail *(std::function<void()> back, std::function<QCoro::Task<void>()> changed)>;

    RecordRegister(DesktopApi *api, QWidget *parent);
    // Opens the detail `make` builds for `record`, named `name`, in place of the register.
    void openDetail(const json::object &record, const QString &name, const MakeDetail &make);
    // Closes the open detail and draws the register again.
    void closeDetail();
    // Asks for the from or the to day (from the one set, else today) and sets it; false when the
    // user chose none.
    QCoro::Task<bool> pickRangeDay(bool from);
    virtual void rebuild() = 0;

    std::optional<json::object> m_selected;
    QString m_from;
    QString m_to;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
