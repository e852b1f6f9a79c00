#ifndef INTERACTIVETV_H
#define INTERACTIVETV_H

// A player's interactive-TV object. Until the interactive-TV bridge lands
// it runs no application: it notes what it is handed, and the streams and
// picture changes it reports are what a test scripted.

#include "calllog.h"
#include "zorvtvexp.h"

class ZorvPlayer;

class ZTV_PUBLIC InteractiveTV
{
  public:
    explicit InteractiveTV(ZorvPlayer *parent);

    InteractiveTV(const InteractiveTV &) = delete;
    InteractiveTV &operator=(const InteractiveTV &) = delete;

    // Each tag stays -1 when the application names no stream.
    void GetInitialStreams(int &audioTag, int &videoTag);
    bool ImageHasChanged(void);
    void ProcessCarouselSection(const unsigned char *data, int length,
                                int componentTag, unsigned carouselId,
                                int dataBroadcastId);
    void SetNetBootInfo(const unsigned char *data, unsigned length);

    void ScriptInitialStreams(int audioTag, int videoTag);
    void ScriptImageChanged(bool changed) { m_imageChanged = changed; }
    CallLog &Log(void) { return m_log; }

  private:
    int         m_audioTag {-1};
    int         m_videoTag {-1};
    bool        m_imageChanged {false};
    CallLog     m_log;
};

#endif // INTERACTIVETV_H
