// The kit's core: the screen binding, REST calls, actions, toasts and the text inputs.
#include "kit/web_kit.h"
#include "kit/action_dialog.h"
#include "kit/uncertain_write.h"
#include "kit/control_names.h"

#include "kit/busy_guard.h"
#include "kit/failure_reporter.h"

#include "core/agent/agent_failure.h"
#include "core/api/api_exception.h"
#include "core/api/request_key.h"
#include "core/api/desktop_api.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/saved_file.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QUrl>
#include <QTimer>
#include <QVBoxLayout>

// ---- TextField -------------------------------------------------------------------------------

namespace {

// The backend's caps: one line of text, and a note.
constexpr int kLineCap = 500;
constexpr int kNotesCap = 20000;

// Control characters (NUL, ESC …) have no place in typed text; a note keeps its line breaks and tabs.
QString withoutControls(const QString &text, bool multiLine)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control;
        if (!control || (multiLine && (c == QLatin1Char('\n') || c == QLatin1Char('\t'))))
            out.append(c);
    }
    return out;
}

} // namespace

TextField::TextField(int lines, QWidget *parent) : QWidget(parent), m_lines(std::max(1, lines))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_lines == 1) {
        m_line = new QLineEdit(this);
        m_line->setProperty("kit", "field");
        layout->addWidget(m_line);
        setFocusProxy(m_line);
        m_line->setMaxLength(kLineCap);
        // A paste may carry control characters: they go before anyone reads the text.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &text) {
            const QString clean = withoutControls(text, false);
            if (clean != text) {
                const int cursor = m_line->cursorPosition() - int(text.size() - clean.size());
                m_line->setText(clean);
                m_line->setCursorPosition(std::max(0, cursor));
            }
        });
        connect(m_line, &QLineEdit::textChanged, this, &TextField::textChanged);
        connect(m_line, &QLineEdit::returnPressed, this, &TextField::submitted);
    } else {
        m_multi = new QPlainTextEdit(this);
        m_multi->setProperty("kit", "field");
        m_multi->setTabChangesFocus(true);
        // Exactly `lines` lines tall, least and greatest.
        const QFontMetrics fm(m_multi->font());
        const int height = fm.lineSpacing() * m_lines + 2 * int(m_multi->document()->documentMargin()) + 10;
        m_multi->setFixedHeight(height);
        layout->addWidget(m_multi);
        setFocusProxy(m_multi);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = m_multi->toPlainText();
            const QString clean = withoutControls(text, true).left(kNotesCap);
            if (clean != text) {
                // Setting the cleaned text comes back here once, with nothing left to clean.
                const int cursor = std::min(int(clean.size()), m_multi->textCursor().position());
                m_multi->setPlainText(clean);
                QTextCursor at = m_multi->textCursor();
                at.setPosition(cursor);
                m_multi->setTextCursor(at);
                return;
            }
            Q_EMIT textChanged(text);
        });
    }
}

QString TextField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

void TextField::setText(const QString &text)
{
    if (text == this->text())
        return;
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
}

void TextField::setHint(const QString &hint)
{
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_multi->setPlaceholderText(hint);
}

void TextField::setReadOnly(bool readOnly)
{
    if (m_line)
        m_line->setReadOnly(readOnly);
    else
        m_multi->setReadOnly(readOnly);
}

// ---- MessageBar ------------------------------------------------------------------------------

