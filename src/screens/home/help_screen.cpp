// Help and the training guide. The guide is a Markdown file installed beside the program, so it can
// be corrected without a new build; its "## " sections are the topics, and the section for the
// user's role group is offered first.
#include "screens/home/help_screen.h"
#include "kit/plain_text.h"

#include "kit/kit_style.h"
#include "kit/web_ui.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>

namespace {

// Reads a Markdown guide from disk once, when the screen is constructed, cuts it into sections and
// shows one section at a time beside a column of topic buttons. The constructor moves the section
// that matches the user's role to the front before it builds the buttons, so a button, its section
// and the argument of show() share one index. A click runs show(), which hands the section's
// Markdown to the text browser and then restyles the document that results. If the file cannot be
// opened, the constructor ends early with a message in place of the topics.
struct Section
{
    QString title;    // the heading's text
    QString markdown; // the heading line and everything up to the next section
};

// The word the guide's section for a role group begins with; empty for roles of no group
// (custom roles, network practitioners, no role).
QString roleGroupWord(const std::optional<QString> &role)
{
    if (!role)
        return {};
    static const QList<QPair<QString, QStringList>> groups = {
        {QStringLiteral("Platform"), {QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("PLATFORM_SUPPORT_ADMIN")}},
        {QStringLiteral("Administration"),
         {QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("ORG_ADMIN"), QStringLiteral("SITE_ADMIN")}},
        {QStringLiteral("Clinical"),
         {QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("DOCTOR"), QStringLiteral("DENTIST"),
          QStringLiteral("CONSULTANT"), QStringLiteral("THERAPIST"), QStringLiteral("ANAESTHESIOLOGIST"),
          QStringLiteral("NURSE"), QStringLiteral("MIDWIFE"), QStringLiteral("THEATRE_ASSISTANT"),
          QStringLiteral("PLASTICS_ASSISTANT")}},
        {QStringLiteral("Diagnostics"),
         {QStringLiteral("LAB_TECHNICIAN"), QStringLiteral("RADIOLOGIST"), QStringLiteral("IMAGING"),
          QStringLiteral("PHARMACIST"), QStringLiteral("PHARMACY_ADMIN")}},
        {QStringLiteral("Finance"), {QStringLiteral("CASHIER"), QStringLiteral("CASHIER_EXTRA"), QStringLiteral("ACCOUNTANT")}},
        {QStringLiteral("Support"),
         {QStringLiteral("RECEPTION"), QStringLiteral("RECORDS_OFFICER"), QStringLiteral("KITCHEN_STAFF"),
          QStringLiteral("SECURITY"), QStringLiteral("GUEST")}},
    };
    // Role codes must match exactly, case included. NURSE, for example, gives "Clinical", which
    // the constructor then looks for at the start of the section titles.
    for (const auto &[word, roles] : groups)
        if (roles.contains(*role))
            return word;
    return {};
}

// The "## " sections of the guide; text before the first one (the "# " title and its
// introduction) belongs to none.
QList<Section> splitSections(const QString &guide)
{
    QList<Section> sections;
    bool inFence = false;
    const QStringList lines = guide.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // A fence line flips the state and is still kept as section text below. Inside a fence, a
        // line such as "## install" is sample text and must not start a topic.
        if (line.startsWith(QLatin1String("```")))
            inFence = !inFence;
        // The space is part of the test: "### Dosage" has a third # there, so it stays inside its
        // section as a sub-heading.
        if (!inFence && line.startsWith(QLatin1String("## "))) {
            // "## Clinical work" gives the title "Clinical work". The split is at \n only, so
            // trimmed() also removes the carriage return left by Windows line ends.
            sections.append({line.mid(3).trimmed(), line + QLatin1Char('\n')});
            continue;
        }
        // Besides dropping the introduction, this check keeps last() from being called on an empty
        // list.
        if (!sections.isEmpty())
            sections.last().markdown += line + QLatin1Char('\n');
    }
    return sections;
}

// Markdown comes in with no room between blocks; a guide read on screen needs air between
// paragraphs, lists and headings, and a little more between lines.
void spaceOut(QTextDocument *document)
{
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        const bool listed = block.textList() != nullptr;
        // An item ends its list when no block follows or the next one belongs to another list or
        // to none. It then gets the wider gap of 10 instead of 4.
        const bool lastInList = listed && !(block.next().isValid() && block.next().textList() == block.textList());
        if (level == 2) {
            format.setTopMargin(0);
            format.setBottomMargin(10);
        } else if (level > 2) {
            format.setTopMargin(16);
            format.setBottomMargin(6);
        } else if (listed) {
            format.setTopMargin(0);
            format.setBottomMargin(lastInList ? 10 : 4);
        } else {
            format.setTopMargin(0);
            format.setBottomMargin(10);
        }
        // Level 0 means the block is no heading; body text and list items get 135 percent line
        // height.
        if (level == 0)
            format.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        // This replaces the block's whole format, which is why the code edits a copy of the
        // existing one: heading level and indents survive.
        cursor.setBlockFormat(format);
        if (level > 2) {
            // Sub-headings in the text's own size: the section's title stays the one large line.
            QTextCharFormat size;
            // Markdown headings are enlarged through this relative adjustment, and 0 cancels it.
            // Merging leaves the other character properties, such as bold, as they were.
            size.setProperty(QTextFormat::FontSizeAdjustment, 0);
            size.setForeground(KitColors::darkBlue);
            // length() counts the block's separator, so one less ends the selection at the
            // heading's last character. The anchor is still at the block's start from the
            // setPosition() above.
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(size);
        }
    }
}

