/*
 * Checks that Qt's own widget captions come from the loaded Qt translation: with it installed,
 * standard message box buttons and a line edit's context menu show Chinese captions. After it is
 * removed, a newly built box shows English again.
 */
#include "ui/qt_translation.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace skysail {
namespace {

TEST(QtTranslation, QtsOwnButtonsAndMenusSpeakChinese)
{
    const std::unique_ptr<QTranslator> translator = LoadQtTranslation();
    // A null result means the .qm file was found in neither place the loader looks, and every
    // later check depends on it.
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN.qm is neither next to the program nor in Qt's folder";
    ASSERT_TRUE(QApplication::installTranslator(translator.get()));

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QLineEdit edit;
    // createStandardContextMenu gives the caller ownership of the menu, so the unique_ptr deletes
    // it at the end of the test.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items.append(action->text());
    // Joining the captions with '|' lets one contains check cover every item and prints them all
    // if it fails.
    EXPECT_TRUE(items.join(u'|').contains(QStringLiteral("复制"))) << items.join(u'|').toStdString();

    QApplication::removeTranslator(translator.get());
    QMessageBox untranslated;
    untranslated.setStandardButtons(QMessageBox::Ok);
    EXPECT_EQ(untranslated.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
}

} // namespace
} // namespace skysail
