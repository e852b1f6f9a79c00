#ifndef ZORVPLAYER_H
#define ZORVPLAYER_H

// The player as far as a one-frame grab needs it. This player decodes
// nothing itself: frames come from a frame source a program (or a test)
// installs; without one no frame is ever grabbed.

#include <QImage>

#include <cstdint>
#include <functional>

#include "zorvtvexp.h"

class PlayerContext;
class QWidget;
class TV;

enum PlayerFlags
{
    kNoFlags     = 0x00000,
    kVideoIsNull = 0x00100,   // no video output: frames are only grabbed
    kAudioMuted  = 0x10000,
};

class ZTV_PUBLIC ZorvPlayer
{
  public:
    // Where grabbed frames come from. grab gets the context whose file is
    // played and the frame asked for (counted from the start of the file
    // when absolute), sets the aspect ratio and returns the frame, or a
    // null image when there is none.
    struct FrameSource
    {
        double frameRate {25.0};
        std::function<QImage(const PlayerContext &ctx, uint64_t frameNumber,
                             bool absolute, float &aspect)> grab;
    };
    // An empty grab function removes the source.
    static void SetFrameSource(const FrameSource &source);

    explicit ZorvPlayer(PlayerFlags flags = kNoFlags);
    virtual ~ZorvPlayer();

    ZorvPlayer(const ZorvPlayer &) = delete;
    ZorvPlayer &operator=(const ZorvPlayer &) = delete;

    void SetPlayerInfo(TV *tv, QWidget *widget, PlayerContext *ctx);
    PlayerFlags GetPlayerFlags(void) const { return m_flags; }
    PlayerContext *GetPlayerContext(void) const { return m_playerCtx; }

    // One frame as 32-bit RGB pixels (0xffRRGGBB), width x height x 4
    // bytes in a buffer the caller frees with delete[]; null, with every
    // out-value 0, when there is no frame.
    char *GetScreenGrabAtFrame(uint64_t frameNum, bool absolute, int &bufflen,
                               int &vw, int &vh, float &ar);
    // The frame at secondsin times the frame rate, counted from where the
    // file starts playing.
    char *GetScreenGrab(int secondsin, int &bufflen, int &vw, int &vh,
                        float &ar);

  private:
    PlayerFlags    m_flags {kNoFlags};
    TV            *m_tv {nullptr};
    QWidget       *m_parentWidget {nullptr};
    PlayerContext *m_playerCtx {nullptr};
};

#endif // ZORVPLAYER_H
