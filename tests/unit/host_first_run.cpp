// What a first start offers, and what it makes of it: in a home of its own.

#include "backend/Site.h"
#include "host/FirstRunPage.h"
#include "host/site/SiteAccess.h"
#include "tests/support/ConfigurationFile.h"
#include "tests/support/ScriptedRobot.h"
#include "tests/support/TestProgram.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace KOZAV;
using namespace KOZAV::Host;
using namespace KOZAV::Test;

class HostFirstRunTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void anEmbeddedSiteIsMadeWithOneClick();
    void itsPlacesCanBeOthers();
    void nothingIsMadeWithoutAChoice();
    void aServerThatIsNotThereIsToldAndNothingMade();
    void aPasswordInTheUriIsRefusedAsItIsTyped();
    void aSiteThatIsThereIsOpened();
    void aFileThatIsNoConfigurationIsRefused();

private:
    template <typename Widget>
    [[nodiscard]] Widget* part(const char* name) const
    {
        return m_page->findChild<Widget*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QString path(const char* name) const { return m_home->filePath(QString::fromLatin1(name)); }
    [[nodiscard]] QString state() const { return part<QLabel>("firstRunState")->text(); }
    [[nodiscard]] bool isHomeEmpty() const { return QDir(m_home->path()).isEmpty(); }
    [[nodiscard]] bool isIdle() const { return part<QRadioButton>("firstEmbedded")->isEnabled(); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FirstRunPage> m_page;
};

void HostFirstRunTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qunsetenv("ZAV_CONFIG");
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    m_page = std::make_unique<FirstRunPage>();
    m_page->show();
}

void HostFirstRunTest::cleanup()
{
    m_page.reset();
    Backend::Site::current().close();
    m_home.reset();
}

void HostFirstRunTest::anEmbeddedSiteIsMadeWithOneClick()
{
    SiteAccess access{QString()};
    QVERIFY(access.isFirstStart());
    QVERIFY(isHomeEmpty());
    QVERIFY(part<QLabel>("firstPlaces")->text().contains(path("data/zav_import/site.db")));
    QSignalSpy accepted(m_page.get(), &QDialog::accepted);
    QTest::mouseClick(part<QPushButton>("firstGo"), Qt::LeftButton);
    QVERIFY(accepted.wait());
    QCOMPARE(m_page->site().configuration, path("config/zav_import/zav.ini"));
    QVERIFY(m_page->site().places.contains(QStringLiteral("database: ") + path("data/zav_import/site.db")));
    QVERIFY(!access.isFirstStart());
    QCOMPARE(access.open(), QString());
}

void HostFirstRunTest::itsPlacesCanBeOthers()
{
    part<QLineEdit>("firstData")->setText(QStringLiteral("relative"));
    QVERIFY(!part<QPushButton>("firstGo")->isEnabled());
    part<QLineEdit>("firstData")->setText(path("elsewhere"));
    part<QLineEdit>("firstConfiguration")->setText(path("mine.ini"));
    QSignalSpy accepted(m_page.get(), &QDialog::accepted);
    part<QPushButton>("firstGo")->click();
    QVERIFY(accepted.wait());
    QVERIFY(QFile::exists(path("elsewhere/site.db")));
    QVERIFY(!QFile::exists(path("data/zav_import")));
    SiteAccess access{QString()};
    QVERIFY(access.isFirstStart());
    access.useConfiguration(m_page->site().configuration);
    QVERIFY(!access.isFirstStart());
    QCOMPARE(access.open(), QString());
}

void HostFirstRunTest::nothingIsMadeWithoutAChoice()
{
    part<QRadioButton>("firstServers")->click();
    part<QRadioButton>("firstExisting")->click();
    QVERIFY(!part<QPushButton>("firstGo")->isEnabled());
    QTest::keyClick(m_page.get(), Qt::Key_Escape);
    QCOMPARE(m_page->result(), int(QDialog::Rejected));
    QVERIFY(isHomeEmpty());
}

void HostFirstRunTest::aServerThatIsNotThereIsToldAndNothingMade()
{
    part<QRadioButton>("firstServers")->click();
    part<QGroupBox>("firstStore")->setChecked(false);
    QVERIFY(part<QPushButton>("firstGo")->isEnabled());
    part<QLineEdit>("database/user")->setText(QStringLiteral("zav"));
    part<QLineEdit>("database/port")->setText(QString::number(ScriptedRobot::closedPort()));
    part<QPushButton>("firstTest")->click();
    QTRY_VERIFY(isIdle());
    QVERIFY2(state().startsWith(QStringLiteral("rows: failed, ")), qPrintable(state()));
    part<QPushButton>("firstGo")->click();
    QTRY_VERIFY(isIdle());
    QVERIFY2(state().startsWith(QStringLiteral("The site could not be made: ")), qPrintable(state()));
    QVERIFY(m_page->isVisible());
    QVERIFY(!QFile::exists(path("config/zav_import/zav.ini")));
    QVERIFY(!QFile::exists(path("data/zav_import/store")));
}

void HostFirstRunTest::aPasswordInTheUriIsRefusedAsItIsTyped()
{
    part<QRadioButton>("firstServers")->click();
    part<QLineEdit>("document_store/uri")->setText(QStringLiteral("mongodb://u:secret@127.0.0.1/"));
    QVERIFY2(state().contains(QStringLiteral("document_store/uri holds a password")), qPrintable(state()));
    QVERIFY(!part<QPushButton>("firstGo")->isEnabled());
}

void HostFirstRunTest::aSiteThatIsThereIsOpened()
{
    const ConfigurationFile file;
    file.writeSite();
    part<QRadioButton>("firstExisting")->click();
    part<QLineEdit>("firstFile")->setText(file.path());
    part<QPushButton>("firstGo")->click();
    QCOMPARE(m_page->result(), int(QDialog::Accepted));
    QCOMPARE(m_page->site().configuration, file.path());
    QVERIFY(m_page->site().places.isEmpty());
    QVERIFY(isHomeEmpty());
}

void HostFirstRunTest::aFileThatIsNoConfigurationIsRefused()
{
    const ConfigurationFile file;
    file.write("[robot]\nhost = a b\n");
    part<QRadioButton>("firstExisting")->click();
    part<QLineEdit>("firstFile")->setText(file.path());
    part<QPushButton>("firstGo")->click();
    QVERIFY(m_page->isVisible());
    QVERIFY2(state().contains(QStringLiteral("robot/host is \"a b\"")), qPrintable(state()));
}

ZAV_REGISTER_TEST(host_first_run, HostFirstRunTest, QApplication)

#include "host_first_run.moc"
