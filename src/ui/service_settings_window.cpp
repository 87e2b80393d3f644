/*
 * A dialog editing the services file: one tab per service section with a line edit per key, plus a
 * header box and a test button for sections that have a host, and a tab for the local API. Every
 * change reruns CheckAll, which marks bad fields and tabs and holds 保存 back while anything is
 * invalid. 测试 sends a picture using the addresses as typed, saved or not. 保存 writes the file and
 * emits Saved before closing; a failed write keeps the window open with the error shown.
 */
#include "ui/service_settings_window.h"

#include "settings/settings_folder.h"
#include "ui/api_settings_page.h"
#include "ui/background.h"
#include "ui/settings_fields.h"
#include "upload/recorded_upload.h"
#include "upload/service_check.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace skysail {
namespace {

// The colours a test result is drawn in: red for anything that is not a link, green for a link.
const QString kErrorStyle = QStringLiteral("color: #C0392B;");
const QString kLinkStyle = QStringLiteral("color: #1E7B34;");

// What each key is, in the window's words; parallel to kServiceFields.
const char* const kFieldCaptions[] = {
    "主机列表地址",
    "上传端口",
    "图片主机",
    "站点根地址",
    "名称（域名）",
    "上传地址",
    "站点根地址",
    "名称（域名）",
    "上传地址",
    "链接主机",
    "站点根地址",
    "服务器地址",
};
// Adding a service field without a caption here fails to compile rather than shifting every later
// caption.
static_assert(std::size(kFieldCaptions) == kServiceFieldCount);

// The feedback tab gets a Chinese caption; every other tab shows its section's name.
QString TabCaption(ServiceSection section)
{
    return section == ServiceSection::Feedback ? QStringLiteral("反馈") : SectionName(section);
}

// "编辑框_SM_UploadUrl" and the like: every control can be found by the key it edits.
QString ControlName(const char* kind, ServiceSection section, const QString& key)
{
    return QString::fromUtf8(kind) + u'_' + SectionName(section) + u'_' + key;
}

// The header box's first unusable line, as "第 2 行：…"; empty when every line can be sent.
QString HeaderProblem(const QString& text)
{
    // Counts only the non-blank lines, so the limit leaves room for blank lines between headers.
    int count = 0;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // The limit is tested before the line itself, so the line past the limit reports the count
        // even when it is also malformed.
        if (++count > kMaxHeaderLines)
            return QStringLiteral("最多 %1 行").arg(kMaxHeaderLines);
        if (const QString problem = CheckHeaderLine(line); !problem.isEmpty())
            return QStringLiteral("第 %1 行：").arg(i + 1) + problem;
    }
    return {};
}

} // namespace

ServiceSettingsWindow::ServiceSettingsWindow(QString servicesPath, Endpoints defaults, QWidget* parent)
    : QDialog(parent)
    , m_path(std::move(servicesPath))
    , m_defaults(std::move(defaults))
{
    setObjectName(QStringLiteral("图床设置"));
    setWindowTitle(kServiceSettingsTitle);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("留空的项用程序内置的地址（灰字）。改动在保存后生效，"
                                            "正在进行的上传仍用它开始时的地址。"),
        this);
    intro->setObjectName(QStringLiteral("标签_说明"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // One tab per service; a later group of settings gets a tab of its own.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("选择夹_图床"));
    for (ServiceSection section : kAllServiceSections)
        m_tabs->addTab(BuildPage(section), TabCaption(section));
    // CheckAll takes a service tab's index to be its section's value, so those tabs must come
    // first and in that order, with the API tab after them.
    m_api = new ApiSettingsPage(m_tabs);
    m_tabs->addTab(m_api, kApiTabCaption);
    connect(m_api, &ApiSettingsPage::Edited, this, &ServiceSettingsWindow::CheckAll);
    layout->addWidget(m_tabs);

    m_saveError = FieldErrorLabel(QStringLiteral("标签_保存结果"), this);
    layout->addWidget(m_saveError);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("按钮框"));
    m_saveButton = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    m_saveButton->setObjectName(QStringLiteral("按钮_保存"));
    m_cancelButton = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("按钮_取消"));
    // Enter in a field must not save and close the window half typed.
    for (QPushButton* button : { m_saveButton, m_cancelButton })
        button->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &ServiceSettingsWindow::Save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The API page is filled before Fill, whose CheckAll also checks that page. Fill comes last
    // because CheckAll reaches the save button, the error line and every field, so all of them
    // must exist first.
    m_api->Fill(ReadApiFileValues(IniFile(m_path)));
    Fill(ReadServiceConfig(m_path, m_defaults));
    // Fixed width; the height is whatever the contents need.
    resize(560, sizeHint().height());
}

