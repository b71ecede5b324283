// "My Agreements": the compliance documents assigned to the user's organisation, role or person,
// read and accepted by ticking a box (others are completed by a consent form at the time of care or
// by a signature process), and the accepted copy with its acceptance record, printable. The
// records live in the online service, so the page sits behind the online password
// (OnlineGate); a request answered REVIEW_LOCKED hands the page back to the gate.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;
class _OnlineGate;

// The page of the navigation: the gate around the agreements.
class MyAgreementsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit MyAgreementsScreen(DesktopApi *api, QWidget *parent = nullptr);
    _OnlineGate *gate() const { return m_gate; }

private:
    _OnlineGate *m_gate;
};

// The page body inside the gate: the list of assignments and what is open of them.
class AgreementsBody : public QWidget, public WebKit
{
    Q_OBJECT
public:
    AgreementsBody(DesktopApi *api, std::function<void()> relock, QWidget *parent = nullptr);
    ~AgreementsBody() override;

    // ---- State, as shown ------------------------------------------------------------------
    const std::optional<Records> &_assignments() const { return m_assignments; }
    const std::optional<QString> &_message() const { return m_message; }
    const std::optional<QString> &_openId() const { return m_openId; }
    const std::optional<json::object> &_document() const { return m_document; }
    const std::optional<QString> &_copyId() const { return m_copyId; }
    const std::optional<json::object> &_copy() const { return m_copy; }
    bool _ticked() const { return m_ticked; }
    bool _busy() const { return m_busy; }

    // ---- Actions ---------------------------------------------------------------------------
    QCoro::Task<void> _load();
    QCoro::Task<void> _openAndRead(QString id);
    QCoro::Task<void> _viewCopy(QString id);
    QCoro::Task<void> _accept(QString id);
    void _setTicked(bool ticked);
    void _closeDocument();
    void _closeCopy();
    // Writes the accepted copy as a page in the downloads folder and opens it in the browser.
    void _print(const json::object &copy);

    // ---- Texts (no widgets) ----------------------------------------------------------------
    // The list of a reply: `data`, else `items`, else `rows`, else its first list; records only.
    static Records _listOf(const json::object &reply);
    // The accepted moment in the date form of HTTP ("Sat, 01 Mar 2025 07:00:00 GMT"), in UTC;
    // the value's own text when it is not a date-time ("null" when missing).
    static QString _httpDate(const J &acceptedAt);
    // "&", "<" and ">" escaped (quotes are not); a missing value is the empty text.
    static QString _e(const J &value);
    static QString _printHtml(const json::object &copy);
    // "accepted-<code slug>-v<version>.html".
    static QString _printFileName(const json::object &copy);

Q_SIGNALS:
    void settled(); // an action of the page has ended and the page shows its outcome

private:
    // One request: its reply, or none after a failure that is now the message (REVIEW_LOCKED
    // first hands the page back to the gate). For a write, `check` finds out after an answer that
    // did not arrive whether it was done: found done counts as done.
    QCoro::Task<std::optional<json::object>> _try(QCoro::Task<json::object> request, WriteCheck check = {});
    QCoro::Task<void> loadNow();
    void render();
    QWidget *_row(const json::object &assignment);
    QWidget *_sections(const J &list);
    QWidget *copyBlock(const json::object &copy);
    QWidget *documentBlock();

    std::function<void()> m_relock;
    std::optional<Records> m_assignments;
    std::optional<QString> m_message;
    std::optional<QString> m_openId;
    std::optional<json::object> m_document;
    std::optional<QString> m_copyId;
    std::optional<json::object> m_copy;
    bool m_ticked = false;
    bool m_busy = false;

    QWidget *m_messageLine;
    QWidget *m_progress;
    QWidget *m_empty;
    QVBoxLayout *m_cards;
    QPointer<QPushButton> m_acceptButton;
};
