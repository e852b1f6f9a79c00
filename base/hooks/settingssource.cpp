#include "hooks/settingssource.h"

#include <atomic>

namespace
{
std::atomic<SettingsSource::Lookup> s_lookup {nullptr};
}

SettingsSource::~SettingsSource() = default;

SettingsSource *SettingsSource::Current(void)
{
    Lookup lookup = s_lookup.load();
    return lookup ? lookup() : nullptr;
}

SettingsSource::Lookup SettingsSource::InstallLookup(Lookup lookup)
{
    return s_lookup.exchange(lookup);
}

QString SettingsSource::Setting(const QString &key, const QString &defaultval)
{
    SettingsSource *source = Current();
    return source ? source->GetSetting(key, defaultval) : defaultval;
}

int SettingsSource::NumSetting(const QString &key, int defaultval)
{
    SettingsSource *source = Current();
    return source ? source->GetNumSetting(key, defaultval) : defaultval;
}
