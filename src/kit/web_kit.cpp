// The kit's core: the screen binding, REST calls, actions, toasts and the text inputs.
#include "kit/web_kit.h"

#include "kit/busy_guard.h"
#include "kit/failure_reporter.h"

#include "core/agent/agent_failure.h"
#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/saved_file.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// ---- TextField -------------------------------------------------------------------------------

TextField::TextField(int lines, QWidget *parent) : QWidget(parent), m_lines(std::max(1, lines))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_lines == 1) {
        m_line = new QLineEdit(this);
        m_line->setProperty("kit", "field");
        layout->addWidget(m_line);
        setFocusProxy(m_line);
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
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT textChanged(m_multi->toPlainText()); });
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

MessageBar *messageBar(const std::optional<QString> &text)
{
    auto *bar = new MessageBar;
    bar->setMessage(text);
    return bar;
}

// ---- Toasts ----------------------------------------------------------------------------------

namespace {

// A snack bar at the bottom of a window; a newer one replaces the older. It may carry one
// action button at its right; then it takes clicks and stays a little longer.
class Toast : public QLabel
{
public:
    struct Act
    {
        QString label;
        std::function<void()> onPress;
    };

    static void show(QWidget *anchor, const QString &text, const std::optional<Act> &act = std::nullopt)
    {
        QWidget *window = anchor->window();
        QWidget *shownOn = window;
        // A dialog open over the window would hide it: it shows on the dialog instead.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != window && modal->isVisible())
            shownOn = modal;
        if (auto *old = shownOn->findChild<Toast *>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        auto *toast = new Toast(shownOn, text, act);
        // Whose message it is, wherever it shows.
        toast->setProperty("toastFor", QVariant::fromValue<QObject *>(window));
        toast->place();
        toast->QLabel::show();
        toast->raise();
        QTimer::singleShot(act ? 8000 : 4000, toast, &QObject::deleteLater);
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

    void place()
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
        move((window->width() - this->width()) / 2, window->height() - height() - 24);
        if (m_act)
            m_act->move(this->width() - m_act->width() - 10, (height() - m_act->height()) / 2);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        // What the window adds after the toast (a redrawn view) must not cover it.
        if (watched == parentWidget() && event->type() == QEvent::ChildAdded
            && !dynamic_cast<Toast *>(static_cast<QChildEvent *>(event)->child()))
            QTimer::singleShot(0, this, [this] { raise(); });
        return false;
    }

    QPushButton *m_act = nullptr;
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
    };
}

// ---- WebKit ----------------------------------------------------------------------------------

WebKit::WebKit(QWidget *screen, DesktopApi *api) : m_screen(screen), m_api(api) {}

WebKit::~WebKit() = default;

QCoro::Task<json::object> WebKit::call(QString method, ApiPath path, Query query, std::optional<json::value> body)
{
    const QString address = NetScope::q(path, query);
    co_return co_await m_api->sendJson(method, address, true, std::move(body));
}

QCoro::Task<bool> WebKit::run(Action action, QString successText)
{
    std::exception_ptr failure;
    try {
        auto acting = guarded(m_screen, action());
        co_await std::move(acting);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toast(QStringLiteral("Error: ") + failureText(failure));
        co_return false;
    }
    toast(successText);
    co_return true;
}

QCoro::Task<bool> WebKit::runHeld(BusyGuard &guard, Action action, QString successText)
{
    auto hold = guard.tryHold();
    if (!hold)
        co_return false;
    auto running = guarded(m_screen, run(std::move(action), std::move(successText)));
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
    std::exception_ptr failure;
    try {
        auto acting = guarded(screen, action());
        co_await std::move(acting);
        co_return true;
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (onError)
        onError(attemptMessage(failure));
    co_return false;
}
