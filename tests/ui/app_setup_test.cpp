/*
 * Checks that SetUpApplication switches Qt's own button and menu texts and the default locale to
 * Chinese, sets the application's name and turns off quit-on-last-window. It also checks that,
 * without the translation file, InstallQtChinese returns null and Qt's English stays. A fixture
 * restores every global it touches, because later tests share the same QApplication.
 */
#include "ui/app_setup.h"

#include "support/qt_printers.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace skysail {
namespace {

// The OK button's text as the program's message box shows it; empty if the box has no OK button.
// The message itself does not matter here.
QString OkText()
{
    const std::unique_ptr<QMessageBox> box
        = WidgetPrompts().BuildMessageBox(QStringLiteral("已经有一个程序在运行啦！"));
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    return ok != nullptr ? ok->text() : QString();
}

// Action texts of a line edit's standard context menu, which Qt labels through whatever translator
// is installed.
QStringList ContextMenuTexts()
{
    QLineEdit edit(QStringLiteral("abc"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Puts the test program back as it was: the other tests run in the same application.
class AppSetupTest : public ::testing::Test
{
protected:
    // The translator is removed before it is deleted so the application never holds a dangling
    // one; then the locale, name and quit flag saved at construction go back.
    ~AppSetupTest() override
    {
        if (m_translator != nullptr) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        QLocale::setDefault(m_locale);
        QApplication::setApplicationName(m_name);
        QApplication::setQuitOnLastWindowClosed(m_quitOnLastClosed);
    }

    QTranslator* m_translator = nullptr;
    // A default-constructed QLocale copies the default in force when the fixture is made, which is
    // what the destructor restores.
    const QLocale m_locale;
    const QString m_name = QApplication::applicationName();
    const bool m_quitOnLastClosed = QApplication::quitOnLastWindowClosed();
};

TEST_F(AppSetupTest, AfterStartUpQtsOwnTextsAreChinese)
{
    ASSERT_EQ(OkText(), QStringLiteral("OK")); // the test program starts with Qt's English

    // Kept in the fixture so the destructor removes it even when a later assertion ends the test
    // early.
    m_translator = SetUpApplication(*qApp);
    ASSERT_NE(m_translator, nullptr) << "qtbase_zh_CN.qm is missing (qt6-translations-l10n)";

    EXPECT_EQ(QApplication::applicationName(), kProgramName);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_EQ(OkText(), QStringLiteral("确定"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(QLocale().monthName(12, QLocale::ShortFormat), QStringLiteral("12月"));

    // The file dialog as the open dialogs show it where the desktop offers none of its own.
    QFileDialog dialog(nullptr, QStringLiteral("添加图片"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("打开(&O)"));

    const QStringList menu = ContextMenuTexts();
    // filter keeps entries containing the word, so exactly one copy action and one paste action
    // are expected; the joined list shows in a failure.
    EXPECT_EQ(menu.filter(QStringLiteral("复制")).size(), 1) << menu.join(u'|').toStdString();
    EXPECT_EQ(menu.filter(QStringLiteral("粘贴")).size(), 1) << menu.join(u'|').toStdString();
}

TEST_F(AppSetupTest, WithoutTheTranslationFileTheProgramRunsOnInEnglish)
{
    QTemporaryDir empty;
    // An empty folder has no translation file, so nothing is installed and the fixture has nothing
    // to remove.
    m_translator = InstallQtChinese(*qApp, empty.path());
    EXPECT_EQ(m_translator, nullptr);
    EXPECT_EQ(OkText(), QStringLiteral("OK"));
    EXPECT_TRUE(ContextMenuTexts().filter(QStringLiteral("复制")).isEmpty());
}

} // namespace
} // namespace skysail
