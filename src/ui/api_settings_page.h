#pragma once

#include "api/api_settings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace skysail {

// The 上传接口 tab of 图床设置: section [Api] of the services file. The switch, the port, the
// key (with a button that makes one) and the allowed origins one per line, each checked as
// it is typed with the reason under it, and the address an editor's plugin is to be given.
class ApiSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    explicit ApiSettingsPage(QWidget* parent = nullptr);

    void Fill(const ApiFileValues& values);
    ApiFileValues Values() const;
    // Shows each field's problem; true when every field is usable.
    bool Check();

signals:
    // Something was typed or ticked.
    void Edited();

private:
    void ShowAddress();

    QCheckBox* m_enabled = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_portError = nullptr;
    QLineEdit* m_key = nullptr;
    QLabel* m_keyError = nullptr;
    QPlainTextEdit* m_origins = nullptr;
    QLabel* m_originsError = nullptr;
    QLabel* m_address = nullptr;
};

inline const QString kApiTabCaption = QStringLiteral("上传接口");

} // namespace skysail
