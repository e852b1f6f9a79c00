#include "rawsettingseditor.h"

RawSettingsEditor::RawSettingsEditor(ZorvScreenStack *parent,
                                     const char *name)
    : m_screenTitle(tr("Settings Editor")), m_screenStack(parent)
{
    setObjectName(name);
}

RawSettingsEditor::~RawSettingsEditor() = default;
