// Telemedicine: the site's remote appointments with their payment state; for one appointment its
// session (created once the patient has paid, or by an administrator's override), joined and
// ended, and its consultation note saved as a draft and finalized.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/palette.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RecordsTable;

class TelemedScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    struct NoteField
    {
        const char *key;
        QString label;
        QString hint;
    };
    static const QList<NoteField> &noteFields();

    TelemedScreen(DesktopApi *api, const QString &role, QWidget *parent = nullptr);

    // The patient cell: the name, else the patient id padded with blanks to 8 and cut to 8.
    static QString patientCell(const json::object &appointment);
    // Only these roles may start a session the patient has not paid for.
    static bool isAdmin(const QString &role);
    static const KitColors::Tone &paymentTone(const QString &status);

    const Records &appointments() const { return m_appointments; }
    std::optional<json::object> session() const { return m_session; }
    std::optional<json::object> summary() const { return m_summary; }
    std::optional<json::object> payment() const { return m_payment; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _select(json::object appointment);
    QCoro::Task<void> _start(bool override = false);
    QCoro::Task<void> _join();
    QCoro::Task<void> _end();
    QCoro::Task<void> _save();
    QCoro::Task<void> _finalize();
    void back();

private:
    QCoro::Task<std::optional<json::object>> _try(ApiPath path);
    // The record at `path`; none when the backend has none (404); any other failure is thrown.
    QCoro::Task<std::optional<json::object>> _find(ApiPath path);
    // Starts one of the appointment's writes unless another is on its way.
    void _write(std::function<QCoro::Task<void>()> work);
    bool _stillOn(const QString &appointmentId) const;
    json::object _noteBody(const QString &appointmentId) const;
    bool _edited() const;
    void _redraw();
    void _redrawDetail();

    QString m_role;
    Records m_appointments;
    std::optional<QString> m_error;
    std::optional<json::object> m_selected;
    std::optional<json::object> m_session;
    std::optional<json::object> m_summary;
    std::optional<json::object> m_payment;
    LoadTicket m_loads;
    // One write of the appointment at a time; its request keys are sent again by a press after an
    // answer that did not arrive.
    BusyGuard m_writing;
    QList<TextField *> m_notes;

    QStackedWidget *m_pages;
    MessageBar *m_listMessage;
    QLabel *m_empty;
    RecordsTable *m_table;
    MessageBar *m_detailMessage;
    QWidget *m_detailBody = nullptr;
    QVBoxLayout *m_detailSlot;
    QWidget *m_noteEditor;
    QLabel *m_noteSubtitle;
    QWidget *m_finalizedBlock;
    QVBoxLayout *m_finalizedSlot;
    QPushButton *m_finalizeButton;
};