QWidget* ServiceSettingsWindow::BuildPage(ServiceSection section)
{
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("页_") + SectionName(section));
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The label shows the caption over the raw key, for example "上传地址\nUploadUrl".
    const auto addRow = [&](const QString& key, const QString& caption, QWidget* editor, QLabel* error) {
        AddFieldRow(form, caption + QStringLiteral("\n") + key, ControlName("标签", section, key),
            ControlName("格", section, key), editor, error);
    };

    // Kept at index i, so m_fields and m_fieldErrors line up with kServiceFields for Fill,
    // CheckAll and Values.
    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        const ServiceField& field = kServiceFields[i];
        if (field.section != section)
            continue;
        const QString key = QLatin1String(field.key);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(ControlName("编辑框", section, key));
        // The grey placeholder is the build's value, which an empty field falls back to.
        edit->setPlaceholderText(FieldValue(m_defaults, field));
        edit->setClearButtonEnabled(true);
        m_fields[i] = edit;
        m_fieldErrors[i] = FieldErrorLabel(ControlName("提示", section, key), page);
        // textChanged also fires on setText in Fill, so loaded values are checked too.
        connect(edit, &QLineEdit::textChanged, this, &ServiceSettingsWindow::CheckAll);
        // textEdited fires only when the user types, so loading the file clears no test result.
        connect(edit, &QLineEdit::textEdited, this, [this, section] { ForgetTest(section); });
        addRow(key, QString::fromUtf8(kFieldCaptions[i]), edit, m_fieldErrors[i]);
    }

    const std::optional<HostKind> host = HostOf(section);
    // A section with no host ends with its fields: no header box and no test row.
    if (!host)
        return page;
    // The host's value indexes both m_headers and m_tests.
    const auto h = static_cast<size_t>(*host);
    const QString headersKey = QStringLiteral("Headers");
    HeaderBox& headers = m_headers[h];
    headers.edit = new QPlainTextEdit(page);
    headers.edit->setObjectName(ControlName("编辑框", section, headersKey));
    headers.edit->setPlaceholderText(QStringLiteral("每行一个，如 Authorization: Bearer 令牌"));
    headers.edit->setTabChangesFocus(true);
    headers.edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for three lines plus 12 pixels: with a line spacing of 17 this gives 63 pixels.
    headers.edit->setFixedHeight(headers.edit->fontMetrics().lineSpacing() * 3 + 12);
    headers.error = FieldErrorLabel(ControlName("提示", section, headersKey), page);
    connect(headers.edit, &QPlainTextEdit::textChanged, this, &ServiceSettingsWindow::CheckAll);
    // A QPlainTextEdit has only textChanged, so setPlainText in Fill also runs ForgetTest here;
    // before any test that clears nothing.
    connect(headers.edit, &QPlainTextEdit::textChanged, this, [this, section] { ForgetTest(section); });
    addRow(QStringLiteral("Header1 …"), QStringLiteral("附加请求头"), headers.edit, headers.error);

    TestRow& test = m_tests[h];
    test.button = new QPushButton(kTestCaption, page);
    test.button->setObjectName(QStringLiteral("按钮_测试_") + SectionName(section));
    test.button->setAutoDefault(false);
    test.result = new QLabel(page);
    test.result->setObjectName(QStringLiteral("标签_测试结果_") + SectionName(section));
    test.result->setWordWrap(true);
    test.result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout;
    row->addWidget(test.button, 0, Qt::AlignTop);
    row->addWidget(test.result, 1);
    form->addRow(row);
    connect(test.button, &QPushButton::clicked, this, [this, host = *host] { Test(host); });
    return page;
}

void ServiceSettingsWindow::Fill(const ServiceConfig& config)
{
    for (size_t i = 0; i < kServiceFieldCount; ++i)
        m_fields[i]->setText(config.file.fields[i]);
    for (size_t h = 0; h < m_headers.size(); ++h)
        m_headers[h].edit->setPlainText(TrimmedLines(config.file.headers[h].join(u'\n')).join(u'\n'));
    if (!config.fileProblem.isEmpty()) {
        ShowFieldError(m_saveError,
            kServicesFileName + QStringLiteral("：") + config.fileProblem + QStringLiteral("。保存会写出一个新文件。"));
        // Marks the line as taken, so CheckAll does not overwrite the file problem with its own
        // messages.
        m_fileProblemShown = true;
    }
    CheckAll();
}

