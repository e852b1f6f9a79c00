// The settings look-up of the lower layers, with a source of the test's
// own and with none at all.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QMap>

#include "dates/zorvdate.h"
#include "hooks/settingssource.h"

namespace
{
// Settings from a map; no core context behind it.
class MapSource : public SettingsSource
{
  public:
    QString GetSetting(const QString &key, const QString &defaultval) override
    {
        return m_values.value(key, defaultval);
    }
    int GetNumSetting(const QString &key, int defaultval) override
    {
        return m_values.contains(key) ? m_values[key].toInt() : defaultval;
    }
    bool SaveSettingOnHost(const QString &key, const QString &newValue,
                           const QString & /*host*/) override
    {
        m_values[key] = newValue;
        return true;
    }
    QString GetHostName(void) override { return "maphost"; }
    QString GetBackendServerIP(const QString & /*host*/) override
    {
        return QString();
    }
    QString GetLanguage(void) override { return "en"; }
    QLocale GetQLocale(void) override { return QLocale::c(); }

    QMap<QString, QString> m_values;
};

MapSource *s_source = nullptr;
SettingsSource *mapLookup(void) { return s_source; }

// Puts a look-up in place for the scope and the program's back after it.
class LookupScope
{
  public:
    explicit LookupScope(SettingsSource::Lookup lookup)
        : m_saved(SettingsSource::InstallLookup(lookup)) {}
    ~LookupScope() { SettingsSource::InstallLookup(m_saved); }
    LookupScope(const LookupScope &) = delete;
    LookupScope &operator=(const LookupScope &) = delete;

  private:
    SettingsSource::Lookup m_saved;
};
} // namespace

TEST(SettingsSourceTest, DatesReadTheirFormatsThroughTheInstalledSource)
{
    MapSource source;
    source.m_values["TimeFormat"] = "HH:mm";
    source.m_values["ShortDateFormat"] = "yyyy-MM-dd";
    source.m_values["ProtocolMaxMessageSize"] = "123";
    s_source = &source;
    LookupScope scope(mapLookup);

    ASSERT_EQ(SettingsSource::Current(), &source);
    const QDateTime when(QDate(2020, 1, 2), QTime(13, 5), Qt::UTC);
    EXPECT_EQ(ZorvDate::toString(when, ZorvDate::kFormatTime |
                                       ZorvDate::kFormatForceUTC),
              "13:05");
    EXPECT_EQ(ZorvDate::toString(when.date(), ZorvDate::kFormatDateShort),
              "2020-01-02");
    EXPECT_EQ(SettingsSource::NumSetting("ProtocolMaxMessageSize", 7), 123);
    EXPECT_EQ(SettingsSource::NumSetting("Missing", 7), 7);
    s_source = nullptr;
}

TEST(SettingsSourceTest, WithoutASourceReadersGetTheirDefaults)
{
    LookupScope scope(nullptr);
    EXPECT_EQ(SettingsSource::Current(), nullptr);
    EXPECT_EQ(SettingsSource::Setting("TimeFormat", "h:mm"), "h:mm");
    EXPECT_EQ(SettingsSource::NumSetting("AllowLinkLocal", 1), 1);

    // A lower layer that used to need the core context formats with its
    // own defaults instead of failing.
    const QDateTime when(QDate(2020, 1, 2), QTime(13, 5), Qt::UTC);
    EXPECT_FALSE(ZorvDate::toString(when, ZorvDate::kFormatTime |
                                          ZorvDate::kFormatForceUTC)
                     .isEmpty());
}
