/*
 * Builds the page around a form: a painted brand panel of fixed width on the left and the caller's
 * content in a scroll area on the right, plus tinted notes and checks of typed e-mails and
 * passwords. page() creates the panel, passes it the status reply and returns a widget without a
 * parent, which the caller has to place. The panel's online line has three states, because a value
 * that is absent or not a boolean shows nothing rather than offline.
 */
#include "screens/signin/signin_look.h"

#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/plain_text.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SignInLook {

namespace {

// The product's mark: a white rounded square holding a blue cross.
class LogoMark : public QWidget
{
public:
    explicit LogoMark(int size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel comes off each side so the smoothed edge stays inside the widget. At size
        // 40 the box is 39 wide, giving corners of about 10.1 and bars 8.6 thick and 22.6 long.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::white);
        p.drawRoundedRect(box, box.width() * 0.26, box.width() * 0.26);
        const qreal s = box.width();
        const qreal arm = s * 0.22;
        const qreal reach = s * 0.58;
        p.setBrush(KitColors::blue);
        p.drawRoundedRect(QRectF((s - arm) / 2, (s - reach) / 2, arm, reach), 2, 2);
        p.drawRoundedRect(QRectF((s - reach) / 2, (s - arm) / 2, reach, arm), 2, 2);
    }
};

// A small round tick in front of each line of the product panel.
QLabel *tick()
{
    // The pixmap holds 40 by 40 real pixels but is painted in 20 by 20 coordinates, so it stays
    // sharp on a dense screen. The ratio must be set before the painter opens, or the drawing
    // would fill just a quarter of it.
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::brandTickDisc);
    p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
    p.setPen(QPen(KitColors::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 10.2), QPointF(8.8, 13), QPointF(14.2, 7.2)}));
    // Painting has to end before the label takes its copy of the pixmap.
    p.end();
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(20, 20);
    return label;
}

// The left half of the welcome and sign-in screens: what the program is, painted on the brand blue.
class BrandPanel : public QWidget
{
public:
    BrandPanel()
    {
        setObjectName(QStringLiteral("brandPanel"));
        setFixedWidth(420);
        // Everything on the panel is light text on blue (the style sheet's "brandPanel").
        setProperty("kit", "brandPanel");
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(48, 48, 48, 36);
        column->setSpacing(0);

        auto *brand = new QHBoxLayout;
        brand->setSpacing(12);
        brand->addWidget(new LogoMark(40));
        auto *name = plainLabel(QStringLiteral("Veltora Zezazo"));
        name->setObjectName(QStringLiteral("brandName"));
        QFont nameFont = name->font();
        KitStyle::setTextSize(nameFont, 24);
        nameFont.setWeight(QFont::Bold);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        name->setFont(nameFont);
        brand->addWidget(name);
        brand->addStretch();
        column->addLayout(brand);
        // Spare height is split 2 to 3 between this stretch and the one below the features, so the
        // text sits a little above the middle: of 100 spare pixels, 40 go here.
        column->addStretch(2);

        auto *headline = plainLabel(QStringLiteral("Hospital and clinic management"));
        headline->setObjectName(QStringLiteral("brandHeadline"));
        headline->setWordWrap(true);
        QFont headFont = headline->font();
        KitStyle::setTextSize(headFont, 30);
        headFont.setWeight(QFont::Bold);
        headFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
        headline->setFont(headFont);
        column->addWidget(headline);
        column->addSpacing(14);

        auto *about = plainLabel(QStringLiteral(
            "One place for the daily work of your hospital or clinic: patients and visits, laboratory, "
            "pharmacy, billing in UGX and reports. It runs on this computer and keeps in step with your "
            "organisation online."));
        about->setObjectName(QStringLiteral("brandAbout"));
        about->setWordWrap(true);
        column->addWidget(about);
        column->addSpacing(28);

        const QStringList features = {
            QStringLiteral("Patients, visits, laboratory and pharmacy in one record"),
            QStringLiteral("Billing, payments and receipts in UGX"),
            QStringLiteral("Keeps working when the internet is down"),
            QStringLiteral("Each member of staff sees what their role needs"),
        };
        for (const QString &text : features) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            row->addWidget(tick(), 0, Qt::AlignTop);
            auto *label = plainLabel(text);
            label->setObjectName(QStringLiteral("brandFeature"));
            label->setWordWrap(true);
            row->addWidget(label, 1);
            column->addLayout(row);
            column->addSpacing(12);
        }
        column->addStretch(3);

