#pragma once

#include "services/service_config.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace skysail {

class ApiSettingsPage;

// 图床设置: the services file in a window. One tab per service (the feedback server too; a
// later tab has room), a field per key showing the file's value over the build's (shown grey
// when the field is empty), each checked as it is typed with the reason under it, the extra
// header lines one per line, and 测试, which sends one tiny picture with what the tab says
// right now, off the UI thread, and shows the link or the reason.
//
// 保存 writes the file atomically and only while every field is usable; 取消 (or Esc) leaves
// it as it was. Open it modally (open()); each opening reads the file again.
class ServiceSettingsWindow : public QDialog
{
    Q_OBJECT

public:
    ServiceSettingsWindow(QString servicesPath, Endpoints defaults, QWidget* parent = nullptr);

    // What the fields say now, as the file would hold it.
    ServiceFileValues Values() const;

signals:
    // The file was written.
    void Saved();

private:
    struct HeaderBox
    {
        QPlainTextEdit* edit = nullptr;
        QLabel* error = nullptr;
    };
    struct TestRow
    {
        QPushButton* button = nullptr;
        QLabel* result = nullptr;
    };

    QWidget* BuildPage(ServiceSection section);
    void Fill(const ServiceConfig& config);
    void CheckAll();
    void ForgetTest(ServiceSection section);
    void Test(HostKind host);
    void Save();

    const QString m_path;
    const Endpoints m_defaults;

    QTabWidget* m_tabs = nullptr;
    std::array<QLineEdit*, kServiceFieldCount> m_fields {};
    std::array<QLabel*, kServiceFieldCount> m_fieldErrors {};
    std::array<HeaderBox, 3> m_headers {};
    std::array<TestRow, 3> m_tests {};
    ApiSettingsPage* m_api = nullptr;
    QLabel* m_saveError = nullptr;
    bool m_fileProblemShown = false; // the line above 保存 speaks of the file, not a field
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

inline const QString kServiceSettingsTitle = QStringLiteral("图床设置");
inline const QString kTestCaption = QStringLiteral("测试");
inline const QString kTestRunning = QStringLiteral("正在发送测试图片…");
inline const QString kSaveFailed = QStringLiteral("无法保存图床设置");

} // namespace skysail
