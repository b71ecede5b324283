/*
 * Keeps the one set of visit screens the program uses and lays a visit page over a window.
 * setVisitLinks fills a shared value that openVisitPage reads at each opening, so a page opened
 * before the screens are connected shows a notice and a Back button instead of the workspace. The
 * page is a child of the window.
 */
#include "screens/patients/visit_links.h"

#include "kit/look.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

VisitLinks &links()
{
    // Built on the first call, so it exists for any start-up code that connects the screens early.
    static VisitLinks value;
    return value;
}

// A page laid over the whole window that follows the window's size.
class FullWindowPage : public QWidget
{
public:
    explicit FullWindowPage(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("visitPage"));
        setAutoFillBackground(true);
        // No layout of the window manages this page, so it watches the window's resize events
        // itself.
        window->installEventFilter(this);
        setGeometry(window->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

void setVisitLinks(VisitLinks value) { links() = std::move(value); }

const VisitLinks &visitLinks() { return links(); }

QWidget *openVisitPage(QWidget *from, DesktopApi *api, const QString &visitId, const QString &role)
{
    QWidget *window = from->window();
    auto *page = new FullWindowPage(window);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Turns null once the page is deleted, so calling the back action again does nothing.
    const QPointer<QWidget> alive = page;
    // Closing later: the back action may come from a button inside the page.
    std::function<void()> onBack = [alive] {
        if (alive) {
            alive->hide();
            alive->deleteLater();
        }
    };
    if (links().workspace) {
        layout->addWidget(links().workspace(api, visitId, role, onBack));
    } else {
        layout->addStretch();
        layout->addWidget(kitText(QStringLiteral("The visit workspace is not available in this build."), TextRole::Hint),
                          0, Qt::AlignHCenter);
        auto *back = new QPushButton(QStringLiteral("Back"));
        QObject::connect(back, &QPushButton::clicked, page, onBack);
        layout->addWidget(back, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    page->show();
    page->raise();
    return page;
}
