#ifndef VIDEODISPLAYPROFILE_H
#define VIDEODISPLAYPROFILE_H

// The playback display profile, as far as the decoders consult it: the
// profile entry for a picture size, its decoding thread count and its
// skip-loop choice, and the tables of decoder names. Until profiles are
// stored, every picture size answers one thread and the loop filter on.

#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include "zorvtvexp.h"

// What the decoders register their names in when the tables are built.
struct ZTV_PUBLIC render_opts
{
    QStringList                 *decoders {nullptr};
    QMap<QString, QStringList>  *equiv_decoders {nullptr};
};

class ZTV_PUBLIC VideoDisplayProfile
{
  public:
    VideoDisplayProfile();

    void SetInput(const QSize &size);
    QSize GetInput(void) const { return m_lastSize; }
    uint GetMaxCPUs(void) const;
    bool IsSkipLoopEnabled(void) const;

    // Builds the decoder tables once; later calls do nothing.
    static void init_statics(void);
    static QStringList GetDecoders(void);
    static QStringList GetEquivalentDecoders(const QString &decoder);

  private:
    QString m_hostname;
    QSize   m_lastSize;

    static QStringList                 safe_decoders;
    static QMap<QString, QStringList>  safe_equiv_dec;
    static bool                        s_initialised;
};

#endif // VIDEODISPLAYPROFILE_H
