// The settings dialog, over the configuration of a site of its own.

#include "backend/Site.h"
#include "backend/config/SettingRules.h"
#include "host/SettingsDialog.h"
#include "host/core/SettingTexts.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/FreshSite.h"
#include "tests/support/TestProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace KOZAV;
using namespace KOZAV::Host;
using namespace KOZAV::Test;

class HostSettingsDialogTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void everyKeyHasAFieldAndAnExplanation();
    void aValueIsCheckedAsItIsTyped_data();
    void aValueIsCheckedAsItIsTyped();
    void changedKeysAreWrittenTogether();
    void movingTheRowsIsAskedAbout();
    void passwordsAreNotShown();
    void connectionsAreTestedAsEntered();
    void aNameAsRobotsAddressIsWarnedOf();

private:
    void show() { m_dialog = std::make_unique<SettingsDialog>(); }
    template <typename Widget>
    [[nodiscard]] Widget* part(const QString& name) const
    {
        return m_dialog->findChild<Widget*>(name);
    }
    void enter(const char* key, const QString& value) const
    {
        part<QLineEdit>(QLatin1String(key))->setText(value);
    }
    [[nodiscard]] QPushButton* save() const
    {
        return m_dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    }
    [[nodiscard]] QString state() const { return part<QLabel>(QStringLiteral("settingsState"))->text(); }
    [[nodiscard]] QByteArray file() const { return contentOf(m_site->configuration()); }

    std::unique_ptr<FreshSite> m_site;
    std::unique_ptr<SettingsDialog> m_dialog;
};

void HostSettingsDialogTest::init()
{
    m_site = std::make_unique<FreshSite>();
}

void HostSettingsDialogTest::cleanup()
{
    m_dialog.reset();
    m_site.reset();
}

void HostSettingsDialogTest::everyKeyHasAFieldAndAnExplanation()
{
    show();
    for (const Backend::SettingRule& rule : Backend::settingRules()) {
        const QString key = QLatin1String(rule.key);
        const auto* editor = part<QWidget>(key);
        QVERIFY2(editor, rule.key);
        QCOMPARE(editor->accessibleName(), key);
        QVERIFY2(!editor->accessibleDescription().isEmpty(), rule.key);
        QVERIFY2(isTranslatable(QLatin1String(rule.meaning)), rule.key);
    }
    QVERIFY(part<QLineEdit>(QStringLiteral("site/id"))->isReadOnly());
    QVERIFY(m_dialog->changes().empty());
    QVERIFY(!save()->isEnabled());
}

void HostSettingsDialogTest::aValueIsCheckedAsItIsTyped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("flaw");
    const auto row = [](const char* key, const char* value, const char* flaw) {
        QTest::addRow("%s = %s", key, value)
            << QString::fromLatin1(key) << QString::fromLatin1(value) << QString::fromLatin1(flaw);
    };
    row("robot/port", "9099", "");
    row("robot/port", "0", "A number from 1 to 65535 is needed.");
    row("robot/port", "65536", "A number from 1 to 65535 is needed.");
    row("robot/port", "90a", "A number from 1 to 65535 is needed.");
    row("robot/host", "", "A value is needed.");
    row("robot/host", "a b", "Not accepted: robot/host is \"a b\"");
    row("document_store/database", "a/b", "Not accepted: document_store/database is \"a/b\"");
    row("document_store/uri", "http://x", "Not accepted: document_store/uri is \"http://x\"");
    row("document_store/uri", "mongodb://u:secret@x/", "Not accepted: document_store/uri holds a password");
}

void HostSettingsDialogTest::aValueIsCheckedAsItIsTyped()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, flaw);
    show();
    enter(qPrintable(key), value);
    const QString told = part<QLabel>(key + QStringLiteral("/flaw"))->text();
    QVERIFY2(flaw.isEmpty() ? told.isEmpty() : told.startsWith(flaw), qPrintable(told));
    QVERIFY(!told.contains(QStringLiteral("secret")));
    QCOMPARE(save()->isEnabled(), flaw.isEmpty());
}

void HostSettingsDialogTest::changedKeysAreWrittenTogether()
{
    show();
    QSignalSpy changed(m_dialog.get(), &SettingsDialog::settingsChanged);
    enter("robot/port", QStringLiteral("9100"));
    enter("user/name", QString::fromUtf8("\xe6\x9d\x8e"));
    enter("import/patience", QStringLiteral("7"));
    QCOMPARE(m_dialog->changes().size(), std::size_t{3});
    const QByteArray before = file();
    save()->click();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    const auto settings = Backend::Site::current().settings();
    QCOMPARE(settings->robotPort, 9100);
    QCOMPARE(settings->userName, QString::fromUtf8("\xe6\x9d\x8e"));
    QCOMPARE(settings->importPatienceSeconds, 7);
    // Comments and the other lines stay.
    QCOMPARE(file().count('\n'), before.count('\n'));
}

void HostSettingsDialogTest::movingTheRowsIsAskedAbout()
{
    DialogDriver driver;
    show();
    m_dialog->show();
    const QByteArray before = file();
    enter("database/file", m_site->path(QStringLiteral("other.db")));
    driver.expectMessage(QMessageBox::Cancel);
    save()->click();
    QVERIFY(driver.lastShown().text.startsWith(QStringLiteral("The rows of the site would be looked for")));
    QVERIFY(driver.lastShown().furtherText.contains(QStringLiteral("zav_admin migrate")));
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(file(), before);
    driver.expectMessage(QMessageBox::Yes);
    save()->click();
    QCOMPARE(driver.complaint(), QString());
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(file().contains("other.db"));
}

void HostSettingsDialogTest::passwordsAreNotShown()
{
    Backend::Site::current().close();
    QVERIFY(Backend::writeSetting(m_site->configuration(), QStringLiteral("document_store/uri"),
                                  QStringLiteral("mongodb://u:secret@127.0.0.1/"))
                .ok());
    show();
    QVERIFY(
        !part<QLineEdit>(QStringLiteral("document_store/uri"))->text().contains(QStringLiteral("secret")));
    // Not being touched, it stays.
    enter("robot/port", QStringLiteral("9100"));
    save()->click();
    QVERIFY(file().contains("secret"));
    QVERIFY(file().contains("9100"));
}

void HostSettingsDialogTest::connectionsAreTestedAsEntered()
{
    show();
    auto* test = part<QPushButton>(QStringLiteral("settingsTest"));
    test->click();
    QTRY_VERIFY(test->isEnabled());
    QVERIFY2(state().startsWith(QStringLiteral("rows: reachable, SQLite")), qPrintable(state()));
    QVERIFY2(state().contains(QStringLiteral("\nfiles: reachable, ")), qPrintable(state()));
    const QString absent = m_site->path(QStringLiteral("absent.db"));
    enter("database/file", absent);
    test->click();
    QTRY_VERIFY(test->isEnabled());
    QVERIFY2(state().startsWith(QStringLiteral("rows: failed, ") + absent), qPrintable(state()));
    QVERIFY(!QFile::exists(absent));
}

void HostSettingsDialogTest::aNameAsRobotsAddressIsWarnedOf()
{
    show();
    QSignalSpy told(m_dialog.get(), &SettingsDialog::told);
    enter("robot/host", QStringLiteral("robot.example"));
    save()->click();
    QCOMPARE(told.size(), 1);
    QVERIFY(told.front().front().toString().contains(QStringLiteral("not a numeric address")));
}

ZAV_REGISTER_TEST(host_settings_dialog, HostSettingsDialogTest, QApplication)

#include "host_settings_dialog.moc"
