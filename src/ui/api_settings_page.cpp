/*
 * Settings page for the local upload interface: a switch, a port, a key with a button that
 * generates one, and allowed origins one per line. Fill loads saved values into the editors, and
 * Values reads them back trimmed. Check shows each field's problem under it and reports whether
 * all pass. Every edit triggers Edited. The address line is rebuilt at construction and by Check,
 * and stays empty while the port or key fails its check.
 */
#include "ui/api_settings_page.h"

#include "ui/settings_fields.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace skysail {
namespace {

// The first origin that cannot be allowed, as "第 2 行：…".
QString OriginsProblem(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Only the first problem is returned; later lines go unchecked.
        if (const QString problem = CheckApiOrigin(line); !problem.isEmpty())
            return QStringLiteral("第 %1 行：").arg(i + 1) + problem;
    }
    return {};
}

} // namespace

ApiSettingsPage::ApiSettingsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("页_Api"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // Each row's object names share one stem: "Port" gives 标签_Api_Port for the caption and
    // 格_Api_Port for the cell.
    const auto addRow = [&](const QString& name, const QString& caption, QWidget* editor, QLabel* error) {
        AddFieldRow(form, caption, QStringLiteral("标签_Api_") + name, QStringLiteral("格_Api_") + name, editor, error);
    };

    m_enabled = new QCheckBox(QStringLiteral("启用上传接口"), this);
    m_enabled->setObjectName(QStringLiteral("选择框_Api_Enabled"));
    form->addRow(m_enabled);

    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("编辑框_Api_Port"));
    m_port->setPlaceholderText(QString::number(kDefaultApiPort));
    m_port->setMaxLength(8);
    m_portError = FieldErrorLabel(QStringLiteral("提示_Api_Port"), this);
    addRow(QStringLiteral("Port"), QStringLiteral("端口\nPort"), m_port, m_portError);

    auto* keyCell = new QWidget(this);
    keyCell->setObjectName(QStringLiteral("格_Api_KeyRow"));
    auto* keyRow = new QHBoxLayout(keyCell);
    // No margins, so the key field lines up with the other editors in the form.
    keyRow->setContentsMargins(0, 0, 0, 0);
    m_key = new QLineEdit(keyCell);
    m_key->setObjectName(QStringLiteral("编辑框_Api_Key"));
    m_key->setPlaceholderText(QStringLiteral("不设密钥"));
    m_key->setClearButtonEnabled(true);
    auto* makeKey = new QPushButton(QStringLiteral("随机生成"), keyCell);
    makeKey->setObjectName(QStringLiteral("按钮_生成密钥"));
    // Keeps Enter in the dialog from pressing this button and replacing the key.
    makeKey->setAutoDefault(false);
    keyRow->addWidget(m_key, 1);
    keyRow->addWidget(makeKey);
    m_keyError = FieldErrorLabel(QStringLiteral("提示_Api_Key"), this);
    addRow(QStringLiteral("Key"), QStringLiteral("密钥\nKey"), keyCell, m_keyError);

    m_origins = new QPlainTextEdit(this);
    m_origins->setObjectName(QStringLiteral("编辑框_Api_Origins"));
    QStringList defaults;
    for (const QByteArray& origin : DefaultAllowedOrigins())
        defaults.append(QString::fromUtf8(origin));
    // The built-in origins show as the placeholder, so an empty box visibly stands for that list.
    m_origins->setPlaceholderText(defaults.join(u'\n'));
    // Tab moves to the next field rather than typing a tab into an origin line.
    m_origins->setTabChangesFocus(true);
    m_origins->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Four text lines tall, plus a fixed allowance for the frame.
    m_origins->setFixedHeight(m_origins->fontMetrics().lineSpacing() * 4 + 12);
    m_originsError = FieldErrorLabel(QStringLiteral("提示_Api_Origins"), this);
    addRow(QStringLiteral("Origins"), QStringLiteral("允许的来源\n（每行一个）"), m_origins, m_originsError);

    m_address = new QLabel(this);
    m_address->setObjectName(QStringLiteral("标签_Api_地址"));
    m_address->setWordWrap(true);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(m_address);
    auto* note = new QLabel(QStringLiteral("只在本机 127.0.0.1 上服务。带 Origin 的请求只有来自上面列出的"
                                           "来源才受理，网页不能借它上传本机的图片；留空即用内置的编辑器列表。"),
        this);
    note->setObjectName(QStringLiteral("标签_Api_说明"));
    note->setWordWrap(true);
    form->addRow(note);

    connect(m_enabled, &QCheckBox::toggled, this, &ApiSettingsPage::Edited);
    connect(m_port, &QLineEdit::textChanged, this, &ApiSettingsPage::Edited);
    connect(m_key, &QLineEdit::textChanged, this, &ApiSettingsPage::Edited);
    connect(m_origins, &QPlainTextEdit::textChanged, this, &ApiSettingsPage::Edited);
    // The key is set through setText, so it also triggers Edited via textChanged.
    connect(makeKey, &QPushButton::clicked, this, [this] { m_key->setText(NewApiKey()); });
    ShowAddress();
}

void ApiSettingsPage::Fill(const ApiFileValues& values)
{
    m_enabled->setChecked(values.enabled);
    m_port->setText(values.port);
    m_key->setText(values.key);
    m_origins->setPlainText(values.origins.join(u'\n'));
    Check();
}

ApiFileValues ApiSettingsPage::Values() const
{
    ApiFileValues values;
    values.enabled = m_enabled->isChecked();
    values.port = m_port->text().trimmed();
    values.key = m_key->text().trimmed();
    values.origins = TrimmedLines(m_origins->toPlainText());
    return values;
}

bool ApiSettingsPage::Check()
{
    // Checks the trimmed text, the same form Values returns, so what passes here is what gets
    // saved.
    const QString port = CheckApiPort(m_port->text().trimmed());
    const QString key = CheckApiKey(m_key->text().trimmed());
    const QString origins = OriginsProblem(m_origins->toPlainText());
    ShowFieldError(m_portError, port);
    ShowFieldError(m_keyError, key);
    ShowFieldError(m_originsError, origins);
    ShowAddress();
    // All three fields are checked and shown before the result is returned, so every problem
    // appears at once.
    return port.isEmpty() && key.isEmpty() && origins.isEmpty();
}

void ApiSettingsPage::ShowAddress()
{
    const QString port = m_port->text().trimmed();
    const QString key = m_key->text().trimmed();
    if (!CheckApiPort(port).isEmpty() || !CheckApiKey(key).isEmpty()) {
        m_address->clear();
        return;
    }
    QString address
        = QStringLiteral("http://127.0.0.1:%1/upload").arg(port.isEmpty() ? QString::number(kDefaultApiPort) : port);
    if (!key.isEmpty())
        address += QStringLiteral("?key=") + key;
    m_address->setText(QStringLiteral("插件里填的上传地址：") + address);
}

} // namespace skysail
