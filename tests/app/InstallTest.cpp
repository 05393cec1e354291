// `cmake --install` puts the reader where a desktop's menu finds it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QFile file(path);
    QMap<QString, QString> entry;
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            entry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return entry;
}

QString output(const char* program, const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The names of an ELF file's dynamic symbols, as nm lists them with those options.
QStringList symbols(const QStringList& options)
{
    QStringList names;
    for (const QString& line : output("nm", options).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names.append(line.section(QLatin1Char(' '), -1));
    return names;
}

// The program's own platform layer, mangled: its functions, data, vtables and type information.
const QRegularExpression programSymbol(QStringLiteral("^_Z(N|NK|TI|TV|TS)N?8platform"));

TEST(Install, PutsTheExecutableItsWebModuleItsDesktopEntryAndItsIconWhereTheyAreFound)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(LESORA_CMAKE_COMMAND),
        { "--install", QStringLiteral(LESORA_BUILD_DIR), "--prefix", prefix.path() });
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QDir root(prefix.path());
    const QMap<QString, QString> entry = desktopEntry(root.filePath("share/applications/lesora-reader.desktop"));
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value("Type"), QString("Application"));
    EXPECT_EQ(entry.value("Name"), QString("Lesora"));
    EXPECT_FALSE(entry.value("Comment").isEmpty());
    EXPECT_TRUE(entry.value("Categories").endsWith(QLatin1Char(';')));
    // What the entry starts, the prefix's bin holds.
    const QFileInfo executable(root.filePath("bin/" + entry.value("Exec").section(QLatin1Char(' '), 0, 0)));
    EXPECT_TRUE(executable.isFile()) << executable.filePath().toStdString();
    EXPECT_TRUE(executable.isExecutable());
    // The helper that reads outlines for the second PDF engine, where the reader looks for it from its bin.
    EXPECT_TRUE(QFileInfo(executable.dir().filePath("../libexec/lesora-reader/lesora-pdf-outline")).isExecutable());
    // The web module, where the reader looks for it from its bin; the reader itself is free of the web engine,
    // and offers the module every symbol of the program that it uses.
    const QString module = executable.dir().filePath(QStringLiteral(LESORA_WEB_MODULE_FROM_BINDIR));
    ASSERT_TRUE(QFileInfo(module).isFile()) << module.toStdString();
    const QString needed = output("readelf", { "-d", executable.filePath() });
    EXPECT_TRUE(needed.contains(QLatin1String("libQt6Widgets"))) << needed.toStdString();
    EXPECT_FALSE(needed.contains(QLatin1String("WebEngine"))) << needed.toStdString();
    EXPECT_FALSE(output("ldd", { executable.filePath() }).contains(QLatin1String("WebEngine")));
    EXPECT_TRUE(output("readelf", { "-d", module }).contains(QLatin1String("libQt6WebEngineWidgets")));
    const QStringList wanted = symbols({ "-D", "--undefined-only", module }).filter(programSymbol);
    EXPECT_FALSE(wanted.isEmpty());
    const QStringList offered = symbols({ "-D", "--defined-only", executable.filePath() });
    for (const QString& symbol : wanted)
        EXPECT_TRUE(offered.contains(symbol)) << symbol.toStdString();
    // The icon it names, in every size of the theme, each as large as its folder says.
    const QString icon = entry.value("Icon");
    ASSERT_FALSE(icon.isEmpty());
    for (int size : { 16, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString path = root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
        EXPECT_EQ(QImage(path).size(), QSize(size, size)) << path.toStdString();
    }
}

} // namespace
