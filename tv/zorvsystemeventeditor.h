#ifndef ZORVSYSTEMEVENTEDITOR_H
#define ZORVSYSTEMEVENTEDITOR_H

#include "rawsettingseditor.h"
#include "zorvtvexp.h"

// The settings editor preset with this host's system event commands.
class ZTV_PUBLIC ZorvSystemEventEditor : public RawSettingsEditor
{
    Q_OBJECT

  public:
    ZorvSystemEventEditor(ZorvScreenStack *parent, const char *name = nullptr);
    ~ZorvSystemEventEditor() override;
};

#endif // ZORVSYSTEMEVENTEDITOR_H