void ServiceSettingsWindow::CheckAll()
{
    // Indexed by section value; a section is marked bad if any of its fields or its header box has
    // a problem.
    std::array<bool, std::size(kAllServiceSections)> broken {};
    for (size_t i = 0; i < kServiceFieldCount; ++i) {
        const QString problem = CheckFieldValue(kServiceFields[i].kind, m_fields[i]->text().trimmed());
        ShowFieldError(m_fieldErrors[i], problem);
        broken[static_cast<size_t>(kServiceFields[i].section)] |= !problem.isEmpty();
    }
    for (size_t h = 0; h < m_headers.size(); ++h) {
        const QString problem = HeaderProblem(m_headers[h].edit->toPlainText());
        ShowFieldError(m_headers[h].error, problem);
        broken[static_cast<size_t>(SectionOf(static_cast<HostKind>(h)))] |= !problem.isEmpty();
    }

    // The error may sit on another tab than the one in view: the tab says so, and so does
    // the line above 保存, which cannot be pressed until it is mended.
    QStringList brokenTabs;
    for (ServiceSection section : kAllServiceSections) {
        const int tab = static_cast<int>(section);
        const bool bad = broken[static_cast<size_t>(section)];
        // A default QColor returns the tab text to the normal colour once the section is mended.
        m_tabs->tabBar()->setTabTextColor(tab, bad ? QColor(0xC0, 0x39, 0x2B) : QColor());
        if (bad)
            brokenTabs.append(m_tabs->tabText(tab));
    }
    // The API tab is not a section, so it is found by its widget.
    const int apiTab = m_tabs->indexOf(m_api);
    const bool apiBad = !m_api->Check();
    m_tabs->tabBar()->setTabTextColor(apiTab, apiBad ? QColor(0xC0, 0x39, 0x2B) : QColor());
    if (apiBad)
        brokenTabs.append(m_tabs->tabText(apiTab));
    m_saveButton->setEnabled(brokenTabs.isEmpty());
    // Once a file problem or a failed save has been shown, later checks leave that line alone.
    if (!m_fileProblemShown)
        ShowFieldError(m_saveError,
            brokenTabs.isEmpty() ? QString()
                                 : QStringLiteral("有无效的项（") + brokenTabs.join(QStringLiteral("、"))
                    + QStringLiteral("），改正后才能保存"));

    // An empty name field stands for what the service would be called: after its upload
    // address when that is given here, else the build's name.
    const Endpoints applied = ApplyServiceValues(Values(), m_defaults).endpoints;
    // Only the two Domain fields get placeholders worked out from the values as typed; every other
    // placeholder keeps the build's value.
    for (ServiceSection section : { ServiceSection::SM, ServiceSection::Upload }) {
        const size_t i = FieldIndex(section, "Domain");
        m_fields[i]->setPlaceholderText(FieldValue(applied, kServiceFields[i]));
    }
}

void ServiceSettingsWindow::ForgetTest(ServiceSection section)
{
    // A result for other addresses than those in view would mislead.
    if (const std::optional<HostKind> host = HostOf(section)) {
        TestRow& test = m_tests[static_cast<size_t>(*host)];
        // While a test runs its button is disabled, so the running text stays and the result
        // arrives over it.
        if (test.button->isEnabled())
            test.result->clear();
    }
}

ServiceFileValues ServiceSettingsWindow::Values() const
{
    ServiceFileValues values;
    // Values are trimmed, as CheckAll checks them.
    for (size_t i = 0; i < kServiceFieldCount; ++i)
        values.fields[i] = m_fields[i]->text().trimmed();
    for (size_t h = 0; h < m_headers.size(); ++h)
        values.headers[h] = TrimmedLines(m_headers[h].edit->toPlainText());
    return values;
}

void ServiceSettingsWindow::Test(HostKind host)
{
    // What the tab says now, saved or not: that is what the user wants to know about.
    const Endpoints endpoints = ApplyServiceValues(Values(), m_defaults).endpoints;
    TestRow& test = m_tests[static_cast<size_t>(host)];
    // One test per host at a time; the button comes back when the result arrives.
    test.button->setEnabled(false);
    test.result->setStyleSheet(QString());
    test.result->setText(kTestRunning);
    // The endpoints are captured by value, so the test uses the addresses as they were when it was
    // pressed, even if the fields change meanwhile.
    RunInBackground<QString>(
        this, std::make_shared<CancelToken>(),
        [host, endpoints](
            std::shared_ptr<const CancelToken> cancel) { return SendTestPicture(host, endpoints, std::move(cancel)); },
        [this, host](QString row) {
            TestRow& done = m_tests[static_cast<size_t>(host)];
            done.button->setEnabled(true);
            // The same row a pass would record: green when it is a link, red otherwise.
            done.result->setStyleSheet(IsLinkRow(row) ? kLinkStyle : kErrorStyle);
            done.result->setText(row);
        });
}

void ServiceSettingsWindow::Save()
{
    // The button is held back while a field is unusable; this holds for any other way in.
    if (!m_saveButton->isEnabled())
        return;
    // A failed write shows kSaveFailed and keeps the dialog open, holding that message on the
    // line.
    if (!SaveServiceFile(m_path, Values(), ApiFileEntries(m_api->Values()))) {
        ShowFieldError(m_saveError, kSaveFailed);
        m_fileProblemShown = true;
        return;
    }
    // Saved is emitted before accept, so listeners reload the file while the dialog still exists.
    emit Saved();
    accept();
}

} // namespace skysail