MessageBar::MessageBar(QWidget *parent) : QLabel(parent)
{
    setProperty("kit", "messageBar");
    setTextFormat(Qt::PlainText);
    setContentsMargins(8, 8, 8, 8);
    // An empty message still takes the room of one line, so the form below never jumps.
    setMinimumHeight(fontMetrics().height() + 16);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void MessageBar::setMessage(const std::optional<QString> &message)
{
    // One line: a long message is cut, never wrapped.
    const QString shown = clipText(message.value_or(QString()));
    setText(shown);
    setToolTip(plainToolTip(shown));
    // None is nothing at all (no room); a text, even an empty one, keeps its line.
    if (!message) {
        hide();
    } else if (parentWidget()) {
        if (isHidden())
            show();
    } else {
        // Not placed yet: shown with whatever it is put into, without becoming a window now.
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

void MessageBar::setDone(bool done)
{
    if (property("tone").toString() == (done ? QLatin1String("done") : QLatin1String("")))
        return;
    setProperty("tone", done ? QStringLiteral("done") : QString());
    style()->unpolish(this);
    style()->polish(this);
}

MessageBar *messageBar(const std::optional<QString> &text, bool done)
{
    auto *bar = new MessageBar;
    bar->setMessage(text);
    bar->setDone(done);
    return bar;
}

// ---- Toasts ----------------------------------------------------------------------------------

namespace {

// A snack bar at the bottom of a window. A newer one does not wipe out the older: it shows at the
// foot and the older ones move up above it, each for its own time, so a warning followed at
// once by a success is still read (at most three at a time; a repeated text replaces its older
// copy). It may carry one action button at its right; then it takes clicks and stays a little
// longer.
class Toast : public QLabel
{
public:
    struct Act
    {
        QString label;
        std::function<void()> onPress;
    };

    static constexpr int kMostShown = 3;

    static void show(QWidget *anchor, const QString &text, const std::optional<Act> &act = std::nullopt)
    {
        QWidget *window = anchor->window();
        QWidget *shownOn = window;
        // A dialog open over the window would hide it: it shows on the dialog instead.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != window && modal->isVisible())
            shownOn = modal;
        QList<Toast *> older = shown(shownOn);
        for (Toast *old : std::as_const(older))
            if (old->text() == text)
                old->dismiss();
        older = shown(shownOn);
        while (older.size() >= kMostShown)
            older.takeFirst()->dismiss();
        auto *toast = new Toast(shownOn, text, act);
        // Whose message it is, wherever it shows.
        toast->setProperty("toastFor", QVariant::fromValue<QObject *>(window));
        toast->fit();
        restack(shownOn);
        toast->QLabel::show();
        raiseAll(shownOn);
        QTimer::singleShot(act ? 8000 : 4000, toast, [toast] { toast->dismiss(); });
    }

private:
    Toast(QWidget *window, const QString &text, const std::optional<Act> &act) : QLabel(window)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setObjectName(QStringLiteral("toast"));
        setProperty("kit", "toast");
        setWordWrap(true);
        setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        if (act) {
            m_act = new QPushButton(act->label, this);
            m_act->setObjectName(QStringLiteral("toastAction"));
            m_act->setProperty("kit", "toastAction");
            m_act->setCursor(Qt::PointingHandCursor);
            m_act->setAutoDefault(false);
            QObject::connect(m_act, &QPushButton::clicked, this, [onPress = act->onPress] {
                if (onPress)
                    onPress();
            });
        } else {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        window->installEventFilter(this);
    }

    // The window's toasts still showing, oldest first. Toast has no meta-object of its own:
    // findChild<Toast *> would take any label of the window for one, so the window's children
    // are checked by their C++ type.
    static QList<Toast *> shown(QWidget *window)
    {
        QList<Toast *> out;
        for (QObject *child : window->children())
            if (auto *toast = dynamic_cast<Toast *>(child); toast && !toast->m_gone)
                out << toast;
        // Raising changes the order of the children; the order they came in does not change.
        std::sort(out.begin(), out.end(), [](const Toast *a, const Toast *b) { return a->m_serial < b->m_serial; });
        return out;
    }

    // Above whatever the window shows, the newest last.
    static void raiseAll(QWidget *window)
    {
        for (Toast *toast : shown(window))
            toast->raise();
    }

    // The newest at the foot of the window, the older ones above it.
    static void restack(QWidget *window)
    {
        int bottom = window->height() - 24;
        const QList<Toast *> toasts = shown(window);
        for (auto it = toasts.crbegin(); it != toasts.crend(); ++it) {
            Toast *toast = *it;
            toast->move((window->width() - toast->width()) / 2, bottom - toast->height());
            bottom -= toast->height() + 8;
        }
    }

    void dismiss()
    {
        if (m_gone)
            return;
        m_gone = true;
        hide();
        deleteLater();
        if (QWidget *window = parentWidget())
            restack(window);
    }

    void fit()
    {
        QWidget *window = parentWidget();
        const int width = std::min(560, window->width() - 32);
        setFixedWidth(std::max(200, width));
        if (m_act) {
            m_act->adjustSize();
            // The text keeps clear of the button at its right.
            setContentsMargins(0, 0, m_act->width() + 8, 0);
        }
        adjustSize();
        if (m_act)
            m_act->move(this->width() - m_act->width() - 10, (height() - m_act->height()) / 2);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize && !m_gone) {
            fit();
            restack(parentWidget());
        }
        // What the window adds after the toast (a redrawn view) must not cover it.
        if (watched == parentWidget() && event->type() == QEvent::ChildAdded
            && !dynamic_cast<Toast *>(static_cast<QChildEvent *>(event)->child()))
            QTimer::singleShot(0, this, [this] { raiseAll(parentWidget()); });
        return false;
    }

    QPushButton *m_act = nullptr;
    bool m_gone = false;
    quint64 m_serial = ++s_made;
    static inline quint64 s_made = 0;
};

} // namespace

void toastSavedFile(QWidget *screen, const QString &text, const QString &path,
                    const std::function<bool(const QUrl &)> &opener)
{
    if (!screen)
        return;
    const QString folder = QFileInfo(path).absolutePath();
    Toast::show(screen, clipText(text),
                Toast::Act{QStringLiteral("Show in folder"), [screen = QPointer<QWidget>(screen), folder, opener] {
                               if (!opener(QUrl::fromLocalFile(folder)) && screen)
                                   Toast::show(screen, QStringLiteral("Could not open the folder: ")
                                                           + QDir::toNativeSeparators(folder));
                           }});
}

// ---- Failures of spawned work ------------------------------------------------------------------

FailureReporter kitFailureReporter(std::function<void(const QString &line)> log)
{
    return [log = std::move(log)](QObject *context, const QString &text) {
        if (log) {
            // The class says which screen's work it was; the text alone rarely does.
            const QString where = context ? QString::fromLatin1(context->metaObject()->className()) : QString();
            log(where.isEmpty() ? text : text + QStringLiteral(" (in ") + where + QLatin1Char(')'));
        }
        auto *widget = qobject_cast<QWidget *>(context);
        if (widget && widget->isVisible())
            Toast::show(widget, text);
        else if (!context && QApplication::activeWindow())
            // Work whose screen has gone: told on the window the user now has in front.
            Toast::show(QApplication::activeWindow(), text);
    };
}

// ---- WebKit ----------------------------------------------------------------------------------

WebKit::WebKit(QWidget *screen, DesktopApi *api) : m_screen(screen), m_api(api)
{
    // Every control a screen shows is named by its label for screen readers.
    ControlNames::install();
}

WebKit::~WebKit() = default;

QCoro::Task<json::object> WebKit::call(QString method, ApiPath path, Query query, std::optional<json::value> body)
{
    const QString address = NetScope::q(path, query);
    // A screen closed while its request ran ends the caller here: what follows the request in a
    // write's action (a reload, a redraw) must not touch the freed screen. A failure still
    // arrives as itself, so the write runner reports it.
    const bool onScreen = m_screen != nullptr;
    const QPointer<QWidget> screen = m_screen;
    json::object reply = co_await m_api->sendJson(method, address, true, std::move(body));
    if (onScreen && !screen)
        throw ScreenClosed();
    co_return reply;
}

QString uncertainOutcomeText(const WriteCheck &check, std::optional<bool> saved, bool reloaded)
{
    if (saved && *saved && !check.what.isEmpty())
        return QStringLiteral("The answer did not arrive, so we checked: ") + check.what + QStringLiteral(" was saved.");
    if (saved && !*saved)
        return QStringLiteral("The answer did not arrive, so we checked: it was not saved")
               + (check.notSavedNote.isEmpty() ? QString() : QStringLiteral("; ") + check.notSavedNote) + QLatin1Char('.');
    if (reloaded)
        return QStringLiteral("The answer did not arrive. The list has been reloaded: check it before trying again.");
    return QStringLiteral("The answer did not arrive. Check the list before trying again.");
}

namespace {

// The screen's own reload when it has one: its enabled "refresh" button.
bool pressRefresh(QWidget *screen)
{
    for (auto *button : screen->findChildren<QAbstractButton *>(QStringLiteral("refresh"))) {
        if (button->isEnabled() && button->isVisibleTo(screen)) {
            button->click();
            return true;
        }
    }
    return false;
}

// A write done after its screen closed: its success text, or, for a screen that tells a success
// its own way (a receipt, a dialog) and has no text, "The deposit was saved." from its check.
QString lateSuccessText(const QString &successText, const WriteCheck &check)
{
    if (!successText.isEmpty() || check.what.isEmpty())
        return successText;
    return check.what.left(1).toUpper() + check.what.mid(1) + QStringLiteral(" was saved.");
}

// The keys of the action being started: the enclosing dialog's, else new ones for this action.
std::shared_ptr<RequestKeys> keysOfThisAction()
{
    std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    return keys ? keys : std::make_shared<RequestKeys>();
}

// Calls the action with its keys current: only the stretch before its first suspension runs here.
QCoro::Task<void> startWith(const std::shared_ptr<RequestKeys> &keys, const Action &action)
{
    RequestKeyScope scope(keys);
    return action();
}

// Notes how an action's writes ended on its keys (none: done); answers whether the outcome is
// unclear (sent, and no readable answer).
bool noteWriteOutcome(RequestKeys &keys, const std::exception_ptr &failure)
{
    const bool uncertain = failure && isUncertainWrite(failure);
    keys.noteOutcome(!failure ? RequestKeys::Outcome::None
                     : uncertain ? RequestKeys::Outcome::Uncertain
                                 : RequestKeys::Outcome::Refused);
    return uncertain;
}

} // namespace

QCoro::Task<QPair<std::optional<bool>, QString>> WebKit::checkUncertain(WriteCheck check)
{
    QWidget *screen = m_screen;
    std::optional<bool> saved;
    bool reloaded = false;
    if (check.find) {
        reloaded = true;
        try {
            auto finding = guarded(screen, check.find());
            saved = co_await std::move(finding);
        } catch (const ScreenClosed &) {
            throw;
        } catch (...) {
            // The reload failed as well: nothing can be told.
            saved.reset();
        }
    } else if (screen) {
        reloaded = pressRefresh(screen);
    }
    co_return QPair<std::optional<bool>, QString>(saved, uncertainOutcomeText(check, saved, reloaded));
}

namespace {

// What a write runner's action came to: done (at once, or found saved by the check after an
// answer that did not arrive), else the refusal's text when the backend refused it; `checked`:
// the check ran and the user has been told what it found.
struct RunResult
{
    bool done = false;
    std::optional<QString> refusal;
    bool checked = false;
};

// The runners' common course: the action run with its request keys and its outcome noted on
// them; when the screen is gone by the end, the outcome told late (`successText` for a success)
// and ScreenClosed; after an answer that did not arrive, the check run and what it found toasted.
QCoro::Task<RunResult> runAction(WebKit &kit, Action action, QString successText, WriteCheck check)
{
    // After an await the kit is used only while its screen lives.
    const QPointer<QWidget> screen = kit.screen();
    const std::shared_ptr<RequestKeys> keys = keysOfThisAction();
    std::exception_ptr failure;
    try {
        // Not guarded: the write's outcome is wanted even when the screen closes meanwhile.
        auto acting = startWith(keys, action);
        co_await std::move(acting);
    } catch (const ScreenClosed &closed) {
        // The action stopped because its screen closed. A screen still open passes it on. Else it
        // carries the failure it stood in for (a refusal, an answer that did not arrive), which is
        // the write's outcome; without one the answer came and what was sent was done. Either is
        // reported below.
        if (screen)
            throw;
        failure = closed.failure();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool uncertain = noteWriteOutcome(*keys, failure);
    if (!screen) {
        // The screen was closed while its write ran: the outcome is still the user's news.
        const QString told = !failure   ? lateSuccessText(successText, check)
                             : uncertain ? uncertainOutcomeText(check, std::nullopt, false)
                                         : QStringLiteral("Error: ") + failureText(failure);
        if (!told.isEmpty())
            reportLateOutcome(told);
        throw ScreenClosed();
    }
    if (!failure)
        co_return RunResult{true, std::nullopt, false};
    if (!uncertain)
        co_return RunResult{false, failureText(failure), false};
    auto checking = guarded(screen, kit.checkUncertain(std::move(check)));
    const auto [saved, text] = co_await std::move(checking);
    kit.toast(text);
    if (saved && *saved) {
        // Done after all: the next try of this action would be a new request.
        keys->beginTry();
        co_return RunResult{true, std::nullopt, true};
    }
    co_return RunResult{false, std::nullopt, true};
}

} // namespace

QCoro::Task<bool> WebKit::run(Action action, QString successText, WriteCheck check)
{
    auto running = runAction(*this, std::move(action), successText, std::move(check));
    const RunResult got = co_await std::move(running);
    // Here the screen lives (runAction ends in ScreenClosed otherwise).
    if (!got.checked)
        toast(got.done ? successText : QStringLiteral("Error: ") + got.refusal.value_or(QString()));
    co_return got.done;
}

QCoro::Task<QuietOutcome> runQuietly(WebKit &kit, Action action, WriteCheck check)
{
    auto running = runAction(kit, std::move(action), QString(), std::move(check));
    const RunResult got = co_await std::move(running);
    co_return QuietOutcome{got.done, got.refusal};
}

QCoro::Task<bool> WebKit::runHeld(BusyGuard &guard, Action action, QString successText, WriteCheck check)
{
    auto hold = guard.tryHold();
    if (!hold)
        co_return false;
    auto running = run(std::move(action), std::move(successText), std::move(check));
    co_return co_await std::move(running);
}

void WebKit::toast(const QString &text)
{
    if (!m_screen || text.isEmpty())
        return;
    Toast::show(m_screen, clipText(text));
}

// ---- attempt ---------------------------------------------------------------------------------

QString attemptMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.needsInternet() ? QStringLiteral("This needs an internet connection: ") + e.message : e.message;
    } catch (const std::exception &e) {
        return QStringLiteral("Something went wrong: ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong: unknown error");
}

bool applyRows(Outcome<json::object> got, Records &records, std::optional<QString> &message)
{
    if (got.failure || !got.value) {
        message = failureText(got.failure);
        return false;
    }
    records = rows(std::move(*got.value));
    message.reset();
    return true;
}

QCoro::Task<bool> attempt(QWidget *screen, Action action, std::function<void(const QString &)> onError)
{
    const QPointer<QWidget> alive(screen);
    const std::shared_ptr<RequestKeys> keys = keysOfThisAction();
    std::exception_ptr failure;
    try {
        auto acting = guarded(screen, startWith(keys, action));
        co_await std::move(acting);
        keys->noteOutcome(RequestKeys::Outcome::None);
        co_return true;
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool uncertain = isUncertainWrite(failure);
    keys->noteOutcome(uncertain ? RequestKeys::Outcome::Uncertain : RequestKeys::Outcome::Refused);
    QString message = attemptMessage(failure);
    if (uncertain) {
        // A screen of the kit reloads its list; any other widget can only say so.
        if (auto *kit = dynamic_cast<WebKit *>(screen)) {
            auto checking = guarded(screen, kit->checkUncertain(WriteCheck()));
            message = (co_await std::move(checking)).second;
        } else {
            message = uncertainOutcomeText(WriteCheck(), std::nullopt, false);
        }
    }
    if (onError && alive)
        onError(message);
    co_return false;
}
