// Which settings the GridFS store accepts. It opens without its server, so none is needed here.

#include "backend/store/DocumentStore.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/TestProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace KOZAV::Backend;
using namespace KOZAV::Test;

class GridFsSettingsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void plaintextOffThisMachineCanBePermitted();
    void passwordFileNeedsAUser();
    void passwordFileThatOthersMayReadIsRefused();
};

namespace {

DocumentStoreSettings settingsWith(const QString& uri)
{
    DocumentStoreSettings settings;
    settings.kind = QStringLiteral("mongodb");
    settings.uri = uri;
    settings.database = QStringLiteral("zav_import");
    settings.fileStore = QStringLiteral("odbpp");
    return settings;
}

QString writePassword(const QTemporaryDir& folder, QFile::Permissions permissions)
{
    QFile file(folder.filePath(QStringLiteral("password")));
    if (!file.open(QIODevice::WriteOnly) || file.write("geheim\n") != 7 || !file.setPermissions(permissions))
        qFatal("%s", qPrintable(file.errorString()));
    return file.fileName();
}

} // namespace

void GridFsSettingsTest::accepted_data()
{
    QTest::addColumn<QString>("uri");
    const auto row = [](const char* name, const char* uri) {
        QTest::newRow(name) << QString::fromLatin1(uri);
    };
    row("this machine", "mongodb://127.0.0.1:27017/");
    row("login on this machine", "mongodb://plant:geheim@localhost/");
    row("login over a socket", "mongodb://plant:geheim@%2Ftmp%2Fmongodb-27017.sock/");
    row("another machine without a login", "mongodb://files.plant.example/");
    row("login over TLS", "mongodb://plant:geheim@files.plant.example/?tls=true");
    row("replica set", "mongodb://a.example,b.example,c.example/?replicaSet=plant&tls=true");
    row("weak write concern", "mongodb://127.0.0.1/?w=1");
    row("certificates switched on", "mongodb://127.0.0.1/?tls=true&tlsAllowInvalidCertificates=false");
}

void GridFsSettingsTest::accepted()
{
    QFETCH(QString, uri);
    const auto opened = openDocumentStore(settingsWith(uri));
    QVERIFY2(opened.ok(), qPrintable(opened.message()));
}

void GridFsSettingsTest::refused_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("reason");
    const auto row = [](const char* name, const char* uri, const char* reason) {
        QTest::newRow(name) << QString::fromLatin1(uri) << QString::fromLatin1(reason);
    };
    row("empty", "", "document_store/uri");
    row("another protocol", "http://127.0.0.1/", "document_store/uri");
    row("no host", "mongodb://", "document_store/uri");
    row("unescaped password", "mongodb://plant:ge@heim@localhost/", "not a MongoDB URI");
    row("unacknowledged", "mongodb://127.0.0.1/?w=0", "w=0");
    row("unsafe", "mongodb://127.0.0.1/?safe=false", "w=0");
    row("insecure TLS", "mongodb://127.0.0.1/?tls=true&tlsInsecure=true", "tlsinsecure");
    row("any certificate", "mongodb://127.0.0.1/?tls=true&tlsAllowInvalidCertificates=true",
        "tlsallowinvalidcertificates");
    row("any certificate, old word", "mongodb://127.0.0.1/?ssl=true&sslAllowInvalidCertificates=true",
        "tlsallowinvalidcertificates");
    row("any host name", "mongodb://127.0.0.1/?tls=true&tlsAllowInvalidHostnames=true",
        "tlsallowinvalidhostnames");
    row("login over the network", "mongodb://plant:geheim@files.plant.example/", "unencrypted");
    row("login to one host over the network", "mongodb://plant:geheim@127.0.0.1,files.example/",
        "unencrypted");
}

void GridFsSettingsTest::refused()
{
    QFETCH(QString, uri);
    QFETCH(QString, reason);
    const CapturedLog log;
    const auto opened = openDocumentStore(settingsWith(uri));
    QCOMPARE(opened.code(), ErrorCode::Configuration);
    QVERIFY2(opened.message().contains(reason), qPrintable(opened.message()));
    QVERIFY2(!opened.message().contains(QLatin1String("heim")), qPrintable(opened.message()));
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        for (const QString& line : CapturedLog::of(type))
            QVERIFY2(!line.contains(QLatin1String("heim")), qPrintable(line));
}

void GridFsSettingsTest::plaintextOffThisMachineCanBePermitted()
{
    DocumentStoreSettings settings =
        settingsWith(QStringLiteral("mongodb://plant:geheim@files.plant.example/"));
    settings.allowPlaintext = true;
    const auto opened = openDocumentStore(settings);
    QVERIFY2(opened.ok(), qPrintable(opened.message()));
}

void GridFsSettingsTest::passwordFileNeedsAUser()
{
    const QTemporaryDir folder;
    DocumentStoreSettings settings = settingsWith(QStringLiteral("mongodb://127.0.0.1/"));
    settings.passwordFile = writePassword(folder, QFile::ReadOwner | QFile::WriteOwner);
    const auto refused = openDocumentStore(settings);
    QCOMPARE(refused.code(), ErrorCode::Configuration);
    QVERIFY2(refused.message().contains(QLatin1String("no user")), qPrintable(refused.message()));
    settings.uri = QStringLiteral("mongodb://plant@127.0.0.1/");
    QVERIFY(openDocumentStore(settings).ok());
}

void GridFsSettingsTest::passwordFileThatOthersMayReadIsRefused()
{
    const QTemporaryDir folder;
    DocumentStoreSettings settings = settingsWith(QStringLiteral("mongodb://plant@127.0.0.1/"));
    settings.passwordFile = writePassword(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const auto refused = openDocumentStore(settings);
    QCOMPARE(refused.code(), ErrorCode::Configuration);
    QVERIFY2(refused.message().contains(settings.passwordFile), qPrintable(refused.message()));
}

ZAV_REGISTER_TEST(gridfs_settings, GridFsSettingsTest, QCoreApplication)

#include "gridfs_settings.moc"