        auto *foot = new QHBoxLayout;
        foot->setSpacing(8);
        m_dot = new QLabel;
        m_dot->setProperty("kit", "statusDot");
        m_dot->setFixedSize(8, 8);
        m_online = plainLabel();
        m_online->setObjectName(QStringLiteral("brandFoot"));
        m_version = plainLabel();
        m_version->setObjectName(QStringLiteral("brandFoot"));
        foot->addWidget(m_dot, 0, Qt::AlignVCenter);
        foot->addWidget(m_online);
        foot->addStretch();
        foot->addWidget(m_version);
        column->addLayout(foot);
        // Must follow the creation of the three footer labels, which setStatus() writes to. An
        // empty status hides the dot and its text until a reply is passed in.
        setStatus({});
    }

    void setStatus(const json::object &status)
    {
        const J online = J(status)["online"];
        // Absent or not a boolean means unknown and hides both widgets; false is a known answer
        // and reads "Working offline".
        const bool known = online.isBool();
        m_dot->setVisible(known);
        m_online->setVisible(known);
        if (known) {
            const bool up = online.flag();
            m_online->setText(up ? QStringLiteral("Online service reachable")
                                 : QStringLiteral("Working offline"));
            m_dot->setProperty("online", up);
            // Qt does not re-evaluate style sheet rules when a property changes, so without this
            // the dot could keep its former look.
            KitStyle::repolish(m_dot);
        }
        const QString version = J(status)["version"].str();
        m_version->setText(version.isEmpty() ? QString() : QStringLiteral("Version ") + version);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, KitColors::blue);
        fill.setColorAt(1, KitColors::darkBlue);
        p.fillRect(rect(), fill);
        // Two faint rings for depth, cut by the panel's edges.
        p.setPen(QPen(KitColors::brandRing, 48));
        p.setBrush(Qt::NoBrush);
        // The centre lies 40 pixels beyond the right edge. The 48-wide line covers distances 186
        // to 234 from it, so on the 420-wide panel the ring reaches in to x = 226.
        p.drawEllipse(QPointF(width() + 40, height() * 0.18), 210, 210);
        p.setPen(QPen(KitColors::brandRingFaint, 36));
        p.drawEllipse(QPointF(-60, height() + 30), 190, 190);
    }

private:
    QLabel *m_dot;
    QLabel *m_online;
    QLabel *m_version;
};

} // namespace

QWidget *page(QWidget *content, const json::object &status)
{
    auto *page = new QWidget;
    page->setProperty("kit", "page");
    page->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *brand = new BrandPanel;
    brand->setStatus(status);
    row->addWidget(brand);

    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
    scroll->setProperty("kit", "page");
    // The inner widget grows with the viewport, which gives the stretches room to centre the
    // content; when the window is too short for it, the area scrolls instead of squeezing the
    // form.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setProperty("kit", "page");
    inner->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(40, 32, 40, 32);
    column->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // With side margins of 40 the right half needs 540 pixels, or 960 together with the panel; in
    // a narrower window it scrolls sideways.
    content->setFixedWidth(460);
    centre->addWidget(content);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);
    scroll->setWidget(inner);
    row->addWidget(scroll, 1);
    return page;
}

void setStatus(QWidget *page, const json::object &status)
{
    if (auto *brand = page->findChild<BrandPanel *>())
        brand->setStatus(status);
}

QLabel *note(const QString &kind, const QString &text)
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(12, 10, 12, 10);
    // The style sheet's "notice": its margin keeps the room below a note only while it shows.
    label->setProperty("kit", "notice");
    // An unknown kind falls back to info, so "error" gives an info note.
    label->setProperty("variant", kind == QLatin1String("success") || kind == QLatin1String("warning")
                                      ? kind
                                      : QStringLiteral("info"));
    setNote(label, text);
    return label;
}

// Text and visibility change together here; text put straight on a hidden note with setText()
// would stay unseen.
void setNote(QLabel *note, const QString &text)
{
    note->setText(text);
    note->setVisible(!text.isEmpty());
}

bool looksLikeEmail(const QString &email)
{
    // The backend's own rule, so that the form never sends what it would refuse.
    static const QRegularExpression shape(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
    return email.size() <= 254 && shape.match(email).hasMatch();
}

qsizetype passwordLength(const QString &password)
{
    // Composing first makes "e" plus a combining accent one character, and UCS-4 counts an emoji
    // as one code point where size() would give two units.
    return password.normalized(QString::NormalizationForm_C).toUcs4().size();
}

} // namespace SignInLook
