// The base of the specialty page's tabs: the page they report to, the patient, the write permission, and one
// write at a time (every write button is disabled while a write runs).
#pragma once

#include "kit/busy_guard.h"
#include "screens/theatre/specialty_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

class SpecialtyTab : public QWidget
{
    Q_OBJECT
public:
    SpecialtyTab(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent = nullptr);
    QString pid() const { return m_pid; }
    bool canWrite() const { return m_canWrite; }
    bool writing() const { return m_writes.isBusy(); }

    // Reads the tab's data again and draws it; nothing for a tab that reads otherwise.
    virtual QCoro::Task<void> _load() { co_return; }

protected:
    QCoro::Task<json::object> call(QString method, ApiPath path, std::optional<json::value> body = std::nullopt, Query query = {});
    // The write under the tab's hold through the page's _run; false at once while another runs.
    QCoro::Task<bool> write(Action action, QString success);
    // The record at `path`; none when the read fails.
    QCoro::Task<std::optional<json::object>> readRecord(ApiPath path);
    // A POST under write(), then the tab's data read again.
    QCoro::Task<bool> postAndLoad(ApiPath path, std::optional<json::value> body, QString success);
    // A write button: disabled while a write runs, and when `enabled` is false.
    QPushButton *writeButton(const QString &label, std::function<void()> onPressed, bool primary = false, bool enabled = true);
    void setContent(QWidget *content);
    // Drawn again when a write starts and ends: lists painted without widgets grey their buttons.
    virtual void writingChanged() {}

    QPointer<SpecialtyScreen> m_page;
    json::object m_patient;
    QString m_pid;
    bool m_canWrite;
    BusyGuard m_writes;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};
