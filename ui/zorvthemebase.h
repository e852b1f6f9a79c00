#ifndef ZORVTHEMEBASE_H
#define ZORVTHEMEBASE_H

#include "zorvuiexp.h"

class ZorvThemeBasePrivate;

// Puts the theme on screen: its fonts and the shared ones, the base theme,
// the background on a stack of its own below all others, and at first
// creation the stacks the program's screens live on, "main stack" and
// "popup stack". The main window makes one and reloads it after a theme or
// geometry change.
class ZUI_PUBLIC ZorvThemeBase
{
  public:
    ZorvThemeBase();
    ~ZorvThemeBase();

    void Reload(void);

  private:
    ZorvThemeBase(const ZorvThemeBase &) = delete;
    ZorvThemeBase &operator=(const ZorvThemeBase &) = delete;

    void Init(void);
    void CreateBackground(void);

    ZorvThemeBasePrivate *d {nullptr};
};

#endif // ZORVTHEMEBASE_H
