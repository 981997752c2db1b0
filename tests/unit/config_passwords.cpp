#include "backend/config/Password.h"
#include "backend/config/Redaction.h"
#include "tests/support/ConfigurationFile.h"
#include "tests/support/TestProgram.h"

#include <QFile>
#include <QTest>

using namespace KOZAV::Backend;
using namespace KOZAV::Test;

class ConfigPasswordsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void firstLineCounts_data();
    void firstLineCounts();
    void unusableFilesAreRefused_data();
    void unusableFilesAreRefused();
    void missingFileIsRefused();
    void environmentIsAskedWithoutAFile();
    void fileComesBeforeTheEnvironment();
    void secretsOfAUriAreHidden_data();
    void secretsOfAUriAreHidden();
};

namespace {

constexpr const char* variable = "ZAV_TEST_PASSWORD";

QString passwordFile(const ConfigurationFile& folder, const QByteArray& content,
                     QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(folder.inFolder(QStringLiteral("password")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("%s", qPrintable(file.errorString()));
    file.close();
    if (!file.setPermissions(permissions))
        qFatal("%s", qPrintable(file.errorString()));
    return file.fileName();
}

} // namespace

void ConfigPasswordsTest::cleanup()
{
    qunsetenv(variable);
}

void ConfigPasswordsTest::firstLineCounts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password");
    QTest::newRow("no line end") << QByteArray("geheim") << QStringLiteral("geheim");
    QTest::newRow("line end") << QByteArray("geheim\n") << QStringLiteral("geheim");
    QTest::newRow("line end of another system") << QByteArray("geheim\r\n") << QStringLiteral("geheim");
    QTest::newRow("more lines") << QByteArray("geheim\nof the plant\n") << QStringLiteral("geheim");
    QTest::newRow("blanks belong to it") << QByteArray(" ge heim \n") << QStringLiteral(" ge heim ");
    QTest::newRow("UTF-8") << QByteArray("密码;=\n") << QStringLiteral("密码;=");
}

void ConfigPasswordsTest::firstLineCounts()
{
    QFETCH(QByteArray, content);
    const ConfigurationFile folder;
    const Result<QString> password = readPassword(passwordFile(folder, content), variable);
    QVERIFY2(password.ok(), qPrintable(password.message()));
    QTEST(password.value(), "password");
}

void ConfigPasswordsTest::unusableFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("reason");
    const int own = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("empty") << QByteArray() << own << QStringLiteral("its first line is empty");
    QTest::newRow("empty first line")
        << QByteArray("\ngeheim\n") << own << QStringLiteral("its first line is empty");
    QTest::newRow("group may read") << QByteArray("geheim\n") << (own | QFile::ReadGroup)
                                    << QStringLiteral("other users may read it");
    QTest::newRow("others may read") << QByteArray("geheim\n") << (own | QFile::ReadOther)
                                     << QStringLiteral("other users may read it");
}

void ConfigPasswordsTest::unusableFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QString, reason);
    const ConfigurationFile folder;
    const QString file = passwordFile(folder, content, QFile::Permissions(permissions));
    const Result<QString> password = readPassword(file, variable);
    QCOMPARE(password.code(), ErrorCode::Configuration);
    QVERIFY2(password.message().contains(file), qPrintable(password.message()));
    QVERIFY2(password.message().contains(reason), qPrintable(password.message()));
    QVERIFY(!password.message().contains(QLatin1String("geheim")));
}

void ConfigPasswordsTest::missingFileIsRefused()
{
    const ConfigurationFile folder;
    QCOMPARE(readPassword(folder.inFolder(QStringLiteral("none")), variable).code(),
             ErrorCode::Configuration);
}

void ConfigPasswordsTest::environmentIsAskedWithoutAFile()
{
    QCOMPARE(readPassword(QString(), variable).value(), QString());
    qputenv(variable, "geheim");
    QCOMPARE(readPassword(QString(), variable).value(), QStringLiteral("geheim"));
}

void ConfigPasswordsTest::fileComesBeforeTheEnvironment()
{
    qputenv(variable, "another");
    const ConfigurationFile folder;
    QCOMPARE(readPassword(passwordFile(folder, "geheim\n"), variable).value(), QStringLiteral("geheim"));
}

void ConfigPasswordsTest::secretsOfAUriAreHidden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const char* text, const char* shown) {
        QTest::newRow(name) << QString::fromLatin1(text) << QString::fromLatin1(shown);
    };
    row("password", "mongodb://plant:geheim@store/", "mongodb://plant:***@store/");
    row("password with an at sign", "mongodb://plant:ge@heim@store/", "mongodb://plant:***@store/");
    row("key file", "mongodb://store/?tls=true&tlsCertificateKeyFilePassword=geheim&w=1",
        "mongodb://store/?tls=true&tlsCertificateKeyFilePassword=***&w=1");
    row("in a sentence", "cannot use \"mongodb://a:geheim@b/\" now", "cannot use \"mongodb://a:***@b/\" now");
    row("none", "mongodb://plant@store/", "mongodb://plant@store/");
}

void ConfigPasswordsTest::secretsOfAUriAreHidden()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(withoutPassword(text), shown);
    QCOMPARE(holdsPassword(text), text != shown);
}

ZAV_REGISTER_TEST(config_passwords, ConfigPasswordsTest, NoApplication)

#include "config_passwords.moc"
