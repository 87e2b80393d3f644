#pragma once

// The fixture and the table runner the regular-file tests of every system share.

#include "platform/regular_file_qt.h"

#include "support/qt_printers.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail::test {

inline const char* Name(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::Ok:
        return "Ok";
    case FileReadStatus::Missing:
        return "Missing";
    case FileReadStatus::NotRegular:
        return "NotRegular";
    case FileReadStatus::TooLarge:
        return "TooLarge";
    case FileReadStatus::Unreadable:
        return "Unreadable";
    case FileReadStatus::Cancelled:
        return "Cancelled";
    }
    return "?";
}

struct FileCase
{
    const char* what;
    QString path;
    FileReadStatus status;
    QByteArray bytes;
};

// Each read with a cap of a kibibyte; each must come back at once.
template <typename Cases> void ExpectReads(const Cases& cases)
{
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileReadStatus status = FileReadStatus::Cancelled;
        qint64 size = -1;
        const QByteArray bytes = ReadRegularFile(c.path, 1024, &status, &size);
        EXPECT_STREQ(Name(status), Name(c.status));
        EXPECT_EQ(bytes, c.bytes);
        // Only a read error is a regular file that yields nothing.
        EXPECT_EQ(IsRegularFile(c.path), c.status == FileReadStatus::Ok || c.status == FileReadStatus::Unreadable);
        if (c.status == FileReadStatus::Ok) {
            EXPECT_EQ(size, c.bytes.size());
        }
    }
}

class RegularFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir m_dir;
};

} // namespace skysail::test