QString guidePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/training-guide.md"); }

} // namespace

struct HelpScreen::Private
{
    HelpScreen *q;
    QList<Section> sections; // in the order the list shows them
    QList<QPushButton *> buttons;
    // Stays null when the guide could not be opened; show() needs it set.
    QTextBrowser *browser = nullptr;
    int shown = -1;

    void show(int index);
};

void HelpScreen::Private::show(int index)
{
    if (index < 0 || index >= sections.size())
        return;
    shown = index;
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setProperty("selected", i == index);
        // A style sheet rule on a dynamic property is not evaluated again when the property
        // changes, so the button has to be repolished.
        KitStyle::repolish(buttons[i]);
    }
    browser->setMarkdown(sections.at(index).markdown);
    // setMarkdown() rebuilds the document and its formats, so the spacing has to be applied after
    // it, on each switch of topic.
    spaceOut(browser->document());
    browser->verticalScrollBar()->setValue(0);
}

HelpScreen::HelpScreen(const HomeContext &context, QWidget *parent)
    : QWidget(parent), WebKit(this, context.api), d(std::make_unique<Private>())
{
    d->q = this;
    setProperty("kit", "page");
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(16);

    const QString word = roleGroupWord(context.role);
    const QString path = guidePath();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        layout->addWidget(webTitle(QStringLiteral("Help & Training")));
        const QString text =
            file.exists()
                ? QStringLiteral("The training guide could not be read from %1: %2").arg(path, file.errorString())
                : QStringLiteral("The training guide was not found. It belongs at %1. Reinstalling the program "
                                 "puts it back.")
                      .arg(path);
        QLabel *missing = center(text);
        missing->setObjectName(QStringLiteral("guideMissing"));
        missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(webCard(missing, 24));
        layout->addStretch();
        return;
    }
    QList<Section> sections = splitSections(QString::fromUtf8(file.readAll()));

    // The role group's section first; the others keep the guide's order.
    int own = -1;
    // Every title starts with an empty string, so without this check a role of no group would be
    // given the first section as its own.
    if (!word.isEmpty()) {
        for (int i = 0; i < sections.size(); ++i)
            if (sections.at(i).title.startsWith(word, Qt::CaseInsensitive)) {
                own = i;
                break;
            }
    }
    // With own = 3 the order becomes 3, 0, 1, 2, then the rest. own keeps its old value; the code
    // below only tests whether it is negative.
    if (own > 0)
        sections.move(own, 0);
    d->sections = sections;

    layout->addWidget(webTitle(QStringLiteral("Help & Training"),
                               own >= 0 ? QStringLiteral("Your role: %1. The part of the guide for your role is "
                                                         "listed first.")
                                              .arg(roleLabel(context.role))
                                        : QStringLiteral("The training guide for everyday work in the program.")));

    auto *row = new QHBoxLayout;
    row->setSpacing(16);

    // Topics
    auto *topics = new QWidget;
    topics->setObjectName(QStringLiteral("guideTopics"));
    topics->setProperty("kit", "topicList");
    auto *topicsLayout = new QVBoxLayout(topics);
    topicsLayout->setContentsMargins(0, 0, 0, 0);
    topicsLayout->setSpacing(2);
    for (int i = 0; i < d->sections.size(); ++i) {
        if (i == 0 && own >= 0)
            topicsLayout->addWidget(plainLabel(QStringLiteral("FOR YOUR ROLE")));
        // With a role section this label stands before the second button, otherwise before the
        // first. If the role's section is the only one, the label does not appear.
        if (i == (own >= 0 ? 1 : 0))
            topicsLayout->addWidget(plainLabel(QStringLiteral("ALL TOPICS")));
        auto *button = new QPushButton(d->sections.at(i).title);
        button->setObjectName(QStringLiteral("topic"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        // i is captured by value and stays valid because the sections are not reordered after this
        // loop.
        connect(button, &QPushButton::clicked, this, [this, i] { d->show(i); });
        topicsLayout->addWidget(button);
        d->buttons.append(button);
    }
    topicsLayout->addStretch();
    QFrame *topicsCard = webCard(topics, 8);
    topicsCard->setFixedWidth(270);
    row->addWidget(topicsCard);

    // The chosen topic
    d->browser = new QTextBrowser;
    d->browser->setObjectName(QStringLiteral("guideText"));
    d->browser->setOpenExternalLinks(true);
    d->browser->setFrameShape(QFrame::NoFrame);
    d->browser->setProperty("kit", "guide");
    d->browser->document()->setDocumentMargin(8);
    QFrame *textCard = webCard(d->browser, 16);
    row->addWidget(textCard, 1);
    layout->addLayout(row, 1);

    // The file opened but holds no "## " line outside a fence. show(0) would return without doing
    // anything and leave the panel blank.
    if (d->sections.isEmpty()) {
        d->browser->setMarkdown(QStringLiteral("The training guide at %1 has no sections.").arg(path));
        return;
    }
    d->show(0);
}

// Defined where Private is complete, which deleting it requires.
HelpScreen::~HelpScreen() = default;
