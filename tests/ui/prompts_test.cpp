/*
 * Checks QtFileFilter, which turns description|pattern pairs split by '|', with ';' between
 * patterns, into Qt's "name (patterns)" entries joined by ';;'.
 */
#include "ui/prompts.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace skysail {
namespace {

TEST(QtFileFilterTest, TurnsDescriptionPatternPairsIntoQtEntries)
{
    // A trailing ';' is dropped, and text without '|' stays as given.
    const struct
    {
        QString given;
        QString qt;
    } cases[] = {
        { "图片格式(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png", "图片格式 (*.jpg *.bmp *.png)" },
        { "图片|*.jpg;*.png|所有文件(*.*)|*.*", "图片 (*.jpg *.png);;所有文件 (*.*)" },
        { "Text (*.txt)|*.txt;", "Text (*.txt)" },
        { "(*.jpg;*.gif;*.jpeg)|*.jpg;*.gif;*.jpeg", "(*.jpg *.gif *.jpeg)" },
        { "Images (*.png *.jpg)", "Images (*.png *.jpg)" }, // Qt's own form stays
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(c.given), c.qt) << c.given.toStdString();
}

} // namespace
} // namespace skysail
