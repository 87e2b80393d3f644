#include "ui/link_list.h"

#include "support/qt_printers.h"
#include "support/recording_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// The link list as the main window holds it, with rows a, b, c (top to bottom) and the
// plain format ticked.
class LinkListUse : public ::testing::Test
{
protected:
    LinkListUse()
        : m_list(
            m_prompts, [this] { return m_formats; }, nullptr)
    {
        m_list.resize(472, 387);
        for (const char* row : { "c", "b", "a" })
            m_list.InsertTop(QString::fromLatin1(row));
        m_list.show();
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    QPoint RowCentre(int row) const { return m_list.visualItemRect(m_list.topLevelItem(row)).center(); }
    QString Clipboard() const { return QApplication::clipboard()->text(); }

    test::RecordingPrompts m_prompts;
    std::array<bool, 3> m_formats { true, false, false };
    LinkList m_list;
};

// Qt selects the pressed row before the list hears of the press: the copy must go by the
// selection as it was, so a first right press on a row copies nothing and says nothing.
TEST_F(LinkListUse, ARightPressGoesByTheSelectionBeforeThePress)
{
    ASSERT_EQ(m_list.objectName(), QStringLiteral("超级列表框_外链列表框"));
    QTest::mousePress(m_list.viewport(), Qt::RightButton, Qt::NoModifier, RowCentre(1));
    QTest::mouseRelease(m_list.viewport(), Qt::RightButton, Qt::NoModifier, RowCentre(1));
    EXPECT_EQ(Clipboard(), QStringLiteral("before"));
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    // The press selected row b: the next right press, on any row, copies all of them.
    QTest::mousePress(m_list.viewport(), Qt::RightButton, Qt::NoModifier, RowCentre(2));
    EXPECT_EQ(Clipboard(), QStringLiteral("a\r\nb\r\nc\r\n"));
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0].text, QStringLiteral("全部链接已复制到剪辑版"));
    EXPECT_EQ(m_prompts.messages[0].icon, PromptIcon::Information);
}

// The keys do what the mouse does: Ctrl+C and Return copy the selected row (as a click),
// Ctrl+Shift+C and the Menu key copy all with the message (as a right press). With no row
// selected none of them copies or says anything.
TEST_F(LinkListUse, TheKeysCopyAsTheMouseDoes)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* copied; // with row b selected and HTML ticked
        bool message;
    } cases[] = {
        { Qt::Key_C, Qt::ControlModifier, "<img src=\"b\"/>", false },
        { Qt::Key_Return, Qt::NoModifier, "<img src=\"b\"/>", false },
        { Qt::Key_Enter, Qt::KeypadModifier, "<img src=\"b\"/>", false },
        { Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
            "<img src=\"a\" />\r\n<img src=\"b\" />\r\n<img src=\"c\" />\r\n", true },
        { Qt::Key_Menu, Qt::NoModifier, "<img src=\"a\" />\r\n<img src=\"b\" />\r\n<img src=\"c\" />\r\n", true },
    };
    m_formats = { false, true, false };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        m_list.clearSelection();
        m_list.setCurrentItem(nullptr);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        m_prompts.messages.clear();
        QTest::keyClick(&m_list, c.key, c.modifiers);
        EXPECT_EQ(Clipboard(), QStringLiteral("before"));
        EXPECT_TRUE(m_prompts.messages.isEmpty());

        m_list.setCurrentItem(m_list.topLevelItem(1));
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&m_list, c.key, c.modifiers);
        EXPECT_EQ(Clipboard(), QString::fromLatin1(c.copied));
        EXPECT_EQ(m_prompts.messages.size(), c.message ? 1 : 0);
    }
    // A plain C is a letter to search rows by, not a copy.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&m_list, Qt::Key_C);
    EXPECT_EQ(Clipboard(), QStringLiteral("before"));
}

// The keyboard's own context request (Shift+F10, or the Menu key where the system turns it
// into one) copies all as a right press does; the mouse's does not copy twice.
TEST_F(LinkListUse, AKeyboardContextRequestCopiesAll)
{
    m_list.setCurrentItem(m_list.topLevelItem(0));
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, RowCentre(0), m_list.viewport()->mapToGlobal(RowCentre(0)));
    QApplication::sendEvent(m_list.viewport(), &byMouse);
    EXPECT_EQ(Clipboard(), QStringLiteral("before"));
    QContextMenuEvent byKeyboard(
        QContextMenuEvent::Keyboard, RowCentre(0), m_list.viewport()->mapToGlobal(RowCentre(0)));
    QApplication::sendEvent(m_list.viewport(), &byKeyboard);
    EXPECT_EQ(Clipboard(), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(m_prompts.messages.size(), 1);
}

// A link longer than the column shows its end (which tells links of one service apart) and
// its whole text as the tooltip.
TEST_F(LinkListUse, ALongLinkIsElidedInTheMiddleAndWholeInItsTooltip)
{
    const QString link = QStringLiteral("https://images.example/") + QString(300, u'x') + QStringLiteral("/end-42.png");
    m_list.InsertTop(link);
    EXPECT_EQ(m_list.textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(m_list.topLevelItem(0)->toolTip(0), link);
    EXPECT_EQ(m_list.topLevelItem(0)->text(0), link); // the row keeps the whole link for copying
}

} // namespace
} // namespace skysail
