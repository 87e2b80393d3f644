// The floor of the start-up figures: a bare Qt Widgets window showing the same Chinese text
// as the main window's heading, nothing else linked.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("云帆快贴 v1.2 图片外链（左键复制单条，右键复制全部）"));
    label.show();
    return app.exec();
}
