#ifndef FILEWRITERBASE_H
#define FILEWRITERBASE_H

#include <QString>

#include "audio/audiooutputsettings.h"
#include "videoframe.h"
#include "zorvtvexp.h"

// A writer that turns raw video frames and audio into a media file. The
// caller sets the fields, then calls Init, OpenFile, the frame writers and
// CloseFile.
class ZTV_PUBLIC FileWriterBase
{
  public:
    FileWriterBase() = default;
    virtual ~FileWriterBase() = default;

    virtual bool Init(void) { return true; }
    virtual bool OpenFile(void) { return true; }
    virtual bool CloseFile(void) { return true; }
    virtual int WriteVideoFrame(VideoFrame_ *frame);
    virtual int WriteAudioFrame(unsigned char *buf, int fnum, long long &timecode);
    virtual int WriteTextFrame(int /*vbimode*/, unsigned char * /*buf*/,
                               int /*len*/, long long /*timecode*/,
                               int /*pagenr*/)
    {
        return 1;
    }
    virtual bool WriteSeekTable(void) { return true; }
    virtual bool SwitchToNextFile(void) { return false; }

    void SetFilename(const QString &fname) { m_filename = fname; }
    void SetContainer(const QString &cont) { m_container = cont; }
    void SetVideoCodec(const QString &codec) { m_videoCodec = codec; }
    void SetVideoBitrate(int bitrate) { m_videoBitrate = bitrate; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    void SetAspect(float aspect) { m_aspect = aspect; }
    void SetFramerate(double rate) { m_frameRate = rate; }
    void SetKeyFrameDist(int dist) { m_keyFrameDist = dist; }
    void SetAudioCodec(const QString &codec) { m_audioCodec = codec; }
    void SetAudioBitrate(int bitrate) { m_audioBitrate = bitrate; }
    void SetAudioChannels(int channels) { m_audioChannels = channels; }
    void SetAudioFrameRate(int rate) { m_audioFrameRate = rate; }
    void SetAudioFormat(AudioFormat f) { m_audioFormat = f; }
    void SetThreadCount(int count) { m_encodingThreadCount = count; }
    void SetTimecodeOffset(long long o) { m_startingTimecodeOffset = o; }

    long long GetFramesWritten(void) const { return m_framesWritten; }
    long long GetTimecodeOffset(void) const { return m_startingTimecodeOffset; }
    int GetAudioFrameSize(void) const { return m_audioFrameSize; }

  protected:
    QString     m_filename;
    QString     m_container;
    QString     m_videoCodec;
    int         m_videoBitrate {800000};
    int         m_width {0};
    int         m_height {0};
    float       m_aspect {1.333333F};
    double      m_frameRate {29.97};
    int         m_keyFrameDist {15};
    QString     m_audioCodec;
    int         m_audioBitrate {0};
    int         m_audioChannels {2};
    int         m_audioFrameRate {48000};
    AudioFormat m_audioFormat {kFormatS16};
    int         m_audioFrameSize {-1};
    int         m_encodingThreadCount {1};
    long long   m_framesWritten {0};
    long long   m_startingTimecodeOffset {-1};
};

#endif // FILEWRITERBASE_H
