/*
 * Tests how ReadApiSettings turns the Api section of an INI file into ApiSettings, and how
 * PolicyOf carries that file's port, key and origins into the ApiPolicy the server starts with. A
 * missing file yields the defaults.
 */
#include "api/api_settings.h"

#include "support/qt_printers.h"
#include "support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

TEST(ApiSettings, OffUnlessTheServicesFileSaysOtherwise)
{
    QTemporaryDir dir;
    // With no file: off, port 36677, no key and the default origins.
    const ApiSettings absent = ReadApiSettings(IniFile(dir.filePath(QStringLiteral("missing.ini"))));
    EXPECT_FALSE(absent.enabled);
    EXPECT_EQ(absent.port, 36677);
    EXPECT_TRUE(absent.key.isEmpty());
    EXPECT_EQ(absent.allowedOrigins, DefaultAllowedOrigins());

    // Names match in any case and with spaces around the equals sign. Enabled=yes with Port=0
    // gives off and the default port. An out-of-range port falls back to 36677 while Enabled=1 and
    // Key still take effect. Origins are split on spaces, lowercased and lose a trailing slash.
    // Other sections are ignored.
    const struct
    {
        const char* text;
        bool enabled;
        int port;
        QByteArray key;
        QList<QByteArray> origins;
    } cases[] = {
        { "[Api]\r\nEnabled=1\r\n", true, 36677, {}, DefaultAllowedOrigins() },
        { "[api]\nenabled = 1\nport = 5000\n", true, 5000, {}, DefaultAllowedOrigins() },
        { "[Api]\r\nEnabled=yes\r\nPort=0\r\n", false, 36677, {}, DefaultAllowedOrigins() },
        { "[Api]\r\nEnabled=1\r\nPort=65536\r\nKey=s3cret\r\n", true, 36677, "s3cret", DefaultAllowedOrigins() },
        { "[Api]\r\nOrigins=App://Obsidian.md/  http://localhost:3000\r\n", false, 36677, {},
            { "app://obsidian.md", "http://localhost:3000" } },
        { "[SM]\r\nEnabled=1\r\n", false, 36677, {}, DefaultAllowedOrigins() },
    };
    for (const auto& c : cases) {
        // The same file is rewritten for each case.
        const ApiSettings settings
            = ReadApiSettings(IniFile(test::WriteTestFile(dir, QStringLiteral("Services.ini"), c.text)));
        EXPECT_EQ(settings.enabled, c.enabled) << c.text;
        EXPECT_EQ(settings.port, c.port) << c.text;
        EXPECT_EQ(settings.key, c.key) << c.text;
        EXPECT_EQ(settings.allowedOrigins, c.origins) << c.text;
        // PolicyOf passes port, key and origins through unchanged.
        const ApiPolicy policy = PolicyOf(settings);
        EXPECT_EQ(policy.port, c.port);
        EXPECT_EQ(policy.key, c.key);
        EXPECT_EQ(policy.allowedOrigins, c.origins);
    }
}

} // namespace
} // namespace skysail
